/*
 * Shows the state of a long run in a small window with a message and a percentage bar. The run
 * sets the maximum, advances the bar and changes the message, while Escape or closing the window
 * reports back through AlCerrar. Each show by the program puts the bar back to 0, so a starting
 * position must be set after showing. Colocar is the one place that lays out the parts again,
 * called when the window's size or the bar's visibility changes.
 */
#include "dialogs/VentanaProgreso.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QScreen>
#include <QVBoxLayout>
#include <algorithm>

#include "platform/ui/Estilo.h"

TFormProgreso* FormProgreso = nullptr;

namespace {
// Left alone by the skin of the import window.
void Etiquetar(QWidget* w) {
    w->setProperty("Tag", 9999);
}
}  // namespace

TFormProgreso::TFormProgreso(QWidget* parent)
    : QWidget(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
    setObjectName("FormProgreso");
    setWindowTitle(QStringLiteral("  Estado del Progreso"));
    setFixedSize(260, 123);

    PanelFondo = new QFrame(this);
    PanelFondo->setObjectName("PanelFondo");
    Etiquetar(PanelFondo);
    PanelFondo->setGeometry(0, 0, 260, 123);
    PanelFondo->setFrameStyle(QFrame::Box | QFrame::Plain);
    PanelFondo->setLineWidth(1);
    PanelFondo->setFont(estilo::FuentePixeles("Arial", 12));
    QPalette p = PanelFondo->palette();
    p.setColor(QPalette::Window, estilo::ColorPanel());
    PanelFondo->setPalette(p);
    PanelFondo->setAutoFillBackground(true);

    PanelProgreso = new QFrame(PanelFondo);
    PanelProgreso->setObjectName("PanelProgreso");
    PanelProgreso->setFrameStyle(QFrame::NoFrame);
    PanelProgreso->setGeometry(5, 5, 250, 55);

    LabelMensaje = new QLabel(QStringLiteral("Proceso de Actualización"), PanelProgreso);
    LabelMensaje->setObjectName("LabelMensaje");
    Etiquetar(LabelMensaje);
    LabelMensaje->setAlignment(Qt::AlignCenter);
    LabelMensaje->setTextFormat(Qt::PlainText);
    LabelMensaje->setWordWrap(true);
    auto* capa = new QVBoxLayout(PanelProgreso);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->addWidget(LabelMensaje);

    Barra = new QProgressBar(PanelFondo);
    Barra->setObjectName("QProgressBar");
    Etiquetar(Barra);
    Barra->setGeometry(8, 64, 231, 25);
    Barra->setOrientation(Qt::Horizontal);
    Barra->setAlignment(Qt::AlignCenter);
    Barra->setTextVisible(true);
    Barra->setFormat(QStringLiteral("%p%"));
    Barra->setStyleSheet(QStringLiteral(
        "QProgressBar { background: white; border: 1px solid rgb(0, 60, 116); border-radius: 0px;"
        " color: black; text-align: center; }"
        "QProgressBar::chunk { border-radius: 0px; background: qlineargradient(x1:0, y1:0, "
        "x2:0, y2:1, stop:0 rgb(245, 250, 253), stop:0.5 rgb(215, 233, 247), stop:1 rgb(185, "
        "210, 232)); }"));
    // Initial values only: SetMaximo replaces the maximum and FormShow the position.
    Barra->setRange(0, 5000);
    Barra->setValue(1000);
    Barra->installEventFilter(this);
}

// A maximum of 0 would turn the bar into Qt's busy indicator. A position beyond the new maximum
// would leave the bar reset, with no caption.
void TFormProgreso::SetMaximo(int maximo) {
    // Read first, because lowering the maximum below the position resets the bar. With position
    // 1000 and a new maximum of 300, the bar ends at 300.
    const int posicion = Barra->value();
    Barra->setMaximum(std::max(1, maximo));
    Barra->setValue(std::clamp(posicion, Barra->minimum(), Barra->maximum()));
}
int TFormProgreso::Maximo() const {
    return Barra->maximum();
}
void TFormProgreso::SetPosicion(int posicion) {
    Barra->setValue(posicion);
}
int TFormProgreso::Posicion() const {
    return Barra->value();
}
void TFormProgreso::Avanzar(int pasos) {
    // A reset bar reports one below its minimum, -1 here; counting from the minimum makes the
    // first step land on 1 instead of 0. Qt ignores a value beyond the maximum, so 5 steps from 98
    // of 100 leave the bar at 98.
    Barra->setValue(std::max(Barra->value(), Barra->minimum()) + pasos);
}
QString TFormProgreso::Porcentaje() const {
    return Barra->text();
}
void TFormProgreso::SetMensaje(const QString& texto) {
    LabelMensaje->setText(texto);
}

void TFormProgreso::Dimensionar(int ancho, int alto) {
    setFixedSize(ancho, alto);
    // A hidden window gets its resize event only when shown, so the parts are placed at once.
    Colocar();
}

void TFormProgreso::Colocar() {
    PanelFondo->setGeometry(rect());
    // Asks whether the bar would show along with the window, which also works while the window is
    // hidden. At 260 by 123 the message is 55 high with the bar and 113 without it.
    const int alto = Barra->isVisibleTo(this) ? 55 : height() - 10;
    PanelProgreso->setGeometry(5, 5, width() - 10, std::max(alto, 0));
    Barra->setGeometry(8, 64, std::max(width() - 29, 1), 25);
}

void TFormProgreso::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    Colocar();
}

bool TFormProgreso::eventFilter(QObject* watched, QEvent* event) {
    // These events also arrive while the window itself is hidden, so the layout follows each
    // change of the bar's visibility.
    if (watched == Barra &&
        (event->type() == QEvent::ShowToParent || event->type() == QEvent::HideToParent))
        Colocar();
    return QWidget::eventFilter(watched, event);
}

void TFormProgreso::FormShow() {
    Barra->setValue(0);
    Barra->setVisible(ConBarra);
    // Paints the window before the run goes on, since its work may keep the event loop waiting.
    // processEvents also handles user input, so AlCerrar may already be called from here.
    repaint();
    QCoreApplication::processEvents();
}

// Only passes on the wish to stop and hides nothing itself. It may run more than once, for Escape
// and again for a later close, so AlCerrar must bear repeated calls. The test is needed because
// calling an empty std::function throws.
void TFormProgreso::FormClose() {
    if (AlCerrar) AlCerrar();
}

void TFormProgreso::showEvent(QShowEvent* event) {
    if (!event->spontaneous()) {
        if (QScreen* pantalla = screen())
            move(pantalla->availableGeometry().center() - rect().center());
    }
    QWidget::showEvent(event);
    // A spontaneous show, such as a restore, must not set the bar back to 0 in the middle of a
    // run.
    if (!event->spontaneous()) FormShow();
}

void TFormProgreso::keyPressEvent(QKeyEvent* event) {
    // Escape stops the run, as closing the window does.
    if (event->key() == Qt::Key_Escape) {
        FormClose();
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

// Also runs when code calls close() on the visible window, so AlCerrar is called then too. The
// base class accepts the event, which lets the window hide.
void TFormProgreso::closeEvent(QCloseEvent* event) {
    FormClose();
    QWidget::closeEvent(event);
}
