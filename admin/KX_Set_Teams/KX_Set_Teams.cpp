// KX_Set_Teams: the user groups: a search list, a group's name in every
// active language, saving (a new group starts with the template week) and
// deleting a group that no user has, with its absences and default week.
#include "KX_Global.h"

namespace {

constexpr unsigned kWordNewGroup = 1;  // the name of a group not saved yet
constexpr unsigned kWordFailed = 6;    // a statement failed
constexpr unsigned kWordGroupUsed = 7; // delete refused: a user has the group

class SetTeams {
public:
    int run();

private:
    void readGroupName();
    void saveUserGroup();
    void deleteUserGroup();
    void printUserGroups();
    void printUserGroupLanguages();
    void printPage(const char* page);

    std::string action_, anchor_, errorMsg_, groupName_;
    int groupId_ = 0;
};

void SetTeams::readGroupName() {
    if (groupId_ < 0) {
        groupName_ = getWord(kWordNewGroup);
        return;
    }
    if (dbQuery(sqlf("SELECT ? FROM KX_UserGroups WHERE UserGroupID = ?", languageColumn(), groupId_),
                [&](const DbRow& row) { groupName_ = row.text(1, 50); }) != 0)
        errorMsg_ = getWord(kWordFailed);
}

// A new group's row and names are written together; its default week is a
// copy of the template group's (-1), made in a step of its own.
void SetTeams::saveUserGroup() {
    const bool isNew = groupId_ < 0;
    Sql names = postedLanguageNames("UserGroup", 50);
    DbTransaction tx;
    bool ok = tx.started();
    if (ok && isNew) {
        std::string name;
        getFormString("UserGroup#" + languageColumn().text, name, 51);
        Sql columns, values;
        for (const LanguageRecord& l : getLanguages("", false, false)) {
            if (!isSqlIdentifier(l.LanguageID)) continue;
            columns.append(", ?", sqlIdent(l.LanguageID));
            values.append(", ?", name);
        }
        int id = 0;
        ok = dbNextKey(SqlIdent{"KX_UserGroups"}, SqlIdent{"UserGroupID"}, Sql{}, id) == 0 &&
             dbExec(sqlf("INSERT INTO KX_UserGroups (UserGroupID?) VALUES (? ?)", columns, id, values)) >= 0;
        if (ok) groupId_ = id;
    }
    if (ok && !names.empty())
        ok = dbExec(sqlf("UPDATE KX_UserGroups SET ? WHERE UserGroupID = ?", names, groupId_)) >= 0;
    if (!ok || tx.commit() != 0) {
        errorMsg_ = getWord(kWordFailed);
        groupId_ = -1;
        return;
    }
    if (isNew) {
        DbTransaction week;
        if (!week.started() ||
            dbExec(sqlf("DELETE FROM KX_DefaultTimes WHERE UserGroupID = ? AND UserName = 'X'", groupId_)) < 0 ||
            dbExec(sqlf("INSERT INTO KX_DefaultTimes (UserGroupID, UserName, Sunday, Monday, Tuesday, Wednesday, "
                        "Thursday, Friday, Saturday) SELECT ?, 'X', Sunday, Monday, Tuesday, Wednesday, Thursday, "
                        "Friday, Saturday FROM KX_DefaultTimes WHERE UserGroupID = -1 AND UserName = 'X'",
                        groupId_)) < 0 ||
            week.commit() != 0)
            errorMsg_ = getWord(kRefusalWord);
    }
}

// Group 0 is every new user's group and -1 the template week with the
// absences of everybody: neither is a group to delete.
void SetTeams::deleteUserGroup() {
    if (groupId_ < 1) {
        errorMsg_ = getWord(kRefusalWord);
        return;
    }
    DbTransaction tx;
    int users = 0;
    if (!tx.started() ||
        dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Users WHERE UserGroupID = ?", groupId_), users) != 0) {
        errorMsg_ = getWord(kWordFailed);
        return;
    }
    if (users > 0) {
        errorMsg_ = getWord(kWordGroupUsed);
        return;
    }
    if (dbExec(sqlf("DELETE FROM KX_UserHolidays WHERE UserGroupID = ? AND UserName = 'X'", groupId_)) < 0 ||
        dbExec(sqlf("DELETE FROM KX_DefaultTimes WHERE UserGroupID = ? AND UserName = 'X'", groupId_)) < 0) {
        errorMsg_ = getWord(kRefusalWord);
        return;
    }
    if (dbExec(sqlf("DELETE FROM KX_UserGroups WHERE UserGroupID = ?", groupId_)) < 0 || tx.commit() != 0)
        errorMsg_ = getWord(kWordFailed);
}

void SetTeams::printUserGroups() {
    std::string search;
    getFormString("SearchText", search, 50);
    SqlIdent lang = languageColumn();
    Sql q = sqlf("SELECT UserGroupID, ? FROM KX_UserGroups", lang);
    if (!search.empty()) q.append(" WHERE ?", sqlContains(dbmsName(), lang, search));
    q.append(" ORDER BY ?, UserGroupID", lang);
    int line = 0;
    dbQuery(q, [&](const DbRow& row) {
        outPrintf("<tr class=\"listLine%d\">\n<td nowrap><a href=\"javascript:void(0)\" onClick=\"return "
                  "editUserGroup(%d)\">",
                  line++ % 2 + 1, row.integer(1));
        printHtml(row.text(2, 50));
        outWrite("</a></td>\n");
    });
}

void SetTeams::printUserGroupLanguages() {
    Sql where;
    if (groupId_ >= 0) where = sqlf("UserGroupID = ?", groupId_);
    printLanguageNameRows(SqlIdent{"KX_UserGroups"}, where, "UserGroup", 30);
}

void SetTeams::printPage(const char* page) {
    MarkerTable markers = {
        {"ErrorMsg", [&](std::string_view) { printHtml(errorMsg_); }},
        {"Action", [&](std::string_view) { printHtml(action_); }},
        {"Anchor", [&](std::string_view) { printHtml(anchor_); }},
        {"UserGroupID", [&](std::string_view) { outPrintf("%d", groupId_); }},
        {"UserGroupName", [&](std::string_view) { printHtml(groupName_); }},
        {"UserGroups", [&](std::string_view) { printUserGroups(); }},
        {"DeleteButton",
         [&](std::string_view) {
             if (groupId_ < 1) return;
             outWrite("<input type=\"button\" value=\"");
             printHtml(getWord(40004));
             outWrite("\" onClick=\"deleteUserGroup()\">\n");
         }},
        {"UserGroupLanguages", [&](std::string_view) { printUserGroupLanguages(); }},
        {"HelpPage", [](std::string_view) { outWrite("KX_Admin"); }},
    };
    fillTemplate(page, markers);
}

const RequestKinds kRequests = {
    {{"Action", {"", "getGroupTop", "getGroupList", "editUserGroup"}, {"saveUserGroup", "deleteUserGroup"}}}};

int SetTeams::run() {
    getFormString("Action", action_, 20);
    if (getFormString("Anchor", anchor_, 50) != FORM_OK) anchor_ = "Company";
    getFormInteger("UserGroupID", groupId_, 0);
    readGroupName();
    if (action_ == "getGroupTop") {
        printPage("KX_Set_Teams_top.htm");
    } else if (action_ == "getGroupList") {
        printPage("KX_Set_Teams_list.htm");
    } else if (action_ == "editUserGroup") {
        printPage("KX_Set_Teams_edit.htm");
    } else if (action_ == "saveUserGroup") {
        if (isAdministrator()) {
            saveUserGroup();
            if (groupId_ >= 0) {
                groupName_.clear();
                readGroupName();
            }
        } else {
            errorMsg_ = getWord(kRefusalWord);
        }
        printPage("KX_Set_Teams_edit.htm");
    } else if (action_ == "deleteUserGroup") {
        if (isAdministrator()) deleteUserGroup();
        else errorMsg_ = getWord(kRefusalWord);
        printPage("KX_Set_Teams_list.htm");
    }
    return 0;
}

int setTeamsMain() {
    SetTeams request;
    return request.run();
}

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runRequest("KX_Set_Teams", kRequests, setTeamsMain); });
}
