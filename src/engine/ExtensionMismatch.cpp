#include "engine/ExtensionMismatch.h"

#include "engine/DesktopMimeDatabase.h"

#include <algorithm>
#include <vector>

namespace {

// Where shared-mime-info does not reach, in one place: libmagic's names for types that the
// desktop names otherwise, and relations that the desktop's files lack. Consulted after the
// desktop's aliases and subclasses; an entry does not build on another.
enum class Relation {
    SameAs, // libmagic's name of the desktop's type
    KindOf, // a kind of the other type, which the desktop's subclasses do not say
    AnyContent, // a name that tells what became of a file, not what it holds
};

struct Correction {
    const char* type;
    Relation relation;
    const char* other;
};

const Correction kCorrections[] = {
    // Compiled Python (.pyc, .pyo).
    {"application/x-bytecode.python", Relation::SameAs, "application/x-python-bytecode"},
    // OpenType (.otf); the desktop's font/otf is a kind of font/ttf.
    {"application/vnd.ms-opentype", Relation::SameAs, "font/otf"},
    // Any SFNT font, TrueType or OpenType (.ttf, .otf).
    {"font/sfnt", Relation::SameAs, "font/ttf"},
    // Types whose files are mostly texts, which the desktop files under no text parent because
    // the same type has a binary form too (PEM next to DER) or simply gives none: certificates,
    // revocation lists, an X bitmap (C source), font metrics, HP-GL plotter commands.
    {"application/x-x509-ca-cert", Relation::KindOf, "text/plain"},
    {"application/pkix-cert", Relation::KindOf, "text/plain"},
    {"application/pkix-crl", Relation::KindOf, "text/plain"},
    {"image/x-xbitmap", Relation::KindOf, "text/plain"},
    {"application/x-font-afm", Relation::KindOf, "text/plain"},
    {"application/vnd.hp-hpgl", Relation::KindOf, "text/plain"},
    // AIFF-C (.aifc), which libmagic names audio/x-aiff like AIFF itself.
    {"audio/x-aifc", Relation::KindOf, "audio/x-aiff"},
    // Adobe Illustrator files (.ai) are PDF documents since version 9.
    {"application/illustrator", Relation::KindOf, "application/pdf"},
    // A backup (*~, .bak, .old) and a partial download (.part, .crdownload) of any file.
    {"application/x-trash", Relation::AnyContent, ""},
    {"application/x-partial-download", Relation::AnyContent, ""},
};

std::string Lower(std::string text)
{
    std::transform(text.begin(), text.end(), text.begin(),
                   [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; });
    return text;
}

std::vector<std::string> ExtensionList(const std::string& extensions)
{
    std::vector<std::string> list;
    size_t start = 0;
    while (start <= extensions.size()) {
        const size_t end = std::min(extensions.find('/', start), extensions.size());
        std::string item = Lower(extensions.substr(start, end - start));
        if (!item.empty() && item != "???")
            list.push_back(std::move(item));
        start = end + 1;
    }
    return list;
}

// The content's type says nothing about what it is; libmagic names some kinds it cannot name
// "audio/x-unknown" or "image/x-unknown".
bool IsUnknownType(const std::string& type)
{
    return type.empty() || type == "application/octet-stream" || type == "application/x-empty" ||
           type.rfind("inode/", 0) == 0 || (type.size() > 10 && type.compare(type.size() - 10, 10, "/x-unknown") == 0);
}

// "archive.tar.gz" also offers "tar.gz", which some lists name as one extension.
bool NameInList(const std::string& fileName, const std::vector<std::string>& list)
{
    const std::string name = Lower(fileName);
    const std::string last = NameExtension(fileName);
    // Searches back from just before the last dot: in "a.tar.gz" it starts at index 4 and finds
    // the dot at 1, giving "tar.gz". Without an extension the subtraction could wrap.
    const size_t dot = name.rfind('.', name.size() - last.size() - 2);
    const std::string lastTwo = dot != std::string::npos && dot > 0 ? name.substr(dot + 1) : std::string();
    return std::any_of(list.begin(), list.end(),
                       [&](const std::string& e) { return e == last || (!lastTwo.empty() && e == lastTwo); });
}

// The desktop's database with the corrections above.
class CTypeRelations {
public:
    explicit CTypeRelations(const CDesktopMimeDatabase& database) : database_(database) { }

    // The canonical name of a type that libmagic gave.
    std::string Canonical(const std::string& mimeType) const
    {
        const std::string type = database_.Canonical(mimeType);
        for (const Correction& c : kCorrections)
            if (c.relation == Relation::SameAs && type == c.type)
                return database_.Canonical(c.other);
        return type;
    }
    bool IsA(const std::string& type, const std::string& ancestor) const
    {
        if (database_.IsA(type, ancestor))
            return true;
        return std::any_of(std::begin(kCorrections), std::end(kCorrections), [&](const Correction& c) {
            return c.relation == Relation::KindOf && database_.IsA(type, c.type) && database_.IsA(c.other, ancestor);
        });
    }
    bool IsText(const std::string& type) const { return IsA(type, "text/plain"); }
    static bool TakesAnyContent(const std::string& type)
    {
        return std::any_of(std::begin(kCorrections), std::end(kCorrections),
                           [&](const Correction& c) { return c.relation == Relation::AnyContent && type == c.type; });
    }

private:
    const CDesktopMimeDatabase& database_;
};

// Whether content may be named as the type nameType. A text fits every text name. Otherwise the
// name's type is the content's or a kind of it (a .tar.gz name for gzip data), or the content is
// a kind of the name's type (an SVG picture under an .xml name). A binary is never an instance of
// a text type, although the desktop makes scripts kinds of application/x-executable, libmagic's
// name of an ELF program.
bool Fits(const CTypeRelations& relations, const std::string& nameType, const std::string& content, bool contentIsText)
{
    if (CTypeRelations::TakesAnyContent(nameType) || relations.IsA(content, nameType))
        return true;
    if (contentIsText)
        return relations.IsText(nameType) || relations.IsA(nameType, content);
    return relations.IsA(nameType, content) && !relations.IsText(nameType);
}

} // namespace

std::string NameExtension(const std::string& fileName)
{
    const size_t dot = fileName.rfind('.');
    if (dot == std::string::npos || dot == 0 || dot + 1 >= fileName.size())
        return {};
    return Lower(fileName.substr(dot + 1));
}

bool IsExtensionMismatch(const MismatchInput& input, const CDesktopMimeDatabase& database)
{
    if (NameExtension(input.fileName).empty())
        return false;
    const CTypeRelations relations(database);
    const std::string content = relations.Canonical(input.mimeType);
    if (IsUnknownType(content))
        return false;
    const std::vector<std::string> extensions = ExtensionList(input.extensions);
    if (NameInList(input.fileName, extensions))
        return false;
    const bool contentIsText = relations.IsText(content);
    // libmagic's list tells of a binary what names it usually has; of a text it only guesses,
    // from a few words, the dialect.
    const bool listed = !contentIsText && !extensions.empty();
    bool claimed = false;
    for (const CDesktopMimeDatabase::NameGlob& glob : database.GlobsForName(input.fileName)) {
        if (Fits(relations, glob.type, content, contentIsText))
            return false;
        // A pattern fits names by their shape (a version in tclsh8.6): on its own it tells against
        // a content only when libmagic names that content's usual extensions.
        claimed = claimed || !glob.pattern || listed;
    }
    // Without the desktop's database, libmagic's list alone tells what a name is for.
    return database.Empty() ? listed : claimed;
}
