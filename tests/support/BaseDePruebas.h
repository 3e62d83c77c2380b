#pragma once

#include <mutex>
#include <string>
#include <vector>

// A fresh company database in a temporary folder, made from the built-in schema.
class BaseDePruebas {
  public:
    explicit BaseDePruebas(const std::string& nombre);
    ~BaseDePruebas();
    const std::string& Ruta() const { return ruta_; }
    const std::string& Carpeta() const { return carpeta_; }
    // Runs statements on their own connection, committing each one.
    void Ejecutar(const std::vector<std::string>& sentencias) const {
        EjecutarEn(ruta_, sentencias);
    }
    static void EjecutarEn(const std::string& base, const std::vector<std::string>& sentencias);
    // Runs one query on its own connection; the rows with their values as texts.
    static std::vector<std::vector<std::string>> Consultar(const std::string& base,
                                                           const std::string& sql);

  private:
    std::string carpeta_;
    std::string ruta_;
};

class TDatos;

// Connects a data module to a test database and starts its transaction; with leerEmpresa it
// also opens the company row and takes its number of decimals, as the module's call does.
void ConectarDatos(TDatos& datos, const std::string& base, bool leerEmpresa = false);

// Records what MostrarAviso and the plain message box show while it lives, from any thread; read
// the records once those threads are done.
class RegistroAvisos {
  public:
    RegistroAvisos();
    ~RegistroAvisos();
    std::vector<std::string> avisos;    // MostrarAviso
    std::vector<std::string> mensajes;  // plain message box

  private:
    std::mutex m_;
};

// The private Firebird server of the tests labelled "servidor" (tests/servidor/arrancar.sh).
class ServidorDePruebas {
  public:
    // The folder of the running test server, from NOMINAS_SERVIDOR_DIR.
    static std::string Carpeta();
    static std::string Usuario() { return "NOMINASPRUEBA"; }
    static std::string Clave();
    // The port of 127.0.0.1 it listens on (arrancar.sh picks a free one).
    static std::string Puerto();
    // A new company database that the server can open and the test user may use; returns
    // its connection string "localhost/port:/path".
    static std::string CrearBase(const std::string& nombre);
    // The same for a database file already made in the server's folder.
    static std::string Publicar(const std::string& ruta);
    static std::string RutaBase(const std::string& nombre) {
        return Carpeta() + "/db/" + nombre + ".fdb";
    }
    // Stops the server; de golpe, at once, as a machine that loses its power.
    static void Parar(bool deGolpe = false);
    static void Arrancar();
};
