#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

class TDatos;
namespace platform::db {
class Sql;
}

// An employee as the ledger gives it (ANSI texts).
struct TEmpleado {
    std::string cuenta, nombre, contrapartida;
    std::string ctaBaseExenta, ctaSSocial, ctaRetencion, ctaCargoSSocial;
    double porcentaje = 0;
};

// The reading's lookups in the company's ledger, prepared once and reused.
class TBuscador {
  public:
    explicit TBuscador(TDatos& datos);
    ~TBuscador();
    TBuscador(const TBuscador&) = delete;
    TBuscador& operator=(const TBuscador&) = delete;

    // The employee of a social-security number, or of the single account in single-account
    // mode; empty when the ledger has none. Throws when the number is not a number.
    std::optional<TEmpleado> Empleado(std::string_view numeroSSocial, bool cuentaUnica,
                                      const std::string& cuentaUnica640);
    // Whether the withholding data of a number is there (its account may not be).
    bool ConDatosIrpf(std::string_view numeroSSocial);
    // NOMBRE_CTA of an account; empty when there is none.
    std::string NombreCuenta(const std::string& cuenta);
    // Statements run since the last call to Reiniciar.
    long Sentencias() const { return sentencias_; }
    void Reiniciar() { sentencias_ = 0; }

  private:
    platform::db::Sql& Preparada(std::unique_ptr<platform::db::Sql>& sql, const char* nombre,
                                 const std::string& texto);

    TDatos& datos_;
    std::unique_ptr<platform::db::Sql> empleado_[2], datosIrpf_, cuenta_;
    long sentencias_ = 0;
};

// IDTIPODIARIO_TDIA of a journal code (ANSI), 0 when none.
int32_t ResolverTipoDiario(TDatos& datos, const std::string& codigoAnsi);
