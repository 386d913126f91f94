#include "Reply.h"

#include <QStringBuilder>

namespace kt9 {

Reply readReply(QByteArrayView message) {
    Reply reply;
    const qsizetype config = message.indexOf(QByteArrayView(tag::kConfig));
    const qsizetype update = message.indexOf(QByteArrayView(tag::kUpdate));
    reply.configTagPosition = config + 1;

    if (const qsizetype version = message.indexOf(QByteArrayView(tag::kVersion)); version >= 0)
        reply.version =
            message.sliced(version + qsizetype(sizeof(tag::kVersion) - 1)).toByteArray();

    if (config < 0 && update < 0)
        return reply;
    // The record is read at fixed offsets from the start, so a tag that does
    // not open the message means junk in front of it: a "KT9CONFIG" anywhere
    // but at the start, or a "KT9UPDATE" with no "KT9CONFIG" opening the
    // message.
    if (config > 0 || (config < 0 && update > 0)) {
        reply.framingError = true;
        return reply;
    }
    // A tag without the three bytes of a record after it was cut short.
    reply.record = decodeRecord(message);
    if (!reply.record) {
        reply.framingError = true;
        return reply;
    }
    reply.configuration = true;
    reply.update = update >= 0;
    return reply;
}

QString debugLine(QByteArrayView message, const Reply& reply) {
    // Built in one allocation: this runs for every message received.
    return QStringLiteral("Length: ") % QString::number(message.size()) %
           QStringLiteral("  Pos: ") % QString::number(reply.configTagPosition) %
           QStringLiteral("  ") % printableText(message);
}

} // namespace kt9
