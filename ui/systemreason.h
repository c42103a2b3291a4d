#pragma once
// The reason a file was not written, as the system gave it, for a Chinese message box.
// Qt reports the commonest errors (permission denied, no such file, disk full, too many
// open files) with fixed English texts that its catalogue translates but it never looks
// up, and every other error with the C library's text in the process locale, which is
// English on a C or English locale.

#include <QString>

namespace vantrel {

// The Chinese form of reason where Qt's catalogue or the C library's zh_CN messages have
// one; otherwise an empty text, and the caller shows the reason as it came.
QString chineseReason(const QString &reason);

} // namespace vantrel
