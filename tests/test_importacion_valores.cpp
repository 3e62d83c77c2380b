// The import as a library: its entries built from payslip values without a file, and two
// imports of two companies at once in one process.
#include <atomic>
#include <thread>

#include "import/Buscador.h"
#include "import/Constructor.h"
#include "test_importacion_ayudas.h"

using namespace prueba;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

namespace {

// What the builder made of one set: line|account|side|debit|credit|entry|colour.
std::vector<std::string> LineasDe(const TAsientosConjunto& asientos) {
    std::vector<std::string> v;
    for (const TAsientoPrevio& a : asientos.Lista())
        for (const TApunte& l : a.apuntes) {
            // Two fixed decimals turn the doubles into text that can be compared exactly: 786.5
            // reads "786.50". The text is cut at 159 characters, far more than the lines compared
            // here need.
            char buf[160];
            std::snprintf(buf, sizeof buf, "%d|%s|%c|%.2f|%.2f|%d|%d", l.linea,
                          l.cuenta.str().c_str(), l.lado, l.debe, l.haber, l.numero, l.color);
            v.push_back(buf);
        }
    return v;
}

// The amounts are whole cents, so 100000 stands for 1000.00, and std::nullopt stands for an amount
// that could not be read. Seven neighbouring parameters share one type, so the compiler does not
// notice two swapped amounts.
TNomina Nomina(int32_t ordinal, const std::string& nss, std::optional<int32_t> bruto,
               std::optional<int32_t> exento, std::optional<int32_t> ss,
               std::optional<int32_t> retencion, std::optional<int32_t> liquido,
               std::optional<int32_t> base, std::optional<int32_t> empresa) {
    TNomina n;
    n.ordinal = ordinal;
    n.numeroSSocial = nss;
    // Differs on purpose from the ledger's name: the concept expected in the first test carries
    // EMPLEADO UNO, which shows that this one is not used there.
    n.nombre = "NOMBRE EN FICHERO";
    n.bruto = bruto;
    n.exento = exento;
    n.ssocialEmpleado = ss;
    n.retencion = retencion;
    n.liquido = liquido;
    n.baseRetencion = base;
    n.ssocialEmpresa = empresa;
    return n;
}

// One database serves the whole suite. Each test calls Construir, which opens its own connection,
// runs the builder in memory and hands back the sets, so the tests compare entries and not posted
// rows.
class Valores : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        base_ = new BaseDePruebas("valores");
        base_->Ejecutar(Libro());
        base_->Ejecutar({SqlAjustes({.pagoNo = 1, .pagoSS = 1, .unAsientoNo = 1, .dietas = 0})});
    }
    static void TearDownTestSuite() {
        delete base_;
        base_ = nullptr;
    }
    // The four sets built from the payslips, with the company's settings.
    std::array<TAsientosConjunto, kConjuntos> Construir(const std::vector<TNomina>& nominas) {
        TDatos datos;
        ConectarDatos(datos, base_->Ruta(), true);
        const TAjustesNomina ajustes = CargarAjustes(datos);
        TBuscador buscador(datos);
        // The builder is given these arrays, the progress and the incidents to fill, so they are
        // declared before it and outlive it.
        std::array<TAsientosConjunto, kConjuntos> asientos;
        std::array<TTotales, kConjuntos> totales{};
        textos::Incidencias incidencias;
        Elecciones elecciones;
        TConstructorAsientos constructor(buscador, ajustes, elecciones, 2, asientos, totales,
                                         progreso_, incidencias);
        // SiguienteAsiento goes before each payslip, so that its lines start new entries instead
        // of joining the previous payslip's.
        for (const TNomina& n : nominas) {
            constructor.SiguienteAsiento();
            constructor.ProcesarNomina(n);
        }
        // A payment entry shared by the whole file can get its bank line only after the last
        // payslip, when its total is known.
        constructor.CerrarPagosUnicos();
        // The incidents die with this call, so their count is kept for the test. Each call
        // overwrites it.
        ausentes_ = incidencias.ausentes.size();
        datos.Cerrar();
        return asientos;
    }
    static BaseDePruebas* base_;
    Progreso progreso_;
    size_t ausentes_ = 0;
};

BaseDePruebas* Valores::base_ = nullptr;

TEST_F(Valores, APayslipYieldsItsAccrualSocialSecurityAndPayments) {
    // The gross of 1000.00 splits into 900.00 and the exempt 100.00 on the debit side. The credits
    // 63.50, 150.00 and 786.50 add up to the same 1000.00.
    const auto a =
        Construir({Nomina(1, "281234567890", 100000, 10000, 6350, 15000, 78650, 100000, 30000)});
    EXPECT_THAT(LineasDe(a[Indice(Conjunto::Nominas)]),
                ElementsAre("1|640000001|D|900.00|0.00|1|1", "2|640900000|D|100.00|0.00|1|1",
                            "3|476000000|H|0.00|63.50|1|1", "4|475100000|H|0.00|150.00|1|1",
                            "5|465000001|H|0.00|786.50|1|1"));
    EXPECT_THAT(LineasDe(a[Indice(Conjunto::SSocial)]),
                ElementsAre("1|642000000|D|300.00|0.00|2|1", "2|476000000|H|0.00|300.00|2|1"));
    // One payment entry for the file, its bank line last; the other payment per employee.
    EXPECT_THAT(LineasDe(a[Indice(Conjunto::PagoNomina)]),
                ElementsAre("1|465000001|D|786.50|0.00|3|1", "2|572000001|H|0.00|786.50|3|1"));
    // The payment joins both shares: 63.50 from the employee and 300.00 from the company make
    // 363.50.
    EXPECT_THAT(LineasDe(a[Indice(Conjunto::PagoSSocial)]),
                ElementsAre("1|476000000|D|363.50|0.00|4|1", "2|572000002|H|0.00|363.50|4|1"));
    const TApunte& sueldo = a[Indice(Conjunto::Nominas)].Lista()[0].apuntes[0];
    ASSERT_NE(sueldo.retencion, nullptr);
    EXPECT_EQ(sueldo.enlazado, 'R');
    EXPECT_EQ(sueldo.documento, "NOM2603");
    // The book row carries its own base and amount, in currency units and not in cents: 100000
    // becomes 1000 and 15000 becomes 150.
    EXPECT_DOUBLE_EQ(sueldo.retencion->base, 1000);
    EXPECT_DOUBLE_EQ(sueldo.retencion->importe, 150);
    EXPECT_EQ(sueldo.concepto, "NOMINA MARZO(EMPLEADO UNO)");
}

// A malformed amount reads as 0, and with it the amounts read in the same step after it.
TEST_F(Valores, AMalformedAmountLeavesItsStepAtZero) {
    // With the gross unreadable, the exempt 100.00 is lost as well and only the net line of 50.00
    // remains. With the base unreadable, the ledger still gets its 15.00 withholding line.
    struct Caso {
        const char* nombre;
        TNomina nomina;
        std::vector<std::string> nominas;
    } casos[] = {
        {"bruto ilegible: ni sueldo ni dietas",
         Nomina(1, "281234567890", std::nullopt, 10000, 0, 0, 5000, 0, 0),
         {"1|465000001|H|0.00|50.00|1|1"}},
        {"base ilegible: la retención del libro a 0, su línea no",
         Nomina(1, "281234567890", 10000, 0, 0, 1500, 0, std::nullopt, 0),
         {"1|640000001|D|100.00|0.00|1|1", "2|475100000|H|0.00|15.00|1|1"}},
    };
    for (const Caso& c : casos) {
        const auto a = Construir({c.nomina});
        EXPECT_EQ(LineasDe(a[Indice(Conjunto::Nominas)]), c.nominas) << c.nombre;
    }
    // Built again because the loop's results are gone. The withholding given was 1500 cents, yet
    // the book amount is 0, since it is read after the unreadable base.
    const auto a = Construir({casos[1].nomina});
    EXPECT_DOUBLE_EQ(a[Indice(Conjunto::Nominas)].Lista()[0].apuntes[0].retencion->importe, 0);
}

TEST_F(Valores, AnEmployeeTheLedgerDoesNotHaveGetsLinesWithoutAccount) {
    const auto a = Construir({Nomina(1, "555555555555", 1000, 0, 0, 0, 1000, 0, 0)});
    EXPECT_EQ(ausentes_, 1u);
    // A copy, because the array is const and Resumir changes the set when it works out its counts.
    TAsientosConjunto nominas = a[Indice(Conjunto::Nominas)];
    nominas.Resumir(2);
    ASSERT_EQ(nominas.Lista().size(), 1u);
    EXPECT_EQ(nominas.Lista()[0].lineas, 0);
    // Gross and net, 10.00 each, give two lines. Neither has an account, so both count as omitted
    // and none as a line to post.
    EXPECT_EQ(nominas.Lista()[0].omitidas, 2);
}

// Two companies, each its own database, file and progress, imported at once on two threads: one
// is stopped, the other posts whole; run again, the stopped one completes, each exactly once.
TEST(DosEmpresas, ImportedAtOnceOnTwoThreadsEachPostsWholeAndOnce) {
    BaseDePruebas a("dos_a"), b("dos_b");
    for (BaseDePruebas* base : {&a, &b}) {
        base->Ejecutar(Libro());
        base->Ejecutar({SqlAjustes({.pagoNo = 1, .pagoSS = 1})});
    }
    std::vector<Campos> registros;
    // The payslips alternate between two employees, 75 each, so the same person returns many times
    // within one file.
    for (int i = 0; i < 150; ++i)
        registros.push_back(Ejemplo(i % 2 ? "281234567890" : "081234567891"));
    const std::string contenido = Fichero(registros);
    std::atomic<int> pasadasB{0};
    // Each call owns its session and writes only to the vector and outcome it was given, so the
    // two threads share just the file contents, which they read, and the counter. A failed ASSERT
    // here leaves this lambda only, not the test.
    auto importar = [&](BaseDePruebas& base, bool detener, std::vector<std::string>& avisos,
                        Desenlace& desenlace) {
        Sesion s(base.Ruta());
        s.progreso.alAvisar = [&avisos](const std::string& t, bool) {
            avisos.push_back(t);
            return true;
        };
        if (detener)
            s.progreso.alAvanzar = [&] {
                // Comparing for equality asks for the stop once, at the 400th step, well before
                // the 1500 lines are posted.
                if (++pasadasB == 400) s.progreso.Detener();
            };
        s.elecciones.ruta = base.Carpeta() + "/NOMINAS.DAT";
        EscribirFichero(s.elecciones.ruta, contenido);
        ASSERT_TRUE(s.proceso->Previsualizar(s.elecciones));
        desenlace = s.proceso->Confirmar(s.elecciones).desenlace;
    };
    std::vector<std::string> avisosA, avisosB;
    Desenlace da{}, db{};
    std::thread ta([&] { importar(a, false, avisosA, da); });
    std::thread tb([&] { importar(b, true, avisosB, db); });
    // Both threads are joined before the outcomes and notices are read, as nothing else guards
    // them.
    ta.join();
    tb.join();
    EXPECT_EQ(da, Desenlace::Terminado) << (avisosA.empty() ? "" : avisosA.back());
    EXPECT_EQ(db, Desenlace::Detenido) << (avisosB.empty() ? "" : avisosB.back());
    // Counts the entries whose debit and credit differ by more than 0.001. An entry cut in half
    // would show up here, so 0 is expected even from the stopped import.
    const std::string porAsiento =
        "SELECT COUNT(*) FROM (SELECT TIPOX_DIA, NUMASIENTOREORDENADO_DIA FROM DIARIO GROUP BY 1, "
        "2 HAVING ABS(SUM(IMPORTEDEBE_DIA) - SUM(IMPORTEHABER_DIA)) > 0.001)";
    const std::string lineas = "SELECT COUNT(*) FROM DIARIO";
    // 150 payslips: 4 accrual lines, 2 social security, 2 net-pay and 2 social-security payment
    // lines each.
    EXPECT_THAT(Filas(a.Ruta(), lineas), ElementsAre("1500"));
    EXPECT_THAT(Filas(a.Ruta(), porAsiento), ElementsAre("0"));
    const std::vector<std::string> parcial = Filas(b.Ruta(), lineas);
    ASSERT_EQ(parcial.size(), 1u);
    EXPECT_LT(std::stoi(parcial[0]), 1500);
    EXPECT_THAT(Filas(b.Ruta(), porAsiento), ElementsAre("0"));

    std::vector<std::string> otra;
    Desenlace dc{};
    pasadasB = 1000000;
    // The total must come to exactly 1500 again. If the lines of the stopped run were posted
    // twice, it would be 1500 plus those already there.
    importar(b, false, otra, dc);
    EXPECT_EQ(dc, Desenlace::Terminado);
    EXPECT_THAT(Filas(b.Ruta(), lineas), ElementsAre("1500"));
    // One book row per payslip, also for the company that needed two runs.
    EXPECT_THAT(Filas(b.Ruta(), "SELECT COUNT(*) FROM RETENCIONESIRPF"), ElementsAre("150"));
    EXPECT_THAT(Filas(a.Ruta(), "SELECT COUNT(*) FROM RETENCIONESIRPF"), ElementsAre("150"));
}

}  // namespace
