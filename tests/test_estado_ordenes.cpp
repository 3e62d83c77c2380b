// The import window's commands as a state of their own: no window, no database.
#include <gtest/gtest.h>

#include "windows/EstadoOrdenes.h"

namespace {

// What the window would show: each command's "on" and "blinking", in tool-bar order.
std::string Pintado(const TEstadoOrdenes& e) {
    std::string s;
    for (Orden o : {Orden::SeleccionDatos, Orden::Previsualizar, Orden::Confirmar, Orden::Cerrar,
                    Orden::Anular})
        s += std::string(e.Activa(o) ? "1" : "0") + (e.Parpadea(o) ? "*" : "") + " ";
    return s;
}

}  // namespace

// Nothing to confirm nor take back before a preview.
TEST(EstadoOrdenes, OpensWithEveryCommandButConfirmarAndAnularAndNothingBlinking) {
    TEstadoOrdenes e;
    EXPECT_EQ(Pintado(e), "1 1 0 1 0 ");
    EXPECT_FALSE(e.Ocupado());
}

TEST(EstadoOrdenes, PreviewThenConfirmThenAChangedChoice) {
    TEstadoOrdenes e;
    int pintadas = 0;
    e.AlCambiar = [&] { ++pintadas; };
    // A preview that read the file: "Confirmar" is next.
    e.Ocupar();
    EXPECT_EQ(Pintado(e), "0 0 0 0 0 ");
    e.Previsualizar(false);
    e.Confirmar(true);
    e.Anular(true);
    EXPECT_EQ(Pintado(e), "0 0 0 0 0 ") << "a run holds every command until it ends";
    e.Liberar();
    EXPECT_EQ(Pintado(e), "1 0 1* 1 1 ");
    // A choice changed: the preview is stale.
    e.Obsoleta();
    EXPECT_EQ(Pintado(e), "1 1* 0 1 1 ");
    EXPECT_GE(pintadas, 6);
}

TEST(EstadoOrdenes, AChoiceChangedDuringARunTakesEffectWhenItEnds) {
    TEstadoOrdenes e;
    int obsoletas = 0;
    e.AlQuedarObsoleta = [&] { ++obsoletas; };
    e.Ocupar();
    e.Obsoleta();
    EXPECT_EQ(obsoletas, 0);
    e.Previsualizar(false);
    e.Confirmar(true);
    EXPECT_TRUE(e.Decidida(Orden::Confirmar));
    e.Liberar();
    EXPECT_EQ(Pintado(e), "1 1* 0 1 0 ");
    EXPECT_EQ(obsoletas, 1);
    // Only once: the next run starts afresh.
    e.Ocupar();
    e.Previsualizar(false);
    e.Confirmar(true);
    e.Liberar();
    EXPECT_EQ(Pintado(e), "1 0 1* 1 0 ");
}

TEST(EstadoOrdenes, FillingTheControlsIsNoChoiceOfTheUser) {
    TEstadoOrdenes e;
    e.Previsualizar(false);
    e.Confirmar(true);
    e.Cargando(true);
    e.Obsoleta();
    e.Cargando(false);
    EXPECT_EQ(Pintado(e), "1 0 1* 1 0 ");
    e.Obsoleta();
    EXPECT_EQ(Pintado(e), "1 1* 0 1 0 ");
}
