// Books that stay whole: entries balanced as posted, posted whole or not at all, and never
// posted twice; on the test schema and on a host's schema with only the columns the module uses.
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <thread>

#include "data/LibroIrpf.h"
#include "import/ComprobacionMes.h"
#include "import/Textos.h"
#include "support/EmpresaHuesped.h"
#include "support/OtroUsuario.h"
#include "test_importacion_ayudas.h"

using namespace prueba;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// Answers MostrarAviso's questions as told, and records every notice.
struct Respuestas {
    // The installed lambda keeps a pointer to this object, so it must stay where it was built for
    // as long as notices can arrive. The same answer goes back for plain notices too, but only
    // those that offer a cancel button count in preguntas.
    explicit Respuestas(bool aceptar) {
        InstalarReceptorAvisos([this, aceptar](const std::string& m, bool conCancelar) {
            avisos.push_back(m);
            if (conCancelar) ++preguntas;
            return aceptar;
        });
    }
    // Removes the receiver, since its lambda would otherwise write into a destroyed object. Tests
    // declare this before their Sesion, so it outlives the process that raises the notices.
    ~Respuestas() { InstalarReceptorAvisos(nullptr); }
    std::vector<std::string> avisos;
    int preguntas = 0;
};

// Gives the first row only, its columns joined with '|'. A query without rows gives an empty text,
// which differs from the "0" of a COUNT that found nothing.
std::string Unica(const std::string& base, const std::string& sql) {
    auto filas = Filas(base, sql);
    return filas.empty() ? std::string() : filas[0];
}

// A company database as a host keeps it: every posting path must work there too.
TEST(AsientosHuesped, AFullImportPostsOnceOnAHostSchema) {
    BaseDePruebas carpeta("huesped");
    const std::string base = carpeta.Carpeta() + "/huesped.fdb";
    CrearEmpresaHuesped(base);
    const std::string fichero = carpeta.Carpeta() + "/NOMINAS.DAT";
    // The same payslip twice is two entries.
    const std::string contenido = Fichero({Ejemplo(), Ejemplo("081234567891"), Ejemplo()});
    // Counted in the first session but compared after it has ended, so it lives outside the block.
    // Ending that session also means the second run below starts with a new process and has to
    // find the entries in the database.
    int lineas = 0;
    {
        RegistroAvisos registro;
        Sesion s(base);
        s.Leer(contenido, fichero);
        ASSERT_TRUE(s.proceso->LecturaCompleta());
        EXPECT_THAT(registro.avisos, IsEmpty());
        // Taken before Confirmar, from the previewed entries of all four sets, so the journal
        // count below is checked against what was promised and not against what the posting
        // reports.
        lineas = TotalLineas(*s.proceso);
        EXPECT_TRUE(s.proceso->Confirmar(s.elecciones));
        ASSERT_EQ(registro.avisos.size(), 1u);
        EXPECT_THAT(registro.avisos[0], StartsWith("Proceso de Importación Nominas Terminado."));
        EXPECT_THAT(registro.avisos[0], Not(HasSubstr("libro de IRPF")));
    }
    EXPECT_EQ(Unica(base, "SELECT COUNT(*) FROM DIARIO"), std::to_string(lineas));
    // Entry numbers come from the host's counter in the company row, one per entry.
    EXPECT_EQ(Unica(base,
                    "SELECT COUNT(DISTINCT NUMASIENTOREORDENADO_DIA), "
                    "MAX(NUMASIENTOREORDENADO_DIA) FROM DIARIO"),
              Unica(base, "SELECT NUMAPUNTE0_EMP, NUMAPUNTE0_EMP FROM EMPRESAS"));
    // Every posted entry must have equal debit and credit sums; any number returned here is an
    // entry out of balance.
    EXPECT_THAT(Filas(base,
                      "SELECT NUMASIENTOREORDENADO_DIA FROM DIARIO GROUP BY 1 "
                      "HAVING SUM(IMPORTEDEBE_DIA) <> SUM(IMPORTEHABER_DIA)"),
                IsEmpty());
    // One book row per wage line, numbered 1, 2, 3 and linked to that line's journal row.
    EXPECT_THAT(Filas(base,
                      "SELECT R.CONTADOR_IRPF, D.CUENTA_DIA, D.DOCUMENTOENLAZADO_DIA "
                      "FROM RETENCIONESIRPF R JOIN DIARIO D ON D.IDDIARIO_DIA = "
                      "R.ID_DIARIO_IRPF ORDER BY R.CONTADOR_IRPF"),
                ElementsAre("1|640000001   |R", "2|640000002   |R", "3|640000001   |R"));

    // The same file again: every entry is found in the journal and nothing is posted.
    RegistroAvisos registro;
    Sesion s(base);
    s.Leer(contenido, fichero);
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_THAT(registro.avisos[0], StartsWith("Todos los asientos de este fichero ya están en "
                                               "el diario"));
    for (const TAsientoPrevio& a : s.proceso->Asientos(Conjunto::Nominas))
        EXPECT_EQ(a.estado, EstadoAsiento::YaEnDiario);
    // Drops the notice given while reading, so that the check below sees only what Confirmar
    // itself says.
    registro.avisos.clear();
    s.proceso->Confirmar(s.elecciones);
    EXPECT_THAT(registro.avisos, ElementsAre(StartsWith("Todos los asientos de este fichero ya "
                                                        "están en el diario")));
    EXPECT_EQ(Unica(base, "SELECT COUNT(*) FROM DIARIO"), std::to_string(lineas));
    EXPECT_EQ(Unica(base, "SELECT COUNT(*) FROM RETENCIONESIRPF"), "3");
}

// Gives each test a new database loaded with the ledger of Libro(). The payroll switches are not
// part of that ledger, so tests that depend on them apply SqlAjustes first.
class Asientos : public ::testing::Test {
  protected:
    // Also called by hand inside loops to start a case from an empty journal. The new database is
    // built before the assignment destroys the old one, and a Sesion on the old one must already
    // be gone, which holds because each is local to the loop body.
    void SetUp() override {
        base = std::make_unique<BaseDePruebas>("asientos");
        base->Ejecutar(Libro());
    }
    // Path of the payroll file to write and read; the path of the database is base->Ruta().
    std::string Ruta() const { return base->Carpeta() + "/n.dat"; }
    std::string Diario(const std::string& sql) { return Unica(base->Ruta(), sql); }
    std::unique_ptr<BaseDePruebas> base;
};

TEST_F(Asientos, UnbalancedEntriesAreListedAndPostedOnlyWithConsent) {
    Campos brutoMalo = Ejemplo();
    // A letter inside the seven-character amount makes the gross unreadable. The entry keeps its
    // three credit lines, 63.50 + 150.00 + 786.50 = 1,000.00, with nothing on the debit side.
    brutoMalo.bruto = "01000A0";
    // One way to get an unbalanced entry: ajustes are the payroll switches, cambios extra SQL run
    // after them, registros the payslips. With zero decimals, each amount is rounded alone: 64 +
    // 150 + 787 = 1,001 against a gross of 1,000. In the single payment, the bank is credited 2 x
    // 786.50 = 1,573.00, while only the known employee's 786.50 is debited.
    struct Caso {
        const char* nombre;
        Ajustes ajustes;
        std::vector<std::string> cambios;
        std::vector<Campos> registros;
        // Text expected inside the notice; the difference is debit minus credit, so it is negative
        // when the credit is larger.
        const char* listado;
    } casos[] = {
        {"bruto mal formado",
         {},
         {},
         {brutoMalo},
         "Nominas, filas 1 a 3 (EMPLEADO UNO): debe 0,00, "
         "haber 1.000,00, diferencia -1.000,00"},
        {"sin decimales",
         {},
         {"UPDATE EMPRESAS SET NUMDECIMALES_EMP = 0"},
         {Ejemplo()},
         "Nominas, filas 1 a 4 (EMPLEADO UNO): debe 1.000, haber 1.001, diferencia -1"},
        {"empleado ausente en el pago único",
         {.pagoNo = 1, .unAsientoNo = 1},
         {},
         {Ejemplo(), Ejemplo("999999999998")},
         "Pago Nominas, filas 1 a 3: debe 786,50, haber 1.573,00, diferencia -786,50"},
    };
    for (const Caso& c : casos) {
        for (bool aceptar : {false, true}) {
            SetUp();
            base->Ejecutar({SqlAjustes(c.ajustes)});
            if (!c.cambios.empty()) base->Ejecutar(c.cambios);
            Respuestas respuestas(aceptar);
            Sesion s(base->Ruta());
            s.Leer(Fichero(c.registros), Ruta());
            ASSERT_FALSE(respuestas.avisos.empty()) << c.nombre;
            EXPECT_THAT(respuestas.avisos.back(),
                        AllOf(HasSubstr("Asientos descuadrados"), HasSubstr(c.listado)))
                << c.nombre;
            EXPECT_EQ(s.proceso->Descuadrados(), 1) << c.nombre;
            s.proceso->Confirmar(s.elecciones);
            // One question in total over reading and confirming, however the user answers.
            EXPECT_EQ(respuestas.preguntas, 1) << c.nombre;
            if (!aceptar) {
                // Refusing holds back the whole import: the count covers the entire journal, so
                // balanced entries of the same file stay out as well.
                EXPECT_EQ(Diario("SELECT COUNT(*) FROM DIARIO"), "0") << c.nombre;
                continue;
            }
            // Amounts are never changed: accepted, the entry is posted as previewed.
            const TAsientoPrevio* descuadrado = nullptr;
            // Looks only in the two sets where these cases produce their unbalanced entry. Inside
            // these loops c is the set and hides the test case of the same name.
            for (Conjunto c : {Conjunto::Nominas, Conjunto::PagoNomina})
                for (const TAsientoPrevio& a : s.proceso->Asientos(c))
                    if (a.Descuadrado()) descuadrado = &a;
            ASSERT_NE(descuadrado, nullptr) << c.nombre;
            EXPECT_EQ(descuadrado->estado, EstadoAsiento::Contabilizado) << c.nombre;
            // Each group holds a single entry number, so every unbalanced entry yields a row "1".
            // Unica returns the first of them, or an empty text if all entries balance.
            EXPECT_EQ(Diario("SELECT COUNT(DISTINCT NUMASIENTOREORDENADO_DIA) FROM DIARIO "
                             "GROUP BY NUMASIENTOREORDENADO_DIA HAVING SUM(IMPORTEDEBE_DIA) <> "
                             "SUM(IMPORTEHABER_DIA)"),
                      "1")
                << c.nombre;
        }
    }
}

// The number of an entry that the procedure does not give is a failed draw: none of its lines
// is posted, and the entries after it are.
TEST_F(Asientos, AnEntryNumberThatIsNullOrNotPositiveIsAFailedDraw) {
    for (const char* valor : {"NULL", "0", "-3"}) {
        SetUp();
        // Replaces the procedure so that mode 1 returns the bad value while other modes still draw
        // from the generator. SET TERM changes the statement terminator, because the body itself
        // contains semicolons.
        base->Ejecutar(
            {"SET TERM ^ ",
             std::string("ALTER PROCEDURE PROBTENERNUMEROASIENTO (PARMODO SMALLINT, "
                         "PARACTUALIZARSN SMALLINT) RETURNS (NUMEROASIENTO INTEGER) AS "
                         "BEGIN IF (PARMODO = 1) THEN NUMEROASIENTO = ") +
                 valor + "; ELSE NUMEROASIENTO = GEN_ID(GENNUMASIENTO0, 1); END ^\nSET TERM ; ^"});
        RegistroAvisos registro;
        Sesion s(base->Ruta());
        const Conjunto set = Conjunto::SSocial;
        // Puts lines straight into the set, without a payroll file, so the test decides the order
        // and the type of each entry.
        auto anadir = [&](int linea, int asiento, int tipox, const char* cuenta, double debe,
                          double haber) {
            TApunte l;
            l.linea = linea;
            l.numero = asiento;
            l.tipox = tipox;
            l.cuenta = cuenta;
            l.debe = debe;
            l.haber = haber;
            l.fecha = DateTime::FromYmd(2026, 3, 31);
            s.proceso->AnadirApunte(set, std::move(l));
        };
        // The entry of type 1, whose draw fails, comes first on purpose: the type 0 entry after it
        // shows that the run goes on.
        anadir(1, 1, 1, "642000000", 8, 0);
        anadir(2, 1, 1, "476000000", 0, 8);
        anadir(1, 2, 0, "642000000", 9, 0);
        anadir(2, 2, 0, "476000000", 0, 9);
        s.proceso->ContabilizarConjunto(Conjunto::SSocial, s.elecciones);
        // One notice for the failed draw, not one for each of the two lines of the entry.
        ASSERT_EQ(registro.avisos.size(), 1u) << valor;
        EXPECT_THAT(registro.avisos[0],
                    AllOf(StartsWith("Error al obtener el número de asiento - "),
                          HasSubstr("PROBTENERNUMEROASIENTO")))
            << valor;
        // Both lines of preview entry 2 are stored under number 1: the number comes from the
        // generator, not from the preview, and the failed draw did not use one up.
        EXPECT_EQ(Diario("SELECT LIST(NUMASIENTOREORDENADO_DIA || '/' || TIPOX_DIA) FROM DIARIO"),
                  "1/0,1/0")
            << valor;
        // These totals count lines, not entries: two lines of the entry that failed and two of the
        // one posted.
        EXPECT_EQ(s.proceso->Resultado(set).fallidas, 2) << valor;
        EXPECT_EQ(s.proceso->Resultado(set).contabilizadas, 2) << valor;
    }
}

// A withholding row that cannot be written undoes its entry and counts as a failure of the run.
TEST_F(Asientos, ABookRowThatFailsUndoesItsEntryAndIsCounted) {
    // The constraint rejects the tax number that Libro() gives to the second employee, so the
    // journal lines can be written and only the book row of that payslip fails.
    base->Ejecutar({SqlAjustes({}),
                    "ALTER TABLE RETENCIONESIRPF ADD CONSTRAINT CK_PRUEBA CHECK (NIF_IRPF <> "
                    "'22222222J')"});
    Respuestas respuestas(true);
    Sesion s(base->Ruta());
    s.Leer(Fichero({Ejemplo(), Ejemplo("081234567891")}), Ruta());
    s.proceso->Confirmar(s.elecciones);
    ASSERT_EQ(respuestas.avisos.size(), 2u);
    EXPECT_THAT(respuestas.avisos[0],
                AllOf(StartsWith("Error al Introducir Apunte en el Libro de IRPF, Registro Origen "
                                 "Nº. 2 - "),
                      HasSubstr("CK_PRUEBA")));
    EXPECT_THAT(respuestas.avisos[1], HasSubstr("1 apunte del libro de IRPF no se ha grabado."));
    const auto& r = s.proceso->Resultado(Conjunto::Nominas);
    // This counts book rows, while the two totals below count journal lines: each payslip has
    // four, for gross, social security, withholding and net pay.
    EXPECT_EQ(r.librosFallidos, 1);
    EXPECT_EQ(r.fallidas, 4);
    EXPECT_EQ(r.contabilizadas, 4);
    // Filters by the payroll concept, as the social-security entries of the same run are in the
    // journal too. The four lines left are the first employee's whole entry.
    EXPECT_EQ(Diario("SELECT COUNT(*) FROM DIARIO WHERE CONCEPTOCODIGO_DIA = 'N01'"), "4");
    EXPECT_EQ(Diario("SELECT LIST(CUENTA_IRPF) FROM RETENCIONESIRPF"), "640000001");
}

// Nothing more can be written (here: the file may not grow): one notice names the first line
// not posted, what was posted before is whole, and the run ends.
TEST_F(Asientos, AFullDiskEndsTheRunWithOneNotice) {
    base->Ejecutar({SqlAjustes({})});
    RegistroAvisos registro;
    Sesion s(base->Ruta());
    const Conjunto set = Conjunto::SSocial;
    const std::string concepto(50, 'X');
    // 3,000 entries of two lines, with long concepts, need far more room than the free space
    // inside the existing file, so the posting is bound to ask for more.
    for (int asiento = 1; asiento <= 3000; ++asiento)
        for (int linea = 1; linea <= 2; ++linea) {
            TApunte l;
            l.linea = linea;
            l.numero = asiento;
            l.cuenta = linea == 1 ? "642000000" : "476000000";
            l.concepto = concepto;
            (linea == 1 ? l.debe : l.haber) = 5;
            l.fecha = DateTime::FromYmd(2026, 3, 31);
            s.proceso->AnadirApunte(set, std::move(l));
        }
    // By default this signal ends the process when a write passes the size limit. Ignored, the
    // write fails with an error instead, which is what the posting has to handle.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit antes{};
    getrlimit(RLIMIT_FSIZE, &antes);
    rlimit limite = antes;
    // Only the soft limit is lowered, to the current size of the database: existing pages can
    // still be rewritten, but the file cannot grow. The hard limit stays, so the old value can be
    // put back without privileges.
    limite.rlim_cur = std::filesystem::file_size(base->Ruta());
    setrlimit(RLIMIT_FSIZE, &limite);
    s.proceso->ContabilizarConjunto(Conjunto::SSocial, s.elecciones);
    // Restored before any check, because the limit applies to the whole process and a failing
    // ASSERT leaves the test at once.
    setrlimit(RLIMIT_FSIZE, &antes);
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_THAT(registro.avisos[0],
                StartsWith("La base de datos no admite más escrituras. No se ha contabilizado "
                           "desde la línea 1 del asiento "));
    EXPECT_TRUE(s.proceso->ConexionPerdida());
    const auto& r = s.proceso->Resultado(set);
    // Every one of the 3,000 x 2 lines is counted as posted or failed, including those never tried
    // after the run stopped.
    EXPECT_EQ(r.contabilizadas + r.fallidas, 6000);
    EXPECT_GT(r.fallidas, 0);
    // Closes the session first, so the queries below, on connections of their own, see only what
    // was really committed.
    s.datos.Cerrar();
    EXPECT_EQ(Diario("SELECT COUNT(*) FROM DIARIO"), std::to_string(r.contabilizadas));
    EXPECT_THAT(Filas(base->Ruta(),
                      "SELECT NUMASIENTOREORDENADO_DIA FROM DIARIO GROUP BY 1 "
                      "HAVING COUNT(*) <> 2"),
                IsEmpty());
}

// Two users post at once into a host's schema whose entry-number procedure counts in the
// company row, which the withholding book also locks: nobody waits long, nothing is shared.
TEST(AsientosHuesped, TwoUsersPostingAtOnceOnAHostSchema) {
    BaseDePruebas carpeta("huesped2");
    const std::string base = carpeta.Carpeta() + "/huesped.fdb";
    CrearEmpresaHuesped(base);
    RegistroAvisos registro;
    // Body of one user, with a connection, process and file of its own. Both write the same thirty
    // payslips, fifteen per employee, so the runs differ only in user, file name and month.
    auto usuario = [&](int idUsuario) {
        Sesion sesion(base);
        sesion.datos.IdUsuario = idUsuario;
        sesion.elecciones.ruta = carpeta.Carpeta() + "/u" + std::to_string(idUsuario) + ".dat";
        // Two payrolls of the month: one user posts the extra pay.
        if (idUsuario == 2) sesion.elecciones.mes = "EXTRA MARZO";
        std::vector<Campos> registros;
        for (int i = 0; i < 30; ++i)
            registros.push_back(Ejemplo(i % 2 ? "281234567890" : "081234567891"));
        EscribirFichero(sesion.elecciones.ruta, Fichero(registros));
        sesion.proceso->LeerFicheroNominas(sesion.elecciones);
        sesion.proceso->Confirmar(sesion.elecciones);
        for (const DescripcionConjunto& d : Conjuntos())
            EXPECT_EQ(sesion.proceso->Resultado(d.id).fallidas, 0) << idUsuario;
    };
    DosALaVez(usuario);
    // A lock conflict or a posting error would bring a notice with another beginning, so this also
    // shows that neither user was disturbed.
    for (const std::string& aviso : registro.avisos)
        EXPECT_THAT(aviso, StartsWith("Proceso de Importación Nominas Terminado.")) << aviso;
    // An entry is identified by type and number together. Finding two users under one pair would
    // mean that both had drawn the same number.
    EXPECT_THAT(Filas(base,
                      "SELECT TIPOX_DIA, NUMASIENTOREORDENADO_DIA FROM DIARIO GROUP BY 1, 2 "
                      "HAVING COUNT(DISTINCT ID_USUARIOALTA_DIA) <> 1"),
                IsEmpty());
    // 2 x 30 rows, 60 different counters and a highest of 60: the book is numbered without repeats
    // or gaps across both users.
    EXPECT_EQ(Unica(base,
                    "SELECT COUNT(*), COUNT(DISTINCT CONTADOR_IRPF), MAX(CONTADOR_IRPF) "
                    "FROM RETENCIONESIRPF"),
              "60|60|60");
}

}  // namespace

// Counts in notices group their thousands, as the windows show figures.
TEST(TextosAvisos, CountsGroupTheirThousands) {
    // The values sit around the grouping boundary: 999 stays as it is and 1,000 is the first to
    // take a separator. The omitted count is left at its default and must still be shown, as 0.
    ResultadoConjunto r;
    r.contabilizadas = 15322;
    r.yaEnDiario = 1000;
    r.fallidas = 999;
    EXPECT_EQ(textos::Resumen({{"Nominas", r}}, 1234),
              "\t\nNominas: 15.322 contabilizadas, 1.000 ya en el diario, 0 omitidas, 999 "
              "fallidas\t\n1.234 asientos descuadrados se han contabilizado con su conformidad.");
    // Seven digits need two separators; the leading space in the expected text makes sure no other
    // digit stands before them.
    EXPECT_THAT(textos::Detenido(1234567), HasSubstr(" 1.234.567 líneas"));
}

// The month against the payroll date and the social-security date: a question that asks.
TEST(ComprobacionMes, BothDatesAreComparedAndTheQuestionAsks) {
    const FechaDelMes marzo{2026, 3, 31}, abril{2026, 4, 5}, julio{2026, 7, 31};
    // An empty pregunta means nothing is asked. The cases fix these rules: upper or lower case is
    // the same, a missing date is not compared, a text naming no month ("EXTRA") matches any date,
    // and social security may fall in the following month, as 5 April does for MARZO. The question
    // names only the dates that do not match.
    struct Caso {
        const char* mes;
        std::optional<FechaDelMes> nomina, ssocial;
        const char* pregunta;
    } casos[] = {
        {"MARZO", marzo, abril, ""},
        {"marzo", marzo, std::nullopt, ""},
        {"EXTRA", julio, julio, ""},
        {"MARZO", marzo, julio,
         "El mes elegido (MARZO) no coincide con la fecha de la Seguridad Social (31/07/2026)."
         "\t\n¿Desea continuar?"},
        {"MARZO", julio, std::nullopt,
         "El mes elegido (MARZO) no coincide con la fecha de la nómina (31/07/2026).\t\n¿Desea "
         "continuar?"},
        {"DICIEMBRE", marzo, abril,
         "El mes elegido (DICIEMBRE) no coincide con la fecha de la nómina (31/03/2026) ni con la "
         "de la Seguridad Social (05/04/2026).\t\n¿Desea continuar?"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(PreguntaMesNoCoincide(c.mes, c.nomina, c.ssocial), c.pregunta) << c.mes;
}
