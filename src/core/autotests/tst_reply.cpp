/*
 * Checks how a raw router message is classified, how it is shown for debugging, and how two
 * records are compared. readReply turns the bytes into flags plus an optional record and an
 * optional version, and debugLine needs both the message and that reply. The comparison tests look
 * at the typed list from configDifferences as well as the sentences made from it. Two small
 * builders supply the expected records, short or extended, so the tables can state them by their
 * values.
 */
#include "ConfigDiff.h"
#include "Reply.h"

#include <QTest>

using kt9::ConfigRecord;
using kt9::Reply;

namespace {

// Sets only the three fields a short message carries and leaves the rest, the extended flag
// included, at their defaults.
ConfigRecord shortRecord(quint8 rate, quint8 rts, quint8 dtr) {
    ConfigRecord record;
    record.rateIndex = rate;
    record.rtsMask = rts;
    record.dtrMask = dtr;
    return record;
}

// Adds the extended fields to a short record. Listen and stop bits are raw bytes, so a row can
// pass values no real setting has.
ConfigRecord extendedRecord(quint8 rate, quint8 rts, quint8 dtr, quint8 listen, quint8 stop,
                            bool isolated) {
    ConfigRecord record = shortRecord(rate, rts, dtr);
    record.extended = true;
    record.listenMask = listen;
    record.stopBits = stop;
    record.isolated = isolated;
    return record;
}

} // namespace

class ReplyTest : public QObject {
    Q_OBJECT
  private slots:
    // What a message means, whatever stands around its tag.
    void shouldReadWhatMessageMeans_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<bool>("configuration");
        QTest::addColumn<bool>("update");
        QTest::addColumn<bool>("framingError");
        QTest::addColumn<std::optional<ConfigRecord>>("record");
        QTest::addColumn<std::optional<QByteArray>>("version");

        // Typed empty values, because a table cell must have exactly its column's type and a bare
        // std::nullopt would not match.
        const std::optional<ConfigRecord> none;
        const std::optional<QByteArray> noVersion;
        // Lengths are given explicitly in rows with binary data, since a zero byte would otherwise
        // end the literal: 9 tag characters and 3 record bytes make 12.
        QTest::newRow("short configuration")
            << QByteArray("KT9CONFIG\x02\x05\x0a", 12) << true << false << false
            << std::optional(shortRecord(2, 5, 10)) << noVersion;
        QTest::newRow("14 bytes is still short")
            << QByteArray("KT9CONFIG\x02\x05\x0a\x09\x01", 14) << true << false << false
            << std::optional(shortRecord(2, 5, 10)) << noVersion;
        QTest::newRow("extended configuration")
            << QByteArray("KT9CONFIG\x02\x05\x0a\x09\x01\x01", 15) << true << false << false
            << std::optional(extendedRecord(2, 5, 10, 9, 1, true)) << noVersion;
        // The sixth record byte is 2, not 1, so isolation reads as false. The two 0xff bytes lie
        // past the 15 that are used.
        QTest::newRow("bytes past the record ignored, isolated only when exactly 1")
            << QByteArray("KT9CONFIG\x05\x0f\x00\x08\x00\x02\xff\xff", 17) << true << false << false
            << std::optional(extendedRecord(5, 15, 0, 8, 0, false)) << noVersion;
        // An update counts as a configuration too, so both flags are set.
        QTest::newRow("update with a record")
            << QByteArray("KT9UPDATE\x01\x00\x00\x00\x00\x00", 15) << true << true << false
            << std::optional(extendedRecord(1, 0, 0, 0, 0, false)) << noVersion;
        // A tag followed by fewer than three record bytes is a framing error, and then the
        // configuration flag stays off as well.
        QTest::newRow("configuration tag alone is cut short")
            << QByteArray("KT9CONFIG") << false << false << true << none << noVersion;
        QTest::newRow("configuration with two record bytes is cut short")
            << QByteArray("KT9CONFIG\x02\x05", 11) << false << false << true << none << noVersion;
        QTest::newRow("update tag alone is cut short")
            << QByteArray("KT9UPDATE") << false << false << true << none << noVersion;
        // The record after the junk is complete, but the tag must open the message, so it is
        // refused and not searched for.
        QTest::newRow("two junk bytes before a configuration")
            << QByteArray("\x81\x82KT9CONFIG\x02\x05\x0a", 14) << false << false << true << none
            << noVersion;
        QTest::newRow("one junk byte before a configuration")
            << QByteArray("xKT9CONFIG\x02\x05\x0a", 13) << false << false << true << none
            << noVersion;
        QTest::newRow("junk before an update") << QByteArray("\x81\x82KT9UPDATE\x02\x05\x0a", 14)
                                               << false << false << true << none << noVersion;
        // The opening update would do on its own, but the configuration tag stands at offset 12
        // instead of 0, and that makes the message a framing error.
        QTest::newRow("update opening, configuration further on")
            << QByteArray("KT9UPDATE\x02\x05\x0aKT9CONFIG", 21) << false << false << true << none
            << noVersion;
        // The reverse order is accepted, and the second tag is read as record bytes: offsets 12 to
        // 14 hold 'K', 'T' and '9', giving listen 'K', stop bits 'T' and isolation false because
        // '9' is not 1. The update flag is set too, although its tag does not open the message.
        QTest::newRow("configuration opening, update further on")
            << QByteArray("KT9CONFIG\x02\x05\x0aKT9UPDATE", 21) << true << true << false
            << std::optional(extendedRecord(2, 5, 10, 'K', 'T', false)) << noVersion;
        QTest::newRow("version") << QByteArray("KT9VER1.07") << false << false << false << none
                                 << std::optional<QByteArray>("1.07");
        // The version is present but empty, which differs from no version at all.
        QTest::newRow("version tag alone") << QByteArray("KT9VER") << false << false << false
                                           << none << std::optional<QByteArray>("");
        // Unlike a configuration, a version may follow junk without a framing error. The text
        // starts right after the tag, at offset 8 in this message.
        QTest::newRow("version after restart junk")
            << QByteArray("\x00\xffKT9VER2.00", 12) << false << false << false << none
            << std::optional<QByteArray>("2.00");
        // An unrelated message is no error: all flags stay off and both optionals stay empty.
        QTest::newRow("something else")
            << QByteArray("FA00014250000") << false << false << false << none << noVersion;
    }

    void shouldReadWhatMessageMeans() {
        QFETCH(QByteArray, message);
        QFETCH(bool, configuration);
        QFETCH(bool, update);
        QFETCH(bool, framingError);
        QFETCH(std::optional<ConfigRecord>, record);
        QFETCH(std::optional<QByteArray>, version);

        const Reply reply = kt9::readReply(message);
        QCOMPARE(reply.configuration, configuration);
        QCOMPARE(reply.update, update);
        QCOMPARE(reply.framingError, framingError);
        QCOMPARE(reply.record, record);
        QCOMPARE(reply.version, version);
    }

    // "Pos" counts from 1 and names the first configuration tag.
    void debugLineShowsLengthPositionAndText_data() {
        QTest::addColumn<QByteArray>("message");
        QTest::addColumn<QString>("line");
        QTest::newRow("tag at the start") << QByteArray("KT9CONFIG\x02\x05\x0a", 12)
                                          << "Length: 12  Pos: 1  KT9CONFIG\\x02\\x05\\x0a";
        // The tag is at index 2, shown as 3.
        QTest::newRow("two junk bytes")
            << QByteArray("\x81\x82KT9CONFIG", 11) << "Length: 11  Pos: 3  \\x81\\x82KT9CONFIG";
        QTest::newRow("first of two tags")
            << QByteArray("aKT9CONFIGKT9CONFIG") << "Length: 19  Pos: 2  aKT9CONFIGKT9CONFIG";
        // A missing tag is shown as position 0. The literal's double backslash is a single
        // character, so the length is 7 + 3 = 10, and that backslash prints as \x5c.
        QTest::newRow("no tag") << QByteArray("KT9VER1\\07")
                                << "Length: 10  Pos: 0  KT9VER1\\x5c07";
        // The line still ends in its two separating spaces when there is no text to follow them.
        QTest::newRow("empty message") << QByteArray() << "Length: 0  Pos: 0  ";
    }

    void debugLineShowsLengthPositionAndText() {
        QFETCH(QByteArray, message);
        QFETCH(QString, line);
        QCOMPARE(kt9::debugLine(message, kt9::readReply(message)), line);
    }

    // Only what the router reports is compared, one line per option.
    void configDifferencesNameEachOption_data() {
        QTest::addColumn<ConfigRecord>("sent");
        QTest::addColumn<ConfigRecord>("reported");
        QTest::addColumn<QStringList>("differences");

        // Bit 0 is USB and bits 1 to 3 are COM1 to COM3. RTS 0x05 therefore means USB and COM2,
        // DTR 0x0a means COM1 and COM3, and listen 0x01 means USB.
        const ConfigRecord sent = extendedRecord(1, 0x05, 0x0a, 0x01, 0, false);
        QTest::newRow("same") << sent << sent << QStringList{};
        QTest::newRow("short report says nothing of the extended fields")
            << sent << shortRecord(1, 0x05, 0x0a) << QStringList{};
        // RTS 0x04 has lost the USB bit and DTR 0x0b has gained it, so each mask yields one line.
        // Being short, the report adds nothing about the extended fields.
        QTest::newRow("rate and masks")
            << sent << shortRecord(5, 0x04, 0x0a | 0x01)
            << QStringList{"baud rate: sent 9600 baud, router has 115200 baud",
                           "USB RTS: sent on, router has off", "USB DTR: sent off, router has on"};
        QTest::newRow("extended fields") << sent << extendedRecord(1, 0x05, 0x0a, 0x08, 1, true)
                                         << QStringList{"USB Listen only: sent on, router has off",
                                                        "COM3 Listen only: sent off, router has on",
                                                        "stop bits: sent 1, router has 2",
                                                        "COM3 isolated: sent off, router has on"};
        // An index without a known value is worded by its number, so 0xff appears as index 255.
        QTest::newRow("values outside the tables")
            << extendedRecord(0xff, 0, 0, 0, 0xff, false) << extendedRecord(6, 0, 0, 0, 2, false)
            << QStringList{"baud rate: sent index 255, router has index 6",
                           "stop bits: sent index 255, router has index 2"};
        // Only the four port bits count: 0xf5 reduces to 0x05 and 0x11 to 0x01, the same as was
        // sent.
        QTest::newRow("high mask bits ignored")
            << sent << extendedRecord(1, 0xf5, 0x0a, 0x11, 0, false) << QStringList{};
    }

    void configDifferencesNameEachOption() {
        QFETCH(ConfigRecord, sent);
        QFETCH(ConfigRecord, reported);
        QFETCH(QStringList, differences);
        QCOMPARE(kt9::differenceTexts(kt9::configDifferences(sent, reported)), differences);
    }

    // The differences are facts: which option of which port, and the value
    // on each side.
    void configDifferencesAreTyped() {
        using kt9::ConfigDifference;
        using kt9::ConfigOption;
        const ConfigRecord sent = extendedRecord(2, 0x05, 0x0a, 0x01, 0, false);
        const ConfigRecord reported = extendedRecord(5, 0x04, 0x0a, 0x09, 1, true);
        // Each entry holds the option, the port number, the sent value and the reported one.
        // Listen goes from 0x01 to 0x09, so only port 3 changes. The rate, stop bits and isolation
        // have no port number, and the equal DTR masks give no entry.
        QCOMPARE(kt9::configDifferences(sent, reported),
                 (kt9::ConfigDifferences{{ConfigOption::BaudRate, std::nullopt, 2, 5},
                                         {ConfigOption::Rts, 0, 1, 0},
                                         {ConfigOption::ListenOnly, 3, 0, 1},
                                         {ConfigOption::StopBits, std::nullopt, 0, 1},
                                         {ConfigOption::Isolated, std::nullopt, 0, 1}}));
        // The caller chooses the words put before the two values, so the same difference can be
        // told about a profile instead of a sent record. Port 2 is named COM2.
        QCOMPARE(kt9::differenceText({ConfigOption::Dtr, 2, 1, 0},
                                     {QStringLiteral("profile"), QStringLiteral("router has")}),
                 QStringLiteral("COM2 DTR: profile on, router has off"));
    }
};

QTEST_GUILESS_MAIN(ReplyTest)
#include "tst_reply.moc"
