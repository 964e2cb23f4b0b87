#!/usr/bin/env bash
# Adds a language to a copy of db/ and to a live database: both must end
# with the language's column in every family, its words loadable, and the
# texts of the default language in place until translated.
. "$(dirname "$0")/lib.sh"
root=$1
here=$(cd "$(dirname "$0")" && pwd)

work=$(mktemp -d)
trap 'rm -rf "$work"; drop_test_dbs' EXIT
cp -r "$root/db" "$root/scripts" "$work/"

live_db=kx_dbtest_live_$$
fresh_db=kx_dbtest_fresh_$$
new_db "$live_db"
new_db "$fresh_db"
"$work/scripts/db-load.sh" "$live_db" --demo

"$work/scripts/add-language.sh" no "Norsk" "$live_db" >/dev/null
"$work/scripts/db-load.sh" "$fresh_db" --demo

head -1 "$work/db/words/KX_Global.tsv" | grep -qx $'ID\tEN\tSE\tNO' || fail "word file header not extended"

for db in "$live_db" "$fresh_db"; do
    sql "$db" -o /dev/null -f "$here/install_checks.sql"
    sql "$db" -o /dev/null <<'SQL'
CREATE FUNCTION pg_temp.expect(what text, got anyelement, want anyelement) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    IF got IS DISTINCT FROM want THEN RAISE EXCEPTION '%: got %, want %', what, got, want; END IF;
END $$;
SELECT pg_temp.expect('missing language columns', count(*), 0::bigint)
  FROM kx_language_families() f CROSS JOIN ELQ_Languages l
 WHERE NOT EXISTS (SELECT 1 FROM information_schema.columns c
                    WHERE c.table_name = f.tbl AND c.column_name = lower(l.LanguageID) || f.suffix);
SELECT pg_temp.expect('languages', string_agg(LanguageID || ':' || Is_Default, ',' ORDER BY LanguageID), 'EN:1,NO:0,SE:0')
  FROM ELQ_Languages;
SELECT pg_temp.expect('name of the new language', (NO, EN), ('Norsk'::varchar, 'Norsk'::varchar))
  FROM ELQ_Languages WHERE LanguageID = 'NO';
SELECT pg_temp.expect('words without a text', count(*), 0::bigint) FROM ELQ_MultiLingua WHERE NO IS NULL;
SELECT pg_temp.expect('shared word', NO, 'Delete'::varchar) FROM ELQ_MultiLingua WHERE Program = 'KX_Global' AND ID = 40004;
SELECT pg_temp.expect('phase texts', (NO, NOPhase_Description), (EN, ENPhase_Description)) FROM KX_Phase WHERE PhaseID = 1;
SELECT pg_temp.expect('dimension names', (NOtiny, NOshort, NOlong), (ENtiny, ENshort, ENlong))
  FROM KX_TimeDimensions WHERE DimensionID = 7;
SELECT pg_temp.expect('type texts', NO_Description, EN_Description) FROM KX_Project_Type WHERE TypeID = 1;
-- A program's per-language statement in the new language.
SELECT LanguageID, NO FROM ELQ_Languages WHERE Is_Active IS NULL OR Is_Active = 1 ORDER BY NO;
SQL
done

# Refusals change nothing.
before=$(cat "$work"/db/words/*.tsv | md5sum)
for bad in no EN uk 'x1' 'toolonglanguage'; do
    if "$work/scripts/add-language.sh" "$bad" "Name" 2>/dev/null; then fail "language '$bad' was accepted"; fi
done
[ "$before" = "$(cat "$work"/db/words/*.tsv | md5sum)" ] || fail "a refused language changed the word files"
echo ok
