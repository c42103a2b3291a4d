#pragma once
// The window's own texts are Chinese; Qt's dialogs, standard buttons and context menus
// follow Qt's translation catalogue, which Qt picks by the process locale. A user on an
// English or C locale met "Save As", "OK" and "Copy" among the Chinese captions, so the
// Simplified Chinese catalogue is loaded whatever the locale says.

class QCoreApplication;

namespace vantrel {

// Installs Qt's own zh_CN catalogue (qtbase_zh_CN.qm, Debian's qt6-translations-l10n) into
// the application; false when it is not installed, and Qt's texts then stay English.
bool installChineseTranslations(QCoreApplication &app);

} // namespace vantrel
