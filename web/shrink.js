// Copies one of the page's own files into the page as it is served, without its comments: they
// are for whoever reads the source, and would be a twentieth of what a first visit fetches.
//
//   node shrink.js IN OUT
//
// page.js loses its lines that are a comment alone (none of its strings spans lines), page.css
// its comment blocks (none of its strings holds one); index.html is copied as it is.
'use strict';
const fs = require('fs');

const [from, to] = process.argv.slice(2);
let text = fs.readFileSync(from, 'utf8');
if (from.endsWith('.js')) {
    text = text.split('\n').filter(line => !/^\s*\/\//.test(line)).join('\n');
} else if (from.endsWith('.css')) {
    text = text.replace(/\/\*[\s\S]*?\*\//g, '').replace(/\n\s*\n+/g, '\n');
}
fs.writeFileSync(to, text, 'utf8');
