/*
 * Defines the two run flags, both false until a process sets them.
 */
#include "import/Banderas.h"

bool ContinuarProceso = false;
bool EnProceso = false;
