#pragma once

#include "Protocol.h"

#include <QString>
#include <array>
#include <optional>
#include <vector>

class QCheckBox;
class QWidget;
class EditableComboBox;
class RadioGroup;

// The window's controls that hold the router's configuration, and the one
// mapping between them and the record: what Save sends, how a record shows.
struct ConfigControls {
    // One box per router port, in the order of kt9::kPortBits.
    using PortBoxes = std::array<QCheckBox*, 4>;
    static constexpr size_t kCom3 = 3;

    EditableComboBox* baudRate = nullptr;
    PortBoxes rts{};
    PortBoxes dtr{};
    PortBoxes listen{};
    RadioGroup* stopBits = nullptr;
    QCheckBox* isolated = nullptr;

    // The values as Save sends them: always the extended record, a selection
    // that names no item as 0xFF.
    [[nodiscard]] kt9::ConfigRecord record() const;
    // Shows a record: a short one hides the options it does not carry and
    // leaves their state; values out of range leave their control as it is.
    // Every box takes the record's value, the isolation interlock aside:
    // COM3's listen-only box is only made unavailable while COM3 is isolated.
    void show(const kt9::ConfigRecord& record) const;
    // Whether the options only an extended record carries are in view.
    [[nodiscard]] bool showsExtended() const;
    // The boxes and the stop-bits group: the options a record sets.
    [[nodiscard]] std::vector<QWidget*> optionWidgets() const;
    // Selects the speed the rate box's text names, typed or picked; false
    // when it names none, and then nothing may be sent or opened at it.
    [[nodiscard]] bool takeTypedSpeed() const;
};

// The rate index of one of the six speeds as typed, spaces around it
// ignored; nothing for any other text, so that no made-up speed is used.
[[nodiscard]] std::optional<int> rateIndexNamed(const QString& typed);
