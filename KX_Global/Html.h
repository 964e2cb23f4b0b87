// Text for a page, escaped by construction. An Html value is markup that may
// be written as it is; htmlf() makes one from a literal format whose '?'
// placeholders take typed arguments ("??" is a literal '?', as in a link's
// query): texts are always escaped (" ' & < >),
// numbers print as numbers, and only Html values enter as markup. Markup
// from anywhere else needs the visible call trustedHtml().
//
//   outHtml(htmlf("<td class=\"?\">?</td>", rowClass, customer.name));
#pragma once
#include <functional>
#include <string>
#include <string_view>
#include <type_traits>

class Html;

namespace htmldetail {
consteval size_t countPlaceholders(const char* s) {
    size_t n = 0;
    for (; *s; ++s) {
        if (*s != '?') continue;
        if (s[1] == '?') ++s;
        else ++n;
    }
    return n;
}
}  // namespace htmldetail

// A literal format whose placeholder count matches its arguments (checked
// at compile time).
template <class... Args>
struct HtmlFormatString {
    const char* text;
    template <size_t N>
    consteval HtmlFormatString(const char (&s)[N]) : text(s) {
        if (htmldetail::countPlaceholders(s) != sizeof...(Args))
            throw "HTML format: placeholder count differs from the argument count";
    }
};
template <class... Args>
using HtmlFormat = HtmlFormatString<std::type_identity_t<Args>...>;

class Html {
public:
    Html() = default;
    const std::string& text() const { return text_; }
    bool empty() const { return text_.empty(); }

    template <class... Args>
    Html& append(HtmlFormat<Args...> format, const Args&... args) {
        const char* p = format.text;
        (appendPiece(p, args), ...);
        appendLiteral(p);
        return *this;
    }
    Html& operator+=(const Html& other) {
        text_ += other.text_;
        return *this;
    }

private:
    friend Html trustedHtml(std::string_view markup);
    void appendLiteral(const char*& p);  // up to the next placeholder (consumed) or the end
    template <class T>
    void appendPiece(const char*& p, const T& arg) {
        appendLiteral(p);
        appendArg(arg);
    }
    void appendArg(std::string_view s);
    void appendArg(const std::string& s) { appendArg(std::string_view(s)); }
    void appendArg(const char* s) { appendArg(std::string_view(s ? s : "")); }
    void appendArg(int v);
    void appendArg(long v);
    void appendArg(long long v);
    void appendArg(unsigned v);
    void appendArg(unsigned long v);
    void appendArg(double v);
    void appendArg(const Html& h) { text_ += h.text_; }
    void appendArg(bool) = delete;
    void appendArg(char) = delete;

    std::string text_;
};

template <class... Args>
Html htmlf(HtmlFormat<Args...> format, const Args&... args) {
    Html h;
    h.append<Args...>(format, args...);
    return h;
}

// Markup the caller vouches for (a template's own text, a value made by
// the runtime): the one way a plain string becomes Html.
Html trustedHtml(std::string_view markup);

// A text inside a script's string literal, as scriptQuote gives it (\ ' "
// escaped, line ends as \n, "<" as "\x3C": nothing in it ends the string or
// the script).
Html scriptString(std::string_view text);

// A user's text, escaped, with each line feed as "<br>" (a CR stays as it is).
Html htmlLines(std::string_view text);

// Writes the markup to the answer (the page door for text made at run time;
// Output.h's outWrite takes only literals besides).
void outHtml(const Html& html);
inline void outWrite(const Html& html) { outHtml(html); }

// What printer writes to the page, taken as Html instead of sent: everything
// a printer writes goes through the page doors (Html or literals), so what
// it wrote is Html already. For lists printed once and shown many times.
Html capturePage(const std::function<void()>& printer);
