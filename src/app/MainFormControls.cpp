// Builds the main window's controls: names, positions at 96 dpi, captions,
// initial states and the tab order.
#include "MainForm.h"
#include "Protocol.h"
#include "RouterLink.h"
#include "RouterWords.h"
#include "Version.h"
#include "WindowsStyleTweaks.h"
#include "layout/DesignLayout.h"
#include "widgets/CaptionWidth.h"
#include "widgets/DebugView.h"
#include "widgets/EditableComboBox.h"
#include "widgets/ElidedLabel.h"
#include "widgets/PortListBox.h"
#include "widgets/RadioGroup.h"
#include "widgets/StatusStrip.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QIcon>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QStatusBar>
#include <QStyle>
#include <QTimer>
#include <algorithm>
#include <chrono>
#include <climits>
#include <initializer_list>
#include <tuple>
#include <utility>
#include <vector>

namespace {
constexpr QSize kClientSize(521, 445);
constexpr QPoint kDesignedPosition(284, 1033);
constexpr int kStatusBarHeight = 23;
// Ctrl+D widens the window this far, bringing the debug area into view.
constexpr int kDebugWidth = 950;
// Room for the title bar and border, which the client size leaves out.
constexpr QMargins kFrameAllowance(4, 32, 4, 4);
// The debug text keeps its newest lines only. A line is typically 40 to 80
// characters (about 750 bytes of heap with its layout), so this holds about
// 1.5 MiB: more than half an hour of a line a second, and a few seconds of
// replies at line rate.
constexpr int kDebugLogLines = 2000;
constexpr std::chrono::milliseconds kReadPause{10};
// The sizes the build renders the icon at (src/app/CMakeLists.txt).
constexpr std::array<int, 2> kIconSizes{48, 128};
} // namespace

using namespace designlayout;

void TfmMain::createControls() {
    const DesignScale px(this);
    setWindowTitle(QStringLiteral("KT-9 Configuration v") + QLatin1String(kt9::kVersion));
    setWindowFlags(Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                   Qt::WindowSystemMenuHint | Qt::WindowMinimizeButtonHint |
                   Qt::WindowCloseButtonHint);
    setFixedSize(px(kClientSize));
    // The package's icon, also where no desktop file names it (a window
    // manager that reads only the window's own, a build run in place).
    QIcon icon;
    for (const int size : kIconSizes)
        icon.addFile(QStringLiteral(":/icons/kt9config-%1.png").arg(size), QSize(size, size));
    setWindowIcon(icon);

    auto* client = new QWidget(this);
    client->setObjectName(QStringLiteral("ClientArea"));
    setCentralWidget(client);

    CommPanel = place<QGroupBox>(px, client, "CommPanel", {8, 8, 184, 360}, tr("Communications"));
    lblPort = place<QLabel>(px, CommPanel, "lblPort", {16, 32, 152, 24}, tr("Disabled"));
    lblPort->setAlignment(Qt::AlignCenter);
    lblPort->setTextFormat(Qt::PlainText);
    CommListBox = place<PortListBox>(px, CommPanel, "CommListBox", {16, 64, 152, 288});

    BCDPanel1 =
        place<QGroupBox>(px, client, "BCDPanel1", {200, 8, 312, 408}, tr("Router Configuration"));
    Label1 = placeCaptioned<QLabel>(px, BCDPanel1, "Label1", {16, 28}, tr("Baud rate:"));
    cbBaudRate = place<EditableComboBox>(px, BCDPanel1, "cbBaudRate", {80, 24, 100, 23});
    for (const char* name : kt9::kBaudNames)
        cbBaudRate->addItem(QString::fromLatin1(name));
    cbBaudRate->setItemIndex(1);
    cbAuto = placeCaptioned<QCheckBox>(px, BCDPanel1, "cbAuto", {200, 24}, tr("Auto"));
    rgStopBits = place<RadioGroup>(px, BCDPanel1, "rgStopBits", {16, 48, 274, 41},
                                   QStringList{tr("1 Stop bit"), tr("2 Stop Bits")}, 2);

    createPortRows(BCDPanel1);
    // Fills the gap between the stop bits and the first row (fitCaptions).
    lblNotRead = new ElidedLabel(BCDPanel1);
    lblNotRead->setObjectName(QStringLiteral("lblNotRead"));
    lblNotRead->setAlignment(Qt::AlignCenter);

    btnDefaults = placeButton(px, BCDPanel1, "btnDefaults", {16, 299, 75, 25}, tr("Defaults"));
    btnRead = placeButton(px, BCDPanel1, "btnRead", {117, 299, 75, 25}, tr("Read"));
    btnSave = placeButton(px, BCDPanel1, "btnSave", {217, 299, 75, 30}, tr("Save"));
    setStandardIconAfterFirstPaint(btnSave, QStyle::SP_DialogOkButton);
    btnSave->setDefault(true);
    kt9::holdDefaultButtonStill(*btnSave);
    btnRestart = placeButton(px, BCDPanel1, "btnRestart", {96, 336, 96, 25}, tr("Restart KT-9"));

    lblDataRcvd = place<StatusStrip>(px, BCDPanel1, "lblDataRcvd", {16, 376, 276, 18},
                                     QStringLiteral("lblDataRcvd"));
    QPalette strip = lblDataRcvd->palette();
    strip.setColor(QPalette::Window, Qt::green);
    strip.setColor(QPalette::WindowText, Qt::black);
    lblDataRcvd->setPalette(strip);
    lblDataRcvd->hide();

    // The debug area lies beyond the window's right edge until Ctrl+D widens it.
    Memo1 = place<DebugView>(px, client, "Memo1", {528, 16, 400, 280});
    Memo1->setPlainText(QStringLiteral("Memo1"));
    Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
    Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    Memo1->setTabChangesFocus(true);
    Memo1->setMaximumBlockCount(kDebugLogLines);
    cbPollRadio = placeCaptioned<QCheckBox>(px, client, "cbPollRadio", {584, 304},
                                            QStringLiteral("cbPollRadio"));
    // Out of sight means hidden: neither a screen reader nor Tab should find
    // controls that nobody can see. Ctrl+D shows them.
    Memo1->hide();
    cbPollRadio->hide();

    btnExit = placeButton(px, client, "btnExit", {40, 376, 115, 30}, tr("Close App"));
    setStandardIconAfterFirstPaint(btnExit, QStyle::SP_DialogCloseButton);

    StatusBar1 = statusBar();
    StatusBar1->setObjectName(QStringLiteral("StatusBar1"));
    StatusBar1->setSizeGripEnabled(false);
    StatusBar1->setFixedHeight(px(kStatusBarHeight));
    StatusPanel = new QLabel(StatusBar1);
    StatusPanel->setObjectName(QStringLiteral("StatusPanel"));
    StatusPanel->setAlignment(Qt::AlignCenter);
    StatusPanel->setTextFormat(Qt::PlainText);
    StatusBar1->addWidget(StatusPanel, 1);
    lblLinkState = new ElidedLabel(StatusBar1);
    lblLinkState->setObjectName(QStringLiteral("lblLinkState"));
    lblLinkState->setAlignment(Qt::AlignCenter);
    StatusBar1->addWidget(lblLinkState, 2);

    Link = new kt9::RouterLink({}, this);
    Link->setObjectName(QStringLiteral("Link"));
    // The window waits for the open port's device when it vanishes, and
    // takes it up again when it is back, alone.
    Link->setReattach(true);
    // A router that stored a new rate talks at it from then on: Read, the
    // poll and a re-attach go there too, as the rate box shows.
    Link->setFollowRate(true);
    // A reply takes about 1.4 ms at 115200 baud: read a stream of them a few
    // at a time rather than one wake-up each, well within a person's notice.
    Link->setReadPause(kReadPause);
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(std::chrono::milliseconds(1000));

    m_debugWidth = px(kDebugWidth);
    fitCaptions();
    setUpTabOrder();
    nameForAssistiveTechnology();
    placeOnScreen();
}

// Names that make sense heard alone; the visible captions stay as designed.
void TfmMain::nameForAssistiveTechnology() {
    const std::array<std::array<QCheckBox*, 4>, 3> columns{m_config.rts, m_config.dtr,
                                                           m_config.listen};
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
    const DesignScale px(this);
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
        panels[port] = place<QFrame>(px, parent, row.panel, {16, row.top, 282, row.height});
        panels[port]->setFrameStyle(QFrame::StyledPanel | QFrame::Raised);
        labels[port] = placeCaptioned<QLabel>(px, panels[port], row.label, {8, 8},
                                              QString::fromLatin1(row.caption));
        std::array<QCheckBox*, 3> boxes{};
        for (size_t option = 0; option < boxes.size(); ++option)
            boxes[option] = placeCaptioned<QCheckBox>(px, panels[port], row.boxes[option],
                                                      {lefts[option], 8}, captions[option]);
        m_config.rts[port] = boxes[0];
        m_config.dtr[port] = boxes[1];
        m_config.listen[port] = boxes[2];
    }
    std::tie(Panel1, Panel2, Panel3, Panel4) =
        std::tuple(panels[0], panels[1], panels[2], panels[3]);
    std::tie(Label2, Label3, Label4, Label5) =
        std::tuple(labels[0], labels[1], labels[2], labels[3]);
    std::tie(cbUsbRTS, cbCom1RTS, cbCom2RTS, cbCom3RTS) =
        std::tuple(m_config.rts[0], m_config.rts[1], m_config.rts[2], m_config.rts[3]);
    std::tie(cbUsbDTR, cbCom1DTR, cbCom2DTR, cbCom3DTR) =
        std::tuple(m_config.dtr[0], m_config.dtr[1], m_config.dtr[2], m_config.dtr[3]);
    std::tie(cbUsbListen, cbCom1Listen, cbCom2Listen, cbCom3Listen) =
        std::tuple(m_config.listen[0], m_config.listen[1], m_config.listen[2], m_config.listen[3]);
    cbIsolated = placeCaptioned<QCheckBox>(px, Panel4, "cbIsolated", {200, 32}, tr("Isolated"));
    m_config.baudRate = cbBaudRate;
    m_config.stopBits = rgStopBits;
    m_config.isolated = cbIsolated;
}

// Where the window's font needs more room for a caption than the layout
// gives, the control grows and moves what lies right of it along; frames
// and the window grow to hold them. With a font the layout was drawn for,
// nothing moves.
void TfmMain::fitCaptions() {
    const int gap = DesignScale(this)(kLeastGap);
    std::vector<QWidget*> rowEnds(m_config.listen.begin(), m_config.listen.end());
    rowEnds.push_back(cbIsolated);
    const std::array<QFrame*, 4> panels{Panel1, Panel2, Panel3, Panel4};
    const RightMargins rowFrame(Panel1, rowEnds, gap);
    const RightMargins routerFrame(
        BCDPanel1, {cbAuto, rgStopBits, Panel1, btnSave, btnRestart, lblDataRcvd}, gap);
    const RightMargins commFrame(CommPanel, {lblPort, CommListBox}, gap);
    const RightMargins client(this, {CommPanel, BCDPanel1, btnExit}, gap);
    const int rowWidth = Panel1->width();
    const int windowWidth = width();

    widenRow({Label1, cbBaudRate, cbAuto}, gap);
    rgStopBits->resize(std::max(rgStopBits->width(), rgStopBits->widthForCaptions()),
                       rgStopBits->height());
    std::vector<std::vector<QWidget*>> columns{{Label2, Label3, Label4, Label5}, {}, {}, {}};
    for (size_t port = 0; port < panels.size(); ++port) {
        columns[1].push_back(m_config.rts[port]);
        columns[2].push_back(m_config.dtr[port]);
        columns[3].push_back(m_config.listen[port]);
    }
    columns[3].push_back(cbIsolated);
    alignColumns(columns, gap);
    for (QFrame* panel : panels)
        panel->resize(rowFrame.widthToHold(rowWidth), panel->height());
    // The strip spans the rows.
    lblDataRcvd->resize(lblDataRcvd->width() + Panel1->width() - rowWidth, lblDataRcvd->height());
    widenRow({btnDefaults, btnRead, btnSave}, gap);
    widenRow({btnRestart}, gap);
    BCDPanel1->resize(routerFrame.widthToHold(BCDPanel1->width()), BCDPanel1->height());
    CommPanel->resize(commFrame.widthToHold(CommPanel->width()), CommPanel->height());
    widenRow({CommPanel, BCDPanel1}, gap);
    widenRow({btnExit}, gap);
    setFixedWidth(client.widthToHold(width()));
    const int gapTop = rgStopBits->geometry().bottom() + 1;
    lblNotRead->setGeometry(Panel1->x(), gapTop, Panel1->width(), Panel1->y() - gapTop);

    // The debug area stays beyond the right edge, as far as laid out, until
    // Ctrl+D widens the window by as much as designed.
    const int growth = width() - windowWidth;
    for (QWidget* debugArea : {static_cast<QWidget*>(Memo1), static_cast<QWidget*>(cbPollRadio)})
        debugArea->move(debugArea->x() + growth, debugArea->y());
    m_debugWidth += growth;
}

void TfmMain::setUpTabOrder() {
    QList<QWidget*> chain{CommListBox, cbBaudRate};
    for (size_t port = 0; port < m_config.rts.size(); ++port)
        chain << m_config.rts[port] << m_config.dtr[port] << m_config.listen[port];
    chain << cbIsolated << btnSave << rgStopBits->button(0) << rgStopBits->button(1) << btnRead
          << btnRestart << cbAuto << btnDefaults << Memo1 << cbPollRadio << btnExit;
    for (qsizetype i = 1; i < chain.size(); ++i)
        QWidget::setTabOrder(chain[i - 1], chain[i]);
}

// The window opens where it was laid out, moved only as far as needed to lie
// wholly on the screen.
void TfmMain::placeOnScreen() {
    QRect frame = QRect(kDesignedPosition, size()).marginsAdded(kFrameAllowance);
    if (const QScreen* screen = this->screen()) {
        const QRect available = screen->availableGeometry();
        frame.moveRight(std::min(frame.right(), available.right()));
        frame.moveBottom(std::min(frame.bottom(), available.bottom()));
        frame.moveLeft(std::max(frame.left(), available.left()));
        frame.moveTop(std::max(frame.top(), available.top()));
    }
    move(frame.topLeft());
}
