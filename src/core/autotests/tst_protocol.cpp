/*
 * Pins the byte layout of the router protocol in both directions: what the encoders put on the
 * wire and what the decoders take from a message. A function ending in _data fills a table, and
 * the test of the same name runs once per row and fetches the columns by name. Most expectations
 * are literal bytes, so a mistake made alike in encoder and decoder still shows. One round trip
 * then joins the two sides, and the last tests cover version text and the readable form of raw
 * bytes.
 */
#include "Bytes.h"
#include "Protocol.h"
#include "Reply.h"

#include <QTest>

// Qt Test keeps table cells by meta-type, so ConfigRecord has to be known to it before it can be a
// column. The macro must stand outside any namespace.
Q_DECLARE_METATYPE(kt9::ConfigRecord)

using kt9::ConfigRecord;
using kt9::SaveValues;
using kt9::test::bytes;

class ProtocolTest : public QObject {
    Q_OBJECT
  private slots:
    // The strings are spelled out again so that a changed constant fails the test. The closing
    // semicolon is part of each command.
    void commandsAreTheRoutersStrings() {
        QCOMPARE(QByteArray(kt9::command::kGet), QByteArray("KT9GET;"));
        QCOMPARE(QByteArray(kt9::command::kDefaults), QByteArray("KT9DEFAULTS;"));
        QCOMPARE(QByteArray(kt9::command::kReset), QByteArray("KT9RESET;"));
        QCOMPARE(QByteArray(kt9::command::kRadioPoll), QByteArray("FA;"));
    }

    void shouldEncodeSaveCommand_data() {
        QTest::addColumn<int>("rateIndex");
        QTest::addColumn<int>("rts");
        QTest::addColumn<int>("dtr");
        QTest::addColumn<int>("listen");
        QTest::addColumn<int>("stopBits");
        QTest::addColumn<bool>("isolated");
        QTest::addColumn<QByteArray>("expected");

        // The six bytes after the tag are rate, RTS, DTR, listen, stop bits and isolation, in that
        // order.
        QTest::newRow("all off, 9600, one stop bit")
            << 1 << 0 << 0 << 0 << 0 << false
            << QByteArray("KT9CMD") + bytes({1, 0, 0, 0, 0, 0}) + ";";
        QTest::newRow("every port option on")
            << 5 << 0x0F << 0x0F << 0x0F << 1 << true
            << QByteArray("KT9CMD") + bytes({5, 0x0F, 0x0F, 0x0F, 1, 1}) + ";";
        // -1 stands for no selection, and its low 8 bits are 0xFF. The three masks differ, so
        // swapped fields would show.
        QTest::newRow("no rate and no stop bits selected become 0xFF")
            << -1 << 0x01 << 0x02 << 0x04 << -1 << false
            << QByteArray("KT9CMD") + bytes({0xFF, 1, 2, 4, 0xFF, 0}) + ";";
        // 0x102 is cut to 0x02 and 0x201 to 0x01; the encoder neither clamps nor rejects an index.
        QTest::newRow("indexes beyond a byte keep their low 8 bits")
            << 0x102 << 0 << 0x08 << 0 << 0x201 << false
            << QByteArray("KT9CMD") + bytes({2, 0, 8, 0, 1, 0}) + ";";
    }
    void shouldEncodeSaveCommand() {
        QFETCH(int, rateIndex);
        QFETCH(int, rts);
        QFETCH(int, dtr);
        QFETCH(int, listen);
        QFETCH(int, stopBits);
        QFETCH(bool, isolated);
        QFETCH(QByteArray, expected);

        const QByteArray command = kt9::encodeSaveCommand(
            SaveValues{rateIndex, quint8(rts), quint8(dtr), quint8(listen), stopBits, isolated});
        QCOMPARE(command, expected);
        // The length counts everything: 6 tag characters, 6 value bytes and the semicolon make 13.
        QCOMPARE(command.size(), kt9::kSaveCommandLength);
    }

    void shouldDecodeRecord_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("hasRecord");
        QTest::addColumn<ConfigRecord>("expected");

        const QByteArray config("KT9CONFIG");
        // The tag fills offsets 0 to 8, so the record starts at 9. Rows without a record still
        // need a value in the last column, and the test does not look at it.
        QTest::newRow("tag alone carries no record") << config << false << ConfigRecord{};
        QTest::newRow("11 bytes carry no record")
            << config + bytes({2, 5}) << false << ConfigRecord{};
        QTest::newRow("12 bytes: short record")
            << config + bytes({2, 5, 0x0A}) << true << ConfigRecord{2, 5, 0x0A};
        // The extended part is taken whole or not at all: with only two of its three bytes
        // present, 9 and 1 are dropped and the record stays short.
        QTest::newRow("14 bytes: still short")
            << config + bytes({2, 5, 0x0A, 9, 1}) << true << ConfigRecord{2, 5, 0x0A};
        QTest::newRow("15 bytes: extended") << config + bytes({2, 5, 0x0A, 9, 1, 1}) << true
                                            << ConfigRecord{2, 5, 0x0A, true, 9, 1, true};
        QTest::newRow("isolated byte 2 is not isolated")
            << config + bytes({0, 0, 0, 0, 0, 2}) << true
            << ConfigRecord{0, 0, 0, true, 0, 0, false};
        QTest::newRow("bytes after offset 14 ignored")
            << config + bytes({3, 1, 2, 4, 0, 1, 0x55, 0x66}) << true
            << ConfigRecord{3, 1, 2, true, 4, 0, true};
        // The length decides how much is decoded, not a terminating zero. KT9UPDATE is also nine
        // characters long, so the record's offsets stay the same.
        QTest::newRow("0x00 inside the record kept")
            << QByteArray("KT9UPDATE") + bytes({0, 0, 0x0F, 0, 1, 0}) << true
            << ConfigRecord{0, 0, 0x0F, true, 0, 1, false};
        // Decoding checks no ranges: rate index 6 and mask bits above the four ports reach the
        // caller unchanged, so whoever uses the record must cope with them.
        QTest::newRow("out-of-range values passed through")
            << config + bytes({6, 0xF1, 0x80, 0x10, 2, 1}) << true
            << ConfigRecord{6, 0xF1, 0x80, true, 0x10, 2, true};
    }
    void shouldDecodeRecord() {
        QFETCH(QByteArray, message);
        QFETCH(bool, hasRecord);
        QFETCH(ConfigRecord, expected);

        const auto record = kt9::decodeRecord(message);
        QCOMPARE(record.has_value(), hasRecord);
        // Dereferencing an empty optional is undefined, so the values are compared only in rows
        // that expect a record.
        if (hasRecord)
            QCOMPARE(*record, expected);
    }

    void saveCommandRoundTripsThroughTheRoutersDecoder() {
        const QByteArray command = kt9::encodeSaveCommand(SaveValues{4, 0x03, 0x0C, 0x05, 1, true});
        // The decoder takes the command without its closing semicolon, which chopped(1) removes.
        const auto record = kt9::decodeSaveCommand(command.chopped(1));
        QVERIFY(record);
        // The fourth value is the extended flag. It is not sent in the command; a decoded save
        // command always counts as extended because it carries all six values.
        QCOMPARE(*record, (ConfigRecord{4, 0x03, 0x0C, true, 0x05, 1, true}));
        QCOMPARE(kt9::decodeRecord(QByteArray("KT9UPDATE") + kt9::encodeRecord(*record)), record);
        // Two of the six value bytes are not enough, and no partial record comes back.
        QVERIFY(!kt9::decodeSaveCommand("KT9CMD\x01\x02"));
    }

    void shouldTakeVersionTextFromOffsetSix_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QByteArray>("expected");
        QTest::newRow("version") << QByteArray("KT9VER1.07") << QByteArray("1.07");
        QTest::newRow("tag alone") << QByteArray("KT9VER") << QByteArray();
        // The explicit lengths are needed because a plain literal would end at the zero byte.
        QTest::newRow("binary kept")
            << QByteArray("KT9VER\x00\xff", 8) << QByteArray("\x00\xff", 2);
    }
    void shouldTakeVersionTextFromOffsetSix() {
        QFETCH(QByteArray, message);
        QFETCH(QByteArray, expected);
        QCOMPARE(kt9::readReply(message).version, expected);
    }

    void printableTextShowsEveryByte_data() {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("expected");
        QTest::newRow("ascii") << QByteArray("KT9GET;") << QStringLiteral("KT9GET;");
        QTest::newRow("zero does not cut the text")
            << QByteArray("KT9CMD\x01\x00\x00;", 10) << QStringLiteral("KT9CMD\\x01\\x00\\x00;");
        QTest::newRow("high and control bytes")
            << QByteArray("\x7f\x80\xff\n", 4) << QStringLiteral("\\x7f\\x80\\xff\\x0a");
        // The input is four ordinary characters. Escaping the backslash itself as \x5c keeps them
        // distinct from a real zero byte, which prints as \x00.
        QTest::newRow("backslash cannot pass for an escaped byte")
            << QByteArray("\\x00") << QStringLiteral("\\x5cx00");
    }
    void printableTextShowsEveryByte() {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, expected);
        QCOMPARE(kt9::printableText(bytes), expected);
    }
};

QTEST_GUILESS_MAIN(ProtocolTest)
#include "tst_protocol.moc"
