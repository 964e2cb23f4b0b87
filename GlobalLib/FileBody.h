// A download's bytes (a CSV, SIE or text file, an image, a document),
// written as they are after its headers: a file body, never page text.
#pragma once
#include <string_view>

void outFileBody(std::string_view bytes);
