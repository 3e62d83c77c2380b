#pragma once

#include <QDialog>
#include <functional>
#include <optional>
#include <string>

#include "mail/AjustesCorreo.h"

class QComboBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;
class QTableWidget;

// How the e-mail windows ask for the password when the desktop has no keyring; nothing:
// cancelled.
using PedirClaveCorreo = std::function<std::optional<std::string>(const QString& pregunta)>;
PedirClaveCorreo PedirClaveEnDialogo(QWidget* padre);

// The mail settings: server, port, security, user and password, sender. "Probar" logs in and
// sends nothing; "Guardar" keeps the settings in the user's folder and the password in the
// keyring. Escape leaves without saving.
class TFormAjustesCorreo : public QDialog {
    Q_OBJECT
  public:
    explicit TFormAjustesCorreo(QWidget* parent = nullptr);

    QLineEdit* EditServidor;
    QSpinBox* SpinBoxPuerto;
    QComboBox* ComboBoxSeguridad;
    QLineEdit* EditUsuario;
    QLineEdit* EditClave;
    QLineEdit* EditNombre;
    QLineEdit* EditDireccion;
    QLineEdit* EditCertificado;
    QLabel* LabelResultado;
    QPushButton* SpeedButtonProbar;
    QPushButton* SpeedButtonGuardar;
    QPushButton* SpeedButtonCancelar;

    correo::Ajustes Ajustes() const;
    void SpeedButtonProbarClick();
    void SpeedButtonGuardarClick();
    PedirClaveCorreo PedirClave;

  private:
    void ActualizarEstado();
    // The password typed, else the keyring's, else asked; nothing when cancelled.
    std::optional<std::string> Clave();
};

// The address book: name, address and company; the row chosen gives its address.
class TFormLibreta : public QDialog {
    Q_OBJECT
  public:
    explicit TFormLibreta(QWidget* parent = nullptr);

    QLineEdit* EditBuscar;
    QTableWidget* TablaContactos;
    QPushButton* SpeedButtonElegir;
    QPushButton* SpeedButtonNuevo;
    QPushButton* SpeedButtonBorrar;
    QPushButton* SpeedButtonCerrar;

    // The address of the row chosen with "Elegir", Enter or a double click.
    const QString& Elegida() const { return elegida_; }
    std::vector<correo::Contacto> Contactos() const;

  protected:
    void done(int r) override;
    bool eventFilter(QObject* o, QEvent* e) override;

  private:
    void Filtrar(const QString& texto);
    void Elegir();
    QString elegida_;
};

// The message: to, cc, subject, body and the PDF attached. Addresses are checked as typed;
// "Enviar" can be pressed once every address is valid and the mail settings exist.
class TFormCorreo : public QDialog {
    Q_OBJECT
  public:
    TFormCorreo(const QString& adjunto, const QString& asunto, QWidget* parent = nullptr);

    QLineEdit* EditPara;
    QLineEdit* EditCc;
    QLineEdit* EditAsunto;
    QPlainTextEdit* MemoCuerpo;
    QLabel* LabelAdjunto;
    QLabel* LabelAviso;
    QPushButton* SpeedButtonEnviar;
    QPushButton* SpeedButtonLibreta;
    QPushButton* SpeedButtonAjustes;
    QPushButton* SpeedButtonCancelar;

    void SpeedButtonEnviarClick();
    void SpeedButtonLibretaClick();
    void SpeedButtonAjustesClick();
    // What the last sending said; sent or why not.
    const correo::Resultado& Ultimo() const { return ultimo_; }

    PedirClaveCorreo PedirClave;
    // Opens a window modally; tests answer it instead.
    std::function<int(QDialog&)> Mostrar = [](QDialog& d) { return d.exec(); };

  private:
    void ActualizarEstado();
    QString adjunto_;
    correo::Resultado ultimo_;
};
