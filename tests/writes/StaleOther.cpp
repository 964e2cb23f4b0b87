// Stale-save cases (see StaleForms.h): the month sheet's definitions, the
// catalogue's texts and structure, the invoice base's lines, the write-off
// of open time.
#include "StaleForms.h"

#include <memory>
#include <regex>

#include "Actions.h"
#include "Billing.h"
#include "HtmlForms.h"

namespace stale {

namespace {

// A month sheet definition of user's, with the columns its form shows.
std::string monthSheetRow(int id, const std::string& owner) {
    const std::string key = std::to_string(id);
    return "INSERT INTO KX_MonthSheet (ReportID, ReportTitle, ReportOwner, ReportCode, UserResultUnit, UserGroupID, "
           "UserName, ProjectGroup, ProjectResultUnit, ProjectType, CustomerID, ProjectID, TimeFormat, "
           "PerUserResultUnit, PerUserGroupID, PerUserName, PerProjectGroup, PerProjectResultUnit, PerProjectType, "
           "PerCustomerID, PerProjectID, DimensionID1, DimensionID2, DepartmentID, PerDepartment) VALUES (" +
           key + ", 'Stale sheet', '" + owner + "', 0, ' ', -1, 'X', -1, ' ', -1, -1, -1, 1, 0, 0, 0, 0, 0, 0, 0, 0, "
           "4, 0, -1, 0);";
}

// A catalogue phase with one part and a project type holding both, owned by
// the catalogue.
std::string catalogueRows(int id) {
    const std::string key = std::to_string(id);
    return "INSERT INTO KX_Phase (PhaseID, EN, SE, ENPhase_Description, SEPhase_Description, State, CreatedBy, "
           "OwnedBy) VALUES (" + key + ", 'Stale phase', 'Fas', 'Said', '', 1, 'Admin', 'Admin');"
           "INSERT INTO KX_Part (PartID, PhaseID, EN, SE, ENPart_Description, SEPart_Description, State, CreatedBy, "
           "OwnedBy) VALUES (" + key + ", " + key + ", 'Stale part', 'Del', 'Said', '', 1, 'Admin', 'Admin');"
           "INSERT INTO KX_Project_Type (TypeID, EN, SE, EN_Description, SE_Description, Active_Status) VALUES (" +
           key + ", 'Stale type', 'Typ', '', '', 1);"
           "INSERT INTO KX_Phase_ProjectType (ProjectTypeID, PhaseID, Phase_Order) VALUES (" + key + ", " + key +
           ", 1);"
           "INSERT INTO KX_Phase_Part_ProjectType (ProjectTypeID, PhaseID, PartID, Part_Order) VALUES (" + key +
           ", " + key + ", " + key + ", 1);";
}

// The type page keeps the ticked parts of a phase through its script: the
// action form with the parts as ProjectType_PartID values. The refusal page
// of a stale save is posted as it stands.
std::string typePartsPost(const std::string& page, const Fields& set) {
    std::vector<kxtest::HtmlForm> forms = kxtest::parseForms(page);
    for (const kxtest::HtmlForm& f : forms)
        if (f.name == "stale") return f.body();
    for (kxtest::HtmlForm& f : forms) {
        if (f.name != "action") continue;
        f.set("Source", "KX_Set_Kinds_Parts");
        f.set("PhaseID", "9407");
        f.set("TargetLocation", "KX_Set_Kinds.exe?ProjectTypeID=9407");
        for (const auto& [name, value] : set) f.fields.emplace_back(name, value);
        return f.body();
    }
    return "";
}

// The invoice base grid's save as its script makes it: one line (base 1's
// line 5) with the Comments typed, and the lines' stamp of the page or, on
// a refusal, the stamp its answer gives for the second click, which saves
// the lines as typed before.
std::function<std::string(const std::string&, const Fields&)> baseLinesPost() {
    auto typed = std::make_shared<std::string>();
    return [typed](const std::string& page, const Fields& set) {
        for (const auto& [name, value] : set)
            if (name == "Comments") *typed = value;
        std::smatch m;
        static const std::regex pageStamp("linesStamp: \"([0-9a-f]*)\""), answerStamp("\\$stamp\\$\n([0-9a-f]+)\n");
        std::string stamp;
        if (std::regex_search(page, m, pageStamp) || std::regex_search(page, m, answerStamp)) stamp = m[1].str();
        std::string row;
        for (const char* cell : {"5", "5", "4", "2", "1", "1", "bob", "0", "200", "3018", "Berg, Bob", "", "2.25",
                                 "1000"})
            row += std::string(row.empty() ? "" : "\t") + "_" + (*cell ? cell : typed->c_str());
        kxtest::HtmlForm post;
        for (const auto& [name, value] : Fields{{"Code", std::string(codeText(kCodeSaveLines))},
                                                {"IsApplet", "1"}, {"InvoiceNumber", "1"}, {"InvoiceStatus", "1"},
                                                {"ColumnCount", "14"}, {"RowCount", "1"}, {"ListFormat", "3454"},
                                                {"Row", row}, {"LinesStamp", stamp}})
            post.fields.emplace_back(name, value);
        return post.body();
    };
}

// Project 9501 of the leader with two parts and one open row of anna's
// normal (debitable) time in each, long before any demo row.
std::string openTimeRows() {
    return catalogueRows(9501) +
           "INSERT INTO KX_Part (PartID, PhaseID, EN, SE, ENPart_Description, SEPart_Description, State, CreatedBy, "
           "OwnedBy) VALUES (9511, 9501, 'Other part', 'Del', '', '', 1, 'Admin', 'Admin');"
           "INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State, CustomerID, DescLanguage, "
           "ResultUnit, PriceType) VALUES (9501, 'Stale write-off', 'leader', 2, 1, 'EN', '300', 3);"
           "INSERT INTO KX_Project_Phase (ProjectID, PhaseID, Phase_Order) VALUES (9501, 9501, 1);"
           "INSERT INTO KX_Project_Phase_Part (ProjectID, PhaseID, PartID, Part_Order, PricePerHour) VALUES "
           "(9501, 9501, 9501, 1, 0), (9501, 9501, 9511, 2, 0);"
           "INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID, "
           "Comments, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber) VALUES "
           "('anna', '2020-01-07', 1, 60, 9501, 9501, 9501, 0, 'First', 0, 0, 0), "
           "('anna', '2020-01-08', 1, 90, 9501, 9501, 9511, 0, 'Second', 0, 0, 0);";
}

// The write-off as the parts page's script posts it: each ticked part (a
// box named by its phase, valued by its part) as a Phase and Part pair, or
// only the part that set names; the page's own fields, its open-time stamp
// among them, as they stand.
std::string writeOffPost(const std::string& page, const Fields& set) {
    std::string only;
    for (const auto& [name, value] : set)
        if (name == "Part") only = value;
    for (kxtest::HtmlForm& f : kxtest::parseForms(page)) {
        if (!f.has(kOpenStampField)) continue;
        std::vector<std::pair<std::string, std::string>> pairs;
        for (const auto& [name, value] : f.fields)
            if (!name.empty() && name.find_first_not_of("0123456789") == std::string::npos &&
                (only.empty() || value == only))
                pairs.emplace_back(name, value);
        for (const auto& [phase, part] : pairs) {
            f.fields.emplace_back("Phase", phase);
            f.fields.emplace_back("Part", part);
        }
        f.set("Code", std::string(codeText(kCodeWriteOff)));
        f.set("Preview", "0");
        f.set("Template", "InvoiceBaseNew_main.htm");
        return f.body();
    }
    return "";
}

}  // namespace

std::vector<StaleForm> otherForms() {
    return {
        {.row = "KX_Billing|Code|" + std::string(codeText(kCodeSaveLines)),
         .user = "leader",
         .page = "KX_Billing.exe?Code=" + std::string(codeText(kCodeDocument)) +
                 "&InvoiceNumber=1&InvoiceStatus=1&Template=InvoicebaseEdit_main.htm",
         .first = {{"Comments", "First comment"}},
         .second = {{"Comments", "Second comment"}},
         .check = "SELECT Comments FROM KX_BillingBase_Line WHERE LineID = 5",
         .kept = "First comment",
         .secondKept = "Second comment",
         .buildPost = baseLinesPost()},
        {.row = "KX_Billing|Code|" + std::string(codeText(kCodeSaveHeader)),
         .user = "leader",
         .page = "KX_Billing.exe?Code=" + std::string(codeText(kCodeDocument)) +
                 "&InvoiceNumber=1&InvoiceStatus=1&Template=InvoicebaseEdit_main.htm",
         .first = {{"City", "Uppsala"}},
         .second = {{"ShipVia", "Truck"}},
         .check = "SELECT City || '/' || ShipVia FROM KX_BillingBase_Header WHERE InvoiceBaseNumber = 1",
         .kept = "Uppsala/Post",
         .secondKept = "Lund/Truck",
         .setupSql = "UPDATE KX_BillingBase_Header SET City = 'Lund', ShipVia = 'Post' WHERE InvoiceBaseNumber = 1;"},
        {.row = "KX_Billing|Code|" + std::string(codeText(kCodePayment)),
         .user = "leader",
         .page = "KX_Billing.exe?Code=" + std::string(codeText(kCodeDocument)) +
                 "&InvoiceNumber=1&InvoiceStatus=6&Template=InvoiceEdit_main.htm",
         .first = {{"Payment", "100"}, {"PayDate", "2026-08-03"}},
         .second = {{"Payment", "250"}, {"PayDate", "2026-08-04"}},
         .check = "SELECT PaymentTotal::numeric(12, 2) || '/' || PaymentDate FROM KX_Billing_Header WHERE InvoiceNumber = 1",
         .kept = "100.00/2026-08-03",
         .secondKept = "250.00/2026-08-04"},
        {.row = "KX_Billing|Code|" + std::string(codeText(kCodeWriteOff)),
         .user = "admin",
         .page = "KX_Billing.exe?Template=InvoiceBaseParts_main.htm&Project=9501&ToDate=2020-12-31",
         .first = {{"Part", "9501"}},
         .second = {{"Part", "9511"}},
         .check = "SELECT string_agg(PartID || ':' || InvoiceStatus, ',' ORDER BY PartID) FROM NURV_TimeTable "
                  "WHERE ProjectID = 9501",
         .kept = "9501:7,9511:0",
         .secondKept = "9501:7,9511:7",
         .setupSql = openTimeRows(),
         .buildPost = writeOffPost,
         .refusedWith = "The open time up to this date changed after the page showed it."},
        {.row = "KX_MonthSheet|Action|saveReport",
         .user = "leader",
         .page = "KX_MonthSheet.exe?Action=editReport&ReportID=9301",
         .first = {{"ReportTitle", "First sheet"}},
         .second = {{"ReportTitle", "Second sheet"}},
         .check = "SELECT ReportTitle FROM KX_MonthSheet WHERE ReportID = 9301",
         .kept = "First sheet",
         .secondKept = "Second sheet",
         .setupSql = monthSheetRow(9301, "leader")},
        {.row = "KX_CatalogSave|Source|KX_UpdatePhase_Structure",
         .user = "admin",
         .page = "KX_Set_Stages.exe?UpdatePhase=1&PhaseID=9401",
         .first = {{"PhaseName#EN", "First phase"}},
         .second = {{"PhaseName#SE", "Andra fasen"}},
         .check = "SELECT EN || '/' || SE FROM KX_Phase WHERE PhaseID = 9401",
         .kept = "First phase/Fas",
         .secondKept = "Stale phase/Andra fasen",
         .setupSql = catalogueRows(9401)},
        {.row = "KX_CatalogSave|Source|KX_UpdatePart_Structure",
         .user = "admin",
         .page = "KX_Set_Stages.exe?UpdatePart=1&PhaseID=9402&PartID=9402",
         .first = {{"PartName#EN", "First part"}},
         .second = {{"PartName#SE", "Andra delen"}},
         .check = "SELECT EN || '/' || SE FROM KX_Part WHERE PartID = 9402",
         .kept = "First part/Del",
         .secondKept = "Stale part/Andra delen",
         .setupSql = catalogueRows(9402)},
        {.row = "KX_CatalogSave|Source|KX_UpdateProjecttype_Lang",
         .user = "admin",
         .page = "KX_Set_Kinds.exe?UpdatePType=1&ProjectTypeID=9403",
         .first = {{"PTypeName#EN", "First type"}},
         .second = {{"PTypeName#SE", "Andra typen"}},
         .check = "SELECT EN || '/' || SE FROM KX_Project_Type WHERE TypeID = 9403",
         .kept = "First type/Typ",
         .secondKept = "Stale type/Andra typen",
         .setupSql = catalogueRows(9403)},
        {.row = "KX_CatalogSave|Source|KX_Set_Stages",
         .user = "admin",
         .page = "KX_Set_Stages.exe?PhaseID=9404",
         .first = {{"PhaseDesc", "First said"}},
         .second = {{"PhaseDesc", "Second said"}},
         .check = "SELECT ENPhase_Description FROM KX_Phase WHERE PhaseID = 9404",
         .kept = "First said",
         .secondKept = "Second said",
         .setupSql = catalogueRows(9404)},
        {.row = "KX_CatalogSave|Source|KX_Admin_Parts",
         .user = "admin",
         .page = "KX_Set_Stages.exe?AddPart=1&PhaseID=9405&PartID=9405",
         .first = {{"PartName", "First part"}},
         .second = {{"PartDesc", "Second said"}},
         .check = "SELECT EN || '/' || ENPart_Description FROM KX_Part WHERE PartID = 9405",
         .kept = "First part/Said",
         .secondKept = "Stale part/Second said",
         .setupSql = catalogueRows(9405)},
        {.row = "KX_CatalogSave|Source|KX_Set_Kinds",
         .user = "admin",
         .page = "KX_Set_Kinds.exe?ProjectTypeID=9406",
         .first = {{"Info_9406", "First info"}},
         .second = {{"Info_9406", "Second info"}},
         .check = "SELECT ENPhase_Description FROM KX_Phase WHERE PhaseID = 9406",
         .kept = "First info",
         .secondKept = "Second info",
         .setupSql = catalogueRows(9406)},
        {.row = "KX_CatalogSave|Source|KX_Set_Kinds_Parts",
         .user = "admin",
         .page = "KX_Set_Kinds.exe?ProjectTypeID=9407",
         .first = {{"ProjectType_PartID", "9407"}},
         .second = {{"ProjectType_PartID", "9417"}},
         .check = "SELECT string_agg(PartID::text, ',' ORDER BY PartID) FROM KX_Phase_Part_ProjectType "
                  "WHERE ProjectTypeID = 9407",
         .kept = "9407",
         .secondKept = "9417",
         .setupSql = catalogueRows(9407) +
                     "INSERT INTO KX_Part (PartID, PhaseID, EN, SE, ENPart_Description, SEPart_Description, State, "
                     "CreatedBy, OwnedBy) VALUES (9417, 9407, 'Other part', 'Del', '', '', 1, 'Admin', 'Admin');",
         .buildPost = typePartsPost,
         .postTo = "KX_CatalogSave"},
    };
}

}  // namespace stale
