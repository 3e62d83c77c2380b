#pragma once

#include <atomic>
#include <cstdint>
#include <optional>
#include <string>

#include "platform/Avisos.h"
#include "platform/data/Value.h"

// The user's choices as a run takes them when it starts: the run keeps this copy to its end,
// whatever the user changes meanwhile. Texts are UTF-8.
struct TEleccionesImportacion {
    std::string codigoDiario;  // text of the journal-type editor
    int32_t idTipoDiario = 0;  // IDTIPODIARIO_TDIA, 0 when unknown
    std::string ruta;          // path of the payroll data file
    std::string rutaFichero;   // the file's name as the journal keeps it
    std::string mes;           // month text put into every concept
    // Entry dates of the four sets; empty when the picker holds no date.
    std::optional<platform::data::DateTime> fechaNominas, fechaSSocial, fechaPagoNomina,
        fechaPagoSSocial;
    // Answers a batch run gives beforehand to questions the window asks; unset, they are asked.
    std::optional<bool> fueraDeEjercicio;  // entry dates outside the company's fiscal year
    std::optional<bool> anularDudosos;     // take back entries no longer as they were posted

    bool operator==(const TEleccionesImportacion&) const = default;
};

// The name a file is known by in the journal: its name without folder, or empty when the path
// names no file.
std::string NombreFicheroTraspaso(const std::string& ruta);

// Where a run reports and asks: its progress, its notices and questions, and whether to go on.
// ProcesarMensajes is the one pass of the event pump per record or line; whoever shows the
// progress calls Detener to stop the run after its current unit. Each run has its own.
class TProgresoImportacion {
  public:
    virtual ~TProgresoImportacion() = default;
    virtual void Mostrar() = 0;
    virtual void Ocultar() = 0;
    virtual void Mensaje(const std::string& utf8) = 0;
    virtual void BarraVisible(bool visible) = 0;
    virtual void Maximo(int maximo) = 0;
    virtual void Avanzar() = 0;  // one step of the bar
    // A posting run starts the set of that name (UTF-8); its maximum follows.
    virtual void EmpiezaConjunto(const std::string& utf8) { (void)utf8; }
    // The run waits on another user; the text says so.
    virtual void Espera(const std::string& utf8) { Mensaje(utf8); }
    virtual void ProcesarMensajes();
    // A notice (UTF-8); as a question, true for "Aceptar", `defecto` being the button Enter
    // presses. By default the front end's notice receiver shows it.
    virtual bool Aviso(const std::string& utf8, bool pregunta = false,
                       BotonAviso defecto = BotonAviso::Aceptar) {
        return MostrarAviso(utf8, pregunta, defecto);
    }

    // Whether the run goes on; safe from any thread.
    bool Continuar() const { return continuar_; }
    void Detener() { continuar_ = false; }
    // A run starts, or starts a stage that a stop given before it must not end.
    void Reanudar() { continuar_ = true; }

  private:
    std::atomic<bool> continuar_{true};
};
