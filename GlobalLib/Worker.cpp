// The FastCGI request loop of worker mode.
#include "Worker.h"

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcgiapp.h>
#include <malloc.h>
#include <string>
#include <sys/prctl.h>
#include <unistd.h>
#include <string_view>
#include <vector>

#include "Db.h"
#include "Output.h"
#include "RequestIo.h"
#include "RequestScope.h"

extern char** environ;

namespace {
bool g_worker = false;

// The environment the process was started with (the web server's
// bin-environment): every request starts from it again.
std::vector<std::string> g_startEnvironment;

void captureStartEnvironment() {
    g_startEnvironment.clear();
    for (char** e = environ; e && *e; ++e) g_startEnvironment.emplace_back(*e);
}

// The environment in force: owned here, so that replacing it per request
// leaks nothing (setenv keeps every value it was ever given). Never
// destroyed: environ points into it until the process is gone, and
// libraries read it in their exit handlers.
struct Environment {
    std::vector<std::string> strings;
    std::vector<char*> array;
};
Environment& currentEnvironment() {
    static Environment* environment = new Environment;
    return *environment;
}

// Makes the process environment the start environment plus the request's
// variables (a request's value wins): nothing a previous request set remains.
void applyRequestEnvironment(char** requestEnv) {
    std::vector<std::string> strings = g_startEnvironment;
    for (char** e = requestEnv; e && *e; ++e) {
        const char* eq = std::strchr(*e, '=');
        if (!eq || eq == *e) continue;
        std::string_view name(*e, static_cast<size_t>(eq - *e + 1));  // with '='
        bool replaced = false;
        for (std::string& s : strings)
            if (s.starts_with(name)) {
                s = *e;
                replaced = true;
            }
        if (!replaced) strings.emplace_back(*e);
    }
    std::vector<char*> array;
    array.reserve(strings.size() + 1);
    for (std::string& s : strings) array.push_back(s.data());
    array.push_back(nullptr);
    environ = array.data();
    currentEnvironment().strings.swap(strings);
    currentEnvironment().array.swap(array);
}

// Free heap a worker keeps between requests before it gives it back.
constexpr size_t kKeptFree = 8 * 1024 * 1024;

// After a request that left much of the heap free (a big form's body and
// entries, a long answer: glibc keeps blocks in the heap once it has seen
// large ones freed), the free pages go back to the system, so a worker's
// size stays what it was before the request.
void trimHeap() {
    struct mallinfo2 info = ::mallinfo2();
    if (info.fordblks > kKeptFree) ::malloc_trim(0);
}
}  // namespace

bool startedAsWorker() { return FCGX_IsCGI() == 0; }
bool isWorker() { return g_worker; }

int runWorker(const std::function<int()>& serveOne) {
    if (FCGX_Init() != 0) return 1;
    // A client that goes away mid-answer must not end the process; the web
    // server that started it going away must.
    std::signal(SIGPIPE, SIG_IGN);
    ::prctl(PR_SET_PDEATHSIG, SIGTERM);
    g_worker = true;
    captureStartEnvironment();
    dbKeepConnection(true);

    FCGX_Request request;
    if (FCGX_InitRequest(&request, 0, 0) != 0) return 1;
    while (FCGX_Accept_r(&request) >= 0) {
        applyRequestEnvironment(request.envp);
        setRequestStreams(request.in, request.out, request.ipcFd, request.requestId);
        // TZ may differ from the last request's: the zone is read anew.
        ::tzset();
        // A request whose client has gone (lighttpd closes its connection
        // then) is dropped unread: nothing queued for a departed client
        // keeps the worker busy.
        if (!requestClientGone()) {
            int status = serveOne();
            outFlush();
            FCGX_SetExitStatus(status, request.out);
        }
        setRequestStreams(nullptr, nullptr);
        FCGX_Finish_r(&request);
        applyRequestEnvironment(nullptr);
        // After the answer is sent: nothing of this request reaches the next.
        endRequestScope();
        outReset();
        dbEndRequest();
        trimHeap();
    }
    dbKeepConnection(false);
    dbClose();
    return 0;
}
