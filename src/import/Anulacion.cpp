#include "import/Anulacion.h"

#include <cmath>
#include <set>

#include "data/ModuloDatos.h"
#include "import/Asientos.h"
#include "import/Contraasientos.h"
#include "import/Cotejo.h"
#include "import/Textos.h"
#include "platform/db/Sql.h"
#include "platform/text/Formato.h"

using platform::data::DateTime;
using platform::data::Value;
using platform::data::ValueToFloat;
using platform::data::ValueToInt;
using platform::data::ValueToString;

namespace {}  // namespace

TAnulacion::TAnulacion(TDatos& datos, const TAjustesNomina& ajustes,
                       const TEleccionesImportacion& elecciones)
    : datos_(datos), ajustes_(ajustes), elecciones_(elecciones) {}

Conjunto TAnulacion::ConjuntoDe(const std::string& codigo, const std::string& fecha,
                                bool libro) const {
    for (const DescripcionConjunto& d : Conjuntos()) {
        const std::optional<DateTime>& f = FechaDe(elecciones_, d.id);
        if (f && ValueToString(Value{*f}) == fecha &&
            textos::SinBlancosFinales(CodigoConceptoDe(ajustes_, d.id)) == codigo)
            return d.id;
    }
    // Settings changed since the posting: the entries with book rows are wage entries.
    return libro ? Conjunto::Nominas : Conjunto::SSocial;
}

void TAnulacion::Buscar() {
    asientos_.clear();
    libro_.clear();
    std::set<std::string> vistas;
    std::vector<DateTime> fechas;
    for (const DescripcionConjunto& d : Conjuntos()) {
        const std::optional<DateTime>& f = FechaDe(elecciones_, d.id);
        if (f && vistas.insert(ValueToString(Value{*f})).second) fechas.push_back(*f);
    }
    const std::string fichero = textos::AAnsi(elecciones_.rutaFichero);
    if (fechas.empty() || fichero.empty() || elecciones_.idTipoDiario == 0) return;

    TCotejoDiario cotejo(datos_.DBDestino, datos_.IBTDestino);
    const auto tomadas = cotejo.Anulados(elecciones_.idTipoDiario, {fichero});

    std::string sql =
        "SELECT IDDIARIO_DIA, TIPOX_DIA, NUMASIENTOREORDENADO_DIA, LINEA_DIA, FECHAASIENTO_DIA,\n"
        "  CUENTA_DIA, CUENTACONTRAPARTIDA_DIA, CONCEPTOCODIGO_DIA, CONCEPTONOMBRE_DIA,\n"
        "  DEBEHABER_DIA, IMPORTEDEBE_DIA, IMPORTEHABER_DIA, DOCUMENTO_DIA,\n"
        "  DOCUMENTOENLAZADO_DIA, SOPOR_REPER_DIA, LINEAIVA_DIA\n"
        "FROM DIARIO\nWHERE ID_TIPODIARIO_DIA = :TIPODIARIO AND FICHEROTRASPASO_DIA = :FICHERO\n"
        "  AND FECHAASIENTO_DIA IN (";
    for (size_t i = 0; i < fechas.size(); ++i)
        sql += (i ? ", :FECHA" : ":FECHA") + std::to_string(i);
    sql += ")\nORDER BY TIPOX_DIA, NUMASIENTOREORDENADO_DIA, LINEA_DIA";
    platform::db::Sql q(&datos_.DBDestino, &datos_.IBTDestino);
    q.Name = "Diario";
    q.SetSql(sql);
    q.ParamByName("TIPODIARIO").SetAsInteger(elecciones_.idTipoDiario);
    q.ParamByName("FICHERO").SetAsString(fichero);
    for (size_t i = 0; i < fechas.size(); ++i)
        q.ParamByName("FECHA" + std::to_string(i)).SetAsDateTime(fechas[i]);

    bool contra = false, conLibro = false;
    std::string codigo, fecha;
    auto cerrar = [&] {
        if (asientos_.empty()) return;
        Asiento& a = asientos_.back();
        if (contra || tomadas.count({a.tipox, a.numero}))
            asientos_.pop_back();
        else
            a.conjunto = ConjuntoDe(codigo, fecha, conLibro);
    };
    q.ExecQuery();
    while (q.Next()) {
        auto texto = [&q](const char* c) {
            return textos::SinBlancosFinales(ValueToString(q.FieldByName(c)));
        };
        const int32_t tipox = static_cast<int32_t>(ValueToInt(q.FieldByName("TIPOX_DIA")));
        const int32_t numero =
            static_cast<int32_t>(ValueToInt(q.FieldByName("NUMASIENTOREORDENADO_DIA")));
        if (asientos_.empty() || asientos_.back().tipox != tipox ||
            asientos_.back().numero != numero) {
            cerrar();
            asientos_.push_back(Asiento{tipox, numero, Conjunto::Nominas, {}});
            contra = conLibro = false;
            codigo = texto("CONCEPTOCODIGO_DIA");
            fecha = ValueToString(q.FieldByName("FECHAASIENTO_DIA"));
        }
        Linea l;
        l.id = static_cast<int32_t>(ValueToInt(q.FieldByName("IDDIARIO_DIA")));
        l.linea = static_cast<int32_t>(ValueToInt(q.FieldByName("LINEA_DIA")));
        l.fecha = q.FieldByName("FECHAASIENTO_DIA");
        l.cuenta = q.FieldByName("CUENTA_DIA");
        l.contrapartida = q.FieldByName("CUENTACONTRAPARTIDA_DIA");
        l.codigo = q.FieldByName("CONCEPTOCODIGO_DIA");
        l.sopor = q.FieldByName("SOPOR_REPER_DIA");
        l.lineaIva = q.FieldByName("LINEAIVA_DIA");
        l.concepto = texto("CONCEPTONOMBRE_DIA");
        l.lado = texto("DEBEHABER_DIA");
        l.enlazado = texto("DOCUMENTOENLAZADO_DIA");
        l.debe = ValueToFloat(q.FieldByName("IMPORTEDEBE_DIA"));
        l.haber = ValueToFloat(q.FieldByName("IMPORTEHABER_DIA"));
        if (contraasiento::Anulado(texto("DOCUMENTO_DIA"), l.concepto)) contra = true;
        if (l.enlazado == "R") conLibro = true;
        asientos_.back().lineas.push_back(std::move(l));
    }
    cerrar();
    q.Close();

    platform::db::Sql libro(&datos_.DBDestino, &datos_.IBTDestino);
    libro.Name = "LibroIrpf";
    libro.SetSql(
        "SELECT TIPOX_IRPF, CUENTA_IRPF, NOMBRECUENTA_IRPF, CLAVEPERCEPCION_IRPF,\n"
        "  SUBCLAVEPERCEPCION_IRPF, CUENTARETENCION_IRPF, NIF_IRPF, BASERETENCION_IRPF,\n"
        "  PORCENTAJERETENCION_IRPF, IMPORTERETENCION_IRPF, SEGURIDADSOCIAL_IRPF,\n"
        "  BASEEXENTA_IRPF, CUENTABASEEXENTA_IRPF, CUENTA_S_S_IRPF\n"
        "FROM RETENCIONESIRPF WHERE ID_DIARIO_IRPF = :ID");
    auto numero = [&libro](const char* c) {
        const Value& v = libro.FieldByName(c);
        return platform::data::IsNull(v) ? 0.0 : ValueToFloat(v);
    };
    for (const Asiento& a : asientos_)
        for (const Linea& l : a.lineas) {
            if (l.enlazado != "R") continue;
            libro.ParamByName("ID").SetAsInteger(l.id);
            libro.ExecQuery();
            if (libro.Next()) {
                Fila f;
                f.tipox = static_cast<int32_t>(ValueToInt(libro.FieldByName("TIPOX_IRPF")));
                f.empleado.cuenta = libro.FieldByName("CUENTA_IRPF");
                f.empleado.nombre = libro.FieldByName("NOMBRECUENTA_IRPF");
                f.empleado.clave = libro.FieldByName("CLAVEPERCEPCION_IRPF");
                f.empleado.subclave = libro.FieldByName("SUBCLAVEPERCEPCION_IRPF");
                f.empleado.cuentaRetencion = libro.FieldByName("CUENTARETENCION_IRPF");
                f.empleado.nif = libro.FieldByName("NIF_IRPF");
                f.base = numero("BASERETENCION_IRPF");
                f.porcentaje = numero("PORCENTAJERETENCION_IRPF");
                f.retencion = numero("IMPORTERETENCION_IRPF");
                f.ssocial = numero("SEGURIDADSOCIAL_IRPF");
                f.exenta = numero("BASEEXENTA_IRPF");
                f.ctaExenta = ValueToString(libro.FieldByName("CUENTABASEEXENTA_IRPF"));
                f.ctaSSocial = ValueToString(libro.FieldByName("CUENTA_S_S_IRPF"));
                libro_[l.id] = f;
            }
            libro.Close();
        }
}

std::string TAnulacion::Resumen() const {
    std::vector<textos::ResumenAnulacion> v;
    const int decimales = DecimalesValidos(datos_.NumDecimales);
    const double escala = static_cast<double>(Escala(decimales));
    for (const DescripcionConjunto& d : Conjuntos()) {
        textos::ResumenAnulacion r{d.nombre};
        long long debe = 0, haber = 0;
        for (const Asiento& a : asientos_) {
            if (a.conjunto != d.id) continue;
            ++r.asientos;
            if (r.primero == 0 || a.numero < r.primero) r.primero = a.numero;
            if (a.numero > r.ultimo) r.ultimo = a.numero;
            for (const Linea& l : a.lineas) {
                ++r.lineas;
                debe += std::llround(l.debe * escala);
                haber += std::llround(l.haber * escala);
                if (libro_.count(l.id)) ++r.libro;
            }
        }
        if (r.asientos == 0) continue;
        r.debe = ImporteDeUnidades(debe, decimales);
        r.haber = ImporteDeUnidades(haber, decimales);
        v.push_back(r);
    }
    return textos::Anulacion(v, decimales);
}

void TAnulacion::Llenar(Conjunto c, TmqRxMemoryData& set,
                        const std::optional<DateTime>& fecha) const {
    set.Close();
    set.Open();
    for (const Asiento& a : asientos_) {
        if (a.conjunto != c) continue;
        for (const Linea& l : a.lineas) {
            set.Append();
            set.FieldByName("Linea_Dia").SetAsInteger(l.linea);
            set.FieldByName("NUMASIENTOORIGINAL_DIA").SetAsInteger(a.numero);
            set.FieldByName("NUMASIENTOREORDENADO_DIA").SetAsInteger(a.numero);
            set.FieldByName("TIPOX_DIA").SetAsInteger(a.tipox);
            if (fecha)
                set.FieldByName("FECHAASIENTO_DIA").SetAsDateTime(*fecha);
            else
                set.FieldByName("FECHAASIENTO_DIA").SetValue(l.fecha);
            set.FieldByName("CUENTA_DIA").SetValue(l.cuenta);
            set.FieldByName("CUENTACONTRAPARTIDA_DIA").SetValue(l.contrapartida);
            set.FieldByName("CONCEPTOCODIGO_DIA").SetValue(l.codigo);
            set.FieldByName("CONCEPTONOMBRE_DIA").SetAsString(contraasiento::Concepto(l.concepto));
            set.FieldByName("DOCUMENTO_DIA").SetAsString(contraasiento::Documento(a.numero));
            set.FieldByName("DEBEHABER_DIA").SetAsString(l.lado == "D" ? "H" : "D");
            set.FieldByName("IMPORTEDEBE_DIA").SetAsFloat(l.haber);
            set.FieldByName("IMPORTEHABER_DIA").SetAsFloat(l.debe);
            set.FieldByName("FICHEROTRASPASO_DIA")
                .SetAsString(textos::AAnsi(elecciones_.rutaFichero));
            set.FieldByName("SOPOR_REPER_DIA").SetValue(l.sopor);
            set.FieldByName("LINEAIVA_DIA").SetValue(l.lineaIva);
            // The book row of the line it reverses, found again by its id.
            if (libro_.count(l.id)) {
                set.FieldByName("DOCUMENTOENLAZADO_DIA").SetAsString("R");
                set.FieldByName("NumeroInterno").SetAsInteger(l.id);
            }
            set.Post();
        }
    }
    set.First();
}

TLineaLibro TAnulacion::LineaLibro(platform::data::DataSet& linea) const {
    const Fila& f = libro_.at(linea.FieldByName("NumeroInterno").AsInteger());
    TLineaLibro l;
    l.tipox = f.tipox;
    l.fecha = linea.FieldByName("FECHAASIENTO_DIA").AsDateTime();
    l.baseRetencion = -f.base;
    l.porcentaje = f.porcentaje;
    l.importeRetencion = -f.retencion;
    l.importeSSocial = -f.ssocial;
    l.baseExenta = -f.exenta;
    l.ctaExenta = f.ctaExenta;
    l.ctaSSocial = f.ctaSSocial;
    l.ejercicio = ajustes_.ejercicio;
    l.empleado = f.empleado;
    return l;
}
