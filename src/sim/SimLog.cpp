/*
 * Writes log lines to a stream chosen by open() and flushes each one. The first failed write drops
 * the stream, after which line() does nothing.
 */
#include "SimLog.h"

#include <QFile>
#include <cerrno>
#include <cstring>

namespace kt9::sim {

SimLog::~SimLog() {
    if (m_ownsFile)
        std::fclose(m_file);
}

bool SimLog::open(const QString& target) {
    if (target.isEmpty())
        return true;
    if (target == QLatin1String("-")) {
        m_file = stdout;
        return true;
    }
    m_file = std::fopen(QFile::encodeName(target).constData(), "w");
    m_ownsFile = m_file != nullptr;
    return m_file != nullptr;
}

void SimLog::line(const QString& text) {
    if (!m_file)
        return;
    const QByteArray bytes = text.toUtf8() + '\n';
    const size_t size = static_cast<size_t>(bytes.size());
    // Cleared so that a failure which sets no errno is reported as EIO, not as some older error.
    errno = 0;
    if (std::fwrite(bytes.constData(), 1, size, m_file) == size && std::fflush(m_file) == 0)
        return;
    const QString reason = QString::fromLocal8Bit(std::strerror(errno != 0 ? errno : EIO));
    // Nothing more goes to a log that failed once.
    if (m_ownsFile)
        std::fclose(m_file);
    m_file = nullptr;
    m_ownsFile = false;
    // Called last, with the stream already gone, so a handler that logs does not come back here.
    if (m_onWriteError)
        m_onWriteError(reason);
}

} // namespace kt9::sim
