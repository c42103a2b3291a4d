// The window tells the truth and keeps the user's work: the figures derived from the
// registers, the counter and the count follow them at every moment; a duty register below
// the frequency register gives no table; hand edits in the output box are not replaced or
// closed away without a question; a table outside the 16-bit address space is warned about;
// the title names the file written, and the save dialog keeps its folder and type.
// Every expected figure is worked out here from the timer's definition: one period is
// 4096 - ATRHL counter ticks, the output high for DCRHL - ATRHL of them.
#include "tests/filefixture.h"
#include "tests/ui/windowfixture.h"

#include "core/checks.h"
#include "output/asmsource.h"
#include "ui/translations.h"
#include "widgets/lineshape.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSpinBox>
#include <QWindow>

#include <cmath>

namespace {

// "0.00" with the half rounded away from zero, from long double.
QString twoDecimals(long double value)
{
    return QString::number(double(std::round(value * 100.0L) / 100.0L), 'f', 2);
}

struct Figures {
    QString text10;
    QString sineFrequency;
    QString text5;
    QString label2;
    float sketchHighEnd; // Line1's x2 in twips
};

// The sine frequency as the dialogs write one: two decimals from 1 Hz, four significant
// digits below.
QString hertz(long double value)
{
    return value >= 1 ? twoDecimals(value) : QString::number(double(value), 'g', 4);
}

// One period of the sine is 2(N - 1) table steps of K PWM periods each; N is the table's
// length, round-even(count - 1) + 1.
QString expectedSine(int atr, long double counterHz, long double count, int hold)
{
    if (!(counterHz > 0))
        return QStringLiteral("正弦频率：PWM计数器频率不是正数，无法计算");
    if (!(count > 1 && count <= 32767))
        return QStringLiteral("正弦频率：采样点数不能生成数表，无法计算");
    const int n = int(std::nearbyint(count - 1)) + 1; // ties to even in the default rounding mode
    const long double sine = counterHz / ((4096 - atr) * (long double)hold * 2 * (n - 1));
    return QStringLiteral("正弦频率 %1 Hz (K = %2, N = %3)").arg(hertz(sine)).arg(hold).arg(n);
}

Figures expectedFigures(int atr, int dcr, long double counterHz, long double count, int hold)
{
    const long double period = 4096 - atr;
    const long double percent = std::round((dcr - atr) * 10000.0L / period) / 100.0L;
    const long double high = std::max(0, dcr - atr) * 1200.0L / period;
    return Figures{
        .text10 = twoDecimals(counterHz / period),
        .sineFrequency = expectedSine(atr, counterHz, count, hold),
        .text5 = twoDecimals((dcr - atr) / (count - 1)),
        .label2 = QString::number(float(percent), 'g', 7) + QLatin1Char('%'),
        .sketchHighEnd = float(240 + high),
    };
}

// The user's steps of one row, each a word: "freq:N" moves the slider in frequency mode,
// "duty:N" selects the duty box (without the below-50% limit) and moves it, "selectDuty"
// selects the duty box alone, "counter:T" and "count:T" type into Text9 and Text4, "hold:K"
// types K into 频率设计.
void perform(Window &w, const QStringList &steps)
{
    bool limitOff = false;
    for (const QString &step : steps) {
        const QString value = step.section(QLatin1Char(':'), 1);
        if (step.startsWith(QLatin1String("freq:"))) {
            w.click("Text1");
            w.moveSlider(value.toInt());
        } else if (step.startsWith(QLatin1String("duty:")) || step == QLatin1String("selectDuty")) {
            if (!limitOff) {
                w.click("Check1");
                limitOff = true;
            }
            w.click("Text2");
            if (step != QLatin1String("selectDuty"))
                w.moveSlider(value.toInt());
        } else if (step.startsWith(QLatin1String("counter:"))) {
            w.typeInto("Text9", value);
        } else if (step.startsWith(QLatin1String("hold:"))) {
            // K typed into 频率设计's box, the dialog opened from the menu 分析.
            w.form.findChild<QAction *>(QStringLiteral("design"))->trigger();
            auto *hold = w.form.findChild<QSpinBox *>(QStringLiteral("designHold"));
            QVERIFY2(hold, "频率设计 has no K box");
            hold->setFocus();
            hold->selectAll();
            QTest::keyClicks(hold, value);
            QTest::keyClick(hold, Qt::Key_Tab);
            hold->window()->close();
        } else if (step.startsWith(QLatin1String("typed:"))) {
            w.typeInto("Text4", value); // the focus stays in the box
        } else if (step.startsWith(QLatin1String("count:"))) {
            w.typeInto("Text4", value);
            w.click("Text7"); // the count leaves its box
        }
    }
}

// Answers every question about hand edits with the given button while it lives, and
// records what was asked.
class EditsQuestion {
public:
    explicit EditsQuestion(QMessageBox::StandardButton answer)
    {
        m_timer.setInterval(10);
        QObject::connect(&m_timer, &QTimer::timeout, [this, answer] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || !box->isVisible() || box->objectName() != QLatin1String("handEditsQuestion"))
                return;
            ++asked;
            buttons = box->standardButtons();
            for (QAbstractButton *button : box->buttons())
                texts << button->text();
            box->button(answer)->click();
        });
        m_timer.start();
    }
    int asked = 0;
    QMessageBox::StandardButtons buttons;
    QStringList texts;

private:
    QTimer m_timer;
};

// Makes the output box editable with a double-click and types into it.
void editOutputBox(Window &w, const QString &typed)
{
    auto *box = w.get<QPlainTextEdit>("Text3");
    QTest::mouseDClick(box->viewport(), Qt::LeftButton);
    box->moveCursor(QTextCursor::End);
    QTest::keyClicks(box, typed);
}

// The title as the title bar shows it, with the mark of unsaved edits.
QString shownTitle(const Window &w)
{
    return w.form.windowHandle()->title();
}

const QString kBelow = QStringLiteral("提示|占空比寄存器低于频率寄存器,请重新设置占空比");

// The plain table from its definition: entry i is ATRHL + (DCRHL - ATRHL) sin(i 3.14 s / X)
// rounded half to even, the step s being X / (N - 1) rounded to two decimals.
QList<int> plainTable(int atr, int dcr, int count, double period)
{
    const double step = std::round(period / (count - 1) * 100.0) / 100.0;
    QList<int> entries;
    for (int i = 0; i < count; ++i)
        entries << atr + int(std::nearbyint((dcr - atr) * std::sin(i * 3.14 * step / period)));
    return entries;
}

} // namespace

class TestFiguresAndWork : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void figuresFollowTheirInputs_data();
    void figuresFollowTheirInputs();
    void noInvertedTable_data();
    void noInvertedTable();
    void handEditsAskFirst_data();
    void handEditsAskFirst();
    void questionSpeaksChinese();
    void addressSpaceWarning_data();
    void addressSpaceWarning();
    void playedBelowFrequencyNotices_data();
    void playedBelowFrequencyNotices();
    void titleNamesTheFileWritten();
    void saveDialogKeepsFolderAndType();
};

void TestFiguresAndWork::initTestCase()
{
    QVERIFY2(vantrel::installChineseTranslations(*qApp), "qtbase_zh_CN.qm is not installed (qt6-translations-l10n)");
}

void TestFiguresAndWork::figuresFollowTheirInputs_data()
{
    QTest::addColumn<QStringList>("steps");
    QTest::addColumn<int>("atr");
    QTest::addColumn<int>("dcr");
    QTest::addColumn<double>("counter");
    QTest::addColumn<double>("count");
    QTest::addColumn<int>("hold");

    // The start-up registers: the form's 31250 and a 0% sketch told of no register.
    QTest::newRow("start-up") << QStringList{} << 0 << 4095 << 8e6 << 21.0 << 1;
    // Text10 divided by 4095 - ATRHL: 31372.55 where the pin runs at 31250.00.
    QTest::newRow("frequency F00 at 8 MHz") << QStringList{"freq:3840"} << 3840 << 4095 << 8e6 << 21.0 << 1;
    QTest::newRow("frequency at the ceiling")
        << QStringList{"freq:4095"} << 4093 << 4095 << 8e6 << 21.0 << 1; // 3 ticks, not 2
    // The duty percentage stayed at 50.01% after the frequency edit; 10.80% is real.
    QTest::newRow("frequency edit after a duty edit")
        << QStringList{"duty:2048", "freq:1800"} << 1800 << 2048 << 8e6 << 21.0 << 1;
    // Text10 waited for the slider.
    QTest::newRow("a new counter frequency") << QStringList{"counter:12000000"} << 0 << 4095 << 12e6 << 21.0 << 1;
    QTest::newRow("counter, then frequency")
        << QStringList{"counter:1000000", "freq:96"} << 96 << 4095 << 1e6 << 21.0 << 1;
    // Text5 kept the old negative interval after the raise.
    QTest::newRow("the raise of the duty register")
        << QStringList{"duty:2000", "freq:3000", "selectDuty"} << 3000 << 3000 << 8e6 << 21.0 << 1;
    QTest::newRow("duty register below the frequency register")
        << QStringList{"duty:2000", "freq:3000"} << 3000 << 2000 << 8e6 << 21.0 << 1;
    QTest::newRow("a new count") << QStringList{"duty:3000", "count:101"} << 0 << 3000 << 8e6 << 101.0 << 1;
    // The sine frequency follows K from a dialog, and the count as it is typed, before the
    // count rule has made it odd.
    QTest::newRow("K from a dialog") << QStringList{"hold:4"} << 0 << 4095 << 8e6 << 21.0 << 4;
    QTest::newRow("K, then frequency and count")
        << QStringList{"hold:7", "freq:3000", "count:201"} << 3000 << 4095 << 8e6 << 201.0 << 7;
    QTest::newRow("below 1 Hz") << QStringList{"hold:1000", "count:501"} << 0 << 4095 << 8e6 << 501.0 << 1000;
    QTest::newRow("a count being typed") << QStringList{"typed:20.5"} << 0 << 4095 << 8e6 << 20.5 << 1;
    QTest::newRow("a counter of zero") << QStringList{"counter:0"} << 0 << 4095 << 0.0 << 21.0 << 1;
    QTest::newRow("a count of one") << QStringList{"typed:1"} << 0 << 4095 << 8e6 << 1.0 << 1;
}

void TestFiguresAndWork::figuresFollowTheirInputs()
{
    QFETCH(QStringList, steps);
    QFETCH(int, atr);
    QFETCH(int, dcr);
    QFETCH(double, counter);
    QFETCH(double, count);
    QFETCH(int, hold);
    Window w;
    perform(w, steps);
    QCOMPARE(w.form.registers().atrValue, int16_t(atr));
    QCOMPARE(w.form.registers().dcrValue, int16_t(dcr));

    const Figures expected = expectedFigures(atr, dcr, counter, count, hold);
    QCOMPARE(w.caption("sineFrequency"), expected.sineFrequency);
    if (counter <= 0 || count <= 1)
        return; // the other figures of such inputs are the count rule's and the check's
    QCOMPARE(w.text("Text10"), expected.text10);
    QCOMPARE(w.text("Text5"), expected.text5);
    QCOMPARE(w.caption("Label2"), expected.label2);
    auto *line1 = w.get("Picture1")->findChild<LineShape *>("Line1");
    QCOMPARE(line1->x2(), expected.sketchHighEnd);
    QCOMPARE(line1->y2(), 240.0f);

    // The check reads the same duty: it warns exactly outside 25 to 75 percent.
    if (dcr >= atr) {
        w.click("Option1");
        w.messages.clear();
        w.click("Command1");
        const double percent = w.caption("Label2").chopped(1).toDouble();
        QCOMPARE(w.messages.contains(kDutyWarning), percent < 25 || percent > 75);
    }
}

void TestFiguresAndWork::noInvertedTable_data()
{
    QTest::addColumn<bool>("enabledBefore"); // 生成数据 enabled by a check before the edit
    QTest::addColumn<bool>("checkAgain");

    QTest::newRow("the check refuses") << false << true;
    QTest::newRow("the check takes back what it enabled") << true << true;
    QTest::newRow("生成数据 reached without a new check refuses") << true << false;
}

void TestFiguresAndWork::noInvertedTable()
{
    QFETCH(bool, enabledBefore);
    QFETCH(bool, checkAgain);
    Window w;
    w.click("Option1");
    perform(w, {"duty:2000"});
    if (enabledBefore) {
        w.click("Command1");
        QVERIFY(w.enabled("Command2"));
    }
    perform(w, {"freq:3000"}); // DCRHL 2000 now lies below ATRHL 3000
    w.messages.clear();
    if (checkAgain) {
        w.click("Command1");
        QCOMPARE(w.messages.constLast(), kBelow);
        QVERIFY(!w.enabled("Command2"));
        return;
    }
    w.click("Command2");
    QCOMPARE(w.messages, QStringList{kBelow});
    QVERIFY(!w.form.table());
    QVERIFY(w.form.outputText().isEmpty());
    QVERIFY(!w.enabled("Command3"));

    // Selecting the duty box raises it to ATRHL; then a table can be made again.
    perform(w, {"selectDuty", "duty:3500"});
    w.click("Command1");
    w.click("Command2");
    QVERIFY(w.form.table());
    for (const int16_t entry : w.form.table()->entries)
        QVERIFY(entry >= 3000 && entry <= 3500);
}

void TestFiguresAndWork::handEditsAskFirst_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("edited");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("goesOn"); // the listing replaced, the source shown or the window closed

    const int save = QMessageBox::Save, discard = QMessageBox::Discard, cancel = QMessageBox::Cancel;
    QTest::newRow("生成数据, untouched: no question") << "Command2" << false << cancel << true;
    QTest::newRow("生成数据, cancel keeps the edits") << "Command2" << true << cancel << false;
    QTest::newRow("生成数据, discard") << "Command2" << true << discard << true;
    QTest::newRow("生成数据, save first") << "Command2" << true << save << true;
    QTest::newRow("生成代码, cancel keeps the edits") << "Command4" << true << cancel << false;
    QTest::newRow("生成代码, discard") << "Command4" << true << discard << true;
    QTest::newRow("退出, cancel stays") << "exitpro" << true << cancel << false;
    QTest::newRow("退出, save first") << "exitpro" << true << save << true;
    QTest::newRow("Ctrl+Q, cancel stays") << "ctrlQ" << true << cancel << false;
    QTest::newRow("Ctrl+Q, discard") << "ctrlQ" << true << discard << true;
    QTest::newRow("closing the window, cancel stays") << "close" << true << cancel << false;
    QTest::newRow("closing the window, discard") << "close" << true << discard << true;
    QTest::newRow("closing the window, untouched: no question") << "close" << false << cancel << true;
}

void TestFiguresAndWork::handEditsAskFirst()
{
    QFETCH(QString, trigger);
    QFETCH(bool, edited);
    QFETCH(int, answer);
    QFETCH(bool, goesOn);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("edited.txt"));
    Window w;
    w.runUpTo(trigger == QLatin1String("Command4") ? "Command3" : "Command2");
    if (trigger == QLatin1String("Command2")) {
        w.click("Command1"); // 生成数据 again
        QVERIFY(w.enabled("Command2"));
    }
    const QString shown = w.form.outputText();
    if (edited)
        editOutputBox(w, QStringLiteral("; hand edit"));
    const QString before = w.form.outputText();
    w.saveAnswers << path;

    EditsQuestion question{QMessageBox::StandardButton(answer)};
    if (trigger == QLatin1String("ctrlQ"))
        QTest::keyClick(&w.form, Qt::Key_Q, Qt::ControlModifier);
    else if (trigger == QLatin1String("close"))
        w.form.close();
    else if (trigger == QLatin1String("exitpro"))
        w.chooseMenu("exitpro");
    else
        w.click(trigger.toLatin1().constData());

    QCOMPARE(question.asked, edited ? 1 : 0);
    if (edited)
        QCOMPARE(question.buttons, QMessageBox::Save | QMessageBox::Discard | QMessageBox::Cancel);
    // Saved, the edited text is in the file as the export writes it.
    QCOMPARE(QFileInfo::exists(path), edited && answer == QMessageBox::Save);
    if (QFileInfo::exists(path))
        QCOMPARE(fixture::fileBytes(path), before.toLatin1() + "\r\n");

    const bool closes =
        trigger == QLatin1String("exitpro") || trigger == QLatin1String("ctrlQ") || trigger == QLatin1String("close");
    if (closes) {
        QCOMPARE(w.form.isVisible(), !goesOn);
    } else if (goesOn) {
        if (trigger == QLatin1String("Command2"))
            QCOMPARE(w.form.outputText(), shown); // the listing again, the edits gone
        else
            QVERIFY(w.form.outputText().startsWith(QLatin1String("RSEG RSE?CODE\r\n")));
    } else {
        QCOMPARE(w.form.outputText(), before);
        QVERIFY(w.enabled(trigger.toLatin1().constData())); // the step can still be taken
    }
}

void TestFiguresAndWork::questionSpeaksChinese()
{
    Window w;
    w.runUpTo("Command2");
    editOutputBox(w, QStringLiteral("x"));
    EditsQuestion question(QMessageBox::Cancel);
    w.form.close();
    QCOMPARE(question.asked, 1);
    QCOMPARE(question.texts.size(), 3);
    static const QRegularExpression latin(QStringLiteral("[A-Za-z]"));
    for (QString text : question.texts)
        QVERIFY2(!text.remove(QRegularExpression(QStringLiteral("\\(&\\w\\)"))).contains(latin),
                 qPrintable(question.texts.join(QLatin1Char('|'))));
    QVERIFY(w.form.isVisible());
}

void TestFiguresAndWork::addressSpaceWarning_data()
{
    QTest::addColumn<QString>("count");
    QTest::addColumn<QString>("start");
    QTest::addColumn<QStringList>("afterListing");
    QTest::addColumn<QStringList>("afterSource");

    const QStringList none;
    const auto warning = [](const char *first, const char *last) {
        return QStringList{QStringLiteral("提示|数表的地址从 %1 到 %2,超出 16 位地址空间 (0 到 FFFF)")
                               .arg(QLatin1String(first), QLatin1String(last))};
    };
    // Rows at A + 2k for k = 0 .. N - 1; the source names the address of each full row of
    // ten words, 20 bytes apart.
    QTest::newRow("start-up table fits") << "21"
                                         << "64000" << none << none;
    QTest::newRow("the largest table from FA00")
        << "32767"
        << "64000" << warning("FA00", "1F9FC") << warning("FA00", "1F9DC"); // full rows 0 to 3275
    QTest::newRow("the last row at FFFE fits") << "21"
                                               << "65494" << none << none;
    QTest::newRow("the last row one word beyond") << "21"
                                                  << "65496" << warning("FFD8", "10000") << none; // comments FFD8, FFEC
    QTest::newRow("below 0") << "21"
                             << "-2" << warning("FFFFFFFE", "26") << warning("FFFFFFFE", "12");
}

void TestFiguresAndWork::addressSpaceWarning()
{
    QFETCH(QString, count);
    QFETCH(QString, start);
    QFETCH(QStringList, afterListing);
    QFETCH(QStringList, afterSource);
    Window w;
    w.typeInto("Text4", count);
    w.typeInto("Text7", start);
    // The check's own warnings aside.
    const auto addressWarnings = [&w] { return w.messages.filter(QStringLiteral("16 位地址空间")); };
    w.runUpTo("Command2");
    QCOMPARE(addressWarnings(), afterListing);
    QVERIFY(!w.form.outputText().isEmpty()); // the listing is shown all the same
    w.messages.clear();
    w.click("Command3");
    w.click("Command4");
    QCOMPARE(w.messages, afterSource);
    QVERIFY(w.form.outputText().startsWith(QLatin1String("RSEG")));
}

void TestFiguresAndWork::playedBelowFrequencyNotices_data()
{
    QTest::addColumn<int>("atr");
    QTest::addColumn<QString>("count");
    QTest::addColumn<bool>("strict"); // 严格对称
    QTest::addColumn<bool>("byteRows");

    QTest::newRow("plain N 951: entry 949 dips below 0") << 0 << "951" << false << false;
    QTest::newRow("strict N 951: a mirror, no dip") << 0 << "951" << true << false;
    QTest::newRow("plain 0xF00 N 1991: byte rows below the base too") << 3840 << "1991" << false << true;
    QTest::newRow("strict 0xF00 N 1991") << 3840 << "1991" << true << true;
}

// A played entry below the frequency register gives a full-width pulse: 检验, 生成数据 and
// 生成代码 each name the first one (entries 0 to N - 2 are played), and 生成代码 also the first
// byte-row value no byte holds; the table and the source stay the formula's.
void TestFiguresAndWork::playedBelowFrequencyNotices()
{
    QFETCH(int, atr);
    QFETCH(QString, count);
    QFETCH(bool, strict);
    QFETCH(bool, byteRows);
    Window w;
    w.click("Text1");
    w.moveSlider(atr);
    QCOMPARE(w.form.registers().atrValue, int16_t(atr));
    w.typeInto("Text4", count);
    w.click("Text7");
    if (w.checked("Check6") != strict)
        w.pressSpace("Check6");
    QCOMPARE(w.checked("Check6"), strict);

    QStringList expected;
    QStringList expectedBytes;
    const int n = count.toInt();
    if (!strict) {
        const QList<int> table = plainTable(atr, 4095, n, 2000);
        for (int i = 0; i < n - 1 && expected.isEmpty(); ++i)
            if (table[i] < atr) {
                expected << notice(vantrel::playedBelowFrequencyNotice({.index = i, .value = table[i]}, atr));
                // Byte rows hold the entries less the base 0x100 times the lead hex digit.
                if (byteRows)
                    expectedBytes << notice(vantrel::byteRowsNotice(
                        {.position = i, .entry = i, .shown = table[i] - atr, .duty = table[i]}));
            }
        QVERIFY(!expected.isEmpty()); // the plain formula dips in both rows
    }
    const auto notices = [&w](const char *says) { return w.messages.filter(QString::fromUtf8(says)); };

    w.click("Option1");
    w.click("Command1");
    QCOMPARE(notices("低于频率寄存器 ATRHL"), expected);
    w.messages.clear();
    w.click("Command2");
    QCOMPARE(notices("低于频率寄存器 ATRHL"), expected);
    QCOMPARE(w.entries()->size(), std::size_t(n));
    if (!strict)
        QCOMPARE(int(w.entries()->at(std::size_t(n - 2))), plainTable(atr, 4095, n, 2000)[n - 2]); // not mended
    w.messages.clear();
    w.click("Command3");
    w.click("Command4");
    QVERIFY(w.form.outputText().startsWith(QLatin1String("RSEG")));
    QCOMPARE(notices("低于频率寄存器 ATRHL"), expected);
    QCOMPARE(notices("一个字节存不下"), expectedBytes);
}

void TestFiguresAndWork::titleNamesTheFileWritten()
{
    QTemporaryDir dir;
    const QString first = dir.filePath(QStringLiteral("first.inc"));
    const QString second = dir.filePath(QStringLiteral("second.inc"));
    Window w;
    const QString title = shownTitle(w);
    w.runUpTo("Command4");

    w.saveAnswers << std::nullopt; // cancelled: nothing written, the title stays
    w.chooseMenu("EXPLOTDATA");
    QCOMPARE(shownTitle(w), title);

    w.saveAnswers << first;
    w.chooseMenu("EXPLOTDATA");
    QCOMPARE(shownTitle(w), QDir::toNativeSeparators(first) + QStringLiteral(" - ") + title);

    // 刷新代码文件 writes to it again; the title names it still.
    w.click("Command1");
    w.click("Command2");
    w.click("Command3");
    w.click("Command4");
    w.click("Command5");
    QCOMPARE(fixture::fileBytes(first), w.form.outputText().toLatin1() + "\r\n");
    QCOMPARE(shownTitle(w), QDir::toNativeSeparators(first) + QStringLiteral(" - ") + title);

    // A write that fails names no file it did not write.
    w.saveAnswers << dir.filePath(QStringLiteral("missing/second.inc"));
    w.chooseMenu("EXPLOTDATA");
    QCOMPARE(shownTitle(w), QDir::toNativeSeparators(first) + QStringLiteral(" - ") + title);
    w.saveAnswers << second;
    w.chooseMenu("EXPLOTDATA");
    QCOMPARE(shownTitle(w), QDir::toNativeSeparators(second) + QStringLiteral(" - ") + title);

    // Hand edits mark the title until they are saved, or replaced after the question.
    editOutputBox(w, QStringLiteral("; edited"));
    QCOMPARE(shownTitle(w), QDir::toNativeSeparators(second) + QStringLiteral("* - ") + title);
    w.saveAnswers << second;
    w.chooseMenu("EXPLOTDATA");
    QCOMPARE(shownTitle(w), QDir::toNativeSeparators(second) + QStringLiteral(" - ") + title);
    QTest::keyClicks(w.get<QPlainTextEdit>("Text3"), QStringLiteral("; again")); // editable still
    QCOMPARE(shownTitle(w), QDir::toNativeSeparators(second) + QStringLiteral("* - ") + title);
    {
        EditsQuestion question(QMessageBox::Discard);
        w.click("Command1");
        w.click("Command2");
        QCOMPARE(question.asked, 1);
    }
    QCOMPARE(shownTitle(w), QDir::toNativeSeparators(second) + QStringLiteral(" - ") + title);

    Window v; // before any file is named
    editOutputBox(v, QStringLiteral("x"));
    QCOMPARE(shownTitle(v), title + QLatin1Char('*'));
    // A name holding the mark's placeholder is shown as it is.
    const QString odd = dir.filePath(QStringLiteral("a[*]b.inc"));
    v.saveAnswers << odd;
    v.chooseMenu("EXPLOTDATA");
    QCOMPARE(shownTitle(v), QDir::toNativeSeparators(odd) + QStringLiteral(" - ") + title);
}

void TestFiguresAndWork::saveDialogKeepsFolderAndType()
{
    QTemporaryDir dir;
    const QString folder = QFileInfo(dir.path()).canonicalFilePath();
    {
        Window w(Window::RealDialogs);
        w.typeIntoOutputBox(QStringLiteral("x"));
        Window::answerNextModal<QFileDialog>([&](QFileDialog *dialog) {
            QVERIFY(dialog->selectedNameFilter().startsWith(QStringLiteral("TXT文件"))); // a first run
            dialog->selectNameFilter(QStringLiteral("ST7文件 (*.ST7)"));
            auto *nameBox = dialog->findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
            QVERIFY(nameBox);
            nameBox->setText(QDir(folder).filePath(QStringLiteral("table")));
            QMetaObject::invokeMethod(dialog, "accept");
        });
        w.chooseMenu("EXPLOTDATA");
        QCOMPARE(w.form.state().exportPath, QDir(folder).filePath(QStringLiteral("table.ST7")));
    }
    // The next run opens where the last one saved, with its type.
    Window next(Window::RealDialogs, Window::MustBecomeActive, Window::LaterRun);
    next.typeIntoOutputBox(QStringLiteral("x"));
    QString openedIn;
    QString type;
    Window::answerNextModal<QFileDialog>([&](QFileDialog *dialog) {
        openedIn = dialog->directory().canonicalPath();
        type = dialog->selectedNameFilter();
        dialog->reject();
    });
    next.chooseMenu("EXPLOTDATA");
    QCOMPARE(openedIn, folder);
    QVERIFY2(type.startsWith(QStringLiteral("ST7文件")), qPrintable(type));
}

QTEST_MAIN(TestFiguresAndWork)
#include "tst_figuresandwork.moc"
