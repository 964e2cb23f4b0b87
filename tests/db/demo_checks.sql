-- One representative statement per group of tables, on the demo data, in
-- the shape the programs use; each asserts what the demo pages rely on.
\set ON_ERROR_STOP 1
CREATE FUNCTION pg_temp.expect(what text, got anyelement, want anyelement) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    IF got IS DISTINCT FROM want THEN
        RAISE EXCEPTION '%: got %, want %', what, got, want;
    END IF;
END $$;

-- Sessions: the check reads the view; a session the logout page deletes is gone.
INSERT INTO ELQ_UserSessions (SessionID, UserName, Language)
VALUES ('0123456789abcdef0123456789abcdef', 'anna', 'SE'), ('fedcba9876543210fedcba9876543210', 'bob', '');
SELECT pg_temp.expect('session row', (User_FName, User_LName, UserName, Language), ('Anna'::varchar, 'Andersson'::varchar, 'anna'::varchar, 'SE'::varchar))
  FROM ELQ_Users_UserSessions WHERE SessionID = '0123456789abcdef0123456789abcdef';
SELECT pg_temp.expect('empty session language falls back to the user''s', Language, 'EN'::varchar)
  FROM ELQ_Users_UserSessions WHERE SessionID = 'fedcba9876543210fedcba9876543210';
delete from ELQ_UserSessions where SessionID= '0123456789abcdef0123456789abcdef' and UserName = 'anna';
SELECT pg_temp.expect('deleted session readable', count(*), 0::bigint)
  FROM ELQ_Users_UserSessions WHERE SessionID = '0123456789abcdef0123456789abcdef';

-- Users: the view's columns; passwords are crypt hashes; a login disabled in
-- ELQ_Users reads as inactive.
SELECT pg_temp.expect('users', string_agg(UserName || ':' || User_Role, ',' ORDER BY UserName),
                      'admin:1,anna:3,bob:3,leader:2')
  FROM vw_ELQ_KX_Users WHERE Active_Status > 0;
SELECT pg_temp.expect('clear-text passwords', count(*), 0::bigint)
  FROM ELQ_Users WHERE PassWord !~ '^\$6\$[^$]+\$[./0-9A-Za-z]{86}$';
SELECT UserName, User_FName, User_LName, Address, Zipcode, City, Phonenumber, Cellphonenumber, Fax,
       Email, Language, Personal_Code_Number, PassWord, User_Role, Active_Status, ProjectOrder,
       DepartmentID, ResultUnit, CostPerHour, PricePerHour, UserGroupID, TimeFormat, EmployeNumber,
       PlanSavedTime, EmployeType, Country, CompID, TimeTableRows
  FROM vw_ELQ_KX_Users;
UPDATE ELQ_Users SET Active_Status = 0 WHERE UserName = 'bob';
SELECT pg_temp.expect('bob disabled', Active_Status, 0) FROM vw_ELQ_KX_Users WHERE UserName = 'bob';
UPDATE ELQ_Users SET Active_Status = 1 WHERE UserName = 'bob';

-- Import staging: the database numbers the rows.
INSERT INTO TEMP_KX_Users (UserName,PassWord,User_FName,User_LName,Address,Zipcode,City,Phonenumber,
       Cellphonenumber,Fax,Email,Personal_Code_Number,Country,Active_Status,CompID,Language,UploadID,
       UserRole,KX_Active_Status)
VALUES ('carl','x','Carl','C','','','','','','','','','',1,1,'EN','admin',3,1),
       ('dora','x','Dora','D','','','','','','','','','',1,1,'EN','admin',99,1);
SELECT pg_temp.expect('import rows numbered', count(DISTINCT Cnt), 2::bigint) FROM TEMP_KX_Users
 WHERE UploadID = 'admin' AND Duplicate IS NULL;

-- The project tree: project, catalogue phase and part names in the user's
-- language, members and plan, in structure order.
SELECT pg_temp.expect('warehouse structure',
       string_agg(ph.SE || '/' || pa.SE, ', ' ORDER BY pp.Phase_Order, ppp.Part_Order),
       'Förstudie/Kravanalys, Förstudie/Förstudierapport, Design/Systemdesign, Design/Gränssnittsdesign, '
       || 'Genomförande/Programmering, Genomförande/Integration, Genomförande/Dokumentation, '
       || 'Test/Systemtest, Test/Acceptanstest, Leverans/Installation, Leverans/Utbildning')
  FROM KX_Project p
  JOIN KX_Project_Phase pp ON pp.ProjectID = p.ProjectID AND pp.State > 0
  JOIN KX_Phase ph ON ph.PhaseID = pp.PhaseID
  JOIN KX_Project_Phase_Part ppp ON ppp.ProjectID = pp.ProjectID AND ppp.PhaseID = pp.PhaseID AND ppp.State > 0
  JOIN KX_Part pa ON pa.PartID = ppp.PartID AND pa.PhaseID = ppp.PhaseID
 WHERE p.ProjectID = 1;
SELECT pg_temp.expect('December plan of anna on project 1', SUM(t.PlannedTime), 5400::bigint)
  FROM KX_Project_Phase_Part_Members m
  JOIN KX_PlannedTime t ON t.ProjectID = m.ProjectID AND t.PhaseID = m.PhaseID
                       AND t.PartID = m.PartID AND t.UserName = m.UserName
 WHERE m.ProjectID = 1 AND m.UserName = 'anna' AND t.RegDate >= '2026-12-01' AND t.RegDate < '2027-01-01';
SELECT pg_temp.expect('every part member is a phase and project member', count(*), 0::bigint)
  FROM KX_Project_Phase_Part_Members m
 WHERE NOT EXISTS (SELECT 1 FROM KX_Project_Phase_Members f WHERE f.ProjectID = m.ProjectID
                      AND f.PhaseID = m.PhaseID AND f.UserName = m.UserName)
    OR NOT EXISTS (SELECT 1 FROM KX_Project_Members f WHERE f.ProjectID = m.ProjectID AND f.UserName = m.UserName);
SELECT pg_temp.expect('open projects', string_agg(ProjectID::text, ',' ORDER BY ProjectID), '1,2,3,4')
  FROM KX_Project WHERE State > 0 AND State < 3;
SELECT a.ContactID, b.FName, b.LName, b.Email FROM KX_ClientContacts a, KX_Customer_Contacts b
 WHERE a.ContactID = b.ContactID AND a.CustomerID = b.CustomerID AND a.CustomerID = 1 AND a.ProjectID = 1;
SELECT TimeFormat, GridX, GridY, GridWeek, GridMonth, AdjustTop, AdjustSub, TimePopup, ViewType, CalculateType
  FROM KX_UserSettings WHERE userName = 'leader';
SELECT ProjectID FROM KX_LastProjects WHERE UserName = 'leader' ORDER BY LastEdited DESC;

-- Folders as the document page reads them.
SELECT pg_temp.expect('folders visible to a member of project 1', count(*), 4::bigint)
  FROM (SELECT ParentID, FolderName, FolderID, FolderAttribute FROM KX_Folders
         WHERE ProjectID = 1 AND FolderAttribute >= 3) f;
SELECT a.FolderID, a.ContentID, a.ContentName, a.ContentSize, a.ContentDate, a.ContentTypeID,
       b.ContentTypeName, b.ContentTypeIcon, a.ContentOwner, a.ReadAccess, a.WriteAccess
  FROM KX_FolderContent a LEFT JOIN KX_FolderContentType b ON b.ContentTypeID = a.ContentTypeID
 WHERE a.FolderID = 2 AND (a.ReadAccess >= 3 OR a.ContentOwner = 'anna');

-- Time: day rows numbered from 1; a month's registered and debitable sums.
SELECT pg_temp.expect('day positions', string_agg(DayPos::text, ',' ORDER BY DayPos), '1,2,3')
  FROM NURV_TimeTable WHERE UserName = 'anna' AND RegDate = '2026-12-14';
SELECT pg_temp.expect('no time after today', max(RegDate), DATE '2026-12-14') FROM NURV_TimeTable;
SELECT pg_temp.expect('debitable share of anna''s November', (SUM(a.RegTime) > SUM(a.RegTime) FILTER (WHERE b.IsDebitable = 1)), true)
  FROM NURV_TimeTable a JOIN KX_TimeTypes b ON b.TimeTypeID = a.TimeTypeID
 WHERE a.UserName = 'anna' AND a.RegDate >= '2026-11-01' AND a.RegDate <= '2026-11-30';
-- The runtime's per-date union of working, planned and registered time.
SELECT RegDate, SUM(w), SUM(p), SUM(r) FROM (
    SELECT RegDate, WorkingTime AS w, 0 AS p, 0 AS r FROM KX_UserCalendar WHERE UserName = 'bob'
    UNION ALL SELECT RegDate, 0, PlannedTime, 0 FROM KX_PlannedTime WHERE UserName = 'bob'
    UNION ALL SELECT RegDate, 0, 0, RegTime FROM NURV_TimeTable WHERE UserName = 'bob'
) s WHERE RegDate >= '2026-12-01' AND RegDate <= '2026-12-14' GROUP BY RegDate ORDER BY RegDate;
-- Extras with supplier, article and the free-text article.
SELECT pg_temp.expect('extras of project 1', string_agg(CASE WHEN x.ArtID < 1 THEN x.Article ELSE a.EN END, ', ' ORDER BY x.MKey),
                      'Mileage allowance, Software licence, Taxi to the customer, Report binding')
  FROM NURV_Extra x
  JOIN KX_Deliverers d ON d.DelivID = x.DelivID
  JOIN KX_ArticlesAndServices a ON a.ArtID = x.ArtID
  JOIN ELQ_Users u ON u.UserName = x.UserName
 WHERE x.ProjectID = 1;
SELECT ActivityID, EN, State, CostPerHour, PricePerHour, CreatedBy FROM NURV_Activity WHERE State > 0;

-- Invoices: a header with its lines in LinePos order; the total leaves out
-- the amount to pay; every held time row carries its document's status.
SELECT pg_temp.expect('invoice 1 total', h.InvoiceTotal,
       (SELECT SUM(Amount * Price) FROM KX_Billing_Line l WHERE l.InvoiceNumber = h.InvoiceNumber AND l.LineType <> 13))
  FROM KX_Billing_Header h WHERE h.InvoiceNumber = 1;
SELECT pg_temp.expect('invoice 1 first lines', string_agg(LineType::text, ',' ORDER BY LinePos), '1,2,3,4,4')
  FROM (SELECT LineType, LinePos FROM KX_Billing_Line WHERE InvoiceNumber = 1 ORDER BY LinePos LIMIT 5) l;
SELECT h.NumberPrefix, h.InvoiceNumber, h.RegDate, h.CustomerID, c.Company, h.InvoiceStatus,
       h.JournalNumber, l.LineID, l.LinePos, l.LineType, l.Conto, l.Txt, l.Comments, l.Amount, l.Price,
       l.VATcode, l.ResultUnit, k.InsideSE, k.InsideEU, k.OutsideEU
  FROM KX_Billing_Header h
  JOIN KX_Billing_Line l ON l.InvoiceNumber = h.InvoiceNumber
  JOIN KX_Customers c ON c.CustomerID = h.CustomerID
  JOIN KX_ContoNumbers k ON k.ContoID = 1
 WHERE h.InvoiceStatus = 6 AND l.InvoiceStatus = 6
 ORDER BY h.InvoiceNumber, l.LinePos;
SELECT pg_temp.expect('time rows whose status differs from their document', count(*), 0::bigint)
  FROM NURV_TimeTable t
  LEFT JOIN KX_BillingBase_Header b ON b.InvoiceBaseNumber = t.InvoiceBaseNumber
  LEFT JOIN KX_Billing_Header i ON i.InvoiceNumber = t.InvoiceNumber
 WHERE t.InvoiceStatus <> COALESCE(i.InvoiceStatus, b.InvoiceStatus, 0);
SELECT pg_temp.expect('bases open for invoicing', string_agg(InvoiceBaseNumber::text, ','), NULL)
  FROM KX_BillingBase_Header WHERE InvoiceStatus = 2 AND COALESCE(InvoiceNumber, 0) = 0;
-- Taking a number: raise the counter, then read it with the defaults.
UPDATE KX_BillingInfo SET LastBaseNumber = LastBaseNumber + 1;
SELECT pg_temp.expect('next base number', (LastBaseNumber, BasePrefix, PaymentTerms), (3, 'U'::varchar, 30))
  FROM KX_BillingInfo;
-- A new line gets its LineID from the database.
INSERT INTO KX_BillingBase_Line (InvoiceBaseNumber, LinePos, LineType, ProjectID, PhaseID, PartID,
       UserName, Conto, Txt, Comments, Amount, Price, InvoiceStatus, VATcode, ResultUnit)
VALUES (1, 10, 4, 2, 6, 12, 'bob', '3011', 'Berg, Bob', '1 Dec', 1, 1000, 1, 0, '200');
SELECT pg_temp.expect('line id assigned', LineID > 0, true) FROM KX_BillingBase_Line
 WHERE InvoiceBaseNumber = 1 AND LinePos = 10 AND InvoiceStatus = 1;

-- Saved reports as the option list offers them to a member (role 3).
SELECT pg_temp.expect('anna''s report options', string_agg(CASE WHEN ReportOwner = 'anna' THEN ReportID ELSE -ReportID END::text, ',' ORDER BY ReportTitle),
                      '3,-2')
  FROM KX_MonthSheet WHERE ReportCode = 2 OR ReportOwner = 'anna';
SELECT ReportTitle, ReportOwner, ReportCode, UserResultUnit, UserGroupID, UserName, ProjectGroup,
       ProjectResultUnit, ProjectType, CustomerID, ProjectID, TimeFormat, PerUserResultUnit,
       PerUserGroupID, PerUserName, PerProjectGroup, PerProjectResultUnit, PerProjectType,
       PerCustomerID, PerProjectID, DimensionID1, DimensionID2, DepartmentID, PerDepartment
  FROM KX_MonthSheet WHERE ReportID = 1;
SELECT ReportID, ReportTitle, ReportOwner FROM KX_LoadPlan WHERE ReportCode = 2 OR ReportOwner = 'leader';
SELECT ReportID, ReportTitle, ReportOwner FROM KX_HoursSpent WHERE ReportCode = 2 OR ReportOwner = 'leader';

-- The report builder's own names: the English columns as UK, the headers'
-- CostType and LastPaymentDay, the time columns and the user's row count.
SELECT pg_temp.expect('builder English name', UK, EN) FROM KX_Phase WHERE PhaseID = 3;
SELECT pg_temp.expect('builder price type', (CostType, LastPaymentDay), (PriceType, LastPaymentDate))
  FROM KX_BillingBase_Header WHERE InvoiceBaseNumber = 1;
SELECT DISTINCT p.ProjectID, p.PlannedTime, p.RealTime, p.PlannedTime - p.RealTime, pt.SE, pt.UK,
       pt.SE_Description, pt.UK_Description, ps.UK, ph.SEPhase_Description, ph.UKPhase_Description,
       pp.PlannedTime, pa.UKPart_Description, ppp.RealTime, ct.UK, i.UK, ac.UKActivity_Description, ac.OwnedBy,
       l.User_LName || ', ' || l.User_FName, l.CompID, l.Country, l.TimeTableRows
  FROM KX_Project p
  JOIN KX_Project_Type pt ON pt.TypeID = p.ProjectType
  JOIN KX_Project_Status ps ON ps.StatusID = p.State
  JOIN KX_CostType ct ON ct.CostType = p.CostType
  JOIN KX_Project_Phase pp ON pp.ProjectID = p.ProjectID
  JOIN KX_Phase ph ON ph.PhaseID = pp.PhaseID
  JOIN KX_Project_Phase_Part ppp ON ppp.ProjectID = pp.ProjectID AND ppp.PhaseID = pp.PhaseID
  JOIN KX_Part pa ON pa.PartID = ppp.PartID
  JOIN vw_ELQ_KX_Users l ON l.UserName = p.ProjectLeader_UserName
  JOIN NURV_TimeTable t ON t.ProjectID = p.ProjectID AND t.PhaseID = ppp.PhaseID AND t.PartID = ppp.PartID
  JOIN KX_Billing_Status i ON i.InvoiceStatusID = t.InvoiceStatus
  LEFT JOIN NURV_Activity ac ON ac.ActivityID = t.PhaseID
 WHERE p.ProjectID = 5;

-- Registers: company and numbering, result units, groups, calendars.
SELECT CompanyName, Address, ZipCode, City, Country, VisitAddress, Phone, Fax, Email, WWWAddress,
       PostGiro, BankGiro, TaxNumber FROM KX_CompanyInfo;
SELECT FolderName FROM KX_Customer_Folders ORDER BY FolderName;
SELECT FolderName FROM KX_Project_Folders;
SELECT pg_temp.expect('users of group 2', string_agg(u.UserName, ','), 'anna')
  FROM KX_Users u JOIN KX_UserGroups g ON g.UserGroupID = u.UserGroupID WHERE g.UserGroupID = 2;
-- Absences that apply to anna (group 2): everybody's, her group's and her own.
SELECT pg_temp.expect('anna''s absences', string_agg(UserHolidayID::text, ',' ORDER BY DateFrom, DateTo), '2,4,1')
  FROM KX_UserHolidays
 WHERE (UserGroupID < 0
        OR (UserName = 'X' AND UserGroupID = (SELECT UserGroupID FROM KX_Users WHERE UserName = 'anna'))
        OR UserName = 'anna')
   AND DateTo >= '2026-01-01' AND DateFrom <= '2026-12-31';
SELECT pg_temp.expect('working days of anna in December', count(*), 15::bigint)
  FROM KX_UserCalendar WHERE UserName = 'anna' AND RegDate >= '2026-12-01' AND RegDate <= '2026-12-31';
SELECT pg_temp.expect('calendar rows of 0 minutes', count(*), 0::bigint) FROM KX_UserCalendar WHERE WorkingTime = 0;
SELECT pg_temp.expect('bob''s own Friday', Friday, 240) FROM KX_DefaultTimes WHERE UserName = 'bob';
SELECT pg_temp.expect('December holidays', string_agg(to_char(HolidayDate, 'MM-DD') || ':' || IsHalfHoliday, ',' ORDER BY HolidayDate),
                      '12-24:0,12-25:0,12-26:0,12-31:0')
  FROM KX_Holidays WHERE HolidayDate >= '2026-12-01' AND HolidayDate <= '2026-12-31';

-- Catalogue: a type's phases and parts in order, as project creation copies them.
SELECT pg_temp.expect('type 2', string_agg(a.PhaseID || ':' || b.PartID, ',' ORDER BY a.Phase_Order, b.Part_Order),
                      '1:1,1:2,6:12,6:13,6:14,5:11')
  FROM KX_Phase_ProjectType a
  JOIN KX_Phase_Part_ProjectType b ON b.ProjectTypeID = a.ProjectTypeID AND b.PhaseID = a.PhaseID
  JOIN KX_Part c ON c.PartID = b.PartID AND c.PhaseID = b.PhaseID AND c.State > 0
 WHERE a.ProjectTypeID = 2;
SELECT a.PhaseID, a.EN, a.OwnedBy, 0 FROM KX_Phase a
 WHERE a.State > 0 AND (a.OwnedBy = 'Admin' OR a.OwnedBy = 'leader');

-- Customers, suppliers and articles as the registers list them.
SELECT CustomerID, Company FROM KX_Customers WHERE CustomerID > 0 ORDER BY Company;
SELECT DelivID, DelivName FROM KX_Deliverers WHERE DelivID > 0 ORDER BY DelivName;
SELECT DelivID, SE, Unit, Art_Price, ArtID FROM KX_ArticlesAndServices WHERE ArtID > 0 ORDER BY DelivID;

-- Keys taken as the highest plus one stay unique.
SELECT pg_temp.expect('duplicate time key refused', (
    SELECT count(*) FROM (SELECT UserName, RegDate, DayPos FROM NURV_TimeTable
                          GROUP BY 1, 2, 3 HAVING count(*) > 1) d), 0::bigint);
