#pragma once

#include <QColor>
#include <QDate>
#include <QLineEdit>
#include <QPalette>
#include <QPointer>
#include <functional>
#include <optional>
#include <string>

#include "controls/EnlaceCampo.h"
#include "platform/data/DataSet.h"

class QCalendarWidget;
class QFrame;
class QLabel;
class QToolButton;
class TmqDBDateTimePicker;

using TmqPickerKeyDownEvent =
    std::function<void(TmqDBDateTimePicker& picker, int& key, Qt::KeyboardModifiers mods)>;

// Date editor that can be empty. The date is typed as day, month and year ("31/03/2026",
// "31-3-26", "310326", "31032026") and taken when the picker is left or Enter is pressed; a text
// that is no date is refused with a message and the previous date stays. Two-digit years fall in
// the hundred years that start at Epoch. Enter and Down move the focus to the next control, Up
// to the previous one, Tab leaves; F3 or the arrow opens the calendar. While it has the focus,
// with Etiqueta set, the labels Etiqueta1 and Etiqueta2 turn red and bold. Optionally bound to a
// date field of a data source.
class TmqDBDateTimePicker : public QLineEdit {
    Q_OBJECT
  public:
    explicit TmqDBDateTimePicker(QWidget* parent = nullptr);
    ~TmqDBDateTimePicker() override;

    bool EnterToTab = true;
    bool Etiqueta = false;
    QPointer<QLabel> Etiqueta1;
    QPointer<QLabel> Etiqueta2;
    int Epoch = 2000;
    TmqPickerKeyDownEvent OnKeyDown;

    bool Vacio() const { return !fecha_.isValid(); }
    void Limpiar() { SetFecha(QDate()); }
    // Null date when empty. A text typed and not yet taken does not count until it is.
    QDate Fecha() const { return fecha_; }
    void SetFecha(const QDate& fecha);
    // Takes the typed text now, as leaving the picker does; false, after the message, when the
    // text is no date. True when nothing was typed.
    bool ComprobarTexto();
    void AbrirCalendario();
    QCalendarWidget* calendarWidget() const { return calendario_; }
    QToolButton* Boton() const { return boton_; }

    // The date of a typed text: a null date for an empty text, nothing when it is no date.
    static std::optional<QDate> LeerFecha(const QString& texto, int epoch);

    void SetDataSource(platform::data::DataSource* ds);
    platform::data::DataSource* GetDataSource() const { return enlace_.GetDataSource(); }
    void SetDataField(const std::string& campo);
    const std::string& DataField() const { return enlace_.DataField(); }

  signals:
    // The date held changed: typed, chosen in the calendar or set by the program.
    void dateChanged(const QDate& fecha);

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

  private:
    void MostrarFecha();
    void Elegida(const QDate& fecha);
    // Takes the typed text; a text that is no date is refused with the message and the
    // previous date shown again.
    bool Tomar(bool avisarDespues);
    void LeerCampo();
    void EscribirCampo();
    platform::data::Field* Campo() const { return enlace_.Campo(); }

    QDate fecha_;
    bool tecleado_ = false;  // the text was edited since the date was last taken
    QToolButton* boton_ = nullptr;
    QFrame* emergente_ = nullptr;
    QCalendarWidget* calendario_ = nullptr;
    QPalette paletaEtiqueta1_, paletaEtiqueta2_;
    TEnlaceCampo enlace_;
    bool leyendo_ = false;
};
