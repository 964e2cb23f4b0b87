#!/usr/bin/env bash
# A site laid out as run.sh lays it out (the production cluster's rules,
# PgBouncer, lighttpd with FastCGI workers) on a copy of the demo data, in a
# temporary folder on free ports. A few users save time rows in a loop while
# PostgreSQL is stopped and started and PgBouncer is killed and started.
# Checks: every save is answered within seconds, either as saved (its row is
# there once) or with the outage page (status 503, never the login page)
# whose outcome the rows bear out; the sessions stay valid; the site saves
# again within seconds of the database's return; every program answers
# afterwards.
#
#   tests/outage/site.sh BUILD     (KX_KEEP=1 keeps the temporary folder and its logs)
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../../scripts/lib.sh"
build="$(cd "${1:?usage: site.sh BUILD}" && pwd)"

if [ "$(id -u)" != 0 ]; then echo "needs root (the cluster runs as postgres, the site as www-data); skipped"; exit 0; fi
command -v lighttpd >/dev/null && command -v pgbouncer >/dev/null && command -v curl >/dev/null ||
  { echo "lighttpd, pgbouncer or curl missing; skipped"; exit 0; }
kx_web_user www-data || exit 1


tmp="$(mktemp -d /tmp/kxoutage.XXXXXX)"
chmod 755 "$tmp"
lpid=""
cleanup() {
  touch "$tmp/stop"
  [ -n "$lpid" ] && kill "$lpid" 2>/dev/null && wait "$lpid" 2>/dev/null
  kx_bouncer_stop "$tmp/bouncer"
  kx_pg_stop "$tmp/data"
  if [ -n "${KX_KEEP:-}" ]; then echo "kept $tmp"; else rm -rf "$tmp"; fi
}
trap cleanup EXIT

failures=0
# The bounds leave room for a loaded two-core machine running other suites:
# the programs answer an outage within PgBouncer's wait (5 s) and a connect
# timeout, and save again on the first request after the database is back.
answer_most="${KX_OUTAGE_ANSWER_MOST:-25}"
back_most="${KX_OUTAGE_BACK_MOST:-15}"
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
now() { date +%s.%N; }

pgport="$(kx_free_port)"
bport="$(kx_free_port)"
wport="$(kx_free_port)"
pw="$(openssl rand -hex 16)"
pgopts="-c listen_addresses=127.0.0.1 -c fsync=off -c synchronous_commit=off -c full_page_writes=off $KX_PG_SETTINGS"

kx_log "cluster on $pgport, PgBouncer on $bport, site on $wport"
kx_pg_init_secure "$tmp/data"
kx_pg_secure "$tmp/data" "$tmp/sock" kx
kx_pg_start "$tmp/data" "$pgport" "$tmp/sock" "$tmp/postgres.log" "$pgopts" || exit 1
# The servers end with the test, a ctest timeout (SIGKILL) included; these
# also stop what was started again during the test.
kx_stop_with $$ kx_pg_stop "$tmp/data"
kx_stop_with $$ kx_bouncer_stop "$tmp/bouncer"
export PGHOST="$tmp/sock" PGPORT="$pgport" PGUSER=postgres
kx_pg_app_role kx "$pw"
kx_pg_app_database kx kx >/dev/null
# The schema and demo data of this checkout (a template database of another
# cluster may be older than the programs).
kx_as_postgres env PGUSER=kx PGOPTIONS="-c client_min_messages=error" "$KX_ROOT/scripts/db-load.sh" kx --demo >/dev/null || exit 1
q() { kx_as_postgres psql -X -Atq -d kx -c "$1"; }

kx_bouncer_start "$tmp/bouncer" "$bport" "$tmp/sock" "$pgport" kx 4 kx || exit 1

site="$tmp/site"
KX_SERVE=worker "$KX_ROOT/scripts/site-conf.sh" "$site" "$wport" "$build" > "$tmp/lighttpd.conf"
printf 'server.username = "www-data"\nserver.groupname = "www-data"\n' >> "$tmp/lighttpd.conf"
kx_site_odbc "$site" kx "$bport" kx
kx_site_config "$site" kx kx "$pw"
chown -R www-data:www-data "$site/export" "$site/data" "$site/log" "$site/run" "$site/tmp"
lighttpd -D -f "$tmp/lighttpd.conf" &
lpid=$!
kx_stop_with $$ kx_kill_server "$lpid" "$tmp/lighttpd.conf"
kx_wait_port "$wport" || { fail "lighttpd did not start"; exit 1; }
url="http://127.0.0.1:$wport"

# The savers: demo users, each with a part of a running project he may
# register on.
q "SELECT DISTINCT ON (m.UserName) m.UserName || ' ' || m.ProjectID || ' ' || m.PhaseID || ' ' || m.PartID
   FROM KX_Project_Phase_Part_Members m JOIN KX_Project p ON p.ProjectID = m.ProjectID AND p.State IN (1, 2)
   JOIN KX_Project_Phase f ON f.ProjectID = m.ProjectID AND f.PhaseID = m.PhaseID AND f.State > 0
   JOIN KX_Project_Phase_Part t ON t.ProjectID = m.ProjectID AND t.PhaseID = m.PhaseID AND t.PartID = m.PartID AND t.State > 0
   JOIN KX_Users u ON u.UserName = m.UserName AND u.Active_Status = 1
   WHERE m.UserName IN ('admin', 'leader', 'anna', 'bob') ORDER BY m.UserName, m.ProjectID, m.PhaseID, m.PartID" > "$tmp/savers"
declare -A password=([admin]=Admin2026 [leader]=Leader2026 [anna]=Anna2026 [bob]=Bob2026)
[ "$(wc -l < "$tmp/savers")" -ge 2 ] || { fail "no savers found"; exit 1; }

login() {
  curl -s -D - -o /dev/null -H "Origin: $url" --data "UserName=$1&PassWord=${password[$1]}&Caller=KX_Info.exe" \
    "$url/cgi-bin/ELQ_Login.exe" | sed -n 's/^Set-Cookie: \(SessionID=[0-9a-f]*\|KX_Lang=[A-Z]*\);.*/\1/p' | paste -sd';'
}

# saver USER PROJECT PHASE PART: saves until $tmp/stop exists; one line a
# save: user, number, start, end, status; the answer in ans/USER.N.
mkdir -p "$tmp/ans"
saver() {
  local user=$1 project=$2 phase=$3 part=$4 cookie i=0 t0 code
  cookie="$(cat "$tmp/cookie.$user")"
  while [ ! -f "$tmp/stop" ]; do
    i=$((i + 1))
    t0="$(now)"
    code="$(curl -s -o "$tmp/ans/$user.$i" -w '%{http_code}' --max-time 60 -H "Origin: $url" -b "$cookie" \
      --data "Action=Insert&Registered=1&FrameSet=KX&RegDate=2027-03-01&ProjectID=$project&PhaseID=$phase&PartID=$part&TimeType=0&Hours=0&Minutes=15&Comments=outage+$user+$i" \
      "$url/kx/cgi-bin/Nurv_Logbook.exe")"
    echo "$user $i $t0 $(now) $code" >> "$tmp/saves"
    sleep 0.2
  done
}

while read -r user project phase part; do
  login "$user" > "$tmp/cookie.$user"
  [ -s "$tmp/cookie.$user" ] || { fail "login of $user"; curl -s -i -H "Origin: $url" --data "UserName=$user&PassWord=${password[$user]}&Caller=KX_Info.exe" "$url/cgi-bin/ELQ_Login.exe" | head -12; }
done < "$tmp/savers"
[ "$failures" = 0 ] || exit 1
pids=()
while read -r user project phase part; do
  saver "$user" "$project" "$phase" "$part" &
  pids+=($!)
done < "$tmp/savers"

# back_within SINCE: seconds from SINCE to the first save that started
# after it and was answered as saved.
back_within() {
  local since=$1 _
  for _ in $(seq 300); do
    local t
    t="$(awk -v s="$since" '$3 > s && $5 == 200 { print $4 - s; exit }' "$tmp/saves" 2>/dev/null)"
    [ -n "$t" ] && { echo "$t"; return; }
    sleep 0.1
  done
  echo 999
}

sleep 3
kx_log "stopping PostgreSQL"
pg_down="$(now)"
kx_pg_stop "$tmp/data"
sleep 8
kx_pg_start "$tmp/data" "$pgport" "$tmp/sock" "$tmp/postgres.log" "$pgopts"
pg_up="$(now)"
back="$(back_within "$pg_up")"
kx_log "saves again $back s after PostgreSQL is back"
awk -v b="$back" -v m="$back_most" 'BEGIN { exit !(b <= m) }' || fail "PostgreSQL back: no save went through within $back_most s ($back)"

sleep 2
kx_log "killing PgBouncer"
bouncer_down="$(now)"
kill -9 "$(cat "$tmp/bouncer/pgbouncer.pid")"
sleep 5
kx_bouncer_start "$tmp/bouncer" "$bport" "$tmp/sock" "$pgport" kx 4 kx || fail "PgBouncer did not start again"
bouncer_up="$(now)"
back="$(back_within "$bouncer_up")"
kx_log "saves again $back s after PgBouncer is back"
awk -v b="$back" -v m="$back_most" 'BEGIN { exit !(b <= m) }' || fail "PgBouncer back: no save went through within $back_most s ($back)"
sleep 2
touch "$tmp/stop"
wait "${pids[@]}"

# Every answer against the rows.
q "SELECT Comments, COUNT(*) FROM NURV_TimeTable WHERE Comments LIKE 'outage %' GROUP BY Comments" |
  sed 's/^outage \([a-z]*\) \([0-9]*\)|/\1 \2 /' > "$tmp/rows"
declare -A rows=()
while read -r user i n; do rows["$user.$i"]=$n; done < "$tmp/rows"
declare -A seen=()
in_outage=0
while read -r user i t0 t1 code; do
  n="${rows[$user.$i]:-0}"
  seen["$user.$i"]=1
  body="$tmp/ans/$user.$i"
  took="$(awk -v a="$t0" -v b="$t1" 'BEGIN { printf "%.1f", b - a }')"
  awk -v t="$took" -v m="$answer_most" 'BEGIN { exit !(t <= m) }' || fail "save $user $i took $took s"
  [ "$n" -le 1 ] || fail "save $user $i stored $n times"
  if [ "$code" = 200 ] && ! grep -q 'class="error"' "$body"; then
    [ "$n" = 1 ] || fail "save $user $i answered as saved, $n rows"
  elif [ "$code" = 503 ] && grep -q 'id="databaseLoss"' "$body"; then
    in_outage=$((in_outage + 1))
    # In the user's language (leader's is Swedish), from the cookie the
    # login set: the session cannot be read.
    if [ "$user" = leader ]; then
      grep -aq 'Inget sparades\|sparades, men\|medan du sparade' "$body" || fail "save $user $i: not in Swedish: $(head -c 300 "$body")"
    elif ! grep -aq 'Nothing was saved\|was saved, but\|could not be confirmed' "$body"; then
      fail "save $user $i: not in English: $(head -c 300 "$body")"
    fi
    grep -aq 'go back\|g. tillbaka' "$body" && fail "save $user $i: a save is told to go back"
    if grep -aq 'Nothing was saved\|Inget sparades' "$body"; then
      [ "$n" = 0 ] || fail "save $user $i: 'nothing saved', $n rows"
    elif grep -aq 'was saved, but\|sparades, men' "$body"; then
      [ "$n" = 1 ] || fail "save $user $i: 'saved but not shown', $n rows"
    elif ! grep -aq 'could not be confirmed\|medan du sparade' "$body"; then
      fail "save $user $i: 503 without an outcome: $(head -c 300 "$body")"
    fi
  else
    fail "save $user $i: status $code: $(head -c 300 "$body")"
  fi
done < "$tmp/saves"
for key in "${!rows[@]}"; do [ -n "${seen[$key]:-}" ] || fail "row of save $key that was never sent"; done
total="$(wc -l < "$tmp/saves")"
kx_log "$total saves, $in_outage answered with the outage page"
[ "$in_outage" -ge 2 ] || fail "only $in_outage saves met the outage"

# The sessions hold, and every program answers (not 503, not the login).
while read -r user _; do
  code="$(curl -s -o "$tmp/info" -w '%{http_code}' -b "$(cat "$tmp/cookie.$user")" "$url/kx/cgi-bin/KX_Info.exe")"
  { [ "$code" = 200 ] && ! grep -q ELQ_Login "$tmp/info"; } || fail "session of $user after the outage: $code"
done < "$tmp/savers"
admin_cookie="$(cat "$tmp/cookie.admin" 2>/dev/null || login admin)"
for exe in "$site"/htdocs/kx/cgi-bin/*.exe; do
  name="$(basename "$exe")"
  code="$(curl -s -D "$tmp/h" -o /dev/null -w '%{http_code}' --max-time 60 -b "$admin_cookie" "$url/kx/cgi-bin/$name")"
  if [ "$code" = 503 ] || [ "$code" = 000 ] || grep -qi '^Location:.*ELQ_Login' "$tmp/h"; then
    fail "$name after the outage: status $code"
  fi
done

if [ "$failures" -gt 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
