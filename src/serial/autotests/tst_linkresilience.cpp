// A working port stays open whatever the device sends.
#include "Bytes.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"

#include <QSignalSpy>
#include <QTest>
#include <atomic>
#include <chrono>
#include <thread>

using namespace std::chrono_literals;
using kt9::SerialLink;
using kt9::test::PseudoTerminal;

namespace {

constexpr int kEventTimeoutMs = 60000;
constexpr std::chrono::milliseconds kDeviceTimeout{10000};
constexpr int kRounds = 500;
const QByteArray kGet("KT9GET;");

} // namespace

class TestLinkResilience : public QObject {
    Q_OBJECT
  private slots:
    void answersWrittenFromTheReceiveHandlerKeepThePortOpen_data();
    void answersWrittenFromTheReceiveHandlerKeepThePortOpen();
};

void TestLinkResilience::answersWrittenFromTheReceiveHandlerKeepThePortOpen_data() {
    QTest::addColumn<QByteArray>("junk");
    QTest::newRow("clean replies") << QByteArray();
    QTest::newRow("two junk bytes in front") << kt9::test::bytes({0x81, 0x82});
    QTest::newRow("wrong-speed noise in front") << kt9::test::bytes({0x00, 0xFF, 0xF8, 0x80, 0x06});
}

// The receive handler answers every reply with a get command written at
// once, as the window does on a framing error.
void TestLinkResilience::answersWrittenFromTheReceiveHandlerKeepThePortOpen() {
    QFETCH(QByteArray, junk);
    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    SerialLink link;
    QVERIFY2(link.open(pty.slavePath()), qPrintable(link.errorString()));
    QSignalSpy lost(&link, &SerialLink::deviceLost);

    const QByteArray reply = junk + "KT9CONFIG" + kt9::test::bytes({1, 0, 15, 0, 0, 0}) + ";";
    // The device sends its replies in one burst and reads the link's
    // requests meanwhile, as a router answering a backlog does.
    QByteArray burst;
    for (int i = 0; i < kRounds; ++i) {
        burst += reply;
    }
    std::atomic<bool> sent = false;
    QByteArray requests;
    std::thread device([&] {
        sent = pty.send(burst);
        requests = pty.receive(kGet.size() * kRounds, kDeviceTimeout);
    });

    int replies = 0;
    connect(&link, &SerialLink::dataAvailable, &link, [&] {
        const auto bytes = link.readAll();
        if (!bytes) {
            return;
        }
        for (const char byte : *bytes) {
            if (byte == ';') {
                ++replies;
                link.write(kGet);
            }
        }
    });
    QTRY_VERIFY_WITH_TIMEOUT(replies == kRounds || !link.isActive(), kEventTimeoutMs);
    device.join();
    QCOMPARE(lost.size(), 0);
    QVERIFY(link.isActive());
    QCOMPARE(replies, kRounds);
    QVERIFY(sent);
    QCOMPARE(requests, kGet.repeated(kRounds));
}

QTEST_GUILESS_MAIN(TestLinkResilience)
#include "tst_linkresilience.moc"
