// The staged rows: the row actions, the commit and the pages. Row actions
// touch only the administrator's own rows (UploadID = his UserName).
#include <climits>
#include <optional>

#include "Accounts.h"
#include "Html.h"
#include "StaffImport.h"

namespace {

constexpr char kMissingMark[] = "<font class=\"boldRed\">?.?.?.?</font>";

const std::string& uploadId() { return sessionUser().UserName; }

void printStagedUsers() {
    DbResult read = dbQuery(
        sqlf("SELECT User_FName, User_LName, UserName, Duplicate, Cnt FROM TEMP_KX_Users WHERE UploadID = ? "
             "ORDER BY User_LName, Cnt",
             uploadId()),
        [](const DbRow& row) {
            int duplicate = row.integer(4);
            std::string name = row.text(3, 15);
            bool marked = duplicate == 1 || duplicate == 2;
            Html line = htmlf("<tr class=\"listLine?\"><td>?</td><td>?</td><td>?</td>", marked ? 2 : 1,
                              row.text(1, 50), row.text(2, 50), name);
            if (marked) {
                line.append("<td width=\"160\"><font class=\"?\">?</font>&nbsp;&nbsp;&nbsp;<a "
                            "href=\"javascript:void(0)\" onClick=\"return loadUser('?',?)\">?</a></td>",
                            duplicate == 1 ? "red" : "blue", getWord(kWordTaken), scriptQuote(name), row.integer(5),
                            getWord(kWordChange));
            } else {
                line.append("<td><font class=\"green\">?</font></td>", getWord(kWordNew));
            }
            line.append("</tr>\n");
            outHtml(line);
        });
    // A list cut short says so where it stands.
    if (read.failed()) outHtml(htmlf("<tr><td colspan=\"4\">?</td></tr>\n", failureText(kRefusalWord)));
}

void printFailedLines(const ImportRequest& req) {
    for (const ImportLine& line : req.lines) {
        if (!line.failed) continue;
        outWrite("<tr>");
        for (int c = 0; c < kImportColumns; ++c) {
            outWrite("<td>");
            // The password is never printed; a faulty value is marked.
            if (c == 1) {
                if (line.faulty[c] && line.values[c].empty()) outWrite(kMissingMark);
            }
            else if (line.faulty[c] && line.values[c].empty()) outWrite(kMissingMark);
            else if (line.faulty[c]) outHtml(htmlf("<font class=\"boldRed\">?</font>", line.values[c]));
            else printHtml(line.values[c]);
            outWrite("&nbsp;</td>");
        }
        outWrite("</tr>");
    }
}

void printDuplicateCount() {
    int count = 0;
    dbQueryInt(sqlf("SELECT COUNT(*) FROM TEMP_KX_Users WHERE UploadID = ? AND Duplicate = 2", uploadId()), count)
        .dropped("only the page's warning; the import counts the repeated names again itself");
    outPrintf("%d", count);
}

// Ends the sessions of every staged name but the one this request runs in.
DbResult endStagedSessions(const std::string& id) {
    return endSessionsOfUsers(sqlf("SELECT UserName FROM TEMP_KX_Users WHERE UploadID = ?", id), true);
}

// The staged row a row action names: one of the administrator's own rows,
// else nullopt (a fault of Cnt in check).
std::optional<int> stagedRow(FormCheck& check) {
    std::optional<long long> cnt = check.keyNumber("Cnt", sqlIdent("TEMP_KX_Users"), sqlIdent("Cnt"),
                                                   Need::Required, sqlf("UploadID = ?", uploadId()));
    if (!cnt || *cnt < 1 || *cnt > INT_MAX) return std::nullopt;
    return static_cast<int>(*cnt);
}

// The staged row a row action names, into req.cnt. False (not found
// answered) when it is not one of the administrator's own rows.
bool namedStagedRow(ImportRequest& req, FormCheck& check) {
    std::optional<int> cnt = stagedRow(check);
    if (!cnt) {
        req.message = getWord(kWordNotFound);
        return false;
    }
    req.cnt = *cnt;
    return true;
}

// The change page's form of the administrator's staged row cnt.
DbResult loadStagedForm(int cnt, StampedForm& now) {
    now = StampedForm{};
    if (cnt < 1) return DbOutcome::NoRow;
    const Sql where = sqlf("Cnt = ? AND UploadID = ?", cnt, uploadId());
    DbResult r = loadRowStamp("TEMP_KX_Users", where, now.stamp, stagedNameStamp());
    if (!r.done()) return r;
    std::string name;
    if (dbQuery(sqlf("SELECT UserName FROM TEMP_KX_Users WHERE ?", where),
                [&](const DbRow& row) { name = row.text(1, 15); }).failed())
        return DbOutcome::Failed;
    now.base = {{"newUserName", name}};
    return DbOutcome::Done;
}

// Runs a row action's statement and renews the duplicate marks in one
// transaction. 0 done, else kRowNotFound or kRowFailed (message set).
int changeStagedRow(ImportRequest& req, const Sql& statement) {
    DbTransaction tx;
    DbResult r = tx.started() ? dbExec(statement) : DbResult(DbOutcome::Failed);
    if (r.noRow()) {
        req.message = getWord(kWordNotFound);
        return kRowNotFound;
    }
    if (!r.done() || refreshDuplicates(uploadId()) != 0 || tx.commit().failed()) {
        req.message = failureText(kRefusalWord);
        return kRowFailed;
    }
    return 0;
}

}  // namespace

int dropStagedUser(ImportRequest& req) {
    FormCheck check;
    if (!namedStagedRow(req, check)) return kRowNotFound;
    return changeStagedRow(req, sqlf("DELETE FROM TEMP_KX_Users WHERE Cnt = ? AND UploadID = ?", req.cnt, uploadId()));
}

int renameStagedUser(ImportRequest& req) {
    FormCheck check;
    if (!namedStagedRow(req, check)) return kRowNotFound;
    req.stamp = readRowStamp(check);
    std::optional<std::string> name = check.text("newUserName", kUserNameMax);
    if (name && !isAcceptableUserName(*name)) check.fault("newUserName", FieldState::Malformed);
    if (!check.ok()) {
        req.message = formFaultText(check, kRefusalWord, {{"newUserName", kWordNewName}});
        req.newUserName = typedFormText("newUserName", std::string::npos);
        req.renameTyped = true;
        req.form = postedForm();
        return kRowFaulty;
    }
    int r = changeStagedRow(req, sqlf("UPDATE TEMP_KX_Users SET UserName = ?, Duplicate = 0 WHERE Cnt = ? AND "
                                      "UploadID = ??",
                                      *name, req.cnt, uploadId(), rowStampCondition(req.stamp, stagedNameStamp())));
    if (r != kRowNotFound) return r;
    // Renamed meanwhile: the change page keeps the typed name beside the
    // stored one and takes the current form, so that saving it again
    // stores the typed name. Dropped meanwhile: the notice says so.
    RowClaim claim = unclaimedRow("TEMP_KX_Users", sqlf("Cnt = ? AND UploadID = ?", req.cnt, uploadId()));
    if (claim == RowClaim::Failed) return r;
    StaleRow row;
    if (claim == RowClaim::Changed) {
        if (loadStagedForm(req.cnt, req.form).failed()) {
            req.message = failureText(kRefusalWord);
            return kRowFailed;
        }
        row.current = req.form.stamp;
        loadStagedUser(req);
        row.fields.push_back({getWord(kWordNewName), req.staged.UserName, *name, {"newUserName"}});
    }
    req.message.clear();
    setPageNotice(staleNotice(row));
    req.newUserName = *name;
    req.renameTyped = true;
    return kRowFaulty;
}

DbResult loadRequestedStagedForm(StampedForm& now) {
    FormCheck check;
    std::optional<int> cnt = check.integer("Cnt", 1, INT_MAX);
    if (!cnt) return DbOutcome::NoRow;
    return loadStagedForm(*cnt, now);
}

Sql stagedNameStamp() { return columnsStamp({"UserName"}); }

void commitUploadedUsers(ImportRequest& req) {
    const std::string& id = uploadId();
    Sql staged = sqlf("SELECT UserName FROM TEMP_KX_Users WHERE UploadID = ?", id);
    DbTransaction tx;
    int repeated = 1, unknownRoles = 1;
    std::string resultUnit;
    // The users the import makes (or makes active again) start with their
    // group's calendar from today, as the register's new users do; the
    // calendars of active users it replaces stay as they are.
    Sql starting;
    auto readStarting = [&] {
        return dbQuery(sqlf("SELECT t.UserName FROM TEMP_KX_Users t WHERE t.UploadID = ? AND NOT EXISTS (SELECT 1 "
                            "FROM KX_Users k WHERE k.UserName = t.UserName AND k.Active_Status > 0)",
                            id),
                       [&](const DbRow& row) {
                           if (!starting.empty()) starting.append(", ");
                           starting.append("?", row.text(1, 15));
                       }).done();
    };
    // Nothing is replaced while a staged name repeats; the accounts of the
    // staged names are replaced all together or not at all. A replaced or new
    // account keeps no session from before, but for the one this request runs
    // in (an administrator whose own name is in the file stays logged in here).
    bool ok = tx.started() &&
              dbQueryInt(sqlf("SELECT COUNT(*) FROM TEMP_KX_Users WHERE UploadID = ? AND Duplicate = 2", id),
                         repeated).done() &&
              repeated == 0 &&
              // Every staged role is still one of the register's.
              dbQueryInt(sqlf("SELECT COUNT(*) FROM TEMP_KX_Users t WHERE t.UploadID = ? AND NOT EXISTS (SELECT 1 "
                              "FROM KX_User_Roles r WHERE r.User_Role = t.UserRole)",
                              id),
                         unknownRoles).done() &&
              unknownRoles == 0 && readStarting() &&
              !dbExec(sqlf("DELETE FROM KX_Users WHERE UserName IN (?)", staged)).failed() &&
              !dbExec(sqlf("DELETE FROM ELQ_Users WHERE UserName IN (?)", staged)).failed() &&
              endStagedSessions(id).done() &&
              !dbExec(sqlf("INSERT INTO ELQ_Users (UserName, PassWord, User_FName, User_LName, Address, Zipcode, "
                          "City, Phonenumber, Cellphonenumber, Fax, Email, Active_Status, Language, "
                          "Personal_Code_Number, CompID, Country) SELECT UserName, PassWord, User_FName, User_LName, "
                          "Address, Zipcode, City, Phonenumber, Cellphonenumber, Fax, Email, Active_Status, Language, "
                          "Personal_Code_Number, CompID, Country FROM TEMP_KX_Users WHERE UploadID = ?",
                          id)).failed() &&
              dbQuery(sqlf("SELECT ResultUnit FROM KX_ResultUnit ORDER BY ResultUnit"),
                      [&](const DbRow& row) {
                          if (resultUnit.empty()) resultUnit = row.text(1, 8);
                      }).done() &&
              !dbExec(sqlf("INSERT INTO KX_Users (UserName, User_Role, Active_Status, ProjectOrder, DepartmentID, "
                          "ResultUnit, CostPerHour, PricePerHour, UserGroupID, User_Rights, TimeFormat, "
                          "EmployeNumber, EmployeType, PlanSavedTime) SELECT UserName, UserRole, KX_Active_Status, "
                          "0, 0, ?, 0, 0, 0, 0, 0, 0, 0, 0 FROM TEMP_KX_Users WHERE UploadID = ?",
                          resultUnit, id)).failed() &&
              (starting.empty() || startGroupCalendars(starting, firstDayFromToday()) == 0) && tx.commit().done();
    if (!ok) tx.rollback();
    if (ok) req.message = getWord(kWordSaved);
    else if (repeated == 0 && unknownRoles != 0) req.message = failureText(kRefusalWord);
    else req.message = getWord(kWordNotSaved);
}

void loadStagedUser(ImportRequest& req) {
    StagedUser& s = req.staged;
    DbResult read = dbQuery(
        sqlf("SELECT User_FName, User_LName, UserName, Address, Zipcode, City, Country, Phonenumber, "
             "Cellphonenumber, Fax, Email FROM TEMP_KX_Users WHERE Cnt = ? AND UploadID = ?",
             req.cnt, uploadId()),
        [&](const DbRow& row) {
                s.User_FName = row.text(1, 50);
                s.User_LName = row.text(2, 50);
                s.UserName = row.text(3, 15);
                s.Address = row.text(4, 50);
                s.Zipcode = row.text(5, 20);
                s.City = row.text(6, 50);
                s.Country = row.text(7, 50);
                s.Phonenumber = row.text(8, 25);
                s.Cellphonenumber = row.text(9, 25);
                s.Fax = row.text(10, 25);
                s.Email = row.text(11, 100);
            });
    if (read.failed()) req.message = failureText(kRefusalWord);
}

void printImportPage(ImportRequest& req, const std::string& fileName) {
    const StagedUser& s = req.staged;
    auto html = [](const std::string& text) { return [&text](std::string_view) { printHtml(text); }; };
    // The change page carries its row's form; not read, the failure instead.
    if (fileName == "upload_users_change.htm" && !req.renameTyped && loadStagedForm(req.cnt, req.form).failed())
        return printRefusalDocument();
    MarkerTable markers = {
        {"Upload_Users", [](std::string_view) { printStagedUsers(); }},
        {"ErrorList", [&](std::string_view) { printFailedLines(req); }},
        {"check_TEMPduplicate", [](std::string_view) { printDuplicateCount(); }},
        {"UserName", html(s.UserName)},
        // The rename field: the staged name, or the refused name as typed.
        {"NewUserName", html(req.renameTyped ? req.newUserName : s.UserName)},
        {"FName", html(s.User_FName)},
        {"LName", html(s.User_LName)},
        {"Address", html(s.Address)},
        {"ZipCode", html(s.Zipcode)},
        {"City", html(s.City)},
        {"Country", html(s.Country)},
        {"Phonenumber", html(s.Phonenumber)},
        {"Cellphonenumber", html(s.Cellphonenumber)},
        {"Fax", html(s.Fax)},
        {"Email", html(s.Email)},
        {"PassWord", nullptr},
        {"ErrorMsg", html(req.message)},
        {kRowStampField, stampedFormMarker(req.form)},
        {"Cnt", [&](std::string_view) { outPrintf("%d", req.cnt); }},
        {"UploadExampleLink",
         [](std::string_view) {
             outHtml(htmlf("<a href=\"../uuploadexample_?.txt\">TEST</a>", sessionUser().Language));
         }},
        {"HelpPage", [](std::string_view) { outWrite("KX_Admin"); }},
    };
    fillTemplate(fileName, markers);
}
