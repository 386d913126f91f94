// The session with exact bytes in and out: no port, no window, time passed in.
#include "EventWording.h"
#include "RouterSession.h"
#include "RouterWords.h"
#include "Translations.h"

#include <QTest>
#include <QTranslator>
#include <memory>
#include <type_traits>

using kt9::ConfigRecord;
using kt9::ConfigurationArrived;
using kt9::FirmwareReported;
using kt9::FramingErrorSeen;
using kt9::ReadUnanswered;
using kt9::RouterSession;
using kt9::SaveJudged;
using kt9::SaveOutcome;
using kt9::SaveRefusedNothingRead;
using kt9::SearchGaveUp;
using kt9::SearchingAt;
using kt9::SearchReport;
using kt9::SearchStep;
using kt9::SessionEvent;
using kt9::SessionOutput;
using kt9::SessionSettings;
using kt9::SpeedNotSet;
using Finding = kt9::SearchReport::Finding;
using Time = RouterSession::Time;
using namespace std::chrono_literals;

// The framer's handler holds the session's address: a copy or a moved-from
// session fed bytes would call into the wrong object.
static_assert(!std::is_copy_constructible_v<RouterSession>);
static_assert(!std::is_copy_assignable_v<RouterSession>);
static_assert(!std::is_move_constructible_v<RouterSession>);
static_assert(!std::is_move_assignable_v<RouterSession>);

namespace {

// The request for the configuration. The tests compare it with what the session sends, both for a
// first request and for one repeated after a garbled reply.
const QByteArray kGet("KT9GET;");
// The record the simulated router starts with. Encoded it is the six bytes 01 00 0f 00 00 00: RTS
// off and DTR on at four ports, no listening, no isolation. The other records in these tests are
// mostly this one with one or two fields changed, so a verdict names just those fields.
constexpr ConfigRecord kRouterHas{.rateIndex = 1,
                                  .rtsMask = 0x00,
                                  .dtrMask = 0x0F,
                                  .extended = true,
                                  .listenMask = 0x00,
                                  .stopBits = 0,
                                  .isolated = false};

// Builds a whole reply as the router would send it. With KT9CONFIG that is 9 bytes of tag, 6 of
// record and the terminator, 16 in all, a number the search report test relies on.
QByteArray reply(const char* tag, const ConfigRecord& record) {
    return QByteArray(tag) + kt9::encodeRecord(record) + ';';
}

// A session on an open port that has read the router's configuration.
std::unique_ptr<RouterSession> configuredSession(SessionSettings settings = {}) {
    // Made on the heap because a session can be neither copied nor moved: a named local that has
    // already been fed bytes could not be returned by value.
    auto session = std::make_unique<RouterSession>(std::move(settings));
    (void)session->portOpened(9600, false, 0ms);
    (void)session->receive(reply("KT9CONFIG", kRouterHas), 0ms);
    // The outputs of opening and reading were discarded above, so a test that uses this session
    // sees just what its own calls cause.
    return session;
}

// Differs from the router's record in the two masks at most, so a verdict on such a save can name
// nothing but RTS and DTR options.
ConfigRecord withRts(quint8 rtsMask, quint8 dtrMask = kRouterHas.dtrMask) {
    ConfigRecord record = kRouterHas;
    record.rtsMask = rtsMask;
    record.dtrMask = dtrMask;
    return record;
}

// The saves of the verdict table, and answers that keep some options.
const ConfigRecord kSaveA = withRts(0x01);
// Bit 0 of a mask is USB and bit 1 is COM1. B (0x03) answered with A's record (0x01) therefore
// differs in COM1 RTS alone, and A answered with 0x00 differs in USB RTS alone.
const ConfigRecord kSaveB = withRts(0x03);
// Against B this record would differ twice, in COM1 RTS and in USB DTR, so the verdict also shows
// which save an update was judged against.
const ConfigRecord kAPartly = withRts(0x01, 0x0E); // USB DTR kept: 1 from A
// Equal to kRouterHas, since withRts starts from that record and 0x00 is its RTS mask already. It
// is what a router that took nothing of B would report.
const ConfigRecord kBPartly = withRts(0x00);       // 2 from B, 1 from A
// A retry of A with COM1 RTS on and USB DTR off; kAPartly keeps its RTS.
const ConfigRecord kRetry = withRts(0x03, 0x0E);

// One input of the verdict table, at its time.
struct Step {
    // A save the port's output queue dropped; an update with junk before
    // its tag; a configuration reply.
    enum class Kind { Save, DroppedSave, Defaults, Update, GarbledUpdate, Configuration };
    // Chooses the session call that play() makes for this step.
    Kind kind = Kind::Save;
    // Counted from the moment the port was opened, not from the step before. The steps of a table
    // must stand in time order, since play() only lets time pass forward between them.
    Time at{0};
    // What is sent for the two kinds of save and what the router reports for the replies. Defaults
    // leave it at its initial value and play() does not read it for them.
    ConfigRecord record{};
};
Step saveAt(Time at, const ConfigRecord& record) {
    return {Step::Kind::Save, at, record};
}
// Takes no record: the command carries none, and what the router then holds shows in a later
// update step.
Step defaultsAt(Time at) {
    return {Step::Kind::Defaults, at, {}};
}
Step updateAt(Time at, const ConfigRecord& record) {
    return {Step::Kind::Update, at, record};
}
// The session makes this save as usual and is told right afterwards that the output was dropped,
// so the router never sees it.
Step droppedSaveAt(Time at, const ConfigRecord& record) {
    return {Step::Kind::DroppedSave, at, record};
}
// The record is the one the router meant to report. The junk byte that spoils the reply is added
// by play(), not here.
Step garbledUpdateAt(Time at, const ConfigRecord& record) {
    return {Step::Kind::GarbledUpdate, at, record};
}
// Stands for the router's answer to the request that the session sends after a garbled update.
// play() does not generate that answer itself, so a table has to list it.
Step configurationAt(Time at, const ConfigRecord& record) {
    return {Step::Kind::Configuration, at, record};
}

// Goes by the record, not by the order of sending: a save and its identical retry both read A.
// Tables tell them apart by the number and order of verdicts.
QString saveName(const ConfigRecord& sent) {
    if (sent == kSaveA)
        return QStringLiteral("A");
    if (sent == kSaveB)
        return QStringLiteral("B");
    if (sent == kRetry)
        return QStringLiteral("C");
    // A record outside the three named saves. It can match no expected verdict, so a save judged
    // with the wrong record makes the row fail instead of passing under another name.
    return QStringLiteral("?");
}

// "A: unanswered", "B: exact", "A: late exact",
// "B: kept(COM1 RTS: sent on, router has off)".
QString verdictText(const SaveOutcome& outcome) {
    // The missing report has to be looked at before the differences: an unanswered save has an
    // empty list of differences too and would otherwise read as exact.
    QString verdict =
        !outcome.reported ? QStringLiteral("unanswered")
        : outcome.differences.isEmpty()
            ? QStringLiteral("exact")
            : QStringLiteral("kept(%1)")
                  .arg(kt9::differenceTexts(outcome.differences).join(QStringLiteral(", ")));
    // Goes in front of the verdict but after the save's name, which gives "A: late exact" and "B:
    // late kept(...)".
    if (outcome.late)
        verdict.prepend(QStringLiteral("late "));
    return saveName(outcome.sent) + QStringLiteral(": ") + verdict;
}

// What the user was told as a table plays out: the verdicts, and every word
// the strip showed, in order ("text (tooltip)").
struct Told {
    // One entry per SaveJudged event, in the order reported. A save that a newer one settled
    // leaves no entry.
    QStringList verdicts;
    // Also holds the words for a dropped output, which come from a link event and not from the
    // session. One input can add several entries: an update that answers a save gives the
    // configuration's words first and the verdict's after them.
    QStringList words;
    // Nothing left to wake for at the end.
    bool settled = false;
};

// A tooltip may have a line for each option kept. The line breaks become "; " so that a message
// stays one piece of a row's expected text. The tooltip is copied first because replace() changes
// the string it is called on.
QString stripWords(const StripMessage& message) {
    if (message.toolTip.isEmpty())
        return message.text;
    return QStringLiteral("%1 (%2)").arg(
        message.text, QString(message.toolTip).replace(QLatin1Char('\n'), QStringLiteral("; ")));
}

// Plays the steps on a configured session, time passing as the link's wake
// timer lets it, then well past every limit, by the wake timer and by the
// window's ticks. A dropped save is told by the link, in its words.
Told play(const QList<Step>& steps) {
    SessionSettings settings;
    // Set here although it may equal the default: the tables place their steps around this limit,
    // such as a save at 3200 ms after Defaults at 0 ms, and would mean something else with another
    // one.
    settings.saveAnswerTime = 3000ms;
    const auto session = configuredSession(settings);
    Told told;
    // Collects from every output the session returns, so nothing it says during a step or a wait
    // is lost. A SaveJudged goes into both lists, as a verdict and as the words the strip shows
    // for it.
    const auto note = [&](const SessionOutput& out) {
        for (const SessionEvent& event : out.events) {
            if (const auto* judged = std::get_if<SaveJudged>(&event))
                told.verdicts << verdictText(judged->outcome);
            // Some events have no words for the strip, a garbled reply among them. They are passed
            // over, which is why the rows with a garbled update expect nothing for it.
            if (const std::optional<StripMessage> message = stripMessageFor(event))
                told.words << stripWords(*message);
        }
    };
    // Lets time pass up to and including the given moment. The session is woken at each time it
    // asked for, not at the end of the wait: a save sent at 0 ms is told unanswered at 3000 ms
    // even when the next step is at 5000 ms. The wake time is read again after each call because
    // advancing can clear it or set another.
    const auto passTo = [&](Time now) {
        while (const std::optional<Time> wake = session->wakeTime()) {
            // A wake time equal to the moment is still served, so a limit that ends exactly when a
            // step happens is dealt with before that step.
            if (*wake > now)
                break;
            note(session->advance(*wake));
        }
    };
    for (const Step& step : steps) {
        // Must come before the step itself. Otherwise a retry at 5000 ms would go out while the
        // first save still counted as waiting, and no table could show a save told unanswered
        // before the retry.
        passTo(step.at);
        switch (step.kind) {
        case Step::Kind::Save:
            note(session->save(step.record, step.at));
            break;
        case Step::Kind::Defaults:
            note(session->restoreDefaults(step.at));
            break;
        case Step::Kind::DroppedSave: {
            // The output is kept because the link's message needs its size: 6 bytes of command, 6
            // of record and the terminator make the 13 bytes that the expected words name.
            const SessionOutput out = session->save(step.record, step.at);
            note(out);
            // Follows its save with no other call between them, since the session takes the drop
            // to concern the output it gave last.
            session->outputDropped();
            // The window hears of the drop from the link, so the words are made from a link event
            // here and added by hand. The session itself adds none.
            if (const std::optional<StripMessage> message =
                    stripMessageFor(kt9::LinkEvent(kt9::OutputDropped{out.send.size()})))
                told.words << stripWords(*message);
            break;
        }
        case Step::Kind::Update:
            note(session->receive(reply("KT9UPDATE", step.record), step.at));
            break;
        case Step::Kind::GarbledUpdate:
            // One byte in front of the tag is enough to make the reply a framing error. The
            // session then asks for the configuration, and that request is not answered unless the
            // table has a configuration step.
            note(session->receive("\x81" + reply("KT9UPDATE", step.record), step.at));
            break;
        case Step::Kind::Configuration:
            note(session->receive(reply("KT9CONFIG", step.record), step.at));
            break;
        }
    }
    // Ten times the limit, 30 seconds after the last step, so that what still waits or is held
    // runs out before the result is looked at.
    const Time end = steps.last().at + 10 * settings.saveAnswerTime;
    passTo(end);
    // Goes over the same 30 seconds again with the window's one-second ticks. A verdict that had
    // already been told must not come a second time: it would add an entry to the lists and fail
    // the row.
    for (Time now = steps.last().at; now <= end; now += 1000ms)
        note(session->tick(now));
    // A save that was never taken off the line, or an update held forever, would still leave a
    // wake time here.
    told.settled = !session->wakeTime().has_value();
    return told;
}

} // namespace

// Test table columns travel through Qt's metatype system, so the types used with addColumn and
// QFETCH are declared to it. The macro has to stand outside any namespace, and a list of a
// declared type needs no line of its own.
Q_DECLARE_METATYPE(ConfigRecord)
Q_DECLARE_METATYPE(TLinkState)
Q_DECLARE_METATYPE(SessionEvent)
Q_DECLARE_METATYPE(Step)
Q_DECLARE_METATYPE(SearchReport::Verdict)
Q_DECLARE_METATYPE(std::optional<Time>)

namespace QTest {
// QCOMPARE calls this for the values it prints when a comparison fails. Each event goes through
// the session's own debug operator, so a failure shows the events by name and content instead of
// just saying that the lists differ.
template <> char* toString(const QList<SessionEvent>& events) {
    QString text;
    QDebug(&text) << events;
    // QTest frees the returned text with delete[], so it must be a copy made by qstrdup and not a
    // pointer into the local string.
    return qstrdup(qPrintable(text));
}
// Shows both parts of a verdict. The finding appears as its number in the enum, the speeds as a
// list.
template <> char* toString(const SearchReport::Verdict& verdict) {
    QString text;
    QDebug(&text) << "finding" << int(verdict.finding) << "at" << verdict.speeds;
    return qstrdup(qPrintable(text));
}
} // namespace QTest

// Calls a session as a link would and checks what each call returns: bytes to send, a speed to
// set, events and log lines. A slot whose name ends in _data fills the table for the test named
// before that ending, which then runs once per row. Times are plain arguments, so limits of
// seconds are tested without waiting. Outputs that a test does not look at are cast to void.
class RouterSessionTest : public QObject {
    Q_OBJECT
  private slots:
    // What one read from a searching link leads to.
    void shouldSortEachReply_data() {
        // A row gives the bytes of one read and then what must follow: the bytes sent in return,
        // the events in order, the link state afterwards and the log lines.
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QList<SessionEvent>>("events");
        QTest::addColumn<TLinkState>("linkState");
        QTest::addColumn<QStringList>("debug");

        // The short form of a record has three bytes instead of six: 9 bytes of tag, 3 of record
        // and the terminator make 13. The log says 12 because it leaves the terminator out.
        const QByteArray shortConfig("KT9CONFIG\x02\x05\x0a;", 13);
        // The fields that the three bytes do not cover keep their initial values, and extended is
        // not set.
        const ConfigRecord shortRecord{.rateIndex = 2, .rtsMask = 0x05, .dtrMask = 0x0a};
        QTest::newRow("short configuration")
            << shortConfig << QByteArray()
            << QList<SessionEvent>{ConfigurationArrived{shortRecord, false}} << lsConfigured
            << QStringList{QStringLiteral("< Length: 12  Pos: 1  KT9CONFIG\\x02\\x05\\x0a")};
        // No save was sent, so the update shows the configuration and brings no verdict. It still
        // configures the link, just as a reply to a request does. Its position is logged as 0, not
        // 1, as for the radio's reply in the last row: the position counts from 1 where KT9CONFIG
        // stands.
        QTest::newRow("update answering no save")
            << reply("KT9UPDATE", kRouterHas) << QByteArray()
            << QList<SessionEvent>{ConfigurationArrived{kRouterHas, true}} << lsConfigured
            << QStringList{
                   QStringLiteral("< Length: 15  Pos: 0  KT9UPDATE\\x01\\x00\\x0f\\x00\\x00\\x00")};
        // The tag begins at the third byte, hence position 3. The record behind the junk is
        // complete and is dropped all the same: no ConfigurationArrived comes, the link goes on
        // searching and one new request goes out.
        QTest::newRow("junk before a configuration is asked again")
            << QByteArray("\x81\x82KT9CONFIG\x02\x05\x0a;", 15) << kGet
            << QList<SessionEvent>{FramingErrorSeen{}} << lsSearching
            << QStringList{
                   QStringLiteral("< Length: 14  Pos: 3  \\x81\\x82KT9CONFIG\\x02\\x05\\x0a"),
                   QStringLiteral("Framing error")};
        // Two bytes of record are fewer than the three of the short form. The tag stands at the
        // start here, so a framing error does not need junk in front.
        QTest::newRow("configuration cut short is asked again")
            << QByteArray("KT9CONFIG\x02\x05;", 12) << kGet
            << QList<SessionEvent>{FramingErrorSeen{}} << lsSearching
            << QStringList{QStringLiteral("< Length: 11  Pos: 1  KT9CONFIG\\x02\\x05"),
                           QStringLiteral("Framing error")};
        QTest::newRow("configuration tag alone is asked again")
            << QByteArray("KT9CONFIG;") << kGet << QList<SessionEvent>{FramingErrorSeen{}}
            << lsSearching
            << QStringList{QStringLiteral("< Length: 9  Pos: 1  KT9CONFIG"),
                           QStringLiteral("Framing error")};
        // Two replies in one read, 14 and 13 bytes. The second is intact, but the first one's
        // error discards it: it gives no event, no log line and no second request.
        QTest::newRow("a framing error drops the rest of the read")
            << QByteArray("xKT9CONFIG\x02\x05\x0a;KT9CONFIG\x02\x05\x0a;", 27) << kGet
            << QList<SessionEvent>{FramingErrorSeen{}} << lsSearching
            << QStringList{QStringLiteral("< Length: 13  Pos: 2  xKT9CONFIG\\x02\\x05\\x0a"),
                           QStringLiteral("Framing error")};
        // A well-ended reply with an unknown beginning is no framing error. It causes no new
        // request and leaves the state as it was.
        QTest::newRow("something else is only logged")
            << QByteArray("FA00;") << QByteArray() << QList<SessionEvent>() << lsSearching
            << QStringList{QStringLiteral("< Length: 4  Pos: 0  FA00")};
    }
    void shouldSortEachReply() {
        QFETCH(QByteArray, bytes);
        QFETCH(QByteArray, sent);
        QFETCH(QList<SessionEvent>, events);
        QFETCH(TLinkState, linkState);
        QFETCH(QStringList, debug);

        // Opened without the automatic search, which leaves the link searching at 9600. No request
        // is due from the opening itself in this test's output, since only what receive() returns
        // is compared.
        RouterSession session;
        (void)session.portOpened(9600, false, 0ms);
        const SessionOutput out = session.receive(bytes, 0ms);
        QCOMPARE(out.send, sent);
        QCOMPARE(out.events, events);
        QCOMPARE(session.linkState(), linkState);
        QCOMPARE(out.debug, debug);
        // Checks both directions: a record reported means that the session has a configuration,
        // and a garbled or unknown reply must not leave one behind.
        QCOMPARE(session.configuration().has_value(), !out.records().isEmpty());
    }

    void shouldShowFirmwareFromVersionReply() {
        RouterSession session;
        // The length is given because the first byte is zero and would end the text at once.
        // Unlike a configuration, a version is accepted with junk in front of it: the two bytes
        // are cut off, and neither a framing error nor a request follows. The port was never
        // opened, so the state stays idle.
        const SessionOutput out = session.receive(QByteArray("\x00\xffKT9VER1.07;", 13), 0ms);
        QCOMPARE(out.events, QList<SessionEvent>{FirmwareReported{QByteArray("1.07")}});
        QCOMPARE(session.linkState(), lsIdle);
    }

    // The window's framing policy asks again every time; kt9ctl's stops.
    void shouldAskAgainAfterFramingErrorsUpToTheLimit_data() {
        // An empty limit means that the session asks again without end. The second column is the
        // number of repeated requests after five garbled replies.
        QTest::addColumn<std::optional<int>>("limit");
        QTest::addColumn<int>("asked");
        QTest::newRow("no limit") << std::optional<int>() << 5;
        QTest::newRow("two at most") << std::optional<int>(2) << 2;
    }
    void shouldAskAgainAfterFramingErrorsUpToTheLimit() {
        QFETCH(std::optional<int>, limit);
        QFETCH(int, asked);
        SessionSettings settings;
        settings.framingResendLimit = limit;
        RouterSession session(settings);
        (void)session.portOpened(9600, false, 0ms);
        (void)session.read(0ms);
        // Counts the repeated requests alone; the one that read() sends is discarded above. With a
        // limit of two the first two garbled replies are asked again and the other three are not.
        int gets = 0;
        for (int garbled = 0; garbled < 5; ++garbled)
            gets += session.receive("xKT9CONFIG\x01\x02\x03;", 0ms).send.count(kGet);
        QCOMPARE(gets, asked);
    }

    // One speed per tick from 4800 up, each announced where the request goes out.
    void autoSearchShouldTrySixSpeedsThenGiveUp() {
        // The port opens at 57600, yet the search starts at the first speed of the table: the
        // opening speed plays no part in an automatic search without timed steps.
        RouterSession session;
        (void)session.portOpened(57600, true, 0ms);
        for (int step = 0; step < kt9::kRateCount; ++step) {
            const SessionOutput out = session.tick(Time(1000 * (step + 1)));
            // The speed and the request come in the same output. The caller has to set the speed
            // first, or the request would go out at the speed of the step before.
            QCOMPARE(out.speed, kt9::kSpeeds[step]);
            QCOMPARE(out.send, kGet);
            QCOMPARE(out.events, QList<SessionEvent>{SearchingAt{kt9::kSpeeds[step]}});
            QCOMPARE(out.debug,
                     QStringList{QStringLiteral("Trying at %1 baud").arg(kt9::kSpeeds[step])});
            // The step counts from 1: it reads 1 while 4800 is tried and 6 while 115200 is.
            QCOMPARE(session.searchStep(), step + 1);
        }
        // The sixth speed gets its full second as well, so the search gives up at the seventh tick
        // and not together with the last request.
        const SessionOutput last = session.tick(7000ms);
        QCOMPARE(last.send, QByteArray());
        QCOMPARE(last.speed, std::nullopt);
        QCOMPARE(last.events, QList<SessionEvent>{SearchGaveUp{session.searchReport()}});
        QCOMPARE(session.linkState(), lsIdle);
        // One attempt is recorded per speed, silent ones included, so the report can say what
        // happened at each.
        QCOMPARE(last.eventsOf<SearchGaveUp>().first().report.attempts.size(), kt9::kRateCount);
    }

    // What the search heard at each speed, in the log, in one line and as a
    // verdict each program words.
    void searchReportShouldSayWhatWasHeard_data() {
        // What arrives while each speed is tried, in the order of the search: the first entry at
        // 4800, the last at 115200. An empty entry is silence.
        QTest::addColumn<QList<QByteArray>>("heardPerSpeed");
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QString>("summary");
        QTest::addColumn<SearchReport::Verdict>("verdict");

        const QByteArray none;
        QTest::newRow("silence") << QList<QByteArray>{none, none, none, none, none, none}
                                 << QStringList{"4800 baud: nothing",  "9600 baud: nothing",
                                                "19200 baud: nothing", "38400 baud: nothing",
                                                "57600 baud: nothing", "115200 baud: nothing"}
                                 << QStringLiteral(
                                        "no answer at any speed: check the port and the cable")
                                 << SearchReport::Verdict{Finding::Silence, {}};
        // The bytes contain no terminator, so they never form a reply, but they are counted. That
        // is enough to tell another device from a dead cable, and the verdict names the speed.
        QTest::newRow("bytes at one speed")
            << QList<QByteArray>{none, none, none, none, QByteArray(23, '\xf0'), none}
            << QStringList{"4800 baud: nothing",
                           "9600 baud: nothing",
                           "19200 baud: nothing",
                           "38400 baud: nothing",
                           "57600 baud: 23 bytes without a reply",
                           "115200 baud: nothing"}
            << QStringLiteral("bytes but no reply at 57600: another device, or a router at an "
                              "unexpected speed")
            << SearchReport::Verdict{Finding::BytesOnly, {57600}};
        // The read at 19200 holds two garbled replies but counts as one framing error, because the
        // first drops the rest of the read. The verdict lists 19200 alone although bytes came at
        // 57600 too: garbled replies say more than bytes without a reply.
        QTest::newRow("garbled replies")
            << QList<QByteArray>{none,
                                 none,
                                 QByteArray("zzKT9CONFIG\x01\x02\x03;zKT9CONFIG;"),
                                 none,
                                 QByteArray(4, '\0'),
                                 none}
            << QStringList{"4800 baud: nothing",
                           "9600 baud: nothing",
                           "19200 baud: 1 framing error",
                           "38400 baud: nothing",
                           "57600 baud: 4 bytes without a reply",
                           "115200 baud: nothing"}
            << QStringLiteral("garbled replies at 19200: a router on a noisy line, or a reply "
                              "cut short by a speed change")
            << SearchReport::Verdict{Finding::Garbled, {19200}};
    }
    void searchReportShouldSayWhatWasHeard() {
        QFETCH(QList<QByteArray>, heardPerSpeed);
        QFETCH(QStringList, lines);
        QFETCH(QString, summary);
        QFETCH(SearchReport::Verdict, verdict);
        RouterSession session;
        (void)session.portOpened(57600, true, 0ms);
        Time now = 0ms;
        // Each tick starts a speed and what is heard at that speed follows at the same moment. In
        // the other order the bytes would be booked to the speed before it.
        for (const QByteArray& heard : heardPerSpeed) {
            now += 1000ms;
            (void)session.tick(now);
            (void)session.receive(heard, now);
        }
        // The seventh tick, at 7000 ms, ends the search and carries the report.
        const SessionOutput out = session.tick(now + 1000ms);
        const QList<SearchGaveUp> gaveUp = out.eventsOf<SearchGaveUp>();
        QCOMPARE(gaveUp.size(), 1);
        const SearchReport& report = gaveUp.first().report;
        QCOMPARE(report.lines(), lines);
        QCOMPARE(report.summary(), summary);
        QCOMPARE(report.verdict(), verdict);
        // The log gets the same texts as the report: a headline with the summary and then a line
        // per speed.
        QCOMPARE(out.debug, QStringList{"No KT-9 found: " + summary} + lines);
    }

    // A speed the port refused is part of the search: the step is marked,
    // and a search that gives up says so rather than blaming the cable.
    void speedNotSetShouldReachTheSearchReport_data() {
        // The speeds that the port refuses. Whatever the second column holds for such a speed is
        // not fed to the session.
        QTest::addColumn<QList<qint32>>("refused");
        QTest::addColumn<QList<QByteArray>>("heardPerSpeed");
        QTest::addColumn<SearchReport::Verdict>("verdict");
        QTest::addColumn<QString>("firstLine");
        QTest::addColumn<QString>("summary");

        const QByteArray none;
        const QList<QByteArray> silence{none, none, none, none, none, none};
        // Five silent speeds would otherwise read as silence and a bad cable. One refused speed is
        // enough to change the verdict, since the router may be at just that one.
        QTest::newRow("one speed refused, silence at the others")
            << QList<qint32>{4800} << silence << SearchReport::Verdict{Finding::SpeedNotSet, {4800}}
            << QStringLiteral("4800 baud: the port could not be set to it")
            << QStringLiteral("the port could not be set to 4800 baud");
        QTest::newRow("every speed refused")
            << QList<qint32>(kt9::kSpeeds.begin(), kt9::kSpeeds.end()) << silence
            << SearchReport::Verdict{Finding::SpeedNotSet,
                                     QList<qint32>(kt9::kSpeeds.begin(), kt9::kSpeeds.end())}
            << QStringLiteral("4800 baud: the port could not be set to it")
            << QStringLiteral("the port could not be set to 4800, 9600, 19200, 38400, 57600, "
                              "115200 baud");
        // The refusal at 4800 keeps its line in the report, but the verdict goes to the speed
        // where something was heard.
        QTest::newRow("bytes heard at another speed tell more")
            << QList<qint32>{4800}
            << QList<QByteArray>{none, QByteArray(5, '\xf0'), none, none, none, none}
            << SearchReport::Verdict{Finding::BytesOnly, {9600}}
            << QStringLiteral("4800 baud: the port could not be set to it")
            << QStringLiteral("bytes but no reply at 9600: another device, or a router at an "
                              "unexpected speed");
    }
    void speedNotSetShouldReachTheSearchReport() {
        QFETCH(QList<qint32>, refused);
        QFETCH(QList<QByteArray>, heardPerSpeed);
        QFETCH(SearchReport::Verdict, verdict);
        QFETCH(QString, firstLine);
        QFETCH(QString, summary);
        RouterSession session;
        (void)session.portOpened(57600, true, 0ms);
        Time now = 0ms;
        for (const QByteArray& heard : heardPerSpeed) {
            now += 1000ms;
            const SessionOutput step = session.tick(now);
            // Ends the test here if the tick set no speed; reading the empty optional below would
            // be undefined.
            QVERIFY(step.speed);
            if (refused.contains(*step.speed)) {
                // Stands for the link finding that the port would not take the speed. The session
                // answers with an event and nothing to send, because a request would go out at the
                // wrong speed.
                const SessionOutput out = session.speedNotSet(*step.speed, now);
                QCOMPARE(out.events, QList<SessionEvent>{SpeedNotSet{*step.speed}});
                QCOMPARE(out.send, QByteArray());
                QVERIFY(session.searchReport().attempts.last().speedNotSet);
                // The port is not at this speed, so nothing can be heard at it. The refused step
                // keeps its second and the next tick moves on.
                continue;
            }
            (void)session.receive(heard, now);
        }
        const SessionOutput out = session.tick(now + 1000ms);
        const QList<SearchGaveUp> gaveUp = out.eventsOf<SearchGaveUp>();
        QCOMPARE(gaveUp.size(), 1);
        QCOMPARE(gaveUp.first().report.verdict(), verdict);
        QCOMPARE(gaveUp.first().report.lines().first(), firstLine);
        QCOMPARE(gaveUp.first().report.summary(), summary);
    }

    void autoSearchShouldEndAtTheSpeedThatAnswered() {
        RouterSession session;
        (void)session.portOpened(57600, true, 0ms);
        // Four ticks bring the search to the fourth speed: 4800, 9600, 19200, 38400.
        for (Time now = 1000ms; now <= 4000ms; now += 1000ms)
            (void)session.tick(now);
        QCOMPARE(session.speed(), 38400);
        const SessionOutput out = session.receive(reply("KT9CONFIG", kRouterHas), 4100ms);
        // The list stands in extra brackets because the macro would otherwise split it at the
        // comma between the braces.
        QCOMPARE(out.events, (QList<SessionEvent>{ConfigurationArrived{kRouterHas, false}}));
        QCOMPARE(session.linkState(), lsConfigured);
        QCOMPARE(session.speed(), 38400);
        // The 16 is the length of the whole reply, and the last value says that the router
        // answered. The report keeps this attempt although the search succeeded.
        QCOMPARE(session.searchReport().attempts.last(),
                 (SearchReport::Attempt{38400, 16, 0, true}));
        // Configured: the ticks leave the speed alone and ask nothing.
        const SessionOutput later = session.tick(5000ms);
        QCOMPARE(later.speed, std::nullopt);
        QCOMPARE(later.send, QByteArray());
    }

    // An answer that a second request at its speed does not confirm came
    // late from a speed tried before: the search goes on at the next speed,
    // and the speed counts as unanswered.
    void searchOnShouldTryTheNextSpeedAfterAnUnconfirmedAnswer() {
        SessionSettings settings;
        // Steps with a time of their own replace the one-second pace and may name the speeds in
        // any order.
        settings.searchSteps = {{9600, 100ms}, {115200, 100ms}, {57600, 100ms}};
        RouterSession session(settings);
        (void)session.portOpened(9600, true, 0ms);
        (void)session.advance(100ms);
        // The first step ran from 0 to 100 ms, so the reply below arrives at 150 ms in the middle
        // of the second.
        QCOMPARE(session.speed(), 115200);
        (void)session.receive(reply("KT9CONFIG", kRouterHas), 150ms);
        QCOMPARE(session.linkState(), lsConfigured);

        // Called by a program that asked once more at 115200 and heard nothing. The session cannot
        // see that by itself: to it the link is configured until this call.
        const SessionOutput out = session.searchOn(400ms);
        QCOMPARE(out.speed, 57600);
        QCOMPARE(out.send, QByteArray("KT9GET;"));
        QCOMPARE(out.events, QList<SessionEvent>{SearchingAt{57600}});
        QCOMPARE(session.linkState(), lsSearching);
        // The record came from a reply that no longer counts, so it is dropped with it and the
        // link is as unread as before.
        QCOMPARE(session.configuration(), std::nullopt);
        // Attempt 1 is 115200, the second step. Its answered mark is taken back, so a report at
        // the end does not claim a router there.
        QCOMPARE(session.searchReport().attempts.at(1).answered, false);
        // The last speed unanswered too: the search gives up as ever.
        QCOMPARE(session.advance(500ms).eventsOf<SearchGaveUp>().size(), 1);
        // Once searching, or without Auto, there is nothing to go on with.
        QCOMPARE(session.searchOn(600ms).send, QByteArray());
        RouterSession fixed;
        (void)fixed.portOpened(9600, false, 0ms);
        // Here the link is still searching, but at one fixed speed, so there is no next speed to
        // go to.
        QCOMPARE(fixed.searchOn(100ms).send, QByteArray());
    }

    // Noise in front of a reply late in a timed step: the request asked
    // again is given the step's whole time, not what was left of it.
    void framingErrorShouldGiveTheStepItsTimeAgain() {
        SessionSettings settings;
        // Two steps, so that moving on would be visible as a change to 115200.
        settings.searchSteps = {{9600, 100ms}, {115200, 100ms}};
        RouterSession session(settings);
        (void)session.portOpened(9600, true, 0ms);
        const SessionOutput garbled =
            session.receive("\x11\x22" + reply("KT9CONFIG", kRouterHas), 80ms);
        QCOMPARE(garbled.send, QByteArray("KT9GET;"));
        // The new limit is counted from the garbled reply: 80 + 100 = 180 ms. The first one would
        // have ended at 100 ms.
        QCOMPARE(session.wakeTime(), 180ms);
        // At 150 ms the first limit has passed and the new one has not, so the search must stay at
        // 9600. The reply at 170 ms would otherwise arrive after the change and be lost.
        QCOMPARE(session.advance(150ms).speed, std::nullopt);
        const SessionOutput answered = session.receive(reply("KT9CONFIG", kRouterHas), 170ms);
        QCOMPARE(answered.records(), QList<ConfigRecord>{kRouterHas});
        QCOMPARE(session.speed(), 9600);
    }

    // Without Auto the event names the speed the request goes out at, not
    // one chosen since.
    void searchAtOneSpeedShouldNameThePortsSpeed_data() {
        // The second column is the speed's place in the table counted from 1: 9600 is the second.
        // A speed that is not in the table has place 0.
        QTest::addColumn<qint32>("openedAt");
        QTest::addColumn<qint32>("searchStep");
        QTest::newRow("9600") << 9600 << 2;
        QTest::newRow("a speed outside the table") << 1200 << 0;
    }
    void searchAtOneSpeedShouldNameThePortsSpeed() {
        QFETCH(qint32, openedAt);
        QFETCH(qint32, searchStep);
        RouterSession session;
        (void)session.portOpened(openedAt, false, 0ms);
        // Ten ticks are more than the table has speeds. A search at one speed asks again at each
        // of them and does not give up.
        for (Time now = 1000ms; now <= 10000ms; now += 1000ms) {
            const SessionOutput out = session.tick(now);
            QCOMPARE(out.send, kGet);
            // No speed to set: the port is already at the one it was opened with.
            QCOMPARE(out.speed, std::nullopt);
            QCOMPARE(out.events, QList<SessionEvent>{SearchingAt{openedAt}});
        }
        QCOMPARE(session.searchStep(), searchStep);
        QCOMPARE(session.linkState(), lsSearching);
    }

    // kt9ctl's pacing: each speed for its time on the wire, asked at once.
    void timedSearchShouldMoveOnWhenAStepsTimeIsUp() {
        SessionSettings settings;
        settings.searchSteps = {{9600, 80ms}, {115200, 60ms}};
        RouterSession session(settings);
        // Timed steps start with the opening instead of waiting for a tick. The port's 4800 is not
        // tried, because the first step says 9600.
        SessionOutput out = session.portOpened(4800, true, 0ms);
        QCOMPARE(out.speed, 9600);
        QCOMPARE(out.send, kGet);
        QCOMPARE(out.events, QList<SessionEvent>{SearchingAt{9600}});
        QCOMPARE(session.wakeTime(), Time(80));
        // One millisecond before the limit nothing happens; at the limit itself the next step
        // begins.
        QCOMPARE(session.advance(79ms).send, QByteArray());
        out = session.advance(80ms);
        QCOMPARE(out.speed, 115200);
        QCOMPARE(out.send, kGet);
        // The second step's 60 ms count from the change: 80 + 60 = 140.
        QCOMPARE(session.wakeTime(), Time(140));
        // A tick does not move a timed search on.
        QCOMPARE(session.tick(100ms).speed, std::nullopt);
        out = session.advance(140ms);
        QCOMPARE(out.eventsOf<SearchGaveUp>().size(), 1);
        // The search is over, so there is no limit left to wake for.
        QCOMPARE(session.wakeTime(), std::nullopt);
    }

    void readShouldReportNoAnswerWithinItsTime() {
        SessionSettings settings;
        settings.readAnswerTime = 500ms;
        RouterSession session(settings);
        (void)session.portOpened(9600, false, 0ms);
        QCOMPARE(session.read(100ms).send, kGet);
        // The limit counts from the request, not from the opening: 100 + 500 = 600 ms.
        QCOMPARE(session.wakeTime(), Time(600));
        QCOMPARE(session.advance(599ms).events, QList<SessionEvent>());
        QCOMPARE(session.advance(600ms).events, QList<SessionEvent>{ReadUnanswered{}});
        // The report clears the limit, so later calls stay silent instead of repeating it.
        QCOMPARE(session.advance(2000ms).events, QList<SessionEvent>());
    }

    // Nothing goes out that the router did not report on this link.
    void saveShouldSendNothingBeforeAConfigurationWasRead_data() {
        // The rows differ in how far the link got. Not even a reply from the router is enough: it
        // has to be a complete configuration.
        QTest::addColumn<bool>("open");
        QTest::addColumn<QByteArray>("heard");
        QTest::newRow("port closed") << false << QByteArray();
        QTest::newRow("port open, nothing heard") << true << QByteArray();
        QTest::newRow("port open, only the firmware heard") << true << QByteArray("KT9VER1.07;");
        // One byte of record is a framing error, so nothing is stored and the save is refused as
        // if nothing had come.
        QTest::newRow("port open, a configuration cut short")
            << true << QByteArray("KT9CONFIG\x01;");
    }
    void saveShouldSendNothingBeforeAConfigurationWasRead() {
        QFETCH(bool, open);
        QFETCH(QByteArray, heard);
        RouterSession session;
        if (open)
            (void)session.portOpened(9600, false, 0ms);
        (void)session.receive(heard, 0ms);
        const SessionOutput out = session.save(kRouterHas, 0ms);
        QCOMPARE(out.send, QByteArray());
        // The refusal is told as an event of its own, so the user does not wait for an answer that
        // cannot come.
        QCOMPARE(out.events, QList<SessionEvent>{SaveRefusedNothingRead{}});
        // A refused save must not join those waiting, or it would be reported as unanswered later.
        QCOMPARE(session.wakeTime(), std::nullopt);
    }

    void saveShouldSendNothingAfterThePortWasReopened() {
        const auto session = configuredSession();
        // Closing forgets the configuration, even though the port is opened again at the same
        // speed. Another router may be connected by then, so a new reading has to come before a
        // save.
        session->portClosed();
        (void)session->portOpened(9600, false, 0ms);
        QCOMPARE(session->save(kRouterHas, 0ms).send, QByteArray());
    }

    void saveShouldSendTheWholeRecord() {
        const auto session = configuredSession();
        ConfigRecord wanted = kRouterHas;
        wanted.extended = false; // as read from a short record: all six bytes still go
        wanted.rtsMask = 0x05;
        const SessionOutput out = session->save(wanted, 0ms);
        // In order: rate index 1, RTS 0x05, DTR 0x0f, then listening, stop bits and isolation at
        // zero. The length is given because of the zero bytes, which would otherwise cut the text
        // off after the third record byte.
        QCOMPARE(out.send, QByteArray("KT9CMD\x01\x05\x0f\x00\x00\x00;", 13));
        QCOMPARE(out.debug, QStringList());
        // Nothing is known about the save yet. Its verdict comes with the router's update or when
        // its time is up.
        QCOMPARE(out.events, QList<SessionEvent>());
    }

    // A router that does not answer a save is reported within the limit,
    // and its late answer is still judged.
    void unansweredSaveShouldBeReportedAndALateAnswerJudged() {
        SessionSettings settings;
        settings.saveAnswerTime = 3000ms;
        const auto session = configuredSession(settings);
        (void)session->save(kRouterHas, 1000ms);
        // The save's own time plus the limit: 1000 + 3000 ms.
        QCOMPARE(session->wakeTime(), Time(4000));
        QCOMPARE(session->tick(3999ms).events, QList<SessionEvent>());
        const SessionOutput overdue = session->tick(4000ms);
        // No report and no differences, and not late: late is kept for an answer that comes after
        // this message.
        QCOMPARE(
            overdue.events,
            (QList<SessionEvent>{SaveJudged{SaveOutcome{kRouterHas, std::nullopt, {}, false}}}));
        QCOMPARE(overdue.debug,
                 QStringList{QStringLiteral("KT-9 did not answer the save within 3000 ms")});
        // Told once only.
        QCOMPARE(session->tick(9000ms).events, QList<SessionEvent>());

        ConfigRecord kept = kRouterHas;
        // Sent 0x0F and reported 0x00, which is four ports with DTR changed and so four
        // differences below.
        kept.dtrMask = 0x00;
        // The save kept its place after it was reported, and no newer command went out. The update
        // therefore still belongs to it.
        const SessionOutput late = session->receive(reply("KT9UPDATE", kept), 9500ms);
        const QList<SaveJudged> judged = late.eventsOf<SaveJudged>();
        QCOMPARE(judged.size(), 1);
        QVERIFY(judged.first().outcome.late);
        QCOMPARE(judged.first().outcome.reported, kept);
        QCOMPARE(judged.first().outcome.differences.size(), 4);
    }

    // Each answer is judged against the save it answers, after the record
    // that answered it, so the verdict has the last word.
    void eachUpdateShouldBeJudgedAgainstItsOwnSave() {
        const auto session = configuredSession();
        ConfigRecord first = kRouterHas;
        first.rtsMask = 0x01;
        ConfigRecord second = kRouterHas;
        second.rtsMask = 0x03;
        (void)session->save(first, 0ms);
        (void)session->save(second, 10ms);
        // Both saves are waiting. The update goes to the older one, which it also matches exactly,
        // and the second stays on the line.
        const SessionOutput one = session->receive(reply("KT9UPDATE", first), 20ms);
        QCOMPARE(one.events,
                 (QList<SessionEvent>{ConfigurationArrived{first, true},
                                      SaveJudged{SaveOutcome{first, first, {}, false}}}));
        const SessionOutput two = session->receive(reply("KT9UPDATE", second), 30ms);
        QCOMPARE(two.events,
                 (QList<SessionEvent>{ConfigurationArrived{second, true},
                                      SaveJudged{SaveOutcome{second, second, {}, false}}}));
        // Both are judged and off the line, so no limit is left.
        QCOMPARE(session->wakeTime(), std::nullopt);
    }

    // Defaults alone: their update says so. Defaults with a save after them:
    // the first update may be either's, so it is shown and held, and the
    // save is judged by the update after it.
    void updateAfterDefaultsShouldJudgeNoSave() {
        const auto session = configuredSession();
        (void)session->restoreDefaults(0ms);
        // The last value marks the update as the answer to Defaults. Nothing else was waiting, so
        // there is no doubt about it.
        QCOMPARE(session->receive(reply("KT9UPDATE", kRouterHas), 5ms).events,
                 (QList<SessionEvent>{ConfigurationArrived{kRouterHas, true, true}}));
        (void)session->restoreDefaults(6ms);
        ConfigRecord wanted = kRouterHas;
        wanted.rtsMask = 0x0F;
        (void)session->save(wanted, 7ms);
        const SessionOutput defaults = session->receive(reply("KT9UPDATE", kRouterHas), 10ms);
        // The mark is missing this time. The record differs from the save, so it may be the answer
        // to Defaults or the save's own with an option kept, and the session does not say which
        // before it knows.
        QCOMPARE(defaults.events,
                 (QList<SessionEvent>{ConfigurationArrived{kRouterHas, true, false}}));
        QVERIFY(defaults.debug.last().startsWith(QLatin1String("This update may be")));
        // A second update shows that the held one belonged to Defaults. Those get no verdict, so a
        // single one comes out, for the save and without differences.
        const SessionOutput saved = session->receive(reply("KT9UPDATE", wanted), 20ms);
        const QList<SaveJudged> judged = saved.eventsOf<SaveJudged>();
        QCOMPARE(judged.size(), 1);
        QCOMPARE(judged.first().outcome.differences, kt9::ConfigDifferences());
    }

    // An update garbled on its way: the configuration asked for instead
    // judges the save.
    void junkBeforeAnUpdateShouldLeaveTheSaveToTheNextConfiguration() {
        const auto session = configuredSession();
        ConfigRecord wanted = kRouterHas;
        wanted.rtsMask = 0x02;
        (void)session->save(wanted, 0ms);
        const SessionOutput garbled =
            session->receive("\x81\x82" + reply("KT9UPDATE", wanted), 5ms);
        // The update is not sent twice by the router, so the session asks for the configuration,
        // which shows equally well what was stored. The save gets no verdict yet.
        QCOMPARE(garbled.send, kGet);
        QCOMPARE(garbled.events, QList<SessionEvent>{FramingErrorSeen{}});
        ConfigRecord kept = wanted;
        kept.rtsMask = 0x00;
        const SessionOutput asked = session->receive(reply("KT9CONFIG", kept), 10ms);
        const QList<SaveJudged> judged = asked.eventsOf<SaveJudged>();
        QCOMPARE(judged.size(), 1);
        QCOMPARE(judged.first().outcome.sent, wanted);
        // The numbers are port 1, which is COM1, then 1 for sent on and 0 for what the router has.
        QCOMPARE(judged.first().outcome.differences,
                 (kt9::ConfigDifferences{{kt9::ConfigOption::Rts, 1, 1, 0}}));
        QCOMPARE(asked.debug.last(),
                 QStringLiteral("Router did not take: COM1 RTS: sent on, router has off"));
        // The configuration settled the save, so it is not also reported as unanswered after its
        // limit.
        QCOMPARE(session->wakeTime(), std::nullopt);
    }

    // The isolation interlock belongs to a change asked for field by field
    // (a click, kt9ctl set); a save restores any record as it stands, an
    // exported one included.
    void saveShouldSendAnyRecordAsItStands_data() {
        QTest::addColumn<ConfigRecord>("routerHas");
        QTest::addColumn<ConfigRecord>("wanted");
        ConfigRecord isolated = kRouterHas;
        isolated.isolated = true;
        // Isolated and listening on COM3 at once, the combination that a change field by field
        // would not be allowed to make.
        ConfigRecord both = isolated;
        both.listenMask = kt9::Com3Bit;
        ConfigRecord bothOtherRts = both;
        bothOtherRts.rtsMask = 0x03;
        ConfigRecord listening = kRouterHas;
        listening.listenMask = kt9::Com3Bit;
        QTest::newRow("isolating a listening COM3") << listening << both;
        QTest::newRow("listening on an isolated COM3") << isolated << both;
        // Changing RTS must not touch the combination either: a session that tidied it up would
        // change options that the user had left alone.
        QTest::newRow("a router that holds both, other options changed") << both << bothOtherRts;
        QTest::newRow("a router that holds both, kept as it is") << both << both;
        QTest::newRow("isolating a COM3 that does not listen") << kRouterHas << isolated;
    }
    void saveShouldSendAnyRecordAsItStands() {
        QFETCH(ConfigRecord, routerHas);
        QFETCH(ConfigRecord, wanted);
        RouterSession session;
        (void)session.portOpened(9600, false, 0ms);
        (void)session.receive(reply("KT9CONFIG", routerHas), 0ms);
        const SessionOutput out = session.save(wanted, 0ms);
        // Compares with the plain encoding of the wanted record, so any field altered on the way
        // would show.
        QCOMPARE(out.send, kt9::encodeSaveCommand(wanted));
        QCOMPARE(out.events, QList<SessionEvent>());
    }

    // Each answer judges the save the user waits for, and no word on the
    // strip is taken back later, however long the session runs on. Time
    // passes as the link's wake timer lets it: advance() at each wake time.
    // The strip's words are the window's own (English), a tooltip in
    // brackets; the last of them is what the user is left with.
    void saveVerdictsShouldStayTrue_data() {
        // The steps are played on a session that already holds kRouterHas. The next two columns
        // are what play() must collect from them, in order.
        QTest::addColumn<QList<Step>>("steps");
        QTest::addColumn<QStringList>("verdicts");
        QTest::addColumn<QStringList>("words");

        const QString received = QStringLiteral("Configuration received");
        const QString updated = QStringLiteral("Configuration updated");
        const QString unanswered = QStringLiteral("KT-9 did not answer the save");
        // The 13 bytes are one whole save command.
        const QString dropped = QStringLiteral("Port is not taking output: 13 bytes not sent");
        // The strip's words for a save of which one option was kept. The part in brackets is the
        // tooltip.
        const auto keptOne = [](const char* option) {
            return QStringLiteral("Router kept 1 option unchanged (%1: sent on, router has off)")
                .arg(QLatin1String(option));
        };
        const QString keptComOneRts = QStringLiteral("kept(COM1 RTS: sent on, router has off)");
        const QString keptUsbRts = QStringLiteral("kept(USB RTS: sent on, router has off)");
        const QString keptUsbDtr = QStringLiteral("kept(USB DTR: sent on, router has off)");

        // A reply lost on the line, then Save pressed again.
        QTest::newRow("lost reply, identical retry answered exactly")
            << QList<Step>{saveAt(0ms, kSaveA), saveAt(5000ms, kSaveA), updateAt(5100ms, kSaveA)}
            << QStringList{"A: unanswered", "A: exact"}
            << QStringList{unanswered, received, updated};
        // The router held A's record once, so the update is taken as the answer to the last of the
        // equal saves. The first goes with it, without a verdict and without being told unanswered
        // at 3000 ms.
        QTest::newRow("impatient identical retry, one answer")
            << QList<Step>{saveAt(0ms, kSaveA), saveAt(1000ms, kSaveA), updateAt(1100ms, kSaveA)}
            << QStringList{"A: exact"} << QStringList{received, updated};
        // The retry turns COM1 RTS on and USB DTR off; the router keeps RTS.
        QTest::newRow("lost reply, changed retry, the router keeps one option of it")
            << QList<Step>{saveAt(0ms, kSaveA), saveAt(5000ms, kRetry), updateAt(5100ms, kAPartly)}
            << QStringList{"A: unanswered", "C: " + keptComOneRts}
            << QStringList{unanswered, received, keptOne("COM1 RTS")};
        // Kept, the one option the retry changed leaves the first save's
        // record: as a late answer to it would. No second update follows, so
        // it was the retry's.
        QTest::newRow("lost reply, retry of one option, the router keeps it")
            << QList<Step>{saveAt(0ms, kSaveA), saveAt(5000ms, kSaveB), updateAt(5100ms, kSaveA)}
            << QStringList{"A: unanswered", "B: " + keptComOneRts}
            << QStringList{unanswered, received, keptOne("COM1 RTS")};
        // The update at 5100 ms holds A's record and could be A's late answer or B's with RTS
        // kept, so it is shown and held. The exact B at 5200 ms decides: the held one was A's,
        // judged late, and B is judged after it. Judged at once, B would have been told as kept
        // and then corrected.
        QTest::newRow("lost reply, retry, the first save's late answer before the retry's")
            << QList<Step>{saveAt(0ms, kSaveA), saveAt(5000ms, kSaveB), updateAt(5100ms, kSaveA),
                           updateAt(5200ms, kSaveB)}
            << QStringList{"A: unanswered", "A: late exact", "B: exact"}
            << QStringList{unanswered, received, received, updated, updated};
        // The record matches neither save, so it cannot be a late answer to A, which is recognised
        // by its exact record. It is judged as B's without waiting.
        QTest::newRow("lost reply, retry partly stored")
            << QList<Step>{saveAt(0ms, kSaveA), saveAt(5000ms, kSaveB), updateAt(5100ms, kBPartly)}
            << QStringList{"A: unanswered",
                           "B: kept(USB RTS: sent on, router has off, COM1 RTS: sent on, router "
                           "has off)"}
            << QStringList{unanswered, received,
                           "Router kept 2 options unchanged (USB RTS: sent on, router has off; "
                           "COM1 RTS: sent on, router has off)"};
        // A router slower than the limit, which keeps RTS as it is: each late
        // answer follows "did not answer" with its own save's verdict, and
        // the last word names the option the router kept.
        QTest::newRow("slow router, two saves, RTS kept")
            << QList<Step>{saveAt(0ms, kSaveA), saveAt(1000ms, kSaveB), updateAt(3200ms, kSaveA),
                           updateAt(4200ms, kSaveA)}
            << QStringList{"A: unanswered", "A: late exact", "B: unanswered",
                           "B: late " + keptComOneRts}
            << QStringList{unanswered, received, updated,
                           unanswered, received, keptOne("COM1 RTS")};
        // Defaults answered 3.5 s late, after the save went out: the save
        // is judged by the update after it.
        QTest::newRow("Defaults answered after 3.5 s, save sent before their limit")
            << QList<Step>{defaultsAt(0ms), saveAt(1000ms, kSaveA), updateAt(3500ms, kRouterHas),
                           updateAt(3600ms, kSaveA)}
            << QStringList{"A: exact"} << QStringList{received, received, updated};
        // The limit of Defaults passes at 3000 ms without a word, but their answer may still come
        // after the save at 3200 ms. The update at 3500 ms is therefore held. Taken as the save's,
        // it would claim that USB RTS was kept.
        QTest::newRow("Defaults answered after 3.5 s, save sent after their limit")
            << QList<Step>{defaultsAt(0ms), saveAt(3200ms, kSaveA), updateAt(3500ms, kRouterHas),
                           updateAt(3600ms, kSaveA)}
            << QStringList{"A: exact"} << QStringList{received, received, updated};
        // The only update after the save keeps its USB RTS: the save's own.
        QTest::newRow("Defaults never answered, then a save whose answer kept RTS")
            << QList<Step>{defaultsAt(0ms), saveAt(1000ms, kSaveA), updateAt(1100ms, kRouterHas)}
            << QStringList{"A: " + keptUsbRts} << QStringList{received, keptOne("USB RTS")};
        // Here too the update is held because of the Defaults. No other follows, so when the
        // save's time is up at 8000 ms it counts as the save's. The verdict is not marked late,
        // since the user was never told that no answer came.
        QTest::newRow(
            "Defaults never answered, then a save after their limit whose answer kept RTS")
            << QList<Step>{defaultsAt(0ms), saveAt(5000ms, kSaveA), updateAt(5100ms, kRouterHas)}
            << QStringList{"A: " + keptUsbRts} << QStringList{received, keptOne("USB RTS")};
        // The same doubt within milliseconds: the update at 20 ms is held although it comes in
        // order, and the one at 30 ms settles both commands.
        QTest::newRow("Defaults answered, then a save")
            << QList<Step>{defaultsAt(0ms), saveAt(10ms, kSaveA), updateAt(20ms, kRouterHas),
                           updateAt(30ms, kSaveA)}
            << QStringList{"A: exact"} << QStringList{received, received, updated};
        // No save had been sent at 20 ms, so the update can only answer Defaults. That is why the
        // first words are "updated" and not "received".
        QTest::newRow("Defaults answered before a save")
            << QList<Step>{defaultsAt(0ms), updateAt(20ms, kRouterHas), saveAt(30ms, kSaveA),
                           updateAt(40ms, kSaveA)}
            << QStringList{"A: exact"} << QStringList{updated, received, updated};
        QTest::newRow("unanswered Defaults, then a save")
            << QList<Step>{defaultsAt(0ms), saveAt(5000ms, kSaveA), updateAt(5100ms, kSaveA)}
            << QStringList{"A: exact"} << QStringList{received, updated};
        // An update with exactly the save's record needs no holding, even with Defaults still in
        // front. They are settled by it, as the save sends the whole record.
        QTest::newRow("Defaults ignored, then a save answered before they expire")
            << QList<Step>{defaultsAt(0ms), saveAt(1000ms, kSaveA), updateAt(1100ms, kSaveA)}
            << QStringList{"A: exact"} << QStringList{received, updated};

        // The first update matches A exactly and leaves B waiting. Each verdict follows the
        // configuration that brought it.
        QTest::newRow("two quick saves, each answered")
            << QList<Step>{saveAt(0ms, kSaveA), saveAt(10ms, kSaveB), updateAt(20ms, kSaveA),
                           updateAt(30ms, kSaveB)}
            << QStringList{"A: exact", "B: exact"}
            << QStringList{received, updated, received, updated};
        // Neither save has been told unanswered, so the update simply goes to the oldest. Against
        // A one option differs; against B it would have been two.
        QTest::newRow("two quick saves, the first partly stored")
            << QList<Step>{saveAt(0ms, kSaveA), saveAt(10ms, kSaveB), updateAt(20ms, kAPartly),
                           updateAt(30ms, kSaveB)}
            << QStringList{"A: " + keptUsbDtr, "B: exact"}
            << QStringList{received, keptOne("USB DTR"), received, updated};
        // The router holds B exactly: the replies before it were lost, and
        // B's whole record settles A.
        QTest::newRow("unanswered, then the next save stored exactly")
            << QList<Step>{saveAt(0ms, kSaveA), saveAt(5000ms, kSaveB), updateAt(5100ms, kSaveB)}
            << QStringList{"A: unanswered", "B: exact"}
            << QStringList{unanswered, received, updated};
        // A's limit has not passed when B's exact record arrives. A is taken off the line with it,
        // so it gets no verdict and is not told unanswered at 3000 ms.
        QTest::newRow("a lost reply, then the next save stored exactly")
            << QList<Step>{saveAt(0ms, kSaveA), saveAt(10ms, kSaveB), updateAt(20ms, kSaveB)}
            << QStringList{"B: exact"} << QStringList{received, updated};
        // B's answer has already settled both saves. The update at 6000 ms finds nothing waiting
        // and only shows the configuration; A is not judged a second time.
        QTest::newRow("a late answer to an overdue save after a newer one was judged")
            << QList<Step>{saveAt(0ms, kSaveA), saveAt(5000ms, kSaveB), updateAt(5100ms, kSaveB),
                           updateAt(6000ms, kSaveA)}
            << QStringList{"A: unanswered", "B: exact"}
            << QStringList{unanswered, received, updated, received};
        // The garbled update leaves no words of its own. The verdict comes with the configuration
        // and is the one the update would have given.
        QTest::newRow("a garbled update, judged by the configuration read after it")
            << QList<Step>{saveAt(0ms, kSaveA), garbledUpdateAt(10ms, kAPartly),
                           configurationAt(20ms, kAPartly)}
            << QStringList{"A: " + keptUsbDtr} << QStringList{received, keptOne("USB DTR")};
        // The session counts the garbled reply as A's, the first one waiting. The configuration
        // then holds B's record exactly, which judges B and settles the older A without a verdict.
        QTest::newRow("a lost reply, then a garbled update")
            << QList<Step>{saveAt(0ms, kSaveA), saveAt(10ms, kSaveB), garbledUpdateAt(20ms, kSaveB),
                           configurationAt(30ms, kSaveB)}
            << QStringList{"B: exact"} << QStringList{received, updated};
        // B's update comes before the configuration that was asked for because of A. It settles
        // both saves, so the configuration at 40 ms has nothing left to judge.
        QTest::newRow("a garbled update, then the next save's update")
            << QList<Step>{saveAt(0ms, kSaveA), saveAt(10ms, kSaveB), garbledUpdateAt(20ms, kSaveA),
                           updateAt(30ms, kSaveB), configurationAt(40ms, kSaveB)}
            << QStringList{"B: exact"} << QStringList{received, updated, received};
        QTest::newRow("an unsolicited update")
            << QList<Step>{updateAt(0ms, kSaveA)} << QStringList{} << QStringList{received};
        // The save is forgotten with the drop. The 30 seconds that play() adds would otherwise
        // bring "did not answer".
        QTest::newRow("a dropped save is not waited for")
            << QList<Step>{droppedSaveAt(0ms, kSaveA)} << QStringList{} << QStringList{dropped};
        QTest::newRow("a dropped save, then a save answered")
            << QList<Step>{droppedSaveAt(0ms, kSaveA), saveAt(10ms, kSaveB), updateAt(20ms, kSaveB)}
            << QStringList{"B: exact"} << QStringList{dropped, received, updated};
        // The drop removes the newest save alone. A keeps its place and its limit and is answered
        // normally.
        QTest::newRow("a save still waiting when a later save is dropped")
            << QList<Step>{saveAt(0ms, kSaveA), droppedSaveAt(10ms, kSaveB), updateAt(20ms, kSaveA)}
            << QStringList{"A: exact"} << QStringList{dropped, received, updated};
        // A is told unanswered at 3000 ms, before B. B would have ended the wait for A, but it
        // never left, so A is again the newest command and its answer is judged as late.
        QTest::newRow("a save told unanswered when a later save is dropped")
            << QList<Step>{saveAt(0ms, kSaveA), droppedSaveAt(5000ms, kSaveB),
                           updateAt(5100ms, kSaveA)}
            << QStringList{"A: unanswered", "A: late exact"}
            << QStringList{unanswered, dropped, received, updated};
    }
    void saveVerdictsShouldStayTrue() {
        QFETCH(QList<Step>, steps);
        QFETCH(QStringList, verdicts);
        QFETCH(QStringList, words);
        const Told told = play(steps);
        // Joined, so that a failure shows the whole sequence.
        QCOMPARE(told.verdicts.join(QStringLiteral("; ")), verdicts.join(QStringLiteral("; ")));
        QCOMPARE(told.words.join(QStringLiteral(" | ")), words.join(QStringLiteral(" | ")));
        // Checked in every row, so no sequence may leave a save or a held update behind even when
        // its verdicts and words are right.
        QVERIFY(told.settled);
    }

    // The changed retry in the German window: the strip names the option the
    // router kept in German, and nothing says "did not answer" after it.
    void changedRetryShouldBeToldInGerman() {
        // Installs the translators on the application, so from here on the strip's words are
        // German for the whole process.
        QVERIFY(kt9::installTranslations(*QCoreApplication::instance(),
                                         QLocale(QStringLiteral("de_DE"))));
        const Told told =
            play({saveAt(0ms, kSaveA), saveAt(5000ms, kRetry), updateAt(5100ms, kAPartly)});
        // Takes German away again before anything is compared: a failing QCOMPARE leaves the
        // function at once, and the tests after this one would then see German words. Deleting a
        // translator also removes it from the application.
        for (QTranslator* translator : QCoreApplication::instance()->findChildren<QTranslator*>())
            delete translator;
        // Ends with the option kept, as the English row for the same steps does. The options
        // inside the tooltip have to be translated as well, not only the sentence around them.
        QCOMPARE(told.words,
                 (QStringList{"KT-9 hat das Speichern nicht beantwortet", "Konfiguration empfangen",
                              "Router hat 1 Option nicht übernommen (COM1 RTS: gesendet an, "
                              "Router hat aus)"}));
    }

    // A write the port failed leaves no save waiting for an answer that
    // cannot come.
    void lostOutputShouldLeaveNothingToJudge() {
        const auto session = configuredSession();
        (void)session->save(kSaveA, 0ms);
        session->outputLost();
        // The save's limit went with the lost output.
        QCOMPARE(session->wakeTime(), std::nullopt);
        QCOMPARE(session->tick(10000ms).events, QList<SessionEvent>());
        // An update that comes later is shown as a configuration and judged against nothing.
        QCOMPARE(session->receive(reply("KT9UPDATE", kSaveB), 11000ms).events,
                 (QList<SessionEvent>{ConfigurationArrived{kSaveB, true}}));
    }

    // The port dropped the last output whole: a save in it never went out,
    // while a request dropped after a save leaves that save waiting.
    void droppedOutputShouldForgetOnlyASaveItHeld_data() {
        // Tells whether a read request goes out after the save. The drop then concerns that
        // request and not the save.
        QTest::addColumn<bool>("readAfterSave");
        QTest::addColumn<std::optional<Time>>("wake");
        QTest::newRow("the save dropped") << false << std::optional<Time>();
        // The save was sent at 0 ms and keeps its limit of 3000 ms, because it did leave.
        QTest::newRow("a read after the save dropped") << true << std::optional<Time>(3000ms);
    }
    void droppedOutputShouldForgetOnlyASaveItHeld() {
        QFETCH(bool, readAfterSave);
        QFETCH(std::optional<Time>, wake);
        const auto session = configuredSession();
        // Makes sure that the save really went out; otherwise an empty wake time below would prove
        // nothing.
        QCOMPARE(session->save(kSaveA, 0ms).send, kt9::encodeSaveCommand(kSaveA));
        if (readAfterSave)
            QCOMPARE(session->read(10ms).send, kGet);
        session->outputDropped();
        QCOMPARE(session->wakeTime(), wake);
        QStringList judged;
        // Ten seconds of ticks show what the user would be told: the save that left is reported
        // once, the dropped one never.
        for (Time now = 1000ms; now <= 10000ms; now += 1000ms)
            for (const SaveJudged& verdict : session->tick(now).eventsOf<SaveJudged>())
                judged << verdictText(verdict.outcome);
        QCOMPARE(judged, readAfterSave ? QStringList{"A: unanswered"} : QStringList{});
    }

    // Every command written is a line of the debug log, marked as sent; a
    // save is cut by its length, whatever its record holds.
    void sentBytesShouldBeALinePerCommand_data() {
        QTest::addColumn<QByteArray>("sent");
        QTest::addColumn<QStringList>("lines");
        QTest::newRow("get") << QByteArray("KT9GET;") << QStringList{"> KT9GET;"};
        // One write may hold several commands. Each gets its own line, with its terminator.
        QTest::newRow("defaults, reset and the radio poll")
            << QByteArray("KT9DEFAULTS;KT9RESET;FA;")
            << QStringList{"> KT9DEFAULTS;", "> KT9RESET;", "> FA;"};
        // The first byte of the record, 0x3b, is itself a semicolon. Cut at the first terminator,
        // the save would end after 7 bytes and its rest would look like another command. By length
        // it is 13 bytes, and the request after it has 7.
        QTest::newRow("a save whose record holds the terminator, then a get")
            << QByteArray("KT9CMD\x3b\x00\x0f\x00\x00\x00;KT9GET;", 20)
            << QStringList{"> KT9CMD;\\x00\\x0f\\x00\\x00\\x00;", "> KT9GET;"};
        // An unfinished command is logged as it stands instead of being left out.
        QTest::newRow("bytes without a terminator") << QByteArray("KT9G") << QStringList{"> KT9G"};
    }
    void sentBytesShouldBeALinePerCommand() {
        QFETCH(QByteArray, sent);
        QFETCH(QStringList, lines);
        QCOMPARE(kt9::sentLines(sent), lines);
    }

    void pollRadioShouldReplaceTheSearchAndDiscardReplies() {
        RouterSession session;
        (void)session.portOpened(9600, true, 0ms);
        session.setPollRadio(true);
        const SessionOutput polled = session.tick(1000ms);
        // The radio's request takes the place of the configuration request, and the tick sets off
        // no search step.
        QCOMPARE(polled.send, QByteArray("FA;"));
        QCOMPARE(session.searchStep(), 0);
        // Even a perfect configuration is ignored while the radio is polled: no record is reported
        // and the link does not become configured.
        QCOMPARE(session.receive(reply("KT9CONFIG", kRouterHas), 1100ms).records().size(), 0);
        QCOMPARE(session.linkState(), lsSearching);
        session.setPollRadio(false);
        // The search begins at its first speed, since the tick spent on polling used up no step.
        QCOMPARE(session.tick(2000ms).speed, 4800);
    }

    void commandsShouldGoOutOnlyOnAnOpenPort() {
        RouterSession session;
        // A closed port gives empty output for these commands instead of bytes that would have
        // nowhere to go.
        QCOMPARE(session.read(0ms).send, QByteArray());
        QCOMPARE(session.restoreDefaults(0ms).send, QByteArray());
        QCOMPARE(session.restart(0ms).send, QByteArray());
        (void)session.portOpened(9600, false, 0ms);
        QCOMPARE(session.read(0ms).send, kGet);
        // No configuration has been read on this link. Unlike a save, Defaults and the restart do
        // not need one, because they send nothing that was taken from the router's record.
        QCOMPARE(session.restoreDefaults(0ms).send, QByteArray("KT9DEFAULTS;"));
        QCOMPARE(session.restart(0ms).send, QByteArray("KT9RESET;"));
    }
};

// Creates an application object without a display, which the translation test needs for its
// translators. The generated file below has to be included here because the test class is declared
// in a source file and not in a header.
QTEST_GUILESS_MAIN(RouterSessionTest)
#include "tst_routersession.moc"
