// A test-only program for worker mode: leaves a transaction open, or shows
// what a request finds of the ones before it.
#include <algorithm>
#include <climits>
#include <cstdio>
#include <new>
#include <stdexcept>
#include <string_view>

#include "OutputRaw.h"
#include "FormRead.h"
#include "Actions.h"
#include "KX_Global.h"

namespace {
// Numbered lines, cut at size; made once per process and kept, so that
// timing a large answer times its transport.
std::string_view probeFiller(size_t size) {
    static std::string text;
    while (text.size() < size) {
        char line[48];
        std::snprintf(line, sizeof line, "%015zu abcdefghijklm\n", text.size());
        text += line;
    }
    return std::string_view(text).substr(0, size);
}

struct ProbeRequest {
    int hits = 0;
};

int body() {
    std::string action;
    getFormString("Action", action, 20);
    ++requestLocal<ProbeRequest>().hits;
    if (action == "open") {
        // Begun and written, never committed: the end of the request rolls it back.
        dbBegin();
        dbExec(sqlf("INSERT INTO ELQ_UserSessions (SessionID, UserName, Language) VALUES ('probe-open', ?, 'EN')",
                    sessionUser().UserName))
            .dropped("the next request shows what stayed");
        setPageNotice(htmlf("<p>notice of the open request</p>"));
        outWrite("opened\n");
        return 0;
    }
    if (action == "throw" || action == "throwSaved" || action == "throwAlloc") {
        // Written (in a transaction, or committed at once), then stopped by
        // an exception half-way through the page.
        if (action != "throwSaved" && dbBegin() != 0) return 1;
        if (dbExec(sqlf("INSERT INTO ELQ_UserSessions (SessionID, UserName, Language) VALUES (?, ?, 'EN')",
                        "probe-" + action, sessionUser().UserName))
                .failed())
            return 1;
        outWrite("half a page\n");
        if (action == "throwAlloc") throw std::bad_alloc();
        throw std::runtime_error("probe failure");
    }
    if (action == "big") {
        // A small text, Size bytes of filler in one write, a small text again.
        std::string sizeText;
        getFormString("Size", sizeText, 20);
        long long size = 0;
        if (parseWhole(sizeText, 0, INT_MAX, size) != FieldState::Good) size = 0;
        outWrite("head|");
        outFlush();  // the small text waits in the stream's buffer
        // In pieces, as a page is printed.
        std::string_view filler = probeFiller(static_cast<size_t>(size));
        for (size_t at = 0; at < filler.size(); at += 8192) outRaw(filler.substr(at, 8192));
        outPrintf("|tail|%lld\n", size);
        return 0;
    }
    int rows = -1;
    dbQueryInt(sqlf("SELECT COUNT(*) FROM ELQ_UserSessions WHERE SessionID = 'probe-open'"), rows)
        .dropped("a failure shows as -1");
    outPrintf("in-transaction|%d\nrows|%d\nhits|%d\n", dbInTransaction() ? 1 : 0, rows,
              requestLocal<ProbeRequest>().hits);
    outRaw("user|" + sessionUser().UserName + "|" + sessionUser().Language + "|" + frameNames().FrameSet + "\n");
    outPrintf("words|%zu\n", currentWords().size());
    return 0;
}
// "open" and the throws write; every other request reads. The probe's one
// body tells them apart.
const ActionTable kActions("Action", {
    {"", Access::Read, Who::AnyUser, body},
    {"state", Access::Read, Who::AnyUser, body},
    {"big", Access::Read, Who::AnyUser, body},
    {"open", Writes::noEdit("test probe"), Who::AnyUser, body},
    {"throw", Writes::noEdit("test probe"), Who::AnyUser, body},
    {"throwSaved", Writes::noEdit("test probe"), Who::AnyUser, body},
    {"throwAlloc", Writes::noEdit("test probe"), Who::AnyUser, body},
});
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_Info", kActions); });
}
