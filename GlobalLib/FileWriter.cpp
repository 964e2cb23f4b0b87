// A file written whole or not at all (see FileWriter.h).
#include "FileWriter.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "Config.h"
#include "Log.h"

namespace {
constexpr size_t kBufferSize = 64 * 1024;
// A temporary name keeps within a file name's 255 bytes.
constexpr size_t kMaxTempBase = 200;

std::string folderOf(const std::string& path) {
    size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    return slash == 0 ? "/" : path.substr(0, slash);
}

// A rename that never replaces an existing file; where the file system has
// no such rename, a hard link fails on an existing name in the same way.
int renameNew(const char* from, const char* to) {
    if (::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS) return -1;
    if (::link(from, to) != 0) return -1;
    ::unlink(from);
    return 0;
}

// The rename reaches the disk only when its folder is synced. A file
// system that cannot sync a folder says EINVAL: nothing more to do there.
int syncFolder(const std::string& path) {
    int dir = ::open(folderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0) return errno;
    int error = ::fsync(dir) == 0 || errno == EINVAL ? 0 : errno;
    ::close(dir);
    return error;
}
}  // namespace

bool FileWriter::open(const std::string& path, mode_t mode) {
    discard();
    error_ = 0;
    path_ = path;
    std::string folder = folderOf(path);
    std::string base = path.substr(path.rfind('/') == std::string::npos ? 0 : path.rfind('/') + 1);
    if (base.empty()) {
        fail(EISDIR);
        return false;
    }
    // Hidden, so that no listing or download takes it for a finished file.
    std::string temp = (folder == "/" ? "" : folder) + "/." + base.substr(0, kMaxTempBase) + ".XXXXXX";
    int fd = ::mkostemp(temp.data(), O_CLOEXEC);
    if (fd < 0) {
        fail(errno);
        return false;
    }
    fd_ = fd;
    temp_ = std::move(temp);
    if (::fchmod(fd_, mode) != 0) {
        fail(errno);
        discard();
        return false;
    }
    buffer_.reserve(kBufferSize);
    return true;
}

bool FileWriter::identify(struct stat& st) const { return fd_ >= 0 && ::fstat(fd_, &st) == 0; }

void FileWriter::fail(int error) {
    if (error_ == 0) error_ = error != 0 ? error : EIO;
}

bool FileWriter::writeAll(const char* data, size_t size) {
    while (size > 0) {
        ssize_t n = ::write(fd_, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            fail(errno);
            return false;
        }
        if (n == 0) {  // no progress: the disk takes no more
            fail(ENOSPC);
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

bool FileWriter::flushBuffer() {
    if (buffer_.empty()) return good();
    bool ok = good() && writeAll(buffer_.data(), buffer_.size());
    buffer_.clear();
    return ok;
}

void FileWriter::write(std::string_view bytes) {
    if (fd_ < 0 || !good()) return;
    if (buffer_.size() + bytes.size() <= kBufferSize) {
        buffer_.append(bytes);
        return;
    }
    if (!flushBuffer()) return;
    if (bytes.size() >= kBufferSize) writeAll(bytes.data(), bytes.size());
    else buffer_.append(bytes);
}

void FileWriter::put(char c) {
    if (fd_ < 0 || !good()) return;
    if (buffer_.size() >= kBufferSize && !flushBuffer()) return;
    buffer_.push_back(c);
}

void FileWriter::printf(const char* format, ...) {
    va_list ap;
    va_start(ap, format);
    vprintf(format, ap);
    va_end(ap);
}

void FileWriter::vprintf(const char* format, va_list args) {
    if (fd_ < 0 || !good()) return;
    va_list copy;
    va_copy(copy, args);
    char small[512];
    int n = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    if (n < 0) {
        fail(EINVAL);
        return;
    }
    if (static_cast<size_t>(n) < sizeof small) {
        write(std::string_view(small, static_cast<size_t>(n)));
        return;
    }
    std::string big(static_cast<size_t>(n) + 1, '\0');
    std::vsnprintf(big.data(), big.size(), format, args);
    big.resize(static_cast<size_t>(n));
    write(big);
}

bool FileWriter::commitAs(const std::string& target, bool replace) {
    if (temp_.empty()) {
        fail(EBADF);
        return false;
    }
    if (fd_ >= 0) {
        bool ok = flushBuffer();
        if (ok && ::fsync(fd_) != 0) {
            fail(errno);
            ok = false;
        }
        if (::close(fd_) != 0 && ok) {
            fail(errno);
            ok = false;
        }
        fd_ = -1;
        if (!ok) {
            discard();
            return false;
        }
    }
    int r = replace ? ::rename(temp_.c_str(), target.c_str()) : renameNew(temp_.c_str(), target.c_str());
    if (r != 0) {
        int error = errno;
        if (!replace && error == EEXIST) {
            error_ = EEXIST;  // the data stays for another name
            return false;
        }
        error_ = 0;
        fail(error);
        discard();
        return false;
    }
    temp_.clear();
    path_ = target;
    error_ = 0;
    if (int error = syncFolder(target); error != 0) {
        fail(error);
        return false;
    }
    return true;
}

void FileWriter::discard() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    if (!temp_.empty()) ::unlink(temp_.c_str());
    temp_.clear();
    buffer_.clear();
}

void logFileFailure(std::string_view sourcePath, int line, const FileWriter& file) {
    std::string dir;
    getProductConfig("LOGDIR", dir);
    logLine((dir + "KX_sqllog.log").c_str(), sourcePath, line,
            "File not written: " + file.path() + ": " + std::strerror(file.error() != 0 ? file.error() : EIO));
}
