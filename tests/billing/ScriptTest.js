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
  // A refused grid save: the conflicts, stamp and rows after the reason are not the message.
  ["$new$\n$error$\nChanged since.\n$stale$\n$conflict$\nLine 1: Comment\n$stamp$\n0123abcd\n$end$\n",
   "Changed since."],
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

// The grid's saves: each sends the lines' stamp and base; a refused one
// takes the rows as the answer merged them (a row of a line deleted
// meanwhile and left as loaded dropped) with the stamp and base now, asks,
// and its confirmed save sends just that; a merged save shows so and loads
// the lines as stored.
const posts = [], answers = [];
context.XMLHttpRequest = function () {
  this.open = () => {};
  this.overrideMimeType = () => {};
  this.setRequestHeader = () => {};
  this.send = (body) => {
    const fields = {};
    for (const pair of body.split("&")) {
      const [name, value] = pair.split("=").map(decodeURIComponent);
      (fields[name] = fields[name] || []).push(value);
    }
    posts.push(fields);
    Object.assign(this, { readyState: 4, status: 200, responseText: answers.shift() });
    this.onreadystatechange();
  };
};
const message = { appendChild(node) { this.text = node.data; } };
context.document.getElementById = (id) => (id == "billingMessage" ? message : null);
context.document.createTextNode = (data) => ({ data });
let asked = null;
context.window = { confirm: (text) => { asked = text; return true; } };
const line = (id, pos, comments) => ({ id, pos, type: 4, project: 2, phase: 1, part: 1, user: "bob", vat: 0,
  unit: "200", conto: "3018", txt: "Text", comments, amount: "1.00", price: "10.00" });
context.billing.config = { number: 1, status: 1, customer: 2, allCustomers: 0, frameSet: "KX", savedText: "Saved.",
  linesStamp: "aa", linesBase: "5.Comments=loaded" };
context.billing.lines = [line("5", 5, "mine"), line("7", 6, "left")];
answers.push("$new$\n$error$\nChanged since.\n$stale$\n$conflict$\nLine 1: Comment: theirs / mine\n$stamp$\nbb\n" +
             "$base$\n5.Comments=theirs\n$line$\n0\t5\tOther text\tmine\t1.00\t10.00\n$drop$\n1\n$end$\n",
             "$new$\n$stamp$\ncc\n$base$\n5.Comments=mine\n$end$\n");
context.billingSave();
assert.deepStrictEqual([posts[0].LinesStamp, posts[0].LinesStampBase], [["aa"], ["5.Comments=loaded"]]);
assert.strictEqual(asked, "Changed since.\n\nLine 1: Comment: theirs / mine");
assert.deepStrictEqual([posts[1].LinesStamp, posts[1].LinesStampBase, posts[1].RowCount], [["bb"], ["5.Comments=theirs"], ["1"]]);
assert.deepStrictEqual(posts[1].Row[0].split("\t").slice(10, 12), ["_Other text", "_mine"]);
assert.strictEqual(context.billing.config.linesStamp, "cc");
assert.strictEqual(message.text, "Saved.");
answers.push("$new$\n$stamp$\ndd\n$base$\n5.Comments=mine\n$merged$\nSaved; theirs kept.\n$end$\n",
             "$new$\n3454\n1\n25.00\n0\n5\t5\t4\t2\t1\t1\tbob\t0\t200\t3018\tText\ttheirs too\t1.00\t10.00\t\t\n$end$\n");
context.billingSave();
assert.strictEqual(message.text, "Saved; theirs kept.");
assert.deepStrictEqual([posts[3].Code, context.billing.lines[0].comments], [["2"], "theirs too"]);

console.log("ok " + (cases.length + sent + 2));
