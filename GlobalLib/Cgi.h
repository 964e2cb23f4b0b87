// CGI request entry: captured environment, the form entry list, the form
// readers and the two header printers.
#pragma once
#include "Output.h"
#include <string>
#include <string_view>
#include <vector>

// Result codes of the form readers.
enum FormResult {
    FORM_OK = 0,
    FORM_TRUNCATED = 1,
    FORM_EMPTY = 3,
    FORM_MISSING = 4,
    FORM_NO_MEMORY = 7,
};

// The twenty-one CGI variables, captured at start (empty when unset).
struct CgiEnvironment {
    std::string SERVER_SOFTWARE, SERVER_NAME, GATEWAY_INTERFACE, SERVER_PROTOCOL, SERVER_PORT,
        REQUEST_METHOD, PATH_INFO, PATH_TRANSLATED, SCRIPT_NAME, QUERY_STRING, REMOTE_HOST,
        REMOTE_ADDR, AUTH_TYPE, REMOTE_USER, REMOTE_IDENT, CONTENT_TYPE, CONTENT_LENGTH,
        HTTP_ACCEPT, HTTP_USER_AGENT, HTTP_COOKIE, HTTP_ACCEPT_LANGUAGE;
    // CONTENT_LENGTH as a number (0 when empty, not a number or negative;
    // INT_MAX when larger).
    int contentLength = 0;
    // The same without the 32-bit cut: what the size limit is checked against.
    long long bodyLength = 0;
    // Where the request comes from, for the check of writes.
    std::string HTTP_HOST, HTTP_ORIGIN, HTTP_REFERER;
};

// Upload rules read from CgiUpload.ini before the body is parsed.
struct UploadRules {
    bool overwrite = false;
    bool keepName = false;
    bool keepExt = false;
    long long maxSize = 2000000;
    std::string path;                     // folder prefix, ends with a separator
    std::string newName = "UploadX.dat";  // name template
    // The largest request body that is read at all (REQUEST_MAX_SIZE); a
    // longer one is refused before a byte of it is read. Without the key:
    // 10,000,000, or maxSize plus 1,000,000 when that is more.
    long long maxRequest = 10000000;
    // The most file parts one request may carry (UPLOAD_MAX_FILES); a request
    // with more is refused as malformed.
    int maxFiles = 20;
    // The most fields (query, body and multipart parts together) one request
    // may carry (FORM_MAX_FIELDS); a request with more is refused with 413
    // before its entries are made. The largest form, the planner's save of
    // a big project re-planned whole, sends five fields a planned day (about
    // 210,000 for 160 members over a year); a body of 10,000,000 bytes holds
    // at most about 900,000 of them.
    size_t maxFields = 1000000;
};

// One request field. For a file part, value is the browser's file name.
struct FormEntry {
    std::string name;
    std::string value;
    std::string contentType;
    std::string storedName;
    int uploadStatus = 0;
};

// How much of a request body a program takes: a body longer than bytes is
// refused with 413 from its CONTENT_LENGTH before a byte of it is read, one
// with more than fields fields (body or query string) with 413 before its
// entries are made.
struct BodyLimit {
    long long bytes;  // below 0: REQUEST_MAX_SIZE of CgiUpload.ini
    size_t fields;    // 0: FORM_MAX_FIELDS of CgiUpload.ini
    // Forms without files: the login and most programs.
    static constexpr BodyLimit forms() { return {256 * 1024, kFormFields}; }
    // Programs that take uploads: the configured request size.
    static constexpr BodyLimit uploads() { return {-1, kFormFields}; }
    // The configured size and field count (CgiUpload.ini).
    static constexpr BodyLimit configured() { return {-1, 0}; }
    static constexpr size_t kFormFields = 10000;
};

// Per-program options of the entry.
struct CgiOptions {
    // The body the program takes; a program served from an action table
    // takes its table's limit instead.
    BodyLimit bodyLimit = BodyLimit::configured();
    // Programs that keep the template's own extension for stored uploads.
    bool ignoreUploadKeepExt = false;
    // Programs that take uploads answer a body over the maximum themselves,
    // in the user's language: such a body is still never read, the query
    // string is the request's form, and requestBodyRefused() is true.
    bool answersLargeBody = false;
};

using CgiHandler = int (*)();

// Process entry: capture, parse, run the handler, free, flush.
int runCgi(int argc, char** argv, CgiHandler handler, const CgiOptions& options = {});

CgiEnvironment& cgiEnv();
UploadRules& uploadRules();
std::vector<FormEntry>& formEntries();

void copyEnv(std::string& out, const char* name);
void initHexTable();
int readPostInput();
int readGetInput();
int parseFormInput(const char* text, size_t length);
int unescapeUrl(std::string& out, const char* text, size_t length);
void freeRequest();

int getFormString(std::string_view name, std::string& out, int size);
int copyEntryString(const FormEntry& entry, std::string& out, int size, bool foldLineEnds);
int getFormStringMultiple(std::string_view name, std::vector<std::string>& out);
const FormEntry* findFormEntry(std::string_view name);
const FormEntry* findFirstEntry(std::string_view name);
const FormEntry* findNextEntry();
int checkFormField(std::string_view name);

void printLocation(std::string_view url);
void printContentType(std::string_view type);
// The header of a line-protocol answer: plain Windows-1252 text that a
// browser never sniffs into markup.
void printProtocolContentType();

// The value of the cookie named exactly name in a Cookie header ("a=1; b=2"):
// true when such a cookie is there (value set, possibly empty).
bool findCookie(std::string_view header, std::string_view name, std::string& value);

// The body a request may have, set before the body is read (the flow sets
// its action table's limit).
void setRequestBodyLimit(BodyLimit limit);
// The program checks the session before it reads a byte of the body (the
// listing says "|streams": the web server may hand it the body as it comes).
void setBodyAfterSession();
// True with KX_LIST_REQUESTS set: the program serves nothing but lists its
// requests (a program served from action tables, see Actions.h) and ends
// with "body|<bytes>", the longest body it takes in its folder, and
// "|answers" when it answers a longer one with its own page, "|streams" when
// it checks the session before it reads the body. The line is
// printed when the program reads its body (readRequestBody() is then false),
// so its limit is the one it reads under; the web server's configuration
// (scripts/site-conf.sh) is made from it.
bool listingRequests();
// Reads and parses the request body now (it is read on first use of the
// form otherwise). False when the request is refused: too large, too many
// fields, unreadable, or its client has gone; the entry then answers it in
// place of whatever the handler printed, and the handler must stop.
bool readRequestBody();

// True when the request's body was over the maximum and left unread (only
// for programs that answer it themselves, see CgiOptions).
bool requestBodyRefused();

// True when the request is a POST.
bool isPostRequest();
// True when the request's form is a posted url-encoded body (read, not
// refused): its fields came in the body, none from the URL.
bool isUrlEncodedPost();
// True when the request's Origin (or, without one, its Referer) names a host
// other than the one the request was sent to. A request carrying neither is
// not foreign.
bool isForeignOrigin();

int equalsNoCase(std::string_view a, std::string_view b);

// Test support: resets the captured state as at process start.
void cgiResetForTest();

// Writes one header line "name: value\n" of a program's answer (a cookie, a
// download's type or disposition); a CR or LF in the value is dropped, so
// that the value cannot start another header.
void printHeaderLine(Literal name, std::string_view value);
