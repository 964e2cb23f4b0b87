#!/usr/bin/env bash
# Two transactions that move time rows between the same two parts in
# opposite directions at once both commit: the minutes per part are added at
# commit in key order, so neither waits for the other's part in a cycle.
# Usage: partminutes_crossing.sh DB (a scratch database).
. "$(dirname "$0")/lib.sh"
db=$1
sql "$db" -c "INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID)
              VALUES ('cross_a', '2031-04-01', 0, 10, 9990, 1, 1), ('cross_b', '2031-04-01', 0, 20, 9990, 1, 2)"
move() {  # USER FROM TO: delete the row of part FROM, pause, insert it on part TO
    sql "$db" -c "BEGIN;
        DELETE FROM NURV_TimeTable WHERE UserName = '$1' AND PartID = $2;
        SELECT pg_sleep(1);
        INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID)
        VALUES ('$1', '2031-04-01', 0, 5, 9990, 1, $3);
        COMMIT;" >/dev/null
}
move cross_a 1 2 & a=$!
move cross_b 2 1 & b=$!
wait $a || fail "the move from part 1 to part 2 failed"
wait $b || fail "the move from part 2 to part 1 failed"
got=$(sql "$db" -Atc "SELECT string_agg(PartID || '=' || RegTime, ' ' ORDER BY PartID) FROM KX_PartMinutes
                      WHERE ProjectID = 9990")
[ "$got" = "1=5 2=5" ] || fail "minutes after the crossing moves: $got (expected 1=5 2=5)"
