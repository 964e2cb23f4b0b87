// Stale saves, for every edit form that a program's table declares stamped:
// the listing of every program names its stamped write rows, each needs a
// case (StaleForms.h); a case loads its page twice as its user, saves the
// first load, then the second, which is refused with the row-changed reason
// and stores nothing; posting the refusal page's form as it stands then
// stores what was typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <set>

#include "HtmlForms.h"
#include "StaleForms.h"
#include "TestSupport.h"

using namespace kxtest;
namespace fs = std::filesystem;

namespace stale {
// Names the case in gtest's messages.
void PrintTo(const StaleForm& form, std::ostream* os) { *os << form.row; }
}  // namespace stale

namespace {

using stale::StaleForm;

constexpr const char* kHost = "kx.example";

// One database for the suite, made on first use.
TestEnv* suiteEnv = nullptr;
TestEnv& env() {
    if (!suiteEnv) suiteEnv = new TestEnv("stale", true);
    return *suiteEnv;
}
class EndEnv : public ::testing::Environment {
    void TearDown() override {
        delete suiteEnv;
        suiteEnv = nullptr;
    }
};
[[maybe_unused]] ::testing::Environment* const kEndEnv = ::testing::AddGlobalTestEnvironment(new EndEnv);

const std::vector<StaleForm>& cases() {
    static const std::vector<StaleForm> all = [] {
        std::vector<StaleForm> v;
        for (auto area : {stale::registerForms, stale::adminForms, stale::planningForms, stale::timeForms,
                          stale::otherForms})
            for (StaleForm& f : area()) v.push_back(std::move(f));
        return v;
    }();
    return all;
}

// Every write row of the programs' action tables, "Program|Field|value" to
// its stamp ("stamp:<field>", "insert" or "noedit:<why>").
const std::map<std::string, std::string>& writeRows() {
    static const std::map<std::string, std::string> rows = [] {
        std::map<std::string, std::string> m;
        for (const auto& e : fs::directory_iterator(cgiDir())) {
            std::string name = e.path().filename().string();
            if (!name.ends_with(".exe") || name == "ELQ_Login.exe" || name == "elq_chart.exe") continue;
            std::string program = name.substr(0, name.size() - 4);
            CgiRequest r;
            r.runAs = RunAs::Cgi;
            r.env["KX_LIST_REQUESTS"] = "1";
            for (const std::string& line : splitLines(env().run(program, r).body())) {
                if (!line.starts_with("write|")) continue;
                std::vector<std::string> parts;
                size_t a = 0, b;
                while ((b = line.find('|', a)) != std::string::npos) {
                    parts.push_back(line.substr(a, b - a));
                    a = b + 1;
                }
                parts.push_back(line.substr(a));
                // Rows of an action table: write|Field|value|who|projectField|stamp
                if (parts.size() == 6) m[program + "|" + parts[1] + "|" + parts[2]] = parts[5];
            }
        }
        return m;
    }();
    return rows;
}

// A shared word (the row changed, a merged save) in a language, as the
// page's bytes hold it.
std::string sharedWord(const std::string& language, int id) {
    if (language.empty() ||
        !std::all_of(language.begin(), language.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)); }))
        return {};
    std::string hex = env().value("SELECT encode(convert_to(" + language +
                                  ", 'WIN1252'), 'hex') FROM ELQ_MultiLingua WHERE Program = 'KX_Global' AND ID = " +
                                  std::to_string(id));
    std::string out;
    for (size_t i = 0; i + 1 < hex.size(); i += 2) out += static_cast<char>(std::stoi(hex.substr(i, 2), nullptr, 16));
    return out;
}

// A url-encoded body as its fields.
stale::Fields bodyFields(const std::string& body) {
    auto decode = [](const std::string& t) {
        std::string out;
        for (size_t i = 0; i < t.size(); ++i) {
            if (t[i] == '+') out += ' ';
            else if (t[i] == '%' && i + 2 < t.size()) {
                out += static_cast<char>(std::stoi(t.substr(i + 1, 2), nullptr, 16));
                i += 2;
            } else out += t[i];
        }
        return out;
    };
    stale::Fields fields;
    for (const std::string& pair : [&] {
             std::vector<std::string> parts;
             size_t a = 0, b;
             while ((b = body.find('&', a)) != std::string::npos) parts.push_back(body.substr(a, b - a)), a = b + 1;
             parts.push_back(body.substr(a));
             return parts;
         }()) {
        if (pair.empty()) continue;
        size_t eq = pair.find('=');
        fields.push_back({decode(pair.substr(0, eq)), eq == std::string::npos ? "" : decode(pair.substr(eq + 1))});
    }
    return fields;
}

// The rows of the refusal's table of stored beside typed values.
int staleTableRows(const std::string& body) {
    size_t at = body.find("<table class=\"stale\">");
    if (at == std::string::npos) return 0;
    size_t end = body.find("</table>", at);
    int rows = -1;  // its heading
    for (size_t p = body.find("<tr>", at); p != std::string::npos && p < end; p = body.find("<tr>", p + 1)) ++rows;
    return rows;
}

// A post to send: program, query and form body.
struct Post {
    std::string program, query, body;
    std::string stamps;  // the stamp fields the form carried (parsed forms only)
};

// "X.exe?q" (or a path ending so) as program and query.
std::pair<std::string, std::string> target(const std::string& url) {
    std::string path = url, query;
    if (size_t q = url.find('?'); q != std::string::npos) {
        path = url.substr(0, q);
        query = url.substr(q + 1);
    }
    if (size_t slash = path.rfind('/'); slash != std::string::npos) path = path.substr(slash + 1);
    if (path.ends_with(".exe")) path.resize(path.size() - 4);
    return {path, query};
}

class StaleSave : public ::testing::TestWithParam<StaleForm> {
protected:
    CgiResult send(const Post& p, const std::string& cookie) {
        CgiRequest r;
        r.method = "POST";
        r.contentType = "application/x-www-form-urlencoded";
        r.query = p.query;
        r.body = p.body;
        r.cookie = cookie;
        r.env = {{"HTTP_HOST", kHost},
                 {"HTTP_ORIGIN", std::string("http://") + kHost},
                 {"HTTP_REFERER", std::string("http://") + kHost + "/cgi-bin/" + GetParam().page}};
        return env().run(p.program, r);
    }

    // The case's form of a page with the fields set, or why there is none.
    std::optional<Post> formPost(const std::string& pageBody, const stale::Fields& set, const std::string& stampField,
                                 std::string& why) {
        const StaleForm& c = GetParam();
        if (c.buildPost)
            return Post{c.postTo.empty() ? target(c.page).first : c.postTo, "", c.buildPost(pageBody, set)};
        for (HtmlForm& f : parseForms(pageBody)) {
            bool chosen = c.form.empty() ? f.has(stampField) || f.hasPrefix(stampField) : contains(f.action, c.form);
            if (!chosen) continue;
            if (!f.has(stampField) && !f.hasPrefix(stampField)) {
                why = "its form (action " + f.action + ") carries no " + stampField + " field";
                return std::nullopt;
            }
            std::string stamps;
            for (const auto& [name, value] : f.fields)
                if (name.starts_with(stampField)) stamps += name + "=" + value + " ";
            for (const auto& [name, value] : set) f.set(name, value);
            auto [program, query] = f.action.empty() ? target(c.page) : target(f.action);
            return Post{program, query, f.body(), stamps};
        }
        why = c.form.empty() ? "no form with a " + stampField + " field" : "no form whose action names " + c.form;
        return std::nullopt;
    }
};

// Whether an answer failed as a whole (a refused request, a server fault).
bool failedAnswer(const CgiResult& r) {
    return r.exitCode != 0 || r.headers().starts_with("Status: 4") || r.headers().starts_with("Status: 5");
}

TEST_P(StaleSave, EachSaveKeepsWhatOthersChanged) {
    const StaleForm& c = GetParam();
    auto row = writeRows().find(c.row);
    ASSERT_NE(row, writeRows().end()) << c.row << ": no such write row in its program's listing";
    std::string stampField = "RowStamp";
    if (row->second.starts_with("stamp:")) stampField = row->second.substr(6);
    else
        ASSERT_EQ(row->second, "noedit:unsorted") << c.row << ": the row is listed " << row->second << ", not stamped";
    ASSERT_FALSE(c.third.empty() || c.clash.empty()) << c.row << ": the case names no third save and clash";

    if (!c.setupSql.empty()) env().sql(c.setupSql);
    const std::string language =
        env().value("SELECT COALESCE(Language, 'EN') FROM ELQ_Users WHERE UserName = '" + c.user + "'");
    ASSERT_FALSE(language.empty()) << c.row << ": no user " << c.user;
    const std::string changed = c.refusedWith.empty() ? sharedWord(language, 40047) : c.refusedWith;
    ASSERT_FALSE(changed.empty()) << c.row << ": no word 40047 in language " << language;
    const std::string merged = sharedWord(language, 40051);
    const std::string cookie = env().login(c.user, 3, language);

    auto [program, query] = target(c.page);
    auto load = [&, program = program, query = query] { return env().get(program, query, cookie); };
    auto refused = [&](const CgiResult& r) { return contains(htmlUnescape(r.body()), changed); };
    std::string why;

    // Two loads change different fields: both changes are stored.
    if (!c.second.empty()) {
        CgiResult load1 = load(), load2 = load();
        ASSERT_FALSE(failedAnswer(load1)) << c.row << ": loading " << c.page << " failed:\n" << load1.output.substr(0, 800);
        std::optional<Post> first = formPost(load1.body(), c.first, stampField, why);
        ASSERT_TRUE(first) << c.row << ": load 1 of " << c.page << ": " << why << "\n" << load1.body().substr(0, 2000);
        std::optional<Post> second = formPost(load2.body(), c.second, stampField, why);
        ASSERT_TRUE(second) << c.row << ": load 2 of " << c.page << ": " << why;
        CgiResult saved = send(*first, cookie);
        ASSERT_FALSE(failedAnswer(saved) || refused(saved))
            << c.row << ": the first save was not stored:\n" << first->body << "\n" << saved.output.substr(0, 2000);
        CgiResult both = send(*second, cookie);
        EXPECT_FALSE(failedAnswer(both) || refused(both))
            << c.row << ": a save of other fields than the first's was refused:\n"
            << second->body << "\n" << both.output.substr(0, 2000);
        EXPECT_EQ(env().value(c.check), c.bothKept) << c.row << ": two loads saving different fields";
        if (c.refusedWith.empty() && contains(both.headers(), "text/html") && !contains(both.headers(), "Location:")) {
            EXPECT_TRUE(contains(htmlUnescape(both.body()), merged))
                << c.row << ": the merged save's answer does not say the row had changed meanwhile:\n"
                << both.body().substr(0, 2000);
        }
    }

    // Two loads change one field differently: the second is refused, listing
    // that field; its refusal saved as it stands keeps the first's changes.
    CgiResult load3 = load(), load4 = load();
    ASSERT_FALSE(failedAnswer(load3)) << c.row << ": loading " << c.page << " failed:\n" << load3.output.substr(0, 800);
    std::optional<Post> third = formPost(load3.body(), c.third, stampField, why);
    ASSERT_TRUE(third) << c.row << ": load 3 of " << c.page << ": " << why << "\n" << load3.body().substr(0, 2000);
    std::optional<Post> clash = formPost(load4.body(), c.clash, stampField, why);
    ASSERT_TRUE(clash) << c.row << ": load 4 of " << c.page << ": " << why;
    CgiResult saved = send(*third, cookie);
    ASSERT_FALSE(failedAnswer(saved) || refused(saved))
        << c.row << ": the third save was not stored:\n" << third->body << "\n" << saved.output.substr(0, 2000);
    ASSERT_EQ(env().value(c.check), c.kept) << c.row << ": the third save";
    CgiResult refusal = send(*clash, cookie);
    EXPECT_TRUE(refused(refusal)) << c.row << ": the clash was not refused with the row-changed word:\n"
                                  << clash->body << "\n" << refusal.output.substr(0, 2000);
    ASSERT_EQ(env().value(c.check), c.kept) << c.row << ": the refused clash changed the row";
    if (!c.confirmPost && c.refusedWith.empty()) {
        int rows = staleTableRows(refusal.body());
        EXPECT_TRUE(rows >= 1 && rows <= static_cast<int>(c.clash.size()))
            << c.row << ": the refusal lists " << rows << " fields, not just the " << c.clash.size()
            << " both changed:\n" << refusal.body().substr(0, 3000);
    }
    std::optional<Post> again = c.confirmPost ? std::optional<Post>(Post{clash->program, clash->query,
                                                                         c.confirmPost(refusal.body(), clash->body)})
                                              : formPost(refusal.body(), {}, stampField, why);
    ASSERT_TRUE(again) << c.row << ": the refusal page's form: " << why << "\n" << refusal.body().substr(0, 2000);
    if (!c.buildPost) {
        EXPECT_NE(again->stamps, clash->stamps) << c.row << ": the refusal page's form carries the stale load's stamp ("
                                                << clash->stamps << "), not the row's current one";
    }
    CgiResult kept = send(*again, cookie);
    EXPECT_FALSE(failedAnswer(kept) || refused(kept))
        << c.row << ": the refusal page's form posted as it stands was refused:\n"
        << again->body << "\n" << kept.output.substr(0, 2000);
    EXPECT_EQ(env().value(c.check), c.secondKept)
        << c.row << ": the refusal page's form posted as it stands did not store just what its user changed";

    // A save without its stamp, with an empty or a malformed one is never
    // taken as fresh.
    for (const char* mangle : {"left out", "empty", "malformed"}) {
        CgiResult page = load();
        std::optional<Post> post = formPost(page.body(), c.third, stampField, why);
        ASSERT_TRUE(post) << c.row << ": load of " << c.page << ": " << why;
        stale::Fields fields;
        for (auto& [name, value] : bodyFields(post->body)) {
            if (name != stampField) fields.push_back({name, value});
            else if (std::string(mangle) == "empty") fields.push_back({name, ""});
            else if (std::string(mangle) == "malformed") fields.push_back({name, "12'x<"});
        }
        post->body = formBody(fields);
        CgiResult r = send(*post, cookie);
        EXPECT_TRUE(refused(r)) << c.row << ": a save with its stamp " << mangle << " was not refused:\n"
                                << post->body << "\n" << r.output.substr(0, 2000);
        EXPECT_EQ(env().value(c.check), c.secondKept) << c.row << ": a save with its stamp " << mangle << " stored";
    }
}

std::string caseName(const ::testing::TestParamInfo<StaleForm>& info) {
    auto clean = [](const std::string& row) {
        std::string s;
        for (char ch : row) s += std::isalnum(static_cast<unsigned char>(ch)) ? ch : '_';
        return s;
    };
    std::string name = clean(info.param.row);
    int same = 0;
    for (size_t i = 0; i < info.index; ++i)
        if (clean(cases()[i].row) == name) ++same;
    return same ? name + "_" + std::to_string(same + 1) : name;
}

INSTANTIATE_TEST_SUITE_P(Cases, StaleSave, ::testing::ValuesIn(cases()), caseName);

// Every stamped write row has a case.
TEST(StaleListing, EveryStampedRowHasACase) {
    ASSERT_GT(writeRows().size(), 50u);
    std::set<std::string> covered;
    for (const StaleForm& c : cases()) covered.insert(c.row);
    std::string missing;
    for (const auto& [key, stamp] : writeRows())
        if (stamp.starts_with("stamp:") && !covered.count(key)) missing += "  " + key + "|" + stamp + "\n";
    EXPECT_EQ(missing, "") << "stamped write rows without a case in tests/writes/Stale*.cpp:\n" << missing;
}

// No write row is still waiting to be sorted into stamped, inserts only or no edit.
TEST(StaleListing, NoRowIsUnsorted) {
    std::string unsorted;
    for (const auto& [key, stamp] : writeRows())
        if (stamp == "noedit:unsorted") unsorted += "  " + key + "\n";
    EXPECT_EQ(unsorted, "") << "write rows still marked noedit:unsorted:\n" << unsorted;
}

}  // namespace

// The form reader sends what a browser would.
TEST(HtmlForms, ReadsWhatABrowserSends) {
    const std::string page = R"(<script>var s = "<form action='x.exe'><input name=a>";</script>
<!-- <form action="no.exe"> -->
<FORM name=f METHOD=post action="KX_A.exe?Mode=1&amp;Y=2">
<INPUT type=hidden name=RowStamp1 value=12>
<input type="text" name="T" value="a &quot;b&quot; &amp; &#229;">
<input type="checkbox" name="C1" value="1" checked><input type="checkbox" name="C2" value="1">
<input type="radio" name="R" value="x"><input type="radio" name="R" value="y" checked>
<input type="text" name="D" value="gone" disabled>
<select name="S1"><option value="1">One<option value="2" selected>Two</select>
<select name="S2"><option>First</option><option>Second</option></select>
<textarea name="X">
line &lt;1&gt;</textarea>
<input type="submit" name="Save" value="Save"><input type="button" name="B" value="b">
</form><form action="other.exe"><input name="O" value="1"></form>)";
    std::vector<HtmlForm> forms = parseForms(page);
    ASSERT_EQ(forms.size(), 2u);
    EXPECT_EQ(forms[0].action, "KX_A.exe?Mode=1&Y=2");
    EXPECT_EQ(forms[0].method, "post");
    EXPECT_TRUE(forms[0].hasPrefix("RowStamp"));
    EXPECT_EQ(forms[0].body(), "RowStamp1=12&T=a+%22b%22+%26+%E5&C1=1&R=y&S1=2&S2=First&X=line+%3C1%3E");
    ASSERT_EQ(forms[0].buttons.size(), 1u);
    forms[0].set("Save", "Save");
    forms[0].set("T", "new");
    EXPECT_TRUE(contains(forms[0].body(), "&T=new&") && forms[0].body().ends_with("&Save=Save"));
    EXPECT_EQ(forms[1].body(), "O=1");
}
