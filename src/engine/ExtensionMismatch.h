#pragma once
// Whether a file's name lies about its content: its extension is not one of those the content
// usually has. libmagic's extension list for the match decides first; where it has none, the
// desktop's MIME type for the name must be the content's type or a kind of it (or the other
// way round). Texts are never told apart by name: libmagic guesses the dialect of a text
// (a script, a source file, plain words) from a few words, so a text under any text name fits.
// Names without an extension, contents without a known type, and names whose extension is
// known neither to libmagic's list nor to the desktop are never marked.

#include <string>

class CDesktopMimeDatabase;

struct MismatchInput {
    std::string fileName; // the last component of the name, without folders
    std::string mimeType; // of the best match
    std::string extensions; // libmagic's list for the best match, "/"-separated
};

bool IsExtensionMismatch(const MismatchInput& input, const CDesktopMimeDatabase& database);

// The extension of a file name in lower case: what follows its last ".", when that dot is
// neither its first nor its last character; empty otherwise (".profile", "notes.").
std::string NameExtension(const std::string& fileName);
