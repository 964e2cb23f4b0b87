// The pages' code-page script sends and reads every Windows-1252 character
// as its byte, and no template sends a typed value as UTF-8 any more
// (node CodePageScriptTest.js <source folder>).
"use strict";
const assert = require("assert");
const fs = require("fs");
const path = require("path");
const vm = require("vm");

const root = process.argv[2];
const context = { window: { location: { search: "" } } };
vm.createContext(context);
vm.runInContext(fs.readFileSync(path.join(root, "www/static/js/kx_codepage.js"), "latin1"), context);

// Code points of the bytes 0x80 to 0x9F (0: undefined in the code page).
const high = [0x20ac, 0, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0,
  0x017d, 0, 0, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,
  0x017e, 0x0178];
let all = "", allBytes = "";
for (let b = 0x80; b <= 0xff; b++) {
  const code = b < 0xa0 ? high[b - 0x80] : b;
  if (!code) continue;
  const ch = String.fromCharCode(code), hex = "%" + b.toString(16).toUpperCase();
  assert.strictEqual(context.kxEscape("a" + ch), "a" + hex, "byte " + b.toString(16));
  assert.strictEqual(context.kxUnescape("a" + hex), "a" + ch, "byte " + b.toString(16));
  all += ch;
  allBytes += hex;
}
assert.strictEqual(context.kxEscape(all), allBytes);
assert.strictEqual(context.kxUnescape(context.kxEscape(all + " &=+%")), all + " &=+%");
// What the code page lacks, and its undefined bytes, as "?"; NUL is no
// high character.
assert.strictEqual(context.kxEscape("a b&\u4e2d\u0081\0"), "a%20b%26%3F%3F%00");
assert.strictEqual(context.kxUnescape("%81%8D%8F%90%9D"), "?????");
// A query the programs wrote, read without throwing on a byte that is no
// UTF-8 (decodeURIComponent would).
assert.strictEqual(context.kxQueryValue("UserName", "?Selection=1&UserName=g%F6ran+%D8&R=1"), "g\u00f6ran \u00d8");
assert.strictEqual(context.kxQueryValue("UserName", "?Selection=1&XUserName=a"), "");
context.window.location.search = "?UserName=%96x%25";
assert.strictEqual(context.kxQueryValue("UserName"), "\u2013x%");

// Templates: a value goes into a query through kxEscape and comes from the
// page's query through kxQueryValue (a cookie of numbers aside); a template that calls the script loads it.
const folder = path.join(root, "www/templates");
let checked = 0;
for (const name of fs.readdirSync(folder)) {
  if (!name.endsWith(".htm")) continue;
  const text = fs.readFileSync(path.join(folder, name), "latin1");
  text.split("\n").forEach((line, i) => {
    if (/document\.cookie/.test(line)) return;
    assert.ok(!/encodeURIComponent\(|encodeURI\(|[^A-Za-z.]escape\(|location\.search/.test(line),
              name + ":" + (i + 1) + " sends or reads a value as UTF-8: " + line);
  });
  if (/kxEscape\(|kxQueryValue\(|kxUnescape\(/.test(text)) {
    assert.ok(text.includes('src="../js/kx_codepage.js"'), name + " uses kx_codepage.js without loading it");
    checked++;
  }
}
assert.ok(checked > 0);
console.log("ok " + checked);
