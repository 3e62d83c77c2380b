// The module against a Firebird server, where passwords are checked.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include "Demo.h"
#include "data/LibroIrpf.h"
#include "data/ModuloDatos.h"
#include "entry/AbrirBaseDeDatos.h"
#include "platform/db/Query.h"
#include "support/BaseDePruebas.h"
#include "support/Oficina.h"
#include "support/OtroUsuario.h"
#include "test_anulacion_ayudas.h"
#include "test_importacion_ayudas.h"

TEST(Servidor, RejectedPasswordReturnsOneQuietlyAndTheNextCallWorks) {
    std::string base = ServidorDePruebas::CrearBase("entrada");
    RegistroAvisos registro;
    std::vector<int32_t> decimales;
    EstablecerPasoVentana([&](TDatos& d) { decimales.push_back(d.NumDecimales); });
    auto abrir = [&](const std::string& clave) {
        return AbrirBaseDeDatos(0, 1, 0, 0, nullptr, nullptr, base.c_str(),
                                ServidorDePruebas::Usuario().c_str(), clave.c_str(), nullptr,
                                nullptr, nullptr, nullptr);
    };
    EXPECT_EQ(abrir("no-es-la-clave"), 1);
    EXPECT_TRUE(decimales.empty());
    EXPECT_TRUE(registro.avisos.empty());
    EXPECT_TRUE(registro.mensajes.empty());
    EXPECT_EQ(abrir(ServidorDePruebas::Clave()), 1);
    EXPECT_EQ(decimales, std::vector<int32_t>{2});
    EstablecerPasoVentana(nullptr);
}

namespace {

struct Salida {
    int codigo = -1;
    std::string texto;
};

// Runs `nominas importar ... --confirmar` as the test user; the password goes through the
// environment, as Firebird's tools take it.
FILE* Contabilizar(const std::string& base, const std::string& fichero,
                   const std::string& mes = "MARZO") {
    std::string orden = "ISC_USER=" + ServidorDePruebas::Usuario() + " ISC_PASSWORD='" +
                        ServidorDePruebas::Clave() + "' '" + NOMINAS_BIN + "' importar --base '" +
                        base + "' --fichero '" + fichero + "' --diario NOM --mes '" + mes +
                        "' --fecha 2026-03-31 --confirmar 2>&1 >/dev/null";
    return popen(orden.c_str(), "r");
}

Salida Esperar(FILE* f) {
    Salida s;
    char buf[4096];
    size_t n;
    while ((n = fread(buf, 1, sizeof buf, f)) > 0) s.texto.append(buf, n);
    int estado = pclose(f);
    s.codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    return s;
}

std::string Contar(const std::string& base, const std::string& sql) {
    platform::db::Database db;
    platform::db::Transaction tr(&db);
    db.DatabaseName = base;
    db.Params = {"user_name=" + ServidorDePruebas::Usuario(),
                 "password=" + ServidorDePruebas::Clave()};
    db.Open();
    platform::db::Query q(&db, &tr);
    q.SetSql(sql);
    q.Open();
    std::string r = q.FieldByIndex(0).AsString();
    q.Close();
    return r;
}

}  // namespace

// The tests reach the server that arrancar.sh started and recorded, on its own port.
TEST(Servidor, TheTestsReachThePrivateServerByItsRecordedPid) {
    const std::string base = ServidorDePruebas::CrearBase("propio");
    EXPECT_EQ(base.rfind("localhost/" + ServidorDePruebas::Puerto() + ":", 0), 0u) << base;
    std::ifstream f(ServidorDePruebas::Carpeta() + "/servidor.pid");
    std::string pid;
    f >> pid;
    ASSERT_FALSE(pid.empty());
    EXPECT_EQ(Contar(base,
                     "SELECT MON$SERVER_PID FROM MON$ATTACHMENTS "
                     "WHERE MON$ATTACHMENT_ID = CURRENT_CONNECTION"),
              pid);
}

namespace {

// A demo company of n employees on the server, and two copies of its payroll file.
std::string Demo(const std::string& nombre, int empleados) {
    const std::string ruta = ServidorDePruebas::RutaBase(nombre);
    std::filesystem::remove(ruta);
    CrearEmpresaDemo(ruta, ServidorDePruebas::Carpeta() + "/db/" + nombre + "-A.DAT", empleados);
    std::filesystem::copy_file(ServidorDePruebas::Carpeta() + "/db/" + nombre + "-A.DAT",
                               ServidorDePruebas::Carpeta() + "/db/" + nombre + "-B.DAT",
                               std::filesystem::copy_options::overwrite_existing);
    return ServidorDePruebas::Publicar(ruta);
}

}  // namespace

TEST(Servidor, TwoUsersPostingAtOnceGetUniqueIdsEntryNumbersAndBookCounters) {
    const std::string base = Demo("dos", 60);
    const std::string carpeta = ServidorDePruebas::Carpeta() + "/db/";
    Salida sa, sb;
    // Two payrolls of the month: the second user posts the extra pay.
    DosALaVez([&](int usuario) {
        (usuario == 1 ? sa : sb) =
            Esperar(usuario == 1 ? Contabilizar(base, carpeta + "dos-A.DAT")
                                 : Contabilizar(base, carpeta + "dos-B.DAT", "EXTRA MARZO"));
    });
    EXPECT_EQ(sa.codigo, 0) << sa.texto;
    EXPECT_EQ(sb.codigo, 0) << sb.texto;
    const std::string porFichero = "SELECT COUNT(*) FROM DIARIO WHERE FICHEROTRASPASO_DIA = ";
    EXPECT_EQ(Contar(base, porFichero + "'dos-A.DAT'"), Contar(base, porFichero + "'dos-B.DAT'"));
    EXPECT_NE(Contar(base, porFichero + "'dos-A.DAT'"), "0");
    EXPECT_EQ(Contar(base, "SELECT COUNT(*) FROM DIARIO"),
              Contar(base, "SELECT COUNT(DISTINCT IDDIARIO_DIA) FROM DIARIO"));
    // No entry number of a mode holds lines of both users.
    EXPECT_EQ(Contar(base,
                     "SELECT COUNT(*) FROM (SELECT TIPOX_DIA, NUMASIENTOREORDENADO_DIA FROM DIARIO "
                     "GROUP BY TIPOX_DIA, NUMASIENTOREORDENADO_DIA "
                     "HAVING COUNT(DISTINCT FICHEROTRASPASO_DIA) > 1)"),
              "0");
    EXPECT_EQ(Contar(base, "SELECT COUNT(*) FROM RETENCIONESIRPF"), "120");
    EXPECT_EQ(Contar(base,
                     "SELECT COUNT(*) FROM (SELECT TIPOX_IRPF, SOPOR_REPER_IRPF, CONTADOR_IRPF "
                     "FROM RETENCIONESIRPF GROUP BY 1, 2, 3 HAVING COUNT(*) > 1)"),
              "0");
    EXPECT_EQ(Contar(base, "SELECT MAX(CONTADOR_IRPF) FROM RETENCIONESIRPF"), "120");
}

// Another user holds a pending change of the company row: the first entry with a withholding row
// waits a bounded time, then fails whole with a clear message and the run ends there, since every
// later one would wait and fail the same way; once the row is free the same confirm completes
// the import.
TEST(Servidor, ACompanyRowHeldByAnotherUserEndsTheRunAfterOneBoundedWait) {
    const std::string base = Demo("bloqueo", 3);
    const std::string fichero = ServidorDePruebas::Carpeta() + "/db/bloqueo-A.DAT";
    auto otro = std::make_unique<OtroUsuario>(base, ServidorDePruebas::Usuario(),
                                              ServidorDePruebas::Clave());
    otro->Ejecutar("UPDATE EMPRESAS SET NOMBRE_EMP = NOMBRE_EMP");

    RegistroAvisos registro;
    TDatos datos;
    datos.DBDestino.DatabaseName = base;
    datos.DBDestino.Params = {"user_name=" + ServidorDePruebas::Usuario(),
                              "password=" + ServidorDePruebas::Clave()};
    datos.DBDestino.Open();
    datos.IBTDestino.StartTransaction();
    datos.qEmpresaOrigen.Open();
    datos.NumDecimales = datos.qEmpresaOrigen.FieldByName("NUMDECIMALES_EMP").AsInteger();
    datos.LibroIrpf().EsperaBloqueo = std::chrono::milliseconds(1500);
    prueba::Elecciones elecciones;
    prueba::Progreso progreso;
    TProcesoImportacion proceso(datos, progreso);
    elecciones.ruta = fichero;
    elecciones.idTipoDiario = proceso.ResolverTipoDiario("NOM");
    proceso.CargarConfiguracion();
    ASSERT_TRUE(proceso.Previsualizar(elecciones));
    registro.avisos.clear();
    const auto inicio = std::chrono::steady_clock::now();
    proceso.Confirmar(elecciones);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, std::chrono::seconds(30));
    ASSERT_EQ(registro.avisos.size(), 2u);
    EXPECT_EQ(registro.avisos[0].rfind(
                  "Error al Introducir Apunte en el Libro de IRPF, Registro Origen Nº. 0 - "
                  "Otro usuario tiene pendiente un cambio en la ficha de la empresa",
                  0),
              0u)
        << registro.avisos[0];
    EXPECT_NE(registro.avisos[0].find("Los asientos siguientes fallarían igual"),
              std::string::npos);
    EXPECT_EQ(registro.avisos[1].rfind("Proceso de Importación Nominas interrumpido", 0), 0u)
        << registro.avisos[1];
    EXPECT_NE(registro.avisos[1].find("1 apunte del libro de IRPF no se ha grabado."),
              std::string::npos)
        << registro.avisos[1];
    const auto& nominas = proceso.Resultado(Conjunto::Nominas);
    EXPECT_EQ(nominas.librosFallidos, 1);
    EXPECT_EQ(nominas.contabilizadas, 0);
    EXPECT_GT(nominas.fallidas, 0);
    EXPECT_EQ(Contar(base, "SELECT COUNT(*) FROM DIARIO"), "0");
    EXPECT_EQ(Contar(base, "SELECT COUNT(*) FROM RETENCIONESIRPF"), "0");

    otro->Confirmar();
    otro.reset();
    registro.avisos.clear();
    proceso.Confirmar(elecciones);
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_EQ(registro.avisos[0].rfind("Proceso de Importación Nominas Terminado.", 0), 0u)
        << registro.avisos[0];
    EXPECT_EQ(Contar(base, "SELECT COUNT(*) FROM RETENCIONESIRPF"), "3");
    EXPECT_GT(proceso.Resultado(Conjunto::SSocial).contabilizadas, 0);
    EXPECT_EQ(proceso.Resultado(Conjunto::SSocial).fallidas, 0);
    datos.Cerrar();
}

// Stops the server under a running posting and starts it again. Once the first entries are in,
// another user holds the company row, so that the posting is still at its wage entries, waiting
// to number the next withholding row, when the server goes.
TEST(Servidor, ALostConnectionEndsTheRunWithOneNoticeAndKeepsWhatWasPosted) {
    // Enough wage entries that the row is held long before the last of them.
    constexpr int kEmpleados = 2000;
    const std::string base = Demo("corte", kEmpleados);
    OtroUsuario otro(base, ServidorDePruebas::Usuario(), ServidorDePruebas::Clave());
    FILE* f = Contabilizar(base, ServidorDePruebas::Carpeta() + "/db/corte-A.DAT");
    // Watched through the other user's open connection, which sees each commit as it lands.
    const auto limite = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (otro.Valor("SELECT COUNT(*) AS N FROM DIARIO") == "0" &&
           std::chrono::steady_clock::now() < limite)
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // The posting holds the row while a withholding row of its batch is pending.
    for (;;) {
        try {
            otro.Ejecutar("UPDATE EMPRESAS SET NOMBRE_EMP = NOMBRE_EMP");
            break;
        } catch (const platform::db::Error& e) {
            if (!e.LockConflict()) throw;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    // Counted and stopped at once: the posting waits on the row for a bounded time only.
    const int libro = std::stoi(otro.Valor("SELECT COUNT(*) AS N FROM RETENCIONESIRPF"));
    ServidorDePruebas::Parar(true);
    Salida s = Esperar(f);
    ServidorDePruebas::Arrancar();
    EXPECT_GT(libro, 0);
    EXPECT_LT(libro, kEmpleados) << "the wage entries were all posted before the row was held";
    EXPECT_NE(s.codigo, 0);
    const std::string aviso = "Se ha perdido la conexión con la base de datos.";
    size_t primera = s.texto.find(aviso);
    ASSERT_NE(primera, std::string::npos) << s.texto;
    EXPECT_EQ(s.texto.find(aviso, primera + 1), std::string::npos) << s.texto;
    // What was posted stays, in whole entries, and no withholding row came after the row was
    // held.
    EXPECT_EQ(Contar(base, "SELECT COUNT(*) FROM RETENCIONESIRPF"), std::to_string(libro));
    EXPECT_NE(Contar(base, "SELECT COUNT(*) FROM DIARIO"), "0");
    EXPECT_EQ(
        Contar(base,
               "SELECT COUNT(*) FROM (SELECT TIPOX_DIA, NUMASIENTOREORDENADO_DIA FROM DIARIO "
               "GROUP BY 1, 2 HAVING ABS(SUM(IMPORTEDEBE_DIA) - SUM(IMPORTEHABER_DIA)) > 0.005)"),
        "0");
}

// A take-back through the server killed at several moments leaves whole counter-entries, each
// line taken back once; running it again ends it, and a further run finds nothing.
TEST(Servidor, AKilledTakeBackLeavesWholeCounterEntriesAndRunningItAgainEndsIt) {
    const std::string base = Demo("anula", 300);
    const std::string fichero = ServidorDePruebas::Carpeta() + "/db/anula-A.DAT";
    const std::string salida = ServidorDePruebas::Carpeta() + "/anula.txt";
    auto lanzar = [&](std::vector<std::string> args) {
        return oficina::Ejecutar(NOMINAS_BIN, ServidorDePruebas::Usuario(),
                                 ServidorDePruebas::Clave(), std::move(args), salida);
    };
    auto esperar = [](pid_t pid) {
        int estado = 0;
        waitpid(pid, &estado, 0);
        return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    };
    const std::vector<std::string> anular = {"anular",     "--base",     base,    "--diario",
                                             "NOM",        "--mes",      "MARZO", "--fecha",
                                             "2026-03-31", "--confirmar"};
    ASSERT_EQ(esperar(oficina::Contabilizar(NOMINAS_BIN, ServidorDePruebas::Usuario(),
                                            ServidorDePruebas::Clave(), base, fichero, salida)),
              0);
    const auto originales = prueba::LeerDiario(base);
    const int asientos = static_cast<int>(originales.size());
    int partidas = 0;
    for (int ms : {150, 400, 800, 1500}) {
        const pid_t pid = lanzar(anular);
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        kill(pid, SIGKILL);
        esperar(pid);
        const auto diario = prueba::LeerDiario(base);
        EXPECT_THAT(prueba::FallosContraasientos(diario), ::testing::IsEmpty()) << ms << " ms";
        EXPECT_THAT(prueba::FallosLibroContraasientos(base, diario), ::testing::IsEmpty())
            << ms << " ms";
        const int hechos = prueba::Contraasientos(diario);
        if (hechos > 0 && hechos < asientos) ++partidas;
    }
    EXPECT_GT(partidas, 0) << "no kill landed in the middle of the take-back";
    ASSERT_EQ(esperar(lanzar(anular)), 0);
    const auto diario = prueba::LeerDiario(base);
    EXPECT_EQ(prueba::Contraasientos(diario), asientos);
    EXPECT_THAT(prueba::FallosContraasientos(diario), ::testing::IsEmpty());
    ASSERT_EQ(esperar(lanzar(anular)), 0);
    EXPECT_EQ(prueba::Contraasientos(prueba::LeerDiario(base)), asientos);
}

// Two `nominas lote` over the same list of companies at once, through the server: each company
// waits on the other's journal lock and posts only what is missing, so every company ends with
// its month posted once, as a company posted on its own.
TEST(Servidor, TwoBatchesOverTheSameListAtOncePostNothingTwice) {
    const std::string carpeta = ServidorDePruebas::Carpeta() + "/db/";
    const std::string sola = Demo("lote-sola", 120);
    ASSERT_EQ(Esperar(Contabilizar(sola, carpeta + "lote-sola-A.DAT")).codigo, 0);
    std::vector<std::string> bases;
    std::string lista = "base;fichero;diario;mes;fecha\n";
    for (int i = 1; i <= 4; ++i) {
        const std::string nombre = "lote-" + std::to_string(i);
        bases.push_back(Demo(nombre, 120));
        lista += bases.back() + ";" + carpeta + nombre + "-A.DAT;NOM;MARZO;31/03/2026\n";
    }
    const std::string ruta = ServidorDePruebas::Carpeta() + "/lote.csv";
    std::ofstream(ruta) << lista;
    std::vector<pid_t> pids;
    for (const char* salida : {"/lote-1.txt", "/lote-2.txt"})
        pids.push_back(oficina::Ejecutar(NOMINAS_BIN, ServidorDePruebas::Usuario(),
                                         ServidorDePruebas::Clave(),
                                         {"lote", ruta, "--confirmar", "--paralelo", "2"},
                                         ServidorDePruebas::Carpeta() + salida));
    for (pid_t pid : pids) {
        int estado = 0;
        waitpid(pid, &estado, 0);
        EXPECT_TRUE(WIFEXITED(estado) && WEXITSTATUS(estado) == 0);
    }
    auto leer = [](const std::string& ruta) {
        std::ifstream in(ruta);
        return std::string(std::istreambuf_iterator<char>(in), {});
    };
    const std::string a = leer(ServidorDePruebas::Carpeta() + "/lote-1.txt"),
                      b = leer(ServidorDePruebas::Carpeta() + "/lote-2.txt");
    for (const std::string* s : {&a, &b}) {
        EXPECT_EQ(s->find("fallida"), std::string::npos) << *s;
        EXPECT_EQ(s->find("detenida"), std::string::npos) << *s;
    }
    const std::string consultas[] = {
        "SELECT COUNT(*) FROM DIARIO",
        "SELECT COUNT(*) FROM RETENCIONESIRPF",
        "SELECT CAST(SUM(IMPORTEDEBE_DIA) AS NUMERIC(18, 2)) FROM DIARIO",
        "SELECT COUNT(DISTINCT TIPOX_DIA || '-' || NUMASIENTOREORDENADO_DIA) FROM DIARIO",
    };
    for (const std::string& base : bases)
        for (const std::string& sql : consultas)
            EXPECT_EQ(Contar(base, sql), Contar(sola, sql)) << base << ": " << sql << "\n"
                                                            << a << b;
}

// `nominas lote` through the server stopped by SIGTERM or killed by SIGKILL at several moments,
// then run again: every company ends with its month posted whole and once.
TEST(Servidor, ABatchStoppedOrKilledThenRunAgainPostsEachCompanyWholeAndOnce) {
    const std::string carpeta = ServidorDePruebas::Carpeta() + "/db/";
    const std::string sola = Demo("parada-sola", 200);
    ASSERT_EQ(Esperar(Contabilizar(sola, carpeta + "parada-sola-A.DAT")).codigo, 0);
    std::vector<std::string> bases;
    std::string lista = "base;fichero;diario;mes;fecha\n";
    for (int i = 1; i <= 3; ++i) {
        const std::string nombre = "parada-" + std::to_string(i);
        bases.push_back(Demo(nombre, 200));
        lista += bases.back() + ";" + carpeta + nombre + "-A.DAT;NOM;MARZO;31/03/2026\n";
    }
    const std::string ruta = ServidorDePruebas::Carpeta() + "/parada.csv";
    std::ofstream(ruta) << lista;
    const std::string salida = ServidorDePruebas::Carpeta() + "/parada.txt";
    auto lanzar = [&] {
        return oficina::Ejecutar(NOMINAS_BIN, ServidorDePruebas::Usuario(),
                                 ServidorDePruebas::Clave(),
                                 {"lote", ruta, "--confirmar", "--paralelo", "2"}, salida);
    };
    auto esperar = [](pid_t pid) {
        int estado = 0;
        waitpid(pid, &estado, 0);
        return WIFEXITED(estado) ? WEXITSTATUS(estado) : -WTERMSIG(estado);
    };
    // Each company's entries, each whole: no entry number of a mode with debit and credit apart.
    const std::string descuadrados =
        "SELECT COUNT(*) FROM (SELECT TIPOX_DIA, NUMASIENTOREORDENADO_DIA FROM DIARIO GROUP BY 1, "
        "2 HAVING ABS(SUM(IMPORTEDEBE_DIA) - SUM(IMPORTEHABER_DIA)) > 0.005)";
    for (const auto& [ms, senal] : {std::pair{200, SIGTERM}, {700, SIGKILL}, {1200, SIGTERM}}) {
        const pid_t pid = lanzar();
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        kill(pid, senal);
        const int codigo = esperar(pid);
        if (senal == SIGTERM) {
            EXPECT_TRUE(codigo == 0 || codigo == 1) << codigo;
        }
        for (const std::string& base : bases)
            EXPECT_EQ(Contar(base, descuadrados), "0") << base << " tras " << ms << " ms";
    }
    ASSERT_EQ(esperar(lanzar()), 0);
    const std::string consultas[] = {
        "SELECT COUNT(*) FROM DIARIO",
        "SELECT COUNT(*) FROM RETENCIONESIRPF",
        "SELECT CAST(SUM(IMPORTEDEBE_DIA) AS NUMERIC(18, 2)) FROM DIARIO",
        "SELECT COUNT(DISTINCT TIPOX_DIA || '-' || NUMASIENTOREORDENADO_DIA) FROM DIARIO",
        "SELECT COUNT(DISTINCT ID_DIARIO_IRPF) FROM RETENCIONESIRPF",
    };
    for (const std::string& base : bases)
        for (const std::string& sql : consultas)
            EXPECT_EQ(Contar(base, sql), Contar(sola, sql)) << base << ": " << sql;
}
