// The business of a small Swedish consultancy, walked through the menus as
// its people would. The administrator makes a customer, a new member with a
// password, and a project with phases, parts, members and a plan; the member
// logs in with his new password and registers a week of time and an extra;
// the administrator makes the invoice base, the invoice, books it, makes the
// journal and the accounting file; the member and the project leader (who
// works in Swedish) read the reports; the administrator runs the salary
// report and file, copies the project and deletes the copy. Names hold Å, ö
// and é, the customer's Ø and the extra's en dash, which code page 437 lacks:
// the pages and the invoice show them as typed, the accounting file as
// their stand-ins (O and -). Two tabs on one customer card: the save of the
// tab opened before the other's save is refused. Every figure on the pages and in the files is checked against the
// hours typed, summed here by hand; every voucher of the accounting file
// must balance. The page checks of the suite (script and console errors,
// HTTP errors, missing files and images) watch every tab of the road.
'use strict';
const site = require('./lib/site');
const { login, frameByPath, waitFrameProgram } = require('./lib/watch');

const customerName = 'Ågren & Ørsted Bygg AB';
const projectTitle = 'Café Åkerö ombyggnad';
const ownPhase = 'Besiktning på Åkerö';
const ownPart = 'Kontroll med Renée';
const member = { user: 'renee', first: 'Renée', last: 'Öberg', password: 'Vår2026sol', price: 850, number: 17 };

// The member's plan: Kravanalys 20:00 on Monday to Friday, the project's own
// part 12:00 on Wednesday to Friday.
const plan = [
  { phase: 1, part: 1, start: '2026-12-14', end: '2026-12-18', hours: '20:00' },
  { own: true, start: '2026-12-16', end: '2026-12-18', hours: '12:00' },
];

// The member's week, Monday 14 to Friday 18 December 2026.
const week = [
  { date: '2026-12-14', phase: 1, part: 1, time: '7:30', comment: 'Genomgång av ritningar för caféet' },
  { date: '2026-12-15', phase: 1, part: 1, time: '6:00', comment: 'Kravmöte med Åsa Ågren' },
  { date: '2026-12-15', phase: 6, part: 12, time: '1:30', comment: 'Tidplan för ombyggnaden' },
  { date: '2026-12-16', own: true, time: '8:00', comment: 'Besiktning av köket, é-märkning' },
  { date: '2026-12-17', own: true, time: '4:15', comment: 'Kontroll av ventilationen' },
  { date: '2026-12-17', phase: 6, part: 13, time: '2:00', comment: 'Byggmöte på Åkerö' },
  { date: '2026-12-18', phase: 1, part: 1, time: '3:45', comment: 'Sammanställning av kraven' },
];

// An extra on Kravanalys, from Monday's row. Extras come last on an
// invoice, after the time of the project's own part.
const extra = { openedFrom: '2026-12-14', phase: 1, part: 1, date: '2026-12-14', article: 'Ritningskopior – café Åkerö',
  quantity: 3, unit: 'st', price: 120 };

// The figures, summed by hand. Parts in the order of the project's
// structure, with their names in English (the administrator's pages) and
// Swedish (the member's and the leader's): planned and registered minutes,
// the time's value at 850.00 an hour, the extras.
//   Kravanalys       plan 20:00   7:30 + 6:00 + 3:45 = 17:15   14 662.50   extra 3 x 120.00 = 360.00
//   Planering        plan  0:00   1:30                          1 275.00
//   Möten            plan  0:00   2:00                          1 700.00
//   Kontroll med ..  plan 12:00   8:00 + 4:15 = 12:15          10 412.50
const parts = [
  { phase: 1, part: 1, en: 'Requirements', sv: 'Kravanalys', planned: 1200, minutes: 1035, cents: 1466250, extraCents: 36000 },
  { phase: 6, part: 12, en: 'Planning', sv: 'Planering', planned: 0, minutes: 90, cents: 127500, extraCents: 0 },
  { phase: 6, part: 13, en: 'Meetings', sv: 'Möten', planned: 0, minutes: 120, cents: 170000, extraCents: 0 },
  { own: true, en: ownPart, sv: ownPart, planned: 720, minutes: 735, cents: 1041250, extraCents: 0 },
];
//   Förstudie        plan 20:00   17:15
//   Projektledning   plan  0:00   1:30 + 2:00 = 3:30
//   Besiktning ..    plan 12:00   12:15
const phases = [
  { phase: 1, en: 'Pre-study', sv: 'Förstudie', planned: 1200, minutes: 1035, extraCents: 36000 },
  { phase: 6, en: 'Project management', sv: 'Projektledning', planned: 0, minutes: 210, extraCents: 0 },
  { own: true, en: ownPhase, sv: ownPhase, planned: 720, minutes: 735, extraCents: 0 },
];
// Day by day: 7:30, 6:00 + 1:30 = 7:30, 8:00, 4:15 + 2:00 = 6:15, 3:45.
const days = [['2026-12-14', 450], ['2026-12-15', 450], ['2026-12-16', 480], ['2026-12-17', 375], ['2026-12-18', 225]];
// The week: 33:00 registered, 32:00 planned. 33 h x 850.00 = 28 050.00 and
// the extra 360.00 make the net 28 410.00; VAT 25 % is 7 102.50; the
// 35 512.50 is rounded by 0.50 to 35 513.00 to pay.
const totalMinutes = 1980;
const plannedMinutes = 1920;
const timeCents = 2805000;
const extraCents = 36000;
const netCents = 2841000;
const vatCents = 710250;
const roundingCents = 50;
const totalCents = 3551300;

function hoursToMinutes(text) {
  const [h, m] = text.split(':').map(Number);
  return h * 60 + m;
}

// The hand sums against the rows they sum, so that a changed row cannot
// leave them behind.
function handSumsProblems() {
  const problems = [];
  const agree = (what, hand, rows) => { if (hand !== rows) problems.push(`${what}: ${hand} by hand, ${rows} by the rows`); };
  const mine = (x, p) => (p.own ? !!x.own : !x.own && x.phase === p.phase && (p.part === undefined || x.part === p.part));
  const sum = (rows, f) => rows.reduce((a, x) => a + f(x), 0);
  for (const p of [...parts, ...phases]) {
    agree(`${p.en} minutes`, p.minutes, sum(week.filter((t) => mine(t, p)), (t) => hoursToMinutes(t.time)));
    agree(`${p.en} planned`, p.planned, sum(plan.filter((x) => mine(x, p)), (x) => hoursToMinutes(x.hours)));
    agree(`${p.en} extras`, p.extraCents, mine(extra, p) ? extra.quantity * extra.price * 100 : 0);
  }
  for (const p of parts) agree(`${p.en} value`, p.cents, p.minutes * member.price * 100 / 60);
  for (const [date, minutes] of days) agree(date, minutes, sum(week.filter((t) => t.date === date), (t) => hoursToMinutes(t.time)));
  agree('the week', totalMinutes, sum(parts, (p) => p.minutes));
  agree('the plan', plannedMinutes, sum(parts, (p) => p.planned));
  agree('the time', timeCents, sum(parts, (p) => p.cents));
  agree('the extras', extraCents, sum(parts, (p) => p.extraCents));
  agree('the net', netCents, timeCents + extraCents);
  agree('the VAT', vatCents, Math.round(netCents / 4));
  agree('to pay', totalCents, Math.round((netCents + vatCents) / 100) * 100);
  agree('the rounding', roundingCents, totalCents - netCents - vatCents);
  return problems;
}

// ---------------------------------------------------------------------------
// Figures as pages and files write them.

// "7:30", "-0:15".
function hm(minutes) {
  const a = Math.abs(minutes);
  return `${minutes < 0 ? '-' : ''}${Math.floor(a / 60)}:${String(a % 60).padStart(2, '0')}`;
}

// Hours with two decimals: "7.50", or "7,50" with a decimal comma.
function decimalHours(minutes, sign) {
  return (minutes / 60).toFixed(2).replace('.', sign);
}

// Minutes of "7:30", "7.50" or "7,50".
function minutesOf(text) {
  const t = String(text).trim();
  const m = /^(-?\d+):(\d{2})$/.exec(t);
  if (m) return Number(m[1]) * 60 + Number(m[2]);
  return Math.round(Number(t.replace(/\s/g, '').replace(',', '.')) * 60);
}

// Cents of "28 050.00", "28 050,00" or "-7102.5"; NaN for anything else.
function money(text) {
  const t = String(text).replace(/[\s\u00a0]/g, '');
  const m = /^(-?)(\d+)(?:[.,](\d{1,2}))?$/.exec(t);
  if (!m) return NaN;
  const cents = Number(m[2]) * 100 + Number((m[3] || '0').padEnd(2, '0'));
  return m[1] ? -cents : cents;
}

// The amounts of a text in cents.
function amountsIn(text) {
  return (text.match(/-?\d{1,3}(?:[ \u00a0]\d{3})*[.,]\d{2}\b|-?\d+[.,]\d{2}\b/g) || []).map(money);
}

function addDays(date, count) {
  const d = new Date(`${date}T00:00:00Z`);
  d.setUTCDate(d.getUTCDate() + count);
  return d.toISOString().slice(0, 10);
}

function oneLine(text) {
  return text.replace(/\s+/g, ' ').trim().slice(0, 300);
}

// The first lines of a file, for a fault's message.
function excerpt(text) {
  const lines = text.split(/\r?\n/);
  return lines.slice(0, 30).join('\n') + (lines.length > 30 ? '\n...' : '');
}

// The letters above 127 of code page 437 that the files' texts may hold.
const cp437 = { 0x80: 'Ç', 0x81: 'ü', 0x82: 'é', 0x83: 'â', 0x84: 'ä', 0x85: 'à', 0x86: 'å', 0x87: 'ç', 0x88: 'ê',
  0x89: 'ë', 0x8A: 'è', 0x8B: 'ï', 0x8C: 'î', 0x8D: 'ì', 0x8E: 'Ä', 0x8F: 'Å', 0x90: 'É', 0x91: 'æ', 0x92: 'Æ',
  0x93: 'ô', 0x94: 'ö', 0x95: 'ò', 0x96: 'û', 0x97: 'ù', 0x98: 'ÿ', 0x99: 'Ö', 0x9A: 'Ü', 0xA0: 'á', 0xA1: 'í',
  0xA2: 'ó', 0xA3: 'ú', 0xA4: 'ñ', 0xA5: 'Ñ' };

// A file's bytes as text in the code page its Content-Type names: code
// page 437, else Windows-1252 (read as Latin-1: the same for our letters).
function decodeBytes(bytes, charset) {
  if (/437/.test(charset)) return bytes.map((b) => (b < 0x80 ? String.fromCharCode(b) : cp437[b] || '\ufffd')).join('');
  return Buffer.from(bytes).toString('latin1');
}

// The vouchers of an SIE file: each #VER line with its #TRANS lines
// (account, amount in cents, text).
function sieVouchers(text) {
  const out = [];
  let current = null;
  for (const line of text.split(/\r?\n/)) {
    if (line.startsWith('#VER')) {
      current = { head: line, trans: [] };
      out.push(current);
    } else if (line.startsWith('#TRANS') && current) {
      const m = /^#TRANS\s+(\S+)\s+\{[^}]*\}\s+(-?[\d.]+)\s+"[^"]*"\s+"((?:[^"\\]|\\.)*)"/.exec(line);
      current.trans.push(m ? { account: m[1], cents: money(m[2]), text: m[3] } : { account: '?', cents: NaN, text: line });
    }
  }
  return out;
}

// ---------------------------------------------------------------------------
// Functions that run in a page.

// The planner: sets the start (0), end (1) or hours (2) of a user's row
// under a part as typed; false when there is no such row.
function setPlanField(partName, user, field, value) {
  let part = '';
  for (const tr of document.querySelectorAll('#planner tr.line')) {
    const name = tr.cells[0].textContent;
    if (tr.classList.contains('part')) part = name;
    if (!tr.classList.contains('user') || part !== partName || !name.endsWith(`(${user})`)) continue;
    const input = tr.cells[1 + field].querySelector('input');
    input.value = value;
    input.dispatchEvent(new Event('change'));
    return true;
  }
  return false;
}

// An invoicing page: the lines of its grid as shown.
function readGrid() {
  const value = (td) => {
    const input = td.querySelector('input');
    return (input ? input.value : td.textContent).trim();
  };
  return [...document.querySelectorAll('#billingGrid tr')].slice(1).map((tr) => ({
    pos: value(tr.cells[0]), txt: value(tr.cells[1]), comments: value(tr.cells[2]), amount: value(tr.cells[3]),
    price: value(tr.cells[4]), value: value(tr.cells[5]),
  }));
}

// An invoicing page: the header form's fields and the total it shows.
function readHeader() {
  const out = {};
  const form = document.getElementById('billingHeader');
  if (!form) return out;
  for (const e of form.elements) if (e.name) out[e.name] = e.value;
  const cells = [...form.querySelectorAll('td')];
  const label = cells.findIndex((td) => /^(Total|Summa)$/.test(td.textContent.trim()));
  out.total = label >= 0 && cells[label + 1] ? cells[label + 1].textContent.trim() : '';
  return out;
}

// A Gantt image: its bars top down (phase, part or user by their colours,
// and their length in pixels), how many phase bands hold text left of their
// bars, and whether any text touches the image's left edge.
async function readGantt(selector) {
  const img = document.querySelector(selector);
  if (!img) return { loaded: false, error: 'no image' };
  try {
    await img.decode();
  } catch (e) {
    return { loaded: false, error: String(e) };
  }
  if (!img.naturalWidth) return { loaded: false, error: 'a broken image' };
  const canvas = document.createElement('canvas');
  canvas.width = img.naturalWidth;
  canvas.height = img.naturalHeight;
  const ctx = canvas.getContext('2d');
  ctx.drawImage(img, 0, 0);
  const { data, width, height } = ctx.getImageData(0, 0, canvas.width, canvas.height);
  // The bars' colours as a JPEG keeps them: greys of 154 and 184, and red.
  const grey = (v) => (i) => Math.abs(data[i] - v) < 14 && Math.abs(data[i + 1] - v) < 14 && Math.abs(data[i + 2] - v) < 14;
  const kinds = { phase: grey(154), part: grey(184), user: (i) => data[i] - data[i + 1] > 80 };
  const run = (y, is) => {
    let best = { length: 0, x: 0 };
    let length = 0;
    for (let x = 0; x < width; x++) {
      length = is((y * width + x) * 4) ? length + 1 : 0;
      if (length > best.length) best = { length, x: x - length + 1 };
    }
    return best;
  };
  const dark = (x, y) => {
    const i = (y * width + x) * 4;
    return data[i] < 100 && data[i + 1] < 100 && data[i + 2] < 100;
  };
  const out = { loaded: true, bars: [], phases: 0, phaseTexts: 0, leftEdge: false };
  for (let y = 0; y < height; y++) if (dark(0, y)) out.leftEdge = true;
  // A bar: a run of one colour on four lines or more, narrower than the
  // image (the header band is as wide as the image).
  let y = 0;
  while (y < height) {
    let found = null;
    for (const [kind, is] of Object.entries(kinds)) {
      const r = run(y, is);
      if (r.length >= 4 && r.length < width - 8 && (!found || r.length > found.length)) found = { kind, ...r };
    }
    if (!found) {
      y++;
      continue;
    }
    // A line goes on with the bar while no other colour runs clearly longer
    // on it: the few grey pixels JPEG leaves beside the left border are no
    // bar that the phase bar below them belongs to.
    const longest = (ly) => Math.max(...Object.values(kinds).map((is) => {
      const r = run(ly, is);
      return r.length < width - 8 ? r.length : 0;
    }));
    let end = y;
    while (end + 1 < height && Math.abs(run(end + 1, kinds[found.kind]).length - found.length) <= 2 &&
      longest(end + 1) <= found.length + 2) end++;
    if (end - y >= 3) {
      out.bars.push({ kind: found.kind, length: found.length });
      if (found.kind === 'phase') {
        out.phases++;
        let text = false;
        for (let ty = Math.max(0, y - 4); ty <= Math.min(height - 1, end + 4) && !text; ty++) {
          for (let x = 0; x < found.x && !text; x++) text = dark(x, ty);
        }
        if (text) out.phaseTexts++;
      }
    }
    y = end + 1;
  }
  return out;
}

// ---------------------------------------------------------------------------

// The road's steps name where a fault was found.
class Steps {
  constructor(r) {
    this.r = r;
    this.current = '';
  }

  async step(name, fn) {
    this.current = name;
    try {
      return await fn();
    } catch (e) {
      e.message = `${name}: ${e.message}`;
      throw e;
    }
  }

  // A fault that does not stop the road.
  check(cond, message) {
    this.r.check(cond, `${this.current}: ${message}`);
  }
}

// The road, given the helpers of roads.js.
module.exports = function businessRoad({ expect, click, choose, frameText }) {
  // Sets fields of a form by name: texts and selects to a value, radio
  // buttons and check boxes ticked by their value.
  async function fill(frame, fields) {
    for (const [name, value] of Object.entries(fields)) {
      const kind = await frame.$eval(`[name="${name}"]`, (e) => (e.tagName === 'SELECT' ? 'select' : e.type))
        .catch(() => null);
      expect(kind, `no field ${name} on ${site.short(frame.url())}`);
      if (kind === 'select') {
        await choose(frame, name, value);
      } else if (kind === 'radio' || kind === 'checkbox') {
        const found = await frame.$$eval(`[name="${name}"]`, (es, v) => {
          const e = es.find((x) => x.value === String(v));
          if (e) e.checked = true;
          return !!e;
        }, value);
        expect(found, `no ${name} of value ${value} on ${site.short(frame.url())}`);
      } else {
        await frame.$eval(`[name="${name}"]`, (e, v) => { e.value = v; }, String(value));
      }
    }
  }

  // The error lines a page shows, '' for none.
  async function errors(frame) {
    return frame.$$eval('.error, .stale', (es) => es.map((e) => e.innerText.trim()).filter(Boolean).join(' / '));
  }

  // Opens the entry of a menu frame that names a program.
  async function menuEntry(w, program, path = ['nav']) {
    await click(w, frameByPath(w.page, path), `a[onclick*="${program}"]`);
  }

  // Opens a tab of the report menu: 1 project, 2 user, 3 invoice reports.
  async function reportMenu(w, type) {
    await click(w, w.page.mainFrame(), '#menuReports');
    const nav = await waitFrameProgram(w, ['nav'], 'KX_Panel');
    await click(w, nav, `a[href*="Reporttype=${type}"]`);
    await waitFrameProgram(w, ['nav'], 'KX_Panel');
  }

  // The rows of every table of a frame, cells as text.
  async function tableRows(frame) {
    return frame.$$eval('tr', (trs) => trs.map((tr) => [...tr.cells].map((c) => c.innerText.trim())));
  }

  // An export file a page links to, fetched as the browser fetches it
  // (through the export program, in the session): its status, headers and
  // text in the code page its Content-Type names.
  async function fetchFile(frame, selector) {
    const got = await frame.$eval(selector, async (a) => {
      const res = await fetch(a.href);
      const bytes = new Uint8Array(await res.arrayBuffer());
      return { url: a.href, status: res.status, headers: Object.fromEntries(res.headers.entries()), bytes: [...bytes] };
    });
    expect(got.status === 200, `${site.short(got.url)} answered HTTP ${got.status}`);
    const charset = (/charset=([^;]+)/i.exec(got.headers['content-type'] || '') || [])[1] || 'windows-1252';
    got.text = decodeBytes(got.bytes, charset);
    return got;
  }

  // Prints a document from its page: the text of the window the print writes.
  async function printed(w, frame) {
    const opened = new Promise((resolve) => w.page.once('popup', resolve));
    await frame.click('input[type=button][onclick^="billingPrint"]');
    const popup = await Promise.race([opened, new Promise((resolve) => setTimeout(() => resolve(null), 30000))]);
    expect(popup, `printing opened no window; the page says "${oneLine(await frameText(frame))}"`);
    await popup.waitForFunction(() => document.readyState === 'complete' && document.body && document.body.innerText.trim(),
      { timeout: 30000 });
    const text = await popup.evaluate(() => document.body.innerText);
    await popup.close();
    return text;
  }

  // A script variable of a frame's page as text ('' without the frame).
  async function scriptValue(page, names, variable) {
    const frame = frameByPath(page, names);
    if (!frame) return '';
    return frame.evaluate((v) => (typeof window[v] === 'undefined' ? 'undefined' : String(window[v])), variable)
      .catch(() => '');
  }

  async function waitUntil(what, test, timeout = 30000) {
    const end = Date.now() + timeout;
    while (!(await test())) {
      if (Date.now() > end) throw new Error(what);
      await new Promise((resolve) => setTimeout(resolve, 100));
    }
  }

  // The number of the document an invoicing page shows, its lines loaded.
  async function documentShown(frame, what) {
    const number = Number(await frame.evaluate(() => (window.billing && billing.config ? billing.config.number : 0)));
    expect(number > 0, `${what} shows no document`);
    await frame.waitForFunction(() => billing.lines.length > 0, { timeout: 30000 });
    return number;
  }

  // Every row of the week and the extra are lines of the document with
  // their hours, price and value.
  function checkLines(s, lines, what) {
    const wrong = [];
    for (const t of week) {
      const l = lines.find((x) => x.comments.endsWith(t.comment));
      const minutes = hoursToMinutes(t.time);
      if (!l || Math.round(Number(l.amount) * 60) !== minutes || money(l.price) !== member.price * 100 ||
        money(l.value) !== minutes * member.price * 100 / 60) wrong.push(`"${t.comment}" (${t.time}): ${JSON.stringify(l)}`);
    }
    const l = lines.find((x) => x.comments.endsWith(extra.article));
    if (!l || Number(l.amount) !== extra.quantity || money(l.price) !== extra.price * 100 || money(l.value) !== extraCents) {
      wrong.push(`the extra: ${JSON.stringify(l)}`);
    }
    s.check(!wrong.length, `${what} shows the lines\n${wrong.join('\n')}`);
  }

  // -------------------------------------------------------------------------
  // The administrator's registers and project.

  async function newCustomer(c) {
    const { admin, s } = c;
    await click(admin, c.top, '#menuAdministration');
    await waitFrameProgram(admin, ['nav'], 'KX_Panel');
    await menuEntry(admin, 'KX_Set_Clients');
    let main = await waitFrameProgram(admin, ['main'], 'KX_Set_Clients');
    await click(admin, main, 'form[name=new] input[type=submit]');
    main = await waitFrameProgram(admin, ['main'], 'KX_Set_Clients');
    await fill(main, { Company: customerName, Address: 'Östra Hamngatan 7', Zipcode: '411 10', City: 'Göteborg',
      Country: 'Sverige', CountryGroup: 0 });
    await click(admin, main, 'form[name=customer] input[type=submit]');
    main = await waitFrameProgram(admin, ['main'], 'KX_Set_Clients');
    expect(!(await errors(main)), `saving the customer shows "${await errors(main)}"`);
    const rows = site.sql(`SELECT CustomerID, City FROM KX_Customers WHERE Company = '${customerName}'`);
    expect(rows.length === 1 && rows[0][1] === 'Göteborg', `the database holds ${JSON.stringify(rows)} for the customer`);
    const shown = await main.$eval('input[name=Company]', (e) => e.value);
    s.check(shown === customerName, `the saved card shows the company "${shown}"`);
    c.customerId = Number(rows[0][0]);
    // The list's search (a form sent by GET from a Windows-1252 page) finds
    // it by "ørsted": every letter folds.
    await click(admin, main, 'a[href*="Action=FreeSearch"]');
    main = await waitFrameProgram(admin, ['main'], 'KX_Set_Clients');
    await fill(main, { SearchVar: 'ørsted' });
    await click(admin, main, 'form[name=search] input[type=submit]');
    main = await waitFrameProgram(admin, ['main'], 'KX_Set_Clients');
    const found = await main.$$eval('#customers a', (as) => as.map((a) => a.innerText.trim()));
    s.check(found.length === 1 && found[0] === customerName, `searching the customers for "ørsted" finds ${JSON.stringify(found)}`);
    await cardInTwoTabs(c);
  }

  // The card open in two tabs: the first tab saves, then the second, whose
  // card was loaded before that save, is refused, keeps what was typed and
  // stores nothing.
  async function cardInTwoTabs(c) {
    const { admin, s } = c;
    const url = site.programUrl('KX_Set_Clients', `Action=GetCustomer&CustomerID=${c.customerId}&FrameSet=KX`);
    const tabs = [];
    for (const name of ['card1', 'card2']) {
      tabs.push(await c.r.popup(admin, () => admin.page.mainFrame().evaluate((u, n) => { window.open(u, n); }, url, name)));
    }
    const save = async (w, department) => {
      const frame = w.page.mainFrame();
      // A window behind another one draws nothing, and a click waits for it.
      await w.page.bringToFront();
      await fill(frame, { Department: department });
      await click(w, frame, 'form[name=customer] input[type=submit]');
      return w.page.mainFrame();
    };
    const stored = () => site.sql(`SELECT Department FROM KX_Customers WHERE CustomerID = ${c.customerId}`)[0][0];
    const first = await save(tabs[0], 'Inköp');
    expect(!(await errors(first)), `the first tab's save shows "${await errors(first)}"`);
    expect(stored() === 'Inköp', `after the first tab's save the database holds the department "${stored()}"`);
    const second = await save(tabs[1], 'Ekonomi');
    const refusal = await errors(second);
    s.check(/changed this item after you opened it, and|ändrat posten efter att du öppnade den, och/.test(refusal),
      `the second tab's save says "${refusal}"`);
    s.check(stored() === 'Inköp', `after the second tab's refused save the database holds the department "${stored()}"`);
    const kept = await second.$eval('input[name=Department]', (e) => e.value).catch(() => null);
    s.check(kept === 'Ekonomi', `the refused card shows the department "${kept}", not what was typed`);
    // Saving the refused card as it stands is the deliberate second click:
    // it carries the card's stamp now, so what was typed is stored.
    await click(tabs[1], second, 'form[name=customer] input[type=submit]');
    const again = tabs[1].page.mainFrame();
    expect(!(await errors(again)), `saving the refused card again shows "${await errors(again)}"`);
    s.check(stored() === 'Ekonomi', `after saving the refused card again the database holds "${stored()}"`);
    for (const w of tabs) await w.page.close();
  }

  async function newMember(c) {
    const { admin } = c;
    await menuEntry(admin, 'KX_Set_Staff');
    let main = await waitFrameProgram(admin, ['main'], 'KX_Set_Staff');
    await click(admin, main, 'input[type=button][onclick^="newUser"]');
    main = await waitFrameProgram(admin, ['main'], 'KX_Set_Staff');
    await fill(main, { NewUserName: member.user, FName: member.first, LName: member.last, City: 'Mölndal',
      Email: 'renee@agren-soner.example', Password: member.password, User_Role: 3, UserGroup: 1, Resultunit: 200,
      UserLanguage: 'SE', Priceperhour: member.price.toFixed(2), Costperhour: '400.00', EmployeNumber: member.number,
      TimeFormat: 1 });
    await click(admin, main, 'form[name=user] input[type=submit]');
    main = await waitFrameProgram(admin, ['main'], 'KX_Set_Staff');
    expect(!(await errors(main)), `saving the user shows "${await errors(main)}"`);
    const rows = site.sql(`SELECT User_FName, User_LName, Language FROM ELQ_Users WHERE UserName = '${member.user}'`);
    expect(rows.length === 1 && rows[0].join('|') === `${member.first}|${member.last}|SE`,
      `the database holds ${JSON.stringify(rows)} for the user`);
  }

  // The new member's working calendar, filled from his group's week: 8:00
  // a day, each box showing its whole time.
  async function workingCalendar(c) {
    const { admin, s } = c;
    await menuEntry(admin, 'KX_Set_WorkDays');
    const topFrame = await waitFrameProgram(admin, ['uppe', 'uppe2'], 'KX_Set_WorkDays');
    await waitFrameProgram(admin, ['main'], 'KX_Set_WorkDays');
    for (const [name, value] of [['UserGroupID', 1], ['UserName', member.user], ['Year', 2026], ['Month', 12]]) {
      const now = await topFrame.$eval(`select[name=${name}]`, (e) => e.value);
      if (now === String(value)) continue;
      await choose(topFrame, name, value);
      await admin.settle();
    }
    const main = await waitFrameProgram(admin, ['main'], 'KX_Set_WorkDays');
    const shown = await main.$eval('input[name=UserName]', (e) => e.value);
    expect(shown === member.user, `the working calendar shows ${shown}, not ${member.user}`);
    const boxes = await main.$$eval('input[type=text]', (es) => es.map((e) => ({
      name: e.name, value: e.value, cut: e.scrollWidth > e.clientWidth,
    })));
    const week51 = days.map(([date]) => boxes.find((b) => b.name === `Day_51_${Number(date.slice(8))}`));
    s.check(week51.every((b) => b && b.value === '8:00') && (boxes.find((b) => b.name === 'Week_51') || {}).value === '40:00',
      `the working calendar of ${member.user} holds ${JSON.stringify(week51.map((b) => b && b.value))} in week 51`);
    const cut = boxes.filter((b) => b.cut).map((b) => `${b.name} "${b.value}"`);
    s.check(!cut.length, `the working calendar's boxes cut their times: ${cut.slice(0, 5).join(', ')}${cut.length > 5 ? ', ...' : ''}`);
  }

  async function newProject(c) {
    const { admin, s } = c;
    await click(admin, c.top, '#menuNewProject');
    await waitFrameProgram(admin, ['nav'], 'KX_Browse');
    let main = await waitFrameProgram(admin, ['main'], 'KX_ProjectCard');
    const [start, ready] = await main.$$eval('input[name=StartDate], input[name=ReadyDate]', (es) => es.map((e) => e.value));
    s.check(ready >= start, `a new project's default dates run from ${start} to ${ready}`);
    await fill(main, { Project_Title: projectTitle, PLeader: 'admin', Customer: c.customerId, StartDate: '2026-12-01',
      ReadyDate: '2027-03-31', Status: 2, ProjectGroup: 1, ResultUnit: 200, DescLang: 'SE', OrderNumber: 'Order Å-17',
      CostType: 4, PriceType: 4, ProjectType: 2, Description: 'Ombyggnad av kaféet på Åkerö: ritningar, möten och besiktning.' });
    await main.select('select[name=PMember]', member.user);
    await click(admin, main, 'form[name=head] input[type=submit]');
    expect(!admin.dialogs.length, `the head form refused: ${admin.dialogs.map((d) => d.message).join('; ')}`);
    main = await waitFrameProgram(admin, ['main'], 'KX_ProjectCard');
    expect(!(await errors(main)), `saving the head shows "${await errors(main)}"`);
    const rows = site.sql(`SELECT ProjectID, CustomerID, ProjectLeader_UserName, PriceType FROM KX_Project
      WHERE Project_Title LIKE '%${projectTitle}'`);
    expect(rows.length === 1 && rows[0].slice(1).join('|') === `${c.customerId}|admin|4`,
      `the database holds ${JSON.stringify(rows)} for the project`);
    c.projectId = Number(rows[0][0]);
  }

  // The project box of the navigation keeps the projects whose whole text
  // (the title uncut) holds what is typed, every letter folded as the
  // site's searches fold it; emptied, it shows every project again.
  async function projectBox(c) {
    const { admin, s } = c;
    const nav = await waitFrameProgram(admin, ['nav'], 'KX_Browse');
    const shownFor = async (typed) => {
      await nav.$eval('input[name=Search]', (e) => { e.value = ''; });
      if (typed) await nav.type('input[name=Search]', typed);
      else await nav.$eval('input[name=Search]', (e) => e.dispatchEvent(new KeyboardEvent('keyup')));
      return nav.$$eval('select[name=ProjectID] option', (os) => os.filter((o) => o.style.display !== 'none')
        .map((o) => Number(o.value)));
    };
    const all = await shownFor('');
    expect(all.includes(c.projectId) && all.includes(1), `the project box lists ${JSON.stringify(all)}`);
    for (const typed of ['akero ombyggnad', 'CAFE AKERÖ', 'ÅkerÖ', 'ombyggnad']) {
      const shown = await shownFor(typed);
      s.check(shown.includes(c.projectId) && !shown.includes(1),
        `typing "${typed}" in the project box shows projects ${JSON.stringify(shown)}`);
    }
    const warehouse = await shownFor('warehouse system');
    s.check(warehouse.includes(1) && !warehouse.includes(c.projectId),
      `typing "warehouse system" in the project box shows projects ${JSON.stringify(warehouse)}`);
    s.check((await shownFor('')).length === all.length, 'the emptied project box does not show every project again');
  }

  // The project type brings Pre-study, Project management and Delivery:
  // Delivery and the part Follow-up are left out, a phase and part of the
  // project's own come in.
  async function structure(c) {
    const { admin, s } = c;
    await waitFrameProgram(admin, ['nav', 'phases'], 'KX_BrowseStages');
    await menuEntry(admin, 'KX_StructureBuild', ['nav', 'phases']);
    let main = await waitFrameProgram(admin, ['main'], 'KX_StructureBuild');
    await main.$eval('input[name="PhaseID#5"]', (e) => { e.checked = false; });
    await main.$eval('input[name="PartID#6#14"]', (e) => { e.checked = false; });
    await click(admin, main, 'input[type=button][onclick*="addParts"]');
    main = await waitFrameProgram(admin, ['main'], 'KX_StructureAdd');
    expect(!(await errors(main)), `saving the structure shows "${await errors(main)}"`);
    await fill(main, { PhaseName: ownPhase, NewPartName: ownPart });
    await click(admin, main, 'form[name=structure] input[type=submit]');
    main = await waitFrameProgram(admin, ['main'], 'KX_StructureAdd');
    expect(!(await errors(main)), `adding the phase shows "${await errors(main)}"`);
    const ids = site.sql(`SELECT ph.PhaseID, pa.PartID FROM KX_Phase ph JOIN KX_Part pa ON pa.PhaseID = ph.PhaseID
      WHERE ph.SE = '${ownPhase}' AND pa.SE = '${ownPart}'`);
    expect(ids.length === 1, `the catalogue holds ${JSON.stringify(ids)} for the new phase and part`);
    [c.own.phase, c.own.part] = ids[0].map(Number);
    const active = site.sql(`SELECT PhaseID || '/' || PartID FROM KX_Project_Phase_Part WHERE ProjectID = ${c.projectId}
      AND State = 1`).map((x) => x[0]).sort().join(' ');
    expect(active === c.partsOfProject(), `the project's active parts are ${active}, not ${c.partsOfProject()}`);
    const listed = await frameText(frameByPath(c.page, ['nav', 'phases']));
    s.check(listed.includes(ownPhase), `the phase list of the navigation lacks the new phase: "${oneLine(listed)}"`);
    s.check(!listed.includes('Delivery'), 'the phase list of the navigation still shows the left-out phase Delivery');
  }

  async function members(c) {
    const { admin } = c;
    await menuEntry(admin, 'KX_TeamEdit', ['nav', 'phases']);
    let main = await waitFrameProgram(admin, ['main'], 'KX_TeamEdit');
    for (const name of ['Member', 'AllPhases', 'AllParts']) {
      await main.$eval(`input[name=${name}][value=${member.user}]`, (e) => { e.checked = true; });
    }
    await click(admin, main, 'form[name=members] input[type=submit]');
    main = await waitFrameProgram(admin, ['main'], 'KX_TeamEdit');
    expect(!(await errors(main)), `saving the members shows "${await errors(main)}"`);
    const of = site.sql(`SELECT PhaseID || '/' || PartID FROM KX_Project_Phase_Part_Members WHERE ProjectID = ${c.projectId}
      AND UserName = '${member.user}'`).map((x) => x[0]).sort().join(' ');
    expect(of === c.partsOfProject(), `${member.user} is a member of the parts ${of}, not ${c.partsOfProject()}`);
  }

  async function planning(c) {
    const { admin, s } = c;
    await menuEntry(admin, 'KX_BarPlanner', ['nav', 'phases']);
    const planner = await waitFrameProgram(admin, ['main'], 'KX_BarPlanner');
    await planner.waitForFunction((u) => [...document.querySelectorAll('#planner tr.user td.name')]
      .some((td) => td.textContent.includes(`(${u})`)), { timeout: 30000 }, member.user);
    for (const p of plan) {
      const name = p.own ? ownPart : parts.find((x) => x.phase === p.phase && x.part === p.part).en;
      for (const [field, value] of [[0, p.start], [1, p.end], [2, p.hours]]) {
        expect(await planner.evaluate(setPlanField, name, member.user, field, value),
          `the planner has no row of ${member.user} under the part ${name}`);
      }
    }
    const saved = admin.page.waitForResponse((res) => res.request().method() === 'POST' &&
      /(^|&)Code=2(&|$)/.test(res.request().postData() || ''), { timeout: 30000 });
    await planner.click('input[type=button][onclick^="savePlan"]');
    const answer = (await (await saved).buffer()).toString('latin1');
    await admin.settle();
    expect(!/\$(confirm|error)\$/.test(answer), `saving the plan answered ${JSON.stringify(answer.slice(0, 120))}`);
    // The member's load line holds working time on every day of the week.
    await planner.waitForFunction((u) => [...document.querySelectorAll('#planner tr.load td.name')]
      .some((td) => td.textContent === u), { timeout: 30000 }, member.user);
    const load = await planner.evaluate((u) => {
      const tr = [...document.querySelectorAll('#planner tr.load')].find((x) => x.cells[0].textContent === u);
      return [...tr.cells].map((td) => td.title).filter((t) => /^2026-12-1[4-8]: /.test(t));
    }, member.user);
    s.check(load.length === 5 && load.every((t) => !/\/ 0:00$/.test(t)),
      `the planner's load line of ${member.user} reads ${JSON.stringify(load)}: no working time in the week`);
    for (const p of plan) {
      const [phase, part] = p.own ? [c.own.phase, c.own.part] : [p.phase, p.part];
      const rows = site.sql(`SELECT TO_CHAR(RegDate, 'YYYY-MM-DD'), PlannedTime FROM KX_PlannedTime
        WHERE ProjectID = ${c.projectId} AND PhaseID = ${phase} AND PartID = ${part} AND UserName = '${member.user}'`);
      const minutes = rows.reduce((sum, x) => sum + Number(x[1]), 0);
      expect(minutes === hoursToMinutes(p.hours), `the plan of the part ${phase}/${part} holds ${minutes} minutes, not ${p.hours}`);
      s.check(rows.every((x) => x[0] >= p.start && x[0] <= p.end),
        `the plan of the part ${phase}/${part} lies on ${rows.map((x) => x[0]).join(' ')}, not within ${p.start} - ${p.end}`);
    }
  }

  // -------------------------------------------------------------------------
  // The member's week.

  async function memberLogsIn(c) {
    const { r, s } = c;
    const w = await login(await r.context(), member.user, member.user, member.password);
    r.watches.push(w);
    r.last = w.page;
    const shown = await w.page.$eval('#user', (e) => e.textContent);
    s.check(shown.includes(`${member.first} ${member.last}`), `the menu names the user "${shown}"`);
    c.m = w;
  }

  async function weekOfTime(c) {
    const { m, s } = c;
    await click(m, m.page.mainFrame(), '#menuTime');
    const main = await waitFrameProgram(m, ['main'], 'Nurv_Logbook');
    await click(m, main, 'a[href*="TimeFrame=1"]');
    await waitFrameProgram(m, ['main', 'TimeSel'], 'Nurv_Logbook');
    await waitFrameProgram(m, ['main', 'TimeReg'], 'Nurv_Logbook');
    for (const [i, t] of week.entries()) {
      const sel = frameByPath(m.page, ['main', 'TimeSel']);
      await fill(sel, { RegDate: t.date });
      await choose(sel, 'Customer', c.customerId);
      await choose(sel, 'ProjectID', c.projectId);
      await choose(sel, 'PhaseID', t.own ? c.own.phase : t.phase);
      await choose(sel, 'PartID', t.own ? c.own.part : t.part);
      const [h, min] = t.time.split(':').map(Number);
      await fill(sel, { TimeType: 0, Hours: h, Minutes: min, Comments: t.comment });
      const before = m.dialogs.length;
      await click(m, sel, 'form[name=TimeForm] input[type=submit]');
      expect(m.dialogs.length === before, `saving ${t.date} raised: ${m.dialogs.slice(before).map((d) => d.message).join('; ')}`);
      const reg = await waitFrameProgram(m, ['main', 'TimeReg'], 'Nurv_Logbook');
      const text = await frameText(reg);
      expect(text.includes(t.comment), `the rows of ${t.date} do not show the new row: "${oneLine(text)}"`);
      // The day's sum so far: on the second row of a day, both rows.
      const sofar = week.slice(0, i + 1).filter((x) => x.date === t.date);
      const sum = await reg.$eval('#sum', (e) => e.textContent.trim());
      s.check(minutesOf(sum) === sofar.reduce((a, x) => a + hoursToMinutes(x.time), 0),
        `the day ${t.date} sums to "${sum}" after ${sofar.map((x) => x.time).join(' + ')}`);
    }
    const rows = site.sql(`SELECT TO_CHAR(RegDate, 'YYYY-MM-DD'), PhaseID, PartID, RegTime, Comments FROM NURV_TimeTable
      WHERE UserName = '${member.user}' ORDER BY RegDate, DayPos`).map((x) => x.join('|'));
    const wanted = week.map((t) => [t.date, t.own ? c.own.phase : t.phase, t.own ? c.own.part : t.part,
      hoursToMinutes(t.time), t.comment].join('|'));
    expect(rows.join('\n') === wanted.join('\n'), `the database holds the week\n${rows.join('\n')}`);
  }

  // The week page of a day in a new tab.
  async function dayTab(c, day, name) {
    const url = site.programUrl('Nurv_Logbook', `TimeFrame=1&FrameSet=KX&RegDate=${day}`);
    const w = await c.r.popup(c.m, () => c.m.page.mainFrame().evaluate((u, n) => { window.open(u, n); }, url, name));
    await waitFrameProgram(w, ['TimeSel'], 'Nurv_Logbook');
    await waitFrameProgram(w, ['TimeReg'], 'Nurv_Logbook');
    return w;
  }

  // Hands the row of a tab's rows whose comment ends with text to the choice
  // form; false when the rows offer no such row.
  async function editRowOf(w, text) {
    const reg = frameByPath(w.page, ['TimeReg']);
    const edit = await reg.evaluateHandle((t) => {
      const span = [...document.querySelectorAll('span[id^=comment]')].find((x) => x.textContent.endsWith(t));
      return span ? span.closest('tr').querySelector('a[onclick^="return editRow"]') : null;
    }, text);
    if (!edit.asElement()) return false;
    await edit.asElement().click();
    return true;
  }

  // Submits a tab's choice form with the fields set; the rows it answers.
  async function submitChoice(w, fields) {
    const sel = frameByPath(w.page, ['TimeSel']);
    await fill(sel, fields);
    await click(w, sel, 'form[name=TimeForm] input[type=submit]');
    return waitFrameProgram(w, ['TimeReg'], 'Nurv_Logbook');
  }

  const changedWord = /ändrat posten efter att du öppnade den, och|changed this item after you opened it, and/;
  const mergedWord = /Sparat\. Någon annan har ändrat|Saved\. Someone else changed/;
  const deletedWord = /Raden har tagits bort sedan sidan laddades|This row was deleted since your page was loaded/;

  // A day of the week open in two tabs: tab 1 saves one row's comment, tab 2
  // (loaded before) another's: both stored. Tab 1, whose rows are older than
  // tab 2's save, sets that row's time: stored beside tab 2's comment, and
  // the answer says so. Tab 2, older than that, sets the row's hours too:
  // refused, nothing stored; the refusal's Save stores tab 2's hours and
  // keeps tab 1's minutes and tab 2's comment. The rows are then saved back
  // as registered for the invoicing and reports below.
  async function weekInTwoTabs(c) {
    const { m, s } = c;
    const day = week.find((t) => week.filter((x) => x.date === t.date).length >= 2).date;
    const [a, b] = week.filter((t) => t.date === day);
    const tabs = [await dayTab(c, day, 'week1'), await dayTab(c, day, 'week2')];
    const save = async (w, row, fields) => {
      await w.page.bringToFront();
      await waitFrameProgram(w, ['TimeReg'], 'Nurv_Logbook');
      expect(await editRowOf(w, row.comment), `the rows of ${day} offer no edit link for "${row.comment}"`);
      return submitChoice(w, fields);
    };
    const stored = (row) => site.sql(`SELECT RegTime, Comments FROM NURV_TimeTable WHERE UserName = '${member.user}'
      AND RegDate = '${day}' AND Comments LIKE '%${row.comment}'`).map((x) => x.join('|'));
    const one = await save(tabs[0], a, { Comments: `Flik 1: ${a.comment}` });
    expect(!(await errors(one)), `tab 1's save shows "${await errors(one)}"`);
    const two = await save(tabs[1], b, { Comments: `Flik 2: ${b.comment}` });
    s.check(!(await errors(two)) && !changedWord.test(await frameText(two)),
      `tab 2's save of another row is refused: "${oneLine(await frameText(two))}"`);
    const both = [stored(a), stored(b)];
    s.check(both[0].join() === `${hoursToMinutes(a.time)}|Flik 1: ${a.comment}` &&
      both[1].join() === `${hoursToMinutes(b.time)}|Flik 2: ${b.comment}`,
    `after two tabs saved two rows of ${day} the database holds ${JSON.stringify(both)}`);

    // Tab 1 sets the time of the row tab 2 commented: both kept.
    const [h, min] = b.time.split(':').map(Number);
    const merged = await save(tabs[0], b, { Hours: h + 1, Minutes: 45 });
    s.check(mergedWord.test(await frameText(merged)) && !changedWord.test(await frameText(merged)),
      `tab 1's save of the time of the row tab 2 commented says "${oneLine(await frameText(merged))}"`);
    s.check(stored(b).join() === `${(h + 1) * 60 + 45}|Flik 2: ${b.comment}`,
      `after tab 1 set the time of the row tab 2 commented the database holds ${JSON.stringify(stored(b))}`);

    // Tab 2, loaded before that, sets the hours too: refused.
    const refused = await save(tabs[1], b, { Hours: h + 2 });
    s.check(changedWord.test(await frameText(refused)),
      `tab 2's save of the hours tab 1 changed says "${oneLine(await frameText(refused))}"`);
    s.check(stored(b).join() === `${(h + 1) * 60 + 45}|Flik 2: ${b.comment}`,
      `after tab 2's refused save the database holds ${JSON.stringify(stored(b))}`);
    // The choice form now holds what the save would store: tab 1's minutes.
    const minutesShown = await frameByPath(tabs[1].page, ['TimeSel']).$eval('[name=Minutes]', (e) => e.value);
    s.check(minutesShown === '45', `after the refusal tab 2's choice form shows the minutes ${minutesShown}, not tab 1's 45`);
    // The refusal's Save stores tab 2's hours and keeps tab 1's minutes.
    await click(tabs[1], refused, 'form[name=StaleForm] input[type=submit]');
    const again = await waitFrameProgram(tabs[1], ['TimeReg'], 'Nurv_Logbook');
    s.check(!changedWord.test(await frameText(again)) && !(await errors(again)) &&
      stored(b).join() === `${(h + 2) * 60 + 45}|Flik 2: ${b.comment}`,
    `the refusal's Save holds ${JSON.stringify(stored(b))}, not tab 2's hours beside tab 1's minutes`);

    // Both rows back as registered, for the reports below.
    for (const row of [a, b]) {
      const [rh, rm] = row.time.split(':').map(Number);
      const back = await save(tabs[1], row, { Hours: rh, Minutes: rm, Comments: row.comment });
      expect(!(await errors(back)) && stored(row).join() === `${hoursToMinutes(row.time)}|${row.comment}`,
        `saving "${row.comment}" back holds ${JSON.stringify(stored(row))}`);
    }
    for (const w of tabs) await w.page.close();
    c.r.last = m.page;
  }

  // A deleted row's position is never given again. On a day after the week:
  // tab 3 shows two rows; tab 1 deletes the last; tab 2 adds a row, which
  // takes a new position; tab 3 deletes and saves the deleted row: both
  // refused as deleted, tab 2's row untouched; the refused save's Save
  // stores what tab 3 typed as a new row. The day's rows are removed after.
  async function freedRowInTabs(c) {
    const { m, s } = c;
    const day = '2026-12-19';
    const t = week[0];
    const rows = () => site.sql(`SELECT DayPos, RegTime, Comments FROM NURV_TimeTable WHERE UserName = '${member.user}'
      AND RegDate = '${day}' ORDER BY DayPos`).map((x) => x.join('|'));
    const add = async (w, comment) => {
      await w.page.bringToFront();
      const sel = frameByPath(w.page, ['TimeSel']);
      await choose(sel, 'Customer', c.customerId);
      await choose(sel, 'ProjectID', c.projectId);
      await choose(sel, 'PhaseID', t.phase);
      await choose(sel, 'PartID', t.part);
      const reg = await submitChoice(w, { RegDate: day, TimeType: 0, Hours: 1, Minutes: 0, Comments: comment });
      expect(!(await errors(reg)) && (await frameText(reg)).includes(comment), `adding "${comment}" on ${day} failed`);
    };
    const tab1 = await dayTab(c, day, 'freed1');
    await add(tab1, 'Första raden');
    await add(tab1, 'Sista raden');
    const [first, last] = rows();
    expect(first && last, `${day} holds ${JSON.stringify(rows())}, not two rows`);
    const tab3 = await dayTab(c, day, 'freed3');
    expect(await editRowOf(tab3, 'Sista raden'), `tab 3's rows of ${day} lack the last row`);

    // Tab 1 deletes the last row, tab 2 adds one: a new position.
    await tab1.page.bringToFront();
    await click(tab1, frameByPath(tab1.page, ['TimeReg']), `#row${last.split('|')[0]} a[onclick^="return deletePos"]`);
    await waitFrameProgram(tab1, ['TimeReg'], 'Nurv_Logbook');
    expect(rows().join() === first, `after tab 1's delete ${day} holds ${JSON.stringify(rows())}`);
    const tab2 = await dayTab(c, day, 'freed2');
    await add(tab2, 'Flik 2: ny rad');
    const added = rows().find((x) => x.endsWith('|Flik 2: ny rad'));
    s.check(added && Number(added.split('|')[0]) > Number(last.split('|')[0]),
      `tab 2's new row took ${added}, the deleted row's position was ${last}`);

    // Tab 3 deletes the deleted row, then saves it: both refused as deleted.
    await tab3.page.bringToFront();
    await click(tab3, frameByPath(tab3.page, ['TimeReg']), `#row${last.split('|')[0]} a[onclick^="return deletePos"]`);
    let reg = await waitFrameProgram(tab3, ['TimeReg'], 'Nurv_Logbook');
    s.check(deletedWord.test(await frameText(reg)), `tab 3's delete of the deleted row says "${oneLine(await frameText(reg))}"`);
    s.check(rows().join() === [first, added].join(), `after tab 3's delete ${day} holds ${JSON.stringify(rows())}`);
    reg = await submitChoice(tab3, { Comments: 'Flik 3: ändrad' });
    s.check(deletedWord.test(await frameText(reg)) && !changedWord.test(await frameText(reg)),
      `tab 3's save of the deleted row says "${oneLine(await frameText(reg))}"`);
    s.check(rows().join() === [first, added].join(), `after tab 3's save ${day} holds ${JSON.stringify(rows())}`);
    await click(tab3, reg, 'form[name=StaleForm] input[type=submit]');
    await waitFrameProgram(tab3, ['TimeReg'], 'Nurv_Logbook');
    const now = rows();
    s.check(now.length === 3 && now[0] === first && now[1] === added && now[2].endsWith('|60|Flik 3: ändrad') &&
      Number(now[2].split('|')[0]) > Number(added.split('|')[0]),
    `the refusal's Save of the deleted row leaves ${day} with ${JSON.stringify(now)}`);

    for (const w of [tab1, tab2, tab3]) await w.page.close();
    site.sql(`DELETE FROM NURV_TimeTable WHERE UserName = '${member.user}' AND RegDate = '${day}'`);
    c.r.last = m.page;
  }

  // The extras window of a day's row registers on the row's part.
  async function anExtra(c) {
    const { m, r } = c;
    const sel = frameByPath(m.page, ['main', 'TimeSel']);
    await click(m, sel, `a[onclick*="chooseDay('${extra.openedFrom}')"]`);
    const reg = await waitFrameProgram(m, ['main', 'TimeReg'], 'Nurv_Logbook');
    const link = await reg.evaluateHandle((text) => {
      const span = [...document.querySelectorAll('span[id^=comment]')].find((x) => x.textContent === text);
      return span ? span.closest('tr').querySelector('a[onclick^="return openExtras"]') : null;
    }, week.find((t) => t.date === extra.openedFrom).comment);
    expect(link.asElement(), `the rows of ${extra.openedFrom} offer no extras`);
    const extras = await r.popup(m, () => link.asElement().click());
    expect(site.programOf(extras.page.url()) === 'Nurv_GoodsLog', 'the extras link opens no extras window');
    let bottom = await waitFrameProgram(extras, ['ArticleBottom'], 'Nurv_GoodsLog');
    await waitFrameProgram(extras, ['ArticleTop'], 'Nurv_GoodsLog');
    await fill(bottom, { Deliverer: 0, Article: 0, OtherArticle: extra.article, RegDate: extra.date,
      Quantity: extra.quantity, Unit: extra.unit, Price: extra.price });
    await click(extras, bottom, 'form[name=ArticleForm] input[type=submit]');
    bottom = await waitFrameProgram(extras, ['ArticleBottom'], 'Nurv_GoodsLog');
    expect(!(await errors(bottom)), `saving the extra shows "${await errors(bottom)}"`);
    expect((await frameText(bottom)).includes(extra.article), 'the saved extra is not listed');
    const rows = site.sql(`SELECT PhaseID, PartID, Quantity, Price, TO_CHAR(RegDate, 'YYYY-MM-DD') FROM NURV_Extra
      WHERE UserName = '${member.user}'`);
    expect(rows.length === 1 && rows[0].join('|') === `${extra.phase}|${extra.part}|${extra.quantity}|${extra.price}|${extra.date}`,
      `the database holds ${JSON.stringify(rows)} for the extra`);
    await extras.page.close();
    r.last = m.page;
  }

  // -------------------------------------------------------------------------
  // Invoicing.

  async function invoiceBase(c) {
    const { admin, s } = c;
    await reportMenu(admin, 3);
    await menuEntry(admin, 'InvoiceMeny_main.htm');
    let main = await waitFrameProgram(admin, ['main'], 'KX_Billing');
    await click(admin, main, 'p.menu a[href*="InvoiceBaseNew_main.htm"]');
    main = await waitFrameProgram(admin, ['main'], 'KX_Billing');
    await fill(main, { ToDate: '2026-12-31' });
    await click(admin, main, 'form input[type=submit]');
    main = await waitFrameProgram(admin, ['main'], 'KX_Billing');
    const listed = (await tableRows(main)).find((cells) => cells[1] === `${c.projectId} - ${projectTitle}`);
    expect(listed, `the projects to invoice do not list ${projectTitle}`);
    s.check(listed[0] === customerName && minutesOf(listed[2]) === totalMinutes && money(listed[3]) === extraCents,
      `the project's open time and extras read ${JSON.stringify(listed)}, not ${hm(totalMinutes)} and ${extraCents / 100}`);
    await click(admin, main, `a[onclick^="return getParts(${c.customerId},"]`);
    main = await waitFrameProgram(admin, ['main'], 'KX_Billing');
    expect(!(await errors(main)), `the parts to invoice show "${await errors(main)}"`);
    const open = await main.$$eval('table.list tr', (trs) => trs.filter((tr) => tr.querySelector('input[type=checkbox]'))
      .map((tr) => [...tr.cells].map((td) => td.innerText.trim())));
    const wrong = parts.filter((p) => {
      const row = open.find((cells) => cells[2] === p.en);
      return !row || minutesOf(row[3]) !== p.minutes || money(row[4]) !== p.extraCents;
    }).map((p) => `${p.en}: ${JSON.stringify(open.find((cells) => cells[2] === p.en))}, not ${hm(p.minutes)} and ${p.extraCents / 100}`);
    s.check(!wrong.length, `the parts to invoice read\n${wrong.join('\n')}`);
    await choose(main, 'PriceType', 4);
    await click(admin, main, 'input[type=button][onclick*="InvoicebaseEdit_main.htm"]');
    main = await waitFrameProgram(admin, ['main'], 'KX_Billing');
    expect(!(await errors(main)), `creating the invoice base shows "${await errors(main)}"`);
    c.base = await documentShown(main, 'creating the invoice base');
    const lines = await main.evaluate(readGrid);
    checkLines(s, lines, 'the new invoice base');
    const sum = lines[lines.length - 1];
    s.check(money(sum.value) === netCents, `the new invoice base sums to "${sum.value}", not ${netCents / 100}`);
    const head = await main.evaluate(readHeader);
    s.check(money(head.total) === netCents, `the new invoice base's total reads "${head.total}", not ${netCents / 100}`);
    s.check(head.LastPaymentDate === addDays(head.RegDate, Number(head.PaymentTerms)),
      `the new invoice base's last payment date is "${head.LastPaymentDate}" for ${head.RegDate} and ${head.PaymentTerms} days`);
    const stored = site.sql(`SELECT ROUND(InvoiceTotal * 100), CustomerID, ProjectID FROM KX_BillingBase_Header
      WHERE InvoiceBaseNumber = ${c.base}`);
    expect(stored.length === 1 && stored[0].join('|') === `${netCents}|${c.customerId}|${c.projectId}`,
      `the database holds ${JSON.stringify(stored)} for the base`);
    const taken = site.sql(`SELECT COUNT(*), SUM(RegTime) FROM NURV_TimeTable WHERE InvoiceBaseNumber = ${c.base}`)[0];
    expect(taken.join('|') === `${week.length}|${totalMinutes}`, `the base took the time rows ${taken.join('|')}`);
    // Approved, it can become an invoice.
    await click(admin, main, 'input[type=button][onclick^="billingApprove"]');
    main = await waitFrameProgram(admin, ['main'], 'KX_Billing');
    expect(!(await errors(main)), `approving the base shows "${await errors(main)}"`);
    const status = site.sql(`SELECT InvoiceStatus FROM KX_BillingBase_Header WHERE InvoiceBaseNumber = ${c.base}`)[0][0];
    expect(status === '2', `the approved base has status ${status}`);
  }

  async function invoice(c) {
    const { admin, s } = c;
    let main = frameByPath(c.page, ['main']);
    await click(admin, main, 'p.menu a[href*="InvoiceNew_main.htm"]');
    main = await waitFrameProgram(admin, ['main'], 'KX_Billing');
    await main.$eval(`input[type=radio][name=Cust][value="${c.customerId}"]`, (e) => e.click());
    await main.$eval(`input[type=checkbox][name="${c.customerId}"][value="${c.base}"]`, (e) => e.click());
    await click(admin, main, 'form input[type=submit]');
    main = await waitFrameProgram(admin, ['main'], 'KX_Billing');
    expect(!(await errors(main)), `creating the invoice shows "${await errors(main)}"`);
    c.invoice = await documentShown(main, 'creating the invoice');
    checkLines(s, await main.evaluate(readGrid), 'the new invoice');
    // Net, VAT, rounding and the amount to pay (line types 10 to 13).
    const closing = await main.evaluate(() => billing.lines.filter((l) => l.type >= 10 && l.type <= 14)
      .map((l) => [l.type, l.valueCents]));
    const wanted = [[10, netCents], [11, vatCents], [12, roundingCents], [13, totalCents]];
    s.check(JSON.stringify(closing) === JSON.stringify(wanted),
      `the invoice's closing lines (type, cents) are ${JSON.stringify(closing)}, not ${JSON.stringify(wanted)}`);
    const head = await main.evaluate(readHeader);
    s.check(money(head.total) === totalCents, `the new invoice's total reads "${head.total}", not ${totalCents / 100}`);
    const stored = () => site.sql(`SELECT InvoiceStatus, ROUND(InvoiceTotal * 100), ROUND(VAT * 100) FROM KX_Billing_Header
      WHERE InvoiceNumber = ${c.invoice}`)[0].join('|');
    s.check(stored() === `3|${totalCents}|${vatCents}`, `the database holds ${stored()} for the invoice (status, total, VAT)`);

    // Not approved yet, it cannot be booked: the page says why.
    await click(admin, main, 'input[type=button][onclick^="billingBook"]');
    await main.waitForFunction(() => document.getElementById('billingMessage').textContent.trim(), { timeout: 30000 })
      .catch(() => {});
    const refused = await main.$eval('#billingMessage', (e) => e.textContent.trim());
    s.check(refused && !/^\d/.test(refused), `booking the unapproved invoice says "${refused}"`);
    expect(stored().startsWith('3|'), 'the unapproved invoice was booked');

    const text = await printed(admin, main);
    s.check(text.includes(projectTitle) && !/Proje[ck]t:\s*0\b/.test(text),
      `the printed invoice does not name the project: "${oneLine(text)}"`);
    s.check(text.includes(customerName) && text.includes(extra.article),
      `the printed invoice does not show "${customerName}" and "${extra.article}" as typed: "${oneLine(text)}"`);
    const amounts = amountsIn(text);
    const missing = [timeCents, extraCents, netCents, vatCents, roundingCents, totalCents].filter((x) => !amounts.includes(x));
    s.check(!missing.length, `the printed invoice lacks the amounts ${missing.map((x) => x / 100).join(', ')}`);

    // Approved and booked.
    await click(admin, main, 'input[type=button][onclick^="billingApprove"]');
    main = await waitFrameProgram(admin, ['main'], 'KX_Billing');
    expect(!(await errors(main)), `approving the invoice shows "${await errors(main)}"`);
    await click(admin, main, 'input[type=button][onclick^="billingBook"]');
    main = await waitFrameProgram(admin, ['main'], 'KX_Billing');
    expect(!(await errors(main)), `booking the invoice shows "${await errors(main)}"`);
    expect(stored().startsWith('5|'), `the booked invoice holds ${stored()} (status, total, VAT)`);
    s.check(stored() === `5|${totalCents}|${vatCents}`, `the booked invoice holds ${stored()} (status, total, VAT)`);
  }

  async function journal(c) {
    const { admin, s } = c;
    let main = frameByPath(c.page, ['main']);
    await click(admin, main, 'p.menu a[href*="InvoiceJournal_main.htm"]');
    main = await waitFrameProgram(admin, ['main'], 'KX_Billing');
    expect(await main.$(`input[type=checkbox][name=Invoice][value="${c.invoice}"]`),
      `the journal page does not offer the booked invoice ${c.invoice}`);
    await main.$$eval('input[type=checkbox][name=Invoice]', (es, n) => es.forEach((e) => { e.checked = e.value === n; }),
      String(c.invoice));
    await click(admin, main, 'form input[type=submit]');
    main = await waitFrameProgram(admin, ['main'], 'KX_Billing');
    expect(!(await errors(main)), `making the journal shows "${await errors(main)}"`);
    const rows = site.sql(`SELECT JournalNumber FROM KX_Billing_Header WHERE InvoiceNumber = ${c.invoice}`);
    expect(rows.length === 1 && Number(rows[0][0]) > 0, `the booked invoice is in the journal ${JSON.stringify(rows)}`);
    c.journal = Number(rows[0][0]);
    const listed = (await tableRows(main)).find((cells) => cells[0] === String(c.invoice));
    s.check(listed && listed.includes(customerName) && money(listed[listed.length - 1]) === totalCents,
      `the journal lists the invoice as ${JSON.stringify(listed)}`);
  }

  // A list of the invoice lists page, in the window it opens.
  async function invoiceList(c, fields) {
    const { admin } = c;
    await click(admin, frameByPath(c.page, ['main']), 'p.menu a[href*="InvoiceLists_main.htm"]');
    const main = await waitFrameProgram(admin, ['main'], 'KX_Billing');
    await fill(main, fields);
    return c.r.popup(admin, () => main.click('form input[type=submit]'));
  }

  async function journalList(c) {
    const { s } = c;
    const list = await invoiceList(c, { ListType: 0, FromJournal: c.journal, ToJournal: c.journal });
    // Invoice, account, result unit, project, text, debit, credit.
    const accounts = {};
    let debit = 0;
    let credit = 0;
    const wrong = [];
    for (const [, account, , , text, d, k] of (await tableRows(list.page.mainFrame()))
      .filter((cells) => cells.length === 7 && /^\d{4}$/.test(cells[1]))) {
      accounts[account] = (accounts[account] || 0) + (money(d) || 0) - (money(k) || 0);
      debit += money(d) || 0;
      credit += money(k) || 0;
      const t = week.find((x) => text.endsWith(x.comment));
      if (t && money(k) !== hoursToMinutes(t.time) * member.price * 100 / 60) wrong.push(`"${t.comment}": ${k}`);
    }
    s.check(!wrong.length, `the journal list credits the rows\n${wrong.join('\n')}`);
    const wanted = { 1510: totalCents, 2611: -vatCents, 3011: -timeCents, 3051: -extraCents, 3740: -roundingCents };
    s.check(JSON.stringify(accounts) === JSON.stringify(wanted),
      `the journal list's accounts sum to ${JSON.stringify(accounts)}, not ${JSON.stringify(wanted)}`);
    s.check(debit === totalCents && credit === totalCents,
      `the journal list's debit ${debit / 100} and credit ${credit / 100} are not ${totalCents / 100}`);
    await list.page.close();
    c.r.last = c.page;
  }

  // The accounting file, one voucher per invoice: it balances, and each
  // transaction of time or extras carries its own project, phase and part.
  async function accountingFile(c) {
    const { s } = c;
    const done = await invoiceList(c, { ListType: 10, FromJournal: c.journal, ToJournal: c.journal });
    expect(!(await errors(done.page.mainFrame())), `writing the file shows "${await errors(done.page.mainFrame())}"`);
    const file = await fetchFile(done.page.mainFrame(), 'a[href*="excelfiles"]');
    await done.page.close();
    c.r.last = c.page;
    s.check(/^#FORMAT PC8\r?$/m.test(file.text) && /437/.test(file.headers['content-type'] || ''),
      `the accounting file in code page 437 is served as ${file.headers['content-type']}`);
    const vouchers = sieVouchers(file.text);
    const unbalanced = vouchers.filter((v) => v.trans.reduce((a, t) => a + t.cents, 0) !== 0).map((v) => v.head);
    s.check(!unbalanced.length, `the accounting file's vouchers do not balance:\n${unbalanced.join('\n')}`);
    // Code page 437 has Å but no Ø: the name's stand-in is "O", never "?".
    const inFile = customerName.replace(/Ø/g, 'O');
    const ours = vouchers.find((v) => v.head.includes(`"${inFile}"`));
    expect(ours, `the accounting file has no voucher for ${inFile}:\n${excerpt(file.text)}`);
    s.check(!/[?\ufffd]/.test(ours.head), `the accounting file's voucher head loses letters: ${ours.head}`);
    const wanted = [];
    for (const p of parts) {
      const phase = phases.find((x) => (p.own ? x.own : x.phase === p.phase));
      const text = `${projectTitle} ${phase.sv} ${p.sv}`;
      wanted.push(`3011 ${-p.cents} ${text}`);
      if (p.extraCents) wanted.push(`3051 ${-p.extraCents} ${text}`);
    }
    wanted.push(`2611 ${-vatCents}`, `3740 ${-roundingCents}`, `1510 ${totalCents}`);
    const got = ours.trans.map((t) => `${t.account} ${t.cents}${/^30/.test(t.account) ? ` ${t.text}` : ''}`);
    s.check(JSON.stringify(got.slice().sort()) === JSON.stringify(wanted.slice().sort()),
      `the accounting file's voucher holds\n${got.join('\n')}\nnot\n${wanted.join('\n')}`);
  }

  // -------------------------------------------------------------------------
  // The member's reports.

  async function monthCalendar(c) {
    const { m, s } = c;
    await reportMenu(m, 2);
    await menuEntry(m, "'Nurv_MonthCalendar.exe?FrameSet");
    const main = await waitFrameProgram(m, ['main'], 'Nurv_MonthCalendar');
    const month = await main.$eval('h2', (e) => e.textContent).catch(() => '');
    expect(/december 2026/i.test(month), `the month calendar opens on "${month}": the road's week is in December 2026`);
    const cells = await main.$$eval('td', (tds) => tds.map((td) => ({
      text: td.innerText.replace(/\s+/g, ' ').trim(), clipped: td.scrollWidth > td.clientWidth + 1,
    })));
    const wrong = [];
    for (const [date, minutes] of days) {
      const cell = cells.find((x) => new RegExp(`^\\S+ ${Number(date.slice(8))}\\b`).test(x.text));
      if (!cell || !cell.text.endsWith(hm(minutes))) wrong.push(`${date}: "${cell ? cell.text : ''}", not ${hm(minutes)}`);
    }
    s.check(!wrong.length, `the month calendar shows\n${wrong.join('\n')}`);
    const clipped = cells.filter((x) => x.clipped).map((x) => x.text);
    s.check(!clipped.length, `the month calendar cuts the boxes ${JSON.stringify(clipped)}`);
    s.check(cells.filter((x) => x.text === hm(totalMinutes)).length >= 2,
      `the month calendar's week and month sums are not ${hm(totalMinutes)}`);
  }

  // The Gantt chart per user: the member's bars lie on his plan, Kravanalys
  // (121 days long) on 5 days, his own part on 3; the phase names are drawn
  // whole.
  async function ganttPerUser(c) {
    const { m, s } = c;
    await menuEntry(m, 'KX_StaffChart');
    let main = await waitFrameProgram(m, ['main'], 'KX_StaffChart');
    await fill(main, { ProjectID: c.projectId, DateFrom: '2026-12-01', DateTo: '2027-03-31', ViewType: 0, ShowPhase: 1,
      ShowActivity: 1 });
    await click(m, main, 'form[name=selection] input[type=submit]');
    main = await waitFrameProgram(m, ['main'], 'KX_StaffChart');
    const chart = await main.evaluate(readGantt, 'img[src*="UserGantt"]');
    expect(chart.loaded, `the Gantt chart per user shows ${chart.error}`);
    // A user's bar follows its part's bar.
    const bars = chart.bars.map((b, i) => ({ ...b, part: chart.bars[i - 1] })).filter((b) => b.kind === 'user');
    const daysOf = (b) => (b && b.part && b.part.kind === 'part' ? (b.length / b.part.length) * 121 : NaN);
    const first = bars[0];
    const last = bars[bars.length - 1];
    s.check(bars.length >= 2 && Math.abs(daysOf(first) - 5) <= 1 && Math.abs(daysOf(last) - 3) <= 1,
      `the Gantt chart per user draws the member's bars over ${bars.map((b) => daysOf(b).toFixed(1)).join(', ')
      } of their parts' 121 days, not over the planned 5 and 3`);
    s.check(chart.phases === 3 && chart.phaseTexts === 3,
      `the Gantt chart per user names ${chart.phaseTexts} of its ${chart.phases} phases`);
    s.check(!chart.leftEdge, 'the Gantt chart per user draws text at its left edge: the names are cut off');
  }

  async function timePlanReport(c) {
    const { m, s } = c;
    await reportMenu(m, 1);
    await menuEntry(m, 'KX_LoadPlan');
    let main = await waitFrameProgram(m, ['main'], 'KX_LoadPlan');
    await fill(main, { DateFrom: '2026-12-14', DateTo: '2026-12-20', ViewType: 1, TimeFormat: 1, CustomerID: c.customerId });
    // Working time, planned, registered and chargeable time.
    await main.select('select[name=DimensionID]', '1', '2', '4', '8');
    await click(m, main, 'form[name=selection] input[type=submit]');
    main = await waitFrameProgram(m, ['main'], 'KX_LoadPlan');
    const rows = await tableRows(main);
    const text = rows.map((cells) => cells.join(' | ')).join('\n');
    s.check(rows.some((cells) => cells.length === 1 && /^261214-261220 vecka 51\b/.test(cells[0])),
      `the time-plan report does not label Monday 14 to Sunday 20 December as week 51:\n${text}`);
    const wrong = [];
    for (const p of parts) {
      const row = rows.find((cells) => cells.length === 7 && cells[2] === p.sv);
      const wanted = [p.planned, p.minutes, p.minutes].map((x) => (x ? hm(x) : '')).join(' ');
      const got = row ? row.slice(4).join(' ') : 'nothing';
      if (got !== wanted) wrong.push(`${p.sv}: ${got}, not ${wanted}`);
    }
    s.check(!wrong.length, `the time-plan report shows\n${wrong.join('\n')}`);
    // A new user's calendar is filled from his group's week.
    const working = Number(site.sql(`SELECT COALESCE(SUM(WorkingTime), 0) FROM KX_UserCalendar
      WHERE UserName = '${member.user}' AND RegDate BETWEEN '2026-12-14' AND '2026-12-20'`)[0][0]);
    s.check(working > 0, `${member.user} has no working time in the week of the report`);
    const total = rows.find((cells) => /^Totalt/.test(cells[0]));
    const wanted = [hm(working), hm(plannedMinutes), hm(totalMinutes), hm(totalMinutes)].join(' ');
    s.check(total && total.slice(1).join(' ') === wanted, `the time-plan report's total is ${JSON.stringify(total)}, not ${wanted}`);
    c.r.last = m.page;
  }

  // -------------------------------------------------------------------------
  // The project leader's reports, in Swedish: hours in the export files
  // with the decimal comma.

  async function projectReport(c) {
    const { leader, s } = c;
    await reportMenu(leader, 1);
    await menuEntry(leader, 'KX_ProjectDigest');
    let main = await waitFrameProgram(leader, ['main', 'digestMain'], 'KX_ProjectDigest');
    await main.$eval('input[name=ProjectStatus][value="2"]', (e) => e.click());
    await main.select('select[name=ProjectID]', String(c.projectId));
    await fill(main, { DateFrom: '2026-12-01', DateTo: '2026-12-31', UsedTime: 1, PlannedTime: 1, RemainingTime: 1,
      ActivityTime: 1, Material: 1 });
    await click(leader, main, 'form[name=selection] input[type=submit]');
    main = await waitFrameProgram(leader, ['main', 'digestMain'], 'KX_ProjectDigest');
    const rows = (await tableRows(main)).map((cells) => cells.join(' | '));
    const wanted = [
      `Planerat: ${hm(plannedMinutes)} | Registrerat: ${hm(totalMinutes)} | Återstår: ${hm(plannedMinutes - totalMinutes)}`,
      ...week.map((t) => `${t.date} | ${member.first} ${member.last} | ${t.comment} | ${t.time}`),
      ...parts.map((p) => `Delmoment ${p.sv} | ${hm(p.minutes)}`),
    ];
    const missing = wanted.filter((w) => !rows.includes(w));
    // A phase's figures follow its heading.
    for (const ph of phases) {
      const at = rows.indexOf(`Fas ${ph.sv}`);
      const got = at >= 0 ? rows.slice(at + 1, at + 4) : [];
      const want = [`Budget | ${hm(ph.planned)}`, `Registrerat | ${hm(ph.minutes)}`, `Återstår | ${hm(ph.planned - ph.minutes)}`];
      if (got.join(' / ') !== want.join(' / ')) missing.push(`Fas ${ph.sv}: ${want.join(' / ')} (shows ${got.join(' / ')})`);
    }
    s.check(!missing.length, `the project report lacks\n${missing.join('\n')}`);
    s.check(rows.some((x) => new RegExp(`^Artiklar och utlägg ${extraCents / 100}[.,]00$`).test(x)),
      `the project report does not show the articles and extras ${extraCents / 100}`);
    s.check(rows.some((x) => /^Totalt .* \| /.test(x) && x.endsWith(`| ${hm(totalMinutes)}`)),
      `the project report's total is not ${hm(totalMinutes)}`);

    const file = await fetchFile(main, 'a[href*="excelfiles"]');
    const lines = file.text.split(/\r?\n/).map((l) => l.split('\t').join(' | '));
    const lacking = week.map((t) => `${t.date} | ${member.first} ${member.last} | ${t.comment} | ${
      decimalHours(hoursToMinutes(t.time), ',')}`).filter((w) => !lines.includes(w));
    s.check(!lacking.length, `the project report's export file lacks the rows\n${lacking.join('\n')}\n${excerpt(file.text)}`);
    const last = lines.filter((l) => /\S$/.test(l)).pop() || '';
    s.check(last.endsWith(`| ${decimalHours(totalMinutes, ',')}`),
      `the project report's export file ends with [${last}], not the total ${decimalHours(totalMinutes, ',')}`);
  }

  async function weekReport(c) {
    const { leader, s } = c;
    await menuEntry(leader, 'KX_WeekSheet');
    let main = await waitFrameProgram(leader, ['main'], 'KX_WeekSheet');
    await fill(main, { DateFrom: '2026-12-14', DateTo: '2026-12-20', ProjectSelection: 1 });
    await main.select('select[name=ProjectID]', String(c.projectId));
    await click(leader, main, 'form[name=selection] input[type=submit]');
    main = await waitFrameProgram(leader, ['main'], 'KX_WeekSheet');
    const title = await main.$eval('p.title', (e) => e.innerText).catch(() => '');
    s.check(/2026-12-14\D+2026-12-20/.test(title), `the week report's title reads "${oneLine(title)}"`);
    // Part, status, start, end, days left, time left.
    const rows = await main.$$eval('tr', (trs) => trs.map((tr) => [...tr.cells].map((td) => ({
      text: td.innerText.trim(),
      shown: !!(td.innerText.trim() || td.querySelector('img') || getComputedStyle(td).backgroundImage !== 'none'),
    }))));
    const wrong = [];
    const blank = [];
    for (const p of parts) {
      const row = rows.find((cells) => cells[0] && cells[0].text === p.sv);
      const left = hm(p.planned - p.minutes);
      if (!row || !row[5] || row[5].text !== left) {
        wrong.push(`${p.sv}: [${row ? row.map((x) => x.text).join(' | ') : ''}], not ${left} left`);
      }
      if (!row || !row[1] || !row[1].shown) blank.push(p.sv);
    }
    s.check(!wrong.length, `the week report shows the parts\n${wrong.join('\n')}`);
    s.check(!blank.length, `the week report's status is empty for ${blank.join(', ')}`);

    const file = await fetchFile(main, 'a[href*="excelfiles"]');
    const lines = file.text.split(/\r?\n/).map((l) => l.split('\t'));
    const head = lines.find((l) => l.includes('Delmoment'));
    expect(head, `the week report's export file has no heading:\n${excerpt(file.text)}`);
    const shifted = [];
    const values = [];
    for (const p of parts) {
      const line = lines.find((l) => l.includes(p.sv) && l !== head);
      if (!line || line.indexOf(p.sv) !== head.indexOf('Delmoment')) shifted.push(p.sv);
      const left = decimalHours(p.planned - p.minutes, ',');
      if (!line || line[head.indexOf('Återstående tid')] !== left) values.push(`${p.sv} ${left}`);
    }
    s.check(!shifted.length, `in the week report's export file the heading "Delmoment" (column ${head.indexOf('Delmoment') + 1
      }) does not stand over the parts ${shifted.join(', ')}:\n${excerpt(file.text)}`);
    s.check(!values.length, `in the week report's export file "Återstående tid" does not read ${values.join(', ')}`);
  }

  // -------------------------------------------------------------------------
  // The administrator's reports, copy and delete.

  async function statusReport(c) {
    const { admin, s } = c;
    await reportMenu(admin, 1);
    await menuEntry(admin, 'KX_ProgressSheet');
    let main = await waitFrameProgram(admin, ['main'], 'KX_ProgressSheet');
    await fill(main, { ProjectID: c.projectId });
    await click(admin, main, 'form[name=selection] input[type=submit]');
    main = await waitFrameProgram(admin, ['main'], 'KX_ProgressSheet');
    await click(admin, main, `a[onclick*="showProject('${c.projectId}')"]`);
    main = await waitFrameProgram(admin, ['main'], 'KX_ProgressSheet');
    const rows = await tableRows(main);
    // Planned, registered, remaining, articles and extras.
    const figures = (x) => `${hm(x.planned)} ${hm(x.minutes)} ${hm(x.planned - x.minutes)} ${(x.extraCents / 100).toFixed(2)}`;
    const shown = (first, name) => {
      const row = rows.find((cells) => cells[first] === name);
      return row ? row.slice(first === 0 ? 1 : 3, first === 0 ? 5 : 7).join(' ') : 'nothing';
    };
    const wrong = [];
    const want = (name, first, x) => {
      if (shown(first, name) !== figures(x)) wrong.push(`${name}: ${shown(first, name)}, not ${figures(x)}`);
    };
    want('Project', 0, { planned: plannedMinutes, minutes: totalMinutes, extraCents });
    for (const ph of phases) want(ph.en, 1, ph);
    for (const p of parts) want(p.en, 1, p);
    s.check(!wrong.length, `the status report shows\n${wrong.join('\n')}`);
  }

  async function salary(c) {
    const { admin, s } = c;
    await reportMenu(admin, 2);
    await menuEntry(admin, 'KX_PayrollExport');
    let main = await waitFrameProgram(admin, ['main'], 'KX_PayrollExport');
    const period = async (frame) => {
      await fill(frame, { FromDate: '2026-12-14', ToDate: '2026-12-20', FirstSelection: 2 });
      await frame.select('select[name=UserName]', member.user);
    };
    await period(main);
    await click(admin, main, 'input[type=button][onclick="send(false)"]');
    main = await waitFrameProgram(admin, ['main'], 'KX_PayrollExport');
    const rows = await tableRows(main);
    const normal = rows.find((cells) => cells[0] === '10');
    s.check(normal && normal[3] === hm(totalMinutes),
      `the salary report shows the normal time as ${JSON.stringify(normal)}, not ${hm(totalMinutes)}`);
    s.check(rows.some((cells) => cells[0] && cells[0].includes(`${member.last}, ${member.first}`)),
      'the salary report does not name the member');
    await click(admin, main, 'a[href*="KX_PayrollExport.exe"]');
    main = await waitFrameProgram(admin, ['main'], 'KX_PayrollExport');
    await period(main);
    const done = await c.r.popup(admin, () => main.click('input[type=button][onclick="send(true)"]'));
    const file = await fetchFile(done.page.mainFrame(), 'a[href*="excelfiles"]');
    await done.page.close();
    c.r.last = c.page;
    // One salary line of normal time (type 10) a day, in hours.
    const got = file.text.split(/\r?\n/).filter((l) => l.startsWith('#LART')).map((l) => l.split(/\s+/).slice(1, 3).join(' '));
    const wanted = days.map(([, minutes]) => `10 ${decimalHours(minutes, '.')}`);
    s.check(JSON.stringify(got) === JSON.stringify(wanted),
      `the salary file's lines are ${got.join(', ')}, not ${wanted.join(', ')}:\n${excerpt(file.text)}`);
    s.check(new RegExp(`^#ANST ${member.number}\\b`, 'm').test(file.text), `the salary file does not name the employee ${member.number}`);
  }

  // Copied from its menu, the project's copy becomes the project of the
  // navigation.
  async function copyProject(c) {
    const { admin, s, page } = c;
    await click(admin, c.top, '#menuNewProject');
    await choose(await waitFrameProgram(admin, ['nav'], 'KX_Browse'), 'ProjectID', c.projectId);
    await admin.settle();
    const menu = await waitFrameProgram(admin, ['nav', 'phases'], 'KX_BrowseStages');
    await click(admin, menu, 'a.menu3[onclick*="KX_ProjectClone"]');
    let main = await waitFrameProgram(admin, ['main'], 'KX_ProjectClone');
    const from = await main.$eval('select[name=FromProjectID]', (e) => e.value);
    s.check(from === String(c.projectId), `the copy page offers project ${from}, not the project of the menu`);
    await fill(main, { FromProjectID: c.projectId, CopyPlannedTime: 1 });
    await click(admin, main, 'form[name=copy] input[type=submit]');
    // With automatic titles the title page comes first.
    main = frameByPath(page, ['main']);
    if (site.programOf(main.url()) === 'KX_ProjectClone') await click(admin, main, 'form[name=copy] input[type=submit]');
    main = await waitFrameProgram(admin, ['main'], 'KX_ProjectCard');
    expect(!(await errors(main)), `copying shows "${await errors(main)}"`);
    const copies = site.sql(`SELECT ProjectID, CustomerID FROM KX_Project WHERE ProjectID <> ${c.projectId}
      AND Project_Title LIKE '%${projectTitle}%'`);
    expect(copies.length === 1 && copies[0][1] === String(c.customerId), `the database holds the copies ${JSON.stringify(copies)}`);
    c.copy = Number(copies[0][0]);
    const structureOf = (id) => site.sql(`SELECT PhaseID || '/' || PartID FROM KX_Project_Phase_Part
      WHERE ProjectID = ${id} AND State > 0 ORDER BY 1`).map((x) => x[0]).join(' ');
    s.check(structureOf(c.copy) === structureOf(c.projectId),
      `the copy has the parts ${structureOf(c.copy)}, the project ${structureOf(c.projectId)}`);
    const planned = (id) => site.sql(`SELECT COALESCE(SUM(PlannedTime), 0) FROM KX_PlannedTime WHERE ProjectID = ${id}`)[0][0];
    s.check(planned(c.copy) === String(plannedMinutes), `the copy plans ${planned(c.copy)} minutes, not ${plannedMinutes}`);
    const shown = [await scriptValue(page, ['nav'], 'requestedProject'), await scriptValue(page, ['nav', 'phases'], 'projectId'),
      await scriptValue(page, ['nere'], 'projectId')];
    s.check(shown.every((v) => v === String(c.copy)),
      `after the copy the navigation, its menu and the current project show ${shown.join(', ')}, not the copy ${c.copy}`);
  }

  // Deleted from its menu: the project with time and invoices stays and the
  // page says why; the copy goes with all its rows.
  async function deleteProjects(c) {
    const { admin, s, page } = c;
    const remove = async (id) => {
      // The navigation lists the projects of one status: all of them, when
      // it does not list this one.
      const listed = await frameByPath(page, ['nav']).$$eval('select[name=ProjectID] option', (os) => os.map((o) => o.value));
      if (!listed.includes(String(id))) {
        await choose(frameByPath(page, ['nav']), 'StatusID', -1);
        await admin.settle();
        await waitFrameProgram(admin, ['nav'], 'KX_Browse');
      }
      await choose(frameByPath(page, ['nav']), 'ProjectID', id);
      await admin.settle();
      await waitUntil(`the navigation's menu does not show the project ${id}`,
        async () => (await scriptValue(page, ['nav', 'phases'], 'projectId')) === String(id));
      await click(admin, frameByPath(page, ['nav', 'phases']), 'a.menu3[onclick*="ConfirmDelete"]');
      const main = await waitFrameProgram(admin, ['main'], 'KX_ProjectCard');
      admin.confirmAnswer = true;
      await click(admin, main, 'input[onclick="deleteProject()"]');
      return waitFrameProgram(admin, ['main'], 'KX_ProjectRemove');
    };
    const count = (table, id) => site.sql(`SELECT COUNT(*) FROM ${table} WHERE ProjectID = ${id}`)[0][0];
    const before = count('KX_Project_Phase_Part', c.projectId);
    const refused = await remove(c.projectId);
    s.check(await errors(refused), `deleting the invoiced project says nothing: "${oneLine(await frameText(refused))}"`);
    expect(count('KX_Project', c.projectId) === '1' && count('KX_Project_Phase_Part', c.projectId) === before,
      'the project with time and invoices was deleted');
    await remove(c.copy);
    const left = ['KX_Project', 'KX_Project_Phase', 'KX_Project_Phase_Part', 'KX_Project_Phase_Part_Members',
      'KX_PlannedTime', 'KX_PartMinutes'].filter((table) => count(table, c.copy) !== '0');
    s.check(!left.length, `after deleting the copy its rows stay in ${left.join(', ')}`);
    const kept = site.sql(`SELECT COUNT(*), SUM(RegTime) FROM NURV_TimeTable WHERE ProjectID = ${c.projectId}`)[0].join('|');
    expect(kept === `${week.length}|${totalMinutes}`, `after deleting the copy the project's time is ${kept}`);
  }

  return {
    name: 'business of a Swedish consultancy',
    async run(r) {
      const problems = handSumsProblems();
      expect(!problems.length, `the road's hand sums disagree with its rows:\n${problems.join('\n')}`);
      const s = new Steps(r);
      const admin = await r.login('admin');
      const c = { r, s, admin, page: admin.page, top: admin.page.mainFrame(), own: {} };
      // The project's parts, as phase/part.
      c.partsOfProject = () => ['1/1', '1/2', '6/12', '6/13', `${c.own.phase}/${c.own.part}`].sort().join(' ');
      const road = [
        ['new customer', newCustomer], ['new member', newMember], ['working calendar', workingCalendar],
        ['new project', newProject],
        ['phases and parts', structure], ['the project box', projectBox], ['members', members], ['plan', planning],
        ['the member logs in', memberLogsIn], ['a week of time', weekOfTime], ['the week in two tabs', weekInTwoTabs], ['a freed row in three tabs', freedRowInTabs], ['an extra', anExtra],
        ['invoice base', invoiceBase], ['invoice', invoice], ['journal', journal], ['journal list', journalList],
        ['accounting file', accountingFile],
        ['month calendar', monthCalendar], ['Gantt chart per user', ganttPerUser], ['time-plan report', timePlanReport],
        ['the project leader logs in', async () => { c.leader = await r.login('leader'); }],
        ['project report', projectReport], ['week report', weekReport],
        ['status report', statusReport], ['salary report and file', salary],
        ['copy the project', copyProject], ['delete the project and its copy', deleteProjects],
      ];
      for (const [name, fn] of road) await s.step(name, () => fn(c));
      r.last = c.page;
    },
  };
};
