/*
 * Turns the arguments of the verb into a message with one attachment and hands it to the mail
 * module. All the option values are checked first, and a bad one ends the command with 2. Then
 * come the report file, the saved settings and the password, in that order, so nobody is asked for
 * a password when the file or the settings are missing.
 */
#include "Enviar.h"

#include <termios.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>

#include "Importar.h"
#include "mail/AjustesCorreo.h"

namespace {

// Asked on the terminal without echo; nothing when there is no terminal.
std::string PedirClave(const std::string& pregunta) {
    // The controlling terminal is opened by name, so the question still works when the standard
    // streams are redirected.
    FILE* tty = std::fopen("/dev/tty", "r+");
    if (!tty) return {};
    std::fputs(pregunta.c_str(), tty);
    std::fflush(tty);
    termios antes{}, sinEco{};
    tcgetattr(fileno(tty), &antes);
    // The original settings stay in antes and are put back after the reading; otherwise the user's
    // shell would be left without echo.
    sinEco = antes;
    sinEco.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    tcsetattr(fileno(tty), TCSANOW, &sinEco);
    char buf[256] = {};
    // End of input or a read error counts as an empty password.
    if (!std::fgets(buf, sizeof buf, tty)) buf[0] = 0;
    tcsetattr(fileno(tty), TCSANOW, &antes);
    // The Enter key was not echoed either, so the cursor has to be moved to the next line here.
    std::fputs("\n", tty);
    std::fclose(tty);
    std::string s = buf;
    while (!s.empty() && (s.back() == '\n' || s.back() == '\r')) s.pop_back();
    return s;
}

}  // namespace

int ComandoEnviar(const std::vector<std::string>& argumentos) {
    std::vector<std::string> args = argumentos;
    // The verb itself may or may not come as the first argument.
    if (!args.empty() && args[0] == "enviar") args.erase(args.begin());
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
        std::cout << kUsoNominas;
        return 0;
    }
    correo::Mensaje m;
    try {
        const opciones::Lista lista =
            opciones::Leer(args, {"--informe", "--para", "--asunto", "--cc"});
        for (const char* falta : {"--informe", "--para"})
            if (!opciones::Buscar(lista, falta))
                throw OpcionNoValida(std::string("falta ") + falta +
                                     " (nominas --help muestra el uso)");
        m.adjunto = opciones::Ruta("--informe", *opciones::Buscar(lista, "--informe"));
        m.para = correo::Direcciones(*opciones::Buscar(lista, "--para"));
        if (const std::string* cc = opciones::Buscar(lista, "--cc"))
            m.cc = correo::Direcciones(*cc);
        for (const auto& lista2 : {m.para, m.cc})
            for (const std::string& d : lista2)
                if (!correo::DireccionValida(d))
                    throw OpcionNoValida("la dirección «" + d + "» no es válida");
        // An option can be present and still yield no address, and the final message takes the
        // first one of this list.
        if (m.para.empty()) throw OpcionNoValida("--para: falta la dirección");
        const std::string* asunto = opciones::Buscar(lista, "--asunto");
        m.asunto = asunto ? *asunto : "Hoja de control de nóminas";
        // A line break here could end the mail header early. The cast matters: where char is
        // signed, the bytes of accented letters are negative and would pass for control
        // characters.
        for (char c : m.asunto)
            if (static_cast<unsigned char>(c) < 0x20)
                throw OpcionNoValida("--asunto: el texto tiene caracteres de control");
    } catch (const std::exception& e) {
        std::cerr << "nominas enviar: " << e.what() << "\n";
        return 2;
    }
    std::error_code e;
    // With an error code the check does not throw, so a path that cannot be examined is reported
    // like a missing file.
    if (!std::filesystem::is_regular_file(m.adjunto, e)) {
        std::cerr << "nominas enviar: no existe el informe " << m.adjunto << "\n";
        return 1;
    }
    const std::optional<correo::Ajustes> ajustes = correo::CargarAjustes();
    if (!ajustes) {
        std::cerr << "nominas enviar: no hay ajustes de correo en " << correo::Carpeta()
                  << "; configúrelos con \"Enviar\" en la vista del informe\n";
        return 1;
    }
    correo::Servidor s = ajustes->servidor;
    // Without a user name there is no login, so no password is looked for.
    if (!s.usuario.empty()) {
        std::string error;
        // The stored password wins; the environment comes next, even when its variable is set to
        // an empty text, and the terminal is the last resort.
        if (correo::LeerClave(s, s.clave, error) != correo::Llavero::Hecho) {
            if (const char* p = std::getenv("NOMINAS_CLAVE_CORREO"))
                s.clave = p;
            else
                s.clave = PedirClave("Contraseña de " + s.usuario + " en " + s.host + ": ");
        }
    }
    m.nombreRemitente = ajustes->nombre;
    m.remitente = ajustes->direccion;
    m.cuerpo = "Se adjunta " + std::filesystem::path(m.adjunto).filename().string() + ".\n";
    const correo::Resultado r = correo::Enviar(s, m);
    if (!r.enviado) {
        std::cerr << "nominas enviar: " << r.aviso << " El informe sigue en "
                  << std::filesystem::absolute(m.adjunto, e).string() << "\n";
        return 1;
    }
    // The first recipient is named, and "y otros" is added when the two lists together hold more
    // than one.
    std::cout << "Enviado a " << m.para.front()
              << (m.para.size() + m.cc.size() > 1 ? " y otros" : "") << ".\n";
    return 0;
}
