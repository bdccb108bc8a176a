/*
 * Tests the alarm buzzer: parsing of threshold text and its locale-formatted defaults, alarm
 * conditions over two measured channels that sound only on a rising edge, the mapping from item
 * index to tone, the tone-playing thread, the WAV parser, and the TfmOSC_Buzzer window that joins
 * them. Helpers build threshold arrays with every alarm off, measured channels, and WAV bytes in
 * memory. The window fixture swaps in fake sound, fake dialogs and a temporary home folder. Played
 * tones, parsed waves and shown messages can then be read back after driving the window through
 * its accessors and click handlers.
 */
#include "analog/TfmOSC_Buzzer.h"
#include "analog/osc_buzzer.h"
#include "language/message_texts.h"
#include "platform/sound/wave_file.h"
#include "support/damaged_text_files.h"
#include "support/fake_dialogs.h"
#include "support/fake_sound.h"
#include "support/temp_home.h"

#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QTemporaryDir>

#include <QApplication>
#include <QLabel>
#include <gtest/gtest.h>

using namespace quarvel;

namespace {

// Thresholds with every alarm switched off, so a test sets only the items it checks and no other
// condition can fire.
std::array<double, kAlarmCount> Off() {
    std::array<double, kAlarmCount> t;
    t.fill(kAlarmOff);
    return t;
}

// A channel that took part in a measurement, with the given Uc, Uv and F readings and the volts
// tolerance that the "=" conditions use; the 0.05 default matches 1 V per division as the test
// below notes.
AlarmChannel Measured(double uc, double uv, double f, double tolerance = 0.05) {
    AlarmChannel ch;
    ch.measured = true;
    ch.params.Uc = uc;
    ch.params.Uv = uv;
    ch.params.F = f;
    ch.voltsTolerance = tolerance;
    return ch;
}

// Builds a little-endian RIFF/WAVE file in memory: a 16-byte PCM fmt chunk, an odd-sized LIST
// chunk the parser has to skip, then the data chunk. declaredDataSize lets a test claim a data
// size other than the real one, e.g. 1000 for 8 real bytes, so the chunk runs past the end of the
// file.
QByteArray Wave(int channels, int bits, int rate, QByteArray data, int declaredDataSize = -1) {
    // Writes v least significant byte first; 44100 (0xAC44) becomes the bytes 44 AC 00 00.
    auto u32 = [](uint32_t v) {
        QByteArray b(4, 0);
        for (int i = 0; i < 4; ++i)
            b[i] = char(v >> (8 * i));
        return b;
    };
    auto u16 = [](uint16_t v) {
        QByteArray b(2, 0);
        b[0] = char(v & 0xFF);
        b[1] = char(v >> 8);
        return b;
    };
    // Format tag 1 is PCM; byte rate and block align follow from the arguments, e.g. 2 channels of
    // 16 bits at 44100 Hz give 176400 bytes per second and 4 bytes per frame.
    QByteArray fmt = u16(1) + u16(uint16_t(channels)) + u32(uint32_t(rate)) +
                     u32(uint32_t(rate * channels * bits / 8)) + u16(uint16_t(channels * bits / 8)) +
                     u16(uint16_t(bits));
    // The LIST chunk declares 3 bytes, an odd size, so the zero byte after "abc" is the RIFF pad
    // byte that a reader must skip before "data".
    QByteArray body = "WAVE" + QByteArray("fmt ") + u32(16) + fmt + "LIST" + u32(3) + "abc" +
                      QByteArray(1, 0) + "data" +
                      u32(uint32_t(declaredDataSize < 0 ? data.size() : declaredDataSize)) + data;
    // The RIFF size counts everything after the size field, i.e. the body that starts with "WAVE".
    return "RIFF" + u32(uint32_t(body.size())) + body;
}

// Comma and dot are both accepted as the decimal separator, negative values stay valid thresholds,
// and empty, non-numeric, overflowing (1e999) and NaN text all become kAlarmOff.
TEST(AlarmThresholds, EitherSeparatorAndOffForAnythingElse) {
    EXPECT_EQ(ParseAlarmThreshold("2,5"), 2.5);
    EXPECT_EQ(ParseAlarmThreshold("2.5"), 2.5);
    EXPECT_EQ(ParseAlarmThreshold("-1"), -1.0);
    for (const char* off : {"", "abc", "1e999", "nan"})
        EXPECT_EQ(ParseAlarmThreshold(off), kAlarmOff) << off;
    // The default text depends on the item index and uses the given locale's separator: item 2
    // gives "2,5" in German, item 11 "2.5" in US English, and item 6 gives "2000" with no
    // fraction.
    EXPECT_EQ(DefaultAlarmThreshold(2, QLocale(QLocale::German)), "2,5");
    EXPECT_EQ(DefaultAlarmThreshold(11, QLocale(QLocale::English, QLocale::UnitedStates)), "2.5");
    EXPECT_EQ(DefaultAlarmThreshold(6, QLocale(QLocale::English, QLocale::UnitedStates)), "2000");
}

// active carries each condition's state from one check to the next, and a sound is asked for only
// when a condition turns from false to true.
TEST(AlarmConditions, SoundOnceWhenTheyBecomeTrue) {
    std::array<double, kAlarmCount> t = Off();
    t[1] = 1.0;  // A: Uc < 1
    t[2] = 2.5;  // A: Uc = 2.5 +- tolerance
    t[16] = 500; // B: F < 500
    std::array<bool, kAlarmCount> active{};
    // Captures t and active by reference, so each call sees the state the previous one left;
    // clearing active makes the next call start as if nothing had been true before.
    auto check = [&](AlarmChannel a, AlarmChannel b) { return CheckAlarmConditions(t, {a, b}, active); };

    auto s = check(Measured(0.5, 0, 1000), Measured(0, 0, 1000));
    EXPECT_TRUE(s[1]);
    s = check(Measured(0.5, 0, 1000), Measured(0, 0, 1000));
    EXPECT_FALSE(s[1]); // still true: no second sound
    s = check(Measured(1.5, 0, 1000), Measured(0, 0, 1000));
    EXPECT_FALSE(s[1]);
    s = check(Measured(0.5, 0, 1000), Measured(0, 0, 1000));
    EXPECT_TRUE(s[1]); // false once, true again: sounds again

    // "=" is strict around the threshold: 1 V per division gives +-0.05 V.
    active = {};
    // With tolerance 0.05 around 2.5, 2.46 lies inside, while 2.45 and 2.55 themselves count as
    // outside, so the band is open at both ends.
    EXPECT_TRUE(check(Measured(2.46, 0, 0), Measured(0, 0, 1000))[2]);
    active = {};
    EXPECT_FALSE(check(Measured(2.45, 0, 0), Measured(0, 0, 1000))[2]);
    active = {};
    EXPECT_FALSE(check(Measured(2.55, 0, 0), Measured(0, 0, 1000))[2]);

    // No frequency determined (0) counts as below every positive threshold.
    active = {};
    // Item 16 is B: F < 500; channel B's frequency of 0 satisfies it.
    EXPECT_TRUE(check(Measured(5, 0, 0), Measured(0, 0, 0))[16]);
    // A channel that took no part has every condition false, whatever its old values say.
    active = {};
    AlarmChannel off = Measured(0, 0, 0);
    off.measured = false;
    // Channel B is marked as not measured, so item 16 neither sounds nor becomes active although
    // its F of 0 is below 500.
    const auto none = check(Measured(5, 0, 1000), off);
    EXPECT_FALSE(none[16]);
    EXPECT_FALSE(active[16]);
}

// Each case gives an item and the frequency and repeat count expected for it; indexes 0, 17 and -1
// lie outside the range and give no tone.
TEST(AlarmConditions, ToneComesFromTheItemIndex) {
    const struct {
        int item, freq, count;
    } cases[] = {{1, 100, 1}, {2, 100, 2}, {5, 300, 1}, {11, 1000, 1}, {14, 1500, 2}, {16, 2000, 2}};
    for (const auto& c : cases) {
        const auto t = ToneForItem(c.item);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->frequency, c.freq);
        EXPECT_EQ(t->count, c.count);
    }
    EXPECT_FALSE(ToneForItem(0));
    EXPECT_FALSE(ToneForItem(17));
    EXPECT_FALSE(ToneForItem(-1));
}

// The inner scope destroys the player only after wait returned, so both 5 ms beeps at 2000 Hz must
// have reached the fake sound.
TEST(TonePlayer, PlaysItsSequenceAndCancelsSafely) {
    FakeSound sound;
    {
        TPlayToneThread player(2000, 5, 2);
        player.start();
        ASSERT_TRUE(player.wait(5000));
    }
    EXPECT_EQ(sound.Tones(), (std::vector<std::pair<int, int>>{{2000, 5}, {2000, 5}}));
    // A long sequence cancelled at once, and one destroyed while it plays: both end promptly.
    for (int i = 0; i < 20; ++i) {
        // 1000 beeps of 50 ms would take 50 s per player; the loop ends quickly only if Cancel and
        // destruction stop the thread promptly, and the bound below keeps the total under the
        // first two tones plus two per player.
        auto player = std::make_unique<TPlayToneThread>(100, 50, 1000);
        player->start();
        if (i % 2) player->Cancel();
        player.reset();
    }
    EXPECT_LT(sound.Tones().size(), 2u + 20u * 2u);
}

// 16-bit stereo and 8-bit mono PCM are read; a data size past the end, 24 bits, 3 channels, a
// non-PCM format tag, a RIFF with no chunks, empty input and a file cut short are all refused.
TEST(WaveFile, ReadsPcmAndRefusesWhatItCannotPlay) {
    const QByteArray pcm16(8, '\x01');
    auto w = sound::ParseWave(Wave(2, 16, 44100, pcm16));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->channels, 2);
    EXPECT_EQ(w->bitsPerSample, 16);
    EXPECT_EQ(w->sampleRate, 44100);
    EXPECT_EQ(w->samples, pcm16);
    EXPECT_TRUE(sound::ParseWave(Wave(1, 8, 8000, QByteArray(3, '\x80'))));
    EXPECT_FALSE(sound::ParseWave(Wave(2, 16, 44100, pcm16, 1000)));      // data runs past the file
    EXPECT_FALSE(sound::ParseWave(Wave(1, 24, 44100, QByteArray(6, 0)))); // 24 bits
    EXPECT_FALSE(sound::ParseWave(Wave(3, 16, 44100, QByteArray(6, 0)))); // 3 channels
    QByteArray notPcm = Wave(1, 16, 8000, QByteArray(4, 0));
    // Offset 20 is the format tag: 12 bytes of RIFF header plus the 8-byte "fmt " chunk header; 3
    // replaces PCM's 1.
    notPcm[20] = 3; // IEEE float
    EXPECT_FALSE(sound::ParseWave(notPcm));
    EXPECT_FALSE(sound::ParseWave("RIFF\x04\0\0\0WAVE"));
    EXPECT_FALSE(sound::ParseWave(QByteArray()));
    QByteArray cut = Wave(1, 16, 8000, QByteArray(4, 0));
    // 30 bytes end 10 bytes into the 16-byte fmt body that starts at offset 20.
    EXPECT_FALSE(sound::ParseWave(cut.left(30)));
}

// Members are built in declaration order, so the fakes and the temporary home exist before the
// window is constructed and are destroyed after it.
class BuzzerWindow : public ::testing::Test {
protected:
    FakeSound sound;
    FakeDialogs dialogs;
    TempHome home;
    TfmOSC_Buzzer window;
};

// Item 1 gets threshold 1 (A: Uc < 1) and list sound 16, which plays 2000 Hz twice; the second
// check with the same readings finds the condition still active, so the tone count stays at 2.
TEST_F(BuzzerWindow, ChecksPlayTheChosenSoundsOnce) {
    window.AlarmThresholdEdit(1)->setText("1");
    window.AlarmSoundCombo(1)->setCurrentIndex(16);
    window.CheckAlarms({Measured(0.5, 0, 1000), Measured(0, 0, 1000)});
    ASSERT_TRUE(window.ToneThread());
    ASSERT_TRUE(window.ToneThread()->wait(5000));
    EXPECT_EQ(sound.Tones(), (std::vector<std::pair<int, int>>{{2000, ToneDuration}, {2000, ToneDuration}}));
    window.CheckAlarms({Measured(0.5, 0, 1000), Measured(0, 0, 1000)});
    ASSERT_TRUE(window.ToneThread()->wait(5000));
    EXPECT_EQ(sound.Tones().size(), 2u);
}

// The first check reads the edits, giving item 0 its default 5 and Tag 1; text typed later is
// ignored until a key press goes through edUcMCh1KeyPress, after which the next check reads "abc"
// again and switches item 0 off.
TEST_F(BuzzerWindow, AKeyInAnEditMakesTheNextCheckReadTheThresholds) {
    window.CheckAlarms({Measured(0, 0, 0), Measured(0, 0, 0)});
    EXPECT_EQ(window.Tag(), 1);
    EXPECT_EQ(window.Thresholds()[0], 5.0);
    window.AlarmThresholdEdit(0)->setText("abc");
    window.CheckAlarms({Measured(0, 0, 0), Measured(0, 0, 0)});
    EXPECT_EQ(window.Thresholds()[0], 5.0); // not read again without a key
    window.edUcMCh1KeyPress(window.AlarmThresholdEdit(0), "1");
    window.CheckAlarms({Measured(0, 0, 0), Measured(0, 0, 0)});
    EXPECT_EQ(window.Thresholds()[0], kAlarmOff);
}

// Opening a wave puts its path into the combo as edit text with no list item selected (index -1),
// and playing it hands the parsed wave to the fake sound.
TEST_F(BuzzerWindow, WaveFilesAndDisableButtons) {
    QTemporaryDir dir;
    const QString path = dir.filePath("ding.wav");
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(Wave(1, 16, 8000, QByteArray(16, 0)));
    f.close();
    dialogs.openFiles.push_back(path);
    window.spbtUcMOpenCh1Click(3);
    EXPECT_EQ(window.AlarmSoundCombo(3)->currentIndex(), -1);
    EXPECT_EQ(window.AlarmSoundCombo(3)->currentText(), path);
    window.spbtUcMPlayCh1Click(3);
    ASSERT_EQ(sound.Waves().size(), 1u);
    EXPECT_EQ(sound.Waves()[0].sampleRate, 8000);
    // A file that is not a wave plays nothing and says nothing.
    window.AlarmSoundCombo(3)->setEditText(dir.filePath("missing.wav"));
    window.spbtUcMPlayCh1Click(3);
    EXPECT_EQ(sound.Waves().size(), 1u);
    EXPECT_TRUE(dialogs.messages.empty());
    // Every combo is set to sound 5 so the two buttons show which items they reset: after the
    // channel 2 button item 8 keeps its sound and item 9 goes to 0, and the channel 1 button
    // resets item 0.
    for (int k = 0; k < kAlarmCount; ++k)
        window.AlarmSoundCombo(k)->setCurrentIndex(5);
    window.spbtNoSoundCh2Click();
    EXPECT_EQ(window.AlarmSoundCombo(8)->currentIndex(), 5);
    EXPECT_EQ(window.AlarmSoundCombo(9)->currentIndex(), 0);
    window.spbtNoSoundCh1Click();
    EXPECT_EQ(window.AlarmSoundCombo(0)->currentIndex(), 0);
}

// A chosen file that cannot be played is refused with its reason, once, and the combo keeps its sound.
TEST_F(BuzzerWindow, ChosenFilesThatCannotPlayAreRefused) {
    using M = MessageTextId;
    QTemporaryDir dir;
    QByteArray notPcm = Wave(1, 16, 8000, QByteArray(4, 0));
    notPcm[20] = 3; // IEEE float
    // Each case pairs file bytes with the reason the refusal must give: an empty file has its own
    // reason, all other bytes are refused as not being a wave.
    const struct {
        const char* what;
        QByteArray bytes;
        QString why;
    } cases[] = {
        {"0 bytes", QByteArray(), Text(M::strFileEmpty)},
        {"random bytes", RandomFileBytes(4096, 49), Text(M::strFileNoWave)},
        {"text", "RIFF? no, a note\r\n", Text(M::strFileNoWave)},
        {"24 bits", Wave(1, 24, 44100, QByteArray(6, 0)), Text(M::strFileNoWave)},
        {"IEEE float", notPcm, Text(M::strFileNoWave)},
        {"cut inside its data", Wave(1, 16, 8000, QByteArray(64, 0)).left(60), Text(M::strFileNoWave)},
    };
    // A list sound is chosen first so that each case can check that the refusal leaves it
    // selected.
    window.AlarmSoundCombo(4)->setCurrentIndex(5);
    const QString path = dir.filePath("bad.wav");
    for (const auto& c : cases) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(c.bytes);
        f.close();
        // Messages are cleared each round so that exactly one refusal per open is counted.
        dialogs.messages.clear();
        dialogs.openFiles.push_back(path);
        window.spbtUcMOpenCh1Click(4);
        ASSERT_EQ(dialogs.messages.size(), 1u) << c.what;
        EXPECT_EQ(dialogs.messages[0].text, FileRefusalMessage(path, c.why)) << c.what;
        EXPECT_EQ(window.AlarmSoundCombo(4)->currentIndex(), 5) << c.what;
    }
    // The size is judged before a byte is read.
    QFile big(path);
    ASSERT_TRUE(big.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // resize fills the file with zero bytes, which would also be refused as no wave; getting the
    // too-large reason instead shows the size is checked first.
    ASSERT_TRUE(big.resize(kAlarmSoundFileLimit + 1));
    big.close();
    dialogs.messages.clear();
    dialogs.openFiles.push_back(path);
    window.spbtUcMOpenCh1Click(4);
    ASSERT_EQ(dialogs.messages.size(), 1u);
    EXPECT_EQ(
        dialogs.messages[0].text,
        FileRefusalMessage(path, FormatText(M::strFileTooLarge, {QString::number(kAlarmSoundFileLimit)})));
    EXPECT_EQ(window.AlarmSoundCombo(4)->currentIndex(), 5);
}

// Without a sound device the window says that its alarms are silent; with one it says nothing.
TEST_F(BuzzerWindow, SaysSoWhenNoSoundDeviceIsThere) {
    auto* note = window.findChild<QLabel*>(QStringLiteral("lbSoundSilent"));
    ASSERT_NE(note, nullptr);
    // The window is shown anew for each state, so the label reflects sound.available as it was
    // when shown, and hidden again before the next pass.
    for (bool available : {false, true}) {
        sound.available = available;
        window.show();
        QApplication::processEvents();
        EXPECT_EQ(note->isVisible(), !available);
        EXPECT_EQ(note->text(), available ? QString() : Text(MessageTextId::strSoundSilent));
        window.hide();
    }
}

} // namespace
