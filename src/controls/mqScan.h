#pragma once

#include <QDialog>
#include <QString>
#include <QStringList>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "components/mqIBQuery.h"
#include "platform/data/DataSet.h"
#include "platform/db/Params.h"

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QToolButton;
class TmqDBGrid;
struct TmqCeldaRejilla;

namespace platform::db {
class Database;
}

using TOnF6BotonEventoScan = std::function<void(QObject* Sender, const QString& Codigo)>;

// The search window's queries. The database matches letter case only for a to z, so a search
// text with other letters asks it for a wider set of rows: the ones whose field does not match
// PatronFiltro ignoring letter case are left out here, as the rows arrive.
class TmqQueryScan : public TmqIBQuery {
  public:
    using TmqIBQuery::TmqIBQuery;
    // The field tested: by name when one is given, else by index; none when neither is found.
    int CampoFiltro = -1;
    std::string NombreCampoFiltro;
    std::string PatronFiltro;  // LIKE pattern, Windows-1252 bytes

  protected:
    void InternalOpen() override;
};

// Modal search window of the lookup editor: lists the rows of the editor's lookup SQL whose
// code (mode 0) or name (modes 1 and 2) matches a search text, and leaves the chosen row current
// in mqQueryScan when it closes with QDialog::Accepted.
class TmqScan : public QDialog {
    Q_OBJECT
  public:
    explicit TmqScan(QWidget* parent = nullptr);
    ~TmqScan() override;

    void PrepararScan(bool Es_Compras, bool Es_Tabla_Articulos, bool Es_Tabla_Clientes,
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
                      const QString& CodigoAlmacen, const QString& NombreAlmacen);

    void EjecutarBusqueda();
    void CambiarModo(int modo);

    TOnF6BotonEventoScan OnBotonF6Click;

    // Declared before the controls' use in the destructor: the grid is detached first.
    platform::data::DataSource dsScan;
    TmqQueryScan mqQueryScan;
    TmqQueryScan mqQueryScanCount;

    QFrame* PanelSuperior;
    QLabel* LabelCadena;
    QLineEdit* wwIncrementalSearchScan;
    QToolButton* SBF2;
    QToolButton* SBF4;
    QToolButton* SBF5;
    QLabel* LabelF2;
    QLabel* LabelF4;
    QLabel* LabelF5;
    QFrame* BevelOtrasBusquedas;
    QLabel* LabelOtrasBusquedas;
    QComboBox* ComboBoxOtrasBusquedas;
    QCheckBox* CheckBoxDescatalogados;
    QCheckBox* chkDesactivarAutoscan;
    QGroupBox* RGTarifaVentas;
    QLabel* LabelAlmacenStock;
    QFrame* PanelCentral;
    TmqDBGrid* mqDBGridScan;
    QFrame* PanelInferior;
    QLabel* StaticTextNumeroRegistros;
    QPushButton* BotonF6;
    QLabel* LabelComodin;
    QPushButton* BitBtnAceptar;
    QPushButton* BitBtnCancelar;

    // State, readable for the editor and for checks.
    int Modo() const { return modo_; }
    const QString& TextoBusqueda() const { return textoBusqueda_; }
    const QString& TextoPendiente() const { return textoPendiente_; }
    const QString& ColumnaCodigo() const { return columnaCodigo_; }
    const QString& ColumnaNombre() const { return columnaNombre_; }
    const QString& ColumnaResaltada() const { return columnaResaltada_; }
    const QString& CampoBusqueda() const { return campoBusqueda_; }
    const QString& NombreTabla() const { return nombreTabla_; }
    const QString& ReferenciaTabla() const { return referenciaTabla_; }
    const QStringList& ListaColumnas() const { return columnas_; }
    int TotalAnchos() const { return totalAnchos_; }
    // Tariff item chosen: 0 default, 1 client.
    int TarifaElegida() const;
    platform::db::Params& Parametros() { return parametros_; }
    bool AutoBusqueda() const { return autoBusqueda_; }

    // Text of the error dialog; the search query is closed after it is shown.
    void ErrorScan(const QString& texto);

    // The first show sizes the window and runs the first search before Qt centres it.
    void setVisible(bool visible) override;

  protected:
    bool eventFilter(QObject* objeto, QEvent* evento) override;

  private:
    static QString NombreLegible(const QString& tabla);
    void CrearPanelSuperior();
    void CrearTarifas();
    void CrearPanelCentral();
    void CrearPanelInferior();
    void Conectar();
    void LeerFormatoCampos(const QStringList& FormatoCampos,
                           const QStringList& OrigenFormatoCampos);
    void PrepararConsultas(const QStringList& SQL, platform::db::Database* DataBase,
                           platform::db::Params& ParametrosSQL);
    void LeerTabla();
    void LeerColumnaCodigo();
    void LeerColumnaNombre();
    void ColocarControles(bool Ventana_Scan_Grande, bool Funcionamiento_Grande);
    void MostrarDatosAuxiliares(bool Usar_Datos_Auxiliares, const QString& CodigoTarifaVentas,
                                const QString& NombreTarifaVentas,
                                const QString& CodigoTarifaCliente,
                                const QString& NombreTarifaCliente, const QString& CodigoAlmacen,
                                const QString& NombreAlmacen);
    void FormShow();
    void FormKeyDown(QKeyEvent* e);
    void SBF2Click();
    void SBF4Click();
    void SBF5Click();
    void ComboBoxOtrasBusquedasChange(int indice);
    void wwIncrementalSearchScanChange(const QString& texto);
    void wwIncrementalSearchScanEdited(const QString& texto);
    void chkDesactivarAutoscanClick(bool marcado);
    void RGTarifaVentasClick();
    void BotonF6Click();
    void mqDBGridScanDblClick();
    // Accepts the current row, once the list answers the text in the search box.
    void BitBtnAceptarClick();
    void AplicarModo();
    void ConstruirSentencias();
    void PosicionarRejilla(const QString& texto);
    void PrepararCampos();

    bool es_Compras_ = false, es_Tabla_Articulos_ = false, es_Tabla_Clientes_ = false;
    bool incluir_Valores_Repetidos_ = false, filtrar_por_Empresa_ = false;
    bool filtrar_por_Grupo_ = false, ventana_Grande_ = false, funcionamiento_Grande_ = false;
    bool contar_Registros_ = true, usar_Datos_Auxiliares_ = false;
    int32_t valorGrupoEmpresas_ = 0;
    QString captionVentana_;
    QString codigoTarifaVentas_, codigoTarifaCliente_;

    int modo_ = 0;
    QString textoBusqueda_, textoPendiente_;
    // The text the open list was searched with.
    std::optional<QString> textoBuscado_;
    QString columnaCodigo_, columnaNombre_, columnaResaltada_, campoBusqueda_;
    // Field of the name column when another search chose it; empty: the lookup's second column.
    QString campoNombre_;
    QString nombreTabla_, referenciaTabla_;
    QStringList lineasBase_;
    QString lineaOrder_, lineaGroup_;
    QStringList columnas_, columnasBusqueda_;
    bool usaOrigen_ = false;
    int totalAnchos_ = 0;
    platform::db::Params parametros_;
    bool mostrando_ = false;
    bool mostrado_ = false;
    bool autoBusqueda_ = false;
    bool cambiandoCaja_ = false;

    QButtonGroup* grupoTarifas_;
    QRadioButton* radioDefecto_;
    QRadioButton* radioCliente_;
};
