#include "import/Cotejo.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <tuple>

#include "data/ModuloDatos.h"
#include "import/Campos.h"
#include "import/Contraasientos.h"
#include "import/Textos.h"
#include "platform/db/Sql.h"
#include "platform/text/Ansi.h"

namespace {

struct Huella {
    std::string fecha, cuenta, codigo, concepto, lado, fichero;
    long long tipox = 0, linea = 0, debe = 0, haber = 0;

    std::string Texto() const {
        return fecha + '\x1f' + std::to_string(tipox) + '\x1f' + std::to_string(linea) + '\x1f' +
               cuenta + '\x1f' + codigo + '\x1f' + concepto + '\x1f' + lado + '\x1f' +
               std::to_string(debe) + '\x1f' + std::to_string(haber) + '\x1f' + fichero + '\n';
    }
};

// The employee a line is about, from its concept text "CONCEPTO MES(NOMBRE)".
std::string EmpleadoDe(const std::string& concepto) {
    const size_t abre = concepto.find('(');
    if (abre == std::string::npos) return std::string();
    std::string nombre = concepto.substr(abre + 1);
    if (!nombre.empty() && nombre.back() == ')') nombre.pop_back();
    return platform::text::Trim(nombre);
}

// The fingerprint of the set's current line, which posting writes with these amounts,
// account and concept.
Huella HuellaDeLinea(platform::data::DataSet& set, int decimales, double debe, double haber,
                     const std::string& cuenta, const std::string& concepto) {
    const double escala = static_cast<double>(Escala(decimales));
    Huella h;
    h.debe = std::llround(Redondear(decimales, debe) * escala);
    h.haber = std::llround(Redondear(decimales, haber) * escala);
    h.fecha = platform::data::ValueToString(Campo(set, "FECHAASIENTO_DIA").AsValue());
    h.tipox = Campo(set, "TIPOX_DIA").AsInteger();
    h.linea = Campo(set, "Linea_Dia").AsInteger();
    h.cuenta = textos::SinBlancosFinales(cuenta);
    h.codigo = textos::SinBlancosFinales(Campo(set, "CONCEPTOCODIGO_DIA").AsString());
    h.concepto = textos::SinBlancosFinales(concepto);
    h.lado = textos::SinBlancosFinales(Campo(set, "DEBEHABER_DIA").AsString());
    h.fichero = textos::SinBlancosFinales(Campo(set, "FICHEROTRASPASO_DIA").AsString());
    return h;
}

// The whole fingerprint of an entry of the set, read again from its lines.
std::string HuellaDeAsiento(platform::data::DataSet& set, int decimales, const TAsientoPrevio& a) {
    std::string texto;
    for (int n = a.primera; n <= a.ultima; ++n) {
        set.SetRecNo(n);
        const double debe = Campo(set, "IMPORTEDEBE_DIA").AsFloat();
        const double haber = Campo(set, "IMPORTEHABER_DIA").AsFloat();
        const std::string cuenta = Campo(set, "CUENTA_DIA").AsString();
        if (LineaOmitida(debe, haber, cuenta)) continue;
        texto += HuellaDeLinea(set, decimales, debe, haber, cuenta,
                               Campo(set, "CONCEPTONOMBRE_DIA").AsString())
                     .Texto();
    }
    return texto;
}

uint64_t Resumen(const std::string& huella) {
    return std::hash<std::string>()(huella);
}

}  // namespace

void TCotejoDiario::Agrupar(platform::data::DataSet& set, int decimales,
                            TAsientosConjunto& asientos) {
    Agrupar(set, decimales, asientos, nullptr, nullptr);
}

void TCotejoDiario::Agrupar(platform::data::DataSet& set, int decimales,
                            TAsientosConjunto& conjunto, std::vector<uint64_t>* huellas,
                            Claves* claves) {
    conjunto.Vaciar();
    std::vector<TAsientoPrevio>& asientos = conjunto.Lista();
    if (huellas) huellas->clear();
    if (!set.Active()) return;
    set.DisableControls();
    const int recno = set.RecNo();
    int n = 0;
    std::string empleado;
    bool varios = false;  // the lines name different employees, or some name none
    std::string huella;   // of the entry being grouped
    auto cerrar = [&] {
        if (asientos.empty()) return;
        asientos.back().empleado = varios ? "" : empleado;
        if (huellas) huellas->push_back(Resumen(huella));
        huella.clear();
    };
    for (set.First(); !set.Eof(); set.Next()) {
        ++n;
        const double debe = Campo(set, "IMPORTEDEBE_DIA").AsFloat();
        const double haber = Campo(set, "IMPORTEHABER_DIA").AsFloat();
        const std::string cuenta = Campo(set, "CUENTA_DIA").AsString();
        const int32_t tipox = Campo(set, "TIPOX_DIA").AsString() == "0" ? 0 : 1;
        const int32_t numero = Campo(set, "NUMASIENTOREORDENADO_DIA").AsInteger();
        const std::string concepto = Campo(set, "CONCEPTONOMBRE_DIA").AsString();
        if (asientos.empty() || asientos.back().numero != numero ||
            asientos.back().tipox != tipox) {
            cerrar();
            asientos.push_back(TAsientoPrevio{});
            asientos.back().primera = n;
            asientos.back().tipox = tipox;
            asientos.back().numero = numero;
            empleado = EmpleadoDe(concepto);
            varios = false;
        }
        TAsientoPrevio& a = asientos.back();
        a.ultima = n;
        if (EmpleadoDe(concepto) != empleado) varios = true;
        if (LineaOmitida(debe, haber, cuenta)) {
            ++a.omitidas;
            if (debe + haber != 0) a.sinCuenta.push_back(EmpleadoDe(concepto));
            continue;
        }
        ++a.lineas;
        const Huella h = HuellaDeLinea(set, decimales, debe, haber, cuenta, concepto);
        a.debe += h.debe;
        a.haber += h.haber;
        if (huellas) huella += h.Texto();
        if (claves) {
            if (!Campo(set, "FECHAASIENTO_DIA").IsNull()) claves->fechas.insert(h.fecha);
            claves->ficheros.insert(h.fichero);
        }
    }
    cerrar();
    conjunto.Indexar();
    if (recno > 0) set.SetRecNo(recno);
    set.EnableControls();
}

std::set<std::pair<long long, long long>> TCotejoDiario::Anulados(
    int32_t idTipoDiario, const std::vector<std::string>& ficheros) {
    std::set<std::pair<long long, long long>> tomadas;
    if (ficheros.empty()) return tomadas;
    std::string lista;
    for (size_t i = 0; i < ficheros.size(); ++i)
        lista += (i ? ", :FICHERO" : ":FICHERO") + std::to_string(i);
    platform::db::Sql anuladas(&db_, &tr_);
    anuladas.Name = "Anulaciones";
    anuladas.SetSql(
        "SELECT TIPOX_DIA, DOCUMENTO_DIA, CONCEPTONOMBRE_DIA FROM DIARIO\n"
        "WHERE ID_TIPODIARIO_DIA = :TIPODIARIO AND FICHEROTRASPASO_DIA IN (" +
        lista + ")\n  AND DOCUMENTO_DIA STARTING WITH 'AN'");
    anuladas.ParamByName("TIPODIARIO").SetAsInteger(idTipoDiario);
    for (size_t i = 0; i < ficheros.size(); ++i)
        anuladas.ParamByName("FICHERO" + std::to_string(i)).SetAsString(ficheros[i]);
    using platform::data::ValueToInt;
    using platform::data::ValueToString;
    anuladas.ExecQuery();
    while (anuladas.Next()) {
        const auto n =
            contraasiento::Anulado(ValueToString(anuladas.FieldByName("DOCUMENTO_DIA")),
                                   ValueToString(anuladas.FieldByName("CONCEPTONOMBRE_DIA")));
        if (n) tomadas.insert({ValueToInt(anuladas.FieldByName("TIPOX_DIA")), *n});
    }
    anuladas.Close();
    return tomadas;
}

std::vector<TAsientoDiario> TCotejoDiario::Leer(
    const Claves& claves, int32_t idTipoDiario, int decimales,
    const std::function<bool(const std::string&)>& casar) {
    std::vector<TAsientoDiario> sobrantes;
    if (claves.fechas.empty() || idTipoDiario == 0) return sobrantes;
    const std::vector<std::string> fechas(claves.fechas.begin(), claves.fechas.end());
    const std::vector<std::string> ficheros(claves.ficheros.begin(), claves.ficheros.end());
    std::string ficherosSql;
    for (size_t i = 0; i < ficheros.size(); ++i)
        ficherosSql += (i ? ", :FICHERO" : ":FICHERO") + std::to_string(i);
    std::string sql =
        "SELECT TIPOX_DIA, NUMASIENTOREORDENADO_DIA, LINEA_DIA, FECHAASIENTO_DIA, CUENTA_DIA,\n"
        "  CONCEPTOCODIGO_DIA, CONCEPTONOMBRE_DIA, DEBEHABER_DIA, IMPORTEDEBE_DIA,\n"
        "  IMPORTEHABER_DIA, FICHEROTRASPASO_DIA, DOCUMENTO_DIA\n"
        "FROM DIARIO\nWHERE ID_TIPODIARIO_DIA = :TIPODIARIO AND FECHAASIENTO_DIA IN (";
    for (size_t i = 0; i < fechas.size(); ++i)
        sql += (i ? ", :FECHA" : ":FECHA") + std::to_string(i);
    sql += ")\n  AND FICHEROTRASPASO_DIA IN (" + ficherosSql + ")";
    sql += "\nORDER BY TIPOX_DIA, NUMASIENTOREORDENADO_DIA, LINEA_DIA";
    platform::db::Sql consulta(&db_, &tr_);
    consulta.Name = "Diario";
    consulta.SetSql(sql);
    consulta.ParamByName("TIPODIARIO").SetAsInteger(idTipoDiario);
    for (size_t i = 0; i < fechas.size(); ++i)
        consulta.ParamByName("FECHA" + std::to_string(i))
            .SetAsDateTime(platform::data::DateTime::Parse(fechas[i]));
    for (size_t i = 0; i < ficheros.size(); ++i)
        consulta.ParamByName("FICHERO" + std::to_string(i)).SetAsString(ficheros[i]);

    // Entries taken back matter only once the journal holds some of these files' entries: the
    // search for them, which no index serves, waits until then.
    std::optional<std::set<std::pair<long long, long long>>> tomadas;
    using platform::data::ValueToFloat;
    using platform::data::ValueToInt;
    using platform::data::ValueToString;
    const double escala = static_cast<double>(Escala(decimales));
    bool abierto = false;  // an entry is being read
    TAsientoDiario asiento;
    std::string huella;
    bool contra = false;
    std::string empleado;
    auto cerrar = [&] {
        if (!abierto || contra) return;
        if (!tomadas) tomadas = Anulados(idTipoDiario, ficheros);
        if (tomadas->count({asiento.tipox, asiento.numero})) return;
        asiento.empleado = empleado;
        if (!casar(huella)) sobrantes.push_back(asiento);
    };
    auto texto = [&consulta](const char* columna) {
        return textos::SinBlancosFinales(ValueToString(consulta.FieldByName(columna)));
    };
    consulta.ExecQuery();
    while (consulta.Next()) {
        const long long tipox = ValueToInt(consulta.FieldByName("TIPOX_DIA"));
        const long long numero = ValueToInt(consulta.FieldByName("NUMASIENTOREORDENADO_DIA"));
        if (!abierto || tipox != asiento.tipox || numero != asiento.numero) {
            cerrar();
            abierto = true;
            asiento = TAsientoDiario{};
            asiento.tipox = static_cast<int32_t>(tipox);
            asiento.numero = static_cast<int32_t>(numero);
            huella.clear();
            contra = false;
            empleado.clear();
        }
        Huella h;
        h.fecha = ValueToString(consulta.FieldByName("FECHAASIENTO_DIA"));
        h.tipox = tipox;
        h.linea = ValueToInt(consulta.FieldByName("LINEA_DIA"));
        h.cuenta = texto("CUENTA_DIA");
        h.codigo = texto("CONCEPTOCODIGO_DIA");
        h.concepto = texto("CONCEPTONOMBRE_DIA");
        h.lado = texto("DEBEHABER_DIA");
        h.debe = std::llround(ValueToFloat(consulta.FieldByName("IMPORTEDEBE_DIA")) * escala);
        h.haber = std::llround(ValueToFloat(consulta.FieldByName("IMPORTEHABER_DIA")) * escala);
        h.fichero = texto("FICHEROTRASPASO_DIA");
        if (contraasiento::Anulado(texto("DOCUMENTO_DIA"), h.concepto)) contra = true;
        if (asiento.lineas++ == 0) {
            asiento.fecha = h.fecha;
            asiento.codigo = h.codigo;
        }
        if (empleado.empty()) empleado = EmpleadoDe(h.concepto);
        asiento.debe += h.debe;
        asiento.haber += h.haber;
        huella += h.Texto();
    }
    cerrar();
    consulta.Close();
    return sobrantes;
}

std::vector<TAsientoDiario> TCotejoDiario::Analizar(
    const std::vector<TCotejoDiario::Conjunto>& conjuntos, int32_t idTipoDiario,
    int32_t decimalesEmpresa) {
    const int decimales = DecimalesValidos(decimalesEmpresa);
    std::vector<std::vector<uint64_t>> huellas(conjuntos.size());
    Claves claves;
    for (size_t i = 0; i < conjuntos.size(); ++i)
        Agrupar(*conjuntos[i].lineas, decimales, *conjuntos[i].asientos, &huellas[i], &claves);
    // Only hashes of the preview's fingerprints are kept; the texts are read again from the
    // lines when a journal entry's hash meets one.
    struct Candidato {
        uint64_t huella;
        uint32_t conjunto, asiento;
        bool operator<(const Candidato& o) const {
            return std::tie(huella, conjunto, asiento) < std::tie(o.huella, o.conjunto, o.asiento);
        }
    };
    std::vector<Candidato> candidatos;  // filled when the journal gives its first entry
    std::vector<bool> tomado;
    auto casar = [&](const std::string& huella) {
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
        const uint64_t resumen = Resumen(huella);
        auto it = std::lower_bound(candidatos.begin(), candidatos.end(), Candidato{resumen, 0, 0});
        for (; it != candidatos.end() && it->huella == resumen; ++it) {
            const size_t c = static_cast<size_t>(it - candidatos.begin());
            if (tomado[c]) continue;
            platform::data::DataSet& set = *conjuntos[it->conjunto].lineas;
            TAsientoPrevio& a = conjuntos[it->conjunto].asientos->Lista()[it->asiento];
            set.DisableControls();
            const int recno = set.RecNo();
            const bool igual = HuellaDeAsiento(set, decimales, a) == huella;
            if (recno > 0) set.SetRecNo(recno);
            set.EnableControls();
            if (!igual) continue;
            tomado[c] = true;
            a.estado = EstadoAsiento::YaEnDiario;
            return true;
        }
        return false;
    };
    return Leer(claves, idTipoDiario, decimales, casar);
}
