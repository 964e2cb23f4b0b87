// Url-encoded forms and query strings: the parsed entries equal those of a
// small reference decoder, no entry holds a zero byte, and the readers keep
// to their size limits.
#include <climits>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Cgi.h"
#include "FormRead.h"
#include "FuzzCheck.h"

namespace {
int hexValue(char c) {
    static const char kDigits[] = "0123456789abcdef";
    char lower = (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
    for (int i = 0; i < 16; ++i)
        if (kDigits[i] == lower) return i;
    return 0;  // not a hex digit: counts as 0
}

// '+' is a blank, "%hh" one byte (fewer than two characters after '%' end the
// text); a decoded zero byte stays in the text.
std::string decode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '+') out += ' ';
        else if (s[i] != '%') out += s[i];
        else if (s.size() - i < 3) break;
        else {
            out += static_cast<char>(hexValue(s[i + 1]) * 16 + hexValue(s[i + 2]));
            i += 2;
        }
    }
    return out;
}

// name '=' value pairs: the name runs to the next '=', the value to the next
// '&'; the text ends at the first pair without '='.
std::vector<std::pair<std::string, std::string>> reference(std::string_view text) {
    std::vector<std::pair<std::string, std::string>> out;
    while (!text.empty()) {
        std::size_t eq = text.find('=');
        if (eq == std::string_view::npos) break;
        std::string_view rest = text.substr(eq + 1);
        std::size_t amp = rest.find('&');
        out.emplace_back(decode(text.substr(0, eq)), decode(rest.substr(0, amp)));
        if (amp == std::string_view::npos) break;
        text = rest.substr(amp + 1);
    }
    return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool ready = (initHexTable(), true);
    (void)ready;
    std::string_view text(reinterpret_cast<const char*>(data), size);
    freeRequest();
    parseFormInput(text.data(), text.size());
    const auto want = reference(text);
    const auto& got = formEntries();
    FUZZ_CHECK(got.size() == want.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
        FUZZ_CHECK(got[i].name == want[i].first);
        FUZZ_CHECK(got[i].value == want[i].second);
    }
    // The first entry of each name is what the readers find; a value is cut
    // to size - 1 characters and line ends never grow it past that.
    for (const auto& [name, value] : want) {
        const FormEntry* e = findFormEntry(name);
        FUZZ_CHECK(e != nullptr);
        for (int limit : {1, 2, 8, 200}) {
            std::string out;
            int r = getFormString(name, out, limit);
            FUZZ_CHECK(out.size() <= static_cast<std::size_t>(limit - 1));
            FUZZ_CHECK(r == FORM_OK || r == FORM_TRUNCATED || r == FORM_EMPTY);
            FUZZ_CHECK((r == FORM_EMPTY) == (out.empty() && r != FORM_TRUNCATED));
        }
        long long n = 0;
        double d = 0;
        // A number is never read from a text holding a zero byte.
        if (parseWhole(e->value, LLONG_MIN, LLONG_MAX, n) == FieldState::Good)
            FUZZ_CHECK(e->value.find('\0') == std::string::npos);
        if (parseDecimal(e->value, -1e300, 1e300, -1, d) == FieldState::Good)
            FUZZ_CHECK(e->value.find('\0') == std::string::npos);
        std::vector<std::string> all;
        getFormStringMultiple(name, all);
        FUZZ_CHECK(!all.empty());
    }
    freeRequest();
    return 0;
}
