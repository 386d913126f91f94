/*
 * Turns the arguments of kt9ctl into one call of a command function and gives back the exit
 * status. The table in commands() drives everything: each row holds a command's help texts,
 * accepted options, function and exit statuses. runCommandLine finds the row by the first word,
 * and runCommand builds a parser from it, checks the values and fills an Invocation for the row's
 * function. Usage errors found here return before that function is called. Both kinds of help are
 * written from the same rows.
 */
#include "CommandLine.h"

#include "Commands.h"
#include "Console.h"
#include "ExitStatus.h"
#include "ProfileFile.h"
#include "RouterWords.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <functional>
#include <optional>

namespace kt9::ctl {

namespace {

// The exit statuses a command can return, besides 0 and 2.
enum Status : unsigned {
    // These are bits for the table, not the exit numbers themselves: PortStatus stands for 3 and
    // InterruptStatus for 130, as exitStatuses() spells out. A new one needs its text there and
    // its place in allExitStatuses().
    NotStoredStatus = 1u << 0,
    PortStatus = 1u << 1,
    NoRouterStatus = 1u << 2,
    ProfileStatus = 1u << 3,
    InterruptStatus = 1u << 4,
    RefusedChangeStatus = 1u << 5, // 2 also for a change the router cannot take
};

enum Option : unsigned {
    // A bit decides both whether runCommand offers an option and whether it reads its value. Some
    // stand for a group of options that go together.
    PortOption = 1u << 0,
    BaudOptions = 1u << 1, // --baud and --auto
    JsonOption = 1u << 2,
    AllOption = 1u << 3,
    // This bit and WorkshopOptions both bring an option named --wait, with different help. A row
    // may have one of them, not both, as a parser refuses a second option of the same name.
    WaitOption = 1u << 4, // restart --wait
    // Needed next to WorkshopOptions as well: that bit only swaps the help text of --timeout,
    // while this one makes its value be read.
    TimeoutOption = 1u << 5,
    WorkshopOptions = 1u << 6, // apply --wait [--repeat]
    VerboseOption = 1u << 7,
    RecordOption = 1u << 8, // set, apply: --record FILE
};

// Rows are filled by position, so the order of these fields must match the table. The texts are
// string literals, which outlive every use of the pointers.
struct CommandInfo {
    const char* name;
    const char* synopsis;
    const char* description;
    unsigned options;
    const char* positionalName; // nullptr: none
    const char* positionalHelp;
    // Gets the checked Invocation. Its return value becomes the exit status unchanged.
    std::function<int(const Invocation&)> run;
    // Used for the help text only. It does not limit what the function may return, so the two must
    // be kept in step by hand.
    unsigned statuses;
};

// Built on the first call and kept until the program ends, so references to its rows stay valid.
// The general help lists the commands in this order.
const QList<CommandInfo>& commands() {
    static const QList<CommandInfo> list{
        {"ports", "ports [--json]",
         "Lists the serial ports the window would list, KT9_EXTRA_PORTS entries included, with "
         "the USB maker, product and serial number where known.",
         JsonOption, nullptr, nullptr, runPorts, 0},
        {"find", "find [PORT...] [--all] [--json] [--verbose]",
         "Looks for KT-9 routers at the six speeds, on several ports at once, sending only "
         "KT9GET;. Without PORT it searches the USB adapters and the KT9_EXTRA_PORTS entries; "
         "built-in UARTs only with --all. Prints port, speed and record of each router found. "
         "With --verbose it also says on stderr, port by port, what each speed heard (nothing, "
         "bytes without a reply, framing errors, the reply) and what that suggests.",
         JsonOption | AllOption | VerboseOption, "ports",
         "Ports to search (paths or names from kt9ctl ports).", runFind,
         PortStatus | NoRouterStatus},
        {"get", "get --port PORT [--baud N | --auto] [--json]",
         "Prints the router's configuration: speed, stop bits, isolation and the four ports.",
         PortOption | BaudOptions | JsonOption | TimeoutOption, nullptr, nullptr, runGet,
         PortStatus | NoRouterStatus | InterruptStatus},
        {"export", "export --port PORT [--baud N | --auto] > router.kt9.json",
         "Writes the router's configuration as a JSON profile, for kt9ctl apply.",
         PortOption | BaudOptions | TimeoutOption, nullptr, nullptr, runExport,
         PortStatus | NoRouterStatus | InterruptStatus},
        {"set", "set --port PORT [--baud N | --auto] [--record FILE.csv] FIELD=VALUE...",
         "Changes the named fields, keeps the others, saves and checks that the router stored "
         "exactly what was sent. Fields: rate=4800..115200, rts=PORTS, dtr=PORTS, "
         "listen=PORTS, stop-bits=1|2, isolated=yes|no, where PORTS is a comma-separated list "
         "of usb, com1, com2, com3, or none, or all; the ports not listed have the option "
         "turned off. COM3 cannot listen only while isolated, and a router reporting the short "
         "record has no listen-only, stop-bits or isolation option: such a change is refused "
         "and nothing is sent. Prints the configuration stored, then each option that changed "
         "(\"COM2 RTS: on -> off\").",
         PortOption | BaudOptions | TimeoutOption | RecordOption, "assignments",
         "FIELD=VALUE changes.", runSet,
         NotStoredStatus | PortStatus | NoRouterStatus | InterruptStatus | RefusedChangeStatus},
        {"apply",
         "apply FILE|- --port PORT [--baud N | --auto] [--wait [--repeat] [--timeout MS]] "
         "[--record FILE.csv]",
         "Saves a JSON profile (as kt9ctl export writes it) to the router and checks that the "
         "router stored it; - reads it from standard input. A file over %1 KiB, one that does "
         "not end within %2 ms (a device, a FIFO left open) or a malformed one is refused, "
         "naming the limit or the line and field, before anything is sent; so is a profile "
         "asking for listen-only, two stop bits or isolation of a router reporting the short "
         "record. With --wait it first waits for PORT to appear and a router to answer there; "
         "with --repeat it then waits for that router to go and for the next one, printing a "
         "line per router: the time, the port with its adapter, and configured, differs: ... or "
         "not configured: ..., separated by tabs, until Ctrl+C or SIGTERM prints a summary. "
         "The exit status is the worst of the routers' (the highest), 130 only when Ctrl+C "
         "cut short a router that had answered. With --record it appends a row per router to "
         "a CSV file: time, port, adapter, speed, the configuration read and the one stored, "
         "the verdict and the profile.",
         PortOption | BaudOptions | TimeoutOption | WorkshopOptions | RecordOption, "file",
         "The profile, or - for standard input.", runApply,
         NotStoredStatus | PortStatus | NoRouterStatus | ProfileStatus | InterruptStatus |
             RefusedChangeStatus},
        {"defaults", "defaults --port PORT [--baud N | --auto] [--json]",
         "Makes the router restore its default configuration and prints it. A router need "
         "not answer the command: kt9ctl then reads the configuration back, prints it and says "
         "on stderr that the command went unanswered; only when nothing answers that either "
         "does it fail.",
         PortOption | BaudOptions | JsonOption | TimeoutOption, nullptr, nullptr, runDefaults,
         PortStatus | NoRouterStatus | InterruptStatus},
        {"restart", "restart --port PORT [--baud N | --auto] [--wait]",
         "Restarts the router and releases the port. With --wait, opens the port again and "
         "prints the firmware version the router announces.",
         PortOption | BaudOptions | WaitOption | TimeoutOption, nullptr, nullptr, runRestart,
         PortStatus | NoRouterStatus},
    };
    return list;
}

// A description broken into lines for an 80-column terminal.
QString wrapped(const QString& text, qsizetype width = 78) {
    QString out;
    qsizetype lineLength = 0;
    // Spaces alone separate words, and several in a row count as one, so the text should be a
    // single paragraph without line breaks of its own.
    for (const QString& word : text.split(u' ', Qt::SkipEmptyParts)) {
        // The 1 is the space before the word. At width 78 a line of 70 still takes a word of 7,
        // while one of 8 would make 79 and starts a new line. A word longer than the width gets a
        // line to itself, since an empty line is not broken.
        if (lineLength > 0 && lineLength + 1 + word.size() > width) {
            out += u'\n';
            lineLength = 0;
        } else if (lineLength > 0) {
            out += u' ';
            ++lineLength;
        }
        out += word;
        lineLength += word.size();
    }
    return out;
}

// "2000" and "2000ms" are milliseconds, "90s" seconds.
std::optional<std::chrono::milliseconds> parseDuration(const QString& text) {
    QString digits = text.trimmed();
    qint64 scale = 1;
    // "ms" has to be tried first: "2000ms" also ends in 's', and taking only that off would leave
    // "2000m", which is no number.
    if (digits.endsWith(QLatin1String("ms"))) {
        digits.chop(2);
    } else if (digits.endsWith(u's')) {
        digits.chop(1);
        scale = 1000;
    }
    bool ok = false;
    const qint64 value = digits.toLongLong(&ok);
    // Starting with a 64-bit factor keeps the product, 31536000000, from overflowing an int.
    constexpr qint64 kLongestMs = qint64(365) * 24 * 3600 * 1000; // a year: beyond any wait
    // The limit is divided instead of the value multiplied, so a huge number is refused before it
    // could overflow. With seconds the largest value taken is 31536000. Zero and negative times
    // are refused as well.
    if (!ok || value <= 0 || value > kLongestMs / scale)
        return std::nullopt;
    // "90s" arrives here as 90 with a scale of 1000 and gives 90000 ms.
    return std::chrono::milliseconds(value * scale);
}

// The exit statuses a command can return, as its help lists them; all of
// them for the general help.
QString exitStatuses(unsigned statuses, bool recordOption) {
    QStringList items{QStringLiteral("0 success")};
    if (statuses & NotStoredStatus)
        items << QStringLiteral("1 the router did not store what was sent");
    // Status 2 has several causes but one entry, so its text is put together first. It is listed
    // for every command, as any of them can be called wrongly.
    QString usage = QStringLiteral("2 usage error");
    if (recordOption)
        usage += QStringLiteral(", a record file that cannot be written");
    if (statuses & RefusedChangeStatus)
        usage += QStringLiteral(", or a change the router cannot take");
    items << usage;
    if (statuses & PortStatus)
        items << QStringLiteral("3 the port could not be opened");
    if (statuses & NoRouterStatus)
        items << QStringLiteral("4 no router answered");
    if (statuses & ProfileStatus)
        items << QStringLiteral("5 the profile cannot be read, is malformed or out of range");
    if (statuses & InterruptStatus)
        items << QStringLiteral("130 interrupted while a router was read (nothing was sent to it)");
    // The entries are joined before wrapping, so lines break at words and not at entries.
    return wrapped(QStringLiteral("Exit status: %1.").arg(items.join(QStringLiteral("; ")))) +
           u'\n';
}

QString allExitStatuses() {
    // Every Status bit is named here by hand. One left out would be missing from the general help,
    // though the command's own help would show it.
    return exitStatuses(NotStoredStatus | PortStatus | NoRouterStatus | ProfileStatus |
                            InterruptStatus | RefusedChangeStatus,
                        true);
}

QString generalHelp() {
    QString text = QStringLiteral("Usage: kt9ctl COMMAND [OPTIONS]\n"
                                  "Configures KT-9 serial routers from scripts.\n\n"
                                  "Commands:\n");
    // Only the synopsis goes in here. The longer description is left to the command's own help.
    for (const CommandInfo& info : commands())
        text += QStringLiteral("  kt9ctl %1\n").arg(QLatin1String(info.synopsis));
    text += QStringLiteral("\n'kt9ctl COMMAND --help' or 'kt9ctl help COMMAND' describes a "
                           "command; --version prints the version.\n");
    text += allExitStatuses();
    return text;
}

// The command is empty when none was recognised; the message then has no prefix and the hint names
// the general help. For "get" the hint reads 'kt9ctl get --help'. The status is returned so that
// callers can report and leave in one statement.
int usageError(const QString& command, const QString& message) {
    printError(command.isEmpty() ? message : QStringLiteral("%1: %2").arg(command, message));
    std::fprintf(stderr, "Try 'kt9ctl %s--help'.\n",
                 command.isEmpty() ? "" : qPrintable(command + u' '));
    return UsageError;
}

int runCommand(const CommandInfo& info, const QStringList& arguments) {
    const QString name = QLatin1String(info.name);
    QCommandLineParser parser;
    // The first arg() fills %1 with the size and the second %2 with the time. Descriptions without
    // these marks skip that step, since arg() warns when there is nothing to replace.
    QString description = QString::fromUtf8(info.description);
    // The limits a profile is read under, where the description names them.
    if (description.contains(QLatin1String("%1")))
        description = description.arg(kLargestProfile / 1024).arg(kProfileReadTime.count());
    parser.setApplicationDescription(wrapped(description));
    // All options are made here for every command, but the parser knows only those added further
    // down. Any other option is then an error.
    const QCommandLineOption help({QStringLiteral("h"), QStringLiteral("help")},
                                  QStringLiteral("Describes this command."));
    const QCommandLineOption port({QStringLiteral("p"), QStringLiteral("port")},
                                  QStringLiteral("The serial port: a path, or a name from "
                                                 "kt9ctl ports."),
                                  QStringLiteral("PORT"));
    const QCommandLineOption baud(
        QStringLiteral("baud"),
        QStringLiteral("The speed to talk at: %1 (default 9600).").arg(speedList()),
        QStringLiteral("N"));
    const QCommandLineOption autoBaud(QStringLiteral("auto"),
                                      QStringLiteral("Find the router's speed first."));
    const QCommandLineOption json(QStringLiteral("json"), QStringLiteral("Print JSON."));
    const QCommandLineOption all(QStringLiteral("all"),
                                 QStringLiteral("Search the built-in UARTs too."));
    const QCommandLineOption wait(QStringLiteral("wait"),
                                  QStringLiteral("Wait for the router to come back and print "
                                                 "its firmware version."));
    const QCommandLineOption timeout(
        QStringLiteral("timeout"),
        QStringLiteral("How long to wait for a reply, in ms (default %1; 5s for seconds).")
            .arg(kAnswerTime.count()),
        QStringLiteral("MS"));
    // Shares its name with the option of restart above, so only one of the two may be added to a
    // parser.
    const QCommandLineOption waitForRouter(
        QStringLiteral("wait"),
        QStringLiteral("Wait for the port to appear and a router to answer there, for ever "
                       "unless --timeout limits it."));
    const QCommandLineOption repeat(
        QStringLiteral("repeat"),
        QStringLiteral("With --wait: then wait for the router to go, and serve the next one."));
    // The text names %1 twice, and the single arg() fills both places with the usual reply time.
    const QCommandLineOption waitLimit(
        QStringLiteral("timeout"),
        QStringLiteral("How long to wait for a reply, in ms (default %1; 5s for seconds). "
                       "With --wait, instead how long to wait for a router to answer, in ms "
                       "(90s for seconds): from the start, and with --repeat from each "
                       "router's going; each reply is then still given %1 ms.")
            .arg(kAnswerTime.count()),
        QStringLiteral("MS"));
    const QCommandLineOption record(
        QStringLiteral("record"),
        QStringLiteral("Append a row per router to this CSV file (a header first when the "
                       "file is new): time, port, adapter, speed, the configuration read and "
                       "the one stored, the verdict and the profile."),
        QStringLiteral("FILE.csv"));
    const QCommandLineOption verbose(
        QStringLiteral("verbose"),
        QStringLiteral("Say what was heard at each speed of each port."));
    parser.addOption(help);
    if (info.options & PortOption)
        parser.addOption(port);
    if (info.options & BaudOptions) {
        parser.addOption(baud);
        parser.addOption(autoBaud);
    }
    if (info.options & JsonOption)
        parser.addOption(json);
    if (info.options & AllOption)
        parser.addOption(all);
    if (info.options & WaitOption)
        parser.addOption(wait);
    // The else matters: apply has both bits, and without it --timeout would be added twice under
    // one name.
    if (info.options & WorkshopOptions) {
        parser.addOption(waitForRouter);
        parser.addOption(repeat);
        parser.addOption(waitLimit);
    } else if (info.options & TimeoutOption) {
        parser.addOption(timeout);
    }
    if (info.options & VerboseOption)
        parser.addOption(verbose);
    if (info.options & RecordOption)
        parser.addOption(record);
    if (info.positionalName)
        parser.addPositionalArgument(QLatin1String(info.positionalName),
                                     QLatin1String(info.positionalHelp));

    // parse() reports a mistake back, where process() would print its own message and end the
    // program. The first argument is skipped as the program name.
    if (!parser.parse(arguments))
        return usageError(name, parser.errorText());
    // Help comes before any value is checked, so it is shown even when the other arguments make no
    // sense.
    if (parser.isSet(help)) {
        // Qt's first line names the program by its path; ours names the command.
        const QString text = parser.helpText();
        // The text after the first line break is kept, which drops Qt's usage line. The exit
        // statuses are added by hand, as the parser knows nothing of them.
        printResult(QStringLiteral("Usage: kt9ctl %1\n\n%2\n%3")
                        .arg(QLatin1String(info.synopsis),
                             text.sliced(text.indexOf(u'\n') + 1).trimmed() + u'\n',
                             exitStatuses(info.statuses, info.options & RecordOption)));
        return Success;
    }

    Invocation invocation;
    invocation.command = name;
    invocation.positional = parser.positionalArguments();
    // Without this check a stray word would go unnoticed by commands that take none. The others
    // get their words as given.
    if (!info.positionalName && !invocation.positional.isEmpty())
        return usageError(
            name, QStringLiteral("unexpected argument \"%1\"").arg(invocation.positional.first()));
    // A missing --port is no error at this point: portText just keeps its initial value.
    if (info.options & PortOption && parser.isSet(port)) {
        invocation.portText = parser.value(port);
    }
    if (info.options & BaudOptions) {
        invocation.autoBaud = parser.isSet(autoBaud);
        if (parser.isSet(baud)) {
            // Checked before the number is read, so giving both is reported as such even when the
            // speed is wrong too.
            if (invocation.autoBaud)
                return usageError(name, QStringLiteral("--baud and --auto exclude each other"));
            bool ok = false;
            const qint64 value = parser.value(baud).toLongLong(&ok);
            // The value must be one of the listed speeds before it is narrowed to 32 bits below. A
            // text that is no number fails in the same way.
            if (!ok || !rateIndexOf(value))
                return usageError(name,
                                  QStringLiteral("--baud must be one of %1").arg(speedList()));
            invocation.baud = qint32(value);
        }
    }
    // The bit is tested first because Qt warns when asked about an option the parser was not
    // given. & binds tighter than &&, so no parentheses are needed.
    invocation.json = info.options & JsonOption && parser.isSet(json);
    invocation.all = info.options & AllOption && parser.isSet(all);
    invocation.verbose = info.options & VerboseOption && parser.isSet(verbose);
    if (info.options & RecordOption && parser.isSet(record)) {
        invocation.recordPath = parser.value(record);
        // An empty value, as in --record "", counts as set, so it has to be refused separately.
        if (invocation.recordPath.isEmpty())
            return usageError(name, QStringLiteral("--record needs a file name"));
    }
    if (info.options & WaitOption)
        invocation.wait = parser.isSet(wait);
    if (info.options & WorkshopOptions) {
        invocation.wait = parser.isSet(waitForRouter);
        invocation.repeat = parser.isSet(repeat);
        // Repeating means waiting for the next router, so it is refused alone instead of being
        // ignored.
        if (invocation.repeat && !invocation.wait)
            return usageError(name, QStringLiteral("--repeat goes with --wait"));
    }
    // Asked for by name because two option objects are called --timeout and only one of them was
    // added.
    if (info.options & TimeoutOption && parser.isSet(QStringLiteral("timeout"))) {
        const auto duration = parseDuration(parser.value(QStringLiteral("timeout")));
        if (!duration)
            return usageError(name, QStringLiteral("--timeout must be a number of milliseconds, "
                                                   "or of seconds followed by s"));
        // Relies on wait having been set above. "apply --wait --timeout 90s" limits the wait for a
        // router to 90000 ms and leaves the reply time alone, while "apply --timeout 5s" sets the
        // reply time to 5000 ms. For restart --wait it stays the reply time, as that command lacks
        // WorkshopOptions.
        if (invocation.wait && info.options & WorkshopOptions)
            invocation.waitLimit = duration;
        else
            invocation.timeout = *duration;
    }
    return info.run(invocation);
}

} // namespace

int runCommandLine(const QStringList& arguments) {
    // The first argument is the program itself, so fewer than two means that no command was given.
    // That is a usage error, and the help goes to stderr. Help that was asked for returns Success
    // instead.
    if (arguments.size() < 2) {
        std::fputs(qPrintable(generalHelp()), stderr);
        return UsageError;
    }
    const QString first = arguments.at(1);
    // "help get" is turned into "get --help", so both print the same text. Words after the command
    // name are ignored. A bare "help" has no third argument to read and falls through to the
    // general help.
    if (first == QLatin1String("help") && arguments.size() > 2) {
        for (const CommandInfo& info : commands()) {
            if (arguments.at(2) == QLatin1String(info.name))
                return runCommand(info, {arguments.first(), QStringLiteral("--help")});
        }
        return usageError({}, QStringLiteral("unknown command \"%1\"").arg(arguments.at(2)));
    }
    if (first == QLatin1String("--help") || first == QLatin1String("-h") ||
        first == QLatin1String("help")) {
        printResult(generalHelp());
        return Success;
    }
    if (first == QLatin1String("--version") || first == QLatin1String("-v")) {
        printResult(QStringLiteral("kt9ctl %1\n").arg(QCoreApplication::applicationVersion()));
        return Success;
    }
    // The command word is taken out and the program name kept: "kt9ctl get --json" reaches the
    // parser as "kt9ctl --json". Left in, the word would count as a positional argument.
    for (const CommandInfo& info : commands()) {
        if (first == QLatin1String(info.name))
            return runCommand(info, QStringList{arguments.first()} + arguments.sliced(2));
    }
    // The command has to come first. "kt9ctl --json get" ends here with "--json" as the unknown
    // command.
    return usageError({}, QStringLiteral("unknown command \"%1\"").arg(first));
}

} // namespace kt9::ctl
