// Start-up time of the window against a bare Qt window with the same
// widgets, as processes, in one interleaved run: from just before the
// process starts to its window's first expose, painted.
//
// The same program plays three parts: the judge (no argument but the run
// count), the window as kt9config builds it (`--child window`) and a bare
// window (`--child bare`). A child prints the monotonic clock once its first
// frame is exposed and leaves.
// Run: bench_startup [runs per program]   (default 30; QT_QPA_PLATFORM=offscreen works)
#include "ErrorDlg.h"
#include "MainForm.h"
#include "ShutdownSignals.h"
#include "Translations.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QListWidget>
#include <QMainWindow>
#include <QPlainTextEdit>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <QVBoxLayout>
#include <QWindow>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <time.h>
#include <vector>

namespace {

constexpr double kRatioTarget = 1.05;

qint64 monotonicNs() {
    timespec now{};
    ::clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// Prints the time of the first expose, after the window has painted it.
class FirstFrame : public QObject {
  public:
    bool eventFilter(QObject* watched, QEvent* event) override {
        auto* window = qobject_cast<QWindow*>(watched);
        if (event->type() != QEvent::Expose || window == nullptr || !window->isExposed())
            return false;
        window->removeEventFilter(this);
        // Runs once the expose, and the paint it brings, have been handled.
        QTimer::singleShot(0, qApp, [] {
            std::printf("%lld\n", static_cast<long long>(monotonicNs()));
            std::fflush(stdout);
            QCoreApplication::quit();
        });
        return false;
    }
};

// The same kinds and numbers of controls as the window, with its two
// standard button icons, and nothing behind them.
class BareWindow : public QMainWindow {
  public:
    BareWindow() {
        auto* client = new QWidget(this);
        auto* layout = new QVBoxLayout(client);
        auto* ports = new QGroupBox(QStringLiteral("Port"), client);
        auto* portsLayout = new QVBoxLayout(ports);
        portsLayout->addWidget(new QLabel(QStringLiteral("Disabled")));
        auto* list = new QListWidget;
        list->addItem(QStringLiteral("Disable"));
        portsLayout->addWidget(list);
        layout->addWidget(ports);
        auto* settings = new QGroupBox(QStringLiteral("Settings"), client);
        auto* settingsLayout = new QVBoxLayout(settings);
        auto* speeds = new QComboBox;
        speeds->setEditable(true);
        speeds->addItems({QStringLiteral("9600"), QStringLiteral("57600")});
        settingsLayout->addWidget(speeds);
        settingsLayout->addWidget(new QCheckBox(QStringLiteral("Auto")));
        settingsLayout->addWidget(new QRadioButton(QStringLiteral("1")));
        settingsLayout->addWidget(new QRadioButton(QStringLiteral("2")));
        for (int row = 0; row < 4; ++row) {
            settingsLayout->addWidget(new QLabel(QStringLiteral("Port %1").arg(row)));
            for (int box = 0; box < 3; ++box)
                settingsLayout->addWidget(new QCheckBox(QStringLiteral("Box")));
        }
        settingsLayout->addWidget(new QCheckBox(QStringLiteral("Isolated")));
        layout->addWidget(settings);
        auto* save = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                                     QStringLiteral("Save"));
        layout->addWidget(save);
        for (const char* caption : {"Read", "Defaults", "Restart"})
            layout->addWidget(new QPushButton(QString::fromLatin1(caption)));
        layout->addWidget(new QLabel(QStringLiteral("Message")));
        auto* log = new QPlainTextEdit;
        log->hide();
        layout->addWidget(log);
        layout->addWidget(new QPushButton(style()->standardIcon(QStyle::SP_DialogCloseButton),
                                          QStringLiteral("Exit")));
        setCentralWidget(client);
        statusBar()->addWidget(new QLabel(QStringLiteral("Firmware")));
    }
};

// What kt9config's main() does up to its event loop.
int runWindow(int argc, char* argv[]) {
    kt9::ShutdownSignals::block();
    QApplication app(argc, argv);
    kt9::installTranslations(app, QLocale::system());
    TfmMain fmMain;
    TfmError fmError(&fmMain);
    fmMain.setErrorDialog(&fmError);
    kt9::ShutdownSignals shutdownSignals;
    FirstFrame firstFrame;
    fmMain.winId();
    fmMain.windowHandle()->installEventFilter(&firstFrame);
    fmMain.show();
    return QApplication::exec();
}

int runBare(int argc, char* argv[]) {
    QApplication app(argc, argv);
    BareWindow window;
    FirstFrame firstFrame;
    window.winId();
    window.windowHandle()->installEventFilter(&firstFrame);
    window.show();
    return QApplication::exec();
}

// Milliseconds from just before the start to the first frame, or -1.
double timeOne(const QString& program, const QString& part) {
    QProcess child;
    child.setProcessChannelMode(QProcess::SeparateChannels);
    child.setStandardErrorFile(QProcess::nullDevice());
    const qint64 started = monotonicNs();
    child.start(program, {QStringLiteral("--child"), part});
    if (!child.waitForFinished(30000) || child.exitCode() != 0)
        return -1;
    const qint64 shown = child.readAllStandardOutput().trimmed().toLongLong();
    return shown > started ? double(shown - started) / 1e6 : -1;
}

double median(std::vector<double> samples) {
    std::sort(samples.begin(), samples.end());
    return samples[samples.size() / 2];
}

} // namespace

int main(int argc, char* argv[]) {
    if (argc > 2 && QByteArrayView(argv[1]) == "--child")
        return QByteArrayView(argv[2]) == "window" ? runWindow(argc, argv) : runBare(argc, argv);

    QCoreApplication app(argc, argv);
    const int runs = argc > 1 ? std::max(1, std::atoi(argv[1])) : 30;
    const QString self = QCoreApplication::applicationFilePath();
    std::vector<double> window, bare;
    // One warm-up each: the first start pays for a cold disk cache.
    (void)timeOne(self, QStringLiteral("window"));
    (void)timeOne(self, QStringLiteral("bare"));
    for (int run = 0; run < runs; ++run) {
        const double w = timeOne(self, QStringLiteral("window"));
        const double b = timeOne(self, QStringLiteral("bare"));
        if (w < 0 || b < 0) {
            std::fprintf(stderr, "a child did not show its window\n");
            return 1;
        }
        window.push_back(w);
        bare.push_back(b);
    }
    const double ratio = median(window) / median(bare);
    std::printf("first frame, median of %d interleaved runs: window %.1f ms, bare window %.1f ms\n",
                runs, median(window), median(bare));
    std::printf("ratio %.3f  (target: at most %.2f)\n", ratio, kRatioTarget);
    return 0;
}
