// The runtime's raw writer: text as it is, without escaping. Only the
// runtime's header writers (content type, status, cookies, Location), the
// line protocol, the template engine and the file-body writer use it;
// programs write pages through Html (Output.h, Html.h) and never include
// this header.
#pragma once
#include <string_view>

void outRaw(std::string_view text);
void outRawChar(char c);
