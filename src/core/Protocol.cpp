/*
 * Converts configuration records to the router's wire bytes and back, and renders raw bytes as
 * text. A save goes from the window's values through savedRecord to encodeSaveCommand, which sets
 * encodeRecord's bytes between the tag and the terminator. decodeRecord and decodeSaveCommand read
 * the same field order back, each at an offset that follows its own tag. The order is therefore
 * spelled out in encodeRecord and both decoders, and has to change in all three together.
 */
#include "Protocol.h"

#include "Escaping.h"

namespace kt9 {

namespace {
// Wraps instead of clamping: 258 becomes 2. The step through unsigned gives negative values a
// defined bit pattern before the mask.
char lowByte(int value) {
    return static_cast<char>(static_cast<unsigned>(value) & 0xFFu);
}
// Does no length check of its own: both decoders compare the message's size before they call it.
quint8 byteAt(QByteArrayView bytes, qsizetype offset) {
    return static_cast<quint8>(bytes[offset]);
}
} // namespace

ConfigRecord savedRecord(const SaveValues& values) {
    return {.rateIndex = static_cast<quint8>(lowByte(values.rateIndex)),
            .rtsMask = values.rtsMask,
            .dtrMask = values.dtrMask,
            .extended = true,
            .listenMask = values.listenMask,
            .stopBits = static_cast<quint8>(lowByte(values.stopBits)),
            .isolated = values.isolated};
}

QByteArray encodeSaveCommand(const ConfigRecord& record) {
    ConfigRecord extended = record;
    extended.extended = true; // a save always carries all six bytes
    QByteArray command(tag::kSave);
    // 6 tag bytes + 6 record bytes + 1 terminator = 13, so the appends below need no further
    // allocation.
    command.reserve(kSaveCommandLength);
    command.append(encodeRecord(extended));
    command.append(kTerminator);
    return command;
}

QByteArray encodeSaveCommand(const SaveValues& values) {
    return encodeSaveCommand(savedRecord(values));
}

std::optional<ConfigRecord> decodeRecord(QByteArrayView message) {
    if (message.size() < kShortReplyLength)
        return std::nullopt;
    ConfigRecord record;
    record.rateIndex = byteAt(message, kRecordOffset);
    record.rtsMask = byteAt(message, kRecordOffset + 1);
    record.dtrMask = byteAt(message, kRecordOffset + 2);
    // A reply of 13 or 14 bytes counts as short: its extra bytes are ignored and the last three
    // fields keep their defaults.
    record.extended = message.size() >= kExtendedReplyLength;
    if (record.extended) {
        record.listenMask = byteAt(message, kRecordOffset + 3);
        record.stopBits = byteAt(message, kRecordOffset + 4);
        record.isolated = byteAt(message, kRecordOffset + 5) == 1;
    }
    return record;
}

QByteArray encodeRecord(const ConfigRecord& record) {
    QByteArray bytes;
    bytes.append(static_cast<char>(record.rateIndex));
    bytes.append(static_cast<char>(record.rtsMask));
    bytes.append(static_cast<char>(record.dtrMask));
    if (record.extended) {
        bytes.append(static_cast<char>(record.listenMask));
        bytes.append(static_cast<char>(record.stopBits));
        // Appended as a single char, so a zero still takes up its byte and the record stays six
        // bytes long.
        bytes.append(record.isolated ? '\x01' : '\x00');
    }
    return bytes;
}

std::optional<ConfigRecord> decodeSaveCommand(QByteArrayView message) {
    // sizeof counts the literal's closing NUL, hence the 1 taken off: 7 - 1 = 6.
    constexpr qsizetype tagLength = sizeof(tag::kSave) - 1;
    // The length must match exactly, 12 without the terminator, which also guarantees that offsets
    // 6 to 11 exist.
    if (message.size() != kSaveCommandLength - 1 || !message.startsWith(tag::kSave))
        return std::nullopt;
    ConfigRecord record;
    record.extended = true;
    record.rateIndex = byteAt(message, tagLength);
    record.rtsMask = byteAt(message, tagLength + 1);
    record.dtrMask = byteAt(message, tagLength + 2);
    record.listenMask = byteAt(message, tagLength + 3);
    record.stopBits = byteAt(message, tagLength + 4);
    record.isolated = byteAt(message, tagLength + 5) == 1;
    return record;
}

QString printableText(QByteArrayView bytes) {
    const auto shownAsIs = [](quint8 byte) { return byte >= 0x20 && byte < 0x7F && byte != '\\'; };
    // Sized once and written in place: this runs for every message received.
    constexpr qsizetype kEscapeGrowth = kEscapedByteLength - 1;
    // The first pass counts and the second writes, so both must use the same test, or the writes
    // would not fit the size. For 'A' followed by 0x00 the size is 2 + kEscapeGrowth.
    qsizetype size = bytes.size();
    for (const char c : bytes)
        if (!shownAsIs(static_cast<quint8>(c)))
            size += kEscapeGrowth;
    QString text(size, Qt::Uninitialized);
    char16_t* out = reinterpret_cast<char16_t*>(text.data());
    for (const char c : bytes) {
        const auto byte = static_cast<quint8>(c);
        if (shownAsIs(byte))
            *out++ = byte;
        else
            out = writeEscaped(out, byte);
    }
    return text;
}

QDebug operator<<(QDebug debug, const ConfigRecord& record) {
    // Puts the caller's spacing back on return, so nospace() does not leak into what is logged
    // next.
    QDebugStateSaver saver(debug);
    debug.nospace() << "ConfigRecord(rate " << record.rateIndex << ", rts " << record.rtsMask
                    << ", dtr " << record.dtrMask;
    if (record.extended)
        debug << ", listen " << record.listenMask << ", stop " << record.stopBits << ", isolated "
              << record.isolated;
    debug << ')';
    return debug;
}

} // namespace kt9
