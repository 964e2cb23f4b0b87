# Helpers of the database tests: a database of their own, dropped on exit.
set -euo pipefail
: "${PGHOST:?PGHOST must name the test cluster}"
export PGCLIENTENCODING=UTF8

# new_db NAME: creates NAME (dropping it on exit) as the installation does.
new_db() {
    local name=$1
    dropdb --if-exists "$name" 2>/dev/null || true
    createdb -E WIN1252 --locale=C -T template0 "$name"
    KX_TEST_DBS+=("$name")
}
KX_TEST_DBS=()
drop_test_dbs() {
    local name
    for name in "${KX_TEST_DBS[@]}"; do dropdb --if-exists "$name" 2>/dev/null || true; done
}
trap drop_test_dbs EXIT

# sql DB ARGS...: psql that stops at the first error.
sql() {
    local db=$1; shift
    psql -X -q -v ON_ERROR_STOP=1 -d "$db" "$@"
}

fail() { echo "FAIL: $*" >&2; exit 1; }
