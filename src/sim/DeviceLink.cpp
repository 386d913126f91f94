/*
 * Keeps one symlink on disk for as long as the object lives. A successful create() records the
 * path and the target, and the destructor compares both with what is on disk before it deletes
 * anything. The filesystem calls report through an error_code instead of throwing.
 */
#include "DeviceLink.h"

#include <filesystem>
#include <system_error>

namespace kt9::sim {

namespace fs = std::filesystem;

DeviceLink::~DeviceLink() {
    if (m_path.isEmpty())
        return;
    // Only remove the link if it is still ours.
    std::error_code error;
    const fs::path path = m_path.toStdString();
    if (fs::is_symlink(path, error) && fs::read_symlink(path, error) == m_target.toStdString())
        fs::remove(path, error);
}

bool DeviceLink::create(const QString& path, const QString& target) {
    std::error_code error;
    const fs::path linkPath = path.toStdString();
    const auto status = fs::symlink_status(linkPath, error);
    // symlink_status looks at the link itself, so a dangling link left by an earlier run still
    // counts as existing and gets replaced.
    if (fs::exists(status)) {
        if (!fs::is_symlink(status)) {
            m_errorString = QStringLiteral("%1 exists and is not a symlink").arg(path);
            return false;
        }
        fs::remove(linkPath, error);
    }
    fs::create_symlink(target.toStdString(), linkPath, error);
    if (error) {
        m_errorString = QStringLiteral("cannot create %1: %2")
                            .arg(path, QString::fromStdString(error.message()));
        return false;
    }
    m_path = path;
    m_target = target;
    return true;
}

} // namespace kt9::sim
