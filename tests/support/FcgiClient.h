// A FastCGI web server in miniature, for tests: starts a program as a
// FastCGI application on its own listen socket (as lighttpd's mod_fastcgi
// does: the socket on standard input) and sends it requests one by one.
#pragma once
#include <map>
#include <string>
#include <sys/types.h>

namespace kxtest {

class FcgiWorker {
public:
    // Starts executable in workDir with exactly the environment env.
    FcgiWorker(const std::string& executable, const std::string& workDir,
               const std::map<std::string, std::string>& env);
    ~FcgiWorker();
    FcgiWorker(const FcgiWorker&) = delete;
    FcgiWorker& operator=(const FcgiWorker&) = delete;

    bool started() const { return pid_ > 0; }
    pid_t pid() const { return pid_; }
    // True while the process has not ended.
    bool alive();
    // Ends the process as the web server does (SIGTERM) and returns its wait
    // status; -1 when it had ended already.
    int stop();

    // One request: the parameters and the body. Returns false when the
    // worker could not be reached or ended before its answer was complete.
    // output: the program's standard output; status: its application status.
    bool request(const std::map<std::string, std::string>& params, const std::string& body, std::string& output,
                 int& status);

    // Sends one request whole and leaves at once, as lighttpd does for a
    // client that went away: the connection is closed without an answer.
    bool sendAndLeave(const std::map<std::string, std::string>& params, const std::string& body);

private:
    // Connects and sends one request; the connection, or -1.
    int send(const std::map<std::string, std::string>& params, const std::string& body);

    std::string socketPath_;
    std::string dir_;
    pid_t pid_ = -1;
    size_t lastAnswer_ = 0;
};

}  // namespace kxtest
