// A bare Qt Widgets window, built and deployed as kt9config.exe is: the
// yardstick for kt9config.exe's start-up under Wine (tests/wine/startup.sh).
#include <QApplication>
#include <QWidget>

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Bare Qt window"));
    window.resize(300, 200);
    window.show();
    return app.exec();
}
