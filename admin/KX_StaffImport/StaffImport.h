// KX_StaffImport: users imported from a tab-separated file. The file's good
// lines are staged in TEMP_KX_Users under the administrator's UserName,
// repeated and existing names are marked, staged rows can be renamed or
// dropped, and the commit replaces the accounts of the staged names. The
// request's state lives in one ImportRequest made per request.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "KX_Global.h"

inline constexpr int kImportColumns = 14;

// One line of the file: its fourteen values in file order and its state.
struct ImportLine {
    std::array<std::string, kImportColumns> values;
    std::array<bool, kImportColumns> faulty{};  // missing or not acceptable
    bool failed = false;
};

// A staged row as the change page shows it (never the password).
struct StagedUser {
    std::string UserName, User_FName, User_LName, Address, Zipcode, City, Country, Phonenumber, Cellphonenumber,
        Fax, Email;
};

struct ImportRequest {
    std::string action, userName, newUserName;
    int cnt = 0;
    std::vector<ImportLine> lines;
    int errorCount = 0;
    std::string message;  // ErrorMsg: a word or a fixed text
    StagedUser staged;
};

// Word numbers of the program.
inline constexpr unsigned kWordChange = 7, kWordSaved = 18, kWordTaken = 20, kWordNew = 33, kWordNotSaved = 38;

// Role text of the file to role code: 1, 2, 3 or 99.
int userRoleCode(const std::string& text);
// Splits and checks the text of an import file into lines (see ImportFile.cpp).
void parseImportText(const std::string& text, ImportRequest& req);
// Reads the uploaded file (always removed afterwards). 0, or -1 when it
// cannot be opened.
int readUploadFile(ImportRequest& req);
// Replaces the administrator's staged rows by the good lines.
void stageUploadRows(ImportRequest& req);

// Marks the administrator's staged rows: 2 a name repeated among them, 1 a
// name that has a login account, else 0. 0 done, -1 failed.
int refreshDuplicates(const std::string& uploadId);

void dropStagedUser(ImportRequest& req);
void renameStagedUser(ImportRequest& req);
void commitUploadedUsers(ImportRequest& req);
void loadStagedUser(ImportRequest& req);
void printImportPage(ImportRequest& req, const std::string& fileName);
