// The main window's handlers: the status strip, the port list, the receive
// path, reply handling, the one-second tick and the command buttons.
#include "MainForm.h"

#include "ErrorDlg.h"
#include "PlainText.h"
#include "SerialLink.h"
#include "profiles/WindowProfiles.h"
#include "widgets/DebugView.h"
#include "widgets/EditableComboBox.h"
#include "widgets/PortListBox.h"
#include "widgets/RadioGroup.h"
#include "widgets/StatusStrip.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {
const QString kDisable = QStringLiteral("Disable");
const QColor kLime(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);
constexpr int kMessageTicks = 3;
constexpr QChar kCtrlD(4);
constexpr qint32 kAutoOpeningSpeed = 57600;

QColor colourOf(kt9::StatusMessage::Tone tone) {
    switch (tone) {
    case kt9::StatusMessage::Tone::Success:
        return kLime;
    case kt9::StatusMessage::Tone::Searching:
        return kYellow;
    case kt9::StatusMessage::Tone::Failure:
        break;
    }
    return kRed;
}
} // namespace

TfmMain::TfmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("fmMain"));
    m_clock.start();
    createControls();
    Profiles = new WindowProfiles(
        this, BCDPanel1, m_config,
        {[this](const kt9::StatusMessage& message) {
             ShowMessage(message.text, colourOf(message.tone));
         },
         [this](const QStringList& lines) { Memo1->appendLines(lines); },
         [this] { return Session.isPortOpen() && Session.configuration().has_value(); },
         [this](const QString& text, const QString& reason) { ShowError(text, reason); }});
    connectHandlers();
    FormCreate();
    Timer1->start();
}

TfmMain::~TfmMain() = default;

void TfmMain::connectHandlers() {
    connect(CommListBox, &PortListBox::userClicked, this, &TfmMain::CommListBoxClick);
    connect(CommListBox, &PortListBox::keyTyped, this, &TfmMain::CommListBoxKeyPress);
    connect(btnSave, &QPushButton::clicked, this, &TfmMain::btnSaveClick);
    connect(btnRead, &QPushButton::clicked, this, &TfmMain::btnReadClick);
    connect(btnDefaults, &QPushButton::clicked, this, &TfmMain::btnDefaultsClick);
    connect(btnRestart, &QPushButton::clicked, this, &TfmMain::btnRestartClick);
    connect(btnExit, &QPushButton::clicked, this, &QWidget::close);
    // The isolation interlock follows the box's state, whoever changes it.
    connect(cbIsolated, &QCheckBox::toggled, this, &TfmMain::cbIsolatedClick);
    // The session reads the poll option on every read and tick: it learns a
    // change when it happens, not by asking the box each time.
    connect(cbPollRadio, &QCheckBox::toggled, this, [this](bool on) { Session.setPollRadio(on); });
    connect(Serial, &kt9::SerialLink::dataAvailable, this, &TfmMain::SerialRxData);
    connect(Serial, &kt9::SerialLink::deviceLost, this, &TfmMain::SerialDeviceLost);
    connect(Serial, &kt9::SerialLink::outputStalled, this, &TfmMain::SerialOutputStalled);
    connect(Serial, &kt9::SerialLink::outputDropped, this, &TfmMain::SerialOutputDropped);
    // Queued: the dialog is modal, and must not open inside the link's close.
    connect(Serial, &kt9::SerialLink::closeFailed, this, &TfmMain::SerialCloseFailed,
            Qt::QueuedConnection);
    connect(Timer1, &QTimer::timeout, this, &TfmMain::Timer1Timer);
}

// ---- window ------------------------------------------------------------

void TfmMain::FormCreate() {
    PortList.clear();
    ResetBuffer();
}

void TfmMain::ResetBuffer() {
    Session.resetRing();
}

void TfmMain::ShowMessage(const QString& text, const QColor& colour) {
    MsgTicks = kMessageTicks;
    ShowStripToolTip(QString());
    // The message already showing only has its time restarted: a stream of
    // replies repeats it for every one.
    if (!lblDataRcvd->isHidden() && lblDataRcvd->text() == text &&
        lblDataRcvd->palette().color(QPalette::Window) == colour)
        return;
    lblDataRcvd->showMessage(text, colour);
}

// Set only on a change: replies at line rate repeat the same message.
void TfmMain::ShowStripToolTip(const QString& text) {
    const QString toolTip = text.isEmpty() ? QString() : plainToolTip(text);
    if (lblDataRcvd->toolTip() != toolTip)
        lblDataRcvd->setToolTip(toolTip);
}

void TfmMain::ExpireMessage() {
    if (MsgTicks > 0)
        --MsgTicks;
    else
        lblDataRcvd->hide();
}

void TfmMain::CommListBoxKeyPress(QChar key) {
    if (key != kCtrlD)
        return;
    setFixedWidth(m_debugWidth);
    Memo1->show();
    cbPollRadio->show();
}

void TfmMain::keyPressEvent(QKeyEvent* event) {
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && btnSave->isEnabled() && btnSave->isVisible()) {
        btnSave->click();
        return;
    }
    QMainWindow::keyPressEvent(event);
}

void TfmMain::AppendDebugLine(const QString& line) {
    Memo1->appendLines({line});
}

// ---- port list and selection -------------------------------------------

void TfmMain::RefreshPortList() {
    const bool changed = Ports.refresh();
    if (!changed && CommListBox->count() == Ports.entries().size() + 1)
        return;
    PortList = Ports.names();
    const QStringList shown = QStringList{kDisable} + PortList;
    // A port replaced by another under the same count must not keep its name.
    if (CommListBox->entries() != shown)
        CommListBox->setEntries(shown);
    DescribePortEntries();
}

void TfmMain::DescribePortEntries() {
    const QList<kt9::PortEntry>& entries = Ports.entries();
    for (qsizetype entry = 0; entry < entries.size(); ++entry)
        CommListBox->setEntryDescription(int(entry) + 1, entries[entry].identity());
}

void TfmMain::CommListBoxClick() {
    const int index = CommListBox->itemIndex();
    if (index < 0 || index >= CommListBox->count())
        return;
    SelectedPort = CommListBox->item(index)->text();
    if (!m_reattaching)
        Reattach.stop(); // the user's pick ends any waiting
    if (Serial->isActive())
        Serial->close();
    Session.portClosed();
    if (SelectedPort.isEmpty() || SelectedPort == kDisable) {
        ShowPortCaption(tr("Disabled"));
        return;
    }
    ResetBuffer();
    if (cbAuto->isChecked())
        Serial->setBaudRate(kAutoOpeningSpeed);
    else
        SetManualBaudRate();
    const int entry = index - 1;
    const QByteArray device =
        entry < Ports.entries().size() && Ports.entries()[entry].name == SelectedPort
            ? Ports.entries()[entry].device
            : SelectedPort.toLocal8Bit();
    if (!Serial->open(device)) {
        // The previous port is closed already: say so rather than keep its name.
        ShowPortCaption(tr("Disabled"));
        if (!m_reattaching)
            ShowError(tr("Error opening %1").arg(SelectedPort), Serial->reason());
        return;
    }
    RememberOpenedDevice(entry, device);
    ShowPortCaption(tr("Using %1").arg(SelectedPort));
    ShowOutput(Session.portOpened(Serial->baudRate(), cbAuto->isChecked(), Now()));
}

void TfmMain::SetManualBaudRate() {
    const int index = cbBaudRate->itemIndex();
    const bool known = index >= 0 && index < kt9::kRateCount;
    Serial->setBaudRate(known ? kt9::kSpeeds[index] : kt9::kFallbackSpeed);
}

// The device went away under us: the link has already let go of it.
void TfmMain::SerialDeviceLost() {
    Session.portClosed();
    ShowPortCaption(tr("Disabled"));
    WaitForLostDevice();
}

void TfmMain::SerialOutputStalled(qint64 pendingBytes) {
    AppendDebugLine(QStringLiteral("Output stalled: %1 bytes pending").arg(pendingBytes));
    ShowMessage(tr("Port is not taking output"), kRed);
}

// A command that did not fit behind the output the device is not taking:
// it was not sent, and the user must not think it was.
void TfmMain::SerialOutputDropped(qint64 bytes) {
    AppendDebugLine(QStringLiteral("Output dropped: %1 bytes not sent").arg(bytes));
    ShowMessage(tr("Port is not taking output: %1 bytes not sent").arg(bytes), kRed);
}

void TfmMain::SerialCloseFailed(const QString& device, const QString& reason) {
    ShowError(tr("Error closing %1").arg(device), reason);
}

void TfmMain::ShowError(const QString& text, const QString& reason) {
    AppendDebugLine(reason.isEmpty() ? text : text + QStringLiteral(": ") + reason);
    if (m_errorDialog)
        m_errorDialog->ShowError(text, reason);
    else
        qWarning().noquote() << text << '(' << reason << ')';
}

void TfmMain::ShowPortCaption(const QString& caption) {
    lblPort->setText(lblPort->fontMetrics().elidedText(caption, Qt::ElideMiddle, lblPort->width()));
    lblPort->setToolTip(plainToolTip(caption));
    lblPort->setAccessibleName(caption);
}

// ---- receive path and what the session asks for -----------------------

void TfmMain::SerialRxData() {
    const std::optional<QByteArray> bytes = Serial->readAll();
    if (!bytes || bytes->isEmpty())
        return;
    ShowOutput(Session.receive(*bytes, Now()));
}

void TfmMain::HandleMessage(const QByteArray& message) {
    ShowOutput(Session.receiveMessage(message));
}

kt9::RouterSession::Time TfmMain::Now() const {
    return kt9::RouterSession::Time(m_clock.elapsed());
}

void TfmMain::ShowOutput(const kt9::SessionOutput& output) {
    if (output.speed)
        Serial->setBaudRate(*output.speed);
    // Writing to a closed port does nothing.
    if (!output.send.isEmpty())
        Serial->write(output.send);
    if (output.firmware)
        StatusPanel->setText(tr("Firmware: %1").arg(kt9::printableText(*output.firmware)));
    for (const kt9::ConfigRecord& record : output.records)
        ApplyRecord(record);
    if (output.status) {
        ShowMessage(output.status->text, colourOf(output.status->tone));
        ShowStripToolTip(output.status->toolTip);
    }
    for (const kt9::SaveOutcome& outcome : output.saves)
        ReportSaveOutcome(outcome);
    // A read may hold hundreds of messages: their lines go into the view in
    // one edit, which lays out and scrolls once.
    if (!output.debug.isEmpty())
        Memo1->appendLines(output.debug);
    LinkState = Session.linkState();
    SearchStep = Session.searchStep();
    // PROFILES: a profile waiting for the configuration shows now, over the
    // strip's "Configuration received". The receive-path rewrite moves this.
    if (Profiles && !output.records.isEmpty())
        Profiles->configurationArrived(output.records.constLast());
}

void TfmMain::ReportSaveOutcome(const kt9::SaveOutcome& outcome) {
    if (!outcome.reported || outcome.differences.isEmpty())
        return;
    // The strip is narrow: the count there, the options themselves in the log.
    ShowMessage(outcome.differences.size() == 1
                    ? tr("Router kept 1 option unchanged")
                    : tr("Router kept %1 options unchanged").arg(outcome.differences.size()),
                kRed);
}

void TfmMain::ApplyRecord(const kt9::ConfigRecord& record) {
    m_config.show(record);
}

// ---- one-second tick ---------------------------------------------------

void TfmMain::Timer1Timer() {
    RefreshPortList();
    ExpireMessage();
    // A reply that reached the port just before this tick is taken at the
    // speed it was heard at, before a search step moves the port on.
    Serial->takeWaitingInput();
    SearchStepTick();
    // Last, so the strip's word on it stands until the next tick, which
    // sends the first request as after a click.
    ReattachLostDevice();
}

// One step of the search or of the radio poll, and the session's time limits.
void TfmMain::SearchStepTick() {
    Session.setAutoSearch(cbAuto->isChecked());
    ShowOutput(Session.tick(Now()));
}

// ---- command buttons ---------------------------------------------------

void TfmMain::btnSaveClick() {
    ShowOutput(Session.save(m_config.record(), Now()));
}

void TfmMain::btnReadClick() {
    ShowOutput(Session.read(Now()));
}

void TfmMain::btnDefaultsClick() {
    ShowOutput(Session.restoreDefaults(Now()));
}

void TfmMain::btnRestartClick() {
    // The link sends what is pending before it lets go of the port, so the
    // reset reaches the router.
    ShowOutput(Session.restart(Now()));
    CommListBox->setItemIndex(0);
    CommListBoxClick();
}

void TfmMain::cbIsolatedClick() {
    if (cbIsolated->isChecked())
        cbCom3Listen->setChecked(false);
    cbCom3Listen->setEnabled(!cbIsolated->isChecked());
}
