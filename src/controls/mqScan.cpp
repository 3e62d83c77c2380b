/*
 * Lets the user look up a record by code, by the start of a name or by text anywhere in a column,
 * and closes accepted with the cursor on the chosen row. PrepararScan takes the caller's SQL lines
 * apart; the first showing runs FormShow and the first search. Later, mode keys, buttons and typed
 * text go through CambiarModo to EjecutarBusqueda, which rebuilds both statements, counts, opens
 * mqQueryScan and shows it through dsScan. textoBusqueda_ is the text to search, textoPendiente_
 * the one to place the cursor on, textoBuscado_ the last one searched.
 */
#include "controls/mqScan.h"

#include <QApplication>
#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QToolButton>
#include <QVBoxLayout>

#include "controls/Mayusculas.h"
#include "controls/mqDBGrid.h"
#include "platform/Seams.h"
#include "platform/db/Database.h"
#include "platform/db/Error.h"
#include "platform/text/Ansi.h"
#include "platform/ui/TextoQt.h"

using platform::data::Field;
using platform::data::FieldType;
using platform::ui::AAnsi;
using platform::ui::DeAnsi;

namespace {

const QColor kColorPanel(239, 235, 222);

// An aggregate such as MIN(A.CODIGO) cannot stand in a WHERE clause, so ConstruirSentencias leaves
// out the text condition when the code column is one. The parenthesis must follow the word
// directly to be recognised.
bool EsFuncionAgregada(const QString& columna) {
    return columna.contains(QLatin1String("MIN("), Qt::CaseInsensitive) ||
           columna.contains(QLatin1String("MAX("), Qt::CaseInsensitive);
}

QFrame* Panel(QWidget* padre, const char* nombre) {
    auto* p = new QFrame(padre);
    p->setObjectName(QLatin1String(nombre));
    p->setFrameShape(QFrame::StyledPanel);
    // A child widget paints its own Window colour only with this set; without it the palette
    // change below would not show.
    p->setAutoFillBackground(true);
    QPalette pal = p->palette();
    pal.setColor(QPalette::Window, kColorPanel);
    p->setPalette(pal);
    return p;
}

QLabel* Etiqueta(QWidget* padre, const char* nombre, const QString& texto) {
    auto* l = new QLabel(texto, padre);
    l->setObjectName(QLatin1String(nombre));
    // Titles and names from the database are shown as they are, never as rich text.
    l->setTextFormat(Qt::PlainText);
    return l;
}

// Sets both roles because labels draw with WindowText and line edits with Text.
void ColorTexto(QWidget* w, const QColor& color) {
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, color);
    p.setColor(QPalette::Text, color);
    w->setPalette(p);
}

QToolButton* BotonRapido(QWidget* padre, const char* nombre, QStyle::StandardPixmap icono) {
    auto* b = new QToolButton(padre);
    b->setObjectName(QLatin1String(nombre));
    b->setAutoRaise(true);
    // A click must leave the focus where it was: the key filter acts only for the control that has
    // it.
    b->setFocusPolicy(Qt::NoFocus);
    b->setIcon(padre->style()->standardIcon(icono));
    b->resize(25, 22);
    return b;
}

// Field name of a column-list entry: the text before its first tab.
QString CampoDeColumna(const QString& entrada) {
    return entrada.section('\t', 0, 0);
}

}  // namespace

// Runs the base open first, since the filter works on the rows and field definitions it leaves.
// The column to test is NombreCampoFiltro when that is set, otherwise the position in CampoFiltro;
// a name that is not in the result, or a position out of range, leaves the rows unfiltered.
// ConstruirSentencias sets these members before each open.
void TmqQueryScan::InternalOpen() {
    TmqIBQuery::InternalOpen();
    int campo = CampoFiltro;
    if (!NombreCampoFiltro.empty()) {
        campo = -1;
        for (size_t i = 0; i < fieldDefs_.size(); ++i)
            if (platform::text::SameText(fieldDefs_[i].name, NombreCampoFiltro))
                campo = static_cast<int>(i);
    }
    if (campo < 0 || campo >= static_cast<int>(fieldDefs_.size())) return;
    // Drops null values and those that Parecido does not match to PatronFiltro, so RecordCount
    // afterwards gives the filtered number, which the count query relies on.
    std::erase_if(rows_, [&](const platform::data::Row& fila) {
        const platform::data::Value v = fila.Get(static_cast<size_t>(campo));
        return platform::data::IsNull(v) ||
               !mayusculas::Parecido(platform::data::ValueToString(v), PatronFiltro);
    });
    // The rows were changed behind the base class's back, so it has to be told.
    RowsChanged();
}

TmqScan::TmqScan(QWidget* parent) : QDialog(parent) {
    setObjectName(QStringLiteral("mqScan"));
    setWindowTitle(QStringLiteral("Scan por Nombre"));
    // CustomizeWindowHint with only the title hint gives a title bar without the system buttons:
    // the window is left through its own buttons or keys.
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    mqQueryScan.Name = "mqQueryScan";
    mqQueryScanCount.Name = "mqQueryScanCount";
    dsScan.Name = "dsScan";

    CrearPanelSuperior();
    CrearPanelCentral();
    CrearPanelInferior();

    auto* capa = new QVBoxLayout(this);
    capa->setContentsMargins(0, 0, 0, 0);
    capa->setSpacing(0);
    // The width follows the columns, as the form's did, even when the panels' contents need more.
    capa->setSizeConstraint(QLayout::SetNoConstraint);
    capa->addWidget(PanelSuperior);
    capa->addWidget(PanelCentral, 1);
    capa->addWidget(PanelInferior);
    resize(400, 420);

    Conectar();

    // The form sees every key before the focused control.
    installEventFilter(this);
    // Goes last because findChildren returns only the widgets that exist at this moment. A control
    // created later would not pass its keys through eventFilter unless the filter were installed
    // on it too.
    for (QWidget* w : findChildren<QWidget*>()) w->installEventFilter(this);
}

void TmqScan::CrearPanelSuperior() {
    PanelSuperior = Panel(this, "PanelSuperior");
    PanelSuperior->setFixedHeight(84);
    LabelCadena = Etiqueta(PanelSuperior, "LabelCadena", QStringLiteral("Cadena a Buscar"));
    LabelCadena->setGeometry(8, 4, 150, 16);
    wwIncrementalSearchScan = new QLineEdit(PanelSuperior);
    wwIncrementalSearchScan->setObjectName(QStringLiteral("wwIncrementalSearchScan"));
    wwIncrementalSearchScan->setToolTip(QStringLiteral("Posiciona palabra en la lista de abajo."));
    ColorTexto(wwIncrementalSearchScan, Qt::blue);
    SBF2 = BotonRapido(PanelSuperior, "SBF2", QStyle::SP_FileDialogContentsView);
    SBF4 = BotonRapido(PanelSuperior, "SBF4", QStyle::SP_FileDialogDetailedView);
    SBF5 = BotonRapido(PanelSuperior, "SBF5", QStyle::SP_FileDialogListView);
    LabelF2 = Etiqueta(PanelSuperior, "LabelF2", QStringLiteral("   F2\nCódigo"));
    LabelF4 = Etiqueta(PanelSuperior, "LabelF4", QStringLiteral("    F4\nNombre"));
    LabelF5 = Etiqueta(PanelSuperior, "LabelF5", QStringLiteral("  F5\nScan"));
    for (QLabel* l : {LabelF2, LabelF4, LabelF5}) {
        ColorTexto(l, QColor(0, 0, 128));
        l->resize(48, 30);
        l->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    }
    BevelOtrasBusquedas = new QFrame(PanelSuperior);
    BevelOtrasBusquedas->setObjectName(QStringLiteral("BevelOtrasBusquedas"));
    BevelOtrasBusquedas->setFrameShape(QFrame::Box);
    BevelOtrasBusquedas->setFrameShadow(QFrame::Sunken);
    BevelOtrasBusquedas->setGeometry(392, 4, 212, 54);
    LabelOtrasBusquedas =
        Etiqueta(PanelSuperior, "LabelOtrasBusquedas", QStringLiteral("Otras Búsquedas por Scan"));
    LabelOtrasBusquedas->setGeometry(400, 8, 196, 16);
    ComboBoxOtrasBusquedas = new QComboBox(PanelSuperior);
    // The items added later by LeerFormatoCampos keep the order of the column list, so an item's
    // index is also the index of its column.
    ComboBoxOtrasBusquedas->setObjectName(QStringLiteral("ComboBoxOtrasBusquedas"));
    // Editable so that it can show the mode's own text ("Scan por Nombre").
    ComboBoxOtrasBusquedas->setEditable(true);
    ComboBoxOtrasBusquedas->lineEdit()->setReadOnly(true);
    ComboBoxOtrasBusquedas->setGeometry(400, 28, 196, 22);
    CheckBoxDescatalogados = new QCheckBox(QStringLiteral("Ver Descatalogados"), PanelSuperior);
    CheckBoxDescatalogados->setObjectName(QStringLiteral("CheckBoxDescatalogados"));
    CheckBoxDescatalogados->setGeometry(190, 62, 150, 18);
    CheckBoxDescatalogados->hide();
    chkDesactivarAutoscan = new QCheckBox(QStringLiteral("Desactivar autoscan"), PanelSuperior);
    chkDesactivarAutoscan->setObjectName(QStringLiteral("chkDesactivarAutoscan"));
    chkDesactivarAutoscan->setToolTip(QStringLiteral(
        "Desactiva la búsqueda automática de la información al teclear para bsucar."));
    chkDesactivarAutoscan->setGeometry(8, 50, 170, 18);
    CrearTarifas();
    LabelAlmacenStock = Etiqueta(PanelSuperior, "LabelAlmacenStock", QStringLiteral("Almacén: "));
    LabelAlmacenStock->setGeometry(612, 62, 135, 18);
}

// Runs inside CrearPanelSuperior, once the panel that holds the group exists. The ids 0 and 1 are
// the same values that TarifaElegida returns.
void TmqScan::CrearTarifas() {
    RGTarifaVentas = new QGroupBox(QStringLiteral(" Tarifa Ventas "), PanelSuperior);
    RGTarifaVentas->setObjectName(QStringLiteral("RGTarifaVentas"));
    RGTarifaVentas->setGeometry(612, 0, 135, 60);
    auto* capaTarifas = new QVBoxLayout(RGTarifaVentas);
    capaTarifas->setContentsMargins(6, 2, 6, 2);
    capaTarifas->setSpacing(0);
    radioDefecto_ = new QRadioButton(QStringLiteral("Defecto"), RGTarifaVentas);
    radioCliente_ = new QRadioButton(QStringLiteral("Cliente"), RGTarifaVentas);
    capaTarifas->addWidget(radioDefecto_);
    capaTarifas->addWidget(radioCliente_);
    grupoTarifas_ = new QButtonGroup(this);
    grupoTarifas_->addButton(radioDefecto_, 0);
    grupoTarifas_->addButton(radioCliente_, 1);
}

void TmqScan::CrearPanelCentral() {
    PanelCentral = Panel(this, "PanelCentral");
    mqDBGridScan = new TmqDBGrid(PanelCentral);
    mqDBGridScan->setObjectName(QStringLiteral("mqDBGridScan"));
    // The grid only serves to pick a row: whole rows are selected and nothing is edited. With
    // GuardarColumnas off it neither reads nor saves a layout file on entering and leaving.
    mqDBGridScan->SetRowSelect(true);
    mqDBGridScan->SetReadOnly(true);
    mqDBGridScan->SetTitleLines(1);
    mqDBGridScan->SetTitleColor(kColorPanel);
    mqDBGridScan->SetShowFooter(false);
    mqDBGridScan->EnterToTab = true;
    mqDBGridScan->MoveByRow = true;
    mqDBGridScan->GuardarColumnas = false;
    mqDBGridScan->FiltrarRejillas = true;
    mqDBGridScan->setToolTip(
        QStringLiteral("Pulse Return o Doble-click\npara seleccionar elemento."));
    auto* capaCentral = new QVBoxLayout(PanelCentral);
    capaCentral->setContentsMargins(2, 2, 2, 2);
    capaCentral->addWidget(mqDBGridScan);
}

void TmqScan::CrearPanelInferior() {
    PanelInferior = Panel(this, "PanelInferior");
    PanelInferior->setFixedHeight(56);
    StaticTextNumeroRegistros =
        Etiqueta(PanelInferior, "StaticTextNumeroRegistros", QStringLiteral("Nº Reg: "));
    StaticTextNumeroRegistros->setToolTip(QStringLiteral("Total de registros del scan."));
    StaticTextNumeroRegistros->setFrameShape(QFrame::Panel);
    StaticTextNumeroRegistros->setFrameShadow(QFrame::Sunken);
    StaticTextNumeroRegistros->setMinimumWidth(110);
    BotonF6 = new QPushButton(QStringLiteral("F6   Alta Rápida"), PanelInferior);
    BotonF6->setObjectName(QStringLiteral("BotonF6"));
    BotonF6->setFlat(true);
    BotonF6->setFocusPolicy(Qt::NoFocus);
    BotonF6->hide();
    LabelComodin = Etiqueta(
        PanelInferior, "LabelComodin",
        QStringLiteral("El carácter comodín es % (similar a *)\nEjemplo: %Castellana%10%ofic"));
    ColorTexto(LabelComodin, Qt::blue);
    BitBtnAceptar = new QPushButton(style()->standardIcon(QStyle::SP_DialogOkButton),
                                    QStringLiteral("&Aceptar"), PanelInferior);
    BitBtnAceptar->setObjectName(QStringLiteral("BitBtnAceptar"));
    BitBtnAceptar->setDefault(true);
    BitBtnAceptar->setToolTip(QStringLiteral("Acepta el valor de la lista."));
    BitBtnCancelar = new QPushButton(style()->standardIcon(QStyle::SP_DialogCancelButton),
                                     QStringLiteral("&Cancelar"), PanelInferior);
    BitBtnCancelar->setObjectName(QStringLiteral("BitBtnCancelar"));
    BitBtnCancelar->setToolTip(QStringLiteral("Sale del Scan sin efecto."));
    auto* capaIzquierda = new QVBoxLayout;
    capaIzquierda->setSpacing(2);
    capaIzquierda->addWidget(StaticTextNumeroRegistros);
    capaIzquierda->addWidget(BotonF6);
    capaIzquierda->addStretch();
    auto* capaInferior = new QHBoxLayout(PanelInferior);
    capaInferior->setContentsMargins(6, 4, 6, 4);
    capaInferior->addLayout(capaIzquierda);
    capaInferior->addWidget(LabelComodin);
    capaInferior->addStretch();
    capaInferior->addWidget(BitBtnAceptar);
    capaInferior->addWidget(BitBtnCancelar);
}

// The choice of signals matters. clicked, activated and idClicked come from the user only, so
// filling the combo box or checking a rate from code starts no search. textChanged also fires when
// the code sets the box, which is why those places raise cambiandoCaja_ around the change;
// textEdited fires for the user's typing alone.
void TmqScan::Conectar() {
    connect(BitBtnAceptar, &QPushButton::clicked, this, [this] { BitBtnAceptarClick(); });
    connect(BitBtnCancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(SBF2, &QToolButton::clicked, this, [this] { SBF2Click(); });
    connect(SBF4, &QToolButton::clicked, this, [this] { SBF4Click(); });
    connect(SBF5, &QToolButton::clicked, this, [this] { SBF5Click(); });
    connect(ComboBoxOtrasBusquedas, QOverload<int>::of(&QComboBox::activated), this,
            [this](int i) { ComboBoxOtrasBusquedasChange(i); });
    connect(wwIncrementalSearchScan, &QLineEdit::textChanged, this,
            [this](const QString& t) { wwIncrementalSearchScanChange(t); });
    connect(wwIncrementalSearchScan, &QLineEdit::textEdited, this,
            [this](const QString& t) { wwIncrementalSearchScanEdited(t); });
    connect(chkDesactivarAutoscan, &QCheckBox::clicked, this,
            [this](bool marcado) { chkDesactivarAutoscanClick(marcado); });
    connect(grupoTarifas_, &QButtonGroup::idClicked, this, [this](int) { RGTarifaVentasClick(); });
    connect(BotonF6, &QPushButton::clicked, this, [this] { BotonF6Click(); });
    connect(mqDBGridScan, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex&) { mqDBGridScanDblClick(); });
    // The grid leaves the current row's colours to this handler: it is drawn highlighted.
    mqDBGridScan->OnCalcCellColors = [this](TmqDBGrid&, const TmqCeldaRejilla& celda, QFont&,
                                            QColor& texto, QColor& fondo) {
        if (celda.FilaActual) {
            fondo = palette().color(QPalette::Highlight);
            texto = Qt::white;
        } else if (celda.Campo &&
                   QString::fromStdString(celda.Campo->FieldName()) == columnaResaltada_) {
            texto = QColor(0, 0, 128);
        }
    };
}

// The grid is a child widget and is deleted by the base destructor, after dsScan and the queries,
// which are members, are gone. It must therefore be detached here, then the source, before the
// queries close. A destructor must not throw, hence the catch.
TmqScan::~TmqScan() {
    mqDBGridScan->SetDataSource(nullptr);
    dsScan.SetDataSet(nullptr);
    try {
        mqQueryScan.Close();
        mqQueryScanCount.Close();
    } catch (const platform::Exception&) {
        // Closing only commits what the lookups read; nothing is left to report.
    }
}

int TmqScan::TarifaElegida() const {
    return radioCliente_->isChecked() ? 1 : 0;
}

// Stores what the caller wants and takes its SQL and column list apart without opening a query;
// the search waits for FormShow, which runs once per window, so this has to be called before the
// first showing. The order counts: LeerTabla, LeerColumnaCodigo and LeerColumnaNombre read
// lineasBase_, left by PrepararConsultas, while ColocarControles reads the combo box items from
// LeerFormatoCampos and may move textoBusqueda_ to textoPendiente_.
void TmqScan::PrepararScan(bool Es_Compras, bool Es_Tabla_Articulos, bool Es_Tabla_Clientes,
                           bool Incluir_Valores_Repetidos, bool Filtrar_por_Empresa,
                           bool Filtrar_por_Grupo_de_Empresas, int32_t ValorGrupoEmpresas, int Modo,
                           const QStringList& SQL, const QStringList& FormatoCampos,
                           const QStringList& OrigenFormatoCampos, const QString& Texto,
                           const QString& Caption_Ventana, platform::db::Database* DataBase,
                           platform::db::Params& ParametrosSQL, bool Ventana_Scan_Grande,
                           bool Funcionamiento_Grande, bool Control_En_Rejilla,
                           bool Contar_Registros_Seleccion, bool Usar_Datos_Auxiliares,
                           const QString& CodigoTarifaVentas, const QString& NombreTarifaVentas,
                           const QString& CodigoTarifaCliente, const QString& NombreTarifaCliente,
                           const QString& CodigoAlmacen, const QString& NombreAlmacen) {
    es_Compras_ = Es_Compras;
    es_Tabla_Articulos_ = Es_Tabla_Articulos;
    es_Tabla_Clientes_ = Es_Tabla_Clientes;
    incluir_Valores_Repetidos_ = Incluir_Valores_Repetidos;
    filtrar_por_Empresa_ = Filtrar_por_Empresa;
    filtrar_por_Grupo_ = Filtrar_por_Grupo_de_Empresas;
    ventana_Grande_ = Ventana_Scan_Grande;
    funcionamiento_Grande_ = Funcionamiento_Grande;
    contar_Registros_ = Contar_Registros_Seleccion;
    usar_Datos_Auxiliares_ = Usar_Datos_Auxiliares;
    valorGrupoEmpresas_ = ValorGrupoEmpresas;
    captionVentana_ = Caption_Ventana;
    columnas_.clear();
    columnasBusqueda_.clear();
    ComboBoxOtrasBusquedas->clear();
    LeerFormatoCampos(FormatoCampos, OrigenFormatoCampos);
    textoBusqueda_ = Texto;
    PrepararConsultas(SQL, DataBase, ParametrosSQL);
    modo_ = Modo;
    LeerTabla();
    LeerColumnaCodigo();
    LeerColumnaNombre();
    ColocarControles(Ventana_Scan_Grande, Funcionamiento_Grande);

    setWindowTitle(captionVentana_);
    if (Control_En_Rejilla)
        mqDBGridScan->setFocus();
    else
        wwIncrementalSearchScan->setFocus();

    MostrarDatosAuxiliares(Usar_Datos_Auxiliares, CodigoTarifaVentas, NombreTarifaVentas,
                           CodigoTarifaCliente, NombreTarifaCliente, CodigoAlmacen, NombreAlmacen);
}

// Takes lines of the form field@width@title. With "CODIGO@10@Nombre" the title counts 6 + 1 = 7
// characters, the width is larger and 10 is added to totalAnchos_; with "CODIGO@3@Nombre" the
// title wins and 7 + 5 = 12 is added. A width that is not a whole number adds nothing.
void TmqScan::LeerFormatoCampos(const QStringList& FormatoCampos,
                                const QStringList& OrigenFormatoCampos) {
    // Column list and the width total that sizes the window.
    int largoTitulo = 0;
    totalAnchos_ = 0;
    for (const QString& linea : FormatoCampos) {
        const int primera = linea.indexOf('@');
        const int segunda = primera >= 0 ? linea.indexOf('@', primera + 1) : -1;
        // With no second '@' the length is -1 and mid takes the rest of the line.
        const QString parteAncho =
            primera < 0 ? QString()
                        : linea.mid(primera + 1, segunda < 0 ? -1 : segunda - primera - 1);
        const QString titulo = segunda >= 0 ? linea.mid(segunda + 1) : QString();
        if (segunda >= 0) largoTitulo = static_cast<int>(titulo.length()) + 1;
        bool esEntero = false;
        const int ancho = parteAncho.trimmed().toInt(&esEntero);
        if (esEntero) totalAnchos_ += ancho >= largoTitulo ? ancho : largoTitulo + 5;
        // With tabs in place of '@' the line has the form that SetSelected reads; replace works on
        // a copy, as the caller's list is constant.
        columnas_ << QString(linea).replace('@', '\t');
        // Added even when the title is empty, to keep the combo box and columnas_ in step by
        // index.
        ComboBoxOtrasBusquedas->addItem(titulo);
    }
    // A list that holds only empty lines counts as not given, and the column list is used in its
    // place.
    usaOrigen_ = !OrigenFormatoCampos.join(QString()).isEmpty();
    columnasBusqueda_ = usaOrigen_ ? OrigenFormatoCampos : columnas_;
}

// Splits the caller's statement into base lines, GROUP line and ORDER line, so that conditions can
// later be added between them. ConstruirSentencias starts again from lineasBase_ for each search,
// so the conditions of one search do not pile up on the next.
void TmqScan::PrepararConsultas(const QStringList& SQL, platform::db::Database* DataBase,
                                platform::db::Params& ParametrosSQL) {
    for (TmqIBQuery* q : {&mqQueryScan, &mqQueryScanCount}) {
        q->Close();
        q->Database_ = DataBase;
        // A null database is accepted here and leaves both queries without a transaction.
        q->Transaction_ = DataBase ? DataBase->DefaultTransaction : nullptr;
    }

    // The editor's lines are copied; its own SQL is never touched.
    QStringList lineas = SQL;
    auto apartar = [&lineas](const char* palabra, QString& destino) {
        destino.clear();
        for (int i = static_cast<int>(lineas.size()) - 1; i >= 0; --i) {
            if (lineas[i].contains(QLatin1String(palabra), Qt::CaseInsensitive)) {
                destino = lineas[i];
                lineas[i].clear();
                return;
            }
        }
    };
    apartar("ORDER ", lineaOrder_);
    apartar("GROUP ", lineaGroup_);
    lineasBase_ = lineas;
    mqQueryScan.SetSql(AAnsi(lineasBase_.join('\n')));

    // Names and values are copied, so later searches do not depend on the caller's object, and
    // RGTarifaVentasClick can change a value without touching it.
    parametros_.Clear();
    for (int i = 0; i < ParametrosSQL.Count(); ++i) {
        const int j = parametros_.Add(ParametrosSQL[i].Name());
        parametros_[j].SetValue(ParametrosSQL[i].AsValue());
    }
}

// Takes the table and its alias from the first line with FROM. "FROM ARTICULOS A" gives
// nombreTabla_ "ARTICULOS" and referenciaTabla_ " A", with the blank that its users trim; "FROM
// ARTICULOS" gives the table name for both. The first five characters are cut unseen, so FROM has
// to open the line.
void TmqScan::LeerTabla() {
    nombreTabla_.clear();
    referenciaTabla_.clear();
    for (const QString& linea : lineasBase_) {
        if (!linea.contains(QLatin1String("FROM "), Qt::CaseInsensitive)) continue;
        const QString resto = linea.mid(5).trimmed();
        const int blanco = resto.indexOf(' ');
        nombreTabla_ = blanco >= 0 ? resto.left(blanco) : resto;
        referenciaTabla_ = blanco >= 0 ? resto.mid(blanco) : resto;
        break;
    }
}

void TmqScan::LeerColumnaCodigo() {
    columnaCodigo_.clear();
    const QString primera = lineasBase_.value(0);
    if (primera.contains(QLatin1String("SELECT "), Qt::CaseInsensitive)) {
        QString resto = primera.mid(7);
        if (resto.contains(QLatin1String("FIRST "), Qt::CaseInsensitive)) {
            resto = resto.mid(6).trimmed();
            const int blanco = resto.indexOf(' ');
            resto = blanco >= 0 ? resto.mid(blanco + 1) : QString();
        }
        // With no comma indexOf gives -1, and left(-1) keeps the whole text.
        resto = resto.left(resto.indexOf(','));
        const int as = resto.indexOf(QLatin1String(" AS "), 0, Qt::CaseInsensitive);
        if (as >= 0) resto = resto.left(as);
        columnaCodigo_ = resto.trimmed();
    }
}

void TmqScan::LeerColumnaNombre() {
    // The name column ends at the first character that cannot be part of a plain column name.
    columnaNombre_.clear();
    // While campoNombre_ is empty the row filter finds the name by position, as the second column
    // of the result; ComboBoxOtrasBusquedasChange fills it when the user picks another column.
    campoNombre_.clear();
    QString segunda = lineasBase_.value(1);
    const int as = segunda.indexOf(QLatin1String(" AS "), 0, Qt::CaseInsensitive);
    if (as >= 0) segunda = segunda.left(as);
    for (QChar c : segunda) {
        const ushort u = c.unicode();
        const bool letra = (u >= 'A' && u <= 'Z') || (u >= 'a' && u <= 'z');
        if (letra || u == '_' || u == '.')
            columnaNombre_ += c;
        else if (u != ' ')
            break;
    }
}

// Places the controls for the large or the small window and decides what the opening text does. In
// the small window without Funcionamiento_Grande the text moves to textoPendiente_: the first
// search then runs with no text and only the cursor goes to the matching row. In the other cases
// the text stays in textoBusqueda_ and filters that first search.
void TmqScan::ColocarControles(bool Ventana_Scan_Grande, bool Funcionamiento_Grande) {
    LabelF2->setText(QStringLiteral("   F2\n") + ComboBoxOtrasBusquedas->itemText(0).left(7));
    LabelF4->setText(QStringLiteral("   F4\n") + ComboBoxOtrasBusquedas->itemText(1).left(7));

    for (QWidget* w :
         {static_cast<QWidget*>(BevelOtrasBusquedas), static_cast<QWidget*>(LabelOtrasBusquedas),
          static_cast<QWidget*>(ComboBoxOtrasBusquedas), static_cast<QWidget*>(LabelComodin)})
        w->setVisible(Ventana_Scan_Grande);
    const int anchoCaja = Ventana_Scan_Grande ? 226 : 175;
    const int botones = Ventana_Scan_Grande ? 241 : 190;
    const int etiquetas[] = {Ventana_Scan_Grande ? 249 : 198, Ventana_Scan_Grande ? 297 : 246,
                             Ventana_Scan_Grande ? 353 : 302};
    wwIncrementalSearchScan->setGeometry(8, 22, anchoCaja, 22);
    SBF2->move(botones, 2);
    SBF4->move(botones + 50, 2);
    SBF5->move(botones + 100, 2);
    LabelF2->move(etiquetas[0], 26);
    LabelF4->move(etiquetas[1], 26);
    LabelF5->move(etiquetas[2], 26);
    if (Ventana_Scan_Grande) {
        resize(614, height());
        textoPendiente_.clear();
    } else {
        resize(400, height());
        if (Funcionamiento_Grande) {
            textoPendiente_.clear();
        } else {
            textoPendiente_ = textoBusqueda_;
            textoBusqueda_.clear();
        }
        // Clearing the box emits textChanged, which would start a search in the middle of the
        // preparation.
        cambiandoCaja_ = true;
        wwIncrementalSearchScan->clear();
        cambiandoCaja_ = false;
    }
}

void TmqScan::MostrarDatosAuxiliares(bool Usar_Datos_Auxiliares, const QString& CodigoTarifaVentas,
                                     const QString& NombreTarifaVentas,
                                     const QString& CodigoTarifaCliente,
                                     const QString& NombreTarifaCliente,
                                     const QString& CodigoAlmacen, const QString& NombreAlmacen) {
    // The codes are kept because RGTarifaVentasClick binds one of them when the user changes the
    // rate. This has to run before FormShow, which widens the window if the rate group is not
    // hidden.
    if (Usar_Datos_Auxiliares) {
        codigoTarifaVentas_ = CodigoTarifaVentas;
        codigoTarifaCliente_ = CodigoTarifaCliente;
        LabelAlmacenStock->setText(QStringLiteral("Almacén: ") + CodigoAlmacen + ' ' +
                                   NombreAlmacen);
        radioDefecto_->setText(QStringLiteral("   Defecto ") + CodigoTarifaVentas + ' ' +
                               NombreTarifaVentas);
        radioCliente_->setText(QStringLiteral("   Cliente   ") + CodigoTarifaCliente + ' ' +
                               NombreTarifaCliente);
        // Checking from code does not raise idClicked, so no search starts here.
        radioDefecto_->setChecked(true);
        LabelAlmacenStock->show();
        RGTarifaVentas->show();
    } else {
        codigoTarifaVentas_.clear();
        codigoTarifaCliente_.clear();
        LabelAlmacenStock->hide();
        RGTarifaVentas->hide();
    }
}

// Only the first showing searches; hiding the window and showing it again keeps the rows it had.
void TmqScan::setVisible(bool visible) {
    // Sized and filled before Qt centres it on the screen.
    if (visible && !mostrado_) {
        mostrado_ = true;
        FormShow();
    }
    QDialog::setVisible(visible);
}

// Sizes the window, sets up F6 for the kind of table and runs the first search. AplicarModo comes
// before the search because it sets campoBusqueda_, by which PosicionarRejilla finds its column.
void TmqScan::FormShow() {
    autoBusqueda_ = !chkDesactivarAutoscan->isChecked();
    // Six pixels per character, kept between a minimum and 1000. A total of 60 gives 360, raised
    // to 450, or to 753 when the rate group is shown, since that group ends near the right edge; a
    // total of 200 gives 1200, cut to 1000.
    const int w = 6 * totalAnchos_;
    int ancho = w;
    // isHidden tells whether hide was called on the group itself; isVisible would still be false
    // here, as the window is not on the screen yet.
    if (w < 753 && !RGTarifaVentas->isHidden())
        ancho = 753;
    else if (w < 450)
        ancho = 450;
    else if (w > 1000)
        ancho = 1000;
    resize(ancho, height());

    BotonF6->hide();
    if (es_Tabla_Articulos_) {
        CheckBoxDescatalogados->show();
        BotonF6->setText(es_Compras_ ? QStringLiteral("F6   Alta Rápida")
                                     : QStringLiteral("F6   Ver Stocks"));
        BotonF6->show();
    } else if (es_Tabla_Clientes_) {
        CheckBoxDescatalogados->hide();
        BotonF6->setText(QStringLiteral("F6   Alta Rápida"));
        BotonF6->show();
    }

    AplicarModo();
    // Tells EjecutarBusqueda that this is the opening search, which may be skipped for large
    // tables.
    mostrando_ = true;
    EjecutarBusqueda();
    mostrando_ = false;
    cambiandoCaja_ = true;
    // The search may have replaced textoBusqueda_ with the pending text, so the box is filled
    // after it, with cambiandoCaja_ raised to keep this from starting another search.
    wwIncrementalSearchScan->setText(textoBusqueda_);
    cambiandoCaja_ = false;
}

// What the title calls a table: the user's word for it, never the database's name.
QString TmqScan::NombreLegible(const QString& tabla) {
    static const std::pair<const char*, const char*> kNombres[] = {
        {"CONCEPTOS", " de conceptos"},
        {"CUENTASAUXILIARES", " de cuentas"},
        {"TIPODIARIO", " de tipos de diario"},
    };
    for (const auto& [nombre, legible] : kNombres)
        if (tabla.compare(QLatin1String(nombre), Qt::CaseInsensitive) == 0)
            return QString::fromUtf8(legible);
    return QString();
}

// Caption, highlight column and search field of the current mode.
void TmqScan::AplicarModo() {
    static const char* const kCombo[] = {"Código", "Nombre", "Scan por Nombre"};
    static const char* const kCaption[] = {" Búsqueda por Código", " Búsqueda por Nombre",
                                           " Scan por Nombre"};
    // A mode outside 0 to 2 gets the texts of the scan mode, which also keeps the two tables
    // within their bounds.
    const int m = modo_ < 0 || modo_ > 2 ? 2 : modo_;
    // Writes the text only: the current item does not change and activated is not raised.
    ComboBoxOtrasBusquedas->setEditText(QString::fromUtf8(kCombo[m]));
    setWindowTitle(captionVentana_ + QString::fromUtf8(kCaption[m]) + NombreLegible(nombreTabla_));
    if (m == 0) {
        columnaResaltada_ = columnaCodigo_;
        campoBusqueda_ = CampoDeColumna(columnas_.value(0));
    } else {
        columnaResaltada_ = columnaNombre_;
        // A list with a single column is searched by that one.
        campoBusqueda_ = CampoDeColumna(columnas_.value(columnas_.size() > 1 ? 1 : 0));
    }
}

// Writes the count and the search statements for the present mode, text and options, and binds
// their values. The base lines are split at WHERE; the caller's conditions and the added ones are
// gathered in condiciones and shared by both statements, so they select alike. EjecutarBusqueda
// calls this before each open, then binds the caller's own parameters.
void TmqScan::ConstruirSentencias() {
    mqQueryScan.Close();
    mqQueryScanCount.Close();
    QStringList lineas = lineasBase_;
    if (!incluir_Valores_Repetidos_ && !lineas.isEmpty() &&
        !lineas[0].contains(QLatin1String("DISTINCT"), Qt::CaseInsensitive) &&
        !columnaCodigo_.isEmpty()) {
        // Placed just before the code column, DISTINCT lands after a FIRST and its number, where
        // the dialect wants it: "SELECT FIRST 100 A.CODIGO" becomes FIRST 100 DISTINCT A.CODIGO.
        const int pos = static_cast<int>(lineas[0].toUpper().indexOf(columnaCodigo_.toUpper()));
        if (pos >= 0) lineas[0].insert(pos, QStringLiteral(" DISTINCT "));
    }
    QString sentencia = lineas.join('\n');
    QStringList condiciones;
    QString conector = QStringLiteral("WHERE");
    const int donde =
        static_cast<int>(sentencia.indexOf(QLatin1String("WHERE "), 0, Qt::CaseInsensitive));
    // With a WHERE of the caller's, it becomes the first condition and the added ones follow with
    // AND; without one, the first added condition brings the WHERE. Everything from that word on
    // is moved, which is why the GROUP and ORDER lines were set apart earlier.
    if (donde >= 0) {
        condiciones << sentencia.mid(donde).trimmed();
        sentencia = sentencia.left(donde);
        conector = QStringLiteral("AND");
    }
    auto condicion = [&](const QString& texto) {
        condiciones << conector + ' ' + texto;
        conector = QStringLiteral("AND");
    };
    const bool conFiltro = !EsFuncionAgregada(columnaCodigo_);
    // Mode 0 searches the code column and the others the name column, which may be one chosen in
    // the combo box.
    const QString columna = modo_ == 0 ? columnaCodigo_ : columnaNombre_;
    if (conFiltro) {
        // The casts let a text longer than the column be compared.
        condicion(QStringLiteral("(%1 LIKE CAST(:MQ_PATRON AS VARCHAR(8190)) OR UPPER(%1) LIKE "
                                 "CAST(:MQ_PATRON_MAY AS VARCHAR(8190)) OR %1 LIKE "
                                 "CAST(:MQ_PATRON_MIN AS VARCHAR(8190)))")
                      .arg(columna));
    }
    const QString referencia = referenciaTabla_.trimmed();
    // Company and group share one parameter, so valorGrupoEmpresas_ holds whichever of the two the
    // caller filters by.
    if (filtrar_por_Empresa_) condicion(referencia + QStringLiteral(".Empresa = :MQ_VALOR_GRUPO"));
    if (filtrar_por_Grupo_)
        condicion(referencia + QStringLiteral(".GrupoEmpresas = :MQ_VALOR_GRUPO"));
    // The alias is fixed: a caller that searches articles must name that table A in its SQL.
    if (es_Tabla_Articulos_ && !CheckBoxDescatalogados->isChecked())
        condicion(QStringLiteral("A.DESCATALOGADO = 0"));

    // The typed text reaches the statements only as bound values.
    const QString antes = modo_ == 2 ? QStringLiteral("%") : QString();
    const std::string patron = AAnsi(antes + textoBusqueda_ + '%');
    // Rows the database cannot pick by letter case are picked as they arrive, and counted here.
    const bool exacto = !conFiltro || mayusculas::AmplioEsExacto(patron);
    // When the server's comparison is exact, -1 turns the row filter off. Otherwise the search
    // query filters on its first column for codes, or on the named field, or else the second
    // column, for names. The count query then selects the searched column alone, so its filter
    // uses position 0.
    mqQueryScan.CampoFiltro = exacto ? -1 : (modo_ == 0 ? 0 : 1);
    mqQueryScan.NombreCampoFiltro = exacto || modo_ == 0 ? std::string() : AAnsi(campoNombre_);
    mqQueryScanCount.CampoFiltro = exacto ? -1 : 0;
    mqQueryScan.PatronFiltro = mqQueryScanCount.PatronFiltro = patron;

    const int desde =
        static_cast<int>(sentencia.indexOf(QLatin1String("FROM "), 0, Qt::CaseInsensitive));
    // COUNT(*) serves only when the server decides alone. If rows are still to be filtered on
    // arrival they have to be fetched, and their number is read from RecordCount.
    const QString cuenta = (exacto ? QStringLiteral("SELECT COUNT(*) CONTADOR\n")
                                   : QStringLiteral("SELECT ") + columna + '\n') +
                           (desde >= 0 ? sentencia.mid(desde) : QString()) + '\n' +
                           condiciones.join('\n');
    const QString orden =
        !lineaOrder_.isEmpty()
            ? lineaOrder_
            : QStringLiteral("ORDER BY ") + (modo_ == 0 ? columnaCodigo_ : columnaNombre_);
    // SQL wants conditions, grouping and sorting in this order. Without an ORDER line from the
    // caller the rows are sorted by the searched column, which PosicionarRejilla needs to find the
    // nearest row.
    const QString busqueda =
        sentencia + '\n' + condiciones.join('\n') + '\n' + lineaGroup_ + '\n' + orden;
    mqQueryScanCount.SetSql(AAnsi(cuenta));
    mqQueryScan.SetSql(AAnsi(busqueda));

    for (TmqIBQuery* q : {&mqQueryScan, &mqQueryScanCount}) {
        auto poner = [q](const char* nombre, const platform::data::Value& v) {
            // The statements do not hold the same parameters in each case: with an aggregate code
            // column there are no patterns, and without a company or group filter no value for it.
            // Those not found are passed over.
            if (platform::db::Param* p = q->GetParams().Find(nombre)) p->SetValue(v);
        };
        poner("MQ_PATRON", patron);
        poner("MQ_PATRON_MAY", mayusculas::PatronAmplio(patron));
        poner("MQ_PATRON_MIN", AAnsi(antes + textoBusqueda_.toLower() + '%'));
        poner("MQ_VALOR_GRUPO", static_cast<int64_t>(valorGrupoEmpresas_));
    }

    try {
        // The same columns keep the widths the user gave them.
        QStringList campos, actuales;
        for (const QString& c : columnas_) campos << CampoDeColumna(c);
        for (const TmqColumna& c : mqDBGridScan->Columnas())
            actuales << QString::fromStdString(c.Campo);
        // Compares field names and their order. PrepararScan may have brought another column list,
        // and only then is the grid's own list replaced. An error here is shown and the search
        // goes on.
        if (campos != actuales) mqDBGridScan->SetSelected(columnas_);
    } catch (const platform::Exception& e) {
        platform::ui::ShowMessage("Error formateando Campos\n" + std::string(e.what()));
    }
}

// Runs the search for textoBusqueda_. textoBuscado_ is emptied at the start and set only after a
// successful open, so an empty one means that the last search failed or was not opened;
// BitBtnAceptarClick relies on this before it accepts.
void TmqScan::EjecutarBusqueda() {
    const QString texto = textoBusqueda_;
    textoBuscado_.reset();
    try {
        // In the large window the opening search of articles or customers is not opened while
        // there is no text, as it would read the whole table. Later searches, and other tables,
        // are opened even with an empty text.
        const bool abrir =
            !(ventana_Grande_ && (es_Tabla_Articulos_ || es_Tabla_Clientes_) && mostrando_) ||
            !textoBusqueda_.isEmpty();
        ConstruirSentencias();
        // The caller's values go in after ConstruirSentencias has set the new statements; a name
        // may appear in one of the queries only.
        for (int i = 0; i < parametros_.Count(); ++i) {
            for (TmqIBQuery* q : {&mqQueryScanCount, &mqQueryScan})
                if (platform::db::Param* p = q->GetParams().Find(parametros_[i].Name()))
                    p->SetValue(parametros_[i].AsValue());
        }
        if (contar_Registros_ && abrir) {
            mqQueryScanCount.Open();
            StaticTextNumeroRegistros->setText(
                QStringLiteral("Nº Reg: ") +
                (mqQueryScanCount.CampoFiltro >= 0
                     ? QString::number(mqQueryScanCount.RecordCount())
                     : DeAnsi(mqQueryScanCount.FieldByName("CONTADOR").AsString())));
            mqQueryScanCount.Close();
        } else {
            StaticTextNumeroRegistros->setText(QStringLiteral("Nº Reg: ¿?"));
        }
        // Source and grid are linked once and left alone afterwards, so a new search does not
        // attach the grid again.
        if (dsScan.GetDataSet() != &mqQueryScan) dsScan.SetDataSet(&mqQueryScan);
        if (mqDBGridScan->GetDataSource() != &dsScan) mqDBGridScan->SetDataSource(&dsScan);
        if (abrir) {
            // A failed open is reported here, so that the steps below still run; they do nothing
            // on a closed query except put the pending text in the box.
            try {
                mqQueryScan.Open();
                textoBuscado_ = texto;
            } catch (const platform::Exception& e) {
                ErrorScan(QStringLiteral("Error en SCAN: ") + QString::fromStdString(e.what()));
            }
        }
        PrepararCampos();
        // The pending text moves the cursor without having filtered this search. textoBuscado_
        // keeps the text really searched, so the two may differ until the user accepts.
        if (!textoPendiente_.isEmpty()) {
            textoBusqueda_ = textoPendiente_;
            cambiandoCaja_ = true;
            wwIncrementalSearchScan->setText(textoPendiente_);
            cambiandoCaja_ = false;
            PosicionarRejilla(textoPendiente_);
        }
    } catch (const platform::db::Error& e) {
        ErrorScan(QString::fromStdString(e.what()));
    } catch (const platform::Exception& e) {
        ErrorScan(QStringLiteral("Error NO base datos: ") + QString::fromStdString(e.what()));
    }
}

// Check boxes for yes/no columns and the house formats for numbers and dates.
void TmqScan::PrepararCampos() {
    if (!mqQueryScan.Active()) return;
    bool casillas = false;
    for (auto& campo : mqQueryScan.Fields()) {
        const FieldType t = campo->DataType();
        // Small integers are taken as yes/no values, so they are tested before IsNumeric, which
        // would give them a number format instead.
        if (t == FieldType::Boolean || t == FieldType::SmallInt) {
            if (TmqColumna* c = mqDBGridScan->ColumnByName(campo->FieldName())) {
                c->Casilla = true;
                c->ValorMarcado = QStringLiteral("1");
                c->ValorDesmarcado = QStringLiteral("0");
                casillas = true;
            }
        } else if (campo->IsNumeric()) {
            // Groups the thousands and shows up to two decimals, without filling in zeros.
            campo->DisplayFormat = "#,##0.##";
        } else if (t == FieldType::DateTime) {
            campo->DisplayFormat = "dd/mm/yyyy";
        }
    }
    // The columns were changed through a pointer, so the grid has to be asked to repaint.
    if (casillas) mqDBGridScan->viewport()->update();
}

// Moves the cursor in the rows already read, without a query. It reads by row number, so the
// current record does not move during the search. Over "Ana", "Luis", "Pedro" the text "lu" stops
// at row 1 and "m" at row 2, the first one after it; "z" finds nothing and the cursor stays. An
// empty text matches the first value that is not null.
void TmqScan::PosicionarRejilla(const QString& texto) {
    if (!mqQueryScan.Active() || mqQueryScan.IsEmpty()) return;
    Field* campo = mqQueryScan.FindField(AAnsi(campoBusqueda_));
    if (!campo) return;
    // The first row that begins with the text, else the first one after it.
    int cercana = -1;
    for (int fila = 0; fila < mqQueryScan.RecordCount(); ++fila) {
        const auto& v = mqQueryScan.RowValue(fila, campo->Index());
        if (platform::data::IsNull(v)) continue;
        const QString valor = DeAnsi(platform::data::ValueToString(v));
        if (valor.startsWith(texto, Qt::CaseInsensitive)) {
            cercana = fila;
            break;
        }
        if (cercana < 0 && valor.compare(texto, Qt::CaseInsensitive) > 0) cercana = fila;
    }
    // Rows count from 0 here and record numbers from 1.
    if (cercana >= 0) mqQueryScan.SetRecNo(cercana + 1);
}

// Sets the mode and searches again with the text in the box; callers also pass the present modo_
// just to repeat the search. The cursor is first placed in the old rows, then the query is opened
// anew. It is reached from Qt signals and key events, which exceptions must not cross, so they end
// here.
void TmqScan::CambiarModo(int modo) {
    try {
        modo_ = modo;
        AplicarModo();
        textoBusqueda_ = wwIncrementalSearchScan->text();
        PosicionarRejilla(textoBusqueda_);
        EjecutarBusqueda();
        wwIncrementalSearchScan->setFocus();
    } catch (const std::exception&) {
        // The window stays as it was; the user may search again.
    }
}

void TmqScan::SBF2Click() {
    CambiarModo(0);
}
void TmqScan::SBF4Click() {
    CambiarModo(1);
}
void TmqScan::SBF5Click() {
    CambiarModo(2);
}

// Searches by another column of the list. Items 0 and 1 are the code and name modes and use the
// text at hand; the others ask for a text and scan for it. The column comes from the origin list
// if it has one at that index, otherwise from the field name.
void TmqScan::ComboBoxOtrasBusquedasChange(int indice) {
    QString columna;
    if (usaOrigen_) columna = columnasBusqueda_.value(indice);
    if (columna.isEmpty()) columna = CampoDeColumna(columnas_.value(indice));
    campoBusqueda_ = columna;
    const QString texto = ComboBoxOtrasBusquedas->itemText(indice);
    if (indice == 0 || indice == 1) {
        modo_ = indice;
        setWindowTitle(captionVentana_ + QStringLiteral(" Búsqueda por ") + texto);
    } else {
        modo_ = 2;
        setWindowTitle(captionVentana_ + QStringLiteral(" Scan por ") + texto);
        QInputDialog dialogo(this);
        dialogo.setObjectName(QStringLiteral("InputBoxScan"));
        dialogo.setWindowTitle(QStringLiteral("Scan por ") + texto.toUpper());
        dialogo.setLabelText(QStringLiteral("Cadena a Buscar"));
        dialogo.setTextValue(QString());
        // Cancelling gives an empty text, and the test at the end then skips the search.
        textoBusqueda_ = dialogo.exec() == QDialog::Accepted ? dialogo.textValue() : QString();
        // Without the flag the new text would start a search here, before the column below is set.
        cambiandoCaja_ = true;
        wwIncrementalSearchScan->setText(textoBusqueda_);
        cambiandoCaja_ = false;
    }
    // The WHERE needs a column that is not ambiguous: "NOMBRE" with alias A becomes "A.NOMBRE",
    // while a name that already has a dot is kept. campoNombre_ takes the part after the last dot,
    // because the result's fields are looked up by it.
    const QString completa =
        columna.contains('.') ? columna : referenciaTabla_.trimmed() + '.' + columna;
    // Stays in force for later name and scan searches until another column is picked or
    // PrepararScan runs again.
    columnaNombre_ = completa;
    campoNombre_ = completa.section('.', -1);
    columnaResaltada_ = completa;
    if (!textoBusqueda_.isEmpty()) {
        EjecutarBusqueda();
        wwIncrementalSearchScan->setFocus();
    }
}

// In the large window with Funcionamiento_Grande typing does not search: the user presses Enter or
// a mode key. Otherwise the text is noted as pending even when no search follows, so the next one
// places the cursor on it.
void TmqScan::wwIncrementalSearchScanChange(const QString& texto) {
    if (ventana_Grande_ && funcionamiento_Grande_) return;
    textoPendiente_ = texto;
    if (!cambiandoCaja_ && autoBusqueda_) CambiarModo(modo_);
}

// Follows the typing within the loaded rows, so the cursor moves even when the automatic search is
// off.
void TmqScan::wwIncrementalSearchScanEdited(const QString& texto) {
    PosicionarRejilla(texto);
}

void TmqScan::chkDesactivarAutoscanClick(bool marcado) {
    autoBusqueda_ = !marcado;
}

// Changes the rate in the stored parameters and repeats the search; EjecutarBusqueda carries the
// value to both queries. Without auxiliary data there are no codes to bind.
void TmqScan::RGTarifaVentasClick() {
    if (!usar_Datos_Auxiliares_) return;
    try {
        parametros_.ByName("ParCodigoTarifa")
            .SetAsString(AAnsi(TarifaElegida() == 1 ? codigoTarifaCliente_ : codigoTarifaVentas_));
        EjecutarBusqueda();
    } catch (const platform::Exception& e) {
        // Errors cannot travel through Qt's event loop: the plain message box reports them.
        platform::ui::ShowMessage(e.what());
    }
}

// Hands the caller's handler the search box and the code of the current row, taken from the first
// field; the code is empty when the query is closed or has no rows.
void TmqScan::BotonF6Click() {
    if (!OnBotonF6Click) return;
    QString codigo;
    platform::data::DataSet* ds = dsScan.GetDataSet();
    if (ds && ds->Active() && !ds->IsEmpty() && ds->FieldCount() > 0)
        codigo = DeAnsi(ds->FieldByIndex(0).AsString());
    OnBotonF6Click(wwIncrementalSearchScan, codigo);
}

void TmqScan::mqDBGridScanDblClick() {
    // Goes through the button so that a double click passes the same checks as Enter.
    BitBtnAceptar->click();
}

// Accepts only if the rows on show answer the text in the box. In the small window the opening
// text may only have placed the cursor, so accepting first searches by it. If that search fails or
// finds nothing, the second test keeps the window open and returns to the box.
void TmqScan::BitBtnAceptarClick() {
    // Text typed and not searched yet: the row under the cursor answers an older text.
    const QString texto = wwIncrementalSearchScan->text();
    if (!textoBuscado_ || *textoBuscado_ != texto) CambiarModo(modo_);
    if (!mqQueryScan.Active() || mqQueryScan.IsEmpty() || !textoBuscado_ ||
        *textoBuscado_ != texto) {
        wwIncrementalSearchScan->setFocus();
        return;
    }
    accept();
}

void TmqScan::ErrorScan(const QString& texto) {
    QMessageBox dialogo(QMessageBox::Critical, windowTitle(),
                        QStringLiteral("Error en el Scan, detalles:\n") + texto, QMessageBox::Ok,
                        this);
    dialogo.setObjectName(QStringLiteral("DialogoErrorScan"));
    dialogo.exec();
    // Leaves the query closed after an error, so that no row of it can be accepted.
    mqQueryScan.Close();
}

void TmqScan::FormKeyDown(QKeyEvent* e) {
    // The filter runs before the box handles the key, so this text still lacks the character being
    // typed: with "me" in the box and "s" pressed it is "me". The change signals bring the
    // complete text afterwards.
    textoBusqueda_ = wwIncrementalSearchScan->text();
    switch (e->key()) {
        case Qt::Key_F2:
            CambiarModo(0);
            break;
        case Qt::Key_F4:
            CambiarModo(1);
            break;
        case Qt::Key_F5:
            CambiarModo(2);
            break;
        case Qt::Key_F6:
            BotonF6Click();
            break;
        default:
            break;
    }
}

// Receives the keys of the window and its controls before they do. The mode keys act in
// FormKeyDown and still go on to the control; Enter, Escape and Down in the search box stop here.
bool TmqScan::eventFilter(QObject* objeto, QEvent* evento) {
    if (evento->type() != QEvent::KeyPress) return QDialog::eventFilter(objeto, evento);
    // A key the focused control ignores travels up to its parents: the form sees it once.
    QWidget* foco = QApplication::focusWidget();
    // The filter sits on the parents too, so a key passed upwards would act again for each of
    // them. Only the control with the focus counts, or the window itself when nothing has it.
    if (objeto != foco && !(foco == nullptr && objeto == this)) return false;
    auto* tecla = static_cast<QKeyEvent*>(evento);
    FormKeyDown(tecla);
    if (objeto == wwIncrementalSearchScan) {
        // Deleting would otherwise search again at each step. The automatic search stays off until
        // the user unchecks chkDesactivarAutoscan.
        if (tecla->key() == Qt::Key_Backspace) autoBusqueda_ = false;
        if (tecla->key() == Qt::Key_Down) {
            mqDBGridScan->setFocus();
            return true;
        }
    }
    switch (tecla->key()) {
        case Qt::Key_Return:
        case Qt::Key_Enter:
            // Enter accepts whichever control has the focus, the Cancel button included. The key
            // must stop here, or the grid would treat it as a Tab and the dialog could press its
            // default button as well.
            BitBtnAceptar->click();
            return true;
        case Qt::Key_Escape:
            BitBtnCancelar->click();
            return true;
        default:
            return false;
    }
}
