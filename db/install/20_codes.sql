-- Code tables. Nothing in the programs writes them.

INSERT INTO KX_Project_Status (StatusID, EN, SE) VALUES
    (0, 'Inactive',    'Vilande'),
    (1, 'Not started', 'Ej påbörjat'),
    (2, 'Started',     'Pågående'),
    (3, 'Finished',    'Avslutat');

-- Rate kinds: where the hourly rate comes from. 5 exists only in the
-- stand-alone time registration.
INSERT INTO KX_CostType (CostType, EN, SE) VALUES
    (0, 'No hourly cost',         'Ingen timkostnad'),
    (1, 'Cost per project',       'Kostnad per projekt'),
    (2, 'Cost per phase',         'Kostnad per fas'),
    (3, 'Cost per part',          'Kostnad per aktivitet'),
    (4, 'Cost per user',          'Kostnad per användare'),
    (5, 'Cost per activity',      'Kostnad per aktivitet (fristående)');

INSERT INTO KX_PriceType (PriceType, EN, SE) VALUES
    (0, 'Contract price',         'Fast pris'),
    (1, 'Price per project',      'Timpris per projekt'),
    (2, 'Price per phase',        'Timpris per fas'),
    (3, 'Price per part',         'Timpris per aktivitet'),
    (4, 'Price per user',         'Timpris per användare'),
    (5, 'Price per activity',     'Timpris per aktivitet (fristående)');

INSERT INTO KX_User_Roles (User_Role, EN, SE) VALUES
    (1, 'Administrator',  'Administratör'),
    (2, 'Project leader', 'Projektledare'),
    (3, 'Member',         'Deltagare');

INSERT INTO KX_Billing_Status (InvoiceStatusID, EN, SE) VALUES
    (0, 'Not invoiced',           'Ej fakturerad'),
    (1, 'New invoice base',       'Nytt fakturaunderlag'),
    (2, 'Approved for invoicing', 'Godkänt för fakturering'),
    (3, 'New invoice',            'Ny faktura'),
    (4, 'Approved for booking',   'Godkänd för bokföring'),
    (5, 'Booked',                 'Bokförd'),
    (6, 'In journal',             'Verifierad'),
    (7, 'Written off',            'Avskriven');

INSERT INTO KX_CountryGroup (CountryGroup, EN, SE) VALUES
    (0, 'Domestic',       'Inrikes'),
    (1, 'Within the EU',  'Inom EU'),
    (2, 'Outside the EU', 'Utanför EU');

INSERT INTO KX_FolderContentType (ContentTypeID, ContentTypeName, ContentTypeIcon) VALUES
    ('doc',  'Word document',        'icon_doc.gif'),
    ('docx', 'Word document',        'icon_doc.gif'),
    ('xls',  'Spreadsheet',          'icon_xls.gif'),
    ('xlsx', 'Spreadsheet',          'icon_xls.gif'),
    ('ppt',  'Presentation',         'icon_ppt.gif'),
    ('pptx', 'Presentation',         'icon_ppt.gif'),
    ('pdf',  'PDF document',         'icon_pdf.gif'),
    ('txt',  'Text file',            'icon_txt.gif'),
    ('csv',  'Text file',            'icon_txt.gif'),
    ('rtf',  'Rich text document',   'icon_doc.gif'),
    ('htm',  'Web page',             'icon_htm.gif'),
    ('html', 'Web page',             'icon_htm.gif'),
    ('jpg',  'Image',                'icon_img.gif'),
    ('jpeg', 'Image',                'icon_img.gif'),
    ('gif',  'Image',                'icon_img.gif'),
    ('png',  'Image',                'icon_img.gif'),
    ('zip',  'Archive',              'icon_zip.gif'),
    ('dwg',  'Drawing',              'icon_dwg.gif');

-- The 17 time dimensions, numbered as the slots of the time sums. Type 1 is
-- a base sum (its own number is its source bit), 2 a difference CalcID1 -
-- CalcID2 in minutes, 4 a percentage CalcID1 of CalcID2. TimeSA marks those
-- that the stand-alone time registration offers (it has no plans).
INSERT INTO KX_TimeDimensions
    (DimensionID, DimensionType, OrderBy, CalcID1, CalcID2, TimeSA,
     ENtiny, ENshort, ENlong, SEtiny, SEshort, SElong) VALUES
    ( 1, 1,  1, 1, 0, 1, 'Work',      'Working time',               'Working time according to the calendar',
                         'Arb',       'Arbetstid',                  'Arbetstid enligt kalendern'),
    ( 2, 1,  2, 2, 0, 0, 'Plan',      'Planned time',               'Planned time',
                         'Plan',      'Planerad tid',               'Planerad tid'),
    ( 3, 2,  3, 1, 2, 0, 'Work-Plan', 'Working - planned',          'Working time minus planned time',
                         'Arb-Plan',  'Arbetstid - planerad',       'Arbetstid minus planerad tid'),
    ( 4, 1,  4, 4, 0, 1, 'Reg',       'Registered time',            'Registered time',
                         'Reg',       'Registrerad tid',            'Registrerad tid'),
    ( 5, 2,  5, 1, 4, 1, 'Work-Reg',  'Working - registered',       'Working time minus registered time',
                         'Arb-Reg',   'Arbetstid - registrerad',    'Arbetstid minus registrerad tid'),
    ( 6, 2,  6, 2, 4, 0, 'Plan-Reg',  'Planned - registered',       'Planned time minus registered time',
                         'Plan-Reg',  'Planerad - registrerad',     'Planerad tid minus registrerad tid'),
    ( 7, 4,  7, 2, 1, 0, 'Plan%',     'Planned % of working',       'Planned time as percent of working time',
                         'Plan%',     'Planerad % av arbetstid',    'Planerad tid i procent av arbetstid'),
    ( 8, 1,  8, 8, 0, 1, 'Deb',       'Debitable time',             'Registered debitable time',
                         'Deb',       'Debiterbar tid',             'Registrerad debiterbar tid'),
    ( 9, 2,  9, 1, 8, 1, 'Work-Deb',  'Working - debitable',        'Working time minus debitable time',
                         'Arb-Deb',   'Arbetstid - debiterbar',     'Arbetstid minus debiterbar tid'),
    (10, 2, 10, 2, 8, 0, 'Plan-Deb',  'Planned - debitable',        'Planned time minus debitable time',
                         'Plan-Deb',  'Planerad - debiterbar',      'Planerad tid minus debiterbar tid'),
    (11, 4, 11, 4, 2, 0, 'Reg%Plan',  'Registered % of planned',    'Registered time as percent of planned time',
                         'Reg%Plan',  'Registrerad % av planerad',  'Registrerad tid i procent av planerad tid'),
    (12, 2, 12, 4, 8, 1, 'Reg-Deb',   'Registered - debitable',     'Registered time minus debitable time',
                         'Reg-Deb',   'Registrerad - debiterbar',   'Registrerad tid minus debiterbar tid'),
    (13, 4, 13, 4, 1, 1, 'Reg%Work',  'Registered % of working',    'Registered time as percent of working time',
                         'Reg%Arb',   'Registrerad % av arbetstid', 'Registrerad tid i procent av arbetstid'),
    (14, 4, 14, 8, 1, 1, 'Deb%Work',  'Debitable % of working',     'Debitable time as percent of working time',
                         'Deb%Arb',   'Debiterbar % av arbetstid',  'Debiterbar tid i procent av arbetstid'),
    (15, 4, 15, 8, 4, 1, 'Deb%Reg',   'Debitable % of registered',  'Debitable time as percent of registered time',
                         'Deb%Reg',   'Debiterbar % av registrerad','Debiterbar tid i procent av registrerad tid'),
    (16, 4, 16, 8, 2, 0, 'Deb%Plan',  'Debitable % of planned',     'Debitable time as percent of planned time',
                         'Deb%Plan',  'Debiterbar % av planerad',   'Debiterbar tid i procent av planerad tid'),
    (17, 2, 17, 4, 2, 0, 'Reg-Plan',  'Registered - planned',       'Registered time minus planned time',
                         'Reg-Plan',  'Registrerad - planerad',     'Registrerad tid minus planerad tid');

-- Week numbering presets of the holiday and week settings page.
INSERT INTO KX_CountrySettings (CountryID, EN, SE, FirstWeekDay, MinimalDaysInWeek1) VALUES
    (1, 'Sweden',                 'Sverige',                1, 4),
    (2, 'Norway',                 'Norge',                  1, 4),
    (3, 'Denmark',                'Danmark',                1, 4),
    (4, 'Finland',                'Finland',                1, 4),
    (5, 'Germany',                'Tyskland',               1, 4),
    (6, 'United Kingdom',         'Storbritannien',         1, 4),
    (7, 'United States',          'USA',                    0, 1),
    (8, 'Saudi Arabia',           'Saudiarabien',           6, 1);
