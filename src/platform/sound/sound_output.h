#pragma once

#include "platform/sound/wave_file.h"

namespace quarvel::sound {

// Where the program's sounds go. The ALSA output stays silent, without a message, where no sound device
// opens; tests install a recording fake.
class SoundOutput {
public:
    virtual ~SoundOutput() = default;
    // One sine tone; returns when it has been played (called from the tone player's thread).
    virtual void PlayTone(int frequencyHz, int durationMs) = 0;
    // Plays a wave asynchronously; a new wave replaces one still playing.
    virtual void PlayWave(const WaveData& wave) = 0;
    // Whether sounds can be heard at all (a sound device opens).
    virtual bool Available() { return true; }
};

// The output in use: ALSA on the device that QUARVEL_SOUND_DEVICE names ("default" unless set), unless one
// was installed.
SoundOutput& Sound();
// Installs an output (not owned); nullptr restores ALSA. Returns the previous one.
SoundOutput* InstallSoundOutput(SoundOutput* output);

} // namespace quarvel::sound
