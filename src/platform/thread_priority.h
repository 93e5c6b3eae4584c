#pragma once

namespace tarvo::platform {

// Puts the calling thread behind the program's other threads when the processor is short: a long
// read (a year's report) then takes what the sales and the screen leave over. Best effort: where the
// system refuses, the thread keeps its priority.
void yieldToOtherThreads();

// Puts the calling thread behind everything else of the program, the reads the screens wait on
// included: for work nobody waits on while it runs (a backup). Best effort, like the above.
void yieldToEveryOtherThread();

// The calling thread's scheduling weight as the system counts it (Linux: its nice value; elsewhere
// the thread priority); larger is further behind. For checks.
int currentThreadNiceness();

} // namespace tarvo::platform
