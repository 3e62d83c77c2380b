#pragma once

class QWidget;

// The quick help of the import window: what the ledger and the window need.
void MostrarAyudaImportacion(QWidget* padre);
