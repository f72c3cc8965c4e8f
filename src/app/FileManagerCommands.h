#pragma once
// "Properties" and "Open Location" of the results list's context menu: the file manager shows
// the item's properties, or its folder with the item selected (platform/FileManager.h). When
// no file manager answers on the session bus, the containing folder is opened with the
// default handler instead. Both return at once; the outcome arrives later, because a file
// manager or a handler may take seconds to answer and the window must not wait for them.

#include <functional>
#include <string>

// The boxes that the callers show when the outcome is a failure.
inline constexpr const char* kPropertiesFailedText = "Can't display properties";
inline constexpr const char* kOpenLocationFailedText = "Error opening file location";

// Hears once whether the properties or the folder were shown; on a thread of ours, or on the
// calling thread before the return when the failure was known at once.
using FileCommandDone = std::function<void(bool shown)>;

// The folder that holds `path` (made absolute against the current directory): "/a/b/c" and
// "/a/b/c/" give "/a/b/". Empty for the root and for an empty path.
std::string ContainingFolder(const std::string& path);

void ShowFileProperties(const std::string& path, FileCommandDone done);
void OpenFileLocation(const std::string& path, FileCommandDone done);
