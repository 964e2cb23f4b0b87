// Multipart parser: a byte-at-a-time state machine over a buffered reader of
// standard input, so a large upload streams to disk in linear time.
#include "Upload.h"

#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "Cgi.h"

namespace {
constexpr size_t kMaxBoundary = 127;
constexpr size_t kMaxPlainValue = 199998;
constexpr size_t kMaxExtension = 11;
constexpr size_t kMaxStoredName = 63;
constexpr size_t kMaxPath = 131;

class Input {
public:
    explicit Input(long long limit) : limit_(limit) {}
    // The next byte: first from the push-back store, else from standard
    // input (only these count), or -1 at the end of the body.
    int readInputByte() {
        if (!pushBack_.empty()) {
            int c = pushBack_.back();
            pushBack_.pop_back();
            return c;
        }
        if (counted_ >= limit_) return -1;
        if (pos_ == len_) {
            ssize_t n = ::read(STDIN_FILENO, buf_, sizeof buf_);
            if (n <= 0) { eof_ = true; return -1; }
            pos_ = 0;
            len_ = static_cast<size_t>(n);
        }
        ++counted_;
        return static_cast<unsigned char>(buf_[pos_++]);
    }
    void unread(int c) { pushBack_.push_back(c); }
    bool done() const { return pushBack_.empty() && (counted_ >= limit_ || eof_); }

private:
    long long limit_;
    long long counted_ = 0;
    bool eof_ = false;
    char buf_[65536];
    size_t pos_ = 0, len_ = 0;
    std::vector<int> pushBack_;
};

// Does text start at the current byte? On a match the bytes are consumed and
// current becomes the byte after the text; otherwise nothing changes.
bool matchInput(Input& in, int& current, std::string_view text) {
    if (text.empty() || current != static_cast<unsigned char>(text[0])) return false;
    std::vector<int> taken;
    for (size_t i = 1; i < text.size(); ++i) {
        int c = in.readInputByte();
        taken.push_back(c);
        if (c != static_cast<unsigned char>(text[i])) {
            for (auto it = taken.rbegin(); it != taken.rend(); ++it) in.unread(*it);
            return false;
        }
    }
    current = in.readInputByte();
    return true;
}

// Reads bytes up to (not including) the delimiter; current ends on the delimiter.
std::string readUntil(Input& in, int& current, char delimiter, size_t max) {
    std::string s;
    current = in.readInputByte();
    while (current != -1 && current != delimiter) {
        if (s.size() < max) s.push_back(static_cast<char>(current));
        current = in.readInputByte();
    }
    return s;
}

bool fileExists(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0;
}

std::string extensionOf(std::string_view name) {
    size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) return {};
    return std::string(name.substr(dot, kMaxExtension));
}

struct FilePart {
    int fd = -1;
    long long written = 0;
    long long noted = 0;
};

// Chooses the stored name and opens the file; sets entry.storedName and status.
void setUpStoredFile(FormEntry& entry, FilePart& file, const std::string& folder) {
    const UploadRules& rules = uploadRules();
    entry.storedName.clear();
    if (entry.value.empty()) { entry.uploadStatus = UPLOAD_NO_FILE; return; }
    if (cgiEnv().contentLength > rules.maxSize) { entry.uploadStatus = UPLOAD_TOO_LARGE; return; }

    std::string clientName = lastPathComponent(entry.value);
    std::string name;
    bool numbered = false;
    std::string before, after;
    if (rules.keepName) {
        name = clientName;
    } else {
        name = rules.newName;
        if (rules.keepExt) {
            size_t dot = name.rfind('.');
            if (dot != std::string::npos) name.erase(dot);
            name += extensionOf(clientName);
        }
        size_t x = name.find('X');
        if (x != std::string::npos) {
            numbered = true;
            before = name.substr(0, x);
            after = name.substr(x + 1);
        }
    }

    auto tryOpen = [&](const std::string& stored, bool exclusive) -> int {
        if (!isPlainFileName(stored) || stored.size() > kMaxStoredName) { errno = EINVAL; return -1; }
        std::string path = folder + stored;
        if (path.size() > kMaxPath) { errno = ENAMETOOLONG; return -1; }
        int flags = O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | (exclusive ? O_EXCL : 0);
        return ::open(path.c_str(), flags, 0644);
    };

    if (numbered) {
        // First free number; with overwriting off the create is exclusive so two
        // requests never share a name.
        for (int n = 1; n <= 9999; ++n) {
            std::string stored = before + std::to_string(n) + after;
            if (n < 9999 && fileExists(folder + stored)) continue;
            if (!rules.overwrite && fileExists(folder + stored)) {
                entry.storedName = stored;
                entry.uploadStatus = UPLOAD_EXISTS;
                return;
            }
            int fd = tryOpen(stored, !rules.overwrite);
            if (fd < 0 && errno == EEXIST && n < 9999) continue;
            entry.storedName = stored;
            if (fd < 0) { entry.uploadStatus = errno == EEXIST ? UPLOAD_EXISTS : UPLOAD_CANNOT_CREATE; return; }
            file.fd = fd;
            entry.uploadStatus = UPLOAD_STORED;
            return;
        }
        return;
    }
    entry.storedName = name.substr(0, kMaxStoredName);
    if (!isPlainFileName(name)) { entry.storedName.clear(); entry.uploadStatus = UPLOAD_CANNOT_CREATE; return; }
    if (!rules.overwrite && fileExists(folder + name)) { entry.uploadStatus = UPLOAD_EXISTS; return; }
    int fd = tryOpen(name, !rules.overwrite);
    if (fd < 0) { entry.uploadStatus = errno == EEXIST ? UPLOAD_EXISTS : UPLOAD_CANNOT_CREATE; return; }
    file.fd = fd;
    entry.uploadStatus = UPLOAD_STORED;
}

class FileWriter {
public:
    explicit FileWriter(FilePart& f) : f_(f) {}
    void put(char c) {
        buf_.push_back(c);
        ++f_.written;
        if (buf_.size() >= 65536) flush();
    }
    void flush() {
        size_t off = 0;
        while (off < buf_.size()) {
            ssize_t n = ::write(f_.fd, buf_.data() + off, buf_.size() - off);
            if (n <= 0) break;
            off += static_cast<size_t>(n);
        }
        buf_.clear();
    }
private:
    FilePart& f_;
    std::string buf_;
};
}  // namespace

std::string lastPathComponent(std::string_view name) {
    size_t cut = name.find_last_of("\\/");
    return std::string(cut == std::string_view::npos ? name : name.substr(cut + 1));
}

bool isPlainFileName(std::string_view name) {
    if (name.empty() || name == "." || name == "..") return false;
    for (unsigned char c : name) {
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

int parseMultipart(const std::string& uploadFolder) {
    const CgiEnvironment& env = cgiEnv();
    if (env.contentLength <= 0) return 0;
    std::vector<FormEntry>& entries = formEntries();
    Input in(env.contentLength);
    std::string boundary;
    bool firstBoundary = true;
    int state = 1;
    FormEntry* entry = nullptr;
    bool filePart = false;
    bool headerLineEmpty = true;
    FilePart file;
    FileWriter writer(file);
    std::string plain;

    int c = in.readInputByte();
    while (c != -1) {
        switch (state) {
        case 1:  // boundary line
            if (firstBoundary) {
                while (c != -1 && c != '\r') {
                    if (c == '\n') return 2;
                    if (boundary.size() < kMaxBoundary) boundary.push_back(static_cast<char>(c));
                    c = in.readInputByte();
                }
                if (c == -1) break;
                firstBoundary = false;
            }
            while (c != -1 && c != '\n') c = in.readInputByte();
            if (c == -1) break;
            state = 2;
            entry = nullptr;
            filePart = false;
            c = in.readInputByte();
            break;
        case 2:  // Content-Disposition line
            if (c == '\n') {
                if (!entry || entry->name.empty()) return 2;
                state = 3;
                headerLineEmpty = true;
                c = in.readInputByte();
                break;
            }
            if (matchInput(in, c, "form-data; name=\"")) {
                entries.emplace_back();
                entry = &entries.back();
                in.unread(c);
                entry->name = readUntil(in, c, '"', kMaxPlainValue);
                if (c != -1) c = in.readInputByte();
                break;
            }
            if (entry && matchInput(in, c, "filename=\"")) {
                filePart = true;
                in.unread(c);
                entry->value = readUntil(in, c, '"', 4096);
                if (c != -1) c = in.readInputByte();
                break;
            }
            c = in.readInputByte();
            break;
        case 3:  // part header line
            if (c == '\n') {
                state = 4;
                c = in.readInputByte();
                break;
            }
            if (c != '\r') headerLineEmpty = false;
            if (matchInput(in, c, "Content-Type: ")) {
                in.unread(c);
                entry->contentType = readUntil(in, c, '\r', 4096);
                continue;
            }
            c = in.readInputByte();
            break;
        case 4:  // start of the part's data
            entry->storedName.clear();
            if (!filePart) {
                plain.clear();
                while (c != -1 && !matchInput(in, c, boundary)) {
                    if (plain.size() < kMaxPlainValue + 2) plain.push_back(static_cast<char>(c));
                    c = in.readInputByte();
                }
                if (plain.size() >= 2) plain.resize(plain.size() - 2); else plain.clear();
                if (plain.size() > kMaxPlainValue) plain.resize(kMaxPlainValue);
                entry->value = plain;
                state = 1;
                break;
            }
            file = FilePart{};
            setUpStoredFile(*entry, file, uploadFolder);
            if (headerLineEmpty) {  // no Content-Type line: the data starts here
                state = 5;
                break;
            }
            while (c != -1 && c != '\n') c = in.readInputByte();
            state = 5;
            if (c != -1) c = in.readInputByte();
            break;
        case 5:  // file data up to the boundary
            if (c == '\r' && file.fd >= 0) file.noted = file.written;
            if (matchInput(in, c, boundary)) {
                if (file.fd >= 0) {
                    writer.flush();
                    if (::ftruncate(file.fd, file.noted) != 0) { /* keep what was written */ }
                    ::close(file.fd);
                    file.fd = -1;
                    if (file.noted == 0) {
                        ::unlink((uploadFolder + entry->storedName).c_str());
                        entry->uploadStatus = UPLOAD_NO_FILE;
                    }
                }
                state = 1;
                break;
            }
            if (file.fd >= 0) writer.put(static_cast<char>(c));
            c = in.readInputByte();
            break;
        }
    }
    if (file.fd >= 0) {  // body ended inside a file: keep what was written
        writer.flush();
        ::close(file.fd);
    }
    return 0;
}

int getFormFile(std::string_view name, std::string& clientName, std::string& contentType,
                std::string& storedName, int& status, int size) {
    const FormEntry* e = findFormEntry(name);
    if (!e) {
        clientName.clear();
        contentType.clear();
        storedName.clear();
        status = 0;
        return FORM_MISSING;
    }
    size_t max = size > 0 ? static_cast<size_t>(size - 1) : 0;
    clientName = e->value.substr(0, max);
    contentType = e->contentType.substr(0, max);
    storedName = e->storedName.substr(0, max);
    status = e->uploadStatus;
    return FORM_OK;
}
