// Byte strings written as numbers, for records and commands that carry
// binary bytes (0x00 and 0xFF included).
#pragma once

#include <QByteArray>
#include <initializer_list>

namespace kt9::test {

inline QByteArray bytes(std::initializer_list<int> values) {
    QByteArray result;
    for (int value : values)
        result.append(static_cast<char>(value));
    return result;
}

} // namespace kt9::test
