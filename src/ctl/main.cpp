// kt9ctl: configures KT-9 routers from scripts. Needs no display.
#include "CommandLine.h"
#include "Version.h"

#include <QCoreApplication>

int main(int argc, char* argv[]) {
    QCoreApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("kt9ctl"));
    QCoreApplication::setApplicationVersion(QLatin1String(kt9::kVersion));
    return kt9::ctl::runCommandLine(QCoreApplication::arguments());
}
