#pragma once

#include "report/HojaControl.h"

class TProcesoImportacion;
struct TEleccionesImportacion;

enum class OperacionHoja { Previsualizacion, Contabilizacion, Anulacion };

// The control sheet of the process's last run: the payroll file read again for its totals and
// payslips, the entries of a preview as the process holds them, and for a posting or a take-back
// what the journal and the withholding book hold of the import, read by its references on a
// read-only snapshot of its own. The only place that reads the import's state for the sheet.
// A take-back names its import by the choices it was given; a preview and a posting by those
// their run took.
hoja::HojaControl ReunirHojaControl(TProcesoImportacion& proceso, OperacionHoja operacion,
                                    const TEleccionesImportacion* anulada = nullptr);

// Whether the process's last take-back posted or tried to post anything (not cancelled, not
// refused): then it has a sheet to show.
bool AnulacionConHoja(const TProcesoImportacion& proceso);
