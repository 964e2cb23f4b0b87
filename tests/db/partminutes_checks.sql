-- KX_PartMinutes against the tables it sums: after the load, and after
-- inserts, moves between parts, updates that change no minutes, deletes,
-- NULL keys, a transaction of several statements and TRUNCATE. Each step
-- commits, since the sums are added at commit; the database is a scratch one.
CREATE FUNCTION pg_temp.check_minutes(step text) RETURNS void LANGUAGE plpgsql AS $$
DECLARE
    bad integer;
BEGIN
    -- Parts whose minutes are all zero may have a row or none.
    WITH summed AS (
        SELECT ProjectID, PhaseID, PartID, COALESCE(SUM(r), 0) AS r, COALESCE(SUM(p), 0) AS p
          FROM (SELECT ProjectID, PhaseID, PartID, RegTime AS r, 0 AS p FROM NURV_TimeTable
                UNION ALL
                SELECT ProjectID, PhaseID, PartID, 0, PlannedTime FROM KX_PlannedTime) s
         GROUP BY ProjectID, PhaseID, PartID
        HAVING COALESCE(SUM(r), 0) <> 0 OR COALESCE(SUM(p), 0) <> 0),
    kept AS (
        SELECT ProjectID, PhaseID, PartID, RegTime AS r, PlannedTime AS p FROM KX_PartMinutes
         WHERE RegTime <> 0 OR PlannedTime <> 0)
    SELECT COUNT(*) INTO bad
      FROM ((SELECT * FROM summed EXCEPT ALL SELECT * FROM kept)
            UNION ALL
            (SELECT * FROM kept EXCEPT ALL SELECT * FROM summed)) d;
    IF bad <> 0 THEN
        RAISE EXCEPTION 'KX_PartMinutes differs from the sums in % part(s) after %', bad, step;
    END IF;
    IF EXISTS (SELECT 1 FROM KX_PartMinutesPending) THEN
        RAISE EXCEPTION 'changes still wait in KX_PartMinutesPending after %', step;
    END IF;
END $$;

SELECT pg_temp.check_minutes('the load');
DO $$ BEGIN
    IF NOT EXISTS (SELECT 1 FROM KX_PartMinutes WHERE RegTime <> 0) THEN
        RAISE EXCEPTION 'the demo data registered no minutes to check';
    END IF;
END $$;

INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID)
VALUES ('sumcheck', '2031-01-06', 0, 30, NULL, NULL, NULL),
       ('sumcheck', '2031-01-06', 1, 45, 1, NULL, NULL),
       ('sumcheck', '2031-01-06', 2, NULL, 1, 1, 1),
       ('sumcheck', '2031-01-07', 0, 60, 9999, 1, 1),
       ('sumcheck', '2031-01-07', 1, 15, 9999, 1, 1);
SELECT pg_temp.check_minutes('inserts');
UPDATE NURV_TimeTable SET PartID = PartID + 1, RegTime = RegTime + 1 WHERE UserName = 'sumcheck' AND PartID IS NOT NULL;
UPDATE NURV_TimeTable SET ProjectID = 9998 WHERE ProjectID = (SELECT MIN(ProjectID) FROM NURV_TimeTable WHERE ProjectID > 0);
SELECT pg_temp.check_minutes('moves');
UPDATE NURV_TimeTable SET Comments = 'no minutes change', InvoiceStatus = 1;
SELECT pg_temp.check_minutes('an update of other columns');
DELETE FROM NURV_TimeTable WHERE UserName = 'sumcheck' AND DayPos = 1;
DELETE FROM NURV_TimeTable WHERE ProjectID = 9998;
SELECT pg_temp.check_minutes('deletes');
INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime)
VALUES ('2031-01-06', 'sumcheck', 9999, 1, 2, 120), ('2031-01-07', 'sumcheck', 9999, 1, 2, 240);
UPDATE KX_PlannedTime SET PlannedTime = PlannedTime / 2 WHERE UserName = 'sumcheck' AND RegDate = '2031-01-07';
DELETE FROM KX_PlannedTime WHERE UserName = 'sumcheck' AND RegDate = '2031-01-06';
SELECT pg_temp.check_minutes('planned time');

-- Several statements in one transaction, one rolled back to a savepoint,
-- are added once, at commit.
BEGIN;
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID)
VALUES ('sumcheck', '2031-02-03', 0, 90, 9999, 1, 3);
SAVEPOINT s;
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID)
VALUES ('sumcheck', '2031-02-03', 1, 500, 9999, 1, 3);
ROLLBACK TO SAVEPOINT s;
UPDATE NURV_TimeTable SET PartID = 4 WHERE UserName = 'sumcheck' AND RegDate = '2031-02-03';
INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime)
VALUES ('2031-02-03', 'sumcheck', 9999, 1, 4, 60);
COMMIT;
SELECT pg_temp.check_minutes('a transaction of several statements');

-- TRUNCATE also drops the changes its transaction made before it.
BEGIN;
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID)
VALUES ('sumcheck', '2031-03-03', 0, 15, 9999, 1, 5);
TRUNCATE NURV_TimeTable;
INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID)
VALUES ('sumcheck', '2031-03-03', 0, 20, 9999, 1, 5);
COMMIT;
SELECT pg_temp.check_minutes('TRUNCATE of the time rows');
TRUNCATE KX_PlannedTime;
SELECT pg_temp.check_minutes('TRUNCATE of the planned time');
