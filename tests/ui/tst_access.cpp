// What a screen reader is told about the real window, asked through Qt's accessibility
// interfaces in the process (tst_atspi reads the same through AT-SPI): the names of the
// controls, the roles and descriptions of the pictures, the slider's register and value as
// the user changes them, and the events that tell a reader they changed.
#include "tests/ui/windowfixture.h"

#include "ui/analysis/analysisdialog.h"

#include <QAccessible>
#include <QAccessibleValueInterface>
#include <QSizeGrip>
#include <QSpinBox>

namespace {

QAccessibleInterface *reader(QWidget *widget)
{
    QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(widget);
    if (!iface)
        qFatal("no accessible interface for %s", qPrintable(widget->objectName()));
    return iface;
}

QString told(QWidget *widget, QAccessible::Text text)
{
    return reader(widget)->text(text);
}

} // namespace

class TestAccess : public QObject {
    Q_OBJECT
private slots:
    void controlsNamedByTheirLabels_data();
    void controlsNamedByTheirLabels();
    void sliderTellsRegister_data();
    void sliderTellsRegister();
    void previewTellsWhatIsDrawn();
    void analysisPlotsTellTitleAndFigure();
    void resultsAreReadAndSelectable_data();
    void resultsAreReadAndSelectable();
    void refusedFieldIsToldInvalid();
    void outputBoxTypingFollowsItsEditing();
    void charactersPlacedOnTheScreen_data();
    void charactersPlacedOnTheScreen();
    void spinBoxSetAndSteppedByReader();
};

void TestAccess::controlsNamedByTheirLabels_data()
{
    QTest::addColumn<QString>("control");
    QTest::addColumn<int>("role");
    QTest::addColumn<QString>("name");

    const int text = QAccessible::EditableText;
    QTest::newRow("Text9") << "Text9" << text << "PWM计数器频率(HZ)";
    QTest::newRow("Text10") << "Text10" << text << "PWM输出频率  (HZ)";
    QTest::newRow("Text1") << "Text1" << text << "频率寄存器(ATRHL)";
    QTest::newRow("Text2") << "Text2" << text << "占空比寄存器(DCRHL)";
    QTest::newRow("Text7") << "Text7" << text << "内存起始地址";
    QTest::newRow("Text8") << "Text8" << text << "内存起始地址(十六进制)";
    QTest::newRow("Text3") << "Text3" << text << "输出文本框";
    QTest::newRow("Text4") << "Text4" << text << "采样点数(为奇数)";
    QTest::newRow("Text5") << "Text5" << text << "采样间隔(建议不能太小)";
    QTest::newRow("Text6") << "Text6" << text << "X轴周期长度：";
    QTest::newRow("Text11") << "Text11" << text << "Y轴周期长度：";
    // By its name, not by its text " 函数公式" as Qt's own combo interface tells it on Linux.
    QTest::newRow("Combo1") << "Combo1" << int(QAccessible::ComboBox) << "函数公式";
    QTest::newRow("HScroll1") << "HScroll1" << int(QAccessible::ScrollBar) << "X轴周期长度";
    QTest::newRow("VScroll1") << "VScroll1" << int(QAccessible::ScrollBar) << "Y轴周期长度";
    QTest::newRow("Picture1") << "Picture1" << int(QAccessible::Graphic) << "占空比示意图";
    QTest::newRow("ViewPic") << "ViewPic" << int(QAccessible::Graphic) << "波形预览";
    // %1: what the frequency register's box shows.
    QTest::newRow("Slider1 at start-up") << "Slider1" << int(QAccessible::Slider) << "频率寄存器(ATRHL) %1";
}

void TestAccess::controlsNamedByTheirLabels()
{
    QFETCH(QString, control);
    QFETCH(int, role);
    QFETCH(QString, name);
    Window w;
    QWidget *widget = w.get(control.toLatin1().constData());
    QCOMPARE(int(reader(widget)->role()), role);
    QCOMPARE(told(widget, QAccessible::Name), name.contains(QLatin1String("%1")) ? name.arg(w.text("Text1")) : name);
}

void TestAccess::sliderTellsRegister_data()
{
    QTest::addColumn<QStringList>("steps"); // a box's name clicks it, a number moves the thumb
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("range");

    QTest::newRow("duty box selected") << QStringList{"Text2"} << "占空比寄存器(DCRHL) 800"
                                       << "800"
                                       << "范围 0 至 FFF（十六进制）";
    QTest::newRow("duty 1000") << QStringList{"Text2", "1000"} << "占空比寄存器(DCRHL) 3E8"
                               << "3E8"
                               << "范围 0 至 FFF（十六进制）";
    QTest::newRow("duty beyond half, kept at 800") << QStringList{"Text2", "3000"} << "占空比寄存器(DCRHL) 800"
                                                   << "800"
                                                   << "范围 0 至 FFF（十六进制）";
    QTest::newRow("frequency 4095, kept at FFD") << QStringList{"4095"} << "频率寄存器(ATRHL) FFD"
                                                 << "FFD"
                                                 << "范围 000 至 FFF（十六进制）";
    // 小于50%: half of 1000 to 4095 is 1547.5 above 1000, kept at 2548.
    QTest::newRow("frequency 1000, then the duty box") << QStringList{"1000", "Text2"} << "占空比寄存器(DCRHL) 9F4"
                                                       << "9F4"
                                                       << "范围 3E8 至 FFF（十六进制）";
    QTest::newRow("back to the frequency box")
        << QStringList{"1000", "Text2", "3000", "Text1"} << "频率寄存器(ATRHL) 3E8"
        << "3E8"
        << "范围 000 至 FFF（十六进制）";
}

// The slider says which register it edits, and that register's value in hexadecimal as its
// box shows it; its colour alone told it before. The sketch tells the duty percentage.
void TestAccess::sliderTellsRegister()
{
    QFETCH(QStringList, steps);
    QFETCH(QString, name);
    QFETCH(QString, value);
    QFETCH(QString, range);
    Window w;
    for (const QString &step : steps) {
        bool number = false;
        const int position = step.toInt(&number);
        if (number)
            w.moveSlider(position);
        else
            w.click(step.toLatin1().constData());
    }
    QSlider *slider = w.slider();
    QCOMPARE(told(slider, QAccessible::Name), name);
    QCOMPARE(told(slider, QAccessible::Value), value);
    QCOMPARE(told(slider, QAccessible::Description), range);
    // The number a reader sets and reads stays the slider's position.
    QAccessibleValueInterface *numeric = reader(slider)->valueInterface();
    QVERIFY(numeric);
    QCOMPARE(numeric->currentValue().toInt(), slider->value());
    QCOMPARE(told(w.get("Picture1"), QAccessible::Description), QStringLiteral("占空比 ") + w.caption("Label2"));
}

void TestAccess::previewTellsWhatIsDrawn()
{
    Window w;
    QWidget *view = w.get("ViewPic");
    QCOMPARE(told(view, QAccessible::Description), QStringLiteral("空白"));
    w.runUpTo("Command3");
    QCOMPARE(told(view, QAccessible::Description),
             QStringLiteral("实际波形，21 个采样点，多个周期，分割线，包络线，X轴周期长度 2000，Y轴周期长度 2000"));
    w.click("Option4"); // 理想波形, 单个周期, 波形整流: shown at the next drawing
    w.click("Check2");
    w.click("Check3");
    w.click("Check4");
    w.get<QScrollBar>("VScroll1")->setValue(1500);
    QCOMPARE(told(view, QAccessible::Description),
             QStringLiteral("理想波形，单个周期，波形整流，包络线，X轴周期长度 2000，Y轴周期长度 1500"));
    w.click("Option2"); // a new plane erases the picture
    QCOMPARE(told(view, QAccessible::Description), QStringLiteral("空白"));
}

void TestAccess::analysisPlotsTellTitleAndFigure()
{
    Window w;
    w.runUpTo("Command2");
    w.form.findChild<QAction *>(QStringLiteral("harmonics"))->trigger();
    auto *dialog = w.form.findChild<AnalysisDialog *>();
    QVERIFY(dialog && dialog->analysis());
    QVERIFY(QTest::qWaitFor([&] { return !dialog->isSweeping(); }, 60000));
    struct Expected {
        const char *plot;
        QString title;
        QString figure;
    };
    // 21 samples make a half wave of 20 intervals; its peak is the span, 1. The sweep tells
    // the THD of the table's own count.
    const QString thd = QString::number(dialog->analysis()->purity.thdPercent, 'g', 3);
    const Expected plots[] = {
        {"staircasePlot", QStringLiteral("一个周期：数表的阶梯波（蓝）与理想正弦（红）"),
         QStringLiteral("一个周期 40 个采样间隔，峰值 1（以量程为 1）")},
        {"spectrumPlot", QStringLiteral("频谱：1 至 50 次谐波，相对基波 (dB)"), QStringLiteral("最大的谐波：")},
        {"sweepPlot", QStringLiteral("THD 与采样点数（同样的寄存器、周期长度与对称方式）"),
         QStringLiteral("N = 21: THD %1 %").arg(thd)},
    };
    for (const Expected &e : plots) {
        auto *plot = dialog->findChild<QWidget *>(QLatin1String(e.plot));
        QVERIFY(plot);
        QCOMPARE(reader(plot)->role(), QAccessible::Graphic);
        QCOMPARE(told(plot, QAccessible::Name), e.title);
        const QString description = told(plot, QAccessible::Description);
        QVERIFY2(description.startsWith(e.figure), qPrintable(description));
    }
}

void TestAccess::resultsAreReadAndSelectable_data()
{
    QTest::addColumn<QString>("menuItem");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("what");   // the label's description
    QTest::addColumn<QString>("figure"); // a part of what it shows
    // The start-up table: 21 samples at ATRHL 000 from 8 MHz, 1953.13 Hz / 40 = 48.83 Hz.
    QTest::newRow("谐波分析") << "harmonics"
                              << "analysisFigures"
                              << "分析结果"
                              << "正弦频率 48.83 Hz";
    QTest::newRow("输出仿真") << "simulation"
                              << "simFigures"
                              << "仿真结果"
                              << "正弦频率 48.83 Hz";
    // 2 mH with 10 µF: 1 / (2 pi sqrt(2e-8)) = 1125.4 Hz; into 10 Ω, Q = w0 R C = 0.707.
    QTest::newRow("输出仿真's corner") << "simulation"
                                       << "simCorner"
                                       << "滤波器的转折频率与品质因数"
                                       << "f₀ 1125 Hz，Q 0.707";
    QTest::newRow("输出仿真's table and timing") << "simulation"
                                                 << "simSource"
                                                 << "仿真的数表与时序"
                                                 << "";
    QTest::newRow("频率设计") << "design"
                              << "designStatus"
                              << "搜索结果"
                              << "ATRHL";
    QTest::newRow("the main window's sine frequency") << ""
                                                      << "sineFrequency"
                                                      << ""
                                                      << "正弦频率 48.83 Hz (K = 1, N = 21)";
}

// Each figure reaches a reader as the name of its label, which is its text, and the user
// can select it with the mouse or the keyboard to copy it.
void TestAccess::resultsAreReadAndSelectable()
{
    QFETCH(QString, menuItem);
    QFETCH(QString, label);
    QFETCH(QString, what);
    QFETCH(QString, figure);
    Window w;
    w.runUpTo("Command2");
    if (!menuItem.isEmpty())
        w.form.findChild<QAction *>(menuItem)->trigger();
    QLabel *shown = nullptr;
    QTRY_VERIFY((shown = qApp->findChild<QLabel *>(label)) || (shown = w.form.findChild<QLabel *>(label)));
    for (QWidget *top : QApplication::topLevelWidgets())
        if (!shown)
            shown = top->findChild<QLabel *>(label);
    QVERIFY(shown);
    // The dialogs compute on a worker: the figure comes after "计算中…".
    QTRY_VERIFY(!shown->text().isEmpty() && shown->text().contains(figure));
    QCOMPARE(told(shown, QAccessible::Name), shown->text());
    if (!what.isEmpty())
        QCOMPARE(told(shown, QAccessible::Description), what);
    QVERIFY(shown->textInteractionFlags() & Qt::TextSelectableByMouse);
    QVERIFY(shown->textInteractionFlags() & Qt::TextSelectableByKeyboard);
    QVERIFY(shown->focusPolicy() & Qt::TabFocus);
    // No unnamed object at the dialog's end: its size grip is named.
    if (!menuItem.isEmpty())
        for (QSizeGrip *grip : shown->window()->findChildren<QSizeGrip *>())
            QVERIFY(!told(grip, QAccessible::Name).isEmpty());
}

// A refused field is told as invalid, not only tinted, and the mark goes with the refusal.
void TestAccess::refusedFieldIsToldInvalid()
{
    Window w;
    w.form.findChild<QAction *>(QStringLiteral("design"))->trigger();
    w.typeInto("designTarget", QStringLiteral("-5"));
    w.click("designSearch");
    QTRY_COMPARE(told(w.get("designTarget"), QAccessible::Description), QStringLiteral("此值无效"));
    QVERIFY(told(w.get("designStatus"), QAccessible::Name).contains(QStringLiteral("须为")));
    w.typeInto("designTarget", QStringLiteral("50"));
    w.click("designSearch");
    QTRY_VERIFY(told(w.get("designTarget"), QAccessible::Description) != QStringLiteral("此值无效")); // its tip
}

// The output box takes typing after a double-click, and then a reader's too; read-only
// again, it is told so and keeps out what a reader would insert.
void TestAccess::outputBoxTypingFollowsItsEditing()
{
    Window w;
    auto *box = w.get<QPlainTextEdit>("Text3");
    QAccessibleInterface *iface = reader(box);
    const auto toldReadOnly = [&] {
        const QAccessible::State state = iface->state();
        return state.readOnly && !state.editable && !iface->editableTextInterface();
    };
    QVERIFY(toldReadOnly());
    QTest::mouseDClick(box->viewport(), Qt::LeftButton);
    QVERIFY(!box->isReadOnly());
    QVERIFY(iface->state().editable);
    QVERIFY(!iface->state().readOnly);
    QAccessibleEditableTextInterface *editing = iface->editableTextInterface();
    QVERIFY(editing);
    const QString note = QStringLiteral("; 手写的一行");
    editing->insertText(0, note);
    QCOMPARE(box->toPlainText(), note);
    QAccessibleTextInterface *reading = iface->textInterface();
    QCOMPARE(reading->text(0, reading->characterCount()), note);
    QTest::mouseDClick(box->viewport(), Qt::LeftButton);
    QVERIFY(box->isReadOnly());
    QVERIFY(toldReadOnly());
    QCOMPARE(reading->text(0, reading->characterCount()), note);
}

void TestAccess::charactersPlacedOnTheScreen_data()
{
    QTest::addColumn<QString>("control");
    QTest::newRow("Text10, a read-only line") << "Text10";
    QTest::newRow("Text9, an editable line") << "Text9";
    QTest::newRow("Text3, the listing's lines") << "Text3";
}

// What a magnifier or a braille display asks: where each character is. Each lies inside the
// box, the characters of a line from left to right, a line below the one before, and the
// character at a character's centre is that character.
void TestAccess::charactersPlacedOnTheScreen()
{
    QFETCH(QString, control);
    Window w;
    w.runUpTo("Command2"); // the listing in the output box
    QWidget *box = w.get(control.toLatin1().constData());
    QAccessibleTextInterface *reading = reader(box)->textInterface();
    QVERIFY(reading);
    const QString text = reading->text(0, reading->characterCount());
    QVERIFY(text.size() > 3);
    const QRect shown(box->mapToGlobal(QPoint(0, 0)), box->size());
    QRect before;
    int lines = 0;
    // The first 200 characters: the output box shows more than one line of them.
    for (int offset = 0; offset < std::min<int>(int(text.size()), 200); ++offset) {
        if (text[offset] == u'\n' || text[offset] == u'\r')
            continue;
        const QRect place = reading->characterRect(offset);
        QVERIFY2(!place.isEmpty() && shown.contains(place.center()), qPrintable(QString::number(offset)));
        QCOMPARE(reading->offsetAtPoint(place.center()), offset);
        if (before.isValid() && offset > 0 && text[offset - 1] != u'\n') {
            QCOMPARE(place.top(), before.top());
            QVERIFY(place.left() >= before.right());
        } else if (before.isValid()) {
            QVERIFY(place.top() >= before.bottom());
            ++lines;
        }
        before = place;
    }
    if (control == QLatin1String("Text3"))
        QVERIFY(lines > 0);
}

// 频率设计's K: a reader reads it as a number with its range, sets it and steps it; it is
// editable, and told read-only when it is.
void TestAccess::spinBoxSetAndSteppedByReader()
{
    Window w;
    w.form.findChild<QAction *>(QStringLiteral("design"))->trigger();
    QSpinBox *hold = nullptr;
    QTRY_VERIFY((hold = w.form.findChild<QSpinBox *>(QStringLiteral("designHold"))));
    QAccessibleInterface *iface = reader(hold);
    QCOMPARE(iface->role(), QAccessible::SpinBox);
    QVERIFY(iface->state().editable);
    QVERIFY(!iface->state().readOnly);
    QAccessibleValueInterface *number = iface->valueInterface();
    QVERIFY(number);
    QCOMPARE(number->minimumValue().toInt(), hold->minimum());
    QCOMPARE(number->maximumValue().toInt(), hold->maximum());
    number->setCurrentValue(3);
    QCOMPARE(hold->value(), 3);
    iface->actionInterface()->doAction(QAccessibleActionInterface::increaseAction());
    QCOMPARE(hold->value(), 4);
    QCOMPARE(number->currentValue().toInt(), 4);
    iface->actionInterface()->doAction(QAccessibleActionInterface::decreaseAction());
    QCOMPARE(hold->value(), 3);
    QAccessibleTextInterface *reading = iface->textInterface();
    QVERIFY(reading);
    QCOMPARE(reading->text(0, reading->characterCount()), hold->text());
    hold->setReadOnly(true);
    QVERIFY(iface->state().readOnly);
    QVERIFY(!iface->state().editable);
}

QTEST_MAIN(TestAccess)
#include "tst_access.moc"
