#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>

#include "import/Nomina.h"
#include "import/RegistroNomina.h"

// The payroll data file of fixed 1024-byte records: its layout found when opened, its records
// read one at a time. Only regular files are read, and a file whose size changes while it is
// read is a failed reading. Knows nothing of the database.
class TLectorFichero : public TLectorNominas {
  public:
    TLectorFichero() = default;
    ~TLectorFichero() override;
    TLectorFichero(const TLectorFichero&) = delete;
    TLectorFichero& operator=(const TLectorFichero&) = delete;

    // Opens the file and finds its layout; false with Aviso() and Estado() set when it cannot.
    bool Abrir(const std::string& ruta) override;
    uint64_t Registros() const override { return disposicion_.registros; }
    bool Siguiente(TNomina& nomina) override;
    // The next record (kLongitud bytes) as it stands.
    bool Siguiente(std::string& registro);
    // After the last record: false when the file changed size meanwhile.
    bool ComprobarFinal() override;

    EstadoLectura Estado() const override { return estado_; }
    const std::string& Aviso() const override { return aviso_; }
    size_t BytesIncompletos() const override { return bytesIncompletos_; }

  private:
    bool Fallar(EstadoLectura estado, std::string aviso);
    void Cambiado();

    int fd_ = -1;
    struct stat st_ {};
    registro::Disposicion disposicion_;
    uint64_t siguiente_ = 0;
    int32_t ordinal_ = 0;
    std::string registro_;
    EstadoLectura estado_ = EstadoLectura::SinLeer;
    std::string aviso_;
    size_t bytesIncompletos_ = 0;
};
