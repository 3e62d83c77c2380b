#include "entry/AbrirBaseDeDatos.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "data/ModuloDatos.h"
#include "dialogs/DialogoAviso.h"
#include "entry/Arranque.h"
#include "windows/ImportacionNominas.h"

namespace {

PasoVentana& Paso() {
    static PasoVentana paso;
    return paso;
}

std::string Texto(const char* s) {
    return s ? std::string(s) : std::string();
}

}  // namespace

PasoVentana EstablecerPasoVentana(PasoVentana paso) {
    PasoVentana antes = std::move(Paso());
    Paso() = std::move(paso);
    return antes;
}

std::vector<std::string> ParametrosConexion(const char* usuario, const char* clave) {
    return {"user_name=" + Texto(usuario), "password=" + Texto(clave)};
}

namespace {

// Shows a failure that ends the call: the notice dialog when the host runs Qt, otherwise the
// installed receiver or the error output. Nothing it meets may leave the call either.
void AvisarFallo(const std::string& mensaje) noexcept {
    try {
        ReceptorAvisos receptor = InstalarReceptorAvisos(nullptr);
        const bool propio = !receptor;
        if (propio)
            InstalarDialogoAviso();
        else
            InstalarReceptorAvisos(receptor);
        struct Restaurar {
            ReceptorAvisos& receptor;
            ~Restaurar() { InstalarReceptorAvisos(std::move(receptor)); }
        } restaurar{receptor};
        MostrarAviso(mensaje);
    } catch (...) {
        std::fprintf(stderr, "Aviso: %s\n", mensaje.c_str());
    }
}

// Closes what the call opened, in the order of a normal end; a failure while closing is not
// reported and does not stop the rest.
void Cerrar(TDatos& d) noexcept {
    auto paso = [](auto&& f) {
        try {
            f();
        } catch (...) {
        }
    };
    paso([&] { d.qEmpresaOrigen.Close(); });
    paso([&] { d.Consultas.Close(); });
    paso([&] { d.SqlCabecera.Close(); });
    paso([&] {
        if (d.IBTDestino.InTransaction()) d.IBTDestino.Commit();
    });
    paso([&] { d.DBDestino.Close(); });
}

std::string TextoDe(const char* fijo, std::exception_ptr e) {
    try {
        std::rethrow_exception(e);
    } catch (const std::exception& x) {
        return fijo + std::string(x.what());
    } catch (...) {
        return fijo + std::string("error desconocido");
    }
}

}  // namespace

// Nothing leaves this function: an exception through the C boundary would end the host.
extern "C" int32_t AbrirBaseDeDatos(int32_t, int32_t IdUsuario, int32_t, int32_t, const char*,
                                    const char*, const char* BaseDeDatos, const char* Usuario,
                                    const char* Clave, const char*, const char*, const char*,
                                    const char*) {
    const int32_t resultado = 1;
    try {
        // Released on every way out.
        auto Datos = std::make_unique<TDatos>();
        Datos->IdUsuario = IdUsuario;
        Datos->DBDestino.DatabaseName = Texto(BaseDeDatos);
        Datos->DBDestino.Params = ParametrosConexion(Usuario, Clave);
        try {
            Datos->DBDestino.Open();
            Datos->IBTDestino.StartTransaction();
        } catch (...) {
            Cerrar(*Datos);
            return resultado;
        }

        std::exception_ptr fallo;
        const char* paso = "Error al leer la ficha de la empresa - ";
        try {
            Datos->qEmpresaOrigen.Close();
            Datos->qEmpresaOrigen.Open();
            Datos->NumDecimales = Datos->qEmpresaOrigen.FieldByName("NUMDECIMALES_EMP").AsInteger();
            paso = "Error en la importación de nóminas - ";
            if (Paso())
                Paso()(*Datos);
            else
                MostrarImportacionNominas(*Datos);
        } catch (...) {
            fallo = std::current_exception();
        }
        Cerrar(*Datos);
        if (fallo) AvisarFallo(TextoDe(paso, fallo));
    } catch (...) {
        // Not even the data module could be made.
    }
    return resultado;
}
