// Runs the real kt9ctl against the simulated router on real pseudo-terminals,
// the way a script would, and checks what it prints, its exit status and
// what reached the router.
#include "CtlProcess.h"
#include "FakeTtyTree.h"
#include "Files.h"
#include "PseudoTerminal.h"
#include "SimulatorProcess.h"
#include "Version.h"

#include <QDeadlineTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <csignal>
#include <memory>

using namespace std::chrono_literals;
using kt9::test::CtlRun;
using kt9::test::FakeTtyTree;
using kt9::test::PseudoTerminal;
using kt9::test::runCtl;
using kt9::test::SimulatorProcess;
using kt9::test::writeFile;

namespace {

// This bounds each single wait, not a whole test: starting, waiting for lines, waiting for the
// signal mask and finishing each get the full minute. A passing test leaves these waits as soon as
// their condition holds.
constexpr int kProcessTimeoutMs = 60000;
// The text serves in two ways: compared with the simulator's command log as it stands, and, turned
// into Latin-1 bytes, compared with what arrives on a pseudo-terminal.
const QString kGet = QStringLiteral("KT9GET;");

// Replaces {dev} and {file} in each argument.
QStringList expand(QStringList arguments, const QString& device, const QString& file = {}) {
    // The list is the function's own copy, so a data row keeps its placeholders. Text around a
    // placeholder stays: "{file}.missing" becomes the profile's path with ".missing" after it,
    // which is how a row names a file that was not written.
    for (QString& argument : arguments)
        argument.replace(QLatin1String("{dev}"), device).replace(QLatin1String("{file}"), file);
    return arguments;
}

// A simulator that does not start gives a null pointer, so each caller checks the result with
// QVERIFY before it asks for the device.
std::unique_ptr<SimulatorProcess> startSimulator(const QStringList& arguments) {
    auto sim = std::make_unique<SimulatorProcess>(arguments);
    if (!sim->start())
        return nullptr;
    return sim;
}

// kt9ctl running on while the test plays routers coming and going.
class RunningCtl {
  public:
    // The environment has to be set before the start, since QProcess hands it to the child at that
    // moment. The default is the test's own environment; a test that needs other ports passes a
    // changed copy.
    explicit RunningCtl(
        const QStringList& arguments,
        const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment()) {
        // Connected before the process starts. The slot runs only while an event loop does, so
        // lines() also drains the pipe itself; both add to the same buffer, and no byte is counted
        // twice because reading removes it from QProcess.
        QObject::connect(&m_process, &QProcess::readyReadStandardOutput,
                         [this] { m_out += m_process.readAllStandardOutput(); });
        m_process.setProcessEnvironment(environment);
        m_process.start(qEnvironmentVariable("KT9CTL_PATH"), arguments);
        // Running from here on, even if the test plays the router before
        // Qt's event loop has seen the start.
        m_process.waitForStarted(kProcessTimeoutMs);
    }
    // A failed QVERIFY returns from the test at once, with kt9ctl perhaps still waiting for a
    // router. Killing it and waiting for its end here keeps it from holding the port while later
    // tests run.
    ~RunningCtl() {
        m_process.kill();
        m_process.waitForFinished(kProcessTimeoutMs);
    }
    RunningCtl(const RunningCtl&) = delete;
    RunningCtl& operator=(const RunningCtl&) = delete;

    // Lines printed so far, each router's time of day as hh:mm:ss.
    [[nodiscard]] QStringList lines() {
        // The whole output is gathered and split anew on each call, so the result is everything
        // since the start and not just what is new.
        m_out += m_process.readAllStandardOutput();
        // With MultilineOption the anchor matches at the start of each line, not only of the whole
        // text. "14:02:11", a tab and "ttyUSB0" becomes "hh:mm:ss", a tab and "ttyUSB0", so
        // expected texts need no clock. A summary line has no such start and stays as it is.
        static const QRegularExpression time(QStringLiteral("^\\d\\d:\\d\\d:\\d\\d\t"),
                                             QRegularExpression::MultilineOption);
        return QString::fromLocal8Bit(m_out)
            .replace(time, QStringLiteral("hh:mm:ss\t"))
            .split(u'\n', Qt::SkipEmptyParts);
    }
    // Waits in short turns of the event loop, and gives up early when kt9ctl has ended, since no
    // more lines can come then.
    [[nodiscard]] bool waitForLines(qsizetype count) {
        QDeadlineTimer deadline(kProcessTimeoutMs);
        while (lines().size() < count && !deadline.hasExpired() &&
               m_process.state() == QProcess::Running)
            QTest::qWait(20);
        // Asked afresh rather than taken from the loop: kt9ctl may have printed its last lines
        // just before it ended, and those count.
        return lines().size() >= count;
    }
    // Ctrl+C, once kt9ctl takes it as a request to stop rather than dying of
    // it; kt9ctl runs on.
    [[nodiscard]] bool ctrlC() {
        // Returns as soon as the signal is sent and does not wait for the end, so that a test can
        // go on playing the router, for example by confirming a save that was under way when the
        // interrupt came.
        if (!waitUntilSignalsAreTaken())
            return false;
        return ::kill(pid_t(m_process.processId()), SIGINT) == 0;
    }
    // SIGTERM, as a workshop's script or Ctrl+C ends it, then what it said.
    [[nodiscard]] CtlRun interrupt() {
        // Sends SIGTERM without looking at the signal mask first. The tests call this only after
        // waitForLines has seen a router's line, when kt9ctl is well past its start.
        m_process.terminate();
        return finish();
    }
    // Ctrl+C, once kt9ctl takes it as a request to stop rather than dying of
    // it, then what it said.
    [[nodiscard]] CtlRun interruptWithCtrlC() {
        // Sent too early, SIGINT would take its default action and end the process before kt9ctl
        // could print a summary or choose an exit status.
        if (!waitUntilSignalsAreTaken())
            return {};
        ::kill(pid_t(m_process.processId()), SIGINT);
        return finish();
    }
    // Collects the result without sending anything, so it also suits a run that ends by itself,
    // such as apply --wait without --repeat. After a timeout or a crash the result stays as CtlRun
    // starts out, because the exit code means something only after a normal exit.
    [[nodiscard]] CtlRun finish() {
        CtlRun run;
        // kt9ctl may already have ended while the test waited in an event
        // loop (starting the simulator): waitForFinished would then say no.
        if (m_process.state() != QProcess::NotRunning)
            m_process.waitForFinished(kProcessTimeoutMs);
        if (m_process.state() != QProcess::NotRunning ||
            m_process.exitStatus() != QProcess::NormalExit)
            return run;
        run.status = m_process.exitCode();
        // Rebuilt from lines(), so times of day are already replaced and blank lines are gone. The
        // newline at the end is put back because the splitting removed it.
        run.out = lines().isEmpty() ? QString() : lines().join(u'\n') + u'\n';
        // Standard error is read here for the first time; until then QProcess has kept it in its
        // own buffer.
        run.err = QString::fromLocal8Bit(m_process.readAllStandardError());
        return run;
    }

  private:
    // kt9ctl blocks SIGINT and reads it on its event loop (the kernel shows
    // the blocked signals in /proc/PID/status).
    [[nodiscard]] bool waitUntilSignalsAreTaken() {
        // The mask is hexadecimal, with signal n at bit n - 1. SIGINT is 2 on Linux, so its bit is
        // 1 << 1: a line ending in "4002" has it set, one ending in "4000" does not. The seven
        // characters cut off are the label "SigBlk:".
        const QString status = QStringLiteral("/proc/%1/status").arg(m_process.processId());
        const QDeadlineTimer deadline(kProcessTimeoutMs);
        // Leaving when the process is no longer running matters as much as the deadline: a kt9ctl
        // that ended on an error would otherwise hold the test for the full minute.
        while (!deadline.hasExpired() && m_process.state() == QProcess::Running) {
            for (const QByteArray& line : kt9::test::readFile(status).split('\n')) {
                if (line.startsWith("SigBlk:") &&
                    line.sliced(7).trimmed().toULongLong(nullptr, 16) & (1ull << (SIGINT - 1)))
                    return true;
            }
            QTest::qWait(10);
        }
        return false;
    }

    QProcess m_process;
    // Raw bytes of standard output since the start, never trimmed, so that the number of lines can
    // only grow while a test waits.
    QByteArray m_out;
};

// The CSV record's rows read as a spreadsheet reads them (RFC 4180), the
// time of day replaced by "time" once it is checked to be ISO 8601 with a
// zone.
QList<QStringList> recordRows(const QString& path) {
    // Accepts "2026-12-17T14:02:11+01:00" and a time ending in Z, as on a machine running on UTC.
    // A local time without an offset does not match, stays in the row as it is, and so fails the
    // comparison with "time".
    static const QRegularExpression iso(
        QStringLiteral("^\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\d(Z|[+-]\\d\\d:\\d\\d)$"));
    const QString text = QString::fromUtf8(kt9::test::readFile(path));
    // Text without the final line end, empty text included, comes back as one marker row. A
    // comparison with expected rows then shows the text itself; a caller that drops the first row
    // as the header sees no rows.
    if (!text.endsWith(QLatin1String("\r\n")))
        return {{QStringLiteral("(no CR LF at the end)"), text}};
    QList<QStringList> rows;
    QStringList row;
    QString field;
    // True between an opening quote and its closing one, where commas and line ends are plain
    // text. For example `a,"b,""c"""` followed by CR LF gives two fields: `a`, then `b,"c"`, the
    // inner pairs each read as one quote.
    bool quoted = false;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            // Inside quotes a double quote needs a look at the next character: a second one means
            // a quote in the text, and `++i` steps over it; anything else means the quoted part
            // ends here.
            if (c != u'"')
                field += c;
            else if (i + 1 < text.size() && text.at(i + 1) == u'"')
                field += text.at(++i);
            else
                quoted = false;
        } else if (c == u'"') {
            // The quote that opens a field is a delimiter and is not added to the text.
            quoted = true;
        } else if (c == u',') {
            // std::exchange hands the finished field to the row and leaves an empty one behind, so
            // two commas in a row give an empty field, as for a router without an adapter
            // identity.
            row << std::exchange(field, {});
        } else if (c == u'\r' && i + 1 < text.size() && text.at(i + 1) == u'\n') {
            // No comma follows the last field, so the line end has to close both that field and
            // the row.
            row << std::exchange(field, {});
            // The first row is the header and is left alone: its first field must be the literal
            // word "time", which would otherwise hide a header that held a time stamp.
            if (!rows.isEmpty() && iso.match(row.first()).hasMatch())
                row.first() = QStringLiteral("time");
            rows << std::exchange(row, {});
            // Steps over the line feed that was already taken together with the carriage return.
            ++i;
        } else {
            // A carriage return or line feed on its own, outside quotes, ends no row here: it
            // stays in the field, where the comparison shows it.
            field += c;
        }
    }
    return rows;
}

// Written out again here instead of calling recordHeader(), so that a renamed or moved column
// fails the tests. The tests also pick columns by position: 5 is "stored" and 6 is "verdict".
const QStringList kRecordHeader{"time", "port",   "adapter", "speed",
                                "read", "stored", "verdict", "profile"};
// The words for the record 01 00 0f 00 00 00, with which the simulator starts. The bytes are, in
// order, the rate, the RTS, DTR and listen-only masks, the stop bits and the isolation; 0f sets
// the bits of all four ports, hence dtr=all.
const QString kFactoryWords =
    QStringLiteral("rate=9600 rts=none dtr=all listen=none stop-bits=1 isolated=no");
// The same record after kRtsProfile is stored. Only the RTS mask differs: USB is 1 and COM3 is 8,
// together 09.
const QString kRtsWords =
    QStringLiteral("rate=9600 rts=usb,com3 dtr=all listen=none stop-bits=1 isolated=no");

// What apply --wait says on stderr as it starts waiting for the adapter.
QString waitingFor(const QString& adapter) {
    // Must match the words of sayWaiting in Workshop.cpp. `adapter` is a bare path when the
    // adapter has no identity of its own, and "name (identity)" when it does.
    return QStringLiteral("kt9ctl: waiting for %1 to appear (Ctrl+C to stop)\n").arg(adapter);
}

// apply --wait --repeat's stderr over `waits` waits for the adapter: the
// line before the first, and one before each later wait, unless the link
// had taken the next router up by the time the one before was seen gone.
bool saidOnlyWaitingFor(const QString& err, const QString& adapter, int waits) {
    // With `waits` at 2, one or two copies of the line are accepted. Empty text is not, since the
    // count starts at 1, and neither is text with any other message in it, since whole strings are
    // compared.
    for (int lines = 1; lines <= waits; ++lines)
        if (err == waitingFor(adapter).repeated(lines))
            return true;
    return false;
}

// What set and apply print when the router stored the change.
QString updated(const char* assignments) {
    // Both commands report what the router holds after the save, with the fields in a fixed order
    // whatever the order on the command line was.
    return QStringLiteral("Configuration updated: %1\n").arg(QLatin1String(assignments));
}

// What set prints: the configuration stored, then each option it changed.
QString changed(const char* assignments, const QStringList& changes) {
    // Only set lists the changes under the line, two spaces in; for apply the tests expect
    // updated() alone.
    QString text = updated(assignments);
    for (const QString& change : changes)
        text += QStringLiteral("  %1\n").arg(change);
    return text;
}

// A profile that turns RTS on at USB and COM3 and leaves the rest as the
// simulator starts.
const QByteArray kRtsProfile = R"({"format": "kt9-config", "version": 1, "record": "extended",
  "baud": 9600, "stopBits": 1, "isolated": false, "ports": {
  "usb": {"rts": true, "dtr": true, "listenOnly": false},
  "com1": {"rts": false, "dtr": true, "listenOnly": false},
  "com2": {"rts": false, "dtr": true, "listenOnly": false},
  "com3": {"rts": true, "dtr": true, "listenOnly": false}}}
)";
// A raw string, so `\x01` is four characters and not one byte: this is how the simulator's log
// spells the bytes of a save. On a pseudo-terminal the tests compare the bytes themselves, written
// in hex as 01090f000000.
const QString kRtsSave = QStringLiteral(R"(KT9CMD\x01\x09\x0f\x00\x00\x00;)");

// What get prints for the simulator's factory record.
const QString kFactoryText = QStringLiteral("Speed:      9600 baud\n"
                                            "Stop bits:  1\n"
                                            "COM3:       not isolated\n"
                                            "Record:     extended\n"
                                            "\n"
                                            "Port  RTS  DTR  Listen only\n"
                                            "USB   off  on   off\n"
                                            "COM1  off  on   off\n"
                                            "COM2  off  on   off\n"
                                            "COM3  off  on   off\n");

// The order in which messages list the speeds. The search tries them in another order, 9600 first
// and 4800 last, which shouldSayWhatTheSearchHeardAtEachSpeed spells out.
const QString kAllSpeeds = QStringLiteral("4800, 9600, 19200, 38400, 57600, 115200");

// Everything the router received since the test began, known to be complete:
// a get sent afterwards must arrive after whatever kt9ctl sent, so once it is
// logged nothing earlier can still be on its way. The get itself is removed.
QStringList commandsReceived(SimulatorProcess& sim, int baud = 9600) {
    // The gets logged so far are counted before the extra one is sent, so that the wait below is
    // for one more than that and is not satisfied by an earlier get.
    const qsizetype gets = sim.commands().count(kGet);
    // `baud` has to be the speed the router talks at now. After a save that changed the rate, a
    // get at 9600 would go unanswered and the test would fail here.
    const CtlRun sentinel = runCtl({QStringLiteral("get"), QStringLiteral("--port"), sim.device(),
                                    QStringLiteral("--baud"), QString::number(baud)});
    // A text that no command looks like is returned, so the caller's comparison fails and says
    // why.
    if (sentinel.status != 0 || !sim.waitForCommand(kGet, int(gets) + 1))
        return {QStringLiteral("(the router stopped answering)")};
    // Fetched again, since the log has grown by the extra get. That get came last and is the one
    // removed.
    QStringList commands = sim.commands();
    commands.removeLast();
    return commands;
}

// The speed a router talks at once it has stored the "rate=N" in `words`,
// or 9600 when they name none.
int rateIn(const QString& words) {
    // An empty `words`, which a test expects on stdout after a failed set, gives 9600. This fits
    // the row where the router keeps its rate: it was sent 57600 but still talks at 9600. The line
    // "baud rate: 9600 baud -> 19200 baud" does not match, having no equals sign.
    static const QRegularExpression rate(QStringLiteral("\\brate=(\\d+)"));
    const auto match = rate.match(words);
    return match.hasMatch() ? match.captured(1).toInt() : 9600;
}

// The routers behind one adapter that stays plugged in, played by the test on
// the pseudo-terminal's master side. A router's record is given in hex
// ("01000f000000").
class RoutersOnOneAdapter {
  public:
    // Holds a reference only: the pseudo-terminal belongs to the test and must outlive this
    // object.
    explicit RoutersOnOneAdapter(PseudoTerminal& adapter) : m_adapter(adapter) {}

    // Answers each get with the next of `answers` (an empty one goes
    // unanswered) and each save as a router that stores what it is sent,
    // until every answer is used.
    [[nodiscard]] bool play(const QStringList& answers) {
        // One deadline for the whole exchange, so a kt9ctl that stops asking makes play() return
        // false instead of looping for ever.
        const QDeadlineTimer deadline(kProcessTimeoutMs);
        // Index of the next answer. Only a get uses one up; a save is answered without it. The
        // loop ends with the last answer, so that answer should belong to a get after the last
        // save, or that save would find nobody to confirm it.
        qsizetype next = 0;
        while (next < answers.size()) {
            if (deadline.hasExpired())
                return false;
            for (const QByteArray& command : take(m_adapter.receive(1, 1s))) {
                if (command == kGetCommand) {
                    // An empty string decodes to no bytes, and then nothing is sent. It still
                    // counts as used, which is how a list plays one missed reply.
                    const QByteArray record = QByteArray::fromHex(answers.at(next++).toLatin1());
                    if (!record.isEmpty() && !m_adapter.send("KT9CONFIG" + record + ';'))
                        return false;
                } else if (!m_adapter.send("KT9UPDATE" + command.sliced(kSavePrefix.size()))) {
                    return false;
                }
            }
        }
        return true;
    }

    // Everything kt9ctl sent, as "get" and "save 01090f000000", once it has
    // ended.
    [[nodiscard]] QStringList heard() {
        // Called for what take() adds to m_heard; the commands it returns are not needed. The size
        // asked for is far more than kt9ctl sends in a test, so everything that arrived after
        // play() ended is included.
        take(m_adapter.receive(kAllItSent, 1s));
        return m_heard;
    }

  private:
    static constexpr QByteArrayView kGetCommand = "KT9GET;";
    static constexpr QByteArrayView kSavePrefix = "KT9CMD";
    // 6 + 6 + 1. A save is recognised by this length, and not by the first semicolon, because a
    // byte of the record could have the same value as one.
    static constexpr qsizetype kSaveSize = 13; // the prefix, six bytes of record, ';'
    static constexpr qsizetype kAllItSent = 1 << 16;

    // The whole commands that `bytes` completes; any other byte is noise.
    QList<QByteArray> take(const QByteArray& bytes) {
        // Bytes left from the last call come first, so a command split over two reads is put
        // together here.
        m_pending += bytes;
        QList<QByteArray> commands;
        while (!m_pending.isEmpty()) {
            if (m_pending.startsWith(kGetCommand)) {
                commands << m_pending.first(kGetCommand.size());
                m_heard << QStringLiteral("get");
            } else if (m_pending.startsWith(kSavePrefix) && m_pending.size() >= kSaveSize &&
                       m_pending.at(kSaveSize - 1) == ';') {
                // Reached only with at least 13 bytes waiting and a semicolon as the thirteenth,
                // so the fixed-size cuts below stay inside the buffer.
                commands << m_pending.first(kSaveSize);
                // Six bytes from position 6 on: the record without prefix and semicolon. Hex makes
                // failures readable and lets the data rows be written the same way.
                m_heard << QStringLiteral("save ") +
                               QString::fromLatin1(m_pending
                                                       .sliced(kSavePrefix.size(),
                                                               kSaveSize - kSavePrefix.size() - 1)
                                                       .toHex());
            } else if (kGetCommand.startsWith(
                           m_pending.first(std::min(m_pending.size(), kGetCommand.size()))) ||
                       (kSavePrefix.startsWith(
                            m_pending.first(std::min(m_pending.size(), kSavePrefix.size()))) &&
                        m_pending.size() < kSaveSize)) {
                // "KT9" could become either command, and a save cut after eight bytes has its
                // whole prefix, so both wait in m_pending for the next read. Thirteen bytes that
                // start like a save but do not end in a semicolon do not get here.
                break; // the rest is still on its way
            } else {
                // Dropping a single byte and looking again finds the next command after noise:
                // from "xKT9GET;" the x goes and the get is recognised. The `continue` matters,
                // because no command was added whose size the line below could remove.
                m_pending.remove(0, 1);
                continue;
            }
            // Removes just the recognised command, so that two arriving in one read are both
            // found.
            m_pending.remove(0, commands.last().size());
        }
        return commands;
    }

    PseudoTerminal& m_adapter;
    // The start of a command whose rest has not arrived yet; empty when the last read ended on a
    // whole command.
    QByteArray m_pending;
    // Each whole command in the order it arrived, from play() and heard() together. Noise leaves
    // no trace here.
    QStringList m_heard;
};

} // namespace

// A typical test sets up the far end of the line, runs kt9ctl to its end or alongside, and
// compares exit status, stdout and stderr, each exactly where timing and the machine allow it.
// What reached the router is checked last, by which time kt9ctl has ended and commandsReceived can
// use the port for its own get.
class TestCtlEndToEnd : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();

    // Qt Test pairs a test with its rows by name: the slot with _data at the end fills the table,
    // and the test then runs once per row. Renaming one of the two without the other would leave
    // the test without its columns.
    void shouldSetOnlyTheNamedFieldsAndVerifyThem_data();
    void shouldSetOnlyTheNamedFieldsAndVerifyThem();

    void shouldPrintTheConfiguration_data();
    void shouldPrintTheConfiguration();

    void shouldFindTheRouterAtEachSpeed_data();
    void shouldFindTheRouterAtEachSpeed();
    void shouldSearchSeveralPortsAndNameTheSilentOnes();
    void shouldSendOnlyGetToAPortWithoutRouter();
    void shouldSayWhatTheSearchHeardAtEachSpeed();
    void shouldSearchTheExtraPortsByDefault();
    void shouldAskAgainWhenJunkPrecedesTheReply();
    void shouldRestoreAndPrintTheDefaults();
    void shouldDescribeEveryCommand_data();
    void shouldDescribeEveryCommand();

    void shouldLeaveTheRouterUnchangedWhenItsExportIsApplied_data();
    void shouldLeaveTheRouterUnchangedWhenItsExportIsApplied();

    void shouldRefuseBadInputWithoutSendingAnything_data();
    void shouldRefuseBadInputWithoutSendingAnything();

    void shouldPrintTheFirmwareAnnouncedAfterARestart();

    void shouldWaitForTheRouterToAppear();
    void shouldGiveUpWaitingAfterTheTimeout();
    void shouldConfigureRoutersOneAfterAnother();
    void shouldCountTheRoutersBehindOneAdapter_data();
    void shouldCountTheRoutersBehindOneAdapter();
    void shouldServeEachStationOnlyFromTheAdapterInItsSocket();

    void shouldRecordEveryRouterOfTheWorkshop();
    void shouldRecordASingleApplyAndSet();
    void shouldMeanTheSameByAnInterruptInEveryCommand_data();
    void shouldMeanTheSameByAnInterruptInEveryCommand();

    void shouldNameTheSpeedOfARouterThatAnswersLate_data();
    void shouldNameTheSpeedOfARouterThatAnswersLate();
    void shouldSearchOnPastASpeedThePortRefuses();

  private:
    // One folder for the whole class, removed with it. Tests use file names of their own, so a
    // profile, link or record left by one is not picked up by another. Within a test the rows may
    // write the same profile again.
    QTemporaryDir m_dir;
};

void TestCtlEndToEnd::initTestCase() {
    // A failure here makes Qt Test skip the tests that follow, so a missing path is reported once
    // and not by each of them.
    QVERIFY2(!qEnvironmentVariableIsEmpty("KT9CTL_PATH"), "KT9CTL_PATH must name kt9ctl");
    QVERIFY(m_dir.isValid());
}

void TestCtlEndToEnd::shouldSetOnlyTheNamedFieldsAndVerifyThem_data() {
    // The save commands spell out whole records, so each row also shows that the fields not named
    // kept their values. In the three masks USB is 1, COM1 is 2, COM2 is 4 and COM3 is 8.
    QTest::addColumn<QStringList>("simArguments");
    QTest::addColumn<QStringList>("assignments");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("saveCommand"); // empty: none may be sent
    QTest::addColumn<QString>("out");
    QTest::addColumn<QString>("err"); // {dev} stands for the router's device

    // The simulator starts at 9600 baud with DTR on every port, nothing else.
    const QStringList plain;
    // The factory record except for the last byte, which makes COM3 isolated.
    const QStringList isolatedRouter{QStringLiteral("--record"),
                                     QStringLiteral("01 00 0f 00 00 01")};
    // "nothing was sent" speaks of the save. The router has been read by then, since the rule is
    // judged on the record as the change would leave it.
    const QString interlock =
        QStringLiteral("kt9ctl: set: COM3 cannot listen only while it is isolated: leave com3 "
                       "out of listen=, or set isolated=no; nothing was sent\n");
    // Of the six bytes only the first changes, from 01 for 9600 to 02 for 19200.
    QTest::newRow("rate") << plain << QStringList{"rate=19200"} << 0
                          << R"(KT9CMD\x02\x00\x0f\x00\x00\x00;)"
                          << changed("rate=19200 rts=none dtr=all listen=none stop-bits=1 "
                                     "isolated=no",
                                     {QStringLiteral("baud rate: 9600 baud -> 19200 baud")})
                          << QString();
    // USB and COM2 are 1 + 4, which gives the RTS mask 05.
    QTest::newRow("rts on two ports")
        << plain << QStringList{"rts=usb,com2"} << 0 << R"(KT9CMD\x01\x05\x0f\x00\x00\x00;)"
        << changed("rate=9600 rts=usb,com2 dtr=all listen=none stop-bits=1 isolated=no",
                   {QStringLiteral("USB RTS: off -> on"), QStringLiteral("COM2 RTS: off -> on")})
        << QString();
    // The DTR mask goes from 0f to 00, and each port whose bit went is a change of its own, hence
    // four lines.
    QTest::newRow("dtr off everywhere")
        << plain << QStringList{"dtr=none"} << 0 << R"(KT9CMD\x01\x00\x00\x00\x00\x00;)"
        << changed("rate=9600 rts=none dtr=none listen=none stop-bits=1 isolated=no",
                   {QStringLiteral("USB DTR: on -> off"), QStringLiteral("COM1 DTR: on -> off"),
                    QStringLiteral("COM2 DTR: on -> off"), QStringLiteral("COM3 DTR: on -> off")})
        << QString();
    QTest::newRow("listen only on com1")
        << plain << QStringList{"listen=com1"} << 0 << R"(KT9CMD\x01\x00\x0f\x02\x00\x00;)"
        << changed("rate=9600 rts=none dtr=all listen=com1 stop-bits=1 isolated=no",
                   {QStringLiteral("COM1 Listen only: off -> on")})
        << QString();
    // The fifth byte is 00 for one stop bit and 01 for two.
    QTest::newRow("two stop bits")
        << plain << QStringList{"stop-bits=2"} << 0 << R"(KT9CMD\x01\x00\x0f\x00\x01\x00;)"
        << changed("rate=9600 rts=none dtr=all listen=none stop-bits=2 isolated=no",
                   {QStringLiteral("stop bits: 1 -> 2")})
        << QString();
    QTest::newRow("isolated") << plain << QStringList{"isolated=yes"} << 0
                              << R"(KT9CMD\x01\x00\x0f\x00\x00\x01;)"
                              << changed("rate=9600 rts=none dtr=all listen=none stop-bits=1 "
                                         "isolated=yes",
                                         {QStringLiteral("COM3 isolated: off -> on")})
                              << QString();
    // The interlock concerns COM3 alone.
    QTest::newRow("listen only on usb of an isolated router")
        << isolatedRouter << QStringList{"listen=usb"} << 0 << R"(KT9CMD\x01\x00\x0f\x01\x00\x01;)"
        << changed("rate=9600 rts=none dtr=all listen=usb stop-bits=1 isolated=yes",
                   {QStringLiteral("USB Listen only: off -> on")})
        << QString();
    // COM1 and COM2 have rows of their own beside USB: a rule that looked at the whole listen-only
    // mask, and not at the bit of COM3, would refuse them.
    QTest::newRow("listen only on com1 of an isolated router")
        << isolatedRouter << QStringList{"listen=com1"} << 0 << R"(KT9CMD\x01\x00\x0f\x02\x00\x01;)"
        << changed("rate=9600 rts=none dtr=all listen=com1 stop-bits=1 isolated=yes",
                   {QStringLiteral("COM1 Listen only: off -> on")})
        << QString();
    QTest::newRow("listen only on com2 of an isolated router")
        << isolatedRouter << QStringList{"listen=com2"} << 0 << R"(KT9CMD\x01\x00\x0f\x04\x00\x01;)"
        << changed("rate=9600 rts=none dtr=all listen=com2 stop-bits=1 isolated=yes",
                   {QStringLiteral("COM2 Listen only: off -> on")})
        << QString();
    QTest::newRow("no longer isolated")
        << isolatedRouter << QStringList{"isolated=no"} << 0 << R"(KT9CMD\x01\x00\x0f\x00\x00\x00;)"
        << changed("rate=9600 rts=none dtr=all listen=none stop-bits=1 isolated=no",
                   {QStringLiteral("COM3 isolated: on -> off")})
        << QString();
    // The assignments come in another order than the fields are printed in. Changes are listed
    // option by option and, within an option, port by port. COM1 DTR is missing from them because
    // it was on already: the mask goes from 0f to 02, which turns off the other three.
    QTest::newRow("several at once")
        << plain << QStringList{"rate=115200", "rts=all", "listen=usb,com3", "dtr=com1"} << 0
        << R"(KT9CMD\x05\x0f\x02\x09\x00\x00;)"
        << changed("rate=115200 rts=all dtr=com1 listen=usb,com3 stop-bits=1 isolated=no",
                   {QStringLiteral("baud rate: 9600 baud -> 115200 baud"),
                    QStringLiteral("USB RTS: off -> on"), QStringLiteral("COM1 RTS: off -> on"),
                    QStringLiteral("COM2 RTS: off -> on"), QStringLiteral("COM3 RTS: off -> on"),
                    QStringLiteral("USB DTR: on -> off"), QStringLiteral("COM2 DTR: on -> off"),
                    QStringLiteral("COM3 DTR: on -> off"),
                    QStringLiteral("USB Listen only: off -> on"),
                    QStringLiteral("COM3 Listen only: off -> on")})
        << QString();
    // The simulator stores the save except for RTS. The new DTR mask 08 is taken and not
    // mentioned; the two RTS bits are reported, stdout stays empty and the status is 1.
    QTest::newRow("router keeps its rts")
        << QStringList{"--ignore", "rts"} << QStringList{"rts=usb,com2", "dtr=com3"} << 1
        << R"(KT9CMD\x01\x05\x08\x00\x00\x00;)" << QString()
        << "kt9ctl: the KT-9 on {dev} did not store what was sent:\n"
           "  USB RTS: sent on, router has off\n"
           "  COM2 RTS: sent on, router has off\n";
    // Here the router keeps talking at 9600, which is also what rateIn gives for the empty stdout
    // of this row.
    QTest::newRow("router keeps its rate and isolation")
        << QStringList{"--ignore", "rate,isolated"} << QStringList{"rate=57600", "isolated=yes"}
        << 1 << R"(KT9CMD\x04\x00\x0f\x00\x00\x01;)" << QString()
        << "kt9ctl: the KT-9 on {dev} did not store what was sent:\n"
           "  baud rate: sent 57600 baud, router has 9600 baud\n"
           "  COM3 isolated: sent on, router has off\n";
    // 700 ms is well within the 3000 ms a save is given for its confirmation, so a slow answer
    // must not change the result.
    QTest::newRow("router answers late")
        << QStringList{"--delay", "700"} << QStringList{"stop-bits=2"} << 0
        << R"(KT9CMD\x01\x00\x0f\x00\x01\x00;)"
        << changed("rate=9600 rts=none dtr=all listen=none stop-bits=2 isolated=no",
                   {QStringLiteral("stop bits: 1 -> 2")})
        << QString();
    // A router may hold COM3 listen-only while isolated (the window saves
    // that when both arrive in one reply): a change elsewhere keeps it, and
    // only turning listen-only on, or isolation on, is refused.
    const QStringList isolatedListeningRouter{QStringLiteral("--record"),
                                              QStringLiteral("01 00 0f 08 00 01")};
    QTest::newRow("rts on a router whose isolated com3 listens only")
        << isolatedListeningRouter << QStringList{"rts=usb,com1"} << 0
        << R"(KT9CMD\x01\x03\x0f\x08\x00\x01;)"
        << changed("rate=9600 rts=usb,com1 dtr=all listen=com3 stop-bits=1 isolated=yes",
                   {QStringLiteral("USB RTS: off -> on"), QStringLiteral("COM1 RTS: off -> on")})
        << QString();
    // Naming com3 in the list turns nothing on, as its bit 08 was set before. Only USB is new, so
    // the mask becomes 09 and one change is printed.
    QTest::newRow("listen only kept on the isolated com3")
        << isolatedListeningRouter << QStringList{"listen=usb,com3"} << 0
        << R"(KT9CMD\x01\x00\x0f\x09\x00\x01;)"
        << changed("rate=9600 rts=none dtr=all listen=usb,com3 stop-bits=1 isolated=yes",
                   {QStringLiteral("USB Listen only: off -> on")})
        << QString();
    // The other way round: listen-only was there first, and turning isolation on is what makes the
    // forbidden pair.
    QTest::newRow("isolating a com3 that listens only")
        << QStringList{"--record", "01 00 0f 08 00 00"} << QStringList{"isolated=yes"} << 2
        << QString() << QString() << interlock;
    // Neither assignment clashes with what the router holds, only with the other one, so the two
    // have to be judged together.
    QTest::newRow("isolated com3 told to listen only")
        << plain << QStringList{"isolated=yes", "listen=com3"} << 2 << QString() << QString()
        << interlock;
    QTest::newRow("listen only on com3 of an isolated router")
        << isolatedRouter << QStringList{"listen=usb,com3"} << 2 << QString() << QString()
        << interlock;
}

void TestCtlEndToEnd::shouldSetOnlyTheNamedFieldsAndVerifyThem() {
    QFETCH(QStringList, simArguments);
    QFETCH(QStringList, assignments);
    QFETCH(int, status);
    QFETCH(QString, saveCommand);
    QFETCH(QString, out);
    QFETCH(QString, err);

    // A fresh simulator for each row, so no row depends on what an earlier one stored.
    const auto sim = startSimulator(simArguments);
    QVERIFY(sim);
    const CtlRun run = runCtl(
        QStringList{QStringLiteral("set"), QStringLiteral("--port"), sim->device()} + assignments);
    QCOMPARE(run.status, status);
    QCOMPARE(run.out, out);
    QCOMPARE(run.err, err.replace(QLatin1String("{dev}"), sim->device()));

    // One get comes before any save, because the fields not named are taken from the router's own
    // record. For a refused change the get alone is expected.
    QStringList expected{kGet};
    if (!saveCommand.isEmpty())
        expected << saveCommand;
    // A router that stored a new rate talks at it from then on.
    QCOMPARE(commandsReceived(*sim, rateIn(out)), expected);
}

void TestCtlEndToEnd::shouldPrintTheConfiguration_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("json");

    // Three bytes only: rate 02, RTS 05 for USB and COM2, DTR 0a for COM1 and COM3. What a short
    // record does not report is left out of both texts and not shown as off.
    QTest::newRow("short record")
        << "02 05 0a"
        << "Speed:      19200 baud\n"
           "Record:     short (no listen-only, stop bits or isolation reported)\n"
           "\n"
           "Port  RTS  DTR\n"
           "USB   on   off\n"
           "COM1  off  on\n"
           "COM2  on   off\n"
           "COM3  off  on\n"
        << QByteArray(R"({"format": "kt9-config", "version": 1, "record": "short", "baud": 19200,
            "ports": {"usb": {"rts": true, "dtr": false}, "com1": {"rts": false, "dtr": true},
                      "com2": {"rts": true, "dtr": false}, "com3": {"rts": false, "dtr": true}}})");
    // The same first three bytes, then listen-only 09 for USB and COM3, 01 for two stop bits and
    // 01 for isolated. The two rows together show what the longer record adds.
    QTest::newRow("extended record")
        << "02 05 0a 09 01 01"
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
        << QByteArray(R"({"format": "kt9-config", "version": 1, "record": "extended",
            "baud": 19200, "stopBits": 2, "isolated": true,
            "ports": {"usb": {"rts": true, "dtr": false, "listenOnly": true},
                      "com1": {"rts": false, "dtr": true, "listenOnly": false},
                      "com2": {"rts": true, "dtr": false, "listenOnly": false},
                      "com3": {"rts": false, "dtr": true, "listenOnly": true}}})");
}

void TestCtlEndToEnd::shouldPrintTheConfiguration() {
    QFETCH(QString, record);
    QFETCH(QString, text);
    QFETCH(QByteArray, json);

    // The record names 19200 baud, but the simulator still answers at the default speed: the rate
    // in the record and the speed of the line are set apart here, so get needs no --baud.
    const auto sim = startSimulator({QStringLiteral("--record"), record});
    QVERIFY(sim);
    const CtlRun asText = runCtl({QStringLiteral("get"), QStringLiteral("--port"), sim->device()});
    QCOMPARE(asText.status, 0);
    QCOMPARE(asText.out, text);
    QCOMPARE(asText.err, QString());

    const CtlRun asJson = runCtl(
        {QStringLiteral("get"), QStringLiteral("--port"), sim->device(), QStringLiteral("--json")});
    QCOMPARE(asJson.status, 0);
    QCOMPARE(asJson.err, QString());
    // Compared as parsed documents, so that spacing and the order of keys in the output do not
    // matter.
    QCOMPARE(QJsonDocument::fromJson(asJson.out.toUtf8()), QJsonDocument::fromJson(json));
}

void TestCtlEndToEnd::shouldFindTheRouterAtEachSpeed_data() {
    QTest::addColumn<int>("baud");
    // One row per speed, so a failure names the speed at which the search went wrong.
    for (const int baud : {4800, 9600, 19200, 38400, 57600, 115200})
        QTest::addRow("%d baud", baud) << baud;
}

void TestCtlEndToEnd::shouldFindTheRouterAtEachSpeed() {
    QFETCH(int, baud);
    const auto sim = startSimulator({QStringLiteral("--baud"), QString::number(baud)});
    QVERIFY(sim);

    const CtlRun run = runCtl({QStringLiteral("find"), sim->device()});
    QCOMPARE(run.status, 0);
    // A single arg() fills both places marked %2: the speed at which the router was heard and the
    // rate in its record, which agree for a simulator started with --baud.
    QCOMPARE(run.out, QStringLiteral("%1\t%2 baud\textended record\trate=%2 rts=none dtr=all "
                                     "listen=none stop-bits=1 isolated=no\n")
                          .arg(sim->device())
                          .arg(baud));
    QCOMPARE(run.err, QString());
    // Only the get command is ever sent while searching; the router heard
    // it whole only at its own speed.
    const QStringList received = commandsReceived(*sim, baud);
    // Needed for the next line to mean anything: for an empty list both counts would be 0 and
    // compare equal.
    QVERIFY(!received.isEmpty());
    QCOMPARE(received.count(kGet), received.size());
}

void TestCtlEndToEnd::shouldSearchSeveralPortsAndNameTheSilentOnes() {
    // Speeds far from each other, and one router with the short record, so that a result carried
    // over from one port to the next would show.
    const auto slow = startSimulator({QStringLiteral("--baud"), QStringLiteral("4800")});
    const auto fast = startSimulator(
        {QStringLiteral("--baud"), QStringLiteral("115200"), QStringLiteral("--short")});
    QVERIFY(slow && fast);
    PseudoTerminal silent;
    QVERIFY(silent.isValid());

    // The silent port stands between the two routers: the search has to go on past it, and the
    // results have to keep the order of the command line.
    const CtlRun run = runCtl({QStringLiteral("find"), QStringLiteral("--json"), slow->device(),
                               silent.slavePath(), fast->device()});
    QCOMPARE(run.status, 0);
    const QJsonArray found = QJsonDocument::fromJson(run.out.toUtf8()).array();
    // Checked before the elements are used, since found[1] is meant to be the second router.
    QCOMPARE(found.size(), 2);
    QCOMPARE(found[0][QLatin1String("port")].toString(), slow->device());
    QCOMPARE(found[0][QLatin1String("baud")].toInt(), 4800);
    QCOMPARE(found[1][QLatin1String("port")].toString(), fast->device());
    QCOMPARE(found[1][QLatin1String("baud")].toInt(), 115200);
    QCOMPARE(found[1][QLatin1String("config")][QLatin1String("record")].toString(),
             QStringLiteral("short"));
    // One silent port does not spoil the status while other ports have routers; it is named on
    // stderr, and stdout stays plain JSON.
    QCOMPARE(run.err, QStringLiteral("kt9ctl: no KT-9 answered on %1 at %2 baud\n")
                          .arg(silent.slavePath(), kAllSpeeds));
}

void TestCtlEndToEnd::shouldSendOnlyGetToAPortWithoutRouter() {
    // Nothing reads or answers on the master side during the run, so kt9ctl sees a port that opens
    // but stays quiet.
    PseudoTerminal silent;
    QVERIFY(silent.isValid());
    const CtlRun run = runCtl({QStringLiteral("find"), silent.slavePath()});
    // With no router found at all the status is 4, whereas the search over several ports ends with
    // 0 as soon as one has answered.
    QCOMPARE(run.status, 4);
    QCOMPARE(run.err, QStringLiteral("kt9ctl: no KT-9 answered on %1 at %2 baud\n")
                          .arg(silent.slavePath(), kAllSpeeds));
    QCOMPARE(run.out, QString());
    // Two passes over the six speeds, one get at each; kt9ctl has closed the
    // port, so everything it wrote is waiting on the master side.
    const QByteArray sent = silent.receive(1 << 16, 10s);
    QCOMPARE(sent, QByteArray(kGet.toLatin1()).repeated(12));
}

void TestCtlEndToEnd::shouldSayWhatTheSearchHeardAtEachSpeed() {
    // The simulator answers a request at a speed other than its own with
    // noise, as a router does; the terminal stays silent.
    const auto noisy = startSimulator({QStringLiteral("--baud"), QStringLiteral("4800")});
    QVERIFY(noisy);
    PseudoTerminal silent;
    QVERIFY(silent.isValid());

    const CtlRun run = runCtl(
        {QStringLiteral("find"), QStringLiteral("--verbose"), noisy->device(), silent.slavePath()});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QStringLiteral("%1\t4800 baud\textended record\trate=4800 rts=none dtr=all "
                                     "listen=none stop-bits=1 isolated=no\n")
                          .arg(noisy->device()));

    QString silentReport = QStringLiteral("%1: no answer at any speed: check the port and the "
                                          "cable\n")
                               .arg(silent.slavePath());
    // Each speed is listed twice, once per pass, because no answer ends the search early. The
    // order is that of the attempts.
    for (int pass = 0; pass < 2; ++pass)
        for (const char* baud : {"9600", "115200", "57600", "38400", "19200", "4800"})
            silentReport += QStringLiteral("  %1 baud: nothing\n").arg(QLatin1String(baud));
    silentReport += QStringLiteral("kt9ctl: no KT-9 answered on %1 at %2 baud\n")
                        .arg(silent.slavePath(), kAllSpeeds);
    // The silent port was given last, so its report ends stderr. This check also has to come
    // before the cut below, which takes away exactly that many characters.
    QVERIFY2(run.err.endsWith(silentReport), qPrintable(run.err));

    // How many bytes of noise each wrong speed heard depends on when they
    // came; what each speed heard, and the order, does not.
    static const QRegularExpression heard(QStringLiteral("\\d+ bytes without a reply"));
    const QString noisyReport = run.err.first(run.err.size() - silentReport.size());
    // Six lines and no second pass: 4800 is the last speed of the first pass, and the answer there
    // ends the search on this port.
    QCOMPARE(QString(noisyReport).replace(heard, QStringLiteral("N bytes without a reply")),
             QStringLiteral("%1: a KT-9 answered at 4800\n"
                            "  9600 baud: N bytes without a reply\n"
                            "  115200 baud: N bytes without a reply\n"
                            "  57600 baud: N bytes without a reply\n"
                            "  38400 baud: N bytes without a reply\n"
                            "  19200 baud: N bytes without a reply\n"
                            "  4800 baud: the reply\n")
                 .arg(noisy->device()));
}

void TestCtlEndToEnd::shouldSearchTheExtraPortsByDefault() {
    const auto sim = startSimulator({QStringLiteral("--baud"), QStringLiteral("38400")});
    QVERIFY(sim);
    // Only this copy gets the extra port; the environment of the test process, and so of the other
    // tests, stays as it was.
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("KT9_EXTRA_PORTS"), sim->device());

    const CtlRun listed = runCtl({QStringLiteral("ports")}, environment);
    QCOMPARE(listed.status, 0);
    // The machine's own ports come first; the extra one is listed last.
    const QStringList lines = listed.out.split(u'\n');
    // The text ends in a newline, so splitting leaves an empty string last and the extra port's
    // line just before it. With fewer than two parts the whole list is compared, as slicing would
    // reach outside it. Name and path are both the device's path here.
    QCOMPARE(lines.size() >= 2 ? lines.sliced(lines.size() - 2) : lines,
             (QStringList{QStringLiteral("%1\t%1\tKT9_EXTRA_PORTS").arg(sim->device()), {}}));

    const CtlRun found = runCtl({QStringLiteral("find")}, environment);
    QCOMPARE(found.status, 0);
    // Routers on the machine's own USB adapters, if any, are listed too.
    QVERIFY2(found.out.split(u'\n').contains(
                 QStringLiteral("%1\t38400 baud\textended record\trate=38400 rts=none dtr=all "
                                "listen=none stop-bits=1 isolated=no")
                     .arg(sim->device())),
             qPrintable(found.out));
}

void TestCtlEndToEnd::shouldAskAgainWhenJunkPrecedesTheReply() {
    // The junk is meant to spoil the first reply, so that kt9ctl has to ask again. The record
    // holds 57600 baud, with RTS on at USB and DTR on at COM1.
    const auto sim = startSimulator({QStringLiteral("--junk"), QStringLiteral("5"),
                                     QStringLiteral("--record"), QStringLiteral("04 01 02")});
    QVERIFY(sim);
    const CtlRun run = runCtl({QStringLiteral("get"), QStringLiteral("--port"), sim->device()});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QStringLiteral("Speed:      57600 baud\n"
                                     "Record:     short (no listen-only, stop bits or isolation "
                                     "reported)\n"
                                     "\n"
                                     "Port  RTS  DTR\n"
                                     "USB   on   off\n"
                                     "COM1  off  on\n"
                                     "COM2  off  off\n"
                                     "COM3  off  off\n"));
    QCOMPARE(run.err, QString());
    // Two gets from the one command. The get of commandsReceived is not among them, and it has to
    // succeed at the first try for this count to hold, which it does once the junk is over.
    QCOMPARE(commandsReceived(*sim), (QStringList{kGet, kGet}));
}

void TestCtlEndToEnd::shouldRestoreAndPrintTheDefaults() {
    const auto sim = startSimulator({});
    QVERIFY(sim);
    const QString port = sim->device();
    // Moves the router away from the factory state first; otherwise a defaults command that did
    // nothing would pass as well.
    QCOMPARE(runCtl({QStringLiteral("set"), QStringLiteral("-p"), port, QStringLiteral("rts=all"),
                     QStringLiteral("dtr=none")})
                 .status,
             0);
    const CtlRun run = runCtl({QStringLiteral("defaults"), QStringLiteral("-p"), port});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, kFactoryText);
    QCOMPARE(run.err, QString());
    // The one get belongs to set. The defaults command neither reads the router beforehand nor
    // asks for the record afterwards with a get of its own.
    QCOMPARE(commandsReceived(*sim),
             (QStringList{kGet, QStringLiteral(R"(KT9CMD\x01\x0f\x00\x00\x00\x00;)"),
                          QStringLiteral("KT9DEFAULTS;")}));
}

void TestCtlEndToEnd::shouldDescribeEveryCommand_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QString>("firstLine");
    // The row's name is the command itself. A command added to kt9ctl needs an entry here to have
    // its help checked.
    for (const char* command :
         {"ports", "find", "get", "set", "export", "apply", "defaults", "restart"})
        QTest::newRow(command) << QStringList{QLatin1String(command), QStringLiteral("--help")}
                               << QStringLiteral("Usage: kt9ctl %1").arg(QLatin1String(command));
    QTest::newRow("general help") << QStringList{QStringLiteral("--help")}
                                  << QStringLiteral("Usage: kt9ctl COMMAND [OPTIONS]");
    QTest::newRow("version") << QStringList{QStringLiteral("--version")}
                             << QStringLiteral("kt9ctl %1\n").arg(QLatin1String(kt9::kVersion));
}

void TestCtlEndToEnd::shouldDescribeEveryCommand() {
    QFETCH(QStringList, arguments);
    QFETCH(QString, firstLine);
    // No port and no simulator: help and version must work with nothing plugged in.
    const CtlRun run = runCtl(arguments);
    QCOMPARE(run.status, 0);
    QVERIFY2(run.out.startsWith(firstLine), qPrintable(run.out));
    QVERIFY(run.err.isEmpty());
}

void TestCtlEndToEnd::shouldLeaveTheRouterUnchangedWhenItsExportIsApplied_data() {
    QTest::addColumn<QString>("record");
    QTest::addColumn<QString>("saveCommand");
    QTest::addColumn<QString>("out");

    // Each byte differs from the factory record except the last, so a field lost in the export
    // would show. RTS 06 is COM1 and COM2, DTR 09 is USB and COM3, listen-only 0a is COM1 and
    // COM3, and 01 means two stop bits.
    QTest::newRow("mixed options")
        << "03 06 09 0a 01 00"
        << R"(KT9CMD\x03\x06\x09\x0a\x01\x00;)"
        << updated("rate=38400 rts=com1,com2 dtr=usb,com3 listen=com1,com3 stop-bits=2 "
                   "isolated=no");
    // The window saves this when isolation and COM3's listen-only arrive in
    // one reply; whatever a router holds, its own profile must go back.
    QTest::newRow("isolated com3 listening only")
        << "01 00 0f 08 00 01"
        << R"(KT9CMD\x01\x00\x0f\x08\x00\x01;)"
        << updated("rate=9600 rts=none dtr=all listen=com3 stop-bits=1 isolated=yes");
    // A save has six bytes even for a router with a short record; the three it does not report go
    // out as zeros. The printed line names only the three fields that the router reports back.
    QTest::newRow("short record") << "05 0f 00"
                                  << R"(KT9CMD\x05\x0f\x00\x00\x00\x00;)"
                                  << updated("rate=115200 rts=all dtr=none");
}

void TestCtlEndToEnd::shouldLeaveTheRouterUnchangedWhenItsExportIsApplied() {
    QFETCH(QString, record);
    QFETCH(QString, saveCommand);
    QFETCH(QString, out);

    const auto sim = startSimulator({QStringLiteral("--record"), record});
    QVERIFY(sim);
    const CtlRun exported =
        runCtl({QStringLiteral("export"), QStringLiteral("--port"), sim->device()});
    QCOMPARE(exported.status, 0);
    const QString profile = m_dir.filePath(QStringLiteral("router.json"));
    // What the command printed is written unchanged, as a shell's redirection would do, so the
    // test covers the exported text itself.
    QVERIFY(writeFile(profile, exported.out.toUtf8()));

    const CtlRun applied =
        runCtl({QStringLiteral("apply"), profile, QStringLiteral("--port"), sim->device()});
    QCOMPARE(applied.err, QString());
    QCOMPARE(applied.status, 0);
    QCOMPARE(applied.out, out);
    // One get from export, then one from apply before it saves. The router is asked at 9600 even
    // in the rows whose record names another rate: storing the rate it already held does not
    // change the speed it talks at.
    QCOMPARE(commandsReceived(*sim), (QStringList{kGet, kGet, saveCommand}));
    const CtlRun after =
        runCtl({QStringLiteral("export"), QStringLiteral("--port"), sim->device()});
    // Compared as text, not as parsed JSON: the same record has to export to the same characters.
    QCOMPARE(after.out, exported.out);

    // An export is a record to restore: it applies to a router in another
    // state too, and leaves that router holding exactly the same.
    const bool shortRecord = record.split(u' ').size() == 3;
    const auto other =
        startSimulator(shortRecord ? QStringList{QStringLiteral("--short")} : QStringList{});
    QVERIFY(other);
    const CtlRun restored =
        runCtl({QStringLiteral("apply"), profile, QStringLiteral("--port"), other->device()});
    QCOMPARE(restored.err, QString());
    QCOMPARE(restored.status, 0);
    QCOMPARE(restored.out, out);
    // It took the profile's rate, and talks at it now.
    const int rate = rateIn(out);
    QCOMPARE(commandsReceived(*other, rate), (QStringList{kGet, saveCommand}));
    const CtlRun otherAfter =
        runCtl({QStringLiteral("export"), QStringLiteral("--port"), other->device(),
                QStringLiteral("--baud"), QString::number(rate)});
    QCOMPARE(otherAfter.out, exported.out);
}

void TestCtlEndToEnd::shouldRefuseBadInputWithoutSendingAnything_data() {
    QTest::addColumn<QStringList>("arguments");
    QTest::addColumn<QByteArray>("profile"); // written to {file}
    // In these rows 2 stands for the command line, the values in it or the record file, 3 for a
    // port that cannot be opened, and 5 for a profile that cannot be used.
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("err"); // {file} stands for the profile's path

    const QByteArray goodProfile = R"({
  "format": "kt9-config",
  "version": 1,
  "record": "short",
  "baud": 9600,
  "ports": {
    "usb": {"rts": false, "dtr": true},
    "com1": {"rts": false, "dtr": true},
    "com2": {"rts": false, "dtr": true},
    "com3": {"rts": false, "dtr": true}
  }
}
)";
    // The placeholders are filled in by expand() when the test runs, since neither the device nor
    // the folder is known while the table is built.
    const QStringList set{"set", "--port", "{dev}"};
    const QStringList apply{"apply", "{file}", "--port", "{dev}"};

    const QString speeds = QStringLiteral("4800, 9600, 19200, 38400, 57600, 115200");
    QTest::newRow("unknown field")
        << set + QStringList{"colour=red"} << QByteArray() << 2
        << "kt9ctl: set: unknown field \"colour\"; the fields are rate, rts, dtr, listen, "
           "stop-bits, isolated\n";
    QTest::newRow("rate out of range")
        << set + QStringList{"rate=14400"} << QByteArray() << 2
        << QStringLiteral("kt9ctl: set: rate: \"14400\" is not one of %1\n").arg(speeds);
    QTest::newRow("stop bits out of range") << set + QStringList{"stop-bits=3"} << QByteArray() << 2
                                            << "kt9ctl: set: stop-bits: \"3\" is not 1 or 2\n";
    QTest::newRow("unknown port in a list")
        << set + QStringList{"rts=usb,com4"} << QByteArray() << 2
        << "kt9ctl: set: rts: \"usb,com4\" is not a list of usb, com1, com2, com3 separated by "
           "commas, or none, or all\n";
    QTest::newRow("no assignment")
        << set << QByteArray() << 2
        << "kt9ctl: set: nothing to change: give at least one FIELD=VALUE\n";
    // An invalid option value ends with a pointer to the help text, unlike an invalid FIELD=VALUE
    // above.
    QTest::newRow("unknown speed option")
        << QStringList{"get", "--port", "{dev}", "--baud", "300"} << QByteArray() << 2
        << QStringLiteral("kt9ctl: get: --baud must be one of %1\n"
                          "Try 'kt9ctl get --help'.\n")
               .arg(speeds);
    QTest::newRow("unknown command") << QStringList{"configure"} << QByteArray() << 2
                                     << "kt9ctl: unknown command \"configure\"\n"
                                        "Try 'kt9ctl --help'.\n";
    QTest::newRow("missing port")
        << QStringList{"get"} << QByteArray() << 2
        << "kt9ctl: get: no port given; use --port PORT (kt9ctl ports lists them)\n";
    QTest::newRow("missing device")
        << QStringList{"get", "--port", "/dev/kt9-no-such-device"} << QByteArray() << 3
        << "kt9ctl: Error opening /dev/kt9-no-such-device: no such device\n";
    // The profile's path is given as the port: a file that exists but is not a serial port, which
    // has to be told apart from a missing device.
    QTest::newRow("not a tty") << QStringList{"get", "--port", "{file}"} << goodProfile << 3
                               << "kt9ctl: Error opening {file}: not a serial port\n";

    QByteArray malformed = goodProfile;
    malformed.replace("\"record\": \"short\",", "\"record\": \"short\"");
    QTest::newRow("malformed json")
        << apply << malformed << 5
        << "kt9ctl: {file}: line 5: unterminated object; nothing was sent\n";
    QByteArray badSpeed = goodProfile;
    badSpeed.replace("9600", "12345");
    QTest::newRow("speed out of range in a profile")
        << apply << badSpeed << 5
        << QStringLiteral("kt9ctl: {file}: line 5, field baud: 12345 is not one of %1; nothing "
                          "was sent\n")
               .arg(speeds);
    // A 1 in place of true or false is refused and not converted, and the message gives the whole
    // path to the field, ports.com2.rts.
    QByteArray badFlag = goodProfile;
    badFlag.replace(R"("com2": {"rts": false)", R"("com2": {"rts": 1)");
    QTest::newRow("option not true or false")
        << apply << badFlag << 5
        << "kt9ctl: {file}: line 9, field ports.com2.rts: must be true or false; nothing was "
           "sent\n";
    // A misspelt key must not be skipped, or the option it was meant for would be dropped without
    // a word.
    QByteArray misspelt = goodProfile;
    misspelt.replace(R"("com1": {"rts": false, "dtr")", R"("com1": {"rts": false, "dtr_")");
    QTest::newRow("misspelt field")
        << apply << misspelt << 5
        << "kt9ctl: {file}: line 8, field ports.com1.dtr_: unknown field; the fields here are "
           "rts, dtr; nothing was sent\n";
    QByteArray newer = goodProfile;
    newer.replace("\"version\": 1", "\"version\": 2");
    QTest::newRow("newer profile version")
        << apply << newer << 5
        << "kt9ctl: {file}: line 3, field version: version 2 is not known; this program reads "
           "version 1; nothing was sent\n";
    QTest::newRow("repeat without wait")
        << QStringList{"apply", "{file}", "--port", "{dev}", "--repeat"} << goodProfile << 2
        << "kt9ctl: apply: --repeat goes with --wait\nTry 'kt9ctl apply --help'.\n";
    QTest::newRow("wait for ever and a day")
        << QStringList{"apply", "{file}", "--port", "{dev}", "--wait", "--timeout", "soon"}
        << goodProfile << 2
        << "kt9ctl: apply: --timeout must be a number of milliseconds, or of seconds followed "
           "by s\nTry 'kt9ctl apply --help'.\n";
    // The record is opened before any router is touched.
    QTest::newRow("record in a folder that is not there")
        << QStringList{"apply", "{file}", "--port", "{dev}", "--record", "{file}.d/record.csv"}
        << goodProfile << 2
        << "kt9ctl: cannot write the record {file}.d/record.csv: No such file or directory; "
           "nothing was sent\n";
    // With --wait and --repeat the refusal has to come before the waiting starts; otherwise this
    // row would not end by itself.
    QTest::newRow("record that is a folder")
        << QStringList{"apply",  "{file}",   "--port",   "{dev}",
                       "--wait", "--repeat", "--record", "/tmp"}
        << goodProfile << 2
        << "kt9ctl: cannot write the record /tmp: Is a directory; nothing was sent\n";
    // Stands for a file that opens but takes no data. The error comes from writing the header
    // line, which RecordFile::open does at once for an empty file, so set stops before it reads
    // the router.
    QTest::newRow("record that takes no bytes")
        << QStringList{"set", "--port", "{dev}", "rts=all", "--record", "/proc/version"}
        << QByteArray() << 2
        << "kt9ctl: cannot write the record /proc/version: Input/output error; nothing was sent\n";
    QTest::newRow("missing profile")
        << QStringList{"apply", "{file}.missing", "--port", "{dev}"} << goodProfile << 5
        << "kt9ctl: cannot read the profile {file}.missing: No such file or directory\n";
}

void TestCtlEndToEnd::shouldRefuseBadInputWithoutSendingAnything() {
    QFETCH(QStringList, arguments);
    QFETCH(QByteArray, profile);
    QFETCH(int, status);
    QFETCH(QString, err);

    const auto sim = startSimulator({});
    QVERIFY(sim);
    // Named after the data row, so each row has a file of its own. Rows without a profile get an
    // empty file, which their arguments do not mention.
    const QString path = m_dir.filePath(QStringLiteral("%1.json").arg(QTest::currentDataTag()));
    QVERIFY(writeFile(path, profile));

    const CtlRun run = runCtl(expand(arguments, sim->device(), path));
    QCOMPARE(run.status, status);
    QCOMPARE(run.err, err.replace(QLatin1String("{file}"), path));
    QCOMPARE(run.out, QString());
    // Not even a get may arrive, in contrast to the interlock rows of the set test, where the
    // router is read before the change is refused.
    QCOMPARE(commandsReceived(*sim), QStringList());
}

void TestCtlEndToEnd::shouldPrintTheFirmwareAnnouncedAfterARestart() {
    const auto sim = startSimulator({QStringLiteral("--firmware"), QStringLiteral("2.05b")});
    QVERIFY(sim);
    // With --wait the command stays until the restarted router announces its firmware, and prints
    // that.
    const CtlRun run = runCtl({QStringLiteral("restart"), QStringLiteral("--port"), sim->device(),
                               QStringLiteral("--wait")});
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out, QStringLiteral("Firmware: 2.05b\n"));
    // The reset is all that was sent, so the version printed came from the router's announcement
    // and not from a further question.
    QCOMPARE(commandsReceived(*sim), QStringList{QStringLiteral("KT9RESET;")});
}

void TestCtlEndToEnd::shouldWaitForTheRouterToAppear() {
    const QString link = m_dir.filePath(QStringLiteral("appearing"));
    const QString profile = m_dir.filePath(QStringLiteral("appearing.json"));
    QVERIFY(writeFile(profile, kRtsProfile));
    // Started before the simulator, so that the path given with --port does not exist yet when
    // kt9ctl is launched.
    RunningCtl ctl({QStringLiteral("apply"), profile, QStringLiteral("--port"), link,
                    QStringLiteral("--wait")});
    // The router comes once kt9ctl runs: the port appears only now.
    const auto sim = startSimulator({QStringLiteral("--link"), link});
    QVERIFY(sim);
    // No interrupt is needed: without --repeat the workshop returns after its first router.
    const CtlRun run = ctl.finish();
    // Said unless the port was there by the time kt9ctl looked.
    QVERIFY2(run.err.isEmpty() || run.err == waitingFor(link), qPrintable(run.err));
    QCOMPARE(run.status, 0);
    QCOMPARE(run.out,
             updated("rate=9600 rts=usb,com3 dtr=all listen=none stop-bits=1 isolated=no"));
    QCOMPARE(commandsReceived(*sim), (QStringList{kGet, kRtsSave}));
}

void TestCtlEndToEnd::shouldGiveUpWaitingAfterTheTimeout() {
    const QString link = m_dir.filePath(QStringLiteral("never"));
    const QString profile = m_dir.filePath(QStringLiteral("never.json"));
    QVERIFY(writeFile(profile, kRtsProfile));
    // runCtl suits this one, although the command waits: the time limit ends it, and no router has
    // to be played meanwhile.
    const CtlRun run =
        runCtl({QStringLiteral("apply"), profile, QStringLiteral("--port"), link,
                QStringLiteral("--wait"), QStringLiteral("--timeout"), QStringLiteral("1s")});
    // The port never came, so the status is the one for a port that cannot be opened, not the 4 of
    // a router that does not answer. The limit of 1000 ms is a whole number of seconds and is
    // printed as "1 s".
    QCOMPARE(run.status, 3);
    QCOMPARE(run.err, waitingFor(link) +
                          QStringLiteral("kt9ctl: %1 did not appear (waited 1 s)\n").arg(link));
    QCOMPARE(run.out, QString());
}

void TestCtlEndToEnd::shouldConfigureRoutersOneAfterAnother() {
    const QString link = m_dir.filePath(QStringLiteral("workbench"));
    const QString profile = m_dir.filePath(QStringLiteral("workbench.json"));
    QVERIFY(writeFile(profile, kRtsProfile));
    RunningCtl ctl({QStringLiteral("apply"), profile, QStringLiteral("--port"), link,
                    QStringLiteral("--wait"), QStringLiteral("--repeat")});

    // Each router is unplugged once configured: the device behind the link
    // vanishes, and the next comes at the same path.
    auto first = startSimulator({QStringLiteral("--link"), link});
    QVERIFY(first);
    // The line is printed after the save has been confirmed, so killing the simulator after this
    // cannot cut the first router's configuration short.
    QVERIFY(ctl.waitForLines(1));
    // kt9ctl holds the port, asking now and then whether the router is there.
    QVERIFY(first->waitForCommand(kRtsSave));
    // Only the first two commands are fixed. How many gets follow depends on how often kt9ctl
    // checked for the router before the test looked.
    QCOMPARE(first->commands().mid(0, 2), (QStringList{kGet, kRtsSave}));
    first->kill();
    // The second router keeps its RTS, which makes the two results differ and shows that a failure
    // neither stops the loop nor changes the line of the router before.
    const auto second = startSimulator(
        {QStringLiteral("--link"), link, QStringLiteral("--ignore"), QStringLiteral("rts")});
    QVERIFY(second);
    QVERIFY(ctl.waitForLines(2));

    const CtlRun run = ctl.interrupt();
    // Two waits are possible: for the first router and for the second. The interrupt follows the
    // second router's line while that router is still there, so there is no third.
    QVERIFY2(saidOnlyWaitingFor(run.err, link, 2), qPrintable(run.err));
    QCOMPARE(run.out, QStringLiteral("hh:mm:ss\t%1\tconfigured\n"
                                     "hh:mm:ss\t%1\tdiffers: USB RTS: sent on, router has off; "
                                     "COM3 RTS: sent on, router has off\n"
                                     "2 routers: 1 configured, 1 not configured\n")
                          .arg(link));
    QCOMPARE(run.status, 1); // the worst of the routers'
    // Asked only after kt9ctl has ended, as commandsReceived opens the port itself.
    const QStringList received = commandsReceived(*second);
    QCOMPARE(received.mid(0, 2), (QStringList{kGet, kRtsSave}));
}

void TestCtlEndToEnd::shouldCountTheRoutersBehindOneAdapter_data() {
    // Routers swapped behind one adapter that stays: the port never goes.
    QTest::addColumn<QStringList>("answers"); // to each get in turn; empty: none
    QTest::addColumn<QStringList>("heard");   // from the first get on
    QTest::addColumn<int>("routers");

    const QString factory = QStringLiteral("01000f000000");
    // The bytes of kRtsProfile as the router stores them; `factory` with the RTS mask 09. A check
    // answered with these bytes looks like the router just configured.
    const QString stored = QStringLiteral("01090f000000"); // the profile on it
    const QString silent;
    const QString get = QStringLiteral("get");
    const QString save = QStringLiteral("save ") + stored;
    // One lost reply on a noisy line is no new router.
    QTest::newRow("one reply missed after the save") << QStringList{factory, silent, stored, stored}
                                                     << QStringList{get, save, get, get, get} << 1;
    // The second get is the check after the save, and its answer differs from what was just
    // stored. That answer already serves as the read of the new router, so a save follows it
    // directly, without a get in between.
    QTest::newRow("another router answers the next check")
        << QStringList{factory, factory, stored} << QStringList{get, save, get, save, get} << 2;
    // Then the next router comes, holding what the last one was given.
    QTest::newRow("silent until taken as gone")
        << QStringList{factory, silent, silent, silent, stored, stored}
        << QStringList{get, save, get, get, get, get, save, get} << 2;
}

void TestCtlEndToEnd::shouldCountTheRoutersBehindOneAdapter() {
    QFETCH(QStringList, answers);
    QFETCH(QStringList, heard);
    QFETCH(int, routers);

    PseudoTerminal adapter;
    QVERIFY(adapter.isValid());
    const QString profile = m_dir.filePath(QStringLiteral("adapter.json"));
    QVERIFY(writeFile(profile, kRtsProfile));
    RunningCtl ctl({QStringLiteral("apply"), profile, QStringLiteral("--port"), adapter.slavePath(),
                    QStringLiteral("--wait"), QStringLiteral("--repeat")});
    RoutersOnOneAdapter played(adapter);
    // Plays the whole exchange before the printed lines are looked at; kt9ctl's output waits in
    // the pipe meanwhile.
    QVERIFY(played.play(answers));
    QVERIFY(ctl.waitForLines(routers));

    const CtlRun run = ctl.interrupt();
    // The pseudo-terminal is there from the start and stays, so no wait for the adapter is
    // announced, and in the third row the next router answers its first read.
    QCOMPARE(run.err, QString());
    QString out =
        QStringLiteral("hh:mm:ss\t%1\tconfigured\n").arg(adapter.slavePath()).repeated(routers);
    // Singular and plural have different words, so both forms of the summary are covered. The one
    // argument fills the total and the number configured, which are equal here.
    out += routers == 1
               ? QStringLiteral("1 router: 1 configured, 0 not configured\n")
               : QStringLiteral("%1 routers: %1 configured, 0 not configured\n").arg(routers);
    QCOMPARE(run.out, out);
    QCOMPARE(run.status, 0);
    // Checks after the last answer went unanswered; none was taken for a
    // router to save to.
    const QStringList sent = played.heard();
    QCOMPARE(sent.mid(0, heard.size()), heard);
    // After the expected commands only gets may follow, in any number, since kt9ctl goes on
    // checking until it is interrupted.
    QCOMPARE(sent.mid(heard.size()).filter(QStringLiteral("save")), QStringList());
}

void TestCtlEndToEnd::shouldServeEachStationOnlyFromTheAdapterInItsSocket() {
    // Two stations on serial-less adapters of one model (the cheap kind):
    // only the USB socket tells them apart, and the kernel hands out names
    // in the order the adapters come.
    FakeTtyTree tree;
    QVERIFY(tree.isValid());
    const QByteArray model = "0403:6001";
    const auto first = startSimulator({});
    const auto second = startSimulator({});
    QVERIFY(first && second);
    // The empty argument is the serial number. Model and serial are the same for both adapters,
    // which leaves the sockets 1-2 and 1-3 to tell them apart.
    QVERIFY(tree.addUsbAdapter(QStringLiteral("ttyUSB0"), QStringLiteral("1-2"), model, {},
                               first->device()));
    QVERIFY(tree.addUsbAdapter(QStringLiteral("ttyUSB1"), QStringLiteral("1-3"), model, {},
                               second->device()));
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // Points kt9ctl at the made-up tree for both the list of ports and the device files, so
    // adapters plugged into the machine play no part.
    environment.insert(QStringLiteral("KT9_SYS_CLASS_TTY"), QFile::decodeName(tree.sysClassTty()));
    environment.insert(QStringLiteral("KT9_DEV_DIR"), QFile::decodeName(tree.devDir()));
    // A value set on the machine would add ports that this test does not expect.
    environment.remove(QStringLiteral("KT9_EXTRA_PORTS"));

    const QString rtsProfile = m_dir.filePath(QStringLiteral("station1.json"));
    QVERIFY(writeFile(rtsProfile, kRtsProfile));
    const QString otherProfile = m_dir.filePath(QStringLiteral("station2.json"));
    // The opposite RTS choice: off at USB and COM3, on at COM1 and COM2, so the mask is 2 + 4 = 06
    // instead of 09. The save a router receives thus tells which station sent it.
    QVERIFY(writeFile(otherProfile,
                      QByteArray(kRtsProfile)
                          .replace(R"("com3": {"rts": true)", R"("com3": {"rts": false)")
                          .replace(R"("usb": {"rts": true)", R"("usb": {"rts": false)")
                          .replace(R"("com1": {"rts": false)", R"("com1": {"rts": true)")
                          .replace(R"("com2": {"rts": false)", R"("com2": {"rts": true)")));
    const QString otherSave = QStringLiteral(R"(KT9CMD\x01\x06\x0f\x00\x00\x00;)");
    // RunningCtl cannot be copied, hence the pointer. The lambda uses the environment by reference
    // and is called only within this test.
    const auto station = [&](const QString& profile, const QString& port) {
        return std::make_unique<RunningCtl>(
            QStringList{QStringLiteral("apply"), profile, QStringLiteral("--port"), port,
                        QStringLiteral("--wait"), QStringLiteral("--repeat")},
            environment);
    };
    const auto station1 = station(rtsProfile, QStringLiteral("ttyUSB0"));
    const auto station2 = station(otherProfile, QStringLiteral("ttyUSB1"));
    QVERIFY(station1->waitForLines(1));
    QVERIFY(station2->waitForLines(1));
    // The identity in brackets names the socket because the adapter has no serial number.
    const QString line1 =
        QStringLiteral("hh:mm:ss\tttyUSB0 (0403:6001 at USB socket 1-2)\tconfigured");
    const QString line2 =
        QStringLiteral("hh:mm:ss\tttyUSB1 (0403:6001 at USB socket 1-3)\tconfigured");
    QCOMPARE(station1->lines(), QStringList{line1});
    QCOMPARE(station2->lines(), QStringList{line2});
    QVERIFY(first->waitForCommand(kRtsSave));
    QVERIFY(second->waitForCommand(otherSave));

    // Both routers leave; the next goes into station 2's socket, and the
    // kernel gives it the first free name, the one station 1 was started on.
    QVERIFY(tree.remove(QStringLiteral("ttyUSB0")));
    QVERIFY(tree.remove(QStringLiteral("ttyUSB1")));
    first->kill();
    second->kill();
    const auto next = startSimulator({});
    QVERIFY(next);
    // The name of station 1's old adapter in the socket of station 2's. A workshop that followed
    // the name would let station 1 take it; one that follows the socket leaves it to station 2.
    QVERIFY(tree.addUsbAdapter(QStringLiteral("ttyUSB0"), QStringLiteral("1-3"), model, {},
                               next->device()));
    // Waits for a second line from either station. If the wrong one took the router, the
    // comparisons below show its line at once instead of the test running into the time limit.
    QTRY_VERIFY_WITH_TIMEOUT(station1->lines().size() > 1 || station2->lines().size() > 1,
                             kProcessTimeoutMs);
    QCOMPARE(station1->lines(), QStringList{line1});
    const QString nextLine =
        QStringLiteral("hh:mm:ss\tttyUSB0 (0403:6001 at USB socket 1-3)\tconfigured");
    QCOMPARE(station2->lines(), (QStringList{line2, nextLine}));

    const CtlRun run1 = station1->interrupt();
    // Exactly one line: station 1 started with its adapter present, lost it, and has been waiting
    // since. It names the port as given and the socket it still waits for, although ttyUSB0 now
    // exists again in another socket.
    QCOMPARE(run1.err, waitingFor(QStringLiteral("ttyUSB0 (0403:6001 at USB socket 1-2)")));
    QCOMPARE(run1.out, line1 + QStringLiteral("\n1 router: 1 configured, 0 not configured\n"));
    QCOMPARE(run1.status, 0);
    const CtlRun run2 = station2->interrupt();
    // Said unless the next adapter was there by the time the last was seen
    // gone.
    QVERIFY2(run2.err.isEmpty() ||
                 run2.err == waitingFor(QStringLiteral("ttyUSB1 (0403:6001 at USB socket 1-3)")),
             qPrintable(run2.err));
    // Only the summary carries its own newline; join() puts the others between the lines.
    QCOMPARE(run2.out, QStringList({line2, nextLine,
                                    QStringLiteral("2 routers: 2 configured, 0 not configured\n")})
                           .join(u'\n'));
    QCOMPARE(run2.status, 0);
    // Station 1 has ended: had it written to the router, the router has it.
    const QStringList received = commandsReceived(*next);
    // The new router was read once and given station 2's profile. Gets from later checks may
    // follow, so only the start is compared.
    QCOMPARE(received.mid(0, 2), (QStringList{kGet, otherSave}));
    QVERIFY2(!received.contains(kRtsSave), qPrintable(received.join(u' ')));
}

void TestCtlEndToEnd::shouldRecordEveryRouterOfTheWorkshop() {
    const QString link = m_dir.filePath(QStringLiteral("recorded"));
    const QString profile = m_dir.filePath(QStringLiteral("recorded.json"));
    const QString record = m_dir.filePath(QStringLiteral("workshop.csv"));
    QVERIFY(writeFile(profile, kRtsProfile));
    RunningCtl ctl({QStringLiteral("apply"), profile, QStringLiteral("--port"), link,
                    QStringLiteral("--wait"), QStringLiteral("--repeat"),
                    QStringLiteral("--record"), record});

    // Three routers one after the other at the same path; the second keeps
    // its RTS. Each row is in the file as soon as its router is done.
    const QList<QStringList> routers{{}, {QStringLiteral("--ignore"), QStringLiteral("rts")}, {}};
    for (qsizetype i = 0; i < routers.size(); ++i) {
        // The simulator lives for one turn of the loop, so the link path is free again when the
        // next one starts.
        auto sim = startSimulator(QStringList{QStringLiteral("--link"), link} + routers[i]);
        QVERIFY(sim);
        QVERIFY(ctl.waitForLines(i + 1));
        // The header and one row for each router so far: after the first router 2, after the third
        // 4. The count holds as soon as the line is seen, because the workshop writes the row
        // before it prints the line.
        QCOMPARE(recordRows(record).size(), i + 2);
        sim->kill();
    }
    // SIGINT here, where the other workshop tests stop it with SIGTERM; the summary and the status
    // have to be the same for both.
    const CtlRun run = ctl.interruptWithCtrlC();
    // The last router went too: the workshop may be waiting for a fourth.
    QVERIFY2(saidOnlyWaitingFor(run.err, link, 4), qPrintable(run.err));
    QCOMPARE(run.status, 1); // the worst of the routers': one kept its RTS
    QVERIFY2(run.out.endsWith(QLatin1String("3 routers: 2 configured, 1 not configured\n")),
             qPrintable(run.out));

    const QString kept = QStringLiteral("router kept 2 options: USB RTS: sent on, router has off; "
                                        "COM3 RTS: sent on, router has off");
    // The columns in order. The adapter is empty because a simulator's pseudo-terminal has no
    // identity beyond its path, and "read" differs from "stored" by the RTS mask alone.
    const QStringList configured{"time",        link,      "",           "9600",
                                 kFactoryWords, kRtsWords, "configured", profile};
    // The second router ignored RTS, the only thing the profile changes, so what it stored equals
    // what was read, and the verdict lists both options.
    QStringList keptRow = configured;
    keptRow[5] = kFactoryWords;
    keptRow[6] = kept;
    QCOMPARE(recordRows(record),
             (QList<QStringList>{kRecordHeader, configured, keptRow, configured}));
}

void TestCtlEndToEnd::shouldRecordASingleApplyAndSet() {
    const auto sim = startSimulator({QStringLiteral("--ignore"), QStringLiteral("dtr")});
    QVERIFY(sim);
    PseudoTerminal silent;
    QVERIFY(silent.isValid());
    const QString profile = m_dir.filePath(QStringLiteral("single.json"));
    QVERIFY(writeFile(profile, kRtsProfile));
    const QString record = m_dir.filePath(QStringLiteral("single.csv"));
    const QStringList recordOption{QStringLiteral("--record"), record};

    // The simulator ignores DTR, yet this succeeds: the profile asks for DTR on every port, which
    // the router has already, so nothing it reports differs from what was sent.
    const CtlRun applied = runCtl(
        QStringList{QStringLiteral("apply"), profile, QStringLiteral("--port"), sim->device()} +
        recordOption);
    QCOMPARE(applied.status, 0);
    // Now DTR matters. RTS goes off as asked, but the router keeps DTR on where USB, COM2 and COM3
    // were to lose it. COM1 was to stay on and is no difference, so three options are kept.
    const CtlRun set =
        runCtl(QStringList{QStringLiteral("set"), QStringLiteral("--port"), sim->device(),
                           QStringLiteral("rts=none"), QStringLiteral("dtr=com1")} +
               recordOption);
    QCOMPARE(set.status, 1);
    // A set that got no answer to its read is recorded too, as a row with neither speed nor
    // configuration.
    const CtlRun unanswered = runCtl(QStringList{QStringLiteral("set"), QStringLiteral("--port"),
                                                 silent.slavePath(), QStringLiteral("rts=all")} +
                                     recordOption);
    QCOMPARE(unanswered.status, 4);
    // A search that hears no router is a row as well.
    const CtlRun searched =
        runCtl(QStringList{QStringLiteral("set"), QStringLiteral("--port"), silent.slavePath(),
                           QStringLiteral("--auto"), QStringLiteral("rts=all")} +
               recordOption);
    QCOMPARE(searched.status, 4);

    // Four separate runs wrote to this file, and there is one header: later runs found the file
    // not empty. For set, the last column holds the assignments in place of a profile path,
    // without options such as --auto.
    QCOMPARE(
        recordRows(record),
        (QList<QStringList>{
            kRecordHeader,
            {"time", sim->device(), "", "9600", kFactoryWords, kRtsWords, "configured", profile},
            {"time", sim->device(), "", "9600", kRtsWords, kFactoryWords,
             "router kept 3 options: USB DTR: sent off, router has on; COM2 DTR: sent off, "
             "router has on; COM3 DTR: sent off, router has on",
             "set rts=none dtr=com1"},
            {"time", silent.slavePath(), "", "", "", "", "no answer", "set rts=all"},
            {"time", silent.slavePath(), "", "", "", "", "no answer", "set rts=all"}}));
}

void TestCtlEndToEnd::shouldMeanTheSameByAnInterruptInEveryCommand_data() {
    // What the test plays on the adapter, in order: "get" (a get arrives,
    // unanswered), "answer" (the factory record), "save" (the save
    // arrives), "update" (the router stores it and says so), "line" (the
    // workshop prints a router's line), "^C".
    QTest::addColumn<QStringList>("command"); // {dev}, {profile}
    QTest::addColumn<QStringList>("script");
    QTest::addColumn<int>("status");
    QTest::addColumn<QString>("out"); // {dev}: the adapter
    QTest::addColumn<QString>("err");
    QTest::addColumn<QStringList>("verdicts"); // of the record's rows

    const QStringList get{"get", "--port", "{dev}"};
    const QStringList set{"set", "--port", "{dev}", "rts=usb,com3"};
    const QStringList apply{"apply", "{profile}", "--port", "{dev}"};
    const QStringList workshop = apply + QStringList{"--wait", "--repeat"};
    // Used by set and by both forms of apply. Plain get has other words, since it had nothing to
    // send in any case.
    const QString noneAnswered =
        QStringLiteral("kt9ctl: interrupted: nothing was sent (no KT-9 had answered on {dev})\n");
    const QString updatedRts = QStringLiteral("Configuration updated: %1\n").arg(kRtsWords);
    // set also names each option it changed.
    const QString setRts =
        updatedRts + QStringLiteral("  USB RTS: off -> on\n  COM3 RTS: off -> on\n");
    // The interrupt does not shorten the wait: the message names the full time that a save is
    // given to be confirmed.
    const QString unconfirmed =
        QStringLiteral("kt9ctl: the configuration was sent, but the KT-9 on {dev} did not "
                       "confirm it within 3000 ms; read it back with kt9ctl get\n");
    const QString oneConfigured = QStringLiteral("hh:mm:ss\t{dev}\tconfigured\n"
                                                 "1 router: 1 configured, 0 not configured\n");
    const QStringList saved{"get", "answer", "save", "update"};

    QTest::newRow("get, before the read answered")
        << get << QStringList{"get", "^C"} << 4 << QString()
        << "kt9ctl: interrupted: no KT-9 had answered on {dev}\n"
        << QStringList();
    // The interrupted set still leaves a row, with the reason for sending nothing. The workshop
    // rows below leave none when no router had answered.
    QTest::newRow("set, before the read answered")
        << set << QStringList{"get", "^C"} << 4 << QString() << noneAnswered
        << QStringList{"not sent: interrupted"};
    // A save already sent is given its time to answer, and its verdict
    // stands.
    QTest::newRow("set, after the save was sent")
        << set << QStringList{"get", "answer", "save", "^C", "update"} << 0 << setRts << QString()
        << QStringList{"configured"};
    // As above but without the "update" step. The save was sent and may have been stored, so the
    // verdict is "no answer" and the message suggests reading the router back.
    QTest::newRow("set, after a save that goes unanswered")
        << set << QStringList{"get", "answer", "save", "^C"} << 4 << QString() << unconfirmed
        << QStringList{"no answer"};
    QTest::newRow("apply, before the read answered")
        << apply << QStringList{"get", "^C"} << 4 << QString() << noneAnswered
        << QStringList{"not sent: interrupted"};
    QTest::newRow("apply, after the save was sent")
        << apply << QStringList{"get", "answer", "save", "^C", "update"} << 0 << updatedRts
        << QString() << QStringList{"configured"};
    // Starting with "^C" makes the test pass a path that does not exist, so the workshop is
    // waiting for an adapter when the interrupt comes.
    QTest::newRow("workshop, waiting for the adapter")
        << workshop << QStringList{"^C"} << 4 << QString() << waitingFor("{dev}") + noneAnswered
        << QStringList();
    // No waiting line here: it is printed only after a read has gone unanswered, and the interrupt
    // arrives during the first one.
    QTest::newRow("workshop, on a silent device")
        << workshop << QStringList{"get", "^C"} << 4 << QString() << noneAnswered << QStringList();
    // Each read unanswered asks again; the wait is said once.
    QTest::newRow("workshop, on a silent device asked three times")
        << workshop << QStringList{"get", "get", "get", "^C"} << 4 << QString()
        << "kt9ctl: waiting for a KT-9 on {dev} (Ctrl+C to stop)\n" + noneAnswered << QStringList();
    // Ending with 0 and a printed line shows that a router under way is finished first, and the
    // interrupt takes effect after that.
    QTest::newRow("workshop, after the save was sent")
        << workshop << QStringList{"get", "answer", "save", "^C", "update"} << 0 << oneConfigured
        << QString() << QStringList{"configured"};
    // Once a router is done, an interrupt is the normal way to end the workshop: the status is
    // that of the routers, and nothing is said on stderr.
    QTest::newRow("workshop, between routers")
        << workshop << saved + QStringList{"line", "^C"} << 0 << oneConfigured << QString()
        << QStringList{"configured"};
    // The router went silent (three checks missed): the next one is read.
    QTest::newRow("workshop, during the next router's read after one was configured")
        << workshop << saved + QStringList{"line", "get", "get", "get", "get", "^C"} << 0
        << oneConfigured << QString() << QStringList{"configured"};
}

void TestCtlEndToEnd::shouldMeanTheSameByAnInterruptInEveryCommand() {
    QFETCH(QStringList, command);
    QFETCH(QStringList, script);
    QFETCH(int, status);
    QFETCH(QString, out);
    QFETCH(QString, err);
    QFETCH(QStringList, verdicts);

    PseudoTerminal adapter;
    QVERIFY(adapter.isValid());
    // A script that begins with the interrupt stands for an adapter that is not there; any other
    // begins with a get that has to arrive on the pseudo-terminal.
    const bool plugged = script.first() != QLatin1String("^C");
    const QString port =
        plugged ? adapter.slavePath() : m_dir.filePath(QStringLiteral("not-yet-plugged"));
    const QString profile = m_dir.filePath(QStringLiteral("interrupted.json"));
    QVERIFY(writeFile(profile, kRtsProfile));
    // A record of its own for each row: the file is appended to, so a shared one would mix in the
    // verdicts of earlier rows.
    const QString record = m_dir.filePath(
        QStringLiteral("interrupted-%1.csv").arg(QString::number(qHash(QTest::currentDataTag()))));
    QStringList arguments;
    for (const QString& argument : command)
        arguments << QString(argument)
                         .replace(QLatin1String("{dev}"), port)
                         .replace(QLatin1String("{profile}"), profile);
    // Plain get changes nothing and is run without a record, so its row expects no verdicts.
    if (command.first() != QLatin1String("get"))
        arguments << QStringLiteral("--record") << record;
    RunningCtl ctl(arguments);

    // Thirteen bytes in all: six of "KT9CMD", six of record, and the semicolon.
    const QByteArray save = QByteArray("KT9CMD") + QByteArray::fromHex("01090f000000") + ';';
    qsizetype lines = 0;
    // The steps that receive or wait for a line hold the script until kt9ctl has got that far, so
    // the interrupt falls at the intended point and not at one that depends on the machine's
    // speed.
    for (const QString& step : script) {
        if (step == QLatin1String("get")) {
            QCOMPARE(adapter.receive(kGet.size(), 30s), kGet.toLatin1());
        } else if (step == QLatin1String("answer")) {
            // The factory record, from which the profile and rts=usb,com3 lead to the same save.
            QVERIFY(
                adapter.send(QByteArray("KT9CONFIG") + QByteArray::fromHex("01000f000000") + ';'));
        } else if (step == QLatin1String("save")) {
            QCOMPARE(adapter.receive(save.size(), 30s), save);
        } else if (step == QLatin1String("update")) {
            // Leaves out the six bytes of "KT9CMD", so the reply carries back the very record that
            // was sent, semicolon included.
            QVERIFY(adapter.send(QByteArray("KT9UPDATE") + save.sliced(6)));
        } else if (step == QLatin1String("line")) {
            // Counts up with each "line" step, since waitForLines looks at everything printed
            // since the start.
            QVERIFY(ctl.waitForLines(++lines));
        } else {
            // The remaining step is "^C". ctrlC() does not wait for the end, which lets an
            // "update" step follow it.
            QVERIFY(ctl.ctrlC());
        }
    }
    const CtlRun run = ctl.finish();
    QCOMPARE(run.status, status);
    QCOMPARE(run.out, out.replace(QLatin1String("{dev}"), port));
    QCOMPARE(run.err, err.replace(QLatin1String("{dev}"), port));
    // Nothing more reached the router after the interrupt: gets at most.
    QCOMPARE(adapter.receive(1 << 16, 1s).replace(kGet.toLatin1(), QByteArray()), QByteArray());
    QStringList recorded;
    // Column 6 is the verdict; value() gives an empty string for a row that is too short instead
    // of failing. The header row is dropped before.
    for (const QStringList& row : recordRows(record).mid(1))
        recorded << row.value(6);
    QCOMPARE(recorded, verdicts);
}

void TestCtlEndToEnd::shouldNameTheSpeedOfARouterThatAnswersLate_data() {
    QTest::addColumn<int>("delay");
    // Late enough that its answer to one speed's request comes while the
    // search already tries the next.
    QTest::newRow("100 ms") << 100;
    QTest::newRow("300 ms") << 300;
}

void TestCtlEndToEnd::shouldNameTheSpeedOfARouterThatAnswersLate() {
    QFETCH(int, delay);
    const auto sim = startSimulator({QStringLiteral("--delay"), QString::number(delay)});
    QVERIFY(sim);
    // A late answer must be credited to 9600, the speed at which the router heard the request, and
    // not to the speed the search had moved on to.
    const CtlRun found = runCtl({QStringLiteral("find"), sim->device()});
    QCOMPARE(found.err, QString());
    QCOMPARE(found.status, 0);
    QCOMPARE(
        found.out,
        QStringLiteral("%1\t9600 baud\textended record\t%2\n").arg(sim->device(), kFactoryWords));

    // The save goes out at the speed found by the search, so a wrong speed would show as a missing
    // answer here.
    const CtlRun set = runCtl({QStringLiteral("set"), QStringLiteral("--port"), sim->device(),
                               QStringLiteral("--auto"), QStringLiteral("stop-bits=2")});
    QCOMPARE(set.err, QString());
    QCOMPARE(set.status, 0);
    QCOMPARE(set.out, changed("rate=9600 rts=none dtr=all listen=none stop-bits=2 isolated=no",
                              {QStringLiteral("stop bits: 1 -> 2")}));
    QVERIFY(sim->waitForCommand(QStringLiteral(R"(KT9CMD\x01\x00\x0f\x00\x01\x00;)")));

    // The workshop searches the same way.
    const QString profile = m_dir.filePath(QStringLiteral("late.json"));
    QVERIFY(writeFile(profile, kRtsProfile));
    // The profile asks for one stop bit, so this also takes back the change made by set just
    // above.
    const CtlRun applied =
        runCtl({QStringLiteral("apply"), profile, QStringLiteral("--port"), sim->device(),
                QStringLiteral("--auto"), QStringLiteral("--wait")});
    QCOMPARE(applied.err, QString());
    QCOMPARE(applied.status, 0);
    QCOMPARE(applied.out,
             updated("rate=9600 rts=usb,com3 dtr=all listen=none stop-bits=1 isolated=no"));
    QVERIFY(sim->waitForCommand(kRtsSave));
}

void TestCtlEndToEnd::shouldSearchOnPastASpeedThePortRefuses() {
    // The port refuses 57600, tried before the router's 4800.
    const auto sim = startSimulator({QStringLiteral("--baud"), QStringLiteral("4800")});
    QVERIFY(sim);
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    // The path of the library comes from the environment of the test run. It is loaded into kt9ctl
    // alone, as only the commands below get this environment.
    environment.insert(QStringLiteral("LD_PRELOAD"),
                       qEnvironmentVariable("KT9_REFUSED_SPEED_PRELOAD"));
    environment.insert(QStringLiteral("KT9_REFUSED_BAUD"), QStringLiteral("57600"));
    // A sanitizer's runtime wants to be loaded first; this one only wraps
    // tcsetattr.
    environment.insert(QStringLiteral("ASAN_OPTIONS"),
                       environment.value(QStringLiteral("ASAN_OPTIONS")) +
                           QStringLiteral(":verify_asan_link_order=0"));

    const CtlRun found =
        runCtl({QStringLiteral("find"), QStringLiteral("--verbose"), sim->device()}, environment);
    QCOMPARE(found.status, 0);
    // A simulator started with --baud also names that rate in its record, so the factory words are
    // changed in a copy.
    QCOMPARE(found.out, QStringLiteral("%1\t4800 baud\textended record\t%2\n")
                            .arg(sim->device(), QString(kFactoryWords)
                                                    .replace(QLatin1String("rate=9600"),
                                                             QLatin1String("rate=4800"))));
    // Looked for anywhere in the report, since the noise heard at the other speeds varies from run
    // to run.
    QVERIFY2(found.err.contains(QStringLiteral("  57600 baud: the port could not be set to it\n")),
             qPrintable(found.err));

    // Without --verbose the refused speed is not mentioned: the router was found, so stderr stays
    // empty and the status is 0.
    const CtlRun got = runCtl(
        {QStringLiteral("get"), QStringLiteral("--port"), sim->device(), QStringLiteral("--auto")},
        environment);
    QCOMPARE(got.err, QString());
    QCOMPARE(got.status, 0);
    QCOMPARE(got.out,
             QString(kFactoryText).replace(QLatin1String("9600 baud"), QLatin1String("4800 baud")));
}

// Runs the tests under a QCoreApplication, without a display; QProcess and QTest::qWait need its
// event loop. The class is declared in a source file, so the code that moc generates for it has to
// be included below.
QTEST_GUILESS_MAIN(TestCtlEndToEnd)
#include "tst_ctl_endtoend.moc"
