#include "ui/analysis/placedialog.h"

#include "widgets/accessibility.h"

#include <QEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QScreen>
#include <QWidget>
#include <QWindow>

#include <algorithm>
#include <optional>
#include <vector>

namespace {

qint64 overlap(const QRect &a, const QRect &b)
{
    const QRect both = a.intersected(b);
    return both.isEmpty() ? 0 : qint64(both.width()) * both.height();
}

// A rectangle of `size` at `at`, moved the least needed to lie inside `area`.
QRect inside(QPoint at, QSize size, const QRect &area)
{
    const int x = std::max(area.left(), std::min(at.x(), area.right() + 1 - size.width()));
    const int y = std::max(area.top(), std::min(at.y(), area.bottom() + 1 - size.height()));
    return {QPoint(x, y), size};
}

// The parts of `area` on each side of `block` (right, below, left, above), each the whole
// extent of `area` the other way.
std::vector<QRect> sidesOf(const QRect &block, const QRect &area)
{
    std::vector<QRect> sides;
    const auto add = [&](QRect r) {
        r = r.intersected(area);
        if (!r.isEmpty())
            sides.push_back(r);
    };
    add(QRect(QPoint(block.right() + 1, area.top()), area.bottomRight()));
    add(QRect(QPoint(area.left(), block.bottom() + 1), area.bottomRight()));
    add(QRect(area.topLeft(), QPoint(block.left() - 1, area.bottom())));
    add(QRect(area.topLeft(), QPoint(area.right(), block.top() - 1)));
    return sides;
}

} // namespace

QRect placeBeside(const QRect &owner, QSize frame, QSize smallest, const QRect &available, const QRect &keepClear)
{
    if (available.isEmpty())
        return {owner.topRight() + QPoint(1, 0), frame};
    frame = frame.boundedTo(available.size());
    smallest = smallest.boundedTo(frame);
    const auto fits = [&](const QRect &room) {
        return room.width() >= smallest.width() && room.height() >= smallest.height();
    };
    // Beside the owner, in the order right, below, left, above: next to it, its edges in line
    // with the owner's where the area allows.
    const std::vector<QRect> besideOwner = sidesOf(owner, available);
    for (const QRect &room : besideOwner) {
        if (!fits(room) || room.intersects(owner))
            continue;
        const QSize size = frame.boundedTo(room.size());
        QPoint at;
        if (room.left() > owner.right())
            at = {room.left(), owner.top()};
        else if (room.top() > owner.bottom())
            at = {owner.left(), room.top()};
        else if (room.right() < owner.left())
            at = {room.right() + 1 - size.width(), owner.top()};
        else
            at = {owner.left(), room.bottom() + 1 - size.height()};
        return inside(at, size, room);
    }
    // Over the owner, but clear of what must stay in sight: in the room on one side of it,
    // at the room's corner that covers the owner least.
    std::optional<QRect> best;
    const auto better = [&](const QRect &candidate) {
        if (!best)
            return true;
        const qint64 a = overlap(candidate, owner), b = overlap(*best, owner);
        if (a != b)
            return a < b;
        return qint64(candidate.width()) * candidate.height() > qint64(best->width()) * best->height();
    };
    if (!keepClear.isEmpty()) {
        for (const QRect &room : sidesOf(keepClear, available)) {
            if (!fits(room))
                continue;
            const QSize size = frame.boundedTo(room.size());
            for (const int x : {room.left(), room.right() + 1 - size.width()})
                for (const int y : {room.top(), room.bottom() + 1 - size.height()}) {
                    const QRect candidate(QPoint(x, y), size);
                    if (better(candidate))
                        best = candidate;
                }
        }
        if (best)
            return *best;
    }
    // No such room: at full size where it covers the part to keep clear, then the owner, least.
    std::vector<int> xs{available.left(), available.right() + 1 - frame.width(), owner.right() + 1,
                        owner.left() - frame.width()};
    std::vector<int> ys{available.top(), available.bottom() + 1 - frame.height(), owner.bottom() + 1,
                        owner.top() - frame.height(), owner.top()};
    if (!keepClear.isEmpty()) {
        xs.insert(xs.end(), {keepClear.right() + 1, keepClear.left() - frame.width()});
        ys.insert(ys.end(), {keepClear.bottom() + 1, keepClear.top() - frame.height()});
    }
    QRect chosen;
    qint64 chosenClear = -1, chosenOwner = -1;
    for (const int x : xs)
        for (const int y : ys) {
            const QRect candidate = inside({x, y}, frame, available);
            const qint64 clear = overlap(candidate, keepClear), covered = overlap(candidate, owner);
            if (chosenClear < 0 || clear < chosenClear || (clear == chosenClear && covered < chosenOwner)) {
                chosen = candidate;
                chosenClear = clear;
                chosenOwner = covered;
            }
        }
    return chosen;
}

namespace {

// The main window's buttons, in screen coordinates: what a dialog should leave in sight.
QRect buttonsOf(const QWidget *owner)
{
    QRect all;
    for (const QPushButton *button : owner->findChildren<QPushButton *>())
        if (button->isVisible() && button->window() == owner)
            all |= QRect(button->mapToGlobal(QPoint(0, 0)), button->size());
    return all;
}

class BesideOwner : public QObject {
public:
    explicit BesideOwner(QWidget *dialog) : QObject(dialog), m_dialog(dialog) { dialog->installEventFilter(this); }
    // The size the dialog would have on a screen large enough, before the screen bounds it.
    void setPreferred(QSize preferred) { m_preferred = preferred; }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_dialog && event->type() == QEvent::Show) {
            // Qt gives a window with a parent widget that parent as its transient parent,
            // which window managers keep it above; an ordinary window has none.
            if (QWindow *handle = m_dialog->windowHandle())
                handle->setTransientParent(nullptr);
            if (!m_placed) {
                m_placed = true;
                place();
            }
        }
        return false;
    }

private:
    void place()
    {
        const QWidget *owner = m_dialog->parentWidget() ? m_dialog->parentWidget()->window() : nullptr;
        if (!owner || !owner->isVisible())
            return;
        const QScreen *screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        // The dialog has no frame before it is mapped: the owner's tells what the window
        // manager adds.
        const QRect ownerFrame = owner->frameGeometry();
        const QMargins framing(owner->geometry().left() - ownerFrame.left(), owner->geometry().top() - ownerFrame.top(),
                               ownerFrame.right() - owner->geometry().right(),
                               ownerFrame.bottom() - owner->geometry().bottom());
        const QSize extra(framing.left() + framing.right(), framing.top() + framing.bottom());
        scrollIfTooLarge(screen->availableGeometry().size() - extra);
        // Smaller than its preferred size, beside the owner, down to half of it (or what its
        // layout needs): narrower still it would rather lie over the owner.
        const QSize preferred = m_dialog->size();
        const QSize smallest = (m_preferred.isValid() ? m_preferred / 2 : preferred / 2)
                                   .expandedTo(m_dialog->minimumSizeHint())
                                   .expandedTo(m_dialog->minimumSize());
        const QRect frame =
            placeBeside(ownerFrame, preferred + extra, smallest + extra, screen->availableGeometry(), buttonsOf(owner));
        // The client's own rectangle inside that frame: before it is mapped Qt cannot know
        // the dialog's frame, and a move() there put the client, not the frame, at the
        // corner, its title bar above the screen.
        m_dialog->setGeometry(QRect(frame.topLeft() + QPoint(framing.left(), framing.top()),
                                    (frame.size() - extra).expandedTo(m_dialog->minimumSize())));
    }

    // A dialog whose content does not fit the screen's free area (a large scale factor, a
    // low screen) shows it in a scrolled area instead, so that every field, figure and
    // plot can be brought into view. Its layout and controls move into the area as they are.
    void scrollIfTooLarge(QSize room)
    {
        QLayout *inner = m_dialog->layout();
        const QSize needed = m_dialog->minimumSizeHint();
        if (!inner || (needed.width() <= room.width() && needed.height() <= room.height())
            || m_dialog->findChild<QScrollArea *>(QString(), Qt::FindDirectChildrenOnly))
            return;
        auto *content = new QWidget;
        content->setLayout(inner); // takes the layout from the dialog, with its controls
        auto *area = new QScrollArea(m_dialog);
        area->setObjectName(m_dialog->objectName() + QStringLiteral("Scroll"));
        area->setWidgetResizable(true);
        area->setFrameShape(QFrame::NoFrame);
        area->setWidget(content);
        vantrel::access::nameScrollArea(area, m_dialog->windowTitle());
        auto *outer = new QVBoxLayout(m_dialog);
        outer->setContentsMargins(0, 0, 0, 0);
        outer->addWidget(area);
        m_dialog->setMinimumSize(0, 0);
        if (m_dialog->layout() != outer)
            qWarning("the dialog kept its layout");
    }

    QWidget *m_dialog;
    QSize m_preferred;
    bool m_placed = false;
};

} // namespace

void showBesideOwner(QWidget *dialog)
{
    // A window with a title, its own entry in the task bar, and a button to minimise it.
    dialog->setWindowFlags(Qt::Window | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowMinMaxButtonsHint
                           | Qt::WindowCloseButtonHint);
    new BesideOwner(dialog);
}

void fitToScreen(QWidget *dialog, QSize preferred)
{
    for (QObject *child : dialog->children())
        if (auto *placer = dynamic_cast<BesideOwner *>(child))
            placer->setPreferred(preferred);
    const QWidget *owner = dialog->parentWidget() ? dialog->parentWidget() : dialog;
    const QScreen *screen = owner->screen() ? owner->screen() : QGuiApplication::primaryScreen();
    if (!screen) {
        dialog->resize(preferred);
        return;
    }
    // Room for the window manager's frame and title bar.
    const QSize room = screen->availableGeometry().size() - QSize(40, 80);
    dialog->resize(preferred.boundedTo(room).expandedTo(dialog->minimumSizeHint()));
}
