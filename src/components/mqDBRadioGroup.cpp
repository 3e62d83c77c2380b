/*
 * Ties a radio group to a data set field and watches the keys pressed on its buttons.
 * Notifications from the data link lead to LeerCampo, which checks the item matching the field's
 * text; a change of item leads to EscribirCampo, which stores that item's value. leyendo_ keeps
 * the first path from setting off the second.
 */
#include "components/mqDBRadioGroup.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QRadioButton>

#include "platform/text/Ansi.h"

class TmqDBRadioGroup::Enlace : public platform::data::DataLink {
  public:
    explicit Enlace(TmqDBRadioGroup& g) : grupo_(g) {}
    void ActiveChanged() override { grupo_.LeerCampo(); }
    void DataSetChanged() override { grupo_.LeerCampo(); }
    void DataSetScrolled() override { grupo_.LeerCampo(); }
    void RecordChanged(platform::data::Field* f) override {
        // A null field is taken as a change that may concern any field.
        if (!f || f == grupo_.Campo()) grupo_.LeerCampo();
    }

  private:
    TmqDBRadioGroup& grupo_;
};

TmqDBRadioGroup::TmqDBRadioGroup(QWidget* parent)
    : TmqRadioGroup(parent), enlace_(std::make_unique<Enlace>(*this)) {
    connect(this, &TmqRadioGroup::itemIndexChanged, this, [this](int i) { EscribirCampo(i); });
}

TmqDBRadioGroup::~TmqDBRadioGroup() {
    // The source holds a plain pointer to the link, so it is removed before enlace_ is destroyed.
    // A source still set here must therefore outlive the group.
    if (dataSource_) dataSource_->RemoveLink(enlace_.get());
}

// The buttons receive the key presses, not the group, so each one needs the filter.
void TmqDBRadioGroup::BotonCreado(QRadioButton* boton) {
    boton->installEventFilter(this);
}

bool TmqDBRadioGroup::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        const bool enter = k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter;
        if (enter && EnterToTab) {
            // The parent's window moves the focus on, as a Tab pressed there would.
            if (QWidget* padre = parentWidget())
                QCoreApplication::postEvent(
                    padre->window(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
            int tecla = k->key();
            // OnKeyDown is still told about Enter, but what it does to the key is ignored here.
            // For other keys, setting it to 0 swallows the press.
            if (OnKeyDown) OnKeyDown(*this, tecla, k->modifiers());
            return true;
        }
        int tecla = k->key();
        if (OnKeyDown) OnKeyDown(*this, tecla, k->modifiers());
        if (tecla == 0) return true;
    }
    return TmqRadioGroup::eventFilter(watched, event);
}

// An index outside the list gives a null string: -1 when nothing is checked, or an item beyond a
// Values list shorter than Items.
QString TmqDBRadioGroup::ValorDe(int indice) const {
    const QStringList& v = Values.isEmpty() ? Items() : Values;
    return indice >= 0 && indice < v.size() ? v[indice] : QString();
}

QString TmqDBRadioGroup::Value() const {
    return ValorDe(ItemIndex());
}

void TmqDBRadioGroup::SetDataSource(platform::data::DataSource* ds) {
    if (dataSource_) dataSource_->RemoveLink(enlace_.get());
    dataSource_ = ds;
    if (dataSource_) dataSource_->AddLink(enlace_.get());
    LeerCampo();
}

void TmqDBRadioGroup::SetDataField(const std::string& campo) {
    dataField_ = campo;
    LeerCampo();
}

platform::data::Field* TmqDBRadioGroup::Campo() const {
    if (!dataSource_ || dataField_.empty()) return nullptr;
    platform::data::DataSet* ds = dataSource_->GetDataSet();
    return ds && ds->Active() ? ds->FindField(dataField_) : nullptr;
}

void TmqDBRadioGroup::LeerCampo() {
    platform::data::Field* f = Campo();
    if (!f) return;
    const QString texto =
        f->IsNull() ? QString() : QString::fromStdString(platform::text::AnsiToUtf8(f->AsString()));
    const QStringList& v = Values.isEmpty() ? Items() : Values;
    leyendo_ = true;
    // With values "A" and "B", a field holding "B" checks item 1; "C" is not found, so indexOf
    // gives -1 and nothing stays checked.
    SetItemIndex(texto.isEmpty() ? -1 : static_cast<int>(v.indexOf(texto)));
    leyendo_ = false;
}

void TmqDBRadioGroup::EscribirCampo(int indice) {
    platform::data::Field* f = Campo();
    if (!f || leyendo_ || indice < 0) return;
    platform::data::DataSet& ds = f->Owner();
    if (ds.State() == platform::data::DataSetState::Browse) {
        // Without AutoEdit the field is read again, which puts the previous item back.
        if (!dataSource_->AutoEdit) return LeerCampo();
        ds.Edit();
    }
    f->SetAsString(platform::text::Utf8ToAnsi(ValorDe(indice).toStdString()));
}
