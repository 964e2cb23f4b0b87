// KX_Set_Staff: the user register. Administrators list, create, save,
// remove, activate and import users; every user opens and saves his own
// card. One request runs at most one action and fills one page.
#include "Actions.h"
#include "ReportFile.h"
#include "Staff.h"

namespace {

bool isOwnName(const StaffRequest& req) {
    return !req.userName.empty() && req.userName == sessionUser().UserName;
}

// The card page of GetUser: the editable card for an administrator and for
// the user's own card, else the read-only card.
void showUser(StaffRequest& req) {
    loadShownUser(req);
    printUserPage(req, isAdministrator() || isOwnName(req) ? "User_adm.htm" : "User.htm");
}

// A request that the user's rights do not allow changes nothing and is
// answered as GetUser with the refusal word.
void refuse(StaffRequest& req) {
    req.error = getWord(kRefusalWord);
    showUser(req);
}

void freeSearch(StaffRequest& req) {
    if (!req.searchInactive.empty()) printUserPage(req, "UserSearch2.htm");
    else if (!req.import.empty()) printUserPage(req, "upload_users.htm");
    else printUserPage(req, "UserSearch1.htm");
}

void readRequest(StaffRequest& req) {
    getFormString("Action", req.action, 50);
    getFormString("SearchText", req.searchText, 100);
    getFormString("UserName", req.userName, 16);
    getFormString("SearchInactive", req.searchInactive, 50);
    getFormString("Import", req.import, 50);
}

// Reads the request's fields and fills the row's page.
int serve(void (*page)(StaffRequest&)) {
    StaffRequest req;
    readRequest(req);
    page(req);
    return 0;
}

void printSearchPage(StaffRequest& req) { printUserPage(req, "UserSearch.htm"); }

// Reactivating a user or making one of a login name: the card, or the list
// the name was taken from with the error.
void addUser(StaffRequest& req, int r) {
    if (r == kUserNotFound) {
        req.error = getWord(kWordNotFound);
        printUserPage(req, "UserSearch2.htm");
        return;
    }
    if (r != 0) req.error = getWord(kRefusalWord);
    loadShownUser(req);
    printUserPage(req, "User_adm.htm");
}

// Everybody searches and opens cards and saves his own card; the
// administrator makes, removes, reactivates and imports users.
int printRefused();
const ActionTable kActions{"Action", {
    // The pages post only with an action: a post without one is a save
    // that lost it, not a look at the search page.
    {"", Access::Read, Who::AnyUser, [] { return isPostRequest() ? answerBadRequest() : serve(printSearchPage); }},
    {"NewUser", Access::Read, Who::Administrator, [] {
         return serve([](StaffRequest& req) {
             newShownUser(req);
             printUserPage(req, "user_newuser.htm");
         });
     }},
    {"FreeSearch", Access::Read, Who::AnyUser, [] { return serve(freeSearch); }},
    {"GetExcel", Access::Read, Who::AnyUser, [] {
         return serve([](StaffRequest& req) {
             if (exportUsers(req)) {
                 printUserPage(req, "user_excel.htm");
             } else {
                 // No link to a file that is not whole: the search page says so.
                 req.error = getWord(kWordFileNotWritten);
                 printUserPage(req, "UserSearch.htm");
             }
         });
     }},
    {"GetUser", Access::Read, Who::AnyUser, [] { return serve(showUser); }},
    {"IsSaved", Access::Read, Who::AnyUser, [] {
         return serve([](StaffRequest& req) {
             loadShownUser(req);
             printUserPage(req, "user_issaved.htm");
         });
     }},
    {"SaveUser", Writes::stamped("RowStamp", loadRequestedUserForm), Who::AnyUser, [] {
         return serve([](StaffRequest& req) {
             // Anyone but the administrator saves his own card only.
             if (!(isAdministrator() || isOwnName(req))) return refuse(req);
             bool creating = req.userName.empty();
             int r = storeUser(req);
             if (r == -5) {
                 // No such user: the list, with the error.
                 printUserPage(req, "UserSearch1.htm");
             } else if (r != 0) {
                 // The card again, as posted, with the error.
                 printUserPage(req, creating ? "user_newuser.htm" : "User_adm.htm");
             } else {
                 loadShownUser(req);
                 printUserPage(req, "User_adm.htm");
             }
         });
     }},
    {"DeleteUser", Writes::noEdit("removes a user by name"), Who::Administrator, [] {
         return serve([](StaffRequest& req) {
             // An administrator never removes himself.
             if (isOwnName(req)) return refuse(req);
             int r = removeUser(req);
             if (r != 0) req.error = getWord(r == kUserNotFound ? kWordNotFound : kRefusalWord);
             printUserPage(req, "UserSearch2.htm");
         });
     }},
    {"ActivateUser", Writes::noEdit("makes a removed user active by name"), Who::Administrator,
     [] { return serve([](StaffRequest& req) { addUser(req, reactivateUser(req)); }); }},
    {"ImportUser", Writes::insertsOnly(), Who::Administrator,
     [] { return serve([](StaffRequest& req) { addUser(req, addLoginUser(req)); }); }},
}, Refusal{printRefused}};

// A request that only the user's rights refuse is answered as GetUser with
// the refusal, as before; any other refused or unknown request with the
// refusal page.
int printRefused() {
    if (refusedByRights(kActions)) return serve(refuse);
    printRefusalPage();
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    RequestOptions options;
    static const RequestOptions kOptions = options;
    return runCgi(argc, argv, [] { return runActions("KX_Set_Staff", kActions, kOptions); });
}
