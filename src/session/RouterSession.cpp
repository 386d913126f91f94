#include "RouterSession.h"

#include "RouterWords.h"

namespace kt9 {

QList<ConfigRecord> SessionOutput::records() const {
    QList<ConfigRecord> found;
    for (const ConfigurationArrived& arrived : eventsOf<ConfigurationArrived>())
        found.append(arrived.record);
    return found;
}

QStringList sentLines(QByteArrayView sent) {
    QStringList lines;
    while (!sent.isEmpty()) {
        // A save's record may hold any byte: it is cut by its length.
        qsizetype length = sent.size();
        if (sent.startsWith(tag::kSave))
            length = std::min(length, kSaveCommandLength);
        else if (const qsizetype end = sent.indexOf(kTerminator); end >= 0)
            length = end + 1;
        lines << kSentMark + printableText(sent.first(length));
        sent = sent.sliced(length);
    }
    return lines;
}

QList<SearchStep> tickedSearchSteps() {
    QList<SearchStep> steps;
    for (const qint32 baud : kSpeeds)
        steps.append({baud, std::chrono::milliseconds(0)});
    return steps;
}

bool pacedByTime(const QList<SearchStep>& steps) {
    return !steps.isEmpty() && steps.first().wait.count() > 0;
}

RouterSession::RouterSession(SessionSettings settings)
    : m_settings(std::move(settings)), m_saves(m_settings.saveAnswerTime),
      m_onMessage([this](const QByteArray& message) { handleMessage(message, *m_out); }) {}

SessionOutput RouterSession::portOpened(qint32 baud, bool autoSearch, Time now) {
    SessionOutput out;
    m_framer.resetRing();
    m_portOpen = true;
    m_autoSearch = autoSearch;
    m_speed = baud;
    m_previousSpeed = baud;
    // A message begun before is no answer on this link.
    ++m_speedChange;
    m_linkState = lsSearching;
    m_searchStep = 0;
    m_stepEnd.reset();
    m_readEnd.reset();
    m_framingResends = 0;
    m_configuration.reset();
    m_saves.clear();
    m_saveWrittenLast = false;
    m_report = {};
    // A search paced by time rather than ticks asks at once.
    if (searchingAutomatically() && pacedByTime(m_settings.searchSteps))
        takeSearchStep(now, out);
    return out;
}

void RouterSession::portClosed() {
    m_portOpen = false;
    m_configuration.reset();
    m_saves.clear();
    m_saveWrittenLast = false;
    m_readEnd.reset();
}

bool RouterSession::searchingAutomatically() const {
    return m_linkState == lsSearching && m_autoSearch;
}

// An automatic search paced by time moves on when a step's time is up, not on
// ticks.
bool RouterSession::movesOnTicks() const {
    const QList<SearchStep>& steps = m_settings.searchSteps;
    if (m_searchStep == 0)
        return !pacedByTime(steps);
    return m_searchStep > steps.size() || steps[m_searchStep - 1].wait.count() == 0;
}

SearchReport::Attempt* RouterSession::currentAttempt() {
    if (!searchingAutomatically() || m_report.attempts.isEmpty())
        return nullptr;
    return &m_report.attempts.last();
}

// ---- receiving ---------------------------------------------------------

SessionOutput RouterSession::receive(QByteArrayView bytes, Time now) {
    SessionOutput out;
    if (SearchReport::Attempt* attempt = currentAttempt())
        attempt->bytes += bytes.size();
    const bool lineWasEmpty = m_framer.line().isEmpty();
    m_messageSpeedChange = lineWasEmpty ? m_speedChange : m_lineSpeedChange;
    m_out = &out;
    m_receivedAt = now;
    m_framer.receive(bytes, m_pollRadio, m_onMessage);
    m_out = nullptr;
    // What is left began in this read if the line was empty or a message
    // ended in it.
    if (lineWasEmpty || m_messageSpeedChange == m_speedChange)
        m_lineSpeedChange = m_speedChange;
    return out;
}

SessionOutput RouterSession::receiveMessage(const QByteArray& message, Time now) {
    SessionOutput out;
    m_receivedAt = now;
    m_messageSpeedChange = m_speedChange;
    handleMessage(message, out);
    return out;
}

void RouterSession::handleMessage(const QByteArray& message, SessionOutput& out) {
    const Reply reply = readReply(message);
    // A message that began before the port's speed changed was heard partly
    // at each speed: it answers neither. Garbled, it is asked for again as
    // any garbled reply is, and the answer comes whole at this speed.
    const bool straddled = m_messageSpeedChange != m_speedChange;
    m_messageSpeedChange = m_speedChange;
    if (reply.version)
        out.events.append(FirmwareReported{*reply.version});
    out.debug << kReceivedMark + debugLine(message, reply);
    if (straddled && reply.configuration && !reply.framingError) {
        out.debug
            << QStringLiteral("Began before the port changed to %1 baud: not taken").arg(m_speed);
        return;
    }
    if (reply.framingError)
        handleFramingError(reply, message, out);
    else if (reply.configuration)
        handleConfiguration(reply, out);
}

void RouterSession::handleFramingError(const Reply& reply, const QByteArray& message,
                                       SessionOutput& out) {
    Q_UNUSED(reply);
    // Junk in front of a tag, or a record cut short: start clean and ask
    // again. The rest of this read goes with the ring.
    m_framer.resetRing();
    out.debug << QStringLiteral("Framing error");
    out.events.append(FramingErrorSeen{});
    m_framer.clearLine();
    if (SearchReport::Attempt* attempt = currentAttempt())
        ++attempt->framingErrors;
    // A garbled update leaves its save to be judged by the configuration
    // asked for now.
    if (message.contains(tag::kUpdate))
        for (const SaveOutcome& outcome : m_saves.updateGarbled())
            reportSave(outcome, out);
    if (m_settings.framingResendLimit && m_framingResends >= *m_settings.framingResendLimit) {
        out.debug << QStringLiteral("Asked again %1 times: not asking again").arg(m_framingResends);
        return;
    }
    ++m_framingResends;
    ask(out);
    // A search step paced by time gives the request asked again the step's
    // whole time: a router whose reply came after noise answers it as late.
    if (m_stepEnd && searchingAutomatically() && m_searchStep > 0)
        m_stepEnd = m_receivedAt + m_settings.searchSteps[m_searchStep - 1].wait;
}

void RouterSession::handleConfiguration(const Reply& reply, SessionOutput& out) {
    if (SearchReport::Attempt* attempt = currentAttempt())
        attempt->answered = true;
    m_linkState = lsConfigured;
    m_stepEnd.reset();
    m_readEnd.reset();
    m_framingResends = 0;
    m_configuration = reply.record;
    UpdateAnswer answer;
    if (reply.update)
        answer = m_saves.updateArrived(*reply.record, m_receivedAt);
    else if (std::optional<SaveOutcome> save = m_saves.configurationArrived(*reply.record))
        answer.saves.append(*save);
    out.events.append(ConfigurationArrived{*reply.record, reply.update, answer.defaults});
    for (const SaveOutcome& outcome : answer.saves)
        reportSave(outcome, out);
    if (answer.held)
        out.debug << QStringLiteral("This update may be a late answer to an earlier command: the "
                                    "save is judged by the next update, or by this one when its "
                                    "time is up");
}

void RouterSession::reportSave(const SaveOutcome& outcome, SessionOutput& out) {
    out.events.append(SaveJudged{outcome});
    if (!outcome.reported)
        out.debug << QStringLiteral("KT-9 did not answer the save within %1 ms")
                         .arg(m_settings.saveAnswerTime.count());
    else if (!outcome.differences.isEmpty())
        out.debug << QStringLiteral("Router did not take: ") +
                         differenceTexts(outcome.differences).join(QStringLiteral("; "));
}

// ---- time --------------------------------------------------------------

SessionOutput RouterSession::tick(Time now) {
    SessionOutput out = advance(now);
    if (m_pollRadio) {
        if (m_portOpen) {
            m_framer.clearLine();
            out.send += command::kRadioPoll;
            m_saveWrittenLast = false;
        }
        return out;
    }
    if (m_linkState != lsSearching)
        return out;
    if (!m_autoSearch) {
        searchTick(out);
        return out;
    }
    if (movesOnTicks())
        takeSearchStep(now, out);
    return out;
}

SessionOutput RouterSession::advance(Time now) {
    SessionOutput out;
    checkTimeLimits(now, out);
    if (searchingAutomatically() && m_stepEnd && now >= *m_stepEnd)
        takeSearchStep(now, out);
    return out;
}

std::optional<RouterSession::Time> RouterSession::wakeTime() const {
    std::optional<Time> wake = m_saves.nextDeadline();
    for (const std::optional<Time>& end : {m_stepEnd, m_readEnd})
        if (end && (!wake || *end < *wake))
            wake = end;
    return wake;
}

void RouterSession::checkTimeLimits(Time now, SessionOutput& out) {
    for (const SaveOutcome& outcome : m_saves.timeUp(now))
        reportSave(outcome, out);
    if (m_readEnd && now >= *m_readEnd) {
        m_readEnd.reset();
        out.events.append(ReadUnanswered{});
        out.debug << QStringLiteral("KT-9 did not answer within %1 ms")
                         .arg(m_settings.readAnswerTime.value_or(Time(0)).count());
    }
}

// ---- the search --------------------------------------------------------

// A search at the speed the port was opened at: asks again on every tick,
// naming the speed the request goes out at.
void RouterSession::searchTick(SessionOutput& out) {
    m_framer.resetRing();
    if (!m_portOpen)
        return;
    const std::optional<quint8> index = rateIndexOf(m_speed);
    m_searchStep = index ? *index + 1 : 0;
    searchingAt(m_speed, out);
    m_framingResends = 0;
    ask(out);
}

void RouterSession::takeSearchStep(Time now, SessionOutput& out) {
    ++m_searchStep;
    if (m_searchStep > m_settings.searchSteps.size()) {
        giveUp(out);
        m_framer.resetRing();
        return;
    }
    const SearchStep& step = m_settings.searchSteps[m_searchStep - 1];
    setSpeed(step.baud, out);
    m_report.attempts.append(SearchReport::Attempt{step.baud});
    m_stepEnd.reset();
    m_framer.resetRing();
    if (step.wait.count() > 0) {
        // Paced by time, each speed starts clean: what the line held was
        // heard at another speed.
        m_stepEnd = now + step.wait;
        m_framer.clearLine();
    }
    if (!m_portOpen)
        return;
    searchingAt(step.baud, out);
    m_framingResends = 0;
    ask(out);
}

void RouterSession::setSpeed(qint32 baud, SessionOutput& out) {
    out.speed = baud;
    if (baud == m_speed)
        return;
    m_previousSpeed = m_speed;
    m_speed = baud;
    ++m_speedChange;
}

void RouterSession::searchingAt(qint32 baud, SessionOutput& out) {
    out.events.append(SearchingAt{baud});
    out.debug << QStringLiteral("Trying at %1 baud").arg(baud);
}

void RouterSession::giveUp(SessionOutput& out) {
    m_linkState = lsIdle;
    m_stepEnd.reset();
    out.debug << QStringLiteral("No KT-9 found: %1").arg(m_report.summary());
    out.debug << m_report.lines();
    out.events.append(SearchGaveUp{m_report});
}

SessionOutput RouterSession::speedNotSet(qint32 baud, Time now) {
    Q_UNUSED(now);
    SessionOutput out;
    if (SearchReport::Attempt* attempt = currentAttempt(); attempt && attempt->baud == baud)
        attempt->speedNotSet = true;
    // The port kept the speed it had.
    if (m_speed == baud && m_previousSpeed != baud) {
        m_speed = m_previousSpeed;
        ++m_speedChange;
    }
    // What was asked for at that speed never went out.
    m_readEnd.reset();
    out.events.append(SpeedNotSet{baud});
    out.debug << QStringLiteral("Could not set the port to %1 baud: nothing sent").arg(baud);
    return out;
}

SessionOutput RouterSession::searchOn(Time now) {
    SessionOutput out;
    if (!m_autoSearch || m_linkState != lsConfigured || m_searchStep == 0 ||
        m_report.attempts.isEmpty())
        return out;
    out.debug
        << QStringLiteral("The answer at %1 baud was not confirmed: searching on").arg(m_speed);
    m_report.attempts.last().answered = false;
    m_linkState = lsSearching;
    m_configuration.reset();
    m_readEnd.reset();
    takeSearchStep(now, out);
    return out;
}

void RouterSession::outputLost() {
    m_saves.clear();
    m_readEnd.reset();
}

void RouterSession::outputDropped() {
    if (m_saveWrittenLast)
        m_saves.forgetNewest();
    m_saveWrittenLast = false;
}

void RouterSession::ask(SessionOutput& out) {
    if (!m_portOpen)
        return;
    out.send += command::kGet;
    m_saveWrittenLast = false;
}

// ---- commands ----------------------------------------------------------

SessionOutput RouterSession::read(Time now) {
    SessionOutput out;
    if (!m_portOpen)
        return out;
    m_framingResends = 0;
    if (m_settings.readAnswerTime)
        m_readEnd = now + *m_settings.readAnswerTime;
    ask(out);
    return out;
}

SessionOutput RouterSession::save(const ConfigRecord& wanted, Time now) {
    SessionOutput out;
    // Without a configuration read on this link the values are not the
    // router's: sending them could wipe it.
    if (!m_portOpen || !m_configuration) {
        out.events.append(SaveRefusedNothingRead{});
        out.debug << QStringLiteral("No configuration read yet: nothing saved");
        return out;
    }
    ConfigRecord sent = wanted;
    sent.extended = true; // a save always carries all six bytes
    // An update held for the save before is its answer: this one's come after.
    for (const SaveOutcome& outcome : m_saves.settleHeld())
        reportSave(outcome, out);
    out.send += encodeSaveCommand(sent);
    m_saves.addSave(sent, now);
    m_saveWrittenLast = true;
    return out;
}

SessionOutput RouterSession::restoreDefaults(Time now) {
    SessionOutput out;
    if (!m_portOpen)
        return out;
    for (const SaveOutcome& outcome : m_saves.settleHeld())
        reportSave(outcome, out);
    out.send += command::kDefaults;
    // Its update reply answers no save.
    m_saves.addDefaults(now);
    m_saveWrittenLast = true;
    return out;
}

SessionOutput RouterSession::restart(Time now) {
    Q_UNUSED(now);
    SessionOutput out;
    if (m_portOpen) {
        out.send += command::kReset;
        m_saveWrittenLast = false;
    }
    return out;
}

} // namespace kt9
