/*
 * Builds a made-up company whose ledger and payroll file agree with each other. Plantilla draws
 * the employees once, and the same vector feeds both the database rows and the fixed-width
 * records, so names, identifiers and rates match on the two sides. The database work sits in a
 * block of its own: leaving it commits the transaction, and the file is written afterwards. Names
 * are kept in ANSI for the file, and they go through UTF-8 on their way to Ejecutar, which
 * converts each text back.
 */
#include "Demo.h"

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>
#include <stdexcept>
#include <vector>

#include "data/Esquema.h"
#include "platform/db/Database.h"
#include "platform/db/Sql.h"
#include "platform/text/Ansi.h"

using platform::db::Database;
using platform::db::Sql;
using platform::db::Transaction;
using platform::text::Utf8ToAnsi;

namespace {

// Plantilla draws indexes 0 to 19 from this array and 0 to 22 from the surnames, so its bounds
// must change with the length of either one.
const char* const kNombres[] = {"JOSÉ",  "MARÍA",  "ÁNGEL",    "LUCÍA",   "IÑAKI",
                                "NURIA", "RAMÓN",  "BEGOÑA",   "ANTONIO", "INÉS",
                                "JESÚS", "CARMEN", "ÓSCAR",    "ROCÍO",   "JOAQUÍN",
                                "PILAR", "SERGIO", "ASUNCIÓN", "TOMÁS",   "MONTSERRAT"};
const char* const kApellidos[] = {
    "MUÑOZ",   "GARCÍA",  "PEÑA",  "LÓPEZ",   "NÚÑEZ",  "MARTÍNEZ",  "IBÁÑEZ",   "SÁNCHEZ",
    "CASTAÑO", "PÉREZ",   "GÓMEZ", "ORDÓÑEZ", "DÍAZ",   "FERNÁNDEZ", "MUÑIZ",    "RODRÍGUEZ",
    "ESPAÑA",  "JIMÉNEZ", "RUIZ",  "BÁEZ",    "ALONSO", "YÁÑEZ",     "HERNÁNDEZ"};

struct Empleado {
    std::string nombre;  // ANSI
    std::string nss;     // 12 digits
    std::string nif;
    int porcentaje;
    long bruto, exento, ssocial, irpf, neto, base, cargoEmpresa;  // hundredths
};

// Six digits follow the prefix: prefix "640" with 7 gives "640000007". The salary and the
// pending-pay accounts of an employee share the same number after their prefixes.
std::string Cuenta(const char* prefijo, int i) {
    char buf[16];
    std::snprintf(buf, sizeof buf, "%s%06d", prefijo, i);
    return buf;
}

std::string Ajustar(std::string s, size_t n) {
    // Pads or cuts by bytes, which are characters here because the text is already ANSI.
    s.resize(n, ' ');
    return s;
}

std::string Importe(long centesimas) {
    char buf[16];
    // Amounts are whole hundredths, zero-filled to seven digits without a decimal point: 1234.56
    // is held as 123456 and written "0123456".
    std::snprintf(buf, sizeof buf, "%07ld", centesimas);
    return buf;
}

std::vector<Empleado> Plantilla(int n) {
    // The seed is fixed so that repeated runs of the same build give the same employees.
    std::mt19937 azar(2026);
    auto entre = [&](long a, long b) { return std::uniform_int_distribution<long>(a, b)(azar); };
    const char letras[] = "TRWAGMYFPDXBNJZSQVHLCKE";
    std::vector<Empleado> v;
    for (int i = 1; i <= n; ++i) {
        Empleado e;
        std::string nombre = std::string(kApellidos[entre(0, 22)]) + " " +
                             kApellidos[entre(0, 22)] + ", " + kNombres[entre(0, 19)];
        // Converting before cutting leaves one byte per character, so the 30 bytes kept match the
        // record's name field and no letter is split.
        e.nombre = Utf8ToAnsi(nombre).substr(0, 30);
        char nss[24];
        // Two digits plus ten make the 12 the record reserves; the first employee gets
        // "280001007919". The step of 7919 keeps the numbers distinct from one employee to the
        // next.
        std::snprintf(nss, sizeof nss, "28%010ld", 1000000L + i * 7919L);
        e.nss = nss;
        // The range is 10000000 to 99999999, so the number has eight digits without padding.
        long dni = 10000000 + entre(0, 89999999);
        // The check letter is picked by the remainder of dividing by 23: 10000000 leaves 14, which
        // is Z.
        e.nif = std::to_string(dni) + letras[dni % 23];
        static const int porcentajes[] = {2, 8, 11, 14, 17, 21};
        e.porcentaje = porcentajes[entre(0, 5)];
        e.bruto = entre(115000, 395000);
        // Every third employee has an exempt part, so the file holds payslips with and without
        // one.
        e.exento = i % 3 == 0 ? entre(3000, 18000) : 0;
        // Withholding is computed on the base, but both social security shares on the gross. With
        // gross 200000, exempt 10000 and 14 %, the base is 190000, the employee's share 12700, the
        // withholding 26600, the net 160700 and the company's charge 59800.
        e.base = e.bruto - e.exento;
        e.ssocial = std::lround(e.bruto * 0.0635);
        e.irpf = std::lround(e.base * e.porcentaje / 100.0);
        e.neto = e.bruto - e.ssocial - e.irpf;
        e.cargoEmpresa = std::lround(e.bruto * 0.299);
        v.push_back(e);
    }
    return v;
}

std::string Registro(const Empleado& e) {
    // The record starts as 1024 blanks and each replacement puts in as many bytes as it takes out.
    // A longer or shorter text would shift every field after it and the line end at offset 1022.
    std::string r(1024, ' ');
    r.replace(0, 11, "00001202603");
    r.replace(11, 12, e.nss);
    r.replace(23, 30, Ajustar(e.nombre, 30));
    r.replace(270, 7, Importe(e.exento));
    r.replace(396, 7, Importe(e.bruto));
    r.replace(403, 7, Importe(e.ssocial));
    r.replace(410, 7, Importe(e.irpf));
    r.replace(445, 7, Importe(e.neto));
    r.replace(487, 7, Importe(e.base));
    r.replace(529, 7, Importe(e.cargoEmpresa));
    r.replace(1022, 2, "\r\n");
    return r;
}

class Carga {
  public:
    // The transaction takes the address of db_, which is declared before tr_ and therefore is
    // built earlier and destroyed later. Swapping the two members would break that order.
    explicit Carga(const std::string& base) : tr_(&db_) {
        db_.DatabaseName = base;
        db_.Params = {"user_name=SYSDBA", "password=masterkey"};
        db_.DefaultTransaction = &tr_;
        db_.Open();
        tr_.StartTransaction();
    }
    ~Carga() {
        if (tr_.InTransaction()) tr_.Commit();
    }
    // Runs a statement with its parameters given in order of appearance; texts are UTF-8.
    void Ejecutar(const std::string& sql, const std::vector<platform::data::Value>& valores) {
        Sql s(&db_, &tr_);
        s.SetSql(sql);
        auto& params = s.GetParams();
        for (int i = 0; i < params.Count(); ++i) {
            // Values are matched to parameters by position; at() throws when the caller passed too
            // few.
            platform::data::Value v = valores.at(static_cast<size_t>(i));
            // Texts alone are converted to ANSI; numbers go to the parameter as they came.
            if (auto* t = std::get_if<std::string>(&v)) v = Utf8ToAnsi(*t);
            params[i].SetValue(v);
        }
        s.ExecQuery();
    }
    void Cuenta(int id, const std::string& codigo, const std::string& nombre,
                const std::string& contrapartida) {
        Ejecutar(
            "INSERT INTO CUENTASAUXILIARES (IDCUENTASAUXILIARES_CTA, CODIGO_CTA, NOMBRE_CTA, "
            "CUENTACONTRAPARTIDA_CTA) VALUES (:ID, :CODIGO, :NOMBRE, :CONTRAPARTIDA)",
            {int64_t{id}, codigo, nombre, contrapartida});
    }

  private:
    Database db_;
    Transaction tr_;
};

}  // namespace

void CrearEmpresaDemo(const std::string& base, const std::string& fichero, int empleados,
                      const std::string& nombre) {
    // Checked before the database is created, so a bad count leaves nothing behind on disk.
    if (empleados < 1) throw std::runtime_error("--empleados debe ser 1 o más");
    CrearBaseDeDatosEmpresa(base);
    std::vector<Empleado> plantilla = Plantilla(empleados);
    {
        Carga c(base);
        // A path longer than 100 bytes is stored as an empty text instead of being cut, because a
        // cut path would name a different file.
        c.Ejecutar(
            "UPDATE EMPRESAS SET NOMBRE_EMP = :N, NOMBREFISCAL_EMP = :F, DNI_EMP = :D, "
            "MUNICIPIO_EMP = :M, PROVINCIA_EMP = :P, NOMINA_CODDIARIO_EMP = :CD, "
            "NOMINA_NOMDIARIO_EMP = :ND, NOMINA_RUTAFICHERO_EMP = :R, "
            "NOMINA_CODCONCEPNO_EMP = 'N01', NOMINA_NOMCONCEPNO_EMP = :C1, "
            "NOMINA_CODCONCEPSS_EMP = 'S01', NOMINA_NOMCONCEPSS_EMP = :C2, "
            "NOMINA_CODCONCEPPAGONO_EMP = 'P01', NOMINA_NOMCONCEPPAGONO_EMP = :C3, "
            "NOMINA_CODCONCEPPAGOSS_EMP = 'P02', NOMINA_NOMCONCEPPAGOSS_EMP = :C4, "
            "NOMINA_CTABANCONO_EMP = '572000001', NOMINA_CTABANCOSS_EMP = '572000002', "
            "NOMINA_PAGONO_EMP = 1, NOMINA_PAGOSS_EMP = 1, NOMINA_UN_ASIENTONO_EMP = 1, "
            "NOMINA_UN_ASIENTOSS_EMP = 1, NOMINA_CTAUNICA640SN_EMP = 0, "
            "NOMINA_CTAUNICA640_EMP = '640000000', NOMINA_DIETASIRPF_EMP = 0",
            {nombre, nombre, std::string("B28123456"), std::string("ALCALÁ DE HENARES"),
             std::string("MADRID"), std::string("NOM"), std::string("DIARIO DE NÓMINAS"),
             fichero.size() <= 100 ? fichero : std::string(), std::string("NÓMINA"),
             std::string("SEGURIDAD SOCIAL EMPRESA"), std::string("PAGO NÓMINA"),
             std::string("PAGO SEGURIDAD SOCIAL")});
        int id = 0;
        for (auto [codigo, nombre] : {std::pair{"GEN", "DIARIO GENERAL"},
                                      {"NOM", "DIARIO DE NÓMINAS"},
                                      {"BAN", "DIARIO DE BANCOS"}})
            c.Ejecutar("INSERT INTO TIPODIARIO VALUES (:ID, :C, :N)",
                       {int64_t{++id}, std::string(codigo), std::string(nombre)});
        // Numbering starts again at 1, since these identifiers belong to another table.
        id = 0;
        for (auto [codigo, nombre] : {std::pair{"N01", "NÓMINA"},
                                      {"S01", "SEGURIDAD SOCIAL EMPRESA"},
                                      {"P01", "PAGO NÓMINA"},
                                      {"P02", "PAGO SEGURIDAD SOCIAL"},
                                      {"VAR", "VARIOS"}})
            c.Ejecutar("INSERT INTO CONCEPTOS VALUES (:ID, :C, :N)",
                       {int64_t{++id}, std::string(codigo), std::string(nombre)});

        // The order of these calls fixes the identifiers: 640000000 is the seventh account, and
        // the call to datos below refers to it as 7. An account inserted before it would attach
        // that data to the wrong one.
        int cta = 0;
        c.Cuenta(++cta, "476000000", "ORGANISMOS DE LA SEGURIDAD SOCIAL, ACREEDORES", "");
        c.Cuenta(++cta, "475100000", "H.P. ACREEDORA POR RETENCIONES PRACTICADAS", "");
        c.Cuenta(++cta, "642000000", "SEGURIDAD SOCIAL A CARGO DE LA EMPRESA", "476000000");
        c.Cuenta(++cta, "649000000", "DIETAS Y GASTOS DE LOCOMOCIÓN", "");
        c.Cuenta(++cta, "572000001", "BANCO DE CASTILLA, C/C", "");
        c.Cuenta(++cta, "572000002", "CAJA RURAL DE ARAGÓN, C/C", "");
        c.Cuenta(++cta, "640000000", "SUELDOS Y SALARIOS", "465000000");
        c.Cuenta(++cta, "465000000", "REMUNERACIONES PENDIENTES DE PAGO", "");
        // The single salary account has withholding data of its own.
        int dat = 0, irpf = 0;
        // Adds the two linked rows for an account. The first insert advances dat, and the second
        // uses that same value to point at the row just written.
        auto datos = [&](int idCuenta, const std::string& nif, const std::string& nss, int pct) {
            c.Ejecutar("INSERT INTO DATOSAUXILIARES VALUES (:ID, :CTA, :NIF)",
                       {int64_t{++dat}, int64_t{idCuenta}, nif});
            c.Ejecutar(
                "INSERT INTO TABLAIRPF VALUES (:ID, :DAT, :NSS, '475100000', '476000000', "
                "'642000000', '649000000', 'A', '', :PCT)",
                {int64_t{++irpf}, int64_t{dat}, nss, double(pct)});
        };
        datos(7, "B28123456", "", 15);
        for (int i = 0; i < empleados; ++i) {
            const Empleado& e = plantilla[static_cast<size_t>(i)];
            std::string nombre = platform::text::AnsiToUtf8(platform::text::TrimRight(e.nombre));
            c.Cuenta(++cta, Cuenta("640", i + 1), nombre, Cuenta("465", i + 1));
            // Kept because the next call advances cta. The first employee's salary account is 9
            // and its pending-pay account 10, and the withholding data must hang from 9.
            int idSalario = cta;
            c.Cuenta(++cta, Cuenta("465", i + 1), "REMUNERACIÓN PTE. " + nombre, "");
            datos(idSalario, e.nif, e.nss, e.porcentaje);
        }
    }
    // Binary mode keeps the records at exactly 1024 bytes, with the line end that Registro put in
    // them.
    std::ofstream f(fichero, std::ios::binary | std::ios::trunc);
    if (!f) throw std::runtime_error("No se puede escribir " + fichero);
    for (const Empleado& e : plantilla) f << Registro(e);
    if (!f) throw std::runtime_error("No se puede escribir " + fichero);
}
