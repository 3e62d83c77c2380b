#include "windows/ImportacionNominas.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileDialog>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGraphicsDropShadowEffect>
#include <QGroupBox>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLibraryInfo>
#include <QMimeData>
#include <QPainter>
#include <QProgressBar>
#include <QRadioButton>
#include <QScreen>
#include <QShortcut>
#include <QShowEvent>
#include <QStyle>
#include <QTabBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QTranslator>
#include <QTreeView>
#include <QVBoxLayout>
#include <filesystem>

#include "controls/mqBoton.h"
#include "controls/mqDBDateTimePicker.h"
#include "controls/mqDBEditLookupSrc.h"
#include "controls/mqDBGrid.h"
#include "data/ModuloDatos.h"
#include "dialogs/DialogoAviso.h"
#include "dialogs/VentanaProgreso.h"
#include "import/ComprobacionMes.h"
#include "import/EstadoLinea.h"
#include "platform/Banderas.h"
#include "platform/Seams.h"
#include "platform/text/Ansi.h"
#include "platform/text/Formato.h"
#include "platform/ui/Estilo.h"
#include "platform/ui/QtSeams.h"
#include "platform/ui/TextoQt.h"
#include "windows/AyudaImportacion.h"
#include "windows/ConfiguracionContable.h"

using platform::data::DateTime;
using platform::ui::AAnsi;
using platform::ui::DeAnsi;

TFormImportacionNominas* FormImportacionNominas = nullptr;

namespace {

std::optional<DateTime> FechaDe(const TmqDBDateTimePicker* picker) {
    const QDate d = picker->Fecha();
    if (!d.isValid()) return std::nullopt;
    return DateTime::FromYmd(d.year(), d.month(), d.day());
}

void Colorear(QWidget* w, const QColor& color) {
    w->setAutoFillBackground(true);
    QPalette p = w->palette();
    p.setColor(QPalette::Window, color);
    w->setPalette(p);
}

QColor ColorDeAnsi(const QToolButton* b) {
    return b->palette().color(QPalette::ButtonText);
}

void PonerColorDeAnsi(QToolButton* b, const QColor& c) {
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, c);
    b->setPalette(p);
}

// The decoration at the left of the fixed data: a payslip drawn in code.
QPixmap Dibujo() {
    QPixmap px(90, 110);
    px.fill(estilo::ColorPanel());
    QPainter p(&px);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0, 0, 160), 2));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(12, 8, 66, 92));
    p.setPen(QPen(QColor(120, 120, 120), 1));
    for (int y = 24; y < 90; y += 10) p.drawLine(20, y, 70, y);
    p.setPen(QPen(QColor(0, 128, 0), 2));
    p.drawText(QRectF(12, 80, 66, 18), Qt::AlignCenter, QStringLiteral("€"));
    return px;
}

const char* const kMeses[] = {" ",       "ENERO",     "FEBRERO",  "MARZO",  "ABRIL",
                              "MAYO",    "JUNIO",     "JULIO",    "AGOSTO", "SEPTIEMBRE",
                              "OCTUBRE", "NOVIEMBRE", "DICIEMBRE"};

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

// The captions of "Confirmar" while it blinks; both underline the same letter, so Alt+C works
// through either.
const char* const kConfirmar = "&Confirmar";
const char* const kImportacion = "Importa&ción";

// The columns of the company row that the settings window keeps.
std::string DiarioInexistente(const QString& codigo) {
    return "Compruebe que tiene configurados todos los datos: \t\nDiaro de traspaso, Mes de la "
           "nomina, y ruta del fichero.\t\nY en las pestañas Nominas y S.Social compruebe las "
           "fecha del Asiento.\t\nFalta:\t\n  - Diario de traspaso: no hay ningún diario con el "
           "código " +
           codigo.toStdString();
}

// The state of the line a cell belongs to.
EstadoLinea EstadoDeCelda(const TProcesoImportacion& p, const TmqRxMemoryData& set,
                          const TmqCeldaRejilla& c) {
    using platform::data::ValueToFloat;
    using platform::data::ValueToString;
    const TAsientoPrevio* a = p.AsientoDe(
        set, ValueToString(c.Valor("TIPOX_DIA")) == "0" ? 0 : 1,
        static_cast<int32_t>(platform::data::ValueToInt(c.Valor("NUMASIENTOREORDENADO_DIA"))));
    return EstadoDeLinea(ValueToFloat(c.Valor("IMPORTEDEBE_DIA")),
                         ValueToFloat(c.Valor("IMPORTEHABER_DIA")),
                         ValueToString(c.Valor("CUENTA_DIA")), a);
}

// The colours that mark a state over the alternation of employees; a pending line keeps them.
void ColoresDeEstado(EstadoLinea estado, QColor& texto, QColor& fondo) {
    switch (estado) {
        case EstadoLinea::Pendiente:
            break;
        case EstadoLinea::Omitida:
            texto = QColor(128, 128, 128);
            break;
        case EstadoLinea::Descuadrada:
            fondo = QColor(255, 214, 153);
            break;
        case EstadoLinea::YaEnDiario:
            fondo = QColor(222, 222, 222);
            texto = QColor(96, 96, 96);
            break;
        case EstadoLinea::Contabilizada:
            fondo = QColor(214, 240, 214);
            break;
        case EstadoLinea::ContabilizadaDescuadrada:
            fondo = QColor(214, 240, 214);
            texto = QColor(176, 80, 0);
            break;
        case EstadoLinea::Fallida:
            fondo = QColor(255, 190, 190);
            texto = QColor(128, 0, 0);
            break;
    }
}

}  // namespace

// ---------------------------------------------------------------- TFilenameEdit

TFilenameEdit::TFilenameEdit(QWidget* parent) : QLineEdit(parent) {
    setAcceptDrops(true);
    boton_ = new QToolButton(this);
    boton_->setObjectName(QStringLiteral("RutaBoton"));
    boton_->setText(QStringLiteral("..."));
    boton_->setCursor(Qt::ArrowCursor);
    boton_->setFocusPolicy(Qt::NoFocus);
    connect(boton_, &QToolButton::clicked, this, &TFilenameEdit::Examinar);
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (OnCambio) OnCambio();
    });
}

void TFilenameEdit::Examinar() {
    const QString inicio = text().isEmpty() ? QString() : QFileInfo(text()).absolutePath();
    QFileDialog dialogo(this, QString(), inicio);
    dialogo.setObjectName(QStringLiteral("DialogoRuta"));
    dialogo.setFileMode(QFileDialog::ExistingFile);
    dialogo.setAcceptMode(QFileDialog::AcceptOpen);
    dialogo.setNameFilters({QStringLiteral("Ficheros de nóminas (*.dat *.txt)"),
                            QStringLiteral("Todos los ficheros (*)")});
    // Payroll programs write NOMINAS.DAT as often as nominas.dat.
    dialogo.setFilter(dialogo.filter() & ~QDir::CaseSensitive);
    if (!text().isEmpty() && QFileInfo(text()).isFile()) dialogo.selectFile(text());
    // Qt's own dialog widens its columns to their titles (Spanish ones are longer) and to what
    // the folder lists; a native dialog has no such columns.
    auto ajustar = [&dialogo] {
        auto* vista = dialogo.findChild<QTreeView*>(QStringLiteral("treeView"));
        if (!vista) return;
        QHeaderView* cabecera = vista->header();
        for (int i = 0; i < cabecera->count(); ++i) {
            if (cabecera->isSectionHidden(i)) continue;
            int necesita = cabecera->sectionSizeHint(i);
            if (i > 0)
                necesita = std::max(necesita,
                                    static_cast<QAbstractItemView*>(vista)->sizeHintForColumn(i));
            if (cabecera->sectionSize(i) < necesita) cabecera->resizeSection(i, necesita);
        }
        // Widths kept from an earlier use count as well.
        const int falta = cabecera->length() - vista->viewport()->width();
        const int maximo = dialogo.screen() ? dialogo.screen()->availableGeometry().width() : 0;
        if (falta > 0)
            dialogo.resize(std::min(dialogo.width() + falta, std::max(maximo, dialogo.width())),
                           dialogo.height());
    };
    QTimer::singleShot(0, &dialogo, ajustar);
    if (auto* modelo = dialogo.findChild<QFileSystemModel*>())
        connect(modelo, &QFileSystemModel::directoryLoaded, &dialogo, ajustar);
    if (dialogo.exec() != QDialog::Accepted || dialogo.selectedFiles().isEmpty()) return;
    const QString elegido = dialogo.selectedFiles().first();
    if (elegido.isEmpty()) return;
    setText(elegido);
    if (AfterDialog) AfterDialog();
}

void TFilenameEdit::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    const int ancho = height();
    boton_->setGeometry(width() - ancho, 0, ancho, height());
    setTextMargins(0, 0, ancho, 0);
}

void TFilenameEdit::dragEnterEvent(QDragEnterEvent* e) {
    if (e->mimeData()->hasUrls())
        e->acceptProposedAction();
    else
        QLineEdit::dragEnterEvent(e);
}

void TFilenameEdit::dropEvent(QDropEvent* e) {
    const auto urls = e->mimeData()->urls();
    if (urls.isEmpty() || !urls.first().isLocalFile()) {
        QLineEdit::dropEvent(e);
        return;
    }
    setText(urls.first().toLocalFile());
    e->acceptProposedAction();
    if (OnCambio) OnCambio();
}

// ---------------------------------------------------------------- the process' interfaces

TEleccionesImportacion TFormImportacionNominas::Elecciones() const {
    TEleccionesImportacion e;
    e.codigoDiario = mqDBEditLookupDiario->text().toStdString();
    e.idTipoDiario = IdTipoDiario;
    e.ruta = Ruta->text().toStdString();
    e.rutaFichero = RutaFichero;
    e.mes = ComboBoxMeses->currentText().toStdString();
    e.fechaNominas = FechaDe(mqDBDateTimePickerHastaFecha);
    e.fechaSSocial = FechaDe(mqDBDateTimePickerFechaSSocial);
    e.fechaPagoNomina = FechaDe(mqDBDateTimePickerPagoNomina);
    e.fechaPagoSSocial = FechaDe(mqDBDateTimePickerPagoSS);
    return e;
}

class TFormImportacionNominas::Progreso : public TProgresoImportacion {
  public:
    explicit Progreso(TFormImportacionNominas& v) : v_(v) {}
    void Mostrar() override {
        TFormProgreso& p = Ventana();
        // Shown again for the next set of a run: its bar starts again from 0.
        if (p.isVisible())
            p.FormShow();
        else
            p.show();
        if (!conjunto_.isEmpty()) p.SetMensaje(conjunto_);
        p.raise();
        v_.update();
    }
    void Ocultar() override {
        conjunto_.clear();
        if (!v_.progreso_) return;
        v_.progreso_->hide();
        v_.progreso_.reset();
        FormProgreso = nullptr;
    }
    void Mensaje(const std::string& utf8) override {
        QString t = QString::fromStdString(utf8);
        t.replace(QStringLiteral("\t\n"), QStringLiteral("\n"));
        if (!conjunto_.isEmpty())
            t = conjunto_ + (t.startsWith(QLatin1Char('\n')) ? t : QLatin1Char('\n') + t);
        Ventana().SetMensaje(t);
    }
    void BarraVisible(bool visible) override {
        TFormProgreso& p = Ventana();
        p.ConBarra = visible;
        p.Barra->setVisible(visible);
        // The reading shows only its message line, in a wider window.
        if (visible)
            p.Dimensionar(260, 123);
        else
            p.Dimensionar(400, 90);
    }
    void Conjunto(const std::string& utf8) override {
        conjunto_ = QStringLiteral("Contabilizando ") + QString::fromStdString(utf8);
        Ventana().SetMensaje(conjunto_);
    }
    void Maximo(int maximo) override { Ventana().SetMaximo(maximo); }
    void Avanzar() override { Ventana().Avanzar(); }

  private:
    TFormProgreso& Ventana() {
        if (!v_.progreso_) {
            v_.progreso_ = std::make_unique<TFormProgreso>(&v_);
            FormProgreso = v_.progreso_.get();
        }
        return *v_.progreso_;
    }
    TFormImportacionNominas& v_;
    QString conjunto_;  // the set being posted, shown above each line's message
};

// ---------------------------------------------------------------- the window

TFormImportacionNominas::TFormImportacionNominas(QWidget* parent) : QDialog(parent) {
    // Numbers, dates, the calendar and Qt's own dialogs in Spanish, whatever the machine's
    // locale; set before any control is made.
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    setLocale(QLocale());
    setObjectName(QStringLiteral("FormImportacionNominas"));
    setWindowTitle(QStringLiteral("Importación Nominas"));
    // No border icons: the window closes only through "Cerrar".
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    resize(1003, 634);
    setFont(estilo::FuentePixeles(QStringLiteral("Verdana"), 11));
    Colorear(this, QColor(0, 0, 160));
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
    vertical->addWidget(CrearPanelInferior(marco), 1);
    ConectarElecciones();
    CrearTemporizadores();
    estado_.AlCambiar = [this] { PintarOrdenes(); };
    PintarOrdenes();

    auto* ayuda = new QShortcut(QKeySequence(Qt::Key_F1), this);
    connect(ayuda, &QShortcut::activated, this, [this] {
        if (!estado_.Ocupado()) mqBotonAyudaCtaAbonoClick();
    });

    // Windows about to be shown reach the skin handler, as they reached the skin engine.
    qApp->installEventFilter(this);
}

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

QWidget* TFormImportacionNominas::CrearPanelSuperior(QWidget* marco) {
    PanelSuperior = new QFrame(marco);
    PanelSuperior->setObjectName(QStringLiteral("PanelSuperior"));
    PanelSuperior->setFixedHeight(141);
    Colorear(PanelSuperior, estilo::ColorPanel());

    Image2 = new QLabel(PanelSuperior);
    Image2->setObjectName(QStringLiteral("Image2"));
    Image2->setGeometry(8, 14, 90, 110);
    Image2->setPixmap(Dibujo());
    CrearDatosFijos();
    CrearOrdenes();
    return PanelSuperior;
}

void TFormImportacionNominas::CrearDatosFijos() {
    GroupBox1 = new QGroupBox(QStringLiteral(" Datos Fijos para los Apuntes  "), PanelSuperior);
    GroupBox1->setObjectName(QStringLiteral("GroupBox1"));
    GroupBox1->setGeometry(106, 6, 526, 128);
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
    DBTextNombreDiario->setGeometry(202, 24, 310, 21);
    DBTextNombreDiario->setFrameShape(QFrame::StyledPanel);
    DBTextNombreDiario->setFrameShadow(QFrame::Sunken);
    DBTextNombreDiario->setTextFormat(Qt::PlainText);
    Colorear(DBTextNombreDiario, Qt::white);
    Label3 = etiqueta("Label3", QStringLiteral("Nomina mes de "), 12, 56, 110);
    ComboBoxMeses = new QComboBox(GroupBox1);
    ComboBoxMeses->setObjectName(QStringLiteral("ComboBoxMeses"));
    ComboBoxMeses->setFont(font());
    ComboBoxMeses->setEditable(true);
    for (const char* m : kMeses) ComboBoxMeses->addItem(QString::fromLatin1(m));
    ComboBoxMeses->setGeometry(126, 56, 160, 21);
    Label1 = etiqueta("Label1", QStringLiteral("Fichero de Datos"), 12, 88, 110);
    Ruta = new TFilenameEdit(GroupBox1);
    Ruta->setObjectName(QStringLiteral("Ruta"));
    Ruta->setFont(font());
    Ruta->setGeometry(126, 88, 344, 21);
    Ruta->AfterDialog = [this] { RutaAfterDialog(); };
    Ruta->OnCambio = [this] { RutaAfterDialog(); };
    Ruta->installEventFilter(this);
    mqBotonAyudaCtaAbono = new TmqBoton(GroupBox1);
    mqBotonAyudaCtaAbono->setObjectName(QStringLiteral("mqBotonAyudaCtaAbono"));
    mqBotonAyudaCtaAbono->setGeometry(478, 82, 36, 32);
    mqBotonAyudaCtaAbono->SetCaption(QStringLiteral("?"));
    mqBotonAyudaCtaAbono->SetFlat(true);
    mqBotonAyudaCtaAbono->SetHint(
        QStringLiteral("Ayunda del funcionamiento, si se marca esta opción"));
    connect(mqBotonAyudaCtaAbono, &TmqBoton::clicked, this,
            [this] { mqBotonAyudaCtaAbonoClick(); });
}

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
    connect(SpeedButtonSeleccionDatos, &QToolButton::clicked, this,
            [this] { SpeedButtonSeleccionDatosClick(); });
    connect(SpeedButtonSeleccion, &QToolButton::clicked, this,
            [this] { SpeedButtonSeleccionClick(); });
    connect(SpeedButtonConfirmar, &QToolButton::clicked, this,
            [this] { SpeedButtonConfirmarClick(); });
    connect(SpeedButtonAnular, &QToolButton::clicked, this, [this] { SpeedButtonAnularClick(); });
    connect(SpeedButtonCerrar, &QToolButton::clicked, this, [this] { SpeedButtonCerrarClick(); });
}

QWidget* TFormImportacionNominas::CrearPanelInferior(QWidget* marco) {
    PanelInferior = new QFrame(marco);
    PanelInferior->setObjectName(QStringLiteral("PanelInferior"));
    Colorear(PanelInferior, estilo::ColorPanel());
    auto* inferior = new QVBoxLayout(PanelInferior);
    inferior->setContentsMargins(10, 10, 10, 10);
    PageControl = new QTabWidget(PanelInferior);
    PageControl->setObjectName(QStringLiteral("PageControl"));
    inferior->addWidget(PageControl);

    TabSheetNominas =
        CrearPagina(QStringLiteral("Nominas"), "TabSheetNominas", mqDBDateTimePickerHastaFecha,
                    "mqDBDateTimePickerHastaFecha", mqDBGridDiario, "mqDBGridDiario",
                    LabelEstadoDiario, "LabelEstadoDiario", QStringLiteral("Nombre"));
    TabSheetSSocial =
        CrearPagina(QStringLiteral("S. Social"), "TabSheetSSocial", mqDBDateTimePickerFechaSSocial,
                    "mqDBDateTimePickerFechaSSocial", mqDBGridSSocial, "mqDBGridSSocial",
                    LabelEstadoSSocial, "LabelEstadoSSocial", QStringLiteral("NOMBRE"));
    TabSheetPagoNominas = CrearPagina(
        QStringLiteral("Pago Nominas"), "TabSheetPagoNominas", mqDBDateTimePickerPagoNomina,
        "mqDBDateTimePickerPagoNomina", mqDBGridPagoNomina, "mqDBGridPagoNomina",
        LabelEstadoPagoNomina, "LabelEstadoPagoNomina", QStringLiteral("NOMBRE"));
    TabSheetPagoSS =
        CrearPagina(QStringLiteral("Pago S.Social"), "TabSheetPagoSS", mqDBDateTimePickerPagoSS,
                    "mqDBDateTimePickerPagoSS", mqDBGridPagoSSocial, "mqDBGridPagoSSocial",
                    LabelEstadoPagoSSocial, "LabelEstadoPagoSSocial", QStringLiteral("NOMBRE"));
    return PanelInferior;
}

void TFormImportacionNominas::ConectarElecciones() {
    connect(PageControl, &QTabWidget::currentChanged, this, [this] { PageControlChange(); });
    connect(ComboBoxMeses, &QComboBox::editTextChanged, this,
            [this] { PrevisualizacionObsoleta(); });
    const TmqDBDateTimePicker* pickers[] = {mqDBDateTimePickerHastaFecha,
                                            mqDBDateTimePickerFechaSSocial,
                                            mqDBDateTimePickerPagoNomina, mqDBDateTimePickerPagoSS};
    for (int i = 0; i < 4; ++i)
        connect(pickers[i], &TmqDBDateTimePicker::dateChanged, this,
                [this, i] { FechaCambiada(i); });
    mqDBGridDiario->OnUpdateFooter = [this](TmqDBGrid& g) { mqDBGridDiarioUpdateFooter(g); };
    mqDBGridSSocial->OnUpdateFooter = [this](TmqDBGrid& g) { mqDBGridSSocialUpdateFooter(g); };
    mqDBGridPagoNomina->OnUpdateFooter = [this](TmqDBGrid& g) {
        mqDBGridPagoNominaUpdateFooter(g);
    };
    mqDBGridPagoSSocial->OnUpdateFooter = [this](TmqDBGrid& g) {
        mqDBGridPagoSSocialUpdateFooter(g);
    };
    mqDBEditLookupDiario->OnConfirmarCambios = [this](QObject*) {
        mqDBEditLookupDiarioConfirmarCambios();
    };
    mqDBEditLookupDiario->OnExit = [this](QObject* sender) { mqDBEditLookupDiarioExit(sender); };
}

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

TFormImportacionNominas::~TFormImportacionNominas() {
    // The controls go after this body; none of their last signals paints the commands.
    estado_.AlCambiar = nullptr;
    qApp->removeEventFilter(this);
    QLocale::setDefault(localePrevio_);
    for (TmqDBGrid* g : {mqDBGridDiario, mqDBGridSSocial, mqDBGridPagoNomina, mqDBGridPagoSSocial})
        g->SetDataSource(nullptr);
    progreso_.reset();
    if (FormProgreso && !progreso_) FormProgreso = nullptr;
}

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
    auto columna = [](const char* campo, int ancho, const QString& titulo) {
        TmqColumna c;
        c.Campo = campo;
        c.Ancho = ancho;
        c.Titulo = titulo;
        return c;
    };
    grid->SetColumnas({
        columna("LINEA_DIA", 3, QStringLiteral(" ")),
        columna("FECHAASIENTO_DIA", 12, QStringLiteral("Fecha")),
        columna("CUENTA_DIA", 12, QStringLiteral("Cuenta")),
        columna("NOMBRE_CTA", 30, tituloNombre),
        columna("CONCEPTOCODIGO_DIA", 4, QStringLiteral("Clave")),
        columna("CONCEPTONOMBRE_DIA", 47, QStringLiteral("Concepto")),
        columna("IMPORTEDEBE_DIA", 10, QStringLiteral("Debe")),
        columna("IMPORTEHABER_DIA", 10, QStringLiteral("Haber")),
    });
    grid->OnCalcCellColors = [this](TmqDBGrid& g, const TmqCeldaRejilla& c, QFont& f, QColor& t,
                                    QColor& fondo) {
        mqDBGridDiarioCalcCellColors(g, c, f, t, fondo);
    };
    grid->OnCellHint = [this](TmqDBGrid& g, const TmqCeldaRejilla& c) {
        const TmqRxMemoryData* set = ConjuntoDe(g);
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
    h->addWidget(estado, 1);
    // The colours in words, for whoever does not tell them apart.
    for (const EstadoLinea e : {EstadoLinea::Contabilizada, EstadoLinea::ContabilizadaDescuadrada,
                                EstadoLinea::YaEnDiario, EstadoLinea::Omitida,
                                EstadoLinea::Descuadrada, EstadoLinea::Fallida}) {
        QColor texto(Qt::black), fondo(Qt::white);
        ColoresDeEstado(e, texto, fondo);
        auto* muestra = new QLabel(QString::fromUtf8(TextoEstado(e)), pie);
        muestra->setObjectName(QStringLiteral("Leyenda"));
        muestra->setStyleSheet(QStringLiteral("QLabel { color: %1; background: %2; border: 1px "
                                              "solid #7f9db9; padding: 1px 6px; }")
                                   .arg(texto.name(), fondo.name()));
        h->addWidget(muestra);
    }
    v->addWidget(pie);
    PageControl->addTab(pagina, titulo);
    return pagina;
}

void TFormImportacionNominas::SetDatos(TDatos* datos) {
    Datos = datos;
    progresoImportacion_ = std::make_unique<Progreso>(*this);
    proceso_ = std::make_unique<TProcesoImportacion>(*datos, *progresoImportacion_);
    mqDBEditLookupDiario->SetDataBase(&Datos->DBDestino);
    mqDBEditLookupDiario->SetSQL(
        {QStringLiteral("SELECT CODIGO_TDIA,"), QStringLiteral("NOMBRE_TDIA,"),
         QStringLiteral("IDTIPODIARIO_TDIA"), QStringLiteral("FROM TIPODIARIO")});
    mqDBEditLookupDiario->SetFormatoCampos(
        {QStringLiteral("CODIGO_TDIA@4@Código"), QStringLiteral("NOMBRE_TDIA@50@Nombre")});
    mqDBEditLookupDiario->AutoScan = false;
    mqDBEditLookupDiario->Funcionamiento_Grande = true;
    mqDBEditLookupDiario->Ventana_Scan_Grande = false;
    mqDBEditLookupDiario->SetSide(sbRight);
    mqDBEditLookupDiario->SetWidthButton(16);
    mqDBEditLookupDiario->SetEtiqueta(true);
    mqDBEditLookupDiario->SetEtiqueta1(LabelTipo);
    mqDBEditLookupDiario->setMaxLength(4);  // CODIGO_TDIA
    mqDBGridDiario->SetDataSource(&Datos->dsRxImportacionNominas);
    mqDBGridSSocial->SetDataSource(&Datos->dsRxImportacionApuntesSS);
    mqDBGridPagoNomina->SetDataSource(&Datos->dsRxPagoNomina);
    mqDBGridPagoSSocial->SetDataSource(&Datos->dsRxPagoSSocial);
    for (TmqDBGrid* g : {mqDBGridDiario, mqDBGridSSocial, mqDBGridPagoNomina, mqDBGridPagoSSocial})
        g->SetDecimales(Datos->NumDecimales);
}

void TFormImportacionNominas::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous() && !mostrada_) {
        mostrada_ = true;
        FormShow();
    }
}

void TFormImportacionNominas::FormShow() {
    // Filling the controls is not a change of the user's choices.
    estado_.Cargando(true);
    // The process reads the company's settings; the window shows them.
    proceso_->CargarConfiguracion();
    mqDBEditLookupDiario->clear();
    DBTextNombreDiario->clear();
    for (TmqDBDateTimePicker* p : {mqDBDateTimePickerHastaFecha, mqDBDateTimePickerFechaSSocial,
                                   mqDBDateTimePickerPagoNomina, mqDBDateTimePickerPagoSS})
        p->Limpiar();
    ComboBoxMeses->setCurrentIndex(QDate::currentDate().month());
    PageControl->setCurrentWidget(TabSheetNominas);

    auto& e = Datos->qEmpresaOrigen;
    mqDBEditLookupDiario->setText(DeAnsi(e.FieldByName("NOMINA_CODDIARIO_EMP").AsString()));
    DBTextNombreDiario->setText(DeAnsi(e.FieldByName("NOMINA_NOMDIARIO_EMP").AsString()));
    Ruta->setText(DeAnsi(e.FieldByName("NOMINA_RUTAFICHERO_EMP").AsString()));

    for (platform::data::DataSet* ds : std::initializer_list<platform::data::DataSet*>{
             &Datos->RxImportacionNominas, &Datos->RxImportacionApuntesSS, &Datos->RxPagoSSocial,
             &Datos->RxPagoNomina}) {
        ds->Close();
        ds->Open();
    }
    for (TmqDBGrid* g : {mqDBGridDiario, mqDBGridSSocial, mqDBGridPagoNomina, mqDBGridPagoSSocial})
        g->CargarColumnas();
    ResolverTipoDiario();
    codigoDiario_ = mqDBEditLookupDiario->text();
    for (int i = 0; i < 4; ++i) FechaCambiada(i);
    previstas_.reset();
    ActualizarPies();
    estado_.Cargando(false);
    Timer1->start();
}

void TFormImportacionNominas::Timer1Timer() {
    Timer1->stop();
    CargarConfiguracion();
}

void TFormImportacionNominas::ResolverTipoDiario() {
    IdTipoDiario = proceso_->ResolverTipoDiario(AAnsi(mqDBEditLookupDiario->text()));
}

void TFormImportacionNominas::CargarConfiguracion() {
    if (estado_.Ocupado()) return;
    ComprobarDiario();
    const TAjustesNomina antes = proceso_->CargarConfiguracion();
    bool cambiados = false;
    auto recargar = [&] {
        ActivarPrevisualizar(true);
        // The preview was built with the settings it found: any of them changed, it is stale.
        cambiados = proceso_->CargarConfiguracion() != antes;
        if (cambiados) PrevisualizacionObsoleta();
    };
    {
        TFormConfiguracionContable ventana(this);
        FormConfiguracionContable = &ventana;
        ventana.Datos = Datos;
        try {
            ventana.exec();
        } catch (...) {
            FormConfiguracionContable = nullptr;
            recargar();
            throw;
        }
        FormConfiguracionContable = nullptr;
    }
    recargar();
    Reactivar();
    if (cambiados) EnfocarSiguiente();
}

void TFormImportacionNominas::EnfocarSiguiente() {
    if (estado_.Ocupado()) return;
    if (SpeedButtonConfirmar->isEnabled())
        SpeedButtonConfirmar->setFocus(Qt::OtherFocusReason);
    else if (SpeedButtonSeleccion->isEnabled())
        SpeedButtonSeleccion->setFocus(Qt::OtherFocusReason);
}

bool TFormImportacionNominas::ComprobarMes() {
    const QDate fecha = mqDBDateTimePickerHastaFecha->Fecha();
    if (!fecha.isValid()) return true;  // the checks of the preview report it
    const std::string aviso = AvisoMesNoCoincide(ComboBoxMeses->currentText().toStdString(),
                                                 fecha.year(), fecha.month(), fecha.day());
    return aviso.empty() || MostrarAviso(aviso, true, BotonAviso::Cancelar);
}

void TFormImportacionNominas::SetCarpetaRejillas(const QString& carpeta) {
    for (TmqDBGrid* g : {mqDBGridDiario, mqDBGridSSocial, mqDBGridPagoNomina, mqDBGridPagoSSocial})
        g->CarpetaRejillas = carpeta;
}

void TFormImportacionNominas::GuardarDatosImportacion() {
    try {
        if (!Datos->IBTDestino.InTransaction()) Datos->IBTDestino.StartTransaction();
        auto& sql = Datos->SqlCabecera;
        sql.Close();
        sql.SetSql(
            "UPDATE EMPRESAS SET NOMINA_CODDIARIO_EMP = :NOMINA_CODDIARIO_EMP,\n"
            "  NOMINA_NOMDIARIO_EMP = :NOMINA_NOMDIARIO_EMP,\n"
            "  NOMINA_RUTAFICHERO_EMP = :NOMINA_RUTAFICHERO_EMP");
        sql.ParamByName("NOMINA_CODDIARIO_EMP").SetAsString(AAnsi(mqDBEditLookupDiario->text()));
        sql.ParamByName("NOMINA_NOMDIARIO_EMP").SetAsString(AAnsi(DBTextNombreDiario->text()));
        sql.ParamByName("NOMINA_RUTAFICHERO_EMP").SetAsString(AAnsi(Ruta->text()));
        sql.ExecQuery();
        if (Datos->IBTDestino.InTransaction()) Datos->IBTDestino.Commit();
    } catch (const std::exception& e) {
        MostrarAviso(std::string("Error al actualizar datos en la ficha empresa  - ") + e.what());
    }
}

void TFormImportacionNominas::ActivarPrevisualizar(bool activo) {
    estado_.Previsualizar(activo);
}

void TFormImportacionNominas::ActivarConfirmar(bool activo) {
    estado_.Confirmar(activo);
}

void TFormImportacionNominas::ActivarAnular(bool activo) {
    estado_.Anular(activo);
}

void TFormImportacionNominas::PrevisualizacionObsoleta() {
    estado_.Obsoleta();
}

void TFormImportacionNominas::PintarOrdenes() {
    QToolButton* botones[] = {SpeedButtonSeleccionDatos, SpeedButtonSeleccion, SpeedButtonConfirmar,
                              SpeedButtonCerrar, SpeedButtonAnular};
    for (int i = 0; i < 5; ++i) botones[i]->setEnabled(estado_.Activa(static_cast<Orden>(i)));
    for (auto [orden, timer] : {std::pair{Orden::Previsualizar, TimerSeleccion},
                                std::pair{Orden::Confirmar, TimerConfirmacion}}) {
        if (!estado_.Parpadea(orden))
            timer->stop();
        else if (!timer->isActive())
            timer->start();
    }
    // The preview on the grids can be posted only while "Confirmar" is on.
    if (!estado_.Decidida(Orden::Confirmar)) previstas_.reset();
}

void TFormImportacionNominas::FechaCambiada(int indice) {
    const TmqDBDateTimePicker* pickers[] = {mqDBDateTimePickerHastaFecha,
                                            mqDBDateTimePickerFechaSSocial,
                                            mqDBDateTimePickerPagoNomina, mqDBDateTimePickerPagoSS};
    const QDate fecha = pickers[indice]->Fecha();
    if (fecha == fechas_[indice]) return;
    fechas_[indice] = fecha;
    PrevisualizacionObsoleta();
}

void TFormImportacionNominas::Ocupar(bool ocupado, QWidget* foco) {
    if (ocupado) {
        focoPrevio_ = focusWidget();
        // Held first: the focus leaving a control as it is disabled must not count as a choice.
        estado_.Ocupar();
        // The grids too: moving their rows would move the sets under the run.
        entradas_.clear();
        for (QWidget* w : std::initializer_list<QWidget*>{
                 mqDBEditLookupDiario, ComboBoxMeses, Ruta, Ruta->Boton(),
                 mqDBDateTimePickerHastaFecha, mqDBDateTimePickerFechaSSocial,
                 mqDBDateTimePickerPagoNomina, mqDBDateTimePickerPagoSS, PageControl,
                 mqBotonAyudaCtaAbono, mqBotonAyudaFicha})
            entradas_.emplace_back(w, !w->testAttribute(Qt::WA_ForceDisabled));
        for (auto& [w, activo] : entradas_) w->setEnabled(false);
        return;
    }
    for (auto& [w, activo] : entradas_)
        if (w) w->setEnabled(activo);
    entradas_.clear();
    // The commands as the run decided them.
    estado_.Liberar();
    // Set straight away: passing through another control on the way could count as leaving it.
    QWidget* destino = foco && foco->isEnabled() ? foco : focoPrevio_.data();
    if (destino && destino->isEnabled() && destino->isVisible())
        destino->setFocus(Qt::OtherFocusReason);
    focoPrevio_.clear();
}

void TFormImportacionNominas::DiarioDesconocido() {
    IdTipoDiario = 0;
    DBTextNombreDiario->clear();
    codigoDiario_ = mqDBEditLookupDiario->text();
}

bool TFormImportacionNominas::ComprobarDiario() {
    const QString texto = mqDBEditLookupDiario->text();
    if (texto != codigoDiario_) {
        // The painted commands take no focus, so the editor may not have been left.
        if (!texto.isEmpty()) {
            mqDBEditLookupDiario->CargarResultadoSinVentana(texto);
            if (mqDBEditLookupDiario->DataSetResultado().Active())
                mqDBEditLookupDiario->ConfirmarCambios();
        }
        if (mqDBEditLookupDiario->text() != codigoDiario_) {
            DiarioDesconocido();
            PrevisualizacionObsoleta();
        }
    }
    return mqDBEditLookupDiario->text().isEmpty() || IdTipoDiario != 0;
}

bool TFormImportacionNominas::TerminarEdicion() {
    // A date typed and not yet taken (Alt+letter leaves the focus in the picker) is taken now;
    // one that is no date has been refused with its message, and the command does not act.
    for (TmqDBDateTimePicker* p : {mqDBDateTimePickerHastaFecha, mqDBDateTimePickerFechaSSocial,
                                   mqDBDateTimePickerPagoNomina, mqDBDateTimePickerPagoSS})
        if (!p->ComprobarTexto()) return false;
    return true;
}

bool TFormImportacionNominas::ComoEnLaPrevisualizacion() const {
    if (!previstas_) return true;
    TEleccionesImportacion ahora = Elecciones();
    // The file's journal name is taken at the preview.
    ahora.rutaFichero = previstas_->rutaFichero;
    return ahora == *previstas_;
}

TFormImportacionNominas::DevolverTeclado::~DevolverTeclado() {
    v.Reactivar();
}

void TFormImportacionNominas::Reactivar() {
    // Only when the keyboard was left with no window, or with one already gone.
    const QWidget* activa = QApplication::activeWindow();
    if (isVisible() && !cerrando_ && (!activa || !activa->isVisible())) activateWindow();
}

void TFormImportacionNominas::SpeedButtonSeleccionDatosClick() {
    CargarConfiguracion();
}

void TFormImportacionNominas::SpeedButtonSeleccionClick() {
    if (estado_.Ocupado()) return;
    const DevolverTeclado devolver{*this};
    if (!TerminarEdicion()) return;
    const bool diario = ComprobarDiario();
    GuardarDatosImportacion();
    Datos->qEmpresaOrigen.Close();
    Datos->qEmpresaOrigen.Open();
    PageControl->setTabEnabled(PageControl->indexOf(TabSheetPagoNominas),
                               proceso_->Ajustes().pagoNomina);
    PageControl->setTabEnabled(PageControl->indexOf(TabSheetPagoSS),
                               proceso_->Ajustes().pagoSSocial);
    ActivarPrevisualizar(true);
    ActivarConfirmar(false);
    if (!diario) {
        MostrarAviso(DiarioInexistente(mqDBEditLookupDiario->text()));
        return;
    }

    if (!ComprobarMes()) {
        ComboBoxMeses->setFocus(Qt::OtherFocusReason);
        return;
    }

    std::error_code ec;
    const std::filesystem::path ruta(Ruta->text().toStdString());
    RutaFichero =
        std::filesystem::is_regular_file(ruta, ec) ? ruta.filename().string() : std::string();

    confirmado_ = false;
    Ocupar(true);
    bool leido = false;
    try {
        leido = proceso_->Previsualizar(Elecciones());
    } catch (...) {
        Ocupar(false);
        throw;
    }
    mqDBGridDiario->SetDataSource(&Datos->dsRxImportacionNominas);
    Datos->RxImportacionNominas.First();
    ActualizarPies();
    if (leido && proceso_->Estado() == EstadoLectura::Detenida) {
        MostrarAviso(
            "Lectura del fichero interrumpida: la previsualización está incompleta y no se puede "
            "confirmar. Pulse Previsualizar de nuevo.");
        Ocupar(false, SpeedButtonSeleccion);
        return;
    } else if (leido && proceso_->Estado() != EstadoLectura::Fallida) {
        // A reading that failed has reported why; what it left is not to be posted. Nor is
        // there anything to confirm when the journal already holds every entry.
        ActivarPrevisualizar(false);
        ActivarConfirmar(proceso_->QuedaPorContabilizar());
        ActivarAnular(proceso_->HayQueAnular());
        previstas_ = proceso_->Tomadas();
    }
    // The next step is at hand.
    Ocupar(false, SpeedButtonConfirmar);
}

void TFormImportacionNominas::SpeedButtonConfirmarClick() {
    if (estado_.Ocupado()) return;
    const DevolverTeclado devolver{*this};
    // A date typed and taken only now, or a journal code, may put the preview out of date.
    const bool podia = SpeedButtonConfirmar->isEnabled();
    if (!TerminarEdicion()) return;
    if (!ComprobarDiario()) {
        MostrarAviso(DiarioInexistente(mqDBEditLookupDiario->text()));
        return;
    }
    // Whatever changed since the preview, through a control or not, needs a new one.
    if (podia && (!ComoEnLaPrevisualizacion() || !SpeedButtonConfirmar->isEnabled())) {
        PrevisualizacionObsoleta();
        MostrarAviso(
            "Los datos elegidos han cambiado desde la previsualización: Previsualice de nuevo.");
        return;
    }
    if (!SpeedButtonConfirmar->isEnabled()) return;
    Ocupar(true);
    confirmado_ = true;
    try {
        proceso_->Confirmar(Elecciones());
    } catch (...) {
        progresoImportacion_->Ocultar();
        Ocupar(false);
        throw;
    }
    // A stopped, cancelled or partly failed run is completed by confirming again.
    const bool queda = proceso_->QuedaPorContabilizar();
    ActivarConfirmar(queda);
    ActivarAnular(proceso_->HayQueAnular());
    ActualizarPies();
    for (TmqDBGrid* g : {mqDBGridDiario, mqDBGridSSocial, mqDBGridPagoNomina, mqDBGridPagoSSocial})
        g->viewport()->update();
    Datos->RxImportacionNominas.EnableControls();
    progresoImportacion_->Ocultar();
    // A stopped or partly failed run is completed with "Confirmar", as its notice says.
    Ocupar(false, queda ? SpeedButtonConfirmar : SpeedButtonCerrar);
}

std::optional<std::optional<DateTime>> TFormImportacionNominas::PedirFechaAnulacion() {
    QDialog dialogo(this);
    dialogo.setObjectName(QStringLiteral("DialogoFechaAnulacion"));
    dialogo.setWindowTitle(QStringLiteral("Fecha de la anulación"));
    auto* capa = new QVBoxLayout(&dialogo);
    auto* cadaUno = new QRadioButton(QStringLiteral("Con la &fecha de cada asiento"), &dialogo);
    cadaUno->setObjectName(QStringLiteral("RadioFechaDeCadaAsiento"));
    auto* otra = new QRadioButton(QStringLiteral("Con &otra fecha:"), &dialogo);
    otra->setObjectName(QStringLiteral("RadioOtraFecha"));
    auto* fecha = new QDateEdit(QDate::currentDate(), &dialogo);
    fecha->setObjectName(QStringLiteral("FechaAnulacion"));
    fecha->setCalendarPopup(true);
    fecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    fecha->setEnabled(false);
    cadaUno->setChecked(true);
    connect(otra, &QRadioButton::toggled, fecha, &QDateEdit::setEnabled);
    auto* botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialogo);
    connect(botones, &QDialogButtonBox::accepted, &dialogo, &QDialog::accept);
    connect(botones, &QDialogButtonBox::rejected, &dialogo, &QDialog::reject);
    capa->addWidget(new QLabel(
        QStringLiteral("Cada asiento de esta importación recibirá un contraasiento."), &dialogo));
    capa->addWidget(cadaUno);
    capa->addWidget(otra);
    capa->addWidget(fecha);
    capa->addWidget(botones);
    if (dialogo.exec() != QDialog::Accepted) return std::nullopt;
    if (!otra->isChecked()) return std::optional<DateTime>();
    const QDate d = fecha->date();
    return std::optional<DateTime>(DateTime::FromYmd(d.year(), d.month(), d.day()));
}

void TFormImportacionNominas::SpeedButtonAnularClick() {
    if (estado_.Ocupado() || !SpeedButtonAnular->isEnabled()) return;
    const DevolverTeclado devolver{*this};
    if (!TerminarEdicion()) return;
    if (!ComprobarDiario()) {
        MostrarAviso(DiarioInexistente(mqDBEditLookupDiario->text()));
        return;
    }
    const std::optional<std::optional<DateTime>> fecha = PedirFechaAnulacion();
    if (!fecha) return;
    // The import of the preview: its journal, file name and dates.
    TEleccionesImportacion elecciones = previstas_ ? *previstas_ : Elecciones();
    Ocupar(true);
    try {
        proceso_->Anular(elecciones, *fecha);
    } catch (...) {
        progresoImportacion_->Ocultar();
        Ocupar(false);
        throw;
    }
    ActivarConfirmar(proceso_->QuedaPorContabilizar());
    ActivarAnular(proceso_->HayQueAnular());
    if (proceso_->QuedaPorContabilizar()) previstas_ = proceso_->Tomadas();
    ActualizarPies();
    for (TmqDBGrid* g : {mqDBGridDiario, mqDBGridSSocial, mqDBGridPagoNomina, mqDBGridPagoSSocial})
        g->viewport()->update();
    progresoImportacion_->Ocultar();
    Ocupar(false, SpeedButtonConfirmar->isEnabled() ? SpeedButtonConfirmar : SpeedButtonCerrar);
}

void TFormImportacionNominas::SpeedButtonCerrarClick() {
    if (estado_.Ocupado()) return;
    TerminarEdicion();
    ComprobarDiario();
    for (platform::data::DataSet* ds : std::initializer_list<platform::data::DataSet*>{
             &Datos->RxImportacionNominas, &Datos->RxImportacionApuntesSS, &Datos->RxPagoSSocial,
             &Datos->RxPagoNomina})
        ds->Close();
    Datos->SqlDiario.Close();
    GuardarDatosImportacion();
    for (TmqDBGrid* g : {mqDBGridDiario, mqDBGridSSocial, mqDBGridPagoNomina, mqDBGridPagoSSocial})
        g->SalvarColumnas();
    TimerSeleccion->stop();
    cerrando_ = true;
    done(QDialog::Accepted);
}

void TFormImportacionNominas::closeEvent(QCloseEvent* event) {
    if (cerrando_) {
        QDialog::closeEvent(event);
        return;
    }
    // The frame shows no close button; where the window manager adds one anyway, or Alt+F4,
    // it does what "Cerrar" does, when "Cerrar" could be pressed.
    event->ignore();
    if (!estado_.Ocupado() && SpeedButtonCerrar->isEnabled()) SpeedButtonCerrarClick();
}

void TFormImportacionNominas::reject() {
    // Escape never closes the window.
    if (cerrando_) QDialog::reject();
}

void TFormImportacionNominas::mqDBEditLookupDiarioConfirmarCambios() {
    auto& r = mqDBEditLookupDiario->DataSetResultado();
    const QString anterior = codigoDiario_;
    const int32_t idAnterior = IdTipoDiario;
    if (r.Active() && !r.IsEmpty()) {
        IdTipoDiario = r.FieldByName("IDTIPODIARIO_TDIA").AsInteger();
        DBTextNombreDiario->setText(DeAnsi(r.FieldByName("NOMBRE_TDIA").AsString()));
        codigoDiario_ = mqDBEditLookupDiario->text();
    }
    // The same journal type again (checked as a run disables the editor, or passed through with
    // Tab) leaves the preview as it was.
    if (codigoDiario_ == anterior && IdTipoDiario == idAnterior && IdTipoDiario != 0) return;
    PrevisualizacionObsoleta();
}

void TFormImportacionNominas::mqDBEditLookupDiarioExit(QObject* Sender) {
    if (estado_.Ocupado()) return;
    // A code that named a journal type was accepted on the way out; any other names none.
    if (Sender == mqDBEditLookupDiario &&
        (mqDBEditLookupDiario->text() != codigoDiario_ || IdTipoDiario == 0))
        DiarioDesconocido();
    // Passing through a field without changing it leaves the preview to be confirmed.
    if (previstas_ && ComoEnLaPrevisualizacion()) return;
    ActivarPrevisualizar(true);
    ActivarConfirmar(false);
}

void TFormImportacionNominas::RutaAfterDialog() {
    if (estado_.Ocupado()) return;
    ActivarPrevisualizar(true);
    ActivarConfirmar(false);
}

bool TFormImportacionNominas::eventFilter(QObject* watched, QEvent* event) {
    if (watched == Ruta && event->type() == QEvent::FocusOut) {
        mqDBEditLookupDiarioExit(Ruta);
    } else if (event->type() == QEvent::KeyPress &&
               (watched == SpeedButtonSeleccionDatos || watched == SpeedButtonSeleccion ||
                watched == SpeedButtonConfirmar || watched == SpeedButtonCerrar)) {
        // Enter on a command that has the focus presses it, as Space does.
        const int tecla = static_cast<QKeyEvent*>(event)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            static_cast<QToolButton*>(watched)->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormImportacionNominas::TimerSeleccionTimer() {
    PonerColorDeAnsi(SpeedButtonSeleccion, ColorDeAnsi(SpeedButtonSeleccion) == QColor(Qt::red)
                                               ? QColor(Qt::black)
                                               : QColor(Qt::red));
}

void TFormImportacionNominas::TimerConfirmacionTimer() {
    if (ColorDeAnsi(SpeedButtonConfirmar) == QColor(Qt::red)) {
        PonerColorDeAnsi(SpeedButtonConfirmar, Qt::black);
        SpeedButtonConfirmar->setText(QString::fromUtf8(kImportacion));
    } else {
        PonerColorDeAnsi(SpeedButtonConfirmar, Qt::red);
        SpeedButtonConfirmar->setText(QString::fromUtf8(kConfirmar));
    }
}

void TFormImportacionNominas::PageControlChange() {
    QWidget* pagina = PageControl->currentWidget();
    TmqRxMemoryData* set = &Datos->RxPagoNomina;
    platform::data::DataSource* fuente = &Datos->dsRxPagoNomina;
    TmqDBGrid* grid = mqDBGridPagoNomina;
    if (pagina == TabSheetNominas) {
        set = &Datos->RxImportacionNominas;
        fuente = &Datos->dsRxImportacionNominas;
        grid = mqDBGridDiario;
    } else if (pagina == TabSheetSSocial) {
        set = &Datos->RxImportacionApuntesSS;
        fuente = &Datos->dsRxImportacionApuntesSS;
        grid = mqDBGridSSocial;
    } else if (pagina == TabSheetPagoSS) {
        set = &Datos->RxPagoSSocial;
        fuente = &Datos->dsRxPagoSSocial;
        grid = mqDBGridPagoSSocial;
    }
    if (set->Active()) set->First();
    grid->SetDataSource(fuente);
    while (set->ControlsDisabled()) set->EnableControls();
}

TmqRxMemoryData* TFormImportacionNominas::ConjuntoDe(const TmqDBGrid& grid) const {
    if (&grid == mqDBGridDiario) return &Datos->RxImportacionNominas;
    if (&grid == mqDBGridSSocial) return &Datos->RxImportacionApuntesSS;
    if (&grid == mqDBGridPagoNomina) return &Datos->RxPagoNomina;
    if (&grid == mqDBGridPagoSSocial) return &Datos->RxPagoSSocial;
    return nullptr;
}

void TFormImportacionNominas::mqDBGridDiarioCalcCellColors(TmqDBGrid& grid,
                                                           const TmqCeldaRejilla& celda, QFont&,
                                                           QColor& texto, QColor& fondo) {
    if (celda.Foco && celda.Actual) {
        fondo = QColor(0, 0, 128);
        texto = Qt::white;
        return;
    }
    texto = Qt::black;
    const auto color = platform::data::ValueToInt(celda.Valor("colorlinea"));
    fondo = color % 2 != 0 ? QColor(Qt::white) : QColor(253, 239, 223);
    const TmqRxMemoryData* set = ConjuntoDe(grid);
    if (!set || !proceso_) return;
    ColoresDeEstado(EstadoDeCelda(*proceso_, *set, celda), texto, fondo);
}

QLabel* TFormImportacionNominas::EstadoDe(const TmqDBGrid& grid) const {
    if (&grid == mqDBGridDiario) return LabelEstadoDiario;
    if (&grid == mqDBGridSSocial) return LabelEstadoSSocial;
    if (&grid == mqDBGridPagoNomina) return LabelEstadoPagoNomina;
    if (&grid == mqDBGridPagoSSocial) return LabelEstadoPagoSSocial;
    return nullptr;
}

void TFormImportacionNominas::PonerPie(TmqDBGrid& grid, const TTotales& totales) {
    const double debe = totales.debe, haber = totales.haber;
    grid.SetFooterValue("IMPORTEDEBE_DIA", estilo::FormatearImporte(debe, Datos->NumDecimales));
    grid.SetFooterValue("IMPORTEHABER_DIA", estilo::FormatearImporte(haber, Datos->NumDecimales));
    // The line under the grid says what the colours mark: entries unbalanced, and after a
    // confirm what became of the lines. Not in a footer: it would widen a column and cut others.
    const TmqRxMemoryData* set = ConjuntoDe(grid);
    QStringList partes;
    if (set && proceso_) {
        int descuadrados = 0;
        long long diferencia = 0;
        for (const TAsientoPrevio& a : proceso_->Asientos(*set))
            if (a.Descuadrado() && a.estado == EstadoAsiento::Pendiente) {
                ++descuadrados;
                diferencia += a.debe - a.haber;
            }
        if (descuadrados > 0)
            partes << QStringLiteral("Descuadre: %1 en %2 %3")
                          .arg(QString::fromStdString(
                              formato::Importe(proceso_->Importe(diferencia), Datos->NumDecimales)))
                          .arg(descuadrados)
                          .arg(descuadrados == 1 ? QStringLiteral("asiento")
                                                 : QStringLiteral("asientos"));
        // The counts of a confirm belong to the reading it posted.
        const auto& r = proceso_->Resultado(*set);
        if (confirmado_ && r.contabilizadas + r.yaEnDiario + r.fallidas > 0)
            partes << QStringLiteral(
                          "%1 contabilizadas, %2 ya en el diario, %3 omitidas, %4 "
                          "fallidas")
                          .arg(r.contabilizadas)
                          .arg(r.yaEnDiario)
                          .arg(r.omitidas)
                          .arg(r.fallidas);
        else {
            int ya = 0;
            for (const TAsientoPrevio& a : proceso_->Asientos(*set))
                if (a.estado == EstadoAsiento::YaEnDiario) ++ya;
            if (ya > 0)
                partes << QStringLiteral("%1 %2 ya en el diario")
                              .arg(ya)
                              .arg(ya == 1 ? QStringLiteral("asiento")
                                           : QStringLiteral("asientos"));
        }
    }
    if (QLabel* estado = EstadoDe(grid)) estado->setText(partes.join(QStringLiteral(" · ")));
}

void TFormImportacionNominas::mqDBGridDiarioUpdateFooter(TmqDBGrid& grid) {
    PonerPie(grid, proceso_->Totales(Conjunto::Nominas));
}

void TFormImportacionNominas::mqDBGridSSocialUpdateFooter(TmqDBGrid& grid) {
    PonerPie(grid, proceso_->Totales(Conjunto::SSocial));
}

void TFormImportacionNominas::mqDBGridPagoNominaUpdateFooter(TmqDBGrid& grid) {
    PonerPie(grid, proceso_->Totales(Conjunto::PagoNomina));
}

void TFormImportacionNominas::mqDBGridPagoSSocialUpdateFooter(TmqDBGrid& grid) {
    PonerPie(grid, proceso_->Totales(Conjunto::PagoSSocial));
}

void TFormImportacionNominas::ActualizarPies() {
    for (TmqDBGrid* g : {mqDBGridDiario, mqDBGridSSocial, mqDBGridPagoNomina, mqDBGridPagoSSocial})
        g->UpdateFooter();
}

void TFormImportacionNominas::mqBotonAyudaCtaAbonoClick() {
    // Its modal run would hold a reading or a posting until closed.
    if (estado_.Ocupado()) return;
    const DevolverTeclado devolver{*this};
    MostrarAyudaImportacion(this);
}
