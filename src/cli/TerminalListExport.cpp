/*
 * Passes each cell through TerminalSafe first, then through the format's own escaping.
 */
#include "cli/TerminalListExport.h"

#include "support/TerminalText.h"

void CTerminalListExport::ExportCellText(int row, int column, ExportFormat format, std::string& out)
{
    AppendEscaped(out, format, TerminalSafe(list_.GetItemText(row, column)));
}
