// The window as a native Wayland client, under a real compositor: weston on
// its headless backend (started by the wayland_compositor fixture). What the
// compositor shows is read back from its scene graph (weston-debug), so the
// sizes checked are the ones a Wayland desktop would draw.
//
// A desktop compositor activates a window when it maps it; the headless one
// has no seat, so it activates nothing, and the test gives the window the
// activation a desktop would. Keys go in as the Wayland plugin delivers them:
// to the window the compositor focused, past Qt's modal blocking.
#include "WindowFixture.h"

#include <QApplication>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTest>
#include <QWindow>
#include <optional>

using kt9::test::WindowFixture;

namespace {

constexpr int kTimeoutMs = 10000;

// A top-level window as the compositor has it: the surface with its
// decorations, and the part of it the client draws opaque, its contents.
struct CompositorView {
    QRect surface;
    QRect opaque;
    // Its place in the stacking order: 0 is the top.
    int stackPosition = -1;
};

// Runs weston-debug for one snapshot of the scene graph.
QString sceneGraph() {
    QProcess debug;
    debug.start(QStringLiteral("weston-debug"), {QStringLiteral("scene-graph")});
    if (!debug.waitForFinished(kTimeoutMs))
        return {};
    return QString::fromUtf8(debug.readAllStandardOutput());
}

QRect parseRect(const QRegularExpressionMatch& match) {
    const QPoint from(match.captured(1).toInt(), match.captured(2).toInt());
    const QPoint to(match.captured(3).toInt(), match.captured(4).toInt());
    return {from, QSize(to.x() - from.x(), to.y() - from.y())};
}

// The view of the top-level window with this title, if it is mapped.
std::optional<CompositorView> viewOf(const QString& title) {
    static const QRegularExpression position(
        QStringLiteral(R"(position: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\))"));
    static const QRegularExpression opaque(
        QStringLiteral(R"(\[opaque: \((-?\d+), (-?\d+)\) -> \((-?\d+), (-?\d+)\)\])"));
    const QStringList views = sceneGraph().split(QStringLiteral("\tView "));
    int stack = 0;
    for (const QString& view : views) {
        if (!view.contains(QLatin1String("role xdg_toplevel")))
            continue;
        if (view.contains(QStringLiteral("top-level window '%1'").arg(title))) {
            CompositorView found;
            found.surface = parseRect(position.match(view));
            found.opaque = parseRect(opaque.match(view));
            found.stackPosition = stack;
            return found;
        }
        ++stack;
    }
    return std::nullopt;
}

QSize contentsOnScreen(const QWidget& window) {
    const auto view = viewOf(window.windowTitle());
    return view ? view->opaque.size() : QSize();
}

QSize surfaceOnScreen(const QWidget& window) {
    const auto view = viewOf(window.windowTitle());
    return view ? view->surface.size() : QSize();
}

// What the compositor's activated state does in the Wayland plugin.
void activate(QWidget& window) {
    QApplication::setActiveWindow(&window);
}

void typeCtrlD(QWidget& window) {
    QTest::keyClick(window.windowHandle(), Qt::Key_D, Qt::ControlModifier);
}

// Ctrl+D has brought the debug log into view: the window is wider and holds
// the log whole.
bool showsDebugLog(const TfmMain& fm, QSize narrow) {
    const QRect log(fm.Memo1->mapTo(&fm, QPoint(0, 0)), fm.Memo1->size());
    return fm.width() > narrow.width() && fm.Memo1->isVisible() && fm.rect().contains(log);
}

} // namespace

class WaylandWindowTest : public QObject {
    Q_OBJECT
  private slots:
    void initTestCase();
    void appearsAtItsFixedSize();
    void ctrlDWidensItOnTheDesktop();
    void errorDialogIsModalAndTakesTheKeys();
};

void WaylandWindowTest::initTestCase() {
    QCOMPARE(QGuiApplication::platformName(), QStringLiteral("wayland"));
    QVERIFY2(sceneGraph().contains(QLatin1String("Output 0 (headless)")),
             "weston-debug cannot read the compositor's scene graph: is weston running with "
             "--debug (scripts/wayland-compositor.sh)?");
}

void WaylandWindowTest::appearsAtItsFixedSize() {
    WindowFixture w;
    const QSize fixed = w.fm.size();
    QCOMPARE(w.fm.minimumSize(), fixed);
    QCOMPARE(w.fm.maximumSize(), fixed);
    w.fm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.fm));

    // The compositor draws the contents at the fixed size, inside the
    // decorations the client draws for itself.
    QTRY_COMPARE_WITH_TIMEOUT(contentsOnScreen(w.fm), fixed, kTimeoutMs);
    QCOMPARE(surfaceOnScreen(w.fm), w.fm.frameGeometry().size());
    QCOMPARE(w.fm.size(), fixed);

    // Once activated, the keys go to the port list.
    activate(w.fm);
    QTRY_VERIFY_WITH_TIMEOUT(w.fm.CommListBox->hasFocus(), kTimeoutMs);
    QCOMPARE(w.fm.windowHandle()->focusObject(), w.fm.CommListBox);
}

void WaylandWindowTest::ctrlDWidensItOnTheDesktop() {
    WindowFixture w;
    const QSize narrow = w.fm.size();
    w.fm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.fm));
    activate(w.fm);
    QTRY_VERIFY_WITH_TIMEOUT(w.fm.CommListBox->hasFocus(), kTimeoutMs);

    typeCtrlD(w.fm);
    QVERIFY(showsDebugLog(w.fm, narrow));
    const QSize wide = w.fm.size();
    QCOMPARE(wide.height(), narrow.height());
    QTRY_COMPARE_WITH_TIMEOUT(contentsOnScreen(w.fm), wide, kTimeoutMs);
    QCOMPARE(surfaceOnScreen(w.fm), w.fm.frameGeometry().size());
    // Wider, and still of a fixed size.
    QCOMPARE(w.fm.minimumSize(), wide);
    QCOMPARE(w.fm.maximumSize(), wide);

    // Typed again, it changes nothing.
    typeCtrlD(w.fm);
    QCOMPARE(w.fm.size(), wide);
}

void WaylandWindowTest::errorDialogIsModalAndTakesTheKeys() {
    WindowFixture w;
    w.fm.show();
    QVERIFY(QTest::qWaitForWindowExposed(&w.fm));
    activate(w.fm);
    QTRY_VERIFY_WITH_TIMEOUT(w.fm.CommListBox->hasFocus(), kTimeoutMs);
    const QSize narrow = w.fm.size();

    // Checked while the dialog waits for OK in its own event loop.
    bool seen = false;
    QStringList faults;
    auto expect = [&faults](bool holds, const char* what) {
        if (!holds)
            faults << QString::fromLatin1(what);
    };
    QTimer watch;
    watch.setInterval(50);
    QObject::connect(&watch, &QTimer::timeout, &w.dialog, [&] {
        if (seen || !w.dialog.isVisible() || !w.dialog.windowHandle()->isExposed())
            return;
        const auto dialogView = viewOf(w.dialog.windowTitle());
        const auto mainView = viewOf(w.fm.windowTitle());
        if (!dialogView || !mainView)
            return; // not mapped by the compositor yet
        seen = true;
        expect(QApplication::activeModalWidget() == &w.dialog, "the dialog is the modal one");
        expect(QGuiApplication::modalWindow() == w.dialog.windowHandle(),
               "the dialog's window is modal");
        expect(w.dialog.windowHandle()->transientParent() == w.fm.windowHandle(),
               "the dialog belongs to the main window");
        expect(dialogView->stackPosition < mainView->stackPosition,
               "the compositor shows the dialog above the main window");
        expect(dialogView->opaque.size() == w.dialog.size(),
               "the compositor shows the dialog at its fixed size");
        activate(w.dialog);
        expect(w.dialog.focusWidget() == w.dialog.btnOk, "OK holds the dialog's focus");
        // The main window takes no keys while the dialog is up...
        typeCtrlD(w.fm);
        expect(w.fm.size() == narrow, "Ctrl+D did not reach the main window");
        // ...and Enter in the dialog closes it.
        QTest::keyClick(w.dialog.windowHandle(), Qt::Key_Return);
        expect(!w.dialog.isVisible(), "Enter closed the dialog");
    });
    watch.start();

    w.listPorts({QStringLiteral("/nonexistent/kt9-router")});
    QVERIFY(w.clickPort(QStringLiteral("/nonexistent/kt9-router")));
    // The click returns once the dialog has closed.
    watch.stop();
    QVERIFY2(seen, "the dialog never showed on the compositor");
    QVERIFY2(faults.isEmpty(), qPrintable(faults.join(QLatin1String("; "))));
    QVERIFY(!w.dialog.isVisible());

    // Back in the main window, the keys reach the port list again.
    activate(w.fm);
    QTRY_VERIFY_WITH_TIMEOUT(w.fm.CommListBox->hasFocus(), kTimeoutMs);
    typeCtrlD(w.fm);
    QVERIFY(showsDebugLog(w.fm, narrow));
}

QTEST_MAIN(WaylandWindowTest)
#include "tst_wayland_window.moc"
