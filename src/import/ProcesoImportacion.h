#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "platform/data/Value.h"

class TDatos;
class TmqRxMemoryData;
namespace platform::db {
class Error;
class Sql;
}  // namespace platform::db

// The user's choices, read at the moment of use. Texts are UTF-8.
class TEleccionesImportacion {
  public:
    virtual ~TEleccionesImportacion() = default;
    virtual std::string CodigoDiario() const = 0;  // text of the journal-type editor
    virtual int32_t IdTipoDiario() const = 0;      // IDTIPODIARIO_TDIA, 0 when unknown
    virtual std::string Ruta() const = 0;          // path of the payroll data file
    virtual std::string RutaFichero() const = 0;   // the file's name without folder
    virtual std::string Mes() const = 0;           // month text put into every concept
    // Entry dates of the four sets; empty when the picker holds no date.
    virtual std::optional<platform::data::DateTime> FechaNominas() const = 0;
    virtual std::optional<platform::data::DateTime> FechaSSocial() const = 0;
    virtual std::optional<platform::data::DateTime> FechaPagoNomina() const = 0;
    virtual std::optional<platform::data::DateTime> FechaPagoSSocial() const = 0;
};

// The choices as a run takes them when it starts; the run uses this copy to its end, whatever
// the user changes meanwhile.
struct TEleccionesTomadas {
    std::string codigoDiario;
    int32_t idTipoDiario = 0;
    std::string ruta, rutaFichero, mes;
    std::optional<platform::data::DateTime> fechaNominas, fechaSSocial, fechaPagoNomina,
        fechaPagoSSocial;
    static TEleccionesTomadas De(const TEleccionesImportacion& e);
};

// Where a long run reports. ProcesarMensajes is the one pass of the event pump per record or
// line; whoever shows the progress clears ContinuarProceso to stop the run.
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
    virtual void Conjunto(const std::string& utf8) { (void)utf8; }
    virtual void ProcesarMensajes();
};

// How the last reading ended.
enum class EstadoLectura { SinLeer, NoEncontrado, Fallida, Detenida, Terminada };

// Where a preview entry stands against the journal.
enum class EstadoAsiento {
    Pendiente,      // not posted yet
    Contabilizado,  // posted by this process
    YaEnDiario,     // the journal already holds it, posted from this file before
    Fallido,        // its posting failed and was undone
};

// One preview entry of a set: consecutive lines of one mode and one preview number. Amounts are
// counted as posting writes them: lines without account or amount left out, each amount rounded
// to the company's decimals, in units of its last decimal.
struct TAsientoPrevio {
    int primera = 0, ultima = 0;  // record numbers of its first and last line, from 1
    int32_t tipox = 0;            // 0 or 1, as posting reads TIPOX_DIA
    int32_t numero = 0;           // NUMASIENTOREORDENADO_DIA
    int lineas = 0;               // lines posting writes
    int omitidas = 0;             // lines posting leaves out
    long long debe = 0, haber = 0;
    std::string empleado;  // ANSI; empty when the entry names no one
    EstadoAsiento estado = EstadoAsiento::Pendiente;
    bool Descuadrado() const { return debe != haber; }
};

// The payroll import without its window: the reader, the builders of the four entry sets and
// the posting routines, with the working state they share.
class TProcesoImportacion {
  public:
    TProcesoImportacion(TDatos& datos, TEleccionesImportacion& elecciones,
                        TProgresoImportacion& progreso);
    ~TProcesoImportacion();
    TProcesoImportacion(const TProcesoImportacion&) = delete;
    TProcesoImportacion& operator=(const TProcesoImportacion&) = delete;

    TDatos& Datos;

    // Settings copies (ANSI texts as the company row keeps them).
    bool ConPagoNomina = false;
    bool ConPagoSSocial = false;
    std::string CodConceptoNomina, NomConceptoNomina;
    std::string CodConceptoSS, NomConceptoSS;
    std::string CodConceptoPagoNomina, NomConceptoPagoNomina, CtaBancoPagoNomina;
    std::string CodConceptoPagoSS, NomConceptoPagoSS, CtaBancoPagoSS;

    // Footer totals.
    double TotalDebeNominas = 0, TotalHaberNominas = 0;
    double TotalDebeSSocial = 0, TotalHaberSSocial = 0;
    double TotalDebePagoNomina = 0, TotalHaberPagoNomina = 0;
    double TotalDebePagoSSocial = 0, TotalHaberPagoSSocial = 0;

    // Working fields of the reading and the posting.
    std::string RegistroNomina;
    int32_t NumeroAsiento0 = 0, NumeroAsiento1 = 0;
    int32_t AsientoActual = 0;
    int32_t LineaActual = 0;
    int32_t ContadorSSocial = 0, ContadorPagoNomina = 0, ContadorPagoSSocial = 0;
    int32_t AsientoPagoNomina = 0, AsientoPagoSSocial = 0;
    int32_t LineaPagoNomina = 0, LineaPagoSSocial = 0;
    std::string PrimerPagoNomina = "S", PrimerPagoSSocial = "S";
    std::string CierrePagos;
    double TotalPagoNomina = 0, TotalPagoSSocial = 0;

    // Copies the posting settings from the company row (reopened first).
    void CargarConfiguracion();
    // The checks of "Previsualizar", each failure shown with MostrarAviso; false when one failed.
    bool ComprobarDatosPrevisualizar();
    // "Previsualizar" without the window: company row reread, totals to 0, checks, reading.
    // False when a check failed or a run is in progress.
    bool Previsualizar();
    // IDTIPODIARIO_TDIA of a journal code, 0 when none.
    int32_t ResolverTipoDiario(const std::string& codigoAnsi);

    // Reading and building.
    void LeerFicheroNominas();
    void SiguienteAsiento();
    void ProcesarRegistroNomina(int32_t ordinal);
    void ConsultarCuenta(const std::string& cuenta);
    void RellenarApunteNomina(const std::string& cuenta, const std::string& nombre);
    void RellenarApunteSSocial(const std::string& cuenta, const std::string& nombre);
    void RellenarApuntePagoNomina(const std::string& cuenta, const std::string& nombre);
    void RellenarApuntePagoSSocial(const std::string& cuenta, const std::string& nombre);
    void GenerarApuntesSSocial(const std::string& nombre, int32_t contador, double importe);
    void GenerarPagoNomina(const std::string& nombre, int32_t contador, double importe);
    void GenerarPagoSSocial(const std::string& nombre, int32_t contador, double importe);

    // Posting.
    void ContabilizarNominas();
    void ContabilizarSSocial();
    void ContabilizarPagoSSocial();
    void ContabilizarPagoNomina();
    // Draws an entry number for Datos.TipoX into NumeroAsiento0/1 and commits the draw on the
    // procedure's transaction; throws on failure.
    void ObtenerNumeroAsiento();
    // One value of the generator GENID<tabla>; the table name comes from the program.
    int32_t ObtenerGenerador(const std::string& tabla);
    // "Confirmar": the four posting routines in the window's order, then the closing notice.
    // False when a run is in progress.
    bool Confirmar();
    // The most work one commit of the posting covers.
    std::chrono::milliseconds DuracionLote{200};

    // State of the last reading.
    struct RegistroOmitido {
        int32_t ordinal;
        std::string numeroSSocial;  // 12 characters as they stand (ANSI)
        std::string error;          // UTF-8
    };
    struct EmpleadoAusente {
        int32_t ordinal;
        std::string numeroSSocial;
    };
    EstadoLectura Estado() const { return estado_; }
    bool LecturaCompleta() const { return estado_ == EstadoLectura::Terminada; }
    const std::vector<RegistroOmitido>& RegistrosOmitidos() const { return omitidos_; }
    const std::vector<EmpleadoAusente>& EmpleadosAusentes() const { return ausentes_; }
    // Bytes of a final piece shorter than a record that was not blank; 0 when none.
    size_t BytesIncompletos() const { return bytesIncompletos_; }
    // Single-account mode found no withholding data for the single account.
    bool CuentaUnicaSinDatos() const { return cuentaUnicaSinDatos_; }
    bool EnEjecucion() const { return enEjecucion_; }
    // A column of the employee row of the current record (qDatosIRPF's aliases); empty when
    // the ledger has no such employee.
    std::string DatoEmpleado(const char* alias) const;
    // Lookups run by the last reading (employee and account queries).
    long SentenciasLectura() const { return sentencias_; }

    // Outcome of the last posting of each set, in lines.
    struct ResultadoConjunto {
        int contabilizadas = 0;
        int yaEnDiario = 0;  // lines of entries the journal already held
        int omitidas = 0;    // no account, or debit plus credit 0
        int fallidas = 0;
        int librosFallidos = 0;  // withholding-book rows that could not be written
    };
    const ResultadoConjunto& Resultado(const TmqRxMemoryData& conjunto) const;
    // The choices the last run took.
    const TEleccionesTomadas& Tomadas() const { return tomadas_; }
    // The run ended early because nothing more could be written (connection lost, disk full,
    // database shut down or read-only).
    bool ConexionPerdida() const { return conexionPerdida_; }
    // The user stopped the last posting run.
    bool Detenido() const { return detenido_; }

    // The preview entries of a set as the last reading or posting found them.
    const std::vector<TAsientoPrevio>& Asientos(const TmqRxMemoryData& conjunto) const;
    // The entry a line belongs to, by the line's TIPOX_DIA and NUMASIENTOREORDENADO_DIA.
    const TAsientoPrevio* AsientoDe(const TmqRxMemoryData& conjunto, int32_t tipox,
                                    int32_t numero) const;
    // Entries not in the journal whose debits and credits differ as posted, over the four sets.
    int Descuadrados() const;
    // Some entry with lines to post is neither posted nor in the journal: the last confirm was
    // stopped, cancelled or partly failed, and confirming again would complete it.
    bool QuedaPorContabilizar() const;
    // An amount of an entry's units, as a number.
    double Importe(long long unidades) const;
    // Whether posting leaves a line out.
    static bool LineaOmitida(double debe, double haber, const std::string& cuenta);
    // The set's name as the window's tab shows it.
    const char* NombreConjunto(const TmqRxMemoryData& conjunto) const;

  private:
    class Ejecucion;
    class FicheroDatos;
    void VaciarLectura();
    bool AbrirFicheroDatos(const std::string& ruta, FicheroDatos& fichero);
    bool ReconocerDisposicion(FicheroDatos& fichero);
    void PrepararLectura();
    void LeerRegistros(const FicheroDatos& fichero, std::string& avisoFallo);
    // A record that cannot be built is left out of the sets and listed as omitted.
    void ProcesarOApartar(int32_t& ordinal);
    void CerrarPagosUnicos();
    void RellenarApunte(TmqRxMemoryData& set, const std::string& cuenta, const std::string& nombre,
                        int32_t asiento, const std::optional<platform::data::DateTime>& fecha,
                        const std::string& codigo, const std::string& concepto);
    bool Guardar(TmqRxMemoryData& set, double importe, bool debe, double& totalDebe,
                 double& totalHaber, const char* textoError);
    void BuscarEmpleado(bool& encontrado);
    int32_t Ajuste(const char* columna);
    std::string AjusteTexto(const char* columna);
    void AvisoFinLectura();
    class Lote;
    void Contabilizar(TmqRxMemoryData& set, const char* prefijo, bool libro, bool analizado);
    // One set posted on its own, outside a confirm.
    void ContabilizarSolo(TmqRxMemoryData& set, const char* prefijo, bool libro);
    // Draws the entry's number and writes its lines into the batch; a failure undoes the entry
    // alone.
    void ContabilizarAsiento(Lote& lote, TAsientoPrevio& asiento);
    // Writes the entry's lines without committing; the wage lines that need a book row are
    // added to conLibro (record number, journal row id). escritas counts the lines written
    // and moves the bar; null when the entry is written again.
    void EscribirApuntes(Lote& lote, const TAsientoPrevio& asiento, int32_t numero,
                         std::vector<std::pair<int, int32_t>>& conLibro, int* escritas);
    // Writes the batch's book rows and commits the batch; its entries are posted from then on.
    void CerrarLote(Lote& lote);
    // Undoes the batch and posts each of its entries with a commit of its own.
    void RehacerLote(Lote& lote);
    // Undoes everything since the last commit; false when that failed and the run ends.
    bool DeshacerLote(Lote& lote, TAsientoPrevio* actual);
    // Nothing more can be written: the batch is lost with the entry in progress, if any.
    void PerderLote(Lote& lote, TAsientoPrevio* actual, const platform::db::Error& e);
    void FallarAsiento(Lote& lote, TAsientoPrevio& asiento, const std::string& mensaje);
    void FallarAsiento(Lote& lote, TAsientoPrevio& asiento, const std::exception& e);
    void InsertarApunte(TmqRxMemoryData& set, int32_t numero, int32_t idDiario);
    void SinRemedio(TmqRxMemoryData& set, const TAsientoPrevio& asiento,
                    const platform::db::Error& e);
    std::vector<TmqRxMemoryData*> ConjuntosActivos();
    // Groups the lines of the sets into entries, and marks those the journal already holds
    // (one query for all of them).
    void Analizar(const std::vector<TmqRxMemoryData*>& conjuntos);
    // What the journal lookup filters on: the dates and files of the lines.
    struct ClavesDiario {
        std::set<std::string> fechas, ficheros;
    };
    // The set's entries with their amounts as posted, and the fingerprint of each.
    void AgruparAsientos(TmqRxMemoryData& set, std::vector<std::string>& huellas,
                         ClavesDiario& claves);
    // The fingerprints of the journal's entries of those dates and files, counted.
    std::unordered_map<std::string, int> AsientosEnDiario(const ClavesDiario& claves);
    std::string TextoAnalisis() const;
    std::string TextoResumen() const;

    TEleccionesImportacion& elecciones_;
    TEleccionesTomadas tomadas_;
    TProgresoImportacion& progreso_;
    EstadoLectura estado_ = EstadoLectura::SinLeer;
    std::vector<RegistroOmitido> omitidos_;
    std::vector<EmpleadoAusente> ausentes_;
    size_t bytesIncompletos_ = 0;
    bool cuentaUnicaSinDatos_ = false;
    bool enEjecucion_ = false;
    bool previsualizando_ = false;
    bool conexionPerdida_ = false;
    bool detenido_ = false;
    std::string avisoSinRemedio_;
    std::map<const TmqRxMemoryData*, std::vector<TAsientoPrevio>> asientos_;
    std::map<const TmqRxMemoryData*, ResultadoConjunto> resultados_;
    // The reading's lookups, prepared once and reused: employee by number, by single account,
    // and account name.
    std::unique_ptr<platform::db::Sql> sqlEmpleado_[2], sqlCuenta_;
    std::map<std::string, std::string> empleado_;
    double porcentaje_ = 0;
    long sentencias_ = 0;
    std::string nombreCuenta_;
    std::string mesAnsi_, rutaFicheroAnsi_;
};
