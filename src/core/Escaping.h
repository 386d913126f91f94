#pragma once

#include <QString>
#include <QtGlobal>

namespace kt9 {

// A byte that must not appear as it is in text (a control byte, 0x00, a
// byte above 0x7E) is written as "\xHH", lower-case hex, so that no byte is
// lost or cuts the text short and the text reads back one way only.
inline constexpr qsizetype kEscapedByteLength = 4;

inline char16_t* writeEscaped(char16_t* out, quint8 byte) {
    static constexpr char kHexDigits[] = "0123456789abcdef";
    *out++ = '\\';
    *out++ = 'x';
    *out++ = char16_t(kHexDigits[byte >> 4]);
    *out++ = char16_t(kHexDigits[byte & 0x0F]);
    return out;
}

inline void appendEscaped(QString& text, quint8 byte) {
    char16_t escaped[kEscapedByteLength];
    writeEscaped(escaped, byte);
    text.append(QStringView(escaped, kEscapedByteLength));
}

} // namespace kt9
