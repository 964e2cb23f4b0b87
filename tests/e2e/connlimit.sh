#!/usr/bin/env bash
# The per-address connection limit: the configuration site-conf.sh writes
# (lighttpd's own limit far above the firewall's per-address one), and,
# where the machine allows (root, network namespaces, nftables with
# connection counts), the limit at work: in a namespace of its own, one
# address that holds its connections has the next one refused, while
# another address is still served.
#
#   tests/e2e/connlimit.sh BUILD
set -uo pipefail
here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
. "$here/../../scripts/lib.sh"
build="$(cd "${1:?usage: connlimit.sh BUILD}" && pwd)"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
conf() { "$KX_ROOT/scripts/site-conf.sh" "$@"; }

# Inside the namespace: PORT LIMIT. Holds LIMIT + 10 connections from
# 127.0.0.1, then asks from 127.0.0.1 and 127.0.0.2.
if [ "${2:-}" = --inside ]; then
  port="$3" limit="$4" held=0 fds=()
  for (( i = 0; i < limit + 10; i++ )); do
    if exec {fd}<>"/dev/tcp/127.0.0.1/$port"; then fds+=("$fd"); held=$((held + 1)); fi
  done 2>/dev/null
  echo "held $held"
  other="$(curl -s -o /dev/null -w '%{http_code}' --max-time 10 --interface 127.0.0.2 "http://127.0.0.1:$port/kx/kx_menu.css")"
  echo "other $other"
  same="$(curl -s -o /dev/null -w '%{http_code}' --max-time 10 --interface 127.0.0.1 "http://127.0.0.1:$port/kx/kx_menu.css")"
  echo "same $same"
  exit 0
fi

tmp="$(mktemp -d /tmp/kxconnlimit.XXXXXX)"
chmod 755 "$tmp"
ns="kxconn$$"
lpid=""
cleanup() {
  [ -n "$lpid" ] && kill "$lpid" 2>/dev/null && wait "$lpid" 2>/dev/null
  ip netns del "$ns" 2>/dev/null
  rm -rf "$tmp"
}
trap cleanup EXIT

# The configuration: the defaults, and a limit set by the environment.
port="$(kx_free_port)"
lighttpd_conf="$(conf "$tmp/site" "$port" "$build")"
grep -qx 'server.max-connections = 2048' <<< "$lighttpd_conf" || fail "lighttpd's limit is not 2048"
grep -qx 'server.max-fds = 16384' <<< "$lighttpd_conf" || fail "lighttpd's descriptors are not 8 per connection"
rules="$(conf --firewall "$port")"
for family in ip ip6; do
  grep -q "tcp dport $port ct state new add @clients[46] { $family saddr ct count over 64 } reject with tcp reset" <<< "$rules" ||
    fail "no $family per-address rule of 64 for port $port"
done
KX_CONN_PER_ADDRESS=5 conf --firewall "$port" | grep -q "ip saddr ct count over 5 }" || fail "KX_CONN_PER_ADDRESS is not the rule's count"
KX_MAX_CONNECTIONS=100 KX_CONN_PER_ADDRESS=50 conf --firewall "$port" >/dev/null 2>&1 &&
  fail "a server limit below 4 times the per-address one was taken"

# The limit at work, where the machine allows it.
why=""
if [ "$(id -u)" != 0 ]; then why="not root"
elif ! command -v nft >/dev/null; then why="nftables is not installed"
elif ! command -v lighttpd >/dev/null || ! command -v curl >/dev/null; then why="lighttpd or curl missing"
elif ! ip netns add "$ns" 2>/dev/null; then why="no network namespaces here"
fi
if [ -z "$why" ]; then
  ip netns exec "$ns" ip link set lo up
  limit=5
  if ! KX_CONN_PER_ADDRESS=$limit conf --firewall "$port" | ip netns exec "$ns" nft -f - 2>"$tmp/nft.err"; then
    why="the kernel refused the ruleset ($(head -n 1 "$tmp/nft.err"))"
  fi
fi
if [ -n "$why" ]; then
  echo "the limit at work is not checked: $why"
else
  printf '%s\n' "$lighttpd_conf" > "$tmp/lighttpd.conf"
  ip netns exec "$ns" lighttpd -D -f "$tmp/lighttpd.conf" &
  lpid=$!
  kx_stop_with $$ kx_kill_server "$lpid" "$tmp/lighttpd.conf"
  if ! ip netns exec "$ns" bash -c "for _ in \$(seq 600); do (exec 3<>/dev/tcp/127.0.0.1/$port) 2>/dev/null && exit 0; sleep 0.1; done; exit 1"; then
    fail "lighttpd did not start in the namespace"
  else
    out="$(ip netns exec "$ns" bash "$0" "$build" --inside "$port" "$limit")"
    echo "$out"
    grep -qx "held $limit" <<< "$out" || fail "one address held other than $limit connections"
    grep -qx "other 200" <<< "$out" || fail "another address was not served while one held its limit"
    grep -qx "same 000" <<< "$out" || fail "the address at its limit got one more connection"
  fi
fi

if [ "$failures" -gt 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
