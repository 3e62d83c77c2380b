// `nominas anular --confirmar` killed at any moment leaves whole counter-entries only; running it
// again completes the take-back, once, and the file can then be posted again.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Demo.h"
#include "support/Oficina.h"
#include "test_anulacion_ayudas.h"
#include "test_importacion_ayudas.h"

using namespace prueba;
using ::testing::HasSubstr;
using ::testing::IsEmpty;

namespace {

// The nominas program with these arguments as a process of its own; its output goes to `salida`.
pid_t Lanzar(std::vector<std::string> args, const std::string& salida = "/dev/null") {
    // Returns while the child is still running, which lets a test kill it midway; the pid has to
    // go through Esperar to be reaped.
    return oficina::Ejecutar(NOMINAS_BIN, "SYSDBA", "x", std::move(args), salida);
}

// Exit code of the child, or minus the signal number when a signal ended it: SIGKILL gives -9. A
// crash therefore also fails the assertions that expect 0.
int Esperar(pid_t pid) {
    int estado = 0;
    waitpid(pid, &estado, 0);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -WTERMSIG(estado);
}

// Reads the bytes as they are. A file that cannot be opened gives an empty string instead of an
// error.
std::string LeerFichero(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Posts the file for real, as --confirmar is included. Journal, month and date must stay equal to
// those in Anular, which looks for the same import.
std::vector<std::string> Importar(const std::string& base, const std::string& fichero) {
    return {"importar", "--base", base,    "--fichero", fichero,      "--diario",
            "NOM",      "--mes",  "MARZO", "--fecha",   "2026-03-31", "--confirmar"};
}

// --confirmar has to stay the last argument: the interrupted test drops it with pop_back to get
// the dry run.
std::vector<std::string> Anular(const std::string& base, const std::string& fichero) {
    return {"anular", "--base", base,    "--fichero", fichero,      "--diario",
            "NOM",    "--mes",  "MARZO", "--fecha",   "2026-03-31", "--confirmar"};
}

// The table name is pasted into the SQL text, so pass only fixed names. A failed conversion or an
// empty result throws and fails the test.
int Contar(const std::string& base, const std::string& tabla) {
    return std::stoi(Filas(base, "SELECT COUNT(*) FROM " + tabla).at(0));
}

// A demo company of 300 employees with its file posted, and the duration of an uninterrupted
// take-back of a copy of it.
class AnulacionInterrumpida : public ::testing::Test {
  protected:
    // The order matters: the copy is made once the import has exited and before anything is taken
    // back, so base keeps its posted entries while the copy is used for timing.
    void SetUp() override {
        CrearEmpresaDemo(base, fichero, 300);
        ASSERT_EQ(Esperar(Lanzar(Importar(base, fichero))), 0);
        std::filesystem::copy_file(base, referencia);
        const auto inicio = std::chrono::steady_clock::now();
        ASSERT_EQ(Esperar(Lanzar(Anular(referencia, fichero))), 0);
        duracion = std::chrono::steady_clock::now() - inicio;
        // Read from base, not from the copy, so it holds no counter-entries yet.
        originales = LeerDiario(base);
        ASSERT_GT(originales.size(), 300u);
    }
    // The process is left alone for this share of the reference run's duration.
    void Dejar(double momento) const {
        // The product has a floating-point count, so it is cast back to whole microseconds: a 2 s
        // reference run at 0.3 sleeps 600000 of them.
        std::this_thread::sleep_for(
            std::chrono::duration_cast<std::chrono::microseconds>(duracion * momento));
    }

    // Declared first because the paths below are built from it; being destroyed last, it also
    // outlives them.
    BaseDePruebas carpeta{"anulacion-comando"};
    const std::string base = carpeta.Carpeta() + "/empresa2.fdb";
    // After SetUp this copy is fully taken back in one run, and its row count is what the
    // interrupted database must reach.
    const std::string referencia = carpeta.Carpeta() + "/referencia.fdb";
    const std::string fichero = carpeta.Carpeta() + "/NOMINAS.DAT";
    const std::string salida = carpeta.Carpeta() + "/salida.txt";
    std::chrono::steady_clock::duration duracion{};
    // The entries before any take-back; their number is how many counter-entries a complete one
    // must leave.
    std::map<Clave, AsientoDiario> originales;
};

TEST_F(AnulacionInterrumpida, AKilledTakeBackLeavesWholeCounterEntriesAndRunningItAgainEndsIt) {
    const int filas = Contar(base, "DIARIO"), libro = Contar(base, "RETENCIONESIRPF");
    const int asientos = static_cast<int>(originales.size());
    // Without --confirmar it only tells what it would take back.
    std::vector<std::string> sinConfirmar = Anular(base, fichero);
    sinConfirmar.pop_back();
    ASSERT_EQ(Esperar(Lanzar(sinConfirmar, salida)), 0) << LeerFichero(salida);
    EXPECT_THAT(LeerFichero(salida),
                HasSubstr("Asientos de esta importación que están en el diario"));
    EXPECT_EQ(Contar(base, "DIARIO"), filas);

    // Counts the kills that left some entries taken back and others not. Without at least one, the
    // checks in the loop would prove nothing about interruption.
    int partidas = 0;
    // The rounds share one database, so each starts from what the killed one before left behind,
    // and may find the work already finished.
    for (double momento : {0.3, 0.5, 0.7, 0.9}) {
        const pid_t pid = Lanzar(Anular(base, fichero));
        Dejar(momento);
        // Sent before Esperar: a child that has already ended still holds its pid until it is
        // reaped, so the signal cannot reach another process.
        kill(pid, SIGKILL);
        Esperar(pid);
        const auto diario = LeerDiario(base);
        EXPECT_THAT(FallosContraasientos(diario), IsEmpty()) << "killed at " << momento;
        EXPECT_THAT(FallosLibroContraasientos(base, diario), IsEmpty()) << "killed at " << momento;
        const int hechos = Contraasientos(diario);
        // Both bounds are strict: with 301 entries, 0 or 301 counter-entries do not count as a
        // partial run, 150 do.
        if (hechos > 0 && hechos < asientos) ++partidas;
    }
    EXPECT_GT(partidas, 0) << "no kill landed in the middle of the take-back";

    ASSERT_EQ(Esperar(Lanzar(Anular(base, fichero), salida)), 0) << LeerFichero(salida);
    auto diario = LeerDiario(base);
    EXPECT_EQ(Contraasientos(diario), asientos);
    EXPECT_THAT(FallosContraasientos(diario), IsEmpty());
    EXPECT_THAT(FallosLibroContraasientos(base, diario), IsEmpty());
    // A counter-entry has one line for each line it reverses, so a full take-back doubles the
    // journal, and the withholding rows likewise.
    EXPECT_EQ(Contar(base, "DIARIO"), 2 * filas);
    EXPECT_EQ(Contar(base, "RETENCIONESIRPF"), 2 * libro);
    EXPECT_EQ(Contar(base, "DIARIO"), Contar(referencia, "DIARIO"));

    // With everything reversed, one more run must succeed, write nothing and say so.
    ASSERT_EQ(Esperar(Lanzar(Anular(base, fichero), salida)), 0) << LeerFichero(salida);
    EXPECT_THAT(LeerFichero(salida), HasSubstr("No hay nada que anular"));
    EXPECT_EQ(Contar(base, "DIARIO"), 2 * filas);

    // The third set of rows is the new posting. The number of counter-entries stays the same, as
    // the new entries reverse nothing.
    ASSERT_EQ(Esperar(Lanzar(Importar(base, fichero), salida)), 0) << LeerFichero(salida);
    EXPECT_EQ(Contar(base, "DIARIO"), 3 * filas);
    EXPECT_EQ(Contar(base, "RETENCIONESIRPF"), 3 * libro);
    diario = LeerDiario(base);
    EXPECT_EQ(diario.size(), 3 * originales.size());
    EXPECT_EQ(Contraasientos(diario), asientos);
}

// What the commands refuse, with their exit code and one line naming the command.
TEST(AnulacionComando, RefusalsNameTheCommandOnOneLine) {
    BaseDePruebas carpeta{"anulacion-rechazos"};
    const std::string base = carpeta.Carpeta() + "/demo.fdb";
    const std::string fichero = carpeta.Carpeta() + "/NOMINAS.DAT";
    const std::string salida = carpeta.Carpeta() + "/salida.txt";
    CrearEmpresaDemo(base, fichero, 5);
    // Sets the year to 2026 and locks April, so that 2027-01-29 falls outside the year and
    // 2026-04-30 in a locked month.
    BaseDePruebas::EjecutarEn(base, {"UPDATE EMPRESAS SET FECHAINICIO_EMP = '2026-01-01', "
                                     "FECHAFIN_EMP = '2026-12-31', BLOQUEADOSN_MES04_EMP = 1"});
    // The extra options go after --confirmar, so the refused imports below were really asked to
    // write.
    auto importar = [&](std::vector<std::string> mas) {
        std::vector<std::string> a = Importar(base, fichero);
        a.insert(a.end(), mas.begin(), mas.end());
        return a;
    };
    struct Caso {
        const char* caso;
        std::vector<std::string> args;
        int salida;
        const char* dice;
    };
    // Checks exit code and message together; the output is read again after the run because each
    // launch reuses the same file.
    auto probar = [&](const Caso& c) {
        EXPECT_EQ(Esperar(Lanzar(c.args, salida)), c.salida)
            << c.caso << ": " << LeerFichero(salida);
        const std::string texto = LeerFichero(salida);
        EXPECT_THAT(texto, HasSubstr(c.dice)) << c.caso;
        // A database that cannot be opened is said in one line.
        if (c.salida == 1) {
            EXPECT_EQ(std::count(texto.begin(), texto.end(), '\n'), 1) << texto;
        }
    };
    // Run before anything is posted, so that an empty journal afterwards shows that none of them
    // wrote. Exit code 1 is the database that cannot be opened, 2 a refused request.
    const Caso antes[] = {
        {"sin base",
         {"anular", "--base", carpeta.Carpeta() + "/no.fdb", "--diario", "NOM", "--mes", "MARZO",
          "--fecha", "2026-03-31"},
         1,
         "nominas anular: no se puede abrir la base de datos"},
        {"anular sin mes",
         {"anular", "--base", base, "--diario", "NOM", "--fecha", "2026-03-31"},
         2,
         "nominas anular: falta --mes"},
        {"fuera del ejercicio", importar({"--fecha-pago-ss", "2027-01-29"}), 2,
         "--aceptar-ejercicio"},
        {"mes bloqueado", importar({"--fecha-pago-ss", "2026-04-30"}), 2, "mes bloqueado"},
    };
    for (const Caso& c : antes) probar(c);
    EXPECT_EQ(Contar(base, "DIARIO"), 0);

    // Accepted, a payment dated in the next year posts.
    probar({"aceptado", importar({"--fecha-pago-ss", "2027-01-29", "--aceptar-ejercicio"}), 0,
            "Pago S.Social"});
    const int filas = Contar(base, "DIARIO");
    EXPECT_GT(filas, 0);
    // The entries are dated in March, which is open; it is the date given for the counter-entries,
    // in April, that gets it refused.
    probar({"anular en mes bloqueado",
            {"anular", "--base", base, "--diario", "NOM", "--mes", "MARZO", "--fecha", "2026-03-31",
             "--fecha-anulacion", "2026-04-15", "--confirmar"},
            2,
            "mes bloqueado"});
    EXPECT_EQ(Contar(base, "DIARIO"), filas);
}

}  // namespace
