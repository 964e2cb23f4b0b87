// KX_SignOff: logs the user out. A GET shows a page with a logout button;
// its POST removes the session and shows the logged-out page.
#include "Actions.h"
#include "KX_Global.h"

namespace {
void deleteSession() {
    const UserRecord& user = sessionUser();
    if (dbExec(sqlf("delete from ELQ_UserSessions where SessionID= ? and UserName = ?", SqlSecret{user.SessionID},
                    user.UserName))
            .failed())
        printFailure();
}

int printPage() {
    printContentType("text/html");
    fillTemplate("signOff.htm", {});
    return 0;
}

int signOff() {
    // The browser forgets the session as the server does.
    printSessionCookieClear();
    printContentType("text/html");
    deleteSession();
    fillTemplate("loggedOut.htm", {});
    return 0;
}

const ActionTable kActions("Action", {
    {"", Access::Read, Who::AnyUser, printPage},
    {"signOff", Writes::noEdit("a sign-off: sets no typed value"), Who::AnyUser, signOff},
});
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] {
        RequestOptions options;
        options.ownHeader = true;
        return runActions("KX_SignOff", kActions, options);
    });
}
