-- Demo catalogue: phases with their parts and three project types.

INSERT INTO KX_Phase (PhaseID, EN, SE, ENPhase_Description, SEPhase_Description, State, CreatedBy, OwnedBy) VALUES
    (1, 'Pre-study',          'Förstudie',      'Goals, requirements and feasibility.',     'Mål, krav och genomförbarhet.',       1, 'Admin',  'Admin'),
    (2, 'Design',             'Design',         'System and user interface design.',        'System- och gränssnittsdesign.',      1, 'Admin',  'Admin'),
    (3, 'Implementation',     'Genomförande',   'Programming, integration and documents.',  'Programmering, integration och dokument.', 1, 'Admin', 'Admin'),
    (4, 'Test',               'Test',           'System and acceptance tests.',             'System- och acceptanstest.',          1, 'Admin',  'Admin'),
    (5, 'Delivery',           'Leverans',       'Installation and training.',               'Installation och utbildning.',        1, 'Admin',  'Admin'),
    (6, 'Project management', 'Projektledning', 'Planning, meetings and follow-up.',        'Planering, möten och uppföljning.',   1, 'Admin',  'Admin'),
    (7, 'Workshops',          'Workshoppar',    'Workshops with the customer.',             'Workshoppar med kunden.',             1, 'leader', 'leader'),
    (8, 'Old analysis',       'Gammal analys',  'Replaced by the pre-study.',               'Ersatt av förstudien.',               0, 'Admin',  'Admin');

INSERT INTO KX_Part (PartID, PhaseID, EN, SE, ENPart_Description, SEPart_Description, State, CreatedBy, OwnedBy) VALUES
    ( 1, 1, 'Requirements',          'Kravanalys',          'Collect and write down the requirements.', 'Samla in och dokumentera kraven.', 1, 'Admin', 'Admin'),
    ( 2, 1, 'Feasibility report',    'Förstudierapport',    '', '', 1, 'Admin', 'Admin'),
    ( 3, 2, 'System design',         'Systemdesign',        '', '', 1, 'Admin', 'Admin'),
    ( 4, 2, 'User interface design', 'Gränssnittsdesign',   '', '', 1, 'Admin', 'Admin'),
    ( 5, 3, 'Programming',           'Programmering',       '', '', 1, 'Admin', 'Admin'),
    ( 6, 3, 'Integration',           'Integration',         '', '', 1, 'Admin', 'Admin'),
    ( 7, 3, 'Documentation',         'Dokumentation',       '', '', 1, 'Admin', 'Admin'),
    ( 8, 4, 'System test',           'Systemtest',          '', '', 1, 'Admin', 'Admin'),
    ( 9, 4, 'Acceptance test',       'Acceptanstest',       '', '', 1, 'Admin', 'Admin'),
    (10, 5, 'Installation',          'Installation',        '', '', 1, 'Admin', 'Admin'),
    (11, 5, 'Training',              'Utbildning',          '', '', 1, 'Admin', 'Admin'),
    (12, 6, 'Planning',              'Planering',           '', '', 1, 'Admin', 'Admin'),
    (13, 6, 'Meetings',              'Möten',               '', '', 1, 'Admin', 'Admin'),
    (14, 6, 'Follow-up',             'Uppföljning',         '', '', 1, 'Admin', 'Admin'),
    (15, 7, 'Kick-off workshop',     'Startworkshop',       '', '', 1, 'leader', 'leader'),
    (16, 8, 'Interviews',            'Intervjuer',          '', '', 0, 'Admin', 'Admin');

INSERT INTO KX_Project_Type (TypeID, EN, SE, EN_Description, SE_Description, Active_Status) VALUES
    (1, 'System development',    'Systemutveckling', 'A development project from pre-study to delivery.', 'Ett utvecklingsprojekt från förstudie till leverans.', 1),
    (2, 'Consulting assignment', 'Konsultuppdrag',   'A pre-study with project management.',              'En förstudie med projektledning.',                     1),
    (3, 'Internal',              'Internt',          'Internal time: planning, meetings and follow-up.',  'Intern tid: planering, möten och uppföljning.',        1),
    (4, 'Old method',            'Gammal metod',     'No longer used.',                                   'Används inte längre.',                                 0);

INSERT INTO KX_Phase_ProjectType (ProjectTypeID, PhaseID, Phase_Order) VALUES
    (1, 1, 1), (1, 2, 2), (1, 3, 3), (1, 4, 4), (1, 5, 5),
    (2, 1, 1), (2, 6, 2), (2, 5, 3),
    (3, 6, 1);

INSERT INTO KX_Phase_Part_ProjectType (ProjectTypeID, PhaseID, PartID, Part_Order) VALUES
    (1, 1, 1, 1), (1, 1, 2, 2), (1, 2, 3, 1), (1, 2, 4, 2),
    (1, 3, 5, 1), (1, 3, 6, 2), (1, 3, 7, 3), (1, 4, 8, 1), (1, 4, 9, 2),
    (1, 5, 10, 1), (1, 5, 11, 2),
    (2, 1, 1, 1), (2, 1, 2, 2), (2, 6, 12, 1), (2, 6, 13, 2), (2, 6, 14, 3), (2, 5, 11, 1),
    (3, 6, 12, 1), (3, 6, 13, 2), (3, 6, 14, 3);
