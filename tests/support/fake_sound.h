#pragma once

#include "platform/sound/sound_output.h"

#include <mutex>
#include <vector>

// A sound output for tests: records tones and waves instead of playing them, installed for its lifetime.
class FakeSound : public quarvel::sound::SoundOutput {
public:
    FakeSound() : previous_(quarvel::sound::InstallSoundOutput(this)) {}
    ~FakeSound() override { quarvel::sound::InstallSoundOutput(previous_); }

    void PlayTone(int frequencyHz, int durationMs) override {
        std::lock_guard lock(mutex_);
        tones_.push_back({frequencyHz, durationMs});
    }
    void PlayWave(const quarvel::sound::WaveData& wave) override {
        std::lock_guard lock(mutex_);
        waves_.push_back(wave);
    }
    bool Available() override { return available; }
    std::vector<std::pair<int, int>> Tones() {
        std::lock_guard lock(mutex_);
        return tones_;
    }
    std::vector<quarvel::sound::WaveData> Waves() {
        std::lock_guard lock(mutex_);
        return waves_;
    }

    // false: a machine without a sound device.
    bool available = true;

private:
    std::mutex mutex_;
    std::vector<std::pair<int, int>> tones_;
    std::vector<quarvel::sound::WaveData> waves_;
    quarvel::sound::SoundOutput* previous_;
};
