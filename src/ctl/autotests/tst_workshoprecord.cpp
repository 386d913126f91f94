// The workshop record: CSV as spreadsheet programs read it, each router's
// row in words, and a file that keeps every row written.
#include "Files.h"
#include "WorkshopRecord.h"

#include <QTemporaryDir>
#include <QTest>
#include <QTimeZone>

using kt9::ConfigRecord;
using kt9::test::readFile;
using kt9::test::writeFile;
using namespace kt9::ctl;

namespace {

// The row's words further down follow from these masks: no RTS bit gives rts=none, and all four
// DTR bits give dtr=all.
constexpr ConfigRecord kFactory{.rateIndex = 1, .dtrMask = 0x0F, .extended = true};
// Differs from kFactory in the RTS mask alone: 0x09 has bits 0 and 3 set, which the row words as
// rts=usb,com3. A row that swapped the read and stored columns would therefore fail the
// comparison.
constexpr ConfigRecord kRts{.rateIndex = 1, .rtsMask = 0x09, .dtrMask = 0x0F, .extended = true};

// 14:02:11 on a winter's day, an hour ahead of UTC.
QDateTime workbenchTime() {
    // The offset is fixed, in seconds, so the expected text is the same whatever time zone the
    // machine running the test is in.
    return QDateTime(QDate(2026, 12, 17), QTime(14, 2, 11), QTimeZone(3600));
}

// A row with all eight columns filled, shared by the field test and the file tests. `kept` and
// `why` stay empty, as the verdict Configured needs neither.
RecordRow configuredRow() {
    RecordRow row;
    row.time = workbenchTime();
    row.port = QStringLiteral("ttyUSB0");
    row.adapter = QStringLiteral("0403:6001 serial A50285BI");
    row.speed = 9600;
    row.read = kFactory;
    row.stored = kRts;
    row.verdict = RouterVerdict::Configured;
    row.profile = QStringLiteral("/home/bench/router.json");
    return row;
}

} // namespace

// QtTest runs each private slot as a test. A slot whose name ends in _data fills the table for the
// slot of the same name without the ending, which then runs once per row, so the two names must
// change together.
class TestWorkshopRecord : public QObject {
    Q_OBJECT
  private slots:
    void shouldQuoteFieldsAsSpreadsheetsReadThem_data();
    void shouldQuoteFieldsAsSpreadsheetsReadThem();
    void shouldGiveTheTimeWithItsZone_data();
    void shouldGiveTheTimeWithItsZone();
    void shouldWordEachVerdict_data();
    void shouldWordEachVerdict();
    void shouldWriteOneRowPerRouterInTheHeadersOrder();
    void shouldWriteTheHeaderOnlyIntoANewFile_data();
    void shouldWriteTheHeaderOnlyIntoANewFile();
    void shouldRefuseAFileThatCannotBeWritten_data();
    void shouldRefuseAFileThatCannotBeWritten();
};

void TestWorkshopRecord::shouldQuoteFieldsAsSpreadsheetsReadThem_data() {
    QTest::addColumn<QStringList>("fields");
    QTest::addColumn<QByteArray>("line");

    QTest::newRow("plain fields") << QStringList{"ttyUSB0", "9600", "configured"}
                                  << QByteArray("ttyUSB0,9600,configured\r\n");
    // Empty fields are written as nothing between the commas, not as a pair of quotes.
    QTest::newRow("empty fields") << QStringList{"", "x", ""} << QByteArray(",x,\r\n");
    // One empty field leaves just the line ending, the same bytes a blank line has.
    QTest::newRow("one empty field") << QStringList{""} << QByteArray("\r\n");
    QTest::newRow("spaces inside")
        << QStringList{"rate=9600 rts=none"} << QByteArray("rate=9600 rts=none\r\n");
    QTest::newRow("comma") << QStringList{"rts=usb,com2", "b"}
                           << QByteArray("\"rts=usb,com2\",b\r\n");
    // A quote inside a field is doubled and the whole field is quoted: say "hi" gains a quote
    // beside each of its two, then one at either end. The line ending is a separate literal
    // because a raw string would keep \r\n as four characters.
    QTest::newRow("double quote") << QStringList{R"(say "hi")"}
                                  << QByteArray(R"("say ""hi""")"
                                                "\r\n");
    // The smallest case of doubling: one quote becomes two, and the enclosing pair makes four.
    QTest::newRow("only a double quote") << QStringList{"\""} << QByteArray("\"\"\"\"\r\n");
    QTest::newRow("line feed") << QStringList{"a\nb"} << QByteArray("\"a\nb\"\r\n");
    // A lone carriage return needs quotes as much as a line feed does, since either can be read as
    // the end of the row.
    QTest::newRow("carriage return") << QStringList{"a\rb"} << QByteArray("\"a\rb\"\r\n");
    // Spaces at an end are quoted so that a reader which trims fields keeps them; spaces inside,
    // as in the row further up, need no quotes.
    QTest::newRow("space at either end")
        << QStringList{" a", "b "} << QByteArray("\" a\",\"b \"\r\n");
    QTest::newRow("path with a comma and quotes") << QStringList{R"(/home/a,b/"x".json)"}
                                                  << QByteArray(R"("/home/a,b/""x"".json")"
                                                                "\r\n");
    // Fields are written as UTF-8, so the ü takes two bytes. The escape \xbc ends at the r, which
    // is no hex digit.
    QTest::newRow("not ascii") << QStringList{QStringLiteral("/home/jürgen/Profil.json")}
                               << QByteArray("/home/j\xc3\xbcrgen/Profil.json\r\n");
}

void TestWorkshopRecord::shouldQuoteFieldsAsSpreadsheetsReadThem() {
    QFETCH(QStringList, fields);
    QFETCH(QByteArray, line);
    QCOMPARE(csvLine(fields), line);
}

void TestWorkshopRecord::shouldGiveTheTimeWithItsZone_data() {
    QTest::addColumn<QDateTime>("time");
    QTest::addColumn<QString>("text");

    QTest::newRow("an hour ahead") << workbenchTime() << "2026-12-17T14:02:11+01:00";
    // The minus covers the whole sum: 3 * 3600 + 1800 is 12600 seconds, so the offset is -03:30.
    // Negating the hours alone would give -02:30.
    QTest::newRow("behind, by half hours")
        << QDateTime(QDate(2026, 7, 1), QTime(9, 30, 0), QTimeZone(-(3 * 3600 + 1800)))
        << "2026-07-01T09:30:00-03:30";
    // UTC is written as Z, not as +00:00, which is why the pattern in the test accepts either
    // form.
    QTest::newRow("utc") << QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5), QTimeZone::utc())
                         << "2026-01-02T03:04:05Z";
}

void TestWorkshopRecord::shouldGiveTheTimeWithItsZone() {
    QFETCH(QDateTime, time);
    QFETCH(QString, text);
    QCOMPARE(isoTime(time), text);
    // A local time says its offset too.
    QVERIFY(isoTime(QDateTime::currentDateTime())
                .contains(QRegularExpression("(Z|[+-]\\d\\d:\\d\\d)$")));
}

// The verdict travels through the table as an int and is cast back to RouterVerdict in the test.
void TestWorkshopRecord::shouldWordEachVerdict_data() {
    QTest::addColumn<int>("verdict");
    QTest::addColumn<QStringList>("kept");
    QTest::addColumn<QString>("why");
    QTest::addColumn<QString>("text");

    const QString usbRts = QStringLiteral("USB RTS: sent on, router has off");
    const QString com3Rts = QStringLiteral("COM3 RTS: sent on, router has off");
    QTest::newRow("configured") << int(RouterVerdict::Configured) << QStringList() << QString()
                                << "configured";
    // One option takes the singular and two the plural, so both forms have a row.
    QTest::newRow("one option kept") << int(RouterVerdict::Kept) << QStringList{usbRts} << QString()
                                     << "router kept 1 option: USB RTS: sent on, router has off";
    // The options are joined with a semicolon because their own words already contain a colon and
    // a comma.
    QTest::newRow("two options kept")
        << int(RouterVerdict::Kept) << QStringList{usbRts, com3Rts} << QString()
        << "router kept 2 options: USB RTS: sent on, router has off; COM3 RTS: sent on, router "
           "has off";
    QTest::newRow("no answer") << int(RouterVerdict::NoAnswer) << QStringList() << QString()
                               << "no answer";
    QTest::newRow("gone") << int(RouterVerdict::GoneBeforeSave) << QStringList() << QString()
                          << "gone before the save";
    QTest::newRow("not sent, saying why")
        << int(RouterVerdict::NotSent) << QStringList()
        << QStringLiteral("COM3 cannot listen only while it is isolated")
        << "not sent: COM3 cannot listen only while it is isolated";
}

// Only the verdict, `kept` and `why` are set; the port, times and records keep their defaults, so
// the words may depend on nothing else in the row.
void TestWorkshopRecord::shouldWordEachVerdict() {
    QFETCH(int, verdict);
    QFETCH(QStringList, kept);
    QFETCH(QString, why);
    QFETCH(QString, text);
    RecordRow row;
    row.verdict = RouterVerdict(verdict);
    row.kept = kept;
    row.why = why;
    QCOMPARE(verdictText(row), text);
}

void TestWorkshopRecord::shouldWriteOneRowPerRouterInTheHeadersOrder() {
    // The header and the fields are separate lists matched by position alone. A column added,
    // dropped or moved in one has to change in the other, and both comparisons here pin that
    // order.
    QCOMPARE(recordHeader(), (QStringList{"time", "port", "adapter", "speed", "read", "stored",
                                          "verdict", "profile"}));
    QCOMPARE(recordFields(configuredRow()),
             (QStringList{"2026-12-17T14:02:11+01:00", "ttyUSB0", "0403:6001 serial A50285BI",
                          "9600", "rate=9600 rts=none dtr=all listen=none stop-bits=1 isolated=no",
                          "rate=9600 rts=usb,com3 dtr=all listen=none stop-bits=1 isolated=no",
                          "configured", "/home/bench/router.json"}));
    // A router that never answered has no record and no speed.
    RecordRow silent;
    // Only the time and the port are set. The verdict is left at its default, which is worded "no
    // answer", and an unset speed gives an empty field rather than a 0.
    silent.time = workbenchTime();
    silent.port = QStringLiteral("/dev/pts/4");
    QCOMPARE(recordFields(silent), (QStringList{"2026-12-17T14:02:11+01:00", "/dev/pts/4", "", "",
                                                "", "", "no answer", ""}));
}

void TestWorkshopRecord::shouldWriteTheHeaderOnlyIntoANewFile_data() {
    QTest::addColumn<QByteArray>("before"); // empty: no file yet
    QTest::addColumn<bool>("exists");
    QTest::addColumn<bool>("header");

    QTest::newRow("no file yet") << QByteArray() << false << true;
    // A file that exists but holds nothing still gets the header, so the content decides and not
    // whether the file is there.
    QTest::newRow("an empty file") << QByteArray() << true << true;
    // The existing file is built with the same functions that write the record, header first, so
    // the test can expect its bytes to stay in front of the new row.
    QTest::newRow("a record with rows")
        << csvLine(recordHeader()) + csvLine(recordFields(configuredRow())) << true << false;
}

void TestWorkshopRecord::shouldWriteTheHeaderOnlyIntoANewFile() {
    QFETCH(QByteArray, before);
    QFETCH(bool, exists);
    QFETCH(bool, header);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("record.csv"));
    if (exists)
        QVERIFY(writeFile(path, before));

    const QByteArray row = csvLine(recordFields(configuredRow()));
    {
        // The inner block ends the record's life before the file is read for the last time.
        RecordFile record;
        QVERIFY2(record.open(path), qPrintable(record.error()));
        // Each row is in the file as soon as it is written, before the file
        // is closed.
        QVERIFY(record.append(configuredRow()));
        // Compares the whole file, not just its end: what was there before comes first and
        // unchanged, then the header if one is due, then the row.
        QCOMPARE(readFile(path), before + (header ? csvLine(recordHeader()) : QByteArray()) + row);
        RecordRow unstamped = configuredRow();
        // A row without a time or a profile leaves both to the record file. The moment it is
        // stamped with cannot be known beforehand, so the check below looks only at the end of the
        // row.
        unstamped.time = {};
        unstamped.profile.clear();
        record.setProfile(QStringLiteral("set rts=all"));
        QVERIFY(record.append(unstamped));
    }
    // The file ends with a line feed, so split() gives an empty last item and the last row is the
    // one before it. Header and two rows make four items, and the row sought is at index 2. Its
    // carriage return is still attached.
    const QList<QByteArray> lines = readFile(path).split('\n');
    // The row stamped now ends with the profile it was given.
    QVERIFY2(lines.at(lines.size() - 2).endsWith(",configured,set rts=all\r"),
             lines.at(lines.size() - 2).constData());
}

// The folder is made anew for each row inside the test, so the table can only hold a placeholder
// for its path.
void TestWorkshopRecord::shouldRefuseAFileThatCannotBeWritten_data() {
    QTest::addColumn<QString>("path"); // {dir}: a fresh folder
    QTest::addColumn<QString>("error");

    // A folder can be named like a file but not opened for writing.
    QTest::newRow("a folder") << "{dir}"
                              << "cannot write the record {dir}: ";
    QTest::newRow("in a folder that is not there")
        << "{dir}/missing/record.csv"
        << "cannot write the record {dir}/missing/record.csv: ";
    // The system lets this open, but takes no bytes.
    QTest::newRow("a file that takes nothing") << "/proc/version"
                                               << "cannot write the record /proc/version: ";
}

void TestWorkshopRecord::shouldRefuseAFileThatCannotBeWritten() {
    QFETCH(QString, path);
    QFETCH(QString, error);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Both the path and the expected message get the real folder, as the message must name the
    // very path that was asked for.
    path.replace(QLatin1String("{dir}"), dir.path());
    error.replace(QLatin1String("{dir}"), dir.path());

    RecordFile record;
    // The refusal has to come from open() itself, not from the first append(), so a record that
    // cannot be kept is known before there is a row to lose.
    QVERIFY(!record.open(path));
    QVERIFY(!record.isOpen());
    // The message must go on after the expected start, where the reason stands. The reason itself
    // is not compared, since its wording can differ between systems.
    QVERIFY2(record.error().startsWith(error) && record.error().size() > error.size(),
             qPrintable(record.error()));
}

// Runs without a GUI application, so no display is needed. The moc file is included below because
// the Q_OBJECT class is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestWorkshopRecord)
#include "tst_workshoprecord.moc"
