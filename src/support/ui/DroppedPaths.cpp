/*
 * Turns the data of a drop into local paths. DroppedPaths prefers the raw uri-list, which
 * PathsFromUriList splits into lines; LocalPath picks out the files of this machine and
 * PercentDecoded restores their bytes. An entry that fails a test becomes an empty string on the
 * way and is left out of the result.
 */
#include "support/ui/DroppedPaths.h"

#include "support/Text.h"

#include <QFile>
#include <QMimeData>
#include <QUrl>

namespace {

// A "%" not followed by two hexadecimal digits is kept as it stands, as browsers do.
std::string PercentDecoded(const QByteArray& text)
{
    std::string out;
    out.reserve(static_cast<size_t>(text.size()));
    for (qsizetype i = 0; i < text.size(); ++i) {
        // The index test makes sure that both digits exist, so a "%4" at the end stays as it is.
        // "%4a" gives 4 * 16 + 10 = 74, the letter J. Decoded bytes are not looked at again:
        // "%2541" becomes "%41".
        if (text[i] == '%' && i + 2 < text.size() && text::HexDigitValue(text[i + 1]) >= 0 &&
            text::HexDigitValue(text[i + 2]) >= 0) {
            out.push_back(static_cast<char>(text::HexDigitValue(text[i + 1]) * 16 + text::HexDigitValue(text[i + 2])));
            i += 2;
        } else {
            out.push_back(text[i]);
        }
    }
    return out;
}

// The path of a file: URI, or empty for any other URI.
std::string LocalPath(const QByteArray& uri)
{
    static const QByteArray scheme("file:");
    if (!uri.left(scheme.size()).toLower().startsWith(scheme))
        return {};
    QByteArray rest = uri.mid(scheme.size());
    if (rest.startsWith("//")) {
        rest = rest.mid(2);
        const qsizetype slash = rest.indexOf('/');
        if (slash < 0)
            return {};
        const QByteArray host = rest.left(slash).toLower();
        // Another machine's file is not this machine's path of the same name.
        if (!host.isEmpty() && host != "localhost")
            return {};
        rest = rest.mid(slash);
    }
    if (!rest.startsWith('/'))
        return {};
    return PercentDecoded(rest);
}

} // namespace

std::vector<std::string> PathsFromUriList(const QByteArray& uriList)
{
    std::vector<std::string> paths;
    // Lines end with CR LF in this format; the CR left by the split goes with trimmed.
    for (QByteArray line : uriList.split('\n')) {
        line = line.trimmed();
        if (line.isEmpty() || line.startsWith('#'))
            continue;
        std::string path = LocalPath(line);
        if (!path.empty())
            paths.push_back(std::move(path));
    }
    return paths;
}

std::vector<std::string> DroppedPaths(const QMimeData& data)
{
    static const QString uriListType = QStringLiteral("text/uri-list");
    if (data.hasFormat(uriListType)) {
        std::vector<std::string> paths = PathsFromUriList(data.data(uriListType));
        if (!paths.empty())
            return paths;
    }
    std::vector<std::string> paths;
    for (const QUrl& url : data.urls()) {
        // encodeName turns Qt's text into the byte form used for file names, to match the paths of
        // the other branch.
        if (url.isLocalFile())
            paths.push_back(QFile::encodeName(url.toLocalFile()).toStdString());
    }
    return paths;
}
