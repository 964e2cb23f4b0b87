// The common request flow that serves every program: session check, the
// check of writes and rights, uploads, content type, words, the row's
// handler, free, close. A program names its requests in an action table
// (Actions.h) and hands it to runActions; this header holds what the flow
// and the handlers share.
//
//   const ActionTable kActions{"Action", {
//       {"", Access::Read, Who::AnyUser, printList},
//       {"saveItem", Writes::stamped(), Who::Administrator, saveItem},
//   }, Refusal{printListRefused}};
//   int main(int argc, char** argv) {
//       return runCgi(argc, argv, [] { return runActions("KX_Info", kActions); });
//   }
#pragma once
#include <string_view>
#include <vector>

#include "RequestScope.h"

using RequestBody = int (*)();

struct RequestOptions {
    // Applet programs: when HTTP_COOKIE is empty, the cookie text is taken
    // from the field Cookie of a posted url-encoded body (up to 499
    // characters), never from the query string.
    bool cookieFromForm = false;
    // The handlers print their own header (a content type and page, or only
    // a Location header); no content type is printed before them. A refusal
    // gets its header from the flow whatever this says.
    bool ownHeader = false;
    // Load the program's words (with the shared key) after the check.
    bool loadWords = true;
    // The program takes uploaded files: after the session check the file
    // parts are stored in the upload folder. Other programs store none.
    bool takesUploads = false;
};

// The header of a line-protocol answer: Windows-1252 plain text that the
// browser never reads as markup.
void printProtocolHeader();

// The runtime's own answer to a refused or unknown request: a bare page with
// the refusal word.
void printRefusalPage();

// The runtime's own refusal in the line protocol: the error lines with the
// refusal word.
void printRefusalLines();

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
