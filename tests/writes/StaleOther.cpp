// Stale-save cases (see StaleForms.h): the month sheet's definitions, the
// catalogue's texts and structure, the invoice base's lines, the write-off
// of open time.
#include "StaleForms.h"

#include <memory>
#include <regex>

#include "Actions.h"
#include "Billing.h"
#include "HtmlForms.h"
#include "TestSupport.h"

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
// action form with the phase set ("PhaseID" of set), the stamp and base of
// the phase's parts from its button, and the ticked parts as
// ProjectType_PartID values. The refusal page of a stale save is posted as
// it stands.
std::string typePartsPost(const std::string& page, const Fields& set) {
    std::vector<kxtest::HtmlForm> forms = kxtest::parseForms(page);
    for (const kxtest::HtmlForm& f : forms)
        if (f.name == "stale") return f.body();
    std::string phase;
    for (const auto& [name, value] : set)
        if (name == "PhaseID") phase = value;
    std::smatch m;
    const std::regex shown("id=\"parts_" + phase + "\"[^>]* data-stamp=\"([0-9a-f]*)\" data-base=\"([^\"]*)\"");
    if (!std::regex_search(page, m, shown)) return "";
    for (kxtest::HtmlForm& f : forms) {
        if (f.name != "action") continue;
        f.set("Source", "KX_Set_Kinds_Parts");
        f.set("PhaseID", phase);
        f.set("TargetLocation", "KX_Set_Kinds.exe?ProjectTypeID=9407");
        f.set("RowStamp", m[1].str());
        f.set("RowStampBase", kxtest::htmlUnescape(m[2].str()));
        for (const auto& [name, value] : set)
            if (name != "PhaseID") f.fields.emplace_back(name, value);
        return f.body();
    }
    return "";
}

// Two more phases of type 9407 with two parts each in the type, and a
// second part of phase 9407 in it.
std::string typePartsRows() {
    std::string sql = catalogueRows(9407) +
                      "INSERT INTO KX_Part (PartID, PhaseID, EN, SE, ENPart_Description, SEPart_Description, State, "
                      "CreatedBy, OwnedBy) VALUES (9417, 9407, 'Other part', 'Del', '', '', 1, 'Admin', 'Admin');"
                      "INSERT INTO KX_Phase_Part_ProjectType (ProjectTypeID, PhaseID, PartID, Part_Order) VALUES "
                      "(9407, 9407, 9417, 2);";
    for (int phase : {9427, 9447}) {
        const std::string p = std::to_string(phase), q = std::to_string(phase + 10);
        sql += "INSERT INTO KX_Phase (PhaseID, EN, SE, ENPhase_Description, SEPhase_Description, State, CreatedBy, "
               "OwnedBy) VALUES (" + p + ", 'Phase " + p + "', 'Fas', '', '', 1, 'Admin', 'Admin');"
               "INSERT INTO KX_Part (PartID, PhaseID, EN, SE, ENPart_Description, SEPart_Description, State, "
               "CreatedBy, OwnedBy) VALUES (" + p + ", " + p + ", 'Part " + p + "', 'Del', '', '', 1, 'Admin', "
               "'Admin'), (" + q + ", " + p + ", 'Part " + q + "', 'Del', '', '', 1, 'Admin', 'Admin');"
               "INSERT INTO KX_Phase_ProjectType (ProjectTypeID, PhaseID, Phase_Order) VALUES (9407, " + p + ", 2);"
               "INSERT INTO KX_Phase_Part_ProjectType (ProjectTypeID, PhaseID, PartID, Part_Order) VALUES (9407, " +
               p + ", " + p + ", 1), (9407, " + p + ", " + q + ", 2);";
    }
    return sql;
}

// Two time lines of invoice base 1 as the line dump gives them to the grid,
// up to the account; text, comment, amount and price come from the page's
// base.
struct GridLine {
    const char* id;
    std::vector<const char*> cells;  // LinePos, LineType, ProjectID, PhaseID, PartID, UserName, VATcode, ResultUnit, Conto
};
const std::vector<GridLine> kBaseLines = {
    {"5", {"5", "4", "2", "1", "1", "bob", "0", "200", "3018"}},
    {"6", {"6", "4", "2", "1", "1", "bob", "0", "200", "3018"}},
};

// The grid's fields of a save as its script sends them.
Fields gridPost(const std::string& stamp, const std::string& base, const std::vector<std::string>& rows) {
    Fields post = {{"Code", std::string(codeText(kCodeSaveLines))}, {"IsApplet", "1"}, {"InvoiceNumber", "1"},
                   {"InvoiceStatus", "1"}, {"ColumnCount", "14"}, {"RowCount", std::to_string(rows.size())},
                   {"ListFormat", "3454"}};
    for (const std::string& row : rows) post.emplace_back("Row", row);
    post.emplace_back("LinesStamp", stamp);
    post.emplace_back("LinesStampBase", base);
    return post;
}

// The invoice base grid's save as its script makes it from the page: the
// lines' stamp and base from the grid's attributes, the lines as loaded
// with the fields set ("<LineID>.<column>").
std::string baseLinesPost(const std::string& page, const Fields& set) {
    const std::string stamp = kxtest::tagAttribute(page, "id=\"billingGrid\"", "data-stamp"),
                      base = kxtest::tagAttribute(page, "id=\"billingGrid\"", "data-base");
    if (stamp.empty()) return "";
    FormValues values = decodeFormValues(base).value_or(FormValues());
    for (const auto& [name, value] : set) values.emplace_back(name, value);
    auto value = [&](const std::string& id, const char* column) {
        std::string v;
        for (const auto& [n, x] : values)
            if (n == id + "." + column) v = x;
        return v;
    };
    std::vector<std::string> rows;
    for (const GridLine& l : kBaseLines) {
        std::vector<std::string> cells = {l.id};
        cells.insert(cells.end(), l.cells.begin(), l.cells.end());
        for (const char* column : {"Txt", "Comments", "Amount", "Price"}) cells.push_back(value(l.id, column));
        std::string row;
        for (const std::string& cell : cells) row += (row.empty() ? "_" : "\t_") + cell;
        rows.push_back(row);
    }
    return kxtest::formBody(gridPost(stamp, base, rows));
}

// The grid's confirmed save after a refusal, as its script makes it: the
// answer's stamp and base, each row as the answer merged it (rows it
// drops left out).
std::string confirmedLinesPost(const std::string& answer, const std::string& stalePost) {
    std::vector<std::string> lines = kxtest::splitLines(answer), rows;
    std::string stamp, base;
    FormValues post = decodeFormValues(stalePost).value_or(FormValues());
    for (const auto& [name, value] : post)
        if (name == "Row") rows.push_back(value);
    std::vector<bool> dropped(rows.size(), false);
    for (size_t i = 0; i + 1 < lines.size(); ++i) {
        const std::string& next = lines[i + 1];
        if (lines[i] == "$stamp$") stamp = next;
        if (lines[i] == "$base$") base = next;
        if (lines[i] == "$drop$") dropped.at(std::stoul(next)) = true;
        if (lines[i] != "$line$") continue;
        // index, LineID, text, comment, amount, price
        std::vector<std::string> f;
        size_t a = 0, b;
        while ((b = next.find('\t', a)) != std::string::npos) f.push_back(next.substr(a, b - a)), a = b + 1;
        f.push_back(next.substr(a));
        std::string& row = rows.at(std::stoul(f.at(0)));
        std::vector<std::string> cells;
        a = 0;
        while ((b = row.find('\t', a)) != std::string::npos) cells.push_back(row.substr(a + 1, b - a - 1)), a = b + 1;
        cells.push_back(row.substr(a + 1));
        cells.at(0) = f.at(1);
        for (size_t c = 0; c < 4; ++c) cells.at(10 + c) = f.at(2 + c);
        row.clear();
        for (const std::string& cell : cells) row += (row.empty() ? "_" : "\t_") + cell;
    }
    std::vector<std::string> kept;
    for (size_t i = 0; i < rows.size(); ++i)
        if (!dropped[i]) kept.push_back(rows[i]);
    return kxtest::formBody(gridPost(stamp, base, kept));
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
         .first = {{"5.Comments", "First comment"}},
         .second = {{"6.Comments", "Second comment"}},
         .check = "SELECT string_agg(LineID || ':' || Txt || '/' || Comments, ',' ORDER BY LineID) "
                  "FROM KX_BillingBase_Line WHERE LineID IN (5, 6)",
         .kept = "5:Berg, Bob/Third comment,6:Third text/Second comment",
         .secondKept = "5:Berg, Bob/Clash comment,6:Third text/Second comment",
         .buildPost = baseLinesPost,
         .confirmPost = confirmedLinesPost,
         .third = {{"5.Comments", "Third comment"}, {"6.Txt", "Third text"}},
         .clash = {{"5.Comments", "Clash comment"}},
         .bothKept = "5:Berg, Bob/First comment,6:Berg, Bob/Second comment"},
        {.row = "KX_Billing|Code|" + std::string(codeText(kCodeSaveHeader)),
         .user = "leader",
         .page = "KX_Billing.exe?Code=" + std::string(codeText(kCodeDocument)) +
                 "&InvoiceNumber=1&InvoiceStatus=1&Template=InvoicebaseEdit_main.htm",
         .first = {{"City", "Uppsala"}},
         .second = {{"ShipVia", "Truck"}},
         .check = "SELECT City || '/' || ShipVia || '/' || Country FROM KX_BillingBase_Header "
                  "WHERE InvoiceBaseNumber = 1",
         .kept = "Malmo/Truck/Norge",
         .secondKept = "Kiruna/Truck/Norge",
         .setupSql = "UPDATE KX_BillingBase_Header SET City = 'Lund', ShipVia = 'Post', Country = 'Sverige' "
                     "WHERE InvoiceBaseNumber = 1;",
         .third = {{"City", "Malmo"}, {"Country", "Norge"}},
         .clash = {{"City", "Kiruna"}},
         .bothKept = "Uppsala/Truck/Sverige"},
        {.row = "KX_Billing|Code|" + std::string(codeText(kCodePayment)),
         .user = "leader",
         .page = "KX_Billing.exe?Code=" + std::string(codeText(kCodeDocument)) +
                 "&InvoiceNumber=1&InvoiceStatus=6&Template=InvoiceEdit_main.htm",
         .first = {{"Payment", "100"}},
         .second = {{"PayDate", "2026-08-04"}},
         .check = "SELECT PaymentTotal::numeric(12, 2) || '/' || PaymentDate FROM KX_Billing_Header WHERE InvoiceNumber = 1",
         .kept = "300.00/2026-08-05",
         .secondKept = "400.00/2026-08-05",
         .setupSql = "UPDATE KX_Billing_Header SET PaymentTotal = 50, PaymentDate = '2026-08-01' WHERE InvoiceNumber = 1;",
         .third = {{"Payment", "300"}, {"PayDate", "2026-08-05"}},
         .clash = {{"Payment", "400"}},
         .bothKept = "100.00/2026-08-04"},
        {.row = "KX_Billing|Code|" + std::string(codeText(kCodeWriteOff)),
         .user = "admin",
         .page = "KX_Billing.exe?Template=InvoiceBaseParts_main.htm&Project=9501&ToDate=2020-12-31",
         .first = {},
         .check = "SELECT string_agg(PartID || ':' || InvoiceStatus, ',' ORDER BY PartID) FROM NURV_TimeTable "
                  "WHERE ProjectID = 9501",
         .kept = "9501:7,9511:0",
         .secondKept = "9501:7,9511:7",
         .setupSql = openTimeRows(),
         .buildPost = writeOffPost,
         .refusedWith = "The open time up to this date changed after the page showed it.",
         .third = {{"Part", "9501"}},
         .clash = {{"Part", "9511"}}},
        {.row = "KX_MonthSheet|Action|saveReport",
         .user = "leader",
         .page = "KX_MonthSheet.exe?Action=editReport&ReportID=9301",
         .first = {{"ReportTitle", "First sheet"}},
         .second = {{"PerProject", "1"}},
         .check = "SELECT ReportTitle || '/' || TimeFormat || '/' || PerProjectID FROM KX_MonthSheet "
                  "WHERE ReportID = 9301",
         .kept = "Third sheet/0/1",
         .secondKept = "Clash sheet/0/1",
         .setupSql = monthSheetRow(9301, "leader"),
         .third = {{"ReportTitle", "Third sheet"}, {"TimeFormat", "0"}},
         .clash = {{"ReportTitle", "Clash sheet"}},
         .bothKept = "First sheet/1/1"},
        {.row = "KX_CatalogSave|Source|KX_UpdatePhase_Structure",
         .user = "admin",
         .page = "KX_Set_Stages.exe?UpdatePhase=1&PhaseID=9401",
         .first = {{"PhaseName#EN", "First phase"}},
         .second = {{"PhaseName#SE", "Andra fasen"}},
         .check = "SELECT EN || '/' || SE || '/' || ENPhase_Description FROM KX_Phase WHERE PhaseID = 9401",
         .kept = "Third phase/Andra fasen/Third said",
         .secondKept = "Clash phase/Andra fasen/Third said",
         .setupSql = catalogueRows(9401),
         .third = {{"PhaseName#EN", "Third phase"}, {"PhaseDesc#EN", "Third said"}},
         .clash = {{"PhaseName#EN", "Clash phase"}},
         .bothKept = "First phase/Andra fasen/Said"},
        {.row = "KX_CatalogSave|Source|KX_UpdatePart_Structure",
         .user = "admin",
         .page = "KX_Set_Stages.exe?UpdatePart=1&PhaseID=9402&PartID=9402",
         .first = {{"PartName#EN", "First part"}},
         .second = {{"PartName#SE", "Andra delen"}},
         .check = "SELECT EN || '/' || SE || '/' || ENPart_Description FROM KX_Part WHERE PartID = 9402",
         .kept = "Third part/Andra delen/Third said",
         .secondKept = "Clash part/Andra delen/Third said",
         .setupSql = catalogueRows(9402),
         .third = {{"PartName#EN", "Third part"}, {"PartDesc#EN", "Third said"}},
         .clash = {{"PartName#EN", "Clash part"}},
         .bothKept = "First part/Andra delen/Said"},
        {.row = "KX_CatalogSave|Source|KX_UpdateProjecttype_Lang",
         .user = "admin",
         .page = "KX_Set_Kinds.exe?UpdatePType=1&ProjectTypeID=9403",
         .first = {{"PTypeName#EN", "First type"}},
         .second = {{"PTypeName#SE", "Andra typen"}},
         .check = "SELECT EN || '/' || SE || '/' || EN_Description FROM KX_Project_Type WHERE TypeID = 9403",
         .kept = "Third type/Andra typen/Third said",
         .secondKept = "Clash type/Andra typen/Third said",
         .setupSql = catalogueRows(9403),
         .third = {{"PTypeName#EN", "Third type"}, {"PTypeDesc#EN", "Third said"}},
         .clash = {{"PTypeName#EN", "Clash type"}},
         .bothKept = "First type/Andra typen/"},
        {.row = "KX_CatalogSave|Source|KX_Set_Stages",
         .user = "admin",
         .page = "KX_Set_Stages.exe?PhaseID=9404",
         .first = {{"PhaseName", "First phase"}},
         .second = {{"PhaseDesc", "Second said"}},
         .check = "SELECT EN || '/' || ENPhase_Description FROM KX_Phase WHERE PhaseID = 9404",
         .kept = "Third phase/Third said",
         .secondKept = "Clash phase/Third said",
         .setupSql = catalogueRows(9404),
         .third = {{"PhaseName", "Third phase"}, {"PhaseDesc", "Third said"}},
         .clash = {{"PhaseName", "Clash phase"}},
         .bothKept = "First phase/Second said"},
        {.row = "KX_CatalogSave|Source|KX_Admin_Parts",
         .user = "admin",
         .page = "KX_Set_Stages.exe?AddPart=1&PhaseID=9405&PartID=9405",
         .first = {{"PartName", "First part"}},
         .second = {{"PartDesc", "Second said"}},
         .check = "SELECT EN || '/' || ENPart_Description FROM KX_Part WHERE PartID = 9405",
         .kept = "Third part/Third said",
         .secondKept = "Clash part/Third said",
         .setupSql = catalogueRows(9405),
         .third = {{"PartName", "Third part"}, {"PartDesc", "Third said"}},
         .clash = {{"PartName", "Clash part"}},
         .bothKept = "First part/Second said"},
        {.row = "KX_CatalogSave|Source|KX_Set_Kinds",
         .user = "admin",
         .page = "KX_Set_Kinds.exe?ProjectTypeID=9406",
         .first = {{"Info_9406", "First info"}},
         .second = {{"Phase_Order#9406", "5"}},
         .check = "SELECT p.ENPhase_Description || '/' || t.Phase_Order || '/' || a.ENPart_Description "
                  "FROM KX_Phase p JOIN KX_Phase_ProjectType t ON t.PhaseID = p.PhaseID AND t.ProjectTypeID = 9406 "
                  "JOIN KX_Part a ON a.PartID = 9406 WHERE p.PhaseID = 9406",
         .kept = "Third info/5/Third part",
         .secondKept = "Clash info/5/Third part",
         .setupSql = catalogueRows(9406),
         .third = {{"Info_9406", "Third info"}, {"PartInfo_9406_9406", "Third part"}},
         .clash = {{"Info_9406", "Clash info"}},
         .bothKept = "First info/5/Said"},
        // A save keeps the ticked parts of one phase: two loads untick parts
        // of two phases; third and clash untick different parts of a third.
        {.row = "KX_CatalogSave|Source|KX_Set_Kinds_Parts",
         .user = "admin",
         .page = "KX_Set_Kinds.exe?ProjectTypeID=9407",
         .first = {{"PhaseID", "9407"}, {"ProjectType_PartID", "9407"}},
         .second = {{"PhaseID", "9427"}, {"ProjectType_PartID", "9437"}},
         .check = "SELECT string_agg(PhaseID || ':' || PartID, ',' ORDER BY PhaseID, PartID) "
                  "FROM KX_Phase_Part_ProjectType WHERE ProjectTypeID = 9407",
         .kept = "9407:9407,9427:9437,9447:9447",
         .secondKept = "9407:9407,9427:9437,9447:9457",
         .setupSql = typePartsRows(),
         .buildPost = typePartsPost,
         .postTo = "KX_CatalogSave",
         .third = {{"PhaseID", "9447"}, {"ProjectType_PartID", "9447"}},
         .clash = {{"PhaseID", "9447"}, {"ProjectType_PartID", "9457"}},
         .bothKept = "9407:9407,9427:9437,9447:9447,9447:9457"},
    };
}

}  // namespace stale
