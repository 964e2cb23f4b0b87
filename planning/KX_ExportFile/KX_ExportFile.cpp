// KX_ExportFile: hands out a file of the export folder (EXCELPATH) to the
// logged-in user it was made for. The web server sends every request for
// ../excelfiles/NAME here (File=NAME); the folder itself is never served and
// never listed.
//
// A user's exports and chart images are named from the UserName ("anna.xls",
// "anna_report.xls", "anna_UserGantt_..."); the invoicing and salary
// exports have fixed names and are for roles 1 and 2. A name is looked up
// without regard to case (pages link "Fakt.SI" to the file "Fakt.si").
#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>

#include "Cgi.h"
#include "Actions.h"
#include "CFile.h"
#include "Download.h"
#include "KX_Global.h"

namespace {

// The file's own name in the folder: name itself, else the one entry that
// equals it without regard to case; "" when there is none.
std::string findInFolder(const std::string& folder, const std::string& name) {
    struct stat st;
    if (::stat((folder + name).c_str(), &st) == 0) return S_ISREG(st.st_mode) ? name : std::string();
    std::string found;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (dirent* e = ::readdir(dir)) {
            if (equalsNoCase(e->d_name, name)) {
                found = e->d_name;
                break;
            }
        }
        ::closedir(dir);
    }
    if (found.empty() || ::stat((folder + found).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
    return found;
}

// The file was made for the session user: it begins with the UserName and
// '.' or '_', and no longer user name claims it the same way.
bool isOwnExport(const std::string& file) {
    const std::string& user = sessionUser().UserName;
    if (user.empty() || file.size() <= user.size() || file.compare(0, user.size(), user) != 0) return false;
    char next = file[user.size()];
    if (next != '.' && next != '_') return false;
    int others = 0;
    if (dbQueryInt(sqlf("SELECT COUNT(*) FROM ELQ_Users WHERE length(UserName) > ? AND left(?, length(UserName)) = "
                        "UserName AND substr(?, length(UserName) + 1, 1) IN ('.', '_')",
                        static_cast<int>(user.size()), file, file),
                   others)
            .failed())
        return false;
    return others == 0;
}

// The invoicing and salary exports, written under fixed names for the users
// who invoice (roles 1 and 2).
bool isSharedExport(const std::string& file) {
    if (!canLeadProjects()) return false;
    if (equalsNoCase(file, "Fakt.si") || equalsNoCase(file, "lon.si")) return true;
    std::string salaryFile;
    getSetting("SalaryExportFileName", salaryFile);
    return !salaryFile.empty() && equalsNoCase(file, salaryFile);
}

std::string extensionOf(const std::string& file) {
    size_t dot = file.rfind('.');
    return dot == std::string::npos ? std::string() : file.substr(dot);
}

bool isImage(const std::string& file) {
    std::string ext = extensionOf(file);
    return equalsNoCase(ext, ".jpg") || equalsNoCase(ext, ".jpeg") || equalsNoCase(ext, ".png") ||
           equalsNoCase(ext, ".gif");
}

// The SIE files (accounting and salaries) are written in code page 437, as
// their "#FORMAT PC8" line says; the bytes are sent as they are.
const char* contentTypeOf(const std::string& file) {
    std::string ext = extensionOf(file);
    if (equalsNoCase(ext, ".xls")) return "application/vnd.ms-excel";
    if (equalsNoCase(ext, ".jpg") || equalsNoCase(ext, ".jpeg")) return "image/jpeg";
    if (equalsNoCase(ext, ".png")) return "image/png";
    if (equalsNoCase(ext, ".gif")) return "image/gif";
    if (equalsNoCase(ext, ".si")) return "text/plain; charset=IBM437";
    if (equalsNoCase(ext, ".txt")) return "text/plain; charset=windows-1252";
    return "application/octet-stream";
}

// Another user's file and no file at all get the same answer.
void printNotFound() {
    outWrite("Status: 404 Not Found\nContent-type: text/html\n\n"
             "<html><head><title>404</title></head><body><p>Not found.</p></body></html>\n");
}

int sendExport() {
    std::string name, folder;
    getFormString("File", name, 256);
    getProductConfig("EXCELPATH", folder);
    if (folder.empty() || !isPlainFileName(name)) {
        printNotFound();
        return 0;
    }
    if (folder.back() != '/') folder.push_back('/');
    std::string file = findInFolder(folder, name);
    CFile f = !file.empty() && (isOwnExport(file) || isSharedExport(file))
                  ? openFile((folder + file).c_str(), "rb")
                  : nullptr;
    if (!f) {
        printNotFound();
        return 0;
    }
    struct stat st;
    if (::fstat(::fileno(f.get()), &st) != 0) {
        printNotFound();
        return 0;
    }
    // Chart images show in their pages; every other export is a file to save
    // and open in another program (no browser shows code page 437). The
    // file's length goes first, and that many bytes follow, so a download
    // cut short is seen as cut, however large the file.
    auto size = static_cast<unsigned long long>(st.st_size);
    printHeaderLine("Content-type", contentTypeOf(file));
    printHeaderLine("Content-Disposition", contentDisposition(isImage(file) ? "inline" : "attachment", file));
    outWrite("X-Content-Type-Options: nosniff\nCache-Control: private, no-store\n");
    outPrintf("Content-Length: %llu\n\n", size);
    char buf[65536];
    size_t n;
    while (size > 0 && (n = std::fread(buf, 1, size < sizeof buf ? size : sizeof buf, f.get())) > 0) {
        outFileBody(std::string_view(buf, n));
        size -= n;
    }
    return 0;
}

// Handing out a file only reads; each file is checked against its user.
const ActionTable kActions{"", {{"", Access::Read, Who::AnyUser, sendExport}}};
}  // namespace

int main(int argc, char** argv) {
    RequestOptions options;
    options.ownHeader = true;
    options.loadWords = false;
    static const RequestOptions kOptions = options;
    return runCgi(argc, argv, [] { return runActions("KX_ExportFile", kActions, kOptions); });
}
