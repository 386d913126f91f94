// Reply latency of the real window: from the moment the last byte of a
// configuration reply has been written on the router's side of a
// pseudo-terminal to the moment the window's controls show it.
//
// A writer thread plays the router; the GUI thread sits in its event loop as
// it does in use. Prints the median, 99th percentile and worst of many
// isolated replies (each after a quiet spell longer than the serial link's
// read pause), then of as many replies on each other's heels, then the time
// reply handling alone takes for the same replies, and the longest stall
// the machine itself imposes on a busy loop.
// Run: bench_latency [replies]   (QT_QPA_PLATFORM=offscreen works)
#include "ErrorDlg.h"
#include "MainForm.h"
#include "PseudoTerminal.h"
#include "RouterLink.h"
#include "widgets/PortListBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <random>
#include <thread>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {
struct Gaps {
    std::chrono::microseconds shortest;
    std::chrono::microseconds longest;
};

struct Run {
    std::vector<double> latencies; // microseconds, one per reply
    Clock::duration time{};
};

void report(const char* what, std::vector<double>& samples, const char* note) {
    std::sort(samples.begin(), samples.end());
    const auto at = [&](double q) { return samples[size_t(q * double(samples.size() - 1))]; };
    std::printf("%s: replies %zu  median %.1f us  p99 %.1f us  worst %.1f us  (%s)\n", what,
                samples.size(), at(0.5), at(0.99), samples.back(), note);
}

// Writes `replies` replies, each a random gap after the window showed the
// one before, and returns how long each took to show.
Run measure(TfmMain& fm, kt9::test::PseudoTerminal& router, int replies, Gaps gaps) {
    std::mutex mutex;
    std::condition_variable wake;
    int requested = 0;
    int writtenCount = 0;
    Clock::time_point written;
    bool stop = false;

    // Alternating records flip USB RTS, so every reply changes a control.
    const char firstRts = fm.cbUsbRTS->isChecked() ? '\x00' : '\x01';
    std::thread writer([&] {
        std::mt19937 random(7);
        std::uniform_int_distribution<qint64> gap(gaps.shortest.count(), gaps.longest.count());
        for (int i = 0;; ++i) {
            {
                std::unique_lock lock(mutex);
                wake.wait(lock, [&] { return requested > i || stop; });
                if (stop)
                    break;
            }
            std::this_thread::sleep_for(std::chrono::microseconds(gap(random)));
            const char rts = (i % 2 == 0) ? firstRts : char(firstRts ^ 1);
            const QByteArray reply =
                QByteArray("KT9CONFIG\x02", 10) + rts + QByteArray("\x0a\x09\x01\x00;", 5);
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
    latencies.reserve(size_t(replies));
    QEventLoop loop;
    Clock::time_point updated;
    const QMetaObject::Connection shown =
        QObject::connect(fm.cbUsbRTS, &QCheckBox::toggled, &loop, [&] {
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
            latencies.clear();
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
    QObject::disconnect(shown);
    return {std::move(latencies), runTime};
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
    if (!fm.Link->isOpen()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(router.slavePath()));
        return 1;
    }

    // Isolated replies, each after a quiet spell longer than the link's read
    // pause: the latency of a reply the user waits for.
    const auto pause = std::chrono::duration_cast<std::chrono::microseconds>(fm.Link->readPause());
    const Gaps isolated{pause + 2ms, pause + 20ms};
    Run isolatedRun = measure(fm, router, replies, isolated);
    if (isolatedRun.latencies.empty())
        return 1;
    report("isolated  ", isolatedRun.latencies, "goal: under 2000 us");
    // Replies on the heels of each other: the read pause may hold each one
    // back for up to its length, so that a stream costs a few reads a
    // pause rather than one a reply.
    Run streamRun = measure(fm, router, replies, Gaps{200us, 2000us});
    if (streamRun.latencies.empty())
        return 1;
    const QByteArray bound =
        "read pause " + QByteArray::number(qint64(fm.Link->readPause().count())) + " ms";
    report("in stream ", streamRun.latencies, bound.constData());
    const Clock::duration runTime = isolatedRun.time;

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
        handling.push_back(std::chrono::duration<double, std::micro>(Clock::now() - start).count());
    }
    report("handling  ", handling, "goal: under 2000 us");

    // What the machine itself allows: the longest stall a busy loop sees in
    // as long as the end-to-end run took. On a shared virtual machine this
    // bounds the worst case from below, whatever the program does.
    const auto spinFor = std::chrono::duration_cast<Clock::duration>(runTime);
    double longestStall = 0;
    const Clock::time_point spinStart = Clock::now();
    for (Clock::time_point last = spinStart, now; (now = Clock::now()) - spinStart < spinFor;
         last = now)
        longestStall =
            std::max(longestStall, std::chrono::duration<double, std::micro>(now - last).count());
    std::printf("machine   : longest stall of a busy loop over %.1f s: %.1f us\n",
                std::chrono::duration<double>(runTime).count(), longestStall);
    return 0;
}
