/*
 * Checks a typed code against the first column of a configurable SELECT and keeps the matching row
 * just long enough to fill the editor, its data field and a name label. A row arrives either from
 * CargarResultadoSinVentana, which runs the SELECT with an added filter, or from the search
 * window; both go through CargarResultado into resultado_, and ConfirmarCambios publishes it and
 * closes the data sets. The flag eleccion_ means the present text belongs to an accepted row,
 * desconocido_ that it was looked up and not found; editing the text clears both. Focus events
 * drive the cycle through Entrada and Salida.
 */
#include "controls/mqDBEditLookupSrc.h"

#include <QCoreApplication>
#include <QFocusEvent>
#include <QIcon>
#include <QKeyEvent>
#include <QLabel>
#include <QToolButton>

#include "controls/Mayusculas.h"
#include "platform/Seams.h"
#include "platform/db/Database.h"
#include "platform/text/Ansi.h"
#include "platform/ui/TextoQt.h"

// Resources of a static library are registered by hand, from the global namespace.
static void IniciarRecursosLookup() {
    Q_INIT_RESOURCE(mqDBEditLookupSrc);
}

using platform::data::DataSetState;
using platform::data::Field;
using platform::ui::AAnsi;
using platform::ui::DeAnsi;

namespace {

void Mensaje(const QString& texto) {
    platform::ui::ShowMessage(texto.toStdString());
}

void Mensaje(const char* prefijo, const std::exception& e) {
    Mensaje(QString::fromUtf8(prefijo) + '\n' + QString::fromStdString(e.what()));
}

// A condition on an aggregate cannot stand in a WHERE clause, so CargarResultadoSinVentana adds no
// filter for such a column and picks the row from the full result.
bool EsFuncionAgregada(const QString& columna) {
    return columna.contains(QLatin1String("MIN("), Qt::CaseInsensitive) ||
           columna.contains(QLatin1String("MAX("), Qt::CaseInsensitive);
}

// Gives the index of the first match, ignoring case, or -1.
int PrimeraLineaCon(const QStringList& lineas, const QString& palabra) {
    for (int i = 0; i < lineas.size(); ++i)
        if (lineas[i].contains(palabra, Qt::CaseInsensitive)) return i;
    return -1;
}

// The same length as the casts in TresAlternativas; CargarResultado cuts longer field definitions
// down to it.
constexpr int kTamanoMaximoCampo = 8190;

// Sets a flag for the length of a scope.
class Bandera {
  public:
    explicit Bandera(bool& b) : b_(b) { b_ = true; }
    // Puts back false and not the earlier value, so two of these nested on one flag would clear it
    // when the inner one ends.
    ~Bandera() { b_ = false; }
    Bandera(const Bandera&) = delete;
    Bandera& operator=(const Bandera&) = delete;

  private:
    bool& b_;
};

// The column LIKE the text, its upper-cased form or its lower-cased form, each a parameter
// named after `parametro`. The casts let a text longer than the column be compared.
QString TresAlternativas(const QString& columna, const char* parametro) {
    // With parametro MQ_TEXTO the names are MQ_TEXTO, MQ_TEXTO_MAY and MQ_TEXTO_MIN; whoever adds
    // this condition must give a value to all three before opening the query.
    return QStringLiteral(
               "(%1 LIKE CAST(:%2 AS VARCHAR(8190)) OR UPPER(%1) LIKE CAST(:%2_MAY AS "
               "VARCHAR(8190)) OR %1 LIKE CAST(:%2_MIN AS VARCHAR(8190)))")
        .arg(columna, QLatin1String(parametro));
}

}  // namespace

// Binding of the editor to one field of a data source.
class TCustomMqDBEditLookup::Enlace : public platform::data::DataLink {
  public:
    explicit Enlace(TCustomMqDBEditLookup& editor) : editor_(editor) {}
    // The source holds a plain pointer to this link, so it has to be withdrawn before the link
    // goes away.
    ~Enlace() override {
        if (fuente) fuente->RemoveLink(this);
    }

    void SetDataSource(platform::data::DataSource* ds) {
        if (fuente == ds) return;
        if (fuente) fuente->RemoveLink(this);
        fuente = ds;
        if (fuente) fuente->AddLink(this);
        // Shown at once, since the new source may already stand on a record.
        editor_.MostrarCampo();
    }
    platform::data::DataSet* Datos() const { return fuente ? fuente->GetDataSet() : nullptr; }
    // Null while the data set is closed or no field is named, so callers test it before each use.
    Field* Campo() const {
        platform::data::DataSet* ds = Datos();
        if (!ds || !ds->Active() || campo.empty()) return nullptr;
        return ds->FindField(campo);
    }
    bool Editando() const {
        platform::data::DataSet* ds = Datos();
        return ds && (ds->State() == DataSetState::Edit || ds->State() == DataSetState::Insert);
    }
    // Does nothing when AutoEdit is off or the data set is closed. Callers must look at Editando
    // afterwards instead of assuming that the edit began.
    void Editar() {
        platform::data::DataSet* ds = Datos();
        if (!Editando() && ds && ds->Active() && fuente->AutoEdit) ds->Edit();
    }
    // Writes the editor's text into the field; an empty text leaves the field as it was.
    void ActualizarRegistro() {
        Field* f = Campo();
        // Writing the field can notify this same link. Cambio then skips MostrarCampo, which would
        // otherwise set the text again in the middle of the write. The flag is cleared on an
        // exception too, or the editor would stop following the data for good.
        escribiendo_ = true;
        try {
            if (f && !editor_.text().isEmpty()) f->SetAsString(AAnsi(editor_.text()));
        } catch (...) {
            escribiendo_ = false;
            throw;
        }
        escribiendo_ = false;
        modificado = false;
    }

    void ActiveChanged() override { Cambio(); }
    void DataSetChanged() override { Cambio(); }
    void DataSetScrolled() override { Cambio(); }
    void RecordChanged(Field*) override { Cambio(); }

    platform::data::DataSource* fuente = nullptr;
    std::string campo;
    bool modificado = false;

  private:
    void Cambio() {
        if (!escribiendo_) editor_.MostrarCampo();
    }
    TCustomMqDBEditLookup& editor_;
    bool escribiendo_ = false;
};

TCustomMqDBEditLookup::TCustomMqDBEditLookup(QWidget* parent, const QString& name)
    : QLineEdit(parent) {
    // Has to run before the icon below is loaded, because the path is looked up in those
    // resources.
    IniciarRecursosLookup();
    if (!name.isEmpty()) setObjectName(name);
    try {
        query_.Name = "Q_" + AAnsi(name);
        enlace_ = std::make_unique<Enlace>(*this);
        boton_ = new QToolButton(this);
        boton_->setObjectName(QStringLiteral("Boton"));
        boton_->setFocusPolicy(Qt::NoFocus);
        boton_->setCursor(cursor());
        boton_->setAutoRaise(false);
        resize(135, sizeHint().height());
        boton_->resize(anchoBoton_, height() - 5);
        QPixmap glifo(QStringLiteral(":/ICONOBOTON"));
        if (glifo.isNull())
            Mensaje(QStringLiteral("Icono del boton inacesible"));
        else
            SetImageButton(glifo);
        connect(boton_, &QToolButton::clicked, this, [this] { BotonClick(); });
        // Any other text than the accepted row's is checked again.
        connect(this, &QLineEdit::textChanged, this, [this] {
            // setText emits textChanged before it returns, so the code that CargarResultado puts
            // in would cancel its own acceptance without this test.
            if (aplicando_) return;
            eleccion_ = false;
            desconocido_ = false;
        });
        // Only the user's edits set this, not setText. Salida uses it to tell a code the user
        // erased from an editor that was empty all along.
        connect(this, &QLineEdit::textEdited, this, [this] { editado_ = true; });
        ColocarBoton();
        AjustarMargenes();
    } catch (const platform::Exception& e) {
        Mensaje("Error en Create", e);
    }
}

TCustomMqDBEditLookup::~TCustomMqDBEditLookup() {
    try {
        if (query_.Active()) query_.Close();
        if (resultado_.Active()) resultado_.Close();
    } catch (const platform::Exception& e) {
        Mensaje("Error en Destroy", e);
    }
}

// ---- properties

QStringList TCustomMqDBEditLookup::SQL() const {
    // The line division matters: CargarResultadoSinVentana finds and moves clauses by whole lines.
    const QString texto = DeAnsi(query_.SqlText());
    return texto.isEmpty() ? QStringList{} : texto.split('\n');
}

void TCustomMqDBEditLookup::SetSQL(const QStringList& lineas) {
    try {
        const std::string texto = AAnsi(lineas.join('\n'));
        if (texto != query_.SqlText()) query_.SetSql(texto);
        // Comes after the text is set, because only parameters already present in the query can
        // receive a value. It runs for an unchanged text as well, to pick up new values.
        CopiarParametros(query_);
    } catch (const platform::Exception& e) {
        Mensaje("Error en SetSQL", e);
    }
}

void TCustomMqDBEditLookup::SetParametrosSQL(platform::db::Params* parametros) {
    try {
        // The set is kept by pointer and not copied, so the caller's object must live as long as
        // the editor uses it. Null goes back to the editor's own set.
        parametros_ = parametros ? parametros : &parametrosPropios_;
        CopiarParametros(query_);
    } catch (const platform::Exception& e) {
        Mensaje("Error en SetParams", e);
    }
}

void TCustomMqDBEditLookup::SetFormatoCampos(const QStringList& lineas) {
    if (lineas.join('\n') != formatoCampos_.join('\n')) formatoCampos_ = lineas;
}

void TCustomMqDBEditLookup::SetOrigenFormatoCampos(const QStringList& lineas) {
    if (lineas.join('\n') != origenFormatoCampos_.join('\n')) origenFormatoCampos_ = lineas;
}

void TCustomMqDBEditLookup::SetOpcionesBusqueda(TConjuntoOpciones opciones) {
    // Built up from empty, so an option not named in the call is switched off.
    TConjuntoOpciones r;
    for (TOpciones o : {TOpciones::Incluir_Valores_Repetidos, TOpciones::Es_Compras,
                        TOpciones::Usar_Datos_Auxiliares})
        if (opciones.Contains(o)) r.Include(o);
    // Each pair excludes itself: naming both members keeps neither.
    auto par = [&](TOpciones a, TOpciones b) {
        if (opciones.Contains(a) && !opciones.Contains(b)) r.Include(a);
        if (opciones.Contains(b) && !opciones.Contains(a)) r.Include(b);
    };
    par(TOpciones::Es_Tabla_Articulos, TOpciones::Es_Tabla_Clientes);
    par(TOpciones::Filtrar_por_Grupo_de_Empresas, TOpciones::Filtrar_por_Empresa);
    opciones_ = r;
}

// Matches by name. A supplied parameter the query lacks is passed over, and a query parameter with
// no supplied value keeps what it has.
void TCustomMqDBEditLookup::CopiarParametros(platform::db::Query& q) const {
    for (int i = 0; i < parametros_->Count(); ++i) {
        platform::db::Param& p = (*parametros_)[i];
        if (platform::db::Param* destino = q.GetParams().Find(p.Name()))
            destino->SetValue(p.AsValue());
    }
}

void TCustomMqDBEditLookup::EnlazarEtiqueta(int i, QLabel* l) {
    if (etiquetas_[i].label == l) return;
    // Drops the destroyed connection of the former label, so its end no longer reaches this
    // editor.
    if (etiquetas_[i].label) disconnect(etiquetas_[i].label, nullptr, this, nullptr);
    etiquetas_[i].label = l;
    if (l) connect(l, &QObject::destroyed, this, [this] { EtiquetaDestruida(); });
}

void TCustomMqDBEditLookup::EtiquetaDestruida() {
    // The pointers of the destroyed label may still be set while it is being destroyed.
    QObject* origen = sender();
    for (auto& e : etiquetas_)
        if (e.label == origen) e.label = nullptr;
    // With no label left there is nothing to highlight, and the option switches itself off.
    if (!etiquetas_[0].label && !etiquetas_[1].label) etiqueta_ = false;
}

platform::data::DataSource* TCustomMqDBEditLookup::DataSource() const {
    return enlace_->fuente;
}

void TCustomMqDBEditLookup::SetDataSource(platform::data::DataSource* ds) {
    enlace_->SetDataSource(ds);
}

const std::string& TCustomMqDBEditLookup::DataField() const {
    return enlace_->campo;
}

void TCustomMqDBEditLookup::SetDataField(const std::string& campo) {
    enlace_->campo = campo;
    MostrarCampo();
}

// Says only that a source and a field name are set. It stays true while the data set is closed,
// when Campo gives null.
bool TCustomMqDBEditLookup::Enlazado() const {
    return enlace_->fuente && !enlace_->campo.empty();
}

// Runs on each notification of the link. A changed text clears eleccion_ through textChanged, so
// the code of another record counts as not yet checked. A bound editor with no field available is
// emptied; an unbound one is left alone.
void TCustomMqDBEditLookup::MostrarCampo() {
    if (!Enlazado()) return;
    Field* f = enlace_->Campo();
    // Edit text and display text are the same for the texts and codes shown here.
    setText(f ? DeAnsi(f->AsString()) : QString());
}

QString TCustomMqDBEditLookup::TextButton() const {
    return boton_->text();
}
void TCustomMqDBEditLookup::SetTextButton(const QString& texto) {
    boton_->setText(texto);
}

void TCustomMqDBEditLookup::SetWidthButton(int ancho) {
    // A width outside 1 to 74 is ignored and the former one kept.
    if (ancho >= 1 && ancho <= 74) {
        anchoBoton_ = ancho;
        ColocarBoton();
    }
    AjustarMargenes();
}

void TCustomMqDBEditLookup::SetImageButton(const QPixmap& imagen) {
    imagen_ = imagen;
    boton_->setIcon(QIcon(imagen));
    boton_->setIconSize(imagen.size());
}

void TCustomMqDBEditLookup::SetFlatButton(bool v) {
    plano_ = v;
    boton_->setAutoRaise(v);
}

void TCustomMqDBEditLookup::SetTransparentButton(bool v) {
    transparente_ = v;
    boton_->setAttribute(Qt::WA_NoSystemBackground, v);
    boton_->setAutoFillBackground(!v);
    boton_->update();
}

void TCustomMqDBEditLookup::SetVisibleButton(bool v) {
    visibleBoton_ = v;
    // Showing the button sets the width back to 16, whatever SetWidthButton gave before. Hidden,
    // it still counts as 1 pixel, which keeps the text margin small.
    anchoBoton_ = v ? 16 : 1;
    ColocarBoton();
    boton_->setVisible(v);
    AjustarMargenes();
}

QFont TCustomMqDBEditLookup::FontButton() const {
    return boton_->font();
}
void TCustomMqDBEditLookup::SetFontButton(const QFont& f) {
    boton_->setFont(f);
}

void TCustomMqDBEditLookup::SetSide(TSide lado) {
    lado_ = lado;
    ColocarBoton();
    AjustarMargenes();
}

void TCustomMqDBEditLookup::SetAlignment(Qt::AlignmentFlag a) {
    alineacion_ = a;
    // Vertical centring is added here because setAlignment replaces both directions at once.
    setAlignment(a | Qt::AlignVCenter);
}

// ---- geometry

void TCustomMqDBEditLookup::ColocarBoton() {
    // The edit's client area lies inside a 2-pixel border when it has the framed look.
    const bool marco = hasFrame();
    const int borde = marco ? 2 : 0;
    // With a frame, a width of 135 and a button of 16, the right side gives 135 - 2 - 16 = 117.
    // Without a frame a single pixel is left free, which gives 118.
    const int x =
        lado_ == sbRight ? width() - borde - anchoBoton_ - (marco ? 0 : 1) : (marco ? borde : 1);
    const int y = marco ? borde : 1;
    boton_->setGeometry(x, y, anchoBoton_, height() - (marco ? 4 : 2));
}

// Depends on anchoBoton_ and lado_, so it has to be called again after either changes, or the text
// would run under the button.
void TCustomMqDBEditLookup::AjustarMargenes() {
    if (lado_ == sbRight)
        setTextMargins(1, 0, anchoBoton_ + 2, 0);
    else
        setTextMargins(anchoBoton_ + 2, 0, 0, 0);
}

void TCustomMqDBEditLookup::resizeEvent(QResizeEvent* e) {
    QLineEdit::resizeEvent(e);
    ColocarBoton();
    AjustarMargenes();
}

void TCustomMqDBEditLookup::CargarGlifo(bool encendido) {
    QPixmap glifo(encendido ? QStringLiteral(":/ICONOBOTON")
                            : QStringLiteral(":/ICONOBOTONAPAGADO"));
    // A missing image keeps the glyph already shown.
    if (!glifo.isNull()) SetImageButton(glifo);
}

void TCustomMqDBEditLookup::changeEvent(QEvent* e) {
    if (e->type() == QEvent::EnabledChange) {
        try {
            CargarGlifo(isEnabled());
            boton_->setEnabled(isEnabled());
            contadorCaret_ = 0;
        } catch (...) {
            // A glyph that cannot be drawn leaves the former one.
        }
    }
    QLineEdit::changeEvent(e);
}

// ---- lookups

bool TCustomMqDBEditLookup::Operativo() const {
    // Lookups need a connected database and a SELECT. Without them the editor's search keys and
    // automatic completion do nothing.
    return dataBase_ && dataBase_->Connected() && !query_.SqlText().empty();
}

// Looks up texto with no window: it takes the user's SELECT apart by lines, adds a filter on the
// code, and loads the first row that matches. Success is reported through eleccion_. The SELECT
// must have its first column on the first line, and FROM, GROUP and ORDER each at the start of a
// line that holds the whole clause.
void TCustomMqDBEditLookup::CargarResultadoSinVentana(const QString& texto) {
    if (!dataBase_ || !dataBase_->Connected()) return;
    // Set only once the database is known to be connected, so ConfirmarCambios does not call a
    // code unknown when it could not be looked up.
    comprobado_ = true;
    // The query is rewritten in place, and SQL() reads its text from there. Both ways out must put
    // this copy back, or the next lookup would add its filter on top of this one.
    const std::string sqlOriginal = query_.SqlText();
    try {
        eleccion_ = false;
        query_.Close();
        query_.Database_ = dataBase_;
        query_.Transaction_ = dataBase_->DefaultTransaction;

        QStringList lineas = SQL();
        const QString primera = lineas.value(0);
        QString codigo;
        if (primera.contains(QLatin1String("SELECT "), Qt::CaseInsensitive)) {
            // Skips the 7 characters of "SELECT ", then cuts at the first comma and at AS: "SELECT
            // C.CODIGO AS COD, C.NOMBRE" leaves C.CODIGO. With no comma indexOf gives -1, for
            // which left returns the whole string.
            codigo = primera.mid(7);
            codigo = codigo.left(codigo.indexOf(','));
            const int as = codigo.indexOf(QLatin1String(" AS "), 0, Qt::CaseInsensitive);
            if (as >= 0) codigo = codigo.left(as);
            codigo = codigo.trimmed();
        }
        QString tabla;
        const int lineaFrom = PrimeraLineaCon(lineas, QStringLiteral("FROM "));
        if (lineaFrom >= 0) {
            const QString resto = lineas[lineaFrom].mid(5).trimmed();
            const int blanco = resto.indexOf(' ');
            // Takes the alias when there is one, since the company filter must qualify its column
            // with it: "FROM CLIENTES C" gives C, "FROM CLIENTES" gives CLIENTES.
            tabla = blanco >= 0 ? resto.mid(blanco) : resto;
        }
        const QString todo = lineas.join('\n');
        QString lineaGroup;
        // The GROUP and ORDER lines are lifted out and added again at the end, because the filter
        // has to stand before them. Their places are left as blank lines.
        if (todo.contains(QLatin1String("GROUP "), Qt::CaseInsensitive)) {
            const int i = PrimeraLineaCon(lineas, QStringLiteral("GROUP "));
            lineaGroup = lineas[i];
            lineas[i].clear();
        }
        // Without an order of its own the query is sorted by code, so a partial search completes
        // with the first matching code in that order.
        QString lineaOrder = QStringLiteral("ORDER BY ") + codigo;
        if (todo.contains(QLatin1String("ORDER "), Qt::CaseInsensitive)) {
            const int i = PrimeraLineaCon(lineas, QStringLiteral("ORDER "));
            lineaOrder = lineas[i];
            lineas[i].clear();
        }
        const bool filtrar = !EsFuncionAgregada(codigo);
        if (filtrar) {
            QString filtro = todo.contains(QLatin1String("WHERE")) ? QStringLiteral("AND")
                                                                   : QStringLiteral("WHERE");
            filtro += ' ' + TresAlternativas(codigo, "MQ_TEXTO");
            if (opciones_.Contains(TOpciones::Filtrar_por_Empresa))
                filtro += QStringLiteral(" AND %1.Empresa = :MQ_VALOR_GRUPO").arg(tabla.trimmed());
            else if (opciones_.Contains(TOpciones::Filtrar_por_Grupo_de_Empresas))
                filtro +=
                    QStringLiteral(" AND %1.GrupoEmpresas = :MQ_VALOR_GRUPO").arg(tabla.trimmed());
            lineas << filtro;
        }
        // SQL requires GROUP BY before ORDER BY; an absent GROUP line adds just an empty line.
        lineas << lineaGroup << lineaOrder;
        query_.SetSql(AAnsi(lineas.join('\n')));
        CopiarParametros(query_);
        if (filtrar) {
            // The pattern is a prefix even for an exact check: AB also brings ABC, and the loop
            // below decides which row counts. These parameters exist only when the filter was
            // added.
            query_.ParamByName("MQ_TEXTO").SetAsString(AAnsi(texto + '%'));
            // The database's UPPER leaves ñ, á... as they are: the pattern takes any character
            // there, and the row is chosen below ignoring case.
            query_.ParamByName("MQ_TEXTO_MAY")
                .SetAsString(mayusculas::PatronAmplio(AAnsi(texto + '%')));
            query_.ParamByName("MQ_TEXTO_MIN").SetAsString(AAnsi(texto.toLower() + '%'));
            // Present only when one of the two company options added its condition, hence Find and
            // the test.
            if (platform::db::Param* p = query_.GetParams().Find("MQ_VALOR_GRUPO"))
                p->SetAsInteger(ValorGrupoEmpresas);
        }
        query_.Open();

        bool encontrado = false;
        for (int fila = 0; fila < query_.RecordCount() && !encontrado; ++fila) {
            const auto& valor = query_.RowValue(fila, 0);
            if (platform::data::IsNull(valor)) continue;
            const QString v = DeAnsi(platform::data::ValueToString(valor));
            // Completion accepts a code that begins with the text; a check needs the whole code.
            // Ignoring case here makes ab find AB.
            encontrado = busquedaParcial_ ? v.startsWith(texto, Qt::CaseInsensitive)
                                          : v.compare(texto, Qt::CaseInsensitive) == 0;
            // RowValue counts rows from 0 and SetRecNo from 1. The query must stand on the match,
            // because CargarResultado copies its current row.
            if (encontrado) query_.SetRecNo(fila + 1);
        }
        // Before Close, while the row can still be read. Passing query_ itself also tells
        // CargarResultado not to call ConfirmarCambios, which may be the caller.
        if (encontrado) CargarResultado(query_);
        query_.Close();
        query_.SetSql(sqlOriginal);
        CopiarParametros(query_);
    } catch (const platform::Exception& e) {
        // A failed lookup accepts nothing, even if the error came after a row was loaded.
        eleccion_ = false;
        try {
            query_.Close();
        } catch (const platform::Exception&) {
            // The text is given back all the same.
        }
        query_.SetSql(sqlOriginal);
        Mensaje(QStringLiteral("Error al Cargar el DataSet Resultado \"Sin Ventana\":\n") +
                objectName() + '\n' + QString::fromStdString(e.what()));
    }
}

// Copies the current row of query into resultado_, which outlives the query's closing, and puts
// its first column in the editor. Used both for the editor's own query and for that of the search
// window. An empty or closed query, or an error on the way, leaves eleccion_ false.
void TCustomMqDBEditLookup::CargarResultado(platform::db::Query& query) {
    try {
        // A search window closed with its query shut gives no row.
        if (!query.Active() || query.IsEmpty()) {
            eleccion_ = false;
            return;
        }
        // The definitions are replaced while the data set is closed, so that Open builds its
        // fields from the new ones.
        resultado_.Close();
        resultado_.FieldDefs() = query.FieldDefs();
        for (auto& def : resultado_.FieldDefs())
            if (def.size > kTamanoMaximoCampo) def.size = kTamanoMaximoCampo;
        try {
            resultado_.Open();
        } catch (const platform::Exception& e) {
            Mensaje(QString::fromStdString(e.what()));
        }
        resultado_.Edit();
        // Fields are paired by name; one the query does not have stays without a value.
        for (auto& campo : resultado_.Fields())
            if (Field* origen = query.FindField(campo->FieldName()))
                campo->SetValue(origen->AsValue());
        resultado_.Post();

        const QString codigo = DeAnsi(resultado_.FieldByIndex(0).AsString());
        {
            Bandera aplicando(aplicando_);
            if (Enlazado()) {
                enlace_->Editar();
                // A bound editor shows the new code only if its data set accepted the edit, so it
                // does not display a value that could not be saved.
                if (enlace_->Editando()) setText(codigo);
            } else {
                setText(codigo);
            }
        }
        // Set after the text, since the flag describes the text now in the editor.
        eleccion_ = true;
        desconocido_ = false;
        // A row from the search window still has to be published. For query_ the lookup returns to
        // ConfirmarCambios or Autocompletar, which go on by themselves; calling it here would
        // close the query under the lookup.
        if (&query != &query_) ConfirmarCambios();
    } catch (const platform::Exception&) {
        eleccion_ = false;
    }
}

// Settles the present text: looks it up unless a row is already accepted, writes the field, shows
// the name and tells the handlers. Leaving the editor, ComprobarTexto and the search window all
// end here.
void TCustomMqDBEditLookup::ConfirmarCambios() {
    try {
        // An accepted row counts as checked. Otherwise this starts false, and the lookup raises it
        // only if it could ask the database.
        comprobado_ = eleccion_;
        if (!eleccion_) CargarResultadoSinVentana(text());
        Field* campo = Enlazado() ? enlace_->Campo() : nullptr;
        // The text is written whether or not a row was found, but only into a writable field whose
        // data set is already in edit or insert.
        if (campo && enlace_->Editando() && !campo->ReadOnly) {
            enlace_->modificado = true;
            enlace_->ActualizarRegistro();
        }
        if (eleccion_) {
            // Needs resultado_ open, so it comes before the closing below.
            MostrarNombre();
        } else if (comprobado_ && !text().isEmpty()) {
            // Never a code beside the name of the row it replaced.
            desconocido_ = true;
            // The label is emptied before the handler runs, so OnCodigoDesconocido does not find
            // the former name.
            if (visor_) visor_->clear();
            if (OnCodigoDesconocido) OnCodigoDesconocido(this);
        }
        // An unbound editor always reports an accepted row; a bound one only when its field exists
        // and can be written.
        if (eleccion_ && OnConfirmarCambios && (!Enlazado() || (campo && !campo->ReadOnly)))
            OnConfirmarCambios(this);
        // Closed after OnConfirmarCambios, which can thus still read the row. eleccion_ stays set,
        // so the same text is not looked up again.
        if (resultado_.Active()) resultado_.Close();
        if (query_.Active()) query_.Close();
    } catch (const platform::Exception& e) {
        Mensaje("Error en ConfirmarCambios", e);
    }
}

// An empty text passes, and so does one already accepted. A code known to be missing fails at
// once, without repeating the query or the OnCodigoDesconocido call. False also covers a text that
// could not be looked up.
bool TCustomMqDBEditLookup::ComprobarTexto() {
    if (text().isEmpty() || eleccion_) return true;
    if (!desconocido_) ConfirmarCambios();
    return eleccion_;
}

void TCustomMqDBEditLookup::SetVisorNombre(QLabel* visor) {
    visor_ = visor;
    // A name taken from the database is shown literally, even when it contains something that
    // looks like markup.
    if (visor_) visor_->setTextFormat(Qt::PlainText);
}

void TCustomMqDBEditLookup::MostrarNombre() {
    if (!visor_ || !resultado_.Active()) return;
    // Without CampoNombre the second column is the name; a SELECT of a single column clears the
    // label.
    Field* f = CampoNombre.empty()
                   ? (resultado_.FieldCount() > 1 ? &resultado_.FieldByIndex(1) : nullptr)
                   : resultado_.FindField(CampoNombre);
    visor_->setText(f ? DeAnsi(f->AsString()) : QString());
}

// Completes the typed text with the first code that begins with it and selects the added part, so
// the next key replaces it. Typing A where ABC exists moves contadorCaret_ from 0 to 1, shows ABC
// and selects the last two letters.
void TCustomMqDBEditLookup::Autocompletar() {
    busquedaParcial_ = true;
    // Saved first, because a successful lookup replaces the editor's text with the full code.
    const QString tecleado = text();
    ++contadorCaret_;
    CargarResultadoSinVentana(tecleado);
    if (eleccion_ && resultado_.Active()) {
        const QString completo = DeAnsi(resultado_.FieldByIndex(0).AsString());
        setText(tecleado + completo.mid(contadorCaret_));
        setSelection(contadorCaret_, static_cast<int>(text().length()) - contadorCaret_);
        // The completion is only a proposal and must be checked on leaving. Clearing by hand is
        // needed because setText emits nothing when the text is already the full code.
        eleccion_ = false;
    }
    busquedaParcial_ = false;
}

// Runs the modal search window with the editor's settings and its present text. modo is handed on
// as given: 0 for F2 and the button, 1 for F4, 2 for F5.
void TCustomMqDBEditLookup::AbrirVentanaBusqueda(int modo) {
    if (isReadOnly()) return;
    auto scan = std::make_unique<TmqScan>();
    scan->PrepararScan(
        opciones_.Contains(TOpciones::Es_Compras),
        opciones_.Contains(TOpciones::Es_Tabla_Articulos),
        opciones_.Contains(TOpciones::Es_Tabla_Clientes),
        opciones_.Contains(TOpciones::Incluir_Valores_Repetidos),
        opciones_.Contains(TOpciones::Filtrar_por_Empresa),
        opciones_.Contains(TOpciones::Filtrar_por_Grupo_de_Empresas), ValorGrupoEmpresas, modo,
        SQL(), formatoCampos_, origenFormatoCampos_, text(), Caption_Ventana, dataBase_,
        *parametros_, Ventana_Scan_Grande, Funcionamiento_Grande, Control_En_Rejilla,
        Contar_Registros_Seleccion, opciones_.Contains(TOpciones::Usar_Datos_Auxiliares),
        Datos_Auxiliares.CodigoTarifaVentas(), Datos_Auxiliares.NombreTarifaVentas(),
        Datos_Auxiliares.CodigoTarifaCliente(), Datos_Auxiliares.NombreTarifaCliente(),
        Datos_Auxiliares.CodigoAlmacen(), Datos_Auxiliares.NombreAlmacen());
    if (OnBotonF6Click) scan->OnBotonF6Click = OnBotonF6Click;
    try {
        // The chosen row is read from the window's own query, so this must happen while scan
        // exists and before that query is closed.
        if (scan->exec() == QDialog::Accepted) CargarResultado(scan->mqQueryScan);
    } catch (...) {
        scan->mqQueryScan.Close();
        throw;
    }
    scan->mqQueryScan.Close();
}

// ---- keys, focus and the button

void TCustomMqDBEditLookup::keyPressEvent(QKeyEvent* e) {
    // Search keys act only while Operativo holds; in other cases the keys go straight to OnKeyDown
    // and the edit.
    const int tecla = e->key();
    const bool enter = tecla == Qt::Key_Return || tecla == Qt::Key_Enter;
    if (Operativo()) {
        if (enter) {
            // The code is checked before the focus moves on. The result is not used: an unknown
            // code does not hold the user here.
            ComprobarTexto();
            QWidget* destino = parentWidget() ? parentWidget() : this;
            // The Tab is queued and not sent, so this handler and OnKeyDown finish with the Enter
            // before the focus moves. The event queue deletes the event.
            QCoreApplication::postEvent(
                destino, new QKeyEvent(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier));
        } else if (tecla == Qt::Key_Escape || tecla == Qt::Key_Up || tecla == Qt::Key_Down) {
            // The cursor stays in the field, so what is typed next lands in it; a grid the
            // editor works in gets the key to move its rows.
            if (Control_En_Rejilla && parentWidget())
                QCoreApplication::postEvent(parentWidget(),
                                            new QKeyEvent(QEvent::KeyPress, tecla, e->modifiers()));
            // Returns before OnKeyDown, so in this state the handler is not told of Escape, Up or
            // Down.
            e->accept();
            boton_->update();
            return;
        } else if (tecla == Qt::Key_F2) {
            AbrirVentanaBusqueda(0);
        } else if (tecla == Qt::Key_F4) {
            AbrirVentanaBusqueda(1);
        } else if (tecla == Qt::Key_F5) {
            AbrirVentanaBusqueda(2);
        }
    }
    // A handler can set this to 0 to keep the key from the edit. Any other value changes nothing,
    // since the original event is what gets passed on.
    int clave = tecla;
    if (OnKeyDown && tecla != Qt::Key_Tab && tecla != Qt::Key_Backtab)
        OnKeyDown(this, clave, e->modifiers());
    // Enter never reaches the edit nor a default button of the window.
    if (enter)
        e->accept();
    else if (clave != 0)
        QLineEdit::keyPressEvent(e);
    boton_->update();
}

void TCustomMqDBEditLookup::keyReleaseEvent(QKeyEvent* e) {
    QLineEdit::keyReleaseEvent(e);
    const int tecla = e->key();
    // Deleting only brings the count back to the cursor. Completing here would put back at once
    // what the user has just erased.
    if (tecla == Qt::Key_Backspace || tecla == Qt::Key_Delete) {
        contadorCaret_ = cursorPosition();
    } else if (AutoScan && Operativo()) {
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter)
            Salida();
        else if (tecla < Qt::Key_F1 || tecla > Qt::Key_F12)
            Autocompletar();
    }
}

// The focus leaving for another window (the modal search window, a message box) and coming
// back is not leaving the editor: it stays entered until the focus moves inside its window.
static bool CambioDeVentana(const QFocusEvent* e) {
    return e->reason() == Qt::ActiveWindowFocusReason || e->reason() == Qt::PopupFocusReason;
}

void TCustomMqDBEditLookup::focusInEvent(QFocusEvent* e) {
    QLineEdit::focusInEvent(e);
    // Guards against a second Entrada during one stay, which would save the red palette as the
    // original and forget an accepted row.
    if (!dentro_) {
        dentro_ = true;
        Entrada();
    }
}

void TCustomMqDBEditLookup::focusOutEvent(QFocusEvent* e) {
    QLineEdit::focusOutEvent(e);
    if (dentro_ && !CambioDeVentana(e)) {
        dentro_ = false;
        Salida();
    }
}

void TCustomMqDBEditLookup::Entrada() {
    contadorCaret_ = static_cast<int>(text().length());
    // Each visit starts unchecked, so a code that was there before is looked up on leaving even if
    // the user did not touch it.
    eleccion_ = false;
    desconocido_ = false;
    editado_ = false;
    boton_->update();
    if (etiqueta_) {
        for (auto& et : etiquetas_) {
            if (!et.label) continue;
            // Saved before the highlight is applied, for Salida to restore.
            et.paleta = et.label->palette();
            et.fuente = et.label->font();
            // The disabled look is left alone.
            QPalette p = et.paleta;
            p.setColor(QPalette::Active, QPalette::WindowText, Qt::red);
            p.setColor(QPalette::Inactive, QPalette::WindowText, Qt::red);
            et.label->setPalette(p);
            QFont f = et.label->font();
            f.setBold(true);
            et.label->setFont(f);
        }
    }
    if (OnEnter) OnEnter(this);
}

void TCustomMqDBEditLookup::Salida() {
    contadorCaret_ = 0;
    if (etiqueta_) {
        for (auto& et : etiquetas_) {
            if (!et.label) continue;
            et.label->setPalette(et.paleta);
            et.label->setFont(et.fuente);
        }
    }
    // Skips the lookup when this text was already settled, for instance by Enter or the search
    // window.
    if (!eleccion_ && !desconocido_ && !text().isEmpty())
        ConfirmarCambios();
    else if (text().isEmpty() && editado_ && visor_)
        visor_->clear();
    editado_ = false;
    // Comes last, so the handler finds the field, the name and the labels up to date.
    if (OnExit) OnExit(this);
}

void TCustomMqDBEditLookup::BotonClick() {
    try {
        // The button takes no focus itself. Entering the editor must come before the search,
        // because Entrada clears eleccion_ and would forget the row just chosen.
        if (!hasFocus()) setFocus(Qt::MouseFocusReason);
        if (Operativo()) AbrirVentanaBusqueda(0);
        // Called even when no search is possible, so a button without a SELECT can serve another
        // purpose.
        if (OnButtonClick) OnButtonClick(boton_);
        setFocus(Qt::MouseFocusReason);
        boton_->update();
    } catch (const std::exception&) {
        // A failed search leaves the editor as it was.
    }
}
