#pragma once
// Writes an output file from the window without stopping it: the write runs on a thread
// of its own while the window goes on repainting; user input waits meanwhile. A write
// that takes longer than a moment (a slow pipe reader, a slow network disk) shows Qt's
// progress dialog, whose 取消 stops the write and leaves the earlier file as it was.

#include "core/result.h"

#include <QByteArray>
#include <QString>

#include <functional>

class QWidget;

namespace vantrel {

// How long a write runs before the progress dialog shows.
inline constexpr int kProgressAfterMs = 400;

// Returns once the write is done, failed or cancelled (WriteProblem::Cancelled). Memory
// running out on the way is a failure (WriteProblem::OutOfMemory), not an end of the window.
Result<Done> writeWithProgress(QWidget *window, const QString &path, const QString &text);
// The same for a file of bytes (an image, a CSV), formed by `bytes` on the writer's thread
// and written as they stand.
Result<Done> writeWithProgress(QWidget *window, const QString &path, const std::function<QByteArray()> &bytes);

} // namespace vantrel
