// The common request flow below the action tables: the reads and writes a
// request may name, and the flow that checks them, refuses and runs.
// Programs use Actions.h; this is the tables' and the tests' own.
#pragma once
#include <string_view>
#include <vector>

#include "Program.h"

// One field that tells a program's requests apart, with the values of it
// that only read and those that write. An absent field counts as "". A value
// in neither list is answered with status 400 before the program runs.
struct RequestField {
    std::string_view name;
    std::vector<std::string_view> reads;
    std::vector<std::string_view> writes;
};

// A request only reads when every entry of every field named here holds one
// of that field's reads; every other request is a write, refused unless it
// comes by POST with no foreign Origin or Referer.
struct RequestKinds {
    std::vector<RequestField> fields;
    // Set only by readOnlyRequests(): the program writes nothing at all.
    bool allRead = false;
};

RequestKinds readOnlyRequests();

// True when the current request is a read by the declaration.
bool isReadRequest(const RequestKinds& kinds);
// True when a declared field of the current request holds a value in
// neither of its lists (an absent field counts as "").
bool isUnknownRequest(const RequestKinds& kinds);

// What the tables tell the flow about the current request.
struct FlowHooks {
    // After the session check and the declaration's checks, before any
    // header: false refuses the request with 403.
    bool (*permit)() = nullptr;
    // True when the request is answered in the line protocol: a refusal's
    // header, the outage and fault answers follow it.
    bool (*lineProtocol)() = nullptr;
    // Prints the body of a refused or unknown request (the flow has printed
    // its status and header); null: the runtime's refusal.
    void (*refuse)(bool unknown) = nullptr;
};

// Runs the flow. Returns 0 when the check failed (its redirect was the whole
// answer) or the request was refused or unknown, else the body's result. The
// connection and words are released at the end in either case.
int runRequestFlow(std::string_view wordKey, const RequestKinds& kinds, RequestBody body,
                   const RequestOptions& options, const FlowHooks& hooks);

// True once answerBadRequest() has answered the request: the flow runs no
// further handler of it.
bool answeredBadRequest();
