/*
 * Lets the user edit the accounting settings that the payroll import keeps in the EMPRESAS table,
 * then writes them back. The constructor only builds and wires the controls and never touches
 * Datos; each programmatic show points the lookup editors at the destination database and loads
 * the values from Datos->qEmpresaOrigen, so Datos has to exist before the window is shown. While
 * it is open, the check boxes enable or disable their dependent controls, and a confirmed concept
 * code refreshes the name beside it. Accepting gathers the controls into one parameterised UPDATE
 * on the destination transaction. Loading and saving both walk Conjuntos(), with ControlesDe
 * pairing each set's columns with its controls, so the two directions have to stay in step.
 */
#include "windows/ConfiguracionContable.h"

#include <QCheckBox>
#include <QFrame>
#include <QGraphicsDropShadowEffect>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QShortcut>
#include <QShowEvent>

#include "controls/mqBoton.h"
#include "controls/mqDBEditLookupSrc.h"
#include "data/ModuloDatos.h"
#include "dialogs/AyudaRapida.h"
#include "import/Conjuntos.h"
#include "platform/text/Ansi.h"
#include "platform/ui/Estilo.h"
#include "platform/ui/TextoQt.h"

using platform::ui::AAnsi;
using platform::ui::DeAnsi;

TFormConfiguracionContable* FormConfiguracionContable = nullptr;

namespace {

// The label belongs to its parent, which deletes it, as with the other helpers here; callers keep
// a plain pointer. The 21-pixel height is shared by labels, editors and check boxes, so controls
// given the same y line up as one row.
QLabel* Etiqueta(QWidget* padre, const char* nombre, const QString& texto, int x, int y,
                 int ancho = 120) {
    auto* l = new QLabel(texto, padre);
    l->setObjectName(nombre);
    l->setGeometry(x, y, ancho, 21);
    return l;
}

QLabel* Visor(QWidget* padre, const char* nombre, int x, int y, int ancho) {
    auto* l = new QLabel(padre);
    l->setObjectName(nombre);
    l->setGeometry(x, y, ancho, 21);
    l->setFrameShape(QFrame::StyledPanel);
    l->setFrameShadow(QFrame::Sunken);
    // The text comes from the database, so it is shown literally; with Qt's automatic detection a
    // name containing tags could be rendered as rich text.
    l->setTextFormat(Qt::PlainText);
    // A label does not paint its own background by default; without this the white set in the
    // palette below would not show.
    l->setAutoFillBackground(true);
    QPalette p = l->palette();
    p.setColor(QPalette::Window, Qt::white);
    l->setPalette(p);
    return l;
}

QCheckBox* Casilla(QWidget* padre, const char* nombre, const QString& texto, int x, int y,
                   int ancho, const QString& ayuda = {}) {
    auto* c = new QCheckBox(texto, padre);
    c->setObjectName(nombre);
    c->setGeometry(x, y, ancho, 21);
    // With no help text the tooltip is an empty string, which Qt treats as no tooltip.
    c->setToolTip(ayuda);
    return c;
}

// A bold section title with a rule under it.
void Seccion(QWidget* padre, const QString& titulo, int y, int x = 12) {
    auto* l = new QLabel(titulo, padre);
    l->setFont(estilo::FuentePixeles(QStringLiteral("Verdana"), 12, true));
    l->setGeometry(x, y, 300, 20);
    auto* regla = new QFrame(padre);
    regla->setFrameShape(QFrame::HLine);
    regla->setFrameShadow(QFrame::Sunken);
    // The rule ignores x: it runs from 12 to 573, leaving the same 12-pixel margin on both sides
    // of the 585-pixel window. It sits 20 pixels below the title's top, so a section at y 44 has
    // its rule at 64.
    regla->setGeometry(12, y + 20, 561, 4);
}

// The decoration at the right of the first sections: a ledger page drawn in code.
QPixmap Dibujo() {
    // The same size as Image1's geometry, so the label shows it unclipped and unpadded. It is
    // filled with the panel colour so that the area around the sheet blends into the window.
    QPixmap px(120, 150);
    px.fill(estilo::ColorPanel());
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 60, 116), 2));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRectF(14, 8, 92, 128), 6, 6);
    p.setPen(QPen(QColor(150, 170, 200), 1));
    // Eight ruled lines, at y 30, 42 and so on up to 114; 126 is excluded, which keeps the ruling
    // inside the sheet that ends at 136. The red column line is drawn afterwards and so crosses
    // over them.
    for (int y = 30; y < 126; y += 12) p.drawLine(24, y, 96, y);
    p.setPen(QPen(QColor(200, 40, 40), 1));
    p.drawLine(70, 16, 70, 128);
    return px;
}

}  // namespace

// Builds the window at a fixed size, because every control is placed by absolute coordinates. No
// data is read here: the editors get their database and the controls their values in FormShow.
TFormConfiguracionContable::TFormConfiguracionContable(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("FormConfiguracionContable"));
    setWindowTitle(QStringLiteral("  Ventana Selección"));
    setFixedSize(585, 605);
    setFont(estilo::FuentePixeles(QStringLiteral("Verdana"), 11));
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, estilo::ColorPanel());
    setPalette(pal);

    CrearBandaTitulo();

    Image1 = new QLabel(this);
    Image1->setObjectName(QStringLiteral("Image1"));
    Image1->setGeometry(445, 48, 120, 150);
    Image1->setPixmap(Dibujo());

    // These calls have to come before the loop and the connections below: findChildren returns
    // only the editors that already exist, and the connections need the check boxes. An editor
    // created later would miss the Escape filter.
    CrearNominas();
    CrearSSocial();
    CrearPagoNominas();
    CrearPagoSSocial();
    CrearBotones();
    // The code editors keep Escape for themselves; here it leaves the window.
    for (TmqDBEditLookup* editor : findChildren<TmqDBEditLookup*>())
        editor->installEventFilter(this);

    connect(CheckBoxGeneraPagoNomina, &QCheckBox::clicked, this,
            [this] { CheckBoxGeneraPagoNominaClick(); });
    connect(CheckBoxGenerarPagoSSocial, &QCheckBox::clicked, this,
            [this] { CheckBoxGenerarPagoSSocialClick(); });
    connect(CheckBoxCtaUnicaSN, &QCheckBox::clicked, this, [this] { CheckBoxCtaUnicaSNClick(); });

    // A shortcut of the window works whichever of its controls has the focus, so F1 opens the same
    // help as the title bar's button.
    auto* ayuda = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(ayuda, &QShortcut::activated, this, [this] { mqBoton2Click(); });
}

void TFormConfiguracionContable::CrearBandaTitulo() {
    Panel4 = new QFrame(this);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setGeometry(0, 0, 585, 32);
    Panel4->setAutoFillBackground(true);
    QPalette gris = Panel4->palette();
    gris.setColor(QPalette::Window, QColor(128, 128, 128));
    Panel4->setPalette(gris);
    fcLabel2 = new QLabel(QStringLiteral("CONFIGURACIÓN CONTABLE"), Panel4);
    fcLabel2->setObjectName(QStringLiteral("fcLabel2"));
    fcLabel2->setGeometry(0, 0, 585, 32);
    fcLabel2->setAlignment(Qt::AlignCenter);
    fcLabel2->setFont(estilo::FuentePixeles(QStringLiteral("Verdana"), 19, true));
    fcLabel2->setStyleSheet(QStringLiteral("color: white;"));
    auto* sombra = new QGraphicsDropShadowEffect(fcLabel2);
    sombra->setColor(Qt::black);
    sombra->setOffset(2, 2);
    // With no blur the effect is a hard-edged black copy of the text, two pixels right and down,
    // rather than a soft shadow.
    sombra->setBlurRadius(0);
    fcLabel2->setGraphicsEffect(sombra);
    // Created after fcLabel2, which covers the whole band: later siblings are stacked on top, so
    // the button stays visible and receives the clicks.
    mqBoton2 = new TmqBoton(Panel4);
    mqBoton2->setObjectName(QStringLiteral("mqBoton2"));
    mqBoton2->setGeometry(549, 1, 30, 30);
    mqBoton2->SetCaption(QStringLiteral("?"));
    mqBoton2->SetFlat(true);
    mqBoton2->SetHint(QStringLiteral("Ayuda sobre la Dirección"));
    connect(mqBoton2, &TmqBoton::clicked, this, [this] { mqBoton2Click(); });
}

void TFormConfiguracionContable::CrearNominas() {
    Seccion(this, QStringLiteral("Contabilización Nominas"), 44);
    Label2 = Etiqueta(this, "Label2", QStringLiteral("Concepto"), 24, 76, 70);
    mqDBEditLookupConcepto = new TmqDBEditLookup(this, QStringLiteral("mqDBEditLookupConcepto"));
    mqDBEditLookupConcepto->setGeometry(100, 76, 70, 21);
    // Ends at 176 + 260 = 436, short of the picture that starts at 445. The payment sections lie
    // below the picture, so their name labels can be 300 wide.
    DBTextNombreConcepto = Visor(this, "DBTextNombreConcepto", 176, 76, 260);
    CheckBoxDietasConIRPF = Casilla(
        this, "CheckBoxDietasConIRPF", QStringLiteral("Contabilizar las Dietas con Retención "), 24,
        106, 300,
        QStringLiteral("Si marca esta opción el concepto de dietas lo incluye en al cta 640 en "
                       "lugar de la 649"));
    CheckBoxCtaUnicaSN =
        Casilla(this, "CheckBoxCtaUnicaSN", QStringLiteral("Cuenta única "), 24, 134, 130,
                QStringLiteral(
                    "Si marca esta opción todos los apuntes van a la Cta 640 que se marque en la "
                    "casilla siguiente"));
    LabelCtaUnica640 = Etiqueta(this, "LabelCtaUnica640",
                                QStringLiteral("Cta Contable única (640)"), 160, 134, 170);
    mqDBEditLookupCtaUnica640 =
        new TmqDBEditLookup(this, QStringLiteral("mqDBEditLookupCtaUnica640"));
    mqDBEditLookupCtaUnica640->setGeometry(334, 134, 100, 21);
}

void TFormConfiguracionContable::CrearSSocial() {
    // At y 178 the section's rule falls at 198, exactly where the picture ends (48 + 150).
    Seccion(this, QStringLiteral("Contabilización S. Social"), 178);
    Label6 = Etiqueta(this, "Label6", QStringLiteral("Concepto"), 24, 210, 70);
    mqDBEditLookupConceptoSS =
        new TmqDBEditLookup(this, QStringLiteral("mqDBEditLookupConceptoSS"));
    mqDBEditLookupConceptoSS->setGeometry(100, 210, 70, 21);
    DBTextNombreConceptoSSocial = Visor(this, "DBTextNombreConceptoSSocial", 176, 210, 260);
}

void TFormConfiguracionContable::CrearPagoNominas() {
    Seccion(this, QStringLiteral("Pago Nominas"), 258);
    // Shares the heading's row. The heading's label is 300 pixels wide and reaches under this box,
    // so the box has to be created after Seccion to lie on top and take the clicks.
    CheckBoxGeneraPagoNomina =
        Casilla(this, "CheckBoxGeneraPagoNomina", QStringLiteral(" Pago Nomina"), 200, 258, 160,
                QStringLiteral("Generar asiento pago nomina"));
    LabelConceptoPNomina =
        Etiqueta(this, "LabelConceptoPNomina", QStringLiteral("Concepto"), 24, 290, 70);
    mqDBEditLookupPagoNomina =
        new TmqDBEditLookup(this, QStringLiteral("mqDBEditLookupPagoNomina"));
    mqDBEditLookupPagoNomina->setGeometry(130, 290, 70, 21);
    DBTextPagoNomina = Visor(this, "DBTextPagoNomina", 206, 290, 300);
    LabelCtaBacoPN = Etiqueta(this, "LabelCtaBacoPN", QStringLiteral("Cuenta Banco"), 24, 320, 100);
    mqDBEditLookupCtaPagoNomina =
        new TmqDBEditLookup(this, QStringLiteral("mqDBEditLookupCtaPagoNomina"));
    mqDBEditLookupCtaPagoNomina->setGeometry(130, 320, 100, 21);
    // A plain check box in spite of its name: it is not bound to a field. FormShow sets it and
    // BotonAceptarClick reads it back.
    mqDBCheckBoxUnAsientoPagoNomina =
        Casilla(this, "mqDBCheckBoxUnAsientoPagoNomina",
                QStringLiteral("Generar un solo asiento al banco"), 250, 320, 260);
}

void TFormConfiguracionContable::CrearPagoSSocial() {
    Seccion(this, QStringLiteral("Pago S. Social"), 370);
    CheckBoxGenerarPagoSSocial =
        Casilla(this, "CheckBoxGenerarPagoSSocial", QStringLiteral(" Pago Seguridad Social "), 200,
                370, 200, QStringLiteral("Generar asiento pago S. Social"));
    LabelConceptoPSS = Etiqueta(this, "LabelConceptoPSS", QStringLiteral("Concepto"), 24, 402, 70);
    mqDBEditLookupPagoSSocial =
        new TmqDBEditLookup(this, QStringLiteral("mqDBEditLookupPagoSSocial"));
    mqDBEditLookupPagoSSocial->setGeometry(130, 402, 70, 21);
    DBTextNombrePagoSSocial = Visor(this, "DBTextNombrePagoSSocial", 206, 402, 300);
    LabelCtaBancoPSS =
        Etiqueta(this, "LabelCtaBancoPSS", QStringLiteral("Cuenta Banco"), 24, 432, 100);
    mqDBEditLookupCtaBancoPagoSS =
        new TmqDBEditLookup(this, QStringLiteral("mqDBEditLookupCtaBancoPagoSS"));
    mqDBEditLookupCtaBancoPagoSS->setGeometry(130, 432, 100, 21);
    mqDBCheckBoxUnAsientoPagoSSocial =
        Casilla(this, "mqDBCheckBoxUnAsientoPagoSSocial",
                QStringLiteral("Generar un solo asiento al banco"), 250, 432, 260);
}

void TFormConfiguracionContable::CrearBotones() {
    BotonAceptar = new QPushButton(QStringLiteral(">> &Siguiente  "), this);
    BotonAceptar->setObjectName(QStringLiteral("BotonAceptar"));
    BotonAceptar->setGeometry(455, 560, 115, 30);
    BotonCancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    BotonCancelar->setObjectName(QStringLiteral("BotonCancelar"));
    BotonCancelar->setGeometry(330, 560, 115, 30);
    // Hidden from the start, though still connected. Escape and the frame's close button end in
    // the same reject.
    BotonCancelar->hide();
    connect(BotonAceptar, &QPushButton::clicked, this, [this] { BotonAceptarClick(); });
    connect(BotonCancelar, &QPushButton::clicked, this, &QDialog::reject);
}

// Gives an editor one of two lookups, concepts or auxiliary accounts, chosen by the flag. It runs
// again at each programmatic show, so everything set here has to bear being set repeatedly. The
// visor is optional: the account editors are configured without one.
void TFormConfiguracionContable::ConfigurarEditor(TmqDBEditLookup* editor, bool conceptos,
                                                  QLabel* etiqueta, QLabel* visor) {
    editor->SetDataBase(&Datos->DBDestino);
    if (conceptos) {
        // NOMBRE_CON has to stay in this list under that name: NombreConcepto looks it up in the
        // editor's result to fill the label beside the code.
        editor->SetSQL({QStringLiteral("SELECT CODIGO_CON,"), QStringLiteral("NOMBRE_CON,"),
                        QStringLiteral("IDCONCEPTO_CON"), QStringLiteral("FROM CONCEPTOS"),
                        QStringLiteral("ORDER BY CODIGO_CON;")});
        editor->SetFormatoCampos(
            {QStringLiteral("CODIGO_CON@4@Código"), QStringLiteral("NOMBRE_CON@50@Nombre")});
    } else {
        editor->SetSQL({QStringLiteral("SELECT CODIGO_CTA,"), QStringLiteral("NOMBRE_CTA,"),
                        QStringLiteral("IDCUENTASAUXILIARES_CTA"),
                        QStringLiteral("FROM CUENTASAUXILIARES")});
        editor->SetFormatoCampos(
            {QStringLiteral("CODIGO_CTA@12@Código"), QStringLiteral("NOMBRE_CTA@50@Nombre")});
    }
    editor->AutoScan = false;
    editor->Funcionamiento_Grande = true;
    editor->Ventana_Scan_Grande = false;
    editor->SetOpcionesBusqueda({});
    editor->ValorGrupoEmpresas = 0;
    editor->SetEtiqueta(true);
    editor->Control_En_Rejilla = false;
    editor->SetEtiqueta1(etiqueta);
    // No longer than the company row's column: a longer code would make the whole save fail.
    editor->setMaxLength(conceptos ? 4 : 12);
    if (visor) editor->SetVisorNombre(visor);
}

// Spontaneous show events come from the window system, for instance when a minimised window is
// restored. Loading on those too would overwrite what the user has typed but not yet saved, so
// only shows made by the program reload the form.
void TFormConfiguracionContable::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous()) FormShow();
}

void TFormConfiguracionContable::keyPressEvent(QKeyEvent* event) {
    // Escape, from the window or passed on by an editor, leaves without saving, as the frame's
    // close button does.
    if (event->key() == Qt::Key_Escape) {
        event->accept();
        reject();
        return;
    }
    QDialog::keyPressEvent(event);
}

// Catches Escape before the editor sees it; returning true ends the event there, so the editor
// cannot use it as well. The type is tested first because only a key event may be cast to
// QKeyEvent. Other events go on to the editor as usual.
bool TFormConfiguracionContable::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        reject();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

// Prepares the editors, then fills the controls from the current row of qEmpresaOrigen. That
// dataset is neither opened nor refreshed here, so it has to be open on the company already, and
// the window shows whatever it holds at that moment.
void TFormConfiguracionContable::FormShow() {
    ConfigurarEditor(mqDBEditLookupConcepto, true, Label2, DBTextNombreConcepto);
    ConfigurarEditor(mqDBEditLookupConceptoSS, true, Label6, DBTextNombreConceptoSSocial);
    ConfigurarEditor(mqDBEditLookupPagoNomina, true, LabelConceptoPNomina, DBTextPagoNomina);
    ConfigurarEditor(mqDBEditLookupPagoSSocial, true, LabelConceptoPSS, DBTextNombrePagoSSocial);
    ConfigurarEditor(mqDBEditLookupCtaPagoNomina, false, LabelCtaBacoPN);
    ConfigurarEditor(mqDBEditLookupCtaBancoPagoSS, false, LabelCtaBancoPSS);
    ConfigurarEditor(mqDBEditLookupCtaUnica640, false, LabelCtaUnica640);
    mqDBEditLookupConcepto->OnConfirmarCambios = [this](QObject*) {
        mqDBEditLookupConceptoConfirmarCambios();
    };
    mqDBEditLookupConceptoSS->OnConfirmarCambios = [this](QObject*) {
        mqDBEditLookupConceptoSSConfirmarCambios();
    };
    mqDBEditLookupPagoNomina->OnConfirmarCambios = [this](QObject*) {
        mqDBEditLookupPagoNominaConfirmarCambios();
    };
    mqDBEditLookupPagoSSocial->OnConfirmarCambios = [this](QObject*) {
        mqDBEditLookupPagoSSocialConfirmarCambios();
    };
    mqDBEditLookupCtaPagoNomina->OnConfirmarCambios = [this](QObject*) {
        mqDBEditLookupCtaPagoNominaConfirmarCambios();
    };
    mqDBEditLookupCtaBancoPagoSS->OnConfirmarCambios = [this](QObject*) {
        mqDBEditLookupCtaBancoPagoSSConfirmarCambios();
    };

    mqDBEditLookupConcepto->clear();
    DBTextNombreConcepto->clear();
    auto& e = Datos->qEmpresaOrigen;
    auto texto = [&e](const char* columna) { return DeAnsi(e.FieldByName(columna).AsString()); };
    // Only a stored 1 counts as marked; another number shows as unmarked and is written back as 0
    // on accepting.
    auto marcado = [&e](const char* columna) { return e.FieldByName(columna).AsInteger() == 1; };
    for (const DescripcionConjunto& d : Conjuntos()) {
        // ControlesDe leaves a null pointer for each control a set lacks, so the bank, payment and
        // single-entry controls are tested before use. The code and the name exist in every set
        // and are not tested.
        const ControlesConjunto c = ControlesDe(Indice(d.id));
        c.codigo->setText(texto(d.columnas.codigoConcepto));
        c.nombre->setText(texto(d.columnas.nombreConcepto));
        if (c.banco) c.banco->setText(texto(d.columnas.cuentaBanco));
        if (c.pago) c.pago->setChecked(marcado(d.columnas.pago));
        if (c.unAsiento) c.unAsiento->setChecked(marcado(d.columnas.unAsiento));
    }
    CheckBoxDietasConIRPF->setChecked(marcado("NOMINA_DIETASIRPF_EMP"));
    CheckBoxCtaUnicaSN->setChecked(marcado("NOMINA_CTAUNICA640SN_EMP"));
    mqDBEditLookupCtaUnica640->setText(texto("NOMINA_CTAUNICA640_EMP"));

    // The boxes are connected through clicked, which Qt emits for user action but not for
    // setChecked. Without these calls the dependent controls would keep their earlier enabled
    // state, whatever values were just loaded.
    CheckBoxCtaUnicaSNClick();
    CheckBoxGeneraPagoNominaClick();
    CheckBoxGenerarPagoSSocialClick();
}

// Only enables or disables; the account's text is kept. BotonAceptarClick saves it even while
// disabled, so unmarking the box does not lose the account, and marking it again brings back the
// same one.
void TFormConfiguracionContable::CheckBoxCtaUnicaSNClick() {
    const bool activo = CheckBoxCtaUnicaSN->isChecked();
    LabelCtaUnica640->setEnabled(activo);
    mqDBEditLookupCtaUnica640->setEnabled(activo);
}

void TFormConfiguracionContable::CheckBoxGeneraPagoNominaClick() {
    const bool activo = CheckBoxGeneraPagoNomina->isChecked();
    // The element type has to be spelled out: the list mixes pointers to labels, editors and check
    // boxes, from which no common type would be deduced. As with the single account, disabled
    // values are kept and still saved.
    for (QWidget* w : std::initializer_list<QWidget*>{
             LabelConceptoPNomina, mqDBEditLookupPagoNomina, DBTextPagoNomina,
             mqDBEditLookupCtaPagoNomina, mqDBCheckBoxUnAsientoPagoNomina, LabelCtaBacoPN})
        w->setEnabled(activo);
}

void TFormConfiguracionContable::CheckBoxGenerarPagoSSocialClick() {
    const bool activo = CheckBoxGenerarPagoSSocial->isChecked();
    for (QWidget* w : std::initializer_list<QWidget*>{
             LabelConceptoPSS, mqDBEditLookupPagoSSocial, DBTextNombrePagoSSocial, LabelCtaBancoPSS,
             mqDBEditLookupCtaBancoPagoSS, mqDBCheckBoxUnAsientoPagoSSocial})
        w->setEnabled(activo);
}

// Copies the name of the concept just chosen from the editor's result to its label. If the result
// has no such field the label keeps its text. The label is more than decoration: BotonAceptarClick
// saves its text as the set's concept name.
void TFormConfiguracionContable::NombreConcepto(TmqDBEditLookup* editor, QLabel* display) {
    auto& resultado = editor->DataSetResultado();
    if (auto* f = resultado.FindField("NOMBRE_CON")) display->setText(DeAnsi(f->AsString()));
}

void TFormConfiguracionContable::mqDBEditLookupConceptoConfirmarCambios() {
    NombreConcepto(mqDBEditLookupConcepto, DBTextNombreConcepto);
}

void TFormConfiguracionContable::mqDBEditLookupConceptoSSConfirmarCambios() {
    NombreConcepto(mqDBEditLookupConceptoSS, DBTextNombreConceptoSSocial);
}

void TFormConfiguracionContable::mqDBEditLookupPagoNominaConfirmarCambios() {
    NombreConcepto(mqDBEditLookupPagoNomina, DBTextPagoNomina);
}

void TFormConfiguracionContable::mqDBEditLookupPagoSSocialConfirmarCambios() {
    NombreConcepto(mqDBEditLookupPagoSSocial, DBTextNombrePagoSSocial);
}

// Ties a set to its controls, in the order code, name, bank, payment box, single-entry box. The
// number is cast straight back to Conjunto, so it has to be the enumerator's own value, as callers
// obtain from Indice.
TFormConfiguracionContable::ControlesConjunto TFormConfiguracionContable::ControlesDe(
    int conjunto) const {
    switch (static_cast<Conjunto>(conjunto)) {
        case Conjunto::Nominas:
            // The three nulls have to match null column names in the set's description. The UPDATE
            // is built from the columns but its parameters are filled from the controls, so a
            // column without a control would leave a parameter with no value.
            return {mqDBEditLookupConcepto, DBTextNombreConcepto, nullptr, nullptr, nullptr};
        case Conjunto::SSocial:
            return {mqDBEditLookupConceptoSS, DBTextNombreConceptoSSocial, nullptr, nullptr,
                    nullptr};
        case Conjunto::PagoNomina:
            return {mqDBEditLookupPagoNomina, DBTextPagoNomina, mqDBEditLookupCtaPagoNomina,
                    CheckBoxGeneraPagoNomina, mqDBCheckBoxUnAsientoPagoNomina};
        // Leaves the switch for the return below, which also serves any number outside the
        // enumeration; every path therefore returns a full set of controls.
        case Conjunto::PagoSSocial:
            break;
    }
    return {mqDBEditLookupPagoSSocial, DBTextNombrePagoSSocial, mqDBEditLookupCtaBancoPagoSS,
            CheckBoxGenerarPagoSSocial, mqDBCheckBoxUnAsientoPagoSSocial};
}

// Builds the UPDATE from the same descriptions FormShow loads with, fills its parameters from the
// controls and commits. The column list and the parameter calls are two separate passes: a setting
// added to one has to be added to the other, and to FormShow.
void TFormConfiguracionContable::BotonAceptarClick() {
    try {
        // A transaction already open is joined, not restarted. The commit further down ends it in
        // either case, along with any other work pending in it.
        if (!Datos->IBTDestino.InTransaction()) Datos->IBTDestino.StartTransaction();
        // This statement object belongs to Datos and its text is replaced here, so code that uses
        // it afterwards cannot count on finding its earlier SQL.
        auto& sql = Datos->SqlCabecera;
        sql.Close();
        // Each set's columns, as its description names them, then the settings of the whole
        // payroll; every value is a parameter of the same name.
        std::string columnas;
        // Skips the null names of sets without bank or payment columns, and puts a comma before
        // every assignment but the first. NOMINA_DIETASIRPF_EMP, for example, becomes
        // "NOMINA_DIETASIRPF_EMP = :NOMINA_DIETASIRPF_EMP". The names go into the SQL as they are,
        // so they have to be column names from the code, not user text.
        auto columna = [&columnas](const char* c) {
            if (!c) return;
            columnas += std::string(columnas.empty() ? "" : ",\n  ") + c + " = :" + c;
        };
        for (const DescripcionConjunto& d : Conjuntos())
            for (const char* c : {d.columnas.codigoConcepto, d.columnas.nombreConcepto,
                                  d.columnas.cuentaBanco, d.columnas.pago, d.columnas.unAsiento})
                columna(c);
        for (const char* c :
             {"NOMINA_CTAUNICA640SN_EMP", "NOMINA_CTAUNICA640_EMP", "NOMINA_DIETASIRPF_EMP"})
            columna(c);
        sql.SetSql("UPDATE EMPRESAS SET " + columnas);
        auto texto = [&sql](const char* p, const QString& t) {
            // Text is converted to the ANSI encoding on its way to the database, the reverse of
            // DeAnsi when FormShow loads it.
            sql.ParamByName(p).SetAsString(AAnsi(t));
        };
        // Writes the 1 or 0 that FormShow's marcado reads back.
        auto casilla = [&sql](const char* p, const QCheckBox* c) {
            sql.ParamByName(p).SetAsInteger(c->isChecked() ? 1 : 0);
        };
        for (const DescripcionConjunto& d : Conjuntos()) {
            const ControlesConjunto c = ControlesDe(Indice(d.id));
            texto(d.columnas.codigoConcepto, c.codigo->text());
            texto(d.columnas.nombreConcepto, c.nombre->text());
            if (c.banco) texto(d.columnas.cuentaBanco, c.banco->text());
            if (c.pago) casilla(d.columnas.pago, c.pago);
            if (c.unAsiento) casilla(d.columnas.unAsiento, c.unAsiento);
        }
        casilla("NOMINA_CTAUNICA640SN_EMP", CheckBoxCtaUnicaSN);
        texto("NOMINA_CTAUNICA640_EMP", mqDBEditLookupCtaUnica640->text());
        casilla("NOMINA_DIETASIRPF_EMP", CheckBoxDietasConIRPF);
        sql.ExecQuery();
        if (Datos->IBTDestino.InTransaction()) Datos->IBTDestino.Commit();
    } catch (const std::exception& e) {
        MostrarAviso(std::string("Error al actualizar datos en la ficha empresa  - ") + e.what());
    }
    accept();
}

// Reached from both the title bar's button and F1. The text is broken into lines by hand, so
// rewording a sentence means wrapping it again; empty entries separate the blocks, and the entries
// flagged true are the headings.
void TFormConfiguracionContable::mqBoton2Click() {
    MostrarAyudaRapida(
        this, QStringLiteral("Configuración Contable "),
        QStringLiteral("Configuración Contable para Importar Nominas"),
        {{},
         {QStringLiteral(" En general: "), true},
         {},
         {QStringLiteral(" - En la tabla empresa se quedan guardados los datos que ")},
         {QStringLiteral("   aparecen en esta ventana. ")},
         {},
         {QStringLiteral(" - Estos datos son los necesarios para realizar el traspaso")},
         {QStringLiteral("   de las nominas a contabilidad. ")},
         {},
         {QStringLiteral(" Contabilización Nominas "), true},
         {},
         {QStringLiteral(" - Si marcamos Cuenta Única, debemos indicar dicha cuenta.")},
         {QStringLiteral("   En este caso ya no es necesario crear una 640 para cada")},
         {QStringLiteral("   trabajador, todos los apuntes los lleva a la 640 general.")},
         {},
         {QStringLiteral(" - El obligatorio el concepto tanto para contabilización de")},
         {QStringLiteral("   la nomina como de la contabilización de la Seguridad Social. ")},
         {},
         {QStringLiteral(" Pago Nomina y Pago S.Social "), true},
         {},
         {QStringLiteral(" - Si quiere que le genere el asiento para el pago de la ")},
         {QStringLiteral("   Nomina y el pago de la S.Social debe dejar marcadas  ")},
         {QStringLiteral("   dichas opciones.")},
         {},
         {QStringLiteral(" - Si se genera estos asientos es obligatorio poner el  ")},
         {QStringLiteral("   concepto y el banco de pago de dichos asientos.")},
         {},
         {QStringLiteral(" - Generar un solo asiento al banco, significa que agrupa ")},
         {QStringLiteral("   todos los pagos a una sola línea del banco. ")},
         {},
         {QStringLiteral("      Ejemplo:  ")},
         {QStringLiteral("        4650001 Remu. Ptes de Pago Eusebio Marin     1205,32")},
         {QStringLiteral("        4650002 Remu. Ptes de Pago Raul Gomez        1250,10 ")},
         {QStringLiteral("        4650003 Remu. Ptes de Pago Elena Castillo    1300,00 ")},
         {QStringLiteral(
             "        5720001 Banco B.B.V.A                                  3800,42")}});
}
