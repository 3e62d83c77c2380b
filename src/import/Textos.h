#pragma once

#include <sys/types.h>

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "import/Asientos.h"
#include "platform/data/Value.h"

// The texts the import shows to the user, UTF-8.
namespace textos {

// A CHAR column's value without the blanks that pad it.
std::string SinBlancosFinales(std::string s);

// ANSI <-> UTF-8; plain ASCII is the same in both and skips the converter.
std::string DeAnsi(const std::string& ansi);
std::string AAnsi(const std::string& utf8);
// Bytes from the file as text a message can show: Windows-1252 letters as such, and control
// bytes or bytes that are no Windows-1252 character as \xNN, so that a NUL neither cuts nor
// corrupts the line.
std::string AnsiLegible(std::string_view ansi);
// An error's text (UTF-8, though it may quote file bytes as they stand) on one readable line.
std::string Utf8Legible(std::string_view s);

// Checks of "Previsualizar".
extern const char* const kFaltanDatosFijos;
std::string ConFaltas(std::string mensaje, const std::vector<std::string>& faltan);
std::string DecimalesNoValidos(const std::optional<int32_t>& decimales);

// Reading the file.
extern const char* const kNoExiste;
std::string NoEsFichero(mode_t modo);
std::string NoSePuedeAbrir(int error);
std::string NoSePuedeLeer(const std::string& motivo);
std::string CambioDeTamano(uint64_t antes, std::optional<uint64_t> ahora);
extern const char* const kFicheroSinRegistros;
std::string Cargando(const std::string& cuentaAnsi, const std::string& nombreAnsi);

// What the end of a reading tells.
struct RegistroOmitido {
    int32_t ordinal;
    std::string numeroSSocial;  // 12 characters as they stand (ANSI)
    std::string error;          // UTF-8
};
// An employee the ledger could not give: no withholding data for the number, or withholding
// data that leads to no account.
struct EmpleadoAusente {
    int32_t ordinal;
    std::string numeroSSocial;
    bool conDatosIrpf = false;  // the withholding data is there, its account is not
};
struct Incidencias {
    std::vector<RegistroOmitido> omitidos;
    std::vector<EmpleadoAusente> ausentes;
    bool cuentaUnicaSinDatos = false;
    std::string cuentaUnica;  // ANSI
};
// The notice at the end of a reading; empty when there is nothing to tell.
std::string FinLectura(const Incidencias& incidencias, const std::string& analisis);

// The entries of a set as the journal lookup found them, for the analysis notice.
struct AsientosDe {
    const char* conjunto;
    const std::vector<TAsientoPrevio>* asientos;
};
std::string Analisis(const std::vector<AsientosDe>& conjuntos, int32_t decimales);

// Posting.
std::string OtroUsuarioEnDiario(const std::string& codigoDiario);
extern const char* const kEsperaDetenida;
extern const char* const kErrorNumero;
extern const char* const kNumeroNulo;
std::string NumeroNoValido(int32_t numero);
std::string PreguntaDescuadrados(int descuadrados);
extern const char* const kTodoEnDiario;
extern const char* const kTerminado;
// Follows the notice of a failure that every later entry would meet too.
extern const char* const kFalloGeneral;
extern const char* const kInterrumpido;
std::string Detenido(int contabilizadas);
std::string SinRemedio(bool conexionPerdida, const std::string& linea, const std::string& asiento,
                       const char* conjunto, const std::string& cuentaAnsi,
                       const std::string& error);
struct ResultadoDe {
    const char* conjunto;
    ResultadoConjunto resultado;
};
std::string Resumen(const std::vector<ResultadoDe>& resultados, int descuadradosConsentidos);

// Taking an import back.
struct ResumenAnulacion {
    const char* conjunto;
    int asientos = 0, lineas = 0, libro = 0;
    int32_t primero = 0, ultimo = 0;
    double debe = 0, haber = 0;
};
std::string Anulacion(const std::vector<ResumenAnulacion>& conjuntos, int decimales);
// `aElegir`: the date is chosen after the question.
std::string PreguntaAnulacion(const std::string& resumen, const std::optional<std::string>& fecha,
                              bool aElegir = false);
std::string NadaQueAnular(const std::string& importacion);
// Entries of the import that a take-back does not find as they were posted; `que` says which
// way ("descuadrado", "le faltan líneas", ...).
struct AsientoDudoso {
    const char* conjunto;
    int32_t numero;
    std::string fecha;     // dd/mm/yyyy
    std::string empleado;  // ANSI, empty for one of several employees
    std::string que;
};
std::string PreguntaDudosos(const std::vector<AsientoDudoso>& dudosos);
std::string DudososSinAnular(const std::vector<AsientoDudoso>& dudosos);
// What still stands of the import after a take-back.
std::string QuedaSinAnular(int asientos, const std::string& importacion);
extern const char* const kAnulacionTerminada;
extern const char* const kAnulacionIncompleta;
std::string AnulacionDetenida(int asientos);

// A file that changed after it was posted.
struct Diferencia {
    const char* conjunto;
    std::vector<std::string> enDiario, enFichero;  // one text per entry
};
std::string FicheroCambiado(const std::vector<Diferencia>& diferencias,
                            const std::string& importacion);
// What an import is, for the user: "la nómina de MARZO de 2026 del diario NOM".
std::string Importacion(const std::string& mes, int anio, int numeroMes, bool aparte,
                        const std::string& codigoDiario);
// One entry of such a list: the employee, the entry's number, its debit and credit in units of
// the decimals.
std::string DescribirAsiento(const std::string& empleadoAnsi, int32_t numero, long long debe,
                             long long haber, int32_t decimales);
// Dates that cannot be written, and dates outside the company's fiscal year.
std::string MesBloqueado(const platform::data::DateTime& fecha, const std::string& para);
// As a question, or as the notice that nothing is written.
std::string FueraDeEjercicio(const std::vector<std::string>& fechas,
                             const platform::data::DateTime& inicio,
                             const platform::data::DateTime& fin, bool pregunta);
// A database failure in the module's words, the client's text after a colon on one line.
std::string ErrorDeBase(const std::string& que, const std::exception& e);
// A date as dd/mm/yyyy.
std::string Fecha(const platform::data::DateTime& fecha);

}  // namespace textos
