// Stale-save cases (see StaleForms.h): time rows of the week page and extras
// of the extras window. Both pages hand a row's key and stamp to their form
// by script, so each case builds its post from the row's data attributes,
// or, on a refusal page, from its StaleForm as it stands.
#include <regex>

#include "HtmlForms.h"
#include "StaleForms.h"
#include "TestSupport.h"

namespace stale {

namespace {

// The value of attribute attr of the element whose id is id.
std::string attrOf(const std::string& body, const std::string& id, const std::string& attr) {
    std::smatch m;
    std::regex re("id=\"" + id + "\"[^>]*" + attr + "=\"([^\"]*)\"");
    return std::regex_search(body, m, re) ? kxtest::htmlUnescape(m[1].str()) : "";
}

// The fields of a refusal page's StaleForm as it stands, empty when there is none.
Fields staleForm(const std::string& body) {
    for (const kxtest::HtmlForm& form : kxtest::parseForms(body))
        if (form.name == "StaleForm") return Fields(form.fields.begin(), form.fields.end());
    return {};
}

std::string post(Fields f, const Fields& set) {
    for (const auto& [name, value] : set) {
        bool found = false;
        for (auto& e : f)
            if (e.first == name) e.second = value, found = true;
        if (!found) f.push_back({name, value});
    }
    return kxtest::formBody(f);
}

// A week page's row handed to the choice form (or to the delete form).
std::function<std::string(const std::string&, const Fields&)> timeRowPost(const char* action, const char* date) {
    return [action, date](const std::string& body, const Fields& set) {
        Fields f = staleForm(body);
        if (f.empty())
            f = {{"Action", action},   {"Registered", "1"}, {"FrameSet", "KX"}, {"OldDate", date},
                 {"RegDate", date},    {"Position", "1"},   {"UserName", "anna"},
                 {"RowStamp", attrOf(body, "row1", "data-stamp")}};
        return post(f, set);
    };
}

// An extra of the window's list loaded into the entry form.
std::function<std::string(const std::string&, const Fields&)> extraPost(const char* action, const char* mkey) {
    return [action, mkey](const std::string& body, const Fields& set) {
        Fields f = staleForm(body);
        const std::string id = std::string("art") + mkey;
        if (f.empty())
            f = {{"Action", action},
                 {"Downer", "1"},
                 {"ProjectID", "1"},
                 {"PhaseID", "3"},
                 {"PartID", "5"},
                 {"FrameSet", "KX"},
                 {"MKey", mkey},
                 {"RowStamp", attrOf(body, id, "data-stamp")},
                 {"RegDate", attrOf(body, id, "data-date")},
                 {"Deliverer", attrOf(body, id, "data-deliverer")},
                 {"Article", attrOf(body, id, "data-article")},
                 {"OtherArticle", "Stale test"},
                 {"Quantity", attrOf(body, id, "data-quantity")},
                 {"Price", attrOf(body, id, "data-price")}};
        return post(f, set);
    };
}

// anna's first two rows of 2026-12-14 copied to another day.
std::string copyDay(const char* date) {
    return std::string("INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, "
                       "TimeTypeID, Comments, LastEdited, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber, "
                       "ExportStatus) SELECT UserName, '") +
           date + "', DayPos, RegTime, ProjectID, PhaseID, PartID, TimeTypeID, Comments, LastEdited, 0, 0, 0, 0 "
                  "FROM NURV_TimeTable WHERE UserName = 'anna' AND RegDate = '2026-12-14' AND DayPos IN (1, 2);";
}

std::string extraRow(const char* mkey) {
    return std::string("INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, DelivID, ArtID, Article, "
                       "Quantity, Unit, Price, Cost, RegDate, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber, "
                       "ExportStatus) VALUES (") +
           mkey + ", 1, 3, 5, 'anna', 0, 0, 'Stale test', 1, 'trip', 10, 10, '2027-02-01', 0, 0, 0, 0);";
}

}  // namespace

std::vector<StaleForm> timeForms() {
    return {
        {.row = "Nurv_Logbook|Action|Update",
         .user = "anna",
         .page = "Nurv_Logbook.exe?Registered=1&FrameSet=KX&RegDate=2027-02-01",
         .first = {{"Hours", "4"}, {"Minutes", "0"}, {"Comments", "first tab"}},
         .second = {{"Hours", "2"}, {"Minutes", "30"}, {"Comments", "second tab"}},
         .check = "SELECT RegTime || ';' || Comments FROM NURV_TimeTable WHERE UserName = 'anna' "
                  "AND RegDate = '2027-02-01' AND DayPos = 1",
         .kept = "240;first tab",
         .secondKept = "150;second tab",
         .setupSql = copyDay("2027-02-01"),
         .buildPost = timeRowPost("Update", "2027-02-01")},
        // The first tab changes the row, the second deletes it as loaded.
        {.row = "Nurv_Logbook|Action|Delete",
         .user = "anna",
         .page = "Nurv_Logbook.exe?Registered=1&FrameSet=KX&RegDate=2027-02-02",
         .first = {{"Action", "Update"}, {"Comments", "changed"}},
         .second = {},
         .check = "SELECT COUNT(*) || ';' || COALESCE(MAX(Comments), '') FROM NURV_TimeTable WHERE UserName = 'anna' "
                  "AND RegDate = '2027-02-02' AND DayPos = 1",
         .kept = "1;changed",
         .secondKept = "0;",
         .setupSql = copyDay("2027-02-02"),
         .buildPost = timeRowPost("Delete", "2027-02-02")},
        {.row = "Nurv_GoodsLog|Action|SaveRow",
         .user = "anna",
         .page = "Nurv_GoodsLog.exe?Downer=1&ProjectID=1&PhaseID=3&PartID=5&FrameSet=KX",
         .first = {{"Quantity", "3"}},
         .second = {{"Price", "75"}},
         .check = "SELECT Quantity || ';' || Price FROM NURV_Extra WHERE MKey = 901",
         .kept = "3;10",
         .secondKept = "1;75",
         .setupSql = extraRow("901"),
         .buildPost = extraPost("SaveRow", "901")},
        {.row = "Nurv_GoodsLog|Action|DeleteRow",
         .user = "anna",
         .page = "Nurv_GoodsLog.exe?Downer=1&ProjectID=1&PhaseID=3&PartID=5&FrameSet=KX",
         .first = {{"Action", "SaveRow"}, {"Quantity", "5"}},
         .second = {},
         .check = "SELECT COUNT(*) || ';' || COALESCE(MAX(Quantity)::text, '') FROM NURV_Extra WHERE MKey = 902",
         .kept = "1;5",
         .secondKept = "0;",
         .setupSql = extraRow("902"),
         .buildPost = extraPost("DeleteRow", "902")},
    };
}

}  // namespace stale
