/*
 * Supplies the accessibility interfaces through which screen readers see the program's widgets. A
 * factory installed once in Qt picks the interface: a widget registered with describe() gets one
 * whose texts are computed when a reader asks, while line edits, spin boxes and multi-line boxes
 * get ones that refuse text edits in a read-only box. Registered texts live in one table keyed by
 * widget, which the factory, the live interface and announceChanges() share. describe() has to
 * come before announceChanges(), which compares the texts with those last seen and does nothing
 * for an unregistered widget. Changes between read-only and editable are noticed by a shared event
 * filter.
 */
#include "widgets/accessibility.h"

#include <QAbstractSlider>
#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <QComboBox>
#include <QCoreApplication>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFontMetrics>
#include <QHash>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextEdit>
#include <QWidget>

#include <algorithm>

namespace vantrel::access {
namespace {

// What describe() registers for a widget. The role is handed to the interface when it is built,
// while the texts are looked up again at each request; lastName and lastDescription are the
// baseline announceChanges() compares with.
struct Entry {
    QAccessible::Role role;
    Texts texts;
    QString lastName, lastDescription; // a slider announces its own value changes
};

// The table does not own its keys. describe() arranges for a widget's entry to go when the widget
// is destroyed, so a later object at the same address does not inherit its texts.
QHash<const QObject *, Entry> &entries()
{
    static QHash<const QObject *, Entry> table;
    return table;
}

// The pointer leads into the hash and may dangle after the next insertion or removal, so use it at
// once and do not store it. Null means the object was never described.
const Entry *entryFor(const QObject *object)
{
    const auto found = entries().constFind(object);
    return found == entries().cend() ? nullptr : &*found;
}

// A widget with texts from its entry; a slider also offers its numeric value, as Qt's
// own slider interface does. A combo box keeps its list as its last child and opens it
// with its action, as Qt's own combo interface does, whose name on Linux is its text.
class LiveInterface : public QAccessibleWidget, public QAccessibleValueInterface {
public:
    LiveInterface(QWidget *widget, QAccessible::Role role) : QAccessibleWidget(widget, role) { }

    // childCount, child and indexOfChild have to agree on the combo box's list. With two ordinary
    // children the count is 3, index 2 is the list, and asking for the list's index gives 2 again.
    int childCount() const override { return QAccessibleWidget::childCount() + (combo() ? 1 : 0); }
    QAccessibleInterface *child(int index) const override
    {
        if (combo() && index == QAccessibleWidget::childCount())
            return QAccessible::queryAccessibleInterface(combo()->view());
        return QAccessibleWidget::child(index);
    }
    int indexOfChild(const QAccessibleInterface *child) const override
    {
        if (combo() && child && child->object() == combo()->view())
            return QAccessibleWidget::childCount();
        return QAccessibleWidget::indexOfChild(child);
    }
    QAccessible::State state() const override
    {
        QAccessible::State state = QAccessibleWidget::state();
        if (combo()) {
            state.expandable = true;
            // Read from the list's visibility at each request, so it is right however the popup
            // was opened or closed.
            state.expanded = combo()->view()->isVisible();
            state.collapsed = !state.expanded;
        }
        return state;
    }
    QStringList actionNames() const override
    {
        return combo() ? QStringList{showMenuAction(), pressAction()} + QAccessibleWidget::actionNames()
                       : QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        // Both names open the popup; anything else, such as setting the focus, is left to Qt's
        // widget interface.
        if (combo() && (action == showMenuAction() || action == pressAction()))
            combo()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

    QString text(QAccessible::Text t) const override
    {
        // Three sources are tried in order: the registered text, the slider's or combo box's own
        // value, then Qt's default.
        if (const Entry *entry = entryFor(object())) {
            const TextSource *source = t == QAccessible::Name ? &entry->texts.name
                : t == QAccessible::Description               ? &entry->texts.description
                : t == QAccessible::Value                     ? &entry->texts.value
                                                              : nullptr;
            // A source that is set wins even when it returns an empty string; an unset one falls
            // through to the defaults below.
            if (source && *source)
                return (*source)();
        }
        if (t == QAccessible::Value && slider())
            return QString::number(slider()->value());
        if (t == QAccessible::Value && combo())
            return combo()->currentText();
        return QAccessibleWidget::text(t);
    }

    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // Offering the value interface for sliders alone is what lets the value methods below use
        // slider() without a null check. The cast matters: the caller turns the void pointer
        // straight back into this base, whose address differs from that of the whole object.
        if (t == QAccessible::ValueInterface && slider())
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QVariant currentValue() const override { return slider()->value(); }
    // QAbstractSlider brings a number outside its range to the nearest limit.
    void setCurrentValue(const QVariant &value) override { slider()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }

private:
    // Looked up by type at each call, so one class serves sliders, combo boxes and other widgets;
    // null when the widget is of another kind.
    QAbstractSlider *slider() const { return qobject_cast<QAbstractSlider *>(object()); }
    QComboBox *combo() const { return qobject_cast<QComboBox *>(object()); }
};

// The text of a line edit as a reader reads, selects and (while the box takes typing) edits
// it; the offsets are those of the text the box shows.
class LineText : public QAccessibleTextInterface, public QAccessibleEditableTextInterface {
public:
    // The edit all methods here work on: the widget itself for a line box, the inner editor for a
    // spin box. They use it unchecked, so the text interfaces may be handed out only when it
    // exists.
    virtual QLineEdit *line() const = 0;

    // The end is exclusive: 2 to 5 reads the three characters at 2, 3 and 4. A password box yields
    // its masking characters, since displayText() is what is drawn.
    QString text(int start, int end) const override { return line()->displayText().mid(start, end - start); }
    int characterCount() const override { return int(line()->displayText().size()); }
    int cursorPosition() const override { return line()->cursorPosition(); }
    void setCursorPosition(int position) override { line()->setCursorPosition(position); }

    // A line edit holds one selection at most, so 0 is the one valid index in the methods below.
    int selectionCount() const override { return line()->hasSelectedText() ? 1 : 0; }
    void selection(int index, int *start, int *end) const override
    {
        *start = *end = 0;
        if (index != 0 || !line()->hasSelectedText())
            return;
        *start = line()->selectionStart();
        *end = *start + int(line()->selectedText().size());
    }
    // Qt's line edit takes a length, not an end, so 2 to 5 becomes start 2, length 3. A selection
    // already there is replaced.
    void addSelection(int start, int end) override { line()->setSelection(start, end - start); }
    void removeSelection(int index) override
    {
        if (index == 0)
            line()->deselect();
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0)
            addSelection(start, end);
    }

    // A character's box on the screen: the caret's place, moved by the width of the text
    // between the caret and the character (the box draws its text in its own font, on one
    // line, left to right).
    QRect characterRect(int offset) const override
    {
        const QString shown = line()->displayText();
        // The place after the last character is valid for the caret but has no character to
        // measure. The empty rectangle returned contains no point, which offsetAtPoint() relies
        // on.
        if (offset < 0 || offset >= shown.size())
            return {};
        const QFontMetrics metrics(line()->font());
        const QRect caret = line()->inputMethodQuery(Qt::ImCursorRectangle).toRect();
        // With 8-pixel characters, the caret at offset 4 and its centre at x 40, character 1
        // starts at 40 + 8 - 32 = 16. Starting from the caret takes in any horizontal scrolling of
        // the box.
        const int x = caret.center().x() + metrics.horizontalAdvance(shown.left(offset))
            - metrics.horizontalAdvance(shown.left(line()->cursorPosition()));
        const QRect local(x, caret.top(), metrics.horizontalAdvance(shown.mid(offset, 1)), caret.height());
        return QRect(line()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        // Measures one character after another until a box holds the point; a point beside the
        // text gives -1.
        for (int offset = 0; offset < characterCount(); ++offset)
            if (characterRect(offset).contains(point))
                return offset;
        return -1;
    }
    // A line edit scrolls to keep its caret in view, so moving the caret is the way to scroll; the
    // user's caret moves and the selection goes.
    void scrollToSubstring(int start, int) override { line()->setCursorPosition(start); }
    QString attributes(int, int *start, int *end) const override
    {
        // One run without attributes of its own: the box's text has one font and colour.
        *start = 0;
        *end = characterCount();
        return {};
    }

    // As typing would: through the box's validator and length limit, and not at all while
    // it is read-only.
    void deleteText(int start, int end) override
    {
        // interface_cast() withholds the editing interface from a read-only box, but a reader may
        // still hold one obtained while the box was editable, so each editing method checks again.
        if (line()->isReadOnly())
            return;
        line()->setSelection(start, end - start);
        line()->del();
    }
    void insertText(int offset, const QString &text) override
    {
        if (line()->isReadOnly())
            return;
        // Placing the caret drops the selection first; insert() would otherwise overwrite the
        // selected text.
        line()->setCursorPosition(offset);
        line()->insert(text);
    }
    void replaceText(int start, int end, const QString &text) override
    {
        if (line()->isReadOnly())
            return;
        // insert() overwrites the selection, which makes the replacement a single insertion.
        line()->setSelection(start, end - start);
        line()->insert(text);
    }
};

// Shared by the line, spin and document boxes so that readOnly and editable stay opposites; text
// can be selected in either state.
QAccessible::State typingState(QAccessible::State state, bool readOnly)
{
    state.readOnly = readOnly;
    state.editable = !readOnly;
    state.selectableText = true;
    return state;
}

// A line box: editable only while it takes typing, its text readable and selectable always.
class LineBoxInterface : public QAccessibleWidget, public LineText {
public:
    explicit LineBoxInterface(QLineEdit *box) : QAccessibleWidget(box, QAccessible::EditableText) { }

    QLineEdit *line() const override { return static_cast<QLineEdit *>(widget()); }

    QAccessible::State state() const override
    {
        QAccessible::State state = typingState(QAccessibleWidget::state(), line()->isReadOnly());
        // Every echo mode but the normal one counts as a password, including the one that shows
        // nothing.
        state.passwordEdit = line()->echoMode() != QLineEdit::Normal;
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return line()->displayText();
        return QAccessibleWidget::text(t);
    }
    void setText(QAccessible::Text t, const QString &text) override
    {
        // Names and descriptions go to Qt's widget interface; a new value for a read-only box is
        // dropped silently.
        if (t != QAccessible::Value)
            QAccessibleWidget::setText(t, text);
        else if (!line()->isReadOnly())
            line()->setText(text);
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        // Reading is offered in both states, editing by the box's state at the moment of asking,
        // so a later change of read-only needs no new interface.
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (t == QAccessible::EditableTextInterface && !line()->isReadOnly())
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }
};

// A spin box: editable while it takes typing, its number a value a reader can set or step,
// its text that of its line edit.
class SpinBoxInterface : public QAccessibleWidget, public LineText, public QAccessibleValueInterface {
public:
    explicit SpinBoxInterface(QAbstractSpinBox *box) : QAccessibleWidget(box, QAccessible::SpinBox) { }

    // The spin box's editor is its direct child; searching deeper could find an unrelated edit.
    // The result may be null, which interface_cast() checks before it offers the text interfaces.
    QLineEdit *line() const override { return box()->findChild<QLineEdit *>(QString(), Qt::FindDirectChildrenOnly); }

    QAccessible::State state() const override { return typingState(QAccessibleWidget::state(), box()->isReadOnly()); }
    QString text(QAccessible::Text t) const override
    {
        // The text as shown, with prefix and suffix; the bare number comes from currentValue().
        if (t == QAccessible::Value)
            return box()->text();
        return QAccessibleWidget::text(t);
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface && line())
            return static_cast<QAccessibleTextInterface *>(this);
        if (t == QAccessible::EditableTextInterface && line() && !box()->isReadOnly())
            return static_cast<QAccessibleEditableTextInterface *>(this);
        if (t == QAccessible::ValueInterface)
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QStringList actionNames() const override
    {
        return QStringList{increaseAction(), decreaseAction()} + QAccessibleWidget::actionNames();
    }
    void doAction(const QString &action) override
    {
        // The box's own stepping applies its step size, range and wrapping.
        if (action == increaseAction())
            box()->stepUp();
        else if (action == decreaseAction())
            box()->stepDown();
        else
            QAccessibleWidget::doAction(action);
    }

    QVariant currentValue() const override
    {
        // Whole-number and decimal boxes share no value method in their base class, so these value
        // methods try both types. A box of neither type gives an invalid QVariant.
        if (auto *whole = integers())
            return whole->value();
        return decimals() ? QVariant(decimals()->value()) : QVariant();
    }
    void setCurrentValue(const QVariant &value) override
    {
        // Both kinds of box bring a number outside their range to the nearest limit.
        if (auto *whole = integers())
            whole->setValue(value.toInt());
        else if (auto *fraction = decimals())
            fraction->setValue(value.toDouble());
    }
    QVariant maximumValue() const override
    {
        if (auto *whole = integers())
            return whole->maximum();
        return decimals() ? QVariant(decimals()->maximum()) : QVariant();
    }
    QVariant minimumValue() const override
    {
        if (auto *whole = integers())
            return whole->minimum();
        return decimals() ? QVariant(decimals()->minimum()) : QVariant();
    }
    QVariant minimumStepSize() const override
    {
        if (auto *whole = integers())
            return whole->singleStep();
        return decimals() ? QVariant(decimals()->singleStep()) : QVariant();
    }

private:
    QAbstractSpinBox *box() const { return static_cast<QAbstractSpinBox *>(widget()); }
    QSpinBox *integers() const { return qobject_cast<QSpinBox *>(widget()); }
    QDoubleSpinBox *decimals() const { return qobject_cast<QDoubleSpinBox *>(widget()); }
};

// A text box of many lines (QPlainTextEdit, QTextEdit): Qt 6.4's own interfaces report a
// read-only one rightly, but carry out a reader's insertions and deletions in it all the
// same, into text the program wrote and saves. Offsets are positions in the document.
template <class Edit>
class DocumentBoxInterface : public QAccessibleWidget,
                             public QAccessibleTextInterface,
                             public QAccessibleEditableTextInterface {
public:
    explicit DocumentBoxInterface(Edit *box) : QAccessibleWidget(box, QAccessible::EditableText) { }

    QAccessible::State state() const override
    {
        QAccessible::State state = typingState(QAccessibleWidget::state(), box()->isReadOnly());
        state.multiLine = true;
        return state;
    }
    QString text(QAccessible::Text t) const override
    {
        if (t == QAccessible::Value)
            return box()->toPlainText();
        return QAccessibleWidget::text(t);
    }
    void *interface_cast(QAccessible::InterfaceType t) override
    {
        if (t == QAccessible::TextInterface)
            return static_cast<QAccessibleTextInterface *>(this);
        if (t == QAccessible::EditableTextInterface && !box()->isReadOnly())
            return static_cast<QAccessibleEditableTextInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    // Plain text has one newline for each break between paragraphs, so its indexes match cursor
    // positions. Each call copies the whole document.
    QString text(int start, int end) const override { return box()->toPlainText().mid(start, end - start); }
    int characterCount() const override { return int(box()->toPlainText().size()); }
    int cursorPosition() const override { return box()->textCursor().position(); }
    void setCursorPosition(int position) override { box()->setTextCursor(at(position)); }

    int selectionCount() const override { return box()->textCursor().hasSelection() ? 1 : 0; }
    void selection(int index, int *start, int *end) const override
    {
        // Start is never greater than end, even when the user selected backwards; any other index,
        // or no selection, gives 0 and 0.
        const QTextCursor cursor = box()->textCursor();
        const bool one = index == 0 && cursor.hasSelection();
        *start = one ? cursor.selectionStart() : 0;
        *end = one ? cursor.selectionEnd() : 0;
    }
    void addSelection(int start, int end) override { box()->setTextCursor(span(start, end)); }
    void removeSelection(int index) override
    {
        if (index != 0)
            return;
        // textCursor() returns a copy, so the cleared cursor takes effect only once it is set
        // back. The caret stays where it was.
        QTextCursor cursor = box()->textCursor();
        cursor.clearSelection();
        box()->setTextCursor(cursor);
    }
    void setSelection(int index, int start, int end) override
    {
        if (index == 0)
            addSelection(start, end);
    }

    // Takes the place from the caret in front of the character and the width from the box's font.
    // cursorRect() answers in viewport coordinates, hence the mapping through the viewport rather
    // than the box.
    QRect characterRect(int offset) const override
    {
        if (offset < 0 || offset >= characterCount())
            return {};
        const QRect caret = box()->cursorRect(at(offset));
        const QFontMetrics metrics(box()->font());
        const QRect local(caret.center().x(), caret.top(), metrics.horizontalAdvance(text(offset, offset + 1)),
                          caret.height());
        return QRect(box()->viewport()->mapToGlobal(local.topLeft()), local.size());
    }
    int offsetAtPoint(const QPoint &point) const override
    {
        // Pointing at the right half of character 5 gives place 6, so 5 is tried second. At place
        // 0 the second try is -1, which characterRect() answers with an empty rectangle.
        const int near = box()->cursorForPosition(box()->viewport()->mapFromGlobal(point)).position();
        // The nearest place between characters may lie after the character pointed at.
        for (int offset : {near, near - 1})
            if (characterRect(offset).contains(point))
                return offset;
        return -1;
    }
    void scrollToSubstring(int start, int) override
    {
        // The caret moves with the view, and the user's selection is dropped.
        box()->setTextCursor(at(start));
        box()->ensureCursorVisible();
    }
    QString attributes(int, int *start, int *end) const override
    {
        *start = 0;
        *end = characterCount();
        return {};
    }

    void deleteText(int start, int end) override
    {
        // A QTextCursor changes the document whether or not the widget is read-only, so this
        // check, like those in the two methods below, is what keeps a read-only text unchanged.
        if (!box()->isReadOnly())
            span(start, end).removeSelectedText();
    }
    void insertText(int offset, const QString &text) override
    {
        // The insertion uses a cursor of its own, so text the user has selected is not
        // overwritten.
        if (!box()->isReadOnly())
            at(offset).insertText(text);
    }
    void replaceText(int start, int end, const QString &text) override
    {
        // Inserting through a cursor that has a selection replaces the selected text; an empty
        // span is a plain insertion.
        if (!box()->isReadOnly())
            span(start, end).insertText(text);
    }

private:
    Edit *box() const { return static_cast<Edit *>(widget()); }
    // A new cursor on the document, apart from the one the user sees. Offsets from a reader may be
    // out of date, so they are clamped: in a text of 10 characters 25 becomes 10 and -3 becomes 0.
    QTextCursor at(int position) const
    {
        QTextCursor cursor(box()->document());
        cursor.setPosition(std::clamp(position, 0, characterCount()));
        return cursor;
    }
    // The anchor stays at start while the position moves to end, so 2 to 5 selects three
    // characters; an end before the start selects the same range backwards.
    QTextCursor span(int start, int end) const
    {
        QTextCursor cursor = at(start);
        cursor.setPosition(std::clamp(end, 0, characterCount()), QTextCursor::KeepAnchor);
        return cursor;
    }
};

// Tells readers when a box the interfaces above serve is made read-only or editable (the
// output box at a double-click): both states change together. Qt 6.4's AT-SPI bridge passes
// neither change on as a signal (seen with pyatspi); a reader that asks for the states, as
// one does when the focus moves, gets them right all the same.
void announceReadOnlyChange(QWidget *box)
{
    // The bits set here name the states that changed, not their new values; a reader fetches those
    // from state().
    QAccessible::State changed;
    changed.readOnly = true;
    changed.editable = true;
    QAccessibleStateChangeEvent event(box, changed);
    QAccessible::updateAccessibility(&event);
}

// One filter object serves all watched boxes, since it keeps nothing about any of them.
class ReadOnlyWatch : public QObject {
public:
    using QObject::QObject;

    static void watch(QWidget *box)
    {
        // Made at the first watched box and owned by the application object, which therefore has
        // to exist by then. Watching a box again, when its interface is rebuilt, does not announce
        // twice: Qt moves a filter that is already installed instead of adding it a second time.
        static ReadOnlyWatch *watcher = new ReadOnlyWatch(QCoreApplication::instance());
        box->installEventFilter(watcher);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (event->type() == QEvent::ReadOnlyChange && watched->isWidgetType())
            announceReadOnlyChange(static_cast<QWidget *>(watched));
        // The event is only observed; returning true would keep it from the box.
        return false;
    }
};

// The class name is ignored because the casts recognise derived classes too. The order matters: a
// described widget gets its live interface even if it is a line edit or another box handled below.
// Null leaves the object to Qt's other factories.
QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (!widget)
        return nullptr;
    if (const Entry *entry = entryFor(widget))
        return new LiveInterface(widget, entry->role);
    if (auto *line = qobject_cast<QLineEdit *>(widget)) {
        ReadOnlyWatch::watch(line);
        return new LineBoxInterface(line);
    }
    if (auto *lines = qobject_cast<QPlainTextEdit *>(widget)) {
        ReadOnlyWatch::watch(lines);
        return new DocumentBoxInterface<QPlainTextEdit>(lines);
    }
    if (auto *rich = qobject_cast<QTextEdit *>(widget)) {
        ReadOnlyWatch::watch(rich);
        return new DocumentBoxInterface<QTextEdit>(rich);
    }
    // Other spin boxes, such as date editors, are left to Qt, because SpinBoxInterface can read
    // only whole and decimal values.
    if (qobject_cast<QSpinBox *>(widget) || qobject_cast<QDoubleSpinBox *>(widget)) {
        ReadOnlyWatch::watch(widget);
        return new SpinBoxInterface(static_cast<QAbstractSpinBox *>(widget));
    }
    return nullptr;
}

void installFactoryOnce()
{
    // The initialiser of a local static runs once, so describe() and installBoxInterfaces() can
    // both call this freely.
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

// For windows that need the box interfaces without describing a widget. Call it before a reader
// can ask about the boxes, since an interface Qt has already made for one is kept.
void installBoxInterfaces()
{
    installFactoryOnce();
}

// Gives the area and its inner widgets names derived from one text: "日志" makes the horizontal bar
// "日志（水平滚动条）". Set the content widget first, or it stays unnamed.
void nameScrollArea(QAbstractScrollArea *area, const QString &name)
{
    // A name set earlier is kept, so a special name can be given before this call. The null check
    // covers a scroll area without content.
    const auto nameIfUnnamed = [](QWidget *part, const QString &text) {
        if (part && part->accessibleName().isEmpty())
            part->setAccessibleName(text);
    };
    nameIfUnnamed(area, name);
    nameIfUnnamed(area->viewport(), name + QStringLiteral("（可见部分）"));
    const std::pair<QScrollBar *, QString> bars[] = {
        {area->horizontalScrollBar(), name + QStringLiteral("（水平滚动条）")},
        {area->verticalScrollBar(), name + QStringLiteral("（垂直滚动条）")},
    };
    for (const auto &[bar, text] : bars) {
        nameIfUnnamed(bar, text);
        // Qt holds each bar in a widget of its own, a child of the area.
        if (bar->parentWidget() != area)
            nameIfUnnamed(bar->parentWidget(), text);
    }
    if (auto *scrolled = qobject_cast<QScrollArea *>(area))
        nameIfUnnamed(scrolled->widget(), name + QStringLiteral("（全部内容）"));
}

// Registers the texts and makes sure the widget's interface is the live one. The text sources are
// called here and at later requests, so whatever they read has to live as long as the widget.
void describe(QWidget *widget, QAccessible::Role role, Texts texts)
{
    installFactoryOnce();
    // The entry has to be in the table before the interface is asked for below, because the
    // factory decides by it.
    entries().insert(widget, Entry{role, std::move(texts), {}, {}});
    // By the time this runs the widget part is already gone; the pointer serves as a key and is
    // not dereferenced.
    QObject::connect(widget, &QObject::destroyed, [widget] { entries().remove(widget); });
    // Qt makes a widget's interface the first time it is asked for (a change of a text or a
    // value made while the window was built, with a reader listening) and keeps it.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget);
    // Deleting the ordinary interface from Qt's cache makes the next query run the factory again,
    // which now finds the entry.
    if (made && !dynamic_cast<LiveInterface *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    // The present texts become the baseline, so the first announceChanges() reports only what
    // differs from now. Sources run while this reference is held and must not call describe(),
    // whose insertion could move the entry.
    Entry &entry = entries()[widget];
    if (QAccessibleInterface *live = QAccessible::queryAccessibleInterface(widget)) {
        entry.lastName = live->text(QAccessible::Name);
        entry.lastDescription = live->text(QAccessible::Description);
    }
}

// Call after anything the texts depend on has changed; repeated calls without a change send
// nothing. Value texts are not compared here.
void announceChanges(QWidget *widget)
{
    const auto found = entries().find(widget);
    QAccessibleInterface *live = QAccessible::queryAccessibleInterface(widget);
    if (found == entries().end() || !live)
        return;
    const auto announce = [&](QString &last, QAccessible::Text text, QAccessible::Event event) {
        const QString now = live->text(text);
        if (now == last)
            return;
        // Stored before the event goes out, so a nested call during its delivery sees no change.
        // If a description goes from "0x10" to "0x11" under the same name, one DescriptionChanged
        // event is sent and no NameChanged.
        last = now;
        QAccessibleEvent changed(widget, event);
        QAccessible::updateAccessibility(&changed);
    };
    announce(found->lastName, QAccessible::Name, QAccessible::NameChanged);
    announce(found->lastDescription, QAccessible::Description, QAccessible::DescriptionChanged);
}

} // namespace vantrel::access
