// The planner page script sends every Windows-1252 character of a field as
// its own byte, as the server reads it (node ScriptEscapeTest.js kx_barplanner.js).
"use strict";
const assert = require("assert");
const fs = require("fs");
const vm = require("vm");

const context = {};
vm.createContext(context);
vm.runInContext(fs.readFileSync(process.argv[2], "latin1"), context);

// Code points of the bytes 0x80 to 0x9F (0: undefined in the code page).
const high = [0x20ac, 0, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0,
  0x017d, 0, 0, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,
  0x017e, 0x0178];
let sent = 0;
for (let b = 0x80; b <= 0xff; b++) {
  const code = b < 0xa0 ? high[b - 0x80] : b;
  if (!code) continue;
  assert.strictEqual(context.plannerEscape("a" + String.fromCharCode(code)), "a%" + b.toString(16).toUpperCase(),
                     "byte " + b.toString(16));
  sent++;
}
assert.strictEqual(context.plannerEscape("a b&\u4e2d"), "a%20b%26%3F");
assert.strictEqual(context.encodeForm([["User", "g\u00f6ran"], ["Time", 15]]), "User=g%F6ran&Time=15");
console.log("ok " + sent);
