// Multipart form posts: plain fields become form entries; the data of file
// parts is held in unnamed temporary files until the program, after its
// session check, stores them in the upload folder under names chosen by the
// upload rules. A request that stores nothing leaves no file behind.
#pragma once
#include <string>
#include <string_view>

// Upload status of a file part.
enum UploadStatus {
    UPLOAD_STORED = 0,
    UPLOAD_NO_FILE = 1,
    UPLOAD_EXISTS = 2,
    UPLOAD_TOO_LARGE = 3,
    UPLOAD_CANNOT_CREATE = 4,
    // The browser's file name holds a NUL or another control character (in
    // filename, or encoded in filename*): refused, nothing stored.
    UPLOAD_BAD_NAME = 5,
};

// 0 done, 1 out of memory, 2 malformed body, 3 more fields than the upload
// rules allow (refused before the next entry is made). File parts get status 1 (no
// file), 3 (request too large), 5 (bad name) or, until storeUploads, 4 with no
// stored name. Texts keep a NUL byte as sent, as url-encoded fields do; a
// file part's value is the browser's name (from filename*, decoded to
// Windows-1252, when the part has one).
int parseMultipart();

// Stores the request's pending file parts in uploadFolder under the names of
// the upload rules and sets their stored names and statuses. A stored name
// is set only for status 0. Returns the number of files stored.
int storeUploads(const std::string& uploadFolder);
// Keeps the files stored by this request after it ends (a program that
// leaves them in the upload folder for later).
void keepStoredUploads();
// When the request ends, its pending data is dropped and every file it
// stored that is still in place and not kept is removed (the programs move
// or remove the files they take).

// 0 when an entry of that name exists (texts cut to size-1), 4 when none does.
int getFormFile(std::string_view name, std::string& clientName, std::string& contentType,
                std::string& storedName, int& status, int size);

// The last component of a browser file name (after the last '\' or '/').
std::string lastPathComponent(std::string_view name);
// True when name can stand alone as one file name: not empty, not "." or "..",
// no '/', '\', NUL or control characters.
bool isPlainFileName(std::string_view name);
