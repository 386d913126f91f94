#pragma once

#include "ErrorDlg.h"
#include "MainForm.h"
#include "RouterLink.h"
#include "SerialLink.h"
#include "widgets/DebugView.h"
#include "widgets/ElidedLabel.h"
#include "widgets/PortListBox.h"
#include "widgets/StatusStrip.h"

#include <QCheckBox>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <initializer_list>

namespace kt9::test {

// The mask the check boxes show, the first box as bit 0, as the router's
// masks count the ports.
inline int maskOf(std::initializer_list<QCheckBox*> boxes) {
    int mask = 0;
    int bit = 1;
    for (QCheckBox* box : boxes) {
        if (box->isChecked())
            mask |= bit;
        bit <<= 1;
    }
    return mask;
}

// The RTS, DTR and listen-only masks the window shows, as a user reads them.
inline int rtsShown(const TfmMain& fm) {
    return maskOf({fm.cbUsbRTS, fm.cbCom1RTS, fm.cbCom2RTS, fm.cbCom3RTS});
}
inline int dtrShown(const TfmMain& fm) {
    return maskOf({fm.cbUsbDTR, fm.cbCom1DTR, fm.cbCom2DTR, fm.cbCom3DTR});
}
inline int listenShown(const TfmMain& fm) {
    return maskOf({fm.cbUsbListen, fm.cbCom1Listen, fm.cbCom2Listen, fm.cbCom3Listen});
}

// The real main window and error dialog, with the one-second timer stopped so
// that a test drives the ticks itself.
struct WindowFixture {
    TfmMain fm;
    TfmError dialog{&fm};

    WindowFixture() {
        fm.setErrorDialog(&dialog);
        fm.Timer1->stop();
    }

    // Lists the given devices after the PC's own ports, as a tick does.
    void listPorts(const QStringList& extra) {
        qputenv("KT9_EXTRA_PORTS", extra.join(QLatin1Char(',')).toLocal8Bit());
        fm.RefreshPortList();
    }

    // Picks an entry of the port list as a click on it does.
    [[nodiscard]] bool clickPort(const QString& name) {
        for (int row = 0; row < fm.CommListBox->count(); ++row) {
            if (fm.CommListBox->item(row)->text() == name) {
                fm.CommListBox->setItemIndex(row);
                fm.CommListBoxClick();
                return true;
            }
        }
        return false;
    }

    // Lists the device and opens it.
    [[nodiscard]] bool connectTo(const QString& device) {
        listPorts({device});
        return clickPort(device) && fm.Link->isOpen();
    }

    // Opens the device and reads the router's configuration, as a user
    // picking the port and pressing Read does; false when the port did not
    // open or no configuration came within the time a reply may take.
    [[nodiscard]] bool readRouterOn(const QString& device) {
        constexpr int kReplyTimeoutMs = 10000;
        if (!connectTo(device))
            return false;
        fm.btnRead->click();
        return QTest::qWaitFor([this] { return fm.LinkState() == lsConfigured; }, kReplyTimeoutMs);
    }

    // The port below the window's link, for what only the port shows.
    [[nodiscard]] kt9::SerialLink& serial() const {
        return *fm.Link->findChild<kt9::SerialLink*>();
    }

    [[nodiscard]] QStringList debugLines() const { return fm.Memo1->lines(); }
    [[nodiscard]] QString statusStrip() const {
        return fm.lblDataRcvd->isHidden() ? QString() : fm.lblDataRcvd->message();
    }
    [[nodiscard]] QColor stripColour() const {
        return fm.lblDataRcvd->palette().color(QPalette::Window);
    }
};

} // namespace kt9::test
