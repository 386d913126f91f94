// Re-attach: when the device of the open port vanishes (a loose cable, a
// router power-cycled with its adapter), the window waits for that device
// and opens it again as if its entry were clicked, under whatever name it
// comes back.
#include "MainForm.h"
#include "SerialLink.h"
#include "widgets/PortListBox.h"

namespace {
// Lime, as the strip shows every success.
const QColor kReattachedColour(0, 255, 0);
} // namespace

void TfmMain::RememberOpenedDevice(int entry, const QByteArray& device) {
    const QList<kt9::PortEntry>& entries = Ports.entries();
    if (entry >= 0 && entry < entries.size() && entries[entry].device == device) {
        Reattach.portOpened(entries[entry]);
        return;
    }
    kt9::PortEntry unlisted;
    unlisted.name = SelectedPort;
    unlisted.device = device;
    Reattach.portOpened(unlisted);
}

void TfmMain::WaitForLostDevice() {
    if (!Reattach.deviceLost())
        return;
    AppendDebugLine(QStringLiteral("Lost %1: waiting for %2 to come back")
                        .arg(SelectedPort, Reattach.device().describe()));
}

void TfmMain::ReattachLostDevice() {
    // An open port is the user's; and a tick that runs inside an attempt
    // (a nested event loop) must not start another.
    if (Serial->isActive() || m_reattaching)
        return;
    const std::optional<qsizetype> entry = Reattach.find(Ports.entries());
    if (!entry)
        return;
    const int row = int(*entry) + 1; // after "Disable"
    const int selected = CommListBox->itemIndex();
    CommListBox->setItemIndex(row);
    m_reattaching = true;
    CommListBoxClick();
    m_reattaching = false;
    if (Serial->isActive()) {
        const QString text = QStringLiteral("Re-attached to %1").arg(SelectedPort);
        AppendDebugLine(text);
        ShowMessage(text, kReattachedColour);
        return;
    }
    // Not yet: udev may still be setting the new device's permissions, or
    // another program holds it. Try again on the next tick.
    CommListBox->setItemIndex(selected);
    if (Reattach.isNewFailure(Serial->reason()))
        AppendDebugLine(
            QStringLiteral("Re-attach to %1 failed: %2").arg(SelectedPort, Serial->reason()));
}
