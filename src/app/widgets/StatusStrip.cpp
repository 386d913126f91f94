#include "StatusStrip.h"

#include <QAccessible>
#include <QAccessibleWidget>

namespace {

class StatusStripAccessible : public QAccessibleWidget {
  public:
    explicit StatusStripAccessible(StatusStrip* strip)
        : QAccessibleWidget(strip, QAccessible::Notification) {}

    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return static_cast<const QLabel*>(widget())->text();
        return QAccessibleWidget::text(kind);
    }
};

QAccessibleInterface* stripFactory(const QString& className, QObject* object) {
    if (className == QLatin1String(StatusStrip::staticMetaObject.className()) &&
        object->isWidgetType())
        return new StatusStripAccessible(static_cast<StatusStrip*>(object));
    return nullptr;
}

} // namespace

StatusStrip::StatusStrip(const QString& text, QWidget* parent) : QLabel(parent) {
    static const bool installed = [] {
        QAccessible::installFactory(stripFactory);
        return true;
    }();
    Q_UNUSED(installed);
    setTextFormat(Qt::PlainText);
    setAlignment(Qt::AlignCenter);
    setAutoFillBackground(true);
    // A label raises its own name change while it may still be hidden; the
    // strip announces itself once shown instead.
    setAccessibleName(QStringLiteral(" "));
    setText(text);
}

void StatusStrip::showMessage(const QString& message, const QColor& background) {
    const bool fresh = isHidden() || message != text();
    setText(message);
    QPalette strip = palette();
    strip.setColor(QPalette::Window, background);
    setPalette(strip);
    show();
    if (fresh) {
        QAccessibleEvent announcement(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&announcement);
        emit announced(message);
    }
}
