// Multipart form posts: plain fields become form entries, file parts are
// streamed into the upload folder under names chosen by the upload rules.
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
};

// 0 done, 1 out of memory, 2 malformed body.
int parseMultipart(const std::string& uploadFolder);

// 0 when an entry of that name exists (texts cut to size-1), 4 when none does.
int getFormFile(std::string_view name, std::string& clientName, std::string& contentType,
                std::string& storedName, int& status, int size);

// The last component of a browser file name (after the last '\' or '/').
std::string lastPathComponent(std::string_view name);
// True when name can stand alone as one file name: not empty, not "." or "..",
// no '/', '\', NUL or control characters.
bool isPlainFileName(std::string_view name);
