// Reading an import file and staging its good lines.
//
// Lines end at a line feed (a carriage return is dropped); the first empty
// line ends the file; a line beginning with '#' is a comment. Fields are
// separated by TABs; a field beginning with '#' takes no column; fields past
// the fourteenth are ignored. A value is cut to its column's width, except
// the user name and the password, which are refused when too long. A value
// holding a control character (NUL, say) is refused, and so is a role that
// is not one of the register's.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <set>

#include "Accounts.h"
#include "CFile.h"
#include "StaffImport.h"
#include "Upload.h"

namespace {

enum Column { UserName, PassWord, RoleColumn, FName, LName };

constexpr size_t kWidths[kImportColumns] = {15, 15, 10, 50, 50, 50, 20, 50, 25, 25, 25, 100, 12, 50};
constexpr int kRequired = 5;  // the first five columns

// Replaces the control characters of v by '?' (the line shows where they
// were); true when there were any.
bool maskControls(std::string& v) {
    bool found = false;
    for (char& ch : v) {
        unsigned char c = static_cast<unsigned char>(ch);
        if (c < 0x20 || c == 0x7f) {
            ch = '?';
            found = true;
        }
    }
    return found;
}

void checkLine(ImportLine& line, int& errors) {
    for (int c = 0; c < kImportColumns; ++c) {
        std::string& v = line.values[c];
        bool bad = false;
        if (c < kRequired && v.empty()) bad = true;
        else if (maskControls(v)) bad = true;
        else if (c == UserName) bad = !isAcceptableUserName(v);
        else if (c == PassWord) bad = v.size() > kPasswordMax;
        else if (v.size() > kWidths[c]) v.resize(kWidths[c]);
        if (bad) {
            line.faulty[c] = true;
            line.failed = true;
            ++errors;
        }
    }
}

}  // namespace

int userRoleCode(const std::string& text) {
    if (text == "ADM" || text == "ADMIN" || text == "1") return 1;
    if (text == "LEADER" || text == "2") return 2;
    if (text == "MEMBER" || text == "3") return 3;
    return 99;
}

void parseImportText(const std::string& text, ImportRequest& req) {
    size_t pos = 0;
    while (pos < text.size()) {
        size_t end = text.find('\n', pos);
        if (end == std::string::npos) end = text.size();
        std::string raw = text.substr(pos, end - pos);
        pos = end + 1;
        std::string lineText;
        for (char ch : raw)
            if (ch != '\r') lineText.push_back(ch);
        if (lineText.empty()) break;
        if (lineText[0] == '#') continue;

        ImportLine line;
        int column = 0;
        size_t start = 0;
        while (start <= lineText.size() && column < kImportColumns) {
            size_t tab = lineText.find('\t', start);
            if (tab == std::string::npos) tab = lineText.size();
            std::string field = lineText.substr(start, tab - start);
            start = tab + 1;
            if (!field.empty() && field[0] == '#') continue;
            line.values[column++] = std::move(field);
        }
        bool empty = true;
        for (const std::string& v : line.values) empty = empty && v.empty();
        if (empty) continue;
        checkLine(line, req.errorCount);
        req.lines.push_back(std::move(line));
    }
}

int readUploadFile(ImportRequest& req) {
    std::string client, type, stored;
    int status = 0;
    bool found = getFormFile("userFile", client, type, stored, status, 256) == 0;
    std::string path = uploadRules().path + stored;
    CFile f = found && status == UPLOAD_STORED && isPlainFileName(stored) ? openFile(path.c_str(), "rb") : nullptr;
    if (!f) {
        // Only the file's name: paths of the server are never printed.
        // A refused name is shown without its control characters.
        std::string shown = stored.empty() ? lastPathComponent(client) : stored;
        std::erase_if(shown, [](char ch) { return static_cast<unsigned char>(ch) < 0x20 || ch == 0x7f; });
        outHtml(htmlf("<H5>Filen ? kunde inte \xF6ppnas</H5>\n", shown));
        if (found && status == UPLOAD_STORED && isPlainFileName(stored)) ::unlink(path.c_str());
        return -1;
    }
    std::string text;
    char buffer[8192];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) text.append(buffer, n);
    f.reset();
    ::unlink(path.c_str());
    parseImportText(text, req);
    return 0;
}

int refreshDuplicates(const std::string& uploadId) {
    return dbExec(sqlf("UPDATE TEMP_KX_Users SET Duplicate = CASE WHEN (SELECT COUNT(*) FROM TEMP_KX_Users d "
                       "WHERE d.UploadID = TEMP_KX_Users.UploadID AND d.UserName = TEMP_KX_Users.UserName) > 1 "
                       "THEN 2 WHEN EXISTS (SELECT 1 FROM ELQ_Users e WHERE e.UserName = TEMP_KX_Users.UserName) "
                       "THEN 1 ELSE 0 END WHERE UploadID = ?",
                       uploadId)).failed()
               ? -1
               : 0;
}

void stageUploadRows(ImportRequest& req) {
    const UserRecord& me = sessionUser();
    // The roles the register offers; none when they cannot be read.
    std::set<int> roles;
    dbQuery(sqlf("SELECT User_Role FROM KX_User_Roles"), [&](const DbRow& row) { roles.insert(row.integer(1)); })
        .dropped("without the roles every row is refused and shown as failed");
    // Passwords are staged only as hashes.
    Sql rows;
    std::vector<ImportLine*> staged;
    for (ImportLine& line : req.lines) {
        if (line.failed) continue;
        if (!roles.count(userRoleCode(line.values[RoleColumn]))) {
            line.failed = line.faulty[RoleColumn] = true;
            ++req.errorCount;
            continue;
        }
        std::string hash = hashPassword(line.values[PassWord]);
        if (hash.empty()) {
            line.failed = line.faulty[PassWord] = true;
            ++req.errorCount;
            continue;
        }
        const auto& v = line.values;
        if (!staged.empty()) rows.append(",");
        rows.append("(?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, ?, 1, 1, ?, ?, ?, 1)", v[UserName], SqlSecret{hash},
                    v[FName], v[LName], v[5], v[6], v[7], v[8], v[9], v[10], v[11], v[12], v[13], me.Language,
                    me.UserName, userRoleCode(v[RoleColumn]));
        staged.push_back(&line);
    }

    DbTransaction tx;
    bool ok = tx.started() && !dbExec(sqlf("DELETE FROM TEMP_KX_Users WHERE UploadID = ?", me.UserName)).failed();
    if (ok && !staged.empty())
        // The columns in file order, the role last (it is staged as a code).
        ok = dbExec(sqlf("INSERT INTO TEMP_KX_Users (UserName, PassWord, User_FName, User_LName, Address, Zipcode, "
                         "City, Phonenumber, Cellphonenumber, Fax, Email, Personal_Code_Number, Country, "
                         "Active_Status, CompID, Language, UploadID, UserRole, KX_Active_Status) VALUES ?",
                         rows)).done();
    ok = ok && refreshDuplicates(me.UserName) == 0 && tx.commit().done();
    if (!ok) {
        // Nothing of this upload is staged: each of its good lines failed.
        tx.rollback();
        for (ImportLine* line : staged) {
            line->failed = true;
            ++req.errorCount;
        }
    }
}
