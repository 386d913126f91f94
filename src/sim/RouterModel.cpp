/*
 * Plays the router as a state machine driven by the caller's clock. Bytes heard are gathered into
 * commands, commands change the record and queue replies, and replies whose time has come are
 * moved into the returned Output. Every entry point that returns an Output first ends a restart
 * that is over and releases due replies last, so with no delay an answer leaves in the same call.
 * Between calls, wakeTime() tells the caller when to come back.
 */
#include "RouterModel.h"

#include "RouterWords.h"

#include <algorithm>
#include <utility>

namespace kt9::sim {

RouterModel::RouterModel(RouterSettings settings)
    : m_settings(std::move(settings)), m_record(m_settings.defaults), m_speed(m_settings.baud),
      m_updatesToLose(m_settings.lostUpdates) {
    // A three-byte start record arrives with this flag off. The model keeps the full record and
    // shortens only the copy it sends, in recordReply().
    m_record.extended = true;
}

RouterModel::Output RouterModel::receive(QByteArrayView bytes, qint32 pcSpeed, Time now) {
    Output out;
    // The restart may have ended before these bytes came in.
    finishRestart(now, out);
    hear(bytes, pcSpeed, now, out);
    release(pcSpeed, now, out);
    return out;
}

std::optional<RouterModel::Time> RouterModel::wakeTime() const {
    std::optional<Time> wake = m_restartEnd;
    // The front of the queue is the earliest, because hold() never lets a due time go below the
    // one before it. With a restart ending at 900 and a reply due at 700, this gives 700.
    if (!m_held.empty() && (!wake || m_held.front().due < *wake))
        wake = m_held.front().due;
    return wake;
}

void RouterModel::hear(QByteArrayView bytes, qint32 pcSpeed, Time now, Output& out) {
    if (bytes.isEmpty())
        return;

    // Tested before everything else, so a silent router handles no command and thus never restarts
    // or queues a reply.
    if (m_settings.silent) {
        out.log << QStringLiteral("# nothing behind the port, heard: %1").arg(printableText(bytes));
        return;
    }

    if (m_restartEnd) {
        out.log << QStringLiteral("# restarting, ignored: %1").arg(printableText(bytes));
        return;
    }

    if (pcSpeed != m_speed) {
        // Both directions are garbled: nothing heard can be trusted, not even
        // the start of a command heard earlier.
        m_pending.clear();
        // One noise byte for each byte heard. The noise flag makes release() pass them on as they
        // are, whatever the port's speed is by then.
        hold(m_noise.bytes(bytes.size()), now, true);
        out.log << QStringLiteral("# %1 bytes at %2, listening at %3: answered with noise")
                       .arg(bytes.size())
                       .arg(speedText(pcSpeed), speedText(m_speed));
        return;
    }

    for (qsizetype i = 0; i < bytes.size(); ++i) {
        m_pending.append(bytes[i]);
        if (bytes[i] == kTerminator) {
            // The command is moved out with its ';' still on it, and the buffer is empty again
            // before the handler runs.
            handleCommand(std::exchange(m_pending, {}), now, out);
            // A reset takes effect in the middle of a read: from "KT9RESET;KT9GET;" the second
            // command is logged and dropped.
            if (m_restartEnd) {
                const auto rest = bytes.sliced(i + 1);
                if (!rest.isEmpty())
                    out.log << QStringLiteral("# restarting, ignored: %1").arg(printableText(rest));
                break;
            }
        } else if (m_pending.size() > kMaxCommandLength) {
            // Reached at the 257th byte without a ';'. The bytes that follow start a new command.
            out.log << QStringLiteral("# dropped %1 bytes without a terminator: %2")
                           .arg(m_pending.size())
                           .arg(printableText(m_pending));
            m_pending.clear();
        }
    }
}

RouterModel::Output RouterModel::advance(qint32 pcSpeed, Time now) {
    Output out;
    finishRestart(now, out);
    release(pcSpeed, now, out);
    return out;
}

void RouterModel::hold(QByteArray reply, Time now, bool noise) {
    if (reply.isEmpty())
        return;
    // A reply never overtakes one made before it.
    Time due = now + m_settings.replyDelay;
    if (!m_held.empty())
        due = std::max(due, m_held.back().due);
    // The speed is stamped now, so a later rate change does not alter how this reply is sent.
    m_held.push_back({due, std::move(reply), m_speed, noise});
}

void RouterModel::release(qint32 pcSpeed, Time now, Output& out) {
    while (!m_held.empty() && m_held.front().due <= now) {
        HeldReply& held = m_held.front();
        if (held.noise || held.speed == pcSpeed) {
            out.reply += held.bytes;
        } else {
            out.reply += m_noise.bytes(held.bytes.size());
            out.log << QStringLiteral("# %1 bytes sent at %2 reach a port at %3: noise")
                           .arg(held.bytes.size())
                           .arg(speedText(held.speed), speedText(pcSpeed));
        }
        // `held` refers to the front element, so it must not be used after this.
        m_held.pop_front();
    }
}

void RouterModel::handleCommand(const QByteArray& command, Time now, Output& out) {
    out.log << printableText(command);

    if (command == command::kGet) {
        QByteArray reply;
        if (m_junk > 0) {
            reply += m_noise.bytes(m_junk);
            out.log << QStringLiteral("# %1 junk bytes sent before the configuration").arg(m_junk);
            m_junk = 0;
        }
        hold(reply + recordReply(tag::kConfig), now);
    } else if (command.startsWith(tag::kSave)) {
        const auto saved = decodeSaveCommand(QByteArrayView(command).chopped(1));
        if (!saved) {
            out.log << QStringLiteral("# ignored: a save command is %1 bytes, not %2")
                           .arg(kSaveCommandLength)
                           .arg(command.size());
            return;
        }
        // Taken before the record is overwritten, because followRate() acts only on a change of
        // index.
        const quint8 rateBefore = m_record.rateIndex;
        m_record = withIgnoredFieldsKept(*saved);
        // Stored, but the reply is lost on its way back.
        if (m_updatesToLose > 0) {
            --m_updatesToLose;
            out.log << QStringLiteral("# stored, update not sent");
        } else {
            // Queued before followRate() runs, so the answer still carries the old speed and the
            // PC can read it before it switches.
            hold(recordReply(tag::kUpdate), now);
        }
        followRate(rateBefore, out);
    } else if (command == command::kDefaults) {
        const quint8 rateBefore = m_record.rateIndex;
        m_record = m_settings.defaults;
        m_record.extended = true;
        if (m_settings.answerDefaults)
            hold(recordReply(tag::kUpdate), now);
        else
            out.log << QStringLiteral("# defaults restored, not answered");
        followRate(rateBefore, out);
    } else if (command == command::kReset) {
        m_pending.clear();
        // Only the listening stops. The record, the speed and replies already queued stay as they
        // are, and those replies still go out when due.
        m_restartEnd = now + m_settings.restartTime;
        out.log << QStringLiteral("# restarting for %1 ms").arg(m_settings.restartTime.count());
    } else if (command == command::kRadioPoll) {
        hold(kRadioPollReply, now);
    } else {
        out.log << QStringLiteral("# ignored: unknown command");
    }
}

void RouterModel::followRate(quint8 rateBefore, Output& out) {
    // A rate index the router has no speed for leaves the UART where it is.
    const auto speed = speedOf(m_record.rateIndex);
    // An unchanged index moves nothing, even if line and record disagree: a router started at
    // 19200 with a 9600 record stays at 19200 when a save repeats the 9600 index.
    if (m_record.rateIndex == rateBefore || !speed || *speed == m_speed)
        return;
    m_speed = *speed;
    out.log << QStringLiteral("# now talking at %1").arg(speedText(m_speed));
}

ConfigRecord RouterModel::withIgnoredFieldsKept(const ConfigRecord& saved) const {
    return overlaid(saved, m_record, m_settings.ignoredFields);
}

QByteArray RouterModel::recordReply(const char* tag) const {
    ConfigRecord sent = m_record;
    sent.extended = !m_settings.shortRecord;
    return QByteArray(tag) + encodeRecord(sent) + kTerminator;
}

void RouterModel::finishRestart(Time now, Output& out) {
    // A call at exactly the end time already finishes the restart.
    if (!m_restartEnd || now < *m_restartEnd)
        return;
    m_restartEnd.reset();
    if (m_lineOpen) {
        announce(now, out);
    } else {
        m_announcementWaits = true;
        out.log << QStringLiteral("# restarted; the version is announced when the port is opened");
    }
}

void RouterModel::announce(Time now, Output& out) {
    m_announcementWaits = false;
    hold(tag::kVersion + m_settings.firmware + kTerminator, now);
    out.log
        << QStringLiteral("# restarted, firmware %1").arg(QString::fromLatin1(m_settings.firmware));
}

void RouterModel::lineClosed() {
    m_lineOpen = false;
}

RouterModel::Output RouterModel::lineOpened(qint32 pcSpeed, Time now) {
    // Set before finishRestart(), so a restart that ends in this call is announced there and the
    // waiting flag stays clear. Otherwise the version would be queued twice.
    m_lineOpen = true;
    Output out;
    finishRestart(now, out);
    if (m_announcementWaits)
        announce(now, out);
    release(pcSpeed, now, out);
    return out;
}

} // namespace kt9::sim
