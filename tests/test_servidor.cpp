// The module against a Firebird server, where passwords are checked.
#include <gtest/gtest.h>

#include "data/ModuloDatos.h"
#include "entry/AbrirBaseDeDatos.h"
#include "support/BaseDePruebas.h"

TEST(Servidor, RejectedPasswordReturnsOneQuietlyAndTheNextCallWorks) {
    std::string base = ServidorDePruebas::CrearBase("entrada");
    RegistroAvisos registro;
    std::vector<int32_t> decimales;
    EstablecerPasoVentana([&](TDatos& d) { decimales.push_back(d.NumDecimales); });
    auto abrir = [&](const std::string& clave) {
        return AbrirBaseDeDatos(0, 1, 0, 0, nullptr, nullptr, base.c_str(),
                                ServidorDePruebas::Usuario().c_str(), clave.c_str(), nullptr,
                                nullptr, nullptr, nullptr);
    };
    EXPECT_EQ(abrir("no-es-la-clave"), 1);
    EXPECT_TRUE(decimales.empty());
    EXPECT_TRUE(registro.avisos.empty());
    EXPECT_TRUE(registro.mensajes.empty());
    EXPECT_EQ(abrir(ServidorDePruebas::Clave()), 1);
    EXPECT_EQ(decimales, std::vector<int32_t>{2});
    EstablecerPasoVentana(nullptr);
}
