// The template filler shared by every page, and the quoting and text helpers.
//
// A marker is '<', then '%' or '"', the name, optionally ':' and an argument,
// then '%' or '"', then one more character (the closing '>') that is dropped.
#include "Template.h"
#include "CFile.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ctime>

#include "Config.h"
#include "Log.h"
#include "Output.h"
#include "OutputRaw.h"
#include "RequestScope.h"
#include "Session.h"
#include "Upload.h"
#include "Words.h"

// The word number of a Tagg marker argument, 0 when it is not one.
unsigned wordNumber(std::string_view arg) {
    unsigned n = 0;
    if (arg.empty()) return 0;
    for (char c : arg) {
        if (c < '0' || c > '9') return 0;
        n = n * 10 + static_cast<unsigned>(c - '0');
    }
    return n;
}

namespace {
constexpr size_t kMarkerNameMax = 99;

bool isMarkerQuote(int c) { return c == '"' || c == '%'; }

// A character source over a file or a text.
class Source {
public:
    explicit Source(std::FILE* f) : file_(f) {}
    explicit Source(std::string_view t) : text_(t) {}
    int next() {
        if (file_) return std::getc(file_);
        return pos_ < text_.size() ? static_cast<unsigned char>(text_[pos_++]) : EOF;
    }
    bool isText() const { return !file_; }
    // A text's marker body after "<%": the name and the argument up to the
    // closing '%' or '"', taken at once with the '>' after it. false when the
    // text ends first (all of it taken).
    bool markerBody(std::string_view& name, std::string_view& arg) {
        size_t end = pos_;
        while (end < text_.size() && !isMarkerQuote(static_cast<unsigned char>(text_[end]))) ++end;
        if (end == text_.size()) {
            pos_ = end;
            return false;
        }
        std::string_view body = text_.substr(pos_, end - pos_);
        pos_ = std::min(text_.size(), end + 2);  // the closing quote and '>'
        size_t colon = body.find(':');
        name = body.substr(0, colon);
        arg = colon == std::string_view::npos ? std::string_view() : body.substr(colon + 1);
        return true;
    }
    // A text's characters up to the next marker (or its end), taken at
    // once; empty for a file.
    std::string_view plainRun() {
        if (file_) return {};
        // A '<' that opens no marker is plain text, and so is the character
        // after it, even a '<' (as the character-wise reading takes it).
        size_t end = pos_;
        for (;;) {
            end = text_.find('<', end);
            if (end == std::string_view::npos || end + 1 >= text_.size()) {
                end = text_.size();
                break;
            }
            if (isMarkerQuote(static_cast<unsigned char>(text_[end + 1]))) break;
            end += 2;
        }
        std::string_view run = text_.substr(pos_, end - pos_);
        pos_ = end;
        return run;
    }

private:
    std::FILE* file_ = nullptr;
    std::string_view text_;
    size_t pos_ = 0;
};

}  // namespace

// The markers every page has: words and the frame names.
bool printSharedMarker(std::string_view name, std::string_view arg) {
    const FrameNames& f = frameNames();
    if (name == "Tagg") printWord(wordNumber(arg));
    // The posted FrameSet may stand in markup, an attribute or a script
    // string: quoted for a script string, then for HTML, it is safe in each.
    else if (name == "FrameSet") outRaw(htmlQuote(scriptQuote(f.FrameSet)));
    else if (name == "Target_Main") outRaw(f.Target_Main);
    else if (name == "Target_Upper") outRaw(f.Target_Upper);
    else if (name == "Target_Nav") outRaw(f.Target_Nav);
    else if (name == "Frame_Main") outRaw(f.Frame_Main);
    else if (name == "Frame_Upper") outRaw(f.Frame_Upper);
    else return false;
    return true;
}

namespace {
void printMarker(std::string_view name, std::string_view arg, const MarkerTable& markers) {
    for (const auto& [markerName, printer] : markers) {
        if (markerName == name) {
            if (printer) printer(arg);
            return;
        }
    }
    printSharedMarker(name, arg);
}

// The request's page notice (see setPageNotice).
struct PageNotice {
    std::string html;
    bool pending = false;
};
PageNotice& notice() { return requestLocal<PageNotice>(); }

void printPendingNotice() {
    if (!notice().pending) return;
    notice().pending = false;
    outRaw(notice().html);
}

// Follows a page's own text to find the end of its <body ...> tag (a '>'
// inside a quoted attribute value does not end it) and prints the pending
// notice there.
class BodyTagWatch {
public:
    explicit BodyTagWatch(bool active) : active_(active) {}
    bool active() const { return active_; }
    void put(char c) {
        outRawChar(c);
        if (!active_) return;
        if (inBodyTag_) {
            if (quote_) {
                if (c == quote_) quote_ = 0;
            } else if (c == '"' || c == '\'') {
                quote_ = c;
            } else if (c == '>') {
                inBodyTag_ = false;
                active_ = false;
                printPendingNotice();
            }
            return;
        }
        char lower = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        static constexpr char kTag[] = "<body";
        matched_ = lower == kTag[matched_] ? matched_ + 1 : (lower == '<' ? 1 : 0);
        if (matched_ == 5) inBodyTag_ = true;
    }

private:
    bool active_;
    size_t matched_ = 0;
    bool inBodyTag_ = false;
    char quote_ = 0;
};

// Fills from in; a page (not a sub-template) prints the pending notice.
void fill(Source& in, const MarkerTable& markers, bool page) {
    BodyTagWatch out(page && notice().pending);
    int c;
    for (;;) {
        if (!out.active()) outRaw(in.plainRun());
        if ((c = in.next()) == EOF) break;
        if (c != '<') {
            out.put(static_cast<char>(c));
            continue;
        }
        int open = in.next();
        if (open == EOF) {
            out.put('<');
            return;
        }
        if (!isMarkerQuote(open)) {
            out.put('<');
            out.put(static_cast<char>(open));
            continue;
        }
        if (in.isText()) {
            std::string_view name, arg;
            if (!in.markerBody(name, arg)) return;
            if (name.size() <= kMarkerNameMax) printMarker(name, arg, markers);
            continue;
        }
        std::string name, arg;
        bool inArg = false;
        while ((c = in.next()) != EOF && !isMarkerQuote(c)) {
            if (!inArg && c == ':') {
                inArg = true;
                continue;
            }
            std::string& target = inArg ? arg : name;
            if (inArg || target.size() < kMarkerNameMax + 1) target.push_back(static_cast<char>(c));
        }
        if (c == EOF) return;
        in.next();  // the closing '>'
        if (name.size() <= kMarkerNameMax) printMarker(name, arg, markers);
    }
}

// The page shows the name asked for (for a full path its last component);
// the server's folders go only to the log.
void printMissing(const std::string& path, std::string_view shown, const MissingLine& missing = {}) {
    logLine("logfile.log", "KX_Global/Template", __LINE__, "cannot open " + path);
    if (missing) {
        missing(shown);
        return;
    }
    outWrite("<H5>Filen ");
    outRaw(htmlQuote(shown));
    outWrite(" kunde inte \xF6ppnas</H5>\n");
}

void printMissing(const std::string& path, const MissingLine& missing = {}) {
    size_t slash = path.find_last_of('/');
    printMissing(path, slash == std::string::npos ? std::string_view(path) : std::string_view(path).substr(slash + 1),
                 missing);
}

std::string templatePath(const std::string& fileName) {
    std::string folder;
    getProductConfig("MALLPATH", folder);
    return folder + fileName;
}

struct ExportFileSlot {
    FileWriter* file = nullptr;
};
}  // namespace

void printMissingTemplate(const std::string& path, const MissingLine& missing) { printMissing(path, missing); }

bool fillTemplatePath(const std::string& path, const MarkerTable& markers, const MissingLine& missing) {
    CFile f = openFile(path.c_str(), "rb");
    if (!f) {
        printMissing(path, missing);
        printPendingNotice();  // a failure shows even without its page
        return false;
    }
    Source in(f.get());
    fill(in, markers, true);
    printPendingNotice();
    return true;
}

bool fillTemplate(const std::string& fileName, const MarkerTable& markers) {
    // A name that is not one plain file name never opens a file outside MALLPATH.
    std::string path = templatePath(fileName);
    CFile f = isPlainFileName(fileName) ? openFile(path.c_str(), "rb") : nullptr;
    if (!f) {
        printMissing(path, fileName);
        printPendingNotice();  // a failure shows even without its page
        return false;
    }
    Source in(f.get());
    fill(in, markers, true);
    printPendingNotice();
    return true;
}

bool readTemplate(const std::string& fileName, std::string& buffer) {
    buffer.clear();
    std::string path = templatePath(fileName);
    CFile f = isPlainFileName(fileName) ? openFile(path.c_str(), "rb") : nullptr;
    if (!f) return false;
    char chunk[8192];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f.get())) > 0) buffer.append(chunk, n);
    return true;
}

bool loadTemplate(const std::string& fileName, std::string& buffer) {
    if (readTemplate(fileName, buffer)) return true;
    printMissing(templatePath(fileName), fileName);
    return false;
}

void fillTemplateText(std::string_view text, const MarkerTable& markers) {
    Source in(text);
    fill(in, markers, false);
}

std::vector<TemplatePiece> splitTemplateText(std::string_view text) {
    // As fill() reads a text: a run, then '<' and the marker's quote, then
    // its body; a marker that never closes ends the text.
    std::vector<TemplatePiece> pieces;
    Source in(text);
    for (;;) {
        std::string_view run = in.plainRun();
        if (!run.empty()) pieces.push_back({false, run, {}, {}});
        if (in.next() == EOF) break;
        in.next();
        std::string_view name, arg;
        if (!in.markerBody(name, arg)) break;
        if (name.size() <= kMarkerNameMax) pieces.push_back({true, {}, name, arg});
    }
    return pieces;
}

void setPageNotice(const Html& html) {
    notice().html = html.text();
    notice().pending = true;
}

void clearPageNotice() { notice() = PageNotice{}; }

namespace {
// Hands text to put in runs: the plain runs as they stand, each character
// that HTML gives a meaning as its entity.
template <class Put>
void quoteHtmlRuns(std::string_view text, Put&& put) {
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        const char* entity = nullptr;
        switch (text[i]) {
            case '"': entity = "&#34;"; break;
            case '\'': entity = "&#39;"; break;
            case '&': entity = "&amp;"; break;
            case '<': entity = "&lt;"; break;
            case '>': entity = "&gt;"; break;
            default: continue;
        }
        put(text.substr(from, i - from));
        put(std::string_view(entity));
        from = i + 1;
    }
    put(text.substr(from));
}
}  // namespace

// The quoted results are never cut: a cut could leave half an entity or a
// lone backslash, and std::string has no fixed limit to keep.
std::string htmlQuote(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    appendHtml(out, text);
    return out;
}

std::string htmlQuoteLong(std::string_view text) { return htmlQuote(text); }

std::string urlEncode(std::string_view text) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : text) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.' || c == '~') {
            out.push_back(static_cast<char>(c));
        } else {
            out.push_back('%');
            out.push_back(hex[c >> 4]);
            out.push_back(hex[c & 15]);
        }
    }
    return out;
}

std::string scriptQuote(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
            case '\'': out += "\\'"; break;
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            // Neither "</script" nor "<!--" can form inside a script string.
            case '<': out += "\\x3C"; break;
            default: out.push_back(c);
        }
    }
    return out;
}

void appendHtml(std::string& out, std::string_view text) {
    quoteHtmlRuns(text, [&out](std::string_view run) { out.append(run); });
}

void appendProtocolField(std::string& out, std::string_view text) {
    size_t from = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\t' && text[i] != '\n' && text[i] != '\r') continue;
        out.append(text.substr(from, i - from));
        out.push_back(' ');
        from = i + 1;
    }
    out.append(text.substr(from));
}

std::string protocolField(std::string_view text) {
    std::string out(text);
    for (char& c : out)
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    return out;
}

void printHtml(std::string_view text) {
    // Written in runs, without a copy of the text.
    quoteHtmlRuns(text, [](std::string_view run) { outRaw(run); });
}
void printScript(std::string_view text) { outRaw(scriptQuote(text)); }

void printTextLines(std::string_view text, size_t limit) {
    size_t printed = 0;
    for (char c : text) {
        if (c == '\n') outWrite("<br>\n");
        else if (c != '\r') outRaw(htmlQuote(std::string_view(&c, 1)));
        if (++printed == limit) {
            outWrite("...");
            return;
        }
    }
}

std::string& truncateText(std::string& text, int n) {
    if (n < 3) n = 3;
    if (text.size() > static_cast<size_t>(n)) {
        text.resize(static_cast<size_t>(n - 3));
        text += "...";
    }
    return text;
}

std::string& replaceChar(std::string& text, char from, char to) {
    for (char& c : text)
        if (c == from) c = to;
    return text;
}

std::string formatThousands(double value) {
    std::string plain = strPrintf("%.2f", value);
    std::string sign;
    if (!plain.empty() && plain[0] == '-') {
        sign = "-";
        plain.erase(0, 1);
    }
    size_t dot = plain.find('.');
    std::string whole = plain.substr(0, dot), rest = dot == std::string::npos ? "" : plain.substr(dot);
    std::string grouped;
    for (size_t i = 0; i < whole.size(); ++i) {
        if (i > 0 && (whole.size() - i) % 3 == 0) grouped.push_back(' ');
        grouped.push_back(whole[i]);
    }
    return sign + grouped + rest;
}

std::string formatGroupedNumber(double value) {
    std::string text = value < 0 ? "-" : "&nbsp;";
    double magnitude = std::floor(std::fabs(value) + 0.5);
    // Beyond 64 bits the figure is meaningless; keep the largest one.
    unsigned long long whole = magnitude >= 1.8e19 ? 18000000000000000000ULL
                                                   : static_cast<unsigned long long>(magnitude);
    std::vector<unsigned> groups;
    do {
        groups.push_back(static_cast<unsigned>(whole % 1000));
        whole /= 1000;
    } while (whole > 0);
    text += std::to_string(groups.back());
    for (size_t i = groups.size() - 1; i-- > 0;) text += strPrintf("&nbsp;%03u", groups[i]);
    return text;
}

void printGroupedNumber(double value) { outRaw(formatGroupedNumber(value)); }

int randomInt(int low, int high) { return low + std::rand() % (high - low + 1); }

void printRandomText() {
    static const char alphabet[] = "BCDFGHJKLMNPQRSTVWXZbcdfghjklmnpqrstvwxzAOUEIYaoueiy0123456789";
    std::srand(static_cast<unsigned>(std::time(nullptr)));
    for (int i = 0; i < 10; ++i) outRawChar(alphabet[randomInt(0, 61)]);
}

FileWriter*& exportFile() { return requestLocal<ExportFileSlot>().file; }
