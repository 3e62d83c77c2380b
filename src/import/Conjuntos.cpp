/*
 * Holds the fixed table that describes the four entry sets and the order in which they are posted.
 * Descripcion finds a set's row by its enum value, and FechaDe goes through that row to reach the
 * set's date inside the user's choices, so code that loops over sets needs no case per set.
 */
#include "import/Conjuntos.h"

#include "import/Elecciones.h"

namespace {

const char* const kErrorDiarioNominas =
    "Error en la Insercción del Tipo de diario en la RX de Apuntes en el Diario - ";
// Also used by both payment sets, not just by S. Social.
const char* const kErrorDiarioSSocial =
    "Error en la Insercción del Tipo de diario en la RX de Apuntes Seguridad Social - ";

}  // namespace

const std::array<DescripcionConjunto, kConjuntos>& Conjuntos() {
    // Rows must follow the order of the Conjunto enum, because Descripcion indexes them without
    // checking id. The accrual sets have null for the bank, payment and single-entry columns and
    // for the last notice, so readers must test these before use. Being static, the table is built
    // once and references to it stay valid.
    static const std::array<DescripcionConjunto, kConjuntos> tabla = {{
        {Conjunto::Nominas,
         "Nominas",
         {"NOMINA_CODCONCEPNO_EMP", "NOMINA_NOMCONCEPNO_EMP", nullptr, nullptr, nullptr},
         &TEleccionesImportacion::fechaNominas,
         kErrorDiarioNominas,
         true,
         false,
         "Concepto de las Nominas (Selección Datos)",
         nullptr},
        {Conjunto::SSocial,
         "S. Social",
         {"NOMINA_CODCONCEPSS_EMP", "NOMINA_NOMCONCEPSS_EMP", nullptr, nullptr, nullptr},
         &TEleccionesImportacion::fechaSSocial,
         kErrorDiarioSSocial,
         false,
         false,
         "Concepto de la S. Social (Selección Datos)",
         nullptr},
        {Conjunto::PagoNomina,
         "Pago Nominas",
         {"NOMINA_CODCONCEPPAGONO_EMP", "NOMINA_NOMCONCEPPAGONO_EMP", "NOMINA_CTABANCONO_EMP",
          "NOMINA_PAGONO_EMP", "NOMINA_UN_ASIENTONO_EMP"},
         &TEleccionesImportacion::fechaPagoNomina,
         kErrorDiarioSSocial,
         false,
         true,
         "Concepto del Pago Nominas (Selección Datos)",
         "Compruebe los datos de la pestaña Pago Nomina."},
        {Conjunto::PagoSSocial,
         "Pago S.Social",
         {"NOMINA_CODCONCEPPAGOSS_EMP", "NOMINA_NOMCONCEPPAGOSS_EMP", "NOMINA_CTABANCOSS_EMP",
          "NOMINA_PAGOSS_EMP", "NOMINA_UN_ASIENTOSS_EMP"},
         &TEleccionesImportacion::fechaPagoSSocial,
         kErrorDiarioSSocial,
         false,
         true,
         "Concepto del Pago S.Social (Selección Datos)",
         "Compruebe los datos de la pestaña Pago S.Social."},
    }};
    return tabla;
}

// The two payments come in the opposite order to the enum, so a position in this array is not an
// Indice.
const std::array<Conjunto, kConjuntos>& OrdenContable() {
    static const std::array<Conjunto, kConjuntos> orden = {
        Conjunto::Nominas, Conjunto::SSocial, Conjunto::PagoSSocial, Conjunto::PagoNomina};
    return orden;
}

const DescripcionConjunto& Descripcion(Conjunto c) {
    // PagoNomina, for example, has value 2 and so gets the third row.
    return Conjuntos()[static_cast<size_t>(Indice(c))];
}

const std::optional<platform::data::DateTime>& FechaDe(const TEleccionesImportacion& e,
                                                       Conjunto c) {
    // The row stores a pointer to member, which picks the date out of this particular object. The
    // reference lives as long as `e`, and the optional is empty when no date was chosen.
    return e.*(Descripcion(c).fecha);
}

// The writable twin: assigning through the result changes the choice held in `e`.
std::optional<platform::data::DateTime>& FechaDe(TEleccionesImportacion& e, Conjunto c) {
    return e.*(Descripcion(c).fecha);
}
