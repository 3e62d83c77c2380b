// Another user drawing entry numbers while `nominas importar --confirmar` posts a demo company
// through the test server, the company numbering its entries with a procedure that counts in
// its row (as hosts do): how long each draw waits, and how long the poster's batches last (the
// time between the commits that move its counter). Needs the server of tests/servidor/arrancar.sh
// (NOMINAS_SERVIDOR_DIR); scripts/bench-servidor starts it, runs this and stops it.
#include <pwd.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "Demo.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Script.h"
#include "platform/db/Sql.h"
#include "platform/db/StoredProc.h"
#include "support/Oficina.h"

namespace {

using Reloj = std::chrono::steady_clock;

const char* const kUsuario = "NOMINASPRUEBA";

// The procedure counts mode 0 for the posting and mode 1 for the other user: the same row, so
// the same lock, and the poster's commits stand out in its own column.

// The first line of a file arrancar.sh wrote in the server's folder: "clave", "puerto".
std::string LeerDelServidor(const std::string& carpeta, const std::string& nombre) {
    std::ifstream f(carpeta + "/" + nombre);
    std::string linea;
    std::getline(f, linea);
    if (linea.empty()) throw std::runtime_error("the test server has no file " + nombre);
    return linea;
}

// The demo company with the row-counting procedure, open to the test user through the server
// on `puerto`.
std::string Preparar(const std::string& ruta, const std::string& fichero, int empleados,
                     const std::string& puerto) {
    std::filesystem::remove(ruta);
    CrearEmpresaDemo(ruta, fichero, empleados);
    platform::db::Database db;
    platform::db::Transaction tr(&db);
    db.DatabaseName = ruta;
    db.Params = {"user_name=SYSDBA", "password=x"};
    db.Open();
    std::string script = "SET TERM ^ ;\n" + oficina::ContadorEnFila("ALTER") + " ^\nSET TERM ; ^\n";
    for (const char* t : {"EMPRESAS", "TIPODIARIO", "CONCEPTOS", "CUENTASAUXILIARES",
                          "DATOSAUXILIARES", "TABLAIRPF", "DIARIO", "RETENCIONESIRPF"})
        script += std::string("GRANT ALL ON ") + t + " TO " + kUsuario + ";\n";
    script +=
        std::string("GRANT EXECUTE ON PROCEDURE PROBTENERNUMEROASIENTO TO ") + kUsuario + ";\n";
    for (const char* g :
         {"GENIDDIARIO", "GENIDRETENCIONESIRPF", "GENNUMASIENTO0", "GENNUMASIENTO1"})
        script += std::string("GRANT USAGE ON GENERATOR ") + g + " TO " + kUsuario + ";\n";
    platform::db::ExecuteScript(db, tr, script);
    if (tr.InTransaction()) tr.Commit();
    db.Close();
    if (passwd* pw = getpwnam("firebird"))
        if (chown(ruta.c_str(), pw->pw_uid, pw->pw_gid) != 0)
            throw std::runtime_error("chown " + ruta);
    return "localhost/" + puerto + ":" + ruta;
}

void Conectar(platform::db::Database& db, const std::string& base, const std::string& clave) {
    db.DatabaseName = base;
    db.Params = {std::string("user_name=") + kUsuario, "password=" + clave};
    db.Open();
}

double Ms(Reloj::duration d) {
    return std::chrono::duration<double, std::milli>(d).count();
}

double Percentil(std::vector<double> v, double p) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

}  // namespace

int main(int argc, char** argv) {
    const char* dir = std::getenv("NOMINAS_SERVIDOR_DIR");
    if (!dir || !*dir) {
        std::fprintf(stderr, "bench_servidor: NOMINAS_SERVIDOR_DIR is not set\n");
        return 2;
    }
    const int empleados = argc > 1 ? std::atoi(argv[1]) : 10000;
    const std::string carpeta = dir;
    const std::string ruta = carpeta + "/db/espera.fdb", fichero = carpeta + "/db/espera.DAT";
    const std::string clave = LeerDelServidor(carpeta, "clave");
    const std::string base = Preparar(ruta, fichero, empleados, LeerDelServidor(carpeta, "puerto"));

    std::atomic<bool> fin{false};
    std::string fallo;
    // The poster's commits: when the committed mode-0 counter moved.
    std::vector<Reloj::time_point> commits;
    std::thread observador([&] {
        try {
            platform::db::Database db;
            platform::db::Transaction tr(&db);
            Conectar(db, base, clave);
            platform::db::Sql q(&db, &tr);
            q.SetSql("SELECT COALESCE(NUMAPUNTE0_EMP, 0) AS N FROM EMPRESAS");
            long long antes = -1;
            // A transaction for each look: one kept open would keep the server from collecting
            // the row's old versions, and slow every user down.
            while (!fin) {
                tr.StartTransaction();
                q.ExecQuery();
                long long n = antes;
                if (q.Next()) n = platform::data::ValueToInt(q.FieldByName("N"));
                q.Close();
                tr.Commit();
                if (antes >= 0 && n != antes) commits.push_back(Reloj::now());
                antes = n;
                std::this_thread::sleep_for(std::chrono::milliseconds(2));
            }
        } catch (const std::exception& e) {
            fallo = e.what();
        }
    });
    // The other user: one number per transaction, tried again 1 ms after a lock conflict;
    // a draw's wait runs from its first try to its commit.
    std::vector<double> esperas;
    int conflictos = 0;
    std::thread numerador([&] {
        try {
            platform::db::Database db;
            platform::db::Transaction tr(&db);
            Conectar(db, base, clave);
            platform::db::StoredProc sp(&db, &tr);
            sp.SetStoredProcName("PROBTENERNUMEROASIENTO");
            while (!fin) {
                const auto t0 = Reloj::now();
                for (;;) {
                    try {
                        if (!tr.InTransaction()) tr.StartTransaction();
                        sp.ParamByName("PARMODO").SetAsInteger(1);
                        sp.ParamByName("PARACTUALIZARSN").SetAsInteger(1);
                        sp.Prepare();
                        sp.ExecProc();
                        tr.Commit();
                        break;
                    } catch (const platform::db::Error& e) {
                        if (!e.LockConflict()) throw;
                        ++conflictos;
                        tr.Rollback();
                        std::this_thread::sleep_for(std::chrono::milliseconds(1));
                    }
                }
                esperas.push_back(Ms(Reloj::now() - t0));
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            }
        } catch (const std::exception& e) {
            fallo = e.what();
        }
    });

    // The command's output goes to a file, shown when it fails.
    const std::string salida = carpeta + "/db/espera.salida";
    const auto inicio = Reloj::now();
    int estado = -1;
    const pid_t pid = oficina::Contabilizar(NOMINAS_BIN, kUsuario, clave, base, fichero, salida);
    if (pid > 0) waitpid(pid, &estado, 0);
    const auto final = Reloj::now();
    // A few draws after the posting: no batch holds the row any more.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    fin = true;
    observador.join();
    numerador.join();

    std::vector<double> lotes;
    for (size_t i = 1; i < commits.size(); ++i) lotes.push_back(Ms(commits[i] - commits[i - 1]));
    std::printf("empleados: %d, contabilización: %.2f s, código de salida: %d\n", empleados,
                std::chrono::duration<double>(final - inicio).count(),
                WIFEXITED(estado) ? WEXITSTATUS(estado) : -1);
    std::printf(
        "lotes (entre commits que mueven el contador): %zu commits, mediana %.0f ms, "
        "p99 %.0f ms, máximo %.0f ms\n",
        commits.size(), Percentil(lotes, 0.5), Percentil(lotes, 0.99), Percentil(lotes, 1.0));
    std::printf(
        "números de otro usuario: %zu, conflictos %d, espera mediana %.1f ms, p99 %.0f ms, "
        "máxima %.0f ms\n",
        esperas.size(), conflictos, Percentil(esperas, 0.5), Percentil(esperas, 0.99),
        Percentil(esperas, 1.0));
    if (!fallo.empty()) std::fprintf(stderr, "bench_servidor: %s\n", fallo.c_str());
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) {
        std::ifstream f(salida);
        std::fprintf(stderr, "%s", std::string(std::istreambuf_iterator<char>(f), {}).c_str());
    }
    std::filesystem::remove(ruta);
    std::filesystem::remove(fichero);
    std::filesystem::remove(salida);
    return fallo.empty() && WIFEXITED(estado) && WEXITSTATUS(estado) == 0 ? 0 : 1;
}
