// The nominas command: demo company, the host's call, the batch import and the withholding
// report.
#include <dlfcn.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "Consola.h"
#include "Demo.h"
#include "Enviar.h"
#include "Importar.h"
#include "Lote.h"
#include "Retenciones.h"
#include "data/ModuloDatos.h"
#include "platform/Seams.h"
#include "platform/text/Ansi.h"

namespace {

// Returns 2 for an argument it refuses, before anything is created, and 1 when creating the
// company fails.
int Demo(const std::vector<std::string>& args) {
    std::string base, fichero, nombre = "DISTRIBUCIONES IBÉRICAS, S.L.";
    int empleados = 25;
    try {
        opciones::Lista o =
            opciones::Leer(args, {"--base", "--fichero", "--empleados", "--nombre"});
        const std::string* b = opciones::Buscar(o, "--base");
        if (!b) throw OpcionNoValida("falta --base (nominas --help muestra el uso)");
        base = opciones::Ruta("--base", *b);
        const std::string* f = opciones::Buscar(o, "--fichero");
        // Without --fichero the payroll file goes beside the database: /datos/demo.fdb gives
        // /datos/NOMINAS.DAT.
        fichero = f ? opciones::Ruta("--fichero", *f)
                    : (std::filesystem::path(base).parent_path() / "NOMINAS.DAT").string();
        if (const std::string* e = opciones::Buscar(o, "--empleados"))
            empleados = static_cast<int>(opciones::Entero("--empleados", *e, 1, 100000));
        if (const std::string* n = opciones::Buscar(o, "--nombre"))
            nombre = opciones::Texto("--nombre", *n, 50);  // NOMBRE_EMP
    } catch (const std::exception& e) {
        std::cerr << "nominas demo: " << e.what() << "\n";
        return 2;
    }
    try {
        CrearEmpresaDemo(base, fichero, empleados, nombre);
    } catch (const std::exception& e) {
        std::cerr << "nominas demo: " << Renglon(e.what()) << "\n";
        return 1;
    }
    std::cout << "Empresa de demostración creada en " << base << " con " << empleados
              << " empleados; fichero de nóminas " << fichero << "\n";
    return 0;
}

// ISC_PASSWORD wins whenever it is set, even if empty. Otherwise the password is asked for on the
// terminal itself, so the prompt works with standard input and output redirected; with no terminal
// the result is empty.
std::string Clave() {
    if (const char* p = std::getenv("ISC_PASSWORD")) return p;
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty) return {};
    std::fputs("Contraseña: ", tty);
    std::fflush(tty);
    termios antes{}, sinEco{};
    tcgetattr(fileno(tty), &antes);
    // The new settings start as a copy of the current ones with only the echo bit cleared, so line
    // editing still works while typing.
    sinEco = antes;
    sinEco.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fileno(tty), TCSANOW, &sinEco);
    char buf[256] = {};
    // End of file or a read error counts as an empty password.
    if (!std::fgets(buf, sizeof buf, tty)) buf[0] = 0;
    // Must run before the terminal is closed, or the user's shell would be left without echo.
    tcsetattr(fileno(tty), TCSANOW, &antes);
    // The Enter typed was not echoed, so the line break is written here.
    std::fputs("\n", tty);
    std::fclose(tty);
    std::string s = buf;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

// NOMINAS_LIB overrides the path. Otherwise it follows from where the program really is:
// /opt/nominas/bin/nominas gives /opt/nominas/lib/libnominas.so. If the link cannot be read the
// exception reaches main, which ends with 1.
std::string Biblioteca() {
    if (const char* p = std::getenv("NOMINAS_LIB")) return p;
    auto dir = std::filesystem::read_symlink("/proc/self/exe").parent_path();
    return (dir.parent_path() / "lib" / "libnominas.so").string();
}

using FuncionEntrada = int32_t (*)(int32_t, int32_t, int32_t, int32_t, const char*, const char*,
                                   const char*, const char*, const char*, const char*, const char*,
                                   const char*, const char*);

// Goes through options, password, a trial read of the company and then the module. Each stage
// returns on failure, so the library is loaded only after the trial read has succeeded.
int Abrir(const std::vector<std::string>& args) {
    std::string base, usuario;
    int32_t idUsuario = 1;
    try {
        opciones::Lista o = opciones::Leer(args, {"--base", "--usuario", "--id-usuario"});
        const std::string* b = opciones::Buscar(o, "--base");
        if (!b) throw OpcionNoValida("falta --base (nominas --help muestra el uso)");
        base = opciones::Ruta("--base", *b);
        const char* envUser = std::getenv("ISC_USER");
        const std::string* u = opciones::Buscar(o, "--usuario");
        // --usuario goes before ISC_USER, and SYSDBA is the last resort. The length limit of 31 is
        // applied to the option only.
        usuario = u ? opciones::Texto("--usuario", *u, 31) : envUser ? envUser : "SYSDBA";
        if (const std::string* id = opciones::Buscar(o, "--id-usuario"))
            idUsuario = static_cast<int32_t>(opciones::Entero("--id-usuario", *id, 0, INT32_MAX));
    } catch (const std::exception& e) {
        std::cerr << "nominas abrir: " << e.what() << "\n";
        return 2;
    }
    // Asked for after the options are accepted, so a mistyped command does not prompt for a
    // password.
    std::string clave = Clave();

    // The module always returns 1 and says nothing back: what it needs before its window, the
    // connection and the company row with every column it declares, is checked here first with
    // the same data module, so that a company it cannot read ends the command with a message.
    std::string empresa;
    {
        // For the length of the check the first handler discards the text it is given. The
        // previous set is put back on success and on both error returns; a new return inside this
        // block has to do the same.
        const platform::ui::Handlers antes =
            platform::ui::InstallHandlers({[](const std::string&) {}, nullptr, nullptr});
        try {
            TDatos datos;
            datos.DBDestino.DatabaseName = base;
            datos.DBDestino.Params = {"user_name=" + usuario, "password=" + clave};
            // This inner try tells a failed connection apart from a company row that cannot be
            // read, which the outer one reports.
            try {
                datos.DBDestino.Open();
                datos.IBTDestino.StartTransaction();
            } catch (const std::exception& e) {
                platform::ui::InstallHandlers(antes);
                std::cerr << "nominas abrir: no se puede conectar con " << base << ": "
                          << Renglon(e.what()) << "\n";
                return 1;
            }
            datos.qEmpresaOrigen.Open();
            empresa = platform::text::AnsiToUtf8(platform::text::TrimRight(
                datos.qEmpresaOrigen.FieldByName("NOMBRE_EMP").AsString()));
            // The check's own connection ends here, before the module is given the same base, user
            // and password.
            datos.Cerrar();
        } catch (const std::exception& e) {
            platform::ui::InstallHandlers(antes);
            std::cerr << "nominas abrir: no se puede leer la ficha de la empresa de " << base
                      << ": " << Renglon(e.what()) << "\n";
            return 1;
        }
        platform::ui::InstallHandlers(antes);
    }

    std::string lib = Biblioteca();
    // RTLD_NOW resolves the functions at load, so a missing one shows up in dlerror here and not
    // in the middle of the call. RTLD_LOCAL keeps the module's symbols out of the lookup of
    // libraries loaded later.
    void* h = dlopen(lib.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        std::cerr << "nominas abrir: " << dlerror() << "\n";
        return 1;
    }
    // Nothing checks this cast: FuncionEntrada has to match the exported function, four integers
    // and nine strings, or the call passes garbage.
    auto entrada = reinterpret_cast<FuncionEntrada>(dlsym(h, "AbrirBaseDeDatos"));
    if (!entrada) {
        std::cerr << "nominas abrir: " << lib << " no exporta AbrirBaseDeDatos\n";
        dlclose(h);
        return 1;
    }
    // The c_str pointers belong to strings of this function, which outlive the call.
    int32_t r = entrada(0, idUsuario, 0, 0, nullptr, nullptr, base.c_str(), usuario.c_str(),
                        clave.c_str(), nullptr, nullptr, nullptr, nullptr);
    dlclose(h);
    std::cout << "AbrirBaseDeDatos sobre " << base << " (empresa \"" << empresa << "\") devolvió "
              << r << "\n";
    return r == 1 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    std::vector<std::string> args(argv + 1, argv + argc);
    if (args.empty() || args[0] == "-h" || args[0] == "--help") {
        std::cout << kUsoNominas;
        // Both cases print the usage, but a call with no arguments counts as misuse and gives 2.
        return args.empty() ? 2 : 0;
    }
    std::string verbo = args[0];
    args.erase(args.begin());
    // Whatever escapes a verb ends the command with one line, never with an abort.
    try {
        // Each verb receives the arguments without its own name and its return value becomes the
        // exit code. A verb that matches none falls out of the try to the message below.
        if (verbo == "demo") return Demo(args);
        if (verbo == "abrir") return Abrir(args);
        if (verbo == "importar") return ComandoImportar(args);
        if (verbo == "anular") return ComandoAnular(args);
        if (verbo == "lote") return ComandoLote(args);
        if (verbo == "retenciones") return ComandoRetenciones(args);
        if (verbo == "enviar") return ComandoEnviar(args);
    } catch (const std::exception& e) {
        std::cerr << "nominas " << verbo << ": " << Renglon(e.what()) << "\n";
        return 1;
    } catch (...) {
        std::cerr << "nominas " << verbo << ": error desconocido\n";
        return 1;
    }
    std::cerr << "nominas: orden desconocida: " << verbo << " (nominas --help muestra el uso)\n";
    return 2;
}
