#pragma once

#include <functional>
#include <memory>
#include <string>

#include "components/mqRadioGroup.h"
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
    platform::data::DataSource* GetDataSource() const { return dataSource_; }
    void SetDataField(const std::string& campo);
    const std::string& DataField() const { return dataField_; }
    // The value of the checked item.
    QString Value() const;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void BotonCreado(QRadioButton* boton) override;

  private:
    class Enlace;
    platform::data::Field* Campo() const;
    void LeerCampo();
    void EscribirCampo(int indice);
    QString ValorDe(int indice) const;

    platform::data::DataSource* dataSource_ = nullptr;
    std::string dataField_;
    std::unique_ptr<Enlace> enlace_;
    bool leyendo_ = false;
};
