// `nominas importar`: preview and confirm without a window, through its entry function; the
// other verbs of the `nominas` command through the program itself.
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <array>
#include <filesystem>

#include "Importar.h"
#include "test_importacion_ayudas.h"

using namespace prueba;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

// Checks a payroll import command by its exit code, by what it prints and by the rows it leaves in
// the database. The import verb runs in-process through ComandoImportar with both standard streams
// captured, while the other verbs run the built program through a shell. A fresh database and a
// two-payslip file are prepared for each import test, and a complete valid argument list is then
// extended or altered case by case. The tests that post go on to query DIARIO and RETENCIONESIRPF
// through the database path, so what counts is what was stored and not only what was reported.
struct Salida {
    int codigo;
    std::string out, err;
};

// Both captures start before the call and end when their text is fetched, so nothing the command
// prints leaks into the test log. GoogleTest allows one capture per stream at a time, so this
// helper must not be nested inside another capture.
Salida Importar(const std::vector<std::string>& args) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int codigo = ComandoImportar(args);
    Salida s{codigo, ::testing::internal::GetCapturedStdout(),
             ::testing::internal::GetCapturedStderr()};
    return s;
}

// Splits on the line feed and drops it. Text after the last line feed is not returned: "a\nb\n"
// gives two lines, but "a\nb" gives only "a". An output that lost its final line break would
// therefore show up as one line too few.
std::vector<std::string> Renglones(const std::string& texto) {
    std::vector<std::string> v;
    size_t ini = 0;
    for (size_t p; (p = texto.find('\n', ini)) != std::string::npos; ini = p + 1)
        v.push_back(texto.substr(ini, p - ini));
    return v;
}

class Comando : public ::testing::Test {
  protected:
    void SetUp() override {
        base = std::make_unique<BaseDePruebas>("comando");
        base->Ejecutar(Libro());
        // With these two settings the file gives lines in three of the four sets: 8 in Nominas, 4
        // in S. Social and 3 in Pago Nominas. Pago S.Social stays empty, and several tests below
        // rely on that.
        base->Ejecutar({SqlAjustes({.pagoNo = 1, .unAsientoNo = 1})});
        fichero = base->Carpeta() + "/nominas.dat";
        // Two payslips that differ in the social security number, the second being 081234567891.
        // Tests that need other input overwrite this same path, so the arguments from Args stay
        // valid.
        EscribirFichero(fichero, Fichero({Ejemplo(), Ejemplo("081234567891")}));
    }
    // Options come first as name and value pairs, and the extras go at the end. The command
    // refuses a repeated option, so an extra must not name one already listed here; to change such
    // a value a test edits the returned vector.
    std::vector<std::string> Args(std::vector<std::string> extra = {}) {
        std::vector<std::string> a = {"--base", base->Ruta(), "--fichero", fichero,   "--diario",
                                      "NOM",    "--mes",      "MARZO",     "--fecha", "2026-03-31"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    std::unique_ptr<BaseDePruebas> base;
    std::string fichero;
};

TEST_F(Comando, CsvPreviewOfTheFourSets) {
    // The social security date is one day earlier than the main date, so the rows show which of
    // the two each set uses: S. Social carries 2026-03-30 and the others 2026-03-31.
    Salida s = Importar(Args({"--csv", "--fecha-ss", "2026-03-30"}));
    EXPECT_EQ(s.codigo, 0) << s.err;
    auto r = Renglones(s.out);
    // One header and 15 lines make 16 rows: Nominas is at 1 to 8, S. Social at 9 to 12 and Pago
    // Nominas at 13 to 15. The check has to be fatal, because the fixed indexes below would
    // otherwise read past the end.
    ASSERT_EQ(r.size(), 1u + 8 + 4 + 3);
    EXPECT_EQ(r[0],
              "conjunto,Linea_Dia,FECHAASIENTO_DIA,CUENTA_DIA,CONCEPTOCODIGO_DIA,CONCEPTONOMBRE_"
              "DIA,DOCUMENTO_DIA,"
              "IMPORTEDEBE_DIA,IMPORTEHABER_DIA,CUENTACONTRAPARTIDA_DIA,DOCUMENTOENLAZADO_DIA,"
              "LINEAIVA_DIA,"
              "DEBEHABER_DIA,SOPOR_REPER_DIA,TIPOX_DIA,ID_TIPODIARIO_DIA,CODIGO_TDIA,NOMBRE_TDIA,"
              "NOMBRE_CTA,"
              "NUMASIENTOORIGINAL_DIA,NUMASIENTOREORDENADO_DIA,IDCUENTASAUXILIARES_CTA,COBRO_PAGO,"
              "COBRARVTOS,"
              "SERIE_LIVA,CODIGO_TCAR,CUENTABANCO,NUMEROSVTOS,CUENTA_IVA,FICHEROTRASPASO_DIA,"
              "ClaseIva,NUMERO_LIVA,"
              "IdAmortizacion,IdInmovilizado,TipoApunte,DocumentoCartera,SerieInterna,"
              "NumeroInterno,NUMEROSSOCIAL,"
              "BASERETENCION,CTAEXENTA,BASEEXENTA,PORCENTAJERETENCION,IMPORTERETENCION,CTASSOCIAL,"
              "IMPORTESSOCIAL,"
              "colorlinea");
    // The whole row is compared, so a column that is moved, added or dropped shows up here. The
    // withholding fields near the end agree with each other: 15.00 per cent of the base 1000.00 is
    // 150.00.
    EXPECT_EQ(
        r[1],
        "Nominas,1,2026-03-31,640000001,N01,NOMINA MARZO(EMPLEADO "
        "UNO),NOM2603,1000.00,0.00,465000001,R,,D,,0,,,,"
        "EMPLEADO "
        "UNO,1,1,0,,,,,,,,nominas.dat,,,,,,,,,281234567890,1000.00,,100.00,15.00,150.00,476000000,"
        "63.50,1");
    EXPECT_THAT(r[9], StartsWith("S. Social,1,2026-03-30,642000000,S01,SEG SOCIAL MARZO(EMPLEADO "
                                 "UNO),SS2603,300.00,0.00,"));
    EXPECT_THAT(r[13], StartsWith("Pago Nominas,1,2026-03-31,465000001,P01,"));
    // The bank line closes the single payment entry: two net amounts of 786.50 make 1573.00. The
    // parentheses are empty because the line stands for all the employees and not for one.
    EXPECT_THAT(
        r[15],
        StartsWith(
            "Pago Nominas,3,2026-03-31,572000001,P01,PAGO NOMINA MARZO(),PNOM2603,0.00,1573.00,"));
    // The short sets have no withholding fields: their columns stay empty up to colorlinea.
    EXPECT_THAT(r[15], HasSubstr(",nominas.dat,,,,,,,,,,,,,,,,,1"));
}

TEST_F(Comando, TablePreviewWithTotals) {
    Salida s = Importar(Args());
    EXPECT_EQ(s.codigo, 0) << s.err;
    EXPECT_THAT(s.out, HasSubstr("== Nominas =="));
    // The table prints the heading of this set although it has no lines, unlike the summary after
    // a confirm, which leaves an empty set out.
    EXPECT_THAT(s.out, HasSubstr("== Pago S.Social =="));
    EXPECT_THAT(s.out, HasSubstr("NOMINA MARZO(EMPLEADO DOS)"));
    // Two accruals of 1000.00 give 2.000,00 on each side. The amounts use a point for thousands
    // and a comma for decimals, whereas the CSV writes 1000.00.
    EXPECT_THAT(s.out, HasSubstr("Totales       2.000,00       2.000,00"));
    EXPECT_THAT(s.out, HasSubstr("Totales       1.573,00       1.573,00"));
}

// Code 1 goes with a file or database that cannot be read in full, and code 2 with an option value
// that is refused. An employee who is not in the ledger gives a notice on the error output but
// still ends with 0.
TEST_F(Comando, ExitCodes) {
    // The letter inside the second social security number makes the command skip that record,
    // while the first record of the same file is good.
    EscribirFichero(base->Carpeta() + "/malo.dat", Fichero({Ejemplo(), Ejemplo("28A234567890")}));
    EscribirFichero(base->Carpeta() + "/ausente.dat", Fichero({Ejemplo("555555555555")}));
    struct Caso {
        const char* nombre;
        std::vector<std::string> cambios;
        int codigo;
        const char* error;
    } casos[] = {
        {"fichero que no existe",
         {"--fichero", base->Carpeta() + "/no.dat"},
         1,
         "El fichero de datos no Existe."},
        {"registro omitido",
         {"--fichero", base->Carpeta() + "/malo.dat"},
         1,
         "Registro 2, Nº S.Social '28A234567890'"},
        {"empleado ausente",
         {"--fichero", base->Carpeta() + "/ausente.dat"},
         0,
         "Registro 1, Nº S.Social '555555555555'"},
        {"diario vacío", {"--diario", ""}, 2, "Compruebe que tiene configurados todos los datos"},
        {"diario desconocido", {"--diario", "XX"}, 2, "no existe el diario XX"},
        {"fecha mal escrita", {"--fecha", "31/03/2026"}, 2, "fecha no válida"},
        {"base que no existe",
         {"--base", base->Carpeta() + "/no.fdb"},
         1,
         "no se puede abrir la base de datos"},
    };
    for (const Caso& c : casos) {
        std::vector<std::string> args = Args();
        // Overwrites the value that follows the named option. An option missing from Args would be
        // passed over in silence and the case would run with the default arguments, so a new case
        // here may only name options that Args already gives.
        for (size_t i = 0; i + 1 < c.cambios.size(); i += 2)
            for (size_t j = 0; j + 1 < args.size(); ++j)
                if (args[j] == c.cambios[i]) args[j + 1] = c.cambios[i + 1];
        Salida s = Importar(args);
        EXPECT_EQ(s.codigo, c.codigo) << c.nombre << "\n" << s.err;
        EXPECT_THAT(s.err, HasSubstr(c.error)) << c.nombre;
    }
}

TEST_F(Comando, ConfirmPostsAndCountsPerSet) {
    Salida s = Importar(Args({"--confirmar", "--id-usuario", "9"}));
    EXPECT_EQ(s.codigo, 0) << s.err;
    EXPECT_THAT(
        s.out,
        HasSubstr(
            "Nominas: 8 contabilizadas, 0 ya en el diario (0 asientos), 0 omitidas, 0 fallidas\n"));
    EXPECT_THAT(s.out, HasSubstr("S. Social: 4 contabilizadas, 0 ya en el diario (0 asientos), 0 "
                                 "omitidas, 0 fallidas\n"));
    EXPECT_THAT(s.out, HasSubstr("Pago Nominas: 3 contabilizadas, 0 ya en el diario (0 asientos), "
                                 "0 omitidas, 0 fallidas\n"));
    EXPECT_THAT(s.out, Not(HasSubstr("Pago S.Social:")));
    EXPECT_THAT(s.err, HasSubstr("Proceso de Importación Nominas Terminado."));
    // The three sets add up to 8 + 4 + 3 = 15 rows. User 9 comes from the option, and the journal
    // type 3 is the one found for the code NOM.
    EXPECT_EQ(Filas(base->Ruta(),
                    "SELECT COUNT(*), MIN(ID_USUARIOALTA_DIA), MIN(ID_TIPODIARIO_DIA) FROM DIARIO"),
              std::vector<std::string>{"15|9|3"});
    // Only the wage line of each payslip brings a withholding row, so two payslips leave two rows
    // and not eight.
    EXPECT_EQ(Filas(base->Ruta(), "SELECT COUNT(*) FROM RETENCIONESIRPF"),
              std::vector<std::string>{"2"});

    // Run again, it posts nothing and counts every line as already in the journal.
    s = Importar(Args({"--confirmar", "--id-usuario", "9"}));
    // A second run that finds everything posted counts as a success, so repeating a confirm by
    // mistake neither fails nor doubles the journal.
    EXPECT_EQ(s.codigo, 0) << s.err;
    EXPECT_THAT(s.out, HasSubstr("Nominas: 0 contabilizadas, 8 ya en el diario (2 asientos), 0 "
                                 "omitidas, 0 fallidas\n"));
    EXPECT_THAT(s.out, HasSubstr("Pago Nominas: 0 contabilizadas, 3 ya en el diario (1 asiento), "
                                 "0 omitidas, 0 fallidas\n"));
    EXPECT_THAT(s.err, HasSubstr("no se contabiliza nada"));
    EXPECT_EQ(Filas(base->Ruta(), "SELECT COUNT(*) FROM DIARIO"), std::vector<std::string>{"15"});
}

TEST_F(Comando, AnIncompletePreviewIsNotPosted) {
    // The first record is good and could be posted alone, but one skipped record blocks the whole
    // file. A partial posting would leave the user to work out which employees are missing.
    EscribirFichero(fichero, Fichero({Ejemplo(), Ejemplo("28A234567890")}));
    Salida s = Importar(Args({"--confirmar"}));
    EXPECT_EQ(s.codigo, 1);
    EXPECT_THAT(s.err, HasSubstr("no se contabiliza nada"));
    EXPECT_EQ(Filas(base->Ruta(), "SELECT COUNT(*) FROM DIARIO"), std::vector<std::string>{"0"});
}

TEST_F(Comando, AFailedLineMakesTheConfirmFail) {
    // The constraint refuses only the bank account, which is the third and last line of the
    // payment entry. The two debit lines before it are undone as well, hence 3 failed lines and
    // none posted.
    base->Ejecutar(
        {"ALTER TABLE DIARIO ADD CONSTRAINT CK_PRUEBA CHECK (CUENTA_DIA <> '572000001')"});
    Salida s = Importar(Args({"--confirmar"}));
    EXPECT_EQ(s.codigo, 1);
    EXPECT_THAT(s.out, HasSubstr("Pago Nominas: 0 contabilizadas, 0 ya en el diario (0 asientos), "
                                 "0 omitidas, 3 fallidas\n"));
}

// An unbalanced payslip: refused without --aceptar-descuadres, posted as it stands with it, and
// once in the journal it no longer stops a run without the option.
TEST_F(Comando, UnbalancedEntriesNeedTheOptionUntilTheyAreInTheJournal) {
    Campos descuadrado = Ejemplo("081234567891");
    descuadrado.liquido = "0078600";  // 0,50 short of what balances the accrual
    EscribirFichero(fichero, Fichero({Ejemplo(), descuadrado}));
    Salida s = Importar(Args({"--confirmar"}));
    EXPECT_EQ(s.codigo, 1);
    EXPECT_THAT(s.err, HasSubstr("hay asientos descuadrados; no se contabiliza nada"));
    // The first payslip balances, yet it is not posted either: one unbalanced entry holds back the
    // whole run.
    EXPECT_EQ(Filas(base->Ruta(), "SELECT COUNT(*) FROM DIARIO"), std::vector<std::string>{"0"});

    s = Importar(Args({"--confirmar", "--aceptar-descuadres"}));
    EXPECT_EQ(s.codigo, 0) << s.err;
    EXPECT_THAT(s.err, HasSubstr("1 asiento descuadrado se ha contabilizado con su conformidad."));
    // Only the accrual lines are summed. Debits are 2000.00 and credits 2 x (150.00 + 63.50) +
    // 786.50 + 786.00 = 1999.50, so the journal keeps the difference of 0.50 and no line is
    // adjusted to hide it.
    EXPECT_EQ(Filas(base->Ruta(),
                    "SELECT SUM(IMPORTEDEBE_DIA) - SUM(IMPORTEHABER_DIA) FROM DIARIO "
                    "WHERE CONCEPTOCODIGO_DIA = 'N01'"),
              std::vector<std::string>{"0.5"});

    s = Importar(Args({"--confirmar"}));
    EXPECT_EQ(s.codigo, 0) << s.err;
    EXPECT_THAT(s.out, HasSubstr("Nominas: 0 contabilizadas, 8 ya en el diario (2 asientos)"));
}

// Every option value is read strictly: anything else ends with one line naming the option and
// exit code 2, and nothing reaches the database.
TEST_F(Comando, CommandLineValues) {
    // A list with an odd number of texts ends in an option that takes no value, such as
    // --aceptar-mes. An empty error goes with the cases that are accepted.
    struct Caso {
        std::vector<std::string> cambios;  // option and value, replaced or added
        int codigo;
        const char* error;
    } casos[] = {
        {{"--id-usuario", "1; DROP TABLE DIARIO"},
         2,
         "--id-usuario: se espera un número entero de 0 a 2147483647, no «1; DROP TABLE DIARIO»"},
        {{"--id-usuario", "2147483648"}, 2, "--id-usuario: se espera un número entero"},
        {{"--id-usuario", "99999999999999999999"}, 2, "--id-usuario: se espera un número entero"},
        {{"--id-usuario", "-1"}, 2, "--id-usuario: se espera un número entero"},
        {{"--id-usuario", " 7"}, 2, "--id-usuario: se espera un número entero"},
        {{"--id-usuario", ""}, 2, "--id-usuario: se espera un número entero"},
        {{"--fecha", "2026-02-30"}, 2, "--fecha: fecha no válida «2026-02-30»"},
        {{"--fecha", "2026-03-31x"}, 2, "--fecha: fecha no válida"},
        {{"--fecha", "2026-3-31"}, 2, "--fecha: fecha no válida"},
        {{"--fecha-ss", "1899-12-31"}, 2, "--fecha-ss: fecha no válida"},
        {{"--fecha-pago-ss", "2026-13-01"}, 2, "--fecha-pago-ss: fecha no válida"},
        {{"--diario", "NOMIN"}, 2, "--diario: el texto «NOMIN» tiene 5 caracteres y caben 4"},
        {{"--diario", "N\n"}, 2, "--diario: el texto «N\\x0A» tiene caracteres de control"},
        {{"--mes", "SEPTIEMBRE Y OCTUBRE Y"}, 2, "--mes: el texto"},
        {{"--mes", "MARZO ✓"},
         2,
         "--mes: el texto «MARZO ✓» tiene caracteres que no son de "
         "Windows-1252"},
        {{"--fichero", ""}, 2, "--fichero: la ruta está vacía"},
        {{"--base", std::string(5000, 'a')}, 2, "--base: la ruta tiene 5000 bytes"},
        {{"--fecha-ss", "--csv"}, 2, "--fecha-ss: falta su valor"},
        {{"--otra", "1"}, 2, "opción desconocida: --otra"},
        {{"--fecha", "2026-03-31", "--fecha", "2026-03-30"}, 2, "--fecha: opción repetida"},
        {{"--id-usuario", "2147483647", "--aceptar-descuadres"}, 0, ""},
        {{"--mes", "DICIEMBRE", "--diario", "NOM", "--aceptar-mes"}, 0, ""},
        {{"--mes", "DICIEMBRE"},
         2,
         "El mes elegido (DICIEMBRE) no coincide con la fecha de la nómina (31/03/2026) "
         "(--aceptar-mes lo acepta)"},
        {{"--fecha-ss", "2026-05-31"},
         2,
         "El mes elegido (MARZO) no coincide con la fecha de la Seguridad Social (31/05/2026) "
         "(--aceptar-mes lo acepta)"},
    };
    for (const Caso& c : casos) {
        std::vector<std::string> args = Args();
        for (size_t i = 0; i + 1 < c.cambios.size(); i += 2) {
            auto it = std::find(args.begin(), args.end(), c.cambios[i]);
            // A name given twice in a row within one case must reach the command twice, so the
            // second pair is appended and does not overwrite the first. For --fecha, pass 0
            // replaces the default value and pass 2 adds another pair. The test on i comes first
            // because i - 2 would wrap around at zero.
            const bool repetir = i >= 2 && c.cambios[i] == c.cambios[i - 2];
            if (it == args.end() || repetir)
                args.insert(args.end(), {c.cambios[i], c.cambios[i + 1]});
            else
                *(it + 1) = c.cambios[i + 1];
        }
        // The loop above takes whole pairs only. With three texts it stops after the first pair,
        // and the last one is added here as an option without a value.
        if (c.cambios.size() % 2) args.push_back(c.cambios.back());
        Salida s = Importar(args);
        EXPECT_EQ(s.codigo, c.codigo) << c.error << "\n" << s.err;
        if (c.codigo == 2) {
            EXPECT_THAT(s.err, StartsWith("nominas importar: "));
            // Exactly one line break, even when the refused value contains one: "N\n" is shown as
            // N\x0A, so a value cannot split the message.
            EXPECT_EQ(std::count(s.err.begin(), s.err.end(), '\n'), 1) << s.err;
            EXPECT_THAT(s.err, HasSubstr(c.error));
            // The text of an exception from std::stoi must not reach the user in place of the name
            // of the option.
            EXPECT_THAT(s.err, Not(HasSubstr("stoi")));
            EXPECT_EQ(s.out, "");
        }
    }
    EXPECT_EQ(Filas(base->Ruta(), "SELECT COUNT(*) FROM DIARIO"), std::vector<std::string>{"0"});
}

TEST_F(Comando, ACompanyWithoutAValidNumberOfDecimalsIsRefused) {
    // A missing, a negative and an excessive number of decimals are refused alike. The run stops
    // with code 2 before it prints a preview, since amounts could not be rounded without a usable
    // value.
    for (const char* valor : {"NULL", "-5", "30000"}) {
        base->Ejecutar({std::string("UPDATE EMPRESAS SET NUMDECIMALES_EMP = ") + valor});
        Salida s = Importar(Args({"--confirmar"}));
        EXPECT_EQ(s.codigo, 2) << valor;
        EXPECT_THAT(s.err, HasSubstr("El número de decimales de la empresa (NUMDECIMALES_EMP)"))
            << valor;
        EXPECT_EQ(s.out, "") << valor;
    }
    EXPECT_EQ(Filas(base->Ruta(), "SELECT COUNT(*) FROM DIARIO"), std::vector<std::string>{"0"});
}

TEST_F(Comando, RecordsFollowedByLineBreaksAreReadAndPostedWhereTheyLie) {
    // Taken before the file is replaced. Both runs read the same path, so the file name column is
    // equal and the two outputs can be compared byte for byte.
    const std::string plano = Importar(Args({"--csv"})).out;
    std::string crlf;
    for (const Campos& c : {Ejemplo(), Ejemplo("081234567891")}) crlf += Registro(c) + "\r\n";
    EscribirFichero(fichero, crlf);
    Salida s = Importar(Args({"--csv"}));
    EXPECT_EQ(s.codigo, 0) << s.err;
    EXPECT_EQ(s.out, plano);
    s = Importar(Args({"--confirmar"}));
    EXPECT_EQ(s.codigo, 0) << s.err;
    // Accruals 2000, social security 600 and payments 1573 add up to 4173 on each side.
    EXPECT_EQ(Filas(base->Ruta(),
                    "SELECT COUNT(*), SUM(IMPORTEDEBE_DIA), SUM(IMPORTEHABER_DIA) FROM DIARIO"),
              std::vector<std::string>{"15|4173|4173"});
}

// A file that fits no layout, or is no file, is reported; the command exits non-zero and posts
// nothing.
TEST_F(Comando, WhatCannotBeReadIsReportedAndNothingIsPosted) {
    const std::string dos = Fichero({Ejemplo(), Ejemplo("081234567891")});
    // Opening a named pipe for reading normally waits until somebody writes to it. Nobody does
    // here, so a command that opened it like a plain file would hang the test.
    const std::string tuberia = base->Carpeta() + "/tuberia";
    ASSERT_EQ(::mkfifo(tuberia.c_str(), 0600), 0);
    struct Caso {
        const char* nombre;
        std::string contenido, ruta;
        const char* aviso;
    } casos[] = {
        {"marca de texto delante", "\xEF\xBB\xBF" + dos, fichero,
         "empieza con una marca de codificación de texto de 3 bytes"},
        {"cola con datos", dos + "0000012345", fichero,
         "termina en un trozo de 10 bytes que no está en blanco"},
        {"tubería con nombre", "", tuberia, "es una tubería con nombre, no un fichero"},
    };
    for (const Caso& c : casos) {
        // The pipe is not written to: with no reader, opening it for writing would block as well.
        if (c.ruta == fichero) EscribirFichero(fichero, c.contenido);
        std::vector<std::string> args = Args({"--confirmar"});
        *(std::find(args.begin(), args.end(), "--fichero") + 1) = c.ruta;
        Salida s = Importar(args);
        EXPECT_EQ(s.codigo, 1) << c.nombre << "\n" << s.err;
        EXPECT_THAT(s.err, HasSubstr(c.aviso)) << c.nombre;
        EXPECT_THAT(s.err, HasSubstr("no se contabiliza nada")) << c.nombre;
    }
    EXPECT_EQ(Filas(base->Ruta(), "SELECT COUNT(*) FROM DIARIO"), std::vector<std::string>{"0"});
    EXPECT_EQ(Filas(base->Ruta(), "SELECT COUNT(*) FROM RETENCIONESIRPF"),
              std::vector<std::string>{"0"});
}

TEST_F(Comando, TheTablePrintsLongLineNumbersWhole) {
    Campos c = Ejemplo();
    // A net amount of 1.00 leaves each payslip unbalanced, since 150.00 + 63.50 + 1.00 is far from
    // 1000.00. A preview still ends with 0, because balance only decides whether a confirm may
    // post.
    c.liquido = "0000100";
    EscribirFichero(fichero, Fichero(std::vector<Campos>(1000, c)));
    Salida s = Importar(Args());
    EXPECT_EQ(s.codigo, 0) << s.err;
    // The single payment entry: 1000 debit lines and the bank line 1001.
    for (const char* linea : {"\n999 2026-03-31   465000001", "\n1000 2026-03-31   465000001",
                              "\n1001 2026-03-31   572000001"})
        EXPECT_NE(s.out.find(linea), std::string::npos) << linea;
}

struct Programa {
    // Stays at -1 when the shell could not be started, a value that no finished program returns.
    int codigo = -1;
    std::string salida;  // output and error output
};

// Runs the nominas program itself with these arguments.
Programa Nominas(const std::vector<std::string>& args) {
    // The password from the environment: the program must never stop to ask for it.
    std::string orden = std::string("ISC_PASSWORD=x ") + NOMINAS_BIN;
    for (const std::string& a : args) {
        orden += " '";
        // Each argument goes in single quotes, and a quote inside it closes the string, adds an
        // escaped quote and opens it again: it's becomes 'it'\''s'. An empty argument becomes ''
        // and is still passed on, which the empty --base case needs.
        for (char c : a) orden += c == '\'' ? std::string("'\\''") : std::string(1, c);
        orden += "'";
    }
    // Error output is merged into the one pipe that popen reads. Input comes from /dev/null, so a
    // program that tried to read an answer would get end of file at once.
    orden += " 2>&1 </dev/null";
    Programa p;
    FILE* f = ::popen(orden.c_str(), "r");
    if (!f) return p;
    std::array<char, 4096> buf;
    // Reads until end of file before closing, so that the program can write all its output and is
    // not cut off by a closed pipe.
    for (size_t n; (n = std::fread(buf.data(), 1, buf.size(), f)) > 0;)
        p.salida.append(buf.data(), n);
    const int estado = ::pclose(f);
    // Death by a signal is given as 128 plus its number, as shells do: an abort, signal 6, becomes
    // 134 and cannot be mistaken for the codes 1 and 2 that the tests expect.
    p.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : 128 + WTERMSIG(estado);
    return p;
}

TEST(ComandoNominas, OtherVerbsReadTheirValuesStrictly) {
    BaseDePruebas base("verbos");
    struct Caso {
        std::vector<std::string> args;
        const char* error;
    } casos[] = {
        {{"abrir", "--base", base.Ruta(), "--id-usuario", "1; DROP TABLE DIARIO"},
         "nominas abrir: --id-usuario: se espera un número entero de 0 a 2147483647"},
        {{"abrir", "--base", base.Ruta(), "--id-usuario", "3000000000"},
         "nominas abrir: --id-usuario: se espera un número entero"},
        {{"abrir", "--base", base.Ruta(), "--usuario", std::string(40, 'U')},
         "nominas abrir: --usuario: el texto"},
        {{"abrir", "--usuario", "ANA"}, "nominas abrir: falta --base"},
        {{"abrir", "--base"}, "nominas abrir: --base: falta su valor"},
        {{"demo", "--base", base.Carpeta() + "/d.fdb", "--empleados", "muchos"},
         "nominas demo: --empleados: se espera un número entero de 1 a 100000"},
        {{"demo", "--base", base.Carpeta() + "/d.fdb", "--empleados", "0"},
         "nominas demo: --empleados: se espera un número entero de 1 a 100000"},
        {{"demo", "--base", ""}, "nominas demo: --base: la ruta está vacía"},
        {{"importar", "--base", base.Ruta(), "--id-usuario", "99999999999"},
         "nominas importar: --id-usuario: se espera un número entero"},
        {{"otra"}, "nominas: orden desconocida: otra"},
    };
    for (const Caso& c : casos) {
        Programa p = Nominas(c.args);
        EXPECT_EQ(p.codigo, 2) << c.error << "\n" << p.salida;
        // The message must be the first thing in the merged output, so no banner or warning may
        // come before it.
        EXPECT_THAT(p.salida, StartsWith(c.error));
        EXPECT_EQ(std::count(p.salida.begin(), p.salida.end(), '\n'), 1) << p.salida;
    }
    // The demo cases with a wrong number of employees must be refused before the database file is
    // created, or a failed command would leave a file behind.
    EXPECT_FALSE(std::filesystem::exists(base.Carpeta() + "/d.fdb"));
}

// The host's call says nothing back: the command reads the company row as the module does and
// ends with one line when it cannot, never with an abort.
TEST(ComandoNominas, OpenEndsWithOneLineWhenTheCompanyRowCannotBeRead) {
    BaseDePruebas base("abrir");
    // The database still opens but the company row cannot be read in full, which separates this
    // failure from the failed connection tested below. Both end with code 1, as the arguments
    // themselves are valid.
    base.Ejecutar({"ALTER TABLE EMPRESAS DROP LOGOTIPO_EMP"});
    Programa p = Nominas({"abrir", "--base", base.Ruta()});
    EXPECT_EQ(p.codigo, 1) << p.salida;
    EXPECT_THAT(p.salida, StartsWith("nominas abrir: no se puede leer la ficha de la empresa de "));
    EXPECT_THAT(p.salida, HasSubstr("LOGOTIPO_EMP"));
    EXPECT_EQ(std::count(p.salida.begin(), p.salida.end(), '\n'), 1) << p.salida;

    p = Nominas({"abrir", "--base", base.Carpeta() + "/no-existe.fdb"});
    EXPECT_EQ(p.codigo, 1) << p.salida;
    EXPECT_THAT(p.salida, StartsWith("nominas abrir: no se puede conectar con "));
    EXPECT_EQ(std::count(p.salida.begin(), p.salida.end(), '\n'), 1) << p.salida;
}

}  // namespace
