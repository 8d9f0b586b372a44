// Lists the symbols the driver modules of drive C: take from the program: everything a
// WebAssembly side module imports as a function or through its global offset table, except
// what it defines itself. The program (a main module that exports only what it is told) must
// export every one of them, C++ runtime included, or loading the driver fails, or worse, a
// call into it goes astray later.
//
//   node driver_imports.js EXPORTS LIBRARY [--also NAME]... MODULE...
//
// EXPORTS gets the names as emcc's EXPORTED_FUNCTIONS takes them (with a leading "_"), one a
// line, the --also names among them; LIBRARY the same names without it, for
// DEFAULT_LIBRARY_FUNCS_TO_INCLUDE, which brings in those the runtime defines in JavaScript.
'use strict';
const fs = require('fs');

function importsOf(file) {
    const bytes = fs.readFileSync(file);
    if (bytes.length < 8 || bytes.readUInt32LE(0) !== 0x6d736100) {
        throw new Error(file + ' is not a WebAssembly module');
    }
    let at = 8;
    const number = () => {
        let value = 0;
        let shift = 0;
        for (;;) {
            if (at >= bytes.length) {
                throw new Error(file + ' ends inside a number');
            }
            const byte = bytes[at++];
            value += (byte & 0x7f) * 2 ** shift;
            shift += 7;
            if ((byte & 0x80) === 0) {
                return value;
            }
        }
    };
    const name = () => {
        const size = number();
        const text = bytes.toString('utf8', at, at + size);
        at += size;
        return text;
    };
    const limits = () => {
        const flags = number();
        number();
        if (flags & 1) {
            number();
        }
    };
    const wanted = [];
    const defined = new Set();
    while (at < bytes.length) {
        const id = bytes[at++];
        const size = number();
        const end = at + size;
        if (id === 2) {
            for (let count = number(); count > 0; --count) {
                const module = name();
                const field = name();
                const kind = bytes[at++];
                if (kind === 0) {
                    number();
                } else if (kind === 1) {
                    at++;
                    limits();
                } else if (kind === 2) {
                    limits();
                } else if (kind === 3) {
                    at += 2;
                }
                if ((module === 'env' && kind === 0) || module === 'GOT.func' ||
                    module === 'GOT.mem') {
                    wanted.push(field);
                }
            }
        } else if (id === 7) {
            for (let count = number(); count > 0; --count) {
                defined.add(name());
                at++;
                number();
            }
        }
        at = end;
    }
    return wanted.filter(symbol => !defined.has(symbol));
}

const [exportsFile, libraryFile, ...rest] = process.argv.slice(2);
const names = new Set();
for (let i = 0; i < rest.length; ++i) {
    if (rest[i] === '--also') {
        names.add(rest[++i]);
    } else {
        importsOf(rest[i]).forEach(symbol => names.add(symbol));
    }
}
const sorted = [...names].sort();
fs.writeFileSync(exportsFile, sorted.map(symbol => '_' + symbol + '\n').join(''));
fs.writeFileSync(libraryFile, sorted.map(symbol => symbol + '\n').join(''));
