#pragma once
// Whether a file's name lies about its content: the name stands for a type that the content is
// not. What a name stands for is what the desktop's database (shared-mime-info) says: every
// type of every glob that fits it, whatever its weight (".otf" is an OpenType font or a formula
// template, ".key" a Keynote file or a PGP key). The name fits when one of those types is the
// content's type, a kind of it, or a type it is a kind of, through the desktop's aliases and
// subclasses and the few corrections in ExtensionMismatch.cpp where those do not reach, or when
// its extension is among libmagic's extensions for the content. Texts are never told apart by
// name: libmagic guesses the dialect of a text (a script, a source file, plain words) from a few
// words, so a text under any text name fits, and a binary never fits a text name.
// A glob that is a pattern, such as "*.[1-9]" (manual pages), fits names by their shape, every
// program named with a version among them (tclsh8.6): it makes a name lie only about a binary
// whose usual extensions libmagic names, unlike a literal name or an extension. Names without
// an extension, contents without a known type, and names that the desktop does not know
// (".rlib", ".in") are never marked; without the desktop's database, libmagic's list alone
// decides, and only for contents that are not texts.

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
