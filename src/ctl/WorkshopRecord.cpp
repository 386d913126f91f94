/*
 * Turns finished routers into lines of a CSV file that outlives the run. A row becomes eight
 * strings in the header's order, csvLine quotes and joins them, and the record file appends the
 * bytes. Opening must succeed before the first append, and it writes the header only into an empty
 * file, so several runs share one header. A failed write is reported through the error text.
 */
#include "WorkshopRecord.h"

#include "ConfigText.h"

namespace kt9::ctl {

namespace {

// `say "hi"` holds quotes, so it becomes `"say ""hi"""`.
QString csvField(const QString& field) {
    const bool quoted = field.contains(u',') || field.contains(u'"') || field.contains(u'\n') ||
                        field.contains(u'\r') || field.startsWith(u' ') || field.endsWith(u' ');
    if (!quoted)
        return field;
    return u'"' + QString(field).replace(u'"', QStringLiteral("\"\"")) + u'"';
}

QString recordText(const std::optional<ConfigRecord>& record) {
    return record ? assignmentsText(*record) : QString();
}

} // namespace

QByteArray csvLine(const QStringList& fields) {
    QStringList line;
    for (const QString& field : fields)
        line << csvField(field);
    return line.join(u',').toUtf8() + "\r\n";
}

// Qt prints a zero offset as Z.
QString isoTime(const QDateTime& time) {
    // A time with its offset prints it; a local time would print none.
    return time.toOffsetFromUtc(time.offsetFromUtc()).toString(Qt::ISODate);
}

QString verdictText(const RecordRow& row) {
    switch (row.verdict) {
    case RouterVerdict::Configured:
        return QStringLiteral("configured");
    case RouterVerdict::Kept:
        // The count goes in first; the other two are put in together, so a percent sign in an
        // option's words is not taken for a place marker.
        return QStringLiteral("router kept %1 %2: %3")
            .arg(row.kept.size())
            .arg(row.kept.size() == 1 ? QStringLiteral("option") : QStringLiteral("options"),
                 row.kept.join(QStringLiteral("; ")));
    case RouterVerdict::NoAnswer:
        return QStringLiteral("no answer");
    case RouterVerdict::GoneBeforeSave:
        return QStringLiteral("gone before the save");
    case RouterVerdict::NotSent:
        return row.why.isEmpty() ? QStringLiteral("not sent")
                                 : QStringLiteral("not sent: %1").arg(row.why);
    }
    return {};
}

QStringList recordHeader() {
    return {QStringLiteral("time"),    QStringLiteral("port"),   QStringLiteral("adapter"),
            QStringLiteral("speed"),   QStringLiteral("read"),   QStringLiteral("stored"),
            QStringLiteral("verdict"), QStringLiteral("profile")};
}

// Keep this order in step with recordHeader: nothing else ties a value to its column.
QStringList recordFields(const RecordRow& row) {
    return {isoTime(row.time),    row.port,
            row.adapter,          row.speed ? QString::number(*row.speed) : QString(),
            recordText(row.read), recordText(row.stored),
            verdictText(row),     row.profile};
}

bool RecordFile::open(const QString& path) {
    m_file.setFileName(path);
    // Unbuffered: each row reaches the system as it is written.
    if (!m_file.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Unbuffered)) {
        m_error = QStringLiteral("cannot write the record %1: %2").arg(path, m_file.errorString());
        return false;
    }
    // A file the system lets open but not grow (in /proc, a full disk) shows
    // itself on the first write: the header, for a new file.
    if (m_file.size() == 0 && !writeLine(csvLine(recordHeader()))) {
        // Closing makes isOpen() false, so no rows follow a header that failed.
        m_file.close();
        return false;
    }
    return true;
}

// The row is a copy, so filling in time and profile leaves the caller's row as it was.
bool RecordFile::append(RecordRow row) {
    if (!row.time.isValid())
        row.time = QDateTime::currentDateTime();
    if (row.profile.isEmpty())
        row.profile = m_profile;
    return writeLine(csvLine(recordFields(row)));
}

bool RecordFile::writeLine(const QByteArray& line) {
    // A partly written line counts as a failure too.
    if (m_file.write(line) == line.size())
        return true;
    m_error = QStringLiteral("cannot write the record %1: %2")
                  .arg(m_file.fileName(), m_file.errorString());
    return false;
}

} // namespace kt9::ctl
