#include "QuitOnShutdown.h"

#include "RouterLink.h"
#include "ShutdownSignals.h"

#include <QApplication>
#include <QWidget>

namespace {

// The session manager asked the program to save its data: the session is
// ending, and the program may be gone as soon as aboutToQuit returns.
bool sessionEnding = false;

void shutDownRouterLinks() {
    const QList<QWidget*> windows = QApplication::topLevelWidgets();
    for (QWidget* window : windows) {
        for (kt9::RouterLink* link : window->findChildren<kt9::RouterLink*>())
            link->shutDown();
    }
}

} // namespace

void quitOnShutdownSignals(const kt9::ShutdownSignals& shutdownSignals) {
    QObject::connect(&shutdownSignals, &kt9::ShutdownSignals::received,
                     QCoreApplication::instance(), [] { QCoreApplication::quit(); });
    auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance());
    if (app == nullptr)
        return;
    QObject::connect(app, &QGuiApplication::commitDataRequest, app, [] { sessionEnding = true; });
    QObject::connect(app, &QCoreApplication::aboutToQuit, app, [] {
        if (sessionEnding)
            shutDownRouterLinks();
    });
}
