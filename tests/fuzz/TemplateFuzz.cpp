// The template filler against a reference filler: text passes unchanged, a
// marker <%Name:arg%> (or with '"') prints through its printer with its
// argument, an unknown or overlong name prints nothing, and an unclosed
// marker ends the page. Filling from a file and from memory agree.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>

#include "OutputRaw.h"
#include "FuzzCheck.h"
#include "Output.h"
#include "Session.h"
#include "Template.h"

namespace {
const char* const kNames[] = {"A", "Name", "Tagg", "FrameSet", "Target_Main", "Frame_Upper"};

std::string shown(std::string_view name, std::string_view arg) {
    return "[" + std::string(name) + "|" + std::string(arg) + "]";
}

std::string referenceFill(std::string_view t) {
    std::string out;
    std::size_t i = 0;
    while (i < t.size()) {
        char c = t[i++];
        if (c != '<') { out += c; continue; }
        if (i == t.size()) { out += '<'; break; }
        char open = t[i++];
        if (open != '%' && open != '"') { out += '<'; out += open; continue; }
        std::size_t close = t.find_first_of("%\"", i);
        if (close == std::string_view::npos) break;
        std::string_view body = t.substr(i, close - i);
        i = close + 2;  // the closing quote and the character after it
        std::size_t colon = body.find(':');
        std::string_view name = body.substr(0, colon);
        std::string_view arg = colon == std::string_view::npos ? std::string_view() : body.substr(colon + 1);
        if (name.size() > 99) continue;
        for (const char* known : kNames)
            if (name == known) out += shown(name, arg);
        // Frame names the filler prints itself when no printer takes them.
        const FrameNames& f = frameNames();
        if (name == "Target_Upper") out += f.Target_Upper;
        if (name == "Target_Nav") out += f.Target_Nav;
        if (name == "Frame_Main") out += f.Frame_Main;
    }
    return out;
}

std::string tempFile() {
    char name[] = "/tmp/kxfuzz-tpl.XXXXXX";
    int fd = ::mkstemp(name);
    ::close(fd);
    return name;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static std::string path = tempFile();
    static MarkerTable markers = [] {
        MarkerTable t;
        for (const char* n : kNames) {
            std::string name = n;
            t.emplace_back(name, [name](std::string_view arg) { outRaw(shown(name, arg)); });
        }
        return t;
    }();
    outCapture(true);
    std::string_view text(reinterpret_cast<const char*>(data), size);
    std::string want = referenceFill(text);

    outTakeBuffer();
    fillTemplateText(text, markers);
    FUZZ_CHECK(outTakeBuffer() == want);

    std::FILE* f = std::fopen(path.c_str(), "wb");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
    FUZZ_CHECK(fillTemplatePath(path, markers));
    FUZZ_CHECK(outTakeBuffer() == want);

    // Quoting helpers: the results never open markup nor end a script string.
    std::string html = htmlQuote(text);
    FUZZ_CHECK(html.find_first_of("<>\"'") == std::string::npos);
    std::string script = scriptQuote(text);
    FUZZ_CHECK(script.find_first_of("<\n\r") == std::string::npos);
    for (std::size_t i = 0; i < script.size(); ++i) {
        if (script[i] == '\\') { ++i; continue; }
        FUZZ_CHECK(script[i] != '\'' && script[i] != '"');
    }
    return 0;
}
