#pragma once

#include <QString>
#include <cstdio>
#include <functional>

namespace kt9::sim {

// Where log lines go: nowhere, standard output or a file. Each line is
// flushed at once, so a test reading the log sees it without delay.
class SimLog {
  public:
    SimLog() = default;
    ~SimLog();
    SimLog(const SimLog&) = delete;
    SimLog& operator=(const SimLog&) = delete;

    // "-" is standard output; an empty target logs nothing.
    [[nodiscard]] bool open(const QString& target);
    void line(const QString& text);

    // Called once when a line cannot be written (a full disk, a reader that
    // went away); logging stops then.
    void onWriteError(std::function<void(const QString& reason)> handler) {
        m_onWriteError = std::move(handler);
    }

  private:
    std::FILE* m_file = nullptr;
    bool m_ownsFile = false;
    std::function<void(const QString&)> m_onWriteError;
};

} // namespace kt9::sim
