// An office's year: the file is always NOMINAS.DAT, social security is paid on the next month's
// accrual date, and each import is one payroll of one month whatever the file is called.
#include <cstdio>
#include <map>

#include "import/Identidad.h"
#include "test_anulacion_ayudas.h"
#include "test_importacion_ayudas.h"

using namespace prueba;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

const char* const kMeses[] = {"ENERO",      "FEBRERO", "MARZO",     "ABRIL",
                              "MAYO",       "JUNIO",   "JULIO",     "AGOSTO",
                              "SEPTIEMBRE", "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};

std::string Siete(int centimos) {
    char b[16];
    std::snprintf(b, sizeof b, "%07d", centimos);
    return b;
}

// Month m's payroll: both employees' pay changes every month; `mas` adds to employee one's.
std::string Nomina(int m, int mas = 0) {
    Campos uno = Ejemplo();
    uno.bruto = uno.base = Siete(100000 + m * 100 + mas);
    uno.liquido = Siete(78650 + m * 100 + mas);
    Campos dos = Ejemplo("081234567891");
    dos.bruto = dos.base = Siete(120000 + m * 50);
    dos.liquido = Siete(98650 + m * 50);
    return Fichero({uno, dos});
}

DateTime UltimoDia(int anio, int mes) {
    static const int dias[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
    return DateTime::FromYmd(anio, mes, dias[mes - 1]);
}

// Accrual on the last day, net pay on the 3rd and social security on the last day of the next
// month; December's payments on 31 December.
Elecciones DelMes(int m, const std::string& mes = "") {
    Elecciones e;
    e.mes = mes.empty() ? kMeses[m - 1] : mes;
    e.fechaNominas = e.fechaSSocial = UltimoDia(2026, m);
    e.fechaPagoNomina = m == 12 ? UltimoDia(2026, 12) : DateTime::FromYmd(2026, m + 1, 3);
    e.fechaPagoSSocial = m == 12 ? UltimoDia(2026, 12) : UltimoDia(2026, m + 1);
    return e;
}

const Ajustes kPagos{.pagoNo = 1, .pagoSS = 1};

// A company whose fiscal year is 2026, with payments wanted.
struct Oficina {
    explicit Oficina(const std::string& nombre) : base(nombre) {
        base.Ejecutar(Libro());
        base.Ejecutar({SqlAjustes(kPagos),
                       "UPDATE EMPRESAS SET EJERCICIO_EMP = '2026', FECHAINICIO_EMP = "
                       "'2026-01-01', FECHAFIN_EMP = '2026-12-31'"});
        s = std::make_unique<Sesion>(base.Ruta());
    }
    TProcesoImportacion& P() { return *s->proceso; }
    std::string Ruta(const std::string& nombre = "NOMINAS.DAT") const {
        return base.Carpeta() + "/" + nombre;
    }
    // Reads the payroll as the window's Previsualizar does.
    bool Leer(const std::string& contenido, const Elecciones& e,
              const std::string& nombre = "NOMINAS.DAT") {
        EscribirFichero(Ruta(nombre), contenido);
        s->elecciones = e;
        s->elecciones.ruta = Ruta(nombre);
        s->elecciones.rutaFichero = nombre;
        return static_cast<bool>(P().Previsualizar(s->elecciones));
    }
    // Lines posted by the confirm.
    int Contabilizar(const std::string& contenido, const Elecciones& e,
                     const std::string& nombre = "NOMINAS.DAT") {
        if (!Leer(contenido, e, nombre) || P().Cambiado()) return -1;
        P().Confirmar(s->elecciones);
        int n = 0;
        for (Conjunto c : OrdenContable()) {
            EXPECT_EQ(P().Resultado(c).fallidas, 0) << e.mes;
            n += P().Resultado(c).contabilizadas;
        }
        return n;
    }
    bool Anular(const Elecciones& e, const std::optional<DateTime>& fecha = std::nullopt) {
        s->elecciones = e;
        P().Anular(e, fecha);
        return P().AnulacionCompleta();
    }
    int Filas(const std::string& tabla = "DIARIO") const {
        return std::stoi(prueba::Filas(base.Ruta(), "SELECT COUNT(*) FROM " + tabla).at(0));
    }
    BaseDePruebas base;
    std::unique_ptr<Sesion> s;
};

// Each account's balance and each employee's withholding book, in cents.
std::map<std::string, long long> Saldos(const std::string& base) {
    std::map<std::string, long long> m;
    auto sumar = [&](const std::string& sql) {
        for (const auto& f : BaseDePruebas::Consultar(base, sql))
            for (size_t i = 1; i < f.size(); ++i) {
                const long long v = std::llround(Numero(f[i]) * 100);
                if (v != 0) m[f[0] + " #" + std::to_string(i)] = v;
            }
    };
    sumar(
        "SELECT CUENTA_DIA, SUM(IMPORTEDEBE_DIA) - SUM(IMPORTEHABER_DIA) FROM DIARIO GROUP BY "
        "CUENTA_DIA");
    sumar(
        "SELECT 'IRPF ' || NIF_IRPF, SUM(BASERETENCION_IRPF), SUM(IMPORTERETENCION_IRPF), "
        "SUM(BASEEXENTA_IRPF), SUM(SEGURIDADSOCIAL_IRPF) FROM RETENCIONESIRPF GROUP BY NIF_IRPF");
    return m;
}

void Sumar(std::map<std::string, long long>& a, const std::map<std::string, long long>& b) {
    for (const auto& [k, v] : b)
        if ((a[k] += v) == 0) a.erase(k);
}

// Each month's payroll posted alone into a company of its own: what the year must add up to.
struct Referencia {
    std::map<int, std::map<std::string, long long>> saldos;
    std::map<int, int> filas;
    void Anadir(int clave, const std::string& contenido, const Elecciones& e) {
        Oficina sola("anual-ref");
        EXPECT_GT(sola.Contabilizar(contenido, e), 0);
        saldos[clave] = Saldos(sola.base.Ruta());
        filas[clave] = sola.Filas();
    }
    std::map<std::string, long long> Sin(std::initializer_list<int> fuera = {}) const {
        std::map<std::string, long long> total;
        for (const auto& [k, v] : saldos)
            if (std::find(fuera.begin(), fuera.end(), k) == fuera.end()) Sumar(total, v);
        return total;
    }
};

// Renumbers the journal by date, as the host does at year end.
void Renumerar(const BaseDePruebas& base) {
    std::vector<std::string> sentencias;
    int n = 0;
    for (const auto& f : BaseDePruebas::Consultar(
             base.Ruta(),
             "SELECT TIPOX_DIA, NUMASIENTOREORDENADO_DIA, MIN(FECHAASIENTO_DIA) FROM DIARIO "
             "GROUP BY 1, 2 ORDER BY 3 DESC, 2 DESC"))
        sentencias.push_back(
            "UPDATE DIARIO SET NUMASIENTOREORDENADO_DIA = " + std::to_string(-++n) +
            " WHERE TIPOX_DIA = " + f[0] + " AND NUMASIENTOREORDENADO_DIA = " + f[1]);
    sentencias.push_back(
        "UPDATE DIARIO SET NUMASIENTOREORDENADO_DIA = -NUMASIENTOREORDENADO_DIA WHERE "
        "NUMASIENTOREORDENADO_DIA < 0");
    base.Ejecutar(sentencias);
}

TEST(Identidad, AMonthIsKnownByItsPayrollNotByItsFileNameOrDates) {
    using identidad::Referencias;
    const auto marzo = Referencias("MARZO", DateTime::FromYmd(2026, 3, 31));
    EXPECT_EQ(marzo[0], "NOM2603");
    EXPECT_EQ(marzo[1], "SS2603");
    EXPECT_EQ(marzo[2], "PNOM2603");
    EXPECT_EQ(marzo[3], "PSS2603");
    // December paid in January is still December's payroll; so is a month in other letters.
    EXPECT_EQ(Referencias("diciembre ", DateTime::FromYmd(2027, 1, 5))[0], "NOM2612");
    EXPECT_EQ(Referencias("DICIEMBRE", DateTime::FromYmd(2026, 12, 31))[0], "NOM2612");
    EXPECT_EQ(Referencias("DICIEMBRE", DateTime::FromYmd(2026, 1, 5))[0], "NOM2512");
    // A payroll named apart keeps its month and a tag of its name, within the column.
    const auto extra = Referencias("EXTRA  diciembre", DateTime::FromYmd(2026, 12, 31));
    EXPECT_THAT(extra[2], StartsWith("PNOM2612-"));
    EXPECT_LE(extra[2].size(), 12u);
    EXPECT_EQ(extra, Referencias("extra diciembre", DateTime::FromYmd(2026, 12, 20)));
    EXPECT_NE(extra, Referencias("EXTRA VERANO", DateTime::FromYmd(2026, 12, 31)));
    EXPECT_TRUE(Referencias("MARZO", std::nullopt)[0].empty());
}

// The year as one story, each step against what the months posted alone add up to.
TEST(Identidad, AnOfficesYearPostsEveryMonthOnceAndTakesBackOnlyTheMonthNamed) {
    RegistroAvisos registro;
    Referencia ref;
    for (int m = 1; m <= 12; ++m) ref.Anadir(m, Nomina(m), DelMes(m));
    Oficina o("anual");

    // Every month posts, though each one's accrual date is the last one's payment date.
    for (int m = 1; m <= 12; ++m) {
        EXPECT_EQ(o.Contabilizar(Nomina(m), DelMes(m)), ref.filas[m]) << kMeses[m - 1];
        for (Conjunto c : OrdenContable()) EXPECT_EQ(o.P().Resultado(c).yaEnDiario, 0);
    }
    EXPECT_EQ(Saldos(o.base.Ruta()), ref.Sin());
    const int filasAnio = o.Filas();

    // Taking May back, given only its accrual date, takes back all of May and touches no other
    // month; May then posts again.
    Elecciones mayo = DelMes(5);
    mayo.fechaSSocial = mayo.fechaPagoNomina = mayo.fechaPagoSSocial = std::nullopt;
    ASSERT_TRUE(o.Anular(mayo));
    EXPECT_EQ(Saldos(o.base.Ruta()), ref.Sin({5}));
    EXPECT_EQ(o.Filas(), filasAnio + ref.filas[5]);
    EXPECT_EQ(o.Contabilizar(Nomina(5), DelMes(5)), ref.filas[5]);
    EXPECT_EQ(Saldos(o.base.Ruta()), ref.Sin());
    EXPECT_THAT(FallosContraasientos(LeerDiario(o.base.Ruta())), IsEmpty());
    EXPECT_THAT(FallosLibroContraasientos(o.base.Ruta(), LeerDiario(o.base.Ruta())), IsEmpty());

    // A renamed copy of December is December: nothing to post.
    const int filas = o.Filas();
    registro.avisos.clear();
    ASSERT_TRUE(o.Leer(Nomina(12), DelMes(12), "NOMINAS_DICIEMBRE.DAT"));
    EXPECT_FALSE(o.P().Cambiado());
    EXPECT_FALSE(o.P().QuedaPorContabilizar());
    o.P().Confirmar(o.s->elecciones);
    EXPECT_EQ(o.Filas(), filas);

    // An extra pay in the same month is refused as December, and posts named apart.
    const std::string extra = Nomina(12, 50000);
    ASSERT_TRUE(o.Leer(extra, DelMes(12), "EXTRA.DAT"));
    ASSERT_TRUE(o.P().Cambiado());
    EXPECT_THAT(o.P().TextoCambiado(), HasSubstr("paga extra"));
    o.P().Confirmar(o.s->elecciones);
    EXPECT_EQ(o.Filas(), filas);
    ref.Anadir(13, extra, DelMes(12, "EXTRA DICIEMBRE"));
    EXPECT_EQ(o.Contabilizar(extra, DelMes(12, "EXTRA DICIEMBRE"), "EXTRA.DAT"), ref.filas[13]);
    EXPECT_EQ(Saldos(o.base.Ruta()), ref.Sin());

    // A file name longer than the journal keeps posts and is taken back whole.
    const std::string largo = "NOMINAS_EXTRA_VERANO_2026_DEF.DAT";
    ASSERT_EQ(largo.size(), 33u);
    EXPECT_GT(o.Contabilizar(Nomina(7, 30000), DelMes(7, "EXTRA VERANO"), largo), 0);
    ASSERT_TRUE(o.Anular(DelMes(7, "EXTRA VERANO")));
    EXPECT_EQ(Saldos(o.base.Ruta()), ref.Sin());

    // June with a date corrected by hand: the file no longer matches; the take-back finds the
    // edited entry too, and the corrected June posts.
    o.base.Ejecutar(
        {"UPDATE DIARIO SET FECHAASIENTO_DIA = '2026-06-29' WHERE DOCUMENTO_DIA = 'NOM2606' AND "
         "CONCEPTONOMBRE_DIA CONTAINING 'UNO'"});
    ASSERT_TRUE(o.Leer(Nomina(6), DelMes(6)));
    EXPECT_TRUE(o.P().Cambiado());
    ASSERT_TRUE(o.Anular(DelMes(6)));
    EXPECT_EQ(Saldos(o.base.Ruta()), ref.Sin({6}));
    ref.Anadir(6, Nomina(6, 1000), DelMes(6));
    EXPECT_EQ(o.Contabilizar(Nomina(6, 1000), DelMes(6)), ref.filas[6]);
    EXPECT_EQ(Saldos(o.base.Ruta()), ref.Sin());

    // Renumbered by date: December is still in the journal, and is taken back and posted.
    Renumerar(o.base);
    const int renumeradas = o.Filas();
    ASSERT_TRUE(o.Leer(Nomina(12), DelMes(12)));
    EXPECT_FALSE(o.P().Cambiado());
    EXPECT_FALSE(o.P().QuedaPorContabilizar());
    EXPECT_EQ(o.Filas(), renumeradas);
    ASSERT_TRUE(o.Anular(DelMes(12)));
    EXPECT_EQ(Saldos(o.base.Ruta()), ref.Sin({12}));
    EXPECT_EQ(o.Contabilizar(Nomina(12), DelMes(12)), ref.filas[12]);
    EXPECT_EQ(Saldos(o.base.Ruta()), ref.Sin());
    EXPECT_THAT(FallosContraasientos(LeerDiario(o.base.Ruta())), IsEmpty());

    // Concept codes swapped in the settings: November's journal and book still net to zero.
    o.base.Ejecutar(
        {"UPDATE EMPRESAS SET NOMINA_CODCONCEPNO_EMP = 'S01', NOMINA_CODCONCEPSS_EMP = 'N01'"});
    const int libro = o.Filas("RETENCIONESIRPF");
    ASSERT_TRUE(o.Anular(DelMes(11)));
    EXPECT_EQ(o.Filas("RETENCIONESIRPF"), libro + 2);
    EXPECT_EQ(Saldos(o.base.Ruta()), ref.Sin({11}));
    o.base.Ejecutar(
        {"UPDATE EMPRESAS SET NOMINA_CODCONCEPNO_EMP = 'N01', NOMINA_CODCONCEPSS_EMP = 'S01'"});

    // A locked month and a date outside the fiscal year write nothing.
    const int antes = o.Filas();
    o.base.Ejecutar({"UPDATE EMPRESAS SET BLOQUEADOSN_MES03_EMP = 1"});
    registro.avisos.clear();
    o.Anular(DelMes(3));
    EXPECT_TRUE(o.P().Rechazado());
    ASSERT_FALSE(registro.avisos.empty());
    EXPECT_THAT(registro.avisos.back(), HasSubstr("31/03/2026"));
    EXPECT_THAT(registro.avisos.back(), HasSubstr("mes bloqueado"));
    EXPECT_FALSE(o.Leer(Nomina(3, 7), DelMes(3, "EXTRA MARZO")));
    EXPECT_TRUE(o.P().Rechazado());
    {
        std::vector<std::string> preguntas;
        ReceptorAvisos anterior =
            InstalarReceptorAvisos([&](const std::string& m, bool conCancelar) {
                if (conCancelar) preguntas.push_back(m);
                return !conCancelar || m.rfind("Asientos de esta", 0) == 0;
            });
        o.Anular(DelMes(4), DateTime::FromYmd(2027, 1, 15));
        InstalarReceptorAvisos(std::move(anterior));
        ASSERT_EQ(preguntas.size(), 2u);
        EXPECT_THAT(preguntas[1], HasSubstr("15/01/2027"));
        EXPECT_TRUE(o.P().Rechazado());
    }
    EXPECT_EQ(o.Filas(), antes);
}

// A counter-entry's withholding rows carry its own date's year and period, whatever the
// company's year says now; the rows it reverses keep theirs.
TEST(Identidad, ATakeBackOutsideTheFiscalYearCarriesTheYearOfItsDate) {
    RegistroAvisos registro;
    Oficina o("anual-ejercicio");
    ASSERT_GT(o.Contabilizar(Nomina(12), DelMes(12)), 0);
    o.base.Ejecutar({"UPDATE EMPRESAS SET EJERCICIO_EMP = '2027'"});
    ASSERT_TRUE(o.Anular(DelMes(12), DateTime::FromYmd(2027, 1, 15)));
    const auto filas = BaseDePruebas::Consultar(
        o.base.Ruta(),
        "SELECT EJERCICIO_IRPF, PERIODO_IRPF, SUM(BASERETENCION_IRPF) FROM RETENCIONESIRPF "
        "GROUP BY 1, 2 ORDER BY 1");
    ASSERT_EQ(filas.size(), 2u);
    EXPECT_EQ(filas[0][0] + "|" + filas[0][1], "2026|12");
    EXPECT_EQ(filas[1][0] + "|" + filas[1][1], "2027|1");
    EXPECT_GT(Numero(filas[0][2]), 0);
    EXPECT_NEAR(Numero(filas[0][2]) + Numero(filas[1][2]), 0, 0.005);
}

// A lookup that commits the window's transaction between an entry's lines commits nothing of
// the entry: a later line that fails undoes it whole.
TEST(Identidad, ALookupInsideAnEntryCommitsNothingOfIt) {
    RegistroAvisos registro;
    Oficina o("anual-consulta");
    o.base.Ejecutar(
        {"ALTER TABLE DIARIO ADD CONSTRAINT SIN_RETENCION CHECK (CUENTA_DIA <> '475100000')"});
    int consultas = 0;
    o.s->progreso.alAvanzar = [&] {
        if (o.P().ResolverTipoDiario("NOM") == 3) ++consultas;
    };
    ASSERT_TRUE(o.Leer(Nomina(3), DelMes(3)));
    o.P().Confirmar(o.s->elecciones);
    EXPECT_GT(consultas, 0);
    EXPECT_GT(o.P().Resultado(Conjunto::Nominas).fallidas, 0);
    EXPECT_EQ(
        prueba::Filas(o.base.Ruta(), "SELECT COUNT(*) FROM DIARIO WHERE DOCUMENTO_DIA = 'NOM2603'"),
        std::vector<std::string>{"0"});
}

// An entry left unbalanced by a hand deletion is named, and left standing unless accepted.
TEST(Identidad, AnEntryNoLongerAsPostedIsNamedAndLeftStandingUnlessAccepted) {
    RegistroAvisos registro;
    Oficina o("anual-descuadre");
    ASSERT_GT(o.Contabilizar(Nomina(3), DelMes(3)), 0);
    o.base.Ejecutar(
        {"DELETE FROM DIARIO WHERE DOCUMENTO_DIA = 'NOM2603' AND CUENTA_DIA = '475100000' AND "
         "CONCEPTONOMBRE_DIA CONTAINING 'UNO'"});
    const int filas = o.Filas();
    Elecciones e = DelMes(3);
    e.anularDudosos = false;
    EXPECT_FALSE(o.Anular(e));
    ASSERT_FALSE(registro.avisos.empty());
    EXPECT_THAT(registro.avisos.back(), HasSubstr("Quedan en el diario 1 asiento"));
    EXPECT_THAT(registro.avisos.back(), HasSubstr("descuadrado"));
    EXPECT_THAT(registro.avisos.back(), HasSubstr("EMPLEADO UNO"));
    const int anuladas = o.Filas() - filas;
    EXPECT_GT(anuladas, 0);

    // Accepted, it is taken back as it stands now, and nothing of the import is left.
    e.anularDudosos = true;
    EXPECT_TRUE(o.Anular(e));
    EXPECT_EQ(prueba::Filas(o.base.Ruta(),
                            "SELECT SUM(IMPORTEDEBE_DIA) - SUM(IMPORTEHABER_DIA) FROM DIARIO "
                            "GROUP BY CUENTA_DIA HAVING ABS(SUM(IMPORTEDEBE_DIA) - "
                            "SUM(IMPORTEHABER_DIA)) > 0.001"),
              std::vector<std::string>{});
}

}  // namespace
