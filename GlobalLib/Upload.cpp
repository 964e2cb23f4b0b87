// Multipart parser: a byte-at-a-time state machine over a buffered reader of
// standard input. File data goes to unnamed temporary files (they vanish
// with the process or when closed); storeUploads copies them into the
// upload folder once the program has checked the session.
#include "Upload.h"

#include "RequestScope.h"

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

#include "CFile.h"
#include "Cgi.h"
#include "CodePage.h"
#include "FileWriter.h"
#include "RequestIo.h"

namespace {
constexpr size_t kMaxBoundary = 127;
constexpr size_t kMaxPlainValue = 199998;
constexpr size_t kMaxExtension = 11;
constexpr size_t kMaxStoredName = 63;
constexpr size_t kMaxPath = 131;

// The file parts of the request: data waiting to be stored, and files
// stored in the upload folder (removed at the end unless kept or moved).
struct PendingFile {
    size_t entry;        // index into formEntries()
    CFile data;          // unnamed temporary file
    long long size;      // bytes of data (the line end before the boundary excluded)
};
struct StoredFile {
    std::string path;
    dev_t device;
    ino_t inode;
};
// Made new for each request; when the request ends, its data still waiting
// is dropped and the files it stored are removed unless kept.
struct RequestUploads {
    std::vector<PendingFile> pending;
    std::vector<StoredFile> stored;
    bool keep = false;

    RequestUploads() = default;
    RequestUploads(const RequestUploads&) = delete;
    RequestUploads& operator=(const RequestUploads&) = delete;
    ~RequestUploads() {
        if (keep) return;
        // Only the file this request wrote: one moved away and replaced by
        // another request's file of the same name stays.
        for (const StoredFile& f : stored) {
            struct stat st;
            if (::lstat(f.path.c_str(), &st) == 0 && st.st_dev == f.device && st.st_ino == f.inode)
                ::unlink(f.path.c_str());
        }
    }
};
RequestUploads& uploads() { return requestLocal<RequestUploads>(); }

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
            ssize_t n = requestRead(buf_, sizeof buf_);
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

// Reads bytes up to (not including) a delimiter; current ends on it. A NUL
// byte stays: a text is never cut short at it (the readers refuse it).
std::string readUntil(Input& in, int& current, std::string_view delimiters, size_t max) {
    std::string s;
    current = in.readInputByte();
    while (current != -1 && delimiters.find(static_cast<char>(current)) == std::string_view::npos) {
        if (s.size() < max) s.push_back(static_cast<char>(current));
        current = in.readInputByte();
    }
    return s;
}

// A browser file name that can never name a file: a NUL or another control
// character anywhere in it.
bool isBadClientName(std::string_view name) {
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7f) return true;
    return false;
}

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The Windows-1252 byte of a code point; false when it has none.
bool windows1252Byte(unsigned codePoint, char& out) {
    for (unsigned b = 0; b < 256; ++b)
        if (windows1252CodePoint(static_cast<unsigned char>(b)) == codePoint && (codePoint != 0 || b == 0)) {
            out = static_cast<char>(b);
            return true;
        }
    return false;
}

// An RFC 8187 value (charset'language'%XX...) of filename* decoded into
// Windows-1252; false when it is malformed, its charset is neither UTF-8 nor
// ISO-8859-1, or a letter has no Windows-1252 byte.
bool decodeExtValue(std::string_view text, std::string& out) {
    size_t first = text.find('\''), second = first == std::string_view::npos ? first : text.find('\'', first + 1);
    if (second == std::string_view::npos) return false;
    std::string charset(text.substr(0, first));
    for (char& ch : charset) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    const bool utf8 = charset == "utf-8";
    if (!utf8 && charset != "iso-8859-1") return false;
    std::string bytes;
    for (size_t i = second + 1; i < text.size(); ++i) {
        if (text[i] != '%') {
            bytes.push_back(text[i]);
            continue;
        }
        if (i + 2 >= text.size()) return false;
        int hi = hexValue(text[i + 1]), lo = hexValue(text[i + 2]);
        if (hi < 0 || lo < 0) return false;
        bytes.push_back(static_cast<char>(hi * 16 + lo));
        i += 2;
    }
    out.clear();
    if (!utf8) {
        out = bytes;
        return true;
    }
    for (size_t i = 0; i < bytes.size();) {
        unsigned char b = static_cast<unsigned char>(bytes[i]);
        unsigned cp = 0;
        size_t n = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
        if (n == 0 || i + n > bytes.size()) return false;
        cp = n == 1 ? b : b & (0x7f >> n);
        for (size_t k = 1; k < n; ++k) {
            unsigned char c = static_cast<unsigned char>(bytes[i + k]);
            if ((c & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3f);
        }
        char byte = 0;
        if (!windows1252Byte(cp, byte)) return false;
        out.push_back(byte);
        i += n;
    }
    return true;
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

// Copies size bytes of data from its start into the writer; false when
// the data cannot be read back or a write failed.
bool copyData(std::FILE* data, long long size, FileWriter& file) {
    if (std::fseek(data, 0, SEEK_SET) != 0) return false;
    char buf[65536];
    while (size > 0 && file.good()) {
        size_t want = size < static_cast<long long>(sizeof buf) ? static_cast<size_t>(size) : sizeof buf;
        size_t got = std::fread(buf, 1, want, data);
        if (got == 0) return false;
        file.write(std::string_view(buf, got));
        size -= static_cast<long long>(got);
    }
    return file.good();
}

// Chooses the stored name and stores the data under it, whole or not at
// all: the status, with entry.storedName and the file's identity set only
// on success. With overwriting off a file of the name is never replaced.
int storeFile(FormEntry& entry, const std::string& folder, std::FILE* data, long long size, StoredFile& stored) {
    const UploadRules& rules = uploadRules();
    entry.storedName.clear();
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
    auto usable = [&](const std::string& candidate) {
        return isPlainFileName(candidate) && candidate.size() <= kMaxStoredName &&
               (folder + candidate).size() <= kMaxPath;
    };
    auto numberedName = [&](int n) { return before + std::to_string(n) + after; };

    int first = 1;
    if (numbered) {
        // A free number after the run of taken ones from 1, found by doubling
        // and halving, so the cost grows with the logarithm of the folder.
        auto taken = [&](int n) { return fileExists(folder + numberedName(n)); };
        if (taken(1)) {
            int low = 1, high = 2;  // low taken; high free or past 9999
            while (high <= 9999 && taken(high)) {
                low = high;
                high *= 2;
            }
            if (high > 9999) high = taken(9999) ? 10000 : 9999;
            while (high - low > 1) {
                int mid = low + (high - low) / 2;
                if (taken(mid)) low = mid;
                else high = mid;
            }
            first = high;
        }
        if (first > 9999 && !rules.overwrite) return UPLOAD_EXISTS;
        name = numberedName(first > 9999 ? 9999 : first);
    }
    if (!isPlainFileName(name)) return UPLOAD_CANNOT_CREATE;
    if (!numbered && !rules.overwrite && fileExists(folder + name)) return UPLOAD_EXISTS;
    if (!usable(name)) return UPLOAD_CANNOT_CREATE;

    FileWriter file;
    struct stat st;
    if (!file.open(folder + name, 0644) || !copyData(data, size, file) || !file.identify(st)) return UPLOAD_CANNOT_CREATE;
    auto done = [&](const std::string& storedName) {
        entry.storedName = storedName;
        stored = {folder + storedName, st.st_dev, st.st_ino};
        return UPLOAD_STORED;
    };
    if (!numbered) {
        if (file.commitAs(folder + name, rules.overwrite)) return done(name);
        return file.error() == EEXIST ? UPLOAD_EXISTS : UPLOAD_CANNOT_CREATE;
    }
    // A lost race for a number moves on to the next one: with overwriting
    // off two requests never share a name.
    for (int n = first, tries = 0; n <= 9999 && tries < 100; ++n, ++tries) {
        if (!usable(numberedName(n))) return UPLOAD_CANNOT_CREATE;
        if (file.commitAs(folder + numberedName(n), rules.overwrite)) return done(numberedName(n));
        if (file.error() != EEXIST) return UPLOAD_CANNOT_CREATE;
    }
    // Every number is taken: the name with 9999, as when all exist.
    if (!rules.overwrite) return UPLOAD_EXISTS;
    if (file.commitAs(folder + numberedName(9999), true)) return done(numberedName(9999));
    return UPLOAD_CANNOT_CREATE;
}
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

namespace {
int parseParts() {
    const CgiEnvironment& env = cgiEnv();
    if (env.contentLength <= 0) return 0;
    std::vector<FormEntry>& entries = formEntries();
    Input in(env.bodyLength);
    std::string boundary;
    bool firstBoundary = true;
    int state = 1;
    FormEntry* entry = nullptr;
    bool filePart = false;
    bool headerLineEmpty = true;
    bool badName = false;  // the part's file name can name no file
    bool extName = false;  // the part's name came from filename*
    CFile data;  // the open part's data, when it is kept
    long long written = 0, noted = 0;
    int fileParts = 0;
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
                extName = false;
                state = 3;
                headerLineEmpty = true;
                c = in.readInputByte();
                break;
            }
            if (matchInput(in, c, "form-data; name=\"")) {
                if (entries.size() >= uploadRules().maxFields) return 3;
                entries.emplace_back();
                entry = &entries.back();
                badName = false;
                in.unread(c);
                entry->name = readUntil(in, c, "\"", kMaxPlainValue);
                if (c != -1) c = in.readInputByte();
                break;
            }
            if (entry && matchInput(in, c, "filename=\"")) {
                filePart = true;
                in.unread(c);
                std::string name = readUntil(in, c, "\"", 4096);
                if (!extName) entry->value = name;
                if (isBadClientName(name)) badName = true;
                if (c != -1) c = in.readInputByte();
                break;
            }
            // The encoded name, where a client sends one, is the name.
            if (entry && matchInput(in, c, "filename*=")) {
                filePart = true;
                extName = true;
                in.unread(c);
                std::string encoded = readUntil(in, c, ";\r\n", 4096), decoded;
                if (decodeExtValue(encoded, decoded) && !isBadClientName(decoded)) {
                    entry->value = decoded;
                } else {
                    entry->value = encoded;
                    badName = true;
                }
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
                entry->contentType = readUntil(in, c, "\r", 4096);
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
            written = noted = 0;
            if (++fileParts > uploadRules().maxFiles) return 2;
            if (entry->value.empty() && !badName) {
                entry->uploadStatus = UPLOAD_NO_FILE;
            } else if (badName) {
                entry->uploadStatus = UPLOAD_BAD_NAME;  // refused, not cut: nothing kept
            } else if (env.bodyLength > uploadRules().maxSize) {
                entry->uploadStatus = UPLOAD_TOO_LARGE;  // the whole request's length counts
            } else {
                data.reset(std::tmpfile());
                entry->uploadStatus = UPLOAD_CANNOT_CREATE;  // until it is stored
            }
            if (headerLineEmpty) {  // no Content-Type line: the data starts here
                state = 5;
                break;
            }
            while (c != -1 && c != '\n') c = in.readInputByte();
            state = 5;
            if (c != -1) c = in.readInputByte();
            break;
        case 5:  // file data up to the boundary
            if (c == '\r' && data) noted = written;
            if (matchInput(in, c, boundary)) {
                if (data) {
                    // The line end before the boundary is not data.
                    if (noted == 0) {
                        data.reset();
                        entry->uploadStatus = UPLOAD_NO_FILE;
                    } else {
                        uploads().pending.push_back({static_cast<size_t>(entry - entries.data()), std::move(data), noted});
                    }
                }
                state = 1;
                break;
            }
            if (data) {
                std::putc(c, data.get());
                ++written;
            }
            c = in.readInputByte();
            break;
        }
    }
    if (data) {  // body ended inside a file: keep what was written
        if (written == 0) {
            data.reset();
            entry->uploadStatus = UPLOAD_NO_FILE;
        } else {
            uploads().pending.push_back({static_cast<size_t>(entry - entries.data()), std::move(data), written});
        }
    }
    return 0;
}

}  // namespace

int parseMultipart() {
    int result = parseParts();
    if (result != 0) {
        // A refused body keeps no file data.
        uploads().pending.clear();
    }
    return result;
}

int storeUploads(const std::string& uploadFolder) {
    std::vector<FormEntry>& entries = formEntries();
    int count = 0;
    for (PendingFile& p : uploads().pending) {
        if (p.entry >= entries.size()) continue;
        FormEntry& entry = entries[p.entry];
        StoredFile stored;
        entry.uploadStatus = storeFile(entry, uploadFolder, p.data.get(), p.size, stored);
        if (entry.uploadStatus != UPLOAD_STORED) {
            entry.storedName.clear();
            continue;
        }
        uploads().stored.push_back(std::move(stored));
        ++count;
    }
    uploads().pending.clear();
    return count;
}

void keepStoredUploads() { uploads().keep = true; }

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
