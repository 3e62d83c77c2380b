// The control sheet of an import (`nominas importar|anular --informe --informe-csv`): its
// figures against what the books hold after the run, its CSV, and its PDF read back as text.
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>

#include "Importar.h"
#include "platform/text/Formato.h"
#include "support/EmpresaHuesped.h"
#include "test_importacion_ayudas.h"

using namespace prueba;
using ::testing::HasSubstr;
using ::testing::Not;

namespace {

struct Salida {
    int codigo;
    std::string out, err;
};

Salida Ejecutar(int (*comando)(const std::vector<std::string>&),
                const std::vector<std::string>& args) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int codigo = comando(args);
    Salida s{codigo, ::testing::internal::GetCapturedStdout(),
             ::testing::internal::GetCapturedStderr()};
    return s;
}

std::string Leer(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string Salida(const std::string& orden) {
    std::string r;
    if (FILE* p = ::popen(orden.c_str(), "r")) {
        char b[4096];
        for (size_t n; (n = std::fread(b, 1, sizeof b, p)) > 0;) r.append(b, n);
        ::pclose(p);
    }
    return r;
}

std::string TextoPdf(const std::string& ruta) {
    return Salida("pdftotext -layout '" + ruta + "' -");
}

using Tabla = std::vector<std::vector<std::string>>;

// The CSV's tables by name; each with its header line first.
std::map<std::string, Tabla> Tablas(std::string csv) {
    EXPECT_EQ(csv.substr(0, 3), "\xEF\xBB\xBF");
    csv.erase(0, 3);
    std::map<std::string, Tabla> r;
    std::string nombre;
    size_t ini = 0;
    for (size_t p; (p = csv.find('\n', ini)) != std::string::npos; ini = p + 1) {
        const std::string l = csv.substr(ini, p - ini);
        if (l.empty()) {
            nombre.clear();
            continue;
        }
        if (nombre.empty()) {
            nombre = l;
            r[nombre];
            continue;
        }
        std::vector<std::string> campos{""};
        bool comillas = false;
        for (char c : l) {
            if (c == '"')
                comillas = !comillas;
            else if (c == ';' && !comillas)
                campos.emplace_back();
            else
                campos.back() += c;
        }
        r[nombre].push_back(campos);
    }
    return r;
}

long long Cent(std::string s) {
    for (char& c : s)
        if (c == ',') c = '.';
    return s.empty() ? 0 : std::llround(std::stod(s) * 100);
}

// The rows of a table whose first field is `clave`.
const std::vector<std::string>* Fila(const Tabla& t, const std::string& clave) {
    for (size_t i = 1; i < t.size(); ++i)
        if (t[i][0] == clave) return &t[i];
    return nullptr;
}

const char* const kConjuntos[][2] = {
    {"NOM", "Nominas"}, {"SS", "S. Social"}, {"PNOM", "Pago Nominas"}, {"PSS", "Pago S.Social"}};

std::string NombreConjunto(const std::string& documento) {
    for (const auto& [prefijo, nombre] : kConjuntos)
        if (documento.rfind(std::string(prefijo) + "26", 0) == 0) return nombre;
    return {};
}

class Hoja : public ::testing::Test {
  protected:
    void SetUp() override {
        base = std::make_unique<BaseDePruebas>("hoja");
        base->Ejecutar(Libro());
        base->Ejecutar({SqlAjustes({.pagoNo = 1, .pagoSS = 1, .unAsientoNo = 1}),
                        "UPDATE EMPRESAS SET NOMBREFISCAL_EMP = 'N\xD3MINAS DE PRUEBA, S.L.', "
                        "DNI_EMP = 'B12345678'"});
        fichero = base->Carpeta() + "/nominas.dat";
        db = base->Ruta();
        pdf = base->Carpeta() + "/control.pdf";
        csv = base->Carpeta() + "/control.csv";
    }
    std::vector<std::string> Args(std::vector<std::string> extra = {}) {
        std::vector<std::string> a = {"--base", base->Ruta(), "--fichero", fichero,   "--diario",
                                      "NOM",    "--mes",      "MARZO",     "--fecha", "2026-03-31"};
        a.insert(a.end(), extra.begin(), extra.end());
        return a;
    }
    // The sheet's per-set and per-account figures against the journal lines the SQL selects,
    // in the CSV and in the PDF's text.
    void ComoElDiario(const std::string& donde, const std::map<std::string, Tabla>& t,
                      const std::string& texto) {
        int filas = 0;
        for (const auto& f : BaseDePruebas::Consultar(db,
                                                      "SELECT CUENTA_DIA, SUM(IMPORTEDEBE_DIA), "
                                                      "SUM(IMPORTEHABER_DIA) FROM DIARIO " +
                                                          donde + " GROUP BY CUENTA_DIA")) {
            const std::string cuenta = f[0].substr(0, f[0].find_last_not_of(' ') + 1);
            SCOPED_TRACE(cuenta);
            const auto* c = Fila(t.at("cuentas"), cuenta);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(Cent((*c)[2]), Cent(f[1]));
            EXPECT_EQ(Cent((*c)[3]), Cent(f[2]));
            // The PDF's line of the account carries the same figures.
            const size_t p = texto.find("\n  " + cuenta + " ");
            ASSERT_NE(p, std::string::npos);
            const std::string linea = texto.substr(p + 1, texto.find('\n', p + 1) - p - 1);
            EXPECT_THAT(linea, HasSubstr(formato::Importe(std::stod(f[1]), 2)));
            EXPECT_THAT(linea, HasSubstr(formato::Importe(std::stod(f[2]), 2)));
            ++filas;
        }
        EXPECT_EQ(filas + 1, static_cast<int>(t.at("cuentas").size()));
        std::map<std::string, std::vector<long long>> conjuntos;
        for (const auto& f : BaseDePruebas::Consultar(
                 db,
                 "SELECT D.DOCUMENTO_DIA, D.IMPORTEDEBE_DIA, D.IMPORTEHABER_DIA, "
                 "D.NUMASIENTOREORDENADO_DIA, O.DOCUMENTO_DIA FROM DIARIO D LEFT JOIN DIARIO O ON "
                 "D.DOCUMENTO_DIA = 'AN' || O.IDDIARIO_DIA " +
                     (donde.empty() ? std::string() : "WHERE D." + donde.substr(6)))) {
            const std::string nombre = NombreConjunto(f[4].empty() ? f[0] : f[4]);
            auto& v = conjuntos[nombre];
            if (v.empty()) v = {0, 0, 0, LLONG_MAX, LLONG_MIN};
            v[0] += 1;
            v[1] += Cent(f[1]);
            v[2] += Cent(f[2]);
            v[3] = std::min(v[3], std::stoll(f[3]));
            v[4] = std::max(v[4], std::stoll(f[3]));
        }
        for (const auto& [nombre, v] : conjuntos) {
            SCOPED_TRACE(nombre);
            const auto* c = Fila(t.at("conjuntos"), nombre);
            ASSERT_NE(c, nullptr);
            EXPECT_EQ(std::stoll((*c)[2]), v[0]);
            EXPECT_EQ(Cent((*c)[3]), v[1]);
            EXPECT_EQ(Cent((*c)[4]), v[2]);
            EXPECT_EQ(std::stoll((*c)[5]), v[3]);
            EXPECT_EQ(std::stoll((*c)[6]), v[4]);
        }
    }
    std::unique_ptr<BaseDePruebas> base;
    std::string db;  // the database the SQL reads
    std::string fichero, pdf, csv;
};

// Two employees of the ledger and one it does not have, posted with the payment entries that
// the missing account unbalances: the sheet says who and what did not go in, its figures are the
// journal's and the book's, and the checks that the missing employee breaks say by how much.
TEST_F(Hoja, PostingSheetHoldsWhatTheBooksHoldAndWhatDidNotGoIn) {
    EscribirFichero(fichero,
                    Fichero({Ejemplo(), Ejemplo("081234567891"), Ejemplo("123123123123")}));
    const struct Salida s = Ejecutar(
        ComandoImportar,
        Args({"--confirmar", "--aceptar-descuadres", "--informe", pdf, "--informe-csv", csv}));
    EXPECT_EQ(s.codigo, 1) << s.err;
    EXPECT_THAT(s.err, HasSubstr("la hoja de control no cuadra"));
    const auto t = Tablas(Leer(csv));
    const std::string texto = TextoPdf(pdf);
    ComoElDiario("", t, texto);

    const auto libro = BaseDePruebas::Consultar(
        base->Ruta(), "SELECT SUM(IMPORTERETENCION_IRPF) FROM RETENCIONESIRPF");
    const auto* k = Fila(t.at("comprobaciones"), "IRPF = libro de retenciones");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(Cent((*k)[4]), Cent(libro[0][0]));
    EXPECT_EQ(Cent((*k)[4]), 30000);
    EXPECT_EQ((*k)[5], "cuadra");
    // The file's withholding includes the employee left out; the journal's does not.
    k = Fila(t.at("comprobaciones"), "IRPF = cuentas de retenciones");
    ASSERT_NE(k, nullptr);
    EXPECT_EQ(Cent((*k)[2]), 45000);
    EXPECT_EQ((*k)[5], "diferencia 150,00");
    EXPECT_THAT(texto, HasSubstr("IRPF = cuentas de retenciones: diferencia 150,00"));

    ASSERT_GE(t.at("incidencias").size(), 2u);
    EXPECT_THAT(t.at("incidencias")[1][1], HasSubstr("registro 3, nº S. Social 123123123123"));
    EXPECT_THAT(texto, HasSubstr("Empleado no encontrado: registro 3"));
    EXPECT_EQ(t.at("nominas").size(), 4u);
    EXPECT_EQ(Fila(t.at("nominas"), "1")->at(3), "11111111H");
    EXPECT_EQ(Fila(t.at("nominas"), "3")->at(3), "");
    EXPECT_EQ(Fila(t.at("cabecera"), "empresa")->at(1), "NÓMINAS DE PRUEBA, S.L.");
    EXPECT_EQ(Fila(t.at("cabecera"), "registros")->at(1), "3");
    EXPECT_EQ(Fila(t.at("cabecera"), "sha256")->at(1),
              Salida("sha256sum '" + fichero + "'").substr(0, 64));

    // Every page carries its number and the company.
    int paginas = 0;
    for (size_t p = 0; (p = texto.find("Página ", p)) != std::string::npos; ++p) ++paginas;
    ASSERT_GE(paginas, 1);
    EXPECT_THAT(texto, HasSubstr("Página 1 de " + std::to_string(paginas)));
    int cabeceras = 0;
    for (size_t p = 0; (p = texto.find("NÓMINAS DE PRUEBA, S.L. (NIF B12345678) - Nómina MARZO",
                                       p)) != std::string::npos;
         ++p)
        ++cabeceras;
    EXPECT_EQ(cabeceras, paginas);
}

// A payslip whose gross pay is not the sum of its deductions and net pay is listed, and the
// file's check gives the difference, in the CSV and the PDF.
TEST_F(Hoja, AFileWhosePayslipsDoNotAddUpIsShownAsSuch) {
    Campos corta = Ejemplo("081234567891");
    corta.liquido = "0078600";
    EscribirFichero(fichero, Fichero({Ejemplo(), corta}));
    const struct Salida s =
        Ejecutar(ComandoImportar, Args({"--informe", pdf, "--informe-csv", csv}));
    EXPECT_EQ(s.codigo, 1) << s.err;
    const auto t = Tablas(Leer(csv));
    ASSERT_EQ(t.at("nominas_descuadradas").size(), 2u);
    EXPECT_EQ(t.at("nominas_descuadradas")[1][0], "2");
    EXPECT_EQ(
        Fila(t.at("comprobaciones"), "Bruto = S. Social del trabajador + IRPF + líquido")->at(5),
        "diferencia 0,50");
    const std::string texto = TextoPdf(pdf);
    EXPECT_THAT(texto,
                HasSubstr("Bruto = S. Social del trabajador + IRPF + líquido: diferencia 0,50"));
    EXPECT_THAT(texto, HasSubstr("Nóminas cuyo bruto no es S. Social + IRPF + líquido"));
    // A preview has no book to compare yet.
    EXPECT_EQ(Fila(t.at("comprobaciones"), "IRPF = libro de retenciones")->at(5),
              "sin contabilizar");
    EXPECT_EQ(Fila(t.at("cabecera"), "operacion")->at(1), "Previsualización");
}

// A take-back's sheet counts the counter-entries it posted; the book's negated rows match.
TEST_F(Hoja, TakeBackSheetHoldsTheCounterEntries) {
    EscribirFichero(fichero, Fichero({Ejemplo(), Ejemplo("081234567891")}));
    ASSERT_EQ(Ejecutar(ComandoImportar, Args({"--confirmar"})).codigo, 0);
    const struct Salida s =
        Ejecutar(ComandoAnular, Args({"--confirmar", "--fecha-anulacion", "2026-04-30", "--informe",
                                      pdf, "--informe-csv", csv}));
    EXPECT_EQ(s.codigo, 0) << s.err;
    const auto t = Tablas(Leer(csv));
    ComoElDiario("WHERE DOCUMENTO_DIA STARTING WITH 'AN'", t, TextoPdf(pdf));
    EXPECT_EQ(Fila(t.at("cabecera"), "operacion")->at(1), "Anulación");
    for (size_t i = 1; i < t.at("comprobaciones").size(); ++i)
        EXPECT_EQ(t.at("comprobaciones")[i][5], "cuadra") << t.at("comprobaciones")[i][0];
}

// The demo company posts a month whose every check holds, and the command says so with 0.
TEST_F(Hoja, DemoMonthSquaresEverywhere) {
    const std::string demo = base->Carpeta() + "/demo.fdb", datos = base->Carpeta() + "/DEMO.DAT";
    ASSERT_EQ(std::system((std::string(NOMINAS_BIN) + " demo --base '" + demo + "' --fichero '" +
                           datos + "' --empleados 40 >/dev/null")
                              .c_str()),
              0);
    const struct Salida s = Ejecutar(
        ComandoImportar, {"--base", demo, "--fichero", datos, "--diario", "NOM", "--mes", "MARZO",
                          "--fecha", "2026-03-31", "--confirmar", "--informe", pdf});
    EXPECT_EQ(s.codigo, 0) << s.err;
    const std::string texto = TextoPdf(pdf);
    EXPECT_THAT(texto, HasSubstr("Bruto = S. Social del trabajador + IRPF + líquido: cuadra"));
    EXPECT_THAT(texto, HasSubstr("IRPF = libro de retenciones: cuadra"));
    EXPECT_THAT(texto, Not(HasSubstr("diferencia")));
    EXPECT_THAT(texto, HasSubstr("Nada: todas las nóminas y líneas entraron."));
}

// On a database as a host keeps it (NUMERIC amounts and ids, CHAR codes, only the columns the
// module uses), the sheet holds what its books hold and every check squares.
TEST_F(Hoja, OnAHostSchemaTheSheetHoldsWhatItsBooksHold) {
    db = base->Carpeta() + "/huesped.fdb";
    CrearEmpresaHuesped(db);
    EscribirFichero(fichero, Fichero({Ejemplo(), Ejemplo("081234567891")}));
    const struct Salida s =
        Ejecutar(ComandoImportar,
                 {"--base", db, "--fichero", fichero, "--diario", "NOM", "--mes", "MARZO",
                  "--fecha", "2026-03-31", "--confirmar", "--informe", pdf, "--informe-csv", csv});
    EXPECT_EQ(s.codigo, 0) << s.err;
    const auto t = Tablas(Leer(csv));
    ComoElDiario("", t, TextoPdf(pdf));
    for (size_t i = 1; i < t.at("comprobaciones").size(); ++i)
        EXPECT_EQ(t.at("comprobaciones")[i][5], "cuadra") << t.at("comprobaciones")[i][0];
    EXPECT_EQ(Fila(t.at("nominas"), "2")->at(3), "22222222J");

    // Its take-back's sheet finds every counter-entry through the row ids the host keeps.
    const struct Salida a = Ejecutar(
        ComandoAnular, {"--base", db, "--fichero", fichero, "--diario", "NOM", "--mes", "MARZO",
                        "--fecha", "2026-03-31", "--confirmar", "--informe-csv", csv});
    EXPECT_EQ(a.codigo, 0) << a.err;
    const auto anulada = Tablas(Leer(csv));
    for (size_t i = 1; i < anulada.at("comprobaciones").size(); ++i)
        EXPECT_EQ(anulada.at("comprobaciones")[i][5], "cuadra")
            << anulada.at("comprobaciones")[i][0];
    for (size_t i = 1; i < t.at("conjuntos").size(); ++i) {
        EXPECT_EQ(anulada.at("conjuntos")[i][2], t.at("conjuntos")[i][2]);
        EXPECT_EQ(anulada.at("conjuntos")[i][3], t.at("conjuntos")[i][4]);
    }
}

// A sheet never lands on the company's database, the payroll file or the other sheet.
TEST_F(Hoja, SheetOverAnotherFileIsRefused) {
    EscribirFichero(fichero, Fichero({Ejemplo()}));
    const std::vector<std::vector<std::string>> casos = {{"--informe", base->Ruta()},
                                                         {"--informe-csv", fichero},
                                                         {"--informe", pdf, "--informe-csv", pdf}};
    for (const auto& caso : casos) {
        SCOPED_TRACE(caso[1]);
        const struct Salida s = Ejecutar(ComandoImportar, Args(caso));
        EXPECT_EQ(s.codigo, 2);
        EXPECT_FALSE(std::filesystem::exists(pdf));
    }
    EXPECT_EQ(Leer(fichero), Fichero({Ejemplo()}));
}

}  // namespace
