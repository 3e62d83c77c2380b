#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The control sheet of an import: what the payroll file says, what the books hold of it and the
// checks that tie one to the other. Plain values only (texts UTF-8), so that the sheet is laid
// out, saved and sent without the import or the database.
namespace hoja {

struct Comprobacion {
    std::string nombre;        // "Bruto = S. Social trabajador + IRPF + Líquido"
    std::string ladoA, ladoB;  // what each side is
    double a = 0, b = 0;
    std::optional<std::string> nota;   // a side that cannot be known yet ("sin contabilizar")
    bool Cuadra(int decimales) const;  // equal once rounded to the company's decimals
};

struct ConjuntoHoja {
    std::string nombre;  // the set's tab name
    int asientos = 0, lineas = 0;
    double debe = 0, haber = 0;
    std::optional<int32_t> primero, ultimo;  // entry numbers, once posted
    // What the run did with the set's lines.
    int contabilizadas = 0, yaEnDiario = 0, omitidas = 0, fallidas = 0;
};

struct CuentaHoja {
    std::string cuenta, nombre;
    double debe = 0, haber = 0;
};

struct Incidencia {
    std::string clase;    // "Empleado no encontrado", "Línea omitida", ...
    std::string detalle;  // who and why
};

struct NominaHoja {
    int32_t ordinal = 0;  // record of the file, from 1
    std::string empleado, numeroSSocial, nif;
    double bruto = 0, ssocial = 0, retencion = 0, liquido = 0, empresa = 0;
    std::string asientos;  // the entry numbers it got, or empty
};

struct TotalesFichero {
    double bruto = 0, ssocialEmpleado = 0, retencion = 0, liquido = 0, exento = 0,
           baseRetencion = 0, ssocialEmpresa = 0;
};

struct HojaControl {
    // Head.
    std::string empresa, nifEmpresa;
    std::string diario;  // code and name
    std::string mes;
    std::string fichero;
    uint64_t tamano = 0, registros = 0;
    std::string sha256;
    std::vector<std::pair<std::string, std::string>> fechas;  // set name, dd/mm/aaaa or "-"
    int32_t idUsuario = 0;
    std::string momento;    // dd/mm/aaaa hh:mm:ss of the run
    std::string operacion;  // "Previsualización", "Contabilización", "Anulación"
    std::string resultado;  // one line
    int decimales = 2;

    TotalesFichero totales;
    std::vector<Comprobacion> comprobaciones;
    std::vector<NominaHoja> nominasDescuadradas;  // payslips whose gross is not the sum
    std::vector<ConjuntoHoja> conjuntos;
    std::vector<CuentaHoja> cuentas;
    std::vector<Incidencia> incidencias;
    std::vector<NominaHoja> nominas;
};

// Whether every check that can be made holds, and no payslip fails its sum.
bool TodoCuadra(const HojaControl& h);

// The sheet as lines of fixed-width text (at most kAncho characters), in reading order.
constexpr int kAncho = 104;
std::vector<std::string> Lineas(const HojaControl& h);
// The line printed at the head of every page: the company and what the sheet is.
std::string Encabezado(const HojaControl& h);
std::string Titulo(const HojaControl& h);

// The same figures as CSV for Spanish spreadsheets: ';'-separated, decimal comma, one table per
// section, each with its name on a line of its own, then a header line, then its rows; a blank
// line between tables. UTF-8, with a byte order mark.
std::string Csv(const HojaControl& h);

}  // namespace hoja
