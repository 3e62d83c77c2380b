// A company database with a ledger of n employees and the matching payroll file, for benchmarks.
#pragma once

#include <stdlib.h>
#include <sys/resource.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>

#include "data/Esquema.h"
#include "data/ModuloDatos.h"
#include "import/ProcesoImportacion.h"
#include "platform/db/Sql.h"

namespace bench {

using platform::data::DateTime;

inline std::string Carpeta(const std::string& nombre) {
    std::string plantilla =
        (std::filesystem::temp_directory_path() / ("nominas-bench-" + nombre + "-XXXXXX")).string();
    if (!mkdtemp(plantilla.data())) throw std::runtime_error("mkdtemp");
    return plantilla;
}

inline std::string Nss(int i) {
    std::string s = std::to_string(280000000000LL + i);
    return s;
}

inline std::string Cuenta(int base, int i) {
    return std::to_string(base) + std::to_string(100000 + i).substr(1);
}

inline std::string Registro(int i) {
    std::string r(1024, ' ');
    auto poner = [&r](size_t pos, const std::string& v) { r.replace(pos, v.size(), v); };
    poner(11, Nss(i));
    poner(23, "EMPLEADO " + std::to_string(i));
    poner(270, "0010000");
    poner(396, "0100000");
    poner(403, "0006350");
    poner(410, "0015000");
    poner(445, "0078650");
    poner(487, "0100000");
    poner(529, "0030000");
    return r;
}

// Creates the database and the file; payments per employee for both kinds.
inline void CrearEmpresa(const std::string& base, const std::string& fichero, int empleados) {
    CrearBaseDeDatosEmpresa(base);
    platform::db::Database db;
    platform::db::Transaction tr(&db);
    db.DatabaseName = base;
    db.Params = {"user_name=SYSDBA", "password=x"};
    db.Open();
    tr.StartTransaction();
    platform::db::Sql cta(&db, &tr), dat(&db, &tr), irpf(&db, &tr), upd(&db, &tr);
    cta.SetSql("INSERT INTO CUENTASAUXILIARES VALUES (:ID, :C, :N, :CP)");
    dat.SetSql("INSERT INTO DATOSAUXILIARES VALUES (:ID, :CTA, :NIF)");
    irpf.SetSql(
        "INSERT INTO TABLAIRPF VALUES (:ID, :DAT, :NSS, '475100000', '476000000', '642000000', "
        "'640900000', "
        "'01', '00', 15)");
    int id = 1;
    auto cuenta = [&](const std::string& c, const std::string& n, const std::string& cp) {
        cta.ParamByName("ID").SetAsInteger(id++);
        cta.ParamByName("C").SetAsString(c);
        cta.ParamByName("N").SetAsString(n);
        if (cp.empty())
            cta.ParamByName("CP").Clear();
        else
            cta.ParamByName("CP").SetAsString(cp);
        cta.ExecQuery();
    };
    for (const char* c :
         {"475100000", "476000000", "642000000", "640900000", "572000001", "572000002"})
        cuenta(c, std::string("CUENTA ") + c, "");
    for (int i = 1; i <= empleados; ++i) {
        const int idCuenta = id;
        cuenta(Cuenta(640, i), "EMPLEADO " + std::to_string(i), Cuenta(465, i));
        cuenta(Cuenta(465, i), "REMUNERACIONES " + std::to_string(i), "");
        dat.ParamByName("ID").SetAsInteger(i);
        dat.ParamByName("CTA").SetAsInteger(idCuenta);
        dat.ParamByName("NIF").SetAsString(std::to_string(10000000 + i) + "X");
        dat.ExecQuery();
        irpf.ParamByName("ID").SetAsInteger(i);
        irpf.ParamByName("DAT").SetAsInteger(i);
        irpf.ParamByName("NSS").SetAsString(Nss(i));
        irpf.ExecQuery();
    }
    upd.SetSql(
        "UPDATE EMPRESAS SET NOMINA_CODCONCEPNO_EMP = 'N01', NOMINA_NOMCONCEPNO_EMP = 'NOMINA', "
        "NOMINA_CODCONCEPSS_EMP = 'S01', NOMINA_NOMCONCEPSS_EMP = 'SEG SOCIAL', "
        "NOMINA_CODCONCEPPAGONO_EMP = 'P01', NOMINA_NOMCONCEPPAGONO_EMP = 'PAGO NOMINA', "
        "NOMINA_CODCONCEPPAGOSS_EMP = 'P02', NOMINA_NOMCONCEPPAGOSS_EMP = 'PAGO SS', "
        "NOMINA_CTABANCONO_EMP = '572000001', NOMINA_CTABANCOSS_EMP = '572000002', "
        "NOMINA_PAGONO_EMP = 1, "
        "NOMINA_PAGOSS_EMP = 1, NOMINA_DIETASIRPF_EMP = 1");
    upd.ExecQuery();
    tr.Commit();
    db.Close();
    std::ofstream f(fichero, std::ios::binary);
    for (int i = 1; i <= empleados; ++i) f << Registro(i);
}

class Elecciones : public TEleccionesImportacion {
  public:
    std::string ruta;
    std::string CodigoDiario() const override { return "NOM"; }
    int32_t IdTipoDiario() const override { return 1; }
    std::string Ruta() const override { return ruta; }
    std::string RutaFichero() const override { return "nominas.dat"; }
    std::string Mes() const override { return "MARZO"; }
    std::optional<DateTime> FechaNominas() const override { return DateTime::FromYmd(2026, 3, 31); }
    std::optional<DateTime> FechaSSocial() const override { return DateTime::FromYmd(2026, 3, 31); }
    std::optional<DateTime> FechaPagoNomina() const override {
        return DateTime::FromYmd(2026, 3, 31);
    }
    std::optional<DateTime> FechaPagoSSocial() const override {
        return DateTime::FromYmd(2026, 3, 31);
    }
};

class Progreso : public TProgresoImportacion {
  public:
    void Mostrar() override {}
    void Ocultar() override {}
    void Mensaje(const std::string&) override {}
    void BarraVisible(bool) override {}
    void Maximo(int) override {}
    void Avanzar() override {}
    void ProcesarMensajes() override {}
};

inline void Conectar(TDatos& datos, const std::string& base) {
    datos.DBDestino.DatabaseName = base;
    datos.DBDestino.Params = {"user_name=SYSDBA", "password=x"};
    datos.DBDestino.Open();
    datos.IBTDestino.StartTransaction();
    datos.qEmpresaOrigen.Open();
    datos.NumDecimales = 2;
}

inline double MemoriaMaximaKb() {
    rusage r{};
    getrusage(RUSAGE_SELF, &r);
    return static_cast<double>(r.ru_maxrss);
}

}  // namespace bench
