#pragma once
// "Properties" and "Open Location" of the results list's context menu: the file manager shows
// the item's properties, or its folder with the item selected (platform/FileManager.h). When
// no file manager answers on the session bus, the containing folder is opened with the
// default handler instead. Failures are shown as error boxes through the prompt.

#include "support/Prompt.h"

#include <string>

// The folder that holds `path` (made absolute against the current directory): "/a/b/c" and
// "/a/b/c/" give "/a/b/". Empty for the root and for an empty path.
std::string ContainingFolder(const std::string& path);

// 1 when the properties or the folder were shown. Otherwise 0 after the error box "Can't
// display properties" or "Error opening file location".
int ShowFileProperties(const std::string& path, PromptOwner owner = nullptr);
int OpenFileLocation(const std::string& path, PromptOwner owner = nullptr);
