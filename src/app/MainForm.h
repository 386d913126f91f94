#pragma once

#include "ConfigControls.h"
#include "EventWording.h"
#include "LinkEvent.h"
#include "LinkState.h"
#include "PortEntry.h"
#include "PortSpeed.h"
#include "Protocol.h"
#include "SessionEvent.h"

#include <QMainWindow>
#include <QStringList>
#include <array>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTimer;
class DebugView;
class EditableComboBox;
class ElidedLabel;
class PortListBox;
class RadioGroup;
class StatusStrip;
class TfmError;
class WindowProfiles;
namespace kt9 {
class RouterLink;
} // namespace kt9

// The main window: it owns every control, the link to the router and the
// one-second timer. Its handlers are the program's only entry points; they
// pass clicks and ticks to the link and show, in the user's words, what the
// link reports. The controls and the state are public so that they can be
// driven and inspected as the user sees them.
class TfmMain : public QMainWindow {
    Q_OBJECT
  public:
    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    // The dialog that reports a port that fails to open.
    void setErrorDialog(TfmError* dialog) { m_errorDialog = dialog; }
    // The same, made when the first error is shown: most sessions never
    // need it, and a dialog built at start costs the window's start its
    // code and memory.
    void makeErrorDialogWhenNeeded() { m_makeErrorDialog = true; }

    // Controls, in the order of the window's description.
    QGroupBox* CommPanel;
    QLabel* lblPort;
    PortListBox* CommListBox;
    QGroupBox* BCDPanel1;
    QLabel* Label1;
    EditableComboBox* cbBaudRate;
    QCheckBox* cbAuto;
    RadioGroup* rgStopBits;
    QFrame* Panel1;
    QFrame* Panel2;
    QFrame* Panel3;
    QFrame* Panel4;
    QLabel* Label2;
    QLabel* Label3;
    QLabel* Label4;
    QLabel* Label5;
    QCheckBox* cbUsbRTS;
    QCheckBox* cbUsbDTR;
    QCheckBox* cbUsbListen;
    QCheckBox* cbCom1RTS;
    QCheckBox* cbCom1DTR;
    QCheckBox* cbCom1Listen;
    QCheckBox* cbCom2RTS;
    QCheckBox* cbCom2DTR;
    QCheckBox* cbCom2Listen;
    QCheckBox* cbCom3RTS;
    QCheckBox* cbCom3DTR;
    QCheckBox* cbCom3Listen;
    QCheckBox* cbIsolated;
    // Over the option rows while they hold no configuration read on the
    // port now open.
    ElidedLabel* lblNotRead;
    QPushButton* btnDefaults;
    QPushButton* btnRead;
    QPushButton* btnSave;
    QPushButton* btnRestart;
    StatusStrip* lblDataRcvd;
    DebugView* Memo1;
    QCheckBox* cbPollRadio;
    QStatusBar* StatusBar1;
    QLabel* StatusPanel; // the status bar's first panel: the firmware
    // The status bar's second field: the link as it is, until it changes.
    ElidedLabel* lblLinkState;
    QPushButton* btnExit;
    // The link to the router, the window's door to the port: the serial
    // port, the router session (the receive ring and RxLine, the search, the
    // saves sent and not yet answered), the PC's ports and which device is
    // which.
    kt9::RouterLink* Link;
    QTimer* Timer1;

    // State.
    QString SelectedPort;
    QStringList PortList; // the names of the link's ports as last listed
    qint32 MsgTicks = 0;
    // The session's search step and link state, as the link has them now.
    [[nodiscard]] qint32 SearchStep() const;
    [[nodiscard]] TLinkState LinkState() const;

    [[nodiscard]] const QByteArray& RxLine() const;

    // Profiles: open, save and compare, by shortcut, context menu and drop.
    WindowProfiles* Profiles = nullptr;

  public slots:
    void FormCreate();
    void ResetBuffer();
    void ShowMessage(const QString& text, const QColor& colour);
    void ExpireMessage();
    void CommListBoxKeyPress(QChar key);

    void RefreshPortList();
    void CommListBoxClick();
    // The speed the rate box names, typed or picked; none for any other text.
    [[nodiscard]] std::optional<kt9::PortSpeed> SetManualBaudRate() const;
    void HandleMessage(const QByteArray& message);
    void SessionEventArrived(const kt9::SessionEvent& event);
    void LinkEventArrived(const kt9::LinkEvent& event);
    void Timer1Timer();

    void btnSaveClick();
    void btnReadClick();
    void btnDefaultsClick();
    void btnRestartClick();
    void cbIsolatedClick();

  protected:
    // Enter clicks Save, the default button, unless the focused control
    // took the key itself.
    void keyPressEvent(QKeyEvent* event) override;

  private:
    void createControls();
    void createPortRows(QWidget* parent);
    void fitCaptions();
    void nameForAssistiveTechnology();
    void setUpTabOrder();
    void connectHandlers();
    void placeOnScreen();

    void ApplyRecord(const kt9::ConfigRecord& record);
    // Auto, or the speed the rate box names: the link opens at it.
    [[nodiscard]] std::optional<kt9::PortSpeed> OpeningSpeed() const;
    void SearchStepTick();
    // The state field, and whether the boxes hold a configuration read on
    // the port now open, as the link has them now.
    void ShowLinkState();
    // A port was opened or let go: nothing shown from before is current.
    void ForgetPreviousPort();
    // The list highlights the open port, or "Disable" when none is open.
    void HighlightOpenPort();
    // The strip's tooltip: a search that gave up sums up what it heard there.
    void ShowStripToolTip(const QString& text);
    void AppendDebugLine(const QString& line);
    // A device path may be longer than the label is wide: it is elided in
    // its middle, and the tooltip and the accessible name carry it whole.
    void ShowPortCaption(const QString& caption);
    void DescribePortEntries();
    void ShowError(const Sentence& what, const QString& subject, const QString& reason);
    // The link re-opened the lost device: the list shows it as the open port.
    void ShowReattached(const kt9::PortEntry& entry);
    // What the list's entry stands for: a port the system lists, or a path.
    [[nodiscard]] kt9::PortEntry EntryFor(int index) const;

    // The controls that hold the configuration, and their mapping to the record.
    ConfigControls m_config;
    TfmError* m_errorDialog = nullptr;
    bool m_makeErrorDialog = false;
    // The window's width with the debug area in view (Ctrl+D).
    int m_debugWidth = 0;
    // What the state field and the boxes show, so that they change only
    // when the link does.
    std::optional<LinkStatus> m_shownStatus;
    // Whether the options hold the open port's configuration.
    enum class ConfigSource { Read, NotYet, NoPort };
    std::optional<ConfigSource> m_shownSource;
};
