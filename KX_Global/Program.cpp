// The common request flow (see Program.h).
#include "Program.h"
#include "ProgramFlow.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "Cgi.h"
#include "Config.h"
#include "Db.h"
#include "DbOutage.h"
#include "Log.h"
#include "Output.h"
#include "OutputRaw.h"
#include "Protocol.h"
#include "Rights.h"
#include "Session.h"
#include "Template.h"
#include "Upload.h"
#include "Words.h"

void printProtocolHeader() { printProtocolContentType(); }

void printRefusalPage() {
    outWrite("<html><head><title></title></head><body>\n");
    printRefusal();
    outWrite("</body></html>\n");
}

void printRefusalLines() {
    protocolBegin();
    protocolError(failureText(kRefusalWord));
}

RequestKinds readOnlyRequests() {
    RequestKinds kinds;
    kinds.allRead = true;
    return kinds;
}

bool isReadRequest(const RequestKinds& kinds) {
    if (kinds.allRead) return true;
    if (kinds.fields.empty()) return false;
    const std::vector<FormEntry>& entries = formEntries();
    for (const RequestField& field : kinds.fields) {
        auto isRead = [&](std::string_view value) {
            return std::find(field.reads.begin(), field.reads.end(), value) != field.reads.end();
        };
        bool seen = false;
        for (const FormEntry& e : entries) {
            if (e.name != field.name) continue;
            seen = true;
            if (!isRead(e.value)) return false;
        }
        if (!seen && !isRead("")) return false;
    }
    return true;
}

bool isUnknownRequest(const RequestKinds& kinds) {
    const std::vector<FormEntry>& entries = formEntries();
    for (const RequestField& field : kinds.fields) {
        auto isKnown = [&](std::string_view value) {
            return std::find(field.reads.begin(), field.reads.end(), value) != field.reads.end() ||
                   std::find(field.writes.begin(), field.writes.end(), value) != field.writes.end();
        };
        bool seen = false;
        for (const FormEntry& e : entries) {
            if (e.name != field.name) continue;
            seen = true;
            if (!isKnown(e.value)) return true;
        }
        if (!seen && !isKnown("")) return true;
    }
    return false;
}

namespace {
// A write by GET, or any post from another site, is refused before the
// program acts on it.
bool isRefusedRequest(const RequestKinds& kinds) {
    if (isPostRequest()) return isForeignOrigin();
    return !isReadRequest(kinds);
}


void endRequest() {
    freeWords(currentWords());
    clearPageNotice();
    if (dbIsOpen()) dbClose();
}
}  // namespace

namespace {
// The request being served, for answerBadRequest().
struct FlowState {
    std::string_view wordKey;
    const RequestOptions* options = nullptr;
    const FlowHooks* hooks = nullptr;
    bool badRequest = false;  // answerBadRequest() has answered
};
FlowState& currentFlow() { return requestLocal<FlowState>(); }

bool answersLineProtocol(const FlowHooks& hooks) { return hooks.lineProtocol && hooks.lineProtocol(); }

// A refused or unknown request: its status, the header of its answer kind,
// and the refusal the tables draw (never a handler of the request).
void printUnservedAnswer(bool unknown, std::string_view wordKey, const FlowHooks& hooks) {
    outRaw(unknown ? "Status: 400 Bad Request\n" : "Status: 403 Forbidden\n");
    const bool lines = answersLineProtocol(hooks);
    if (lines) printProtocolHeader();
    else printContentType("text/html");
    loadProgramWords(wordKey);
    if (hooks.refuse) hooks.refuse(unknown);
    else if (lines) printRefusalLines();
    else printRefusalPage();
}

int runFlow(std::string_view wordKey, const RequestKinds& kinds, RequestBody body, const RequestOptions& options,
            const FlowHooks& hooks) {
    // The body under the program's limit: a refused one (too large, too
    // many fields, its client gone) is answered by the entry.
    if (!readRequestBody()) return 0;
    clearPageNotice();
    currentFlow() = FlowState{wordKey, &options, &hooks};
    // The applets post the session cookie as a form field: taken only from
    // a posted form body, never from the query string (a key in a URL ends
    // up in logs, history and Referer headers).
    if (options.cookieFromForm && cgiEnv().HTTP_COOKIE.empty() && isUrlEncodedPost()) {
        std::string cookie;
        getFormString("Cookie", cookie, 500);
        cgiEnv().HTTP_COOKIE = cookie;
    }
    // While the database is away the answer says so (status 503): never
    // the login page, since the session may well be valid.
    const bool lineProtocol = answersLineProtocol(hooks);
    if (!checkSession(sessionUser())) {
        answerDatabaseLoss(lineProtocol);
        return 0;
    }

    // A post from another site is refused whatever it names. Otherwise a
    // request the program does not serve (an action or code in neither list)
    // gets its error answer; one it serves but may not take this way is
    // refused.
    const bool foreign = isPostRequest() && isForeignOrigin();
    const bool unknown = !foreign && isUnknownRequest(kinds);
    if (unknown || isRefusedRequest(kinds) || (hooks.permit && !hooks.permit())) {
        printUnservedAnswer(unknown, wordKey, hooks);
        endRequest();
        answerDatabaseLoss(lineProtocol);
        return 0;
    }
    if (options.takesUploads) storeUploads(uploadRules().path);

    if (!options.ownHeader) {
        if (lineProtocol) printProtocolHeader();
        else printContentType("text/html");
    }
    if (options.loadWords) loadProgramWords(wordKey);
    int result = body ? body() : 0;
    endRequest();
    // A connection lost on the way: the page written may lack what was
    // saved, or the save may be unknown; the outage answer replaces it.
    answerDatabaseLoss(lineProtocol);
    return result;
}

// An exception ends the request, not the worker: it is logged where the
// administrator reads failures, what was open is rolled back, and the user
// is told whether anything of the request was saved.
void answerException(std::string_view what, const FlowHooks& hooks) {
    try {
        std::string dir;
        getProductConfig("LOGDIR", dir);
        logLine((dir + "KX_sqllog.log").c_str(), cgiEnv().SCRIPT_NAME, 0,
                "Request stopped by an exception: " + std::string(what));
    } catch (...) {
    }
    try {
        if (dbInTransaction()) dbRollback();
        bool lineProtocol = false;
        try {
            lineProtocol = answersLineProtocol(hooks);
        } catch (...) {
        }
        answerServerFault(lineProtocol);
        endRequest();
    } catch (...) {
    }
}
}  // namespace

int answerBadRequest() {
    FlowState& flow = currentFlow();
    if (!flow.options || !flow.hooks) return 0;
    // No later handler of the request runs. A progress page that has begun
    // to go out keeps its status; its handler stops here all the same.
    flow.badRequest = true;
    if (!outDiscard()) return 0;
    if (dbInTransaction()) dbRollback();
    printUnservedAnswer(true, flow.wordKey, *flow.hooks);
    return 0;
}

bool answeredBadRequest() { return currentFlow().badRequest; }

int runRequestFlow(std::string_view wordKey, const RequestKinds& kinds, RequestBody body,
                   const RequestOptions& options, const FlowHooks& hooks) {
    try {
        return runFlow(wordKey, kinds, body, options, hooks);
    } catch (const std::exception& e) {
        answerException(e.what(), hooks);
    } catch (...) {
        answerException("(not a standard exception)", hooks);
    }
    return 1;
}
