/*
 * Turns payslips into preview journal lines for wages, social security and the two payments.
 * ProcesarNomina finds the employee, writes the wage entry under the current entry number, then
 * the social-security entry and the payments wanted, which take new numbers. Every line is filled
 * by Empezar and stored by Guardar, which also adds it to its set's totals. CerrarPagosUnicos must
 * follow the last payslip, or a payment made as one entry lacks its bank line.
 */
#include "import/Constructor.h"

#include "data/ModuloDatos.h"
#include "import/Elecciones.h"
#include "import/Identidad.h"

namespace {

// Fields hold whole cents, so 12345 gives 123.45.
double Cien(int32_t centimos) {
    return centimos / 100.0;
}

int32_t Importe(const std::optional<int32_t>& campo) {
    return campo.value_or(0);
}

}  // namespace

// Clears all targets, then copies in order up to the first missing field. Values before the gap
// stay and those after it remain 0: with {missing, 5000} both end at 0, with {100000, missing} the
// result is 100000 and 0.
bool ConvertirPaso(std::initializer_list<PasoImporte> campos) {
    for (const PasoImporte& c : campos) *c.destino = 0;
    for (const PasoImporte& c : campos) {
        if (!c.campo) return false;
        *c.destino = *c.campo;
    }
    return true;
}

TConstructorAsientos::TConstructorAsientos(TBuscador& buscador, const TAjustesNomina& ajustes,
                                           const TEleccionesImportacion& elecciones,
                                           int32_t decimales,
                                           std::array<TAsientosConjunto, kConjuntos>& asientos,
                                           std::array<TTotales, kConjuntos>& totales,
                                           TProgresoImportacion& progreso,
                                           textos::Incidencias& incidencias)
    : buscador_(buscador),
      ajustes_(ajustes),
      elecciones_(elecciones),
      decimales_(decimales),
      asientos_(asientos),
      totales_(totales),
      progreso_(progreso),
      incidencias_(incidencias),
      mesAnsi_(textos::AAnsi(elecciones.mes)),
      ficheroAnsi_(textos::AAnsi(elecciones.rutaFichero)),
      referencias_(identidad::Referencias(elecciones)) {}

TApunte TConstructorAsientos::Empezar(Conjunto c, const Apunte& a) {
    const TAjustesConjunto& ajustes = ajustes_.De(c);
    TApunte l;
    l.color = a.color;
    l.cuenta = a.cuenta;
    l.numero = a.asiento;
    l.fecha = FechaDe(elecciones_, c);
    l.codigo = ajustes.codConcepto;
    // EmpleadoDeConcepto reads the name back out of this shape, so the brackets and their order
    // must stay in step with it.
    l.concepto = ajustes.nomConcepto + " " + mesAnsi_ + "(" + a.nombre + ")";
    l.fichero = ficheroAnsi_;
    l.documento = referencias_[static_cast<size_t>(Indice(c))];
    l.linea = a.linea;
    // Only one side is filled, which lets Guardar take the amount as debit plus credit.
    l.debe = a.debe ? a.importe : 0;
    l.haber = a.debe ? 0 : a.importe;
    l.lado = a.debe ? 'D' : 'H';
    return l;
}

// Returns false for a zero amount, leaving set and totals untouched, so callers advance their line
// number only on true. A line without account is still stored and totalled here, although posting
// leaves it out.
bool TConstructorAsientos::Guardar(Conjunto c, TApunte apunte) {
    const double importe = apunte.debe + apunte.haber;
    if (importe == 0) return false;
    if (apunte.nombreCuenta.empty())
        apunte.nombreCuenta = buscador_.NombreCuenta(apunte.cuenta.str());
    TTotales& t = totales_[static_cast<size_t>(Indice(c))];
    (apunte.lado == 'D' ? t.debe : t.haber) += importe;
    // Moved last, since the side and account are read from the line above.
    asientos_[static_cast<size_t>(Indice(c))].Anadir(std::move(apunte));
    return true;
}

void TConstructorAsientos::Nomina(const Apunte& a, bool idCuentaCero) {
    TApunte l = Empezar(Conjunto::Nominas, a);
    if (idCuentaCero) l.idCuentasAuxiliares = 0;
    // An empty text, not an unset optional, which would be written as NULL.
    l.contrapartida = "";
    Guardar(Conjunto::Nominas, std::move(l));
}

void TConstructorAsientos::ProcesarNomina(const TNomina& n) {
    const std::string& numeroSSocial = n.numeroSSocial;
    const bool unica = ajustes_.cuentaUnica;
    // Kept in a member because SSocial and Pago read the same employee later in this payslip.
    empleado_ = buscador_.Empleado(numeroSSocial, unica, ajustes_.cuentaUnica640);
    // In single-account mode every record looks up the same account: one notice says it.
    if (!empleado_ && unica) incidencias_.cuentaUnicaSinDatos = true;
    if (!empleado_ && !unica)
        incidencias_.ausentes.push_back(
            {n.ordinal, numeroSSocial, buscador_.ConDatosIrpf(numeroSSocial)});
    // An absent employee does not stop the payslip: its lines are built with empty accounts, so
    // the preview shows them and posting omits them.
    const TEmpleado e = empleado_.value_or(TEmpleado{});
    const std::string nombre = unica ? n.nombre : e.nombre;
    progreso_.Mensaje(textos::Cargando(e.cuenta, nombre));
    progreso_.ProcesarMensajes();

    // Wage line.
    int32_t bruto = 0, exento = 0, base = 0, retencion = 0, ssocial = 0;
    // Fields are grouped by dependence: without a gross amount the exempt part counts as 0 too.
    ConvertirPaso({{n.bruto, &bruto}, {n.exento, &exento}});
    ConvertirPaso({{n.baseRetencion, &base}, {n.retencion, &retencion}});
    ConvertirPaso({{n.ssocialEmpleado, &ssocial}});
    const double G = Cien(bruto), A = Cien(exento);
    // With dietasIrpf the wage line carries the whole gross; otherwise the exempt part gets its
    // own debit below. Gross 2000 with 200 exempt gives debits of 1800 and 200, matched by credits
    // of, say, 120 social security, 300 withholding and 1580 net.
    const double sueldo = ajustes_.dietasIrpf ? G : G - A;
    const int32_t ordinal = n.ordinal;
    int32_t linea = 1;
    {
        TApunte l = Empezar(Conjunto::Nominas,
                            {e.cuenta, nombre, asientoActual_, linea, ordinal, sueldo, true});
        auto r = std::make_shared<TRetencionApunte>();
        r->numeroSSocial = unica ? std::string() : numeroSSocial;
        r->base = Cien(base);
        r->exenta = A;
        r->porcentaje = e.porcentaje;
        r->importe = Redondear(decimales_, Cien(retencion));
        r->ssocial = Cien(ssocial);
        r->ctaSSocial = e.ctaSSocial;
        l.retencion = std::move(r);
        // Setting the name here spares Guardar a query for the account.
        l.nombreCuenta = nombre;
        l.enlazado = 'R';
        l.contrapartida = e.contrapartida;
        l.idCuentasAuxiliares = 0;
        if (Guardar(Conjunto::Nominas, std::move(l))) ++linea;
    }
    auto otra = [&](const std::string& cuenta, double importe, bool debe, bool idCuentaCero) {
        if (importe == 0) return;
        Nomina({cuenta, nombre, asientoActual_, linea, ordinal, importe, debe}, idCuentaCero);
        ++linea;
    };
    if (!ajustes_.dietasIrpf && A > 0) otra(e.ctaBaseExenta, A, true, true);
    // From here each amount is read on its own, so one missing field does not clear another.
    const int32_t s = Importe(n.ssocialEmpleado);
    if (s > 0) otra(e.ctaSSocial, Cien(s), false, true);
    const int32_t ret = Importe(n.retencion);
    if (ret > 0) otra(e.ctaRetencion, Cien(ret), false, false);
    const int32_t liquido = Importe(n.liquido);
    if (liquido > 0) otra(e.contrapartida, Cien(liquido), false, false);

    const int32_t empresa = Importe(n.ssocialEmpresa);
    ++contadorSSocial_;
    // Moves asientoActual_ on, so the wage lines must all be written before this call.
    SSocial(nombre, contadorSSocial_, Cien(empresa));

    // The social-security payment settles the employer's charge and the employee's
    // contribution, each converted on its own as the accrual entries took them; the net pay
    // received plays no part.
    const std::pair<Conjunto, double> pagos[] = {
        {Conjunto::PagoNomina, Cien(liquido)},
        {Conjunto::PagoSSocial, Cien(empresa + Importe(n.ssocialEmpleado))}};
    for (const auto& [c, importe] : pagos) {
        const TAjustesConjunto& a = ajustes_.De(c);
        if (!a.querido) continue;
        TEstadoPago& p = pagos_[static_cast<size_t>(Indice(c))];
        // Colour group of the payment's lines: a single entry stays in group 1, separate entries
        // get a new group per payslip.
        p.contador = a.unAsiento != 0 ? 1 : p.contador + 1;
        Pago(c, nombre, importe, false);
    }
}

// Debits the employer's charge account and credits the social-security account with the same
// amount, so the entry balances. It takes a new entry number even when the amount is 0 and no line
// is kept.
void TConstructorAsientos::SSocial(const std::string& nombre, int32_t contador, double importe) {
    SiguienteAsiento();
    const TEmpleado e = empleado_.value_or(TEmpleado{});
    const struct {
        std::string cuenta;
        int32_t linea;
        bool debe;
    } lineas[] = {{e.ctaCargoSSocial, 1, true}, {e.ctaSSocial, 2, false}};
    for (const auto& l : lineas)
        Guardar(Conjunto::SSocial,
                Empezar(Conjunto::SSocial,
                        {l.cuenta, nombre, asientoActual_, l.linea, contador, importe, l.debe}));
}

void TConstructorAsientos::Pago(Conjunto c, const std::string& nombre, double importe,
                                bool cerrar) {
    const bool nomina = c == Conjunto::PagoNomina;
    TEstadoPago& p = pagos_[static_cast<size_t>(Indice(c))];
    const std::string& banco = ajustes_.De(c).ctaBanco;
    const bool unico = ajustes_.De(c).unAsiento == 1;
    auto apunte = [&](const std::string& cuenta, const std::string& nom, double valor, bool debe) {
        if (Guardar(c, Empezar(c, {cuenta, nom, p.asiento, p.linea, p.contador, valor, debe})))
            ++p.linea;
    };
    if (cerrar) {
        apunte(banco, "", p.acumulado, false);
        return;
    }
    if (!unico || !p.abierto) {
        SiguienteAsiento();
        // The number is kept per payment because asientoActual_ moves on with later payslips while
        // a single entry stays open.
        p.asiento = asientoActual_;
        p.linea = 1;
        if (unico) p.abierto = true;
    }
    const std::string vacia;
    // Debits the account the accrual entries credited: the counterpart for net pay, the
    // social-security account for contributions.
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

// Call it once: the accumulated sum is not reset, so a second call would add another bank line for
// the same total. If no amount was gathered, Guardar drops the closing line.
void TConstructorAsientos::CerrarPagosUnicos() {
    for (Conjunto c : {Conjunto::PagoNomina, Conjunto::PagoSSocial})
        if (ajustes_.De(c).querido && ajustes_.De(c).unAsiento == 1) Pago(c, "", 0, true);
}
