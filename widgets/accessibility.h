#pragma once
// What a screen reader (through AT-SPI on Linux) is told about a control beyond what Qt
// tells by itself: pictures are images, not empty fillers, and texts that follow the
// program's figures are asked for when the reader asks, so they cannot go stale.
//
// describe() hands a widget texts to be computed on demand; a slider keeps its numeric
// value for the reader, and its value text, name and description come from the functions.
// announceChanges() tells readers whether the name or the description changed since they
// were last announced (a reader caches names and descriptions and re-reads them on these events).
//
// installBoxInterfaces() makes text boxes and spin boxes tell readers whether they take
// typing, and keeps a reader's edits out of read-only ones: Qt 6.4's own line-edit interface
// reports a read-only box editable as well as read-only (QAccessible::State::editable, which
// its AT-SPI bridge reports as EDITABLE), so a reader offered to edit the boxes that show
// results; its spin-box interface reports a spin box neither; and its line-edit and text-edit
// interfaces insert and delete a reader's text in a read-only box. Call it once the
// application exists and before the boxes are made: Qt keeps the interface it first made for
// a widget.
//
// nameScrollArea() names the parts Qt adds to a scrolled area (its viewport, the holders of
// its scroll bars, the bars, the scrolled widget) after the area, so that a reader walking
// the tree meets no nameless filler.

#include <QAccessible>
#include <QString>
#include <functional>

class QAbstractScrollArea;
class QWidget;

namespace vantrel::access {

using TextSource = std::function<QString()>;

struct Texts {
    TextSource name;        // empty: Qt's own (the accessible name, a buddy label, the text)
    TextSource description; // empty: the widget's accessible description
    TextSource value;       // empty: Qt's own; for a slider the value as the program shows it
};

// From now on `widget` is told to readers with `role` and these texts. Call it before the
// widget is shown; an interface Qt made for it before is replaced.
void describe(QWidget *widget, QAccessible::Role role, Texts texts = {});

// Sends the name and description change events for the texts of a described widget that
// differ from those last announced.
void announceChanges(QWidget *widget);

void installBoxInterfaces();

// Names the unnamed ones of `area` (the area itself, its viewport, its scroll bars and their
// holders, the widget it scrolls) by `name`.
void nameScrollArea(QAbstractScrollArea *area, const QString &name);

} // namespace vantrel::access
