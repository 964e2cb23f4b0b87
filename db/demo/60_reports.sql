-- Saved report definitions.

INSERT INTO KX_MonthSheet (ReportID, ReportTitle, ReportOwner, ReportCode, UserResultUnit,
       UserGroupID, UserName, ProjectGroup, ProjectResultUnit, ProjectType, CustomerID, ProjectID,
       TimeFormat, PerUserResultUnit, PerUserGroupID, PerUserName, PerProjectGroup,
       PerProjectResultUnit, PerProjectType, PerCustomerID, PerProjectID, DimensionID1,
       DimensionID2, DepartmentID, PerDepartment) VALUES
    (1, 'Registered time per user', 'leader', 1, ' ', -1, 'X', -1, ' ', -1, -1, -1,
     -1, 0, 0, 1, 0, 0, 0, 0, 0, 4, 13, -1, 0),
    (2, 'Warehouse project plan',   'leader', 2, ' ', -1, 'X', -1, ' ', -1, -1, 1,
     1, 0, 0, 0, 0, 0, 0, 0, 0, 2, 0, -1, 0),
    (3, 'My month',                 'anna',   0, ' ', -1, 'anna', -1, ' ', -1, -1, -1,
     0, 0, 0, 0, 0, 0, 0, 0, 1, 4, 0, -1, 0);

INSERT INTO KX_LoadPlan (ReportID, ReportTitle, ReportOwner, ReportCode, UserName, UserResultUnit,
       ResultUnit, UserGroupID, ProjectGroup, ProjectType, CustomerID, ReportType, ViewType,
       TimeFormat, DateFrom, DateTo, DimensionString) VALUES
    (1, 'December load', 'leader', 1, 'X', '', '', -1, 0, 0, 0, 1, 1, 1,
     '2026-12-01', '2026-12-31', '1,2,3');

INSERT INTO KX_HoursSpent (ReportID, ReportTitle, ReportOwner, ReportCode, UserName, UserResultUnit,
       ResultUnit, UserGroupID, ProjectGroup, ProjectType, CustomerID, ReportType, ViewType,
       DimensionID1, DimensionID2, SingleSearch, ComplexSearch, DateFrom, DateTo) VALUES
    (1, 'Autumn: planned and registered', 'leader', 1, 'X', '', '', -1, 0, 0, 0, 0, 1,
     2, 4, 0, 0, '2026-09-01', '2026-12-31');
