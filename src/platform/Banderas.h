#pragma once

#include <atomic>

// Run flags of the progress window, shared with the non-visual processes.
// ContinuarProceso: false once the user closes the progress window (the process should stop).
// EnProceso: true while a long process is running.
// Atomic: the tests run two users at once in one process.
extern std::atomic<bool> ContinuarProceso;
extern std::atomic<bool> EnProceso;
