#include "import/ProcesoImportacion.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <thread>
#include <unordered_map>

#include "data/LibroIrpf.h"
#include "data/ModuloDatos.h"
#include "import/Banderas.h"
#include "import/RegistroNomina.h"
#include "platform/Seams.h"
#include "platform/db/Error.h"
#include "platform/text/Ansi.h"
#include "platform/text/Formato.h"

using platform::data::DataSetState;
using platform::data::DateTime;
namespace {

bool Ascii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// Plain ASCII is the same in both encodings: the converter is opened only for other texts.
std::string AnsiToUtf8(const std::string& s) {
    return Ascii(s) ? s : platform::text::AnsiToUtf8(s);
}
std::string Utf8ToAnsi(const std::string& s) {
    return Ascii(s) ? s : platform::text::Utf8ToAnsi(s);
}

std::string Escapado(unsigned char c) {
    char b[8];
    std::snprintf(b, sizeof b, "\\x%02X", c);
    return b;
}

// Bytes from the file as text a message can show: Windows-1252 letters as such, and control
// bytes or bytes that are no Windows-1252 character as \xNN, so that a NUL neither cuts nor
// corrupts the line.
std::string AnsiLegible(std::string_view ansi) {
    bool corriente = true;
    for (unsigned char c : ansi) corriente = corriente && c >= 0x20 && c < 0x7F;
    if (corriente) return std::string(ansi);
    std::string r;
    for (unsigned char c : ansi) {
        if (c >= 0x20 && c < 0x7F) {
            r += static_cast<char>(c);
            continue;
        }
        const std::string u =
            c >= 0x80 ? platform::text::AnsiToUtf8(std::string_view(reinterpret_cast<char*>(&c), 1))
                      : std::string();
        r += u.empty() || u == "?" ? Escapado(c) : u;
    }
    return r;
}

// An error's text (UTF-8, though it may quote file bytes as they stand) on one readable line.
std::string Utf8Legible(std::string_view s) {
    std::string r;
    for (size_t i = 0; i < s.size();) {
        const unsigned char c = static_cast<unsigned char>(s[i]);
        if (c == '\n' || c == '\t' || c == '\r') {
            r += ' ';
            ++i;
            continue;
        }
        if (c < 0x80) {
            r += c < 0x20 || c == 0x7F ? Escapado(c) : std::string(1, static_cast<char>(c));
            ++i;
            continue;
        }
        const size_t largo = c >= 0xF0 && c < 0xF5   ? 4
                             : c >= 0xE0             ? 3
                             : c >= 0xC2 && c < 0xE0 ? 2
                                                     : 0;
        bool valido = largo > 0 && c < 0xF5 && i + largo <= s.size();
        for (size_t k = 1; valido && k < largo; ++k)
            valido = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (valido) {
            r.append(s.substr(i, largo));
            i += largo;
        } else {
            r += AnsiLegible(s.substr(i, 1));
            ++i;
        }
    }
    return r;
}

// A field by name, remembered per set and name while the set keeps its layout.
platform::data::Field& Campo(platform::data::DataSet& ds, const char* nombre) {
    struct Clave {
        const platform::data::DataSet* ds;
        const char* nombre;
        bool operator==(const Clave&) const = default;
    };
    struct Hash {
        size_t operator()(const Clave& c) const {
            return std::hash<const void*>()(c.ds) * 31 + std::hash<const void*>()(c.nombre);
        }
    };
    struct Recuerdo {
        uint64_t layout = 0;
        platform::data::Field* campo = nullptr;
        std::string nombre;  // the text behind the pointer when it was remembered
    };
    thread_local std::unordered_map<Clave, Recuerdo, Hash> recordados;
    // Sets of earlier module calls are gone: start afresh rather than grow without end.
    if (recordados.size() > 4096) recordados.clear();
    Recuerdo& r = recordados[Clave{&ds, nombre}];
    if (r.campo && r.layout == ds.Layout() && r.nombre == nombre) return *r.campo;
    platform::data::Field& f = ds.FieldByName(nombre);
    r = Recuerdo{ds.Layout(), &f, nombre};
    return f;
}

}  // namespace

void TProgresoImportacion::ProcesarMensajes() {
    platform::ui::ProcessMessages();
}

// Marks the process busy for the length of a run; a run inside a run is refused.
class TProcesoImportacion::Ejecucion {
  public:
    explicit Ejecucion(TProcesoImportacion& p) : p_(p), propia_(!p.enEjecucion_) {
        p_.enEjecucion_ = true;
    }
    ~Ejecucion() {
        if (propia_) p_.enEjecucion_ = false;
    }
    explicit operator bool() const { return propia_; }

  private:
    TProcesoImportacion& p_;
    bool propia_;
};

// The data file being read, closed on every way out, and the layout found in it.
class TProcesoImportacion::FicheroDatos {
  public:
    FicheroDatos() = default;
    FicheroDatos(const FicheroDatos&) = delete;
    FicheroDatos& operator=(const FicheroDatos&) = delete;
    ~FicheroDatos() {
        if (fd >= 0) ::close(fd);
    }
    uint64_t Tamano() const { return static_cast<uint64_t>(st.st_size); }

    int fd = -1;
    struct stat st {};
    registro::Disposicion disposicion;
};

namespace {

// The four entry sets a reading fills.
std::array<platform::data::DataSet*, 4> ConjuntosDe(TDatos& datos) {
    return {&datos.RxImportacionNominas, &datos.RxImportacionApuntesSS, &datos.RxPagoSSocial,
            &datos.RxPagoNomina};
}

// Reads up to n bytes at an offset, retrying short reads; -1 on error.
ssize_t LeerEn(int fd, char* buf, size_t n, uint64_t posicion) {
    size_t total = 0;
    while (total < n) {
        ssize_t r = ::pread(fd, buf + total, n - total, static_cast<off_t>(posicion + total));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        total += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(total);
}

std::string NoEsFichero(mode_t modo) {
    const char* clase = S_ISDIR(modo)    ? "es una carpeta, no un fichero"
                        : S_ISFIFO(modo) ? "es una tubería con nombre, no un fichero"
                        : S_ISCHR(modo) || S_ISBLK(modo) ? "es un dispositivo, no un fichero"
                        : S_ISSOCK(modo)                 ? "es un socket, no un fichero"
                                                         : "no es un fichero corriente";
    return std::string("La ruta del fichero de datos ") + clase +
           ". Revise la ruta y nombre del fichero.";
}

double Cien(int32_t centimos) {
    return centimos / 100.0;
}

void CancelarSiEditando(platform::data::DataSet& ds) {
    if (ds.State() == DataSetState::Insert || ds.State() == DataSetState::Edit) ds.Cancel();
}

}  // namespace

TEleccionesTomadas TEleccionesTomadas::De(const TEleccionesImportacion& e) {
    TEleccionesTomadas t;
    t.codigoDiario = e.CodigoDiario();
    t.idTipoDiario = e.IdTipoDiario();
    t.ruta = e.Ruta();
    t.rutaFichero = e.RutaFichero();
    t.mes = e.Mes();
    t.fechaNominas = e.FechaNominas();
    t.fechaSSocial = e.FechaSSocial();
    t.fechaPagoNomina = e.FechaPagoNomina();
    t.fechaPagoSSocial = e.FechaPagoSSocial();
    return t;
}

TProcesoImportacion::TProcesoImportacion(TDatos& datos, TEleccionesImportacion& elecciones,
                                         TProgresoImportacion& progreso)
    : Datos(datos), elecciones_(elecciones), progreso_(progreso) {}

TProcesoImportacion::~TProcesoImportacion() = default;

int32_t TProcesoImportacion::Ajuste(const char* columna) {
    if (!Datos.qEmpresaOrigen.Active()) Datos.qEmpresaOrigen.Open();
    const platform::data::Field& f = Campo(Datos.qEmpresaOrigen, columna);
    return f.IsNull() ? 0 : f.AsInteger();
}

std::string TProcesoImportacion::AjusteTexto(const char* columna) {
    if (!Datos.qEmpresaOrigen.Active()) Datos.qEmpresaOrigen.Open();
    return Campo(Datos.qEmpresaOrigen, columna).AsString();
}

void TProcesoImportacion::CargarConfiguracion() {
    Datos.qEmpresaOrigen.Close();
    Datos.qEmpresaOrigen.Open();
    CodConceptoNomina = AjusteTexto("NOMINA_CODCONCEPNO_EMP");
    NomConceptoNomina = AjusteTexto("NOMINA_NOMCONCEPNO_EMP");
    CodConceptoSS = AjusteTexto("NOMINA_CODCONCEPSS_EMP");
    NomConceptoSS = AjusteTexto("NOMINA_NOMCONCEPSS_EMP");
    CodConceptoPagoSS = AjusteTexto("NOMINA_CODCONCEPPAGOSS_EMP");
    NomConceptoPagoSS = AjusteTexto("NOMINA_NOMCONCEPPAGOSS_EMP");
    CtaBancoPagoSS = AjusteTexto("NOMINA_CTABANCOSS_EMP");
    CodConceptoPagoNomina = AjusteTexto("NOMINA_CODCONCEPPAGONO_EMP");
    NomConceptoPagoNomina = AjusteTexto("NOMINA_NOMCONCEPPAGONO_EMP");
    CtaBancoPagoNomina = AjusteTexto("NOMINA_CTABANCONO_EMP");
    ConPagoNomina = Ajuste("NOMINA_PAGONO_EMP") == 1;
    ConPagoSSocial = Ajuste("NOMINA_PAGOSS_EMP") == 1;
}

int32_t TProcesoImportacion::ResolverTipoDiario(const std::string& codigoAnsi) {
    Datos.Consultas.Close();
    Datos.Consultas.SetSql(
        "SELECT IDTIPODIARIO_TDIA, CODIGO_TDIA FROM TIPODIARIO WHERE CODIGO_TDIA = :CODIGO");
    Datos.Consultas.ParamByName("CODIGO").SetAsString(codigoAnsi);
    Datos.Consultas.Open();
    int32_t id =
        Datos.Consultas.IsEmpty() ? 0 : Campo(Datos.Consultas, "IDTIPODIARIO_TDIA").AsInteger();
    Datos.Consultas.Close();
    return id;
}

namespace {

// A check's message with the items it found missing, each on a line of its own.
std::string ConFaltas(std::string mensaje, const std::vector<std::string>& faltan) {
    if (faltan.empty()) return mensaje;
    mensaje += "\t\nFalta:";
    for (const std::string& f : faltan) mensaje += "\t\n  - " + f;
    return mensaje;
}

}  // namespace

bool TProcesoImportacion::ComprobarDatosPrevisualizar() {
    const TEleccionesTomadas& t = tomadas_;
    // Every amount is rounded to this number when posted: without it the entries would not
    // balance in the journal.
    if (!Datos.qEmpresaOrigen.Active()) Datos.qEmpresaOrigen.Open();
    const platform::data::Field& decimales = Campo(Datos.qEmpresaOrigen, "NUMDECIMALES_EMP");
    if (decimales.IsNull() || decimales.AsInteger() < 0 || decimales.AsInteger() > 4) {
        MostrarAviso(
            "El número de decimales de la empresa (NUMDECIMALES_EMP) " +
            std::string(decimales.IsNull() ? "no tiene valor"
                                           : "vale " + std::to_string(decimales.AsInteger())) +
            ".\t\nDebe estar entre 0 y 4: corríjalo en la ficha de la empresa antes de importar "
            "las nóminas.");
        return false;
    }
    Datos.NumDecimales = decimales.AsInteger();

    std::vector<std::string> faltan;
    if (t.codigoDiario.empty())
        faltan.push_back("Diario de traspaso");
    else if (t.idTipoDiario == 0)
        faltan.push_back("Diario de traspaso: no hay ningún diario con el código " +
                         t.codigoDiario);
    if (platform::text::Trim(t.mes).empty()) faltan.push_back("Mes de la nomina");
    if (t.ruta.empty()) faltan.push_back("Ruta del fichero");
    if (CodConceptoNomina.empty()) faltan.push_back("Concepto de las Nominas (Selección Datos)");
    if (CodConceptoSS.empty()) faltan.push_back("Concepto de la S. Social (Selección Datos)");
    if (!t.fechaNominas) faltan.push_back("Fecha del Asiento de la pestaña Nominas");
    if (!t.fechaSSocial) faltan.push_back("Fecha del Asiento de la pestaña S. Social");
    if (!faltan.empty()) {
        MostrarAviso(
            ConFaltas("Compruebe que tiene configurados todos los datos: \t\nDiaro de traspaso, "
                      "Mes de la nomina, y ruta del fichero.\t\nY en las pestañas Nominas y "
                      "S.Social compruebe las fecha del Asiento.",
                      faltan));
        return false;
    }
    bool correcto = true;
    auto pestana = [&](const char* ajuste, const std::string& concepto, const std::string& banco,
                       const std::optional<DateTime>& fecha, const char* nombre,
                       const char* mensaje) {
        if (Ajuste(ajuste) != 1) return;
        std::vector<std::string> f;
        if (concepto.empty())
            f.push_back(std::string("Concepto del ") + nombre + " (Selección Datos)");
        if (banco.empty())
            f.push_back(std::string("Cuenta del banco del ") + nombre + " (Selección Datos)");
        if (!fecha) f.push_back(std::string("Fecha del Asiento de la pestaña ") + nombre);
        if (f.empty()) return;
        MostrarAviso(ConFaltas(mensaje, f));
        correcto = false;
    };
    pestana("NOMINA_PAGOSS_EMP", CodConceptoPagoSS, CtaBancoPagoSS, t.fechaPagoSSocial,
            "Pago S.Social", "Compruebe los datos de la pestaña Pago S.Social.");
    pestana("NOMINA_PAGONO_EMP", CodConceptoPagoNomina, CtaBancoPagoNomina, t.fechaPagoNomina,
            "Pago Nominas", "Compruebe los datos de la pestaña Pago Nomina.");
    return correcto;
}

bool TProcesoImportacion::Previsualizar() {
    if (enEjecucion_) return false;
    tomadas_ = TEleccionesTomadas::De(elecciones_);
    Datos.qEmpresaOrigen.Close();
    Datos.qEmpresaOrigen.Open();
    TotalDebeNominas = TotalHaberNominas = TotalDebeSSocial = TotalHaberSSocial = 0;
    TotalDebePagoNomina = TotalHaberPagoNomina = TotalDebePagoSSocial = TotalHaberPagoSSocial = 0;
    if (!ComprobarDatosPrevisualizar()) return false;
    EnProceso = true;
    previsualizando_ = true;
    try {
        LeerFicheroNominas();
    } catch (...) {
        EnProceso = previsualizando_ = false;
        throw;
    }
    EnProceso = previsualizando_ = false;
    return true;
}

void TProcesoImportacion::LeerFicheroNominas() {
    Ejecucion ejecucion(*this);
    if (!ejecucion) return;

    // Previsualizar took the choices before its checks; a reading on its own takes them here.
    if (!previsualizando_) tomadas_ = TEleccionesTomadas::De(elecciones_);
    VaciarLectura();
    FicheroDatos fichero;
    if (!AbrirFicheroDatos(tomadas_.ruta, fichero) || !ReconocerDisposicion(fichero)) return;
    PrepararLectura();
    std::string avisoFallo;
    try {
        LeerRegistros(fichero, avisoFallo);
        if (estado_ == EstadoLectura::Terminada) CerrarPagosUnicos();
    } catch (...) {
        CierrePagos.clear();
        estado_ = EstadoLectura::Fallida;
        Datos.RxImportacionNominas.EnableControls();
        progreso_.Ocultar();
        throw;
    }
    Datos.RxImportacionNominas.EnableControls();
    progreso_.Ocultar();
    if (!avisoFallo.empty()) MostrarAviso(avisoFallo);
    asientos_.clear();
    if (estado_ == EstadoLectura::Terminada) Analizar(ConjuntosActivos());
    AvisoFinLectura();
}

void TProcesoImportacion::VaciarLectura() {
    for (platform::data::DataSet* ds : ConjuntosDe(Datos)) {
        ds->Close();
        ds->Open();
    }
    omitidos_.clear();
    ausentes_.clear();
    sentencias_ = 0;
    bytesIncompletos_ = 0;
    cuentaUnicaSinDatos_ = false;
}

bool TProcesoImportacion::AbrirFicheroDatos(const std::string& ruta, FicheroDatos& fichero) {
    std::error_code ec;
    if (ruta.empty() || !std::filesystem::exists(ruta, ec)) {
        estado_ = EstadoLectura::NoEncontrado;
        MostrarAviso("El fichero de datos no Existe. Revise la ruta y nombre del fichero.");
        return false;
    }
    // A pipe would block the open and a device never ends: only regular files are read. The
    // open does not wait either, should the path become a pipe after this look.
    struct stat& st = fichero.st;
    if (::stat(ruta.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        estado_ = EstadoLectura::Fallida;
        MostrarAviso(NoEsFichero(st.st_mode));
        return false;
    }
    fichero.fd = ::open(ruta.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fichero.fd < 0 || ::fstat(fichero.fd, &st) != 0) {
        estado_ = EstadoLectura::Fallida;
        MostrarAviso(std::string("No se puede abrir el fichero de datos: ") + std::strerror(errno));
        return false;
    }
    if (!S_ISREG(st.st_mode)) {
        estado_ = EstadoLectura::Fallida;
        MostrarAviso(NoEsFichero(st.st_mode));
        return false;
    }
    return true;
}

bool TProcesoImportacion::ReconocerDisposicion(FicheroDatos& fichero) {
    int errorLectura = 0;
    registro::FalloDisposicion fallo;
    const std::optional<registro::Disposicion> disposicion = registro::DetectarDisposicion(
        fichero.Tamano(),
        [&](uint64_t posicion, char* destino, size_t n) {
            const ssize_t r = LeerEn(fichero.fd, destino, n, posicion);
            if (r < 0) errorLectura = errno;
            return r < 0 ? size_t{0} : static_cast<size_t>(r);
        },
        fallo);
    if (errorLectura) {
        estado_ = EstadoLectura::Fallida;
        MostrarAviso(std::string("No se puede abrir el fichero de datos: ") +
                     std::strerror(errorLectura));
        return false;
    }
    if (!disposicion) {
        estado_ = EstadoLectura::Fallida;
        bytesIncompletos_ = fallo.restoNoVacio;
        MostrarAviso("No se puede leer el fichero de datos: " + fallo.motivo +
                     ".\t\nNo se ha leído ningún registro; revise el fichero que ha dejado el "
                     "programa de nóminas.");
        return false;
    }
    fichero.disposicion = *disposicion;
    return true;
}

void TProcesoImportacion::PrepararLectura() {
    if (EnProceso) {
        Datos.qEmpresaOrigen.Close();
        Datos.qEmpresaOrigen.Open();
    }
    mesAnsi_ = Utf8ToAnsi(tomadas_.mes);
    rutaFicheroAnsi_ = Utf8ToAnsi(tomadas_.rutaFichero);

    Datos.RxImportacionNominas.DisableControls();
    ContinuarProceso = true;
    NumeroAsiento0 = NumeroAsiento1 = 0;
    progreso_.BarraVisible(false);
    progreso_.Mostrar();
    TotalDebeNominas = TotalHaberNominas = TotalDebeSSocial = TotalHaberSSocial = 0;
    TotalDebePagoNomina = TotalHaberPagoNomina = TotalDebePagoSSocial = TotalHaberPagoSSocial = 0;
    ContadorSSocial = ContadorPagoNomina = ContadorPagoSSocial = 0;
    PrimerPagoNomina = PrimerPagoSSocial = "S";
    CierrePagos.clear();
    TotalPagoNomina = TotalPagoSSocial = 0;
    estado_ = EstadoLectura::Terminada;
}

void TProcesoImportacion::LeerRegistros(const FicheroDatos& fichero, std::string& avisoFallo) {
    const uint64_t tamano = fichero.Tamano();
    auto cambiado = [&] {
        struct stat ahora {};
        const bool leido = ::fstat(fichero.fd, &ahora) == 0;
        estado_ = EstadoLectura::Fallida;
        avisoFallo = "El fichero de datos ha cambiado de tamaño mientras se leía (tenía " +
                     std::to_string(tamano) + " bytes" +
                     (leido ? " y ahora tiene " + std::to_string(ahora.st_size) : std::string()) +
                     "): la lectura está incompleta y no se puede confirmar.\t\nVuelva a "
                     "previsualizar cuando el programa de nóminas haya terminado de escribirlo.";
    };
    char buffer[registro::kLongitud];
    int32_t ordinal = 0;
    for (uint64_t i = 0; i < fichero.disposicion.registros; ++i) {
        const ssize_t leidos =
            LeerEn(fichero.fd, buffer, sizeof buffer, i * fichero.disposicion.paso);
        if (leidos < 0) {
            estado_ = EstadoLectura::Fallida;
            avisoFallo =
                std::string("No se puede abrir el fichero de datos: ") + std::strerror(errno);
            break;
        }
        if (static_cast<size_t>(leidos) < sizeof buffer) {
            cambiado();
            break;
        }
        RegistroNomina.assign(buffer, sizeof buffer);
        ProcesarOApartar(ordinal);
        if (!ContinuarProceso) {
            estado_ = EstadoLectura::Detenida;
            break;
        }
    }
    if (estado_ == EstadoLectura::Terminada) {
        // Appended to or cut while the records were read.
        struct stat despues {};
        if (::fstat(fichero.fd, &despues) != 0 || despues.st_size != fichero.st.st_size) cambiado();
    }
}

void TProcesoImportacion::ProcesarOApartar(int32_t& ordinal) {
    try {
        SiguienteAsiento();
        ++ordinal;
        ProcesarRegistroNomina(ordinal);
    } catch (const std::exception& e) {
        for (platform::data::DataSet* ds : ConjuntosDe(Datos)) CancelarSiEditando(*ds);
        omitidos_.push_back(
            {ordinal, RegistroNomina.substr(registro::kNumeroSSocial, registro::kLongNumeroSSocial),
             e.what()});
    }
}

void TProcesoImportacion::CerrarPagosUnicos() {
    if (ConPagoNomina && Ajuste("NOMINA_UN_ASIENTONO_EMP") == 1) {
        CierrePagos = "S";
        GenerarPagoNomina("", ContadorPagoNomina, TotalPagoNomina);
        CierrePagos.clear();
    }
    if (ConPagoSSocial && Ajuste("NOMINA_UN_ASIENTOSS_EMP") == 1) {
        CierrePagos = "S";
        GenerarPagoSSocial("", ContadorPagoSSocial, TotalPagoSSocial);
        CierrePagos.clear();
    }
    Datos.RxImportacionNominas.First();
}

void TProcesoImportacion::AvisoFinLectura() {
    const std::string analisis = TextoAnalisis();
    if (omitidos_.empty() && ausentes_.empty() && !cuentaUnicaSinDatos_) {
        if (!analisis.empty()) MostrarAviso(analisis);
        return;
    }
    std::string texto = "Lectura del fichero de nóminas con incidencias.";
    if (cuentaUnicaSinDatos_) {
        const std::string cuenta = platform::text::TrimRight(AjusteTexto("NOMINA_CTAUNICA640_EMP"));
        texto += cuenta.empty()
                     ? "\t\nNo se ha indicado la cuenta única en la configuración contable: los "
                       "apuntes quedan sin cuenta."
                     : "\t\nLa cuenta única " + AnsiLegible(cuenta) +
                           " no tiene datos de IRPF en cuentas auxiliares: los apuntes quedan sin "
                           "cuenta.";
    }
    if (!omitidos_.empty()) {
        texto += "\t\nRegistros no procesados:";
        for (const RegistroOmitido& r : omitidos_)
            texto += "\t\n  Registro " + std::to_string(r.ordinal) + ", Nº S.Social '" +
                     AnsiLegible(r.numeroSSocial) + "': " + Utf8Legible(r.error);
    }
    if (!ausentes_.empty()) {
        texto +=
            "\t\nEmpleados que no están en cuentas auxiliares (sus apuntes quedan sin cuenta):";
        for (const EmpleadoAusente& a : ausentes_)
            texto += "\t\n  Registro " + std::to_string(a.ordinal) + ", Nº S.Social '" +
                     AnsiLegible(a.numeroSSocial) + "'";
    }
    if (!analisis.empty()) texto += "\t\n" + analisis;
    MostrarAviso(texto);
}

void TProcesoImportacion::SiguienteAsiento() {
    if (Datos.TipoX == 0 || Datos.TipoX == 2)
        AsientoActual = ++NumeroAsiento0;
    else
        AsientoActual = ++NumeroAsiento1;
}

std::string TProcesoImportacion::DatoEmpleado(const char* alias) const {
    auto it = empleado_.find(alias);
    return it == empleado_.end() ? std::string() : it->second;
}

namespace {

const char* const kAliasEmpleado[] = {"CTACONTABLE",       "NOMBRECTA",    "CTACONTAPARTIDA",
                                      "CTABASEEXENTAIRPF", "CUETASSOCIAL", "CTARETENCION",
                                      "CTASSCARGOEMP"};

// qDatosIRPF's select list and joins, without its condition line.
std::string SelectDatosIRPF() {
    std::string sql = kSqlDatosIRPF;
    return sql.substr(0, sql.rfind('\n') + 1);
}

}  // namespace

void TProcesoImportacion::BuscarEmpleado(bool& encontrado) {
    LineaActual = 1;
    const bool unica = Ajuste("NOMINA_CTAUNICA640SN_EMP") == 1;
    std::unique_ptr<platform::db::Sql>& sql = sqlEmpleado_[unica ? 1 : 0];
    if (!sql) {
        sql = std::make_unique<platform::db::Sql>(&Datos.DBDestino, &Datos.IBTDestino);
        sql->Name = "qDatosIRPF";
        sql->SetSql(SelectDatosIRPF() + CondicionEmpleado(unica));
    }
    const std::string_view numero =
        std::string_view(RegistroNomina)
            .substr(registro::kNumeroSSocial, registro::kLongNumeroSSocial);
    // The error quotes the number as readable text: a NUL among its bytes would cut it short.
    if (!unica && !NumeroSSocialComoNumero(numero))
        throw platform::Exception("'" + AnsiLegible(numero) + "' is not a valid integer value");
    ValoresEmpleado(sql->GetParams(), unica, AjusteTexto("NOMINA_CTAUNICA640_EMP"), numero);
    empleado_.clear();
    porcentaje_ = 0;
    sql->ExecQuery();
    ++sentencias_;
    if (sql->Next()) {
        for (const char* alias : kAliasEmpleado)
            empleado_[alias] = platform::data::ValueToString(sql->FieldByName(alias));
        const platform::data::Value& p = sql->FieldByName("PORCENTAJE");
        porcentaje_ = platform::data::IsNull(p) ? 0.0 : platform::data::ValueToFloat(p);
    }
    sql->Close();
    encontrado = !empleado_.empty();
}

void TProcesoImportacion::ConsultarCuenta(const std::string& cuenta) {
    if (!sqlCuenta_) {
        sqlCuenta_ = std::make_unique<platform::db::Sql>(&Datos.DBDestino, &Datos.IBTDestino);
        sqlCuenta_->Name = "Consultas";
        sqlCuenta_->SetSql(
            "SELECT CODIGO_CTA, NOMBRE_CTA FROM CUENTASAUXILIARES WHERE CODIGO_CTA = :CUENTA");
    }
    sqlCuenta_->ParamByName("CUENTA").SetAsString(cuenta);
    sqlCuenta_->ExecQuery();
    ++sentencias_;
    nombreCuenta_ = sqlCuenta_->Next()
                        ? platform::data::ValueToString(sqlCuenta_->FieldByName("NOMBRE_CTA"))
                        : "";
    sqlCuenta_->Close();
}

void TProcesoImportacion::RellenarApunte(TmqRxMemoryData& set, const std::string& cuenta,
                                         const std::string& nombre, int32_t asiento,
                                         const std::optional<DateTime>& fecha,
                                         const std::string& codigo, const std::string& concepto) {
    ConsultarCuenta(cuenta);
    Campo(set, "NOMBRE_CTA").SetAsString(nombreCuenta_);
    Campo(set, "CUENTA_DIA").SetAsString(cuenta);
    Campo(set, "NUMASIENTOORIGINAL_DIA").SetAsInteger(asiento);
    Campo(set, "NUMASIENTOREORDENADO_DIA").SetAsInteger(asiento);
    Campo(set, "TIPOX_DIA").SetAsInteger(Datos.TipoX == 1 ? 1 : 0);
    if (fecha)
        Campo(set, "FECHAASIENTO_DIA").SetAsDateTime(*fecha);
    else
        Campo(set, "FECHAASIENTO_DIA").Clear();
    Campo(set, "CONCEPTOCODIGO_DIA").SetAsString(codigo);
    Campo(set, "CONCEPTONOMBRE_DIA")
        .SetAsString((concepto + " " + mesAnsi_ + "(" + nombre + ")").substr(0, 50));
    Campo(set, "FICHEROTRASPASO_DIA").SetAsString(rutaFicheroAnsi_);
}

void TProcesoImportacion::RellenarApunteNomina(const std::string& cuenta,
                                               const std::string& nombre) {
    TmqRxMemoryData& set = Datos.RxImportacionNominas;
    for (const char* n : {"BASERETENCION", "BASEEXENTA", "PORCENTAJERETENCION", "IMPORTERETENCION",
                          "IMPORTESSOCIAL"})
        Campo(set, n).SetAsFloat(0);
    Campo(set, "CTASSOCIAL").SetAsString("");
    RellenarApunte(set, cuenta, nombre, AsientoActual, tomadas_.fechaNominas, CodConceptoNomina,
                   NomConceptoNomina);
    Campo(set, "Linea_Dia").SetAsInteger(LineaActual);
}

void TProcesoImportacion::RellenarApunteSSocial(const std::string& cuenta,
                                                const std::string& nombre) {
    RellenarApunte(Datos.RxImportacionApuntesSS, cuenta, nombre, AsientoActual,
                   tomadas_.fechaSSocial, CodConceptoSS, NomConceptoSS);
}

void TProcesoImportacion::RellenarApuntePagoNomina(const std::string& cuenta,
                                                   const std::string& nombre) {
    RellenarApunte(Datos.RxPagoNomina, cuenta, nombre, AsientoPagoNomina, tomadas_.fechaPagoNomina,
                   CodConceptoPagoNomina, NomConceptoPagoNomina);
}

void TProcesoImportacion::RellenarApuntePagoSSocial(const std::string& cuenta,
                                                    const std::string& nombre) {
    RellenarApunte(Datos.RxPagoSSocial, cuenta, nombre, AsientoPagoSSocial,
                   tomadas_.fechaPagoSSocial, CodConceptoPagoSS, NomConceptoPagoSS);
}

bool TProcesoImportacion::Guardar(TmqRxMemoryData& set, double importe, bool debe,
                                  double& totalDebe, double& totalHaber, const char* textoError) {
    if (importe == 0) {
        set.Cancel();
        return false;
    }
    try {
        set.Post();
    } catch (const std::exception& e) {
        MostrarAviso(std::string(textoError) + e.what());
        CancelarSiEditando(set);
        return false;
    }
    (debe ? totalDebe : totalHaber) += importe;
    return true;
}

void TProcesoImportacion::ProcesarRegistroNomina(int32_t ordinal) {
    TmqRxMemoryData& set = Datos.RxImportacionNominas;
    const std::string_view r = RegistroNomina;
    const char* const kError = "Error en la Insercción del Apunte Rx";

    bool encontrado = false;
    BuscarEmpleado(encontrado);
    const std::string numeroSSocial(
        r.substr(registro::kNumeroSSocial, registro::kLongNumeroSSocial));
    const bool cuentaUnica = Ajuste("NOMINA_CTAUNICA640SN_EMP") == 1;
    // In single-account mode every record looks up the same account: one notice says it.
    if (!encontrado && cuentaUnica) cuentaUnicaSinDatos_ = true;
    if (!encontrado && !cuentaUnica) ausentes_.push_back({ordinal, numeroSSocial});
    const std::string cuenta = DatoEmpleado("CTACONTABLE");
    const std::string nombre = cuentaUnica
                                   ? std::string(r.substr(registro::kNombre, registro::kLongNombre))
                                   : DatoEmpleado("NOMBRECTA");
    progreso_.Mensaje("\t\nCargando Cuenta: " + AnsiLegible(cuenta) + " - " + AnsiLegible(nombre));
    progreso_.ProcesarMensajes();

    const std::string contrapartida = DatoEmpleado("CTACONTAPARTIDA");
    const std::string ctaSSocial = DatoEmpleado("CUETASSOCIAL");
    const bool dietas = Ajuste("NOMINA_DIETASIRPF_EMP") == 1;

    // Wage line.
    int32_t bruto = 0, exento = 0, base = 0, retencion = 0, ssocial = 0;
    registro::ConvertirPaso(r, {{registro::kBruto, &bruto}, {registro::kExento, &exento}});
    registro::ConvertirPaso(
        r, {{registro::kBaseRetencion, &base}, {registro::kRetencion, &retencion}});
    registro::ConvertirPaso(r, {{registro::kSSocialEmpleado, &ssocial}});
    const double G = Cien(bruto), A = Cien(exento);
    const double sueldo = dietas ? G : G - A;
    set.Append();
    Campo(set, "colorlinea").SetAsInteger(ordinal);
    RellenarApunteNomina(cuenta, nombre);
    Campo(set, "NUMEROSSOCIAL").SetAsString(cuentaUnica ? std::string() : numeroSSocial);
    Campo(set, "NOMBRE_CTA").SetAsString(nombre);
    Campo(set, "DOCUMENTOENLAZADO_DIA").SetAsString("R");
    Campo(set, "CUENTACONTRAPARTIDA_DIA").SetAsString(contrapartida);
    Campo(set, "IMPORTEDEBE_DIA").SetAsFloat(sueldo);
    Campo(set, "IMPORTEHABER_DIA").SetAsFloat(0);
    Campo(set, "DEBEHABER_DIA").SetAsString("D");
    Campo(set, "BASERETENCION").SetAsFloat(Cien(base));
    Campo(set, "BASEEXENTA").SetAsFloat(A);
    Campo(set, "PORCENTAJERETENCION").SetAsFloat(porcentaje_);
    Campo(set, "IMPORTERETENCION").SetAsFloat(Redondear(Datos.NumDecimales, Cien(retencion)));
    Campo(set, "IMPORTESSOCIAL").SetAsFloat(Cien(ssocial));
    Campo(set, "CTASSOCIAL").SetAsString(ctaSSocial);
    Campo(set, "IDCUENTASAUXILIARES_CTA").SetAsInteger(0);
    if (Guardar(set, sueldo, true, TotalDebeNominas, TotalHaberNominas, kError)) ++LineaActual;

    auto linea = [&](const std::string& cta, double importe, bool debe, bool idCuentaCero) {
        set.Append();
        Campo(set, "colorlinea").SetAsInteger(ordinal);
        RellenarApunteNomina(cta, nombre);
        if (idCuentaCero) Campo(set, "IDCUENTASAUXILIARES_CTA").SetAsInteger(0);
        Campo(set, "CUENTACONTRAPARTIDA_DIA").SetAsString("");
        Campo(set, "IMPORTEDEBE_DIA").SetAsFloat(debe ? importe : 0);
        Campo(set, "IMPORTEHABER_DIA").SetAsFloat(debe ? 0 : importe);
        Campo(set, "DEBEHABER_DIA").SetAsString(debe ? "D" : "H");
        Campo(set, "DOCUMENTOENLAZADO_DIA").Clear();
        if (Guardar(set, importe, debe, TotalDebeNominas, TotalHaberNominas, kError)) ++LineaActual;
    };
    if (!dietas && A > 0) linea(DatoEmpleado("CTABASEEXENTAIRPF"), A, true, true);
    int32_t s = 0, ret = 0, liquido = 0, empresa = 0;
    registro::ConvertirPaso(r, {{registro::kSSocialEmpleado, &s}});
    if (s > 0) linea(ctaSSocial, Cien(s), false, true);
    registro::ConvertirPaso(r, {{registro::kRetencion, &ret}});
    if (ret > 0) linea(DatoEmpleado("CTARETENCION"), Cien(ret), false, false);
    registro::ConvertirPaso(r, {{registro::kLiquido, &liquido}});
    if (liquido > 0) linea(contrapartida, Cien(liquido), false, false);

    registro::ConvertirPaso(r, {{registro::kSSocialEmpresa, &empresa}});
    ++ContadorSSocial;
    GenerarApuntesSSocial(nombre, ContadorSSocial, Cien(empresa));

    if (ConPagoNomina) {
        ContadorPagoNomina = Ajuste("NOMINA_UN_ASIENTONO_EMP") != 0 ? 1 : ContadorPagoNomina + 1;
        GenerarPagoNomina(nombre, ContadorPagoNomina, Cien(liquido));
    }
    if (ConPagoSSocial) {
        ContadorPagoSSocial = Ajuste("NOMINA_UN_ASIENTOSS_EMP") != 0 ? 1 : ContadorPagoSSocial + 1;
        GenerarPagoSSocial(nombre, ContadorPagoSSocial, Cien(liquido));
    }
}

void TProcesoImportacion::GenerarApuntesSSocial(const std::string& nombre, int32_t contador,
                                                double importe) {
    TmqRxMemoryData& set = Datos.RxImportacionApuntesSS;
    const char* const kError = "Error en la Insercción del Apunte S.Social en Rx";
    SiguienteAsiento();
    struct {
        const char* columna;
        int32_t linea;
        bool debe;
    } lineas[] = {{"CTASSCARGOEMP", 1, true}, {"CUETASSOCIAL", 2, false}};
    for (const auto& l : lineas) {
        set.Append();
        const std::string cuenta = DatoEmpleado(l.columna);
        Campo(set, "colorlinea").SetAsInteger(contador);
        RellenarApunteSSocial(cuenta, nombre);
        Campo(set, "Linea_Dia").SetAsInteger(l.linea);
        Campo(set, "IMPORTEDEBE_DIA").SetAsFloat(l.debe ? importe : 0);
        Campo(set, "IMPORTEHABER_DIA").SetAsFloat(l.debe ? 0 : importe);
        Campo(set, "DEBEHABER_DIA").SetAsString(l.debe ? "D" : "H");
        Campo(set, "DOCUMENTOENLAZADO_DIA").Clear();
        Guardar(set, importe, l.debe, TotalDebeSSocial, TotalHaberSSocial, kError);
    }
}

namespace {

// The two payment builders differ only in these.
struct Pago {
    TmqRxMemoryData& set;
    void (TProcesoImportacion::*rellenar)(const std::string&, const std::string&);
    const char* columnaDebe;
    const std::string& banco;
    const char* ajusteUnico;
    int32_t& asiento;
    int32_t& linea;
    std::string& primero;
    double& acumulado;
    double& totalDebe;
    double& totalHaber;
    const char* error;
};

void GenerarPago(TProcesoImportacion& p, Pago& a, const std::string& nombre, int32_t contador,
                 double importe, bool unico);

}  // namespace

void TProcesoImportacion::GenerarPagoNomina(const std::string& nombre, int32_t contador,
                                            double importe) {
    Pago a{Datos.RxPagoNomina,        &TProcesoImportacion::RellenarApuntePagoNomina,
           "CTACONTAPARTIDA",         CtaBancoPagoNomina,
           "NOMINA_UN_ASIENTONO_EMP", AsientoPagoNomina,
           LineaPagoNomina,           PrimerPagoNomina,
           TotalPagoNomina,           TotalDebePagoNomina,
           TotalHaberPagoNomina,      "Error en la Insercción del Pago Nomina en Rx"};
    GenerarPago(*this, a, nombre, contador, importe, Ajuste(a.ajusteUnico) == 1);
}

void TProcesoImportacion::GenerarPagoSSocial(const std::string& nombre, int32_t contador,
                                             double importe) {
    if (CierrePagos != "S") {
        // Settles the employer's charge and the employee's contribution, each converted on its
        // own as the accrual entries took them; the net pay received plays no part.
        int32_t empresa = 0, empleado = 0;
        registro::ConvertirPaso(RegistroNomina, {{registro::kSSocialEmpresa, &empresa}});
        registro::ConvertirPaso(RegistroNomina, {{registro::kSSocialEmpleado, &empleado}});
        importe = Cien(empresa + empleado);
    }
    Pago a{Datos.RxPagoSSocial,
           &TProcesoImportacion::RellenarApuntePagoSSocial,
           "CUETASSOCIAL",
           CtaBancoPagoSS,
           "NOMINA_UN_ASIENTOSS_EMP",
           AsientoPagoSSocial,
           LineaPagoSSocial,
           PrimerPagoSSocial,
           TotalPagoSSocial,
           TotalDebePagoSSocial,
           TotalHaberPagoSSocial,
           "Error en la Insercción del Pago S.Social en Rx"};
    GenerarPago(*this, a, nombre, contador, importe, Ajuste(a.ajusteUnico) == 1);
}

namespace {

void GenerarPago(TProcesoImportacion& p, Pago& a, const std::string& nombre, int32_t contador,
                 double importe, bool unico) {
    TmqRxMemoryData& set = a.set;
    auto guardar = [&](double valor, bool debe) {
        if (valor == 0) {
            set.Cancel();
            return;
        }
        try {
            set.Post();
        } catch (const std::exception& e) {
            MostrarAviso(std::string(a.error) + e.what());
            CancelarSiEditando(set);
            return;
        }
        (debe ? a.totalDebe : a.totalHaber) += valor;
        ++a.linea;
    };
    auto apunte = [&](const std::string& cuenta, const std::string& nom, double valor, bool debe) {
        set.Append();
        Campo(set, "colorlinea").SetAsInteger(contador);
        (p.*a.rellenar)(cuenta, nom);
        Campo(set, "Linea_Dia").SetAsInteger(a.linea);
        Campo(set, "IMPORTEDEBE_DIA").SetAsFloat(debe ? valor : 0);
        Campo(set, "IMPORTEHABER_DIA").SetAsFloat(debe ? 0 : valor);
        Campo(set, "DEBEHABER_DIA").SetAsString(debe ? "D" : "H");
        Campo(set, "DOCUMENTOENLAZADO_DIA").Clear();
        guardar(valor, debe);
    };

    if (p.CierrePagos == "S") {
        apunte(a.banco, "", a.acumulado, false);
        return;
    }
    if (!unico || a.primero == "S") {
        p.SiguienteAsiento();
        a.asiento = p.AsientoActual;
        a.linea = 1;
        if (unico) a.primero.clear();
    }
    const std::string cuenta = p.DatoEmpleado(a.columnaDebe);
    apunte(cuenta, nombre, importe, true);
    if (unico) {
        a.acumulado += importe;
        return;
    }
    apunte(a.banco, nombre, importe, false);
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Posting

const TProcesoImportacion::ResultadoConjunto& TProcesoImportacion::Resultado(
    const TmqRxMemoryData& conjunto) const {
    static const ResultadoConjunto vacio;
    auto it = resultados_.find(&conjunto);
    return it == resultados_.end() ? vacio : it->second;
}

const std::vector<TAsientoPrevio>& TProcesoImportacion::Asientos(
    const TmqRxMemoryData& conjunto) const {
    static const std::vector<TAsientoPrevio> vacio;
    auto it = asientos_.find(&conjunto);
    return it == asientos_.end() ? vacio : it->second;
}

const TAsientoPrevio* TProcesoImportacion::AsientoDe(const TmqRxMemoryData& conjunto, int32_t tipox,
                                                     int32_t numero) const {
    for (const TAsientoPrevio& a : Asientos(conjunto))
        if (a.numero == numero && a.tipox == (tipox == 0 ? 0 : 1)) return &a;
    return nullptr;
}

int TProcesoImportacion::Descuadrados() const {
    int n = 0;
    for (const auto& [set, asientos] : asientos_)
        for (const TAsientoPrevio& a : asientos)
            if (a.Descuadrado() && a.estado != EstadoAsiento::YaEnDiario) ++n;
    return n;
}

bool TProcesoImportacion::QuedaPorContabilizar() const {
    for (const auto& [set, asientos] : asientos_)
        for (const TAsientoPrevio& a : asientos)
            if (a.lineas > 0 && a.estado != EstadoAsiento::Contabilizado &&
                a.estado != EstadoAsiento::YaEnDiario)
                return true;
    return false;
}

namespace {

int DecimalesValidos(int32_t decimales) {
    return std::clamp(decimales, 0, 9);
}

long long Escala(int decimales) {
    long long e = 1;
    for (int i = 0; i < decimales; ++i) e *= 10;
    return e;
}

}  // namespace

double TProcesoImportacion::Importe(long long unidades) const {
    return static_cast<double>(unidades) /
           static_cast<double>(Escala(DecimalesValidos(Datos.NumDecimales)));
}

bool TProcesoImportacion::LineaOmitida(double debe, double haber, const std::string& cuenta) {
    return debe + haber == 0 || cuenta.empty();
}

const char* TProcesoImportacion::NombreConjunto(const TmqRxMemoryData& set) const {
    if (&set == &Datos.RxImportacionNominas) return "Nominas";
    if (&set == &Datos.RxImportacionApuntesSS) return "S. Social";
    if (&set == &Datos.RxPagoSSocial) return "Pago S.Social";
    return "Pago Nominas";
}

std::vector<TmqRxMemoryData*> TProcesoImportacion::ConjuntosActivos() {
    std::vector<TmqRxMemoryData*> v = {&Datos.RxImportacionNominas, &Datos.RxImportacionApuntesSS};
    if (ConPagoSSocial) v.push_back(&Datos.RxPagoSSocial);
    if (ConPagoNomina) v.push_back(&Datos.RxPagoNomina);
    return v;
}

namespace {

// What identifies a posted line: the columns posting writes from the line, as the journal
// gives them back (texts without trailing blanks, amounts in units of the last decimal).
struct Huella {
    std::string fecha, cuenta, codigo, concepto, lado, fichero;
    long long tipox = 0, linea = 0, debe = 0, haber = 0;

    std::string Texto() const {
        return fecha + '\x1f' + std::to_string(tipox) + '\x1f' + std::to_string(linea) + '\x1f' +
               cuenta + '\x1f' + codigo + '\x1f' + concepto + '\x1f' + lado + '\x1f' +
               std::to_string(debe) + '\x1f' + std::to_string(haber) + '\x1f' + fichero + '\n';
    }
};

std::string SinBlancosFinales(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// The employee a line is about, from its concept text "CONCEPTO MES(NOMBRE)".
std::string EmpleadoDe(const std::string& concepto) {
    const size_t abre = concepto.find('(');
    if (abre == std::string::npos) return std::string();
    std::string nombre = concepto.substr(abre + 1);
    if (!nombre.empty() && nombre.back() == ')') nombre.pop_back();
    return platform::text::Trim(nombre);
}

}  // namespace

void TProcesoImportacion::AgruparAsientos(TmqRxMemoryData& set, std::vector<std::string>& huellas,
                                          ClavesDiario& claves) {
    const int decimales = DecimalesValidos(Datos.NumDecimales);
    const double escala = static_cast<double>(Escala(decimales));
    std::vector<TAsientoPrevio>& asientos = asientos_[&set];
    asientos.clear();
    huellas.clear();
    if (!set.Active()) return;
    set.DisableControls();
    const int recno = set.RecNo();
    int n = 0;
    std::string empleado;
    bool varios = false;  // the lines name different employees, or some name none
    for (set.First(); !set.Eof(); set.Next()) {
        ++n;
        const double debe = Campo(set, "IMPORTEDEBE_DIA").AsFloat();
        const double haber = Campo(set, "IMPORTEHABER_DIA").AsFloat();
        const std::string cuenta = Campo(set, "CUENTA_DIA").AsString();
        const int32_t tipox = Campo(set, "TIPOX_DIA").AsString() == "0" ? 0 : 1;
        const int32_t numero = Campo(set, "NUMASIENTOREORDENADO_DIA").AsInteger();
        const std::string concepto = Campo(set, "CONCEPTONOMBRE_DIA").AsString();
        if (asientos.empty() || asientos.back().numero != numero ||
            asientos.back().tipox != tipox) {
            if (!asientos.empty()) asientos.back().empleado = varios ? "" : empleado;
            asientos.push_back(TAsientoPrevio{});
            asientos.back().primera = n;
            asientos.back().tipox = tipox;
            asientos.back().numero = numero;
            huellas.emplace_back();
            empleado = EmpleadoDe(concepto);
            varios = false;
        }
        TAsientoPrevio& a = asientos.back();
        a.ultima = n;
        if (EmpleadoDe(concepto) != empleado) varios = true;
        if (LineaOmitida(debe, haber, cuenta)) {
            ++a.omitidas;
            continue;
        }
        ++a.lineas;
        Huella h;
        h.debe = std::llround(Redondear(decimales, debe) * escala);
        h.haber = std::llround(Redondear(decimales, haber) * escala);
        a.debe += h.debe;
        a.haber += h.haber;
        h.fecha = platform::data::ValueToString(Campo(set, "FECHAASIENTO_DIA").AsValue());
        h.tipox = Campo(set, "TIPOX_DIA").AsInteger();
        h.linea = Campo(set, "Linea_Dia").AsInteger();
        h.cuenta = SinBlancosFinales(cuenta);
        h.codigo = SinBlancosFinales(Campo(set, "CONCEPTOCODIGO_DIA").AsString());
        h.concepto = SinBlancosFinales(concepto);
        h.lado = SinBlancosFinales(Campo(set, "DEBEHABER_DIA").AsString());
        h.fichero = SinBlancosFinales(Campo(set, "FICHEROTRASPASO_DIA").AsString());
        huellas.back() += h.Texto();
        if (!Campo(set, "FECHAASIENTO_DIA").IsNull()) claves.fechas.insert(h.fecha);
        claves.ficheros.insert(h.fichero);
    }
    if (!asientos.empty()) asientos.back().empleado = varios ? "" : empleado;
    if (recno > 0) set.SetRecNo(recno);
    set.EnableControls();
}

std::unordered_map<std::string, int> TProcesoImportacion::AsientosEnDiario(
    const ClavesDiario& claves) {
    std::unordered_map<std::string, int> enDiario;
    if (claves.fechas.empty() || tomadas_.idTipoDiario == 0) return enDiario;
    const std::vector<std::string> fechas(claves.fechas.begin(), claves.fechas.end());
    const std::vector<std::string> ficheros(claves.ficheros.begin(), claves.ficheros.end());
    std::string sql =
        "SELECT TIPOX_DIA, NUMASIENTOREORDENADO_DIA, LINEA_DIA, FECHAASIENTO_DIA, CUENTA_DIA,\n"
        "  CONCEPTOCODIGO_DIA, CONCEPTONOMBRE_DIA, DEBEHABER_DIA, IMPORTEDEBE_DIA,\n"
        "  IMPORTEHABER_DIA, FICHEROTRASPASO_DIA\n"
        "FROM DIARIO\nWHERE ID_TIPODIARIO_DIA = :TIPODIARIO AND FECHAASIENTO_DIA IN (";
    for (size_t i = 0; i < fechas.size(); ++i)
        sql += (i ? ", :FECHA" : ":FECHA") + std::to_string(i);
    sql += ")\n  AND FICHEROTRASPASO_DIA IN (";
    for (size_t i = 0; i < ficheros.size(); ++i)
        sql += (i ? ", :FICHERO" : ":FICHERO") + std::to_string(i);
    sql += ")\nORDER BY TIPOX_DIA, NUMASIENTOREORDENADO_DIA, LINEA_DIA";
    platform::db::Sql consulta(&Datos.DBDestino, &Datos.IBTDestino);
    consulta.Name = "Diario";
    consulta.SetSql(sql);
    consulta.ParamByName("TIPODIARIO").SetAsInteger(tomadas_.idTipoDiario);
    for (size_t i = 0; i < fechas.size(); ++i)
        consulta.ParamByName("FECHA" + std::to_string(i))
            .SetAsDateTime(platform::data::DateTime::Parse(fechas[i]));
    for (size_t i = 0; i < ficheros.size(); ++i)
        consulta.ParamByName("FICHERO" + std::to_string(i)).SetAsString(ficheros[i]);

    const double escala = static_cast<double>(Escala(DecimalesValidos(Datos.NumDecimales)));
    std::string actual;
    long long tipoxActual = -1, numeroActual = 0;
    auto cerrar = [&] {
        if (!actual.empty()) ++enDiario[actual];
        actual.clear();
    };
    using platform::data::ValueToFloat;
    using platform::data::ValueToInt;
    using platform::data::ValueToString;
    auto texto = [&consulta](const char* columna) {
        return SinBlancosFinales(ValueToString(consulta.FieldByName(columna)));
    };
    consulta.ExecQuery();
    while (consulta.Next()) {
        const long long tipox = ValueToInt(consulta.FieldByName("TIPOX_DIA"));
        const long long numero = ValueToInt(consulta.FieldByName("NUMASIENTOREORDENADO_DIA"));
        if (tipox != tipoxActual || numero != numeroActual) {
            cerrar();
            tipoxActual = tipox;
            numeroActual = numero;
        }
        Huella h;
        h.fecha = ValueToString(consulta.FieldByName("FECHAASIENTO_DIA"));
        h.tipox = tipox;
        h.linea = ValueToInt(consulta.FieldByName("LINEA_DIA"));
        h.cuenta = texto("CUENTA_DIA");
        h.codigo = texto("CONCEPTOCODIGO_DIA");
        h.concepto = texto("CONCEPTONOMBRE_DIA");
        h.lado = texto("DEBEHABER_DIA");
        h.debe = std::llround(ValueToFloat(consulta.FieldByName("IMPORTEDEBE_DIA")) * escala);
        h.haber = std::llround(ValueToFloat(consulta.FieldByName("IMPORTEHABER_DIA")) * escala);
        h.fichero = texto("FICHEROTRASPASO_DIA");
        actual += h.Texto();
    }
    cerrar();
    consulta.Close();
    return enDiario;
}

void TProcesoImportacion::Analizar(const std::vector<TmqRxMemoryData*>& conjuntos) {
    // Per set, the fingerprint of each entry, in the order of the entries.
    std::map<const TmqRxMemoryData*, std::vector<std::string>> huellas;
    ClavesDiario claves;
    for (TmqRxMemoryData* set : conjuntos) AgruparAsientos(*set, huellas[set], claves);
    std::unordered_map<std::string, int> enDiario = AsientosEnDiario(claves);
    // Identical entries are counted, not merged: each one in the journal accounts for one.
    for (TmqRxMemoryData* set : conjuntos) {
        std::vector<TAsientoPrevio>& asientos = asientos_[set];
        const std::vector<std::string>& hs = huellas[set];
        for (size_t i = 0; i < asientos.size(); ++i) {
            if (asientos[i].lineas == 0) continue;
            auto it = enDiario.find(hs[i]);
            if (it == enDiario.end() || it->second == 0) continue;
            --it->second;
            asientos[i].estado = EstadoAsiento::YaEnDiario;
        }
    }
}

std::string TProcesoImportacion::TextoAnalisis() const {
    const TmqRxMemoryData* orden[] = {&Datos.RxImportacionNominas, &Datos.RxImportacionApuntesSS,
                                      &Datos.RxPagoNomina, &Datos.RxPagoSSocial};
    const int decimales = DecimalesValidos(Datos.NumDecimales);
    constexpr int kMostrados = 20;
    int descuadrados = 0, yaEnDiario = 0, conLineas = 0;
    std::string lista, porConjunto;
    for (const TmqRxMemoryData* set : orden) {
        int ya = 0, total = 0;
        for (const TAsientoPrevio& a : Asientos(*set)) {
            if (a.lineas == 0) continue;
            ++total;
            if (a.estado == EstadoAsiento::YaEnDiario) {
                ++ya;
                continue;
            }
            if (!a.Descuadrado() || ++descuadrados > kMostrados) continue;
            lista += "\t\n  " + std::string(NombreConjunto(*set)) + ", asiento " +
                     std::to_string(a.numero) +
                     (a.empleado.empty() ? std::string() : " (" + AnsiToUtf8(a.empleado) + ")") +
                     ": debe " + formato::Importe(Importe(a.debe), decimales) + ", haber " +
                     formato::Importe(Importe(a.haber), decimales) + ", diferencia " +
                     formato::Importe(Importe(a.debe - a.haber), decimales);
        }
        if (ya > 0)
            porConjunto += "\t\n  " + std::string(NombreConjunto(*set)) + ": " +
                           std::to_string(ya) + " de " + std::to_string(total);
        yaEnDiario += ya;
        conLineas += total;
    }
    std::string texto;
    if (descuadrados > 0) {
        texto =
            "Asientos descuadrados: su debe y su haber no coinciden tal como se "
            "contabilizarán." +
            lista;
        if (descuadrados > kMostrados)
            texto += "\t\n  ... y " + std::to_string(descuadrados - kMostrados) + " más.";
    }
    if (yaEnDiario > 0) {
        if (!texto.empty()) texto += "\t\n";
        texto += yaEnDiario == conLineas
                     ? "Todos los asientos de este fichero ya están en el diario: no queda nada "
                       "por contabilizar."
                     : "Asientos de este fichero que ya están en el diario y no se volverán a "
                       "contabilizar:";
        texto += porConjunto;
    }
    return texto;
}

void TProcesoImportacion::ObtenerNumeroAsiento() {
    TmqIBStoredProc& sp = Datos.sObtenerNumeroAsiento;
    // While posting, the procedure has a transaction of its own (see Lote).
    platform::db::Transaction& tr = sp.Transaction_ ? *sp.Transaction_ : Datos.IBTDestino;
    if (tr.InTransaction()) tr.CommitRetaining();
    if (!tr.InTransaction()) tr.StartTransaction();
    sp.ParamByName("PARMODO").SetAsInteger(Datos.TipoX == 1 ? 1 : 0);
    sp.ParamByName("PARACTUALIZARSN").SetAsInteger(1);
    // A host procedure may count in a row that another user's pending entry holds for a
    // moment: the call did nothing then, and is tried again for a bounded time.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    for (;;) {
        try {
            sp.Unprepare();
            sp.Preparar();
            sp.Ejecutar();
            break;
        } catch (const platform::db::Error& e) {
            if (!e.LockConflict() || std::chrono::steady_clock::now() >= limite) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    const platform::db::Param& salida = sp.ParamByName("NUMEROASIENTO");
    if (salida.IsNull())
        throw platform::Exception(
            "el procedimiento PROBTENERNUMEROASIENTO no ha devuelto ningún número");
    const int32_t numero = salida.AsInteger();
    if (numero <= 0)
        throw platform::Exception("el procedimiento PROBTENERNUMEROASIENTO ha devuelto el número " +
                                  std::to_string(numero) + ", que no es válido");
    if (Datos.TipoX == 1)
        NumeroAsiento1 = numero;
    else
        NumeroAsiento0 = numero;
    if (tr.InTransaction()) tr.CommitRetaining();
    if (!tr.InTransaction()) tr.StartTransaction();
}

int32_t TProcesoImportacion::ObtenerGenerador(const std::string& tabla) {
    // The name goes into the statement's text: only a plain identifier is taken.
    if (tabla.empty() ||
        tabla.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_") != std::string::npos)
        throw platform::Exception("Nombre de tabla no válido para el generador: " + tabla);
    platform::db::Sql sql(&Datos.DBDestino, &Datos.IBTDestino);
    sql.Name = "Generador";
    sql.SetSql("SELECT GEN_ID(GENID" + tabla + ", 1) AS GENERADOR FROM RDB$DATABASE");
    sql.ExecQuery();
    if (!sql.Next()) throw platform::Exception("GENID" + tabla + ": sin valor");
    const int32_t valor =
        static_cast<int32_t>(platform::data::ValueToInt(sql.FieldByName("GENERADOR")));
    sql.Close();
    return valor;
}

namespace {

const char* const kPrefijoNominas =
    "Error en la Insercción del Tipo de diario en la RX de Apuntes en el Diario - ";
const char* const kPrefijoSSocial =
    "Error en la Insercción del Tipo de diario en la RX de Apuntes Seguridad Social - ";
const char* const kErrorNumero = "Error al obtener el número de asiento - ";

}  // namespace

void TProcesoImportacion::SinRemedio(TmqRxMemoryData& set, const TAsientoPrevio& asiento,
                                     const platform::db::Error& e) {
    conexionPerdida_ = true;
    const int recno = set.RecNo();
    set.SetRecNo(asiento.primera);
    while (!set.Eof() && LineaOmitida(Campo(set, "IMPORTEDEBE_DIA").AsFloat(),
                                      Campo(set, "IMPORTEHABER_DIA").AsFloat(),
                                      Campo(set, "CUENTA_DIA").AsString()))
        set.Next();
    const std::string causa = e.ConnectionLost() ? "Se ha perdido la conexión con la base de datos."
                                                 : "La base de datos no admite más escrituras.";
    avisoSinRemedio_ =
        causa + " No se ha contabilizado desde la línea " + Campo(set, "Linea_Dia").AsString() +
        " del asiento " + Campo(set, "NUMASIENTOREORDENADO_DIA").AsString() + " de " +
        NombreConjunto(set) + " (cuenta " + AnsiToUtf8(Campo(set, "CUENTA_DIA").AsString()) +
        "); lo contabilizado antes queda grabado. - " + e.what();
    if (recno > 0) set.SetRecNo(recno);
}

void TProcesoImportacion::InsertarApunte(TmqRxMemoryData& set, int32_t numero, int32_t idDiario) {
    platform::db::Sql& sql = Datos.SqlDiario;
    auto P = [&sql](const char* n) -> platform::db::Param& { return sql.ParamByName(n); };
    auto F = [&set](const char* n) -> const platform::data::Value& {
        return Campo(set, n).AsValue();
    };
    P("CONCEPTOCODIGO_DIA").SetValue(F("CONCEPTOCODIGO_DIA"));
    P("CONCEPTONOMBRE_DIA").SetValue(F("CONCEPTONOMBRE_DIA"));
    P("CUENTA_DIA").SetValue(F("CUENTA_DIA"));
    P("CUENTACONTRAPARTIDA_DIA").SetValue(F("CUENTACONTRAPARTIDA_DIA"));
    P("DEBEHABER_DIA").SetValue(F("DEBEHABER_DIA"));
    P("DOCUMENTO_DIA").SetValue(F("DOCUMENTO_DIA"));
    const std::string enlazado = Campo(set, "DOCUMENTOENLAZADO_DIA").AsString();
    if (enlazado.empty())
        P("DOCUMENTOENLAZADO_DIA").Clear();
    else
        P("DOCUMENTOENLAZADO_DIA").SetAsString(enlazado);
    P("FECHAALTA_DIA").SetAsDateTime(DateTime::Now());
    P("FECHAASIENTO_DIA").SetValue(F("FECHAASIENTO_DIA"));
    P("ID_TIPODIARIO_DIA").SetAsInteger(tomadas_.idTipoDiario);
    P("ID_USUARIOALTA_DIA").SetAsInteger(Datos.IdUsuario);
    P("IMPORTEDEBE_DIA")
        .SetAsFloat(Redondear(Datos.NumDecimales, Campo(set, "IMPORTEDEBE_DIA").AsFloat()));
    P("IMPORTEHABER_DIA")
        .SetAsFloat(Redondear(Datos.NumDecimales, Campo(set, "IMPORTEHABER_DIA").AsFloat()));
    P("LINEA_DIA").SetValue(F("Linea_Dia"));
    P("NUMASIENTOORIGINAL_DIA").SetAsInteger(numero);
    P("NUMASIENTOREORDENADO_DIA").SetAsInteger(numero);
    P("PUNTEO_DIA").SetAsInteger(0);
    P("SOPOR_REPER_DIA").SetValue(F("SOPOR_REPER_DIA"));
    P("TIPOX_DIA").SetValue(F("TIPOX_DIA"));
    P("LINEAIVA_DIA").SetAsInteger(1);
    P("TIPOASIENTO_DIA").SetAsInteger(0);
    P("FICHEROTRASPASO_DIA").SetValue(F("FICHEROTRASPASO_DIA"));
    P("LINEAORIGINAL_DIA").SetValue(F("Linea_Dia"));
    P("LINEAIVAORIGINAL_DIA").SetValue(F("LINEAIVA_DIA"));
    P("BLOQUEADOSN_DIA").SetAsInteger(0);
    P("IDDOCUMENTO_DIA").Clear();
    P("ORIGEN_DIA").Clear();
    P("ID_NORMA34_DIA").Clear();
    P("IDDIARIO_DIA").SetAsInteger(idDiario);
    sql.ExecQuery();
}

// Posting commits several whole entries at once. Each entry is written under a savepoint, so
// that a line that fails undoes its entry alone; the batch is committed after DuracionLote of
// work, before a notice waits on the user, and at the end of each set and so before a stop
// takes effect. The first batches are small (1, 2, 4... entries), so that a lost connection or
// a killed process loses little of a run that has just begun.
//
// Entry numbers are drawn on a transaction of their own on the same connection, committed at
// once, so that other users' draws never wait on a pending entry. A host's procedure may count
// in the company row, which the book rows lock: the batch's book rows are written together just
// before its commit, and never while a number is drawn.
class TProcesoImportacion::Lote {
  public:
    struct Pendiente {
        TAsientoPrevio* asiento;
        int32_t numero;
        std::vector<std::pair<int, int32_t>> conLibro;  // record number, journal row id
    };

    Lote(TDatos& datos, TmqRxMemoryData& set, const char* prefijo, bool libro,
         ResultadoConjunto& resultado, std::chrono::milliseconds duracion)
        : set(set),
          prefijo(prefijo),
          libro(libro),
          resultado(resultado),
          marcar(&datos.DBDestino, &datos.IBTDestino),
          volver(&datos.DBDestino, &datos.IBTDestino),
          soltar(&datos.DBDestino, &datos.IBTDestino),
          datos_(datos),
          sorteo_(&datos.DBDestino),
          anterior_(datos.sObtenerNumeroAsiento.Transaction_),
          duracion_(duracion) {
        marcar.Name = volver.Name = soltar.Name = "Asiento";
        marcar.SetSql("SAVEPOINT ASIENTO");
        volver.SetSql("ROLLBACK TO SAVEPOINT ASIENTO");
        soltar.SetSql("RELEASE SAVEPOINT ASIENTO ONLY");
        datos.sObtenerNumeroAsiento.Transaction_ = &sorteo_;
    }
    ~Lote() {
        datos_.sObtenerNumeroAsiento.Transaction_ = anterior_;
        try {
            if (sorteo_.InTransaction()) sorteo_.Commit();
        } catch (const platform::db::Error&) {
            // A broken connection: the transaction is dropped with it.
        }
    }
    Lote(const Lote&) = delete;
    Lote& operator=(const Lote&) = delete;

    bool Lleno() const {
        return !asientos.empty() && (asientos.size() >= tope_ ||
                                     std::chrono::steady_clock::now() - inicio_ >= duracion_);
    }
    // The batch was committed or undone; the next one may be twice as long.
    void Cerrado() {
        asientos.clear();
        inicio_ = std::chrono::steady_clock::now();
        if (tope_ < kTopeMaximo) tope_ *= 2;
    }

    TmqRxMemoryData& set;
    const char* prefijo;
    bool libro;
    ResultadoConjunto& resultado;
    std::vector<Pendiente> asientos;  // written and not yet committed
    platform::db::Sql marcar, volver, soltar;

  private:
    static constexpr size_t kTopeMaximo = 1 << 16;
    TDatos& datos_;
    platform::db::Transaction sorteo_;
    platform::db::Transaction* anterior_;
    std::chrono::milliseconds duracion_;
    std::chrono::steady_clock::time_point inicio_ = std::chrono::steady_clock::now();
    size_t tope_ = 1;
};

// The entry was undone. Its notice may wait on the user: the batch is committed first.
void TProcesoImportacion::FallarAsiento(Lote& lote, TAsientoPrevio& asiento,
                                        const std::string& mensaje) {
    asiento.estado = EstadoAsiento::Fallido;
    lote.resultado.fallidas += asiento.lineas;
    CerrarLote(lote);
    if (!conexionPerdida_) MostrarAviso(mensaje);
}

void TProcesoImportacion::FallarAsiento(Lote& lote, TAsientoPrevio& asiento,
                                        const std::exception& e) {
    const bool delLibro = dynamic_cast<const ErrorLibroIrpf*>(&e) != nullptr;
    if (delLibro) ++lote.resultado.librosFallidos;
    FallarAsiento(lote, asiento,
                  delLibro ? std::string(e.what()) : lote.prefijo + std::string(e.what()));
}

void TProcesoImportacion::PerderLote(Lote& lote, TAsientoPrevio* actual,
                                     const platform::db::Error& e) {
    try {
        if (Datos.IBTDestino.InTransaction()) Datos.IBTDestino.RollbackRetaining();
    } catch (const platform::db::Error&) {
        // The connection is gone or the disk refuses: the server drops what was pending.
    }
    if (lote.libro) Datos.LibroIrpf().Olvidar();
    TAsientoPrevio* primero = lote.asientos.empty() ? actual : lote.asientos.front().asiento;
    for (Lote::Pendiente& p : lote.asientos) {
        p.asiento->estado = EstadoAsiento::Fallido;
        lote.resultado.fallidas += p.asiento->lineas;
    }
    if (actual) {
        actual->estado = EstadoAsiento::Fallido;
        lote.resultado.fallidas += actual->lineas;
    }
    lote.Cerrado();
    if (!conexionPerdida_ && primero) SinRemedio(lote.set, *primero, e);
    conexionPerdida_ = true;
}

bool TProcesoImportacion::DeshacerLote(Lote& lote, TAsientoPrevio* actual) {
    try {
        if (Datos.IBTDestino.InTransaction()) Datos.IBTDestino.RollbackRetaining();
    } catch (const platform::db::Error& e) {
        // A transaction that cannot be undone cannot go on either.
        PerderLote(lote, actual, e);
        return false;
    }
    if (lote.libro) Datos.LibroIrpf().Olvidar();
    return true;
}

void TProcesoImportacion::EscribirApuntes(Lote& lote, const TAsientoPrevio& asiento, int32_t numero,
                                          std::vector<std::pair<int, int32_t>>& conLibro,
                                          int* escritas) {
    TmqRxMemoryData& set = lote.set;
    set.SetRecNo(asiento.primera);
    for (int n = asiento.primera; n <= asiento.ultima; ++n, set.Next()) {
        const std::string cuenta = Campo(set, "CUENTA_DIA").AsString();
        if (LineaOmitida(Campo(set, "IMPORTEDEBE_DIA").AsFloat(),
                         Campo(set, "IMPORTEHABER_DIA").AsFloat(), cuenta))
            continue;
        if (escritas) progreso_.Mensaje("\t\nApunte Cuenta: " + AnsiToUtf8(cuenta));
        Datos.TipoX = Campo(set, "TIPOX_DIA").AsString() == "0" ? 0 : 1;
        const int32_t id = ObtenerGenerador("DIARIO");
        InsertarApunte(set, numero, id);
        if (lote.libro && Campo(set, "DOCUMENTOENLAZADO_DIA").AsString() == "R" &&
            Campo(set, "TIPOX_DIA").AsInteger() == 0)
            conLibro.emplace_back(n, id);
        if (!escritas) continue;
        ++*escritas;
        progreso_.Avanzar();
        progreso_.ProcesarMensajes();
    }
}

// Its number is drawn and committed first; its lines are then written under the savepoint, and
// stay in the batch until the batch commits. A failure undoes the entry alone; drawn numbers
// and ids stay used.
void TProcesoImportacion::ContabilizarAsiento(Lote& lote, TAsientoPrevio& asiento) {
    platform::db::Transaction& tr = Datos.IBTDestino;
    int32_t numero = 0;
    try {
        if (lote.libro && !Datos.qEmpresaOrigen.Active()) {
            // Opening the company query commits: never inside a batch.
            CerrarLote(lote);
            if (conexionPerdida_) {
                lote.resultado.fallidas += asiento.lineas;
                return;
            }
            Datos.qEmpresaOrigen.Open();
        }
        if (!tr.InTransaction()) tr.StartTransaction();
        Datos.TipoX = asiento.tipox;
        ObtenerNumeroAsiento();
        numero = Datos.TipoX == 1 ? NumeroAsiento1 : NumeroAsiento0;
    } catch (const platform::db::Error& e) {
        if (e.Unrecoverable()) {
            PerderLote(lote, &asiento, e);
            return;
        }
        FallarAsiento(lote, asiento, kErrorNumero + std::string(e.what()));
        return;
    } catch (const std::exception& e) {
        FallarAsiento(lote, asiento, kErrorNumero + std::string(e.what()));
        return;
    }

    std::vector<std::pair<int, int32_t>> conLibro;
    int escritas = 0;
    try {
        lote.marcar.ExecQuery();
        EscribirApuntes(lote, asiento, numero, conLibro, &escritas);
        lote.soltar.ExecQuery();
    } catch (const std::exception& e) {
        // The entry's lines are done with, posted or not: the bar passes them all.
        for (int i = escritas; i < asiento.lineas; ++i) progreso_.Avanzar();
        const auto* error = dynamic_cast<const platform::db::Error*>(&e);
        if (error && error->Unrecoverable()) {
            PerderLote(lote, &asiento, *error);
            return;
        }
        try {
            lote.volver.ExecQuery();
        } catch (const platform::db::Error& otro) {
            if (otro.Unrecoverable()) {
                PerderLote(lote, &asiento, otro);
                return;
            }
            // The entry cannot be undone alone: the whole batch is, and its entries are posted
            // again.
            RehacerLote(lote);
            if (conexionPerdida_) {
                lote.resultado.fallidas += asiento.lineas;
                return;
            }
        }
        FallarAsiento(lote, asiento, e);
        return;
    }
    lote.asientos.push_back({&asiento, numero, std::move(conLibro)});
}

void TProcesoImportacion::CerrarLote(Lote& lote) {
    if (lote.asientos.empty()) return;
    platform::db::Transaction& tr = Datos.IBTDestino;
    try {
        for (const Lote::Pendiente& p : lote.asientos)
            for (const auto& [n, id] : p.conLibro) {
                lote.set.SetRecNo(n);
                Datos.TipoX = 0;
                Datos.LibroIrpf().Escribir(id);
            }
        tr.CommitRetaining();
    } catch (const std::exception& e) {
        const auto* error = dynamic_cast<const platform::db::Error*>(&e);
        if (error && error->Unrecoverable()) {
            PerderLote(lote, nullptr, *error);
            return;
        }
        if (lote.asientos.size() > 1) {
            RehacerLote(lote);
            return;
        }
        // A batch of one entry: undone, the entry has failed.
        TAsientoPrevio& asiento = *lote.asientos.front().asiento;
        if (!DeshacerLote(lote, nullptr)) return;
        lote.Cerrado();
        FallarAsiento(lote, asiento, e);
        return;
    }
    for (const Lote::Pendiente& p : lote.asientos) {
        p.asiento->estado = EstadoAsiento::Contabilizado;
        lote.resultado.contabilizadas += p.asiento->lineas;
    }
    lote.Cerrado();
}

void TProcesoImportacion::RehacerLote(Lote& lote) {
    if (!DeshacerLote(lote, nullptr)) return;
    std::vector<Lote::Pendiente> pendientes;
    pendientes.swap(lote.asientos);
    for (Lote::Pendiente& p : pendientes) {
        if (conexionPerdida_) {
            lote.resultado.fallidas += p.asiento->lineas;
            continue;
        }
        // Each entry again with the number it drew, committed on its own.
        std::vector<std::pair<int, int32_t>> conLibro;
        try {
            EscribirApuntes(lote, *p.asiento, p.numero, conLibro, nullptr);
        } catch (const std::exception& e) {
            const auto* error = dynamic_cast<const platform::db::Error*>(&e);
            if (error && error->Unrecoverable()) {
                PerderLote(lote, p.asiento, *error);
                continue;
            }
            if (DeshacerLote(lote, p.asiento)) FallarAsiento(lote, *p.asiento, e);
            continue;
        }
        lote.asientos.push_back({p.asiento, p.numero, std::move(conLibro)});
        CerrarLote(lote);
    }
}

void TProcesoImportacion::Contabilizar(TmqRxMemoryData& set, const char* prefijo, bool libro,
                                       bool analizado) {
    ResultadoConjunto& resultado = resultados_[&set];
    resultado = ResultadoConjunto{};
    EnProceso = true;
    if (!analizado) Analizar({&set});
    set.DisableControls();
    auto salir = [&] {
        set.First();
        set.EnableControls();
        EnProceso = false;
    };
    Lote lote(Datos, set, prefijo, libro, resultado, DuracionLote);
    try {
        for (TAsientoPrevio& asiento : asientos_[&set]) {
            // A stop takes effect between entries: what is posted is always whole, and what is
            // left is posted by the next run.
            if (detenido_) break;
            resultado.omitidas += asiento.omitidas;
            if (asiento.lineas == 0) continue;
            if (conexionPerdida_) {
                resultado.fallidas += asiento.lineas;
                continue;
            }
            if (asiento.estado == EstadoAsiento::YaEnDiario) {
                resultado.yaEnDiario += asiento.lineas;
                for (int i = 0; i < asiento.lineas; ++i) progreso_.Avanzar();
                continue;
            }
            ContabilizarAsiento(lote, asiento);
            if (lote.Lleno()) CerrarLote(lote);
            if (!ContinuarProceso) detenido_ = true;
        }
        if (!conexionPerdida_) CerrarLote(lote);
    } catch (...) {
        // What the batch held is not in the books.
        try {
            if (!lote.asientos.empty()) Datos.IBTDestino.RollbackRetaining();
        } catch (const platform::db::Error&) {
        }
        for (Lote::Pendiente& p : lote.asientos) {
            p.asiento->estado = EstadoAsiento::Fallido;
            resultado.fallidas += p.asiento->lineas;
        }
        lote.asientos.clear();
        salir();
        throw;
    }
    salir();
}

void TProcesoImportacion::ContabilizarNominas() {
    ContabilizarSolo(Datos.RxImportacionNominas, kPrefijoNominas, true);
}

void TProcesoImportacion::ContabilizarSSocial() {
    ContabilizarSolo(Datos.RxImportacionApuntesSS, kPrefijoSSocial, false);
}

void TProcesoImportacion::ContabilizarPagoSSocial() {
    ContabilizarSolo(Datos.RxPagoSSocial, kPrefijoSSocial, false);
}

void TProcesoImportacion::ContabilizarPagoNomina() {
    ContabilizarSolo(Datos.RxPagoNomina, kPrefijoSSocial, false);
}

void TProcesoImportacion::ContabilizarSolo(TmqRxMemoryData& set, const char* prefijo, bool libro) {
    Ejecucion e(*this);
    if (!e) return;
    if (estado_ == EstadoLectura::SinLeer) tomadas_ = TEleccionesTomadas::De(elecciones_);
    conexionPerdida_ = detenido_ = false;
    avisoSinRemedio_.clear();
    Contabilizar(set, prefijo, libro, false);
    if (!avisoSinRemedio_.empty()) MostrarAviso(avisoSinRemedio_);
}

std::string TProcesoImportacion::TextoResumen() const {
    std::string texto;
    int libros = 0;
    const TmqRxMemoryData* orden[] = {&Datos.RxImportacionNominas, &Datos.RxImportacionApuntesSS,
                                      &Datos.RxPagoSSocial, &Datos.RxPagoNomina};
    for (const TmqRxMemoryData* set : orden) {
        auto it = resultados_.find(set);
        if (it == resultados_.end()) continue;
        const ResultadoConjunto& r = it->second;
        texto += "\t\n" + std::string(NombreConjunto(*set)) + ": " +
                 std::to_string(r.contabilizadas) + " contabilizadas, " +
                 std::to_string(r.yaEnDiario) + " ya en el diario, " + std::to_string(r.omitidas) +
                 " omitidas, " + std::to_string(r.fallidas) + " fallidas";
        libros += r.librosFallidos;
    }
    if (libros > 0)
        texto += "\t\n" + std::to_string(libros) +
                 (libros == 1 ? " apunte del libro de IRPF no se ha grabado."
                              : " apuntes del libro de IRPF no se han grabado.");
    return texto;
}

bool TProcesoImportacion::Confirmar() {
    Ejecucion ejecucion(*this);
    if (!ejecucion) return false;
    if (estado_ == EstadoLectura::SinLeer) tomadas_ = TEleccionesTomadas::De(elecciones_);
    conexionPerdida_ = detenido_ = false;
    avisoSinRemedio_.clear();
    resultados_.clear();
    struct {
        TmqRxMemoryData& set;
        const char* prefijo;
        bool libro;
        bool activo;
    } pasos[] = {
        {Datos.RxImportacionNominas, kPrefijoNominas, true, true},
        {Datos.RxImportacionApuntesSS, kPrefijoSSocial, false, true},
        {Datos.RxPagoSSocial, kPrefijoSSocial, false, ConPagoSSocial},
        {Datos.RxPagoNomina, kPrefijoSSocial, false, ConPagoNomina},
    };
    for (auto& paso : pasos)
        if (paso.activo && !paso.set.Active()) paso.set.Open();
    // What the journal already holds is looked up again: another user, or an earlier run of
    // this file, may have posted since the preview.
    Analizar(ConjuntosActivos());
    int porContabilizar = 0;
    for (TmqRxMemoryData* set : ConjuntosActivos())
        for (const TAsientoPrevio& a : asientos_[set])
            if (a.lineas > 0 && a.estado != EstadoAsiento::YaEnDiario) ++porContabilizar;
    if (porContabilizar == 0) {
        // The counts say so as a full run would.
        for (TmqRxMemoryData* set : ConjuntosActivos()) {
            ResultadoConjunto& r = resultados_[set];
            for (const TAsientoPrevio& a : asientos_[set]) {
                r.omitidas += a.omitidas;
                if (a.estado == EstadoAsiento::YaEnDiario) r.yaEnDiario += a.lineas;
            }
        }
        MostrarAviso(
            "Todos los asientos de este fichero ya están en el diario: no se contabiliza nada.");
        return true;
    }
    int descuadrados = 0;
    for (TmqRxMemoryData* set : ConjuntosActivos())
        for (const TAsientoPrevio& a : asientos_[set])
            if (a.Descuadrado() && a.estado != EstadoAsiento::YaEnDiario) ++descuadrados;
    if (descuadrados > 0 &&
        !MostrarAviso("Hay " + std::to_string(descuadrados) +
                          (descuadrados == 1 ? " asiento descuadrado" : " asientos descuadrados") +
                          ": su debe y su haber no coinciden.\t\nAceptar los contabiliza tal como "
                          "están; Cancelar no contabiliza nada.",
                      true))
        return true;

    try {
        for (auto& paso : pasos) {
            if (!paso.activo) continue;
            if (conexionPerdida_ || detenido_) break;
            int maximo = 0;
            for (const TAsientoPrevio& a : asientos_[&paso.set]) maximo += a.lineas;
            progreso_.Conjunto(NombreConjunto(paso.set));
            progreso_.Maximo(maximo);
            progreso_.BarraVisible(true);
            ContinuarProceso = true;
            progreso_.Mostrar();
            progreso_.ProcesarMensajes();
            if (!ContinuarProceso) {
                detenido_ = true;
                break;
            }
            paso.set.First();
            Contabilizar(paso.set, paso.prefijo, paso.libro, true);
        }
        if (Datos.IBTDestino.InTransaction() && !conexionPerdida_)
            Datos.IBTDestino.CommitRetaining();
    } catch (...) {
        progreso_.Ocultar();
        throw;
    }
    progreso_.Ocultar();
    std::string aviso;
    if (conexionPerdida_) {
        aviso = avisoSinRemedio_;
    } else if (detenido_) {
        int contabilizadas = 0;
        for (const auto& [set, r] : resultados_) contabilizadas += r.contabilizadas;
        aviso = "Proceso de Importación Nominas detenido por el usuario: se han contabilizado " +
                std::to_string(contabilizadas) + (contabilizadas == 1 ? " línea" : " líneas") +
                ", en asientos completos. Pulse Confirmar de nuevo para contabilizar el resto.";
    } else {
        aviso = "Proceso de Importación Nominas Terminado.";
    }
    MostrarAviso(aviso + TextoResumen());
    return true;
}
