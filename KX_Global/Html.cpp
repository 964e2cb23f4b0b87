// Text for a page, escaped by construction (see Html.h).
#include "Html.h"

#include <cstdio>

#include "Output.h"
#include "OutputRaw.h"
#include "Template.h"

void Html::appendLiteral(const char*& p) {
    for (;;) {
        const char* start = p;
        while (*p && *p != '?') ++p;
        text_.append(start, p);
        if (*p != '?') return;
        if (p[1] != '?') {
            ++p;  // a placeholder
            return;
        }
        text_ += '?';  // "??" is a literal question mark
        p += 2;
    }
}

void Html::appendArg(std::string_view s) { text_ += htmlQuote(s); }
void Html::appendArg(int v) { text_ += std::to_string(v); }
void Html::appendArg(long v) { text_ += std::to_string(v); }
void Html::appendArg(long long v) { text_ += std::to_string(v); }
void Html::appendArg(unsigned v) { text_ += std::to_string(v); }
void Html::appendArg(unsigned long v) { text_ += std::to_string(v); }
// Doubles always print with two decimals, e.g. 7.5 as "7.50".
void Html::appendArg(double v) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.2f", v);
    text_ += buf;
}

Html trustedHtml(std::string_view markup) {
    Html h;
    h.text_ = std::string(markup);
    return h;
}

// Escapes each line through htmlf and puts "<br>" after every line feed, but not after the last
// segment: "a\nb" becomes "a<br>b", and a trailing line feed leaves an empty last segment.
Html htmlLines(std::string_view text) {
    Html lines;
    size_t start = 0;
    for (size_t at; (at = text.find('\n', start)) != std::string_view::npos; start = at + 1)
        lines += htmlf("?<br>", text.substr(start, at - start));
    lines += htmlf("?", text.substr(start));
    return lines;
}

void outHtml(const Html& html) { outRaw(html.text()); }

Html scriptString(std::string_view text) { return trustedHtml(scriptQuote(text)); }

// Flushes first so that output written before this call is not captured, then takes what printer
// wrote and turns capturing off again.
Html capturePage(const std::function<void()>& printer) {
    outFlush();
    outCapture(true);
    printer();
    std::string taken = outTakeBuffer();
    outCapture(false);
    return trustedHtml(taken);  // written through the page doors only
}
