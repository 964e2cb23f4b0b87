// Stale-save cases (see StaleForms.h): time rows of the week page and extras
// of the extras window. Both pages hand a row's key, stamp and base to their
// form by script, so each case builds its post from the row's data
// attributes, or, on a refusal page, from its StaleForm as it stands.
#include <regex>

#include "HtmlForms.h"
#include "StaleForms.h"
#include "TestSupport.h"

namespace stale {

namespace {

// The value of attribute attr of the element whose id is id.
std::string attrOf(const std::string& body, const std::string& id, const std::string& attr) {
    return kxtest::tagAttribute(body, "id=\"" + id + "\"", attr);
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

// The first of the rows a page lists (id="<prefix><key>"), of keys when
// given, else any.
std::string firstRow(const std::string& body, const std::string& prefix, const std::vector<std::string>& keys = {}) {
    if (!keys.empty()) {
        for (const std::string& k : keys)
            if (kxtest::contains(body, "id=\"" + prefix + k + "\"")) return k;
        return keys.front();
    }
    std::smatch m;
    return std::regex_search(body, m, std::regex("id=\"" + prefix + "([0-9]+)\"")) ? m[1].str() : "1";
}

std::string textOf(const std::string& body, const std::string& id) {
    std::smatch m;
    std::regex re("id=\"" + id + "\"[^>]*>([^<]*)<");
    return std::regex_search(body, m, re) ? kxtest::htmlUnescape(m[1].str()) : "";
}

// The first row a week page lists, handed to the choice form as its script
// does (or to the delete form), the form sent whole.
std::function<std::string(const std::string&, const Fields&)> timeRowPost(const char* action, const char* date) {
    return [action, date](const std::string& body, const Fields& set) {
        Fields f = staleForm(body);
        if (f.empty()) {
            const std::string row = "row" + firstRow(body, "row");
            f = {{"Action", action},
                 {"Registered", "1"},
                 {"ReloadMain", "1"},
                 {"FrameSet", "KX"},
                 {"OldDate", date},
                 {"Position", row.substr(3)},
                 {"RowStamp", attrOf(body, row, "data-stamp")},
                 {"RowStampBase", attrOf(body, row, "data-base")},
                 {"UserName", "anna"},
                 {"RegDate", date},
                 {"Customer", "0"},
                 {"ProjectID", attrOf(body, row, "data-project")},
                 {"PhaseID", attrOf(body, row, "data-phase")},
                 {"PartID", attrOf(body, row, "data-part")},
                 {"TimeType", attrOf(body, row, "data-timetype")},
                 {"Hours", attrOf(body, row, "data-hours")},
                 {"Minutes", attrOf(body, row, "data-minutes")},
                 {"Comments", textOf(body, "comment" + row.substr(3))}};
        }
        return post(f, set);
    };
}

// The first of mkeys that the window lists, loaded into the entry form as its
// script does.
std::function<std::string(const std::string&, const Fields&)> extraPost(const char* action,
                                                                        std::vector<std::string> mkeys) {
    return [action, mkeys](const std::string& body, const Fields& set) {
        Fields f = staleForm(body);
        const std::string mkey = firstRow(body, "art", mkeys);
        const std::string id = "art" + mkey;
        if (f.empty())
            f = {{"Downer", "1"},
                 {"Action", action},
                 {"MKey", mkey},
                 {"RowStamp", attrOf(body, id, "data-stamp")},
                 {"RowStampBase", attrOf(body, id, "data-base")},
                 {"ProjectID", "1"},
                 {"PhaseID", "3"},
                 {"PartID", "5"},
                 {"UserName", "anna"},
                 {"FrameSet", "KX"},
                 {"RegDate", attrOf(body, id, "data-date")},
                 {"Month", "0"},
                 {"Deliverer", attrOf(body, id, "data-deliverer")},
                 {"Article", attrOf(body, id, "data-article")},
                 {"OtherArticle", textOf(body, "text" + mkey)},
                 {"Quantity", attrOf(body, id, "data-quantity")},
                 {"Unit", textOf(body, "unit" + mkey)},
                 {"Price", attrOf(body, id, "data-price")},
                 {"Cost", ""}};
        return post(f, set);
    };
}

// Two rows of anna's on a day (positions 1 and 2, 2:00 each) on her first
// two rows' parts of 2026-12-14.
std::string copyDay(const char* date) {
    return std::string("INSERT INTO NURV_TimeTable (UserName, RegDate, DayPos, RegTime, ProjectID, PhaseID, PartID, "
                       "TimeTypeID, Comments, LastEdited, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber, "
                       "ExportStatus) SELECT UserName, '") +
           date + "', DayPos, 120, ProjectID, PhaseID, PartID, TimeTypeID, 'Stale test ' || DayPos, LastEdited, 0, 0, "
                  "0, 0 FROM NURV_TimeTable WHERE UserName = 'anna' AND RegDate = '2026-12-14' AND DayPos IN (1, 2);";
}

// A stale delete is refused with its own reason (the user asked to delete a
// row changed since), its case's saves with the row-changed one: both say
// that the row changed after the page was opened.
const char* const kChangedSinceOpened = "after you opened it";

std::string extraRow(const char* mkey) {
    return std::string("INSERT INTO NURV_Extra (MKey, ProjectID, PhaseID, PartID, UserName, DelivID, ArtID, Article, "
                       "Quantity, Unit, Price, Cost, RegDate, InvoiceStatus, InvoiceBaseNumber, InvoiceNumber, "
                       "ExportStatus) VALUES (") +
           mkey + ", 1, 3, 5, 'anna', 0, 0, 'Stale test', 1, 'trip', 10, 10, '2027-02-01', 0, 0, 0, 0);";
}

}  // namespace

std::vector<StaleForm> timeForms() {
    return {
        // anna's row of 2:00: one tab sets 2:45, another only the comment.
        {.row = "Nurv_Logbook|Action|Update",
         .user = "anna",
         .page = "Nurv_Logbook.exe?Registered=1&FrameSet=KX&RegDate=2027-02-01",
         .first = {{"Minutes", "45"}},
         .second = {{"Comments", "second tab"}},
         .check = "SELECT RegTime || ';' || Comments FROM NURV_TimeTable WHERE UserName = 'anna' "
                  "AND RegDate = '2027-02-01' AND DayPos = 1",
         .kept = "285;third tab",
         .secondKept = "345;third tab",
         .setupSql = copyDay("2027-02-01"),
         .buildPost = timeRowPost("Update", "2027-02-01"),
         .third = {{"Hours", "4"}, {"Comments", "third tab"}},
         .clash = {{"Hours", "5"}},
         .bothKept = "165;second tab"},
        // A tab changes the row, an older one deletes it as loaded. Once it
        // is gone, the page's first row is the other.
        {.row = "Nurv_Logbook|Action|Delete",
         .user = "anna",
         .page = "Nurv_Logbook.exe?Registered=1&FrameSet=KX&RegDate=2027-02-02",
         .first = {{"Action", "Update"}, {"Comments", "changed"}},
         .second = {},
         .check = "SELECT COUNT(*) || ';' || COALESCE(MAX(Comments), '') FROM NURV_TimeTable WHERE UserName = 'anna' "
                  "AND RegDate = '2027-02-02' AND DayPos = 1",
         .kept = "1;third tab",
         .secondKept = "0;",
         .setupSql = copyDay("2027-02-02"),
         .buildPost = timeRowPost("Delete", "2027-02-02"),
         .refusedWith = kChangedSinceOpened,
         .third = {{"Action", "Update"}, {"Hours", "3"}, {"Comments", "third tab"}},
         .clash = {{"Action", "Delete"}, {"RegDate", "2027-02-02"}}},
        // One tab changes the quantity, another the price.
        {.row = "Nurv_GoodsLog|Action|SaveRow",
         .user = "anna",
         .page = "Nurv_GoodsLog.exe?Downer=1&ProjectID=1&PhaseID=3&PartID=5&FrameSet=KX",
         .first = {{"Quantity", "3"}},
         .second = {{"Price", "75"}},
         .check = "SELECT Quantity || ';' || Price FROM NURV_Extra WHERE MKey = 901",
         .kept = "4;80",
         .secondKept = "6;80",
         .setupSql = extraRow("901"),
         .buildPost = extraPost("SaveRow", {"901"}),
         .third = {{"Quantity", "4"}, {"Price", "80"}},
         .clash = {{"Quantity", "6"}},
         .bothKept = "3;75"},
        {.row = "Nurv_GoodsLog|Action|DeleteRow",
         .user = "anna",
         .page = "Nurv_GoodsLog.exe?Downer=1&ProjectID=1&PhaseID=3&PartID=5&FrameSet=KX",
         .first = {{"Action", "SaveRow"}, {"Quantity", "5"}},
         .second = {},
         .check = "SELECT COUNT(*) || ';' || COALESCE(MAX(Quantity)::text, '') FROM NURV_Extra WHERE MKey = 902",
         .kept = "1;7",
         .secondKept = "0;",
         .setupSql = extraRow("902") + extraRow("903"),
         .buildPost = extraPost("DeleteRow", {"902", "903"}),
         .refusedWith = kChangedSinceOpened,
         .third = {{"Action", "SaveRow"}, {"Quantity", "7"}, {"Price", "20"}},
         .clash = {{"Action", "DeleteRow"}, {"Downer", "1"}}},
    };
}

}  // namespace stale
