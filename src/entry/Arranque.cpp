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

void MostrarImportacionNominas(TDatos& datos) {
    std::unique_ptr<QApplication> propia;
    if (!QApplication::instance()) {
        static int argc = 1;
        static char nombre[] = "nominas";
        static char* argv[] = {nombre, nullptr};
        propia = std::make_unique<QApplication>(argc, argv);
    }
    // Qt's own texts (file dialog, standard buttons, context menus) in Spanish for the call.
    QTranslator traductor;
    const bool traducido = traductor.load(QStringLiteral("qtbase_es"),
                                          QLibraryInfo::path(QLibraryInfo::TranslationsPath)) &&
                           QCoreApplication::installTranslator(&traductor);
    struct Traduccion {
        QTranslator& traductor;
        bool instalado;
        ~Traduccion() {
            if (instalado) QCoreApplication::removeTranslator(&traductor);
        }
    } traduccion{traductor, traducido};
    // A front end's own receivers (the host's, a test's) stay; otherwise the Qt ones serve.
    const platform::ui::Handlers seams = platform::ui::CurrentHandlers();
    InstalarSeamsQt();
    if (seams.showMessage) {
        platform::ui::Handlers h = platform::ui::CurrentHandlers();
        h.showMessage = seams.showMessage;
        platform::ui::InstallHandlers(h);
    }
    ReceptorAvisos receptor = InstalarReceptorAvisos(nullptr);
    if (receptor)
        InstalarReceptorAvisos(receptor);
    else
        InstalarDialogoAviso();
    struct Restaurar {
        const platform::ui::Handlers& seams;
        ReceptorAvisos& receptor;
        ~Restaurar() {
            platform::ui::InstallHandlers(seams);
            InstalarReceptorAvisos(std::move(receptor));
        }
    } restaurar{seams, receptor};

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
