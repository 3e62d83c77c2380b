#pragma once

#include <QDialog>
#include <QTextCharFormat>
#include <vector>

class QLabel;
class QTextEdit;

// Quick help: a title and read-only rich text the caller fills line by line. The caller sets
// the captions, adds lines (Linea), with the attributes chosen before each (Color, Estilo),
// shows it modally and releases it. Escape closes it.
class TFormAyudaRapida : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAyudaRapida(QWidget* parent = nullptr);

    QLabel* PanelTitulo;
    QTextEdit* TextoAyuda;

    void SetTitulo(const QString& titulo);
    // Attributes of the lines added from now on.
    void Color(const QColor& color);
    void Estilo(bool negrita, bool subrayado);
    // Adds one line (an empty text adds an empty line).
    void Linea(const QString& texto);

    void FormKeyDown(QKeyEvent* event);

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

  private:
    QTextCharFormat formato_;
    bool primeraLinea_ = true;
};

// The quick-help window being shown, if any.
extern TFormAyudaRapida* FormAyudaRapida;

// One line of a quick help; a heading is written black, bold and underlined.
struct LineaAyuda {
    QString texto;
    bool encabezado = false;
};

// What the windows' help buttons do: the quick help with its captions and lines, shown
// modally and released.
void MostrarAyudaRapida(QWidget* padre, const QString& caption, const QString& titulo,
                        const std::vector<LineaAyuda>& lineas);
