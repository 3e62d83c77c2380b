/*
 * Gives the command's verbs their common terminal behaviour: texts are flattened and measured for
 * a console, database errors are reduced to a short cause, and stop signals become a flag. That
 * flag is shared state: the signal handler and the database client's callback set it,
 * ParadaPorSenal clears it on construction, and Pedida reads it. AbrirEmpresa goes from connection
 * to transaction to company row, and a failure at any of these steps comes back as text.
 */
#include "Consola.h"

#include <csignal>
#include <cstdlib>

#include "data/ModuloDatos.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"

namespace {

// A handler may portably write this type, so the handler just sets it and leaves the stopping to
// the code that polls Pedida.
volatile std::sig_atomic_t interrumpido = 0;

void AlInterrumpir(int) {
    interrumpido = 1;
}

}  // namespace

std::string Renglon(std::string texto) {
    for (char& c : texto)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return texto;
}

size_t Ancho(const std::string& utf8) {
    size_t n = 0;
    // Continuation bytes (10xxxxxx) are not counted: "PEÑA" takes 5 bytes and gives 4.
    for (unsigned char c : utf8)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string Ajustar(const std::string& utf8, size_t ancho, bool derecha) {
    size_t n = Ancho(utf8);
    if (n >= ancho) return utf8;
    return derecha ? std::string(ancho - n, ' ') + utf8 : utf8 + std::string(ancho - n, ' ');
}

std::string Cortar(const std::string& utf8, size_t ancho) {
    size_t n = 0;
    // The cut falls on the first byte of a character, so none is split: "ÑUÑO" cut to 2 stops at
    // byte 3 and leaves "ÑU".
    for (size_t i = 0; i < utf8.size(); ++i)
        if ((static_cast<unsigned char>(utf8[i]) & 0xC0) != 0x80 && n++ == ancho)
            return utf8.substr(0, i);
    return utf8;
}

std::string PrimeraLinea(const std::exception& e) {
    std::string texto = e.what();
    if (const size_t p = texto.find_first_of("\r\n"); p != std::string::npos) texto.resize(p);
    return texto;
}

std::string TextoDeFallo(const std::exception& e, bool* sinRemedio) {
    const auto* db = dynamic_cast<const platform::db::Error*>(&e);
    if (sinRemedio) *sinRemedio = db && db->Unrecoverable();
    if (!db) return Renglon(e.what());
    // A lost connection is tested first, so it is the cause named when both conditions hold.
    const char* causa = db->ConnectionLost()  ? "se ha perdido la conexión con la base de datos: "
                        : db->Unrecoverable() ? "la base de datos no admite más escrituras: "
                                              : "";
    return causa + Renglon(PrimeraLinea(e));
}

std::optional<std::string> AbrirEmpresa(TDatos& datos, const std::string& base, int32_t idUsuario) {
    const char* usuario = std::getenv("ISC_USER");
    const char* clave = std::getenv("ISC_PASSWORD");
    datos.IdUsuario = idUsuario;
    datos.DBDestino.DatabaseName = base;
    datos.DBDestino.Params = {
        std::string("user_name=") + (usuario && *usuario ? usuario : "SYSDBA"),
        std::string("password=") + (clave ? clave : "")};
    try {
        datos.DBDestino.Open();
        datos.IBTDestino.StartTransaction();
        datos.qEmpresaOrigen.Open();
        datos.NumDecimales = datos.qEmpresaOrigen.FieldByName("NUMDECIMALES_EMP").AsInteger();
    } catch (const std::exception& e) {
        return "no se puede abrir la base de datos " + base + ": " + Renglon(PrimeraLinea(e));
    }
    return std::nullopt;
}

ParadaPorSenal::ParadaPorSenal()
    : senal_(std::signal(SIGINT, AlInterrumpir)), terminar_(std::signal(SIGTERM, AlInterrumpir)) {
    // A stop asked for during an earlier run must not end this one.
    interrumpido = 0;
    platform::db::InterceptShutdownSignals([] { interrumpido = 1; });
}

ParadaPorSenal::~ParadaPorSenal() {
    platform::db::InterceptShutdownSignals(nullptr);
    std::signal(SIGINT, senal_);
    std::signal(SIGTERM, terminar_);
}

bool ParadaPorSenal::Pedida() {
    return interrumpido != 0;
}
