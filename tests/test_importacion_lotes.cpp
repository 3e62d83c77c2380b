// Posting commits several whole entries at once: what a failure, a lost connection or another
// user sees of an open batch, checked in the database while it is open and after.
#include <chrono>
#include <set>
#include <thread>

#include "platform/db/Database.h"
#include "platform/db/Sql.h"
#include "support/OtroUsuario.h"
#include "test_importacion_ayudas.h"

using namespace prueba;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// Entry n: a wage line of the employee with that social-security number (book row included)
// and its credit line on the given account.
void AnadirAsiento(TProcesoImportacion& p, Conjunto c, int n, const std::string& nss,
                   const std::string& haber = "465000001",
                   const std::string& referencia = "NOM2603") {
    for (int linea = 1; linea <= 2; ++linea) {
        TApunte l;
        l.linea = linea;
        l.numero = n;
        l.cuenta = linea == 1 ? "640000001" : haber;
        (linea == 1 ? l.debe : l.haber) = n;
        l.lado = linea == 1 ? 'D' : 'H';
        l.fecha = DateTime::FromYmd(2026, 3, 31);
        l.codigo = "N01";
        l.concepto = "NOMINA MARZO";
        l.fichero = "n.dat";
        l.documento = referencia;
        if (linea == 1 && !nss.empty()) {
            l.enlazado = 'R';
            auto r = std::make_shared<TRetencionApunte>();
            r->numeroSSocial = nss;
            l.retencion = std::move(r);
        }
        p.AnadirApunte(c, std::move(l));
    }
}

class Lotes : public ::testing::Test {
  protected:
    void SetUp() override {
        base = std::make_unique<BaseDePruebas>("lotes");
        base->Ejecutar(Libro());
        base->Ejecutar({SqlAjustes({})});
    }
    // Opens a session whose batches are bounded by their number of entries only: 1, 2, 4...
    void Abrir(const std::vector<std::string>& cambios = {}) {
        if (!cambios.empty()) base->Ejecutar(cambios);
        s = std::make_unique<Sesion>(base->Ruta());
        s->proceso->DuracionLote = std::chrono::hours(1);
    }
    std::vector<std::string> Consulta(const std::string& sql) { return Filas(base->Ruta(), sql); }
    TDatos& D() { return s->datos; }
    TProcesoImportacion& P() { return *s->proceso; }

    std::unique_ptr<BaseDePruebas> base;
    RegistroAvisos registro;
    std::unique_ptr<Sesion> s;
};

// A procedure that counts entry numbers in the company row, as a host's may.
const std::vector<std::string> kContadorEnEmpresa = {
    "SET TERM ^ ",
    "ALTER PROCEDURE PROBTENERNUMEROASIENTO (PARMODO SMALLINT, PARACTUALIZARSN SMALLINT) "
    "RETURNS (NUMEROASIENTO INTEGER) AS BEGIN "
    "UPDATE EMPRESAS SET NUMAPUNTE0_EMP = COALESCE(NUMAPUNTE0_EMP, 0) + 1; "
    "SELECT NUMAPUNTE0_EMP FROM EMPRESAS INTO :NUMEROASIENTO; END ^\nSET TERM ; ^",
    "UPDATE EMPRESAS SET NUMAPUNTE0_EMP = 0"};

// Another user draws an entry number of mode 0 and commits it.
std::string Sortear(OtroUsuario& otro) {
    platform::db::Sql q(&otro.db, &otro.tr);
    q.SetSql("EXECUTE PROCEDURE PROBTENERNUMEROASIENTO(0, 1)");
    q.ExecQuery();
    const std::string numero = platform::data::ValueToString(q.FieldByName("NUMEROASIENTO"));
    otro.Confirmar();
    return numero;
}

// While a batch is open, other users see none of it; another user's entry-number draw from the
// company row completes once the batch commits; a line that fails undoes its own entry only, and
// the batch's other entries are posted.
TEST_F(Lotes, AnOpenBatchIsUnseenAnotherUsersDrawCompletesAndAFailedLineUndoesOnlyItsEntry) {
    std::vector<std::string> cambios = kContadorEnEmpresa;
    cambios.push_back(
        "ALTER TABLE DIARIO ADD CONSTRAINT CK_PRUEBA CHECK (CUENTA_DIA <> '666000000')");
    Abrir(cambios);
    const Conjunto set = Conjunto::Nominas;
    for (int n = 1; n <= 8; ++n)
        AnadirAsiento(P(), set, n, "281234567890", n == 6 ? "666000000" : "465000001");

    // Batches of 1 and 2 entries are committed; entries 4 and 5 are the open batch when the
    // second line of entry 5 has been written.
    OtroUsuario otro(base->Ruta());
    std::string filasVistas, librosVistos, estadoCuarto;
    int numeroOtro = 0;
    std::string errorOtro;
    std::thread sorteo;
    int pasadas = 0;
    s->progreso.alProcesar = [&] {
        if (++pasadas != 10) return;
        filasVistas = Consulta("SELECT COUNT(*) FROM DIARIO").at(0);
        librosVistos = Consulta("SELECT COUNT(*) FROM RETENCIONESIRPF").at(0);
        estadoCuarto =
            P().Asientos(set)[3].estado == EstadoAsiento::Pendiente ? "pendiente" : "otro";
        // The other user tries until the posting lets it through.
        sorteo = std::thread([&] {
            for (;;) {
                try {
                    numeroOtro = std::stoi(Sortear(otro));
                    return;
                } catch (const platform::db::Error& e) {
                    if (otro.tr.InTransaction()) otro.tr.Rollback();
                    if (!e.LockConflict()) {
                        errorOtro = e.what();
                        return;
                    }
                }
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
    };
    P().ContabilizarConjunto(Conjunto::Nominas, s->elecciones);
    ASSERT_TRUE(sorteo.joinable());
    sorteo.join();

    EXPECT_EQ(filasVistas, "6");
    EXPECT_EQ(librosVistos, "3");
    EXPECT_EQ(estadoCuarto, "pendiente");
    EXPECT_EQ(errorOtro, "");
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_THAT(registro.avisos[0],
                AllOf(StartsWith("Error en la Insercción del Tipo de diario en la RX de Apuntes en "
                                 "el Diario - "),
                      HasSubstr("CK_PRUEBA")));
    // Every posted entry is whole, with its book row, numbered in the order of the entries;
    // no number is shared with the other user, nor handed out twice.
    EXPECT_THAT(Consulta("SELECT SUM(IMPORTEDEBE_DIA), COUNT(*) FROM DIARIO "
                         "GROUP BY NUMASIENTOREORDENADO_DIA ORDER BY NUMASIENTOREORDENADO_DIA"),
                ElementsAre("1|2", "2|2", "3|2", "4|2", "5|2", "7|2", "8|2"));
    // Seven entries and the other user's draw; entry 6's draw was undone with it.
    EXPECT_THAT(Consulta("SELECT NUMAPUNTE0_EMP FROM EMPRESAS"), ElementsAre("8"));
    std::set<std::string> numeros = {std::to_string(numeroOtro)};
    for (const std::string& n : Consulta("SELECT DISTINCT NUMASIENTOREORDENADO_DIA FROM DIARIO"))
        numeros.insert(n);
    EXPECT_EQ(numeros, (std::set<std::string>{"1", "2", "3", "4", "5", "6", "7", "8"}));
    EXPECT_THAT(Consulta("SELECT R.CONTADOR_IRPF, D.IMPORTEDEBE_DIA FROM RETENCIONESIRPF R "
                         "JOIN DIARIO D ON D.IDDIARIO_DIA = R.ID_DIARIO_IRPF ORDER BY 1"),
                ElementsAre("1|1", "2|2", "3|3", "4|4", "5|5", "6|7", "7|8"));
    const auto& r = P().Resultado(set);
    EXPECT_EQ(r.contabilizadas, 14);
    EXPECT_EQ(r.fallidas, 2);
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(P().Asientos(set)[i].estado,
                  i == 5 ? EstadoAsiento::Fallido : EstadoAsiento::Contabilizado)
            << i;
}

// An entry longer than a batch (a payment set's single entry) draws its number on its own after
// the open batch commits: another user draws at once while its lines are written, and the entry
// still lands whole, numbered before that draw.
TEST_F(Lotes, ALongEntryDoesNotHoldTheNumberingWhileItsLinesAreWritten) {
    Abrir(kContadorEnEmpresa);
    s->proceso->DuracionLote = std::chrono::milliseconds(100);
    const Conjunto set = Conjunto::SSocial;
    constexpr int kLineasLargo = 2000;
    AnadirAsiento(P(), set, 1, "");
    for (int linea = 1; linea <= kLineasLargo; ++linea) {
        TApunte l;
        l.linea = linea;
        l.numero = 2;
        l.cuenta = linea % 2 ? "640000001" : "465000001";
        (linea % 2 ? l.debe : l.haber) = 1;
        l.lado = linea % 2 ? 'D' : 'H';
        l.fecha = DateTime::FromYmd(2026, 3, 31);
        l.fichero = "n.dat";
        P().AnadirApunte(set, std::move(l));
    }
    AnadirAsiento(P(), set, 3, "");

    // Halfway through the long entry's lines, the other user draws once, without waiting.
    OtroUsuario otro(base->Ruta());
    std::string vistas, numeroOtro, errorOtro;
    int pasadas = 0;
    s->progreso.alProcesar = [&] {
        if (++pasadas != 2 + kLineasLargo / 2) return;
        vistas = Consulta("SELECT COUNT(*) FROM DIARIO").at(0);
        try {
            numeroOtro = Sortear(otro);
        } catch (const platform::db::Error& e) {
            errorOtro = e.what();
        }
    };
    P().ContabilizarConjunto(Conjunto::SSocial, s->elecciones);

    EXPECT_EQ(errorOtro, "");
    EXPECT_EQ(numeroOtro, "3");
    EXPECT_EQ(vistas, "2");
    EXPECT_THAT(registro.avisos, IsEmpty());
    EXPECT_THAT(Consulta("SELECT NUMASIENTOREORDENADO_DIA, COUNT(*), SUM(IMPORTEDEBE_DIA) FROM "
                         "DIARIO GROUP BY 1 ORDER BY 1"),
                ElementsAre("1|2|1", "2|2000|1000", "4|2|3"));
    EXPECT_EQ(P().Resultado(set).contabilizadas, kLineasLargo + 4);
}

// A book row that fails when its batch is committed: the batch is undone and its entries are
// posted again one by one, each drawing its number again, so that only the failing entry fails.
TEST_F(Lotes, ABookRowThatFailsAtTheBatchCommitFailsOnlyItsEntry) {
    Abrir({"ALTER TABLE RETENCIONESIRPF ADD CONSTRAINT CK_PRUEBA CHECK (NIF_IRPF <> '22222222J')"});
    const Conjunto set = Conjunto::Nominas;
    for (int n = 1; n <= 5; ++n)
        AnadirAsiento(P(), set, n, n == 3 ? "081234567891" : "281234567890");
    P().ContabilizarConjunto(Conjunto::Nominas, s->elecciones);

    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_THAT(registro.avisos[0],
                AllOf(StartsWith("Error al Introducir Apunte en el Libro de IRPF, Registro Origen "
                                 "Nº. 3 - "),
                      HasSubstr("CK_PRUEBA")));
    EXPECT_THAT(Consulta("SELECT NUMASIENTOREORDENADO_DIA, COUNT(*), SUM(IMPORTEDEBE_DIA) FROM "
                         "DIARIO GROUP BY 1 ORDER BY 1"),
                ElementsAre("1|2|1", "4|2|2", "6|2|4", "7|2|5"));
    EXPECT_THAT(Consulta("SELECT R.CONTADOR_IRPF, D.NUMASIENTOREORDENADO_DIA, D.LINEA_DIA FROM "
                         "RETENCIONESIRPF R JOIN DIARIO D ON D.IDDIARIO_DIA = R.ID_DIARIO_IRPF "
                         "ORDER BY 1"),
                ElementsAre("1|1|1", "2|4|1", "3|6|1", "4|7|1"));
    EXPECT_THAT(Consulta("SELECT COUNT(*) FROM RETENCIONESIRPF"), ElementsAre("4"));
    const auto& r = P().Resultado(set);
    EXPECT_EQ(r.contabilizadas, 8);
    EXPECT_EQ(r.fallidas, 2);
    EXPECT_EQ(r.librosFallidos, 1);
    EXPECT_EQ(P().Asientos(set)[2].estado, EstadoAsiento::Fallido);
    EXPECT_EQ(P().Asientos(set)[1].estado, EstadoAsiento::Contabilizado);
}

// A line fails and its entry cannot be undone alone (its savepoint is gone): the open batch is
// undone and its other entries are posted again one by one; only the failing entry fails.
TEST_F(Lotes, WhenTheEntryCannotBeUndoneAloneTheBatchIsPostedAgain) {
    Abrir({"ALTER TABLE DIARIO ADD CONSTRAINT CK_PRUEBA CHECK (CUENTA_DIA <> '666000000')"});
    const Conjunto set = Conjunto::Nominas;
    for (int n = 1; n <= 5; ++n)
        AnadirAsiento(P(), set, n, "281234567890", n == 3 ? "666000000" : "465000001");
    // Entry 1 is a batch of its own; entries 2 and 3 are the open batch when the second line of
    // entry 3 fails, and its lines are passed (the sixth step) before its savepoint is rolled
    // back to: the savepoint is released first, so that rolling back to it fails.
    bool soltado = false;
    s->progreso.alAvanzar = [&] {
        if (s->progreso.pasos != 6) return;
        platform::db::Sql soltar(&D().DBDestino, &D().IBTAsientos);
        soltar.SetSql("RELEASE SAVEPOINT ASIENTO ONLY");
        soltar.ExecQuery();
        soltado = true;
    };
    P().ContabilizarConjunto(Conjunto::Nominas, s->elecciones);

    EXPECT_TRUE(soltado);
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_THAT(registro.avisos[0],
                AllOf(StartsWith("Error en la Insercción del Tipo de diario en la RX de Apuntes en "
                                 "el Diario - "),
                      HasSubstr("CK_PRUEBA")));
    // Entry 2 drew its number again (the generator's 2 and 3 went with the undone batch), and
    // the entries after it follow in order.
    EXPECT_THAT(Consulta("SELECT NUMASIENTOREORDENADO_DIA, SUM(IMPORTEDEBE_DIA), COUNT(*) FROM "
                         "DIARIO GROUP BY NUMASIENTOREORDENADO_DIA ORDER BY 1"),
                ElementsAre("1|1|2", "4|2|2", "5|4|2", "6|5|2"));
    EXPECT_THAT(Consulta("SELECT R.CONTADOR_IRPF, D.IMPORTEDEBE_DIA FROM RETENCIONESIRPF R "
                         "JOIN DIARIO D ON D.IDDIARIO_DIA = R.ID_DIARIO_IRPF ORDER BY 1"),
                ElementsAre("1|1", "2|2", "3|4", "4|5"));
    const auto& r = P().Resultado(set);
    EXPECT_EQ(r.contabilizadas, 8);
    EXPECT_EQ(r.fallidas, 2);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(P().Asientos(set)[i].estado,
                  i == 2 ? EstadoAsiento::Fallido : EstadoAsiento::Contabilizado)
            << i;
}

// The connection is cut while a batch is open: the batch is lost, the notice names its first
// line, its entries count as failed, and running again posts them once.
TEST_F(Lotes, ALostConnectionLosesTheOpenBatchAndARunAgainPostsIt) {
    Abrir();
    auto llenar = [&] {
        for (int n = 1; n <= 8; ++n)
            AnadirAsiento(P(), Conjunto::SSocial, n, "", "465000001", "SS2603");
    };
    llenar();
    int pasadas = 0;
    s->progreso.alProcesar = [&] {
        if (++pasadas != 10) return;
        CortarConexiones(base->Ruta());
    };
    P().ContabilizarConjunto(Conjunto::SSocial, s->elecciones);
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_THAT(registro.avisos[0],
                StartsWith("Se ha perdido la conexión con la base de datos. No se ha "
                           "contabilizado desde la línea 1 del asiento 4 de S. Social"));
    const auto& r = P().Resultado(Conjunto::SSocial);
    EXPECT_EQ(r.contabilizadas, 6);
    EXPECT_EQ(r.fallidas, 10);
    EXPECT_EQ(P().Asientos(Conjunto::SSocial)[3].estado, EstadoAsiento::Fallido);
    EXPECT_TRUE(P().QuedaPorContabilizar());
    s.reset();
    EXPECT_THAT(Consulta("SELECT SUM(IMPORTEDEBE_DIA), COUNT(*) FROM DIARIO"), ElementsAre("6|6"));

    registro.avisos.clear();
    Abrir();
    llenar();
    P().ContabilizarConjunto(Conjunto::SSocial, s->elecciones);
    EXPECT_THAT(registro.avisos, IsEmpty());
    EXPECT_EQ(P().Resultado(Conjunto::SSocial).yaEnDiario, 6);
    EXPECT_EQ(P().Resultado(Conjunto::SSocial).contabilizadas, 10);
    EXPECT_THAT(Consulta("SELECT SUM(IMPORTEDEBE_DIA), COUNT(*), COUNT(DISTINCT "
                         "NUMASIENTOREORDENADO_DIA) FROM DIARIO"),
                ElementsAre("36|16|8"));
}

// What another user sees while a set is posted: batches bounded by time commit after that much
// work (here none, so after every entry), and a notice that waits on the user comes after the
// commit of the batch before the failed entry.
TEST_F(Lotes, TheTimeBoundClosesBatchesAndANoticeWaitsOnlyAfterACommit) {
    Abrir({"ALTER TABLE DIARIO ADD CONSTRAINT CK_PRUEBA CHECK (CUENTA_DIA <> '666000000')"});
    const Conjunto set = Conjunto::SSocial;
    for (int n = 1; n <= 8; ++n) AnadirAsiento(P(), set, n, "", n == 7 ? "666000000" : "465000001");
    s->proceso->DuracionLote = std::chrono::milliseconds(0);
    // The passes come one per line written: at pass 12 entry 6 is being written.
    std::string vistasAlEscribir;
    int pasadas = 0;
    s->progreso.alProcesar = [&] {
        if (++pasadas == 12) vistasAlEscribir = Consulta("SELECT COUNT(*) FROM DIARIO").at(0);
    };
    std::vector<std::string> vistasAlAvisar;
    InstalarReceptorAvisos([&](const std::string&, bool) {
        vistasAlAvisar.push_back(Consulta("SELECT COUNT(*) FROM DIARIO").at(0));
        return true;
    });
    P().ContabilizarConjunto(Conjunto::SSocial, s->elecciones);
    InstalarReceptorAvisos(nullptr);
    // Entries 1 to 5 committed one by one; with an hour's bound entries 4 and 5 would be open.
    EXPECT_EQ(vistasAlEscribir, "10");
    EXPECT_THAT(vistasAlAvisar, ElementsAre("12"));
    EXPECT_EQ(P().Resultado(set).contabilizadas, 14);
    EXPECT_EQ(P().Resultado(set).fallidas, 2);
}

}  // namespace
