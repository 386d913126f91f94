/*
 * Loads Qt's own translation and the program's for one locale and installs those found, with the
 * application as their parent.
 */
#include "Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QTranslator>

namespace kt9 {

namespace {
// Where the build puts the compiled translations among the resources.
constexpr char kResourceFolder[] = ":/i18n";
} // namespace

bool installTranslations(QCoreApplication& app, const QLocale& locale) {
    auto* qt = new QTranslator(&app);
    if (qt->load(locale, QStringLiteral("qtbase"), QStringLiteral("_"),
                 QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
        QCoreApplication::installTranslator(qt);
    else
        delete qt;

    // Installed after Qt's because the latest translator is asked first; its result alone decides
    // what is returned.
    auto* own = new QTranslator(&app);
    if (own->load(locale, QStringLiteral("kt9config"), QStringLiteral("_"),
                  QLatin1String(kResourceFolder))) {
        QCoreApplication::installTranslator(own);
        return true;
    }
    delete own;
    return false;
}

} // namespace kt9
