#include "StatusStrip.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <cmath>

namespace {

class StatusStripAccessible : public QAccessibleWidget {
  public:
    explicit StatusStripAccessible(StatusStrip* strip)
        : QAccessibleWidget(strip, QAccessible::Notification) {}

    [[nodiscard]] QString text(QAccessible::Text kind) const override {
        if (kind == QAccessible::Name)
            return static_cast<const StatusStrip*>(widget())->message();
        return QAccessibleWidget::text(kind);
    }
};

// Relative luminance of an sRGB colour, as contrast ratios are measured.
double luminance(const QColor& colour) {
    const auto linear = [](double channel) {
        return channel <= 0.04045 ? channel / 12.92 : std::pow((channel + 0.055) / 1.055, 2.4);
    };
    const QColor rgb = colour.toRgb();
    return 0.2126 * linear(rgb.redF()) + 0.7152 * linear(rgb.greenF()) +
           0.0722 * linear(rgb.blueF());
}

QColor textColourOn(const QColor& background) {
    // Black's contrast against the colour beats white's exactly when the
    // colour is lighter than the luminance at which the two are equal.
    constexpr double kEqualContrastLuminance = 0.179;
    return luminance(background) > kEqualContrastLuminance ? QColor(Qt::black) : QColor(Qt::white);
}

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
    m_message = text;
}

void StatusStrip::showMessage(const QString& message, const QColor& background) {
    const bool fresh = isHidden() || message != m_message;
    m_message = message;
    setText(fontMetrics().elidedText(message, Qt::ElideMiddle, contentsRect().width()));
    setAccessibleDescription(isElided() ? message : QString());
    QPalette strip = palette();
    strip.setColor(QPalette::Window, background);
    // The text is black or white, whichever stands out more from the strip's
    // colour: the theme's own text colour may be light on a dark desktop,
    // and unreadable on lime or yellow.
    strip.setColor(QPalette::WindowText, textColourOn(background));
    setPalette(strip);
    show();
    if (fresh) {
        QAccessibleEvent announcement(this, QAccessible::NameChanged);
        QAccessible::updateAccessibility(&announcement);
        emit announced(message);
    }
}
