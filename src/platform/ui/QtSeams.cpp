/*
 * Puts Qt behind the handlers through which the core shows messages, sets the cursor and processes
 * events. Installing copies the handlers in force and replaces three of them, so whatever else
 * they hold stays. One shared flag remembers whether this code has an override cursor on Qt's
 * stack.
 */
#include "platform/ui/QtSeams.h"

#include <QApplication>
#include <QMessageBox>

#include "platform/Seams.h"

namespace {

bool cursorPuesto = false;

void MostrarMensaje(const std::string& utf8) {
    // Titled with the module's name, whatever program hosts it.
    QMessageBox caja(QMessageBox::NoIcon, QStringLiteral("Importación Nominas"),
                     QString::fromUtf8(utf8), QMessageBox::Ok);
    caja.setObjectName(QStringLiteral("MensajeNominas"));
    caja.exec();
}

// Qt stacks override cursors: changing the one in place keeps a single entry, so one Default
// undoes repeated waits.
void PonerCursor(platform::ui::Cursor cursor) {
    if (cursor == platform::ui::Cursor::Default) {
        if (cursorPuesto) QApplication::restoreOverrideCursor();
        cursorPuesto = false;
        return;
    }
    if (cursorPuesto)
        QApplication::changeOverrideCursor(Qt::WaitCursor);
    else
        QApplication::setOverrideCursor(Qt::WaitCursor);
    cursorPuesto = true;
}

}  // namespace

void InstalarSeamsQt() {
    platform::ui::Handlers h = platform::ui::CurrentHandlers();
    h.showMessage = MostrarMensaje;
    h.setCursor = PonerCursor;
    h.processMessages = [] { QCoreApplication::processEvents(); };
    platform::ui::InstallHandlers(std::move(h));
}
