// KX_SignOff: logs the user out. A GET shows a page with a logout button;
// its POST removes the session and shows the logged-out page.
#include "KX_Global.h"

namespace {
const RequestKinds kRequests = {{{"Action", {""}, {"signOff"}}}};

void deleteSession() {
    const UserRecord& user = sessionUser();
    if (dbExec(sqlf("delete from ELQ_UserSessions where SessionID= ? and UserName = ?", SqlSecret{user.SessionID},
                    user.UserName)) == -1)
        outWrite("Error in deleting SessionID: please report this error.\n");
}

int printPage() {
    std::string action;
    getFormString("Action", action, 20);
    if (action != "signOff") {
        printContentType("text/html");
        fillTemplate("signOff.htm", {});
        return 0;
    }
    // The browser forgets the session as the server does.
    printSessionCookieClear();
    printContentType("text/html");
    deleteSession();
    fillTemplate("loggedOut.htm", {});
    return 0;
}
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] {
        RequestOptions options;
        options.ownHeader = true;
        return runRequest("KX_SignOff", kRequests, printPage, options);
    });
}
