// Builds the main window's controls: names, positions at 96 dpi, captions,
// initial states and the tab order.
#include "RouterWords.h"
#include "MainForm.h"
#include "Protocol.h"
#include "SerialLink.h"
#include "widgets/DebugView.h"
#include "widgets/EditableComboBox.h"
#include "widgets/PortListBox.h"
#include "widgets/RadioGroup.h"
#include "widgets/StatusStrip.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <chrono>
#include <tuple>

namespace {
constexpr QSize kClientSize(521, 445);
constexpr QPoint kDesignedPosition(284, 1033);
constexpr int kStatusBarHeight = 23;
// Room for the title bar and border, which the client size leaves out.
constexpr QMargins kFrameAllowance(4, 32, 4, 4);
// The debug text keeps its newest lines only. A line is typically 40 to 80
// characters (about 750 bytes of heap with its layout), so this holds about
// 1.5 MiB: more than half an hour of a line a second, and a few seconds of
// replies at line rate.
constexpr int kDebugLogLines = 2000;
constexpr std::chrono::milliseconds kReadPause{10};

template <typename Widget, typename... Args>
Widget* place(QWidget* parent, const char* name, QRect geometry, Args&&... args) {
    auto* widget = new Widget(std::forward<Args>(args)..., parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->setGeometry(geometry);
    return widget;
}

// Check boxes and plain labels size themselves to their caption.
template <typename Widget>
Widget* placeCaptioned(QWidget* parent, const char* name, QPoint topLeft, const QString& caption) {
    auto* widget = new Widget(caption, parent);
    widget->setObjectName(QString::fromLatin1(name));
    widget->adjustSize();
    widget->move(topLeft);
    return widget;
}

QPushButton* placeButton(QWidget* parent, const char* name, QRect geometry,
                         const QString& caption) {
    auto* button = place<QPushButton>(parent, name, geometry, caption);
    // A focused button takes Enter itself, as on a dialog.
    button->setAutoDefault(true);
    return button;
}
} // namespace

void TfmMain::createControls() {
    setWindowTitle(QStringLiteral("KT-9 Configuration v2.2.2"));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(kClientSize);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client);

    CommPanel = place<QGroupBox>(client, "CommPanel", {8, 8, 184, 360}, tr("Communications"));
    lblPort = place<QLabel>(CommPanel, "lblPort", {16, 32, 152, 24}, tr("Disabled"));
    lblPort->setAlignment(Qt::AlignCenter);
    lblPort->setTextFormat(Qt::PlainText);
    CommListBox = place<PortListBox>(CommPanel, "CommListBox", {16, 64, 152, 288});

    BCDPanel1 =
        place<QGroupBox>(client, "BCDPanel1", {200, 8, 312, 408}, tr("Router Configuration"));
    Label1 = placeCaptioned<QLabel>(BCDPanel1, "Label1", {16, 28}, tr("Baud rate:"));
    cbBaudRate = place<EditableComboBox>(BCDPanel1, "cbBaudRate", {80, 24, 100, 23});
    for (const char* name : kt9::kBaudNames)
        cbBaudRate->addItem(QString::fromLatin1(name));
    cbBaudRate->setItemIndex(1);
    cbAuto = placeCaptioned<QCheckBox>(BCDPanel1, "cbAuto", {200, 24}, tr("Auto"));
    rgStopBits = place<RadioGroup>(BCDPanel1, "rgStopBits", {16, 48, 274, 41},
                                   QStringList{tr("1 Stop bit"), tr("2 Stop Bits")}, 2);

    createPortRows(BCDPanel1);

    btnDefaults = placeButton(BCDPanel1, "btnDefaults", {16, 299, 75, 25}, tr("Defaults"));
    btnRead = placeButton(BCDPanel1, "btnRead", {117, 299, 75, 25}, tr("Read"));
    btnSave = placeButton(BCDPanel1, "btnSave", {217, 299, 75, 30}, tr("Save"));
    btnSave->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    btnSave->setDefault(true);
    btnRestart = placeButton(BCDPanel1, "btnRestart", {96, 336, 96, 25}, tr("Restart KT-9"));

    lblDataRcvd = place<StatusStrip>(BCDPanel1, "lblDataRcvd", {16, 376, 276, 18},
                                     QStringLiteral("lblDataRcvd"));
    QPalette strip = lblDataRcvd->palette();
    strip.setColor(QPalette::Window, Qt::green);
    strip.setColor(QPalette::WindowText, Qt::black);
    lblDataRcvd->setPalette(strip);
    lblDataRcvd->hide();

    // The debug area lies beyond the window's right edge until Ctrl+D widens it.
    Memo1 = place<DebugView>(client, "Memo1", {528, 16, 400, 280});
    Memo1->setPlainText(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(true);
    Memo1->setMaximumBlockCount(kDebugLogLines);
    cbPollRadio =
        placeCaptioned<QCheckBox>(client, "cbPollRadio", {584, 304}, QStringLiteral("cbPollRadio"));
    // Out of sight means hidden: neither a screen reader nor Tab should find
    // controls that nobody can see. Ctrl+D shows them.
    Memo1->hide();
    cbPollRadio->hide();

    btnExit = placeButton(client, "btnExit", {40, 376, 115, 30}, tr("Close App"));
    btnExit->setIcon(style()->standardIcon(QStyle::SP_DialogCloseButton));

    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(kStatusBarHeight);
    StatusPanel = new QLabel(StatusBar1);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusPanel->setAlignment(Qt::AlignCenter);
    StatusPanel->setTextFormat(Qt::PlainText);
    StatusBar1->addWidget(StatusPanel, 1);

    Serial = new kt9::SerialLink(this);
    // A reply takes about 1.4 ms at 115200 baud: read a stream of them a few
    // at a time rather than one wake-up each, well within a person's notice.
    Serial->setReadPause(kReadPause);
    Serial->setObjectName(QStringLiteral("Serial"));
    Serial->setBaudRate(kt9::kFallbackSpeed);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(std::chrono::milliseconds(1000));

    setUpTabOrder();
    nameForAssistiveTechnology();
    placeOnScreen();
}

// Names that make sense heard alone; the visible captions stay as designed.
void TfmMain::nameForAssistiveTechnology() {
    const std::array<std::array<QCheckBox*, 4>, 3> columns{m_rtsBoxes, m_dtrBoxes, m_listenBoxes};
    for (const auto& column : columns)
        for (size_t port = 0; port < column.size(); ++port)
            column[port]->setAccessibleName(QStringLiteral("%1 %2").arg(
                QLatin1String(kt9::kPortNames[port]), column[port]->text()));
    cbIsolated->setAccessibleName(tr("COM3 Isolated"));
    CommListBox->setAccessibleName(tr("Serial ports"));
    // On Linux a combo box is named by the label that labels it.
    Label1->setBuddy(cbBaudRate);
    cbBaudRate->setAccessibleName(tr("Baud rate"));
    rgStopBits->setAccessibleName(tr("Stop bits"));
    Memo1->setAccessibleName(tr("Debug log"));
    cbPollRadio->setAccessibleName(tr("Poll radio"));
    lblPort->setAccessibleName(lblPort->text());
}

void TfmMain::createPortRows(QWidget* parent) {
    struct Row {
        const char* panel;
        int top;
        int height;
        const char* label;
        const char* caption;
        std::array<const char*, 3> boxes;
    };
    static constexpr std::array<Row, 4> rows{{
        {"Panel1", 112, 32, "Label2", "USB", {"cbUsbRTS", "cbUsbDTR", "cbUsbListen"}},
        {"Panel2", 152, 32, "Label3", "COM1", {"cbCom1RTS", "cbCom1DTR", "cbCom1Listen"}},
        {"Panel3", 192, 32, "Label4", "COM2", {"cbCom2RTS", "cbCom2DTR", "cbCom2Listen"}},
        {"Panel4", 232, 56, "Label5", "COM3", {"cbCom3RTS", "cbCom3DTR", "cbCom3Listen"}},
    }};
    const std::array<QString, 3> captions{tr("RTS"), tr("DTR"), tr("Listen only")};
    static constexpr std::array<int, 3> lefts{80, 136, 200};

    std::array<QFrame*, 4> panels{};
    std::array<QLabel*, 4> labels{};
    for (size_t port = 0; port < rows.size(); ++port) {
        const Row& row = rows[port];
        panels[port] = place<QFrame>(parent, row.panel, {16, row.top, 282, row.height});
        panels[port]->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
        labels[port] = placeCaptioned<QLabel>(panels[port], row.label, {8, 8},
                                              QString::fromLatin1(row.caption));
        std::array<QCheckBox*, 3> boxes{};
        for (size_t option = 0; option < boxes.size(); ++option)
            boxes[option] = placeCaptioned<QCheckBox>(panels[port], row.boxes[option],
                                                      {lefts[option], 8}, captions[option]);
        m_rtsBoxes[port] = boxes[0];
        m_dtrBoxes[port] = boxes[1];
        m_listenBoxes[port] = boxes[2];
    }
    std::tie(Panel1, Panel2, Panel3, Panel4) =
        std::tuple(panels[0], panels[1], panels[2], panels[3]);
    std::tie(Label2, Label3, Label4, Label5) =
        std::tuple(labels[0], labels[1], labels[2], labels[3]);
    std::tie(cbUsbRTS, cbCom1RTS, cbCom2RTS, cbCom3RTS) =
        std::tuple(m_rtsBoxes[0], m_rtsBoxes[1], m_rtsBoxes[2], m_rtsBoxes[3]);
    std::tie(cbUsbDTR, cbCom1DTR, cbCom2DTR, cbCom3DTR) =
        std::tuple(m_dtrBoxes[0], m_dtrBoxes[1], m_dtrBoxes[2], m_dtrBoxes[3]);
    std::tie(cbUsbListen, cbCom1Listen, cbCom2Listen, cbCom3Listen) =
        std::tuple(m_listenBoxes[0], m_listenBoxes[1], m_listenBoxes[2], m_listenBoxes[3]);
    cbIsolated = placeCaptioned<QCheckBox>(Panel4, "cbIsolated", {200, 32}, tr("Isolated"));
}

void TfmMain::setUpTabOrder() {
    QList<QWidget*> chain{CommListBox, cbBaudRate};
    for (size_t port = 0; port < m_rtsBoxes.size(); ++port)
        chain << m_rtsBoxes[port] << m_dtrBoxes[port] << m_listenBoxes[port];
    chain << cbIsolated << btnSave << rgStopBits->button(0) << rgStopBits->button(1) << btnRead
          << btnRestart << cbAuto << btnDefaults << Memo1 << cbPollRadio << btnExit;
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// The window opens where it was laid out, moved only as far as needed to lie
// wholly on the screen.
void TfmMain::placeOnScreen() {
    QRect frame = QRect(kDesignedPosition, kClientSize).marginsAdded(kFrameAllowance);
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        frame.moveRight(std::min(frame.right(), available.right()));
        frame.moveBottom(std::min(frame.bottom(), available.bottom()));
        frame.moveLeft(std::max(frame.left(), available.left()));
        frame.moveTop(std::max(frame.top(), available.top()));
    }
    move(frame.topLeft());
}
