// The common request flow (see Program.h).
#include "Program.h"

#include <cstdio>

#include "Cgi.h"
#include "Config.h"
#include "Db.h"
#include "Log.h"
#include "Output.h"
#include "Rights.h"
#include "Session.h"
#include "Template.h"
#include "Upload.h"
#include "Words.h"

void printProtocolHeader() {
    outWrite("Content-type: text/plain; charset=windows-1252\nX-Content-Type-Options: nosniff\n\n");
}

namespace {
// A write by GET, or any post from another site, is refused before the
// program acts on it.
bool isRefusedRequest(const RequestOptions& options) {
    if (isPostRequest()) return isForeignOrigin();
    return options.writes && options.writes();
}

void printRefusalPage() {
    outWrite("<html><head><title></title></head><body>\n");
    printRefusal();
    outWrite("</body></html>\n");
}

// Forgets everything the runtime's upper layer holds for one request: the
// session record and what the check chose, words, the language list, the
// page notice, an export file left open and the log's user names. A worker
// runs it after every request (see RequestScope.h).
void forgetRequestState() {
    sessionUser() = UserRecord{};
    dbmsName().clear();
    standAloneMode() = false;
    frameNames() = FrameNames{};
    browserFlags() = BrowserFlags{};
    freeWords(currentWords());
    resetLanguageCache();
    clearPageNotice();
    if (exportFile()) std::fclose(exportFile());
    exportFile() = nullptr;
    setLogUserNames("", "");
}

void endRequest() {
    freeWords(currentWords());
    clearPageNotice();
    if (dbIsOpen()) dbClose();
}
}  // namespace

int runRequest(std::string_view wordKey, RequestBody body, const RequestOptions& options) {
    addRequestReset(forgetRequestState);
    clearPageNotice();
    if (options.cookieFromForm && cgiEnv().HTTP_COOKIE.empty()) {
        std::string cookie;
        getFormString("Cookie", cookie, 500);
        cgiEnv().HTTP_COOKIE = cookie;
    }
    if (!checkSession(sessionUser())) return 0;

    if (isRefusedRequest(options)) {
        if (!options.ownHeader || !options.refusal) printContentType("text/html");
        loadProgramWords(wordKey);
        if (options.refusal) options.refusal();
        else printRefusalPage();
        endRequest();
        return 0;
    }
    if (options.takesUploads) storeUploads(uploadRules().path);

    if (!options.ownHeader) printContentType("text/html");
    if (options.loadWords) loadProgramWords(wordKey);
    int result = body ? body() : 0;
    endRequest();
    return result;
}
