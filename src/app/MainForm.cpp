// The main window's handlers: the status strip, the port list, the receive
// path, reply handling, the one-second tick and the command buttons.
#include "MainForm.h"

#include "ConfigDiff.h"
#include "ErrorDlg.h"
#include "PlainText.h"
#include "Reply.h"
#include "SerialLink.h"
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
#include <utility>

namespace {
const QString kDisable = QStringLiteral("Disable");
const QColor kLime(0, 255, 0);
const QColor kYellow(255, 255, 0);
const QColor kRed(255, 0, 0);
constexpr int kMessageTicks = 3;
constexpr QChar kCtrlD(4);
constexpr qint32 kAutoOpeningSpeed = 57600;

quint8 maskOf(const std::array<QCheckBox*, 4>& boxes) {
    quint8 mask = 0;
    for (size_t port = 0; port < boxes.size(); ++port)
        if (boxes[port]->isChecked())
            mask |= kt9::kPortBits[port];
    return mask;
}

void applyMask(const std::array<QCheckBox*, 4>& boxes, quint8 mask) {
    for (size_t port = 0; port < boxes.size(); ++port)
        boxes[port]->setChecked(mask & kt9::kPortBits[port]);
}
} // namespace

TfmMain::TfmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("fmMain"));
    createControls();
    connectHandlers();
    FormCreate();
    Timer1->start();
}

TfmMain::~TfmMain() = default;

void TfmMain::connectHandlers() {
    m_messageHandler = [this](const QByteArray& message) { HandleMessage(message); };
    connect(CommListBox, &PortListBox::userClicked, this, &TfmMain::CommListBoxClick);
    connect(CommListBox, &PortListBox::keyTyped, this, &TfmMain::CommListBoxKeyPress);
    connect(btnSave, &QPushButton::clicked, this, &TfmMain::btnSaveClick);
    connect(btnRead, &QPushButton::clicked, this, &TfmMain::btnReadClick);
    connect(btnDefaults, &QPushButton::clicked, this, &TfmMain::btnDefaultsClick);
    connect(btnRestart, &QPushButton::clicked, this, &TfmMain::btnRestartClick);
    connect(btnExit, &QPushButton::clicked, this, &QWidget::close);
    // The isolation interlock follows the box's state, whoever changes it.
    connect(cbIsolated, &QCheckBox::toggled, this, &TfmMain::cbIsolatedClick);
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
    Rx.resetRing();
}

void TfmMain::ShowMessage(const QString& text, const QColor& colour) {
    MsgTicks = kMessageTicks;
    // The message already showing only has its time restarted: a stream of
    // replies repeats it for every one.
    if (!lblDataRcvd->isHidden() && lblDataRcvd->text() == text &&
        lblDataRcvd->palette().color(QPalette::Window) == colour)
        return;
    lblDataRcvd->showMessage(text, colour);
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
    if (m_collectingDebugLines)
        m_debugLines.append(line);
    else
        Memo1->appendLines({line});
}

void TfmMain::FlushDebugLines() {
    Memo1->appendLines(std::exchange(m_debugLines, {}));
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
    m_sentSave.reset();
    if (Serial->isActive())
        Serial->close();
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
    LinkState = lsSearching;
    SearchStep = 0;
}

void TfmMain::SetManualBaudRate() {
    const int index = cbBaudRate->itemIndex();
    const bool known = index >= 0 && index < kt9::kRateCount;
    Serial->setBaudRate(known ? kt9::kSpeeds[index] : kt9::kFallbackSpeed);
}

// The device went away under us: the link has already let go of it.
void TfmMain::SerialDeviceLost() {
    m_sentSave.reset();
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
    FlushDebugLines();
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

// ---- receive path and reply handling -----------------------------------

void TfmMain::SerialRxData() {
    const std::optional<QByteArray> bytes = Serial->readAll();
    if (!bytes || bytes->isEmpty())
        return;
    // A read may hold hundreds of messages: their debug lines go into the
    // view in one edit, which lays out and scrolls once.
    m_collectingDebugLines = true;
    Rx.receive(*bytes, cbPollRadio->isChecked(), m_messageHandler);
    m_collectingDebugLines = false;
    FlushDebugLines();
}

void TfmMain::HandleMessage(const QByteArray& message) {
    const kt9::Reply reply = kt9::readReply(message);
    if (reply.version)
        StatusPanel->setText(tr("Firmware: %1").arg(kt9::printableText(*reply.version)));

    AppendDebugLine(kt9::debugLine(message, reply));

    if (reply.framingError) {
        // Junk in front of a configuration: start clean and ask again.
        ResetBuffer();
        AppendDebugLine(QStringLiteral("Framing error"));
        Rx.clearLine();
        btnReadClick();
        return;
    }

    if (!reply.configuration)
        return;
    ShowMessage(QStringLiteral("Configuration received"), kLime);
    LinkState = lsConfigured;
    if (reply.update)
        ReportSaveOutcome(reply.record);
    if (reply.record)
        ApplyRecord(*reply.record);
}

void TfmMain::ReportSaveOutcome(const std::optional<kt9::ConfigRecord>& reported) {
    const std::optional<kt9::ConfigRecord> sent = std::exchange(m_sentSave, std::nullopt);
    const QStringList differences =
        sent && reported ? kt9::configDifferences(*sent, *reported) : QStringList();
    if (differences.isEmpty()) {
        ShowMessage(QStringLiteral("Configuration updated"), kLime);
        return;
    }
    // The strip is narrow: the count there, the options themselves in the log.
    ShowMessage(differences.size() == 1
                    ? tr("Router kept 1 option unchanged")
                    : tr("Router kept %1 options unchanged").arg(differences.size()),
                kRed);
    AppendDebugLine(QStringLiteral("Router did not take: ") +
                    differences.join(QStringLiteral("; ")));
}

void TfmMain::ApplyRecord(const kt9::ConfigRecord& record) {
    const bool extended = record.extended;
    for (QCheckBox* box : m_listenBoxes)
        box->setVisible(extended);
    rgStopBits->setVisible(extended);
    cbIsolated->setVisible(extended);

    if (record.rateIndex < kt9::kRateCount)
        cbBaudRate->setItemIndex(record.rateIndex);
    applyMask(m_rtsBoxes, record.rtsMask);
    applyMask(m_dtrBoxes, record.dtrMask);
    if (!extended)
        return;
    applyMask(m_listenBoxes, record.listenMask);
    if (record.stopBits < 2)
        rgStopBits->setItemIndex(record.stopBits);
    // Last, so that the isolation interlock wins over COM3's listen-only bit.
    cbIsolated->setChecked(record.isolated);
}

// ---- one-second tick ---------------------------------------------------

void TfmMain::Timer1Timer() {
    RefreshPortList();
    ExpireMessage();
    if (cbPollRadio->isChecked()) {
        if (Serial->isActive()) {
            Rx.clearLine();
            Serial->write(kt9::command::kRadioPoll);
        }
        return;
    }
    if (LinkState == lsSearching)
        SearchStepTick();
    // Last, so the strip's word on it stands until the next tick, which
    // sends the first request as after a click.
    ReattachLostDevice();
}

void TfmMain::SearchStepTick() {
    const bool autoSearch = cbAuto->isChecked();
    if (autoSearch) {
        ++SearchStep;
        if (SearchStep >= 1 && SearchStep <= kt9::kRateCount) {
            Serial->setBaudRate(kt9::kSpeeds[SearchStep - 1]);
        } else {
            ShowMessage(QStringLiteral("No KT-9 found"), kRed);
            LinkState = lsIdle;
        }
    }
    ResetBuffer();
    // A search that has just given up asks nothing more.
    if (!Serial->isActive() || LinkState != lsSearching)
        return;
    if (!autoSearch)
        SearchStep = cbBaudRate->itemIndex() + 1;
    // With nothing chosen in the speed box, name the speed the port runs at.
    const QString speed = SearchStep >= 1 && SearchStep <= kt9::kRateCount
                              ? QString::fromLatin1(kt9::kBaudNames[SearchStep - 1])
                              : QString::number(Serial->baudRate());
    ShowMessage(QStringLiteral("Searching for KT-9 at ") + speed + QStringLiteral(" baud"),
                kYellow);
    AppendDebugLine(QStringLiteral("Trying at ") + speed + QStringLiteral(" baud"));
    Serial->write(kt9::command::kGet);
}

// ---- command buttons ---------------------------------------------------

void TfmMain::btnSaveClick() {
    const QByteArray command = kt9::encodeSaveCommand(kt9::SaveValues{cbBaudRate->itemIndex(), maskOf(m_rtsBoxes), maskOf(m_dtrBoxes), maskOf(m_listenBoxes),
         rgStopBits->itemIndex(), cbIsolated->isChecked()});
    // Writing to a closed port does nothing; the command is logged either way.
    Serial->write(command);
    AppendDebugLine(kt9::printableText(command));
    // The router's update reply is checked against what went out.
    if (Serial->isActive())
        m_sentSave = kt9::decodeSaveCommand(QByteArrayView(command).chopped(1));
}

void TfmMain::btnReadClick() {
    if (Serial->isActive())
        Serial->write(kt9::command::kGet);
}

void TfmMain::btnDefaultsClick() {
    // The update reply that follows answers no save.
    m_sentSave.reset();
    if (Serial->isActive())
        Serial->write(kt9::command::kDefaults);
}

void TfmMain::btnRestartClick() {
    // The link sends what is pending before it lets go of the port, so the
    // reset reaches the router.
    if (Serial->isActive())
        Serial->write(kt9::command::kReset);
    CommListBox->setItemIndex(0);
    CommListBoxClick();
}

void TfmMain::cbIsolatedClick() {
    if (cbIsolated->isChecked())
        cbCom3Listen->setChecked(false);
    cbCom3Listen->setEnabled(!cbIsolated->isChecked());
}
