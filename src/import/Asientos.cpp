/*
 * Gathers posting lines into entries, totals them and finds an entry by its type and number. The
 * order of calls matters: Anadir takes the lines, Resumir computes totals, positions and the
 * index, and De searches that index, so lines added after Resumir are not in its answers until it
 * runs again. Amounts are added as whole units of the last decimal, and the functions at the end
 * do that conversion for other code too.
 */
#include "import/Asientos.h"

#include <algorithm>
#include <cmath>

#include "data/ModuloDatos.h"
#include "platform/text/Ansi.h"

namespace {

void Cortar(std::string& s, size_t n) {
    if (s.size() > n) s.resize(n);
}

}  // namespace

// The withholding data may be shared between lines, so it is copied before cutting and the other
// holders keep their full texts. When nothing exceeds 20, no copy is made and the sharing goes on.
void AjustarAColumnas(TApunte& l) {
    if (l.retencion &&
        (l.retencion->numeroSSocial.size() > 20 || l.retencion->ctaSSocial.size() > 20 ||
         l.retencion->ctaExenta.size() > 20)) {
        auto r = std::make_shared<TRetencionApunte>(*l.retencion);
        Cortar(r->numeroSSocial, 20);
        Cortar(r->ctaSSocial, 20);
        Cortar(r->ctaExenta, 20);
        l.retencion = std::move(r);
    }
}

// Compares with the last entry only, so the lines of an entry must be added in a row: numbers 5,
// 5, 6, 5 make three entries. Types other than 0 count as 1 when grouping.
void TAsientosConjunto::Anadir(TApunte apunte) {
    AjustarAColumnas(apunte);
    const int32_t tipox = apunte.tipox == 0 ? 0 : 1;
    if (lista_.empty() || lista_.back().numero != apunte.numero || lista_.back().tipox != tipox) {
        lista_.emplace_back();
        lista_.back().tipox = tipox;
        lista_.back().numero = apunte.numero;
        if (lineasPorAsiento_) lista_.back().apuntes.reserve(lineasPorAsiento_);
    }
    lista_.back().apuntes.push_back(std::move(apunte));
}

// Sets each entry back to pending and clears its journal number and consent, so it belongs before
// posting. The first and last positions count from 1 across the whole list, omitted lines
// included: entries of 3 and 2 lines get 1 to 3 and 4 to 5.
void TAsientosConjunto::Resumir(int decimales) {
    int n = 0;
    for (TAsientoPrevio& a : lista_) {
        a.lineas = a.omitidas = 0;
        a.debe = a.haber = 0;
        a.sinCuenta.clear();
        a.estado = EstadoAsiento::Pendiente;
        a.numeroDiario = 0;
        a.conConsentimiento = false;
        a.primera = n + 1;
        bool varios = false;  // the lines name different employees, or some name none
        std::string empleado;
        for (size_t i = 0; i < a.apuntes.size(); ++i) {
            const TApunte& l = a.apuntes[i];
            ++n;
            const std::string de = EmpleadoDeConcepto(l.concepto.str());
            if (i == 0)
                empleado = de;
            else if (de != empleado)
                varios = true;
            if (l.Omitida()) {
                ++a.omitidas;
                // An omitted line is reported only if it carries money; one with zero amounts just
                // adds to the count.
                if (l.debe + l.haber != 0) a.sinCuenta.push_back(de);
                continue;
            }
            ++a.lineas;
            a.debe += Unidades(l.debe, decimales);
            a.haber += Unidades(l.haber, decimales);
        }
        a.ultima = n;
        a.empleado = varios ? "" : empleado;
    }
    indice_.clear();
    indice_.reserve(lista_.size());
    for (size_t i = 0; i < lista_.size(); ++i)
        indice_.emplace_back(Clave(lista_[i].tipox, lista_[i].numero), static_cast<uint32_t>(i));
    // Pairs sort by key and then by position, so among entries with the same number the earliest
    // comes first, as De requires.
    std::sort(indice_.begin(), indice_.end());
}

const TAsientoPrevio* TAsientosConjunto::De(int32_t tipox, int32_t numero) const {
    // The same number twice gives the first, as a search from the start would find it.
    const int64_t clave = Clave(tipox, numero);
    // Position 0 is the lowest a pair can have, so the search stops at the first pair with this
    // key, or at a larger key when there is none.
    auto it =
        std::lower_bound(indice_.begin(), indice_.end(), std::pair<int64_t, uint32_t>(clave, 0));
    return it == indice_.end() || it->first != clave ? nullptr : &lista_[it->second];
}

size_t TAsientosConjunto::Lineas() const {
    size_t n = 0;
    for (const TAsientoPrevio& a : lista_) n += a.apuntes.size();
    return n;
}

// The upper limit keeps the scale at 1,000,000,000 or less, well within a long long.
int DecimalesValidos(int32_t decimales) {
    return std::clamp(decimales, 0, 9);
}

long long Escala(int decimales) {
    long long e = 1;
    for (int i = 0; i < decimales; ++i) e *= 10;
    return e;
}

double ImporteDeUnidades(long long unidades, int32_t decimales) {
    return static_cast<double>(unidades) / static_cast<double>(Escala(DecimalesValidos(decimales)));
}

// Expects decimals already in range, as it does not limit them itself. With 2 decimals, 0.29 * 100
// falls just under 29 in binary, and llround gives 29 where a plain cast would give 28.
long long Unidades(double importe, int decimales) {
    return std::llround(Redondear(decimales, importe) * static_cast<double>(Escala(decimales)));
}

// Cuts from the first parenthesis and removes a single closing one, so a name with its own
// parentheses survives: "X (A (B))" gives "A (B)".
std::string EmpleadoDeConcepto(const std::string& concepto) {
    const size_t abre = concepto.find('(');
    if (abre == std::string::npos) return std::string();
    std::string nombre = concepto.substr(abre + 1);
    if (!nombre.empty() && nombre.back() == ')') nombre.pop_back();
    return platform::text::Trim(nombre);
}
