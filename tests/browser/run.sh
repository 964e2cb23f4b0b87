#!/usr/bin/env bash
# The browser suite: lays out a site as the run command does (lighttpd,
# mod_cgi, the programs as www-data when run as root), on its own copy of the
# demo database and a free port, and drives headless Chromium through it.
#
#   tests/browser/run.sh BUILD FAKECLOCK
#
# FAKECLOCK is the preloaded clock of the tests (tests/support/FakeClock.cpp).
#
# Needs the PostgreSQL environment of scripts/test.sh (PGHOST, PGPORT, PGUSER,
# KX_TEST_DEMO_TEMPLATE, KX_ODBC_DRIVER), chromium (KX_CHROMIUM) and the
# suite's node modules in BUILD/browser-suite (scripts/test.sh installs them).
# Screenshots go to BUILD/browser-shots.
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../../scripts/lib.sh"
build="$(cd "${1:?usage: run.sh BUILD FAKECLOCK}" && pwd)"
fakeclock="${2:?usage: run.sh BUILD FAKECLOCK}"
chromium="${KX_CHROMIUM:-/usr/bin/chromium}"
modules="$build/browser-suite/node_modules"

for need in lighttpd node psql createdb; do
  command -v "$need" >/dev/null || { echo "browser suite: $need is not installed (run scripts/test.sh)" >&2; exit 1; }
done
[ -x "$chromium" ] || { echo "browser suite: no chromium at $chromium (run scripts/test.sh)" >&2; exit 1; }
[ -d "$modules/puppeteer-core" ] || { echo "browser suite: no node modules in $modules (run scripts/test.sh)" >&2; exit 1; }

tmp="$(mktemp -d /tmp/kxbrowser.XXXXXX)"
chmod 755 "$tmp"
db="kxb_$$_${RANDOM}"
site="$tmp/site"
lpid=""
cleanup() {
  [ -n "$lpid" ] && kill "$lpid" 2>/dev/null && wait "$lpid" 2>/dev/null || true
  dropdb --if-exists --force "$db" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

createdb -T "${KX_TEST_DEMO_TEMPLATE:-kx_demo_template}" "$db"
mkdir -p "$site"
port="$(kx_free_port)"
"$KX_ROOT/scripts/site-conf.sh" "$site" "$port" "$build" > "$site/lighttpd.conf"
# The roads are a week in December 2026 (the demo data ends on its Monday):
# the programs' clock starts at Tuesday morning of that week and runs on,
# whatever the day the suite runs.
clock="${KX_BROWSER_CLOCK:-2026-12-15 09:00}"
offset=$(( $(date -d "$clock" +%s) - $(date +%s) ))
[ -r "$fakeclock" ] || { echo "browser suite: no fake clock at $fakeclock" >&2; exit 1; }
sed -i "s|\"KX_REGISTRY_FILE\" => \"\([^\"]*\)\"|&, \"LD_PRELOAD\" => \"$fakeclock\", \"KX_FAKE_OFFSET\" => \"$offset\"|" \
  "$site/lighttpd.conf"
if [ "$(id -u)" = 0 ]; then
  cat >> "$site/lighttpd.conf" <<CONF
server.username = "www-data"
server.groupname = "www-data"
CONF
  chown www-data:www-data "$site/run" "$site/tmp"  # the workers' sockets, request bodies
fi
cat > "$site/etc/odbc.ini" <<INI
[kxbrowser]
Driver = ${KX_ODBC_DRIVER:-$(kx_odbc_driver)}
Servername = ${PGHOST:-/var/run/postgresql}
Port = ${PGPORT:-5432}
Database = $db
ConnSettings = SET client_encoding TO 'WIN1252'
UseServerSidePrepare = 0
INI
# The user manuals are installation content, not built here; stand-ins let
# the about page's manual links be followed.
for lang in $(psql -X -A -t -q -d "$db" -c "SELECT LanguageID FROM ELQ_Languages"); do
  printf '%%PDF-1.4\n%% manual stand-in\n%%%%EOF\n' > "$site/htdocs/kx/manual_KX_$lang.pdf"
done
kx_site_config "$site" kxbrowser "${PGUSER:-postgres}" x
kx_demo_documents "$site/data/docs"
if [ "$(id -u)" = 0 ]; then
  chown -R www-data:www-data "$site/export" "$site/data" "$site/log"
fi

lighttpd -tt -f "$site/lighttpd.conf" >/dev/null
lighttpd -D -f "$site/lighttpd.conf" &
lpid=$!
# Ends with the suite, a ctest timeout (SIGKILL) included.
kx_stop_with $$ kx_kill_server "$lpid" "$site/lighttpd.conf"
kx_wait_port "$port" || { echo "browser suite: lighttpd did not start" >&2; tail -n 20 "$site/log/lighttpd-error.log" >&2; exit 1; }

status=0
PUPPETEER_SKIP_DOWNLOAD=1 NODE_PATH="$modules" \
KX_BASE_URL="http://127.0.0.1:$port" KX_DB="$db" KX_CHROMIUM="$chromium" \
KX_CGI_DIR="$build/cgi-bin" KX_SHOTS="$build/browser-shots" KX_SITE="$site" \
KX_UNBUILT="$here/unbuilt-programs.txt" \
  node "$here/suite.js" || status=$?
if [ "$status" != 0 ] && [ -s "$site/log/lighttpd-error.log" ]; then
  echo "--- lighttpd error log (last lines)"
  tail -n 20 "$site/log/lighttpd-error.log"
fi
exit "$status"
