#pragma once

#include <functional>
#include <string>

#include "controls/EnlaceCampo.h"
#include "controls/mqRadioGroup.h"
#include "platform/data/DataSet.h"

class TmqDBRadioGroup;

using TmqRadioKeyDownEvent =
    std::function<void(TmqDBRadioGroup& grupo, int& key, Qt::KeyboardModifiers mods)>;

// Radio group bound to a field: the item whose value (Values, or Items when Values is empty)
// equals the field's text is checked, and checking one writes its value. Enter moves the focus
// on to the next control when EnterToTab is set.
class TmqDBRadioGroup : public TmqRadioGroup {
    Q_OBJECT
  public:
    explicit TmqDBRadioGroup(QWidget* parent = nullptr);
    ~TmqDBRadioGroup() override;

    bool EnterToTab = true;
    TmqRadioKeyDownEvent OnKeyDown;
    QStringList Values;

    void SetDataSource(platform::data::DataSource* ds);
    platform::data::DataSource* GetDataSource() const { return enlace_.GetDataSource(); }
    void SetDataField(const std::string& campo);
    const std::string& DataField() const { return enlace_.DataField(); }
    // The value of the checked item.
    QString Value() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void BotonCreado(QRadioButton* boton) override;

  private:
    platform::data::Field* Campo() const { return enlace_.Campo(); }
    void LeerCampo();
    void EscribirCampo(int indice);
    QString ValorDe(int indice) const;

    TEnlaceCampo enlace_;
    bool leyendo_ = false;
};
