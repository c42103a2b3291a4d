#pragma once
// A table of results the user copies from as from a spreadsheet: Ctrl+C (and 复制 in its
// context menu) puts the selected rows on the clipboard as tab-separated text under a line
// of the column headers, the context menu offers the dialog's own action on the row (采用),
// and Tab leaves the table for the next control instead of walking its cells.

class QAbstractButton;
class QTableWidget;
class QString;

namespace vantrel::tables {

// `act` is the button whose click the context menu's second item gives (nullptr: none).
void makeCopyable(QTableWidget *table, QAbstractButton *act);

// The selected rows with the header line, tab-separated, each line ended with LF; the
// columns shown only (a hidden one is left out).
QString selectedRows(const QTableWidget *table);

} // namespace vantrel::tables
