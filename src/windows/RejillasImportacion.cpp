/*
 * Fills the data module's in-memory sets with the lines of the import's entries. A static table of
 * member pointers ties each entry set to its data set and data source; DatosDe and FuenteDe read
 * it forwards, ConjuntoDe backwards by comparing addresses. LlenarRejilla reopens a data set and
 * passes the entries in order to AnadirARejilla, which can also be called alone on a set already
 * open to add a range of lines.
 */
#include "windows/RejillasImportacion.h"

#include <algorithm>

#include "data/ModuloDatos.h"

using platform::data::Field;

namespace {

// Pointers to members, not to objects, so one table serves whichever TDatos the caller passes.
struct Rejilla {
    TmqRxMemoryData TDatos::*datos;
    platform::data::DataSource TDatos::*fuente;
};

// The rows must follow the order of Indice(). A set added to kConjuntos without its row here would
// still compile, and its member pointers would be null.
const Rejilla& RejillaDe(Conjunto c) {
    static const Rejilla rejillas[kConjuntos] = {
        {&TDatos::RxImportacionNominas, &TDatos::dsRxImportacionNominas},
        {&TDatos::RxImportacionApuntesSS, &TDatos::dsRxImportacionApuntesSS},
        {&TDatos::RxPagoNomina, &TDatos::dsRxPagoNomina},
        {&TDatos::RxPagoSSocial, &TDatos::dsRxPagoSSocial},
    };
    return rejillas[Indice(c)];
}

// Takes a pointer so that an absent column can be passed as null and skipped. No value becomes
// NULL through Clear, not an empty text.
template <size_t N>
void Poner(Field* f, const std::optional<TextoCorto<N>>& v) {
    if (!f) return;
    if (v)
        f->SetAsString(v->str());
    else
        f->Clear();
}

// A one-character column, 0 for NULL.
void Poner(Field* f, char c) {
    if (!f) return;
    if (c)
        f->SetAsString(std::string(1, c));
    else
        f->Clear();
}

}  // namespace

TmqRxMemoryData& DatosDe(TDatos& datos, Conjunto c) {
    return datos.*(RejillaDe(c).datos);
}

platform::data::DataSource& FuenteDe(TDatos& datos, Conjunto c) {
    return datos.*(RejillaDe(c).fuente);
}

// The data set must belong to this same TDatos; one of another instance has another address and
// gives none.
std::optional<Conjunto> ConjuntoDe(const TDatos& datos, const TmqRxMemoryData& set) {
    for (const DescripcionConjunto& d : Conjuntos())
        if (&(datos.*(RejillaDe(d.id).datos)) == &set) return d.id;
    return std::nullopt;
}

// Controls stay disabled while records are added, and are enabled after First() has moved the
// cursor back from the last record appended. With no entries the set ends up open and empty.
void LlenarRejilla(TmqRxMemoryData& set, const std::vector<TAsientoPrevio>& asientos) {
    set.DisableControls();
    set.Close();
    set.Open();
    for (const TAsientoPrevio& a : asientos) AnadirARejilla(set, a);
    set.First();
    set.EnableControls();
}

void AnadirARejilla(TmqRxMemoryData& set, const TAsientoPrevio& asiento, size_t desde,
                    size_t hasta) {
    // The fields of a line, looked up once; the short record has no withholding data.
    Field& color = set.FieldByName("colorlinea");
    Field& nombreCuenta = set.FieldByName("NOMBRE_CTA");
    Field& cuenta = set.FieldByName("CUENTA_DIA");
    Field& numeroPrevio = set.FieldByName("NUMASIENTOORIGINAL_DIA");
    Field& numero = set.FieldByName("NUMASIENTOREORDENADO_DIA");
    Field& tipox = set.FieldByName("TIPOX_DIA");
    Field& fecha = set.FieldByName("FECHAASIENTO_DIA");
    Field& codigo = set.FieldByName("CONCEPTOCODIGO_DIA");
    Field& concepto = set.FieldByName("CONCEPTONOMBRE_DIA");
    Field& fichero = set.FieldByName("FICHEROTRASPASO_DIA");
    Field& documento = set.FieldByName("DOCUMENTO_DIA");
    Field& linea = set.FieldByName("Linea_Dia");
    Field& debe = set.FieldByName("IMPORTEDEBE_DIA");
    Field& haber = set.FieldByName("IMPORTEHABER_DIA");
    Field& lado = set.FieldByName("DEBEHABER_DIA");
    Field& enlazado = set.FieldByName("DOCUMENTOENLAZADO_DIA");
    Field& contrapartida = set.FieldByName("CUENTACONTRAPARTIDA_DIA");
    Field& idCuentas = set.FieldByName("IDCUENTASAUXILIARES_CTA");
    Field& sopor = set.FieldByName("SOPOR_REPER_DIA");
    Field& lineaIva = set.FieldByName("LINEAIVA_DIA");
    // Columns missing from some sets are looked up with FindField and tested for null at each use,
    // unlike the ones above, which every set must have.
    Field* numeroSSocial = set.FindField("NUMEROSSOCIAL");
    Field* base = set.FindField("BASERETENCION");
    Field* exenta = set.FindField("BASEEXENTA");
    Field* porcentaje = set.FindField("PORCENTAJERETENCION");
    Field* retencion = set.FindField("IMPORTERETENCION");
    Field* ssocial = set.FindField("IMPORTESSOCIAL");
    Field* ctaSSocial = set.FindField("CTASSOCIAL");
    Field* ctaExenta = set.FindField("CTAEXENTA");
    hasta = std::min(hasta, asiento.apuntes.size());
    for (size_t i = desde; i < hasta; ++i) {
        const TApunte& l = asiento.apuntes[i];
        set.Append();
        color.SetAsInteger(l.color);
        // Written on every line first; a line with withholding data replaces it further down.
        if (ctaSSocial) ctaSSocial->SetAsString("");
        nombreCuenta.SetAsString(l.nombreCuenta.str());
        cuenta.SetAsString(l.cuenta.str());
        numeroPrevio.SetAsInteger(l.numero);
        // Both number columns receive the same number. EstadoDeCelda finds the entry again through
        // this one together with TIPOX_DIA, so the two must be filled for the marks to work.
        numero.SetAsInteger(l.numero);
        tipox.SetAsInteger(l.tipox);
        if (l.fecha)
            fecha.SetAsDateTime(*l.fecha);
        else
            fecha.Clear();
        Poner(&codigo, l.codigo);
        concepto.SetAsString(l.concepto.str());
        Poner(&fichero, l.fichero);
        documento.SetAsString(l.documento.str());
        linea.SetAsInteger(l.linea);
        debe.SetAsFloat(l.debe);
        haber.SetAsFloat(l.haber);
        Poner(&lado, l.lado);
        Poner(&enlazado, l.enlazado);
        // From here on, a missing value leaves the column as Append left it, with no Clear.
        if (l.contrapartida) contrapartida.SetAsString(l.contrapartida->str());
        if (l.idCuentasAuxiliares) idCuentas.SetAsInteger(*l.idCuentasAuxiliares);
        if (l.soporReper) Poner(&sopor, l.soporReper);
        if (l.lineaIva) lineaIva.SetAsInteger(*l.lineaIva);
        // Null for a line without withholding data, whose withholding columns are then not
        // written.
        if (const TRetencionApunte* r = l.retencion.get()) {
            if (numeroSSocial) numeroSSocial->SetAsString(r->numeroSSocial);
            if (base) base->SetAsFloat(r->base);
            if (exenta) exenta->SetAsFloat(r->exenta);
            if (porcentaje) porcentaje->SetAsFloat(r->porcentaje);
            if (retencion) retencion->SetAsFloat(r->importe);
            if (ssocial) ssocial->SetAsFloat(r->ssocial);
            if (ctaSSocial) ctaSSocial->SetAsString(r->ctaSSocial);
            if (ctaExenta && !r->ctaExenta.empty()) ctaExenta->SetAsString(r->ctaExenta);
        }
        // Closes this record before the next Append; the fields looked up above are reused for
        // every line.
        set.Post();
    }
}
