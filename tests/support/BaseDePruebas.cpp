#include "support/BaseDePruebas.h"

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>

#include "data/Esquema.h"
#include "data/ModuloDatos.h"
#include "platform/db/Database.h"
#include "platform/db/Script.h"
#include "platform/ui/Seams.h"

BaseDePruebas::BaseDePruebas(const std::string& nombre) {
    std::string plantilla = (std::filesystem::temp_directory_path() / ("nominas-" + nombre + "-XXXXXX")).string();
    char* dir = mkdtemp(plantilla.data());
    if (!dir) throw std::runtime_error("mkdtemp failed");
    carpeta_ = dir;
    ruta_ = carpeta_ + "/empresa.fdb";
    CrearBaseDeDatosEmpresa(ruta_);
}

BaseDePruebas::~BaseDePruebas() {
    std::error_code ec;
    std::filesystem::remove_all(carpeta_, ec);
}

void BaseDePruebas::Ejecutar(const std::vector<std::string>& sentencias) const {
    platform::db::Database db;
    platform::db::Transaction tr(&db);
    db.DatabaseName = ruta_;
    db.Params = {"user_name=SYSDBA", "password=masterkey"};
    db.Open();
    std::string script;
    for (const auto& s : sentencias) script += s + ";\n";
    platform::db::ExecuteScript(db, tr, script);
    tr.Commit();
    db.Close();
}

RegistroAvisos::RegistroAvisos() {
    InstalarReceptorAvisos([this](const std::string& m, bool) {
        avisos.push_back(m);
        return true;
    });
    platform::ui::Handlers h = platform::ui::CurrentHandlers();
    h.showMessage = [this](const std::string& m) { mensajes.push_back(m); };
    platform::ui::InstallHandlers(h);
}

RegistroAvisos::~RegistroAvisos() {
    InstalarReceptorAvisos(nullptr);
    platform::ui::Handlers h = platform::ui::CurrentHandlers();
    h.showMessage = nullptr;
    platform::ui::InstallHandlers(h);
}
