#pragma once

#include <QColor>
#include <QImage>
#include <QPointer>
#include <QWidget>
#include <functional>

class QAction;
class QPainter;

enum TAlignment { taLeftJustify, taRightJustify, taCenter };
enum TmqBotonLayout { blGlyphLeft, blGlyphRight, blGlyphTop, blGlyphBottom };
enum TmqBotonStyle { bsNormal, bsEncarta, bsModern };

// Self-painted push button. Created 100 x 23. A button with a GroupIndex latches: pressing one
// releases the others of its parent with the same index. Glyph is a strip of equal images, the
// first drawn when enabled, the second when disabled.
// Keyboard: a letter marked with "&" in the caption is drawn underlined and Alt with it clicks
// the button ("&&" shows a plain "&"); with TabStop the button is reached with Tab, and Space or
// Enter click it. A disabled button answers neither.
// Signals: clicked (mouse released over it, or a click from the keyboard), mouseEnter,
// mouseExit.
class TmqBoton : public QWidget {
    Q_OBJECT
  public:
    explicit TmqBoton(QWidget* parent = nullptr);

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);
    TAlignment Alignment() const { return alignment_; }
    void SetAlignment(TAlignment a);
    TmqBotonLayout Layout() const { return layout_; }
    void SetLayout(TmqBotonLayout l);
    TmqBotonStyle Style() const { return style_; }
    // Only bsNormal on screens of 8 bits per pixel or fewer; bsModern centres the text.
    void SetStyle(TmqBotonStyle s);
    const QImage& Glyph() const { return glyph_; }
    // Copies the picture; NumGlyphs becomes its width divided by its height.
    void SetGlyph(const QImage& glyph);
    int NumGlyphs() const { return numGlyphs_; }
    void SetNumGlyphs(int n);
    bool Down() const { return down_; }
    void SetDown(bool down);
    int GroupIndex() const { return groupIndex_; }
    void SetGroupIndex(int indice);
    bool AllowAllUp() const { return allowAllUp_; }
    void SetAllowAllUp(bool permitir);
    bool Flat() const { return flat_; }
    void SetFlat(bool plano);
    bool Transparent() const { return transparent_; }
    void SetTransparent(bool transparente);
    // Invalid: no colour.
    QColor ColorWhenDown() const { return colorWhenDown_; }
    void SetColorWhenDown(const QColor& c);
    QColor LightColor() const { return lightColor_; }
    void SetLightColor(const QColor& c);
    QColor ShadowColor() const { return shadowColor_; }
    void SetShadowColor(const QColor& c);
    // Invalid: the parent's colour.
    QColor Color() const;
    void SetColor(const QColor& c);
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool ajustar);
    bool WordWrap() const { return wordWrap_; }
    void SetWordWrap(bool partir);
    void SetHint(const QString& hint) { setToolTip(hint); }
    // In the tab order (Tab only: a mouse click leaves the focus where it is).
    bool TabStop() const { return focusPolicy() != Qt::NoFocus; }
    void SetTabStop(bool enTabulador);
    // What a click with the mouse does: the button's state, clicked and the action.
    void Click();

    // Caption, enabled state, hint, visibility, checked state and image follow the action;
    // a click triggers it. The action's "GroupIndex" property gives the group.
    void SetAction(QAction* accion);
    QAction* Action() const { return accion_; }

    bool MouseInControl() const { return hover_; }

    // Bits per pixel of the screen; replaceable for tests.
    static std::function<int()> ProfundidadColor;

  signals:
    void clicked();
    void mouseEnter();
    void mouseExit();

  protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;

  private:
    void Cambiado();
    void Ajustar();
    void DesdeAccion();
    void TomarAtajo();
    void PintarFondo(QPainter& p, int o, const QColor& cara);
    void PintarBorde(QPainter& p, const QColor& cara);
    QString TextoMostrado() const;
    QImage GlifoMostrado(QSize tamano) const;
    void PintarFoco(QPainter& p, const QColor& cara);

    QString caption_;
    TAlignment alignment_ = taLeftJustify;
    TmqBotonLayout layout_ = blGlyphLeft;
    TmqBotonStyle style_ = bsNormal;
    QImage glyph_;
    int numGlyphs_ = 0;
    bool down_ = false;
    int groupIndex_ = 0;
    bool allowAllUp_ = false;
    bool flat_ = false;
    // The caption's colour when disabled, seen against what lies behind it.
    QColor ColorInactivo(const QColor& cara) const;
    bool transparent_ = false;

    QColor colorWhenDown_;
    QColor lightColor_{Qt::white};
    QColor shadowColor_{Qt::black};
    QColor color_;
    bool autoSize_ = false;
    bool wordWrap_ = false;
    bool hover_ = false;
    bool pulsado_ = false;
    QPointer<QAction> accion_;
    bool accionMarcada_ = false;
    bool glyphDeAccion_ = false;
    int atajo_ = 0;  // id of the Alt+letter shortcut, 0 when the caption marks no letter
};
