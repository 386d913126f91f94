// Holds a serial device through SerialLink in a process of its own, for the
// tests of one owner per device. Prints "open" or the reason the open
// failed, then keeps the device until its standard input closes.
#include "SerialLink.h"

#include <QCoreApplication>
#include <QSocketNotifier>
#include <cstdio>
#include <unistd.h>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: link_holder <device>\n");
        return 2;
    }
    kt9::SerialLink link;
    if (!link.open(QByteArray(argv[1]))) {
        std::printf("%s\n", qPrintable(link.reason()));
        return 1;
    }
    std::printf("open\n");
    std::fflush(stdout);
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char byte = 0;
        if (::read(STDIN_FILENO, &byte, 1) <= 0) {
            app.quit();
        }
    });
    return app.exec();
}
