// The files of a folder: storing an upload (or replacing a file of the same
// name), new names and access levels, deleting selected files, the list,
// and sending a file to the browser.
#include <cerrno>
#include <climits>
#include <cstdio>
#include <fcntl.h>
#include <set>
#include <sys/stat.h>
#include <unistd.h>

#include "Cgi.h"
#include "CFile.h"
#include "Db.h"
#include "Download.h"
#include "FileWriter.h"
#include "FileCabinet.h"
#include "FormFaults.h"
#include "Html.h"
#include "Output.h"
#include "Rights.h"
#include "Session.h"
#include "Template.h"
#include "Upload.h"
#include "Words.h"

namespace {

constexpr unsigned kNoFileWord = 20;
constexpr unsigned kFileFailedWord = 28;
constexpr unsigned kNoWriteAccessWord = 29;
constexpr size_t kNameMax = 255;

bool isOwner(const std::string& owner) { return equalsNoCase(owner, sessionUser().UserName) != 0; }

// Rename, delete and the select box: the owner and roles 1 and 2.
bool mayManage(const std::string& owner) { return isOwner(owner) || canLeadProjects(); }

// The type of a file: the text after its last '.', cut to its column.
std::string typeOf(const std::string& name) {
    size_t dot = name.rfind('.');
    return dot == std::string::npos ? "" : name.substr(dot + 1, 10);
}

// The browser's name of an upload: its last component, plain and not too
// long.
bool fileNameFrom(const std::string& posted, std::string& name) {
    name = lastPathComponent(posted);
    return isPlainFileName(name) && name.size() <= kNameMax;
}

// Moves the upload to target (a file in the same folder as a temporary
// name); copies when the upload folder lies on another file system.
bool moveUpload(const std::string& source, const std::string& target) {
    if (std::rename(source.c_str(), target.c_str()) == 0) return true;
    if (errno != EXDEV) return false;
    CFile in = openFile(source.c_str(), "rb");
    if (!in) return false;
    FileWriter out;
    bool ok = out.open(target, 0640);
    char buffer[65536];
    size_t n = 0;
    while (ok && (n = std::fread(buffer, 1, sizeof buffer, in.get())) > 0) {
        out.write(std::string_view(buffer, n));
        ok = out.good();
    }
    ok = ok && !std::ferror(in.get());
    in.reset();
    ok = ok && out.commit();
    if (!ok) logFileFailure(__FILE__, __LINE__, out);
    if (ok) ::unlink(source.c_str());
    return ok;
}

// A new name that never replaces a file of that name.
bool renameNoReplace(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS) return false;
    // A file system without the flag: a hard link fails on an existing name.
    if (::link(from.c_str(), to.c_str()) != 0) return false;
    ::unlink(from.c_str());
    return true;
}

// Takes the folder's key lock (the caller's transaction); 0 or -1.
int lockFolderContent(int folderId, int& key) {
    return dbNextKey(sqlIdent("KX_FolderContent"), sqlIdent("ContentID"), sqlf("FolderID = ?", folderId), key)
                   .failed()
               ? -1
               : 0;
}

}  // namespace

void discardUpload(const CabinetRequest& req) {
    if (req.uploadMoved) return;
    std::string client, type, stored;
    int status = 0;
    if (getFormFile("ContentFile", client, type, stored, status, 256) == 0 && status == UPLOAD_STORED &&
        isPlainFileName(stored))
        ::unlink((uploadRules().path + stored).c_str());
}

int insertContent(CabinetRequest& req) {
    if (!folderReachable(req, req.FolderID)) {
        refuse(req);
        return 1;
    }
    FormCheck check;
    readTarget(check, req);
    std::optional<int> read = check.integer("ReadAccess", 1, 3, Need::Optional);
    std::optional<int> write = check.integer("WriteAccess", 1, 3, Need::Optional);
    std::optional<int> overWrite = check.integer("OverWrite", 0, 1, Need::Optional);
    if (!check.ok()) {
        setFaults(req, check, kRefusalWord);
        return 1;
    }
    req.ReadAccess = read.value_or(3);
    req.WriteAccess = write.value_or(2);
    std::string client, contentType, stored, name;
    int status = 0;
    int found = requestBodyRefused() ? -1 : getFormFile("ContentFile", client, contentType, stored, status, 4096);
    if (requestBodyRefused() || (found == 0 && status == UPLOAD_TOO_LARGE)) {
        req.errorMsg = htmlf("?", tooLargeText());
        return 2;
    }
    // A browser name holding NUL or control characters is refused as a
    // typed name is, never cut or rewritten.
    if (found == 0 && status == UPLOAD_BAD_NAME) {
        FormCheck name;
        name.fault("ContentFile", FieldState::Malformed);
        setFaults(req, name, kRefusalWord);
        return 2;
    }
    if (found != 0 || status != UPLOAD_STORED || client.empty() || !isPlainFileName(stored) ||
        !fileNameFrom(client, name)) {
        setError(req, kNoFileWord);
        return 2;
    }
    const std::string source = uploadRules().path + stored;
    if (!makeFolderDirectory(req.ProjectID, req.FolderID)) {
        logFileError(kFileFailedWord, source, folderDirectory(req.ProjectID, req.FolderID));
        setError(req, kFileFailedWord);
        return 6;
    }
    const std::string dir = folderDirectory(req.ProjectID, req.FolderID);
    const std::string target = dir + "/" + name;

    // The upload waits under a temporary name in the folder; the file it
    // replaces stays until the rows are changed.
    std::string temp = dir + "/.upload-XXXXXX";
    int fd = ::mkstemp(temp.data());
    if (fd >= 0) ::close(fd);
    if (fd < 0 || !moveUpload(source, temp)) {
        if (fd >= 0) ::unlink(temp.c_str());
        logFileError(kFileFailedWord, source, target);
        setError(req, kFileFailedWord);
        return 6;
    }
    req.uploadMoved = true;
    ::chmod(temp.c_str(), 0640);
    struct stat st {};
    long long size = ::stat(temp.c_str(), &st) == 0 ? st.st_size : 0;
    if (size > 0x7fffffffLL) size = 0x7fffffffLL;

    auto fail = [&temp](int result) {
        ::unlink(temp.c_str());
        return result;
    };
    DbTransaction tx;
    int key = 0;
    if (!tx.started() || lockFolderContent(req.FolderID, key) != 0) return fail(7);
    bool exists = false;
    int oldId = 0, oldWrite = 0;
    std::string oldOwner;
    if (!dbQuery(sqlf("SELECT ContentID, ContentOwner, WriteAccess FROM KX_FolderContent WHERE FolderID = ? AND "
                     "ContentName = ?",
                     req.FolderID, name),
                [&](const DbRow& r) {
                    exists = true;
                    oldId = r.integer(1);
                    oldOwner = r.text(2, 15);
                    oldWrite = r.integer(3);
                }).done())
        return fail(3);
    const UserRecord& user = sessionUser();
    if (exists) {
        if (oldWrite < user.User_Role && !isOwner(oldOwner)) {
            setError(req, kNoWriteAccessWord);
            return fail(4);
        }
        if (overWrite.value_or(0) == 0) {
            req.requestOverWrite = 1;
            return fail(4);
        }
        if (!dbExec(sqlf("DELETE FROM KX_FolderContent WHERE FolderID = ? AND ContentID = ?", req.FolderID, oldId)).done())
            return fail(5);
    }
    if (!dbExec(sqlf("INSERT INTO KX_FolderContent (FolderID, ContentID, ContentName, ContentSize, ContentDate, "
                    "ContentTypeID, ContentOwner, ReadAccess, WriteAccess) VALUES (?, ?, ?, ?, Now(), ?, ?, ?, ?)",
                    req.FolderID, key, name, static_cast<int>(size), typeOf(name), user.UserName, req.ReadAccess,
                    req.WriteAccess)).done() ||
        tx.commit().failed()) {
        refuse(req);
        return fail(5);
    }
    if (std::rename(temp.c_str(), target.c_str()) != 0) {
        logFileError(kFileFailedWord, temp, target);
        setError(req, kFileFailedWord);
        ::unlink(temp.c_str());
        return 6;
    }
    return 0;
}

bool loadContent(CabinetRequest& req, ContentRow& row) {
    if (!folderReachable(req, req.FolderID)) return false;
    bool found = false;
    DbResult read = dbQuery(sqlf("SELECT ContentName, ContentOwner, ReadAccess, WriteAccess, ContentSize FROM KX_FolderContent "
                 "WHERE FolderID = ? AND ContentID = ?",
                 req.FolderID, req.ContentID),
            [&](const DbRow& r) {
                found = true;
                row.FolderID = req.FolderID;
                row.ContentID = req.ContentID;
                row.ContentName = r.text(1, kNameMax);
                row.ContentOwner = r.text(2, 15);
                row.ReadAccess = r.integer(3);
                row.WriteAccess = r.integer(4);
                row.ContentSize = r.integer(5);
            });
    // A file that cannot be read is not found: the request is refused.
    if (read.failed()) return false;
    return found && (row.ReadAccess >= sessionUser().User_Role || isOwner(row.ContentOwner));
}

int renameContent(CabinetRequest& req) {
    ContentRow row;
    if (!loadContent(req, row) || !mayManage(row.ContentOwner)) {
        refuse(req);
        return 1;
    }
    FormCheck check;
    readTarget(check, req);
    std::optional<int> contentId = check.integer("ContentID", 1, INT_MAX);
    if (contentId && *contentId != req.ContentID) check.fault("ContentID", FieldState::Malformed);
    // What the page did not send stays as it is.
    std::optional<std::string> sentName = readName(check, "NewContentName", kNameMax, Need::Optional);
    std::optional<int> read = check.integer("ReadAccess", 1, 3, Need::Optional);
    std::optional<int> write = check.integer("WriteAccess", 1, 3, Need::Optional);
    req.ReadAccess = read.value_or(row.ReadAccess);
    req.WriteAccess = write.value_or(row.WriteAccess);
    const RowStamp stamp = readRowStamp(check);
    if (!check.ok()) {
        // The form again, as it was posted.
        req.form = postedForm();
        req.ContentName =
            isFormFieldSent("NewContentName") ? typedFormText("NewContentName", kNameMax + 1) : row.ContentName;
        setFaults(req, check, kRefusalWord);
        return 2;
    }
    const std::string name = sentName.value_or(row.ContentName);
    req.ContentName = name;
    const std::string dir = folderDirectory(req.ProjectID, req.FolderID);
    const std::string from = dir + "/" + row.ContentName, to = dir + "/" + name;
    DbTransaction tx;
    int key = 0;
    const Sql where = sqlf("FolderID = ? AND ContentID = ?", req.FolderID, req.ContentID);
    RowClaim claim = tx.started() && lockFolderContent(req.FolderID, key) == 0
                         ? claimRow("KX_FolderContent", "ContentID", where, stamp, contentStamp())
                         : RowClaim::Failed;
    if (claim == RowClaim::Changed) {
        // The form again as typed, with what is stored now and the file's
        // stamp now: saving it again stores the typed values.
        tx.rollback();
        ContentRow now;
        if (!loadContent(req, now)) now = row;
        if (!loadContentForm(req.form).done()) {
            req.form = StampedForm{};
            refuse(req);
            return 1;
        }
        StaleRow stale;
        stale.current = req.form.stamp;
        stale.fields = {{getWord(22), now.ContentName, name, {"NewContentName"}},
                        {getWord(17), accessText(now.ReadAccess), accessText(req.ReadAccess), {"ReadAccess"}},
                        {getWord(18), accessText(now.WriteAccess), accessText(req.WriteAccess), {"WriteAccess"}}};
        req.staleHtml = staleNotice(stale);
        req.stale = true;
        return 2;
    }
    if (claim == RowClaim::Missing) {
        // The file's row was deleted since the form was loaded.
        tx.rollback();
        req.staleHtml = staleNotice(StaleRow{});
        req.stale = true;
        return 2;
    }
    if (claim != RowClaim::Claimed) {
        refuse(req);
        return 1;
    }
    bool renamed = false;
    if (name != row.ContentName) {
        int taken = 0;
        if (!dbQueryInt(sqlf("SELECT COUNT(*) FROM KX_FolderContent WHERE FolderID = ? AND ContentName = ?",
                            req.FolderID, name),
                       taken).done() ||
            taken > 0 || dir.empty() || !renameNoReplace(from, to)) {
            logFileError(kFileFailedWord, from, to);
            setError(req, kFileFailedWord);
            return 2;
        }
        renamed = true;
    }
    if (!dbExec(sqlf("UPDATE KX_FolderContent SET ContentName = ?, ContentTypeID = ?, ReadAccess = ?, WriteAccess = ? "
                    "WHERE FolderID = ? AND ContentID = ?",
                    name, typeOf(name), req.ReadAccess, req.WriteAccess, req.FolderID, req.ContentID)).done() ||
        tx.commit().failed()) {
        if (renamed) renameNoReplace(to, from);
        refuse(req);
        return 1;
    }
    return 0;
}

void deleteSelectedContent(CabinetRequest& req) {
    if (!folderReachable(req, req.FolderID)) {
        refuse(req);
        return;
    }
    FormCheck check;
    readTarget(check, req);
    std::vector<std::string> values;
    getFormStringMultiple("SelectedID", values);
    std::set<int> ids;
    for (const std::string& v : values) {
        long long id = 0;
        FieldState state = parseWhole(v, 1, INT_MAX, id);
        if (state == FieldState::Good) ids.insert(static_cast<int>(id));
        else check.fault("SelectedID", state == FieldState::Absent ? FieldState::Malformed : state);
    }
    if (!check.ok()) {
        setFaults(req, check, kRefusalWord);
        return;
    }
    if (ids.empty()) return;
    struct Selected {
        int id;
        std::string name, owner;
    };
    std::vector<Selected> rows;
    if (!dbQuery(sqlf("SELECT ContentID, ContentName, ContentOwner FROM KX_FolderContent WHERE FolderID = ? AND "
                     "ContentID IN (?)",
                     req.FolderID, sqlJoinNumbers(ids)),
                [&rows](const DbRow& r) { rows.push_back({r.integer(1), r.text(2, kNameMax), r.text(3, 15)}); }).done()) {
        refuse(req);
        return;
    }
    // A file that is not (or no longer) in the folder, or one the user may
    // not delete, refuses the whole request.
    if (rows.size() != ids.size()) {
        setError(req, kWordNotFound);
        return;
    }
    std::vector<int> found;
    for (const Selected& s : rows) {
        if (!mayManage(s.owner)) {
            refuse(req);
            return;
        }
        found.push_back(s.id);
    }
    if (found.empty()) return;
    DbTransaction tx;
    if (!tx.started() ||
        !dbExec(sqlf("DELETE FROM KX_FolderContent WHERE FolderID = ? AND ContentID IN (?)", req.FolderID,
                    sqlJoinNumbers(found))).done() ||
        tx.commit().failed()) {
        refuse(req);
        return;
    }
    const std::string dir = folderDirectory(req.ProjectID, req.FolderID);
    if (dir.empty()) return;
    for (const Selected& s : rows)
        if (isPlainFileName(s.name)) ::unlink((dir + "/" + s.name).c_str());
    removeEmptyDirectories(req.ProjectID, req.FolderID);
}

void getFolderContent(CabinetRequest& req) {
    req.content.clear();
    static const char* const kOrder[] = {"a.ContentName", "a.ContentSize", "b.ContentTypeName", "a.ContentDate",
                                         "a.ContentOwner"};
    Sql order;
    if (req.OrderBy >= kSortName && req.OrderBy <= kSortOwner) {
        const char* direction = req.OrderType == kDescending ? " DESC" : " ASC";
        order.appendTrusted(std::string(" ORDER BY ") + kOrder[req.OrderBy] + direction);
        if (req.OrderBy == kSortOwner) order.appendTrusted(std::string(", a.ContentName") + direction);
    }
    const UserRecord& user = sessionUser();
    DbResult read = dbQuery(sqlf("SELECT a.FolderID, a.ContentID, a.ContentName, a.ContentSize, a.ContentDate, a.ContentTypeID, "
                 "b.ContentTypeName, b.ContentTypeIcon, a.ContentOwner, a.ReadAccess, a.WriteAccess "
                 "FROM KX_FolderContent a LEFT JOIN KX_FolderContentType b ON a.ContentTypeID = b.ContentTypeID "
                 "WHERE a.FolderID = ? AND (a.ReadAccess >= ? OR a.ContentOwner = ?)?",
                 req.FolderID, user.User_Role, user.UserName, order),
            [&req](const DbRow& r) {
                ContentRow c;
                c.FolderID = r.integer(1);
                c.ContentID = r.integer(2);
                c.ContentName = r.text(3, kNameMax);
                c.ContentSize = r.integer(4);
                c.ContentDate = r.timestamp(5);
                c.ContentTypeID = r.text(6, 10);
                c.ContentTypeName = r.text(7, 50);
                c.ContentTypeIcon = r.isNull(8) ? "nofiletype.gif" : r.text(8, 50);
                c.ContentOwner = r.text(9, 15);
                c.ReadAccess = r.integer(10);
                c.WriteAccess = r.integer(11);
                req.content.push_back(std::move(c));
            });
    // No list rather than part of one, with the error.
    if (read.failed()) {
        req.content.clear();
        refuse(req);
    }
}

void printFolderContent(const CabinetRequest& req) {
    int line = 0;
    for (const ContentRow& c : req.content) {
        bool manage = mayManage(c.ContentOwner);
        outPrintf("<tr class=\"listLine%d\">\n<td align=\"right\" nowrap>\n", line++ % 2 + 1);
        if (manage) outPrintf("<input type=\"checkbox\" name=\"SelectedID\" value=\"%d\">", c.ContentID);
        outWrite("</td>\n<td align=\"right\" nowrap>\n");
        if (manage) {
            outPrintf("<a class=\"black\" href=\"javascript:void(0)\" onClick=\"return renameContent(%d)\">",
                      c.ContentID);
            outHtml(htmlf("<img src=\"../images/?\" border=0 alt=\"?\"></a>", c.ContentTypeIcon, getWord(23)));
        } else {
            outHtml(htmlf("<img src=\"../images/?\" border=0>", c.ContentTypeIcon));
        }
        outPrintf("</td>\n<td nowrap>&nbsp;<a target=\"_new\" class=\"black\" "
                  "href=\"KX_FileCabinet.exe?Action=GetContent&amp;ProjectID=%d&amp;FolderID=%d&amp;ContentID=%d\">",
                  req.ProjectID, c.FolderID, c.ContentID);
        printHtml(c.ContentName);
        // Whole kilobytes, rounded up; an empty file shows 1 kB.
        int kb = static_cast<int>((static_cast<long long>(c.ContentSize) + 1023) / 1024);
        outPrintf("</a>&nbsp;</td>\n<td align=\"right\" nowrap>&nbsp;%d&nbsp;kB&nbsp;</td>\n<td nowrap>&nbsp;",
                  kb < 1 ? 1 : kb);
        printHtml(c.ContentTypeName);
        int y = 0, mo = 0, d = 0, h = 0, mi = 0;
        std::sscanf(c.ContentDate.c_str(), "%d-%d-%d %d:%d", &y, &mo, &d, &h, &mi);
        outPrintf("&nbsp;</td>\n<td nowrap>&nbsp;%d-%02d-%02d&nbsp;%02d:%02d&nbsp;</td>\n<td nowrap>", y, mo, d, h,
                  mi);
        printHtml(c.ContentOwner);
        outWrite("</td>\n</tr>\n");
    }
}

bool sendContent(CabinetRequest& req) {
    ContentRow row;
    if (!loadContent(req, row) || !isPlainFileName(row.ContentName)) return false;
    std::string dir = folderDirectory(req.ProjectID, req.FolderID);
    if (dir.empty()) return false;
    CFile f = openFile((dir + "/" + row.ContentName).c_str(), "rb");
    if (!f) return false;
    std::string data;
    char buffer[65536];
    size_t n = 0;
    while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) data.append(buffer, n);
    bool ok = !std::ferror(f.get());
    f.reset();
    if (!ok) return false;
    outWrite("Content-Type: application/octet-stream\n");
    printHeaderLine("Content-Disposition", contentDisposition("attachment", row.ContentName));
    outWrite("X-Content-Type-Options: nosniff\nCache-Control: no-store\n");
    outPrintf("Content-Length: %zu\n\n", data.size());
    outFileBody(data);
    return true;
}
