#pragma once
// What 输出仿真 and 频率设计 compute runs off the window's thread, the newest inputs winning.
// A change of an input makes what is on show stale at once (the owner says so) and starts
// the computation once the inputs have rested kPauseMs; a newer change supersedes it. The
// work gets copies of its inputs and never sees the dialog; its result comes back through
// a watcher owned by this object, on the window's thread, and is handed over only when no
// newer request came in the meantime. The core's computations cannot be stopped once they
// run: a superseded one runs to its end on the worker and its result is dropped; one still
// queued when it is superseded does not start. The workers belong to a pool nobody waits
// for, so that closing a dialog or leaving the program never waits for a computation of
// many seconds.

#include <QFutureWatcher>
#include <QObject>
#include <QPromise>
#include <QTimer>

#include <atomic>
#include <exception>
#include <functional>
#include <memory>

class QThreadPool;

class LatestRun : public QObject {
    Q_OBJECT
public:
    // Typing pauses this long before a computation starts.
    static constexpr int kPauseMs = 150;

    explicit LatestRun(QObject *parent);
    // Whatever is queued or running is superseded: nothing is handed over after this.
    ~LatestRun() override;

    // An input changed: due() follows once the inputs have rested kPauseMs.
    void changeSoon();
    // What is on show needs no computation (a refusal, shown at once): a computation still
    // to come or running is superseded.
    void supersede();
    // Starts `work` on a worker now, superseding anything before it; `deliver` gets its
    // result on the window's thread unless a newer request came first, or nullptr when
    // the work failed (no memory left).
    template <typename T> void start(std::function<T()> work, std::function<void(T *)> deliver);

    // True from a change until the newest inputs' result is handed over or superseded by a
    // refusal: what is on show is not yet for the inputs as they are.
    bool isPending() const { return m_pause.isActive() || m_running; }
    // Computations started here whose end has not come back yet, superseded ones included.
    int unfinished() const { return m_unfinished; }

    // The pool of the workers: never destroyed, never waited for.
    static QThreadPool *pool();

signals:
    // The inputs have rested: the owner reads them and calls start().
    void due();
    // The newest inputs' result was handed over (after `deliver` returned).
    void settled();

private:
    quint64 next();

    QTimer m_pause;
    quint64 m_generation = 0;
    // The newest request's number, read by the workers: one superseded before it starts
    // does not start.
    std::shared_ptr<std::atomic<quint64>> m_newest = std::make_shared<std::atomic<quint64>>(0);
    bool m_running = false;
    int m_unfinished = 0;
};

template <typename T> void LatestRun::start(std::function<T()> work, std::function<void(T *)> deliver)
{
    const quint64 generation = next();
    m_running = true;
    ++m_unfinished;
    auto promise = std::make_shared<QPromise<T>>();
    auto *watcher = new QFutureWatcher<T>(this);
    connect(watcher, &QFutureWatcherBase::finished, this, [this, watcher, generation, deliver = std::move(deliver)] {
        watcher->deleteLater();
        --m_unfinished;
        if (generation != m_generation)
            return; // superseded
        m_running = false;
        QFuture<T> future = watcher->future();
        if (future.resultCount() > 0) {
            T result = future.takeResult();
            deliver(&result);
        } else {
            deliver(nullptr);
        }
        emit settled();
    });
    watcher->setFuture(promise->future());
    pool()->start([promise, work = std::move(work), newest = m_newest, generation] {
        promise->start();
        if (newest->load() == generation) {
            try {
                promise->addResult(work());
            } catch (const std::exception &) {
                // No memory for the work's data: finished without a result.
            }
        }
        promise->finish();
    });
}
