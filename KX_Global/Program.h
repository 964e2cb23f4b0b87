// The common request flow of a program's handler: session check, the check
// of writes, uploads, content type, words, the program's body, free, close.
//
//   int main(int argc, char** argv) {
//       return runCgi(argc, argv, [] { return runRequest("KX_Info", printPage); });
//   }
#pragma once
#include <string_view>

#include "RequestScope.h"

using RequestBody = int (*)();
using RequestTest = bool (*)();

struct RequestOptions {
    // Applet programs: when HTTP_COOKIE is empty, the cookie text is taken
    // from the form field Cookie (up to 499 characters).
    bool cookieFromForm = false;
    // The body prints its own header (a content type and page, or only a
    // Location header); no content type is printed before it.
    bool ownHeader = false;
    // Load the program's words (with the shared key) after the check.
    bool loadWords = true;
    // The program takes uploaded files: after the session check the file
    // parts are stored in the upload folder. Other programs store none.
    bool takesUploads = false;
    // True when the request asks the program to write. Such a request is
    // refused unless it comes by POST. (Every POST whose Origin or Referer
    // names another host is refused, whatever it asks.)
    RequestTest writes = nullptr;
    // Prints the answer to a refused request, its header included when
    // ownHeader is set; by default a page with the refusal word.
    RequestBody refusal = nullptr;
};

// The header of a line-protocol answer: Windows-1252 plain text that the
// browser never reads as markup.
void printProtocolHeader();

// Runs the flow. Returns 0 when the check failed (its redirect was the whole
// answer) or the request was refused, else the body's result. The
// connection and words are released at the end in either case.
int runRequest(std::string_view wordKey, RequestBody body, const RequestOptions& options = {});
