// kt9ctl's readers and writers of the configuration in words: the JSON
// profile, the FIELD=VALUE changes of `set`, and the text `get` prints.
#include "ConfigText.h"
#include "FieldAssignments.h"
#include "OutcomeWords.h"
#include "ProfileDocument.h"
#include "RouterSession.h"

#include <QTest>

using kt9::ConfigRecord;
using kt9::parseProfile;
using kt9::profileDocument;
using kt9::ProfileError;
using namespace kt9::ctl;

namespace {

// The simulator's factory record: 9600 baud, DTR on every port.
constexpr ConfigRecord kFactory{.rateIndex = 1, .dtrMask = 0x0F, .extended = true};

// Leaves extended and the fields that go with it at their defaults, so the result equals what a
// "short" profile is read into. In the masks bit 0 is USB, bit 1 COM1, bit 2 COM2 and bit 3 COM3:
// 0x05 is USB and COM2.
ConfigRecord shortRecord(quint8 rateIndex, quint8 rts, quint8 dtr) {
    return {.rateIndex = rateIndex, .rtsMask = rts, .dtrMask = dtr};
}

// stopBits is the stored code, not the count: 0 is one stop bit, 1 is two. rateIndex counts from 0
// through 4800, 9600, 19200, 38400, 57600 and 115200, so 2 is 19200 baud.
ConfigRecord extendedRecord(quint8 rateIndex, quint8 rts, quint8 dtr, quint8 listen,
                            quint8 stopBits, bool isolated) {
    return {.rateIndex = rateIndex,
            .rtsMask = rts,
            .dtrMask = dtr,
            .extended = true,
            .listenMask = listen,
            .stopBits = stopBits,
            .isolated = isolated};
}

// A profile as export writes it, for edits that break one thing.
const QByteArray kExtendedProfile = R"({
  "format": "kt9-config",
  "version": 1,
  "record": "extended",
  "baud": 19200,
  "stopBits": 2,
  "isolated": false,
  "ports": {
    "usb": {"rts": true, "dtr": false, "listenOnly": true},
    "com1": {"rts": false, "dtr": true, "listenOnly": false},
    "com2": {"rts": true, "dtr": false, "listenOnly": false},
    "com3": {"rts": false, "dtr": true, "listenOnly": true}
  }
}
)";

const QByteArray kShortProfile = R"({
  "format": "kt9-config",
  "version": 1,
  "record": "short",
  "baud": 115200,
  "ports": {
    "usb": {"rts": false, "dtr": true},
    "com1": {"rts": true, "dtr": true},
    "com2": {"rts": false, "dtr": false},
    "com3": {"rts": true, "dtr": false}
  }
}
)";

// Takes the text by value, so the shared profiles stay as they are, and replaces every occurrence
// of `before`. The assertion, present in builds with Qt's assertions on, stops an edit that no
// longer matches from passing the profile on unbroken.
QByteArray edited(QByteArray text, const char* before, const char* after) {
    Q_ASSERT(text.contains(before));
    return text.replace(before, after);
}

} // namespace

// Qt Test runs a slot once for each row that the slot of the same name ending in _data has built.
// The functions under test are called directly with values, so no simulator, serial port or kt9ctl
// process is needed.
class TestCtlParsers : public QObject {
    Q_OBJECT
  private slots:
    // kt9ctl's one wording of outcomes: an interrupt names what was there,
    // and "no KT-9 answered" is one sentence wherever it comes from.
    void shouldWordEachOutcomeOnce_data() {
        // A value streamed into a row must have exactly its column's type. That is why the
        // outcomes are wrapped in kt9::Outcome and the requests in kt9::Request, and not passed as
        // the bare alternative.
        QTest::addColumn<kt9::Request>("request");
        QTest::addColumn<kt9::Outcome>("outcome");
        QTest::addColumn<bool>("changing");
        QTest::addColumn<bool>("routerAnswered");
        QTest::addColumn<bool>("autoBaud");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("error");
        const kt9::Request read = kt9::ReadRequest{};
        const kt9::Request save = kt9::SaveRequest{};
        const kt9::Outcome interrupted = kt9::Interrupted{};
        QTest::newRow("get interrupted before the answer")
            << read << interrupted << false << false << false << 4
            << "interrupted: no KT-9 had answered on ttyUSB0";
        // The request is still the read, although the command is a set: no save has been asked for
        // at this point. `changing` is what adds that nothing was sent.
        QTest::newRow("set interrupted before the answer")
            << read << interrupted << true << false << false << 4
            << "interrupted: nothing was sent (no KT-9 had answered on ttyUSB0)";
        // Once the router has answered, the text no longer says that no KT-9 had, and the status
        // is 130 instead of 4.
        QTest::newRow("set interrupted after the router answered, before the save")
            << save << interrupted << true << true << false << 130
            << "interrupted: nothing was sent to the KT-9 on ttyUSB0";
        QTest::newRow("a read unanswered at --baud")
            << read << kt9::Outcome{kt9::Unanswered{19200, 0}} << false << false << false << 4
            << "no KT-9 answered on ttyUSB0 at 19200 baud; try --auto, or kt9ctl find";
        // The second number of Unanswered is 2 here and 0 in the row above, which brings in the
        // remark on framing errors. With autoBaud set the advice to try --auto is gone, as that
        // was already done.
        QTest::newRow("a read unanswered, garbled, with --auto")
            << read << kt9::Outcome{kt9::Unanswered{19200, 2}} << false << false << true << 4
            << "no KT-9 answered on ttyUSB0 at 19200 baud (framing errors seen at 19200 baud)";
        QTest::newRow("a search that heard no router")
            << kt9::Request{kt9::SearchRequest{}} << kt9::Outcome{kt9::NoSpeedFound{}} << false
            << false << true << 4
            << "no KT-9 answered on ttyUSB0 at 4800, 9600, 19200, 38400, 57600, 115200 baud";
        // The 3000 ms expected here goes with kt9::kAnswerTime, which the test puts into the
        // context as saveAnswerTime. The advice is to read back, because a save without an answer
        // may or may not have been taken.
        QTest::newRow("a save the router did not confirm")
            << save << kt9::Outcome{kt9::SaveVerdict{}} << true << true << false << 4
            << "the configuration was sent, but the KT-9 on ttyUSB0 did not confirm it within "
               "3000 ms; read it back with kt9ctl get";
        // A failure of the port itself has its own status, 3, apart from the 4 of a router that
        // does not answer.
        QTest::newRow("the device vanished under a read")
            << read << kt9::Outcome{kt9::PortFailed{kt9::DeviceLost{}}} << false << false << false
            << 3 << "ttyUSB0: the device vanished";
    }
    void shouldWordEachOutcomeOnce() {
        QFETCH(kt9::Request, request);
        QFETCH(kt9::Outcome, outcome);
        QFETCH(bool, changing);
        QFETCH(bool, routerAnswered);
        QFETCH(bool, autoBaud);
        QFETCH(int, status);
        QFETCH(QString, error);
        // The port name is the same for all rows and is written out in their expected texts; the
        // flags come from the row.
        WordingContext context;
        context.port = QStringLiteral("ttyUSB0");
        context.changing = changing;
        context.routerAnswered = routerAnswered;
        context.autoBaud = autoBaud;
        context.saveAnswerTime = kt9::kAnswerTime;
        const Said words = said(request, outcome, context);
        // A failing QCOMPARE leaves the function, so the wording is compared first: it tells more
        // about a mistake than the status does.
        QCOMPARE(words.error, error);
        QCOMPARE(words.status, status);
    }

    void shouldReadAProfile_data();
    void shouldReadAProfile();
    void shouldRefuseABadProfileNamingLineAndField_data();
    void shouldRefuseABadProfileNamingLineAndField();
    void shouldReadBackEveryProfileItWrites_data();
    void shouldReadBackEveryProfileItWrites();

    void shouldChangeOnlyTheNamedFields_data();
    void shouldChangeOnlyTheNamedFields();
    void shouldRefuseBadAssignmentsSayingWhy_data();
    void shouldRefuseBadAssignmentsSayingWhy();

    void shouldDescribeTheConfiguration_data();
    void shouldDescribeTheConfiguration();
};

void TestCtlParsers::shouldReadAProfile_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<ConfigRecord>("record");

    // 19200 is index 2. RTS on USB and COM2 is 0x01 + 0x04 = 0x05, DTR on COM1 and COM3 is 0x02 +
    // 0x08 = 0x0A, listen only on USB and COM3 is 0x09, and two stop bits are stored as 1.
    QTest::newRow("extended") << kExtendedProfile << extendedRecord(2, 0x05, 0x0A, 0x09, 1, false);
    QTest::newRow("short") << kShortProfile << shortRecord(5, 0x0A, 0x03);
    // The record kind comes after the ports and the speed here, so which fields are allowed cannot
    // depend on having met it first.
    QTest::newRow("fields in any order, on one line")
        << QByteArray(R"({"ports": {"com3": {"dtr": false, "rts": false},
            "com2": {"dtr": false, "rts": false}, "com1": {"dtr": false, "rts": false},
            "usb": {"dtr": true, "rts": true}}, "baud": 4800, "record": "short",
            "version": 1, "format": "kt9-config"})")
        << shortRecord(0, 0x01, 0x01);
    // Clearing listenOnly on com3 takes 0x08 out of the mask, 0x09 becoming 0x01. The second
    // replacement is a plain one without the assertion in edited(); its text includes the dtr
    // value so that it matches com3 and not usb.
    QTest::newRow("isolated, com3 talking")
        << edited(kExtendedProfile, R"("isolated": false)", R"("isolated": true)")
               .replace(R"("dtr": true, "listenOnly": true)", R"("dtr": true, "listenOnly": false)")
        << extendedRecord(2, 0x05, 0x0A, 0x01, 1, true);
    // A router can hold this; whether it may be sent depends on what the
    // router holds, which the profile alone cannot tell.
    QTest::newRow("isolated, com3 listening only")
        << edited(kExtendedProfile, R"("isolated": false)", R"("isolated": true)")
        << extendedRecord(2, 0x05, 0x0A, 0x09, 1, true);
}

void TestCtlParsers::shouldReadAProfile() {
    QFETCH(QByteArray, text);
    QFETCH(ConfigRecord, record);
    ProfileError error;
    const auto read = parseProfile(text, &error);
    // Must come before the dereference below: a refused profile gives an empty optional, and the
    // message then shows why it was refused.
    QVERIFY2(read, qPrintable(error.text()));
    QCOMPARE(*read, record);
}

void TestCtlParsers::shouldRefuseABadProfileNamingLineAndField_data() {
    // A bare string literal streamed into a row becomes a QString. The errors can therefore be
    // plain literals, while the profile texts have to be made QByteArray.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("error");

    QTest::newRow("not json") << QByteArray("kt9-config\n") << "line 1: illegal value";
    QTest::newRow("no comma after the record kind")
        << edited(kExtendedProfile, R"("record": "extended",)", R"("record": "extended")")
        << "line 5: unterminated object";
    QTest::newRow("an array") << QByteArray("[1, 2]\n")
                              << "line 1: the document must be one JSON object";
    // The edit leaves an empty line behind, so the lines below keep their numbers; the missing
    // field is reported where the document opens.
    QTest::newRow("no format") << edited(kShortProfile, R"("format": "kt9-config",)", "")
                               << "line 1, field format: missing";
    QTest::newRow("another format") << edited(kShortProfile, R"("kt9-config")", R"("kt8-config")")
                                    << "line 2, field format: must be \"kt9-config\"";
    QTest::newRow("newer version") << edited(kShortProfile, R"("version": 1)", R"("version": 2)")
                                   << "line 3, field version: version 2 is not known; this program "
                                      "reads version 1";
    QTest::newRow("version as text")
        << edited(kShortProfile, R"("version": 1)", R"("version": "1")")
        << "line 3, field version: must be a whole number";
    QTest::newRow("unknown record kind")
        << edited(kShortProfile, R"("short")", R"("long")")
        << "line 4, field record: must be \"extended\" or \"short\"";
    QTest::newRow("unknown top-level field")
        << edited(kShortProfile, R"("baud": 115200,)", R"("baud": 115200, "parity": "none",)")
        << "line 5, field parity: unknown field; the fields here are format, version, record, "
           "baud, ports";
    // The same field is accepted in an extended profile. The record kind decides which names are
    // known, and the list in the message follows it.
    QTest::newRow("stop bits in a short profile")
        << edited(kShortProfile, R"("baud": 115200,)", R"("baud": 115200, "stopBits": 1,)")
        << "line 5, field stopBits: unknown field; the fields here are format, version, record, "
           "baud, ports";
    QTest::newRow("speed the router lacks")
        << edited(kShortProfile, "115200", "14400")
        << "line 5, field baud: 14400 is not one of 4800, 9600, 19200, 38400, 57600, 115200";
    // Being a whole number is checked apart from being a known speed: 9600.5 gets this message,
    // 14400 the list of speeds.
    QTest::newRow("fractional speed") << edited(kShortProfile, "115200", "9600.5")
                                      << "line 5, field baud: must be a whole number";
    QTest::newRow("three stop bits")
        << edited(kExtendedProfile, R"("stopBits": 2)", R"("stopBits": 3)")
        << "line 6, field stopBits: must be 1 or 2";
    QTest::newRow("isolated as a number")
        << edited(kExtendedProfile, R"("isolated": false)", R"("isolated": 0)")
        << "line 7, field isolated: must be true or false";
    QTest::newRow("no isolated") << edited(kExtendedProfile, "\n  \"isolated\": false,", "")
                                 << "line 1, field isolated: missing";
    QTest::newRow("no ports") << QByteArray(R"({"format": "kt9-config", "version": 1,
"record": "short", "baud": 9600})")
                              << "line 1, field ports: missing";
    QTest::newRow("ports as a list") << QByteArray(R"({"format": "kt9-config", "version": 1,
"record": "short", "baud": 9600,
"ports": []})") << "line 3, field ports: must be an object with usb, com1, com2 and com3";
    // The comma before com3 goes too, since a trailing comma would make this a syntax error
    // instead of a missing field.
    QTest::newRow("no com3") << edited(kShortProfile,
                                       ",\n    \"com3\": {\"rts\": true, \"dtr\": false}", "")
                             << "line 6, field ports.com3: missing";
    // com3 stays in place beside com4, so the unknown port is the one thing wrong.
    QTest::newRow("a fifth port")
        << edited(kShortProfile, R"("com3": {)", R"("com4": {"rts": true, "dtr": true}, "com3": {)")
        << "line 10, field ports.com4: unknown field; the fields here are usb, com1, com2, com3";
    QTest::newRow("port as a flag")
        << edited(kShortProfile, R"("com2": {"rts": false, "dtr": false})", R"("com2": true)")
        << "line 9, field ports.com2: must be an object with rts, dtr";
    QTest::newRow("listen only in a short profile")
        << edited(kShortProfile, R"("com1": {"rts": true, "dtr": true})",
                  R"("com1": {"rts": true, "dtr": true, "listenOnly": true})")
        << "line 8, field ports.com1.listenOnly: unknown field; the fields here are rts, dtr";
    QTest::newRow("no dtr") << edited(kExtendedProfile, R"("com2": {"rts": true, "dtr": false,)",
                                      R"("com2": {"rts": true,)")
                            << "line 11, field ports.com2.dtr: missing";
    // JSON numbers do not pass for flags in a profile, though `set` takes isolated=1 as yes.
    QTest::newRow("rts as a number")
        << edited(kExtendedProfile, R"("usb": {"rts": true)", R"("usb": {"rts": 1)")
        << "line 9, field ports.usb.rts: must be true or false";
}

void TestCtlParsers::shouldRefuseABadProfileNamingLineAndField() {
    QFETCH(QByteArray, text);
    QFETCH(QString, error);
    ProfileError found;
    // The result must be empty as well as the error right, so a half-read record cannot slip
    // through.
    QCOMPARE(parseProfile(text, &found), std::nullopt);
    QCOMPARE(found.text(), error);
}

void TestCtlParsers::shouldReadBackEveryProfileItWrites_data() {
    QTest::addColumn<ConfigRecord>("record");
    QTest::newRow("factory") << kFactory;
    QTest::newRow("short, every option on") << shortRecord(5, 0x0F, 0x0F);
    QTest::newRow("short, every option off") << shortRecord(0, 0, 0);
    // The three masks differ from each other, so a writer or reader that mixed two of them up
    // would be caught.
    QTest::newRow("extended, mixed") << extendedRecord(3, 0x06, 0x09, 0x0A, 1, false);
    QTest::newRow("extended, isolated") << extendedRecord(4, 0x08, 0x01, 0x07, 0, true);
    QTest::newRow("extended, isolated com3 listening only")
        << extendedRecord(1, 0, 0x0F, 0x08, 0, true);
}

void TestCtlParsers::shouldReadBackEveryProfileItWrites() {
    QFETCH(ConfigRecord, record);
    ProfileError error;
    // Catches a field that either side drops or changes. A mistake made alike in writing and
    // reading would cancel out here; the hand-written texts of shouldReadAProfile are what pin the
    // format itself.
    const auto read = parseProfile(profileDocument(record), &error);
    QVERIFY2(read, qPrintable(error.text()));
    QCOMPARE(*read, record);
}

void TestCtlParsers::shouldChangeOnlyTheNamedFields_data() {
    QTest::addColumn<QStringList>("assignments");
    QTest::addColumn<ConfigRecord>("result"); // applied to kFactory
    QTest::addColumn<bool>("needsExtendedRecord");

    // The expected records repeat the factory values, DTR 0x0F among them, for whatever is not
    // named. Speed, RTS and DTR are also in a short record, so they do not need the extended one.
    QTest::newRow("speed") << QStringList{"rate=115200"} << extendedRecord(5, 0, 0x0F, 0, 0, false)
                           << false;
    // Case and the spaces around names are ignored: USB is 0x01 and COM2 0x04, together 0x05.
    QTest::newRow("rts on two ports, any case and spaces")
        << QStringList{"RTS= usb , COM2 "} << extendedRecord(1, 0x05, 0x0F, 0, 0, false) << false;
    // A port list is the whole new mask, not an addition to the old one: none clears 0x0F, and
    // dtr=usb,com1 in the last row leaves 0x03.
    QTest::newRow("dtr nowhere") << QStringList{"dtr=none"} << extendedRecord(1, 0, 0, 0, 0, false)
                                 << false;
    QTest::newRow("listen everywhere")
        << QStringList{"listen=all"} << extendedRecord(1, 0, 0x0F, 0x0F, 0, false) << true;
    QTest::newRow("two stop bits")
        << QStringList{"stop-bits=2"} << extendedRecord(1, 0, 0x0F, 0, 1, false) << true;
    // The result equals kFactory, yet the extended record is needed: that follows from the field
    // being named, not from its value changing. The isolated=no rows below show the same.
    QTest::newRow("one stop bit") << QStringList{"stop-bits=1"}
                                  << extendedRecord(1, 0, 0x0F, 0, 0, false) << true;
    for (const char* yes : {"yes", "on", "true", "1"})
        QTest::addRow("isolated=%s", yes) << QStringList{QStringLiteral("isolated=%1").arg(yes)}
                                          << extendedRecord(1, 0, 0x0F, 0, 0, true) << true;
    for (const char* no : {"no", "off", "false", "0"})
        QTest::addRow("isolated=%s", no)
            << QStringList{QStringLiteral("isolated=%1").arg(no)} << kFactory << true;
    // Traced field by field: 4800 is index 0, COM3 is 0x08, USB and COM1 are 0x01 + 0x02 = 0x03,
    // COM2 is 0x04, and two stop bits are stored as 1.
    QTest::newRow("several at once") << QStringList{"rate=4800",   "rts=com3",    "dtr=usb,com1",
                                                    "listen=com2", "stop-bits=2", "isolated=yes"}
                                     << extendedRecord(0, 0x08, 0x03, 0x04, 1, true) << true;
}

void TestCtlParsers::shouldChangeOnlyTheNamedFields() {
    QFETCH(QStringList, assignments);
    QFETCH(ConfigRecord, result);
    QFETCH(bool, needsExtendedRecord);
    QString error;
    const auto changes = parseFieldAssignments(assignments, &error);
    QVERIFY2(changes, qPrintable(error));
    // The changes are parsed without knowing any record and are laid over one only here, so the
    // same assignments can be applied to whatever a router holds.
    QCOMPARE(changes->appliedTo(kFactory), result);
    QCOMPARE(changes->needsExtendedRecord(), needsExtendedRecord);
}

void TestCtlParsers::shouldRefuseBadAssignmentsSayingWhy_data() {
    QTest::addColumn<QStringList>("assignments");
    QTest::addColumn<QString>("error");

    const QString portList =
        QStringLiteral("a list of usb, com1, com2, com3 separated by commas, or none, or all");
    QTest::newRow("nothing") << QStringList{} << "nothing to change: give at least one FIELD=VALUE";
    QTest::newRow("no equals sign") << QStringList{"rate"} << "\"rate\" is not FIELD=VALUE";
    QTest::newRow("no field name") << QStringList{"=9600"} << "\"=9600\" is not FIELD=VALUE";
    QTest::newRow("unknown field")
        << QStringList{"parity=none"}
        << "unknown field \"parity\"; the fields are rate, rts, dtr, listen, stop-bits, isolated";
    // Field names are compared without regard to case before the check for repeats, and the
    // message uses the lower-case name.
    QTest::newRow("a field twice") << QStringList{"rts=usb", "RTS=com1"} << "rts is given twice";
    QTest::newRow("speed the router lacks")
        << QStringList{"rate=14400"}
        << "rate: \"14400\" is not one of 4800, 9600, 19200, 38400, 57600, 115200";
    // Unlike in a profile, a word and an unsupported number get the same message, with the value
    // quoted as given.
    QTest::newRow("speed as words")
        << QStringList{"rate=fast"}
        << "rate: \"fast\" is not one of 4800, 9600, 19200, 38400, 57600, 115200";
    QTest::newRow("three stop bits")
        << QStringList{"stop-bits=3"} << "stop-bits: \"3\" is not 1 or 2";
    QTest::newRow("isolated maybe")
        << QStringList{"isolated=maybe"} << "isolated: \"maybe\" is not yes or no";
    QTest::newRow("a fifth port") << QStringList{"dtr=usb,com4"}
                                  << QStringLiteral("dtr: \"usb,com4\" is not %1").arg(portList);
    // An empty list is refused and not read as none, so clearing a mask has to be spelled out.
    QTest::newRow("empty port list")
        << QStringList{"listen="} << QStringLiteral("listen: \"\" is not %1").arg(portList);
    // none is valid only as the whole value, not as one name in a list.
    QTest::newRow("none among ports")
        << QStringList{"rts=usb,none"}
        << QStringLiteral("rts: \"usb,none\" is not %1").arg(portList);
}

void TestCtlParsers::shouldRefuseBadAssignmentsSayingWhy() {
    QFETCH(QStringList, assignments);
    QFETCH(QString, error);
    QString found;
    QVERIFY(!parseFieldAssignments(assignments, &found));
    QCOMPARE(found, error);
}

void TestCtlParsers::shouldDescribeTheConfiguration_data() {
    QTest::addColumn<ConfigRecord>("record");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("assignments");

    // What a short record does not hold is left out of both texts, not shown as off: the
    // assignments end at dtr.
    QTest::newRow("short") << shortRecord(2, 0x05, 0x0A)
                           << "Speed:      19200 baud\n"
                              "Record:     short (no listen-only, stop bits or isolation "
                              "reported)\n"
                              "\n"
                              "Port  RTS  DTR\n"
                              "USB   on   off\n"
                              "COM1  off  on\n"
                              "COM2  on   off\n"
                              "COM3  off  on\n"
                           << "rate=19200 rts=usb,com2 dtr=com1,com3";
    QTest::newRow("extended, isolated")
        << extendedRecord(2, 0x05, 0x0A, 0x09, 1, true)
        << "Speed:      19200 baud\n"
           "Stop bits:  2\n"
           "COM3:       isolated\n"
           "Record:     extended\n"
           "\n"
           "Port  RTS  DTR  Listen only\n"
           "USB   on   off  on\n"
           "COM1  off  on   off\n"
           "COM2  on   off  off\n"
           "COM3  off  on   on\n"
        << "rate=19200 rts=usb,com2 dtr=com1,com3 listen=usb,com3 stop-bits=2 isolated=yes";
    // An empty mask is written none and a full one all, in the words that `set` reads.
    QTest::newRow("factory") << kFactory
                             << "Speed:      9600 baud\n"
                                "Stop bits:  1\n"
                                "COM3:       not isolated\n"
                                "Record:     extended\n"
                                "\n"
                                "Port  RTS  DTR  Listen only\n"
                                "USB   off  on   off\n"
                                "COM1  off  on   off\n"
                                "COM2  off  on   off\n"
                                "COM3  off  on   off\n"
                             << "rate=9600 rts=none dtr=all listen=none stop-bits=1 isolated=no";
    // Index 7 is past the last speed, 5, and stop bits code 2 is neither 0 nor 1, so both are
    // shown as unknown and as ? in the assignments. Only the four port bits of a mask count: 0x1F
    // gives 0x0F, all ports, and 0xF0 gives none.
    QTest::newRow("values the router should not report")
        << extendedRecord(7, 0x1F, 0xF0, 0, 2, false)
        << "Speed:      unknown (rate index 7)\n"
           "Stop bits:  unknown (2)\n"
           "COM3:       not isolated\n"
           "Record:     extended\n"
           "\n"
           "Port  RTS  DTR  Listen only\n"
           "USB   on   off  off\n"
           "COM1  on   off  off\n"
           "COM2  on   off  off\n"
           "COM3  on   off  off\n"
        << "rate=? rts=all dtr=none listen=none stop-bits=? isolated=no";
}

void TestCtlParsers::shouldDescribeTheConfiguration() {
    QFETCH(ConfigRecord, record);
    QFETCH(QString, text);
    QFETCH(QString, assignments);
    // Compared as one string, so column widths, blank lines and the final newline are part of what
    // is tested.
    QCOMPARE(configText(record), text);
    QCOMPARE(assignmentsText(record), assignments);
}

QTEST_GUILESS_MAIN(TestCtlParsers)
#include "tst_ctl_parsers.moc"
