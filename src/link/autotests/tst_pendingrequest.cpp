// A request on its way to its one outcome, with no port: the session's and
// the port's events, its limit and an interrupt go in, one at a time.
#include "PendingRequest.h"

#include <QTest>

using namespace kt9;
using namespace std::chrono_literals;

namespace {

// These two carry no data. They stand in the input variant for calls that are not events: a time
// limit running out and the user's interrupt.
struct LimitPassed {};
struct InterruptIt {};
using Input = std::variant<SessionEvent, LinkEvent, LimitPassed, InterruptIt>;

// One row: the request, what comes in turn, and what the request does at
// each input ("read", "search on", "limit 1000 ms", "" for nothing) until
// its outcome.
struct Case {
    Request request;
    QList<Input> inputs;
    // One entry for each input, in order, with "" where the request does nothing.
    QStringList actions;
    // Empty when the request must still be pending after its last input.
    std::optional<Outcome> outcome;
};

// The two records differ only in their second value, 0x00 against 0x09, so a row can tell which
// one an outcome carries.
const ConfigRecord kFactory{1, 0x00, 0x0f, true, 0, 0, false};
const ConfigRecord kStored{1, 0x09, 0x0f, true, 0, 0, false};

// Outcomes are compared as text, which also makes a failed comparison readable.
QString described(const std::optional<Outcome>& outcome) {
    if (!outcome)
        return QStringLiteral("(pending)");
    QString text;
    // The temporary QDebug writes out its buffer when it is destroyed at the end of this
    // statement, so the text is complete before more is appended below.
    QDebug(&text) << *outcome;
    if (const auto* limit = std::get_if<DeviceTimeLimit>(&*outcome); limit && limit->problem)
        text += QStringLiteral(" after ") + linkEventText(*limit->problem);
    if (const auto* none = std::get_if<NoSpeedFound>(&*outcome))
        for (const qsizetype step : none->unconfirmed)
            text += QStringLiteral(" unconfirmed %1").arg(step);
    return text;
}

// Action and limit are joined by a space, as in "read" or "limit 1000 ms". A step with neither
// gives "".
QString actionText(const PendingRequest::Step& step) {
    QStringList parts;
    if (step.action == PendingRequest::Action::Read)
        parts << QStringLiteral("read");
    else if (step.action == PendingRequest::Action::SearchOn)
        parts << QStringLiteral("search on");
    if (step.limit)
        parts << QStringLiteral("limit %1 ms").arg(step.limit->count());
    return parts.join(u' ');
}

// The one argument sets both flags of the event, so a record arrives either as a plain answer or
// as the defaults.
SessionEvent arrived(const ConfigRecord& record, bool defaults = false) {
    return ConfigurationArrived{record, defaults, defaults};
}

SessionEvent judged(const ConfigRecord& sent, std::optional<ConfigRecord> reported) {
    SaveOutcome outcome;
    outcome.sent = sent;
    outcome.reported = reported;
    return SaveJudged{outcome};
}

} // namespace

// QTest needs the metatype to keep a Case in a data column. The macro specialises a Qt template,
// so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Case)

class TestPendingRequest : public QObject {
    Q_OBJECT
  private slots:
    void shouldEndInOneOutcome_data() {
        QTest::addColumn<Case>("row");
        const LinkEvent lost = DeviceLost{QStringLiteral("ttyUSB0"), {}, false, false};
        const LinkEvent twins = ReattachAmbiguous{};
        SaveOutcome stored;
        stored.sent = kStored;
        stored.reported = kStored;

        QTest::newRow("read answered")
            << Case{ReadRequest{}, {arrived(kFactory)}, {""}, RecordRead{kFactory, 9600}};
        // The 1 in the expected outcome comes from the framing error seen before the read went
        // unanswered; rows without one expect 0.
        QTest::newRow("read unanswered after a garbled reply") << Case{
            ReadRequest{}, {FramingErrorSeen{}, ReadUnanswered{}}, {"", ""}, Unanswered{9600, 1}};
        QTest::newRow("read, the device vanishes")
            << Case{ReadRequest{}, {lost}, {""}, PortFailed{lost}};
        QTest::newRow("read interrupted")
            << Case{ReadRequest{}, {InterruptIt{}}, {""}, kt9::Interrupted{}};
        QTest::newRow("save before anything was read")
            << Case{SaveRequest{kStored}, {SaveRefusedNothingRead{}}, {""}, NotSent{true}};
        QTest::newRow("save dropped whole by the port")
            << Case{SaveRequest{kStored}, {LinkEvent{OutputDropped{13}}}, {""}, NotSent{false}};
        // The first verdict is for kFactory, which this request did not send, so it is passed over
        // and the request waits for the one on kStored.
        QTest::newRow("an earlier save's verdict is not this one's")
            << Case{SaveRequest{kStored},
                    {judged(kFactory, kFactory), judged(kStored, kStored)},
                    {"", ""},
                    SaveVerdict{stored}};
        // Unlike a read, which an interrupt ends at once, a save stays pending so that its verdict
        // is not lost.
        QTest::newRow("a save sent is given its answer through an interrupt")
            << Case{SaveRequest{kStored},
                    {InterruptIt{}, judged(kStored, kStored)},
                    {"", ""},
                    SaveVerdict{stored}};
        // The first answer only leads to another "read". The speed counts as found when the second
        // answer arrives.
        QTest::newRow("search confirmed by a second request")
            << Case{SearchRequest{},
                    {arrived(kFactory), arrived(kFactory)},
                    {"read", ""},
                    SpeedFound{9600, kFactory}};
        // SearchingAt makes this attempt number 1, and the outcome lists it as step 0, counted
        // from zero. The missed confirmation sends the search on instead of ending it.
        QTest::newRow("search not confirmed goes on, then gives up")
            << Case{SearchRequest{},
                    {SearchingAt{9600}, arrived(kFactory), ReadUnanswered{}, SearchGaveUp{}},
                    {"", "read", "search on", ""},
                    NoSpeedFound{{}, {0}}};
        QTest::newRow("a speed refused in the search is a line of its report")
            << Case{SearchRequest{},
                    {LinkEvent{SpeedChangeFailed{57600, {}}}, SearchGaveUp{}},
                    {"", ""},
                    NoSpeedFound{}};
        QTest::newRow("defaults answered")
            << Case{DefaultsRequest{}, {arrived(kFactory, true)}, {""}, DefaultsAnswered{kFactory}};
        // A record that arrives without the defaults flags does not answer this request, so it
        // runs on into its limit.
        QTest::newRow("defaults unanswered within their time") << Case{
            DefaultsRequest{}, {arrived(kStored), LimitPassed{}}, {"", ""}, Unanswered{9600, 0}};
        QTest::newRow("restart announced")
            << Case{RestartRequest{10s}, {FirmwareReported{"2.05b"}}, {""}, Announced{"2.05b"}};
        QTest::newRow("restart unannounced")
            << Case{RestartRequest{10s}, {LimitPassed{}}, {""}, Unanswered{9600, 0}};
        // Neither the failed open nor the loss ends a wait for a device, though the same loss ends
        // a read.
        QTest::newRow("device opened after it failed to open once")
            << Case{DeviceRequest{},
                    {LinkEvent{ReattachFailed{QStringLiteral("ttyUSB0"), QStringLiteral("busy")}},
                     lost, LinkEvent{DeviceAppeared{}}},
                    {"", "", ""},
                    DeviceReady{}};
        QTest::newRow("device time limit names what stood in the way")
            << Case{DeviceRequest{}, {twins, LimitPassed{}}, {"", ""}, DeviceTimeLimit{twins}};
        // The limit serves as the pause between checks: when it passes, a read goes out, and a
        // matching answer starts the next 1000 ms.
        QTest::newRow("presence: the same router, then another in its place")
            << Case{PresenceRequest{kStored},
                    {LimitPassed{}, arrived(kStored), LimitPassed{}, arrived(kFactory)},
                    {"read", "limit 1000 ms", "read", ""},
                    OtherRouter{kFactory, 9600}};
        QTest::newRow("presence: one missed check is no new router")
            << Case{PresenceRequest{kStored},
                    {LimitPassed{}, ReadUnanswered{}, LimitPassed{}, arrived(kStored)},
                    {"read", "limit 1000 ms", "read", "limit 1000 ms"},
                    std::nullopt};
        // The first two misses only start another pause; the third ends the request. The false
        // tells this from the adapter vanishing, which gives true.
        QTest::newRow("presence: three missed checks, gone")
            << Case{PresenceRequest{kStored},
                    {LimitPassed{}, ReadUnanswered{}, LimitPassed{}, ReadUnanswered{},
                     LimitPassed{}, ReadUnanswered{}},
                    {"read", "limit 1000 ms", "read", "limit 1000 ms", "read", ""},
                    RouterGone{false}};
        // With no record to compare against, the first answer becomes the one that later answers
        // must match.
        QTest::newRow("presence without a word on the save: its first answer")
            << Case{PresenceRequest{},
                    {LimitPassed{}, arrived(kFactory), LimitPassed{}, arrived(kStored)},
                    {"read", "limit 1000 ms", "read", ""},
                    OtherRouter{kStored, 9600}};
        QTest::newRow("presence: the adapter vanishes")
            << Case{PresenceRequest{kStored}, {lost}, {""}, RouterGone{true}};
    }

    void shouldEndInOneOutcome() {
        QFETCH(Case, row);
        RequestRules rules;
        rules.confirmSearch = true;
        PendingRequest pending(row.request, rules);
        QStringList actions;
        std::optional<Outcome> outcome;
        // Raised before the event is passed on, so the first SearchingAt is already heard as
        // attempt 1.
        qsizetype attempts = 0;
        for (const Input& input : std::as_const(row.inputs)) {
            // A row with inputs left after its outcome is a mistake in the row and fails here.
            QVERIFY2(!outcome, "an input after the outcome");
            PendingRequest::Step step;
            if (const auto* event = std::get_if<SessionEvent>(&input)) {
                if (std::holds_alternative<SearchingAt>(*event))
                    ++attempts;
                step = pending.heard(*event, 9600, attempts);
            } else if (const auto* event = std::get_if<LinkEvent>(&input)) {
                step = pending.heard(*event, std::holds_alternative<SearchRequest>(row.request));
            } else if (std::holds_alternative<LimitPassed>(input)) {
                step = pending.limitPassed(9600);
            } else {
                // An interrupt yields only an outcome, so the step keeps no action and is written
                // as "".
                step.outcome = pending.interrupted();
            }
            actions << actionText(step);
            outcome = step.outcome;
        }
        QCOMPARE(actions, row.actions);
        QCOMPARE(described(outcome), described(row.outcome));
    }

    // These rows use only the request and the action text; no inputs are fed and the outcome is
    // not compared.
    void shouldStartEachRequestOnItsLimit_data() {
        QTest::addColumn<Case>("row");
        QTest::newRow("a read: the session's own") << Case{ReadRequest{}, {}, {""}, {}};
        QTest::newRow("defaults: their answer time")
            << Case{DefaultsRequest{}, {}, {"limit 3000 ms"}, {}};
        QTest::newRow("restart: its own") << Case{RestartRequest{10s}, {}, {"limit 10000 ms"}, {}};
        QTest::newRow("a device for ever") << Case{DeviceRequest{}, {}, {""}, {}};
        QTest::newRow("presence: a pause first")
            << Case{PresenceRequest{}, {}, {"limit 1000 ms"}, {}};
    }

    void shouldStartEachRequestOnItsLimit() {
        QFETCH(Case, row);
        // Default rules and no events: only what the request asks for at its start is looked at.
        const PendingRequest pending(row.request, RequestRules{});
        QCOMPARE(QStringList{actionText(pending.started())}, row.actions);
    }
};

QTEST_GUILESS_MAIN(TestPendingRequest)
#include "tst_pendingrequest.moc"
