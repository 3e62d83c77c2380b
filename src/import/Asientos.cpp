#include "import/Asientos.h"

#include <algorithm>

void TAsientosConjunto::Indexar() {
    indice_.clear();
    indice_.reserve(lista_.size());
    // The same number twice keeps the first, as a search from the start would find it.
    for (size_t i = 0; i < lista_.size(); ++i)
        indice_.emplace(Clave(lista_[i].tipox, lista_[i].numero), i);
}

const TAsientoPrevio* TAsientosConjunto::De(int32_t tipox, int32_t numero) const {
    auto it = indice_.find(Clave(tipox, numero));
    return it == indice_.end() ? nullptr : &lista_[it->second];
}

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
