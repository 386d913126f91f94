/*
 * Drives a RouterModel through its public calls, with no port and no real clock: a test hands in
 * bytes, the PC's line speed and a made-up time, and compares the reply, log, speed and wake time
 * that come back. Many tests go through feed(), which keeps the PC at the model's speed; those
 * about timing, noise or a closed port call receive(), advance(), lineOpened() and lineClosed()
 * themselves. A model carries its record, speed, half-read line and pending output from one call
 * to the next, so the order of calls within a test is part of what it checks.
 */
#include "Bytes.h"
#include "RouterModel.h"

#include <QTest>

using namespace kt9;
using namespace kt9::sim;
using namespace std::chrono_literals;
using kt9::test::bytes;

// Lets QTest::addColumn() and QFETCH carry these types in a test table. The macro has to stand
// outside any namespace and ahead of the first use as a column.
Q_DECLARE_METATYPE(kt9::RecordFields)
Q_DECLARE_METATYPE(kt9::sim::RouterSettings)

namespace {

// The speed a model with default settings starts at. It is also what rate index 1, the first byte
// of kDefaultFull, selects, so KT9DEFAULTS leads back to it.
constexpr qint32 kListenSpeed = 9600;
// Only has to differ from the model's speed, so that what is sent or read at it turns to noise.
constexpr qint32 kOtherSpeed = 4800;

// The default record as it travels on the wire.
const QByteArray kDefaultFull = bytes({0x01, 0x00, 0x0F, 0x00, 0x00, 0x00});
// The first three bytes of kDefaultFull; a model with shortRecord set answers with these alone.
const QByteArray kDefaultShort = bytes({0x01, 0x00, 0x0F});
// Differs from kDefaultFull in each of its six bytes, so a field that was wrongly kept or wrongly
// overwritten shows up in a comparison. Its first byte, rate index 4, also moves the model to
// 57600.
const QByteArray kSaved = bytes({0x04, 0x03, 0x0C, 0x02, 0x01, 0x01});

// Frames a record the way the model does. The zero bytes in a record survive because the
// QByteArray carries its length: "KT9CONFIG" with the six-byte default is 9 + 6 + 1 = 16 bytes.
QByteArray message(const char* tag, const QByteArray& record) {
    return tag + record + ';';
}

// The PC follows the router's speed from chunk to chunk, as a tool that
// knows a saved rate moves the router does.
RouterModel::Output feed(RouterModel& model, const QByteArrayList& chunks,
                         RouterModel::Time now = 0ms) {
    // Every chunk arrives at the same moment, so replies held back by a delay or a restart do not
    // show up here; tests of those call advance().
    RouterModel::Output all;
    for (const QByteArray& chunk : chunks) {
        // The speed is asked for anew on each pass, since a save in one chunk can move the model.
        // After kSaved the next chunk has to be sent at 57600, or it would be answered with noise.
        const auto out = model.receive(chunk, model.speed(), now);
        all.reply += out.reply;
        all.log += out.log;
    }
    return all;
}

} // namespace

// Qt Test runs a slot once for each row of the slot with the same name and "_data" at its end. The
// test bodies build their own model, so no state passes from one row or test to the next.
class TestRouterModel : public QObject {
    Q_OBJECT
  private slots:
    void replies_data();
    void replies();
    void commandsAreLoggedAsPrintableText();
    void junkPrecedesOnlyTheNextConfiguration();
    void silentPortAnswersNothing();
    void wrongSpeedAnswersNoise();
    void resetIsQuietThenAnnouncesVersion_data();
    void resetIsQuietThenAnnouncesVersion();
    void restartEndingBeforeNextReadIsAnnouncedFirst();
    void endlessLineIsDropped();
    void announcementWaitsForThePortToOpen_data();
    void announcementWaitsForThePortToOpen();
    void saveKeepsIgnoredFields_data();
    void saveKeepsIgnoredFields();
    void delayedRepliesKeepTheirOrder();
    void lostUpdatesStoreTheSave();
    void lateReplyReadAtAnotherSpeedIsNoise_data();
    void lateReplyReadAtAnotherSpeedIsNoise();
    void routerTalksAtItsRecordsRate_data();
    void routerTalksAtItsRecordsRate();
    void quietDefaultsRestoreWithoutAnAnswer();
};

// Each row feeds its chunks to one model and lists all replies joined together, so a missing,
// extra or misplaced answer fails the row.
void TestRouterModel::replies_data() {
    QTest::addColumn<bool>("shortRecord");
    QTest::addColumn<QByteArrayList>("chunks");
    QTest::addColumn<QByteArray>("reply");

    const QByteArray save = "KT9CMD" + kSaved + ';';
    QTest::newRow("get, extended record")
        << false << QByteArrayList{"KT9GET;"} << message("KT9CONFIG", kDefaultFull);
    QTest::newRow("get, short record")
        << true << QByteArrayList{"KT9GET;"} << message("KT9CONFIG", kDefaultShort);
    QTest::newRow("save answers the new record")
        << false << QByteArrayList{save} << message("KT9UPDATE", kSaved);
    // The save carries six bytes even here; only the answer is cut, to 04 03 0C.
    QTest::newRow("save, short record answers three bytes")
        << true << QByteArrayList{save} << message("KT9UPDATE", kSaved.left(3));
    // The KT9GET shows that the record was really stored and not merely echoed in the update.
    QTest::newRow("save is stored") << false << QByteArrayList{save, "KT9GET;"}
                                    << message("KT9UPDATE", kSaved) + message("KT9CONFIG", kSaved);
    QTest::newRow("defaults restore the start record")
        << false << QByteArrayList{save, "KT9DEFAULTS;", "KT9GET;"}
        << message("KT9UPDATE", kSaved) + message("KT9UPDATE", kDefaultFull) +
               message("KT9CONFIG", kDefaultFull);
    QTest::newRow("radio poll gets a short harmless answer")
        << false << QByteArrayList{"FA;"} << QByteArray("FA00;");
    // Matching is exact: another case, a space before the semicolon and an empty line all get no
    // answer.
    QTest::newRow("unknown commands are ignored")
        << false << QByteArrayList{"KT9FOO;", "kt9get;", "KT9GET ;", ";"} << QByteArray();
    // Both sides of the right length: three record bytes, then seven, with the extra 0x01 after
    // kSaved.
    QTest::newRow("save of the wrong length is ignored")
        << false << QByteArrayList{"KT9CMD" + kSaved.left(3) + ';', "KT9CMD" + kSaved + "\x01;"}
        << QByteArray();
    QTest::newRow("ignored save keeps the record")
        << false << QByteArrayList{"KT9CMD\x02;", "KT9GET;"} << message("KT9CONFIG", kDefaultFull);
    QTest::newRow("command split across chunks")
        << false << QByteArrayList{"K", "T9G", "ET", ";"} << message("KT9CONFIG", kDefaultFull);
    // The first chunk ends after 04 03, so the model has to keep binary record bytes, not just
    // command letters, until the semicolon comes.
    QTest::newRow("save split inside its record")
        << false << QByteArrayList{"KT9CMD" + kSaved.left(2), kSaved.mid(2) + ';'}
        << message("KT9UPDATE", kSaved);
    QTest::newRow("two commands in one chunk")
        << false << QByteArrayList{"FA;KT9GET;"} << "FA00;" + message("KT9CONFIG", kDefaultFull);
    // "xxKT9GET" is taken as one unknown line up to its semicolon; the search for a command does
    // not start in its middle. Only the second KT9GET is answered.
    QTest::newRow("garbage before a command spoils only that line")
        << false << QByteArrayList{"xxKT9GET;KT9GET;"} << message("KT9CONFIG", kDefaultFull);
}

void TestRouterModel::replies() {
    QFETCH(bool, shortRecord);
    QFETCH(QByteArrayList, chunks);
    QFETCH(QByteArray, reply);

    RouterModel model(RouterSettings{.shortRecord = shortRecord});
    QCOMPARE(feed(model, chunks).reply, reply);
}

void TestRouterModel::commandsAreLoggedAsPrintableText() {
    RouterModel model({});
    // The save is split inside its record, so a log written per chunk instead of per command would
    // show two pieces.
    const auto out = feed(model, {"KT9CMD" + kSaved.left(3), kSaved.mid(3) + ';', "KT9NOPE;"});
    // Exactly one line per command, the events after it marked with "# ".
    QStringList commands;
    for (const QString& line : out.log) {
        if (!line.startsWith(QLatin1String("# ")))
            commands << line;
    }
    // Bytes that cannot be printed appear as a backslash, an x and two lowercase hex digits, so
    // 0x0C is logged as \x0c. The parentheses around the list keep its comma from splitting the
    // macro's arguments.
    QCOMPARE(commands, (QStringList{QStringLiteral("KT9CMD\\x04\\x03\\x0c\\x02\\x01\\x01;"),
                                    QStringLiteral("KT9NOPE;")}));
}

// Silence concerns the replies only: commands are still heard and logged.
void TestRouterModel::silentPortAnswersNothing() {
    RouterModel model(RouterSettings{.silent = true});
    // Armed so that junk leaking out ahead of a suppressed configuration would be caught as well.
    model.setJunkBeforeNextConfig(3);
    const QByteArrayList commands{"KT9GET;", "KT9CMD" + kSaved + ';', "FA;", "KT9RESET;"};
    const auto out = feed(model, commands);
    QCOMPARE(out.reply, QByteArray());
    // Four commands give four log lines, so none of them adds an event line of its own.
    QCOMPARE(out.log.size(), commands.size());
    // Not even noise at another speed, and no announcement after a restart.
    QCOMPARE(model.receive("KT9GET;", kOtherSpeed, 0ms).reply, QByteArray());
    // KT9RESET was among the commands, yet no wake time is set, so a caller has nothing to wait
    // for.
    QVERIFY(!model.wakeTime());
}

void TestRouterModel::junkPrecedesOnlyTheNextConfiguration() {
    constexpr int junk = 5;
    RouterModel model({});
    model.setJunkBeforeNextConfig(junk);
    const QByteArray config = message("KT9CONFIG", kDefaultFull);

    // An update reply does not use up the junk.
    QCOMPARE(feed(model, {"KT9DEFAULTS;"}).reply, message("KT9UPDATE", kDefaultFull));

    // Five junk bytes and the 16 of the configuration make 21. The junk may not hold a semicolon,
    // because a reader would take that as the end of a message.
    const QByteArray first = feed(model, {"KT9GET;"}).reply;
    QCOMPARE(first.size(), junk + config.size());
    QVERIFY(first.endsWith(config));
    QVERIFY(!first.left(junk).contains(';'));

    QCOMPARE(feed(model, {"KT9GET;"}).reply, config);
}

void TestRouterModel::wrongSpeedAnswersNoise() {
    RouterModel model({});
    // Leaves half a command in the model. If it outlived the noise, the "ET;" of the last call
    // would complete it and the reply would hold two configurations instead of one.
    QCOMPARE(model.receive("KT9G", kListenSpeed, 0ms).reply, QByteArray());

    // Each part would leave a trace if it were obeyed: a reply from the completed KT9GET, a
    // changed record from the save, a restart from KT9RESET.
    const QByteArray heard = "ET;KT9CMD" + kSaved + ";KT9RESET;";
    const auto noisy = model.receive(heard, kOtherSpeed, 0ms);
    // One noise byte answers each byte heard, here 3 + 6 + 6 + 10 = 25, and none of them is a
    // semicolon that would end a line for the reader.
    QCOMPARE(noisy.reply.size(), heard.size());
    QVERIFY(!noisy.reply.contains(';'));
    // The whole chunk is logged as a single event, with no line for the commands inside it.
    QCOMPARE(noisy.log.size(), 1);
    QVERIFY(noisy.log.first().startsWith(QLatin1String("# ")));
    QVERIFY(!model.isRestarting());
    QCOMPARE(model.record(), kDefaultRecord);

    // The line heard before the noise is gone; a fresh command is answered.
    QCOMPARE(model.receive("ET;KT9GET;", kListenSpeed, 0ms).reply,
             message("KT9CONFIG", kDefaultFull));
}

void TestRouterModel::resetIsQuietThenAnnouncesVersion_data() {
    QTest::addColumn<QByteArray>("firmware");
    QTest::addColumn<int>("restartMs");

    QTest::newRow("default firmware") << QByteArray("1.07") << 500;
    QTest::newRow("other firmware, long restart") << QByteArray("2.3b") << 3000;
    // Even a restart of no length is not announced within the call that received KT9RESET; the
    // version comes with the next advance().
    QTest::newRow("instant restart") << QByteArray("1.07") << 0;
}

void TestRouterModel::resetIsQuietThenAnnouncesVersion() {
    QFETCH(QByteArray, firmware);
    QFETCH(int, restartMs);
    // Starting away from zero shows that the end of the restart is counted from the moment of the
    // reset: 10000 + 500 gives a wake time of 10500 ms.
    const RouterModel::Time start = 10'000ms;
    const RouterModel::Time end = start + RouterModel::Time(restartMs);

    RouterModel model(
        RouterSettings{.firmware = firmware, .restartTime = RouterModel::Time(restartMs)});
    // The KT9GET behind the reset in the same chunk is lost, because the model is deaf from the
    // reset on.
    const auto reset = model.receive("KT9RESET;KT9GET;", kListenSpeed, start);
    QCOMPARE(reset.reply, QByteArray());
    QCOMPARE(model.wakeTime(), std::optional(end));

    // With an instant restart, end - 1ms would lie before the reset, so there is no quiet time to
    // probe.
    if (restartMs > 0) {
        // Commands heard in the last millisecond of the restart are dropped, not queued: the reply
        // at its end is the version alone.
        const auto quiet = model.receive("KT9GET;FA;", kListenSpeed, end - 1ms);
        QCOMPARE(quiet.reply, QByteArray());
        QCOMPARE(model.advance(kListenSpeed, end - 1ms).reply, QByteArray());
    }

    QCOMPARE(model.advance(kListenSpeed, end).reply, "KT9VER" + firmware + ';');
    // The announcement is used up once handed out, which clears the wake time and leaves the next
    // advance() empty.
    QVERIFY(!model.wakeTime());
    QCOMPARE(model.advance(kListenSpeed, end + 1ms).reply, QByteArray());
    QCOMPARE(model.receive("KT9GET;", kListenSpeed, end).reply, message("KT9CONFIG", kDefaultFull));
}

void TestRouterModel::restartEndingBeforeNextReadIsAnnouncedFirst() {
    RouterModel model(RouterSettings{.restartTime = 100ms});
    QCOMPARE(model.receive("KT9RESET;", kListenSpeed, 0ms).reply, QByteArray());
    // The restart ended at 100 ms with no advance() in between. receive() therefore has to deal
    // with what came due before it reads the new bytes, or the configuration would be lost or come
    // ahead of the version.
    QCOMPARE(model.receive("KT9GET;", kListenSpeed, 250ms).reply,
             "KT9VER1.07;" + message("KT9CONFIG", kDefaultFull));
}

void TestRouterModel::endlessLineIsDropped() {
    RouterModel model({});
    // Three times kMaxCommandLength without a semicolon, so no command ever ends and the model
    // must bound what it keeps.
    const QByteArray stuck(kMaxCommandLength * 3, 'x');
    QCOMPARE(model.receive(stuck, kListenSpeed, 0ms).reply, QByteArray());
    // Whatever was kept of the stuck line spoils at most the next command.
    QCOMPARE(feed(model, {";KT9GET;"}).reply, message("KT9CONFIG", kDefaultFull));
}

// The speed at which the port is opened decides whether the waiting version arrives as text or as
// noise.
void TestRouterModel::announcementWaitsForThePortToOpen_data() {
    QTest::addColumn<qint32>("openSpeed");
    QTest::addColumn<bool>("readable");

    QTest::newRow("opened at the listening speed") << kListenSpeed << true;
    QTest::newRow("opened at another speed") << kOtherSpeed << false;
}

void TestRouterModel::announcementWaitsForThePortToOpen() {
    QFETCH(qint32, openSpeed);
    QFETCH(bool, readable);
    const QByteArray announcement("KT9VER1.07;");

    RouterModel model(RouterSettings{.restartTime = 100ms});
    QCOMPARE(model.receive("KT9RESET;", kListenSpeed, 0ms).reply, QByteArray());
    // Closed before the restart ends at 100 ms, so the announcement has no reader when it comes
    // due.
    model.lineClosed();
    // Nobody listens when the restart ends: nothing is sent into the void.
    QCOMPARE(model.advance(kListenSpeed, 100ms).reply, QByteArray());
    // The version is still pending, but no time is set for it: only lineOpened() releases it, so a
    // caller that merely waits for wakeTime() would never see it.
    QVERIFY(!model.wakeTime());
    QCOMPARE(model.advance(kListenSpeed, 5000ms).reply, QByteArray());

    const auto opened = model.lineOpened(openSpeed, 6000ms);
    // Noise is as long as the message it replaces, 11 bytes here, so the size holds in both rows
    // and only the content differs.
    QCOMPARE(opened.reply.size(), announcement.size());
    QCOMPARE(opened.reply == announcement, readable);

    // Announced once only.
    model.lineClosed();
    // An announcement that was read as noise counts as sent too; opening at the right speed later
    // does not repeat it.
    QCOMPARE(model.lineOpened(kListenSpeed, 7000ms).reply, QByteArray());
    QCOMPARE(model.receive("KT9GET;", kListenSpeed, 7000ms).reply,
             message("KT9CONFIG", kDefaultFull));
}

// Each row names the fields the model refuses to take from a save, and the record that results
// when those keep their default bytes.
void TestRouterModel::saveKeepsIgnoredFields_data() {
    QTest::addColumn<RecordFields>("ignored");
    QTest::addColumn<QByteArray>("stored");

    const auto field = [](RecordField f) { return static_cast<RecordFields>(f); };
    // kSaved is 04 03 0c 02 01 01 over the default 01 00 0f 00 00 00.
    QTest::newRow("nothing ignored") << RecordFields{0} << kSaved;
    // Only the first byte stays, 01 instead of 04, and with it the speed: the KT9GET after the
    // save is still sent at 9600.
    QTest::newRow("rate") << field(RecordField::Rate)
                          << bytes({0x01, 0x03, 0x0C, 0x02, 0x01, 0x01});
    QTest::newRow("rts") << field(RecordField::Rts) << bytes({0x04, 0x00, 0x0C, 0x02, 0x01, 0x01});
    QTest::newRow("dtr") << field(RecordField::Dtr) << bytes({0x04, 0x03, 0x0F, 0x02, 0x01, 0x01});
    QTest::newRow("listen") << field(RecordField::Listen)
                            << bytes({0x04, 0x03, 0x0C, 0x00, 0x01, 0x01});
    QTest::newRow("stop bits") << field(RecordField::StopBits)
                               << bytes({0x04, 0x03, 0x0C, 0x02, 0x00, 0x01});
    QTest::newRow("isolated") << field(RecordField::Isolated)
                              << bytes({0x04, 0x03, 0x0C, 0x02, 0x01, 0x00});
    // Bytes one, three and six stay at 01, 0F and 00, while the others take 03, 02 and 01 from the
    // save.
    QTest::newRow("rate, dtr and isolated")
        << RecordFields(field(RecordField::Rate) | field(RecordField::Dtr) |
                        field(RecordField::Isolated))
        << bytes({0x01, 0x03, 0x0F, 0x02, 0x01, 0x00});
}

void TestRouterModel::saveKeepsIgnoredFields() {
    QFETCH(RecordFields, ignored);
    QFETCH(QByteArray, stored);

    RouterModel model(RouterSettings{.ignoredFields = ignored});
    const QByteArray save = "KT9CMD" + kSaved + ';';
    // The update reply shows what was kept, and so does a later read.
    QCOMPARE(feed(model, {save, "KT9GET;"}).reply,
             message("KT9UPDATE", stored) + message("KT9CONFIG", stored));
    // A second save of the same values changes nothing more.
    QCOMPARE(feed(model, {save}).reply, message("KT9UPDATE", stored));
}

// Each reply is due its own delay after its command: KT9GET at 0 ms is due at 200, FA at 100 ms at
// 300. receive() returns nothing for them, and advance() hands them out once their time has come.
void TestRouterModel::delayedRepliesKeepTheirOrder() {
    constexpr auto delay = 200ms;
    RouterModel model(RouterSettings{.restartTime = 50ms, .replyDelay = delay});
    const QByteArray config = message("KT9CONFIG", kDefaultFull);

    QCOMPARE(model.receive("KT9GET;", kListenSpeed, 0ms).reply, QByteArray());
    QCOMPARE(model.wakeTime(), std::optional(delay));
    QCOMPARE(model.receive("FA;", kListenSpeed, 100ms).reply, QByteArray());
    // One millisecond early gives nothing; the due time itself is enough.
    QCOMPARE(model.advance(kListenSpeed, delay - 1ms).reply, QByteArray());
    QCOMPARE(model.advance(kListenSpeed, delay).reply, config);
    // With the first reply gone, the wake time moves on to the next one in the queue, 300 ms.
    QCOMPARE(model.wakeTime(), std::optional(100ms + delay));

    // A late caller gets everything that is due, oldest first.
    QCOMPARE(model.receive("KT9DEFAULTS;", kListenSpeed, 150ms).reply, QByteArray());
    QCOMPARE(model.advance(kListenSpeed, 1000ms).reply,
             "FA00;" + message("KT9UPDATE", kDefaultFull));
    QVERIFY(!model.wakeTime());

    // The version announcement waits as long after the restart as a reply.
    QCOMPARE(model.receive("KT9RESET;", kListenSpeed, 2000ms).reply, QByteArray());
    // The two waits add up: the restart ends at 2050 ms, which only queues the version, and the
    // delay of 200 ms puts it on the line at 2250.
    QCOMPARE(model.advance(kListenSpeed, 2050ms).reply, QByteArray());
    QCOMPARE(model.wakeTime(), std::optional(2050ms + delay));
    QCOMPARE(model.advance(kListenSpeed, 2050ms + delay).reply, QByteArray("KT9VER1.07;"));
}

// The first save's update is lost on the line; the save is stored, and the
// next one is answered.
void TestRouterModel::lostUpdatesStoreTheSave() {
    // The setting counts updates to swallow, so with 1 only the first save goes unanswered.
    RouterModel model(RouterSettings{.lostUpdates = 1});
    const QByteArray save = "KT9CMD" + kSaved + ';';
    const RouterModel::Output lost = model.receive(save, kListenSpeed, 0ms);
    QCOMPARE(lost.reply, QByteArray());
    QVERIFY(lost.log.contains(QStringLiteral("# stored, update not sent")));
    // The save stored a new rate: the router talks at it from now on.
    const qint32 speed = model.speed();
    // Reading back right after the loss shows that the configuration reply is not affected and
    // that the record was stored in spite of the silence.
    QCOMPARE(model.receive("KT9GET;", speed, 10ms).reply, message("KT9CONFIG", kSaved));
    QCOMPARE(model.receive(save, speed, 20ms).reply, message("KT9UPDATE", kSaved));
}

void TestRouterModel::lateReplyReadAtAnotherSpeedIsNoise_data() {
    QTest::addColumn<qint32>("speedWhenDue");
    QTest::addColumn<bool>("readable");

    QTest::newRow("the PC still at the router's speed") << kListenSpeed << true;
    QTest::newRow("the PC moved on to another speed") << kOtherSpeed << false;
}

// A reply is on the wire at the router's speed; a PC port set to another one
// by the time the bytes come reads them as noise, not as a reply.
void TestRouterModel::lateReplyReadAtAnotherSpeedIsNoise() {
    QFETCH(qint32, speedWhenDue);
    QFETCH(bool, readable);
    constexpr auto delay = 1200ms;
    const QByteArray config = message("KT9CONFIG", kDefaultFull);

    RouterModel model(RouterSettings{.replyDelay = delay});
    QCOMPARE(model.receive("KT9GET;", kListenSpeed, 0ms).reply, QByteArray());
    // The command was sent at the right speed in both rows. What counts is the speed given when
    // the reply comes due, not the one at which the command was heard.
    const auto due = model.advance(speedWhenDue, delay);
    QCOMPARE(due.reply.size(), config.size());
    QCOMPARE(due.reply == config, readable);
    // The real reply ends in a semicolon, so its absence is demanded only where noise is expected.
    QVERIFY(!due.reply.contains(';') || readable);
    // Turning a reply into noise is logged as an event; a reply that is read properly adds nothing
    // to the log of this call.
    QCOMPARE(due.log.isEmpty(), readable);
}

void TestRouterModel::routerTalksAtItsRecordsRate_data() {
    QTest::addColumn<RouterSettings>("settings");
    QTest::addColumn<QByteArrayList>("commands");
    QTest::addColumn<qint32>("speedAfter");

    const QByteArray toSpeed57600 = "KT9CMD" + kSaved + ';'; // rate index 4
    const QByteArray keepRate = "KT9CMD" + kDefaultFull + ';';
    // A save with rate index 0xFF is still answered with an update; the speed just has nowhere to
    // go and stays.
    const QByteArray unknownRate = "KT9CMD" + bytes({0xFF, 0x00, 0x0F, 0x00, 0x00, 0x00}) + ';';
    QTest::newRow("a save of a new rate moves it")
        << RouterSettings{} << QByteArrayList{toSpeed57600} << 57600;
    QTest::newRow("a save of the same rate keeps it")
        << RouterSettings{} << QByteArrayList{keepRate} << kListenSpeed;
    QTest::newRow("a save whose rate it ignores keeps it")
        << RouterSettings{.ignoredFields = static_cast<RecordFields>(RecordField::Rate)}
        << QByteArrayList{toSpeed57600} << kListenSpeed;
    QTest::newRow("a rate index with no speed keeps it")
        << RouterSettings{} << QByteArrayList{unknownRate} << kListenSpeed;
    QTest::newRow("defaults bring it back")
        << RouterSettings{} << QByteArrayList{toSpeed57600, "KT9DEFAULTS;"} << kListenSpeed;
    // The record and the line speed are set to agree here, index 2 and 19200. The save moves the
    // model to 57600, and KT9DEFAULTS brings it back to its own default rate, not to 9600.
    QTest::newRow("started at 19200, defaults to its record's 19200")
        << RouterSettings{.defaults = ConfigRecord{.rateIndex = 2, .extended = true}, .baud = 19200}
        << QByteArrayList{toSpeed57600, "KT9DEFAULTS;"} << 19200;
    // The record says index 5 while the model talks at 9600. Restoring the same index changes no
    // rate, so the speed stays: it is a change of the stored rate that moves the model, not the
    // command.
    QTest::newRow("defaults that leave the rate leave the speed")
        << RouterSettings{.defaults = ConfigRecord{.rateIndex = 5, .extended = true}}
        << QByteArrayList{"KT9DEFAULTS;"} << kListenSpeed;
}

// The answer to a command goes out at the speed it was heard at; only then
// does the router move to the rate it stored.
void TestRouterModel::routerTalksAtItsRecordsRate() {
    QFETCH(RouterSettings, settings);
    QFETCH(QByteArrayList, commands);
    QFETCH(qint32, speedAfter);

    RouterModel model(settings);
    for (const QByteArray& command : commands) {
        // Taken before the command, because the answer has to be readable at the old speed. A
        // model that moved first would send noise here and fail the check on KT9UPDATE.
        const qint32 before = model.speed();
        const auto answer = model.receive(command, before, 0ms);
        QVERIFY2(answer.reply.startsWith("KT9UPDATE"), answer.reply.toHex(' ').constData());
    }
    QCOMPARE(model.speed(), speedAfter);
    // Built from the model's own record, since the rows end with different ones; the point is that
    // a read at the new speed is answered in clear.
    const QByteArray config = "KT9CONFIG" + encodeRecord(model.record()) + ';';
    QCOMPARE(model.receive("KT9GET;", speedAfter, 0ms).reply, config);
}

void TestRouterModel::quietDefaultsRestoreWithoutAnAnswer() {
    RouterModel model(RouterSettings{.answerDefaults = false});
    // Moves the model to 57600 first, so that the return to 9600 below can only come from the
    // unanswered KT9DEFAULTS.
    QCOMPARE(feed(model, {"KT9CMD" + kSaved + ';'}).reply, message("KT9UPDATE", kSaved));
    const auto defaults = feed(model, {"KT9DEFAULTS;"});
    QCOMPARE(defaults.reply, QByteArray());
    QVERIFY(defaults.log.contains(QStringLiteral("# defaults restored, not answered")));
    // Back at the defaults' rate, where a read finds them.
    QCOMPARE(model.speed(), kListenSpeed);
    QCOMPARE(feed(model, {"KT9GET;"}).reply, message("KT9CONFIG", kDefaultFull));
}

// Runs on a QCoreApplication, so these tests need no display.
QTEST_GUILESS_MAIN(TestRouterModel)
#include "tst_sim_routermodel.moc"
