#include "ErrorDlg.h"
#include "MainForm.h"
#include "QuitOnShutdown.h"
#include "ShutdownSignals.h"
#include "Translations.h"
#include "Version.h"

#include <QApplication>
#include <QCommandLineParser>
#include <cstdio>
#include <optional>

namespace {

constexpr int kUsageError = 2;
constexpr char kDesktopId[] = "io.github.kt9config.Kt9Config";

// --help and --version print and end the program; so does a bad option. Qt
// has already taken its own options (-platform, -style...) out of the list.
std::optional<int> handleCommandLine() {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Configures a KT-9 serial router over a serial port: pick the port in the window.\n"
        "Extra devices to list: KT9_EXTRA_PORTS=/dev/pts/7,/tmp/router-link\n"
        "Standard Qt options such as -platform and -style are accepted as well."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "kt9config: %s\nTry 'kt9config --help' for the options.\n",
                     qPrintable(parser.errorText()));
        return kUsageError;
    }
    if (!parser.positionalArguments().isEmpty()) {
        std::fprintf(stderr,
                     "kt9config: unexpected argument '%s'\nTry 'kt9config --help' for the "
                     "options.\n",
                     qPrintable(parser.positionalArguments().constFirst()));
        return kUsageError;
    }
    if (parser.isSet(QStringLiteral("help-all")))
        parser.process(QCoreApplication::arguments()); // prints Qt's options too, and exits
    if (parser.isSet(help)) {
        std::fputs(qPrintable(parser.helpText()), stdout);
        return 0;
    }
    if (parser.isSet(version)) {
        std::printf("%s %s\n", qPrintable(QCoreApplication::applicationName()),
                    qPrintable(QCoreApplication::applicationVersion()));
        return 0;
    }
    return std::nullopt;
}

// Help and version need no display: without one, give Qt a platform that
// needs none, so that they work from a plain terminal too.
void allowHelpWithoutDisplay(int argc, char* argv[]) {
    if (qEnvironmentVariableIsSet("DISPLAY") || qEnvironmentVariableIsSet("WAYLAND_DISPLAY") ||
        qEnvironmentVariableIsSet("QT_QPA_PLATFORM"))
        return;
    for (int i = 1; i < argc; ++i) {
        const QByteArrayView arg(argv[i]);
        if (arg == "--help" || arg == "-h" || arg == "-?" || arg == "--help-all" ||
            arg == "--version" || arg == "-v") {
            qputenv("QT_QPA_PLATFORM", "minimal");
            return;
        }
    }
}

} // namespace

int main(int argc, char* argv[]) {
    // Before Qt starts a thread, so that every thread leaves them to the
    // signalfd and the window is closed through the event loop.
    kt9::ShutdownSignals::block();
    allowHelpWithoutDisplay(argc, argv);

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("kt9config"));
    QApplication::setApplicationVersion(QString::fromLatin1(kt9::kVersion));
    QApplication::setDesktopFileName(QLatin1String(kDesktopId));

    if (const auto status = handleCommandLine())
        return *status;

    kt9::installTranslations(app, QLocale::system());

    TfmMain fmMain;
    TfmError fmError(&fmMain);
    fmMain.setErrorDialog(&fmError);

    kt9::ShutdownSignals shutdownSignals;
    quitOnShutdownSignals(shutdownSignals);

    fmMain.show();
    return QApplication::exec();
}
