// The main window driven as a user drives it: start-up, layout, the register panel, the
// input rules, the checks and the button order, the listing, the source and the refusals.
#include "tests/startuptexts.h"
#include "tests/ui/windowfixture.h"

#include <QWindow>

#include "widgets/lineshape.h"
#include "preview/viewpic.h"

#include <QComboBox>
#include <QGlyphRun>
#include <QRawFont>
#include <QTextLayout>
#include <QGroupBox>
#include <QInputMethodEvent>
#include <QMessageBox>

namespace {

// The start-up listing, symmetric or plain, as the output box holds it.
QString startUpListing(bool symmetric)
{
    // QString::fromLatin1 maps each byte to one character, so both listings have to stay within
    // Latin-1; Chinese text would need fromUtf8, as the captions in layout_data use.
    return QString::fromLatin1(symmetric ? startup::listing : startup::plainListing);
}

// What Command4 must write for a run with the start-up settings. buttonOrderThroughARun compares
// it after a straight run, refusalsChangeNothing after two refused attempts.
const QString kStartUpSource = QString::fromLatin1(startup::source);

// Expected both from the "evaluate" menu item and from Command4 when the count in Text4 no longer
// agrees with the generated table, so the two paths have to keep the same wording.
const QString kCountMismatch = QStringLiteral("采样点数与数表不一致,请重新生成数据");

} // namespace

// Qt Test runs the private slots in the order they are declared. A slot whose name ends in _data
// is not a test itself: it fills the rows for its namesake, which then runs once per row. Each
// test builds its own Window, so no test depends on what an earlier one left behind. A new test
// needs a declaration here or it will not run.
class TestForm1 : public QObject {
    Q_OBJECT
private slots:
    void startUp();
    void windowAndMenu();
    void layout_data();
    void layout();
    void fonts_data();
    void fonts();
    void labelsSizedToTheirText_data();
    void labelsSizedToTheirText();
    void keyboardOrder();

    void frequencySlider_data();
    void frequencySlider();
    void selectingTheDutyRegister();
    void dutyLimit_data();
    void dutyLimit();
    void dutyWithoutLimit();
    void check1Release();
    void raiseRuleAfterFrequencyAboveDuty();
    void sampleIntervalFollowsCount_data();
    void sampleIntervalFollowsCount();
    void sketchFollowsTheRegisters();

    void plausibility_data();
    void plausibility();
    void sampleCountRule_data();
    void sampleCountRule();
    void sampleCountRuleNotOnMenuOrMessage();
    void startAddressEcho_data();
    void startAddressEcho();
    void previewLineKinds_data();
    void previewLineKinds();
    void outputBoxDoubleClick();
    void inputMethodOnlyWhereTypingIs_data();
    void inputMethodOnlyWhereTypingIs();
    void outputBoxTakesInputMethodOnlyWhenEditable_data();
    void outputBoxTakesInputMethodOnlyWhenEditable();
    void formulaChoiceChangesNothing();

    void buttonOrderThroughARun();
    void listingAfterGenerate_data();
    void listingAfterGenerate();
    void largestListingInOneStep();
    void validityTest();
    void refusalsChangeNothing();
    void exitEndsTheProgram();
};

// Checks the state before any input: texts, enabled buttons, slider, check boxes, scroll bars and
// the registers behind them. Many later tests take these values as their starting point, so a
// changed default shows up here first.
void TestForm1::startUp()
{
    Window w;
    QCOMPARE(w.text("Text4"), QStringLiteral("21"));
    // The register span divided by the gaps between samples: 21 samples have 20 gaps, and 4095 /
    // 20 = 204.75.
    QCOMPARE(w.text("Text5"), QStringLiteral("204.75"));
    QVERIFY(w.highlighted("Text1"));
    QVERIFY(!w.highlighted("Text2"));
    QCOMPARE(QApplication::focusWidget(), w.get("Text1"));
    QCOMPARE(w.caption("Label5"), QStringLiteral("000"));
    QCOMPARE(w.caption("Label6"), QStringLiteral("FFF"));
    QCOMPARE(w.enabledButtons(), QStringList{"Command1"});
    QCOMPARE(w.slider()->minimum(), 0);
    QCOMPARE(w.slider()->maximum(), 4095);
    QCOMPARE(w.slider()->value(), 0);

    // The register boxes keep their laid-out texts until they are first written; the
    // figures tell the start-up registers: a period of 4096 ticks, high for 4095 of them.
    QCOMPARE(w.text("Text1"), QStringLiteral("000"));
    QCOMPARE(w.text("Text2"), QStringLiteral("FFF"));
    // 8000000 / 4096 is 1953.125, shown with two decimals and the half rounded up.
    QCOMPARE(w.text("Text10"), QStringLiteral("1953.13"));
    QCOMPARE(w.caption("Label2"), QStringLiteral("99.98%"));
    QCOMPARE(w.text("Text7"), QStringLiteral("64000"));
    QCOMPARE(w.text("Text8"), QStringLiteral("FA00"));
    QCOMPARE(w.text("Text9"), QStringLiteral("8000000"));
    QCOMPARE(w.text("Text6"), QStringLiteral("2000"));
    QCOMPARE(w.text("Text11"), QString());
    auto *output = w.get<QPlainTextEdit>("Text3");
    QVERIFY(output->toPlainText().isEmpty());
    QVERIFY(output->isReadOnly());
    // QVERIFY2 prints the name with a failure; without it a failing pass of the loop would not
    // tell which box was wrong.
    for (const char *name : {"Text1", "Text2", "Text5", "Text6", "Text8", "Text10"})
        QVERIFY2(w.box(name)->isReadOnly(), name);
    for (const char *name : {"Text4", "Text7", "Text9", "Text11"})
        QVERIFY2(!w.box(name)->isReadOnly(), name);

    QVERIFY(w.checked("Check1") && w.checked("Check4") && w.checked("Check5") && w.checked("Check6"));
    QVERIFY(!w.checked("Check2") && !w.checked("Check3"));
    QVERIFY(!w.checked("Option1") && !w.checked("Option2") && !w.checked("Option4"));
    QVERIFY(w.checked("Option3"));

    auto *h = w.get<QScrollBar>("HScroll1");
    auto *v = w.get<QScrollBar>("VScroll1");
    QVERIFY(!h->isVisible() && !v->isVisible());
    QCOMPARE(h->parentWidget(), w.get("ViewPic"));
    // Minimum, maximum, value, single step and page step are compared as one list, so a failure in
    // any of the five fails the same check. The vertical bar below uses the same order.
    QCOMPARE(QList<int>({h->minimum(), h->maximum(), h->value(), h->singleStep(), h->pageStep()}),
             QList<int>({800, 9000, 2000, 1, 1}));
    QCOMPARE(QList<int>({v->minimum(), v->maximum(), v->value(), v->singleStep(), v->pageStep()}),
             QList<int>({1000, 3000, 2000, 1, 1}));
    QCOMPARE(v->orientation(), Qt::Vertical);
    QVERIFY(!v->invertedAppearance()); // the minimum at the top end
    // Without tracking, a QScrollBar reports a new value only when the thumb is let go, not at
    // each step of a drag.
    QVERIFY(!h->hasTracking() && !v->hasTracking());

    auto *combo = w.get<QComboBox>("Combo1");
    // The text shown at start-up is neither of the two items, and its leading space is part of the
    // comparison.
    QCOMPARE(combo->currentText(), QStringLiteral(" 函数公式"));
    QCOMPARE(combo->count(), 2);
    QCOMPARE(combo->itemText(0), QStringLiteral("Y=Sin(X)(正弦)"));
    QCOMPARE(combo->itemText(1), QStringLiteral("Y=K·X  (线性)"));
    QCOMPARE(combo->itemData(1).toInt(), 1);

    const vantrel::WorkingState &s = w.form.state();
    // QCOMPARE wants the same type on both sides, hence the int16_t casts here and the float
    // literals further down.
    QCOMPARE(w.form.registers().atrValue, int16_t(0));
    QCOMPARE(w.form.registers().dcrValue, int16_t(4095));
    QCOMPARE(s.amplitude, int16_t(2000));
    QCOMPARE(s.periodLength, int16_t(0));
    // The stored percentage is itself rounded to two decimals. The exact quotient, 99.9756, lies
    // outside the tolerance QCOMPARE allows for floats, so an unrounded value would fail.
    QCOMPARE(w.form.registers().dutyPercent, 99.98f); // 4095 of 4096 ticks
    QVERIFY(!w.form.table());
    QVERIFY(s.exportPath.isEmpty());
}

// Checks the frame of the program: title, icon, fixed size, and the exact content and order of the
// menus.
void TestForm1::windowAndMenu()
{
    Window w;
    QCOMPARE(w.form.objectName(), QStringLiteral("Form1"));
    QCOMPARE(w.form.windowHandle()->title(), QStringLiteral("Vantrel")); // as the title bar shows it
    QVERIFY(!w.form.windowIcon().pixmap(32, 32).isNull());               // the SVG icon renders
    // Equal minimum and maximum sizes are what make the window fixed, so there is nothing to
    // minimize or maximize by dragging; the two buttons are checked separately below.
    QCOMPARE(w.form.minimumSize(), w.form.maximumSize());
    QVERIFY(!(w.form.windowFlags() & Qt::WindowMinimizeButtonHint));
    QVERIFY(!(w.form.windowFlags() & Qt::WindowMaximizeButtonHint));
    // Every control fits inside the window's client area (scrolled on a screen lower than it).
    const QRect client = w.get("centralwidget")->rect();
    // These four lie directly in the central widget, so their geometry is in the same coordinates
    // as client. Text3 reaches furthest right, to 9570 + 3735 = 13305 twips, and shares the lowest
    // edge, 8775 twips, with ViewPic.
    for (const char *name : {"Text3", "ViewPic", "Text8", "Frame3"})
        QVERIFY2(client.contains(w.get(name)->geometry()), name);

    auto *files = w.get<QMenu>("files");
    QCOMPARE(files->title(), QStringLiteral("文件"));
    // "分析" beside "文件" is the one addition; its items are tested with the analysis.
    auto *analysis = w.get<QMenu>("analysis");
    QCOMPARE(w.form.menuBar()->actions(), (QList<QAction *>{files->menuAction(), analysis->menuAction()}));
    QStringList items;
    // Each entry becomes "objectName=text", with "-" standing for a separator, so that one list
    // comparison covers names, captions, order and the place of the separator.
    for (const QAction *action : files->actions())
        items << action->objectName() + QLatin1Char('=')
                + (action->isSeparator() ? QStringLiteral("-") : action->text());
    QCOMPARE(items, (QStringList{"EXPLOTDATA=导出文本框数据", "evaluate=数据有效性测试", "SDSSD=-", "exitpro=退出"}));
}

// One row per control, with its place in twips counted from its container's corner. To move a
// control on purpose, change its row here too.
void TestForm1::layout_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("container");
    QTest::addColumn<QRect>("twips");
    QTest::addColumn<QString>("caption");

    // The control's name doubles as the row name, so a failure names the control. Captions go
    // through fromUtf8 because they are Chinese; a row without one gets an empty string, which
    // makes layout() skip the caption check.
    auto row = [](const char *name, const char *container, int x, int y, int w, int h, const char *caption = nullptr) {
        QTest::newRow(name) << QString::fromLatin1(name) << QString::fromLatin1(container) << QRect(x, y, w, h)
                            << (caption ? QString::fromUtf8(caption) : QString());
    };
    row("Frame1", "centralwidget", 80, 50, 9375, 1755, "频率/占空比 设置");
    row("Check1", "centralwidget", 8400, 50, 975, 255, "小于50%");
    row("Label10", "centralwidget", 9600, 240, 1215, 255, "内存起始地址");
    row("Text7", "centralwidget", 10800, 120, 1095, 375);
    row("Text8", "centralwidget", 11950, 120, 1335, 375);
    row("Text3", "centralwidget", 9570, 600, 3735, 8175);
    row("Frame2", "centralwidget", 80, 1800, 4095, 2295, "精度设置");
    row("Frame3", "centralwidget", 4280, 1800, 5175, 2295, "操作");
    row("Check6", "centralwidget", 8280, 1800, 1095, 180, "严格对称");
    row("ViewPic", "centralwidget", 80, 4200, 9375, 4575);
    row("Label11", "Frame1", 240, 360, 1575, 255, "PWM计数器频率(HZ)");
    row("Text9", "Frame1", 1920, 240, 1575, 390);
    row("Label12", "Frame1", 240, 840, 1575, 255, "PWM输出频率  (HZ)");
    row("Text10", "Frame1", 1920, 720, 1575, 375);
    row("Text1", "Frame1", 5760, 240, 1575, 390);
    row("Text2", "Frame1", 5760, 720, 1575, 390);
    row("Slider1", "Frame1", 400, 1200, 6615, 375);
    row("Label5", "Frame1", 75, 1250, 525, 180); // 3 pixels left of 120: "000" clear of the thumb
    row("Label6", "Frame1", 7100, 1250, 375, 255);
    row("Picture1", "Frame1", 7440, 240, 1815, 1335);
    row("Label4", "Frame2", 120, 480, 1095, 255, "数表基本单位");
    row("Option1", "Frame2", 480, 720, 735, 255, "半波");
    row("Option2", "Frame2", 480, 1080, 735, 255, "全波");
    row("Label7", "Frame2", 1920, 480, 1905, 225, "采样点数(为奇数)");
    row("Text4", "Frame2", 1920, 840, 1935, 350);
    row("Label8", "Frame2", 1920, 1320, 2055, 255, "采样间隔(建议不能太小)");
    row("Text5", "Frame2", 1920, 1560, 1935, 350);
    row("Combo1", "Frame2", 120, 1560, 1695, 300);
    row("Check2", "Frame3", 120, 360, 1095, 255, "单个周期");
    row("Check3", "Frame3", 1680, 360, 1215, 255, "波形整流");
    row("Check4", "Frame3", 120, 720, 1575, 255, "分割线可见");
    row("Check5", "Frame3", 1680, 720, 1215, 255, "包络线可见");
    row("Option4", "Frame3", 120, 1080, 1335, 255, "理想波形");
    row("Option3", "Frame3", 1680, 1080, 1575, 255, "实际波形");
    row("Label9", "Frame3", 120, 1440, 1575, 375, "X轴周期长度：");
    row("Text6", "Frame3", 1680, 1320, 1335, 360);
    row("Label13", "Frame3", 120, 1920, 1335, 255, "Y轴周期长度：");
    row("Text11", "Frame3", 1680, 1800, 1335, 360);
    row("Command1", "Frame3", 3480, 240, 1575, 375, "检验数据合理性");
    row("Command2", "Frame3", 3480, 620, 1575, 375, "生成数据");
    row("Command3", "Frame3", 3480, 1000, 1575, 375, "预览波形");
    row("Command4", "Frame3", 3480, 1400, 1575, 375, "生成代码");
    row("Command5", "Frame3", 3480, 1780, 1575, 375, "刷新代码文件");
    row("HScroll1", "ViewPic", 0, 4260, 9075, 255);
    row("VScroll1", "ViewPic", 9080, 0, 255, 4230);
}

// Turns the twips of a row into pixels and compares them with the real geometry, exactly for most
// controls and with some room to grow for check boxes, option buttons and labels.
void TestForm1::layout()
{
    QFETCH(QString, name);
    QFETCH(QString, container);
    QFETCH(QRect, twips);
    QFETCH(QString, caption);
    Window w;
    const QWidget *control = w.get(name.toLatin1().constData());
    QCOMPARE(control->parentWidget()->objectName(), container);
    // 15 twips make one pixel, and adding 0.5 before the cut to int rounds to the nearest: 80
    // twips are 5.33 and give 5, while 11950 are 796.67 and give 797. This holds for values of
    // zero and above, which is all the table has.
    auto px = [](int t) { return int(t / 15.0 + 0.5); };
    // Inside the preview picture box, positions count from the drawing area within its border.
    QPoint origin;
    if (const auto *picture = qobject_cast<const ViewPic *>(control->parentWidget()))
        origin = picture->drawingArea().topLeft();
    // Position and size are rounded separately, so the far edge is the sum of two rounded numbers
    // rather than a rounded edge of its own.
    const QRect expected(origin + QPoint(px(twips.x()), px(twips.y())), QSize(px(twips.width()), px(twips.height())));
    // Check and option boxes and labels keep their place and may grow to what Qt draws in them.
    if (qobject_cast<const QCheckBox *>(control) || qobject_cast<const QRadioButton *>(control)
        || qobject_cast<const QLabel *>(control)) {
        // The top left corner must match exactly; only the width may exceed the table by up to 8
        // pixels and the height by up to 4. A control smaller than its row fails, as its text
        // could be cut.
        QCOMPARE(control->pos(), expected.topLeft());
        QVERIFY2(control->width() >= expected.width() && control->width() <= expected.width() + 8, qPrintable(name));
        QVERIFY2(control->height() >= expected.height() && control->height() <= expected.height() + 4,
                 qPrintable(name));
    } else {
        QCOMPARE(control->geometry(), expected);
    }
    if (caption.isEmpty())
        return;
    // Check boxes, option buttons and push buttons share QAbstractButton and take the second
    // branch. What is left must be a QLabel, since the last cast is used without a test; a caption
    // may therefore be given only for a group box, a button or a label.
    if (auto *frame = qobject_cast<const QGroupBox *>(control))
        QCOMPARE(frame->title(), caption);
    else if (auto *button = qobject_cast<const QAbstractButton *>(control))
        QCOMPARE(button->text(), caption);
    else
        QCOMPARE(qobject_cast<const QLabel *>(control)->text(), caption);
}

// The song column says whether the control is expected in bold 宋体; rows with false expect the
// smaller, plain default font. The controls inside a frame with false show that the frame's large
// font is not passed down to them.
void TestForm1::fonts_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("song");
    QTest::addColumn<double>("points");

    QTest::newRow("frame title, large") << "Frame1" << true << 12.0;
    QTest::newRow("operations frame, large") << "Frame3" << true << 12.0;
    QTest::newRow("counter box, large") << "Text9" << true << 12.0;
    QTest::newRow("sample count, large") << "Text4" << true << 12.0;
    QTest::newRow("start address, large") << "Text7" << true << 12.0;
    QTest::newRow("Y amplitude, large") << "Text11" << true << 12.0;
    QTest::newRow("frequency register, larger") << "Text1" << true << 14.25;
    QTest::newRow("duty register, larger") << "Text2" << true << 14.25;
    QTest::newRow("label in a frame, default") << "Label11" << false << 8.0;
    QTest::newRow("button in a frame, default") << "Command1" << false << 8.0;
    QTest::newRow("option in a frame, default") << "Option1" << false << 8.0;
    QTest::newRow("duty label in the sketch, default") << "Label2" << false << 8.0;
    QTest::newRow("output box, default") << "Text3" << false << 8.0;
}

void TestForm1::fonts()
{
    QFETCH(QString, name);
    QFETCH(bool, song);
    QFETCH(double, points);
    Window w;
    const QFont font = w.get(name.toLatin1().constData())->font();
    // pointSizeF() gives -1 for a font sized in pixels, so this also requires that the size was
    // set in points.
    QCOMPARE(font.pointSizeF(), points);
    QCOMPARE(font.bold(), song);
    // Comparing the test's result with song works both ways: the family must be 宋体 where the row
    // says so and must not be where it does not.
    QCOMPARE(font.family() == QStringLiteral("宋体"), song);
    if (song) {
        // The family name stays "宋体"; an installed Song face stands in for its Chinese
        // characters.
        QTextLayout layout(QStringLiteral("频率"), font);
        // A QTextLayout has no glyph runs until a line has been created between beginLayout() and
        // endLayout(), so all three calls have to come before glyphRuns().
        layout.beginLayout();
        layout.createLine();
        layout.endLayout();
        // This is the face that really draws the characters, which can differ from the family the
        // font asks for. With no glyph run, value(0) gives an empty one whose family name is
        // empty, so the check below fails instead of the test crashing.
        const QString shown = layout.glyphRuns().value(0).rawFont().familyName();
        QVERIFY2(shown.contains(QStringLiteral("UMing"), Qt::CaseInsensitive) || shown.contains(QStringLiteral("CJK")),
                 qPrintable(shown));
    }
}

void TestForm1::labelsSizedToTheirText_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QPoint>("twips"); // where the label stays while it grows or shrinks
    QTest::newRow("frequency register label") << "Label1" << QPoint(3960, 360);
    QTest::newRow("duty register label") << "Label3" << QPoint(3960, 840);
    // The negative point marks a label whose position is not checked; its size still is.
    QTest::newRow("duty label in the sketch, 0% at start-up") << "Label2" << QPoint(-1, -1);
}

// Sized to the text in the font it is shown in: a size left over from another font cuts
// the text off or reaches under the register boxes.
void TestForm1::labelsSizedToTheirText()
{
    QFETCH(QString, name);
    QFETCH(QPoint, twips);
    Window w;
    const auto *label = qobject_cast<const QLabel *>(w.get(name.toLatin1().constData()));
    QVERIFY(label);
    // sizeHint() is what the label needs for its present text in its present font, so equality
    // rules out both cut text and a leftover larger size.
    QCOMPARE(label->size(), label->sizeHint());
    if (twips.x() >= 0)
        QCOMPARE(label->pos(), QPoint(int(twips.x() / 15.0 + 0.5), int(twips.y() / 15.0 + 0.5)));
}

// Compares the whole Tab order with a fixed list, then sends one real Tab key to see that the
// focus change also switches the register being edited.
void TestForm1::keyboardOrder()
{
    Window w;
    const QStringList order{"Text1",   "Text2",  "Slider1", "Picture1", "Text3",    "Check1",   "ViewPic",  "Option1",
                            "Option2", "Text4",  "Text5",   "Command1", "Command3", "Command2", "Command4", "Combo1",
                            "Check2",  "Check3", "Check4",  "Check5",   "Text6",    "Check6",   "Command5", "Text7",
                            "Text8",   "Text9",  "Text10",  "Option3",  "Option4",  "VScroll1", "HScroll1", "Text11"};
    QStringList chain;
    QWidget *widget = w.get("Text1");
    // nextInFocusChain() goes round in a circle through every widget of the window, including
    // frames and inner parts that are not in the list. The filter drops those and any repeat of a
    // name, and the walk ends when it is back at Text1. The test has to come after the step, as
    // the walk starts on the very widget that ends it.
    do {
        if (order.contains(widget->objectName()) && !chain.contains(widget->objectName()))
            chain << widget->objectName();
        widget = widget->nextInFocusChain();
    } while (widget != w.get("Text1"));
    QCOMPARE(chain, order);
    // A widget stays in the focus chain even if Tab skips it, so the right place in the chain is
    // not enough; the policy must accept Tab as well.
    for (const QString &name : order)
        QVERIFY2(w.get(name.toLatin1().constData())->focusPolicy() & Qt::TabFocus, qPrintable(name));

    // Tab from the frequency box selects the duty register.
    QTest::keyClick(w.get("Text1"), Qt::Key_Tab);
    QCOMPARE(QApplication::focusWidget(), w.get("Text2"));
    QVERIFY(w.highlighted("Text2"));
}

// Covers both ends and the middle of the range while the frequency register is selected. The
// highest register value that stays is 4093, which leaves a period of 4096 - 4093 = 3 ticks.
void TestForm1::frequencySlider_data()
{
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text1");
    QTest::addColumn<QString>("text10");
    QTest::addColumn<QString>("text10At4MHz");

    // 8 MHz and 4 MHz over 4096 - ATRHL ticks, the half rounded away from zero.
    QTest::newRow("4094 returns to 4093") << 4094 << 4093 << "FFD"
                                          << "2666666.67"
                                          << "1333333.33";
    QTest::newRow("4095 returns to 4093") << 4095 << 4093 << "FFD"
                                          << "2666666.67"
                                          << "1333333.33";
    // The box starts as "000", but a written value has no leading zeros. The test reaches 0 by way
    // of 5, so that the box really is written.
    QTest::newRow("0 shows 0, not 000") << 0 << 0 << "0"
                                        << "1953.13"
                                        << "976.56";
    QTest::newRow("1000") << 1000 << 1000 << "3E8"
                          << "2583.98"
                          << "1291.99";
}

void TestForm1::frequencySlider()
{
    QFETCH(int, target);
    QFETCH(int, position);
    QFETCH(QString, text1);
    QFETCH(QString, text10);
    QFETCH(QString, text10At4MHz);
    Window w;
    w.moveSlider(5); // so that every target is a change
    w.moveSlider(target);
    QCOMPARE(w.slider()->value(), position);
    QCOMPARE(w.text("Text1"), text1);
    QCOMPARE(w.form.registers().atrValue, int16_t(position));
    QCOMPARE(w.text("Text10"), text10);
    // The span now runs from the new frequency register to the untouched duty register.
    QCOMPARE(w.text("Text5"), QString::number((4095 - position) / 20.0, 'f', 2));
    QCOMPARE(w.text("Text2"), QStringLiteral("FFF"));
    QCOMPARE(w.form.registers().dcrValue, int16_t(4095));

    // The output frequency follows the counter frequency as it is typed.
    w.typeInto("Text9", "4000000");
    QCOMPARE(w.text("Text10"), text10At4MHz);
}

// One slider serves both registers. Selecting one changes the slider's range, and this test checks
// which register values may change along with it and which must not.
void TestForm1::selectingTheDutyRegister()
{
    Window w;
    w.moveSlider(1000);
    w.click("Text2");
    QVERIFY(w.highlighted("Text2"));
    QVERIFY(!w.highlighted("Text1"));
    QCOMPARE(w.caption("Label5"), QStringLiteral("3E8"));
    QCOMPARE(w.caption("Label6"), QStringLiteral("FFF"));
    QCOMPARE(w.slider()->minimum(), 1000);
    QCOMPARE(w.slider()->maximum(), 4095);
    // The thumb joins dcrValue (4095) as a duty edit, and the below-50% limit applies.
    QCOMPARE(w.slider()->value(), 2548);
    QCOMPARE(w.text("Text2"), QStringLiteral("9F4"));
    QCOMPARE(w.form.registers().dcrValue, int16_t(2548));
    QCOMPARE(w.caption("Label2"), QStringLiteral("50%")); // 1548 of 3096 ticks
    QCOMPARE(w.form.registers().atrValue, int16_t(1000)); // the frequency steps did not run
    QCOMPARE(w.text("Text1"), QStringLiteral("3E8"));

    // Selecting the frequency register again changes the range, not the position.
    w.click("Text1");
    QVERIFY(w.highlighted("Text1"));
    QCOMPARE(w.caption("Label5"), QStringLiteral("000"));
    QCOMPARE(w.slider()->minimum(), 0);
    // 2548 also lies within 0 to 4095, so the thumb has no reason to move. It now differs from the
    // frequency register, which stays at 1000 until the slider is really moved.
    QCOMPARE(w.slider()->value(), 2548);
    QCOMPARE(w.form.registers().atrValue, int16_t(1000));

    // At start-up, with the frequency register 0, the left end reads 0 and the first
    // selection gives 800 and 50% (2048 of 4096 ticks).
    Window fresh;
    fresh.click("Text2");
    QCOMPARE(fresh.caption("Label5"), QStringLiteral("0"));
    QCOMPARE(fresh.text("Text2"), QStringLiteral("800"));
    QCOMPARE(fresh.caption("Label2"), QStringLiteral("50%"));
    QCOMPARE(fresh.form.registers().dutyPercent, 50.0f);
    QCOMPARE(fresh.text("Text1"), QStringLiteral("000"));
}

void TestForm1::dutyLimit_data()
{
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("target");
    QTest::addColumn<int>("position");
    QTest::addColumn<QString>("text2");
    QTest::addColumn<QString>("label2");

    // Label2: DCRHL - ATRHL of 4096 - ATRHL ticks.
    QTest::newRow("min 0: 3000 stops at 2048") << 0 << 3000 << 2048 << "800"
                                               << "50%";
    QTest::newRow("min 0: 2047 kept") << 0 << 2047 << 2047 << "7FF"
                                      << "49.98%";
    QTest::newRow("min 1: top stops at 2048") << 1 << 4095 << 2048 << "800"
                                              << "49.99%";
    // 2049 would be exactly 50%, 2047 of 4094 ticks, and is still brought down by one; 2046 of
    // 4094 then reads 49.98%.
    QTest::newRow("min 2: 2049 stops at 2048") << 2 << 2049 << 2048 << "800"
                                               << "49.98%";
    QTest::newRow("min 1000: top stops at 2548") << 1000 << 4095 << 2548 << "9F4"
                                                 << "50%";
}

void TestForm1::dutyLimit()
{
    QFETCH(int, atr);
    QFETCH(int, target);
    QFETCH(int, position);
    QFETCH(QString, text2);
    QFETCH(QString, label2);
    Window w;
    // The frequency register has to be set first. After the click on Text2 the same slider moves
    // the duty register instead, and its minimum is the frequency register.
    w.moveSlider(atr);
    w.click("Text2");
    w.moveSlider(target);
    QCOMPARE(w.slider()->value(), position);
    QCOMPARE(w.text("Text2"), text2);
    QCOMPARE(w.form.registers().dcrValue, int16_t(position));
    QCOMPARE(w.caption("Label2"), label2);
    // For the last row this is (2548 - 1000) / 20 = 77.40.
    QCOMPARE(w.text("Text5"), QString::number((position - atr) / 20.0, 'f', 2));
}

// Same steps as with the limit, but Check1 is unticked first, so the duty register may take the
// whole range from 0 to 4095.
void TestForm1::dutyWithoutLimit()
{
    Window w;
    w.click("Check1"); // unticked while the frequency register is selected: nothing else changes
    QVERIFY(!w.checked("Check1"));
    QCOMPARE(w.slider()->value(), 0);
    QCOMPARE(w.text("Text10"), QStringLiteral("1953.13"));

    w.click("Text2"); // the thumb joins dcrValue 4095
    QCOMPARE(w.slider()->value(), 4095);
    QCOMPARE(w.text("Text2"), QStringLiteral("FFF"));
    QCOMPARE(w.form.registers().dutyPercent, 99.98f); // 4095 of 4096 ticks
    QCOMPARE(w.caption("Label2"), QStringLiteral("99.98%"));
    auto *sketch = w.get("Picture1");
    // The high part of the period is drawn to scale: 4095 of 4096 ticks on 1200 twips, starting at
    // x = 240, ends just short of 1440. The cast to float matches the type of x2().
    QCOMPARE(sketch->findChild<LineShape *>("Line1")->x2(), float(240 + 4095 * 1200.0 / 4096));

    w.moveSlider(0);
    QCOMPARE(w.text("Text2"), QStringLiteral("0"));
    QCOMPARE(w.caption("Label2"), QStringLiteral("0%"));
    QCOMPARE(w.text("Text5"), QStringLiteral("0.00"));
    // At 0% the high part has no length, so Line1 ends where it starts, and Line3 stands at that
    // same x from y = 240 to y = 1080.
    QCOMPARE(sketch->findChild<LineShape *>("Line1")->x2(), 240.0f);
    QCOMPARE(sketch->findChild<LineShape *>("Line3")->line(), QLineF(240, 240, 240, 1080));
}

// Ticking Check1 while the duty register is selected sends the slider to its minimum, whatever the
// value was. Unticking it, or using it while the frequency register is selected, leaves the slider
// alone.
void TestForm1::check1Release()
{
    Window w;
    w.click("Check1"); // released in frequency mode: nothing
    w.click("Check1");
    QCOMPARE(w.slider()->value(), 0);
    QCOMPARE(w.text("Text1"), QStringLiteral("000"));

    w.click("Text2");
    QCOMPARE(w.slider()->value(), 2048);
    w.click("Check1"); // unticked: the duty register stays
    QCOMPARE(w.slider()->value(), 2048);
    w.moveSlider(3000);
    // The value goes to the minimum, 0 here, and is not merely trimmed to the limit of 2048.
    w.click("Check1"); // ticked again: back to the minimum
    QCOMPARE(w.slider()->value(), 0);
    QCOMPARE(w.form.registers().dcrValue, int16_t(0));
    QCOMPARE(w.text("Text2"), QStringLiteral("0"));
    QCOMPARE(w.form.registers().dutyPercent, 0.0f);
    QCOMPARE(w.caption("Label2"), QStringLiteral("0%"));
    QCOMPARE(w.text("Text5"), QStringLiteral("0.00"));
    QCOMPARE(w.text("Text10"), QStringLiteral("1953.13"));

    // A press on the box released outside it leaves the value as it was and still counts.
    w.moveSlider(1000);
    QTest::mousePress(w.get("Check1"), Qt::LeftButton);
    // The point is relative to the box, so -40 lies to its left. Qt does not toggle a box on such
    // a release, which is why Check1 is still ticked while the slider goes back to 0.
    QTest::mouseRelease(w.get("Check1"), Qt::LeftButton, {}, QPoint(-40, 40));
    QVERIFY(w.checked("Check1"));
    QCOMPARE(w.slider()->value(), 0);

    // Keyboard toggles run the same rule.
    w.moveSlider(1000);
    w.pressSpace("Check1");
    // The first space unticks the box and the value stays; only the second one, which ticks it,
    // brings the slider back to 0.
    QCOMPARE(w.slider()->value(), 1000);
    w.pressSpace("Check1");
    QVERIFY(w.checked("Check1"));
    QCOMPARE(w.slider()->value(), 0);
}

// The frequency register may be raised above the duty register, which makes the span negative.
// Selecting the duty register afterwards lifts it to the frequency register, since the slider's
// minimum is now 3000.
void TestForm1::raiseRuleAfterFrequencyAboveDuty()
{
    Window w;
    w.click("Text2");
    w.click("Check1"); // no limit from here on
    w.moveSlider(2000);
    QCOMPARE(w.form.registers().dcrValue, int16_t(2000));
    w.click("Text1");
    w.moveSlider(3000);
    QCOMPARE(w.form.registers().atrValue, int16_t(3000));
    // (2000 - 3000) / 20 = -50.00. The negative span is shown as it is, and the duty register is
    // not touched until it is selected.
    QCOMPARE(w.text("Text5"), QStringLiteral("-50.00"));

    w.click("Text2");
    QCOMPARE(w.form.registers().dcrValue, int16_t(3000));
    QCOMPARE(w.text("Text2"), QStringLiteral("BB8"));
    QCOMPARE(w.caption("Label5"), QStringLiteral("BB8"));
    QCOMPARE(w.slider()->minimum(), 3000);
    QCOMPARE(w.slider()->value(), 3000);
}

// The interval is 4095 / (count - 1). Counts of 1 and 0 and texts that are no number leave the old
// figure standing, as they give no usable number of gaps.
void TestForm1::sampleIntervalFollowsCount_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("text5");

    QTest::newRow("1 keeps it") << "1"
                                << "204.75";
    QTest::newRow("0 keeps it") << "0"
                                << "204.75";
    QTest::newRow("empty keeps it") << ""
                                    << "204.75";
    QTest::newRow("no number keeps it") << "abc"
                                        << "204.75";
    QTest::newRow("3") << "3"
                       << "2047.50";
    // 4095 / 1.5 = 2730. While the box is being typed in, the count is taken as it stands,
    // fraction included.
    QTest::newRow("unrounded 2.5") << "2.5"
                                   << "2730.00";
}

void TestForm1::sampleIntervalFollowsCount()
{
    QFETCH(QString, typed);
    QFETCH(QString, text5);
    Window w;
    // The focus stays in Text4, so the rule that turns the count into an odd whole number has not
    // run yet; sampleCountRule covers that.
    w.typeInto("Text4", typed);
    QCOMPARE(w.text("Text4"), typed);
    QCOMPARE(w.text("Text5"), text5);
}

void TestForm1::sketchFollowsTheRegisters()
{
    // One period of 4096 - ATRHL ticks is 1200 twips from x = 240, high for DCRHL - ATRHL.
    Window w;
    auto *line1 = w.get("Picture1")->findChild<LineShape *>("Line1");
    QCOMPARE(line1->line(), QLineF(240, 240, float(240 + 4095 * 1200.0 / 4096), 240)); // start-up
    w.click("Text2");                                                                  // 2048, the below-50% limit
    QCOMPARE(line1->x2(), 840.0f);
    w.click("Text1");
    w.moveSlider(1000); // a shorter period, the same duty register
    // The same duty register of 2048 now leaves 2048 - 1000 = 1048 high ticks in a period of 3096,
    // which is 33.85%.
    QCOMPARE(line1->x2(), float(240 + 1048 * 1200.0 / 3096));
    QCOMPARE(w.caption("Label2"), QStringLiteral("33.85%"));
}

// Warnings and the refusal are separate: a duty outside 25% to 75% or an interval below 10 only
// adds a message, while a missing choice between Option1 and Option2 leaves Command2 disabled. The
// messages are expected in the order duty, interval, refusal.
void TestForm1::plausibility_data()
{
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("duty"); // -1: the duty register is not touched
    QTest::addColumn<QString>("option");
    QTest::addColumn<QStringList>("messages");
    QTest::addColumn<bool>("generate");

    const QString interval = notice("采样间隔太短,影响数据有效性,建议不要小于 10");
    const QString refusal = notice("请确认 数表单位类型 或 采样点数");
    QTest::newRow("start-up: duty warning, then refused")
        << 0 << -1 << "" << QStringList{kDutyWarning, refusal} << false;
    QTest::newRow("half wave") << 0 << -1 << "Option1" << QStringList{kDutyWarning} << true;
    QTest::newRow("full wave with a count") << 0 << -1 << "Option2" << QStringList{kDutyWarning} << true;
    // Duty: DCRHL - ATRHL of 4096 - ATRHL ticks.
    QTest::newRow("duty 25.00 passes") << 0 << 1024 << "Option1" << QStringList{} << true;
    QTest::newRow("duty 24.98 warns") << 0 << 1023 << "Option1" << QStringList{kDutyWarning} << true;
    QTest::newRow("duty 75.00 passes") << 0 << 3072 << "Option1" << QStringList{} << true;
    QTest::newRow("duty 75.02 warns") << 0 << 3073 << "Option1" << QStringList{kDutyWarning} << true;
    // 3071 of 4095 ticks is 74.99%. The same duty register of 3072 gives exactly 75% with the
    // frequency register at 0, so the percentage has to be worked out on the shortened period.
    QTest::newRow("duty 74.99 of a shorter period passes") << 1 << 3072 << "Option1" << QStringList{} << true;
    // 200 / 20 = 10.00 is just long enough and 199 / 20 = 9.95 is not. Both are under 5% duty, so
    // the duty warning comes along in either row.
    QTest::newRow("interval 10.00 passes") << 0 << 200 << "Option1" << QStringList{kDutyWarning} << true;
    QTest::newRow("interval 9.95 warns") << 0 << 199 << "Option1" << QStringList{kDutyWarning, interval} << true;
    QTest::newRow("interval warning, then refused")
        << 0 << 199 << "" << QStringList{kDutyWarning, interval, refusal} << false;
}

void TestForm1::plausibility()
{
    QFETCH(int, atr);
    QFETCH(int, duty);
    QFETCH(QString, option);
    QFETCH(QStringList, messages);
    QFETCH(bool, generate);
    Window w;
    // Rows with -1 keep the start-up duty of 99.98%, which is why they expect the duty warning.
    if (duty >= 0) {
        w.click("Check1"); // no below-50% limit
        w.moveSlider(atr);
        w.click("Text2");
        w.moveSlider(duty);
    }
    if (!option.isEmpty())
        w.click(option.toLatin1().constData());
    w.click("Command1");
    QCOMPARE(w.messages, messages);
    QCOMPARE(w.enabled("Command2"), generate);
    // A failed final test never disables what an earlier check enabled.
    if (generate) {
        // Repeats the check with the other of the two options chosen; Command2 must still be
        // enabled afterwards.
        w.click(option == "Option1" ? "Option2" : "Option1");
        w.messages.clear();
        w.click("Command1");
        QVERIFY(w.enabled("Command2"));
    }
}

// When the focus leaves Text4 the count becomes an odd whole number from 3 to 32767: an even one
// goes up by one, and empty, wrong or too small input becomes 3.
void TestForm1::sampleCountRule_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("result");
    QTest::addColumn<QString>("text5");

    QTest::newRow("20 -> 21") << "20"
                              << "21"
                              << "204.75";
    QTest::newRow("empty -> 3") << ""
                                << "3"
                                << "2047.50";
    QTest::newRow("no number -> 3") << "abc"
                                    << "3"
                                    << "2047.50";
    QTest::newRow("2 -> 3") << "2"
                            << "3"
                            << "2047.50";
    QTest::newRow("7 stays") << "7"
                             << "7"
                             << "682.50";
    QTest::newRow("-4 -> 3") << "-4"
                             << "3"
                             << "2047.50";
    QTest::newRow("20.5 -> 21") << "20.5"
                                << "21"
                                << "204.75";
    // 21.5 first rounds to 22 and then goes up to the next odd number; cutting off the fraction
    // would have given 21. The interval is 4095 / 22 = 186.14.
    QTest::newRow("21.5 -> 23") << "21.5"
                                << "23"
                                << "186.14";
    // 32767 is the largest value of a signed 16-bit number and already odd. The interval is 4095 /
    // 32766, shown as 0.12.
    QTest::newRow("40000 -> 32767") << "40000"
                                    << "32767"
                                    << "0.12";
}

void TestForm1::sampleCountRule()
{
    QFETCH(QString, typed);
    QFETCH(QString, result);
    QFETCH(QString, text5);
    Window w;
    w.typeInto("Text4", typed);
    w.click("Text7"); // the focus moves to another control
    QCOMPARE(w.text("Text4"), result);
    // The interval must follow the corrected count, not the typed one: "20" would have given 4095
    // / 19 = 215.53.
    QCOMPARE(w.text("Text5"), text5);
}

// The correction of Text4 belongs to moving on to another control. Opening a menu or showing a
// message box also takes the focus away, yet the typed "20" has to survive both.
void TestForm1::sampleCountRuleNotOnMenuOrMessage()
{
    Window w;
    w.typeInto("Text4", "20");
    w.chooseMenu("evaluate"); // the menu takes the focus for a while; it is no other control
    QCOMPARE(w.messages, QStringList{notice("请先生成数据")});
    QCOMPARE(w.text("Text4"), QStringLiteral("20"));

    // A real message box takes the focus into its own window.
    int shown = 0;
    // This sink replaces the one that collects texts in w.messages, so the second refusal is
    // counted in shown instead.
    w.form.setMessageSink([&](const QString &caption, const QString &text) {
        QMessageBox box(QMessageBox::Warning, caption, text, QMessageBox::Ok, &w.form);
        // Queued before exec(), which blocks in its own event loop; the timer fires inside that
        // loop and presses Enter to close the box. Without it the test would hang.
        QTimer::singleShot(0, &box, [&box] { QTest::keyClick(&box, Qt::Key_Enter); });
        ++shown;
        box.exec();
    });
    w.chooseMenu("evaluate");
    QCOMPARE(shown, 1);
    QCOMPARE(w.text("Text4"), QStringLiteral("20"));

    // Back in the window, moving to another control still applies the rule.
    w.form.activateWindow();
    QVERIFY(QTest::qWaitForWindowActive(&w.form));
    // The window system activates windows in its own time, so both this line and the one above
    // wait rather than check once. The focus has to be back in Text4 before the click, or there
    // would be no leaving of that box to test.
    QTRY_COMPARE(QApplication::focusWidget(), w.get("Text4"));
    w.click("Text7");
    QCOMPARE(w.text("Text4"), QStringLiteral("21"));
}

// Text8 shows the address in hexadecimal as a 32-bit number: -1 appears as FFFFFFFF, an empty box
// counts as 0, and 2147483648, one more than the largest signed 32-bit number, gives a text
// instead of digits.
void TestForm1::startAddressEcho_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("hex");

    QTest::newRow("64000") << "64000"
                           << "FA00";
    QTest::newRow("cleared") << ""
                             << "0";
    QTest::newRow("-1") << "-1"
                        << "FFFFFFFF";
    QTest::newRow("beyond 32 bits") << "2147483648"
                                    << "超出范围";
}

void TestForm1::startAddressEcho()
{
    QFETCH(QString, typed);
    QFETCH(QString, hex);
    Window w;
    // Text7 already holds 64000 at start-up. Going through 1 first makes sure that Text8 is really
    // rewritten, also in the row that types 64000.
    w.typeInto("Text7", "1");
    QCOMPARE(w.text("Text8"), QStringLiteral("1"));
    w.typeInto("Text7", typed);
    QCOMPARE(w.text("Text8"), hex);
}

// At least one of Check4 and Check5 stays ticked. Clearing the second one does not hand the tick
// to the other box: the box just cleared is ticked again, so the order of the actions decides the
// result.
void TestForm1::previewLineKinds_data()
{
    QTest::addColumn<QStringList>("actions"); // m: mouse click, k: keyboard toggle; 4 or 5: the box
    QTest::addColumn<bool>("dividers");
    QTest::addColumn<bool>("envelope");

    QTest::newRow("envelope cleared by mouse") << QStringList{"m5"} << true << false;
    QTest::newRow("then dividers cleared: dividers come back") << QStringList{"m5", "m4"} << true << false;
    QTest::newRow("dividers cleared by mouse") << QStringList{"m4"} << false << true;
    QTest::newRow("then envelope cleared: envelope comes back") << QStringList{"m4", "m5"} << false << true;
    QTest::newRow("keyboard applies the rule too") << QStringList{"k4", "k5"} << false << true;
    QTest::newRow("keyboard, envelope first") << QStringList{"k5", "k4"} << true << false;
    QTest::newRow("keyboard, then mouse") << QStringList{"k4", "m5"} << false << true;
}

void TestForm1::previewLineKinds()
{
    QFETCH(QStringList, actions);
    QFETCH(bool, dividers);
    QFETCH(bool, envelope);
    Window w;
    for (const QString &action : actions) {
        // The last character of an action picks the box and the first the way it is operated, so
        // "m5" clicks Check5 and "k4" presses space on Check4.
        const QByteArray box = action.endsWith('4') ? "Check4" : "Check5";
        if (action.startsWith('m'))
            w.click(box.constData());
        else
            w.pressSpace(box.constData());
    }
    QCOMPARE(w.checked("Check4"), dividers);
    QCOMPARE(w.checked("Check5"), envelope);
}

// A double click switches the output box between read-only and editable, and each further one
// switches it back.
void TestForm1::outputBoxDoubleClick()
{
    Window w;
    auto *output = w.get<QPlainTextEdit>("Text3");
    // QPlainTextEdit is a scroll area, so mouse events go to its viewport, while key events go to
    // the widget itself.
    QTest::mouseDClick(output->viewport(), Qt::LeftButton);
    QVERIFY(!output->isReadOnly());
    QTest::keyClicks(output, "typed");
    QCOMPARE(w.form.outputText(), QStringLiteral("typed"));
    // Tab still moves on to the next control, as in every other box.
    QTest::keyClick(output, Qt::Key_Tab);
    // Check1 follows Text3 in the order checked by keyboardOrder. The text compared next shows
    // that no tab character was put in.
    QCOMPARE(QApplication::focusWidget(), w.get("Check1"));
    QCOMPARE(w.form.outputText(), QStringLiteral("typed"));
    QTest::mouseDClick(output->viewport(), Qt::LeftButton);
    QVERIFY(output->isReadOnly());
}

// The boxes with false are those that only display figures or are set by the slider; the four with
// true are the ones the user types in. startUp() checks the same split through isReadOnly().
void TestForm1::inputMethodOnlyWhereTypingIs_data()
{
    QTest::addColumn<QString>("box");
    QTest::addColumn<bool>("takesText");
    for (const char *name : {"Text1", "Text2", "Text5", "Text6", "Text8", "Text10"})
        QTest::newRow(name) << QString::fromLatin1(name) << false;
    for (const char *name : {"Text4", "Text7", "Text9", "Text11"})
        QTest::newRow(name) << QString::fromLatin1(name) << true;
}

// A Chinese input method commits its text to the focused box through input-method events,
// not key presses: read-only boxes must refuse it as they refuse typing.
void TestForm1::inputMethodOnlyWhereTypingIs()
{
    QFETCH(QString, box);
    QFETCH(bool, takesText);
    Window w;
    auto *edit = w.get<QLineEdit>(box.toLatin1().constData());
    QTest::mouseClick(edit, Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), edit);
    // Puts the cursor at the end and drops any selection, so that an accepted "5" is appended and
    // does not replace the text; the comparison at the end relies on that.
    edit->end(false);
    const QString before = edit->text();

    QInputMethodQueryEvent query(Qt::ImEnabled);
    QApplication::sendEvent(edit, &query);
    // An input method asks a widget with this query whether it takes text at all. The commit below
    // is sent whatever the answer, as refusing the query and ignoring the text are two separate
    // things.
    QCOMPARE(query.value(Qt::ImEnabled).toBool(), takesText);

    QInputMethodEvent commit(QString(), {});
    commit.setCommitString(QStringLiteral("5"));
    QApplication::sendEvent(edit, &commit);
    QCOMPARE(edit->text(), takesText ? before + QStringLiteral("5") : before);
}

void TestForm1::outputBoxTakesInputMethodOnlyWhenEditable_data()
{
    QTest::addColumn<int>("doubleClicks");
    QTest::addColumn<bool>("takesText");
    QTest::newRow("read-only listing") << 0 << false;
    QTest::newRow("made editable") << 1 << true;
    QTest::newRow("read-only again") << 2 << false;
}

// The listing that saving writes must not take a Chinese input method's text while it is
// read-only, any more than it takes key presses; made editable, it takes it.
void TestForm1::outputBoxTakesInputMethodOnlyWhenEditable()
{
    QFETCH(int, doubleClicks);
    QFETCH(bool, takesText);
    Window w;
    // Runs as far as the generated listing, so that there is text in the box which could be
    // damaged.
    w.runUpTo("Command2");
    auto *text3 = w.get<QPlainTextEdit>("Text3");
    for (int i = 0; i < doubleClicks; ++i)
        QTest::mouseDClick(text3->viewport(), Qt::LeftButton);
    // Gives the box the focus in the row without a double click as well.
    QTest::mouseClick(text3->viewport(), Qt::LeftButton);
    QCOMPARE(QApplication::focusWidget(), text3);
    // Moving the cursor also clears a selection the clicks may have left, so accepted text lands
    // in front of the listing and replaces nothing.
    text3->moveCursor(QTextCursor::Start);
    const QString before = text3->toPlainText();

    QInputMethodQueryEvent query(Qt::ImEnabled);
    QApplication::sendEvent(text3, &query);
    QCOMPARE(query.value(Qt::ImEnabled).toBool(), takesText);

    // Text still being composed is not part of the document, so only the commit that follows may
    // show up in toPlainText().
    QInputMethodEvent composing(QStringLiteral("shu"), {});
    QApplication::sendEvent(text3, &composing);
    QInputMethodEvent commit(QString(), {});
    commit.setCommitString(QStringLiteral("数据"));
    QApplication::sendEvent(text3, &commit);
    QCOMPARE(text3->toPlainText(), takesText ? QStringLiteral("数据") + before : before);
}

void TestForm1::formulaChoiceChangesNothing()
{
    Window w;
    w.runUpTo("Command2");
    // Gathers the texts of the named line edits and of the labels, the output, the size of the
    // table and the enabled buttons into one list. It reads the table without asking whether there
    // is one, so it may be called only after Command2 has generated it.
    auto snapshot = [&w] {
        QStringList texts;
        for (const QLineEdit *box : w.form.findChildren<QLineEdit *>())
            if (!box->objectName().isEmpty())
                texts << box->objectName() + QLatin1Char('=') + box->text();
        for (const QLabel *label : w.form.findChildren<QLabel *>())
            texts << label->objectName() + QLatin1Char('=') + label->text();
        texts << w.form.outputText() << QString::number(w.form.table()->entries.size())
              << w.enabledButtons().join(QLatin1Char(','));
        return texts;
    };
    const QStringList before = snapshot();
    auto *combo = w.get<QComboBox>("Combo1");
    combo->setFocus(Qt::TabFocusReason);
    QTest::keyClick(combo, Qt::Key_Down);
    QCOMPARE(combo->currentText(), QStringLiteral("Y=K·X  (线性)"));
    QCOMPARE(snapshot(), before);
    // The one duty warning comes from the check during the run; choosing a formula adds no
    // message.
    QCOMPARE(w.messages, QStringList{kDutyWarning});
}

// Walks through the whole chain: each button, once used, is disabled and enables the next, while
// Command1 stays enabled throughout. The scroll bars appear with the preview and not before.
void TestForm1::buttonOrderThroughARun()
{
    Window w;
    QCOMPARE(w.enabledButtons(), QStringList{"Command1"});
    // Without Option1 or Option2 the check would refuse and Command2 would stay disabled.
    w.click("Option1");
    w.click("Command1");
    QCOMPARE(w.enabledButtons(), (QStringList{"Command1", "Command2"}));
    w.click("Command2");
    QCOMPARE(w.enabledButtons(), (QStringList{"Command1", "Command3"}));
    QVERIFY(w.form.table().has_value());
    QVERIFY(!w.get("HScroll1")->isVisible());
    w.click("Command3");
    QCOMPARE(w.enabledButtons(), (QStringList{"Command1", "Command4"}));
    QVERIFY(w.get("HScroll1")->isVisible() && w.get("VScroll1")->isVisible());
    w.click("Command4");
    QCOMPARE(w.enabledButtons(), (QStringList{"Command1", "Command5"}));
    QCOMPARE(w.form.outputText(), kStartUpSource);
    // Arranged ahead of the click that brings the popup up. Dismissing it with Escape still uses
    // up the Command5 step: afterwards only Command1 is enabled.
    Window::closeNextPopupWithEscape();
    w.click("Command5");
    QCOMPARE(w.enabledButtons(), QStringList{"Command1"});

    // A new table needs the plausibility check again; the scroll bars stay.
    w.click("Command1");
    QCOMPARE(w.enabledButtons(), (QStringList{"Command1", "Command2"}));
    w.click("Command2");
    QCOMPARE(w.enabledButtons(), (QStringList{"Command1", "Command3"}));
    QVERIFY(w.get("HScroll1")->isVisible() && w.get("VScroll1")->isVisible());
    // One duty warning for each of the two clicks on Command1; the other steps report nothing.
    QCOMPARE(w.messages, (QStringList{kDutyWarning, kDutyWarning}));
}

void TestForm1::listingAfterGenerate_data()
{
    QTest::addColumn<bool>("symmetric");
    QTest::newRow("strictly symmetric") << true;
    QTest::newRow("plain") << false;
}

void TestForm1::listingAfterGenerate()
{
    QFETCH(bool, symmetric);
    Window w;
    // Check6 is ticked at start-up, so one click gives the plain variant.
    if (!symmetric)
        w.click("Check6");
    w.runUpTo("Command2");
    QCOMPARE(w.form.outputText(), startUpListing(symmetric));
    QCOMPARE(w.get<QPlainTextEdit>("Text3")->document()->blockCount(), 22); // 21 rows, then the empty end
    QCOMPARE(w.form.table()->entries.size(), size_t(21));
    // The last of the 21 entries, index 20, tells the variants apart: the symmetric table comes
    // back to exactly 0, the plain one ends at 7.
    QCOMPARE(w.form.table()->entries.at(20), int16_t(symmetric ? 0 : 7));
}

// Takes the largest count the window accepts and checks that the output box is filled with a
// single change. Writing row by row would lay the document out 32767 times.
void TestForm1::largestListingInOneStep()
{
    Window w;
    w.typeInto("Text4", "32767");
    w.click("Option1");
    w.click("Command1");
    auto *output = w.get<QPlainTextEdit>("Text3");
    int changes = 0;
    connect(output, &QPlainTextEdit::textChanged, output, [&changes] { ++changes; });
    w.click("Command2");
    QCOMPARE(changes, 1);
    // 32767 rows, each closed by a line end, and the empty block after the last one.
    QCOMPARE(output->document()->blockCount(), 32768);
    const QString text = w.form.outputText();
    QVERIFY(text.startsWith(QStringLiteral("FA00  000  0.0000  ")));
    QCOMPARE(text.count(QStringLiteral("\r\n")), 32767);
    // Looks for a line feed without a carriage return before it. The pattern needs one character
    // in front, so it could not see a line feed at the very start, but the startsWith() check
    // above rules that out.
    QVERIFY(!text.contains(QRegularExpression(QStringLiteral("[^\r]\n"))));
}

// Follows the "evaluate" menu item through its outcomes: no table yet, a table that fits the
// count, and counts that do not fit it.
void TestForm1::validityTest()
{
    Window w;
    w.chooseMenu("evaluate");
    QCOMPARE(w.messages, QStringList{notice("请先生成数据")});

    w.runUpTo("Command2");
    // Removes the duty warning of the run, so that the next comparison sees only the result of the
    // test. Each recorded message is the caption and the text joined by a bar.
    w.messages.clear();
    w.chooseMenu("evaluate");
    QCOMPARE(w.messages, QStringList{"消息|数据有效性为100.00"});

    // A count raised past the table, or 0, is refused without reading the table.
    w.typeInto("Text4", "43");
    w.click("Text7");
    w.messages.clear();
    w.chooseMenu("evaluate");
    QCOMPARE(w.messages, QStringList{notice(kCountMismatch)});
    w.typeInto("Text4", "0");
    w.messages.clear();
    w.chooseMenu("evaluate");
    QCOMPARE(w.messages, QStringList{notice(kCountMismatch)});
    // The focus never left Text4, so the count rule has not turned the 0 into 3, and the refusal
    // really was given for 0.
    QCOMPARE(w.text("Text4"), QStringLiteral("0"));
}

// A refused step must leave everything as it was: no table or text half written, and the same
// button still enabled, so that the user can correct the input and press it again.
void TestForm1::refusalsChangeNothing()
{
    // A start address whose listing rows leave 32 bits.
    Window w;
    // The largest signed 32-bit number. It is a valid address for the first row, but the rows
    // after it would go beyond.
    w.typeInto("Text7", "2147483647");
    w.runUpTo("Command2");
    QCOMPARE(w.messages, (QStringList{kDutyWarning, notice("内存起始地址超出范围")}));
    QVERIFY(!w.form.table());
    QVERIFY(w.form.outputText().isEmpty());
    QCOMPARE(w.enabledButtons(), (QStringList{"Command1", "Command2"}));

    // The source refuses an address comment beyond 32 bits, and a count past the table.
    Window v;
    v.runUpTo("Command3");
    const QString listing = v.form.outputText();
    v.messages.clear();
    // Only 7 below the largest signed 32-bit number, so the first addresses still fit and the
    // later ones of the 21 entries do not.
    v.typeInto("Text7", "2147483640");
    v.click("Command4");
    QCOMPARE(v.messages, QStringList{notice("内存起始地址超出范围")});
    // The address is put right before the count is made wrong, so the second refusal can only be
    // about the count.
    v.typeInto("Text7", "64000");
    v.typeInto("Text4", "43");
    v.click("Command4");
    QCOMPARE(v.messages.last(), notice(kCountMismatch));
    // Neither refusal has replaced the listing, and Command4 is still enabled for the next try.
    QCOMPARE(v.form.outputText(), listing);
    QCOMPARE(v.enabledButtons(), (QStringList{"Command1", "Command4"}));
    v.typeInto("Text4", "21");
    v.click("Command4");
    // With both inputs put back, the source is the same as after a run without refusals, so the
    // failed attempts left nothing behind in the state.
    QCOMPARE(v.form.outputText(), kStartUpSource);
}

// Tests only that the window is gone after the menu item; the test program itself goes on running.
void TestForm1::exitEndsTheProgram()
{
    Window w;
    w.chooseMenu("exitpro");
    QVERIFY(!w.form.isVisible());
}

// Supplies main() with the application object the widgets need. The moc file has to be included
// below because the class with Q_OBJECT is defined in this source file and not in a header.
QTEST_MAIN(TestForm1)
#include "tst_form1.moc"
