#include "entry/Arranque.h"

#include <QApplication>
#include <QLibraryInfo>
#include <QTranslator>
#include <memory>

#include "dialogs/DialogoAviso.h"
#include "platform/Avisos.h"
#include "platform/Seams.h"
#include "platform/ui/QtSeams.h"
#include "windows/ImportacionNominas.h"
#include "windows/Retenciones.h"

namespace {

// What the module's windows need for one call, undone when it ends: a Qt application when the
// host has none, Qt's own texts in Spanish, the notice dialog as the receiver of notices unless
// a front end has its own.
class EntornoVentanas {
  public:
    EntornoVentanas() {
        if (!QApplication::instance()) {
            static int argc = 1;
            static char nombre[] = "nominas";
            static char* argv[] = {nombre, nullptr};
            propia_ = std::make_unique<QApplication>(argc, argv);
        }
        // Qt's own texts (file dialog, standard buttons, context menus) in Spanish for the call.
        traducido_ = traductor_.load(QStringLiteral("qtbase_es"),
                                     QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                     QCoreApplication::installTranslator(&traductor_);
        // A front end's own receivers (the host's, a test's) stay; otherwise the Qt ones serve.
        seams_ = platform::ui::CurrentHandlers();
        InstalarSeamsQt();
        if (seams_.showMessage) {
            platform::ui::Handlers h = platform::ui::CurrentHandlers();
            h.showMessage = seams_.showMessage;
            platform::ui::InstallHandlers(h);
        }
        receptor_ = InstalarReceptorAvisos(nullptr);
        if (receptor_)
            InstalarReceptorAvisos(receptor_);
        else
            InstalarDialogoAviso();
    }
    ~EntornoVentanas() {
        platform::ui::InstallHandlers(seams_);
        InstalarReceptorAvisos(std::move(receptor_));
        if (traducido_) QCoreApplication::removeTranslator(&traductor_);
    }
    EntornoVentanas(const EntornoVentanas&) = delete;
    EntornoVentanas& operator=(const EntornoVentanas&) = delete;

  private:
    std::unique_ptr<QApplication> propia_;
    QTranslator traductor_;
    bool traducido_ = false;
    platform::ui::Handlers seams_;
    ReceptorAvisos receptor_;
};

}  // namespace

void MostrarImportacionNominas(TDatos& datos) {
    const EntornoVentanas entorno;
    auto ventana = std::make_unique<TFormImportacionNominas>();
    FormImportacionNominas = ventana.get();
    ventana->SetDatos(&datos);
    try {
        ventana->exec();
    } catch (...) {
        FormImportacionNominas = nullptr;
        throw;
    }
    FormImportacionNominas = nullptr;
}

void MostrarRetenciones(platform::db::Database& db,
                        const std::optional<retenciones::Periodo>& periodo) {
    const EntornoVentanas entorno;
    TFormRetenciones ventana(db);
    if (periodo) {
        ventana.Elegir(*periodo);
        ventana.SpeedButtonCalcularClick();
    }
    ventana.exec();
}
