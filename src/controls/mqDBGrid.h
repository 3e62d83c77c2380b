#pragma once

#include <QColor>
#include <QFont>
#include <QStyle>
#include <QTableView>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/data/DataSet.h"

class QPainter;
class TmqDBGrid;
class TPieRejilla;
class TModeloRejilla;

// One column of the grid's column list.
struct TmqColumna {
    std::string Campo;  // field name
    int Ancho = 10;     // display width in characters
    QString Titulo;     // '~' or a line feed splits it into title lines
    bool SoloLectura = false;
    // Pixels the user chose by dragging the title's edge, or read from the layout file; 0: the
    // grid sizes the column to its title and contents.
    int AnchoUsuario = 0;
    // Check-box column: the field's text equal to ValorMarcado is shown checked.
    bool Casilla = false;
    QString ValorMarcado = QStringLiteral("1");
    QString ValorDesmarcado = QStringLiteral("0");
    QString Pie;  // footer text, set by OnUpdateFooter
};

// What OnCalcCellColors knows about the cell being painted. The row is any row of the data
// set, not necessarily the current record: read its values through Valor.
struct TmqCeldaRejilla {
    platform::data::DataSet* DataSet = nullptr;
    platform::data::Field* Campo = nullptr;  // the cell's field
    int Fila = 0;                            // 0-based row of the data set
    int Columna = 0;                         // data column index
    bool Actual = false;                     // current row and current column
    bool FilaActual = false;                 // current row
    bool Foco = false;                       // the grid has the focus
    platform::data::Value Valor(const std::string& campo) const;
};

using TmqCalcCellColorsEvent = std::function<void(TmqDBGrid& grid, const TmqCeldaRejilla& celda,
                                                  QFont& fuente, QColor& texto, QColor& fondo)>;
using TmqGridEvent = std::function<void(TmqDBGrid& grid)>;
// The tooltip of a cell; empty: none.
using TmqCellHintEvent = std::function<QString(TmqDBGrid& grid, const TmqCeldaRejilla& celda)>;
// Raised for every data cell drawn, after it is drawn.
using TmqDrawColumnCellEvent =
    std::function<void(TmqDBGrid& grid, QPainter& painter, const QRect& rect, int dataCol,
                       const TmqColumna& columna, QStyle::State state)>;
// Setting key to 0 drops the key.
using TmqKeyDownEvent = std::function<void(TmqDBGrid& grid, int& key, Qt::KeyboardModifiers)>;

// Data grid of the component library: a table view over a data source. Rows and the current
// record follow the data set; the column list (SetColumnas or SetSelected) picks the fields.
// A fixed indicator column marks the current row; the footer row below the rows shows texts the
// window puts there from OnUpdateFooter.
// Column widths: every column shows its title, its footer and the figures of its first rows
// whole (the grid scrolls when they do not fit); then, as far as the grid's width allows, the
// other texts of its first rows whole; then its designed width (Ancho characters); width left
// over is shared among the columns. A width the user drags is kept as it is.
// The data source must outlive the grid or be detached (SetDataSource(nullptr)) first.
class TmqDBGrid : public QTableView {
    Q_OBJECT
  public:
    explicit TmqDBGrid(QWidget* parent = nullptr);
    ~TmqDBGrid() override;

    void SetDataSource(platform::data::DataSource* ds);
    platform::data::DataSource* GetDataSource() const { return dataSource_; }
    platform::data::DataSet* DataSet() const;

    // Column list. Empty: one column per visible field of the data set.
    void SetColumnas(std::vector<TmqColumna> columnas);
    const std::vector<TmqColumna>& Columnas() const { return columnas_; }
    // The same as lines "FIELD<tab>WIDTH<tab>TITLE[<tab>T|F]".
    void SetSelected(const QStringList& lineas);
    QStringList Selected() const;
    TmqColumna* ColumnByName(const std::string& campo);
    int ColumnaActual() const;
    void SetColumnaActual(int columna);
    // Field of the current column, or null.
    platform::data::Field* CampoActual() const;

    // Footer.
    void SetFooterValue(const std::string& campo, const QString& texto);
    QString FooterValue(const std::string& campo) const;
    // Asks the window for the footer texts (OnUpdateFooter) and repaints the footer.
    void UpdateFooter();
    void SetShowFooter(bool mostrar);
    bool ShowFooter() const { return showFooter_; }
    void SetFooterHeight(int alto);
    int FooterHeight() const { return footerHeight_; }
    QColor FooterColor{239, 235, 222};
    QColor FooterCellColor{Qt::white};

    // Titles.
    void SetTitleColor(const QColor& color);
    QColor TitleColor() const { return titleColor_; }
    void SetTitleLines(int lineas);
    int TitleLines() const { return titleLines_; }
    void SetTitleFont(const QFont& fuente);
    // Row height in per cent of the text height.
    void SetRowHeightPercent(int porcentaje);

    void SetReadOnly(bool soloLectura);
    bool ReadOnly() const { return readOnly_; }
    void SetRowSelect(bool filas);
    // Amounts (float and fixed-point fields) are shown with this many decimals, grouped by
    // thousands with the user's separators; where a field's own format leaves a zero blank it
    // stays blank. Negative (the default): each field's DisplayFormat.
    void SetDecimales(int decimales);
    int Decimales() const { return decimales_; }

    bool EnterToTab = true;
    // Tab and Shift+Tab leave the grid for the next or previous control; Ctrl+Tab and
    // Ctrl+Shift+Tab then move between the cells as Tab does with EnterToTab.
    bool TabSaleDeRejilla = false;
    bool MoveByRow = true;
    bool GuardarColumnas = true;
    bool FiltrarRejillas = true;
    bool EditCalculated = true;
    // Section of "Rejillas.ini"; empty: the window's name followed by the grid's.
    QString IniSection;
    // Folder of the layout file; empty: the user's configuration folder.
    QString CarpetaRejillas;
    QString RutaRejillas() const;
    QString SeccionRejillas() const;

    TmqCalcCellColorsEvent OnCalcCellColors;
    TmqCellHintEvent OnCellHint;
    TmqGridEvent OnUpdateFooter;
    TmqDrawColumnCellEvent OnDrawColumnCell;
    TmqKeyDownEvent OnKeyDown;

    // Layout file routines, run on entering and leaving the grid when GuardarColumnas is set.
    void CargarColumnas();
    void SalvarColumnas();

  protected:
    bool event(QEvent* e) override;
    bool viewportEvent(QEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void focusInEvent(QFocusEvent* e) override;
    void focusOutEvent(QFocusEvent* e) override;
    void updateGeometries() override;
    void currentChanged(const QModelIndex& actual, const QModelIndex& anterior) override;
    bool eventFilter(QObject* watched, QEvent* event) override;
    void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;

  private:
    friend class TModeloRejilla;
    friend class TPieRejilla;
    friend class TDelegadoRejilla;
    void AplicarTitulos();
    // Sizes the columns to the viewport's width (see the class comment).
    void Repartir();
    // Widens the measured contents with rows [desde, hasta) of the data set.
    void MedirFilas(int desde, int hasta);
    int AnchoDiseno(const TmqColumna& c) const;
    int AnchoTitulo(const TmqColumna& c) const;
    int AnchoMaximo() const;
    bool EsColumnaNumerica(int columna) const;
    bool EsColumnaFecha(int columna) const;
    // Columns designed this narrow (in characters) hold codes: never cut.
    static constexpr int kAnchoCodigo = 12;
    void Refrescar(bool reiniciar);
    // True when the set's change is left for when the grid is shown.
    bool Aplazar(bool reiniciar);
    void SeguirRegistro(int columna = -1);
    bool EsCampoFlotante() const;
    QString SustituirDecimal(const QString& texto) const;
    int AnchoCaracter() const;

    platform::data::DataSource* dataSource_ = nullptr;
    std::unique_ptr<TModeloRejilla> modelo_;
    std::vector<TmqColumna> columnas_;
    TPieRejilla* pie_ = nullptr;
    bool showFooter_ = true;
    int footerHeight_ = 25;
    QColor titleColor_{253, 224, 138};
    int titleLines_ = 2;
    int rowPercent_ = 115;
    bool readOnly_ = false;
    bool enGeometria_ = false;
    bool moviendo_ = false;
    bool columnasAutomaticas_ = true;
    bool dentro_ = false;
    bool seccionLeida_ = false;  // entering read the layout file's section: leaving may save it
    int decimales_ = -1;
    std::vector<int> anchoContenido_;  // widest text measured per column, in pixels
    std::vector<int> anchoPie_;        // the footer's text per column, in pixels
    int filasMedidas_ = 0;
    bool repartiendo_ = false;
    bool repetirReparto_ = false;
    bool aplazado_ = false;  // the set changed while the grid was not shown
    bool reiniciarAplazado_ = false;
};
