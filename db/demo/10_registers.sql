-- Demo registers: company, users, groups, calendars, holidays, customers,
-- suppliers and articles. Passwords are in README.md; only hashes are here.

UPDATE KX_CompanyInfo SET
    CompanyName = 'Demo Consulting AB', Address = 'Box 1234', ZipCode = '111 22',
    City = 'Stockholm', Country = 'Sweden', VisitAddress = 'Storgatan 1',
    Phone = '08-123 45 00', Fax = '08-123 45 01', Email = 'info@demo-consulting.example',
    WWWAddress = 'www.demo-consulting.example', PostGiro = '12 34 56-7',
    BankGiro = '123-4567', TaxNumber = '556000-1234';

UPDATE KX_Settings SET SettingValue = '2026' WHERE SettingName = 'AutoTitle_year';
UPDATE KX_Settings SET SettingValue = '5'    WHERE SettingName = 'AutoTitle_number';

INSERT INTO KX_ResultUnit (ResultUnit, EN, SE) VALUES
    ('200', 'Consulting',  'Konsult'),
    ('300', 'Development', 'Utveckling');

INSERT INTO KX_UserGroups (UserGroupID, EN, SE) VALUES
    (1, 'Consultants', 'Konsulter'),
    (2, 'Developers',  'Utvecklare');

-- Group weeks: consultants work eight hours a day, developers finish early
-- on Fridays; bob has a week of his own.
INSERT INTO KX_DefaultTimes (UserGroupID, UserName, Sunday, Monday, Tuesday, Wednesday,
                             Thursday, Friday, Saturday) VALUES
    (1, 'X',   0, 480, 480, 480, 480, 480, 0),
    (2, 'X',   0, 480, 480, 480, 480, 360, 0),
    (1, 'bob', 0, 480, 480, 480, 480, 240, 0);

INSERT INTO ELQ_Users (UserName, PassWord, User_FName, User_LName, Address, Zipcode, City,
                       Country, Phonenumber, Cellphonenumber, Fax, Email, Active_Status,
                       Language, Personal_Code_Number, CompID) VALUES
    ('admin',  '$6$kxAdmSalt01$kVzLW/SC8/pDWI4XP9ugvgs/6L1pcFEasIgrUuFIy1/MNyM5m5l970DY7fIBxt/ooRC5Tuq9vd8UaGWA5vu2C.',
     'Astrid', 'Adminsson', 'Storgatan 1', '111 22', 'Stockholm', 'Sweden',
     '08-123 45 10', '070-123 45 10', '', 'admin@demo-consulting.example', 1, 'EN', '700101-1234', 1),
    ('leader', '$6$kxLdrSalt02$lNPurFHVxtWCZ6NEeU9ufpz2MuPC.0rVqnW1.QHak6ZIWUIsJTR9xuWwKIhBV7hPephMXz6T3OtHN/eI3.v9Y0',
     'Lars', 'Ledare', 'Ringvägen 5', '118 60', 'Stockholm', 'Sweden',
     '08-123 45 20', '070-123 45 20', '', 'leader@demo-consulting.example', 1, 'SE', '750505-5678', 1),
    ('anna',   '$6$kxAnnSalt03$K6MG5eEoKJg0iIot4N0YhhRvKTAVpTgTvku24HhpcYt13I.FOMFFBbxtTS54lUjuFU67jNqqwV.0x5cf5E3hK/',
     'Anna', 'Andersson', 'Sveavägen 10', '113 50', 'Stockholm', 'Sweden',
     '08-123 45 30', '070-123 45 30', '', 'anna@demo-consulting.example', 1, 'EN', '880808-2468', 1),
    ('bob',    '$6$kxBobSalt04$ACLgBdVLqy1Y396NHYG26OWXejMR78eat1zsD.mnPuywUSems4IPWDBpg6qn3HxzFJuwqIRVY5GSIOTuvnoYi.',
     'Bob', 'Berg', 'Götgatan 22', '116 46', 'Stockholm', 'Sweden',
     '08-123 45 40', '070-123 45 40', '', 'bob@demo-consulting.example', 1, 'EN', '900909-1357', 1);

INSERT INTO KX_Users (UserName, User_Role, Active_Status, ProjectOrder, DepartmentID, ResultUnit,
                      CostPerHour, PricePerHour, UserGroupID, User_Rights, TimeFormat,
                      EmployeNumber, EmployeType, PlanSavedTime) VALUES
    ('admin',  1, 1, 0, 0, '100', 600, 1200, 0, 0, 1, 1001, 0, 0),
    ('leader', 2, 1, 0, 0, '200', 550, 1100, 1, 0, 1, 1002, 0, 0),
    ('anna',   3, 1, 1, 0, '300', 450,  950, 2, 0, 0, 1003, 0, 0),
    ('bob',    3, 1, 0, 0, '200', 400,  900, 1, 0, 1, 1004, 0, 0);

-- Public holidays of 2026.
INSERT INTO KX_Holidays (HolidayID, HolidayDate, IsHalfHoliday, EN, SE) VALUES
    ( 1, '2026-01-01', 0, 'New Year''s Day',   'Nyårsdagen'),
    ( 2, '2026-01-06', 0, 'Epiphany',          'Trettondedag jul'),
    ( 3, '2026-04-02', 1, 'Maundy Thursday',   'Skärtorsdagen'),
    ( 4, '2026-04-03', 0, 'Good Friday',       'Långfredagen'),
    ( 5, '2026-04-06', 0, 'Easter Monday',     'Annandag påsk'),
    ( 6, '2026-05-01', 0, 'May Day',           'Första maj'),
    ( 7, '2026-05-14', 0, 'Ascension Day',     'Kristi himmelsfärdsdag'),
    ( 8, '2026-06-06', 0, 'National Day',      'Sveriges nationaldag'),
    ( 9, '2026-06-19', 0, 'Midsummer Eve',     'Midsommarafton'),
    (10, '2026-10-30', 1, 'All Saints'' Eve',  'Allhelgonaafton'),
    (11, '2026-12-24', 0, 'Christmas Eve',     'Julafton'),
    (12, '2026-12-25', 0, 'Christmas Day',     'Juldagen'),
    (13, '2026-12-26', 0, 'Boxing Day',        'Annandag jul'),
    (14, '2026-12-31', 0, 'New Year''s Eve',   'Nyårsafton'),
    (15, '2027-01-01', 0, 'New Year''s Day',   'Nyårsdagen'),
    (16, '2027-01-06', 0, 'Epiphany',          'Trettondedag jul');

-- Absences: for everybody, for the developers, for anna and for bob.
INSERT INTO KX_UserHolidays (UserHolidayID, UserGroupID, UserName, DateFrom, DateTo, UserText) VALUES
    (1, -1, 'X',    '2026-12-28', '2026-12-30', 'Christmas closure'),
    (2,  2, 'X',    '2026-07-06', '2026-07-31', 'Summer holiday'),
    (3,  1, 'X',    '2026-07-13', '2026-08-07', 'Summer holiday'),
    (4,  2, 'anna', '2026-12-17', '2026-12-18', 'Course'),
    (5,  1, 'bob',  '2026-12-21', '2026-12-23', 'Vacation');

-- Working calendars from January 2026 to March 2027: each user's own
-- week, else the group's, on days that are neither holidays nor absences;
-- half holidays give half the day.
INSERT INTO KX_UserCalendar (RegDate, UserName, WorkingTime)
SELECT d, u.UserName, w.minutes * CASE WHEN h.IsHalfHoliday = 1 THEN 1 ELSE 2 END / 2
  FROM KX_Users u
 CROSS JOIN generate_series('2026-01-01'::timestamp, '2027-03-31'::timestamp, '1 day') AS d
 CROSS JOIN LATERAL (
        SELECT CASE extract(dow FROM d)::int
                 WHEN 0 THEN t.Sunday WHEN 1 THEN t.Monday WHEN 2 THEN t.Tuesday
                 WHEN 3 THEN t.Wednesday WHEN 4 THEN t.Thursday WHEN 5 THEN t.Friday
                 ELSE t.Saturday END AS minutes
          FROM KX_DefaultTimes t
         WHERE t.UserGroupID = u.UserGroupID AND t.UserName IN (u.UserName, 'X')
         ORDER BY (t.UserName = 'X')
         LIMIT 1) w
  LEFT JOIN KX_Holidays h ON h.HolidayDate = d::date
 WHERE w.minutes > 0
   AND (h.HolidayID IS NULL OR h.IsHalfHoliday = 1)
   AND NOT EXISTS (SELECT 1 FROM KX_UserHolidays a
                    WHERE d BETWEEN a.DateFrom AND a.DateTo
                      AND (a.UserGroupID < 0
                           OR (a.UserName = 'X' AND a.UserGroupID = u.UserGroupID)
                           OR a.UserName = u.UserName));

INSERT INTO KX_Customers (CustomerID, Company, Name, Title, Department, Address, VisitAddress,
                          Zipcode, City, Country, Phonenumber, Fax, Cellphonenumber, WWWAddress,
                          CountryGroup, Path, CostPerHour, PricePerHour) VALUES
    (1, 'Nordic Logistics AB', 'NOLO', '', 'IT department', 'Box 500', 'Hamnvägen 3',
     '402 20', 'Göteborg', 'Sweden', '031-55 66 00', '031-55 66 01', '', 'www.nordic-logistics.example',
     0, 'NordicLogistics', 0, 0),
    (2, 'Baltic Trade Ltd', 'BATR', '', 'Purchasing', 'Harju 12', 'Harju 12',
     '10146', 'Tallinn', 'Estonia', '+372 600 1000', '', '', 'www.baltic-trade.example',
     1, 'BalticTrade', 0, 0),
    (3, 'Harbour Systems Inc', 'HASY', '', 'Operations', '400 Pier Road', '400 Pier Road',
     '02110', 'Boston', 'United States', '+1 617 555 0100', '', '', 'www.harbour-systems.example',
     2, 'HarbourSystems', 0, 0);

INSERT INTO KX_Customer_Contacts (CustomerID, ContactID, FName, LName, Title, Email, Address,
                                  Zipcode, City, Country, Phonenumber, Fax, Cellphonenumber) VALUES
    (1, 1, 'Karin', 'Karlsson', 'CIO', 'karin@nordic-logistics.example', 'Box 500', '402 20',
     'Göteborg', 'Sweden', '031-55 66 10', '', '070-555 66 10'),
    (1, 2, 'Olle', 'Olsson', 'Warehouse manager', 'olle@nordic-logistics.example', 'Box 500',
     '402 20', 'Göteborg', 'Sweden', '031-55 66 20', '', ''),
    (2, 1, 'Mari', 'Tamm', 'Purchasing manager', 'mari@baltic-trade.example', 'Harju 12',
     '10146', 'Tallinn', 'Estonia', '+372 600 1010', '', ''),
    (3, 1, 'John', 'Miller', 'Operations director', 'john@harbour-systems.example',
     '400 Pier Road', '02110', 'Boston', 'United States', '+1 617 555 0110', '', ''),
    (3, 2, 'Sue', 'Parker', 'Project coordinator', 'sue@harbour-systems.example',
     '400 Pier Road', '02110', 'Boston', 'United States', '+1 617 555 0120', '', '');

INSERT INTO KX_Deliverers (DelivID, DelivName, Short_DelivName, OrganisationNumber, Address,
                           VisitAddress, Zipcode, City, Country, Phonenumber, Fax,
                           Cellphonenumber, Email, WWWAddress, Description) VALUES
    (1, 'Office & Travel Supply AB', 'OTS', '556111-2222', 'Box 77', 'Industrivägen 7',
     '171 48', 'Solna', 'Sweden', '08-700 10 00', '08-700 10 01', '', 'order@ots.example',
     'www.ots.example', 'Office material, travel and hotel bookings');

INSERT INTO KX_Deliverer_Contacts (DelivID, ContactID, FName, LName, Title, Email, Address,
                                   Zipcode, City, Country, Phonenumber, Fax, Cellphonenumber) VALUES
    (1, 1, 'Sven', 'Svensson', 'Sales', 'sven@ots.example', 'Box 77', '171 48', 'Solna',
     'Sweden', '08-700 10 10', '', '070-700 10 10');

INSERT INTO KX_ArticlesAndServices (ArtID, EN, SE, ArtGroup, ArtNumber, Account_Code, Unit,
                                    Art_Price, Art_Cost, DelivID, OnSalary, SalaryType) VALUES
    (1, 'Mileage allowance',     'Milersättning',    'TRV', 'T-100', '3051', 'km',     3.50,  2.50, 1, 1, 710),
    (2, 'Hotel night',           'Hotellnatt',       'TRV', 'T-200', '3052', 'night', 1400, 1150, 1, 0, 0),
    (3, 'Report binding',        'Rapportbindning',  'OFF', 'O-300', '',     'pcs',    250,  120, 1, 0, 0),
    (4, 'Software licence',      'Programlicens',    'SW',  'S-400', '3053', 'pcs',   4900, 3900, 1, 0, 0);
