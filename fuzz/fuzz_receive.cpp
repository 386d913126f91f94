// Feeds arbitrary bytes, cut into reads the input chooses, through the
// receive path as the window runs it: the framer, the meaning of each
// message, its debug line, the firmware text and the differences from a
// sent configuration. Checks what must hold for any input.
#include "ConfigDiff.h"
#include "Protocol.h"
#include "Reply.h"
#include "RxFramer.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fuzzer/FuzzedDataProvider.h>

namespace {

void require(bool holds, const char* what) {
    if (!holds) {
        std::fprintf(stderr, "invariant broken: %s\n", what);
        std::abort();
    }
}

// The checks themselves are not what is being explored: leaving them out of
// the coverage keeps the fuzzer fast on long inputs.
#define KT9_NOT_EXPLORED __attribute__((no_sanitize("coverage")))

KT9_NOT_EXPLORED bool isPrintableAscii(const QString& text) {
    for (const QChar c : text)
        if (c.unicode() < 0x20 || c.unicode() >= 0x7F)
            return false;
    return true;
}

KT9_NOT_EXPLORED int hexValue(char16_t digit) {
    return digit <= '9' ? digit - '0' : digit - 'a' + 10;
}

// Whether printableText's output reads back into exactly these bytes.
KT9_NOT_EXPLORED bool readsBackAs(const QString& text, QByteArrayView bytes) {
    const char16_t* c = reinterpret_cast<const char16_t*>(text.constData());
    const char16_t* end = c + text.size();
    for (const char byte : bytes) {
        if (c == end)
            return false;
        if (*c == '\\') {
            if (end - c < 4 || c[1] != 'x')
                return false;
            if (char(hexValue(c[2]) * 16 + hexValue(c[3])) != byte)
                return false;
            c += 4;
        } else {
            if (*c != char16_t(quint8(byte)))
                return false;
            ++c;
        }
    }
    return c == end;
}

// Enough bytes for lines past their bound, and few enough that an input runs
// in well under a millisecond.
constexpr std::size_t kBytesPerInput = 2 * kt9::RxFramer::kMaxLine;
// The text of a message is checked for the first messages of an input only:
// a thousand messages in a row explore nothing that a few do not.
constexpr int kMessagesTextChecked = 8;

void checkMessage(const QByteArray& message, const kt9::ConfigRecord& sent, kt9::RxFramer& framer,
                  bool checkText) {
    require(!message.contains(kt9::kTerminator), "a message holds no terminator");
    require(message.size() <= kt9::RxFramer::kMaxLine, "a message stays within the line bound");

    const kt9::Reply reply = kt9::readReply(message);
    require(reply.configTagPosition == message.indexOf(kt9::tag::kConfig) + 1,
            "the tag position is the first configuration tag");
    require(!(reply.framingError && reply.configuration), "a framing error is never applied");
    require(reply.record.has_value() ==
                (reply.configuration && message.size() >= kt9::kShortReplyLength),
            "a record comes with a configuration reply long enough to carry one");

    // As the window does: junk in front of a tag empties the ring and the line.
    if (reply.framingError) {
        framer.resetRing();
        framer.clearLine();
    }
    if (!checkText)
        return;

    const QString line = kt9::debugLine(message, reply);
    const QString text = kt9::printableText(message);
    require(isPrintableAscii(line), "the debug line is printable ASCII");
    require(line.endsWith(text), "the debug line ends with the message as text");
    require(readsBackAs(text, message), "printable text reads back to the message");

    if (reply.version) {
        const qsizetype tag = message.indexOf(kt9::tag::kVersion);
        require(*reply.version == QByteArrayView(message).sliced(tag + 6),
                "the version follows its tag");
    }
    if (reply.record) {
        require(kt9::configDifferences(*reply.record, *reply.record).isEmpty(),
                "a record does not differ from itself");
        const QStringList differences = kt9::configDifferences(sent, *reply.record);
        for (const QString& difference : differences)
            require(isPrintableAscii(difference), "a difference reads as ASCII");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider input(data, size);
    const bool pollRadio = input.ConsumeIntegralInRange<int>(0, 15) == 0;
    kt9::ConfigRecord sent;
    sent.extended = true;
    sent.rateIndex = input.ConsumeIntegral<quint8>();
    sent.rtsMask = input.ConsumeIntegral<quint8>();
    sent.dtrMask = input.ConsumeIntegral<quint8>();
    sent.listenMask = input.ConsumeIntegral<quint8>();
    sent.stopBits = input.ConsumeIntegral<quint8>();
    sent.isolated = input.ConsumeBool();

    kt9::RxFramer framer;
    int messages = 0;
    const kt9::RxFramer::MessageHandler handle = [&](const QByteArray& message) {
        checkMessage(message, sent, framer, ++messages <= kMessagesTextChecked);
    };
    std::string bytes;
    std::size_t budget = kBytesPerInput;
    while (input.remaining_bytes() > 0 && budget > 0) {
        // Mostly small reads, as a serial line gives them; now and then one
        // larger than the ring, or a long run of one byte, so that a short
        // input can still make a line longer than its bound.
        switch (input.ConsumeIntegralInRange<int>(0, 7)) {
        default:
            bytes = input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(1, 64));
            break;
        case 6:
            bytes =
                input.ConsumeBytesAsString(input.ConsumeIntegralInRange<std::size_t>(1, budget));
            break;
        case 7:
            bytes.assign(input.ConsumeIntegralInRange<std::size_t>(1, budget),
                         input.ConsumeIntegral<char>());
            break;
        }
        budget -= std::min(budget, bytes.size());
        framer.receive(QByteArrayView(bytes.data(), qsizetype(bytes.size())), pollRadio, handle);
        const QByteArray& line = framer.line();
        require(line.size() <= kt9::RxFramer::kMaxLine, "the line stays within its bound");
        require(line.contains("KT9") || line.size() <= kt9::RxFramer::kNoiseKept,
                "noise keeps only its newest bytes");
        require(framer.count() == 0, "the ring is empty after each read");
    }
    return 0;
}
