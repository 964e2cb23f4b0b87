// The repair posts of the check's forms. The n-th values of an action's
// fields make its n-th row. Every field of every row is read first, with the
// strict parsers, and every key must name a row that exists: a fault in any
// row refuses the whole post and stores nothing. Then each row's statement
// runs under one of two stop rules: stop at the first failed statement, or
// run every row and fail when any failed.
#include <climits>
#include <strings.h>

#include "DbCheck.h"
#include "FormRead.h"

namespace {

constexpr size_t kUserNameLength = 15, kResultUnitLength = 8;
// The NewCustomerID / NewDelivID that deletes a contact.
constexpr int kDeleteContact = -1;

// A user that time, extras and projects may be given: active, with both
// user rows (the view joins KX_Users and ELQ_Users).
Sql activeUser() { return sqlf("Active_Status = 1"); }
// A project leader: an active user of role 1 or 2.
Sql activeLeader() { return sqlf("Active_Status = 1 AND User_Role IN (1, 2)"); }

// True when query finds a row; a failed query finds none.
bool found(const Sql& query) {
    bool any = false;
    return dbQuery(query, [&](const DbRow&) { any = true; }).done() && any;
}

// The posted rows of one action. Each value is read with the strict parsers
// of the form readers; a faulty value is recorded in check and read as
// nullopt. Every field must send one value per row.
class PostedRows {
public:
    PostedRows(FormCheck& check, std::initializer_list<const char*> fields) : check_(check) {
        for (const char* f : fields) {
            std::vector<std::string>& v = values_[f];
            for (const FormEntry& e : formEntries())
                if (e.name == f) v.push_back(e.value);
        }
        rows_ = values_[*fields.begin()].size();
        for (const auto& [field, v] : values_)
            if (v.size() != rows_) check_.fault(field, FieldState::Malformed);
    }
    size_t rows() const { return rows_; }

    std::optional<int> integer(const char* field, size_t row) {
        long long n = 0;
        if (!good(field, parseWhole(value(field, row), INT_MIN, INT_MAX, n))) return std::nullopt;
        return static_cast<int>(n);
    }
    std::optional<std::string> text(const char* field, size_t row, size_t maxLength) {
        std::string t;
        if (!good(field, parseText(value(field, row), maxLength, false, t))) return std::nullopt;
        return t;
    }
    std::optional<std::string> date(const char* field, size_t row) {
        std::string d;
        if (!good(field, parseDate(value(field, row), d))) return std::nullopt;
        return d;
    }
    // A key: a row of table whose column is the value [AND condition].
    std::optional<int> key(const char* field, size_t row, const char* table, const char* column,
                           const Sql& condition = Sql()) {
        std::optional<int> n = integer(field, row);
        if (n && !keyExists(field, table, column, sqlf("?", *n), condition)) return std::nullopt;
        return n;
    }
    std::optional<std::string> keyText(const char* field, size_t row, const char* table, const char* column,
                                       size_t maxLength, const Sql& condition = Sql()) {
        std::optional<std::string> t = text(field, row, maxLength);
        if (t && !keyExists(field, table, column, sqlf("?", *t), condition)) return std::nullopt;
        return t;
    }
    // A key of several fields: query must find a row, else field is at fault.
    bool require(const char* field, const Sql& query) {
        if (found(query)) return true;
        check_.fault(field, FieldState::OutOfRange);
        return false;
    }
    void fault(const char* field) { check_.fault(field, FieldState::OutOfRange); }

private:
    std::string_view value(const char* field, size_t row) const {
        const std::vector<std::string>& v = values_.at(field);
        return row < v.size() ? std::string_view(v[row]) : std::string_view();
    }
    bool good(const char* field, FieldState state) {
        if (state == FieldState::Good) return true;
        check_.fault(field, state);
        return false;
    }
    bool keyExists(const char* field, const char* table, const char* column, const Sql& value, const Sql& condition) {
        Sql q = sqlf("SELECT 1 FROM ? WHERE ? = ?", sqlIdent(table), sqlIdent(column), value);
        if (!condition.empty()) q.append(" AND ?", condition);
        return require(field, q);
    }

    FormCheck& check_;
    std::map<std::string, std::vector<std::string>> values_;
    size_t rows_ = 0;
};

enum class Stop { AtFirstFailure, AfterEveryRow };

// What a good row writes; true when it succeeded.
using RowWrite = std::function<bool()>;
// Reads one row: its write, or nothing when a field is at fault.
using RowReader = std::function<RowWrite(PostedRows&, size_t)>;

// Reads every posted row; when all are good, runs their writes under the
// stop rule. True when every row was written.
bool repair(std::initializer_list<const char*> fields, Stop stop, const RowReader& read) {
    FormCheck check;
    PostedRows posted(check, fields);
    std::vector<RowWrite> writes;
    for (size_t i = 0; i < posted.rows(); ++i)
        if (RowWrite w = read(posted, i)) writes.push_back(std::move(w));
    if (!check.ok() || writes.size() != posted.rows()) return false;
    bool ok = true;
    for (const RowWrite& write : writes) {
        if (write()) continue;
        ok = false;
        if (stop == Stop::AtFirstFailure) break;
    }
    return ok;
}

// A statement of a row: a failure is logged; an update of no row is no failure.
bool exec(const Sql& statement, SourceSite where = SourceSite::current()) {
    return !dbExec(statement, where).failed();
}

RowWrite statement(Sql s, SourceSite where = SourceSite::current()) {
    return [s = std::move(s), where] { return exec(s, where); };
}

bool isLoggedInUser(const std::string& name) {
    const std::string& me = sessionUser().UserName;
    return name.size() == me.size() && strncasecmp(name.c_str(), me.c_str(), me.size()) == 0;
}

// Moves a contact to another owner under the owner's next ContactID, or
// deletes it. One transaction per row.
bool moveContact(const char* contacts, const char* ownerKey, int contactId, int oldOwner, int newOwner) {
    if (newOwner == kDeleteContact)
        return exec(sqlf("DELETE FROM ? WHERE ? = ? AND ContactID = ?", sqlIdent(contacts), sqlIdent(ownerKey),
                         oldOwner, contactId));
    DbTransaction tx;
    int key = 0;
    return tx.started() &&
           dbNextKey(sqlIdent(contacts), sqlIdent("ContactID"), sqlf("? = ?", sqlIdent(ownerKey), newOwner), key).done() &&
           exec(sqlf("UPDATE ? SET ? = ?, ContactID = ? WHERE ? = ? AND ContactID = ?", sqlIdent(contacts),
                     sqlIdent(ownerKey), newOwner, key, sqlIdent(ownerKey), oldOwner, contactId)) &&
           tx.commit().done();
}

bool contacts(const char* contactsTable, const char* owners, const char* ownerKey, const char* oldField,
              const char* newField) {
    return repair({"ContactID", oldField, newField}, Stop::AtFirstFailure, [=](PostedRows& p, size_t i) -> RowWrite {
        std::optional<int> id = p.integer("ContactID", i), oldOwner = p.integer(oldField, i),
                           newOwner = p.integer(newField, i);
        if (!id || !oldOwner || !newOwner ||
            !p.require("ContactID", sqlf("SELECT 1 FROM ? WHERE ? = ? AND ContactID = ?", sqlIdent(contactsTable),
                                         sqlIdent(ownerKey), *oldOwner, *id)))
            return {};
        if (*newOwner != kDeleteContact && !p.require(newField, sqlf("SELECT 1 FROM ? WHERE ? = ?", sqlIdent(owners),
                                                                     sqlIdent(ownerKey), *newOwner)))
            return {};
        return [=] { return moveContact(contactsTable, ownerKey, *id, *oldOwner, *newOwner); };
    });
}

// One integer column of a row of table (by its key) set to a row of
// refTable (refColumn).
bool setChecked(const char* table, const char* keyColumn, const char* keyField, bool textKey, const char* column,
                const char* field, const char* refTable, const char* refColumn) {
    return repair({keyField, field}, Stop::AtFirstFailure, [=](PostedRows& p, size_t i) -> RowWrite {
        std::optional<int> value = p.key(field, i, refTable, refColumn);
        Sql key;
        if (textKey) {
            if (std::optional<std::string> k = p.keyText(keyField, i, table, keyColumn, kUserNameLength))
                key = sqlf("?", *k);
        } else if (std::optional<int> k = p.key(keyField, i, table, keyColumn)) {
            key = sqlf("?", *k);
        }
        if (!value || key.empty()) return {};
        return statement(sqlf("UPDATE ? SET ? = ? WHERE ? = ?", sqlIdent(table), sqlIdent(column), *value,
                              sqlIdent(keyColumn), key));
    });
}

bool userRoles() {
    return repair({"UserName", "UserRole"}, Stop::AtFirstFailure, [](PostedRows& p, size_t i) -> RowWrite {
        std::optional<std::string> name = p.keyText("UserName", i, "KX_Users", "UserName", kUserNameLength);
        std::optional<int> role = p.key("UserRole", i, "KX_User_Roles", "User_Role");
        // The administrator who posts never changes his own role here.
        if (name && isLoggedInUser(*name)) {
            p.fault("UserName");
            return {};
        }
        if (!name || !role) return {};
        return statement(sqlf("UPDATE KX_Users SET User_Role = ? WHERE UserName = ?", *role, *name));
    });
}

bool resultUnits(const char* table, const char* keyColumn, bool textKey) {
    return repair({keyColumn, "ResultUnit"}, Stop::AtFirstFailure, [=](PostedRows& p, size_t i) -> RowWrite {
        std::optional<std::string> unit = p.keyText("ResultUnit", i, "KX_ResultUnit", "ResultUnit", kResultUnitLength);
        Sql key;
        if (textKey) {
            if (std::optional<std::string> k = p.keyText(keyColumn, i, table, keyColumn, kUserNameLength))
                key = sqlf("?", *k);
        } else if (std::optional<int> k = p.key(keyColumn, i, table, keyColumn)) {
            key = sqlf("?", *k);
        }
        if (!unit || key.empty()) return {};
        return statement(
            sqlf("UPDATE ? SET ResultUnit = ? WHERE ? = ?", sqlIdent(table), *unit, sqlIdent(keyColumn), key));
    });
}

bool projectLeaders() {
    return repair({"ProjectID", "LeaderName"}, Stop::AtFirstFailure, [](PostedRows& p, size_t i) -> RowWrite {
        std::optional<int> id = p.key("ProjectID", i, "KX_Project", "ProjectID");
        std::optional<std::string> leader =
            p.keyText("LeaderName", i, "vw_ELQ_KX_Users", "UserName", kUserNameLength, activeLeader());
        if (!id || !leader) return {};
        return statement(sqlf("UPDATE KX_Project SET ProjectLeader_UserName = ? WHERE ProjectID = ?", *leader, *id));
    });
}

// ProjectID, PhaseID and PartID: a part of the project's structure.
struct PartKey {
    int project = 0, phase = 0, part = 0;
};

std::optional<PartKey> readPart(PostedRows& p, size_t i) {
    std::optional<int> project = p.key("ProjectID", i, "KX_Project", "ProjectID");
    std::optional<int> phase = p.integer("PhaseID", i), part = p.integer("PartID", i);
    if (!project || !phase || !part ||
        !p.require("PhaseID", sqlf("SELECT 1 FROM KX_Project_Phase WHERE ProjectID = ? AND PhaseID = ?", *project,
                                   *phase)) ||
        !p.require("PartID", sqlf("SELECT 1 FROM KX_Project_Phase_Part WHERE ProjectID = ? AND PhaseID = ? AND "
                                  "PartID = ?",
                                  *project, *phase, *part)))
        return std::nullopt;
    return PartKey{*project, *phase, *part};
}

std::optional<int> extraKey(PostedRows& p, size_t i) { return p.key("MKey", i, "NURV_Extra", "MKey"); }

bool extraProject() {
    return repair({"MKey", "ProjectID"}, Stop::AtFirstFailure, [](PostedRows& p, size_t i) -> RowWrite {
        std::optional<int> key = extraKey(p, i), project = p.key("ProjectID", i, "KX_Project", "ProjectID");
        if (!key || !project) return {};
        return statement(sqlf("UPDATE NURV_Extra SET ProjectID = ? WHERE MKey = ?", *project, *key));
    });
}

bool extraStructure() {
    return repair({"MKey", "ProjectID", "PhaseID", "PartID"}, Stop::AfterEveryRow,
                  [](PostedRows& p, size_t i) -> RowWrite {
                      std::optional<int> key = extraKey(p, i);
                      std::optional<PartKey> s = readPart(p, i);
                      if (!key || !s) return {};
                      return statement(sqlf("UPDATE NURV_Extra SET ProjectID = ?, PhaseID = ?, PartID = ? WHERE "
                                            "MKey = ?",
                                            s->project, s->phase, s->part, *key));
                  });
}

bool extraActivities() {
    return repair({"MKey", "ActivityID"}, Stop::AfterEveryRow, [](PostedRows& p, size_t i) -> RowWrite {
        std::optional<int> key = extraKey(p, i), activity = p.key("ActivityID", i, "NURV_Activity", "ActivityID");
        if (!key || !activity) return {};
        return statement(sqlf("UPDATE NURV_Extra SET PhaseID = ? WHERE MKey = ?", *activity, *key));
    });
}

bool extraUser() {
    return repair({"MKey", "UserName"}, Stop::AfterEveryRow, [](PostedRows& p, size_t i) -> RowWrite {
        std::optional<int> key = extraKey(p, i);
        std::optional<std::string> name =
            p.keyText("UserName", i, "vw_ELQ_KX_Users", "UserName", kUserNameLength, activeUser());
        if (!key || !name) return {};
        return statement(sqlf("UPDATE NURV_Extra SET UserName = ? WHERE MKey = ?", *name, *key));
    });
}

// The key of a time row that exists: UserName (or userField), RegDate and DayPos.
struct TimeKey {
    std::string user, date;
    int dayPos = 0;
    // The row's condition.
    Sql where() const { return sqlf("UserName = ? AND RegDate = ? AND DayPos = ?", user, sqlDate(date), dayPos); }
};

std::optional<TimeKey> readTimeKey(PostedRows& p, const char* userField, size_t i) {
    std::optional<std::string> user = p.text(userField, i, kUserNameLength), date = p.date("RegDate", i);
    std::optional<int> dayPos = p.integer("DayPos", i);
    if (!user || !date || !dayPos) return std::nullopt;
    TimeKey k{*user, *date, *dayPos};
    if (!p.require(userField, sqlf("SELECT 1 FROM NURV_TimeTable WHERE ?", k.where()))) return std::nullopt;
    return k;
}

bool timeProject() {
    return repair({"ProjectID", "UserName", "RegDate", "DayPos"}, Stop::AtFirstFailure,
                  [](PostedRows& p, size_t i) -> RowWrite {
                      std::optional<int> project = p.key("ProjectID", i, "KX_Project", "ProjectID");
                      std::optional<TimeKey> k = readTimeKey(p, "UserName", i);
                      if (!project || !k) return {};
                      return statement(sqlf("UPDATE NURV_TimeTable SET ProjectID = ? WHERE ?", *project, k->where()));
                  });
}

bool timeStructure() {
    return repair({"ProjectID", "PhaseID", "PartID", "UserName", "RegDate", "DayPos"}, Stop::AfterEveryRow,
                  [](PostedRows& p, size_t i) -> RowWrite {
                      std::optional<PartKey> s = readPart(p, i);
                      std::optional<TimeKey> k = readTimeKey(p, "UserName", i);
                      if (!s || !k) return {};
                      return statement(sqlf("UPDATE NURV_TimeTable SET ProjectID = ?, PhaseID = ?, PartID = ? WHERE ?",
                                            s->project, s->phase, s->part, k->where()));
                  });
}

bool timeActivities() {
    return repair({"ActivityID", "UserName", "RegDate", "DayPos"}, Stop::AfterEveryRow,
                  [](PostedRows& p, size_t i) -> RowWrite {
                      std::optional<int> activity = p.key("ActivityID", i, "NURV_Activity", "ActivityID");
                      std::optional<TimeKey> k = readTimeKey(p, "UserName", i);
                      if (!activity || !k) return {};
                      return statement(sqlf("UPDATE NURV_TimeTable SET PhaseID = ? WHERE ?", *activity, k->where()));
                  });
}

bool timeUser() {
    return repair({"OldUserName", "NewUserName", "RegDate", "DayPos"}, Stop::AtFirstFailure,
                  [](PostedRows& p, size_t i) -> RowWrite {
                      std::optional<std::string> name =
                          p.keyText("NewUserName", i, "vw_ELQ_KX_Users", "UserName", kUserNameLength, activeUser());
                      std::optional<TimeKey> k = readTimeKey(p, "OldUserName", i);
                      if (!name || !k) return {};
                      return statement(sqlf("UPDATE NURV_TimeTable SET UserName = ? WHERE ?", *name, k->where()));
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
