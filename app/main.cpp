// The nominas command: demo company, the host's call, and the batch import.
#include <dlfcn.h>
#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Demo.h"
#include "Importar.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/text/Ansi.h"

namespace {

const char* const kUso =
    "uso:\n"
    "  nominas demo --base FICHERO [--fichero FICHERO] [--empleados N]\n"
    "  nominas abrir --base BASE [--usuario U] [--id-usuario N]\n"
    "  nominas importar --base BASE --fichero FICHERO --diario CODIGO --mes MES --fecha AAAA-MM-DD\n"
    "                   [--fecha-ss D] [--fecha-pago-nomina D] [--fecha-pago-ss D] [--csv] [--confirmar]\n"
    "La contraseña se toma de ISC_PASSWORD (o se pide); el usuario de --usuario o ISC_USER.\n";

// "--name value" pairs; returns false on an unknown or incomplete option.
bool LeerOpciones(const std::vector<std::string>& args, const std::vector<std::string>& validas,
                  std::vector<std::pair<std::string, std::string>>& out) {
    for (size_t i = 0; i < args.size(); ++i) {
        bool ok = false;
        for (const auto& v : validas) ok = ok || args[i] == v;
        if (!ok || i + 1 >= args.size()) {
            std::cerr << "nominas: opción no válida o sin valor: " << args[i] << "\n" << kUso;
            return false;
        }
        out.emplace_back(args[i], args[i + 1]);
        ++i;
    }
    return true;
}

std::string Opcion(const std::vector<std::pair<std::string, std::string>>& o, const std::string& n,
                   const std::string& porDefecto = "") {
    for (auto& [k, v] : o)
        if (k == n) return v;
    return porDefecto;
}

int Demo(const std::vector<std::string>& args) {
    std::vector<std::pair<std::string, std::string>> o;
    if (!LeerOpciones(args, {"--base", "--fichero", "--empleados"}, o)) return 2;
    std::string base = Opcion(o, "--base");
    if (base.empty()) {
        std::cerr << "nominas demo: falta --base\n" << kUso;
        return 2;
    }
    std::string fichero = Opcion(
        o, "--fichero", (std::filesystem::path(base).parent_path() / "NOMINAS.DAT").string());
    int empleados = std::atoi(Opcion(o, "--empleados", "25").c_str());
    try {
        CrearEmpresaDemo(base, fichero, empleados);
    } catch (const std::exception& e) {
        std::cerr << "nominas demo: " << e.what() << "\n";
        return 1;
    }
    std::cout << "Empresa de demostración creada en " << base << " con " << empleados
              << " empleados; fichero de nóminas " << fichero << "\n";
    return 0;
}

std::string Clave() {
    if (const char* p = std::getenv("ISC_PASSWORD")) return p;
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty) return {};
    std::fputs("Contraseña: ", tty);
    std::fflush(tty);
    termios antes{}, sinEco{};
    tcgetattr(fileno(tty), &antes);
    sinEco = antes;
    sinEco.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fileno(tty), TCSANOW, &sinEco);
    char buf[256] = {};
    if (!std::fgets(buf, sizeof buf, tty)) buf[0] = 0;
    tcsetattr(fileno(tty), TCSANOW, &antes);
    std::fputs("\n", tty);
    std::fclose(tty);
    std::string s = buf;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

std::string Biblioteca() {
    if (const char* p = std::getenv("NOMINAS_LIB")) return p;
    auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    return (dir.parent_path() / "lib" / "libnominas.so").string();
}

using FuncionEntrada = int32_t (*)(int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                                   const char*, const char*, const char*, const char*, const char*,
                                   const char*, const char*);

int Abrir(const std::vector<std::string>& args) {
    std::vector<std::pair<std::string, std::string>> o;
    if (!LeerOpciones(args, {"--base", "--usuario", "--id-usuario"}, o)) return 2;
    std::string base = Opcion(o, "--base");
    if (base.empty()) {
        std::cerr << "nominas abrir: falta --base\n" << kUso;
        return 2;
    }
    const char* envUser = std::getenv("ISC_USER");
    std::string usuario = Opcion(o, "--usuario", envUser ? envUser : "SYSDBA");
    int idUsuario = std::atoi(Opcion(o, "--id-usuario", "1").c_str());
    std::string clave = Clave();

    // What the host cannot see: whether the company could be reached at all.
    std::string empresa;
    try {
        platform::db::Database db;
        platform::db::Transaction tr(&db);
        db.DatabaseName = base;
        db.Params = {"user_name=" + usuario, "password=" + clave};
        db.Open();
        platform::db::Query q(&db, &tr);
        q.SetSql("SELECT NOMBRE_EMP FROM EMPRESAS");
        q.Open();
        empresa = platform::text::AnsiToUtf8(platform::text::TrimRight(q.FieldByIndex(0).AsString()));
        q.Close();
        tr.Commit();
        db.Close();
    } catch (const std::exception& e) {
        std::cerr << "nominas abrir: no se puede conectar con " << base << ": " << e.what() << "\n";
        return 1;
    }

    std::string lib = Biblioteca();
    void* h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        std::cerr << "nominas abrir: " << dlerror() << "\n";
        return 1;
    }
    auto entrada = reinterpret_cast<FuncionEntrada>(dlsym(h, "AbrirBaseDeDatos"));
    if (!entrada) {
        std::cerr << "nominas abrir: " << lib << " no exporta AbrirBaseDeDatos\n";
        dlclose(h);
        return 1;
    }
    int32_t r = entrada(0, idUsuario, 0, 0, nullptr, nullptr, base.c_str(), usuario.c_str(),
                        clave.c_str(), nullptr, nullptr, nullptr, nullptr);
    dlclose(h);
    std::cout << "AbrirBaseDeDatos sobre " << base << " (empresa \"" << empresa
              << "\") devolvió " << r << "\n";
    return r == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "-h" || args[0] == "--help") {
        std::cout << kUso;
        return args.empty() ? 2 : 0;
    }
    std::string verbo = args[0];
    args.erase(args.begin());
    if (verbo == "demo") return Demo(args);
    if (verbo == "abrir") return Abrir(args);
    if (verbo == "importar") return ComandoImportar(args);
    std::cerr << "nominas: orden desconocida: " << verbo << "\n" << kUso;
    return 2;
}
