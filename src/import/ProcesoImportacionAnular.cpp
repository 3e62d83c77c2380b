// Taking a posted import back: the order of the run.
#include "data/ModuloDatos.h"
#include "import/Anulacion.h"
#include "import/Cerrojo.h"
#include "import/Contabilizador.h"
#include "import/Cotejo.h"
#include "import/Identidad.h"
#include "import/ProcesoImportacion.h"

// Holds the figures of the last take-back that got past the busy check, and is reset when the next
// one starts.
const ResultadoConjunto& TProcesoImportacion::ResultadoAnulacion(Conjunto c) const {
    return anulacion_[static_cast<size_t>(Indice(c))];
}

// The date is known before the question is put, so the question can state it; without one, each
// counter-entry takes the date of its own entry.
TResultadoImportacion TProcesoImportacion::Anular(
    const TEleccionesImportacion& elecciones,
    const std::optional<platform::data::DateTime>& fecha) {
    // The null function becomes an empty std::function, so the test of pedirFecha further on is
    // false and no date is asked.
    return AnularCon(elecciones, fecha, nullptr);
}

TResultadoImportacion TProcesoImportacion::Anular(const TEleccionesImportacion& elecciones,
                                                  const PedirFechaAnulacion& pedirFecha) {
    return AnularCon(elecciones, std::nullopt, pedirFecha);
}

// Works in a fixed order: take the journal lock, find the entries still standing, ask, fix the
// date, settle the doubtful entries, check the dates, post, and look the import up again. Each
// early return comes before any counter-entry is posted.
TResultadoImportacion TProcesoImportacion::AnularCon(const TEleccionesImportacion& elecciones,
                                                     std::optional<platform::data::DateTime> fecha,
                                                     const PedirFechaAnulacion& pedirFecha) {
    Ejecucion ejecucion(*this);
    // Leaves before the members below are reset, so a refused call does not wipe the results of
    // the run in progress.
    if (!ejecucion) return Fin(Desenlace::Ocupado, false);
    const TEleccionesImportacion& e = elecciones;
    // Read afresh into a local: ajustes_ keeps the settings of the last reading.
    const TAjustesNomina ajustes = CargarAjustes(Datos);
    anulacion_ = {};
    anulacionCompleta_ = false;
    conexionPerdida_ = detenido_ = rechazado_ = false;
    const std::string importacion = identidad::Describir(e);

    TCerrojoDiario cerrojo(Datos);
    // Taken before the lookup, and in scope until the run returns, so what is found is what gets
    // posted against. A false answer is treated as the user giving up the wait.
    if (!cerrojo.Tomar(e.idTipoDiario, e.codigoDiario, progreso_)) {
        progreso_.Ocultar();
        detenido_ = true;
        Avisar(textos::kEsperaDetenida);
        return Fin(Desenlace::Detenido);
    }
    TAnulacion anulacion(Datos, ajustes, e);
    anulacion.Buscar();
    progreso_.Ocultar();
    // With nothing left standing the import already counts as taken back, so the flag is true
    // although this run posted nothing.
    if (anulacion.Asientos() == 0) {
        anulacionCompleta_ = true;
        Avisar(textos::NadaQueAnular(importacion));
        return Fin(Desenlace::NadaQueHacer);
    }
    // A date given beforehand is said in the question; one to be asked is asked after it.
    const std::optional<std::string> textoFecha =
        fecha ? std::optional<std::string>(textos::Fecha(*fecha)) : std::nullopt;
    if (!Avisar(textos::PreguntaAnulacion(anulacion.Resumen(), textoFecha, !!pedirFecha), true,
                BotonAviso::Cancelar))
        return Fin(Desenlace::Cancelado);
    if (pedirFecha) {
        // Two levels of optional: an empty outer one means the user cancelled, an empty inner one
        // means each entry keeps its own date.
        const std::optional<std::optional<platform::data::DateTime>> elegida = pedirFecha();
        if (!elegida) return Fin(Desenlace::Cancelado);
        fecha = *elegida;
    }
    const std::vector<textos::AsientoDudoso> dudosos = anulacion.Dudosos();
    // A choice made beforehand, either way, replaces the question; it is asked only when
    // anularDudosos is unset.
    if (!dudosos.empty() &&
        !(e.anularDudosos ? *e.anularDudosos
                          : Avisar(textos::PreguntaDudosos(dudosos), true, BotonAviso::Cancelar)))
        anulacion.DejarDudosos();
    // Nothing is written into a locked month; a date outside the fiscal year is asked for.
    const std::vector<FechaDeAsientos> fechas = anulacion.Fechas(fecha);
    if (Rechazar(ajustes, fechas, e)) return Fin(Desenlace::Rechazado);

    TContabilizador contabilizador(Datos, progreso_, e.idTipoDiario, ajustes, DuracionLote);
    contabilizador.Avisos = &avisos_;
    // Captures anulacion by reference, which holds because it is declared before contabilizador
    // and so outlives it.
    contabilizador.LineaLibroDe = [&anulacion](const TApunte& linea) {
        return anulacion.LineaLibro(linea);
    };
    int anulados = 0;
    TAsientosConjunto asientos;
    ContabilizarEnOrden(
        contabilizador, std::vector<Conjunto>(OrdenContable().begin(), OrdenContable().end()),
        "la anulación de ",
        [&](Conjunto c) -> std::optional<int> {
            // The same asientos is filled here and posted by the next lambda, so the two must run
            // in turn for each set. An empty list passes the set over; entries of 4 and 3 lines
            // return 7.
            anulacion.Llenar(c, asientos, fecha);
            if (asientos.Lista().empty()) return std::nullopt;
            asientos.Resumir(DecimalesValidos(Datos.NumDecimales));
            int maximo = 0;
            for (const TAsientoPrevio& a : asientos.Lista()) maximo += a.lineas;
            return maximo;
        },
        [&](Conjunto c) {
            contabilizador.Contabilizar(c, asientos, anulacion_[static_cast<size_t>(Indice(c))]);
            for (const TAsientoPrevio& a : asientos.Lista())
                if (a.estado == EstadoAsiento::Contabilizado) ++anulados;
        });
    int fallidas = 0;
    std::vector<textos::ResultadoDe> v;
    for (Conjunto c : OrdenContable()) {
        const ResultadoConjunto& r = anulacion_[static_cast<size_t>(Indice(c))];
        // A failed book row counts as a failure too, so it keeps the take-back from being complete
        // even if every journal line was posted.
        fallidas += r.fallidas + r.librosFallidos;
        if (r.contabilizadas + r.fallidas > 0) v.push_back({Descripcion(c).nombre, r});
    }
    // What still stands of the import, looked up again: only an empty answer means done.
    std::string quedan;
    // Without a connection nothing can be looked up: quedan stays empty and anulacionCompleta_
    // keeps the false set at the start.
    if (!conexionPerdida_) {
        TAnulacion despues(Datos, ajustes, e);
        despues.Buscar();
        if (despues.Asientos() > 0) {
            quedan = "\t\n" + textos::QuedaSinAnular(despues.Asientos(), importacion);
            const std::vector<textos::AsientoDudoso> sinAnular = despues.Dudosos();
            if (!sinAnular.empty()) quedan += "\t\n" + textos::DudososSinAnular(sinAnular);
        }
        anulacionCompleta_ =
            !detenido_ && !contabilizador.Terminado() && fallidas == 0 && despues.Asientos() == 0;
    }
    // The preview's entries are looked up again: those taken back are to be posted anew.
    if (estado_ == EstadoLectura::Terminada && !conexionPerdida_) {
        // The results of the earlier posting no longer describe the journal, so they are dropped
        // before the entries are marked again.
        resultados_ = {};
        Analizar(ConjuntosActivos());
    }
    // The first cause that applies wins, from the gravest down; the completeness texts are reached
    // only when the run was neither cut short nor stopped.
    std::string aviso = conexionPerdida_             ? contabilizador.Aviso()
                        : contabilizador.Terminado() ? std::string(textos::kInterrumpido)
                        : detenido_                  ? textos::AnulacionDetenida(anulados)
                        : anulacionCompleta_         ? std::string(textos::kAnulacionTerminada)
                                                     : std::string(textos::kAnulacionIncompleta);
    Avisar(aviso + quedan + textos::Resumen(v, 0));
    TResultadoImportacion r = FinDeContabilizar(contabilizador, anulacion_);
    // Posting without failures is not enough: if the second lookup still finds 2 entries, the flag
    // is false and the outcome becomes Fallido.
    if (r.desenlace == Desenlace::Terminado && !anulacionCompleta_)
        r.desenlace = Desenlace::Fallido;
    return r;
}
