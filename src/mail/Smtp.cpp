/*
 * Builds an e-mail from a message and a server description and has libcurl deliver it over SMTP,
 * or just tries the connection and login. Enviar and Probar both check their input first, take a
 * configured handle from Preparar, add their own options and pass it to Ejecutar, where a failure
 * becomes a sentence for the user through Aviso. The error buffer belongs to the caller and is
 * shared by the handle and Aviso. libcurl keeps pointers to that buffer, the string lists and the
 * MIME tree, so these must stay alive until the transfer ends.
 */
#include "mail/Smtp.h"

#include <curl/curl.h>
#include <unistd.h>

#include <cctype>
#include <chrono>
#include <ctime>
#include <fstream>
#include <memory>
#include <mutex>
#include <optional>
#include <random>

namespace correo {
namespace {

// libcurl's global set-up has to precede the first handle; call_once keeps it to a single run even
// when two threads send at once.
void IniciarCurl() {
    static std::once_flag una;
    std::call_once(una, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Owns a curl_slist for one scope. The append copies the string, so temporaries may be passed to
// Poner.
struct Lista {
    curl_slist* l = nullptr;
    ~Lista() { curl_slist_free_all(l); }
    void Poner(const std::string& s) { l = curl_slist_append(l, s.c_str()); }
};

// The system's certificate authorities, for when a further one is given (CURLOPT_CAINFO alone
// would replace them).
const char* const kCarpetaCertificados = "/etc/ssl/certs";

// Each three bytes become four characters of six bits: "Man" is 0x4D616E, whose top six bits are
// 19, 'T', and the whole gives "TWFu".
std::string Base64(const std::string& s) {
    static const char t[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string r;
    size_t i = 0;
    for (; i + 2 < s.size(); i += 3) {
        // The casts keep bytes from 0x80 up positive; a signed char would spread its sign over the
        // other bits.
        const unsigned v = (static_cast<unsigned char>(s[i]) << 16) |
                           (static_cast<unsigned char>(s[i + 1]) << 8) |
                           static_cast<unsigned char>(s[i + 2]);
        r += {t[v >> 18], t[(v >> 12) & 63], t[(v >> 6) & 63], t[v & 63]};
    }
    // One or two bytes are left over and '=' fills the group: "M" gives "TQ==" and "Ma" gives
    // "TWE=".
    if (i < s.size()) {
        const bool dos = i + 1 < s.size();
        const unsigned v = (static_cast<unsigned char>(s[i]) << 16) |
                           (dos ? static_cast<unsigned char>(s[i + 1]) << 8 : 0);
        r += {t[v >> 18], t[(v >> 12) & 63], dos ? t[(v >> 6) & 63] : '=', '='};
    }
    return r;
}

// A header's text on one line; words other than ASCII encoded as RFC 2047 asks.
std::string Cabecera(std::string texto) {
    // A line break inside a name or subject would start another header, so breaks become spaces.
    for (char& c : texto)
        if (c == '\r' || c == '\n' || c == '\t') c = ' ';
    // A single byte outside ASCII is enough to encode the whole text: "ñ" (C3 B1) becomes
    // "=?UTF-8?B?w7E=?=".
    bool ascii = true;
    for (unsigned char c : texto) ascii = ascii && c < 0x80;
    return ascii ? texto : "=?UTF-8?B?" + Base64(texto) + "?=";
}

std::string Unir(const std::vector<std::string>& direcciones) {
    std::string r;
    for (const std::string& d : direcciones) r += (r.empty() ? "" : ", ") + d;
    return r;
}

// The date in UTC, with its own English names because the mail format wants them whatever the
// locale. Time 0 gives "Thu, 01 Jan 1970 00:00:00 +0000".
std::string Fecha() {
    static const char* dias[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* meses[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                  "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    const std::time_t t = std::time(nullptr);
    std::tm g{};
    gmtime_r(&t, &g);
    char b[64];
    std::snprintf(b, sizeof b, "%s, %02d %s %04d %02d:%02d:%02d +0000", dias[g.tm_wday], g.tm_mday,
                  meses[g.tm_mon], g.tm_year + 1900, g.tm_hour, g.tm_min, g.tm_sec);
    return b;
}

// Limits the host to characters that cannot add a user, a path or a query to the URL built from
// it. The colon is let through for IPv6 addresses.
bool HostValido(const std::string& h) {
    if (h.empty() || h.size() > 253) return false;
    for (unsigned char c : h)
        if (!std::isalnum(c) && c != '.' && c != '-' && c != ':') return false;
    return true;
}

std::string Url(const Servidor& s) {
    const std::string host = s.host.find(':') != std::string::npos ? "[" + s.host + "]" : s.host;
    return (s.seguridad == Seguridad::Tls ? "smtps://" : "smtp://") + host + ":" +
           std::to_string(s.puerto);
}

// What went wrong, in one line for the clerk.
std::string Aviso(CURLcode r, long respuesta, const Servidor& s, const char* detalle) {
    const std::string donde = s.host + ":" + std::to_string(s.puerto);
    const std::string mas = detalle && *detalle ? std::string(" (") + detalle + ")" : "";
    // curl's own code is looked at first, as it tells connection, login and certificate failures
    // apart; the server's numeric reply decides only for the remaining codes.
    switch (r) {
        case CURLE_COULDNT_RESOLVE_HOST:
            return "No se encuentra el servidor de correo " + s.host + ".";
        case CURLE_COULDNT_CONNECT:
        // Also the code for a transfer stopped by the low speed limit, so this text can follow a
        // connection that had worked.
        case CURLE_OPERATION_TIMEDOUT:
            return "No se puede conectar con el servidor de correo " + donde +
                   ": no responde o no está en marcha.";
        case CURLE_LOGIN_DENIED:
            return "El servidor de correo " + donde + " no acepta el usuario o la contraseña.";
        case CURLE_PEER_FAILED_VERIFICATION:
            return "El certificado del servidor de correo " + donde +
                   " no es de confianza; no se ha enviado nada" + mas + ".";
        case CURLE_USE_SSL_FAILED:
            return "El servidor de correo " + donde + " no ofrece STARTTLS; no se ha enviado nada.";
        case CURLE_SSL_CONNECT_ERROR:
            return "No se puede establecer una conexión segura con " + donde + mas + ".";
        default:
            break;
    }
    if (respuesta == 552 || respuesta == 534)
        return "El servidor de correo rechaza el mensaje por su tamaño (respuesta " +
               std::to_string(respuesta) + ").";
    // Replies from 500 up are permanent refusals in SMTP. Temporary ones (4xx), or no reply at all
    // (0), fall through to curl's general text.
    if (respuesta >= 500)
        return "El servidor de correo rechaza el mensaje (respuesta " + std::to_string(respuesta) +
               ")" + mas + ".";
    return std::string("No se ha podido enviar el correo: ") + curl_easy_strerror(r) + mas + ".";
}

using Curl = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;

// A handle for the server: address, security, login, certificates and time limits.
Curl Preparar(const Servidor& s, char* error) {
    IniciarCurl();
    Curl c(curl_easy_init(), curl_easy_cleanup);
    // An empty handle goes back to the caller, which must test it before setting options.
    if (!c) return c;
    CURL* h = c.get();
    // libcurl copies string options, so the temporary URL may die at the end of this line.
    curl_easy_setopt(h, CURLOPT_URL, Url(s).c_str());
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "smtp,smtps");
    // Only the pointer is kept: the buffer needs CURL_ERROR_SIZE bytes and must outlive the
    // handle, so callers declare it first.
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, error);
    // Makes TLS compulsory. With a milder level, a server without STARTTLS would get the password
    // and the message in clear text.
    curl_easy_setopt(h, CURLOPT_USE_SSL, static_cast<long>(CURLUSESSL_ALL));
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // 2 asks that the certificate carry the host's name, besides the chain check above.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!s.certificadoCa.empty()) {
        curl_easy_setopt(h, CURLOPT_CAINFO, s.certificadoCa.c_str());
        curl_easy_setopt(h, CURLOPT_CAPATH, kCarpetaCertificados);
    }
    // Without a user no login is attempted, as for a relay that asks for none.
    if (!s.usuario.empty()) {
        curl_easy_setopt(h, CURLOPT_USERNAME, s.usuario.c_str());
        curl_easy_setopt(h, CURLOPT_PASSWORD, s.clave.c_str());
    }
    // Seconds to get connected. There is no limit on the total time, so a large attachment may
    // take as long as it keeps moving.
    curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, 15L);
    // A slow line stops the run only when nothing moves for a minute.
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, 60L);
    // Keeps libcurl from using signals for its timeouts, which would not suit a program with
    // several threads.
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    return c;
}

Resultado Ejecutar(CURL* h, const Servidor& s, const char* error) {
    const CURLcode r = curl_easy_perform(h);
    if (r == CURLE_OK) return {true, ""};
    // Stays 0 when the server never answered; otherwise it is the last SMTP reply code received.
    long respuesta = 0;
    curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &respuesta);
    return {false, Aviso(r, respuesta, s, error)};
}

// Returns the complaint to show, or nothing when host and port can be used.
std::optional<std::string> Comprobar(const Servidor& s) {
    if (!HostValido(s.host)) return "Falta el servidor de correo o no es un nombre válido.";
    if (s.puerto < 1 || s.puerto > 65535) return "El puerto del servidor de correo no es válido.";
    return std::nullopt;
}

}  // namespace

bool DireccionValida(const std::string& d) {
    const size_t arroba = d.find('@');
    if (arroba == std::string::npos || arroba == 0 || d.find('@', arroba + 1) != std::string::npos)
        return false;
    if (d.size() > 254) return false;
    // Refusing blanks, control characters and separators keeps an address from adding a header
    // line or a second recipient. Bytes from 0x80 up pass.
    for (unsigned char c : d)
        if (c <= ' ' || c == '<' || c == '>' || c == '(' || c == ')' || c == ',' || c == ';' ||
            c == ':' || c == '"' || c == '[' || c == ']' || c == '\\' || c == 0x7F)
            return false;
    const std::string dominio = d.substr(arroba + 1);
    const size_t punto = dominio.rfind('.');
    return punto != std::string::npos && punto > 0 && punto + 1 < dominio.size() &&
           dominio.find("..") == std::string::npos && dominio.front() != '.';
}

std::vector<std::string> Direcciones(const std::string& texto) {
    std::vector<std::string> r;
    std::string actual;
    auto cerrar = [&] {
        const size_t a = actual.find_first_not_of(" \t");
        if (a != std::string::npos)
            r.push_back(actual.substr(a, actual.find_last_not_of(" \t") - a + 1));
        actual.clear();
    };
    for (char c : texto) {
        if (c == ',' || c == ';')
            cerrar();
        else
            actual += c;
    }
    // The last address has no separator after it, so it is closed here.
    cerrar();
    return r;
}

Resultado Enviar(const Servidor& s, const Mensaje& m) {
    if (auto falta = Comprobar(s)) return {false, *falta};
    if (!DireccionValida(m.remitente))
        return {false, "La dirección del remitente «" + m.remitente + "» no es válida."};
    if (m.para.empty()) return {false, "Falta la dirección del destinatario."};
    // The envelope takes the main and the copy recipients alike; the To and Cc headers below only
    // show who is who.
    std::vector<std::string> todos = m.para;
    todos.insert(todos.end(), m.cc.begin(), m.cc.end());
    for (const std::string& d : todos)
        if (!DireccionValida(d)) return {false, "La dirección «" + d + "» no es válida."};
    std::string nombreAdjunto;
    if (!m.adjunto.empty()) {
        // Opened just to find out early whether it can be read; libcurl reads the contents itself
        // while sending.
        std::ifstream f(m.adjunto, std::ios::binary);
        if (!f) return {false, "No se puede leer el fichero adjunto " + m.adjunto + "."};
        const size_t barra = m.adjunto.find_last_of('/');
        nombreAdjunto = barra == std::string::npos ? m.adjunto : m.adjunto.substr(barra + 1);
    }

    char error[CURL_ERROR_SIZE] = {};
    Curl c = Preparar(s, error);
    if (!c) return {false, "No se ha podido preparar el envío del correo."};
    CURL* h = c.get();
    curl_easy_setopt(h, CURLOPT_MAIL_FROM, ("<" + m.remitente + ">").c_str());
    Lista destinatarios;
    for (const std::string& d : todos) destinatarios.Poner("<" + d + ">");
    curl_easy_setopt(h, CURLOPT_MAIL_RCPT, destinatarios.l);

    std::mt19937_64 azar(std::random_device{}());
    const std::string dominio = m.remitente.substr(m.remitente.find('@') + 1);
    Lista cabeceras;
    cabeceras.Poner("Date: " + Fecha());
    cabeceras.Poner(
        "From: " + (m.nombreRemitente.empty() ? "" : "\"" + Cabecera(m.nombreRemitente) + "\" ") +
        "<" + m.remitente + ">");
    cabeceras.Poner("To: " + Unir(m.para));
    if (!m.cc.empty()) cabeceras.Poner("Cc: " + Unir(m.cc));
    cabeceras.Poner("Subject: " + Cabecera(m.asunto));
    // A random number, the process id and the sender's domain make the identifier differ from one
    // message to the next.
    cabeceras.Poner("Message-ID: <" + std::to_string(azar()) + "." + std::to_string(::getpid()) +
                    "@" + dominio + ">");
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, cabeceras.l);

    std::unique_ptr<curl_mime, decltype(&curl_mime_free)> mime(curl_mime_init(h), curl_mime_free);
    curl_mimepart* texto = curl_mime_addpart(mime.get());
    curl_mime_data(texto, m.cuerpo.c_str(), CURL_ZERO_TERMINATED);
    curl_mime_type(texto, "text/plain; charset=UTF-8");
    // Carries accented letters in plain ASCII and breaks long lines, which SMTP limits in length.
    curl_mime_encoder(texto, "quoted-printable");
    if (!m.adjunto.empty()) {
        curl_mimepart* adjunto = curl_mime_addpart(mime.get());
        // The file may have gone since the first test; returning here still comes before any
        // connection.
        if (curl_mime_filedata(adjunto, m.adjunto.c_str()) != CURLE_OK)
            return {false, "No se puede leer el fichero adjunto " + m.adjunto + "."};
        curl_mime_filename(adjunto, nombreAdjunto.c_str());
        curl_mime_type(adjunto, "application/pdf");
        curl_mime_encoder(adjunto, "base64");
    }
    // The handle does not take over the MIME tree; the unique_ptr above frees it after the
    // transfer.
    curl_easy_setopt(h, CURLOPT_MIMEPOST, mime.get());
    return Ejecutar(h, s, error);
}

Resultado Probar(const Servidor& s) {
    if (auto falta = Comprobar(s)) return {false, *falta};
    char error[CURL_ERROR_SIZE] = {};
    Curl c = Preparar(s, error);
    if (!c) return {false, "No se ha podido preparar la conexión."};
    // Connection, security and login happen before any command; NOOP asks nothing of the server.
    curl_easy_setopt(c.get(), CURLOPT_CUSTOMREQUEST, "NOOP");
    curl_easy_setopt(c.get(), CURLOPT_NOBODY, 1L);
    return Ejecutar(c.get(), s, error);
}

}  // namespace correo
