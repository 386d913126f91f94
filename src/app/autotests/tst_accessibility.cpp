// The window as a screen reader meets it: names that make sense heard alone,
// nothing out of sight reported as showing, and the status strip announced
// when it changes.
#include "Bytes.h"
#include "WindowFixture.h"
#include "widgets/EditableComboBox.h"

#include <QAccessible>
#include <QCheckBox>
#include <QTest>

using kt9::test::bytes;
using kt9::test::WindowFixture;

namespace {

// Qt owns the interface returned, so callers must not delete it. A null object gives null, which
// lets a failed lookup reach the caller's check.
QAccessibleInterface* accessible(QObject* object) {
    return QAccessible::queryAccessibleInterface(object);
}

// Every interface under `root` that says it is not invisible, with its name.
void collectShowing(QAccessibleInterface* root, QList<QAccessibleInterface*>& out) {
    for (int i = 0; i < root->childCount(); ++i) {
        QAccessibleInterface* child = root->child(i);
        // Skipping an invisible child skips everything below it too, so a visible control inside a
        // hidden group is not collected. The root itself is never added.
        if (!child || child->state().invisible)
            continue;
        out << child;
        collectShowing(child, out);
    }
}

} // namespace

class AccessibilityTest : public QObject {
    Q_OBJECT
  private slots:
    void controlsHaveNamesThatMakeSenseAlone_data() {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<int>("role");
        // The control's object name doubles as the row's name, so a failure says which control it
        // was. The role travels as an int to match the column's type.
        auto row = [](const char* control, const char* name, QAccessible::Role role) {
            QTest::newRow(control)
                << QString::fromLatin1(control) << QString::fromLatin1(name) << int(role);
        };
        row("cbUsbRTS", "USB RTS", QAccessible::CheckBox);
        row("cbUsbListen", "USB Listen only", QAccessible::CheckBox);
        row("cbCom1DTR", "COM1 DTR", QAccessible::CheckBox);
        row("cbCom2RTS", "COM2 RTS", QAccessible::CheckBox);
        row("cbCom3Listen", "COM3 Listen only", QAccessible::CheckBox);
        row("cbIsolated", "COM3 Isolated", QAccessible::CheckBox);
        row("CommListBox", "Serial ports", QAccessible::List);
        row("rgStopBits", "Stop bits", QAccessible::Grouping);
        row("Memo1", "Debug log", QAccessible::EditableText);
        // In a window that has shown no message the strip's name is expected to be its object
        // name; once a message is shown, the announcement test below expects the message text
        // instead.
        row("lblDataRcvd", "lblDataRcvd", QAccessible::Notification);
    }
    void controlsHaveNamesThatMakeSenseAlone() {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(int, role);
        TfmMain fm;
        // The lookup goes by object name, so renaming a control in the window makes this null and
        // fails the check below rather than crashing.
        QAccessibleInterface* iface = accessible(fm.findChild<QWidget*>(control));
        QVERIFY(iface);
        QCOMPARE(iface->text(QAccessible::Name), name);
        QCOMPARE(int(iface->role()), role);
    }

    // Twelve boxes captioned RTS, DTR and Listen only: heard alone, each
    // must still say which port it belongs to.
    void everyCheckBoxNameIsUnique() {
        TfmMain fm;
        QStringList names;
        for (QCheckBox* box : fm.findChildren<QCheckBox*>())
            names << accessible(box)->text(QAccessible::Name);
        const qsizetype all = names.size();
        names.removeDuplicates();
        QCOMPARE(names.size(), all);
        // Uniqueness alone would pass with no boxes found, comparing 0 with 0. The fixed count
        // rules that out, and must change when a check box is added or removed.
        QCOMPARE(all, qsizetype(15));
    }

    // On Linux a combo box's accessible name is its value; a screen reader
    // names it by the label that labels it.
    void speedBoxIsLabelled() {
        TfmMain fm;
        QAccessibleInterface* box = accessible(fm.cbBaudRate);
        QCOMPARE(int(box->role()), int(QAccessible::ComboBox));
        QStringList labels;
        // Each relation pairs another object's interface with the kind of relation; the label's
        // own text is what gets read out. More than one may come back, so the check looks for the
        // expected one among them.
        for (const auto& [label, relation] : box->relations(QAccessible::Label))
            labels << label->text(QAccessible::Name);
        QVERIFY(labels.contains("Baud rate:"));
    }

    void nothingOutOfSightIsReportedShowing_data() {
        QTest::addColumn<bool>("debugAreaShown");
        QTest::addColumn<QByteArray>("record");
        QTest::addColumn<QStringList>("hidden");
        QTest::addColumn<QStringList>("showing");
        QTest::newRow("as started")
            << false << QByteArray() << QStringList{"Debug log", "Poll radio"}
            << QStringList{"Serial ports", "Auto", "USB Listen only"};
        // After the prefix this record carries just three bytes. The RTS and DTR boxes must stay
        // while the listen-only, isolated and stop bits controls go.
        QTest::newRow("short record hides the extended options")
            << false << QByteArray("KT9CONFIG") + bytes({1, 0, 0})
            << QStringList{"USB Listen only", "COM3 Listen only", "COM3 Isolated", "Stop bits"}
            << QStringList{"USB RTS", "COM3 DTR"};
        QTest::newRow("debug area shown by Ctrl+D")
            << true << QByteArray() << QStringList{} << QStringList{"Debug log", "Poll radio"};
    }
    void nothingOutOfSightIsReportedShowing() {
        QFETCH(bool, debugAreaShown);
        QFETCH(QByteArray, record);
        QFETCH(QStringList, hidden);
        QFETCH(QStringList, showing);

        WindowFixture w;
        // Character 4 is what Ctrl+D types, D being the fourth letter.
        if (debugAreaShown)
            w.fm.CommListBoxKeyPress(QChar(4));
        // Handed straight to the window, so no port has to be open, and without the semicolon that
        // separates messages on the line.
        if (!record.isEmpty())
            w.fm.HandleMessage(record);
        // The window must be on screen before anything is collected: children of an unshown window
        // all count as invisible, and the checks for hidden names would then pass without testing
        // anything.
        w.fm.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w.fm));

        QAccessibleInterface* window = accessible(&w.fm);
        QList<QAccessibleInterface*> shown;
        collectShowing(window, shown);
        QStringList names;
        for (QAccessibleInterface* iface : shown) {
            // The name is stored before the position check, which tests only the centre: a control
            // that overhangs the window's edge by less than half still passes.
            names << iface->text(QAccessible::Name);
            // Whatever is reported showing lies inside the window.
            QVERIFY2(window->rect().contains(iface->rect().center()),
                     qPrintable(iface->text(QAccessible::Name)));
        }
        // Names are compared whole, so "COM3 Isolated" matches only that exact name. An empty
        // list, as in the debug area row, checks nothing here.
        for (const QString& name : hidden)
            QVERIFY2(!names.contains(name), qPrintable(name));
        for (const QString& name : showing)
            QVERIFY2(names.contains(name), qPrintable(name));
    }

    void statusStripIsAnnouncedWhenItChanges() {
        WindowFixture w;
        w.fm.show();
        // What a screen reader would hear: the strip's accessible name at
        // each announcement.
        QStringList heard;
        // The name is read while the signal is being delivered, so the test also proves that the
        // strip already carries the new text when it announces it.
        QObject::connect(w.fm.lblDataRcvd, &StatusStrip::announced,
                         [&] { heard << accessible(w.fm.lblDataRcvd)->text(QAccessible::Name); });

        w.fm.ShowMessage("Searching for KT-9 at 9600 baud", Qt::yellow);
        w.fm.ShowMessage("Searching for KT-9 at 9600 baud", Qt::yellow); // the same: quiet
        w.fm.ShowMessage("Configuration received", Qt::green);
        // The fixture stopped the window's timer, so these calls are the only ticks. They are
        // enough for the message to lapse; otherwise the same text shown next would stay quiet, as
        // the repeated search message did.
        for (int tick = 0; tick < 4; ++tick)
            w.fm.ExpireMessage();
        w.fm.ShowMessage("Configuration received", Qt::green); // shown again: heard again

        // Four messages give three announcements: the second call repeats the text still showing
        // and adds nothing, while the last repeats a text that had expired and is heard again.
        QCOMPARE(heard, (QStringList{"Searching for KT-9 at 9600 baud", "Configuration received",
                                     "Configuration received"}));
        QCOMPARE(accessible(w.fm.lblDataRcvd)->role(), QAccessible::Notification);
    }
};

QTEST_MAIN(AccessibilityTest)
#include "tst_accessibility.moc"
