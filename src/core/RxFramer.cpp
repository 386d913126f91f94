#include "RxFramer.h"

#include <algorithm>
#include <cstring>

namespace kt9 {

void RxFramer::receive(QByteArrayView bytes, bool discardMessages,
                       const MessageHandler& onMessage) {
    // The ring is empty whenever a piece has been drained, so each piece may
    // fill it completely.
    while (!bytes.isEmpty()) {
        const qsizetype pieceSize = std::min<qsizetype>(bytes.size(), kRingSize - m_count);
        store(bytes.first(pieceSize));
        bytes = bytes.sliced(pieceSize);
        if (!drain(discardMessages, onMessage))
            return;
    }
}

void RxFramer::resetRing() {
    m_head = 0;
    m_tail = 0;
    m_count = 0;
    ++m_resets;
}

void RxFramer::store(QByteArrayView piece) {
    for (const char byte : piece) {
        m_buffer[m_head] = byte;
        m_head = (m_head + 1) & kIndexMask;
    }
    m_count += static_cast<quint16>(piece.size());
}

bool RxFramer::drain(bool discardMessages, const MessageHandler& onMessage) {
    while (m_count != 0) {
        // Take the longest run that neither wraps nor passes a terminator.
        const qsizetype run = std::min<qsizetype>(m_count, kRingSize - m_tail);
        const char* start = m_buffer.data() + m_tail;
        const auto* terminator = static_cast<const char*>(std::memchr(start, ';', run));
        const qsizetype taken = terminator ? terminator - start + 1 : run;
        m_line.append(start, terminator ? taken - 1 : taken);
        m_tail = (m_tail + taken) & kIndexMask;
        m_count -= static_cast<quint16>(taken);
        if (!terminator)
            continue;

        trimLine();
        if (discardMessages) {
            m_line.clear();
            continue;
        }
        const QByteArray message = m_line;
        const quint64 resetsBefore = m_resets;
        if (onMessage)
            onMessage(message);
        m_line.clear();
        if (m_resets != resetsBefore)
            return false;
    }
    trimLine();
    return true;
}

void RxFramer::trimLine() {
    if (m_line.size() > kMaxLine)
        m_line.remove(0, m_line.size() - kMaxLine);
}

} // namespace kt9
