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
#include "import/RegistroNomina.h"
#include "platform/Banderas.h"
#include "platform/Seams.h"
#include "platform/db/Error.h"
#include "platform/text/Ansi.h"
#include "platform/text/Formato.h"

using platform::data::DataSetState;

void TProgresoImportacion::ProcesarMensajes() {
    platform::ui::ProcessMessages();
}

std::string NombreFicheroTraspaso(const std::string& ruta) {
    std::error_code ec;
    if (ruta.empty() || !std::filesystem::is_regular_file(ruta, ec)) return std::string();
    return std::filesystem::path(ruta).filename().string();
}

TProcesoImportacion::TProcesoImportacion(TDatos& datos, TProgresoImportacion& progreso)
    : Datos(datos), progreso_(progreso), buscador_(std::make_unique<TBuscador>(datos)) {}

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

void TProcesoImportacion::Tomar(const TEleccionesImportacion& elecciones) {
    tomadas_ = elecciones;
    if (tomadas_.rutaFichero.empty()) tomadas_.rutaFichero = NombreFicheroTraspaso(tomadas_.ruta);
    CargarConfiguracion();
}

std::vector<Conjunto> TProcesoImportacion::ConjuntosActivos() const {
    std::vector<Conjunto> v;
    for (Conjunto c : OrdenContable())
        if (Querido(c)) v.push_back(c);
    return v;
}

// ---------------------------------------------------------------------------------- reading

bool TProcesoImportacion::Previsualizar(const TEleccionesImportacion& elecciones) {
    if (enEjecucion_) return false;
    Ejecucion ejecucion(*this);
    Tomar(elecciones);
    totales_ = {};
    rechazado_ = false;
    const std::vector<std::string> fallos = ComprobarPrevisualizar(ajustes_, tomadas_);
    for (const std::string& f : fallos) MostrarAviso(f);
    if (!fallos.empty()) return false;
    if (Rechazar(ajustes_, FechasDeConjuntos(), tomadas_)) return false;
    Datos.NumDecimales = *ajustes_.numDecimales;
    EnProceso = true;
    try {
        Leer();
    } catch (...) {
        EnProceso = false;
        throw;
    }
    EnProceso = false;
    return true;
}

void TProcesoImportacion::LeerFicheroNominas(const TEleccionesImportacion& elecciones) {
    Ejecucion ejecucion(*this);
    if (!ejecucion) return;
    Tomar(elecciones);
    Leer();
}

void TProcesoImportacion::VaciarLectura() {
    for (const DescripcionConjunto& d : Conjuntos()) {
        TmqRxMemoryData& set = Datos.*(d.datos);
        set.Close();
        set.Open();
    }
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
    TLectorFichero lector;
    if (!lector.Abrir(tomadas_.ruta)) {
        estado_ = lector.Estado();
        bytesIncompletos_ = lector.BytesIncompletos();
        MostrarAviso(lector.Aviso());
        return;
    }
    Datos.RxImportacionNominas.DisableControls();
    ContinuarProceso = true;
    // One step of the bar per record.
    progreso_.BarraVisible(true);
    progreso_.Maximo(static_cast<int>(std::min<uint64_t>(lector.Registros(), INT32_MAX)));
    progreso_.Mostrar();
    estado_ = EstadoLectura::Terminada;
    TConstructorAsientos constructor(Datos, *buscador_, ajustes_, tomadas_, totales_, progreso_,
                                     incidencias_);
    std::string avisoFallo;
    try {
        int32_t ordinal = 0;
        std::string registro;
        while (lector.Siguiente(registro)) {
            ProcesarOApartar(constructor, registro, ordinal);
            progreso_.Avanzar();
            if (!ContinuarProceso) {
                estado_ = EstadoLectura::Detenida;
                break;
            }
        }
        if (estado_ == EstadoLectura::Terminada &&
            (lector.Estado() != EstadoLectura::Terminada || !lector.ComprobarFinal())) {
            estado_ = EstadoLectura::Fallida;
            avisoFallo = lector.Aviso();
        }
        if (estado_ == EstadoLectura::Terminada) constructor.CerrarPagosUnicos();
    } catch (...) {
        estado_ = EstadoLectura::Fallida;
        Datos.RxImportacionNominas.EnableControls();
        progreso_.Ocultar();
        throw;
    }
    Datos.RxImportacionNominas.EnableControls();
    progreso_.Ocultar();
    if (!avisoFallo.empty()) MostrarAviso(avisoFallo);
    if (estado_ != EstadoLectura::Terminada) return;
    Analizar(ConjuntosActivos());
    if (lector.Registros() == 0) {
        MostrarAviso(textos::kFicheroSinRegistros);
        return;
    }
    std::string analisis = TextoAnalisis();
    if (Cambiado()) analisis = TextoCambiado() + (analisis.empty() ? "" : "\t\n" + analisis);
    const std::string aviso = textos::FinLectura(incidencias_, analisis);
    if (!aviso.empty()) MostrarAviso(aviso);
}

void TProcesoImportacion::ProcesarOApartar(TConstructorAsientos& constructor,
                                           const std::string& registro, int32_t& ordinal) {
    try {
        constructor.SiguienteAsiento();
        ++ordinal;
        constructor.ProcesarRegistro(registro, ordinal);
    } catch (const std::exception& e) {
        for (const DescripcionConjunto& d : Conjuntos()) {
            TmqRxMemoryData& set = Datos.*(d.datos);
            if (set.State() == DataSetState::Insert || set.State() == DataSetState::Edit)
                set.Cancel();
        }
        incidencias_.omitidos.push_back(
            {ordinal, registro.substr(registro::kNumeroSSocial, registro::kLongNumeroSSocial),
             e.what()});
    }
}

void TProcesoImportacion::Analizar(const std::vector<Conjunto>& conjuntos) {
    std::vector<TCotejoDiario::Conjunto> v;
    for (Conjunto c : conjuntos) v.push_back({c, &DatosDe(Datos, c), &AsientosDe(c)});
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
    static const ResultadoConjunto vacio;
    const auto& r = resultados_[static_cast<size_t>(Indice(c))];
    return r ? *r : vacio;
}

const ResultadoConjunto& TProcesoImportacion::Resultado(const TmqRxMemoryData& conjunto) const {
    static const ResultadoConjunto vacio;
    const std::optional<Conjunto> c = ConjuntoDe(Datos, conjunto);
    return c ? Resultado(*c) : vacio;
}

const std::vector<TAsientoPrevio>& TProcesoImportacion::Asientos(Conjunto c) const {
    return asientos_[static_cast<size_t>(Indice(c))].Lista();
}

const std::vector<TAsientoPrevio>& TProcesoImportacion::Asientos(
    const TmqRxMemoryData& conjunto) const {
    static const std::vector<TAsientoPrevio> vacio;
    const std::optional<Conjunto> c = ConjuntoDe(Datos, conjunto);
    return c ? Asientos(*c) : vacio;
}

const TAsientoPrevio* TProcesoImportacion::AsientoDe(const TmqRxMemoryData& conjunto, int32_t tipox,
                                                     int32_t numero) const {
    const std::optional<Conjunto> c = ConjuntoDe(Datos, conjunto);
    return c ? asientos_[static_cast<size_t>(Indice(*c))].De(tipox, numero) : nullptr;
}

int TProcesoImportacion::Descuadrados() const {
    int n = 0;
    for (const TAsientosConjunto& asientos : asientos_)
        for (const TAsientoPrevio& a : asientos.Lista())
            if (a.Descuadrado() && a.estado != EstadoAsiento::YaEnDiario) ++n;
    return n;
}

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

const char* TProcesoImportacion::NombreConjunto(const TmqRxMemoryData& set) const {
    const std::optional<Conjunto> c = ConjuntoDe(Datos, set);
    return Descripcion(c.value_or(Conjunto::PagoNomina)).nombre;
}

// ---------------------------------------------------------------------------------- posting

void TProcesoImportacion::Contabilizar(TContabilizador& contabilizador, Conjunto c) {
    std::optional<ResultadoConjunto>& r = resultados_[static_cast<size_t>(Indice(c))];
    r = ResultadoConjunto{};
    EnProceso = true;
    try {
        contabilizador.Contabilizar(c, AsientosDe(c), *r);
    } catch (...) {
        EnProceso = false;
        throw;
    }
    EnProceso = false;
}

void TProcesoImportacion::ContabilizarConjunto(Conjunto c,
                                               const TEleccionesImportacion& elecciones) {
    Ejecucion e(*this);
    if (!e) return;
    if (estado_ == EstadoLectura::SinLeer) Tomar(elecciones);
    TCerrojoDiario cerrojo(Datos);
    if (!cerrojo.Tomar(tomadas_.idTipoDiario, tomadas_.codigoDiario, progreso_)) {
        progreso_.Ocultar();
        detenido_ = true;
        MostrarAviso(textos::kEsperaDetenida);
        return;
    }
    Analizar({c});
    TContabilizador contabilizador(Datos, progreso_, tomadas_.idTipoDiario, ajustes_, DuracionLote);
    Contabilizar(contabilizador, c);
    conexionPerdida_ = contabilizador.SinRemedio();
    detenido_ = contabilizador.Detenido();
    if (conexionPerdida_) MostrarAviso(contabilizador.Aviso());
}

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

bool TProcesoImportacion::Confirmar(const TEleccionesImportacion& elecciones) {
    Ejecucion ejecucion(*this);
    if (!ejecucion) return false;
    if (estado_ == EstadoLectura::SinLeer) Tomar(elecciones);
    conexionPerdida_ = detenido_ = rechazado_ = false;
    resultados_ = {};
    const std::vector<Conjunto> activos = ConjuntosActivos();
    for (Conjunto c : activos)
        if (!DatosDe(Datos, c).Active()) DatosDe(Datos, c).Open();
    // Another poster into this journal finishes first: what it posted is then found below.
    TCerrojoDiario cerrojo(Datos);
    if (!cerrojo.Tomar(tomadas_.idTipoDiario, tomadas_.codigoDiario, progreso_)) {
        progreso_.Ocultar();
        detenido_ = true;
        MostrarAviso(textos::kEsperaDetenida);
        return true;
    }
    // The host may have locked a month since the preview.
    TAjustesNomina ahora = ajustes_;
    LeerPeriodos(Datos, ahora);
    const std::vector<std::string> bloqueadas = FechasBloqueadas(ahora, FechasDeConjuntos());
    if (!bloqueadas.empty()) {
        progreso_.Ocultar();
        for (const std::string& aviso : bloqueadas) MostrarAviso(aviso);
        rechazado_ = true;
        return true;
    }
    // What the journal already holds is looked up again: another user, or an earlier run of
    // this file, may have posted since the preview.
    Analizar(activos);
    if (Cambiado()) {
        progreso_.Ocultar();
        MostrarAviso(TextoCambiado());
        return true;
    }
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
            ResultadoConjunto& r = resultados_[static_cast<size_t>(Indice(c))].emplace();
            for (const TAsientoPrevio& a : Asientos(c)) {
                r.omitidas += a.omitidas;
                if (a.estado == EstadoAsiento::YaEnDiario) r.yaEnDiario += a.lineas;
            }
        }
        MostrarAviso(conLineas == 0 ? textos::kFicheroSinRegistros : textos::kTodoEnDiario);
        return true;
    }
    if (descuadrados > 0 &&
        !MostrarAviso(textos::PreguntaDescuadrados(descuadrados), true, BotonAviso::Cancelar))
        return true;
    for (Conjunto c : activos)
        for (TAsientoPrevio& a : AsientosDe(c).Lista())
            a.conConsentimiento = a.Descuadrado() && a.estado != EstadoAsiento::YaEnDiario;

    TContabilizador contabilizador(Datos, progreso_, tomadas_.idTipoDiario, ajustes_, DuracionLote);
    ContabilizarEnOrden(
        contabilizador, activos, "",
        [&](Conjunto c) -> std::optional<int> {
            int maximo = 0;
            for (const TAsientoPrevio& a : Asientos(c)) maximo += a.lineas;
            return maximo;
        },
        [&](Conjunto c) {
            DatosDe(Datos, c).First();
            Contabilizar(contabilizador, c);
        });
    std::string aviso;
    if (conexionPerdida_) {
        aviso = contabilizador.Aviso();
    } else if (contabilizador.Terminado()) {
        aviso = textos::kInterrumpido;
    } else if (detenido_) {
        int contabilizadas = 0;
        for (const auto& r : resultados_)
            if (r) contabilizadas += r->contabilizadas;
        aviso = textos::Detenido(contabilizadas);
    } else {
        aviso = textos::kTerminado;
    }
    MostrarAviso(aviso + TextoResumen());
    return true;
}

void TProcesoImportacion::ContabilizarEnOrden(
    TContabilizador& contabilizador, const std::vector<Conjunto>& conjuntos,
    const std::string& titulo, const std::function<std::optional<int>(Conjunto)>& preparar,
    const std::function<void(Conjunto)>& contabilizar) {
    try {
        for (Conjunto c : conjuntos) {
            if (contabilizador.Terminado() || contabilizador.Detenido()) break;
            const std::optional<int> maximo = preparar(c);
            if (!maximo) continue;
            progreso_.Conjunto(titulo + Descripcion(c).nombre);
            progreso_.Maximo(*maximo);
            progreso_.BarraVisible(true);
            ContinuarProceso = true;
            progreso_.Mostrar();
            progreso_.ProcesarMensajes();
            if (!ContinuarProceso) {
                contabilizador.Detener();
                break;
            }
            EnProceso = true;
            try {
                contabilizar(c);
            } catch (...) {
                EnProceso = false;
                throw;
            }
            EnProceso = false;
        }
        if (Datos.IBTAsientos.InTransaction() && !contabilizador.SinRemedio())
            Datos.IBTAsientos.Commit();
    } catch (...) {
        progreso_.Ocultar();
        throw;
    }
    progreso_.Ocultar();
    conexionPerdida_ = contabilizador.SinRemedio();
    detenido_ = contabilizador.Detenido();
}

std::vector<FechaDeAsientos> TProcesoImportacion::FechasDeConjuntos() const {
    std::vector<FechaDeAsientos> v;
    for (Conjunto c : ConjuntosActivos())
        if (const auto& f = FechaDe(tomadas_, c))
            v.push_back({*f, std::string("los asientos de ") + Descripcion(c).nombre});
    return v;
}

bool TProcesoImportacion::Rechazar(const TAjustesNomina& ajustes,
                                   const std::vector<FechaDeAsientos>& fechas,
                                   const TEleccionesImportacion& elecciones) {
    const std::vector<std::string> bloqueadas = FechasBloqueadas(ajustes, fechas);
    for (const std::string& aviso : bloqueadas) MostrarAviso(aviso);
    if (bloqueadas.empty()) {
        const std::string pregunta = PreguntaFueraDeEjercicio(ajustes, fechas);
        if (pregunta.empty()) return false;
        if (elecciones.fueraDeEjercicio ? *elecciones.fueraDeEjercicio
                                        : MostrarAviso(pregunta, true, BotonAviso::Cancelar))
            return false;
        if (elecciones.fueraDeEjercicio)
            MostrarAviso(PreguntaFueraDeEjercicio(ajustes, fechas, false));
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
        const bool pago = (d.id == Conjunto::PagoNomina && ajustes_.unAsientoNomina != 0) ||
                          (d.id == Conjunto::PagoSSocial && ajustes_.unAsientoSSocial != 0);
        auto empleado = [&](const std::string& e) { return pago ? std::string(d.nombre) : e; };
        for (const TAsientoDiario& a : cambiados_)
            if (a.conjunto == d.id)
                dif.enDiario.push_back(textos::DescribirAsiento(
                    empleado(a.empleado), a.numero, a.debe, a.haber, Datos.NumDecimales));
        if (dif.enDiario.empty()) continue;
        for (const TAsientoPrevio& a : Asientos(d.id))
            if (a.lineas > 0 && a.estado != EstadoAsiento::YaEnDiario)
                dif.enFichero.push_back(textos::DescribirAsiento(
                    empleado(a.empleado), a.numero, a.debe, a.haber, Datos.NumDecimales));
        v.push_back(std::move(dif));
    }
    return textos::FicheroCambiado(v, identidad::Describir(tomadas_));
}

bool TProcesoImportacion::HayQueAnular() const {
    if (Cambiado()) return true;
    for (const TAsientosConjunto& asientos : asientos_)
        for (const TAsientoPrevio& a : asientos.Lista())
            if (a.estado == EstadoAsiento::YaEnDiario || a.estado == EstadoAsiento::Contabilizado)
                return true;
    return false;
}
