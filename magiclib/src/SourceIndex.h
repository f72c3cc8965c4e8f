#pragma once
// Which source file each entry of a database compiled from sources came from. A compiled
// database keeps each entry's line but not its file, and lines repeat across files (Debian's
// folder has a top-level entry on line 15 of dozens of files).
//
// libmagic reads a folder's files in name order, entry after entry, and then orders the entries
// by their strength alone; a single file holding the same files one after the other therefore
// compiles to the same entries in the same order, with lines that run on from file to file. So
// the sources are joined and compiled once more, and the line of every entry of that compile
// tells its file. It is trusted only when it holds the very entries of the database, record
// for record, lines included once each file's start is taken off; otherwise no file is named.

#include "CompiledImage.h"

#include <optional>
#include <string>
#include <vector>

namespace lm64 {

class SourceIndex {
public:
    // root: a folder of magic sources (its files as libmagic reads them) or one file.
    explicit SourceIndex(const std::string& root);

    // Matches the joined compile against the image the database was read from. False when they
    // differ (sources edited since, or not the ones the image was compiled from): no entry is
    // then given a file.
    bool Attach(const CompiledImage& image);
    // The file of entry i of the attached image (0-based, regular set first); null when the
    // image could not be attached.
    const char* FileOf(size_t entry) const;
    // The line the entry stands on in that file, 0 when not known. libmagic's own number differs
    // on the last line of a file that lacks a final line feed.
    uint32_t LineOf(size_t entry) const;

private:
    struct Joined {
        std::string text;
        std::vector<uint32_t> starts; // the joined line before each file's first line
    };
    Joined Join(const std::string& root);
    std::optional<CompiledImage> Compile(const std::string& root, const Joined& joined) const;

    std::vector<std::string> names_;
    std::vector<uint32_t> starts_;
    std::vector<uint32_t> lineCounts_; // by file
    std::vector<bool> ended_; // by file: whether its last line ends with a line feed
    std::optional<CompiledImage> joined_; // until attached
    std::vector<uint32_t> fileOf_; // by entry: index in names_
    std::vector<uint32_t> lineOf_; // by entry
};

} // namespace lm64
