#pragma once

// The withholding figures of a period as the return on work income counts them, taken from the
// withholding book, and the checks that the book agrees with itself and with the journal before
// the return is filed. Only reads; no Qt.
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "platform/data/Value.h"

namespace platform::db {
class Database;
class Transaction;
}  // namespace platform::db

namespace retenciones {

// Months `primero` to `ultimo` of a year. A row belongs to the period of its withholding date.
struct Periodo {
    int ejercicio = 0;
    int primero = 1, ultimo = 12;
    std::string nombre;  // as given: "1T", "03", "anual"

    platform::data::DateTime Desde() const;  // the first day
    platform::data::DateTime Hasta() const;  // the day after the last one
    bool Anual() const { return primero == 1 && ultimo == 12; }
};

// "1T" to "4T", a month "01" to "12" (or "1" to "9"), or "anual"; nothing for anything else.
std::optional<Periodo> LeerPeriodo(int ejercicio, const std::string& texto);

// Recipients (distinct NIFs whose amounts do not net to zero), amounts paid (withholding base
// plus exempt base) and withholdings.
struct Importes {
    int perceptores = 0;
    double percepciones = 0, retenciones = 0;
};

// Work income paid in money, and in kind (its withholdings are payments on account).
struct Cifras {
    Importes dinerarias, especie;
};

struct LineaMes {
    int mes = 0;
    std::string clave, subclave;
    Cifras cifras;
};

// One recipient line of the annual summary: a NIF under one key and subkey.
struct LineaPerceptor {
    std::string nif, nombre, clave, subclave;
    double percepciones = 0, retenciones = 0, especie = 0, ingresosCuenta = 0, seguridadSocial = 0;
};

// A book row as read; texts are ANSI without surrounding blanks.
struct FilaLibro {
    int64_t id = 0;
    platform::data::DateTime fecha;
    int mes = 0;
    // Mode 0 and made by the company ("S"); with kind "A" also work income.
    bool practicada = false, trabajo = false;
    bool dineraria = true;
    std::string nif, nombre, clave, subclave, cuenta, cuentaRetencion;
    double base = 0, exenta = 0, retencion = 0, seguridadSocial = 0;
    std::optional<int64_t> idDiario;
    // The journal line of idDiario, when it is there, and its account.
    bool lineaEncontrada = false;
    std::string cuentaLinea;

    double Percepcion() const { return base + exenta; }
};

// One check: whether it holds, its figures on both sides (one line each) and the rows at fault
// with what is wrong with each. Texts are UTF-8.
struct Comprobacion {
    std::string nombre;
    bool cumple = true;
    std::vector<std::string> cifras;
    std::vector<std::pair<FilaLibro, std::string>> filas;
};

struct Informe {
    std::string empresa;  // UTF-8
    int decimales = 2;
    Periodo periodo;
    Cifras total;
    std::vector<LineaMes> meses;
    // The recipient lines, for a whole year only.
    std::vector<LineaPerceptor> perceptores;
    std::vector<Comprobacion> comprobaciones;
    // Rows dated in the period: work income, other rows (other kinds, mode 1, withholdings
    // the company bore), and work-income rows linked to no journal line.
    int filasTrabajo = 0, filasOtras = 0, filasSinDiario = 0;

    bool Cumple() const;
};

// Reads the company, the book and the journal on the transaction given (a read-only snapshot
// gives figures and checks from one state of the books).
Informe Calcular(platform::db::Database& db, platform::db::Transaction& tr, const Periodo& periodo);

// The report as lines of UTF-8 text, and as CSV (UTF-8, a point for decimals).
std::vector<std::string> Texto(const Informe& informe);
std::string Csv(const Informe& informe);

}  // namespace retenciones
