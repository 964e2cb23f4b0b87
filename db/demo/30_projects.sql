-- Demo projects with their structure, members, plans, contacts and folders.

-- An own customer row for internal projects.
INSERT INTO KX_Customers (CustomerID, Company, Name, CountryGroup, Path, CostPerHour, PricePerHour)
VALUES (4, 'Demo Consulting AB', 'DECO', 0, 'DemoConsulting', 0, 0);

INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, ProjectStart, ProjectEnd,
                        State, ProjectType, CustomerID, Description, DescLanguage, ResultUnit,
                        CostType, PriceType, ProjectGroup, ProjectID2, ProjectID3, OrderNumber,
                        ProjectPath, NoOfPayments, CostPerHour, PricePerHour, ContractPrice,
                        PlannedCost, RealCost, PlannedPrice, RealPrice, PlanSavedTime) VALUES
    (1, 'NOLO-2026-001 Warehouse system', 'leader', '2026-09-01', '2027-03-31', 2, 1, 1,
     'A new warehouse management system with scanner support.', 'EN', '300',
     4, 4, 1, 'NL-4711', 'WMS 2026', 'PO-88123', '', 1, 0, 0, 0, 0, 0, 0, 0, 0),
    (2, 'BATR-2026-002 Web shop integration', 'leader', '2026-10-01', '2027-01-29', 2, 2, 2,
     'Integration of the web shop with the order system.', 'EN', '200',
     4, 1, 1, '', '', 'BT-2026-77', '', 1, 0, 1000, 0, 0, 0, 0, 0, 0),
    (3, 'HASY-2027-001 Harbour monitoring pre-study', 'admin', '2027-01-11', '2027-04-30', 1, 2, 3,
     'Pre-study of a monitoring system for container cranes.', 'EN', '200',
     4, 0, 1, '', '', '', '', 2, 0, 0, 250000, 0, 0, 0, 0, 0),
    (4, 'Internal administration 2026', 'admin', '2026-01-01', '2026-12-31', 2, 3, 4,
     'Internal meetings, planning and follow-up.', 'SE', '100',
     4, 0, 2, '', '', '', '', 1, 0, 0, 0, 0, 0, 0, 0, 0),
    (5, 'BATR-2026-001 Archive migration', 'leader', '2026-03-02', '2026-06-30', 3, 1, 2,
     'Migration of the document archive.', 'EN', '300',
     4, 3, 1, '', '', 'BT-2026-12', '', 1, 0, 0, 0, 0, 0, 0, 0, 0);

-- Phases: (project, phase, order, state, start, end, responsible, price per hour)
INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, PhaseDescription, Responsible_UserName,
                              Phase_Order, StartDate, EndDate, CostPerHour, PricePerHour)
SELECT v.p, v.ph, v.st, ph.ENPhase_Description, v.resp, v.ord, v.s::timestamp, v.e::timestamp, 0, v.price
  FROM (VALUES
        (1, 1, 1, 3, '2026-09-01', '2026-09-30', 'leader', 0),
        (1, 2, 2, 3, '2026-10-01', '2026-10-30', 'anna',   0),
        (1, 3, 3, 2, '2026-11-02', '2027-01-29', 'anna',   0),
        (1, 4, 4, 1, '2027-02-01', '2027-02-26', 'bob',    0),
        (1, 5, 5, 1, '2027-03-01', '2027-03-31', 'leader', 0),
        (2, 1, 1, 3, '2026-10-01', '2026-10-30', 'bob',    0),
        (2, 6, 2, 2, '2026-11-02', '2027-01-29', 'leader', 0),
        (2, 5, 3, 1, '2027-01-18', '2027-01-29', 'bob',    0),
        (3, 1, 1, 1, '2027-01-11', '2027-03-31', 'anna',   0),
        (3, 6, 2, 1, '2027-01-11', '2027-04-30', 'admin',  0),
        (4, 6, 1, 2, '2026-01-01', '2026-12-31', 'admin',  0),
        (5, 3, 1, 3, '2026-03-02', '2026-05-29', 'anna',   0),
        (5, 4, 2, 3, '2026-06-01', '2026-06-30', 'anna',   0)
       ) AS v(p, ph, ord, st, s, e, resp, price)
  JOIN KX_Phase ph ON ph.PhaseID = v.ph;

-- Parts follow their phase's period; part prices for the per-part model.
INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, PartDescription, Part_Order,
                                   Responsible_UserName, StartDate, EndDate, CostPerHour, PricePerHour)
SELECT pp.ProjectID, pp.PhaseID, v.pa, v.st, pa.ENPart_Description, v.ord, v.resp,
       pp.StartDate, pp.EndDate, 0, v.price
  FROM (VALUES
        (1, 1,  1, 1, 3, 'anna',   0), (1, 1,  2, 2, 3, 'bob',    0),
        (1, 2,  3, 1, 3, 'anna',   0), (1, 2,  4, 2, 3, 'bob',    0),
        (1, 3,  5, 1, 2, 'anna',   0), (1, 3,  6, 2, 2, 'bob',    0), (1, 3, 7, 3, 2, 'anna', 0),
        (1, 4,  8, 1, 1, 'anna',   0), (1, 4,  9, 2, 1, 'bob',    0),
        (1, 5, 10, 1, 1, 'bob',    0), (1, 5, 11, 2, 1, 'leader', 0),
        (2, 1,  1, 1, 3, 'bob',    0), (2, 1,  2, 2, 3, 'bob',    0),
        (2, 6, 12, 1, 2, 'bob',    0), (2, 6, 13, 2, 2, 'leader', 0), (2, 6, 14, 3, 2, 'leader', 0),
        (2, 5, 11, 1, 1, 'bob',    0),
        (3, 1,  1, 1, 1, 'anna',   0), (3, 1,  2, 2, 1, 'anna',   0),
        (3, 6, 12, 1, 1, 'admin',  0), (3, 6, 13, 2, 1, 'admin',  0),
        (4, 6, 12, 1, 2, 'admin',  0), (4, 6, 13, 2, 2, 'admin',  0), (4, 6, 14, 3, 2, 'admin', 0),
        (5, 3,  5, 1, 3, 'anna',   1100), (5, 3, 6, 2, 3, 'leader', 1200),
        (5, 4,  8, 1, 3, 'anna',   950)
       ) AS v(p, ph, pa, ord, st, resp, price)
  JOIN KX_Project_Phase pp ON pp.ProjectID = v.p AND pp.PhaseID = v.ph
  JOIN KX_Part pa ON pa.PartID = v.pa;

-- Assignments: (project, phase, part, user, from, to, minutes planned a day)
CREATE TEMP TABLE demo_assignment (p int, ph int, pa int, u varchar(15), s date, e date, minutes int);
INSERT INTO demo_assignment VALUES
    (1, 1,  1, 'anna',   '2026-09-01', '2026-09-15', 300),
    (1, 1,  1, 'leader', '2026-09-01', '2026-09-30',  60),
    (1, 1,  2, 'bob',    '2026-09-16', '2026-09-30', 300),
    (1, 2,  3, 'anna',   '2026-10-01', '2026-10-30', 300),
    (1, 2,  4, 'bob',    '2026-10-01', '2026-10-30', 300),
    (1, 3,  5, 'anna',   '2026-11-02', '2027-01-29', 240),
    (1, 3,  6, 'bob',    '2026-11-02', '2027-01-29', 240),
    (1, 3,  7, 'anna',   '2026-11-16', '2027-01-29', 120),
    (1, 4,  8, 'anna',   '2027-02-01', '2027-02-26', 300),
    (1, 4,  9, 'bob',    '2027-02-01', '2027-02-26', 300),
    (1, 5, 11, 'leader', '2027-03-01', '2027-03-31', 120),
    (2, 1,  1, 'bob',    '2026-10-01', '2026-10-30', 120),
    (2, 6, 12, 'bob',    '2026-11-02', '2027-01-29', 120),
    (2, 6, 13, 'leader', '2026-10-01', '2027-01-29',  60),
    (2, 6, 14, 'leader', '2026-10-01', '2027-01-29',  60),
    (3, 1,  1, 'anna',   '2027-01-11', '2027-02-26', 120),
    (3, 6, 12, 'admin',  '2027-01-11', '2027-04-30', 120),
    (4, 6, 12, 'leader', '2026-01-01', '2026-12-31',  60),
    (4, 6, 13, 'anna',   '2026-01-01', '2026-12-31',  30),
    (4, 6, 13, 'bob',    '2026-01-01', '2026-12-31',  30),
    (4, 6, 14, 'admin',  '2026-01-01', '2026-12-31',  60),
    (5, 3,  5, 'anna',   '2026-03-02', '2026-05-29', 360),
    (5, 3,  6, 'leader', '2026-03-02', '2026-06-30', 120),
    (5, 4,  8, 'anna',   '2026-06-01', '2026-06-30', 360);

INSERT INTO KX_Project_Phase_Part_Members (ProjectID, PhaseID, PartID, UserName, StartDate, EndDate)
SELECT p, ph, pa, u, s, e FROM demo_assignment;

INSERT INTO KX_Project_Phase_Members (ProjectID, PhaseID, UserName)
SELECT DISTINCT p, ph, u FROM demo_assignment
UNION
SELECT ProjectID, PhaseID, Responsible_UserName FROM KX_Project_Phase;

INSERT INTO KX_Project_Members (ProjectID, UserName)
SELECT p, u FROM demo_assignment
UNION
SELECT ProjectID, ProjectLeader_UserName FROM KX_Project;

-- The plan: each assignment's minutes on every working day of its user.
INSERT INTO KX_PlannedTime (RegDate, UserName, ProjectID, PhaseID, PartID, PlannedTime)
SELECT c.RegDate, a.u, a.p, a.ph, a.pa, a.minutes
  FROM demo_assignment a
  JOIN KX_UserCalendar c ON c.UserName = a.u AND c.RegDate BETWEEN a.s AND a.e;

UPDATE KX_Project p SET PlanSavedTime = 1796083200   -- 2026-12-01
 WHERE ProjectID IN (1, 2);
UPDATE KX_Users SET PlanSavedTime = 1796083200 WHERE UserName = 'leader';

INSERT INTO KX_ClientContacts (ProjectID, CustomerID, ContactID) VALUES
    (1, 1, 1), (1, 1, 2), (2, 2, 1), (3, 3, 1), (3, 3, 2), (5, 2, 1);

-- Document folders of the warehouse project: the root (empty name), three
-- folders below it, one for leaders only, and a few files.
INSERT INTO KX_Folders (ProjectID, FolderID, FolderName, ParentID, FolderAttribute) VALUES
    (1, 1, '',          0, 3),
    (1, 2, 'Documents', 1, 3),
    (1, 3, 'Drawings',  1, 3),
    (1, 4, 'Contracts', 1, 2),
    (1, 5, 'Minutes',   2, 3),
    (2, 6, '',          0, 3),
    (2, 7, 'Documents', 6, 3);

-- The files lie in db/demo/documents/<project>/<folder>/ and are installed
-- into the site's document folder by scripts/run.sh (kx_demo_documents).
INSERT INTO KX_FolderContent (FolderID, ContentID, ContentName, ContentSize, ContentDate,
                              ContentTypeID, ContentOwner, ReadAccess, WriteAccess) VALUES
    (2, 1, 'Requirements.docx',       1162, '2026-09-14 10:12:00', 'docx', 'anna',   3, 2),
    (2, 2, 'System design.pdf',        961, '2026-10-29 15:40:00', 'pdf',  'anna',   3, 2),
    (3, 1, 'Warehouse layout.png',     155, '2026-10-05 09:03:00', 'png',  'bob',    3, 2),
    (4, 1, 'Agreement.pdf',            891, '2026-08-20 13:30:00', 'pdf',  'leader', 2, 1),
    (5, 1, 'Meeting 2026-12-07.txt',   359, '2026-12-07 16:05:00', 'txt',  'leader', 3, 3),
    (7, 1, 'Order flow.xlsx',         1721, '2026-10-12 11:00:00', 'xlsx', 'bob',    3, 2);

INSERT INTO KX_FolderClosed (FolderID, UserName) VALUES (3, 'leader');

INSERT INTO KX_LastProjects (UserName, ProjectID, LastEdited) VALUES
    ('leader', 1, '2026-12-11 16:20:00'),
    ('leader', 2, '2026-12-10 09:15:00'),
    ('admin',  4, '2026-12-01 08:00:00'),
    ('admin',  3, '2026-12-09 14:00:00');

INSERT INTO KX_UserSettings (UserName, TimeFormat, GridX, GridY, GridWeek, GridMonth,
                             AdjustTop, AdjustSub, TimePopup, ViewType, CalculateType) VALUES
    ('leader', 1, 1, 1, 1, 1, 0, 0, 1, 1, 0);
