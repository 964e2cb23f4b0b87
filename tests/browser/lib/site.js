// The site under test: its address, the programs built for it, the programs
// not built yet, the demo logins and the database behind it.
'use strict';
const fs = require('fs');
const path = require('path');
const { execFileSync } = require('child_process');

const base = process.env.KX_BASE_URL;
const cgiDir = process.env.KX_CGI_DIR;
const unbuiltFile = process.env.KX_UNBUILT;

// Roles of the demo data (db/demo/README.md).
const users = {
  admin: { password: 'Admin2026', role: 1 },
  leader: { password: 'Leader2026', role: 2 },
  anna: { password: 'Anna2026', role: 3 },
  bob: { password: 'Bob2026', role: 3 },
};

const built = new Set(
  fs.readdirSync(cgiDir).filter((f) => f.endsWith('.exe')).map((f) => f.slice(0, -4)));

// One program name a line; blank lines and '#' comments are allowed.
function readUnbuilt() {
  const names = [];
  const problems = [];
  fs.readFileSync(unbuiltFile, 'latin1').split('\n').forEach((line, i) => {
    const name = line.replace(/#.*/, '').trim();
    if (!name) return;
    const where = `${path.basename(unbuiltFile)}:${i + 1}`;
    if (!/^[A-Za-z][A-Za-z0-9_]*$/.test(name)) problems.push(`${where}: "${name}" is not a program name`);
    else if (built.has(name)) problems.push(`${where}: ${name} is built now; remove it from the list`);
    else names.push(name);
  });
  return { names: new Set(names), problems };
}
const unbuiltList = readUnbuilt();
const unbuilt = unbuiltList.names;

// The program a URL of our site names (KX_Panel for
// .../kx/cgi-bin/KX_Panel.exe?...), or null.
function programOf(url) {
  if (!url || !url.startsWith(base + '/')) return null;
  const m = /^\/(?:kx\/)?cgi-bin\/([A-Za-z][A-Za-z0-9_]*)\.exe$/.exec(new URL(url).pathname);
  return m ? m[1] : null;
}

function ours(url) {
  return typeof url === 'string' && url.startsWith(base + '/');
}

// Short form of one of our URLs for reports.
function short(url) {
  return ours(url) ? url.slice(base.length) : url;
}

// A row of psql output, columns split at '|'. The query goes in on standard
// input in the database's code page, as the answer comes back (letters of
// Latin-1 such as å, ö and é).
function sql(query) {
  const out = execFileSync('psql', ['-X', '-A', '-t', '-q', '-v', 'ON_ERROR_STOP=1', '-d', process.env.KX_DB],
    { input: Buffer.from(query, 'latin1'), encoding: 'latin1', env: { ...process.env, PGCLIENTENCODING: 'WIN1252' } });
  return out.split('\n').filter((l) => l !== '').map((l) => l.split('|'));
}

module.exports = {
  base, users, built, unbuilt, unbuiltProblems: unbuiltList.problems, programOf, ours, short, sql,
  shots: process.env.KX_SHOTS,
  loginUrl: `${base}/cgi-bin/ELQ_Login.exe?Caller=KX`,
  menuUrl: `${base}/kx/cgi-bin/KX_Panel.exe`,
  programUrl: (name, query) => `${base}/kx/cgi-bin/${name}.exe${query ? '?' + query : ''}`,
};
