// Database layer against a real embedded database.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "platform/db/Database.h"
#include "platform/db/Fb.h"
#include "platform/db/Query.h"
#include "platform/db/Sql.h"
#include "platform/db/StoredProc.h"
#include "support/BaseDePruebas.h"
#include "support/OtroUsuario.h"

using namespace platform::db;
using platform::data::DateTime;
using platform::data::FieldType;

// One database file serves the whole suite, while each test gets its own connection and
// transaction. Work a test leaves uncommitted goes with them, but whatever it commits stays for
// the tests that run later, so committed rows and tables need names or ids of their own.
class BaseDatos : public ::testing::Test {
  protected:
    // The table has a primary key, a reference to itself and a check, so that one insert can break
    // each of them separately. Row 1 is the one that the duplicate key and lock conflict cases go
    // for.
    static void SetUpTestSuite() {
        base_ = new BaseDePruebas("db");
        base_->Ejecutar(
            {"CREATE TABLE CATEGORIAS (ID INTEGER NOT NULL PRIMARY KEY, PADRE INTEGER "
             "REFERENCES CATEGORIAS (ID), V INTEGER CHECK (V > 0))",
             "INSERT INTO CATEGORIAS VALUES (1, NULL, 1)"});
    }
    static void TearDownTestSuite() { delete base_; }
    // Goes by the file's path and not through db and tr, so it still works after a test has closed
    // its connection.
    int Contar(const std::string& sql) const {
        return std::stoi(BaseDePruebas::Consultar(base_->Ruta(), sql).at(0).at(0));
    }
    // Each test begins connected and inside a started transaction; tr is made the default one
    // before the connection opens.
    void SetUp() override {
        db.DatabaseName = base_->Ruta();
        db.Params = {"user_name=SYSDBA", "password=x"};
        db.DefaultTransaction = &tr;
        db.Open();
        tr.StartTransaction();
    }
    static BaseDePruebas* base_;
    Database db;
    // Declared after db because it takes its address, and so destroyed before it.
    Transaction tr{&db};
};
// Null until SetUpTestSuite runs; the fixture's other methods depend on that having happened.
BaseDePruebas* BaseDatos::base_ = nullptr;

TEST_F(BaseDatos, DatabaseIsDialectOneWithTheCompanyRow) {
    Query q(&db, &tr);
    q.SetSql("SELECT MON$SQL_DIALECT FROM MON$DATABASE");
    q.Open();
    // In dialect 1 a DATE column also holds the time of day, which is why the date field below is
    // expected as DateTime.
    EXPECT_EQ(q.FieldByIndex(0).AsInteger(), 1);
    q.Close();
    q.SetSql("SELECT * FROM EMPRESAS");
    q.Open();
    EXPECT_EQ(q.RecordCount(), 1);
    // The column is looked up in lower case here and in upper case on the next line: field names
    // ignore case.
    EXPECT_EQ(q.FieldByName("numdecimales_emp").AsInteger(), 2);
    EXPECT_EQ(q.FieldByName("NUMDECIMALES_EMP").DataType(), FieldType::SmallInt);
    EXPECT_EQ(q.FieldByName("FECHAINICIO_EMP").DataType(), FieldType::DateTime);
    EXPECT_EQ(q.FieldByName("FECHAINICIO_EMP").AsDateTime(), DateTime::FromYmd(2026, 1, 1));
    EXPECT_EQ(q.FieldByName("LOGOTIPO_EMP").DataType(), FieldType::Blob);
    EXPECT_TRUE(q.FieldByName("NOMINA_CTABANCONO_EMP").IsNull());
}

TEST_F(BaseDatos, ParametersBindByNameAndConvertToTheDeclaredType) {
    Sql ins(&db, &tr);
    ins.SetSql(
        "INSERT INTO CUENTASAUXILIARES (IDCUENTASAUXILIARES_CTA, CODIGO_CTA, NOMBRE_CTA, "
        "CUENTACONTRAPARTIDA_CTA) VALUES (:ID, :codigo, :Nombre, :CODIGO)");
    ins.ParamByName("id").SetAsString("101");         // text into an integer column
    ins.ParamByName("CODIGO").SetAsInteger(4750001);  // a number into a text column, twice
    // The literal is cut after \xfa because a hex escape takes in every hex digit that follows,
    // and the b of the next piece is one. The quoted :x is part of the value and must come back
    // untouched.
    ins.ParamByName("nombre").SetAsString(
        "Hacienda P\xfa"
        "blica ':x'");
    ins.ExecQuery();
    EXPECT_EQ(ins.RowsAffected(), 1u);

    Query q(&db, &tr);
    q.SetSql("SELECT * FROM CUENTASAUXILIARES WHERE CODIGO_CTA = :C AND NOMBRE_CTA <> ':NOPARAM'");
    // Only :C counts, since :NOPARAM stands inside quotes and is plain text.
    ASSERT_EQ(q.GetParams().Count(), 1);
    q.ParamByName("c").SetAsString("4750001");
    q.Open();
    ASSERT_EQ(q.RecordCount(), 1);
    EXPECT_EQ(q.FieldByName("IDCUENTASAUXILIARES_CTA").AsInteger(), 101);
    // The statement names this parameter twice, as :codigo and :CODIGO. Setting it once must fill
    // both places, whatever the case.
    EXPECT_EQ(q.FieldByName("CUENTACONTRAPARTIDA_CTA").AsString(), "4750001");
    EXPECT_EQ(q.FieldByName("NOMBRE_CTA").AsString(),
              "Hacienda P\xfa"
              "blica ':x'");
}

TEST_F(BaseDatos, NullsDatesAndAmountsRoundTrip) {
    Sql ins(&db, &tr);
    ins.SetSql(
        "INSERT INTO DIARIO (IDDIARIO_DIA, FECHAASIENTO_DIA, IMPORTEDEBE_DIA, IMPORTEHABER_DIA, "
        "CUENTA_DIA, ORIGEN_DIA) VALUES (:ID, :F, :D, :H, :C, :O)");
    ins.ParamByName("ID").SetAsInteger(1);
    // Hours, minutes and seconds are given on purpose, to show that the date column does not cut
    // them off.
    ins.ParamByName("F").SetAsDateTime(DateTime::FromYmd(2026, 3, 31, 10, 20, 30));
    ins.ParamByName("D").SetAsFloat(1234.56);
    ins.ParamByName("H").Clear();
    // An empty text is not a null: this column must read back as not null, while the two cleared
    // ones read back as null.
    ins.ParamByName("C").SetAsString("");
    ins.ParamByName("O").Clear();
    ins.ExecQuery();
    Query q(&db, &tr);
    q.SetSql("SELECT * FROM DIARIO WHERE IDDIARIO_DIA = 1");
    q.Open();
    EXPECT_EQ(q.FieldByName("FECHAASIENTO_DIA").AsDateTime(),
              DateTime::FromYmd(2026, 3, 31, 10, 20, 30));
    EXPECT_DOUBLE_EQ(q.FieldByName("IMPORTEDEBE_DIA").AsFloat(), 1234.56);
    EXPECT_TRUE(q.FieldByName("IMPORTEHABER_DIA").IsNull());
    EXPECT_TRUE(q.FieldByName("ORIGEN_DIA").IsNull());
    EXPECT_FALSE(q.FieldByName("CUENTA_DIA").IsNull());
}

TEST_F(BaseDatos, EveryHostColumnTypeReads) {
    Sql ddl(&db, &tr);
    ddl.SetSql(
        "CREATE TABLE TIPOS (S SMALLINT, I INTEGER, F FLOAT, D DOUBLE PRECISION, "
        "N NUMERIC(9,2), N4 NUMERIC(4,1), DT DATE, C CHAR(5), C8 CHAR(3) CHARACTER SET WIN1252, "
        "V VARCHAR(10) CHARACTER SET ISO8859_1, B BLOB SUB_TYPE 1, NSS NUMERIC(18,0))");
    ddl.ExecQuery();
    // The new table has to be committed before statements can use it. The transaction stays open
    // for the insert, and the table stays in the shared database.
    tr.CommitRetaining();
    Sql ins(&db, &tr);
    ins.SetSql("INSERT INTO TIPOS VALUES (:S, :I, :F, :D, :N, :N4, :DT, :C, :C8, :V, :B, :NSS)");
    ins.ParamByName("S").SetAsInteger(-7);
    // Close to the 32-bit limit of 2147483647, so a narrower conversion on the way would show.
    ins.ParamByName("I").SetAsInteger(2000000000);
    ins.ParamByName("F").SetAsFloat(1.5);
    ins.ParamByName("D").SetAsFloat(-0.1);
    // One decimal more than NUMERIC(9,2) keeps: it is stored rounded, as 12345.68, not cut to
    // 12345.67.
    ins.ParamByName("N").SetAsFloat(12345.678);
    ins.ParamByName("N4").SetAsString("12.3");
    ins.ParamByName("DT").SetAsString("2026-02-28");
    // CHAR columns come back padded with spaces to their declared length: two letters in CHAR(5)
    // read as \"ab\" and three spaces, and two in CHAR(3) get one.
    ins.ParamByName("C").SetAsString("ab");
    ins.ParamByName("C8").SetAsString("\xf1\xe1");
    ins.ParamByName("V").SetAsString(
        "\xd1"
        "and\xfa");
    // Longer than the 65535 bytes that one blob segment can hold, so the value has to be written
    // and read in several pieces.
    ins.ParamByName("B").SetAsString(std::string(70000, 'x'));
    // Twelve digits do not fit in 32 bits, so this column is read back with AsLargeInt.
    ins.ParamByName("NSS").SetAsString("280012345678");
    ins.ExecQuery();
    Query q(&db, &tr);
    q.SetSql("SELECT * FROM TIPOS");
    q.Open();
    EXPECT_EQ(q.FieldByName("S").AsInteger(), -7);
    EXPECT_EQ(q.FieldByName("I").AsInteger(), 2000000000);
    EXPECT_DOUBLE_EQ(q.FieldByName("F").AsFloat(), 1.5);
    EXPECT_DOUBLE_EQ(q.FieldByName("D").AsFloat(), -0.1);
    EXPECT_EQ(q.FieldByName("N").DataType(), FieldType::Numeric);
    EXPECT_DOUBLE_EQ(q.FieldByName("N").AsFloat(), 12345.68);
    EXPECT_DOUBLE_EQ(q.FieldByName("N4").AsFloat(), 12.3);
    EXPECT_EQ(q.FieldByName("DT").AsDateTime(), DateTime::FromYmd(2026, 2, 28));
    EXPECT_EQ(q.FieldByName("C").AsString(), "ab   ");
    EXPECT_EQ(q.FieldByName("C8").AsString(), "\xf1\xe1 ");
    EXPECT_EQ(q.FieldByName("V").AsString(),
              "\xd1"
              "and\xfa");
    EXPECT_EQ(q.FieldByName("B").AsString().size(), 70000u);
    EXPECT_EQ(q.FieldByName("NSS").AsLargeInt(), 280012345678LL);
}

TEST_F(BaseDatos, ServerErrorsCarryTheirTextAndCode) {
    Query q(&db, &tr);
    q.SetSql("SELECT NOPE FROM EMPRESAS");
    try {
        q.Open();
        FAIL() << "open should fail";
    } catch (const Error& e) {
        // The server's own text must reach the caller, here recognised by the name of the column
        // that does not exist.
        EXPECT_NE(std::string(e.what()).find("NOPE"), std::string::npos) << e.what();
        EXPECT_NE(e.Code(), 0);
    }
    // A text over the column's size is refused by the server.
    Sql upd(&db, &tr);
    upd.SetSql("UPDATE EMPRESAS SET NOMINA_RUTAFICHERO_EMP = :R");
    upd.ParamByName("R").SetAsString(std::string(101, 'a'));
    EXPECT_THROW(upd.ExecQuery(), Error);
}

TEST_F(BaseDatos, MissingDatabaseRaisesInsteadOfCrashing) {
    // A connection separate from the fixture's, which stays open; after the failed Open it must
    // not claim to be connected.
    Database otra;
    otra.DatabaseName = base_->Carpeta() + "/no-existe.fdb";
    otra.Params = {"user_name=SYSDBA", "password=x"};
    EXPECT_THROW(otra.Open(), Error);
    EXPECT_FALSE(otra.Connected());
}

TEST_F(BaseDatos, StoredProcedureHandsOutEachNumberOnce) {
    StoredProc sp(&db, &tr);
    sp.SetStoredProcName("PROBTENERNUMEROASIENTO");
    sp.ParamByName("PARMODO").SetAsInteger(0);
    sp.ParamByName("PARACTUALIZARSN").SetAsInteger(1);
    sp.ExecProc();
    int a = sp.ParamByName("NUMEROASIENTO").AsInteger();
    // Run again with the parameters left as they were: the second call must hand out the following
    // number.
    sp.ExecProc();
    int b = sp.ParamByName("NUMEROASIENTO").AsInteger();
    sp.ParamByName("PARMODO").SetAsInteger(1);
    sp.ExecProc();
    int c = sp.ParamByName("NUMEROASIENTO").AsInteger();
    EXPECT_GT(a, 0);
    EXPECT_EQ(b, a + 1);
    // Mode 0 has already gone past 1 by now, so getting 1 shows that mode 1 does not continue its
    // sequence.
    EXPECT_EQ(c, 1);
}

TEST_F(BaseDatos, QueryReopensAfterItsTextChanges) {
    Query q(&db, &tr);
    q.SetSql("SELECT COUNT(*) AS N FROM EMPRESAS");
    q.Open();
    EXPECT_EQ(q.FieldByName("N").AsInteger(), 1);
    // Changing the text closes the open result by itself, with no Close before it; the next Open
    // must bring the columns of the new statement.
    q.SetSql("SELECT NOMBRE_EMP FROM EMPRESAS");
    EXPECT_FALSE(q.Active());
    q.Open();
    EXPECT_EQ(q.FieldByName("NOMBRE_EMP").AsString(), "EMPRESA");
}

TEST(ParametrosConNombre, OnlyOutsideQuotesAndComments) {
    // Filled in order of appearance, one name for each question mark and in the spelling used, so
    // E and e are both listed.
    std::vector<std::string> names;
    std::string sql = ParseNamedParams(
        "SELECT ':A', \":B\", 'it''s :C' FROM T -- :D\n WHERE X = :E /* :F */ AND Y = :e AND "
        "Z=:G_1",
        names);
    // :A and :B are inside quotes, the doubled quote in it''s keeps the text open past :C, and :D
    // and :F are in comments. The line comment ends at the newline, so :E after it is found again.
    EXPECT_EQ(names, (std::vector<std::string>{"E", "e", "G_1"}));
    EXPECT_EQ(
        sql,
        "SELECT ':A', \":B\", 'it''s :C' FROM T -- :D\n WHERE X = ? /* :F */ AND Y = ? AND Z=?");
}

// ---------------------------------------------------------------- transactions as scopes

TEST_F(BaseDatos, OnlyCommittedWorkOutlivesATransactionOrItsConnection) {
    const std::string cuenta =
        "INSERT INTO CUENTASAUXILIARES (IDCUENTASAUXILIARES_CTA, CODIGO_CTA) VALUES ";
    // Counts ids from 900 up, the range used only by this test, so accounts inserted elsewhere do
    // not disturb the result.
    const std::string contar =
        "SELECT COUNT(*) FROM CUENTASAUXILIARES WHERE IDCUENTASAUXILIARES_CTA >= 900";
    {
        // A second transaction on the same connection, so that it can end at the closing brace
        // while tr stays as it was.
        Transaction otra(&db);
        Sql ins(&db, &otra);
        ins.SetSql(cuenta + "(900, '900')");
        ins.ExecQuery();
        // Makes row 900 permanent and leaves the transaction usable, so the next insert is pending
        // work in the same one.
        otra.CommitRetaining();
        ins.SetSql(cuenta + "(901, '901')");
        ins.ExecQuery();
        // Destroyed here without a commit: the second insert goes.
    }
    EXPECT_EQ(Contar(contar), 1);

    // Closing the connection does not commit its default transaction either.
    Sql ins(&db, &tr);
    ins.SetSql(cuenta + "(902, '902')");
    ins.ExecQuery();
    // The statement is released while its connection still exists, before Close ends it.
    ins.Unprepare();
    db.Close();
    EXPECT_FALSE(tr.InTransaction());
    // Still only row 900: 901 went with its transaction and 902 with the closed connection.
    EXPECT_EQ(Contar(contar), 1);
}

// ---------------------------------------------------------------- what a failure means

namespace {

// The error `paso` raises; a failed expectation when it raises none.
template <class F>
Error Fallo(F&& paso) {
    // Only Error is caught; another kind of exception goes through and fails the test by itself.
    try {
        paso();
    } catch (const Error& e) {
        return e;
    }
    // ADD_FAILURE and not FAIL, because FAIL returns without a value and cannot be used in a
    // function that returns an Error.
    ADD_FAILURE() << "no error";
    // Lets the caller's expectations run on with an error that has no codes.
    return Error("no error");
}

// The text begins with \"codes\" followed by the numbers, and the full disk test at the end
// matches on that word, so keep the start as it is.
std::string Describir(const Error& e) {
    std::string s = "codes";
    for (long c : e.Codes()) s += " " + std::to_string(c);
    return s + "\n" + e.what() + "\nstatement: " + e.Sentencia();
}

}  // namespace

// Real failures of the engine, each read from its whole status vector, with the statement.
TEST_F(BaseDatos, FailuresOfStatementsAreClassifiedAndKeepTheirStatement) {
    // With otroTieneLaFila a second user updates row 1 before the statement runs; the other cases
    // fail by themselves.
    struct Caso {
        const char* nombre;
        const char* sql;
        bool otroTieneLaFila;
        Categoria categoria;
    } casos[] = {
        {"unique key", "INSERT INTO CATEGORIAS VALUES (1, NULL, 1)", false, Categoria::Restriccion},
        {"not null", "INSERT INTO CATEGORIAS (ID, V) VALUES (NULL, 1)", false,
         Categoria::Restriccion},
        {"foreign key", "INSERT INTO CATEGORIAS VALUES (2, 99, 1)", false, Categoria::Restriccion},
        {"check", "INSERT INTO CATEGORIAS VALUES (3, NULL, -1)", false, Categoria::Restriccion},
        {"lock conflict", "UPDATE CATEGORIAS SET V = 3 WHERE ID = 1", true, Categoria::Bloqueo},
        {"unknown column", "SELECT NOPE FROM CATEGORIAS", false, Categoria::Otro},
    };
    for (const Caso& c : casos) {
        // Declared inside the loop so that the other user is still there when the statement runs
        // and gone before the next case.
        std::unique_ptr<OtroUsuario> otro;
        if (c.otroTieneLaFila) {
            otro = std::make_unique<OtroUsuario>(base_->Ruta());
            otro->Ejecutar("UPDATE CATEGORIAS SET V = 2 WHERE ID = 1");
        }
        Sql q(&db, &tr);
        q.SetSql(c.sql);
        const Error e = Fallo([&] { q.ExecQuery(); });
        EXPECT_EQ(e.Categoria(), c.categoria) << c.nombre << "\n" << Describir(e);
        EXPECT_EQ(e.Sentencia(), c.sql) << c.nombre;
        // Written as an equality so that it checks both directions: true for the lock conflict,
        // false for every other case.
        EXPECT_EQ(e.LockConflict(), c.categoria == Categoria::Bloqueo) << c.nombre;
        EXPECT_FALSE(e.Unrecoverable()) << c.nombre;
        EXPECT_FALSE(e.ConnectionLost()) << c.nombre;
        // Clears what the failed statement left and keeps tr open, so that the next case starts
        // clean in the same transaction.
        tr.RollbackRetaining();
    }
    // A NOT NULL violation is the validation error of its column.
    Sql q(&db, &tr);
    q.SetSql("INSERT INTO CATEGORIAS (ID, V) VALUES (NULL, 1)");
    const Error e = Fallo([&] { q.ExecQuery(); });
    // The code is searched for anywhere in the list, since it need not be the first one.
    EXPECT_NE(std::find(e.Codes().begin(), e.Codes().end(), isc_not_valid), e.Codes().end())
        << Describir(e);
    EXPECT_NE(std::string(e.what()).find("validation error for column"), std::string::npos)
        << Describir(e);
}

TEST_F(BaseDatos, ALostConnectionIsClassifiedAsSuch) {
    // Done after SetUp has connected, so db finds out only when it runs its next statement.
    CortarConexiones(base_->Ruta());
    Sql q(&db, &tr);
    q.SetSql("SELECT 1 FROM RDB$DATABASE");
    const Error e = Fallo([&] { q.ExecQuery(); });
    EXPECT_EQ(e.Categoria(), Categoria::ConexionPerdida) << Describir(e);
    EXPECT_TRUE(e.ConnectionLost());
    // A lost connection counts as unrecoverable too; ConnectionLost is what tells it apart from a
    // read-only or full database.
    EXPECT_TRUE(e.Unrecoverable());
}

// A database made read-only, or shut down, with gfix: nothing can be written there any more.
TEST(CategoriasDeError, ReadOnlyAndShutDownDatabasesAreUnrecoverable) {
    struct Caso {
        const char* nombre;
        const char* gfix;
    } casos[] = {
        {"read-only", "-mode read_only"},
        {"shut down", "-shut full -force 0"},
    };
    for (const Caso& c : casos) {
        // A new database for each case, because what gfix changes stays in the file.
        BaseDePruebas base("gfix");
        const std::string orden =
            std::string("gfix ") + c.gfix + " -user SYSDBA -password x '" + base.Ruta() + "'";
        // Run before db connects, so that the connection meets the database already changed.
        ASSERT_EQ(std::system(orden.c_str()), 0) << orden;
        Database db;
        Transaction tr(&db);
        db.DatabaseName = base.Ruta();
        db.Params = {"user_name=SYSDBA", "password=x"};
        Sql ins(&db, &tr);
        ins.SetSql("UPDATE EMPRESAS SET NOMBRE_EMP = 'X'");
        // The three steps share one call because the failure comes at different points: a database
        // shut down in full refuses the connection, while a read-only one opens and refuses the
        // update.
        const Error e = Fallo([&] {
            db.Open();
            ins.ExecQuery();
            tr.Commit();
        });
        EXPECT_EQ(e.Categoria(), Categoria::SinRemedio) << c.nombre << "\n" << Describir(e);
        EXPECT_TRUE(e.Unrecoverable()) << c.nombre;
        EXPECT_FALSE(e.ConnectionLost()) << c.nombre;
        // Checked in both cases, so an error raised while connecting must also say what was being
        // done.
        EXPECT_FALSE(e.Sentencia().empty()) << c.nombre;
    }
}

// Wrapped failures as the engine gives them while posting: the cause may come last.
TEST(CategoriasDeError, TheWholeVectorDecides) {
    // In the first case the leading code only tells that undoing a savepoint failed, and the
    // input/output codes after it decide. The same leading code followed by a network one gives
    // ConexionPerdida, and an empty list gives Otro.
    struct Caso {
        std::vector<long> codigos;
        Categoria categoria;
    } casos[] = {
        {{isc_savepoint_backout_err, isc_io_error, isc_io_write_err}, Categoria::SinRemedio},
        {{isc_trans_invalid}, Categoria::SinRemedio},
        {{isc_random, isc_io_error}, Categoria::SinRemedio},
        {{isc_update_conflict, isc_concurrent_transaction}, Categoria::Bloqueo},
        {{isc_unique_key_violation, isc_random}, Categoria::Restriccion},
        {{isc_savepoint_backout_err, isc_net_write_err}, Categoria::ConexionPerdida},
        {{}, Categoria::Otro},
    };
    for (const Caso& c : casos) {
        // The free function and an Error built from the same codes must agree.
        EXPECT_EQ(Clasificar(c.codigos), c.categoria) << ::testing::PrintToString(c.codigos);
        EXPECT_EQ(Error("x", c.codigos).Categoria(), c.categoria);
    }
}

namespace {

// In a process of its own (the file limit is the process's): writes entries under a savepoint
// each, as posting does, into a database that may not grow, until the engine refuses; undoes the
// entry and commits. Exits with 0 when the failure and every later one are unrecoverable.
[[noreturn]] void EscribirHastaLlenar() {
    bool bien = true;
    std::string informe;
    {
        // The inner block closes the connection and destroys the database before the process ends,
        // because _exit runs no destructors.
        BaseDePruebas base("lleno");
        Database db;
        Transaction tr(&db);
        db.DatabaseName = base.Ruta();
        db.Params = {"user_name=SYSDBA", "password=x"};
        db.Open();
        tr.StartTransaction();
        Sql marcar(&db, &tr), soltar(&db, &tr), volver(&db, &tr), ins(&db, &tr);
        // Each entry goes through savepoint, insert and release; when the insert fails the
        // savepoint is still set, and volver can go back to it.
        marcar.SetSql("SAVEPOINT ASIENTO");
        volver.SetSql("ROLLBACK TO SAVEPOINT ASIENTO");
        soltar.SetSql("RELEASE SAVEPOINT ASIENTO ONLY");
        ins.SetSql("INSERT INTO DIARIO (IDDIARIO_DIA, CONCEPTONOMBRE_DIA) VALUES (:ID, :T)");
        ins.ParamByName("T").SetAsString(std::string(50, 'X'));
        // By default the system ends a process that writes past its file size limit. With the
        // signal ignored, the write returns an error instead, which the engine can report.
        signal(SIGXFSZ, SIG_IGN);
        rlimit limite{};
        getrlimit(RLIMIT_FSIZE, &limite);
        // The limit becomes the database's present size, so it cannot grow by a byte. Only the
        // soft limit is lowered, since an unprivileged process could not raise the hard one again.
        limite.rlim_cur = std::filesystem::file_size(base.Ruta());
        setrlimit(RLIMIT_FSIZE, &limite);
        // Adds the failure to the report and clears bien unless it is classed as unrecoverable
        // without being a lost connection. One wrong step is enough to fail the run.
        auto anotar = [&](const char* paso, const Error& e) {
            informe += std::string(paso) + ": " + Describir(e) + "\n";
            bien = bien && e.Categoria() == Categoria::SinRemedio && e.Unrecoverable() &&
                   !e.ConnectionLost();
        };
        // With debeFallar false both outcomes are accepted, but an error that does come must still
        // be of the right category.
        auto paso = [&](const char* nombre, auto&& f, bool debeFallar) {
            try {
                f();
                if (debeFallar) {
                    informe += std::string(nombre) + ": did not fail\n";
                    bien = false;
                }
            } catch (const Error& e) {
                anotar(nombre, e);
            }
        };
        paso(
            "write",
            [&] {
                // The bound only stops the loop from running for ever; reaching it means that
                // nothing failed, which is reported and fails the run.
                for (int id = 1; id < 10000000; ++id) {
                    marcar.ExecQuery();
                    ins.ParamByName("ID").SetAsInteger(id);
                    ins.ExecQuery();
                    soltar.ExecQuery();
                }
            },
            true);
        // The entry is undone, as posting does (the engine may or may not manage it), and what
        // came before is committed.
        paso(
            "undo", [&] { volver.ExecQuery(); }, false);
        // The commit must fail as well: it has to write to a file that still may not grow.
        paso(
            "commit", [&] { tr.Commit(); }, true);
        // Back up to the hard limit before the block ends, so that closing and cleaning up can
        // write again.
        limite.rlim_cur = limite.rlim_max;
        setrlimit(RLIMIT_FSIZE, &limite);
    }
    // Told once the file limit is lifted: it holds for every file the process writes.
    std::fputs(informe.c_str(), stderr);
    // Needed because _exit does not flush the standard streams, and the parent reads this text.
    std::fflush(stderr);
    _exit(bien ? 0 : 1);
}

}  // namespace

TEST(CategoriasDeError, AFullDiskDuringARunIsUnrecoverableAndSoIsTheCommitAfterIt) {
    // In this style the child starts the test program afresh and runs only this test, instead of
    // carrying on from a fork of a process where earlier tests have already used the database
    // engine.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The pattern is looked for in the child's error output. \"write: codes\" appears only if the
    // write step raised an Error; had it not failed, the text would be \"write: did not fail\".
    EXPECT_EXIT(EscribirHastaLlenar(), ::testing::ExitedWithCode(0), "write: codes");
}
