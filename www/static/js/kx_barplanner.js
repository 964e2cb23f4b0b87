// The Gantt planner of the planning page: reads the plan with Code 1 and the
// calendar labels with Code 3, lets the user move bars and set planned hours,
// and saves with Code 2 (confirming when someone else saved in between).
// Every answer is tab-separated lines; see parseLines.

var planner = {
  timeStamp: 0,
  users: {},      // UserName -> { days: { dayNo: [working, planned] } }
  userOrder: [],
  rows: [],       // phases, parts and assignments in answer order
  firstDay: 0,
  lastDay: -1,
  labels: null,
  saving: false
};

function plannerText(id) {
  var e = document.getElementById(id);
  return e ? (e.textContent || e.innerText || "") : "";
}

function setStatus(text) {
  document.getElementById("plannerStatus").innerHTML = "";
  document.getElementById("plannerStatus").appendChild(document.createTextNode(text));
}

// The characters of Windows-1252 bytes 0x80 to 0x9F, in byte order (the
// five undefined bytes as blanks).
var plannerHighChars = "\u20AC \u201A\u0192\u201E\u2026\u2020\u2021\u02C6\u2030\u0160\u2039\u0152 \u017D  " +
  "\u2018\u2019\u201C\u201D\u2022\u2013\u2014\u02DC\u2122\u0161\u203A\u0153 \u017E\u0178";

// The server reads Windows-1252 (a user name such as "g\u00F6ran"): each
// character is sent as its one byte, one the code page lacks as "?".
function plannerEscape(text) {
  text = String(text);
  var out = "";
  for (var i = 0; i < text.length; i++) {
    var ch = text.charAt(i), c = text.charCodeAt(i);
    var high = ch == " " ? -1 : plannerHighChars.indexOf(ch);
    if (high >= 0) c = 0x80 + high;
    else if (c >= 0x80 && c < 0xA0 || c > 0xFF) c = 0x3F;
    if (c < 128) out += encodeURIComponent(String.fromCharCode(c));
    else out += "%" + c.toString(16).toUpperCase();
  }
  return out;
}

function encodeForm(fields) {
  var parts = [];
  for (var i = 0; i < fields.length; i++)
    parts.push(encodeURIComponent(fields[i][0]) + "=" + plannerEscape(fields[i][1]));
  return parts.join("&");
}

function plannerRequest(code, extra, onLines) {
  var fields = [["Code", code], ["ProjectID", plannerSetup.projectId], ["PhaseID", plannerSetup.phaseId],
                ["FrameSet", plannerSetup.frameSet]];
  fields = fields.concat(extra || []);
  var xhr = new XMLHttpRequest();
  xhr.open("POST", "KX_BarPlanner.exe", true);
  // Answers are Windows-1252 text like the pages.
  xhr.overrideMimeType("text/plain; charset=windows-1252");
  xhr.setRequestHeader("Content-Type", "application/x-www-form-urlencoded");
  xhr.onreadystatechange = function () {
    if (xhr.readyState != 4) return;
    if (xhr.status != 200) { setStatus("HTTP " + xhr.status); return; }
    onLines(parseLines(xhr.responseText));
  };
  xhr.send(encodeForm(fields));
}

// Lines without their line feeds; each line split at TABs.
function parseLines(text) {
  var lines = text.split("\n");
  if (lines.length && lines[lines.length - 1] == "") lines.pop();
  var out = [];
  for (var i = 0; i < lines.length; i++) out.push(lines[i].split("\t"));
  return out;
}

// The first "$error$" block of an answer, or null.
function errorOf(lines) {
  for (var i = 0; i < lines.length; i++)
    if (lines[i][0] == "$error$") return i + 1 < lines.length ? lines[i + 1][0] : "";
  return null;
}

// Day numbers are days since 1970 in UTC, as the server counts them.
function dayToDate(day) { return new Date(day * 86400000); }
function dayToText(day) {
  var d = dayToDate(day);
  var m = d.getUTCMonth() + 1, dd = d.getUTCDate();
  return d.getUTCFullYear() + "-" + (m < 10 ? "0" : "") + m + "-" + (dd < 10 ? "0" : "") + dd;
}
function textToDay(text) {
  var m = /^(\d{4})-(\d{2})-(\d{2})$/.exec(text || "");
  if (!m) return null;
  var t = Date.UTC(+m[1], +m[2] - 1, +m[3]);
  var d = new Date(t);
  if (d.getUTCMonth() != +m[2] - 1 || d.getUTCDate() != +m[3]) return null;
  return Math.round(t / 86400000);
}

function weekOfYear(day) {
  var minDays = plannerSetup.minimalDaysInWeek1 > 0 ? plannerSetup.minimalDaysInWeek1 : 1;
  function week1Start(year) {
    var jan1 = Math.round(Date.UTC(year, 0, 1) / 86400000);
    var weekday = (jan1 + 4) % 7;  // 1970-01-01 was a Thursday
    var before = (weekday - plannerSetup.firstWeekDay + 7) % 7;
    var start = jan1 - before;
    return 7 - before >= minDays ? start : start + 7;
  }
  var year = dayToDate(day).getUTCFullYear();
  var start = week1Start(year + 1);
  if (day >= start) return 1;
  start = week1Start(year);
  if (day < start) start = week1Start(year - 1);
  return Math.floor((day - start) / 7) + 1;
}

function formatMinutes(minutes) {
  if (plannerSetup.timeFormat) {
    var h = Math.floor(minutes / 60), m = minutes % 60;
    return h + ":" + (m < 10 ? "0" : "") + m;
  }
  return (minutes / 60).toFixed(2);
}
function parseHours(text) {
  text = (text || "").replace(",", ".");
  var m = /^(\d+):(\d{1,2})$/.exec(text);
  if (m) return +m[1] * 60 + +m[2];
  var v = parseFloat(text);
  return isNaN(v) || v < 0 ? null : Math.round(v * 60);
}

function loadLabels() {
  plannerRequest(3, [], function (lines) {
    if (errorOf(lines) !== null) return;
    // $new$, ProjectID, start, end, FirstWeekDay, MinimalDaysInWeek1, 12 months, 7 days, 14 words, $end$
    var v = [];
    for (var i = 1; i < lines.length && lines[i][0] != "$end$"; i++) v.push(lines[i][0]);
    planner.labels = { start: v[1], end: v[2], months: v.slice(5, 17), days: v.slice(17, 24),
                       words: v.slice(24, 38) };
    renderPlan();
  });
}

function loadPlan() {
  setStatus(plannerText("msgLoading"));
  plannerRequest(1, [], function (lines) {
    var error = errorOf(lines);
    if (error !== null) { setStatus(error); return; }
    planner.users = {};
    planner.userOrder = [];
    planner.rows = [];
    for (var i = 0; i < lines.length; i++) {
      var f = lines[i];
      if (f[0] == "$timestamp$") planner.timeStamp = +f[1];
      else if (f[0] == "$user$") {
        var u = { days: {} };
        for (var k = 2; k + 2 < f.length; k += 3) u.days[+f[k]] = [+f[k + 1], +f[k + 2]];
        planner.users[f[1]] = u;
        planner.userOrder.push(f[1]);
      } else if (f[0] == "$row$") {
        var row = { phase: +f[1], part: +f[2], user: f[3], name: f[4], start: f[5], end: f[6],
                    minutes: +f[7], dirty: false };
        row.kind = row.part == -1 ? "phase" : (row.user == "" ? "part" : "user");
        planner.rows.push(row);
      }
    }
    setStatus("");
    renderPlan();
  });
}

function projectSpan() {
  var lo = null, hi = null;
  for (var i = 0; i < planner.rows.length; i++) {
    var s = textToDay(planner.rows[i].start), e = textToDay(planner.rows[i].end);
    if (s !== null && (lo === null || s < lo)) lo = s;
    if (e !== null && (hi === null || e > hi)) hi = e;
  }
  if (planner.labels) {
    var ps = textToDay(planner.labels.start), pe = textToDay(planner.labels.end);
    if (ps !== null && (lo === null || ps < lo)) lo = ps;
    if (pe !== null && (hi === null || pe > hi)) hi = pe;
  }
  if (lo === null) lo = Math.floor(Date.now() / 86400000);
  if (hi === null || hi < lo) hi = lo + 30;
  return [lo, hi];
}

function cell(tr, text, cls) {
  var td = document.createElement("td");
  if (cls) td.className = cls;
  if (text !== null && text !== undefined) td.appendChild(document.createTextNode(text));
  tr.appendChild(td);
  return td;
}

function dayClass(day, span) {
  var cls = "day";
  var d = dayToDate(day);
  if (d.getUTCDate() == 1 || day == span[0]) cls += " monthStart";
  if ((day + 4) % 7 == plannerSetup.firstWeekDay || day == span[0]) cls += " weekStart";
  return cls;
}

function renderPlan() {
  var host = document.getElementById("planner");
  host.innerHTML = "";
  var span = projectSpan();
  var words = planner.labels ? planner.labels.words : [];
  var table = document.createElement("table");
  table.className = "plan" + (plannerSetup.gridX ? " gridX" : "") + (plannerSetup.gridY ? " gridY" : "") +
                    (plannerSetup.gridWeek ? " gridWeek" : "") + (plannerSetup.gridMonth ? " gridMonth" : "");
  var width = Math.max(6, 6 * (plannerSetup.viewType > 0 ? plannerSetup.viewType : 1) + 8);

  // Header: months, weeks, days.
  var months = planner.labels ? planner.labels.months : monthName;
  var hm = document.createElement("tr"), hw = document.createElement("tr"), hd = document.createElement("tr");
  // words: 11 Phase, 12 Part, 13 User, 14 Hours, 15 Day, 4 Year, 1 Week, 2 Month, 5..10
  cell(hm, words[7] || "", null); cell(hm, "", null); cell(hm, "", null); cell(hm, "", null);
  cell(hw, words[6] || "", null); cell(hw, words[12] || "", null); cell(hw, words[13] || "", null);
  cell(hw, words[3] || "", null);
  cell(hd, "", null); cell(hd, "", null); cell(hd, "", null); cell(hd, "", null);
  for (var day = span[0]; day <= span[1]; day++) {
    var d = dayToDate(day);
    var cls = dayClass(day, span);
    cell(hm, d.getUTCDate() == 1 || day == span[0] ? (months[d.getUTCMonth()] || "") : "", cls);
    cell(hw, (day + 4) % 7 == plannerSetup.firstWeekDay || day == span[0] ? String(weekOfYear(day)) : "", cls);
    cell(hd, String(d.getUTCDate()), cls).style.minWidth = width + "px";
  }
  table.appendChild(hm); table.appendChild(hw); table.appendChild(hd);

  for (var i = 0; i < planner.rows.length; i++) table.appendChild(planRow(planner.rows[i], i, span));
  for (var u = 0; u < planner.userOrder.length; u++) table.appendChild(loadRow(planner.userOrder[u], span));
  host.appendChild(table);
}

function planRow(row, index, span) {
  var tr = document.createElement("tr");
  tr.className = "line " + row.kind + (row.dirty ? " dirty" : "");
  cell(tr, row.kind == "user" ? row.name + " (" + row.user + ")" : row.name, "name");
  var tdS = cell(tr, null, null), tdE = cell(tr, null, null), tdH = cell(tr, null, null);
  var inS = document.createElement("input"), inE = document.createElement("input");
  inS.className = inE.className = "date";
  inS.value = row.start; inE.value = row.end;
  inS.onchange = function () { changeDates(index, inS.value, inE.value); };
  inE.onchange = function () { changeDates(index, inS.value, inE.value); };
  tdS.appendChild(inS); tdE.appendChild(inE);
  if (row.kind == "user") {
    var inH = document.createElement("input");
    inH.className = "hours";
    inH.value = formatMinutes(row.minutes);
    inH.onchange = function () { changeHours(index, inH.value); };
    tdH.appendChild(inH);
  } else {
    tdH.appendChild(document.createTextNode(formatMinutes(row.minutes)));
  }
  var s = textToDay(row.start), e = textToDay(row.end);
  var bar = row.kind == "phase" ? "barPhase" : (row.kind == "part" ? "barPart" : "barUser");
  for (var day = span[0]; day <= span[1]; day++) {
    var td = cell(tr, null, dayClass(day, span) + (s !== null && e !== null && day >= s && day <= e ? " " + bar : ""));
    if (plannerSetup.timePopup) td.title = dayToText(day);
  }
  return tr;
}

function loadRow(userName, span) {
  var tr = document.createElement("tr");
  tr.className = "line load";
  cell(tr, userName, "name");
  cell(tr, "", null); cell(tr, "", null); cell(tr, "", null);
  var days = planner.users[userName].days;
  for (var day = span[0]; day <= span[1]; day++) {
    var v = days[day] || [0, 0];
    var cls = v[0] == 0 && v[1] == 0 ? "free" : (v[1] > v[0] ? "over" : "load");
    var td = cell(tr, null, dayClass(day, span) + " " + cls);
    if (plannerSetup.timePopup) td.title = dayToText(day) + ": " + formatMinutes(v[1]) + " / " + formatMinutes(v[0]);
  }
  return tr;
}

function rowsOf(kind, phase, part) {
  var out = [];
  for (var i = 0; i < planner.rows.length; i++) {
    var r = planner.rows[i];
    if (r.kind == kind && r.phase == phase && (part === undefined || r.part == part)) out.push(r);
  }
  return out;
}

// Fits a parent's span to its children (the AdjustTop and AdjustSub settings).
function fitSpan(parent, children) {
  var lo = null, hi = null;
  for (var i = 0; i < children.length; i++) {
    var s = textToDay(children[i].start), e = textToDay(children[i].end);
    if (s !== null && (lo === null || s < lo)) lo = s;
    if (e !== null && (hi === null || e > hi)) hi = e;
  }
  if (lo === null || hi === null || !parent) return;
  if (parent.start != dayToText(lo) || parent.end != dayToText(hi)) {
    parent.start = dayToText(lo);
    parent.end = dayToText(hi);
    parent.dirty = true;
  }
}

function changeDates(index, start, end) {
  var row = planner.rows[index];
  var s = textToDay(start), e = textToDay(end);
  if (s === null || e === null || e < s) { renderPlan(); return; }
  row.start = dayToText(s);
  row.end = dayToText(e);
  row.dirty = true;
  if (plannerSetup.adjustSub && row.kind == "user")
    fitSpan(rowsOf("part", row.phase, row.part)[0], rowsOf("user", row.phase, row.part));
  if (plannerSetup.adjustTop && row.kind != "phase")
    fitSpan(rowsOf("phase", row.phase)[0], rowsOf("part", row.phase));
  renderPlan();
}

function changeHours(index, text) {
  var minutes = parseHours(text);
  if (minutes === null) { renderPlan(); return; }
  planner.rows[index].minutes = minutes;
  planner.rows[index].dirty = true;
  renderPlan();
}

// Spreads an assignment's minutes over its days: evenly over the days with
// working time, or in proportion to the working time (CalculateType 1).
// Days without working time take the minutes only when no day has any.
function spreadMinutes(row) {
  var s = textToDay(row.start), e = textToDay(row.end);
  var user = planner.users[row.user];
  var days = [], weights = [], total = 0;
  for (var day = s; day <= e; day++) {
    var working = user && user.days[day] ? user.days[day][0] : 0;
    if (working > 0) {
      days.push(day);
      weights.push(plannerSetup.calculateType == 1 ? working : 1);
      total += weights[weights.length - 1];
    }
  }
  if (!days.length) {
    for (var d = s; d <= e; d++) { days.push(d); weights.push(1); total += 1; }
  }
  var out = [], given = 0;
  for (var i = 0; i < days.length; i++) {
    var m = i == days.length - 1 ? row.minutes - given : Math.floor(row.minutes * weights[i] / total);
    given += m;
    if (m > 0) out.push([dayToText(days[i]), m]);
  }
  return out;
}

function saveFields(overwrite) {
  var f = [["TimeStamp", planner.timeStamp], ["Overwrite", overwrite ? 1 : 0]];
  var minutes = [];
  for (var i = 0; i < planner.rows.length; i++) {
    var r = planner.rows[i];
    if (!r.dirty) continue;
    f.push(["Phase", r.phase], ["Part", r.part], ["User", r.kind == "user" ? r.user : ""],
           ["Start", r.start], ["End", r.end], ["Time", r.kind == "user" ? r.minutes : 0]);
    // The dates entry of an assignment clears its days; its minutes follow.
    if (r.kind == "user") {
      var spread = spreadMinutes(r);
      for (var k = 0; k < spread.length; k++)
        minutes.push(["MPhase", r.phase], ["MPart", r.part], ["MUser", r.user], ["MDate", spread[k][0]],
                     ["MTime", spread[k][1]]);
    }
  }
  return { fields: f.concat(minutes), count: f.length - 2 };
}

function savePlan(overwrite, onDone) {
  if (planner.saving) return;
  var save = saveFields(overwrite);
  if (!save.count) { setStatus(plannerText("msgNothing")); if (onDone) onDone(); return; }
  planner.saving = true;
  plannerRequest(2, save.fields, function (lines) {
    planner.saving = false;
    var error = errorOf(lines);
    if (error !== null) { setStatus(error); return; }
    if (lines.length > 1 && lines[1][0] == "$confirm$") {
      if (confirm(plannerText("msgConfirm"))) savePlan(true, onDone);
      return;
    }
    var names = [], inCheck = false;
    for (var i = 1; i < lines.length; i++) {
      var first = lines[i][0];
      if (first == "$check$") inCheck = true;
      else if (first == "$end$") inCheck = false;
      else if (inCheck) names.push(first);
      else if (/^\d+$/.test(first)) planner.timeStamp = +first;
    }
    if (names.length) alert(plannerText("msgCheck") + "\n\n" + names.join("\n"));
    setStatus(plannerText("msgSaved"));
    if (onDone) onDone(); else loadPlan();
  });
}

function goToMonth(month) {
  month = +month;
  if (!month) return;
  var span = projectSpan();
  for (var day = span[0]; day <= span[1]; day++) {
    if (dayToDate(day).getUTCMonth() + 1 == month) {
      var host = document.getElementById("planner");
      var header = host.getElementsByTagName("tr")[0];
      if (header) {
        var td = header.cells[4 + day - span[0]];
        if (td) host.scrollLeft = td.offsetLeft - header.cells[0].offsetWidth;
      }
      return;
    }
  }
}

function fullScreenUrl() {
  return "KX_BarPlanner.exe?Template=" + encodeURIComponent(plannerSetup.template) + "&IsPopup=1&ProjectID=" +
         plannerSetup.projectId + "&PhaseID=" + plannerSetup.phaseId + "&FrameSet=" +
         encodeURIComponent(plannerSetup.frameSet);
}
function openFullScreen() {
  window.open(fullScreenUrl(), "KX_BarPlannerFull",
              "width=" + screen.availWidth + ",height=" + screen.availHeight + ",scrollbars=yes,resizable=yes");
}
function closeFullScreen() {
  if (window.opener && window.opener.loadPlan) window.opener.loadPlan();
  window.close();
}
function saveAndCloseFullScreen() { savePlan(false, closeFullScreen); }

function plannerStart() {
  if (plannerSetup.isPopup && plannerSetup.doClose) { closeFullScreen(); return; }
  if (plannerSetup.projectId <= 0) return;
  loadLabels();
  loadPlan();
}
