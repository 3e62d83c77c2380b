/*
 * Holds two global flags, both false when the program starts.
 */
#include "dialogs/Banderas.h"

bool ContinuarProceso = false;
bool EnProceso = false;
