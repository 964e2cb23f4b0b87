// KX_Set_Teams: the user groups: a search list, a group's name in every
// active language, saving (a new group starts with the template week) and
// deleting a group that no user has, with its absences and default week.
#include <climits>

#include "Actions.h"
#include "FormFaults.h"
#include "KX_Global.h"

namespace {

constexpr unsigned kWordNewGroup = 1;     // the name of a group not saved yet
constexpr unsigned kWordNames = 5;        // label of the name fields
constexpr unsigned kWordFailed = 6;       // a statement failed or a value was refused
constexpr unsigned kWordGroupUsed = 7;    // delete refused: a user has the group
constexpr unsigned kWordGroupExists = 11; // another group has the name

const SqlIdent kGroups{"KX_UserGroups"};

// The posted UserGroupID: -1 for a new group (where allowed) or one that
// exists; nullopt for anything else.
std::optional<int> postedGroupId(bool allowNew) {
    FormCheck key;
    std::optional<int> id = key.integer("UserGroupID", allowNew ? -1 : INT_MIN, INT_MAX);
    if (id && (*id >= 0 || !allowNew) &&
        !key.keyNumber("UserGroupID", SqlIdent{"KX_UserGroups"}, SqlIdent{"UserGroupID"}))
        return std::nullopt;
    return id;
}

class SetTeams {
public:
    // The action table: the pages read, for everybody; saving and deleting
    // a group write and are the administrator's.
    static const ActionTable& actions();

private:
    // Reads the request's fields and fills the row's page.
    static int serve(void (*page)(SetTeams&), bool keyByWrite = false);
    // A refused write: when only the user's rights refused it, the page of
    // its form with the refusal, whatever it was sent; else the refusal
    // page. Nothing is saved.
    static int refuse(void (*page)(SetTeams&));
    // The request's fields; false when a page parameter does not read.
    bool readRequest(bool keyByWrite);
    void readGroupName();
    bool saveUserGroup();
    void deleteUserGroup();
    void printUserGroups();
    void printUserGroupLanguages();
    void printPage(const char* page);

    std::string action_, anchor_, errorMsg_, groupName_;
    int groupId_ = 0;
    bool keepInput_ = false;  // a save was refused: the page shows the posted names
    RowStamp stamp_;          // as posted with a save or delete
    // The stamp and base the edit form carries; formKept_: a refused save's.
    StampedForm form_;
    bool formKept_ = false;
};

// A group's edit form: its name in every active language.
DbResult loadGroupFormOf(int groupId, StampedForm& now) {
    if (groupId < 0) return DbResult(DbOutcome::NoRow);
    const Sql where = sqlf("UserGroupID = ?", groupId);
    DbResult stamp = loadRowStamp("KX_UserGroups", where, now.stamp);
    if (!stamp.done()) return stamp;
    DbResult names = loadLanguageNameValues(kGroups, where, "UserGroup", now.base);
    return names.done() ? stamp : names;
}

// The loader of the save's row (Writes::stamped): the group the request
// names; a new one (-1) has none.
DbResult loadGroupForm(StampedForm& now) {
    FormCheck key;
    std::optional<int> id = key.integer("UserGroupID", 0, INT_MAX);
    return id ? loadGroupFormOf(*id, now) : DbResult(DbOutcome::NoRow);
}

void SetTeams::readGroupName() {
    if (groupId_ < 0) {
        groupName_ = getWord(kWordNewGroup);
        return;
    }
    if (!dbQuery(sqlf("SELECT ? FROM KX_UserGroups WHERE UserGroupID = ?", languageColumn(), groupId_),
                [&](const DbRow& row) { groupName_ = row.text(1, 50); }).done())
        errorMsg_ = getWord(kWordFailed);
}

// A new group's row and names are written together; its default week is a
// copy of the template group's (-1), made in a step of its own. No two
// groups have the same name in a language. False: the group was not found.
bool SetTeams::saveUserGroup() {
    std::optional<int> id = postedGroupId(true);
    if (!id) {
        errorMsg_ = getWord(kWordNotFound);
        return false;
    }
    groupId_ = *id;
    const bool isNew = groupId_ < 0;
    FormCheck check;
    if (!isNew) stamp_ = readRowStamp(check);
    PostedNames names = readPostedNames(check, "UserGroup", isNew, kWordNames);
    if (!check.ok()) {
        errorMsg_ = formFaultText(check, kWordFailed);
        keepInput_ = true;
        form_ = postedForm();
        formKept_ = true;
        return true;
    }
    DbTransaction tx;
    bool ok = tx.started();
    int taken = 0;
    if (ok && isNew) {
        // The key's lock is held to the commit, so a second submit waits and
        // then finds the name taken.
        int newId = 0;
        ok = dbNextKey(SqlIdent{"KX_UserGroups"}, SqlIdent{"UserGroupID"}, Sql{}, newId).done();
        taken = ok ? countTakenNames(kGroups, sqlf("UserGroupID <> ?", newId), names, true) : 0;
        if (ok && taken == 0) {
            Sql columns, values;
            appendNewRowNames(names, columns, values);
            ok = !dbExec(sqlf("INSERT INTO KX_UserGroups (UserGroupID?) VALUES (? ?)", columns, newId, values)).failed();
            if (ok) groupId_ = newId;
        }
    } else if (ok) {
        // A group changed since the page read it is left as it is.
        RowClaim claim = claimRow("KX_UserGroups", "UserGroupID", sqlf("UserGroupID = ?", groupId_), stamp_);
        if (claim == RowClaim::Missing) {
            // Deleted meanwhile: the page keeps the typed names, with no stamp.
            errorMsg_ = rowDeletedText();
            keepInput_ = true;
            form_ = StampedForm{};
            formKept_ = true;
            return true;
        }
        if (claim == RowClaim::Changed) {
            // The page keeps the typed names, shows the stored ones beside
            // them (before the page) and carries the group as loaded now.
            tx.rollback();
            Sql where = sqlf("UserGroupID = ?", groupId_);
            keepInput_ = true;
            formKept_ = true;
            form_ = StampedForm{};
            if (loadGroupFormOf(groupId_, form_).failed()) {
                form_ = StampedForm{};
                errorMsg_ = getWord(kWordFailed);
                return true;
            }
            StaleRow row;
            row.current = form_.stamp;
            row.fields = staleNameFields(kGroups, where, names, "UserGroup");
            setPageNotice(staleNotice(row));
            return true;
        }
        if (claim != RowClaim::Claimed) {
            errorMsg_ = getWord(kWordFailed);
            keepInput_ = true;
            form_ = postedForm();
            formKept_ = true;
            return true;
        }
        taken = countTakenNames(kGroups, sqlf("UserGroupID <> ?", groupId_), names, false);
        Sql set = postedNamesSet(names);
        if (taken == 0 && !set.empty())
            ok = !dbExec(sqlf("UPDATE KX_UserGroups SET ? WHERE UserGroupID = ?", set, groupId_)).failed();
    }
    if (!ok || taken != 0 || tx.commit().failed()) {
        errorMsg_ = getWord(ok && taken > 0 ? kWordGroupExists : kWordFailed);
        keepInput_ = true;
        form_ = postedForm();
        formKept_ = true;
        if (isNew) groupId_ = -1;
        return true;
    }
    if (isNew) {
        DbTransaction week;
        if (!week.started() ||
            dbExec(sqlf("DELETE FROM KX_DefaultTimes WHERE UserGroupID = ? AND UserName = 'X'", groupId_)).failed() ||
            dbExec(sqlf("INSERT INTO KX_DefaultTimes (UserGroupID, UserName, Sunday, Monday, Tuesday, Wednesday, "
                        "Thursday, Friday, Saturday) SELECT ?, 'X', Sunday, Monday, Tuesday, Wednesday, Thursday, "
                        "Friday, Saturday FROM KX_DefaultTimes WHERE UserGroupID = -1 AND UserName = 'X'",
                        groupId_)).failed() ||
            week.commit().failed())
            errorMsg_ = getWord(kRefusalWord);
    }
    return true;
}

// Group 0 is every new user's group and -1 the template week with the
// absences of everybody: neither is a group to delete. A group is deleted
// only in the statement that finds no user in it.
void SetTeams::deleteUserGroup() {
    FormCheck key;
    std::optional<int> id = key.integer("UserGroupID", INT_MIN, INT_MAX);
    if (id && (*id == 0 || *id == -1)) {
        errorMsg_ = getWord(kRefusalWord);
        return;
    }
    id = postedGroupId(false);
    if (!id) {
        errorMsg_ = getWord(kWordNotFound);
        return;
    }
    groupId_ = *id;
    FormCheck check;
    stamp_ = readRowStamp(check);
    if (!check.ok()) {
        errorMsg_ = formFaultText(check, kWordFailed);
        return;
    }
    DbTransaction tx;
    int users = 0;
    if (!tx.started()) {
        errorMsg_ = getWord(kWordFailed);
        return;
    }
    // Only the group as the page showed it is deleted.
    RowClaim claim = claimRow("KX_UserGroups", "UserGroupID", sqlf("UserGroupID = ?", groupId_), stamp_);
    if (claim != RowClaim::Claimed) {
        errorMsg_ = claim == RowClaim::Changed   ? rowChangedText()
                    : claim == RowClaim::Missing ? getWord(kWordNotFound)
                                                 : getWord(kWordFailed);
        return;
    }
    if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_Users WHERE UserGroupID = ?", groupId_), users).done()) {
        errorMsg_ = getWord(kWordFailed);
        return;
    }
    if (users > 0) {
        errorMsg_ = getWord(kWordGroupUsed);
        return;
    }
    if (dbExec(sqlf("DELETE FROM KX_UserHolidays WHERE UserGroupID = ? AND UserName = 'X'", groupId_)).failed() ||
        dbExec(sqlf("DELETE FROM KX_DefaultTimes WHERE UserGroupID = ? AND UserName = 'X'", groupId_)).failed()) {
        errorMsg_ = getWord(kRefusalWord);
        return;
    }
    DbResult deleted = dbExec(sqlf("DELETE FROM KX_UserGroups WHERE UserGroupID = ? AND NOT EXISTS "
                              "(SELECT 1 FROM KX_Users WHERE UserGroupID = ?)",
                              groupId_, groupId_));
    if (deleted.noRow()) errorMsg_ = getWord(kWordGroupUsed);  // a user joined meanwhile: the rollback keeps all
    else if (deleted.failed() || tx.commit().failed()) errorMsg_ = getWord(kWordFailed);
}

void SetTeams::printUserGroups() {
    std::string search;
    getFormString("SearchText", search, 50);
    SqlIdent lang = languageColumn();
    Sql q = sqlf("SELECT UserGroupID, ? FROM KX_UserGroups", lang);
    if (!search.empty()) q.append(" WHERE ?", sqlContains(lang, search));
    q.append(" ORDER BY ?, UserGroupID", lang);
    int line = 0;
    DbResult read = dbQuery(q, [&](const DbRow& row) {
        outPrintf("<tr class=\"listLine%d\">\n<td nowrap><a href=\"javascript:void(0)\" onClick=\"return "
                  "editUserGroup(%d)\">",
                  line++ % 2 + 1, row.integer(1));
        printHtml(row.text(2, 50));
        outWrite("</a></td>\n");
    });
    // A list cut short says so where it stands.
    if (read.failed()) printHtml(getWord(kWordFailed));
}

// A refused save shows the posted names in place of the stored ones.
void SetTeams::printUserGroupLanguages() {
    printLanguageNameRows(kGroups, groupId_ >= 0 ? sqlf("UserGroupID = ?", groupId_) : Sql{}, "UserGroup", 30,
                          keepInput_);
}

void SetTeams::printPage(const char* page) {
    // The group shown as loaded now; a refused save's page keeps its form.
    if (!formKept_ && std::string_view(page) == "KX_Set_Teams_edit.htm") {
        form_ = StampedForm{};
        if (loadGroupFormOf(groupId_, form_).failed()) {
            form_ = StampedForm{};
            errorMsg_ = getWord(kWordFailed);
        }
    }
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
        {kRowStampField, stampedFormMarker(form_)},
        {"HelpPage", [](std::string_view) { outWrite("KX_Admin"); }},
    };
    fillTemplate(page, markers);
}

const ActionTable& SetTeams::actions() {
    static const ActionTable table{"Action", {
        {"getGroupTop", Access::Read, Who::AnyUser,
         [] { return serve([](SetTeams& t) { t.printPage("KX_Set_Teams_top.htm"); }); }},
        {"getGroupList", Access::Read, Who::AnyUser,
         [] { return serve([](SetTeams& t) { t.printPage("KX_Set_Teams_list.htm"); }); }},
        {"editUserGroup", Access::Read, Who::AnyUser,
         [] { return serve([](SetTeams& t) { t.printPage("KX_Set_Teams_edit.htm"); }); }},
        {"saveUserGroup", Writes::stamped("RowStamp", loadGroupForm), Who::Administrator, [] {
             return serve([](SetTeams& t) {
                 if (!t.saveUserGroup()) {
                     t.printPage("KX_Set_Teams_list.htm");
                     return;
                 }
                 if (t.groupId_ >= 0) {
                     t.groupName_.clear();
                     t.readGroupName();
                 }
                 t.printPage("KX_Set_Teams_edit.htm");
             }, true);
         }, Refusal{[] { return refuse([](SetTeams& t) { t.printPage("KX_Set_Teams_edit.htm"); }); }}},
        {"deleteUserGroup", Writes::noEdit("deletes an unused group by key"), Who::Administrator, [] {
             return serve([](SetTeams& t) {
                 t.deleteUserGroup();
                 t.printPage("KX_Set_Teams_list.htm");
             }, true);
         }, Refusal{[] { return refuse([](SetTeams& t) { t.printPage("KX_Set_Teams_list.htm"); }); }}},
    }};
    return table;
}

// A write reads the group's key itself and answers its fault on its own
// page.
int SetTeams::serve(void (*page)(SetTeams&), bool keyByWrite) {
    SetTeams request;
    if (!request.readRequest(keyByWrite)) return answerBadRequest();
    request.readGroupName();
    page(request);
    return 0;
}

int SetTeams::refuse(void (*page)(SetTeams&)) {
    if (!refusedByRights(actions())) {
        printRefusalPage();
        return 0;
    }
    SetTeams request;
    (void)request.readRequest(true);
    request.readGroupName();
    request.errorMsg_ = getWord(kRefusalWord);
    page(request);
    return 0;
}

bool SetTeams::readRequest(bool keyByWrite) {
    getFormString("Action", action_, 20);
    if (getFormString("Anchor", anchor_, 50) != FORM_OK) anchor_ = "Company";
    FormCheck check, key;
    // -1 is a new group.
    groupId_ = (keyByWrite ? key : check).integer("UserGroupID", -1, INT_MAX, Need::Optional).value_or(0);
    return check.ok();
}

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_Set_Teams", SetTeams::actions()); });
}
