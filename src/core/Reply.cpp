#include "Reply.h"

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
    // The first of the two tags must open the message; the record is read
    // at fixed offsets from the start.
    const qsizetype first = config < 0 ? update : update < 0 ? config : std::min(config, update);
    if (first > 0) {
        reply.framingError = true;
        return reply;
    }
    reply.configuration = true;
    reply.update = update >= 0;
    reply.record = decodeRecord(message);
    return reply;
}

QString debugLine(QByteArrayView message, const Reply& reply) {
    return QStringLiteral("Length: %1  Pos: %2  %3")
        .arg(message.size())
        .arg(reply.configTagPosition)
        .arg(printableText(message));
}

} // namespace kt9
