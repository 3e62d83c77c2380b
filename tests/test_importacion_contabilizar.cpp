// Posting the entry sets into the journal and the withholding book, checked in the database.
#include <chrono>
#include <thread>

#include "data/LibroIrpf.h"
#include "import/Numeracion.h"
#include "test_importacion_ayudas.h"

using namespace prueba;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// Runs the posting routines against a real database and checks the journal rows, the withholding
// rows, the number generators and the notices they leave. A test first changes the database if it
// needs to and then calls Abrir, which opens the session that D and P refer to; neither may be
// used earlier. Lines come from a payroll file through Leer or are added by hand to one of the
// four sets with Anadir. ContabilizarConjunto posts a single set and Confirmar a whole run, and
// the progress object lets a test step in while lines are being written.
class Contabilizar : public ::testing::Test {
  protected:
    // Also called directly by a test that needs a new database for each of its cases, so it must
    // replace everything it sets and not rely on being run only once.
    void SetUp() override {
        base = std::make_unique<BaseDePruebas>("contabilizar");
        base->Ejecutar(Libro());
        base->Ejecutar({SqlAjustes({})});
    }
    // The changes go in before the session is opened, so the session works with the altered tables
    // and settings from its first query.
    void Abrir(const std::vector<std::string>& cambios = {}) {
        if (!cambios.empty()) base->Ejecutar(cambios);
        s = std::make_unique<Sesion>(base->Ruta());
        // The window sets it before each posting routine.
    }
    // Sorted by row id, which follows the order in which the lines were written. An exact list of
    // rows therefore checks the posting order too.
    std::vector<std::string> Diario(const std::string& columnas) {
        return Filas(base->Ruta(), "SELECT " + columnas + " FROM DIARIO ORDER BY IDDIARIO_DIA");
    }
    std::vector<std::string> Retenciones(const std::string& columnas) {
        return Filas(base->Ruta(), "SELECT " + columnas +
                                       " FROM RETENCIONESIRPF ORDER BY IDRETENCIONESIRPF_IRPF");
    }
    TDatos& D() { return s->datos; }
    TProcesoImportacion& P() { return *s->proceso; }

    // Members are destroyed in reverse order: the session goes first, while the list of notices
    // and the database it works with still exist. Keep this order when adding members.
    std::unique_ptr<BaseDePruebas> base;
    RegistroAvisos registro;
    std::unique_ptr<Sesion> s;
};

TEST_F(Contabilizar, EveryColumnOfAJournalRowAndItsWithholdingRow) {
    Abrir();
    s->Leer(Fichero({Ejemplo()}), base->Carpeta() + "/n.dat");
    P().ContabilizarConjunto(Conjunto::Nominas, s->elecciones);
    EXPECT_THAT(registro.avisos, IsEmpty());
    const auto filas = Diario(
        "IDDIARIO_DIA, CONCEPTOCODIGO_DIA, CONCEPTONOMBRE_DIA, CUENTA_DIA, "
        "CUENTACONTRAPARTIDA_DIA, DEBEHABER_DIA, "
        "DOCUMENTO_DIA, DOCUMENTOENLAZADO_DIA, FECHAASIENTO_DIA, ID_TIPODIARIO_DIA, "
        "ID_USUARIOALTA_DIA, "
        "IMPORTEDEBE_DIA, IMPORTEHABER_DIA, LINEA_DIA, NUMASIENTOORIGINAL_DIA, "
        "NUMASIENTOREORDENADO_DIA, "
        "PUNTEO_DIA, SOPOR_REPER_DIA, TIPOX_DIA, LINEAIVA_DIA, TIPOASIENTO_DIA, "
        "FICHEROTRASPASO_DIA, "
        "LINEAORIGINAL_DIA, LINEAIVAORIGINAL_DIA, BLOQUEADOSN_DIA, IDDOCUMENTO_DIA, ORIGEN_DIA, "
        "ID_NORMA34_DIA");
    ASSERT_EQ(filas.size(), 4u);
    EXPECT_EQ(filas[0],
              "1|N01|NOMINA MARZO(EMPLEADO "
              "UNO)|640000001|465000001|D|NOM2603|R|2026-03-31|3|7|1000|0|1|1|1|0||0|1|0|"
              "n.dat|1||0|||");
    // The last of the four lines carries the net pay: 1000 less 150 withheld and 63.5 of social
    // security leaves 786.5. It has no contra account and no linked document mark, unlike the wage
    // line.
    EXPECT_EQ(filas[3],
              "4|N01|NOMINA MARZO(EMPLEADO "
              "UNO)|465000001||H|NOM2603||2026-03-31|3|7|0|786.5|4|1|1|0||0|1|0|n.dat|4||0|||");
    // The row is stamped with the moment it was built.
    const auto alta = Filas(
        base->Ruta(), "SELECT COUNT(*) FROM DIARIO WHERE FECHAALTA_DIA > CURRENT_TIMESTAMP - 1");
    EXPECT_EQ(alta, std::vector<std::string>{"4"});

    // Four journal lines give one withholding row, linked to journal row 1, the wage line. The
    // period 3 and the year 2026 match the date 2026-03-31.
    EXPECT_THAT(
        Retenciones(
            "IDRETENCIONESIRPF_IRPF, TIPOX_IRPF, SOPOR_REPER_IRPF, CONTADOR_IRPF, CUENTA_IRPF, "
            "NOMBRECUENTA_IRPF, "
            "CLAVEPERCEPCION_IRPF, SUBCLAVEPERCEPCION_IRPF, CUENTARETENCION_IRPF, "
            "TIPOPERIODO_IRPF, PERIODO_IRPF, "
            "FECHARETENCION_IRPF, EJERCICIO_IRPF, NIF_IRPF, BASERETENCION_IRPF, "
            "PORCENTAJERETENCION_IRPF, "
            "IMPORTERETENCION_IRPF, ESTADO_IRPF, DINEROENESPECIE_IRPF, ID_DIARIO_IRPF, "
            "FECHAALTA_IRPF, "
            "ID_USUARIOALTA_IRPF, BLOQUEADOSN_IRPF, SEGURIDADSOCIAL_IRPF, ID_LIBROIVA_IRPF, "
            "TIPORETENCIONIRPF_IRPF, IDDOCUMENTO_IRPF, BASEEXENTA_IRPF, CUENTABASEEXENTA_IRPF, "
            "CUENTA_S_S_IRPF, "
            "FECHAMODIFICACION_IRPF, ID_USUARIOMODIFICACION_IRPF, ID_MODELO110_IRPF"),
        ElementsAre("1|0|S|1|640000001|EMPLEADO "
                    "UNO|01|02|475100000|M|3|2026-03-31|2026|11111111H|1000|15|150|I|D|1|"
                    "2026-03-31|7|0|63.5||A||100||476000000|||"));
    // The shared query must be closed again after posting, so that its next user does not find it
    // open.
    EXPECT_FALSE(D().Consultas.Active());
    const auto r = P().Resultado(Conjunto::Nominas);
    EXPECT_EQ(r.contabilizadas, 4);
    EXPECT_EQ(r.omitidas, 0);
    EXPECT_EQ(r.fallidas, 0);
    EXPECT_THAT(s->progreso.mensajes.back(), "\t\nApunte Cuenta: 465000001");
    // A step for the record read, and one for each line posted.
    EXPECT_EQ(s->progreso.pasos, 1 + 4);
}

TEST_F(Contabilizar, EntryNumbersFollowThePreviewEntries) {
    // The number in the preview and the number in the journal differ: preview entries 5 and 6
    // become 1 and 2. Lines belong together by their preview number alone, so in the second case a
    // line count that restarts at 1 does not open a new entry.
    struct Caso {
        const char* nombre;
        std::vector<Apunte> lineas;
        std::vector<std::string> filas;  // LINEA_DIA|NUMASIENTOREORDENADO_DIA
        // The last value drawn from the generator, which shows that no entry number was used up
        // without need.
        const char* generador;
    } casos[] = {
        {"dos asientos",
         {{1, 5, "640000001", 10},
          {2, 5, "476000000", 0, 4},
          {3, 5, "465000001", 0, 6},
          {1, 6, "640000002", 3},
          {2, 6, "465000002", 0, 3}},
         {"1|1", "2|1", "3|1", "1|2", "2|2"},
         "2"},
        {"mismo número previo",
         {{1, 5, "640000001", 10},
          {2, 5, "465000001", 0, 10},
          {1, 5, "640000002", 3},
          {2, 5, "465000002", 0, 3}},
         {"1|1", "2|1", "1|1", "2|1"},
         "1"},
        // A payment whose debit has no account: its bank line still opens the entry.
        {"primera línea sin cuenta",
         {{1, 3, "465000001", 10},
          {2, 3, "572000001", 0, 10},
          {1, 4, "", 5},
          {2, 4, "572000001", 0, 5}},
         {"1|1", "2|1", "2|2"},
         "2"},
    };
    for (const Caso& c : casos) {
        // Each case needs its generators back at zero, or the numbers of one case would carry on
        // from those of the one before.
        SetUp();
        Abrir();
        for (const Apunte& a : c.lineas) Anadir(P(), Conjunto::PagoNomina, a);
        P().ContabilizarConjunto(Conjunto::PagoNomina, s->elecciones);
        EXPECT_EQ(Diario("LINEA_DIA, NUMASIENTOREORDENADO_DIA"), c.filas) << c.nombre;
        // A step of 0 reads the current value of a generator without advancing it, so the check
        // does not alter what it measures.
        EXPECT_EQ(Filas(base->Ruta(), "SELECT GEN_ID(GENNUMASIENTO0, 0) FROM RDB$DATABASE"),
                  std::vector<std::string>{c.generador})
            << c.nombre;
        EXPECT_THAT(registro.avisos, IsEmpty()) << c.nombre;
        // The session must end before the next SetUp replaces the database under it.
        s.reset();
    }
}

TEST_F(Contabilizar, RowIdsAreConsecutiveAndNeverZero) {
    Abrir();
    for (int i = 1; i <= 3; ++i) Anadir(P(), Conjunto::SSocial, {i, 1, "642000000", 1.0 * i});
    P().ContabilizarConjunto(Conjunto::SSocial, s->elecciones);
    EXPECT_THAT(Diario("IDDIARIO_DIA"), ElementsAre("1", "2", "3"));
    // The generator stands at 3 after three rows, so each row took exactly one value.
    EXPECT_EQ(Filas(base->Ruta(), "SELECT GEN_ID(GENIDDIARIO, 0) FROM RDB$DATABASE"),
              std::vector<std::string>{"3"});
}

TEST_F(Contabilizar, GeneratorDrawsOneValueOrABlockFromAPlainTableName) {
    Abrir();
    // Draws on the session's own connection and transaction. The default count of 1 is the usual
    // draw; a larger count reserves that many consecutive values and returns the first.
    auto generador = [&](const std::string& tabla, int32_t cuantos = 1) {
        return ObtenerGenerador(D().DBDestino, D().IBTDestino, tabla, cuantos);
    };
    EXPECT_EQ(generador("DIARIO"), 1);
    EXPECT_EQ(generador("DIARIO"), 2);
    // A block of three: its first value, and the next draw follows the block.
    EXPECT_EQ(generador("DIARIO", 3), 3);
    // After 1 and 2, the block of three covers 3, 4 and 5, so the next single draw is 6.
    EXPECT_EQ(generador("DIARIO"), 6);
    EXPECT_THROW(generador("DIARIO", 0), platform::Exception);
    // Each table has its own series: the draws for DIARIO have not moved this one.
    EXPECT_EQ(generador("RETENCIONESIRPF"), 1);
    // The table name becomes part of the SQL text, where a parameter cannot stand for it, so
    // anything but a plain name ends in an exception before it is used.
    EXPECT_THROW(generador("DIARIO, 1) FROM RDB$DATABASE; --"), platform::Exception);
}

TEST_F(Contabilizar, ALineOfModeOneDrawsFromItsOwnSeriesAndHasNoBookRow) {
    Abrir();
    // This line has the mark and the social security number of a wage line that would get a
    // withholding row. Only its mode, 1 in place of 0, keeps it out of the book.
    Anadir(P(), Conjunto::Nominas, {1, 1, "640000001", 100, 0, 1, "R", "281234567890"});
    P().ContabilizarConjunto(Conjunto::Nominas, s->elecciones);
    EXPECT_THAT(Diario("TIPOX_DIA, NUMASIENTOORIGINAL_DIA"), ElementsAre("1|1"));
    // The number came from GENNUMASIENTO1, and the series of mode 0 was not touched.
    EXPECT_EQ(
        Filas(base->Ruta(),
              "SELECT GEN_ID(GENNUMASIENTO1, 0), GEN_ID(GENNUMASIENTO0, 0) FROM RDB$DATABASE"),
        std::vector<std::string>{"1|0"});
    EXPECT_THAT(Retenciones("IDRETENCIONESIRPF_IRPF"), IsEmpty());
}

TEST_F(Contabilizar, AmountsAreRoundedAndSkippedLinesDoNotCount) {
    Abrir();
    // Five lines cover the rules for amounts: 10.006 rounds to 10.01, 10.004 to 10 and -10.006 to
    // -10.01, while a line with both amounts at zero and a line without an account are left out.
    Anadir(P(), Conjunto::PagoSSocial, {1, 1, "476000000", 10.006});
    Anadir(P(), Conjunto::PagoSSocial, {2, 1, "476000000", 10.004});
    Anadir(P(), Conjunto::PagoSSocial, {3, 1, "572000002", 0, -10.006});
    Anadir(P(), Conjunto::PagoSSocial, {4, 1, "572000002", 0, 0});
    Anadir(P(), Conjunto::PagoSSocial, {5, 1, "", 0, 3});
    P().ContabilizarConjunto(Conjunto::PagoSSocial, s->elecciones);
    EXPECT_THAT(Diario("IMPORTEDEBE_DIA, IMPORTEHABER_DIA"),
                ElementsAre("10.01|0", "10|0", "0|-10.01"));
    const auto r = P().Resultado(Conjunto::PagoSSocial);
    EXPECT_EQ(r.contabilizadas, 3);
    EXPECT_EQ(r.omitidas, 2);
    // The bar advances for posted lines only, so the two omitted ones do not count as steps.
    EXPECT_EQ(s->progreso.pasos, 3);
    EXPECT_FALSE(P().EnEjecucion());
}

TEST_F(Contabilizar, AnEmptySetPostsNothing) {
    Abrir();
    P().ContabilizarConjunto(Conjunto::Nominas, s->elecciones);
    EXPECT_THAT(Diario("IDDIARIO_DIA"), IsEmpty());
    // Nothing to post means that no entry number is drawn in either mode, which would leave a gap
    // in the numbering.
    EXPECT_EQ(
        Filas(base->Ruta(),
              "SELECT GEN_ID(GENNUMASIENTO0, 0), GEN_ID(GENNUMASIENTO1, 0) FROM RDB$DATABASE"),
        std::vector<std::string>{"0|0"});
}

// A stop takes effect between entries: the entry in progress is finished, no later one begins.
TEST_F(Contabilizar, AStopLeavesOnlyWholeEntries) {
    Abrir();
    for (int asiento = 1; asiento <= 3; ++asiento) {
        Anadir(P(), Conjunto::SSocial, {1, asiento, "642000000", 1.0 * asiento});
        Anadir(P(), Conjunto::SSocial, {2, asiento, "476000000", 0, 1.0 * asiento});
    }
    int lineas = 0;
    s->progreso.alProcesar = [&] {
        // The stop is asked for at the third call, while the second entry is under way. That entry
        // still gets both its lines, since half an entry would leave the journal unbalanced.
        if (++lineas == 3) s->progreso.Detener();
    };
    P().ContabilizarConjunto(Conjunto::SSocial, s->elecciones);
    EXPECT_THAT(Diario("NUMASIENTOREORDENADO_DIA, LINEA_DIA"),
                ElementsAre("1|1", "1|2", "2|1", "2|2"));
    EXPECT_TRUE(P().Detenido());
    EXPECT_EQ(P().Resultado(Conjunto::SSocial).contabilizadas, 4);
    // Lines that were not started because of the stop are not counted as failed: nothing went
    // wrong with them.
    EXPECT_EQ(P().Resultado(Conjunto::SSocial).fallidas, 0);
}

// A line the database refuses undoes its whole entry, book row included; the next entry is
// posted.
TEST_F(Contabilizar, AFailedLineUndoesItsWholeEntry) {
    Abrir({"ALTER TABLE DIARIO ADD CONSTRAINT CK_PRUEBA CHECK (CUENTA_DIA <> '666000000')"});
    Anadir(P(), Conjunto::Nominas, {1, 1, "640000001", 100, 0, 0, "R", "281234567890"});
    // The first line of this entry is accepted and so is its withholding row; the refusal comes at
    // the second line, which makes the undo visible.
    Anadir(P(), Conjunto::Nominas, {2, 1, "666000000", 0, 100});
    Anadir(P(), Conjunto::Nominas, {1, 2, "640000002", 50, 0, 0, "R", "081234567891"});
    P().ContabilizarConjunto(Conjunto::Nominas, s->elecciones);
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_THAT(
        registro.avisos[0],
        StartsWith(
            "Error en la Insercción del Tipo de diario en la RX de Apuntes en el Diario - "));
    EXPECT_THAT(registro.avisos[0], HasSubstr("CK_PRUEBA"));
    // The row id is 3 because the undone entry had already drawn 1 and 2. Firebird generators work
    // outside transactions, so a rollback does not give values back and gaps in the ids are
    // normal.
    EXPECT_THAT(Diario("LINEA_DIA, CUENTA_DIA, IDDIARIO_DIA"), ElementsAre("1|640000002|3"));
    // Only the posted wage line has its book row, linked to its own journal row.
    EXPECT_THAT(Retenciones("CUENTA_IRPF, ID_DIARIO_IRPF, CONTADOR_IRPF"),
                ElementsAre("640000002|3|1"));
    // Both lines of the entry count as failed although the database refused only one, because
    // neither is in the journal.
    EXPECT_EQ(P().Resultado(Conjunto::Nominas).fallidas, 2);
    EXPECT_EQ(P().Resultado(Conjunto::Nominas).contabilizadas, 1);
    EXPECT_EQ(P().Asientos(Conjunto::Nominas)[0].estado, EstadoAsiento::Fallido);
    EXPECT_EQ(P().Asientos(Conjunto::Nominas)[1].estado, EstadoAsiento::Contabilizado);
}

TEST_F(Contabilizar, AnEntryWithoutANumberPostsNoneOfItsLines) {
    // The replaced procedure raises an exception for mode 1 and goes on numbering mode 0, so only
    // the second entry below is left without a number.
    Abrir({"CREATE EXCEPTION E_SIN_NUMERO 'sin numero'", "SET TERM ^ ",
           "ALTER PROCEDURE PROBTENERNUMEROASIENTO (PARMODO SMALLINT, PARACTUALIZARSN SMALLINT) "
           "RETURNS (NUMEROASIENTO INTEGER) AS BEGIN IF (PARMODO = 1) THEN EXCEPTION E_SIN_NUMERO; "
           "NUMEROASIENTO = GEN_ID(GENNUMASIENTO0, 1); END ^\nSET TERM ; ^"});
    Anadir(P(), Conjunto::SSocial, {1, 1, "642000000", 7});
    Anadir(P(), Conjunto::SSocial, {1, 2, "642000000", 8, 0, 1});
    Anadir(P(), Conjunto::SSocial, {2, 2, "476000000", 0, 8, 1});
    Anadir(P(), Conjunto::SSocial, {1, 3, "642000000", 9});
    P().ContabilizarConjunto(Conjunto::SSocial, s->elecciones);
    // One notice for the entry and not one for each of its two lines.
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_THAT(registro.avisos[0], StartsWith("Error al obtener el número de asiento - "));
    EXPECT_THAT(registro.avisos[0], HasSubstr("sin numero"));
    // The third entry gets number 2: the failed one belonged to the other mode and took nothing
    // from this series.
    EXPECT_THAT(Diario("NUMASIENTOREORDENADO_DIA, IMPORTEDEBE_DIA"), ElementsAre("1|7", "2|9"));
    const auto r = P().Resultado(Conjunto::SSocial);
    EXPECT_EQ(r.contabilizadas, 2);
    EXPECT_EQ(r.fallidas, 2);
}

TEST_F(Contabilizar, BookCounterPerModeAndKind) {
    // The rows already in the book differ from the new ones in one respect each: the first has
    // another mode and the second another kind. Neither 50 nor 70 may influence the new rows,
    // which start at 1.
    Abrir(
        {"INSERT INTO RETENCIONESIRPF (IDRETENCIONESIRPF_IRPF, TIPOX_IRPF, SOPOR_REPER_IRPF, "
         "CONTADOR_IRPF) "
         "VALUES (100, 1, 'S', 50)",
         "INSERT INTO RETENCIONESIRPF (IDRETENCIONESIRPF_IRPF, TIPOX_IRPF, SOPOR_REPER_IRPF, "
         "CONTADOR_IRPF) "
         "VALUES (101, 0, 'R', 70)"});
    Anadir(P(), Conjunto::Nominas, {1, 1, "640000001", 100, 0, 0, "R", "281234567890"});
    Anadir(P(), Conjunto::Nominas, {1, 2, "640000002", 100, 0, 0, "R", "081234567891"});
    P().ContabilizarConjunto(Conjunto::Nominas, s->elecciones);
    EXPECT_THAT(registro.avisos, IsEmpty());
    EXPECT_THAT(Diario("CUENTA_DIA"), ElementsAre("640000001", "640000002"));
    EXPECT_THAT(Retenciones("TIPOX_IRPF, SOPOR_REPER_IRPF, CONTADOR_IRPF, CUENTA_IRPF"),
                ElementsAre("0|S|1|640000001", "0|S|2|640000002", "1|S|50|", "0|R|70|"));
}

// Another user in the middle of posting a withholding row of the same mode holds the company row;
// this posting waits for it and numbers its row after the other one.
TEST_F(Contabilizar, BookCounterWaitsForAnotherUserPostingAtTheSameMoment) {
    Abrir();
    Anadir(P(), Conjunto::Nominas, {1, 1, "640000001", 100, 0, 0, "R", "281234567890"});

    platform::db::Database otra;
    platform::db::Transaction tr(&otra);
    otra.DatabaseName = base->Ruta();
    otra.Params = {"user_name=SYSDBA", "password=x"};
    otra.Open();
    tr.StartTransaction();
    platform::db::Sql bloqueo(&otra, &tr), fila(&otra, &tr);
    // Firebird holds a row read this way until the transaction ends, and it takes the lock as the
    // row is fetched, so the call to Next below is needed.
    bloqueo.SetSql("SELECT IDEMPRESA_EMP FROM EMPRESAS WITH LOCK");
    bloqueo.ExecQuery();
    bloqueo.Next();
    bloqueo.Close();
    fila.SetSql(
        "INSERT INTO RETENCIONESIRPF (IDRETENCIONESIRPF_IRPF, TIPOX_IRPF, SOPOR_REPER_IRPF, "
        "CONTADOR_IRPF) "
        "VALUES (500, 0, 'S', 1)");
    fila.ExecQuery();
    // The commit has to come from another thread, because this one will be waiting inside the
    // posting. Were it placed after ContabilizarConjunto, the lock would still be held while the
    // posting waits for it.
    std::thread otroUsuario([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        tr.Commit();
    });
    P().ContabilizarConjunto(Conjunto::Nominas, s->elecciones);
    // The commit must be over before the connection it uses is closed.
    otroUsuario.join();
    otra.Close();
    EXPECT_THAT(registro.avisos, IsEmpty());
    // Rows are sorted by id, so the new row, with id 1, comes before the other user's 500. Its
    // counter is 2 because the other row, committed meanwhile, had taken 1.
    EXPECT_THAT(Retenciones("CONTADOR_IRPF, CUENTA_IRPF"), ElementsAre("2|640000001", "1|"));
}

// The connection is cut from outside while the second entry is written: one notice names its
// first line, the first entry stays committed and the remaining sets are not attempted.
TEST_F(Contabilizar, ALostConnectionEndsTheRunWithOneNotice) {
    base->Ejecutar({SqlAjustes({.pagoNo = 1})});
    Abrir();
    // No file is read in this test, so the settings are loaded by hand before the confirm.
    P().CargarConfiguracion();
    for (int asiento = 1; asiento <= 3; ++asiento) {
        Anadir(P(), Conjunto::Nominas, {1, asiento, "640000001", 1.0 * asiento});
        Anadir(P(), Conjunto::Nominas, {2, asiento, "465000001", 0, 1.0 * asiento});
    }
    Anadir(P(), Conjunto::PagoNomina, {1, 9, "465000001", 4});
    Anadir(P(), Conjunto::PagoNomina, {2, 9, "572000001", 0, 4});
    int lineas = 0;
    s->progreso.alProcesar = [&] {
        if (++lineas != 5) return;  // the first pass comes before the set is posted
        platform::db::Database otra;
        platform::db::Transaction tr(&otra);
        otra.DatabaseName = base->Ruta();
        otra.Params = {"user_name=SYSDBA", "password=x"};
        otra.Open();
        platform::db::Sql cortar(&otra, &tr);
        // Deleting a row from this Firebird monitoring table ends that connection. The condition
        // spares the connection that runs the statement.
        cortar.SetSql("DELETE FROM MON$ATTACHMENTS WHERE MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
        cortar.ExecQuery();
        tr.Commit();
        otra.Close();
    };
    P().Confirmar(s->elecciones);
    ASSERT_EQ(registro.avisos.size(), 1u) << registro.avisos.back();
    EXPECT_THAT(registro.avisos[0],
                StartsWith("Se ha perdido la conexión con la base de datos. No se ha "
                           "contabilizado desde la línea 1 del asiento 2 de Nominas"));
    EXPECT_TRUE(P().ConexionPerdida());
    EXPECT_EQ(P().Resultado(Conjunto::Nominas).contabilizadas, 2);
    // The two lines of the entry that was cut off and the two of the third entry, which could no
    // longer be posted.
    EXPECT_EQ(P().Resultado(Conjunto::Nominas).fallidas, 4);
    EXPECT_EQ(P().Resultado(Conjunto::PagoNomina).contabilizadas, 0);
    s.reset();
    EXPECT_THAT(Diario("NUMASIENTOREORDENADO_DIA, LINEA_DIA"), ElementsAre("1|1", "1|2"));
}

// Two users posting into the same company at once, each on its own connection: row ids, entry
// numbers per mode and book counters per mode are never shared.
TEST_F(Contabilizar, TwoUsersPostingAtOnceShareNothing) {
    Abrir();
    s.reset();
    // Each thread builds its own session, and with it its own connection, data and process, so the
    // two users meet only inside the database.
    auto usuario = [&](int idUsuario) {
        Sesion sesion(base->Ruta());
        sesion.datos.IdUsuario = idUsuario;
        TProcesoImportacion& p = *sesion.proceso;
        for (int asiento = 1; asiento <= 40; ++asiento) {
            // Every fourth entry uses mode 1, so each user posts 30 entries in mode 0 and 10 in
            // mode 1, with two lines in each entry: 80 lines in all.
            const int modo = asiento % 4 == 0 ? 1 : 0;
            Anadir(p, Conjunto::Nominas,
                   {1, asiento, "640000001", 100, 0, modo, "R", "281234567890"});
            Anadir(p, Conjunto::Nominas, {2, asiento, "465000001", 0, 100, modo});
        }
        p.ContabilizarConjunto(Conjunto::Nominas, sesion.elecciones);
        EXPECT_EQ(p.Resultado(Conjunto::Nominas).contabilizadas, 80) << idUsuario;
    };
    std::thread uno(usuario, 1), dos(usuario, 2);
    uno.join();
    dos.join();
    EXPECT_THAT(registro.avisos, IsEmpty());
    EXPECT_EQ(Filas(base->Ruta(),
                    "SELECT COUNT(*), COUNT(DISTINCT IDDIARIO_DIA), MIN(IDDIARIO_DIA) FROM DIARIO"),
              std::vector<std::string>{"160|160|1"});
    // Every entry number of a mode belongs to one user and holds exactly its two lines.
    EXPECT_THAT(Filas(base->Ruta(),
                      "SELECT TIPOX_DIA, NUMASIENTOREORDENADO_DIA FROM DIARIO GROUP BY 1, 2 "
                      "HAVING COUNT(*) <> 2 OR COUNT(DISTINCT ID_USUARIOALTA_DIA) <> 1"),
                IsEmpty());
    // The mode is part of the key because both modes count from 1 on their own, and entry 1 exists
    // in each. Two users with 40 entries give 80 different pairs.
    EXPECT_EQ(
        Filas(base->Ruta(),
              "SELECT COUNT(DISTINCT TIPOX_DIA || '-' || NUMASIENTOREORDENADO_DIA) FROM DIARIO"),
        std::vector<std::string>{"80"});
    // Two users with 30 wage lines in mode 0 give 60 rows. As many different counters with 60 as
    // the highest means there is neither a repeated number nor a gap.
    EXPECT_EQ(Filas(base->Ruta(),
                    "SELECT COUNT(*), COUNT(DISTINCT CONTADOR_IRPF), MAX(CONTADOR_IRPF) FROM "
                    "RETENCIONESIRPF "
                    "WHERE TIPOX_IRPF = 0 AND SOPOR_REPER_IRPF = 'S'"),
              std::vector<std::string>{"60|60|60"});
}

TEST_F(Contabilizar, ABookRowWithoutJournalRowIsLinkedToNothing) {
    Abrir();
    // Writes to the book directly, without a journal line, and commits each row so that the query
    // that follows can see it. The retaining commit keeps the transaction open for the next call.
    auto escribir = [&](const std::string& nss, int32_t idDiario) {
        TLineaLibro linea;
        linea.numeroSSocial = nss;
        linea.fecha = DateTime::FromYmd(2026, 3, 31);
        D().LibroIrpf().Escribir(linea, idDiario);
        D().IBTAsientos.CommitRetaining();
    };
    // An id of 0 stands for no journal row and is stored as NULL, not as a link to a row 0 that
    // does not exist.
    escribir("281234567890", 0);
    EXPECT_THAT(Retenciones("ID_DIARIO_IRPF, CONTADOR_IRPF, CUENTA_IRPF"),
                ElementsAre("|1|640000001"));
    // An employee missing from the ledger: the withholding data are written as NULL.
    escribir("555555555555", 7);
    EXPECT_THAT(Retenciones("ID_DIARIO_IRPF, CONTADOR_IRPF, CUENTA_IRPF, NIF_IRPF"),
                ElementsAre("|1|640000001|11111111H", "7|2||"));
    EXPECT_THAT(registro.avisos, IsEmpty());
}

TEST_F(Contabilizar, SingleAccountWithholdingData) {
    base->Ejecutar({SqlAjustes({.ctaUnica = 1})});
    Abrir();
    // The social security number is empty, so the withholding data cannot come from an employee.
    // With the single account setting they follow the account: key 03, subkey 04 and withholding
    // account 475100001, where the employee of the first test has 01, 02 and 475100000.
    Anadir(P(), Conjunto::Nominas, {1, 1, "640000000", 100, 0, 0, "R", ""});
    P().ContabilizarConjunto(Conjunto::Nominas, s->elecciones);
    EXPECT_THAT(Retenciones("CUENTA_IRPF, NOMBRECUENTA_IRPF, NIF_IRPF, CLAVEPERCEPCION_IRPF, "
                            "SUBCLAVEPERCEPCION_IRPF, "
                            "CUENTARETENCION_IRPF"),
                ElementsAre("640000000|SUELDOS UNICA|33333333P|03|04|475100001"));
}

TEST_F(Contabilizar, PostingNeverStartsInsideARun) {
    Abrir();
    Anadir(P(), Conjunto::SSocial, {1, 1, "642000000", 7});
    Anadir(P(), Conjunto::PagoNomina, {1, 2, "465000001", 7});
    // The callback runs while the set is being posted, as a click handled by the progress window
    // would. Both calls must return without doing anything, since they would work on the same sets
    // and the same transaction.
    s->progreso.alProcesar = [&] {
        P().ContabilizarConjunto(Conjunto::PagoNomina, s->elecciones);
        P().LeerFicheroNominas(s->elecciones);
    };
    P().ContabilizarConjunto(Conjunto::SSocial, s->elecciones);
    EXPECT_THAT(Diario("CUENTA_DIA"), ElementsAre("642000000"));
    // The entry is still there, so the attempt to read a file did not clear the sets in the middle
    // of the run.
    EXPECT_EQ(P().Asientos(Conjunto::PagoNomina).size(), 1u);
}

// Preview and confirm of a whole file, as "Previsualizar" and "Confirmar" do.
TEST_F(Contabilizar, AFullImportBalancesEntryByEntry) {
    base->Ejecutar(
        {SqlAjustes({.pagoNo = 1, .pagoSS = 1, .unAsientoNo = 1, .unAsientoSS = 0, .dietas = 0})});
    Abrir();
    Campos sinRetencion = Ejemplo("081234567891");
    sinRetencion.retencion = "0000000";
    // Without withholding the net pay is 1000.00 - 63.50 = 936.50, so this payslip still balances.
    sinRetencion.liquido = "0093650";
    s->Leer(Fichero({Ejemplo(), sinRetencion, Ejemplo()}), base->Carpeta() + "/n.dat");
    ASSERT_TRUE(P().LecturaCompleta());
    // Drops the notices of the reading, so the count below covers only those of the confirm.
    registro.avisos.clear();
    EXPECT_TRUE(P().Confirmar(s->elecciones));
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_THAT(registro.avisos[0], StartsWith("Proceso de Importación Nominas Terminado.\t\n"
                                               "Nominas: 14 contabilizadas, 0 ya en el diario"));
    EXPECT_THAT(
        Filas(base->Ruta(),
              "SELECT NUMASIENTOREORDENADO_DIA FROM DIARIO GROUP BY NUMASIENTOREORDENADO_DIA "
              "HAVING ABS(SUM(IMPORTEDEBE_DIA) - SUM(IMPORTEHABER_DIA)) > 0.001"),
        IsEmpty());
    // Three accrual entries, three social-security entries, three per-employee social-security
    // payments, then the single payroll payment.
    EXPECT_EQ(Filas(base->Ruta(), "SELECT COUNT(DISTINCT NUMASIENTOREORDENADO_DIA) FROM DIARIO"),
              std::vector<std::string>{"10"});
    // The payroll payment takes the last number, 10, after 3 + 3 + 3 entries. Equal minimum and
    // maximum show that its lines were not spread over several entries.
    EXPECT_EQ(
        Filas(base->Ruta(),
              "SELECT MIN(NUMASIENTOREORDENADO_DIA), MAX(NUMASIENTOREORDENADO_DIA) FROM DIARIO "
              "WHERE CONCEPTOCODIGO_DIA = 'P01'"),
        std::vector<std::string>{"10|10"});
    // A payslip with nothing withheld still gets its row, with amount 0 and a counter of its own.
    // The third record repeats the first employee and is entered as a separate row.
    EXPECT_THAT(Retenciones("CUENTA_IRPF, CONTADOR_IRPF, IMPORTERETENCION_IRPF"),
                ElementsAre("640000001|1|150", "640000002|2|0", "640000001|3|150"));
    // Every line of the preview must have reached the journal: none omitted, none posted twice.
    const int lineas = TotalLineas(P());
    EXPECT_EQ(Filas(base->Ruta(), "SELECT COUNT(*) FROM DIARIO"),
              std::vector<std::string>{std::to_string(lineas)});
    EXPECT_FALSE(s->progreso.visible);
}

TEST_F(Contabilizar, AStopEndsTheWholeConfirm) {
    base->Ejecutar({SqlAjustes({.pagoNo = 1})});
    Abrir();
    P().CargarConfiguracion();
    Anadir(P(), Conjunto::Nominas, {1, 1, "640000001", 1});
    Anadir(P(), Conjunto::Nominas, {2, 1, "640000002", 2});
    Anadir(P(), Conjunto::Nominas, {3, 1, "465000001", 0, 3});
    Anadir(P(), Conjunto::SSocial, {1, 2, "642000000", 1});
    Anadir(P(), Conjunto::SSocial, {2, 2, "476000000", 0, 1});
    Anadir(P(), Conjunto::PagoNomina, {1, 3, "465000001", 4});
    Anadir(P(), Conjunto::PagoNomina, {2, 3, "572000001", 0, 4});
    int lineas = 0;
    s->progreso.alProcesar = [&] {
        // The stop comes early in the first entry. Its three lines are still completed, and the
        // two sets that follow are not begun.
        if (++lineas == 2) s->progreso.Detener();
    };
    P().Confirmar(s->elecciones);
    EXPECT_THAT(Diario("CONCEPTOCODIGO_DIA, LINEA_DIA, NUMASIENTOREORDENADO_DIA, CUENTA_DIA"),
                ElementsAre("N01|1|1|640000001", "N01|2|1|640000002", "N01|3|1|465000001"));
    EXPECT_TRUE(P().Detenido());
    // The range of the bar is that of the first set, 3 lines, and not the 7 of the whole run: it
    // was not set again for a later set.
    EXPECT_EQ(s->progreso.maximo, 3);
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_THAT(registro.avisos[0],
                StartsWith("Proceso de Importación Nominas detenido por el usuario: se han "
                           "contabilizado 3 líneas"));
    EXPECT_EQ(P().Resultado(Conjunto::SSocial).contabilizadas, 0);
}

}  // namespace

namespace {

// A host journal with a NOT NULL column the module does not write: every entry would fail the
// same way, so the first failure ends the run with one notice and one entry number used.
TEST_F(Contabilizar, AFailureEveryEntryWouldRepeatEndsTheRun) {
    base->Ejecutar({"ALTER TABLE DIARIO ADD EXIGIDO_DIA INTEGER NOT NULL"});
    Abrir();
    s->Leer(Fichero({Ejemplo(), Ejemplo("081234567891"), Ejemplo()}), base->Carpeta() + "/n.dat");
    ASSERT_TRUE(P().LecturaCompleta());
    registro.avisos.clear();
    P().Confirmar(s->elecciones);
    // The first notice gives the cause and the second closes the run. Without the early end there
    // would be one more for each entry that failed.
    ASSERT_EQ(registro.avisos.size(), 2u);
    EXPECT_THAT(registro.avisos[0], HasSubstr("EXIGIDO_DIA"));
    EXPECT_THAT(registro.avisos[0], HasSubstr("Los asientos siguientes fallarían igual"));
    EXPECT_THAT(registro.avisos[1], StartsWith("Proceso de Importación Nominas interrumpido"));
    const auto r = P().Resultado(Conjunto::Nominas);
    EXPECT_EQ(r.contabilizadas, 0);
    // Three payslips of four lines each. The entries that were not tried are counted as failed
    // too, so the total tells how much is missing from the journal.
    EXPECT_EQ(r.fallidas, 12);
    EXPECT_EQ(Filas(base->Ruta(), "SELECT GEN_ID(GENNUMASIENTO0, 0) FROM RDB$DATABASE"),
              std::vector<std::string>{"1"});
    // The lines are still pending, so the process goes on reporting work to be posted after the
    // interrupted run.
    EXPECT_TRUE(P().QuedaPorContabilizar());
}

}  // namespace
