// Writes of the user register: save (and creation), removal, activation and
// the import of a login account. Each is one transaction, so a failure
// leaves no half-made user and no half-removed one. A write that changes a
// password or whether a user may log in ends his sessions in that same
// transaction.
#include <ctime>

#include "Accounts.h"
#include "Staff.h"

namespace {

// The posted card. Texts keep their column widths; the password and a new
// name are read whole so that a longer one is refused, never cut.
struct PostedCard {
    std::string password, updatePassword;
    bool passwordTooLong = false, nameTooLong = false;
};

PostedCard readPostedCard(StaffRequest& req) {
    PostedCard p;
    ShownUser& u = req.user;
    u = ShownUser();
    getFormString("FName", u.User_FName, 51);
    getFormString("LName", u.User_LName, 51);
    getFormString("Adress", u.Address, 51);
    getFormString("Zipcode", u.Zipcode, 21);
    getFormString("City", u.City, 51);
    getFormString("Phonenumber", u.Phonenumber, 26);
    getFormString("Cellphonenumber", u.Cellphonenumber, 26);
    getFormString("Fax", u.Fax, 26);
    getFormString("Email", u.Email, 101);
    getFormString("UserLanguage", u.Language, 5);
    getFormString("Resultunit", u.ResultUnit, 9);
    getFormString("Personal_Code_Number", u.Personal_Code_Number, 13);
    getFormInteger("ProjectOrder", u.ProjectOrder, 0);
    getFormInteger("User_Role", u.User_Role, 0);
    getFormInteger("UserGroup", u.UserGroupID, 0);
    getFormInteger("TimeFormat", u.TimeFormat, 0);
    getFormInteger("EmployeNumber", u.EmployeNumber, 0);
    getFormDouble("Costperhour", u.CostPerHour, 0);
    getFormDouble("Priceperhour", u.PricePerHour, 0);
    p.passwordTooLong = getFormString("Password", p.password, kPasswordMax + 1) == FORM_TRUNCATED;
    getFormString("UpdatePassWord", p.updatePassword, 20);
    p.nameTooLong = getFormString("NewUserName", req.newUserName, kUserNameMax + 1) == FORM_TRUNCATED;
    return p;
}

// The stored password: a fresh hash, or NULL (no login) for an empty one.
Sql passwordValue(const std::string& password, bool& failed) {
    failed = false;
    if (password.empty()) return sqlf("NULL");
    std::string hash = hashPassword(password);
    failed = hash.empty();
    return sqlf("?", SqlSecret{hash});
}

// Steps 2 to 5 of a save. An administrator sets every column but his own
// role; any other user (saving his own card) keeps his role, rates, result
// unit, group and employee number.
int updateUser(const std::string& name, const ShownUser& u, const PostedCard& p, bool creating) {
    const bool admin = isAdministrator();
    const bool self = name == sessionUser().UserName;
    if (dbExec(sqlf("UPDATE ELQ_Users SET User_FName = ?, User_LName = ?, Address = ?, Zipcode = ?, City = ?, "
                    "Phonenumber = ?, Cellphonenumber = ?, Fax = ?, Email = ?, Language = ?, "
                    "Personal_Code_Number = ? WHERE UserName = ?",
                    u.User_FName, u.User_LName, u.Address, u.Zipcode, u.City, u.Phonenumber, u.Cellphonenumber,
                    u.Fax, u.Email, u.Language, u.Personal_Code_Number, name)) != 0)
        return 1;
    // The save makes a removed user active again: sessions left from before
    // his removal must not come back with him.
    int removed = 0;
    Sql isRemoved = sqlf("SELECT COUNT(*) FROM KX_Users WHERE UserName = ? AND Active_Status = 0", name);
    if (dbQueryInt(isRemoved, removed) != 0 || (removed > 0 && endSessionsOf(name, false) != 0)) return 2;
    Sql set = sqlf("UPDATE KX_Users SET ProjectOrder = ?, TimeFormat = ?, Active_Status = 1, EmployeType = 0, "
                   "User_Rights = 0, PlanSavedTime = 0, DepartmentID = 0",
                   u.ProjectOrder, u.TimeFormat);
    if (admin) {
        set.append(", ResultUnit = ?, CostPerHour = ?, PricePerHour = ?, UserGroupID = ?, EmployeNumber = ?",
                   u.ResultUnit, u.CostPerHour, u.PricePerHour, u.UserGroupID, u.EmployeNumber);
        if (!self) set.append(", User_Role = ?", u.User_Role);
    }
    set.append(" WHERE UserName = ?", name);
    if (dbExec(set) != 0) return 2;
    if (!creating && p.updatePassword == "UpdatePassWord") {
        // A user who changes his own password stays logged in here only.
        bool failed = false;
        Sql value = passwordValue(p.password, failed);
        if (failed || dbExec(sqlf("UPDATE ELQ_Users SET PassWord = ? WHERE UserName = ?", value, name)) != 0 ||
            endSessionsOf(name, true) != 0)
            return 3;
    }
    if (admin) {
        if (dbExec(sqlf("UPDATE KX_DefaultTimes SET UserGroupID = ? WHERE UserName = ?", u.UserGroupID, name)) == -1)
            return 4;
        if (dbExec(sqlf("UPDATE KX_UserHolidays SET UserGroupID = ? WHERE UserName = ?", u.UserGroupID, name)) ==
            -1)
            return 5;
    }
    return 0;
}

// Steps 1.1 to 1.4: the two rows of a new user and his group's week.
int createUser(StaffRequest& req, const PostedCard& p) {
    int exists = 0;
    if (dbQueryInt(sqlf("SELECT COUNT(*) FROM ELQ_Users WHERE UserName = ?", req.newUserName), exists) != 0)
        return -2;
    if (exists > 0) {
        req.error = getWord(kWordNameExists);
        return -1;
    }
    bool failed = false;
    Sql password = passwordValue(p.password, failed);
    // A new account never takes over sessions left under its name.
    if (failed || dbExec(sqlf("INSERT INTO ELQ_Users (UserName, PassWord, Active_Status, CompID) VALUES (?, ?, 1, 1)",
                              req.newUserName, password)) != 0 ||
        endSessionsOf(req.newUserName, false) != 0)
        return -2;
    if (dbExec(sqlf("INSERT INTO KX_Users (UserName) VALUES (?)", req.newUserName)) != 0) return -3;
    if (copyGroupDefaultTimes(req.newUserName, req.user.UserGroupID) != 0) return -3;
    return 0;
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
    PostedCard p = readPostedCard(req);
    const bool creating = req.userName.empty();
    if (p.passwordTooLong || (creating && (p.nameTooLong || !isAcceptableUserName(req.newUserName)))) {
        req.error = getWord(kRefusalWord);
        req.user.UserName = req.newUserName;
        return -4;
    }
    DbTransaction tx;
    int r = tx.started() ? 0 : 1;
    if (r == 0 && creating) r = createUser(req, p);
    const std::string name = creating ? req.newUserName : req.userName;
    if (r == 0) r = updateUser(name, req.user, p, creating);
    if (r == 0 && tx.commit() != 0) r = 1;
    if (r == 0) {
        req.userName = name;
        return 0;
    }
    tx.rollback();
    if (r != -1) req.error = getWord(kRefusalWord);
    // A failed creation shows the posted card again, under the posted name.
    if (creating) req.user.UserName = req.newUserName;
    return r;
}

int removeUser(StaffRequest& req) {
    const std::string& name = req.userName;
    DbTransaction tx;
    bool ok = tx.started() && dbExec(sqlf("DELETE FROM KX_DefaultTimes WHERE UserName = ?", name)) != -1 &&
              dbExec(sqlf("DELETE FROM KX_UserHolidays WHERE UserName = ?", name)) != -1 &&
              dbExec(sqlf("DELETE FROM KX_UserCalendar WHERE UserName = ? AND RegDate > ?", name,
                          sqlDate(todayUtc()))) != -1 &&
              dbExec(sqlf("UPDATE KX_Users SET Active_Status = 0 WHERE UserName = ?", name)) == 0 &&
              endSessionsOf(name, false) == 0 && tx.commit() == 0;
    return ok ? 0 : 1;
}

int reactivateUser(StaffRequest& req) {
    const std::string& name = req.userName;
    DbTransaction tx;
    int group = 0;
    // He logs in anew: no session from before his removal comes back.
    bool ok = tx.started() && dbExec(sqlf("UPDATE KX_Users SET Active_Status = 1 WHERE UserName = ?", name)) == 0 &&
              endSessionsOf(name, false) == 0 &&
              dbQueryInt(sqlf("SELECT UserGroupID FROM KX_Users WHERE UserName = ?", name), group) == 0 &&
              copyGroupDefaultTimes(name, group) == 0 && tx.commit() == 0;
    return ok ? 0 : 1;
}

int addLoginUser(StaffRequest& req) {
    const std::string& name = req.userName;
    DbTransaction tx;
    // Only an active login account of this company that has no user card yet.
    int accounts = 0;
    bool ok = tx.started() && isAcceptableUserName(name) &&
              dbQueryInt(sqlf("SELECT COUNT(*) FROM ELQ_Users e WHERE e.UserName = ? AND e.CompID = 1 AND "
                              "e.Active_Status > 0 AND NOT EXISTS (SELECT 1 FROM KX_Users k WHERE k.UserName = "
                              "e.UserName)",
                              name),
                         accounts) == 0 &&
              accounts == 1 && endSessionsOf(name, false) == 0 &&
              dbExec(sqlf("INSERT INTO KX_Users (UserName, User_Role, Active_Status, ProjectOrder, DepartmentID, "
                          "ResultUnit, CostPerHour, PricePerHour, UserGroupID, User_Rights, TimeFormat, "
                          "EmployeNumber, EmployeType, PlanSavedTime) VALUES (?, 3, 1, 0, 0, ?, 0, 0, 0, 0, 0, 0, 0, "
                          "0)",
                          name, sessionUser().ResultUnit)) == 0 &&
              copyGroupDefaultTimes(name, 0) == 0 && tx.commit() == 0;
    return ok ? 0 : 1;
}
