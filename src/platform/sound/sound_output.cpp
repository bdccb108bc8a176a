/*
 * Plays the program's sounds through ALSA. PlayTone synthesises a sine wave and blocks until it
 * has drained, while PlayWave hands a copy of the wave to a player thread that writes it in chunks
 * and can be cancelled. Both open the PCM device named by QUARVEL_SOUND_DEVICE afresh for each
 * sound and close it afterwards, silencing ALSA's error printer first. One AlsaOutput lives as a
 * function-local static; Sound returns it unless another output was installed through
 * InstallSoundOutput.
 */
#include "platform/sound/sound_output.h"

#include <QtGlobal>

#include <alsa/asoundlib.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <mutex>
#include <numbers>
#include <thread>
#include <vector>

namespace quarvel::sound {

namespace {

// ALSA prints its own complaints on standard error; a machine without sound is not an error here.
void QuietAlsa(const char*, int, const char*, int, const char*, ...) {}

QByteArray DeviceName() {
    const QByteArray name = qgetenv("QUARVEL_SOUND_DEVICE");
    return name.isEmpty() ? QByteArray("default") : name;
}

// Asks for soft resampling (the 1) and about 100 ms of latency (100000 µs); any failure closes the
// handle and returns null, which callers treat as silence.
snd_pcm_t* OpenPcm(int channels, int rate, snd_pcm_format_t format) {
    snd_lib_error_set_handler(&QuietAlsa);
    snd_pcm_t* pcm = nullptr;
    if (snd_pcm_open(&pcm, DeviceName().constData(), SND_PCM_STREAM_PLAYBACK, 0) < 0) return nullptr;
    if (snd_pcm_set_params(pcm, format, SND_PCM_ACCESS_RW_INTERLEAVED, static_cast<unsigned>(channels),
                           static_cast<unsigned>(rate), 1, 100000) < 0) {
        snd_pcm_close(pcm);
        return nullptr;
    }
    return pcm;
}

// Writes in chunks of at most 4096 frames, so the cancel flag is looked at between chunks; a short
// write advances by the frames actually written. An error such as an underrun goes to
// snd_pcm_recover, which returns 0 when recovered, so the loop retries; an error it cannot recover
// ends the write without a message.
void WriteAll(snd_pcm_t* pcm, const char* data, snd_pcm_uframes_t frames, size_t frameBytes,
              const std::atomic<bool>* cancel) {
    while (frames > 0 && !(cancel && cancel->load())) {
        const snd_pcm_uframes_t chunk = std::min<snd_pcm_uframes_t>(frames, 4096);
        snd_pcm_sframes_t written = snd_pcm_writei(pcm, data, chunk);
        if (written < 0) written = snd_pcm_recover(pcm, static_cast<int>(written), 1);
        if (written < 0) return;
        data += static_cast<size_t>(written) * frameBytes;
        frames -= static_cast<snd_pcm_uframes_t>(written);
    }
}

class AlsaOutput final : public SoundOutput {
public:
    ~AlsaOutput() override { StopWave(); }

    void PlayTone(int frequencyHz, int durationMs) override {
        if (frequencyHz <= 0 || durationMs <= 0) return;
        constexpr int rate = 48000;
        snd_pcm_t* pcm = OpenPcm(1, rate, SND_PCM_FORMAT_S16_LE);
        if (!pcm) return;
        // E.g. 440 Hz for 250 ms gives 48000 * 250 / 1000 = 12000 mono samples, each of amplitude
        // 12000 in the 16-bit range.
        const int n = rate * durationMs / 1000;
        std::vector<int16_t> samples(static_cast<size_t>(n));
        for (int i = 0; i < n; ++i)
            samples[static_cast<size_t>(i)] =
                static_cast<int16_t>(12000 * std::sin(2.0 * std::numbers::pi * frequencyHz * i / rate));
        WriteAll(pcm, reinterpret_cast<const char*>(samples.data()), static_cast<snd_pcm_uframes_t>(n), 2,
                 nullptr);
        // drain blocks until every queued frame has been played, which is what makes PlayTone
        // return only afterwards.
        snd_pcm_drain(pcm);
        snd_pcm_close(pcm);
    }

    void PlayWave(const WaveData& wave) override {
        // Joining the previous player first keeps a single player thread and lets cancel_ refer to
        // the new wave alone.
        StopWave();
        cancel_ = false;
        // The lambda captures the wave by value, so the caller's WaveData may go away while it
        // plays.
        player_ = std::thread([this, wave] {
            const snd_pcm_format_t format =
                wave.bitsPerSample == 8 ? SND_PCM_FORMAT_U8 : SND_PCM_FORMAT_S16_LE;
            snd_pcm_t* pcm = OpenPcm(wave.channels, wave.sampleRate, format);
            if (!pcm) return;
            // Bytes per frame, e.g. 2 channels of 16 bits give 4; the frame count below drops any
            // trailing partial frame.
            const size_t frameBytes = static_cast<size_t>(wave.channels * wave.bitsPerSample / 8);
            WriteAll(pcm, wave.samples.constData(), wave.samples.size() / frameBytes, frameBytes, &cancel_);
            // When cancelled, drop discards the queued frames at once; otherwise drain lets the
            // tail play out before closing.
            if (cancel_)
                snd_pcm_drop(pcm);
            else
                snd_pcm_drain(pcm);
            snd_pcm_close(pcm);
        });
    }

    bool Available() override {
        snd_lib_error_set_handler(&QuietAlsa);
        snd_pcm_t* pcm = nullptr;
        // Without waiting: a device busy with a wave of ours still counts as there.
        const int opened =
            snd_pcm_open(&pcm, DeviceName().constData(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK);
        if (opened == 0) snd_pcm_close(pcm);
        // A non-blocking open: busy or would-block errors mean the device exists but is in use,
        // and that still counts as available.
        return opened == 0 || opened == -EBUSY || opened == -EAGAIN;
    }

private:
    // The flag is set before the join so a running player leaves its write loop at the next chunk.
    void StopWave() {
        cancel_ = true;
        if (player_.joinable()) player_.join();
    }

    std::thread player_;
    std::atomic<bool> cancel_ = false;
};

SoundOutput* g_output = nullptr;

} // namespace

SoundOutput& Sound() {
    static AlsaOutput alsa;
    return g_output ? *g_output : alsa;
}

SoundOutput* InstallSoundOutput(SoundOutput* output) {
    SoundOutput* previous = g_output;
    g_output = output;
    return previous;
}

} // namespace quarvel::sound
