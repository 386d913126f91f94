// Enter in the port list after the list was rebuilt or right-clicked: the
// list's current row stays on the open port, so Enter acts on it and never on
// a row the user did not pick; only a left click (or the arrow keys) moves it.
// The real window, offscreen, with a pseudo-terminal as the open port.
#include "PseudoTerminal.h"
#include "WindowFixture.h"
#include "widgets/EditableComboBox.h"

#include <QPushButton>
#include <QTest>

using kt9::test::PseudoTerminal;
using kt9::test::WindowFixture;

namespace {
// What happens to the list between opening the port and pressing Enter.
enum class Disturbance {
    RebuiltWithFocus,      // a device appears while the list has the focus
    RebuiltThenTabbedInto, // a device appears, then Tab brings the focus back
    RightClickOnDisable,
    RightClickOnOtherPort,
    MiddleClickOnDisable,
};

int rowOf(const PortListBox* list, const QString& text) {
    const QList<QListWidgetItem*> found = list->findItems(text, Qt::MatchExactly);
    return found.isEmpty() ? -1 : list->row(found.first());
}

void clickRow(PortListBox* list, int row, Qt::MouseButton button) {
    QTest::mouseClick(list->viewport(), button, {}, list->visualItemRect(list->item(row)).center());
}
} // namespace

Q_DECLARE_METATYPE(Disturbance)

class PortListEnterTest : public QObject {
    Q_OBJECT
  private slots:
    void enterActsOnTheOpenPort_data();
    void enterActsOnTheOpenPort();
};

void PortListEnterTest::enterActsOnTheOpenPort_data() {
    QTest::addColumn<Disturbance>("disturbance");
    QTest::newRow("list rebuilt while it has the focus") << Disturbance::RebuiltWithFocus;
    QTest::newRow("list rebuilt, then tabbed into") << Disturbance::RebuiltThenTabbedInto;
    QTest::newRow("right-click on Disable") << Disturbance::RightClickOnDisable;
    QTest::newRow("right-click on another port") << Disturbance::RightClickOnOtherPort;
    QTest::newRow("middle click on Disable") << Disturbance::MiddleClickOnDisable;
}

void PortListEnterTest::enterActsOnTheOpenPort() {
    QFETCH(Disturbance, disturbance);

    PseudoTerminal pty;
    QVERIFY(pty.isValid());
    const QString other = QStringLiteral("/tmp/kt9-not-a-device");
    WindowFixture w;
    PortListBox* list = w.fm.CommListBox;
    w.listPorts({other, pty.slavePath()});
    w.fm.show();
    QVERIFY(QTest::qWaitForWindowActive(&w.fm));

    clickRow(list, rowOf(list, pty.slavePath()), Qt::LeftButton);
    QVERIFY(w.fm.Link->isOpen());
    QCOMPARE(w.fm.SelectedPort, pty.slavePath());

    bool rebuilt = false;
    switch (disturbance) {
    case Disturbance::RebuiltWithFocus:
        // The new device comes first, so the open port's row moves down.
        w.listPorts({QStringLiteral("/tmp/kt9-new"), other, pty.slavePath()});
        rebuilt = true;
        break;
    case Disturbance::RebuiltThenTabbedInto:
        w.fm.btnRead->setFocus(Qt::TabFocusReason);
        w.listPorts({QStringLiteral("/tmp/kt9-new"), other, pty.slavePath()});
        list->setFocus(Qt::TabFocusReason);
        rebuilt = true;
        break;
    case Disturbance::RightClickOnDisable:
        clickRow(list, 0, Qt::RightButton);
        break;
    case Disturbance::RightClickOnOtherPort:
        clickRow(list, rowOf(list, other), Qt::RightButton);
        break;
    case Disturbance::MiddleClickOnDisable:
        clickRow(list, 0, Qt::MiddleButton);
        break;
    }
    const int openRow = rowOf(list, pty.slavePath());
    QVERIFY(list->hasFocus());
    QCOMPARE(list->currentRow(), openRow);
    // A rebuilt list shows no selection; a click other than a left one
    // leaves the selection where it was.
    QCOMPARE(list->itemIndex(), rebuilt ? -1 : openRow);
    QCOMPARE(w.fm.SelectedPort, pty.slavePath());
    QVERIFY(w.fm.Link->isOpen());

    // Only an open picks up the speed box, so the new speed proves a reopen.
    w.fm.cbBaudRate->setItemIndex(2);
    QTest::keyClick(list, Qt::Key_Return);
    // Enter picked the open port again, as a click on it does.
    QCOMPARE(w.fm.SelectedPort, pty.slavePath());
    QVERIFY(w.fm.Link->isOpen());
    QCOMPARE(int(pty.slaveOutputSpeed().value_or(0)), int(B19200));
    QCOMPARE(list->itemIndex(), openRow);

    // A left click still moves it.
    clickRow(list, 0, Qt::LeftButton);
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(w.fm.SelectedPort, QStringLiteral("Disable"));
    QVERIFY(!w.fm.Link->isOpen());
}

QTEST_MAIN(PortListEnterTest)
#include "tst_portlistenter.moc"
