/*
 * Keeps one date, fecha_, behind a line edit, a popup calendar and an optional data field. Typing
 * only marks the text as pending through tecleado_; Tomar parses it with LeerFecha and hands a
 * good date to SetFecha, which stores it and rewrites the text. User actions then call
 * EscribirCampo to carry fecha_ to the field, while changes in the data come back through enlace_
 * and LeerCampo, with leyendo_ keeping the two directions apart. Taking must come before writing,
 * since EscribirCampo looks at fecha_ and not at the text.
 */
#include "controls/mqDBDateTimePicker.h"

#include <QCalendarWidget>
#include <QFocusEvent>
#include <QFrame>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QRegularExpression>
#include <QScreen>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "platform/Seams.h"

using platform::data::DataSetState;
using platform::data::DateTime;

namespace {

// Four year digits, so a date shown and parsed again does not depend on Epoch.
const QString kFormato = QStringLiteral("dd/MM/yyyy");

void Avisar(const QString& tecleado) {
    platform::ui::ShowMessage(
        (QStringLiteral("\"%1\" no es una fecha válida.\nEscriba el día, el mes y el año, por "
                        "ejemplo 31/03/2026.")
             .arg(tecleado.trimmed()))
            .toStdString());
}

}  // namespace

TmqDBDateTimePicker::TmqDBDateTimePicker(QWidget* parent)
    : QLineEdit(parent), enlace_([this] { LeerCampo(); }) {
    boton_ = new QToolButton(this);
    boton_->setObjectName(QStringLiteral("BotonCalendario"));
    boton_->setArrowType(Qt::DownArrow);
    boton_->setFocusPolicy(Qt::NoFocus);
    boton_->setCursor(Qt::ArrowCursor);
    connect(boton_, &QToolButton::clicked, this, [this] { AbrirCalendario(); });

    // A popup window closes by itself on a click outside it; the date then stays as it was,
    // because only Elegida takes one from the calendar.
    emergente_ = new QFrame(this, Qt::Popup);
    emergente_->setFrameShape(QFrame::Box);
    auto* capa = new QVBoxLayout(emergente_);
    capa->setContentsMargins(1, 1, 1, 1);
    calendario_ = new QCalendarWidget(emergente_);
    calendario_->setObjectName(QStringLiteral("Calendario"));
    capa->addWidget(calendario_);
    // clicked comes from the mouse, activated also from Enter. If one choice sends both, the
    // repeat emits no second dateChanged, because SetFecha compares with the date held.
    connect(calendario_, &QCalendarWidget::clicked, this, [this](QDate d) { Elegida(d); });
    connect(calendario_, &QCalendarWidget::activated, this, [this](QDate d) { Elegida(d); });

    // setText does not emit textEdited, so a date shown by MostrarFecha never counts as typed.
    connect(this, &QLineEdit::textEdited, this, [this] { tecleado_ = true; });
    resize(110, sizeHint().height());
}

TmqDBDateTimePicker::~TmqDBDateTimePicker() = default;

// Tomar relies on blank text and bad text giving different results: the null date empties the
// picker, while nullopt brings the previous date back.
std::optional<QDate> TmqDBDateTimePicker::LeerFecha(const QString& texto, int epoch) {
    const QString t = texto.trimmed();
    if (t.isEmpty()) return QDate();
    static const QRegularExpression cifras(QStringLiteral("^\\d+$"));
    static const QRegularExpression separadas(QStringLiteral(
        "^(\\d{1,2})(?:\\s*[/.-]\\s*|\\s+)(\\d{1,2})(?:\\s*[/.-]\\s*|\\s+)(\\d{1,4})$"));
    QString dia, mes, anio;
    if (cifras.match(t).hasMatch()) {
        // Without separators: two digits each for day and month, then the year.
        if (t.size() != 6 && t.size() != 8) return std::nullopt;
        // 310326 splits into 31, 03 and 26; 31032026 into 31, 03 and 2026.
        dia = t.mid(0, 2);
        mes = t.mid(2, 2);
        anio = t.mid(4);
    } else {
        const QRegularExpressionMatch m = separadas.match(t);
        if (!m.hasMatch()) return std::nullopt;
        dia = m.captured(1);
        mes = m.captured(2);
        anio = m.captured(3);
    }
    if (anio.size() == 3) return std::nullopt;
    int a = anio.toInt();
    // Moves a short year into the hundred years from epoch. With epoch 1950, 26 first becomes
    // 1926, lies below 1950 and ends as 2026, while 75 stays at 1975.
    if (anio.size() <= 2) {
        a += epoch / 100 * 100;
        if (a < epoch) a += 100;
    }
    // QDate rejects a month of 13 and days the month lacks, such as 31/02.
    const QDate d(a, mes.toInt(), dia.toInt());
    if (!d.isValid()) return std::nullopt;
    return d;
}

// The text is rewritten even when the date is the same, which turns 1-4-26 into 01/04/2026.
// dateChanged goes out last, so its handlers find the date and the text already in agreement.
void TmqDBDateTimePicker::SetFecha(const QDate& fecha) {
    const QDate nueva = fecha.isValid() ? fecha : QDate();
    tecleado_ = false;
    const bool cambia = nueva != fecha_;
    fecha_ = nueva;
    MostrarFecha();
    if (cambia) emit dateChanged(fecha_);
}

void TmqDBDateTimePicker::MostrarFecha() {
    setText(fecha_.isValid() ? fecha_.toString(kFormato) : QString());
}

bool TmqDBDateTimePicker::Tomar(bool avisarDespues) {
    if (!tecleado_) return true;
    const std::optional<QDate> f = LeerFecha(text(), Epoch);
    if (f) {
        SetFecha(*f);
        return true;
    }
    // Copied before MostrarFecha overwrites it, because the message quotes what was typed.
    const QString tecleado = text();
    tecleado_ = false;
    MostrarFecha();
    // Leaving: the focus is on its way elsewhere, and the message waits until it has arrived.
    if (avisarDespues)
        QTimer::singleShot(0, this, [tecleado] { Avisar(tecleado); });
    else
        Avisar(tecleado);
    return false;
}

bool TmqDBDateTimePicker::ComprobarTexto() {
    const bool bien = Tomar(false);
    // The restored date is selected so that the next keystroke replaces it.
    if (!bien) selectAll();
    EscribirCampo();
    return bien;
}

void TmqDBDateTimePicker::AbrirCalendario() {
    // A date typed and not yet taken is shown if it is one; an empty picker shows today.
    std::optional<QDate> tecleada = tecleado_ ? LeerFecha(text(), Epoch) : std::nullopt;
    QDate d = tecleada && tecleada->isValid() ? *tecleada : fecha_;
    if (!d.isValid()) d = QDate::currentDate();
    calendario_->setSelectedDate(d);
    calendario_->setCurrentPage(d.year(), d.month());
    emergente_->adjustSize();
    QPoint punto = mapToGlobal(QPoint(0, height()));
    if (const QScreen* pantalla = screen()) {
        const QRect libre = pantalla->availableGeometry();
        const QSize t = emergente_->size();
        // Too little room below opens the calendar upwards: a popup 250 high over a picker whose
        // top is at 900 goes to 650.
        if (punto.y() + t.height() > libre.bottom())
            punto.ry() = mapToGlobal(QPoint(0, 0)).y() - t.height();
        // std::clamp requires a lower bound not above the upper one; the inner max ensures it when
        // the popup is wider than the screen.
        punto.rx() =
            std::clamp(punto.x(), libre.left(), std::max(libre.left(), libre.right() - t.width()));
    }
    emergente_->move(punto);
    emergente_->show();
    calendario_->setFocus(Qt::PopupFocusReason);
}

// The popup reason given to setFocus tells focusInEvent that the labels are already highlighted.
void TmqDBDateTimePicker::Elegida(const QDate& fecha) {
    emergente_->hide();
    SetFecha(fecha);
    EscribirCampo();
    setFocus(Qt::PopupFocusReason);
    selectAll();
}

void TmqDBDateTimePicker::keyPressEvent(QKeyEvent* event) {
    const int tecla = event->key();
    const bool enter = tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
    const bool siguiente = enter || tecla == Qt::Key_Down;
    const bool anterior = tecla == Qt::Key_Up;
    // Settled from the original key before the handler runs. OnKeyDown can therefore suppress a
    // key by setting k to 0 only when the picker has no use of its own for it.
    const bool propia = (EnterToTab && (siguiente || anterior)) || tecla == Qt::Key_F3;
    int k = tecla;
    if (OnKeyDown) OnKeyDown(*this, k, event->modifiers());
    if (!propia) {
        if (k == 0) return;
        // Reached by the arrows when EnterToTab is off: Up from 31/03/2026 gives 01/04/2026.
        // Pending text is taken first so the step starts from it; an empty picker has no day to
        // step from.
        if ((tecla == Qt::Key_Up || tecla == Qt::Key_Down) && ComprobarTexto() && !Vacio()) {
            event->accept();
            SetFecha(fecha_.addDays(tecla == Qt::Key_Up ? 1 : -1));
            EscribirCampo();
            return;
        }
        if (enter) ComprobarTexto();
        QLineEdit::keyPressEvent(event);
        return;
    }
    event->accept();
    if (tecla == Qt::Key_F3) {
        AbrirCalendario();
        return;
    }
    // A date refused keeps the focus here, for the user to type it again.
    if (ComprobarTexto()) focusNextPrevChild(siguiente);
}

void TmqDBDateTimePicker::focusInEvent(QFocusEvent* event) {
    // On return from a popup the labels are still red, and saving their palettes again would lose
    // the original colours.
    if (Etiqueta && event->reason() != Qt::PopupFocusReason) {
        auto resaltar = [](QLabel* l, QPalette& guardada) {
            if (!l) return;
            guardada = l->palette();
            // The disabled look is left alone.
            QPalette p = guardada;
            p.setColor(QPalette::Active, QPalette::WindowText, Qt::red);
            p.setColor(QPalette::Inactive, QPalette::WindowText, Qt::red);
            l->setPalette(p);
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        };
        resaltar(Etiqueta1, paletaEtiqueta1_);
        resaltar(Etiqueta2, paletaEtiqueta2_);
    }
    QLineEdit::focusInEvent(event);
}

void TmqDBDateTimePicker::focusOutEvent(QFocusEvent* event) {
    // Opening the calendar is not leaving, so typed text stays pending and the labels stay
    // highlighted.
    if (event->reason() != Qt::PopupFocusReason) {
        Tomar(true);
        EscribirCampo();
        if (Etiqueta) {
            auto restaurar = [](QLabel* l, const QPalette& guardada) {
                if (!l) return;
                l->setPalette(guardada);
                QFont f = l->font();
                f.setBold(false);
                l->setFont(f);
            };
            restaurar(Etiqueta1, paletaEtiqueta1_);
            restaurar(Etiqueta2, paletaEtiqueta2_);
        }
    }
    QLineEdit::focusOutEvent(event);
}

void TmqDBDateTimePicker::resizeEvent(QResizeEvent* event) {
    QLineEdit::resizeEvent(event);
    const int ancho = 16;
    // The text margin is the button's 16 pixels plus 2, so the text does not run under it.
    boton_->setGeometry(width() - 2 - ancho, 2, ancho, std::max(1, height() - 4));
    setTextMargins(0, 0, ancho + 2, 0);
}

void TmqDBDateTimePicker::SetDataSource(platform::data::DataSource* ds) {
    enlace_.SetDataSource(ds);
}

void TmqDBDateTimePicker::SetDataField(const std::string& campo) {
    enlace_.SetDataField(campo);
}

void TmqDBDateTimePicker::LeerCampo() {
    platform::data::Field* f = Campo();
    if (!f) return;
    // While this is set EscribirCampo returns at once, so a dateChanged handler calling
    // ComprobarTexto cannot write to the field being read.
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
    // A field already holding this day is left alone, so merely passing through the picker does
    // not start an edit. Only the date part is compared, which also preserves a time of day stored
    // with it.
    const bool igual = f->IsNull()
                           ? !d.isValid()
                           : d.isValid() && f->AsDateTime().DateOnly() ==
                                                DateTime::FromYmd(d.year(), d.month(), d.day());
    if (igual) return;
    if (ds.State() == DataSetState::Browse) {
        // Without AutoEdit the new date is dropped and the field's value shown again.
        if (!enlace_.GetDataSource()->AutoEdit) return LeerCampo();
        ds.Edit();
    }
    if (d.isValid())
        f->SetAsDateTime(DateTime::FromYmd(d.year(), d.month(), d.day()));
    else
        f->Clear();
}
