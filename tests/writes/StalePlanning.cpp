// Stale-save cases (see StaleForms.h): the planning programs' edit forms.
// Each case has a project of its own (led by leader, phase 1 with parts 1
// and 2 of the catalogue).
#include "StaleForms.h"

#include "Actions.h"
#include "BarPlanner.h"

namespace stale {

namespace {

std::string projectSql(int project) {
    const std::string p = std::to_string(project);
    return "INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, ProjectStart, ProjectEnd, State, "
           "DescLanguage, PlanSavedTime) VALUES (" + p + ", 'Stale plan " + p +
           "', 'leader', '2026-09-01', '2026-09-30', 1, 'EN', 0);"
           "INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES (" + p + ", 'leader'), (" + p + ", 'anna'), (" +
           p + ", 'bob');"
           "INSERT INTO KX_Project_Phase (ProjectID, PhaseID, State, Phase_Order, StartDate, EndDate, "
           "Responsible_UserName) VALUES (" + p + ", 1, 1, 1, '2026-09-01', '2026-09-30', 'leader');"
           "INSERT INTO KX_Project_Phase_Members (ProjectID, PhaseID, UserName) VALUES (" + p + ", 1, 'leader'), (" + p +
           ", 1, 'anna'), (" + p + ", 1, 'bob');"
           "INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, State, Part_Order, StartDate, EndDate, "
           "Responsible_UserName) VALUES (" + p + ", 1, 1, 1, 1, '2026-09-01', '2026-09-15', 'leader'), (" + p +
           ", 1, 2, 1, 2, '2026-09-16', '2026-09-30', 'leader');";
}

// The planner's save as its script sends it: the time stamp of the plan
// data it loaded (Code 1), no overwrite, and the entries of the rows moved.
std::string plannerSave(const std::string& planData, const Fields& set) {
    const std::string marker = "$timestamp$\t";
    size_t at = planData.find(marker);
    if (at == std::string::npos) return "";
    at += marker.size();
    std::string stamp = planData.substr(at, planData.find('\n', at) - at);
    std::string body =
        "Code=" + std::string(codeText(kPlanSave)) + "&ProjectID=9209&PhaseID=-1&TimeStamp=" + stamp + "&Overwrite=0";
    for (const auto& [name, value] : set) body += "&" + name + "=" + value;
    return body;
}

// The script's second click: the same save, overwriting, once the answer
// asked to confirm.
std::string plannerConfirm(const std::string& answer, const std::string& stalePost) {
    std::string body = stalePost;
    if (answer.find("$confirm$\n") == std::string::npos) return body;
    if (size_t at = body.find("&Overwrite=0"); at != std::string::npos) body.replace(at, 12, "&Overwrite=1");
    return body;
}

}  // namespace

std::vector<StaleForm> planningForms() {
    return {
        // The planner: its stamp comes with the plan data; a stale save (or
        // one without a good stamp) is answered with the overwrite question,
        // and yes saves what was moved. The question stays, so two loads
        // saving different rows ask it too: no second save.
        {.row = "KX_BarPlanner|Code|" + std::string(codeText(kPlanSave)),
         .user = "leader",
         .page = "KX_BarPlanner.exe?Code=" + std::string(codeText(kPlanData)) + "&ProjectID=9209",
         .first = {{"Phase", "1"}, {"Part", "-1"}, {"User", ""}, {"Start", "2026-09-02"}, {"End", "2026-09-30"},
                   {"Time", "0"}},
         .check = "SELECT ph.StartDate::date || '/' || pt.StartDate::date FROM KX_Project_Phase ph "
                  "JOIN KX_Project_Phase_Part pt ON pt.ProjectID = ph.ProjectID AND pt.PhaseID = ph.PhaseID "
                  "WHERE ph.ProjectID = 9209 AND pt.PartID = 1",
         .kept = "2026-09-02/2026-09-03",
         .secondKept = "2026-09-02/2026-09-04",
         .setupSql = projectSql(9209),
         .buildPost = plannerSave,
         .refusedWith = "$confirm$",
         .confirmPost = plannerConfirm,
         .third = {{"Phase", "1"}, {"Part", "-1"}, {"User", ""}, {"Start", "2026-09-02"}, {"End", "2026-09-30"},
                   {"Time", "0"}, {"Phase", "1"}, {"Part", "1"}, {"User", ""}, {"Start", "2026-09-03"},
                   {"End", "2026-09-15"}, {"Time", "0"}},
         .clash = {{"Phase", "1"}, {"Part", "1"}, {"User", ""}, {"Start", "2026-09-04"}, {"End", "2026-09-15"},
                   {"Time", "0"}}},
        // The states form: a radio per shown phase and part, by its keys.
        {.row = "KX_StageWork|SaveAll|1",
         .user = "leader",
         .page = "KX_StageWork.exe?ProjectID=9201&PhaseID=1",
         .first = {{"1_1", "2"}},
         .second = {{"1_2", "2"}},
         .check = "SELECT string_agg(State::text, ',' ORDER BY PartID) FROM KX_Project_Phase_Part WHERE ProjectID = 9201",
         .kept = "3,1",
         .secondKept = "1,1",
         .setupSql = projectSql(9201),
         .third = {{"1_1", "3"}, {"1_2", "1"}},
         .clash = {{"1_1", "1"}},
         .bothKept = "2,2"},
        // A form of one field: no second save.
        {.row = "KX_ProjectNotes|DoUpdate|1",
         .user = "leader",
         .page = "KX_ProjectNotes.exe?ProjectID=9202&PhaseID=1&PartID=1",
         .first = {{"Description", "first tab"}},
         .check = "SELECT PartDescription FROM KX_Project_Phase_Part WHERE ProjectID = 9202 AND PartID = 1",
         .kept = "third tab",
         .secondKept = "clash tab",
         .setupSql = projectSql(9202),
         .third = {{"Description", "third tab"}},
         .clash = {{"Description", "clash tab"}}},
        // The part's team: its responsible (a radio) and its members (boxes).
        {.row = "KX_TeamEdit|Action|saveMembers",
         .user = "leader",
         .page = "KX_TeamEdit.exe?ProjectID=9203&PhaseID=1&PartID=1",
         .form = "KX_TeamEdit",
         .first = {{"Leader", "anna"}},
         .second = {{"Member", "bob"}},
         .check = "SELECT Responsible_UserName || '/' || COALESCE((SELECT string_agg(UserName, ',' ORDER BY UserName) "
                  "FROM KX_Project_Phase_Part_Members WHERE ProjectID = 9203 AND PartID = 1), '') "
                  "FROM KX_Project_Phase_Part WHERE ProjectID = 9203 AND PartID = 1",
         .kept = "bob/anna",
         .secondKept = "leader/anna",
         .setupSql = projectSql(9203),
         .third = {{"Leader", "bob"}, {"Member", "anna"}},
         .clash = {{"Leader", "leader"}},
         .bothKept = "anna/bob"},
        // The structure form: a tick and an order per shown row, by its keys.
        {.row = "KX_StructureBuild|Action|saveStructure",
         .user = "leader",
         .page = "KX_StructureBuild.exe?ProjectID=9205",
         .first = {{"Part_Order#1#1", "5"}},
         .second = {{"Part_Order#1#2", "7"}},
         .check = "SELECT string_agg(Part_Order::text, ',' ORDER BY PartID) FROM KX_Project_Phase_Part "
                  "WHERE ProjectID = 9205",
         .kept = "8,9",
         .secondKept = "3,9",
         .setupSql = projectSql(9205),
         .third = {{"Part_Order#1#1", "8"}, {"Part_Order#1#2", "9"}},
         .clash = {{"Part_Order#1#1", "3"}},
         .bothKept = "5,7"},
        {.row = "KX_StructureBuild|Action|addParts",
         .user = "leader",
         .page = "KX_StructureBuild.exe?ProjectID=9206",
         .first = {{"Action", "addParts"}, {"Part_Order#1#1", "5"}},
         .second = {{"Action", "addParts"}, {"Part_Order#1#2", "7"}},
         .check = "SELECT string_agg(Part_Order::text, ',' ORDER BY PartID) FROM KX_Project_Phase_Part "
                  "WHERE ProjectID = 9206",
         .kept = "8,9",
         .secondKept = "3,9",
         .setupSql = projectSql(9206),
         .third = {{"Action", "addParts"}, {"Part_Order#1#1", "8"}, {"Part_Order#1#2", "9"}},
         .clash = {{"Action", "addParts"}, {"Part_Order#1#1", "3"}},
         .bothKept = "5,7"},
        // The contract price page: the first save the price, the second the payments.
        {.row = "KX_ProjectCard|Price|0",
         .user = "leader",
         .page = "KX_ProjectCard.exe?Price=1&ProjectID=9207&PriceType=0",
         .first = {{"ContractPrice", "1000"}},
         .second = {{"NoOfPayments", "3"}},
         .check = "SELECT round(ContractPrice)::int || '/' || NoOfPayments FROM KX_Project WHERE ProjectID = 9207",
         .kept = "2000/4",
         .secondKept = "2500/4",
         .setupSql = projectSql(9207) + "UPDATE KX_Project SET ContractPrice = 500, NoOfPayments = 1 "
                                        "WHERE ProjectID = 9207;",
         .third = {{"ContractPrice", "2000"}, {"NoOfPayments", "4"}},
         .clash = {{"ContractPrice", "2500"}},
         .bothKept = "1000/3"},
        // The part price page: a list of prices, each row by its keys.
        {.row = "KX_ProjectCard|Price|0",
         .user = "leader",
         .page = "KX_ProjectCard.exe?Price=1&ProjectID=9214&PriceType=3",
         .first = {{"PricePerHour#1#1", "110"}},
         .second = {{"PricePerHour#1#2", "120"}},
         .check = "SELECT string_agg(round(PricePerHour)::int::text, ',' ORDER BY PartID) FROM KX_Project_Phase_Part "
                  "WHERE ProjectID = 9214",
         .kept = "130,140",
         .secondKept = "0,140",
         .setupSql = projectSql(9214) + "UPDATE KX_Project_Phase_Part SET PricePerHour = 100 WHERE ProjectID = 9214;",
         .third = {{"PricePerHour#1#1", "130"}, {"PricePerHour#1#2", "140"}},
         .clash = {{"PricePerHour#1#1", "0"}},
         .bothKept = "110,120"},
        // The customer's contacts linked to the project: the ticks are one
        // field (boxes).
        {.row = "KX_ClientContacts|ToDo|1",
         .user = "leader",
         .page = "KX_ClientContacts.exe?ProjectID=9208&CustomerID=1",
         .first = {{"CustomerContact", "2"}},
         .check = "SELECT COALESCE(string_agg(ContactID::text, ',' ORDER BY ContactID), '') FROM KX_ClientContacts "
                  "WHERE ProjectID = 9208",
         .kept = "1",
         .secondKept = "9301",
         .setupSql = projectSql(9208) + "UPDATE KX_Project SET CustomerID = 1 WHERE ProjectID = 9208;"
                                        "INSERT INTO KX_Customer_Contacts (CustomerID, ContactID, FName, LName) "
                                        "VALUES (1, 9301, 'Stale', 'Contact');",
         .third = {{"CustomerContact", "1"}},
         .clash = {{"CustomerContact", "9301"}}},
        // The document cabinet's rename forms: a folder's name and
        // attribute, a file's name and access levels.
        {.row = "KX_FileCabinet|Action|RenameFolder",
         .user = "leader",
         .page = "KX_FileCabinet.exe?Action=LoadRenameFolder&ProjectID=9210&FolderID=9652",
         .first = {{"NewFolderName", "First name"}},
         .second = {{"FolderAttribute", "2"}},
         .check = "SELECT FolderName || '/' || FolderAttribute FROM KX_Folders WHERE FolderID = 9652",
         .kept = "Third name/3",
         .secondKept = "Clash name/3",
         .setupSql = projectSql(9210) +
                     "INSERT INTO KX_Folders (ProjectID, FolderID, FolderName, ParentID, FolderAttribute) VALUES "
                     "(9210, 9651, 'Stale plan 9210', 0, 3), (9210, 9652, 'Drawings', 9651, 3);",
         .third = {{"NewFolderName", "Third name"}, {"FolderAttribute", "3"}},
         .clash = {{"NewFolderName", "Clash name"}},
         .bothKept = "First name/2"},
        {.row = "KX_FileCabinet|Action|RenameContent",
         .user = "admin",
         .page = "KX_FileCabinet.exe?Action=LoadRenameContent&ProjectID=9211&FolderID=9653&ContentID=1",
         .first = {{"ReadAccess", "2"}},
         .second = {{"WriteAccess", "3"}},
         .check = "SELECT ReadAccess || '/' || WriteAccess FROM KX_FolderContent WHERE FolderID = 9653",
         .kept = "3/2",
         .secondKept = "1/2",
         .setupSql = projectSql(9211) +
                     "INSERT INTO KX_Folders (ProjectID, FolderID, FolderName, ParentID, FolderAttribute) VALUES "
                     "(9211, 9653, 'Stale plan 9211', 0, 3);"
                     "INSERT INTO KX_FolderContent (FolderID, ContentID, ContentName, ContentSize, ContentDate, "
                     "ContentTypeID, ContentOwner, ReadAccess, WriteAccess) VALUES (9653, 1, 'plan.txt', 4, "
                     "'2026-09-01', 'txt', 'leader', 3, 2);",
         .third = {{"ReadAccess", "3"}, {"WriteAccess", "2"}},
         .clash = {{"ReadAccess", "1"}},
         .bothKept = "2/3"},
        // The texts of an own catalogue phase and part, per language.
        {.row = "KX_StructureAdd|Action|savePhaseLanguages",
         .user = "leader",
         .page = "KX_StructureAdd.exe?Action=getPhaseLanguages&ProjectID=9212&PhaseID=9601",
         .first = {{"PhaseName#EN", "First phase"}},
         .second = {{"PhaseDesc#EN", "Second text"}},
         .check = "SELECT EN || '/' || ENPhase_Description FROM KX_Phase WHERE PhaseID = 9601",
         .kept = "Third phase/Third text",
         .secondKept = "Clash phase/Third text",
         .setupSql = projectSql(9212) +
                     "INSERT INTO KX_Phase (PhaseID, EN, SE, ENPhase_Description, SEPhase_Description, State, "
                     "CreatedBy, OwnedBy) VALUES (9601, 'Own phase', 'Egen fas', 'Own text', 'Egen text', 1, "
                     "'leader', 'leader');",
         .third = {{"PhaseName#EN", "Third phase"}, {"PhaseDesc#EN", "Third text"}},
         .clash = {{"PhaseName#EN", "Clash phase"}},
         .bothKept = "First phase/Second text"},
        {.row = "KX_StructureAdd|Action|savePartLanguages",
         .user = "leader",
         .page = "KX_StructureAdd.exe?Action=getPartLanguages&ProjectID=9213&PhaseID=9603&PartID=9604",
         .first = {{"PartName#SE", "First del"}},
         .second = {{"PartName#EN", "Second part"}},
         .check = "SELECT EN || '/' || SE FROM KX_Part WHERE PartID = 9604",
         .kept = "Third part/Tredje del",
         .secondKept = "Third part/Krock del",
         .setupSql = projectSql(9213) +
                     "INSERT INTO KX_Phase (PhaseID, EN, SE, State, CreatedBy, OwnedBy) VALUES (9603, 'Own phase 2', "
                     "'Egen fas 2', 1, 'leader', 'leader');"
                     "INSERT INTO KX_Part (PartID, PhaseID, EN, SE, ENPart_Description, SEPart_Description, State, "
                     "CreatedBy, OwnedBy) VALUES (9604, 9603, 'Own part', 'Egen del', '', '', 1, 'leader', 'leader');",
         .third = {{"PartName#EN", "Third part"}, {"PartName#SE", "Tredje del"}},
         .clash = {{"PartName#SE", "Krock del"}},
         .bothKept = "Second part/First del"},
        // The head of demo project 1 (no other case edits it).
        {.row = "KX_ProjectCard|Action|saveProject",
         .user = "leader",
         .page = "KX_ProjectCard.exe?ProjectID=1",
         .first = {{"OrderNumber", "PO-first"}},
         .second = {{"ProjectID2", "second"}},
         .check = "SELECT COALESCE(OrderNumber, '') || '/' || COALESCE(ProjectID2, '') FROM KX_Project "
                  "WHERE ProjectID = 1",
         .kept = "PO-third/third",
         .secondKept = "PO-clash/third",
         .setupSql = "UPDATE KX_Project SET OrderNumber = '', ProjectID2 = '' WHERE ProjectID = 1;",
         .third = {{"OrderNumber", "PO-third"}, {"ProjectID2", "third"}},
         .clash = {{"OrderNumber", "PO-clash"}},
         .bothKept = "PO-first/second"},
    };
}

}  // namespace stale
