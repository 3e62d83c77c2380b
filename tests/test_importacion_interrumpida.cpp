// A posting process killed at any moment leaves only whole entries; running the same command
// again completes the import exactly as an uninterrupted run would have made it.
#include <fcntl.h>
#include <pty.h>
#include <signal.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <map>

#include "Demo.h"
#include "test_importacion_ayudas.h"

using namespace prueba;
using ::testing::IsEmpty;

namespace {

// `nominas importar --confirmar` of the demo file as a process of its own; its pid. Its output
// goes to `salida`.
pid_t Lanzar(const std::string& base, const std::string& fichero,
             const std::string& salida = "/dev/null") {
    const pid_t pid = fork();
    if (pid == 0) {
        const int nulo = open(salida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        dup2(nulo, STDOUT_FILENO);
        dup2(nulo, STDERR_FILENO);
        execl(NOMINAS_BIN, NOMINAS_BIN, "importar", "--base", base.c_str(), "--fichero",
              fichero.c_str(), "--diario", "NOM", "--mes", "MARZO", "--fecha", "2026-03-31",
              "--confirmar", static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

int Esperar(pid_t pid) {
    int estado = 0;
    waitpid(pid, &estado, 0);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -WTERMSIG(estado);
}

// The same with its output on a terminal of its own, so that it paints its progress there: the
// test reads it to stop the run at the point of the posting it chooses.
class Corrida {
  public:
    Corrida(const std::string& base, const std::string& fichero) {
        termios modo{};
        cfmakeraw(&modo);
        pid_ = forkpty(&maestro_, nullptr, &modo, nullptr);
        if (pid_ == 0) {
            const int nulo = open("/dev/null", O_RDONLY);
            dup2(nulo, STDIN_FILENO);
            execl(NOMINAS_BIN, NOMINAS_BIN, "importar", "--base", base.c_str(), "--fichero",
                  fichero.c_str(), "--diario", "NOM", "--mes", "MARZO", "--fecha", "2026-03-31",
                  "--confirmar", static_cast<char*>(nullptr));
            _exit(127);
        }
    }
    ~Corrida() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            Terminar();
        }
    }
    pid_t Pid() const { return pid_; }

    // Reads the progress until the posting of set `conjunto` (0 to 3, in posting order) has
    // painted `porcentaje` percent; false when the run ended first.
    bool Hasta(int conjunto, int porcentaje) {
        auto llegado = [&] {
            return conjunto_ > conjunto || (conjunto_ == conjunto && porcentaje_ >= porcentaje);
        };
        while (!llegado()) {
            if (!Leer()) return false;
            // Each painting: "[###   ] 40%   Apunte Cuenta: ..."; a set starts again from 0%.
            size_t p;
            while (!llegado() &&
                   (p = texto.find("Apunte Cuenta", analizado_)) != std::string::npos) {
                analizado_ = p + 1;
                const size_t inicio = texto.rfind("] ", p);
                if (inicio == std::string::npos || p - inicio > 10) continue;
                const int n = std::atoi(texto.c_str() + inicio + 2);
                if (n < porcentaje_) ++conjunto_;
                porcentaje_ = n;
            }
        }
        return true;
    }
    // Reads what is left and waits for the process; its exit code, or minus its signal.
    int Terminar() {
        while (Leer()) {
        }
        close(maestro_);
        const int codigo = Esperar(pid_);
        pid_ = -1;
        return codigo;
    }

    std::string texto;

  private:
    bool Leer() {
        char buf[4096];
        const ssize_t n = read(maestro_, buf, sizeof buf);
        if (n <= 0) return false;  // EIO once the process has closed the terminal
        texto.append(buf, static_cast<size_t>(n));
        return true;
    }
    pid_t pid_ = -1;
    int maestro_ = -1;
    size_t analizado_ = 0;
    int conjunto_ = 0, porcentaje_ = -1;
};

// The journal's entries, each as the texts of its rows in line order, without what differs from
// run to run (row ids, entry numbers, the moment of posting).
std::multiset<std::string> Entradas(const std::string& base) {
    std::map<std::string, std::string> porAsiento;
    for (const std::string& fila :
         Filas(base,
               "SELECT TIPOX_DIA || '-' || NUMASIENTOREORDENADO_DIA, LINEA_DIA, LINEAORIGINAL_DIA, "
               "LINEAIVA_DIA, LINEAIVAORIGINAL_DIA, TIPOASIENTO_DIA, BLOQUEADOSN_DIA, PUNTEO_DIA, "
               "ID_TIPODIARIO_DIA, ID_USUARIOALTA_DIA, FECHAASIENTO_DIA, CUENTA_DIA, "
               "CUENTACONTRAPARTIDA_DIA, CONCEPTOCODIGO_DIA, CONCEPTONOMBRE_DIA, DOCUMENTO_DIA, "
               "DOCUMENTOENLAZADO_DIA, DEBEHABER_DIA, SOPOR_REPER_DIA, FICHEROTRASPASO_DIA, "
               "IMPORTEDEBE_DIA, IMPORTEHABER_DIA, NUMASIENTOORIGINAL_DIA - "
               "NUMASIENTOREORDENADO_DIA FROM DIARIO ORDER BY 1, LINEA_DIA")) {
        const size_t corte = fila.find('|');
        porAsiento[fila.substr(0, corte)] += fila.substr(corte) + "\n";
    }
    std::multiset<std::string> entradas;
    for (auto& [asiento, filas] : porAsiento) entradas.insert(filas);
    return entradas;
}

std::string Unica(const std::string& base, const std::string& sql) {
    return Filas(base, sql).at(0);
}

// Two demo companies of 300 employees and their file; the first, the reference, gets an
// uninterrupted run whose entries the tests compare with.
class Interrumpida : public ::testing::Test {
  protected:
    void SetUp() override {
        CrearEmpresaDemo(referencia, fichero, 300);
        CrearEmpresaDemo(base, fichero, 300);
        ASSERT_EQ(Esperar(Lanzar(referencia, fichero)), 0);
        completas = Entradas(referencia);
        ASSERT_GT(completas.size(), 600u);
    }

    BaseDePruebas carpeta{"interrumpida"};
    const std::string referencia = carpeta.Carpeta() + "/referencia.fdb";
    const std::string base = carpeta.Carpeta() + "/empresa2.fdb";
    const std::string fichero = carpeta.Carpeta() + "/NOMINAS.DAT";
    std::multiset<std::string> completas;
};

// A point of the posting: the set (0 to 3, in posting order) and how far into it.
struct Momento {
    int conjunto, porcentaje;
};

TEST_F(Interrumpida, AKilledRunLeavesWholeEntriesAndIsCompletedByRunningItAgain) {
    int partidas = 0;
    // Each run goes on from what the one before left, so each is killed further on.
    for (const Momento m : {Momento{0, 20}, Momento{0, 80}, Momento{1, 50}, Momento{3, 30}}) {
        Corrida corrida(base, fichero);
        const bool enMarcha = corrida.Hasta(m.conjunto, m.porcentaje);
        kill(corrida.Pid(), SIGKILL);
        corrida.Terminar();
        // Every entry in the journal is one of the uninterrupted run's, whole.
        const std::multiset<std::string> hechas = Entradas(base);
        EXPECT_TRUE(std::includes(completas.begin(), completas.end(), hechas.begin(), hechas.end()))
            << "killed in set " << m.conjunto << " at " << m.porcentaje << "%";
        // The first kill comes a fifth into the first set, after its first batches committed.
        if (partidas == 0) {
            EXPECT_TRUE(enMarcha) << corrida.texto;
        }
        if (!hechas.empty() && hechas.size() < completas.size()) ++partidas;
        // Every book row belongs to a posted wage line, and to one only.
        EXPECT_THAT(
            Filas(base,
                  "SELECT R.IDRETENCIONESIRPF_IRPF FROM RETENCIONESIRPF R LEFT JOIN "
                  "DIARIO D ON D.IDDIARIO_DIA = R.ID_DIARIO_IRPF WHERE D.IDDIARIO_DIA IS "
                  "NULL OR D.DOCUMENTOENLAZADO_DIA <> 'R' OR D.CUENTA_DIA <> R.CUENTA_IRPF"),
            IsEmpty());
    }
    EXPECT_GT(partidas, 0) << "no kill landed in the middle of the posting";

    ASSERT_EQ(Esperar(Lanzar(base, fichero)), 0);
    EXPECT_EQ(Entradas(base), completas);
    const std::string libro =
        "SELECT COUNT(*), COUNT(DISTINCT R.CONTADOR_IRPF), COUNT(DISTINCT R.ID_DIARIO_IRPF) "
        "FROM RETENCIONESIRPF R JOIN DIARIO D ON D.IDDIARIO_DIA = R.ID_DIARIO_IRPF "
        "AND D.DOCUMENTOENLAZADO_DIA = 'R' AND D.CUENTA_DIA = R.CUENTA_IRPF";
    EXPECT_EQ(Unica(base, libro), Unica(referencia, libro));
    EXPECT_EQ(Unica(base, "SELECT COUNT(*) FROM RETENCIONESIRPF"),
              Unica(base,
                    "SELECT COUNT(*) FROM DIARIO WHERE DOCUMENTOENLAZADO_DIA = 'R' AND "
                    "TIPOX_DIA = 0"));

    // A further complete run posts nothing.
    const std::string filas = Unica(base, "SELECT COUNT(*) FROM DIARIO");
    ASSERT_EQ(Esperar(Lanzar(base, fichero)), 0);
    EXPECT_EQ(Unica(base, "SELECT COUNT(*) FROM DIARIO"), filas);
}

// SIGTERM stops the command as closing the progress window does: whole entries, no later set,
// the number of posted lines told, a failing exit code.
TEST_F(Interrumpida, SigtermStopsTheCommandBetweenEntriesAndItExitsWithAFailure) {
    const std::string pagos =
        "SELECT COUNT(*) FROM DIARIO WHERE CONCEPTOCODIGO_DIA IN "
        "(SELECT NOMINA_CODCONCEPPAGONO_EMP FROM EMPRESAS UNION "
        "SELECT NOMINA_CODCONCEPPAGOSS_EMP FROM EMPRESAS)";
    ASSERT_NE(Unica(referencia, pagos), "0");

    // Halfway through the first set.
    Corrida corrida(base, fichero);
    ASSERT_TRUE(corrida.Hasta(0, 50)) << corrida.texto;
    kill(corrida.Pid(), SIGTERM);
    const int codigo = corrida.Terminar();
    const size_t tabla = corrida.texto.rfind("== ");
    const std::string texto = corrida.texto.substr(tabla == std::string::npos ? 0 : tabla);
    const std::multiset<std::string> hechas = Entradas(base);
    EXPECT_TRUE(std::includes(completas.begin(), completas.end(), hechas.begin(), hechas.end()));
    EXPECT_LT(hechas.size(), completas.size());
    EXPECT_EQ(codigo, 1) << texto;
    const size_t dicho = texto.find("se han contabilizado ");
    ASSERT_NE(dicho, std::string::npos) << texto;
    const int nuevas = std::stoi(Unica(base, "SELECT COUNT(*) FROM DIARIO"));
    EXPECT_GT(nuevas, 0);
    EXPECT_EQ(std::stoi(texto.substr(dicho + 21)), nuevas) << texto;
    // A stop in the accrual sets leaves the payments unstarted.
    EXPECT_EQ(Unica(base, pagos), "0");
}

}  // namespace
