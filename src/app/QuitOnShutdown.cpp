#include "QuitOnShutdown.h"

#include "ShutdownSignals.h"

#include <QCoreApplication>

void quitOnShutdownSignals(const kt9::ShutdownSignals& shutdownSignals) {
    QObject::connect(&shutdownSignals, &kt9::ShutdownSignals::received,
                     QCoreApplication::instance(), [] { QCoreApplication::quit(); });
}
