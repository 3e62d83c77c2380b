#pragma once

#include <array>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "import/Ajustes.h"
#include "import/Asientos.h"
#include "import/Conjuntos.h"
#include "import/Cotejo.h"
#include "import/Elecciones.h"
#include "import/LectorFichero.h"
#include "import/Textos.h"

class TDatos;
class TBuscador;
class TConstructorAsientos;
class TContabilizador;

// How a run ended.
enum class Desenlace {
    Ocupado,       // another run of the process was in progress: nothing was done
    NoValido,      // a check of the choices failed
    Rechazado,     // its dates: a month the host locked, or outside the fiscal year, not accepted
    Cancelado,     // the user answered no
    Cambiado,      // the journal holds the import as the file no longer yields it
    NadaQueHacer,  // every entry already in the journal, or nothing of the import to take back
    Detenido,      // the user stopped it, or stopped waiting on another user
    Fallido,       // the file could not be read whole, or some line or book row failed
    SinConexion,   // nothing more could be written
    Terminado,     // done whole
};

// What a run did: how it ended, the lines of each set (a posting's or a take-back's), and the
// notices it gave, in order.
struct TResultadoImportacion {
    Desenlace desenlace = Desenlace::Ocupado;
    std::array<ResultadoConjunto, kConjuntos> conjuntos{};
    std::vector<std::string> avisos;
    const ResultadoConjunto& De(Conjunto c) const {
        return conjuntos[static_cast<size_t>(Indice(c))];
    }
    // The run went through to its end: a preview read the file, a confirm or a take-back was
    // not refused for a run already in progress.
    bool ejecutado = false;
    explicit operator bool() const { return ejecutado; }
};

// The payroll import without its window: the order of a preview and of a confirm, and what
// the last of each found. It talks to the user through the progress it is given only, and
// keeps no state outside itself: two imports run on two threads, each with its own progress.
class TProcesoImportacion {
  public:
    TProcesoImportacion(TDatos& datos, TProgresoImportacion& progreso);
    ~TProcesoImportacion();
    TProcesoImportacion(const TProcesoImportacion&) = delete;
    TProcesoImportacion& operator=(const TProcesoImportacion&) = delete;

    TDatos& Datos;

    // Reads the posting settings from the company row (reopened first).
    const TAjustesNomina& CargarConfiguracion();
    const TAjustesNomina& Ajustes() const { return ajustes_; }
    // Whether the settings of the last reading build the set.
    bool Querido(Conjunto c) const { return ajustes_.De(c).querido; }

    // "Previsualizar": settings reread, checks (each failure shown), reading. Not executed when
    // a check failed, its dates were refused or a run is in progress.
    TResultadoImportacion Previsualizar(const TEleccionesImportacion& elecciones);
    // The reading on its own, with the settings reread.
    void LeerFicheroNominas(const TEleccionesImportacion& elecciones);
    // "Confirmar": the sets wanted, in posting order, then the closing notice. The choices of
    // the last reading are used, or these when nothing was read. Not executed when a run is in
    // progress.
    TResultadoImportacion Confirmar(const TEleccionesImportacion& elecciones);
    // One set posted on its own, outside a confirm.
    void ContabilizarConjunto(Conjunto c, const TEleccionesImportacion& elecciones);
    // Adds a line to a set's entries as a reading would: for entries built elsewhere.
    void AnadirApunte(Conjunto c, TApunte apunte) { AsientosDe(c).Anadir(std::move(apunte)); }
    // "Anular": the entries of the import still standing get counter-entries, after the user
    // accepts what was found (MostrarAviso with cancel); dated `fecha`, or as each entry. The
    // choices name the import: journal type, file name (the file itself is not read) and dates.
    // Not executed when a run is in progress.
    TResultadoImportacion Anular(const TEleccionesImportacion& elecciones,
                                 const std::optional<platform::data::DateTime>& fecha);
    // The same, the date asked once the user accepts the question: the date of every
    // counter-entry, or none for each entry's own; nothing when the user cancels.
    using PedirFechaAnulacion =
        std::function<std::optional<std::optional<platform::data::DateTime>>()>;
    TResultadoImportacion Anular(const TEleccionesImportacion& elecciones,
                                 const PedirFechaAnulacion& pedirFecha);
    // What the last Anular did, per set; and whether every entry it found stands taken back.
    const ResultadoConjunto& ResultadoAnulacion(Conjunto c) const;
    bool AnulacionCompleta() const { return anulacionCompleta_; }
    // The journal holds entries of the last reading's import that the file no longer yields:
    // nothing of it is posted until the earlier posting is taken back.
    bool Cambiado() const { return !cambiados_.empty(); }
    std::string TextoCambiado() const;
    // The journal holds entries of the last reading's import still standing.
    bool HayQueAnular() const;
    // IDTIPODIARIO_TDIA of a journal code (ANSI), 0 when none.
    int32_t ResolverTipoDiario(const std::string& codigoAnsi);
    // The most work one commit of the posting covers.
    std::chrono::milliseconds DuracionLote{200};
    // The reader of the payroll file's format; unset, the file of 1024-byte records.
    std::function<std::unique_ptr<TLectorNominas>()> CrearLector;

    // The last reading.
    EstadoLectura Estado() const { return estado_; }
    bool LecturaCompleta() const { return estado_ == EstadoLectura::Terminada; }
    const std::vector<textos::RegistroOmitido>& RegistrosOmitidos() const {
        return incidencias_.omitidos;
    }
    const std::vector<textos::EmpleadoAusente>& EmpleadosAusentes() const {
        return incidencias_.ausentes;
    }
    // Bytes of a final piece shorter than a record that was not blank; 0 when none.
    size_t BytesIncompletos() const { return bytesIncompletos_; }
    // Single-account mode found no withholding data for the single account.
    bool CuentaUnicaSinDatos() const { return incidencias_.cuentaUnicaSinDatos; }
    bool EnEjecucion() const { return enEjecucion_; }
    // Lookups run by the last reading (employee and account queries).
    long SentenciasLectura() const;
    // Debit and credit of the lines of a set.
    const TTotales& Totales(Conjunto c) const { return totales_[static_cast<size_t>(Indice(c))]; }
    // The choices the last run took.
    const TEleccionesImportacion& Tomadas() const { return tomadas_; }

    // The last posting.
    const ResultadoConjunto& Resultado(Conjunto c) const;
    // The run ended early because nothing more could be written (connection lost, disk full,
    // database shut down or read-only).
    bool ConexionPerdida() const { return conexionPerdida_; }
    // The user stopped the last posting run.
    bool Detenido() const { return detenido_; }
    // The last run wrote nothing because of its dates: a month the host locked, or a date
    // outside the fiscal year that was not accepted.
    bool Rechazado() const { return rechazado_; }

    // The preview entries of a set, with their lines, as the last reading or posting found them.
    const std::vector<TAsientoPrevio>& Asientos(Conjunto c) const;
    // The entry of a set a line belongs to, by the line's mode and number.
    const TAsientoPrevio* AsientoDe(Conjunto c, int32_t tipox, int32_t numero) const;
    // Entries not in the journal whose debits and credits differ as posted, over the sets.
    int Descuadrados() const;
    // Some entry with lines to post is neither posted nor in the journal: the last confirm was
    // stopped, cancelled or partly failed, and confirming again would complete it.
    bool QuedaPorContabilizar() const;
    // An amount of an entry's units, as a number.
    double Importe(long long unidades) const;

  private:
    // A notice of the run, kept in its result.
    bool Avisar(const std::string& texto, bool pregunta = false,
                BotonAviso defecto = BotonAviso::Aceptar);
    // The run's result, as it ends.
    TResultadoImportacion Fin(Desenlace desenlace, bool ejecutado = true);
    TResultadoImportacion FinDeContabilizar(const TContabilizador& contabilizador,
                                            const std::array<ResultadoConjunto, kConjuntos>& r);
    TResultadoImportacion AnularCon(const TEleccionesImportacion& elecciones,
                                    std::optional<platform::data::DateTime> fecha,
                                    const PedirFechaAnulacion& pedirFecha);
    // Marks the process busy for the length of a run; a run inside a run is refused.
    class Ejecucion {
      public:
        explicit Ejecucion(TProcesoImportacion& p) : p_(p), propia_(!p.enEjecucion_) {
            p_.enEjecucion_ = true;
            if (propia_) p_.avisos_.clear();
        }
        ~Ejecucion() {
            if (propia_) p_.enEjecucion_ = false;
        }
        explicit operator bool() const { return propia_; }

      private:
        TProcesoImportacion& p_;
        bool propia_;
    };
    std::vector<Conjunto> ConjuntosActivos() const;
    void VaciarLectura();
    void Leer();
    void ProcesarOApartar(TConstructorAsientos& constructor, const TNomina& nomina);
    // Groups the lines of the sets into entries, and marks those the journal already holds.
    void Analizar(const std::vector<Conjunto>& conjuntos);
    std::string TextoAnalisis() const;
    std::string TextoResumen() const;
    void Contabilizar(TContabilizador& contabilizador, Conjunto c);
    // Posts the sets in order, each under its progress, until a stop or a failure that ends
    // the run, and commits what is left. `preparar` gives a set's lines to post (none: the set
    // is passed over); `contabilizar` posts it.
    void ContabilizarEnOrden(TContabilizador& contabilizador,
                             const std::vector<Conjunto>& conjuntos, const std::string& titulo,
                             const std::function<std::optional<int>(Conjunto)>& preparar,
                             const std::function<void(Conjunto)>& contabilizar);
    void Tomar(const TEleccionesImportacion& elecciones);
    // Says why the dates cannot be written, or asks about those outside the fiscal year; true
    // when the run is not to go on.
    bool Rechazar(const TAjustesNomina& ajustes, const std::vector<FechaDeAsientos>& fechas,
                  const TEleccionesImportacion& elecciones);
    // The entry dates of the sets wanted.
    std::vector<FechaDeAsientos> FechasDeConjuntos() const;
    TAsientosConjunto& AsientosDe(Conjunto c) { return asientos_[static_cast<size_t>(Indice(c))]; }

    TProgresoImportacion& progreso_;
    std::unique_ptr<TBuscador> buscador_;
    TEleccionesImportacion tomadas_;
    TAjustesNomina ajustes_;
    EstadoLectura estado_ = EstadoLectura::SinLeer;
    textos::Incidencias incidencias_;
    size_t bytesIncompletos_ = 0;
    bool enEjecucion_ = false;
    bool conexionPerdida_ = false;
    bool detenido_ = false;
    bool rechazado_ = false;
    std::array<TTotales, kConjuntos> totales_{};
    std::array<TAsientosConjunto, kConjuntos> asientos_;
    std::array<std::optional<ResultadoConjunto>, kConjuntos> resultados_;
    std::array<ResultadoConjunto, kConjuntos> anulacion_{};
    bool anulacionCompleta_ = false;
    std::vector<TAsientoDiario> cambiados_;
    std::vector<std::string> avisos_;  // of the run in progress
};
