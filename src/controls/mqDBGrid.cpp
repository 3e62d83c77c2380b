/*
 * Shows the records of a data set as an editable table with footer totals, a narrow indicator
 * column and column widths that adapt to the room available. The cells store nothing: a Qt model
 * that is also a link of the data source reads the fields on request, and the link's notices
 * refresh the view or are put off while the grid is hidden in a visible window. Movement runs both
 * ways, from the chosen cell to the set's record and back, with a flag to keep one from setting
 * off the other. Measured texts, titles, footers and dragged widths feed one routine that shares
 * out the width. The column list can be read from a layout file when focus enters and written when
 * it leaves, depending on how the reading went.
 */
#include "controls/mqDBGrid.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFocusEvent>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollBar>
#include <QStyledItemDelegate>
#include <numeric>
#include <utility>

#include "controls/DisposicionRejilla.h"
#include "platform/Seams.h"
#include "platform/text/Ansi.h"
#include "platform/ui/Estilo.h"
#include "platform/ui/TextoQt.h"

using platform::data::DataSet;
using platform::data::DataSetState;
using platform::data::DateTime;
using platform::data::Field;
using platform::data::FieldType;
using platform::data::Value;

namespace {

// Delphi date pictures ("dd/mm/yyyy hh:nn:ss") applied to a date and time.
QString FormatoFecha(const std::string& formato, const DateTime& dt) {
    int a, m, d, h, mi, s, diez;
    dt.Decode(a, m, d);
    dt.DecodeTime(h, mi, s, diez);
    // Without a picture the value decides: the time is added when the DateTime carries one.
    std::string f = formato.empty() ? (dt.time ? "dd/mm/yyyy hh:nn:ss" : "dd/mm/yyyy") : formato;
    QString r;
    // From the first h on, m prints minutes instead of the month, so hh:mm gives the same as
    // hh:nn; a month has to come before the hour in the picture.
    bool trasHora = false;
    for (size_t i = 0; i < f.size();) {
        // Length of the run of one letter starting at i, in either case. The run chooses the form
        // (d gives 5, dd gives 05), and i then jumps over all of it.
        auto cuenta = [&](char c) {
            size_t n = 0;
            while (i + n < f.size() && std::tolower(static_cast<unsigned char>(f[i + n])) == c) ++n;
            return n;
        };
        const char c = static_cast<char>(std::tolower(static_cast<unsigned char>(f[i])));
        size_t n = 1;
        auto dos = [](int v) { return QStringLiteral("%1").arg(v, 2, 10, QLatin1Char('0')); };
        if (c == 'd') {
            n = cuenta('d');
            r += n >= 2 ? dos(d) : QString::number(d);
        } else if (c == 'm') {
            n = cuenta('m');
            const int v = trasHora ? mi : m;
            r += n >= 2 ? dos(v) : QString::number(v);
        } else if (c == 'y') {
            n = cuenta('y');
            // For the year 2024, y and yy print 24; three letters or more print 2024, padded to
            // four digits.
            r += n <= 2 ? dos(a % 100) : QStringLiteral("%1").arg(a, 4, 10, QLatin1Char('0'));
        } else if (c == 'h') {
            n = cuenta('h');
            r += n >= 2 ? dos(h) : QString::number(h);
            trasHora = true;
        } else if (c == 'n') {
            n = cuenta('n');
            r += n >= 2 ? dos(mi) : QString::number(mi);
        } else if (c == 's') {
            n = cuenta('s');
            r += n >= 2 ? dos(s) : QString::number(s);
        } else {
            // Whatever is not a picture letter, such as a slash, a colon or a space, is copied as
            // it stands.
            r += QLatin1Char(f[i]);
        }
        i += n;
    }
    return r;
}

// An amount with a fixed number of decimals, blank where the field's own format shows a zero
// as blank.
QString TextoImporte(const Field& campo, double valor, int decimales) {
    // The zero test below looks at the digits printed, not at the number, so an amount shown as
    // 0,00 counts as zero even if valor is a tiny fraction.
    const QString texto = estilo::FormatearImporte(valor, decimales);
    const bool cero = std::none_of(texto.begin(), texto.end(), [](QChar c) {
        return c >= QLatin1Char('1') && c <= QLatin1Char('9');
    });
    // The field's own format is tried with 0: if it yields an empty text, zeros are meant to be
    // blank and the amount follows suit.
    if (cero && estilo::FormatFloat(QString::fromStdString(campo.DisplayFormat), 0).isEmpty())
        return {};
    return texto;
}

// Text of a value as a cell paints it; null gives an empty text. A negative decimales leaves the
// format to the field, and zero or more fixes the decimals of float and numeric fields alone:
// whole numbers and booleans ignore it.
QString TextoValor(const Field& campo, const Value& v, int decimales) {
    if (platform::data::IsNull(v)) return {};
    switch (campo.DataType()) {
        case FieldType::Float:
        case FieldType::Numeric:
            if (decimales >= 0)
                return TextoImporte(campo, platform::data::ValueToFloat(v), decimales);
            return estilo::FormatFloat(QString::fromStdString(campo.DisplayFormat),
                                       platform::data::ValueToFloat(v));
        case FieldType::SmallInt:
        case FieldType::Integer:
        case FieldType::LargeInt:
        case FieldType::Boolean:
            if (!campo.DisplayFormat.empty())
                return estilo::FormatFloat(QString::fromStdString(campo.DisplayFormat),
                                           static_cast<double>(platform::data::ValueToInt(v)));
            // Booleans come out here as numbers too, and that is the text a check box column
            // compares with its ValorMarcado.
            return QString::number(platform::data::ValueToInt(v));
        case FieldType::DateTime:
        case FieldType::Date:
        case FieldType::Time:
            return FormatoFecha(campo.DisplayFormat, platform::data::ValueToDateTime(v));
        default:
            return platform::ui::DeAnsi(platform::data::ValueToString(v));
    }
}

// The value as the cell editor shows it: no grouping, the user's decimal separator.
QString TextoEdicion(const Field& campo, const Value& v) {
    if (platform::data::IsNull(v)) return {};
    if (campo.IsFloat()) {
        // Fifteen significant digits hide the binary noise of a double: a sum stored as
        // 0.30000000000000004 is offered for editing as 0.3.
        QString s = QString::number(platform::data::ValueToFloat(v), 'g', 15);
        return s.replace(QLatin1Char('.'), QLatin1Char(estilo::SeparadorDecimal()));
    }
    if (campo.IsNumeric()) return QString::number(platform::data::ValueToInt(v));
    // Day, month and year with slashes is the form LeerTexto takes apart again.
    if (std::holds_alternative<DateTime>(v))
        return FormatoFecha("dd/mm/yyyy", std::get<DateTime>(v));
    return platform::ui::DeAnsi(platform::data::ValueToString(v));
}

// The way back from TextoEdicion: turns typed text into a value for the field. Blank text becomes
// null, and a malformed number or date throws DataError, which setData catches and shows.
Value LeerTexto(const Field& campo, const QString& texto) {
    const QString t = texto.trimmed();
    if (t.isEmpty()) return Value{};
    if (campo.IsFloat()) {
        QString s = t;
        // Grouping marks go before the decimal separator becomes a point. With a comma for
        // decimals and a point for thousands, 1.234,5 becomes 1234,5 and then 1234.5; in the other
        // order the decimal point would be removed as well.
        s.remove(QLatin1Char(estilo::SeparadorMiles()));
        s.replace(QLatin1Char(estilo::SeparadorDecimal()), QLatin1Char('.'));
        bool ok = false;
        const double d = s.toDouble(&ok);
        if (!ok) throw platform::data::DataError("'" + t.toStdString() + "' is not a valid number");
        return Value{d};
    }
    if (campo.DataType() == FieldType::Date || campo.DataType() == FieldType::DateTime) {
        const QStringList p = t.split(QLatin1Char('/'));
        // Three parts are required, read as day, month and year: 31/12/2024 calls FromYmd(2024,
        // 12, 31).
        if (p.size() == 3)
            return Value{DateTime::FromYmd(p[2].toInt(), p[1].toInt(), p[0].toInt())};
        throw platform::data::DataError("'" + t.toStdString() + "' is not a valid date");
    }
    // The remaining types, whole numbers included, are not parsed here; the trimmed text is passed
    // on in the database's ANSI encoding.
    return Value{platform::text::Utf8ToAnsi(t.toStdString())};
}

int CuentaColumnas(const std::vector<TmqColumna>& c) {
    return static_cast<int>(c.size());
}

}  // namespace

// Value of another field in the same row, for the window's cell handlers. It is null when there is
// no set or the set lacks the field.
Value TmqCeldaRejilla::Valor(const std::string& campo) const {
    if (!DataSet) return Value{};
    Field* f = DataSet->FindField(campo);
    if (!f) return Value{};
    // The row being inserted is not among the set's rows yet. With 3 posted records it is row 3,
    // and its values come from the fields themselves.
    if (DataSet->State() == DataSetState::Insert && Fila == DataSet->RecordCount())
        return f->AsValue();
    return DataSet->RowValue(Fila, f->Index());
}

// ------------------------------------------------------------------- model

class TModeloRejilla : public QAbstractTableModel, public platform::data::DataLink {
  public:
    // Being both a Qt model and a data link, this object hears of changes in the set directly and
    // passes them on to the view.
    explicit TModeloRejilla(TmqDBGrid& g) : grid_(g) {}

    // Gives the count last announced to Qt, not the live one of Contar. Qt needs the number to
    // change between its begin and end calls, so filas_ is altered just in Reiniciar and Ajustar.
    int rowCount(const QModelIndex& padre = {}) const override {
        return padre.isValid() ? 0 : filas_;
    }
    int columnCount(const QModelIndex& padre = {}) const override {
        return padre.isValid() ? 0 : CuentaColumnas(grid_.columnas_);
    }

    // A closed set counts as no set, which spares the callers a test of Active.
    DataSet* Datos() const {
        DataSet* ds = grid_.DataSet();
        return ds && ds->Active() ? ds : nullptr;
    }
    // Null when there is no open set, the column is out of range or the set has no such field. A
    // non-null result therefore also proves that Datos is not null.
    Field* Campo(int columna) const {
        DataSet* ds = Datos();
        if (!ds || columna < 0 || columna >= columnCount()) return nullptr;
        return ds->FindField(grid_.columnas_[static_cast<size_t>(columna)].Campo);
    }
    // Row of the current record (the new one while inserting).
    int FilaActual() const {
        DataSet* ds = Datos();
        if (!ds) return -1;
        // The inserted record is drawn after the last posted one, wherever the set stood.
        // Otherwise RecNo counts from 1 and rows from 0, so record 1 is row 0.
        if (ds->State() == DataSetState::Insert) return ds->RecordCount();
        return ds->RecNo() - 1;
    }
    // Live number of rows, with one more for the record being inserted. It can differ from filas_
    // until the model is brought into step.
    int Contar() const {
        DataSet* ds = Datos();
        if (!ds) return 0;
        return ds->RecordCount() + (ds->State() == DataSetState::Insert ? 1 : 0);
    }
    // Requires an open set, as the pointer is not tested; callers get there after Campo has
    // returned a field.
    Value ValorCelda(int fila, const Field& f) const {
        DataSet* ds = Datos();
        if (ds->State() == DataSetState::Insert && fila == ds->RecordCount()) return f.AsValue();
        return ds->RowValue(fila, f.Index());
    }

    // Snapshot of a cell for the window's handlers. FilaActual follows the set's record, while
    // Actual also asks that the column be the view's current one.
    TmqCeldaRejilla Celda(const QModelIndex& i) const {
        TmqCeldaRejilla c;
        c.DataSet = Datos();
        c.Campo = Campo(i.column());
        c.Fila = i.row();
        c.Columna = i.column();
        c.FilaActual = i.row() == FilaActual();
        c.Actual = c.FilaActual && i.column() == grid_.currentIndex().column();
        c.Foco = grid_.hasFocus();
        return c;
    }

    // The defaults are set first so that the handler changes just what it wants. The font, text
    // and background roles each come through here, so OnCalcCellColors runs several times for one
    // painted cell and should be quick and free of side effects.
    void Colores(const QModelIndex& i, QFont& fuente, QColor& texto, QColor& fondo) const {
        fuente = grid_.font();
        texto = estilo::ColorTextoRejilla();
        fondo = Qt::white;
        if (grid_.OnCalcCellColors) grid_.OnCalcCellColors(grid_, Celda(i), fuente, texto, fondo);
    }

    QVariant data(const QModelIndex& i, int rol) const override {
        Field* f = Campo(i.column());
        // The set may have lost rows that the model has not yet withdrawn from Qt; such a row
        // yields nothing instead of being read from the set.
        if (!f || i.row() >= Contar()) return {};
        const TmqColumna& col = grid_.columnas_[static_cast<size_t>(i.column())];
        switch (rol) {
            case Qt::DisplayRole:
                if (col.Casilla) return {};
                return TextoValor(*f, ValorCelda(i.row(), *f), grid_.decimales_);
            case Qt::EditRole:
                return TextoEdicion(*f, ValorCelda(i.row(), *f));
            case Qt::CheckStateRole:
                if (!col.Casilla) return {};
                // Compared with -1 decimals, so that the grid's Decimales setting cannot alter the
                // match. A whole number 1 in a field without a format gives the text 1 and is
                // ticked when ValorMarcado is 1.
                return TextoValor(*f, ValorCelda(i.row(), *f), -1) == col.ValorMarcado
                           ? Qt::Checked
                           : Qt::Unchecked;
            case Qt::TextAlignmentRole: {
                Qt::Alignment h = f->Align == platform::data::Alignment::Right    ? Qt::AlignRight
                                  : f->Align == platform::data::Alignment::Center ? Qt::AlignHCenter
                                                                                  : Qt::AlignLeft;
                return QVariant::fromValue(h | Qt::AlignVCenter);
            }
            case Qt::ToolTipRole:
                if (!grid_.OnCellHint) return {};
                return grid_.OnCellHint(grid_, Celda(i));
            case Qt::FontRole:
            case Qt::ForegroundRole:
            case Qt::BackgroundRole: {
                QFont fuente;
                QColor texto, fondo;
                Colores(i, fuente, texto, fondo);
                if (rol == Qt::FontRole) return fuente;
                return rol == Qt::ForegroundRole ? QBrush(texto) : QBrush(fondo);
            }
            default:
                return {};
        }
    }

    Qt::ItemFlags flags(const QModelIndex& i) const override {
        Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
        Field* campo = Campo(i.column());
        if (!campo) return f;
        const TmqColumna& col = grid_.columnas_[static_cast<size_t>(i.column())];
        // A lock on the grid, the column or the field is enough to bar changes.
        if (grid_.readOnly_ || col.SoloLectura || campo->ReadOnly) return f;
        // A check box column is toggled and gets no text editor; the other columns get the editor
        // and no box.
        return f | (col.Casilla ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable);
    }

    bool setData(const QModelIndex& i, const QVariant& v, int rol) override {
        Field* f = Campo(i.column());
        DataSet* ds = Datos();
        // The set edits one record at a time, so a write to a row other than the current one is
        // refused.
        if (!f || !ds || i.row() != FilaActual()) return false;
        const TmqColumna& col = grid_.columnas_[static_cast<size_t>(i.column())];
        try {
            Value valor;
            if (rol == Qt::CheckStateRole && col.Casilla) {
                const QString t = v.toInt() == Qt::Checked ? col.ValorMarcado : col.ValorDesmarcado;
                // The mark goes through the same conversion as typed text, so an empty
                // ValorMarcado or ValorDesmarcado stores null.
                valor = LeerTexto(*f, t);
            } else if (rol == Qt::EditRole) {
                valor = LeerTexto(*f, v.toString());
            } else {
                return false;
            }
            // The text has been read by now: a bad number throws before this point and leaves the
            // set browsing. A set already editing or inserting goes straight on to the assignment.
            if (ds->State() == DataSetState::Browse) ds->Edit();
            f->SetValue(valor);
        } catch (const std::exception& e) {
            // The exception must not travel up through Qt's event handling, so it ends here as a
            // message and a refused edit.
            platform::ui::ShowMessage(e.what());
            return false;
        }
        return true;
    }

    QVariant headerData(int seccion, Qt::Orientation o, int rol) const override {
        if (o == Qt::Horizontal) {
            if (seccion < 0 || seccion >= columnCount()) return {};
            if (rol == Qt::DisplayRole) {
                const TmqColumna& c = grid_.columnas_[static_cast<size_t>(seccion)];
                QString t = c.Titulo;
                // An untitled column takes the field's label or, when the set has no such field,
                // the field name from the column list.
                if (t.isEmpty()) {
                    Field* f = Campo(seccion);
                    t = f ? platform::ui::DeAnsi(f->DisplayLabel) : QString::fromStdString(c.Campo);
                }
                // A tilde in a title stands for a line break: Precio~venta takes two lines.
                return t.replace(QLatin1Char('~'), QLatin1Char('\n'));
            }
            if (rol == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignCenter);
            return {};
        }
        if (rol == Qt::DisplayRole) {
            if (seccion != FilaActual()) return QString();
            DataSet* ds = Datos();
            if (ds && ds->State() == DataSetState::Insert) return QStringLiteral("*");
            if (ds && ds->State() == DataSetState::Edit) return QStringLiteral("I");
            return QStringLiteral("\u25B6");
        }
        if (rol == Qt::TextAlignmentRole) return QVariant::fromValue(Qt::AlignCenter);
        return {};
    }

    // A reset makes the view forget its current cell, so Refrescar notes the column beforehand and
    // restores it afterwards.
    void Reiniciar() {
        beginResetModel();
        filas_ = Contar();
        endResetModel();
    }

    // Rows added or removed at the end and every value possibly changed: cheaper than a reset
    // for a set that grows line by line.
    void Ajustar() {
        // Going from 10 rows to 12 announces rows 10 and 11 as new; going from 10 to 7 announces 7
        // to 9 as gone. A record deleted in the middle is handled the same way, since the cells
        // keep no values and are all painted anew.
        const int n = Contar();
        if (n > filas_) {
            beginInsertRows({}, filas_, n - 1);
            filas_ = n;
            endInsertRows();
        } else if (n < filas_) {
            beginRemoveRows({}, n, filas_ - 1);
            filas_ = n;
            endRemoveRows();
        }
        // Repainting is enough: the cells read the set when painted.
        grid_.viewport()->update();
        // The indicator column has a viewport of its own, and its mark changes with the set's
        // state.
        grid_.verticalHeader()->viewport()->update();
    }

    // Opening or closing the set can change which fields exist, so this takes the full reset and
    // not the cheaper adjustment.
    void ActiveChanged() override {
        if (!grid_.Aplazar(true)) grid_.Refrescar(true);
    }
    void DataSetChanged() override {
        if (!grid_.Aplazar(false)) grid_.Refrescar(false);
    }
    // Starting an insert adds a row and cancelling it takes one away, so a change of state has to
    // adjust the row count too.
    void EditingChanged() override {
        if (!grid_.Aplazar(false)) grid_.Refrescar(false);
    }
    void DataSetScrolled() override {
        if (grid_.Aplazar(false)) return;
        // Read before SeguirRegistro moves the current cell; afterwards the old row would be
        // unknown and its arrow would stay painted.
        const int antes = grid_.currentIndex().row();
        grid_.SeguirRegistro();
        if (antes >= 0) emit headerDataChanged(Qt::Vertical, antes, antes);
    }
    void RecordChanged(Field*) override {
        if (grid_.Aplazar(false)) return;
        const int fila = FilaActual();
        // While an insert has not been announced yet, the current row can lie beyond filas_; no
        // index is made for it then.
        if (fila >= 0 && fila < filas_)
            emit dataChanged(index(fila, 0), index(fila, std::max(0, columnCount() - 1)));
        // Totals may depend on the field that has just changed.
        grid_.UpdateFooter();
    }

    int filas_ = 0;

  private:
    TmqDBGrid& grid_;
};

// ------------------------------------------------------------------- footer

class TPieRejilla : public QWidget {
  public:
    explicit TPieRejilla(TmqDBGrid& g) : QWidget(&g), grid_(g) { setObjectName("PieRejilla"); }

  protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.fillRect(rect(), grid_.FooterColor);
        // The footer starts at the grid's left edge and the viewport after the indicator column.
        // Section positions are relative to the viewport, so this offset puts each total under its
        // column.
        const int x0 = grid_.viewport()->x() - x();
        QHeaderView* h = grid_.horizontalHeader();
        p.setFont(grid_.font());
        for (int c = 0; c < h->count(); ++c) {
            if (h->isSectionHidden(c)) continue;
            QRect celda(x0 + h->sectionViewportPosition(c), 2, h->sectionSize(c), height() - 4);
            celda.adjust(1, 0, -1, 0);
            // Columns scrolled off to the left are skipped; the clip below cuts one that is partly
            // out, so that it does not paint over the corner under the indicator.
            if (celda.right() < x0) continue;
            p.save();
            p.setClipRect(QRect(x0, 0, width() - x0, height()));
            p.fillRect(celda, grid_.FooterCellColor);
            const TmqColumna& col = grid_.columnas_[static_cast<size_t>(c)];
            // Follows the field's alignment like the cells above, so that a total lines up with
            // its figures.
            Qt::Alignment al = Qt::AlignLeft;
            if (Field* f = grid_.modelo_->Campo(c)) {
                if (f->Align == platform::data::Alignment::Right) al = Qt::AlignRight;
                if (f->Align == platform::data::Alignment::Center) al = Qt::AlignHCenter;
            }
            p.setPen(estilo::ColorTextoRejilla());
            p.drawText(celda.adjusted(2, 0, -2, 0), al | Qt::AlignVCenter, col.Pie);
            p.restore();
        }
    }

  private:
    TmqDBGrid& grid_;
};

// ------------------------------------------------------------------- indicator column

// The fixed indicator column. Its width is fixed, so its size hint need not measure every row
// (which Qt's header would do on each row added).
class TIndicadorRejilla : public QHeaderView {
  public:
    explicit TIndicadorRejilla(QWidget* padre) : QHeaderView(Qt::Vertical, padre) {}
    // These 14 pixels match the width fixed in the grid's constructor; change both together.
    QSize sizeHint() const override { return QSize(14, 0); }
};

// ------------------------------------------------------------------- delegate

class TDelegadoRejilla : public QStyledItemDelegate {
  public:
    explicit TDelegadoRejilla(TmqDBGrid& g) : QStyledItemDelegate(&g), grid_(g) {}

    void paint(QPainter* p, const QStyleOptionViewItem& opcion,
               const QModelIndex& i) const override {
        // A copy is altered so that OnDrawColumnCell still receives the real state and can tell
        // the selected cell.
        QStyleOptionViewItem o = opcion;
        // The window's colours replace the selection highlight.
        if (grid_.OnCalcCellColors) o.state &= ~(QStyle::State_Selected | QStyle::State_HasFocus);
        // The ordinary cell is painted first, so what the window's handler draws lies on top of
        // it.
        QStyledItemDelegate::paint(p, o, i);
        if (grid_.OnDrawColumnCell && i.column() < CuentaColumnas(grid_.columnas_))
            grid_.OnDrawColumnCell(grid_, *p, opcion.rect, i.column(),
                                   grid_.columnas_[static_cast<size_t>(i.column())], opcion.state);
    }

    QWidget* createEditor(QWidget* padre, const QStyleOptionViewItem& o,
                          const QModelIndex& i) const override {
        QWidget* w = QStyledItemDelegate::createEditor(padre, o, i);
        // Lets the grid's eventFilter see the keys typed in the editor, which it needs to replace
        // the decimal separator.
        if (w) w->installEventFilter(&grid_);
        return w;
    }

  private:
    TmqDBGrid& grid_;
};

// ------------------------------------------------------------------- grid

TmqDBGrid::TmqDBGrid(QWidget* parent)
    : QTableView(parent), modelo_(std::make_unique<TModeloRejilla>(*this)) {
    setModel(modelo_.get());
    setItemDelegate(new TDelegadoRejilla(*this));
    setSelectionMode(QAbstractItemView::SingleSelection);
    setSelectionBehavior(QAbstractItemView::SelectItems);
    setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                    QAbstractItemView::AnyKeyPressed);
    setTabKeyNavigation(true);
    setWordWrap(false);

    QFont celdas = estilo::FuentePuntos("Verdana", 8);
    // The cell font comes before SetRowHeightPercent and the width calculations, which measure it.
    setFont(celdas);
    QPalette pal = palette();
    pal.setColor(QPalette::Text, estilo::ColorTextoRejilla());
    setPalette(pal);

    horizontalHeader()->setHighlightSections(false);
    horizontalHeader()->setSectionsMovable(false);
    horizontalHeader()->setDefaultAlignment(Qt::AlignCenter);
    horizontalHeader()->setTextElideMode(Qt::ElideNone);
    SetTitleFont(estilo::FuentePuntos("Verdana", 9, true));

    // The replacement header has to be in place before the row height, minimum size and style are
    // set: settings made on the previous header would go with it.
    setVerticalHeader(new TIndicadorRejilla(this));
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    verticalHeader()->setFixedWidth(14);
    // Lets the row height follow SetRowHeightPercent instead of stopping at the style's larger
    // minimum.
    verticalHeader()->setMinimumSectionSize(1);
    verticalHeader()->setHighlightSections(false);
    SetRowHeightPercent(115);
    SetTitleColor(titleColor_);

    // Created late, while calls above can already reach updateGeometries or Repartir; that is why
    // those methods test pie_ first.
    pie_ = new TPieRejilla(*this);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this](int c, int, int nuevo) {
        // A width the grid did not set is the user's: it is kept and the others make room.
        if (!repartiendo_ && c >= 0 && c < CuentaColumnas(columnas_)) {
            TmqColumna& col = columnas_[static_cast<size_t>(c)];
            const int cw = AnchoCaracter();
            // The inverse of the formula in AnchoDiseno, rounded to the nearest character. With
            // 7-pixel digits a width of 74 gives (74 - 4 + 3) / 7 = 10.
            col.Ancho = std::max(1, (nuevo - 4 + cw / 2) / cw);
            // The exact pixels are kept besides the characters, so that the column stays where the
            // user left it.
            col.AnchoUsuario = std::max(1, nuevo);
            Repartir();
        }
        pie_->update();
    });
    // The footer paints at scrolled positions but is not part of the viewport, so it has to be
    // repainted on each horizontal scroll.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, pie_, [this] { pie_->update(); });
}

TmqDBGrid::~TmqDBGrid() {
    // The data source holds a plain pointer to the model, and the view another. Both are withdrawn
    // here because modelo_ is destroyed before the QTableView base is.
    if (dataSource_) dataSource_->RemoveLink(modelo_.get());
    setModel(nullptr);
}

DataSet* TmqDBGrid::DataSet() const {
    return dataSource_ ? dataSource_->GetDataSet() : nullptr;
}

// Setting the same source again does nothing. Null is accepted: it unlinks the old source and
// leaves the grid without rows.
void TmqDBGrid::SetDataSource(platform::data::DataSource* ds) {
    if (ds == dataSource_) return;
    if (dataSource_) dataSource_->RemoveLink(modelo_.get());
    dataSource_ = ds;
    if (dataSource_) dataSource_->AddLink(modelo_.get());
    Refrescar(true);
}

// Brings the view into step with the set. With reiniciar the automatic columns, the model and the
// measured widths start afresh; without it just the row count is adjusted and the rows not
// measured so far are measured.
void TmqDBGrid::Refrescar(bool reiniciar) {
    // Without a column list the grid shows every visible field.
    if (columnasAutomaticas_ && reiniciar) {
        std::vector<TmqColumna> cols;
        if (platform::data::DataSet* ds = modelo_->Datos())
            for (const auto& f : ds->Fields()) {
                if (!f->Visible) continue;
                TmqColumna c;
                c.Campo = f->FieldName();
                // A field without a display width uses its size, held between 5 and 30 characters:
                // a size of 60 gives 30 and a size of 2 gives 5.
                c.Ancho = f->DisplayWidth > 0 ? f->DisplayWidth : std::clamp(f->Size(), 5, 30);
                cols.push_back(std::move(c));
            }
        columnas_ = std::move(cols);
    }
    // Taken before the model is reset, since the reset clears the current cell.
    const int columna = std::max(0, currentIndex().column());
    platform::data::DataSet* ds = modelo_->Datos();
    // Posted rows only: a row being inserted is measured once it is posted.
    const int posteadas = ds ? ds->RecordCount() : 0;
    if (reiniciar) {
        // The model goes first because MedirFilas is limited to the rows the model has announced;
        // the widths can be shared out once the measuring is done.
        modelo_->Reiniciar();
        anchoContenido_.assign(columnas_.size(), 0);
        filasMedidas_ = 0;
        MedirFilas(0, posteadas);
        Repartir();
    } else {
        modelo_->Ajustar();
        // Kept for comparison, so that adding ordinary rows does not lay the columns out again
        // unless some text turned out wider.
        const std::vector<int> antes = anchoContenido_;
        MedirFilas(filasMedidas_, posteadas);
        // A row edited and posted again may have grown.
        if (ds && ds->State() == DataSetState::Browse && ds->RecNo() - 1 < filasMedidas_)
            MedirFilas(ds->RecNo() - 1, ds->RecNo());
        if (anchoContenido_ != antes) Repartir();
    }
    SeguirRegistro(columna);
    UpdateFooter();
}

// Moves the current cell to the set's record. A negative columna keeps the present column.
void TmqDBGrid::SeguirRegistro(int columna) {
    if (columna < 0) columna = std::max(0, currentIndex().column());
    // Tells currentChanged that this move comes from the set, so that it does not position the set
    // in turn.
    moviendo_ = true;
    const int fila = modelo_->FilaActual();
    if (fila >= 0 && fila < modelo_->filas_ && modelo_->columnCount() > 0) {
        // The column is held within the list: column 8 of a grid now left with 5 columns becomes
        // column 4.
        const QModelIndex i = modelo_->index(fila, std::min(columna, modelo_->columnCount() - 1));
        setCurrentIndex(i);
        scrollTo(i);
    }
    moviendo_ = false;
}

void TmqDBGrid::SetColumnas(std::vector<TmqColumna> columnas) {
    // An empty list is a request for automatic columns, which Refrescar then builds from the
    // visible fields.
    columnasAutomaticas_ = columnas.empty();
    columnas_ = std::move(columnas);
    Refrescar(true);
}

// Each line holds the field, width in characters, title and T for read-only, separated by tabs.
// Parts left out keep the column's defaults, a width that is not a number becomes 1, and lines
// without a field are skipped.
void TmqDBGrid::SetSelected(const QStringList& lineas) {
    std::vector<TmqColumna> cols;
    for (const QString& l : lineas) {
        const QStringList p = l.split(QLatin1Char('\t'));
        if (p.isEmpty() || p[0].isEmpty()) continue;
        TmqColumna c;
        c.Campo = p[0].toStdString();
        if (p.size() > 1) c.Ancho = std::max(1, p[1].toInt());
        if (p.size() > 2) c.Titulo = p[2];
        if (p.size() > 3) c.SoloLectura = p[3].trimmed() == QLatin1String("T");
        cols.push_back(std::move(c));
    }
    SetColumnas(std::move(cols));
}

QStringList TmqDBGrid::Selected() const {
    // Writes the form SetSelected reads. Title and flag go in a single arg call, so that a percent
    // mark and digit within the title are not taken for a placeholder.
    QStringList r;
    for (const auto& c : columnas_)
        r << QStringLiteral("%1\t%2\t%3\t%4")
                 .arg(QString::fromStdString(c.Campo))
                 .arg(c.Ancho)
                 .arg(c.Titulo, c.SoloLectura ? QStringLiteral("T") : QStringLiteral("F"));
    return r;
}

// The pointer leads into columnas_ and is good until the list is replaced, as SetColumnas,
// CargarColumnas or a full refresh with automatic columns does. Null when no column shows the
// field.
TmqColumna* TmqDBGrid::ColumnByName(const std::string& campo) {
    for (auto& c : columnas_)
        if (platform::text::SameText(c.Campo, campo)) return &c;
    return nullptr;
}

int TmqDBGrid::ColumnaActual() const {
    return std::max(0, currentIndex().column());
}

void TmqDBGrid::SetColumnaActual(int columna) {
    // Without a current cell row 0 is used; an empty grid or a column out of range leaves all as
    // it was.
    const int fila = std::max(0, currentIndex().row());
    if (columna < 0 || columna >= modelo_->columnCount() || fila >= modelo_->rowCount()) return;
    setCurrentIndex(modelo_->index(fila, columna));
}

Field* TmqDBGrid::CampoActual() const {
    return modelo_->Campo(currentIndex().column());
}

bool TmqDBGrid::EsColumnaNumerica(int columna) const {
    const Field* f = modelo_->Campo(columna);
    return f && f->IsNumeric();
}

bool TmqDBGrid::EsColumnaFecha(int columna) const {
    const Field* f = modelo_->Campo(columna);
    return f && (f->DataType() == platform::data::FieldType::Date ||
                 f->DataType() == platform::data::FieldType::DateTime);
}

int TmqDBGrid::AnchoCaracter() const {
    // The width of a zero is the unit for widths given in characters. It is at least 1 because
    // other methods divide by it.
    return std::max(1, QFontMetrics(font()).horizontalAdvance(QLatin1Char('0')));
}

// No column is laid out wider than the screen; 4096 serves when the widget has no screen.
int TmqDBGrid::AnchoMaximo() const {
    const QScreen* pantalla = screen();
    return pantalla ? std::max(100, pantalla->availableGeometry().width()) : 4096;
}

// The width asked for, in pixels: the user's if there is one, otherwise the characters converted,
// so 10 characters of 7 pixels give 74. The 64-bit product keeps a huge Ancho from overflowing
// before it is limited.
int TmqDBGrid::AnchoDiseno(const TmqColumna& c) const {
    const qint64 pixeles =
        c.AnchoUsuario > 0 ? c.AnchoUsuario : static_cast<qint64>(c.Ancho) * AnchoCaracter() + 4;
    return static_cast<int>(
        std::clamp<qint64>(pixeles, horizontalHeader()->minimumSectionSize(), AnchoMaximo()));
}

int TmqDBGrid::AnchoTitulo(const TmqColumna& c) const {
    QString titulo = c.Titulo;
    if (titulo.isEmpty()) titulo = QString::fromStdString(c.Campo);
    const QFontMetrics fm(horizontalHeader()->font());
    int ancho = 0;
    // The widest line decides, not the whole title: Precio~de venta needs no more than its longer
    // half.
    for (const QString& linea : titulo.split(QRegularExpression(QStringLiteral("[~\\n]"))))
        ancho = std::max(ancho, fm.horizontalAdvance(linea));
    return ancho + 2 * style()->pixelMetric(QStyle::PM_HeaderMargin, nullptr, horizontalHeader()) +
           6;
}

// The first rows stand for the usual contents: measuring every row of a long set costs more
// than it tells.
constexpr int kFilasMedidas = 500;

// Widens anchoContenido_ to fit the rows from desde up to but not including hasta. The widths can
// only grow here; a full refresh sets them back to zero.
void TmqDBGrid::MedirFilas(int desde, int hasta) {
    hasta = std::min(hasta, modelo_->rowCount());
    if (anchoContenido_.size() != columnas_.size()) return;
    // Past the rows measured, the last stands for growing figures (line numbers, counts).
    const int ultima = hasta - 1;
    const int medidas = std::min(hasta, kFilasMedidas);
    // With 800 rows and 500 already measured, the loop below has nothing left and just row 799 is
    // measured. If there is no such far row and no new one, the work ends here.
    if (desde >= medidas && ultima < kFilasMedidas) return;
    const QFontMetrics fm(font());
    const int margen =
        2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1) + 4;
    auto medir = [&](int c, int f) {
        // Asks the model for the painted text, so that the formats and the fixed decimals are part
        // of the measure.
        const QString t = modelo_->data(modelo_->index(f, c), Qt::DisplayRole).toString();
        int& ancho = anchoContenido_[static_cast<size_t>(c)];
        if (!t.isEmpty()) ancho = std::max(ancho, fm.horizontalAdvance(t) + margen);
    };
    for (int c = 0; c < CuentaColumnas(columnas_); ++c) {
        if (columnas_[static_cast<size_t>(c)].Casilla) continue;
        for (int f = desde; f < medidas; ++f) medir(c, f);
        if (ultima >= kFilasMedidas) medir(c, ultima);
    }
    // This stops at 500, after which an ordinary refresh measures the last row and, when browsing,
    // the current one if it lies among the first 500.
    filasMedidas_ = std::max(filasMedidas_, medidas);
}

// Sets all the column widths from the viewport's width. Four candidate widths are worked out per
// column and the two that enclose the space available are blended; when even the smallest do not
// fit, they are used as they are and the grid scrolls sideways.
void TmqDBGrid::Repartir() {
    if (repartiendo_) {
        // Setting widths can show or hide a scroll bar, which resizes the viewport and calls this
        // method again from within. The inner call just leaves a note for another round.
        repetirReparto_ = true;
        return;
    }
    const size_t n = columnas_.size();
    if (anchoContenido_.size() != n) anchoContenido_.assign(n, 0);
    if (anchoPie_.size() != n) anchoPie_.assign(n, 0);
    repartiendo_ = true;
    // Limited to three rounds, as a scroll bar that appears and disappears in turn could keep the
    // calculation going.
    for (int vuelta = 0; vuelta < 3; ++vuelta) {
        repetirReparto_ = false;
        // Four widths per column: its title and its figures whole; no more room than its texts
        // need; every text whole; as designed. A width the user chose is all four.
        std::vector<qint64> nivel[4];
        for (auto& v : nivel) v.resize(n);
        for (size_t c = 0; c < n; ++c) {
            const TmqColumna& col = columnas_[c];
            const qint64 diseno = AnchoDiseno(col);
            if (col.AnchoUsuario > 0) {
                for (auto& v : nivel) v[c] = diseno;
                continue;
            }
            const qint64 textos =
                std::min<qint64>(std::max(anchoContenido_[c], anchoPie_[c]), AnchoMaximo());
            // The title's own minimum too: the header would not make a column narrower.
            const qint64 titulo =
                std::max(AnchoTitulo(col), horizontalHeader()->minimumSectionSize());
            // Footers, figures and dates are never cut: a total, an amount or a date read in
            // part is wrong. Nor are narrow columns, which hold codes; long texts may be.
            const bool entera = EsColumnaNumerica(static_cast<int>(c)) ||
                                col.Ancho <= kAnchoCodigo || EsColumnaFecha(static_cast<int>(c));
            // The part of the text that must not be cut: the footer in all cases, and the contents
            // as well for the kinds of column just listed.
            qint64 enteros = std::max<qint64>(anchoPie_[c], entera ? anchoContenido_[c] : 0);
            // Whole numbers (line numbers, counts) keep the figures they were designed for:
            // the rows measured may not hold the longest yet.
            if (const Field* f = modelo_->Campo(static_cast<int>(c));
                f && col.AnchoUsuario == 0 &&
                (f->DataType() == platform::data::FieldType::SmallInt ||
                 f->DataType() == platform::data::FieldType::Integer ||
                 f->DataType() == platform::data::FieldType::LargeInt))
                enteros = std::max(enteros, diseno);
            nivel[0][c] = std::max(titulo, std::min<qint64>(enteros, AnchoMaximo()));
            // A column designed for 200 pixels whose texts need 120 gets 120 here. A column with
            // no texts measured yet keeps its designed width.
            nivel[1][c] = std::max(nivel[0][c], textos > 0 ? std::min(diseno, textos) : diseno);
            nivel[2][c] = std::max(nivel[1][c], textos);
            // Each level is at least as wide as the one before it, so the differences shared out
            // below cannot be negative.
            nivel[3][c] = std::max(nivel[2][c], diseno);
        }
        auto suma = [](const std::vector<qint64>& v) {
            return std::accumulate(v.begin(), v.end(), qint64{0});
        };
        const qint64 disponible = viewport()->width();
        std::vector<qint64> ancho = nivel[0];
        if (suma(nivel[3]) <= disponible) {
            // Everything fits as designed: the width left over goes to the columns the grid
            // sizes, in proportion.
            ancho = nivel[3];
            // Columns the user sized take no part in the stretching. When all are of that kind,
            // libres stays 0 and the spare room is left empty.
            qint64 libres = 0;
            for (size_t c = 0; c < n; ++c)
                if (columnas_[c].AnchoUsuario == 0) libres += ancho[c];
            const qint64 total = disponible - suma(ancho);
            // Integer division leaves a few pixels over. Ten pixels among three equal columns give
            // 3, 3 and 3, and the last column takes the odd one, so that the row ends flush with
            // the edge.
            qint64 sobra = total;
            size_t ultima = n;
            for (size_t c = 0; c < n && libres > 0; ++c) {
                if (columnas_[c].AnchoUsuario > 0) continue;
                const qint64 parte = total * nivel[3][c] / libres;
                ancho[c] += parte;
                sobra -= parte;
                ultima = c;
            }
            if (ultima < n) ancho[ultima] += sobra;
        } else if (suma(nivel[0]) < disponible) {
            // The first level that does not fit shares what is left over the one below it, in
            // proportion to what each column lacks: texts are cut before any figure is.
            int k = 1;
            while (k < 3 && suma(nivel[k]) <= disponible) ++k;
            // With level sums of 300, 400 and 600 and 500 pixels available, k is 2, base is 400
            // and falta is 200. A column that lacks 80 then receives 80 * 100 / 200 = 40.
            const qint64 base = suma(nivel[k - 1]), falta = suma(nivel[k]) - base;
            ancho = nivel[k - 1];
            if (falta > 0) {
                qint64 sobra = disponible - base;
                size_t ultima = n;
                for (size_t c = 0; c < n; ++c) {
                    const qint64 parte =
                        (nivel[k][c] - nivel[k - 1][c]) * (disponible - base) / falta;
                    ancho[c] += parte;
                    sobra -= parte;
                    // The rounding remainder goes to a column that still lacks width, so a user's
                    // width is not touched.
                    if (nivel[k][c] > nivel[k - 1][c]) ultima = c;
                }
                if (ultima < n) ancho[ultima] += sobra;
            }
        }
        for (size_t c = 0; c < n; ++c)
            if (columnWidth(static_cast<int>(c)) != ancho[c])
                setColumnWidth(static_cast<int>(c), static_cast<int>(ancho[c]));
        if (!repetirReparto_) break;
    }
    // Lowered after the last width is set: while it is up, the sectionResized handler does not
    // take these changes for the user's.
    repartiendo_ = false;
    if (pie_) pie_->update();
}

// Stores and repaints the text without measuring it. UpdateFooter measures after calling
// OnUpdateFooter, so that handler is the natural place to call this from. An unknown field is
// ignored.
void TmqDBGrid::SetFooterValue(const std::string& campo, const QString& texto) {
    if (TmqColumna* c = ColumnByName(campo)) {
        c->Pie = texto;
        if (pie_) pie_->update();
    }
}

QString TmqDBGrid::FooterValue(const std::string& campo) const {
    for (const auto& c : columnas_)
        if (platform::text::SameText(c.Campo, campo)) return c.Pie;
    return {};
}

void TmqDBGrid::UpdateFooter() {
    // The handler writes the totals first and their widths are taken afterwards. It runs at each
    // refresh and each field change, so it should be quick.
    if (OnUpdateFooter) OnUpdateFooter(*this);
    // Totals are texts of their columns too.
    const QFontMetrics fm(font());
    std::vector<int> pies(columnas_.size(), 0);
    for (size_t c = 0; c < columnas_.size(); ++c)
        if (!columnas_[c].Pie.isEmpty()) pies[c] = fm.horizontalAdvance(columnas_[c].Pie) + 10;
    // The columns are laid out again just when some footer width has changed.
    if (pies != anchoPie_) {
        anchoPie_ = std::move(pies);
        Repartir();
    }
    if (pie_) pie_->update();
}

void TmqDBGrid::SetShowFooter(bool mostrar) {
    showFooter_ = mostrar;
    updateGeometries();
}

void TmqDBGrid::SetFooterHeight(int alto) {
    footerHeight_ = alto;
    updateGeometries();
}

// The color applies to the column titles; the indicator column is given fixed colors whatever the
// argument.
void TmqDBGrid::SetTitleColor(const QColor& color) {
    titleColor_ = color;
    const QString css = QStringLiteral(
                            "QHeaderView::section { background-color: %1; color: rgb(42, 42, 42);"
                            " border: none; border-right: 1px solid gray; border-bottom: 1px "
                            "solid gray; padding: 1px; }")
                            .arg(color.name());
    horizontalHeader()->setStyleSheet(css);
    verticalHeader()->setStyleSheet(
        QStringLiteral("QHeaderView::section { background-color: rgb(239, 235, 222); color: "
                       "rgb(42, 42, 42); border: none; border-right: 1px solid gray; "
                       "border-bottom: 1px solid gray; padding: 0px; }"));
}

void TmqDBGrid::SetTitleLines(int lineas) {
    titleLines_ = std::max(1, lineas);
    AplicarTitulos();
}

void TmqDBGrid::SetTitleFont(const QFont& fuente) {
    horizontalHeader()->setFont(fuente);
    AplicarTitulos();
}

void TmqDBGrid::AplicarTitulos() {
    const QFontMetrics fm(horizontalHeader()->font());
    // Two title lines with a line spacing of 15 pixels give a height of 36.
    horizontalHeader()->setFixedHeight(titleLines_ * fm.lineSpacing() + 6);
}

void TmqDBGrid::SetRowHeightPercent(int porcentaje) {
    rowPercent_ = porcentaje;
    // At 115 percent, a font 14 pixels high gives 14 * 115 / 100 = 16, plus 2: rows of 18 pixels.
    verticalHeader()->setDefaultSectionSize(QFontMetrics(font()).height() * rowPercent_ / 100 + 2);
}

void TmqDBGrid::SetReadOnly(bool soloLectura) {
    readOnly_ = soloLectura;
    // Without triggers, keys and double clicks do not try to open an editor. Check boxes need none
    // and are stopped by the model's flags.
    setEditTriggers(soloLectura
                        ? QAbstractItemView::NoEditTriggers
                        : QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                              QAbstractItemView::AnyKeyPressed);
}

void TmqDBGrid::SetDecimales(int decimales) {
    if (decimales == decimales_) return;
    decimales_ = decimales;
    // A full refresh, because the measured widths belong to the old texts and would not shrink
    // otherwise.
    Refrescar(true);
}

void TmqDBGrid::SetRowSelect(bool filas) {
    setSelectionBehavior(filas ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
}

void TmqDBGrid::updateGeometries() {
    // The base sets the viewport margins for the headers, so the footer's bottom margin has to be
    // added after it.
    QTableView::updateGeometries();
    if (enGeometria_ || !pie_) return;
    // Changing the margins leads back into this method; the flag ends that recursion.
    enGeometria_ = true;
    const int abajo = showFooter_ ? footerHeight_ : 0;
    const QMargins m = viewportMargins();
    if (m.bottom() != abajo) setViewportMargins(m.left(), m.top(), m.right(), abajo);
    const QRect vg = viewport()->geometry();
    // The footer fills the strip that the bottom margin has freed just below the viewport.
    pie_->setGeometry(contentsRect().left(), vg.bottom() + 1, contentsRect().width(), abajo);
    pie_->setVisible(showFooter_);
    enGeometria_ = false;
}

void TmqDBGrid::currentChanged(const QModelIndex& actual, const QModelIndex& anterior) {
    QTableView::currentChanged(actual, anterior);
    // Leaving a column switches it on, entering the next one off again.
    if (actual.column() != anterior.column()) EditCalculated = !actual.isValid();
    // Moves made by SeguirRegistro and moves within one row do not concern the set.
    if (moviendo_ || !actual.isValid() || actual.row() == anterior.row()) return;
    platform::data::DataSet* ds = modelo_->Datos();
    if (!ds || actual.row() == modelo_->FilaActual()) return;
    try {
        // Rows count from 0 and records from 1, so row 4 asks for record 5.
        ds->SetRecNo(actual.row() + 1);
    } catch (const std::exception& e) {
        platform::ui::ShowMessage(e.what());
        // The set did not go along, so the refresh brings the current cell back to the set's
        // record.
        Refrescar(true);
    }
}

bool TmqDBGrid::EsCampoFlotante() const {
    Field* f = CampoActual();
    return f && f->IsFloat();
}

// Either mark alone gives the user's decimal separator, so the point of the numeric keypad works
// where a comma is used. Longer texts come back unchanged.
QString TmqDBGrid::SustituirDecimal(const QString& texto) const {
    if (texto != QLatin1String(".") && texto != QLatin1String(",")) return texto;
    return QString(QLatin1Char(estilo::SeparadorDecimal()));
}

bool TmqDBGrid::viewportEvent(QEvent* e) {
    const bool r = QTableView::viewportEvent(e);
    // The columns are shared out for the new width once the view has dealt with the resize.
    if (e->type() == QEvent::Resize) Repartir();
    return r;
}

// True when the refresh was put off until the grid is shown; false tells the caller to do it now.
bool TmqDBGrid::Aplazar(bool reiniciar) {
    // A grid on a page not shown while its window is: nothing to draw until it is shown.
    if (isVisible() || !window()->isVisible()) return false;
    aplazado_ = true;
    // Several notices merge into one refresh, and a single request for a reset among them is
    // enough to make it a full one.
    reiniciarAplazado_ = reiniciarAplazado_ || reiniciar;
    return true;
}

bool TmqDBGrid::event(QEvent* e) {
    if (e->type() == QEvent::Show && aplazado_) {
        aplazado_ = false;
        // Both flags are lowered before the refresh runs, so a notice arriving meanwhile is not
        // lost.
        Refrescar(std::exchange(reiniciarAplazado_, false));
    }
    // Tab is taken here because Qt's event handling can use it to move the focus before
    // keyPressEvent sees it.
    if (e->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(e);
        const bool tab = k->key() == Qt::Key_Tab || k->key() == Qt::Key_Backtab;
        if (tab && TabSaleDeRejilla && !(k->modifiers() & Qt::ControlModifier)) {
            const bool atras = k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier);
            // The QWidget version is named on purpose: the item view's override would turn Tab
            // into a step between cells.
            QWidget::focusNextPrevChild(!atras);
            return true;
        }
        if (tab && EnterToTab) {
            if (k->modifiers() & Qt::ControlModifier) {
                // With Control removed, the key walks the cells as a plain Tab would. This leaves
                // a way to move by cell when TabSaleDeRejilla makes Tab itself leave the grid.
                QKeyEvent sinControl(k->type(), k->key(), k->modifiers() & ~Qt::ControlModifier,
                                     k->text(), k->isAutoRepeat(), k->count());
                keyPressEvent(&sinControl);
            } else {
                keyPressEvent(k);
            }
            return true;
        }
    }
    return QTableView::event(e);
}

void TmqDBGrid::keyPressEvent(QKeyEvent* e) {
    const int key = e->key();
    const Qt::KeyboardModifiers mods = e->modifiers();
    const bool shift = mods & Qt::ShiftModifier;
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    const int columna = ColumnaActual();
    const int ultima = modelo_->columnCount() - 1;
    // Accepted at the start, so a key that finds nowhere to go, as at the last cell, is not passed
    // on to the parent window.
    e->accept();

    // For keys that must not move the cell: the handler is told, and what it writes into the key
    // is ignored.
    auto soloKeyDown = [&] {
        int k = key;
        if (OnKeyDown) OnKeyDown(*this, k, mods);
    };
    // The base grid: OnKeyDown, then Enter and Tab walk the cells across rows.
    auto base = [&](int paso) {
        int k = key;
        if (OnKeyDown) OnKeyDown(*this, k, mods);
        // The handler cancels the key by setting it to 0.
        if (k == 0) return;
        if (paso == 0) {
            if (e->text().size() == 1 && EsCampoFlotante()) {
                const QString t = SustituirDecimal(e->text());
                if (t != e->text()) {
                    // The key event carries its text unchangeably, so a new one is made with the
                    // right separator. It may also open the cell editor, which then starts with
                    // that character.
                    QKeyEvent otro(e->type(), key, mods, t, e->isAutoRepeat(), e->count());
                    QTableView::keyPressEvent(&otro);
                    return;
                }
            }
            QTableView::keyPressEvent(e);
            return;
        }
        const int fila = currentIndex().row();
        if (fila < 0) return;
        if (paso > 0 && columna < ultima) return SetColumnaActual(columna + 1);
        if (paso < 0 && columna > 0) return SetColumnaActual(columna - 1);
        // Past the end of a row the walk goes on at the first cell of the next; going back it goes
        // to the last cell of the previous one. At either end of the grid it stops.
        const int otraFila = fila + paso;
        if (otraFila < 0 || otraFila >= modelo_->rowCount()) return;
        setCurrentIndex(modelo_->index(otraFila, paso > 0 ? 0 : ultima));
    };

    // Shift and Tab can arrive as a key of its own or as Tab with the modifier.
    const bool backtab = key == Qt::Key_Backtab || (key == Qt::Key_Tab && shift);
    if (EnterToTab && (enter || key == Qt::Key_Tab) && !shift) {
        // Within the row the step is made without calling OnKeyDown; the handler hears of Enter or
        // Tab just at the last column, and of the backward step at the first.
        if (columna < ultima) return SetColumnaActual(columna + 1);
        if (!MoveByRow) return soloKeyDown();
        return base(+1);
    }
    if (EnterToTab && backtab) {
        if (columna > 0) return SetColumnaActual(columna - 1);
        if (!MoveByRow) return soloKeyDown();
        return base(-1);
    }
    // Without MoveByRow the vertical keys go to the handler alone, which keeps the grid on its
    // present record.
    if (EnterToTab && !MoveByRow &&
        (key == Qt::Key_PageUp || key == Qt::Key_PageDown || key == Qt::Key_Up ||
         key == Qt::Key_Down))
        return soloKeyDown();
    // Reached by Enter when EnterToTab is off, and by Shift with Enter: the handler runs first and
    // may cancel the step.
    if (enter) return base(+1);
    base(0);
}

void TmqDBGrid::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
    // The editor is closed before the step below, so that the cell has been left when the current
    // one changes.
    QTableView::closeEditor(editor, hint);
    // Enter in a cell editor goes on as Enter in the grid.
    if (hint == QAbstractItemDelegate::SubmitModelCache) {
        QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
        keyPressEvent(&enter);
    }
}

bool TmqDBGrid::eventFilter(QObject* watched, QEvent* event) {
    // Keys typed into a cell editor: the point and the comma of a float column.
    if (event->type() == QEvent::KeyPress && watched->isWidgetType() && watched != this &&
        EsCampoFlotante()) {
        auto* k = static_cast<QKeyEvent*>(event);
        const QString t = SustituirDecimal(k->text());
        // This comparison also ends the recursion: the event sent below comes through this filter
        // again, but its text is by then the separator and passes unchanged.
        if (t != k->text()) {
            QKeyEvent otro(k->type(), k->key(), k->modifiers(), t, k->isAutoRepeat(), k->count());
            QCoreApplication::sendEvent(watched, &otro);
            return true;
        }
    }
    return QTableView::eventFilter(watched, event);
}

// ------------------------------------------------------------------- layout file

QString TmqDBGrid::RutaRejillas() const {
    const QString carpeta =
        CarpetaRejillas.isEmpty() ? disposicion::CarpetaUsuario() : CarpetaRejillas;
    return QDir(carpeta).filePath(QStringLiteral("Rejillas.ini"));
}

QString TmqDBGrid::SeccionRejillas() const {
    if (!IniSection.isEmpty()) return IniSection;
    // The window's and the grid's object names form the key, so they must be set and stay the same
    // between runs, or grids would share a section or lose theirs.
    return window()->objectName() + objectName();
}

namespace {
// The delimiter of the layout file's values, as every grid of the house sets it.
const QString kDelimitador = QStringLiteral(";;");
}  // namespace

// Widths are written in characters, not pixels; CargarColumnas converts them with the font in use
// when it reads them.
void TmqDBGrid::SalvarColumnas() {
    std::vector<disposicion::Columna> cols;
    for (const auto& c : columnas_)
        cols.push_back({QString::fromStdString(c.Campo), c.Ancho, c.Titulo, c.SoloLectura});
    disposicion::EscribirSeccion(RutaRejillas(), SeccionRejillas(), kDelimitador, cols);
}

void TmqDBGrid::CargarColumnas() {
    // Stays false unless the section is read in full or found absent, and focusOutEvent does not
    // save without it. A file that failed to read is thus not replaced by the present columns.
    seccionLeida_ = false;
    platform::data::DataSet* ds = modelo_->Datos();
    if (!ds) return;
    disposicion::Seccion s =
        disposicion::LeerSeccion(RutaRejillas(), SeccionRejillas(), kDelimitador);
    // What cannot be read is neither applied nor written over.
    if (s.estado == disposicion::Estado::Ilegible) return;
    // With FiltrarRejillas, a stored list with another number of columns, say 8 against the grid's
    // 10, gives way to the present list, which is written and read back.
    if (FiltrarRejillas && s.columnas.size() != columnas_.size() && !columnas_.empty()) {
        SalvarColumnas();
        s = disposicion::LeerSeccion(RutaRejillas(), SeccionRejillas(), kDelimitador);
    }
    if (s.estado == disposicion::Estado::Ausente) seccionLeida_ = true;
    if (s.estado != disposicion::Estado::Leida) return;
    // The stored list becomes the column list; a column keeps what the file does not hold. A
    // list naming a field the set lacks is not this grid's: the designed columns stay.
    const int cw = AnchoCaracter();
    std::vector<TmqColumna> cols;
    for (const disposicion::Columna& g : s.columnas) {
        const std::string campo = g.Campo.toStdString();
        // Leaves before anything is changed, and with seccionLeida_ still false the stored list is
        // not overwritten on leaving either.
        if (!ds->FindField(campo)) return;
        TmqColumna c;
        c.Campo = campo;
        for (const auto& x : columnas_)
            if (platform::text::SameText(x.Campo, campo)) c = x;
        const int diseno = c.Ancho;
        // Limited to what fits on the screen: with 1920 pixels and 7-pixel digits, at most 1916 /
        // 7 = 273 characters.
        c.Ancho = std::min(g.Ancho, std::max(1, (AnchoMaximo() - 4) / cw));
        // A stored width equal to the designed one leaves the column to Repartir. A different one
        // counts as the user's choice and is held in pixels.
        if (c.Ancho != diseno || c.AnchoUsuario > 0) c.AnchoUsuario = c.Ancho * cw + 4;
        c.Titulo = g.Titulo;
        c.SoloLectura = g.SoloLectura;
        cols.push_back(std::move(c));
    }
    seccionLeida_ = true;
    // Switched off before the refresh, which would otherwise replace the loaded list with the
    // visible fields.
    columnasAutomaticas_ = false;
    columnas_ = std::move(cols);
    Refrescar(true);
}

void TmqDBGrid::focusInEvent(QFocusEvent* e) {
    // Coming back from a cell editor is not a new entry, as dentro_ is still set, so the layout is
    // not read again over the present columns.
    if (!dentro_ && GuardarColumnas) CargarColumnas();
    dentro_ = true;
    QTableView::focusInEvent(e);
    viewport()->update();
}

void TmqDBGrid::focusOutEvent(QFocusEvent* e) {
    QWidget* nuevo = QApplication::focusWidget();
    // Focus that passes to a child, such as a cell editor, or to a popup menu does not count as
    // leaving.
    const bool sale = !(nuevo && isAncestorOf(nuevo)) && e->reason() != Qt::PopupFocusReason;
    if (sale && dentro_) {
        dentro_ = false;
        if (GuardarColumnas && seccionLeida_ && !columnas_.empty()) SalvarColumnas();
    }
    QTableView::focusOutEvent(e);
    // Repainted because cell handlers are told through Foco whether the grid has the focus and may
    // color by it.
    viewport()->update();
}
