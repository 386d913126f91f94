#include "SentSaves.h"

#include <algorithm>

namespace kt9 {

void SentSaves::add(std::optional<ConfigRecord> save, Time now) {
    if (m_sent.size() == kMostKept)
        m_sent.pop_front();
    m_sent.push_back({std::move(save), now, m_nextId++, std::nullopt, false});
}

void SentSaves::addSave(const ConfigRecord& sent, Time now) {
    add(sent, now);
}

void SentSaves::addDefaults(Time now) {
    add(std::nullopt, now);
}

void SentSaves::clear() {
    m_sent.clear();
    m_held.reset();
}

void SentSaves::forgetNewest() {
    if (m_sent.empty())
        return;
    if (m_held && m_held->saveId == m_sent.back().id)
        m_held.reset();
    m_sent.pop_back();
}

qsizetype SentSaves::indexOf(quint64 id) const {
    const auto found = std::find_if(m_sent.begin(), m_sent.end(),
                                    [id](const Sent& sent) { return sent.id == id; });
    return found == m_sent.end() ? -1 : qsizetype(found - m_sent.begin());
}

bool SentSaves::isStale(const Sent& sent) const {
    return sent.toldAt && !m_sent.empty() && *sent.toldAt <= m_sent.back().at;
}

bool SentSaves::holdsExactly(const Sent& sent, const ConfigRecord& reported) {
    return sent.save && configDifferences(*sent.save, reported).isEmpty();
}

std::optional<qsizetype> SentSaves::doubtBefore(qsizetype save,
                                                const ConfigRecord& reported) const {
    for (qsizetype index = save - 1; index >= 0; --index) {
        const Sent& sent = m_sent[size_t(index)];
        if (sent.updateGarbled)
            continue;
        if (!sent.save || (isStale(sent) && holdsExactly(sent, reported)))
            return index;
    }
    return std::nullopt;
}

UpdateAnswer SentSaves::take(qsizetype index, const ConfigRecord& reported) {
    const Sent sent = m_sent[size_t(index)];
    // What went out before it is settled: the router answered this later,
    // and a save sends the whole record.
    m_sent.erase(m_sent.begin(), m_sent.begin() + std::ptrdiff_t(index) + 1);
    if (m_held && indexOf(m_held->saveId) < 0)
        m_held.reset();
    UpdateAnswer answer;
    if (!sent.save) {
        answer.defaults = true;
        return answer;
    }
    answer.saves.append(SaveOutcome{*sent.save, reported, configDifferences(*sent.save, reported),
                                    sent.toldAt.has_value()});
    return answer;
}

void SentSaves::heldWasEarlier(QList<SaveOutcome>& judged) {
    const Held held = *std::exchange(m_held, std::nullopt);
    const qsizetype save = indexOf(held.saveId);
    if (save < 0)
        return;
    if (const std::optional<qsizetype> earlier = doubtBefore(save, held.reported))
        judged.append(take(*earlier, held.reported).saves);
}

UpdateAnswer SentSaves::updateArrived(const ConfigRecord& reported, Time now) {
    QList<SaveOutcome> settled;
    // A second update: the one held answered the command before the save.
    if (m_held)
        heldWasEarlier(settled);

    // The commands the user waits for; a command whose update came garbled
    // waits for a configuration instead.
    QList<qsizetype> waited;
    for (qsizetype index = 0; index < qsizetype(m_sent.size()); ++index) {
        const Sent& sent = m_sent[size_t(index)];
        if (!sent.updateGarbled && !isStale(sent))
            waited.append(index);
    }
    UpdateAnswer answer;
    const auto finish = [&](UpdateAnswer found) {
        found.saves = settled + found.saves;
        return found;
    };
    if (waited.isEmpty())
        return finish(answer);

    for (const qsizetype index : waited) {
        if (!holdsExactly(m_sent[size_t(index)], reported))
            continue;
        // A retry of the same record is answered by its last copy: an
        // earlier copy's reply was lost, or the later one's is yet to come
        // and tells nothing new.
        qsizetype last = index;
        while (last + 1 < qsizetype(m_sent.size()) && !m_sent[size_t(last + 1)].updateGarbled &&
               m_sent[size_t(last + 1)].save == m_sent[size_t(index)].save)
            ++last;
        return finish(take(last, reported));
    }

    // Oldest first: the save after any Defaults at the head of the line.
    const auto save = std::find_if(waited.begin(), waited.end(), [&](qsizetype index) {
        return m_sent[size_t(index)].save.has_value();
    });
    if (save == waited.end())
        return finish(take(waited.first(), reported));
    if (doubtBefore(*save, reported)) {
        const Sent& waiting = m_sent[size_t(*save)];
        // A save already told unanswered gets the held answer's own time.
        const Time until = waiting.toldAt ? now + m_answerTime : waiting.at + m_answerTime;
        m_held = Held{reported, waiting.id, until};
        answer.held = true;
        return finish(answer);
    }
    return finish(take(*save, reported));
}

std::optional<SaveOutcome> SentSaves::configurationArrived(const ConfigRecord& reported) {
    const auto garbled = std::find_if(m_sent.begin(), m_sent.end(),
                                      [](const Sent& sent) { return sent.updateGarbled; });
    if (garbled == m_sent.end())
        return std::nullopt;
    // The garbled update may have been a later save's, its earlier replies
    // lost: a configuration that holds a later save exactly tells so.
    const qsizetype first = qsizetype(garbled - m_sent.begin());
    qsizetype chosen = first;
    for (qsizetype index = first; index < qsizetype(m_sent.size()); ++index) {
        if (holdsExactly(m_sent[size_t(index)], reported)) {
            chosen = index;
            break;
        }
    }
    const QList<SaveOutcome> judged = take(chosen, reported).saves;
    if (judged.isEmpty())
        return std::nullopt;
    return judged.first();
}

QList<SaveOutcome> SentSaves::updateGarbled() {
    QList<SaveOutcome> judged;
    if (m_held)
        heldWasEarlier(judged);
    for (Sent& sent : m_sent) {
        if (!sent.updateGarbled && !isStale(sent)) {
            sent.updateGarbled = true;
            break;
        }
    }
    return judged;
}

QList<SaveOutcome> SentSaves::settleHeld() {
    if (!m_held)
        return {};
    const Held held = *std::exchange(m_held, std::nullopt);
    const qsizetype save = indexOf(held.saveId);
    if (save < 0)
        return {};
    return take(save, held.reported).saves;
}

QList<SaveOutcome> SentSaves::timeUp(Time now) {
    QList<SaveOutcome> judged;
    if (m_held && now >= m_held->until)
        judged = settleHeld();
    for (Sent& sent : m_sent) {
        if (sent.toldAt || now - sent.at < m_answerTime)
            continue;
        if (m_held && sent.id == m_held->saveId)
            continue; // answered, by the update held for it
        sent.toldAt = now;
        if (sent.save)
            judged.append(SaveOutcome{*sent.save, std::nullopt, {}, false});
    }
    return judged;
}

std::optional<SentSaves::Time> SentSaves::nextDeadline() const {
    std::optional<Time> next;
    if (m_held)
        next = m_held->until;
    for (const Sent& sent : m_sent)
        if (!sent.toldAt && (!next || sent.at + m_answerTime < *next))
            next = sent.at + m_answerTime;
    return next;
}

} // namespace kt9
