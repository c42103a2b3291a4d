#include "ui/backgroundwrite.h"

#include "files/filewriter.h"

#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cerrno>
#include <memory>
#include <new>

namespace vantrel {

namespace {

// A pipe whose reader takes nothing for this long is given up on.
constexpr int kStallLimitMs = 5000;

// QStringLiteral keeps its characters in static data, so the text needs no heap just when memory
// has run out.
Failure outOfMemory()
{
    return Failure{Fault::WriteFailed, QStringLiteral("out of memory"), WriteProblem::OutOfMemory, ENOMEM};
}

// Runs `write` on a thread of its own; it sets `total`, the bytes the file takes, as soon
// as it knows them.
using Writing = std::function<Result<Done>(const WriteOptions &options, std::atomic<qint64> &total)>;

Result<Done> runWithProgress(QWidget *window, const QString &path, const Writing &write)
{
    try {
        std::atomic<bool> cancel{false};
        std::atomic<qint64> written{0};
        std::atomic<qint64> total{0};
        const WriteOptions options{.stallLimitMs = kStallLimitMs, .cancel = &cancel, .progress = &written};
        Result<Done> result = outOfMemory();
        std::unique_ptr<QThread> worker(QThread::create([&] {
            try {
                result = write(options, total);
            } catch (const std::bad_alloc &) {
                result = outOfMemory();
            }
        }));

        QProgressDialog progress(window);
        progress.setWindowTitle(QStringLiteral("保存"));
        progress.setLabelText(QStringLiteral("正在写入文件 %1").arg(QDir::toNativeSeparators(path)));
        progress.setCancelButtonText(QStringLiteral("取消"));
        progress.setWindowModality(Qt::WindowModal);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        progress.setRange(0, 1000);
        progress.setMinimumDuration(kProgressAfterMs);
        QObject::connect(&progress, &QProgressDialog::canceled, &progress, [&] {
            cancel = true;
            progress.setLabelText(QStringLiteral("正在取消..."));
        });
        QTimer tick;
        tick.setInterval(50);
        QObject::connect(&tick, &QTimer::timeout, &progress, [&] {
            if (!progress.wasCanceled() && total.load() > 0)
                progress.setValue(int(std::min<qint64>(999, written.load() * 1000 / total.load())));
        });

        QEventLoop loop;
        QObject::connect(worker.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        worker->start();
        progress.setValue(0); // starts the dialog's clock
        tick.start();
        // Until the dialog shows, the window's input waits, so nothing changes the text or
        // starts a second write meanwhile; once it shows, it keeps input from the window.
        while (!worker->isFinished()) {
            loop.processEvents(progress.isVisible()
                                   ? QEventLoop::WaitForMoreEvents
                                   : QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
        }
        worker->wait();
        tick.stop();
        progress.reset();
        return result;
    } catch (const std::bad_alloc &) {
        return outOfMemory();
    }
}

} // namespace

Result<Done> writeWithProgress(QWidget *window, const QString &path, const QString &text)
{
    return runWithProgress(window, path, [&](const WriteOptions &options, std::atomic<qint64> &total) {
        total = outputFileSize(text);
        return WriteOutputFile(path, text, options);
    });
}

Result<Done> writeWithProgress(QWidget *window, const QString &path, const std::function<QByteArray()> &bytes)
{
    return runWithProgress(window, path, [&](const WriteOptions &options, std::atomic<qint64> &total) {
        const QByteArray fileBytes = bytes();
        total = fileBytes.size();
        return WriteOutputFile(path, fileBytes, options);
    });
}

} // namespace vantrel
