// The page doors take Html, literals and numbers only: a runtime text must
// not compile into outWrite, outChar or outPrintf.
#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <type_traits>

#include "Html.h"
#include "Output.h"

namespace {
template <class T>
concept Writable = requires(T t) { outWrite(t); };
template <class... Args>
concept Printable = requires(Args... a) { outPrintf(a...); };

static_assert(!Writable<std::string>);
static_assert(!Writable<const std::string&>);
static_assert(!Writable<std::string_view>);
static_assert(!Writable<const char*>);
static_assert(!Writable<char*>);
static_assert(Writable<Html>);
static_assert(Writable<Literal>);
static_assert(!std::is_constructible_v<Literal, const char*>);
static_assert(!std::is_constructible_v<Literal, std::string>);
// A format is a literal: a runtime one does not make a NumberFormat.
static_assert(!Printable<const char*, int>);
static_assert(!Printable<std::string, int>);
static_assert(!std::is_constructible_v<NumberFormat<int>, const char*>);
// Conversions that take text or characters are refused at compile time.
template <class... Args>
consteval bool formatAccepted(const char* f, Args...) {
    char kinds[16] = {};
    size_t n = 0;
    return outdetail::numberConversions(f, kinds, n) && n == sizeof...(Args);
}
static_assert(formatAccepted("%d %.2f %lld %zu %02d%%", 1, 2.0, 3LL, size_t{4}, 5));
static_assert(!formatAccepted("%s", "x"));
static_assert(!formatAccepted("%c", 'x'));
static_assert(!formatAccepted("%n", 0));
static_assert(!formatAccepted("%*d", 1, 2));
static_assert(outdetail::numberKind<const char*>() == 0);
static_assert(outdetail::numberKind<char>() == 0);
static_assert(outdetail::numberKind<std::string>() == 0);
}  // namespace

TEST(OutputDoors, NumbersAndHtmlWriteAsBefore) {
    outCapture(true);
    outWrite("<p>");
    outPrintf("%d|%.2f|%lld|%zu|%02d%%", -3, 1.5, 7LL, size_t{9}, 4);
    outWrite(htmlf("?", "a<b&\"c"));
    outChar('\n');
    EXPECT_EQ(outTakeBuffer(), "<p>-3|1.50|7|9|04%a&lt;b&amp;&#34;c\n");
    outReset();
}
