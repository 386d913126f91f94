#pragma once

#include <QByteArray>
#include <QByteArrayView>

#include <array>
#include <functional>

namespace kt9 {

// The receive path: incoming bytes pass through a 4096-byte ring and are cut
// into messages at each ';'. The message being assembled survives from one
// read to the next, so a reply may arrive in several pieces.
class RxFramer {
public:
    static constexpr int kRingSize = 4096;
    // The assembled line keeps at most its newest kMaxLine bytes: a device at
    // the wrong speed or a stuck line may never send a ';'.
    static constexpr qsizetype kMaxLine = 4096;

    using MessageHandler = std::function<void(const QByteArray& message)>;

    // Takes one read's bytes. Each complete message (terminator removed) goes
    // to onMessage, unless discardMessages is set; the line is cleared after
    // each. A read larger than the ring is taken in ring-sized pieces, so no
    // byte is overwritten. If onMessage calls resetRing(), the rest of this
    // read is dropped.
    void receive(QByteArrayView bytes, bool discardMessages, const MessageHandler& onMessage);

    // Empties the ring; the line is kept.
    void resetRing();
    void clearLine() { m_line.clear(); }

    [[nodiscard]] const QByteArray& line() const { return m_line; }
    [[nodiscard]] quint16 head() const { return m_head; }
    [[nodiscard]] quint16 tail() const { return m_tail; }
    [[nodiscard]] quint16 count() const { return m_count; }

private:
    static constexpr quint16 kIndexMask = kRingSize - 1;
    static_assert((kRingSize & kIndexMask) == 0, "ring size must be a power of two");

    void store(QByteArrayView piece);
    // Returns false when a reset ended the read.
    bool drain(bool discardMessages, const MessageHandler& onMessage);
    void trimLine();

    std::array<char, kRingSize> m_buffer{};
    quint16 m_head = 0;
    quint16 m_tail = 0;
    quint16 m_count = 0;
    QByteArray m_line;
    quint64 m_resets = 0;
};

} // namespace kt9
