#pragma once

#include <QString>

namespace kt9::sim {

// A symlink with a stable name for the pty's slave device, which gets a new
// number on every run. Removed again when this object goes away.
class DeviceLink {
  public:
    DeviceLink() = default;
    ~DeviceLink();
    DeviceLink(const DeviceLink&) = delete;
    DeviceLink& operator=(const DeviceLink&) = delete;

    // Replaces an existing symlink at `path`, but nothing else.
    [[nodiscard]] bool create(const QString& path, const QString& target);
    [[nodiscard]] const QString& errorString() const { return m_errorString; }

  private:
    QString m_path;
    QString m_target;
    QString m_errorString;
};

} // namespace kt9::sim
