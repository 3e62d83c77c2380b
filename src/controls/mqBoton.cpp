/*
 * Draws and runs a button with a caption, a strip of glyphs and several styles, which can stand
 * alone or stay down as one of a group. Mouse, keyboard and mnemonic follow the same order: the
 * down state changes first, then clicked is emitted and the linked action triggered. Setters of
 * the button's looks store a value and call Cambiado to repaint, after Ajustar where the size may
 * change. The action feeds its text, state and icon back through DesdeAccion. Painting goes in
 * layers, from background and border to glyph, text and focus frame.
 */
#include "controls/mqBoton.h"

#include <QAction>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QShortcutEvent>
#include <QStyleOptionFocusRect>
#include <cstdlib>

// Bits per pixel of the primary screen, or 32 when there is none. SetStyle asks it before it
// accepts a style other than bsNormal.
std::function<int()> TmqBoton::ProfundidadColor = [] {
    QScreen* s = QGuiApplication::primaryScreen();
    return s ? s->depth() : 32;
};

TmqBoton::TmqBoton(QWidget* parent) : QWidget(parent) {
    resize(100, 23);
    setFocusPolicy(Qt::NoFocus);
}

// A hidden button needs nothing here, since it is painted when shown.
void TmqBoton::Cambiado() {
    if (!isVisible()) return;
    // A transparent button is invalidated, an opaque one painted at once.
    if (transparent_)
        update();
    else
        repaint();
}

void TmqBoton::SetCaption(const QString& caption) {
    if (caption == caption_) return;
    caption_ = caption;
    TomarAtajo();
    Ajustar();
    Cambiado();
}

// Grabs the caption's mnemonic, so "&Guardar" answers to Alt+G. The old shortcut is released
// first, or it would go on firing after the caption changed; 0 means that none is held.
void TmqBoton::TomarAtajo() {
    if (atajo_ != 0) releaseShortcut(atajo_);
    atajo_ = 0;
    const QKeySequence tecla = QKeySequence::mnemonic(caption_);
    if (!tecla.isEmpty()) atajo_ = grabShortcut(tecla);
}

// With a tab stop the button takes focus from the Tab key but not from a mouse click.
void TmqBoton::SetTabStop(bool enTabulador) {
    setFocusPolicy(enTabulador ? Qt::TabFocus : Qt::NoFocus);
}

// A press and release in one step. Outside a group the button goes down and comes up again before
// clicked is emitted. In a group it stays down, or comes up if it was down and allowAllUp_ is set;
// clicked is emitted even when the state does not change.
void TmqBoton::Click() {
    if (!isEnabled()) return;
    if (groupIndex_ == 0 || !down_)
        SetDown(true);
    else if (allowAllUp_)
        SetDown(false);
    if (groupIndex_ == 0) SetDown(false);
    emit clicked();
    if (accion_) accion_->trigger();
}

bool TmqBoton::event(QEvent* event) {
    if (event->type() == QEvent::Shortcut &&
        static_cast<QShortcutEvent*>(event)->shortcutId() == atajo_ && atajo_ != 0) {
        if (isEnabled() && isVisible()) {
            if (TabStop()) setFocus(Qt::ShortcutFocusReason);
            Click();
        }
        // The button's own shortcut counts as handled even when it is disabled or hidden.
        return true;
    }
    return QWidget::event(event);
}

void TmqBoton::keyPressEvent(QKeyEvent* event) {
    const int tecla = event->key();
    // Auto-repeat is left out so that holding the key down clicks once.
    if ((tecla == Qt::Key_Space || tecla == Qt::Key_Return || tecla == Qt::Key_Enter) &&
        !event->isAutoRepeat() && event->modifiers() == Qt::NoModifier) {
        event->accept();
        Click();
        return;
    }
    QWidget::keyPressEvent(event);
}

void TmqBoton::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    update();
}

void TmqBoton::focusOutEvent(QFocusEvent* event) {
    QWidget::focusOutEvent(event);
    update();
}

void TmqBoton::SetAlignment(TAlignment a) {
    alignment_ = a;
    Cambiado();
}

void TmqBoton::SetLayout(TmqBotonLayout l) {
    layout_ = l;
    Cambiado();
}

void TmqBoton::SetStyle(TmqBotonStyle s) {
    // On screens of 8 bits or fewer the request is ignored and the former style stays.
    if (s != bsNormal && ProfundidadColor() <= 8) return;
    style_ = s;
    // The centring replaces the stored alignment, so it remains after a later change to another
    // style.
    if (s == bsModern) alignment_ = taCenter;
    Cambiado();
}

void TmqBoton::SetGlyph(const QImage& glyph) {
    glyph_ = glyph;
    // Any glyph set here counts as the caller's own; DesdeAccion sets the flag again after its
    // call.
    glyphDeAccion_ = false;
    // Cells are taken to be square: a 32x16 strip holds 2. SetNumGlyphs must come after SetGlyph
    // to give another count.
    numGlyphs_ = glyph_.isNull() || glyph_.height() == 0 ? 0 : glyph_.width() / glyph_.height();
    Cambiado();
}

void TmqBoton::SetNumGlyphs(int n) {
    numGlyphs_ = std::max(0, n);
    Cambiado();
}

// Keeps at most one button down per group, among direct children of the same parent. The others
// are released by writing down_ directly, which avoids recursion; neither clicked nor their
// actions are triggered.
void TmqBoton::SetDown(bool down) {
    if (down == down_) return;
    if (groupIndex_ != 0 && parentWidget()) {
        for (TmqBoton* otro : parentWidget()->findChildren<TmqBoton*>(Qt::FindDirectChildrenOnly))
            if (otro != this && otro->groupIndex_ == groupIndex_ && otro->down_) {
                otro->down_ = false;
                otro->Cambiado();
            }
    }
    down_ = down;
    Cambiado();
}

void TmqBoton::SetGroupIndex(int indice) {
    groupIndex_ = indice;
    Cambiado();
}

void TmqBoton::SetAllowAllUp(bool permitir) {
    allowAllUp_ = permitir;
    Cambiado();
}

void TmqBoton::SetFlat(bool plano) {
    flat_ = plano;
    Cambiado();
}

void TmqBoton::SetTransparent(bool transparente) {
    transparent_ = transparente;
    Cambiado();
}

void TmqBoton::SetColorWhenDown(const QColor& c) {
    colorWhenDown_ = c;
    Cambiado();
}

void TmqBoton::SetLightColor(const QColor& c) {
    lightColor_ = c;
    Cambiado();
}

void TmqBoton::SetShadowColor(const QColor& c) {
    shadowColor_ = c;
    Cambiado();
}

// Without a valid colour of its own the button takes its parent's background, read at each call,
// so it follows palette changes.
QColor TmqBoton::Color() const {
    if (color_.isValid()) return color_;
    return parentWidget() ? parentWidget()->palette().color(parentWidget()->backgroundRole())
                          : palette().color(QPalette::Button);
}

void TmqBoton::SetColor(const QColor& c) {
    color_ = c;
    Cambiado();
}

void TmqBoton::SetAutoSize(bool ajustar) {
    autoSize_ = ajustar;
    Ajustar();
    Cambiado();
}

void TmqBoton::SetWordWrap(bool partir) {
    wordWrap_ = partir;
    Ajustar();
    Cambiado();
}

// Fits the button to its caption when autoSize_ is set. With word wrap the current width is the
// limit for the lines; the height is never less than one line of the font, so an empty caption
// keeps it.
void TmqBoton::Ajustar() {
    if (!autoSize_) return;
    const QFontMetrics fm(font());
    int flags = Qt::TextExpandTabs | Qt::TextShowMnemonic | Qt::AlignLeft | Qt::AlignTop;
    QRect medida;
    if (wordWrap_)
        medida = fm.boundingRect(QRect(0, 0, std::max(1, width()), 10000), flags | Qt::TextWordWrap,
                                 caption_);
    else
        medida = fm.boundingRect(QRect(0, 0, 10000, 10000), flags, caption_);
    // Taken before the resize, because right-justified buttons keep their right edge: at x 50 with
    // width 100, a new width of 60 moves x to 90.
    const int derecha = x() + width();
    const QSize nuevo(medida.width(), std::max(medida.height(), fm.height()));
    if (alignment_ == taRightJustify)
        setGeometry(derecha - nuevo.width(), y(), nuevo.width(), nuevo.height());
    else
        resize(nuevo);
}

void TmqBoton::SetAction(QAction* accion) {
    if (accion_) disconnect(accion_, nullptr, this, nullptr);
    accion_ = accion;
    if (!accion) return;
    // Recorded before DesdeAccion runs, so an action that is already checked is not taken for a
    // change and does not press the button.
    accionMarcada_ = accion->isChecked();
    connect(accion, &QAction::changed, this, &TmqBoton::DesdeAccion);
    DesdeAccion();
}

// Runs on each change of the action, and once when it is linked. Values that the setters find
// unchanged cost no repaint.
void TmqBoton::DesdeAccion() {
    if (!accion_) return;
    QString texto = accion_->text();
    SetCaption(texto);
    setEnabled(accion_->isEnabled());
    setToolTip(accion_->toolTip());
    setVisible(accion_->isVisible());
    // The action's group is adopted only while the button has none; without the property the value
    // is 0.
    if (groupIndex_ == 0) groupIndex_ = accion_->property("GroupIndex").toInt();
    // Checked drives Down only for a group that may be all up, and only while they agree.
    const bool marcada = accion_->isChecked();
    if (marcada != accionMarcada_) {
        // After a click the button has moved before its action: down_ is true while accionMarcada_
        // is still false, so only the record is updated. A check made from elsewhere finds both
        // false and presses the button.
        if (groupIndex_ != 0 && allowAllUp_ && down_ == accionMarcada_) SetDown(marcada);
        accionMarcada_ = marcada;
    }
    // An icon may replace an earlier icon, but not a glyph given through SetGlyph.
    if ((glyph_.isNull() || glyphDeAccion_) && !accion_->icon().isNull()) {
        const QSize t(16, 16);
        QImage imagen(t, QImage::Format_ARGB32);
        // Fills what the icon leaves clear with one key colour, which GlifoMostrado removes when
        // it finds it in the bottom-left pixel.
        imagen.fill(QColor(255, 0, 255));
        QPainter p(&imagen);
        accion_->icon().paint(&p, imagen.rect());
        p.end();
        SetGlyph(imagen);
        // Must follow SetGlyph, which clears the flag.
        glyphDeAccion_ = true;
    }
}

// The state changes on the press, while clicked waits for the release.
void TmqBoton::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return QWidget::mousePressEvent(event);
    pulsado_ = true;
    if (groupIndex_ == 0 || !down_)
        SetDown(true);
    else if (allowAllUp_)
        SetDown(false);
}

void TmqBoton::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !pulsado_) return QWidget::mouseReleaseEvent(event);
    pulsado_ = false;
    // Comes up before clicked is emitted, so handlers see the button up. A release outside the
    // button emits nothing, but a grouped button keeps the state that the press gave it.
    if (groupIndex_ == 0) SetDown(false);
    if (rect().contains(event->position().toPoint())) {
        emit clicked();
        if (accion_) accion_->trigger();
    }
}

void TmqBoton::enterEvent(QEnterEvent* event) {
    // Hovering is what gives a flat button its border while it is up.
    hover_ = true;
    Cambiado();
    emit mouseEnter();
    QWidget::enterEvent(event);
}

void TmqBoton::leaveEvent(QEvent* event) {
    hover_ = false;
    Cambiado();
    emit mouseExit();
    QWidget::leaveEvent(event);
}

void TmqBoton::changeEvent(QEvent* event) {
    // A new font changes the caption's measure, so the size is settled before the repaint.
    if (event->type() == QEvent::FontChange) Ajustar();
    if (event->type() == QEvent::FontChange || event->type() == QEvent::EnabledChange ||
        event->type() == QEvent::PaletteChange)
        Cambiado();
    QWidget::changeEvent(event);
}

namespace {

// 32 bands from one colour to another, top to bottom.
void Degradado(QPainter& p, int izquierda, int derecha, int arriba, int abajo, const QColor& desde,
               const QColor& hasta) {
    if (abajo <= arriba) return;
    // One more than the truncated step, so neighbouring bands overlap and leave no gaps: over 40
    // pixels bands start 1 or 2 apart and are 2 high.
    const int alto = (abajo - arriba) / 31 + 1;
    for (int i = 0; i < 32; ++i) {
        const int y = arriba + (abajo - arriba) * i / 31;
        if (y >= abajo) break;
        const int h = std::min(alto, abajo - y);
        auto canal = [i](int a, int b) { return a + static_cast<int>((b - a) / 31.0 * i); };
        const QColor c(canal(desde.red(), hasta.red()), canal(desde.green(), hasta.green()),
                       canal(desde.blue(), hasta.blue()));
        p.fillRect(QRect(izquierda, y, derecha - izquierda, h), c);
    }
}

// Where the text and the glyph go inside the button; o is the offset of a pressed button.
struct Colocacion {
    int tx = 0, ty = 0, gx = 0, gy = 0;
};

// Glyph and text side by side, each centred vertically by itself, with a margin of 4 at the
// aligned edge. Centred with W 100, text 40 and glyph 16 wide and o 0, a left glyph goes at 22 and
// the text at 38.
Colocacion ColocarEnFila(TmqBotonLayout layout, TAlignment alineacion, int W, int H, int o,
                         QSize texto, QSize glifo) {
    const int tw = texto.width(), th = texto.height(), gw = glifo.width(), gh = glifo.height();
    Colocacion c;
    c.ty = o + (H - th) / 2;
    c.gy = o + (H - gh) / 2;
    if (layout == blGlyphLeft) {
        if (alineacion == taLeftJustify) {
            c.gx = o + 4;
            c.tx = o + 4 + gw;
        } else if (alineacion == taRightJustify) {
            c.tx = W - tw - 4 + o;
            c.gx = c.tx - gw;
        } else {
            c.gx = o + (W - tw - gw) / 2;
            c.tx = c.gx + gw;
        }
    } else {
        if (alineacion == taLeftJustify) {
            c.tx = o + 4;
            c.gx = o + tw + 4;
        } else if (alineacion == taRightJustify) {
            c.gx = W - gw - 4 + o;
            c.tx = W - tw - gw - 4 + o;
        } else {
            c.tx = o + (W - tw - gw) / 2;
            c.gx = c.tx + tw;
        }
    }
    return c;
}

// Glyph and text stacked as one block centred vertically, each aligned horizontally by itself.
// With H 50 and both 16 high, b is 9: the upper one starts at 9, the lower one at 25.
Colocacion ColocarEnColumna(TmqBotonLayout layout, TAlignment alineacion, int W, int H, int o,
                            QSize texto, QSize glifo) {
    const int tw = texto.width(), th = texto.height(), gw = glifo.width(), gh = glifo.height();
    Colocacion c;
    const int b = (H - th - gh) / 2;
    if (layout == blGlyphTop) {
        c.gy = o + b;
        c.ty = o + b + gh;
    } else {
        c.ty = o + b;
        c.gy = o + b + th;
    }
    if (alineacion == taLeftJustify) {
        c.tx = c.gx = o + 4;
    } else if (alineacion == taRightJustify) {
        c.tx = W - tw - 4 + o;
        c.gx = W - gw - 4 + o;
    } else {
        c.tx = o + (W - tw) / 2;
        c.gx = o + (W - gw) / 2;
    }
    return c;
}

}  // namespace

QColor TmqBoton::ColorInactivo(const QColor& cara) const {
    // Grey, unless what lies behind the caption is grey itself: then a lighter or darker grey,
    // so that a disabled button is seen disabled, not gone.
    const QWidget* padre = parentWidget();
    const QColor fondo =
        transparent_ && padre ? padre->palette().color(padre->backgroundRole()) : cara;
    const QColor gris(128, 128, 128);
    // A background of lightness 192 is 64 away and keeps the plain grey. At 150 the text turns to
    // 200, at 170 to 64.
    if (std::abs(fondo.lightness() - gris.lightness()) >= 48) return gris;
    return fondo.lightness() < 160 ? QColor(200, 200, 200) : QColor(64, 64, 64);
}

void TmqBoton::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const int W = width(), H = height();
    // Only these two styles shift their contents by a pixel when pressed.
    const int o = down_ && (style_ == bsNormal || style_ == bsModern) ? 1 : 0;
    const QColor cara = down_ && colorWhenDown_.isValid() ? colorWhenDown_ : Color();
    PintarFondo(p, o, cara);
    PintarBorde(p, cara);

    QFont fuente = font();
    // Bold must be chosen before the text is measured, since it changes the width used for
    // placing.
    if (down_ && style_ == bsEncarta) fuente.setBold(true);
    p.setFont(fuente);
    const QString texto = TextoMostrado();
    const QFontMetrics fm(fuente);
    const QSize tamanoTexto(fm.size(Qt::TextSingleLine | Qt::TextShowMnemonic, texto).width(),
                            fm.height());
    // A count of 0 gives width 0, which avoids the division and skips the drawing below.
    const QSize tamanoGlifo(numGlyphs_ > 0 ? glyph_.width() / numGlyphs_ : 0,
                            glyph_.isNull() ? 0 : glyph_.height());
    const Colocacion c =
        layout_ == blGlyphLeft || layout_ == blGlyphRight
            ? ColocarEnFila(layout_, alignment_, W, H, o, tamanoTexto, tamanoGlifo)
            : ColocarEnColumna(layout_, alignment_, W, H, o, tamanoTexto, tamanoGlifo);

    if (tamanoGlifo.width() > 0 && tamanoGlifo.height() > 0)
        p.drawImage(c.gx, c.gy, GlifoMostrado(tamanoGlifo));
    if (!texto.isEmpty()) {
        // Keeps long text off the outer one-pixel border. The clip stays on afterwards, so
        // PintarFoco has to lift it.
        p.setClipRect(QRect(1, 1, W - 2, H - 2));
        p.setPen(isEnabled() ? palette().color(QPalette::WindowText) : ColorInactivo(cara));
        p.drawText(QRect(c.tx, c.ty, tamanoTexto.width() + 1, tamanoTexto.height()),
                   Qt::AlignLeft | Qt::AlignTop | Qt::TextExpandTabs | Qt::TextShowMnemonic, texto);
    }
    if (hasFocus()) PintarFoco(p, cara);
}

void TmqBoton::PintarFondo(QPainter& p, int o, const QColor& cara) {
    if (transparent_) return;
    const int W = width(), H = height();
    if (style_ == bsModern) {
        // The face colour lies a quarter of the way down and fades to the light colour on both
        // sides; a press moves that line one pixel lower.
        Degradado(p, 2, W - 2, 2, H / 4 + o, lightColor_, cara);
        Degradado(p, 2, W - 2, H / 4 + o, H - 1, cara, lightColor_);
    } else {
        p.fillRect(rect(), cara);
    }
}

void TmqBoton::PintarBorde(QPainter& p, const QColor& cara) {
    const int W = width(), H = height();
    p.setBrush(Qt::NoBrush);
    if (style_ == bsModern) {
        p.setPen(down_ ? shadowColor_ : cara);
        p.drawRect(1, 1, W - 3, H - 3);
        p.setPen(shadowColor_);
        p.setRenderHint(QPainter::Antialiasing, false);
        p.drawRoundedRect(QRect(0, 0, W - 1, H - 1), 3, 3);
    } else if (isEnabled() && (!flat_ || hover_ || down_)) {
        // Light above and left, shadow below and right look raised; swapping them when down looks
        // sunken.
        const QColor luz = down_ ? shadowColor_ : lightColor_;
        const QColor sombra = down_ ? lightColor_ : shadowColor_;
        p.setPen(luz);
        p.drawLine(0, 0, W - 1, 0);
        p.drawLine(0, 0, 0, H - 1);
        p.setPen(sombra);
        p.drawLine(W - 1, 0, W - 1, H - 1);
        p.drawLine(0, H - 1, W - 1, H - 1);
    }
}

// Adds a blank as the gap between glyph and caption, which counts in the measured width. With an
// empty caption only the blank would remain, so it is cleared and the glyph is placed alone.
QString TmqBoton::TextoMostrado() const {
    QString texto = caption_;
    if (!glyph_.isNull())
        texto = layout_ == blGlyphLeft ? QLatin1Char(' ') + caption_ : caption_ + QLatin1Char(' ');
    if (texto == QLatin1String(" ")) texto.clear();
    return texto;
}

QImage TmqBoton::GlifoMostrado(QSize tamano) const {
    const int gw = tamano.width(), gh = tamano.height();
    // The second cell is the disabled picture; a strip with a single cell shows the first in both
    // states.
    const int celda = !isEnabled() && numGlyphs_ > 1 ? 1 : 0;
    // The conversion guarantees 32-bit pixels, which the cast of scanLine below relies on.
    QImage imagen = glyph_.copy(celda * gw, 0, gw, gh).convertToFormat(QImage::Format_ARGB32);
    // The bottom-left pixel of the strip is the transparent colour.
    const QRgb fondo = glyph_.pixel(0, glyph_.height() - 1);
    for (int y = 0; y < imagen.height(); ++y) {
        auto* linea = reinterpret_cast<QRgb*>(imagen.scanLine(y));
        // Alpha is ignored in the comparison, and matching pixels become fully transparent
        // wherever they lie in the picture.
        for (int x = 0; x < imagen.width(); ++x)
            if ((linea[x] & 0xFFFFFF) == (fondo & 0xFFFFFF)) linea[x] = 0;
    }
    return imagen;
}

void TmqBoton::PintarFoco(QPainter& p, const QColor& cara) {
    p.setClipping(false);
    QStyleOptionFocusRect foco;
    foco.initFrom(this);
    // Set after initFrom, which fills in the whole widget's rectangle.
    foco.rect = rect().adjusted(3, 3, -3, -3);
    foco.backgroundColor = cara;
    style()->drawPrimitive(QStyle::PE_FrameFocusRect, &foco, &p, this);
}
