/*
 * Puts an entry's adapter details into words and sorts port names in counting order, using nothing
 * but the values passed in.
 */
#include "PortEntry.h"

#include <QStringList>
#include <utility>

namespace kt9 {

QString PortEntry::identity() const {
    QStringList parts;
    for (const QString& part : {maker, product})
        if (!part.isEmpty())
            parts << part;
    QString text = parts.join(QLatin1Char(' '));
    if (!serialNumber.isEmpty())
        text += (text.isEmpty() ? QString() : QStringLiteral(", ")) +
                QStringLiteral("serial %1").arg(serialNumber);
    return text;
}

bool naturalPortOrder(const QString& a, const QString& b) {
    const auto split = [](const QString& name) {
        qsizetype digits = name.size();
        while (digits > 0 && name.at(digits - 1).isDigit()) {
            --digits;
        }
        // A name without trailing digits leaves an empty text, which converts to 0. "ttyS2" and
        // "ttyS10" share the stem "ttyS", so 2 and 10 decide.
        return std::pair{QStringView(name).left(digits), name.mid(digits).toLongLong()};
    };
    const auto [stemA, numberA] = split(a);
    const auto [stemB, numberB] = split(b);
    if (const int order = stemA.compare(stemB); order != 0) {
        return order < 0;
    }
    return numberA < numberB;
}

} // namespace kt9
