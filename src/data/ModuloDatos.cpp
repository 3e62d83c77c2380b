/*
 * Sets up the company database module, checks the host's company table and shuts everything down
 * in order. The constructor binds statements and queries to one connection and two transactions:
 * IBTAsientos carries the journal insert, IBTDestino the other commands set up here. It also gives
 * four in-memory sets their fields and data sources. Opening qEmpresaOrigen triggers a check of
 * its columns, so an unsuitable database is refused at that point. Cerrar undoes pending journal
 * work and commits the rest, and the destructor calls it too. Redondear is a separate helper that
 * rounds amounts.
 */
#include "data/ModuloDatos.h"

#include <cmath>
#include <cstdio>

#include "data/LibroIrpf.h"
#include "platform/db/Error.h"
#include "platform/text/Ansi.h"

using platform::data::Alignment;
using platform::data::DataSet;
using platform::data::FieldType;

// Each of the 29 columns has a parameter of its own name, and both lists follow the same order; a
// new column must go into both at the same place. IDDIARIO_DIA is a parameter as well, so the
// row's id has to be known before the insert.
const char* const kSqlDiario =
    "INSERT INTO DIARIO (CONCEPTOCODIGO_DIA, CONCEPTONOMBRE_DIA, CUENTA_DIA,\n"
    "  CUENTACONTRAPARTIDA_DIA, DEBEHABER_DIA, DOCUMENTO_DIA, DOCUMENTOENLAZADO_DIA, "
    "FECHAALTA_DIA,\n"
    "  FECHAASIENTO_DIA, ID_TIPODIARIO_DIA, ID_USUARIOALTA_DIA, IDDIARIO_DIA, IMPORTEDEBE_DIA,\n"
    "  IMPORTEHABER_DIA, LINEA_DIA, NUMASIENTOORIGINAL_DIA, NUMASIENTOREORDENADO_DIA, PUNTEO_DIA,\n"
    "  SOPOR_REPER_DIA, TIPOX_DIA, LINEAIVA_DIA, TIPOASIENTO_DIA, FICHEROTRASPASO_DIA,\n"
    "  LINEAORIGINAL_DIA, LINEAIVAORIGINAL_DIA, BLOQUEADOSN_DIA, IDDOCUMENTO_DIA, ORIGEN_DIA,\n"
    "  ID_NORMA34_DIA)\n"
    "VALUES (:CONCEPTOCODIGO_DIA, :CONCEPTONOMBRE_DIA, :CUENTA_DIA,\n"
    "  :CUENTACONTRAPARTIDA_DIA, :DEBEHABER_DIA, :DOCUMENTO_DIA, :DOCUMENTOENLAZADO_DIA, "
    ":FECHAALTA_DIA,\n"
    "  :FECHAASIENTO_DIA, :ID_TIPODIARIO_DIA, :ID_USUARIOALTA_DIA, :IDDIARIO_DIA, "
    ":IMPORTEDEBE_DIA,\n"
    "  :IMPORTEHABER_DIA, :LINEA_DIA, :NUMASIENTOORIGINAL_DIA, :NUMASIENTOREORDENADO_DIA, "
    ":PUNTEO_DIA,\n"
    "  :SOPOR_REPER_DIA, :TIPOX_DIA, :LINEAIVA_DIA, :TIPOASIENTO_DIA, :FICHEROTRASPASO_DIA,\n"
    "  :LINEAORIGINAL_DIA, :LINEAIVAORIGINAL_DIA, :BLOQUEADOSN_DIA, :IDDOCUMENTO_DIA, "
    ":ORIGEN_DIA,\n"
    "  :ID_NORMA34_DIA)";

namespace {

// Coarser than FieldType on purpose of the check: one kind covers the several types under which a
// host may deliver the same column.
enum class Clase { Texto, Entero, Real, Fecha, Blob };

// One required column: it must exist and its field type must belong to clase. Nothing is checked
// about its size or whether it may be null.
struct ColumnaEmpresa {
    const char* nombre;
    Clase clase;
};

// The company columns the module binds by name, with their kind.
const ColumnaEmpresa kColumnasEmpresa[] = {
    {"NOMBRE_EMP", Clase::Texto},
    {"NOMBREFISCAL_EMP", Clase::Texto},
    {"DOMICILIO_VIAPUBLICA_EMP", Clase::Texto},
    {"EMAIL_EMP", Clase::Texto},
    {"REPRESENTANTE_NOMBREFISCAL_EMP", Clase::Texto},
    {"REPRESENTANTE_VIAPUBLICA_EMP", Clase::Texto},
    {"REPRESENTANTE_EMAIL_EMP", Clase::Texto},
    {"NOMINA_NOMCONCEPNO_EMP", Clase::Texto},
    {"NOMINA_NOMCONCEPSS_EMP", Clase::Texto},
    {"NOMINA_NOMCONCEPPAGOSS_EMP", Clase::Texto},
    {"NOMINA_NOMCONCEPPAGONO_EMP", Clase::Texto},
    {"NOMINA_NOMDIARIO_EMP", Clase::Texto},
    {"FICHEROIMPORTACION_EMP", Clase::Texto},
    {"NOMINA_RUTAFICHERO_EMP", Clase::Texto},
    {"MUNICIPIO_EMP", Clase::Texto},
    {"REPRESENTANTE_MUNICIPIO_EMP", Clase::Texto},
    {"HACIENDA_DELEGACION_EMP", Clase::Texto},
    {"HACIENDA_ADMINISTRACION_EMP", Clase::Texto},
    {"PROVINCIA_EMP", Clase::Texto},
    {"REPRESENTANTE_PROVINCIA_EMP", Clase::Texto},
    {"DNI_EMP", Clase::Texto},
    {"REPRESENTANTE_NIF_EMP", Clase::Texto},
    {"TELEFONO1_EMP", Clase::Texto},
    {"TELEFONO2_EMP", Clase::Texto},
    {"REPRESENTANTE_TELEFONO1_EMP", Clase::Texto},
    {"REPRESENTANTE_TELEFONO2_EMP", Clase::Texto},
    {"NOMINA_CTABANCONO_EMP", Clase::Texto},
    {"NOMINA_CTABANCOSS_EMP", Clase::Texto},
    {"NOMINA_CTAUNICA640_EMP", Clase::Texto},
    {"CLAVEACCESO_EMP", Clase::Texto},
    {"CODIGOADMINISTRACION_EMP", Clase::Texto},
    {"CODIGOPOSTAL_EMP", Clase::Texto},
    {"REPRESENTANTE_CODIGOPOSTAL_EMP", Clase::Texto},
    {"EJERCICIO_EMP", Clase::Texto},
    {"NOMINA_CODCONCEPNO_EMP", Clase::Texto},
    {"NOMINA_CODCONCEPSS_EMP", Clase::Texto},
    {"NOMINA_CODCONCEPPAGOSS_EMP", Clase::Texto},
    {"NOMINA_CODCONCEPPAGONO_EMP", Clase::Texto},
    {"NOMINA_CODDIARIO_EMP", Clase::Texto},
    {"DOMICILIO_SG_EMP", Clase::Texto},
    {"DOMICILIO_ESCALERA_EMP", Clase::Texto},
    {"REPRESENTANTE_SG_EMP", Clase::Texto},
    {"REPRESENTANTE_ESCALERA_EMP", Clase::Texto},
    {"MODELO300_EMP", Clase::Texto},
    {"DOMICILIO_PUERTA_EMP", Clase::Texto},
    {"REPRESENTANTE_PUERTA_EMP", Clase::Texto},
    {"TIPOEMPRESA_EMP", Clase::Texto},
    {"TIPOINFORMEANUAL_EMP", Clase::Texto},
    {"NUMERACIONAUTOSN_EMP", Clase::Entero},
    {"CLAVESN_EMP", Clase::Entero},
    {"DOCUMENTOSN_EMP", Clase::Entero},
    {"NUMERODIGITOSCTA__EMP", Clase::Entero},
    {"MESINICIO_EMP", Clase::Entero},
    {"DOMICILIO_NUMERO_EMP", Clase::Entero},
    {"DOMICILIO_PISO_EMP", Clase::Entero},
    {"ADEUDOCUENTAIVASN_EMP", Clase::Entero},
    {"REPRESENTANTE_NUMERO_EMP", Clase::Entero},
    {"REPRESENTANTE_PISO_EMP", Clase::Entero},
    {"NUMDECIMALES_EMP", Clase::Entero},
    {"EJERCICIOS_ANTERIORES_EMP", Clase::Entero},
    {"PREF_CARTERASN_EMP", Clase::Entero},
    {"GESTIONARCARTERA_EMP", Clase::Entero},
    {"BLOQUEADOSN_MES01_EMP", Clase::Entero},
    {"BLOQUEADOSN_MES02_EMP", Clase::Entero},
    {"BLOQUEADOSN_MES03_EMP", Clase::Entero},
    {"BLOQUEADOSN_MES04_EMP", Clase::Entero},
    {"BLOQUEADOSN_MES05_EMP", Clase::Entero},
    {"BLOQUEADOSN_MES06_EMP", Clase::Entero},
    {"BLOQUEADOSN_MES07_EMP", Clase::Entero},
    {"BLOQUEADOSN_MES08_EMP", Clase::Entero},
    {"BLOQUEADOSN_MES09_EMP", Clase::Entero},
    {"BLOQUEADOSN_MES10_EMP", Clase::Entero},
    {"BLOQUEADOSN_MES11_EMP", Clase::Entero},
    {"BLOQUEADOSN_MES12_EMP", Clase::Entero},
    {"GESTIONARCARTERAPAGOS_EMP", Clase::Entero},
    {"CARTERAAUTOMATICASN_EMP", Clase::Entero},
    {"CREARCTAENGRUPOEMPRESAS_EMP", Clase::Entero},
    {"NOMINA_UN_ASIENTONO_EMP", Clase::Entero},
    {"NOMINA_UN_ASIENTOSS_EMP", Clase::Entero},
    {"NOMINA_PAGOSS_EMP", Clase::Entero},
    {"NOMINA_PAGONO_EMP", Clase::Entero},
    {"NOMINA_CTAUNICA640SN_EMP", Clase::Entero},
    {"NOMINA_DIETASIRPF_EMP", Clase::Entero},
    {"NUMAPUNTE0_EMP", Clase::Entero},
    {"NUMAPUNTE1_EMP", Clase::Entero},
    {"ID_USUARIOALTA_EMP", Clase::Entero},
    {"ID_USUARIOMODIFICACION_EMP", Clase::Entero},
    {"ID_CUENTABANCARIA_EMP", Clase::Entero},
    {"NUMHOJA0_S_EMP", Clase::Entero},
    {"NUMHOJA1_S_EMP", Clase::Entero},
    {"NUMHOJA0_R_EMP", Clase::Entero},
    {"NUMHOJA1_R_EMP", Clase::Entero},
    {"ACUMULADO_DEBE0_EMP", Clase::Real},
    {"ACUMULADO_DEBE1_EMP", Clase::Real},
    {"ACUMULADO_HABER0_EMP", Clase::Real},
    {"ACUMULADO_HABER1_EMP", Clase::Real},
    {"ATRIBUIBLEESTADO_EMP", Clase::Real},
    {"FECHAALTA_EMP", Clase::Fecha},
    {"FECHAMODIFICACION_EMP", Clase::Fecha},
    {"FECHAINICIO_EMP", Clase::Fecha},
    {"FECHAFIN_EMP", Clase::Fecha},
    {"LOGOTIPO_EMP", Clase::Blob},
};

// Tells whether a field type is acceptable for a kind of column.
bool DeLaClase(FieldType t, Clase c) {
    switch (c) {
        case Clase::Texto:
            return t == FieldType::String;
        case Clase::Entero:
            // Whole numbers also pass as Numeric or Float, since a dialect-1 database can keep a
            // numeric column as a double. As a result Entero and Real accept the same five types,
            // and the difference between them only documents the column.
            return t == FieldType::SmallInt || t == FieldType::Integer ||
                   t == FieldType::LargeInt || t == FieldType::Numeric || t == FieldType::Float;
        case Clase::Real:
            return t == FieldType::Float || t == FieldType::Numeric || t == FieldType::Integer ||
                   t == FieldType::SmallInt || t == FieldType::LargeInt;
        case Clase::Fecha:
            // Dates pass with or without a time part.
            return t == FieldType::DateTime || t == FieldType::Date;
        case Clase::Blob:
            return t == FieldType::Blob;
    }
    // Reached only by a value outside the enumeration, which matches no type.
    return false;
}

// Runs as the AfterOpen handler of qEmpresaOrigen and stops at the first column that fails, in the
// order of the table. A database without DNI_EMP gives "qEmpresaOrigen: Field 'DNI_EMP' not
// found". Columns that are not in the table are ignored, so a host may have more.
void ComprobarColumnasEmpresa(DataSet& ds) {
    for (const ColumnaEmpresa& c : kColumnasEmpresa) {
        platform::data::Field* f = ds.FindField(c.nombre);
        std::string error;
        if (!f)
            error = ds.Name + ": Field '" + c.nombre + "' not found";
        else if (!DeLaClase(f->DataType(), c.clase))
            error = ds.Name + ": Type mismatch for field '" + c.nombre + "'";
        if (!error.empty()) {
            // Closed before throwing, so that a caller who catches the error is not left with an
            // open set of the wrong layout.
            ds.Close();
            throw platform::data::DataError(error);
        }
    }
}

// One field of an in-memory entry line; tam is the length of a text field and 0 for the other
// types.
struct CampoApunte {
    const char* nombre;
    FieldType tipo;
    int tam;
};

// The order matters to DefinirApunte, which selects by position. Fields 0 to 36 belong to both
// records, 37 to 44, from NUMEROSSOCIAL to IMPORTESSOCIAL, only to the full one, and colorlinea
// has to stay last. A common field must be inserted before NUMEROSSOCIAL and the 37 in
// DefinirApunte raised with it.
const CampoApunte kCamposApunte[] = {
    {"Linea_Dia", FieldType::Integer, 0},
    {"FECHAASIENTO_DIA", FieldType::DateTime, 0},
    {"CUENTA_DIA", FieldType::String, 12},
    {"CONCEPTOCODIGO_DIA", FieldType::String, 4},
    {"CONCEPTONOMBRE_DIA", FieldType::String, 50},
    {"DOCUMENTO_DIA", FieldType::String, 12},
    {"IMPORTEDEBE_DIA", FieldType::Float, 0},
    {"IMPORTEHABER_DIA", FieldType::Float, 0},
    {"CUENTACONTRAPARTIDA_DIA", FieldType::String, 12},
    {"DOCUMENTOENLAZADO_DIA", FieldType::String, 1},
    {"LINEAIVA_DIA", FieldType::Integer, 0},
    {"DEBEHABER_DIA", FieldType::String, 1},
    {"SOPOR_REPER_DIA", FieldType::String, 1},
    {"TIPOX_DIA", FieldType::SmallInt, 0},
    {"ID_TIPODIARIO_DIA", FieldType::Integer, 0},
    {"CODIGO_TDIA", FieldType::String, 4},
    {"NOMBRE_TDIA", FieldType::String, 50},
    {"NOMBRE_CTA", FieldType::String, 50},
    {"NUMASIENTOORIGINAL_DIA", FieldType::Integer, 0},
    {"NUMASIENTOREORDENADO_DIA", FieldType::Integer, 0},
    {"IDCUENTASAUXILIARES_CTA", FieldType::Integer, 0},
    {"COBRO_PAGO", FieldType::String, 1},
    {"COBRARVTOS", FieldType::String, 1},
    {"SERIE_LIVA", FieldType::String, 4},
    {"CODIGO_TCAR", FieldType::String, 2},
    {"CUENTABANCO", FieldType::String, 12},
    {"NUMEROSVTOS", FieldType::String, 24},
    {"CUENTA_IVA", FieldType::String, 12},
    {"FICHEROTRASPASO_DIA", FieldType::String, 20},
    {"ClaseIva", FieldType::Integer, 0},
    {"NUMERO_LIVA", FieldType::String, 20},
    {"IdAmortizacion", FieldType::Integer, 0},
    {"IdInmovilizado", FieldType::Integer, 0},
    {"TipoApunte", FieldType::String, 1},
    {"DocumentoCartera", FieldType::String, 12},
    {"SerieInterna", FieldType::String, 4},
    {"NumeroInterno", FieldType::Integer, 0},
    {"NUMEROSSOCIAL", FieldType::String, 20},
    {"BASERETENCION", FieldType::Float, 0},
    {"CTAEXENTA", FieldType::String, 20},
    {"BASEEXENTA", FieldType::Float, 0},
    {"PORCENTAJERETENCION", FieldType::Float, 0},
    {"IMPORTERETENCION", FieldType::Float, 0},
    {"CTASSOCIAL", FieldType::String, 20},
    {"IMPORTESSOCIAL", FieldType::Float, 0},
    {"colorlinea", FieldType::Integer, 0},
};

}  // namespace

// Replaces the set's field definitions and adds the display settings to its AfterOpen handler. The
// full record has 46 fields and the short one 38, as it skips the eight withholding fields.
void DefinirApunte(DataSet& ds, bool completo) {
    ds.FieldDefs().clear();
    const int total = static_cast<int>(std::size(kCamposApunte));
    for (int i = 0; i < total; ++i) {
        // The short record stops at field 37 and ends with colorlinea.
        if (!completo && i >= 37 && i < total - 1) continue;
        ds.AddFieldDef(kCamposApunte[i].nombre, kCamposApunte[i].tipo, kCamposApunte[i].tam);
    }
    // The handler already present is copied into the new one and runs after it, so it can override
    // these settings. Each further call on the same set wraps the handler once more.
    auto dar = ds.AfterOpen;
    ds.AfterOpen = [dar](DataSet& d) {
        // Display settings belong to the field objects, so they are applied on opening, when those
        // can be looked up.
        if (auto* f = d.FindField("Linea_Dia")) f->Align = Alignment::Center;
        // Affects only how the amounts are shown: the stored values keep their decimals.
        for (const char* n : {"IMPORTEDEBE_DIA", "IMPORTEHABER_DIA"})
            if (auto* f = d.FindField(n)) f->DisplayFormat = "#,###.##";
        if (dar) dar(d);
    };
}

// Only builds and configures: no database is opened here. Statements receive the addresses of the
// connection and the transactions, so the module has to stay where it was built.
TDatos::TDatos()
    : IBTDestino(&DBDestino),
      IBTAsientos(&DBDestino),
      SqlCabecera(&DBDestino, &IBTDestino),
      SqlDiario(&DBDestino, &IBTAsientos),
      sObtenerNumeroAsiento(&DBDestino, &IBTDestino),
      Consultas(&DBDestino, &IBTDestino),
      qEmpresaOrigen(&DBDestino, &IBTDestino) {
    DBDestino.DefaultTransaction = &IBTDestino;
    // CrearBaseDeDatosEmpresa makes dialect-1 files, and the connection has to speak the same
    // dialect as its database.
    DBDestino.SQLDialect = 1;
    SqlCabecera.Name = "SqlCabecera";
    SqlDiario.Name = "SqlDiario";
    // The journal text is fixed and can be set now, while SqlCabecera and Consultas get only a
    // name here.
    SqlDiario.SetSql(kSqlDiario);
    sObtenerNumeroAsiento.Name = "sObtenerNumeroAsiento";
    sObtenerNumeroAsiento.SetStoredProcName("PROBTENERNUMEROASIENTO");
    Consultas.Name = "Consultas";
    qEmpresaOrigen.Name = "qEmpresaOrigen";
    qEmpresaOrigen.SetSql("SELECT * FROM EMPRESAS");
    // SELECT * takes whatever columns the host's table has, so the ones bound by name are verified
    // after each opening.
    qEmpresaOrigen.AfterOpen = ComprobarColumnasEmpresa;

    // Pairs each in-memory set with its source. Only RxImportacionNominas gets the full record,
    // the one with the withholding fields.
    struct {
        TmqRxMemoryData* set;
        platform::data::DataSource* fuente;
        const char* nombre;
        bool completo;
    } conjuntos[] = {
        {&RxImportacionNominas, &dsRxImportacionNominas, "RxImportacionNominas", true},
        {&RxImportacionApuntesSS, &dsRxImportacionApuntesSS, "RxImportacionApuntesSS", false},
        {&RxPagoSSocial, &dsRxPagoSSocial, "RxPagoSSocial", false},
        {&RxPagoNomina, &dsRxPagoNomina, "RxPagoNomina", false},
    };
    for (auto& c : conjuntos) {
        c.set->Name = c.nombre;
        DefinirApunte(*c.set, c.completo);
        // Adding 2 skips the "Rx" of the name: "RxPagoNomina" names its source "dsPagoNomina",
        // although the member is called dsRxPagoNomina.
        c.fuente->Name = std::string("ds") + (c.nombre + 2);
        c.fuente->AutoEdit = false;
        c.fuente->SetDataSet(c.set);
    }
}

TDatos::~TDatos() {
    // A destructor that lets an exception out ends the program, so whatever Cerrar throws stops
    // here. The members are still destroyed afterwards.
    try {
        Cerrar();
    } catch (...) {
        // Releasing the module never fails; a broken connection is simply dropped.
    }
}

// Ends the general transaction between pieces of work so that it does not stay open while idle.
// IBTAsientos is left alone, since its pending rows are for the posting code to commit.
void TDatos::Reposar() {
    try {
        if (IBTDestino.InTransaction()) IBTDestino.Commit();
    } catch (const platform::db::Error&) {
        // A lost connection: the next command meets it and says so.
    }
}

// Goes from the users of the connection to the connection itself: data sets, statements,
// transactions, database. It tests each transaction before ending it, so it can be called with
// none active.
void TDatos::Cerrar() {
    for (DataSet* ds :
         std::initializer_list<DataSet*>{&qEmpresaOrigen, &Consultas, &RxImportacionNominas,
                                         &RxImportacionApuntesSS, &RxPagoSSocial, &RxPagoNomina})
        ds->Close();
    // The book's writer owns statements on IBTAsientos, so it goes before that transaction ends.
    // Its cached counters go with it, and the next LibroIrpf() starts with a fresh search.
    libro_.reset();
    SqlCabecera.Close();
    SqlCabecera.Unprepare();
    SqlDiario.Unprepare();
    sObtenerNumeroAsiento.Unprepare();
    // Posting commits whole batches itself: anything left pending is not whole.
    if (IBTAsientos.InTransaction()) IBTAsientos.Rollback();
    // The general transaction is committed, so finished work done through it is kept.
    if (IBTDestino.InTransaction()) IBTDestino.Commit();
    DBDestino.Close();
}

// Rounds to the given number of decimals, with halves going away from zero. Redondear(2, 12.346)
// divides by 0.01 to get 1234.6, adds 0.5, cuts 1235.1 to 1235 and returns 12.35; -12.346 gives
// -12.35. Negative Decimales round to tens or hundreds: Redondear(-2, 1250) gives 1300.
double Redondear(int32_t Decimales, double Valor) {
    const double paso = std::pow(10.0, -static_cast<double>(Decimales));
    // The half takes the sign of the value because the conversion below cuts toward zero; adding
    // +0.5 to -1234.6 would end at -1234 instead of -1235.
    const long double mitad = Valor >= 0 ? 0.5L : -0.5L;
    // The division is done in long double to lose less precision where that type is wider than
    // double; paso itself is a double, so 0.01 is already an approximation.
    const long double cociente =
        static_cast<long double>(Valor) / static_cast<long double>(paso) + mitad;
    // The scaled value must fit in 64 bits, since the conversion is undefined beyond that: with 2
    // decimals, amounts up to about 9.2e16 in size.
    const auto entero = static_cast<int64_t>(cociente);
    return static_cast<double>(static_cast<long double>(entero) * static_cast<long double>(paso));
}
