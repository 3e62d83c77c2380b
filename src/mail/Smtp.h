#pragma once

#include <string>
#include <vector>

// Sending a saved report by e-mail over SMTP, through libcurl: TLS from the start or STARTTLS,
// the server's certificate and name always checked. No Qt. Texts are UTF-8.
namespace correo {

enum class Seguridad { StartTls, Tls };

struct Servidor {
    std::string host;
    int puerto = 587;
    Seguridad seguridad = Seguridad::StartTls;
    std::string usuario, clave;
    // A further certificate authority to trust besides the system's (a company's own); empty:
    // only the system's.
    std::string certificadoCa;
};

struct Mensaje {
    std::string nombreRemitente, remitente;
    std::vector<std::string> para, cc;
    std::string asunto, cuerpo;
    std::string adjunto;  // path of the file attached; empty: none
};

struct Resultado {
    bool enviado = false;
    std::string aviso;  // why not, in one line, for the clerk
};

// Whether an address is of the form a person types: local@domain.tld, no spaces, no brackets.
bool DireccionValida(const std::string& direccion);
// Addresses typed into one field, split at commas and semicolons; blanks dropped.
std::vector<std::string> Direcciones(const std::string& texto);

// Sends the message. Refuses, saying why, an address that is not valid or an attachment that
// cannot be read before anything reaches the server.
Resultado Enviar(const Servidor& servidor, const Mensaje& mensaje);
// Connects, secures the connection and logs in, then says goodbye: sends nothing.
Resultado Probar(const Servidor& servidor);

}  // namespace correo
