#pragma once

#include "ConfigDiff.h"
#include "Protocol.h"

#include <QList>
#include <chrono>
#include <deque>
#include <optional>

namespace kt9 {

// How a save came out: what was sent, what the router answered (nothing when
// it did not answer in time) and how the two differ.
struct SaveOutcome {
    ConfigRecord sent;
    std::optional<ConfigRecord> reported;
    ConfigDifferences differences;
    // The answer came after the user had been told that none came.
    bool late = false;

    friend bool operator==(const SaveOutcome&, const SaveOutcome&) = default;
};

// What an update reply answered.
struct UpdateAnswer {
    // The save it answered, judged; none when it answered a Defaults or
    // nothing that waits.
    std::optional<SaveOutcome> save;
    bool defaults = false;
};

// The saves and defaults written to the router and not yet answered, in the
// order they went out. The router answers commands in the order they came,
// each with one update reply, so an update answers the oldest command still
// waiting, unless it holds a later save's record exactly: then the replies
// before it were lost, and since a save sends the whole record, the router
// holding the later one settles the earlier ones too; so does any answer to a
// later command, which the router handled after them. A save that is overdue
// keeps its place: its late answer is still judged. A save whose update
// arrived garbled is judged by the configuration read after it. Defaults have
// no verdict and never take a save's answer that holds it exactly; unanswered
// in time, they are forgotten.
class SentSaves {
  public:
    using Time = std::chrono::milliseconds;

    void addSave(const ConfigRecord& sent, Time now);
    void addDefaults(Time now);
    void clear() { m_sent.clear(); }
    // The command written last never left: the output queue dropped it.
    void forgetNewest();

    // An update reply arrived.
    [[nodiscard]] UpdateAnswer updateArrived(const ConfigRecord& reported);
    // A configuration reply arrived: the outcome of a save whose update was
    // garbled, if one waits for it.
    [[nodiscard]] std::optional<SaveOutcome> configurationArrived(const ConfigRecord& reported);
    // An update arrived garbled: it answered the oldest command whose update
    // has not come, and that is judged by the next configuration instead.
    void updateGarbled();

    // Saves unanswered for `limit` that the user has not been told about yet;
    // each is reported once, keeps its place and is still judged if its
    // answer comes later. Defaults unanswered for `limit` are forgotten.
    [[nodiscard]] QList<SaveOutcome> overdue(Time now, Time limit);
    [[nodiscard]] std::optional<Time> nextDeadline(Time limit) const;

    [[nodiscard]] bool isEmpty() const { return m_sent.empty(); }

  private:
    struct Sent {
        std::optional<ConfigRecord> save; // none: defaults
        Time at;
        bool overdue = false;
        bool updateGarbled = false;
    };
    void add(Sent sent);
    // Of the commands at `candidates` (in order), the one an answer holding
    // `reported` belongs to: the first, unless a later save is held exactly.
    [[nodiscard]] size_t answeredBy(const QList<size_t>& candidates,
                                    const ConfigRecord& reported) const;
    // Takes the command at candidates[chosen] and every older one off the
    // line, and judges it, if it was a save.
    [[nodiscard]] UpdateAnswer take(const QList<size_t>& candidates, size_t chosen,
                                    const ConfigRecord& reported);

    // A router that answers nothing cannot make the line grow without bound.
    static constexpr size_t kMostKept = 64;
    std::deque<Sent> m_sent;
};

} // namespace kt9
