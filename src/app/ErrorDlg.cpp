#include "ErrorDlg.h"

#include "PlainText.h"

#include <QCoreApplication>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {
constexpr QSize kClientSize(320, 104);
constexpr int kFontPixels = 13;
constexpr QRect kTextGeometry(12, 24, 293, 19);
// The reason fills the free space between the error text and OK. A reason
// longer than that line moves the text up to the top margin and wraps
// below it, in a smaller font if it must, never so small that it is hard
// to read; what still does not fit is in the tooltip, and can be copied.
constexpr QRect kReasonGeometry(12, 43, 293, 21);
constexpr QRect kRaisedTextGeometry(12, 4, 293, 19);
constexpr QRect kRaisedReasonGeometry(12, 23, 293, 40);
constexpr int kSmallestReasonPixels = 11;

// The caption Qt gives an OK button unless the platform names it otherwise,
// in Qt's own translation. Asking a button box for the platform's caption
// may load the icon theme for the button's glyph, so it waits until the
// dialog first shows, when the glyph is loaded anyway. (A style sheet that
// turns the glyph off would bring Qt's style sheet engine into a window that
// uses it nowhere else.)
QString defaultOkCaption() {
    return QCoreApplication::translate("QPlatformTheme", "OK");
}

QString platformOkCaption() {
    const QDialogButtonBox box(QDialogButtonBox::Ok);
    return box.button(QDialogButtonBox::Ok)->text();
}

bool fitsIn(const QFont& font, const QSize& area, const QString& text) {
    const QRect needed = QFontMetrics(font).boundingRect(QRect(QPoint(0, 0), area),
                                                         Qt::AlignCenter | Qt::TextWordWrap, text);
    return needed.width() <= area.width() && needed.height() <= area.height();
}
} // namespace

TfmError::TfmError(QWidget* mainWindow)
    : QDialog(mainWindow, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_mainWindow(mainWindow) {
    setObjectName(QStringLiteral("fmError"));
    setWindowTitle(tr("Error"));
    setModal(true);
    setFixedSize(kClientSize);
    QFont font(QStringLiteral("Tahoma"));
    font.setPixelSize(kFontPixels);
    setFont(font);

    // A fixed-size label: a long device path is elided in its middle.
    Label1 = new QLabel(QStringLiteral("Label1"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(kTextGeometry);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setTextFormat(Qt::PlainText);
    Label1->setWordWrap(false);

    lblReason = new QLabel(this);
    lblReason->setObjectName(QStringLiteral("lblReason"));
    lblReason->setGeometry(kReasonGeometry);
    lblReason->setAlignment(Qt::AlignCenter);
    lblReason->setTextFormat(Qt::PlainText);
    lblReason->setWordWrap(true);
    // A reason is worth quoting in a bug report or a search.
    lblReason->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);

    // Its icon and the platform's caption are set when the dialog first
    // shows: asking the style for them loads the image plugins and the icon
    // theme, which the window's first frame does not need.
    btnOk = new QPushButton(defaultOkCaption(), this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(120, 64, 75, 30);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TfmError::ShowError(const QString& text, const QString& reason) {
    Label1->setText(Label1->fontMetrics().elidedText(text, Qt::ElideMiddle, Label1->width()));
    Label1->setAccessibleName(text);
    Label1->setAccessibleDescription(reason);
    Label1->setToolTip(plainToolTip(reason.isEmpty() ? text : text + QLatin1Char('\n') + reason));
    showReason(reason);
    // A second error while one is shown replaces its text; the user closes
    // the dialog once.
    if (isVisible())
        return;
    exec();
}

void TfmError::showReason(const QString& reason) {
    lblReason->setAccessibleName(reason);
    const bool oneLine = fitsIn(font(), kReasonGeometry.size(), reason);
    Label1->setGeometry(oneLine ? kTextGeometry : kRaisedTextGeometry);
    lblReason->setGeometry(oneLine ? kReasonGeometry : kRaisedReasonGeometry);
    QFont small = font();
    for (int pixels = kFontPixels; pixels >= kSmallestReasonPixels; --pixels) {
        small.setPixelSize(pixels);
        if (fitsIn(small, lblReason->size(), reason)) {
            lblReason->setFont(small);
            lblReason->setText(reason);
            return;
        }
    }
    lblReason->setFont(small);
    const int lines = lblReason->height() / QFontMetrics(small).lineSpacing();
    lblReason->setText(
        QFontMetrics(small).elidedText(reason, Qt::ElideRight, lblReason->width() * lines));
}

void TfmError::reject() {
    btnOk->click();
}

void TfmError::FormActivate() {
    if (!m_mainWindow)
        return;
    move(m_mainWindow->x() + m_mainWindow->width() / 2 - width() / 2,
         m_mainWindow->y() + m_mainWindow->height() / 2 - height() / 2);
}

bool TfmError::event(QEvent* event) {
    if (event->type() == QEvent::WindowActivate)
        FormActivate();
    return QDialog::event(event);
}

// Placed before it first appears, so it does not jump when activated.
void TfmError::showEvent(QShowEvent* event) {
    if (btnOk->icon().isNull()) {
        btnOk->setText(platformOkCaption());
        btnOk->setIcon(style()->standardIcon(QStyle::SP_DialogOkButton));
    }
    FormActivate();
    QDialog::showEvent(event);
}
