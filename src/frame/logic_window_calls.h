#pragma once

namespace quarvel {

// What start-up and shutdown call in the terminal and generator windows. Those windows live above the frame
// and are reached by name; a window that does not exist is skipped.

// fmTerminal.InitBufferGrids: the row offsets of both hex-dump grids.
void InitTerminalGrids();
// With the generator window's cbOffAllCh checked: its btApplyClick without a sender, which releases every
// generator channel.
void ApplyGeneratorOffAll();
// A terminal transaction in progress is aborted, as its Reset button does.
void AbortTerminalTransaction();

} // namespace quarvel
