/*
 * Looks at events ahead of the base class, so the signals go out before Qt's own handling.
 * CountBox sorts focus losses by reason and destination, while OutputBox screens input method
 * events and inserted data.
 */
#include "widgets/formboxes.h"

#include <QApplication>
#include <QFocusEvent>
#include <QMimeData>

CountBox::CountBox(QWidget *parent) : TextBox(parent) { }

bool CountBox::event(QEvent *event)
{
    if (event->type() == QEvent::FocusOut && focusMovesToAnotherControl(static_cast<QFocusEvent *>(event)))
        emit lostFocus();
    return TextBox::event(event);
}

bool CountBox::focusMovesToAnotherControl(const QFocusEvent *event) const
{
    switch (event->reason()) {
    case Qt::PopupFocusReason:
    case Qt::MenuBarFocusReason:
    case Qt::ActiveWindowFocusReason:
        return false;
    default:
        break;
    }
    // Qt has already moved its focus pointer when FocusOut arrives, so this is the destination, or
    // null when no widget takes the focus.
    const QWidget *next = QApplication::focusWidget();
    return next && next != this && window()->isAncestorOf(next);
}

OutputBox::OutputBox(QWidget *parent) : QPlainTextEdit(parent) { }

bool OutputBox::event(QEvent *event)
{
    if (isReadOnly() && refusesInputMethod(event, [this](QEvent *e) { return QPlainTextEdit::event(e); }))
        return true;
    return QPlainTextEdit::event(event);
}

bool OutputBox::viewportEvent(QEvent *event)
{
    if (event->type() == QEvent::MouseButtonDblClick)
        emit doubleClicked();
    return QPlainTextEdit::viewportEvent(event);
}

bool OutputBox::canInsertFromMimeData(const QMimeData *source) const
{
    return source && source->hasText();
}

void OutputBox::insertFromMimeData(const QMimeData *source)
{
    if (isReadOnly() || !source || !source->hasText())
        return;
    const QString text = source->text();
    // Inserting an empty text would still delete the current selection.
    if (!text.isEmpty())
        insertPlainText(text);
}
