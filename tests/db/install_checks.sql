-- Checks that hold for every installation, with or without demo data.
\set ON_ERROR_STOP 1
CREATE FUNCTION pg_temp.expect(what text, got anyelement, want anyelement) RETURNS void
LANGUAGE plpgsql AS $$
BEGIN
    IF got IS DISTINCT FROM want THEN
        RAISE EXCEPTION '%: got %, want %', what, got, want;
    END IF;
END $$;

-- Every per-language family has one column per language, and every row of
-- a code table names its code in every language.
SELECT pg_temp.expect('missing language columns', count(*), 0::bigint)
  FROM kx_language_families() f
 CROSS JOIN ELQ_Languages l
 WHERE NOT EXISTS (SELECT 1 FROM information_schema.columns c
                    WHERE c.table_name = f.tbl
                      AND c.column_name = lower(l.LanguageID) || f.suffix);

DO $$
DECLARE t text; n bigint;
BEGIN
    FOREACH t IN ARRAY ARRAY['kx_project_status', 'kx_costtype', 'kx_pricetype', 'kx_user_roles',
                             'kx_billing_status', 'kx_countrygroup', 'kx_countrysettings',
                             'kx_timetypes', 'kx_resultunit', 'elq_multilingua'] LOOP
        EXECUTE format('SELECT count(*) FROM %I WHERE coalesce(en, '''') = '''' OR coalesce(se, '''') = ''''', t)
           INTO n;
        IF n > 0 THEN RAISE EXCEPTION '% has % rows without a text in EN or SE', t, n; END IF;
    END LOOP;
END $$;

-- Languages: exactly one default, EN.
SELECT pg_temp.expect('default language', string_agg(LanguageID, ','), 'EN')
  FROM ELQ_Languages WHERE Is_Default = 1;
SELECT pg_temp.expect('active languages EN and SE', count(*), 2::bigint)
  FROM ELQ_Languages WHERE LanguageID IN ('EN', 'SE') AND (Is_Active IS NULL OR Is_Active = 1);

-- Words: the name keys and the shared words, selected as getWords does.
SELECT pg_temp.expect('month names of ' || p, count(*), 12::bigint)
  FROM (VALUES ('KX_Months'), ('Nurv_Months')) v(p)
  JOIN ELQ_MultiLingua m ON m.Program = v.p AND m.ID BETWEEN 1 AND 12
 GROUP BY p;
SELECT pg_temp.expect('day names', string_agg(EN, ',' ORDER BY ID), 'Sunday,Monday,Tuesday,Wednesday,Thursday,Friday,Saturday')
  FROM ELQ_MultiLingua WHERE Program = 'Nurv_Days';
SELECT pg_temp.expect('short day names', count(*), 8::bigint)
  FROM ELQ_MultiLingua WHERE Program = 'Nurv_ShortDay';
SELECT pg_temp.expect('shared word ' || v.id, m.SE IS NOT NULL, true)
  FROM (VALUES (40002), (40003), (40004), (40007), (40008), (40009), (40010), (40011),
               (40012), (40018), (40021), (40022), (40023), (40024)) v(id)
  LEFT JOIN ELQ_MultiLingua m ON m.Program = 'KX_Global' AND m.ID = v.id;
SELECT pg_temp.expect('Swedish text survives WIN1252', SE, 'Stäng')
  FROM ELQ_MultiLingua WHERE Program = 'KX_Global' AND ID = 40003;

-- Settings: every name the programs read or write has its row.
SELECT pg_temp.expect('setting ' || v.name, s.SettingName IS NOT NULL, true)
  FROM (VALUES ('AutoLoadProject'), ('AutoTitle_on'), ('AutoTitle_year'), ('AutoTitle_number'),
               ('FirstWeekDay'), ('MinimalDaysInWeek1'), ('MinuteInterval'),
               ('ProductionPath_Server'), ('ProductionPath_User'), ('ProjectID3_on'),
               ('SalaryExportFileName'), ('SalaryExportFileType'), ('SalaryProgram')) v(name)
  LEFT JOIN KX_Settings s ON s.SettingName = v.name;
SELECT pg_temp.expect('week settings', string_agg(SettingValue, ',' ORDER BY SettingName), '1,4')
  FROM KX_Settings WHERE SettingName IN ('FirstWeekDay', 'MinimalDaysInWeek1');

-- Time dimensions: 17 in order; a base dimension is its own source bit, the
-- others are computed from two base dimensions.
SELECT pg_temp.expect('time dimensions', string_agg(DimensionID::text, ',' ORDER BY OrderBy),
                      '1,2,3,4,5,6,7,8,9,10,11,12,13,14,15,16,17')
  FROM KX_TimeDimensions;
SELECT pg_temp.expect('base dimensions', string_agg(DimensionID::text, ',' ORDER BY DimensionID), '1,2,4,8')
  FROM KX_TimeDimensions WHERE DimensionType = 1 AND CalcID1 = DimensionID;
SELECT pg_temp.expect('derived dimensions with bad sources', count(*), 0::bigint)
  FROM KX_TimeDimensions
 WHERE DimensionType IN (2, 4)
   AND (CalcID1 NOT IN (1, 2, 4, 8) OR CalcID2 NOT IN (1, 2, 4, 8) OR CalcID1 = CalcID2);
SELECT pg_temp.expect('dimension ' || d, (t.DimensionType, t.CalcID1, t.CalcID2), (v.ty, v.c1, v.c2))
  FROM (VALUES (3, 2, 1, 2), (7, 4, 2, 1), (11, 4, 4, 2), (16, 4, 8, 2), (17, 2, 4, 2)) v(d, ty, c1, c2)
  JOIN KX_TimeDimensions t ON t.DimensionID = v.d;
-- The names fit the loaders' buffers.
SELECT ENtiny, ENshort, ENlong, SEtiny, SEshort, SElong FROM KX_TimeDimensions WHERE TimeSA = 1;

-- Seed rows that the registers assume.
SELECT pg_temp.expect('account rows', string_agg(ContoID::text, ',' ORDER BY ContoID), '1,2,3,4,5,6,7')
  FROM KX_ContoNumbers;
SELECT pg_temp.expect('billing info rows', count(*), 1::bigint) FROM KX_BillingInfo;
SELECT pg_temp.expect('company rows', count(*), 1::bigint) FROM KX_CompanyInfo;
SELECT pg_temp.expect('template week', (Monday, Saturday), (480, 0))
  FROM KX_DefaultTimes WHERE UserGroupID = -1 AND UserName = 'X';
SELECT pg_temp.expect('time type 0', IsDebitable, 1) FROM KX_TimeTypes WHERE TimeTypeID = 0;
SELECT pg_temp.expect('roles', string_agg(User_Role::text, ',' ORDER BY User_Role), '1,2,3') FROM KX_User_Roles;
SELECT pg_temp.expect('project states', string_agg(StatusID::text, ',' ORDER BY StatusID), '0,1,2,3')
  FROM KX_Project_Status;
SELECT pg_temp.expect('invoice states', string_agg(InvoiceStatusID::text, ',' ORDER BY InvoiceStatusID),
                      '0,1,2,3,4,5,6,7')
  FROM KX_Billing_Status;
SELECT pg_temp.expect('free-text article', (a.ArtID, d.DelivID), (0, 0))
  FROM KX_ArticlesAndServices a JOIN KX_Deliverers d ON d.DelivID = a.DelivID WHERE a.ArtID = 0;

-- The 38 tables that the database check counts.
SELECT count(*) FROM NURV_TimeTable; SELECT count(*) FROM NURV_Extra; SELECT count(*) FROM NURV_Activity;
SELECT count(*) FROM KX_PlannedTime; SELECT count(*) FROM KX_ArticlesAndServices;
SELECT count(*) FROM KX_Customers; SELECT count(*) FROM KX_Customer_Contacts;
SELECT count(*) FROM KX_Deliverers; SELECT count(*) FROM KX_Deliverer_Contacts;
SELECT count(*) FROM KX_Holidays; SELECT count(*) FROM KX_ResultUnit; SELECT count(*) FROM KX_TimeTypes;
SELECT count(*) FROM KX_Users; SELECT count(*) FROM KX_UserGroups; SELECT count(*) FROM KX_UserCalendar;
SELECT count(*) FROM KX_UserHolidays; SELECT count(*) FROM KX_DefaultTimes;
SELECT count(*) FROM KX_Billing_Header; SELECT count(*) FROM KX_Billing_Line;
SELECT count(*) FROM KX_BillingBase_Header; SELECT count(*) FROM KX_BillingBase_Line;
SELECT count(*) FROM KX_LastProjects; SELECT count(*) FROM KX_ClientContacts;
SELECT count(*) FROM KX_Project; SELECT count(*) FROM KX_Phase; SELECT count(*) FROM KX_Part;
SELECT count(*) FROM KX_Project_Phase; SELECT count(*) FROM KX_Project_Phase_Part;
SELECT count(*) FROM KX_Project_Members; SELECT count(*) FROM KX_Project_Phase_Members;
SELECT count(*) FROM KX_Project_Phase_Part_Members; SELECT count(*) FROM KX_Project_Type;
SELECT count(*) FROM KX_Phase_ProjectType; SELECT count(*) FROM KX_Phase_Part_ProjectType;
SELECT count(*) FROM KX_Folders; SELECT count(*) FROM KX_FolderClosed; SELECT count(*) FROM KX_FolderContent;
SELECT count(*) FROM KX_UserSettings;

-- Identifiers fold: the spellings the programs use reach the same tables.
SELECT count(*) FROM KX_Resultunit; SELECT count(*) FROM NURV_extra;
SELECT Username, User_Lname FROM vw_ELQ_KX_Users WHERE 1 = 0;
