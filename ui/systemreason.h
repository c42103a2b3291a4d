#pragma once
// The reason a file was not written, in Chinese, worded by the window from the failure's
// problem and the system's error code (never from the writer's English text).

#include "core/result.h"

#include <QString>

namespace vantrel {

// The Chinese text of an errno value; for a code the window has no text of its own for,
// "系统错误 N" with the C library's text.
QString chineseSystemReason(int error);

// The Chinese reason of a failed write; empty for a cancelled one, which needs none.
QString chineseReason(const Failure &failure);

} // namespace vantrel
