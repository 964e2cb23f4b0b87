// Writes of the user register: save (and creation), removal, activation and
// the import of a login account. A save reads every posted field strictly
// first and stores nothing on a fault. Each write is one transaction, so a
// failure leaves no half-made user and no half-removed one. A write that
// changes a password or whether a user may log in ends his sessions in that
// same transaction.
#include <crypt.h>

#include <climits>
#include <cstring>
#include <ctime>
#include <iterator>
#include <optional>

#include "Accounts.h"
#include "Staff.h"

namespace {

// The highest hourly cost or price a card takes (its field holds 12 characters).
constexpr double kRateMax = 999999999.99;

// The text fields of the card: form name, member of the shown user, column
// of ELQ_Users and its width.
struct TextField {
    const char* form;
    std::string ShownUser::*member;
    const char* column;
    size_t width;
};
const TextField kTextFields[] = {
    {"FName", &ShownUser::User_FName, "User_FName", 50},
    {"LName", &ShownUser::User_LName, "User_LName", 50},
    {"Adress", &ShownUser::Address, "Address", 50},
    {"Zipcode", &ShownUser::Zipcode, "Zipcode", 20},
    {"City", &ShownUser::City, "City", 50},
    {"Phonenumber", &ShownUser::Phonenumber, "Phonenumber", 25},
    {"Cellphonenumber", &ShownUser::Cellphonenumber, "Cellphonenumber", 25},
    {"Fax", &ShownUser::Fax, "Fax", 25},
    {"Email", &ShownUser::Email, "Email", 100},
    {"Personal_Code_Number", &ShownUser::Personal_Code_Number, "Personal_Code_Number", 12},
};
constexpr size_t kTextCount = std::size(kTextFields);

// Number fields whose refused text is shown back as typed.
const char* const kTypedNumbers[] = {"Costperhour", "Priceperhour", "EmployeNumber"};

// The posted card. A field that was not sent is nullopt: an update keeps
// the stored value; a creation takes the new card's default.
struct PostedCard {
    std::string newUserName;
    std::optional<std::string> texts[kTextCount];
    std::optional<std::string> language, resultUnit, password;
    std::optional<int> projectOrder, timeFormat, role, group, employeNumber;
    std::optional<double> cost, price;
    bool changePassword = false;
    RowStamp stamp;  // of the card as it was read
};

std::optional<int> asInt(std::optional<long long> v) {
    if (!v) return std::nullopt;
    return static_cast<int>(*v);
}

// Reads every field the save stores. Only an administrator sets role (not
// his own), group, result unit, rates and employee number; for anybody else
// those fields are not read. A password change needs a password; a creation
// without one gives no login yet.
PostedCard readPostedCard(FormCheck& check, bool creating, bool admin, bool self) {
    PostedCard p;
    if (!creating) p.stamp = readRowStamp(check);
    if (creating) {
        std::optional<std::string> name = check.text("NewUserName", kUserNameMax);
        if (name && !isAcceptableUserName(*name)) check.fault("NewUserName", FieldState::Malformed);
        else if (name) p.newUserName = *name;
    }
    for (size_t i = 0; i < kTextCount; ++i)
        p.texts[i] = check.text(kTextFields[i].form, kTextFields[i].width, Need::Optional);
    p.language = check.keyText("UserLanguage", sqlIdent("ELQ_Languages"), sqlIdent("LanguageID"), 10, Need::Optional);
    p.projectOrder = check.integer("ProjectOrder", 0, 2, Need::Optional);
    p.timeFormat = check.integer("TimeFormat", 0, 1, Need::Optional);
    if (admin) {
        if (!self)
            p.role = asInt(check.keyNumber("User_Role", sqlIdent("KX_User_Roles"), sqlIdent("User_Role"),
                                           Need::Optional));
        p.group = asInt(check.keyNumber("UserGroup", sqlIdent("KX_UserGroups"), sqlIdent("UserGroupID"),
                                        Need::Optional));
        p.resultUnit = check.keyText("Resultunit", sqlIdent("KX_ResultUnit"), sqlIdent("ResultUnit"), 8,
                                     Need::Optional);
        p.cost = check.decimal("Costperhour", 0, kRateMax, Need::Optional, 2);
        p.price = check.decimal("Priceperhour", 0, kRateMax, Need::Optional, 2);
        p.employeNumber = check.integer("EmployeNumber", 0, INT_MAX, Need::Optional);
    }
    p.changePassword = check.choice("UpdatePassWord", {"UpdatePassWord"}, Need::Optional).has_value();
    p.password = check.text("Password", kPasswordMax, p.changePassword ? Need::Required : Need::Optional);
    return p;
}

// The posted values over the shown card.
void applyPosted(ShownUser& u, const PostedCard& p) {
    for (size_t i = 0; i < kTextCount; ++i)
        if (p.texts[i]) u.*kTextFields[i].member = *p.texts[i];
    if (p.language) u.Language = *p.language;
    if (p.resultUnit) u.ResultUnit = *p.resultUnit;
    if (p.projectOrder) u.ProjectOrder = *p.projectOrder;
    if (p.timeFormat) u.TimeFormat = *p.timeFormat;
    if (p.role) u.User_Role = *p.role;
    if (p.group) u.UserGroupID = *p.group;
    if (p.employeNumber) u.EmployeNumber = *p.employeNumber;
    if (p.cost) u.CostPerHour = *p.cost;
    if (p.price) u.PricePerHour = *p.price;
}

// A creation stores the whole card: what was not sent takes the new card's value.
void completeFromCard(PostedCard& p, const ShownUser& u, bool admin) {
    for (size_t i = 0; i < kTextCount; ++i)
        if (!p.texts[i]) p.texts[i] = u.*kTextFields[i].member;
    if (!p.language) p.language = u.Language;
    if (!p.projectOrder) p.projectOrder = u.ProjectOrder;
    if (!p.timeFormat) p.timeFormat = u.TimeFormat;
    if (!admin) return;
    if (!p.resultUnit) p.resultUnit = u.ResultUnit;
    if (!p.role) p.role = u.User_Role;
    if (!p.group) p.group = u.UserGroupID;
    if (!p.employeNumber) p.employeNumber = u.EmployeNumber;
    if (!p.cost) p.cost = u.CostPerHour;
    if (!p.price) p.price = u.PricePerHour;
}

// The refused fields' texts as typed: the text fields on the card, the
// number fields through req.typed.
void keepTyped(StaffRequest& req, const FormCheck& check) {
    for (const FieldFault& f : check.faults()) {
        if (f.field == "NewUserName") req.user.UserName = typedFormText(f.field, std::string::npos);
        for (const TextField& t : kTextFields)
            if (f.field == t.form) req.user.*t.member = typedFormText(f.field, std::string::npos);
        for (const char* n : kTypedNumbers)
            if (f.field == n) req.typed[n] = typedFormText(f.field, std::string::npos);
    }
}

// 1 when the register holds the user (both his rows), 0 when not, -1 failed.
int inRegister(const std::string& name) {
    int n = 0;
    if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Users k JOIN ELQ_Users e ON e.UserName = k.UserName WHERE "
                        "k.UserName = ?",
                        name),
                   n).done())
        return -1;
    return n > 0 ? 1 : 0;
}

// True when text is the user's stored password.
bool isStoredPassword(const std::string& name, const std::string& text) {
    std::string stored;
    if (!dbQuery(sqlf("SELECT PassWord FROM ELQ_Users WHERE UserName = ?", name),
                [&](const DbRow& row) { stored = row.text(1, 255); }).done())
        return false;
    if (stored.empty() || stored[0] != '$' || text.find('\0') != std::string::npos) return false;
    struct crypt_data data;
    std::memset(&data, 0, sizeof data);
    const char* hash = crypt_r(text.c_str(), stored.c_str(), &data);
    bool same = hash && stored == hash;
    std::memset(&data, 0, sizeof data);
    return same;
}

// The stored password: a fresh hash, or NULL (no login) for an empty one.
Sql passwordValue(const std::string& password, bool& failed) {
    failed = false;
    if (password.empty()) return sqlf("NULL");
    std::string hash = hashPassword(password);
    failed = hash.empty();
    return sqlf("?", SqlSecret{hash});
}

// Steps 2 to 5 of a save: the fields that were sent. An administrator sets
// every column but his own role; any other user (saving his own card) keeps
// his role, rates, result unit, group and employee number.
int updateUser(const std::string& name, const PostedCard& p, bool creating) {
    // The card's stamp is checked, and the login row held, before any write.
    if (!creating) {
        RowClaim claim = claimRow("ELQ_Users", "UserName", sqlf("UserName = ?", name), p.stamp);
        if (claim == RowClaim::Changed) return -6;
        if (claim == RowClaim::Missing) return -7;
        if (claim != RowClaim::Claimed) return 1;
    }
    Sql texts;
    auto setText = [&texts](const char* column, const std::string& value) {
        if (!texts.empty()) texts.append(", ");
        texts.append("? = ?", sqlIdent(column), value);
    };
    for (size_t i = 0; i < kTextCount; ++i)
        if (p.texts[i]) setText(kTextFields[i].column, *p.texts[i]);
    if (p.language) setText("Language", *p.language);
    if (!texts.empty() && !dbExec(sqlf("UPDATE ELQ_Users SET ? WHERE UserName = ?", texts, name)).done()) return 1;
    // The save makes a removed user active again: sessions left from before
    // his removal must not come back with him.
    int removed = 0;
    Sql isRemoved = sqlf("SELECT COUNT(*) FROM KX_Users WHERE UserName = ? AND Active_Status = 0", name);
    if (!dbQueryInt(isRemoved, removed).done() || (removed > 0 && endSessionsOf(name, false) != 0)) return 2;
    // PlanSavedTime stays: it tells the user's open planning pages whether
    // their plans are still the stored ones.
    // A user moved to another group starts again with its week from today.
    int oldGroup = 0;
    if (!creating && p.group &&
        !dbQueryInt(sqlf("SELECT UserGroupID FROM KX_Users WHERE UserName = ?", name), oldGroup).done())
        return 2;
    const bool regrouped = !creating && p.group && *p.group != oldGroup;
    Sql set = sqlf("UPDATE KX_Users SET Active_Status = 1, EmployeType = 0, User_Rights = 0, DepartmentID = 0");
    if (p.projectOrder) set.append(", ProjectOrder = ?", *p.projectOrder);
    if (p.timeFormat) set.append(", TimeFormat = ?", *p.timeFormat);
    if (p.resultUnit) set.append(", ResultUnit = ?", *p.resultUnit);
    if (p.cost) set.append(", CostPerHour = ?", *p.cost);
    if (p.price) set.append(", PricePerHour = ?", *p.price);
    if (p.group) set.append(", UserGroupID = ?", *p.group);
    if (p.employeNumber) set.append(", EmployeNumber = ?", *p.employeNumber);
    if (p.role) set.append(", User_Role = ?", *p.role);
    set.append(" WHERE UserName = ?", name);
    if (!dbExec(set).done()) return 2;
    if (!creating && p.changePassword) {
        // The check asked for a password: an empty one never reaches here,
        // and never becomes NULL. A user who changes his own password stays
        // logged in here only.
        bool failed = !p.password || p.password->empty();
        Sql value = failed ? Sql() : passwordValue(*p.password, failed);
        if (failed || !dbExec(sqlf("UPDATE ELQ_Users SET PassWord = ? WHERE UserName = ?", value, name)).done() ||
            endSessionsOf(name, true) != 0)
            return 3;
    }
    if (p.group) {
        if (dbExec(sqlf("UPDATE KX_DefaultTimes SET UserGroupID = ? WHERE UserName = ?", *p.group, name)).failed())
            return 4;
        if (dbExec(sqlf("UPDATE KX_UserHolidays SET UserGroupID = ? WHERE UserName = ?", *p.group, name)).failed())
            return 5;
    }
    // The past stays as it was worked.
    if (regrouped && startGroupCalendars(sqlf("?", name), firstDayFromToday()) != 0) return 6;
    return 0;
}

// Steps 1.1 to 1.4: the two rows of a new user and his group's week. A name
// that exists (also the second submit of the same new user) is refused.
int createUser(StaffRequest& req, const PostedCard& p) {
    int exists = 0;
    if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM ELQ_Users WHERE UserName = ?", p.newUserName), exists).done())
        return -2;
    if (exists > 0) {
        req.error = getWord(kWordNameExists);
        return -1;
    }
    bool failed = false;
    Sql password = passwordValue(p.password.value_or(""), failed);
    // A new account never takes over sessions left under its name.
    if (failed || !dbExec(sqlf("INSERT INTO ELQ_Users (UserName, PassWord, Active_Status, CompID) VALUES (?, ?, 1, 1)",
                              p.newUserName, password)).done() ||
        endSessionsOf(p.newUserName, false) != 0)
        return -2;
    if (!dbExec(sqlf("INSERT INTO KX_Users (UserName, PlanSavedTime) VALUES (?, 0)", p.newUserName)).done()) return -3;
    if (copyGroupDefaultTimes(p.newUserName, p.group.value_or(0)) != 0) return -3;
    return 0;
}

// A save against a card changed since it was read: the card keeps what was
// typed (the save as merged), the notice shows the fields both changed,
// stored beside typed, and the form takes the current stamp and base, so
// that saving it again stores what its user changed. A login row deleted
// meanwhile has no current stamp: the notice says so.
void refuseStale(StaffRequest& req, bool deleted) {
    req.error.clear();
    StaleRow row;
    StaffRequest now;
    now.userName = req.userName;
    if (!deleted && loadUserForm(now, now.form).failed()) {
        req.formFailed = true;
        return;
    }
    row.current = now.form.stamp;
    for (const auto& [field, stored] : now.form.base) {
        std::string typed;
        if (getFormString(field, typed, 255) != FORM_OK) typed = stored;
        auto label = userLabels().find(field);
        if (label != userLabels().end()) row.fields.push_back({getWord(label->second), stored, typed, {field}});
    }
    req.form = now.form;
    setPageNotice(staleNotice(row));
}

std::string todayUtc() {
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char text[16];
    std::strftime(text, sizeof text, "%Y-%m-%d", &utc);
    return text;
}

}  // namespace

int storeUser(StaffRequest& req) {
    const bool creating = req.userName.empty();
    const bool admin = isAdministrator();
    if (!creating) {
        int found = inRegister(req.userName);
        if (found != 1) {
            req.error = getWord(found == 0 ? kWordNotFound : kRefusalWord);
            return found == 0 ? -5 : 1;
        }
    }
    FormCheck check;
    PostedCard p = readPostedCard(check, creating, admin, req.userName == sessionUser().UserName);
    // The card shown again should the save fail: the new card, or the stored
    // one, with what was posted. A new user starts in the administrator's
    // own result unit.
    if (creating) {
        newShownUser(req);
        req.user.ResultUnit = sessionUser().ResultUnit;
    } else {
        loadShownUser(req);
        req.form = postedForm();
    }
    applyPosted(req.user, p);
    if (creating) req.user.UserName = p.newUserName;
    if (!check.ok()) {
        keepTyped(req, check);
        req.error = formFaultText(check, kRefusalWord, userLabels());
        return -4;
    }
    // A new password has at least kPasswordMin characters; one's own is
    // changed only with the current one.
    if ((creating || p.changePassword) && p.password && p.password->size() < kPasswordMin) {
        req.error = getWord(kWordShortPassword);
        return -4;
    }
    if (!creating && p.changePassword && req.userName == sessionUser().UserName) {
        std::string current;
        if (getFormString("CurrentPassword", current, kPasswordMax + 1) != FORM_OK ||
            !isStoredPassword(req.userName, current)) {
            req.error = getWord(kWordWrongPassword);
            return -4;
        }
    }
    if (creating) completeFromCard(p, req.user, admin);

    DbTransaction tx;
    int r = tx.started() ? 0 : 1;
    if (r == 0 && creating) r = createUser(req, p);
    const std::string name = creating ? p.newUserName : req.userName;
    if (r == 0) r = updateUser(name, p, creating);
    if (r == 0 && creating && fillStartingCalendar(name, firstDayOfThisMonth()) != 0) r = 6;
    if (r == 0 && tx.commit().failed()) r = 1;
    if (r == 0) {
        req.userName = name;
        return 0;
    }
    tx.rollback();
    if (r == -6 || r == -7) refuseStale(req, r == -7);
    else if (r != -1) req.error = getWord(kRefusalWord);
    return r;
}

int removeUser(StaffRequest& req) {
    const std::string& name = req.userName;
    int found = inRegister(name);
    if (found != 1) return found == 0 ? kUserNotFound : kWriteFailed;
    DbTransaction tx;
    bool ok = tx.started() && !dbExec(sqlf("DELETE FROM KX_DefaultTimes WHERE UserName = ?", name)).failed() &&
              !dbExec(sqlf("DELETE FROM KX_UserHolidays WHERE UserName = ?", name)).failed() &&
              !dbExec(sqlf("DELETE FROM KX_UserCalendar WHERE UserName = ? AND RegDate > ?", name,
                          sqlDate(todayUtc()))).failed() &&
              dbExec(sqlf("UPDATE KX_Users SET Active_Status = 0 WHERE UserName = ?", name)).done() &&
              endSessionsOf(name, false) == 0 && tx.commit().done();
    return ok ? 0 : kWriteFailed;
}

int reactivateUser(StaffRequest& req) {
    const std::string& name = req.userName;
    int found = inRegister(name);
    if (found != 1) return found == 0 ? kUserNotFound : kWriteFailed;
    DbTransaction tx;
    int group = 0;
    // He logs in anew: no session from before his removal comes back.
    bool ok = tx.started() && dbExec(sqlf("UPDATE KX_Users SET Active_Status = 1 WHERE UserName = ?", name)).done() &&
              endSessionsOf(name, false) == 0 &&
              dbQueryInt(sqlf("SELECT UserGroupID FROM KX_Users WHERE UserName = ?", name), group).done() &&
              copyGroupDefaultTimes(name, group) == 0 && fillStartingCalendar(name, firstDayFromToday()) == 0 &&
              tx.commit().done();
    return ok ? 0 : kWriteFailed;
}

int addLoginUser(StaffRequest& req) {
    const std::string& name = req.userName;
    int logins = 0;
    if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM ELQ_Users WHERE UserName = ?", name), logins).done()) return kWriteFailed;
    if (logins == 0) return kUserNotFound;
    DbTransaction tx;
    // Only an active login account of this company that has no user card yet.
    int accounts = 0;
    bool ok = tx.started() && isAcceptableUserName(name) &&
              dbQueryInt(sqlf("SELECT COUNT(*) FROM ELQ_Users e WHERE e.UserName = ? AND e.CompID = 1 AND "
                              "e.Active_Status > 0 AND NOT EXISTS (SELECT 1 FROM KX_Users k WHERE k.UserName = "
                              "e.UserName)",
                              name),
                         accounts).done() &&
              accounts == 1 && endSessionsOf(name, false) == 0 &&
              dbExec(sqlf("INSERT INTO KX_Users (UserName, User_Role, Active_Status, ProjectOrder, DepartmentID, "
                          "ResultUnit, CostPerHour, PricePerHour, UserGroupID, User_Rights, TimeFormat, "
                          "EmployeNumber, EmployeType, PlanSavedTime) VALUES (?, 3, 1, 0, 0, ?, 0, 0, 0, 0, 0, 0, 0, "
                          "0)",
                          name, sessionUser().ResultUnit)).done() &&
              copyGroupDefaultTimes(name, 0) == 0 && fillStartingCalendar(name, firstDayOfThisMonth()) == 0 &&
              tx.commit().done();
    return ok ? 0 : kWriteFailed;
}
