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
    // The saves it settled, judged, in the order they were sent: the one it
    // answered last, after an earlier one whose late answer a held update
    // turned out to be.
    QList<SaveOutcome> saves;
    bool defaults = false;
    // It may answer the save waited for or be a late answer to a command
    // before it: held until the next update or that save's time is up.
    bool held = false;
};

// The saves and defaults written to the router and not yet answered, in the
// order they went out, and which of them an answer belongs to. The protocol
// carries no sequence numbers; what tells answers apart:
// - The router answers commands in the order they came, each with one update
//   reply, so an update answers the oldest command still waiting.
// - An update that holds a waiting save's record exactly answers that save:
//   the replies before it were lost, and since a save sends the whole record,
//   the router holding it settles the earlier commands. A run of identical
//   saves (a retry) is answered by its last one.
// - A command the user was told went unanswered (a save past its time; a
//   Defaults past its time, silently) keeps its place until a command is
//   sent after that: the new one starts afresh, and answers after it are its
//   own first.
// - An update that could be the late answer to such an earlier command, or to
//   a Defaults sent before the save, is not taken as the save's at once: a
//   Defaults' answer holds a record nobody knows, and a late answer to a save
//   holds that save's. It is held: a further update shows it was the earlier
//   command's; none until the save's time is up shows it was the save's.
// A save whose update arrived garbled is judged by the configuration read
// after it. Defaults have no verdict.
class SentSaves {
  public:
    using Time = std::chrono::milliseconds;

    explicit SentSaves(Time answerTime = Time(3000)) : m_answerTime(answerTime) {}

    void addSave(const ConfigRecord& sent, Time now);
    void addDefaults(Time now);
    void clear();
    // The command written last never left: the output queue dropped it.
    void forgetNewest();

    // An update reply arrived.
    [[nodiscard]] UpdateAnswer updateArrived(const ConfigRecord& reported, Time now);
    // A configuration reply arrived: the outcome of a save whose update was
    // garbled, if one waits for it.
    [[nodiscard]] std::optional<SaveOutcome> configurationArrived(const ConfigRecord& reported);
    // An update arrived garbled: it answered the first command the user waits
    // for whose update has not come, and that is judged by the next
    // configuration instead. A held update was then an earlier command's.
    [[nodiscard]] QList<SaveOutcome> updateGarbled();
    // A new command goes out: an update held for a save is that save's.
    [[nodiscard]] QList<SaveOutcome> settleHeld();

    // Saves unanswered in time that the user has not been told about yet,
    // and held updates whose save's time is up, judged. Each unanswered save
    // is reported once, keeps its place and is still judged if its answer
    // comes later; Defaults unanswered in time are given up silently.
    [[nodiscard]] QList<SaveOutcome> timeUp(Time now);
    [[nodiscard]] std::optional<Time> nextDeadline() const;

    [[nodiscard]] bool isEmpty() const { return m_sent.empty(); }

  private:
    struct Sent {
        std::optional<ConfigRecord> save; // none: defaults
        Time at;
        quint64 id = 0;
        // When the user was told it went unanswered.
        std::optional<Time> toldAt;
        bool updateGarbled = false;
    };
    struct Held {
        ConfigRecord reported;
        quint64 saveId = 0;
        Time until;
    };

    void add(std::optional<ConfigRecord> save, Time now);
    [[nodiscard]] qsizetype indexOf(quint64 id) const;
    // Told unanswered before the newest command was sent: no longer waited for.
    [[nodiscard]] bool isStale(const Sent& sent) const;
    [[nodiscard]] static bool holdsExactly(const Sent& sent, const ConfigRecord& reported);
    // The last command before `save` whose answer `reported` may be: a
    // Defaults, or a save told unanswered that it holds exactly.
    [[nodiscard]] std::optional<qsizetype> doubtBefore(qsizetype save,
                                                       const ConfigRecord& reported) const;
    // Takes the command at `index` and every older one off the line, and
    // judges it, if it was a save.
    [[nodiscard]] UpdateAnswer take(qsizetype index, const ConfigRecord& reported);
    // The held update was the answer of the command before its save.
    void heldWasEarlier(QList<SaveOutcome>& judged);

    // A router that answers nothing cannot make the line grow without bound.
    static constexpr size_t kMostKept = 64;
    Time m_answerTime;
    std::deque<Sent> m_sent;
    std::optional<Held> m_held;
    quint64 m_nextId = 0;
};

} // namespace kt9
