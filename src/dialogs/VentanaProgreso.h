#pragma once

#include <QWidget>
#include <functional>

class QFrame;
class QLabel;
class QProgressBar;

// Modeless window of a long run. The creator sets the bar's maximum (SetMaximo) and shows it;
// the running work writes LabelMensaje, advances the bar one step per unit (Avanzar), and lets
// messages through. Showing it starts the bar at 0 and "0%"; closing it (or Escape) hides it and
// calls AlCerrar, with which the run stops after its current unit.
class TFormProgreso : public QWidget {
    Q_OBJECT
  public:
    explicit TFormProgreso(QWidget* parent = nullptr);

    QFrame* PanelFondo;
    QFrame* PanelProgreso;
    QLabel* LabelMensaje;
    QProgressBar* Barra;  // object name "QProgressBar"
    // Whether showing the window shows the bar; a run that only writes messages hides it.
    bool ConBarra = true;
    // The user closed the window: the run is to stop.
    std::function<void()> AlCerrar;

    void SetMaximo(int maximo);  // at least 1
    int Maximo() const;
    void SetPosicion(int posicion);
    int Posicion() const;
    void Avanzar(int pasos = 1);
    // The bar's caption: the position in per cent of the maximum.
    QString Porcentaje() const;
    void SetMensaje(const QString& texto);
    // Sizes the window; the message takes the room the bar leaves when it is hidden.
    void Dimensionar(int ancho, int alto);

    void FormShow();
    void FormClose();

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void Colocar();
};

// The progress window of the run in progress, if any.
extern TFormProgreso* FormProgreso;
