// Two users posting the same file into one journal through the server, with or without a third
// drawing entry numbers meanwhile: the file is posted once and nobody fails or waits forever.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "Demo.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/db/Query.h"
#include "platform/db/StoredProc.h"
#include "support/BaseDePruebas.h"
#include "support/Oficina.h"

using ::testing::HasSubstr;
using ::testing::IsEmpty;
using ::testing::Not;

namespace {

// `nominas importar --confirmar` as the test user, a process of its own writing to `salida`.
pid_t Contabilizar(const std::string& base, const std::string& fichero, const std::string& salida) {
    return oficina::Contabilizar(NOMINAS_BIN, ServidorDePruebas::Usuario(),
                                 ServidorDePruebas::Clave(), base, fichero, salida);
}

// Its exit code; a process still running after five minutes is killed and counts as hung.
int Esperar(pid_t pid) {
    const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(5);
    int estado = 0;
    while (waitpid(pid, &estado, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > limite) {
            kill(pid, SIGKILL);
            waitpid(pid, &estado, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -WTERMSIG(estado);
}

std::string LeerFichero(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

void Conectar(platform::db::Database& db, const std::string& base) {
    db.DatabaseName = base;
    db.Params = {"user_name=" + ServidorDePruebas::Usuario(),
                 "password=" + ServidorDePruebas::Clave()};
    db.Open();
}

std::vector<std::vector<std::string>> Consultar(const std::string& base, const std::string& sql) {
    platform::db::Database db;
    platform::db::Transaction tr(&db);
    Conectar(db, base);
    platform::db::Query q(&db, &tr);
    q.SetSql(sql);
    q.Open();
    std::vector<std::vector<std::string>> filas;
    for (; !q.Eof(); q.Next()) {
        std::vector<std::string> fila;
        for (auto& f : q.Fields()) fila.push_back(f->AsString());
        filas.push_back(std::move(fila));
    }
    q.Close();
    tr.Commit();
    return filas;
}

std::string Unica(const std::string& base, const std::string& sql) {
    return Consultar(base, sql).at(0).at(0);
}

// The journal's entries, each as the texts of its lines, without what differs from run to run
// (row ids, entry numbers, the file's name, the moment of posting).
std::multiset<std::string> Entradas(const std::string& base) {
    std::map<std::string, std::string> porAsiento;
    for (const auto& f : Consultar(
             base,
             "SELECT TIPOX_DIA || '-' || NUMASIENTOREORDENADO_DIA, LINEA_DIA, FECHAASIENTO_DIA, "
             "CUENTA_DIA, CUENTACONTRAPARTIDA_DIA, CONCEPTOCODIGO_DIA, CONCEPTONOMBRE_DIA, "
             "DEBEHABER_DIA, IMPORTEDEBE_DIA, IMPORTEHABER_DIA, DOCUMENTOENLAZADO_DIA "
             "FROM DIARIO ORDER BY 1, LINEA_DIA")) {
        std::string& texto = porAsiento[f[0]];
        for (size_t i = 1; i < f.size(); ++i) texto += f[i] + "|";
        texto += "\n";
    }
    std::multiset<std::string> entradas;
    for (auto& [asiento, texto] : porAsiento) entradas.insert(texto);
    return entradas;
}

// A demo company of this many employees on the server; its connection string. The file is the
// same for every company of the same size.
std::string Demo(const std::string& nombre, const std::string& fichero) {
    const std::string ruta = ServidorDePruebas::RutaBase(nombre);
    std::filesystem::remove(ruta);
    CrearEmpresaDemo(ruta, fichero, 120);
    return ServidorDePruebas::Publicar(ruta);
}

// Entry numbers of mode 0 drawn on a connection of its own, one per transaction, until stopped.
class Numerador {
  public:
    explicit Numerador(const std::string& base)
        : hilo_([this, base] {
              try {
                  Dibujar(base);
              } catch (const std::exception& e) {
                  fallo = e.what();
                  fallado_ = true;
              }
          }) {}
    ~Numerador() { Parar(); }
    void Parar() {
        fin_ = true;
        if (hilo_.joinable()) hilo_.join();
    }
    // Waits until the first number is drawn (or the thread has failed).
    void EsperarPrimero() {
        while (dibujados_ == 0 && !fallado_)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    int Dibujados() const { return dibujados_; }
    std::vector<int> numeros;  // read once the thread has stopped
    std::string fallo;

  private:
    void Dibujar(const std::string& base) {
        platform::db::Database db;
        platform::db::Transaction tr(&db);
        Conectar(db, base);
        platform::db::StoredProc sp(&db, &tr);
        sp.SetStoredProcName("PROBTENERNUMEROASIENTO");
        while (!fin_) {
            try {
                if (!tr.InTransaction()) tr.StartTransaction();
                sp.ParamByName("PARMODO").SetAsInteger(0);
                sp.ParamByName("PARACTUALIZARSN").SetAsInteger(1);
                sp.Prepare();
                sp.ExecProc();
                numeros.push_back(sp.ParamByName("NUMEROASIENTO").AsInteger());
                tr.Commit();
                ++dibujados_;
            } catch (const platform::db::Error& e) {
                if (!e.LockConflict()) throw;
                tr.Rollback();
            }
            // Paced like a user at a keyboard, not a busy loop on two shared cores.
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    }
    std::atomic<bool> fin_{false}, fallado_{false};
    std::atomic<int> dibujados_{0};
    std::thread hilo_;
};

class DiarioCompartido : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        const std::string fichero = Carpeta() + "referencia.DAT";
        const std::string base = Demo("diario-referencia", fichero);
        const std::string salida = Carpeta() + "diario-referencia.txt";
        ASSERT_EQ(Esperar(Contabilizar(base, fichero, salida)), 0) << LeerFichero(salida);
        referencia = new std::multiset<std::string>(Entradas(base));
        ASSERT_GT(referencia->size(), 120u);
    }
    static void TearDownTestSuite() {
        delete referencia;
        referencia = nullptr;
    }
    static std::string Carpeta() { return ServidorDePruebas::Carpeta() + "/db/"; }
    static std::multiset<std::string>* referencia;
};

std::multiset<std::string>* DiarioCompartido::referencia = nullptr;

TEST_F(DiarioCompartido, TheSameFilePostedByTwoUsersAtOnceIsPostedOnce) {
    ASSERT_NE(referencia, nullptr);
    const struct {
        const char* nombre;
        std::chrono::milliseconds separacion;
        bool numerador;
    } casos[] = {
        {"a la vez", std::chrono::milliseconds(0), false},
        {"con un segundo de diferencia", std::chrono::milliseconds(1000), false},
        {"a la vez, con otro usuario numerando", std::chrono::milliseconds(0), true},
        {"con un segundo de diferencia, con otro usuario numerando",
         std::chrono::milliseconds(1000), true},
    };
    int n = 0;
    for (const auto& caso : casos) {
        const std::string nombre = "diario-" + std::to_string(++n);
        const std::string fichero = Carpeta() + nombre + ".DAT";
        const std::string base = Demo(nombre, fichero);
        std::unique_ptr<Numerador> numerador;
        int dibujadosAntes = 0;
        if (caso.numerador) {
            numerador = std::make_unique<Numerador>(base);
            numerador->EsperarPrimero();
            dibujadosAntes = numerador->Dibujados();
        }
        const std::string salidas[] = {Carpeta() + nombre + "-1.txt",
                                       Carpeta() + nombre + "-2.txt"};
        const pid_t primero = Contabilizar(base, fichero, salidas[0]);
        // The second user starts later on purpose: it is the scenario, not a synchronisation.
        std::this_thread::sleep_for(caso.separacion);
        const pid_t segundo = Contabilizar(base, fichero, salidas[1]);
        const int codigos[] = {Esperar(primero), Esperar(segundo)};
        // The other user's draws went on while both postings ran.
        const int dibujadosDurante = numerador ? numerador->Dibujados() - dibujadosAntes : 0;
        if (numerador) numerador->Parar();

        int repetidos = 0;
        for (int i = 0; i < 2; ++i) {
            const std::string texto = LeerFichero(salidas[i]);
            EXPECT_EQ(codigos[i], 0) << caso.nombre << ", proceso " << i + 1 << ":\n" << texto;
            if (texto.find("ya están en el diario") == std::string::npos) continue;
            ++repetidos;
            EXPECT_THAT(texto, Not(HasSubstr("contabilizadas, 0 ya"))) << caso.nombre;
        }
        EXPECT_EQ(repetidos, 1) << caso.nombre << ":\n"
                                << LeerFichero(salidas[0]) << "\n"
                                << LeerFichero(salidas[1]);

        EXPECT_TRUE(Entradas(base) == *referencia) << caso.nombre;
        EXPECT_EQ(Unica(base,
                        "SELECT COUNT(*) - COUNT(DISTINCT R.ID_DIARIO_IRPF) FROM RETENCIONESIRPF R "
                        "JOIN DIARIO D ON D.IDDIARIO_DIA = R.ID_DIARIO_IRPF "
                        "AND D.DOCUMENTOENLAZADO_DIA = 'R'"),
                  "0")
            << caso.nombre;
        EXPECT_EQ(Unica(base, "SELECT COUNT(*) FROM RETENCIONESIRPF"),
                  Unica(base,
                        "SELECT COUNT(*) FROM DIARIO WHERE DOCUMENTOENLAZADO_DIA = 'R' AND "
                        "TIPOX_DIA = 0"))
            << caso.nombre;
        if (!numerador) continue;
        EXPECT_EQ(numerador->fallo, "") << caso.nombre;
        EXPECT_GT(dibujadosDurante, 0) << caso.nombre;
        std::set<int> usados;
        for (const auto& f : Consultar(base,
                                       "SELECT DISTINCT NUMASIENTOREORDENADO_DIA FROM DIARIO "
                                       "WHERE TIPOX_DIA = 0"))
            usados.insert(std::stoi(f[0]));
        for (int numero : numerador->numeros)
            EXPECT_TRUE(usados.insert(numero).second)
                << caso.nombre << ": el número " << numero << " se ha dado dos veces";
    }
}

}  // namespace
