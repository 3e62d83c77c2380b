#include "import/Cotejo.h"

#include <cmath>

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

}  // namespace

void TCotejoDiario::Agrupar(platform::data::DataSet& set, int decimales,
                            TAsientosConjunto& conjunto, std::vector<std::string>& huellas,
                            Claves& claves) {
    const double escala = static_cast<double>(Escala(decimales));
    conjunto.Vaciar();
    std::vector<TAsientoPrevio>& asientos = conjunto.Lista();
    huellas.clear();
    if (!set.Active()) return;
    set.DisableControls();
    const int recno = set.RecNo();
    int n = 0;
    std::string empleado;
    bool varios = false;  // the lines name different employees, or some name none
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
            if (!asientos.empty()) asientos.back().empleado = varios ? "" : empleado;
            asientos.push_back(TAsientoPrevio{});
            asientos.back().primera = n;
            asientos.back().tipox = tipox;
            asientos.back().numero = numero;
            huellas.emplace_back();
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
        Huella h;
        h.debe = std::llround(Redondear(decimales, debe) * escala);
        h.haber = std::llround(Redondear(decimales, haber) * escala);
        a.debe += h.debe;
        a.haber += h.haber;
        h.fecha = platform::data::ValueToString(Campo(set, "FECHAASIENTO_DIA").AsValue());
        h.tipox = Campo(set, "TIPOX_DIA").AsInteger();
        h.linea = Campo(set, "Linea_Dia").AsInteger();
        h.cuenta = textos::SinBlancosFinales(cuenta);
        h.codigo = textos::SinBlancosFinales(Campo(set, "CONCEPTOCODIGO_DIA").AsString());
        h.concepto = textos::SinBlancosFinales(concepto);
        h.lado = textos::SinBlancosFinales(Campo(set, "DEBEHABER_DIA").AsString());
        h.fichero = textos::SinBlancosFinales(Campo(set, "FICHEROTRASPASO_DIA").AsString());
        huellas.back() += h.Texto();
        if (!Campo(set, "FECHAASIENTO_DIA").IsNull()) claves.fechas.insert(h.fecha);
        claves.ficheros.insert(h.fichero);
    }
    if (!asientos.empty()) asientos.back().empleado = varios ? "" : empleado;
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

std::vector<TCotejoDiario::EnDiario> TCotejoDiario::Leer(const Claves& claves, int32_t idTipoDiario,
                                                         int decimales) {
    std::vector<EnDiario> enDiario;
    if (claves.fechas.empty() || idTipoDiario == 0) return enDiario;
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

    const std::set<std::pair<long long, long long>> tomadas = Anulados(idTipoDiario, ficheros);
    using platform::data::ValueToFloat;
    using platform::data::ValueToInt;
    using platform::data::ValueToString;
    const double escala = static_cast<double>(Escala(decimales));
    bool contra = false;
    std::string empleado;
    auto cerrar = [&] {
        if (enDiario.empty()) return;
        EnDiario& e = enDiario.back();
        if (contra || tomadas.count({e.asiento.tipox, e.asiento.numero}))
            enDiario.pop_back();
        else
            e.asiento.empleado = empleado;
    };
    auto texto = [&consulta](const char* columna) {
        return textos::SinBlancosFinales(ValueToString(consulta.FieldByName(columna)));
    };
    consulta.ExecQuery();
    while (consulta.Next()) {
        const long long tipox = ValueToInt(consulta.FieldByName("TIPOX_DIA"));
        const long long numero = ValueToInt(consulta.FieldByName("NUMASIENTOREORDENADO_DIA"));
        if (enDiario.empty() || tipox != enDiario.back().asiento.tipox ||
            numero != enDiario.back().asiento.numero) {
            cerrar();
            enDiario.emplace_back();
            enDiario.back().asiento.tipox = static_cast<int32_t>(tipox);
            enDiario.back().asiento.numero = static_cast<int32_t>(numero);
            contra = false;
            empleado.clear();
        }
        EnDiario& e = enDiario.back();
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
        if (e.asiento.lineas++ == 0) {
            e.asiento.fecha = h.fecha;
            e.asiento.codigo = h.codigo;
        }
        if (empleado.empty()) empleado = EmpleadoDe(h.concepto);
        e.asiento.debe += h.debe;
        e.asiento.haber += h.haber;
        e.huella += h.Texto();
    }
    cerrar();
    consulta.Close();
    return enDiario;
}

std::vector<TAsientoDiario> TCotejoDiario::Analizar(
    const std::vector<TCotejoDiario::Conjunto>& conjuntos, int32_t idTipoDiario,
    int32_t decimalesEmpresa) {
    const int decimales = DecimalesValidos(decimalesEmpresa);
    std::vector<std::vector<std::string>> huellas(conjuntos.size());
    Claves claves;
    for (size_t i = 0; i < conjuntos.size(); ++i)
        Agrupar(*conjuntos[i].lineas, decimales, *conjuntos[i].asientos, huellas[i], claves);
    const std::vector<EnDiario> enDiario = Leer(claves, idTipoDiario, decimales);
    std::unordered_map<std::string, std::vector<size_t>> porHuella;
    for (size_t k = enDiario.size(); k-- > 0;) porHuella[enDiario[k].huella].push_back(k);
    std::vector<bool> casado(enDiario.size(), false);
    for (size_t i = 0; i < conjuntos.size(); ++i) {
        std::vector<TAsientoPrevio>& asientos = conjuntos[i].asientos->Lista();
        for (size_t k = 0; k < asientos.size(); ++k) {
            if (asientos[k].lineas == 0) continue;
            auto it = porHuella.find(huellas[i][k]);
            if (it == porHuella.end() || it->second.empty()) continue;
            casado[it->second.back()] = true;
            it->second.pop_back();
            asientos[k].estado = EstadoAsiento::YaEnDiario;
        }
    }
    std::vector<TAsientoDiario> sobrantes;
    for (size_t k = 0; k < enDiario.size(); ++k)
        if (!casado[k]) sobrantes.push_back(enDiario[k].asiento);
    return sobrantes;
}
