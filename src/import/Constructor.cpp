#include "import/Constructor.h"

#include "data/ModuloDatos.h"
#include "import/Campos.h"
#include "import/Elecciones.h"
#include "import/Identidad.h"
#include "import/RegistroNomina.h"

using platform::data::DataSetState;

namespace {

double Cien(int32_t centimos) {
    return centimos / 100.0;
}

int32_t Importe(std::string_view r, size_t posicion) {
    int32_t v = 0;
    registro::ConvertirPaso(r, {{posicion, &v}});
    return v;
}

void CancelarSiEditando(platform::data::DataSet& ds) {
    if (ds.State() == DataSetState::Insert || ds.State() == DataSetState::Edit) ds.Cancel();
}

}  // namespace

TConstructorAsientos::TConstructorAsientos(TDatos& datos, TBuscador& buscador,
                                           const TAjustesNomina& ajustes,
                                           const TEleccionesImportacion& elecciones,
                                           std::array<TTotales, kConjuntos>& totales,
                                           TProgresoImportacion& progreso,
                                           textos::Incidencias& incidencias)
    : datos_(datos),
      buscador_(buscador),
      ajustes_(ajustes),
      elecciones_(elecciones),
      totales_(totales),
      progreso_(progreso),
      incidencias_(incidencias),
      mesAnsi_(textos::AAnsi(elecciones.mes)),
      ficheroAnsi_(textos::AAnsi(elecciones.rutaFichero)),
      referencias_(identidad::Referencias(elecciones)) {}

TmqRxMemoryData& TConstructorAsientos::Empezar(Conjunto c, const Apunte& a) {
    TmqRxMemoryData& set = DatosDe(datos_, c);
    const std::optional<platform::data::DateTime>& fecha = FechaDe(elecciones_, c);
    const std::string& codigo = CodigoConceptoDe(ajustes_, c);
    const std::string& concepto = NombreConceptoDe(ajustes_, c);
    set.Append();
    Campo(set, "colorlinea").SetAsInteger(a.color);
    if (c == Conjunto::Nominas) {
        for (const char* n : {"BASERETENCION", "BASEEXENTA", "PORCENTAJERETENCION",
                              "IMPORTERETENCION", "IMPORTESSOCIAL"})
            Campo(set, n).SetAsFloat(0);
        Campo(set, "CTASSOCIAL").SetAsString("");
    }
    Campo(set, "NOMBRE_CTA").SetAsString(buscador_.NombreCuenta(a.cuenta));
    Campo(set, "CUENTA_DIA").SetAsString(a.cuenta);
    Campo(set, "NUMASIENTOORIGINAL_DIA").SetAsInteger(a.asiento);
    Campo(set, "NUMASIENTOREORDENADO_DIA").SetAsInteger(a.asiento);
    Campo(set, "TIPOX_DIA").SetAsInteger(0);
    if (fecha)
        Campo(set, "FECHAASIENTO_DIA").SetAsDateTime(*fecha);
    else
        Campo(set, "FECHAASIENTO_DIA").Clear();
    Campo(set, "CONCEPTOCODIGO_DIA").SetAsString(codigo);
    Campo(set, "CONCEPTONOMBRE_DIA")
        .SetAsString((concepto + " " + mesAnsi_ + "(" + a.nombre + ")").substr(0, 50));
    Campo(set, "FICHEROTRASPASO_DIA").SetAsString(ficheroAnsi_);
    Campo(set, "DOCUMENTO_DIA").SetAsString(referencias_[static_cast<size_t>(Indice(c))]);
    Campo(set, "Linea_Dia").SetAsInteger(a.linea);
    Campo(set, "IMPORTEDEBE_DIA").SetAsFloat(a.debe ? a.importe : 0);
    Campo(set, "IMPORTEHABER_DIA").SetAsFloat(a.debe ? 0 : a.importe);
    Campo(set, "DEBEHABER_DIA").SetAsString(a.debe ? "D" : "H");
    Campo(set, "DOCUMENTOENLAZADO_DIA").Clear();
    return set;
}

bool TConstructorAsientos::Guardar(Conjunto c, double importe, bool debe) {
    TmqRxMemoryData& set = DatosDe(datos_, c);
    if (importe == 0) {
        set.Cancel();
        return false;
    }
    try {
        set.Post();
    } catch (const std::exception& e) {
        MostrarAviso(std::string(Descripcion(c).errorRx) + e.what());
        CancelarSiEditando(set);
        return false;
    }
    TTotales& t = totales_[static_cast<size_t>(Indice(c))];
    (debe ? t.debe : t.haber) += importe;
    return true;
}

void TConstructorAsientos::Nomina(const Apunte& a, bool idCuentaCero) {
    TmqRxMemoryData& set = Empezar(Conjunto::Nominas, a);
    if (idCuentaCero) Campo(set, "IDCUENTASAUXILIARES_CTA").SetAsInteger(0);
    Campo(set, "CUENTACONTRAPARTIDA_DIA").SetAsString("");
}

void TConstructorAsientos::ProcesarRegistro(const std::string& registroNomina, int32_t ordinal) {
    const std::string_view r = registroNomina;
    const std::string numeroSSocial(
        r.substr(registro::kNumeroSSocial, registro::kLongNumeroSSocial));
    const bool unica = ajustes_.cuentaUnica;
    empleado_ = buscador_.Empleado(numeroSSocial, unica, ajustes_.cuentaUnica640);
    // In single-account mode every record looks up the same account: one notice says it.
    if (!empleado_ && unica) incidencias_.cuentaUnicaSinDatos = true;
    if (!empleado_ && !unica)
        incidencias_.ausentes.push_back(
            {ordinal, numeroSSocial, buscador_.ConDatosIrpf(numeroSSocial)});
    const TEmpleado e = empleado_.value_or(TEmpleado{});
    const std::string nombre =
        unica ? std::string(r.substr(registro::kNombre, registro::kLongNombre)) : e.nombre;
    progreso_.Mensaje(textos::Cargando(e.cuenta, nombre));
    progreso_.ProcesarMensajes();

    // Wage line.
    int32_t bruto = 0, exento = 0, base = 0, retencion = 0, ssocial = 0;
    registro::ConvertirPaso(r, {{registro::kBruto, &bruto}, {registro::kExento, &exento}});
    registro::ConvertirPaso(
        r, {{registro::kBaseRetencion, &base}, {registro::kRetencion, &retencion}});
    registro::ConvertirPaso(r, {{registro::kSSocialEmpleado, &ssocial}});
    const double G = Cien(bruto), A = Cien(exento);
    const double sueldo = ajustes_.dietasIrpf ? G : G - A;
    int32_t linea = 1;
    {
        TmqRxMemoryData& set = Empezar(
            Conjunto::Nominas, {e.cuenta, nombre, asientoActual_, linea, ordinal, sueldo, true});
        Campo(set, "NUMEROSSOCIAL").SetAsString(unica ? std::string() : numeroSSocial);
        Campo(set, "NOMBRE_CTA").SetAsString(nombre);
        Campo(set, "DOCUMENTOENLAZADO_DIA").SetAsString("R");
        Campo(set, "CUENTACONTRAPARTIDA_DIA").SetAsString(e.contrapartida);
        Campo(set, "BASERETENCION").SetAsFloat(Cien(base));
        Campo(set, "BASEEXENTA").SetAsFloat(A);
        Campo(set, "PORCENTAJERETENCION").SetAsFloat(e.porcentaje);
        Campo(set, "IMPORTERETENCION").SetAsFloat(Redondear(datos_.NumDecimales, Cien(retencion)));
        Campo(set, "IMPORTESSOCIAL").SetAsFloat(Cien(ssocial));
        Campo(set, "CTASSOCIAL").SetAsString(e.ctaSSocial);
        Campo(set, "IDCUENTASAUXILIARES_CTA").SetAsInteger(0);
        if (Guardar(Conjunto::Nominas, sueldo, true)) ++linea;
    }
    auto otra = [&](const std::string& cuenta, double importe, bool debe, bool idCuentaCero) {
        Nomina({cuenta, nombre, asientoActual_, linea, ordinal, importe, debe}, idCuentaCero);
        if (Guardar(Conjunto::Nominas, importe, debe)) ++linea;
    };
    if (!ajustes_.dietasIrpf && A > 0) otra(e.ctaBaseExenta, A, true, true);
    const int32_t s = Importe(r, registro::kSSocialEmpleado);
    if (s > 0) otra(e.ctaSSocial, Cien(s), false, true);
    const int32_t ret = Importe(r, registro::kRetencion);
    if (ret > 0) otra(e.ctaRetencion, Cien(ret), false, false);
    const int32_t liquido = Importe(r, registro::kLiquido);
    if (liquido > 0) otra(e.contrapartida, Cien(liquido), false, false);

    const int32_t empresa = Importe(r, registro::kSSocialEmpresa);
    ++contadorSSocial_;
    SSocial(nombre, contadorSSocial_, Cien(empresa));

    if (ajustes_.pagoNomina) {
        pagoNomina_.contador = ajustes_.unAsientoNomina != 0 ? 1 : pagoNomina_.contador + 1;
        Pago(Conjunto::PagoNomina, nombre, Cien(liquido), false);
    }
    if (ajustes_.pagoSSocial) {
        pagoSSocial_.contador = ajustes_.unAsientoSSocial != 0 ? 1 : pagoSSocial_.contador + 1;
        // Settles the employer's charge and the employee's contribution, each converted on its
        // own as the accrual entries took them; the net pay received plays no part.
        Pago(Conjunto::PagoSSocial, nombre, Cien(empresa + Importe(r, registro::kSSocialEmpleado)),
             false);
    }
}

void TConstructorAsientos::SSocial(const std::string& nombre, int32_t contador, double importe) {
    SiguienteAsiento();
    const TEmpleado e = empleado_.value_or(TEmpleado{});
    const struct {
        std::string cuenta;
        int32_t linea;
        bool debe;
    } lineas[] = {{e.ctaCargoSSocial, 1, true}, {e.ctaSSocial, 2, false}};
    for (const auto& l : lineas) {
        Empezar(Conjunto::SSocial,
                {l.cuenta, nombre, asientoActual_, l.linea, contador, importe, l.debe});
        Guardar(Conjunto::SSocial, importe, l.debe);
    }
}

void TConstructorAsientos::Pago(Conjunto c, const std::string& nombre, double importe,
                                bool cerrar) {
    const bool nomina = c == Conjunto::PagoNomina;
    TEstadoPago& p = nomina ? pagoNomina_ : pagoSSocial_;
    const std::string& banco = nomina ? ajustes_.ctaBancoPagoNomina : ajustes_.ctaBancoPagoSS;
    const bool unico = (nomina ? ajustes_.unAsientoNomina : ajustes_.unAsientoSSocial) == 1;
    auto apunte = [&](const std::string& cuenta, const std::string& nom, double valor, bool debe) {
        Empezar(c, {cuenta, nom, p.asiento, p.linea, p.contador, valor, debe});
        if (Guardar(c, valor, debe)) ++p.linea;
    };
    if (cerrar) {
        apunte(banco, "", p.acumulado, false);
        return;
    }
    if (!unico || !p.abierto) {
        SiguienteAsiento();
        p.asiento = asientoActual_;
        p.linea = 1;
        if (unico) p.abierto = true;
    }
    const std::string vacia;
    const std::string& cuenta = !empleado_ ? vacia
                                : nomina   ? empleado_->contrapartida
                                           : empleado_->ctaSSocial;
    apunte(cuenta, nombre, importe, true);
    if (unico) {
        p.acumulado += importe;
        return;
    }
    apunte(banco, nombre, importe, false);
}

void TConstructorAsientos::CerrarPagosUnicos() {
    if (ajustes_.pagoNomina && ajustes_.unAsientoNomina == 1)
        Pago(Conjunto::PagoNomina, "", 0, true);
    if (ajustes_.pagoSSocial && ajustes_.unAsientoSSocial == 1)
        Pago(Conjunto::PagoSSocial, "", 0, true);
    datos_.RxImportacionNominas.First();
}
