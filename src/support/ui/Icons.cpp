/*
 * Maps the program's icon identifiers to pictures and derives grey versions for disabled buttons.
 * LoadProgramIcon looks the identifier up in kIcons and asks the desktop theme first where a theme
 * name is given, with the picture from LoadBuiltInIcon as the fallback. GreyImage and
 * WithGreyDisabledForm work on icons and images already loaded and do not use the table.
 */
#include "support/ui/Icons.h"

#include <QPixmap>

#include <algorithm>
#include <vector>

namespace {

// Ties one identifier to its two possible sources.
struct IconEntry {
    IconResource resource;
    // A name of the freedesktop icon naming scheme that means the same thing, or null where the
    // scheme has none (database and resource commands are this program's own).
    const char* themeName;
    // Name below ":/icons/" in the compiled-in resources. It must not be null, as it is the
    // fallback for a theme without the icon.
    const char* fileName;
};

// The single list of known icons: an identifier without a row here loads as a null icon and is
// absent from AllIconResources. The order of the rows is the order of that list.
const IconEntry kIcons[] = {
    {IconResource::Program, nullptr, "vemorin.svg"},
    {IconResource::RegularExpression, nullptr, "regex.svg"},
    {IconResource::Search, "edit-find", "search.svg"},
    {IconResource::SearchNext, "go-down", "search-next.svg"},
    {IconResource::SearchPrevious, "go-up", "search-previous.svg"},
    {IconResource::CopySelected, "edit-copy", "copy-selected.svg"},
    {IconResource::CopyAll, nullptr, "copy-all.svg"},
    {IconResource::SaveSelected, "document-save", "save-selected.svg"},
    {IconResource::SaveAll, nullptr, "save-all.svg"},
    {IconResource::ParseFiles, "document-open", "parse-files.svg"},
    {IconResource::ParseDirectory, "folder-open", "parse-directory.svg"},
    {IconResource::DisplayAllMatch, nullptr, "display-all.svg"},
    {IconResource::SelectDatabase, nullptr, "select-database.svg"},
    {IconResource::ListDatabase, nullptr, "list-database.svg"},
    {IconResource::CheckDatabase, nullptr, "check-database.svg"},
    {IconResource::CompileDatabase, nullptr, "compile-database.svg"},
    {IconResource::IncludeSubdirectories, nullptr, "include-subdirectories.svg"},
    {IconResource::DirectoryFilters, nullptr, "directory-filters.svg"},
    {IconResource::CancelActive, "process-stop", "cancel-active.svg"},
    {IconResource::Properties, "document-properties", "properties.svg"},
    {IconResource::OpenLocation, "folder", "open-location.svg"},
    {IconResource::TextEditor, "accessories-text-editor", "text-editor.svg"},
    {IconResource::HexEditor, nullptr, "hex-editor.svg"},
    {IconResource::Cancel, nullptr, "cancel.svg"},
    {IconResource::Options, "preferences-system", "options.svg"},
    {IconResource::Help, "help-browser", "help.svg"},
    {IconResource::About, "help-about", "about.svg"},
    {IconResource::CheckUpdate, "system-software-update", "update.svg"},
    {IconResource::BugReport, nullptr, "bug-report.svg"},
    {IconResource::Donation, nullptr, "donation.svg"},
    {IconResource::ReloadDatabase, "view-refresh", "reload-database.svg"},
    {IconResource::PeResources, nullptr, "pe-resources.svg"},
    {IconResource::Archives, "package-x-generic", "archives.svg"},
    {IconResource::PeResourceFilters, nullptr, "pe-filters.svg"},
    {IconResource::Mismatch, nullptr, "mismatch.svg"},
    {IconResource::ButtonOk, nullptr, "ok.svg"},
    {IconResource::ButtonCancel, nullptr, "button-cancel.svg"},
};

// A linear search, which does for a table this short; null means that the identifier has no row.
const IconEntry* FindEntry(IconResource resource)
{
    const auto found = std::find_if(std::begin(kIcons), std::end(kIcons),
                                    [resource](const IconEntry& e) { return e.resource == resource; });
    return found == std::end(kIcons) ? nullptr : found;
}

} // namespace

// The icons are compiled into a static library, whose resources must be registered by name
// (outside any namespace, as the registration function is global).
static void EnsureResources()
{
    // A local static is initialised once, even with several threads, so the registration runs on
    // the first load only. It has to come before a ":/icons/" path is used.
    static const bool registered = [] {
        Q_INIT_RESOURCE(vemorin_icons);
        return true;
    }();
    (void)registered;
}

// Ignores the desktop theme, so the picture is the same on every desktop.
QIcon LoadBuiltInIcon(IconResource resource)
{
    EnsureResources();
    const IconEntry* entry = FindEntry(resource);
    if (!entry)
        return {};
    return QIcon(QStringLiteral(":/icons/") + QLatin1String(entry->fileName));
}

QIcon LoadProgramIcon(IconResource resource)
{
    const IconEntry* entry = FindEntry(resource);
    if (!entry)
        return {};
    const QIcon own = LoadBuiltInIcon(resource);
    if (!entry->themeName)
        return own;
    // Qt returns the second argument when the current theme has no icon of that name.
    return QIcon::fromTheme(QLatin1String(entry->themeName), own);
}

const std::vector<IconResource>& AllIconResources()
{
    // Built on the first call and kept, so the returned reference stays valid while the program
    // runs.
    static const std::vector<IconResource> all = [] {
        std::vector<IconResource> list;
        for (const IconEntry& entry : kIcons)
            list.push_back(entry.resource);
        return list;
    }();
    return all;
}

// Works on a converted copy and leaves the argument unchanged. The format matters: it has 32 bits
// a pixel, as the QRgb pointer expects, and colours not multiplied by alpha, so the weights apply
// to the true colour.
QImage GreyImage(const QImage& image)
{
    QImage grey = image.convertToFormat(QImage::Format_ARGB32);
    for (int y = 0; y < grey.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(grey.scanLine(y));
        for (int x = 0; x < grey.width(); ++x) {
            const QRgb pixel = line[x];
            const int red = qRed(pixel), green = qGreen(pixel), blue = qBlue(pixel);
            // Black is grey already, and fully cleared pixels are stored as black too, so both
            // stay as they are.
            if (red == 0 && green == 0 && blue == 0)
                continue;
            // Weighted by how bright each colour looks, with the fraction cut off: 200, 100, 50
            // gives 59.8 + 58.7 + 5.7 = 124.2, so 124 in all three channels. Alpha is kept, which
            // preserves soft edges.
            const int g = static_cast<int>(0.299 * red + 0.587 * green + 0.114 * blue);
            line[x] = qRgba(g, g, g, qAlpha(pixel));
        }
    }
    return grey;
}

// Builds a new icon that holds pictures for the listed sizes only; an empty list gives a null
// icon. Supplying the disabled picture here keeps Qt from generating one in the manner of the
// current style.
QIcon WithGreyDisabledForm(const QIcon& icon, const QList<QSize>& sizes)
{
    QIcon combined;
    for (const QSize& size : sizes) {
        const QPixmap normal = icon.pixmap(size);
        combined.addPixmap(normal, QIcon::Normal);
        combined.addPixmap(icon.pixmap(size, QIcon::Active), QIcon::Active);
        // Made from the normal picture, not from a disabled form the icon may already have.
        combined.addPixmap(QPixmap::fromImage(GreyImage(normal.toImage())), QIcon::Disabled);
    }
    return combined;
}
