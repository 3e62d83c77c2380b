#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/data/Value.h"

// A text of at most N bytes kept inline, as short columns hold them; a longer one is cut, as its
// column would cut it. A preview of many thousands of lines keeps no heap block per text.
template <size_t N>
class TextoCorto {
    static_assert(N < 256);

  public:
    TextoCorto() = default;
    TextoCorto(std::string_view s) { Poner(s); }
    TextoCorto(const std::string& s) { Poner(s); }
    TextoCorto(const char* s) { Poner(s); }
    TextoCorto& operator=(std::string_view s) { return Poner(s); }
    TextoCorto& operator=(const std::string& s) { return Poner(s); }
    TextoCorto& operator=(const char* s) { return Poner(s); }

    std::string_view Vista() const { return {c_, n_}; }
    operator std::string_view() const { return Vista(); }
    operator std::string() const { return std::string(Vista()); }
    std::string str() const { return std::string(Vista()); }
    bool empty() const { return n_ == 0; }
    size_t size() const { return n_; }
    bool operator==(const TextoCorto& o) const { return Vista() == o.Vista(); }
    bool operator==(std::string_view o) const { return Vista() == o; }
    bool operator==(const char* o) const { return Vista() == std::string_view(o); }

  private:
    TextoCorto& Poner(std::string_view s) {
        n_ = static_cast<uint8_t>(std::min(s.size(), N));
        if (n_) std::memcpy(c_, s.data(), n_);
        return *this;
    }
    char c_[N];
    uint8_t n_ = 0;
};

// What a wage line carries to the withholding book (texts ANSI).
struct TRetencionApunte {
    std::string numeroSSocial, ctaSSocial, ctaExenta;
    double base = 0, exenta = 0, porcentaje = 0, importe = 0, ssocial = 0;
};

// One journal line as the import builds it and posting writes it: the journal's columns, texts
// ANSI and no longer than their columns. An unset optional is written as NULL.
struct TApunte {
    int32_t linea = 0;   // LINEA_DIA
    int32_t color = 0;   // the grid's colour group: the record, or the entry of a payment
    int32_t tipox = 0;   // TIPOX_DIA
    int32_t numero = 0;  // the preview number (NUMASIENTOREORDENADO_DIA until posted)
    std::optional<platform::data::DateTime> fecha;
    TextoCorto<12> cuenta;                // CUENTA_DIA
    TextoCorto<50> nombreCuenta;          // shown only
    std::optional<TextoCorto<4>> codigo;  // CONCEPTOCODIGO_DIA
    TextoCorto<50> concepto;              // CONCEPTONOMBRE_DIA
    TextoCorto<12> documento;             // DOCUMENTO_DIA: the import's reference
    // One-character columns, 0 for NULL: DEBEHABER_DIA ('D' or 'H'), DOCUMENTOENLAZADO_DIA
    // ('R' a wage line), SOPOR_REPER_DIA.
    char lado = 0, enlazado = 0, soporReper = 0;
    std::optional<TextoCorto<12>> contrapartida;  // CUENTACONTRAPARTIDA_DIA
    std::optional<TextoCorto<20>> fichero;        // FICHEROTRASPASO_DIA
    std::optional<int32_t> lineaIva;              // LINEAIVA_DIA
    std::optional<int32_t> idCuentasAuxiliares;   // shown only
    double debe = 0, haber = 0;
    int32_t anulada = 0;  // a counter-entry's: the row id of the line it reverses
    std::shared_ptr<const TRetencionApunte> retencion;

    // Posting leaves out a line without account or amount.
    bool Omitida() const { return LineaOmitida(debe, haber, cuenta); }
    static bool LineaOmitida(double debe, double haber, std::string_view cuenta) {
        return debe + haber == 0 || cuenta.empty();
    }
};

// Cuts the line's texts to the lengths of their columns.
void AjustarAColumnas(TApunte& apunte);

// Where a preview entry stands against the journal.
enum class EstadoAsiento {
    Pendiente,      // not posted yet
    Contabilizado,  // posted by this process
    YaEnDiario,     // the journal already holds it, posted from this file before
    Fallido,        // its posting failed and was undone
};

// One entry of a set: consecutive lines of one mode and one preview number. Amounts are counted
// as posting writes them: lines without account or amount left out, each amount rounded to the
// company's decimals, in units of its last decimal.
struct TAsientoPrevio {
    std::vector<TApunte> apuntes;  // every line, those posting leaves out too
    int primera = 0, ultima = 0;   // positions of its first and last line in the set, from 1
    int32_t tipox = 0;             // 0 or 1, as posting reads TIPOX_DIA
    int32_t numero = 0;            // NUMASIENTOREORDENADO_DIA
    int lineas = 0;                // lines posting writes
    int omitidas = 0;              // lines posting leaves out
    long long debe = 0, haber = 0;
    std::string empleado;  // ANSI; empty when the entry names no one
    // Employees (ANSI) of lines with an amount and no account, which posting leaves out.
    std::vector<std::string> sinCuenta;
    EstadoAsiento estado = EstadoAsiento::Pendiente;
    // The entry number it carries in the journal, posted or found there; 0 while neither.
    int32_t numeroDiario = 0;
    bool conConsentimiento = false;  // posted unbalanced because the user accepted it
    bool Descuadrado() const { return debe != haber; }
};

// The entries of one set in line order, found from a line by its mode and number in constant
// time.
class TAsientosConjunto {
  public:
    std::vector<TAsientoPrevio>& Lista() { return lista_; }
    const std::vector<TAsientoPrevio>& Lista() const { return lista_; }
    void Vaciar() {
        lista_.clear();
        indice_.clear();
        lineasPorAsiento_ = 0;
    }
    // Room for the entries a reading will build, and for each entry's lines when one entry takes
    // a line per payslip (a payment for the whole file): a preview of many payslips keeps no
    // room it does not use.
    void Reservar(size_t asientos, size_t lineasPorAsiento = 0) {
        lista_.reserve(asientos);
        lineasPorAsiento_ = lineasPorAsiento;
    }
    // Appends a line, its texts cut to their columns: to the last entry when it has the line's
    // mode and number, else to a new one.
    void Anadir(TApunte apunte);
    // Counts each entry's lines and amounts, in units of `decimales`, finds the employee it
    // names, sets it pending again, and indexes the entries.
    void Resumir(int decimales);
    const TAsientoPrevio* De(int32_t tipox, int32_t numero) const;
    // Lines in the set.
    size_t Lineas() const;

  private:
    static int64_t Clave(int32_t tipox, int32_t numero) {
        return (static_cast<int64_t>(tipox == 0 ? 0 : 1) << 32) | static_cast<uint32_t>(numero);
    }
    std::vector<TAsientoPrevio> lista_;
    // (key, position) sorted by key, and for one key by position.
    std::vector<std::pair<int64_t, uint32_t>> indice_;
    size_t lineasPorAsiento_ = 0;
};

// Outcome of the last posting of one set, in lines.
struct ResultadoConjunto {
    int contabilizadas = 0;
    int yaEnDiario = 0;  // lines of entries the journal already held
    int omitidas = 0;    // no account, or debit plus credit 0
    int fallidas = 0;
    int librosFallidos = 0;  // withholding-book rows that could not be written
};

// The company's decimals as amounts are scaled by, and an amount of units as a number.
int DecimalesValidos(int32_t decimales);
long long Escala(int decimales);
double ImporteDeUnidades(long long unidades, int32_t decimales);
// An amount as posting writes it, in units of the company's last decimal.
long long Unidades(double importe, int decimales);
// The employee a line is about, from its concept text "CONCEPTO MES(NOMBRE)".
std::string EmpleadoDeConcepto(const std::string& concepto);
