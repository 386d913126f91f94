#pragma once

#include "Protocol.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QString>
#include <optional>

namespace kt9 {

// What one message from the router means, worked out without touching any
// control, so that the window, kt9ctl and the fuzzer read replies one way.
struct Reply {
    // 1-based position of the first "KT9CONFIG", 0 when there is none; the
    // debug line shows it.
    qsizetype configTagPosition = 0;
    // A configuration or update tag with junk in front of it, or one cut
    // short before its record: the record cannot be found reliably, so
    // nothing is applied and the configuration is asked for again.
    bool framingError = false;
    // A configuration ("KT9CONFIG") or update ("KT9UPDATE") reply that is not
    // a framing error; `update` when it holds "KT9UPDATE".
    bool configuration = false;
    bool update = false;
    // The firmware version: the bytes right after the first "KT9VER",
    // wherever the tag stands.
    std::optional<QByteArray> version;
    // The record of a configuration or update reply; always present when
    // `configuration` is set.
    std::optional<ConfigRecord> record;
};

[[nodiscard]] Reply readReply(QByteArrayView message);

// The debug text's line for a message: "Length: N  Pos: P  " and the
// message as printable text.
[[nodiscard]] QString debugLine(QByteArrayView message, const Reply& reply);

} // namespace kt9
