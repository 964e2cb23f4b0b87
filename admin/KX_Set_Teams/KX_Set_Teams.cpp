// KX_Set_Teams: the user groups: a search list, a group's name in every
// active language, saving (a new group starts with the template week) and
// deleting a group that no user has, with its absences and default week.
#include <algorithm>
#include <climits>

#include "FormFaults.h"
#include "KX_Global.h"

namespace {

constexpr unsigned kWordNewGroup = 1;     // the name of a group not saved yet
constexpr unsigned kWordNames = 5;        // label of the name fields
constexpr unsigned kWordFailed = 6;       // a statement failed or a value was refused
constexpr unsigned kWordGroupUsed = 7;    // delete refused: a user has the group
constexpr unsigned kWordGroupExists = 11; // another group has the name

// A group's names as posted: each posted LanguageID with its name, and a new
// group's name for the languages not posted.
struct GroupNames {
    std::vector<std::pair<std::string, std::string>> names;
    std::string first;
};

// "Names (English)": the label of a language's name in a fault text.
std::string nameLabel(const std::string& languageId) {
    std::string language = languageId;
    for (const LanguageRecord& l : getLanguages(sessionUser().Language, false, false))
        if (l.LanguageID == languageId && !l.name.empty()) language = l.name;
    return getWord(kWordNames) + " (" + language + ")";
}

// "UserGroup#<id>": required, at most 50 characters.
std::optional<std::string> readName(FormCheck& check, const std::string& languageId) {
    FormCheck one;
    std::optional<std::string> name = one.text("UserGroup#" + languageId, 50);
    if (!one.ok()) check.fault(nameLabel(languageId), one.faults().front().state);
    return name;
}

// Every posted LanguageID must be one that ELQ_Languages holds, and its name
// is required. A new group also needs a name in the user's language (or one
// posted) for the other languages.
GroupNames readNames(FormCheck& check, bool isNew) {
    GroupNames out;
    std::vector<std::string> ids;
    getFormStringMultiple("LanguageID", ids);
    for (const std::string& id : ids) {
        if (!isKnownLanguage(id) || !isSqlIdentifier(id)) {
            check.fault("LanguageID", FieldState::OutOfRange);
            continue;
        }
        if (std::any_of(out.names.begin(), out.names.end(), [&](const auto& n) { return n.first == id; })) continue;
        if (std::optional<std::string> name = readName(check, id)) out.names.emplace_back(id, *name);
    }
    if (!isNew) return out;
    const std::string own = languageColumn().text;
    auto posted = std::find_if(out.names.begin(), out.names.end(), [&](const auto& n) { return n.first == own; });
    if (posted != out.names.end()) out.first = posted->second;
    else if (findFormEntry("UserGroup#" + own) || out.names.empty()) out.first = readName(check, own).value_or("");
    else out.first = out.names.front().second;
    return out;
}

// The name a new group gets in a language.
const std::string& newGroupName(const GroupNames& names, const std::string& languageId) {
    for (const auto& [id, name] : names.names)
        if (id == languageId) return name;
    return names.first;
}

// A name as two names are compared: without blanks around it, its letters
// (Windows-1252) in lower case.
std::string comparedName(std::string_view name) {
    size_t first = name.find_first_not_of(" \t"), last = name.find_last_not_of(" \t");
    std::string out =
        first == std::string_view::npos ? std::string() : std::string(name.substr(first, last - first + 1));
    for (char& ch : out) {
        unsigned char c = static_cast<unsigned char>(ch);
        if ((c >= 'A' && c <= 'Z') || (c >= 0xC0 && c <= 0xDE && c != 0xD7)) c = static_cast<unsigned char>(c + 32);
        else if (c == 0x8A || c == 0x8C || c == 0x8E) c = static_cast<unsigned char>(c + 16);
        else if (c == 0x9F) c = 0xFF;
        ch = static_cast<char>(c);
    }
    return out;
}

// Other groups with one of the names in its language (blanks around and the
// case of letters aside): every language of a new group, the posted ones of
// an existing group. -1 when the groups could not be read.
int countTakenNames(const GroupNames& names, bool isNew, int groupId) {
    std::vector<std::pair<std::string, std::string>> wanted;  // column, name as compared
    if (isNew) {
        for (const LanguageRecord& l : getLanguages("", false, false))
            if (isSqlIdentifier(l.LanguageID))
                wanted.emplace_back(l.LanguageID, comparedName(newGroupName(names, l.LanguageID)));
    } else {
        for (const auto& [id, name] : names.names) wanted.emplace_back(id, comparedName(name));
    }
    if (wanted.empty()) return 0;
    Sql columns;
    for (const auto& w : wanted) columns.append(", ?", sqlIdent(w.first));
    int count = 0;
    int r = dbQuery(sqlf("SELECT 1 ? FROM KX_UserGroups WHERE UserGroupID <> ?", columns, groupId),
                    [&](const DbRow& row) {
                        for (size_t i = 0; i < wanted.size(); ++i)
                            if (comparedName(row.text(static_cast<int>(i + 2), 50)) == wanted[i].second) {
                                ++count;
                                return;
                            }
                    });
    return r == 0 ? count : -1;
}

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
    int run();

private:
    void readGroupName();
    bool saveUserGroup();
    void deleteUserGroup();
    void printUserGroups();
    void printUserGroupLanguages();
    void printPage(const char* page);

    std::string action_, anchor_, errorMsg_, groupName_;
    int groupId_ = 0;
    bool keepInput_ = false;  // a save was refused: the page shows the posted names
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
    GroupNames names = readNames(check, isNew);
    if (!check.ok()) {
        errorMsg_ = formFaultText(check, kWordFailed);
        keepInput_ = true;
        return true;
    }
    DbTransaction tx;
    bool ok = tx.started();
    int taken = 0;
    if (ok && isNew) {
        // The key's lock is held to the commit, so a second submit waits and
        // then finds the name taken.
        int newId = 0;
        ok = dbNextKey(SqlIdent{"KX_UserGroups"}, SqlIdent{"UserGroupID"}, Sql{}, newId) == 0;
        taken = ok ? countTakenNames(names, true, newId) : 0;
        if (ok && taken == 0) {
            Sql columns, values;
            for (const LanguageRecord& l : getLanguages("", false, false)) {
                if (!isSqlIdentifier(l.LanguageID)) continue;
                columns.append(", ?", sqlIdent(l.LanguageID));
                values.append(", ?", newGroupName(names, l.LanguageID));
            }
            ok = dbExec(sqlf("INSERT INTO KX_UserGroups (UserGroupID?) VALUES (? ?)", columns, newId, values)) >= 0;
            if (ok) groupId_ = newId;
        }
    } else if (ok) {
        taken = countTakenNames(names, false, groupId_);
        Sql set;
        for (const auto& [language, name] : names.names) {
            if (!set.empty()) set.appendTrusted(", ");
            set.append("? = ?", sqlIdent(language), name);
        }
        if (taken == 0 && !set.empty())
            ok = dbExec(sqlf("UPDATE KX_UserGroups SET ? WHERE UserGroupID = ?", set, groupId_)) >= 0;
    }
    if (!ok || taken != 0 || tx.commit() != 0) {
        errorMsg_ = getWord(ok && taken > 0 ? kWordGroupExists : kWordFailed);
        keepInput_ = true;
        if (isNew) groupId_ = -1;
        return true;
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
    int deleted = dbExec(sqlf("DELETE FROM KX_UserGroups WHERE UserGroupID = ? AND NOT EXISTS "
                              "(SELECT 1 FROM KX_Users WHERE UserGroupID = ?)",
                              groupId_, groupId_));
    if (deleted == 100) errorMsg_ = getWord(kWordGroupUsed);  // a user joined meanwhile: the rollback keeps all
    else if (deleted < 0 || tx.commit() != 0) errorMsg_ = getWord(kWordFailed);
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

// The name rows as printLanguageNameRows prints them; a refused save shows
// the posted names in place of the stored ones.
void SetTeams::printUserGroupLanguages() {
    std::vector<LanguageRecord> languages = getLanguages(sessionUser().Language, true, false);
    std::vector<std::string> names(languages.size());
    Sql columns;
    for (const LanguageRecord& l : languages) {
        if (!columns.empty()) columns.appendTrusted(", ");
        columns.append("?", isSqlIdentifier(l.LanguageID) ? sqlIdent(l.LanguageID) : SqlIdent{"NULL"});
    }
    if (!languages.empty() && groupId_ >= 0)
        dbQuery(sqlf("SELECT ? FROM KX_UserGroups WHERE UserGroupID = ?", columns, groupId_), [&](const DbRow& row) {
            for (size_t i = 0; i < names.size(); ++i) names[i] = row.text(static_cast<int>(i + 1), 50);
        });
    for (size_t i = 0; i < languages.size(); ++i) {
        const FormEntry* posted = keepInput_ ? findFormEntry("UserGroup#" + languages[i].LanguageID) : nullptr;
        if (posted) names[i] = posted->value.substr(0, 200);
        std::string id = htmlQuote(languages[i].LanguageID);
        outWrite("<tr><td valign=\"center\" class=\"viewLabel\">");
        printHtml(languages[i].name);
        outWrite(":</td>\n<td colspan=3 valign=\"top\"><input type=\"text\" name=\"UserGroup#" + id + "\" value=\"");
        printHtml(names[i]);
        outPrintf("\" size=30 maxlength=50><font class=\"boldRed\">*</font></td></tr>\n"
                  "<input type=\"hidden\" name=\"LanguageID\" value=\"%s\">\n",
                  id.c_str());
    }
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
        if (!isAdministrator()) {
            errorMsg_ = getWord(kRefusalWord);
        } else if (!saveUserGroup()) {
            printPage("KX_Set_Teams_list.htm");
            return 0;
        } else if (groupId_ >= 0) {
            groupName_.clear();
            readGroupName();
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
