// Preloaded into a program under test: every crypt_r call appends its
// setting (the stored hash, or the setting of a dummy hash) as one line to
// crypt-calls.log in the current folder, then runs the real crypt_r.
#include <crypt.h>
#include <dlfcn.h>

#include <cstdio>

extern "C" char* crypt_r(const char* phrase, const char* setting, struct crypt_data* data) {
    using CryptR = char* (*)(const char*, const char*, struct crypt_data*);
    static CryptR real = reinterpret_cast<CryptR>(dlsym(RTLD_NEXT, "crypt_r"));
    if (std::FILE* f = std::fopen("crypt-calls.log", "a")) {
        std::fprintf(f, "%s\n", setting ? setting : "(null)");
        std::fclose(f);
    }
    return real ? real(phrase, setting, data) : nullptr;
}
