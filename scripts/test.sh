#!/usr/bin/env bash
# Installs what the project needs, builds, starts a throwaway PostgreSQL and
# runs every test through ctest.
set -euo pipefail
. "$(dirname "$0")/lib.sh"

kx_install_packages
kx_install_browser_tools
kx_build "$KX_ROOT/build" -DKX_WERROR=ON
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
kx_pg_init "$tmp/data" trust
kx_pg_start "$tmp/data" "$port" "$tmp" "$tmp/postgres.log" \
  "-c listen_addresses= -c fsync=off -c synchronous_commit=off -c full_page_writes=off -c max_connections=300 $KX_PG_SETTINGS"

export PGHOST="$tmp" PGPORT="$port" PGUSER=postgres
export KX_TEST_TEMPLATE=kx_template KX_TEST_DEMO_TEMPLATE=kx_demo_template
export KX_ODBC_DRIVER="$(kx_odbc_driver)"
kx_log "loading the template databases"
kx_create_db kx_template
kx_create_db kx_demo_template --demo

kx_log "running the tests"
cd "$KX_ROOT/build"
ctest --output-on-failure -j "$(nproc)" "$@"
