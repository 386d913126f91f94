#pragma once

#include "Protocol.h"

#include <QByteArray>

namespace kt9::sim {

// What a line at the wrong speed turns bytes into: a fixed pseudo-random
// sequence (the same on every run) that never holds the terminator, so a
// reader's framer keeps collecting it until a real reply arrives.
class LineNoise {
  public:
    [[nodiscard]] QByteArray bytes(qsizetype count) {
        QByteArray noise;
        noise.reserve(count);
        for (qsizetype i = 0; i < count; ++i) {
            // xorshift32: cheap and reproducible.
            m_state ^= m_state << 13;
            m_state ^= m_state >> 17;
            m_state ^= m_state << 5;
            auto byte = static_cast<char>(m_state >> 24);
            if (byte == kTerminator)
                byte = static_cast<char>(byte ^ 0x80);
            noise.append(byte);
        }
        return noise;
    }

  private:
    quint32 m_state = 0x2545F491u;
};

} // namespace kt9::sim
