-- Every setting the programs read or write. Settings are only ever updated,
-- so each needs its row here.
INSERT INTO KX_Settings (SettingName, SettingValue) VALUES
    ('AutoLoadProject',       '1'),   -- "0": the navigation does not open the last project
    ('AutoTitle_on',          '0'),   -- "1": automatic project titles and folders
    ('AutoTitle_year',        ''),    -- year of the automatic title series
    ('AutoTitle_number',      '0'),   -- last number given in that year
    ('FirstWeekDay',          '1'),   -- 0 Sunday .. 6 Saturday
    ('MinimalDaysInWeek1',    '4'),   -- days of week 1 in the new year
    ('MinuteInterval',        '15'),  -- minute step of time entry; 1 = free input
    ('ProductionPath_Server', ''),    -- folder root on the server
    ('ProductionPath_User',   ''),    -- the same root as users reach it
    ('ProjectID3_on',         ''),    -- non-empty: show ProjectID3 as the title
    ('SalaryExportFileName',  'salary.txt'),
    ('SalaryExportFileType',  ''),
    ('SalaryProgram',         '');    -- empty: salary export as an SIE file
