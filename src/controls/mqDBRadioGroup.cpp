/*
 * Keeps a group of radio buttons and a data field in step. The callback given to enlace_ runs
 * LeerCampo, which checks the item matching the field; a newly checked item comes back through
 * itemIndexChanged to EscribirCampo, which writes its value. leyendo_ marks the first direction,
 * so that a value just read is not written back. Key presses reach the group through a filter on
 * its buttons.
 */
#include "controls/mqDBRadioGroup.h"

#include <QCoreApplication>
#include <QKeyEvent>
#include <QRadioButton>

#include "platform/text/Ansi.h"

TmqDBRadioGroup::TmqDBRadioGroup(QWidget* parent)
    : TmqRadioGroup(parent), enlace_([this] { LeerCampo(); }) {
    connect(this, &TmqRadioGroup::itemIndexChanged, this, [this](int i) { EscribirCampo(i); });
}

TmqDBRadioGroup::~TmqDBRadioGroup() = default;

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
            // OnKeyDown still hears of Enter, but the Tab is already posted: clearing this copy of
            // the key does not stop it.
            int tecla = k->key();
            if (OnKeyDown) OnKeyDown(*this, tecla, k->modifiers());
            return true;
        }
        int tecla = k->key();
        if (OnKeyDown) OnKeyDown(*this, tecla, k->modifiers());
        if (tecla == 0) return true;
    }
    return TmqRadioGroup::eventFilter(watched, event);
}

QString TmqDBRadioGroup::ValorDe(int indice) const {
    const QStringList& v = Values.isEmpty() ? Items() : Values;
    return indice >= 0 && indice < v.size() ? v[indice] : QString();
}

QString TmqDBRadioGroup::Value() const {
    return ValorDe(ItemIndex());
}

void TmqDBRadioGroup::SetDataSource(platform::data::DataSource* ds) {
    enlace_.SetDataSource(ds);
}

void TmqDBRadioGroup::SetDataField(const std::string& campo) {
    enlace_.SetDataField(campo);
}

void TmqDBRadioGroup::LeerCampo() {
    platform::data::Field* f = Campo();
    if (!f) return;
    const QString texto =
        f->IsNull() ? QString() : QString::fromStdString(platform::text::AnsiToUtf8(f->AsString()));
    const QStringList& v = Values.isEmpty() ? Items() : Values;
    leyendo_ = true;
    // Null or empty text, like text that no item has, leaves the group with nothing checked.
    SetItemIndex(texto.isEmpty() ? -1 : static_cast<int>(v.indexOf(texto)));
    leyendo_ = false;
}

void TmqDBRadioGroup::EscribirCampo(int indice) {
    platform::data::Field* f = Campo();
    // An index of -1 means the check was cleared, and that is not written to the field.
    if (!f || leyendo_ || indice < 0) return;
    platform::data::DataSet& ds = f->Owner();
    if (ds.State() == platform::data::DataSetState::Browse) {
        // Without AutoEdit the field is read again, which moves the check back to the stored
        // value.
        if (!enlace_.GetDataSource()->AutoEdit) return LeerCampo();
        ds.Edit();
    }
    f->SetAsString(platform::text::Utf8ToAnsi(ValorDe(indice).toStdString()));
}
