-- Company data, number series, accounts and the seed rows that the
-- registers build on.

INSERT INTO KX_CompanyInfo (CompanyName, Address, ZipCode, City, Country, VisitAddress,
                            Phone, Fax, Email, WWWAddress, PostGiro, BankGiro, TaxNumber)
VALUES ('', '', '', '', '', '', '', '', '', '', '', '', '');

INSERT INTO KX_BillingInfo (LastBaseNumber, BasePrefix, LastInvoiceNumber, InvoicePrefix,
                            LastJournalNumber, JournalPrefix, PaymentTerms, DeliveryTerms,
                            VATPercent, ShipVia, OverdueInterest)
VALUES (0, 'U', 0, '', 0, 'A', 30, '', 25, '', 8);

-- Rows 0..6 of the account grid: time, articles, instalments, VAT, rounding,
-- receivable, reversed VAT; one column per country group.
INSERT INTO KX_ContoNumbers (ContoID, InsideSE, InsideEU, OutsideEU) VALUES
    (1, '3011', '3018', '3019'),
    (2, '3051', '3058', '3059'),
    (3, '3021', '3028', '3029'),
    (4, '2611', '2611', '2611'),
    (5, '3740', '3740', '3740'),
    (6, '1510', '1510', '1510'),
    (7, '2614', '2614', '2614');

INSERT INTO KX_ResultUnit (ResultUnit, EN, SE) VALUES
    ('100', 'Head office', 'Huvudkontor');

-- TimeTypeID 0 is the type given to rows without one and cannot be deleted.
-- PricePercent is a surcharge: the invoiced hourly price is p + p * PricePercent / 100.
INSERT INTO KX_TimeTypes (TimeTypeID, EN, SE, OrderBy, IsDebitable, OnSalary, TypeNumber,
                          CostPercent, CostPerHour, PricePercent, PricePerHour) VALUES
    (0, 'Normal time',    'Normal tid',     1, 1, 1, 10, 100, 0,   0, 0),
    (1, 'Overtime',       'Övertid',        2, 1, 1, 20, 150, 0,  50, 0),
    (2, 'Internal time',  'Intern tid',     3, 0, 1, 30, 100, 0,   0, 0),
    (3, 'Travel time',    'Restid',         4, 1, 1, 40, 100, 0, -50, 0),
    (4, 'Sick leave',     'Sjukfrånvaro',   5, 0, 1, 50,   0, 0,   0, 0),
    (5, 'Vacation',       'Semester',       6, 0, 1, 60,   0, 0,   0, 0);

-- Group 0 is every new user's group; -1 is the template group, which has no
-- KX_UserGroups row. 'X' marks a group's own row.
INSERT INTO KX_UserGroups (UserGroupID, EN, SE) VALUES
    (0, 'Standard', 'Standard');

INSERT INTO KX_DefaultTimes (UserGroupID, UserName, Sunday, Monday, Tuesday, Wednesday,
                             Thursday, Friday, Saturday) VALUES
    (-1, 'X', 0, 480, 480, 480, 480, 480, 0),
    ( 0, 'X', 0, 480, 480, 480, 480, 480, 0);

INSERT INTO KX_Customer_Folders (FolderName) VALUES
    ('Agreements'), ('Correspondence');

INSERT INTO KX_Project_Folders (FolderName) VALUES
    ('Documents'), ('Drawings'), ('Reports');

-- The supplier row and the article row of free-text extras: extras join on
-- both, and neither shows in the registers.
INSERT INTO KX_Deliverers (DelivID, DelivName, Short_DelivName) VALUES (0, '', '');
INSERT INTO KX_ArticlesAndServices (ArtID, EN, SE, ArtGroup, ArtNumber, Account_Code, Unit,
                                    Art_Price, Art_Cost, DelivID, OnSalary, SalaryType)
VALUES (0, '', '', '', '', '', '', 0, 0, 0, 0, 0);

-- Activities of the stand-alone time registration.
INSERT INTO NURV_Activity (ActivityID, EN, SE, ENActivity_Description, SEActivity_Description,
                           State, CostPerHour, PricePerHour, CreatedBy, OwnedBy) VALUES
    (1, 'Administration', 'Administration', '', '', 1, 0, 0, 'Admin', 'Admin'),
    (2, 'Meetings',       'Möten',          '', '', 1, 0, 0, 'Admin', 'Admin'),
    (3, 'Development',    'Utveckling',     '', '', 1, 0, 0, 'Admin', 'Admin'),
    (4, 'Support',        'Support',        '', '', 1, 0, 0, 'Admin', 'Admin'),
    (5, 'Travel',         'Resor',          '', '', 1, 0, 0, 'Admin', 'Admin');
