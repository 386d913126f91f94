#pragma once

#include "Invocation.h"
#include "LinkListener.h"
#include "Protocol.h"
#include "WorkshopRecord.h"

#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace kt9::ctl {

// Where a session says what went wrong: stderr, or nowhere while kt9ctl
// waits for a router and failures are expected.
using ErrorSink = std::function<void(const QString&)>;

// What became of a save: the exit status, what the router reported it
// stored, and the options it did not take.
struct SaveResult {
    int status = 0;
    std::optional<ConfigRecord> stored;
    QStringList differences;
    bool sent = false; // the save command went out
    bool lost = false; // the router's adapter went
    QString why;       // what stopped a change that was not sent

    // What became of the router, for the record.
    [[nodiscard]] RouterVerdict verdict() const;
};

// The configuration to save, made from the router's, or the exit status of
// a change that cannot be made (said on stderr).
using Wanted = std::variant<ConfigRecord, int>;
using Change = std::function<Wanted(const ConfigRecord& current)>;

// The router of --port, at --baud or at the speed the search found (--auto),
// through the shared router session.
class PortSession {
  public:
    // Talks through a link of its own, or through `listener`'s, which a
    // workshop keeps while it follows its adapter from router to router.
    PortSession(const Invocation& invocation, ErrorSink report, LinkListener* listener = nullptr);

    // Returns the exit status of a failure, or nothing when the port is open
    // (and, with --auto, the router found).
    [[nodiscard]] std::optional<int> open();
    [[nodiscard]] LinkListener& listener() { return m_listener; }
    // The speed --baud or --auto asks for.
    [[nodiscard]] PortSpeed portSpeed() const;

    // The router's configuration, or the exit status of a failure.
    [[nodiscard]] std::optional<ConfigRecord> readConfiguration(int* status);
    // "no KT-9 answered on PORT at N baud", with what may help.
    [[nodiscard]] QString noAnswer() const;

    // Makes the change on `current` and sends the result with the save
    // command, checking the router's update reply against it field by field.
    // Once kt9ctl is interrupted nothing is sent; a save sent is waited for
    // up to its time limit all the same.
    [[nodiscard]] SaveResult changeAndSave(const ConfigRecord& current, const Change& change);
    [[nodiscard]] SaveResult save(const ConfigRecord& wanted);
    // The exit status of a port that failed under a command, said on stderr,
    // or nothing while it works.
    [[nodiscard]] std::optional<int> portFailed();

    // A row of the record for this router: its port, adapter and speed.
    [[nodiscard]] RecordRow recordRow(const std::optional<ConfigRecord>& read,
                                      const SaveResult& result) const;

    const Invocation& m_invocation;
    ErrorSink m_report;
    std::unique_ptr<LinkListener> m_ownListener;
    LinkListener& m_listener;
    // The configuration the search for the router's speed brought.
    std::optional<ConfigRecord> m_found;
};

// The session's settings for a command: its time limits and search.
[[nodiscard]] SessionSettings sessionSettings(const Invocation& invocation);

// Says what became of a save as set and apply do: the stored configuration
// on stdout, or the options the router did not take on stderr. Returns the
// exit status.
int reportSave(const Invocation& invocation, const SaveResult& result);

// Opens the record file of --record, if any, saying on stderr why it cannot
// be written. Returns the exit status of that failure.
[[nodiscard]] std::optional<int> openRecord(const Invocation& invocation, RecordFile& record);

// Reads, changes and saves, saying on stderr what went wrong; a row goes to
// `record` when it is open.
[[nodiscard]] int changeConfiguration(const Invocation& invocation, RecordFile& record,
                                      const Change& change);

// " (framing errors seen at 19200 baud)", or empty when none were seen.
[[nodiscard]] QString framingNote(const QList<qint32>& speeds);

} // namespace kt9::ctl
