#include "WindowsStyleTweaks.h"

#include <QEvent>
#include <QPushButton>

namespace kt9 {

namespace {

// A style animation asks its widget for each frame with a StyleAnimationUpdate
// event and ends when the widget does not accept it. The button is drawn
// unanimated from then on (still as the default button), and a pulse that
// the next paint starts again ends at its first frame.
class StillButton : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::StyleAnimationUpdate) {
            event->ignore();
            return true;
        }
        return QObject::eventFilter(watched, event);
    }
};

} // namespace

void holdDefaultButtonStill(QPushButton& button) {
    button.installEventFilter(new StillButton(&button));
}

} // namespace kt9
