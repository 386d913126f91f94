/*
 * Checks how text becomes simulator settings, without starting a simulator. One table feeds
 * parseRecordHex() directly; the others pass whole argument lists to parseCommandLine() and look
 * at the error message or at the router settings it filled in. Each row starts from fresh
 * SimOptions, so expected values include the defaults of options that are not given.
 */
#include "SimOptions.h"

#include <QTest>

using namespace kt9;
using namespace kt9::sim;

class TestSimOptions : public QObject {
    Q_OBJECT
  private slots:
    void recordHex_data();
    void recordHex();
    void commandLine_data();
    void commandLine();
    void ignoredFields_data();
    void ignoredFields();
    void baudSetsTheRecordsRate_data();
    void baudSetsTheRecordsRate();
};

void TestSimOptions::recordHex_data() {
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<ConfigRecord>("record");

    const ConfigRecord full{.rateIndex = 5,
                            .rtsMask = 0x0A,
                            .dtrMask = 0xF0,
                            .extended = true,
                            .listenMask = 0x03,
                            .stopBits = 1,
                            .isolated = true};
    // Members left out keep the defaults of ConfigRecord. Three bytes must produce exactly this,
    // with nothing made up for the second half.
    const ConfigRecord shortRecord{.rateIndex = 2, .rtsMask = 0x01, .dtrMask = 0x0F};
    // The pairs map in order: 05 rate index, 0a RTS mask, f0 DTR mask, 03 listen mask, 01 stop
    // bits, 01 isolated.
    QTest::newRow("six bytes") << "050af0030101" << true << full;
    QTest::newRow("upper case with separators") << "05 0A:F0-03 01 01" << true << full;
    QTest::newRow("three bytes make a short record") << "02010f" << true << shortRecord;
    // All four values are acceptable in themselves; only the count is wrong, as a record has three
    // bytes or six.
    QTest::newRow("four bytes") << "0101010f" << false << ConfigRecord{};
    QTest::newRow("odd digit count") << "050af003010" << false << ConfigRecord{};
    QTest::newRow("not hex") << "05xaf0030101" << false << ConfigRecord{};
    // 3b is the code of ';', which would end the message in the middle of the record.
    QTest::newRow("terminator byte") << "3b000f" << false << ConfigRecord{};
    // Only the last byte is at fault: 02 is not a yes or no value.
    QTest::newRow("isolated neither 0 nor 1") << "010000000002" << false << ConfigRecord{};
    QTest::newRow("empty") << "" << false << ConfigRecord{};
}

void TestSimOptions::recordHex() {
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(ConfigRecord, record);

    QString error;
    const auto parsed = parseRecordHex(text, &error);
    QCOMPARE(parsed.has_value(), valid);
    // An error text must be set exactly when no record is returned.
    QCOMPARE(error.isEmpty(), valid);
    // Invalid rows carry only a placeholder record, and an empty optional must not be
    // dereferenced.
    if (valid)
        QCOMPARE(*parsed, record);
}

void TestSimOptions::commandLine_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<bool>("valid");

    QTest::newRow("no options") << QStringList{} << true;
    // Also shows that zero is a valid restart time and that --short may go together with a
    // six-byte record.
    QTest::newRow("every option") << QStringList{"--baud",     "115200",       "--short",
                                                 "--record",   "010000000000", "--junk",
                                                 "3",          "--restart-ms", "0",
                                                 "--firmware", "9.99",         "--link",
                                                 "/tmp/kt9",   "--log",        "-"}
                                  << true;
    QTest::newRow("speed not in the table") << QStringList{"--baud", "1200"} << false;
    QTest::newRow("speed not a number") << QStringList{"--baud", "fast"} << false;
    QTest::newRow("negative restart") << QStringList{"--restart-ms", "-1"} << false;
    QTest::newRow("negative junk") << QStringList{"--junk", "-4"} << false;
    QTest::newRow("firmware with terminator") << QStringList{"--firmware", "1;2"} << false;
    QTest::newRow("bad record") << QStringList{"--record", "01"} << false;
    QTest::newRow("delay") << QStringList{"--delay", "250"} << true;
    QTest::newRow("negative delay") << QStringList{"--delay", "-1"} << false;
    QTest::newRow("delay not a number") << QStringList{"--delay", "soon"} << false;
    QTest::newRow("lost updates") << QStringList{"--lose-updates", "1"} << true;
    QTest::newRow("lost updates not a number") << QStringList{"--lose-updates", "x"} << false;
    // One unknown name rejects the whole list, even though rts is valid.
    QTest::newRow("unknown field to ignore") << QStringList{"--ignore", "rts,colour"} << false;
}

void TestSimOptions::commandLine() {
    QFETCH(QStringList, arguments);
    QFETCH(bool, valid);

    SimOptions options;
    // The first element takes the place of the program name, so the options start at the second.
    QCOMPARE(parseCommandLine(QStringList{"kt9sim"} + arguments, options).isEmpty(), valid);
}

void TestSimOptions::ignoredFields_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<int>("fields");

    // The fields are bit flags, so the expected set is built by joining them with |.
    const auto bit = [](RecordField field) { return static_cast<int>(field); };
    QTest::newRow("none") << QStringList{} << 0;
    QTest::newRow("one") << QStringList{"--ignore", "stop-bits"} << bit(RecordField::StopBits);
    QTest::newRow("comma list") << QStringList{"--ignore", "rate,listen"}
                                << (bit(RecordField::Rate) | bit(RecordField::Listen));
    // A repeated option adds to the earlier one: rts must survive the second --ignore.
    QTest::newRow("repeated, with a list")
        << QStringList{"--ignore", "rts", "--ignore", "dtr,isolated"}
        << (bit(RecordField::Rts) | bit(RecordField::Dtr) | bit(RecordField::Isolated));
}

void TestSimOptions::ignoredFields() {
    QFETCH(QStringList, arguments);
    QFETCH(int, fields);

    SimOptions options;
    // Comparing with an empty string, rather than testing isEmpty(), prints the parser's message
    // when the check fails.
    QCOMPARE(parseCommandLine(QStringList{"kt9sim"} + arguments, options), QString());
    QCOMPARE(static_cast<int>(options.router.ignoredFields), fields);
}

void TestSimOptions::baudSetsTheRecordsRate_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<qint32>("startSpeed");
    QTest::addColumn<int>("rateIndex");
    QTest::addColumn<bool>("answerDefaults");

    QTest::newRow("nothing given") << QStringList{} << 9600 << 1 << true;
    QTest::newRow("baud alone") << QStringList{"--baud", "19200"} << 19200 << 2 << true;
    // 4800 has index 0, so the 05 in the record is overwritten.
    QTest::newRow("baud replaces the record's rate byte")
        << QStringList{"--record", "05 00 0f", "--baud", "4800"} << 4800 << 0 << true;
    // The two values differ here on purpose: the router starts at 9600 while its record says index
    // 5. Only --baud brings them into line.
    QTest::newRow("a record alone keeps its rate byte")
        << QStringList{"--record", "05 00 0f"} << 9600 << 5 << true;
    QTest::newRow("defaults restored without an answer")
        << QStringList{"--quiet-defaults"} << 9600 << 1 << false;
}

void TestSimOptions::baudSetsTheRecordsRate() {
    QFETCH(QStringList, arguments);
    QFETCH(qint32, startSpeed);
    QFETCH(int, rateIndex);
    QFETCH(bool, answerDefaults);

    SimOptions options;
    QCOMPARE(parseCommandLine(QStringList{"kt9sim"} + arguments, options), QString());
    QCOMPARE(options.router.baud, startSpeed);
    // The conversion gives both sides the type of the table's int column.
    QCOMPARE(int(options.router.defaults.rateIndex), rateIndex);
    QCOMPARE(options.router.answerDefaults, answerDefaults);
}

QTEST_GUILESS_MAIN(TestSimOptions)
#include "tst_sim_options.moc"
