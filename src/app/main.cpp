#include "FreedMemory.h"
#include "MainForm.h"
#include "QuitOnShutdown.h"
#include "ShutdownSignals.h"
#include "Translations.h"
#include "Version.h"
#include "profiles/WindowProfiles.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QFileInfo>
#include <QTimer>
#include <chrono>
#include <cstdio>
#include <variant>

namespace {

constexpr int kUsageError = 2;
constexpr char kDesktopId[] = "io.github.kt9config.Kt9Config";
// Long enough for the first frame and the buttons' glyphs after it.
constexpr std::chrono::seconds kStartUpSettled{2};

// What the command line asks for once the window is up.
struct Request {
    QString profile; // a profile to open; empty for none
};

// --help and --version print and end the program; so does a bad option. Qt
// has already taken its own options (-platform, -style...) out of the list.
std::variant<int, Request> handleCommandLine() {
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral(
        "Configures a KT-9 serial router over a serial port: pick the port in the window.\n"
        "A profile given opens in the window (nothing is sent until Save); opened before the\n"
        "router's configuration has been read, it shows once that arrives.\n"
        "Extra devices to list: KT9_EXTRA_PORTS=/dev/pts/7,/tmp/router-link\n"
        "Standard Qt options such as -platform and -style are accepted as well."));
    const QCommandLineOption help = parser.addHelpOption();
    const QCommandLineOption version = parser.addVersionOption();
    parser.addPositionalArgument(QStringLiteral("profile"),
                                 QStringLiteral("A profile to open, as kt9ctl export writes it."),
                                 QStringLiteral("[PROFILE]"));
    if (!parser.parse(QCoreApplication::arguments())) {
        std::fprintf(stderr, "kt9config: %s\nTry 'kt9config --help' for the options.\n",
                     qPrintable(parser.errorText()));
        return kUsageError;
    }
    if (parser.positionalArguments().size() > 1) {
        std::fprintf(stderr,
                     "kt9config: unexpected argument '%s': one profile at a time\nTry "
                     "'kt9config --help' for the options.\n",
                     qPrintable(parser.positionalArguments().at(1)));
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
    Request request;
    if (!parser.positionalArguments().isEmpty())
        request.profile = parser.positionalArguments().constFirst();
    return request;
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

    const auto handled = handleCommandLine();
    if (const int* status = std::get_if<int>(&handled))
        return *status;
    const Request& request = std::get<Request>(handled);

    kt9::installTranslations(app, QLocale::system());

    TfmMain fmMain;
    fmMain.makeErrorDialogWhenNeeded();

    kt9::ShutdownSignals shutdownSignals;
    quitOnShutdownSignals(shutdownSignals);

    fmMain.show();
    // What starting up allocated and freed is not needed by an idle window.
    QTimer::singleShot(kStartUpSettled, [] { kt9::returnFreedMemory(); });
    // Once the window is up, so that an error dialog has it to sit on.
    if (!request.profile.isEmpty())
        QMetaObject::invokeMethod(
            &fmMain,
            [&fmMain, path = QFileInfo(request.profile).absoluteFilePath()] {
                fmMain.Profiles->openProfile(path);
            },
            Qt::QueuedConnection);
    return QApplication::exec();
}
