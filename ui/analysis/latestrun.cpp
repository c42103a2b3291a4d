#include "ui/analysis/latestrun.h"

#include <QThreadPool>

#include <algorithm>
#include <limits>

LatestRun::LatestRun(QObject *parent) : QObject(parent)
{
    m_pause.setSingleShot(true);
    m_pause.setInterval(kPauseMs);
    connect(&m_pause, &QTimer::timeout, this, &LatestRun::due);
}

LatestRun::~LatestRun()
{
    // No generation ever has this number: whatever is queued does not start.
    m_newest->store(std::numeric_limits<quint64>::max());
}

quint64 LatestRun::next()
{
    m_pause.stop();
    m_running = false;
    m_newest->store(++m_generation);
    return m_generation;
}

void LatestRun::changeSoon()
{
    next();
    m_pause.start();
}

void LatestRun::supersede()
{
    next();
}

QThreadPool *LatestRun::pool()
{
    // Not the global pool: QCoreApplication waits for that one as the program ends, and a
    // superseded search may run for many seconds. This one is never destroyed (the
    // pointer keeps it reachable), so its threads are not waited for; their work holds
    // only copies. A few threads bound what superseded work can take of the processors;
    // superseded work still queued does not start, so a newest request waits only while
    // every thread runs superseded work.
    static QThreadPool *const workers = [] {
        auto *created = new QThreadPool;
        created->setMaxThreadCount(std::max(4, QThread::idealThreadCount() / 2));
        return created;
    }();
    return workers;
}
