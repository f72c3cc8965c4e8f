#pragma once
// Path helpers shared by the whole program, on POSIX paths: "/" is the only separator and the
// root. A backslash is an ordinary file-name character here, so nothing turns it into a
// separator. Paths are byte strings and are never re-encoded; comparisons are exact, because
// POSIX file systems tell "Data" from "data".
//
// Drive letters, network-share names and the "\\?\" prefix mean nothing here: "C:\x" and "c:x"
// are ordinary relative names. Results are bounded by PATH_MAX.

#include <climits>
#include <cstddef>
#include <string>
#include <string_view>

inline constexpr std::size_t kPathBufferSize = PATH_MAX;

// The running executable's full path from /proc/self/exe; empty on failure.
std::string GetModulePath();
// The executable directory, with its trailing "/"; every relative path that the program stores
// is relative to it. Empty on failure.
std::string GetModuleDirectory();

// out = path up to and including its last "/". No "/", or a directory part that does not fit
// with a terminator in `size` bytes: out = empty and 0. `out` may be the string `path` views.
int ExtractDirectory(std::string_view path, std::string& out, std::size_t size = kPathBufferSize);

// The text after the last "." when that dot lies in the last component, else empty. The result
// views `path`.
std::string_view GetFileExtension(std::string_view path);

int IsDirectory(std::string_view path);

// The absolute form of `path` against `base`, or against the executable directory when `base`
// is empty. An empty path or exactly "./" gives the base unchanged. The result is normalised
// lexically ("." and ".." components, repeated "/"), without touching the process's current
// directory; a relative base is first taken against it. 0 when the result would not fit in
// PATH_MAX bytes.
int ResolvePath(std::string_view base, std::string_view path, std::string& out);

// The form of `path` relative to the directory `base`: "./" for the base itself, "db" for a
// path inside it, "../x" beside it. 1 when a relative form was produced; otherwise out = path
// and 0 (an empty path gives an empty out). Two absolute paths always share the root "/".
int MakeRelativePath(std::string_view base, std::string_view path, std::string& out);

// The base folder of a path handed to an analysis, the prefix cut from each analysed path to
// form its Name. For a directory without parentForDirectories, the path itself, with or
// without its trailing "/". Otherwise (a file, or a directory whose own name is to start the
// Names, once one trailing "/" is removed) the path up to and including its last "/" (searched
// from the end down to the second byte), "/" for a name right below the root, and the whole
// path when it has no "/".
std::string BaseDirectoryOf(std::string_view path, bool isDirectory, bool parentForDirectories);

// The Name of an analysed path: the rest of the path after the base folder, without one
// leading "/". A path that does not continue the base (a row of an earlier job) keeps its
// whole text: a cut by the base's length alone would name some other file.
std::string NameBelowBase(std::string_view path, std::string_view base);

// 1 when `path` is the directory `directory` or lies below it, with `relative` = the rest of the
// path after the directory ("" for the directory itself, "a/b" below it); otherwise 0 and an
// empty `relative`. Both are compared as the kernel writes real paths: exactly, component by
// component, so "/app" does not hold "/app2"; a trailing "/" on either is ignored.
int LocateInside(std::string_view directory, std::string_view path, std::string& relative);

// 1 when path is neither empty nor absolute.
int IsRelativePath(std::string_view path);
// 1 when path starts with "/".
int IsAbsolutePath(std::string_view path);

// Cuts the last component: "/a/b" becomes "/a" and 1; "/a" and "name" stay and give 0 (one
// trailing "/" is removed first). Repeated separators before the cut are dropped with it.
int RemoveLastPathComponent(std::string& path);
// Empty path: 0. Otherwise removes one final "/" and returns 1; the root "/" itself is kept,
// because an empty path would name the executable directory to most callers.
int RemoveTrailingSlash(std::string& path);

// Creates path and every missing parent. 1 when path is a directory afterwards.
int CreateDirectoryTree(std::string_view path);
// Makes sure the directory part of filePath (up to its last "/") exists.
int CreateFileDirectory(std::string_view filePath);
