// The invoicing page script's reading of protocol answers: the message a
// page shows for an error block (node ScriptTest.js path/to/kx_billing.js).
"use strict";
const assert = require("assert");
const fs = require("fs");
const vm = require("vm");

const context = {};
vm.createContext(context);
vm.runInContext(fs.readFileSync(process.argv[2], "latin1"), context);
const shown = (answer) => context.billingError(context.billingLines(answer));

const cases = [
  // The booking refusal: its "1" is a code, not part of the message.
  ["$new$\n$error$\n1\nOnly an approved invoice can be booked.\n$end$\n", "Only an approved invoice can be booked."],
  ["$new$\n$error$\nThe operation failed.\n$end$\n", "The operation failed."],
  ["$new$\n$error$\n12\n$end$\n", "12"],
  ["$new$\n$error$\nLine 2: Price is outside the allowed values.\nAccount is missing.\n$end$\n",
   "Line 2: Price is outside the allowed values. Account is missing."],
  ["$new$\n$end$\n", null],
  // A stale save: the stamp after the reason is for the second click, not the message.
  ["$new$\n$error$\nChanged since.\n$stale$\n$stamp$\n0123abcd\n$end$\n", "Changed since."],
];
for (const [answer, message] of cases) assert.strictEqual(shown(answer), message, JSON.stringify(answer));

// A saved grid sends every Windows-1252 character back as its own byte, as
// the page decoded it from an answer (the en dash is U+2013, not 0x96).
const high = [0x20ac, 0, 0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021, 0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0,
  0x017d, 0, 0, 0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014, 0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,
  0x017e, 0x0178];
let sent = 0;
for (let b = 0x80; b <= 0xff; b++) {
  const code = b < 0xa0 ? high[b - 0x80] : b;
  if (!code) continue;  // the five bytes the code page leaves undefined
  const ch = String.fromCharCode(code);
  assert.strictEqual(context.billingEscape("a" + ch), "a%" + b.toString(16).toUpperCase(), "byte " + b.toString(16));
  sent++;
}
assert.strictEqual(context.billingEscape("\u4e2d &"), "%3F%20%26");
// The invoice form sent a second time (the page kept by Back) sends the
// bases checked now, not also those of the first submit.
function fakeForm(boxes) {
  const form = { elements: [], sent: [], submit() { this.sent.push(this.elements.filter((e) => e.type == "hidden" &&
    e.name == "Part").map((e) => e.value)); } };
  form.appendChild = (e) => { e.parentNode = form; form.elements.push(e); };
  form.removeChild = (e) => { form.elements.splice(form.elements.indexOf(e), 1); };
  form.querySelectorAll = () => form.elements.filter((e) => e.type == "hidden" && e.name == "Part");
  for (const [name, value, checked] of boxes) form.elements.push({ type: "checkbox", name, value, checked });
  return form;
}
context.document = { createElement: () => ({}) };
const form = fakeForm([["10", "1", true], ["10", "2", false]]);
context.billingSubmitInvoice(form);
form.elements[0].checked = false;
form.elements[1].checked = true;
context.billingSubmitInvoice(form);
assert.deepStrictEqual(form.sent, [["1"], ["2"]]);

console.log("ok " + (cases.length + sent + 1));
