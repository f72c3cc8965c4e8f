#pragma once
// The file manager's own views of an item, asked for through the freedesktop FileManager1
// interface on the session bus: the item selected in its folder, and its properties.

#include <string>

namespace platform {

// "file://" followed by the absolute path, every byte other than an unreserved character or
// "/" percent-encoded: the URI carries the name's bytes unchanged, whatever their encoding, and
// holds nothing that a list syntax could split on.
std::string FileUri(const std::string& absolutePath);

// org.freedesktop.FileManager1.ShowItems and ShowItemProperties for one absolute path, called
// with dbus-send started directly. True when a file manager answered the call; false when
// there is no session bus, no file manager on it, no dbus-send, or the call failed.
bool ShowItemInFolder(const std::string& absolutePath);
bool ShowItemProperties(const std::string& absolutePath);

} // namespace platform
