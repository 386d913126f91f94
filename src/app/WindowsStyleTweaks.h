#pragma once

class QPushButton;

namespace kt9 {

// Keeps the default button's look and stops its pulse. The Windows Vista
// style makes the default button breathe, repainting it some 60 times a
// second for as long as the window is active (about a thousand wake-ups a
// second, a tenth of a core under Wine); Windows itself stopped doing that
// after Windows 7. Styles without animations are left as they are.
void holdDefaultButtonStill(QPushButton& button);

} // namespace kt9
