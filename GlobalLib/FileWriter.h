// A file written whole or not at all. The bytes go to a temporary file
// beside the target (same folder, a hidden unique name); every write is
// checked, and commit() flushes, syncs and renames it over the target, then
// syncs the folder. Until then, and whenever anything fails or the writer
// is dropped without a commit, the previous file stays as it was and the
// temporary file is removed. Every file a program hands to a user (exports,
// reports, accounting and salary files, chart images, stored uploads) is
// written through it; the append-only logs are not.
#pragma once
#include <cstdarg>
#include <string>
#include <string_view>
#include <sys/stat.h>
#include <sys/types.h>

class FileWriter {
public:
    FileWriter() = default;
    ~FileWriter() { discard(); }
    FileWriter(const FileWriter&) = delete;
    FileWriter& operator=(const FileWriter&) = delete;

    // Creates the temporary file for path with this mode; false (error()
    // says why) when it cannot be made. An open writer is discarded first.
    bool open(const std::string& path, mode_t mode = 0644);
    bool isOpen() const { return fd_ >= 0; }
    // No failure so far.
    bool good() const { return error_ == 0; }
    // The errno of the first failure, 0 while none.
    int error() const { return error_; }
    const std::string& path() const { return path_; }
    // The open file's device and inode (kept by the rename); false when not open.
    bool identify(struct stat& st) const;

    // Buffered; a failure is kept and every later write does nothing.
    void write(std::string_view bytes);
    void put(char c);
    void printf(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void vprintf(const char* format, va_list args) __attribute__((format(printf, 2, 0)));

    // Puts the file in place under path(); false when anything failed (the
    // previous file then stays, unless only the folder's sync failed after
    // the rename).
    bool commit() { return commitAs(path_, true); }
    // As commit(), under another name in the same folder. With replace false
    // an existing file is never replaced: false with error() EEXIST, and the
    // written data stays for a try under another name.
    bool commitAs(const std::string& target, bool replace);
    // Removes the temporary file; the target stays as it was.
    void discard();

private:
    bool flushBuffer();
    bool writeAll(const char* data, size_t size);
    void fail(int error);

    int fd_ = -1;
    int error_ = 0;
    std::string path_, temp_, buffer_;
};

// Notes a failed file in the log (LOGDIR + "KX_sqllog.log"): the source
// line, the file's path and the reason. Paths go to the log, never a page.
void logFileFailure(std::string_view sourcePath, int line, const FileWriter& file);
