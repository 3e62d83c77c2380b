/*
 * Runs a payroll import from file to journal: it reads the payslips, builds the entries of the
 * active sets, compares them with what the journal holds and posts what is lacking. Previsualizar
 * or LeerFicheroNominas takes the choices and fills asientos_ through Leer; Confirmar or
 * ContabilizarConjunto then posts those entries under the journal's lock, after comparing them
 * again. The choices and settings of the reading stay in tomadas_ and ajustes_, and posting takes
 * them from there. Runs go one at a time behind Ejecucion, and their end is told by estado_,
 * detenido_, rechazado_ and conexionPerdida_. ContabilizarEnOrden and Rechazar also serve the run
 * that takes an import back.
 */
#include "import/ProcesoImportacion.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <filesystem>

#include "data/ModuloDatos.h"
#include "import/Anulacion.h"
#include "import/Buscador.h"
#include "import/Cerrojo.h"
#include "import/Constructor.h"
#include "import/Contabilizador.h"
#include "import/Cotejo.h"
#include "import/Identidad.h"
#include "import/LectorFichero.h"
#include "platform/Seams.h"
#include "platform/db/Error.h"
#include "platform/text/Ansi.h"
#include "platform/text/Formato.h"

// Handlers may run inside this call; a run started from one of them is turned away by the
// Ejecucion guard.
void TProgresoImportacion::ProcesarMensajes() {
    platform::ui::ProcessMessages();
}

// Gives the bare file name, or an empty text when the path is empty, missing or a directory. The
// error_code form keeps an unreachable path from throwing.
std::string NombreFicheroTraspaso(const std::string& ruta) {
    std::error_code ec;
    if (ruta.empty() || !std::filesystem::is_regular_file(ruta, ec)) return std::string();
    return std::filesystem::path(ruta).filename().string();
}

TProcesoImportacion::TProcesoImportacion(TDatos& datos, TProgresoImportacion& progreso)
    : Datos(datos), progreso_(progreso), buscador_(std::make_unique<TBuscador>(datos)) {}

// Defined here, where TBuscador is a complete type, as the unique_ptr needs to delete it.
TProcesoImportacion::~TProcesoImportacion() = default;

const TAjustesNomina& TProcesoImportacion::CargarConfiguracion() {
    ajustes_ = CargarAjustes(Datos);
    return ajustes_;
}

int32_t TProcesoImportacion::ResolverTipoDiario(const std::string& codigoAnsi) {
    return ::ResolverTipoDiario(Datos, codigoAnsi);
}

long TProcesoImportacion::SentenciasLectura() const {
    return buscador_->Sentencias();
}

// The file name is worked out from the path when the caller left it empty; one that was given is
// kept, so a file can be treated under another name than the one it has on disk.
void TProcesoImportacion::Tomar(const TEleccionesImportacion& elecciones) {
    tomadas_ = elecciones;
    if (tomadas_.rutaFichero.empty()) tomadas_.rutaFichero = NombreFicheroTraspaso(tomadas_.ruta);
    CargarConfiguracion();
}

// The result follows OrdenContable, so whoever loops over it reads, compares and posts in that
// order.
std::vector<Conjunto> TProcesoImportacion::ConjuntosActivos() const {
    std::vector<Conjunto> v;
    for (Conjunto c : OrdenContable())
        if (Querido(c)) v.push_back(c);
    return v;
}

// ---------------------------------------------------------------------------------- reading

bool TProcesoImportacion::Avisar(const std::string& texto, bool pregunta, BotonAviso defecto) {
    // Kept before it is shown, so that the result of the run carries the questions as well as the
    // notices. The value returned is the answer to a question.
    avisos_.push_back(texto);
    return progreso_.Aviso(texto, pregunta, defecto);
}

// avisos_ is copied at this moment: a notice given after Fin would be absent from the result.
TResultadoImportacion TProcesoImportacion::Fin(Desenlace desenlace, bool ejecutado) {
    TResultadoImportacion r;
    r.desenlace = desenlace;
    r.ejecutado = ejecutado;
    r.avisos = avisos_;
    return r;
}

// The order of the cases decides: a lost connection outranks the rest, and a stopped run is
// Detenido even when some lines failed. Failed book lines count as failures like failed entry
// lines do.
TResultadoImportacion TProcesoImportacion::FinDeContabilizar(
    const TContabilizador& contabilizador, const std::array<ResultadoConjunto, kConjuntos>& r) {
    bool fallos = false;
    for (const ResultadoConjunto& c : r) fallos = fallos || c.fallidas + c.librosFallidos > 0;
    TResultadoImportacion resultado = Fin(conexionPerdida_             ? Desenlace::SinConexion
                                          : contabilizador.Terminado() ? Desenlace::Fallido
                                          : detenido_                  ? Desenlace::Detenido
                                          : fallos                     ? Desenlace::Fallido
                                                                       : Desenlace::Terminado);
    resultado.conjuntos = r;
    return resultado;
}

TResultadoImportacion TProcesoImportacion::Previsualizar(const TEleccionesImportacion& elecciones) {
    if (enEjecucion_) return Fin(Desenlace::Ocupado, false);
    Ejecucion ejecucion(*this);
    Tomar(elecciones);
    totales_ = {};
    rechazado_ = false;
    // The problems found are told together, not just the first one, and the run ends before the
    // file is opened.
    const std::vector<std::string> fallos = ComprobarPrevisualizar(ajustes_, tomadas_);
    for (const std::string& f : fallos) Avisar(f);
    if (!fallos.empty()) return Fin(Desenlace::NoValido, false);
    // Dates are tested before reading, so that a locked month does not cost a whole pass over the
    // file.
    if (Rechazar(ajustes_, FechasDeConjuntos(), tomadas_)) return Fin(Desenlace::Rechazado, false);
    // Read without a test, so numDecimales has to be set by now. The comparison and the texts
    // below take the decimals from Datos.
    Datos.NumDecimales = *ajustes_.numDecimales;
    Leer();
    // Whether the file changed is asked only after a complete reading, since Leer compares with
    // the journal in that case alone.
    return Fin(estado_ == EstadoLectura::Detenida    ? Desenlace::Detenido
               : estado_ != EstadoLectura::Terminada ? Desenlace::Fallido
               : Cambiado()                          ? Desenlace::Cambiado
                                                     : Desenlace::Terminado);
}

// Reads without the settings and date checks of Previsualizar. There is no result to return: the
// outcome is left in estado_ and the notices in avisos_.
void TProcesoImportacion::LeerFicheroNominas(const TEleccionesImportacion& elecciones) {
    Ejecucion ejecucion(*this);
    if (!ejecucion) return;
    Tomar(elecciones);
    Leer();
}

// Needs ajustes_ loaded already, as cuentaUnica is copied from it. Leer calls this before opening
// the file, so a file that cannot be opened leaves no entries of the previous one behind.
void TProcesoImportacion::VaciarLectura() {
    for (TAsientosConjunto& a : asientos_) a.Vaciar();
    resultados_ = {};
    incidencias_ = textos::Incidencias{};
    incidencias_.cuentaUnica = ajustes_.cuentaUnica640;
    buscador_->Reiniciar();
    bytesIncompletos_ = 0;
    totales_ = {};
}

void TProcesoImportacion::Leer() {
    VaciarLectura();
    // CrearLector, when set, supplies another reader; the rest of Leer works through the
    // TLectorNominas interface alone.
    const std::unique_ptr<TLectorNominas> leer =
        CrearLector ? CrearLector() : std::make_unique<TLectorFichero>();
    TLectorNominas& lector = *leer;
    if (!lector.Abrir(tomadas_.ruta)) {
        estado_ = lector.Estado();
        bytesIncompletos_ = lector.BytesIncompletos();
        Avisar(lector.Aviso());
        return;
    }
    progreso_.Reanudar();
    // One step of the bar per record.
    progreso_.BarraVisible(true);
    // The count is 64-bit and the bar takes an int, so it is capped at INT32_MAX.
    progreso_.Maximo(static_cast<int>(std::min<uint64_t>(lector.Registros(), INT32_MAX)));
    progreso_.Mostrar();
    estado_ = EstadoLectura::Leyendo;
    const size_t registros = static_cast<size_t>(std::min<uint64_t>(lector.Registros(), INT32_MAX));
    for (Conjunto c : ConjuntosActivos()) {
        // A payment posted as one entry gathers the whole file: 40 payslips reserve 1 and 41.
        // Otherwise there may be an entry for each payslip, and the same file reserves 40 and 0.
        const bool unico = Descripcion(c).pago && ajustes_.De(c).unAsiento == 1;
        AsientosDe(c).Reservar(unico ? 1 : registros, unico ? registros + 1 : 0);
    }
    // The constructor works on this object's own asientos_, totales_ and incidencias_, so what it
    // builds is already in place when the loop ends.
    TConstructorAsientos constructor(*buscador_, ajustes_, tomadas_, Datos.NumDecimales, asientos_,
                                     totales_, progreso_, incidencias_);
    std::string avisoFallo;
    try {
        TNomina nomina;
        while (lector.Siguiente(nomina)) {
            ProcesarOApartar(constructor, nomina);
            progreso_.Avanzar();
            // Asked after the payslip is done, so a stop never leaves one half processed.
            if (!progreso_.Continuar()) {
                estado_ = EstadoLectura::Detenida;
                break;
            }
        }
        // Still Leyendo means nobody stopped the loop. Siguiente gives false both at the end and
        // on a failure, so the reader's state tells which; ComprobarFinal then turns a file that
        // changed meanwhile into a failure.
        if (estado_ == EstadoLectura::Leyendo)
            estado_ = lector.Estado() == EstadoLectura::Terminada && lector.ComprobarFinal()
                          ? EstadoLectura::Terminada
                          : EstadoLectura::Fallida;
        if (estado_ == EstadoLectura::Fallida) avisoFallo = lector.Aviso();
        // Single payments gather amounts from the whole file, so they are closed after a complete
        // reading and not after a stopped or failed one.
        if (estado_ == EstadoLectura::Terminada) constructor.CerrarPagosUnicos();
    } catch (...) {
        // Set before the exception goes on, so that estado_ does not stay at Leyendo.
        estado_ = EstadoLectura::Fallida;
        progreso_.Ocultar();
        throw;
    }
    progreso_.Ocultar();
    if (!avisoFallo.empty()) Avisar(avisoFallo);
    // A partial reading is not compared with the journal: payslips not yet read would look like
    // differences.
    if (estado_ != EstadoLectura::Terminada) return;
    Analizar(ConjuntosActivos());
    if (lector.Registros() == 0) {
        Avisar(textos::kFicheroSinRegistros);
        return;
    }
    std::string analisis = TextoAnalisis();
    // The notice about a changed file goes ahead of the analysis, and the separator is added when
    // there is an analysis to follow.
    if (Cambiado()) analisis = TextoCambiado() + (analisis.empty() ? "" : "\t\n" + analisis);
    const std::string aviso = textos::FinLectura(incidencias_, analisis);
    if (!aviso.empty()) Avisar(aviso);
}

void TProcesoImportacion::ProcesarOApartar(TConstructorAsientos& constructor,
                                           const TNomina& nomina) {
    // A payslip that throws is noted in `omitidos` with its place and reason, and the reading goes
    // on with the next. An exception not derived from std::exception passes through and ends the
    // reading in Leer.
    try {
        constructor.SiguienteAsiento();
        constructor.ProcesarNomina(nomina);
    } catch (const std::exception& e) {
        incidencias_.omitidos.push_back({nomina.ordinal, nomina.numeroSSocial, e.what()});
    }
}

// cambiados_ is replaced, not added to: after a call for a single set it holds the answer of that
// call alone. The pointers let the comparison work on the entries in asientos_ themselves.
void TProcesoImportacion::Analizar(const std::vector<Conjunto>& conjuntos) {
    std::vector<TCotejoDiario::ConjuntoACotejar> v;
    for (Conjunto c : conjuntos) v.push_back({c, &AsientosDe(c)});
    cambiados_ = TCotejoDiario(Datos.DBDestino, Datos.IBTDestino)
                     .Analizar(v, tomadas_.idTipoDiario, identidad::Referencias(tomadas_),
                               Datos.NumDecimales);
}

std::string TProcesoImportacion::TextoAnalisis() const {
    std::vector<textos::AsientosDe> v;
    for (const DescripcionConjunto& d : Conjuntos())
        v.push_back({d.nombre, &asientos_[static_cast<size_t>(Indice(d.id))].Lista()});
    return textos::Analisis(v, Datos.NumDecimales);
}

// ------------------------------------------------------------------------------ what it found

const ResultadoConjunto& TProcesoImportacion::Resultado(Conjunto c) const {
    // Static, so the reference returned for a set that has not been run stays valid.
    static const ResultadoConjunto vacio;
    const auto& r = resultados_[static_cast<size_t>(Indice(c))];
    return r ? *r : vacio;
}

const std::vector<TAsientoPrevio>& TProcesoImportacion::Asientos(Conjunto c) const {
    return asientos_[static_cast<size_t>(Indice(c))].Lista();
}

const TAsientoPrevio* TProcesoImportacion::AsientoDe(Conjunto c, int32_t tipox,
                                                     int32_t numero) const {
    return asientos_[static_cast<size_t>(Indice(c))].De(tipox, numero);
}

// Entries already in the journal are left out, as they will not be posted and need no consent.
int TProcesoImportacion::Descuadrados() const {
    int n = 0;
    for (const TAsientosConjunto& asientos : asientos_)
        for (const TAsientoPrevio& a : asientos.Lista())
            if (a.Descuadrado() && a.estado != EstadoAsiento::YaEnDiario) ++n;
    return n;
}

// A changed file gives false because Confirmar refuses to post it. An entry whose posting failed
// still counts as pending, so the run can be repeated for it.
bool TProcesoImportacion::QuedaPorContabilizar() const {
    if (Cambiado()) return false;
    for (const TAsientosConjunto& asientos : asientos_)
        for (const TAsientoPrevio& a : asientos.Lista())
            if (a.lineas > 0 && a.estado != EstadoAsiento::Contabilizado &&
                a.estado != EstadoAsiento::YaEnDiario)
                return true;
    return false;
}

double TProcesoImportacion::Importe(long long unidades) const {
    return ImporteDeUnidades(unidades, Datos.NumDecimales);
}

// ---------------------------------------------------------------------------------- posting

void TProcesoImportacion::Contabilizar(TContabilizador& contabilizador, Conjunto c) {
    // The result is put in place before posting and filled by reference, so counts made before an
    // exception are kept.
    std::optional<ResultadoConjunto>& r = resultados_[static_cast<size_t>(Indice(c))];
    r = ResultadoConjunto{};
    contabilizador.Contabilizar(c, AsientosDe(c), *r);
}

void TProcesoImportacion::ContabilizarConjunto(Conjunto c,
                                               const TEleccionesImportacion& elecciones) {
    Ejecucion e(*this);
    if (!e) return;
    // After a reading, `elecciones` is ignored and the choices taken then stay in force, since the
    // entries were built from them.
    if (estado_ == EstadoLectura::SinLeer) Tomar(elecciones);
    TCerrojoDiario cerrojo(Datos);
    if (!cerrojo.Tomar(tomadas_.idTipoDiario, tomadas_.codigoDiario, progreso_)) {
        progreso_.Ocultar();
        detenido_ = true;
        Avisar(textos::kEsperaDetenida);
        return;
    }
    // Compared after the lock is held, so that entries another poster has just finished are found.
    // Other sets keep the state they had.
    Analizar({c});
    TContabilizador contabilizador(Datos, progreso_, tomadas_.idTipoDiario, ajustes_, DuracionLote);
    contabilizador.Avisos = &avisos_;
    Contabilizar(contabilizador, c);
    conexionPerdida_ = contabilizador.SinRemedio();
    detenido_ = contabilizador.Detenido();
    if (conexionPerdida_) Avisar(contabilizador.Aviso());
}

// Sets not run are left out of the list. Consent is counted by entry and only where the entry was
// really posted.
std::string TProcesoImportacion::TextoResumen() const {
    std::vector<textos::ResultadoDe> v;
    int consentidos = 0;
    for (Conjunto c : OrdenContable()) {
        const auto& r = resultados_[static_cast<size_t>(Indice(c))];
        if (r) v.push_back({Descripcion(c).nombre, *r});
        for (const TAsientoPrevio& a : Asientos(c))
            if (a.conConsentimiento && a.estado == EstadoAsiento::Contabilizado) ++consentidos;
    }
    return textos::Resumen(v, consentidos);
}

// Order matters here: lock, then locked months, then the comparison, then the questions, then
// posting. Checked before the lock, the months and the journal could still change while waiting
// for it.
TResultadoImportacion TProcesoImportacion::Confirmar(const TEleccionesImportacion& elecciones) {
    Ejecucion ejecucion(*this);
    if (!ejecucion) return Fin(Desenlace::Ocupado, false);
    if (estado_ == EstadoLectura::SinLeer) Tomar(elecciones);
    // Flags and counts of an earlier run are dropped, so the result speaks of this run alone.
    conexionPerdida_ = detenido_ = rechazado_ = false;
    resultados_ = {};
    const std::vector<Conjunto> activos = ConjuntosActivos();
    // Another poster into this journal finishes first: what it posted is then found below.
    TCerrojoDiario cerrojo(Datos);
    if (!cerrojo.Tomar(tomadas_.idTipoDiario, tomadas_.codigoDiario, progreso_)) {
        progreso_.Ocultar();
        detenido_ = true;
        Avisar(textos::kEsperaDetenida);
        return Fin(Desenlace::Detenido);
    }
    // The host may have locked a month since the preview.
    TAjustesNomina ahora = ajustes_;
    LeerPeriodos(Datos, ahora);
    const std::vector<std::string> bloqueadas = FechasBloqueadas(ahora, FechasDeConjuntos());
    if (!bloqueadas.empty()) {
        progreso_.Ocultar();
        for (const std::string& aviso : bloqueadas) Avisar(aviso);
        rechazado_ = true;
        return Fin(Desenlace::Rechazado);
    }
    // What the journal already holds is looked up again: another user, or an earlier run of
    // this file, may have posted since the preview.
    Analizar(activos);
    if (Cambiado()) {
        progreso_.Ocultar();
        Avisar(TextoCambiado());
        return Fin(Desenlace::Cambiado);
    }
    // Three entries with lines, one of them in the journal and another unbalanced, give conLineas
    // 3, porContabilizar 2 and descuadrados 1. Entries without lines count nowhere.
    int porContabilizar = 0, conLineas = 0, descuadrados = 0;
    for (Conjunto c : activos)
        for (const TAsientoPrevio& a : Asientos(c)) {
            if (a.lineas == 0) continue;
            ++conLineas;
            if (a.estado == EstadoAsiento::YaEnDiario) continue;
            ++porContabilizar;
            if (a.Descuadrado()) ++descuadrados;
        }
    if (porContabilizar == 0) {
        // The counts say so as a full run would.
        for (Conjunto c : activos) {
            // No posting will fill these results, so they are made here: an entry of 5 lines found
            // in the journal adds 5 to yaEnDiario.
            ResultadoConjunto& r = resultados_[static_cast<size_t>(Indice(c))].emplace();
            for (const TAsientoPrevio& a : Asientos(c)) {
                r.omitidas += a.omitidas;
                if (a.estado == EstadoAsiento::YaEnDiario) r.yaEnDiario += a.lineas;
            }
        }
        Avisar(conLineas == 0 ? textos::kFicheroSinRegistros : textos::kTodoEnDiario);
        TResultadoImportacion r = Fin(Desenlace::NadaQueHacer);
        for (Conjunto c : activos) r.conjuntos[static_cast<size_t>(Indice(c))] = Resultado(c);
        return r;
    }
    // A no, the default button, ends the run before anything is written.
    if (descuadrados > 0 &&
        !Avisar(textos::PreguntaDescuadrados(descuadrados), true, BotonAviso::Cancelar))
        return Fin(Desenlace::Cancelado);
    // Set anew on all active entries, so that a consent from an earlier run does not linger on one
    // that is now in the journal.
    for (Conjunto c : activos)
        for (TAsientoPrevio& a : AsientosDe(c).Lista())
            a.conConsentimiento = a.Descuadrado() && a.estado != EstadoAsiento::YaEnDiario;

    TContabilizador contabilizador(Datos, progreso_, tomadas_.idTipoDiario, ajustes_, DuracionLote);
    contabilizador.Avisos = &avisos_;
    ContabilizarEnOrden(
        contabilizador, activos, "",
        [&](Conjunto c) -> std::optional<int> {
            // Lines of entries already in the journal are included. A value is returned even when
            // it is 0, so an active set is not skipped for being empty and still gets its result.
            int maximo = 0;
            for (const TAsientoPrevio& a : Asientos(c)) maximo += a.lineas;
            return maximo;
        },
        [&](Conjunto c) { Contabilizar(contabilizador, c); });
    std::string aviso;
    if (conexionPerdida_) {
        aviso = contabilizador.Aviso();
    } else if (contabilizador.Terminado()) {
        aviso = textos::kInterrumpido;
    } else if (detenido_) {
        // What was posted before the stop stays posted, so the notice says how many.
        int contabilizadas = 0;
        for (const auto& r : resultados_)
            if (r) contabilizadas += r->contabilizadas;
        aviso = textos::Detenido(contabilizadas);
    } else {
        aviso = textos::kTerminado;
    }
    // Shown before the result is built, because Fin copies the notices.
    Avisar(aviso + TextoResumen());
    std::array<ResultadoConjunto, kConjuntos> r{};
    for (Conjunto c : activos) r[static_cast<size_t>(Indice(c))] = Resultado(c);
    return FinDeContabilizar(contabilizador, r);
}

void TProcesoImportacion::ContabilizarEnOrden(
    TContabilizador& contabilizador, const std::vector<Conjunto>& conjuntos,
    const std::string& titulo, const std::function<std::optional<int>(Conjunto)>& preparar,
    const std::function<void(Conjunto)>& contabilizar) {
    // For each set, `preparar` gives the bar's maximum, or nothing to skip the set, and
    // `contabilizar` then posts it. A set is prepared just before its own posting, so the
    // callbacks may share a buffer.
    try {
        for (Conjunto c : conjuntos) {
            // Asked before preparing, so that a run that is over does no more lookups.
            if (contabilizador.Terminado() || contabilizador.Detenido()) break;
            const std::optional<int> maximo = preparar(c);
            if (!maximo) continue;
            progreso_.EmpiezaConjunto(titulo + Descripcion(c).nombre);
            progreso_.Maximo(*maximo);
            progreso_.BarraVisible(true);
            progreso_.Reanudar();
            progreso_.Mostrar();
            progreso_.ProcesarMensajes();
            // The messages just processed may hold a click on stop, which is obeyed before the
            // set's first entry.
            if (!progreso_.Continuar()) {
                contabilizador.Detener();
                break;
            }
            contabilizar(c);
        }
        // The last batch may still be open and is committed here, after a stop too. On a lost
        // connection there is nothing to commit to; on an exception this line is not reached.
        if (Datos.IBTAsientos.InTransaction() && !contabilizador.SinRemedio())
            Datos.IBTAsientos.Commit();
    } catch (...) {
        progreso_.Ocultar();
        throw;
    }
    progreso_.Ocultar();
    // Copied at the end because the notices and results of the callers read these members, not the
    // poster.
    conexionPerdida_ = contabilizador.SinRemedio();
    detenido_ = contabilizador.Detenido();
}

std::vector<FechaDeAsientos> TProcesoImportacion::FechasDeConjuntos() const {
    std::vector<FechaDeAsientos> v;
    // A set without a date of its own adds nothing, and so is not tested for locked months or for
    // the fiscal year.
    for (Conjunto c : ConjuntosActivos())
        if (const auto& f = FechaDe(tomadas_, c))
            v.push_back({*f, std::string("los asientos de ") + Descripcion(c).nombre});
    return v;
}

bool TProcesoImportacion::Rechazar(const TAjustesNomina& ajustes,
                                   const std::vector<FechaDeAsientos>& fechas,
                                   const TEleccionesImportacion& elecciones) {
    // True means refused. A locked month leaves no choice, while a date outside the fiscal year
    // may be accepted, by the answer given beforehand or by asking.
    const std::vector<std::string> bloqueadas = FechasBloqueadas(ajustes, fechas);
    for (const std::string& aviso : bloqueadas) Avisar(aviso);
    if (bloqueadas.empty()) {
        const std::string pregunta = PreguntaFueraDeEjercicio(ajustes, fechas);
        if (pregunta.empty()) return false;
        if (elecciones.fueraDeEjercicio ? *elecciones.fueraDeEjercicio
                                        : Avisar(pregunta, true, BotonAviso::Cancelar))
            return false;
        // A no given beforehand has shown nothing yet, so the reason is told as a plain notice. A
        // no to the question needs none, as its text was already shown.
        if (elecciones.fueraDeEjercicio) Avisar(PreguntaFueraDeEjercicio(ajustes, fechas, false));
    }
    rechazado_ = true;
    return true;
}

// ------------------------------------------------------------------------ a changed file

std::string TProcesoImportacion::TextoCambiado() const {
    std::vector<textos::Diferencia> v;
    for (const DescripcionConjunto& d : Conjuntos()) {
        textos::Diferencia dif{d.nombre, {}, {}};
        // A payment posted as one entry for every employee is named alike on both sides.
        const bool pago = d.pago && ajustes_.De(d.id).unAsiento != 0;
        auto empleado = [&](const std::string& e) { return pago ? std::string(d.nombre) : e; };
        for (const TAsientoDiario& a : cambiados_)
            if (a.conjunto == d.id)
                dif.enDiario.push_back(textos::DescribirAsiento(
                    empleado(a.empleado), a.numero, a.debe, a.haber, Datos.NumDecimales));
        // A set with no differing entry in the journal is left out, even when the file has entries
        // of it still to post.
        if (dif.enDiario.empty()) continue;
        // The file's side lists entries with lines that the journal does not hold as they are;
        // those found there are no difference.
        for (const TAsientoPrevio& a : Asientos(d.id))
            if (a.lineas > 0 && a.estado != EstadoAsiento::YaEnDiario)
                dif.enFichero.push_back(textos::DescribirAsiento(
                    empleado(a.empleado), a.numero, a.debe, a.haber, Datos.NumDecimales));
        v.push_back(std::move(dif));
    }
    return textos::FicheroCambiado(v, identidad::Describir(tomadas_));
}

bool TProcesoImportacion::HayQueAnular() const {
    // A changed file has entries of its earlier content in the journal, and those must be taken
    // back before the new ones can be posted.
    if (Cambiado()) return true;
    for (const TAsientosConjunto& asientos : asientos_)
        for (const TAsientoPrevio& a : asientos.Lista())
            if (a.estado == EstadoAsiento::YaEnDiario || a.estado == EstadoAsiento::Contabilizado)
                return true;
    return false;
}
