#include "import/Conjuntos.h"

#include "data/ModuloDatos.h"
#include "import/Ajustes.h"
#include "import/Elecciones.h"

namespace {

bool Siempre(const TAjustesNomina&) {
    return true;
}
bool ConPagoNomina(const TAjustesNomina& a) {
    return a.pagoNomina;
}
bool ConPagoSSocial(const TAjustesNomina& a) {
    return a.pagoSSocial;
}

const char* const kErrorDiarioNominas =
    "Error en la Insercción del Tipo de diario en la RX de Apuntes en el Diario - ";
const char* const kErrorDiarioSSocial =
    "Error en la Insercción del Tipo de diario en la RX de Apuntes Seguridad Social - ";

}  // namespace

const std::array<DescripcionConjunto, kConjuntos>& Conjuntos() {
    static const std::array<DescripcionConjunto, kConjuntos> tabla = {{
        {Conjunto::Nominas, "Nominas", &TDatos::RxImportacionNominas,
         &TDatos::dsRxImportacionNominas, "Error en la Insercción del Apunte Rx",
         kErrorDiarioNominas, true, Siempre},
        {Conjunto::SSocial, "S. Social", &TDatos::RxImportacionApuntesSS,
         &TDatos::dsRxImportacionApuntesSS, "Error en la Insercción del Apunte S.Social en Rx",
         kErrorDiarioSSocial, false, Siempre},
        {Conjunto::PagoNomina, "Pago Nominas", &TDatos::RxPagoNomina, &TDatos::dsRxPagoNomina,
         "Error en la Insercción del Pago Nomina en Rx", kErrorDiarioSSocial, false, ConPagoNomina},
        {Conjunto::PagoSSocial, "Pago S.Social", &TDatos::RxPagoSSocial, &TDatos::dsRxPagoSSocial,
         "Error en la Insercción del Pago S.Social en Rx", kErrorDiarioSSocial, false,
         ConPagoSSocial},
    }};
    return tabla;
}

const std::array<Conjunto, kConjuntos>& OrdenContable() {
    static const std::array<Conjunto, kConjuntos> orden = {
        Conjunto::Nominas, Conjunto::SSocial, Conjunto::PagoSSocial, Conjunto::PagoNomina};
    return orden;
}

const DescripcionConjunto& Descripcion(Conjunto c) {
    return Conjuntos()[static_cast<size_t>(Indice(c))];
}

TmqRxMemoryData& DatosDe(TDatos& datos, Conjunto c) {
    return datos.*(Descripcion(c).datos);
}

const TmqRxMemoryData& DatosDe(const TDatos& datos, Conjunto c) {
    return datos.*(Descripcion(c).datos);
}

std::optional<Conjunto> ConjuntoDe(const TDatos& datos, const TmqRxMemoryData& set) {
    for (const DescripcionConjunto& d : Conjuntos())
        if (&(datos.*(d.datos)) == &set) return d.id;
    return std::nullopt;
}

const std::optional<platform::data::DateTime>& FechaDe(const TEleccionesImportacion& e,
                                                       Conjunto c) {
    switch (c) {
        case Conjunto::Nominas:
            return e.fechaNominas;
        case Conjunto::SSocial:
            return e.fechaSSocial;
        case Conjunto::PagoNomina:
            return e.fechaPagoNomina;
        case Conjunto::PagoSSocial:
            break;
    }
    return e.fechaPagoSSocial;
}

std::optional<platform::data::DateTime>& FechaDe(TEleccionesImportacion& e, Conjunto c) {
    return const_cast<std::optional<platform::data::DateTime>&>(
        FechaDe(static_cast<const TEleccionesImportacion&>(e), c));
}

const std::string& CodigoConceptoDe(const TAjustesNomina& a, Conjunto c) {
    switch (c) {
        case Conjunto::Nominas:
            return a.codConceptoNomina;
        case Conjunto::SSocial:
            return a.codConceptoSS;
        case Conjunto::PagoNomina:
            return a.codConceptoPagoNomina;
        case Conjunto::PagoSSocial:
            break;
    }
    return a.codConceptoPagoSS;
}

const std::string& NombreConceptoDe(const TAjustesNomina& a, Conjunto c) {
    switch (c) {
        case Conjunto::Nominas:
            return a.nomConceptoNomina;
        case Conjunto::SSocial:
            return a.nomConceptoSS;
        case Conjunto::PagoNomina:
            return a.nomConceptoPagoNomina;
        case Conjunto::PagoSSocial:
            break;
    }
    return a.nomConceptoPagoSS;
}
