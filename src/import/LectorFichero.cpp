/*
 * Reads payroll records by position from an open file. Abrir must succeed first: it keeps the
 * file's size, finds the layout and sets the state to Leyendo, without which Siguiente gives
 * nothing. Siguiente then moves one record at a time until it reaches the layout's count, and
 * ComprobarFinal compares the size with the one kept. Failures pass through Fallar, which sets
 * state and notice together and returns false.
 */
#include "import/LectorFichero.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "import/Textos.h"

namespace {

// Reads up to n bytes at an offset, retrying short reads; -1 on error.
ssize_t LeerEn(int fd, char* buf, size_t n, uint64_t posicion) {
    // A count below n means the file ended there; callers take it as such, so an interrupted read
    // is repeated and not returned short.
    size_t total = 0;
    while (total < n) {
        ssize_t r = ::pread(fd, buf + total, n - total, static_cast<off_t>(posicion + total));
        if (r < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (r == 0) break;
        total += static_cast<size_t>(r);
    }
    return static_cast<ssize_t>(total);
}

}  // namespace

TLectorFichero::~TLectorFichero() {
    if (fd_ >= 0) ::close(fd_);
}

bool TLectorFichero::Fallar(EstadoLectura estado, std::string aviso) {
    estado_ = estado;
    aviso_ = std::move(aviso);
    return false;
}

bool TLectorFichero::Abrir(const std::string& ruta) {
    std::error_code ec;
    // With an error code exists does not throw: a path that cannot be looked at, say for lack of
    // permission on its folder, is reported as not found.
    if (ruta.empty() || !std::filesystem::exists(ruta, ec))
        return Fallar(EstadoLectura::NoEncontrado, textos::kNoExiste);
    // A pipe would block the open and a device never ends: only regular files are read. The
    // open does not wait either, should the path become a pipe after this look.
    if (::stat(ruta.c_str(), &st_) == 0 && !S_ISREG(st_.st_mode))
        return Fallar(EstadoLectura::Fallida, textos::NoEsFichero(st_.st_mode));
    fd_ = ::open(ruta.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    // Fills st_ again from the open descriptor, as the path may have come to name another file
    // since the first look. Later size checks compare with this value.
    if (fd_ < 0 || ::fstat(fd_, &st_) != 0)
        return Fallar(EstadoLectura::Fallida, textos::NoSePuedeAbrir(errno));
    if (!S_ISREG(st_.st_mode))
        return Fallar(EstadoLectura::Fallida, textos::NoEsFichero(st_.st_mode));

    int errorLectura = 0;
    registro::FalloDisposicion fallo;
    const std::optional<registro::Disposicion> disposicion = registro::DetectarDisposicion(
        static_cast<uint64_t>(st_.st_size),
        [&](uint64_t posicion, char* destino, size_t n) {
            const ssize_t r = LeerEn(fd_, destino, n, posicion);
            // The callback can only return a byte count, so the error is kept aside and tested
            // before the layout; otherwise a failed read would be reported as a badly formed file.
            if (r < 0) errorLectura = errno;
            return r < 0 ? size_t{0} : static_cast<size_t>(r);
        },
        fallo);
    if (errorLectura) return Fallar(EstadoLectura::Fallida, textos::NoSePuedeAbrir(errorLectura));
    if (!disposicion) {
        bytesIncompletos_ = fallo.restoNoVacio;
        return Fallar(EstadoLectura::Fallida, textos::NoSePuedeLeer(fallo.motivo));
    }
    disposicion_ = *disposicion;
    estado_ = EstadoLectura::Leyendo;
    return true;
}

// Fails the reading with the size at opening and the size now, the latter left empty when it
// cannot be had.
void TLectorFichero::Cambiado() {
    struct stat ahora {};
    const bool leido = ::fstat(fd_, &ahora) == 0;
    Fallar(EstadoLectura::Fallida,
           textos::CambioDeTamano(static_cast<uint64_t>(st_.st_size),
                                  leido ? std::optional<uint64_t>(ahora.st_size) : std::nullopt));
}

bool TLectorFichero::Siguiente(std::string& registro) {
    if (estado_ != EstadoLectura::Leyendo) return false;
    // Terminada is set by the call after the last record, not by the one that returns it.
    if (siguiente_ >= disposicion_.registros) {
        estado_ = EstadoLectura::Terminada;
        return false;
    }
    char buffer[registro::kLongitud];
    // Records start paso bytes apart, which may be more than their length: with a paso of 1026,
    // the record of index 2 starts at byte 2052.
    const ssize_t leidos = LeerEn(fd_, buffer, sizeof buffer, siguiente_ * disposicion_.paso);
    if (leidos < 0) return Fallar(EstadoLectura::Fallida, textos::NoSePuedeAbrir(errno));
    // The record count came from the size at opening, so a short record means the file has been
    // cut since.
    if (static_cast<size_t>(leidos) < sizeof buffer) {
        Cambiado();
        return false;
    }
    ++siguiente_;
    registro.assign(buffer, sizeof buffer);
    return true;
}

bool TLectorFichero::Siguiente(TNomina& nomina) {
    if (!Siguiente(registro_)) return false;
    // Ordinals start at 1 and count only records read through this overload; the raw one moves
    // siguiente_ but not ordinal_, so mixing them makes the two drift apart.
    nomina = registro::Nomina(registro_, ++ordinal_);
    return true;
}

bool TLectorFichero::ComprobarFinal() {
    // Leyendo is accepted for a caller that stops without asking past the last record. After a
    // failure it returns false at once, keeping the first notice.
    if (estado_ != EstadoLectura::Terminada && estado_ != EstadoLectura::Leyendo) return false;
    // Appended to or cut while the records were read.
    struct stat despues {};
    if (::fstat(fd_, &despues) != 0 || despues.st_size != st_.st_size) {
        Cambiado();
        return false;
    }
    return true;
}
