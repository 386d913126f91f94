#include "RxFramer.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace kt9 {

namespace {
// What every reply of the router opens with.
constexpr std::string_view kReplyStart = "KT9";
static_assert(RxFramer::kNoiseKept == RxFramer::kLeadKept + qsizetype(kReplyStart.size()) - 1);
} // namespace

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

void RxFramer::clearLine() {
    m_line.truncate(0);
    m_tagAt = -1;
    m_searchFrom = 0;
}

void RxFramer::store(QByteArrayView piece) {
    // At most two copies: up to the end of the buffer, then from its start.
    const qsizetype first = std::min<qsizetype>(piece.size(), kRingSize - m_head);
    std::memcpy(m_buffer.data() + m_head, piece.data(), first);
    std::memcpy(m_buffer.data(), piece.data() + first, piece.size() - first);
    m_head = static_cast<quint16>((m_head + piece.size()) & kIndexMask);
    m_count += static_cast<quint16>(piece.size());
}

bool RxFramer::drain(bool discardMessages, const MessageHandler& onMessage) {
    while (m_count != 0) {
        // Take the longest run that neither wraps nor passes a terminator.
        const qsizetype run = std::min<qsizetype>(m_count, kRingSize - m_tail);
        const char* start = m_buffer.data() + m_tail;
        const auto* terminator = static_cast<const char*>(std::memchr(start, ';', run));
        const qsizetype taken = terminator ? terminator - start + 1 : run;
        appendToLine(start, terminator ? taken - 1 : taken);
        m_tail = (m_tail + taken) & kIndexMask;
        m_count -= static_cast<quint16>(taken);
        if (!terminator)
            continue;

        if (discardMessages || !onMessage) {
            clearLine();
            continue;
        }
        std::swap(m_line, m_message);
        clearLine();
        // A shared copy, so that a nested read cannot change the bytes the
        // handler is looking at.
        const QByteArray message = m_message;
        const quint64 resetsBefore = m_resets;
        onMessage(message);
        clearLine();
        if (m_resets != resetsBefore)
            return false;
    }
    return true;
}

void RxFramer::appendToLine(const char* bytes, qsizetype size) {
    if (m_tagAt >= 0) {
        m_line.append(bytes, std::min(size, kMaxLine - m_line.size()));
        return;
    }
    m_line.append(bytes, size);
    const std::string_view line(m_line.constData(), size_t(m_line.size()));
    const size_t tag = line.find(kReplyStart, size_t(m_searchFrom));
    if (tag == std::string_view::npos) {
        if (m_line.size() > kNoiseKept)
            m_line.remove(0, m_line.size() - kNoiseKept);
        // A tag may be cut by the end of this read.
        m_searchFrom = std::max<qsizetype>(0, m_line.size() - qsizetype(kReplyStart.size() - 1));
        return;
    }
    const qsizetype front = std::max<qsizetype>(0, qsizetype(tag) - kLeadKept);
    m_line.remove(0, front);
    m_tagAt = qsizetype(tag) - front;
    if (m_line.size() > kMaxLine)
        m_line.truncate(kMaxLine);
}

} // namespace kt9
