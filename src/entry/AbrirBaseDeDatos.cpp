#include "entry/AbrirBaseDeDatos.h"

#include <memory>

#include "data/ModuloDatos.h"
#include "import/ImportacionNominas.h"

namespace {

PasoVentana& Paso() {
    static PasoVentana paso;
    return paso;
}

std::string Texto(const char* s) { return s ? std::string(s) : std::string(); }

}  // namespace

PasoVentana EstablecerPasoVentana(PasoVentana paso) {
    PasoVentana antes = std::move(Paso());
    Paso() = std::move(paso);
    return antes;
}

std::vector<std::string> ParametrosConexion(const char* usuario, const char* clave) {
    return {"user_name=" + Texto(usuario), "password=" + Texto(clave)};
}

extern "C" int32_t AbrirBaseDeDatos(int32_t, int32_t IdUsuario, int32_t, int32_t, const char*,
                                    const char*, const char* BaseDeDatos, const char* Usuario,
                                    const char* Clave, const char*, const char*, const char*,
                                    const char*) {
    const int32_t resultado = 1;
    // Released on every way out, also when a failure propagates to the caller.
    auto Datos = std::make_unique<TDatos>();
    Datos->IdUsuario = IdUsuario;
    Datos->DBDestino.DatabaseName = Texto(BaseDeDatos);
    Datos->DBDestino.Params = ParametrosConexion(Usuario, Clave);
    try {
        Datos->DBDestino.Open();
        Datos->IBTDestino.StartTransaction();
    } catch (const platform::Exception&) {
        return resultado;
    }

    Datos->qEmpresaOrigen.Close();
    Datos->qEmpresaOrigen.Open();
    Datos->NumDecimales = Datos->qEmpresaOrigen.FieldByName("NUMDECIMALES_EMP").AsInteger();

    if (Paso())
        Paso()(*Datos);
    else
        MostrarImportacionNominas(*Datos);

    Datos->qEmpresaOrigen.Close();
    Datos->qDatosIRPF.Close();
    Datos->Consultas.Close();
    Datos->SqlCabecera.Close();
    if (Datos->IBTDestino.InTransaction()) Datos->IBTDestino.Commit();
    Datos->DBDestino.Close();
    return resultado;
}
