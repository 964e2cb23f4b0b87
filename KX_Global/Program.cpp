// The common request flow (see Program.h).
#include "Program.h"

#include "Cgi.h"
#include "Db.h"
#include "Output.h"
#include "Session.h"
#include "Words.h"

void printProtocolHeader() {
    outWrite("Content-type: text/plain; charset=windows-1252\nX-Content-Type-Options: nosniff\n\n");
}

int runRequest(std::string_view wordKey, RequestBody body, const RequestOptions& options) {
    if (options.cookieFromForm && cgiEnv().HTTP_COOKIE.empty()) {
        std::string cookie;
        getFormString("Cookie", cookie, 500);
        cgiEnv().HTTP_COOKIE = cookie;
    }
    if (!checkSession(sessionUser())) return 0;
    if (!options.ownHeader) printContentType("text/html");
    if (options.loadWords) loadProgramWords(wordKey);
    int result = body ? body() : 0;
    freeWords(currentWords());
    if (dbIsOpen()) dbClose();
    return result;
}
