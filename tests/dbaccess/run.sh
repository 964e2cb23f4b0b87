#!/usr/bin/env bash
# Makes a throwaway cluster with the steps run.sh uses (kx_pg_init_secure,
# kx_pg_secure, kx_pg_app_role, kx_pg_app_database) and tries to get past
# them: as the web server's user over the socket and over TCP, as root over
# the socket, and as the programs' role. The same checks run once more on a
# cluster first made the old way (trusting every local connection) and then
# secured, as run.sh does to a var/ folder it finds.
set -uo pipefail
. "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib.sh"

if [ "$(id -u)" != 0 ]; then
  echo "needs root (runs the cluster as postgres and clients as www-data); skipped"
  exit 0
fi
kx_web_user www-data || exit 1

# Throwaway clusters: initdb and the server need not wait for the disk.
export KX_PG_NOSYNC=1
tmp="$(mktemp -d /tmp/kxdbaccess.XXXXXX)"
chmod 755 "$tmp"
failures=0
cleanup() {
  kx_pg_stop "$tmp/old/data"
  kx_pg_stop "$tmp/new/data"
  rm -rf "$tmp"
}
trap cleanup EXIT

fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

# expect_refused WHAT COMMAND...: the command must fail.
expect_refused() {
  local what="$1" out; shift
  if out="$("$@" 2>&1)"; then fail "$what: allowed ($out)"; else pass "$what: refused (${out%%$'\n'*})"; fi
}
# expect_ok WHAT COMMAND...
expect_ok() {
  local what="$1" out; shift
  if out="$("$@" 2>&1)"; then pass "$what"; else fail "$what: $out"; fi
}

as_web() { runuser -u www-data -- env -u PGHOST -u PGPORT -u PGUSER -u PGPASSWORD "$@"; }

# check_cluster NAME SOCK PORT PASSWORD
check_cluster() {
  local name="$1" sock="$2" port="$3" pw="$4"
  echo "--- $name"
  # The socket folder: not reachable by www-data, not writable by others.
  local mode
  mode="$(stat -c '%U %a' "$sock")"
  [ "$mode" = "postgres 700" ] && pass "socket folder is postgres's alone" || fail "socket folder is '$mode'"
  expect_refused "www-data as postgres over the socket" \
    as_web psql -X -w -h "$sock" -p "$port" -U postgres -d postgres -c 'SELECT 1'
  expect_refused "www-data as kx over the socket" \
    as_web psql -X -w -h "$sock" -p "$port" -U kx -d kx -c 'SELECT 1'
  # Even one who reaches the socket is no OS user postgres: peer refuses.
  expect_refused "root as postgres over the socket" \
    env -u PGPASSWORD psql -X -w -h "$sock" -p "$port" -U postgres -d postgres -c 'SELECT 1'
  expect_refused "www-data as postgres over TCP, no password" \
    as_web psql -X -w -h 127.0.0.1 -p "$port" -U postgres -d postgres -c 'SELECT 1'
  expect_refused "www-data as postgres over TCP with the programs' password" \
    as_web env PGPASSWORD="$pw" psql -X -w -h 127.0.0.1 -p "$port" -U postgres -d postgres -c 'SELECT 1'
  expect_refused "www-data as postgres over TCP, empty password" \
    as_web env PGPASSWORD= psql -X -w -h 127.0.0.1 -p "$port" -U postgres -d postgres -c 'SELECT 1'
  expect_refused "kx over TCP with a wrong password" \
    as_web env PGPASSWORD=wrong psql -X -w -h 127.0.0.1 -p "$port" -U kx -d kx -c 'SELECT 1'
  # The programs' role: what it may do, and what it may not.
  kxsql() { as_web env PGPASSWORD="$pw" psql -X -w -v ON_ERROR_STOP=1 -Atq -h 127.0.0.1 -p "$port" -U kx -d kx "$@"; }
  expect_ok "kx logs in over TCP with its password and writes its tables" \
    kxsql -c 'INSERT INTO probe VALUES (1); SELECT count(*) FROM probe'
  expect_refused "kx: COPY TO PROGRAM" kxsql -c "COPY (SELECT 1) TO PROGRAM 'id'"
  expect_refused "kx: COPY FROM PROGRAM" kxsql -c "COPY probe FROM PROGRAM 'echo 2'"
  expect_refused "kx: COPY TO a server file" kxsql -c "COPY probe TO '/tmp/kxdbaccess-probe'"
  expect_refused "kx: pg_read_file" kxsql -c "SELECT pg_read_file('/etc/passwd')"
  expect_refused "kx: CREATE ROLE" kxsql -c "CREATE ROLE kxintruder"
  expect_refused "kx: CREATE DATABASE" kxsql -c "CREATE DATABASE kxintruder"
  expect_refused "kx: ALTER ROLE kx SUPERUSER" kxsql -c "ALTER ROLE kx SUPERUSER"
  expect_refused "kx: a function in an untrusted language" \
    kxsql -c "CREATE FUNCTION kxsh() RETURNS void LANGUAGE c AS 'libc', 'system'"
  local attrs
  attrs="$(kx_as_postgres psql -X -Atq -h "$sock" -p "$port" -d postgres -c \
    "SELECT rolsuper, rolcreaterole, rolcreatedb, rolreplication, rolbypassrls,
            (SELECT count(*) FROM pg_auth_members m WHERE m.member = r.oid)
     FROM pg_roles r WHERE rolname = 'kx'")"
  [ "$attrs" = "f|f|f|f|f|0" ] && pass "kx holds no special rights nor roles" || fail "kx's rights: $attrs"
  local owner
  owner="$(kx_as_postgres psql -X -Atq -h "$sock" -p "$port" -d postgres -c \
    "SELECT pg_get_userbyid(datdba) FROM pg_database WHERE datname = 'kx'")"
  [ "$owner" = postgres ] && pass "the database is postgres's" || fail "the database belongs to $owner"
}

# setup NAME AUTHSTYLE: a cluster in $tmp/NAME; AUTHSTYLE old makes it the way
# run.sh once did (local trust, a kx role that owned its database and could
# make databases) before the secure steps run over it.
setup() {
  local name="$1" style="$2" dir="$tmp/$1" port pw
  port="$(kx_free_port)"
  pw="$(openssl rand -hex 16)"
  mkdir -p "$dir"
  chmod 755 "$dir"
  if [ "$style" = old ]; then
    kx_pg_init "$dir/data" trust
    mkdir -p "$dir/sock"
    chmod 777 "$dir/sock"
    kx_pg_start "$dir/data" "$port" "$dir/sock" "$dir/postgres.log" "-c listen_addresses=127.0.0.1 -c fsync=off"
    kx_stop_with $$ kx_pg_stop "$dir/data"
    PGHOST="$dir/sock" PGPORT="$port" kx_as_postgres psql -X -q -d postgres \
      -c "CREATE ROLE kx LOGIN CREATEDB PASSWORD 'old'" -c "CREATE DATABASE kx OWNER kx" -c "GRANT pg_execute_server_program TO kx" >/dev/null
    kx_pg_stop "$dir/data"
  else
    kx_pg_init_secure "$dir/data"
  fi
  kx_pg_secure "$dir/data" "$dir/sock" kx
  kx_pg_start "$dir/data" "$port" "$dir/sock" "$dir/postgres.log" "-c listen_addresses=127.0.0.1 -c fsync=off"
  # Stopped with the test, a ctest timeout (SIGKILL) included.
  kx_stop_with $$ kx_pg_stop "$dir/data"
  export PGHOST="$dir/sock" PGPORT="$port" PGUSER=postgres
  kx_pg_app_role kx "$pw"
  kx_pg_app_database kx kx >/dev/null
  kx_as_postgres env PGUSER=kx psql -X -q -d kx -c 'CREATE TABLE IF NOT EXISTS probe (n integer)' >/dev/null
  check_cluster "$name" "$dir/sock" "$port" "$pw"
}

setup new new
setup old old

if [ "$failures" -gt 0 ]; then echo "$failures check(s) failed"; exit 1; fi
echo "all checks passed"
