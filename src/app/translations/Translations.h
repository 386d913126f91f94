#pragma once

#include <QLocale>

class QCoreApplication;

namespace kt9 {

// Installs the tool's own translation for `locale` (built into the program)
// and Qt's for its standard dialogs and buttons. Missing ones leave English.
// Returns whether the tool's own translation was found.
bool installTranslations(QCoreApplication& app, const QLocale& locale);

} // namespace kt9
