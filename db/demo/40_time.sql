-- Registered time and extras up to 2026-12-14: each planned day of the past
-- registered with a small deviation, numbered 1, 2, ... within the day.

INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID,
                            TimeTypeID, Comments, LastEdited, InvoiceStatus, InvoiceBaseNumber,
                            InvoiceNumber, ExportStatus)
SELECT t.UserName, t.RegDate::date,
       row_number() OVER (PARTITION BY t.UserName, t.RegDate ORDER BY t.ProjectID, t.PhaseID, t.PartID),
       greatest(15, t.PlannedTime + ((extract(doy FROM t.RegDate)::int * 7 + t.PartID * 13) % 5 - 2) * 15),
       t.ProjectID, t.PhaseID, t.PartID,
       CASE WHEN t.ProjectID = 4 THEN 2 ELSE 0 END,
       (ARRAY['', 'Meeting with the customer', 'Review', 'Bug fixes', 'Specification',
              'Status report', ''])[1 + (extract(doy FROM t.RegDate)::int + t.PartID) % 7],
       t.RegDate + interval '17 hours',
       0, 0, 0, 0
  FROM KX_PlannedTime t
 WHERE t.RegDate <= '2026-12-14';

-- A late evening on the warehouse project registered as overtime.
UPDATE NURV_TimeTable SET TimeTypeID = 1, Comments = 'Go-live preparations'
 WHERE UserName = 'bob' AND RegDate = '2026-12-10' AND ProjectID = 1;

INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, DelivID, ArtID, Article,
                        Quantity, Unit, Price, Cost, RegDate, InvoiceStatus, InvoiceBaseNumber,
                        InvoiceNumber, ExportStatus) VALUES
    (1, 5, 3, 5, 'anna',   1, 1, '',      240, 'km',     3.50,  2.50, '2026-04-14', 0, 0, 0, 0),
    (2, 5, 3, 6, 'leader', 1, 2, '',        2, 'night', 1400,  1150, '2026-05-20', 0, 0, 0, 0),
    (3, 2, 1, 1, 'bob',    1, 2, '',        1, 'night', 1400,  1150, '2026-10-21', 0, 0, 0, 0),
    (4, 2, 6, 12, 'bob',   1, 1, '',      180, 'km',     3.50,  2.50, '2026-11-18', 0, 0, 0, 0),
    (5, 1, 3, 5, 'anna',   1, 1, '',       90, 'km',     3.50,  2.50, '2026-11-10', 0, 0, 0, 0),
    (6, 1, 3, 6, 'leader', 1, 4, '',        3, 'pcs',   4900,  3900, '2026-12-01', 0, 0, 0, 0),
    (7, 1, 3, 5, 'anna',   0, 0, 'Taxi to the customer', 1, 'trip', 420, 420, '2026-12-08', 0, 0, 0, 0),
    (8, 1, 3, 7, 'anna',   1, 3, '',        4, 'pcs',    250,   120, '2026-12-11', 0, 0, 0, 0);
