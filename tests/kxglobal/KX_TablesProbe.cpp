// A test-only program served from two action tables: each row prints its
// name, so a test sees which rows a request ran.
#include "Actions.h"
#include "KX_Global.h"

namespace {
const ActionTable kFirst("First", {
    {"", Access::Read, Who::AnyUser, [] { outWrite("first\n"); return 0; }},
    {"bad", Access::Read, Who::AnyUser,
     [] {
         outWrite("first-bad\n");
         return answerBadRequest();
     }},
});
const ActionTable kSecond("Second", {
    {"", Access::Read, Who::AnyUser, [] { outWrite("second\n"); return 0; }},
});
}  // namespace

int main(int argc, char** argv) {
    return runCgi(argc, argv, [] { return runActions("KX_Probe", {&kFirst, &kSecond}); });
}
