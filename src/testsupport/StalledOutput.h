// Output to a device that has stopped reading, and reading it back once the
// device reads again: shared by the link's and the window's tests.
#pragma once

#include "PseudoTerminal.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <chrono>

namespace kt9::test {

inline constexpr qsizetype kChunkSize = 4096;
// Far more than a pty buffers before its reader must read.
inline constexpr int kMaxChunks = 256;
// Output the driver refused, beyond what the kernel may still move on from
// a pty's buffers once a busy machine gets round to it.
inline constexpr qint64 kBacklog = 16 * 1024;

// A chunk whose bytes say where they belong, so reordering shows.
inline QByteArray numberedChunk(int index) {
    QByteArray chunk(kChunkSize, '\0');
    for (qsizetype i = 0; i < chunk.size(); ++i)
        chunk[i] = static_cast<char>((index * 7 + i) % 253);
    return chunk;
}

// Writes until the device has clearly stopped taking output; returns what
// was written. Link is the serial link (any type with write/pendingOutput).
template <typename Link> QByteArray fillUntilStalled(Link& link) {
    QByteArray written;
    for (int i = 0; i < kMaxChunks && link.pendingOutput() < kBacklog; ++i) {
        const QByteArray chunk = numberedChunk(i);
        link.write(chunk);
        written += chunk;
    }
    return written;
}

// What the device reads while this thread's event loop keeps running.
inline QByteArray receiveWhileRunning(PseudoTerminal& pty, qsizetype count,
                                      std::chrono::milliseconds timeout) {
    constexpr std::chrono::milliseconds kSlice{20};
    QByteArray received;
    const QDeadlineTimer deadline(timeout);
    while (received.size() < count && !deadline.hasExpired()) {
        const QByteArray piece = pty.receive(count - received.size(), kSlice);
        received += piece;
        if (piece.isEmpty() && pty.slaveDescriptors().isEmpty())
            break; // released, and everything it sent was read
        QCoreApplication::processEvents();
    }
    return received;
}

} // namespace kt9::test
