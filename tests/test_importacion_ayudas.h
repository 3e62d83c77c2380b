// Helpers shared by the payroll import tests: a small ledger, payroll records built from field
// values, and the choices and progress of a test run.
#pragma once

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "data/ModuloDatos.h"
#include "import/ProcesoImportacion.h"
#include "platform/db/Query.h"
#include "support/BaseDePruebas.h"
#include "windows/RejillasImportacion.h"

namespace prueba {

using platform::data::DateTime;

// One payroll record's fields, seven-character amounts as they stand in the file.
struct Campos {
    std::string nss = "281234567890";
    std::string nombre = "NOMBRE EN FICHERO";
    std::string exento = "0000000";
    std::string bruto = "0000000";
    std::string ssEmpleado = "0000000";
    std::string retencion = "0000000";
    std::string liquido = "0000000";
    std::string base = "0000000";
    std::string empresa = "0000000";
};

inline std::string Registro(const Campos& c) {
    std::string r(1024, ' ');
    auto poner = [&r](size_t pos, const std::string& v, size_t lon) {
        std::string t = v.substr(0, lon);
        t.resize(lon, ' ');
        r.replace(pos, lon, t);
    };
    poner(11, c.nss, 12);
    poner(23, c.nombre, 30);
    poner(270, c.exento, 7);
    poner(396, c.bruto, 7);
    poner(403, c.ssEmpleado, 7);
    poner(410, c.retencion, 7);
    poner(445, c.liquido, 7);
    poner(487, c.base, 7);
    poner(529, c.empresa, 7);
    return r;
}

// The accrual example: G 1000.00 A 100.00 S 63.50 R 150.00 N 786.50, base 1000.00, charge 300.00.
inline Campos Ejemplo(const std::string& nss = "281234567890") {
    Campos c;
    c.nss = nss;
    c.bruto = "0100000";
    c.exento = "0010000";
    c.ssEmpleado = "0006350";
    c.retencion = "0015000";
    c.liquido = "0078650";
    c.base = "0100000";
    c.empresa = "0030000";
    return c;
}

inline void EscribirFichero(const std::string& ruta, const std::string& contenido) {
    std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
    f << contenido;
}

inline std::string Fichero(const std::vector<Campos>& registros) {
    std::string s;
    for (const Campos& c : registros) s += Registro(c);
    return s;
}

// Two employees (the second with a leading zero in its number), their accounts, journal types,
// concepts and the payroll settings.
inline std::vector<std::string> Libro() {
    return {
        "INSERT INTO TIPODIARIO VALUES (3, 'NOM', 'DIARIO NOMINAS')",
        "INSERT INTO CUENTASAUXILIARES VALUES (1, '640000001', 'EMPLEADO UNO', '465000001')",
        "INSERT INTO CUENTASAUXILIARES VALUES (2, '640000002', 'EMPLEADO DOS', '465000002')",
        "INSERT INTO CUENTASAUXILIARES VALUES (3, '465000001', 'REMUNERACIONES UNO', NULL)",
        "INSERT INTO CUENTASAUXILIARES VALUES (4, '465000002', 'REMUNERACIONES DOS', NULL)",
        "INSERT INTO CUENTASAUXILIARES VALUES (5, '475100000', 'HP RETENCIONES', NULL)",
        "INSERT INTO CUENTASAUXILIARES VALUES (6, '476000000', 'SEG SOCIAL ACREEDORA', NULL)",
        "INSERT INTO CUENTASAUXILIARES VALUES (7, '642000000', 'SS CARGO EMPRESA', NULL)",
        "INSERT INTO CUENTASAUXILIARES VALUES (8, '640900000', 'DIETAS', NULL)",
        "INSERT INTO CUENTASAUXILIARES VALUES (9, '572000001', 'BANCO NOMINAS', NULL)",
        "INSERT INTO CUENTASAUXILIARES VALUES (10, '572000002', 'BANCO SS', NULL)",
        "INSERT INTO CUENTASAUXILIARES VALUES (11, '640000000', 'SUELDOS UNICA', '465000000')",
        "INSERT INTO DATOSAUXILIARES VALUES (1, 1, '11111111H')",
        "INSERT INTO DATOSAUXILIARES VALUES (2, 2, '22222222J')",
        "INSERT INTO DATOSAUXILIARES VALUES (3, 11, '33333333P')",
        "INSERT INTO TABLAIRPF VALUES (1, 1, '281234567890', '475100000', '476000000', "
        "'642000000', "
        "'640900000', '01', '02', 15)",
        "INSERT INTO TABLAIRPF VALUES (2, 2, '081234567891', '475100000', '476000000', "
        "'642000000', "
        "'640900000', '01', '00', 2)",
        "INSERT INTO TABLAIRPF VALUES (3, 3, '999999999999', '475100001', '476000001', "
        "'642000001', "
        "'640900001', '03', '04', 7.5)",
        "UPDATE EMPRESAS SET NOMINA_CODCONCEPNO_EMP = 'N01', NOMINA_NOMCONCEPNO_EMP = 'NOMINA', "
        "NOMINA_CODCONCEPSS_EMP = 'S01', NOMINA_NOMCONCEPSS_EMP = 'SEG SOCIAL', "
        "NOMINA_CODCONCEPPAGONO_EMP = 'P01', NOMINA_NOMCONCEPPAGONO_EMP = 'PAGO NOMINA', "
        "NOMINA_CODCONCEPPAGOSS_EMP = 'P02', NOMINA_NOMCONCEPPAGOSS_EMP = 'PAGO SS', "
        "NOMINA_CTABANCONO_EMP = '572000001', NOMINA_CTABANCOSS_EMP = '572000002', "
        "NOMINA_CTAUNICA640_EMP = '640000000'",
    };
}

// Settings of the company row that change from test to test.
struct Ajustes {
    int pagoNo = 0, pagoSS = 0, unAsientoNo = 0, unAsientoSS = 0, ctaUnica = 0, dietas = 1;
};

inline std::string SqlAjustes(const Ajustes& a) {
    return "UPDATE EMPRESAS SET NOMINA_PAGONO_EMP = " + std::to_string(a.pagoNo) +
           ", NOMINA_PAGOSS_EMP = " + std::to_string(a.pagoSS) +
           ", NOMINA_UN_ASIENTONO_EMP = " + std::to_string(a.unAsientoNo) +
           ", NOMINA_UN_ASIENTOSS_EMP = " + std::to_string(a.unAsientoSS) +
           ", NOMINA_CTAUNICA640SN_EMP = " + std::to_string(a.ctaUnica) +
           ", NOMINA_DIETASIRPF_EMP = " + std::to_string(a.dietas);
}

// The choices of a test run: journal NOM (id 3), March, one date per set.
struct Elecciones : TEleccionesImportacion {
    Elecciones() {
        codigoDiario = "NOM";
        idTipoDiario = 3;
        mes = "MARZO";
        fechaNominas = DateTime::FromYmd(2026, 3, 31);
        fechaSSocial = DateTime::FromYmd(2026, 3, 30);
        fechaPagoNomina = DateTime::FromYmd(2026, 4, 2);
        fechaPagoSSocial = DateTime::FromYmd(2026, 4, 3);
    }
};

class Progreso : public TProgresoImportacion {
  public:
    std::vector<std::string> mensajes;
    int pasos = 0, maximo = 0, pasadas = 0;
    bool visible = false;
    std::function<void()> alProcesar, alAvanzar;
    // Unset, notices go to the installed receiver (RegistroAvisos, Respuestas).
    std::function<bool(const std::string&, bool)> alAvisar;

    void Mostrar() override { visible = true; }
    void Ocultar() override { visible = false; }
    void Mensaje(const std::string& t) override { mensajes.push_back(t); }
    void BarraVisible(bool) override {}
    void Maximo(int m) override { maximo = m; }
    void Avanzar() override {
        ++pasos;
        if (alAvanzar) alAvanzar();
    }
    void ProcesarMensajes() override {
        ++pasadas;
        if (alProcesar) alProcesar();
    }
    bool Aviso(const std::string& texto, bool pregunta, BotonAviso defecto) override {
        return alAvisar ? alAvisar(texto, pregunta)
                        : TProgresoImportacion::Aviso(texto, pregunta, defecto);
    }
};

// One line of a set in a compact form: line, account, side, debit, credit, preview entry, colour.
inline std::string Linea(platform::data::DataSet& ds) {
    char buf[256];
    std::snprintf(
        buf, sizeof buf, "%d|%s|%s|%.2f|%.2f|%d|%d", ds.FieldByName("Linea_Dia").AsInteger(),
        ds.FieldByName("CUENTA_DIA").AsString().c_str(),
        ds.FieldByName("DEBEHABER_DIA").AsString().c_str(),
        ds.FieldByName("IMPORTEDEBE_DIA").AsFloat(), ds.FieldByName("IMPORTEHABER_DIA").AsFloat(),
        ds.FieldByName("NUMASIENTOREORDENADO_DIA").AsInteger(),
        ds.FieldByName("colorlinea").AsInteger());
    return buf;
}

inline std::vector<std::string> Lineas(platform::data::DataSet& ds) {
    std::vector<std::string> v;
    if (!ds.Active()) return v;
    int recno = ds.RecNo();
    for (ds.First(); !ds.Eof(); ds.Next()) v.push_back(Linea(ds));
    if (recno > 0) ds.SetRecNo(recno);
    return v;
}

// Every field of every line, for comparing whole sets.
inline std::vector<std::string> Volcado(platform::data::DataSet& ds) {
    std::vector<std::string> v;
    for (ds.First(); !ds.Eof(); ds.Next()) {
        std::string s;
        for (auto& f : ds.Fields()) s += f->AsString() + "|";
        v.push_back(s);
    }
    return v;
}

// Goes to the n-th line (from 1) of a set.
inline platform::data::DataSet& En(platform::data::DataSet& ds, int n) {
    ds.SetRecNo(n);
    return ds;
}

// A set's in-memory records as the window's grid shows them, filled from the process's entries.
inline TmqRxMemoryData& Rejilla(TProcesoImportacion& p, Conjunto c) {
    TmqRxMemoryData& set = DatosDe(p.Datos, c);
    LlenarRejilla(set, p.Asientos(c));
    return set;
}

// Lines in the four sets.
inline int TotalLineas(const TProcesoImportacion& p) {
    int n = 0;
    for (const DescripcionConjunto& d : Conjuntos())
        for (const TAsientoPrevio& a : p.Asientos(d.id)) n += static_cast<int>(a.apuntes.size());
    return n;
}

// A line as a test writes it into a set before posting it.
struct Apunte {
    int linea;
    int asiento;
    std::string cuenta;
    double debe = 0, haber = 0;
    int tipox = 0;
    std::string enlazado{};
    std::string nss{};
};

inline void Anadir(TProcesoImportacion& p, Conjunto c, const Apunte& a) {
    TApunte l;
    l.linea = a.linea;
    l.numero = a.asiento;
    l.cuenta = a.cuenta;
    l.debe = a.debe;
    l.haber = a.haber;
    l.lado = a.debe != 0 ? 'D' : 'H';
    l.tipox = a.tipox;
    l.fecha = DateTime::FromYmd(2026, 3, 31);
    l.codigo = "N01";
    l.concepto = "NOMINA MARZO(X)";
    l.fichero = "n.dat";
    if (!a.enlazado.empty()) l.enlazado = a.enlazado[0];
    if (c == Conjunto::Nominas) {
        auto r = std::make_shared<TRetencionApunte>();
        r->numeroSSocial = a.nss;
        l.retencion = std::move(r);
    }
    p.AnadirApunte(c, std::move(l));
}

// A data module connected to a test database, with a process on it.
struct Sesion {
    explicit Sesion(const std::string& base) {
        ConectarDatos(datos, base, true);
        datos.IdUsuario = 7;
        proceso = std::make_unique<TProcesoImportacion>(datos, progreso);
        proceso->CargarConfiguracion();
    }
    ~Sesion() { proceso.reset(); }

    // Reads a file made of these records; the settings are reloaded first.
    void Leer(const std::string& contenido, const std::string& ruta) {
        EscribirFichero(ruta, contenido);
        elecciones.ruta = ruta;
        proceso->LeerFicheroNominas(elecciones);
    }

    TDatos datos;
    Elecciones elecciones;
    Progreso progreso;
    std::unique_ptr<TProcesoImportacion> proceso;
};

// Runs one query on its own connection and returns the rows as texts joined with '|'.
inline std::vector<std::string> Filas(const std::string& base, const std::string& sql) {
    std::vector<std::string> filas;
    for (const auto& fila : BaseDePruebas::Consultar(base, sql)) {
        std::string s;
        for (size_t i = 0; i < fila.size(); ++i) s += (i ? "|" : "") + fila[i];
        filas.push_back(s);
    }
    return filas;
}

}  // namespace prueba
