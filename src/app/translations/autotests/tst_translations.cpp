// The window under a German locale, its translation loaded the way the
// program loads it.
#include "ErrorDlg.h"
#include "MainForm.h"
#include "Translations.h"

#include <QApplication>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTranslator>

class TranslationsTest : public QObject {
    Q_OBJECT
  private slots:
    void captionsFollowTheLocale_data();
    void captionsFollowTheLocale();
};

void TranslationsTest::captionsFollowTheLocale_data() {
    QTest::addColumn<QString>("locale");
    // What installTranslations is expected to return: true for the two German locales, false for
    // en_GB, where the captions stay English.
    QTest::addColumn<bool>("found");
    QTest::addColumn<QString>("restart");
    QTest::addColumn<QString>("save");
    QTest::addColumn<QString>("errorTitle");

    QTest::newRow("German") << "de_DE" << true << "KT-9 neu starten"
                            << "Speichern"
                            << "Fehler";
    // No wording of its own is expected here: de_AT must give the same captions as de_DE.
    QTest::newRow("Austrian German") << "de_AT" << true << "KT-9 neu starten"
                                     << "Speichern"
                                     << "Fehler";
    QTest::newRow("English") << "en_GB" << false << "Restart KT-9"
                             << "Save"
                             << "Error";
}

void TranslationsTest::captionsFollowTheLocale() {
    QFETCH(QString, locale);
    QFETCH(bool, found);
    QFETCH(QString, restart);
    QFETCH(QString, save);
    QFETCH(QString, errorTitle);

    // Has to come before the form and the dialog are built: their captions are compared straight
    // after, with nothing in between that would word them again.
    QCOMPARE(kt9::installTranslations(*qApp, QLocale(locale)), found);
    TfmMain fm;
    // Declared after the form it is given, so it is destroyed first, while the form still exists.
    TfmError dialog(&fm);
    QCOMPARE(fm.btnRestart->text(), restart);
    QCOMPARE(fm.btnSave->text(), save);
    QCOMPARE(dialog.windowTitle(), errorTitle);

    // Leave the next row an untranslated program.
    for (QTranslator* translator : qApp->findChildren<QTranslator*>()) {
        QCoreApplication::removeTranslator(translator);
        delete translator;
    }
}

QTEST_MAIN(TranslationsTest)
#include "tst_translations.moc"
