// Reply latency of the real window: from the moment the last byte of a
// configuration reply has been written on the router's side of a
// pseudo-terminal to the moment the window's controls show it.
//
// A writer thread plays the router; the GUI thread sits in its event loop as
// it does in use. Prints the median, 99th percentile and worst of many
// replies, then the time reply handling alone takes for the same replies,
// and the longest stall the machine itself imposes on a busy loop.
// Run: bench_latency [replies]   (QT_QPA_PLATFORM=offscreen works)
#include "ErrorDlg.h"
#include "MainForm.h"
#include "PseudoTerminal.h"
#include "SerialLink.h"
#include "widgets/PortListBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {
void report(const char* what, std::vector<double>& samples) {
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) { return samples[size_t(q * double(samples.size() - 1))]; };
    std::printf("%s: replies %zu  median %.1f us  p99 %.1f us  worst %.1f us  (goal: under 2000 us)\n",
                what, samples.size(), at(0.5), at(0.99), samples.back());
}
} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const int replies = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;

    kt9::test::PseudoTerminal router;
    if (!router.isValid()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    TfmMain fm;
    fm.Timer1->stop();
    qputenv("KT9_EXTRA_PORTS", router.slavePath().toLocal8Bit());
    fm.RefreshPortList();
    fm.CommListBox->setItemIndex(fm.CommListBox->count() - 1);
    fm.CommListBoxClick();
    if (!fm.Serial->isActive()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(router.slavePath()));
        return 1;
    }

    std::mutex mutex;
    std::condition_variable wake;
    int requested = 0;
    int writtenCount = 0;
    Clock::time_point written;
    std::atomic<bool> stop = false;

    // Alternating records flip USB RTS, so every reply changes a control.
    std::thread writer([&] {
        std::mt19937 random(7);
        std::uniform_int_distribution<int> pauseMicroseconds(200, 2000);
        for (int i = 0; !stop; ++i) {
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return requested > i || stop; });
            }
            if (stop)
                break;
            std::this_thread::sleep_for(std::chrono::microseconds(pauseMicroseconds(random)));
            const char rts = (i % 2 == 0) ? '\x01' : '\x00';
            const QByteArray reply = QByteArray("KT9CONFIG\x02", 10) + rts +
                                     QByteArray("\x0a\x09\x01\x00;", 5);
            if (!router.send(reply))
                break;
            const Clock::time_point now = Clock::now();
            {
                std::lock_guard lock(mutex);
                written = now;
                ++writtenCount;
            }
            wake.notify_all();
        }
    });

    std::vector<double> latencies;
    latencies.reserve(replies);
    QEventLoop loop;
    Clock::time_point updated;
    QObject::connect(fm.cbUsbRTS, &QCheckBox::toggled, [&] {
        updated = Clock::now();
        loop.quit();
    });
    QTimer watchdog;
    watchdog.setSingleShot(true);
    QObject::connect(&watchdog, &QTimer::timeout, &loop, [&] { loop.exit(1); });

    const Clock::time_point runStart = Clock::now();
    for (int i = 0; i < replies; ++i) {
        {
            std::lock_guard lock(mutex);
            ++requested;
        }
        wake.notify_all();
        watchdog.start(5s);
        if (loop.exec() != 0) {
            std::fprintf(stderr, "reply %d never reached the window\n", i);
            break;
        }
        // The window may have shown the reply before the writer took its time.
        std::unique_lock lock(mutex);
        wake.wait(lock, [&] { return writtenCount > i; });
        latencies.push_back(std::chrono::duration<double, std::micro>(updated - written).count());
    }
    const Clock::duration runTime = Clock::now() - runStart;
    {
        std::lock_guard lock(mutex);
        stop = true;
    }
    wake.notify_all();
    writer.join();
    if (latencies.empty())
        return 1;

    report("end to end", latencies);

    // The window's own share: the same replies handed straight to reply
    // handling, without the line, the kernel or the event loop.
    std::vector<double> handling;
    handling.reserve(replies);
    for (int i = 0; i < replies; ++i) {
        const char rts = (i % 2 == 0) ? '\x00' : '\x01';
        const QByteArray message =
            QByteArray("KT9CONFIG\x02", 10) + rts + QByteArray("\x0a\x09\x01\x00", 4);
        const Clock::time_point start = Clock::now();
        fm.HandleMessage(message);
        handling.push_back(
            std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    report("handling  ", handling);

    // What the machine itself allows: the longest stall a busy loop sees in
    // as long as the end-to-end run took. On a shared virtual machine this
    // bounds the worst case from below, whatever the program does.
    const auto spinFor = std::chrono::duration_cast<Clock::duration>(runTime);
    double longestStall = 0;
    const Clock::time_point spinStart = Clock::now();
    for (Clock::time_point last = spinStart, now; (now = Clock::now()) - spinStart < spinFor;
         last = now)
        longestStall = std::max(longestStall,
                                std::chrono::duration<double, std::micro>(now - last).count());
    std::printf("machine   : longest stall of a busy loop over %.1f s: %.1f us\n",
                std::chrono::duration<double>(runTime).count(), longestStall);
    return 0;
}
