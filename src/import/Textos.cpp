/*
 * Builds the Spanish messages of the payroll import, from the checks before reading to the closing
 * notices of a posting or a take-back. The functions only return text: they show nothing and keep
 * no state. The literals are UTF-8, so ANSI data is converted on its way in by DeAnsi or
 * AnsiLegible, and error text is cleaned by Utf8Legible. Lines are parted by a tab and a line
 * feed, and pieces meant to be appended begin with that break. Miles groups counts, while entry
 * numbers are printed plain.
 */
#include "import/Textos.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstring>

#include "platform/text/Ansi.h"
#include "platform/text/Formato.h"

namespace textos {

namespace {

// Bytes below 0x80 are the same in both encodings, which lets the converters return such text
// untouched. Empty text counts as ASCII.
bool Ascii(const std::string& s) {
    for (unsigned char c : s)
        if (c >= 0x80) return false;
    return true;
}

// A count with the thousands grouped, as the windows show figures: 15.322.
std::string Miles(long long n) {
    // Points go in from the right, so the positions still to come stay valid: 1234567 gets one at
    // 4 and then at 1, giving 1.234.567. Up to three digits the loop does not run, and the sign is
    // put back last so that it is never counted as a digit.
    std::string d = std::to_string(n < 0 ? -n : n);
    for (int i = static_cast<int>(d.size()) - 3; i > 0; i -= 3)
        d.insert(static_cast<size_t>(i), ".");
    return n < 0 ? "-" + d : d;
}

std::string Escapado(unsigned char c) {
    // Writes four characters and the terminator, which fit the buffer: byte 7 becomes \x07.
    char b[8];
    std::snprintf(b, sizeof b, "\\x%02X", c);
    return b;
}

}  // namespace

// Removes spaces only; a tab or a line break at the end stays and stops the trimming.
std::string SinBlancosFinales(std::string s) {
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// Must not be given text already in UTF-8: its bytes from 0x80 up would be converted a second
// time.
std::string DeAnsi(const std::string& s) {
    return Ascii(s) ? s : platform::text::AnsiToUtf8(s);
}

// Expects UTF-8, the opposite of DeAnsi; pure ASCII needs no conversion here either.
std::string AAnsi(const std::string& s) {
    return Ascii(s) ? s : platform::text::Utf8ToAnsi(s);
}

// Makes ANSI data fit for one line of a message: control characters come out as escapes, so a line
// break or a NUL in a field can neither split the text nor cut it short.
std::string AnsiLegible(std::string_view ansi) {
    bool corriente = true;
    // Plain printable ASCII, checked first, is returned whole without going byte by byte.
    for (unsigned char c : ansi) corriente = corriente && c >= 0x20 && c < 0x7F;
    if (corriente) return std::string(ansi);
    std::string r;
    for (unsigned char c : ansi) {
        if (c >= 0x20 && c < 0x7F) {
            r += static_cast<char>(c);
            continue;
        }
        // Converted singly so that a byte without a character can be told from its neighbours. An
        // empty or "?" result is shown as an escape; a real question mark is printable ASCII and
        // was already added above.
        const std::string u =
            c >= 0x80 ? platform::text::AnsiToUtf8(std::string_view(reinterpret_cast<char*>(&c), 1))
                      : std::string();
        r += u.empty() || u == "?" ? Escapado(c) : u;
    }
    return r;
}

// Cleans text that should be UTF-8 but may hold stray bytes, such as a database error. Well-formed
// sequences are copied, line breaks and tabs become spaces, and other control characters become
// escapes, so the result stays on one line.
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
        // The lead byte gives the length of the sequence. Continuation bytes, 0xC0 and 0xC1 get 0;
        // bytes from 0xF5 up fall into the branch of 3 and are refused by the next test.
        const size_t largo = c >= 0xF0 && c < 0xF5   ? 4
                             : c >= 0xE0             ? 3
                             : c >= 0xC2 && c < 0xE0 ? 2
                                                     : 0;
        // The length is tested before the loop, so a sequence cut off at the end is never read
        // past it: E2 82 as the last two bytes needs 3 and is refused. The remaining bytes must
        // each have 10 as their top bits.
        bool valido = largo > 0 && c < 0xF5 && i + largo <= s.size();
        for (size_t k = 1; valido && k < largo; ++k)
            valido = (static_cast<unsigned char>(s[i + k]) & 0xC0) == 0x80;
        if (valido) {
            r.append(s.substr(i, largo));
            i += largo;
        } else {
            // The byte is taken as ANSI and only that one is skipped, so a good sequence right
            // behind it is still recognised.
            r += AnsiLegible(s.substr(i, 1));
            ++i;
        }
    }
    return r;
}

const char* const kFaltanDatosFijos =
    "Compruebe que tiene configurados todos los datos: \t\nDiaro de traspaso, Mes de la nomina, y "
    "ruta del fichero.\t\nY en las pestañas Nominas y S.Social compruebe las fecha del Asiento.";

// Takes the message by value and adds one line for each missing item; with none missing it comes
// back unchanged.
std::string ConFaltas(std::string mensaje, const std::vector<std::string>& faltan) {
    if (faltan.empty()) return mensaje;
    mensaje += "\t\nFalta:";
    for (const std::string& f : faltan) mensaje += "\t\n  - " + f;
    return mensaje;
}

// Tells a column without a value from one holding a number out of range, since both make the
// setting unusable.
std::string DecimalesNoValidos(const std::optional<int32_t>& decimales) {
    return "El número de decimales de la empresa (NUMDECIMALES_EMP) " +
           std::string(decimales ? "vale " + std::to_string(*decimales) : "no tiene valor") +
           ".\t\nDebe estar entre 0 y 4: corríjalo en la ficha de la empresa antes de importar "
           "las nóminas.";
}

const char* const kNoExiste = "El fichero de datos no Existe. Revise la ruta y nombre del fichero.";

// For a path already found not to be a regular file: the mode is only sorted into kinds, and
// whatever matches none of them, a regular file included, gets the last wording.
std::string NoEsFichero(mode_t modo) {
    const char* clase = S_ISDIR(modo)    ? "es una carpeta, no un fichero"
                        : S_ISFIFO(modo) ? "es una tubería con nombre, no un fichero"
                        : S_ISCHR(modo) || S_ISBLK(modo) ? "es un dispositivo, no un fichero"
                        : S_ISSOCK(modo)                 ? "es un socket, no un fichero"
                                                         : "no es un fichero corriente";
    return std::string("La ruta del fichero de datos ") + clase +
           ". Revise la ruta y nombre del fichero.";
}

// Expects an errno value, which the caller must save before another call changes it.
std::string NoSePuedeAbrir(int error) {
    return std::string("No se puede abrir el fichero de datos: ") + std::strerror(error);
}

// The reason should come without a final full stop, as one is added here.
std::string NoSePuedeLeer(const std::string& motivo) {
    return "No se puede leer el fichero de datos: " + motivo +
           ".\t\nNo se ha leído ningún registro; revise el fichero que ha dejado el programa de "
           "nóminas.";
}

// When the present size is unknown, only the earlier one is given.
std::string CambioDeTamano(uint64_t antes, std::optional<uint64_t> ahora) {
    return "El fichero de datos ha cambiado de tamaño mientras se leía (tenía " +
           std::to_string(antes) + " bytes" +
           (ahora ? " y ahora tiene " + std::to_string(*ahora) : std::string()) +
           "): la lectura está incompleta y no se puede confirmar.\t\nVuelva a previsualizar "
           "cuando el programa de nóminas haya terminado de escribirlo.";
}

const char* const kFicheroSinRegistros =
    "El fichero de datos no contiene ningún registro: no hay nada que contabilizar.";

// Both arguments are ANSI and go through AnsiLegible, so padding or control bytes in the account
// name cannot break the line.
std::string Cargando(const std::string& cuenta, const std::string& nombre) {
    return "\t\nCargando Cuenta: " + AnsiLegible(cuenta) + " - " + AnsiLegible(nombre);
}

// Puts the incidents of the reading in front of the analysis of its entries. Without incidents the
// analysis is returned alone, and it may be empty.
std::string FinLectura(const Incidencias& inc, const std::string& analisis) {
    if (inc.omitidos.empty() && inc.ausentes.empty() && !inc.cuentaUnicaSinDatos) return analisis;
    std::string texto = "Lectura del fichero de nóminas con incidencias.";
    if (inc.cuentaUnicaSinDatos) {
        // An account made of blanks counts as not set, which gives a different message from an
        // account that is set but has no withholding data.
        const std::string cuenta = platform::text::TrimRight(inc.cuentaUnica);
        texto += cuenta.empty()
                     ? "\t\nNo se ha indicado la cuenta única en la configuración contable: los "
                       "apuntes quedan sin cuenta."
                     : "\t\nLa cuenta única " + AnsiLegible(cuenta) +
                           " no tiene datos de IRPF en cuentas auxiliares: los apuntes quedan sin "
                           "cuenta.";
    }
    if (!inc.omitidos.empty()) {
        texto += "\t\nRegistros no procesados:";
        // The two fields differ in encoding: the number is ANSI, the error text is treated as
        // UTF-8.
        for (const RegistroOmitido& r : inc.omitidos)
            texto += "\t\n  Registro " + std::to_string(r.ordinal) + ", Nº S.Social '" +
                     AnsiLegible(r.numeroSSocial) + "': " + Utf8Legible(r.error);
    }
    // Goes through the absent employees once for each kind, and writes the title only at the first
    // match, so a kind without employees leaves no empty heading.
    auto ausentes = [&](bool conDatos, const char* titulo) {
        bool alguno = false;
        for (const EmpleadoAusente& a : inc.ausentes) {
            if (a.conDatosIrpf != conDatos) continue;
            if (!alguno) texto += titulo;
            alguno = true;
            texto += "\t\n  Registro " + std::to_string(a.ordinal) + ", Nº S.Social '" +
                     AnsiLegible(a.numeroSSocial) + "'";
        }
    };
    ausentes(false,
             "\t\nEmpleados sin datos de IRPF para su Nº S.Social (sus apuntes quedan sin "
             "cuenta):");
    ausentes(true,
             "\t\nEmpleados que no están en cuentas auxiliares: tienen datos de IRPF, pero no su "
             "cuenta (sus apuntes quedan sin cuenta):");
    if (!analisis.empty()) texto += "\t\n" + analisis;
    return texto;
}

// Reports two things about the preview entries: those not yet in the journal whose sides differ,
// listed one by one, and how many of each set are already there. Returns empty text when there is
// neither.
std::string Analisis(const std::vector<AsientosDe>& conjuntos, int32_t decimalesEmpresa) {
    const int decimales = DecimalesValidos(decimalesEmpresa);
    auto importe = [&](long long unidades) {
        return formato::Importe(ImporteDeUnidades(unidades, decimales), decimales);
    };
    // Limits the lines listed, not the count: with 23 unbalanced entries, 20 are described and the
    // text ends with 3 more.
    constexpr int kMostrados = 20;
    int descuadrados = 0, yaEnDiario = 0, conLineas = 0;
    std::string lista, porConjunto;
    for (const AsientosDe& c : conjuntos) {
        int ya = 0, total = 0;
        for (const TAsientoPrevio& a : *c.asientos) {
            // An entry without lines has nothing to post, so it must not enter the totals compared
            // at the end.
            if (a.lineas == 0) continue;
            ++total;
            // Entries already in the journal are counted but not checked for balance, because they
            // will not be posted again.
            if (a.estado == EstadoAsiento::YaEnDiario) {
                ++ya;
                continue;
            }
            // The increment sits in the condition on purpose: each unbalanced entry is counted,
            // and from the 21st on it is counted without being described.
            if (!a.Descuadrado() || ++descuadrados > kMostrados) continue;
            // Its rows in the grid: the entry's number is drawn only when posting.
            lista +=
                "\t\n  " + std::string(c.conjunto) +
                (a.primera == a.ultima ? ", fila " + Miles(a.primera)
                                       : ", filas " + Miles(a.primera) + " a " + Miles(a.ultima)) +
                (a.empleado.empty() ? std::string() : " (" + DeAnsi(a.empleado) + ")") + ": debe " +
                importe(a.debe) + ", haber " + importe(a.haber) + ", diferencia " +
                importe(a.debe - a.haber);
            // Names up to five of those without an account, then how many remain: 7 give five
            // names and "y 2 más".
            if (!a.sinCuenta.empty()) {
                lista += "; sin cuenta: ";
                for (size_t i = 0; i < a.sinCuenta.size() && i < 5; ++i)
                    lista += (i ? ", " : "") + AnsiLegible(a.sinCuenta[i]);
                if (a.sinCuenta.size() > 5)
                    lista += " y " + std::to_string(a.sinCuenta.size() - 5) + " más";
            }
        }
        if (ya > 0)
            porConjunto +=
                "\t\n  " + std::string(c.conjunto) + ": " + Miles(ya) + " de " + Miles(total);
        // Added up over the sets, so that the closing text can tell whether anything is left to
        // post.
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
            texto += "\t\n  ... y " + Miles(descuadrados - kMostrados) + " más.";
    }
    if (yaEnDiario > 0) {
        if (!texto.empty()) texto += "\t\n";
        // Equality means each entry with lines is already in the journal; otherwise the heading
        // announces the figures by set that follow.
        texto += yaEnDiario == conLineas
                     ? "Todos los asientos de este fichero ya están en el diario: no queda nada "
                       "por contabilizar."
                     : "Asientos de este fichero que ya están en el diario y no se volverán a "
                       "contabilizar:";
        texto += porConjunto;
    }
    return texto;
}

std::string OtroUsuarioEnDiario(const std::string& codigo) {
    return "Otro usuario está contabilizando en el diario " + codigo +
           ": se espera a que termine para seguir.";
}

const char* const kEsperaDetenida =
    "Espera detenida por el usuario: no se ha contabilizado nada. Pulse de nuevo cuando el otro "
    "usuario haya terminado de contabilizar en el diario.";

const char* const kErrorNumero = "Error al obtener el número de asiento - ";
const char* const kNumeroNulo =
    "el procedimiento PROBTENERNUMEROASIENTO no ha devuelto ningún número";

// For a number that did come back but cannot be used; kNumeroNulo covers the case of none at all.
std::string NumeroNoValido(int32_t numero) {
    return "el procedimiento PROBTENERNUMEROASIENTO ha devuelto el número " +
           std::to_string(numero) + ", que no es válido";
}

std::string PreguntaDescuadrados(int descuadrados) {
    return "Hay " + Miles(descuadrados) +
           (descuadrados == 1 ? " asiento descuadrado" : " asientos descuadrados") +
           ": su debe y su haber no coinciden.\t\nAceptar los contabiliza tal como están; "
           "Cancelar no contabiliza nada.";
}

const char* const kTodoEnDiario =
    "Todos los asientos de este fichero ya están en el diario: no se contabiliza nada.";
const char* const kTerminado = "Proceso de Importación Nominas Terminado.";
const char* const kFalloGeneral =
    "\t\nLos asientos siguientes fallarían igual: no se contabiliza nada más. Corrija la causa y "
    "pulse Confirmar de nuevo para contabilizar el resto.";
const char* const kInterrumpido =
    "Proceso de Importación Nominas interrumpido por un error que todos los asientos siguientes "
    "repetirían: lo contabilizado queda en asientos completos.";

std::string Detenido(int contabilizadas) {
    return "Proceso de Importación Nominas detenido por el usuario: se han contabilizado " +
           Miles(contabilizadas) + (contabilizadas == 1 ? " línea" : " líneas") +
           ", en asientos completos. Pulse Confirmar de nuevo para contabilizar el resto.";
}

// Places the interruption: the line, entry, set and account from which nothing was posted. Only
// the account is converted from ANSI; line and entry arrive as text ready to print.
std::string SinRemedio(bool conexionPerdida, const std::string& linea, const std::string& asiento,
                       const char* conjunto, const std::string& cuenta, const std::string& error) {
    const std::string causa = conexionPerdida ? "Se ha perdido la conexión con la base de datos."
                                              : "La base de datos no admite más escrituras.";
    std::string texto = causa + " No se ha contabilizado desde la línea " + linea +
                        " del asiento " + asiento + " de " + conjunto + " (cuenta " +
                        DeAnsi(cuenta) + "); lo contabilizado antes queda grabado.";
    // A lost connection says all there is; another cause, the client's first line.
    if (conexionPerdida) return texto;
    // Keeps what comes before the first line break, or the whole text when there is none. If that
    // leaves nothing, the cause is omitted rather than shown blank.
    std::string detalle = error.substr(0, error.find_first_of("\r\n"));
    return detalle.empty() ? texto : texto + " Causa: " + Utf8Legible(detalle);
}

// Gives one line for each set passed in, zeros included, so the caller decides which sets appear.
// A take-back passes 0 as consentidos, which leaves out the sentence on unbalanced entries.
std::string Resumen(const std::vector<ResultadoDe>& resultados, int consentidos) {
    std::string texto;
    int libros = 0;
    for (const ResultadoDe& c : resultados) {
        const ResultadoConjunto& r = c.resultado;
        texto += "\t\n" + std::string(c.conjunto) + ": " + Miles(r.contabilizadas) +
                 " contabilizadas, " + Miles(r.yaEnDiario) + " ya en el diario, " +
                 Miles(r.omitidas) + " omitidas, " + Miles(r.fallidas) + " fallidas";
        // Book rows are added up over the sets and reported once, apart from the journal lines.
        libros += r.librosFallidos;
    }
    if (libros > 0)
        texto += "\t\n" + Miles(libros) +
                 (libros == 1 ? " apunte del libro de IRPF no se ha grabado."
                              : " apuntes del libro de IRPF no se han grabado.");
    if (consentidos > 0)
        texto += "\t\n" + Miles(consentidos) +
                 (consentidos == 1 ? " asiento descuadrado se ha contabilizado con su conformidad."
                                   : " asientos descuadrados se han contabilizado con su "
                                     "conformidad.");
    return texto;
}

// The summary the take-back question opens with. The book of withholdings is mentioned only for
// sets that have rows in it.
std::string Anulacion(const std::vector<ResumenAnulacion>& conjuntos, int decimales) {
    std::string texto = "Asientos de esta importación que están en el diario:";
    for (const ResumenAnulacion& r : conjuntos) {
        texto += "\t\n  " + std::string(r.conjunto) + ": " + Miles(r.asientos) +
                 (r.asientos == 1 ? " asiento, " : " asientos, ") + Miles(r.lineas) +
                 (r.lineas == 1 ? " línea" : " líneas") + ", debe " +
                 formato::Importe(r.debe, decimales) + ", haber " +
                 formato::Importe(r.haber, decimales) + ", números " + std::to_string(r.primero) +
                 " a " + std::to_string(r.ultimo);
        if (r.libro > 0)
            texto += ", " + Miles(r.libro) +
                     (r.libro == 1 ? " apunte del libro de IRPF" : " apuntes del libro de IRPF");
    }
    return texto;
}

// A date still to be chosen takes precedence over a given one; with neither, the text says that
// each entry keeps its own. The wording must agree with what AnularCon does afterwards, as the
// user accepts on the strength of it.
std::string PreguntaAnulacion(const std::string& resumen, const std::optional<std::string>& fecha,
                              bool aElegir) {
    return resumen +
           "\t\nAceptar contabiliza un contraasiento por cada uno (debe y haber cambiados, "
           "concepto \"ANULACIÓN ...\") y apuntes del libro de IRPF con los importes en "
           "negativo, " +
           (aElegir ? std::string("con la fecha que elija a continuación")
            : fecha ? "con fecha " + *fecha
                    : std::string("con la fecha de cada asiento")) +
           "; no se borra nada. Cancelar no contabiliza nada.";
}

std::string NadaQueAnular(const std::string& importacion) {
    return "No hay nada que anular: el diario no tiene asientos de " + importacion +
           " que no estén ya anulados.";
}

namespace {

// Shared by the question and the closing notice, so both describe the doubtful entries alike. Ten
// are listed and the rest counted: 13 end with "y 3 más". Only the employee needs converting from
// ANSI.
std::string ListaDudosos(const std::vector<AsientoDudoso>& dudosos) {
    constexpr size_t kMostrados = 10;
    std::string texto;
    for (size_t i = 0; i < dudosos.size() && i < kMostrados; ++i) {
        const AsientoDudoso& d = dudosos[i];
        texto += "\t\n  " + std::string(d.conjunto) + ", asiento " + std::to_string(d.numero) +
                 " del " + d.fecha +
                 (d.empleado.empty() ? std::string() : " (" + DeAnsi(d.empleado) + ")") + ": " +
                 d.que;
    }
    if (dudosos.size() > kMostrados)
        texto += "\t\n  ... y " + std::to_string(dudosos.size() - kMostrados) + " más";
    return texto;
}

std::string Asientos(size_t n) {
    return std::to_string(n) + (n == 1 ? " asiento" : " asientos");
}

}  // namespace

// Accepting takes the entries back as they are now and cancelling leaves them, which matches the
// call to DejarDudosos on a negative answer.
std::string PreguntaDudosos(const std::vector<AsientoDudoso>& dudosos) {
    return Asientos(dudosos.size()) + " de esta importación ya no " +
           (dudosos.size() == 1 ? "está" : "están") +
           " en el diario como se contabilizaron:" + ListaDudosos(dudosos) +
           "\t\nAceptar los anula tal como están ahora; Cancelar los deja sin anular.";
}

// Worded for after the run, when the entries have been left standing, and says how to have them
// taken back another time.
std::string DudososSinAnular(const std::vector<AsientoDudoso>& dudosos) {
    return "Quedan sin anular " + Asientos(dudosos.size()) +
           " que ya no están en el diario como se contabilizaron:" + ListaDudosos(dudosos) +
           "\t\nRevíselos en el diario: se anulan tal como estén si, al anular, acepta "
           "anularlos así.";
}

// The count must not be negative, because it is cast to an unsigned type; AnularCon calls this
// only when it is above zero.
std::string QuedaSinAnular(int asientos, const std::string& importacion) {
    return "Quedan en el diario " + Asientos(static_cast<size_t>(asientos)) + " de " + importacion +
           " sin anular.";
}

// Names the import inside other sentences, hence no capital or full stop. With aparte set, the
// payroll's own name is quoted and the month given in figures: "EXTRA JUNIO", 6 and 2024 give "la
// nómina «EXTRA JUNIO» de 06/2024"; otherwise it reads "la nómina de JUNIO de 2024".
std::string Importacion(const std::string& mes, int anio, int numeroMes, bool aparte,
                        const std::string& codigoDiario) {
    char periodo[16];
    std::snprintf(periodo, sizeof periodo, "%02d/%04d", numeroMes, anio);
    return (aparte ? "la nómina «" + mes + "» de " + periodo
                   : "la nómina de " + mes + " de " + std::to_string(anio)) +
           " del diario " + codigoDiario;
}

// A refusal, not a question: a locked month leaves the user nothing to accept.
std::string MesBloqueado(const platform::data::DateTime& fecha, const std::string& para) {
    return "La fecha " + Fecha(fecha) + " de " + para +
           " está en un mes bloqueado en la contabilidad de la empresa: no se graba nada. "
           "Elija una fecha de un mes abierto o desbloquee el mes.";
}

// The same list of dates serves as a refusal or as a question, depending on pregunta; the dates
// arrive already formatted.
std::string FueraDeEjercicio(const std::vector<std::string>& fechas,
                             const platform::data::DateTime& inicio,
                             const platform::data::DateTime& fin, bool pregunta) {
    std::string texto =
        "Fuera del ejercicio de la empresa (" + Fecha(inicio) + " a " + Fecha(fin) + "):";
    for (const std::string& f : fechas) texto += "\t\n  " + f;
    if (!pregunta) return texto + "\t\nNo se graba nada.";
    return texto +
           "\t\nLos apuntes del libro de IRPF llevarán el año de su fecha. ¿Desea continuar?";
}

std::string ErrorDeBase(const std::string& que, const std::exception& e) {
    // The client's first line says what failed; the rest is for whoever reads its log.
    std::string texto = e.what();
    // Cuts at the first line break of either kind; a text without one is kept whole.
    if (const size_t p = texto.find_first_of("\r\n"); p != std::string::npos) texto.resize(p);
    return que + ": " + Utf8Legible(texto);
}
const char* const kAnulacionTerminada = "Anulación de la importación terminada.";
const char* const kAnulacionIncompleta = "La anulación de la importación no está completa.";

// Counts entries, not lines, unlike the notice for a stopped posting.
std::string AnulacionDetenida(int asientos) {
    return "Anulación detenida por el usuario: se han anulado " + Miles(asientos) +
           (asientos == 1 ? " asiento" : " asientos") +
           ", con contraasientos completos. Pulse Anular de nuevo para anular el resto.";
}

// Explains why nothing is posted: the journal holds entries of the import that the file does not
// yield. For each set it shows both sides, then the two ways out: take the earlier posting back,
// or give another payroll of the same month its own name.
std::string FicheroCambiado(const std::vector<Diferencia>& diferencias,
                            const std::string& importacion) {
    constexpr size_t kMostradas = 10;
    std::string texto =
        "El fichero ha cambiado desde que se contabilizó: el diario tiene "
        "asientos de " +
        importacion + " que este fichero no da.";
    // An empty side is left out with its title, for example when the file yields nothing in place
    // of the posted entries. Each side has its own limit of ten.
    auto lista = [&](const std::vector<std::string>& v, const char* titulo) {
        if (v.empty()) return;
        texto += std::string("\t\n    ") + titulo;
        for (size_t i = 0; i < v.size() && i < kMostradas; ++i) texto += "\t\n      " + v[i];
        if (v.size() > kMostradas)
            texto += "\t\n      ... y " + Miles(v.size() - kMostradas) + " más";
    };
    for (const Diferencia& d : diferencias) {
        texto += "\t\n  " + std::string(d.conjunto) + ": " +
                 Miles(static_cast<long long>(d.enDiario.size())) +
                 (d.enDiario.size() == 1 ? " asiento contabilizado no coincide"
                                         : " asientos contabilizados no coinciden") +
                 " con el fichero.";
        lista(d.enDiario, "En el diario:");
        lista(d.enFichero, "En el fichero:");
    }
    texto +=
        "\t\nNo se contabiliza nada de esta importación: anule primero la contabilización "
        "anterior (Anular) y después contabilice el fichero corregido. Si es otra nómina del "
        "mismo mes (una paga extra), escriba en el mes un nombre propio, por ejemplo «EXTRA "
        "JUNIO», y se contabilizará aparte.";
    return texto;
}

// Amounts come in whole units and are scaled with the same number of decimals they are printed
// with, so the two always agree. An entry without an employee gets a placeholder instead of a
// blank.
std::string DescribirAsiento(const std::string& empleadoAnsi, int32_t numero, long long debe,
                             long long haber, int32_t decimales) {
    const int d = DecimalesValidos(decimales);
    return (empleadoAnsi.empty() ? std::string("(sin empleado)") : DeAnsi(empleadoAnsi)) +
           ", asiento " + std::to_string(numero) + ": debe " +
           formato::Importe(ImporteDeUnidades(debe, d), d) + ", haber " +
           formato::Importe(ImporteDeUnidades(haber, d), d);
}

// Day first and padded with zeros: 5 March 2024 gives 05/03/2024. The time of day is not shown.
std::string Fecha(const platform::data::DateTime& fecha) {
    int anio = 0, mes = 0, dia = 0;
    fecha.Decode(anio, mes, dia);
    char b[16];
    std::snprintf(b, sizeof b, "%02d/%02d/%04d", dia, mes, anio);
    return b;
}

}  // namespace textos
