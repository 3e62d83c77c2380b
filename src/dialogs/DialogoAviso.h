#pragma once

#include <QDialog>

class QFrame;
class QLabel;
class QPushButton;
class QTextEdit;

// The notice dialog every message reaches the user through (by way of MostrarAviso).
// Accepted is the "&Aceptar" result, Rejected the "&Cancelar" one (also Escape).
class TFormDialogoAviso : public QDialog {
    Q_OBJECT
  public:
    explicit TFormDialogoAviso(QWidget* parent = nullptr);

    // Set before showing: offers "&Cancelar" beside "&Aceptar".
    bool ConCancelar = false;
    // With ConCancelar: "&Cancelar" is the default button (Enter) and has the focus.
    bool CancelarPorDefecto = false;

    // Puts the message below two empty lines; a tab followed by a line feed breaks the line.
    void PonerMensaje(const QString& mensaje);

    QFrame* PanelFondo;
    QLabel* Imagen;
    QTextEdit* MemoMensaje;
    QFrame* PanelBotones;
    QPushButton* BotonAceptar;
    QPushButton* BotonCancelar;

    void FormShow();
    void FormKeyDown(QKeyEvent* event);
    void MemoMensajeEnter();
    // Grows the window so that the message needs no scrolling.
    void AjustarAlto();

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
};

// The dialog being shown, if any.
extern TFormDialogoAviso* FormDialogoAviso;

// Makes the notice dialog the receiver of MostrarAviso: it is shown modally and the notice
// returns true for "&Aceptar".
void InstalarDialogoAviso();
