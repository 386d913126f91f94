#pragma once

#include "ErrorDlg.h"

#include <QLabel>
#include <QPushButton>
#include <QStringList>
#include <QTimer>
#include <chrono>

namespace kt9::test {

// The error dialog waits in a nested event loop for OK. This clicks OK on
// every dialog that comes up while it lives, and keeps each dialog's two
// lines ("first\nsecond"), so that a test goes on past it.
class DialogCloser {
  public:
    explicit DialogCloser(TfmError& dialog) : m_dialog(dialog) {
        using namespace std::chrono_literals;
        m_timer.setInterval(10ms);
        QObject::connect(&m_timer, &QTimer::timeout, &m_dialog, [this] {
            if (!m_dialog.isVisible())
                return;
            m_shown << m_dialog.Label1->text() + QLatin1Char('\n') + m_dialog.lblReason->text();
            m_dialog.btnOk->click();
        });
        m_timer.start();
    }

    [[nodiscard]] const QStringList& shown() const { return m_shown; }

  private:
    TfmError& m_dialog;
    QTimer m_timer;
    QStringList m_shown;
};

} // namespace kt9::test
