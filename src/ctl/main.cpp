// kt9ctl: configures KT-9 routers from scripts. Needs no display.
#include "CommandLine.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kt9ctl"));
    QCoreApplication::setApplicationVersion(QStringLiteral(KT9_VERSION));
    return kt9::ctl::runCommandLine(QCoreApplication::arguments());
}
