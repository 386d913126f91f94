#include "ErrorDlg.h"

#include <QDialogButtonBox>
#include <QEvent>
#include <QLabel>
#include <QPushButton>
#include <QStyle>

namespace {
constexpr QSize kClientSize(320, 104);
constexpr int kFontPixels = 13;

// The platform's own caption for an OK button.
QString standardOkCaption() {
    QDialogButtonBox box(QDialogButtonBox::Ok);
    return box.button(QDialogButtonBox::Ok)->text();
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

    // A fixed-size label: text longer than it is cut at its edges.
    Label1 = new QLabel(QStringLiteral("Label1"), this);
    Label1->setObjectName(QStringLiteral("Label1"));
    Label1->setGeometry(12, 24, 293, 19);
    Label1->setAlignment(Qt::AlignCenter);
    Label1->setWordWrap(false);

    btnOk = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton), standardOkCaption(),
                            this);
    btnOk->setObjectName(QStringLiteral("btnOk"));
    btnOk->setGeometry(120, 64, 75, 30);
    btnOk->setDefault(true);
    connect(btnOk, &QPushButton::clicked, this, &QDialog::accept);
}

void TfmError::ShowError(const QString& text) {
    Label1->setText(text);
    exec();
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
    FormActivate();
    QDialog::showEvent(event);
}
