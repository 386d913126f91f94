#pragma once

#include "PortEnumerator.h"
#include "Protocol.h"
#include "ReattachWait.h"
#include "RxFramer.h"

#include <QMainWindow>
#include <QStringList>
#include <array>
#include <optional>

class QCheckBox;
class QFrame;
class QGroupBox;
class QLabel;
class QPushButton;
class QStatusBar;
class QTimer;
class DebugView;
class EditableComboBox;
class PortListBox;
class RadioGroup;
class StatusStrip;
class TfmError;
namespace kt9 {
class SerialLink;
} // namespace kt9

// Progress of the link to the router.
enum TLinkState : qint32 { lsIdle = 0, lsSearching = 1, lsConfigured = 2 };

// The main window and the whole controller: it owns every control, the
// serial link, the one-second timer and the link's state. Its handlers are
// the program's only entry points; the controls and the state are public so
// that they can be driven and inspected as the user sees them.
class TfmMain : public QMainWindow {
    Q_OBJECT
  public:
    explicit TfmMain(QWidget* parent = nullptr);
    ~TfmMain() override;

    // The dialog that reports a port that fails to open.
    void setErrorDialog(TfmError* dialog) { m_errorDialog = dialog; }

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
    QPushButton* btnDefaults;
    QPushButton* btnRead;
    QPushButton* btnSave;
    QPushButton* btnRestart;
    StatusStrip* lblDataRcvd;
    DebugView* Memo1;
    QCheckBox* cbPollRadio;
    QStatusBar* StatusBar1;
    QLabel* StatusPanel; // the status bar's one panel
    QPushButton* btnExit;
    kt9::SerialLink* Serial;
    QTimer* Timer1;

    // State.
    QString SelectedPort;
    QStringList PortList;
    kt9::PortEnumerator Ports; // the PC's serial ports behind PortList
    kt9::RxFramer Rx;          // the receive ring and RxLine, the message being assembled
    ReattachWait Reattach;     // the device that vanished under the open port, waited for
    qint32 MsgTicks = 0;
    qint32 SearchStep = 0;
    qint32 LinkState = lsIdle;

    [[nodiscard]] const QByteArray& RxLine() const { return Rx.line(); }

  public slots:
    void FormCreate();
    void ResetBuffer();
    void ShowMessage(const QString& text, const QColor& colour);
    void ExpireMessage();
    void CommListBoxKeyPress(QChar key);

    void RefreshPortList();
    void CommListBoxClick();
    void SetManualBaudRate();
    void SerialRxData();
    void SerialDeviceLost();
    void SerialOutputStalled(qint64 pendingBytes);
    void SerialOutputDropped(qint64 bytes);
    void SerialCloseFailed(const QString& device, const QString& reason);
    void HandleMessage(const QByteArray& message);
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
    void SearchStepTick();
    void AppendDebugLine(const QString& line);
    void FlushDebugLines();
    // A device path may be longer than the label is wide: it is elided in
    // its middle, and the tooltip and the accessible name carry it whole.
    void ShowPortCaption(const QString& caption);
    void DescribePortEntries();
    void ShowError(const QString& text, const QString& reason);
    // Re-attach: the device of the open port is remembered, waited for once
    // it vanishes, and opened again as if clicked when it is listed again.
    void RememberOpenedDevice(int entry, const QByteArray& device);
    void WaitForLostDevice();
    void ReattachLostDevice();
    // An update reply that answers the save just sent: says which options
    // the router did not take, or that it took them all.
    void ReportSaveOutcome(const std::optional<kt9::ConfigRecord>& reported);

    std::array<QCheckBox*, 4> m_rtsBoxes{};
    std::array<QCheckBox*, 4> m_dtrBoxes{};
    std::array<QCheckBox*, 4> m_listenBoxes{};
    kt9::RxFramer::MessageHandler m_messageHandler;
    TfmError* m_errorDialog = nullptr;
    // The window's width with the debug area in view (Ctrl+D).
    int m_debugWidth = 0;
    // The record of the save written to the open port and not yet answered.
    std::optional<kt9::ConfigRecord> m_sentSave;
    // Debug lines of the read being handled, added to the view after it.
    QStringList m_debugLines;
    bool m_collectingDebugLines = false;
    // A re-attach is opening the port: a failure is retried, not shown.
    bool m_reattaching = false;
};
