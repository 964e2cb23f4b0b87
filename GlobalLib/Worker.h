// Worker mode: a program started by the web server as a FastCGI application
// serves request after request in one process, keeping its database
// connection. Started as plain CGI it serves the one request of its process.
#pragma once
#include <functional>

// True when standard input is a FastCGI listen socket.
bool startedAsWorker();
// True while the process serves requests as a worker.
bool isWorker();

// Accepts requests until the web server closes the socket or ends the
// process. For each one the process environment holds exactly the startup
// environment plus the request's variables, the request streams replace
// standard input and output, and after it every piece of request state
// (request scope, output buffer, open transaction) is dropped. Returns the
// process exit code. Each request's result is its FastCGI application status.
int runWorker(const std::function<int()>& serveOne);
