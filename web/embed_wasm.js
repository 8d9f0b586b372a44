// Puts the program's WebAssembly module inside its script, so that the page runs opened as a
// file (a browser fetches no .wasm file for a page opened from the disk) and loads one script.
//
//   node embed_wasm.js PROGRAM.js PROGRAM.wasm OUT.js
//
// The module becomes one string of the script, Cube3dWasm, a character a byte (U+0000 to
// U+00FF, the script being UTF-8), which page.js hands the module as its wasmBinary. Against
// emscripten's base64 (SINGLE_FILE) the script is a fifth smaller and compresses to a quarter
// less: every byte keeps its own characters, so the repeats the compressor finds in the module
// are still repeats in the text.
'use strict';
const fs = require('fs');
const { minifyScript } = require('./shrink.js');

// Emscripten's script is minified as the page's own (shrink.js) before the module goes in front.
async function embed(script, wasm, out) {
    const bytes = fs.readFileSync(wasm);
    const escapes = { 0x22: '\\"', 0x5c: '\\\\', 0x0a: '\\n', 0x0d: '\\r' };
    const characters = [];
    for (const byte of bytes) {
        characters.push(escapes[byte] || String.fromCharCode(byte));
    }
    const program = await minifyScript(fs.readFileSync(script, 'utf8'));
    fs.writeFileSync(out, '// The program\'s WebAssembly module, a character a byte (embed_wasm.js).\n' +
        'var Cube3dWasm = "' + characters.join('') + '";\n' + program, 'utf8');
}

embed(...process.argv.slice(2, 5)).catch(failure => {
    console.error('embed_wasm.js: ' + failure.message);
    process.exit(1);
});
