#pragma once

// Installs the Qt side of the platform seams: the plain message box, the wait cursor and the
// message pump. Needs a QApplication.
void InstalarSeamsQt();
