// KX_Set_Staff: the user register. Administrators list, create, save,
// remove, activate and import users; every user opens and saves his own
// card. One request runs at most one action and fills one page.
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

const RequestKinds kRequests = {{{"Action",
                                   {"", "NewUser", "FreeSearch", "GetExcel", "GetUser", "IsSaved"},
                                   {"SaveUser", "DeleteUser", "ActivateUser", "ImportUser"}}}};

void dispatch(StaffRequest& req) {
    getFormString("Action", req.action, 50);
    getFormString("SearchText", req.searchText, 100);
    getFormString("UserName", req.userName, 16);
    getFormString("SearchInactive", req.searchInactive, 50);
    getFormString("Import", req.import, 50);
    const bool admin = isAdministrator();
    const std::string& action = req.action;

    if (action == "DeleteUser") {
        // An administrator never removes himself.
        if (!admin || isOwnName(req)) return refuse(req);
        int r = removeUser(req);
        if (r != 0) req.error = getWord(r == kUserNotFound ? kWordNotFound : kRefusalWord);
        printUserPage(req, "UserSearch2.htm");
    } else if (action == "SaveUser") {
        if (!(admin || isOwnName(req))) return refuse(req);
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
    } else if (action == "ActivateUser" || action == "ImportUser") {
        if (!admin) return refuse(req);
        int r = action == "ActivateUser" ? reactivateUser(req) : addLoginUser(req);
        if (r == kUserNotFound) {
            // The list the name was taken from, with the error.
            req.error = getWord(kWordNotFound);
            printUserPage(req, "UserSearch2.htm");
            return;
        }
        if (r != 0) req.error = getWord(kRefusalWord);
        loadShownUser(req);
        printUserPage(req, "User_adm.htm");
    } else if (action == "NewUser") {
        if (!admin) return refuse(req);
        newShownUser(req);
        printUserPage(req, "user_newuser.htm");
    } else if (action == "FreeSearch") {
        freeSearch(req);
    } else if (action == "GetExcel") {
        if (exportUsers(req)) {
            printUserPage(req, "user_excel.htm");
        } else {
            // No link to a file that is not whole: the search page says so.
            req.error = getWord(kWordFileNotWritten);
            printUserPage(req, "UserSearch.htm");
        }
    } else if (action == "GetUser") {
        showUser(req);
    } else if (action == "IsSaved") {
        loadShownUser(req);
        printUserPage(req, "user_issaved.htm");
    } else {
        printUserPage(req, "UserSearch.htm");
    }
}

int setStaffDispatch() {
    StaffRequest req;
    dispatch(req);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runRequest("KX_Set_Staff", kRequests, setStaffDispatch); });
}
