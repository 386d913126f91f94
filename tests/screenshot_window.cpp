// The window as the screenshots show it: started as kt9config starts it,
// the given port picked from the list (as a click would), and "ready" on
// standard output once the router's configuration is on screen. It stays
// until it is ended. Under Wayland nothing outside the program can click, so
// the screenshot scripts use this in place of kt9config.
//   screenshot_window --port PATH [--dark]
// --dark gives it a dark palette, as a dark desktop theme does.
#include "MainForm.h"
#include "widgets/PortListBox.h"
#include "widgets/StatusStrip.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QStyleFactory>
#include <cstdio>

namespace {

QPalette darkPalette() {
    QPalette dark;
    const QColor window(0x2b, 0x2b, 0x2b);
    const QColor text(0xe6, 0xe6, 0xe6);
    dark.setColor(QPalette::Window, window);
    dark.setColor(QPalette::WindowText, text);
    dark.setColor(QPalette::Base, QColor(0x1e, 0x1e, 0x1e));
    dark.setColor(QPalette::AlternateBase, window);
    dark.setColor(QPalette::Text, text);
    dark.setColor(QPalette::Button, QColor(0x3c, 0x3c, 0x3c));
    dark.setColor(QPalette::ButtonText, text);
    dark.setColor(QPalette::Highlight, QColor(0x2a, 0x62, 0xa8));
    dark.setColor(QPalette::HighlightedText, Qt::white);
    dark.setColor(QPalette::Disabled, QPalette::WindowText, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::ButtonText, QColor(0x80, 0x80, 0x80));
    dark.setColor(QPalette::Disabled, QPalette::Text, QColor(0x80, 0x80, 0x80));
    return dark;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QCommandLineParser parser;
    const QCommandLineOption port(QStringLiteral("port"), QStringLiteral("The port to pick."),
                                  QStringLiteral("path"));
    const QCommandLineOption dark(QStringLiteral("dark"), QStringLiteral("A dark palette."));
    parser.addOptions({port, dark});
    parser.process(app);
    if (!parser.isSet(port)) {
        std::fputs("screenshot_window: --port PATH is needed\n", stderr);
        return 2;
    }
    if (parser.isSet(dark)) {
        QApplication::setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
        QApplication::setPalette(darkPalette());
    }
    qputenv("KT9_EXTRA_PORTS", parser.value(port).toLocal8Bit());

    TfmMain fmMain;
    fmMain.makeErrorDialogWhenNeeded();
    QObject::connect(fmMain.lblDataRcvd, &StatusStrip::announced, &app, [](const QString& text) {
        if (text == QLatin1String("Configuration received")) {
            std::puts("ready");
            std::fflush(stdout);
        }
    });
    fmMain.show();

    fmMain.RefreshPortList();
    PortListBox* list = fmMain.CommListBox;
    for (int row = 0; row < list->count(); ++row) {
        if (list->item(row)->text() == parser.value(port)) {
            list->setItemIndex(row);
            fmMain.CommListBoxClick();
            return QApplication::exec();
        }
    }
    std::fprintf(stderr, "screenshot_window: %s is not in the port list\n",
                 qPrintable(parser.value(port)));
    return 1;
}
