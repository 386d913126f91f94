#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <array>
#include <functional>

namespace kt9 {

// The receive path: incoming bytes pass through a 4096-byte ring and are cut
// into messages at each ';'. The message being assembled survives from one
// read to the next, so a reply may arrive in several pieces.
//
// The line is bounded, and the bound keeps what a message means rather than
// its newest bytes: every reply opens with "KT9", so
//  - while the line holds no "KT9" it is noise (a wrong speed, a stuck line),
//    and only its newest kNoiseKept bytes are kept;
//  - from the first "KT9" on, the line keeps at most kLeadKept bytes in front
//    of that tag and at most kMaxLine bytes in all; what follows is dropped
//    until the ';'.
// A reply followed by a long tail thus keeps its tag and record, and a reply
// that follows noise of any length still has junk in front of its tag, which
// reply handling reports as a framing error.
class RxFramer {
  public:
    static constexpr int kRingSize = 4096;
    // The most a message or the line between reads can hold.
    static constexpr qsizetype kMaxLine = 4096;
    // Bytes kept in front of the first "KT9", and of noise without one: enough
    // to show in the debug text what came before a reply.
    static constexpr qsizetype kLeadKept = 256;
    // Noise keeps two bytes more: the start of a tag that the next read
    // completes still finds kLeadKept bytes in front of it.
    static constexpr qsizetype kNoiseKept = kLeadKept + 2;

    using MessageHandler = std::function<void(const QByteArray& message)>;

    // Takes one read's bytes. Each complete message (terminator removed) goes
    // to onMessage, unless discardMessages is set; the line is cleared after
    // each. A read larger than the ring is taken in ring-sized pieces, so no
    // byte is overwritten. If onMessage calls resetRing(), the rest of this
    // read is dropped.
    void receive(QByteArrayView bytes, bool discardMessages, const MessageHandler& onMessage);

    // Empties the ring; the line is kept.
    void resetRing();
    void clearLine();

    [[nodiscard]] const QByteArray& line() const { return m_line; }
    [[nodiscard]] quint16 head() const { return m_head; }
    [[nodiscard]] quint16 tail() const { return m_tail; }
    [[nodiscard]] quint16 count() const { return m_count; }

  private:
    static constexpr quint16 kIndexMask = kRingSize - 1;
    static_assert((kRingSize & kIndexMask) == 0, "ring size must be a power of two");
    static_assert(kLeadKept >= 2 && kLeadKept < kMaxLine);

    void store(QByteArrayView piece);
    // Returns false when a reset ended the read.
    bool drain(bool discardMessages, const MessageHandler& onMessage);
    // Adds bytes that hold no terminator to the line, keeping it in bounds.
    void appendToLine(const char* bytes, qsizetype size);

    std::array<char, kRingSize> m_buffer{};
    quint16 m_head = 0;
    quint16 m_tail = 0;
    quint16 m_count = 0;
    // Cleared with its capacity kept, so that a steady stream of replies
    // allocates nothing.
    QByteArray m_line;
    // The finished message handed out; swapped with m_line rather than copied.
    QByteArray m_message;
    // Index of the first "KT9" in the line, or -1; before it is found, the
    // index from which the next search starts.
    qsizetype m_tagAt = -1;
    qsizetype m_searchFrom = 0;
    quint64 m_resets = 0;
};

} // namespace kt9
