/*
 * Runs the importar and anular verbs from their arguments to an exit code, and holds the option
 * checks that enviar uses as well. The options are read and validated in full before the database
 * is opened. Then the process previews or cancels, the outcome is printed, entries are posted if
 * confirmed, and the control sheet is written if asked for. The exit code travels through these
 * steps, and a later one does not turn a failure back into 0. Tables and counts go to stdout;
 * progress, notices and errors go to stderr.
 */
#include "Importar.h"

#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <optional>
#include <sstream>

#include "Consola.h"
#include "data/ModuloDatos.h"
#include "import/ComprobacionMes.h"
#include "import/EstadoLinea.h"
#include "import/ProcesoImportacion.h"
#include "platform/text/Ansi.h"
#include "platform/text/Formato.h"
#include "report/HojaControl.h"
#include "report/Pdf.h"
#include "report/ReunirHojaControl.h"
#include "windows/RejillasImportacion.h"

using formato::Importe;
using platform::data::DateTime;
using platform::text::AnsiToUtf8;
using platform::text::Utf8ToAnsi;

namespace {

// A progress line on stderr when it is a terminal; Ctrl-C stops the run as closing the window does.
class ProgresoConsola : public TProgresoImportacion {
  public:
    // Progress depends on stderr alone, so a redirected stdout still shows it, and a log made from
    // stderr gets no cursor sequences.
    ProgresoConsola() : terminal_(::isatty(STDERR_FILENO) == 1) {}
    void Mostrar() override { visible_ = true; }
    void Ocultar() override {
        // Returns to the first column and erases to the end of the line, so whatever is printed
        // next does not land on top of the progress text.
        if (terminal_ && visible_) std::fputs("\r\033[K", stderr);
        visible_ = false;
    }
    void Mensaje(const std::string& utf8) override {
        mensaje_ = utf8;
        // Pintar rewrites a single terminal row; a line break inside the message would leave
        // pieces of it on the rows above.
        for (char& c : mensaje_)
            if (c == '\t' || c == '\n') c = ' ';
        Pintar();
    }
    void BarraVisible(bool v) override {
        barra_ = v;
        // Reset on showing and on hiding, so each bar starts from zero.
        posicion_ = 0;
    }
    void Maximo(int m) override { maximo_ = m; }
    void Avanzar() override {
        ++posicion_;
        Pintar();
    }
    // The signal handler just sets a flag; this is where it becomes a stop, at the moments the
    // process chooses to attend to messages.
    void ProcesarMensajes() override {
        if (ParadaPorSenal::Pedida()) Detener();
    }
    // Said once, on a line of its own, whether or not stderr is a terminal.
    void Espera(const std::string& utf8) override {
        // The half-drawn progress line is erased first. Marking it visible again afterwards lets
        // the next message or step draw the progress on the row below.
        Ocultar();
        std::cerr << "nominas: " << utf8 << " Ctrl-C deja de esperar.\n";
        visible_ = true;
    }

  private:
    void Pintar() {
        if (!terminal_ || !visible_) return;
        std::string linea = "\r\033[K";
        if (barra_ && maximo_ > 0) {
            // The product is taken in long long because position times 30 can pass the range of
            // int. Step 50 of 120 fills 12 of the 30 places and shows 41%. The cap at the full
            // width keeps the count of blanks from going negative if the position passes the
            // maximum.
            const int ancho = 30,
                      lleno = static_cast<int>(static_cast<long long>(posicion_) * ancho / maximo_);
            linea += "[" + std::string(static_cast<size_t>(std::min(lleno, ancho)), '#') +
                     std::string(static_cast<size_t>(ancho - std::min(lleno, ancho)), ' ') + "] " +
                     std::to_string(posicion_ * 100 / maximo_) + "% ";
        }
        linea += mensaje_;
        std::fputs(linea.c_str(), stderr);
        std::fflush(stderr);
    }
    bool terminal_;
    bool visible_ = false, barra_ = false;
    int maximo_ = 0, posicion_ = 0;
    std::string mensaje_;
};

// A set with its totals as ConjuntosDe found them after the preview; tables, CSV and posting
// messages all walk the same list. The title points at text owned by the set descriptions and is
// not a copy.
struct ConjuntoImpreso {
    const char* titulo;
    Conjunto id;
    double debe, haber;
};

// What the journal will make of a line, as the window's marks say it, in lower case.
std::string Estado(const TAsientoPrevio& a, const TApunte& l) {
    std::string texto = TextoEstado(EstadoDeLinea(l, &a));
    // The conversion to unsigned char is required: tolower is undefined for the negative values
    // that non-ASCII bytes take where char is signed.
    for (char& ch : texto) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
    return texto;
}

void ImprimirTabla(std::ostream& out, const std::vector<ConjuntoImpreso>& conjuntos,
                   const TProcesoImportacion& proceso) {
    const int decimales = proceso.Datos.NumDecimales;
    // Each column carries its own way of getting text from a line. It is a plain function pointer,
    // so the lambdas cannot capture, and the number of decimals has to come as a parameter.
    struct Columna {
        size_t ancho;
        const char* titulo;
        bool derecha;  // amounts and numbers
        std::string (*texto)(const TApunte& l, int decimales);
    };
    for (const ConjuntoImpreso& c : conjuntos) {
        const bool nominas = c.id == Conjunto::Nominas;
        // Texts become UTF-8 before they are cut, because Cortar and Ajustar count UTF-8
        // characters. The order of the columns also matters to the totals row, which takes the
        // first six as the part before the amounts.
        const Columna columnas[] = {
            // A number is never cut: line 10000 is not 100.
            {3, " ", true, [](const TApunte& l, int) { return std::to_string(l.linea); }},
            {12, "Fecha", false,
             [](const TApunte& l, int) { return l.fecha ? l.fecha->DateText() : std::string(); }},
            {12, "Cuenta", false,
             [](const TApunte& l, int) { return Cortar(AnsiToUtf8(l.cuenta), 12); }},
            {30, nominas ? "Nombre" : "NOMBRE", false,
             [](const TApunte& l, int) { return Cortar(AnsiToUtf8(l.nombreCuenta.str()), 30); }},
            {5, "Clave", false,
             [](const TApunte& l, int) { return Cortar(AnsiToUtf8(l.codigo.value_or("")), 5); }},
            {50, "Concepto", false,
             [](const TApunte& l, int) { return Cortar(AnsiToUtf8(l.concepto), 50); }},
            {14, "Debe", true, [](const TApunte& l, int d) { return Importe(l.debe, d); }},
            {14, "Haber", true, [](const TApunte& l, int d) { return Importe(l.haber, d); }},
        };
        out << "== " << c.titulo << " ==\n";
        std::string cabecera;
        for (const Columna& col : columnas)
            cabecera += Ajustar(col.titulo, col.ancho, col.derecha) + " ";
        out << cabecera << "Estado\n";
        for (const TAsientoPrevio& a : proceso.Asientos(c.id))
            for (const TApunte& l : a.apuntes) {
                std::string fila;
                for (const Columna& col : columnas)
                    fila += Ajustar(col.texto(l, decimales), col.ancho, col.derecha) + " ";
                out << fila << Estado(a, l) << "\n";
            }
        // Adds the widths of the six columns before the amounts, each with its separating space:
        // 4+13+13+31+6+51 = 118. The label is set right in 117 and followed by one space, so the
        // two totals stand under Debe and Haber.
        size_t antes = 0;
        for (int i = 0; i < 6; ++i) antes += columnas[i].ancho + 1;
        out << Ajustar("Totales", antes - 1, true) << " "
            << Ajustar(Importe(c.debe, decimales), 14, true) << " "
            << Ajustar(Importe(c.haber, decimales), 14, true) << "\n\n";
    }
}

// One CSV table of every line, with the columns of the grids' records; each entry goes through
// the in-memory set on its own, so that the set holds one entry at a time.
void ImprimirCsv(std::ostream& out, TProcesoImportacion& proceso,
                 const std::vector<ConjuntoImpreso>& conjuntos) {
    TDatos& datos = proceso.Datos;
    std::vector<std::string> campos;
    // The columns are the whole record's, which the accrual set's holds.
    if (!datos.RxImportacionNominas.Active()) datos.RxImportacionNominas.Open();
    for (auto& f : datos.RxImportacionNominas.Fields()) campos.push_back(f->FieldName());
    out << "conjunto";
    for (const std::string& n : campos) out << "," << n;
    out << "\n";
    for (const ConjuntoImpreso& c : conjuntos) {
        TmqRxMemoryData& set = DatosDe(datos, c.id);
        if (!set.Active()) set.Open();
        // A payment for the whole file is one entry of a line per payslip: it goes in pieces.
        constexpr size_t kPieza = 1024;
        for (const TAsientoPrevio& a : proceso.Asientos(c.id))
            for (size_t desde = 0; desde < a.apuntes.size(); desde += kPieza) {
                // Each piece replaces the one before, so the set does not grow with the entry:
                // 2500 lines take three rounds, starting at 0, 1024 and 2048.
                set.EmptyTable();
                AnadirARejilla(set, a, desde, desde + kPieza);
                for (set.First(); !set.Eof(); set.Next()) {
                    out << formato::CampoCsv(c.titulo);
                    for (const std::string& n : campos) {
                        out << ",";
                        platform::data::Field* f = set.FindField(n);
                        // The comma is already out, so a column this set lacks, or a null, leaves
                        // an empty cell and the later values stay under their headings.
                        if (!f || f->IsNull()) continue;
                        if (f->IsFloat()) {
                            char buf[64];
                            // Amounts in the CSV have two decimals whatever the company's setting,
                            // unlike those of the printed table.
                            std::snprintf(buf, sizeof buf, "%.2f", f->AsFloat());
                            out << buf;
                        } else if (f->DataType() == platform::data::FieldType::DateTime) {
                            out << f->AsDateTime().DateText();
                        } else {
                            out << formato::CampoCsv(AnsiToUtf8(f->AsString()));
                        }
                    }
                    out << "\n";
                }
            }
        set.Close();
    }
}

}  // namespace

namespace opciones {
namespace {

// A value as the message shows it: on one line, control characters as \xNN.
std::string Mostrado(const std::string& valor) {
    std::string r;
    // Bytes are read as unsigned so that those of UTF-8 letters pass unchanged; a line break is
    // shown as \x0A.
    for (unsigned char c : valor) {
        if (c < 0x20 || c == 0x7F) {
            char b[8];
            std::snprintf(b, sizeof b, "\\x%02X", c);
            r += b;
        } else {
            r += static_cast<char>(c);
        }
    }
    return "«" + r + "»";
}

bool ConControl(const std::string& valor) {
    for (unsigned char c : valor)
        if (c < 0x20 || c == 0x7F) return true;
    return false;
}

}  // namespace

// Returns the argument after the option and moves i onto it, so the loop in Leer does not take the
// value for an option.
std::string Valor(const std::vector<std::string>& args, size_t& i,
                  const std::vector<std::string>& conocidas) {
    // A known option in the value's place means the value was forgotten: "--base --confirmar" is
    // refused instead of taking "--confirmar" as the database. Other texts that begin with dashes
    // are accepted as values.
    const bool falta = i + 1 >= args.size() || std::find(conocidas.begin(), conocidas.end(),
                                                         args[i + 1]) != conocidas.end();
    if (falta) throw OpcionNoValida(args[i] + ": falta su valor");
    return args[++i];
}

int64_t Entero(const std::string& opcion, const std::string& valor, int64_t minimo,
               int64_t maximo) {
    int64_t n = 0;
    // Eighteen digits always fit in int64_t, so the sum below cannot overflow. An empty text is
    // refused here, and signs or spaces fail the digit test, which means negative numbers cannot
    // be given.
    bool valido = !valor.empty() && valor.size() <= 18;
    for (char c : valor) {
        valido = valido && c >= '0' && c <= '9';
        // Adding stops at the first bad character; "12a4" leaves 12 in n, but the value is refused
        // all the same.
        if (valido) n = n * 10 + (c - '0');
    }
    if (!valido || n < minimo || n > maximo)
        throw OpcionNoValida(opcion + ": se espera un número entero de " + std::to_string(minimo) +
                             " a " + std::to_string(maximo) + ", no " + Mostrado(valor));
    return n;
}

DateTime Fecha(const std::string& opcion, const std::string& valor) {
    // The shape is checked first, digits and dashes in their places, so that the year can be
    // converted below without stoi throwing.
    bool forma = valor.size() == 10 && valor[4] == '-' && valor[7] == '-';
    for (size_t i = 0; forma && i < valor.size(); ++i)
        forma = i == 4 || i == 7 || (valor[i] >= '0' && valor[i] <= '9');
    if (forma && std::stoi(valor.substr(0, 4)) >= 1900) {
        // A well-formed text such as 2026-02-30 is left to the parser. Its exception is swallowed
        // on purpose, so that every bad date ends in the same message below.
        try {
            return DateTime::Parse(valor);
        } catch (const std::exception&) {
        }
    }
    throw OpcionNoValida(opcion + ": fecha no válida " + Mostrado(valor) +
                         " (se espera AAAA-MM-DD, una fecha que exista, de 1900 en adelante)");
}

std::string Texto(const std::string& opcion, const std::string& valor, size_t maximo) {
    if (ConControl(valor))
        throw OpcionNoValida(opcion + ": el texto " + Mostrado(valor) +
                             " tiene caracteres de control");
    const std::string ansi = Utf8ToAnsi(valor);
    // Going to Windows-1252 and back shows whether a character was lost: "Ω" has no place there,
    // so the text would not return the same.
    if (AnsiToUtf8(ansi) != valor)
        throw OpcionNoValida(opcion + ": el texto " + Mostrado(valor) +
                             " tiene caracteres que no son de Windows-1252");
    // The limit applies to the converted text, one byte per character: "NÓMINA" counts as 6,
    // though its UTF-8 form has 7 bytes. What is returned is still the UTF-8 text.
    if (ansi.size() > maximo)
        throw OpcionNoValida(opcion + ": el texto " + Mostrado(valor) + " tiene " +
                             std::to_string(ansi.size()) + " caracteres y caben " +
                             std::to_string(maximo));
    return valor;
}

std::string Ruta(const std::string& opcion, const std::string& valor) {
    if (valor.empty()) throw OpcionNoValida(opcion + ": la ruta está vacía");
    if (ConControl(valor))
        throw OpcionNoValida(opcion + ": la ruta " + Mostrado(valor) +
                             " tiene caracteres de control");
    // PATH_MAX counts the closing null character, so the longest path accepted is one byte
    // shorter.
    if (valor.size() >= PATH_MAX)
        throw OpcionNoValida(opcion + ": la ruta tiene " + std::to_string(valor.size()) +
                             " bytes y caben " + std::to_string(PATH_MAX - 1));
    return valor;
}

void UnaVez(std::vector<std::string>& vistas, const std::string& opcion) {
    if (std::find(vistas.begin(), vistas.end(), opcion) != vistas.end())
        throw OpcionNoValida(opcion + ": opción repetida");
    vistas.push_back(opcion);
}

Lista Leer(const std::vector<std::string>& args, const std::vector<std::string>& conValor,
           const std::vector<std::string>& banderas) {
    // Flags join the list of known names so that Valor also recognises them when they stand where
    // a value should be.
    std::vector<std::string> conocidas = conValor, vistas;
    conocidas.insert(conocidas.end(), banderas.begin(), banderas.end());
    Lista lista;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string a = args[i];
        if (std::find(conocidas.begin(), conocidas.end(), a) == conocidas.end())
            throw OpcionNoValida("opción desconocida: " + a);
        UnaVez(vistas, a);
        const bool bandera = std::find(banderas.begin(), banderas.end(), a) != banderas.end();
        // A flag is stored with an empty text, so its presence is known from its being in the list
        // and not from its value. The arguments keep their order.
        lista.emplace_back(a, bandera ? std::string() : Valor(args, i, conocidas));
    }
    return lista;
}

// The pointer goes into the list itself and is good while that list lives unchanged; null means
// the option was not given, which differs from an empty value.
const std::string* Buscar(const Lista& lista, const std::string& opcion) {
    for (const auto& [k, v] : lista)
        if (k == opcion) return &v;
    return nullptr;
}

}  // namespace opciones

// Works in a fixed order: collect the options, check what is missing, compare the paths, check the
// month against the dates, and last fill in the dates not given. Any refusal is thrown as an
// exception, which the verbs turn into exit code 2. With anular, --fecha-anulacion is known and
// --csv is not.
OpcionesImportar LeerOpcionesImportar(const std::vector<std::string>& args, bool anular) {
    OpcionesImportar o;
    TEleccionesImportacion& elecciones = o.elecciones;
    // Held apart from the choices until the end, so that a date the user gave can be told from one
    // filled in by default.
    std::optional<DateTime> fechaSS, fechaPagoNomina, fechaPagoSS;
    std::vector<std::string> conValor = {"--base",          "--fichero",    "--diario",
                                         "--fecha",         "--fecha-ss",   "--fecha-pago-nomina",
                                         "--fecha-pago-ss", "--id-usuario", "--informe",
                                         "--informe-csv"};
    std::vector<std::string> banderas = {"--confirmar", "--aceptar-descuadres",
                                         "--aceptar-ejercicio", "--aceptar-mes"};
    conValor.push_back("--mes");
    if (anular)
        conValor.push_back("--fecha-anulacion");
    else
        banderas.push_back("--csv");
    const opciones::Lista lista = opciones::Leer(args, conValor, banderas);
    // Each value is checked as it is stored, so the message can name the option it came with.
    for (const auto& [a, v] : lista) {
        if (a == "--csv")
            o.csv = true;
        else if (a == "--confirmar")
            o.confirmar = true;
        else if (a == "--aceptar-descuadres")
            o.aceptarDescuadres = true;
        else if (a == "--aceptar-mes")
            o.aceptarMes = true;
        else if (a == "--aceptar-ejercicio")
            o.aceptarEjercicio = true;
        else if (a == "--base")
            o.base = opciones::Ruta(a, v);
        else if (a == "--fichero")
            elecciones.ruta = opciones::Ruta(a, v);
        else if (a == "--diario")
            elecciones.codigoDiario = opciones::Texto(a, v, 4);  // CODIGO_TDIA
        else if (a == "--mes")
            elecciones.mes = opciones::Texto(a, v, 20);
        else if (a == "--fecha")
            elecciones.fechaNominas = opciones::Fecha(a, v);
        else if (a == "--fecha-ss")
            fechaSS = opciones::Fecha(a, v);
        else if (a == "--fecha-pago-nomina")
            fechaPagoNomina = opciones::Fecha(a, v);
        else if (a == "--fecha-pago-ss")
            fechaPagoSS = opciones::Fecha(a, v);
        else if (a == "--id-usuario")
            o.idUsuario = static_cast<int32_t>(opciones::Entero(a, v, 0, INT32_MAX));
        else if (a == "--fecha-anulacion")
            o.fechaAnulacion = opciones::Fecha(a, v);
        else if (a == "--informe")
            o.informe = opciones::Ruta(a, v);
        else if (a == "--informe-csv")
            o.informeCsv = opciones::Ruta(a, v);
    }
    // Only anular insists on these three here. For importar the choices go on to the process as
    // they are, even when some are empty.
    if (anular) {
        for (const char* falta : {"--diario", "--mes", "--fecha"})
            if (!opciones::Buscar(lista, falta))
                throw OpcionNoValida(std::string("falta ") + falta +
                                     " (nominas --help muestra el uso)");
    }
    if (o.base.empty()) throw OpcionNoValida("falta --base (nominas --help muestra el uso)");
    // A sheet written over the company's database, the payroll file or the other sheet loses it.
    auto mismo = [](const std::string& a, const std::string& b) {
        // Errors are collected instead of thrown, because the sheet being compared often does not
        // exist yet.
        std::error_code e;
        // An empty path matches nothing, so options not given are skipped. Canonical paths see
        // through symbolic links in the parts that exist; the equivalence test adds different
        // names of one existing file, such as hard links.
        return !a.empty() && !b.empty() &&
               (std::filesystem::weakly_canonical(a, e) ==
                    std::filesystem::weakly_canonical(b, e) ||
                std::filesystem::equivalent(a, b, e));
    };
    for (const auto& [opcion, ruta] :
         {std::pair{"--informe", o.informe}, std::pair{"--informe-csv", o.informeCsv}}) {
        if (mismo(ruta, o.base))
            throw OpcionNoValida(std::string(opcion) + ": es la base de datos " + o.base);
        if (mismo(ruta, elecciones.ruta))
            throw OpcionNoValida(std::string(opcion) + ": es el fichero de nóminas " +
                                 elecciones.ruta);
    }
    if (mismo(o.informe, o.informeCsv))
        throw OpcionNoValida("--informe y --informe-csv son el mismo fichero");
    if (!o.aceptarMes) {
        auto fecha = [](const std::optional<DateTime>& f) -> std::optional<FechaDelMes> {
            if (!f) return std::nullopt;
            FechaDelMes d;
            f->Decode(d.anio, d.mes, d.dia);
            return d;
        };
        // Compares the month with the dates typed by the user; a --fecha-ss not given goes in as
        // absent. An empty answer means there is nothing to object to.
        std::string aviso =
            PreguntaMesNoCoincide(elecciones.mes, fecha(elecciones.fechaNominas), fecha(fechaSS));
        // A batch run asks nothing: the question becomes a refusal.
        if (const size_t p = aviso.find(".\t\n"); p != std::string::npos) aviso.resize(p);
        if (!aviso.empty()) throw OpcionNoValida(aviso + " (--aceptar-mes lo acepta)");
    }
    // The dates not given take the payroll date: with just --fecha 2026-03-31, all four are that
    // day. This comes after the month check so that the check does not see the filled-in dates.
    elecciones.fechaSSocial = fechaSS ? fechaSS : elecciones.fechaNominas;
    elecciones.fechaPagoNomina = fechaPagoNomina ? fechaPagoNomina : elecciones.fechaNominas;
    elecciones.fechaPagoSSocial = fechaPagoSS ? fechaPagoSS : elecciones.fechaNominas;
    elecciones.rutaFichero = NombreFicheroTraspaso(elecciones.ruta);
    // A batch run asks nothing: what the window would ask is answered by the options.
    elecciones.fueraDeEjercicio = o.aceptarEjercicio;
    // The same option has two effects: here it answers for doubtful entries when cancelling, and
    // in Contabilizar it lets unbalanced entries be posted.
    elecciones.anularDudosos = o.aceptarDescuadres;
    return o;
}

namespace {

// Notices go to stderr, and Ctrl-C and SIGTERM stop the run as closing the progress window does,
// for as long as the command runs; the database client then leaves the connections open.
class AvisosEnConsola {
  public:
    // A question is answered with `aceptar`.
    explicit AvisosEnConsola(bool aceptar = true)
        : anterior_(InstalarReceptorAvisos([aceptar](const std::string& m, bool conCancelar) {
              std::string texto = m;
              // Tab plus line break separates the parts of a notice; each becomes an indented
              // line. The replacement does not contain the pair, so the search comes to an end.
              for (size_t p; (p = texto.find("\t\n")) != std::string::npos;)
                  texto.replace(p, 2, "\n  ");
              std::cerr << "Aviso: " << texto << "\n";
              // A notice without a cancel choice is always accepted; the fixed answer applies just
              // to real questions.
              return conCancelar ? aceptar : true;
          })) {}
    // Puts back the receiver that was installed before, so these objects can be nested if they are
    // destroyed in reverse order.
    ~AvisosEnConsola() { InstalarReceptorAvisos(std::move(anterior_)); }
    AvisosEnConsola(const AvisosEnConsola&) = delete;
    AvisosEnConsola& operator=(const AvisosEnConsola&) = delete;

  private:
    ReceptorAvisos anterior_;
    // Lives as long as the notices do, which covers the whole command from the opening of the
    // company to its closing. ProgresoConsola relies on it to see a stop request.
    ParadaPorSenal parada_;
};

bool AbrirEmpresa(TDatos& datos, const OpcionesImportar& o, const char* verbo) {
    // The leading :: picks the shared function of the console module; this one just adds the verb
    // to the message and turns the result into a yes or no.
    if (const std::optional<std::string> error = ::AbrirEmpresa(datos, o.base, o.idUsuario)) {
        std::cerr << "nominas " << verbo << ": " << *error << "\n";
        return false;
    }
    return true;
}

TResultadoImportacion Previsualizar(TProcesoImportacion& proceso,
                                    TEleccionesImportacion& elecciones) {
    // The option keeps the code in UTF-8, while the lookup is given ANSI.
    elecciones.idTipoDiario = proceso.ResolverTipoDiario(Utf8ToAnsi(elecciones.codigoDiario));
    // Zero means no journal has that code. An empty code is not refused here and goes on to the
    // process with the other choices.
    if (!elecciones.codigoDiario.empty() && elecciones.idTipoDiario == 0) {
        std::cerr << "nominas importar: no existe el diario " << elecciones.codigoDiario << "\n";
        TResultadoImportacion r;
        r.desenlace = Desenlace::NoValido;
        return r;
    }
    return proceso.Previsualizar(elecciones);
}

// Takes the totals as they stand at the call, so it has to run after the preview.
std::vector<ConjuntoImpreso> ConjuntosDe(TProcesoImportacion& proceso) {
    std::vector<ConjuntoImpreso> v;
    for (const DescripcionConjunto& d : Conjuntos()) {
        const TTotales& t = proceso.Totales(d.id);
        v.push_back({d.nombre, d.id, t.debe, t.haber});
    }
    return v;
}

// Prints the four sets; 1 when the reading left anything out, else 0.
int ImprimirPrevisualizacion(TProcesoImportacion& proceso,
                             const std::vector<ConjuntoImpreso>& conjuntos, bool csv) {
    if (csv)
        ImprimirCsv(std::cout, proceso, conjuntos);
    else
        ImprimirTabla(std::cout, conjuntos, proceso);
    // Flushed before anything goes to stderr, so that on a shared terminal the tables come out
    // ahead of the messages about them.
    std::cout.flush();

    if (proceso.Estado() == EstadoLectura::Detenida)
        std::cerr << "nominas importar: lectura interrumpida\n";
    // An interrupted reading, skipped records or leftover bytes each give 1, and Contabilizar
    // posts nothing unless it receives 0.
    if (!proceso.LecturaCompleta() || !proceso.RegistrosOmitidos().empty() ||
        proceso.BytesIncompletos() > 0)
        return 1;
    return 0;
}

// Prints what the posting made of one set; false when any of its lines failed.
bool InformarContabilizado(const TProcesoImportacion& proceso, const ResultadoConjunto& r,
                           const ConjuntoImpreso& c) {
    // Counts whole entries, to stand in parentheses beside the figure that the posting result
    // brings.
    int yaEnDiario = 0;
    for (const TAsientoPrevio& a : proceso.Asientos(c.id))
        if (a.estado == EstadoAsiento::YaEnDiario) ++yaEnDiario;
    std::cout << c.titulo << ": " << r.contabilizadas << " contabilizadas, " << r.yaEnDiario
              << " ya en el diario (" << yaEnDiario
              << (yaEnDiario == 1 ? " asiento), " : " asientos), ") << r.omitidas << " omitidas, "
              << r.fallidas << " fallidas";
    if (r.librosFallidos > 0)
        std::cout << ", " << r.librosFallidos << " del libro de IRPF fallidos";
    std::cout << "\n";
    // A failure in the withholding book counts as much as a failed line, even if every line of the
    // journal went in.
    return r.fallidas == 0 && r.librosFallidos == 0;
}

// Posts the previewed sets unless the preview forbids it; the exit code.
int Contabilizar(TProcesoImportacion& proceso, const std::vector<ConjuntoImpreso>& conjuntos,
                 bool aceptarDescuadres, int resultadoPrevisualizacion) {
    // An incomplete preview cannot be overridden by any option: posting it would leave the journal
    // with part of the file.
    if (resultadoPrevisualizacion != 0) {
        std::cerr << "nominas importar: la previsualización no está completa; no se "
                     "contabiliza nada\n";
        return resultadoPrevisualizacion;
    }
    // The totals of unbalanced entries are checked before the first write, so a refusal leaves the
    // journal as it was.
    if (proceso.Descuadrados() > 0 && !aceptarDescuadres) {
        std::cerr << "nominas importar: hay asientos descuadrados; no se contabiliza "
                     "nada (--aceptar-descuadres los contabiliza tal como están)\n";
        return 1;
    }
    const TResultadoImportacion r = proceso.Confirmar(proceso.Tomadas());
    // The journal holds a posting of this import that the file no longer matches, or a date
    // falls in a month the host has locked since the preview.
    if (r.desenlace == Desenlace::Cambiado || r.desenlace == Desenlace::Rechazado) return 2;
    int resultado = 0;
    for (const ConjuntoImpreso& c : conjuntos) {
        // Sets that were not asked for are passed over, so they neither print a row of zeros nor
        // affect the exit code.
        if (!proceso.Querido(c.id)) continue;
        if (!InformarContabilizado(proceso, r.De(c.id), c)) resultado = 1;
    }
    // The sets can show no failed line and the run still have ended early, so a lost connection or
    // a stop gives 1 by itself.
    if (r.desenlace == Desenlace::SinConexion || r.desenlace == Desenlace::Detenido) resultado = 1;
    return resultado;
}

// Writes the control sheet the options ask for; the exit code given, or 1 when a file cannot be
// written or the sheet's checks do not hold.
int EscribirHoja(TProcesoImportacion& proceso, OperacionHoja operacion, const OpcionesImportar& o,
                 const char* verbo, int resultado) {
    if (o.informe.empty() && o.informeCsv.empty()) return resultado;
    // The choices are passed for a cancellation; in the other operations the pointer is null.
    const hoja::HojaControl h = ReunirHojaControl(
        proceso, operacion, operacion == OperacionHoja::Anulacion ? &o.elecciones : nullptr);
    // Reports a problem without stopping, so a CSV that fails does not prevent the PDF. A code
    // that is already not 0 is kept: a 2 remains a 2.
    auto fallo = [&](const std::string& texto) {
        std::cerr << "nominas " << verbo << ": " << texto << "\n";
        if (resultado == 0) resultado = 1;
    };
    if (!o.informeCsv.empty()) {
        std::ofstream f(o.informeCsv, std::ios::binary | std::ios::trunc);
        f << hoja::Csv(h);
        // Closing forces out what is still in the buffer, so the test that follows also catches a
        // disk that filled up at the last moment.
        f.close();
        if (!f) fallo("no se puede escribir " + o.informeCsv);
    }
    if (!o.informe.empty()) {
        std::string error;
        const DocumentoTexto documento{hoja::Titulo(h), hoja::Encabezado(h), hoja::Lineas(h),
                                       false};
        if (!EscribirPdf(o.informe, documento, error)) fallo(error);
    }
    // Checked after writing, so that a sheet that does not balance is still there to show which of
    // its checks failed.
    if (!hoja::TodoCuadra(h)) fallo("la hoja de control no cuadra; véanse sus comprobaciones");
    return resultado;
}

}  // namespace

// This text is kept by hand beside the option lists in LeerOpcionesImportar and in the other
// verbs; an option added there has to be added here too.
const char* const kUsoNominas =
    "uso:\n"
    "  nominas demo --base FICHERO [--fichero FICHERO] [--empleados N] [--nombre EMPRESA]\n"
    "  nominas abrir --base BASE [--usuario U] [--id-usuario N]\n"
    "  nominas importar --base BASE --fichero FICHERO --diario CODIGO --mes MES --fecha "
    "AAAA-MM-DD\n"
    "                   [--fecha-ss D] [--fecha-pago-nomina D] [--fecha-pago-ss D] [--csv] "
    "[--confirmar]\n"
    "                   [--aceptar-descuadres] [--aceptar-mes] [--aceptar-ejercicio] "
    "[--id-usuario N]\n"
    "                   [--informe F.pdf] [--informe-csv F.csv]\n"
    "  nominas anular --base BASE --diario CODIGO --mes MES --fecha AAAA-MM-DD\n"
    "                 [--fecha-anulacion D] [--confirmar] [--aceptar-descuadres]\n"
    "                 [--aceptar-ejercicio] [--aceptar-mes] [--id-usuario N]\n"
    "                 [--fichero FICHERO] [--informe F.pdf] [--informe-csv F.csv]\n"
    "  nominas enviar --informe F.pdf --para DIRECCION [--asunto TEXTO]\n"
    "  nominas lote LISTA.csv [--paralelo N] [--confirmar] [--resumen FICHERO.csv]\n"
    "               [--informes CARPETA]\n"
    "               [--aceptar-descuadres] [--aceptar-mes] [--aceptar-ejercicio]\n"
    "  nominas retenciones --base BASE --ejercicio AAAA --periodo 1T|2T|3T|4T|01..12|anual\n"
    "                      [--csv FICHERO] [--pdf FICHERO]\n"
    "  nominas retenciones --base BASE --ventana [--ejercicio AAAA --periodo P]\n"
    "La contraseña se toma de ISC_PASSWORD (o se pide); el usuario de --usuario o ISC_USER.\n";

namespace {

// What ended a verb, on one line; true when nothing more can reach the database.
bool Informar(const char* verbo, const std::exception& e) {
    bool sinRemedio = false;
    std::cerr << "nominas " << verbo << ": " << TextoDeFallo(e, &sinRemedio) << "\n";
    return sinRemedio;
}

// Closes the company; after a lost connection, what closing says adds nothing to what was said.
int Cerrar(TDatos& datos, const char* verbo, bool perdida, int resultado) {
    try {
        datos.Cerrar();
    } catch (const std::exception& e) {
        if (!perdida) std::cerr << "nominas " << verbo << ": " << Renglon(e.what()) << "\n";
        // A failure on closing turns a success into 1 but does not hide an earlier code. This
        // holds after a lost connection as well, when the message is left out.
        return resultado == 0 ? 1 : resultado;
    }
    return resultado;
}

}  // namespace

int ComandoImportar(const std::vector<std::string>& argumentos) {
    std::vector<std::string> args = argumentos;
    if (!args.empty() && args[0] == "importar") args.erase(args.begin());
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
        std::cout << kUsoNominas;
        return 0;
    }
    OpcionesImportar o;
    try {
        // Runs before the signals are caught and before the database is touched, so a mistaken
        // command line ends with 2 and has no other effect.
        o = LeerOpcionesImportar(args);
    } catch (const std::exception& e) {
        std::cerr << "nominas importar: " << e.what() << "\n";
        return 2;
    }

    // Declared before the company's data, so it is destroyed after them and notices raised while
    // closing still reach stderr.
    AvisosEnConsola avisos;
    TDatos datos;
    if (!AbrirEmpresa(datos, o, "importar")) return 1;

    // The process is built on this object and on datos, so both are declared first and outlive it.
    ProgresoConsola progreso;
    TProcesoImportacion proceso(datos, progreso);
    int resultado = 0;
    bool perdida = false;
    try {
        const TResultadoImportacion previa = Previsualizar(proceso, o.elecciones);
        // Without a preview there is nothing to print, post or put on a sheet, so the command
        // closes and ends with 2. The hint appears when dates were refused and the user had not
        // already accepted those outside the year.
        if (!previa) {
            if (previa.desenlace == Desenlace::Rechazado && !o.aceptarEjercicio)
                std::cerr << "nominas importar: fechas no admitidas; no se contabiliza nada "
                             "(--aceptar-ejercicio acepta las que caen fuera del ejercicio)\n";
            return Cerrar(datos, "importar", false, 2);
        }
        const std::vector<ConjuntoImpreso> conjuntos = ConjuntosDe(proceso);
        resultado = ImprimirPrevisualizacion(proceso, conjuntos, o.csv);
        // The preview's code goes in as the condition for posting and is replaced by what the
        // posting gives; without --confirmar it remains the final one.
        if (o.confirmar)
            resultado = Contabilizar(proceso, conjuntos, o.aceptarDescuadres, resultado);
        // Also reached when Contabilizar refused to post, so the sheet records that run too. It
        // works on the process as it stands, which is why it comes before closing.
        resultado = EscribirHoja(
            proceso, o.confirmar ? OperacionHoja::Contabilizacion : OperacionHoja::Previsualizacion,
            o, "importar", resultado);
    } catch (const std::exception& e) {
        perdida = Informar("importar", e);
        resultado = 1;
    }
    // The process can know of a lost connection without an exception having reached this point, so
    // both sources are consulted before closing.
    return Cerrar(datos, "importar", perdida || proceso.ConexionPerdida(), resultado);
}

int ComandoAnular(const std::vector<std::string>& argumentos) {
    std::vector<std::string> args = argumentos;
    if (!args.empty() && args[0] == "anular") args.erase(args.begin());
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
        std::cout << kUsoNominas;
        return 0;
    }
    OpcionesImportar o;
    try {
        o = LeerOpcionesImportar(args, true);
    } catch (const std::exception& e) {
        std::cerr << "nominas anular: " << e.what() << "\n";
        return 2;
    }
    // The answer to every question is whether --confirmar was given. Without it the process is
    // told no, which makes the run a trial; importar answers yes because its posting is a separate
    // step.
    AvisosEnConsola avisos(o.confirmar);
    TDatos datos;
    if (!AbrirEmpresa(datos, o, "anular")) return 1;
    ProgresoConsola progreso;
    TProcesoImportacion proceso(datos, progreso);
    int resultado = 0;
    bool perdida = false;
    try {
        TEleccionesImportacion& e = o.elecciones;
        e.idTipoDiario = proceso.ResolverTipoDiario(Utf8ToAnsi(e.codigoDiario));
        // The code is looked up before the cancellation starts; an unknown one gives 2 and skips
        // both the process and the sheet.
        if (e.idTipoDiario == 0) {
            std::cerr << "nominas anular: no existe el diario " << e.codigoDiario << "\n";
            resultado = 2;
        } else {
            const TResultadoImportacion r = proceso.Anular(e, o.fechaAnulacion);
            const bool rechazado = r.desenlace == Desenlace::Rechazado;
            if (rechazado)
                std::cerr << "nominas anular: fechas no admitidas; no se anula nada "
                             "(--fecha-anulacion elige otra fecha)\n";
            if (o.confirmar) {
                for (const DescripcionConjunto& d : Conjuntos()) {
                    const ResultadoConjunto& c = r.De(d.id);
                    // Sets in which no counter-entry was tried print nothing.
                    if (c.contabilizadas + c.fallidas == 0) continue;
                    std::cout << d.nombre << ": " << c.contabilizadas
                              << " líneas de contraasientos contabilizadas, " << c.fallidas
                              << " fallidas";
                    if (c.librosFallidos > 0)
                        std::cout << ", " << c.librosFallidos << " del libro de IRPF fallidos";
                    std::cout << "\n";
                }
                // Refused dates give 2; otherwise the code is 0 if the process says the
                // cancellation is complete, and 1 if something is left to cancel.
                resultado = rechazado ? 2 : proceso.AnulacionCompleta() ? 0 : 1;
            } else if (r.desenlace != Desenlace::Detenido) {
                std::cout << "Sin --confirmar no se anula nada.\n";
            } else {
                resultado = 1;
            }
            // A trial run writes no sheet, even when --informe is given, because there is no
            // cancellation to record.
            if (o.confirmar)
                resultado = EscribirHoja(proceso, OperacionHoja::Anulacion, o, "anular", resultado);
        }
    } catch (const std::exception& e) {
        perdida = Informar("anular", e);
        resultado = 1;
    }
    return Cerrar(datos, "anular", perdida || proceso.ConexionPerdida(), resultado);
}
