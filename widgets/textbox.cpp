/*
 * Input method events are intercepted ahead of QLineEdit while a box is read-only; other events
 * pass through to it.
 */
#include "widgets/textbox.h"

#include <QInputMethodQueryEvent>

bool refusesInputMethod(QEvent *event, const std::function<bool(QEvent *)> &answer)
{
    if (event->type() == QEvent::InputMethod) {
        event->ignore();
        return true;
    }
    if (event->type() == QEvent::InputMethodQuery) {
        auto *query = static_cast<QInputMethodQueryEvent *>(event);
        if (query->queries() & Qt::ImEnabled) {
            // The base answers first because it also fills in ImEnabled; in the reverse order its
            // answer would overwrite the false set below.
            answer(event);
            query->setValue(Qt::ImEnabled, false);
            query->accept();
            return true;
        }
    }
    return false;
}

TextBox::TextBox(QWidget *parent) : QLineEdit(parent) { }

bool TextBox::event(QEvent *event)
{
    // The lambda names QLineEdit::event directly, since calling the virtual event() would re-enter
    // this function.
    if (isReadOnly() && refusesInputMethod(event, [this](QEvent *e) { return QLineEdit::event(e); }))
        return true;
    return QLineEdit::event(event);
}

SelectorBox::SelectorBox(QWidget *parent) : TextBox(parent) { }

bool SelectorBox::event(QEvent *event)
{
    if (event->type() == QEvent::FocusIn)
        emit gotFocus();
    return TextBox::event(event);
}
