// The document folders and files of a project, run as the web server runs
// the program: rights, folder rules, uploads, replacing, renaming, deleting
// and downloading, with the rows and the files on disk.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>

#include "HtmlForms.h"
#include "TestSupport.h"

using namespace kxtest;
namespace fs = std::filesystem;

namespace {

const char* const kRefused = "The operation failed";
const char* const kNoFile = "No file was uploaded";
const char* const kFileFailed = "could not be stored or renamed";
const char* const kNoWrite = "You may not replace this file";

using Fields = std::vector<std::pair<std::string, std::string>>;

class DocumentsTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        env = std::make_unique<TestEnv>("documents");
        admin = env->login("admin1", 1);
        lead = env->login("lead1", 2);
        member = env->login("mem1", 3);
        member2 = env->login("mem2", 3);
        outsider = env->login("out1", 3);
        otherLead = env->login("lead2", 2);
        env->sql("INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State) VALUES "
                 "(1, 'Bridge', 'lead1', 1), (2, 'Tunnel', 'lead2', 1), (3, 'Road', 'lead1', 1);"
                 "INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES (1, 'mem1'), (1, 'mem2'), "
                 "(3, 'mem1');");
        // Projects made before they got their root with them: the one-time statement.
        std::ifstream once(sourceDir() + "/db/upgrade/project-root-folders.sql");
        std::stringstream text;
        text << once.rdbuf();
        env->sql(text.str());
    }
    static void TearDownTestSuite() {
        env.reset();
    }
    static std::unique_ptr<TestEnv> env;
    static std::string admin, lead, member, member2, outsider, otherLead;

    static std::string value(const std::string& q) { return env->value(q); }
    // A rename is posted from its window as the user opened it just before:
    // with that window's stamp and base, unless the fields name their own.
    static CgiResult act(Fields fields, const std::string& cookie) {
        auto field = [&](const std::string& name) {
            for (const auto& [n, v] : fields)
                if (n == name) return v;
            return std::string();
        };
        std::string action = field("Action");
        if ((action == "RenameFolder" || action == "RenameContent") && field("RowStamp").empty()) {
            std::string query = "Action=Load" + action + "&ProjectID=" + field("ProjectID") +
                                "&FolderID=" + field("FolderID");
            if (action == "RenameContent") query += "&ContentID=" + field("ContentID");
            for (auto& stamp : stampFields(env->get("KX_FileCabinet", query, cookie).body())) fields.push_back(stamp);
        }
        return env->post("KX_FileCabinet", formBody(fields), cookie);
    }
    // The project's root, made with the project.
    static int root(int project) {
        env->get("KX_FileCabinet", "Action=LoadFolders&ProjectID=" + std::to_string(project), admin);
        return std::stoi(value("SELECT FolderID FROM KX_Folders WHERE ProjectID = " + std::to_string(project) +
                               " AND ParentID = 0"));
    }
    static int folder(int project, const std::string& name, int parent, int attribute = 3) {
        act({{"Action", "CreateFolder"},
             {"ProjectID", std::to_string(project)},
             {"FolderID", std::to_string(parent)},
             {"NewFolderName", name},
             {"FolderAttribute", std::to_string(attribute)}},
            admin);
        std::string id = value("SELECT MAX(FolderID) FROM KX_Folders WHERE FolderName = '" + name + "'");
        return id.empty() ? 0 : std::stoi(id);
    }
    static CgiResult upload(int project, int folderId, const std::string& clientName, const std::string& data,
                            const std::string& cookie, const Fields& extra = {},
                            const std::map<std::string, std::string>& headers = {}) {
        CgiRequest r;
        r.method = "POST";
        r.contentType = "multipart/form-data; boundary=QqQ";
        r.cookie = cookie;
        r.env = headers;
        Fields fields = {{"Action", "InsertContent"},
                         {"ProjectID", std::to_string(project)},
                         {"FolderID", std::to_string(folderId)}};
        fields.insert(fields.end(), extra.begin(), extra.end());
        for (const auto& [k, v] : fields)
            r.body += "--QqQ\r\nContent-Disposition: form-data; name=\"" + k + "\"\r\n\r\n" + v + "\r\n";
        r.body += "--QqQ\r\nContent-Disposition: form-data; name=\"ContentFile\"; filename=\"" + clientName +
                  "\"\r\nContent-Type: application/octet-stream\r\n\r\n" + data + "\r\n--QqQ--\r\n";
        return env->run("KX_FileCabinet", r);
    }
    static std::string docPath(int project, int folderId, const std::string& name = "") {
        return env->path("docs/" + std::to_string(project) + "/" + std::to_string(folderId) +
                         (name.empty() ? "" : "/" + name));
    }
    static std::string slurp(const std::string& path) {
        std::ifstream in(path, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    static bool uploadsEmpty() { return fs::is_empty(env->path("upload")); }
    // Every file below the document folder with its size.
    static std::string disk() {
        std::string out;
        std::vector<std::string> lines;
        for (const auto& e : fs::recursive_directory_iterator(env->path("docs")))
            lines.push_back(e.path().string() + (e.is_regular_file() ? ":" + std::to_string(e.file_size()) : "/"));
        std::sort(lines.begin(), lines.end());
        for (const std::string& l : lines) out += l + "\n";
        return out;
    }
    static std::string contentId(int folderId, const std::string& name) {
        return value("SELECT ContentID FROM KX_FolderContent WHERE FolderID = " + std::to_string(folderId) +
                     " AND ContentName = '" + name + "'");
    }
    static std::string state() {
        return env->tablesDigest({"KX_Folders", "KX_FolderContent", "KX_FolderClosed"});
    }
    static std::string content(int project, int folderId, const std::string& cookie, const std::string& extra = "") {
        return env->get("KX_FileCabinet",
                        "Action=LoadContent&ProjectID=" + std::to_string(project) +
                            "&FolderID=" + std::to_string(folderId) + extra,
                        cookie)
            .body();
    }
};
std::unique_ptr<TestEnv> DocumentsTest::env;
std::string DocumentsTest::admin, DocumentsTest::lead, DocumentsTest::member, DocumentsTest::member2,
    DocumentsTest::outsider, DocumentsTest::otherLead;

// Reads never write a folder: not for an id that is no number, not for a
// project that does not exist, and a project has its root from the start.
TEST_F(DocumentsTest, ReadsWriteNoFolderAndBadIdsAreRefused) {
    const std::string before = value("SELECT COUNT(*) || ':' || COALESCE(MAX(FolderID), 0) FROM KX_Folders");
    struct Case {
        std::string query, status;
    } cases[] = {
        {"Action=LoadFolders&ProjectID=31abc", "Status: 400"},
        {"Action=LoadContent&ProjectID=1&FolderID=1x", "Status: 400"},
        {"Action=LoadFolders&ProjectID=987654321", ""},
        {"Action=LoadFolders&ProjectID=0", ""},
        {"Action=LoadContent&ProjectID=987654321", ""},
        {"ProjectID=1", "Status: 400"},
        {"Action=noSuchAction&ProjectID=1", "Status: 400"},
    };
    for (const Case& c : cases) {
        CgiResult res = env->get("KX_FileCabinet", c.query, admin);
        EXPECT_TRUE(contains(res.body(), kRefused)) << c.query << "\n" << res.body();
        if (!c.status.empty()) {
            EXPECT_TRUE(res.headers().starts_with(c.status)) << c.query << "\n" << res.headers();
        }
    }
    EXPECT_EQ(value("SELECT COUNT(*) || ':' || COALESCE(MAX(FolderID), 0) FROM KX_Folders"), before);
    // Every project of the fixture has its root (made with it, or once for those made before).
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Project p WHERE NOT EXISTS (SELECT 1 FROM KX_Folders f WHERE "
                    "f.ProjectID = p.ProjectID AND f.ParentID = 0)"),
              "0");
}

TEST_F(DocumentsTest, OneRootAndTheTreeIsOrderedByName) {
    std::string page = env->get("KX_FileCabinet", "Action=LoadFolders&ProjectID=3", member).body();
    EXPECT_EQ(value("SELECT COUNT(*) || ':' || MIN(FolderName) || ':' || MIN(FolderAttribute) FROM KX_Folders "
                    "WHERE ProjectID = 3 AND ParentID = 0"),
              "1::3");
    int r = root(3);
    EXPECT_TRUE(contains(page, "var folderId = " + std::to_string(r) + ";")) << page;
    env->get("KX_FileCabinet", "Action=LoadContent&ProjectID=3", member);
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Folders WHERE ProjectID = 3"), "1");

    int b = folder(3, "B", r), a = folder(3, "A", r), a1 = folder(3, "A1", a);
    int elsewhere = folder(2, "T", root(2));
    EXPECT_GT(elsewhere, a1) << "folder ids rise over all projects";
    EXPECT_LT(a, a1);
    page = env->get("KX_FileCabinet", "Action=LoadFolders&ProjectID=3&FolderID=" + std::to_string(a1), member).body();
    size_t pa = page.find(">A</a>"), pa1 = page.find(">A1</a>"), pb = page.find(">B</a>");
    ASSERT_NE(pa1, std::string::npos) << page;
    EXPECT_LT(pa, pa1);
    EXPECT_LT(pa1, pb);
    // One cell per level, the name cell spans 20 minus the depth; the current folder is open.
    EXPECT_TRUE(contains(page, "<tr><td>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</td><td>&nbsp;&nbsp;&nbsp;&nbsp;&nbsp;</td>"
                               "<td colspan=\"18\" nowrap><img src=\"../images/genom.gif\""));
    EXPECT_TRUE(contains(page, "changeFolderStatus(" + std::to_string(a) + ",1)\"><img src=\"../images/utf_minus.gif"));
    EXPECT_TRUE(contains(page, "viewFolderContent(" + std::to_string(a1) + ")\"><img src=\"../images/utf_open.gif"));
    EXPECT_TRUE(contains(page, "viewFolderContent(" + std::to_string(b) + ")\"><img src=\"../images/utf_close.gif"));

    // Closing A hides A1 for mem1 only; opening again removes only his mark.
    env->sql("INSERT INTO KX_FolderClosed (FolderID, UserName) VALUES (" + std::to_string(a) + ", 'lead1')");
    act({{"Action", "ChangeStatus"}, {"ProjectID", "3"}, {"FolderID", std::to_string(a)}, {"FolderStatus", "1"}},
        member);
    page = env->get("KX_FileCabinet", "Action=LoadFolders&ProjectID=3", member).body();
    EXPECT_FALSE(contains(page, ">A1</a>"));
    EXPECT_TRUE(contains(page, "changeFolderStatus(" + std::to_string(a) + ",0)\"><img src=\"../images/utf_plus.gif"));
    EXPECT_TRUE(contains(env->get("KX_FileCabinet", "Action=LoadFolders&ProjectID=3", admin).body(), ">A1</a>"));
    act({{"Action", "ChangeStatus"}, {"ProjectID", "3"}, {"FolderID", std::to_string(a)}, {"FolderStatus", "0"}},
        member);
    EXPECT_EQ(value("SELECT string_agg(UserName, ',') FROM KX_FolderClosed WHERE FolderID = " + std::to_string(a)),
              "lead1");
    EXPECT_TRUE(contains(env->get("KX_FileCabinet", "Action=LoadFolders&ProjectID=3", member).body(), ">A1</a>"));

    // The path of a folder from the root, named by the project's title, down.
    EXPECT_TRUE(contains(content(3, a1, member), ":</b> Road \\ A \\ A1 \\</p>"));
}

TEST_F(DocumentsTest, FolderNamesAttributesAndDeletion) {
    int r = root(1);
    std::string before = state();
    for (const std::string& bad : {std::string(""), std::string(".."), std::string("a/b"), std::string("a\\b"),
                                   std::string(51, 'x')}) {
        std::string page =
            act({{"Action", "CreateFolder"}, {"ProjectID", "1"}, {"FolderID", std::to_string(r)},
                 {"NewFolderName", bad}},
                lead)
                .body();
        EXPECT_TRUE(contains(page, kRefused)) << bad;
    }
    EXPECT_EQ(state(), before);

    // Names that look like markup or SQL are kept exactly and shown quoted.
    int odd = folder(1, "x' OR ''='", r), tag = folder(1, "<script>", r);
    ASSERT_GT(odd, 0);
    ASSERT_GT(tag, 0);
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Folders WHERE ProjectID = 1"), "3");
    std::string page = env->get("KX_FileCabinet", "Action=LoadFolders&ProjectID=1", member).body();
    EXPECT_TRUE(contains(page, ">&lt;script&gt;</a>"));
    EXPECT_TRUE(contains(page, ">x&#39;") || contains(page, ">x&#039;")) << page;
    EXPECT_FALSE(contains(page, "<script>"));

    // Attributes: 1 to 3 and not below the user's role.
    struct Case {
        std::string* who;
        int attribute;
        bool allowed;
    } cases[] = {{&member, 3, true}, {&member, 2, false}, {&lead, 2, true}, {&lead, 1, false},
                 {&admin, 1, true},  {&admin, 0, false},  {&admin, 4, false}};
    for (const Case& c : cases) {
        std::string name = "att" + std::to_string(c.attribute) + (c.who == &member ? "m" : c.who == &lead ? "l" : "a");
        act({{"Action", "CreateFolder"}, {"ProjectID", "1"}, {"FolderID", std::to_string(r)},
             {"NewFolderName", name}, {"FolderAttribute", std::to_string(c.attribute)}},
            *c.who);
        EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Folders WHERE FolderName = '" + name + "'"), c.allowed ? "1" : "0")
            << name;
    }
    // A member sees no folder of attribute 2 or 1, nor anything below it, nor may he use it.
    int hidden = std::stoi(value("SELECT FolderID FROM KX_Folders WHERE FolderName = 'att2l'"));
    int below = folder(1, "below", hidden);
    page = env->get("KX_FileCabinet", "Action=LoadFolders&ProjectID=1", member).body();
    EXPECT_FALSE(contains(page, "att2l"));
    EXPECT_FALSE(contains(page, ">below<"));
    EXPECT_TRUE(contains(env->get("KX_FileCabinet", "Action=LoadFolders&ProjectID=1", lead).body(), "att2l</a>"));
    EXPECT_TRUE(contains(content(1, hidden, member), kRefused));
    EXPECT_TRUE(contains(env->get("KX_FileCabinet", "Action=LoadFolders&ProjectID=1", lead).body(), "utf_close_red.gif"));

    // Renaming: roles 1 and 2 only; the same name rules.
    act({{"Action", "RenameFolder"}, {"ProjectID", "1"}, {"FolderID", std::to_string(tag)},
         {"NewFolderName", "Renamed"}, {"FolderAttribute", "3"}},
        member);
    EXPECT_EQ(value("SELECT FolderName FROM KX_Folders WHERE FolderID = " + std::to_string(tag)), "<script>");
    act({{"Action", "RenameFolder"}, {"ProjectID", "1"}, {"FolderID", std::to_string(tag)},
         {"NewFolderName", ".."}, {"FolderAttribute", "3"}},
        lead);
    EXPECT_EQ(value("SELECT FolderName FROM KX_Folders WHERE FolderID = " + std::to_string(tag)), "<script>");
    act({{"Action", "RenameFolder"}, {"ProjectID", "1"}, {"FolderID", std::to_string(tag)},
         {"NewFolderName", "Plans"}, {"FolderAttribute", "2"}},
        lead);
    EXPECT_EQ(value("SELECT FolderName || FolderAttribute FROM KX_Folders WHERE FolderID = " + std::to_string(tag)),
              "Plans2");
    std::string renamePage =
        env->get("KX_FileCabinet", "Action=LoadRenameFolder&ProjectID=1&FolderID=" + std::to_string(tag), lead)
            .body();
    EXPECT_TRUE(contains(renamePage, "value=\"Plans\""));
    EXPECT_TRUE(contains(renamePage, "value=\"2\" checked"));

    // Deletion: refused with subfolders (word 6) or files (word 7); an empty folder goes and the root is current.
    page = act({{"Action", "DeleteFolder"}, {"ProjectID", "1"}, {"FolderID", std::to_string(hidden)}}, lead).body();
    EXPECT_TRUE(contains(page, "has subfolders"));
    upload(1, below, "f.txt", "x", lead);
    page = act({{"Action", "DeleteFolder"}, {"ProjectID", "1"}, {"FolderID", std::to_string(below)}}, lead).body();
    EXPECT_TRUE(contains(page, "has files"));
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Folders WHERE FolderID IN (" + std::to_string(hidden) + "," +
                    std::to_string(below) + ")"),
              "2");
    page = act({{"Action", "DeleteFolder"}, {"ProjectID", "1"}, {"FolderID", std::to_string(odd)}}, member).body();
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Folders WHERE FolderID = " + std::to_string(odd)), "0");
    EXPECT_TRUE(contains(page, "var folderId = " + std::to_string(r) + ";"));
}

TEST_F(DocumentsTest, RightsOverEveryAction) {
    int r = root(1);
    int f = folder(1, "rights", r);
    upload(1, f, "doc.txt", "secret", lead);
    std::string id = contentId(f, "doc.txt");
    int other = folder(2, "theirs", root(2));
    upload(2, other, "t.txt", "tunnel", otherLead);
    std::string otherId = contentId(other, "t.txt");
    std::string before = state();

    const std::vector<std::string> actions = {
        "LoadFrameset", "LoadButtons",       "LoadFolders",   "LoadContent",   "LoadNewFolder",
        "CreateFolder", "LoadRenameFolder",  "RenameFolder",  "DeleteFolder",  "ChangeStatus",
        "LoadRenameContent", "RenameContent", "InsertContent", "DeleteContent", "GetContent"};
    // Somebody outside the project gets the refusal (403) for every action, and nothing changes.
    for (const std::string& action : actions) {
        Fields fields = {{"Action", action},         {"ProjectID", "1"},          {"FolderID", std::to_string(f)},
                         {"ContentID", id},          {"SelectedID", id},          {"NewFolderName", "zz"},
                         {"NewContentName", "zz.txt"}, {"FolderStatus", "1"}};
        CgiResult res = action == "InsertContent" ? upload(1, f, "in.txt", "x", outsider) : act(fields, outsider);
        EXPECT_TRUE(res.headers().starts_with("Status: 403")) << action << "\n" << res.headers();
        EXPECT_TRUE(contains(res.body(), kRefused)) << action;
        EXPECT_FALSE(contains(res.body(), "secret")) << action;
        EXPECT_FALSE(contains(res.body(), "doc.txt")) << action;
    }
    EXPECT_EQ(state(), before);
    EXPECT_TRUE(uploadsEmpty());

    // A member, the leader, an administrator and another project leader reach the project.
    for (const std::string* who : {&member, &lead, &admin, &otherLead}) {
        CgiResult res = env->get("KX_FileCabinet",
                                 "Action=GetContent&ProjectID=1&FolderID=" + std::to_string(f) + "&ContentID=" + id,
                                 *who);
        EXPECT_EQ(res.body(), "secret");
    }
    // A folder of another project named with this project is refused for every folder action.
    for (const char* action : {"LoadContent", "LoadNewFolder", "CreateFolder", "LoadRenameFolder",
                                      "RenameFolder", "DeleteFolder", "ChangeStatus", "LoadRenameContent",
                                      "RenameContent", "DeleteContent", "GetContent"}) {
        CgiResult res = act({{"Action", action},
                             {"ProjectID", "1"},
                             {"FolderID", std::to_string(other)},
                             {"ContentID", otherId},
                             {"SelectedID", otherId},
                             {"NewFolderName", "zz"},
                             {"NewContentName", "zz.txt"},
                             {"FolderStatus", "1"},
                             {"FolderAttribute", "3"}},
                            lead);
        EXPECT_TRUE(contains(res.body(), kRefused)) << action;
        EXPECT_FALSE(contains(res.body(), "tunnel")) << action;
    }
    EXPECT_TRUE(contains(upload(1, other, "in.txt", "x", lead).body(), kRefused));
    EXPECT_EQ(state(), before);
    EXPECT_TRUE(uploadsEmpty());

    // Writes come only by POST from the site: a link, and another site's
    // form or upload, get 403 and change nothing, not even the upload folder.
    const std::string fid = std::to_string(f);
    for (const std::string& query : {"Action=CreateFolder&ProjectID=1&FolderID=" + fid + "&NewFolderName=get",
                                     "Action=DeleteContent&ProjectID=1&FolderID=" + fid + "&SelectedID=" + id,
                                     "Action=DeleteFolder&ProjectID=1&FolderID=" + fid}) {
        CgiResult res = env->get("KX_FileCabinet", query, lead);
        EXPECT_EQ(res.headers().rfind("Status: 403", 0), 0u) << query;
        EXPECT_TRUE(contains(res.body(), kRefused)) << query;
    }
    const std::map<std::string, std::string> foreign = {{"HTTP_HOST", "kx.example"},
                                                        {"HTTP_ORIGIN", "http://evil.example"}};
    CgiRequest del;
    del.method = "POST";
    del.contentType = "application/x-www-form-urlencoded";
    del.body = formBody({{"Action", "DeleteContent"}, {"ProjectID", "1"}, {"FolderID", fid}, {"SelectedID", id}});
    del.cookie = lead;
    del.env = foreign;
    EXPECT_EQ(env->run("KX_FileCabinet", del).headers().rfind("Status: 403", 0), 0u);
    EXPECT_EQ(upload(1, f, "evil.txt", "x", lead, {}, foreign).headers().rfind("Status: 403", 0), 0u);
    EXPECT_EQ(state(), before);
    EXPECT_TRUE(uploadsEmpty());
}

TEST_F(DocumentsTest, UploadListDownloadRenameAndDelete) {
    int f = folder(1, "work", root(1));
    CgiResult res = upload(1, f, "C:\\docs\\Plan A.doc", "plan-one", member);
    EXPECT_TRUE(uploadsEmpty());
    EXPECT_EQ(value("SELECT ContentName || '/' || ContentTypeID || '/' || ContentOwner || '/' || ContentSize || '/' "
                    "|| ReadAccess || WriteAccess FROM KX_FolderContent WHERE FolderID = " +
                    std::to_string(f)),
              "Plan A.doc/doc/mem1/8/32");
    EXPECT_EQ(slurp(docPath(1, f, "Plan A.doc")), "plan-one");
    std::string id = contentId(f, "Plan A.doc");
    std::string link = "KX_FileCabinet.exe?Action=GetContent&amp;ProjectID=1&amp;FolderID=" + std::to_string(f) +
                       "&amp;ContentID=" + id + "\">Plan A.doc</a>";
    EXPECT_TRUE(contains(res.body(), link)) << res.body();
    EXPECT_TRUE(contains(res.body(), "icon_doc.gif"));
    EXPECT_FALSE(contains(res.body(), env->path("docs")));

    // The same name again: asks for confirmation and keeps everything.
    res = upload(1, f, "Plan A.doc", "plan-two", member);
    EXPECT_TRUE(contains(res.body(), "if (1 == 1)")) << "RequestOverWrite";
    EXPECT_EQ(slurp(docPath(1, f, "Plan A.doc")), "plan-one");
    EXPECT_TRUE(uploadsEmpty());
    // Another member may not replace it (write access 2).
    res = upload(1, f, "Plan A.doc", "plan-evil", member2, {{"OverWrite", "1"}});
    EXPECT_TRUE(contains(res.body(), kNoWrite));
    EXPECT_EQ(slurp(docPath(1, f, "Plan A.doc")), "plan-one");
    EXPECT_TRUE(uploadsEmpty());
    // Confirmed: the row and the file are replaced, under a new key.
    upload(1, f, "Plan A.doc", "plan-three", member, {{"OverWrite", "1"}});
    EXPECT_EQ(slurp(docPath(1, f, "Plan A.doc")), "plan-three");
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_FolderContent WHERE FolderID = " + std::to_string(f)), "1");
    EXPECT_NE(contentId(f, "Plan A.doc"), id);
    id = contentId(f, "Plan A.doc");

    // Downloads are attachments that a browser never renders.
    upload(1, f, "page.htm", "<script>alert(1)</script>", member);
    CgiResult got = env->get("KX_FileCabinet", "Action=GetContent&ProjectID=1&FolderID=" + std::to_string(f) +
                                                   "&ContentID=" + contentId(f, "page.htm"),
                             member2);
    EXPECT_TRUE(contains(got.headers(), "Content-Disposition: attachment; filename=\"page.htm\""));
    EXPECT_TRUE(contains(got.headers(), "X-Content-Type-Options: nosniff"));
    EXPECT_TRUE(contains(got.headers(), "Cache-Control: no-store\n"));
    EXPECT_TRUE(contains(got.headers(), "Content-Type: application/octet-stream"));
    EXPECT_EQ(got.body(), "<script>alert(1)</script>");

    // Names with quotes and markup are stored, listed, renamed and deleted exactly.
    upload(1, f, "It's.txt", "quote", member);
    upload(1, f, "<script>.txt", "tag", member);
    std::string list = content(1, f, member);
    EXPECT_TRUE(contains(list, "&lt;script&gt;.txt</a>"));
    EXPECT_FALSE(contains(list, "<script>.txt"));
    std::string quoteId = contentId(f, "It''s.txt");
    act({{"Action", "RenameContent"}, {"ProjectID", "1"}, {"FolderID", std::to_string(f)}, {"ContentID", quoteId},
         {"NewContentName", "x' OR ''='.txt"}, {"ReadAccess", "3"}, {"WriteAccess", "2"}},
        member);
    EXPECT_EQ(slurp(docPath(1, f, "x' OR ''='.txt")), "quote");
    EXPECT_FALSE(fs::exists(docPath(1, f, "It's.txt")));
    EXPECT_EQ(value("SELECT ContentName FROM KX_FolderContent WHERE ContentID = " + quoteId + " AND FolderID = " +
                    std::to_string(f)),
              "x' OR ''='.txt");

    // A rename never overwrites, and bad names are refused.
    for (const std::string& target : {std::string("Plan A.doc"), std::string(".."), std::string(""),
                                      std::string("sub/"), std::string(256, 'n')}) {
        std::string page = act({{"Action", "RenameContent"}, {"ProjectID", "1"}, {"FolderID", std::to_string(f)},
                                {"ContentID", quoteId}, {"NewContentName", target}, {"ReadAccess", "3"},
                                {"WriteAccess", "2"}},
                               member)
                               .body();
        EXPECT_TRUE(contains(page, target == "Plan A.doc" ? kFileFailed : kRefused)) << target;
    }
    EXPECT_EQ(slurp(docPath(1, f, "Plan A.doc")), "plan-three");
    EXPECT_EQ(slurp(docPath(1, f, "x' OR ''='.txt")), "quote");
    // A typed path is refused, not cut to its last component.
    std::string page = act({{"Action", "RenameContent"}, {"ProjectID", "1"}, {"FolderID", std::to_string(f)},
                            {"ContentID", quoteId}, {"NewContentName", "C:\\a\\b/final.txt"}, {"ReadAccess", "3"},
                            {"WriteAccess", "2"}},
                           member)
                           .body();
    EXPECT_TRUE(contains(page, "File name: is not a valid value.")) << page;
    EXPECT_FALSE(fs::exists(docPath(1, f, "final.txt")));
    act({{"Action", "RenameContent"}, {"ProjectID", "1"}, {"FolderID", std::to_string(f)}, {"ContentID", quoteId},
         {"NewContentName", "final.txt"}, {"ReadAccess", "3"}, {"WriteAccess", "2"}},
        member);
    EXPECT_EQ(slurp(docPath(1, f, "final.txt")), "quote");
    // Another member may neither rename nor delete it, and sees no box or link for it.
    list = content(1, f, member2);
    EXPECT_FALSE(contains(list, "value=\"" + quoteId + "\""));
    EXPECT_FALSE(contains(list, "renameContent(" + quoteId + ")"));
    act({{"Action", "RenameContent"}, {"ProjectID", "1"}, {"FolderID", std::to_string(f)}, {"ContentID", quoteId},
         {"NewContentName", "mine.txt"}, {"ReadAccess", "3"}, {"WriteAccess", "2"}},
        member2);
    act({{"Action", "DeleteContent"}, {"ProjectID", "1"}, {"FolderID", std::to_string(f)}, {"SelectedID", quoteId}},
        member2);
    EXPECT_EQ(slurp(docPath(1, f, "final.txt")), "quote");
    EXPECT_EQ(contentId(f, "final.txt"), quoteId);

    // Deleting every file removes the rows, the files and the emptied directories.
    Fields del = {{"Action", "DeleteContent"}, {"ProjectID", "1"}, {"FolderID", std::to_string(f)}};
    for (const std::string& row : env->rows("SELECT ContentID FROM KX_FolderContent WHERE FolderID = " +
                                            std::to_string(f)))
        del.push_back({"SelectedID", row});
    act(del, member);
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_FolderContent WHERE FolderID = " + std::to_string(f)), "0");
    EXPECT_FALSE(fs::exists(docPath(1, f)));
}

TEST_F(DocumentsTest, FailedReplacementKeepsTheOldFile) {
    int f = folder(1, "keep", root(1));
    upload(1, f, "keep.bin", std::string("old\0bytes\r\n", 11), lead);
    std::string id = contentId(f, "keep.bin");
    env->sql("CREATE FUNCTION kx_test_refuse() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$ "
             "LANGUAGE plpgsql;"
             "CREATE TRIGGER kx_test_refuse BEFORE INSERT ON KX_FolderContent FOR EACH ROW "
             "WHEN (NEW.ContentName = 'keep.bin') EXECUTE FUNCTION kx_test_refuse();");
    upload(1, f, "keep.bin", "new", lead, {{"OverWrite", "1"}});
    env->sql("DROP TRIGGER kx_test_refuse ON KX_FolderContent; DROP FUNCTION kx_test_refuse();");
    EXPECT_EQ(slurp(docPath(1, f, "keep.bin")), std::string("old\0bytes\r\n", 11));
    EXPECT_EQ(contentId(f, "keep.bin"), id);
    EXPECT_TRUE(uploadsEmpty());
    size_t files = 0;
    for (const auto& e : fs::directory_iterator(docPath(1, f))) files += e.is_regular_file();
    EXPECT_EQ(files, 1u) << "no temporary file left";
    // A missing file is word 20; a name that is no file name too.
    EXPECT_TRUE(contains(upload(1, f, "", "", lead).body(), kNoFile));
    EXPECT_TRUE(contains(upload(1, f, "C:\\docs\\..", "x", lead).body(), kNoFile));
    EXPECT_TRUE(uploadsEmpty());
}

// A closed mark that cannot be stored or removed says so on the folders
// page, and the mark stays as it was.
TEST_F(DocumentsTest, FailedClosedMarkIsReported) {
    int f = folder(3, "marks", root(3));
    env->sql("INSERT INTO KX_FolderClosed (FolderID, UserName) VALUES (" + std::to_string(f) + ", 'lead1');"
             "CREATE FUNCTION kx_test_refuse_mark() RETURNS trigger AS $$ BEGIN RAISE EXCEPTION 'refused'; END $$ "
             "LANGUAGE plpgsql;"
             "CREATE TRIGGER kx_test_refuse_mark BEFORE INSERT OR DELETE ON KX_FolderClosed FOR EACH ROW "
             "EXECUTE FUNCTION kx_test_refuse_mark();");
    auto marks = [f] {
        return value("SELECT string_agg(UserName, ',' ORDER BY UserName) FROM KX_FolderClosed WHERE FolderID = " +
                     std::to_string(f));
    };
    for (const auto& [who, closed] : {std::pair{&member, "1"}, std::pair{&lead, "0"}}) {
        SCOPED_TRACE(closed);
        std::string page = act({{"Action", "ChangeStatus"}, {"ProjectID", "3"}, {"FolderID", std::to_string(f)},
                                {"FolderStatus", closed}},
                               *who)
                               .body();
        EXPECT_TRUE(contains(page, kRefused)) << page;
        EXPECT_EQ(marks(), "lead1");
    }
    env->sql("DROP TRIGGER kx_test_refuse_mark ON KX_FolderClosed; DROP FUNCTION kx_test_refuse_mark();"
             "DELETE FROM KX_FolderClosed WHERE FolderID = " + std::to_string(f));
}

TEST_F(DocumentsTest, ListShowsSizesAccessAndOrder) {
    int f = folder(1, "sizes", root(1));
    env->sql("INSERT INTO KX_FolderContent (FolderID, ContentID, ContentName, ContentSize, ContentDate, ContentTypeID, "
             "ContentOwner, ReadAccess, WriteAccess) VALUES "
             "(" + std::to_string(f) + ", 1, 's0', 0, '2027-01-02 03:04:05', 'zzz', 'mem2', 3, 2),"
             "(" + std::to_string(f) + ", 2, 's1', 1, '2027-01-02 03:04:05', '', 'mem2', 3, 2),"
             "(" + std::to_string(f) + ", 3, 's1023', 1023, '2027-01-02 03:04:05', '', 'mem2', 3, 2),"
             "(" + std::to_string(f) + ", 4, 's1024', 1024, '2027-01-02 03:04:05', '', 'mem2', 3, 2),"
             "(" + std::to_string(f) + ", 5, 's1025', 1025, '2027-01-02 03:04:05', '', 'mem2', 3, 2),"
             "(" + std::to_string(f) + ", 6, 's2048', 2048, '2027-01-02 03:04:05', '', 'mem2', 3, 2),"
             "(" + std::to_string(f) + ", 7, 'hidden', 5, '2027-01-02 03:04:05', '', 'mem2', 2, 2),"
             "(" + std::to_string(f) + ", 8, 'mine', 5, '2027-01-02 03:04:05', '', 'mem1', 1, 1)");
    std::string list = content(1, f, member);
    std::regex row(">(s\\d+)</a>&nbsp;</td>\n<td align=\"right\" nowrap>&nbsp;(\\d+)&nbsp;kB");
    std::map<std::string, std::string> kb;
    for (std::sregex_iterator it(list.begin(), list.end(), row), end; it != end; ++it) kb[(*it)[1]] = (*it)[2];
    std::map<std::string, std::string> expected = {{"s0", "1"},    {"s1", "1"},    {"s1023", "1"},
                                                   {"s1024", "1"}, {"s1025", "2"}, {"s2048", "2"}};
    EXPECT_EQ(kb, expected) << list;
    EXPECT_TRUE(contains(list, "&nbsp;2027-01-02&nbsp;03:04&nbsp;"));
    EXPECT_TRUE(contains(list, "nofiletype.gif"));
    EXPECT_FALSE(contains(list, ">hidden<"));
    EXPECT_TRUE(contains(list, ">mine<"));
    EXPECT_TRUE(contains(content(1, f, lead), ">hidden<"));
    EXPECT_TRUE(contains(env->get("KX_FileCabinet",
                                  "Action=GetContent&ProjectID=1&ContentID=7&FolderID=" + std::to_string(f), member)
                             .body(),
                         kRefused));
    // Order by size, descending.
    list = content(1, f, lead, "&OrderBy=1&OrderType=1");
    EXPECT_LT(list.find(">s2048<"), list.find(">s1025<"));
    EXPECT_LT(list.find(">s1<"), list.find(">s0<"));
    EXPECT_TRUE(contains(list, "arrowdown.gif"));
    env->sql("DELETE FROM KX_FolderContent WHERE FolderID = " + std::to_string(f));
}

// Names that hold '/', '\', NUL or control characters, or that are no name
// at all, are refused with the field and what is wrong, never cut or
// rewritten; the rename form answers with what was typed.
TEST_F(DocumentsTest, BadNamesAreRefusedNotRewritten) {
    int r = root(1);
    int f = folder(1, "names", r);
    upload(1, f, "n.txt", "n", lead);
    const std::string id = contentId(f, "n.txt"), fid = std::to_string(f);
    const std::string failed = "The operation failed. Nothing was changed, or the changes were not completed. ";
    const std::string rule = "A name may not contain /, \\ or control characters";
    struct Case {
        std::string name, what, shown;
    } cases[] = {
        {"a/b", "is not a valid value.", "a/b"},
        {"C:\\docs\\b.txt", "is not a valid value.", "C:\\docs\\b.txt"},
        {std::string("x\0y.txt", 7), "is not a valid value.", "xy.txt"},
        {"tab\there", "is not a valid value.", "tabhere"},
        {"line\nfeed", "is not a valid value.", "linefeed"},
        {"del\x7f", "is not a valid value.", "del"},
        {".", "is not a valid value.", "."},
        {"..", "is not a valid value.", ".."},
        {"", "is missing.", ""},
        {"   ", "is missing.", "   "},
        {std::string(256, 'n'), "is outside the allowed values.", std::string(256, 'n')},
    };
    const std::string before = state() + disk();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.shown);
        std::string page = act({{"Action", "CreateFolder"}, {"ProjectID", "1"}, {"FolderID", std::to_string(r)},
                                {"NewFolderName", c.name}, {"FolderAttribute", "3"}},
                               lead)
                               .body();
        EXPECT_TRUE(contains(page, failed + "Folder name: " + c.what)) << page;
        EXPECT_EQ(contains(page, rule), c.what == "is not a valid value.");
        EXPECT_TRUE(contains(page, "var keepForm = 1;")) << "the form stays as typed";
        page = act({{"Action", "RenameFolder"}, {"ProjectID", "1"}, {"FolderID", fid}, {"NewFolderName", c.name},
                    {"FolderAttribute", "3"}},
                   lead)
                   .body();
        EXPECT_TRUE(contains(page, failed + "Folder name: " + c.what)) << page;
        page = act({{"Action", "RenameContent"}, {"ProjectID", "1"}, {"FolderID", fid}, {"ContentID", id},
                    {"NewContentName", c.name}, {"ReadAccess", "3"}, {"WriteAccess", "2"}},
                   lead)
                   .body();
        EXPECT_TRUE(contains(page, failed + "File name: " + c.what)) << page;
        EXPECT_TRUE(contains(page, "name=\"NewContentName\" value=\"" + c.shown + "\"")) << page;
        EXPECT_EQ(state() + disk(), before);
    }

    // An uploaded file's name is refused the same way, not cut at a NUL:
    // nothing is stored, not even in the upload folder.
    for (const std::string& name : {std::string("x\0y.txt", 7), std::string("tab\there.txt")}) {
        std::string page = upload(1, f, name, "data", lead).body();
        EXPECT_TRUE(contains(page, failed + "File name: is not a valid value. " + rule)) << page;
        EXPECT_EQ(state() + disk(), before);
        EXPECT_TRUE(uploadsEmpty());
    }

    // Names with the letters of the users' languages are kept byte for byte.
    std::string page = act({{"Action", "CreateFolder"}, {"ProjectID", "1"}, {"FolderID", std::to_string(r)},
                            {"NewFolderName", "Ritningar \xE5\xE4\xF6 \xE9"}},
                           member)
                           .body();
    EXPECT_TRUE(contains(page, ">Ritningar \xE5\xE4\xF6 \xE9</a>")) << page;
    EXPECT_EQ(value("SELECT FolderName || FolderAttribute FROM KX_Folders WHERE ParentID = " + std::to_string(r) +
                    " AND FolderName LIKE 'Ritningar%'"),
              "Ritningar \xC3\xA5\xC3\xA4\xC3\xB6 \xC3\xA9" "3");
    act({{"Action", "RenameContent"}, {"ProjectID", "1"}, {"FolderID", fid}, {"ContentID", id},
         {"NewContentName", "R\xE4kning \xE9.txt"}},
        lead);
    EXPECT_EQ(slurp(docPath(1, f, "R\xE4kning \xE9.txt")), "n");
    EXPECT_EQ(value("SELECT ContentName || ReadAccess || WriteAccess FROM KX_FolderContent WHERE FolderID = " + fid),
              "R\xC3\xA4kning \xC3\xA9.txt32")
        << "access not sent: kept";
}

// A second submit of a new folder makes no second folder; a name that a
// sibling has is not given again by a rename.
TEST_F(DocumentsTest, SecondCreateMakesNoDuplicate) {
    int r = root(1);
    const Fields create = {{"Action", "CreateFolder"}, {"ProjectID", "1"}, {"FolderID", std::to_string(r)},
                           {"NewFolderName", "Twice"}, {"FolderAttribute", "3"}};
    act(create, member);
    std::string second = act(create, member).body();
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Folders WHERE FolderName = 'Twice'"), "1");
    const std::string twice = value("SELECT FolderID FROM KX_Folders WHERE FolderName = 'Twice'");
    EXPECT_TRUE(contains(second, "var folderId = " + twice + ";")) << "the first one's folder answers";
    EXPECT_FALSE(contains(second, "failed")) << second;
    // The same name below another folder is another folder.
    Fields below = create;
    below[2].second = twice;
    act(below, member);
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Folders WHERE FolderName = 'Twice'"), "2");

    // A sibling the member does not see keeps its name to itself.
    int hidden = folder(1, "Leaders", r, 2);
    ASSERT_GT(hidden, 0);
    Fields same = create;
    same[3].second = "Leaders";
    std::string page = act(same, member).body();
    EXPECT_TRUE(contains(page, "A folder of that name already exists here.")) << page;
    EXPECT_EQ(value("SELECT COUNT(*) FROM KX_Folders WHERE FolderName = 'Leaders'"), "1");

    // Renames: not to a sibling's name; the own name with a new attribute;
    // an attribute not sent stays.
    int other = folder(1, "Other", r);
    const std::string oid = std::to_string(other);
    page = act({{"Action", "RenameFolder"}, {"ProjectID", "1"}, {"FolderID", oid}, {"NewFolderName", "Twice"},
                {"FolderAttribute", "3"}},
               lead)
               .body();
    EXPECT_TRUE(contains(page, "A folder of that name already exists here.")) << page;
    act({{"Action", "RenameFolder"}, {"ProjectID", "1"}, {"FolderID", oid}, {"NewFolderName", "Other"},
         {"FolderAttribute", "2"}},
        lead);
    act({{"Action", "RenameFolder"}, {"ProjectID", "1"}, {"FolderID", oid}, {"NewFolderName", "Other B"}}, lead);
    EXPECT_EQ(value("SELECT FolderName || FolderAttribute FROM KX_Folders WHERE FolderID = " + oid), "Other B2");
}

// The root folder shows the project's title and is neither renamed nor
// removed, by anybody.
TEST_F(DocumentsTest, RootFolderCarriesTheTitleAndStays) {
    int r = root(1);
    const std::string rid = std::to_string(r);
    std::string tree = env->get("KX_FileCabinet", "Action=LoadFolders&ProjectID=1", member).body();
    EXPECT_TRUE(contains(tree, "class=\"black\" onclick=\"return viewFolderContent(" + rid + ")\">Bridge</a>"))
        << tree;
    EXPECT_TRUE(contains(tree, "var rootId = " + rid + ";"));
    EXPECT_TRUE(contains(content(1, r, member), ":</b> Bridge \\</p>"));

    const std::string fixed = "The root folder of the project cannot be renamed or removed.";
    const std::string before = state();
    for (const std::string* who : {&lead, &admin}) {
        EXPECT_TRUE(contains(act({{"Action", "RenameFolder"}, {"ProjectID", "1"}, {"FolderID", rid},
                                  {"NewFolderName", "Renamed"}, {"FolderAttribute", "3"}},
                                 *who)
                                 .body(),
                             fixed));
        EXPECT_TRUE(contains(act({{"Action", "DeleteFolder"}, {"ProjectID", "1"}, {"FolderID", rid}}, *who).body(),
                             fixed));
        EXPECT_TRUE(contains(
            env->get("KX_FileCabinet", "Action=LoadRenameFolder&ProjectID=1&FolderID=" + rid, *who).body(), fixed));
    }
    EXPECT_EQ(state(), before);

    // A title with markup is quoted; a project without one shows the cabinet's name.
    env->sql("INSERT INTO KX_Project (ProjectID, Project_Title, ProjectLeader_UserName, State) VALUES "
             "(4, '<b>Pier</b>', 'lead1', 1), (5, NULL, 'lead1', 1);"
             "INSERT INTO KX_Folders (ProjectID, FolderID, FolderName, ParentID, FolderAttribute) "
             "SELECT p, (SELECT MAX(FolderID) FROM KX_Folders) + p, '', 0, 3 FROM (VALUES (4), (5)) v (p)");
    EXPECT_TRUE(contains(env->get("KX_FileCabinet", "Action=LoadFolders&ProjectID=4", lead).body(),
                         ">&lt;b&gt;Pier&lt;/b&gt;</a>"));
    EXPECT_TRUE(contains(env->get("KX_FileCabinet", "Action=LoadFolders&ProjectID=5", lead).body(), ">Documents</a>"));
}

// An upload over the limit answers the cabinet's own content page with the
// too-large word in the user's language; nothing is kept.
TEST_F(DocumentsTest, UploadOverTheLimitAnswersTheCabinetPage) {
    int f = folder(1, "big", root(1));
    env->sql("INSERT INTO KX_Project_Members (ProjectID, UserName) VALUES (1, 'sven')");
    std::string swede = env->login("sven", 3, "SE");
    env->writeFile("CgiUpload.ini", "UPLOAD_PATH " + env->path("upload/") + "\nUPLOAD_MAX_SIZE 2000\n");
    const std::string before = state() + disk();
    CgiResult res = upload(1, f, "big.bin", std::string(5000, 'x'), member);
    CgiResult sv = upload(1, f, "big.bin", std::string(5000, 'x'), swede);
    CgiResult small = upload(1, f, "small.bin", "ok", member);
    // A body over the request maximum is never read: the form's address
    // names the action, and the answer is the same page.
    env->writeFile("CgiUpload.ini",
                   "UPLOAD_PATH " + env->path("upload/") + "\nUPLOAD_MAX_SIZE 2000\nREQUEST_MAX_SIZE 3000\n");
    CgiRequest unread;
    unread.method = "POST";
    unread.contentType = "multipart/form-data; boundary=QqQ";
    unread.cookie = swede;
    unread.query = "Action=InsertContent&ProjectID=1&FolderID=" + std::to_string(f) + "&FrameSet=KX";
    unread.body = "--QqQ\r\nContent-Disposition: form-data; name=\"ContentFile\"; filename=\"huge.bin\"\r\n\r\n" +
                  std::string(5000, 'x') + "\r\n--QqQ--\r\n";
    CgiResult huge = env->run("KX_FileCabinet", unread);
    EXPECT_TRUE(contains(huge.body(), "Filen \xE4r f\xF6r stor f\xF6r att laddas upp.")) << huge.output.substr(0, 500);
    EXPECT_TRUE(contains(huge.body(), "<form name=\"upload\""));
    unread.cookie.clear();  // not logged in: the login, nothing else
    EXPECT_EQ(env->run("KX_FileCabinet", unread).location(), "../../cgi-bin/ELQ_Login.exe?Caller=KX");
    unread.cookie = swede;
    unread.query = "Action=CreateFolder&ProjectID=1&FolderID=" + std::to_string(f) + "&NewFolderName=x";
    EXPECT_FALSE(contains(env->run("KX_FileCabinet", unread).body(), ">x<")) << "only an upload is answered";
    env->writeFile("CgiUpload.ini", "UPLOAD_PATH " + env->path("upload/") + "\n");

    EXPECT_EQ(res.headers().find("Status:"), std::string::npos) << res.headers();
    const std::string& page = res.body();
    EXPECT_TRUE(contains(page, "charset=windows-1252"));
    EXPECT_TRUE(contains(page, "<p class=\"error\">The file is too large to upload. The largest upload is 2 kB.</p>"))
        << page;
    EXPECT_TRUE(contains(page, "<form name=\"upload\""));
    EXPECT_TRUE(contains(page, "var maxUpload = 2000;")) << "the page checks before sending";
    EXPECT_TRUE(contains(sv.body(), "Filen \xE4r f\xF6r stor f\xF6r att laddas upp.")) << sv.body();
    EXPECT_TRUE(contains(small.body(), ">small.bin</a>"));
    env->sql("DELETE FROM KX_FolderContent WHERE ContentName = 'small.bin'");
    ::unlink(docPath(1, f, "small.bin").c_str());
    ::rmdir(docPath(1, f).c_str());
    ::rmdir(env->path("docs/1").c_str());
    EXPECT_EQ(state() + disk(), before);
    EXPECT_TRUE(uploadsEmpty());
}

// Every other field of the writes is read strictly: a fault names the
// field, and nothing changes.
TEST_F(DocumentsTest, WriteFieldsAreReadStrictly) {
    int r = root(1);
    int f = folder(1, "strict", r);
    upload(1, f, "s.txt", "s", lead);
    const std::string id = contentId(f, "s.txt"), fid = std::to_string(f), rid = std::to_string(r);
    const std::string notFound = "The item was not found. Nothing was changed.";
    struct Case {
        Fields fields;
        std::string expected;
    } cases[] = {
        {{{"Action", "ChangeStatus"}, {"FolderID", fid}, {"FolderStatus", "abc"}}, "Folder: is not a valid value."},
        {{{"Action", "ChangeStatus"}, {"FolderID", fid}, {"FolderStatus", "2"}}, "Folder: is outside"},
        {{{"Action", "ChangeStatus"}, {"FolderID", fid}}, "Folder: is missing."},
        {{{"Action", "CreateFolder"}, {"FolderID", rid}, {"NewFolderName", "p"}, {"ProjectID", "1'"}},
         "Project: is not a valid value."},
        {{{"Action", "CreateFolder"}, {"FolderID", rid + "x"}, {"NewFolderName", "p"}},
         "Folder: is not a valid value."},
        {{{"Action", "CreateFolder"}, {"FolderID", rid}, {"NewFolderName", "p"}, {"FolderAttribute", "abc"}},
         "Visible to: is not a valid value."},
        {{{"Action", "CreateFolder"}, {"FolderID", rid}, {"NewFolderName", "p"}, {"FolderAttribute", "4"}},
         "Visible to: is outside"},
        {{{"Action", "RenameFolder"}, {"FolderID", fid}, {"NewFolderName", "p"}, {"FolderAttribute", "0"}},
         "Visible to: is outside"},
        {{{"Action", "RenameContent"}, {"FolderID", fid}, {"ContentID", id}, {"ReadAccess", "x"}},
         "Read access: is not a valid value."},
        {{{"Action", "RenameContent"}, {"FolderID", fid}, {"ContentID", id}, {"WriteAccess", "4"}},
         "Write access: is outside"},
        {{{"Action", "RenameContent"}, {"FolderID", fid}, {"ContentID", id + ".5"}, {"NewContentName", "q.txt"}},
         "File name: is not a valid value."},
        {{{"Action", "DeleteContent"}, {"FolderID", fid}, {"SelectedID", "abc"}}, "File name: is not a valid value."},
        {{{"Action", "DeleteContent"}, {"FolderID", fid}, {"SelectedID", id + " OR 1=1"}},
         "File name: is not a valid value."},
        {{{"Action", "DeleteContent"}, {"FolderID", fid}, {"SelectedID", "0"}}, "File name: is outside"},
        {{{"Action", "DeleteContent"}, {"FolderID", fid}, {"SelectedID", "99999"}}, notFound},
        {{{"Action", "DeleteContent"}, {"FolderID", fid}, {"SelectedID", id}, {"SelectedID", "99999"}}, notFound},
        {{{"Action", "DeleteFolder"}, {"FolderID", fid + "'"}}, "Folder: is not a valid value."},
    };
    const std::string before = state() + disk();
    for (Case& c : cases) {
        SCOPED_TRACE(c.fields[0].second + " " + c.expected);
        if (c.fields.size() < 4 || c.fields[3].first != "ProjectID") c.fields.push_back({"ProjectID", "1"});
        std::string page = act(c.fields, lead).body();
        EXPECT_TRUE(contains(page, c.expected)) << page;
        EXPECT_EQ(state() + disk(), before);
    }
    // The upload's own fields.
    for (const Fields& extra : {Fields{{"ReadAccess", "x"}}, Fields{{"WriteAccess", "0"}}, Fields{{"OverWrite", "2"}}}) {
        SCOPED_TRACE(extra[0].first);
        EXPECT_TRUE(contains(upload(1, f, "s.txt", "t", lead, extra).body(), extra[0].first == "OverWrite"
                                                                                  ? "Replace: is outside"
                                                                                  : "access: is "));
        EXPECT_EQ(state() + disk(), before);
        EXPECT_TRUE(uploadsEmpty());
    }
    // A second delete of the same file finds nothing and says so.
    const Fields del = {{"Action", "DeleteContent"}, {"ProjectID", "1"}, {"FolderID", fid}, {"SelectedID", id}};
    act(del, lead);
    EXPECT_TRUE(contains(act(del, lead).body(), notFound));
}

}  // namespace
