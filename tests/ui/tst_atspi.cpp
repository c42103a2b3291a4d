// The real program as a screen reader meets it: atspi_tree.py reads the window's accessible
// tree through AT-SPI (pyatspi, at-spi2-core's bus and registry) in a private D-Bus session
// on an X server of its own, sets the registers through it as a reader does, and reports
// the tree after each step. The names, roles and the slider's texts are checked here.
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace {

const QString kFrequency = QStringLiteral("频率寄存器(ATRHL)");
const QString kDuty = QStringLiteral("占空比寄存器(DCRHL)");
const QStringList kFrameTitles{QStringLiteral("频率/占空比 设置"), QStringLiteral("精度设置"), QStringLiteral("操作")};

} // namespace

class TestAtSpi : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void controlsNamed_data();
    void controlsNamed();
    void noControlWithoutItsOwnName();
    void sliderTellsRegister_data();
    void sliderTellsRegister();
    void analysisPlotsTold_data();
    void analysisPlotsTold();
    void dialogResultsTold_data();
    void dialogResultsTold();
    void boxesToldEditableOrReadOnly_data();
    void boxesToldEditableOrReadOnly();
    void readOnlyBoxesRead_data();
    void readOnlyBoxesRead();
    void noUnnamedFiller_data();
    void noUnnamedFiller();

private:
    QJsonArray nodes(const QString &step) const { return m_steps.value(step); }
    QList<QJsonObject> find(const QString &step, const QString &role, const QString &name) const;

    QHash<QString, QJsonArray> m_steps;
    QHash<QString, QJsonArray> m_events;
};

void TestAtSpi::initTestCase()
{
    const QString python = QStringLiteral("/usr/bin/python3"); // Debian's, which has pyatspi
    const QString session = QStandardPaths::findExecutable(QStringLiteral("dbus-run-session"));
    const QString xvfbRun = QStandardPaths::findExecutable(QStringLiteral("xvfb-run"));
    const bool launcher = QFile::exists(QStringLiteral("/usr/libexec/at-spi-bus-launcher"));
    const bool pyatspi = QFile::exists(python)
        && QProcess::execute(python, {QStringLiteral("-c"), QStringLiteral("import pyatspi")}) == 0;
    if (session.isEmpty() || xvfbRun.isEmpty() || !launcher || !pyatspi)
        QSKIP("dbus-run-session, xvfb-run, at-spi-bus-launcher and pyatspi are needed "
              "(scripts/deps --test installs dbus, xvfb, at-spi2-core and python3-pyatspi)");

    QProcess run;
    run.start(session,
              {QStringLiteral("--"), xvfbRun, QStringLiteral("-a"), QStringLiteral("-s"),
               QStringLiteral("-screen 0 1280x800x24 -nolisten tcp"), python,
               QStringLiteral(VANTREL_SOURCE_DIR "/tests/ui/atspi_tree.py"), QStringLiteral(VANTREL_BINARY)});
    QVERIFY(run.waitForStarted());
    QVERIFY2(run.waitForFinished(240000), "the accessibility run did not end within 240 s");
    // The bus daemons' chatter first goes: what is left is the script's own, its traceback
    // last, and the message of a failure shows only its tail.
    QByteArray errors;
    for (const QByteArray &line : run.readAllStandardError().split('\n'))
        if (!line.startsWith("dbus-daemon[") && !line.trimmed().isEmpty())
            errors += line + '\n';
    errors = errors.right(900);
    QVERIFY2(run.exitStatus() == QProcess::NormalExit && run.exitCode() == 0, errors.constData());
    for (const QByteArray &line : run.readAllStandardOutput().split('\n')) {
        if (!line.startsWith('{'))
            continue;
        const QJsonObject step = QJsonDocument::fromJson(line).object();
        m_steps.insert(step.value(QStringLiteral("step")).toString(), step.value(QStringLiteral("nodes")).toArray());
        m_events.insert(step.value(QStringLiteral("step")).toString(), step.value(QStringLiteral("events")).toArray());
    }
    QVERIFY2(m_steps.size() == 8, errors.constData());
}

QList<QJsonObject> TestAtSpi::find(const QString &step, const QString &role, const QString &name) const
{
    QList<QJsonObject> found;
    for (const QJsonValue &value : nodes(step)) {
        const QJsonObject node = value.toObject();
        if (node.value(QStringLiteral("role")).toString() == role
            && node.value(QStringLiteral("name")).toString() == name)
            found << node;
    }
    return found;
}

void TestAtSpi::controlsNamed_data()
{
    QTest::addColumn<QString>("role");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");      // the name of the node that holds it
    QTest::addColumn<QString>("description"); // empty: not looked at

    const QString frame1 = kFrameTitles[0], frame2 = kFrameTitles[1], frame3 = kFrameTitles[2];
    const QString client = QStringLiteral("主窗口"); // the window's client, outside the frames
    QTest::newRow("Text9") << "text"
                           << "PWM计数器频率(HZ)" << frame1 << "";
    QTest::newRow("Text10") << "text"
                            << "PWM输出频率  (HZ)" << frame1 << "";
    QTest::newRow("Text1") << "text" << kFrequency << frame1 << "";
    QTest::newRow("Text2") << "text" << kDuty << frame1 << "";
    // Its description, the duty percentage, is checked against its label below.
    QTest::newRow("Picture1, the duty sketch") << "image"
                                               << "占空比示意图" << frame1 << "";
    QTest::newRow("Text7") << "text"
                           << "内存起始地址" << client << "";
    QTest::newRow("Text8, its hexadecimal echo") << "text"
                                                 << "内存起始地址(十六进制)" << client << "";
    QTest::newRow("Text3, the output box") << "text"
                                           << "输出文本框" << client << "";
    QTest::newRow("Text4") << "text"
                           << "采样点数(为奇数)" << frame2 << "";
    QTest::newRow("Text5") << "text"
                           << "采样间隔(建议不能太小)" << frame2 << "";
    QTest::newRow("Option1") << "radio button"
                             << "半波" << frame2 << "数表基本单位";
    // Named by its name, without the leading blank of the text the form gives it.
    QTest::newRow("Combo1") << "combo box"
                            << "函数公式" << frame2 << "";
    QTest::newRow("Combo1's box") << "text"
                                  << "函数公式"
                                  << "函数公式"
                                  << "";
    QTest::newRow("Text6") << "text"
                           << "X轴周期长度：" << frame3 << "";
    QTest::newRow("Text11") << "text"
                            << "Y轴周期长度：" << frame3 << "";
    QTest::newRow("Command2") << "push button"
                              << "生成数据" << frame3 << "";
    QTest::newRow("ViewPic, the preview") << "image"
                                          << "波形预览" << client << "空白";
    QTest::newRow("HScroll1") << "scroll bar"
                              << "X轴周期长度"
                              << "波形预览"
                              << "";
    QTest::newRow("VScroll1") << "scroll bar"
                              << "Y轴周期长度"
                              << "波形预览"
                              << "";
}

void TestAtSpi::controlsNamed()
{
    QFETCH(QString, role);
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QString, description);
    const QList<QJsonObject> found = find(QStringLiteral("start"), role, name);
    QCOMPARE(found.size(), 1);
    QCOMPARE(found[0].value(QStringLiteral("parent")).toString(), parent);
    if (!description.isEmpty())
        QCOMPARE(found[0].value(QStringLiteral("description")).toString(), description);
}

// A box, bar, picture or button without a name, or named after the frame it sits in, is
// one a reader cannot tell apart from the others.
void TestAtSpi::noControlWithoutItsOwnName()
{
    const QStringList named{"text", "slider", "scroll bar", "image", "push button", "check box", "radio button"};
    QStringList faults;
    QHash<QString, int> textNames;
    for (const QJsonValue &value : nodes(QStringLiteral("start"))) {
        const QJsonObject node = value.toObject();
        const QString role = node.value(QStringLiteral("role")).toString();
        const QString name = node.value(QStringLiteral("name")).toString();
        if (!named.contains(role))
            continue;
        if (name.trimmed().isEmpty() || kFrameTitles.contains(name))
            faults << role + QStringLiteral(" \"") + name + QStringLiteral("\" in ")
                    + node.value(QStringLiteral("parent")).toString();
        if (role == QLatin1String("text"))
            ++textNames[name];
    }
    for (auto it = textNames.cbegin(); it != textNames.cend(); ++it)
        if (it.value() > 1)
            faults << QStringLiteral("%1 boxes named \"%2\"").arg(it.value()).arg(it.key());
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

void TestAtSpi::sliderTellsRegister_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("register_"); // the label of the box the slider edits
    QTest::addColumn<QString>("hex");       // what that box shows; empty: whatever it shows
    QTest::addColumn<double>("value");      // the slider's position; -1: not looked at
    QTest::addColumn<QStringList>("told");  // changes a reader must be told of in the step

    const QString name = QStringLiteral("slider accessible-name");
    QTest::newRow("start: frequency") << "start" << kFrequency << "" << -1.0 << QStringList{};
    // 小于50% is ticked: the duty register stops at half its range, 800 hexadecimal.
    QTest::newRow("duty box selected") << "duty box" << kDuty << "" << -1.0
                                       << QStringList{name, QStringLiteral("image accessible-description")};
    QTest::newRow("duty set to 3000, kept at 800") << "duty 3000" << kDuty << "800" << 2048.0 << QStringList{};
    QTest::newRow("frequency box selected") << "frequency box" << kFrequency << "" << -1.0 << QStringList{name};
    QTest::newRow("frequency set to 1000") << "frequency 1000" << kFrequency << "3E8" << 1000.0 << QStringList{name};
}

// The slider says which register it edits and its value as the register's box shows it
// (hexadecimal), also after every change, and a reader is told when that changes; the
// sketch tells the duty percentage that its label shows.
void TestAtSpi::sliderTellsRegister()
{
    QFETCH(QString, step);
    QFETCH(QString, register_);
    QFETCH(QString, hex);
    QFETCH(double, value);
    QFETCH(QStringList, told);
    const QList<QJsonObject> boxes = find(step, QStringLiteral("text"), register_);
    QCOMPARE(boxes.size(), 1);
    const QString shown = boxes[0].value(QStringLiteral("text")).toString();
    if (!hex.isEmpty())
        QCOMPARE(shown, hex);
    QJsonObject slider, sketchLabel, sketch;
    for (const QJsonValue &v : nodes(step)) {
        const QJsonObject node = v.toObject();
        if (node.value(QStringLiteral("role")).toString() == QLatin1String("slider"))
            slider = node;
        if (node.value(QStringLiteral("parent")).toString() == QStringLiteral("占空比示意图"))
            sketchLabel = node;
        if (node.value(QStringLiteral("name")).toString() == QStringLiteral("占空比示意图"))
            sketch = node;
    }
    QCOMPARE(slider.value(QStringLiteral("name")).toString(), register_ + QLatin1Char(' ') + shown);
    if (value >= 0)
        QCOMPARE(slider.value(QStringLiteral("value")).toDouble(), value);
    const QString percent = sketchLabel.value(QStringLiteral("name")).toString();
    QVERIFY2(percent.endsWith(QLatin1Char('%')), qPrintable(percent));
    QCOMPARE(sketch.value(QStringLiteral("role")).toString(), QStringLiteral("image"));
    QCOMPARE(sketch.value(QStringLiteral("description")).toString(), QStringLiteral("占空比 ") + percent);
    // A reader that keeps what it was told hears of the change.
    const QJsonArray heard = m_events.value(step);
    for (const QString &change : told)
        QVERIFY2(heard.contains(change), qPrintable(change));
}

void TestAtSpi::analysisPlotsTold_data()
{
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("figure"); // how the description begins
    // The table of the steps above: 21 samples, a half wave of 20 intervals.
    QTest::newRow("staircase") << "一个周期：数表的阶梯波（蓝）与理想正弦（红）"
                               << "一个周期 40 个采样间隔，峰值 ";
    QTest::newRow("spectrum") << "频谱：1 至 50 次谐波，相对基波 (dB)"
                              << "最大的谐波：";
    QTest::newRow("sweep") << "THD 与采样点数（同样的寄存器、周期长度与对称方式）"
                           << "N = 21: THD ";
}

// The pictures of 谐波分析 are images with their title and their main figure, not unnamed
// fillers.
void TestAtSpi::analysisPlotsTold()
{
    QFETCH(QString, title);
    QFETCH(QString, figure);
    const QList<QJsonObject> found = find(QStringLiteral("analysis"), QStringLiteral("image"), title);
    QCOMPARE(found.size(), 1);
    const QString description = found[0].value(QStringLiteral("description")).toString();
    QVERIFY2(description.startsWith(figure), qPrintable(description));
    for (const QJsonValue &value : nodes(QStringLiteral("analysis")))
        QVERIFY2(value.toObject().value(QStringLiteral("role")).toString() != QLatin1String("filler"),
                 "an unnamed filler in the analysis dialog");
}

void TestAtSpi::dialogResultsTold_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("what");      // the label's description
    QTest::addColumn<QStringList>("parts"); // what its name, its text, holds
    // The table of the steps: ATRHL 3E8 = 1000 from 8 MHz, 21 samples, K = 1.
    const double pwm = 8e6 / (4096 - 1000);
    const QString sine = QStringLiteral("正弦频率 %1 Hz").arg(QString::number(pwm / (2 * 20), 'f', 2));
    QTest::newRow("谐波分析") << "analysis"
                              << "分析结果"
                              << QStringList{QStringLiteral("N = 21 个采样点"), QStringLiteral("THD = "), sine};
    QTest::newRow("输出仿真") << "simulation"
                              << "仿真结果"
                              << QStringList{sine, QStringLiteral("PWM频率 %1 Hz").arg(QString::number(pwm, 'f', 2)),
                                             QStringLiteral("输出有效值 ")};
    QTest::newRow("输出仿真's table") << "simulation"
                                      << "仿真的数表与时序"
                                      << QStringList{QStringLiteral("ATRHL = 3E8 (1000)"), QStringLiteral("N = 21")};
    QTest::newRow("频率设计") << "design"
                              << "搜索结果" << QStringList{QStringLiteral("查了 "), QStringLiteral(" ppm 以内")};
}

// The results of the three dialogs reach a reader as the text of their labels, and no
// object of a dialog is left without a name but the fillers of its layout.
void TestAtSpi::dialogResultsTold()
{
    QFETCH(QString, step);
    QFETCH(QString, what);
    QFETCH(QStringList, parts);
    QList<QJsonObject> labels;
    for (const QJsonValue &value : nodes(step)) {
        const QJsonObject node = value.toObject();
        if (node.value(QStringLiteral("description")).toString() == what)
            labels << node;
        if (node.value(QStringLiteral("role")).toString() == QLatin1String("unknown"))
            QVERIFY2(!node.value(QStringLiteral("name")).toString().isEmpty(), "an unnamed object of unknown role");
    }
    QCOMPARE(labels.size(), 1);
    QCOMPARE(labels[0].value(QStringLiteral("role")).toString(), QStringLiteral("label"));
    // 谐波分析's axis choice is named 横轴, not by the item it shows, and keeps its list.
    if (step == QLatin1String("analysis")) {
        QCOMPARE(find(step, QStringLiteral("combo box"), QStringLiteral("横轴")).size(), 1);
        QVERIFY(find(step, QStringLiteral("combo box"), QStringLiteral("采样间隔")).isEmpty());
    }
    const QString name = labels[0].value(QStringLiteral("name")).toString();
    for (const QString &part : parts)
        QVERIFY2(name.contains(part), qPrintable(QStringLiteral("\"%1\" not in \"%2\"").arg(part, name)));
}

namespace {

const QString kOutputBox = QStringLiteral("输出文本框");
const QStringList kWindowReadOnly{
    QStringLiteral("PWM输出频率  (HZ)"),      kFrequency, kDuty,
    QStringLiteral("内存起始地址(十六进制)"), kOutputBox, QStringLiteral("采样间隔(建议不能太小)"),
    QStringLiteral("X轴周期长度：")};

bool has(const QJsonObject &node, const char *state)
{
    return node.value(QStringLiteral("states")).toArray().contains(QLatin1String(state));
}

} // namespace

void TestAtSpi::boxesToldEditableOrReadOnly_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QStringList>("readOnly"); // the names of the boxes that show results
    for (const char *step : {"start", "duty 3000", "frequency 1000"})
        QTest::newRow(step) << step << kWindowReadOnly;
    // The dialogs' results are labels: every box of theirs takes typing.
    for (const char *step : {"analysis", "simulation", "design"})
        QTest::newRow(step) << step << QStringList{};
}

// A reader offers to edit the boxes it is told are editable, and only those: a box that
// shows a result is read-only and not editable, every other box editable and not read-only.
void TestAtSpi::boxesToldEditableOrReadOnly()
{
    QFETCH(QString, step);
    QFETCH(QStringList, readOnly);
    QStringList faults;
    QStringList seenReadOnly;
    int boxes = 0;
    for (const QJsonValue &value : nodes(step)) {
        const QJsonObject node = value.toObject();
        const QString role = node.value(QStringLiteral("role")).toString();
        if (role != QLatin1String("text") && role != QLatin1String("spin button"))
            continue;
        ++boxes;
        const QString name = node.value(QStringLiteral("name")).toString();
        const bool shown = readOnly.contains(name);
        if (shown)
            seenReadOnly << name;
        if (has(node, "editable") == shown || has(node, "read only") != shown)
            faults << QStringLiteral("%1 \"%2\": %3")
                          .arg(role, name,
                               node.value(QStringLiteral("states")).toVariant().toStringList().join(QLatin1Char(',')));
    }
    QVERIFY(boxes > 0);
    seenReadOnly.sort();
    readOnly.sort();
    QCOMPARE(seenReadOnly, readOnly);
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

void TestAtSpi::readOnlyBoxesRead_data()
{
    QTest::addColumn<QString>("step");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("shown"); // what the box shows, from its definition

    // At start-up: 8 MHz over ATRHL 000, 21 samples of the span FFF, the address 64000.
    QTest::newRow("PWM frequency") << "start"
                                   << "PWM输出频率  (HZ)" << QString::number(8e6 / 4096, 'f', 2);
    QTest::newRow("frequency register") << "start" << kFrequency << "000";
    QTest::newRow("duty register") << "start" << kDuty << "FFF";
    QTest::newRow("address in hexadecimal") << "start"
                                            << "内存起始地址(十六进制)" << QString::number(64000, 16).toUpper();
    QTest::newRow("sample interval") << "start"
                                     << "采样间隔(建议不能太小)" << QString::number(4095.0 / (21 - 1), 'f', 2);
    QTest::newRow("X period length") << "start"
                                     << "X轴周期长度："
                                     << "2000";
    QTest::newRow("empty output box") << "start" << kOutputBox << "";
    // ATRHL set to 1000 through the slider.
    QTest::newRow("frequency register at 1000")
        << "frequency 1000" << kFrequency << QString::number(1000, 16).toUpper();
    QTest::newRow("PWM frequency at 1000") << "frequency 1000"
                                           << "PWM输出频率  (HZ)" << QString::number(8e6 / (4096 - 1000), 'f', 2);
}

// A read-only box keeps its text for a reader: read whole, the caret moved, a part selected
// and read again, and the text left as it was after the reader tried to insert into it.
void TestAtSpi::readOnlyBoxesRead()
{
    QFETCH(QString, step);
    QFETCH(QString, name);
    QFETCH(QString, shown);
    const QList<QJsonObject> found = find(step, QStringLiteral("text"), name);
    QCOMPARE(found.size(), 1);
    const QJsonObject read = found[0].value(QStringLiteral("read")).toObject();
    QVERIFY2(!read.isEmpty(), "the box was not read as a read-only box");
    QCOMPARE(read.value(QStringLiteral("whole")).toString(), shown);
    QCOMPARE(read.value(QStringLiteral("after")).toString(), shown);
    if (shown.size() < 3)
        return;
    QCOMPARE(read.value(QStringLiteral("caret")).toInt(), 2);
    QCOMPARE(read.value(QStringLiteral("selection")).toArray(), (QJsonArray{1, 3}));
    QCOMPARE(read.value(QStringLiteral("selected")).toString(), shown.mid(1, 2));
}

void TestAtSpi::noUnnamedFiller_data()
{
    QTest::addColumn<QString>("step");
    QTest::newRow("window") << "start";
    QTest::newRow("谐波分析") << "analysis";
    QTest::newRow("输出仿真") << "simulation";
    QTest::newRow("频率设计") << "design";
}

// The containers that only lay out controls (the window's client, a scrolled area, its
// viewport, the holders of its scroll bars) and the scroll bars themselves are named, so a
// reader that walks the tree meets no nameless object.
void TestAtSpi::noUnnamedFiller()
{
    QFETCH(QString, step);
    const QStringList roles{"filler", "unknown", "scroll bar"};
    QStringList faults;
    for (const QJsonValue &value : nodes(step)) {
        const QJsonObject node = value.toObject();
        const QString role = node.value(QStringLiteral("role")).toString();
        if (roles.contains(role) && node.value(QStringLiteral("name")).toString().trimmed().isEmpty())
            faults << role + QStringLiteral(" in \"") + node.value(QStringLiteral("parent")).toString()
                    + QLatin1Char('"');
    }
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QStringLiteral("; "))));
}

QTEST_GUILESS_MAIN(TestAtSpi)
#include "tst_atspi.moc"
