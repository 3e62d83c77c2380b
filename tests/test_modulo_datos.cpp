// Data module, data-access components and the entry point on real embedded databases.
#include <gtest/gtest.h>

#include "data/LibroIrpf.h"
#include "data/ModuloDatos.h"
#include "entry/AbrirBaseDeDatos.h"
#include "platform/db/Query.h"
#include "platform/db/Sql.h"
#include "platform/text/Formato.h"
#include "support/BaseDePruebas.h"

using platform::data::DataError;

namespace {

// Calls the entry point with zeros and null pointers for what these tests don't use, so a case
// names just the database, the user, the password and the user id.
int32_t Abrir(const std::string& base, const char* usuario = "SYSDBA", const char* clave = "x",
              int32_t idUsuario = 7) {
    return AbrirBaseDeDatos(0, idUsuario, 0, 0, nullptr, nullptr, base.c_str(), usuario, clave,
                            nullptr, nullptr, nullptr, nullptr);
}

// Takes the first column of the first row as an integer, so it also reads a single value. A query
// without rows makes at() throw. It reads apart from the connection under test and so sees
// committed work alone, which the commit tests rely on.
int ContarFilas(const std::string& base, const std::string& sql) {
    return std::stoi(BaseDePruebas::Consultar(base, sql).at(0).at(0));
}

// The tests of this suite share one database, while each gets its own TDatos connected to it. Rows
// committed by one test stay for the next, so inserts use different ids: 1 in one test, 21 and 22
// in another.
class ModuloDatos : public ::testing::Test {
  protected:
    static void SetUpTestSuite() { base_ = new BaseDePruebas("datos"); }
    static void TearDownTestSuite() { delete base_; }
    void SetUp() override { ConectarDatos(datos, base_->Ruta()); }
    static BaseDePruebas* base_;
    // Declared before datos, so it is built first and still exists while datos is destroyed.
    RegistroAvisos registro;
    TDatos datos;
};
BaseDePruebas* ModuloDatos::base_ = nullptr;

}  // namespace

// The table holds the exact rule. With 0 decimals 2.5 gives 3 and -0.5 gives -1, and with -1
// decimals 15 gives 20, but the exact binary halves 0.125 and 0.25 expect 0.12 and 0.2. 2.675 is
// stored slightly below its written value and expects 2.67.
TEST(Redondear, HalvesAwayFromZeroInExtendedPrecision) {
    struct Caso {
        int decimales;
        double valor, esperado;
    } casos[] = {
        {2, 2.345, 2.35},    {2, -2.345, -2.35}, {2, 0.125, 0.12},     {2, 2.675, 2.67},
        {1, 0.25, 0.2},      {0, 2.5, 3.0},      {0, -0.5, -1.0},      {0, 0.0, 0.0},
        {2, 10.006, 10.01},  {2, 10.004, 10.0},  {2, -10.006, -10.01}, {-1, 15.0, 20.0},
        {0, 1234.4, 1234.0},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(Redondear(c.decimales, c.valor), c.esperado)
            << c.valor << " con " << c.decimales << " decimales";
}

// Spanish grouping made by hand: the locale's own groups some numbers wrongly.
TEST(Importe, SpanishThousandsAndDecimals) {
    // Edge cases: -0.004 rounds to zero and loses its sign, 999.999 carries into a new thousands
    // group, and 1000.5 without decimals moves away from zero on both sides.
    struct Caso {
        double valor;
        int decimales;
        const char* texto;
    } casos[] = {
        {1234567.89, 2, "1.234.567,89"},
        {1234.5, 2, "1.234,50"},
        {-12.5, 2, "-12,50"},
        {0, 2, "0,00"},
        {-0.004, 2, "0,00"},
        {999.999, 2, "1.000,00"},
        {1000.5, 0, "1.001"},
        {-1000.5, 0, "-1.001"},
        {2891.2, 4, "2.891,2000"},
        {100, 1, "100,0"},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(formato::Importe(c.valor, c.decimales), c.texto) << c.valor;
}

TEST_F(ModuloDatos, CompanyQueryReadsTheDeclaredColumns) {
    datos.qEmpresaOrigen.Open();
    EXPECT_EQ(datos.qEmpresaOrigen.FieldByName("NUMDECIMALES_EMP").AsInteger(), 2);
    EXPECT_EQ(datos.qEmpresaOrigen.FieldByName("EJERCICIO_EMP").AsString(), "2026");
    EXPECT_NE(datos.qEmpresaOrigen.ListaCampos(), nullptr);
}

TEST_F(ModuloDatos, QueryOpenCommitsPendingInserts) {
    datos.SqlCabecera.SetSql(
        "INSERT INTO CONCEPTOS (IDCONCEPTO_CON, CODIGO_CON, NOMBRE_CON) VALUES (1, 'N01', "
        "'NOMINA')");
    datos.SqlCabecera.ExecQuery();
    // The insert has run but is still pending, so a reader outside the transaction counts no rows.
    EXPECT_EQ(ContarFilas(base_->Ruta(), "SELECT COUNT(*) FROM CONCEPTOS"), 0);
    // The query reads another table, which shows that the commit comes from opening it and not
    // from what it selects.
    datos.Consultas.SetSql("SELECT COUNT(*) AS N FROM EMPRESAS");
    datos.Consultas.Open();
    EXPECT_EQ(ContarFilas(base_->Ruta(), "SELECT COUNT(*) FROM CONCEPTOS"), 1);
}

// The window's close: work committed along the way and work still pending are both kept.
TEST_F(ModuloDatos, CloseKeepsCommittedAndPendingWork) {
    const std::string concepto =
        "INSERT INTO CONCEPTOS (IDCONCEPTO_CON, CODIGO_CON, NOMBRE_CON) VALUES ";
    datos.SqlCabecera.SetSql(concepto + "(21, 'C21', 'UNO')");
    datos.SqlCabecera.ExecQuery();
    // Commits the first row and lets the same transaction go on, so the second insert is the one
    // still pending at Cerrar.
    datos.IBTDestino.CommitRetaining();
    datos.SqlCabecera.SetSql(concepto + "(22, 'C22', 'DOS')");
    datos.SqlCabecera.ExecQuery();
    datos.Cerrar();
    EXPECT_FALSE(datos.DBDestino.Connected());
    EXPECT_EQ(ContarFilas(base_->Ruta(),
                          "SELECT COUNT(*) FROM CONCEPTOS WHERE IDCONCEPTO_CON IN (21, 22)"),
              2);
}

TEST_F(ModuloDatos, InvalidSqlShowsTheServerTextAndReopenWorksAfterAChange) {
    datos.Consultas.SetSql("SELECT NO_EXISTE FROM EMPRESAS");
    EXPECT_THROW(datos.Consultas.Open(), platform::Exception);
    // Stops the test here if no message arrived, because the next line indexes the first one.
    ASSERT_FALSE(registro.mensajes.empty());
    EXPECT_NE(registro.mensajes[0].find("NO_EXISTE"), std::string::npos) << registro.mensajes[0];
    datos.Consultas.SetSql("SELECT NOMBRE_EMP FROM EMPRESAS");
    datos.Consultas.Open();
    EXPECT_EQ(datos.Consultas.FieldByName("NOMBRE_EMP").AsString(), "EMPRESA");
    datos.Consultas.Close();
    // Closing also drops the preparation, so the next text is prepared from the start.
    EXPECT_FALSE(datos.Consultas.Prepared());
    datos.Consultas.SetSql("SELECT EJERCICIO_EMP FROM EMPRESAS");
    datos.Consultas.Open();
    EXPECT_EQ(datos.Consultas.FieldByName("EJERCICIO_EMP").AsString(), "2026");
}

TEST_F(ModuloDatos, EjecutarLeavesTheNumberReadableAndTheProcedureUnprepared) {
    auto& sp = datos.sObtenerNumeroAsiento;
    sp.ParamByName("PARMODO").SetAsInteger(0);
    sp.ParamByName("PARACTUALIZARSN").SetAsInteger(1);
    sp.Preparar();
    EXPECT_TRUE(sp.Prepared());
    sp.Ejecutar();
    EXPECT_FALSE(sp.Prepared());
    // The output parameter is read after Ejecutar has unprepared the procedure, so its value has
    // to outlive the preparation.
    int primero = sp.ParamByName("NUMEROASIENTO").AsInteger();
    // The input parameters are not set again: the second run works with the values given before
    // the first and must still yield another number.
    sp.Preparar();
    sp.Ejecutar();
    EXPECT_NE(sp.ParamByName("NUMEROASIENTO").AsInteger(), primero);
}

TEST(ModuloDatosIrpf, WithholdingQueryFindsAnEmployeeByAccountWithEveryColumn) {
    BaseDePruebas base("datosirpf");
    base.Ejecutar({
        "INSERT INTO CUENTASAUXILIARES VALUES (1, '640000001', 'EMPLEADO UNO', '465000001')",
        "INSERT INTO CUENTASAUXILIARES VALUES (2, '640000002', 'EMPLEADO DOS', '465000002')",
        "INSERT INTO DATOSAUXILIARES VALUES (1, 1, '11111111H')",
        "INSERT INTO DATOSAUXILIARES VALUES (2, 2, '22222222J')",
        "INSERT INTO TABLAIRPF VALUES (1, 1, '281234567890', '475100000', '476000000', "
        "'642000000', '640900000', '01', '02', 15)",
        "INSERT INTO TABLAIRPF VALUES (2, 2, '081234567891', '475100000', '476000000', "
        "'642000000', '640900000', '01', '00', 2)",
    });
    TDatos datos;
    ConectarDatos(datos, base.Ruta());
    platform::db::Sql sql(&datos.DBDestino, &datos.IBTDestino);
    // The same flag goes to CondicionEmpleado and ValoresEmpleado, so the condition and the values
    // filled into it speak of the same search, here by account.
    sql.SetSql(SelectDatosIRPF() + CondicionEmpleado(true));
    ValoresEmpleado(sql.GetParams(), true, "640000002", "");
    sql.ExecQuery();
    ASSERT_TRUE(sql.Next());
    for (const char* n : {"CTABASEEXENTAIRPF", "CUETASSOCIAL", "CTARETENCION", "CTASSCARGOEMP",
                          "NOMBRECTA", "CTACONTABLE", "CTACONTAPARTIDA", "NIF", "CLAVERETENCION",
                          "SUBCLAVERETENCION", "PORCENTAJE"})
        EXPECT_NO_THROW(sql.FieldByName(n)) << n;
    // The NIF tells the two employees apart; the retention key is "01" in both rows and would not
    // show a wrong match.
    EXPECT_EQ(platform::data::ValueToString(sql.FieldByName("NIF")), "22222222J");
    EXPECT_EQ(platform::data::ValueToString(sql.FieldByName("CLAVERETENCION")), "01");
    EXPECT_FALSE(sql.Next());
}

TEST(ModuloDatosEmpresa, MissingCompanyColumnMakesTheCompanyQueryFail) {
    BaseDePruebas base("sinlogo");
    // The column is dropped before TDatos connects, so the query meets a table that lacks it from
    // its first Open.
    base.Ejecutar({"ALTER TABLE EMPRESAS DROP LOGOTIPO_EMP"});
    TDatos datos;
    datos.DBDestino.DatabaseName = base.Ruta();
    datos.DBDestino.Params = ParametrosConexion("SYSDBA", "x");
    datos.DBDestino.Open();
    try {
        datos.qEmpresaOrigen.Open();
        FAIL() << "the company query should not open";
    } catch (const DataError& e) {
        EXPECT_NE(std::string(e.what()).find("LOGOTIPO_EMP"), std::string::npos);
    }
    EXPECT_FALSE(datos.qEmpresaOrigen.Active());
}

TEST(Entrada, EmptyUserOrPasswordStillGivesTwoLines) {
    // A null pointer and an empty string give the same result: the line is kept with nothing after
    // the equals sign.
    EXPECT_EQ(ParametrosConexion(nullptr, ""),
              (std::vector<std::string>{"user_name=", "password="}));
    EXPECT_EQ(ParametrosConexion("ana", "s3"),
              (std::vector<std::string>{"user_name=ana", "password=s3"}));
}

TEST(Entrada, UnopenableDatabaseReturnsOneQuietlyAndTheNextCallWorks) {
    BaseDePruebas base("entrada");
    RegistroAvisos registro;
    int pasos = 0;
    EstablecerPasoVentana([&](TDatos&) { ++pasos; });
    // Both calls return 1, so the return value can't tell failure from success here; the count of
    // window steps does, staying at 0 and then reaching 1.
    EXPECT_EQ(Abrir(base.Carpeta() + "/no-existe.fdb"), 1);
    EXPECT_EQ(pasos, 0);
    EXPECT_TRUE(registro.avisos.empty());
    EXPECT_TRUE(registro.mensajes.empty());
    EXPECT_EQ(Abrir(base.Ruta()), 1);
    EXPECT_EQ(pasos, 1);
    // The step holds a reference to the local pasos, so it has to be removed before the test
    // returns.
    EstablecerPasoVentana(nullptr);
}

TEST(Entrada, EachCallReadsTheCompanyAndCommitsWhatTheWindowLeftOpen) {
    BaseDePruebas base("entrada2");
    std::vector<int> decimales, usuarios;
    EstablecerPasoVentana([&](TDatos& d) {
        // The values are noted before the update runs. The first call therefore sees 2 and the
        // second sees the 3 that the first one left pending, which proves both the commit and the
        // fresh read.
        decimales.push_back(d.NumDecimales);
        usuarios.push_back(d.IdUsuario);
        d.SqlCabecera.SetSql("UPDATE EMPRESAS SET NUMDECIMALES_EMP = 3");
        d.SqlCabecera.ExecQuery();  // left pending: the call must commit it
    });
    EXPECT_EQ(Abrir(base.Ruta(), "SYSDBA", "x", 7), 1);
    EXPECT_EQ(Abrir(base.Ruta(), "SYSDBA", "x", 8), 1);
    EstablecerPasoVentana(nullptr);
    EXPECT_EQ(decimales, (std::vector<int>{2, 3}));
    EXPECT_EQ(usuarios, (std::vector<int>{7, 8}));
    EXPECT_EQ(ContarFilas(base.Ruta(), "SELECT NUMDECIMALES_EMP FROM EMPRESAS"), 3);
}
