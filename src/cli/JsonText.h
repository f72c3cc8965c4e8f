#pragma once
// The pieces of JSON that vemorin-cli writes: strings and the base64 form of bytes that a
// JSON string can not carry.

#include <string>
#include <string_view>

// A JSON string literal, quotes included. JSON strings are Unicode: a byte that is not part of
// valid UTF-8 (a file name in another encoding) becomes U+FFFD; control characters are escaped.
void AppendJsonString(std::string& out, std::string_view value);
std::string Base64(std::string_view bytes);
