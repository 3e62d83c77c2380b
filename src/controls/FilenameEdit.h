#pragma once

#include <QLineEdit>
#include <functional>

class QToolButton;

// File-name editor with a browse button; a file dropped on it takes its path.
class TFilenameEdit : public QLineEdit {
    Q_OBJECT
  public:
    explicit TFilenameEdit(QWidget* parent = nullptr);
    QToolButton* Boton() const { return boton_; }
    // Opens the browse dialog; a chosen file raises AfterDialog.
    void Examinar();
    std::function<void()> AfterDialog;
    // A path typed, dropped or chosen: the text changed by the user's hand.
    std::function<void()> OnCambio;

  protected:
    void resizeEvent(QResizeEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragEnterEvent(QDragEnterEvent* e) override;
    void dropEvent(QDropEvent* e) override;

  private:
    QToolButton* boton_;
};
