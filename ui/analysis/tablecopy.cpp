/*
 * Turns a table's selected rows into tab-separated text and wires the ways of copying them. One
 * copy action serves both the shortcut and the context menu, and fetches the selection when
 * triggered, not when set up. The menu's second item passes its click on to a given button.
 */
#include "ui/analysis/tablecopy.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QItemSelectionModel>
#include <QMenu>
#include <QRegularExpression>
#include <QStringList>
#include <QTableWidget>

#include <algorithm>

namespace vantrel::tables {

QString selectedRows(const QTableWidget *table)
{
    const auto line = [table](auto cellText) {
        QStringList cells;
        // What is shown: a hidden column is no part of it.
        for (int column = 0; column < table->columnCount(); ++column)
            if (!table->isColumnHidden(column))
                cells << cellText(column);
        return cells.join(QLatin1Char('\t')) + QLatin1Char('\n');
    };
    QString text = line([table](int column) {
        const QTableWidgetItem *header = table->horizontalHeaderItem(column);
        // A column with no header item, like a cell with none below, still yields an empty field,
        // so the later columns stay in line.
        return header ? header->text() : QString();
    });
    QList<int> rows;
    // Lists only rows selected in full, in the order the selection gives; sorting restores the
    // table's order.
    for (const QModelIndex &index : table->selectionModel()->selectedRows())
        rows << index.row();
    std::sort(rows.begin(), rows.end());
    for (const int row : rows)
        text += line([table, row](int column) {
            const QTableWidgetItem *item = table->item(row, column);
            return item ? item->text() : QString();
        });
    return text;
}

void makeCopyable(QTableWidget *table, QAbstractButton *act)
{
    table->setTabKeyNavigation(false);
    auto *copy = new QAction(QStringLiteral("复制"), table);
    copy->setShortcut(QKeySequence::Copy);
    // Fires only while the table itself has focus, so tables sharing a window do not compete for
    // the shortcut.
    copy->setShortcutContext(Qt::WidgetShortcut);
    table->addAction(copy);
    QObject::connect(copy, &QAction::triggered, table, [table] {
        if (table->selectionModel()->hasSelection())
            QApplication::clipboard()->setText(selectedRows(table));
    });
    table->setContextMenuPolicy(Qt::CustomContextMenu);
    QObject::connect(table, &QWidget::customContextMenuRequested, table, [table, copy, act](const QPoint &at) {
        // The row under the pointer is the one the menu acts on, as a click would select it.
        if (const QModelIndex index = table->indexAt(at); index.isValid())
            table->selectRow(index.row());
        QMenu menu(table);
        menu.setObjectName(QStringLiteral("tableMenu"));
        copy->setEnabled(table->selectionModel()->hasSelection());
        menu.addAction(copy);
        if (act) {
            // The button's words without its access key: the menu is reached by the pointer.
            QString words = act->text();
            // "采用(&A)" becomes "采用"; a lone & goes too.
            words.remove(QRegularExpression(QStringLiteral("\\(&.\\)$"))).remove(u'&');
            QAction *apply = menu.addAction(words);
            apply->setEnabled(act->isEnabled());
            QObject::connect(apply, &QAction::triggered, act, &QAbstractButton::click);
        }
        menu.exec(table->viewport()->mapToGlobal(at));
        // A disabled action ignores its shortcut too, so it is enabled again for selections made
        // later; the handler itself checks for one.
        copy->setEnabled(true);
    });
}

} // namespace vantrel::tables
