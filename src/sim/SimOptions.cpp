/*
 * Turns the command line into a SimOptions, refusing values the simulator cannot play.
 * parseCommandLine() declares the options, lets Qt split the arguments, then checks each value in
 * turn and stores it; the first bad one ends the work with a message. Records in hex and lists of
 * field names have parsers of their own, which return nullopt on bad input and hand back the
 * detail for that message.
 */
#include "SimOptions.h"

#include "RouterWords.h"

#include <QCommandLineParser>
#include <algorithm>
#include <array>

namespace kt9::sim {

namespace {

// Both limits are inclusive: 4096 junk bytes and a delay of 60000 ms are still accepted.
constexpr int kMaxJunk = 4096;
constexpr int kMaxDelayMs = 60'000;

struct FieldName {
    const char* name;
    RecordField field;
};
// The names --ignore accepts. The help text and the error message for --ignore spell out the same
// list by hand, so a new entry has to be added there too.
constexpr std::array kFieldNames{
    FieldName{"rate", RecordField::Rate},
    FieldName{"rts", RecordField::Rts},
    FieldName{"dtr", RecordField::Dtr},
    FieldName{"listen", RecordField::Listen},
    FieldName{"stop-bits", RecordField::StopBits},
    FieldName{"isolated", RecordField::Isolated},
};

// Each value may be one name or a comma list of them.
std::optional<RecordFields> parseFields(const QStringList& values, QString* unknown) {
    // Starts at zero, so without any --ignore the result is a valid empty set. That differs from
    // nullopt, which means a name was not recognised.
    RecordFields fields = 0;
    for (const QString& value : values) {
        // Empty parts are skipped and names are trimmed when compared, so "rts,, dtr" selects two
        // fields.
        for (const QString& name : value.split(u',', Qt::SkipEmptyParts)) {
            const auto match = std::find_if(kFieldNames.cbegin(), kFieldNames.cend(),
                                            [&name](const FieldName& entry) {
                                                return name.trimmed() == QLatin1String(entry.name);
                                            });
            if (match == kFieldNames.cend()) {
                *unknown = name;
                return std::nullopt;
            }
            // Or-ing the bits makes a repeated name harmless.
            fields |= static_cast<RecordFields>(match->field);
        }
    }
    return fields;
}
// The short form holds rate index, RTS and DTR; the full one adds listen-only, stop bits and
// isolated. No other length is a record.
constexpr qsizetype kShortRecordBytes = 3;
constexpr qsizetype kFullRecordBytes = 6;

void fail(QString* error, const QString& text) {
    // The caller may pass null when only the result matters.
    if (error)
        *error = text;
}

const QString kHelpDescription = QStringLiteral(
    "Simulates a KT-9 serial router on a pseudo-terminal, for the configuration tool's\n"
    "tests and for work without a router on the desk.\n"
    "\n"
    "The first line on standard output is the device to open (e.g. /dev/pts/7).\n"
    "The router answers KT9GET; KT9CMD<6 bytes>; KT9DEFAULTS; KT9RESET; and FA;\n"
    "and ignores anything else. If the port is set to another speed than the\n"
    "router's, every byte received is answered with a byte of noise, and a reply\n"
    "that arrives while the port is at another speed than the one it was sent at\n"
    "arrives as noise. After answering a save that changes the rate, and after\n"
    "KT9DEFAULTS;, the router talks at the rate its record now holds.\n"
    "\n"
    "After KT9RESET; the router stays silent for --restart-ms, then announces\n"
    "KT9VER<firmware>; - at once if the port is open, otherwise as soon as the\n"
    "port is next opened, so that a tool that lets go of the port after the\n"
    "reset still sees the version when it opens the port again.\n"
    "\n"
    "Example: kt9sim --link /tmp/kt9 --log -   then open /tmp/kt9 at 9600 baud.");

} // namespace

// Reads a record typed as hex, with spaces, colons or dashes wherever the user likes. "01:00:0f"
// becomes the digits "01000f", six of them, so three bytes: rate index 1, RTS 00, DTR 0f, with
// extended left false. `error` is written only on failure.
std::optional<ConfigRecord> parseRecordHex(QStringView text, QString* error) {
    QString digits;
    for (const QChar c : text) {
        if (c != u' ' && c != u':' && c != u'-')
            digits.append(c);
    }
    const bool hexOnly = std::all_of(digits.cbegin(), digits.cend(), [](QChar c) {
        return c.isDigit() || (c.toLower() >= u'a' && c.toLower() <= u'f');
    });
    const qsizetype count = digits.size() / 2;
    // The parity test is needed because the division rounds down: seven digits would otherwise
    // pass as three bytes. Empty text gives a count of 0 and is refused as well.
    if (!hexOnly || digits.size() % 2 != 0 ||
        (count != kShortRecordBytes && count != kFullRecordBytes)) {
        fail(
            error,
            QStringLiteral("a record is 6 hex bytes (or 3 for a short one), not \"%1\"").arg(text));
        return std::nullopt;
    }
    const QByteArray bytes = QByteArray::fromHex(digits.toLatin1());
    // Replies end at the terminator, so this value inside a record would cut the reply short for
    // the reader. The test is on decoded bytes, not on the text: "03 b0 0f" has 3 and b side by
    // side but is accepted.
    if (bytes.contains(kTerminator)) {
        fail(error, QStringLiteral("a record byte cannot be 3b, the terminator"));
        return std::nullopt;
    }
    ConfigRecord record;
    record.rateIndex = static_cast<quint8>(bytes[0]);
    record.rtsMask = static_cast<quint8>(bytes[1]);
    record.dtrMask = static_cast<quint8>(bytes[2]);
    // For a short record the last three fields keep the values a new ConfigRecord has.
    record.extended = count == kFullRecordBytes;
    if (record.extended) {
        record.listenMask = static_cast<quint8>(bytes[3]);
        record.stopBits = static_cast<quint8>(bytes[4]);
        const auto isolated = static_cast<quint8>(bytes[5]);
        // The record holds this byte as a bool, so a value such as 02 could not be reported back
        // as given.
        if (isolated > 1) {
            fail(error, QStringLiteral("the isolated byte is 00 or 01"));
            return std::nullopt;
        }
        record.isolated = isolated == 1;
    }
    return record;
}

// Returns an empty string on success and the message to show otherwise. Values are stored as they
// pass their checks, so after an error `options` is partly filled and should not be used.
QString parseCommandLine(const QStringList& arguments, SimOptions& options) {
    QCommandLineParser parser;
    parser.setApplicationDescription(kHelpDescription);
    parser.addHelpOption();
    parser.addVersionOption();
    // The default is given as text, so a missing option goes through the same check below as a
    // typed one. The speeds named here appear again in the error message.
    const QCommandLineOption baud(
        QStringLiteral("baud"),
        QStringLiteral("Speed the router starts at, and the rate in its record: "
                       "4800, 9600, 19200, 38400, 57600 or 115200 "
                       "(default 9600)."),
        QStringLiteral("speed"), QString::number(kFallbackSpeed));
    const QCommandLineOption shortRecord(
        QStringLiteral("short"),
        QStringLiteral("Report the short record (rate, RTS, DTR only), like older firmware."));
    const QCommandLineOption record(
        QStringLiteral("record"),
        QStringLiteral("Start and default record as hex bytes: rate index, RTS, DTR, "
                       "listen-only, stop bits, isolated (default 01 00 0f 00 00 00). "
                       "Three bytes imply --short."),
        QStringLiteral("hex"));
    const QCommandLineOption firmware(
        QStringLiteral("firmware"),
        QStringLiteral("Firmware version announced after a restart (default %1).")
            .arg(QLatin1String(kDefaultFirmware)),
        QStringLiteral("text"), QLatin1String(kDefaultFirmware));
    const QCommandLineOption restart(
        QStringLiteral("restart-ms"),
        QStringLiteral("How long a restart stays silent, in ms (default %1).")
            .arg(kDefaultRestartTime.count()),
        QStringLiteral("ms"), QString::number(kDefaultRestartTime.count()));
    const QCommandLineOption junk(
        QStringLiteral("junk"),
        QStringLiteral("Send N junk bytes before the next configuration reply (once)."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption link(
        QStringLiteral("link"),
        QStringLiteral("Make a symlink at PATH to the device; removed on exit. An existing "
                       "symlink is replaced."),
        QStringLiteral("path"));
    const QCommandLineOption log(
        QStringLiteral("log"),
        QStringLiteral("Log each command received, and events on lines starting with \"# \", "
                       "to FILE (\"-\" for standard output)."),
        QStringLiteral("file"));
    const QCommandLineOption ignore(
        QStringLiteral("ignore"),
        QStringLiteral("On a save, keep the old value of FIELD (rate, rts, dtr, listen, "
                       "stop-bits or isolated) and store the rest; the update reply shows what "
                       "was kept. Repeat the option or give a comma list."),
        QStringLiteral("field"));
    const QCommandLineOption delay(
        QStringLiteral("delay"),
        QStringLiteral("Send each reply MS milliseconds after the command that asks for it, in "
                       "order (default 0)."),
        QStringLiteral("ms"), QStringLiteral("0"));
    const QCommandLineOption silent(
        QStringLiteral("silent"),
        QStringLiteral("Answer nothing, like a port with no router behind it; what the PC "
                       "sends is still logged."));
    const QCommandLineOption loseUpdates(
        QStringLiteral("lose-updates"),
        QStringLiteral("Store the first N saves but send no update for them, as if the replies "
                       "were lost on the line (default 0)."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption quietDefaults(
        QStringLiteral("quiet-defaults"),
        QStringLiteral("Restore the defaults on KT9DEFAULTS; without answering, as a router "
                       "may: the PC learns them only by reading the configuration."));
    parser.addOptions({baud, shortRecord, record, firmware, restart, junk, ignore, delay,
                       loseUpdates, silent, quietDefaults, link, log});
    // Qt ends the program itself here for --help, --version and unknown options, so the code below
    // sees only options declared above.
    parser.process(arguments);

    bool ok = false;
    const int speed = parser.value(baud).toInt(&ok);
    // Text that is no number and a speed without a rate index both end up as nullopt and share one
    // message. The index is kept because the record stores that, not the speed.
    const auto speedIndex = ok ? rateIndexOf(speed) : std::nullopt;
    if (!speedIndex)
        return QStringLiteral("--baud must be one of 4800, 9600, 19200, 38400, 57600, 115200");
    options.router.baud = speed;

    options.router.shortRecord = parser.isSet(shortRecord);
    // The record has to be stored before the rate index is set further down, since this assignment
    // replaces all its fields. With --baud 19200 and a --record starting with 01, the index for
    // 19200 wins over the 01.
    if (parser.isSet(record)) {
        QString error;
        const auto parsed = parseRecordHex(parser.value(record), &error);
        if (!parsed)
            return QStringLiteral("--record: %1").arg(error);
        options.router.defaults = *parsed;
        if (!parsed->extended)
            options.router.shortRecord = true;
    }
    // A router reports the rate it talks at. Without --baud a --record keeps
    // its rate byte as given, so a test can play a router whose record and
    // line disagree until a save or Defaults moves it.
    if (parser.isSet(baud) || !parser.isSet(record))
        options.router.defaults.rateIndex = *speedIndex;

    // Converted first, so the test for ';' looks at the same bytes the announcement will send. A
    // ';' among them would end the announcement early.
    options.router.firmware = parser.value(firmware).toLatin1();
    if (options.router.firmware.contains(kTerminator))
        return QStringLiteral("--firmware cannot contain ';'");

    // 0 is accepted: the restart then ends at the model's next call, while bytes behind the reset
    // in the same read are still dropped.
    const int restartMs = parser.value(restart).toInt(&ok);
    if (!ok || restartMs < 0)
        return QStringLiteral("--restart-ms must be a number of milliseconds");
    options.router.restartTime = std::chrono::milliseconds(restartMs);

    // Kept outside the router settings, because the model takes it through
    // setJunkBeforeNextConfig() and uses it up on one reply.
    options.junk = parser.value(junk).toInt(&ok);
    if (!ok || options.junk < 0 || options.junk > kMaxJunk)
        return QStringLiteral("--junk must be between 0 and %1").arg(kMaxJunk);

    QString unknownField;
    // Each use of the option gives one value, so "--ignore rts --ignore dtr,listen" comes in as
    // two values and yields three fields.
    const auto ignored = parseFields(parser.values(ignore), &unknownField);
    if (!ignored)
        return QStringLiteral("--ignore: unknown field \"%1\"; use rate, rts, dtr, listen, "
                              "stop-bits or isolated")
            .arg(unknownField);
    options.router.ignoredFields = *ignored;

    const int delayMs = parser.value(delay).toInt(&ok);
    if (!ok || delayMs < 0 || delayMs > kMaxDelayMs)
        return QStringLiteral("--delay must be between 0 and %1 ms").arg(kMaxDelayMs);
    options.router.replyDelay = std::chrono::milliseconds(delayMs);

    // With 2, the first two saves are stored without an answer and the third is answered.
    options.router.lostUpdates = parser.value(loseUpdates).toInt(&ok);
    if (!ok || options.router.lostUpdates < 0)
        return QStringLiteral("--lose-updates must be a number of saves");

    options.router.silent = parser.isSet(silent);
    // Negated because the option names the exception, while the setting is on by default.
    options.router.answerDefaults = !parser.isSet(quietDefaults);
    options.linkPath = parser.value(link);
    // Empty when the option is missing, which SimLog::open() takes as no logging and not as an
    // error.
    options.logTarget = parser.value(log);
    return {};
}

} // namespace kt9::sim
