/*
 * Builds radio buttons from a list of texts, lays them out in columns and paints the frame and
 * caption itself. The button group holds the checked state: an item's position is its button id,
 * so ItemIndex only asks for the checked id, and a button checked by mouse, key or code ends in
 * one itemIndexChanged signal.
 */
#include "controls/mqRadioGroup.h"

#include <QButtonGroup>
#include <QGridLayout>
#include <QPainter>
#include <QRadioButton>

TmqRadioGroup::TmqRadioGroup(QWidget* parent)
    : QGroupBox(parent), grupo_(new QButtonGroup(this)), capa_(new QGridLayout(this)) {
    borderColor_ = palette().color(QPalette::Dark);
    grupo_->setExclusive(true);
    const int alto = QFontMetrics(font()).height();
    capa_->setContentsMargins(8, alto + 2, 8, 4);
    // idToggled also fires for the button that loses the check; passing on only the checked one
    // gives a single signal per change.
    connect(grupo_, &QButtonGroup::idToggled, this, [this](int id, bool marcado) {
        if (marcado) emit itemIndexChanged(id);
    });
}

void TmqRadioGroup::SetItems(const QStringList& items) {
    const int antes = ItemIndex();
    for (QRadioButton* b : botones_) delete b;
    botones_.clear();
    items_ = items;
    for (int i = 0; i < items_.size(); ++i) {
        auto* b = new QRadioButton(items_[i], this);
        b->setObjectName(QStringLiteral("Item%1").arg(i));
        grupo_->addButton(b, i);
        botones_.push_back(b);
        BotonCreado(b);
    }
    Colocar();
    // The same position is checked again, whatever its new text, and this emits itemIndexChanged.
    if (antes >= 0 && antes < static_cast<int>(botones_.size()))
        botones_[static_cast<size_t>(antes)]->setChecked(true);
}

int TmqRadioGroup::ItemIndex() const {
    return grupo_->checkedId();
}

void TmqRadioGroup::SetItemIndex(int indice) {
    if (indice >= 0 && indice < static_cast<int>(botones_.size())) {
        botones_[static_cast<size_t>(indice)]->setChecked(true);
        return;
    }
    if (QAbstractButton* b = grupo_->checkedButton()) {
        // An exclusive group does not let its checked button be unchecked, so exclusivity is
        // lifted for a moment. The signal is sent by hand because the idToggled handler ignores
        // unchecking.
        grupo_->setExclusive(false);
        b->setChecked(false);
        grupo_->setExclusive(true);
        emit itemIndexChanged(-1);
    }
}

void TmqRadioGroup::SetColumns(int columnas) {
    columns_ = std::max(1, columnas);
    Colocar();
}

void TmqRadioGroup::Colocar() {
    for (QRadioButton* b : botones_) capa_->removeWidget(b);
    const int n = static_cast<int>(botones_.size());
    // Rounded up, and filled column by column: 7 items in 3 columns need (7 + 2) / 3 = 3 rows, and
    // item 4 goes to row 1, column 1.
    const int filas = (n + columns_ - 1) / columns_;
    for (int i = 0; i < n; ++i)
        capa_->addWidget(botones_[static_cast<size_t>(i)], i % std::max(1, filas),
                         i / std::max(1, filas));
}

void TmqRadioGroup::SetBorderColor(const QColor& color) {
    borderColor_ = color;
    update();
}

void TmqRadioGroup::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setFont(font());
    const QFontMetrics fm(font());
    const int h = fm.boundingRect(QStringLiteral("0")).height();
    const int arriba = h / 2 - 1;
    p.setPen(borderColor_);
    p.setBrush(Color());
    p.setRenderHint(QPainter::Antialiasing, false);
    p.drawRoundedRect(QRect(0, arriba, width() - 1, height() - arriba - 1), 2.5, 2.5);
    if (title().isEmpty()) return;
    const int tw = fm.horizontalAdvance(title());
    const QRect r(layoutDirection() == Qt::RightToLeft ? width() - 8 - tw : 8, 0, tw, fm.height());
    p.fillRect(r, Color());
    p.setPen(palette().color(QPalette::WindowText));
    p.drawText(r, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, title());
}
