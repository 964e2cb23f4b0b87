// KX_Set_Staff: the user register. The request's state lives in one
// StaffRequest made per request and handed to every step.
#pragma once
#include <map>
#include <string>

#include "FormFaults.h"
#include "KX_Global.h"
#include "StartingCalendar.h"

// The shown user, as loaded from vw_ELQ_KX_Users (never the password).
struct ShownUser {
    std::string UserName, User_FName, User_LName, Address, Zipcode, City, Phonenumber, Cellphonenumber, Fax,
        Email, Personal_Code_Number, ResultUnit;
    std::string Language = "UK";
    int User_Role = RoleMember, ProjectOrder = 0, UserGroupID = 0, TimeFormat = 0, EmployeNumber = 0;
    double CostPerHour = 0, PricePerHour = 0;
};

struct StaffRequest {
    std::string action, searchText, userName;
    std::string searchInactive, import;
    ShownUser user;
    // The card's form: the stamp of the user's login row (ELQ_Users) and the
    // values its form sends, as the card was read; a card shown again after
    // a refused save carries the posted one, after a stale one the current.
    StampedForm form;
    bool formFailed = false;  // the form could not be read: the page shows the failure
    std::string error;        // ErrorMsg: a word or a fixed text
    // What was typed into number fields that were refused, shown back as typed.
    std::map<std::string, std::string, std::less<>> typed;
};

// Word numbers of the program.
inline constexpr unsigned kWordNewUser = 15, kWordDelete = 25, kWordNameExists = 59, kWordPricePerHour = 63,
                          kWordImport = 67, kWordActivate = 71, kWordSaved = 27, kWordNoCalendar = 72,
                          kWordCurrentPassword = 73, kWordWrongPassword = 74, kWordShortPassword = 75;

// The fewest characters a new password may have.
inline constexpr size_t kPasswordMin = 8;

// Results of the writes besides 0 (done).
inline constexpr int kWriteFailed = 1, kUserNotFound = 2;

// storeUser: 0 saved; -6 the card was changed since it was read; -7 its login
// row was deleted since; -1 the new name exists; -2 the login row was not
// inserted; -3 the KX_Users row was not inserted; 1 to 5 the update step
// that failed; -4 a posted field is faulty (req.error names it); -5 the user
// to update is not in the register; 6 the calendar of a new user, or of
// one moved to another group, was not filled. On any failure nothing is stored and
// req.user holds the card to show again: the stored card (or a new one)
// with what was posted.
int storeUser(StaffRequest& req);
// Removal from the register (one transaction). 0 done, kWriteFailed,
// kUserNotFound.
int removeUser(StaffRequest& req);
// Activation of a removed user and the import of a login account, each with
// the group's default week. 0 done, kWriteFailed, or kUserNotFound (no user
// card, or no login account, of that name).
int reactivateUser(StaffRequest& req);
int addLoginUser(StaffRequest& req);

// True when the user's calendar holds working time this month.
bool hasWorkingTimeThisMonth(const std::string& userName);

// True when the logged-in user reads userName's card whole: an administrator,
// or the user himself. Anybody else reads names and work contact data only
// (user name, names, telephone, mobile telephone, e-mail, result unit, group).
bool seesWholeCard(const std::string& userName);
// Loads the shown user, without the private data the logged-in user may not read.
void loadShownUser(StaffRequest& req);
// The user card's form of req.userName as stored now (req shows nothing).
[[nodiscard]] DbResult loadUserForm(StaffRequest& req, StampedForm& now);
// The user card's form of the user the request names (the save's loader).
DbResult loadRequestedUserForm(StampedForm& now);
// The labels of the card's fields, by form name.
const FieldLabels& userLabels();
void newShownUser(StaffRequest& req);
// Writes the export file; false when it could not be written whole.
bool exportUsers(StaffRequest& req);
void printUserPage(StaffRequest& req, const std::string& fileName);
