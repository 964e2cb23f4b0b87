// Where a request's body comes from and where its answer goes: standard
// input and output for a CGI process, the request's FastCGI streams in a
// worker (Worker.cpp switches them per request).
#pragma once
#include <cstddef>
#include <sys/types.h>

// Reads up to size bytes of the request body; 0 at its end, -1 on error.
ssize_t requestRead(char* buffer, size_t size);
// Writes the whole answer text; false when the client went away.
bool requestWrite(const char* data, size_t size);

// The streams of the request a worker serves (FCGX_Stream*), or null for
// standard input and output; fd and requestId name the connection and the
// request, for large answers written as records of their own.
void setRequestStreams(void* in, void* out, int fd = -1, int requestId = 0);

// True when the web server has given up the current request: its client
// went away and lighttpd closed the request's connection (a FastCGI worker
// only; a CGI process is ended by the server instead).
bool requestClientGone();
