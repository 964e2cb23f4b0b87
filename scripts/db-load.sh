#!/usr/bin/env bash
# Loads the schema, the installation data and the words into an existing,
# empty database; with --demo also the demo data.
#
#   scripts/db-load.sh DBNAME [--demo]
#
# Connection through the usual libpq environment (PGHOST, PGPORT, PGUSER).
# Everything runs in one psql session and one transaction, so a failure
# leaves the database as empty as it was.
set -euo pipefail

usage() { echo "usage: $0 DBNAME [--demo]" >&2; exit 2; }

[ $# -ge 1 ] || usage
db=$1; shift
demo=0
for arg in "$@"; do
    case $arg in
        --demo) demo=1 ;;
        *) usage ;;
    esac
done

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
dbdir=$root/db

# A path inside a psql meta-command, single-quoted.
quote_path() { printf "'%s'" "${1//\'/\'\'}"; }

# The psql script: schema, install files, words, demo files.
build_script() {
    echo "\\i $(quote_path "$dbdir/schema.sql")"
    local f
    for f in "$dbdir"/install/*.sql; do
        [ -e "$f" ] && echo "\\i $(quote_path "$f")"
    done
    for f in "$dbdir"/words/*.tsv; do
        [ -e "$f" ] || continue
        local key header cols
        key=$(basename "$f" .tsv)
        if ! [[ $key =~ ^[A-Za-z0-9_]+$ ]]; then
            echo "db-load: bad word key file name: $f" >&2; return 1
        fi
        IFS= read -r header < "$f" || true
        header=${header%$'\r'}
        if ! [[ $header =~ ^ID(	[A-Za-z]{2,10})+$ ]]; then
            echo "db-load: $f: first line must be ID<TAB>EN<TAB>SE...: '$header'" >&2; return 1
        fi
        cols=${header//$'\t'/,}
        # Staging table with the file's columns; CSV with a quote byte that
        # never occurs, so quotes and backslashes in texts stay as written.
        echo "CREATE TEMP TABLE kx_words_stage (ID integer NOT NULL$(
            IFS=,; for c in ${cols#ID,}; do printf ', %s varchar(255)' "$c"; done));"
        echo "\\copy kx_words_stage ($cols) FROM $(quote_path "$f") WITH (FORMAT csv, DELIMITER E'\\t', QUOTE E'\\x01', HEADER true)"
        echo "INSERT INTO ELQ_MultiLingua (Program, $cols) SELECT '$key', $cols FROM kx_words_stage;"
        echo "DROP TABLE kx_words_stage;"
    done
    if [ "$demo" = 1 ]; then
        for f in "$dbdir"/demo/*.sql; do
            [ -e "$f" ] && echo "\\i $(quote_path "$f")"
        done
    fi
    echo "SELECT kx_fill_language_gaps();"
    # Statistics of our own tables (a plain ANALYZE warns about shared
    # catalogs when the loader is not a superuser).
    echo "DO \$\$ DECLARE t text; BEGIN FOR t IN SELECT tablename FROM pg_tables WHERE schemaname = 'public' LOOP EXECUTE format('ANALYZE %I', t); END LOOP; END \$\$;"
}

script=$(build_script)
export PGCLIENTENCODING=UTF8
printf '%s\n' "$script" |
    psql -X -q -v ON_ERROR_STOP=1 --single-transaction -o /dev/null -d "$db" -f -
