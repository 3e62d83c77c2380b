#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "import/RegistroNomina.h"

// How the last reading ended.
enum class EstadoLectura { SinLeer, NoEncontrado, Fallida, Detenida, Terminada };

// The payroll data file: its layout found when opened, its records read one at a time. Only
// regular files are read, and a file whose size changes while it is read is a failed reading.
// Knows nothing of the database.
class TLectorFichero {
  public:
    TLectorFichero() = default;
    ~TLectorFichero();
    TLectorFichero(const TLectorFichero&) = delete;
    TLectorFichero& operator=(const TLectorFichero&) = delete;

    // Opens the file and finds its layout; false with Aviso() and Estado() set when it cannot.
    bool Abrir(const std::string& ruta);
    uint64_t Registros() const { return disposicion_.registros; }
    // The next record (kLongitud bytes); false at the end or on a failure (Aviso() set).
    bool Siguiente(std::string& registro);
    // After the last record: false when the file changed size meanwhile.
    bool ComprobarFinal();

    EstadoLectura Estado() const { return estado_; }
    const std::string& Aviso() const { return aviso_; }
    // Bytes of a final piece shorter than a record that was not blank; 0 when none.
    size_t BytesIncompletos() const { return bytesIncompletos_; }

  private:
    bool Fallar(EstadoLectura estado, std::string aviso);
    void Cambiado();

    int fd_ = -1;
    struct stat st_ {};
    registro::Disposicion disposicion_;
    uint64_t siguiente_ = 0;
    EstadoLectura estado_ = EstadoLectura::SinLeer;
    std::string aviso_;
    size_t bytesIncompletos_ = 0;
};
