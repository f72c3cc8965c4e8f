#pragma once
// The paths of files and folders dropped on a window. They are read from the raw uri-list,
// percent-decoded byte for byte, so that a name that is not valid UTF-8 reaches the file system
// exactly as it is stored there (Qt's own URL list would have turned its bytes into U+FFFD).

#include <QByteArray>

#include <string>
#include <vector>

class QMimeData;

// The local paths of a text/uri-list (RFC 2483): one URI a line, "#" lines are comments. Only
// file: URIs on this machine count ("file:///p", "file://localhost/p"); others are skipped.
std::vector<std::string> PathsFromUriList(const QByteArray& uriList);
// The dropped paths in drop order; the uri-list when there is one, else Qt's URL list.
std::vector<std::string> DroppedPaths(const QMimeData& data);
