// `nominas importar`: preview and confirm without a window, through its entry function.
#include "Importar.h"
#include "test_importacion_ayudas.h"

using namespace prueba;
using ::testing::HasSubstr;
using ::testing::Not;
using ::testing::StartsWith;

namespace {

struct Salida {
    int codigo;
    std::string out, err;
};

Salida Importar(const std::vector<std::string>& args) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int codigo = ComandoImportar(args);
    Salida s{codigo, ::testing::internal::GetCapturedStdout(),
             ::testing::internal::GetCapturedStderr()};
    return s;
}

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
        base->Ejecutar({SqlAjustes({.pagoNo = 1, .unAsientoNo = 1})});
        fichero = base->Carpeta() + "/nominas.dat";
        EscribirFichero(fichero, Fichero({Ejemplo(), Ejemplo("081234567891")}));
    }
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
    Salida s = Importar(Args({"--csv", "--fecha-ss", "2026-03-30"}));
    EXPECT_EQ(s.codigo, 0) << s.err;
    auto r = Renglones(s.out);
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
    EXPECT_EQ(
        r[1],
        "Nominas,1,2026-03-31,640000001,N01,NOMINA MARZO(EMPLEADO "
        "UNO),,1000.00,0.00,465000001,R,,D,,0,,,,"
        "EMPLEADO "
        "UNO,1,1,,,,,,,,,nominas.dat,,,,,,,,,281234567890,1000.00,,100.00,15.00,150.00,476000000,"
        "63.50,1");
    EXPECT_THAT(
        r[9],
        StartsWith(
            "S. Social,1,2026-03-30,642000000,S01,SEG SOCIAL MARZO(EMPLEADO UNO),,300.00,0.00,"));
    EXPECT_THAT(r[13], StartsWith("Pago Nominas,1,2026-03-31,465000001,P01,"));
    EXPECT_THAT(
        r[15],
        StartsWith("Pago Nominas,3,2026-03-31,572000001,P01,PAGO NOMINA MARZO(),,0.00,1573.00,"));
    // The short sets have no withholding fields: their columns stay empty up to colorlinea.
    EXPECT_THAT(r[15], HasSubstr(",nominas.dat,,,,,,,,,,,,,,,,,1"));
}

TEST_F(Comando, TablePreviewWithTotals) {
    Salida s = Importar(Args());
    EXPECT_EQ(s.codigo, 0) << s.err;
    EXPECT_THAT(s.out, HasSubstr("== Nominas =="));
    EXPECT_THAT(s.out, HasSubstr("== Pago S.Social =="));
    EXPECT_THAT(s.out, HasSubstr("NOMINA MARZO(EMPLEADO DOS)"));
    EXPECT_THAT(s.out, HasSubstr("Totales       2.000,00       2.000,00"));
    EXPECT_THAT(s.out, HasSubstr("Totales       1.573,00       1.573,00"));
}

TEST_F(Comando, ExitCodes) {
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
    EXPECT_THAT(s.out, HasSubstr("Nominas: 8 contabilizadas, 0 ya en el diario (0 asientos), 0 omitidas, 0 fallidas\n"));
    EXPECT_THAT(s.out, HasSubstr("S. Social: 4 contabilizadas, 0 ya en el diario (0 asientos), 0 omitidas, 0 fallidas\n"));
    EXPECT_THAT(s.out, HasSubstr("Pago Nominas: 3 contabilizadas, 0 ya en el diario (0 asientos), 0 omitidas, 0 fallidas\n"));
    EXPECT_THAT(s.out, Not(HasSubstr("Pago S.Social:")));
    EXPECT_THAT(s.err, HasSubstr("Proceso de Importación Nominas Terminado."));
    EXPECT_EQ(Filas(base->Ruta(),
                    "SELECT COUNT(*), MIN(ID_USUARIOALTA_DIA), MIN(ID_TIPODIARIO_DIA) FROM DIARIO"),
              std::vector<std::string>{"15|9|3"});
    EXPECT_EQ(Filas(base->Ruta(), "SELECT COUNT(*) FROM RETENCIONESIRPF"),
              std::vector<std::string>{"2"});
}

TEST_F(Comando, AnIncompletePreviewIsNotPosted) {
    EscribirFichero(fichero, Fichero({Ejemplo(), Ejemplo("28A234567890")}));
    Salida s = Importar(Args({"--confirmar"}));
    EXPECT_EQ(s.codigo, 1);
    EXPECT_THAT(s.err, HasSubstr("no se contabiliza nada"));
    EXPECT_EQ(Filas(base->Ruta(), "SELECT COUNT(*) FROM DIARIO"), std::vector<std::string>{"0"});
}

TEST_F(Comando, AFailedLineMakesTheConfirmFail) {
    base->Ejecutar(
        {"ALTER TABLE DIARIO ADD CONSTRAINT CK_PRUEBA CHECK (CUENTA_DIA <> '572000001')"});
    Salida s = Importar(Args({"--confirmar"}));
    EXPECT_EQ(s.codigo, 1);
    EXPECT_THAT(s.out, HasSubstr("Pago Nominas: 0 contabilizadas, 0 ya en el diario (0 asientos), 0 omitidas, 3 fallidas\n"));
}

}  // namespace
