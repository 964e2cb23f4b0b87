// A test-only CGI program that shows what the runtime made of a request.
#include <algorithm>
#include <climits>

#include "OutputRaw.h"
#include "ELQ_Global.h"
#include "FormRead.h"

namespace {
// A NUL byte of a text shows as "\0".
std::string shown(const std::string& text) {
    std::string out;
    // Each NUL becomes the two characters backslash and zero, so a value that holds one still
    // prints whole later, where c_str() would end it at the NUL.
    for (char c : text) out += c == '\0' ? std::string("\\0") : std::string(1, c);
    return out;
}

void printEntries() {
    // Prints one line per form entry as name, value, content type, stored file name and upload
    // status, each split by a bar.
    for (const FormEntry& e : formEntries())
        outRaw(strPrintf("entry|%s|%s|%s|%s|%d\n", shown(e.name).c_str(), shown(e.value).c_str(), e.contentType.c_str(),
                  e.storedName.c_str(), e.uploadStatus));
}

bool connect() {
    std::string server, login, pwd;
    getProductConfig("SERVER", server);
    getProductConfig("LOGIN", login);
    getProductConfig("PWD", pwd);
    // Succeeds only when dbOpen returns 0; the callers return 1 without printing a row when it
    // fails.
    return dbOpen(login, pwd, server) == 0;
}

int handler() {
    std::string action;
    getFormString("Action", action, 21);
    // The header goes out before any action branch, so an unknown Action still answers with an
    // empty text/plain body.
    printContentType("text/plain");
    if (action == "fields") {
        // A program that takes uploads and leaves them in the folder.
        storeUploads(uploadRules().path);
        // Without this call the stored files are gone when the request ends, as the drop action
        // shows.
        keepStoredUploads();
        printEntries();
        std::string text;
        int r = getFormString("Text", text, 10);
        outRaw(strPrintf("text|%d|%s\n", r, text.c_str()));
        // The number as the strict reader takes it: its state and value.
        std::string number;
        getFormString("Number", number, 50);
        long long n = -1;
        // Any value outside the int range is refused, and the value prints as -1 unless the state
        // is Good, so a refused "+42x" prints "integer|2|-1".
        const FieldState state = parseWhole(number, INT_MIN, INT_MAX, n);
        outPrintf("integer|%d|%lld\n", static_cast<int>(state), state == FieldState::Good ? n : -1);
    } else if (action == "config") {
        // The preset stays when the key cannot be read, as when config.ini is missing.
        std::string key, value = "(unset)";
        getFormString("Key", key, 50);
        getProductConfig(key, value);
        outRaw(strPrintf("config|%s|%s\n", key.c_str(), value.c_str()));
    } else if (action == "sql") {
        if (!connect()) {
            outWrite("no connection\n");
            return 1;
        }
        std::string text, date;
        getFormString("Text", text, 200);
        getFormString("Date", date, 40);
        // The same text fills the first and third placeholders; a date that sqlDate refuses comes
        // back as NULL in the row.
        Sql q = sqlf("SELECT ?, ?, (SELECT COUNT(*) FROM ELQ_Languages WHERE LanguageID = ?)", text, sqlDate(date), text);
        outWrite("statement|");
        outRaw(q.text());
        outWrite("\n");
        dbQuery(q, [](const DbRow& r) {
            outRaw("row|" + r.text(1) + "|" + (r.isNull(2) ? std::string("NULL") : r.timestamp(2)) + "|" +
                     std::to_string(r.integer(3)) + "\n");
        }).dropped("a failure prints no rows");
        dbClose();
    } else if (action == "fail") {
        if (!connect()) return 1;
        // The newline and tab in this text appear as blanks in the SQL log entry.
        Sql q = sqlf("SELECT a\n\tFROM no_such_table WHERE b = ?", "x");
        int r = dbQuery(q, nullptr, SourceSite{"C:\\src\\KX_TestProbe.cpp", 42}).failed() ? -1 : 0;
        outPrintf("result|%d\n", r);
        dbClose();
    } else if (action == "drop") {
        // Stores the uploads and takes none of them.
        outPrintf("stored|%d\n", storeUploads(uploadRules().path));
        printEntries();
    } else if (action == "rows") {
        // Many rows with values of every length: each row's number, the
        // length and a checksum of a text that grows past any buffer, a NULL
        // every seventh row, and a number.
        if (!connect()) return 1;
        long long rows = 0, sum = 0;
        size_t longest = 0;
        int r = dbQuery(sqlf("SELECT s.n, repeat(chr(65 + s.n % 26), s.n * 17) || 'z',"
                             " CASE WHEN s.n % 7 = 0 THEN NULL ELSE s.n END, CAST(s.n AS numeric) / 4"
                             " FROM generate_series(1, 1500) AS s(n) ORDER BY s.n"),
                        [&](const DbRow& row) {
                            const int g = row.integer(1);
                            const std::string text = row.text(2, 1 << 20);
                            // For g = 3 the text is 52 characters, 3 * 17 + 1, of 'D' then 'z';
                            // every seventh row has a NULL third column, and quarters such as 0.75
                            // compare exactly as doubles.
                            bool ok = text.size() == static_cast<size_t>(g) * 17 + 1 && text.back() == 'z' &&
                                      text.front() == static_cast<char>('A' + g % 26) &&
                                      row.isNull(3) == (g % 7 == 0) && (g % 7 == 0 || row.integer(3) == g) &&
                                      row.real(4) == g / 4.0;
                            if (!ok) outPrintf("bad|%d\n", g);
                            ++rows;
                            sum += g;
                            longest = std::max(longest, text.size());
                        }).failed() ? -1 : 0;
        // Over 1..1500 a full read gives 1500 rows, a sum of 1125750 and a longest text of 25501
        // characters.
        outPrintf("rows|%d|%lld|%lld|%zu\n", r, rows, sum, longest);
        dbClose();
    } else if (action == "none") {
        outWrite("ok\n");
    } else if (action == "one") {
        if (!connect()) return 1;
        int n = 0;
        // On failure n keeps its 0, so the count prints 0.
        dbQueryInt(sqlf("SELECT COUNT(*) FROM ELQ_Languages"), n).dropped("a failure prints count 0");
        outPrintf("count|%d\n", n);
        dbClose();
    }
    return 0;
}
}  // namespace

int main(int argc, char** argv) { return runCgi(argc, argv, handler); }
