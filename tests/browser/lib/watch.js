// What every page must pass: no script or console error, no failed request
// to a program, no HTTP error for our own files, no missing-template or
// missing-help line, no database error line. A Watch listens on one tab
// (all its frames) and also knows when the tab has settled.
'use strict';
const site = require('./site');

const contentFaults = [
  [/Filen .{0,300}? kunde inte \u00f6ppnas/, 'missing template or help page'],
  [/ERROR (?:to select|getting) [^\n]{0,60}/, 'database error line'],
];

// A request to one of our programs that is not built and is listed as such
// answers 404 by design.
function unbuiltProgram(url) {
  const p = site.programOf(url);
  return p !== null && !site.built.has(p) && site.unbuilt.has(p);
}

class Watch {
  constructor(page, label) {
    this.page = page;
    this.label = label;
    this.problems = [];
    this.dialogs = [];
    this.confirmAnswer = true;
    this.inflight = new Map();
    this.lastActivity = Date.now();
    page.on('pageerror', (err) => this.add('script error', (err && err.message) || String(err), page.url()));
    page.on('console', (msg) => {
      if (msg.type() !== 'error') return;
      const where = (msg.location() && msg.location().url) || '';
      if (unbuiltProgram(where)) return;
      // HTTP errors of our own files are reported once, by the response.
      if (/^Failed to load resource: the server responded with a status of/.test(msg.text()) && site.ours(where)) return;
      this.add('console error', msg.text(), where);
    });
    page.on('request', (req) => {
      this.inflight.set(req, req.url());
      this.lastActivity = Date.now();
    });
    const done = (req) => {
      this.inflight.delete(req);
      this.lastActivity = Date.now();
    };
    page.on('requestfinished', done);
    page.on('requestfailed', (req) => {
      done(req);
      const failure = req.failure() ? req.failure().errorText : 'failed';
      // A navigation replaced by a newer one is aborted by the browser.
      if (failure === 'net::ERR_ABORTED') return;
      if (site.ours(req.url()) && !unbuiltProgram(req.url())) this.add('failed request', failure, req.url());
    });
    page.on('response', (res) => {
      const url = res.url();
      if (!site.ours(url)) return;
      const status = res.status();
      if (status >= 400) {
        if (!unbuiltProgram(url) && !projectRemoved(url, status))
          this.add(`HTTP ${status}`, site.programOf(url) ? 'program failed' : 'missing file', url);
      } else if (status >= 300 && site.programOf(url) && /ELQ_Login\.exe/.test(res.headers().location || '')) {
        this.add('sent to the login', res.headers().location, url);
      }
    });
    page.on('dialog', async (d) => {
      this.dialogs.push({ type: d.type(), message: d.message() });
      try {
        if (d.type() === 'confirm' && !this.confirmAnswer) await d.dismiss();
        else await d.accept();
      } catch (e) { /* already handled */ }
    });
  }

  add(what, detail, url) {
    const text = `${what}: ${String(detail).split('\n')[0].slice(0, 300)}${url ? ` [${site.short(url)}]` : ''}`;
    if (!this.problems.includes(text)) this.problems.push(text);
  }

  // Waits until no request has been open for `quiet` ms and every frame's
  // document is complete.
  async settle(timeout = 60000, quiet = 120) {
    const end = Date.now() + timeout;
    for (;;) {
      if (this.page.isClosed()) return;
      // Requests of frames that went away end without an event.
      for (const req of this.inflight.keys()) {
        const f = req.frame();
        if (!f || f.isDetached()) this.inflight.delete(req);
      }
      const idle = this.inflight.size === 0 && Date.now() - this.lastActivity >= quiet;
      if (idle && (await this.framesComplete())) return;
      if (Date.now() > end) {
        const open = [...this.inflight.values()].map(site.short).join(', ');
        throw new Error(`page did not settle in ${timeout} ms${open ? `; still loading: ${open}` : ''}`);
      }
      await new Promise((r) => setTimeout(r, 25));
    }
  }

  // After an action: waits for the requests it starts (at most `ms` for the
  // first one) and then until the tab has settled.
  async afterAction(since, ms = 300) {
    const end = Date.now() + ms;
    while (this.lastActivity <= since && Date.now() < end) await new Promise((r) => setTimeout(r, 10));
    await this.settle();
  }

  async framesComplete() {
    for (const f of this.page.frames()) {
      if (f.isDetached()) continue;
      try {
        if ((await f.evaluate(() => document.readyState)) !== 'complete') return false;
      } catch (e) {
        return false;  // navigating right now
      }
    }
    return true;
  }

  // Looks for the error lines of the runtime in every frame.
  async checkContent() {
    for (const f of this.page.frames()) {
      if (f.isDetached() || !site.ours(f.url())) continue;
      let text = '';
      try {
        text = await f.evaluate(() => (document.body ? document.body.innerText : ''));
      } catch (e) {
        continue;
      }
      for (const [re, what] of contentFaults) {
        const m = re.exec(text);
        if (m) this.add(what, m[0], f.url());
      }
    }
  }

  // The problems found so far, emptied.
  take() {
    const p = this.problems;
    this.problems = [];
    return p;
  }
}

// The frame reached by a path of frame names from the top, or null.
function frameByPath(page, names) {
  let frame = page.mainFrame();
  for (const name of names) {
    frame = frame.childFrames().find((c) => !c.isDetached() && c.name() === name);
    if (!frame) return null;
  }
  return frame;
}

async function waitFrame(page, names, timeout = 10000) {
  const end = Date.now() + timeout;
  for (;;) {
    const f = frameByPath(page, names);
    if (f) return f;
    if (Date.now() > end) throw new Error(`no frame ${names.join('/')} on ${site.short(page.url())}`);
    await new Promise((r) => setTimeout(r, 25));
  }
}

// Waits until the frame at `names` shows a page of `program` and the tab has settled.
async function waitFrameProgram(watch, names, program, timeout = 30000) {
  const end = Date.now() + timeout;
  for (;;) {
    const f = frameByPath(watch.page, names);
    if (f && site.programOf(f.url()) === program) {
      await watch.settle(Math.max(1000, end - Date.now()));
      return frameByPath(watch.page, names);
    }
    if (Date.now() > end) {
      throw new Error(`frame ${names.join('/')} shows ${f ? site.short(f.url()) : 'nothing'}, not ${program}`);
    }
    await new Promise((r) => setTimeout(r, 25));
  }
}

async function newTab(context, label) {
  const page = await context.newPage();
  page.setDefaultTimeout(60000);
  page.setDefaultNavigationTimeout(60000);
  await page.setViewport({ width: 1280, height: 900 });
  return new Watch(page, label);
}

// Logs in on a new tab of the context; the tab then shows the main menu.
// A user not of the demo data gives his password.
async function login(context, user, label, password = site.users[user].password) {
  const watch = await newTab(context, label || user);
  const page = watch.page;
  await page.goto(site.loginUrl);
  await page.type('input[name=UserName]', user);
  await page.type('input[name=PassWord]', password);
  await Promise.all([page.waitForNavigation(), page.click('input[type=submit], button[type=submit]')]);
  if (site.programOf(page.url()) !== 'KX_Panel') {
    throw new Error(`login as ${user} ended on ${site.short(page.url())}, not the main menu`);
  }
  await watch.settle();
  return watch;
}

// A refusal of a page of a project that no longer exists: the roads run at
// once, and a road that copies a project deletes its copy at the end, while
// a link check may still be opening the copy's pages. Rights refuse a project
// nobody may see, so such a page answers 403 and is not the link's fault.
function projectRemoved(url, status) {
  if (status !== 403) return false;
  const m = /[?&]ProjectID=(\d+)(?:&|$)/.exec(url);
  return Boolean(m) && site.sql(`SELECT 1 FROM KX_Project WHERE ProjectID = ${Number(m[1])}`).length === 0;
}

module.exports = { Watch, frameByPath, waitFrame, waitFrameProgram, newTab, login };
