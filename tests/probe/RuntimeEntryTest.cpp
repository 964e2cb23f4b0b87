// The request entry end to end through a test-only program: form posts,
// multipart uploads, configuration, statements and the SQL error log.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>

#include "TestSupport.h"

using namespace kxtest;

namespace {
const std::string kProbe = testBinDir() + "/KX_TestProbe";

class RuntimeEntry : public ::testing::Test {
protected:
    static void SetUpTestSuite() { env = std::make_unique<TestEnv>("entry"); }
    static void TearDownTestSuite() { env.reset(); }
    static std::unique_ptr<TestEnv> env;

    CgiResult request(CgiRequest r) { return env->run(kProbe, r); }
    CgiResult post(const std::string& contentType, const std::string& body, const std::string& query = "") {
        CgiRequest r;
        r.method = "POST";
        r.contentType = contentType;
        r.body = body;
        r.query = query;
        return request(r);
    }
    std::string multipart(const std::vector<std::string>& parts) {
        std::string b;
        for (const auto& p : parts) b += "--XyZ\r\n" + p + "\r\n";
        return b + "--XyZ--\r\n";
    }
    CgiResult upload(const std::string& body, long long contentLength = -1) {
        CgiRequest r;
        r.method = "POST";
        r.contentType = "multipart/form-data; boundary=XyZ";
        r.body = body;
        r.contentLength = contentLength;
        return request(r);
    }
    void uploadIni(const std::string& text) {
        env->writeFile("CgiUpload.ini", "UPLOAD_PATH " + env->path("upload/") + "\n" + text);
        std::filesystem::remove_all(env->path("upload"));
        std::filesystem::create_directories(env->path("upload"));
    }
};
std::unique_ptr<TestEnv> RuntimeEntry::env;

bool has(const CgiResult& r, const std::string& line) {
    for (const auto& l : splitLines(r.body()))
        if (l == line) return true;
    return false;
}
}  // namespace

TEST_F(RuntimeEntry, UrlEncodedPostAndGet) {
    auto r = post("application/x-www-form-urlencoded", "Action=fields&Text=ab%0D%0A%0D%0Acd&Number=+42x");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.headers(), "Content-type: text/plain\nCache-Control: no-store\n");
    EXPECT_TRUE(has(r, "text|0|ab"));  // "ab\n\ncd" prints over three lines
    EXPECT_TRUE(has(r, "integer|2|-1"));  // "+42x" is no number

    // The media type counts, whatever its case, blanks and parameters; a
    // post never reads its query string.
    for (const char* type : {"application/x-www-form-urlencoded; charset=windows-1252",
                             " Application/X-WWW-Form-UrlEncoded ;charset=UTF-8", "application/x-www-form-urlencoded;"}) {
        r = post(type, "Action=fields&Number=7", "Action=config");
        EXPECT_EQ(r.exitCode, 0) << type;
        EXPECT_TRUE(has(r, "integer|0|7")) << type << r.output;
    }
    // A body of another type is refused with its reason, the handler unrun;
    // a bodiless post of any type is no fault.
    for (const char* type : {"text/plain", "application/json", "application/x-www-form-urlencodedX", ""}) {
        r = post(type, "Action=fields", "Action=fields");
        EXPECT_EQ(r.exitCode, 1) << type;
        EXPECT_EQ(r.output.rfind("Status: 415 Unsupported Media Type\n", 0), 0u) << type << r.output;
        EXPECT_NE(r.body().find("application/x-www-form-urlencoded"), std::string::npos);
        EXPECT_EQ(r.output.find("entry|"), std::string::npos);
    }
    r = post("text/plain", "", "Action=fields");
    EXPECT_EQ(r.exitCode, 0);

    CgiRequest head;
    head.method = "HEAD";
    head.query = "Action=fields";
    EXPECT_EQ(request(head).body(), "");

    CgiRequest get;
    get.query = "Action=fields&Number=x42";
    r = request(get);
    EXPECT_TRUE(has(r, "integer|2|-1"));
}

const std::string kBadRequest = "Status: 400 Bad Request\n";

TEST_F(RuntimeEntry, ShortBodyGetsAnErrorPage) {
    CgiRequest r;
    r.method = "POST";
    r.contentType = "application/x-www-form-urlencoded";
    r.body = "Action=fields";
    r.contentLength = 100;
    auto out = request(r);
    EXPECT_EQ(out.exitCode, 1);
    EXPECT_EQ(out.output.rfind(kBadRequest, 0), 0u) << out.output;
    EXPECT_EQ(out.output.find("entry|"), std::string::npos);  // the handler did not run
}

// A body over the maximum is refused from its length alone: nothing is read
// or allocated, whatever the length claims.
TEST_F(RuntimeEntry, BodyOverTheMaximumIsRefusedUnread) {
    uploadIni("REQUEST_MAX_SIZE 1000\n");
    struct Case {
        std::string contentType;
        long long length;
    } cases[] = {
        {"application/x-www-form-urlencoded", 1001},
        {"multipart/form-data; boundary=XyZ", 1001},
        {"application/x-www-form-urlencoded", 100LL << 30},          // 100 GB
        {"application/x-www-form-urlencoded", 4294967296LL + 10},    // past 32 bits
    };
    for (const Case& c : cases) {
        CgiRequest r;
        r.method = "POST";
        r.contentType = c.contentType;
        r.body = "Action=fields&a=1";  // far shorter than claimed: it is never waited for
        r.contentLength = c.length;
        auto out = request(r);
        EXPECT_EQ(out.exitCode, 1) << c.length;
        EXPECT_EQ(out.output.rfind("Status: 413 Request Entity Too Large\n", 0), 0u) << out.output;
        EXPECT_EQ(out.output.find("entry|"), std::string::npos);
    }
    CgiRequest huge;
    huge.method = "POST";
    huge.contentType = "application/x-www-form-urlencoded";
    huge.env["CONTENT_LENGTH"] = "99999999999999999999999999";
    huge.setContentLength = false;
    EXPECT_EQ(request(huge).output.rfind("Status: 413", 0), 0u);

    // At the maximum the body is read; the default maximum grows with an
    // allowed upload size.
    uploadIni("REQUEST_MAX_SIZE 17\n");
    EXPECT_TRUE(has(post("application/x-www-form-urlencoded", "Action=fields&a=1"), "entry|a|1|||0"));
    uploadIni("UPLOAD_MAX_SIZE 20000000\n");
    CgiRequest big;
    big.method = "POST";
    big.contentType = "application/x-www-form-urlencoded";
    big.body = "Action=fields&a=" + std::string(15000000, 'x');
    EXPECT_TRUE(has(request(big), "text|4|"));
}

TEST_F(RuntimeEntry, MultipartFieldsAndStoredFiles) {
    uploadIni("");
    std::string data = "line1\r\nline2\rraw\r\n";
    auto r = upload(multipart({
        "Content-Disposition: form-data; name=\"Action\"\r\n\r\nfields",
        "Content-Disposition: form-data; name=\"a\"\r\n\r\nx",
        "Content-Disposition: form-data; name=\"f\"; filename=\"C:\\docs\\plan.txt\"\r\nContent-Type: text/plain\r\n\r\n" + data,
        "Content-Disposition: form-data; name=\"e\"; filename=\"\"\r\nContent-Type: application/octet-stream\r\n\r\n",
        "Content-Disposition: form-data; name=\"z\"; filename=\"empty.txt\"\r\nContent-Type: text/plain\r\n\r\n",
    }));
    EXPECT_EQ(r.exitCode, 0) << r.output;
    EXPECT_TRUE(has(r, "entry|a|x|||0")) << r.body();
    EXPECT_TRUE(has(r, "entry|f|C:\\docs\\plan.txt|text/plain|Upload1.dat|0")) << r.body();
    EXPECT_TRUE(has(r, "entry|e||application/octet-stream||1")) << r.body();
    EXPECT_TRUE(has(r, "entry|z|empty.txt|text/plain||1")) << r.body();  // no file, no stored name
    EXPECT_EQ(env->readFile("upload/Upload1.dat"), data);
    EXPECT_FALSE(env->fileExists("upload/Upload2.dat"));

    // The next request takes the next free number.
    r = upload(multipart({"Content-Disposition: form-data; name=\"Action\"\r\n\r\nfields",
                          "Content-Disposition: form-data; name=\"f\"; filename=\"b.pdf\"\r\nContent-Type: x\r\n\r\nB"}));
    EXPECT_TRUE(has(r, "entry|f|b.pdf|x|Upload2.dat|0")) << r.body();

    // A program that stores the uploads and takes none: they are gone when
    // the request ends.
    uploadIni("");
    r = upload(multipart({"Content-Disposition: form-data; name=\"Action\"\r\n\r\ndrop",
                          "Content-Disposition: form-data; name=\"f\"; filename=\"b.pdf\"\r\nContent-Type: x\r\n\r\nB"}));
    EXPECT_TRUE(has(r, "stored|1")) << r.body();
    EXPECT_TRUE(has(r, "entry|f|b.pdf|x|Upload1.dat|0")) << r.body();
    EXPECT_TRUE(std::filesystem::is_empty(env->path("upload")));
}

// A zero byte stays in a multipart text as in a url-encoded one (the
// readers refuse it), and a file whose name holds one is refused, never
// stored under the name cut short; a request carries at most
// UPLOAD_MAX_FILES file parts; a numbered name is one no file has, found
// without trying every number.
TEST_F(RuntimeEntry, MultipartNulPartCountAndNumbers) {
    uploadIni("UPLOAD_MAX_FILES 3\n");
    std::string nul(1, '\0');
    auto r = upload(multipart({"Content-Disposition: form-data; name=\"Action\"\r\n\r\nfields",
                               "Content-Disposition: form-data; name=\"a\"\r\n\r\nadmin" + nul + "' OR 1=1 --",
                               "Content-Disposition: form-data; name=\"f\"; filename=\"x.txt" + nul +
                                   "/../../y\"\r\nContent-Type: t\r\n\r\nD"}));
    EXPECT_TRUE(has(r, "entry|a|admin\\0' OR 1=1 --|||0")) << r.body();
    EXPECT_TRUE(has(r, "entry|f|x.txt\\0/../../y|t||5")) << r.body();
    EXPECT_TRUE(std::filesystem::is_empty(env->path("upload")));

    std::vector<std::string> parts = {"Content-Disposition: form-data; name=\"Action\"\r\n\r\nfields"};
    for (int i = 0; i < 4; ++i)
        parts.push_back("Content-Disposition: form-data; name=\"f\"; filename=\"p.txt\"\r\nContent-Type: t\r\n\r\nD");
    r = upload(multipart(parts));
    EXPECT_EQ(r.output.rfind(kBadRequest, 0), 0u) << r.output;
    parts.pop_back();
    r = upload(multipart(parts));
    EXPECT_TRUE(has(r, "entry|f|p.txt|t|Upload3.dat|0")) << r.body();

    uploadIni("");
    for (int n : {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 12}) env->writeFile("upload/Upload" + std::to_string(n) + ".dat", "x");
    r = upload(multipart({"Content-Disposition: form-data; name=\"Action\"\r\n\r\nfields",
                          "Content-Disposition: form-data; name=\"f\"; filename=\"n.txt\"\r\nContent-Type: t\r\n\r\nD"}));
    // A number nobody has, found by bisection (not necessarily the lowest gap).
    std::smatch m;
    std::string body = r.body();
    ASSERT_TRUE(std::regex_search(body, m, std::regex("entry\\|f\\|n\\.txt\\|t\\|Upload(\\d+)\\.dat\\|0"))) << body;
    int n = std::stoi(m[1].str());
    EXPECT_TRUE(n == 11 || n == 13) << n;
    EXPECT_EQ(env->readFile("upload/Upload" + m[1].str() + ".dat"), "D");
}

TEST_F(RuntimeEntry, UploadNamingRules) {
    auto one = [&](const std::string& fileName) {
        return upload(multipart({"Content-Disposition: form-data; name=\"Action\"\r\n\r\nfields",
                                 "Content-Disposition: form-data; name=\"f\"; filename=\"" + fileName +
                                     "\"\r\nContent-Type: t\r\n\r\nDATA"}));
    };
    uploadIni("UPLOAD_KEEP_EXT 1\n");
    EXPECT_TRUE(has(one("report.pdf"), "entry|f|report.pdf|t|Upload1.pdf|0"));
    uploadIni("UPLOAD_KEEP_EXT 1\nUPLOAD_NEW_NAME Upload.dat\n");
    EXPECT_TRUE(has(one("a.XLS"), "entry|f|a.XLS|t|Upload.1LS|0"));
    uploadIni("UPLOAD_NEW_NAME fixed.dat\nUPLOAD_OVERWRITE yes\n");
    EXPECT_TRUE(has(one("a"), "entry|f|a|t|fixed.dat|0"));
    EXPECT_TRUE(has(one("a"), "entry|f|a|t||2"));  // nothing stored: no stored name
    uploadIni("UPLOAD_KEEP_NAME 1\nUPLOAD_OVERWRITE 1\n");
    EXPECT_TRUE(has(one("C:\\docs\\plan.txt"), "entry|f|C:\\docs\\plan.txt|t|plan.txt|0"));
    EXPECT_TRUE(has(one("plan.txt"), "entry|f|plan.txt|t|plan.txt|0"));
    EXPECT_EQ(env->readFile("upload/plan.txt"), "DATA");

    // Browser names can never reach outside the upload folder.
    for (std::string evil : {"..\\..\\x", "a/../../b", "..", "../outside.txt"}) {
        auto r = one(evil);
        EXPECT_EQ(r.exitCode, 0);
        EXPECT_FALSE(std::filesystem::exists(env->path("x")));
        EXPECT_FALSE(std::filesystem::exists(env->path("b")));
        EXPECT_FALSE(std::filesystem::exists(env->path("outside.txt")));
        EXPECT_FALSE(std::filesystem::exists(env->workDir() + "/../outside.txt"));
    }
    EXPECT_TRUE(has(one(".."), "entry|f|..|t||4"));
    EXPECT_TRUE(has(one("a/../../b"), "entry|f|a/../../b|t|b|0"));  // reduced to its last component
}

// An encoded name (filename*) is the file's name, decoded to Windows-1252;
// one holding NUL or control characters, or letters Windows-1252 lacks, is
// refused as a bad name and nothing is stored.
TEST_F(RuntimeEntry, EncodedAndBadFileNames) {
    uploadIni("UPLOAD_KEEP_NAME 1\n");
    struct Case {
        std::string disposition, entry;
    } cases[] = {
        {"filename=\"ar.txt\"; filename*=UTF-8''%C3%A5r.txt", "entry|f|\xE5r.txt|t|\xE5r.txt|0"},
        {"filename*=utf-8''%E2%82%AC%20plan.txt", "entry|f|\x80 plan.txt|t|\x80 plan.txt|0"},
        {"filename*=ISO-8859-1'sv'%E4ng.txt", "entry|f|\xE4ng.txt|t|\xE4ng.txt|0"},
        {"filename=\"cut.txt\"; filename*=UTF-8''cut%00.txt", "entry|f|UTF-8''cut%00.txt|t||5"},
        {"filename*=UTF-8''tab%09.txt", "entry|f|UTF-8''tab%09.txt|t||5"},
        {"filename*=UTF-8''%F0%9F%98%80.txt", "entry|f|UTF-8''%F0%9F%98%80.txt|t||5"},
        {"filename*=UTF-8''bad%ZZ.txt", "entry|f|UTF-8''bad%ZZ.txt|t||5"},
        {"filename=\"line\x01" "feed.txt\"", "entry|f|line\x01" "feed.txt|t||5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.disposition);
        auto r = upload(multipart({"Content-Disposition: form-data; name=\"Action\"\r\n\r\nfields",
                                   "Content-Disposition: form-data; name=\"f\"; " + c.disposition +
                                       "\r\nContent-Type: t\r\n\r\nDATA"}));
        EXPECT_TRUE(has(r, c.entry)) << r.body();
    }
    std::vector<std::string> stored;
    for (const auto& f : std::filesystem::directory_iterator(env->path("upload"))) stored.push_back(f.path().filename());
    std::sort(stored.begin(), stored.end());
    EXPECT_EQ(stored, (std::vector<std::string>{"\x80 plan.txt", "\xE4ng.txt", "\xE5r.txt"}));
}

TEST_F(RuntimeEntry, OversizeAndMalformedBodies) {
    uploadIni("UPLOAD_MAX_SIZE 100\n");
    std::string big(200, 'q');
    auto r = upload(multipart({"Content-Disposition: form-data; name=\"Action\"\r\n\r\nfields",
                               "Content-Disposition: form-data; name=\"f\"; filename=\"big.bin\"\r\nContent-Type: t\r\n\r\n" + big}));
    EXPECT_TRUE(has(r, "entry|f|big.bin|t||3")) << r.body();
    EXPECT_TRUE(has(r, "entry|Action|fields|||0"));
    EXPECT_TRUE(std::filesystem::is_empty(env->path("upload")));

    // A first line without a carriage return, or a part without a name: an
    // error page before the handler, and no file kept of what came before.
    const std::string filePart =
        "--XyZ\r\nContent-Disposition: form-data; name=\"f\"; filename=\"a.txt\"\r\nContent-Type: t\r\n\r\nA\r\n";
    for (std::string body : {std::string("--XyZ\nContent-Disposition: form-data; name=\"a\"\n\nx\n--XyZ--\n"),
                             filePart + "--XyZ\r\nContent-Disposition: form-data\r\n\r\nx\r\n--XyZ--\r\n"}) {
        r = upload(body);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(r.output.rfind(kBadRequest, 0), 0u) << r.output;
        EXPECT_TRUE(std::filesystem::is_empty(env->path("upload")));
    }
}

TEST_F(RuntimeEntry, LargeUploadStreamsToDisk) {
    uploadIni("UPLOAD_MAX_SIZE 20000000\n");
    std::string data;
    data.reserve(10 << 20);
    for (int i = 0; data.size() < (10u << 20); ++i) data += "row " + std::to_string(i) + "\r\n";
    auto start = std::chrono::steady_clock::now();
    auto r = upload(multipart({"Content-Disposition: form-data; name=\"Action\"\r\n\r\nfields",
                               "Content-Disposition: form-data; name=\"f\"; filename=\"big.txt\"\r\nContent-Type: t\r\n\r\n" + data}));
    auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_TRUE(has(r, "entry|f|big.txt|t|Upload1.dat|0"));
    EXPECT_EQ(std::filesystem::file_size(env->path("upload/Upload1.dat")), data.size());
    RecordProperty("upload_10mb_ms", static_cast<int>(ms));
}

TEST_F(RuntimeEntry, ConfigurationValues) {
    CgiRequest r;
    r.query = "Action=config&Key=SERVER";
    EXPECT_TRUE(has(request(r), "config|SERVER|kxtest"));
    std::filesystem::rename(env->path("config.ini"), env->path("config.bak"));
    auto out = request(r);
    std::filesystem::rename(env->path("config.bak"), env->path("config.ini"));
    EXPECT_NE(out.output.find("<H5>The file config.ini could not be opened</H5>\n"), std::string::npos);
    EXPECT_TRUE(has(out, "config|SERVER|(unset)"));
}

TEST_F(RuntimeEntry, QuotesNeverChangeAStatement) {
    CgiRequest r;
    r.method = "POST";
    r.contentType = "application/x-www-form-urlencoded";
    r.body = formBody({{"Action", "sql"}, {"Text", "x' OR ''='"}, {"Date", "2002-01-15' OR '1'='1"}});
    auto out = request(r);
    EXPECT_TRUE(has(out, "statement|SELECT 'x'' OR ''''=''', NULL, (SELECT COUNT(*) FROM ELQ_Languages WHERE "
                         "LanguageID = 'x'' OR ''''=''')"))
        << out.output;
    EXPECT_TRUE(has(out, "row|x' OR ''='|NULL|0")) << out.output;

    r.body = formBody({{"Action", "sql"}, {"Text", "EN"}, {"Date", "2002-01-15 10:30:00"}});
    out = request(r);
    EXPECT_TRUE(has(out, "row|EN|2002-01-15 10:30:00|1")) << out.output;
}

// Results are read a block of rows at a time into buffers of each column's
// declared size: values longer than that (here up to 25,501 characters of an
// unbounded text), NULLs and rows across many blocks all arrive whole.
TEST_F(RuntimeEntry, LongValuesAcrossBlocksArriveWhole) {
    CgiRequest r;
    r.query = "Action=rows";
    auto out = request(r);
    EXPECT_TRUE(has(out, "rows|0|1500|1125750|25501")) << out.output;
    EXPECT_EQ(out.output.find("bad|"), std::string::npos) << out.output;
}

TEST_F(RuntimeEntry, FailedStatementIsLogged) {
    std::filesystem::remove(env->path("log/KX_sqllog.log"));
    CgiRequest r;
    r.query = "Action=fail";
    auto out = request(r);
    EXPECT_TRUE(has(out, "result|-1"));
    std::string log = env->readFile("log/KX_sqllog.log");
    std::regex entry(
        "^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}\\tKX_TestProbe\\.cpp  line:42  user: \\n"
        "\\t\\t\\t42P01: [^\\n\\t]*no_such_table[^\\n\\t]*\\n"
        "\\t\\t\\tSELECT a  FROM no_such_table WHERE b = 'x' \\n\\n$");
    EXPECT_TRUE(std::regex_match(log, entry)) << log;
}
