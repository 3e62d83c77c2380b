// A posting process killed at any moment leaves only whole entries; running the same command
// again completes the import exactly as an uninterrupted run would have made it.
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <thread>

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

std::string LeerFichero(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

std::string Unica(const std::string& base, const std::string& sql) {
    return Filas(base, sql).at(0);
}

// Two demo companies of 300 employees and their file; the first, the reference, gets an
// uninterrupted run whose entries and duration the tests compare with.
class Interrumpida : public ::testing::Test {
  protected:
    void SetUp() override {
        CrearEmpresaDemo(referencia, fichero, 300);
        CrearEmpresaDemo(base, fichero, 300);
        const auto inicio = std::chrono::steady_clock::now();
        ASSERT_EQ(Esperar(Lanzar(referencia, fichero)), 0);
        duracion = std::chrono::steady_clock::now() - inicio;
        completas = Entradas(referencia);
        ASSERT_GT(completas.size(), 600u);
    }
    // The process is left alone for this share of the reference run's duration.
    void Dejar(double momento) const {
        std::this_thread::sleep_for(
            std::chrono::duration_cast<std::chrono::microseconds>(duracion * momento));
    }

    BaseDePruebas carpeta{"interrumpida"};
    const std::string referencia = carpeta.Carpeta() + "/referencia.fdb";
    const std::string base = carpeta.Carpeta() + "/empresa2.fdb";
    const std::string fichero = carpeta.Carpeta() + "/NOMINAS.DAT";
    std::chrono::steady_clock::duration duracion{};
    std::multiset<std::string> completas;
};

TEST_F(Interrumpida, AKilledRunLeavesWholeEntriesAndIsCompletedByRunningItAgain) {
    int partidas = 0;
    for (double momento : {0.3, 0.5, 0.7, 0.9}) {
        const pid_t pid = Lanzar(base, fichero);
        Dejar(momento);
        kill(pid, SIGKILL);
        Esperar(pid);
        // Every entry in the journal is one of the uninterrupted run's, whole.
        const std::multiset<std::string> hechas = Entradas(base);
        EXPECT_TRUE(std::includes(completas.begin(), completas.end(), hechas.begin(), hechas.end()))
            << "killed at " << momento;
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
    const std::string salida = carpeta.Carpeta() + "/salida.txt";
    const std::string pagos =
        "SELECT COUNT(*) FROM DIARIO WHERE CONCEPTOCODIGO_DIA IN "
        "(SELECT NOMINA_CODCONCEPPAGONO_EMP FROM EMPRESAS UNION "
        "SELECT NOMINA_CODCONCEPPAGOSS_EMP FROM EMPRESAS)";
    ASSERT_NE(Unica(referencia, pagos), "0");

    bool enMedio = false;
    for (double momento : {0.5, 0.7, 0.85, 0.95}) {
        const int antes = std::stoi(Unica(base, "SELECT COUNT(*) FROM DIARIO"));
        const pid_t pid = Lanzar(base, fichero, salida);
        Dejar(momento);
        kill(pid, SIGTERM);
        const int codigo = Esperar(pid);
        const std::string salidaEntera = LeerFichero(salida);
        const size_t tabla = salidaEntera.rfind("== ");
        const std::string texto = salidaEntera.substr(tabla == std::string::npos ? 0 : tabla);
        const std::multiset<std::string> hechas = Entradas(base);
        EXPECT_TRUE(std::includes(completas.begin(), completas.end(), hechas.begin(), hechas.end()))
            << "stopped at " << momento;
        if (hechas.size() == completas.size()) break;  // the run ended before the signal
        EXPECT_EQ(codigo, 1) << texto;
        const size_t dicho = texto.find("se han contabilizado ");
        if (dicho == std::string::npos) continue;  // stopped while reading
        enMedio = true;
        const int nuevas = std::stoi(Unica(base, "SELECT COUNT(*) FROM DIARIO")) - antes;
        EXPECT_EQ(std::stoi(texto.substr(dicho + 21)), nuevas) << texto;
        // A stop in the accrual sets leaves the payments unstarted.
        const std::string ss =
            "SELECT COUNT(*) FROM DIARIO WHERE CONCEPTOCODIGO_DIA IN (SELECT "
            "NOMINA_CODCONCEPSS_EMP FROM EMPRESAS)";
        if (Unica(base, ss) != Unica(referencia, ss)) {
            EXPECT_EQ(Unica(base, pagos), "0");
        }
        break;
    }
    EXPECT_TRUE(enMedio) << "no signal landed in the middle of the posting";
}

}  // namespace
