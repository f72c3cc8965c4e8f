#pragma once
// The file manager's own views of an item, asked for through the freedesktop FileManager1
// interface on the session bus: the item selected in its folder, and its properties.

#include <functional>
#include <string>

namespace platform {

// Hears once whether a file manager answered the call.
using FileManagerDone = std::function<void(bool answered)>;

// "file://" followed by the absolute path, every byte other than an unreserved character or
// "/" percent-encoded: the URI carries the name's bytes unchanged, whatever their encoding, and
// holds nothing that a list syntax could split on.
std::string FileUri(const std::string& absolutePath);

// org.freedesktop.FileManager1.ShowItems and ShowItemProperties for one absolute path, called
// over a connection of its own to the session bus, and without waiting: a file manager that the
// call itself starts may take seconds to answer. done is called exactly once, with true when a
// file manager answered; with false when there is no session bus, no file manager on it, no
// answer within 10 seconds (connecting included), or the call failed. It runs on a thread of
// ours, or on this one before the return when the path is not absolute.
void ShowItemInFolder(const std::string& absolutePath, FileManagerDone done);
void ShowItemProperties(const std::string& absolutePath, FileManagerDone done);

} // namespace platform
