// Preloaded into a program under test: file system calls on files under
// the folder KX_FAIL_UNDER fail as a full or broken disk makes them fail.
// KX_FAIL_OP chooses which: "write" (every write ENOSPC), "short" (a file
// takes 4096 bytes, the write that crosses them is cut short and the next
// one fails with ENOSPC), "fsync" (EIO) or "rename" (EIO for a rename into
// the folder). Without KX_FAIL_UNDER every call is passed on.
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <fcntl.h>
#include <string>
#include <unistd.h>

namespace {
constexpr off_t kDiskSize = 4096;

template <typename F>
F next(const char* name) {
    return reinterpret_cast<F>(dlsym(RTLD_NEXT, name));
}

// The operation asked to fail, when path lies under the chosen folder.
bool failing(const char* op, const std::string& path) {
    const char* under = std::getenv("KX_FAIL_UNDER");
    const char* chosen = std::getenv("KX_FAIL_OP");
    if (!under || !*under || !chosen || std::strcmp(chosen, op) != 0) return false;
    return path.compare(0, std::strlen(under), under) == 0;
}

std::string pathOf(int fd) {
    char link[64], target[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    ssize_t n = ::readlink(link, target, sizeof target - 1);
    return n > 0 ? std::string(target, static_cast<size_t>(n)) : std::string();
}
}  // namespace

extern "C" ssize_t write(int fd, const void* data, size_t size) {
    static auto real = next<ssize_t (*)(int, const void*, size_t)>("write");
    if (std::getenv("KX_FAIL_UNDER") && fd > 2) {
        const std::string path = pathOf(fd);
        if (failing("write", path)) {
            errno = ENOSPC;
            return -1;
        }
        if (failing("short", path)) {
            off_t at = ::lseek(fd, 0, SEEK_CUR);
            if (at >= kDiskSize) {
                errno = ENOSPC;
                return -1;
            }
            if (at >= 0 && static_cast<off_t>(size) > kDiskSize - at) size = static_cast<size_t>(kDiskSize - at);
        }
    }
    return real(fd, data, size);
}

extern "C" int fsync(int fd) {
    static auto real = next<int (*)(int)>("fsync");
    if (failing("fsync", pathOf(fd))) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

extern "C" int fdatasync(int fd) {
    static auto real = next<int (*)(int)>("fdatasync");
    if (failing("fsync", pathOf(fd))) {
        errno = EIO;
        return -1;
    }
    return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
    static auto real = next<int (*)(const char*, const char*)>("rename");
    if (failing("rename", to)) {
        errno = EIO;
        return -1;
    }
    return real(from, to);
}

extern "C" int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    static auto real = next<int (*)(int, const char*, int, const char*, unsigned)>("renameat2");
    if (failing("rename", to)) {
        errno = EIO;
        return -1;
    }
    return real(fromDir, from, toDir, to, flags);
}
