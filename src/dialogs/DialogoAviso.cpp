/*
 * Shows notices in a modal dialog that grows to fit its message. InstalarDialogoAviso registers a
 * receiver that builds one dialog per notice, sets its two flags and its text, and turns the
 * result of exec into true or false. Showing the dialog runs FormShow, which arranges the buttons
 * and calls AjustarAlto, so flags and text must be in place before exec. The focus is kept on a
 * button, and the event filter sends the scrolling keys from there to the message.
 */
#include "dialogs/DialogoAviso.h"

#include <QApplication>
#include <QFontMetrics>
#include <QFrame>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QScreen>
#include <QScrollBar>
#include <QStyle>
#include <QTextDocument>
#include <QTextEdit>
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>

#include "platform/Avisos.h"
#include "platform/ui/Estilo.h"

TFormDialogoAviso* FormDialogoAviso = nullptr;

namespace {
// The smallest window size; AjustarAlto only adds to it. The memo's smallest size, 416 by 177, is
// written out wherever it is needed.
constexpr int kAncho = 469;
constexpr int kAlto = 232;
constexpr int kBorde = 5;
constexpr int kAltoBotones = 41;

// Sets both roles because frames paint with Window and the text area with Base, so the memo blends
// into the panel.
void Colorear(QWidget* w) {
    QPalette p = w->palette();
    p.setColor(QPalette::Window, estilo::ColorPanel());
    p.setColor(QPalette::Base, estilo::ColorPanel());
    w->setPalette(p);
    w->setAutoFillBackground(true);
}
}  // namespace

TFormDialogoAviso::TFormDialogoAviso(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint) {
    setObjectName("FormDialogoAviso");
    setWindowTitle(QStringLiteral("Aviso"));
    setFixedSize(kAncho, kAlto);

    PanelFondo = new QFrame(this);
    PanelFondo->setObjectName("PanelFondo");
    PanelFondo->setGeometry(0, 0, kAncho, kAlto);
    PanelFondo->setFrameStyle(QFrame::Panel | QFrame::Sunken);
    Colorear(PanelFondo);

    Imagen = new QLabel(PanelFondo);
    Imagen->setObjectName("Imagen");
    Imagen->setGeometry(14, 15, 32, 33);
    Imagen->setPixmap(style()->standardIcon(QStyle::SP_MessageBoxInformation).pixmap(32, 32));

    const int altoArriba = kAlto - kBorde - kAltoBotones;
    MemoMensaje = new QTextEdit(PanelFondo);
    MemoMensaje->setObjectName("MemoMensaje");
    // With the constants above, altoArriba is 232 - 5 - 41 = 186, so the memo starts at x = 469 -
    // 5 - 416 - 2 = 46, where the icon ends, and at y = 9 / 2 + 2 = 6 in integer division.
    MemoMensaje->setGeometry(kAncho - kBorde - 416 - 2, (altoArriba - 177) / 2 + 2, 416, 177);
    MemoMensaje->setReadOnly(true);
    MemoMensaje->setFrameStyle(QFrame::NoFrame);
    MemoMensaje->setFont(estilo::FuentePixeles("Tahoma", 12));
    MemoMensaje->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    Colorear(MemoMensaje);
    Colorear(MemoMensaje->viewport());
    MemoMensaje->installEventFilter(this);
    // Focus events arrive at the memo itself but mouse presses at its viewport, so both need the
    // filter.
    MemoMensaje->viewport()->installEventFilter(this);

    PanelBotones = new QFrame(PanelFondo);
    PanelBotones->setObjectName("PanelBotones");
    PanelBotones->setGeometry(kBorde, altoArriba, kAncho - 2 * kBorde, kAltoBotones);
    Colorear(PanelBotones);

    BotonAceptar = new QPushButton(QStringLiteral("&Aceptar"), PanelBotones);
    BotonAceptar->setObjectName("BotonAceptar");
    BotonAceptar->setGeometry(265, 8, 80, 25);
    BotonAceptar->setDefault(true);
    connect(BotonAceptar, &QPushButton::clicked, this, &QDialog::accept);

    BotonCancelar = new QPushButton(QStringLiteral("&Cancelar"), PanelBotones);
    BotonCancelar->setObjectName("BotonCancelar");
    BotonCancelar->setGeometry(361, 8, 86, 25);
    BotonCancelar->hide();
    connect(BotonCancelar, &QPushButton::clicked, this, &QDialog::reject);
    BotonAceptar->installEventFilter(this);
    BotonCancelar->installEventFilter(this);
}

void TFormDialogoAviso::PonerMensaje(const QString& mensaje) {
    QString texto = mensaje;
    texto.replace(QStringLiteral("\t\n"), QStringLiteral("\n"));
    // Set as plain text, so markup characters in a message appear as written.
    MemoMensaje->setPlainText(QStringLiteral("\n\n") + texto);
}

void TFormDialogoAviso::FormShow() {
    BotonCancelar->setVisible(ConCancelar);
    // Alone, the accept button moves right to about the place the cancel button would take.
    BotonAceptar->move(ConCancelar ? 265 : 363, BotonAceptar->y());
    const bool cancelar = ConCancelar && CancelarPorDefecto;
    BotonAceptar->setDefault(!cancelar);
    BotonCancelar->setDefault(cancelar);
    // An auto-default button becomes the default one when it gets the focus; switching that off
    // keeps "&Cancelar" the default while it is the chosen one.
    BotonAceptar->setAutoDefault(!cancelar);
    AjustarAlto();
}

void TFormDialogoAviso::AjustarAlto() {
    // Every line of the message is seen whole, unwrapped, and without scrolling, as far as the
    // screen allows.
    QTextDocument* doc = MemoMensaje->document();
    const QRect pantalla = screen() ? screen()->availableGeometry() : QRect(0, 0, 1024, 768);
    const int marco = 2 * MemoMensaje->frameWidth() + 2 * static_cast<int>(doc->documentMargin());
    const int barra = MemoMensaje->style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    // Leaves 80 pixels of the screen's width free: on 1024 the memo may reach 1024 - 80 - 53 =
    // 891. The lower bound of 416 keeps the limits of the clamp below in order on a narrow screen.
    const int anchoMaximo = std::max(416, pantalla.width() - 80 - (kAncho - 416));
    // The widest line, measured in the memo's font.
    const QFontMetrics fm(MemoMensaje->font());
    int masAncha = 0;
    for (const QString& linea : MemoMensaje->toPlainText().split(QLatin1Char('\n')))
        masAncha = std::max(masAncha, fm.horizontalAdvance(linea));
    const int ideal = masAncha + marco + 6;
    int anchoMemo = std::clamp(ideal, 416, anchoMaximo);
    // The document's height depends on its text width, so the width must be set before the height
    // is read.
    doc->setTextWidth(anchoMemo - 2 * MemoMensaje->frameWidth());
    int necesita =
        static_cast<int>(std::ceil(doc->size().height())) + 2 * MemoMensaje->frameWidth() + 4;
    // Leaves 60 pixels of the screen's height free. On a height of 768 the window may reach 708,
    // which lets the memo grow by 476.
    const int maximo = pantalla.height() - 60;
    if (necesita - 177 > maximo - kAlto) {
        // It scrolls: the bar gets room of its own beside the text.
        anchoMemo = std::clamp(ideal + barra, 416, anchoMaximo);
        // The narrower text may wrap into more lines, so the height is measured again below.
        doc->setTextWidth(anchoMemo - 2 * MemoMensaje->frameWidth() - barra);
        necesita =
            static_cast<int>(std::ceil(doc->size().height())) + 2 * MemoMensaje->frameWidth() + 4;
    }
    // The inner max keeps the upper limit from falling below 0 on a screen less than 292 high. A
    // text that needs 300 gives 123 extra, and a window 355 high.
    const int extra = std::clamp(necesita - 177, 0, std::max(0, maximo - kAlto));
    const int alto = kAlto + extra, ancho = kAncho + anchoMemo - 416;
    setFixedSize(ancho, alto);
    PanelFondo->setGeometry(0, 0, ancho, alto);
    const int altoArriba = alto - kBorde - kAltoBotones;
    // The top is worked out from kAlto, not from the new height, so the memo stays at y = 6 and
    // grows downwards only.
    MemoMensaje->setGeometry(ancho - kBorde - anchoMemo - 2,
                             (kAlto - kBorde - kAltoBotones - 177) / 2 + 2, anchoMemo, 177 + extra);
    PanelBotones->setGeometry(kBorde, altoArriba, ancho - 2 * kBorde, kAltoBotones);
    // Buttons keep their distance from the right edge. A memo 600 wide makes the window 653 and
    // the shift 184, which puts the cancel button at 545. The shift is added to fixed positions,
    // so a repeated call does not push them further.
    const int derecha = ancho - kAncho;
    BotonAceptar->move((ConCancelar ? 265 : 363) + derecha, BotonAceptar->y());
    BotonCancelar->move(361 + derecha, BotonCancelar->y());
}

void TFormDialogoAviso::FormKeyDown(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        reject();
    }
}

// Hands the focus on to the default button, so the message never keeps it and Enter and the
// scrolling keys go on working. While the button is not on screen nothing happens.
void TFormDialogoAviso::MemoMensajeEnter() {
    QPushButton* boton = ConCancelar && CancelarPorDefecto ? BotonCancelar : BotonAceptar;
    if (boton->isVisible()) boton->setFocus(Qt::OtherFocusReason);
}

void TFormDialogoAviso::showEvent(QShowEvent* event) {
    // Must come before the centring, which uses the size FormShow sets.
    FormShow();
    if (QScreen* pantalla = screen())
        move(pantalla->availableGeometry().center() - rect().center());
    QDialog::showEvent(event);
    (ConCancelar && CancelarPorDefecto ? BotonCancelar : BotonAceptar)
        ->setFocus(Qt::OtherFocusReason);
}

void TFormDialogoAviso::keyPressEvent(QKeyEvent* event) {
    if (event->key() == Qt::Key_Escape)
        FormKeyDown(event);
    else
        QDialog::keyPressEvent(event);
}

// The scrolling keys are consumed with true, since a button would otherwise use the arrows to move
// the focus. Focus and mouse events are only observed and go on to the base class.
bool TFormDialogoAviso::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        (watched == BotonAceptar || watched == BotonCancelar)) {
        // The focus rests on a button: the arrows and page keys scroll the message.
        QScrollBar* barra = MemoMensaje->verticalScrollBar();
        switch (static_cast<QKeyEvent*>(event)->key()) {
            case Qt::Key_Up:
                barra->triggerAction(QAbstractSlider::SliderSingleStepSub);
                return true;
            case Qt::Key_Down:
                barra->triggerAction(QAbstractSlider::SliderSingleStepAdd);
                return true;
            case Qt::Key_PageUp:
                barra->triggerAction(QAbstractSlider::SliderPageStepSub);
                return true;
            case Qt::Key_PageDown:
                barra->triggerAction(QAbstractSlider::SliderPageStepAdd);
                return true;
            default:
                break;
        }
    }
    if (event->type() == QEvent::FocusIn && watched == MemoMensaje) MemoMensajeEnter();
    if (event->type() == QEvent::MouseButtonPress && watched == MemoMensaje->viewport())
        MemoMensajeEnter();
    return QDialog::eventFilter(watched, event);
}

void InstalarDialogoAviso() {
    InstalarReceptorAvisos([](const std::string& mensaje, bool conCancelar) {
        // Without a QApplication no widget can be created: the notice goes to the error output and
        // counts as accepted.
        if (!qobject_cast<QApplication*>(QCoreApplication::instance())) {
            std::fprintf(stderr, "Aviso: %s\n", mensaje.c_str());
            return true;
        }
        // Created before referencia, so it is destroyed after the global pointer has been put
        // back.
        auto dialogo = std::make_unique<TFormDialogoAviso>();
        // The reference goes back to the one before, also when the dialog throws.
        struct Referencia {
            // Read before the assignment below; a notice raised while another is open thus gives
            // the pointer back to the outer dialog.
            TFormDialogoAviso* anterior = FormDialogoAviso;
            ~Referencia() { FormDialogoAviso = anterior; }
        } referencia;
        FormDialogoAviso = dialogo.get();
        dialogo->ConCancelar = conCancelar;
        dialogo->CancelarPorDefecto = BotonPorDefectoDelAviso() == BotonAviso::Cancelar;
        dialogo->PonerMensaje(QString::fromUtf8(mensaje));
        // Escape or closing the window gives false, even when only "&Aceptar" is offered.
        return dialogo->exec() == QDialog::Accepted;
    });
}
