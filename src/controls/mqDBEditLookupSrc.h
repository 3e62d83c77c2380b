#pragma once

#include <QFont>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPointer>
#include <QStringList>
#include <functional>
#include <initializer_list>
#include <memory>
#include <string>

#include "components/mqRxMemoryData.h"
#include "controls/mqScan.h"
#include "platform/data/DataSet.h"
#include "platform/db/Params.h"
#include "platform/db/Query.h"

class QToolButton;

namespace platform::db {
class Database;
}

enum class TOpciones {
    Filtrar_por_Grupo_de_Empresas,
    Filtrar_por_Empresa,
    Incluir_Valores_Repetidos,
    Es_Compras,
    Es_Tabla_Articulos,
    Es_Tabla_Clientes,
    Usar_Datos_Auxiliares,
};

// A set of search options.
class TConjuntoOpciones {
  public:
    TConjuntoOpciones() = default;
    TConjuntoOpciones(std::initializer_list<TOpciones> opciones) {
        for (TOpciones o : opciones) Include(o);
    }
    bool Contains(TOpciones o) const { return bits_ & Bit(o); }
    void Include(TOpciones o) { bits_ |= Bit(o); }
    void Exclude(TOpciones o) { bits_ &= ~Bit(o); }
    bool Empty() const { return bits_ == 0; }
    bool operator==(const TConjuntoOpciones&) const = default;

  private:
    static unsigned Bit(TOpciones o) { return 1u << static_cast<unsigned>(o); }
    unsigned bits_ = 0;
};

enum TSide { sbLeft, sbRight };

// Tariff and warehouse texts handed to the search window.
class TDatosAuxiliares {
  public:
    const QString& CodigoTarifaVentas() const { return codigoTarifaVentas_; }
    const QString& NombreTarifaVentas() const { return nombreTarifaVentas_; }
    const QString& CodigoTarifaCliente() const { return codigoTarifaCliente_; }
    const QString& NombreTarifaCliente() const { return nombreTarifaCliente_; }
    const QString& CodigoAlmacen() const { return codigoAlmacen_; }
    const QString& NombreAlmacen() const { return nombreAlmacen_; }
    void SetCodigoTarifaVentas(const QString& v) { Cambiar(codigoTarifaVentas_, v); }
    void SetNombreTarifaVentas(const QString& v) { Cambiar(nombreTarifaVentas_, v); }
    void SetCodigoTarifaCliente(const QString& v) { Cambiar(codigoTarifaCliente_, v); }
    void SetNombreTarifaCliente(const QString& v) { Cambiar(nombreTarifaCliente_, v); }
    void SetCodigoAlmacen(const QString& v) { Cambiar(codigoAlmacen_, v); }
    void SetNombreAlmacen(const QString& v) { Cambiar(nombreAlmacen_, v); }

  private:
    static void Cambiar(QString& campo, const QString& v) {
        if (campo != v) campo = v;
    }
    QString codigoTarifaVentas_, nombreTarifaVentas_, codigoTarifaCliente_, nombreTarifaCliente_,
        codigoAlmacen_, nombreAlmacen_;
};

// Edit-frame settings of the windows that set them; the editor keeps them and draws its usual
// frame.
struct TwwEditFrame {
    bool Enabled = false;
    bool Transparent = false;
    bool FocusBorders = true;
};

using TNotifyEvent = std::function<void(QObject* Sender)>;
using TOnButtonClick = std::function<void(QObject* Sender)>;
using TKeyEvent = std::function<void(QObject* Sender, int& Key, Qt::KeyboardModifiers Shift)>;

// One-line editor of a code checked against a lookup query, with a button that opens the
// search window. Texts inside are UTF-8 QStrings; the SQL and the values sent to the database
// are Windows-1252 bytes.
class TCustomMqDBEditLookup : public QLineEdit {
    Q_OBJECT
  public:
    // The lookup query is named "Q_" followed by the name given here.
    explicit TCustomMqDBEditLookup(QWidget* parent = nullptr, const QString& name = {});
    ~TCustomMqDBEditLookup() override;

    platform::db::Database* DataBase() const { return dataBase_; }
    void SetDataBase(platform::db::Database* db) { dataBase_ = db; }

    // The lookup SELECT, one clause per line; it is the lookup query's own text.
    QStringList SQL() const;
    void SetSQL(const QStringList& lineas);
    platform::db::Params& ParametrosSQL() const { return *parametros_; }
    // The editor uses the given list from now on; it must outlive the editor.
    void SetParametrosSQL(platform::db::Params* parametros);
    const QStringList& FormatoCampos() const { return formatoCampos_; }
    void SetFormatoCampos(const QStringList& lineas);
    const QStringList& OrigenFormatoCampos() const { return origenFormatoCampos_; }
    void SetOrigenFormatoCampos(const QStringList& lineas);
    TConjuntoOpciones OpcionesBusqueda() const { return opciones_; }
    void SetOpcionesBusqueda(TConjuntoOpciones opciones);

    int32_t ValorGrupoEmpresas = 0;
    bool AutoScan = false;
    bool Contar_Registros_Seleccion = true;
    bool Ventana_Scan_Grande = true;
    bool Funcionamiento_Grande = false;
    bool Control_En_Rejilla = false;
    QString Caption_Ventana;
    TDatosAuxiliares Datos_Auxiliares;
    TwwEditFrame Frame;

    TmqRxMemoryData& DataSetResultado() { return resultado_; }
    // The query that checks typed codes.
    platform::db::Query& QueryLookup() { return query_; }

    bool Etiqueta() const { return etiqueta_; }
    void SetEtiqueta(bool v) { etiqueta_ = v; }
    QLabel* Etiqueta1() const { return etiquetas_[0].label; }
    QLabel* Etiqueta2() const { return etiquetas_[1].label; }
    void SetEtiqueta1(QLabel* l) { EnlazarEtiqueta(0, l); }
    void SetEtiqueta2(QLabel* l) { EnlazarEtiqueta(1, l); }

    platform::data::DataSource* DataSource() const;
    void SetDataSource(platform::data::DataSource* ds);
    const std::string& DataField() const;
    void SetDataField(const std::string& campo);

    QToolButton* Button() const { return boton_; }
    QString TextButton() const;
    void SetTextButton(const QString& texto);
    int WidthButton() const { return anchoBoton_; }
    void SetWidthButton(int ancho);
    QPixmap ImageButton() const { return imagen_; }
    void SetImageButton(const QPixmap& imagen);
    bool FlatButton() const { return plano_; }
    void SetFlatButton(bool v);
    bool TransparentButton() const { return transparente_; }
    void SetTransparentButton(bool v);
    bool VisibleButton() const { return visibleBoton_; }
    void SetVisibleButton(bool v);
    QFont FontButton() const;
    void SetFontButton(const QFont& f);
    TSide Side() const { return lado_; }
    void SetSide(TSide lado);
    Qt::AlignmentFlag Alignment() const { return alineacion_; }
    void SetAlignment(Qt::AlignmentFlag a);

    // Name display beside the editor: an accepted code shows there the field CampoNombre of its
    // row (empty: the lookup's second column), and a code that matches no row, or a text the
    // user empties, clears it. Its texts are shown literally.
    void SetVisorNombre(QLabel* visor);
    QLabel* VisorNombre() const { return visor_; }
    std::string CampoNombre;

    // Checks the text now, as leaving the editor does (for a command that acts on the code
    // while the editor still has the focus). False when the text is a code that matches no row;
    // true when it is empty or accepted, now or earlier and not edited since.
    bool ComprobarTexto();

    TOnButtonClick OnButtonClick;
    TNotifyEvent OnConfirmarCambios;
    // A check of a typed code found no row (the text stays as typed).
    TNotifyEvent OnCodigoDesconocido;
    TOnF6BotonEventoScan OnBotonF6Click;
    TNotifyEvent OnEnter;
    TNotifyEvent OnExit;
    TKeyEvent OnKeyDown;

    // Checks a code without the search window; a row found is applied.
    void CargarResultadoSinVentana(const QString& texto);
    // Applies the current row of a query: the lookup query's or the search window's.
    void CargarResultado(platform::db::Query& query);
    void ConfirmarCambios();
    void Autocompletar();
    // Mode 0 by code, 1 by name, 2 scan of the name.
    void AbrirVentanaBusqueda(int modo);

  protected:
    void keyPressEvent(QKeyEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void resizeEvent(QResizeEvent* e) override;
    void changeEvent(QEvent* e) override;

  private:
    class Enlace;
    struct EtiquetaEnlazada {
        QPointer<QLabel> label;
        QPalette paleta;
        QFont fuente;
    };

    bool Operativo() const;
    bool Enlazado() const;
    void Entrada();
    void Salida();
    void BotonClick();
    void ColocarBoton();
    void AjustarMargenes();
    void CargarGlifo(bool encendido);
    void CopiarParametros(platform::db::Query& q) const;
    void EnlazarEtiqueta(int i, QLabel* l);
    void EtiquetaDestruida();
    void MostrarCampo();
    void MostrarNombre();
    friend class Enlace;

    platform::db::Database* dataBase_ = nullptr;
    platform::db::Query query_;
    TmqRxMemoryData resultado_;
    platform::db::Params parametrosPropios_;
    platform::db::Params* parametros_ = &parametrosPropios_;
    QStringList formatoCampos_, origenFormatoCampos_;
    TConjuntoOpciones opciones_;
    std::unique_ptr<Enlace> enlace_;

    QToolButton* boton_ = nullptr;
    int anchoBoton_ = 16;
    QPixmap imagen_;
    bool plano_ = false;
    bool transparente_ = false;
    bool visibleBoton_ = true;
    TSide lado_ = sbRight;
    Qt::AlignmentFlag alineacion_ = Qt::AlignLeft;

    bool etiqueta_ = false;
    EtiquetaEnlazada etiquetas_[2];

    QPointer<QLabel> visor_;

    bool eleccion_ = false;         // a row was applied and the text not edited since
    bool comprobado_ = false;       // the last check of a typed text ran (connected database)
    bool desconocido_ = false;      // the text was checked and matches no row
    bool editado_ = false;          // the user edited the text since entering the editor
    bool aplicando_ = false;        // the editor is setting its text from an accepted row
    int contadorCaret_ = 0;         // typed characters, for AutoScan
    bool busquedaParcial_ = false;  // locate by prefix while auto-completing
    bool dentro_ = false;           // entered and not yet left
};

class TmqDBEditLookup : public TCustomMqDBEditLookup {
    Q_OBJECT
  public:
    using TCustomMqDBEditLookup::TCustomMqDBEditLookup;
};
