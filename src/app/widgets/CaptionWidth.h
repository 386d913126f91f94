#pragma once

class QWidget;

// The width a control needs to show its caption whole, as its style draws
// it: a check box or a radio button with its indicator, a label, a button
// with its icon and frame (but not the least width some styles prefer for
// buttons), a group box with its title.
[[nodiscard]] int captionWidth(const QWidget* control);
