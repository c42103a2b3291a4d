// How the engine's time grows with the sample count: the table, its listing and the
// assembler source, as "生成数据" followed by "生成代码" computes them. Every operation is
// linear in its rows, so 32767 samples should take about ten times as long as 3277.

#include "output/asmsource.h"
#include "files/filewriter.h"
#include "output/listing.h"
#include "core/sampletable.h"

#include <QTemporaryFile>
#include <QTest>

#include <fcntl.h>
#include <unistd.h>

using namespace vantrel;

namespace {

enum class Stage { All, Table, Listing, Source };

TableInputs inputsFor(double count)
{
    // The start-up registers, period and symmetry.
    return TableInputs{.atrValue = 0, .dcrValue = 4095, .count = count, .periodLength = 2000, .symmetric = true};
}

AsmInputs sourceFor(const TableInputs &in)
{
    return AsmInputs{.count = in.count, .symmetric = in.symmetric, .startAddress = 64000};
}

} // namespace

class BenchEngine : public QObject {
    Q_OBJECT
private slots:
    void engine_data();
    void engine();
    void listingAgainstItsBytes_data();
    void listingAgainstItsBytes();
};

void BenchEngine::engine_data()
{
    QTest::addColumn<double>("count");
    QTest::addColumn<int>("stage");
    for (double count : {3277.0, 32767.0}) {
        const int n = int(count);
        QTest::addRow("table + listing + source, %d", n) << count << int(Stage::All);
        QTest::addRow("table, %d", n) << count << int(Stage::Table);
        QTest::addRow("listing, %d", n) << count << int(Stage::Listing);
        QTest::addRow("source, %d", n) << count << int(Stage::Source);
    }
}

void BenchEngine::engine()
{
    QFETCH(double, count);
    QFETCH(int, stage);
    const TableInputs in = inputsFor(count);
    const ListingInputs l = listingInputsFor(in, 64000);
    const AsmInputs a = sourceFor(in);
    const SampleTable table = *BuildSampleTable(in);
    qsizetype sink = 0; // keeps the results alive so that nothing is optimised away

    switch (Stage(stage)) {
    case Stage::All:
        QBENCHMARK
        {
            const auto t = BuildSampleTable(in);
            sink += BuildDataListing(*t, l)->size();
            sink += BuildAsmSource(*t, a)->size();
        }
        break;
    case Stage::Table:
        QBENCHMARK
        {
            sink += qsizetype(BuildSampleTable(in)->size());
        }
        break;
    case Stage::Listing:
        QBENCHMARK
        {
            sink += BuildDataListing(table, l)->size();
        }
        break;
    case Stage::Source:
        QBENCHMARK
        {
            sink += BuildAsmSource(table, a)->size();
        }
        break;
    }
    QVERIFY(sink > 0);
}

// The listing of 32767 samples (1 MB) made as bytes, as text, and what cat does with the
// same bytes: read them from a file and write them on (goal: the bytes within twice that).
// Then vantrel-gen's ways of putting it out, into /dev/null: printed as its rows are formed
// (64 KB pieces), and saved with -o through the file writer, as bytes and, as it was saved
// before, as a text that the writer encodes.
void BenchEngine::listingAgainstItsBytes_data()
{
    QTest::addColumn<int>("way");
    QTest::newRow("listing as bytes, 32767") << 0;
    QTest::newRow("listing as text, 32767") << 1;
    QTest::newRow("cat of the same bytes") << 2;
    QTest::newRow("printed in pieces, 32767") << 3;
    QTest::newRow("saved through the writer as bytes, 32767") << 4;
    QTest::newRow("saved through the writer as text, 32767") << 5;
}

void BenchEngine::listingAgainstItsBytes()
{
    QFETCH(int, way);
    const TableInputs in = inputsFor(32767);
    const ListingInputs l = listingInputsFor(in, 64000);
    const SampleTable table = *BuildSampleTable(in);
    const QByteArray bytes = *BuildDataListingBytes(table, l);
    QTemporaryFile file;
    QVERIFY(file.open());
    QCOMPARE(file.write(bytes), bytes.size());
    QVERIFY(file.flush());
    const int sink = ::open("/dev/null", O_WRONLY);
    QVERIFY(sink >= 0);
    qsizetype made = 0;
    if (way == 0) {
        QBENCHMARK
        {
            made += BuildDataListingBytes(table, l)->size();
        }
    } else if (way == 1) {
        QBENCHMARK
        {
            made += BuildDataListing(table, l)->size();
        }
    } else if (way == 3) {
        std::vector<char> buffer(64 * 1024);
        QBENCHMARK
        {
            ListingRows rows = *ListingRows::of(table, l);
            for (qsizetype n; (n = rows.next(buffer.data(), qsizetype(buffer.size()))) > 0;)
                made += ::write(sink, buffer.data(), std::size_t(n));
        }
    } else if (way == 4) {
        QBENCHMARK
        {
            ListingRows rows = *ListingRows::of(table, l);
            QByteArray bytes;
            bytes.resize(rows.bytesLeftAtMost() + 2);
            bytes.truncate(rows.next(bytes.data(), rows.bytesLeftAtMost()));
            bytes.append("\r\n");
            made += WriteOutputFile(QByteArray("/dev/null"), bytes).ok() ? bytes.size() : 0;
        }
    } else if (way == 5) {
        QBENCHMARK
        {
            const QString text = *BuildDataListing(table, l);
            made += WriteOutputFile(QByteArray("/dev/null"), text).ok() ? text.size() : 0;
        }
    } else {
        std::vector<char> buffer(128 * 1024); // cat's buffer
        QBENCHMARK
        {
            const int source = ::open(QFile::encodeName(file.fileName()).constData(), O_RDONLY);
            for (ssize_t n; (n = ::read(source, buffer.data(), buffer.size())) > 0;)
                made += ::write(sink, buffer.data(), std::size_t(n));
            ::close(source);
        }
    }
    ::close(sink);
    QVERIFY(made > 0);
}

QTEST_GUILESS_MAIN(BenchEngine)
#include "bench_engine.moc"
