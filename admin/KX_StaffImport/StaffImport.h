// KX_StaffImport: users imported from a tab-separated file. The file's good
// lines are staged in TEMP_KX_Users under the administrator's UserName,
// repeated and existing names are marked, staged rows can be renamed or
// dropped, and the commit replaces the accounts of the staged names. The
// request's state lives in one ImportRequest made per request.
#pragma once
#include <array>
#include <string>
#include <vector>

#include "FormFaults.h"
#include "Html.h"
#include "KX_Global.h"
#include "StartingCalendar.h"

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
    bool renameTyped = false;  // newUserName was refused: the change page shows it as typed
    RowStamp stamp;  // the stamp a rename was posted with
    // The change page's form: as posted while the page shows a refused
    // name, the current one after a stale save, else read with the page.
    StampedForm form;
};

// Word numbers of the program.
inline constexpr unsigned kWordChange = 7, kWordNewName = 10, kWordSaved = 18, kWordTaken = 20, kWordNew = 33,
                          kWordNotSaved = 38;

// Role text of the file to role code: 1, 2, 3 or 99.
int userRoleCode(const std::string& text);
// Splits and checks the text of an import file into lines (see ImportFile.cpp).
void parseImportText(const std::string& text, ImportRequest& req);
// Reads the uploaded file (always removed afterwards). 0, or -1 when it
// cannot be opened.
int readUploadFile(ImportRequest& req);
// Replaces the administrator's staged rows by the good lines. A line whose
// role is not one of the register's roles (KX_User_Roles) is not staged.
void stageUploadRows(ImportRequest& req);

// Marks the administrator's staged rows: 2 a name repeated among them, 1 a
// name that has a login account, else 0. 0 done, -1 failed.
int refreshDuplicates(const std::string& uploadId);

// The row actions on one staged row (Cnt) of the administrator. A Cnt that
// names none of his rows is "not found"; a new name must be acceptable.
// 0 done; kRowNotFound; kRowFaulty (a posted field, req.message names it);
// kRowFailed.
inline constexpr int kRowNotFound = 1, kRowFaulty = 2, kRowFailed = 3;
int dropStagedUser(ImportRequest& req);
int renameStagedUser(ImportRequest& req);
void commitUploadedUsers(ImportRequest& req);
void loadStagedUser(ImportRequest& req);
// The stamp of a staged row's name (the one field the change page saves).
Sql stagedNameStamp();
// The change page's form of the staged row the request names (Cnt) as
// stored now: its stamp and its name.
DbResult loadRequestedStagedForm(StampedForm& now);
void printImportPage(ImportRequest& req, const std::string& fileName);
