// Stale-save cases (see StaleForms.h): the planning programs' edit forms.
// Each case has a project of its own (led by leader, phase 1 with parts 1
// and 2 of the catalogue).
#include "StaleForms.h"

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

}  // namespace

std::vector<StaleForm> planningForms() {
    return {
        // The states form: each save posts every shown state.
        {.row = "KX_StageWork|SaveAll|1",
         .user = "leader",
         .page = "KX_StageWork.exe?ProjectID=9201&PhaseID=1",
         .first = {{"1_1", "2"}},
         .second = {{"1_2", "2"}},
         .check = "SELECT string_agg(State::text, ',' ORDER BY PartID) FROM KX_Project_Phase_Part WHERE ProjectID = 9201",
         .kept = "2,1",
         .secondKept = "1,2",
         .setupSql = projectSql(9201)},
        {.row = "KX_ProjectNotes|DoUpdate|1",
         .user = "leader",
         .page = "KX_ProjectNotes.exe?ProjectID=9202&PhaseID=1&PartID=1",
         .first = {{"Description", "first tab"}},
         .second = {{"Description", "second tab"}},
         .check = "SELECT PartDescription FROM KX_Project_Phase_Part WHERE ProjectID = 9202 AND PartID = 1",
         .kept = "first tab",
         .secondKept = "second tab",
         .setupSql = projectSql(9202)},
        {.row = "KX_TeamEdit|Action|saveMembers",
         .user = "leader",
         .page = "KX_TeamEdit.exe?ProjectID=9203&PhaseID=1&PartID=1",
         .form = "KX_TeamEdit",
         .first = {{"Leader", "anna"}},
         .second = {{"Leader", "bob"}},
         .check = "SELECT Responsible_UserName FROM KX_Project_Phase_Part WHERE ProjectID = 9203 AND PartID = 1",
         .kept = "anna",
         .secondKept = "bob",
         .setupSql = projectSql(9203)},
        // The structure form: each save posts every shown order.
        {.row = "KX_StructureBuild|Action|saveStructure",
         .user = "leader",
         .page = "KX_StructureBuild.exe?ProjectID=9205",
         .first = {{"Part_Order#1#1", "5"}},
         .second = {{"Part_Order#1#2", "7"}},
         .check = "SELECT string_agg(Part_Order::text, ',' ORDER BY PartID) FROM KX_Project_Phase_Part "
                  "WHERE ProjectID = 9205",
         .kept = "5,2",
         .secondKept = "1,7",
         .setupSql = projectSql(9205)},
        {.row = "KX_StructureBuild|Action|addParts",
         .user = "leader",
         .page = "KX_StructureBuild.exe?ProjectID=9206",
         .first = {{"Action", "addParts"}, {"Part_Order#1#1", "5"}},
         .second = {{"Action", "addParts"}, {"Part_Order#1#2", "7"}},
         .check = "SELECT string_agg(Part_Order::text, ',' ORDER BY PartID) FROM KX_Project_Phase_Part "
                  "WHERE ProjectID = 9206",
         .kept = "5,2",
         .secondKept = "1,7",
         .setupSql = projectSql(9206)},
        // The contract price page: the first save the price, the second the payments.
        {.row = "KX_ProjectCard|Price|0",
         .user = "leader",
         .page = "KX_ProjectCard.exe?Price=1&ProjectID=9207&PriceType=0",
         .first = {{"ContractPrice", "1000"}},
         .second = {{"NoOfPayments", "3"}},
         .check = "SELECT round(ContractPrice)::int || '/' || NoOfPayments FROM KX_Project WHERE ProjectID = 9207",
         .kept = "1000/1",
         .secondKept = "500/3",
         .setupSql = projectSql(9207) + "UPDATE KX_Project SET ContractPrice = 500, NoOfPayments = 1 "
                                        "WHERE ProjectID = 9207;"},
        // The customer's contacts linked to the project: each save sends every tick.
        {.row = "KX_ClientContacts|ToDo|1",
         .user = "leader",
         .page = "KX_ClientContacts.exe?ProjectID=9208&CustomerID=1",
         .first = {{"CustomerContact", "1"}},
         .second = {{"CustomerContact", "2"}},
         .check = "SELECT COALESCE(string_agg(ContactID::text, ',' ORDER BY ContactID), '') FROM KX_ClientContacts "
                  "WHERE ProjectID = 9208",
         .kept = "1",
         .secondKept = "2",
         .setupSql = projectSql(9208) + "UPDATE KX_Project SET CustomerID = 1 WHERE ProjectID = 9208;"},
        // The head of demo project 1 (no other case edits it).
        {.row = "KX_ProjectCard|Action|saveProject",
         .user = "leader",
         .page = "KX_ProjectCard.exe?ProjectID=1",
         .first = {{"OrderNumber", "PO-first"}},
         .second = {{"ProjectID2", "second"}},
         .check = "SELECT COALESCE(OrderNumber, '') || '/' || COALESCE(ProjectID2, '') FROM KX_Project "
                  "WHERE ProjectID = 1",
         .kept = "PO-first/",
         .secondKept = "/second",
         .setupSql = "UPDATE KX_Project SET OrderNumber = '', ProjectID2 = '' WHERE ProjectID = 1;"},
    };
}

}  // namespace stale
