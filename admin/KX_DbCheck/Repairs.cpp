// The repair posts of the check's forms. The n-th values of an action's
// fields make its n-th row; every row is checked before its statement runs,
// and a refused row counts as a failed one. Two stop rules: stop at the first
// failed row, or try every row and fail when any row failed.
#include <cerrno>
#include <cstdlib>
#include <strings.h>

#include "DbCheck.h"

namespace {

// The posted values of one action, by field name.
class Posted {
public:
    explicit Posted(std::initializer_list<const char*> fields) {
        for (const char* f : fields) getFormStringMultiple(f, values_[f]);
        rows_ = values_[*fields.begin()].size();
    }
    size_t rows() const { return rows_; }
    // The row's text; false when the field has no value for it.
    bool text(const char* field, size_t row, std::string& out) const {
        const std::vector<std::string>& v = values_.at(field);
        if (row >= v.size()) return false;
        out = v[row];
        return true;
    }
    // The row's value as a whole integer.
    bool integer(const char* field, size_t row, int& out) const {
        std::string t;
        if (!text(field, row, t) || t.empty()) return false;
        errno = 0;
        char* end = nullptr;
        long v = std::strtol(t.c_str(), &end, 10);
        if (*end != '\0' || errno != 0 || v < INT32_MIN || v > INT32_MAX) return false;
        out = static_cast<int>(v);
        return true;
    }
    // A real calendar date.
    bool date(const char* field, size_t row, std::string& out) const {
        return text(field, row, out) && isValidSqlDate(out);
    }

private:
    std::map<std::string, std::vector<std::string>> values_;
    size_t rows_ = 0;
};

enum class Stop { AtFirstFailure, AfterEveryRow };

// Runs handle for every row under the stop rule; true when no row failed.
bool eachRow(const Posted& posted, Stop stop, const std::function<bool(size_t)>& handle) {
    bool ok = true;
    for (size_t i = 0; i < posted.rows(); ++i) {
        if (handle(i)) continue;
        ok = false;
        if (stop == Stop::AtFirstFailure) break;
    }
    return ok;
}

// True when table holds a row whose column is value.
template <class T>
bool exists(const char* table, const char* column, const T& value) {
    int n = 0;
    return dbQueryInt(sqlf("SELECT COUNT(*) FROM ? WHERE ? = ?", sqlIdent(table), sqlIdent(column), value), n) == 0 &&
           n > 0;
}

// A statement of a row: a failure is logged; an update of no row is no failure.
bool exec(const Sql& statement, SourceSite where = SourceSite::current()) {
    return dbExecAt(statement, "KX_DbCheck", static_cast<int>(where.line())) != -1;
}

bool isLoggedInUser(const std::string& name) {
    const std::string& me = sessionUser().UserName;
    return name.size() == me.size() && strncasecmp(name.c_str(), me.c_str(), me.size()) == 0;
}

// Moves a contact to another owner under the owner's next ContactID, or
// deletes it when the new owner is below 0. One transaction per row.
bool moveContact(const char* contacts, const char* owners, const char* ownerKey, int contactId, int oldOwner,
                 int newOwner) {
    if (newOwner < 0)
        return exec(sqlf("DELETE FROM ? WHERE ? = ? AND ContactID = ?", sqlIdent(contacts), sqlIdent(ownerKey),
                         oldOwner, contactId));
    if (!exists(owners, ownerKey, newOwner)) return false;
    DbTransaction tx;
    int key = 0;
    return tx.started() &&
           dbNextKey(sqlIdent(contacts), sqlIdent("ContactID"), sqlf("? = ?", sqlIdent(ownerKey), newOwner), key) == 0 &&
           exec(sqlf("UPDATE ? SET ? = ?, ContactID = ? WHERE ? = ? AND ContactID = ?", sqlIdent(contacts),
                     sqlIdent(ownerKey), newOwner, key, sqlIdent(ownerKey), oldOwner, contactId)) &&
           tx.commit() == 0;
}

bool contacts(const char* contactsTable, const char* owners, const char* ownerKey, const char* oldField,
              const char* newField) {
    Posted p{"ContactID", oldField, newField};
    return eachRow(p, Stop::AtFirstFailure, [&](size_t i) {
        int id, oldOwner, newOwner;
        return p.integer("ContactID", i, id) && p.integer(oldField, i, oldOwner) && p.integer(newField, i, newOwner) &&
               moveContact(contactsTable, owners, ownerKey, id, oldOwner, newOwner);
    });
}

// One integer column of table set by key; the new value must be a row of
// refTable (refColumn).
bool setChecked(const char* table, const char* keyColumn, const char* keyField, bool textKey, const char* column,
                const char* field, const char* refTable, const char* refColumn) {
    Posted p{keyField, field};
    return eachRow(p, Stop::AtFirstFailure, [&](size_t i) {
        int value;
        if (!p.integer(field, i, value) || !exists(refTable, refColumn, value)) return false;
        if (textKey) {
            std::string key;
            return p.text(keyField, i, key) &&
                   exec(sqlf("UPDATE ? SET ? = ? WHERE ? = ?", sqlIdent(table), sqlIdent(column), value,
                             sqlIdent(keyColumn), key));
        }
        int key;
        return p.integer(keyField, i, key) && exec(sqlf("UPDATE ? SET ? = ? WHERE ? = ?", sqlIdent(table),
                                                        sqlIdent(column), value, sqlIdent(keyColumn), key));
    });
}

bool userRoles() {
    Posted p{"UserName", "UserRole"};
    return eachRow(p, Stop::AtFirstFailure, [&](size_t i) {
        std::string name;
        int role;
        // The administrator who posts never changes his own role here.
        return p.text("UserName", i, name) && !isLoggedInUser(name) && p.integer("UserRole", i, role) &&
               exists("KX_User_Roles", "User_Role", role) &&
               exec(sqlf("UPDATE KX_Users SET User_Role = ? WHERE UserName = ?", role, name));
    });
}

bool resultUnits(const char* table, const char* keyColumn, bool textKey) {
    Posted p{keyColumn, "ResultUnit"};
    return eachRow(p, Stop::AtFirstFailure, [&](size_t i) {
        std::string unit, name;
        int id;
        if (!p.text("ResultUnit", i, unit) || !exists("KX_ResultUnit", "ResultUnit", unit)) return false;
        if (textKey)
            return p.text(keyColumn, i, name) &&
                   exec(sqlf("UPDATE ? SET ResultUnit = ? WHERE ? = ?", sqlIdent(table), unit, sqlIdent(keyColumn), name));
        return p.integer(keyColumn, i, id) &&
               exec(sqlf("UPDATE ? SET ResultUnit = ? WHERE ? = ?", sqlIdent(table), unit, sqlIdent(keyColumn), id));
    });
}

bool projectLeaders() {
    Posted p{"ProjectID", "LeaderName"};
    return eachRow(p, Stop::AtFirstFailure, [&](size_t i) {
        int id;
        std::string leader;
        return p.integer("ProjectID", i, id) && p.text("LeaderName", i, leader) &&
               exec(sqlf("UPDATE KX_Project SET ProjectLeader_UserName = ? WHERE ProjectID = ?", leader, id));
    });
}

bool extraProject() {
    Posted p{"MKey", "ProjectID"};
    return eachRow(p, Stop::AtFirstFailure, [&](size_t i) {
        int key, project;
        return p.integer("MKey", i, key) && p.integer("ProjectID", i, project) &&
               exists("KX_Project", "ProjectID", project) &&
               exec(sqlf("UPDATE NURV_Extra SET ProjectID = ? WHERE MKey = ?", project, key));
    });
}

bool extraStructure() {
    Posted p{"MKey", "ProjectID", "PhaseID", "PartID"};
    return eachRow(p, Stop::AfterEveryRow, [&](size_t i) {
        int key, project, phase, part;
        return p.integer("MKey", i, key) && p.integer("ProjectID", i, project) && p.integer("PhaseID", i, phase) &&
               p.integer("PartID", i, part) && exists("KX_Project", "ProjectID", project) &&
               exec(sqlf("UPDATE NURV_Extra SET ProjectID = ?, PhaseID = ?, PartID = ? WHERE MKey = ?", project, phase,
                         part, key));
    });
}

bool extraActivities() {
    Posted p{"MKey", "ActivityID"};
    return eachRow(p, Stop::AfterEveryRow, [&](size_t i) {
        int key, activity;
        return p.integer("MKey", i, key) && p.integer("ActivityID", i, activity) &&
               exec(sqlf("UPDATE NURV_Extra SET PhaseID = ? WHERE MKey = ?", activity, key));
    });
}

bool extraUser() {
    Posted p{"MKey", "UserName"};
    return eachRow(p, Stop::AfterEveryRow, [&](size_t i) {
        int key;
        std::string name;
        return p.integer("MKey", i, key) && p.text("UserName", i, name) &&
               exec(sqlf("UPDATE NURV_Extra SET UserName = ? WHERE MKey = ?", name, key));
    });
}

// The key of a time row: UserName (or userField), RegDate and DayPos.
struct TimeKey {
    std::string user, date;
    int dayPos = 0;
    bool read(const Posted& p, const char* userField, size_t i) {
        return p.text(userField, i, user) && p.date("RegDate", i, date) && p.integer("DayPos", i, dayPos);
    }
};

bool timeProject() {
    Posted p{"ProjectID", "UserName", "RegDate", "DayPos"};
    return eachRow(p, Stop::AtFirstFailure, [&](size_t i) {
        int project;
        TimeKey k;
        return p.integer("ProjectID", i, project) && k.read(p, "UserName", i) &&
               exists("KX_Project", "ProjectID", project) &&
               exec(sqlf("UPDATE NURV_TimeTable SET ProjectID = ? WHERE UserName = ? AND RegDate = ? AND DayPos = ?",
                         project, k.user, sqlDate(k.date), k.dayPos));
    });
}

bool timeStructure() {
    Posted p{"ProjectID", "PhaseID", "PartID", "UserName", "RegDate", "DayPos"};
    return eachRow(p, Stop::AfterEveryRow, [&](size_t i) {
        int project, phase, part;
        TimeKey k;
        return p.integer("ProjectID", i, project) && p.integer("PhaseID", i, phase) && p.integer("PartID", i, part) &&
               k.read(p, "UserName", i) && exists("KX_Project", "ProjectID", project) &&
               exec(sqlf("UPDATE NURV_TimeTable SET ProjectID = ?, PhaseID = ?, PartID = ? WHERE UserName = ? AND "
                         "RegDate = ? AND DayPos = ?",
                         project, phase, part, k.user, sqlDate(k.date), k.dayPos));
    });
}

bool timeActivities() {
    Posted p{"ActivityID", "UserName", "RegDate", "DayPos"};
    return eachRow(p, Stop::AfterEveryRow, [&](size_t i) {
        int activity;
        TimeKey k;
        return p.integer("ActivityID", i, activity) && k.read(p, "UserName", i) &&
               exec(sqlf("UPDATE NURV_TimeTable SET PhaseID = ? WHERE UserName = ? AND RegDate = ? AND DayPos = ?",
                         activity, k.user, sqlDate(k.date), k.dayPos));
    });
}

bool timeUser() {
    Posted p{"OldUserName", "NewUserName", "RegDate", "DayPos"};
    return eachRow(p, Stop::AtFirstFailure, [&](size_t i) {
        std::string name;
        TimeKey k;
        return p.text("NewUserName", i, name) && k.read(p, "OldUserName", i) &&
               exec(sqlf("UPDATE NURV_TimeTable SET UserName = ? WHERE UserName = ? AND RegDate = ? AND DayPos = ?",
                         name, k.user, sqlDate(k.date), k.dayPos));
    });
}

using Repair = std::function<bool()>;

const std::vector<std::pair<std::string, Repair>>& repairs() {
    static const std::vector<std::pair<std::string, Repair>> table = {
        {"updateUserRoles", userRoles},
        {"updateUserGroups",
         [] {
             return setChecked("KX_Users", "UserName", "UserName", true, "UserGroupID", "UserGroup", "KX_UserGroups",
                               "UserGroupID");
         }},
        {"updateUserResultUnits", [] { return resultUnits("KX_Users", "UserName", true); }},
        {"updateCustomerContacts",
         [] {
             return contacts("KX_Customer_Contacts", "KX_Customers", "CustomerID", "OldCustomerID", "NewCustomerID");
         }},
        {"updateArticleDeliverers",
         [] {
             return setChecked("KX_ArticlesAndServices", "ArtID", "ArtID", false, "DelivID", "DelivID",
                               "KX_Deliverers", "DelivID");
         }},
        {"updateCustomerCountryGroups",
         [] {
             return setChecked("KX_Customers", "CustomerID", "CustomerID", false, "CountryGroup", "CountryGroup",
                               "KX_CountryGroup", "CountryGroup");
         }},
        {"updateDelivererContacts",
         [] { return contacts("KX_Deliverer_Contacts", "KX_Deliverers", "DelivID", "OldDelivID", "NewDelivID"); }},
        {"updateInvoiceCustomers",
         [] {
             return setChecked("KX_Billing_Header", "InvoiceNumber", "InvoiceNumber", false, "CustomerID",
                               "CustomerID", "KX_Customers", "CustomerID");
         }},
        {"updateInvoiceBaseCustomers",
         [] {
             return setChecked("KX_BillingBase_Header", "InvoiceBaseNumber", "InvoiceBaseNumber", false,
                               "CustomerID", "CustomerID", "KX_Customers", "CustomerID");
         }},
        {"updateProjectCustomers",
         [] {
             return setChecked("KX_Project", "ProjectID", "ProjectID", false, "CustomerID", "CustomerID",
                               "KX_Customers", "CustomerID");
         }},
        {"updateProjectLeaders", projectLeaders},
        {"updateProjectProjectTypes",
         [] {
             return setChecked("KX_Project", "ProjectID", "ProjectID", false, "ProjectType", "ProjectType",
                               "KX_Project_Type", "TypeID");
         }},
        {"updateProjectResultUnits", [] { return resultUnits("KX_Project", "ProjectID", false); }},
        {"updateExtraProjectID", extraProject},
        {"updateTimeExtraProjectPhasePart", extraStructure},
        {"updateTimeExtraActivities", extraActivities},
        {"updateTimeExtraUserName", extraUser},
        {"updateTimeTableProjectID", timeProject},
        {"updateTimeTableProjectPhasePart", timeStructure},
        {"updateTimeTableActivities", timeActivities},
        {"updateTimeTableUserName", timeUser},
    };
    return table;
}

}  // namespace

bool isRepairAction(const std::string& action) {
    for (const auto& [name, repair] : repairs())
        if (name == action) return true;
    return false;
}

std::vector<std::string_view> repairActionNames() {
    std::vector<std::string_view> names;
    for (const auto& [name, repair] : repairs()) names.push_back(name);
    return names;
}

bool runRepairAction(const std::string& action) {
    for (const auto& [name, repair] : repairs())
        if (name == action) return repair();
    return true;
}
