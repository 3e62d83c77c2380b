// Taking a posted import back: the order of the run.
#include "data/ModuloDatos.h"
#include "import/Anulacion.h"
#include "import/Cerrojo.h"
#include "import/Contabilizador.h"
#include "import/Cotejo.h"
#include "import/Identidad.h"
#include "import/ProcesoImportacion.h"

const ResultadoConjunto& TProcesoImportacion::ResultadoAnulacion(Conjunto c) const {
    return anulacion_[static_cast<size_t>(Indice(c))];
}

// With no callback given, AnularCon skips its date step, so an unset `fecha` is passed on to
// TAnulacion as it is.
bool TProcesoImportacion::Anular(const TEleccionesImportacion& elecciones,
                                 const std::optional<platform::data::DateTime>& fecha) {
    return AnularCon(elecciones, fecha, nullptr);
}

// The date is not known yet when the run asks for confirmation, so that question carries no date
// text and says instead that one will be asked for.
bool TProcesoImportacion::Anular(const TEleccionesImportacion& elecciones,
                                 const PedirFechaAnulacion& pedirFecha) {
    return AnularCon(elecciones, std::nullopt, pedirFecha);
}

// False means the run did not start because another is under way. True covers the other ends,
// cancelled and refused ones included; the caller tells them apart by anulacionCompleta_,
// detenido_, rechazado_ and conexionPerdida_, which are reset first.
bool TProcesoImportacion::AnularCon(const TEleccionesImportacion& elecciones,
                                    std::optional<platform::data::DateTime> fecha,
                                    const PedirFechaAnulacion& pedirFecha) {
    Ejecucion ejecucion(*this);
    if (!ejecucion) return false;
    const TEleccionesImportacion& e = elecciones;
    // Kept local: ajustes_ belongs to the file that was read and has to stay matched to its
    // entries.
    const TAjustesNomina ajustes = CargarAjustes(Datos);
    anulacion_ = {};
    anulacionCompleta_ = false;
    conexionPerdida_ = detenido_ = rechazado_ = false;
    const std::string importacion = identidad::Describir(e);

    TCerrojoDiario cerrojo(Datos);
    // Taken before the search, so that another poster into this journal has finished when Buscar
    // looks. A wait that is given up counts as a stopped run with nothing written.
    if (!cerrojo.Tomar(e.idTipoDiario, e.codigoDiario, progreso_)) {
        progreso_.Ocultar();
        detenido_ = true;
        MostrarAviso(textos::kEsperaDetenida);
        return true;
    }
    TAnulacion anulacion(Datos, ajustes, e);
    anulacion.Buscar();
    progreso_.Ocultar();
    if (anulacion.Asientos() == 0) {
        // Nothing left standing is what the run aims at, so a repeat after a complete run ends
        // here and counts as complete too.
        anulacionCompleta_ = true;
        MostrarAviso(textos::NadaQueAnular(importacion));
        return true;
    }
    // A date given beforehand is said in the question; one to be asked is asked after it.
    const std::optional<std::string> textoFecha =
        fecha ? std::optional<std::string>(textos::Fecha(*fecha)) : std::nullopt;
    if (!MostrarAviso(textos::PreguntaAnulacion(anulacion.Resumen(), textoFecha, !!pedirFecha),
                      true, BotonAviso::Cancelar))
        return true;
    if (pedirFecha) {
        // Two levels of optional: an unset outer value is a cancelled request and ends the run,
        // while a set one holding no date goes on without a date.
        const std::optional<std::optional<platform::data::DateTime>> elegida = pedirFecha();
        if (!elegida) return true;
        fecha = *elegida;
    }
    const std::vector<textos::AsientoDudoso> dudosos = anulacion.Dudosos();
    // An answer given beforehand in anularDudosos replaces the question. A no does not end the
    // run: the doubtful entries are left out and the rest goes on.
    if (!dudosos.empty() && !(e.anularDudosos ? *e.anularDudosos
                                              : MostrarAviso(textos::PreguntaDudosos(dudosos), true,
                                                             BotonAviso::Cancelar)))
        anulacion.DejarDudosos();
    // Nothing is written into a locked month; a date outside the fiscal year is asked for.
    const std::vector<FechaDeAsientos> fechas = anulacion.Fechas(fecha);
    if (Rechazar(ajustes, fechas, e)) return true;

    TContabilizador contabilizador(Datos, progreso_, e.idTipoDiario, ajustes, DuracionLote);
    // The callback holds a reference, so `anulacion` has to outlive the posting.
    contabilizador.LineaLibroDe = [&anulacion](platform::data::DataSet& linea) {
        return anulacion.LineaLibro(linea);
    };
    // `set` and `asientos` are shared by the two callbacks below: the first fills them and the
    // second posts what it finds there. This works because ContabilizarEnOrden calls both for one
    // set before it moves to the next.
    TmqRxMemoryData set;
    DefinirApunte(set, true);
    int anulados = 0;
    TAsientosConjunto asientos;
    ContabilizarEnOrden(
        contabilizador, std::vector<Conjunto>(OrdenContable().begin(), OrdenContable().end()),
        "la anulación de ",
        [&](Conjunto c) -> std::optional<int> {
            anulacion.Llenar(c, set, fecha);
            if (set.RecordCount() == 0) return std::nullopt;
            TCotejoDiario(Datos.DBDestino, Datos.IBTDestino)
                .Agrupar(set, DecimalesValidos(Datos.NumDecimales), asientos);
            // The bar runs by lines: entries of 4, 4 and 3 lines give a maximum of 11.
            int maximo = 0;
            for (const TAsientoPrevio& a : asientos.Lista()) maximo += a.lineas;
            return maximo;
        },
        [&](Conjunto c) {
            contabilizador.Contabilizar(c, set, asientos,
                                        anulacion_[static_cast<size_t>(Indice(c))]);
            for (const TAsientoPrevio& a : asientos.Lista())
                if (a.estado == EstadoAsiento::Contabilizado) ++anulados;
        });
    int fallidas = 0;
    std::vector<textos::ResultadoDe> v;
    for (Conjunto c : OrdenContable()) {
        const ResultadoConjunto& r = anulacion_[static_cast<size_t>(Indice(c))];
        fallidas += r.fallidas + r.librosFallidos;
        if (r.contabilizadas + r.fallidas > 0) v.push_back({Descripcion(c).nombre, r});
    }
    // What still stands of the import, looked up again: only an empty answer means done.
    std::string quedan;
    // Without a connection nothing can be looked up, and anulacionCompleta_ keeps the false it was
    // given at the start.
    if (!conexionPerdida_) {
        TAnulacion despues(Datos, ajustes, e);
        despues.Buscar();
        if (despues.Asientos() > 0) {
            quedan = "\t\n" + textos::QuedaSinAnular(despues.Asientos(), importacion);
            const std::vector<textos::AsientoDudoso> sinAnular = despues.Dudosos();
            if (!sinAnular.empty()) quedan += "\t\n" + textos::DudososSinAnular(sinAnular);
        }
        // An empty search is not enough by itself: a failed book line, counted in `fallidas`, also
        // leaves the run incomplete.
        anulacionCompleta_ =
            !detenido_ && !contabilizador.Terminado() && fallidas == 0 && despues.Asientos() == 0;
    }
    // The preview's entries are looked up again: those taken back are to be posted anew.
    if (estado_ == EstadoLectura::Terminada && !conexionPerdida_) {
        // The counts of an earlier posting no longer fit once its entries are taken back.
        resultados_ = {};
        Analizar(ConjuntosActivos());
    }
    // The first case that applies is told, so a run that was stopped and also had failures reads
    // as stopped.
    std::string aviso = conexionPerdida_             ? contabilizador.Aviso()
                        : contabilizador.Terminado() ? std::string(textos::kInterrumpido)
                        : detenido_                  ? textos::AnulacionDetenida(anulados)
                        : anulacionCompleta_         ? std::string(textos::kAnulacionTerminada)
                                                     : std::string(textos::kAnulacionIncompleta);
    MostrarAviso(aviso + quedan + textos::Resumen(v, 0));
    return true;
}
