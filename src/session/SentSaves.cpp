#include "SentSaves.h"

namespace kt9 {

void SentSaves::add(Sent sent) {
    if (m_sent.size() == kMostKept)
        m_sent.pop_front();
    m_sent.push_back(std::move(sent));
}

void SentSaves::addSave(const ConfigRecord& sent, Time now) {
    add({sent, now});
}

void SentSaves::addDefaults(Time now) {
    add({std::nullopt, now});
}

void SentSaves::forgetNewest() {
    if (!m_sent.empty())
        m_sent.pop_back();
}

size_t SentSaves::answeredBy(const QList<size_t>& candidates, const ConfigRecord& reported) const {
    const auto holdsExactly = [&](size_t index) {
        const Sent& sent = m_sent[index];
        return sent.save && configDifferences(*sent.save, reported).isEmpty();
    };
    if (holdsExactly(candidates.first()))
        return 0;
    for (qsizetype later = 1; later < candidates.size(); ++later)
        if (holdsExactly(candidates[later]))
            return size_t(later);
    return 0;
}

UpdateAnswer SentSaves::take(const QList<size_t>& candidates, size_t chosen,
                             const ConfigRecord& reported) {
    const size_t index = candidates[chosen];
    const Sent sent = m_sent[index];
    // What went out before it is settled: the router answered this later,
    // and a save sends the whole record.
    m_sent.erase(m_sent.begin(), m_sent.begin() + std::ptrdiff_t(index) + 1);
    if (!sent.save)
        return {std::nullopt, true};
    return {
        SaveOutcome{*sent.save, reported, configDifferences(*sent.save, reported), sent.overdue},
        false};
}

UpdateAnswer SentSaves::updateArrived(const ConfigRecord& reported) {
    // A command whose update came garbled waits for a configuration instead.
    QList<size_t> candidates;
    for (size_t index = 0; index < m_sent.size(); ++index)
        if (!m_sent[index].updateGarbled)
            candidates.append(index);
    if (candidates.isEmpty())
        return {};
    return take(candidates, answeredBy(candidates, reported), reported);
}

std::optional<SaveOutcome> SentSaves::configurationArrived(const ConfigRecord& reported) {
    const auto garbled = std::find_if(m_sent.begin(), m_sent.end(),
                                      [](const Sent& sent) { return sent.updateGarbled; });
    if (garbled == m_sent.end())
        return std::nullopt;
    // The garbled update may have been a later save's, its earlier replies
    // lost: a configuration that holds a later save exactly tells so.
    QList<size_t> candidates;
    for (size_t index = size_t(garbled - m_sent.begin()); index < m_sent.size(); ++index)
        candidates.append(index);
    return take(candidates, answeredBy(candidates, reported), reported).save;
}

void SentSaves::updateGarbled() {
    for (Sent& sent : m_sent) {
        if (!sent.updateGarbled) {
            sent.updateGarbled = true;
            return;
        }
    }
}

QList<SaveOutcome> SentSaves::overdue(Time now, Time limit) {
    QList<SaveOutcome> out;
    std::erase_if(m_sent, [&](const Sent& sent) { return !sent.save && now - sent.at >= limit; });
    for (Sent& sent : m_sent) {
        if (sent.overdue || now - sent.at < limit)
            continue;
        sent.overdue = true;
        out.append({*sent.save, std::nullopt, {}, false});
    }
    return out;
}

std::optional<SentSaves::Time> SentSaves::nextDeadline(Time limit) const {
    std::optional<Time> next;
    for (const Sent& sent : m_sent)
        if (!sent.overdue && (!next || sent.at + limit < *next))
            next = sent.at + limit;
    return next;
}

} // namespace kt9
