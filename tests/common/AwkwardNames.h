#pragma once
// File names that break code which takes a name for text, a shell word or a command-line
// option: bytes that are not UTF-8, line breaks and other control characters, escape sequences
// that a terminal acts upon, quotes and shell characters, a leading dash, blanks at both ends, a
// name of dots, and the longest name a file system takes.

#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

class CTempFolder;

struct AwkwardName {
    const char* what; // what makes it awkward, usable as a test-case name
    std::string name;
};
void PrintTo(const AwkwardName& name, std::ostream* out);

const std::vector<AwkwardName>& AwkwardNames();

// Writes one file per awkward name, holding `bytes`, into the folder below `folder` (created
// when missing; "" for the folder itself); returns their paths in the order of AwkwardNames().
std::vector<std::string> WriteAwkwardFiles(const CTempFolder& folder, std::string_view bytes,
                                           const std::string& below = "");
