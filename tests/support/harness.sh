#!/usr/bin/env bash
# The test harnesses' own helpers (scripts/lib.sh): a free port lies below
# the kernel's range of outgoing ports and is no port a socket holds, and a
# server started beside a test ends when the test is killed by SIGKILL (as
# ctest does at a timeout), its trap never run.
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

read -r first _ < /proc/sys/net/ipv4/ip_local_port_range
for start in "" 10000 "$first" 65535 1; do
  port="$(kx_free_port $start)" || { fail "no free port from '$start'"; continue; }
  [ "$port" -ge 1024 ] && [ "$port" -lt "$first" ] || fail "port $port from '$start' is not below $first"
done

# A port held by a listening socket is skipped, even when asked for.
tmp="$(mktemp -d /tmp/kxharness.XXXXXX)"
trap 'rm -rf "$tmp"' EXIT
held="$(kx_free_port)"
if command -v python3 >/dev/null; then
  python3 -c "import socket,time,sys; s=socket.socket(); s.bind(('127.0.0.1',$held)); s.listen(); open(sys.argv[1],'w').close(); time.sleep(30)" "$tmp/up" &
  listener=$!
  for _ in $(seq 100); do [ -f "$tmp/up" ] && break; sleep 0.1; done
  got="$(kx_free_port "$held")"
  [ "$got" != "$held" ] || fail "kx_free_port $held gave the held port"
  kill "$listener" 2>/dev/null
else
  echo "no python3: the held-port check is skipped"
fi

# A test that starts a server with a watchdog, killed by SIGKILL with its
# process group: the server ends within seconds.
cat > "$tmp/server.sh" <<'SH'
trap 'kill $! 2>/dev/null; exit 0' TERM
sleep 300 & wait
SH
setsid bash -c '. "$1/scripts/lib.sh"; bash "$2/server.sh" & echo $! > "$2/server.pid"; kx_stop_with $$ kx_kill_server $! "$2/server.sh"; touch "$2/started"; sleep 300' \
  _ "$KX_ROOT" "$tmp" >/dev/null 2>&1 &
owner=$!
for _ in $(seq 100); do [ -f "$tmp/started" ] && break; sleep 0.1; done
server="$(cat "$tmp/server.pid")"
kill -0 "$server" 2>/dev/null || fail "the server did not start"
# Its whole process group, as timeout(1) kills (ctest kills the process).
kill -9 -- -"$owner"
wait "$owner" 2>/dev/null
for _ in $(seq 100); do kill -0 "$server" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$server" 2>/dev/null; then fail "the server outlived its killed test"; kill "$server"; fi

if [ "$failures" -gt 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
