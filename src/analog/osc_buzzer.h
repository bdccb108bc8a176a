#pragma once

#include "device/usb_math.h"

#include <QLocale>
#include <QString>
#include <QThread>

#include <array>
#include <atomic>
#include <condition_variable>
#include <mutex>
#include <optional>

namespace quarvel {

// The eighteen alarm conditions: index k = 9 x channel + 3 x quantity (Uc, Uv, F) + relation (>, <, =).
inline constexpr int kAlarmCount = 18;
inline constexpr double kAlarmOff = 1000000.0; // a threshold meaning "condition off"
inline constexpr int ToneDuration = 100;       // ms of one tone and of the pause after it
// The largest wave file an alarm takes (six minutes of CD sound; an alarm lasts seconds).
inline constexpr qint64 kAlarmSoundFileLimit = qint64{64} << 20;

// A threshold typed in the locale's form; anything that does not convert switches the condition off.
// Either decimal separator is taken, so "2,5" and "2.5" both mean 2.5 wherever the program runs.
double ParseAlarmThreshold(const QString& text);
// The default threshold texts of the conditions, in the locale's form ("2,5" or "2.5").
QString DefaultAlarmThreshold(int k, const QLocale& locale = QLocale());

struct AlarmChannel {
    bool measured = false;     // the channel took part in the acquisition
    TRSignalParams params;     // its measurement
    double voltsTolerance = 0; // the "=" tolerance for Uc and Uv: the volts knob's value / 20
};

// Evaluates the conditions against the thresholds and the previous results; returns the conditions that
// have just become true (false at the previous check, true now) and updates `active`. A channel that was
// not measured has every condition false.
std::array<bool, kAlarmCount> CheckAlarmConditions(const std::array<double, kAlarmCount>& thresholds,
                                                   const std::array<AlarmChannel, 2>& channels,
                                                   std::array<bool, kAlarmCount>& active);

// The sound of combo item i (1..16): 100, 200, 300, 500, 700, 1000, 1500, 2000 Hz, one beep for odd items,
// two for even ones; nothing for item 0 or an item outside the list.
struct ToneSequence {
    int frequency = 0;
    int count = 0;
};
std::optional<ToneSequence> ToneForItem(int item);

// Plays tone sequences on a thread of its own. A new sequence cancels the running one before its next
// tone; cancelling and destroying are safe at any moment (the destructor stops and joins the thread).
class TPlayToneThread : public QThread {
    Q_OBJECT
public:
    TPlayToneThread(int freq, int duration, int count, QObject* parent = nullptr);
    ~TPlayToneThread() override;
    void Cancel();

protected:
    void run() override;

private:
    const int Freq;
    const int Duration;
    int Count;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool cancelled_ = false;
};

} // namespace quarvel
