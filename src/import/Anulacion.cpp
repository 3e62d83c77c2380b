/*
 * Finds what an import left in the journal and produces the lines that cancel it. Buscar comes
 * first: it groups the journal rows into entries, marks those that look altered and loads their
 * withholding rows, and the other methods read only what it stored. DejarDudosos has to be called
 * before Fechas and Llenar for the marked entries to be left out of both. Llenar writes into each
 * new line the id of the line it reverses, and LineaLibro uses that id to find the withholding row
 * to negate.
 */
#include "import/Anulacion.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <set>

#include "data/ModuloDatos.h"
#include "import/Asientos.h"
#include "import/Contraasientos.h"
#include "import/Cotejo.h"
#include "import/Identidad.h"
#include "platform/db/Sql.h"
#include "platform/text/Formato.h"

using platform::data::DateTime;
using platform::data::Value;
using platform::data::ValueToFloat;
using platform::data::ValueToInt;
using platform::data::ValueToString;

// Holds references to the three arguments, so they must outlive this object. The document
// references are worked out once, here, while the journal type is read from the choices on each
// search: changing the choices afterwards would mix the two.
TAnulacion::TAnulacion(TDatos& datos, const TAjustesNomina& ajustes,
                       const TEleccionesImportacion& elecciones)
    : datos_(datos),
      ajustes_(ajustes),
      elecciones_(elecciones),
      referencias_(identidad::Referencias(elecciones)) {}

// Starts from nothing, so it can be called again after the journal changes. A false from
// LineasDeLaImportacion ends the search with no entries.
void TAnulacion::Buscar() {
    asientos_.clear();
    libro_.clear();
    platform::db::Sql q(&datos_.DBDestino, &datos_.IBTDestino);
    q.Name = "Diario";
    if (!identidad::LineasDeLaImportacion(
            q,
            "IDDIARIO_DIA, TIPOX_DIA, NUMASIENTOREORDENADO_DIA, LINEA_DIA, FECHAASIENTO_DIA,\n"
            "  CUENTA_DIA, CUENTACONTRAPARTIDA_DIA, CONCEPTOCODIGO_DIA, CONCEPTONOMBRE_DIA,\n"
            "  DEBEHABER_DIA, IMPORTEDEBE_DIA, IMPORTEHABER_DIA, DOCUMENTO_DIA,\n"
            "  DOCUMENTOENLAZADO_DIA, SOPOR_REPER_DIA, LINEAIVA_DIA, FICHEROTRASPASO_DIA",
            elecciones_.idTipoDiario, referencias_))
        return;
    const int decimales = DecimalesValidos(datos_.NumDecimales);
    // Totals are kept as whole units of the last decimal, so debit and credit can be compared
    // exactly, with no drift from adding doubles.
    const double escala = static_cast<double>(Escala(decimales));
    // Filled at the first row, so the reversed lines are not looked up when the import has no rows
    // at all.
    std::optional<std::unordered_set<int32_t>> anuladas;
    std::string documento;
    std::vector<int32_t> numerosLinea;  // of every line of the entry, taken back or not
    int32_t desde = INT32_MAX, hasta = INT32_MIN;
    // Ends the entry being built. One whose lines have all been taken back is dropped, so the
    // entries kept have at least one line and the code below can call front() on them.
    auto cerrar = [&] {
        if (asientos_.empty()) return;
        Asiento& a = asientos_.back();
        if (a.lineas.empty()) {
            asientos_.pop_back();
            return;
        }
        std::sort(numerosLinea.begin(), numerosLinea.end());
        bool seguidas = numerosLinea.front() == 1;
        for (size_t i = 1; i < numerosLinea.size(); ++i)
            seguidas = seguidas && numerosLinea[i] == numerosLinea[i - 1] + 1;
        // The imbalance is tested first and hides a gap, since an entry carries a single reason.
        // The totals cover standing lines only, so reversing one side of an entry by hand also
        // shows up here.
        if (a.debe != a.haber)
            a.que = "descuadrado";
        else if (!seguidas)
            a.que = "le faltan líneas";
    };
    auto texto = [&q](const char* c) {
        return textos::SinBlancosFinales(ValueToString(q.FieldByName(c)));
    };
    q.ExecQuery();
    while (q.Next()) {
        if (!anuladas)
            anuladas = TCotejoDiario(datos_.DBDestino, datos_.IBTDestino)
                           .Anuladas(elecciones_.idTipoDiario);
        const int32_t tipox = static_cast<int32_t>(ValueToInt(q.FieldByName("TIPOX_DIA")));
        const int32_t numero =
            static_cast<int32_t>(ValueToInt(q.FieldByName("NUMASIENTOREORDENADO_DIA")));
        const std::string doc = texto("DOCUMENTO_DIA");
        // A change of type, number or document from the previous row starts a new entry. This
        // needs the rows of an entry to arrive together; split up, they would become several
        // entries, each unbalanced or with gaps.
        if (asientos_.empty() || asientos_.back().tipox != tipox ||
            asientos_.back().numero != numero || doc != documento) {
            cerrar();
            documento = doc;
            numerosLinea.clear();
            Asiento a;
            a.tipox = tipox;
            a.numero = numero;
            // A document that matches no set is filed under Nominas.
            a.conjunto = identidad::ConjuntoDe(referencias_, doc).value_or(Conjunto::Nominas);
            asientos_.push_back(std::move(a));
        }
        Linea l;
        l.id = static_cast<int32_t>(ValueToInt(q.FieldByName("IDDIARIO_DIA")));
        l.linea = static_cast<int32_t>(ValueToInt(q.FieldByName("LINEA_DIA")));
        // Noted before the skip below, because cerrar needs the numbers of reversed lines too.
        numerosLinea.push_back(l.linea);
        if (anuladas->count(l.id)) continue;
        l.fecha = q.FieldByName("FECHAASIENTO_DIA");
        l.cuenta = q.FieldByName("CUENTA_DIA");
        l.contrapartida = q.FieldByName("CUENTACONTRAPARTIDA_DIA");
        l.codigo = q.FieldByName("CONCEPTOCODIGO_DIA");
        l.sopor = q.FieldByName("SOPOR_REPER_DIA");
        l.lineaIva = q.FieldByName("LINEAIVA_DIA");
        l.fichero = q.FieldByName("FICHEROTRASPASO_DIA");
        l.concepto = texto("CONCEPTONOMBRE_DIA");
        l.lado = texto("DEBEHABER_DIA");
        l.enlazado = texto("DOCUMENTOENLAZADO_DIA");
        l.debe = ValueToFloat(q.FieldByName("IMPORTEDEBE_DIA"));
        l.haber = ValueToFloat(q.FieldByName("IMPORTEHABER_DIA"));
        Asiento& a = asientos_.back();
        // Rounding to the company's decimals comes before scaling, and llround removes the binary
        // remainder of the product: with 2 decimals, 12.34 adds 1234.
        a.debe += std::llround(Redondear(decimales, l.debe) * escala);
        a.haber += std::llround(Redondear(decimales, l.haber) * escala);
        desde = std::min(desde, l.id);
        hasta = std::max(hasta, l.id);
        a.lineas.push_back(std::move(l));
    }
    // No further row comes to end the last entry, so it is ended here; otherwise it would go
    // unchecked, and would stay even with no lines standing.
    cerrar();
    q.Close();
    // With nothing standing, desde and hasta still hold their starting extremes and would make a
    // meaningless range.
    if (asientos_.empty()) return;
    LeerLibro(desde, hasta);
    // Comes after LeerLibro because it looks into libro_. Entries that already have a reason keep
    // it, and those whose type is not 0 are not asked for a withholding row.
    for (Asiento& a : asientos_) {
        if (!a.que.empty() || a.tipox != 0) continue;
        for (const Linea& l : a.lineas)
            if (l.enlazado == "R" && !libro_.count(l.id)) a.que = "sin su apunte del libro de IRPF";
    }
}

// The book rows of the import's lines, whatever the settings say today: one pass over the rows
// linked to the span of the lines' ids, kept when they link to one of them.
void TAnulacion::LeerLibro(int32_t desde, int32_t hasta) {
    std::set<int32_t> ids;
    for (const Asiento& a : asientos_)
        for (const Linea& l : a.lineas) ids.insert(l.id);
    platform::db::Sql libro(&datos_.DBDestino, &datos_.IBTDestino);
    libro.Name = "LibroIrpf";
    libro.SetSql(
        "SELECT ID_DIARIO_IRPF, TIPOX_IRPF, CUENTA_IRPF, NOMBRECUENTA_IRPF,\n"
        "  CLAVEPERCEPCION_IRPF, SUBCLAVEPERCEPCION_IRPF, CUENTARETENCION_IRPF, NIF_IRPF,\n"
        "  BASERETENCION_IRPF, PORCENTAJERETENCION_IRPF, IMPORTERETENCION_IRPF,\n"
        "  SEGURIDADSOCIAL_IRPF, BASEEXENTA_IRPF, CUENTABASEEXENTA_IRPF, CUENTA_S_S_IRPF\n"
        "FROM RETENCIONESIRPF WHERE ID_DIARIO_IRPF BETWEEN :DESDE AND :HASTA");
    libro.ParamByName("DESDE").SetAsInteger(desde);
    libro.ParamByName("HASTA").SetAsInteger(hasta);
    // NULL amounts become 0, so the negated row carries a zero in their place.
    auto numero = [&libro](const char* c) {
        const Value& v = libro.FieldByName(c);
        return platform::data::IsNull(v) ? 0.0 : ValueToFloat(v);
    };
    libro.ExecQuery();
    while (libro.Next()) {
        const int32_t id = static_cast<int32_t>(ValueToInt(libro.FieldByName("ID_DIARIO_IRPF")));
        // If several rows link to one line, the first read is kept and the rest are ignored.
        if (!ids.count(id) || libro_.count(id)) continue;
        Fila f;
        f.tipox = static_cast<int32_t>(ValueToInt(libro.FieldByName("TIPOX_IRPF")));
        // The employee's fields are kept as database values and handed on unconverted by
        // LineaLibro, so a NULL among them is not turned into an empty text.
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
        libro_[id] = f;
    }
    libro.Close();
}

// Gives the marked entries whether or not they have been left out. The employee is named only when
// all the lines agree on one.
std::vector<textos::AsientoDudoso> TAnulacion::Dudosos() const {
    std::vector<textos::AsientoDudoso> v;
    for (const Asiento& a : asientos_) {
        if (a.que.empty()) continue;
        std::string empleado;
        for (const Linea& l : a.lineas) {
            // The name is what follows the first parenthesis, less a closing one at the end:
            // "NOMINA (EMPLEADO 7)" gives "EMPLEADO 7", and a concept without a parenthesis gives
            // an empty name.
            const size_t abre = l.concepto.find('(');
            std::string e = abre == std::string::npos ? "" : l.concepto.substr(abre + 1);
            if (!e.empty() && e.back() == ')') e.pop_back();
            // The first line has nothing to be compared with, hence the test on its address. At
            // the first disagreement the name is cleared and the loop stops, so a later line
            // cannot fill it again.
            if (&l != &a.lineas.front() && e != empleado) {
                empleado.clear();
                break;
            }
            empleado = e;
        }
        v.push_back({Descripcion(a.conjunto).nombre, a.numero,
                     textos::Fecha(platform::data::ValueToDateTime(a.lineas.front().fecha)),
                     empleado, a.que});
    }
    return v;
}

// Describes all that Buscar found, in tab order, with the doubtful entries in the figures even
// after DejarDudosos. Sets without entries are left out.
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
            // A first number of 0 stands for "none yet". Entries 12, 9 and 15 give 9 as the first
            // and 15 as the last.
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

// Gives each pair of date and set once, so the caller does not repeat a notice for hundreds of
// entries. With a date given, that leaves one item per set; without it, an entry's date is that of
// its first standing line.
std::vector<FechaDeAsientos> TAnulacion::Fechas(const std::optional<DateTime>& fecha) const {
    std::vector<FechaDeAsientos> v;
    std::set<std::pair<std::string, Conjunto>> vistas;
    for (const Asiento& a : asientos_) {
        if (!Incluido(a)) continue;
        const DateTime f = fecha ? *fecha : platform::data::ValueToDateTime(a.lineas.front().fecha);
        if (!vistas.insert({ValueToString(Value{f}), a.conjunto}).second) continue;
        v.push_back({f, std::string("los contraasientos de ") + Descripcion(a.conjunto).nombre});
    }
    return v;
}

// Replaces the contents of the target instead of adding to them. The lines keep the number and
// type of the entry they reverse, which is what makes Anadir gather them into matching entries.
void TAnulacion::Llenar(Conjunto c, TAsientosConjunto& asientos,
                        const std::optional<DateTime>& fecha) const {
    using platform::data::IsNull;
    using platform::data::ValueToDateTime;
    using platform::data::ValueToInt;
    using platform::data::ValueToString;
    auto texto = [](const platform::data::Value& v) {
        return IsNull(v) ? std::nullopt : std::optional<std::string>(ValueToString(v));
    };
    asientos.Vaciar();
    for (const Asiento& a : asientos_) {
        if (a.conjunto != c || !Incluido(a)) continue;
        for (const Linea& l : a.lineas) {
            TApunte n;
            n.linea = l.linea;
            n.numero = a.numero;
            n.tipox = a.tipox;
            // With no date given, a line whose own date is NULL stays undated.
            if (fecha)
                n.fecha = *fecha;
            else if (!IsNull(l.fecha))
                n.fecha = ValueToDateTime(l.fecha);
            n.cuenta = ValueToString(l.cuenta);
            n.contrapartida = texto(l.contrapartida);
            n.codigo = texto(l.codigo);
            n.concepto = contraasiento::Concepto(l.concepto);
            n.documento = contraasiento::Documento(l.id);
            // Side and amounts are swapped together: a debit of 100 on side D becomes a credit of
            // 100 on side H. The amounts stay positive here, unlike those of the withholding row.
            n.lado = l.lado == "D" ? 'H' : 'D';
            n.debe = l.haber;
            n.haber = l.debe;
            n.fichero = texto(l.fichero);
            // The empty text is tested because its first character could not be taken; the line
            // then keeps its default.
            if (const auto sopor = texto(l.sopor); sopor && !sopor->empty())
                n.soporReper = (*sopor)[0];
            if (!IsNull(l.lineaIva)) n.lineaIva = static_cast<int32_t>(ValueToInt(l.lineaIva));
            if (!l.enlazado.empty()) n.enlazado = l.enlazado[0];
            // The line it reverses, whose book row is found again by its id.
            n.anulada = l.id;
            asientos.Anadir(std::move(n));
        }
    }
}

// Needs a line made by Llenar, since the search goes by its anulada. The amounts change sign but
// the percentage does not: a base of 1000 at 15 with 150 withheld becomes -1000 at 15 with -150,
// so both rows add up to zero and the rate still fits.
std::optional<TLineaLibro> TAnulacion::LineaLibro(const TApunte& linea) const {
    const auto it = libro_.find(linea.anulada);
    if (it == libro_.end()) return std::nullopt;
    const Fila& f = it->second;
    TLineaLibro l;
    l.tipox = f.tipox;
    l.fecha = linea.fecha.value_or(DateTime{});
    l.baseRetencion = -f.base;
    l.porcentaje = f.porcentaje;
    l.importeRetencion = -f.retencion;
    l.importeSSocial = -f.ssocial;
    l.baseExenta = -f.exenta;
    l.ctaExenta = f.ctaExenta;
    l.ctaSSocial = f.ctaSSocial;
    // The year follows the date of the counter-entry and not that of the reversed row, so the date
    // must be set before this.
    l.ejercicio = EjercicioDe(ajustes_, l.fecha);
    l.empleado = f.empleado;
    return l;
}
