#include "widgets/accessibility.h"

#include <QAbstractSlider>
#include <QAccessibleWidget>
#include <QAbstractItemView>
#include <QComboBox>
#include <QHash>
#include <QPointer>
#include <QWidget>

namespace vantrel::access {
namespace {

struct Entry {
    QAccessible::Role role;
    Texts texts;
    QString lastName, lastDescription; // a slider announces its own value changes
};

QHash<const QObject *, Entry> &entries()
{
    static QHash<const QObject *, Entry> table;
    return table;
}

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
        if (combo() && (action == showMenuAction() || action == pressAction()))
            combo()->showPopup();
        else
            QAccessibleWidget::doAction(action);
    }

    QString text(QAccessible::Text t) const override
    {
        if (const Entry *entry = entryFor(object())) {
            const TextSource *source = t == QAccessible::Name ? &entry->texts.name
                : t == QAccessible::Description               ? &entry->texts.description
                : t == QAccessible::Value                     ? &entry->texts.value
                                                              : nullptr;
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
        if (t == QAccessible::ValueInterface && slider())
            return static_cast<QAccessibleValueInterface *>(this);
        return QAccessibleWidget::interface_cast(t);
    }

    QVariant currentValue() const override { return slider()->value(); }
    void setCurrentValue(const QVariant &value) override { slider()->setValue(value.toInt()); }
    QVariant maximumValue() const override { return slider()->maximum(); }
    QVariant minimumValue() const override { return slider()->minimum(); }
    QVariant minimumStepSize() const override { return slider()->singleStep(); }

private:
    QAbstractSlider *slider() const { return qobject_cast<QAbstractSlider *>(object()); }
    QComboBox *combo() const { return qobject_cast<QComboBox *>(object()); }
};

QAccessibleInterface *factory(const QString &, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    const Entry *entry = widget ? entryFor(widget) : nullptr;
    return entry ? new LiveInterface(widget, entry->role) : nullptr;
}

void installFactoryOnce()
{
    static const bool installed = [] {
        QAccessible::installFactory(&factory);
        return true;
    }();
    Q_UNUSED(installed);
}

} // namespace

void describe(QWidget *widget, QAccessible::Role role, Texts texts)
{
    installFactoryOnce();
    entries().insert(widget, Entry{role, std::move(texts), {}, {}});
    QObject::connect(widget, &QObject::destroyed, [widget] { entries().remove(widget); });
    // Qt makes a widget's interface the first time it is asked for (a change of a text or a
    // value made while the window was built, with a reader listening) and keeps it.
    QAccessibleInterface *made = QAccessible::queryAccessibleInterface(widget);
    if (made && !dynamic_cast<LiveInterface *>(made))
        QAccessible::deleteAccessibleInterface(QAccessible::uniqueId(made));
    Entry &entry = entries()[widget];
    if (QAccessibleInterface *live = QAccessible::queryAccessibleInterface(widget)) {
        entry.lastName = live->text(QAccessible::Name);
        entry.lastDescription = live->text(QAccessible::Description);
    }
}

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
        last = now;
        QAccessibleEvent changed(widget, event);
        QAccessible::updateAccessibility(&changed);
    };
    announce(found->lastName, QAccessible::Name, QAccessible::NameChanged);
    announce(found->lastDescription, QAccessible::Description, QAccessible::DescriptionChanged);
}

} // namespace vantrel::access
