#pragma once
// The options a user sets once in the window's options, read from the user's settings file (the window's
// folder rules): the captures take them where the command line gives nothing, the pages' defaults where the
// file has none.

namespace quarvel::cli {

struct UserOptions {
    bool lanBusAInverse = true;    // LanBusAInverse: the device's bus A lines come in reverse bit order
    int lanIndexBuf = 24;          // lan_index_buf: the logic analyser's rate position from which it streams
    bool oscDisableAverage = true; // osc_disable_average: an oscilloscope stream keeps its rate, unaveraged
};

// Quarvel.ini in the program folder; a missing or unreadable file gives the defaults. Never writes.
UserOptions ReadUserOptions();

} // namespace quarvel::cli
