#pragma once
// The list's export for a terminal: every cell made TerminalSafe before the format's own
// escaping, as the default output shows names, so that a file name's escape sequences reach
// the terminal as text instead of acting on it. A file or a pipe gets the plain export, whose
// bytes equal a saved list's.

#include "results/ListExport.h"

class CTerminalListExport : public CListExport {
public:
    using CListExport::CListExport;

protected:
    void ExportCellText(int row, int column, ExportFormat format, std::string& out) override;
};
