#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QDebug>
#include <QString>
#include <array>
#include <optional>

// The KT-9 router's wire format: the commands the tool sends, the replies it
// understands and the configuration record both carry. Every message is a run
// of bytes ended by one ';'; the record's binary bytes travel unchanged inside
// byte strings, 0x00 included.
namespace kt9 {

inline constexpr char kTerminator = ';';

// Rate index -> speed and its text; the router and the tool both speak in indexes.
inline constexpr int kRateCount = 6;
inline constexpr std::array<qint32, kRateCount> kSpeeds{4800, 9600, 19200, 38400, 57600, 115200};
inline constexpr std::array<const char*, kRateCount> kBaudNames{"4800",  "9600",  "19200",
                                                                "38400", "57600", "115200"};
// The speed a port falls back to when no valid rate index is chosen.
inline constexpr qint32 kFallbackSpeed = 9600;

// Bits of the RTS, DTR and listen-only masks.
enum PortBit : quint8 { UsbBit = 0x01, Com1Bit = 0x02, Com2Bit = 0x04, Com3Bit = 0x08 };
inline constexpr std::array<PortBit, 4> kPortBits{UsbBit, Com1Bit, Com2Bit, Com3Bit};

namespace command {
inline constexpr char kGet[] = "KT9GET;";
inline constexpr char kDefaults[] = "KT9DEFAULTS;";
inline constexpr char kReset[] = "KT9RESET;";
inline constexpr char kRadioPoll[] = "FA;";
} // namespace command

namespace tag {
inline constexpr char kSave[] = "KT9CMD";
inline constexpr char kVersion[] = "KT9VER";
inline constexpr char kConfig[] = "KT9CONFIG";
inline constexpr char kUpdate[] = "KT9UPDATE";
} // namespace tag

// Record bytes sit right after the nine-character reply tag.
inline constexpr qsizetype kRecordOffset = 9;
inline constexpr qsizetype kShortReplyLength = kRecordOffset + 3;    // 12
inline constexpr qsizetype kExtendedReplyLength = kRecordOffset + 6; // 15
inline constexpr qsizetype kSaveCommandLength = 13;

// What the save command carries, as the window's controls report it: the two
// selection indexes may be -1 (nothing selected) or otherwise out of range.
struct SaveValues {
    int rateIndex = 1;
    quint8 rtsMask = 0;
    quint8 dtrMask = 0;
    quint8 listenMask = 0;
    int stopBits = -1;
    bool isolated = false;
};

// A configuration record as the router reports it. The short record has only
// the first three fields; the others are then zero.
struct ConfigRecord {
    quint8 rateIndex = 0;
    quint8 rtsMask = 0;
    quint8 dtrMask = 0;
    bool extended = false;
    quint8 listenMask = 0;
    quint8 stopBits = 0;
    bool isolated = false;

    friend bool operator==(const ConfigRecord&, const ConfigRecord&) = default;
};

// The record a save of these values carries: each selection index reduced
// to its low 8 bits, so -1 becomes 0xFF; always the extended record.
[[nodiscard]] ConfigRecord savedRecord(const SaveValues& values);

// "KT9CMD", the six record bytes, ';'.
[[nodiscard]] QByteArray encodeSaveCommand(const ConfigRecord& record);
[[nodiscard]] QByteArray encodeSaveCommand(const SaveValues& values);

// Reads the record of a configuration or update reply (terminator removed):
// short from 12 bytes, extended from 15, nothing below 12. Bytes after offset
// 14 are ignored; isolated is on only when its byte is exactly 1.
[[nodiscard]] std::optional<ConfigRecord> decodeRecord(QByteArrayView message);

// The router's side: the record bytes a reply carries (3 or 6 of them) and
// the values a save command (terminator removed) asks for.
[[nodiscard]] QByteArray encodeRecord(const ConfigRecord& record);
[[nodiscard]] std::optional<ConfigRecord> decodeSaveCommand(QByteArrayView message);

// Bytes as readable text for the debug area and the status bar: printable
// ASCII as it is, every other byte (0x00 included) as \xHH, so that no byte
// is lost or cuts the text short. A backslash is escaped too, so that the
// text reads back one way only.
[[nodiscard]] QString printableText(QByteArrayView bytes);

QDebug operator<<(QDebug debug, const ConfigRecord& record);

} // namespace kt9
