#pragma once

// Run flags of the progress window, shared with the non-visual processes.
// ContinuarProceso: false once the user closes the progress window (the process should stop).
// EnProceso: true while a long process is running.
extern bool ContinuarProceso;
extern bool EnProceso;
