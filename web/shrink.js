// Copies one of the page's own files into the page as it is served, made smaller: the page must
// stay under 100 KB gzipped, and its scripts' comments and long names are for whoever reads the
// source.
//
//   node shrink.js IN OUT
//
// A script (page.js) is minified by terser (Debian's node-terser): its comments go, its local
// names are shortened and its code compressed; page.css loses its comment blocks (none of its
// strings holds one); index.html is copied as it is. embed_wasm.js minifies emscripten's script
// through minifyScript.
'use strict';
const fs = require('fs');
const terser = require('terser');

// A script minified: what it makes global keeps its name, and only the names that nothing
// outside it can see are shortened.
async function minifyScript(text) {
    const result = await terser.minify(text, { mangle: true, compress: true });
    return result.code;
}

async function shrink(from, to) {
    let text = fs.readFileSync(from, 'utf8');
    if (from.endsWith('.js')) {
        text = await minifyScript(text);
    } else if (from.endsWith('.css')) {
        text = text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/\n\s*\n+/g, '\n');
    }
    fs.writeFileSync(to, text, 'utf8');
}

module.exports = { minifyScript };

if (require.main === module) {
    shrink(...process.argv.slice(2, 4)).catch(failure => {
        console.error('shrink.js: ' + failure.message);
        process.exit(1);
    });
}
