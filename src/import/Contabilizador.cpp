/*
 * Posts the entries of one set into the journal, grouping them in a batch that one transaction
 * commits. Contabilizar walks the set and hands the entries that need posting to
 * ContabilizarAsiento, which draws a number, writes the lines and leaves the entry pending;
 * CerrarLote then writes the pending book rows and commits, and only after that are entries marked
 * as posted. A failure is first sorted by Clasificar: it may cost one entry, have the batch undone
 * and written again entry by entry, or end the run. That last outcome is kept in fin_, which
 * outlives the set, so later sets count their lines as failed without writing them.
 */
#include "import/Contabilizador.h"

#include <algorithm>
#include <thread>

#include "data/ModuloDatos.h"
#include "import/Elecciones.h"
#include "import/Textos.h"
#include "platform/db/Error.h"

using platform::data::DateTime;

namespace {

// An absent text becomes NULL, while a text that is present but empty is still written as a
// string.
template <size_t N>
void Poner(platform::db::Param& p, const std::optional<TextoCorto<N>>& v) {
    if (v)
        p.SetAsString(v->str());
    else
        p.Clear();
}

// A one-character column, 0 for NULL.
void Poner(platform::db::Param& p, char c) {
    if (c)
        p.SetAsString(std::string(1, c));
    else
        p.Clear();
}

// Only an absent value becomes NULL; a 0 is written as 0, unlike the one-character overload above,
// where 0 means NULL.
void Poner(platform::db::Param& p, const std::optional<int32_t>& v) {
    if (v)
        p.SetAsInteger(*v);
    else
        p.Clear();
}

// A NULL refused by a column the module does not write fails every line the same way.
bool NuloEnColumna(const platform::db::Error& e) {
    // Both tests must hold: a constraint failure without this marker in its text is taken as the
    // entry's own fault, and the run goes on with the next one.
    return e.Categoria() == platform::db::Categoria::Restriccion &&
           std::string(e.what()).find("*** null ***") != std::string::npos;
}

}  // namespace

// The open batch of one Contabilizar call, so the growth of its size starts again at one entry
// with each set. It keeps pointers to entries of the caller's list, which must stay in place until
// the batch is closed.
class TContabilizador::Lote {
  public:
    Lote(TDatos& datos, Conjunto conjunto, ResultadoConjunto& resultado,
         std::chrono::milliseconds duracion)
        : descripcion(Descripcion(conjunto)),
          resultado(resultado),
          marcar(&datos.DBDestino, &datos.IBTAsientos),
          volver(&datos.DBDestino, &datos.IBTAsientos),
          soltar(&datos.DBDestino, &datos.IBTAsientos),
          duracion_(duracion) {
        marcar.Name = volver.Name = soltar.Name = "Asiento";
        marcar.SetSql("SAVEPOINT ASIENTO");
        volver.SetSql("ROLLBACK TO SAVEPOINT ASIENTO");
        // Releasing the savepoint keeps the entry's lines in the transaction but ends the chance
        // of undoing them alone; from then on they share the fate of the batch.
        soltar.SetSql("RELEASE SAVEPOINT ASIENTO ONLY");
    }
    Lote(const Lote&) = delete;
    Lote& operator=(const Lote&) = delete;

    bool Lleno() const {
        // An empty batch is never full, however long ago it began. Otherwise either limit is
        // enough: with tope_ at 4, the fourth entry fills it, and so does a second one that ends
        // after duracion_ has passed.
        return !asientos.empty() && (asientos.size() >= tope_ ||
                                     std::chrono::steady_clock::now() - inicio_ >= duracion_);
    }
    // The batch was committed or undone; the next one may be twice as long.
    void Cerrado() {
        asientos.clear();
        inicio_ = std::chrono::steady_clock::now();
        // Doubling from 1 reaches kTopeMaximo exactly, after 16 closings (1, 2, 4... 65536), and
        // stops there; from then on time is in practice what closes a batch.
        if (tope_ < kTopeMaximo) tope_ *= 2;
        retiene_ = false;
        lineas_ = 0;
    }
    // An entry of the batch drew its number in it: from the first, the numbering is held
    // until the commit.
    void Numerado(int lineas) {
        if (!retiene_) desde_ = std::chrono::steady_clock::now();
        retiene_ = true;
        lineas_ += lineas;
    }
    bool Retiene() const { return retiene_; }
    // Means something only while Retiene() is true, since desde_ is set by the first number drawn
    // in the batch.
    std::chrono::duration<double> Retenido() const {
        return std::chrono::steady_clock::now() - desde_;
    }
    int LineasNumeradas() const { return lineas_; }

    const DescripcionConjunto& descripcion;
    ResultadoConjunto& resultado;
    std::vector<Pendiente> asientos;  // written and not yet committed
    platform::db::Sql marcar, volver, soltar;

  private:
    static constexpr size_t kTopeMaximo = 1 << 16;
    std::chrono::milliseconds duracion_;
    std::chrono::steady_clock::time_point inicio_ = std::chrono::steady_clock::now();
    size_t tope_ = 1;
    bool retiene_ = false;
    std::chrono::steady_clock::time_point desde_;
    int lineas_ = 0;
};

TContabilizador::TContabilizador(TDatos& datos, TProgresoImportacion& progreso,
                                 int32_t idTipoDiario, const TAjustesNomina& ajustes,
                                 std::chrono::milliseconds duracionLote)
    : datos_(datos),
      progreso_(progreso),
      idTipoDiario_(idTipoDiario),
      ajustes_(ajustes),
      duracion_(duracionLote),
      numeracion_(datos) {}

TContabilizador::~TContabilizador() = default;

// When the draw inside the batch fails for a reason of its own, the same call goes on to draw
// apart, so the entry that found the problem still gets its number. The switch is not turned back,
// and holds for later sets posted by this object.
int32_t TContabilizador::Numerar(int32_t modo) {
    if (!numerosAparte_) {
        try {
            return numeracion_.EnLote(modo);
        } catch (const platform::db::Error& e) {
            // These two are passed on without switching: a lock conflict says nothing against
            // drawing in the batch, and an unrecoverable error would not be cured by another
            // transaction.
            if (e.LockConflict() || e.Unrecoverable()) throw;
            numerosAparte_ = true;
        }
    }
    return numeracion_.Aparte(modo);
}

int32_t TContabilizador::NumerarEnLote(Lote& lote, const TAsientoPrevio& asiento) {
    const int32_t numero = Numerar(asiento.tipox);
    // Tested after the draw, because Numerar may have just switched. A number drawn apart is
    // already committed, so the batch holds nothing and must not measure it.
    if (!numerosAparte_) lote.Numerado(asiento.lineas);
    return numero;
}

bool TContabilizador::Largo(const TAsientoPrevio& asiento) const {
    // With numbers drawn apart, no entry holds the numbering, whatever its size.
    if (numerosAparte_) return false;
    // Until a batch has measured it, a millisecond a line.
    const double porLinea = lineasNumeradas_ > 0 ? retenido_.count() / lineasNumeradas_ : 1e-3;
    // With a duracion_ of 500 ms and nothing measured yet, 400 lines are put at 0.4 s and stay in
    // the batch, while 800 lines give 0.8 s and are long. Once batches have held the numbering 2 s
    // for 1000 lines, a line counts 2 ms and those 400 lines become long too.
    return asiento.lineas * porLinea > std::chrono::duration<double>(duracion_).count();
}

// Rethrows the captured exception to sort it by type, so the pointer must not be null. A fin left
// at No means that the entry alone has failed; General and SinRemedio end the run. Something not
// derived from std::exception passes through to the caller.
TContabilizador::Fallo TContabilizador::Clasificar(std::exception_ptr error) {
    Fallo f;
    try {
        std::rethrow_exception(error);
    } catch (const ErrorLibroIrpf& e) {
        f.delLibro = true;
        f.texto = e.what();
        if (e.General()) f.fin = Fin::General;
    } catch (const platform::db::Error& e) {
        f.texto = e.what();
        switch (e.Categoria()) {
            case platform::db::Categoria::ConexionPerdida:
                f.conexion = true;
                f.fin = Fin::SinRemedio;
                break;
            case platform::db::Categoria::SinRemedio:
                f.fin = Fin::SinRemedio;
                break;
            default:
                if (NuloEnColumna(e)) f.fin = Fin::General;
        }
    } catch (const std::exception& e) {
        f.texto = e.what();
    }
    return f;
}

void TContabilizador::AvisoSinRemedio(Lote& lote, const TAsientoPrevio& asiento,
                                      const Fallo& fallo) {
    // The notice names the first line that would really have been written; an entry with none
    // falls back on an empty line, so the text can still be built.
    auto l = std::find_if(asiento.apuntes.begin(), asiento.apuntes.end(),
                          [](const TApunte& a) { return !a.Omitida(); });
    const TApunte vacia{};
    const TApunte& apunte = l == asiento.apuntes.end() ? vacia : *l;
    aviso_ = textos::SinRemedio(fallo.conexion, std::to_string(apunte.linea),
                                std::to_string(apunte.numero), lote.descripcion.nombre,
                                apunte.cuenta, fallo.texto);
}

// The entry was undone. Its notice may wait on the user: the batch is committed first.
void TContabilizador::FallarAsiento(Lote& lote, TAsientoPrevio& asiento, const Fallo& fallo,
                                    const std::string& prefijo) {
    // Expects an entry already undone and not in lote.asientos; otherwise the CerrarLote below
    // would commit it or count it twice.
    asiento.estado = EstadoAsiento::Fallido;
    lote.resultado.fallidas += asiento.lineas;
    if (fallo.delLibro) ++lote.resultado.librosFallidos;
    CerrarLote(lote);
    // The commit itself may have lost the connection. PerderLote has then left its own notice in
    // aviso_, and this entry's failure is not announced.
    if (fin_ == Fin::SinRemedio) return;
    std::string mensaje = (fallo.delLibro ? std::string() : prefijo) + fallo.texto;
    if (fallo.fin == Fin::General) {
        // Set after the batch is closed: if that commit had to be redone, RehacerLote would see
        // fin_ set and count the earlier, good entries as failed instead of writing them again.
        fin_ = Fin::General;
        mensaje += textos::kFalloGeneral;
    }
    if (Avisos) Avisos->push_back(mensaje);
    progreso_.Aviso(mensaje);
}

// Ends the run and counts what was pending as failed. The entry in actual is the one being
// written, not yet in the batch, and is null when the commit is what failed. With 12 and 8 lines
// pending and 5 in actual, fallidas grows by 25.
void TContabilizador::PerderLote(Lote& lote, TAsientoPrevio* actual, const Fallo& fallo) {
    try {
        if (datos_.IBTAsientos.InTransaction()) datos_.IBTAsientos.Rollback();
    } catch (const platform::db::Error&) {
        // The connection is gone or the disk refuses: the server drops what was pending.
    }
    datos_.LibroIrpf().Olvidar();
    // The earliest lost entry is where posting stopped, so the notice names it rather than the one
    // that hit the error. It is picked before Cerrado() empties the list.
    TAsientoPrevio* primero = lote.asientos.empty() ? actual : lote.asientos.front().asiento;
    for (Pendiente& p : lote.asientos) {
        p.asiento->estado = EstadoAsiento::Fallido;
        lote.resultado.fallidas += p.asiento->lineas;
    }
    if (actual) {
        actual->estado = EstadoAsiento::Fallido;
        lote.resultado.fallidas += actual->lineas;
    }
    lote.Cerrado();
    if (fin_ != Fin::SinRemedio && primero) AvisoSinRemedio(lote, *primero, fallo);
    fin_ = Fin::SinRemedio;
}

// Rolls back the whole transaction but leaves lote.asientos filled, so that the caller can write
// those entries again or fail them. On false, PerderLote has already counted the batch and actual,
// and the caller must not count them again.
bool TContabilizador::DeshacerLote(Lote& lote, TAsientoPrevio* actual) {
    try {
        if (datos_.IBTAsientos.InTransaction()) datos_.IBTAsientos.Rollback();
    } catch (const platform::db::Error&) {
        // A transaction that cannot be undone cannot go on either.
        Fallo f = Clasificar(std::current_exception());
        // Forced whatever the error's own category, since PerderLote ends the run.
        f.fin = Fin::SinRemedio;
        PerderLote(lote, actual, f);
        return false;
    }
    datos_.LibroIrpf().Olvidar();
    return true;
}

TLineaLibro TContabilizador::LineaLibro(const TApunte& apunte) const {
    // A line without withholding data still gives a book row, built from the defaults of this
    // shared empty record.
    static const TRetencionApunte sinDatos;
    const TRetencionApunte& r = apunte.retencion ? *apunte.retencion : sinDatos;
    TLineaLibro l;
    l.tipox = 0;
    l.numeroSSocial = r.numeroSSocial;
    l.fecha = apunte.fecha.value_or(DateTime{});
    l.baseRetencion = r.base;
    l.porcentaje = r.porcentaje;
    l.importeRetencion = r.importe;
    l.importeSSocial = r.ssocial;
    l.baseExenta = r.exenta;
    l.ctaExenta = r.ctaExenta;
    l.ctaSSocial = r.ctaSSocial;
    l.cuentaUnica = ajustes_.cuentaUnica;
    l.cuentaUnica640 = ajustes_.cuentaUnica640;
    // Worked out from the date stored in the row above, so it must come after it; a line without a
    // date uses the default one in both.
    l.ejercicio = EjercicioDe(ajustes_, l.fecha);
    return l;
}

void TContabilizador::InsertarApunte(const TApunte& l, int32_t numero, int32_t idDiario) {
    // One statement serves line after line, so absent values are cleared explicitly; a column
    // skipped here could keep what the previous line put in it.
    platform::db::Sql& sql = datos_.SqlDiario;
    auto P = [&sql](const char* n) -> platform::db::Param& { return sql.ParamByName(n); };
    const int32_t decimales = datos_.NumDecimales;
    Poner(P("CONCEPTOCODIGO_DIA"), l.codigo);
    P("CONCEPTONOMBRE_DIA").SetAsString(l.concepto.str());
    P("CUENTA_DIA").SetAsString(l.cuenta.str());
    Poner(P("CUENTACONTRAPARTIDA_DIA"), l.contrapartida);
    Poner(P("DEBEHABER_DIA"), l.lado);
    P("DOCUMENTO_DIA").SetAsString(l.documento.str());
    Poner(P("DOCUMENTOENLAZADO_DIA"), l.enlazado);
    P("FECHAALTA_DIA").SetAsDateTime(DateTime::Now());
    if (l.fecha)
        P("FECHAASIENTO_DIA").SetAsDateTime(*l.fecha);
    else
        P("FECHAASIENTO_DIA").Clear();
    P("ID_TIPODIARIO_DIA").SetAsInteger(idTipoDiario_);
    P("ID_USUARIOALTA_DIA").SetAsInteger(datos_.IdUsuario);
    // Amounts are rounded to the ledger's decimals here, at the moment of writing; the preview
    // line keeps its own value.
    P("IMPORTEDEBE_DIA").SetAsFloat(Redondear(decimales, l.debe));
    P("IMPORTEHABER_DIA").SetAsFloat(Redondear(decimales, l.haber));
    P("LINEA_DIA").SetAsInteger(l.linea);
    P("NUMASIENTOORIGINAL_DIA").SetAsInteger(numero);
    P("NUMASIENTOREORDENADO_DIA").SetAsInteger(numero);
    P("PUNTEO_DIA").SetAsInteger(0);
    Poner(P("SOPOR_REPER_DIA"), l.soporReper);
    P("TIPOX_DIA").SetAsInteger(l.tipox);
    P("LINEAIVA_DIA").SetAsInteger(1);
    P("TIPOASIENTO_DIA").SetAsInteger(0);
    Poner(P("FICHEROTRASPASO_DIA"), l.fichero);
    P("LINEAORIGINAL_DIA").SetAsInteger(l.linea);
    Poner(P("LINEAIVAORIGINAL_DIA"), l.lineaIva);
    P("BLOQUEADOSN_DIA").SetAsInteger(0);
    P("IDDOCUMENTO_DIA").Clear();
    P("ORIGEN_DIA").Clear();
    P("ID_NORMA34_DIA").Clear();
    P("IDDIARIO_DIA").SetAsInteger(idDiario);
    sql.ExecQuery();
}

// With escritas null the lines are being written a second time by RehacerLote; the bar already
// passed them the first time, so it is not moved again.
void TContabilizador::EscribirApuntes(Lote& lote, const TAsientoPrevio& asiento, int32_t numero,
                                      std::vector<std::pair<TLineaLibro, int32_t>>& conLibro,
                                      int* escritas) {
    // The entry's row ids are taken together: one trip to the server, not one per line.
    const int cuantas =
        static_cast<int>(std::count_if(asiento.apuntes.begin(), asiento.apuntes.end(),
                                       [](const TApunte& l) { return !l.Omitida(); }));
    if (cuantas == 0) return;
    // The value returned is used as the first id of the block: for 3 lines and a result of 501,
    // the rows get 501, 502 and 503. Omitted lines are left out of the count and of the numbering
    // alike.
    int32_t id = ObtenerGenerador(datos_.DBDestino, datos_.IBTAsientos, "DIARIO", cuantas);
    for (const TApunte& l : asiento.apuntes) {
        if (l.Omitida()) continue;
        if (escritas) progreso_.Mensaje("\t\nApunte Cuenta: " + textos::DeAnsi(l.cuenta));
        InsertarApunte(l, numero, id);
        // When set, the function replaces the default rule altogether: a line for which it returns
        // nothing writes no book row, even one that the rule below would take.
        if (LineaLibroDe) {
            if (std::optional<TLineaLibro> libro = LineaLibroDe(l))
                conLibro.emplace_back(*libro, id);
        } else if (lote.descripcion.libro && l.enlazado == 'R' && l.tipox == 0) {
            conLibro.emplace_back(LineaLibro(l), id);
        }
        // Moved on only after both the journal row and its book row have used the id, which is
        // what links them.
        ++id;
        if (!escritas) continue;
        ++*escritas;
        progreso_.Avanzar();
        progreso_.ProcesarMensajes();
    }
}

// Its number is drawn and its lines written under the savepoint; they stay in the batch until
// the batch commits. A failure undoes the entry alone.
void TContabilizador::ContabilizarAsiento(Lote& lote, TAsientoPrevio& asiento) {
    platform::db::Transaction& tr = datos_.IBTAsientos;
    std::vector<std::pair<TLineaLibro, int32_t>> conLibro;
    // Counts the lines the bar has already passed. If a 10-line entry fails on its fourth, this is
    // 3 and the handler moves the bar 7 more.
    int escritas = 0;
    bool numerado = false;
    int32_t numero = 0;
    // An entry that would hold the numbering longer than a batch draws its number on its own,
    // after the open batch commits, so that other users' draws do not wait on its lines.
    const bool largo = Largo(asiento);
    if (largo && !lote.asientos.empty()) {
        CerrarLote(lote);
        // Closing the earlier batch may have ended the run. This entry was never in it, so its
        // lines are counted here.
        if (fin_ != Fin::No) {
            lote.resultado.fallidas += asiento.lineas;
            return;
        }
    }
    try {
        if (!tr.InTransaction()) tr.StartTransaction();
        // Set before the number is drawn, so that going back to it undoes a number drawn in the
        // batch along with the lines. One drawn by Aparte is already committed and stays used.
        lote.marcar.ExecQuery();
        numero = largo ? numeracion_.Aparte(asiento.tipox) : NumerarEnLote(lote, asiento);
        numerado = true;
        EscribirApuntes(lote, asiento, numero, conLibro, &escritas);
        lote.soltar.ExecQuery();
    } catch (const std::exception&) {
        const Fallo f = Clasificar(std::current_exception());
        // The entry's lines are done with, posted or not: the bar passes them all.
        if (numerado)
            for (int i = escritas; i < asiento.lineas; ++i) progreso_.Avanzar();
        if (f.fin == Fin::SinRemedio) {
            PerderLote(lote, &asiento, f);
            return;
        }
        try {
            lote.volver.ExecQuery();
        } catch (const std::exception&) {
            const Fallo otro = Clasificar(std::current_exception());
            if (otro.fin == Fin::SinRemedio) {
                PerderLote(lote, &asiento, otro);
                return;
            }
            // The entry cannot be undone alone: the whole batch is, and its entries are posted
            // again.
            RehacerLote(lote);
            if (fin_ == Fin::SinRemedio) {
                // RehacerLote counts only the entries that were in the batch; this one was not
                // among them.
                lote.resultado.fallidas += asiento.lineas;
                return;
            }
        }
        FallarAsiento(lote, asiento, f,
                      numerado ? lote.descripcion.errorDiario : textos::kErrorNumero);
        return;
    }
    // Added only once its savepoint is released, so the list holds entries written whole. The book
    // rows wait here until CerrarLote.
    lote.asientos.push_back({&asiento, numero, std::move(conLibro)});
    if (largo) CerrarLote(lote);
}

void TContabilizador::CerrarLote(Lote& lote) {
    // Besides sparing an empty commit, this ends the mutual calls with FallarAsiento, which closes
    // the batch again after its entry has been taken out.
    if (lote.asientos.empty()) return;
    try {
        for (const Pendiente& p : lote.asientos)
            for (const auto& [linea, id] : p.conLibro) datos_.LibroIrpf().Escribir(linea, id);
        datos_.IBTAsientos.Commit();
    } catch (const std::exception&) {
        const Fallo f = Clasificar(std::current_exception());
        if (f.fin == Fin::SinRemedio) {
            PerderLote(lote, nullptr, f);
            return;
        }
        // The error does not tell which of several entries caused it, so they are tried again one
        // by one and only the guilty one fails.
        if (lote.asientos.size() > 1) {
            RehacerLote(lote);
            return;
        }
        // A batch of one entry: undone, the entry has failed.
        TAsientoPrevio& asiento = *lote.asientos.front().asiento;
        // Undone before Cerrado() empties the list, because PerderLote needs the entry there to
        // count it if the rollback fails too.
        if (!DeshacerLote(lote, nullptr)) return;
        // The batch must be empty before FallarAsiento, which calls CerrarLote: with the entry
        // still listed, it would be committed again. The reference taken above stays valid, as it
        // points into the caller's list and not into the batch.
        lote.Cerrado();
        FallarAsiento(lote, asiento, f, lote.descripcion.errorDiario);
        return;
    }
    // Runs only after the commit has succeeded, so an entry is not reported as posted while it
    // could still be rolled back.
    for (const Pendiente& p : lote.asientos) {
        p.asiento->estado = EstadoAsiento::Contabilizado;
        p.asiento->numeroDiario = p.numero;
        lote.resultado.contabilizadas += p.asiento->lineas;
    }
    std::chrono::duration<double> retenido{};
    // Read before Cerrado(), which resets these figures. If the batch drew no number in it,
    // retenido stays at 0 and there is no pause.
    if (lote.Retiene()) {
        retenido = lote.Retenido();
        retenido_ += retenido;
        lineasNumeradas_ += lote.LineasNumeradas();
    }
    lote.Cerrado();
    // A user waiting to draw a number gets the row before the next batch takes it: a pause of
    // a fortieth of the time it was held, at most a few milliseconds.
    if (retenido.count() > 0)
        std::this_thread::sleep_for(
            std::min<std::chrono::duration<double>>(retenido / 40, kPausaMaxima));
}

void TContabilizador::RehacerLote(Lote& lote) {
    if (!DeshacerLote(lote, nullptr)) return;
    std::vector<Pendiente> pendientes;
    // Takes the entries out so that CerrarLote finds one at a time. With a single entry it does
    // not come back here, which keeps the retry from calling itself without end.
    pendientes.swap(lote.asientos);
    for (Pendiente& p : pendientes) {
        // An earlier entry of this loop may have ended the run; those left are counted as failed
        // without being written.
        if (fin_ != Fin::No) {
            lote.resultado.fallidas += p.asiento->lineas;
            continue;
        }
        // Each entry again, with a number drawn again, committed on its own.
        std::vector<std::pair<TLineaLibro, int32_t>> conLibro;
        bool numerado = false;
        int32_t numero = 0;
        try {
            numero = NumerarEnLote(lote, *p.asiento);
            numerado = true;
            EscribirApuntes(lote, *p.asiento, numero, conLibro, nullptr);
        } catch (const std::exception&) {
            const Fallo f = Clasificar(std::current_exception());
            if (f.fin == Fin::SinRemedio) {
                PerderLote(lote, p.asiento, f);
                continue;
            }
            // Without a savepoint the whole transaction is undone, which here holds this entry
            // alone. On false the entry has already been counted, as it was passed as actual.
            if (DeshacerLote(lote, p.asiento))
                FallarAsiento(lote, *p.asiento, f,
                              numerado ? lote.descripcion.errorDiario : textos::kErrorNumero);
            continue;
        }
        lote.asientos.push_back({p.asiento, numero, std::move(conLibro)});
        CerrarLote(lote);
    }
}

void TContabilizador::Contabilizar(Conjunto c, TAsientosConjunto& asientos,
                                   ResultadoConjunto& resultado) {
    Lote lote(datos_, c, resultado, duracion_);
    try {
        for (TAsientoPrevio& asiento : asientos.Lista()) {
            // A stop takes effect between entries: what is posted is always whole, and what is
            // left is posted by the next run.
            if (detenido_) break;
            // Added before the empty entry is skipped, so an entry whose lines were all omitted
            // still shows in the count.
            resultado.omitidas += asiento.omitidas;
            if (asiento.lineas == 0) continue;
            // The loop goes on after the run has ended so that the remaining lines are counted as
            // failed; a stop leaves it instead, and its remaining entries are not counted.
            if (fin_ != Fin::No) {
                resultado.fallidas += asiento.lineas;
                continue;
            }
            if (asiento.estado == EstadoAsiento::YaEnDiario) {
                resultado.yaEnDiario += asiento.lineas;
                // These lines are not written, but the bar still has to pass them.
                for (int i = 0; i < asiento.lineas; ++i) progreso_.Avanzar();
                continue;
            }
            ContabilizarAsiento(lote, asiento);
            if (lote.Lleno()) CerrarLote(lote);
            if (!progreso_.Continuar()) detenido_ = true;
        }
        // Also reached after a stop, so entries already written are committed. After SinRemedio
        // there is nothing left to close: PerderLote has emptied the batch.
        if (fin_ != Fin::SinRemedio) CerrarLote(lote);
    } catch (...) {
        // What the batch held is not in the books.
        try {
            if (!lote.asientos.empty()) datos_.IBTAsientos.Rollback();
        } catch (const platform::db::Error&) {
        }
        for (Pendiente& p : lote.asientos) {
            p.asiento->estado = EstadoAsiento::Fallido;
            resultado.fallidas += p.asiento->lineas;
        }
        // Emptied once counted, and the exception goes on to the caller with resultado already
        // including the lost lines.
        lote.asientos.clear();
        throw;
    }
}
