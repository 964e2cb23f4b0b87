#!/usr/bin/env bash
# Installs what the project needs, builds, starts a throwaway PostgreSQL and
# runs every test through ctest. Two builds of the one tree: the plain one
# (build/) runs every suite with a new process per request, the browser and
# database suites; a build with AddressSanitizer and UndefinedBehaviorSanitizer
# (build-sanitize/, one source per target to keep its compile time down) runs
# the unit suites and every program suite with FastCGI workers. Each suite thus
# runs once in each mode, as before, and every program runs sanitized.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

kx_install_packages
kx_install_browser_tools
# Line tables only (-g1): a third less compile time than full debug
# information, and a failing test's stack still names files and lines.
kx_build "$KX_ROOT/build" -DKX_WERROR=ON -DCMAKE_UNITY_BUILD=ON "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 -g1 -DNDEBUG"
# KX_TEST_PLAIN=1 builds and runs the plain build only (a quick round while
# working; CI runs both).
[ "${KX_TEST_PLAIN:-}" = 1 ] || kx_build "$KX_ROOT/build-sanitize" -DKX_WERROR=ON -DKX_SANITIZE=ON -DCMAKE_UNITY_BUILD=ON
kx_browser_modules "$KX_ROOT/build"

tmp="$(mktemp -d /tmp/kxtest.XXXXXX)"
chmod 755 "$tmp"
port="$(kx_free_port 55432)"
cleanup() {
  kx_pg_stop "$tmp/data"
  rm -rf "$tmp"
}
trap cleanup EXIT

kx_log "starting a throwaway PostgreSQL on port $port"
KX_PG_NOSYNC=1 kx_pg_init "$tmp/data" trust
kx_pg_start "$tmp/data" "$port" "$tmp" "$tmp/postgres.log" \
  "-c listen_addresses= -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300 $KX_PG_SETTINGS"
# Stopped however this script ends (a kill included).
kx_stop_with $$ kx_pg_stop "$tmp/data"

export PGHOST="$tmp" PGPORT="$port" PGUSER=postgres
export KX_TEST_TEMPLATE=kx_template KX_TEST_DEMO_TEMPLATE=kx_demo_template
export KX_ODBC_DRIVER="$(kx_odbc_driver)"
kx_log "loading the template databases"
kx_create_db kx_template
kx_create_db kx_demo_template --demo

kx_log "running the tests (plain build)"
status=0
(cd "$KX_ROOT/build" && ctest --output-on-failure -j "$(nproc)" -LE '^(worker|unit)$' "$@") || status=1

[ "${KX_TEST_PLAIN:-}" = 1 ] && exit $status
# A sanitizer's report ends the program with status 86, which fails its test;
# the driver's own allocation for the connection it keeps is suppressed.
kx_log "running the tests (sanitized build: unit suites and programs as workers)"
export ASAN_OPTIONS="exitcode=86:verify_asan_link_order=0:detect_leaks=1:detect_stack_use_after_return=0"
export LSAN_OPTIONS="exitcode=86:suppressions=$KX_ROOT/tests/support/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="exitcode=86:halt_on_error=1:print_stacktrace=1"
(cd "$KX_ROOT/build-sanitize" && ctest --output-on-failure -j "$(nproc)" -L '^(worker|unit)$' "$@") || status=1
exit $status
