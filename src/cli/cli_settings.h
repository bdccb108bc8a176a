#pragma once
// The options a user sets once in the window's options, read from the user's settings file (the window's
// folder rules): the captures take them where the command line gives nothing, the pages' defaults where the
// file has none.

namespace quarvel::cli {

// What the oscilloscope page's controls offer for its pre-trigger samples.
inline constexpr int kOscPassSampleBufLeast = 8;
inline constexpr int kOscPassSampleBufMost = 200;
inline constexpr int kOscPassSamplePipeLeast = 10;
inline constexpr int kOscPassSamplePipeMost = 1000;

struct UserOptions {
    bool lanBusAInverse = true;    // LanBusAInverse: the device's bus A lines come in reverse bit order
    int lanIndexBuf = 24;          // lan_index_buf: the logic analyser's rate position from which it streams
    bool oscDisableAverage = true; // osc_disable_average: an oscilloscope stream keeps its rate, unaveraged
    int oscIndexBuf = 0; // count_osc_index_buf: the period knob's position from which it streams (0 never)
    int oscSamplePipe = 8192; // count_osc_sample_pipe: the samples a stream takes
    // count_osc_pass_sample_buf: the oscilloscope's pre-trigger samples in a buffer
    int oscPassSampleBuf = 100;
    int oscPassSamplePipe = 100; // count_osc_pass_sample_pipe: and in a stream
};

// Quarvel.ini in the program folder; a missing or unreadable file gives the defaults. Never writes.
UserOptions ReadUserOptions();

} // namespace quarvel::cli
