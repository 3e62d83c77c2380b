#include "import/Campos.h"

#include <string>
#include <unordered_map>

platform::data::Field& Campo(platform::data::DataSet& ds, const char* nombre) {
    struct Clave {
        const platform::data::DataSet* ds;
        const char* nombre;
        bool operator==(const Clave&) const = default;
    };
    struct Hash {
        size_t operator()(const Clave& c) const {
            return std::hash<const void*>()(c.ds) * 31 + std::hash<const void*>()(c.nombre);
        }
    };
    struct Recuerdo {
        uint64_t layout = 0;
        platform::data::Field* campo = nullptr;
        std::string nombre;  // the text behind the pointer when it was remembered
    };
    thread_local std::unordered_map<Clave, Recuerdo, Hash> recordados;
    // Sets of earlier module calls are gone: start afresh rather than grow without end.
    if (recordados.size() > 4096) recordados.clear();
    Recuerdo& r = recordados[Clave{&ds, nombre}];
    if (r.campo && r.layout == ds.Layout() && r.nombre == nombre) return *r.campo;
    platform::data::Field& f = ds.FieldByName(nombre);
    r = Recuerdo{ds.Layout(), &f, nombre};
    return f;
}
