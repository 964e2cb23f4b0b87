// Roads: what the demo users do, step by step, through the real menus.
// Every page a road opens (popups included) passes the page checks; a road
// also asserts what each step must show, on the page and in the database.
// The last page of each road is saved as a screenshot.
'use strict';
const path = require('path');
const site = require('./lib/site');
const { Watch, login, frameByPath, waitFrame, waitFrameProgram } = require('./lib/watch');
const businessRoad = require('./business');

class RoadRun {
  constructor(browser, name) {
    this.browser = browser;
    this.name = name;
    this.watches = [];
    this.contexts = [];
    this.last = null;
    this.faults = [];
  }

  // A fault that does not stop the road.
  check(cond, message) {
    if (!cond) this.faults.push(message);
  }

  // A browser context of its own (own cookies); its popups are watched too.
  async context() {
    const context = await this.browser.createBrowserContext();
    context.on('targetcreated', async (t) => {
      if (t.type() !== 'page' || !t.opener()) return;
      const page = await t.page();
      if (page && !this.watches.some((w) => w.page === page)) this.watches.push(new Watch(page, 'popup'));
    });
    this.contexts.push(context);
    return context;
  }

  async login(user, context) {
    const watch = await login(context || (await this.context()), user, `${user}`);
    this.watches.push(watch);
    this.last = watch.page;
    return watch;
  }

  // Waits for the next popup of a tab, settled.
  async popup(watch, action) {
    const opened = new Promise((resolve) => watch.page.once('popup', resolve));
    await action();
    const page = await withDeadline(opened, 10000, 'no window opened');
    await page.waitForFunction(() => document.readyState === 'complete' && location.href !== 'about:blank');
    let w = this.watches.find((x) => x.page === page);
    if (!w) {
      w = new Watch(page, 'popup');
      this.watches.push(w);
    }
    await w.settle();
    this.last = page;
    return w;
  }

  async finish(error) {
    const failures = [...this.faults];
    if (error) {
      // The message and where in the roads it happened.
      const lines = String(error.stack || error).split('\n');
      failures.push([lines[0], ...lines.filter((l) => l.includes('roads.js')).slice(0, 2)].join('\n'));
    }
    if (this.last && !this.last.isClosed()) {
      await this.last.screenshot({ path: path.join(site.shots, `${this.name.replace(/[^A-Za-z0-9]+/g, '-')}.png`) })
        .catch((e) => failures.push(`screenshot: ${e.message}`));
    }
    for (const w of this.watches) {
      if (!w.page.isClosed()) await w.checkContent().catch(() => {});
      for (const p of w.take()) failures.push(`${w.label}: ${p}`);
    }
    for (const c of this.contexts) await c.close().catch(() => {});
    return failures;
  }
}

function withDeadline(promise, ms, what) {
  let timer;
  return Promise.race([promise.finally(() => clearTimeout(timer)),
    new Promise((_, reject) => { timer = setTimeout(() => reject(new Error(what)), ms); })]);
}

function expect(cond, message) {
  if (!cond) throw new Error(message);
}

// Clicks an element of a frame (found by selector, optionally by its text)
// and waits until the tab has settled.
async function click(watch, frame, selector, text) {
  const handle = await frame.waitForFunction((sel, txt) => {
    const all = [...document.querySelectorAll(sel)];
    return all.find((e) => txt === undefined || (e.innerText || e.value || '').includes(txt)) || null;
  }, { timeout: 30000 }, selector, text);
  const since = Date.now();
  await handle.asElement().click();
  await watch.afterAction(since);
}

async function frameText(frame) {
  return frame.evaluate(() => (document.body ? document.body.innerText : ''));
}

// Chooses an option of a select by its value and fires its change handler.
async function choose(frame, name, value) {
  const chosen = await frame.select(`select[name="${name}"]`, String(value));
  expect(chosen.length, `no option ${value} in ${name} on ${site.short(frame.url())}`);
}

// ---------------------------------------------------------------------------
// The main menu of each role: every entry it shows, then logging out; the
// old cookie must then lead to the login.

// Entry id → the frames it must fill (path → program), or a popup's program.
const mainMenu = [
  { id: 'menuProjects', frames: { nav: 'KX_Browse' } },
  { id: 'menuNewProject', frames: { nav: 'KX_Browse', main: 'KX_ProjectCard' } },
  { id: 'menuTime', frames: { nav: 'KX_Panel', main: 'Nurv_Logbook' } },
  { id: 'menuReports', frames: { nav: 'KX_Panel' } },
  { id: 'menuSettings', frames: { nav: 'KX_Panel' } },
  { id: 'menuAdministration', frames: { nav: 'KX_Panel' } },
  { id: 'menuAbout', frames: { 'uppe/uppe2': 'KX_Info', main: 'KX_Info' } },
  { id: 'menuHelp', popup: 'KX_Guide' },
];

function mainMenuRoad(user) {
  return {
    name: `main menu as ${user}`,
    async run(r) {
      const menu = await r.login(user);
      const page = menu.page;
      const top = page.mainFrame();
      const shown = await top.$$eval('#menubar a', (as) => as.filter((a) => a.innerText.trim()).map((a) => a.id));
      const expected = site.users[user].role <= 2
        ? mainMenu.map((e) => e.id).filter((id) => id !== 'menuAdministration' || site.users[user].role === 1)
        : mainMenu.map((e) => e.id).filter((id) => id !== 'menuNewProject' && id !== 'menuAdministration');
      for (const id of expected) expect(shown.includes(id), `the main menu of ${user} lacks ${id}`);
      for (const entry of mainMenu) {
        if (!shown.includes(entry.id)) continue;
        if (entry.popup) {
          const w = await r.popup(menu, () => top.click(`#${entry.id}`));
          expect(site.programOf(w.page.url()) === entry.popup, `${entry.id} opened ${site.short(w.page.url())}`);
          await w.page.close();
          r.last = page;
          continue;
        }
        await click(menu, top, `#${entry.id}`);
        for (const [framePath, program] of Object.entries(entry.frames)) {
          await waitFrameProgram(menu, framePath.split('/'), program).catch((e) => {
            throw new Error(`${entry.id}: ${e.message}`);
          });
        }
        await menu.checkContent();
      }
      // Log out; the old cookie is refused afterwards.
      const cookies = await page.cookies();
      const session = cookies.find((c) => c.name === 'SessionID');
      expect(session, 'no session cookie after the login');
      await Promise.all([page.waitForNavigation(), top.click('#menuLogout')]);
      await menu.settle();
      expect(site.programOf(page.url()) === 'KX_SignOff', `logging out ended on ${site.short(page.url())}`);
      expect(/logged out|utloggad/i.test(await frameText(top)), 'the logout page does not say so');
      const again = await r.login(user);
      await again.page.setCookie({ ...session, value: session.value });
      await again.page.goto(site.menuUrl);
      expect(/ELQ_Login\.exe/.test(again.page.url()), `the old cookie still opens ${site.short(again.page.url())}`);
      expect(/expired|not valid/i.test(await frameText(again.page.mainFrame())), 'the login does not say the session ended');
      again.take();  // the refused program answer is expected here
      r.last = again.page;
    },
  };
}

// ---------------------------------------------------------------------------
// The project menu (navigation, phases, current project) and the project
// administration menu with every entry, the Gantt planner's bars and load
// lines included.

function projectMenuRoad(user) {
  return {
    name: `project menu as ${user}`,
    async run(r) {
      const w = await r.login(user);
      const page = w.page;
      await click(w, page.mainFrame(), '#menuProjects');
      const nav = await waitFrameProgram(w, ['nav'], 'KX_Browse');
      await choose(nav, 'ProjectID', 1);
      await w.settle();
      await waitFrameProgram(w, ['main'], 'KX_ProjectOverview');
      const phases = await waitFrameProgram(w, ['nav', 'phases'], 'KX_BrowseStages');
      await waitFrameProgram(w, ['nere'], 'KX_Panel');
      const phaseLinks = await phases.$$eval('#phases a[onclick^="return openPhase"]', (as) => as.length);
      expect(phaseLinks > 0, 'project 1 shows no phases in the navigation');
      // A phase, its description window and the current project's links.
      await click(w, phases, '#phases a[onclick^="return openPhase"]');
      expect(site.programOf(frameByPath(page, ['main']).url()) === 'KX_StageWork', 'a phase does not open the phase page');
      const notes = await r.popup(w, () => phases.click('#phases a[onclick^="return viewDescription"]'));
      expect(site.programOf(notes.page.url()) === 'KX_ProjectNotes', 'the description link opens no description');
      await notes.page.close();
      const nere = frameByPath(page, ['nere']);
      await click(w, nere, '#open');
      await waitFrameProgram(w, ['main'], 'KX_ProjectOverview');
      // The summary's links open pages, never a navigation, in the main frame.
      const summary = frameByPath(page, ['main']).url();
      for (let i = 0; i < 6; i++) {
        if (frameByPath(page, ['main']).url() !== summary) {
          await frameByPath(page, ['main']).goto(summary);
          await w.settle();
        }
        const text = await frameByPath(page, ['main']).$$eval('a', (as, k) => {
          const a = as[k];
          if (!a) return null;
          if (/window\.open|openPopup/.test(a.getAttribute('onclick') || '') || a.target === '_blank') return '';
          a.click();
          return a.innerText.trim();
        }, i);
        if (text === null) break;
        if (!text) continue;
        await w.afterAction(Date.now() - 5);
        const shown = site.programOf(frameByPath(page, ['main']).url());
        if (['KX_Browse', 'KX_BrowseStages', 'KX_Panel'].includes(shown)) {
          r.check(false, `the summary's link "${text}" loads the navigation ${shown} into the main frame`);
          break;
        }
      }
      await expectNavFits(r, page);
      // A customer's projects: every status filter is kept after Show, and
      // "Inactive" (State 0) lists no open project.
      const customer = await frameByPath(page, ['nav']).$$eval('select[name=CustomerID] option', (os) => {
        const real = os.filter((o) => +o.value > 0);
        const harbour = real.find((o) => /Harbour/.test(o.text));
        return (harbour || real[0] || { value: '' }).value;
      });
      expect(customer, 'the navigation offers no customer');
      await choose(frameByPath(page, ['nav']), 'CustomerID', customer);
      await w.settle();
      let list = await waitFrameProgram(w, ['main'], 'KX_ClientProjects');
      const statuses = await list.$$eval('select[name=StatusID] option', (os) => os.map((o) => [o.value, o.text]));
      const inactive = statuses.find(([v]) => v === '0');
      r.check(inactive, `the customer's projects offer no inactive status (${JSON.stringify(statuses)})`);
      for (const [value, label] of statuses) {
        await choose(list, 'StatusID', value);
        await click(w, list, 'form[name=search] input[type=submit]');
        list = await waitFrameProgram(w, ['main'], 'KX_ClientProjects');
        const kept = await list.$eval('select[name=StatusID]', (e) => e.value);
        r.check(kept === value, `the customer's projects forget the status "${label}" after Show (shows ${kept})`);
        if (inactive && value === inactive[0]) {
          r.check(!(await frameText(list)).includes('Harbour monitoring'),
            'the customer\'s inactive projects list an open project');
        }
      }
      r.last = page;
    },
  };
}

function projectAdminRoad(user) {
  return {
    name: `project administration menu as ${user}`,
    async run(r) {
      const w = await r.login(user);
      const page = w.page;
      await click(w, page.mainFrame(), '#menuNewProject');
      let nav = await waitFrameProgram(w, ['nav'], 'KX_Browse');
      await expectNavFits(r, page);
      await choose(nav, 'ProjectID', 1);
      await w.settle();
      const menu = await waitFrameProgram(w, ['nav', 'phases'], 'KX_BrowseStages');
      // Every entry of the project's menu (above its phases): the page it
      // names opens, or its window; the planner shows bars and load lines.
      const entries = await menu.$$eval('a.menu3', (as) => {
        const out = [];
        for (const a of as) {
          if (!a.getAttribute('onclick')) continue;
          if (/openPhase|UpdatePhase|editDescription|phaseMembers/.test(a.getAttribute('onclick') || '')) break;
          out.push({ text: a.innerText.trim(), onclick: a.getAttribute('onclick') || '' });
        }
        return out;
      });
      expect(entries.some((e) => /KX_BarPlanner/.test(e.onclick)), 'the project administration menu has no planner entry');
      for (const [index, entry] of entries.entries()) {
        const named = /([A-Za-z][A-Za-z0-9_]*)\.exe/.exec(entry.onclick);
        const program = named ? named[1] : null;
        const clickIt = () => menu.$$eval('a.menu3', (as, t) => as.find((a) => a.innerText.trim() === t).click(), entry.text);
        if (!program || /popup\(|openPopup|openContacts|window\.open/.test(entry.onclick)) {
          const p = await r.popup(w, clickIt).catch((e) => r.check(false, `entry "${entry.text}": ${e.message}`));
          if (p) await p.page.close();
          continue;
        }
        const since = Date.now();
        await clickIt();
        await w.afterAction(since);
        const f = await waitFrameProgram(w, ['main'], program, 15000)
          .catch((e) => r.check(false, `entry "${entry.text}" (${index + 1}): ${e.message}`));
        if (f && program === 'KX_BarPlanner') await expectPlanner(f).catch((e) => r.check(false, e.message));
        await w.checkContent();
      }
      // The status filter keeps its choice, "Inactive" included.
      nav = frameByPath(page, ['nav']);
      const statuses = await nav.$$eval('select[name=StatusID] option', (os) => os.map((o) => [o.value, o.text]));
      r.check(statuses.some(([v]) => v === '0'), `the status filter offers no inactive status (${JSON.stringify(statuses)})`);
      for (const [value] of statuses) {
        await choose(frameByPath(page, ['nav']), 'StatusID', value);
        await w.settle();
        const kept = await frameByPath(page, ['nav']).$eval('select[name=StatusID]', (s) => s.value);
        r.check(kept === value, `status ${value} is not kept after the filter reloads (shows ${kept})`);
      }
      r.last = page;
    },
  };
}

// The navigation frame shows its selects whole: nothing is cut at its right edge.
async function expectNavFits(r, page) {
  const nav = frameByPath(page, ['nav']);
  const [scroll, client] = await nav.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
  r.check(scroll <= client + 1, `the navigation frame is ${client} px wide but its page ${scroll} px: it is cut`);
}

// The planner draws bars of phases, parts and users and a load line per user.
async function expectPlanner(frame) {
  await frame.waitForFunction(() => document.querySelectorAll('#planner td.barPhase').length > 0 &&
    document.querySelectorAll('#planner td.barPart').length > 0 &&
    document.querySelectorAll('#planner tr.load').length > 0, { timeout: 30000 })
    .catch(async () => {
      const text = (await frameText(frame)).slice(0, 200).replace(/\s+/g, ' ');
      throw new Error(`the Gantt planner shows no bars and load lines: "${text}"`);
    });
}

// ---------------------------------------------------------------------------
// The time menu: every entry of the time registration's menu.

function timeMenuRoad(user) {
  return {
    name: `time menu as ${user}`,
    async run(r) {
      const w = await r.login(user);
      const page = w.page;
      const menuUrl = site.programUrl('Nurv_Panel', 'FrameSet=KX');
      const entries = [];
      for (let i = 0; ; i++) {
        let menu = frameByPath(page, ['nav']);
        if (menu.url() !== menuUrl) {
          await menu.goto(menuUrl);
          await w.settle();
          menu = frameByPath(page, ['nav']);
        }
        const entry = await menu.$$eval('a', (as, k) => {
          const shown = as.filter((a) => a.innerText.trim());
          if (k >= shown.length) return null;
          const a = shown[k];
          // Windows and logging out are walked by the link check.
          const skip = /window\.open|openHelp|openTimeCounter/.test(a.getAttribute('onclick') || '') || a.target === '_top';
          if (!skip) a.click();
          return { text: a.innerText.trim(), skip };
        }, i);
        if (!entry) break;
        entries.push(entry.text);
        if (entry.skip) continue;
        await w.afterAction(Date.now() - 5);
        await w.checkContent();
      }
      expect(entries.length >= 5, `the time menu shows ${entries.length} entries`);
      r.last = page;
    },
  };
}

// ---------------------------------------------------------------------------
// A week of time: choose customer, project, phase and part and the hours for
// each working day, save; edit one row; delete one row; read it back on the
// page and in the database.

const week = ['2027-01-04', '2027-01-05', '2027-01-06', '2027-01-07', '2027-01-08'];

async function openTimeRegistration(r, user) {
  const w = await r.login(user);
  const page = w.page;
  await click(w, page.mainFrame(), '#menuTime');
  const main = await waitFrameProgram(w, ['main'], 'Nurv_Logbook');
  await click(w, main, 'a[href*="TimeFrame=1"]');
  await waitFrameProgram(w, ['main', 'TimeSel'], 'Nurv_Logbook');
  await waitFrameProgram(w, ['main', 'TimeReg'], 'Nurv_Logbook');
  return w;
}

async function saveTimeForm(w, fields) {
  const sel = frameByPath(w.page, ['main', 'TimeSel']);
  await sel.$eval('input[name=RegDate]', (e, v) => { e.value = v; }, fields.date);
  if (fields.customer !== undefined) await choose(sel, 'Customer', fields.customer);
  if (fields.project !== undefined) await choose(sel, 'ProjectID', fields.project);
  if (fields.phase !== undefined) await choose(sel, 'PhaseID', fields.phase);
  if (fields.part !== undefined) await choose(sel, 'PartID', fields.part);
  await choose(sel, 'Hours', fields.hours);
  await choose(sel, 'Minutes', fields.minutes);
  if (fields.comment !== undefined) await sel.$eval('textarea[name=Comments]', (e, v) => { e.value = v; }, fields.comment);
  const before = w.dialogs.length;
  await click(w, sel, 'form[name=TimeForm] input[type=submit]');
  expect(w.dialogs.length === before, `saving the time form raised: ${w.dialogs.slice(before).map((d) => d.message).join('; ')}`);
  return waitFrameProgram(w, ['main', 'TimeReg'], 'Nurv_Logbook');
}

function weekOfTimeRoad(user) {
  return {
    name: `week of time as ${user}`,
    async run(r) {
      const comment = `browser road ${Date.now()}`;
      const w = await openTimeRegistration(r, user);
      for (const date of week) {
        const reg = await saveTimeForm(w, { date, customer: 1, project: 1, phase: 3, part: 5, hours: 7, minutes: 30, comment });
        const text = await frameText(reg);
        expect(text.includes(date) && text.includes(comment), `the registered rows of ${date} do not show the new row`);
      }
      const rows = site.sql(`SELECT RegDate, RegTime, ProjectID, PhaseID, PartID FROM NURV_TimeTable
        WHERE UserName = '${user}' AND Comments = '${comment}' ORDER BY RegDate`);
      expect(rows.length === 5, `the database holds ${rows.length} rows of the week, not 5`);
      for (const [i, row] of rows.entries()) {
        expect(row.join('|') === `${week[i]}|450|1|3|5`, `row ${i + 1} in the database is ${row.join('|')}`);
      }

      // Edit the last day's row: 6 hours 15 minutes.
      let reg = frameByPath(w.page, ['main', 'TimeReg']);
      const position = await reg.evaluate((c) => {
        const span = [...document.querySelectorAll('span[id^=comment]')].find((s) => s.textContent === c);
        return span ? span.id.slice('comment'.length) : null;
      }, comment);
      expect(position, 'the saved row is not in the list of the day');
      await click(w, reg, `#row${position} a`, 'Edit');
      reg = await saveTimeForm(w, { date: week[4], hours: 6, minutes: 15 });
      expect(site.sql(`SELECT RegTime FROM NURV_TimeTable WHERE UserName = '${user}' AND RegDate = '${week[4]}'
        AND Comments = '${comment}'`).map((x) => x[0]).join() === '375', 'the edited row is not 375 minutes in the database');
      expect((await frameText(reg)).includes('6:15') || (await frameText(reg)).includes('6.25'),
        'the edited row does not show 6:15 on the page');

      // Delete it again, confirming.
      await click(w, reg, `#row${position} a`, 'Delete');
      expect(w.dialogs.length && w.dialogs[w.dialogs.length - 1].type === 'confirm', 'deleting asked for no confirmation');
      reg = await waitFrameProgram(w, ['main', 'TimeReg'], 'Nurv_Logbook');
      expect(!(await frameText(reg)).includes(comment), 'the deleted row is still shown');
      const left = site.sql(`SELECT RegDate FROM NURV_TimeTable WHERE UserName = '${user}' AND Comments = '${comment}' ORDER BY 1`);
      expect(left.map((x) => x[0]).join() === week.slice(0, 4).join(), `after the delete the database holds ${left.map((x) => x[0]).join()}`);
      r.last = w.page;
    },
  };
}

// ---------------------------------------------------------------------------
// An extra in the extras window of a registered row.

function extraRoad(user) {
  return {
    name: `extra in the extras window as ${user}`,
    async run(r) {
      const w = await openTimeRegistration(r, user);
      // The demo data's last registered day (whatever today is) opens the
      // extras of its part: chosen in the week strip as a user would.
      const sel = frameByPath(w.page, ['main', 'TimeSel']);
      const since = Date.now();
      await sel.evaluate(() => chooseDay('2026-12-14'));
      await w.afterAction(since);
      let reg = await waitFrameProgram(w, ['main', 'TimeReg'], 'Nurv_Logbook');
      expect(reg.url().includes('RegDate=2026-12-14'), `the registered rows show ${reg.url()}, not 2026-12-14`);
      const hasRow = await reg.$('a[onclick^="return openExtras"]');
      expect(hasRow, `${user} has no registered row on 2026-12-14 to open the extras of`);
      const extras = await r.popup(w, () => hasRow.click());
      expect(site.programOf(extras.page.url()) === 'Nurv_GoodsLog', 'the extras link opens no extras window');
      const bottom = await waitFrameProgram(extras, ['ArticleBottom'], 'Nurv_GoodsLog');
      await waitFrameProgram(extras, ['ArticleTop'], 'Nurv_GoodsLog');
      const article = `browser road extra ${Date.now()}`;
      await choose(bottom, 'Deliverer', 0);
      await choose(bottom, 'Article', 0);
      await bottom.$eval('input[name=OtherArticle]', (e, v) => { e.value = v; }, article);
      // The window opens on the day of the row it was opened from.
      const opened = await bottom.$eval('input[name=RegDate]', (e) => e.value);
      r.check(opened === '2026-12-14', `the extras window opens on ${opened}, not on its row's day 2026-12-14`);
      await bottom.$eval('input[name=RegDate]', (e) => { e.value = '2026-12-14'; });
      await bottom.$eval('input[name=Quantity]', (e) => { e.value = '3'; });
      await bottom.$eval('input[name=Unit]', (e) => { e.value = 'pcs'; });
      await bottom.$eval('input[name=Price]', (e) => { e.value = '120'; });
      await click(extras, bottom, 'form[name=ArticleForm] input[type=submit]');
      const after = await waitFrameProgram(extras, ['ArticleBottom'], 'Nurv_GoodsLog');
      const row = await after.evaluate((a) => {
        const span = [...document.querySelectorAll('span[id^=text]')].find((s) => s.textContent === a);
        const tr = span && span.closest('tr');
        return tr ? tr.cells[tr.cells.length - 1].innerText.replace(/\s+/g, ' ').trim() : null;
      }, article);
      expect(row !== null, 'the saved extra is not listed');
      r.check(!/\/\s*\//.test(row), `the extra's actions read "${row}"`);
      const db = site.sql(`SELECT Quantity, Price, UserName FROM NURV_Extra WHERE Article = '${article}'`);
      expect(db.length === 1 && db[0].join('|') === `3|120|${user}`, `the database holds ${JSON.stringify(db)} for the extra`);
      r.last = extras.page;
      void reg;
    },
  };
}

// ---------------------------------------------------------------------------
// A new project through the head form.

function newProjectRoad(user) {
  return {
    name: `new project as ${user}`,
    async run(r) {
      const w = await r.login(user);
      await click(w, w.page.mainFrame(), '#menuNewProject');
      const main = await waitFrameProgram(w, ['main'], 'KX_ProjectCard');
      const title = `Browser road project ${Date.now() % 100000}`;
      await main.$eval('input[name=Project_Title]', (e, v) => { e.value = v; }, title);
      await choose(main, 'Customer', 2);
      await main.$eval('input[name=StartDate]', (e) => { e.value = '2027-02-01'; });
      await main.$eval('input[name=ReadyDate]', (e) => { e.value = '2027-06-30'; });
      await main.$eval('input[name=ProjectType]', (e) => { e.checked = true; });
      await click(w, main, 'form[name=head] input[type=submit]');
      expect(!w.dialogs.length, `the head form refused: ${w.dialogs.map((d) => d.message).join('; ')}`);
      const saved = await waitFrameProgram(w, ['main'], 'KX_ProjectCard');
      const rows = site.sql(`SELECT ProjectID, ProjectLeader_UserName, CustomerID FROM KX_Project WHERE Project_Title LIKE '%${title}%'`);
      expect(rows.length === 1, `the database holds ${rows.length} projects named ${title}`);
      expect(rows[0][1] === user && rows[0][2] === '2', `the new project is ${rows[0].join('|')}`);
      const shown = await saved.evaluate(() => document.body.innerText + ' ' +
        [...document.querySelectorAll('input')].map((i) => i.value).join(' '));
      expect(shown.includes(title), 'the saved head does not show the title');
      await expectProjectInNavigation(w.page, rows[0][0]);
      r.last = w.page;
    },
  };
}

// A script variable of a frame's page as text ('' without the frame).
async function scriptValue(page, names, variable) {
  const frame = frameByPath(page, names);
  if (!frame) return '';
  return frame.evaluate((v) => (typeof window[v] === 'undefined' ? 'undefined' : String(window[v])), variable)
    .catch(() => '');
}

// Waits until test() gives true; else fails with what it gave last.
async function waitUntil(what, test, timeout = 30000) {
  const end = Date.now() + timeout;
  for (;;) {
    const got = await test();
    if (got === true) return;
    if (Date.now() > end) throw new Error(`${what} (shows ${got})`);
    await new Promise((resolve) => setTimeout(resolve, 100));
  }
}

// The project administration navigation lists the project chosen, its menu
// and phases are the project's, and it is the current project.
async function expectProjectInNavigation(page, id) {
  await waitUntil(`the navigation does not show project ${id}`, async () => {
    const shown = [await scriptValue(page, ['nav'], 'requestedProject'),
      await scriptValue(page, ['nav', 'phases'], 'projectId'), await scriptValue(page, ['nere'], 'projectId')];
    return shown.every((v) => v === String(id)) || `navigation, menu and current project ${shown.join(', ')}`;
  });
  const listed = await frameByPath(page, ['nav']).$eval('select[name=ProjectID]', (s) => s.value);
  expect(listed === String(id), `the navigation's project list chooses ${listed}, not ${id}`);
}

// ---------------------------------------------------------------------------
// Copying a project from its menu: the copy becomes the project of the
// navigation, a phase added to it shows in the phase list, and the menu's
// delete entry deletes the copy, not the original.

function copyProjectRoad(user) {
  return {
    name: `copy project as ${user}`,
    async run(r) {
      const w = await r.login(user);
      const page = w.page;
      await click(w, page.mainFrame(), '#menuNewProject');
      await choose(await waitFrameProgram(w, ['nav'], 'KX_Browse'), 'ProjectID', 1);
      await w.settle();
      let menu = await waitFrameProgram(w, ['nav', 'phases'], 'KX_BrowseStages');
      await click(w, menu, 'a.menu3[onclick*="KX_ProjectClone"]');
      let main = await waitFrameProgram(w, ['main'], 'KX_ProjectClone');
      await click(w, main, 'form[name=copy] input[type=submit]');
      // With automatic titles the title page comes first.
      main = frameByPath(page, ['main']);
      if (site.programOf(main.url()) === 'KX_ProjectClone') await click(w, main, 'form[name=copy] input[type=submit]');
      main = await waitFrameProgram(w, ['main'], 'KX_ProjectCard');
      const id = await scriptValue(page, ['main'], 'projectId');
      expect(Number(id) > 1, `the copy's head shows project ${id}`);
      await expectProjectInNavigation(page, id);

      // A phase of the catalogue added to the copy.
      await main.goto(site.programUrl('KX_StructureAdd', `ProjectID=${id}&FrameSet=KX`));
      await w.settle();
      main = frameByPath(page, ['main']);
      const phase = await main.$$eval('select[name=PhaseID] option', (os) => {
        const o = os.find((x) => x.value !== '0' && !/^X/.test(x.text.trim()));
        return o ? { id: o.value, name: o.text.trim() } : null;
      });
      expect(phase, 'the structure page offers no phase to add');
      await choose(main, 'PhaseID', phase.id);
      await w.settle();
      main = await waitFrameProgram(w, ['main'], 'KX_StructureAdd');
      await click(w, main, 'form[name=structure] input[type=submit]');
      await waitUntil(`the phase list does not show the added phase ${phase.name}`, async () => {
        const phases = frameByPath(page, ['nav', 'phases']);
        return (phases && (await frameText(phases).catch(() => '')).includes(phase.name)) || 'without it';
      });

      // The menu's delete entry, confirmed on the head page.
      menu = frameByPath(page, ['nav', 'phases']);
      await click(w, menu, 'a.menu3[onclick*="ConfirmDelete"]');
      main = await waitFrameProgram(w, ['main'], 'KX_ProjectCard');
      w.confirmAnswer = true;
      await click(w, main, 'input[onclick="deleteProject()"]');
      await waitFrameProgram(w, ['main'], 'KX_ProjectRemove');
      expect(site.sql(`SELECT COUNT(*) FROM KX_Project WHERE ProjectID IN (1, ${id})`)[0][0] === '1',
        'the copy and the original are not one deleted and one kept');
      expect(site.sql(`SELECT COUNT(*) FROM KX_Project WHERE ProjectID = ${id}`)[0][0] === '0', 'the copy is kept');
      await waitUntil('the navigation still shows the deleted copy', async () => {
        const shown = [await scriptValue(page, ['nav'], 'requestedProject'), await scriptValue(page, ['nere'], 'projectId')];
        const nav = frameByPath(page, ['nav']);
        const listed = nav ? await nav.$$eval('select[name=ProjectID] option', (os) => os.map((o) => o.value)).catch(() => []) : [];
        return (shown.every((v) => v === '0') && !listed.includes(String(id))) ||
          `navigation and current project ${shown.join(', ')}, list ${listed.join(' ')}`;
      });
      r.last = page;
    },
  };
}

// ---------------------------------------------------------------------------
// Two users plan the same project; the later save must ask before it
// overwrites the earlier one.

async function openPlanner(r, user) {
  const w = await r.login(user);
  // The menus' own scripts may still load the main frame after the login has
  // settled; the planner is opened again when another page took its place.
  for (let attempt = 1; ; attempt++) {
    const main = await waitFrame(w.page, ['main']);
    await main.goto(site.programUrl('KX_BarPlanner', 'Template=kx_barplanner_main.htm&ProjectID=1&FrameSet=KX'));
    await w.settle();
    const planner = frameByPath(w.page, ['main']);
    if (planner && site.programOf(planner.url()) !== 'KX_BarPlanner' && attempt < 3) continue;
    expect(planner && site.programOf(planner.url()) === 'KX_BarPlanner',
      `the main frame shows ${planner ? site.short(planner.url()) : 'nothing'}, not the planner`);
    await expectPlanner(planner);
    return { w, planner };
  }
}

async function changeFirstHours(planner, hours) {
  await planner.$eval('#planner input.hours', (e, h) => {
    e.value = h;
    e.dispatchEvent(new Event('change'));
  }, hours);
}

// Clicks the planner's save button; the answer of the save request that
// `overwrite` names (Overwrite=0 or 1) as text.
async function savePlan(w, planner, overwrite) {
  const answered = w.page.waitForResponse((res) => res.request().method() === 'POST' &&
    /(^|&)Code=2(&|$)/.test(res.request().postData() || '') &&
    new RegExp(`(^|&)Overwrite=${overwrite}(&|$)`).test(res.request().postData() || ''), { timeout: 30000 });
  await planner.click('input[type=button][onclick^="savePlan"]');
  const body = (await (await answered).buffer()).toString('latin1');
  await w.settle();
  return body;
}

function planStamp() {
  return site.sql('SELECT PlanSavedTime FROM KX_Project WHERE ProjectID = 1')[0][0];
}

function planSaveRoad(first, second) {
  return {
    name: `concurrent plan save as ${first} and ${second}`,
    async run(r) {
      const a = await openPlanner(r, first);
      const b = await openPlanner(r, second);
      const confirmText = await b.planner.$eval('#msgConfirm', (e) => e.textContent.trim());
      const before = planStamp();
      await changeFirstHours(a.planner, '12');
      let answer = await savePlan(a.w, a.planner, 0);
      expect(!/\$(confirm|error)\$/.test(answer), `the first save answered ${JSON.stringify(answer.slice(0, 80))}`);
      const stored = planStamp();
      expect(stored !== before, 'the first save stored no plan');
      // The second user's plan is older now: the save asks first, and
      // declined it changes nothing.
      b.w.confirmAnswer = false;
      await changeFirstHours(b.planner, '14');
      answer = await savePlan(b.w, b.planner, 0);
      expect(/\$confirm\$/.test(answer), `the second save answered ${JSON.stringify(answer.slice(0, 80))}`);
      await b.planner.waitForFunction(() => true);
      const asked = b.w.dialogs.filter((d) => d.type === 'confirm');
      expect(asked.length === 1 && asked[0].message.trim() === confirmText,
        `the second save asked ${JSON.stringify(b.w.dialogs)}`);
      expect(planStamp() === stored, 'the declined save stored its plan');
      // Confirmed, it overwrites.
      b.w.confirmAnswer = true;
      const overwritten = b.w.page.waitForResponse((res) => /(^|&)Overwrite=1(&|$)/.test(res.request().postData() || ''),
        { timeout: 30000 });
      await savePlan(b.w, b.planner, 0);
      answer = (await (await overwritten).buffer()).toString('latin1');
      await b.w.settle();
      expect(!/\$(confirm|error)\$/.test(answer), `the confirmed save answered ${JSON.stringify(answer.slice(0, 80))}`);
      expect(planStamp() !== stored, 'the confirmed save stored no plan');
      r.last = b.w.page;
    },
  };
}

// The longest road first, so that the others run beside it.
const all = [
  businessRoad({ expect, click, choose, frameText }),
  ...Object.keys(site.users).map(mainMenuRoad),
  projectMenuRoad('admin'),
  projectMenuRoad('anna'),
  projectAdminRoad('admin'),
  projectAdminRoad('leader'),
  timeMenuRoad('admin'),
  timeMenuRoad('bob'),
  weekOfTimeRoad('anna'),
  extraRoad('bob'),
  newProjectRoad('leader'),
  copyProjectRoad('leader'),
  planSaveRoad('leader', 'admin'),
];

// A frame that navigates while the road reads it or opens it (a frame reloading
// itself on a loaded machine) loses the script context under the road: that
// road is walked once more from the login. Any other failure stands.
const LOST_CONTEXT = /Execution context was destroyed|detached Frame|net::ERR_ABORTED/;

async function runRoad(browser, road, retried = false) {
  const r = new RoadRun(browser, road.name);
  let error = null;
  try {
    await road.run(r);
  } catch (e) {
    error = e;
  }
  if (error && !retried && LOST_CONTEXT.test(String(error && error.message))) {
    await r.finish(null);
    return runRoad(browser, road, true);
  }
  return r.finish(error);
}

module.exports = { all, runRoad };
