// The file and line of a call, taken as a default argument. The same shape as
// std::source_location (file_name(), line()), built on the compiler builtins
// that both GCC and clang provide, so the runtime builds with either.
#pragma once

struct SourceSite {
    const char* file = "";
    unsigned lineNo = 0;

    static constexpr SourceSite current(const char* file = __builtin_FILE(),
                                        unsigned line = __builtin_LINE()) noexcept {
        return SourceSite{file, line};
    }
    constexpr const char* file_name() const noexcept { return file; }
    constexpr unsigned line() const noexcept { return lineNo; }
};
