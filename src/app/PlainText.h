#pragma once

#include <QString>

// Device names, paths and bytes from the line are shown as they are, never
// as markup. Labels take Qt::PlainText; a tooltip has no such setting, so
// text that Qt would take for rich text is escaped into a preformatted
// paragraph that shows the same characters.
[[nodiscard]] QString plainToolTip(const QString& text);
