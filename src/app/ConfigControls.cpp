/*
 * Moves the router's settings between the window's controls and a configuration record, both ways.
 * Each column of port boxes travels as a bit mask built and read with the same table, so a box
 * keeps its bit in both directions. Text typed into the rate box is matched by name and turned
 * into a selected item by takeTypedSpeed(), which has to run before record(), since that reads
 * only the selection.
 */
#include "ConfigControls.h"

#include "IsolationRule.h"
#include "widgets/EditableComboBox.h"
#include "widgets/RadioGroup.h"

#include <QCheckBox>

namespace {

quint8 maskOf(const ConfigControls::PortBoxes& boxes) {
    quint8 mask = 0;
    for (size_t port = 0; port < boxes.size(); ++port)
        if (boxes[port]->isChecked())
            mask |= kt9::kPortBits[port];
    return mask;
}

void showMask(const ConfigControls::PortBoxes& boxes, quint8 mask) {
    for (size_t port = 0; port < boxes.size(); ++port)
        boxes[port]->setChecked(mask & kt9::kPortBits[port]);
}

} // namespace

kt9::ConfigRecord ConfigControls::record() const {
    return kt9::savedRecord({baudRate->itemIndex(), maskOf(rts), maskOf(dtr), maskOf(listen),
                             stopBits->itemIndex(), isolated->isChecked()});
}

void ConfigControls::show(const kt9::ConfigRecord& record) const {
    const bool extended = record.extended;
    for (QCheckBox* box : listen)
        box->setVisible(extended);
    stopBits->setVisible(extended);
    isolated->setVisible(extended);

    if (record.rateIndex < kt9::kRateCount)
        baudRate->setItemIndex(record.rateIndex);
    showMask(rts, record.rtsMask);
    showMask(dtr, record.dtrMask);
    if (extended) {
        showMask(listen, record.listenMask);
        if (record.stopBits < 2)
            stopBits->setItemIndex(record.stopBits);
        isolated->setChecked(record.isolated);
    }
    // The boxes show what the router holds, COM3 listening while isolated
    // included, so that a Save with nothing touched sends it back as it was.
    const kt9::Com3Listen com3 = kt9::com3Listen(isolated->isChecked(), listen[kCom3]->isChecked(),
                                                 kt9::IsolationCaller::RecordShown);
    // The rule has read both boxes as they stand after the steps above; after a short record that
    // is their earlier state.
    listen[kCom3]->setChecked(com3.on);
    listen[kCom3]->setEnabled(com3.available);
}

bool ConfigControls::showsExtended() const {
    // isHidden() tells whether the group itself was hidden, as show() does, so the answer holds
    // even while the whole window is not yet visible.
    return !stopBits->isHidden();
}

bool ConfigControls::takeTypedSpeed() const {
    const std::optional<int> index = rateIndexNamed(baudRate->currentText());
    if (!index)
        return false;
    baudRate->setItemIndex(*index);
    return true;
}

std::optional<int> rateIndexNamed(const QString& typed) {
    const QString trimmed = typed.trimmed();
    // The match is exact once trimmed: "4800 baud" or "04800" selects nothing.
    for (int index = 0; index < kt9::kRateCount; ++index)
        if (trimmed == QLatin1String(kt9::kBaudNames[size_t(index)]))
            return index;
    return std::nullopt;
}

std::vector<QWidget*> ConfigControls::optionWidgets() const {
    std::vector<QWidget*> widgets;
    // Three columns of four boxes, then the two single controls: 14 widgets, without the rate box.
    for (const PortBoxes* column : {&rts, &dtr, &listen})
        widgets.insert(widgets.end(), column->begin(), column->end());
    widgets.push_back(isolated);
    widgets.push_back(stopBits);
    return widgets;
}
