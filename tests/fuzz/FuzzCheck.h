// Shared by the fuzz targets: a failed property aborts with a message, so
// both the fuzzing engine and the plain replay driver report it.
#pragma once
#include <cstdio>
#include <cstdlib>
#include <string_view>

#define FUZZ_CHECK(cond)                                                                  \
    do {                                                                                  \
        if (!(cond)) {                                                                    \
            std::fprintf(stderr, "%s:%d: property failed: %s\n", __FILE__, __LINE__, #cond); \
            std::abort();                                                                 \
        }                                                                                 \
    } while (0)

// Splits the input into pieces, each prefixed by one length byte.
class Pieces {
public:
    Pieces(const unsigned char* data, std::size_t size) : data_(data), size_(size) {}
    bool more() const { return pos_ < size_; }
    unsigned byte() { return pos_ < size_ ? data_[pos_++] : 0; }
    std::string_view next() {
        std::size_t n = byte();
        if (n > size_ - pos_) n = size_ - pos_;
        std::string_view s(reinterpret_cast<const char*>(data_) + pos_, n);
        pos_ += n;
        return s;
    }
    int number() {
        unsigned v = 0;
        for (int i = 0; i < 4; ++i) v = (v << 8) | byte();
        return static_cast<int>(v);
    }
    std::string_view rest() {
        std::string_view s(reinterpret_cast<const char*>(data_) + pos_, size_ - pos_);
        pos_ = size_;
        return s;
    }

private:
    const unsigned char* data_;
    std::size_t size_;
    std::size_t pos_ = 0;
};
