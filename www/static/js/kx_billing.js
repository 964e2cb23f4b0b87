// The invoicing pages: the grid of a document's lines (read with Code 2,
// saved with Code 5), status changes (6), booking (11), navigation (12 to
// 17), printing through KX_BillingPrint, and the list helpers of the menu,
// base and invoice pages. Protocol answers are Windows-1252 lines framed by
// "$new$" and "$end$"; errors come as a "$error$" line and its text.
//
// Amounts are kept in integer cents. Time, article and instalment lines
// (4, 5, 6) are edited; they make the net N. VAT (11) is N x VATPercent
// rounded half away from zero, reversed VAT (14, country group 1) its
// negative, rounding (12) takes N + VAT to whole units and the total (13) is
// what remains to pay. Those lines are stored as Amount 1 x Price; headings
// and subtotals are stored as 0 and only shown computed.

var billing = {
  config: null,     // from the page: number, status, customer, template, ...
  listFormat: 0,
  priceType: 0,
  vatPercent: 0,
  countryGroup: 0,
  lines: [],
  busy: false
};

function billingById(id) { return document.getElementById(id); }

function billingMessage(text) {
  var e = billingById("billingMessage");
  if (!e) return;
  e.innerHTML = "";
  e.appendChild(document.createTextNode(text));
}

function billingEncode(fields) {
  var parts = [];
  for (var i = 0; i < fields.length; i++)
    parts.push(encodeURIComponent(fields[i][0]) + "=" + billingEscape(String(fields[i][1])));
  return parts.join("&");
}

// Characters of Windows-1252 bytes 0x80 to 0x9F (the euro sign, dashes,
// curly quotes, ...); the page reads them from the answers as these.
var billingHighChars = "\u20AC\u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152\u017D" +
  "\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153\u017E\u0178";
var billingHighBytes = [0x80, 0x82, 0x83, 0x84, 0x85, 0x86, 0x87, 0x88, 0x89, 0x8A, 0x8B, 0x8C, 0x8E,
  0x91, 0x92, 0x93, 0x94, 0x95, 0x96, 0x97, 0x98, 0x99, 0x9A, 0x9B, 0x9C, 0x9E, 0x9F];

// The server reads Windows-1252: every character of it is sent as its one
// byte; only one the code page lacks becomes "?".
function billingEscape(text) {
  var out = "";
  for (var i = 0; i < text.length; i++) {
    var c = text.charCodeAt(i);
    var high = billingHighChars.indexOf(text.charAt(i));
    if (high >= 0) c = billingHighBytes[high];
    else if (c >= 0x80 && c < 0xA0 || c > 0xFF) c = 0x3F;
    if (c < 128) out += encodeURIComponent(String.fromCharCode(c));
    else out += "%" + c.toString(16).toUpperCase();
  }
  return out;
}

function billingPost(program, fields, onText) {
  var xhr = new XMLHttpRequest();
  xhr.open("POST", program, true);
  xhr.overrideMimeType("text/plain; charset=windows-1252");
  xhr.setRequestHeader("Content-Type", "application/x-www-form-urlencoded");
  xhr.onreadystatechange = function () {
    if (xhr.readyState != 4) return;
    if (xhr.status != 200) { billingMessage("HTTP " + xhr.status); billing.busy = false; return; }
    onText(xhr.responseText);
  };
  xhr.send(billingEncode(fields));
}

function billingLines(text) {
  var lines = text.split("\n");
  if (lines.length && lines[lines.length - 1] == "") lines.pop();
  return lines;
}

// The text after the first "$error$" line, or null. A first line that is a
// number alone before the text (the booking refusal's "1") is a code, not
// part of the message.
function billingError(lines) {
  for (var i = 0; i < lines.length; i++) {
    if (lines[i] != "$error$") continue;
    var text = [];
    for (var j = i + 1; j < lines.length && lines[j] != "$end$" && lines[j] != "$error$" && lines[j] != "$stale$"; j++)
      text.push(lines[j]);
    if (text.length > 1 && /^[0-9]+$/.test(text[0])) text.shift();
    return text.join(" ");
  }
  return null;
}

function billingRequest(code, extra, onLines) {
  var c = billing.config;
  var fields = extra ? extra.slice(0) : [];
  var given = {};
  for (var i = 0; i < fields.length; i++) given[fields[i][0]] = true;
  // The server reads the first field of a name: defaults only where none is given.
  var defaults = [["InvoiceNumber", c.number], ["InvoiceStatus", c.status], ["Customer", c.customer],
                  ["AllCustomers", c.allCustomers], ["FrameSet", c.frameSet]];
  for (var d = 0; d < defaults.length; d++) if (!given[defaults[d][0]]) fields.push(defaults[d]);
  fields.unshift(["IsApplet", 1]);
  fields.unshift(["Code", code]);
  billingPost("KX_Billing.exe", fields, function (text) {
    var lines = billingLines(text);
    var error = billingError(lines);
    if (error !== null) billingMessage(error);
    onLines(lines, error);
  });
}

// --- money in cents ----------------------------------------------------------

function cents(value) {
  var n = Number(value);
  if (!isFinite(n)) return 0;
  return n < 0 ? -Math.round(-n * 100) : Math.round(n * 100);
}

function roundHalfAway(x) { return x < 0 ? -Math.round(-x) : Math.round(x); }

function formatCents(c) {
  var sign = c < 0 ? "-" : "";
  c = Math.abs(c);
  var whole = String(Math.floor(c / 100)), rest = String(c % 100);
  if (rest.length < 2) rest = "0" + rest;
  var grouped = "";
  for (var i = 0; i < whole.length; i++) {
    if (i > 0 && (whole.length - i) % 3 == 0) grouped += " ";
    grouped += whole.charAt(i);
  }
  return sign + grouped + "." + rest;
}

function isEdited(type) { return type == 4 || type == 5 || type == 6; }
function isClosing(type) { return type >= 10 && type <= 14; }

// Computes the closing lines from the edited ones and the subtotals shown.
function billingRecompute() {
  var net = 0, i, l;
  for (i = 0; i < billing.lines.length; i++) {
    l = billing.lines[i];
    if (isEdited(l.type)) {
      l.valueCents = roundHalfAway(Number(l.amount) * cents(l.price));
      net += l.valueCents;
    }
  }
  var vat = roundHalfAway(net * billing.vatPercent / 100);
  var reversed = billing.countryGroup == 1 ? -vat : 0;
  var v = vat + reversed;
  var rounding = roundHalfAway((net + v) / 100) * 100 - net - v;
  var total = net + v + rounding;
  var part = 0, phase = 0, project = 0;
  for (i = 0; i < billing.lines.length; i++) {
    l = billing.lines[i];
    if (isEdited(l.type)) { part += l.valueCents; phase += l.valueCents; project += l.valueCents; }
    switch (l.type) {
      case 7: l.valueCents = part; part = 0; break;
      case 8: l.valueCents = phase; phase = 0; break;
      case 9: l.valueCents = project; project = 0; break;
      case 10: l.valueCents = net; break;
      case 11: l.valueCents = vat; break;
      case 14: l.valueCents = reversed; break;
      case 12: l.valueCents = rounding; break;
      case 13: l.valueCents = total; break;
    }
    if (l.type >= 11 && l.type <= 14) { l.amount = 1; l.price = (l.valueCents / 100).toFixed(2); }
    var cell = billingById("value" + i);
    if (cell) { cell.innerHTML = ""; cell.appendChild(document.createTextNode(formatCents(l.valueCents || 0))); }
  }
}

// --- the grid ----------------------------------------------------------------

function billingCell(row, text) {
  var td = document.createElement("td");
  td.appendChild(document.createTextNode(text));
  row.appendChild(td);
  return td;
}

function billingInput(row, line, key, size, editable) {
  var td = document.createElement("td");
  if (!editable) {
    td.appendChild(document.createTextNode(line[key]));
  } else {
    var input = document.createElement("input");
    input.type = "text";
    input.size = size;
    input.value = line[key];
    input.onchange = function () { line[key] = input.value; billingRecompute(); };
    td.appendChild(input);
  }
  row.appendChild(td);
}

function billingRender() {
  var table = billingById("billingGrid");
  if (!table) return;
  while (table.rows.length > 1) table.deleteRow(1);
  var editable = billing.config.editable;
  for (var i = 0; i < billing.lines.length; i++) {
    var l = billing.lines[i];
    var tr = table.insertRow(-1);
    tr.className = l.type == 4 || l.type == 5 ? "listLine1" : "listLine2";
    billingCell(tr, String(l.pos));
    billingInput(tr, l, "txt", 20, editable && l.type != 15);
    billingInput(tr, l, "comments", 40, editable);
    billingInput(tr, l, "amount", 6, editable && isEdited(l.type));
    billingInput(tr, l, "price", 8, editable && isEdited(l.type));
    var value = billingCell(tr, "");
    value.id = "value" + i;
    value.align = "right";
  }
  billingRecompute();
}

function billingLoad() {
  billingRequest(2, [], function (lines) {
    if (lines[0] != "$new$" || lines.length < 5) return;
    billing.listFormat = Number(lines[1]);
    billing.priceType = Number(lines[2]);
    billing.vatPercent = Number(lines[3]);
    billing.countryGroup = Number(lines[4]);
    billing.lines = [];
    for (var i = 5; i < lines.length && lines[i] != "$end$" && lines[i] != "$error$"; i++) {
      var f = lines[i].split("\t");
      billing.lines.push({ id: f[0], pos: Number(f[1]), type: Number(f[2]), project: f[3], phase: f[4], part: f[5],
                           user: f[6], vat: f[7], unit: f[8], conto: f[9], txt: f[10], comments: f[11],
                           amount: f[12], price: f[13] });
    }
    billingRender();
  });
}

function billingAddLine() {
  var last = 0, c = billing.config;
  for (var i = 0; i < billing.lines.length; i++)
    if (billing.lines[i].pos < 2000 && billing.lines[i].pos > last) last = billing.lines[i].pos;
  billing.lines.push({ id: "-1", pos: last + 1, type: 4, project: c.project || -1, phase: -1, part: -1, user: "",
                       vat: "0", unit: c.resultUnit || "", conto: c.contoTime || "", txt: "", comments: "",
                       amount: "1", price: "0" });
  billing.lines.sort(function (a, b) { return a.pos - b.pos; });
  billingRender();
}

// One cell as the server reads it: a filler character before the value.
function billingGridCell(value) { return "_" + String(value).replace(/[\t\r\n]/g, " "); }

function billingSave(after) {
  if (billing.busy) return;
  billing.busy = true;
  billingRecompute();
  var fields = [["ColumnCount", 14], ["RowCount", billing.lines.length], ["ListFormat", billing.listFormat]];
  // The lines as this page loaded them: their stamp and base. Saved by
  // someone else since, the server keeps both changes and refuses only
  // columns both changed.
  if (billing.config.linesStamp) {
    fields.push(["LinesStamp", billing.config.linesStamp]);
    fields.push(["LinesStampBase", billing.config.linesBase || ""]);
  }
  for (var i = 0; i < billing.lines.length; i++) {
    var l = billing.lines[i];
    var amount = isEdited(l.type) || (l.type >= 11 && l.type <= 14) ? l.amount : 0;
    var price = isEdited(l.type) || (l.type >= 11 && l.type <= 14) ? l.price : 0;
    var cells = [l.id, l.pos, l.type, l.project, l.phase, l.part, l.user, l.vat, l.unit, l.conto, l.txt, l.comments,
                 amount, price];
    for (var j = 0; j < cells.length; j++) cells[j] = billingGridCell(cells[j]);
    fields.push(["Row", cells.join("\t")]);
  }
  billingRequest(5, fields, function (lines, error) {
    billing.busy = false;
    for (var k = 0; k + 2 < lines.length; k++)
      if (lines[k] == "$ID$") billing.lines[Number(lines[k + 1])].id = lines[k + 2];
    var stale = false, merged = null, conflicts = [], dropped = [];
    for (k = 0; k < lines.length; k++) {
      if (lines[k] == "$stale$") { stale = true; continue; }
      if (k + 1 >= lines.length) break;
      var value = lines[k + 1];
      if (lines[k] == "$stamp$") billing.config.linesStamp = value;
      else if (lines[k] == "$base$") billing.config.linesBase = value;
      else if (lines[k] == "$merged$") merged = value;
      else if (lines[k] == "$conflict$") conflicts.push(value);
      else if (lines[k] == "$drop$") dropped.push(Number(value));
      else if (lines[k] == "$line$") billingMergedLine(value.split("\t"));
      else continue;
      k++;
    }
    // Both changed some line since this page loaded them: nothing was
    // saved. The grid now holds this user's changes with what others
    // changed, and the stamp and base now; saving it stores just this
    // user's changes.
    if (stale) {
      dropped.sort(function (a, b) { return b - a; });
      for (k = 0; k < dropped.length; k++) billing.lines.splice(dropped[k], 1);
      billingRender();
      if (window.confirm(error + (conflicts.length ? "\n\n" + conflicts.join("\n") : ""))) billingSave(after);
      return;
    }
    if (error === null) billingMessage(merged !== null ? merged : billing.config.savedText || "");
    // Others' changes were kept: the grid shows the lines as stored.
    if (error === null && merged !== null) billingLoad();
    if (error === null && after) after();
  });
}

// A row as the refused save merged it: index, LineID (-1: its line was
// deleted meanwhile and is saved as a new one), text, comment, amount, price.
function billingMergedLine(f) {
  var l = billing.lines[Number(f[0])];
  if (!l || f.length < 6) return;
  l.id = f[1];
  l.txt = f[2];
  l.comments = f[3];
  if (isEdited(l.type)) { l.amount = f[4]; l.price = f[5]; }
}

function billingReload(number, status, customer) {
  var c = billing.config;
  window.location.href = "KX_Billing.exe?Code=3&InvoiceNumber=" + number + "&InvoiceStatus=" + status +
    "&Customer=" + customer + "&AllCustomers=" + c.allCustomers + "&Template=" + encodeURIComponent(c.template) +
    "&FrameSet=" + encodeURIComponent(c.frameSet);
}

// Approve or take back the approval: 1 <-> 2, 3 <-> 4.
function billingApprove() {
  var c = billing.config, next = { 1: 2, 2: 1, 3: 4, 4: 3 }[c.status];
  if (!next) return;
  var change = function () {
    billingRequest(6, [["StatusNew", next]], function (lines, error) {
      if (error === null) billingReload(c.number, next, c.customer);
    });
  };
  if (c.status == 1 || c.status == 3) billingSave(change); else change();
}

function billingBook() {
  var c = billing.config;
  billingRequest(11, [], function (lines, error) {
    if (error === null) billingReload(c.number, 5, c.customer);
  });
}

function billingNavigate(code) {
  var c = billing.config, extra = [];
  if (code == 13) {
    var go = billingById("billingGoTo");
    extra.push(["InvoiceNumber", go ? go.value : c.number]);
  }
  billingRequest(code, extra, function (lines, error) {
    if (error !== null || lines[0] != "$new$") return;
    billingReload(Number(lines[1]), c.status, Number(lines[2]));
  });
}

function billingAnnul() {
  var c = billing.config;
  if (!window.confirm(c.annulText || "?")) return;
  var form = billingById("billingAnnulForm");
  if (form) form.submit();
}

// --- printing ----------------------------------------------------------------

// Layout settings kept in a cookie by the layout page.
function billingLayout() {
  var layout = { rowsPerPage: 20, fillPage: 0, outerWidth: 640, outerHeight: 800 };
  var parts = document.cookie.split(";");
  for (var i = 0; i < parts.length; i++) {
    var kv = parts[i].replace(/^\s+/, "").split("=");
    if (kv[0] != "KX_PrintLayout" || kv.length < 2) continue;
    var values = decodeURIComponent(kv[1]).split(",");
    if (values.length >= 4) {
      layout.rowsPerPage = Number(values[0]) || 20;
      layout.fillPage = Number(values[1]) ? 1 : 0;
      layout.outerWidth = Number(values[2]) || 640;
      layout.outerHeight = Number(values[3]) || 800;
    }
  }
  return layout;
}

function billingPrint() {
  billingRecompute();
  var c = billing.config, layout = billingLayout(), labels = c.printLabels || ["", "", "", "", ""];
  // Columns in dump order and the line's value; only text, amount, price and value are shown.
  var widths = ["0", "0", "0", "0", "0", "0", "0", "0", "0", "0", "25%", "40%", "10%", "10%", "15%"];
  var aligns = ["", "", "", "", "", "", "", "", "", "", "left", "left", "right", "right", "right"];
  var label = [];
  for (var k = 0; k < 15; k++) label.push("1" + (k >= 10 ? labels[k - 10] : "-"));
  var rows = [label.join("\t")];
  for (var i = 0; i < billing.lines.length; i++) {
    var l = billing.lines[i], style = isEdited(l.type) ? "0" : "1";
    var shown = isEdited(l.type) || isClosing(l.type) || (l.type >= 7 && l.type <= 9);
    var cells = [l.id, l.pos, l.type, l.project, l.phase, l.part, l.user, l.vat, l.unit, l.conto, l.txt, l.comments,
                 isEdited(l.type) ? l.amount : "", isEdited(l.type) ? l.price : "",
                 shown ? formatCents(l.valueCents || 0) : ""];
    for (var j = 0; j < cells.length; j++) cells[j] = style + String(cells[j]).replace(/[\t\r\n]/g, " ");
    rows.push(cells.join("\t"));
  }
  var fields = [["InvoiceNumber", c.number], ["InvoiceStatus", c.status], ["CustomerID", c.customer],
                ["ProjectID", c.project > 0 ? c.project : -1], ["IsInvoice", 1], ["ColumnCount", 15],
                ["RowCount", rows.length - 1], ["RowsPerPage", layout.rowsPerPage], ["FillPage", layout.fillPage],
                ["OuterWidth", layout.outerWidth], ["OuterHeight", layout.outerHeight],
                ["TemplateHead", "BillingPrint_head.htm"], ["TemplateBody", "BillingPrint_body.htm"]];
  // The document's language, whoever prints it (the server takes a stored document's own).
  var language = document.getElementsByName("PrintLanguage");
  if (language.length && language[0].value) fields.push(["Language", language[0].value]);
  for (var r = 0; r < rows.length; r++) fields.push(["Row", rows[r]]);
  for (var w = 0; w < widths.length; w++) { fields.push(["Width", widths[w]]); fields.push(["Align", aligns[w]]); }
  billingPost("KX_BillingPrint.exe", fields, function (text) {
    var lines = billingLines(text);
    var error = billingError(lines);
    if (error !== null) { billingMessage(error); return; }
    var start = text.indexOf("$new$\n"), end = text.lastIndexOf("$end$");
    if (start < 0 || end < start) return;
    var win = window.open("", "_blank");
    if (!win) { billingMessage(c.popupText || ""); return; }
    win.document.open();
    win.document.write(text.substring(start + 6, end));
    win.document.close();
    win.focus();
    win.print();
  });
}

// --- list pages --------------------------------------------------------------

function billingGo(params) {
  var c = billing.config || { frameSet: "KX" };
  var query = [];
  for (var k in params) query.push(k + "=" + billingEscape(String(params[k])));
  query.push("FrameSet=" + encodeURIComponent(c.frameSet));
  window.location.href = "KX_Billing.exe?" + query.join("&");
  return false;
}

function getBase(number, status, project, title) {
  return billingGo({ Code: 3, InvoiceNumber: number, InvoiceStatus: status, Project: project, ProjectTitle: title,
                     Template: "InvoicebaseEdit_main.htm" });
}

function getInvoice(number, status) {
  return billingGo({ Code: 3, InvoiceNumber: number, InvoiceStatus: status, Template: "InvoiceEdit_main.htm" });
}

function getParts(customer, company, project, title) {
  var to = billingById("ToDate");
  return billingGo({ Customer: customer, Company: company, Project: project, ProjectTitle: title,
                     ToDate: to ? to.value : "", Template: "InvoiceBaseParts_main.htm" });
}

// The bases of one customer only: choosing a customer clears the others'.
function setCheckboxes(radio) {
  var form = radio.form;
  for (var i = 0; i < form.elements.length; i++) {
    var e = form.elements[i];
    if (e.type == "checkbox" && e.name != radio.value) e.checked = false;
  }
  var customer = billingById("Customer");
  if (customer) customer.value = radio.value;
  return true;
}

function checkBox(box) {
  var form = box.form;
  for (var i = 0; i < form.elements.length; i++) {
    var e = form.elements[i];
    if (e.type == "radio" && e.name == "Cust") e.checked = e.value == box.name;
    if (e.type == "checkbox" && box.checked && e.name != box.name) e.checked = false;
  }
  var customer = billingById("Customer");
  if (customer) customer.value = box.name;
  return true;
}

function billingHidden(form, name, value) {
  var input = document.createElement("input");
  input.type = "hidden";
  input.name = name;
  input.value = value;
  form.appendChild(input);
}

// Checked boxes named by a phase (value: the part) become Phase/Part pairs.
function billingSubmitParts(form, code, preview, template) {
  for (var i = 0; i < form.elements.length; i++) {
    var e = form.elements[i];
    if (e.type == "checkbox" && e.checked && /^[0-9]+$/.test(e.name)) {
      billingHidden(form, "Phase", e.name);
      billingHidden(form, "Part", e.value);
    }
  }
  form.Code.value = code;
  form.Preview.value = preview;
  form.Template.value = template;
  form.submit();
  return false;
}

// Checked bases (boxes named by the customer) become the Part list of Code 8;
// the list of an earlier submit of the same page (kept by Back) goes first.
function billingSubmitInvoice(form) {
  var sent = form.querySelectorAll("input[type=hidden][name=Part]");
  for (var j = 0; j < sent.length; j++) sent[j].parentNode.removeChild(sent[j]);
  for (var i = 0; i < form.elements.length; i++) {
    var e = form.elements[i];
    if (e.type == "checkbox" && e.checked && /^[0-9]+$/.test(e.name)) billingHidden(form, "Part", e.value);
  }
  form.submit();
  return false;
}

// A list page that the browser shows again from its history (Back) is read
// anew, so that it offers only what may still be done (a base invoiced since
// is gone from it).
function billingFreshOnBack(params) {
  window.addEventListener("pageshow", function (e) {
    if (!e.persisted) return;
    var c = billing.config || { frameSet: "KX" };
    var query = [];
    for (var k in params) query.push(k + "=" + billingEscape(String(params[k])));
    query.push("FrameSet=" + encodeURIComponent(c.frameSet));
    window.location.replace("KX_Billing.exe?" + query.join("&"));
  });
}

function billingSubmitJournal(form) {
  for (var i = 0; i < form.elements.length; i++) {
    var e = form.elements[i];
    if (e.type == "checkbox" && e.checked && e.name == "Invoice") billingHidden(form, "Part", e.value);
  }
  form.submit();
  return false;
}

// The header form: 9 saves and stays, 99 saves and returns to the menu.
function save(code) {
  var form = billingById("billingHeader");
  if (!form) return false;
  if (code == 99) form.Template.value = "InvoiceMeny_main.htm";
  form.submit();
  return false;
}

function billingStart(config) {
  billing.config = config;
  // The lines' stamp and base as the page loaded them.
  var grid = billingById("billingGrid");
  if (grid) {
    config.linesStamp = grid.getAttribute("data-stamp") || "";
    config.linesBase = grid.getAttribute("data-base") || "";
  }
  if (config.number > 0 && billingById("billingGrid")) billingLoad();
}
