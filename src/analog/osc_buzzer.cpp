/*
 * Turns the alarm threshold texts into numbers, checks the eighteen alarm conditions against two
 * channels' measurements, maps a combo item to a beep sequence and plays beeps on a worker thread.
 * CheckAlarmConditions keeps the previous results in the caller's `active` array, so it has to be
 * called with the same array at every acquisition for its edge detection to work. TPlayToneThread
 * shares `cancelled_` and `Count` between the GUI thread that calls Cancel and the thread running
 * run, under one mutex.
 */
#include "analog/osc_buzzer.h"

#include "platform/sound/sound_output.h"

#include <chrono>
#include <cmath>

namespace quarvel {

double ParseAlarmThreshold(const QString& text) {
    QString t = text.trimmed();
    // The comma becomes a point before the C locale parses the text, so "2,5" and "2.5" both give
    // 2.5.
    t.replace(u',', u'.');
    bool ok = false;
    const double v = QLocale::c().toDouble(t, &ok);
    return ok && std::isfinite(v) ? v : kAlarmOff;
}

QString DefaultAlarmThreshold(int k, const QLocale& locale) {
    // Nine defaults, indexed by k % 9, so both channels get the same ones.
    static const double defaults[9] = {5, 1, 2.5, 5, 1, 2.5, 2000, 500, 1000};
    // Group separators are removed because ParseAlarmThreshold turns a comma into a point: an
    // English "2,000" would be read back as 2.
    return locale.toString(defaults[k % 9], 'g', 6).remove(locale.groupSeparator());
}

std::array<bool, kAlarmCount> CheckAlarmConditions(const std::array<double, kAlarmCount>& thresholds,
                                                   const std::array<AlarmChannel, 2>& channels,
                                                   std::array<bool, kAlarmCount>& active) {
    std::array<bool, kAlarmCount> sound{};
    for (int k = 0; k < kAlarmCount; ++k) {
        const AlarmChannel& ch = channels[static_cast<size_t>(k / 9)];
        const int quantity = (k % 9) / 3, relation = k % 3;
        const double t = thresholds[static_cast<size_t>(k)];
        bool now = false;
        // The sentinel kAlarmOff, or a channel that was not measured, leaves the condition false,
        // which also rearms it.
        if (ch.measured && t != kAlarmOff) {
            const double v = quantity == 0 ? ch.params.Uc : quantity == 1 ? ch.params.Uv : ch.params.F;
            // Frequency uses a fixed band of ±20 Hz; voltages use the channel's knob-derived
            // tolerance.
            const double tolerance = quantity == 2 ? 20.0 : ch.voltsTolerance;
            // "=" is an open band: with t 5 and tolerance 0.25, a value of 4.75 is not inside.
            now = relation == 0 ? v > t : relation == 1 ? v < t : (t - tolerance < v && v < t + tolerance);
        }
        // Only a false-to-true change sounds, so a condition that stays true beeps once.
        sound[static_cast<size_t>(k)] = now && !active[static_cast<size_t>(k)];
        active[static_cast<size_t>(k)] = now;
    }
    return sound;
}

std::optional<ToneSequence> ToneForItem(int item) {
    static const int freqs[8] = {100, 200, 300, 500, 700, 1000, 1500, 2000};
    if (item < 1 || item > 16) return std::nullopt;
    // Item 3 gives freqs[1] = 200 Hz, once; item 4 gives 200 Hz, twice.
    return ToneSequence{freqs[(item - 1) / 2], item % 2 == 1 ? 1 : 2};
}

TPlayToneThread::TPlayToneThread(int freq, int duration, int count, QObject* parent)
    : QThread(parent), Freq(freq), Duration(duration), Count(count) {}

TPlayToneThread::~TPlayToneThread() {
    // Cancel wakes a pending wait, so wait() returns within one tone instead of the whole
    // sequence.
    Cancel();
    wait();
}

void TPlayToneThread::Cancel() {
    {
        std::lock_guard lock(mutex_);
        cancelled_ = true;
    }
    // Notified after the lock is released, so the woken thread does not block on the mutex at
    // once.
    wake_.notify_all();
}

void TPlayToneThread::run() {
    while (true) {
        {
            std::lock_guard lock(mutex_);
            if (cancelled_ || Count <= 0) return;
        }
        sound::Sound().PlayTone(Freq, Duration);
        std::unique_lock lock(mutex_);
        // The pause after each tone lasts Duration ms, but ends early once Cancel sets the flag.
        wake_.wait_for(lock, std::chrono::milliseconds(Duration), [this] { return cancelled_; });
        --Count;
    }
}

} // namespace quarvel
