// Reading a profile's bytes from whatever a path turns out to be, bounded in
// size and in time.
#include "Files.h"
#include "ProfileFile.h"
#include "PseudoTerminal.h"

#include <QTemporaryDir>
#include <QTest>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

using kt9::kLargestProfile;
using kt9::ProfileFileProblem;
using kt9::ProfileFileRead;
using kt9::readProfileFile;

namespace {

// A FIFO with a writer that never writes or closes, for as long as it lives.
class OpenFifo {
  public:
    // A failed mkfifo or open leaves m_writer at -1, which isValid() reports, so a test can stop
    // before it reads a path that is no working FIFO.
    explicit OpenFifo(const QString& path) : m_path(path) {
        if (::mkfifo(QFile::encodeName(path).constData(), 0600) == 0)
            // Read-write, so the open does not wait for a reader.
            m_writer = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    }
    ~OpenFifo() {
        if (m_writer >= 0)
            ::close(m_writer);
    }
    // The object owns its descriptor, and a copy would close the same number a second time.
    OpenFifo(const OpenFifo&) = delete;
    OpenFifo& operator=(const OpenFifo&) = delete;
    [[nodiscard]] bool isValid() const { return m_writer >= 0; }

  private:
    QString m_path;
    int m_writer = -1;
};

} // namespace

class TestProfileFile : public QObject {
    Q_OBJECT
  private slots:
    // Qt Test calls this before each data row. All rows share one temporary folder, which is
    // removed along with the test object.
    void init() { QVERIFY(m_dir.isValid()); }
    void filesUpToTheLimitAreRead_data();
    void filesUpToTheLimitAreRead();
    void endlessOrLargeInputIsRefused_data();
    void endlessOrLargeInputIsRefused();

  private:
    [[nodiscard]] QString path(const char* name) const { return m_dir.filePath(name); }
    QTemporaryDir m_dir;
};

void TestProfileFile::filesUpToTheLimitAreRead_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("empty") << QByteArray();
    QTest::newRow("a profile's few hundred bytes") << QByteArray(300, 'x');
    // The limit is inclusive: kLargestProfile bytes are still read, and one more is refused in the
    // other table.
    QTest::newRow("exactly the limit") << QByteArray(kLargestProfile, 'x');
}

void TestProfileFile::filesUpToTheLimitAreRead() {
    QFETCH(QByteArray, bytes);
    QVERIFY(kt9::test::writeFile(path("profile.kt9.json"), bytes));
    const ProfileFileRead read = readProfileFile(path("profile.kt9.json"));
    // Checked before std::get, which throws on the wrong alternative; a failed QVERIFY returns
    // from the function first.
    QVERIFY(std::holds_alternative<QByteArray>(read));
    QCOMPARE(std::get<QByteArray>(read), bytes);
}

void TestProfileFile::endlessOrLargeInputIsRefused_data() {
    QTest::addColumn<QString>("what");
    QTest::addColumn<int>("kind");
    // Used twice: as the number of bytes to write and as the size the problem must report, with -1
    // where no size is expected. Qt Test accepts only the column's exact type, hence the qint64
    // casts in the rows.
    QTest::addColumn<qint64>("size");

    QTest::newRow("one byte over the limit")
        << "large" << int(ProfileFileProblem::TooLarge) << kLargestProfile + 1;
    QTest::newRow("a megabyte") << "megabyte" << int(ProfileFileProblem::TooLarge)
                                << qint64(1 << 20);
    // The device has no length to check beforehand, so only counting the bytes as they arrive can
    // stop this read. The kind is that of an oversized file, but the size stays -1.
    QTest::newRow("/dev/zero, which never ends")
        << "/dev/zero" << int(ProfileFileProblem::TooLarge) << qint64(-1);
    // While the writer stays open a read gets neither bytes nor an end of file, so only a time
    // limit can finish it.
    QTest::newRow("a FIFO whose writer never closes")
        << "fifo" << int(ProfileFileProblem::NoEnd) << qint64(-1);
    QTest::newRow("a silent tty") << "tty" << int(ProfileFileProblem::NoEnd) << qint64(-1);
    QTest::newRow("a folder") << "folder" << int(ProfileFileProblem::NotAFile) << qint64(-1);
    QTest::newRow("no such file") << "missing" << int(ProfileFileProblem::CannotOpen) << qint64(-1);
}

void TestProfileFile::endlessOrLargeInputIsRefused() {
    QFETCH(QString, what);
    QFETCH(int, kind);
    QFETCH(qint64, size);

    // Nothing exists at this path unless a branch below creates it, which is what the "missing"
    // row relies on.
    QString file = m_dir.filePath(what + QStringLiteral(".kt9.json"));
    // Held at function scope so that the writer outlives the read. Closed any earlier, it would
    // give the reader an end of file and the row would no longer provoke NoEnd.
    std::unique_ptr<OpenFifo> fifo;
    kt9::test::PseudoTerminal tty;
    if (what == QLatin1String("large") || what == QLatin1String("megabyte")) {
        QVERIFY(kt9::test::writeFile(file, QByteArray(size, '{')));
    } else if (what == QLatin1String("fifo")) {
        fifo = std::make_unique<OpenFifo>(file);
        QVERIFY(fifo->isValid());
    } else if (what == QLatin1String("tty")) {
        QVERIFY(tty.isValid());
        file = tty.slavePath();
    } else if (what == QLatin1String("folder")) {
        file = m_dir.path();
    } else if (what.startsWith(u'/')) {
        file = what;
    }

    const ProfileFileRead read = readProfileFile(file);
    QVERIFY(std::holds_alternative<ProfileFileProblem>(read));
    const auto& problem = std::get<ProfileFileProblem>(read);
    QCOMPARE(int(problem.kind), kind);
    QCOMPARE(problem.size, size);
    // Both sides are booleans: the detail must be filled for CannotOpen and empty for the other
    // kinds.
    QCOMPARE(problem.detail.isEmpty(), kind != ProfileFileProblem::CannotOpen);
}

QTEST_GUILESS_MAIN(TestProfileFile)
#include "tst_profilefile.moc"
