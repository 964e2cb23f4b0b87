-- Tables, views and indexes of the database.
--
-- Identifiers are unquoted so that every spelling of a name folds to the same
-- lower-case table or column. Texts are varchar as wide as their widest
-- reader, whole numbers 32-bit integers, money and rates double precision.
-- Columns typed "date" keep only a day; the others are timestamps.
--
-- Texts that exist per language have one column per ELQ_Languages.LanguageID
-- (EN, SE), optionally with a fixed suffix (ENPhase_Description, ENtiny, ...).
-- kx_add_language() at the end adds a language to every such family.
--
-- The report builder also names its English columns UK, UKPhase_Description
-- and so on, the invoice headers' PriceType as CostType and LastPaymentDate as
-- LastPaymentDay; these are generated columns that follow their source.

------------------------------------------------------------------------------
-- Searches
------------------------------------------------------------------------------

-- A text folded for searches: every letter of Windows-1252 as its base
-- letter in lower case (Ø, ö -> o; Å, ä, æ -> a; é -> e; ÿ -> y), since under the
-- C locale lower() folds only A to Z. The runtime's searchFold (GlobalLib/
-- CodePage.cpp) folds the same; a test holds the two equal. Both sides of a
-- search go through it; an index on kx_fold(column) serves the prefix
-- searches. Changing it needs the indexes on it rebuilt (db/upgrade).
CREATE FUNCTION kx_fold(t text) RETURNS text
    LANGUAGE sql IMMUTABLE STRICT PARALLEL SAFE
    RETURN lower(translate(t, 'ŠŒŽšœžŸÀÁÂÃÄÅÆÇÈÉÊËÌÍÎÏÐÑÒÓÔÕÖØÙÚÛÜÝÞßàáâãäåæçèéêëìíîïðñòóôõöøùúûüýþÿ',
                              'sozsozyaaaaaaaceeeeiiiidnoooooouuuuytsaaaaaaaceeeeiiiidnoooooouuuuyty'));

------------------------------------------------------------------------------
-- Session, words, languages, settings
------------------------------------------------------------------------------

CREATE TABLE ELQ_Users (
    UserName             varchar(15)  NOT NULL PRIMARY KEY,
    PassWord             varchar(255),          -- crypt(3) hash, never clear text
    User_FName           varchar(50),
    User_LName           varchar(50),
    Address              varchar(50),
    Zipcode              varchar(20),
    City                 varchar(50),
    Country              varchar(50),
    Phonenumber          varchar(25),
    Cellphonenumber      varchar(25),
    Fax                  varchar(25),
    Email                varchar(100),
    Active_Status        integer,
    Language             varchar(10),
    Personal_Code_Number varchar(12),
    CompID               integer
);
CREATE INDEX elq_users_name_idx ON ELQ_Users (User_LName, User_FName);

CREATE TABLE ELQ_UserSessions (
    SessionID  varchar(64) NOT NULL PRIMARY KEY,
    UserName   varchar(15),
    Language   varchar(5),
    Created    timestamp   DEFAULT now(),          -- sessions end at a maximum age
    LastUsed   timestamp   NOT NULL DEFAULT now()  -- last request; idle sessions end
);
CREATE INDEX elq_usersessions_user_idx ON ELQ_UserSessions (UserName);
-- The login deletes ended sessions by these two.
CREATE INDEX elq_usersessions_lastused_idx ON ELQ_UserSessions (LastUsed);
CREATE INDEX elq_usersessions_created_idx ON ELQ_UserSessions (Created);

-- Failed logins of the last minutes, by the name tried and the address it
-- came from; the login counts them to lock further tries and deletes the
-- old ones.
CREATE TABLE ELQ_LoginFailures (
    UserName  varchar(15) NOT NULL,
    Address   varchar(64) NOT NULL,
    Failed    timestamp   NOT NULL DEFAULT now()
);
CREATE INDEX elq_loginfailures_user_idx ON ELQ_LoginFailures (UserName, Failed);
CREATE INDEX elq_loginfailures_address_idx ON ELQ_LoginFailures (Address, Failed);
CREATE INDEX elq_loginfailures_failed_idx ON ELQ_LoginFailures (Failed);

CREATE TABLE ELQ_Languages (
    LanguageID  varchar(10)  NOT NULL PRIMARY KEY,
    Language    varchar(259),           -- name used when no language is known
    EN          varchar(259),
    SE          varchar(259),
    Is_Default  integer,
    Is_Active   integer
);

CREATE TABLE ELQ_MultiLingua (
    Program  varchar(50)  NOT NULL,
    ID       integer      NOT NULL,
    EN       varchar(255),
    SE       varchar(255),
    PRIMARY KEY (Program, ID)
);

CREATE TABLE KX_Settings (
    SettingName   varchar(50)  NOT NULL PRIMARY KEY,
    SettingValue  varchar(259)
);

CREATE TABLE KX_LastProjects (
    UserName    varchar(15) NOT NULL,
    ProjectID   integer     NOT NULL,
    LastEdited  timestamp,
    PRIMARY KEY (UserName, ProjectID)
);
CREATE INDEX kx_lastprojects_edited_idx ON KX_LastProjects (UserName, LastEdited);
CREATE INDEX kx_lastprojects_project_idx ON KX_LastProjects (ProjectID);

------------------------------------------------------------------------------
-- Code tables
------------------------------------------------------------------------------

CREATE TABLE KX_Project_Status (
    StatusID  integer NOT NULL PRIMARY KEY,
    EN        varchar(255),
    SE        varchar(255),
    UK        varchar(255) GENERATED ALWAYS AS (EN) STORED
);

CREATE TABLE KX_CostType (
    CostType  integer NOT NULL PRIMARY KEY,
    EN        varchar(255),
    SE        varchar(255),
    UK        varchar(255) GENERATED ALWAYS AS (EN) STORED
);

CREATE TABLE KX_PriceType (
    PriceType integer NOT NULL PRIMARY KEY,
    EN        varchar(255),
    SE        varchar(255)
);

CREATE TABLE KX_User_Roles (
    User_Role integer NOT NULL PRIMARY KEY,
    EN        varchar(255),
    SE        varchar(255)
);

CREATE TABLE KX_Billing_Status (
    InvoiceStatusID integer NOT NULL PRIMARY KEY,
    EN        varchar(255),
    SE        varchar(255),
    UK        varchar(255) GENERATED ALWAYS AS (EN) STORED
);

CREATE TABLE KX_CountryGroup (
    CountryGroup integer NOT NULL PRIMARY KEY,
    EN        varchar(255),
    SE        varchar(255)
);

CREATE TABLE KX_FolderContentType (
    ContentTypeID   varchar(10) NOT NULL PRIMARY KEY,   -- file name extension
    ContentTypeName varchar(50),
    ContentTypeIcon varchar(50)
);

CREATE TABLE KX_TimeDimensions (
    DimensionID   integer NOT NULL PRIMARY KEY,
    DimensionType integer,      -- 1 base sum, 2 difference, 4 percentage
    OrderBy       integer,
    ENtiny        varchar(18),
    ENshort       varchar(49),
    ENlong        varchar(255),
    SEtiny        varchar(18),
    SEshort       varchar(49),
    SElong        varchar(255),
    CalcID1       integer,
    CalcID2       integer,
    TimeSA        integer
);
CREATE INDEX kx_timedimensions_order_idx ON KX_TimeDimensions (OrderBy);

CREATE TABLE KX_CountrySettings (
    CountryID           integer NOT NULL PRIMARY KEY,
    EN                  varchar(255),
    SE                  varchar(255),
    FirstWeekDay        integer,
    MinimalDaysInWeek1  integer
);

------------------------------------------------------------------------------
-- Users, customers, suppliers
------------------------------------------------------------------------------

CREATE TABLE KX_Users (
    UserName       varchar(15) NOT NULL PRIMARY KEY,
    User_Role      integer,
    Active_Status  integer,
    ProjectOrder   integer,
    DepartmentID   integer,
    ResultUnit     varchar(8),
    CostPerHour    double precision,
    PricePerHour   double precision,
    UserGroupID    integer,
    User_Rights    integer,
    TimeFormat     integer,
    EmployeNumber  integer,
    EmployeType    integer,
    PlanSavedTime  integer
);
CREATE INDEX kx_users_group_idx ON KX_Users (UserGroupID);
CREATE INDEX kx_users_resultunit_idx ON KX_Users (ResultUnit);

CREATE TABLE TEMP_KX_Users (
    Cnt                  integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    UploadID             varchar(15),
    UserName             varchar(15),
    PassWord             varchar(255),
    UserRole             integer,
    User_FName           varchar(50),
    User_LName           varchar(50),
    Address              varchar(50),
    Zipcode              varchar(20),
    City                 varchar(50),
    Phonenumber          varchar(25),
    Cellphonenumber      varchar(25),
    Fax                  varchar(25),
    Email                varchar(100),
    Personal_Code_Number varchar(12),
    Country              varchar(50),
    Language             varchar(10),
    Active_Status        integer,
    CompID               integer,
    KX_Active_Status     integer,
    Duplicate            integer
);
CREATE INDEX temp_kx_users_upload_idx ON TEMP_KX_Users (UploadID);
CREATE INDEX temp_kx_users_user_idx ON TEMP_KX_Users (UserName);

CREATE TABLE KX_Customers (
    CustomerID      integer NOT NULL PRIMARY KEY,
    Company         varchar(75),
    Name            varchar(75),
    Title           varchar(50),
    Department      varchar(100),
    Address         varchar(100),
    VisitAddress    varchar(100),
    Zipcode         varchar(20),
    City            varchar(50),
    Country         varchar(50),
    Phonenumber     varchar(25),
    Fax             varchar(25),
    Cellphonenumber varchar(25),
    WWWAddress      varchar(150),
    CountryGroup    integer,
    Path            varchar(254),
    CostPerHour     double precision,
    PricePerHour    double precision
);
CREATE INDEX kx_customers_company_idx ON KX_Customers (Company);
CREATE INDEX kx_customers_shortname_idx ON KX_Customers (Name);
CREATE INDEX kx_customers_path_idx ON KX_Customers (Path);

CREATE TABLE KX_Customer_Contacts (
    CustomerID      integer NOT NULL,
    ContactID       integer NOT NULL,
    FName           varchar(50),
    LName           varchar(50),
    Title           varchar(50),
    Email           varchar(80),
    Address         varchar(100),
    Zipcode         varchar(20),
    City            varchar(50),
    Country         varchar(50),
    Phonenumber     varchar(25),
    Fax             varchar(25),
    Cellphonenumber varchar(25),
    PRIMARY KEY (CustomerID, ContactID)
);
CREATE INDEX kx_customer_contacts_name_idx ON KX_Customer_Contacts (LName, FName);

CREATE TABLE KX_Deliverers (
    DelivID            integer NOT NULL PRIMARY KEY,
    DelivName          varchar(100),
    Short_DelivName    varchar(50),
    OrganisationNumber varchar(20),
    Address            varchar(100),
    VisitAddress       varchar(100),
    Zipcode            varchar(20),
    City               varchar(50),
    Country            varchar(50),
    Phonenumber        varchar(25),
    Fax                varchar(25),
    Cellphonenumber    varchar(25),
    Email              varchar(80),
    WWWAddress         varchar(150),
    Description        varchar(255)
);
CREATE INDEX kx_deliverers_name_idx ON KX_Deliverers (DelivName);

CREATE TABLE KX_Deliverer_Contacts (
    DelivID         integer NOT NULL,
    ContactID       integer NOT NULL,
    FName           varchar(50),
    LName           varchar(50),
    Title           varchar(50),
    Email           varchar(80),
    Address         varchar(100),
    Zipcode         varchar(20),
    City            varchar(50),
    Country         varchar(50),
    Phonenumber     varchar(25),
    Fax             varchar(25),
    Cellphonenumber varchar(25),
    PRIMARY KEY (DelivID, ContactID)
);

------------------------------------------------------------------------------
-- Company, accounting, result units, time types, groups, calendars
------------------------------------------------------------------------------

CREATE TABLE KX_CompanyInfo (           -- one row, read first
    CompanyName  varchar(75),
    Address      varchar(100),
    ZipCode      varchar(20),
    City         varchar(50),
    Country      varchar(50),
    VisitAddress varchar(100),
    Phone        varchar(25),
    Fax          varchar(25),
    Email        varchar(150),
    WWWAddress   varchar(150),
    PostGiro     varchar(25),
    BankGiro     varchar(25),
    TaxNumber    varchar(25)
);

CREATE TABLE KX_BillingInfo (           -- one row: number series and defaults
    LastBaseNumber    integer,
    BasePrefix        varchar(15),
    LastInvoiceNumber integer,
    InvoicePrefix     varchar(15),
    LastJournalNumber integer,
    JournalPrefix     varchar(15),
    PaymentTerms      integer,
    DeliveryTerms     varchar(100),
    VATPercent        double precision,
    ShipVia           varchar(100),
    OverdueInterest   double precision
);

CREATE TABLE KX_ContoNumbers (
    ContoID   integer NOT NULL PRIMARY KEY,
    InsideSE  varchar(8),
    InsideEU  varchar(8),
    OutsideEU varchar(8)
);

CREATE TABLE KX_ResultUnit (
    ResultUnit varchar(8) NOT NULL PRIMARY KEY,
    EN         varchar(50),
    SE         varchar(50)
);

CREATE TABLE KX_TimeTypes (
    TimeTypeID   integer NOT NULL PRIMARY KEY,
    EN           varchar(50),
    SE           varchar(50),
    OrderBy      integer,
    IsDebitable  integer,
    OnSalary     integer,
    TypeNumber   integer,
    CostPercent  double precision,
    CostPerHour  double precision,
    PricePercent double precision,
    PricePerHour double precision
);

CREATE TABLE KX_Customer_Folders (
    FolderName varchar(100)
);

CREATE TABLE KX_Project_Folders (
    FolderName varchar(100)
);

CREATE TABLE KX_UserGroups (
    UserGroupID integer NOT NULL PRIMARY KEY,
    EN          varchar(50),
    SE          varchar(50)
);

CREATE TABLE KX_UserCalendar (
    RegDate     timestamp   NOT NULL,
    UserName    varchar(15) NOT NULL,
    WorkingTime integer,                    -- minutes
    PRIMARY KEY (UserName, RegDate)
);
CREATE INDEX kx_usercalendar_date_idx ON KX_UserCalendar (RegDate);
-- Days without working time, which the database check removes (normally none).
CREATE INDEX kx_usercalendar_unset_idx ON KX_UserCalendar (UserName) WHERE WorkingTime IS NULL OR WorkingTime = 0;

CREATE TABLE KX_DefaultTimes (
    UserGroupID integer     NOT NULL,       -- -1 the template group
    UserName    varchar(15) NOT NULL,       -- 'X' the group's own row
    Sunday      integer,
    Monday      integer,
    Tuesday     integer,
    Wednesday   integer,
    Thursday    integer,
    Friday      integer,
    Saturday    integer,
    PRIMARY KEY (UserGroupID, UserName)
);
CREATE INDEX kx_defaulttimes_user_idx ON KX_DefaultTimes (UserName);

CREATE TABLE KX_UserHolidays (
    UserHolidayID integer NOT NULL PRIMARY KEY,
    UserGroupID   integer,
    UserName      varchar(15),
    DateFrom      timestamp,
    DateTo        timestamp,
    UserText      varchar(50)
);
CREATE INDEX kx_userholidays_user_idx ON KX_UserHolidays (UserName);
CREATE INDEX kx_userholidays_group_idx ON KX_UserHolidays (UserGroupID);
CREATE INDEX kx_userholidays_dates_idx ON KX_UserHolidays (DateFrom, DateTo);

CREATE TABLE KX_Holidays (
    HolidayID     integer NOT NULL PRIMARY KEY,
    HolidayDate   date,
    IsHalfHoliday integer,
    EN            varchar(259),
    SE            varchar(259)
);
CREATE INDEX kx_holidays_date_idx ON KX_Holidays (HolidayDate);

------------------------------------------------------------------------------
-- Catalogue: phases, parts, project types
------------------------------------------------------------------------------

CREATE TABLE KX_Phase (
    PhaseID               integer NOT NULL PRIMARY KEY,
    EN                    varchar(255),
    SE                    varchar(255),
    ENPhase_Description   varchar(4999),
    SEPhase_Description   varchar(4999),
    State                 integer,
    CreatedBy             varchar(15),
    OwnedBy               varchar(15),
    UK                    varchar(255)  GENERATED ALWAYS AS (EN) STORED,
    UKPhase_Description   varchar(4999) GENERATED ALWAYS AS (ENPhase_Description) STORED
);
CREATE INDEX kx_phase_owner_idx ON KX_Phase (OwnedBy);

CREATE TABLE KX_Part (
    PartID                integer NOT NULL PRIMARY KEY,
    PhaseID               integer NOT NULL,
    EN                    varchar(255),
    SE                    varchar(255),
    ENPart_Description    varchar(4999),
    SEPart_Description    varchar(4999),
    State                 integer,
    CreatedBy             varchar(15),
    OwnedBy               varchar(15),
    UK                    varchar(255)  GENERATED ALWAYS AS (EN) STORED,
    UKPart_Description    varchar(4999) GENERATED ALWAYS AS (ENPart_Description) STORED
);
CREATE INDEX kx_part_phase_idx ON KX_Part (PhaseID, PartID);

CREATE TABLE KX_Project_Type (
    TypeID          integer NOT NULL PRIMARY KEY,
    EN              varchar(255),
    SE              varchar(255),
    EN_Description  varchar(4999),
    SE_Description  varchar(4999),
    Active_Status   integer,
    UK              varchar(255)  GENERATED ALWAYS AS (EN) STORED,
    UK_Description  varchar(4999) GENERATED ALWAYS AS (EN_Description) STORED
);

CREATE TABLE KX_Phase_ProjectType (
    ProjectTypeID integer NOT NULL,
    PhaseID       integer NOT NULL,
    Phase_Order   integer,
    PRIMARY KEY (ProjectTypeID, PhaseID)
);
CREATE INDEX kx_phase_projecttype_phase_idx ON KX_Phase_ProjectType (PhaseID);

CREATE TABLE KX_Phase_Part_ProjectType (
    ProjectTypeID integer NOT NULL,
    PhaseID       integer NOT NULL,
    PartID        integer NOT NULL,
    Part_Order    integer,
    PRIMARY KEY (ProjectTypeID, PhaseID, PartID)
);
CREATE INDEX kx_phase_part_projecttype_part_idx ON KX_Phase_Part_ProjectType (PartID);

------------------------------------------------------------------------------
-- Projects
------------------------------------------------------------------------------

CREATE TABLE KX_Project (
    ProjectID              integer NOT NULL PRIMARY KEY,
    Project_Title          varchar(150),
    ProjectLeader_UserName varchar(15),
    ProjectStart           timestamp,
    ProjectEnd             timestamp,
    State                  integer,
    ProjectType            integer,
    CustomerID             integer,
    Description            varchar(5000),
    DescLanguage           varchar(10),
    ResultUnit             varchar(8),
    CostType               integer,
    PriceType              integer,
    ProjectGroup           integer,
    ProjectID2             varchar(30),
    ProjectID3             varchar(259),
    OrderNumber            varchar(30),
    ProjectPath            varchar(255),
    NoOfPayments           integer,
    CostPerHour            double precision,
    PricePerHour           double precision,
    ContractPrice          double precision,
    PlannedCost            double precision,
    RealCost               double precision,
    PlannedPrice           double precision,
    RealPrice              double precision,
    PlanSavedTime          integer,
    PlannedTime            integer DEFAULT 0,   -- report builder columns
    RealTime               integer DEFAULT 0
);
CREATE INDEX kx_project_title_idx ON KX_Project (Project_Title);
CREATE INDEX kx_project_title_fold_idx ON KX_Project (kx_fold(Project_Title) text_pattern_ops);
-- The check that no two projects share a title (any case, outer blanks).
CREATE INDEX kx_project_title_same_idx ON KX_Project (kx_fold(TRIM(Project_Title)));
CREATE INDEX kx_project_leader_idx ON KX_Project (ProjectLeader_UserName);
CREATE INDEX kx_project_customer_idx ON KX_Project (CustomerID);
CREATE INDEX kx_project_state_idx ON KX_Project (State);
CREATE INDEX kx_project_type_idx ON KX_Project (ProjectType);
CREATE INDEX kx_project_resultunit_idx ON KX_Project (ResultUnit);

CREATE TABLE KX_Project_Phase (
    ProjectID            integer NOT NULL,
    PhaseID              integer NOT NULL,
    State                integer,
    PhaseDescription     varchar(5000),
    Responsible_UserName varchar(15),
    Phase_Order          integer,
    StartDate            timestamp,
    EndDate              timestamp,
    CostPerHour          double precision,
    PricePerHour         double precision,
    PlannedTime          integer DEFAULT 0,
    RealTime             integer DEFAULT 0,
    PRIMARY KEY (ProjectID, PhaseID)
);
CREATE INDEX kx_project_phase_order_idx ON KX_Project_Phase (ProjectID, Phase_Order);
CREATE INDEX kx_project_phase_phase_idx ON KX_Project_Phase (PhaseID);
CREATE INDEX kx_project_phase_resp_idx ON KX_Project_Phase (Responsible_UserName);

CREATE TABLE KX_Project_Phase_Part (
    ProjectID            integer NOT NULL,
    PhaseID              integer NOT NULL,
    PartID               integer NOT NULL,
    State                integer,
    PartDescription      varchar(5000),
    Part_Order           integer,
    Responsible_UserName varchar(15),
    StartDate            timestamp,
    EndDate              timestamp,
    CostPerHour          double precision,
    PricePerHour         double precision,
    PlannedTime          integer DEFAULT 0,
    RealTime             integer DEFAULT 0,
    PRIMARY KEY (ProjectID, PhaseID, PartID)
);
CREATE INDEX kx_project_phase_part_order_idx ON KX_Project_Phase_Part (ProjectID, PhaseID, Part_Order);
CREATE INDEX kx_project_phase_part_part_idx ON KX_Project_Phase_Part (PartID);
CREATE INDEX kx_project_phase_part_resp_idx ON KX_Project_Phase_Part (Responsible_UserName);

CREATE TABLE KX_Project_Members (
    ProjectID integer     NOT NULL,
    UserName  varchar(15) NOT NULL,
    PRIMARY KEY (ProjectID, UserName)
);
CREATE INDEX kx_project_members_user_idx ON KX_Project_Members (UserName);

CREATE TABLE KX_Project_Phase_Members (
    ProjectID integer     NOT NULL,
    PhaseID   integer     NOT NULL,
    UserName  varchar(15) NOT NULL,
    PRIMARY KEY (ProjectID, PhaseID, UserName)
);
CREATE INDEX kx_project_phase_members_user_idx ON KX_Project_Phase_Members (UserName);

CREATE TABLE KX_Project_Phase_Part_Members (
    ProjectID integer     NOT NULL,
    PhaseID   integer     NOT NULL,
    PartID    integer     NOT NULL,
    UserName  varchar(15) NOT NULL,
    StartDate timestamp,
    EndDate   timestamp,
    PRIMARY KEY (ProjectID, PhaseID, PartID, UserName)
);
CREATE INDEX kx_project_phase_part_members_user_idx ON KX_Project_Phase_Part_Members (UserName, ProjectID);

CREATE TABLE KX_PlannedTime (
    RegDate     timestamp   NOT NULL,
    UserName    varchar(15) NOT NULL,
    ProjectID   integer     NOT NULL,
    PhaseID     integer     NOT NULL,
    PartID      integer     NOT NULL,
    PlannedTime integer,                    -- minutes
    PRIMARY KEY (ProjectID, PhaseID, PartID, UserName, RegDate)
);
-- Covers a user's planned minutes per day (the planner's members' load), so
-- that they read the index alone.
CREATE INDEX kx_plannedtime_user_minutes_idx ON KX_PlannedTime (UserName, RegDate) INCLUDE (PlannedTime);
CREATE INDEX kx_plannedtime_date_idx ON KX_PlannedTime (RegDate);
CREATE INDEX kx_plannedtime_part_idx ON KX_PlannedTime (PartID);            -- is a catalogue part used
-- Plan rows whose minutes add nothing to KX_PartMinutes (normally none): with
-- its rows they name every part that has plan rows, for the database check.
CREATE INDEX kx_plannedtime_unset_idx ON KX_PlannedTime (ProjectID, PhaseID, PartID)
  WHERE PlannedTime IS NULL OR PlannedTime <= 0;

CREATE TABLE KX_ClientContacts (
    ProjectID  integer NOT NULL,
    CustomerID integer NOT NULL,
    ContactID  integer NOT NULL,
    PRIMARY KEY (ProjectID, CustomerID, ContactID)
);
CREATE INDEX kx_clientcontacts_contact_idx ON KX_ClientContacts (CustomerID, ContactID);

CREATE TABLE KX_UserSettings (
    UserName      varchar(15) NOT NULL PRIMARY KEY,
    TimeFormat    integer,
    GridX         integer,
    GridY         integer,
    GridWeek      integer,
    GridMonth     integer,
    AdjustTop     integer,
    AdjustSub     integer,
    TimePopup     integer,
    ViewType      integer,
    CalculateType integer
);

------------------------------------------------------------------------------
-- Document folders
------------------------------------------------------------------------------

CREATE TABLE KX_Folders (
    ProjectID       integer,
    FolderID        integer NOT NULL PRIMARY KEY,
    FolderName      varchar(50),
    ParentID        integer,                -- 0 the project's root folder
    FolderAttribute integer
);
CREATE INDEX kx_folders_project_idx ON KX_Folders (ProjectID, ParentID);
CREATE INDEX kx_folders_parent_idx ON KX_Folders (ParentID);

CREATE TABLE KX_FolderClosed (
    FolderID integer     NOT NULL,
    UserName varchar(15) NOT NULL,
    PRIMARY KEY (FolderID, UserName)
);
CREATE INDEX kx_folderclosed_user_idx ON KX_FolderClosed (UserName);

CREATE TABLE KX_FolderContent (
    FolderID      integer NOT NULL,
    ContentID     integer NOT NULL,
    ContentName   varchar(255),
    ContentSize   integer,
    ContentDate   timestamp,
    ContentTypeID varchar(10),
    ContentOwner  varchar(15),
    ReadAccess    integer,
    WriteAccess   integer,
    PRIMARY KEY (FolderID, ContentID)
);
CREATE INDEX kx_foldercontent_name_idx ON KX_FolderContent (FolderID, ContentName);

------------------------------------------------------------------------------
-- Registered time, extras, activities
------------------------------------------------------------------------------

CREATE TABLE NURV_TimeTable (
    UserName          varchar(15) NOT NULL,
    RegDate           date        NOT NULL,
    DayPos            integer     NOT NULL,
    RegTime           integer,              -- minutes
    ProjectID         integer,
    PhaseID           integer,              -- ActivityID for stand-alone rows
    PartID            integer,
    TimeTypeID        integer,
    Comments          varchar(255),
    LastEdited        timestamp,
    InvoiceStatus     integer,
    InvoiceBaseNumber integer,
    InvoiceNumber     integer,
    ExportStatus      integer,
    PRIMARY KEY (UserName, RegDate, DayPos)
);
-- Covers the sums per project, phase and part (with the user, date and time
-- type that filter them), so that they read the index alone.
CREATE INDEX nurv_timetable_part_idx ON NURV_TimeTable (ProjectID, PhaseID, PartID, RegDate)
  INCLUDE (RegTime, TimeTypeID, UserName);
CREATE INDEX nurv_timetable_date_idx ON NURV_TimeTable (RegDate);
CREATE INDEX nurv_timetable_base_idx ON NURV_TimeTable (InvoiceBaseNumber);
CREATE INDEX nurv_timetable_invoice_idx ON NURV_TimeTable (InvoiceNumber);
CREATE INDEX nurv_timetable_type_idx ON NURV_TimeTable (TimeTypeID);
CREATE INDEX nurv_timetable_partid_idx ON NURV_TimeTable (PartID);         -- is a catalogue part used
-- Covers the open time per project (what is left to invoice), so that the
-- sums of the invoicing pages read only the open rows' index.
CREATE INDEX nurv_timetable_open_idx ON NURV_TimeTable (ProjectID) INCLUDE (RegDate, TimeTypeID, RegTime)
  WHERE InvoiceStatus = 0;
-- The rows whose statuses the database check sets to 0 (normally none).
CREATE INDEX nurv_timetable_unset_idx ON NURV_TimeTable (UserName) WHERE ExportStatus IS NULL OR InvoiceStatus IS NULL;

CREATE TABLE NURV_Extra (
    MKey              integer NOT NULL PRIMARY KEY,
    ProjectID         integer,
    PhaseID           integer,
    PartID            integer,
    UserName          varchar(15),
    DelivID           integer,
    ArtID             integer,
    Article           varchar(100),
    Quantity          double precision,
    Unit              varchar(10),
    Price             double precision,
    Cost              double precision,
    RegDate           date,
    InvoiceStatus     integer,
    InvoiceBaseNumber integer,
    InvoiceNumber     integer,
    ExportStatus      integer
);
CREATE INDEX nurv_extra_part_idx ON NURV_Extra (ProjectID, PhaseID, PartID, RegDate);
CREATE INDEX nurv_extra_user_idx ON NURV_Extra (UserName, RegDate);
CREATE INDEX nurv_extra_date_idx ON NURV_Extra (RegDate);
CREATE INDEX nurv_extra_article_idx ON NURV_Extra (ArtID);
CREATE INDEX nurv_extra_deliv_idx ON NURV_Extra (DelivID);
CREATE INDEX nurv_extra_base_idx ON NURV_Extra (InvoiceBaseNumber);
CREATE INDEX nurv_extra_invoice_idx ON NURV_Extra (InvoiceNumber);
CREATE INDEX nurv_extra_partid_idx ON NURV_Extra (PartID);                 -- is a catalogue part used
-- The keys in the order of the part members' keys, for the database check.
CREATE INDEX nurv_extra_member_idx ON NURV_Extra (ProjectID, PhaseID, PartID, UserName);
-- Covers the open extras per project, as the index of open time above.
CREATE INDEX nurv_extra_open_idx ON NURV_Extra (ProjectID) INCLUDE (RegDate, Price, Quantity) WHERE InvoiceStatus = 0;

CREATE TABLE NURV_Activity (
    ActivityID              integer NOT NULL PRIMARY KEY,
    EN                      varchar(255),
    SE                      varchar(255),
    ENActivity_Description  varchar(4999),
    SEActivity_Description  varchar(4999),
    State                   integer,
    CostPerHour             double precision,
    PricePerHour            double precision,
    CreatedBy               varchar(15),
    OwnedBy                 varchar(15),
    UK                      varchar(255)  GENERATED ALWAYS AS (EN) STORED,
    UKActivity_Description  varchar(4999) GENERATED ALWAYS AS (ENActivity_Description) STORED
);

------------------------------------------------------------------------------
-- Articles and services
------------------------------------------------------------------------------

CREATE TABLE KX_ArticlesAndServices (
    ArtID        integer NOT NULL PRIMARY KEY,   -- 0 free-text extras
    EN           varchar(150),
    SE           varchar(150),
    ArtGroup     varchar(5),
    ArtNumber    varchar(15),
    Account_Code varchar(10),
    Unit         varchar(20),
    Art_Price    double precision,
    Art_Cost     double precision,
    DelivID      integer,
    OnSalary     integer,
    SalaryType   integer
);
CREATE INDEX kx_articlesandservices_deliv_idx ON KX_ArticlesAndServices (DelivID);

------------------------------------------------------------------------------
-- Invoice bases and invoices
------------------------------------------------------------------------------

CREATE TABLE KX_BillingBase_Header (
    InvoiceBaseNumber integer NOT NULL PRIMARY KEY,
    NumberPrefix      varchar(14),
    CustomerID        integer,
    ProjectID         integer,
    RegDate           date,
    CreatedBy         varchar(15),
    InvoiceStatus     integer,
    PriceType         integer,
    ListFormat        integer,
    PaymentTerms      integer,
    LastPaymentDate   date,
    DeliveryTerms     varchar(100),
    ShipVia           varchar(100),
    VATPercent        double precision,
    OverdueInterest   double precision,
    YourReference     varchar(100),
    OurReference      varchar(100),
    YourOrderNumber   varchar(50),
    Address           varchar(100),
    Zipcode           varchar(50),
    City              varchar(50),
    Country           varchar(50),
    LanguageID        varchar(10),
    CountryGroup      integer,
    Comments          varchar(254),
    InvoiceTotal      double precision,
    VAT               double precision,
    ExportStatus      integer,
    InvoiceNumber     integer,              -- the invoice that took the base; -1 annulled
    CostType          integer GENERATED ALWAYS AS (PriceType) STORED,
    LastPaymentDay    date    GENERATED ALWAYS AS (LastPaymentDate) STORED
);
CREATE INDEX kx_billingbase_header_customer_idx ON KX_BillingBase_Header (CustomerID);
CREATE INDEX kx_billingbase_header_project_idx ON KX_BillingBase_Header (ProjectID);
CREATE INDEX kx_billingbase_header_status_idx ON KX_BillingBase_Header (InvoiceStatus);
CREATE INDEX kx_billingbase_header_invoice_idx ON KX_BillingBase_Header (InvoiceNumber);
CREATE INDEX kx_billingbase_header_date_idx ON KX_BillingBase_Header (RegDate);

CREATE TABLE KX_BillingBase_Line (
    LineID            integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    InvoiceBaseNumber integer,
    LinePos           integer,
    LineType          integer,
    ProjectID         integer,
    PhaseID           integer,
    PartID            integer,
    UserName          varchar(15),
    Conto             varchar(14),
    Txt               varchar(63),
    Comments          varchar(255),
    Amount            double precision,
    Price             double precision,
    InvoiceStatus     integer,
    VATcode           integer,
    ResultUnit        varchar(8)
);
CREATE INDEX kx_billingbase_line_doc_idx ON KX_BillingBase_Line (InvoiceBaseNumber, LinePos);
CREATE INDEX kx_billingbase_line_resultunit_idx ON KX_BillingBase_Line (ResultUnit);

CREATE TABLE KX_Billing_Header (
    InvoiceNumber     integer NOT NULL PRIMARY KEY,
    NumberPrefix      varchar(14),
    CustomerID        integer,
    ProjectID         integer,
    RegDate           date,
    CreatedBy         varchar(15),
    InvoiceStatus     integer,
    PriceType         integer,
    ListFormat        integer,
    PaymentTerms      integer,
    LastPaymentDate   date,
    DeliveryTerms     varchar(100),
    ShipVia           varchar(100),
    VATPercent        double precision,
    OverdueInterest   double precision,
    YourReference     varchar(100),
    OurReference      varchar(100),
    YourOrderNumber   varchar(50),
    Address           varchar(100),
    Zipcode           varchar(50),
    City              varchar(50),
    Country           varchar(50),
    LanguageID        varchar(10),
    CountryGroup      integer,
    Comments          varchar(254),
    InvoiceTotal      double precision,
    VAT               double precision,
    ExportStatus      integer,
    JournalNumber     integer,              -- -1 annulled
    PaymentTotal      double precision,
    PaymentDate       date,
    CostType          integer GENERATED ALWAYS AS (PriceType) STORED,
    LastPaymentDay    date    GENERATED ALWAYS AS (LastPaymentDate) STORED
);
CREATE INDEX kx_billing_header_customer_idx ON KX_Billing_Header (CustomerID);
CREATE INDEX kx_billing_header_project_idx ON KX_Billing_Header (ProjectID);
CREATE INDEX kx_billing_header_status_idx ON KX_Billing_Header (InvoiceStatus);
CREATE INDEX kx_billing_header_journal_idx ON KX_Billing_Header (JournalNumber);
CREATE INDEX kx_billing_header_date_idx ON KX_Billing_Header (RegDate);

CREATE TABLE KX_Billing_Line (
    LineID            integer GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY,
    InvoiceNumber     integer,
    LinePos           integer,
    LineType          integer,
    ProjectID         integer,
    PhaseID           integer,
    PartID            integer,
    UserName          varchar(15),
    Conto             varchar(14),
    Txt               varchar(63),
    Comments          varchar(255),
    Amount            double precision,
    Price             double precision,
    InvoiceStatus     integer,
    VATcode           integer,
    ResultUnit        varchar(8)
);
CREATE INDEX kx_billing_line_doc_idx ON KX_Billing_Line (InvoiceNumber, LinePos);
CREATE INDEX kx_billing_line_resultunit_idx ON KX_Billing_Line (ResultUnit);

------------------------------------------------------------------------------
-- Saved report definitions
------------------------------------------------------------------------------

CREATE TABLE KX_MonthSheet (
    ReportID             integer NOT NULL PRIMARY KEY,
    ReportTitle          varchar(50),
    ReportOwner          varchar(15),
    ReportCode           integer,       -- 0 owner, 1 also leaders, 2 everybody
    UserResultUnit       varchar(8),
    UserGroupID          integer,
    UserName             varchar(15),
    ProjectGroup         integer,
    ProjectResultUnit    varchar(8),
    ProjectType          integer,
    CustomerID           integer,
    ProjectID            integer,
    TimeFormat           integer,
    PerUserResultUnit    integer,
    PerUserGroupID       integer,
    PerUserName          integer,
    PerProjectGroup      integer,
    PerProjectResultUnit integer,
    PerProjectType       integer,
    PerCustomerID        integer,
    PerProjectID         integer,
    DimensionID1         integer,
    DimensionID2         integer,
    DepartmentID         integer,
    PerDepartment        integer
);
CREATE INDEX kx_monthsheet_owner_idx ON KX_MonthSheet (ReportOwner);
CREATE INDEX kx_monthsheet_title_idx ON KX_MonthSheet (ReportTitle);

-- Saved definitions of the time-plan report: the report's own filters.
CREATE TABLE KX_LoadPlan (
    ReportID        integer NOT NULL PRIMARY KEY,
    ReportTitle     varchar(50),
    ReportOwner     varchar(15),
    ReportCode      integer,
    UserName        varchar(15),
    UserResultUnit  varchar(8),
    ResultUnit      varchar(8),
    UserGroupID     integer,
    ProjectGroup    integer,
    ProjectType     integer,
    CustomerID      integer,
    ReportType      integer,
    ViewType        integer,
    TimeFormat      integer,
    DateFrom        timestamp,
    DateTo          timestamp,
    DimensionString varchar(100)
);
CREATE INDEX kx_loadplan_owner_idx ON KX_LoadPlan (ReportOwner);
CREATE INDEX kx_loadplan_title_idx ON KX_LoadPlan (ReportTitle);

-- Saved definitions of the time-use report.
CREATE TABLE KX_HoursSpent (
    ReportID        integer NOT NULL PRIMARY KEY,
    ReportTitle     varchar(50),
    ReportOwner     varchar(15),
    ReportCode      integer,
    UserName        varchar(15),
    UserResultUnit  varchar(8),
    ResultUnit      varchar(8),
    UserGroupID     integer,
    ProjectGroup    integer,
    ProjectType     integer,
    CustomerID      integer,
    ReportType      integer,
    ViewType        integer,
    DimensionID1    integer,
    DimensionID2    integer,
    SingleSearch    integer,
    ComplexSearch   integer,
    DateFrom        timestamp,
    DateTo          timestamp
);
CREATE INDEX kx_hoursspent_owner_idx ON KX_HoursSpent (ReportOwner);
CREATE INDEX kx_hoursspent_title_idx ON KX_HoursSpent (ReportTitle);

------------------------------------------------------------------------------
-- Minutes per part
------------------------------------------------------------------------------

-- Registered and planned minutes per project, phase and part, kept equal to
-- SUM(RegTime) of NURV_TimeTable and SUM(PlannedTime) of KX_PlannedTime by
-- the triggers below, so that reports over many projects read one row per
-- part instead of every time row. Keys may be NULL, as in the tables they
-- sum.
CREATE TABLE KX_PartMinutes (
    ProjectID   integer,
    PhaseID     integer,
    PartID      integer,
    RegTime     bigint NOT NULL DEFAULT 0,
    PlannedTime bigint NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX kx_partminutes_key ON KX_PartMinutes (ProjectID, PhaseID, PartID) NULLS NOT DISTINCT;

-- A transaction's changes to KX_PartMinutes until it commits. Each statement
-- adds its changes here without waiting for anyone; at commit they are
-- added to KX_PartMinutes in key order, so that two transactions never wait
-- on each other's parts in a cycle, and rows stay locked only while their
-- transaction commits. Rows never outlive their transaction.
CREATE UNLOGGED TABLE KX_PartMinutesPending (
    ProjectID   integer,
    PhaseID     integer,
    PartID      integer,
    RegTime     bigint NOT NULL DEFAULT 0,
    PlannedTime bigint NOT NULL DEFAULT 0
);

-- One statement's changes to the column named by the trigger's argument:
-- one row per part whose sum changed. A statement that leaves the sums as
-- they were (an invoice status, a comment) adds nothing.
CREATE FUNCTION kx_part_minutes() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    col     text := TG_ARGV[0];
    changes text;
BEGIN
    IF TG_OP = 'TRUNCATE' THEN
        EXECUTE format('UPDATE KX_PartMinutesPending SET %1$I = 0 WHERE %1$I <> 0', col);
        EXECUTE format('UPDATE KX_PartMinutes SET %1$I = 0 WHERE %1$I <> 0', col);
        RETURN NULL;
    END IF;
    changes := CASE TG_OP
        WHEN 'INSERT' THEN format('SELECT ProjectID, PhaseID, PartID, %I AS minutes FROM kx_new_rows', col)
        WHEN 'DELETE' THEN format('SELECT ProjectID, PhaseID, PartID, -%I AS minutes FROM kx_old_rows', col)
        ELSE format('SELECT ProjectID, PhaseID, PartID, %1$I AS minutes FROM kx_new_rows'
                    ' UNION ALL SELECT ProjectID, PhaseID, PartID, -%1$I FROM kx_old_rows', col)
    END;
    -- Changes wait to be added again (see kx_add_pending_minutes).
    PERFORM set_config('kx.pending_minutes_added', '', true);
    EXECUTE format('INSERT INTO KX_PartMinutesPending (ProjectID, PhaseID, PartID, %1$I)'
                   ' SELECT d.ProjectID, d.PhaseID, d.PartID, SUM(d.minutes) FROM (%2$s) d'
                   ' GROUP BY d.ProjectID, d.PhaseID, d.PartID HAVING COALESCE(SUM(d.minutes), 0) <> 0',
                   col, changes);
    RETURN NULL;
END $$;

-- Adds the transaction's waiting changes to KX_PartMinutes, once for all of
-- them: the rows of KX_PartMinutesPending that it sees are its own, since no
-- transaction commits with rows there.
CREATE FUNCTION kx_add_pending_minutes() RETURNS trigger LANGUAGE plpgsql AS $$
BEGIN
    IF current_setting('kx.pending_minutes_added', true) = 'yes' THEN
        RETURN NULL;
    END IF;
    WITH moved AS (DELETE FROM KX_PartMinutesPending RETURNING ProjectID, PhaseID, PartID, RegTime, PlannedTime)
    INSERT INTO KX_PartMinutes AS m (ProjectID, PhaseID, PartID, RegTime, PlannedTime)
    SELECT ProjectID, PhaseID, PartID, SUM(RegTime), SUM(PlannedTime) FROM moved
     GROUP BY ProjectID, PhaseID, PartID
    HAVING SUM(RegTime) <> 0 OR SUM(PlannedTime) <> 0
     ORDER BY ProjectID, PhaseID, PartID
    ON CONFLICT (ProjectID, PhaseID, PartID)
    DO UPDATE SET RegTime = m.RegTime + EXCLUDED.RegTime, PlannedTime = m.PlannedTime + EXCLUDED.PlannedTime;
    PERFORM set_config('kx.pending_minutes_added', 'yes', true);
    RETURN NULL;
END $$;

CREATE CONSTRAINT TRIGGER kx_partminutespending_commit AFTER INSERT ON KX_PartMinutesPending
    DEFERRABLE INITIALLY DEFERRED FOR EACH ROW EXECUTE FUNCTION kx_add_pending_minutes();

CREATE TRIGGER nurv_timetable_minutes_insert AFTER INSERT ON NURV_TimeTable
    REFERENCING NEW TABLE AS kx_new_rows FOR EACH STATEMENT EXECUTE FUNCTION kx_part_minutes('regtime');
CREATE TRIGGER nurv_timetable_minutes_update AFTER UPDATE ON NURV_TimeTable
    REFERENCING OLD TABLE AS kx_old_rows NEW TABLE AS kx_new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION kx_part_minutes('regtime');
CREATE TRIGGER nurv_timetable_minutes_delete AFTER DELETE ON NURV_TimeTable
    REFERENCING OLD TABLE AS kx_old_rows FOR EACH STATEMENT EXECUTE FUNCTION kx_part_minutes('regtime');
CREATE TRIGGER nurv_timetable_minutes_truncate AFTER TRUNCATE ON NURV_TimeTable
    FOR EACH STATEMENT EXECUTE FUNCTION kx_part_minutes('regtime');

-- Time rows per project, phase, part and user, kept equal to the number of
-- rows of NURV_TimeTable with that key by the triggers below: the database
-- check reads the keys that time rows name, and how many rows there are,
-- from here instead of from every time row. A key whose rows are gone loses
-- its row. Only one user's rows share a row here, so writes of different
-- users never wait for each other.
CREATE TABLE KX_PartUserRows (
    ProjectID integer,
    PhaseID   integer,
    PartID    integer,
    UserName  varchar(15) NOT NULL,
    TimeRows  bigint NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX kx_partuserrows_key ON KX_PartUserRows (ProjectID, PhaseID, PartID, UserName) NULLS NOT DISTINCT;
-- The keys in the order of the phase and project members' keys.
CREATE INDEX kx_partuserrows_phase_idx ON KX_PartUserRows (ProjectID, PhaseID, UserName);
CREATE INDEX kx_partuserrows_project_idx ON KX_PartUserRows (ProjectID, UserName);

-- One statement's rows added to and taken from each key, in key order; the
-- rows of keys left without time rows go.
CREATE FUNCTION kx_part_user_rows() RETURNS trigger LANGUAGE plpgsql AS $$
DECLARE
    changes text;
    emptied tid[];
BEGIN
    IF TG_OP = 'TRUNCATE' THEN
        DELETE FROM KX_PartUserRows;
        RETURN NULL;
    END IF;
    changes := CASE TG_OP
        WHEN 'INSERT' THEN 'SELECT ProjectID, PhaseID, PartID, UserName, 1 AS n FROM kx_new_rows'
        WHEN 'DELETE' THEN 'SELECT ProjectID, PhaseID, PartID, UserName, -1 AS n FROM kx_old_rows'
        ELSE 'SELECT ProjectID, PhaseID, PartID, UserName, 1 AS n FROM kx_new_rows'
             ' UNION ALL SELECT ProjectID, PhaseID, PartID, UserName, -1 FROM kx_old_rows'
    END;
    EXECUTE format('WITH added AS (INSERT INTO KX_PartUserRows AS k (ProjectID, PhaseID, PartID, UserName, TimeRows)'
                   ' SELECT d.ProjectID, d.PhaseID, d.PartID, d.UserName, SUM(d.n) FROM (%s) d'
                   ' GROUP BY d.ProjectID, d.PhaseID, d.PartID, d.UserName HAVING SUM(d.n) <> 0'
                   ' ORDER BY d.ProjectID, d.PhaseID, d.PartID, d.UserName'
                   ' ON CONFLICT (ProjectID, PhaseID, PartID, UserName)'
                   ' DO UPDATE SET TimeRows = k.TimeRows + EXCLUDED.TimeRows RETURNING k.ctid, k.TimeRows)'
                   ' SELECT array_agg(ctid) FROM added WHERE TimeRows = 0', changes) INTO emptied;
    -- The rows are this transaction's own until it ends: their places hold.
    IF emptied IS NOT NULL THEN
        DELETE FROM KX_PartUserRows WHERE ctid = ANY (emptied) AND TimeRows = 0;
    END IF;
    RETURN NULL;
END $$;

CREATE TRIGGER nurv_timetable_partusers_insert AFTER INSERT ON NURV_TimeTable
    REFERENCING NEW TABLE AS kx_new_rows FOR EACH STATEMENT EXECUTE FUNCTION kx_part_user_rows();
CREATE TRIGGER nurv_timetable_partusers_update AFTER UPDATE ON NURV_TimeTable
    REFERENCING OLD TABLE AS kx_old_rows NEW TABLE AS kx_new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION kx_part_user_rows();
CREATE TRIGGER nurv_timetable_partusers_delete AFTER DELETE ON NURV_TimeTable
    REFERENCING OLD TABLE AS kx_old_rows FOR EACH STATEMENT EXECUTE FUNCTION kx_part_user_rows();
CREATE TRIGGER nurv_timetable_partusers_truncate AFTER TRUNCATE ON NURV_TimeTable
    FOR EACH STATEMENT EXECUTE FUNCTION kx_part_user_rows();

CREATE TRIGGER kx_plannedtime_minutes_insert AFTER INSERT ON KX_PlannedTime
    REFERENCING NEW TABLE AS kx_new_rows FOR EACH STATEMENT EXECUTE FUNCTION kx_part_minutes('plannedtime');
CREATE TRIGGER kx_plannedtime_minutes_update AFTER UPDATE ON KX_PlannedTime
    REFERENCING OLD TABLE AS kx_old_rows NEW TABLE AS kx_new_rows
    FOR EACH STATEMENT EXECUTE FUNCTION kx_part_minutes('plannedtime');
CREATE TRIGGER kx_plannedtime_minutes_delete AFTER DELETE ON KX_PlannedTime
    REFERENCING OLD TABLE AS kx_old_rows FOR EACH STATEMENT EXECUTE FUNCTION kx_part_minutes('plannedtime');
CREATE TRIGGER kx_plannedtime_minutes_truncate AFTER TRUNCATE ON KX_PlannedTime
    FOR EACH STATEMENT EXECUTE FUNCTION kx_part_minutes('plannedtime');

------------------------------------------------------------------------------
-- Views
------------------------------------------------------------------------------

-- One row per user: person data and product data. A login disabled in
-- ELQ_Users shows as inactive whatever KX_Users says.
CREATE VIEW vw_ELQ_KX_Users AS
SELECT e.UserName,
       e.User_FName,
       e.User_LName,
       e.Address,
       e.Zipcode,
       e.City,
       e.Phonenumber,
       e.Cellphonenumber,
       e.Fax,
       e.Email,
       e.Language,
       e.Personal_Code_Number,
       e.PassWord,
       k.User_Role,
       CASE WHEN e.Active_Status = 0 THEN 0 ELSE k.Active_Status END AS Active_Status,
       k.ProjectOrder,
       k.DepartmentID,
       k.ResultUnit,
       k.CostPerHour,
       k.PricePerHour,
       k.UserGroupID,
       k.TimeFormat,
       k.EmployeNumber,
       k.PlanSavedTime,
       k.EmployeType,
       k.User_Rights,
       e.Country,
       e.CompID,
       (SELECT COUNT(*) FROM NURV_TimeTable t WHERE t.UserName = e.UserName)::integer AS TimeTableRows
  FROM ELQ_Users e
  JOIN KX_Users k ON k.UserName = e.UserName;

-- The session source: a session row exists only while ELQ_UserSessions
-- holds it, so a logged-out session can no longer be read.
CREATE VIEW ELQ_Users_UserSessions AS
SELECT s.SessionID,
       u.User_FName,
       u.User_LName,
       u.UserName,
       COALESCE(NULLIF(s.Language, ''), u.Language)::varchar(10) AS Language
  FROM ELQ_UserSessions s
  JOIN ELQ_Users u ON u.UserName = s.UserName;

------------------------------------------------------------------------------
-- Languages
------------------------------------------------------------------------------

-- Every per-language column family: table, suffix, column type.
CREATE FUNCTION kx_language_families()
RETURNS TABLE (tbl text, suffix text, coltype text)
LANGUAGE sql IMMUTABLE AS $$
    VALUES ('elq_languages',          '',                     'varchar(259)'),
           ('elq_multilingua',        '',                     'varchar(255)'),
           ('kx_project_status',      '',                     'varchar(255)'),
           ('kx_costtype',            '',                     'varchar(255)'),
           ('kx_pricetype',           '',                     'varchar(255)'),
           ('kx_user_roles',          '',                     'varchar(255)'),
           ('kx_billing_status',      '',                     'varchar(255)'),
           ('kx_countrygroup',        '',                     'varchar(255)'),
           ('kx_countrysettings',     '',                     'varchar(255)'),
           ('kx_timedimensions',      'tiny',                 'varchar(18)'),
           ('kx_timedimensions',      'short',                'varchar(49)'),
           ('kx_timedimensions',      'long',                 'varchar(255)'),
           ('kx_resultunit',          '',                     'varchar(50)'),
           ('kx_timetypes',           '',                     'varchar(50)'),
           ('kx_usergroups',          '',                     'varchar(50)'),
           ('kx_holidays',            '',                     'varchar(259)'),
           ('kx_phase',               '',                     'varchar(255)'),
           ('kx_phase',               'phase_description',    'varchar(4999)'),
           ('kx_part',                '',                     'varchar(255)'),
           ('kx_part',                'part_description',     'varchar(4999)'),
           ('kx_project_type',        '',                     'varchar(255)'),
           ('kx_project_type',        '_description',         'varchar(4999)'),
           ('nurv_activity',          '',                     'varchar(255)'),
           ('nurv_activity',          'activity_description', 'varchar(4999)'),
           ('kx_articlesandservices', '',                     'varchar(150)')
$$;

-- Adds a language: its ELQ_Languages row and its column in every family,
-- filled with the default language's texts. Names in the other languages
-- are the given name until someone translates them.
CREATE FUNCTION kx_add_language(lang_id text, lang_name text)
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
    f   record;
    def text;
    col text;
BEGIN
    IF lang_id !~ '^[A-Za-z]{2,10}$' THEN
        RAISE EXCEPTION 'language id must be 2 to 10 letters: %', lang_id;
    END IF;
    IF upper(lang_id) = 'UK' THEN
        RAISE EXCEPTION 'UK is taken by the report builder''s English columns';
    END IF;
    IF EXISTS (SELECT 1 FROM ELQ_Languages WHERE lower(LanguageID) = lower(lang_id)) THEN
        RAISE EXCEPTION 'language % exists', lang_id;
    END IF;
    SELECT lower(LanguageID) INTO def FROM ELQ_Languages WHERE Is_Default = 1 LIMIT 1;
    FOR f IN SELECT * FROM kx_language_families() LOOP
        col := lower(lang_id) || f.suffix;
        EXECUTE format('ALTER TABLE %I ADD COLUMN %I %s', f.tbl, col, f.coltype);
        IF def IS NOT NULL THEN
            EXECUTE format('UPDATE %I SET %I = %I', f.tbl, col, def || f.suffix);
        END IF;
    END LOOP;
    INSERT INTO ELQ_Languages (LanguageID, Language, Is_Default, Is_Active)
    VALUES (upper(lang_id), lang_name, 0, 1);
    FOR f IN SELECT lower(LanguageID) AS id FROM ELQ_Languages LOOP
        EXECUTE format('UPDATE ELQ_Languages SET %I = $1 WHERE LanguageID = $2', f.id)
            USING lang_name, upper(lang_id);
    END LOOP;
END $$;

-- Fills empty language columns from the default language, so rows written
-- with only some languages still show a text in every language.
CREATE FUNCTION kx_fill_language_gaps()
RETURNS void LANGUAGE plpgsql AS $$
DECLARE
    f   record;
    l   record;
    def text;
BEGIN
    SELECT lower(LanguageID) INTO def FROM ELQ_Languages WHERE Is_Default = 1 LIMIT 1;
    IF def IS NULL THEN
        RETURN;
    END IF;
    FOR l IN SELECT lower(LanguageID) AS id FROM ELQ_Languages WHERE lower(LanguageID) <> def LOOP
        FOR f IN SELECT * FROM kx_language_families() WHERE tbl <> 'elq_languages' LOOP
            EXECUTE format('UPDATE %I SET %I = %I WHERE %I IS NULL AND %I IS NOT NULL',
                           f.tbl, l.id || f.suffix, def || f.suffix,
                           l.id || f.suffix, def || f.suffix);
        END LOOP;
    END LOOP;
END $$;

-- The highest key that dbNextKey has given out per key group (a table's
-- column, and within it the rows of a condition: a user's day), so that a
-- key freed by a delete is never given to a new row: a page loaded before
-- the delete may still name it.
CREATE TABLE KX_KeyHigh (
    KeyGroup text PRIMARY KEY,
    High     integer NOT NULL
);
