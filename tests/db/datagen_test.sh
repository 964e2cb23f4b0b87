#!/usr/bin/env bash
# The benchmark generator loads into a fresh installation, gives the sizes
# it was asked for, keeps every reference intact and leaves every key and
# index of the bulk tables in place.
. "$(dirname "$0")/lib.sh"
root=$1
gen=$2

index_list() {
    sql "$1" -Atc "SELECT string_agg(indexdef, E'\n' ORDER BY indexname) FROM pg_indexes WHERE schemaname = 'public'"
}

# users projects phases parts time-rows
while read -r users projects phases parts rows; do
    db=kx_dbtest_gen_$$_$users
    new_db "$db"
    "$root/scripts/db-load.sh" "$db"
    before=$(index_list "$db")
    "$gen" --users "$users" --projects "$projects" --phases "$phases" --parts "$parts" \
           --time-rows "$rows" --years 1 --plan-days 3 --seed 7 |
        sql "$db" -o /dev/null -f -
    [ "$before" = "$(index_list "$db")" ] || fail "keys or indexes differ after loading"
    sql "$db" -o /dev/null <<SQL
CREATE FUNCTION pg_temp.expect(what text, got anyelement, want anyelement) RETURNS void
LANGUAGE plpgsql AS \$\$
BEGIN
    IF got IS DISTINCT FROM want THEN RAISE EXCEPTION '%: got %, want %', what, got, want; END IF;
END \$\$;
SELECT pg_temp.expect('users', count(*), $users::bigint) FROM vw_ELQ_KX_Users WHERE Active_Status = 1;
SELECT pg_temp.expect('projects', count(*), $projects::bigint) FROM KX_Project;
SELECT pg_temp.expect('parts', count(*), ($projects * $phases * $parts)::bigint) FROM KX_Project_Phase_Part;
SELECT pg_temp.expect('time rows', count(*), $rows::bigint) FROM NURV_TimeTable;
SELECT pg_temp.expect('time on parts without the user', count(*), 0::bigint)
  FROM NURV_TimeTable t
 WHERE NOT EXISTS (SELECT 1 FROM KX_Project_Phase_Part_Members m
                    WHERE m.ProjectID = t.ProjectID AND m.PhaseID = t.PhaseID
                      AND m.PartID = t.PartID AND m.UserName = t.UserName);
SELECT pg_temp.expect('part members outside the structure or the project', count(*), 0::bigint)
  FROM KX_Project_Phase_Part_Members m
 WHERE NOT EXISTS (SELECT 1 FROM KX_Project_Phase_Part p WHERE p.ProjectID = m.ProjectID
                      AND p.PhaseID = m.PhaseID AND p.PartID = m.PartID)
    OR NOT EXISTS (SELECT 1 FROM KX_Project_Members p WHERE p.ProjectID = m.ProjectID
                      AND p.UserName = m.UserName);
SELECT pg_temp.expect('day positions with gaps', count(*), 0::bigint)
  FROM (SELECT UserName, RegDate FROM NURV_TimeTable GROUP BY 1, 2
        HAVING min(DayPos) <> 1 OR max(DayPos) <> count(*)) g;
SELECT pg_temp.expect('time after 2026-12-14', count(*), 0::bigint)
  FROM NURV_TimeTable WHERE RegDate > '2026-12-14';
SELECT pg_temp.expect('extras without article or supplier', count(*), 0::bigint)
  FROM NURV_Extra x
 WHERE NOT EXISTS (SELECT 1 FROM KX_ArticlesAndServices a WHERE a.ArtID = x.ArtID)
    OR NOT EXISTS (SELECT 1 FROM KX_Deliverers d WHERE d.DelivID = x.DelivID);
SELECT pg_temp.expect('leaders that are no users', count(*), 0::bigint)
  FROM KX_Project p LEFT JOIN KX_Users u ON u.UserName = p.ProjectLeader_UserName
 WHERE u.UserName IS NULL OR u.User_Role > 2;
SQL
done <<'SIZES'
20 50 3 3 5000
7 3 1 1 333
SIZES

# Bad arguments are refused without output.
for args in "--size huge" "--users 0" "--users" "--projects x" "--bogus 1"; do
    # shellcheck disable=SC2086
    if out=$("$gen" $args 2>/dev/null); then fail "accepted: $args"; fi
    [ -z "$out" ] || fail "wrote output for: $args"
done
echo ok
