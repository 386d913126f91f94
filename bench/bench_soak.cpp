// Memory, CPU and responsiveness of the real window under a steady stream of
// router input over a pseudo-terminal.
//
// A router thread plays the device on the master side: it writes either
// valid configuration replies or noise (random bytes, 0x00/0xFF runs and
// replies with junk in front), paced at 115200-baud line rate or back to back
// as fast as the window takes them, and reads whatever the window sends back.
// The GUI thread runs the shown window in its event
// loop. Printed: resident memory over time and its growth after warm-up,
// the CPU the window's process spends (the router thread's own CPU taken
// out), messages per second, and the worst lateness of a 10 ms timer, which
// is how late the window would be to answer input.
//
// Run: bench_soak [seconds per scenario] [valid|noise] [paced|flood] [debug]
//      with no scenario named, all four run in turn (default 15 s each);
//      `debug` opens the debug view as Ctrl+D does, so the stream's lines are
//      laid out and painted as they come.
//      QT_QPA_PLATFORM=offscreen works.
#include "MainForm.h"
#include "RouterLink.h"
#include "widgets/DebugView.h"
#include "widgets/PortListBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <random>
#include <sys/resource.h>
#include <thread>
#include <time.h>
#include <unistd.h>

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

namespace {

constexpr double kLineBytesPerSecond = 115200.0 / 10.0; // 8N1: ten bits a byte
constexpr double kMemoryGrowthTargetMiB = 1.0;
constexpr double kPacedCpuTargetPercent = 3.0;
// The shown debug view takes a stream's lines in one edit a second, whatever
// the rate of the stream.
constexpr double kPacedCpuTargetWithDebugViewPercent = 2.5;
constexpr double kFloodRateTarget = 115000.0;
constexpr double kLatenessTargetMs = 50.0;
constexpr auto kProbeInterval = 10ms;

const QByteArray kReply = QByteArray("KT9CONFIG\x02\x01\x0a\x09\x01\x00;", 16);
// Differs from kReply in USB RTS: seeing it applied means all before it was read.
const QByteArray kSentinel = QByteArray(";KT9CONFIG\x02\x00\x0a\x09\x01\x00;", 17);

double residentMiB() {
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    return double(resident) * double(::sysconf(_SC_PAGESIZE)) / (1024.0 * 1024.0);
}

double processCpuSeconds() {
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    const auto seconds = [](const timeval& t) { return double(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

double threadCpuSeconds() {
    timespec now{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

// The byte stream the router sends, as one repeating pattern; `messages` is
// how many ';'-terminated messages one pass holds.
struct Stream {
    QByteArray pattern;
    qsizetype messages = 0;
};

Stream validStream() {
    Stream stream;
    for (int i = 0; i < 256; ++i)
        stream.pattern += kReply;
    stream.messages = 256;
    return stream;
}

Stream noiseStream() {
    std::mt19937 random(10);
    std::uniform_int_distribution<int> byte(0, 255);
    std::uniform_int_distribution<int> length(1, 600);
    Stream stream;
    while (stream.pattern.size() < 256 * 1024) {
        switch (random() % 4) {
        case 0: // random bytes, the ';' among them included
            for (int n = length(random); n > 0; --n)
                stream.pattern += char(byte(random));
            break;
        case 1: // a stuck line
            stream.pattern += QByteArray(length(random), (random() % 2) ? '\xff' : '\x00');
            break;
        default: // a reply with junk in front
            stream.pattern += QByteArray(1 + length(random) % 16, '\x55') + kReply;
            break;
        }
    }
    stream.messages = stream.pattern.count(';');
    return stream;
}

// The router's side of a pseudo-terminal, blocking only in poll().
class RouterEnd {
  public:
    RouterEnd() {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        char name[128] = {};
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0 ||
            ::ptsname_r(m_master, name, sizeof name) != 0) {
            stop();
            return;
        }
        m_slave = QString::fromLocal8Bit(name);
    }
    ~RouterEnd() { stop(); }
    RouterEnd(const RouterEnd&) = delete;
    RouterEnd& operator=(const RouterEnd&) = delete;

    [[nodiscard]] bool isValid() const { return m_master >= 0; }
    [[nodiscard]] QString slavePath() const { return m_slave; }
    [[nodiscard]] int descriptor() const { return m_master; }
    void stop() {
        if (m_master >= 0)
            ::close(m_master);
        m_master = -1;
    }

  private:
    int m_master = -1;
    QString m_slave;
};

struct Scenario {
    bool noise = false;
    bool flood = false;
};

struct RouterFigures {
    std::atomic<qint64> bytes = 0;
    std::atomic<qint64> messages = 0;
    std::atomic<double> cpuSeconds = 0;
};

// Writes the stream until `stop`, paced or as fast as the window reads it,
// and drains what the window writes back.
void playRouter(int master, const Stream& stream, bool flood, const std::atomic<bool>& stop,
                RouterFigures& figures) {
    const Clock::time_point start = Clock::now();
    const qsizetype patternSize = stream.pattern.size();
    qint64 written = 0;
    char drain[4096];
    while (!stop) {
        qint64 due = written + 4096;
        int timeoutMs = 100;
        if (!flood) {
            const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
            due = qint64(elapsed * kLineBytesPerSecond);
            timeoutMs = 1;
        }
        pollfd ready{master, short(POLLIN | (due > written ? POLLOUT : 0)), 0};
        if (::poll(&ready, 1, timeoutMs) <= 0)
            continue;
        if (ready.revents & POLLIN) {
            while (::read(master, drain, sizeof drain) > 0) {
            }
        }
        if ((ready.revents & POLLOUT) && due > written) {
            const qsizetype offset = written % patternSize;
            const qsizetype size = std::min<qint64>(due - written, patternSize - offset);
            const ssize_t count = ::write(master, stream.pattern.constData() + offset, size);
            if (count > 0) {
                written += count;
                figures.bytes = written;
                figures.messages = written * stream.messages / patternSize;
            }
        }
    }
    figures.cpuSeconds = threadCpuSeconds();
}

struct Result {
    bool ok = true;
    double growthMiB = 0;
    double cpuPercent = 0;
    double messagesPerSecond = 0;
    double worstLatenessMs = 0;
};

Result runScenario(TfmMain& fm, RouterEnd& router, Scenario scenario,
                   std::chrono::seconds duration) {
    const Stream stream = scenario.noise ? noiseStream() : validStream();
    const auto warmUp = std::max<std::chrono::seconds>(5s, duration / 6);
    const auto sampleEvery = std::max<std::chrono::seconds>(1s, duration / 12);
    std::printf("\n== %s replies, %s, %lld s ==\n",
                scenario.noise ? "noise and junk-fronted" : "valid",
                scenario.flood ? "back to back" : "at 115200-baud line rate",
                static_cast<long long>(duration.count()));

    RouterFigures figures;
    std::atomic<bool> stop = false;
    Result result;

    // How late a 10 ms timer fires: the window's delay in answering input.
    QElapsedTimer sinceProbe;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(kProbeInterval);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const double late = sinceProbe.nsecsElapsed() / 1e6 - double(kProbeInterval.count());
        result.worstLatenessMs = std::max(result.worstLatenessMs, late);
        sinceProbe.start();
    });

    const double cpuBefore = processCpuSeconds();
    const Clock::time_point start = Clock::now();
    double residentAfterWarmUp = -1;
    double resident = residentMiB();
    std::printf("   t(s)   RSS(MiB)   messages   window CPU%%\n");
    std::printf("  %5.0f   %8.2f   %8lld\n", 0.0, resident, 0LL);

    QEventLoop loop;
    QTimer sampler;
    sampler.setInterval(sampleEvery);
    double lastCpu = cpuBefore;
    Clock::time_point lastSample = start;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        const Clock::time_point now = Clock::now();
        const double elapsed = std::chrono::duration<double>(now - start).count();
        const double cpu = processCpuSeconds();
        const double span = std::chrono::duration<double>(now - lastSample).count();
        resident = residentMiB();
        // Includes the router thread while it runs: a rough figure here, the
        // exact one at the end.
        std::printf("  %5.0f   %8.2f   %8lld   %6.1f\n", elapsed, resident,
                    static_cast<long long>(figures.messages.load()),
                    100.0 * (cpu - lastCpu) / span);
        std::fflush(stdout);
        lastCpu = cpu;
        lastSample = now;
        if (residentAfterWarmUp < 0 && now - start >= warmUp)
            residentAfterWarmUp = resident;
        if (now - start >= duration)
            loop.quit();
    });

    std::thread writer(playRouter, router.descriptor(), std::cref(stream), scenario.flood,
                       std::cref(stop), std::ref(figures));
    sinceProbe.start();
    probe.start();
    sampler.start();
    loop.exec();
    // The join waits for the router thread, not for the window: no lateness
    // is counted while it blocks.
    probe.stop();
    stop = true;
    writer.join();
    sinceProbe.start();
    probe.start();

    // Everything written so far has been read once the sentinel shows.
    QEventLoop settle;
    QTimer resend;
    // A full line takes it on a later try.
    QObject::connect(&resend, &QTimer::timeout, [&] {
        (void)!::write(router.descriptor(), kSentinel.constData(), kSentinel.size());
    });
    QObject::connect(fm.cbUsbRTS, &QCheckBox::toggled, &settle, [&](bool on) {
        if (!on)
            settle.quit();
    });
    QTimer giveUp;
    giveUp.setSingleShot(true);
    QObject::connect(&giveUp, &QTimer::timeout, &settle, [&] { settle.exit(1); });
    resend.start(100ms);
    giveUp.start(30s);
    (void)!::write(router.descriptor(), kSentinel.constData(), kSentinel.size());
    if (!scenario.noise && settle.exec() != 0) {
        std::fprintf(stderr, "the window never caught up\n");
        result.ok = false;
    }
    resend.stop();
    probe.stop();
    const double wall = std::chrono::duration<double>(Clock::now() - start).count();
    const double windowCpu = processCpuSeconds() - cpuBefore - figures.cpuSeconds;
    // Drain what the window wrote back while settling, and start the next
    // scenario from the same state.
    char drain[4096];
    while (::read(router.descriptor(), drain, sizeof drain) > 0) {
    }
    fm.cbUsbRTS->setChecked(true);

    const double endResident = residentMiB();
    if (residentAfterWarmUp < 0)
        residentAfterWarmUp = endResident;
    result.growthMiB = endResident - residentAfterWarmUp;
    result.cpuPercent = 100.0 * windowCpu / wall;
    result.messagesPerSecond = double(figures.messages) / wall;
    std::printf("   messages %lld (%lld bytes) in %.1f s: %.0f messages/s, %.2f MB/s\n",
                static_cast<long long>(figures.messages.load()),
                static_cast<long long>(figures.bytes.load()), wall, result.messagesPerSecond,
                double(figures.bytes) / wall / 1e6);
    std::printf("   debug log: %lld lines\n", static_cast<long long>(fm.Memo1->lines().size()));
    std::printf("   RSS growth after %lld s warm-up: %.2f MiB  (target: under %.0f MiB)\n",
                static_cast<long long>(warmUp.count()), result.growthMiB, kMemoryGrowthTargetMiB);
    if (scenario.flood)
        std::printf("   throughput: %.0f messages/s  (target: at least %.0f for valid replies)\n",
                    result.messagesPerSecond, kFloodRateTarget);
    if (!scenario.flood && !scenario.noise)
        std::printf(
            "   window CPU: %.2f %% of a core  (target: at most %.0f %%%s)\n", result.cpuPercent,
            fm.Memo1->isVisible() ? kPacedCpuTargetWithDebugViewPercent : kPacedCpuTargetPercent,
            fm.Memo1->isVisible() ? " with the debug view shown" : "");
    else
        std::printf("   window CPU: %.2f %% of a core\n", result.cpuPercent);
    std::printf("   worst lateness of a 10 ms timer: %.1f ms  (target: under %.0f ms)\n",
                result.worstLatenessMs, kLatenessTargetMs);
    std::fflush(stdout);
    return result;
}

} // namespace

int main(int argc, char* argv[]) {
    QApplication app(argc, argv);
    const std::chrono::seconds duration(argc > 1 ? std::max(1, std::atoi(argv[1])) : 15);
    QList<Scenario> scenarios;
    bool debugView = false, noiseOnly = false, validOnly = false, pacedOnly = false,
         floodOnly = false;
    for (int i = 2; i < argc; ++i) {
        const QByteArrayView arg(argv[i]);
        debugView |= arg == "debug";
        noiseOnly |= arg == "noise";
        validOnly |= arg == "valid";
        pacedOnly |= arg == "paced";
        floodOnly |= arg == "flood";
    }
    for (bool noise : {false, true})
        for (bool flood : {false, true})
            if ((!noiseOnly || noise) && (!validOnly || !noise) && (!pacedOnly || !flood) &&
                (!floodOnly || flood))
                scenarios.append({noise, flood});

    RouterEnd router;
    if (!router.isValid()) {
        std::fprintf(stderr, "no pseudo-terminal\n");
        return 1;
    }
    qputenv("KT9_EXTRA_PORTS", router.slavePath().toLocal8Bit());
    TfmMain fm;
    fm.show();
    if (debugView)
        fm.CommListBoxKeyPress(QChar(4)); // as Ctrl+D opens it
    fm.RefreshPortList();
    fm.CommListBox->setItemIndex(fm.CommListBox->count() - 1);
    fm.CommListBoxClick();
    if (!fm.Link->isOpen()) {
        std::fprintf(stderr, "cannot open %s\n", qPrintable(router.slavePath()));
        return 1;
    }
    std::printf("window started, debug view %s: RSS %.2f MiB\n", debugView ? "shown" : "hidden",
                residentMiB());

    bool ok = true;
    for (const Scenario& scenario : scenarios)
        ok &= runScenario(fm, router, scenario, duration).ok;
    return ok ? 0 : 1;
}
