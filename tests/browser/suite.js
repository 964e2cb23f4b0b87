// The browser suite: roads of the demo roles and the link check of every
// role, run side by side in one headless Chromium. Prints one line per
// check, the faults found under a failed one, and "N passed, N failed".
'use strict';
const fs = require('fs');
const os = require('os');
const path = require('path');
const puppeteer = require('puppeteer-core');
const site = require('./lib/site');
const { Crawl, withTimeout } = require('./lib/crawl');
const { Pool } = require('./lib/pool');
const roads = require('./roads');

// Tabs at work at once in all (roads and link checks), and tabs per role in
// the link check.
const TABS = Number(process.env.KX_BROWSER_TABS || Math.max(2, os.cpus().length - 2));
const CRAWL_TABS = Number(process.env.KX_CRAWL_TABS || 3);
const ROAD_TIMEOUT = 600000;
const CRAWL_TIMEOUT = 1200000;

function crawlRoots() {
  return [
    { url: site.menuUrl },
    // The time menu, in the navigation frame of the workspace.
    { url: site.menuUrl, steps: [{ path: ['nav'], url: site.programUrl('Nurv_Panel', 'FrameSet=KX') }] },
    // The stand-alone time registration.
    { url: site.programUrl('Nurv_Panel') },
  ];
}

async function main() {
  const only = process.env.KX_BROWSER_ONLY ? new RegExp(process.env.KX_BROWSER_ONLY) : null;
  fs.mkdirSync(site.shots, { recursive: true });
  const profile = fs.mkdtempSync(path.join(os.tmpdir(), 'kxchromium.'));
  const browser = await puppeteer.launch({
    executablePath: process.env.KX_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    userDataDir: profile,
    args: ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
      '--disable-background-networking', '--disable-component-update', '--disable-sync',
      '--disable-dev-shm-usage', '--window-size=1280,900',
      // Tabs in the background keep their timers at full speed.
      '--disable-background-timer-throttling', '--disable-renderer-backgrounding',
      '--disable-backgrounding-occluded-windows', '--disable-extensions', '--mute-audio'],
  });

  const pool = new Pool(TABS);
  const checks = [];
  checks.push({
    name: 'unbuilt-programs.txt names only programs not built',
    run: async () => site.unbuiltProblems,
  });
  // One user of each role: the members' pages differ only by their rows.
  for (const user of ['admin', 'leader', 'anna']) {
    checks.push({
      name: `link check as ${user}`,
      run: async () => {
        const crawl = new Crawl(browser, user, CRAWL_TABS, pool);
        // A link check that runs out of time still reports what it found.
        const finished = await withTimeout(crawl.run(crawlRoots()).then(() => true), CRAWL_TIMEOUT, 'link check')
          .catch((e) => { crawl.fail(`${e.message}; ${crawl.queue.length} pages not opened`); return false; });
        void finished;
        const skipped = [...crawl.skippedUnbuilt].sort().join(' ');
        return { failures: crawl.failures, note: `${crawl.opened} pages opened${skipped ? `; not built yet: ${skipped}` : ''}` };
      },
    });
  }
  for (const road of roads.all) {
    checks.push({ name: road.name, run: () => pool.with(() => withTimeout(roads.runRoad(browser, road), ROAD_TIMEOUT, road.name)) });
  }

  const started = Date.now();
  const results = await Promise.all(checks.filter((c) => !only || only.test(c.name)).map(async (c) => {
    const t0 = Date.now();
    let failures;
    let note = '';
    try {
      const r = await withTimeout(c.run(), 1500000, c.name);
      if (Array.isArray(r)) failures = r;
      else ({ failures, note } = r);
    } catch (e) {
      failures = [e.stack || String(e)];
    }
    const line = `${failures.length ? 'FAIL' : 'ok  '} ${c.name} (${((Date.now() - t0) / 1000).toFixed(1)} s${note ? `; ${note}` : ''})`;
    console.log(line);
    for (const f of failures) console.log(`       ${f.split('\n').join('\n       ')}`);
    return failures.length === 0;
  }));
  await browser.close();
  fs.rmSync(profile, { recursive: true, force: true });
  const passed = results.filter(Boolean).length;
  console.log(`browser suite: ${((Date.now() - started) / 1000).toFixed(1)} s; screenshots in ${site.shots}`);
  console.log(`${passed} passed, ${results.length - passed} failed`);
  process.exit(passed === results.length ? 0 : 1);
}

main().catch((e) => {
  console.error(e.stack || e);
  process.exit(2);
});
