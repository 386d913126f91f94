#pragma once

#include <QString>
#include <cstdio>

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

  private:
    std::FILE* m_file = nullptr;
    bool m_ownsFile = false;
};

} // namespace kt9::sim
