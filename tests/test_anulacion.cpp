// Taking a posted import back: a changed file is refused until its posting is taken back, the
// counter-entries mirror what they reverse, and the corrected file then leaves the books as if
// only it had been posted.
#include "test_anulacion_ayudas.h"
#include "test_importacion_ayudas.h"

using namespace prueba;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// Employee one's payslip with its gross, taxable base and net pay 1.00 higher.
Campos Corregido() {
    Campos c = Ejemplo();
    c.bruto = "0100100";
    c.base = "0100100";
    c.liquido = "0078750";
    return c;
}

const std::string kOriginal = Fichero({Ejemplo(), Ejemplo("081234567891")});
const std::string kCorregido = Fichero({Corregido(), Ejemplo("081234567891")});

// A company with the test ledger and these settings, and a session on it.
struct Empresa {
    Empresa(const std::string& nombre, const Ajustes& ajustes) : base(nombre) {
        base.Ejecutar(Libro());
        base.Ejecutar({SqlAjustes(ajustes)});
        s = std::make_unique<Sesion>(base.Ruta());
    }
    TProcesoImportacion& P() { return *s->proceso; }
    // Reads the file under its usual name and confirms it.
    void Contabilizar(const std::string& contenido) {
        s->Leer(contenido, Ruta());
        ASSERT_TRUE(P().LecturaCompleta());
        P().Confirmar(s->elecciones);
    }
    std::string Ruta() const { return base.Carpeta() + "/n.dat"; }
    int Filas(const std::string& tabla = "DIARIO") const {
        return std::stoi(prueba::Filas(base.Ruta(), "SELECT COUNT(*) FROM " + tabla).at(0));
    }
    BaseDePruebas base;
    std::unique_ptr<Sesion> s;
};

std::map<std::string, double> Sumas(const std::string& base, const std::string& sql) {
    std::map<std::string, double> m;
    for (const auto& f : BaseDePruebas::Consultar(base, sql))
        for (size_t i = 1; i < f.size(); ++i) m[f[0] + " #" + std::to_string(i)] = Numero(f[i]);
    return m;
}

// Each account's balance, and per employee the withholding book's base, withholding and exempt
// base.
std::map<std::string, double> Saldos(const std::string& base) {
    auto m = Sumas(base,
                   "SELECT CUENTA_DIA, SUM(IMPORTEDEBE_DIA) - SUM(IMPORTEHABER_DIA) FROM DIARIO "
                   "GROUP BY CUENTA_DIA");
    for (auto& [k, v] : Sumas(base,
                              "SELECT 'IRPF ' || NIF_IRPF, SUM(BASERETENCION_IRPF), "
                              "SUM(IMPORTERETENCION_IRPF), SUM(BASEEXENTA_IRPF) "
                              "FROM RETENCIONESIRPF GROUP BY NIF_IRPF"))
        m[k] = v;
    return m;
}

void CompararSaldos(const std::map<std::string, double>& a, const std::map<std::string, double>& b,
                    const std::string& caso) {
    std::map<std::string, std::pair<double, double>> todos;
    for (const auto& [k, v] : a) todos[k].first = v;
    for (const auto& [k, v] : b) todos[k].second = v;
    for (const auto& [k, v] : todos) EXPECT_NEAR(v.first, v.second, 0.005) << caso << ": " << k;
}

// A file changed after posting, in an accrual entry and so in the payment that follows it.
TEST(Anulacion, AChangedFileIsRefusedThenTakenBackAndTheCorrectedFileLeavesItsOwnBalances) {
    const struct {
        const char* nombre;
        Ajustes ajustes;
    } casos[] = {
        {"pago por empleado", {.pagoNo = 1, .pagoSS = 1}},
        {"pago en un asiento", {.pagoNo = 1, .pagoSS = 1, .unAsientoNo = 1, .unAsientoSS = 1}},
    };
    for (const auto& caso : casos) {
        RegistroAvisos registro;
        Empresa solo("anulacion-solo", caso.ajustes);
        solo.Contabilizar(kCorregido);

        Empresa e("anulacion", caso.ajustes);
        e.Contabilizar(kOriginal);
        const int contabilizadas = e.Filas();
        ASSERT_GT(contabilizadas, 0) << caso.nombre;

        registro.avisos.clear();
        e.s->Leer(kCorregido, e.Ruta());
        ASSERT_TRUE(e.P().Cambiado()) << caso.nombre;
        const std::string cambiado = e.P().TextoCambiado();
        EXPECT_THAT(cambiado, StartsWith("El fichero ha cambiado")) << caso.nombre;
        EXPECT_THAT(cambiado, HasSubstr("EMPLEADO UNO")) << caso.nombre;
        EXPECT_THAT(cambiado, Not(HasSubstr("EMPLEADO DOS"))) << caso.nombre;
        // The single bank entry of a payment is named by its set on both sides, never by an
        // employee on one and as nobody's on the other.
        EXPECT_THAT(cambiado, Not(HasSubstr("(sin empleado)"))) << caso.nombre;
        ASSERT_EQ(registro.avisos.size(), 1u) << caso.nombre;
        EXPECT_THAT(registro.avisos[0], HasSubstr(cambiado)) << caso.nombre;

        registro.avisos.clear();
        e.P().Confirmar(e.s->elecciones);
        EXPECT_EQ(e.Filas(), contabilizadas) << caso.nombre;
        EXPECT_TRUE(e.P().Cambiado()) << caso.nombre;
        EXPECT_EQ(registro.avisos, std::vector<std::string>{cambiado}) << caso.nombre;

        registro.avisos.clear();
        ASSERT_TRUE(e.P().Anular(e.s->elecciones, std::nullopt));
        EXPECT_TRUE(e.P().AnulacionCompleta()) << caso.nombre;
        ASSERT_EQ(registro.avisos.size(), 2u) << caso.nombre;
        EXPECT_THAT(registro.avisos[1], StartsWith("Anulación de la importación terminada."))
            << caso.nombre;
        EXPECT_EQ(e.Filas(), 2 * contabilizadas) << caso.nombre;

        e.s->Leer(kCorregido, e.Ruta());
        EXPECT_FALSE(e.P().Cambiado()) << caso.nombre;
        e.P().Confirmar(e.s->elecciones);
        EXPECT_FALSE(e.P().Cambiado()) << caso.nombre;
        EXPECT_EQ(e.Filas(), 2 * contabilizadas + solo.Filas()) << caso.nombre;
        const auto saldos = Saldos(solo.base.Ruta());
        ASSERT_GT(saldos.count("IRPF 11111111H #1"), 0u) << caso.nombre;
        CompararSaldos(Saldos(e.base.Ruta()), saldos, caso.nombre);
        EXPECT_THAT(FallosContraasientos(LeerDiario(e.base.Ruta())), IsEmpty()) << caso.nombre;
    }
}

// Counter-entries mirror what they reverse, dated as it or on the date given; a second take-back
// finds nothing; the file then posts again whole, and a third takes back only that posting.
TEST(Anulacion, CounterEntriesMirrorTheImportAndAreNeverPostedTwice) {
    const std::optional<DateTime> fechas[] = {std::nullopt, DateTime::FromYmd(2026, 4, 30)};
    for (const auto& fecha : fechas) {
        const std::string caso = fecha ? "con fecha" : "con la fecha de cada asiento";
        RegistroAvisos registro;
        Empresa e("anulacion-espejo", {.pagoNo = 1, .pagoSS = 1});
        e.Contabilizar(kOriginal);
        const int filas = e.Filas(), libro = e.Filas("RETENCIONESIRPF");
        const auto originales = LeerDiario(e.base.Ruta());
        ASSERT_GT(libro, 0) << caso;

        ASSERT_TRUE(e.P().Anular(e.s->elecciones, fecha));
        EXPECT_TRUE(e.P().AnulacionCompleta()) << caso;
        auto diario = LeerDiario(e.base.Ruta());
        EXPECT_EQ(Contraasientos(diario), static_cast<int>(originales.size())) << caso;
        EXPECT_THAT(FallosContraasientos(diario), IsEmpty()) << caso;
        EXPECT_THAT(FallosLibroContraasientos(e.base.Ruta(), diario), IsEmpty()) << caso;
        EXPECT_EQ(e.Filas("RETENCIONESIRPF"), 2 * libro) << caso;
        for (const auto& [clave, a] : diario) {
            if (!a.anula) continue;
            const std::string esperada =
                fecha ? "2026-04-30" : originales.at({clave.first, *a.anula}).lineas[0].fecha;
            for (const LineaDiario& l : a.lineas)
                EXPECT_EQ(l.fecha, esperada) << caso << ", asiento " << clave.second;
        }

        registro.avisos.clear();
        ASSERT_TRUE(e.P().Anular(e.s->elecciones, fecha));
        EXPECT_TRUE(e.P().AnulacionCompleta()) << caso;
        ASSERT_EQ(registro.avisos.size(), 1u) << caso;
        EXPECT_THAT(registro.avisos[0], StartsWith("No hay nada que anular")) << caso;
        EXPECT_EQ(e.Filas(), 2 * filas) << caso;

        e.Contabilizar(kOriginal);
        for (Conjunto c : OrdenContable()) EXPECT_EQ(e.P().Resultado(c).yaEnDiario, 0) << caso;
        EXPECT_EQ(e.Filas(), 3 * filas) << caso;
        EXPECT_EQ(e.Filas("RETENCIONESIRPF"), 3 * libro) << caso;

        ASSERT_TRUE(e.P().Anular(e.s->elecciones, fecha));
        EXPECT_TRUE(e.P().AnulacionCompleta()) << caso;
        diario = LeerDiario(e.base.Ruta());
        EXPECT_EQ(Contraasientos(diario), 2 * static_cast<int>(originales.size())) << caso;
        EXPECT_THAT(FallosContraasientos(diario), IsEmpty()) << caso;
        EXPECT_THAT(FallosLibroContraasientos(e.base.Ruta(), diario), IsEmpty()) << caso;
    }
}

// Cancel at the question: nothing is posted and the import stands as it was.
TEST(Anulacion, CancelAtTheQuestionPostsNothing) {
    RegistroAvisos registro;
    Empresa e("anulacion-cancelar", {.pagoNo = 1});
    e.Contabilizar(kOriginal);
    const int filas = e.Filas(), libro = e.Filas("RETENCIONESIRPF");

    std::vector<std::string> preguntas;
    ReceptorAvisos anterior = InstalarReceptorAvisos([&](const std::string& m, bool conCancelar) {
        if (conCancelar) preguntas.push_back(m);
        return !conCancelar;
    });
    ASSERT_TRUE(e.P().Anular(e.s->elecciones, std::nullopt));
    InstalarReceptorAvisos(std::move(anterior));
    ASSERT_EQ(preguntas.size(), 1u);
    EXPECT_THAT(preguntas[0], StartsWith("Asientos de esta importación que están en el diario:"));
    EXPECT_FALSE(e.P().AnulacionCompleta());
    EXPECT_EQ(e.Filas(), filas);
    EXPECT_EQ(e.Filas("RETENCIONESIRPF"), libro);

    e.s->Leer(kOriginal, e.Ruta());
    EXPECT_FALSE(e.P().Cambiado());
    EXPECT_FALSE(e.P().QuedaPorContabilizar());
    EXPECT_TRUE(e.P().HayQueAnular());
}

}  // namespace
