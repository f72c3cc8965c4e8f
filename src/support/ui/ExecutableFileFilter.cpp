/*
 * Decides row by row what a file chooser shows, using the file model beneath the proxy;
 * SetExecutablesOnly has the rows tested again when the choice changes.
 */
#include "support/ui/ExecutableFileFilter.h"

#include <QFileInfo>
#include <QFileSystemModel>

CExecutableFileFilter::CExecutableFileFilter(QObject* parent) : QSortFilterProxyModel(parent)
{ }

void CExecutableFileFilter::SetExecutablesOnly(bool on)
{
    if (on == executablesOnly_)
        return;
    executablesOnly_ = on;
    invalidateFilter();
}

bool CExecutableFileFilter::IsListed(const QFileInfo& entry, bool executablesOnly)
{
    // Folders pass whatever their permission bits are.
    return !executablesOnly || entry.isDir() || entry.isExecutable();
}

bool CExecutableFileFilter::filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const
{
    const auto* files = qobject_cast<const QFileSystemModel*>(sourceModel());
    // Any other source model is left unfiltered.
    if (!files)
        return true;
    return IsListed(files->fileInfo(files->index(sourceRow, 0, sourceParent)), executablesOnly_);
}
