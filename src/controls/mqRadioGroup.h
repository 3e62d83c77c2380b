#pragma once

#include <QColor>
#include <QGroupBox>
#include <QStringList>
#include <vector>

class QButtonGroup;
class QGridLayout;
class QRadioButton;

// Radio group drawn with a rounded single-colour border and its caption on it. Items become
// radio buttons laid out in Columns columns; ItemIndex is the checked one (-1 none).
class TmqRadioGroup : public QGroupBox {
    Q_OBJECT
  public:
    explicit TmqRadioGroup(QWidget* parent = nullptr);

    QString Caption() const { return title(); }
    void SetCaption(const QString& caption) { setTitle(caption); }
    QStringList Items() const { return items_; }
    void SetItems(const QStringList& items);
    int ItemIndex() const;
    void SetItemIndex(int indice);
    int Columns() const { return columns_; }
    void SetColumns(int columnas);
    // Created as the button-shadow colour.
    QColor BorderColor() const { return borderColor_; }
    void SetBorderColor(const QColor& color);
    QColor Color() const { return palette().color(backgroundRole()); }
    const std::vector<QRadioButton*>& Botones() const { return botones_; }

  signals:
    void itemIndexChanged(int indice);

  protected:
    void paintEvent(QPaintEvent* event) override;
    virtual void BotonCreado(QRadioButton*) {}

  private:
    void Colocar();

    QStringList items_;
    int columns_ = 1;
    QColor borderColor_;
    QButtonGroup* grupo_;
    QGridLayout* capa_;
    std::vector<QRadioButton*> botones_;
};
