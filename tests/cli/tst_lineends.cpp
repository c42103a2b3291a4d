// Every output of vantrel-gen ends its lines as its kind does, run as a user runs it. The
// texts that go into firmware (the listing, the CSV, the assembler source, the C header)
// and every file -o writes end each line CR LF, as the window saves them; the reports
// (--info, --analysis, --sweep, --design, --simulate, text and JSON) end each line LF, so that
// grep, cut and awk take their fields as they stand.

#include "tests/cli/genprocess.h"
#include "tests/filefixture.h"

#include <QTemporaryDir>
#include <QTest>

namespace {

enum class Ends { CrLf, Lf };

// Where the text goes.
enum class To { Printed, File, StandardOutput };

// Whether every line end of the text is as `ends` says, and the last line has one where
// `closed`; the first fault found otherwise.
QByteArray lineEndFault(const QByteArray &text, Ends ends, bool closed)
{
    if (text.isEmpty())
        return "no text";
    if (closed && !text.endsWith('\n'))
        return "the last line has no line end";
    for (qsizetype i = 0; i < text.size(); ++i) {
        const bool cr = text[i] == '\r';
        const bool lf = text[i] == '\n';
        if (ends == Ends::Lf && cr)
            return "a CR at byte " + QByteArray::number(i);
        if (ends == Ends::CrLf && cr && (i + 1 >= text.size() || text[i + 1] != '\n'))
            return "a CR without its LF at byte " + QByteArray::number(i);
        if (ends == Ends::CrLf && lf && (i == 0 || text[i - 1] != '\r'))
            return "an LF without its CR at byte " + QByteArray::number(i);
    }
    return {};
}

} // namespace

Q_DECLARE_METATYPE(Ends)
Q_DECLARE_METATYPE(To)

class TestLineEnds : public QObject {
    Q_OBJECT

private slots:
    void everyOutputEndsItsLinesByItsKind_data();
    void everyOutputEndsItsLinesByItsKind();
    void infoFieldsCutWithoutCarriageReturn();
};

void TestLineEnds::everyOutputEndsItsLinesByItsKind_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<To>("to");
    QTest::addColumn<Ends>("ends");

    const struct {
        const char *name;
        QStringList args;
        Ends printed; // on the terminal or into a pipe; -o always writes CR LF
        bool saves;   // takes -o
    } outputs[] = {
        {"listing", {}, Ends::CrLf, true},
        {"listing, 41 samples", {"--listing", "--samples", "41", "--plain"}, Ends::CrLf, true},
        {"asm", {"--asm", "--atr", "0xF00", "--samples", "41"}, Ends::CrLf, true},
        {"asm DW rows", {"--asm"}, Ends::CrLf, true},
        {"c header", {"--c-header", "--atr", "0xF00", "--samples", "41"}, Ends::CrLf, true},
        {"csv", {"--csv"}, Ends::CrLf, true},
        {"info", {"--info"}, Ends::Lf, true},
        {"info with warnings", {"--info", "--atr", "4000", "--dcr", "4001", "--samples", "3001"}, Ends::Lf, true},
        {"info json", {"--info", "--json", "--plain", "--samples", "951"}, Ends::Lf, true},
        {"analysis", {"--analysis"}, Ends::Lf, false},
        {"analysis json", {"--analysis", "--json"}, Ends::Lf, false},
        {"sweep", {"--sweep", "3:41"}, Ends::Lf, false},
        {"sweep json", {"--sweep", "3:41", "--json"}, Ends::Lf, false},
        {"design", {"--design", "50", "--pwm-min", "16000", "--pwm-max", "32000"}, Ends::Lf, false},
        {"design json", {"--design", "50", "--pwm-min", "16000", "--json"}, Ends::Lf, false},
        {"design outside",
         {"--design", "50.0004", "--pwm-min", "16000", "--pwm-max", "17000", "--tolerance", "1"},
         Ends::Lf,
         false},
        {"design empty band", {"--design", "50", "--pwm-min", "1e9"}, Ends::Lf, false},
        {"design no count", {"--design", "0.001"}, Ends::Lf, false},
        {"simulate", {"--simulate", "--atr", "0xF06", "--samples", "321"}, Ends::Lf, false},
        {"simulate target", {"--simulate", "--target-rms", "6"}, Ends::Lf, false},
        {"simulate json", {"--simulate", "--json"}, Ends::Lf, false},
        {"simulate target json", {"--simulate", "--target-rms", "6", "--json"}, Ends::Lf, false},
    };
    for (const auto &o : outputs) {
        QTest::newRow(o.name) << o.args << To::Printed << o.printed;
        if (!o.saves)
            continue;
        QTest::addRow("%s, -o FILE", o.name) << o.args << To::File << Ends::CrLf;
        QTest::addRow("%s, -o -", o.name) << o.args << To::StandardOutput << Ends::CrLf;
    }
}

void TestLineEnds::everyOutputEndsItsLinesByItsKind()
{
    QFETCH(QStringList, args);
    QFETCH(To, to);
    QFETCH(Ends, ends);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("out.txt"));
    if (to == To::File)
        args << "-o" << path;
    else if (to == To::StandardOutput)
        args << "-o"
             << "-";
    const fixture::Outcome o = fixture::runGenerator(args);
    QCOMPARE(o.exitCode, 0);
    const QByteArray text = to == To::File ? fixture::fileBytes(path) : o.out;
    if (to == To::File)
        QCOMPARE(o.out, QByteArray());
    // A report is closed by its last line end; a printed artefact is the window's text as it
    // stands (the source's last row has none), and a file ends with the closing CR LF.
    const QByteArray fault = lineEndFault(text, ends, ends == Ends::Lf || to != To::Printed);
    QVERIFY2(fault.isEmpty(), fault.constData());
}

// The pipe a user writes to take one figure of --info: the value alone, no CR behind it.
void TestLineEnds::infoFieldsCutWithoutCarriageReturn()
{
    const fixture::Outcome o =
        fixture::runProgram(QStringLiteral("sh"),
                            {"-c", "\"$0\" --info | grep 'sine frequency' | cut -d: -f2", QStringLiteral(VANTREL_GEN)});
    QCOMPARE(o.exitCode, 0);
    QCOMPARE(o.err, QByteArray());
    // 8 MHz / 4096 / (2 (21 - 1)) = 48.828125 Hz, shown with two decimals.
    QCOMPARE(o.out, QByteArray(" 48.83\n"));
}

QTEST_GUILESS_MAIN(TestLineEnds)
#include "tst_lineends.moc"
