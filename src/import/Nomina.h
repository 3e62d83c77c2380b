#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

// Where a reading stands, or how it ended.
enum class EstadoLectura { SinLeer, Leyendo, NoEncontrado, Fallida, Detenida, Terminada };

// One payslip as the payroll file gives it: the fields the import reads. Amounts are in
// hundredths, unset when the field is malformed. Texts are ANSI as they stand in the file.
struct TNomina {
    int32_t ordinal = 0;        // its place in the file, from 1
    std::string numeroSSocial;  // the employee's social-security number
    std::string nombre;         // the employee's name, as the payroll program wrote it
    std::optional<int32_t> exento, bruto, ssocialEmpleado, retencion, liquido, baseRetencion,
        ssocialEmpresa;
};

// A payroll file, one payslip at a time. Each file format is one reader.
class TLectorNominas {
  public:
    virtual ~TLectorNominas() = default;
    // Opens the file; false with Aviso() and Estado() set when it cannot be read.
    virtual bool Abrir(const std::string& ruta) = 0;
    // Payslips in the file, known once it is open.
    virtual uint64_t Registros() const = 0;
    // The next payslip; false at the end or on a failure (Aviso() set).
    virtual bool Siguiente(TNomina& nomina) = 0;
    // After the last payslip: false when the file changed meanwhile.
    virtual bool ComprobarFinal() = 0;
    virtual EstadoLectura Estado() const = 0;
    virtual const std::string& Aviso() const = 0;
    // Bytes of a final piece that holds no whole payslip and is not blank; 0 when none.
    virtual size_t BytesIncompletos() const = 0;
};
