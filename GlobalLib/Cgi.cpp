// Process entry, url-encoded parsing and the form readers.
#include "Cgi.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <unistd.h>

#include "CodePage.h"
#include "Config.h"
#include "Output.h"
#include "OutputRaw.h"
#include "RequestIo.h"
#include "RequestScope.h"
#include "Upload.h"
#include "Worker.h"

namespace {
// The request as captured: its environment, upload rules and form.
struct CgiRequestState {
    CgiEnvironment env;
    UploadRules rules;
    std::vector<FormEntry> entries;
    // Where the last named search of the form left off.
    std::string searchName;
    size_t searchNext = 0;
    // The body waits unread until the program's limit is known (the flow
    // reads it first thing, any form reader otherwise).
    bool bodyPending = false;
    BodyLimit limit = BodyLimit::configured();
    bool answersLargeBody = false;
    // The session is checked before a byte of the body is read.
    bool bodyAfterSession = false;
    // Over the maximum and left unread: the query string is the form.
    bool bodyRefused = false;
    // Why the request is refused: the entry answers it in place of the
    // handler's page (Refusal::None while it may be served).
    enum class Refusal { None, TooLarge, TooManyFields, Unreadable, MediaType, ClientGone, Listed } refusal = Refusal::None;
    // KX_LIST_REQUESTS: the program lists what it serves and the body it
    // takes instead of serving (see Cgi.h).
    bool listing = false;
};
CgiRequestState& request() { return requestLocal<CgiRequestState>(); }
std::vector<FormEntry>& form();
// The media type of a Content-Type value: the text before its parameters
// (";charset=...", ";boundary=..."), without the blanks around it.
std::string_view mediaType(std::string_view contentType) {
    std::string_view t = contentType.substr(0, contentType.find(';'));
    while (!t.empty() && (t.front() == ' ' || t.front() == '\t')) t.remove_prefix(1);
    while (!t.empty() && (t.back() == ' ' || t.back() == '\t')) t.remove_suffix(1);
    return t;
}

int g_hex[256];

using Refusal = CgiRequestState::Refusal;

constexpr long long kDefaultMaxRequest = 10000000;
constexpr long long kFormRoom = 1000000;
// Result of a form reader: more fields than the request may carry.
constexpr int kTooManyFields = 3;

std::string readIniString(const char* file, const char* key) {
    std::string value;
    readIniEntry(file, key, value);
    return value;
}

void readUploadRules(const CgiOptions& options) {
    const char* file = "CgiUpload.ini";
    request().rules = UploadRules{};
    request().rules.overwrite = readIniString(file, "UPLOAD_OVERWRITE") == "1";
    request().rules.keepName = readIniString(file, "UPLOAD_KEEP_NAME") == "1";
    std::string max = readIniString(file, "UPLOAD_MAX_SIZE");
    if (!max.empty()) request().rules.maxSize = std::strtoll(max.c_str(), nullptr, 10);
    request().rules.path = readIniString(file, "UPLOAD_PATH").substr(0, 63);
    std::string newName = readIniString(file, "UPLOAD_NEW_NAME").substr(0, 63);
    if (!newName.empty()) request().rules.newName = newName;
    request().rules.keepExt = !options.ignoreUploadKeepExt && readIniString(file, "UPLOAD_KEEP_EXT") == "1";
    std::string maxFiles = readIniString(file, "UPLOAD_MAX_FILES");
    if (!maxFiles.empty()) request().rules.maxFiles = std::atoi(maxFiles.c_str());
    std::string maxRequest = readIniString(file, "REQUEST_MAX_SIZE");
    if (!maxRequest.empty())
        request().rules.maxRequest = std::strtoll(maxRequest.c_str(), nullptr, 10);
    else if (request().rules.maxSize > kDefaultMaxRequest - kFormRoom)
        request().rules.maxRequest = request().rules.maxSize + kFormRoom;  // an allowed upload and its form fit
    std::string maxFields = readIniString(file, "FORM_MAX_FIELDS");
    if (!maxFields.empty()) {
        long long n = std::strtoll(maxFields.c_str(), nullptr, 10);
        request().rules.maxFields = n < 1 ? 1 : static_cast<size_t>(n);
    }
}

// CONTENT_LENGTH as a number: 0 when empty, not a number or negative; a
// value past the range of long long saturates (and is refused as too long).
long long parseContentLength(const std::string& text) {
    errno = 0;
    long long n = std::strtoll(text.c_str(), nullptr, 10);
    if (errno == ERANGE && n > 0) return LLONG_MAX;
    return n > 0 ? n : 0;
}

void captureEnvironment() {
    CgiEnvironment& e = request().env;
    copyEnv(e.SERVER_SOFTWARE, "SERVER_SOFTWARE");
    copyEnv(e.SERVER_NAME, "SERVER_NAME");
    copyEnv(e.GATEWAY_INTERFACE, "GATEWAY_INTERFACE");
    copyEnv(e.SERVER_PROTOCOL, "SERVER_PROTOCOL");
    copyEnv(e.SERVER_PORT, "SERVER_PORT");
    copyEnv(e.REQUEST_METHOD, "REQUEST_METHOD");
    copyEnv(e.PATH_INFO, "PATH_INFO");
    copyEnv(e.PATH_TRANSLATED, "PATH_TRANSLATED");
    copyEnv(e.SCRIPT_NAME, "SCRIPT_NAME");
    copyEnv(e.QUERY_STRING, "QUERY_STRING");
    copyEnv(e.REMOTE_HOST, "REMOTE_HOST");
    copyEnv(e.REMOTE_ADDR, "REMOTE_ADDR");
    copyEnv(e.AUTH_TYPE, "AUTH_TYPE");
    copyEnv(e.REMOTE_USER, "REMOTE_USER");
    copyEnv(e.REMOTE_IDENT, "REMOTE_IDENT");
    copyEnv(e.CONTENT_TYPE, "CONTENT_TYPE");
    copyEnv(e.CONTENT_LENGTH, "CONTENT_LENGTH");
    copyEnv(e.HTTP_ACCEPT, "HTTP_ACCEPT");
    copyEnv(e.HTTP_USER_AGENT, "HTTP_USER_AGENT");
    copyEnv(e.HTTP_COOKIE, "HTTP_COOKIE");
    copyEnv(e.HTTP_ACCEPT_LANGUAGE, "HTTP_ACCEPT_LANGUAGE");
    copyEnv(e.HTTP_HOST, "HTTP_HOST");
    copyEnv(e.HTTP_ORIGIN, "HTTP_ORIGIN");
    copyEnv(e.HTTP_REFERER, "HTTP_REFERER");
    e.bodyLength = parseContentLength(e.CONTENT_LENGTH);
    e.contentLength = e.bodyLength > INT_MAX ? INT_MAX : static_cast<int>(e.bodyLength);
}

// The answer of a request whose body is not read or cannot be parsed: the
// handler does not run. Fixed texts: nothing of the request is known yet.
void printBodyRefusal(const char* status, const char* text) {
    outWrite("Status: ");
    outRaw(status);
    outWrite("\nContent-type: text/html; charset=windows-1252\n\n");
    outWrite("<html><head><title>");
    outRaw(status);
    outWrite("</title></head><body><p>");
    outRaw(text);
    outWrite("</p></body></html>\n");
}

// The host[:port] part of an absolute URL ("http://h:8080/x" -> "h:8080"),
// lower case, without a default port; "" when url is not absolute.
std::string urlAuthority(std::string_view url) {
    size_t scheme = url.find("://");
    if (scheme == std::string_view::npos) return {};
    std::string_view rest = url.substr(scheme + 3);
    std::string_view authority = rest.substr(0, rest.find_first_of("/?#"));
    size_t at = authority.rfind('@');
    if (at != std::string_view::npos) authority.remove_prefix(at + 1);
    std::string out;
    for (char c : authority) out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c);
    std::string_view s = url.substr(0, scheme);
    if ((equalsNoCase(s, "http") && out.ends_with(":80")) || (equalsNoCase(s, "https") && out.ends_with(":443")))
        out.resize(out.rfind(':'));
    return out;
}

// The host the request was sent to, as urlAuthority writes it.
std::string requestAuthority() {
    std::string host = request().env.HTTP_HOST;
    if (host.empty()) {
        host = request().env.SERVER_NAME;
        if (!request().env.SERVER_PORT.empty() && request().env.SERVER_PORT != "80") host += ":" + request().env.SERVER_PORT;
    }
    for (char& c : host)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (host.ends_with(":80")) host.resize(host.size() - 3);
    return host;
}

// Appends len bytes of raw, folding CR/LF runs when asked; stops at limit chars.
// Bytes undefined in Windows-1252 become '?'.
// Returns true when something of the value was left uncopied.
bool copyFolded(std::string& out, std::string_view raw, size_t limit, bool fold) {
    size_t i = 0;
    while (i < raw.size()) {
        char c = isUndefinedInWindows1252(static_cast<unsigned char>(raw[i])) ? '?' : raw[i];
        if (c == '\r' || c == '\n') {
            size_t cr = 0, lf = 0, j = i;
            while (j < raw.size() && (raw[j] == '\r' || raw[j] == '\n')) {
                if (raw[j] == '\r') ++cr; else ++lf;
                ++j;
            }
            if (fold) {
                size_t n = cr > lf ? cr : lf;
                for (size_t k = 0; k < n; ++k) {
                    if (out.size() >= limit) return true;
                    out.push_back('\n');
                }
            }
            i = j;
            continue;
        }
        if (out.size() >= limit) return true;
        out.push_back(c);
        ++i;
    }
    return false;
}
}  // namespace

CgiEnvironment& cgiEnv() { return request().env; }
UploadRules& uploadRules() { return request().rules; }
std::vector<FormEntry>& formEntries() { return form(); }

void copyEnv(std::string& out, const char* name) {
    const char* v = std::getenv(name);
    out = v ? v : "";
}

void initHexTable() {
    for (int& v : g_hex) v = 0;
    for (int c = '0'; c <= '9'; ++c) g_hex[c] = c - '0';
    for (int c = 'A'; c <= 'F'; ++c) g_hex[c] = c - 'A' + 10;
    for (int c = 'a'; c <= 'f'; ++c) g_hex[c] = c - 'a' + 10;
}

int unescapeUrl(std::string& out, const char* text, size_t length) {
    out.clear();
    out.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        if (c == '+') {
            out.push_back(' ');
        } else if (c == '%') {
            if (i + 2 >= length) break;  // fewer than two characters left: drop them
            unsigned char h = static_cast<unsigned char>(text[i + 1]);
            unsigned char l = static_cast<unsigned char>(text[i + 2]);
            out.push_back(static_cast<char>(16 * g_hex[h] + g_hex[l]));
            i += 2;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    // A decoded zero byte stays: a text is never cut short at it. The strict
    // readers refuse such a value, and the SQL formatter never runs a
    // statement that would carry it.
    return 0;
}

namespace {
// Parses url-encoded fields into the entries, refusing (kTooManyFields) a
// text with more than maxFields of them before any is made.
int parseFields(const char* text, size_t length, size_t maxFields) {
    // Every entry ends at an '&' or the end: count them before anything is
    // made, so a flood of empty fields costs one pass over its bytes, and
    // the count stops once past the bound.
    size_t fields = 1;
    for (const char* p = text; (p = static_cast<const char*>(std::memchr(p, '&', text + length - p))); ++p)
        if (++fields + request().entries.size() > maxFields) return kTooManyFields;
    if (request().entries.size() + fields > maxFields) return kTooManyFields;
    request().entries.reserve(request().entries.size() + fields);
    size_t pos = 0;
    while (pos < length) {
        const char* eq = static_cast<const char*>(std::memchr(text + pos, '=', length - pos));
        if (!eq) break;
        size_t nameEnd = static_cast<size_t>(eq - text);
        size_t valueStart = nameEnd + 1;
        const char* amp = valueStart < length
                              ? static_cast<const char*>(std::memchr(text + valueStart, '&', length - valueStart))
                              : nullptr;
        size_t valueEnd = amp ? static_cast<size_t>(amp - text) : length;
        FormEntry e;
        unescapeUrl(e.name, text + pos, nameEnd - pos);
        unescapeUrl(e.value, text + valueStart, valueEnd - valueStart);
        request().entries.push_back(std::move(e));
        if (!amp) break;
        pos = valueEnd + 1;
    }
    return 0;
}

// The most fields of the request's body.
size_t bodyFieldBound() {
    return request().limit.fields > 0 ? request().limit.fields : request().rules.maxFields;
}

// The longest body of the request.
long long bodyByteBound() {
    const BodyLimit& limit = request().limit;
    return limit.bytes >= 0 && limit.bytes < request().rules.maxRequest ? limit.bytes : request().rules.maxRequest;
}

// The form of the request, its body read first when it still waits.
std::vector<FormEntry>& form() {
    if (request().bodyPending) readRequestBody();
    return request().entries;
}
}  // namespace

int parseFormInput(const char* text, size_t length) { return parseFields(text, length, bodyFieldBound()); }

int readPostInput() {
    // The entry has refused a body over the maximum before this is called.
    if (request().env.bodyLength <= 0) return 0;
    std::string body(static_cast<size_t>(request().env.bodyLength), '\0');
    size_t got = 0;
    while (got < body.size()) {
        ssize_t n = requestRead(body.data() + got, body.size() - got);
        if (n <= 0) return 2;
        got += static_cast<size_t>(n);
    }
    return parseFormInput(body.data(), body.size());
}

int readGetInput() {
    // A query string never carries more than a form's fields.
    return parseFields(request().env.QUERY_STRING.data(), request().env.QUERY_STRING.size(),
                       BodyLimit::kFormFields);
}

bool requestBodyRefused() { return request().bodyRefused; }

// Every piece of the request (its form, its uploads, the database layer's
// record) lives in the request scope: ending it ends them all.
void freeRequest() { endRequestScope(); }

bool readRequestBody() {
    CgiRequestState& r = request();
    if (!r.bodyPending) return r.refusal == Refusal::None;
    r.bodyPending = false;
    // The limit is final once the body is read: the listing ends here.
    if (r.listing) {
        r.refusal = Refusal::Listed;
        return false;
    }
    // A request whose client has gone is not served: nothing of it is read.
    if (requestClientGone()) {
        r.refusal = Refusal::ClientGone;
        return false;
    }
    int parsed = 0;
    const std::string_view type = mediaType(r.env.CONTENT_TYPE);
    // Nothing of a body over the program's limit is read or kept.
    if (r.env.bodyLength > bodyByteBound()) {
        if (!r.answersLargeBody) {
            r.refusal = Refusal::TooLarge;
            return false;
        }
        r.bodyRefused = true;
        parsed = parseFields(r.env.QUERY_STRING.data(), r.env.QUERY_STRING.size(), BodyLimit::kFormFields);
    } else if (equalsNoCase(type, "application/x-www-form-urlencoded")) {
        parsed = readPostInput();
    } else if (equalsNoCase(type, "multipart/form-data")) {
        r.rules.maxFields = bodyFieldBound();
        parsed = parseMultipart();
    } else if (r.env.bodyLength > 0) {
        r.refusal = Refusal::MediaType;
        return false;
    }
    if (parsed != 0) {
        // A handler that reads on after the refusal finds an empty form.
        r.entries.clear();
        r.refusal = parsed == kTooManyFields ? Refusal::TooManyFields : Refusal::Unreadable;
        return false;
    }
    // The body may have taken a while: its client may have left meanwhile.
    if (requestClientGone()) {
        r.refusal = Refusal::ClientGone;
        return false;
    }
    return true;
}

bool listingRequests() {
    const char* list = std::getenv("KX_LIST_REQUESTS");
    return list && *list;
}

void setBodyAfterSession() { request().bodyAfterSession = true; }

void setRequestBodyLimit(BodyLimit limit) {
    if (request().bodyPending) request().limit = limit;
}

int copyEntryString(const FormEntry& entry, std::string& out, int size, bool foldLineEnds) {
    out.clear();
    size_t limit = size > 0 ? static_cast<size_t>(size - 1) : 0;
    bool cut = copyFolded(out, entry.value, limit, foldLineEnds);
    if (cut) return FORM_TRUNCATED;
    return out.empty() ? FORM_EMPTY : FORM_OK;
}

int getFormString(std::string_view name, std::string& out, int size) {
    const FormEntry* e = findFormEntry(name);
    if (!e) {
        out.clear();
        return FORM_MISSING;
    }
    return copyEntryString(*e, out, size, true);
}

int getFormStringMultiple(std::string_view name, std::vector<std::string>& out) {
    out.clear();
    for (const FormEntry& e : form()) {
        if (e.name != name) continue;
        std::string v;
        copyFolded(v, e.value, e.value.size(), true);
        out.push_back(std::move(v));
    }
    return out.empty() ? FORM_MISSING : FORM_OK;
}

const FormEntry* findFirstEntry(std::string_view name) {
    request().searchName.assign(name);
    request().searchNext = 0;
    return findNextEntry();
}

const FormEntry* findFormEntry(std::string_view name) { return findFirstEntry(name); }

const FormEntry* findNextEntry() {
    form();
    for (size_t i = request().searchNext; i < request().entries.size(); ++i) {
        if (request().entries[i].name == request().searchName) {
            request().searchNext = i + 1;
            return &request().entries[i];
        }
    }
    request().searchNext = request().entries.size();
    return nullptr;
}

int checkFormField(std::string_view name) { return findFormEntry(name) ? FORM_OK : FORM_MISSING; }

void printLocation(std::string_view url) {
    outWrite("Location: ");
    outRaw(url);
    outWrite("\n\n");
}

// Every answer of a program may carry personal data or prices: no browser
// or proxy keeps a copy.
void printContentType(std::string_view type) {
    outWrite("Content-type: ");
    outRaw(type);
    outWrite("\nCache-Control: no-store\n\n");
}

void printProtocolContentType() {
    outWrite("Content-type: text/plain; charset=windows-1252\nX-Content-Type-Options: nosniff\n"
             "Cache-Control: no-store\n\n");
}

bool findCookie(std::string_view header, std::string_view name, std::string& value) {
    size_t pos = 0;
    while (pos < header.size()) {
        size_t end = header.find(';', pos);
        if (end == std::string_view::npos) end = header.size();
        std::string_view item = header.substr(pos, end - pos);
        while (!item.empty() && (item.front() == ' ' || item.front() == '\t')) item.remove_prefix(1);
        size_t eq = item.find('=');
        std::string_view itemName = item.substr(0, eq);
        while (!itemName.empty() && (itemName.back() == ' ' || itemName.back() == '\t')) itemName.remove_suffix(1);
        if (itemName == name) {
            value.assign(eq == std::string_view::npos ? std::string_view() : item.substr(eq + 1));
            return true;
        }
        pos = end + 1;
    }
    return false;
}

bool isPostRequest() { return equalsNoCase(request().env.REQUEST_METHOD, "post"); }

bool isUrlEncodedPost() {
    return isPostRequest() && !request().bodyRefused &&
           equalsNoCase(mediaType(request().env.CONTENT_TYPE), "application/x-www-form-urlencoded");
}

bool isForeignOrigin() {
    const std::string& origin = !request().env.HTTP_ORIGIN.empty() ? request().env.HTTP_ORIGIN : request().env.HTTP_REFERER;
    if (origin.empty()) return false;
    std::string from = urlAuthority(origin);  // "null" and relative texts give "": foreign
    return from.empty() || from != requestAuthority();
}

int equalsNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return 0;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
        if (x != y) return 0;
    }
    return 1;
}

void cgiResetForTest() { endRequestScope(); }

namespace {

// The listing's last line: "body|<bytes>", the longest body the program
// takes in its folder (its limit within the folder's REQUEST_MAX_SIZE), with
// "|answers" for a program that answers a longer one itself and "|streams"
// for one that checks the session before it reads a byte of the body.
void printBodyListing() {
    outRaw("body|" + std::to_string(bodyByteBound()) + (request().answersLargeBody ? "|answers" : "") +
           (request().bodyAfterSession ? "|streams\n" : "\n"));
}

// The answer of a refused request, in place of anything the handler printed.
void printRefusal(Refusal refusal) {
    outDiscard();
    switch (refusal) {
    case Refusal::None:
    case Refusal::ClientGone:  // nobody reads an answer
    case Refusal::Listed:      // answered by printBodyListing
        break;
    case Refusal::TooLarge:
        printBodyRefusal("413 Request Entity Too Large", "The request is too large.");
        break;
    case Refusal::TooManyFields:
        printBodyRefusal("413 Request Entity Too Large", "The request has too many fields.");
        break;
    case Refusal::Unreadable:
        printBodyRefusal("400 Bad Request", "The request could not be read.");
        break;
    case Refusal::MediaType:
        // A body no form reader understands is refused, not dropped unread.
        printBodyRefusal("415 Unsupported Media Type",
                         "The request body must be a form (application/x-www-form-urlencoded or "
                         "multipart/form-data).");
        break;
    }
}

// One request: capture, parse the query, run the handler (which reads the
// body under its program's limit), answer a refusal, flush, free.
int serveRequest(CgiHandler handler, const CgiOptions& options) {
    endRequestScope();
    initHexTable();
    captureEnvironment();
    resetConfigChoice();
    readUploadRules(options);
    request().limit = options.bodyLimit;
    request().answersLargeBody = options.answersLargeBody;

    if (listingRequests()) {
        // As a post, whose body the program reads once its limit is known.
        request().listing = true;
        request().bodyPending = true;
        printProtocolContentType();
    } else if (equalsNoCase(request().env.REQUEST_METHOD, "post")) {
        request().bodyPending = true;
    } else if (equalsNoCase(request().env.REQUEST_METHOD, "get")) {
        request().env.contentLength = static_cast<int>(request().env.QUERY_STRING.size());
        int parsed = readGetInput();
        if (parsed != 0) request().refusal = parsed == kTooManyFields ? Refusal::TooManyFields : Refusal::Unreadable;
    }
    int result = 1;
    if (request().refusal == Refusal::None) {
        try {
            result = handler();
        } catch (...) {
            // The programs' flow answers its own exceptions; this is the last
            // line for one thrown outside it.
            outDiscard();
            outWrite("Status: 500 Internal Server Error\nContent-Type: text/plain\n\nThe request failed on the server.\n");
        }
    }
    if (request().refusal == Refusal::Listed) {
        printBodyListing();
        result = 0;
    } else if (request().refusal != Refusal::None) {
        printRefusal(request().refusal);
        result = 1;
    }
    outFinish();
    endRequestScope();
    return result;
}

}  // namespace

int runCgi(int /*argc*/, char** /*argv*/, CgiHandler handler, const CgiOptions& options) {
    if (!startedAsWorker()) return serveRequest(handler, options);
    return runWorker([&] { return serveRequest(handler, options); });
}

void printHeaderLine(Literal name, std::string_view value) {
    outRaw(name.text);
    outRaw(": ");
    for (char c : value)
        if (c != '\r' && c != '\n') outRawChar(c);
    outRaw("\n");
}
