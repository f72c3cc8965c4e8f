#pragma once
// A tree of Windows images for timing the PE resource analysis, shaped like a Wine installation:
// pairs of 32-bit and 64-bit DLLs and programs that carry the same resources (version blocks,
// string tables, icons, dialogs, manifests, type libraries counted; registry scripts, INF texts,
// XML, PNG pictures, embedded DLLs and binary blobs identified), each with a body of code-like
// bytes of a realistic size. The content is fixed, so that runs on different days compare.

#include <string>
#include <vector>

// Writes `pairs` pairs of images into folder (which must exist); returns their paths, or an
// empty list when a file cannot be written.
std::vector<std::string> WritePeTree(const std::string& folder, int pairs);

// The regular files under each root that start with "MZ" and have a name Windows gives to
// images (.exe, .dll, .sys, ...); links are not followed.
std::vector<std::string> FindWindowsImages(const std::vector<std::string>& roots);
