#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// Where a preview entry stands against the journal.
enum class EstadoAsiento {
    Pendiente,      // not posted yet
    Contabilizado,  // posted by this process
    YaEnDiario,     // the journal already holds it, posted from this file before
    Fallido,        // its posting failed and was undone
};

// One preview entry of a set: consecutive lines of one mode and one preview number. Amounts are
// counted as posting writes them: lines without account or amount left out, each amount rounded
// to the company's decimals, in units of its last decimal.
struct TAsientoPrevio {
    int primera = 0, ultima = 0;  // record numbers of its first and last line, from 1
    int32_t tipox = 0;            // 0 or 1, as posting reads TIPOX_DIA
    int32_t numero = 0;           // NUMASIENTOREORDENADO_DIA
    int lineas = 0;               // lines posting writes
    int omitidas = 0;             // lines posting leaves out
    long long debe = 0, haber = 0;
    std::string empleado;  // ANSI; empty when the entry names no one
    // Employees (ANSI) of lines with an amount and no account, which posting leaves out.
    std::vector<std::string> sinCuenta;
    EstadoAsiento estado = EstadoAsiento::Pendiente;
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
    }
    // To be called once the list is complete.
    void Indexar();
    const TAsientoPrevio* De(int32_t tipox, int32_t numero) const;

  private:
    static int64_t Clave(int32_t tipox, int32_t numero) {
        return (static_cast<int64_t>(tipox == 0 ? 0 : 1) << 32) | static_cast<uint32_t>(numero);
    }
    std::vector<TAsientoPrevio> lista_;
    std::unordered_map<int64_t, size_t> indice_;
};

// Outcome of the last posting of one set, in lines.
struct ResultadoConjunto {
    int contabilizadas = 0;
    int yaEnDiario = 0;  // lines of entries the journal already held
    int omitidas = 0;    // no account, or debit plus credit 0
    int fallidas = 0;
    int librosFallidos = 0;  // withholding-book rows that could not be written
};

// Whether posting leaves a line out.
inline bool LineaOmitida(double debe, double haber, const std::string& cuenta) {
    return debe + haber == 0 || cuenta.empty();
}

// The company's decimals as amounts are scaled by, and an amount of units as a number.
int DecimalesValidos(int32_t decimales);
long long Escala(int decimales);
double ImporteDeUnidades(long long unidades, int32_t decimales);
