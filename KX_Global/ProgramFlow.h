// The common request flow with a rights check between the request's
// declaration and its body (used by the action tables).
#pragma once
#include "Program.h"

// Runs the flow of runRequest; permit (when given) runs after the session
// check and the declaration's checks, before any header: false refuses the
// request with 403 as a refused write is refused.
int runRequestFlow(std::string_view wordKey, const RequestKinds& kinds, RequestBody body,
                   const RequestOptions& options, bool (*permit)());

// True once answerBadRequest() has answered the request: the flow runs no
// further handler of it.
bool answeredBadRequest();
