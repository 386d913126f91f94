#include "SentSaves.h"

#include "ConfigDiff.h"

namespace kt9 {

void SentSaves::addSave(const ConfigRecord& sent, Time now) {
    if (m_sent.size() == kMostKept)
        m_sent.pop_front();
    m_sent.push_back({sent, now});
}

void SentSaves::addDefaults(Time now) {
    if (m_sent.size() == kMostKept)
        m_sent.pop_front();
    m_sent.push_back({std::nullopt, now});
}

SaveOutcome SentSaves::judge(const Sent& sent, const ConfigRecord& reported) {
    return {*sent.save, reported, configDifferences(*sent.save, reported), sent.overdue};
}

size_t SentSaves::answeredBy(const ConfigRecord& reported) const {
    const auto exactly = [&](const Sent& sent) {
        return sent.save && configDifferences(*sent.save, reported).isEmpty();
    };
    // A router that ignored a Defaults answers the save after it: a save
    // it holds exactly takes the answer, rather than the Defaults.
    if (!m_sent.front().overdue && (m_sent.front().save || exactly(m_sent.front())))
        return 0;
    for (size_t index = m_sent.size(); index-- > 0;)
        if (exactly(m_sent[index]))
            return index;
    return m_sent.front().overdue ? m_sent.size() - 1 : 0;
}

std::optional<SaveOutcome> SentSaves::updateArrived(const ConfigRecord& reported) {
    // An update garbled on its way was answered by a configuration already,
    // or never will be: this update answers the next one.
    while (!m_sent.empty() && m_sent.front().updateGarbled)
        m_sent.pop_front();
    if (m_sent.empty())
        return std::nullopt;
    return judgeAt(answeredBy(reported), reported);
}

std::optional<SaveOutcome> SentSaves::configurationArrived(const ConfigRecord& reported) {
    if (m_sent.empty() || !m_sent.front().updateGarbled)
        return std::nullopt;
    return judgeAt(0, reported);
}

std::optional<SaveOutcome> SentSaves::judgeAt(size_t index, const ConfigRecord& reported) {
    const Sent sent = m_sent[index];
    m_sent.erase(m_sent.begin(), m_sent.begin() + std::ptrdiff_t(index) + 1);
    // Defaults are kept in order too, but have nothing to be judged against.
    if (!sent.save)
        return std::nullopt;
    return judge(sent, reported);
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
