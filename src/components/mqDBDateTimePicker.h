#pragma once

#include <QColor>
#include <QDateEdit>
#include <QPointer>
#include <functional>
#include <string>

#include "components/EnlaceCampo.h"
#include "platform/data/DataSet.h"

class QLabel;
class TmqDBDateTimePicker;

using TmqPickerKeyDownEvent =
    std::function<void(TmqDBDateTimePicker& picker, int& key, Qt::KeyboardModifiers mods)>;

// Date editor that can be empty. Enter and Down move the focus to the next control, Up to the
// previous one, F3 opens the calendar. While it has the focus, with Etiqueta set, the labels
// Etiqueta1 and Etiqueta2 turn red and bold. Two-digit years typed by the user fall in the
// hundred years from Epoch. Optionally bound to a date field of a data source.
class TmqDBDateTimePicker : public QDateEdit {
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

    bool Vacio() const;
    void Limpiar();
    // Null date when empty.
    QDate Fecha() const;
    void SetFecha(const QDate& fecha);
    void AbrirCalendario();

    void SetDataSource(platform::data::DataSource* ds);
    platform::data::DataSource* GetDataSource() const { return enlace_.GetDataSource(); }
    void SetDataField(const std::string& campo);
    const std::string& DataField() const { return enlace_.DataField(); }

  protected:
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

  private:
    void AplicarEpoch();
    void LeerCampo();
    void EscribirCampo();
    platform::data::Field* Campo() const { return enlace_.Campo(); }

    QColor colorEtiqueta1_, colorEtiqueta2_;
    TEnlaceCampo enlace_;
    bool leyendo_ = false;
};
