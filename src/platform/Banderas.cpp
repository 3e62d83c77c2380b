/*
 * Defines the two process-wide run flags, both false at start.
 */
#include "platform/Banderas.h"

std::atomic<bool> ContinuarProceso = false;
std::atomic<bool> EnProceso = false;
