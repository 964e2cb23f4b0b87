#!/usr/bin/env bash
# The large-bodies benchmark: lays out the site as the run command does
# (lighttpd, the programs as FastCGI workers, PgBouncer in front of
# PostgreSQL) on the demo data and has kx_bench_bodies time a user's login
# while clients from many addresses send 1 MB bodies to the login, KX_Info,
# Nurv_Logbook and the document cabinet and leave, and in the 10 s after
# they stop, with the most descriptors lighttpd held. It reports figures; it
# is not a test.
#
#   bench/bodies/run.sh [BUILD]        (BUILD defaults to build/)
#
# With PGHOST and PGPORT set it uses that cluster (a superuser on its unix
# socket, local trust), else it starts a throwaway one. Settings:
#   KX_BENCH_CLIENTS   addresses sending large bodies (40)
#   KX_BENCH_CONNECTIONS  connections each of them holds at once (32)
#   KX_BENCH_SECONDS   seconds of the flood (20)
#   KX_BENCH_MODE      worker or cgi (worker)
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../../scripts/lib.sh"
. "$here/../common/site.sh"
build="$(cd "${1:-$KX_ROOT/build}" && pwd)"
client="$build/bench/bodies/kx_bench_bodies"
mode="${KX_BENCH_MODE:-worker}"
[ -x "$client" ] || { echo "no $client: build the project first" >&2; exit 1; }

tmp="$(mktemp -d /tmp/kxbodies.XXXXXX)"
chmod 755 "$tmp"
tag="$$"
demo="kxbodies_demo_$tag"
role="kxbodies_$tag"
own_cluster=""
lpid=""
cleanup() {
  [ -n "$lpid" ] && kill "$lpid" 2>/dev/null && wait "$lpid" 2>/dev/null || true
  kx_bouncer_stop "$tmp/bouncer"
  if [ -n "$own_cluster" ]; then
    kx_pg_stop "$tmp/data"
  else
    dropdb --if-exists --force "$demo" 2>/dev/null || true
    psql -X -q -d postgres -c "DROP ROLE IF EXISTS $role" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

bench_cluster 56532

password="$(openssl rand -hex 16)"
psql -X -q -d postgres -v role="$role" -v pw="$password" <<'SQL' >/dev/null
CREATE ROLE :"role" LOGIN PASSWORD :'pw';
SQL
kx_log "making the demo database"
createdb -E WIN1252 --locale=C -T template0 "$demo"
PGOPTIONS="-c client_min_messages=error" "$KX_ROOT/scripts/db-load.sh" "$demo" --demo >/dev/null
psql -X -q -d "$demo" -v role="$role" <<'SQL' >/dev/null
GRANT ALL ON ALL TABLES IN SCHEMA public TO :"role";
GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO :"role";
SQL

bport="$(kx_free_port)"
kx_bouncer_start "$tmp/bouncer" "$bport" "$PGHOST" "$PGPORT" "$demo" 20 "$role"

bench_site_start "$mode" kxbodies "$demo" "$tmp/site" || exit 1
wport="$site_port"
kx_log "$mode mode: the login under ${KX_BENCH_CLIENTS:-40} addresses sending large bodies"
grep -E '^server\.max-(connections|fds)' "$tmp/site/lighttpd.conf" | sed 's/^/  /'
"$client" "$wport" admin Admin2026 "${KX_BENCH_CLIENTS:-40}" "${KX_BENCH_SECONDS:-20}" \
  "${KX_BENCH_CONNECTIONS:-32}" "$lpid"
