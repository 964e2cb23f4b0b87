#!/usr/bin/env bash
# The site benchmark: lays out the site as the run command does (lighttpd,
# PgBouncer in front of PostgreSQL, the PostgreSQL settings of
# scripts/lib.sh) on the demo data and on a generated large data set, in
# plain CGI mode and in worker mode (when scripts/site-conf.sh offers it),
# and prints one table: page medians, requests/s at 1, 8, 32 and 64 clients,
# parallel time saves and 128 clients at once over many programs, with the
# target ratios of worker against CGI mode. It reports figures; it is not a
# test.
#
#   bench/site/run.sh [BUILD]        (BUILD defaults to build/)
#
# With PGHOST and PGPORT set it uses that cluster (a superuser on its unix
# socket, local trust, like scripts/test.sh's), else it starts a throwaway
# one. Settings:
#   KX_BENCH_LARGE_TEMPLATE  a filled database of that cluster to copy as the
#                            large set (else kx_datagen --size KX_BENCH_SIZE)
#   KX_BENCH_SIZE            kx_datagen size of the large set (large)
#   KX_BENCH_MODES           modes to run ("cgi worker")
#   KX_BENCH_REPEATS         requests per page median (20)
#   KX_BENCH_SECONDS         seconds per throughput figure (3; 0 leaves them out)
#   KX_BENCH_CONNECTIONS     PgBouncer's connections per database (20)
#   KX_BENCH_FLOOD           clients at once over many programs (128)
#   KX_BENCH_SAVERS, KX_BENCH_SAVES  users saving at once, saves each (16, 30)
# The exit status is 1 when a page failed, a save failed or the rows stored
# differ from the saves sent (the ctest entry bench_site_smoke runs it tiny).
set -euo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../../scripts/lib.sh"
. "$here/../common/site.sh"
build="$(cd "${1:-$KX_ROOT/build}" && pwd)"
client="$build/bench/site/kx_bench_site"
datagen="$build/tools/datagen/kx_datagen"
modes="${KX_BENCH_MODES:-cgi worker}"
repeats="${KX_BENCH_REPEATS:-20}"
seconds="${KX_BENCH_SECONDS:-3}"
maxconn="${KX_BENCH_CONNECTIONS:-20}"
flood="${KX_BENCH_FLOOD:-128}"
savers="${KX_BENCH_SAVERS:-16}"
saves="${KX_BENCH_SAVES:-30}"
[ -x "$client" ] || { echo "no $client: build the project first" >&2; exit 1; }

tmp="$(mktemp -d /tmp/kxbench.XXXXXX)"
chmod 755 "$tmp"
results="$tmp/results.tsv"
: > "$results"
tag="$$"
demo="kxbench_demo_$tag"
large="kxbench_large_$tag"
own_cluster=""
lpid=""
cleanup() {
  [ -n "$lpid" ] && kill "$lpid" 2>/dev/null && wait "$lpid" 2>/dev/null || true
  kx_bouncer_stop "$tmp/bouncer"
  if [ -n "$own_cluster" ]; then
    kx_pg_stop "$tmp/data"
  else
    dropdb --if-exists --force "$demo" 2>/dev/null || true
    dropdb --if-exists --force "$large" 2>/dev/null || true
    psql -X -q -d postgres -c "DROP ROLE IF EXISTS kxbench_$tag" 2>/dev/null || true
  fi
  rm -rf "$tmp"
}
trap cleanup EXIT

bench_cluster 56432

# The role the programs log in as, with a generated password.
role="kxbench_$tag"
password="$(openssl rand -hex 16)"
psql -X -q -d postgres -v role="$role" -v pw="$password" <<'SQL' >/dev/null
CREATE ROLE :"role" LOGIN PASSWORD :'pw';
SQL

kx_log "making the demo database"
createdb -E WIN1252 --locale=C -T template0 "$demo"
PGOPTIONS="-c client_min_messages=error" "$KX_ROOT/scripts/db-load.sh" "$demo" --demo >/dev/null
if [ -n "${KX_BENCH_LARGE_TEMPLATE:-}" ]; then
  kx_log "copying $KX_BENCH_LARGE_TEMPLATE as the large database"
  createdb -T "$KX_BENCH_LARGE_TEMPLATE" "$large"
else
  kx_log "making the large database (kx_datagen --size ${KX_BENCH_SIZE:-large}; some minutes)"
  createdb -E WIN1252 --locale=C -T template0 "$large"
  PGOPTIONS="-c client_min_messages=error" "$KX_ROOT/scripts/db-load.sh" "$large" >/dev/null
  "$datagen" --size "${KX_BENCH_SIZE:-large}" | psql -X -q -v ON_ERROR_STOP=1 -d "$large" >/dev/null
fi
for db in "$demo" "$large"; do
  psql -X -q -d "$db" -v role="$role" <<'SQL' >/dev/null
GRANT ALL ON ALL TABLES IN SCHEMA public TO :"role";
GRANT ALL ON ALL SEQUENCES IN SCHEMA public TO :"role";
VACUUM ANALYZE;
SQL
done

bport="$(kx_free_port)"
kx_log "starting PgBouncer on 127.0.0.1:$bport (at most $maxconn connections per database)"
kx_bouncer_start "$tmp/bouncer" "$bport" "$PGHOST" "$PGPORT" "$demo $large" "$maxconn" "$role"

q() { psql -X -A -t -q -d "$1" -c "$2"; }

# What each data set is measured on: the login, a project with many time
# rows, the week's date.
date=2026-12-14
demo_user=admin; demo_pw=Admin2026
demo_project="$(q "$demo" "SELECT ProjectID FROM NURV_TimeTable GROUP BY ProjectID ORDER BY COUNT(*) DESC, ProjectID LIMIT 1")"
large_user=u00001; large_pw=bench2026
large_project="$(q "$large" "SELECT ProjectID FROM NURV_TimeTable WHERE RegDate >= DATE '$date' - 90 GROUP BY ProjectID ORDER BY COUNT(*) DESC, ProjectID LIMIT 1")"
# KX_BENCH_SAVERS users of the large set, each with a part he may register on.
q "$large" "SELECT DISTINCT ON (m.UserName) m.UserName || ' bench2026 ' || m.ProjectID || ' ' || m.PhaseID || ' ' || m.PartID
  FROM KX_Project_Phase_Part_Members m JOIN KX_Project p ON p.ProjectID = m.ProjectID AND p.State IN (1, 2)
  JOIN KX_Project_Phase f ON f.ProjectID = m.ProjectID AND f.PhaseID = m.PhaseID AND f.State > 0
  JOIN KX_Project_Phase_Part t ON t.ProjectID = m.ProjectID AND t.PhaseID = m.PhaseID AND t.PartID = m.PartID AND t.State > 0
  JOIN KX_Users u ON u.UserName = m.UserName AND u.Active_Status = 1
  WHERE m.UserName <> 'u00001' ORDER BY m.UserName, m.ProjectID, m.PhaseID, m.PartID LIMIT $savers" > "$tmp/targets.txt"

# Runs one site: MODE SET DB; leaves lighttpd's pid in lpid.
start_site() { bench_site_start "$1" kxbench "$3" "$tmp/site-$1-$2"; }

stop_site() {
  [ -n "$lpid" ] && kill "$lpid" 2>/dev/null && wait "$lpid" 2>/dev/null || true
  lpid=""
}

# The most connections the database held while a command ran.
peak_connections() {
  local db="$1" peak=0 n; shift
  "$@" >&2 &
  local cpid=$!
  while kill -0 "$cpid" 2>/dev/null; do
    n="$(q postgres "SELECT COUNT(*) FROM pg_stat_activity WHERE datname = '$db'")"
    [ "$n" -gt "$peak" ] && peak="$n"
    sleep 0.1
  done
  wait "$cpid"
  echo "$peak"
}

for mode in $modes; do
  for set in demo large; do
    if [ "$set" = demo ]; then db="$demo" user="$demo_user" pw="$demo_pw" project="$demo_project"
    else db="$large" user="$large_user" pw="$large_pw" project="$large_project"; fi
    kx_log "$mode mode, $set data"
    start_site "$mode" "$set" "$db" || continue
    t="$mode/$set"
    "$client" pages "$site_port" "$t" "$user" "$pw" "$project" "$date" "$results" "$repeats"
    if [ "$seconds" != 0 ]; then
      "$client" throughput "$site_port" "$t" "$user" "$pw" "$date" "$results" "$seconds"
    fi
    peak="$(peak_connections "$db" "$client" flood "$site_port" "$t" "$user" "$pw" "$project" "$flood" "$results")"
    printf '%s\tflood: most database connections\t%s\n%s\tdatabase connections allowed\t%s\n' \
      "$t" "$peak" "$t" "$maxconn" >> "$results"
    if [ "$set" = large ]; then
      "$client" saves "$site_port" "$t" "$tmp/targets.txt" 2026-12-15 "$saves" "$results"
      stored="$(q "$db" "SELECT COUNT(*) FROM NURV_TimeTable WHERE Comments LIKE 'kxbench $t %'")"
      dups="$(q "$db" "SELECT COUNT(*) - COUNT(DISTINCT (UserName, RegDate, DayPos)) FROM NURV_TimeTable WHERE RegDate = '2026-12-15'")"
      printf '%s\tsaves: rows stored\t%s\n%s\tsaves: duplicate positions\t%s\n' "$t" "$stored" "$t" "$dups" >> "$results"
    fi
    stop_site
  done
done

echo
echo "Site benchmark ($(nproc) cores; PgBouncer pool $maxconn per database; times in ms, medians of $repeats requests)"
"$client" report "$results"
