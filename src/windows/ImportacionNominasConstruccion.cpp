// The import window's construction: its panels, commands, pages and timers.
#include <QApplication>
#include <QComboBox>
#include <QGraphicsDropShadowEffect>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QShortcut>
#include <QStyle>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>
#include <iterator>
#include <vector>

#include "controls/FilenameEdit.h"
#include "controls/mqBoton.h"
#include "controls/mqDBDateTimePicker.h"
#include "controls/mqDBEditLookupSrc.h"
#include "controls/mqDBGrid.h"
#include "data/ModuloDatos.h"
#include "import/ComprobacionMes.h"
#include "platform/ui/Estilo.h"
#include "windows/ImportacionNominas.h"
#include "windows/ImportacionNominasPartes.h"

using namespace ventana_importacion;

namespace {

// A child widget normally lets its parent show through, so the colour would have no effect without
// auto fill. The palette is copied, changed in its Window role and set back, which keeps the
// widget's other colours as they were.
void Colorear(QWidget* w, const QColor& color) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    w->setPalette(p);
}

// The decoration at the left of the fixed data: a payslip drawn in code.
QPixmap Dibujo() {
    // Same size as the geometry CrearPanelSuperior gives Image2, so the label shows the drawing
    // whole without scaling it.
    QPixmap px(90, 110);
    // A new pixmap starts with undefined pixels, so it is filled before painting; with the panel's
    // colour, the margin around the sheet blends into the panel behind.
    px.fill(estilo::ColorPanel());
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 160), 2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(12, 8, 66, 92));
    p.setPen(QPen(QColor(120, 120, 120), 1));
    // Seven rules, at y = 24, 34 and so on to 84, inside a sheet that spans y 8 to 100. The euro
    // sign is drawn after them, in a box from 80 to 98, so it lies over the last one.
    for (int y = 24; y < 90; y += 10) p.drawLine(20, y, 70, y);
    p.setPen(QPen(QColor(0, 128, 0), 2));
    p.drawText(QRectF(12, 80, 66, 18), Qt::AlignCenter, QStringLiteral("€"));
    return px;
}

// Stands in for the skin: one house style for the kinds of controls the skin painted.
const char* const kEstilo =
    "QTabWidget::pane { border: 1px solid #7f9db9; background: #efebde; }"
    "QTabBar::tab { min-height: 23px; padding: 0 14px; border: 1px solid #7f9db9;"
    "  border-bottom: none; background: #dcd6c4; }"
    "QTabBar::tab:selected { background: #efebde; }"
    "QTabBar::tab:disabled { color: #a0a0a0; }"
    "QGroupBox { border: 1px solid #7f9db9; margin-top: 8px; }"
    "QGroupBox::title { subcontrol-origin: margin; left: 8px; padding: 0 2px; }"
    "QToolButton { border: 1px solid transparent; border-radius: 3px; }"
    "QToolButton:hover { border: 1px solid #7f9db9; background: #f7f5ee; }"
    "QToolButton:focus { border: 1px dotted #000000; }"
    "QToolButton:disabled { color: #a0a0a0; }";

}  // namespace

// Builds from the outside in: the frame, the three bands from top to bottom, then the links,
// timers and shortcuts. The order matters: the pages must exist before ConectarElecciones goes
// through them, and the commands before PintarOrdenes paints them.
void TFormImportacionNominas::Construir() {
    // Numbers, dates, the calendar and Qt's own dialogs in Spanish, whatever the machine's
    // locale; set before any control is made.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    // QLocale() yields the default set just above. Setting it on the window as well makes it
    // explicit here, and the child widgets inherit it from their parent.
    setLocale(QLocale());
    setObjectName(QStringLiteral("FormImportacionNominas"));
    setWindowTitle(QStringLiteral("Importación Nominas"));
    // No border icons: the window closes only through "Cerrar".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(1003, 634);
    setFont(estilo::FuentePixeles(QStringLiteral("Verdana"), 11));
    // The window's own blue is seen only as a border: the layout below leaves 3 pixels on each
    // side and the inner frame covers the rest.
    Colorear(this, QColor(0, 0, 160));
    // A style sheet set on the window reaches its descendants too, including those created later,
    // so the controls made below need no styling call of their own for these rules.
    setStyleSheet(QString::fromLatin1(kEstilo));

    auto* marco = new QWidget(this);
    Colorear(marco, estilo::ColorPanel());
    auto* exterior = new QVBoxLayout(this);
    exterior->setContentsMargins(3, 3, 3, 3);
    exterior->addWidget(marco);
    auto* vertical = new QVBoxLayout(marco);
    vertical->setContentsMargins(0, 0, 0, 0);
    vertical->setSpacing(0);
    vertical->addWidget(CrearBandaTitulo(marco));
    vertical->addWidget(CrearPanelSuperior(marco));
    // With stretch 1 this panel takes the height left over by the title band (33) and the upper
    // panel (141), both of fixed height. The call also creates PageControl, which the lines below
    // need as parent of the report button.
    vertical->addWidget(CrearPanelInferior(marco), 1);
    // The control sheet, beside the pages of entries it sums up.
    SpeedButtonInforme = new QToolButton(PageControl);
    SpeedButtonInforme->setObjectName(QStringLiteral("SpeedButtonInforme"));
    SpeedButtonInforme->setText(QStringLiteral("&Informe"));
    SpeedButtonInforme->setToolTip(QStringLiteral("Hoja de control de la importación"));
    SpeedButtonInforme->setIcon(style()->standardIcon(QStyle::SP_FileDialogInfoView));
    SpeedButtonInforme->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    SpeedButtonInforme->setAutoRaise(true);
    SpeedButtonInforme->setFocusPolicy(Qt::TabFocus);
    PageControl->setCornerWidget(SpeedButtonInforme, Qt::TopRightCorner);
    connect(SpeedButtonInforme, &QToolButton::clicked, this, [this] { SpeedButtonInformeClick(); });
    ConectarElecciones();
    CrearTemporizadores();
    // Two callbacks tie the command state to the window: a change repaints the buttons, and a
    // preview gone stale drops the choices kept in previstas_, so that they do not outlive the
    // preview they describe. They are set once the controls exist, because PintarOrdenes works on
    // the buttons; the direct call below gives the buttons their first look.
    estado_.AlCambiar = [this] { PintarOrdenes(); };
    estado_.AlQuedarObsoleta = [this] { previstas_.reset(); };
    PintarOrdenes();

    auto* ayuda = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(ayuda, &QShortcut::activated, this, [this] {
        // The shortcut bypasses the help button, so holding the controls during a run would not
        // stop it; the busy state has to be checked here.
        if (!estado_.Ocupado()) mqBotonAyudaCtaAbonoClick();
    });
    // Ctrl+O opens the file dialog, as F4 and Alt+Down do in the file's field.
    auto* abrir = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_O), this);
    connect(abrir, &QShortcut::activated, this, [this] {
        // Same reason as for F1: a shortcut belongs to the window and fires even when the file
        // field is disabled, so both conditions are tested before the dialog opens.
        if (estado_.Ocupado() || !Ruta->isEnabled()) return;
        // The focus moves before the dialog opens, so the control that had it is left first and
        // the keyboard is already in the file field when the dialog closes.
        Ruta->setFocus(Qt::ShortcutFocusReason);
        Ruta->Examinar();
    });

    // Windows about to be shown reach the skin handler, as they reached the skin engine.
    qApp->installEventFilter(this);
}

// Creates the title band and returns it for the caller to place in its layout. The caption
// stretches and the button keeps its 30 pixels, which fit in the 33 of the band less a margin of 1
// above and below.
QWidget* TFormImportacionNominas::CrearBandaTitulo(QWidget* marco) {
    Panel4 = new QFrame(marco);
    Panel4->setObjectName(QStringLiteral("Panel4"));
    Panel4->setFixedHeight(33);
    Colorear(Panel4, QColor(128, 128, 128));
    fcLabelTitulo = new QLabel(QStringLiteral("Generar Asientos para Nominas"), Panel4);
    fcLabelTitulo->setObjectName(QStringLiteral("fcLabelTitulo"));
    fcLabelTitulo->setAlignment(Qt::AlignCenter);
    fcLabelTitulo->setFont(estilo::FuentePixeles(QStringLiteral("Verdana"), 19, true));
    fcLabelTitulo->setStyleSheet(QStringLiteral("color: white;"));
    auto* sombra = new QGraphicsDropShadowEffect(fcLabelTitulo);
    sombra->setColor(Qt::black);
    sombra->setOffset(2, 2);
    // No blur gives a hard-edged shadow: a black copy of the letters 2 pixels to the right and
    // below.
    sombra->setBlurRadius(0);
    fcLabelTitulo->setGraphicsEffect(sombra);
    auto* banda = new QHBoxLayout(Panel4);
    banda->setContentsMargins(2, 1, 2, 1);
    banda->addWidget(fcLabelTitulo, 1);
    mqBotonAyudaFicha = new TmqBoton(Panel4);
    mqBotonAyudaFicha->setObjectName(QStringLiteral("mqBotonAyudaFicha"));
    mqBotonAyudaFicha->setFixedSize(30, 30);
    mqBotonAyudaFicha->SetCaption(QStringLiteral("?"));
    mqBotonAyudaFicha->SetFlat(true);
    connect(mqBotonAyudaFicha, &TmqBoton::clicked, this, [this] { mqBotonAyudaFichaClick(); });
    banda->addWidget(mqBotonAyudaFicha);
    return Panel4;
}

// This panel has no layout: its children sit at fixed coordinates, so a change in one position or
// size must be checked against its neighbours. The group box, for instance, ends at 6 + 128 = 134,
// within the height of 141.
QWidget* TFormImportacionNominas::CrearPanelSuperior(QWidget* marco) {
    PanelSuperior = new QFrame(marco);
    PanelSuperior->setObjectName(QStringLiteral("PanelSuperior"));
    PanelSuperior->setFixedHeight(141);
    Colorear(PanelSuperior, estilo::ColorPanel());

    Image2 = new QLabel(PanelSuperior);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(8, 14, 90, 110);
    Image2->setPixmap(Dibujo());
    // Must come before CrearOrdenes, whose last step, ColocarOrdenes, reads the right edge of
    // GroupBox1 to know where the commands may begin.
    CrearDatosFijos();
    CrearOrdenes();
    return PanelSuperior;
}

// Fills the group box with three rows 32 pixels apart (y = 24, 56 and 88), labels from x = 12 and
// fields from x = 126. The coordinates are relative to the group box, not to the panel.
void TFormImportacionNominas::CrearDatosFijos() {
    GroupBox1 = new QGroupBox(QStringLiteral(" Datos Fijos para los Apuntes  "), PanelSuperior);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(104, 6, 480, 128);
    // Bold is meant for the box's title, but children inherit their parent's font. That is why the
    // labels and fields below are given the window's font again; a control added here without that
    // call would come out bold.
    QFont negrita = GroupBox1->font();
    negrita.setBold(true);
    GroupBox1->setFont(negrita);
    auto etiqueta = [this](const char* nombre, const QString& texto, int x, int y, int ancho) {
        auto* l = new QLabel(texto, GroupBox1);
        l->setObjectName(nombre);
        l->setFont(font());
        l->setGeometry(x, y, ancho, 21);
        return l;
    };
    LabelTipo = etiqueta("LabelTipo", QStringLiteral("Diario"), 12, 24, 110);
    mqDBEditLookupDiario = new TmqDBEditLookup(GroupBox1, QStringLiteral("mqDBEditLookupDiario"));
    mqDBEditLookupDiario->setFont(font());
    mqDBEditLookupDiario->setGeometry(126, 24, 70, 21);
    DBTextNombreDiario = new QLabel(GroupBox1);
    DBTextNombreDiario->setObjectName(QStringLiteral("DBTextNombreDiario"));
    DBTextNombreDiario->setFont(font());
    DBTextNombreDiario->setGeometry(202, 24, 266, 21);
    DBTextNombreDiario->setFrameShape(QFrame::StyledPanel);
    DBTextNombreDiario->setFrameShadow(QFrame::Sunken);
    // Plain text keeps a journal name that contains something like markup from being rendered as
    // rich text.
    DBTextNombreDiario->setTextFormat(Qt::PlainText);
    Colorear(DBTextNombreDiario, Qt::white);
    Label3 = etiqueta("Label3", QStringLiteral("Nomina mes de "), 12, 56, 110);
    ComboBoxMeses = new QComboBox(GroupBox1);
    ComboBoxMeses->setObjectName(QStringLiteral("ComboBoxMeses"));
    ComboBoxMeses->setFont(font());
    ComboBoxMeses->setEditable(true);
    // A blank item first: a free text ("EXTRA JUNIO") is typed over it.
    ComboBoxMeses->addItem(QStringLiteral(" "));
    // With the blank item at index 0, each month sits at the index of its own number, June at 6
    // for example. Filling the list does not mark the preview as stale, because editTextChanged is
    // linked later, in ConectarElecciones.
    for (int m = 1; m <= 12; ++m) ComboBoxMeses->addItem(QString::fromLatin1(NombreDeMes(m)));
    ComboBoxMeses->setGeometry(126, 56, 160, 21);
    Label1 = etiqueta("Label1", QStringLiteral("Fichero de Datos"), 12, 88, 110);
    Ruta = new TFilenameEdit(GroupBox1);
    Ruta->setObjectName(QStringLiteral("Ruta"));
    Ruta->setFont(font());
    Ruta->setGeometry(126, 88, 300, 21);
    // Both callbacks lead to the same handler, so a new file is treated alike whichever of the two
    // reports it.
    Ruta->AfterDialog = [this] { RutaAfterDialog(); };
    Ruta->OnCambio = [this] { RutaAfterDialog(); };
    Ruta->installEventFilter(this);
    mqBotonAyudaCtaAbono = new TmqBoton(GroupBox1);
    mqBotonAyudaCtaAbono->setObjectName(QStringLiteral("mqBotonAyudaCtaAbono"));
    mqBotonAyudaCtaAbono->setGeometry(432, 82, 36, 32);
    mqBotonAyudaCtaAbono->SetCaption(QStringLiteral("?"));
    mqBotonAyudaCtaAbono->SetFlat(true);
    mqBotonAyudaCtaAbono->SetHint(
        QStringLiteral("Ayunda del funcionamiento, si se marca esta opción"));
    connect(mqBotonAyudaCtaAbono, &TmqBoton::clicked, this,
            [this] { mqBotonAyudaCtaAbonoClick(); });
}

// Creates the five commands with a shared helper, then lays them out and links their clicks. The x
// and width passed to the helper are provisional, since ColocarOrdenes replaces them; the top (30)
// and height (70) are the same in both places and must be changed together.
void TFormImportacionNominas::CrearOrdenes() {
    auto orden = [this](const char* nombre, const QString& texto, const QString& ayuda,
                        QStyle::StandardPixmap icono, int x, int ancho) {
        auto* b = new QToolButton(PanelSuperior);
        b->setObjectName(nombre);
        b->setText(texto);
        b->setToolTip(ayuda);
        b->setIcon(style()->standardIcon(icono));
        b->setIconSize(QSize(32, 32));
        b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
        b->setAutoRaise(true);
        b->setGeometry(x, 30, ancho, 70);
        // Reached with Tab and its Alt+letter; a click leaves the focus where it was.
        b->setFocusPolicy(Qt::TabFocus);
        b->installEventFilter(this);
        return b;
    };
    SpeedButtonSeleccionDatos =
        orden("SpeedButtonSeleccionDatos", QStringLiteral("&Selección Datos"),
              QStringLiteral("Aplicar Selección"), QStyle::SP_FileDialogDetailedView, 632, 110);
    SpeedButtonSeleccion =
        orden("SpeedButtonSeleccion", QStringLiteral("&Previsualizar"),
              QStringLiteral("Aplicar Selección"), QStyle::SP_FileDialogContentsView, 742, 80);
    SpeedButtonConfirmar =
        orden("SpeedButtonConfirmar", QString::fromUtf8(kConfirmar),
              QStringLiteral("Aplicar Selección"), QStyle::SP_DialogApplyButton, 822, 76);
    SpeedButtonAnular = orden("SpeedButtonAnular", QStringLiteral("A&nular"),
                              QStringLiteral("Anular la importación contabilizada"),
                              QStyle::SP_BrowserReload, 898, 52);
    SpeedButtonCerrar =
        orden("SpeedButtonCerrar", QStringLiteral("Ce&rrar"), QStringLiteral("Cerrar ventana"),
              QStyle::SP_DialogCloseButton, 950, 52);
    // Needs the five buttons created and captioned, because it measures their texts.
    ColocarOrdenes();
    connect(SpeedButtonSeleccionDatos, &QToolButton::clicked, this,
            [this] { SpeedButtonSeleccionDatosClick(); });
    connect(SpeedButtonSeleccion, &QToolButton::clicked, this,
            [this] { SpeedButtonSeleccionClick(); });
    connect(SpeedButtonConfirmar, &QToolButton::clicked, this,
            [this] { SpeedButtonConfirmarClick(); });
    connect(SpeedButtonAnular, &QToolButton::clicked, this, [this] { SpeedButtonAnularClick(); });
    connect(SpeedButtonCerrar, &QToolButton::clicked, this, [this] { SpeedButtonCerrarClick(); });
}

// Creates the tab control and one page for each entry set. The table below pairs each set with the
// window members and object names of its controls, so CrearPagina can serve all of them and
// paginas_ ends up in the same order as the tabs.
QWidget* TFormImportacionNominas::CrearPanelInferior(QWidget* marco) {
    PanelInferior = new QFrame(marco);
    PanelInferior->setObjectName(QStringLiteral("PanelInferior"));
    Colorear(PanelInferior, estilo::ColorPanel());
    auto* inferior = new QVBoxLayout(PanelInferior);
    inferior->setContentsMargins(10, 10, 10, 10);
    PageControl = new QTabWidget(PanelInferior);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    inferior->addWidget(PageControl);

    // The names the tabs' controls are known by (the grids' layout file keys its sections by
    // them), in the sets' order.
    struct Nombres {
        // Pointers to members name a field of the class, not of one window, so the table can be
        // static and constant; each is applied to this window with this->*.
        QWidget* TFormImportacionNominas::*hoja;
        const char* nombreHoja;
        TmqDBDateTimePicker* TFormImportacionNominas::*fecha;
        const char* nombreFecha;
        TmqDBGrid* TFormImportacionNominas::*grid;
        const char* nombreGrid;
        QLabel* TFormImportacionNominas::*estado;
        const char* nombreEstado;
        const char* tituloNombre;
    };
    using V = TFormImportacionNominas;
    // The rows are looked up by Indice(d.id), so their order must follow that index. A row out of
    // place would give a set the controls and layout section of another without any error at
    // compile time.
    static const Nombres nombres[kConjuntos] = {
        {&V::TabSheetNominas, "TabSheetNominas", &V::mqDBDateTimePickerHastaFecha,
         "mqDBDateTimePickerHastaFecha", &V::mqDBGridDiario, "mqDBGridDiario",
         &V::LabelEstadoDiario, "LabelEstadoDiario", "Nombre"},
        {&V::TabSheetSSocial, "TabSheetSSocial", &V::mqDBDateTimePickerFechaSSocial,
         "mqDBDateTimePickerFechaSSocial", &V::mqDBGridSSocial, "mqDBGridSSocial",
         &V::LabelEstadoSSocial, "LabelEstadoSSocial", "NOMBRE"},
        {&V::TabSheetPagoNominas, "TabSheetPagoNominas", &V::mqDBDateTimePickerPagoNomina,
         "mqDBDateTimePickerPagoNomina", &V::mqDBGridPagoNomina, "mqDBGridPagoNomina",
         &V::LabelEstadoPagoNomina, "LabelEstadoPagoNomina", "NOMBRE"},
        {&V::TabSheetPagoSS, "TabSheetPagoSS", &V::mqDBDateTimePickerPagoSS,
         "mqDBDateTimePickerPagoSS", &V::mqDBGridPagoSSocial, "mqDBGridPagoSSocial",
         &V::LabelEstadoPagoSSocial, "LabelEstadoPagoSSocial", "NOMBRE"},
    };
    for (const DescripcionConjunto& d : Conjuntos()) {
        const Nombres& n = nombres[Indice(d.id)];
        // CrearPagina takes the picker, grid and label by reference to the pointer and stores the
        // new controls straight in the window's members. Those members are therefore valid by the
        // next line, which copies them into paginas_, and not before.
        this->*n.hoja = CrearPagina(QString::fromUtf8(d.nombre), n.nombreHoja, this->*n.fecha,
                                    n.nombreFecha, this->*n.grid, n.nombreGrid, this->*n.estado,
                                    n.nombreEstado, QString::fromUtf8(n.tituloNombre));
        paginas_.push_back({d.id, this->*n.hoja, this->*n.fecha, this->*n.grid, this->*n.estado});
        // The set is copied to a local so that the footer callback holds its own value; the
        // callback runs long after this loop and its reference d are gone.
        const Conjunto c = d.id;
        (this->*n.grid)->OnUpdateFooter = [this, c](TmqDBGrid& g) {
            // Without a process there are no totals to show, so the footer is left as it is.
            if (proceso_) PonerPie(g, proceso_->Totales(c));
        };
    }
    return PanelInferior;
}

// Returns the grids in tab order, in a new vector on each call. The pointers are not owned by the
// caller: the grids belong to their pages.
std::vector<TmqDBGrid*> TFormImportacionNominas::Grids() const {
    std::vector<TmqDBGrid*> v;
    for (const Pagina& p : paginas_) v.push_back(p.grid);
    return v;
}

std::vector<TmqDBDateTimePicker*> TFormImportacionNominas::Fechas() const {
    std::vector<TmqDBDateTimePicker*> v;
    for (const Pagina& p : paginas_) v.push_back(p.fecha);
    return v;
}

// Runs after the pages are built, for two reasons: the loop needs paginas_ filled, and adding the
// first tab already emits currentChanged, which would otherwise call PageControlChange in the
// middle of construction.
void TFormImportacionNominas::ConectarElecciones() {
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
    connect(ComboBoxMeses, &QComboBox::editTextChanged, this,
            [this] { PrevisualizacionObsoleta(); });
    for (const Pagina& p : paginas_) {
        // The index is captured by value, so one handler serves the pickers of all the pages and
        // still knows which date changed.
        const int i = Indice(p.conjunto);
        connect(p.fecha, &TmqDBDateTimePicker::dateChanged, this, [this, i] { FechaCambiada(i); });
    }
    mqDBEditLookupDiario->OnConfirmarCambios = [this](QObject*) {
        mqDBEditLookupDiarioConfirmarCambios();
    };
    // The sender is passed on because the handler also serves the file field and has to tell the
    // two apart.
    mqDBEditLookupDiario->OnExit = [this](QObject* sender) { mqDBEditLookupDiarioExit(sender); };
}

// Only creates and links the timers; none is started here. The two command timers tick twice a
// second and Timer1 ten times. Being children of the window, they are destroyed with it.
void TFormImportacionNominas::CrearTemporizadores() {
    TimerSeleccion = new QTimer(this);
    TimerSeleccion->setObjectName(QStringLiteral("TimerSeleccion"));
    TimerSeleccion->setInterval(500);
    connect(TimerSeleccion, &QTimer::timeout, this, [this] { TimerSeleccionTimer(); });
    TimerConfirmacion = new QTimer(this);
    TimerConfirmacion->setObjectName(QStringLiteral("TimerConfirmacion"));
    TimerConfirmacion->setInterval(500);
    connect(TimerConfirmacion, &QTimer::timeout, this, [this] { TimerConfirmacionTimer(); });
    Timer1 = new QTimer(this);
    Timer1->setObjectName(QStringLiteral("Timer1"));
    Timer1->setInterval(100);
    connect(Timer1, &QTimer::timeout, this, [this] { Timer1Timer(); });
}

// Builds one page from top to bottom: a fixed strip with the entry date, the grid, and a foot with
// the status text and the colour legend. It returns the page and hands back the picker, grid and
// label through the reference parameters, which are overwritten whatever they held.
QWidget* TFormImportacionNominas::CrearPagina(const QString& titulo, const char* nombre,
                                              TmqDBDateTimePicker*& picker,
                                              const char* nombrePicker, TmqDBGrid*& grid,
                                              const char* nombreGrid, QLabel*& estado,
                                              const char* nombreEstado,
                                              const QString& tituloNombre) {
    auto* pagina = new QWidget(PageControl);
    pagina->setObjectName(nombre);
    auto* v = new QVBoxLayout(pagina);
    v->setContentsMargins(0, 0, 0, 0);
    v->setSpacing(0);
    auto* cabecera = new QFrame(pagina);
    cabecera->setFixedHeight(41);
    Colorear(cabecera, estilo::ColorPanel());
    auto* etiqueta = new QLabel(QStringLiteral("Fecha de Asiento"), cabecera);
    etiqueta->setGeometry(12, 10, 110, 21);
    picker = new TmqDBDateTimePicker(cabecera);
    picker->setObjectName(nombrePicker);
    picker->setGeometry(126, 10, 110, 21);
    picker->Epoch = 1950;
    v->addWidget(cabecera);
    grid = new TmqDBGrid(pagina);
    grid->setObjectName(nombreGrid);
    grid->SetReadOnly(true);
    // The layout file is read as the window opens and written as it closes.
    grid->GuardarColumnas = false;
    grid->MoveByRow = true;
    grid->TabSaleDeRejilla = true;
    grid->SetTitleLines(2);
    grid->SetTitleColor(QColor(255, 191, 60));
    grid->SetRowHeightPercent(115);
    grid->SetShowFooter(true);
    grid->SetFooterHeight(25);
    grid->FooterColor = estilo::ColorPanel();
    grid->FooterCellColor = Qt::white;
    // Gathers field, width and title into a column, so the list below reads as a table. The field
    // names bind the columns to the data; the title of the name column is the one that varies from
    // page to page.
    auto columna = [](const char* campo, int ancho, const QString& titulo) {
        TmqColumna c;
        c.Campo = campo;
        c.Ancho = ancho;
        c.Titulo = titulo;
        return c;
    };
    grid->SetColumnas({
        // A payment set's single entry has a line per employee: room for six figures.
        columna("LINEA_DIA", 6, QStringLiteral(" ")),
        columna("FECHAASIENTO_DIA", 12, QStringLiteral("Fecha")),
        columna("CUENTA_DIA", 12, QStringLiteral("Cuenta")),
        columna("NOMBRE_CTA", 30, tituloNombre),
        columna("CONCEPTOCODIGO_DIA", 4, QStringLiteral("Clave")),
        columna("CONCEPTONOMBRE_DIA", 47, QStringLiteral("Concepto")),
        columna("IMPORTEDEBE_DIA", 10, QStringLiteral("Debe")),
        columna("IMPORTEHABER_DIA", 10, QStringLiteral("Haber")),
    });
    // The pages share one colouring handler; the grid passed to it tells which page is being
    // painted.
    grid->OnCalcCellColors = [this](TmqDBGrid& g, const TmqCeldaRejilla& c, QFont& f, QColor& t,
                                    QColor& fondo) {
        mqDBGridDiarioCalcCellColors(g, c, f, t, fondo);
    };
    grid->OnCellHint = [this](TmqDBGrid& g, const TmqCeldaRejilla& c) {
        const std::optional<Conjunto> set = ConjuntoDe(g);
        // An empty string means no hint: it is returned for a grid that matches no set and while
        // there is no process to ask for the line's state.
        if (!set || !proceso_) return QString();
        return QString::fromUtf8(TextoEstado(EstadoDeCelda(*proceso_, *set, c)));
    };
    v->addWidget(grid, 1);

    auto* pie = new QFrame(pagina);
    Colorear(pie, estilo::ColorPanel());
    auto* h = new QHBoxLayout(pie);
    h->setContentsMargins(4, 3, 4, 3);
    estado = new QLabel(pie);
    estado->setObjectName(nombreEstado);
    estado->setTextFormat(Qt::PlainText);
    // However long, it wraps within the width the window has: the window never grows for it.
    estado->setWordWrap(true);
    // Word wrap alone still leaves the label a minimum width derived from its text. Ignoring the
    // horizontal hint and setting the minimum to zero removes it, and stretch 1 then gives the
    // label whatever width the legend leaves.
    estado->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    estado->setMinimumWidth(0);
    h->addWidget(estado, 1);
    // The colours in words, for whoever does not tell them apart.
    for (const EstadoLinea e : {EstadoLinea::Contabilizada, EstadoLinea::ContabilizadaDescuadrada,
                                EstadoLinea::YaEnDiario, EstadoLinea::Omitida,
                                EstadoLinea::Descuadrada, EstadoLinea::Fallida}) {
        // Both colours need a starting value because ColoresDeEstado receives them by reference:
        // black on white is what remains if a state leaves one untouched.
        QColor texto(Qt::black), fondo(Qt::white);
        ColoresDeEstado(e, texto, fondo);
        auto* muestra = new QLabel(QString::fromUtf8(TextoEstado(e)), pie);
        // The six samples of a page share this name, so a search by name must expect several
        // results.
        muestra->setObjectName(QStringLiteral("Leyenda"));
        // name() writes a colour as #rrggbb, so black text enters the rule as "color: #000000".
        muestra->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px "
                                              "solid #7f9db9; padding: 1px 6px; }")
                                   .arg(texto.name(), fondo.name()));
        h->addWidget(muestra);
    }
    v->addWidget(pie);
    PageControl->addTab(pagina, titulo);
    return pagina;
}

// Moves to the nearest page in the given direction whose tab is enabled, wrapping round at the
// ends. If no other tab is enabled, the current page stays.
void TFormImportacionNominas::CambiarPagina(int paso) {
    if (estado_.Ocupado() || !PageControl->isEnabled()) return;
    const int n = PageControl->count();
    // Starting at 1 and stopping short of n visits each other page once and leaves out the current
    // one. With no tabs the loop does not run, so the remainder below never divides by zero.
    for (int i = 1; i < n; ++i) {
        // In C++ the remainder of a negative number is negative, hence the added n and second
        // remainder. With 4 pages, from page 0 and a step of -1: -1 % 4 is -1, plus 4 is 3, the
        // last page.
        const int pagina = ((PageControl->currentIndex() + paso * i) % n + n) % n;
        if (PageControl->isTabEnabled(pagina)) {
            PageControl->setCurrentIndex(pagina);
            return;
        }
    }
}

// Works in two passes: it first measures the buttons and adds up their widths, then derives a
// common gap from the space left and places them from left to right.
void TFormImportacionNominas::ColocarOrdenes() {
    // Each command as wide as its captions need, with room between them; together against the
    // right edge, clear of the frame and of the fixed data.
    QToolButton* ordenes[] = {SpeedButtonSeleccionDatos, SpeedButtonSeleccion, SpeedButtonConfirmar,
                              SpeedButtonAnular, SpeedButtonCerrar};
    // One button's metrics serve for all five, which are created alike and given no font of their
    // own.
    const QFontMetrics fm(SpeedButtonSeleccion->font());
    auto ancho = [&](QToolButton* b) {
        QStringList textos = {b->text()};
        // This command's caption can be either of two texts. Reserving the width of the longer one
        // means that changing the caption does not require moving the buttons.
        if (b == SpeedButtonConfirmar)
            textos = {QString::fromUtf8(kConfirmar), QString::fromUtf8(kImportacion)};
        int w = 44;  // the icon and its margins
        // Each text is taken by copy because remove() alters it; the ampersand only marks the Alt
        // letter and is not drawn, so it must not count in the width.
        for (QString t : textos)
            w = std::max(w, fm.horizontalAdvance(t.remove(QLatin1Char('&'))) + 12);
        return w;
    };
    int total = 0;
    std::vector<int> anchos;
    // emplace_back returns the element just added, so the same expression stores the width and
    // adds it to the total; anchos keeps the order of ordenes.
    for (QToolButton* b : ordenes) total += anchos.emplace_back(ancho(b));
    const int izquierda = GroupBox1->geometry().right() + 4;
    const int huecos = static_cast<int>(std::size(ordenes)) - 1;
    // The right edge is 6 pixels inside the panel, unless the buttons with minimum gaps of 2 would
    // not fit there. That second case applies while the layout has not yet sized the panel, and
    // the buttons then run past its current width instead of over the group box.
    const int derecha = std::max(izquierda + total + 2 * huecos, PanelSuperior->width() - 6);
    // With the group box ending at 583, izquierda is 587. For a panel 997 wide and buttons adding
    // up to 380, derecha is 991 and the gap (991 - 587 - 380) / 4 = 6. With a total of 340 it
    // would be 16 and is cut to 8; the spare room then stays at the left, as x is counted back
    // from derecha.
    const int hueco = std::clamp((derecha - izquierda - total) / std::max(huecos, 1), 2, 8);
    int x = derecha - total - hueco * huecos;
    for (size_t i = 0; i < std::size(ordenes); ++i) {
        ordenes[i]->setGeometry(x, 30, anchos[i], 70);
        x += anchos[i] + hueco;
    }
}
