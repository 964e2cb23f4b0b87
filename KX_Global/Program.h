// The common request flow of a program's handler: session check, the check
// of writes, uploads, content type, words, the program's body, free, close.
//
//   const RequestKinds kRequests = {{"Action", {"", "showList"}, {"saveItem", "deleteItem"}}};
//   int main(int argc, char** argv) {
//       return runCgi(argc, argv, [] { return runRequest("KX_Info", kRequests, printPage); });
//   }
#pragma once
#include <string_view>
#include <vector>

#include "RequestScope.h"

using RequestBody = int (*)();

// One field that tells a program's requests apart, with the values of it
// that only read and those that write. An absent field counts as "". The
// two lists hold exactly the values the program serves: a value in neither
// is answered with status 400 and the program's error before the program
// runs.
struct RequestField {
    std::string_view name;
    std::vector<std::string_view> reads;
    std::vector<std::string_view> writes;
};

// What a program declares about its requests. A request only reads when
// every entry of every field named here holds one of that field's reads;
// every other request is a write, refused unless it comes by POST with no
// foreign Origin or Referer. An empty declaration has no reads at all.
struct RequestKinds {
    std::vector<RequestField> fields;
    // Set only by readOnlyRequests(): the program writes nothing at all.
    bool allRead = false;
};

// The declaration of a program none of whose requests writes.
RequestKinds readOnlyRequests();

// True when the current request is a read by the declaration.
bool isReadRequest(const RequestKinds& kinds);
// True when a declared field of the current request holds a value in
// neither of its lists (an absent field counts as ""): a request the
// program does not serve, answered with status 400 and its error.
bool isUnknownRequest(const RequestKinds& kinds);

struct RequestOptions {
    // Applet programs: when HTTP_COOKIE is empty, the cookie text is taken
    // from the field Cookie of a posted url-encoded body (up to 499
    // characters), never from the query string.
    bool cookieFromForm = false;
    // The body prints its own header (a content type and page, or only a
    // Location header); no content type is printed before it.
    bool ownHeader = false;
    // Load the program's words (with the shared key) after the check.
    bool loadWords = true;
    // The program takes uploaded files: after the session check the file
    // parts are stored in the upload folder. Other programs store none.
    bool takesUploads = false;
    // Prints the answer to a refused write or to a request the program does
    // not serve, its header included when ownHeader is set (the runtime has
    // printed "Status: 403" or "Status: 400" before it); by default a page
    // with the refusal word.
    RequestBody refusal = nullptr;
    // True when the request is answered in the line protocol: the answer
    // while the database is away is then its error lines.
    bool (*lineProtocol)() = nullptr;
};

// The header of a line-protocol answer: Windows-1252 plain text that the
// browser never reads as markup.
void printProtocolHeader();

// The runtime's own answer to a refused or unknown request: a bare page with
// the refusal word.
void printRefusalPage();

// The answer to a request whose page parameters do not read (a number or
// code that is malformed or out of its range): what the handler printed is
// dropped and the request is answered as one the program does not serve,
// status 400 with its error; no further handler of the request runs. Page
// parameters are read strictly, an absent one taking its default:
//
//   FormCheck check;
//   req.projectId = check.integer("ProjectID", 0, INT_MAX, Need::Optional).value_or(0);
//   if (!check.ok()) return answerBadRequest();
int answerBadRequest();

// Runs the flow. Returns 0 when the check failed (its redirect was the whole
// answer) or the request was refused or unknown, else the body's result. The
// connection and words are released at the end in either case.
//
// With KX_LIST_REQUESTS set in the environment the program prints its
// declaration instead ("read|Field|value", "write|Field|value", or
// "all-read") and serves nothing.
int runRequest(std::string_view wordKey, const RequestKinds& kinds, RequestBody body,
               const RequestOptions& options = {});
