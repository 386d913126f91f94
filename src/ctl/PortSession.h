#pragma once

#include "Invocation.h"
#include "OutcomeWords.h"
#include "Protocol.h"
#include "RouterLink.h"
#include "WorkshopRecord.h"

#include <QString>
#include <functional>
#include <optional>
#include <variant>

namespace kt9::ctl {

// The configuration to save, made from the router's, or the exit status of
// a change that cannot be made (said on stderr).
using Wanted = std::variant<ConfigRecord, int>;
using Change = std::function<Wanted(const ConfigRecord& current)>;

// The router of --port, at --baud or at the speed the search found (--auto),
// through a link of its own: each step one request and its outcome.
class PortSession {
  public:
    explicit PortSession(const Invocation& invocation);

    [[nodiscard]] RouterLink& link() { return m_link; }
    // The speed --baud or --auto asks for.
    [[nodiscard]] PortSpeed portSpeed() const;
    // Opens --port (an automatic search starts at once); the exit status of
    // a failure, said on stderr.
    [[nodiscard]] std::optional<int> open();
    // The router's configuration: read at --baud, or the search's (--auto).
    [[nodiscard]] Outcome readRouter();
    [[nodiscard]] Outcome save(const ConfigRecord& wanted);
    // Says on stderr what `outcome` of `request` means; its exit status.
    int say(const Request& request, const Outcome& outcome) const;
    [[nodiscard]] WordingContext wording() const;
    // The request readRouter() makes.
    [[nodiscard]] Request readRequest() const;

    // A row of the record for this router: its port, adapter and speed,
    // what was read and what became of the save (none: not made).
    [[nodiscard]] RecordRow recordRow(const Outcome& read, const std::optional<Outcome>& saved,
                                      const QString& why = {}) const;

  private:
    const Invocation& m_invocation;
    RouterLink m_link;
    bool m_routerAnswered = false;
};

// The session's settings for a command: its time limits and search.
[[nodiscard]] SessionSettings sessionSettings(const Invocation& invocation);

// The configuration an outcome brought, if any.
[[nodiscard]] std::optional<ConfigRecord> recordOf(const Outcome& outcome);

// Opens the record file of --record, if any, saying on stderr why it cannot
// be written. Returns the exit status of that failure.
[[nodiscard]] std::optional<int> openRecord(const Invocation& invocation, RecordFile& record);

// Reads, changes and saves, saying on stderr what went wrong and on stdout
// what the router stored; a row goes to `record` when it is open.
[[nodiscard]] int changeConfiguration(const Invocation& invocation, RecordFile& record,
                                      const Change& change);

} // namespace kt9::ctl
