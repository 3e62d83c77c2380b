/*
 * Works out which payroll an import is and the references its journal lines carry. PeriodoDe turns
 * the month text and accrual date into a year and month, Referencias builds one reference per set
 * from them, and ConjuntoDe goes back from a reference to its set. LineasDeLaImportacion uses the
 * same references to find the lines again, so a change in how they are built loses sight of what
 * was posted before.
 */
#include "import/Identidad.h"

#include <cctype>
#include <cstdint>
#include <cstdio>

#include "import/ComprobacionMes.h"
#include "import/Elecciones.h"
#include "import/Textos.h"
#include "platform/db/Sql.h"

namespace identidad {

namespace {

// In the order of the set indices: ConjuntoDe looks a reference up by Indice, so moving a prefix
// would give lines to the wrong set.
const char* const kPrefijos[kConjuntos] = {"NOM", "SS", "PNOM", "PSS"};

// The month text as it names a payroll: capitals, single blanks, no blanks at the ends.
std::string Normalizado(const std::string& mes) {
    std::string r;
    bool blanco = false;
    for (unsigned char c : mes) {
        if (std::isspace(c)) {
            // A blank is only noted here and written before the next visible character, which
            // drops those at the ends: "  paga   extra " becomes "PAGA EXTRA". Bytes from 0x80 up
            // keep their case.
            blanco = !r.empty();
            continue;
        }
        if (blanco) r += ' ';
        blanco = false;
        r += static_cast<char>(c < 0x80 ? std::toupper(c) : c);
    }
    return r;
}

// Three letters or digits that tell payrolls of the same month apart by their name.
std::string Etiqueta(const std::string& nombre) {
    uint32_t h = 2166136261u;
    for (unsigned char c : nombre) h = (h ^ c) * 16777619u;
    const char* const cifras = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    std::string r;
    // Takes the three lowest base-36 digits of the hash, one of 46,656 tags. The same name must
    // give the same tag in every run, since it is stored in the journal.
    for (int i = 0; i < 3; ++i) {
        r += cifras[h % 36];
        h /= 36;
    }
    return r;
}

}  // namespace

Periodo PeriodoDe(const std::string& mesAnsi, const platform::data::DateTime& fecha) {
    int anio = 0, mes = 0, dia = 0;
    fecha.Decode(anio, mes, dia);
    const std::string nombre = Normalizado(mesAnsi);
    const int elegido = NumeroDeMes(nombre);
    if (elegido == 0) return {anio, mes, !nombre.empty()};
    // A month later than the date's belongs to the year before: DICIEMBRE with a date in January
    // 2026 gives 12 > 1, so December 2025, while MARZO with a date in April 2026 stays in 2026.
    return {elegido > mes ? anio - 1 : anio, elegido, false};
}

std::array<std::string, kConjuntos> Referencias(
    const std::string& mesAnsi, const std::optional<platform::data::DateTime>& fecha) {
    std::array<std::string, kConjuntos> r;
    if (!fecha) return r;
    const Periodo p = PeriodoDe(mesAnsi, *fecha);
    char anioMes[8];
    // The double remainder keeps the year within 00 to 99 even if negative.
    std::snprintf(anioMes, sizeof anioMes, "%02d%02d", ((p.anio % 100) + 100) % 100, p.mes);
    const std::string etiqueta = p.aparte ? "-" + Etiqueta(Normalizado(mesAnsi)) : "";
    for (int i = 0; i < kConjuntos; ++i)
        r[static_cast<size_t>(i)] = kPrefijos[i] + (anioMes + etiqueta);
    return r;
}

std::array<std::string, kConjuntos> Referencias(const TEleccionesImportacion& e) {
    return Referencias(textos::AAnsi(e.mes), e.fechaNominas);
}

std::optional<Conjunto> ConjuntoDe(const std::array<std::string, kConjuntos>& referencias,
                                   const std::string& documento) {
    // Empty references are passed over, or an empty document would match the first set of an
    // import that has none.
    for (const DescripcionConjunto& d : Conjuntos())
        if (!referencias[static_cast<size_t>(Indice(d.id))].empty() &&
            referencias[static_cast<size_t>(Indice(d.id))] == documento)
            return d.id;
    return std::nullopt;
}

std::string Describir(const TEleccionesImportacion& e) {
    if (!e.fechaNominas) return "esta importación";
    const Periodo p = PeriodoDe(textos::AAnsi(e.mes), *e.fechaNominas);
    return textos::Importacion(textos::DeAnsi(Normalizado(textos::AAnsi(e.mes))), p.anio, p.mes,
                               p.aparte, e.codigoDiario);
}

bool LineasDeLaImportacion(platform::db::Sql& sql, const std::string& columnas,
                           int32_t idTipoDiario,
                           const std::array<std::string, kConjuntos>& referencias) {
    if (idTipoDiario == 0 || referencias[0].empty()) return false;
    std::string lista;
    for (int i = 0; i < kConjuntos; ++i) lista += (i ? ", :REF" : ":REF") + std::to_string(i);
    // Callers tell entries apart by a change in the sorted columns, so this order is part of the
    // contract. Column names go into the text as given; the values are bound.
    sql.SetSql("SELECT " + columnas +
               "\nFROM DIARIO\nWHERE ID_TIPODIARIO_DIA = :TIPODIARIO AND DOCUMENTO_DIA IN (" +
               lista + ")\nORDER BY TIPOX_DIA, NUMASIENTOREORDENADO_DIA, DOCUMENTO_DIA, LINEA_DIA");
    sql.ParamByName("TIPODIARIO").SetAsInteger(idTipoDiario);
    for (int i = 0; i < kConjuntos; ++i)
        sql.ParamByName("REF" + std::to_string(i)).SetAsString(referencias[static_cast<size_t>(i)]);
    return true;
}

}  // namespace identidad
