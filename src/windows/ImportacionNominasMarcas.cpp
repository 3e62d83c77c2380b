// The import window's marks: the colours and words of each line's state, and the footers.
#include <QLabel>
#include <QStringList>

#include "controls/mqDBGrid.h"
#include "data/ModuloDatos.h"
#include "platform/text/Formato.h"
#include "platform/ui/Estilo.h"
#include "windows/ImportacionNominas.h"
#include "windows/ImportacionNominasPartes.h"

namespace ventana_importacion {

// Turns the state of an import line into cell colours, and a grid's totals into footers and a
// status text. When a cell is painted, its row's fields and the matching entry of the process give
// the state, whose colours are laid over the row shading. PonerPie writes both sums in the footer
// and builds the text under the grid from the entries and the result of the last confirm. Both
// paths find the set through the page that owns the grid; with no page or no process, the plain
// shading and footers remain.
EstadoLinea EstadoDeCelda(const TProcesoImportacion& p, Conjunto conjunto,
                          const TmqCeldaRejilla& c) {
    using platform::data::ValueToFloat;
    using platform::data::ValueToString;
    const TAsientoPrevio* a = p.AsientoDe(
        conjunto, ValueToString(c.Valor("TIPOX_DIA")) == "0" ? 0 : 1,
        static_cast<int32_t>(platform::data::ValueToInt(c.Valor("NUMASIENTOREORDENADO_DIA"))));
    return EstadoDeLinea(ValueToFloat(c.Valor("IMPORTEDEBE_DIA")),
                         ValueToFloat(c.Valor("IMPORTEHABER_DIA")),
                         ValueToString(c.Valor("CUENTA_DIA")), a);
}

// Touches just the colours a state has of its own, so the caller must set both beforehand. Omitida
// changes the text alone and leaves the background as the row shading had it.
void ColoresDeEstado(EstadoLinea estado, QColor& texto, QColor& fondo) {
    switch (estado) {
        case EstadoLinea::Pendiente:
            break;
        case EstadoLinea::Omitida:
            texto = QColor(128, 128, 128);
            break;
        case EstadoLinea::Descuadrada:
            fondo = QColor(255, 214, 153);
            break;
        case EstadoLinea::YaEnDiario:
            fondo = QColor(222, 222, 222);
            texto = QColor(96, 96, 96);
            break;
        case EstadoLinea::Contabilizada:
            fondo = QColor(214, 240, 214);
            break;
        // Same green background as Contabilizada; the orange text alone tells the two apart.
        case EstadoLinea::ContabilizadaDescuadrada:
            fondo = QColor(214, 240, 214);
            texto = QColor(176, 80, 0);
            break;
        case EstadoLinea::Fallida:
            fondo = QColor(255, 190, 190);
            texto = QColor(128, 0, 0);
            break;
    }
}

}  // namespace ventana_importacion

using namespace ventana_importacion;

// Matches by address, not by name. The pointer returned leads into paginas_, so it is good while
// that element stays in place.
const TFormImportacionNominas::Pagina* TFormImportacionNominas::PaginaDe(
    const TmqDBGrid& grid) const {
    for (const Pagina& p : paginas_)
        if (p.grid == &grid) return &p;
    return nullptr;
}

std::optional<Conjunto> TFormImportacionNominas::ConjuntoDe(const TmqDBGrid& grid) const {
    const Pagina* p = PaginaDe(grid);
    return p ? std::optional<Conjunto>(p->conjunto) : std::nullopt;
}

void TFormImportacionNominas::mqDBGridDiarioCalcCellColors(TmqDBGrid& grid,
                                                           const TmqCeldaRejilla& celda, QFont&,
                                                           QColor& texto, QColor& fondo) {
    // The focused current cell returns before any state is looked up, so its selection colours win
    // over the marks.
    if (celda.Foco && celda.Actual) {
        fondo = QColor(0, 0, 128);
        texto = Qt::white;
        return;
    }
    texto = Qt::black;
    const auto color = platform::data::ValueToInt(celda.Valor("colorlinea"));
    // Odd numbers give white, and even ones, 0 included, the cream tone. Testing against 0 rather
    // than 1 also covers negative odd numbers, as -3 % 2 is -1.
    fondo = color % 2 != 0 ? QColor(Qt::white) : QColor(253, 239, 223);
    const std::optional<Conjunto> set = ConjuntoDe(grid);
    // ColoresDeEstado comes last because it overwrites: a Fallida line loses both base colours, a
    // Pendiente line keeps them.
    if (!set || !proceso_) return;
    ColoresDeEstado(EstadoDeCelda(*proceso_, *set, celda), texto, fondo);
}

void TFormImportacionNominas::PonerPie(TmqDBGrid& grid, const TTotales& totales) {
    const double debe = totales.debe, haber = totales.haber;
    grid.SetFooterValue("IMPORTEDEBE_DIA", estilo::FormatearImporte(debe, Datos->NumDecimales));
    grid.SetFooterValue("IMPORTEHABER_DIA", estilo::FormatearImporte(haber, Datos->NumDecimales));
    // The line under the grid says what the colours mark: entries unbalanced, and after a
    // confirm what became of the lines. Not in a footer: it would widen a column and cut others.
    const std::optional<Conjunto> set = ConjuntoDe(grid);
    auto cifra = [](int n) { return estilo::FormatFloat(QStringLiteral("#,##0"), n); };
    QStringList partes;
    if (set && proceso_) {
        int descuadrados = 0;
        // A signed sum: entries off by +500 and -500 add up to 0. The text depends on the count
        // instead, so it would still appear, with 0 over 2 entries.
        long long diferencia = 0;
        for (const TAsientoPrevio& a : proceso_->Asientos(*set))
            if (a.Descuadrado() && a.estado == EstadoAsiento::Pendiente) {
                ++descuadrados;
                diferencia += a.debe - a.haber;
            }
        if (descuadrados > 0)
            partes << QStringLiteral("Descuadre: %1 en %2 %3")
                          .arg(QString::fromStdString(
                              formato::Importe(proceso_->Importe(diferencia), Datos->NumDecimales)))
                          .arg(cifra(descuadrados))
                          .arg(descuadrados == 1 ? QStringLiteral("asiento")
                                                 : QStringLiteral("asientos"));
        // The counts of a confirm belong to the reading it posted.
        const auto& r = proceso_->Resultado(*set);
        // Omitted lines are not part of the test: a confirm that omitted everything shows no
        // counts and falls to the branch below.
        if (confirmado_ && r.contabilizadas + r.yaEnDiario + r.fallidas > 0)
            partes << QStringLiteral(
                          "%1 contabilizadas, %2 ya en el diario, %3 omitidas, %4 "
                          "fallidas")
                          .arg(cifra(r.contabilizadas), cifra(r.yaEnDiario), cifra(r.omitidas),
                               cifra(r.fallidas));
        else {
            // Counts entries, whereas the counts above come ready from the result of the confirm.
            int ya = 0;
            for (const TAsientoPrevio& a : proceso_->Asientos(*set))
                if (a.estado == EstadoAsiento::YaEnDiario) ++ya;
            if (ya > 0)
                partes << QStringLiteral("%1 %2 ya en el diario")
                              .arg(cifra(ya))
                              .arg(ya == 1 ? QStringLiteral("asiento")
                                           : QStringLiteral("asientos"));
        }
    }
    if (const Pagina* p = PaginaDe(grid)) {
        // Set even when there are no parts, which clears the text left by an earlier call.
        p->estado->setText(partes.join(QStringLiteral(" · ")));
        p->estado->setToolTip(p->estado->text());
    }
}

void TFormImportacionNominas::ActualizarPies() {
    for (TmqDBGrid* g : Grids()) g->UpdateFooter();
}
