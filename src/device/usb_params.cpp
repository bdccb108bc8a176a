#include "device/usb_params.h"

#include "device/osc_capture.h"
#include "device/usb.h"
#include "device/usb_math.h"
#include "platform/clock.h"

#include <QLocale>
#include <algorithm>
#include <cmath>

namespace quarvel {


namespace {

// Round to the nearest integer, halves to even (the default floating-point rounding mode).
double RoundEven(double x) {
    return std::nearbyint(x);
}

// Averaging factor: grows while rm x (n + 1) stays below the limit. It feeds a 16-bit count.
int AveragingFactor(double rm, double limit) {
    if (!(rm > 0.0) || !std::isfinite(rm) || !(limit > 0.0)) return 1;
    constexpr double maxCount = 65535.0;
    if (limit / rm > maxCount + 2.0) return static_cast<int>(maxCount);
    double n = std::max(1.0, std::floor(limit / rm) - 1.0);
    while (n > 1.0 && rm * n >= limit)
        n -= 1.0; // the estimate may be one too high
    while (rm * (n + 1.0) < limit)
        n += 1.0; // or too low
    return static_cast<int>(std::min(n, maxCount));
}

struct RateTail {
    double f = 0.0;
    std::uint16_t value = 0;
};

// Snap r x m x n to the clock and choose the rate field: hertz up to 400 Hz (slow bit), else units of 10 Hz
// after a second snapping. Also sets the clock class of byte 1.
RateTail CommonRateTail(double rmn, OscParamBytes& block) {
    RateTail tail;
    double f = SnapFrequency(rmn);
    double value;
    if (f <= 400.0) {
        block[0] |= 0x02;
        value = RoundEven(f);
    } else {
        f = SnapFrequency(RoundEven(f / 10.0) * 10.0);
        value = RoundEven(f / 10.0);
    }
    tail.f = f;
    tail.value = static_cast<std::uint16_t>(std::clamp(value, 0.0, 65535.0));
    block[1] = f > 150000.0 ? 0x34 : f > 100000.0 ? 0x44 : 0x74;
    return tail;
}

struct Ranges {
    std::uint8_t code1 = 0;
    std::uint8_t code2 = 0;
    TRActiveCalibration pairs;
};

Ranges SelectRanges(double voltsDivCh1, double voltsDivCh2, const TRCalibCoefs& cal, RangeCodes codes) {
    Ranges r;
    if (voltsDivCh1 > KRangeAboveVoltsPerDiv) {
        r.code1 = RangeCodeKCh1;
        r.pairs.Ch1U0 = cal.Ch1K_U0;
        r.pairs.Ch1K = cal.Ch1K_K;
    } else {
        r.code1 = codes.ch1;
        r.pairs.Ch1U0 = cal.Ch1Kx10_U0;
        r.pairs.Ch1K = cal.Ch1Kx10_K;
    }
    if (voltsDivCh2 > KRangeAboveVoltsPerDiv) {
        r.code2 = RangeCodeKCh2;
        r.pairs.Ch2U0 = cal.Ch2K_U0;
        r.pairs.Ch2K = cal.Ch2K_K;
    } else {
        r.code2 = codes.ch2;
        r.pairs.Ch2U0 = cal.Ch2Kx10_U0;
        r.pairs.Ch2K = cal.Ch2Kx10_K;
    }
    return r;
}

// Bytes 4-11: A, B alternating with both channels on, else the one channel's code eight times.
void WriteRangeCodes(OscParamBytes& block, const Ranges& r, bool on1, bool on2) {
    for (int i = 0; i < 8; ++i) {
        std::uint8_t code;
        if (on1 && on2)
            code = (i % 2 == 0) ? r.code1 : r.code2;
        else
            code = on1 ? r.code1 : r.code2;
        block[4 + i] = code;
    }
}

std::uint8_t BlockCouplingByte(bool down1, bool down2) {
    return static_cast<std::uint8_t>((down1 ? 0x40 : 0) | (down2 ? 0x20 : 0));
}

// Byte 12, the range codes and the calibration pairs from a page's channel switches and knobs.
template <typename Page>
Ranges SetChannels(AnalogParamsResult& out, const Page& s, const TRCalibCoefs& cal, RangeCodes codes) {
    out.block[12] = BlockCouplingByte(s.couplingDownCh1, s.couplingDownCh2);
    const Ranges ranges = SelectRanges(s.voltsDivCh1, s.voltsDivCh2, cal, codes);
    WriteRangeCodes(out.block, ranges, s.chOnCh1, s.chOnCh2);
    out.calibration = ranges.pairs;
    out.acqCh1On = s.chOnCh1;
    out.acqCh2On = s.chOnCh2;
    return ranges;
}

// The rate field for r x m points per second averaged n times.
void SetRate(AnalogParamsResult& out, double rm, int n) {
    const RateTail tail = CommonRateTail(rm * n, out.block);
    out.request.request = RequestSetAnalogParams;
    out.request.value = tail.value;
    out.avgCount = n;
    out.sampleRate = tail.f;
}

double CapLimit(double limit) {
    return std::min(limit, 50000.0);
}

} // namespace

OscParamsResult BuildOscParams(const OscPageSettings& s, const TRCalibCoefs& cal, RangeCodes codes) {
    OscParamsResult out;
    OscParamBytes& b = out.block;
    const int m = (s.chOnCh1 && s.chOnCh2) ? 2 : 1;
    const double r = 1.0 / s.timeDiv;
    const double limit = s.countIndexBuf == 0 ? 0.0 : CapLimit(1.0 / s.limitTimeDiv);

    // Typed numbers use the locale's decimal separator.
    const QLocale locale;
    bool ok = false;
    double typed = locale.toDouble(s.triggerDifText.trimmed(), &ok);
    if (!ok || !std::isfinite(typed)) typed = s.previousTriggerDif;
    out.triggerDif = std::clamp(typed, 0.2, 20.0);
    out.triggerDifText = locale.toString(out.triggerDif);

    const Ranges ranges = SetChannels(out, s, cal, codes);

    if (s.chOnCh1 && s.chOnCh2)
        b[3] = s.sourceCh1 ? ranges.code2 : ranges.code1;
    else
        b[3] = s.chOnCh1 ? ranges.code1 : ranges.code2;

    // The pre-trigger count goes into one byte; the level trigger adds four per channel on top. Clamp the
    // page's count so that the byte holds it, and keep the count the decoder uses equal to what was sent.
    int extra = 0;
    std::uint16_t triggerCode = 0;
    if (s.triggerOn) {
        b[0] |= 0x40;
        if (s.sourceExt) {
            b[0] |= 0x10;
            if (s.edgeRising) b[0] |= 0x20;
        } else {
            if (s.edgeFalling) b[0] |= 0x20;
            const bool srcA = s.sourceCh1;
            const double u0 = srcA ? ranges.pairs.Ch1U0 : ranges.pairs.Ch2U0;
            const double k = srcA ? ranges.pairs.Ch1K : ranges.pairs.Ch2K;
            if (s.levelTrigger) {
                const double level = srcA ? s.triggerLevelCh1 : s.triggerLevelCh2;
                const double code = RoundEven((u0 - level) / k);
                triggerCode =
                    static_cast<std::uint16_t>(std::isfinite(code) ? std::clamp(code, 0.0, 65535.0) : 0.0);
                extra = 4 * ((s.chOnCh1 ? 1 : 0) + (s.chOnCh2 ? 1 : 0));
            } else {
                b[0] |= 0x08;
                // A signed 16-bit step count; a threshold beyond it saturates instead of wrapping round.
                double code = RoundEven(out.triggerDif / k);
                code = std::isfinite(code) ? std::clamp(code, 0.0, 32767.0) : 32767.0;
                const int signedCode = s.edgeRising ? -static_cast<int>(code) : static_cast<int>(code);
                triggerCode = static_cast<std::uint16_t>(signedCode);
            }
        }
    }
    const bool streams = !s.bufMode;
    int passCount = std::clamp(s.passCount, 0, 255 - extra);
    if (streams) {
        // The stream worker keeps the pre-trigger ring on the PC (the byte is not used): the ring, with the
        // level trigger's extra points, must fit its limit, fill before the run's end, and not be empty.
        const int ringExtra = s.triggerOn && s.levelTrigger && !s.sourceExt ? StreamTriggerCountP : 0;
        // The sample count comes from the options and is anything: no count below 1 has room for a ring.
        const int ringMax = std::min(StreamRingMax, std::max(s.sampleCount, 1) - 1);
        const int ringMin = s.triggerOn ? 1 : 0;
        passCount = std::max(0, std::min(std::max(s.passCount, ringMin - ringExtra), ringMax - ringExtra));
    }
    b[2] = static_cast<std::uint8_t>(std::min(passCount + extra, 255));

    // Buffered reading never averages.
    if (streams) b[0] |= 0x80;
    const int n = (streams && !s.disableAverage) ? AveragingFactor(r * m, limit) : 1;
    SetRate(out, r * m, n);
    out.request.index = triggerCode;
    out.samplePeriod = m * n / out.sampleRate;
    out.targetCount = s.sampleCount;
    out.passCount = passCount;
    return out;
}

FFTParamsResult BuildFFTParams(const FFTPageSettings& s, const TRCalibCoefs& cal, RangeCodes codes) {
    FFTParamsResult out;
    const int m = (s.chOnCh1 && s.chOnCh2) ? 2 : 1;
    const double r = s.rate;
    const double limit = s.countIndexBuf == 0 ? 0.0 : CapLimit(s.limitRate);
    SetChannels(out, s, cal, codes);

    const bool streams = !s.bufMode;
    if (streams) out.block[0] |= 0x80;
    const int n = (streams && !s.disableAverage) ? AveragingFactor(r * m, limit) : 1;
    SetRate(out, r * m, n);
    out.fftSampleRate = SnapFrequency(r);
    out.targetCount = s.sampleCount;
    return out;
}

RecParamsResult BuildRecParams(const RecPageSettings& s, const TRCalibCoefs& cal, RangeCodes codes) {
    RecParamsResult out;
    out.block[0] |= 0x80; // the recorder always streams
    const double rm = (1.0 / s.timeDiv) * ((s.chOnCh1 && s.chOnCh2) ? 2.0 : 1.0);
    out.fastMode = rm > s.thresholdFast;
    SetChannels(out, s, cal, codes);

    double limit = std::min(s.thresholdAvg, s.thresholdFast);
    if (rm <= 1.0) limit = std::min(limit, 1000.0);
    // With averaging disabled only rates below 100 points per second are averaged.
    const int n = AveragingFactor(rm, s.disableAverage ? 100.0 : limit);
    SetRate(out, rm, n);
    // What one point really takes: n samples of every channel at the device's rate (the knob's period,
    // snapped, differs from it whenever the averaging does not divide evenly).
    out.realPeriod = out.sampleRate > 0.0
                         ? out.avgCount * ((s.chOnCh1 && s.chOnCh2) ? 2.0 : 1.0) / out.sampleRate
                         : SnapPeriod(s.samplePeriod);
    return out;
}

namespace {

struct PatternForms {
    std::uint8_t valueMsbFirst = 0; // first character ends as the most significant bit
    std::uint8_t careMsbFirst = 0;
    std::uint8_t valueLsbFirst = 0; // first character ends as bit 0
    std::uint8_t careLsbFirst = 0;
};

PatternForms ParsePattern(const QString& text) {
    PatternForms p;
    for (QChar c : text) {
        const bool one = c == QLatin1Char('1');
        const bool care = one || c == QLatin1Char('0');
        p.valueMsbFirst = static_cast<std::uint8_t>((p.valueMsbFirst << 1) | (one ? 1 : 0));
        p.careMsbFirst = static_cast<std::uint8_t>((p.careMsbFirst << 1) | (care ? 1 : 0));
        p.valueLsbFirst = static_cast<std::uint8_t>((p.valueLsbFirst >> 1) | (one ? 0x80 : 0));
        p.careLsbFirst = static_cast<std::uint8_t>((p.careLsbFirst >> 1) | (care ? 0x80 : 0));
    }
    return p;
}

std::uint8_t RateByte(int position, bool bufMode) {
    switch (position) {
    case 36:
        return 0; // 8 MHz
    case 35:
        return 1; // 6 MHz
    case 34:
        return 2; // 4 MHz
    case 33:
        return 3; // 2.667 MHz
    case 32:
        return 4; // 2 MHz
    default:
        return bufMode ? 5 : 6;
    }
}

std::uint8_t Bit(int n) {
    return static_cast<std::uint8_t>(1u << std::clamp(n, 0, 7));
}

} // namespace

LanParamsResult BuildLanParams(const LanPageSettings& s) {
    LanParamsResult out;
    LanParamBytes& b = out.block;
    out.uploadGenerator = s.modeBusG;
    const PatternForms pattern = ParsePattern(s.triggerMaskText);

    b[0] = RateByte(s.rateKnobPosition, s.bufMode);
    if (s.modeBusA) b[1] |= 0x80;
    if (s.modeBusG) {
        b[1] |= 0x40;
        if (s.loopGeneration) b[1] |= 0x08;
    }
    if (s.extSampling) b[1] |= 0x20;
    if (s.keepOutputs) b[1] |= 0x10;

    if (s.triggerOn) b[2] |= 0x80;
    if (s.triggerMask) b[2] |= 0x40;
    if (s.triggerEdgeRising) b[2] |= 0x20;

    // The trigger bytes are filled whether or not the trigger is on.
    if (s.triggerMask) {
        if (b[0] <= 4 || s.triggerMaskOnBusA) {
            b[2] |= 0x10;
            b[5] = s.busAInverse ? pattern.valueLsbFirst : pattern.valueMsbFirst;
            b[6] = s.busAInverse ? pattern.careLsbFirst : pattern.careMsbFirst;
        } else {
            b[5] = pattern.valueMsbFirst;
            b[6] = pattern.careMsbFirst;
        }
    } else {
        const int ch = std::clamp(s.triggerEdgeCh, 0, 15);
        if (b[0] <= 4) {
            b[4] = static_cast<std::uint8_t>(ch + (s.triggerEdgeRising ? 8 : 0));
        } else if (ch >= 8) {
            b[4] = static_cast<std::uint8_t>((ch - 8) * 16 + (s.triggerEdgeRising ? 0x80 : 0));
            b[5] = Bit(ch - 8);
        } else {
            b[2] |= 0x10;
            b[5] = s.busAInverse ? Bit(7 - ch) : Bit(ch);
        }
    }

    // The device keeps one byte of pre-trigger count; a larger count (streamed reading) saturates.
    b[7] = static_cast<std::uint8_t>(std::clamp(s.preTrg, 0, 255));

    out.request.request = RequestSetLANParams;
    const int p = static_cast<std::int16_t>(s.passCount);
    if (s.triggerOn && (s.passRising || s.passFalling) && p > 0) {
        b[3] |= 0x80;
        const int pch = std::clamp(s.passCh, 0, 15);
        if (pch >= 8) {
            b[8] = Bit(pch - 8);
        } else {
            b[3] |= 0x40;
            b[8] = s.busAInverse ? Bit(7 - pch) : Bit(pch);
        }
        if (s.passRising) b[3] |= 0x20;
        const int high = ((p >> 8) + ((p & 0xFF) != 0 ? 1 : 0)) % 256;
        out.request.index = static_cast<std::uint16_t>((high << 8) | (p & 0xFF));
    }

    if (s.extSampling) {
        b[4] = static_cast<std::uint8_t>(b[4] + s.extSmplCh + (s.extEdgeRising ? 8 : 0));
    } else {
        // Minus the clock divider as a 16-bit two's complement number.
        const double divider = std::clamp(RoundEven(BaseClockHz / s.fs), 1.0, 65536.0);
        out.request.value = static_cast<std::uint16_t>(-static_cast<std::int64_t>(divider) & 0xFFFF);
    }

    out.LANCaptureFs = s.fs;
    out.LANStepPeriod = 1.0 / s.fs;
    out.LANSamplePeriod = out.LANStepPeriod;
    return out;
}

std::int64_t LanPipePreTrigger(std::int64_t bufSize, int percent) {
    const std::int64_t product = bufSize * percent;
    std::int64_t q = product / 100;
    const std::int64_t rem = product % 100;
    if (rem > 50 || (rem == 50 && (q % 2) != 0)) ++q;
    return q;
}

std::vector<MemoryWrite> GeneratorUploadWrites(std::span<const std::uint8_t, GeneratorTableSize> table) {
    std::vector<MemoryWrite> writes;
    writes.reserve(26);
    auto add = [&](std::uint16_t memory, std::uint16_t offset, int first, int length) {
        writes.push_back({memory, offset,
                          std::vector<std::uint8_t>(table.begin() + first, table.begin() + first + length)});
    };
    add(0, 0x70, 0, 64);
    add(0, 0xB0, 64, 64);
    add(0, 0x30, 128, 8);
    for (int i = 0; i < 16; ++i)
        add(1, static_cast<std::uint16_t>(64 * i), 136 + 64 * i, 64);
    for (int i = 0; i < 4; ++i)
        add(1, static_cast<std::uint16_t>(0x640 + 64 * i), 1160 + 64 * i, 64);
    add(1, 0x780, 1480, 64);
    add(1, 0x740, 1416, 64);
    add(1, 0x400, 1416, 16);
    return writes;
}

namespace {

void StoreAnalogCommon(const AnalogParamsResult& r) {
    AnalogRequestRecord(r.request);
}

OscRunParams AnalogRunParams(const AnalogParamsResult& r, RangeCodes codes, bool mode8Bit) {
    OscRunParams p;
    p.AcqStartTick = TickCount();
    p.OscParamBlock = r.block;
    p.OscParamRequest = AnalogRequestRecord(r.request);
    p.AvgCount = r.avgCount;
    p.AcqCh1On = r.acqCh1On;
    p.AcqCh2On = r.acqCh2On;
    p.ActiveCalibration = r.calibration;
    p.RangeCodeCh2 = codes.ch2;
    p.Mode8Bit = mode8Bit;
    return p;
}

} // namespace

ParamRequest AnalogRequestRecord(const ParamRequest& r) {
    std::optional<std::uint16_t>& index = DeviceLink().AnalogRequestIndex;
    if (r.index) index = r.index;
    return ParamRequest{r.request, r.value, index};
}

OscRunParams OscSetParams(const OscPageSettings& s, const TRCalibration& cal) {
    const OscParamsResult r = BuildOscParams(s, cal.CalibCoefs, cal.CurrentRangeCodes);
    OscRunParams p = AnalogRunParams(r, cal.CurrentRangeCodes, s.mode8Bit);
    p.OscTriggerDif = r.triggerDif;
    p.OscTriggerLevelCh1 = s.triggerLevelCh1;
    p.OscTriggerLevelCh2 = s.triggerLevelCh2;
    p.OscSamplePeriod = r.samplePeriod;
    p.AcqTargetCount = r.targetCount;
    p.AcqPassCount = r.passCount;
    return p;
}

OscRunParams FFTSetParams(const FFTPageSettings& s, const TRCalibration& cal) {
    const FFTParamsResult r = BuildFFTParams(s, cal.CalibCoefs, cal.CurrentRangeCodes);
    OscRunParams p = AnalogRunParams(r, cal.CurrentRangeCodes, s.mode8Bit);
    p.FFTSampleRate = r.fftSampleRate;
    p.AcqTargetCount = r.targetCount;
    return p;
}

RecParamsResult RecSetParams(const RecPageSettings& s, const TRCalibration& cal) {
    RecParamsResult r = BuildRecParams(s, cal.CalibCoefs, cal.CurrentRangeCodes);
    StoreAnalogCommon(r);
    return r;
}

LanParamsResult LANSetParams(const LanPageSettings& s,
                             std::span<const std::uint8_t, GeneratorTableSize> table,
                             const std::function<void(const MemoryWrite&)>& sendWrite) {
    if (s.modeBusG && sendWrite) {
        for (const MemoryWrite& w : GeneratorUploadWrites(table))
            sendWrite(w);
    }
    return BuildLanParams(s);
}

} // namespace quarvel
