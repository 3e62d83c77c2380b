// The notice dialog, the progress window, the quick help and the Qt seams.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>
#include <QTimer>
#include <functional>

#include "data/ModuloDatos.h"
#include "dialogs/AyudaRapida.h"
#include "dialogs/DialogoAviso.h"
#include "dialogs/VentanaProgreso.h"
#include "platform/Seams.h"
#include "platform/ui/QtSeams.h"
#include "support/EntornoQt.h"

namespace {

// Runs f on the modal window as soon as it is up.
void AlAbrirModal(std::function<void(QWidget*)> f) {
    // Call it before opening the dialog: the opening call blocks, and the timer fires inside the
    // dialog's own event loop. While no modal window is up it arms itself again, so whatever f
    // captures by reference must live until f has run.
    QTimer::singleShot(0, [f] {
        if (QWidget* w = QApplication::activeModalWidget())
            f(w);
        else
            AlAbrirModal(f);
    });
}

// One way of answering the notice. An accion that the test does not recognise would press nothing
// and leave the dialog open, with MostrarAviso waiting.
struct CasoAviso {
    bool conCancelar;
    const char* accion;  // "aceptar", "cancelar", "escape", "enter"
    bool resultado;
};

class DialogoAvisoTest : public ::testing::TestWithParam<CasoAviso> {
  protected:
    void SetUp() override { InstalarDialogoAviso(); }
    // Removes the dialog as receiver, so that it does not stay installed for the tests that
    // follow.
    void TearDown() override { InstalarReceptorAvisos(nullptr); }
};

TEST_P(DialogoAvisoTest, ButtonsAndResult) {
    const CasoAviso caso = GetParam();
    // Starting values that fail the checks below, so a handler that did not run cannot pass for a
    // good reading.
    int xAceptar = -1, xCancelar = -1;
    bool cancelarVisible = true, referencia = false;
    QString texto, titulo;
    AlAbrirModal([&](QWidget* w) {
        auto* d = qobject_cast<TFormDialogoAviso*>(w);
        ASSERT_NE(d, nullptr);
        // The global pointer refers to the dialog only while it is open; after MostrarAviso
        // returns it must be null again. Hence the widgets are read here, before the action closes
        // them.
        referencia = FormDialogoAviso == d;
        titulo = d->windowTitle();
        xAceptar = d->BotonAceptar->x();
        xCancelar = d->BotonCancelar->x();
        cancelarVisible = d->BotonCancelar->isVisible();
        texto = d->MemoMensaje->toPlainText();
        const std::string accion = caso.accion;
        if (accion == "aceptar") QTest::mouseClick(d->BotonAceptar, Qt::LeftButton);
        if (accion == "cancelar") QTest::mouseClick(d->BotonCancelar, Qt::LeftButton);
        if (accion == "escape") QTest::keyClick(d, Qt::Key_Escape);
        if (accion == "enter") QTest::keyClick(d->BotonAceptar, Qt::Key_Return);
    });
    const bool r = MostrarAviso("Primera línea\t\nSegunda", caso.conCancelar);
    EXPECT_EQ(r, caso.resultado);
    EXPECT_TRUE(referencia);
    EXPECT_EQ(FormDialogoAviso, nullptr);
    EXPECT_EQ(titulo, "Aviso");
    // Two empty lines are put ahead of the message, and the tab before the line break is dropped.
    EXPECT_EQ(texto, QString::fromUtf8("\n\nPrimera línea\nSegunda"));
    EXPECT_EQ(cancelarVisible, caso.conCancelar);
    // Without "Cancelar" the accept button moves 98 pixels to the right, to about the place the
    // other button would take (363 against 361).
    EXPECT_EQ(xAceptar, caso.conCancelar ? 265 : 363);
    if (caso.conCancelar) {
        EXPECT_EQ(xCancelar, 361);
    }
}

// Escape gives false even when there is no cancel button to press. "cancelar" is tried only where
// that button is visible.
INSTANTIATE_TEST_SUITE_P(
    Casos, DialogoAvisoTest,
    ::testing::Values(CasoAviso{false, "aceptar", true}, CasoAviso{false, "escape", false},
                      CasoAviso{false, "enter", true}, CasoAviso{true, "aceptar", true},
                      CasoAviso{true, "cancelar", false}, CasoAviso{true, "escape", false}));

TEST(DialogoAviso, ClickInMessageSendsFocusToAccept) {
    TFormDialogoAviso d;
    d.PonerMensaje("Hola");
    d.show();
    d.activateWindow();
    // QApplication::focusWidget() reports a widget only in the active window, so the focus checks
    // must wait for activation.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&d));
    d.MemoMensaje->setFocus(Qt::MouseFocusReason);
    EXPECT_EQ(QApplication::focusWidget(), d.BotonAceptar);
    // The click goes to the viewport because that is the child of a QTextEdit that receives the
    // mouse.
    QTest::mouseClick(d.MemoMensaje->viewport(), Qt::LeftButton, {}, QPoint(50, 50));
    EXPECT_EQ(QApplication::focusWidget(), d.BotonAceptar);
    // The size for a short message; the tests of long messages measure growth against this 469 by
    // 232.
    EXPECT_EQ(d.geometry().size(), QSize(469, 232));
}

// A question whose default is "Cancelar" is refused by Enter, wherever the focus was put.
TEST(DialogoAviso, EnterRefusesAQuestionWhoseDefaultIsCancel) {
    InstalarDialogoAviso();
    struct Caso {
        const char* accion;
        bool resultado;
    } casos[] = {{"enter", false}, {"enter tras el mensaje", false}, {"alt+a", true}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.accion);
        bool enfocado = false;
        AlAbrirModal([&](QWidget* w) {
            auto* d = qobject_cast<TFormDialogoAviso*>(w);
            ASSERT_NE(d, nullptr);
            static_cast<void>(QTest::qWaitForWindowActive(d));
            // Read before the focus is moved to the message, so it tells where the dialog itself
            // put it on opening.
            enfocado = d->focusWidget() == d->BotonCancelar;
            const std::string accion = c.accion;
            if (accion == "enter tras el mensaje") d->MemoMensaje->setFocus(Qt::MouseFocusReason);
            // Keys are sent to whatever holds the focus, as a keyboard would, or to the dialog if
            // nothing does.
            QWidget* foco = d->focusWidget() ? d->focusWidget() : d;
            if (accion == "alt+a")
                QTest::keyClick(foco, Qt::Key_A, Qt::AltModifier);
            else
                QTest::keyClick(foco, Qt::Key_Return);
        });
        EXPECT_EQ(MostrarAviso("¿Contabilizar?", true, BotonAviso::Cancelar), c.resultado);
        EXPECT_TRUE(enfocado);
    }
    // The default of a plain notice, and of one asked without it, stays "Aceptar".
    AlAbrirModal([](QWidget* d) {
        static_cast<void>(QTest::qWaitForWindowActive(d));
        QTest::keyClick(d->focusWidget() ? d->focusWidget() : d, Qt::Key_Return);
    });
    EXPECT_TRUE(MostrarAviso("¿Seguir?", true));
    InstalarReceptorAvisos(nullptr);
}

TEST(DialogoAviso, ALongListIsShownWithoutScrolling) {
    InstalarDialogoAviso();
    std::string mensaje = "Falta:";
    // With the heading this makes 19 lines of text, too many for the normal height.
    for (int i = 1; i <= 18; ++i) mensaje += "\t\n  - Dato " + std::to_string(i);
    int maximo = -1, alto = 0;
    bool ultimaVisible = false;
    AlAbrirModal([&](QWidget* w) {
        auto* d = qobject_cast<TFormDialogoAviso*>(w);
        ASSERT_NE(d, nullptr);
        // A scroll bar whose maximum is 0 has nowhere to go: the whole message fits in view.
        maximo = d->MemoMensaje->verticalScrollBar()->maximum();
        alto = d->height();
        // The dialog must grow without pushing the buttons past its lower edge.
        ultimaVisible =
            d->BotonAceptar->isVisible() && d->PanelBotones->geometry().bottom() < d->height();
        d->BotonAceptar->click();
    });
    MostrarAviso(mensaje);
    EXPECT_EQ(maximo, 0);
    EXPECT_GT(alto, 232);
    EXPECT_TRUE(ultimaVisible);
    InstalarReceptorAvisos(nullptr);
}

// A long line widens the notice rather than wrapping; a message taller than the screen scrolls
// from the keyboard, the focus resting on a button.
TEST(DialogoAviso, LongLinesWidenItAndTheKeysScrollWhatTheScreenCannotHold) {
    InstalarDialogoAviso();
    const std::string linea =
        "Pago S.Social: 15.322 contabilizadas, 1.000 ya en el diario, 0 omitidas, 0 fallidas";
    struct Caso {
        const char* nombre;
        int lineas;
    } casos[] = {{"corto", 3}, {"más alto que la pantalla", 200}, {"más ancho que la pantalla", 1}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        std::string mensaje = "Proceso de Importación Nominas Terminado.";
        for (int i = 0; i < c.lineas; ++i) mensaje += "\t\n" + linea;
        // The one-line case gets four more copies on that same line, five in all, to make it wider
        // than the screen.
        if (c.lineas == 1)
            for (int i = 0; i < 4; ++i) mensaje += " " + linea;
        int lineasVistas = 0, lineasTexto = 0, antes = -1, despues = -1, maximo = 0, ancho = 0;
        bool dentro = false;
        AlAbrirModal([&](QWidget* w) {
            auto* d = qobject_cast<TFormDialogoAviso*>(w);
            ASSERT_NE(d, nullptr);
            static_cast<void>(QTest::qWaitForWindowActive(d));
            QTextDocument* doc = d->MemoMensaje->document();
            lineasTexto = doc->blockCount();
            // Adds up the lines as laid out, counting at least one for each block. The sum equals
            // the block count only if no block wraps.
            for (QTextBlock b = doc->begin(); b.isValid(); b = b.next())
                lineasVistas += b.layout() ? std::max(1, b.layout()->lineCount()) : 1;
            dentro = d->geometry().width() <= d->screen()->availableGeometry().width();
            ancho = d->width();
            QScrollBar* barra = d->MemoMensaje->verticalScrollBar();
            maximo = barra->maximum();
            antes = barra->value();
            // The keys go to the focused button, not to the message, so the text moves only if the
            // dialog passes them on.
            QTest::keyClick(d->focusWidget(), Qt::Key_PageDown);
            QTest::keyClick(d->focusWidget(), Qt::Key_Down);
            despues = barra->value();
            d->BotonAceptar->click();
        });
        MostrarAviso(mensaje);
        // No line of the message wraps, unless wider than the screen.
        if (c.lineas > 1) {
            EXPECT_EQ(lineasVistas, lineasTexto);
        } else {
            EXPECT_GT(ancho, 469);
        }
        EXPECT_TRUE(dentro);
        if (maximo > 0) {
            EXPECT_GT(despues, antes);
        } else {
            // With nothing to scroll there is no movement to check, but the 200-line message may
            // not end up here.
            EXPECT_NE(c.lineas, 200);
        }
    }
    InstalarReceptorAvisos(nullptr);
}

TEST(VentanaProgreso, EscapeStopsTheRunAsClosingDoes) {
    TFormProgreso p;
    bool continuar = true;
    // Stands for the flag a run would consult between steps; the window only calls AlCerrar.
    p.AlCerrar = [&] { continuar = false; };
    p.show();
    QTest::keyClick(&p, Qt::Key_Escape);
    EXPECT_FALSE(continuar);
}

TEST(VentanaProgreso, StartsAtTwentyPerCentWhenCreated) {
    TFormProgreso p;
    EXPECT_EQ(p.windowTitle(), "  Estado del Progreso");
    EXPECT_EQ(p.Maximo(), 5000);
    // The window is created with 1000 of 5000 done, hence 20%. Showing it sets the position back
    // to 0, so this is checked before any show().
    EXPECT_EQ(p.Posicion(), 1000);
    EXPECT_EQ(p.Porcentaje(), "20%");
    EXPECT_EQ(p.LabelMensaje->text(), QString::fromUtf8("Proceso de Actualización"));
    EXPECT_EQ(p.findChild<QProgressBar*>("QProgressBar"), p.Barra);
}

TEST(VentanaProgreso, ClosingStopsTheRunAndShowingAgainStartsAtZero) {
    TFormProgreso p;
    p.SetMaximo(4);
    bool continuar = true;
    p.AlCerrar = [&] { continuar = false; };
    p.show();
    EXPECT_EQ(p.Posicion(), 0);
    EXPECT_EQ(p.Porcentaje(), "0%");
    p.Avanzar();
    p.Avanzar();
    // Two steps of a maximum of 4.
    EXPECT_EQ(p.Porcentaje(), "50%");
    EXPECT_TRUE(continuar);

    p.close();
    EXPECT_FALSE(continuar);
    EXPECT_FALSE(p.isVisible());

    // Raised again by the test, to see that reopening the window does not call AlCerrar by itself.
    continuar = true;
    p.show();
    EXPECT_TRUE(p.isVisible());
    EXPECT_EQ(p.Porcentaje(), "0%");
    EXPECT_TRUE(continuar);
    // A bar hidden by an earlier use comes back with the next show().
    p.Barra->hide();
    p.hide();
    p.show();
    EXPECT_TRUE(p.Barra->isVisible());

    // An empty run still shows a plain bar.
    p.SetMaximo(0);
    // A maximum of 0 must give a caption too, with no division by it.
    EXPECT_EQ(p.Porcentaje(), "0%");
}

TEST(AyudaRapida, LinesKeepTheirAttributesAndEscapeCloses) {
    TFormAyudaRapida a;
    a.setWindowTitle("Importacion de Nominas ");
    a.SetTitulo(QString::fromUtf8("Importación de Nominas Solvane"));
    a.Linea("");
    a.Color(Qt::black);
    // Sets bold and underline for the lines added from here on; those already in the text keep
    // theirs.
    a.Estilo(true, true);
    a.Linea(" En la tabla CUENTAS AUXILIARES:");
    a.Estilo(false, false);
    a.Linea(" - texto");

    QTextDocument* doc = a.TextoAyuda->document();
    // Three calls to Linea give three blocks: the first, though empty, takes up the block a new
    // document starts with.
    ASSERT_EQ(doc->blockCount(), 3);
    EXPECT_EQ(doc->findBlockByNumber(1).text(), " En la tabla CUENTAS AUXILIARES:");
    const QTextCharFormat titulo = doc->findBlockByNumber(1).begin().fragment().charFormat();
    EXPECT_EQ(titulo.fontWeight(), QFont::Bold);
    EXPECT_TRUE(titulo.fontUnderline());
    const QTextCharFormat normal = doc->findBlockByNumber(2).begin().fragment().charFormat();
    EXPECT_NE(normal.fontWeight(), QFont::Bold);
    EXPECT_FALSE(normal.fontUnderline());

    bool foco = false;
    // Armed before exec(), which blocks until Escape closes the window.
    AlAbrirModal([&](QWidget* w) {
        foco = a.focusWidget() == a.PanelTitulo;
        QTest::keyClick(w, Qt::Key_Escape);
    });
    a.exec();
    EXPECT_TRUE(foco);
    EXPECT_FALSE(a.isVisible());
}

TEST(SeamsQt, CursorPumpAndMessageBox) {
    InstalarSeamsQt();
    platform::ui::SetCursor(platform::ui::Cursor::SqlWait);
    ASSERT_NE(QApplication::overrideCursor(), nullptr);
    EXPECT_EQ(QApplication::overrideCursor()->shape(), Qt::WaitCursor);
    platform::ui::SetCursor(platform::ui::Cursor::HourGlass);
    // A single return to Default must undo both cursors set before it. Qt stacks override cursors,
    // so one left on the stack would keep the wait cursor showing.
    platform::ui::SetCursor(platform::ui::Cursor::Default);
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);

    bool corrido = false;
    // A queued call waits for the event loop, so corrido turns true only if ProcessMessages really
    // handles pending events.
    QMetaObject::invokeMethod(
        qApp, [&] { corrido = true; }, Qt::QueuedConnection);
    platform::ui::ProcessMessages();
    EXPECT_TRUE(corrido);

    QString visto, titulo;
    AlAbrirModal([&](QWidget* w) {
        auto* caja = qobject_cast<QMessageBox*>(w);
        ASSERT_NE(caja, nullptr);
        visto = caja->text();
        titulo = caja->windowTitle();
        caja->accept();
    });
    platform::ui::ShowMessage("Error al abrir - tabla");
    EXPECT_EQ(visto, "Error al abrir - tabla");
    // The module's name, not the program's ("pruebas" here, "nominas" or the host's).
    EXPECT_EQ(titulo, QStringLiteral("Importación Nominas"));
    // Takes the Qt handlers out again so that later tests do not open real message boxes.
    platform::ui::InstallHandlers({});
}

}  // namespace

namespace {

TEST(VentanaProgreso, ALowerMaximumKeepsACaptionAndTheBarEndsFull) {
    TFormProgreso p;
    p.SetMaximo(10);
    p.show();
    for (int i = 0; i < 10; ++i) p.Avanzar();
    EXPECT_EQ(p.Porcentaje(), "100%");
    // The next set, shorter, on the same window.
    p.SetMaximo(4);
    EXPECT_FALSE(p.Porcentaje().isEmpty());
    // Starts the count again on a window that is already visible, without hiding it first.
    p.FormShow();
    EXPECT_EQ(p.Porcentaje(), "0%");
    for (int i = 0; i < 4; ++i) p.Avanzar();
    EXPECT_EQ(p.Porcentaje(), "100%");
    EXPECT_EQ(p.Posicion(), 4);
}

TEST(VentanaProgreso, WithoutItsBarTheMessageTakesTheWholeWindow) {
    TFormProgreso p;
    p.Barra->hide();
    p.Dimensionar(400, 90);
    p.SetMensaje(QStringLiteral("<b>Cargando Cuenta</b>"));
    p.show();
    // Hidden a second time because show() brings the bar back.
    p.Barra->hide();
    EXPECT_EQ(p.size(), QSize(400, 90));
    EXPECT_EQ(p.PanelFondo->geometry(), QRect(0, 0, 400, 90));
    // With no bar the panel fills the window less a margin of 5 on each side: 400 - 10 = 390 and
    // 90 - 10 = 80.
    EXPECT_EQ(p.PanelProgreso->geometry(), QRect(5, 5, 390, 80));
    // Plain text, so the tags in the message are shown as written and not taken as formatting.
    EXPECT_EQ(p.LabelMensaje->textFormat(), Qt::PlainText);
    p.Barra->show();
    p.Dimensionar(260, 123);
    EXPECT_EQ(p.PanelProgreso->geometry(), QRect(5, 5, 250, 55));
    EXPECT_EQ(p.Barra->geometry(), QRect(8, 64, 231, 25));
    // Wider, the bar follows.
    p.Dimensionar(400, 123);
    // The window grew by 140, from 260 to 400, and so did the bar, from 231 to 371; its place and
    // height stay.
    EXPECT_EQ(p.Barra->geometry(), QRect(8, 64, 371, 25));
}

}  // namespace
