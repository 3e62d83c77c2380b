/*
 * Gives tests company databases to work on, either as local files in a temporary folder or through
 * the Firebird test server. EjecutarEn, Consultar and Publicar each open a connection, commit and
 * close it again, while ConectarDatos leaves its module connected with a transaction running. The
 * server functions start from the folder in NOMINAS_SERVIDOR_DIR, where the password and port are
 * read from files, and Publicar grants the test user its rights before handing out a connection
 * string.
 */
#include "support/BaseDePruebas.h"

#include <grp.h>
#include <pwd.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "data/Esquema.h"
#include "data/ModuloDatos.h"
#include "platform/Seams.h"
#include "platform/db/Database.h"
#include "platform/db/Query.h"
#include "platform/db/Script.h"

BaseDePruebas::BaseDePruebas(const std::string& nombre) {
    // mkdtemp writes over the six X's in place, so the template has to be a modifiable string. Two
    // databases with the same name still get different folders.
    std::string plantilla =
        (std::filesystem::temp_directory_path() / ("nominas-" + nombre + "-XXXXXX")).string();
    char* dir = mkdtemp(plantilla.data());
    if (!dir) throw std::runtime_error("mkdtemp failed");
    carpeta_ = dir;
    ruta_ = carpeta_ + "/empresa.fdb";
    CrearBaseDeDatosEmpresa(ruta_);
}

BaseDePruebas::~BaseDePruebas() {
    std::error_code ec;
    // The error_code overload reports a failed removal in ec; an exception leaving a destructor
    // would end the whole test program.
    std::filesystem::remove_all(carpeta_, ec);
}

void BaseDePruebas::EjecutarEn(const std::string& base,
                               const std::vector<std::string>& sentencias) {
    platform::db::Database db;
    platform::db::Transaction tr(&db);
    db.DatabaseName = base;
    db.Params = {"user_name=SYSDBA", "password=masterkey"};
    db.Open();
    std::string script;
    // Callers pass statements without a terminator: {"A", "B"} becomes "A;\nB;\n".
    for (const auto& s : sentencias) script += s + ";\n";
    platform::db::ExecuteScript(db, tr, script);
    tr.Commit();
    db.Close();
}

// A string from Publicar, such as "localhost/3050:/s/db/a.fdb", starts with localhost and is
// opened as the test user; a plain path is opened as SYSDBA. A query without rows gives an empty
// vector.
std::vector<std::vector<std::string>> BaseDePruebas::Consultar(const std::string& base,
                                                               const std::string& sql) {
    platform::db::Database db;
    platform::db::Transaction tr(&db);
    db.DatabaseName = base;
    // A database on the test server is read as its test user.
    if (base.rfind("localhost", 0) == 0)
        db.Params = {"user_name=" + ServidorDePruebas::Usuario(),
                     "password=" + ServidorDePruebas::Clave()};
    else
        db.Params = {"user_name=SYSDBA", "password=x"};
    db.Open();
    platform::db::Query q(&db, &tr);
    q.SetSql(sql);
    q.Open();
    std::vector<std::vector<std::string>> filas;
    for (; !q.Eof(); q.Next()) {
        std::vector<std::string> fila;
        for (auto& f : q.Fields()) fila.push_back(f->AsString());
        filas.push_back(std::move(fila));
    }
    q.Close();
    tr.Commit();
    db.Close();
    return filas;
}

void ConectarDatos(TDatos& datos, const std::string& base, bool leerEmpresa) {
    datos.DBDestino.DatabaseName = base;
    datos.DBDestino.Params = {"user_name=SYSDBA", "password=x"};
    datos.DBDestino.Open();
    datos.IBTDestino.StartTransaction();
    // Without the company row NumDecimales keeps the value it had; with it, qEmpresaOrigen stays
    // open for the caller.
    if (!leerEmpresa) return;
    datos.qEmpresaOrigen.Open();
    datos.NumDecimales = datos.qEmpresaOrigen.FieldByName("NUMDECIMALES_EMP").AsInteger();
}

RegistroAvisos::RegistroAvisos() {
    // The flag that marks a question is ignored and the answer is true, so the code under test
    // goes on past its questions, and they land in avisos with the plain notices.
    InstalarReceptorAvisos([this](const std::string& m, bool) {
        std::lock_guard l(m_);
        avisos.push_back(m);
        return true;
    });
    // Starts from a copy of the current handlers so that only showMessage changes.
    platform::ui::Handlers h = platform::ui::CurrentHandlers();
    h.showMessage = [this](const std::string& m) {
        std::lock_guard l(m_);
        mensajes.push_back(m);
    };
    platform::ui::InstallHandlers(h);
}

// The installed functions hold this object's address, so they must go before it does. What was
// there earlier is not put back, so recorders are not to be nested.
RegistroAvisos::~RegistroAvisos() {
    InstalarReceptorAvisos(nullptr);
    platform::ui::Handlers h = platform::ui::CurrentHandlers();
    h.showMessage = nullptr;
    platform::ui::InstallHandlers(h);
}

std::string ServidorDePruebas::Carpeta() {
    const char* dir = std::getenv("NOMINAS_SERVIDOR_DIR");
    if (!dir || !*dir) throw std::runtime_error("NOMINAS_SERVIDOR_DIR is not set");
    return dir;
}

namespace {
// The first line of a file arrancar.sh wrote in the server's folder.
std::string LeerDelServidor(const std::string& nombre) {
    // A missing file leaves the stream failed and the line empty, so it ends in the same exception
    // as a blank first line.
    std::ifstream f(ServidorDePruebas::Carpeta() + "/" + nombre);
    std::string linea;
    std::getline(f, linea);
    if (linea.empty()) throw std::runtime_error("the test server has no file " + nombre);
    return linea;
}
}  // namespace

std::string ServidorDePruebas::Clave() {
    return LeerDelServidor("clave");
}

std::string ServidorDePruebas::Puerto() {
    return LeerDelServidor("puerto");
}

std::string ServidorDePruebas::CrearBase(const std::string& nombre) {
    std::string ruta = RutaBase(nombre);
    // The path is fixed by the name, so a database left by an earlier run is removed first; having
    // none is no error.
    std::filesystem::remove(ruta);
    CrearBaseDeDatosEmpresa(ruta);
    return Publicar(ruta);
}

std::string ServidorDePruebas::Publicar(const std::string& ruta) {
    std::vector<std::string> permisos;
    for (const char* t : {"EMPRESAS", "TIPODIARIO", "CONCEPTOS", "CUENTASAUXILIARES",
                          "DATOSAUXILIARES", "TABLAIRPF", "DIARIO", "RETENCIONESIRPF"})
        permisos.push_back(std::string("GRANT ALL ON ") + t + " TO " + Usuario());
    // Rights on the tables do not cover the procedure or the generators, which need grants of
    // their own.
    permisos.push_back("GRANT EXECUTE ON PROCEDURE PROBTENERNUMEROASIENTO TO " + Usuario());
    for (const char* g :
         {"GENIDDIARIO", "GENIDRETENCIONESIRPF", "GENNUMASIENTO0", "GENNUMASIENTO1"})
        permisos.push_back(std::string("GRANT USAGE ON GENERATOR ") + g + " TO " + Usuario());
    platform::db::Database db;
    platform::db::Transaction tr(&db);
    db.DatabaseName = ruta;
    db.Params = {"user_name=SYSDBA", "password=x"};
    db.Open();
    std::string script;
    for (const auto& p : permisos) script += p + ";\n";
    platform::db::ExecuteScript(db, tr, script);
    tr.Commit();
    db.Close();
    // Where the system has a firebird account the file is handed to it, so that a server running
    // under that account can open it.
    if (passwd* pw = getpwnam("firebird"))
        if (chown(ruta.c_str(), pw->pw_uid, pw->pw_gid) != 0)
            throw std::runtime_error("chown " + ruta + " failed");
    return "localhost/" + Puerto() + ":" + ruta;
}

namespace {
// Waits for the script to end. The shell splits the text at spaces, which lets the name carry an
// option, as in "parar.sh --de-golpe".
void Script(const std::string& nombre) {
    std::string orden = std::string(NOMINAS_TESTS_DIR) + "/servidor/" + nombre;
    if (std::system(orden.c_str()) != 0) throw std::runtime_error(orden + " failed");
}
}  // namespace

void ServidorDePruebas::Parar(bool deGolpe) {
    Script(deGolpe ? "parar.sh --de-golpe" : "parar.sh");
}
void ServidorDePruebas::Arrancar() {
    Script("arrancar.sh");
}
