// The link check of one role: from the menus, every link, frame source,
// form and scripted navigation that names one of our programs is opened in
// the frame it is meant for (the frames around it as the menus lay them
// out) and must pass the page checks; the pages found there are walked the
// same way. Programs not built yet must be listed in unbuilt-programs.txt.
'use strict';
const site = require('./site');
const { newTab, login, frameByPath } = require('./watch');
const { install, probeFrame, readFrame } = require('./probe');

// Pages of one shape (the same program and parameters with other ids) that
// are opened, and elements of one shape clicked per page.
const PER_SHAPE = Number(process.env.KX_CRAWL_PER_SHAPE || 1);
// Programs that end the session: opened in a session of their own.
const sessionEnders = new Set(['KX_SignOff', 'KX_ImageSweep']);

// Address without the parameters that only defeat caches.
function key(url) {
  const u = new URL(url);
  u.searchParams.delete('R');
  u.hash = '';
  return u.href;
}

// The shape of an address: its program and parameters with every number
// replaced, so that the pages of other projects, customers or days count as
// the same page. PER_SHAPE pages of one shape are opened.
function shape(url) {
  const u = new URL(url);
  u.searchParams.delete('R');
  const params = [...u.searchParams.entries()].map(([k, v]) => `${k}=${v.replace(/\d+/g, '#')}`).sort();
  return `${u.pathname}?${params.join('&')}`;
}

class Crawl {
  constructor(browser, user, parallel, pool) {
    this.browser = browser;
    this.pool = pool;
    this.user = user;
    this.parallel = parallel;
    this.failures = [];
    this.seen = new Set();
    this.shapes = new Map();
    this.queue = [];
    this.opened = 0;
    this.skippedUnbuilt = new Set();
    this.checkedFiles = new Map();
  }

  fail(text) {
    if (!this.failures.includes(text)) this.failures.push(text);
  }

  // An item: a root page opened at the top, then steps that load a frame
  // (by its path of names) with an address; the last step (or the root)
  // is the page under test.
  enqueue(item, origin) {
    const target = item.steps.length ? item.steps[item.steps.length - 1].url : item.root;
    const k = key(target);
    if (this.seen.has(k)) return;
    this.seen.add(k);
    const sh = shape(target);
    const count = (this.shapes.get(sh) || 0) + 1;
    this.shapes.set(sh, count);
    if (count > PER_SHAPE) return;
    item.origin = origin;
    item.target = target;
    this.queue.push(item);
  }

  // Decides what to do with an address found on a page.
  async consider(found, item, origin) {
    const { url, method } = found;
    if (!site.ours(url)) return;
    const program = site.programOf(url);
    const where = `${origin}`;
    if (!program) {
      await this.checkFile(url, where);
      return;
    }
    if (!site.built.has(program)) {
      if (site.unbuilt.has(program)) this.skippedUnbuilt.add(program);
      else this.fail(`${where} leads to ${program}, which is neither built nor listed in unbuilt-programs.txt [${site.short(url)}]`);
      return;
    }
    if (method !== 'GET' || program === 'ELQ_Login') return;
    if (sessionEnders.has(program)) {
      this.enqueue({ root: url, steps: [], fresh: true }, origin);
      return;
    }
    if (found.popup || !found.frame.length) {
      this.enqueue({ root: url, steps: [] }, origin);
      return;
    }
    // Only the frames that hold the target frame are loaded again.
    const inside = (a, b) => a.length < b.length && a.every((n, i) => n === b[i]);
    const steps = item.steps.filter((s) => inside(s.path, found.frame));
    steps.push({ path: found.frame, url });
    this.enqueue({ root: item.root, steps }, origin);
  }

  // A static file of ours: it must be there.
  async checkFile(url, where) {
    const u = new URL(url);
    u.search = '';
    u.hash = '';
    const k = u.href;
    if (this.checkedFiles.has(k)) return;
    this.checkedFiles.set(k, true);
    try {
      const res = await fetch(k, { method: 'GET', redirect: 'manual' });
      if (res.status >= 400) this.fail(`${where} leads to a missing file: HTTP ${res.status} [${site.short(k)}]`);
    } catch (e) {
      this.fail(`${where} leads to ${site.short(k)}: ${e.message}`);
    }
  }

  async run(roots) {
    this.context = await this.browser.createBrowserContext();
    await this.pool.with(async () => {
      const first = await login(this.context, this.user, `${this.user} link check`);
      this.fold(first, `login as ${this.user}`);
      await first.page.close();
    });
    for (const root of roots) this.enqueue({ root: root.url, steps: root.steps || [] }, 'the menus');
    const workers = [];
    for (let i = 0; i < this.parallel; i++) workers.push(this.worker());
    await Promise.all(workers);
    await this.context.close();
  }

  async worker() {
    let watch = null;
    while (this.queue.length) {
      const item = this.take(watch);
      if (!watch || watch.page.isClosed()) {
        watch = await newTab(this.context, this.user);
        await watch.page.evaluateOnNewDocument(install);
      }
      const t0 = Date.now();
      try {
        await this.pool.with(() => withTimeout(this.visit(watch, item), 120000, `checking ${site.short(item.target)}`));
        if (process.env.KX_BROWSER_DEBUG) console.log(`${Date.now() - t0} ms ${this.user} ${this.describe(item)} ${JSON.stringify(item.times || {})}`);
      } catch (e) {
        // A page that did not settle, or whose frame went away under the
        // check or was not there yet, is opened once more on a new tab
        // before it counts.
        if (!item.retried && /did not settle|Execution context was destroyed|detached|net::ERR_ABORTED|took over|is not there under/.test(e.message)) {
          item.retried = e.message.split('\n')[0];
          this.queue.unshift(item);
          this.opened--;
        } else {
          this.fail(`${this.describe(item)}: ${e.message.split('\n')[0]}${item.retried ? ` (first try: ${item.retried})` : ''}`);
        }
        await watch.page.close().catch(() => {});
        watch = null;
      }
      // Work found by other workers may still arrive.
      if (!this.queue.length) await new Promise((r) => setTimeout(r, 50));
    }
    if (watch) await watch.page.close().catch(() => {});
  }

  // The next item, preferring one under the root the tab already shows (a
  // root load is most of an item's time), and of those one whose outer
  // frames the tab shows too.
  take(watch) {
    let best = 0;
    let bestScore = -1;
    if (watch && watch.root) {
      for (let i = 0; i < this.queue.length && bestScore < 2; i++) {
        const item = this.queue[i];
        if (item.root !== watch.root) continue;
        const outer = item.steps.slice(0, -1);
        const score = outer.every((s) => watch.shown && watch.shown.get(s.path.join('/')) === key(s.url)) ? 2 : 1;
        if (score > bestScore) {
          best = i;
          bestScore = score;
        }
      }
    }
    return this.queue.splice(best, 1)[0];
  }

  describe(item) {
    const frame = item.steps.length ? ` in frame ${item.steps[item.steps.length - 1].path.join('/')}` : '';
    return `${site.short(item.target)}${frame} (from ${item.origin})`;
  }

  fold(watch, label) {
    for (const p of watch.take()) this.fail(`${label}: ${p}`);
  }

  async visit(watch, item) {
    this.opened++;
    if (item.fresh) {
      // A session of its own, so that the shared one lives on.
      const context = await this.browser.createBrowserContext();
      try {
        const own = await login(context, this.user, `${this.user} own session`);
        await own.page.goto(item.root);
        await own.settle();
        await own.checkContent();
        this.fold(own, this.describe(item));
      } finally {
        await context.close();
      }
      return;
    }
    // The tab keeps its root between items; the root is opened again when
    // another root is asked for or a frame of the steps is not there.
    const t = Date.now();
    item.times = {};
    let frame = watch.root === item.root && item.steps.length ? await this.applySteps(watch, item) : null;
    item.times.steps = Date.now() - t;
    if (!frame) {
      await watch.page.goto(item.root);
      await watch.settle();
      watch.root = item.root;
      watch.shown = new Map();
      if (item.steps.length) {
        await watch.checkContent();
        this.fold(watch, site.short(item.root));
      }
      frame = await this.applySteps(watch, item);
      if (!frame) {
        throw new Error(`a frame of ${item.steps.map((s) => `${s.path.join('/')} = ${site.short(s.url)}`).join(', ')} is not there under ${site.short(item.root)}`);
      }
    }
    item.times.loaded = Date.now() - t;
    // A page opened from the menus asks nothing on its own.
    for (const d of watch.dialogs.splice(0)) watch.add(`${d.type} on load`, d.message, frame.url());
    await watch.checkContent();
    this.fold(watch, this.describe(item));
    item.times.content = Date.now() - t;
    const program = site.programOf(frame.url());
    if (!program) return;
    await this.discover(watch, frame, item, program);
    item.times.discover = Date.now() - t;
  }

  // Everything the page under test (and the frames inside it) leads to.
  async discover(watch, frame, item, program) {
    const frames = [frame, ...allChildren(frame)];
    const named = new Map();
    // A frame that went away meanwhile has no parent left to name its path.
    for (const f of allChildren(watch.page.mainFrame())) {
      if (!f.name() || f.isDetached()) continue;
      const p = pathOf(f);
      if (frameByPath(watch.page, p) === f) named.set(f.name(), p);
    }
    for (const f of frames) {
      if (f.isDetached() || !site.ours(f.url())) continue;
      const path = pathOf(f);
      if (frameByPath(watch.page, path) !== f) continue;
      const label = `${site.short(f.url())}`;
      let read;
      try {
        read = await f.evaluate(readFrame);
      } catch (e) {
        continue;
      }
      for (const name of read.names) {
        if (!site.built.has(name) && !site.unbuilt.has(name) && name !== 'ELQ_Login') {
          this.fail(`${label} names ${name}.exe, which is neither built nor listed in unbuilt-programs.txt`);
        }
      }
      for (const l of read.links) {
        const target = linkFrame(path, l.target, named);
        await this.consider({ url: l.url, method: 'GET', frame: target || [], popup: target === null },
          item, `${label} link "${l.text}"`);
      }
      for (const fr of read.frames) {
        await this.consider({ url: fr.url, method: 'GET', frame: [...path, fr.name], popup: false },
          item, `${label} frame ${fr.name}`);
      }
      for (const form of read.forms) {
        // Forms are not sent here (the roads send them); their program must exist.
        await this.consider({ url: form.url, method: 'FORM', frame: [], popup: false }, item, `${label} form ${form.name}`);
      }
    }
    // Scripted navigations, frame by frame; a frame's actions may reload others.
    for (const f of frames) {
      if (f.isDetached() || !site.ours(f.url())) continue;
      const label = `${site.short(f.url())}`;
      let found = [];
      try {
        found = await f.evaluate(probeFrame, PER_SHAPE);
      } catch (e) {
        continue;
      }
      for (const n of found) {
        if (n.method === 'XHR') n.method = 'POST';
        // A frame that was being replaced when the page script loaded it
        // reports a cut path: the frame of that name in the tab is meant.
        if (!n.popup && n.frame.length && !frameByPath(watch.page, n.frame)) {
          const name = n.frame[n.frame.length - 1];
          if (process.env.KX_BROWSER_DEBUG) console.log(`cut frame path ${n.frame.join('/')} for ${site.short(n.url)}; frames: ${allChildren(watch.page.mainFrame()).map((c) => `${pathOf(c).join('/')}=${site.short(c.url())}`).join(' ')}`);
          const again = allChildren(watch.page.mainFrame()).filter((c) => !c.isDetached() && c.name() === name);
          if (again.length === 1) n.frame = pathOf(again[0]);
          else if (named.has(name)) n.frame = named.get(name);
          // No frame of that name in the tab: the page's script opens a
          // window of that name instead.
          else n.popup = true;
        }
        await this.consider(n, item, `${label} ${n.from || 'on load'}`);
      }
    }
    await watch.settle().catch(() => {});
    this.fold(watch, `${this.describe(item)} while its actions were tried`);
  }

  // Loads the frames of the item's steps in turn; the frame under test, or
  // null when a frame is missing.
  async applySteps(watch, item) {
    let frame = watch.page.mainFrame();
    if (!watch.shown) watch.shown = new Map();
    for (const [i, step] of item.steps.entries()) {
      frame = frameByPath(watch.page, step.path);
      if (!frame) return null;
      // An outer frame that shows its page already is kept; the page under
      // test is always loaded afresh.
      const at = step.path.join('/');
      if (i < item.steps.length - 1 && watch.shown.get(at) === key(step.url) && key(frame.url()) === key(step.url)) continue;
      // A page script of the root may still be loading the same frame.
      for (let attempt = 0; ; attempt++) {
        try {
          await frame.goto(step.url, { waitUntil: 'load' });
          break;
        } catch (e) {
          if (attempt >= 2 || !/ERR_ABORTED|detached/i.test(e.message)) throw e;
          await watch.settle();
          frame = frameByPath(watch.page, step.path);
          if (!frame) return null;
        }
      }
      await watch.settle();
      frame = frameByPath(watch.page, step.path);
      if (!frame) return null;
      // Frames inside a reloaded one show other pages now.
      for (const p of [...watch.shown.keys()]) if (p.startsWith(`${at}/`)) watch.shown.delete(p);
      watch.shown.set(at, key(step.url));
    }
    return frame;
  }
}

function allChildren(frame) {
  const out = [];
  for (const c of frame.childFrames()) out.push(c, ...allChildren(c));
  return out;
}

function pathOf(frame) {
  const names = [];
  for (let f = frame; f && f.parentFrame(); f = f.parentFrame()) names.unshift(f.name());
  return names;
}

// The frame path a link's target attribute names, [] for the top, null for
// a new window.
function linkFrame(path, target, named) {
  if (!target || target === '_self') return path;
  if (target === '_top') return [];
  if (target === '_parent') return path.slice(0, -1);
  return named.get(target) || null;
}

function withTimeout(promise, ms, what) {
  let timer;
  return Promise.race([
    promise.finally(() => clearTimeout(timer)),
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(`${what} took over ${ms} ms`)), ms); }),
  ]);
}

module.exports = { Crawl, withTimeout };
