#pragma once
// The window's own texts are Chinese; Qt's dialogs, standard buttons and context menus
// follow Qt's translation catalogue, which Qt picks by the process locale. So that they
// speak Chinese too on an English or C locale ("另存为", not "Save As", among the Chinese
// captions), the Simplified Chinese catalogue is loaded whatever the locale says.

class QCoreApplication;

namespace vantrel {

// Installs Qt's own zh_CN catalogue (qtbase_zh_CN.qm, Debian's qt6-translations-l10n) into
// the application; false when it is not installed, and Qt's texts then stay English.
bool installChineseTranslations(QCoreApplication &app);

} // namespace vantrel
