#pragma once

#include "LineNoise.h"
#include "Protocol.h"
#include "RecordOverlay.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QStringList>
#include <chrono>
#include <deque>
#include <optional>

namespace kt9::sim {

// The record a router starts with and restores on "KT9DEFAULTS;": 9600 baud,
// DTR on every port, nothing else set.
inline constexpr ConfigRecord kDefaultRecord{.rateIndex = 1,
                                             .rtsMask = 0x00,
                                             .dtrMask = 0x0F,
                                             .extended = true,
                                             .listenMask = 0x00,
                                             .stopBits = 0,
                                             .isolated = false};
inline constexpr std::chrono::milliseconds kDefaultRestartTime{500};
inline constexpr char kDefaultFirmware[] = "1.07";
// Answer to a radio poll; the configuration tool throws it away.
inline constexpr char kRadioPollReply[] = "FA00;";
// A line that never ends is dropped once it grows past this: no command is
// anywhere near as long.
inline constexpr qsizetype kMaxCommandLength = 256;

struct RouterSettings {
    ConfigRecord defaults = kDefaultRecord;
    bool shortRecord = false; // replies carry only the first three record bytes
    QByteArray firmware = kDefaultFirmware;
    std::chrono::milliseconds restartTime = kDefaultRestartTime;
    // The speed the router talks at when it starts. Afterwards it talks at
    // its record's rate: a save or Defaults that changes the rate moves it
    // there once the answer is out, as the router's UART does.
    qint32 baud = kFallbackSpeed;
    // Kept at their old value on a save, to play a router that does not take
    // every option it is sent.
    RecordFields ignoredFields = 0;
    std::chrono::milliseconds replyDelay{0}; // from a command to its reply
    bool silent = false;                     // no router behind the port: hears, never answers
    int lostUpdates = 0;                     // the first saves stored with no update sent back
    bool answerDefaults = true; // false: restores its defaults on KT9DEFAULTS; without a word
};

// The router's side of the protocol, with no I/O: the bytes heard and the
// speed the PC's port runs at go in; the bytes to send back and the log
// lines come out. The caller passes the time in, so a restart can be tested
// without waiting for it.
class RouterModel {
  public:
    using Time = std::chrono::milliseconds; // since any fixed origin

    struct Output {
        QByteArray reply;
        QStringList log; // a command's bytes, or an event starting with "# "
    };

    explicit RouterModel(RouterSettings settings);

    // One read's bytes, received while the PC's port was set to pcSpeed.
    [[nodiscard]] Output receive(QByteArrayView bytes, qint32 pcSpeed, Time now);
    // Finishes a restart whose quiet time is over; nothing to do otherwise.
    [[nodiscard]] Output advance(qint32 pcSpeed, Time now);
    // When advance() will have something to do, if ever.
    [[nodiscard]] std::optional<Time> wakeTime() const;

    // The PC closed or opened its side of the cable. A router announces its
    // firmware when it comes back from a restart; with nobody listening then,
    // the announcement waits for the next open, so that the PC can see it.
    void lineClosed();
    [[nodiscard]] Output lineOpened(qint32 pcSpeed, Time now);

    // Puts `count` junk bytes in front of the next configuration reply only.
    void setJunkBeforeNextConfig(int count) { m_junk = count; }

    [[nodiscard]] const ConfigRecord& record() const { return m_record; }
    // The speed the router talks and listens at now.
    [[nodiscard]] qint32 speed() const { return m_speed; }
    [[nodiscard]] bool isRestarting() const { return m_restartEnd.has_value(); }

  private:
    void hear(QByteArrayView bytes, qint32 pcSpeed, Time now, Output& out);
    void handleCommand(const QByteArray& command, Time now, Output& out);
    // After a reply at the old speed: follows a rate the record now holds.
    void followRate(quint8 rateBefore, Output& out);
    [[nodiscard]] QByteArray recordReply(const char* tag) const;
    void finishRestart(Time now, Output& out);
    void announce(Time now, Output& out);
    [[nodiscard]] ConfigRecord withIgnoredFieldsKept(const ConfigRecord& saved) const;
    // Replies wait here for the delay; the order they were made in is kept.
    // Each goes out at the speed the router talked at when it made it; a PC
    // port set to another speed when the bytes arrive reads noise.
    void hold(QByteArray reply, Time now, bool noise = false);
    void release(qint32 pcSpeed, Time now, Output& out);

    struct HeldReply {
        Time due;
        QByteArray bytes;
        qint32 speed;
        bool noise; // garbled already, at whatever speed it is read
    };

    RouterSettings m_settings;
    ConfigRecord m_record;
    qint32 m_speed;
    QByteArray m_pending; // the command being received, up to its ';'
    std::optional<Time> m_restartEnd;
    bool m_lineOpen = true;
    bool m_announcementWaits = false;
    int m_junk = 0;
    int m_updatesToLose = 0;
    LineNoise m_noise;
    std::deque<HeldReply> m_held;
};

} // namespace kt9::sim
