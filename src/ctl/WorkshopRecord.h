#pragma once

#include "Protocol.h"

#include <QByteArray>
#include <QDateTime>
#include <QFile>
#include <QString>
#include <QStringList>
#include <optional>

namespace kt9::ctl {

// One line of CSV as spreadsheet programs read it (RFC 4180): the fields
// separated by commas, a field that holds a comma, a double quote, a line
// break or space at either end enclosed in double quotes with each double
// quote doubled, and the line ended by CR LF. UTF-8.
[[nodiscard]] QByteArray csvLine(const QStringList& fields);

// "2026-12-17T14:02:11+01:00": the time of day with its zone, ISO 8601.
[[nodiscard]] QString isoTime(const QDateTime& time);

// What became of one router, for the record.
enum class RouterVerdict {
    Configured,     // the router stored what was sent
    Kept,           // it kept some options as they were
    NoAnswer,       // it did not answer (the read, or the save)
    GoneBeforeSave, // its adapter went before the save was sent
    NotSent,        // kt9ctl sent nothing: the change was refused, or the port failed
};

// One row of the workshop record: one router, as it was done.
struct RecordRow {
    QDateTime time;
    QString port;    // the adapter's name as the system gives it now
    QString adapter; // what tells the adapter apart ("0403:6001 serial A1B2C3"), if anything
    std::optional<qint32> speed;
    std::optional<ConfigRecord> read;   // the configuration found on the router
    std::optional<ConfigRecord> stored; // what it reported after the save
    RouterVerdict verdict = RouterVerdict::NoAnswer;
    QStringList kept; // Kept: the options the router did not take, in words
    QString why;      // NotSent: what stopped the save
    QString profile;  // the profile's path, or the changes of `set`
};

// The verdict in words: "configured", "router kept 2 options: ...",
// "no answer", "gone before the save", "not sent: ...".
[[nodiscard]] QString verdictText(const RecordRow& row);
// The header and a row's fields, in the same order.
[[nodiscard]] QStringList recordHeader();
[[nodiscard]] QStringList recordFields(const RecordRow& row);

// The record file of --record: rows appended one per router, each handed to
// the system as soon as it is written, so that an interrupted or crashed run
// keeps every router it finished.
class RecordFile {
  public:
    // Opens `path` for appending and writes the header when the file is new
    // or empty. False, with error() saying why, when it cannot be written.
    [[nodiscard]] bool open(const QString& path);
    [[nodiscard]] bool isOpen() const { return m_file.isOpen(); }
    [[nodiscard]] QString error() const { return m_error; }
    // Fills in the profile of every row written from here on.
    void setProfile(const QString& profile) { m_profile = profile; }
    // Writes the row, stamped now unless it has a time. False, with error()
    // set, when the file took it not.
    bool append(RecordRow row);

  private:
    bool writeLine(const QByteArray& line);

    QFile m_file;
    QString m_error;
    QString m_profile;
};

} // namespace kt9::ctl
