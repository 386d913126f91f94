// Feeds arbitrary bytes, cut into reads the input chooses, through the
// router session as the window and kt9ctl drive it, with ticks, saves,
// reads, defaults and a port that refuses a speed or loses output in between: the framer, the
// meaning of each message, its debug line, the firmware text and the judging of saves. Checks what
// must hold for any input.
#include "ConfigDiff.h"
#include "Protocol.h"
#include "RouterSession.h"
#include "RxFramer.h"

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <chrono>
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
// The text of debug lines is checked for the first lines of an input only:
// a thousand messages in a row explore nothing that a few do not.
constexpr int kLinesTextChecked = 16;

// Bytes back from a debug line's printable text, or nothing if it does not
// read back one way.
KT9_NOT_EXPLORED bool messageOfDebugLine(const QString& line, QByteArray& message,
                                         qsizetype& length, qsizetype& position) {
    // "Length: N  Pos: P  TEXT"
    const qsizetype lengthEnd = line.indexOf(QLatin1String("  Pos: "));
    const qsizetype positionEnd = line.indexOf(QLatin1String("  "), lengthEnd + 7);
    if (!line.startsWith(QLatin1String("Length: ")) || lengthEnd < 0 || positionEnd < 0)
        return false;
    bool ok = false;
    length = line.mid(8, lengthEnd - 8).toLongLong(&ok);
    if (!ok)
        return false;
    position = line.mid(lengthEnd + 7, positionEnd - lengthEnd - 7).toLongLong(&ok);
    if (!ok)
        return false;
    const QString text = line.sliced(positionEnd + 2);
    message.clear();
    for (qsizetype c = 0; c < text.size(); ++c) {
        if (text[c] == QLatin1Char('\\')) {
            if (c + 3 >= text.size() || text[c + 1] != QLatin1Char('x'))
                return false;
            message.append(
                char(hexValue(text[c + 2].unicode()) * 16 + hexValue(text[c + 3].unicode())));
            c += 3;
        } else {
            message.append(char(text[c].unicode()));
        }
    }
    return readsBackAs(text, message);
}

KT9_NOT_EXPLORED void checkOutput(const kt9::SessionOutput& out, int& linesChecked) {
    for (const QString& line : out.debug) {
        if (++linesChecked > kLinesTextChecked)
            break;
        require(isPrintableAscii(line), "a debug line is printable ASCII");
        if (!line.startsWith(kt9::kReceivedMark + QLatin1String("Length: ")))
            continue;
        QByteArray message;
        qsizetype length = 0;
        qsizetype position = 0;
        require(
            messageOfDebugLine(line.sliced(kt9::kReceivedMark.size()), message, length, position),
            "a message's debug line reads back to its bytes");
        require(message.size() == length, "the debug line gives the message's length");
        require(!message.contains(kt9::kTerminator), "a message holds no terminator");
        require(message.size() <= kt9::RxFramer::kMaxLine, "a message stays within the line bound");
        require(position == message.indexOf(kt9::tag::kConfig) + 1,
                "the tag position is the first configuration tag");
    }
    for (const kt9::SaveJudged& judged : out.eventsOf<kt9::SaveJudged>()) {
        const kt9::SaveOutcome& outcome = judged.outcome;
        require(outcome.reported.has_value() || outcome.differences.isEmpty(),
                "an unanswered save has no differences");
        for (const kt9::ConfigDifference& difference : outcome.differences) {
            require(difference.sent != difference.kept, "a difference differs");
            require(isPrintableAscii(kt9::differenceText(difference)),
                    "a difference reads as ASCII");
        }
    }
    for (const kt9::FirmwareReported& firmware : out.eventsOf<kt9::FirmwareReported>())
        require(firmware.version.size() < kt9::RxFramer::kMaxLine, "the firmware stays in bounds");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace std::chrono_literals;
    FuzzedDataProvider input(data, size);
    kt9::SessionSettings settings;
    if (input.ConsumeBool())
        settings.framingResendLimit = input.ConsumeIntegralInRange<int>(0, 3);
    kt9::RouterSession session(settings);
    session.setPollRadio(input.ConsumeIntegralInRange<int>(0, 15) == 0);
    kt9::RouterSession::Time now{0};
    int linesChecked = 0;
    checkOutput(session.portOpened(kt9::kSpeeds[input.ConsumeIntegralInRange<int>(0, 5)],
                                   input.ConsumeBool(), now),
                linesChecked);

    std::string bytes;
    std::size_t budget = kBytesPerInput;
    while (input.remaining_bytes() > 0 && budget > 0) {
        now += kt9::RouterSession::Time(input.ConsumeIntegralInRange<int>(0, 1500));
        // Mostly small reads, as a serial line gives them; now and then one
        // larger than the ring, or a long run of one byte, so that a short
        // input can still make a line longer than its bound; between them the
        // clicks and ticks the window passes in, and the port's failures.
        switch (input.ConsumeIntegralInRange<int>(0, 13)) {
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
        case 8:
            checkOutput(session.tick(now), linesChecked);
            continue;
        case 9: {
            kt9::ConfigRecord wanted;
            wanted.rateIndex = input.ConsumeIntegral<quint8>();
            wanted.rtsMask = input.ConsumeIntegral<quint8>();
            wanted.dtrMask = input.ConsumeIntegral<quint8>();
            wanted.listenMask = input.ConsumeIntegral<quint8>();
            wanted.stopBits = input.ConsumeIntegral<quint8>();
            wanted.isolated = input.ConsumeBool();
            const kt9::SessionOutput out = session.save(wanted, now);
            require(out.send.isEmpty() || session.configuration().has_value(),
                    "nothing is saved before a configuration was read");
            checkOutput(out, linesChecked);
            continue;
        }
        case 10:
            checkOutput(session.read(now), linesChecked);
            continue;
        case 11:
            checkOutput(session.advance(now), linesChecked);
            continue;
        case 12: {
            // The port refused the speed the session last asked for.
            const kt9::SessionOutput out = session.speedNotSet(session.speed(), now);
            require(out.send.isEmpty(), "a refused speed sends nothing");
            checkOutput(out, linesChecked);
            continue;
        }
        case 13:
            switch (input.ConsumeIntegralInRange<int>(0, 3)) {
            case 0:
                session.outputLost();
                break;
            case 1:
                // The port took none of the last command.
                session.outputDropped();
                break;
            case 2:
                // kt9ctl did not hear the answer again at its speed.
                checkOutput(session.searchOn(now), linesChecked);
                break;
            default:
                checkOutput(session.restoreDefaults(now), linesChecked);
                break;
            }
            continue;
        }
        budget -= std::min(budget, bytes.size());
        const kt9::SessionOutput out =
            session.receive(QByteArrayView(bytes.data(), qsizetype(bytes.size())), now);
        checkOutput(out, linesChecked);
        require(out.send.isEmpty() ||
                    out.send == QByteArray(kt9::command::kGet).repeated(out.send.size() / 7),
                "replies lead to nothing but asking again");
        require(session.linkState() != lsConfigured || session.configuration().has_value(),
                "a configured link has a configuration");
        const QByteArray& line = session.framer().line();
        require(line.size() <= kt9::RxFramer::kMaxLine, "the line stays within its bound");
        require(line.contains("KT9") || line.size() <= kt9::RxFramer::kNoiseKept,
                "noise keeps only its newest bytes");
        require(session.framer().count() == 0, "the ring is empty after each read");
    }
    return 0;
}
