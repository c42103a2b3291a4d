// The release-reporting buttons: what a mouse click, a key and the program each report, for
// the check box and for a group of two option buttons.
#include "widgets/releasebuttons.h"

#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

namespace {

// Two option buttons in one frame, the first selected, as the window's option pairs are.
struct OptionPair {
    // Both buttons share one parent, and Qt makes radio buttons with the same parent exclusive by
    // default, so selecting one clears the other without a button group. The pair is usable only
    // once the frame is active, so the constructor waits for that and aborts the run if it never
    // happens.
    OptionPair()
    {
        auto *layout = new QVBoxLayout(&frame);
        layout->addWidget(first);
        layout->addWidget(second);
        first->setChecked(true);
        frame.show();
        frame.activateWindow(); // an arrow key moves the selection only in the active window
        if (!QTest::qWaitForWindowActive(&frame))
            qFatal("the option buttons' window did not become active");
    }
    // Must stay declared before the buttons: members are built in this order, and both take the
    // frame as parent. The frame also deletes them.
    QWidget frame;
    ReleaseRadioButton *first = new ReleaseRadioButton(&frame);
    ReleaseRadioButton *second = new ReleaseRadioButton(&frame);
};

} // namespace

// Qt Test runs each private slot as a test. A slot ending in _data fills the rows for the test of
// the same name, which then runs once per row.
class TestReleaseButtons : public QObject {
    Q_OBJECT
private slots:
    void checkBoxKey_data();
    void checkBoxKey();
    void checkBoxMouseReportsTheNewValue();
    void checkBoxProgramChangeIsSilent();
    void checkBoxReactionIsNotReportedAgain();
    void optionArrowReportsOnlyTheSelected_data();
    void optionArrowReportsOnlyTheSelected();
    void optionSpaceOnSelectedReportsNothing();
    void optionMouseReportsOnlyRelease();
};

void TestReleaseButtons::checkBoxKey_data()
{
    // The state before the key press; the test expects the opposite after it.
    QTest::addColumn<bool>("ticked");
    QTest::newRow("ticking") << false;
    QTest::newRow("clearing") << true;
}

void TestReleaseButtons::checkBoxKey()
{
    QFETCH(bool, ticked);
    ReleaseCheckBox box;
    box.setChecked(ticked);
    box.show();
    QSignalSpy keys(&box, &ReleaseCheckBox::keyChanged);
    QSignalSpy releases(&box, &ReleaseCheckBox::mouseReleased);
    QTest::keyClick(&box, Qt::Key_Space);
    QCOMPARE(box.isChecked(), !ticked);
    QCOMPARE(keys.count(), 1); // a check box reports clearing as well as ticking
    QCOMPARE(releases.count(), 0);
}

void TestReleaseButtons::checkBoxMouseReportsTheNewValue()
{
    ReleaseCheckBox box;
    box.show();
    QList<bool> seen;
    // The state is read inside the handler, so the list shows what a receiver sees at the moment
    // of the signal, not just the final state.
    connect(&box, &ReleaseCheckBox::mouseReleased, &box, [&] { seen << box.isChecked(); });
    QSignalSpy keys(&box, &ReleaseCheckBox::keyChanged);
    // Clicks near the left edge, on the indicator: a box without text can be wider than its
    // clickable part, so the default centre could miss it.
    QTest::mouseClick(&box, Qt::LeftButton, {}, QPoint(5, box.height() / 2));
    QCOMPARE(seen, QList<bool>{true});
    QCOMPARE(keys.count(), 0);
}

void TestReleaseButtons::checkBoxProgramChangeIsSilent()
{
    ReleaseCheckBox box;
    QSignalSpy keys(&box, &ReleaseCheckBox::keyChanged);
    QSignalSpy releases(&box, &ReleaseCheckBox::mouseReleased);
    box.setChecked(true);
    // Two changes by program, to ticked and back to clear, so both directions are covered.
    box.toggle();
    QCOMPARE(keys.count() + releases.count(), 0);
}

void TestReleaseButtons::checkBoxReactionIsNotReportedAgain()
{
    ReleaseCheckBox box;
    box.show();
    int reports = 0;
    connect(&box, &ReleaseCheckBox::keyChanged, &box, [&] {
        // Counted before the change below, so a nested report would raise the count to 2.
        ++reports;
        box.setChecked(false); // a reaction that undoes the tick, inside the key event
    });
    QTest::keyClick(&box, Qt::Key_Space);
    QCOMPARE(reports, 1);
    QVERIFY(!box.isChecked());
}

void TestReleaseButtons::optionArrowReportsOnlyTheSelected_data()
{
    QTest::addColumn<bool>("fromFirst");
    QTest::addColumn<int>("key");
    // The cast matches the int column, as Qt Test checks the type of each value; the test turns it
    // back into a Qt::Key.
    QTest::newRow("down from the first") << true << int(Qt::Key_Down);
    QTest::newRow("up from the second") << false << int(Qt::Key_Up);
}

void TestReleaseButtons::optionArrowReportsOnlyTheSelected()
{
    QFETCH(bool, fromFirst);
    QFETCH(int, key);
    OptionPair pair;
    // Moves the selection before the spies exist, so this setup cannot add to their counts.
    if (!fromFirst)
        pair.second->setChecked(true);
    ReleaseRadioButton *from = fromFirst ? pair.first : pair.second;
    ReleaseRadioButton *to = fromFirst ? pair.second : pair.first;
    QSignalSpy fromKeys(from, &ReleaseRadioButton::keyChanged);
    QSignalSpy toKeys(to, &ReleaseRadioButton::keyChanged);
    from->setFocus(Qt::TabFocusReason);
    QTest::keyClick(from, Qt::Key(key));
    QVERIFY(to->isChecked());
    QCOMPARE(toKeys.count(), 1);
    QCOMPARE(fromKeys.count(), 0); // losing the selection is no click of its own
}

void TestReleaseButtons::optionSpaceOnSelectedReportsNothing()
{
    OptionPair pair;
    QSignalSpy keys(pair.first, &ReleaseRadioButton::keyChanged);
    // Space clicks the button, but an exclusive button that is already selected stays so: nothing
    // changes, nothing is reported.
    QTest::keyClick(pair.first, Qt::Key_Space);
    QVERIFY(pair.first->isChecked());
    QCOMPARE(keys.count(), 0);
}

void TestReleaseButtons::optionMouseReportsOnlyRelease()
{
    OptionPair pair;
    QSignalSpy releases(pair.second, &ReleaseRadioButton::mouseReleased);
    QSignalSpy keys(pair.second, &ReleaseRadioButton::keyChanged);
    QSignalSpy firstKeys(pair.first, &ReleaseRadioButton::keyChanged);
    QTest::mouseClick(pair.second, Qt::LeftButton, {}, QPoint(5, pair.second->height() / 2));
    QVERIFY(pair.second->isChecked());
    QCOMPARE(releases.count(), 1);
    // Counts cannot be negative, so a zero sum means neither button reported a key, including the
    // first, which lost its selection.
    QCOMPARE(keys.count() + firstKeys.count(), 0);
}

// Supplies a main with the QApplication that widgets need.
QTEST_MAIN(TestReleaseButtons)
#include "tst_releasebuttons.moc"
