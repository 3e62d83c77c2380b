/*
 * A date editor in which one reserved date, 30/12/1899, stands for "no date", kept in step with a
 * data set field through enlace_. The link calls LeerCampo, which loads the field into the editor;
 * editingFinished calls EscribirCampo, which stores the editor's date in the field. leyendo_ is
 * set during a load so that a write arriving meanwhile is dropped. The key and focus handlers
 * settle short years with AplicarEpoch before they hand the focus on.
 */
#include "components/mqDBDateTimePicker.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QStyleOptionComboBox>

using platform::data::DataSetState;
using platform::data::DateTime;

namespace {
// The empty value: shown as a blank.
const QDate kVacia(1899, 12, 30);
}  // namespace

TmqDBDateTimePicker::TmqDBDateTimePicker(QWidget* parent)
    : QDateEdit(parent), enlace_([this] { LeerCampo(); }) {
    setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // QDateTimeEdit shows its special text only while the date equals the minimum, so the minimum
    // has to be the empty value.
    setMinimumDate(kVacia);
    setSpecialValueText(QStringLiteral(" "));
    setCalendarPopup(true);
    setDate(kVacia);
    connect(this, &QDateEdit::editingFinished, this, [this] { EscribirCampo(); });
}

TmqDBDateTimePicker::~TmqDBDateTimePicker() = default;

bool TmqDBDateTimePicker::Vacio() const {
    return date() <= kVacia;
}
void TmqDBDateTimePicker::Limpiar() {
    setDate(kVacia);
}
QDate TmqDBDateTimePicker::Fecha() const {
    return Vacio() ? QDate() : date();
}
void TmqDBDateTimePicker::SetFecha(const QDate& fecha) {
    setDate(fecha.isValid() ? fecha : kVacia);
}

void TmqDBDateTimePicker::AbrirCalendario() {
    // The calendar opens as if the drop-down arrow were clicked.
    QStyleOptionComboBox o;
    o.initFrom(this);
    o.editable = true;
    o.frame = true;
    o.subControls = QStyle::SC_All;
    const QRect flecha =
        style()->subControlRect(QStyle::CC_ComboBox, &o, QStyle::SC_ComboBoxArrow, this);
    // The press has to land inside the arrow's rectangle, because the base class opens its
    // calendar only for a click there.
    const QPointF punto = flecha.center();
    QMouseEvent pulsar(QEvent::MouseButtonPress, punto, mapToGlobal(punto), Qt::LeftButton,
                       Qt::LeftButton, Qt::NoModifier);
    mousePressEvent(&pulsar);
}

// Works on the typed text and changes only dates whose year has one or two digits. With Epoch
// 1950, "5/3/75" gives 1900 + 75 = 1975, while "5/3/26" gives 1926, which is below 1950 and
// becomes 2026. An impossible day such as 31/2/26 leaves the date as it was.
void TmqDBDateTimePicker::AplicarEpoch() {
    static const QRegularExpression corta(
        QStringLiteral("^\\s*(\\d{1,2})/(\\d{1,2})/(\\d{1,2})\\s*$"));
    const auto m = corta.match(lineEdit()->text());
    if (!m.hasMatch()) return;
    const int yy = m.captured(3).toInt();
    int anio = Epoch / 100 * 100 + yy;
    if (anio < Epoch) anio += 100;
    const QDate d(anio, m.captured(2).toInt(), m.captured(1).toInt());
    if (d.isValid()) setDate(d);
}

void TmqDBDateTimePicker::keyPressEvent(QKeyEvent* event) {
    const int tecla = event->key();
    const bool siguiente =
        tecla == Qt::Key_Return || tecla == Qt::Key_Enter || tecla == Qt::Key_Down;
    const bool anterior = tecla == Qt::Key_Up;
    const bool propia = (EnterToTab && (siguiente || anterior)) || tecla == Qt::Key_F3;
    int k = tecla;
    // The handler sees every key that arrives here, but setting k to 0 swallows only keys this
    // class does not handle itself. Any other new value has no effect, as the base class gets the
    // original event.
    if (OnKeyDown) OnKeyDown(*this, k, event->modifiers());
    if (!propia) {
        if (k != 0) QDateEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if (tecla == Qt::Key_F3) {
        AbrirCalendario();
        return;
    }
    AplicarEpoch();
    // QDateTimeEdit would walk its own sections instead.
    QWidget::focusNextPrevChild(siguiente);
}

void TmqDBDateTimePicker::focusInEvent(QFocusEvent* event) {
    // Opening the calendar also moves the focus, and focusOutEvent leaves the labels highlighted
    // then. Saving their colour again on the way back would record red as the normal colour.
    if (Etiqueta && event->reason() != Qt::PopupFocusReason) {
        auto resaltar = [](QLabel* l, QColor& guardado) {
            if (!l) return;
            guardado = l->palette().color(QPalette::WindowText);
            QPalette p = l->palette();
            p.setColor(QPalette::WindowText, Qt::red);
            l->setPalette(p);
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        };
        resaltar(Etiqueta1, colorEtiqueta1_);
        resaltar(Etiqueta2, colorEtiqueta2_);
    }
    QDateEdit::focusInEvent(event);
}

void TmqDBDateTimePicker::focusOutEvent(QFocusEvent* event) {
    if (event->reason() != Qt::PopupFocusReason) {
        // Must run before the base handler, which emits editingFinished and so makes EscribirCampo
        // store the date.
        AplicarEpoch();
        if (Etiqueta) {
            auto restaurar = [](QLabel* l, const QColor& guardado) {
                if (!l) return;
                QPalette p = l->palette();
                // The saved colour is invalid until a focus-in has stored one, for instance when
                // Etiqueta is switched on while the editor has the focus.
                if (guardado.isValid()) p.setColor(QPalette::WindowText, guardado);
                l->setPalette(p);
                QFont f = l->font();
                f.setBold(false);
                l->setFont(f);
            };
            restaurar(Etiqueta1, colorEtiqueta1_);
            restaurar(Etiqueta2, colorEtiqueta2_);
        }
    }
    QDateEdit::focusOutEvent(event);
}

void TmqDBDateTimePicker::SetDataSource(platform::data::DataSource* ds) {
    enlace_.SetDataSource(ds);
}

void TmqDBDateTimePicker::SetDataField(const std::string& campo) {
    enlace_.SetDataField(campo);
}

void TmqDBDateTimePicker::LeerCampo() {
    platform::data::Field* f = Campo();
    // With no field to read, the editor keeps its date.
    if (!f) return;
    leyendo_ = true;
    if (f->IsNull()) {
        Limpiar();
    } else {
        int a, m, d;
        f->AsDateTime().Decode(a, m, d);
        SetFecha(QDate(a, m, d));
    }
    leyendo_ = false;
}

void TmqDBDateTimePicker::EscribirCampo() {
    platform::data::Field* f = Campo();
    if (!f || leyendo_) return;
    platform::data::DataSet& ds = f->Owner();
    const QDate d = Fecha();
    // Only the day is compared: a field holding 31/03/2026 14:30 equals 31/03/2026 in the editor.
    // Passing through the control therefore neither starts an edit nor loses the time of day.
    const bool igual = f->IsNull()
                           ? !d.isValid()
                           : d.isValid() && f->AsDateTime().DateOnly() ==
                                                DateTime::FromYmd(d.year(), d.month(), d.day());
    if (igual) return;
    // A browsing data set must enter edit mode before the field is set. When the source forbids
    // that, the field is read again and the user's change is discarded.
    if (ds.State() == DataSetState::Browse) {
        if (!enlace_.GetDataSource()->AutoEdit) return LeerCampo();
        ds.Edit();
    }
    if (d.isValid())
        f->SetAsDateTime(DateTime::FromYmd(d.year(), d.month(), d.day()));
    else
        f->Clear();
}
