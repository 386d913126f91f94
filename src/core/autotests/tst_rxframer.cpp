/*
 * Feeds byte streams to RxFramer in differently cut reads and compares the messages it hands out,
 * the unfinished line it keeps and its ring indexes with values worked out beside it. Most tests
 * go through FramerRun, whose framer carries state from one read to the next, so a fresh one is
 * needed for each way of cutting a stream. Expected results for long input come from boundedLine
 * or are spelled out with the framer's own limits. The long message rows also pass through
 * readReply, which ties the bytes kept to what reply handling makes of them.
 */
#include "Reply.h"
#include "RxFramer.h"

#include <QRandomGenerator>
#include <QTest>

using kt9::RxFramer;

namespace {
// Feeds reads to a framer and records what reaches reply handling.
struct FramerRun {
    // The framer and the list live equally long: messages adds up over all reads of a run, so one
    // comparison at the end covers order and duplicates too.
    RxFramer framer;
    QList<QByteArray> messages;

    // With discard set the callback is still passed, so a message that leaked through would show
    // up in the list.
    void read(QByteArrayView bytes, bool discard = false) {
        framer.receive(bytes, discard, [this](const QByteArray& m) { messages.append(m); });
    }
};

// What the line keeps of a run of bytes without a terminator: the newest
// bytes of noise, or a window that opens a little before the first "KT9".
QByteArray boundedLine(const QByteArray& bytes) {
    // The first tag decides. Later ones in the same run do not move the window.
    const qsizetype tag = bytes.indexOf("KT9");
    if (tag < 0)
        return bytes.right(RxFramer::kNoiseKept);
    // A tag nearer to the start than kLeadKept opens the window at 0 instead of a negative
    // position: with two junk bytes the tag is at 2 and the junk stays whole. mid() stops at the
    // end of shorter input.
    return bytes.mid(std::max<qsizetype>(0, tag - RxFramer::kLeadKept), RxFramer::kMaxLine);
}

// Bytes as a wrong-speed line gives them: anything but ';', and never "KT9".
QByteArray noise(qsizetype size) {
    QByteArray bytes(size, Qt::Uninitialized);
    for (qsizetype i = 0; i < size; ++i) {
        // 37 is odd, so 256 steps go through every byte value once. Index 64 would give 'K' and
        // index 112 ';', and both become 0x80. The bytes depend on the index alone, so two calls
        // with one size give equal noise, which the expected values below need.
        const char byte = char((i * 37 + 11) % 256);
        bytes[i] = byte == ';' || byte == 'K' ? '\x80' : byte;
    }
    return bytes;
}

// The filler holds neither ';' nor a tag, so it can lengthen a message without ending it or
// opening a window.
QByteArray tail(qsizetype size) {
    return QByteArray(size, 'x');
}

const QByteArray kConfigReply("KT9CONFIG\x02\x05\x0a\x09\x01\x01", 15);
// The length must be given: the last two bytes are zero, and a plain C string would stop after the
// first 10 of the 12 bytes.
const QByteArray kUpdateReply("KT9UPDATE\x01\x00\x00", 12);
} // namespace

class RxFramerTest : public QObject {
    Q_OBJECT
  private slots:
    void shouldCutStreamIntoMessages_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QList<QByteArray>>("messages");
        QTest::addColumn<QByteArray>("remainder");

        QTest::newRow("one message")
            << QByteArray("KT9GET;") << QList<QByteArray>{"KT9GET"} << QByteArray();
        // The count covers both messages with their terminators: 11 bytes for the first, 13 for
        // the second.
        QTest::newRow("two messages")
            << QByteArray("KT9VER1.07;KT9CONFIG\x01\x02\x03;", 24)
            << QList<QByteArray>{"KT9VER1.07", QByteArray("KT9CONFIG\x01\x02\x03")} << QByteArray();
        QTest::newRow("junk before a tag stays in the message")
            << QByteArray("\xf0\x0fKT9CONFIG\x01\x02\x03;", 15)
            << QList<QByteArray>{QByteArray("\xf0\x0fKT9CONFIG\x01\x02\x03", 14)} << QByteArray();
        // Zeros are data to the framer, so stream and expected message both need explicit lengths.
        // The 19 bytes are a 15-byte message, its ';' and the 3 bytes that must remain in the
        // line.
        QTest::newRow("zero and high bytes kept")
            << QByteArray("KT9UPDATE\x00\x00\x0f\x80\xff\x00;KT9", 19)
            << QList<QByteArray>{QByteArray("KT9UPDATE\x00\x00\x0f\x80\xff\x00", 15)}
            << QByteArray("KT9");
        // Each ';' ends a message even when nothing came before it, so two of them give two empty
        // messages.
        QTest::newRow("empty messages")
            << QByteArray(";;") << QList<QByteArray>{"", ""} << QByteArray();
        QTest::newRow("no terminator yet")
            << QByteArray("KT9CONF") << QList<QByteArray>{} << QByteArray("KT9CONF");
    }

    // Every way of cutting the stream into two reads, and one byte a read,
    // must give the same messages.
    void shouldCutStreamIntoMessages() {
        QFETCH(QByteArray, stream);
        QFETCH(QList<QByteArray>, messages);
        QFETCH(QByteArray, remainder);

        // Both ends are included, so an empty read before and after the whole stream is covered
        // too: the 7 bytes of "KT9GET;" are cut in 8 ways.
        for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
            FramerRun run;
            run.read(stream.first(cut));
            run.read(stream.sliced(cut));
            QCOMPARE(run.messages, messages);
            QCOMPARE(run.framer.line(), remainder);
            // The ring must be drained when receive() returns. What is unfinished waits in the
            // line, not in the ring.
            QCOMPARE(run.framer.count(), quint16(0));
        }
        FramerRun bytewise;
        for (char byte : stream)
            bytewise.read(QByteArrayView(&byte, 1));
        QCOMPARE(bytewise.messages, messages);
        QCOMPARE(bytewise.framer.line(), remainder);
    }

    void pollRadioModeDiscardsMessages() {
        FramerRun run;
        // Discarding drops the finished message but still cuts the stream, so the start of the
        // next one is kept.
        run.read("KT9CONFIG\x01\x02\x03;FA0", true);
        QVERIFY(run.messages.isEmpty());
        QCOMPARE(run.framer.line(), QByteArray("FA0"));
        // "FA00" began in a discarded read and ends in this one, and it is delivered: what counts
        // is the flag of the read that brings the ';'.
        run.read("0;KT9GET;");
        QCOMPARE(run.messages, (QList<QByteArray>{"FA00", "KT9GET"}));
    }

    void ringIndexesWrapAroundTheBuffer() {
        FramerRun run;
        // 6 + 2994 bytes make 3000, or 3001 with the ';'. One such read fits in the ring, two in a
        // row pass its end.
        const QByteArray filler = "KT9VER" + tail(2994);
        run.read(filler + ';');
        run.read(filler + ';');
        QCOMPARE(run.messages, (QList<QByteArray>{filler, filler}));
        // 2 * 3001 is 6002, and the mask leaves 1906: the index has gone round once.
        QCOMPARE(run.framer.head(), quint16((2 * 3001) & 0xFFF));
        QCOMPARE(run.framer.tail(), run.framer.head());
    }

    void readLargerThanRingLosesNothing() {
        QByteArray stream;
        QList<QByteArray> expected;
        // The number in each message makes a lost, repeated or swapped piece visible. The stream
        // is over three rings long, so a single receive() has to fill and drain the ring in turns.
        for (int i = 0; stream.size() < 3 * RxFramer::kRingSize + 100; ++i) {
            expected.append(QByteArray("KT9VER") + QByteArray::number(i));
            stream += expected.last() + ';';
        }
        FramerRun run;
        run.read(stream);
        QCOMPARE(run.messages, expected);
        QCOMPARE(run.framer.count(), quint16(0));
    }

    // Random bytes cut into random reads, from one byte to over two rings:
    // however the line delivers them, the messages are the same.
    void anySplitGivesSameMessages_data() {
        QTest::addColumn<quint32>("seed");
        // Fixed seeds make every run repeatable, and the row name tells which stream failed.
        for (quint32 seed = 1; seed <= 20; ++seed)
            QTest::addRow("seed %u", seed) << seed;
    }
    void anySplitGivesSameMessages() {
        QFETCH(quint32, seed);
        QRandomGenerator random(seed);
        QByteArray stream;
        while (stream.size() < 40000) {
            // Mostly short messages, now and then a run far longer than the ring.
            const int length = random.bounded(8) == 0 ? random.bounded(12000) : random.bounded(40);
            for (int i = 0; i < length; ++i) {
                char byte = char(random.bounded(256));
                // A random ';' would cut the run short, so it becomes a zero and the ones appended
                // on purpose are the only terminators.
                stream.append(byte == ';' ? '\0' : byte);
            }
            stream.append(';');
        }
        stream.append("KT9CON"); // an unfinished message stays in the line

        QList<QByteArray> expected;
        QList<QByteArray> pieces = stream.split(';');
        // The text after the last ';' is not a message yet. It must leave the list before the rest
        // become expected messages.
        const QByteArray rest = pieces.takeLast();
        for (const QByteArray& piece : std::as_const(pieces))
            expected.append(boundedLine(piece));

        FramerRun run;
        for (qsizetype offset = 0; offset < stream.size();) {
            // The size is at least 1, so the loop moves on, and is clipped to what is left, so
            // sliced() stays in range.
            const qsizetype size =
                std::min<qsizetype>(1 + random.bounded(9000), stream.size() - offset);
            run.read(QByteArrayView(stream).sliced(offset, size));
            offset += size;
            QCOMPARE(run.framer.count(), quint16(0));
        }
        QCOMPARE(run.messages.size(), expected.size());
        QCOMPARE(run.messages, expected);
        QCOMPARE(run.framer.line(), boundedLine(rest));
    }

    // A message longer than the line keeps what it starts with: a reply
    // followed by a long tail is still a reply, and a reply after noise of
    // any length still has junk in front of its tag.
    void longMessageKeepsItsMeaning_data() {
        QTest::addColumn<QByteArray>("stream");
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("framingError");
        QTest::addColumn<bool>("configuration");

        const QByteArray longTail = tail(5000);
        QTest::newRow("configuration reply, tail past the line")
            << kConfigReply + longTail + ';' << (kConfigReply + longTail).left(RxFramer::kMaxLine)
            << false << true;
        // An update reply counts as a configuration too, hence true in the last column.
        QTest::newRow("update reply, tail past two rings")
            << kUpdateReply + tail(9000) + ';'
            << (kUpdateReply + tail(9000)).left(RxFramer::kMaxLine) << false << true;
        QTest::newRow("noise past the line, then a reply")
            << noise(10000) + kConfigReply + ';'
            << noise(10000).right(RxFramer::kLeadKept) + kConfigReply << true << false;
        QTest::newRow("noise, reply and a long tail")
            << noise(6000) + kUpdateReply + longTail + ';'
            << (noise(6000).right(RxFramer::kLeadKept) + kUpdateReply + longTail)
                   .left(RxFramer::kMaxLine)
            << true << false;
        // Two junk bytes are fewer than the lead kept, so the window opens at the very start, and
        // they alone make it a framing error.
        QTest::newRow("two junk bytes, reply, long tail")
            << QByteArray("\x81\x82") + kConfigReply + longTail + ';'
            << (QByteArray("\x81\x82") + kConfigReply + longTail).left(RxFramer::kMaxLine) << true
            << false;
        QTest::newRow("noise shorter than the lead kept")
            << noise(100) + kConfigReply + ';' << noise(100) + kConfigReply << true << false;
        QTest::newRow("a second tag in the tail does not move the window")
            << kConfigReply + longTail + kUpdateReply + ';'
            << (kConfigReply + longTail).left(RxFramer::kMaxLine) << false << true;
    }

    void longMessageKeepsItsMeaning() {
        QFETCH(QByteArray, stream);
        QFETCH(QByteArray, message);
        QFETCH(bool, framingError);
        QFETCH(bool, configuration);

        // The reply is read from the expected message. The comparisons below show that the framer
        // delivers exactly these bytes, so the verdict holds for its output too.
        const kt9::Reply reply = kt9::readReply(message);
        QCOMPARE(reply.framingError, framingError);
        QCOMPARE(reply.configuration, configuration);

        for (qsizetype cut = 0; cut <= stream.size(); ++cut) {
            FramerRun run;
            run.read(QByteArrayView(stream).first(cut));
            // The bound is checked while the message is still unfinished, since a finished one
            // leaves the line empty.
            QVERIFY(run.framer.line().size() <= RxFramer::kMaxLine);
            run.read(QByteArrayView(stream).sliced(cut));
            QCOMPARE(run.messages, QList<QByteArray>{message});
            QVERIFY(run.framer.line().isEmpty());
        }
        FramerRun bytewise;
        for (const char byte : std::as_const(stream)) {
            bytewise.read(QByteArrayView(&byte, 1));
            QVERIFY(bytewise.framer.line().size() <= RxFramer::kMaxLine);
        }
        QCOMPARE(bytewise.messages, QList<QByteArray>{message});
    }

    // Noise without a terminator never grows the line past what a framing
    // error needs to be seen.
    void noiseWithoutTerminatorKeepsNewestBytes() {
        // The extra 7 bytes make the noise end off a ring boundary.
        const QByteArray junk = noise(3 * RxFramer::kRingSize + 7);
        FramerRun run;
        run.read(junk);
        QCOMPARE(run.framer.line(), junk.right(RxFramer::kNoiseKept));
        // Ten more bytes must push the oldest ones out, so the window slides over reads and does
        // not start afresh.
        run.read(junk.left(10));
        QCOMPARE(run.framer.line(), (junk + junk.left(10)).right(RxFramer::kNoiseKept));
        QVERIFY(run.messages.isEmpty());
    }

    void resetFromHandlerDropsRestOfRead() {
        RxFramer framer;
        QList<QByteArray> messages;
        // The filler is longer than the ring, so part of this read cannot have entered it when the
        // handler resets. Those bytes must be dropped as well.
        const QByteArray tail(5000, 'y');
        framer.receive(QByteArray("xxKT9CONFIG\x01\x02\x03;KT9VER1;") + tail + "KT9VER2;", false,
                       [&](const QByteArray& m) {
                           // The message is stored before the handler clears the framer's state.
                           messages.append(m);
                           framer.resetRing();
                           framer.clearLine();
                       });
        QCOMPARE(messages.size(), 1);
        QCOMPARE(framer.count(), quint16(0));
        QVERIFY(framer.line().isEmpty());
        // The framer must still be usable after a reset from inside its own callback, with nothing
        // of the old read in front of the new message.
        framer.receive("KT9VER3;", false, [&](const QByteArray& m) { messages.append(m); });
        QCOMPARE(messages.last(), QByteArray("KT9VER3"));
    }

    void resetKeepsTheLine() {
        FramerRun run;
        run.read("KT9CON");
        run.framer.resetRing();
        QCOMPARE(run.framer.line(), QByteArray("KT9CON"));
        // Six bytes had moved the head on. The reset puts it back to 0 while the line keeps them,
        // so "FIG;" can still complete the message.
        QCOMPARE(run.framer.head(), quint16(0));
        run.read("FIG;");
        QCOMPARE(run.messages, QList<QByteArray>{"KT9CONFIG"});
    }
};

// The tests need no window, so a core application is enough.
QTEST_GUILESS_MAIN(RxFramerTest)
#include "tst_rxframer.moc"
