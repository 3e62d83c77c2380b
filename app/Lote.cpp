/*
 * Runs the payroll import for each company named in a ';' separated list, several at a time, and
 * reports how each ended. ComandoLote reads the options and has LeerLista turn the lines into
 * Empresa records; a line that cannot run keeps its error and does not hold back the others. Lote
 * starts worker threads that take pending lines from an atomic counter, and each worker fills its
 * own Fila. The Marcha atomics feed the progress line, which the calling thread paints until the
 * last pending line has ended. The mutex m_ guards the terminal and the count of ended companies;
 * the summary table and CSV are built after the threads are joined.
 */
#include "Lote.h"

#include <unistd.h>

#include <QGuiApplication>
#include <algorithm>
#include <array>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <mutex>
#include <optional>
#include <sstream>
#include <thread>

#include "Consola.h"
#include "Importar.h"
#include "data/ModuloDatos.h"
#include "import/ProcesoImportacion.h"
#include "platform/text/Ansi.h"
#include "platform/text/Formato.h"
#include "report/HojaControl.h"
#include "report/Pdf.h"
#include "report/ReunirHojaControl.h"

namespace fs = std::filesystem;
using Reloj = std::chrono::steady_clock;

namespace {

// How a company's run ended, as the agency reads it.
enum class Resultado {
    // The order matters: De uses the value as an index into its table, and Resumen sizes its
    // counters from SinEmpezar, which therefore has to stay last.
    Contabilizada,
    YaEnDiario,
    Previsualizada,
    LineaNoValida,
    NoValida,
    Rechazada,
    Cambiada,
    SinAsientos,
    Fallida,
    Detenida,
    SinEmpezar,
};

// Its text and the exit code it counts for: 2 for a value refused, 1 for what went wrong.
struct Significado {
    const char* texto;
    int codigo;
};

// Looks the outcome up by position, so the table needs one entry per enumerator in the same order.
// Rechazada, for example, has the value 5 and gets the sixth entry, "fechas rechazadas" with code
// 2.
const Significado& De(Resultado r) {
    static const Significado tabla[] = {
        {"contabilizada", 0},    {"ya en el diario", 0},  {"previsualizada", 0},
        {"línea no válida", 2},  {"datos no válidos", 2}, {"fechas rechazadas", 2},
        {"fichero cambiado", 2}, {"sin asientos", 1},     {"fallida", 1},
        {"detenida", 1},         {"sin empezar", 1},
    };
    return tabla[static_cast<size_t>(r)];
}

// ---------------------------------------------------------------------------------- the list

// The list's columns: the options of `nominas importar` they stand for.
struct Columna {
    const char* nombre;
    const char* opcion;
    // When true, a header without the column refuses the whole list, while an empty cell under it
    // refuses just that line.
    bool obligatoria;
    // When true, the cell goes through FechaIso and is checked on its own, before the options are
    // read together.
    bool fecha;
};
// LeerEmpresa reaches base, fichero and mes by their positions 0, 1 and 3 and resolves 0 and 1 as
// paths, so a new column has to go after these or those indexes must change too.
const Columna kColumnas[] = {
    {"base", "--base", true, false},
    {"fichero", "--fichero", true, false},
    {"diario", "--diario", true, false},
    {"mes", "--mes", true, false},
    {"fecha", "--fecha", true, true},
    {"fecha_ss", "--fecha-ss", false, true},
    {"fecha_pago_nomina", "--fecha-pago-nomina", false, true},
    {"fecha_pago_ss", "--fecha-pago-ss", false, true},
};
constexpr size_t kNumColumnas = std::size(kColumnas);

// One line of the list: one company's run.
struct Empresa {
    int linea = 0;
    // These hold the cells as written until the options have been read; then base and fichero are
    // replaced with the resolved paths. A line refused earlier is thus reported with the text of
    // the list.
    std::string base, fichero, mes;  // UTF-8, the paths as they are opened
    OpcionesImportar opciones;
    std::string error;       // why the line cannot run; empty when it can
    // Taken from the file size at 1024 bytes a record, with any remainder dropped. It serves the
    // progress estimate and decides nothing about the posting.
    uint64_t registros = 0;  // records of the payroll file
};

std::string Recortar(const std::string& s) {
    // A field of nothing but blanks has no first character to find and is answered at once, since
    // substr would throw if it started from npos.
    const size_t a = s.find_first_not_of(" \t");
    if (a == std::string::npos) return std::string();
    return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

// The fields of a line as a spreadsheet writes them: ';' between fields; a field in double
// quotes may hold ';', and a quote written twice. Nothing when a quote is left open.
std::optional<std::vector<std::string>> Campos(const std::string& linea) {
    // Starting with one empty field makes n separators give n + 1 fields: an empty line gives one
    // empty field and "a;;" gives three.
    std::vector<std::string> v(1);
    bool comillas = false;
    for (size_t i = 0; i < linea.size(); ++i) {
        const char c = linea[i];
        if (comillas) {
            // Inside quotes a ';' is plain text, a doubled quote stands for one and a single quote
            // closes. The text "a;b";"c""d" gives the two fields a;b and c"d.
            if (c != '"')
                v.back() += c;
            else if (i + 1 < linea.size() && linea[i + 1] == '"')
                v.back() += linea[++i];
            else
                comillas = false;
        } else if (c == '"') {
            // Quotes may open anywhere in a field, not just at its start: ab"c;d" reads as abc;d.
            comillas = true;
        } else if (c == ';') {
            v.emplace_back();
        } else {
            v.back() += c;
        }
    }
    if (comillas) return std::nullopt;
    // Trimming comes after the quotes are gone, so blanks at the edges of a quoted field are
    // removed as well.
    for (std::string& s : v) s = Recortar(s);
    return v;
}

// A header's name as the columns are known: lower case, '_' for blanks and dashes.
std::string NombreColumna(const std::string& s) {
    // "Fecha Pago-SS" becomes fecha_pago_ss. Only the letters A to Z are lowered; the bytes of
    // accented letters stay as they are.
    std::string n = Recortar(s);
    for (char& c : n) {
        if (c == ' ' || c == '-') c = '_';
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return n;
}

// Checks structure alone: the first byte of each character gives its length and the rest must be
// continuation bytes. "año" in Windows-1252 is 61 F1 6F; F1 announces four bytes where two remain,
// so the answer is false and LeerLista converts the text.
bool Utf8Valido(const std::string& s) {
    for (size_t i = 0; i < s.size();) {
        const auto c = static_cast<unsigned char>(s[i]);
        const size_t n = c < 0x80         ? 1
                         : (c >> 5) == 6  ? 2
                         : (c >> 4) == 14 ? 3
                         : (c >> 3) == 30 ? 4
                                          : 0;
        if (n == 0 || i + n > s.size()) return false;
        for (size_t k = 1; k < n; ++k)
            if ((static_cast<unsigned char>(s[i + k]) & 0xC0) != 0x80) return false;
        i += n;
    }
    return true;
}

// A date as a Spanish spreadsheet writes it (D/M/AAAA), or AAAA-MM-DD, as AAAA-MM-DD; what is
// neither is kept for the date check to refuse.
std::string FechaIso(const std::string& texto) {
    // "5/3/2024" splits into 5, 3 and 2024 and comes back as 2024-03-05. "31/2/2024" has the right
    // shape too and becomes 2024-02-31, which the later date check refuses because the day does
    // not exist.
    std::vector<std::string> partes(1);
    for (char c : texto) {
        if (c == '/')
            partes.emplace_back();
        else
            partes.back() += c;
    }
    if (partes.size() != 3) return texto;
    // The digits have to be checked before std::stoi below, which throws on an empty or
    // non-numeric part.
    for (const std::string& p : partes)
        if (p.empty() || p.find_first_not_of("0123456789") != std::string::npos) return texto;
    // A two-digit year such as 5/3/24 is not guessed at; the text goes back unchanged. These
    // lengths also bound the result to ten characters, within the buffer.
    if (partes[0].size() > 2 || partes[1].size() > 2 || partes[2].size() != 4) return texto;
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s-%02d-%02d", partes[2].c_str(), std::stoi(partes[1]),
                  std::stoi(partes[0]));
    return buf;
}

// "host:/ruta" or "host/puerto:/ruta" names a database on a server; anything else is a file
// that the embedded engine opens.
bool EnServidor(const std::string& base) {
    // "srv:/d/a.fdb" and "srv/3050:/d/a.fdb" are on a server. In "/d/a:b.fdb" the part before the
    // colon starts with a slash, and in "x/y/a:b.fdb" it holds two, so both are taken as files.
    const size_t dos = base.find(':');
    if (dos == std::string::npos || dos == 0) return false;
    const std::string host = base.substr(0, dos);
    const size_t barra = host.find('/');
    return barra == std::string::npos ||
           (barra > 0 && barra + 1 < host.size() && host.find('/', barra + 1) == std::string::npos);
}

// A path of the list, from the list's folder when relative.
std::string Ruta(const fs::path& carpeta, const std::string& ruta) {
    // With the list in /listas, "../n/a.dat" becomes /n/a.dat. The normalising works on the text
    // alone and does not look at the disk.
    const fs::path p(ruta);
    return p.is_absolute() ? ruta : (carpeta / p).lexically_normal().string();
}

// The option named in a refusal, as the list's column.
std::string ComoColumna(std::string texto) {
    // "--fecha: ..." becomes "columna fecha: ...". The colon in the prefix keeps --fecha from
    // matching a refusal of --fecha-ss, and the substr starts one character early to keep that
    // colon.
    for (const Columna& c : kColumnas) {
        const std::string prefijo = std::string(c.opcion) + ":";
        if (texto.rfind(prefijo, 0) == 0)
            return "columna " + std::string(c.nombre) + texto.substr(prefijo.size() - 1);
    }
    return texto;
}

// Reads and checks one line of the list (its fields by column, -1 when the header lacks it).
Empresa LeerEmpresa(int numero, const std::vector<std::string>& campos,
                    const std::array<int, kNumColumnas>& posicion, size_t enCabecera,
                    const fs::path& carpeta, const std::vector<std::string>& banderas) {
    Empresa e;
    e.linea = numero;
    auto valor = [&](size_t k) {
        return posicion[k] < 0 ? std::string() : campos[static_cast<size_t>(posicion[k])];
    };
    e.base = valor(0);
    e.fichero = valor(1);
    e.mes = valor(3);
    // Extra empty cells at the end of a line are forgiven: under a header of 4 columns, a line of
    // 6 whose last two are empty counts as 4. An extra cell with text in it gets the line refused.
    size_t usados = campos.size();
    while (usados > enCabecera && campos[usados - 1].empty()) --usados;
    if (usados != enCabecera) {
        e.error = "tiene " + std::to_string(usados) + " columnas y la cabecera " +
                  std::to_string(enCabecera);
        return e;
    }
    std::vector<std::string> args;
    for (size_t k = 0; k < kNumColumnas; ++k) {
        std::string v = valor(k);
        // An optional cell left empty adds no option at all, so LeerOpcionesImportar applies its
        // own default, which for the dates is the accrual date.
        if (v.empty()) {
            if (!kColumnas[k].obligatoria) continue;
            e.error = std::string("falta el valor de la columna ") + kColumnas[k].nombre;
            return e;
        }
        if (kColumnas[k].fecha) {
            // The date is checked here, ahead of the full reading of the options, so that the
            // refusal can quote the cell as the user wrote it and not its converted form. The
            // value returned by the check is not needed.
            v = FechaIso(v);
            try {
                opciones::Fecha(kColumnas[k].opcion, v);
            } catch (const OpcionNoValida&) {
                e.error = std::string("columna ") + kColumnas[k].nombre + ": fecha no válida «" +
                          valor(k) + "» (se espera DD/MM/AAAA o AAAA-MM-DD, una fecha que exista)";
                return e;
            }
        }
        // A server's database name must pass untouched: as a path it looks relative and would be
        // joined to the list's folder.
        if (k == 0 && !EnServidor(v)) v = Ruta(carpeta, v);
        if (k == 1) v = Ruta(carpeta, v);
        args.push_back(kColumnas[k].opcion);
        args.push_back(v);
    }
    // The flags given to the batch go after the line's own options, so each company is read
    // exactly as `nominas importar` would read it with them.
    args.insert(args.end(), banderas.begin(), banderas.end());
    try {
        e.opciones = LeerOpcionesImportar(args);
    } catch (const OpcionNoValida& x) {
        // The refusal names a command option, which the reader of a list never typed; it is
        // reworded to the column.
        e.error = ComoColumna(x.what());
        return e;
    }
    // From here on the messages, the existence checks and the run itself use the paths as the
    // option reader returned them.
    e.base = e.opciones.base;
    e.fichero = e.opciones.elecciones.ruta;
    std::error_code ec;
    // With an error_code the query does not throw, so a path that cannot be examined is reported
    // as missing.
    if (!fs::is_regular_file(e.fichero, ec)) {
        e.error = "no existe el fichero " + e.fichero;
        return e;
    }
    e.registros = fs::file_size(e.fichero, ec) / 1024;
    // Only a local database can be looked for beforehand; one on a server shows whether it exists
    // when Importar opens it.
    if (!EnServidor(e.base) && !fs::is_regular_file(e.base, ec))
        e.error = "no existe la base de datos " + e.base;
    return e;
}

// The list's lines, each checked; an error of the whole list (it cannot be read, or its header
// is wrong) is returned instead.
std::optional<std::string> LeerLista(const std::string& ruta,
                                     const std::vector<std::string>& banderas,
                                     std::vector<Empresa>& empresas) {
    // Binary and read whole, because the encoding is decided once for the entire text and not line
    // by line.
    std::ifstream in(ruta, std::ios::binary);
    if (!in) return "no se puede leer la lista " + ruta;
    std::stringstream ss;
    ss << in.rdbuf();
    std::string texto = ss.str();
    // Left in place, the byte order mark would stick to the first header name, which would then be
    // an unknown column.
    if (texto.rfind("\xEF\xBB\xBF", 0) == 0) texto.erase(0, 3);
    // A spreadsheet of Windows writes its lists in Windows-1252.
    if (!Utf8Valido(texto)) texto = platform::text::AnsiToUtf8(texto);
    const fs::path carpeta = fs::absolute(ruta).parent_path();
    std::istringstream lineas(texto);
    std::string linea;
    int numero = 0;
    // Empty until the header has been seen, which is how the loop tells the header from the
    // companies' lines. Afterwards it holds each known column's index in the line, or -1.
    std::optional<std::array<int, kNumColumnas>> posicion;
    size_t enCabecera = 0;
    while (std::getline(lineas, linea)) {
        ++numero;
        // getline cuts at the line feed and leaves the carriage return of Windows line ends, which
        // would otherwise become part of the last field.
        if (!linea.empty() && linea.back() == '\r') linea.pop_back();
        const std::optional<std::vector<std::string>> campos = Campos(linea);
        // Blank lines and lines of bare separators such as ";;;" are skipped, before the header as
        // well as after it. They have already been counted in numero, so messages keep the line
        // number an editor shows.
        if (campos && std::all_of(campos->begin(), campos->end(),
                                  [](const std::string& c) { return c.empty(); }))
            continue;
        if (!posicion) {
            if (!campos)
                return "línea " + std::to_string(numero) +
                       ": la cabecera deja abiertas unas comillas";
            posicion.emplace();
            posicion->fill(-1);
            enCabecera = campos->size();
            for (size_t i = 0; i < campos->size(); ++i) {
                const std::string n = NombreColumna((*campos)[i]);
                const auto* c = std::find_if(std::begin(kColumnas), std::end(kColumnas),
                                             [&n](const Columna& x) { return n == x.nombre; });
                // An empty header name matches no column either, so a header ending in ';' is
                // refused here.
                if (c == std::end(kColumnas))
                    return "línea " + std::to_string(numero) + ": columna desconocida «" +
                           (*campos)[i] + "» en la cabecera";
                // p refers to the slot itself: a value of 0 or more means that the name has
                // already appeared, and otherwise the assignment below records its position.
                int& p = (*posicion)[static_cast<size_t>(c - std::begin(kColumnas))];
                if (p >= 0)
                    return "línea " + std::to_string(numero) + ": la columna " + n +
                           " está dos veces en la cabecera";
                p = static_cast<int>(i);
            }
            for (size_t k = 0; k < kNumColumnas; ++k)
                if (kColumnas[k].obligatoria && (*posicion)[k] < 0)
                    return "línea " + std::to_string(numero) + ": falta la columna " +
                           kColumnas[k].nombre + " en la cabecera";
            continue;
        }
        if (!campos) {
            // The broken line is kept as a company with an error, so it appears in the summary and
            // counts for the exit code while the other lines still run.
            Empresa e;
            e.linea = numero;
            e.error = "deja abiertas unas comillas";
            empresas.push_back(std::move(e));
            continue;
        }
        empresas.push_back(LeerEmpresa(numero, *campos, *posicion, enCabecera, carpeta, banderas));
    }
    // Reached when the file is empty or holds nothing but blank lines. A header without companies
    // passes here and is refused by ComandoLote.
    if (!posicion) return "la lista " + ruta + " no tiene cabecera";
    return std::nullopt;
}

// ------------------------------------------------------------------------------- the runs

// What became of one company.
struct Fila {
    // A row starts as not begun and keeps that outcome unless something replaces it.
    Resultado resultado = Resultado::SinEmpezar;
    std::string empresa;              // the company row's name, or its database
    std::string detalle;              // why, on one line, when it did not end well
    std::vector<std::string> avisos;  // the run's notices, when it did not end well
    // lineas counts the lines of each entry included, nuevas just those posted by this run; an
    // import found already in the journal has lineas above zero and nuevas at 0.
    int asientos = 0, lineas = 0, nuevas = 0, retenciones = 0;
    // The lowest and highest journal numbers met; 0 means none.
    int32_t primero = 0, ultimo = 0;
    // Whole units keep the sums exact: with 2 decimals, 12,34 is held as 1234. Rows of companies
    // with different decimals cannot be added up in these units.
    long long debe = 0, haber = 0;  // in units of the company's last decimal
    int decimales = 2;
    double segundos = 0;
    bool Bien() const { return De(resultado).codigo == 0; }
};

// Where a company stands, for the progress line.
struct Marcha {
    // The company's worker writes these while the painting thread reads them without m_, hence the
    // atomics.
    std::atomic<int> estado{0};           // 0 waiting, 1 running, 2 ended well, 3 ended badly
    std::atomic<long long> hechas{0};     // lines posted (records read, without --confirmar)
    // While it is 0, Pintar estimates the work from the size of the payroll file.
    std::atomic<long long> previstas{0};  // lines it will post, once its reading has ended
};

struct OpcionesLote {
    std::string lista, resumen;
    std::string informes;  // folder of each company's control sheet
    // LeerOpcionesLote replaces this with the number of hardware threads unless --paralelo is
    // given.
    int paralelo = 1;
    bool confirmar = false;
    std::vector<std::string> banderas;  // --aceptar-..., for every company
};

// Declared ahead because ProgresoEmpresa keeps a reference to the batch; its two methods that call
// the batch are defined after the class Lote.
class Lote;

// One company's progress: counts its work, keeps its notices, answers as the batch command
// does, and stops when the batch stops.
class ProgresoEmpresa : public TProgresoImportacion {
  public:
    ProgresoEmpresa(Lote& lote, size_t i, Marcha& marcha, bool confirmar)
        : lote_(lote), i_(i), marcha_(marcha), confirmar_(confirmar) {}
    void Mostrar() override {}
    void Ocultar() override {}
    void Mensaje(const std::string&) override {}
    void BarraVisible(bool) override {}
    void Maximo(int) override {}
    // Never goes back to false: from the first set on, the steps are counted as posting.
    void EmpiezaConjunto(const std::string&) override { contabilizando_ = true; }
    void Avanzar() override {
        // Counts the steps of one phase, the one the progress line measures. Without --confirmar
        // those are the steps before the first set is announced, with it the steps after. Counting
        // both would mix records with lines.
        if (contabilizando_ == confirmar_) ++marcha_.hechas;
    }
    void ProcesarMensajes() override;
    void Espera(const std::string& utf8) override;
    bool Aviso(const std::string& utf8, bool, BotonAviso) override {
        // Nobody is there to be asked, so each notice is stored and answered with true. Importar
        // hands the stored notices to the row if the company does not end well.
        avisos_.push_back(utf8);
        return true;
    }
    std::vector<std::string>& Avisos() { return avisos_; }
    std::string empresa;  // its name, once the company row is read

  private:
    Lote& lote_;
    size_t i_;
    Marcha& marcha_;
    bool confirmar_;
    bool contabilizando_ = false;
    std::vector<std::string> avisos_;
};

class Lote {
  public:
    Lote(OpcionesLote opciones, std::vector<Empresa> empresas);
    // Runs every company; the exit code.
    int Ejecutar(std::ostream* csv);
    // True from the batch's own flag or from a signal; the workers and each company's progress ask
    // here, so a stop reaches them all by the same way.
    bool Parar() const { return parar_ || ParadaPorSenal::Pedida(); }
    // A line of a company's run on stderr, off the progress line; `empresa` names it.
    void Decir(size_t i, const std::string& empresa, const std::string& texto);

  private:
    void Trabajar();
    Fila Importar(size_t i);
    void Fases(TProcesoImportacion& proceso, size_t i, Fila& f);
    void Medir(const TProcesoImportacion& proceso, Fila& f) const;
    // The company's control sheet, PDF and CSV, in the folder of --informes.
    void Informe(TProcesoImportacion& proceso, size_t i, Fila& f);
    std::string Cabeza(size_t i, const std::string& empresa) const;
    void Terminada(size_t i);
    void Pintar();
    void Borrar();
    void Resumen(std::ostream& out) const;
    void Csv(std::ostream& out) const;

    // Options and companies are constant once the constructor ends, which lets the threads read
    // them without a lock.
    const OpcionesLote opciones_;
    const std::vector<Empresa> empresas_;
    // Sized once in the constructor and never resized. Each worker writes just the element of the
    // line it took, and the totals are read after the join, so no lock is needed.
    std::vector<Fila> filas_;
    // Atomics can be neither copied nor moved, so this vector has to be created at its final size.
    std::vector<Marcha> marchas_;
    // Indexes into empresas_, filled by the constructor and left unchanged while the workers run.
    std::vector<size_t> pendientes_;  // lines that run
    std::atomic<size_t> siguiente_{0};
    std::atomic<bool> parar_{false};
    // Lines per record of the readings so far, for the time left.
    std::atomic<long long> lineasLeidas_{0}, registrosLeidos_{0};
    std::mutex m_;  // the terminal, the count of ended companies
    std::condition_variable fin_;
    size_t terminadas_ = 0;
    const bool terminal_;
    // Whether the progress line is on the terminal now. It is read and changed with m_ held.
    bool pintado_ = false;
    Reloj::time_point inicio_;
    // Moments and the total done at each, from which Pintar works out the pace; no other method
    // uses them.
    std::deque<std::pair<Reloj::time_point, long long>> muestras_;
};

void ProgresoEmpresa::ProcesarMensajes() {
    // The import calls this as it works, and that is how a stop of the batch gets to a company
    // already running.
    if (lote_.Parar()) Detener();
}

void ProgresoEmpresa::Espera(const std::string& utf8) {
    lote_.Decir(i_, empresa, utf8);
}

Lote::Lote(OpcionesLote opciones, std::vector<Empresa> empresas)
    : opciones_(std::move(opciones)),
      empresas_(std::move(empresas)),
      filas_(empresas_.size()),
      marchas_(empresas_.size()),
      terminal_(::isatty(STDERR_FILENO) == 1) {
    for (size_t i = 0; i < empresas_.size(); ++i) {
        const Empresa& e = empresas_[i];
        filas_[i].empresa = e.base;
        if (e.error.empty()) {
            pendientes_.push_back(i);
            continue;
        }
        // A refused line is finished before the start: it has its outcome and state 3, and since
        // it is not in pendientes_ no worker ever takes it.
        filas_[i].resultado = Resultado::LineaNoValida;
        filas_[i].detalle = e.error;
        marchas_[i].estado = 3;
    }
}

std::string Lote::Cabeza(size_t i, const std::string& empresa) const {
    const Empresa& e = empresas_[i];
    std::string s = "línea " + std::to_string(e.linea) + ", " + empresa;
    if (!e.mes.empty()) s += " (" + e.mes + ")";
    return s;
}

void Lote::Decir(size_t i, const std::string& empresa, const std::string& texto) {
    // Taking the lock and erasing the progress line first keeps the message from being written
    // over it; the next painting brings the line back.
    std::lock_guard<std::mutex> l(m_);
    Borrar();
    std::cerr << "nominas lote: " << Cabeza(i, empresa) << ": " << Renglon(texto) << "\n";
}

void Lote::Borrar() {
    // Returns to the start of the line and clears to its end. The caller must hold m_.
    if (pintado_) std::fputs("\r\033[K", stderr);
    pintado_ = false;
}

int Lote::Ejecutar(std::ostream* csv) {
    inicio_ = Reloj::now();
    // No more threads than lines to run: --paralelo 8 with 3 pending lines starts 3. With none
    // pending no thread starts and the wait below ends at once.
    const size_t hilos =
        std::min<size_t>(static_cast<size_t>(opciones_.paralelo), pendientes_.size());
    std::vector<std::thread> trabajadores;
    for (size_t k = 0; k < hilos; ++k) trabajadores.emplace_back([this] { Trabajar(); });
    bool avisado = false;
    {
        std::unique_lock<std::mutex> l(m_);
        while (terminadas_ < pendientes_.size()) {
            // The wait gives up m_ while it sleeps, so the workers can print and count. Waking at
            // least every 250 ms repaints the line and notices a signal even when no company ends;
            // the loop condition is checked again after each wake.
            fin_.wait_for(l, std::chrono::milliseconds(250));
            if (Parar() && !avisado) {
                avisado = true;
                parar_ = true;
                Borrar();
                std::cerr << "nominas lote: se detiene: cada empresa en curso acaba su asiento, "
                             "deja contabilizado lo que lleva, y las que esperan no empiezan\n";
            }
            if (terminal_) Pintar();
        }
        Borrar();
    }
    // The rows may be read only after this: the join makes what the workers wrote in filas_
    // visible here.
    for (std::thread& t : trabajadores) t.join();
    Resumen(std::cout);
    std::cout.flush();
    if (csv) Csv(*csv);
    // The highest code wins: a batch with one refused line (2) and one failed company (1) ends
    // with 2.
    int codigo = 0;
    for (const Fila& f : filas_) codigo = std::max(codigo, De(f.resultado).codigo);
    return codigo;
}

void Lote::Trabajar() {
    for (;;) {
        // The atomic increment hands each position to a single worker. Once past the end, each
        // worker takes one more number and leaves.
        const size_t k = siguiente_++;
        if (k >= pendientes_.size()) return;
        const size_t i = pendientes_[k];
        // After a stop the remaining lines are still taken and counted, just not run. If the
        // workers simply left, terminadas_ would never reach the total and Ejecutar would wait
        // forever.
        if (Parar()) {
            filas_[i].resultado = Resultado::SinEmpezar;
            filas_[i].detalle = "el lote se detuvo antes de empezarla";
            marchas_[i].estado = 3;
        } else {
            marchas_[i].estado = 1;
            filas_[i] = Importar(i);
            marchas_[i].estado = filas_[i].Bien() ? 2 : 3;
            // Printed before the company is counted as ended, so the summary cannot appear ahead
            // of its last line.
            Terminada(i);
        }
        // The count changes with m_ held, so the thread waiting in Ejecutar cannot miss it between
        // its check and its sleep.
        std::lock_guard<std::mutex> l(m_);
        ++terminadas_;
        fin_.notify_all();
    }
}

Fila Lote::Importar(size_t i) {
    const Empresa& e = empresas_[i];
    Fila f;
    f.empresa = e.base;
    const Reloj::time_point inicio = Reloj::now();
    ProgresoEmpresa progreso(*this, i, marchas_[i], opciones_.confirmar);
    progreso.empresa = e.base;
    try {
        // Each company has its own data module, created and closed within the worker's call, so
        // nothing of it is shared between threads.
        TDatos datos;
        if (const std::optional<std::string> error = AbrirEmpresa(datos, e.base, 0)) {
            f.resultado = Resultado::Fallida;
            f.detalle = *error;
        } else {
            // The name comes from the company row and replaces the database path in messages; if
            // it is blank, the path stays.
            const std::string nombre = platform::text::AnsiToUtf8(platform::text::TrimRight(
                datos.qEmpresaOrigen.FieldByName("NOMBRE_EMP").AsString()));
            if (!nombre.empty()) f.empresa = nombre;
            progreso.empresa = f.empresa;
            bool perdida = false;
            {
                // The process works on datos, so this inner block destroys it before the database
                // is closed.
                TProcesoImportacion proceso(datos, progreso);
                try {
                    Fases(proceso, i, f);
                } catch (const std::exception& x) {
                    // Caught here and not by the outer handler, so that the figures and the
                    // control sheet are still produced for what was done before the failure.
                    f.resultado = Resultado::Fallida;
                    f.detalle = TextoDeFallo(x, &perdida);
                }
                f.decimales = datos.NumDecimales;
                Medir(proceso, f);
                if (!opciones_.informes.empty()) Informe(proceso, i, f);
                perdida = perdida || proceso.ConexionPerdida();
            }
            try {
                datos.Cerrar();
            } catch (const std::exception& x) {
                // An error on closing is reported only when the run had ended well and the
                // connection was not already lost. Otherwise it would cover the real cause.
                if (!perdida && f.Bien()) {
                    f.detalle = std::string(De(f.resultado).texto) +
                                ", pero al cerrar la base de datos: " + TextoDeFallo(x);
                    f.resultado = Resultado::Fallida;
                }
            }
        }
    } catch (const std::exception& x) {
        f.resultado = Resultado::Fallida;
        f.detalle = TextoDeFallo(x);
    } catch (...) {
        f.resultado = Resultado::Fallida;
        f.detalle = "error desconocido";
    }
    // The notices of a good run are dropped; Terminada prints whatever is kept here.
    if (!f.Bien()) f.avisos = std::move(progreso.Avisos());
    f.segundos = std::chrono::duration<double>(Reloj::now() - inicio).count();
    return f;
}

// The first line of a notice.
std::string Primera(const std::string& aviso) {
    const size_t p = aviso.find_first_of("\t\n");
    return p == std::string::npos ? aviso : aviso.substr(0, p);
}

// Goes through journal, preview, checks and posting in that order. Any return before Confirmar
// means nothing was posted by this run, and f then says why in resultado and, where there is
// something to explain, detalle.
void Lote::Fases(TProcesoImportacion& proceso, size_t i, Fila& f) {
    const Empresa& e = empresas_[i];
    const OpcionesImportar& o = e.opciones;
    TEleccionesImportacion elecciones = o.elecciones;
    // The list gives the journal's code, but its id belongs to each database, so it can be
    // resolved only once the company is open.
    elecciones.idTipoDiario =
        proceso.ResolverTipoDiario(platform::text::Utf8ToAnsi(elecciones.codigoDiario));
    if (elecciones.idTipoDiario == 0) {
        f.resultado = Resultado::NoValida;
        f.detalle = "no existe el diario " + elecciones.codigoDiario;
        return;
    }
    const TResultadoImportacion previa = proceso.Previsualizar(elecciones);
    auto ultimo = [&previa] {
        return previa.avisos.empty() ? std::string() : Primera(previa.avisos.back());
    };
    // Both conditions are needed: a result that converts to false with the outcome Terminado falls
    // to the default below and counts as failed.
    if (!previa || previa.desenlace != Desenlace::Terminado) {
        switch (previa.desenlace) {
            case Desenlace::NoValido:
                f.resultado = Resultado::NoValida;
                break;
            case Desenlace::Rechazado:
                f.resultado = Resultado::Rechazada;
                break;
            case Desenlace::Cambiado:
                f.resultado = Resultado::Cambiada;
                break;
            case Desenlace::Detenido:
                f.resultado = Resultado::Detenida;
                break;
            default:
                f.resultado = Resultado::Fallida;
        }
        f.detalle = previa.desenlace == Desenlace::Cambiado
                        ? "el diario tiene esta nómina contabilizada como el fichero ya no la da; "
                          "no se contabiliza nada (nominas anular la retira)"
                        : ultimo();
        return;
    }
    // Records set aside or bytes left over mean that the preview does not cover the whole file.
    // The company fails even without --confirmar, so the preview warns of what the posting would
    // refuse.
    if (!proceso.RegistrosOmitidos().empty() || proceso.BytesIncompletos() > 0) {
        f.resultado = Resultado::Fallida;
        f.detalle = "la lectura no está completa (" +
                    std::to_string(proceso.RegistrosOmitidos().size()) +
                    " registros apartados); no se contabiliza nada";
        return;
    }
    // lineas adds up everything the file gives, todas just what is not yet in the journal. With 10
    // lines already posted and 6 not, they are 16 and 6 and the preview stands; with todas at 0
    // the outcome is "ya en el diario".
    long long lineas = 0, todas = 0;
    for (const DescripcionConjunto& d : Conjuntos()) {
        if (!proceso.Querido(d.id)) continue;
        for (const TAsientoPrevio& a : proceso.Asientos(d.id)) {
            lineas += a.lineas;
            if (a.estado != EstadoAsiento::YaEnDiario) todas += a.lineas;
        }
    }
    // Feeds the ratio of lines to records that Pintar applies to the companies whose reading has
    // not ended.
    lineasLeidas_ += lineas;
    registrosLeidos_ += static_cast<long long>(e.registros);
    if (lineas == 0) {
        f.resultado = Resultado::SinAsientos;
        f.detalle = "el fichero no da ningún asiento que contabilizar";
        return;
    }
    if (!opciones_.confirmar) {
        f.resultado = todas == 0 ? Resultado::YaEnDiario : Resultado::Previsualizada;
        return;
    }
    // The true number of lines takes the place of the estimate in the progress line from this
    // point.
    marchas_[i].previstas = lineas;
    if (proceso.Descuadrados() > 0 && !o.aceptarDescuadres) {
        f.resultado = Resultado::Fallida;
        f.detalle = std::to_string(proceso.Descuadrados()) +
                    " asientos descuadrados; no se contabiliza nada (--aceptar-descuadres los "
                    "contabiliza tal como están)";
        return;
    }
    // A stop requested during the reading is honoured here, before the first entry is posted.
    if (Parar()) {
        f.resultado = Resultado::Detenida;
        f.detalle = "detenida antes de contabilizar";
        return;
    }
    const TResultadoImportacion r = proceso.Confirmar(proceso.Tomadas());
    switch (r.desenlace) {
        case Desenlace::Terminado:
            f.resultado = Resultado::Contabilizada;
            return;
        // Finding nothing to post counts as a good end, so running the same list again returns 0
        // for the companies already done.
        case Desenlace::NadaQueHacer:
            f.resultado = Resultado::YaEnDiario;
            return;
        case Desenlace::Cambiado:
            f.resultado = Resultado::Cambiada;
            break;
        case Desenlace::Rechazado:
            f.resultado = Resultado::Rechazada;
            break;
        case Desenlace::Detenido:
            f.resultado = Resultado::Detenida;
            break;
        default:
            f.resultado = Resultado::Fallida;
    }
    // The closing notice starts with why the run ended; when lines failed, it only counts them
    // and the first failure's notice says why.
    if (r.avisos.empty()) return;
    f.detalle = Primera(f.resultado == Resultado::Fallida && r.desenlace == Desenlace::Fallido
                            ? r.avisos.front()
                            : r.avisos.back());
}

// A name a file can carry: letters and digits as they are, anything else as '_'.
std::string ParaFichero(const std::string& utf8) {
    std::string s;
    // Bytes from 0x80 up are kept, so accented UTF-8 letters survive: "Peña, S.L." gives
    // "Peña__S_L_". A slash becomes '_' and cannot lead to another folder.
    for (unsigned char c : utf8) s += std::isalnum(c) || c >= 0x80 ? static_cast<char>(c) : '_';
    return s.empty() ? std::string("empresa") : s;
}

void Lote::Informe(TProcesoImportacion& proceso, size_t i, Fila& f) {
    // Refused before anything was read, a company has no sheet.
    if (f.resultado == Resultado::NoValida || f.resultado == Resultado::LineaNoValida ||
        f.resultado == Resultado::Rechazada || f.resultado == Resultado::SinEmpezar)
        return;
    const Empresa& e = empresas_[i];
    const hoja::HojaControl h =
        ReunirHojaControl(proceso, opciones_.confirmar ? OperacionHoja::Contabilizacion
                                                       : OperacionHoja::Previsualizacion);
    // The line number keeps the names apart when two lines give the same company and month.
    const fs::path base =
        fs::path(opciones_.informes) /
        (ParaFichero(f.empresa) + "-" + ParaFichero(e.mes) + "-linea" + std::to_string(e.linea));
    std::string error;
    {
        std::ofstream csv(base.string() + ".csv", std::ios::binary | std::ios::trunc);
        csv << hoja::Csv(h);
        // Closed before the test, because a failure to write the last buffered data shows only
        // then.
        csv.close();
        if (!csv) error = "no se puede escribir " + base.string() + ".csv";
    }
    if (error.empty()) {
        // One sheet painted at a time: the fonts are the process's.
        static std::mutex pintar;
        // The mutex is static, so it is one for all the workers; the CSV above is written without
        // waiting for it.
        std::lock_guard<std::mutex> l(pintar);
        const DocumentoTexto documento{hoja::Titulo(h), hoja::Encabezado(h), hoja::Lineas(h),
                                       false};
        if (!EscribirPdf(base.string() + ".pdf", documento, error) && error.empty())
            error = "no se puede escribir " + base.string() + ".pdf";
    }
    // A sheet that cannot be written turns a good outcome into a failed one, and the detail keeps
    // what really happened to the entries, as in "contabilizada, pero la hoja de control: ...". An
    // earlier failure keeps its own explanation.
    if (!error.empty() && f.Bien()) {
        f.detalle = std::string(De(f.resultado).texto) + ", pero la hoja de control: " + error;
        f.resultado = Resultado::Fallida;
    }
}

void Lote::Medir(const TProcesoImportacion& proceso, Fila& f) const {
    // A run refused before posting has no figures of its own to give.
    if (f.resultado == Resultado::Cambiada || f.resultado == Resultado::Rechazada ||
        f.resultado == Resultado::NoValida)
        return;
    // This also runs after a failure or a stop, so entries posted before it are counted and
    // reported.
    for (const DescripcionConjunto& d : Conjuntos()) {
        if (!proceso.Querido(d.id)) continue;
        for (const TAsientoPrevio& a : proceso.Asientos(d.id)) {
            if (a.lineas == 0) continue;
            // With --confirmar, what stands in the journal after the run; else what the file gives.
            const bool queda =
                a.estado == EstadoAsiento::Contabilizado || a.estado == EstadoAsiento::YaEnDiario;
            if (opciones_.confirmar && !queda) continue;
            ++f.asientos;
            f.lineas += a.lineas;
            f.debe += a.debe;
            f.haber += a.haber;
            if (a.estado == EstadoAsiento::Contabilizado) f.nuevas += a.lineas;
            if (a.numeroDiario != 0) {
                // 0 stands for no number yet, so the first one is taken as it is. Numbers 120, 118
                // and 125 leave 118 and 125.
                f.primero = f.primero == 0 ? a.numeroDiario : std::min(f.primero, a.numeroDiario);
                f.ultimo = std::max(f.ultimo, a.numeroDiario);
            }
            if (d.libro)
                for (const TApunte& l : a.apuntes)
                    if (!l.Omitida() && l.enlazado == 'R' && l.tipox == 0) ++f.retenciones;
        }
        // Takes off those that failed in the posting: 12 counted with 2 failed leaves 10.
        if (opciones_.confirmar) f.retenciones -= proceso.Resultado(d.id).librosFallidos;
    }
}

// -------------------------------------------------------------------------- what it shows

std::string Numero(long long n) {
    return formato::Importe(static_cast<double>(n), 0);
}

std::string Cantidad(const Fila& f, long long unidades) {
    return formato::Importe(ImporteDeUnidades(unidades, f.decimales),
                            DecimalesValidos(f.decimales));
}

std::string Segundos(double s) {
    return formato::Importe(s, 1);
}

void Lote::Terminada(size_t i) {
    const Fila& f = filas_[i];
    // The whole block is composed before m_ is taken, so the lines of two companies never mix and
    // the terminal is held only while writing.
    std::ostringstream s;
    s << Cabeza(i, f.empresa) << ": " << De(f.resultado).texto;
    if (!f.detalle.empty()) s << ": " << Renglon(f.detalle);
    if (f.asientos > 0) {
        s << "; " << Numero(f.asientos) << " asientos, " << Numero(f.lineas) << " líneas";
        if (opciones_.confirmar) s << " (" << Numero(f.nuevas) << " nuevas)";
        if (f.retenciones > 0) s << ", " << Numero(f.retenciones) << " retenciones";
        if (f.primero != 0) s << ", asientos " << f.primero << " a " << f.ultimo;
    }
    s << "; " << Segundos(f.segundos) << " s\n";
    // What the run said, when it did not end well: the notices a clerk would have read, each
    // cut to its first lines.
    constexpr size_t kAvisos = 20, kLineas = 12;
    for (size_t k = 0; k < f.avisos.size() && k < kAvisos; ++k) {
        std::vector<std::string> lineas(1);
        const std::string& texto = f.avisos[k];
        for (size_t p = 0; p < texto.size(); ++p) {
            // The pair of tab and line feed is a notice's line break. Either character alone stays
            // in the line and goes through Renglon with the rest.
            if (texto.compare(p, 2, "\t\n") == 0) {
                lineas.emplace_back();
                ++p;
            } else {
                lineas.back() += texto[p];
            }
        }
        // A notice of 15 lines shows 12 and then "(y 3 líneas más)"; the notices themselves are
        // limited to 20 in the same way.
        for (size_t n = 0; n < lineas.size() && n < kLineas; ++n)
            s << (n == 0 ? "    " : "      ") << Renglon(lineas[n]) << "\n";
        if (lineas.size() > kLineas)
            s << "      (y " << lineas.size() - kLineas << " líneas más)\n";
    }
    if (f.avisos.size() > kAvisos) s << "    (y " << f.avisos.size() - kAvisos << " avisos más)\n";
    std::lock_guard<std::mutex> l(m_);
    Borrar();
    std::cout << s.str();
    std::cout.flush();
}

// The progress line: companies ended, running, waiting and failed, the lines per second of the
// last seconds, and the time left at that pace. Called with m_ held.
void Lote::Pintar() {
    int espera = 0, curso = 0, bien = 0, mal = 0;
    long long hechas = 0, quedan = 0;
    const long long leidos = registrosLeidos_;
    // Without --confirmar the unit is the record, so the ratio is 1. With it, the readings so far
    // give the ratio: 3000 lines from 500 records is 6, and a waiting file of 200 records counts
    // for 1200 lines. Until a reading ends, 10 is assumed.
    const double porRegistro = !opciones_.confirmar ? 1.0
                               : leidos > 0         ? static_cast<double>(lineasLeidas_) / leidos
                                                    : 10.0;
    for (size_t i = 0; i < marchas_.size(); ++i) {
        const Marcha& m = marchas_[i];
        // Read once into a local, since the worker may change the state between this count and the
        // test below.
        const int estado = m.estado;
        (estado == 0 ? espera : estado == 1 ? curso : estado == 2 ? bien : mal)++;
        // Ended companies still add to the total done, which would otherwise drop and make the
        // pace negative; they add nothing to what is left.
        hechas += m.hechas;
        if (estado >= 2) continue;
        const long long previstas =
            m.previstas > 0
                ? m.previstas.load()
                : static_cast<long long>(static_cast<double>(empresas_[i].registros) * porRegistro);
        // An estimate can fall short of the lines already done; it then counts as nothing left,
        // not as a negative amount.
        quedan += std::max(0LL, previstas - m.hechas);
    }
    const Reloj::time_point ahora = Reloj::now();
    muestras_.emplace_back(ahora, hechas);
    // Old samples go once they are over ten seconds old, so the pace follows recent work, but two
    // are always kept to measure between.
    while (muestras_.size() > 2 && ahora - muestras_.front().first > std::chrono::seconds(10))
        muestras_.pop_front();
    const double segundos = std::chrono::duration<double>(ahora - muestras_.front().first).count();
    // Under half a second the pace would jump about, so it stays 0 and neither pace nor time left
    // is shown. From 4000 to 5000 in 10 seconds is 100 a second; with 9000 left the line says
    // 1:30.
    const double ritmo = segundos > 0.5 ? (hechas - muestras_.front().second) / segundos : 0;
    std::string linea = "empresas: " + std::to_string(bien) + " terminadas, " +
                        std::to_string(curso) + " en curso, " + std::to_string(espera) +
                        " en espera, " + std::to_string(mal) + " con fallo";
    if (ritmo > 0) {
        linea += " · " + Numero(std::llround(ritmo)) +
                 (opciones_.confirmar ? " líneas/s" : " registros/s");
        const long long resto = std::max(0LL, std::llround(static_cast<double>(quedan) / ritmo));
        char buf[64];
        std::snprintf(buf, sizeof buf, " · quedan %lld:%02lld", resto / 60, resto % 60);
        linea += buf;
    }
    std::fputs(("\r\033[K" + linea).c_str(), stderr);
    std::fflush(stderr);
    pintado_ = true;
}

void Lote::Resumen(std::ostream& out) const {
    struct Col {
        const char* titulo;
        bool derecha;
    };
    // Titles and cells are matched by position: the rows built below must keep this order and
    // number of columns.
    const Col cols[] = {{"Línea", true},  {"Empresa", false},   {"Fichero", false},
                        {"Mes", false},   {"Resultado", false}, {"Asientos", true},
                        {"Líneas", true}, {"Nuevas", true},     {"Debe", true},
                        {"Haber", true},  {"Retenc.", true},    {"Primero", true},
                        {"Último", true}, {"Tiempo", true},     {"Detalle", false}};
    std::vector<std::vector<std::string>> tabla;
    tabla.emplace_back();
    for (const Col& c : cols) tabla.back().push_back(c.titulo);
    long long asientos = 0, lineas = 0, nuevas = 0, retenciones = 0;
    // The totals are in amounts, not units, because the companies may differ in their decimals.
    double debe = 0, haber = 0;
    std::array<int, static_cast<size_t>(Resultado::SinEmpezar) + 1> cuantas{};
    for (size_t i = 0; i < filas_.size(); ++i) {
        const Fila& f = filas_[i];
        const Empresa& e = empresas_[i];
        ++cuantas[static_cast<size_t>(f.resultado)];
        // A company without entries shows blank cells, not zeros, so it does not look as if it had
        // been measured.
        const bool cifras = f.asientos > 0;
        tabla.push_back(
            {std::to_string(e.linea), Cortar(f.empresa, 30),
             Cortar(fs::path(e.fichero).filename().string(), 24), Cortar(e.mes, 20),
             De(f.resultado).texto, cifras ? Numero(f.asientos) : "",
             cifras ? Numero(f.lineas) : "", opciones_.confirmar && cifras ? Numero(f.nuevas) : "",
             cifras ? Cantidad(f, f.debe) : "", cifras ? Cantidad(f, f.haber) : "",
             cifras ? Numero(f.retenciones) : "", f.primero ? std::to_string(f.primero) : "",
             f.ultimo ? std::to_string(f.ultimo) : "",
             f.resultado == Resultado::LineaNoValida || f.resultado == Resultado::SinEmpezar
                 ? ""
                 : Segundos(f.segundos),
             Renglon(f.detalle)});
        asientos += f.asientos;
        lineas += f.lineas;
        nuevas += f.nuevas;
        retenciones += f.retenciones;
        debe += ImporteDeUnidades(f.debe, f.decimales);
        haber += ImporteDeUnidades(f.haber, f.decimales);
    }
    // The time here is that of the batch from its start, not the sum of the column, which is
    // larger when companies run side by side.
    tabla.push_back(
        {"", "Total", "", "", Numero(static_cast<long long>(filas_.size())) + " empresas",
         Numero(asientos), Numero(lineas), opciones_.confirmar ? Numero(nuevas) : "",
         formato::Importe(debe, 2), formato::Importe(haber, 2), Numero(retenciones), "", "",
         Segundos(std::chrono::duration<double>(Reloj::now() - inicio_).count()), ""});
    const size_t n = std::size(cols);
    // The widths need the complete table, titles and total included, so nothing is written until
    // they are known.
    std::vector<size_t> ancho(n, 0);
    for (const auto& fila : tabla)
        for (size_t k = 0; k < n; ++k) ancho[k] = std::max(ancho[k], Ancho(fila[k]));
    out << "\n";
    for (const auto& fila : tabla) {
        std::string s;
        // The last column, the detail, goes unpadded.
        for (size_t k = 0; k + 1 < n; ++k) s += Ajustar(fila[k], ancho[k], cols[k].derecha) + "  ";
        s += fila[n - 1];
        while (!s.empty() && s.back() == ' ') s.pop_back();
        out << s << "\n";
    }
    std::string cuenta;
    // Follows the order of the enumeration and leaves out outcomes that no company had.
    for (size_t r = 0; r < cuantas.size(); ++r)
        if (cuantas[r] > 0)
            cuenta += (cuenta.empty() ? "" : ", ") +
                      std::string(De(static_cast<Resultado>(r)).texto) + ": " +
                      std::to_string(cuantas[r]);
    out << "\n" << cuenta << ".\n";
}

// A field of the summary's CSV: quoted when it holds ';', a quote or a line break.
std::string CampoPuntoYComa(const std::string& s) {
    if (s.find_first_of(";\"\r\n") == std::string::npos) return s;
    std::string q = "\"";
    // The text a;"b" is written as "a;""b""", the same quoting that Campos reads.
    for (char c : s) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

// A number with a decimal comma and no grouping, as a Spanish spreadsheet reads it.
std::string DecimalComa(double valor, int decimales) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.*f", decimales, valor);
    std::string s = buf;
    // 1234.5 with 2 decimals gives 1234,50. If the locale already writes another separator there
    // is no point to replace and the text stays.
    if (const size_t p = s.find('.'); p != std::string::npos) s[p] = ',';
    return s;
}

void Lote::Csv(std::ostream& out) const {
    // The byte order mark lets a spreadsheet recognise the UTF-8 text.
    out << "\xEF\xBB\xBF"
           "linea;empresa;base;fichero;mes;resultado;asientos;lineas;nuevas;debe;haber;"
           "retenciones;primer_asiento;ultimo_asiento;segundos;detalle\r\n";
    // Each line of the list gets its row, refused ones included. Counts and amounts are written as
    // 0 where the table on screen leaves blanks.
    for (size_t i = 0; i < filas_.size(); ++i) {
        const Fila& f = filas_[i];
        const Empresa& e = empresas_[i];
        const int d = DecimalesValidos(f.decimales);
        const std::vector<std::string> campos = {
            std::to_string(e.linea),
            f.empresa,
            e.base,
            e.fichero,
            e.mes,
            De(f.resultado).texto,
            std::to_string(f.asientos),
            std::to_string(f.lineas),
            std::to_string(f.nuevas),
            DecimalComa(ImporteDeUnidades(f.debe, f.decimales), d),
            DecimalComa(ImporteDeUnidades(f.haber, f.decimales), d),
            std::to_string(f.retenciones),
            f.primero ? std::to_string(f.primero) : "",
            f.ultimo ? std::to_string(f.ultimo) : "",
            DecimalComa(f.segundos, 1),
            Renglon(f.detalle)};
        for (size_t k = 0; k < campos.size(); ++k)
            out << (k ? ";" : "") << CampoPuntoYComa(campos[k]);
        out << "\r\n";
    }
}

// The same file, whether or not it exists yet.
bool MismoFichero(const std::string& a, const std::string& b) {
    std::error_code ec;
    // When both exist the file system decides, so a link to the list is recognised as the list.
    // When one does not exist yet, the normalised absolute paths are compared as text.
    if (fs::exists(a, ec) && fs::exists(b, ec)) return fs::equivalent(a, b, ec);
    return fs::absolute(a, ec).lexically_normal() == fs::absolute(b, ec).lexically_normal();
}

OpcionesLote LeerOpcionesLote(const std::vector<std::string>& args) {
    OpcionesLote o;
    // The list has to come first; an option in its place means that it was left out.
    if (args.empty() || args[0].rfind("--", 0) == 0)
        throw OpcionNoValida("falta la lista de empresas (nominas --help muestra el uso)");
    o.lista = opciones::Ruta("la lista", args[0]);
    const opciones::Lista lista = opciones::Leer(
        std::vector<std::string>(args.begin() + 1, args.end()),
        {"--paralelo", "--resumen", "--informes"},
        {"--confirmar", "--aceptar-descuadres", "--aceptar-mes", "--aceptar-ejercicio"});
    // hardware_concurrency may return 0 when the number is not known, hence the minimum of 1.
    o.paralelo = static_cast<int>(std::max(1u, std::thread::hardware_concurrency()));
    // Leer has already refused unknown options, so what reaches the last branch is one of the
    // --aceptar flags, kept to be added to each company's options.
    for (const auto& [a, v] : lista) {
        if (a == "--paralelo")
            o.paralelo = static_cast<int>(opciones::Entero(a, v, 1, 64));
        else if (a == "--resumen")
            o.resumen = opciones::Ruta(a, v);
        else if (a == "--informes")
            o.informes = opciones::Ruta(a, v);
        else if (a == "--confirmar")
            o.confirmar = true;
        else
            o.banderas.push_back(a);
    }
    return o;
}

}  // namespace

int ComandoLote(const std::vector<std::string>& argumentos) {
    std::vector<std::string> args = argumentos;
    // The verb itself may or may not be among the arguments; both forms are taken.
    if (!args.empty() && args[0] == "lote") args.erase(args.begin());
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
        std::cout << kUsoNominas;
        return 0;
    }
    OpcionesLote o;
    std::vector<Empresa> empresas;
    try {
        o = LeerOpcionesLote(args);
        // An error of the whole list ends the command here, before any company runs. Errors of
        // single lines are in empresas and do not.
        if (const std::optional<std::string> error = LeerLista(o.lista, o.banderas, empresas))
            throw OpcionNoValida(*error);
        if (empresas.empty())
            throw OpcionNoValida("la lista " + o.lista + " no nombra ninguna empresa");
        if (!o.resumen.empty()) {
            // The summary never overwrites the list or a company's files.
            bool propio = MismoFichero(o.resumen, o.lista);
            // A database on a server is left out of the comparison, since its name is not a path
            // of this machine.
            for (const Empresa& e : empresas)
                propio = propio || MismoFichero(o.resumen, e.fichero) ||
                         (!EnServidor(e.base) && MismoFichero(o.resumen, e.base));
            if (propio)
                throw OpcionNoValida("--resumen: " + o.resumen +
                                     " es la lista o un fichero de una empresa");
            // Made absolute first, because a bare name such as resumen.csv has an empty parent
            // path.
            const fs::path carpeta = fs::absolute(o.resumen).parent_path();
            // The folder must be writable even if the summary exists, as the temporary file is
            // created there. Checking now avoids finding out after the companies have been posted.
            if (::access(carpeta.c_str(), W_OK) != 0 ||
                (fs::exists(o.resumen) && ::access(o.resumen.c_str(), W_OK) != 0))
                throw OpcionNoValida("--resumen: no se puede escribir " + o.resumen);
        }
    } catch (const std::exception& e) {
        std::cerr << "nominas lote: " << e.what() << "\n";
        return 2;
    }
    for (const Empresa& e : empresas)
        if (!e.error.empty())
            std::cerr << "nominas lote: " << o.lista << ", línea " << e.linea << ": " << e.error
                      << "\n";

    // The sheets' fonts need an application, made here on the main thread, not by a company's.
    std::unique_ptr<QGuiApplication> aplicacion;
    if (!o.informes.empty()) {
        std::error_code ec;
        fs::create_directories(o.informes, ec);
        if (!fs::is_directory(o.informes) || ::access(o.informes.c_str(), W_OK) != 0) {
            std::cerr << "nominas lote: --informes: no se puede escribir en " << o.informes << "\n";
            return 2;
        }
        if (!QGuiApplication::instance()) {
            // What Qt says of its own setup (a missing runtime folder) is not the agency's.
            qInstallMessageHandler([](QtMsgType tipo, const QMessageLogContext&, const QString& m) {
                if (tipo == QtCriticalMsg || tipo == QtFatalMsg)
                    std::fprintf(stderr, "%s\n", m.toLocal8Bit().constData());
            });
            // QGuiApplication keeps referring to argc and argv for as long as it lives, so they
            // are static. The offscreen platform lets it start without a display.
            static int argc = 3;
            static char a0[] = "nominas", a1[] = "-platform", a2[] = "offscreen";
            static char* argv[] = {a0, a1, a2, nullptr};
            aplicacion = std::make_unique<QGuiApplication>(argc, argv);
        }
    }
    // Created before the workers start and kept until the command returns, so a signal during any
    // company is seen by Lote::Parar.
    ParadaPorSenal parada;
    // The companies are moved into the batch; empresas must not be used after this.
    Lote lote(o, std::move(empresas));
    std::ostringstream csv;
    int codigo = lote.Ejecutar(o.resumen.empty() ? nullptr : &csv);
    if (!o.resumen.empty()) {
        // Written whole under another name first: a run killed meanwhile leaves no half summary.
        const std::string provisional = o.resumen + ".tmp";
        std::ofstream f(provisional, std::ios::binary | std::ios::trunc);
        f << csv.str();
        f.close();
        std::error_code ec;
        // The rename is tried only if the writing succeeded, and the comma makes its error code
        // the value tested. Being in the same folder, the rename replaces an old summary in one
        // step.
        if (!f || (fs::rename(provisional, o.resumen, ec), ec)) {
            fs::remove(provisional, ec);
            std::cerr << "nominas lote: no se puede escribir el resumen " << o.resumen << "\n";
            // A lost summary raises 0 to 1 but leaves a 2 as it is; the outcome of the companies
            // does not change.
            codigo = std::max(codigo, 1);
        }
    }
    return codigo;
}
