// The main window's handlers: the status strip, the port list, the receive
// path, reply handling, the one-second tick and the command buttons.
#include "MainForm.h"

#include "ErrorDlg.h"
#include "EventWording.h"
#include "IsolationRule.h"
#include "PlainText.h"
#include "RouterLink.h"
#include "profiles/WindowProfiles.h"
#include "widgets/DebugView.h"
#include "widgets/EditableComboBox.h"
#include "widgets/ElidedLabel.h"
#include "widgets/PortListBox.h"
#include "widgets/RadioGroup.h"
#include "widgets/StatusStrip.h"

#include <QCheckBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

namespace {
// "Disable" is the list's first entry, in whatever language it is shown.
constexpr int kDisableRow = 0;
constexpr int kMessageTicks = 3;
constexpr QChar kCtrlD(4);
} // namespace

TfmMain::TfmMain(QWidget* parent) : QMainWindow(parent) {
    setObjectName(QStringLiteral("fmMain"));
    createControls();
    Profiles = new WindowProfiles(
        this, BCDPanel1, m_config,
        {[this](const QString& text, WindowProfiles::Tone tone) {
             ShowMessage(text, tone == WindowProfiles::Tone::Success ? strip::kLime : strip::kRed);
         },
         [this](const QStringList& lines) { Memo1->appendLines(lines); },
         [this] { return Link->isOpen() && Link->configuration().has_value(); },
         [this](const Sentence& what, const QString& subject, const QString& reason) {
             ShowError(what, subject, reason);
         }});
    // A saved debug log's header names the port as it is at that moment.
    Memo1->setPortDescription([this] {
        if (!Link->isOpen())
            return QString();
        const kt9::PortEntry& port = Link->port();
        const QString device = QString::fromLocal8Bit(port.device);
        return QStringLiteral("%1 at %2 baud%3")
            .arg(port.name == device ? device : QStringLiteral("%1 (%2)").arg(port.name, device))
            .arg(Link->speed())
            .arg(cbAuto->isChecked() ? QStringLiteral(", Auto") : QString());
    });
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
    // The isolation interlock acts on the user's click (mouse or keyboard),
    // not on a record shown: that keeps what the router holds.
    connect(cbIsolated, &QCheckBox::clicked, this, &TfmMain::cbIsolatedClick);
    // The session reads the poll option on every read and tick: it learns a
    // change when it happens, not by asking the box each time.
    connect(cbPollRadio, &QCheckBox::toggled, Link, &kt9::RouterLink::setPollRadio);
    connect(cbAuto, &QCheckBox::toggled, Link, &kt9::RouterLink::setAutoSearch);
    // A re-attach opens at the speed the window asks for when it happens; a
    // typed speed that names none of the six leaves the last one chosen.
    const auto speedChosen = [this] {
        if (const std::optional<kt9::PortSpeed> speed = OpeningSpeed())
            Link->setOpeningSpeed(*speed);
    };
    connect(cbAuto, &QCheckBox::toggled, this, speedChosen);
    connect(cbBaudRate, &QComboBox::currentTextChanged, this, speedChosen);
    connect(Link, &kt9::RouterLink::sessionEvent, this, &TfmMain::SessionEventArrived);
    connect(Link, &kt9::RouterLink::linkEvent, this, &TfmMain::LinkEventArrived);
    // A read may hold hundreds of messages: their lines go into the view in
    // one edit, which lays out and scrolls once.
    connect(Link, &kt9::RouterLink::debugLines, Memo1, &DebugView::appendLines);
    connect(Link, &kt9::RouterLink::changed, this, &TfmMain::ShowLinkState);
    connect(Timer1, &QTimer::timeout, this, &TfmMain::Timer1Timer);
}

// ---- window ------------------------------------------------------------

void TfmMain::FormCreate() {
    PortList.clear();
    ResetBuffer();
    ShowLinkState();
}

void TfmMain::ResetBuffer() {
    Link->resetRing();
}

const QByteArray& TfmMain::RxLine() const {
    return Link->session().framer().line();
}

void TfmMain::ShowMessage(const QString& text, const QColor& colour) {
    MsgTicks = kMessageTicks;
    // The message already showing only has its time restarted: a stream of
    // replies repeats it for every one.
    if (!lblDataRcvd->isHidden() && lblDataRcvd->message() == text &&
        lblDataRcvd->palette().color(QPalette::Window) == colour) {
        ShowStripToolTip(QString());
        return;
    }
    lblDataRcvd->showMessage(text, colour);
    ShowStripToolTip(QString());
}

// Set only on a change: replies at line rate repeat the same message. A
// message cut short to fit (a long path) is there whole.
void TfmMain::ShowStripToolTip(const QString& text) {
    QString whole = text;
    if (lblDataRcvd->isElided())
        whole = text.isEmpty() ? lblDataRcvd->message()
                               : lblDataRcvd->message() + QLatin1Char('\n') + text;
    const QString toolTip = whole.isEmpty() ? QString() : plainToolTip(whole);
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
    const bool changed = Link->scanPorts();
    const QList<kt9::PortEntry>& entries = Link->ports();
    if (!changed && CommListBox->count() == entries.size() + 1)
        return;
    PortList.clear();
    for (const kt9::PortEntry& entry : entries)
        PortList << entry.name;
    const QStringList shown = QStringList{tr("Disable")} + PortList;
    // A port replaced by another under the same count must not keep its name.
    if (CommListBox->entries() != shown)
        CommListBox->setEntries(shown);
    DescribePortEntries();
}

void TfmMain::DescribePortEntries() {
    const QList<kt9::PortEntry>& entries = Link->ports();
    for (qsizetype entry = 0; entry < entries.size(); ++entry) {
        // A long path is elided in the list: the tooltip has it whole.
        const kt9::PortEntry& port = entries[entry];
        const QString identity = port.identity();
        CommListBox->setEntryDescription(int(entry) + 1,
                                         identity.isEmpty() || identity == port.name
                                             ? port.name
                                             : port.name + QLatin1Char('\n') + identity);
    }
}

kt9::PortEntry TfmMain::EntryFor(int index) const {
    const int entry = index - 1; // after "Disable"
    const QList<kt9::PortEntry>& entries = Link->ports();
    if (entry >= 0 && entry < entries.size() && entries[entry].name == SelectedPort)
        return entries[entry];
    return Link->entryFor(SelectedPort);
}

void TfmMain::CommListBoxClick() {
    const int index = CommListBox->itemIndex();
    if (index < 0 || index >= CommListBox->count())
        return;
    const QString picked = CommListBox->item(index)->text();
    const bool disable = index == kDisableRow || picked.isEmpty();
    const std::optional<kt9::PortSpeed> speed = OpeningSpeed();
    if (!disable && !speed) {
        // No made-up speed: the port that is open stays so, and highlighted.
        HighlightOpenPort();
        ShowMessage(sentences::kBadSpeedNotOpened.shown(), strip::kRed);
        AppendDebugLine(sentences::kBadSpeedNotOpened.english());
        return;
    }
    SelectedPort = picked;
    // The user's pick ends any wait for a lost device.
    Link->close();
    if (Profiles)
        Profiles->portPicked();
    ForgetPreviousPort();
    if (disable) {
        ShowPortCaption(tr("Disabled"));
        ShowLinkState();
        return;
    }
    ResetBuffer();
    if (!Link->open(EntryFor(index), *speed)) {
        // The previous port is closed already: say so rather than keep its name.
        ShowPortCaption(tr("Disabled"));
        HighlightOpenPort();
        ShowLinkState();
        ShowError(sentences::kErrorOpening, SelectedPort, Link->reason());
        return;
    }
    Memo1->markPortOpened();
    ShowPortCaption(tr("Using %1").arg(SelectedPort));
    ShowLinkState();
}

std::optional<kt9::PortSpeed> TfmMain::OpeningSpeed() const {
    if (cbAuto->isChecked())
        return kt9::PortSpeed::automatic();
    return SetManualBaudRate();
}

std::optional<kt9::PortSpeed> TfmMain::SetManualBaudRate() const {
    if (!m_config.takeTypedSpeed())
        return std::nullopt;
    return kt9::PortSpeed::ofRateIndex(cbBaudRate->itemIndex());
}

void TfmMain::ForgetPreviousPort() {
    StatusPanel->clear();
}

void TfmMain::HighlightOpenPort() {
    CommListBox->setItemIndex(Link->isOpen() ? int(CommListBox->entries().indexOf(SelectedPort))
                                             : kDisableRow);
}

void TfmMain::ShowReattached(const kt9::PortEntry& entry) {
    ForgetPreviousPort();
    SelectedPort = entry.name;
    const int row = int(Link->ports().indexOf(entry)) + 1; // after "Disable"
    if (row > 0)
        CommListBox->setItemIndex(row);
    Memo1->markPortOpened();
    ShowPortCaption(tr("Using %1").arg(SelectedPort));
}

// The debug log has the sentence in English, the dialog in the user's language.
void TfmMain::ShowError(const Sentence& what, const QString& subject, const QString& reason) {
    const QString english = what.english().arg(subject);
    AppendDebugLine(reason.isEmpty() ? english : english + QStringLiteral(": ") + reason);
    const QString text = what.shown().arg(subject);
    if (!m_errorDialog && m_makeErrorDialog)
        m_errorDialog = new TfmError(this);
    if (m_errorDialog)
        m_errorDialog->ShowError(text, reason);
    else
        qWarning().noquote() << text << '(' << reason << ')';
}

void TfmMain::ShowPortCaption(const QString& caption) {
    lblPort->setText(lblPort->fontMetrics().elidedText(caption, Qt::ElideMiddle, lblPort->width()));
    lblPort->setToolTip(plainToolTip(caption));
    lblPort->setAccessibleName(caption);
    lblPort->setAccessibleDescription(caption);
}

// ---- what the link reports ---------------------------------------------

void TfmMain::HandleMessage(const QByteArray& message) {
    Link->receiveMessage(message);
}

void TfmMain::SessionEventArrived(const kt9::SessionEvent& event) {
    if (const auto* arrived = std::get_if<kt9::ConfigurationArrived>(&event))
        ApplyRecord(arrived->record);
    else if (const auto* firmware = std::get_if<kt9::FirmwareReported>(&event))
        StatusPanel->setText(tr("Firmware: %1").arg(kt9::printableText(firmware->version)));
    if (const std::optional<StripMessage> message = stripMessageFor(event)) {
        ShowMessage(message->text, message->colour);
        ShowStripToolTip(message->toolTip);
    }
    // A profile waiting for the configuration shows now, over the strip's
    // "Configuration received".
    if (const auto* arrived = std::get_if<kt9::ConfigurationArrived>(&event); arrived && Profiles)
        Profiles->configurationArrived(arrived->record);
}

void TfmMain::LinkEventArrived(const kt9::LinkEvent& event) {
    // A close that failed gets the error dialog, which logs it.
    if (!std::holds_alternative<kt9::CloseFailed>(event))
        AppendDebugLine(kt9::linkEventText(event));
    if (const auto* lost = std::get_if<kt9::DeviceLost>(&event)) {
        if (lost->waiting && Profiles)
            Profiles->deviceLost();
        ShowPortCaption(tr("Disabled"));
        ForgetPreviousPort();
        HighlightOpenPort();
    } else if (const auto* back = std::get_if<kt9::Reattached>(&event)) {
        ShowReattached(back->entry);
    } else if (const auto* close = std::get_if<kt9::CloseFailed>(&event)) {
        // Queued: the dialog is modal, and must not open inside the link's close.
        const QString device = close->device;
        const QString reason = close->reason;
        QMetaObject::invokeMethod(
            this, [this, device, reason] { ShowError(sentences::kErrorClosing, device, reason); },
            Qt::QueuedConnection);
    }
    if (const std::optional<StripMessage> message = stripMessageFor(event)) {
        ShowMessage(message->text, message->colour);
        ShowStripToolTip(message->toolTip);
    }
}

TLinkState TfmMain::LinkState() const {
    return Link->linkState();
}

qint32 TfmMain::SearchStep() const {
    return Link->searchStep();
}

// Called on every change the link reports, replies at line rate included:
// the field and the boxes are touched only when what they show changes.
void TfmMain::ShowLinkState() {
    LinkStatus status = linkStatusOf(*Link);
    if (status != m_shownStatus) {
        const FieldWords words = linkStatusWords(status);
        lblLinkState->setFullText(words.text, words.toolTip);
        m_shownStatus = std::move(status);
    }
    // Until this port's configuration arrives, the boxes are no router's:
    // a caption over them says so, and a screen reader hears it with each.
    const ConfigSource source = !Link->isOpen()                     ? ConfigSource::NoPort
                                : Link->configuration().has_value() ? ConfigSource::Read
                                                                    : ConfigSource::NotYet;
    if (source == m_shownSource)
        return;
    m_shownSource = source;
    const QString caption = source == ConfigSource::Read ? QString()
                            : source == ConfigSource::NotYet
                                ? tr("Nothing read from this port yet")
                                : tr("No port open: nothing read from a router");
    lblNotRead->setFullText(caption);
    lblNotRead->setVisible(!caption.isEmpty());
    for (QWidget* option : m_config.optionWidgets())
        option->setAccessibleDescription(caption);
}

void TfmMain::ApplyRecord(const kt9::ConfigRecord& record) {
    m_config.show(record);
}

// ---- one-second tick ---------------------------------------------------

void TfmMain::Timer1Timer() {
    RefreshPortList();
    ExpireMessage();
    SearchStepTick();
}

// One step of the search or of the radio poll; the link then takes up a
// lost device that is back, so that the word on it stands until the next
// tick, which sends the first request as after a click.
void TfmMain::SearchStepTick() {
    Link->tick();
}

// ---- command buttons ---------------------------------------------------

void TfmMain::btnSaveClick() {
    // The router is never sent a speed it cannot use.
    if (!m_config.takeTypedSpeed()) {
        ShowMessage(sentences::kBadSpeedNothingSaved.shown(), strip::kRed);
        AppendDebugLine(sentences::kBadSpeedNothingSaved.english());
        return;
    }
    Link->save(m_config.record());
}

void TfmMain::btnReadClick() {
    Link->read();
}

void TfmMain::btnDefaultsClick() {
    Link->restoreDefaults();
}

void TfmMain::btnRestartClick() {
    // The link sends the reset and lets go of the port.
    Link->restart();
    CommListBox->setItemIndex(0);
    CommListBoxClick();
}

void TfmMain::cbIsolatedClick() {
    const kt9::Com3Listen com3 = kt9::com3Listen(cbIsolated->isChecked(), cbCom3Listen->isChecked(),
                                                 kt9::IsolationCaller::UserIsolates);
    cbCom3Listen->setChecked(com3.on);
    cbCom3Listen->setEnabled(com3.available);
}
