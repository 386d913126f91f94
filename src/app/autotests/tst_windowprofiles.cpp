// Profiles in the window, driven as a user does: opened before and after the
// router's configuration is read, refused when malformed, saved, compared,
// dropped on the window, reached by shortcut and context menu; and the same
// files going both ways between the window and kt9ctl.
#include "Bytes.h"
#include "CtlProcess.h"
#include "DialogCloser.h"
#include "Files.h"
#include "ProfileDocument.h"
#include "PseudoTerminal.h"
#include "SimulatorProcess.h"
#include "WindowFixture.h"
#include "profiles/WindowProfiles.h"
#include "widgets/EditableComboBox.h"
#include "widgets/RadioGroup.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <chrono>
#include <optional>

using kt9::ConfigRecord;
using kt9::test::bytes;
using kt9::test::CtlRun;
using kt9::test::DialogCloser;
using kt9::test::PseudoTerminal;
using kt9::test::readFile;
using kt9::test::runCtl;
using kt9::test::SimulatorProcess;
using kt9::test::WindowFixture;
using kt9::test::writeFile;
using namespace std::chrono_literals;

using kt9::test::dtrShown;
using kt9::test::listenShown;
using kt9::test::rtsShown;

namespace {

// Upper bound, in milliseconds, of the QTRY waits. They return as soon as their condition holds,
// so a generous value costs time only when a test fails.
constexpr int kTimeoutMs = 10000;
// The read command as the simulator logs it, used both to strip reads from the log and to count
// them.
const QString kGet = QStringLiteral("KT9GET;");

// The simulator's record as it takes it on its command line.
const QString kRouterRecord = QStringLiteral("01 00 0f 08 00 00");
// The same record decoded: 01 is the rate index, 00 the RTS mask, 0f the DTR mask and 08 the
// listen-only mask; stop bits and isolation stay at their defaults for the two closing zeros. The
// two constants must change together, because the difference counts expected below are worked out
// against this one.
constexpr ConfigRecord kRouter{
    .rateIndex = 1, .dtrMask = 0x0F, .extended = true, .listenMask = 0x08};

// Differs from kRouter in every kind of option but isolation. By masks: RTS 0x00 against 0x03, DTR
// 0x0F against 0x0C and listen-only 0x08 against 0x04 are two bits each, and each bit counts as
// one option.
constexpr ConfigRecord kExtendedProfile{.rateIndex = 3,
                                        .rtsMask = 0x03,
                                        .dtrMask = 0x0C,
                                        .extended = true,
                                        .listenMask = 0x04,
                                        .stopBits = 1,
                                        .isolated = false};
// Not marked extended, so it says nothing of listen-only, stop bits or isolation. Against kRouter
// it gives nine differences: the rate, four RTS bits (0x00 to 0x0F) and four DTR bits (0x0F to
// 0x00).
constexpr ConfigRecord kShortProfile{.rateIndex = 5, .rtsMask = 0x0F, .dtrMask = 0x00};

// What the controls show, read from the widgets as a user reads them.
struct Shown {
    // Rate and stop bits are item indexes, not the values a user reads: rate 3 is 38400 baud and
    // stopBits 1 is two stop bits. The other three are masks with one bit for each port.
    int rate, rts, dtr, listen, stopBits;
    bool extendedVisible, isolated;

    // QCOMPARE and the QTRY comparisons need this; being defaulted, it takes in any field added
    // later, but shown(), shownFor() and toString() must then be extended by hand.
    friend bool operator==(const Shown&, const Shown&) = default;
};

// Visibility is read through isHidden() because most tests never show the window: isVisible()
// would be false for each control then, while isHidden() on a child tells whether it was itself
// hidden.
Shown shown(const TfmMain& fm) {
    return {fm.cbBaudRate->itemIndex(),
            rtsShown(fm),
            dtrShown(fm),
            listenShown(fm),
            fm.rgStopBits->itemIndex(),
            !fm.rgStopBits->isHidden() && !fm.cbIsolated->isHidden(),
            fm.cbIsolated->isChecked()};
}

// Expects the extended controls to be visible whatever record.extended says, so it suits only a
// router that reported an extended record. A short profile has to be merged into the router's
// record first, as the data for the waiting test does.
Shown shownFor(const ConfigRecord& record) {
    return {record.rateIndex, record.rtsMask, record.dtrMask, record.listenMask,
            record.stopBits,  true,           record.isolated};
}

// QCOMPARE finds this overload through the argument's namespace and prints it when two states
// differ. The returned array is allocated by QTest::toString and freed by QTest.
char* toString(const Shown& s) {
    return QTest::toString(QStringLiteral("rate %1 rts %2 dtr %3 listen %4 stop %5 ext %6 iso %7")
                               .arg(s.rate)
                               .arg(s.rts)
                               .arg(s.dtr)
                               .arg(s.listen)
                               .arg(s.stopBits)
                               .arg(s.extendedVisible)
                               .arg(s.isolated));
}

// The save command the simulator logs for a record.
QString saveCommandFor(const ConfigRecord& record) {
    // Built with the encoder of the program itself, so these tests check which record is sent, not
    // how its bytes are laid out.
    return kt9::printableText(kt9::encodeSaveCommand(record));
}

// A router's answer made by hand, to be given straight to HandleMessage where no simulator runs.
// Three bytes (rate, RTS, DTR) make a short record; listen-only, stop bits and isolation follow in
// an extended one.
QByteArray configReply(std::initializer_list<int> record) {
    return QByteArray("KT9CONFIG") + bytes(record);
}

// Commands the router took after the reads that found it.
QStringList commandsAfterReads(SimulatorProcess& sim) {
    // Only the leading reads go. A read logged after another command stays in the list, so
    // comparing with an exact list also shows that nothing was read afterwards.
    QStringList commands = sim.commands();
    while (!commands.isEmpty() && commands.constFirst() == kGet)
        commands.removeFirst();
    return commands;
}

// A drag of these URLs entering the widget, then dropped: whether it was
// taken.
bool drop(QWidget* target, const QList<QUrl>& urls) {
    // As a file manager drags them: as URLs, and as text.
    QMimeData data;
    // setUrls and setText fill two formats of the same data, so a text field under the pointer
    // could take the drop as plain text; the window has to win with the URLs.
    data.setUrls(urls);
    QStringList text;
    for (const QUrl& url : urls)
        text << url.toString();
    data.setText(text.join(u'\n'));
    const QPoint middle = target->rect().center();
    QDragEnterEvent enter(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &enter);
    // A target that refuses the enter event gets no drop, as in a real drag, so a false result can
    // come from either step.
    if (!enter.isAccepted())
        return false;
    QDropEvent dropped(middle, Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
    QApplication::sendEvent(target, &dropped);
    return dropped.isAccepted();
}

// Dialogs that were closed may still be children of the window, hence the check for visibility.
// Gives null when none is open, which the shortcut test also uses to wait for a dialog to go.
QFileDialog* openFileDialog(const TfmMain& fm) {
    for (QFileDialog* dialog : fm.findChildren<QFileDialog*>())
        if (dialog->isVisible())
            return dialog;
    return nullptr;
}

} // namespace

// QTest keeps table cells as meta type values, so the types used with addColumn and QFETCH are
// declared here; the macro has to stand outside any namespace.
Q_DECLARE_METATYPE(kt9::ConfigRecord)
Q_DECLARE_METATYPE(Shown)

class WindowProfilesTest : public QObject {
    Q_OBJECT
  private slots:
    // A folder of its own for each test and row.
    void init() { QVERIFY(m_dir.emplace().isValid()); }

    void profileOpenedBeforeReadingWaitsThenSaveAppliesIt_data();
    void profileOpenedBeforeReadingWaitsThenSaveAppliesIt();
    void profileOpenedAfterReadingShowsAtOnceAndSendsNothing();
    void malformedProfileShowsLineAndFieldAndChangesNothing_data();
    void malformedProfileShowsLineAndFieldAndChangesNothing();
    void saveProfileIsRefusedBeforeReadingAndWritesTheControlsAfter_data();
    void saveProfileIsRefusedBeforeReadingAndWritesTheControlsAfter();
    void compareCountsDifferencesAndLogsThem();
    void droppedFileOpens_data();
    void droppedFileOpens();
    void shortcutsAndContextMenuReachTheActions();
    void actionsAreNamedForScreenReaders();
    void profileSavedByTheWindowIsAppliedByKt9ctl();
    void profileExportedByKt9ctlOpensWithTheSameValues();

  private:
    // Needs the folder made by init(). QTest calls the _data functions before init(), so they must
    // not call this; the tests build their paths in the test body instead.
    [[nodiscard]] QString path(const char* name) const {
        return m_dir->filePath(QLatin1String(name));
    }
    // Optional so that init() can replace it: emplace destroys the previous QTemporaryDir, which
    // removes its folder and files, before it makes the next one.
    std::optional<QTemporaryDir> m_dir;
};

void WindowProfilesTest::profileOpenedBeforeReadingWaitsThenSaveAppliesIt_data() {
    QTest::addColumn<ConfigRecord>("profile");
    QTest::addColumn<QString>("strip");
    QTest::addColumn<Shown>("controls");

    // Eight options differ: the rate, two RTS, two DTR, two listen-only, stop bits.
    QTest::newRow("extended profile")
        << kExtendedProfile << "Profile loaded: 8 options differ from the router"
        << shownFor(kExtendedProfile);
    // The short profile leaves listen-only, stop bits and isolation as the router has them.
    ConfigRecord shortOnRouter = kRouter;
    // Only the three fields a short profile carries are copied over. The expected controls are
    // therefore rate 5, RTS 0x0F and DTR 0x00 from the profile, with listen-only still 0x08 from
    // the router.
    shortOnRouter.rateIndex = kShortProfile.rateIndex;
    shortOnRouter.rtsMask = kShortProfile.rtsMask;
    shortOnRouter.dtrMask = kShortProfile.dtrMask;
    QTest::newRow("short profile")
        << kShortProfile << "Profile loaded: 9 options differ from the router"
        << shownFor(shortOnRouter);
}

void WindowProfilesTest::profileOpenedBeforeReadingWaitsThenSaveAppliesIt() {
    QFETCH(ConfigRecord, profile);
    QFETCH(QString, strip);
    QFETCH(Shown, controls);

    const QString file = path("router.kt9.json");
    QVERIFY(writeFile(file, kt9::profileDocument(profile)));
    WindowFixture w;
    const Shown before = shown(w.fm);
    // There is no link yet, and still the call succeeds: the profile is accepted and held, and the
    // controls must stay as they were until a configuration arrives.
    QVERIFY(w.fm.Profiles->openProfile(file));
    QVERIFY(w.fm.Profiles->isProfileWaiting());
    QCOMPARE(shown(w.fm), before);
    QCOMPARE(w.statusStrip(), "Profile opened: it shows once the configuration is read");

    SimulatorProcess sim({QStringLiteral("--record"), kRouterRecord});
    QVERIFY(sim.start());
    QVERIFY(w.connectTo(sim.device()));
    w.fm.btnReadClick();
    QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState(), lsConfigured, kTimeoutMs);
    // The reply and the waiting profile are both in the controls once the link is configured: the
    // router's record first, the profile over it. The strip's count shows that the router's own
    // values were kept to compare with.
    QCOMPARE(shown(w.fm), controls);
    QCOMPARE(w.statusStrip(), strip);
    QCOMPARE(w.stripColour(), QColor(0, 255, 0));
    QVERIFY(!w.fm.Profiles->isProfileWaiting());
    // Showing the waiting profile must not write to the router; only the save click below may do
    // that.
    QCOMPARE(commandsAfterReads(sim), QStringList());

    w.fm.btnSaveClick();
    // The window saves a whole extended record to a router that has one, even from a short
    // profile. The options the profile lacks come from the router: the listen-only mask 0x08 is
    // set here, while stop bits and isolation are at their defaults in both records.
    ConfigRecord sent = profile;
    if (!profile.extended) {
        sent.extended = true;
        sent.listenMask = kRouter.listenMask;
    }
    QVERIFY(sim.waitForCommand(saveCommandFor(sent)));
    QTRY_COMPARE_WITH_TIMEOUT(w.statusStrip(), QStringLiteral("Configuration updated"), kTimeoutMs);
}

void WindowProfilesTest::profileOpenedAfterReadingShowsAtOnceAndSendsNothing() {
    SimulatorProcess sim({QStringLiteral("--record"), kRouterRecord});
    QVERIFY(sim.start());
    WindowFixture w;
    QVERIFY(w.connectTo(sim.device()));
    w.fm.btnReadClick();
    QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState(), lsConfigured, kTimeoutMs);

    const QString file = path("after.kt9.json");
    QVERIFY(writeFile(file, kt9::profileDocument(kExtendedProfile)));
    QVERIFY(w.fm.Profiles->openProfile(file));
    // With a configuration already read there is nothing to wait for, so the profile goes into the
    // controls within the call and the next lines compare at once, without a QTRY wait.
    QVERIFY(!w.fm.Profiles->isProfileWaiting());
    QCOMPARE(shown(w.fm), shownFor(kExtendedProfile));
    QCOMPARE(w.statusStrip(), "Profile loaded: 8 options differ from the router");
    // The debug log gives values rather than indexes: rate index 3 of the profile reads as 38400
    // baud and index 1 of the router as 9600.
    QVERIFY(w.debugLines().contains("baud rate: profile 38400 baud, router has 9600 baud"));
    // A read more gives the simulator time to log anything else sent.
    w.fm.btnReadClick();
    QVERIFY(sim.waitForCommand(kGet, sim.commands().count(kGet) + 1));
    // An empty list means that the log holds nothing but reads, so opening the profile sent no
    // command.
    QCOMPARE(commandsAfterReads(sim), QStringList());
}

void WindowProfilesTest::malformedProfileShowsLineAndFieldAndChangesNothing_data() {
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<QString>("reason");

    const QByteArray good = kt9::profileDocument(kExtendedProfile);
    // Each row breaks one thing in a valid document, so the reason can only come from that edit.
    // The text to replace must match what profileDocument writes, spaces included: if it is not
    // found the document stays valid, openProfile succeeds and the row fails.
    const auto edited = [&good](const char* from, const char* to) {
        QByteArray text = good;
        return text.replace(from, to);
    };
    // The replacement is well-formed JSON and a whole number, so only the check against the list
    // of speeds can refuse it.
    QTest::newRow("speed the router lacks")
        << edited("38400", "14400")
        << "line 5, field baud: 14400 is not one of 4800, 9600, 19200, 38400, 57600, 115200";
    QTest::newRow("stop bits out of range") << edited(R"("stopBits": 2)", R"("stopBits": 3)")
                                            << "line 6, field stopBits: must be 1 or 2";
    QTest::newRow("flag that is not true or false")
        << edited(R"("isolated": false)", R"("isolated": 0)")
        << "line 7, field isolated: must be true or false";
    // A wrong letter case is enough to make the field unknown. It is this that is reported, not
    // the missing stopBits, so the user is led to the line with the slip.
    QTest::newRow("misspelt field")
        << edited(R"("stopBits")", R"("stopbits")")
        << "line 6, field stopbits: unknown field; the fields here are format, version, record, "
           "baud, ports, stopBits, isolated";
    // A field that is absent has no line of its own, yet the message still gives a line, together
    // with the full path down to the port.
    QTest::newRow("port without its DTR")
        << edited(R"("com2": {"rts": false, "dtr": true,)", R"("com2": {"rts": false,)")
        << "line 11, field ports.com2.dtr: missing";
    QTest::newRow("syntax error") << edited(R"("version": 1,)", R"("version": 1)")
                                  << "line 4: unterminated object";
    QTest::newRow("not JSON at all")
        << QByteArray("KT9CONFIG\x01\x00\x0f") << "line 1: illegal value";
}

void WindowProfilesTest::malformedProfileShowsLineAndFieldAndChangesNothing() {
    QFETCH(QByteArray, text);
    QFETCH(QString, reason);

    const QString file = path("bad.kt9.json");
    QVERIFY(writeFile(file, text));
    PseudoTerminal router;
    WindowFixture w;
    // Stands ready before the profile is opened, because a refusal is reported in a dialog; the
    // closer also keeps the text that is compared below.
    DialogCloser closer(w.dialog);
    QVERIFY(w.connectTo(router.slavePath()));
    // Rate, RTS, DTR and listen-only all differ from the profile the bad texts are made from (2,
    // 5, 0x0A and 9 against 3, 3, 0x0C and 4), so even a partly applied profile would show.
    w.fm.HandleMessage(configReply({2, 5, 0x0A, 9, 1, 0}));
    const Shown before = shown(w.fm);
    const QString stripBefore = w.statusStrip();

    QVERIFY(!w.fm.Profiles->openProfile(file));
    // Exactly one dialog, naming the file without its folder, with the reason on a second line.
    QCOMPARE(closer.shown(), QStringList{"Error opening profile bad.kt9.json\n" + reason});
    QCOMPARE(shown(w.fm), before);
    QCOMPARE(w.statusStrip(), stripBefore);

    // Nor does one opened before reading wait to do harm later.
    WindowFixture fresh;
    DialogCloser freshCloser(fresh.dialog);
    QVERIFY(!fresh.fm.Profiles->openProfile(file));
    QVERIFY(!fresh.fm.Profiles->isProfileWaiting());
    QCOMPARE(freshCloser.shown().size(), 1);
}

void WindowProfilesTest::saveProfileIsRefusedBeforeReadingAndWritesTheControlsAfter_data() {
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<ConfigRecord>("saved");

    // The reply has RTS 0x05, and the test then clicks the COM3 box. The click toggles, so COM3
    // must be off in the reply for the saved mask to be 0x05 with Com3Bit added.
    QTest::newRow("extended record") << configReply({2, 5, 0x0A, 9, 1, 0})
                                     << ConfigRecord{.rateIndex = 2,
                                                     .rtsMask = 0x05 | kt9::Com3Bit,
                                                     .dtrMask = 0x0A,
                                                     .extended = true,
                                                     .listenMask = 0x09,
                                                     .stopBits = 1};
    // The options a short record lacks are not the router's: left out.
    QTest::newRow("short record") << configReply({4, 0, 0x0F})
                                  << ConfigRecord{
                                         .rateIndex = 4, .rtsMask = kt9::Com3Bit, .dtrMask = 0x0F};
}

void WindowProfilesTest::saveProfileIsRefusedBeforeReadingAndWritesTheControlsAfter() {
    QFETCH(QByteArray, reply);
    QFETCH(ConfigRecord, saved);

    const QString file = path("saved.kt9.json");
    PseudoTerminal router;
    WindowFixture w;
    QVERIFY(w.connectTo(router.slavePath()));
    // Refused with a message in the status strip rather than a dialog, so this test needs no
    // DialogCloser. The file must not even be created empty.
    QVERIFY(!w.fm.Profiles->saveProfile(file));
    QCOMPARE(w.statusStrip(), "No configuration read yet: nothing saved");
    QCOMPARE(w.stripColour(), QColor(255, 0, 0));
    QVERIFY(!QFile::exists(file));

    w.fm.HandleMessage(reply);
    // A change made in the window goes into the profile too.
    w.fm.cbCom3RTS->click();
    QVERIFY(w.fm.Profiles->saveProfile(file));
    QCOMPARE(w.statusStrip(), "Profile saved");
    // Compared byte for byte, so layout and field order count as well as the values.
    QCOMPARE(readFile(file), kt9::profileDocument(saved));
}

void WindowProfilesTest::compareCountsDifferencesAndLogsThem() {
    WindowFixture w;
    // The same values as kRouter, given to the window without any port: comparing needs a
    // configuration that was read, not an open link.
    w.fm.HandleMessage(configReply({1, 0, 0x0F, 8, 0, 0}));
    ConfigRecord other = kRouter;
    other.rateIndex = 2;
    other.rtsMask = kt9::Com2Bit;
    // Stop bits is an index too: 0 in the window is logged as 1 and 1 in the profile as 2. With
    // the rate and the COM2 RTS bit that makes the three differences.
    other.stopBits = 1;
    const QString file = path("compare.kt9.json");
    QVERIFY(writeFile(file, kt9::profileDocument(other)));
    const Shown before = shown(w.fm);

    // True means that the file could be read and compared, not that it matches; the outcome is in
    // the strip and the log.
    QVERIFY(w.fm.Profiles->compareWithProfile(file));
    QCOMPARE(w.statusStrip(), "3 options differ from the profile");
    // The window has logged other lines before, so only the last four are compared: the heading
    // and one line for each difference, in this order.
    QCOMPARE(w.debugLines().mid(w.debugLines().size() - 4),
             (QStringList{"3 options differ from the profile: " + file,
                          "baud rate: window 9600 baud, profile has 19200 baud",
                          "COM2 RTS: window off, profile has on",
                          "stop bits: window 1, profile has 2"}));
    QCOMPARE(shown(w.fm), before);

    QVERIFY(writeFile(file, kt9::profileDocument(kRouter)));
    QVERIFY(w.fm.Profiles->compareWithProfile(file));
    QCOMPARE(w.statusStrip(), "No option differs from the profile");

    // A router that reports a short record: only the options it shows count.
    w.fm.HandleMessage(configReply({1, 0, 0x0F}));
    QVERIFY(writeFile(file, kt9::profileDocument(kExtendedProfile)));
    QVERIFY(w.fm.Profiles->compareWithProfile(file));
    // Out of the eight differences of the extended case only the rate, two RTS and two DTR bits
    // remain; the two listen-only bits and stop bits are not counted.
    QCOMPARE(w.statusStrip(), "5 options differ from the profile");
}

void WindowProfilesTest::droppedFileOpens_data() {
    QTest::addColumn<QString>("target");
    QTest::newRow("on the window") << "fmMain";
    // The combo box's text field takes dropped text: a file is still a profile.
    QTest::newRow("on the baud rate's text field") << "cbBaudRate";
    QTest::newRow("on the debug log") << "Memo1";
}

void WindowProfilesTest::droppedFileOpens() {
    QFETCH(QString, target);
    const QString file = path("dropped.kt9.json");
    QVERIFY(writeFile(file, kt9::profileDocument(kExtendedProfile)));
    PseudoTerminal router;
    WindowFixture w;
    QVERIFY(w.connectTo(router.slavePath()));
    w.fm.HandleMessage(configReply({1, 0, 0x0F, 8, 0, 0}));
    // Two files, or one that is not local, are not taken for a profile.
    QVERIFY(!drop(&w.fm, {QUrl::fromLocalFile(file), QUrl::fromLocalFile(file)}));
    QVERIFY(!drop(&w.fm, {QUrl(QStringLiteral("https://example.org/router.kt9.json"))}));

    // findChild looks only below the window, so the window itself is recognised by its object
    // name.
    QWidget* widget = target == w.fm.objectName() ? &w.fm : w.fm.findChild<QWidget*>(target);
    QVERIFY(widget);
    // The event is sent to the widget that would lie under the pointer: the line edit inside an
    // editable combo box here, the viewport of a scrolling view below. Sending it to the outer
    // widget would miss the part that handles text drops itself.
    if (auto* combo = qobject_cast<QComboBox*>(widget))
        widget = combo->lineEdit();
    if (auto* view = qobject_cast<QAbstractScrollArea*>(widget))
        widget = view->viewport();
    QVERIFY(drop(widget, {QUrl::fromLocalFile(file)}));
    // Waits because the profile may be opened only after the drop event has been answered.
    QTRY_COMPARE_WITH_TIMEOUT(shown(w.fm), shownFor(kExtendedProfile), kTimeoutMs);
    QCOMPARE(w.statusStrip(), "Profile loaded: 8 options differ from the router");
}

void WindowProfilesTest::shortcutsAndContextMenuReachTheActions() {
    const QString file = path("chosen.kt9.json");
    QVERIFY(writeFile(file, kt9::profileDocument(kExtendedProfile)));
    PseudoTerminal router;
    WindowFixture w;
    QVERIFY(w.connectTo(router.slavePath()));
    w.fm.HandleMessage(configReply({1, 0, 0x0F, 8, 0, 0}));
    w.fm.show();
    // Shortcuts work only in the active window, and setFocus gives QApplication::focusWidget() a
    // widget only there, so nothing below can run before this.
    QVERIFY(QTest::qWaitForWindowActive(&w.fm));
    WindowProfiles* profiles = w.fm.Profiles;

    struct Case {
        QAction* action;
        QKeySequence keys;
        QFileDialog::AcceptMode mode;
    };
    for (const Case& c :
         {Case{profiles->openAction(), QKeySequence(QStringLiteral("Ctrl+O")),
               QFileDialog::AcceptOpen},
          Case{profiles->saveAction(), QKeySequence(QStringLiteral("Ctrl+Shift+S")),
               QFileDialog::AcceptSave},
          Case{profiles->compareAction(), QKeySequence(QStringLiteral("Ctrl+Shift+O")),
               QFileDialog::AcceptOpen}}) {
        // Exactly one signal is expected for each key sequence. If two actions claimed the same
        // keys, Qt would treat the shortcut as ambiguous and trigger neither.
        QSignalSpy triggered(c.action, &QAction::triggered);
        // From a control deep in the window, not the window itself.
        w.fm.cbCom1DTR->setFocus();
        QTest::keySequence(QApplication::focusWidget(), c.keys);
        QCOMPARE(triggered.count(), 1);
        // The dialog is looked for straight after the keys, so the action must open it without
        // blocking; a nested exec() would keep keySequence from returning.
        QFileDialog* dialog = openFileDialog(w.fm);
        QVERIFY(dialog);
        QCOMPARE(dialog->acceptMode(), c.mode);
        QCOMPARE(dialog->nameFilters(), QStringList{"KT-9 profiles (*.kt9.json *.json)"});
        dialog->reject();
        // The next round must not find this dialog still visible, as openFileDialog returns the
        // first visible one and would give the wrong mode.
        QTRY_VERIFY_WITH_TIMEOUT(!openFileDialog(w.fm), kTimeoutMs);
    }

    // A right click on a control of the configuration frame brings up the menu.
    QContextMenuEvent click(QContextMenuEvent::Mouse, w.fm.cbCom1DTR->rect().center(),
                            w.fm.cbCom1DTR->mapToGlobal(w.fm.cbCom1DTR->rect().center()));
    // Sent to the check box and not to the frame, so the request has to travel up from a control
    // that does not handle it.
    QApplication::sendEvent(w.fm.cbCom1DTR, &click);
    QMenu* menu = profiles->contextMenu();
    QTRY_VERIFY_WITH_TIMEOUT(menu->isVisible(), kTimeoutMs);
    // Compares the actions themselves, in order, so the menu and the shortcuts are known to share
    // them; the dialog opened from the first entry is then the one for opening.
    QCOMPARE(menu->actions(), (QList<QAction*>{profiles->openAction(), profiles->saveAction(),
                                               profiles->compareAction()}));
    menu->actions().constFirst()->trigger();
    menu->close();
    QFileDialog* dialog = openFileDialog(w.fm);
    QVERIFY(dialog);
    // The whole way: the file picked in the dialog opens.
    dialog->selectFile(file);
    // QFileDialog::accept is protected, while QDialog's is public. It is virtual, so the call
    // through the base still runs the file dialog's own version.
    static_cast<QDialog*>(dialog)->accept(); // as its Open or Save button does
    QTRY_COMPARE_WITH_TIMEOUT(shown(w.fm), shownFor(kExtendedProfile), kTimeoutMs);
}

void WindowProfilesTest::actionsAreNamedForScreenReaders() {
    WindowFixture w;
    QMenu* menu = w.fm.Profiles->contextMenu();
    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(menu);
    QVERIFY(list);
    QCOMPARE(list->childCount(), 3);
    const QStringList names{"Open profile…", "Save profile…", "Compare with profile…"};
    const QStringList keys{"Ctrl+O", "Ctrl+Shift+S", "Ctrl+Shift+O"};
    for (int item = 0; item < 3; ++item) {
        // Names are compared in full, with the ellipsis and no mnemonic mark, as a screen reader
        // would get them; the keys are a property of their own.
        QCOMPARE(list->child(item)->text(QAccessible::Name), names[item]);
        QCOMPARE(list->child(item)->text(QAccessible::Accelerator), keys[item]);
        QVERIFY(!menu->actions()[item]->statusTip().isEmpty());
    }
    // Without sight of the menu, the frame tells of the shortcuts.
    QAccessibleInterface* frame = QAccessible::queryAccessibleInterface(w.fm.BCDPanel1);
    QVERIFY(frame->text(QAccessible::Description).contains("Ctrl+O"));
}

void WindowProfilesTest::profileSavedByTheWindowIsAppliedByKt9ctl() {
    const QString file = path("from-window.kt9.json");
    SimulatorProcess sim({QStringLiteral("--record"), kRouterRecord});
    QVERIFY(sim.start());
    {
        WindowFixture w;
        QVERIFY(w.connectTo(sim.device()));
        w.fm.btnReadClick();
        QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState(), lsConfigured, kTimeoutMs);
        // Starting from the router's record, these steps give rate 5, the USB bit in RTS,
        // listen-only 0x08 plus the COM2 bit 0x04, which is 0x0C, and stop bits index 1. DTR is
        // left at 0x0F.
        w.fm.cbBaudRate->setItemIndex(5);
        w.fm.cbUsbRTS->click();
        w.fm.cbCom2Listen->click();
        w.fm.rgStopBits->setItemIndex(1);
        QVERIFY(w.fm.Profiles->saveProfile(file));
    } // the window lets go of the port

    const CtlRun applied =
        runCtl({QStringLiteral("apply"), file, QStringLiteral("--port"), sim.device()});
    // The error text is compared before the status, so a failing run shows what kt9ctl said and
    // not just a number.
    QCOMPARE(applied.err, QString());
    QCOMPARE(applied.status, 0);
    const ConfigRecord wanted{.rateIndex = 5,
                              .rtsMask = kt9::UsbBit,
                              .dtrMask = 0x0F,
                              .extended = true,
                              .listenMask = 0x0C,
                              .stopBits = 1};
    QVERIFY(sim.waitForCommand(saveCommandFor(wanted)));
    // One save command and nothing after it: the tool must neither send the record twice nor read
    // it back.
    QCOMPARE(commandsAfterReads(sim), QStringList{saveCommandFor(wanted)});
    // The router took the profile's 115200 and talks at it now.
    const CtlRun exported =
        runCtl({QStringLiteral("export"), QStringLiteral("--port"), sim.device(),
                QStringLiteral("--baud"), QStringLiteral("115200")});
    // The export of the router's new state must equal the window's file byte for byte, so both
    // programs have to write profiles in the same form.
    QCOMPARE(exported.out.toUtf8(), readFile(file));
}

void WindowProfilesTest::profileExportedByKt9ctlOpensWithTheSameValues() {
    // Each of the six values differs from kRouterRecord, so none can come out right just because
    // the second router had it already.
    SimulatorProcess source({QStringLiteral("--record"), QStringLiteral("04 0a 05 03 01 01")});
    QVERIFY(source.start());
    const CtlRun exported =
        runCtl({QStringLiteral("export"), QStringLiteral("--port"), source.device()});
    QCOMPARE(exported.status, 0);
    const QString file = path("from-kt9ctl.kt9.json");
    QVERIFY(writeFile(file, exported.out.toUtf8()));

    SimulatorProcess target({QStringLiteral("--record"), kRouterRecord});
    QVERIFY(target.start());
    WindowFixture w;
    // Opened before the link is there, so the exported file also takes the waiting path and is
    // shown over the second router's record when that is read.
    QVERIFY(w.fm.Profiles->openProfile(file));
    QVERIFY(w.connectTo(target.device()));
    w.fm.btnReadClick();
    QTRY_COMPARE_WITH_TIMEOUT(w.fm.LinkState(), lsConfigured, kTimeoutMs);
    const ConfigRecord source_record{.rateIndex = 4,
                                     .rtsMask = 0x0A,
                                     .dtrMask = 0x05,
                                     .extended = true,
                                     .listenMask = 0x03,
                                     .stopBits = 1,
                                     .isolated = true};
    QCOMPARE(shown(w.fm), shownFor(source_record));
    w.fm.btnSaveClick();
    // The second simulator is saved the complete record of the first, which closes the way from
    // router to file to window to router.
    QVERIFY(target.waitForCommand(saveCommandFor(source_record)));
}

// The test class is declared in this source and has Q_OBJECT, so its moc output is included after
// it.
QTEST_MAIN(WindowProfilesTest)
#include "tst_windowprofiles.moc"
