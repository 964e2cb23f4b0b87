#!/usr/bin/env bash
# Adds a language to the installation.
#
#   scripts/add-language.sh LANGUAGEID NAME [DBNAME]
#
# LANGUAGEID is 2 to 10 letters (it names the language's columns), NAME the
# language's name in that language. The script
#   - appends a LANGUAGEID column to every db/words/*.tsv, holding the
#     default (EN) text until someone translates it;
#   - writes db/install/90_language_<LANGUAGEID>.sql, so that every new
#     installation adds the language's columns to every per-language family;
#   - with DBNAME, also adds the language to that existing database (through
#     the libpq environment: PGHOST, PGPORT, PGUSER).
set -euo pipefail

usage() { echo "usage: $0 LANGUAGEID NAME [DBNAME]" >&2; exit 2; }
[ $# -ge 2 ] && [ $# -le 3 ] || usage
id=$1 name=$2 db=${3:-}

if ! [[ $id =~ ^[A-Za-z]{2,10}$ ]]; then
    echo "add-language: the id must be 2 to 10 letters: $id" >&2; exit 1
fi
id=${id^^}
if [ -z "$name" ] || [[ $name == *$'\t'* ]] || [[ $name == *$'\n'* ]]; then
    echo "add-language: the name must be a non-empty line of text" >&2; exit 1
fi

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
words=$root/db/words
install=$root/db/install/90_language_$id.sql

# Refuse before changing anything when the language is already there.
for f in "$words"/*.tsv; do
    [ -e "$f" ] || continue
    IFS= read -r header < "$f" || true
    header=${header%$'\r'}
    if [[ $'\t'${header^^}$'\t' == *$'\t'$id$'\t'* ]]; then
        echo "add-language: $f already has a column $id" >&2; exit 1
    fi
done
if [ "$id" = UK ]; then
    echo "add-language: UK names the report builder's English columns" >&2; exit 1
fi
if [ -e "$install" ] || [ "$id" = EN ] || [ "$id" = SE ]; then
    echo "add-language: language $id exists" >&2; exit 1
fi

sql="SELECT kx_add_language('$id', '${name//\'/\'\'}');"

if [ -n "$db" ]; then
    PGCLIENTENCODING=UTF8 psql -X -q -v ON_ERROR_STOP=1 -o /dev/null -d "$db" -c "$sql"
fi

# Word files: the new column starts as a copy of the EN column (the second).
for f in "$words"/*.tsv; do
    [ -e "$f" ] || continue
    tmp=$(mktemp "$f.XXXXXX")
    awk -F '\t' -v OFS='\t' -v id="$id" '
        { sub(/\r$/, "") }
        NR == 1 { print $0, id; next }
        NF > 0  { print $0, $2 }' "$f" > "$tmp"
    chmod --reference="$f" "$tmp"
    mv "$tmp" "$f"
done

{
    echo "-- Language $id, added by scripts/add-language.sh."
    echo "$sql"
} > "$install"

echo "added language $id; translate its column in db/words/*.tsv"
