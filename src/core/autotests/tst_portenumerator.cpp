#include "PortEnumerator.h"

#include <QFileInfo>
#include <QSet>
#include <QTest>

using kt9::PortEnumerator;

namespace {

constexpr char kExtraPortsVariable[] = "KT9_EXTRA_PORTS";

// Sets or clears KT9_EXTRA_PORTS for one test and restores it afterwards.
class ExtraPortsVariable {
public:
    ExtraPortsVariable()
        : m_saved(qgetenv(kExtraPortsVariable)), m_wasSet(qEnvironmentVariableIsSet(kExtraPortsVariable)) {}
    ~ExtraPortsVariable() {
        if (m_wasSet) {
            qputenv(kExtraPortsVariable, m_saved);
        } else {
            qunsetenv(kExtraPortsVariable);
        }
    }
    ExtraPortsVariable(const ExtraPortsVariable&) = delete;
    ExtraPortsVariable& operator=(const ExtraPortsVariable&) = delete;

    void set(const QByteArray& value) { qputenv(kExtraPortsVariable, value); }
    void unset() { qunsetenv(kExtraPortsVariable); }

private:
    QByteArray m_saved;
    bool m_wasSet;
};

QStringList namesOf(PortEnumerator& enumerator) {
    enumerator.refresh();
    return enumerator.names();
}

QStringList extraPorts() {
    QStringList names;
    for (const QByteArray& path : PortEnumerator::parseExtraPorts(qgetenv(kExtraPortsVariable)))
        names << PortEnumerator::displayName(path);
    return names;
}

} // namespace

class TestPortEnumerator : public QObject {
    Q_OBJECT
private slots:
    void extraPortsParsed_data();
    void extraPortsParsed();
    void extraPortsFollowSystemPorts();
    void environmentReadOnEveryCall();
    void systemPortsAreRealAndStable();
};

void TestPortEnumerator::extraPortsParsed_data() {
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("empty") << QByteArray("") << QStringList{};
    QTest::newRow("one path") << QByteArray("/dev/pts/3") << QStringList{"/dev/pts/3"};
    QTest::newRow("order kept") << QByteArray("/tmp/b,/dev/pts/7,/tmp/a")
                                << QStringList{"/tmp/b", "/dev/pts/7", "/tmp/a"};
    QTest::newRow("spaces belong to the path") << QByteArray(" /tmp/a ,/tmp/b")
                                               << QStringList{" /tmp/a ", "/tmp/b"};
    QTest::newRow("empty entries dropped") << QByteArray(",/tmp/a,,,/tmp/b,")
                                           << QStringList{"/tmp/a", "/tmp/b"};
    QTest::newRow("escaped comma and backslash") << QByteArray("/tmp/a\\,b,/tmp/c\\\\d")
                                                 << QStringList{"/tmp/a,b", "/tmp/c\\d"};
    QTest::newRow("only separators") << QByteArray(",,,") << QStringList{};
}

void TestPortEnumerator::extraPortsParsed() {
    QFETCH(QByteArray, value);
    QFETCH(QStringList, expected);
    ExtraPortsVariable variable;
    variable.set(value);
    QCOMPARE(extraPorts(), expected);
}

void TestPortEnumerator::extraPortsFollowSystemPorts() {
    ExtraPortsVariable variable;
    variable.unset();
    PortEnumerator enumerator;
    const QStringList system = namesOf(enumerator);

    variable.set("/tmp/kt9-a,/tmp/kt9-b");
    const QStringList expected = system + QStringList{"/tmp/kt9-a", "/tmp/kt9-b"};
    QCOMPARE(namesOf(enumerator), expected);
}

void TestPortEnumerator::environmentReadOnEveryCall() {
    ExtraPortsVariable variable;
    PortEnumerator enumerator;
    variable.set("/tmp/kt9-first");
    QVERIFY(namesOf(enumerator).endsWith(QStringLiteral("/tmp/kt9-first")));

    variable.set("/tmp/kt9-second");
    const QStringList second = namesOf(enumerator);
    QVERIFY(second.endsWith(QStringLiteral("/tmp/kt9-second")));
    QVERIFY(!second.contains(QStringLiteral("/tmp/kt9-first")));

    variable.unset();
    QVERIFY(!namesOf(enumerator).contains(QStringLiteral("/tmp/kt9-second")));
}

void TestPortEnumerator::systemPortsAreRealAndStable() {
    ExtraPortsVariable variable;
    variable.unset();
    PortEnumerator enumerator;
    const QStringList first = namesOf(enumerator);
    const QStringList again = namesOf(enumerator);
    QCOMPARE(again, first);
    QCOMPARE([] { PortEnumerator fresh; return namesOf(fresh); }(), first); // a fresh scan agrees with the cached one

    QCOMPARE(QSet<QString>(first.begin(), first.end()).size(), first.size());
    for (const QString& name : first) {
        QVERIFY2(!name.contains(QLatin1Char('/')), qPrintable(name));
        const QFileInfo node(QStringLiteral("/dev/") + name);
        QVERIFY2(node.exists(), qPrintable(node.filePath()));
        // Never the virtual consoles or the controlling terminal.
        QVERIFY2(!QStringList({"tty", "console", "ptmx"}).contains(name), qPrintable(name));
        QVERIFY2(!(name.startsWith(QLatin1String("tty")) && name.size() > 3 && name.at(3).isDigit()),
                 qPrintable(name));
    }
}

QTEST_GUILESS_MAIN(TestPortEnumerator)
#include "tst_portenumerator.moc"
