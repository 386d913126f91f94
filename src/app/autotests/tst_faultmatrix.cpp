// Faults of the device and of the path, met by the real window: the program
// lives on, the port is released or never taken, the caption and the reason
// say what happened, and no descriptor or lock file stays behind.
#include "DialogCloser.h"
#include "LockFiles.h"
#include "PseudoTerminal.h"
#include "SimulatorProcess.h"
#include "WindowFixture.h"
#include "widgets/EditableComboBox.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <sys/fsuid.h>
#include <sys/stat.h>
#include <unistd.h>

using kt9::test::DialogCloser;
using kt9::test::locksHeldBy;
using kt9::test::PseudoTerminal;
using kt9::test::SimulatorProcess;
using kt9::test::WindowFixture;
using namespace std::chrono_literals;

namespace {

constexpr int kTimeoutMs = 10000;
constexpr qsizetype kLongPathLength = 5000;
constexpr uid_t kUnprivilegedUser = 65534; // nobody

const QString kDisabled = QStringLiteral("Disabled");
const QString kDisableEntry = QStringLiteral("Disable");
const QString kNotSerial = QStringLiteral("not a serial port");
const QString kNoSuchDevice = QStringLiteral("no such device");

qint64 self() {
    return QCoreApplication::applicationPid();
}

// While it lives, files are opened as an unprivileged user would open them:
// the file system checks this thread against the owner and the mode again.
class UnprivilegedFiles {
  public:
    UnprivilegedFiles() : m_previous(uid_t(::setfsuid(kUnprivilegedUser))) {}
    ~UnprivilegedFiles() { ::setfsuid(m_previous); }
    UnprivilegedFiles(const UnprivilegedFiles&) = delete;
    UnprivilegedFiles& operator=(const UnprivilegedFiles&) = delete;
    [[nodiscard]] static bool inEffect() {
        return uid_t(::setfsuid(uid_t(-1))) == kUnprivilegedUser;
    }

  private:
    uid_t m_previous;
};

enum class Vanish { Idle, Searching, AutoSweep, DuringSave };

} // namespace

Q_DECLARE_METATYPE(Vanish)

class FaultMatrixTest : public QObject {
    Q_OBJECT
  private slots:
    void init() { QVERIFY(locksHeldBy(self()).isEmpty()); }
    void cleanup() { QCOMPARE(locksHeldBy(self()), QStringList()); }

    // A path that is no serial port, picked while another port is open:
    // that port is let go, the bad one never taken, and the dialog and the
    // debug text say why.
    void unopenablePathIsNeverTaken_data() {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("directory") << "directory" << kNotSerial;
        QTest::newRow("regular file") << "file" << kNotSerial;
        // Opening a FIFO would wait for a writer: the window hangs here if
        // the path is opened before it is examined.
        QTest::newRow("FIFO") << "fifo" << kNotSerial;
        QTest::newRow("/dev/null") << "null" << kNotSerial;
        QTest::newRow("dangling link") << "dangling" << kNoSuchDevice;
        QTest::newRow("link loop") << "loop" << QStringLiteral("too many levels of symbolic links");
        QTest::newRow("5,000-character path") << "long" << QStringLiteral("file name too long");
        QTest::newRow("pty the user may not open")
            << "denied"
            << QStringLiteral("permission denied: add your user to the group root "
                              "and log in again");
    }
    void unopenablePathIsNeverTaken() {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        if (kind == "denied" && ::geteuid() != 0)
            QSKIP("needs root: only root may read files as another user, and the pty's group "
                  "is root only when root opens it");
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        PseudoTerminal previous;
        PseudoTerminal guarded;
        QVERIFY(previous.isValid() && guarded.isValid());
        QString path = dir.filePath(QStringLiteral("port"));
        const QByteArray encoded = QFile::encodeName(path);
        if (kind == "directory") {
            QVERIFY(QDir().mkdir(path));
        } else if (kind == "file") {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            QCOMPARE(file.write("KT9GET;"), 7);
        } else if (kind == "fifo") {
            QCOMPARE(::mkfifo(encoded.constData(), 0600), 0);
        } else if (kind == "null") {
            path = QStringLiteral("/dev/null");
        } else if (kind == "dangling") {
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("gone")), path));
        } else if (kind == "loop") {
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("other")), path));
            QVERIFY(QFile::link(path, dir.filePath(QStringLiteral("other"))));
        } else if (kind == "long") {
            path += QLatin1Char('/');
            while (path.size() < kLongPathLength)
                path += QStringLiteral("kt9/");
            path.truncate(kLongPathLength);
        } else if (kind == "denied") {
            path = guarded.slavePath();
            struct stat info {};
            QCOMPARE(::stat(QFile::encodeName(path).constData(), &info), 0);
            QCOMPARE(info.st_mode & 07777, mode_t(0600));
        }

        WindowFixture w;
        DialogCloser closer(w.dialog);
        w.listPorts({previous.slavePath(), path});
        QVERIFY(w.clickPort(previous.slavePath()));
        QVERIFY(w.fm.Link->isOpen());
        {
            std::unique_ptr<UnprivilegedFiles> unprivileged;
            if (kind == "denied") {
                // The earlier port was opened, and is let go, by this user.
                QVERIFY(w.clickPort(kDisableEntry));
                QTRY_VERIFY_WITH_TIMEOUT(previous.slaveDescriptors().isEmpty(), kTimeoutMs);
                unprivileged = std::make_unique<UnprivilegedFiles>();
                QVERIFY(UnprivilegedFiles::inEffect());
            }
            QVERIFY(w.clickPort(path));
        }

        QVERIFY(!w.fm.Link->isOpen());
        QCOMPARE(w.fm.lblPort->text(), kDisabled);
        QCOMPARE(w.fm.Link->reason(), reason);
        QCOMPARE(w.debugLines().last(), "Error opening " + path + ": " + reason);
        QCOMPARE(closer.shown().size(), 1);
        QVERIFY(closer.shown().first().startsWith(QStringLiteral("Error opening ")));
        QVERIFY(closer.shown().first().endsWith(QLatin1Char('\n') + reason) ||
                reason.size() > 60); // a long reason may be shortened in the dialog
        // The program goes on: ticks pass and the good port opens again.
        w.fm.Timer1Timer();
        QVERIFY(!w.fm.Link->isOpen());
        QTRY_VERIFY_WITH_TIMEOUT(previous.slaveDescriptors().isEmpty(), kTimeoutMs);
        QVERIFY(guarded.slaveDescriptors().isEmpty());
        QVERIFY(locksHeldBy(self()).isEmpty());
        QVERIFY(w.clickPort(previous.slavePath()));
        w.fm.btnReadClick();
        QCOMPARE(previous.receive(7, 10s), QByteArray("KT9GET;"));
    }

    // The device hangs up in each state of the link: it is released at
    // once, the caption says so, and later ticks do not bring it back.
    void vanishedDeviceIsReleased_data() {
        QTest::addColumn<Vanish>("when");
        QTest::addColumn<QByteArray>("lastCommand");
        QTest::newRow("idle") << Vanish::Idle << QByteArray("KT9GET;");
        QTest::newRow("searching at a chosen speed") << Vanish::Searching << QByteArray("KT9GET;");
        QTest::newRow("in the Auto sweep") << Vanish::AutoSweep << QByteArray("KT9GET;");
        QTest::newRow("during Save") << Vanish::DuringSave << QByteArray("KT9CMD");
    }
    void vanishedDeviceIsReleased() {
        QFETCH(Vanish, when);
        QFETCH(QByteArray, lastCommand);
        auto pty = std::make_unique<PseudoTerminal>();
        QVERIFY(pty->isValid());
        const QString device = pty->slavePath();
        WindowFixture w;
        DialogCloser closer(w.dialog);
        w.fm.cbAuto->setChecked(when == Vanish::AutoSweep);
        QVERIFY(w.connectTo(device));
        QCOMPARE(locksHeldBy(self()).size(), 1);
        QByteArray sent;
        switch (when) {
        case Vanish::Idle:
            w.fm.btnReadClick();
            break;
        case Vanish::Searching:
        case Vanish::AutoSweep:
            w.fm.Timer1Timer();
            w.fm.Timer1Timer();
            QCOMPARE(w.fm.LinkState(), lsSearching);
            QCOMPARE(w.fm.SearchStep(),
                     when == Vanish::AutoSweep ? 2 : w.fm.cbBaudRate->itemIndex() + 1);
            break;
        case Vanish::DuringSave:
            // A save goes out once the router's configuration has been read.
            QVERIFY(pty->send(QByteArray("KT9CONFIG\x01\x00\x0f\x00\x00\x00;", 16)));
            QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState(), lsConfigured, kTimeoutMs);
            w.fm.btnSaveClick();
            break;
        }
        // The device took what was sent before it went.
        const QByteArray taken = pty->receive(lastCommand.size(), 10s);
        QVERIFY2(taken.startsWith(lastCommand), taken.toHex().constData());
        pty->closeMaster();

        QTRY_COMPARE_WITH_TIMEOUT(w.fm.lblPort->text(), kDisabled, kTimeoutMs);
        QVERIFY(!w.fm.Link->isOpen());
        QVERIFY(pty->slaveDescriptors().isEmpty());
        QVERIFY(locksHeldBy(self()).isEmpty());
        for (int tick = 0; tick < 3; ++tick)
            w.fm.Timer1Timer();
        w.fm.btnSaveClick(); // a closed port takes nothing, and no dialog shows
        w.fm.btnReadClick();
        QVERIFY(!w.fm.Link->isOpen());
        QCOMPARE(w.fm.lblPort->text(), kDisabled);
        QCOMPARE(closer.shown(), QStringList());
        pty.reset();
        QVERIFY(locksHeldBy(self()).isEmpty());
    }

    // The router comes back, under the name it had or under a new one: a
    // click on that name reaches it, and the old device is not held.
    void reappearingDeviceOpensAgain_data() {
        QTest::addColumn<bool>("sameName");
        QTest::newRow("under the same name") << true;
        QTest::newRow("under another name") << false;
    }
    void reappearingDeviceOpensAgain() {
        QFETCH(bool, sameName);
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString link = dir.filePath(QStringLiteral("kt9-router"));
        WindowFixture w;
        DialogCloser closer(w.dialog);
        {
            SimulatorProcess router;
            QVERIFY(router.start());
            QVERIFY(QFile::link(router.device(), link));
            QVERIFY(w.connectTo(link));
            w.fm.btnReadClick();
            QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState(), lsConfigured, kTimeoutMs);
            router.kill();
            QTRY_COMPARE_WITH_TIMEOUT(w.fm.lblPort->text(), kDisabled, kTimeoutMs);
        }
        QVERIFY(locksHeldBy(self()).isEmpty());
        SimulatorProcess replacement;
        QVERIFY(replacement.start());
        QString name = replacement.device();
        if (sameName) {
            QVERIFY(QFile::remove(link));
            QVERIFY(QFile::link(replacement.device(), link));
            name = link;
        }
        w.listPorts({link, replacement.device()});
        QVERIFY(w.clickPort(name));
        QVERIFY(w.fm.Link->isOpen());
        QCOMPARE(w.fm.lblPort->accessibleName(), "Using " + name);
        w.fm.btnReadClick();
        QVERIFY(replacement.waitForCommand(QStringLiteral("KT9GET;")));
        QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState(), lsConfigured, kTimeoutMs);
        QCOMPARE(locksHeldBy(self()).size(), 1);
        QCOMPARE(closer.shown(), QStringList());
    }

    // The link behind the open name is pointed at another device: the open
    // port stays on the device it opened until the user picks the name again.
    void linkRepointedWhileOpenKeepsItsDevice() {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        PseudoTerminal first;
        PseudoTerminal second;
        QVERIFY(first.isValid() && second.isValid());
        const QString link = dir.filePath(QStringLiteral("kt9-port"));
        QVERIFY(QFile::link(first.slavePath(), link));
        WindowFixture w;
        DialogCloser closer(w.dialog);
        QVERIFY(w.connectTo(link));

        QVERIFY(QFile::remove(link));
        QVERIFY(QFile::link(second.slavePath(), link));
        w.fm.Timer1Timer();
        w.fm.btnReadClick();
        QCOMPARE(first.receive(14, 10s), QByteArray("KT9GET;KT9GET;"));
        QVERIFY(w.fm.Link->isOpen());
        QCOMPARE(w.fm.lblPort->accessibleName(), "Using " + link);
        QVERIFY(second.slaveDescriptors().isEmpty());

        QVERIFY(w.clickPort(link));
        QVERIFY(w.fm.Link->isOpen());
        w.fm.btnReadClick();
        QCOMPARE(second.receive(7, 10s), QByteArray("KT9GET;"));
        QTRY_VERIFY_WITH_TIMEOUT(first.slaveDescriptors().isEmpty(), kTimeoutMs);
        QCOMPARE(locksHeldBy(self()).size(), 1);
        QCOMPARE(closer.shown(), QStringList());
    }
};

QTEST_MAIN(FaultMatrixTest)
#include "tst_faultmatrix.moc"
