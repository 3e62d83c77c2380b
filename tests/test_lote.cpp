// `nominas lote`: the month of several companies from one list, several at once, each with its
// own outcome; the command run in this process, and the program stopped and run again.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <fstream>
#include <map>
#include <set>

#include "Demo.h"
#include "Importar.h"
#include "Lote.h"
#include "platform/text/Ansi.h"
#include "test_importacion_ayudas.h"

using namespace prueba;
using ::testing::AllOf;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// What one command leaves behind when it is run inside the test process: its exit code and the
// text it wrote to each stream.
struct Salida {
    int codigo;
    std::string out, err;
};

// Takes the command as a parameter so that the batch and the single import go through the same
// capture. GoogleTest allows one capture per stream at a time, so calls must not be nested.
template <typename F>
Salida Capturar(F comando, const std::vector<std::string>& args) {
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int codigo = comando(args);
    return {codigo, ::testing::internal::GetCapturedStdout(),
            ::testing::internal::GetCapturedStderr()};
}

Salida EjecutarLote(const std::vector<std::string>& args) {
    return Capturar(ComandoLote, args);
}

// The journal's entries, each as the texts of its rows in line order, and the book's rows,
// without what differs from run to run (row ids, the moment of posting).
std::multiset<std::string> Libros(const std::string& base) {
    // Keyed by type and number, for example "X-12", which is the first column of each row. The
    // rows arrive sorted by key and line, so appending them rebuilds each entry in line order.
    std::map<std::string, std::string> porAsiento;
    for (const std::string& fila :
         Filas(base,
               "SELECT TIPOX_DIA || '-' || NUMASIENTOREORDENADO_DIA, LINEA_DIA, FECHAASIENTO_DIA, "
               "CUENTA_DIA, CUENTACONTRAPARTIDA_DIA, CONCEPTOCODIGO_DIA, CONCEPTONOMBRE_DIA, "
               "DOCUMENTO_DIA, DOCUMENTOENLAZADO_DIA, DEBEHABER_DIA, FICHEROTRASPASO_DIA, "
               "IMPORTEDEBE_DIA, IMPORTEHABER_DIA, ID_TIPODIARIO_DIA FROM DIARIO ORDER BY 1, 2"))
        porAsiento[fila.substr(0, fila.find('|'))] += fila.substr(fila.find('|')) + "\n";
    std::multiset<std::string> v;
    // The key is dropped here, so two journals with the same entries under other numbers compare
    // equal. A multiset keeps repeats: an entry posted twice counts twice.
    for (auto& [asiento, filas] : porAsiento) v.insert(filas);
    // A withholding points to its journal row by id, which differs between databases, so the join
    // replaces the id with that row's line and account. The "libro|" prefix keeps these texts
    // apart from the entries, which begin with "|".
    for (const std::string& fila :
         Filas(base,
               "SELECT R.CUENTA_IRPF, R.NIF_IRPF, R.BASERETENCION_IRPF, R.IMPORTERETENCION_IRPF, "
               "R.FECHARETENCION_IRPF, R.EJERCICIO_IRPF, R.PERIODO_IRPF, D.LINEA_DIA, D.CUENTA_DIA "
               "FROM RETENCIONESIRPF R JOIN DIARIO D ON D.IDDIARIO_DIA = R.ID_DIARIO_IRPF"))
        v.insert("libro|" + fila);
    return v;
}

// For queries that yield one value. A query without rows makes at(0) throw, which fails the test
// instead of comparing against nothing.
std::string Unica(const std::string& base, const std::string& sql) {
    return Filas(base, sql).at(0);
}

// Splits at line feeds and drops a trailing carriage return, so CRLF and LF texts give the same
// rows. A line break at the very end adds no empty row, which matters where rows are counted.
std::vector<std::string> Renglones(const std::string& texto) {
    std::vector<std::string> v;
    std::string r;
    for (std::istringstream in(texto); std::getline(in, r);) {
        if (!r.empty() && r.back() == '\r') r.pop_back();
        v.push_back(r);
    }
    return v;
}

// Binary mode keeps the bytes as written, including a byte order mark at the start. A file that
// cannot be opened reads as an empty string.
std::string Leer(const std::string& ruta) {
    std::ifstream in(ruta, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

// Eight columns; Linea fills them in this order and leaves the last two empty. Changing one means
// changing the other, and the cases that expect "la cabecera 8".
const std::string kCabecera =
    "base;fichero;diario;mes;fecha;fecha_ss;fecha_pago_nomina;fecha_pago_ss\n";

// Companies of the test ledger, each its own database named after it, and the list's folder.
class ListaDeEmpresas : public ::testing::Test {
  protected:
    // A company with its payroll file (NOMINAS.DAT in its folder); its database.
    std::string Empresa(const std::string& nombre, const std::vector<Campos>& registros) {
        // Each database is held by pointer, so the reference taken below does not depend on where
        // the vector keeps its elements, and it lives until the fixture is destroyed.
        empresas.push_back(std::make_unique<BaseDePruebas>("lote_" + nombre));
        BaseDePruebas& b = *empresas.back();
        // The ledger has to be in place first, because the UPDATE that follows renames a company
        // already in it. The tests look for that name, such as "EMPRESA NUEVA", in the output.
        b.Ejecutar(Libro());
        b.Ejecutar({SqlAjustes({.pagoNo = 1, .unAsientoNo = 1}),
                    "UPDATE EMPRESAS SET NOMBRE_EMP = 'EMPRESA " + nombre + "'"});
        EscribirFichero(b.Carpeta() + "/NOMINAS.DAT", Fichero(registros));
        return b.Ruta();
    }
    // Rebuilds the path that Empresa wrote to from the database's own path: "/x/a.fdb" gives
    // "/x/NOMINAS.DAT".
    static std::string FicheroDe(const std::string& base) {
        return base.substr(0, base.rfind('/')) + "/NOMINAS.DAT";
    }
    // A line of the list for March 2026.
    static std::string Linea(const std::string& base, const std::string& fichero,
                             const std::string& fecha = "31/03/2026") {
        return base + ";" + fichero + ";NOM;MARZO;" + fecha + ";30/03/2026;;\n";
    }
    // Each call overwrites the same empresas.csv, so a test has one list at a time and a path
    // returned earlier shows the newest content.
    std::string Lista(const std::string& contenido) {
        const std::string ruta = carpeta.Carpeta() + "/empresas.csv";
        EscribirFichero(ruta, contenido);
        return ruta;
    }
    // Posts one company through the single import with the same journal, month and dates that
    // Linea writes by default. The two must stay in step, or a company posted alone would no
    // longer be comparable with one posted by the batch.
    static int Importar(const std::string& base, const std::string& fichero) {
        return Capturar(ComandoImportar,
                        {"--base", base, "--fichero", fichero, "--diario", "NOM", "--mes", "MARZO",
                         "--fecha", "2026-03-31", "--fecha-ss", "2026-03-30", "--confirmar"})
            .codigo;
    }

    // Holds the list, the summary and the reports, apart from the folders of the companies.
    BaseDePruebas carpeta{"lote_lista"};
    std::vector<std::unique_ptr<BaseDePruebas>> empresas;
};

TEST_F(ListaDeEmpresas, EachCompanyEndsWithItsOwnOutcomeAndTheExitCodeIsTheWorst) {
    const std::vector<Campos> dos = {Ejemplo(), Ejemplo("081234567891")};
    const std::string nueva = Empresa("NUEVA", dos);
    const std::string sola = Empresa("SOLA", dos);  // the same company, posted on its own
    const std::string hecha = Empresa("HECHA", dos);
    const std::string cambiada = Empresa("CAMBIADA", dos);
    // Both are posted before the batch, and CAMBIADA's file is rewritten only afterwards, with
    // another gross amount in one of its two records. The order matters: the batch must find a
    // journal made from the earlier content.
    ASSERT_EQ(Importar(hecha, FicheroDe(hecha)), 0);
    ASSERT_EQ(Importar(cambiada, FicheroDe(cambiada)), 0);
    Campos otro = Ejemplo();
    otro.bruto = "0200000";
    EscribirFichero(FicheroDe(cambiada), Fichero({otro, Ejemplo("081234567891")}));
    ASSERT_EQ(Importar(sola, FicheroDe(sola)), 0);
    // Taken after the first posting and before the batch, to show later that a changed file leaves
    // the journal as it was.
    const std::multiset<std::string> antesCambiada = Libros(cambiada);
    // Not a database: it cannot be opened.
    const std::string rota = carpeta.Carpeta() + "/rota.fdb";
    // The file exists, so it gets past the check that stops no_existe.fdb and fails later, on
    // opening. That gives two different outcomes: an invalid line on stderr and a failed company
    // on stdout.
    EscribirFichero(rota, "no soy una base de datos");

    const std::string lista =
        Lista(kCabecera + Linea(nueva, FicheroDe(nueva)) + Linea(hecha, FicheroDe(hecha)) +
              Linea(cambiada, FicheroDe(cambiada)) +
              Linea(carpeta.Carpeta() + "/no_existe.fdb", FicheroDe(nueva)) +
              Linea(nueva, FicheroDe(nueva), "31/02/2026") + Linea(rota, FicheroDe(nueva)));
    const std::string resumen = carpeta.Carpeta() + "/resumen.csv";
    Salida s = EjecutarLote({lista, "--confirmar", "--paralelo", "3", "--resumen", resumen});
    EXPECT_EQ(s.codigo, 2) << s.out << s.err;
    EXPECT_THAT(s.out, HasSubstr("línea 2, EMPRESA NUEVA (MARZO): contabilizada; 5 asientos, "
                                 "15 líneas (15 nuevas), 2 retenciones, asientos 1 a 5;"));
    EXPECT_THAT(s.out, HasSubstr("línea 3, EMPRESA HECHA (MARZO): ya en el diario; 5 asientos, "
                                 "15 líneas (0 nuevas)"));
    EXPECT_THAT(s.out, HasSubstr("línea 4, EMPRESA CAMBIADA (MARZO): fichero cambiado"));
    EXPECT_THAT(s.out, HasSubstr("El fichero ha cambiado desde que se contabilizó"));
    EXPECT_THAT(s.out, HasSubstr("no se puede abrir la base de datos " + rota));
    EXPECT_THAT(s.err, HasSubstr("línea 5: no existe la base de datos"));
    EXPECT_THAT(s.err, HasSubstr("línea 6: columna fecha: fecha no válida «31/02/2026»"));
    // The totals add up to the six lines: 1 + 1 + 2 + 1 + 1.
    EXPECT_THAT(s.out, HasSubstr("contabilizada: 1, ya en el diario: 1, línea no válida: 2, "
                                 "fichero cambiado: 1, fallida: 1."));

    // The company posted in the batch is the same as posted on its own; the others unchanged.
    EXPECT_EQ(Libros(nueva), Libros(sola));
    // HECHA went through the batch after being posted alone; equality with SOLA shows that no
    // entry was added a second time.
    EXPECT_EQ(Libros(hecha), Libros(sola));
    EXPECT_EQ(Libros(cambiada), antesCambiada);

    const std::vector<std::string> csv = Renglones(Leer(resumen));
    // The header and one row for each of the six lines, invalid ones included. Row csv[n]
    // therefore belongs to line n + 1 of the list.
    ASSERT_EQ(csv.size(), 7u);
    // The three leading bytes are the UTF-8 byte order mark, by which a spreadsheet recognises the
    // encoding.
    EXPECT_EQ(csv[0],
              "\xEF\xBB\xBFlinea;empresa;base;fichero;mes;resultado;asientos;lineas;nuevas;debe;"
              "haber;retenciones;primer_asiento;ultimo_asiento;segundos;detalle");
    // linea;empresa;base;fichero;mes;resultado;asientos;lineas;nuevas;debe;haber;retenciones;
    // primer_asiento;ultimo_asiento
    auto campos = [](const std::string& fila) {
        // Starts with one empty field, and each ';' opens the next, so empty columns keep their
        // place.
        std::vector<std::string> v(1);
        for (char c : fila) {
            if (c == ';')
                v.emplace_back();
            else
                v.back().push_back(c);
        }
        // Keeps 14 of the 16 columns: the seconds vary from run to run and the detail is free
        // text. The row must have at least 14 fields, or the range would run past its end.
        return std::vector<std::string>(v.begin(), v.begin() + 14);
    };
    const std::vector<std::string> posteada = campos(csv[1]);
    // Debit and credit are compared crosswise: the debit column is expected to equal posteada[10],
    // the credit, and the other way round. This checks that the posting balances without fixing
    // the amount here.
    EXPECT_THAT(posteada,
                ElementsAre("2", "EMPRESA NUEVA", nueva, FicheroDe(nueva), "MARZO", "contabilizada",
                            "5", "15", "15", posteada[10], posteada[9], "2", "1", "5"));
    EXPECT_THAT(posteada[9], HasSubstr(",00"));
    // The company already in the journal reports the same totals and entry numbers as the new one,
    // with 0 new lines.
    EXPECT_THAT(campos(csv[2]), ElementsAre("3", "EMPRESA HECHA", hecha, FicheroDe(hecha), "MARZO",
                                            "ya en el diario", "5", "15", "0", posteada[9],
                                            posteada[10], "2", "1", "5"));
    EXPECT_THAT(csv[4], AllOf(HasSubstr(";MARZO;línea no válida;0;0;0;"),
                              HasSubstr("no existe la base de datos")));

    // Run again: what was posted is in the journal, and nothing is posted twice.
    s = EjecutarLote({lista, "--confirmar", "--paralelo", "2"});
    // Still 2, although nothing is left to post, because the list keeps its invalid, changed and
    // unopenable lines.
    EXPECT_EQ(s.codigo, 2);
    EXPECT_THAT(s.out, HasSubstr("EMPRESA NUEVA (MARZO): ya en el diario"));
    EXPECT_EQ(Libros(nueva), Libros(sola));
}

// Each line is checked on its own: a bad line is named with its number and the others run.
// A header that cannot be read runs nothing.
TEST_F(ListaDeEmpresas, TheListIsReadAsASpreadsheetWritesItAndABadLineStopsOnlyItself) {
    const std::string base = Empresa("LISTA", {Ejemplo()});
    const std::string fichero = FicheroDe(base);
    const std::string buena = Linea(base, fichero);
    struct Caso {
        const char* nombre;
        std::string lista;
        int codigo;
        std::string error;
        bool corre;  // the good line runs
    } casos[] = {
        {"cabecera con una columna desconocida", "base;fichero;diario;mes;fecha;banco\n" + buena, 2,
         "columna desconocida «banco» en la cabecera", false},
        {"cabecera sin fecha", "base;fichero;diario;mes\n" + buena, 2,
         "falta la columna fecha en la cabecera", false},
        {"sin cabecera", "", 2, "no tiene cabecera", false},
        {"falta un valor", kCabecera + base + ";" + fichero + ";NOM;;31/03/2026;;;\n" + buena, 2,
         "línea 2: falta el valor de la columna mes", true},
        {"columnas de más",
         kCabecera + base + ";" + fichero + ";NOM;MARZO;31/03/2026;;;;X\n" + buena, 2,
         "línea 2: tiene 9 columnas y la cabecera 8", true},
        {"columnas de menos", kCabecera + base + ";" + fichero + ";NOM\n" + buena, 2,
         "línea 2: tiene 3 columnas y la cabecera 8", true},
        {"comillas abiertas", kCabecera + "\"" + base + ";x\n" + buena, 2,
         "línea 2: deja abiertas unas comillas", true},
        {"fichero que no existe", kCabecera + Linea(base, fichero + ".no") + buena, 2,
         "línea 2: no existe el fichero " + fichero + ".no", true},
        {"mes que no es el de las fechas",
         kCabecera + base + ";" + fichero + ";NOM;ENERO;31/03/2026;;;\n" + buena, 2,
         "línea 2: ", true},
        {"líneas en blanco y de punto y coma", kCabecera + "\n;;;;;;;\n" + buena, 0, "", true},
    };
    for (const Caso& c : casos) {
        // Without --confirmar the run is a preview, so one database serves every case and the good
        // line reports the same 3 entries and 8 lines each time.
        const Salida s = EjecutarLote({Lista(c.lista)});
        EXPECT_EQ(s.codigo, c.codigo) << c.nombre << "\n" << s.out << s.err;
        EXPECT_THAT(s.err, HasSubstr(c.error)) << c.nombre;
        if (c.corre)
            EXPECT_THAT(s.out, HasSubstr("EMPRESA LISTA (MARZO): previsualizada; 3 asientos, "
                                         "8 líneas"))
                << c.nombre << "\n"
                << s.out;
        else
            EXPECT_THAT(s.out, Not(HasSubstr("EMPRESA LISTA"))) << c.nombre;
    }
    // After all the previews the journal must still be empty.
    EXPECT_THAT(Filas(base, "SELECT COUNT(*) FROM DIARIO"), ElementsAre("0"));
}

// A list saved by a spreadsheet of Windows: Windows-1252 text, CRLF, quoted fields that hold a
// ';', paths relative to the list, the columns in another order.
TEST_F(ListaDeEmpresas, AWindowsSpreadsheetListWithQuotedFieldsAndRelativePaths) {
    const std::string base = Empresa("ANSI", {Ejemplo()});
    const std::string carpetaBase = base.substr(0, base.rfind('/'));
    // The accent tests the conversion of the list from Windows-1252, since the file on disk is
    // created under the UTF-8 name. The ';' tests the quotes, without which the path would split
    // into two columns.
    const std::string fichero = carpetaBase + "/nóminas;marzo.dat";
    EscribirFichero(fichero, Fichero({Ejemplo()}));
    const std::string utf8 = "Fecha;Mes;Diario;Base;Fichero\r\n31/03/2026;MARZO;NOM;" + base +
                             ";\"" + fichero + "\"\r\n";
    const std::string lista = carpetaBase + "/lista.csv";
    EscribirFichero(lista, platform::text::Utf8ToAnsi(utf8));
    Salida s = EjecutarLote({lista, "--confirmar"});
    EXPECT_EQ(s.codigo, 0) << s.out << s.err;
    EXPECT_THAT(s.out, HasSubstr("EMPRESA ANSI (MARZO): contabilizada"));
    // The journal keeps the file name without its folder, in Windows-1252.
    EXPECT_THAT(Unica(base, "SELECT MAX(FICHEROTRASPASO_DIA) FROM DIARIO"),
                platform::text::Utf8ToAnsi("nóminas;marzo.dat"));
    // Paths relative to the list's folder; the same payroll under another name is in the journal.
    EscribirFichero(lista, "base;fichero;diario;mes;fecha\n" + base.substr(base.rfind('/') + 1) +
                               ";NOMINAS.DAT;NOM;MARZO;2026-03-31\n");
    // Empresa wrote the same record to NOMINAS.DAT, so the company counts as posted although the
    // recorded file name differs. The preview reports this too, without --confirmar.
    s = EjecutarLote({lista});
    EXPECT_EQ(s.codigo, 0) << s.out << s.err;
    EXPECT_THAT(s.out, HasSubstr("EMPRESA ANSI (MARZO): ya en el diario"));
}

// With --informes, each company's control sheet goes to the folder as PDF and CSV, named after
// the company, the month and its line; a sheet is made for a posting and for what is already
// in the journal alike.
TEST_F(ListaDeEmpresas, EachCompanysControlSheetGoesToTheFolderOfInformes) {
    const std::vector<Campos> dos = {Ejemplo(), Ejemplo("081234567891")};
    const std::string uno = Empresa("UNO", dos);
    const std::string otra = Empresa("OTRA", dos);
    const std::string lista =
        Lista(kCabecera + Linea(uno, FicheroDe(uno)) + Linea(otra, FicheroDe(otra)));
    // The test does not create this folder; the run has to.
    const std::string informes = carpeta.Carpeta() + "/informes";
    // The first round posts both companies; the second finds them in the journal and must still
    // end with 0.
    for (int vez = 0; vez < 2; ++vez) {
        const Salida s =
            EjecutarLote({lista, "--confirmar", "--informes", informes, "--paralelo", "2"});
        EXPECT_EQ(s.codigo, 0) << s.out << s.err;
        // Spaces in the company's name become underscores, and the line number counts the header:
        // "EMPRESA UNO" on the first data line gives "EMPRESA_UNO-MARZO-linea2".
        for (const auto& [nombre, linea] :
             {std::pair{"EMPRESA_UNO", 2}, std::pair{"EMPRESA_OTRA", 3}}) {
            const std::string base =
                informes + "/" + nombre + "-MARZO-linea" + std::to_string(linea);
            std::ifstream csv(base + ".csv");
            const std::string texto((std::istreambuf_iterator<char>(csv)), {});
            EXPECT_THAT(texto, HasSubstr("cuadra")) << base;
            // A fatal check, because the conversion below needs the file.
            ASSERT_TRUE(std::ifstream(base + ".pdf").good()) << base;
            // Needs the pdftotext program on the machine; without it the command returns non-zero
            // and the test fails.
            const std::string orden = "pdftotext -layout '" + base + ".pdf' '" + base + ".txt'";
            ASSERT_EQ(std::system(orden.c_str()), 0);
            std::ifstream txt(base + ".txt");
            const std::string pdf((std::istreambuf_iterator<char>(txt)), {});
            EXPECT_THAT(pdf, AllOf(HasSubstr("HOJA DE CONTROL"), HasSubstr("EMPRESA")));
        }
    }
}

TEST_F(ListaDeEmpresas, OptionsRefusedBeforeAnythingRuns) {
    const std::string base = Empresa("OPCIONES", {Ejemplo()});
    // A list that would run as it stands, so each refusal comes from the arguments.
    const std::string lista = Lista(kCabecera + Linea(base, FicheroDe(base)));
    // Two cases aim --resumen at the list and at a company's database, which writing the summary
    // would destroy. Another puts --informes under /proc, where no folder can be created, whatever
    // the user's rights.
    struct Caso {
        std::vector<std::string> args;
        std::string error;
    } casos[] = {
        {{}, "falta la lista de empresas"},
        {{"--confirmar"}, "falta la lista de empresas"},
        {{lista, "--paralelo", "0"}, "--paralelo: se espera un número entero de 1 a 64"},
        {{lista, "--resumen", lista}, "--resumen: " + lista + " es la lista o un fichero"},
        {{lista, "--resumen", base}, "es la lista o un fichero de una empresa"},
        {{lista, "--informes", "/proc/nominas-informes"}, "--informes: no se puede escribir"},
        {{carpeta.Carpeta() + "/no.csv"}, "no se puede leer la lista"},
    };
    for (const Caso& c : casos) {
        const Salida s = EjecutarLote(c.args);
        EXPECT_EQ(s.codigo, 2) << c.error;
        EXPECT_THAT(s.err, HasSubstr(c.error));
        // Company outcomes go to stdout, so an empty stdout shows that none was started.
        EXPECT_THAT(s.out, IsEmpty());
    }
}

// --------------------------------------------------------- the program stopped and run again

int Esperar(pid_t pid) {
    // Folds both ways of ending into one number: the exit code, or the signal negated, so a
    // process killed by SIGKILL gives -9 and cannot be mistaken for an exit.
    int estado = 0;
    waitpid(pid, &estado, 0);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -WTERMSIG(estado);
}

// `nominas lote LISTA --confirmar --paralelo 1` on a terminal of its own, read as it goes.
class Corrida {
  public:
    // The child's output goes to the new terminal, stderr as well as stdout, so salida holds both
    // in the order written. Raw mode stops the terminal from turning each line feed into CR and
    // LF.
    explicit Corrida(const std::string& lista) {
        termios modo{};
        cfmakeraw(&modo);
        pid_ = forkpty(&maestro_, nullptr, &modo, nullptr);
        if (pid_ == 0) {
            // Standard input is taken off the terminal, so the program reads end of file there
            // instead of waiting for keys.
            const int nulo = open("/dev/null", O_RDONLY);
            dup2(nulo, STDIN_FILENO);
            execl(NOMINAS_BIN, NOMINAS_BIN, "lote", lista.c_str(), "--confirmar", "--paralelo", "1",
                  static_cast<char*>(nullptr));
            // Reached only if execl fails. _exit leaves without running the exit handlers or
            // flushing the buffers copied from the test process.
            _exit(127);
        }
    }
    // A failed ASSERT leaves the test early with the program still running; this kills it and
    // collects it. After Terminar pid_ is -1, so no signal goes to a process id that may have been
    // reused.
    ~Corrida() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Terminar();
        }
    }
    pid_t Pid() const { return pid_; }
    // Reads until the output holds `texto`; false when the run ended first.
    bool Hasta(const std::string& texto) {
        // Searches everything read so far before reading more, so a text that has already gone by
        // counts and the call returns at once.
        while (salida.find(texto) == std::string::npos)
            if (!Leer()) return false;
        return true;
    }
    // Reads to the end before waiting, since a program blocked on a full terminal buffer would
    // never exit. The terminal is closed after that, because closing it earlier would hang up on a
    // program still running.
    int Terminar() {
        while (Leer()) {
        }
        close(maestro_);
        const int codigo = Esperar(pid_);
        pid_ = -1;
        return codigo;
    }
    std::string salida;

  private:
    bool Leer() {
        char buf[4096];
        const ssize_t n = read(maestro_, buf, sizeof buf);
        // On Linux, reading the master side fails with an error once the program has closed its
        // side, so a negative result is the normal end of the output here.
        if (n <= 0) return false;
        salida.append(buf, static_cast<size_t>(n));
        return true;
    }
    pid_t pid_ = -1;
    int maestro_ = -1;
};

// Three demo companies and, for each, the same company posted on its own for reference.
class LoteInterrumpido : public ::testing::Test {
  protected:
    void SetUp() override {
        std::string lista = "base;fichero;diario;mes;fecha\n";
        for (int i = 0; i < 3; ++i) {
            const std::string n = std::to_string(i + 1);
            const std::string fichero = carpeta.Carpeta() + "/NOMINAS" + n + ".DAT";
            bases.push_back(carpeta.Carpeta() + "/empresa" + n + ".fdb");
            referencias.push_back(carpeta.Carpeta() + "/referencia" + n + ".fdb");
            // Companies of different sizes, each named apart.
            const int empleados = 200 + 150 * i;
            // Company and reference get the same payroll path, size and name, so their journals
            // can be compared entry by entry; the arguments of the two calls must stay equal.
            CrearEmpresaDemo(bases.back(), fichero, empleados, "EMPRESA " + n);
            CrearEmpresaDemo(referencias.back(), fichero, empleados, "EMPRESA " + n);
            // The reference goes through the single import with the values of its line in the
            // list. A failure here is fatal, and GoogleTest then skips the test body.
            ASSERT_EQ(Capturar(ComandoImportar,
                               {"--base", referencias.back(), "--fichero", fichero, "--diario",
                                "NOM", "--mes", "MARZO", "--fecha", "2026-03-31", "--confirmar"})
                          .codigo,
                      0);
            completas.push_back(Libros(referencias.back()));
            lista += bases.back() + ";" + fichero + ";NOM;MARZO;31/03/2026\n";
        }
        ruta = carpeta.Carpeta() + "/empresas.csv";
        EscribirFichero(ruta, lista);
    }
    // Every company holds whole entries of its reference only, each once.
    void SoloAsientosEnteros(const std::string& cuando) {
        for (size_t i = 0; i < bases.size(); ++i) {
            const std::multiset<std::string> hechas = Libros(bases[i]);
            // std::includes needs sorted ranges, which multisets are, and it counts repeats. An
            // entry cut short has a different text and an entry posted twice exceeds its count, so
            // both fail; an empty journal passes.
            EXPECT_TRUE(std::includes(completas[i].begin(), completas[i].end(), hechas.begin(),
                                      hechas.end()))
                << "empresa " << i + 1 << ", " << cuando;
        }
    }

    BaseDePruebas carpeta{"lote_interrumpido"};
    std::vector<std::string> bases, referencias;
    std::vector<std::multiset<std::string>> completas;
    std::string ruta;
};

TEST_F(LoteInterrumpido, StoppedOrKilledThenRunAgainEachCompanyIsWholeAndOnce) {
    // SIGTERM once the first company has ended: the second stops after whole entries, the third
    // does not start, and the summary says where each stands.
    {
        Corrida corrida(ruta);
        // With --paralelo 1 the companies run one after another, so this text means that the first
        // is finished and the others are not.
        ASSERT_TRUE(corrida.Hasta("EMPRESA 1 (MARZO): contabilizada")) << corrida.salida;
        kill(corrida.Pid(), SIGTERM);
        // Exit code 1 shows that the program handled the signal and ended by itself; dying from it
        // would give -15.
        EXPECT_EQ(corrida.Terminar(), 1) << corrida.salida;
        EXPECT_THAT(corrida.salida, HasSubstr("nominas lote: se detiene"));
        EXPECT_THAT(corrida.salida, HasSubstr("sin empezar"));
        EXPECT_THAT(corrida.salida, Not(HasSubstr("EMPRESA 3 (MARZO): contabilizada")));
        SoloAsientosEnteros("tras SIGTERM");
        EXPECT_EQ(Libros(bases[0]), completas[0]);
        EXPECT_THAT(Filas(bases[2], "SELECT COUNT(*) FROM DIARIO"), ElementsAre("0"));
    }
    // SIGKILL while the second company posts.
    {
        Corrida corrida(ruta);
        corrida.Hasta("EMPRESA 1 (MARZO): ya en el diario");
        // Waits for the progress text, so that the kill falls on a run at work.
        corrida.Hasta("líneas/s");
        kill(corrida.Pid(), SIGKILL);
        // SIGKILL gives the program no chance to tidy up. Waiting for its end first means that the
        // databases are read after the process is gone.
        corrida.Terminar();
        SoloAsientosEnteros("tras SIGKILL");
    }
    // The last run is left alone and has to complete whatever the two stopped runs left undone.
    Corrida corrida(ruta);
    EXPECT_EQ(corrida.Terminar(), 0) << corrida.salida;
    for (size_t i = 0; i < bases.size(); ++i) {
        // Equality now, where the checks after each stop asked only for a subset.
        EXPECT_EQ(Libros(bases[i]), completas[i]) << "empresa " << i + 1;
        // Libros joins each withholding to its journal row, so one without that row would drop out
        // of it unnoticed; the plain count would show it.
        EXPECT_EQ(Unica(bases[i], "SELECT COUNT(*) FROM RETENCIONESIRPF"),
                  Unica(referencias[i], "SELECT COUNT(*) FROM RETENCIONESIRPF"));
    }
    EXPECT_THAT(corrida.salida, HasSubstr("EMPRESA 1 (MARZO): ya en el diario"));
}

}  // namespace
