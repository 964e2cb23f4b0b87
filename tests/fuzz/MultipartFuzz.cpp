// Multipart bodies with any upload rules: nothing is written outside the
// upload folder, every stored file is one the entries name, no descriptor
// outlives the request, the request leaves no file behind, and no field,
// file name or stored name holds a zero byte.
#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <set>
#include <string>
#include <string_view>

#include "Cgi.h"
#include "FuzzCheck.h"
#include "Upload.h"

namespace {
std::set<std::string> listFolder(const std::string& folder) {
    std::set<std::string> names;
    DIR* d = ::opendir(folder.c_str());
    FUZZ_CHECK(d != nullptr);
    while (dirent* e = ::readdir(d)) {
        std::string n = e->d_name;
        if (n != "." && n != "..") names.insert(n);
    }
    ::closedir(d);
    return names;
}

int openDescriptors() {
    int n = 0;
    DIR* d = ::opendir("/proc/self/fd");
    while (d && ::readdir(d)) ++n;
    if (d) ::closedir(d);
    return n;
}

struct Folders {
    std::string root, upload;
    Folders() {
        char name[] = "/tmp/kxfuzz-upload.XXXXXX";
        root = ::mkdtemp(name);
        upload = root + "/in/";
        ::mkdir(upload.c_str(), 0700);
    }
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Folders folders;
    static int body = [] {
        int fd = ::memfd_create("body", 0);
        ::dup2(fd, STDIN_FILENO);
        ::close(fd);
        return STDIN_FILENO;
    }();

    Pieces in(data, size);
    unsigned flags = in.byte();
    std::string_view newName = in.next();
    std::string_view text = in.rest();

    cgiResetForTest();
    UploadRules& rules = uploadRules();
    rules.keepName = flags & 1;
    rules.keepExt = flags & 2;
    rules.overwrite = flags & 4;
    rules.maxFiles = 1 + static_cast<int>((flags >> 3) & 7);
    rules.maxSize = (flags & 0x40) ? 16 : 2000000;
    if (!newName.empty()) rules.newName = std::string(newName);
    cgiEnv().contentLength = static_cast<int>(text.size());
    cgiEnv().bodyLength = static_cast<long long>(text.size());

    FUZZ_CHECK(::ftruncate(body, 0) == 0);
    FUZZ_CHECK(::pwrite(body, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size()));
    ::lseek(body, 0, SEEK_SET);

    int before = openDescriptors();
    int result = parseMultipart();
    FUZZ_CHECK(result == 0 || result == 2);
    int stored = storeUploads(folders.upload);

    std::set<std::string> names;
    for (const FormEntry& e : formEntries()) {
        FUZZ_CHECK(e.name.find('\0') == std::string::npos);
        // A text value keeps a NUL as a url-encoded one does; a file name never.
        FUZZ_CHECK(e.contentType.find('\0') == std::string::npos);
        if (!e.storedName.empty()) {
            FUZZ_CHECK(e.uploadStatus == UPLOAD_STORED);
            FUZZ_CHECK(isPlainFileName(e.storedName));
            names.insert(e.storedName);
        }
    }
    FUZZ_CHECK(static_cast<int>(names.size()) <= stored);
    FUZZ_CHECK(listFolder(folders.upload) == names);
    FUZZ_CHECK(listFolder(folders.root) == std::set<std::string>{"in"});

    freeRequest();
    FUZZ_CHECK(openDescriptors() == before);
    FUZZ_CHECK(listFolder(folders.upload).empty());
    return 0;
}
