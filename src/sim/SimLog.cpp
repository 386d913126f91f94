#include "SimLog.h"

#include <QFile>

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
    std::fwrite(bytes.constData(), 1, static_cast<size_t>(bytes.size()), m_file);
    std::fflush(m_file);
}

} // namespace kt9::sim
