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
];
for (const [answer, message] of cases) assert.strictEqual(shown(answer), message, JSON.stringify(answer));
console.log("ok " + cases.length);
