#pragma once

#include "Protocol.h"

#include <QByteArray>
#include <QString>
#include <optional>

namespace kt9 {

// The configuration as a small versioned JSON document with named fields, so
// that a person can read and edit it and a script can keep it. kt9ctl and
// the window read and write the same file:
//   {"format": "kt9-config", "version": 1, "record": "extended", "baud": 9600,
//    "stopBits": 1, "isolated": false,
//    "ports": {"usb": {"rts": true, "dtr": true, "listenOnly": false}, ...}}
// A short record has "record": "short" and no stopBits, isolated or
// listenOnly, since the router does not report them.
inline constexpr char kProfileFormat[] = "kt9-config";
inline constexpr int kProfileVersion = 1;

// The document, indented, ending with a newline. A rate index the router
// should not report is written as "baud": null.
[[nodiscard]] QByteArray profileDocument(const ConfigRecord& record);

struct ProfileError {
    int line = 0;  // 1-based; 0 when no line can be named
    QString field; // "ports.com2.rts"; empty for a syntax error
    QString message;

    // "line 4, field ports.com2.rts: must be true or false"
    [[nodiscard]] QString text() const;
};

// Reads a document written by profileDocument() or by hand. Every field must
// be present and in range, and no other field may appear, so that a typing
// error is refused rather than silently ignored.
[[nodiscard]] std::optional<ConfigRecord> parseProfile(const QByteArray& text, ProfileError* error);

} // namespace kt9
