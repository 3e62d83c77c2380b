/*
 * Pairs preview entries with journal entries by comparing a text made from their lines. Analizar
 * sums up the sets and keeps a hash per preview entry, then reads the import's journal lines in
 * one ordered pass, gathering them until type, number or document changes. cerrar hands the
 * gathered entry to casar, which marks the preview entry it equals; one without an equal goes to
 * the returned list. HuellaDeLinea and the reading loop fill the same Huella, so a column added or
 * trimmed in one must be treated alike in the other.
 */
#include "import/Cotejo.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

#include "data/ModuloDatos.h"
#include "import/Contraasientos.h"
#include "import/Identidad.h"
#include "import/Textos.h"
#include "platform/db/Sql.h"
#include "platform/text/Ansi.h"

namespace {

struct Huella {
    std::string fecha, cuenta, codigo, concepto, lado;
    long long tipox = 0, linea = 0, debe = 0, haber = 0;

    // The separators keep neighbouring fields from running together: without them account "12"
    // with code "3" would read the same as account "1" with code "23".
    std::string Texto() const {
        return fecha + '\x1f' + std::to_string(tipox) + '\x1f' + std::to_string(linea) + '\x1f' +
               cuenta + '\x1f' + codigo + '\x1f' + concepto + '\x1f' + lado + '\x1f' +
               std::to_string(debe) + '\x1f' + std::to_string(haber) + '\n';
    }
};

// The fingerprint of a line as posting writes it.
Huella HuellaDeLinea(const TApunte& l, int decimales) {
    Huella h;
    h.debe = Unidades(l.debe, decimales);
    h.haber = Unidades(l.haber, decimales);
    h.fecha = l.fecha ? platform::data::ValueToString(platform::data::Value{*l.fecha}) : "";
    h.tipox = l.tipox;
    h.linea = l.linea;
    h.cuenta = textos::SinBlancosFinales(l.cuenta.str());
    h.codigo = textos::SinBlancosFinales(l.codigo ? l.codigo->str() : std::string());
    h.concepto = textos::SinBlancosFinales(l.concepto.str());
    // A null side becomes an empty text, not a text holding one null byte, which would count as a
    // difference.
    h.lado = textos::SinBlancosFinales(l.lado ? std::string(1, l.lado) : std::string());
    return h;
}

// The whole fingerprint of an entry.
std::string HuellaDeAsiento(const TAsientoPrevio& a, int decimales) {
    // Lines are joined in list order, and the journal's in LINEA_DIA order, so two entries with
    // the same lines in another order do not match.
    std::string texto;
    for (const TApunte& l : a.apuntes)
        if (!l.Omitida()) texto += HuellaDeLinea(l, decimales).Texto();
    return texto;
}

// Serves only within one run: std::hash promises no lasting value, so it must not be stored. Equal
// hashes do not prove equal texts either, which is why casar compares the texts as well.
uint64_t Hash(const std::string& huella) {
    return std::hash<std::string>()(huella);
}

}  // namespace

std::unordered_set<int32_t> TCotejoDiario::Anuladas(int32_t idTipoDiario) {
    std::unordered_set<int32_t> anuladas;
    platform::db::Sql sql(&db_, &tr_);
    sql.Name = "Anulaciones";
    sql.SetSql(
        "SELECT DOCUMENTO_DIA, CONCEPTONOMBRE_DIA FROM DIARIO\n"
        "WHERE ID_TIPODIARIO_DIA = :TIPODIARIO AND DOCUMENTO_DIA STARTING WITH 'AN'");
    sql.ParamByName("TIPODIARIO").SetAsInteger(idTipoDiario);
    sql.ExecQuery();
    // STARTING WITH only narrows the search, as an ordinary document may begin with "AN" too.
    // Anulado decides, from the concept and the digits, and its row id goes into a set, so a line
    // reversed twice counts once.
    while (sql.Next()) {
        const auto id = contraasiento::Anulado(
            platform::data::ValueToString(sql.FieldByName("DOCUMENTO_DIA")),
            platform::data::ValueToString(sql.FieldByName("CONCEPTONOMBRE_DIA")));
        if (id) anuladas.insert(*id);
    }
    sql.Close();
    return anuladas;
}

std::vector<TAsientoDiario> TCotejoDiario::Analizar(
    const std::vector<TCotejoDiario::ConjuntoACotejar>& conjuntos, int32_t idTipoDiario,
    const std::array<std::string, kConjuntos>& referencias, int32_t decimalesEmpresa) {
    // Preview and journal amounts are both scaled with this one value; with different ones, equal
    // amounts would give different fingerprints.
    const int decimales = DecimalesValidos(decimalesEmpresa);
    std::vector<std::vector<uint64_t>> huellas(conjuntos.size());
    for (size_t i = 0; i < conjuntos.size(); ++i) {
        TAsientosConjunto& asientos = *conjuntos[i].asientos;
        asientos.Resumir(decimales);
        // huellas[i][k] belongs to the entry at position k of set i. casar relies on these
        // positions, so the lists must not be reordered or resized before the reading ends.
        for (const TAsientoPrevio& a : asientos.Lista())
            huellas[i].push_back(Hash(HuellaDeAsiento(a, decimales)));
    }
    std::vector<TAsientoDiario> sobrantes;
    platform::db::Sql consulta(&db_, &tr_);
    consulta.Name = "Diario";
    // Without a journal type or references there is nothing to look up, but the sets have been
    // summed up by now, so the caller has its counts all the same.
    if (!identidad::LineasDeLaImportacion(
            consulta,
            "IDDIARIO_DIA, TIPOX_DIA, NUMASIENTOREORDENADO_DIA, LINEA_DIA, FECHAASIENTO_DIA,\n"
            "  CUENTA_DIA, CONCEPTOCODIGO_DIA, CONCEPTONOMBRE_DIA, DEBEHABER_DIA,\n"
            "  IMPORTEDEBE_DIA, IMPORTEHABER_DIA, DOCUMENTO_DIA",
            idTipoDiario, referencias))
        return sobrantes;

    // Only hashes of the preview's fingerprints are kept; the texts are read again from the
    // lines when a journal entry's hash meets one.
    struct Candidato {
        // Sorted by hash first, so candidates with the same hash stand together, and then by set
        // and position, so that identical entries are taken in preview order.
        uint64_t huella;
        uint32_t conjunto, asiento;
        bool operator<(const Candidato& o) const {
            return std::tie(huella, conjunto, asiento) < std::tie(o.huella, o.conjunto, o.asiento);
        }
    };
    std::vector<Candidato> candidatos;  // filled when the journal gives its first entry
    std::vector<bool> tomado;
    // Marks the first free preview entry equal to this one and returns true, or false when there
    // is none. Each candidate is taken once: with two identical entries in the preview and three
    // in the journal, the first two journal entries take one each and the third is returned as
    // unmatched.
    auto casar = [&](const TAsientoDiario& enDiario, const std::string& huella) {
        const ::Conjunto c = enDiario.conjunto;
        if (candidatos.empty()) {
            for (size_t i = 0; i < conjuntos.size(); ++i) {
                const std::vector<TAsientoPrevio>& asientos = conjuntos[i].asientos->Lista();
                for (size_t k = 0; k < asientos.size(); ++k)
                    if (asientos[k].lineas > 0)
                        candidatos.push_back(
                            {huellas[i][k], static_cast<uint32_t>(i), static_cast<uint32_t>(k)});
            }
            std::sort(candidatos.begin(), candidatos.end());
            tomado.assign(candidatos.size(), false);
        }
        const uint64_t resumen = Hash(huella);
        // Zero set and zero position make the lowest key for this hash, so the search lands on the
        // first candidate that has it, if any.
        auto it = std::lower_bound(candidatos.begin(), candidatos.end(), Candidato{resumen, 0, 0});
        for (; it != candidatos.end() && it->huella == resumen; ++it) {
            const size_t k = static_cast<size_t>(it - candidatos.begin());
            if (tomado[k] || conjuntos[it->conjunto].id != c) continue;
            TAsientoPrevio& a = conjuntos[it->conjunto].asientos->Lista()[it->asiento];
            // Guards against two different texts with one hash: the preview text is built again
            // and compared in full before anything is marked.
            if (HuellaDeAsiento(a, decimales) != huella) continue;
            tomado[k] = true;
            a.estado = EstadoAsiento::YaEnDiario;
            a.numeroDiario = enDiario.numero;
            return true;
        }
        return false;
    };

    using platform::data::ValueToFloat;
    using platform::data::ValueToInt;
    using platform::data::ValueToString;
    auto texto = [&consulta](const char* columna) {
        return textos::SinBlancosFinales(ValueToString(consulta.FieldByName(columna)));
    };
    const double escala = static_cast<double>(Escala(decimales));
    // Lines taken back matter only once the journal holds some of the import's lines: the
    // search for them, which no index serves, waits until then.
    std::optional<std::unordered_set<int32_t>> anuladas;
    bool abierto = false;  // an entry is being read
    std::string documento;
    TAsientoDiario asiento;
    std::string huella;
    bool varios = false;  // its lines name different employees
    // Ends the entry being gathered. One whose lines have all been taken back has a count of zero
    // and is dropped: it neither marks a preview entry nor appears among the unmatched.
    auto cerrar = [&] {
        if (!abierto || asiento.lineas == 0) return;
        if (!casar(asiento, huella)) sobrantes.push_back(asiento);
    };
    consulta.ExecQuery();
    while (consulta.Next()) {
        if (!anuladas) anuladas = Anuladas(idTipoDiario);
        const long long tipox = ValueToInt(consulta.FieldByName("TIPOX_DIA"));
        const long long numero = ValueToInt(consulta.FieldByName("NUMASIENTOREORDENADO_DIA"));
        const std::string doc = texto("DOCUMENTO_DIA");
        // Works because the query sorts by type, number and document, which keeps the lines of an
        // entry together; in another order one entry would be split into several, and none would
        // match.
        if (!abierto || tipox != asiento.tipox || numero != asiento.numero || doc != documento) {
            cerrar();
            abierto = true;
            documento = doc;
            asiento = TAsientoDiario{};
            asiento.tipox = static_cast<int32_t>(tipox);
            asiento.numero = static_cast<int32_t>(numero);
            asiento.conjunto =
                identidad::ConjuntoDe(referencias, doc).value_or(::Conjunto::Nominas);
            huella.clear();
            varios = false;
        }
        // Tested after the change of entry, so an entry opens even when its first line was taken
        // back. A skipped line adds nothing to the fingerprint: an entry of three lines with one
        // reversed can no longer equal the preview's three-line entry.
        if (anuladas->count(static_cast<int32_t>(ValueToInt(consulta.FieldByName("IDDIARIO_DIA")))))
            continue;
        Huella h;
        h.fecha = ValueToString(consulta.FieldByName("FECHAASIENTO_DIA"));
        h.tipox = tipox;
        h.linea = ValueToInt(consulta.FieldByName("LINEA_DIA"));
        h.cuenta = texto("CUENTA_DIA");
        h.codigo = texto("CONCEPTOCODIGO_DIA");
        h.concepto = texto("CONCEPTONOMBRE_DIA");
        h.lado = texto("DEBEHABER_DIA");
        // Rounded, not cut: with two decimals 0.29 * 100 gives 28.999999999999996 as a double,
        // which must become 29 units and not 28.
        h.debe = std::llround(ValueToFloat(consulta.FieldByName("IMPORTEDEBE_DIA")) * escala);
        h.haber = std::llround(ValueToFloat(consulta.FieldByName("IMPORTEHABER_DIA")) * escala);
        // The count is raised here, past the skipped lines, so date and code come from the first
        // line that still stands, and the test for 1 below means that same line.
        if (asiento.lineas++ == 0) {
            asiento.fecha = h.fecha;
            asiento.codigo = h.codigo;
        }
        // An entry of several employees (a single payment) names none.
        const std::string empleado = EmpleadoDeConcepto(h.concepto);
        if (asiento.lineas == 1)
            asiento.empleado = empleado;
        else if (empleado != asiento.empleado)
            varios = true;
        if (varios) asiento.empleado.clear();
        asiento.debe += h.debe;
        asiento.haber += h.haber;
        huella += h.Texto();
    }
    // The last entry has no following line to close it; without this call it would be neither
    // matched nor returned. With an empty result it does nothing.
    cerrar();
    consulta.Close();
    return sobrantes;
}
