#pragma once

#include "Protocol.h"

#include <QStringList>
#include <chrono>
#include <deque>
#include <optional>

namespace kt9 {

// How a save came out: what was sent, what the router answered (nothing when
// it did not answer in time) and how the two differ.
struct SaveOutcome {
    ConfigRecord sent;
    std::optional<ConfigRecord> reported;
    QStringList differences;
    // The answer came after the user had been told that none came.
    bool late = false;

    friend bool operator==(const SaveOutcome&, const SaveOutcome&) = default;
};

// The saves and defaults written to the router and not yet answered, in the
// order they went out. The router answers each with one update reply, in
// order, so each answer is judged against the save it answers; a save whose
// update arrived garbled is judged by the configuration asked for instead.
// Once the oldest is overdue the order no longer tells which save an answer
// belongs to: a save whose record the answer holds exactly, or else the
// newest, takes it, and every older one goes with it, so that no older
// save's time limit can contradict a verdict already shown. Defaults have no
// verdict: they expire quietly.
class SentSaves {
  public:
    using Time = std::chrono::milliseconds;

    void addSave(const ConfigRecord& sent, Time now);
    void addDefaults(Time now);
    void clear() { m_sent.clear(); }

    // An update reply arrived: the outcome of the save it answers, or nothing
    // when it answers defaults or nothing sent.
    [[nodiscard]] std::optional<SaveOutcome> updateArrived(const ConfigRecord& reported);
    // A configuration reply arrived: the outcome of a save whose update was
    // garbled, if one waits for it.
    [[nodiscard]] std::optional<SaveOutcome> configurationArrived(const ConfigRecord& reported);
    // The oldest update in the line was garbled: if it answered a save, that
    // save is judged by the next configuration instead.
    void updateGarbled();

    // Saves unanswered for `limit` that the user has not been told about yet;
    // each is reported once, and still judged if its answer comes later.
    // Defaults unanswered for `limit` are forgotten.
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
    [[nodiscard]] static SaveOutcome judge(const Sent& sent, const ConfigRecord& reported);
    // Takes the command at `index` and every older one off the line, and
    // judges it, if it was a save.
    [[nodiscard]] std::optional<SaveOutcome> judgeAt(size_t index, const ConfigRecord& reported);
    // Which waiting command an update answers.
    [[nodiscard]] size_t answeredBy(const ConfigRecord& reported) const;

    // A router that answers nothing cannot make the line grow without bound.
    static constexpr size_t kMostKept = 64;
    std::deque<Sent> m_sent;
};

} // namespace kt9
