#pragma once

#include <QObject>

class QSocketNotifier;

namespace kt9 {

// Turns SIGINT, SIGTERM, SIGHUP and SIGQUIT into a Qt signal, so the program leaves
// through its event loop and cleans up (the --link symlink) as usual.
class ShutdownSignals : public QObject {
    Q_OBJECT
public:
    // Must run before any thread starts: the signals are blocked in this
    // thread and read from a signalfd instead.
    static bool block();

    explicit ShutdownSignals(QObject* parent = nullptr);
    ~ShutdownSignals() override;

signals:
    void received(int signal);

private:
    void readSignal();

    int m_fd = -1;
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace kt9
