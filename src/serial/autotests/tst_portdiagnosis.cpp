// Why a path cannot be opened, in words, and that a failed open leaves
// nothing behind and never hangs.
#include "PortDiagnosis.h"
#include "SerialLink.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <cerrno>
#include <sys/stat.h>

using kt9::PortDiagnosis;
using kt9::PortProblem;
using kt9::SerialLink;

namespace {

// Longer than the 4096 bytes Linux allows for a whole path, so the system refuses it with
// ENAMETOOLONG whatever is on the disk.
constexpr qsizetype kOverlongPathLength = 5000;

// Counts the entries of /proc/self/fd, one for each open descriptor of this process. QDir::System
// is needed because many entries point to sockets, pipes or devices, which a plain listing leaves
// out. Listing the directory can itself use a descriptor, in both calls alike, so only the
// difference between two counts means anything.
int openDescriptorCount() {
    return int(QDir(QStringLiteral("/proc/self/fd"))
                   .entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)
                   .size());
}

} // namespace

// Two kinds of test share this class: three feed made-up errors and holders straight to the
// diagnosis functions and need no device, and the last opens real paths through SerialLink. A
// function ending in _data fills the table for the test of the same name, which Qt Test then runs
// once per row.
class TestPortDiagnosis : public QObject {
    Q_OBJECT
  private slots:
    void systemErrorsReadAsReasons_data();
    void systemErrorsReadAsReasons();
    void holdersAreNamedWithTheWayOut_data();
    void holdersAreNamedWithTheWayOut();
    void windowsErrorsReadAsReasons_data();
    void windowsErrorsReadAsReasons();
    void unopenablePathsStayClosed_data();
    void unopenablePathsStayClosed();
};

// The group shows up in the reason only for a denied permission. The other rows pass it as well,
// to prove that it does not leak into their words.
void TestPortDiagnosis::systemErrorsReadAsReasons_data() {
    QTest::addColumn<int>("errorNumber");
    QTest::addColumn<QString>("group");
    QTest::addColumn<PortProblem>("problem");
    QTest::addColumn<QString>("reason");
    const QString dialout = QStringLiteral("dialout");
    const QString joinDialout =
        QStringLiteral("permission denied: add your user to the group dialout and log in again");
    QTest::newRow("missing") << ENOENT << dialout << PortProblem::Missing
                             << QStringLiteral("no such device");
    // ENXIO means that the node exists but no hardware answers behind it. For the user that is the
    // same as a missing node, so both rows expect the same problem and the same words.
    QTest::newRow("hardware gone")
        << ENXIO << dialout << PortProblem::Missing << QStringLiteral("no such device");
    QTest::newRow("permission, group known")
        << EACCES << dialout << PortProblem::PermissionDenied << joinDialout;
    // With no group name there is nothing to join, so the advice is left off and the reason ends
    // after "permission denied".
    QTest::newRow("permission, group unknown")
        << EACCES << QString() << PortProblem::PermissionDenied
        << QStringLiteral("permission denied");
    // A terminal that another program has switched to exclusive use refuses further opens with
    // EBUSY.
    QTest::newRow("exclusive open by another")
        << EBUSY << dialout << PortProblem::Busy << QStringLiteral("in use");
    QTest::newRow("not a terminal")
        << ENOTTY << dialout << PortProblem::NotSerial << QStringLiteral("not a serial port");
    // Errors without a wording of their own fall under Other and use the system's text with a
    // small first letter: "Too many levels of symbolic links" becomes "too many levels of symbolic
    // links". This row and the next therefore depend on the C library's English messages.
    QTest::newRow("link loop") << ELOOP << dialout << PortProblem::Other
                               << QStringLiteral("too many levels of symbolic links");
    QTest::newRow("name too long")
        << ENAMETOOLONG << dialout << PortProblem::Other << QStringLiteral("file name too long");
}

void TestPortDiagnosis::systemErrorsReadAsReasons() {
    QFETCH(int, errorNumber);
    QFETCH(QString, group);
    QFETCH(PortProblem, problem);
    QFETCH(QString, reason);
    const PortDiagnosis diagnosis = kt9::diagnoseOpenError(errorNumber, group);
    QCOMPARE(diagnosis.problem, problem);
    QCOMPARE(diagnosis.reason, reason);
}

// The diagnosis is built while the table is filled and is itself the column, so the test function
// has only to compare it.
void TestPortDiagnosis::holdersAreNamedWithTheWayOut_data() {
    QTest::addColumn<PortDiagnosis>("diagnosis");
    QTest::addColumn<QString>("reason");
    // The placeholders take the vendor and product id as four small hex digits with leading zeros
    // kept: 0x0403 must read 0403, because udev compares the attribute as text.
    const QString keepOff = QStringLiteral(
        "keep it off the port with the udev rule ATTRS{idVendor}==\"%1\", "
        "ATTRS{idProduct}==\"%2\", ENV{ID_MM_DEVICE_IGNORE}=\"1\" in /etc/udev/rules.d, or "
        "stop ModemManager");
    QTest::newRow("ModemManager seen on a CH340")
        << kt9::inUseByModemManager(812, 0x1a86, 0x7523, kt9::Certainty::Seen)
        << QStringLiteral("in use by ModemManager (pid 812): ") +
               keepOff.arg(QStringLiteral("1a86"), QStringLiteral("7523"));
    // Certainty changes only the opening words: Seen gives "in use by ModemManager", Likely gives
    // "in use, likely by ModemManager". The pid and the udev advice stay the same.
    QTest::newRow("ModemManager running while an FTDI adapter is held exclusively")
        << kt9::inUseByModemManager(812, 0x0403, 0x6001, kt9::Certainty::Likely)
        << QStringLiteral("in use, likely by ModemManager (pid 812): ") +
               keepOff.arg(QStringLiteral("0403"), QStringLiteral("6001"));
    QTest::newRow("lock file of a process that cannot be looked at")
        << kt9::lockedBy(QStringLiteral("/run/lock/LCK..ttyUSB0"), 4242, QStringLiteral("minicom"))
        << QStringLiteral("in use: the lock file /run/lock/LCK..ttyUSB0 names pid 4242 (minicom)");
    // The process is gone but its file still blocks the port, so this counts as Busy too. The
    // reason names the owner and the command that removes the file.
    QTest::newRow("stale lock file that only its owner may remove")
        << kt9::lockLeftBehind(QStringLiteral("/var/lock/LCK..ttyUSB0"), 4242,
                               QStringLiteral("root"))
        << QStringLiteral("locked: the lock file /var/lock/LCK..ttyUSB0 was left behind by pid "
                          "4242, which is gone; removing it needs its owner, root (sudo rm "
                          "/var/lock/LCK..ttyUSB0)");
    // An empty process name drops the brackets as well: the text ends in "pid 4242", not in "pid
    // 4242 ()".
    QTest::newRow("lock file of a process whose name cannot be read")
        << kt9::lockedBy(QStringLiteral("/run/lock/LCK..ttyUSB0"), 4242, QString())
        << QStringLiteral("in use: the lock file /run/lock/LCK..ttyUSB0 names pid 4242");
}

void TestPortDiagnosis::holdersAreNamedWithTheWayOut() {
    QFETCH(PortDiagnosis, diagnosis);
    QFETCH(QString, reason);
    QCOMPARE(diagnosis.problem, PortProblem::Busy);
    QCOMPARE(diagnosis.reason, reason);
}

// The codes as winerror.h numbers them; a COM port is held by one program
// at a time, so a denied access is another program holding it.
void TestPortDiagnosis::windowsErrorsReadAsReasons_data() {
    // The codes below are wrapped in quint32 because Qt Test wants the exact column type: a bare 2
    // is an int and would not match this column.
    QTest::addColumn<quint32>("errorCode");
    QTest::addColumn<PortProblem>("problem");
    QTest::addColumn<QString>("reason");
    const QString missing = QStringLiteral("no such device");
    QTest::newRow("ERROR_FILE_NOT_FOUND: no such COM port")
        << quint32(2) << PortProblem::Missing << missing;
    QTest::newRow("ERROR_PATH_NOT_FOUND") << quint32(3) << PortProblem::Missing << missing;
    QTest::newRow("ERROR_INVALID_NAME: not a port name")
        << quint32(123) << PortProblem::Missing << missing;
    QTest::newRow("ERROR_DEVICE_REMOVED: adapter unplugged")
        << quint32(1617) << PortProblem::Missing << missing;
    QTest::newRow("ERROR_ACCESS_DENIED: held by another program")
        << quint32(5) << PortProblem::Busy << QStringLiteral("in use");
    QTest::newRow("ERROR_SHARING_VIOLATION")
        << quint32(32) << PortProblem::Busy << QStringLiteral("in use");
    QTest::newRow("ERROR_NOT_SUPPORTED: a device that is no serial port")
        << quint32(50) << PortProblem::NotSerial << QStringLiteral("not a serial port");
    QTest::newRow("ERROR_GEN_FAILURE: the system's own words")
        << quint32(31) << PortProblem::Other
        << QStringLiteral("a device attached to the system is not functioning.");
}

// The system's message is passed in as a fixed text, so the test needs no Windows. All rows get
// it, but only the Other row may show it, with the line end cut off and the first letter made
// small; the full stop stays.
void TestPortDiagnosis::windowsErrorsReadAsReasons() {
    QFETCH(quint32, errorCode);
    QFETCH(PortProblem, problem);
    QFETCH(QString, reason);
    const PortDiagnosis diagnosis = kt9::diagnoseWindowsError(
        errorCode, QStringLiteral("A device attached to the system is not functioning.\r\n"));
    QCOMPARE(diagnosis.problem, problem);
    QCOMPARE(diagnosis.reason, reason);
}

// A row carries only the kind of path, since the path itself lies in a temporary directory that
// the test makes anew for each row.
void TestPortDiagnosis::unopenablePathsStayClosed_data() {
    QTest::addColumn<QString>("kind");
    QTest::addColumn<PortProblem>("problem");
    QTest::addColumn<QString>("reason");
    const QString notSerial = QStringLiteral("not a serial port");
    QTest::newRow("directory") << "directory" << PortProblem::NotSerial << notSerial;
    QTest::newRow("regular file") << "file" << PortProblem::NotSerial << notSerial;
    // Opening a FIFO would block until a writer comes: this row hangs if
    // the type is not checked first.
    QTest::newRow("FIFO") << "fifo" << PortProblem::NotSerial << notSerial;
    // A character device just as a serial port is, so looking at the file type alone would let it
    // through; it has to be found out as no terminal.
    QTest::newRow("/dev/null") << "null" << PortProblem::NotSerial << notSerial;
    QTest::newRow("dangling link")
        << "dangling" << PortProblem::Missing << QStringLiteral("no such device");
    QTest::newRow("link loop") << "loop" << PortProblem::Other
                               << QStringLiteral("too many levels of symbolic links");
    QTest::newRow("5,000-character path")
        << "long" << PortProblem::Other << QStringLiteral("file name too long");
    QTest::newRow("missing") << "missing" << PortProblem::Missing
                             << QStringLiteral("no such device");
}

// Builds the path for the row's kind, tries to open it and checks that the link stays closed,
// gives the right reason and holds no descriptor. The kind "missing" matches no branch below, so
// its path is simply never created.
void TestPortDiagnosis::unopenablePathsStayClosed() {
    QFETCH(QString, kind);
    QFETCH(PortProblem, problem);
    QFETCH(QString, reason);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString path = dir.filePath(QStringLiteral("port"));
    QByteArray device = QFile::encodeName(path);
    if (kind == QLatin1String("directory")) {
        QVERIFY(QDir().mkdir(path));
    } else if (kind == QLatin1String("file")) {
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        QVERIFY(file.write("KT9GET;") == 7);
    } else if (kind == QLatin1String("fifo")) {
        QCOMPARE(::mkfifo(device.constData(), 0600), 0);
    } else if (kind == QLatin1String("null")) {
        device = "/dev/null";
    } else if (kind == QLatin1String("dangling")) {
        // The first argument is the target: "port" points to "gone", which does not exist.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), path));
    } else if (kind == QLatin1String("loop")) {
        // "port" points to "other" and "other" back to "port", so following either goes round
        // until the system gives up with ELOOP.
        QVERIFY(QFile::link(dir.filePath(QStringLiteral("other")), path));
        QVERIFY(QFile::link(path, dir.filePath(QStringLiteral("other"))));
    } else if (kind == QLatin1String("long")) {
        // "port" does not exist here either, yet the expected error is not the one for a missing
        // file: the length of the whole path is checked before any part of it is looked up.
        device += '/';
        device += QByteArray(kOverlongPathLength, 'x');
    }
    // Taken after the paths are prepared and before the link exists. The second count comes while
    // the link is still alive, so a descriptor that only its destructor would close is noticed
    // too.
    const int descriptorsBefore = openDescriptorCount();

    SerialLink link;
    QVERIFY(!link.open(device));

    QVERIFY(!link.isActive());
    QCOMPARE(link.problem(), problem);
    QCOMPARE(link.reason(), reason);
    // The message must show the path as it was given, decoded back from the file system's
    // encoding, followed by the same reason that reason() returns.
    QCOMPARE(
        link.errorString(),
        QStringLiteral("Cannot open serial port %1: %2").arg(QFile::decodeName(device), reason));
    QCOMPARE(openDescriptorCount(), descriptorsBefore);
    // An empty optional means that no port is open, which differs from an open port with no bytes
    // waiting.
    QVERIFY(!link.readAll().has_value());
}

// Runs the tests under a QCoreApplication, so no display is needed.
QTEST_GUILESS_MAIN(TestPortDiagnosis)
#include "tst_portdiagnosis.moc"
