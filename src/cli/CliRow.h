#pragma once
// One result row as vemorin-cli writes it: the parts of the engine's row, its kind as a word,
// its name without the list's suffixes (the kind and the match numbers say that), and the rows
// of standard input named "-". A member of an archive is named, in its path too, after the
// file that holds it: "dir/a.zip > folder/member".

#include "results/ListItemData.h"

#include <cstdint>
#include <string>
#include <vector>

struct PendingRow;

struct CliRow {
    std::string path; // as given or found; "-" for standard input
    std::string name; // the list's Name without " PE Resource" and " (i/n)"
    const char* kind = ""; // "match", "no-match", "message", "pe-resource" or "text-check"
    bool isMessage = false;
    bool isPeResource = false;
    bool isTextCheck = false;
    // The name lies about the content (the engine's judgement, as the window marks it).
    bool mismatch = false;
    std::string archive; // the file that holds an archive member; empty for other rows
    bool fromStdin = false;
    std::string description;
    std::string mime;
    std::string extensions; // "/"-separated, as the library gives them; empty: none
    std::string mimeEncoding;
    std::string charset;
    std::string lineEndings;
    uint32_t match = 0; // from 1; 0 for a row that is no match
    uint32_t matches = 0; // the item's number of matches
    bool hasRule = false; // a match of the file's own content, whose rule is known or not
    MatchRule rule;
};

// stdinItem: the analysis item of standard input, whose rows carry it instead of a path.
CliRow MakeCliRow(const PendingRow& row, const void* stdinItem);

std::vector<std::string> SplitExtensions(const std::string& extensions);
