#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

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

// The reading's lookups in the company's ledger, prepared once and reused. Each answer is asked
// once per reading: a journal line names an account that many lines share.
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
    // Statements run since the last call to Reiniciar, which also forgets the answers kept: a
    // reading starts from the ledger as it is then.
    long Sentencias() const { return sentencias_; }
    void Reiniciar();

  private:
    platform::db::Sql& Preparada(std::unique_ptr<platform::db::Sql>& sql, const char* nombre,
                                 const std::string& texto);

    TDatos& datos_;
    std::unique_ptr<platform::db::Sql> empleado_[2], datosIrpf_, cuenta_;
    long sentencias_ = 0;
    std::map<std::pair<bool, std::string>, std::optional<TEmpleado>> empleados_;
    std::map<std::string, bool, std::less<>> conDatos_;
    std::map<std::string, std::string> nombres_;
};

// IDTIPODIARIO_TDIA of a journal code (ANSI), 0 when none.
int32_t ResolverTipoDiario(TDatos& datos, const std::string& codigoAnsi);
