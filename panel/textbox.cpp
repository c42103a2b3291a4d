/*
 * Line edits that refuse input-method text while read-only, with a variant that announces focus-in
 * before passing it on.
 */
#include "textbox.h"

#include <QInputMethodQueryEvent>

TextBox::TextBox(QWidget *parent) : QLineEdit(parent) {}

bool TextBox::event(QEvent *event)
{
    if (isReadOnly()) {
        if (event->type() == QEvent::InputMethod) {
            event->ignore();
            return true;
        }
        if (event->type() == QEvent::InputMethodQuery) {
            auto *query = static_cast<QInputMethodQueryEvent *>(event);
            // Only a query for ImEnabled alone is answered here; one that asks for more goes on to
            // QLineEdit.
            if (query->queries() == Qt::ImEnabled) {
                query->setValue(Qt::ImEnabled, false);
                query->accept();
                return true;
            }
        }
    }
    return QLineEdit::event(event);
}

SelectorBox::SelectorBox(QWidget *parent) : TextBox(parent) {}

bool SelectorBox::event(QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        emit gotFocus();
    return TextBox::event(event);
}
