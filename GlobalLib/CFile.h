// An open C stream that closes itself: no path of a function can leave a
// file open.
//
//   CFile f = openFile(path, "rb");
//   if (!f) return false;
//   std::fread(buf, 1, sizeof buf, f.get());
#pragma once
#include <cstdio>
#include <memory>

struct CFileClose {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using CFile = std::unique_ptr<std::FILE, CFileClose>;

inline CFile openFile(const char* path, const char* mode) { return CFile(std::fopen(path, mode)); }
