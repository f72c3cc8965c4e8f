#pragma once
// What a magic database path may name before any byte of it is read: a folder of regular
// source files, or one regular file, each of a size that a database can have. libmagic reads a
// source line by line without a limit, and a compiled file whole: a sparse file, a device or
// a FIFO would make it grow without end or wait for ever.

#include <cstdint>
#include <string>

namespace lm64 {

// Debian's whole source folder holds some 2.5 MB and its compiled database 8 MB.
constexpr int64_t kLargestSourceFile = int64_t{16} << 20;
constexpr int64_t kLargestCompiledFile = int64_t{256} << 20;

// root: a folder of sources (its entries as libmagic reads them: every name not starting with
// a dot, links followed) or one source file. False with a message naming the culprit.
bool CheckSources(const std::string& root, std::string& error);

// A compiled database about to be read: a regular file within the limit. False with a message.
bool CheckCompiledFile(const std::string& path, int64_t size, bool regular, std::string& error);

} // namespace lm64
