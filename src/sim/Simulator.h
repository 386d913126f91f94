#pragma once

#include "RouterModel.h"

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

class QSocketNotifier;

namespace kt9::sim {

class PtyEndpoint;
class SimLog;

// Wires the router model to the pty: reads what the PC sends, writes the
// replies, and wakes the model when a restart ends.
//
// When the PC closes the port the master reports a hang-up on every poll
// until the next open. Rather than spin on that, the read notifier is
// switched off and the line is checked every kLineCheckInterval instead.
// Replies due while nobody listens are dropped, as on a real cable.
class Simulator : public QObject {
    Q_OBJECT
  public:
    static constexpr std::chrono::milliseconds kLineCheckInterval{20};

    Simulator(RouterModel& model, PtyEndpoint& pty, SimLog& log, QObject* parent = nullptr);

  private:
    void readLine();
    void wakeModel();
    void checkLine();
    void deliver(const RouterModel::Output& output);
    void scheduleWake();
    void setIdle(bool idle);
    [[nodiscard]] RouterModel::Time now() const;

    RouterModel& m_model;
    PtyEndpoint& m_pty;
    SimLog& m_log;
    QSocketNotifier* m_notifier;
    QTimer m_wakeTimer;
    QTimer m_lineCheck;
    QElapsedTimer m_clock;
    bool m_idle = false;
};

} // namespace kt9::sim
