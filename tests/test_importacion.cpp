// Reading the payroll data file and building the four entry sets, on a real embedded database.
#include <sys/stat.h>
#include <unistd.h>

#include "data/LibroIrpf.h"
#include "import/Constructor.h"
#include "import/RegistroNomina.h"
#include "platform/text/Ansi.h"
#include "test_importacion_ayudas.h"

using namespace prueba;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::StartsWith;

namespace {

// An amount field may have blanks before the sign or the first digit, but nowhere after. So "
// -0050" gives -50, while "12345  " and "  - 123" give no value. A plus sign is accepted, and a
// lone minus or an all-blank field is not a zero but a missing value. The caller can therefore
// tell "0000000", which is a valid 0, from a field it cannot read.
TEST(RegistroNomina, AmountFieldsFollowTheSignedIntegerRule) {
    struct Caso {
        const char* texto;
        std::optional<int32_t> valor;
    } casos[] = {
        {"0012345", 12345},
        {"  12345", 12345},
        {"-001234", -1234},
        {"12345  ", std::nullopt},
        {"       ", std::nullopt},
        {"00A2345", std::nullopt},
        {"9999999", 9999999},
        {"-999999", -999999},
        {"+000100", 100},
        {"  -0050", -50},
        {"-      ", std::nullopt},
        {"  - 123", std::nullopt},
        {"0000000", 0},
    };
    for (const Caso& c : casos)
        EXPECT_EQ(registro::LeerImporte(c.texto), c.valor) << "'" << c.texto << "'";
}

// Pairs are converted in order and the step stops at the first bad field. With the first field
// bad, both targets end at 0 even though "0010000" is readable. With only the second bad, the
// first keeps its 100000 and the second is 0. The result is false in both cases.
TEST(RegistroNomina, AMalformedFirstFieldLeavesTheWholeStepAtZero) {
    Campos c;
    struct Caso {
        const char* bruto;
        const char* exento;
        int32_t g, a;
        bool correcto;
    } casos[] = {
        {"0100000", "0010000", 100000, 10000, true},
        {"01000A0", "0010000", 0, 0, false},
        {"0100000", "001000 ", 100000, 0, false},
    };
    for (const Caso& k : casos) {
        c.bruto = k.bruto;
        c.exento = k.exento;
        // Both targets start at -1, a value no case expects, so a 0 afterwards proves that the
        // conversion wrote it and did not just leave the variable alone.
        int32_t g = -1, a = -1;
        const TNomina n = registro::Nomina(Registro(c), 1);
        const bool ok = ConvertirPaso({{n.bruto, &g}, {n.exento, &a}});
        EXPECT_EQ(ok, k.correcto) << k.bruto << " " << k.exento;
        EXPECT_EQ(g, k.g) << k.bruto;
        EXPECT_EQ(a, k.a) << k.exento;
    }
}

// The number is compared as a number, so blanks around it and leading zeros make no difference:
// "081234567891" and "  81234567891 " both give "81234567891". Twelve zeros collapse to a single
// "0" and not to an empty text. A letter, a blank between digits or an entirely blank field gives
// no value.
TEST(RegistroNomina, SocialSecurityNumberReadsAsANumber) {
    EXPECT_EQ(NumeroSSocialComoNumero("081234567891"), "81234567891");
    EXPECT_EQ(NumeroSSocialComoNumero("  81234567891 "), "81234567891");
    EXPECT_EQ(NumeroSSocialComoNumero("000000000000"), "0");
    EXPECT_EQ(NumeroSSocialComoNumero("08123456789X"), std::nullopt);
    EXPECT_EQ(NumeroSSocialComoNumero("            "), std::nullopt);
    EXPECT_EQ(NumeroSSocialComoNumero("0812 4567891"), std::nullopt);
}

// Fixture for readings against a ledger database that is created once and shared by the tests of
// the suite. Configurar writes the payroll settings into it, Leer turns records into file contents
// and has the session read them from Ruta(), and the tests then look at the four sets, the totals
// and the notices. The session is new for each test but the database is not, so a test that alters
// ledger or company rows by hand must put them back.
class Lectura : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // This has to run before any test object is built, because the session member takes its
        // database path from base_ in its initializer.
        base_ = new BaseDePruebas("lectura");
        base_->Ejecutar(Libro());
    }
    static void TearDownTestSuite() { delete base_; }
    // The settings are one SQL statement run straight on the database, so a test calls this before
    // Leer.
    void Configurar(const Ajustes& a) { base_->Ejecutar({SqlAjustes(a)}); }
    void Leer(const std::vector<Campos>& registros) { s.Leer(Fichero(registros), Ruta()); }
    std::string Ruta() const { return base_->Carpeta() + "/nominas.dat"; }
    TDatos& D() { return s.datos; }
    TProcesoImportacion& P() { return *s.proceso; }

    static BaseDePruebas* base_;
    // Declared before the session, so it exists before the session is built and outlives it, and
    // is there to collect notices for the session's whole life.
    RegistroAvisos registro;
    Sesion s{base_->Ruta()};
};
BaseDePruebas* Lectura::base_ = nullptr;

// With the default settings the exempt part stays inside the wage line. The debit is the full
// gross pay of 1000.00, and the credits are the contribution 63.50, the withholding 150.00 and the
// net pay 786.50, which add up to the same 1000.00.
TEST_F(Lectura, AccrualEntryWithAllowancesInsideTheWage) {
    Configurar({});
    Leer({Ejemplo()});
    // The columns of a line are its number within the entry, the account, the side (D for debit, H
    // for credit), the debit, the credit, the entry number and the value that marks the record.
    EXPECT_THAT(Lineas(Rejilla(P(), Conjunto::Nominas)),
                ElementsAre("1|640000001|D|1000.00|0.00|1|1", "2|476000000|H|0.00|63.50|1|1",
                            "3|475100000|H|0.00|150.00|1|1", "4|465000001|H|0.00|786.50|1|1"));
    auto& n = En(Rejilla(P(), Conjunto::Nominas), 1);
    EXPECT_EQ(n.FieldByName("NUMEROSSOCIAL").AsString(), "281234567890");
    EXPECT_EQ(n.FieldByName("NOMBRE_CTA").AsString(), "EMPLEADO UNO");
    EXPECT_EQ(n.FieldByName("DOCUMENTOENLAZADO_DIA").AsString(), "R");
    EXPECT_EQ(n.FieldByName("CUENTACONTRAPARTIDA_DIA").AsString(), "465000001");
    // The withholding data of the employee travels on the wage line: taxable base, exempt part,
    // percentage, withheld amount and contribution. The exempt 100.00 is recorded here even though
    // it has no line of its own.
    EXPECT_DOUBLE_EQ(n.FieldByName("BASERETENCION").AsFloat(), 1000.0);
    EXPECT_DOUBLE_EQ(n.FieldByName("BASEEXENTA").AsFloat(), 100.0);
    EXPECT_DOUBLE_EQ(n.FieldByName("PORCENTAJERETENCION").AsFloat(), 15.0);
    EXPECT_DOUBLE_EQ(n.FieldByName("IMPORTERETENCION").AsFloat(), 150.0);
    EXPECT_DOUBLE_EQ(n.FieldByName("IMPORTESSOCIAL").AsFloat(), 63.5);
    EXPECT_EQ(n.FieldByName("CTASSOCIAL").AsString(), "476000000");
    EXPECT_EQ(n.FieldByName("CTAEXENTA").AsString(), "");
    EXPECT_EQ(n.FieldByName("CONCEPTOCODIGO_DIA").AsString(), "N01");
    EXPECT_EQ(n.FieldByName("CONCEPTONOMBRE_DIA").AsString(), "NOMINA MARZO(EMPLEADO UNO)");
    EXPECT_EQ(n.FieldByName("FECHAASIENTO_DIA").AsDateTime(), DateTime::FromYmd(2026, 3, 31));
    EXPECT_EQ(n.FieldByName("FICHEROTRASPASO_DIA").AsString(), "nominas.dat");
    EXPECT_EQ(n.FieldByName("TIPOX_DIA").AsInteger(), 0);
    // The withholding credit is checked as the counterexample: it has no link mark, no social
    // security number and zero in the withheld amount, since those belong to the wage line. A
    // figure repeated here would be counted twice by whoever adds up the column.
    auto& h = En(Rejilla(P(), Conjunto::Nominas), 3);
    EXPECT_EQ(h.FieldByName("NOMBRE_CTA").AsString(), "HP RETENCIONES");
    EXPECT_TRUE(h.FieldByName("DOCUMENTOENLAZADO_DIA").IsNull());
    EXPECT_EQ(h.FieldByName("NUMEROSSOCIAL").AsString(), "");
    EXPECT_DOUBLE_EQ(h.FieldByName("IMPORTERETENCION").AsFloat(), 0.0);
    EXPECT_EQ(h.FieldByName("CTASSOCIAL").AsString(), "");
    EXPECT_DOUBLE_EQ(P().Totales(Conjunto::Nominas).debe, 1000.0);
    EXPECT_DOUBLE_EQ(P().Totales(Conjunto::Nominas).haber, 1000.0);
    EXPECT_THAT(registro.avisos, IsEmpty());
    EXPECT_EQ(P().Estado(), EstadoLectura::Terminada);
}

// With dietas at 0 the exempt part gets its own debit line: 1000.00 gross less 100.00 exempt
// leaves 900.00 of wage. The credits do not change and the debit total is still 1000.00, so the
// split moves money between debit accounts without touching the balance.
TEST_F(Lectura, AccrualEntryWithAnExemptLine) {
    Configurar({.dietas = 0});
    Leer({Ejemplo()});
    EXPECT_THAT(Lineas(Rejilla(P(), Conjunto::Nominas)),
                ElementsAre("1|640000001|D|900.00|0.00|1|1", "2|640900000|D|100.00|0.00|1|1",
                            "3|476000000|H|0.00|63.50|1|1", "4|475100000|H|0.00|150.00|1|1",
                            "5|465000001|H|0.00|786.50|1|1"));
    EXPECT_DOUBLE_EQ(En(Rejilla(P(), Conjunto::Nominas), 1).FieldByName("BASEEXENTA").AsFloat(),
                     100.0);
    EXPECT_EQ(En(Rejilla(P(), Conjunto::Nominas), 2).FieldByName("NOMBRE_CTA").AsString(),
              "DIETAS");
    EXPECT_DOUBLE_EQ(P().Totales(Conjunto::Nominas).debe, 1000.0);
    // The wage, exempt and social-security lines carry account id 0; the others none.
    std::vector<std::string> ids;
    // Null is tested before the text is read, so that a line without an account id and a line with
    // id 0 leave different marks in the list.
    for (auto& ds = En(Rejilla(P(), Conjunto::Nominas), 1); !ds.Eof(); ds.Next()) {
        const auto& f = ds.FieldByName("IDCUENTASAUXILIARES_CTA");
        ids.push_back(f.IsNull() ? "null" : f.AsString());
    }
    EXPECT_THAT(ids, ElementsAre("0", "0", "0", "null", "null"));
}

TEST_F(Lectura, WithholdingIsRoundedToTheCompanyDecimals) {
    Configurar({});
    // The decimals are set directly in the session's data, after the settings are written and
    // before the reading that uses them.
    D().NumDecimales = 0;
    Campos c = Ejemplo();
    c.retencion = "0015050";
    Leer({c});
    // 150.50 with no decimals becomes 151: a half is rounded up. Rounding halves to the even
    // number would give 150 here. The withholding credit in the preview keeps 150.50, so the
    // rounding is applied to the withholding data and not to that line's amount.
    EXPECT_DOUBLE_EQ(
        En(Rejilla(P(), Conjunto::Nominas), 1).FieldByName("IMPORTERETENCION").AsFloat(), 151.0);
    EXPECT_THAT(Lineas(Rejilla(P(), Conjunto::Nominas))[2], "3|475100000|H|0.00|150.50|1|1");
}

TEST_F(Lectura, CreditLinesOfZeroOrNegativeAmountsAreNotBuilt) {
    Configurar({.dietas = 0});
    struct Caso {
        const char* ss;
        const char* ret;
        const char* liq;
        std::vector<std::string> lineas;
    } casos[] = {
        {"0000000",
         "0015000",
         "0078650",
         {"1|640000001|D|900.00|0.00|1|1", "2|640900000|D|100.00|0.00|1|1",
          "3|475100000|H|0.00|150.00|1|1", "4|465000001|H|0.00|786.50|1|1"}},
        {"-000100",
         "0000000",
         "-000001",
         {"1|640000001|D|900.00|0.00|1|1", "2|640900000|D|100.00|0.00|1|1"}},
    };
    for (const Caso& k : casos) {
        Campos c = Ejemplo();
        c.ssEmpleado = k.ss;
        c.retencion = k.ret;
        c.liquido = k.liq;
        // The loop reads again with the same session, and each reading replaces the lines of the
        // one before, so the comparison covers just this record.
        Leer({c});
        EXPECT_EQ(Lineas(Rejilla(P(), Conjunto::Nominas)), k.lineas)
            << k.ss << " " << k.ret << " " << k.liq;
    }
}

TEST_F(Lectura, AWageLineOfZeroIsDroppedAndTheNextLineIsLineOne) {
    Configurar({.dietas = 0});
    Campos c = Ejemplo();
    c.exento = "0100000";  // G equal to A
    Leer({c});
    EXPECT_THAT(Lineas(Rejilla(P(), Conjunto::Nominas)),
                ElementsAre("1|640900000|D|1000.00|0.00|1|1", "2|476000000|H|0.00|63.50|1|1",
                            "3|475100000|H|0.00|150.00|1|1", "4|465000001|H|0.00|786.50|1|1"));
    for (auto& ds = Rejilla(P(), Conjunto::Nominas); !ds.Eof(); ds.Next())
        EXPECT_NE(ds.FieldByName("DOCUMENTOENLAZADO_DIA").AsString(), "R");
}

// The wage is left out when it is exactly zero, not when it is below it: 50.00 less 100.00 gives
// -50.00 and stays on the debit side with its sign. This differs from the credit lines, which need
// an amount above zero.
TEST_F(Lectura, NegativeWageAfterAllowancesIsANegativeDebit) {
    Configurar({.dietas = 0});
    Campos c = Ejemplo();
    c.bruto = "0005000";
    c.exento = "0010000";
    Leer({c});
    EXPECT_EQ(Lineas(Rejilla(P(), Conjunto::Nominas))[0], "1|640000001|D|-50.00|0.00|1|1");
}

// Gross and exempt pay are converted in one step with gross first, so the blank inside "01000 0"
// brings both to 0 and both debit lines vanish. The credits come from other fields and keep their
// amounts, numbered from 1.
TEST_F(Lectura, MalformedGrossPayDropsWageAndExemptLines) {
    Configurar({.dietas = 0});
    Campos c = Ejemplo();
    c.bruto = "01000 0";
    Leer({c});
    EXPECT_THAT(Lineas(Rejilla(P(), Conjunto::Nominas)),
                ElementsAre("1|476000000|H|0.00|63.50|1|1", "2|475100000|H|0.00|150.00|1|1",
                            "3|465000001|H|0.00|786.50|1|1"));
}

// The withheld amount is used twice, by separate conversions. On the wage line it shares a step
// with the base, so an unreadable base leaves both at 0.00. The credit line reads the withholding
// by itself and still shows 150.00.
TEST_F(Lectura, MalformedBaseLeavesWithholdingAtZeroButKeepsTheLine) {
    Configurar({});
    Campos c = Ejemplo();
    c.base = "ABCDEFG";
    Leer({c});
    auto& n = En(Rejilla(P(), Conjunto::Nominas), 1);
    EXPECT_DOUBLE_EQ(n.FieldByName("BASERETENCION").AsFloat(), 0.0);
    EXPECT_DOUBLE_EQ(n.FieldByName("IMPORTERETENCION").AsFloat(), 0.0);
    EXPECT_EQ(Lineas(Rejilla(P(), Conjunto::Nominas))[2], "3|475100000|H|0.00|150.00|1|1");
}

// In single-account mode the accounts and the percentage do not depend on the number in the
// record, so twelve zeros are accepted and nobody is listed as absent. The name comes from the
// file with its padding: ten letters and twenty blanks fill the thirty characters of the field.
TEST_F(Lectura, SingleAccountModeTakesTheNameFromTheFile) {
    Configurar({.ctaUnica = 1});
    Campos c = Ejemplo("000000000000");
    c.nombre = "JUAN PEREZ";
    Leer({c});
    auto& n = En(Rejilla(P(), Conjunto::Nominas), 1);
    EXPECT_EQ(n.FieldByName("CUENTA_DIA").AsString(), "640000000");
    EXPECT_EQ(n.FieldByName("NOMBRE_CTA").AsString(), "JUAN PEREZ" + std::string(20, ' '));
    EXPECT_EQ(n.FieldByName("NUMEROSSOCIAL").AsString(), "");
    EXPECT_DOUBLE_EQ(n.FieldByName("PORCENTAJERETENCION").AsFloat(), 7.5);
    EXPECT_EQ(Lineas(Rejilla(P(), Conjunto::Nominas))[1], "2|476000001|H|0.00|63.50|1|1");
    // "NOMINA MARZO(" and 30 name characters make 43: the parenthesis survives.
    EXPECT_EQ(n.FieldByName("CONCEPTONOMBRE_DIA").AsString(),
              "NOMINA MARZO(JUAN PEREZ" + std::string(20, ' ') + ")");
    EXPECT_THAT(P().EmpleadosAusentes(), IsEmpty());
}

// With one account for the whole file, missing withholding data is a fact about that account and
// not about each employee. Three records, one of them with a number unknown to the ledger,
// therefore give one notice, an empty list of absent employees and a reading that still ends
// normally.
TEST_F(Lectura, ASingleAccountWithoutWithholdingDataIsReportedOnce) {
    Configurar({.ctaUnica = 1});
    base_->Ejecutar({"UPDATE EMPRESAS SET NOMINA_CTAUNICA640_EMP = '640900000'"});
    Leer({Ejemplo(), Ejemplo("081234567891"), Ejemplo("555555555555")});
    // The account is put back before the first check, because an ASSERT that fails leaves the test
    // at once and would hand the changed row to the tests that follow.
    base_->Ejecutar({"UPDATE EMPRESAS SET NOMINA_CTAUNICA640_EMP = '640000000'"});
    EXPECT_TRUE(P().CuentaUnicaSinDatos());
    EXPECT_THAT(P().EmpleadosAusentes(), IsEmpty());
    EXPECT_EQ(P().Estado(), EstadoLectura::Terminada);
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_EQ(registro.avisos[0],
              "Lectura del fichero de nóminas con incidencias.\t\nLa cuenta única 640900000 no "
              "tiene datos de IRPF en cuentas auxiliares: los apuntes quedan sin cuenta.");
}

// Bytes of the file in the end-of-reading notice: a NUL, a byte with no Windows-1252 character
// and a letter of the code page, in the number and in the error text that quotes it.
TEST_F(Lectura, TheEndOfReadingNoticeShowsFileBytesAsReadableText) {
    Configurar({});
    // The length 5 is needed because the text contains a NUL; without it the string would end
    // after "28". The digits are joined as a separate text because a hexadecimal escape takes in
    // all the hex digits that follow it, and "\xC94567890" would be read as one escape. Together
    // they fill the twelve bytes of the field.
    Campos c = Ejemplo(std::string("28\0\x81\xC9", 5) + "4567890");
    Leer({c, Ejemplo()});
    ASSERT_EQ(P().RegistrosOmitidos().size(), 1u);
    ASSERT_EQ(registro.avisos.size(), 1u);
    const std::string& aviso = registro.avisos[0];
    EXPECT_EQ(aviso.find('\0'), std::string::npos);
    // Bytes that cannot be shown appear as \x00 and \x81, while 0xC9 is a letter in Windows-1252
    // and appears as É. The same form is used for the number itself and for the error text that
    // quotes it.
    EXPECT_THAT(aviso, HasSubstr("Registro 1, Nº S.Social '28\\x00\\x81É4567890': "));
    EXPECT_THAT(aviso, HasSubstr("'28\\x00\\x81É4567890' is not a valid integer value"));
    EXPECT_EQ(platform::text::Utf8ToAnsi(aviso).find('?'), std::string::npos) << aviso;
    // The first record is skipped for its number; the second is built as usual and gives the four
    // lines.
    EXPECT_EQ(Rejilla(P(), Conjunto::Nominas).RecordCount(), 4);
}

// "NOMINA " takes 7 characters, the month 20 and the opening parenthesis 1, which makes 28. That
// leaves room for 22 letters of the name, A to V, so the rest of it and the closing parenthesis
// are lost.
TEST_F(Lectura, ConceptTextIsCutAtFiftyCharacters) {
    Configurar({.ctaUnica = 1});
    s.elecciones.mes = "SEPTIEMBRE Y OCTUBRE";
    Campos c = Ejemplo();
    c.nombre = "ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    Leer({c});
    const std::string texto =
        En(Rejilla(P(), Conjunto::Nominas), 1).FieldByName("CONCEPTONOMBRE_DIA").AsString();
    EXPECT_EQ(texto, "NOMINA SEPTIEMBRE Y OCTUBRE(ABCDEFGHIJKLMNOPQRSTUV");
}

// A charge of zero builds no social security entry but still uses up its entry number, so a gap at
// 4 is expected. A negative charge is kept with its sign on both sides, and the totals come to
// 300.00 less 50.00, that is 250.00.
TEST_F(Lectura, SocialSecurityEntry) {
    Configurar({});
    Campos sinCargo = Ejemplo("081234567891");
    sinCargo.empresa = "0000000";
    Campos negativo = Ejemplo();
    negativo.empresa = "-005000";
    Leer({Ejemplo(), sinCargo, negativo});
    // Entry numbers: record 1 takes 1 (accrual) and 2 (S. Social), record 2 takes 3 and 4 (unused),
    // record 3 takes 5 and 6.
    EXPECT_THAT(Lineas(Rejilla(P(), Conjunto::SSocial)),
                ElementsAre("1|642000000|D|300.00|0.00|2|1", "2|476000000|H|0.00|300.00|2|1",
                            "1|642000000|D|-50.00|0.00|6|3", "2|476000000|H|0.00|-50.00|6|3"));
    auto& l = En(Rejilla(P(), Conjunto::SSocial), 1);
    EXPECT_EQ(l.FieldByName("CONCEPTONOMBRE_DIA").AsString(), "SEG SOCIAL MARZO(EMPLEADO UNO)");
    EXPECT_EQ(l.FieldByName("NOMBRE_CTA").AsString(), "SS CARGO EMPRESA");
    EXPECT_EQ(l.FieldByName("FECHAASIENTO_DIA").AsDateTime(), DateTime::FromYmd(2026, 3, 30));
    EXPECT_TRUE(l.FieldByName("DOCUMENTOENLAZADO_DIA").IsNull());
    EXPECT_DOUBLE_EQ(P().Totales(Conjunto::SSocial).debe, 250.0);
    EXPECT_DOUBLE_EQ(P().Totales(Conjunto::SSocial).haber, 250.0);
    // Index 4 is the first line of the second record, after the four of the first. Its entry
    // number is 3 because the first record used 1 and 2.
    EXPECT_EQ(Lineas(Rejilla(P(), Conjunto::Nominas))[4], "1|640000002|D|1000.00|0.00|3|2");
}

TEST_F(Lectura, PaymentsPerEmployee) {
    Configurar({.pagoNo = 1, .pagoSS = 1});
    Leer({Ejemplo(), Ejemplo("081234567891")});
    EXPECT_THAT(Lineas(Rejilla(P(), Conjunto::PagoNomina)),
                ElementsAre("1|465000001|D|786.50|0.00|3|1", "2|572000001|H|0.00|786.50|3|1",
                            "1|465000002|D|786.50|0.00|7|2", "2|572000001|H|0.00|786.50|7|2"));
    EXPECT_THAT(Lineas(Rejilla(P(), Conjunto::PagoSSocial)),
                ElementsAre("1|476000000|D|363.50|0.00|4|1", "2|572000002|H|0.00|363.50|4|1",
                            "1|476000000|D|363.50|0.00|8|2", "2|572000002|H|0.00|363.50|8|2"));
    auto& l = En(Rejilla(P(), Conjunto::PagoNomina), 2);
    EXPECT_EQ(l.FieldByName("CONCEPTONOMBRE_DIA").AsString(), "PAGO NOMINA MARZO(EMPLEADO UNO)");
    EXPECT_EQ(l.FieldByName("CONCEPTOCODIGO_DIA").AsString(), "P01");
    EXPECT_EQ(l.FieldByName("NOMBRE_CTA").AsString(), "BANCO NOMINAS");
    EXPECT_EQ(l.FieldByName("FECHAASIENTO_DIA").AsDateTime(), DateTime::FromYmd(2026, 4, 2));
    EXPECT_EQ(
        En(Rejilla(P(), Conjunto::PagoSSocial), 1).FieldByName("FECHAASIENTO_DIA").AsDateTime(),
        DateTime::FromYmd(2026, 4, 3));
    // Both totals cover the two records: twice 363.50 is 727.00, and twice 786.50 is 1573.00.
    EXPECT_DOUBLE_EQ(P().Totales(Conjunto::PagoSSocial).debe, 727.0);
    EXPECT_DOUBLE_EQ(P().Totales(Conjunto::PagoNomina).haber, 1573.0);
}

// In single-entry mode each net pay adds a debit line to one shared entry, and a last bank line
// credits the sum: 100.00 and 200.00 close with 300.00. The record with zero net pay adds no line
// and no number. The entry keeps number 3 and record mark 1 throughout, even for the line that
// comes from the third record.
TEST_F(Lectura, SingleEntryPaymentClosedByOneBankLine) {
    Configurar({.pagoNo = 1, .unAsientoNo = 1});
    Campos a = Ejemplo(), b = Ejemplo("081234567891"), c = Ejemplo();
    a.liquido = "0010000";
    b.liquido = "0000000";
    c.liquido = "0020000";
    Leer({a, b, c});
    EXPECT_THAT(Lineas(Rejilla(P(), Conjunto::PagoNomina)),
                ElementsAre("1|465000001|D|100.00|0.00|3|1", "2|465000001|D|200.00|0.00|3|1",
                            "3|572000001|H|0.00|300.00|3|1"));
    // The closing line stands for several employees, so its concept has nothing between the
    // parentheses.
    EXPECT_EQ(
        En(Rejilla(P(), Conjunto::PagoNomina), 3).FieldByName("CONCEPTONOMBRE_DIA").AsString(),
        "PAGO NOMINA MARZO()");

    // A second reading opens its own entry with the second file's amounts only.
    Leer({b, c});
    // The sum starts from zero again: 200.00, not 500.00. The entry number is still 3 although the
    // first record of this file has nothing to pay, so the number is taken before the amounts are
    // looked at.
    EXPECT_THAT(Lineas(Rejilla(P(), Conjunto::PagoNomina)),
                ElementsAre("1|465000001|D|200.00|0.00|3|1", "2|572000001|H|0.00|200.00|3|1"));
}

// A closing bank line is written when there is something to close. With net pay, charge and
// contribution all at zero, or with no records at all, a bank line of 0.00 must not appear.
TEST_F(Lectura, SingleEntryPaymentWithNothingToPayHasNoLines) {
    Configurar({.pagoNo = 1, .pagoSS = 1, .unAsientoNo = 1, .unAsientoSS = 1});
    Campos a = Ejemplo();
    a.liquido = "0000000";
    a.empresa = "0000000";
    a.ssEmpleado = "0000000";
    Leer({a});
    EXPECT_THAT(Lineas(Rejilla(P(), Conjunto::PagoNomina)), IsEmpty());
    EXPECT_THAT(Lineas(Rejilla(P(), Conjunto::PagoSSocial)), IsEmpty());
    Leer({});
    EXPECT_THAT(Lineas(Rejilla(P(), Conjunto::PagoNomina)), IsEmpty());
}

// With the net pay switched off no number is set aside for it, so a record takes three entry
// numbers and the social security payments are entries 3 and 6.
TEST_F(Lectura, SocialSecurityPaymentWithMalformedFields) {
    Configurar({.pagoSS = 1});
    Campos cargoMal = Ejemplo(), aportacionMal = Ejemplo();
    cargoMal.empresa = "03000 0";
    aportacionMal.ssEmpleado = "00063X0";
    Leer({cargoMal, aportacionMal});
    // Never the net pay, and each field on its own: a malformed charge leaves the contribution
    // that the accrual entry credited, a malformed contribution leaves the charge.
    EXPECT_THAT(Lineas(Rejilla(P(), Conjunto::PagoSSocial)),
                ElementsAre("1|476000000|D|63.50|0.00|3|1", "2|572000002|H|0.00|63.50|3|1",
                            "1|476000000|D|300.00|0.00|6|2", "2|572000002|H|0.00|300.00|6|2"));
}

// The single-entry switches are left on to show that they do nothing by themselves: with the
// payment off there is neither a line per employee nor a closing bank line.
TEST_F(Lectura, PaymentSwitchOffLeavesItsSetEmpty) {
    Configurar({.pagoNo = 0, .pagoSS = 0, .unAsientoNo = 1, .unAsientoSS = 1});
    Leer({Ejemplo()});
    EXPECT_THAT(Lineas(Rejilla(P(), Conjunto::PagoNomina)), IsEmpty());
    EXPECT_THAT(Lineas(Rejilla(P(), Conjunto::PagoSSocial)), IsEmpty());
}

// An employee missing from the ledger does not cost the record. The lines keep their amounts and
// leave the account empty, the percentage is 0 and the concept has no name. The record is listed
// with its position and number so that the user can find it. Its entry numbers are used as normal,
// which puts the next record at 4.
TEST_F(Lectura, UnknownEmployeeIsBuiltWithEmptyAccountsAndListed) {
    Configurar({.pagoNo = 1});
    Leer({Ejemplo("555555555555"), Ejemplo()});
    EXPECT_THAT(Lineas(Rejilla(P(), Conjunto::Nominas)),
                ElementsAre("1||D|1000.00|0.00|1|1", "2||H|0.00|63.50|1|1", "3||H|0.00|150.00|1|1",
                            "4||H|0.00|786.50|1|1", "1|640000001|D|1000.00|0.00|4|2",
                            "2|476000000|H|0.00|63.50|4|2", "3|475100000|H|0.00|150.00|4|2",
                            "4|465000001|H|0.00|786.50|4|2"));
    EXPECT_EQ(En(Rejilla(P(), Conjunto::Nominas), 1).FieldByName("CONCEPTONOMBRE_DIA").AsString(),
              "NOMINA MARZO()");
    EXPECT_DOUBLE_EQ(
        En(Rejilla(P(), Conjunto::Nominas), 1).FieldByName("PORCENTAJERETENCION").AsFloat(), 0.0);
    // The bank account comes from the company settings and not from the employee, so this line is
    // complete even when the employee is unknown.
    EXPECT_EQ(Lineas(Rejilla(P(), Conjunto::PagoNomina))[1], "2|572000001|H|0.00|786.50|3|1");
    ASSERT_EQ(P().EmpleadosAusentes().size(), 1u);
    EXPECT_EQ(P().EmpleadosAusentes()[0].ordinal, 1);
    EXPECT_EQ(P().EmpleadosAusentes()[0].numeroSSocial, "555555555555");
    EXPECT_EQ(P().Estado(), EstadoLectura::Terminada);
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_THAT(registro.avisos[0], HasSubstr("Registro 1, Nº S.Social '555555555555'"));
}

// A number with a letter is an error, not an unknown employee: the record gives no lines at all
// and goes to the list of skipped ones, while the reading carries on with the next.
TEST_F(Lectura, ARecordThatFailsIsSkippedAndReported) {
    Configurar({.pagoNo = 1});
    Leer({Ejemplo(), Ejemplo("28A234567890"), Ejemplo("081234567891")});
    EXPECT_EQ(Rejilla(P(), Conjunto::Nominas).RecordCount(), 8);
    // The first record used entries 1 to 3 and the third starts at 5, so the skipped record had
    // already taken number 4 when it failed. Gaps in the numbering are therefore normal after a
    // skipped record.
    EXPECT_EQ(Lineas(Rejilla(P(), Conjunto::Nominas))[4], "1|640000002|D|1000.00|0.00|5|3");
    ASSERT_EQ(P().RegistrosOmitidos().size(), 1u);
    EXPECT_EQ(P().RegistrosOmitidos()[0].ordinal, 2);
    EXPECT_EQ(P().RegistrosOmitidos()[0].numeroSSocial, "28A234567890");
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_THAT(registro.avisos[0], HasSubstr("Registro 2, Nº S.Social '28A234567890': "));
    EXPECT_THAT(registro.avisos[0], HasSubstr("28A234567890' is not a valid integer value"));
    // The set must be back in browse state: a row left half inserted by the failed record would
    // get in the way of the lines that follow.
    EXPECT_EQ(Rejilla(P(), Conjunto::Nominas).State(), platform::data::DataSetState::Browse);
}

// Records each followed by a separator, or with a line break inside their 1024 bytes.
std::string Separados(const std::vector<Campos>& registros, const std::string& separador,
                      bool alFinal = true) {
    std::string s;
    for (size_t i = 0; i < registros.size(); ++i) {
        s += Registro(registros[i]);
        // Without alFinal the separator goes between records and not after the last one, as in a
        // file whose final line is not terminated.
        if (alFinal || i + 1 < registros.size()) s += separador;
    }
    return s;
}

// The plain file of three 1024-byte blocks gives the reference lines, and every accepted layout
// has to produce exactly the same ones without a notice. Layouts that cannot be recognised must
// fail as a whole, because records cut at the wrong place would give wrong amounts.
TEST_F(Lectura, FileLayouts) {
    Configurar({.pagoNo = 1, .unAsientoNo = 1});
    const std::vector<Campos> tres = {Ejemplo(), Ejemplo("081234567891"), Ejemplo()};
    s.Leer(Fichero(tres), Ruta());
    const std::vector<std::string> esperadas = Lineas(Rejilla(P(), Conjunto::Nominas));
    const std::vector<std::string> pagos = Lineas(Rejilla(P(), Conjunto::PagoNomina));
    ASSERT_EQ(esperadas.size(), 12u);
    std::string conSalto = Fichero(tres);  // the producer's CR LF inside each record
    // The line break overwrites the last two bytes of each record, at offsets 1022 and 1023, so
    // the records are still 1024 bytes long and the file does not grow.
    for (size_t i = 0; i < 3; ++i) conSalto.replace(i * 1024 + 1022, 2, "\r\n");
    const std::string bom = "\xEF\xBB\xBF";
    struct Caso {
        const char* nombre;
        std::string contenido;
    } casos[] = {
        {"n × 1024", Fichero(tres)},
        {"cola en blanco", Fichero(tres) + "\r\n  \x1a" + std::string(3, '\0')},
        {"relleno de bloque", Fichero(tres) + std::string(1000, '\x1a')},
        {"CR LF tras cada registro", Separados(tres, "\r\n")},
        {"CR LF salvo tras el último", Separados(tres, "\r\n", false)},
        {"CR LF y Ctrl-Z al final", Separados(tres, "\r\n") + "\x1a"},
        {"LF tras cada registro", Separados(tres, "\n")},
        {"LF salvo tras el último", Separados(tres, "\n", false)},
        {"salto de línea dentro del registro", conSalto},
    };
    for (const Caso& c : casos) {
        registro.avisos.clear();
        s.Leer(c.contenido, Ruta());
        EXPECT_EQ(Lineas(Rejilla(P(), Conjunto::Nominas)), esperadas) << c.nombre;
        EXPECT_EQ(Lineas(Rejilla(P(), Conjunto::PagoNomina)), pagos) << c.nombre;
        EXPECT_EQ(P().Estado(), EstadoLectura::Terminada) << c.nombre;
        EXPECT_THAT(registro.avisos, IsEmpty()) << c.nombre;
    }

    // What fits no layout is reported and nothing of it is read.
    std::string sinCr = Separados(tres, "\r\n");
    // With CR LF after each record the second one covers bytes 1026 to 2049, so offset 2050 is the
    // CR that follows it.
    sinCr.erase(2 * 1024 + 2, 1);  // the second record is followed by LF alone
    // The last field is the size of the piece left over at the end of the file. It is 0 for files
    // rejected for another reason, such as a mark at the start or misplaced line breaks.
    struct Malo {
        const char* nombre;
        std::string contenido;
        const char* motivo;
        size_t incompletos;
    } malos[] = {
        {"cola con datos", Fichero(tres) + "0000012345",
         "termina en un trozo de 10 bytes que no está en blanco", 10},
        {"cola de espacios larga", Fichero(tres) + std::string(40, ' '),
         "termina en un trozo de 40 bytes en blanco, más largo que un final de fichero", 40},
        {"menos que un registro", "0000012345", "tiene 10 bytes, menos que un registro", 10},
        {"marca de texto delante", bom + Fichero(tres),
         "empieza con una marca de codificación de texto de 3 bytes", 0},
        {"marca de texto y CR LF", bom + Separados(tres, "\r\n"), "marca de codificación", 0},
        {"dos bytes delante y salto dentro", "XX" + conSalto,
         "los saltos de línea no están en el mismo sitio en los registros 1 y 2", 0},
        {"separador que cambia", sinCr,
         "el registro 2 no va seguido del salto de línea que sigue a los anteriores", 0},
    };
    // The readings before this loop left twelve lines in the set, so the zero counts also show
    // that a rejected file clears the earlier preview. Forty spaces are refused as a tail although
    // a thousand Ctrl-Z bytes were accepted above: what the tail is made of matters, not just its
    // length.
    for (const Malo& m : malos) {
        registro.avisos.clear();
        s.Leer(m.contenido, Ruta());
        EXPECT_EQ(Rejilla(P(), Conjunto::Nominas).RecordCount(), 0) << m.nombre;
        EXPECT_EQ(Rejilla(P(), Conjunto::PagoNomina).RecordCount(), 0) << m.nombre;
        EXPECT_EQ(P().Estado(), EstadoLectura::Fallida) << m.nombre;
        EXPECT_FALSE(P().LecturaCompleta()) << m.nombre;
        EXPECT_EQ(P().BytesIncompletos(), m.incompletos) << m.nombre;
        EXPECT_THAT(
            registro.avisos,
            ElementsAre(AllOf(StartsWith("No se puede leer el fichero de datos: "),
                              HasSubstr(m.motivo), HasSubstr("No se ha leído ningún registro"))))
            << m.nombre;
    }

    // An empty file: four empty sets, and a reading and a confirm that say it holds nothing.
    registro.avisos.clear();
    s.Leer("", Ruta());
    EXPECT_EQ(Rejilla(P(), Conjunto::Nominas).RecordCount(), 0);
    EXPECT_EQ(P().Estado(), EstadoLectura::Terminada);
    P().Confirmar(s.elecciones);
    EXPECT_THAT(registro.avisos,
                ElementsAre(StartsWith("El fichero de datos no contiene ningún registro"),
                            StartsWith("El fichero de datos no contiene ningún registro")));
    // Ordinals in file order.
    s.Leer(Separados(tres, "\r\n"), Ruta());
    // Each record gives four lines, so row 5 opens the second record.
    EXPECT_EQ(En(Rejilla(P(), Conjunto::Nominas), 5).FieldByName("colorlinea").AsInteger(), 2);
}

// The callback runs once per record, and the file is altered during the first. With a record
// appended, the two that were there at the start are read and the new one is not, which gives 8
// lines. Cut to 1024 bytes, just the first is left, which gives 4. Both readings fail, because the
// lines no longer match the file on disk.
TEST_F(Lectura, AFileThatChangesSizeWhileReadIsIncomplete) {
    Configurar({.pagoNo = 1, .unAsientoNo = 1});
    const std::string dos = Fichero({Ejemplo(), Ejemplo("081234567891")});
    struct Caso {
        const char* nombre;
        std::function<void()> cambio;
        int lineas;
        const char* ahora;
    } casos[] = {
        {"añadido", [&] { std::ofstream(Ruta(), std::ios::app) << Registro(Ejemplo()); }, 8,
         "tenía 2048 bytes y ahora tiene 3072"},
        {"cortado", [&] { ::truncate(Ruta().c_str(), 1024); }, 4,
         "tenía 2048 bytes y ahora tiene 1024"},
    };
    for (const Caso& c : casos) {
        registro.avisos.clear();
        int registros = 0;
        s.progreso.alProcesar = [&] {
            if (++registros == 1) c.cambio();
        };
        s.Leer(dos, Ruta());
        // The callback refers to variables of this turn of the loop, so it must not remain set
        // once they are gone.
        s.progreso.alProcesar = nullptr;
        EXPECT_EQ(P().Estado(), EstadoLectura::Fallida) << c.nombre;
        EXPECT_EQ(Rejilla(P(), Conjunto::Nominas).RecordCount(), c.lineas) << c.nombre;
        // No closing bank line: the single payment entry is not finished.
        EXPECT_EQ(Rejilla(P(), Conjunto::PagoNomina).RecordCount(), c.lineas / 4) << c.nombre;
        EXPECT_THAT(registro.avisos,
                    ElementsAre(AllOf(HasSubstr("ha cambiado de tamaño mientras se leía"),
                                      HasSubstr(c.ahora), HasSubstr("no se puede confirmar"))))
            << c.nombre;
    }
}

// Opening a named pipe for reading waits until somebody opens it for writing, and /dev/zero has no
// end, so the kind of file has to be checked before it is opened or read. Otherwise this test
// would hang and not fail.
TEST_F(Lectura, WhatIsNoRegularFileIsRefusedWithoutWaiting) {
    Configurar({});
    const std::string tuberia = base_->Carpeta() + "/tuberia";
    ASSERT_EQ(::mkfifo(tuberia.c_str(), 0600), 0);
    struct Caso {
        std::string ruta;
        const char* clase;
    } casos[] = {
        {tuberia, "es una tubería con nombre, no un fichero"},
        {"/dev/zero", "es un dispositivo, no un fichero"},
        {base_->Carpeta(), "es una carpeta, no un fichero"},
    };
    for (const Caso& c : casos) {
        // A good reading comes first so that there are lines to lose; the refused path must leave
        // the set empty.
        Leer({Ejemplo()});
        ASSERT_GT(Rejilla(P(), Conjunto::Nominas).RecordCount(), 0);
        registro.avisos.clear();
        s.elecciones.ruta = c.ruta;
        // The reading is started directly with the chosen path, since going through Leer would
        // first put a data file in place.
        P().LeerFicheroNominas(s.elecciones);
        EXPECT_EQ(P().Estado(), EstadoLectura::Fallida) << c.ruta;
        EXPECT_EQ(Rejilla(P(), Conjunto::Nominas).RecordCount(), 0) << c.ruta;
        EXPECT_THAT(registro.avisos,
                    ElementsAre(std::string("La ruta del fichero de datos ") + c.clase +
                                ". Revise la ruta y nombre del fichero."))
            << c.ruta;
    }
    ::unlink(tuberia.c_str());
}

// A missing file has its own state, apart from a failed reading, but it clears the preview just
// the same. If old lines stayed on screen they could be taken for those of the new path.
TEST_F(Lectura, MissingFileEmptiesAnEarlierPreview) {
    Configurar({.pagoNo = 1});
    Leer({Ejemplo()});
    ASSERT_GT(Rejilla(P(), Conjunto::Nominas).RecordCount(), 0);
    s.elecciones.ruta = base_->Carpeta() + "/no-existe.dat";
    P().LeerFicheroNominas(s.elecciones);
    EXPECT_EQ(P().Estado(), EstadoLectura::NoEncontrado);
    EXPECT_THAT(registro.avisos,
                ElementsAre("El fichero de datos no Existe. Revise la ruta y nombre del fichero."));
    // The casts give the braced list a single element type, so one loop can check the four sets.
    for (platform::data::DataSet* ds :
         {static_cast<platform::data::DataSet*>(&Rejilla(P(), Conjunto::Nominas)),
          static_cast<platform::data::DataSet*>(&Rejilla(P(), Conjunto::SSocial)),
          static_cast<platform::data::DataSet*>(&Rejilla(P(), Conjunto::PagoNomina)),
          static_cast<platform::data::DataSet*>(&Rejilla(P(), Conjunto::PagoSSocial))})
        EXPECT_EQ(ds->RecordCount(), 0) << ds->Name;
}

TEST_F(Lectura, ReadOnlyFileIsRead) {
    Configurar({});
    const std::string ruta = base_->Carpeta() + "/solo-lectura.dat";
    EscribirFichero(ruta, Fichero({Ejemplo()}));
    // With mode 0444 an attempt to open the file for writing as well would be denied to an
    // ordinary user, so the reading has to ask for read access alone.
    chmod(ruta.c_str(), 0444);
    s.elecciones.ruta = ruta;
    P().LeerFicheroNominas(s.elecciones);
    EXPECT_EQ(Rejilla(P(), Conjunto::Nominas).RecordCount(), 4);
    EXPECT_EQ(P().Estado(), EstadoLectura::Terminada);
}

// Compares a session that has already read another file with a new one that reads just the second.
// Entry numbers, totals and the running sum of the single payment entry all have to start again; a
// leftover of any of them would show in the dumps or in the totals.
TEST_F(Lectura, TwoReadingsInARowEqualOneReadingOfTheSecondFile) {
    Configurar({.pagoNo = 1, .pagoSS = 1, .unAsientoNo = 1});
    const std::string primero = Fichero({Ejemplo(), Ejemplo("081234567891"), Ejemplo()});
    const std::string segundo = Fichero({Ejemplo("081234567891")});
    s.Leer(primero, Ruta());
    s.Leer(segundo, Ruta());
    std::vector<std::vector<std::string>> despues = {
        Volcado(Rejilla(P(), Conjunto::Nominas)), Volcado(Rejilla(P(), Conjunto::SSocial)),
        Volcado(Rejilla(P(), Conjunto::PagoNomina)), Volcado(Rejilla(P(), Conjunto::PagoSSocial))};
    // The figures are taken now as one sum because they are compared later with the same sum from
    // the other session.
    const double totales = P().Totales(Conjunto::Nominas).debe +
                           P().Totales(Conjunto::PagoNomina).haber +
                           P().Totales(Conjunto::PagoSSocial).debe;

    Sesion otra(base_->Ruta());
    otra.Leer(segundo, Ruta());
    EXPECT_EQ(despues[0], Volcado(Rejilla(*otra.proceso, Conjunto::Nominas)));
    EXPECT_EQ(despues[1], Volcado(Rejilla(*otra.proceso, Conjunto::SSocial)));
    EXPECT_EQ(despues[2], Volcado(Rejilla(*otra.proceso, Conjunto::PagoNomina)));
    EXPECT_EQ(despues[3], Volcado(Rejilla(*otra.proceso, Conjunto::PagoSSocial)));
    EXPECT_DOUBLE_EQ(totales, otra.proceso->Totales(Conjunto::Nominas).debe +
                                  otra.proceso->Totales(Conjunto::PagoNomina).haber +
                                  otra.proceso->Totales(Conjunto::PagoSSocial).debe);
}

// Each account's name is asked once per reading, each payslip's employee once (the single
// account once for the file), and every reading asks anew.
TEST_F(Lectura, TheLedgerIsAskedOncePerAnswerAndEachReadingSeesItAsItIsThen) {
    Configurar({});
    Leer({Ejemplo()});
    const long una = P().SentenciasLectura();
    EXPECT_GT(una, 0);
    // The same payslip twice asks only for its employee again.
    Leer({Ejemplo(), Ejemplo()});
    // The accounts are the same for both payslips and their names are already known, so the second
    // one adds a single statement, the search for its employee.
    EXPECT_EQ(P().SentenciasLectura(), una + 1);
    base_->Ejecutar(
        {"UPDATE CUENTASAUXILIARES SET NOMBRE_CTA = 'RETENCIONES' WHERE CODIGO_CTA = '475100000'"});
    Leer({Ejemplo()});
    // The name is restored straight after the reading and before the checks. The lines are already
    // built, so they still show the name as it was during the reading.
    base_->Ejecutar(
        {"UPDATE CUENTASAUXILIARES SET NOMBRE_CTA = 'HP RETENCIONES' WHERE "
         "CODIGO_CTA = '475100000'"});
    EXPECT_EQ(P().SentenciasLectura(), una);
    EXPECT_EQ(En(Rejilla(P(), Conjunto::Nominas), 3).FieldByName("NOMBRE_CTA").AsString(),
              "RETENCIONES");
}

// The stop is asked for while the second record is being reported. Its lines are kept, the third
// record is not started, and the single payment entry is left without its bank line because the
// sum is not final. The state differs from a failure, but the reading does not count as complete
// either.
TEST_F(Lectura, AStopAfterRecordKKeepsItsLinesAndNoBankLines) {
    Configurar({.pagoNo = 1, .unAsientoNo = 1});
    int registros = 0;
    s.progreso.alProcesar = [&] {
        if (++registros == 2) s.progreso.Detener();
    };
    Leer({Ejemplo(), Ejemplo("081234567891"), Ejemplo()});
    EXPECT_EQ(P().Estado(), EstadoLectura::Detenida);
    EXPECT_FALSE(P().LecturaCompleta());
    EXPECT_EQ(Rejilla(P(), Conjunto::Nominas).RecordCount(), 8);
    EXPECT_THAT(Lineas(Rejilla(P(), Conjunto::PagoNomina)),
                ElementsAre("1|465000001|D|786.50|0.00|3|1", "2|465000002|D|786.50|0.00|3|1"));
    EXPECT_EQ(s.progreso.pasadas, 2);
    EXPECT_FALSE(s.progreso.visible);
}

// The callback stands for a user who presses a button while messages are being pumped. A second
// reading inside the first must do nothing and a confirm must be refused, as either would work on
// half-built sets. The count of 2 shows that the inner calls processed no records.
TEST_F(Lectura, AReadingNeverStartsInsideAReading) {
    Configurar({});
    int dentro = 0;
    s.progreso.alProcesar = [&] {
        ++dentro;
        P().LeerFicheroNominas(s.elecciones);
        EXPECT_TRUE(P().EnEjecucion());
        EXPECT_FALSE(P().Confirmar(s.elecciones));
    };
    Leer({Ejemplo(), Ejemplo("081234567891")});
    EXPECT_EQ(dentro, 2);
    EXPECT_EQ(Rejilla(P(), Conjunto::Nominas).RecordCount(), 8);
    EXPECT_FALSE(P().EnEjecucion());
}

// The choices change while the first record is being reported, so the second is built afterwards.
// Its month and date must still be those in force when the reading began, or one file would give
// entries with two different dates.
TEST_F(Lectura, ChoicesChangedDuringAReadingDoNotReachIt) {
    Configurar({});
    s.progreso.alProcesar = [&] {
        s.elecciones.mes = "ABRIL";
        s.elecciones.fechaNominas = DateTime::FromYmd(2026, 4, 30);
    };
    Leer({Ejemplo(), Ejemplo("081234567891")});
    for (auto& ds = Rejilla(P(), Conjunto::Nominas); !ds.Eof(); ds.Next()) {
        EXPECT_THAT(ds.FieldByName("CONCEPTONOMBRE_DIA").AsString(), HasSubstr("MARZO("));
        EXPECT_EQ(ds.FieldByName("FECHAASIENTO_DIA").AsDateTime().DateText(), "2026-03-31");
    }
}

TEST_F(Lectura, LoadingMessageAndOnePumpPerRecord) {
    Configurar({});
    Leer({Ejemplo(), Ejemplo("081234567891")});
    EXPECT_THAT(s.progreso.mensajes, ElementsAre("\t\nCargando Cuenta: 640000001 - EMPLEADO UNO",
                                                 "\t\nCargando Cuenta: 640000002 - EMPLEADO DOS"));
    EXPECT_EQ(s.progreso.pasadas, 2);
}

TEST_F(Lectura, PreviewChecks) {
    Configurar({.pagoNo = 1, .pagoSS = 1});
    EscribirFichero(Ruta(), Fichero({Ejemplo()}));
    s.elecciones.ruta = Ruta();
    // Opening text shared by the notices about general data; each missing item is added as one
    // more line. The notices are compared whole, so line breaks and item order count too.
    const std::string fijos =
        "Compruebe que tiene configurados todos los datos: \t\nDiaro de traspaso, Mes de la "
        "nomina, y ruta del "
        "fichero.\t\nY en las pestañas Nominas y S.Social compruebe las fecha del "
        "Asiento.\t\nFalta:";
    // Each case spoils part of a valid set of choices. Problems with the general data are gathered
    // in one notice, while each payment tab gives its own, social security before net pay. A month
    // made of blanks counts as empty, and an unknown journal code is reported differently from a
    // missing one.
    struct Caso {
        const char* nombre;
        std::function<void(Elecciones&)> cambio;
        std::vector<std::string> avisos;
    } casos[] = {
        {"sin diario",
         [](Elecciones& e) { e.codigoDiario.clear(); },
         {fijos + "\t\n  - Diario de traspaso"}},
        {"diario desconocido",
         [](Elecciones& e) {
             e.codigoDiario = "ZZ";
             e.idTipoDiario = 0;
         },
         {fijos + "\t\n  - Diario de traspaso: no hay ningún diario con el código ZZ"}},
        {"mes vacío", [](Elecciones& e) { e.mes = " "; }, {fijos + "\t\n  - Mes de la nomina"}},
        {"sin ruta", [](Elecciones& e) { e.ruta.clear(); }, {fijos + "\t\n  - Ruta del fichero"}},
        {"sin fecha de nóminas",
         [](Elecciones& e) { e.fechaNominas.reset(); },
         {fijos + "\t\n  - Fecha del Asiento de la pestaña Nominas"}},
        {"sin mes ni fecha de S. Social",
         [](Elecciones& e) {
             e.mes.clear();
             e.fechaSSocial.reset();
         },
         {fijos + "\t\n  - Mes de la nomina\t\n  - Fecha del Asiento de la pestaña S. Social"}},
        {"sin fechas de pago",
         [](Elecciones& e) {
             e.fechaPagoNomina.reset();
             e.fechaPagoSSocial.reset();
         },
         {"Compruebe los datos de la pestaña Pago S.Social.\t\nFalta:\t\n  - Fecha del Asiento "
          "de la pestaña Pago S.Social",
          "Compruebe los datos de la pestaña Pago Nomina.\t\nFalta:\t\n  - Fecha del Asiento de "
          "la pestaña Pago Nominas"}},
        {"todo en orden", [](Elecciones&) {}, {}},
    };
    for (const Caso& c : casos) {
        // The choices are saved here and restored at the end of the turn, so that the damage done
        // by one case does not reach the next.
        Elecciones antes = s.elecciones;
        c.cambio(s.elecciones);
        registro.avisos.clear();
        P().CargarConfiguracion();
        const bool leido = static_cast<bool>(P().Previsualizar(s.elecciones));
        EXPECT_EQ(leido, c.avisos.empty()) << c.nombre;
        EXPECT_EQ(registro.avisos, c.avisos) << c.nombre;
        if (leido) {
            EXPECT_EQ(Rejilla(P(), Conjunto::Nominas).RecordCount(), 4) << c.nombre;
        }
        EXPECT_FALSE(P().EnEjecucion());
        s.elecciones = antes;
    }
    // Missing concept codes of the accrual and social security, and a payment bank account.
    base_->Ejecutar(
        {"UPDATE EMPRESAS SET NOMINA_CODCONCEPNO_EMP = NULL, "
         "NOMINA_CODCONCEPSS_EMP = ''"});
    P().CargarConfiguracion();
    registro.avisos.clear();
    EXPECT_FALSE(P().Previsualizar(s.elecciones));
    EXPECT_EQ(registro.avisos, std::vector<std::string>{
                                   fijos + "\t\n  - Concepto de las Nominas (Selección Datos)"
                                           "\t\n  - Concepto de la S. Social (Selección Datos)"});
    base_->Ejecutar(
        {"UPDATE EMPRESAS SET NOMINA_CODCONCEPNO_EMP = 'N01', "
         "NOMINA_CODCONCEPSS_EMP = 'S01', NOMINA_CTABANCONO_EMP = NULL"});
    P().CargarConfiguracion();
    registro.avisos.clear();
    EXPECT_FALSE(P().Previsualizar(s.elecciones));
    EXPECT_EQ(registro.avisos,
              std::vector<std::string>{"Compruebe los datos de la pestaña Pago Nomina.\t\nFalta:"
                                       "\t\n  - Cuenta del banco del Pago Nominas (Selección "
                                       "Datos)"});
    // The bank account goes back to its value because later tests pay from the same company row.
    base_->Ejecutar({"UPDATE EMPRESAS SET NOMINA_CTABANCONO_EMP = '572000001'"});
}

// The number of decimals rounds every amount posted: without a valid one nothing is read.
TEST_F(Lectura, PreviewRefusesACompanyWithoutAValidNumberOfDecimals) {
    Configurar({});
    EscribirFichero(Ruta(), Fichero({Ejemplo()}));
    s.elecciones.ruta = Ruta();
    struct Caso {
        const char* valor;
        const char* aviso;
    } casos[] = {
        {"NULL", "El número de decimales de la empresa (NUMDECIMALES_EMP) no tiene valor."},
        {"-5", "El número de decimales de la empresa (NUMDECIMALES_EMP) vale -5."},
        {"5", "El número de decimales de la empresa (NUMDECIMALES_EMP) vale 5."},
        {"30000", "El número de decimales de la empresa (NUMDECIMALES_EMP) vale 30000."},
        {"4", nullptr},
        {"0", nullptr},
        {"2", nullptr},
    };
    for (const Caso& c : casos) {
        base_->Ejecutar({std::string("UPDATE EMPRESAS SET NUMDECIMALES_EMP = ") + c.valor});
        // The set is closed before each preview so that the lines counted afterwards can only come
        // from this one.
        Rejilla(P(), Conjunto::Nominas).Close();
        registro.avisos.clear();
        P().CargarConfiguracion();
        const bool leido = static_cast<bool>(P().Previsualizar(s.elecciones));
        EXPECT_EQ(leido, c.aviso == nullptr) << c.valor;
        if (c.aviso) {
            EXPECT_THAT(registro.avisos,
                        ElementsAre(AllOf(StartsWith(c.aviso), HasSubstr("entre 0 y 4"))))
                << c.valor;
            EXPECT_EQ(Rejilla(P(), Conjunto::Nominas).RecordCount(), 0) << c.valor;
        } else {
            // With 0 decimals the credits 63.50, 150.00 and 786.50 become 64, 150 and 787, which
            // add up to 1001 against a debit of 1000. The preview is still built in full, and the
            // difference is reported as a notice.
            EXPECT_EQ(Rejilla(P(), Conjunto::Nominas).RecordCount(), 4) << c.valor;
            // Whole units round the example's credits apart from its debit.
            if (std::string(c.valor) == "0")
                EXPECT_THAT(registro.avisos, ElementsAre(StartsWith("Asientos descuadrados")));
            else
                EXPECT_THAT(registro.avisos, IsEmpty()) << c.valor;
            EXPECT_EQ(D().NumDecimales, std::stoi(c.valor));
        }
    }
}

// The column changes after the session has been opened, so the value used must come from loading
// the settings again just before the preview.
TEST_F(Lectura, SettingsAreReadFromTheCompanyRowAtTheMomentOfUse) {
    Configurar({.dietas = 1});
    EscribirFichero(Ruta(), Fichero({Ejemplo()}));
    s.elecciones.ruta = Ruta();
    base_->Ejecutar({"UPDATE EMPRESAS SET NOMINA_DIETASIRPF_EMP = NULL"});
    P().CargarConfiguracion();
    EXPECT_TRUE(P().Previsualizar(s.elecciones));
    // No value reads as 0: the exempt line is built.
    EXPECT_EQ(Lineas(Rejilla(P(), Conjunto::Nominas))[1], "2|640900000|D|100.00|0.00|1|1");
}

// The host may keep the social-security number as a number; either way the employee is found,
// with or without leading zeros.
TEST(LecturaNumeroSSocial, FoundWhateverTheColumnType) {
    const std::vector<std::string> numeros = {
        "UPDATE TABLAIRPF SET NUMEROSSOCIAL_IRPF = 281234567890 WHERE IDTABLAIRPF_IRPF = 1",
        "UPDATE TABLAIRPF SET NUMEROSSOCIAL_IRPF = 81234567891 WHERE IDTABLAIRPF_IRPF = 2"};
    // The column type is changed by dropping the column and adding it again. Its index has to go
    // first, and the new column starts without values, which is why the numeric cases fill it
    // again afterwards.
    auto columna = [](const char* tipo) {
        return std::vector<std::string>{
            "DROP INDEX IX_TABLAIRPF_NUMEROSSOCIAL",
            "ALTER TABLE TABLAIRPF DROP NUMEROSSOCIAL_IRPF",
            std::string("ALTER TABLE TABLAIRPF ADD NUMEROSSOCIAL_IRPF ") + tipo};
    };
    struct Caso {
        const char* nombre;
        std::vector<std::string> esquema, datos;
    } casos[] = {
        {"texto sin ceros",
         {},
         {"UPDATE TABLAIRPF SET NUMEROSSOCIAL_IRPF = '81234567891' WHERE IDTABLAIRPF_IRPF = 2"}},
        {"texto con ceros", {}, {}},
        {"número", columna("NUMERIC(15, 0)"), numeros},
        {"doble precisión", columna("DOUBLE PRECISION"), numeros},
    };
    for (const Caso& c : casos) {
        BaseDePruebas base("nss");
        base.Ejecutar(Libro());
        base.Ejecutar({SqlAjustes({})});
        if (!c.esquema.empty()) base.Ejecutar(c.esquema);
        if (!c.datos.empty()) base.Ejecutar(c.datos);
        RegistroAvisos registro;
        Sesion s(base.Ruta());
        s.Leer(Fichero({Ejemplo("081234567891"), Ejemplo(" 81234567891"), Ejemplo("281234567890")}),
               base.Carpeta() + "/n.dat");
        auto& n = Rejilla(*s.proceso, Conjunto::Nominas);
        ASSERT_EQ(n.RecordCount(), 12) << c.nombre;
        // At four lines per record, rows 1, 5 and 9 are the wage lines of the three records. The
        // first two belong to the employee with account 640000002.
        EXPECT_EQ(En(n, 1).FieldByName("CUENTA_DIA").AsString(), "640000002") << c.nombre;
        EXPECT_EQ(En(n, 5).FieldByName("CUENTA_DIA").AsString(), "640000002") << c.nombre;
        EXPECT_EQ(En(n, 9).FieldByName("CUENTA_DIA").AsString(), "640000001") << c.nombre;
        EXPECT_THAT(s.proceso->EmpleadosAusentes(), IsEmpty()) << c.nombre;
        EXPECT_THAT(registro.avisos, IsEmpty()) << c.nombre;
    }
}

}  // namespace
