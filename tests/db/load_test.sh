#!/usr/bin/env bash
# Loads the installation alone and the demo data into fresh databases, then
# runs statements on every group of tables (a missing table or column fails
# the statement) and checks the invariants the programs rely on.
. "$(dirname "$0")/lib.sh"
root=$1
here=$(cd "$(dirname "$0")" && pwd)

install_db=kx_dbtest_install_$$
demo_db=kx_dbtest_demo_$$
new_db "$install_db"
new_db "$demo_db"

start=$(date +%s%N)
"$root/scripts/db-load.sh" "$install_db"
"$root/scripts/db-load.sh" "$demo_db" --demo
ms=$(( ($(date +%s%N) - start) / 1000000 ))
echo "both loads took ${ms} ms"
# Only a guard against a load that hangs: the figure itself is reported above,
# and a machine busy with the other suites can take several times as long.
[ "$ms" -lt 180000 ] || fail "loading took ${ms} ms"

sql "$install_db" -o /dev/null -f "$here/install_checks.sql"
sql "$demo_db" -o /dev/null -f "$here/install_checks.sql"
sql "$demo_db" -o /dev/null -f "$here/demo_checks.sql"
sql "$demo_db" -o /dev/null -f "$here/partminutes_checks.sql"
bash "$here/partminutes_crossing.sh" "$demo_db"

# A failing file leaves the database untouched: the load is one transaction.
broken=$(mktemp -d)
cp -r "$root/db" "$root/scripts" "$broken/"
echo "INSERT INTO no_such_table VALUES (1);" > "$broken/db/install/99_broken.sql"
half_db=kx_dbtest_half_$$
new_db "$half_db"
if "$broken/scripts/db-load.sh" "$half_db" 2>/dev/null; then
    rm -rf "$broken"; fail "a broken install file did not fail the load"
fi
# A word file with a bad header is refused as well.
rm "$broken/db/install/99_broken.sql"
printf 'Id\tEN\n1\tx\n' > "$broken/db/words/Bad_Header.tsv"
if "$broken/scripts/db-load.sh" "$half_db" 2>/dev/null; then
    rm -rf "$broken"; fail "a word file with a bad header was loaded"
fi
rm -rf "$broken"
tables=$(sql "$half_db" -Atc "SELECT count(*) FROM pg_tables WHERE schemaname = 'public'")
[ "$tables" = 0 ] || fail "a failed load left $tables tables behind"
echo "ok"
