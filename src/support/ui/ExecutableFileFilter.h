#pragma once
// What the "Executable" filter of a program chooser lists: folders, to move through, and the
// files that have an execute bit for this user. Programs here carry no extension to filter on.

#include <QSortFilterProxyModel>

class QFileInfo;

class CExecutableFileFilter : public QSortFilterProxyModel {
    Q_OBJECT
public:
    explicit CExecutableFileFilter(QObject* parent = nullptr);

    // Off: every entry is listed ("All").
    void SetExecutablesOnly(bool on);
    bool ExecutablesOnly() const { return executablesOnly_; }

    static bool IsListed(const QFileInfo& entry, bool executablesOnly);

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex& sourceParent) const override;

private:
    bool executablesOnly_ = true;
};
