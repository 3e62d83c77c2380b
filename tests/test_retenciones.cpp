// `nominas retenciones`: the figures of a period equal what the book holds, taken-back months
// net, the quarters add up to the year, and each check fails on a book made to fail it.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "Demo.h"
#include "platform/db/Database.h"
#include "platform/db/Sql.h"
#include "report/Retenciones.h"
#include "support/EmpresaHuesped.h"
#include "support/Oficina.h"
#include "test_importacion_ayudas.h"

using namespace prueba;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// A file that can't be opened gives an empty string, which Tabla turns into no rows. Binary mode
// keeps the bytes of payroll files unchanged, since TrimestreConAnulacion cuts them by size.
std::string LeerFichero(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

struct Salida {
    // Stays apart from real exit codes, which are 0 to 255: -1 means the program did not end by
    // itself, for example because a signal killed it.
    int codigo = -1;
    std::string texto;
};

// Runs the nominas program and waits for it; its output and errors together.
Salida Ejecutar(std::vector<std::string> args, const std::string& carpeta) {
    // Runs that share a folder share this file, so they must follow one another; the text is taken
    // into Salida before the next run starts.
    const std::string ruta = carpeta + "/salida.txt";
    const pid_t pid = oficina::Ejecutar(NOMINAS_BIN, "SYSDBA", "x", std::move(args), ruta);
    int estado = 0;
    // The output is read only after this wait, when the program has finished writing it.
    waitpid(pid, &estado, 0);
    return {WIFEXITED(estado) ? WEXITSTATUS(estado) : -1, LeerFichero(ruta)};
}

// Splits one CSV line with a two-state scan, inside or outside quotes. For example a,"b,""c"""
// gives two fields, a and b,"c": the comma inside the quotes is kept and each doubled quote
// becomes one.
std::vector<std::string> Campos(const std::string& linea) {
    // Starting with one empty field keeps r.back() valid from the first character, and makes an
    // empty line one empty field rather than none.
    std::vector<std::string> r(1);
    bool comillas = false;
    for (size_t i = 0; i < linea.size(); ++i) {
        const char c = linea[i];
        if (comillas) {
            // The doubled quote must be tested before the closing one; otherwise the first quote
            // of a pair would end the quoted part. The extra ++i skips the second quote.
            if (c == '"' && i + 1 < linea.size() && linea[i + 1] == '"')
                r.back() += '"', ++i;
            else if (c == '"')
                comillas = false;
            else
                r.back() += c;
        } else if (c == '"') {
            comillas = true;
        } else if (c == ',') {
            // Opens the next field at once, so a comma at the end of the line yields a last empty
            // field and the count still matches the header.
            r.emplace_back();
        } else {
            r.back() += c;
        }
    }
    return r;
}

// The CSV's rows as maps from the header's names.
std::vector<std::map<std::string, std::string>> Tabla(const std::string& csv) {
    std::vector<std::map<std::string, std::string>> filas;
    std::istringstream in(csv);
    std::string linea;
    // With empty text this read fails and leaves linea empty: the header is then a single empty
    // name and the result has no rows.
    std::getline(in, linea);
    const std::vector<std::string> cabecera = Campos(linea);
    while (std::getline(in, linea)) {
        const std::vector<std::string> c = Campos(linea);
        // Drops lines that are not rows of the table, such as plain text the program prints after
        // its CSV. Past this test c and cabecera have the same size, so the loop below can index
        // both.
        if (c.size() != cabecera.size()) continue;
        std::map<std::string, std::string> fila;
        for (size_t i = 0; i < c.size(); ++i) fila[cabecera[i]] = c[i];
        filas.push_back(fila);
    }
    return filas;
}

// The figures compared throughout: the same three values come from the report's CSV, from SQL on
// the book and from sums over several reports.
struct Cifras {
    int perceptores = 0;
    double percepciones = 0, retenciones = 0;
};

bool operator==(const Cifras& a, const Cifras& b) {
    // Recipients must match exactly; money may differ by less than half a cent, because sums of
    // doubles taken in different orders need not be bit for bit equal.
    return a.perceptores == b.perceptores && std::abs(a.percepciones - b.percepciones) < 0.005 &&
           std::abs(a.retenciones - b.retenciones) < 0.005;
}

// GoogleTest uses this to print both sides when an EXPECT_EQ on Cifras fails.
std::ostream& operator<<(std::ostream& o, const Cifras& c) {
    return o << c.perceptores << " perceptores, " << c.percepciones << " percepciones, "
             << c.retenciones << " retenciones";
}

// The report of a period: its exit code, text and CSV.
struct Informe {
    Salida salida;
    // Rows of several kinds in one table, told apart by the column seccion: total, perceptor and
    // comprobacion are the ones used here.
    std::vector<std::map<std::string, std::string>> csv;

    // Takes the first total row of the given type. The lookups use at(), so a missing column
    // throws and fails the test instead of counting as zero.
    Cifras Total(const std::string& tipo = "dineraria") const {
        for (const auto& f : csv)
            if (f.at("seccion") == "total" && f.at("tipo") == tipo)
                return {std::stoi(f.at("perceptores")), std::stod(f.at("percepciones")),
                        std::stod(f.at("retenciones"))};
        // A non-fatal failure, because GoogleTest's fatal assertions can't be used in a function
        // that returns a value. The test is marked failed and goes on with zeros.
        ADD_FAILURE() << "no total " << tipo;
        return {};
    }
    // The names of the checks that do not hold.
    std::set<std::string> Fallan() const {
        // A check counts as failed when its detail begins with "no cumple"; rfind with position 0
        // tests only the start of the text. Being a set, it can be compared with the expected
        // names whatever the order of the rows.
        std::set<std::string> r;
        for (const auto& f : csv)
            if (f.at("seccion") == "comprobacion" && f.at("detalle").rfind("no cumple", 0) == 0)
                r.insert(f.at("nombre"));
        return r;
    }
};

Informe Retenciones(const std::string& base, const std::string& carpeta, int ejercicio,
                    const std::string& periodo) {
    const std::string csv = carpeta + "/retenciones.csv";
    // Without this, a run that writes no CSV would be read as the report of the period asked for
    // before.
    std::filesystem::remove(csv);
    Informe i;
    // The exit code is handed back and not asserted here, since the cases with a failing check
    // expect 1.
    i.salida = Ejecutar({"retenciones", "--base", base, "--ejercicio", std::to_string(ejercicio),
                         "--periodo", periodo, "--csv", csv},
                        carpeta);
    i.csv = Tabla(LeerFichero(csv));
    return i;
}

// The figures straight from the book: work income in money of the dates, recipients being the
// NIFs whose rows do not net to zero.
Cifras Libro(const std::string& base, const std::string& desde, const std::string& hasta) {
    // The range includes desde and excludes hasta, so the first quarter is 2026-01-01 to
    // 2026-04-01 and no last day of a month has to be worked out. Both queries below share this
    // filter, so money and recipients come from the same rows.
    const std::string donde = " FROM RETENCIONESIRPF WHERE FECHARETENCION_IRPF >= '" + desde +
                              "' AND FECHARETENCION_IRPF < '" + hasta +
                              "' AND DINEROENESPECIE_IRPF = 'D' AND TIPORETENCIONIRPF_IRPF = 'A'";
    Cifras c;
    // A SUM without GROUP BY returns one row even when nothing matches, so sumas[0] exists; an
    // empty figure is taken as 0, as std::stod would throw on it.
    const auto sumas = BaseDePruebas::Consultar(
        base,
        "SELECT SUM(BASERETENCION_IRPF + BASEEXENTA_IRPF), SUM(IMPORTERETENCION_IRPF)" + donde);
    c.percepciones = sumas[0][0].empty() ? 0 : std::stod(sumas[0][0]);
    c.retenciones = sumas[0][1].empty() ? 0 : std::stod(sumas[0][1]);
    // Counts the groups that are left, one per NIF. A NIF with rows of 100 and -100 and no
    // withholding nets to zero and is not a recipient; ABS keeps in those that net to a negative
    // amount.
    c.perceptores = static_cast<int>(
        BaseDePruebas::Consultar(base, "SELECT NIF_IRPF" + donde +
                                           " GROUP BY NIF_IRPF HAVING "
                                           "ABS(SUM(BASERETENCION_IRPF + BASEEXENTA_IRPF)) >= "
                                           "0.005 OR ABS(SUM(IMPORTERETENCION_IRPF)) >= 0.005")
            .size());
    return c;
}

// The withholdings of the wage lines that `nominas importar --csv` printed.
double RetencionesDelCsv(const std::string& salida) {
    double total = 0;
    // The program prints other text too, so the table is read from its header on, which begins
    // with "conjunto,". Without that header the result is 0, which Contabilizar treats as a
    // failure.
    const size_t inicio = salida.find("conjunto,");
    if (inicio == std::string::npos) return 0;
    for (const auto& f : Tabla(salida.substr(inicio)))
        if (f.at("conjunto") == "Nominas" && f.at("DOCUMENTOENLAZADO_DIA") == "R")
            total += std::stod(f.at("IMPORTERETENCION"));
    return total;
}

// Indexed by month minus one. The full name is the value of --mes and its first three letters name
// the file, which works because no two months share them: month 9 gives SEPTIEMBRE and SEP.DAT.
const char* const kMeses[] = {"ENERO",      "FEBRERO", "MARZO",     "ABRIL",
                              "MAYO",       "JUNIO",   "JULIO",     "AGOSTO",
                              "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};

std::string UltimoDia(int mes) {
    // The year is fixed at 2026, not a leap year, so February has 28 days: month 2 gives
    // 2026-02-28. The month must be 1 to 12, as it indexes the table unchecked.
    static const int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    char b[16];
    std::snprintf(b, sizeof b, "2026-%02d-%02d", mes, dias[mes - 1]);
    return b;
}

// A company with a payroll file per month; each month posted and its withholdings from the
// command's preview kept.
class Libros {
  public:
    // Keeps a reference to the folder, which must outlive this object; the base and the journal
    // code are held as its own strings.
    Libros(BaseDePruebas& carpeta, std::string base, std::string diario)
        : carpeta_(carpeta), base_(std::move(base)), diario_(std::move(diario)) {}

    std::string Fichero(int mes) const {
        return carpeta_.Carpeta() + "/" + std::string(kMeses[mes - 1]).substr(0, 3) + ".DAT";
    }
    // Posts the month's file, which must have been written before, and records what the preview
    // said was withheld. That gives the tests a figure that does not come from the book.
    void Contabilizar(int mes) {
        const Salida s =
            Ejecutar({"importar", "--base", base_, "--fichero", Fichero(mes), "--diario", diario_,
                      "--mes", kMeses[mes - 1], "--fecha", UltimoDia(mes), "--csv", "--confirmar"},
                     carpeta_.Carpeta());
        // A failed ASSERT leaves only this function, so callers wrap the call in
        // ASSERT_NO_FATAL_FAILURE to stop the test as well.
        ASSERT_EQ(s.codigo, 0) << s.texto;
        // Assigning, not adding, makes the entry stand for the latest posting of the month.
        retenciones[mes] = RetencionesDelCsv(s.texto);
        // A preview with no wage lines would give 0 and let later comparisons pass with nothing to
        // compare.
        ASSERT_GT(retenciones[mes], 0);
    }
    void Anular(int mes) {
        const Salida s = Ejecutar({"anular", "--base", base_, "--diario", diario_, "--mes",
                                   kMeses[mes - 1], "--fecha", UltimoDia(mes), "--confirmar"},
                                  carpeta_.Carpeta());
        ASSERT_EQ(s.codigo, 0) << s.texto;
        // A month taken back must count for nothing, so its entry goes, but only once the command
        // has succeeded.
        retenciones.erase(mes);
    }
    // Both ends are included; months not posted, or taken back, have no entry and add nothing.
    double Retenciones(int desde, int hasta) const {
        double t = 0;
        for (const auto& [mes, r] : retenciones)
            if (mes >= desde && mes <= hasta) t += r;
        return t;
    }

    // Month number to the withholdings of the posting now in force.
    std::map<int, double> retenciones;

  private:
    BaseDePruebas& carpeta_;
    std::string base_, diario_;
};

// The first quarter posted, February taken back and posted again without its last payslip.
void TrimestreConAnulacion(Libros& libros, const std::string& contenido) {
    // The three months get the same payslips, so each recipient appears in every month of the
    // quarter at first.
    for (int mes = 1; mes <= 3; ++mes) EscribirFichero(libros.Fichero(mes), contenido);
    libros.Contabilizar(1);
    libros.Contabilizar(2);
    libros.Contabilizar(3);
    // Has to come between the two postings of February: the quarter then holds the first posting,
    // its reversal and the second, and only the second may count.
    libros.Anular(2);
    // Cutting 1024 bytes from the end removes one payslip: with the demo's six, February keeps
    // five.
    EscribirFichero(libros.Fichero(2), contenido.substr(0, contenido.size() - 1024));
    libros.Contabilizar(2);
}

// Compares the report with two independent sources: the book read by SQL and the previews kept in
// Libros. It takes the books as TrimestreConAnulacion leaves them.
void EsperarCifrasDelLibro(const std::string& base, const std::string& carpeta,
                           const Libros& libros) {
    const Informe t = Retenciones(base, carpeta, 2026, "1T");
    EXPECT_EQ(t.salida.codigo, 0) << t.salida.texto;
    EXPECT_THAT(t.Fallan(), IsEmpty()) << t.salida.texto;
    EXPECT_EQ(t.Total(), Libro(base, "2026-01-01", "2026-04-01"));
    EXPECT_NEAR(t.Total().retenciones, libros.Retenciones(1, 3), 0.005);
    // Keeps the comparisons above from passing on an empty book, where all sides would be zero.
    EXPECT_GT(t.Total().perceptores, 0);
    // The report must still print the row for payments in kind, with zeros; if the row were
    // missing, Total itself would record a failure.
    EXPECT_EQ(t.Total("especie"), Cifras{});
    // February counts once, as posted the second time.
    const Informe febrero = Retenciones(base, carpeta, 2026, "02");
    EXPECT_EQ(febrero.Total(), Libro(base, "2026-02-01", "2026-03-01"));
    EXPECT_NEAR(febrero.Total().retenciones, libros.Retenciones(2, 2), 0.005);
    EXPECT_THAT(t.salida.texto, HasSubstr("Todas las comprobaciones se cumplen."));
}

TEST(Retenciones, AQuarterWithAMonthTakenBackAndPostedAgainEqualsTheBook) {
    BaseDePruebas carpeta("retenciones-demo");
    const std::string base = carpeta.Carpeta() + "/demo.fdb";
    const std::string demo = carpeta.Carpeta() + "/NOMINAS.DAT";
    CrearEmpresaDemo(base, demo, 6);
    Libros libros(carpeta, base, "NOM");
    // SetUpTestSuite and the tests use this wrapper because the assertions lie two calls deeper,
    // in Libros.
    ASSERT_NO_FATAL_FAILURE(TrimestreConAnulacion(libros, LeerFichero(demo)));
    EsperarCifrasDelLibro(base, carpeta.Carpeta(), libros);
    // One payslip fewer in February: six recipients in the quarter, five in February.
    EXPECT_EQ(Retenciones(base, carpeta.Carpeta(), 2026, "1T").Total().perceptores, 6);
    EXPECT_EQ(Retenciones(base, carpeta.Carpeta(), 2026, "02").Total().perceptores, 5);

    // The other quarters: each adds its months, and the four add up to the year.
    for (int mes : {5, 8, 11}) {
        // Months 5, 8 and 11 put one posting in each of the second, third and fourth quarters, so
        // no quarter of the year is empty.
        EscribirFichero(libros.Fichero(mes), LeerFichero(demo));
        ASSERT_NO_FATAL_FAILURE(libros.Contabilizar(mes));
    }
    const Informe anual = Retenciones(base, carpeta.Carpeta(), 2026, "anual");
    EXPECT_EQ(anual.salida.codigo, 0) << anual.salida.texto;
    EXPECT_EQ(anual.Total(), Libro(base, "2026-01-01", "2027-01-01"));
    EXPECT_NEAR(anual.Total().retenciones, libros.Retenciones(1, 12), 0.005);
    Cifras trimestres, meses;
    for (const char* t : {"1T", "2T", "3T", "4T"}) {
        const Informe i = Retenciones(base, carpeta.Carpeta(), 2026, t);
        EXPECT_EQ(i.salida.codigo, 0) << i.salida.texto;
        trimestres.percepciones += i.Total().percepciones;
        trimestres.retenciones += i.Total().retenciones;
    }
    // Asks for 01 to 12, including months without postings, which must report totals of zero.
    for (int mes = 1; mes <= 12; ++mes) {
        char p[4];
        std::snprintf(p, sizeof p, "%02d", mes);
        const Informe i = Retenciones(base, carpeta.Carpeta(), 2026, p);
        meses.percepciones += i.Total().percepciones;
        meses.retenciones += i.Total().retenciones;
    }
    // Recipients don't add up: someone paid in January and in March counts in both months but once
    // in the year. The year's number is copied so that the comparisons below test only the money.
    trimestres.perceptores = meses.perceptores = anual.Total().perceptores;
    EXPECT_EQ(trimestres, anual.Total());
    EXPECT_EQ(meses, anual.Total());
    // The recipient lines of the year add up to it too, one per NIF.
    Cifras lineas;
    for (const auto& f : anual.csv)
        if (f.at("seccion") == "perceptor" && f.at("tipo") == "dineraria") {
            // Here the count can be compared, because a NIF has one line for the whole year.
            ++lineas.perceptores;
            lineas.percepciones += std::stod(f.at("percepciones"));
            lineas.retenciones += std::stod(f.at("retenciones"));
        }
    EXPECT_EQ(lineas, anual.Total());
}

TEST(Retenciones, AQuarterWithAMonthTakenBackAndPostedAgainOnAHostSchema) {
    BaseDePruebas carpeta("retenciones-huesped");
    const std::string base = carpeta.Carpeta() + "/huesped.fdb";
    CrearEmpresaHuesped(base);
    Libros libros(carpeta, base, "NOM");
    // Two payslips that differ in the number passed to Ejemplo give two recipients; February,
    // posted again without the last one, has one.
    ASSERT_NO_FATAL_FAILURE(
        TrimestreConAnulacion(libros, prueba::Fichero({Ejemplo(), Ejemplo("081234567891")})));
    EsperarCifrasDelLibro(base, carpeta.Carpeta(), libros);
    EXPECT_EQ(Retenciones(base, carpeta.Carpeta(), 2026, "1T").Total().perceptores, 2);
    EXPECT_EQ(Retenciones(base, carpeta.Carpeta(), 2026, "02").Total().perceptores, 1);
}

// The posted demo quarter, copied for each case.
class Comprobaciones : public ::testing::Test {
  protected:
    // Runs once for the suite. Tests that change rows work on Copia(); the others only read the
    // reference database, so the order of the tests does not matter.
    static void SetUpTestSuite() {
        carpeta_ = new BaseDePruebas("retenciones-comprobaciones");
        const std::string demo = carpeta_->Carpeta() + "/NOMINAS.DAT";
        CrearEmpresaDemo(Referencia(), demo, 4);
        Libros libros(*carpeta_, Referencia(), "NOM");
        ASSERT_NO_FATAL_FAILURE(TrimestreConAnulacion(libros, LeerFichero(demo)));
    }
    static void TearDownTestSuite() {
        delete carpeta_;
        carpeta_ = nullptr;
    }
    static std::string Referencia() { return carpeta_->Carpeta() + "/referencia.fdb"; }
    // Gives a fresh copy under a fixed name, so the copy from an earlier call is gone after the
    // next one and connections to it must be closed first. The old file is removed because
    // copy_file throws when the target exists.
    std::string Copia() const {
        const std::string ruta = carpeta_->Carpeta() + "/caso.fdb";
        std::filesystem::remove(ruta);
        std::filesystem::copy_file(Referencia(), ruta);
        return ruta;
    }
    static std::string Carpeta() { return carpeta_->Carpeta(); }
    // First column of the first row, or an empty string when the query finds nothing.
    static std::string Unico(const std::string& base, const std::string& sql) {
        const auto filas = BaseDePruebas::Consultar(base, sql);
        return filas.empty() ? std::string() : filas[0][0];
    }

    // Static because GoogleTest makes a new fixture object for each test, while the folder must
    // last for the whole suite.
    static BaseDePruebas* carpeta_;
};

BaseDePruebas* Comprobaciones::carpeta_ = nullptr;

// A book row of work income in money, mode 0, as the module writes them, with what the case
// gives; NULL where the case says NULL.
std::string Fila(int id, const std::string& fecha, const std::string& nif,
                 const std::string& nombre, const std::string& clave, const std::string& subclave,
                 const std::string& base, const std::string& retencion,
                 const std::string& idDiario = "NULL", const std::string& cuenta = "'640000001'") {
    // Values are pasted into the SQL as they come, so the caller brings the quotes: "'A'" is a
    // text and "NULL" a null. Only fecha is quoted here; it must be YYYY-MM-DD, as characters 5
    // and 6 give the period, 02 for 2026-02-15. With the default NULL for idDiario the row points
    // to no journal line.
    return "INSERT INTO RETENCIONESIRPF (IDRETENCIONESIRPF_IRPF, TIPOX_IRPF, SOPOR_REPER_IRPF, "
           "CONTADOR_IRPF, CUENTA_IRPF, NOMBRECUENTA_IRPF, CLAVEPERCEPCION_IRPF, "
           "SUBCLAVEPERCEPCION_IRPF, CUENTARETENCION_IRPF, TIPOPERIODO_IRPF, PERIODO_IRPF, "
           "FECHARETENCION_IRPF, EJERCICIO_IRPF, NIF_IRPF, BASERETENCION_IRPF, "
           "PORCENTAJERETENCION_IRPF, IMPORTERETENCION_IRPF, ESTADO_IRPF, DINEROENESPECIE_IRPF, "
           "ID_DIARIO_IRPF, FECHAALTA_IRPF, ID_USUARIOALTA_IRPF, BLOQUEADOSN_IRPF, "
           "SEGURIDADSOCIAL_IRPF, TIPORETENCIONIRPF_IRPF, BASEEXENTA_IRPF) VALUES (" +
           std::to_string(id) + ", 0, 'S', " + std::to_string(id) + ", " + cuenta + ", " + nombre +
           ", " + clave + ", " + subclave + ", '475100000', 'M', " + fecha.substr(5, 2) + ", '" +
           fecha + "', '2026', " + nif + ", " + base + ", 15, " + retencion + ", 'I', 'D', " +
           idDiario + ", '" + fecha + "', 0, 0, 0, 'A', 0)";
}

// A journal line of the withholding account.
std::string Linea(int id, const std::string& fecha, const std::string& debe,
                  const std::string& haber, const std::string& documento,
                  const std::string& concepto) {
    // Unlike Fila, this one adds the quotes around documento and concepto itself, so they are
    // passed bare. Amounts are pasted as numbers.
    return "INSERT INTO DIARIO (IDDIARIO_DIA, LINEA_DIA, NUMASIENTOORIGINAL_DIA, "
           "NUMASIENTOREORDENADO_DIA, TIPOX_DIA, ID_TIPODIARIO_DIA, FECHAASIENTO_DIA, "
           "CUENTA_DIA, CONCEPTONOMBRE_DIA, DOCUMENTO_DIA, DEBEHABER_DIA, IMPORTEDEBE_DIA, "
           "IMPORTEHABER_DIA) VALUES (" +
           std::to_string(id) + ", 1, 9000, 9000, 0, 1, '" + fecha + "', '475100000', '" +
           concepto + "', '" + documento + "', 'D', " + debe + ", " + haber + ")";
}

// Each case starts from a book that passes and adds one or two rows. The expected names are the
// exact set of failing checks, and the expected texts show that the report points to the guilty
// row.
TEST_F(Comprobaciones, EachCheckFailsOnABookMadeToFailItAndNamesItsRows) {
    // A recipient already in the book: a case row with the same NIF then clashes with the name and
    // key it already has there.
    const std::string nif = Unico(Referencia(),
                                  "SELECT FIRST 1 NIF_IRPF FROM RETENCIONESIRPF WHERE "
                                  "CUENTA_IRPF = '640000001'");
    const std::string nombre = Unico(Referencia(),
                                     "SELECT FIRST 1 NOMBRECUENTA_IRPF FROM RETENCIONESIRPF "
                                     "WHERE CUENTA_IRPF = '640000001'");
    // A journal line that exists but is on the withholding account, for the row that claims
    // account 640000001.
    const std::string otroDiario = Unico(Referencia(),
                                         "SELECT FIRST 1 IDDIARIO_DIA FROM DIARIO WHERE "
                                         "CUENTA_DIA = '475100000'");
    // An empty NIF would turn the cases into rows without NIF, which fail another check.
    ASSERT_FALSE(nif.empty());
    const std::string n = "'" + nif + "'", nom = "'" + nombre + "'";
    // These names must match the report's letter for letter: they are compared with the CSV and
    // also looked for after "[NO CUMPLE] " in the text.
    const char* const sinDatos = "Filas sin NIF, clave o subclave";
    // Looks at the year from its start, not just the period: with 2T asked for, the row of key L
    // that fails it is dated January, and the row in May gives the NIF figures in the quarter.
    const char* const claves = "Perceptores con más de una clave o subclave";
    const char* const nombres = "Perceptores con dos nombres";
    // The row that fails this one has an empty NIF and a withholding of 10 that the journal lacks,
    // so two more checks fail with it.
    const char* const sinPerceptores = "Retenciones sin perceptores";
    // Compared by month and account, as book minus journal: a withholding of 25 only in the book
    // gives 25,00, and a credit of 30 only in the journal gives -30,00.
    const char* const diario = "Retenciones del libro y saldo acreedor de sus cuentas en el diario";
    const char* const enlaces = "Filas cuya línea del diario falta o ya no está en su cuenta";
    // The base of -100000 is large enough to outweigh what the demo pays that recipient in the
    // quarter.
    const char* const negativos = "Perceptores con importes negativos en el ejercicio";
    struct Caso {
        const char* nombre;
        std::string periodo;
        std::vector<std::string> sentencias;
        // The whole set: a check that fails without being listed is an error too.
        std::set<std::string> fallan;
        std::vector<std::string> dice;
    } casos[] = {
        {"a row without NIF",
         "1T",
         {Fila(9001, "2026-02-15", "NULL", "'SIN NIF'", "'A'", "''", "100", "0")},
         {sinDatos},
         {"fila 9001", "sin NIF"}},
        {"a row of key B without subkey",
         "1T",
         {Fila(9002, "2026-02-15", n, nom, "'B'", "NULL", "100", "0")},
         {sinDatos, claves},
         {"fila 9002", "sin subclave"}},
        {"a row without key",
         "1T",
         {Fila(9003, "2026-03-15", n, nom, "NULL", "''", "100", "0")},
         {sinDatos, claves},
         {"fila 9003", "sin clave"}},
        {"a NIF under a second key",
         "1T",
         {Fila(9004, "2026-01-20", n, nom, "'L'", "'01'", "100", "0")},
         {claves},
         {"fila 9004", "«L/01»"}},
        {"a NIF under a second key earlier in the year",
         "2T",
         {Fila(9005, "2026-01-20", n, nom, "'L'", "'01'", "100", "0"),
          Fila(9006, "2026-05-20", n, nom, "'A'", "''", "100", "0")},
         {claves},
         {"fila 9005"}},
        {"a NIF under two names",
         "1T",
         {Fila(9007, "2026-03-10", n, "'OTRO NOMBRE'", "'A'", "''", "100", "0")},
         {nombres},
         {"fila 9007", "OTRO NOMBRE"}},
        {"withholdings and no recipient",
         "06",
         {Fila(9008, "2026-06-30", "''", "'NADIE'", "'A'", "''", "0", "10")},
         {sinDatos, sinPerceptores, diario},
         {"dinerarias: percepciones 0,00, retenciones 10,00, perceptores 0"}},
        {"a withholding the journal does not hold",
         "1T",
         {Fila(9009, "2026-02-15", n, nom, "'A'", "''", "0", "25")},
         {diario},
         {"2026-02 cuenta 475100000: libro", "difieren en 25,00"}},
        {"a journal credit the book does not hold",
         "03",
         {Linea(9010, "2026-03-15", "0", "30", "X1", "OTRA COSA")},
         {diario},
         {"difieren en -30,00"}},
        {"a row whose journal line is gone",
         "1T",
         {Fila(9011, "2026-01-31", n, nom, "'A'", "''", "0", "0", "987654")},
         {enlaces},
         {"fila 9011", "la línea 987654 del diario ya no existe"}},
        {"a row whose journal line is on another account",
         "1T",
         {Fila(9012, "2026-01-31", n, nom, "'A'", "''", "0", "0", otroDiario)},
         {enlaces},
         {"fila 9012", "está en la cuenta 475100000, no en 640000001"}},
        {"a recipient whose year nets to a negative base",
         "1T",
         {Fila(9013, "2026-03-31", n, nom, "'A'", "''", "-100000", "0")},
         {negativos},
         {"fila 9013", "percepciones -"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        // A new copy per case, so that the rows of one case don't make the next one fail.
        const std::string base = Copia();
        BaseDePruebas::EjecutarEn(base, c.sentencias);
        const Informe i = Retenciones(base, Carpeta(), 2026, c.periodo);
        // A check that does not hold ends with 1; code 2 is kept for arguments the command can't
        // take.
        EXPECT_EQ(i.salida.codigo, 1) << i.salida.texto;
        EXPECT_EQ(i.Fallan(), c.fallan) << i.salida.texto;
        for (const std::string& f : c.fallan)
            EXPECT_THAT(i.salida.texto, HasSubstr("[NO CUMPLE] " + f));
        for (const std::string& d : c.dice) EXPECT_THAT(i.salida.texto, HasSubstr(d));
    }
}

// The other side of the previous test: movements that look like the failing ones but must not trip
// any check, tried on a quarter, a month and the whole year.
TEST_F(Comprobaciones, ThePostedDemoHoldsEveryCheckAndSoDoRowsThatNetOrSettle) {
    struct Caso {
        const char* nombre;
        std::vector<std::string> sentencias;
    } casos[] = {
        {"the posted demo", {}},
        // Paying the tax office debits the account: not a withholding of the period.
        {"a settlement of the account", {Linea(9101, "2026-02-20", "500", "0", "111", "PAGO")}},
        // A wrong key taken back by hand nets to nothing: no second key, no negative year.
        {"a wrong key netted",
         {Fila(9102, "2026-02-10", "'00000001R'", "'X'", "'L'", "'01'", "100", "0"),
          Fila(9103, "2026-02-11", "'00000001R'", "'X'", "'L'", "'01'", "-100", "0")}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        const std::string base = Copia();
        if (!c.sentencias.empty()) BaseDePruebas::EjecutarEn(base, c.sentencias);
        for (const char* periodo : {"1T", "02", "anual"}) {
            const Informe i = Retenciones(base, Carpeta(), 2026, periodo);
            // Fallan is also empty when no CSV was written, so the exit code and the text are
            // checked along with it.
            EXPECT_EQ(i.salida.codigo, 0) << periodo << "\n" << i.salida.texto;
            EXPECT_THAT(i.Fallan(), IsEmpty()) << periodo;
            EXPECT_THAT(i.salida.texto, Not(HasSubstr("NO CUMPLE")));
        }
    }
}

// The report reads one state of the books and makes no posting wait: while its snapshot is open
// another user locks the company row, writes a book row and commits at once.
TEST_F(Comprobaciones, ItsReadingMakesNoPostingWaitAndSeesOneStateOfTheBooks) {
    const std::string base = Copia();
    // Two separate connections to the same copy, so that the reader and the writer are two users
    // to the database.
    auto conectar = [&base](platform::db::Database& db) {
        db.DatabaseName = base;
        db.Params = {"user_name=SYSDBA", "password=x"};
        db.Open();
    };
    platform::db::Database lector, otro;
    conectar(lector);
    conectar(otro);
    platform::db::Transaction instantanea(&lector), escritura(&otro);
    // Has to be set before StartTransaction, since the kind of transaction is fixed when it
    // starts.
    instantanea.ReadOnlySnapshot = true;
    instantanea.StartTransaction();
    const retenciones::Periodo trimestre = *retenciones::LeerPeriodo(2026, "1T");
    // Calls the calculation directly and not through the program, so that the test can keep the
    // snapshot open while the other connection writes.
    const retenciones::Informe antes = retenciones::Calcular(lector, instantanea, trimestre);

    escritura.StartTransaction();
    // The new row withholds 150 and the update adds 150 to a February credit of the same account,
    // so book and journal still agree in that month and Cumple() can hold at the end.
    for (const std::string& sql :
         {std::string("SELECT NUMDECIMALES_EMP FROM EMPRESAS WITH LOCK"),
          Fila(9201, "2026-02-15", "'00000001R'", "'NUEVO'", "'A'", "''", "1000", "150"),
          std::string("UPDATE DIARIO SET IMPORTEHABER_DIA = IMPORTEHABER_DIA + 150 WHERE "
                      "IDDIARIO_DIA = (SELECT MIN(IDDIARIO_DIA) FROM DIARIO WHERE CUENTA_DIA = "
                      "'475100000' AND IMPORTEHABER_DIA > 0 AND FECHAASIENTO_DIA "
                      ">= '2026-02-01' AND FECHAASIENTO_DIA < '2026-03-01')")}) {
        platform::db::Sql s(&otro, &escritura);
        s.SetSql(sql);
        // The SELECT WITH LOCK is read to its end because Firebird locks its rows as they are
        // fetched; executing it alone would not be enough.
        EXPECT_NO_THROW({
            s.ExecQuery();
            if (sql.rfind("SELECT", 0) == 0)
                while (s.Next()) {
                }
            s.Close();
        }) << sql;
    }
    // The snapshot is still open here, so this shows that a posting can finish while a report is
    // being read.
    EXPECT_NO_THROW(escritura.Commit());

    // The same transaction must not see the commit. The data are identical, so the figures are
    // compared exactly, without a tolerance.
    const retenciones::Informe mismo = retenciones::Calcular(lector, instantanea, trimestre);
    EXPECT_EQ(mismo.total.dinerarias.retenciones, antes.total.dinerarias.retenciones);
    EXPECT_EQ(mismo.total.dinerarias.perceptores, antes.total.dinerarias.perceptores);
    // Only a transaction started after the commit sees the new rows, so the snapshot is closed and
    // opened again.
    instantanea.Commit();
    instantanea.StartTransaction();
    const retenciones::Informe despues = retenciones::Calcular(lector, instantanea, trimestre);
    EXPECT_NEAR(despues.total.dinerarias.retenciones, antes.total.dinerarias.retenciones + 150,
                0.005);
    // One more recipient, because the NIF of the new row is not in the demo's book.
    EXPECT_EQ(despues.total.dinerarias.perceptores, antes.total.dinerarias.perceptores + 1);
    EXPECT_TRUE(despues.Cumple());
    instantanea.Commit();
    lector.Close();
    otro.Close();
}

// Code 2 is for arguments refused, 1 for work that could not be done, such as a database that does
// not open or a file that can't be written, and 0 for a report, even one with no rows.
TEST_F(Comprobaciones, ValuesItCannotTakeEndWithExitCodeTwoAndFailuresWithOne) {
    const std::string base = Referencia(), dir = Carpeta();
    // Points the cases settle: "Anual" is refused though "anual" is taken, "3" is accepted as
    // March, a control character is shown as "?", and an output path that is the database, or the
    // other output, is recognised even when spelled with ".." or "./".
    struct Caso {
        std::vector<std::string> args;
        int codigo;
        const char* dice;
    } casos[] = {
        {{"--ejercicio", "2026", "--periodo", "1T"}, 2, "falta --base"},
        {{"--base", base, "--periodo", "1T"}, 2, "falta --ejercicio"},
        {{"--base", base, "--ejercicio", "2026"}, 2, "falta --periodo"},
        {{"--base", base, "--ejercicio", "26x", "--periodo", "1T"}, 2, "--ejercicio"},
        {{"--base", base, "--ejercicio", "1800", "--periodo", "1T"}, 2, "--ejercicio"},
        {{"--base", base, "--ejercicio", "2026", "--periodo", "5T"}, 2, "--periodo"},
        {{"--base", base, "--ejercicio", "2026", "--periodo", "13"}, 2, "--periodo"},
        {{"--base", base, "--ejercicio", "2026", "--periodo", "00"}, 2, "--periodo"},
        {{"--base", base, "--ejercicio", "2026", "--periodo", "Anual"}, 2, "--periodo"},
        {{"--base", base, "--ejercicio", "2026", "--periodo", "1T", "--periodo", "2T"},
         2,
         "repetida"},
        {{"--base", base, "--ejercicio", "2026", "--periodo", "1T", "--mes", "1"},
         2,
         "desconocida"},
        {{"--base", base, "--ejercicio", "2026", "--periodo", "1T", "--csv"}, 2, "--csv"},
        {{"--base", base, "--ventana", "--csv", dir + "/r.csv"}, 2, "--csv"},
        {{"--base", base, "--ejercicio", "2026", "--periodo", "1T", "--csv", base},
         2,
         "--csv: es la base de datos"},
        {{"--base", base, "--ejercicio", "2026", "--periodo", "1T", "--pdf",
          dir + "/../" + std::filesystem::path(dir).filename().string() + "/referencia.fdb"},
         2,
         "--pdf: es la base de datos"},
        {{"--base", base, "--ejercicio", "2026", "--periodo", "1T", "--csv", dir + "/r", "--pdf",
          dir + "/./r"},
         2,
         "el mismo fichero"},
        {{"--base", base, "--ejercicio", "2026", "--periodo", "1\x1b"}, 2, "«1?»"},
        {{"--base", base, "--ventana", "--ejercicio", "2026"}, 2, "falta --periodo"},
        {{"--base", dir + "/no-existe.fdb", "--ejercicio", "2026", "--periodo", "1T"},
         1,
         "no se puede abrir la base de datos"},
        {{"--base", base, "--ejercicio", "2026", "--periodo", "1T", "--csv",
          dir + "/no-existe/r.csv"},
         1,
         "no se puede escribir"},
        {{"--base", base, "--ejercicio", "2026", "--periodo", "1T", "--pdf",
          dir + "/no-existe/r.pdf"},
         1,
         "no se puede escribir"},
        {{"--base", base, "--ejercicio", "2026", "--periodo", "3"},
         0,
         "periodo 3: del "
         "2026-03-01 al 2026-03-31"},
        {{"--base", base, "--ejercicio", "2026", "--periodo", "4T"}, 0, "(ninguna fila"},
    };
    for (const Caso& c : casos) {
        std::vector<std::string> args = c.args;
        // The cases list only the options; the command's name goes in front of them.
        args.insert(args.begin(), "retenciones");
        const Salida s = Ejecutar(args, dir);
        EXPECT_EQ(s.codigo, c.codigo) << s.texto;
        EXPECT_THAT(s.texto, HasSubstr(c.dice));
    }
    // The company's database was never written over.
    EXPECT_NE(Unico(base, "SELECT COUNT(*) FROM RETENCIONESIRPF"), "0");
}

TEST_F(Comprobaciones, ThePdfHoldsTheReportAsText) {
    const std::string pdf = Carpeta() + "/retenciones.pdf";
    const Salida s = Ejecutar({"retenciones", "--base", Referencia(), "--ejercicio", "2026",
                               "--periodo", "anual", "--pdf", pdf},
                              Carpeta());
    ASSERT_EQ(s.codigo, 0) << s.texto;
    ASSERT_EQ(LeerFichero(pdf).substr(0, 5), "%PDF-");
    // Reading the text needs an external program; without it the rest is skipped, after the exit
    // code and the PDF header have been checked.
    if (std::system("command -v pdftotext >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    const std::string txt = Carpeta() + "/retenciones.txt";
    // The paths go through the shell, so they are put in single quotes.
    ASSERT_EQ(std::system(("pdftotext -layout '" + pdf + "' '" + txt + "'").c_str()), 0);
    const std::string texto = LeerFichero(txt);
    EXPECT_THAT(texto, HasSubstr("Retenciones e ingresos a cuenta del trabajo"));
    EXPECT_THAT(texto, HasSubstr("DISTRIBUCIONES IBÉRICAS, S.L."));
    EXPECT_THAT(texto, HasSubstr("Todas las comprobaciones se cumplen."));
    // Every figure line of the terminal report is in the PDF.
    std::istringstream lineas(s.texto);
    for (std::string l; std::getline(lineas, l);)
        if (l.rfind("Dinerarias", 0) == 0 || l.rfind("2026-0", 0) == 0) {
            // pdftotext places columns with its own number of spaces, so both texts are compared
            // with their spaces removed.
            std::string sinBlancos;
            for (char c : l)
                if (c != ' ') sinBlancos += c;
            std::string pdfSinBlancos;
            for (char c : texto)
                if (c != ' ') pdfSinBlancos += c;
            EXPECT_THAT(pdfSinBlancos, HasSubstr(sinBlancos));
        }
}

}  // namespace
