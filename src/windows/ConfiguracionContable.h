#pragma once

#include <QDialog>

class QCheckBox;
class QFrame;
class QLabel;
class QPushButton;
class TDatos;
class TmqBoton;
class TmqDBEditLookup;

// The payroll posting settings kept in the company row: concepts of the four kinds of entry,
// paying bank accounts, payment entries and their grouping, the single salary account and the
// treatment of allowances.
class TFormConfiguracionContable : public QDialog {
    Q_OBJECT
  public:
    explicit TFormConfiguracionContable(QWidget* parent = nullptr);

    TDatos* Datos = nullptr;

    QFrame* Panel4;
    QLabel* fcLabel2;
    TmqBoton* mqBoton2;
    QLabel* Image1;

    QLabel* Label2;
    TmqDBEditLookup* mqDBEditLookupConcepto;
    QLabel* DBTextNombreConcepto;
    QCheckBox* CheckBoxDietasConIRPF;
    QCheckBox* CheckBoxCtaUnicaSN;
    QLabel* LabelCtaUnica640;
    TmqDBEditLookup* mqDBEditLookupCtaUnica640;

    QLabel* Label6;
    TmqDBEditLookup* mqDBEditLookupConceptoSS;
    QLabel* DBTextNombreConceptoSSocial;

    QCheckBox* CheckBoxGeneraPagoNomina;
    QLabel* LabelConceptoPNomina;
    TmqDBEditLookup* mqDBEditLookupPagoNomina;
    QLabel* DBTextPagoNomina;
    QLabel* LabelCtaBacoPN;
    TmqDBEditLookup* mqDBEditLookupCtaPagoNomina;
    QCheckBox* mqDBCheckBoxUnAsientoPagoNomina;

    QCheckBox* CheckBoxGenerarPagoSSocial;
    QLabel* LabelConceptoPSS;
    TmqDBEditLookup* mqDBEditLookupPagoSSocial;
    QLabel* DBTextNombrePagoSSocial;
    QLabel* LabelCtaBancoPSS;
    TmqDBEditLookup* mqDBEditLookupCtaBancoPagoSS;
    QCheckBox* mqDBCheckBoxUnAsientoPagoSSocial;

    QPushButton* BotonAceptar;
    QPushButton* BotonCancelar;

    void FormShow();
    void BotonAceptarClick();
    void CheckBoxGeneraPagoNominaClick();
    void CheckBoxGenerarPagoSSocialClick();
    void CheckBoxCtaUnicaSNClick();
    void mqBoton2Click();
    void mqDBEditLookupConceptoConfirmarCambios();
    void mqDBEditLookupConceptoSSConfirmarCambios();
    void mqDBEditLookupPagoNominaConfirmarCambios();
    void mqDBEditLookupPagoSSocialConfirmarCambios();
    void mqDBEditLookupCtaPagoNominaConfirmarCambios() {}
    void mqDBEditLookupCtaBancoPagoSSConfirmarCambios() {}

  protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void CrearBandaTitulo();
    void CrearNominas();
    void CrearSSocial();
    void CrearPagoNominas();
    void CrearPagoSSocial();
    void CrearBotones();
    // The name display, when the editor has one, shows the accepted code's name and is
    // cleared by a code that matches nothing.
    void ConfigurarEditor(TmqDBEditLookup* editor, bool conceptos, QLabel* etiqueta,
                          QLabel* visor = nullptr);
    void NombreConcepto(TmqDBEditLookup* editor, QLabel* display);
    // A set's controls, as its settings' columns (Conjuntos()) name them; null where it has
    // none.
    struct ControlesConjunto {
        TmqDBEditLookup* codigo;
        QLabel* nombre;
        TmqDBEditLookup* banco;
        QCheckBox* pago;
        QCheckBox* unAsiento;
    };
    ControlesConjunto ControlesDe(int conjunto) const;
};

// The settings window being shown, if any.
extern TFormConfiguracionContable* FormConfiguracionContable;
