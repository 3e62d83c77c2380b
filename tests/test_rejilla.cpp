// The data grid over the entry-line sets.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QScreen>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <QVBoxLayout>
#include <algorithm>

#include "components/mqRxMemoryData.h"
#include "controls/mqDBGrid.h"
#include "data/ModuloDatos.h"
#include "platform/ui/Estilo.h"
#include "platform/ui/TextoQt.h"
#include "support/EntornoQt.h"

using namespace platform::data;

namespace {

// The order fixes the column numbers used throughout the tests: 0 line, 1 date, 2 account, 3 name,
// 4 concept code, 5 concept name, 6 debit, 7 credit. The widths count characters, not pixels.
std::vector<TmqColumna> ColumnasDiario() {
    const std::tuple<const char*, int, const char*> lista[] = {
        {"LINEA_DIA", 3, " "},
        {"FECHAASIENTO_DIA", 12, "Fecha"},
        {"CUENTA_DIA", 12, "Cuenta"},
        {"NOMBRE_CTA", 30, "Nombre"},
        {"CONCEPTOCODIGO_DIA", 4, "Clave"},
        {"CONCEPTONOMBRE_DIA", 47, "Concepto"},
        {"IMPORTEDEBE_DIA", 10, "Debe"},
        {"IMPORTEHABER_DIA", 10, "Haber"}};
    std::vector<TmqColumna> r;
    for (const auto& [campo, ancho, titulo] : lista) {
        TmqColumna c;
        c.Campo = campo;
        c.Ancho = ancho;
        c.Titulo = titulo;
        r.push_back(c);
    }
    return r;
}

// Joins the memory set, the data source and the grid as a window does. Tests change rx and look at
// the grid's model, or act on the grid and look at rx. otro is a second control for the focus to
// go to.
class Rejilla : public ::testing::Test {
  protected:
    void SetUp() override {
        // The expected texts carry Spanish separators, so the default locale can't be left to the
        // machine that runs the tests.
        QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
        DefinirApunte(rx, true);
        rx.Open();
        fuente.SetDataSet(&rx);
        ventana.setObjectName("FormPrueba");
        auto* capa = new QVBoxLayout(&ventana);
        grid = new TmqDBGrid(&ventana);
        grid->setObjectName("mqDBGridDiario");
        grid->SetColumnas(ColumnasDiario());
        grid->SetDataSource(&fuente);
        grid->GuardarColumnas = false;  // as every grid of the module
        otro = new QLineEdit(&ventana);
        capa->addWidget(grid);
        capa->addWidget(otro);
        ventana.resize(900, 300);
    }
    void TearDown() override {
        // Detaches the grid while the source and the set still exist. The default locale belongs
        // to the whole process, so it is put back for the tests that follow.
        grid->SetDataSource(nullptr);
        QLocale::setDefault(QLocale::c());
    }

    // Posts one line and leaves it as the current record. The colorlinea value has no column in
    // the grid; the colour test reads it through the cell.
    void Linea(int linea, const char* cuenta, double debe, double haber, int color) {
        rx.Append();
        rx.FieldByName("LINEA_DIA").SetAsInteger(linea);
        rx.FieldByName("CUENTA_DIA").SetAsString(cuenta);
        rx.FieldByName("NOMBRE_CTA").SetAsString("Trabajador");
        rx.FieldByName("IMPORTEDEBE_DIA").SetAsFloat(debe);
        rx.FieldByName("IMPORTEHABER_DIA").SetAsFloat(haber);
        rx.FieldByName("colorlinea").SetAsInteger(color);
        rx.Post();
    }
    // Numbers from 1 on each call, so a second call adds lines with repeated numbers, and the
    // amounts are 100, 200, 300 and so on.
    void Lineas(int n) {
        for (int i = 1; i <= n; ++i) Linea(i, "640000001", 100.0 * i, 0, i);
    }
    // Key and focus tests need a window that is really active, since a widget has no keyboard
    // focus in an inactive one. A failed wait leaves this helper but not the test that called it.
    void Activar() {
        ventana.show();
        ventana.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
        grid->setFocus();
    }
    // Returns the text as shown, after formatting, not the stored value.
    QString Texto(int fila, int col) { return grid->model()->index(fila, col).data().toString(); }

    TmqRxMemoryData rx;
    DataSource fuente;
    QWidget ventana;
    // The window owns both widgets as their Qt parent, so nothing here deletes them.
    TmqDBGrid* grid = nullptr;
    QLineEdit* otro = nullptr;
};

TEST_F(Rejilla, FollowsAppendPostDeleteAndTheCurrentRecord) {
    EXPECT_EQ(grid->model()->rowCount(), 0);
    Lineas(3);
    EXPECT_EQ(grid->model()->rowCount(), 3);
    // Records count from 1 and grid rows from 0, so the third record is row 2.
    EXPECT_EQ(grid->currentIndex().row(), 2);
    EXPECT_EQ(Texto(1, 2), "640000001");

    rx.Append();
    // A record being added has its row before it is posted, and Cancel takes that row away again.
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(grid->currentIndex().row(), 3);
    rx.Cancel();
    EXPECT_EQ(grid->model()->rowCount(), 3);

    rx.SetRecNo(1);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    // The link works both ways: choosing a cell in row 1 moves the set to record 2.
    grid->setCurrentIndex(grid->model()->index(1, 3));
    EXPECT_EQ(rx.RecNo(), 2);

    rx.Delete();
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(Texto(1, 0), "3");
    rx.EmptyTable();
    EXPECT_EQ(grid->model()->rowCount(), 0);
}

TEST_F(Rejilla, HoldsStillWhileControlsAreDisabled) {
    Lineas(2);
    rx.First();
    // From here the set grows to five records and moves on, while the grid must keep its two rows
    // and its current row until EnableControls.
    rx.DisableControls();
    Lineas(3);
    rx.Next();
    EXPECT_EQ(grid->model()->rowCount(), 2);
    EXPECT_EQ(grid->currentIndex().row(), 0);
    rx.EnableControls();
    EXPECT_EQ(grid->model()->rowCount(), 5);
    EXPECT_EQ(grid->currentIndex().row(), rx.RecNo() - 1);
}

TEST_F(Rejilla, HiddenInAShownWindowCatchesUpWhenShown) {
    Lineas(2);
    Activar();
    grid->hide();
    Lineas(3);
    // Moves to record 4 and edits it while the grid is hidden. On showing, the grid has to catch
    // up with the row count, the position and the changed text together.
    rx.SetRecNo(4);
    rx.Edit();
    rx.FieldByName("CUENTA_DIA").SetAsString("629000000");
    rx.Post();
    // A hidden grid does not follow the set, so the model still has the two rows it had when it
    // was hidden.
    EXPECT_EQ(grid->model()->rowCount(), 2);
    grid->show();
    EXPECT_EQ(grid->model()->rowCount(), 5);
    EXPECT_EQ(grid->currentIndex().row(), 3);
    EXPECT_EQ(Texto(3, 2), "629000000");
    // Closed while hidden: shown empty.
    grid->hide();
    rx.Close();
    grid->show();
    EXPECT_EQ(grid->model()->rowCount(), 0);
}

TEST_F(Rejilla, DetachedGridIsEmptyAndReattachedFollowsAgain) {
    Lineas(2);
    grid->SetDataSource(nullptr);
    EXPECT_EQ(grid->model()->rowCount(), 0);
    // The set goes on without the grid, reaching four records with the third current; attaching
    // again has to pick up both.
    Lineas(2);
    rx.SetRecNo(3);
    grid->SetDataSource(&fuente);
    EXPECT_EQ(grid->model()->rowCount(), 4);
    EXPECT_EQ(grid->currentIndex().row(), 2);
    rx.Close();
    EXPECT_EQ(grid->model()->rowCount(), 0);
}

TEST_F(Rejilla, PaintsTitlesFooterAndRaisesOnDrawColumnCell) {
    grid->OnUpdateFooter = [](TmqDBGrid& g) { g.SetFooterValue("IMPORTEDEBE_DIA", "1,00"); };
    std::vector<std::pair<int, std::string>> dibujadas;
    // Notes the column number and the field passed for each drawn cell, to check later that the
    // two agree.
    grid->OnDrawColumnCell = [&](TmqDBGrid&, QPainter&, const QRect&, int col, const TmqColumna& c,
                                 QStyle::State) {
        dibujadas.push_back({col, c.Campo});
    };
    Lineas(2);
    ventana.show();
    // Grabbing renders the grid into an image at once, which raises the drawing callback and gives
    // pixels to compare.
    const QImage i = grid->grab().toImage();
    // The title band on its colour, the footer row below the rows with white cells.
    const int xDebe = grid->viewport()->x() + grid->columnViewportPosition(6) + 5;
    EXPECT_EQ(i.pixelColor(xDebe, grid->horizontalHeader()->height() / 2), QColor(253, 224, 138));
    // The footer lies below the viewport, so its middle is taken from the viewport's bottom edge.
    // The x of the debit column falls on a white cell, while a point left of the viewport falls on
    // the footer's own background.
    const int yPie = grid->viewport()->geometry().bottom() + 1 + grid->FooterHeight() / 2;
    EXPECT_EQ(i.pixelColor(xDebe, yPie), QColor(Qt::white));
    EXPECT_EQ(i.pixelColor(grid->viewport()->x() - 5, yPie), QColor(239, 235, 222));
    EXPECT_GE(grid->viewport()->geometry().bottom() + grid->FooterHeight(), grid->height() - 30);
    // Without a footer the viewport takes that space back, down to the bottom of the contents less
    // the horizontal scroll bar when there is one.
    grid->SetShowFooter(false);
    EXPECT_EQ(
        grid->viewport()->geometry().bottom(),
        grid->contentsRect().bottom() -
            (grid->horizontalScrollBar()->isVisible() ? grid->horizontalScrollBar()->height() : 0));

    ASSERT_FALSE(dibujadas.empty());
    for (const auto& [col, campo] : dibujadas) EXPECT_EQ(campo, grid->Columnas()[col].Campo);
    // There are two rows and one paint, so the first column is drawn twice.
    EXPECT_EQ(
        std::count_if(dibujadas.begin(), dibujadas.end(), [](auto& d) { return d.first == 0; }), 2);
}

// One picture and value with the text expected under Spanish and under US English separators.
struct CasoFormato {
    const char* formato;
    double valor;
    const char* es;
    const char* en;
};

TEST(FormatoNumeros, PicturesWithTheUsersSeparators) {
    const CasoFormato casos[] = {
        {"#,##0.00", 1234567.89, "1.234.567,89", "1,234,567.89"},
        {"#,##0.00", 1234.5, "1.234,50", "1,234.50"},
        {"#,##0.00", 0, "0,00", "0.00"},
        {"#,##0.00", -1234.5, "-1.234,50", "-1,234.50"},
        {"#,##0.00", 0.005, "0,01", "0.01"},
        {"#,###.##", 1234567.89, "1.234.567,89", "1,234,567.89"},
        {"#,###.##", 1234.5, "1.234,5", "1,234.5"},
        {"#,###.##", 100, "100", "100"},
        {"#,###.##", 0, "", ""},
        {"#,###.##", 0.25, ",25", ".25"},
        {"#,##0.##", 999.999, "1.000", "1,000"},
        {"0.00;(0.00);cero", -3.5, "(3,50)", "(3.50)"},
        {"0.00;(0.00);cero", 0, "cero", "cero"},
    };
    const QLocale es(QLocale::Spanish, QLocale::Spain), en(QLocale::English, QLocale::UnitedStates);
    for (const auto& c : casos) {
        SCOPED_TRACE(std::string(c.formato) + " " + std::to_string(c.valor));
        EXPECT_EQ(estilo::FormatFloat(c.formato, c.valor, es), QString::fromUtf8(c.es));
        EXPECT_EQ(estilo::FormatFloat(c.formato, c.valor, en), QString::fromUtf8(c.en));
    }
}

TEST_F(Rejilla, AmountsShowTheirDisplayFormatAndFooterComesFromTheWindow) {
    grid->OnUpdateFooter = [this](TmqDBGrid& g) {
        double debe = 0;
        // Adds up the rows by their number instead of walking the set with Next, which would move
        // the current record the grid follows.
        for (int i = 0; i < rx.RecordCount(); ++i)
            debe += ValueToFloat(rx.RowValue(i, rx.FieldByName("IMPORTEDEBE_DIA").Index()));
        g.SetFooterValue("IMPORTEDEBE_DIA", estilo::FormatFloat("#,##0.00", debe));
        g.SetFooterValue("IMPORTEHABER_DIA", estilo::FormatFloat("#,##0.00", 0));
    };
    Linea(1, "640000001", 1234567.891, 0, 1);
    Linea(2, "476000001", 0, 1234.5, 1);
    EXPECT_EQ(Texto(0, 6), "1.234.567,89");
    // A zero amount leaves its cell empty, while the footer below shows "0,00" because the
    // callback formats that total itself.
    EXPECT_EQ(Texto(0, 7), "");
    // No number of decimals has been set, so the field's own format applies and the trailing zero
    // is dropped.
    EXPECT_EQ(Texto(1, 7), "1.234,5");
    EXPECT_EQ(grid->FooterValue("IMPORTEDEBE_DIA"), "1.234.567,89");
    // Footer values are found by field name without regard to case.
    EXPECT_EQ(grid->FooterValue("importehaber_dia"), "0,00");
    EXPECT_EQ(grid->model()->headerData(1, Qt::Horizontal).toString(), "Fecha");
}

TEST(FormatoNumeros, AmountsWithTheCompanysDecimalsUnderSpanish) {
    // Qt 6.4's own Spanish grouping leaves "1234,50" and "1234.567,89": the house formats alone.
    const QLocale es(QLocale::Spanish, QLocale::Spain);
    // 2891.25 to one decimal and 1.0625 to three are exact halves and round up, to "2.891,3" and
    // "1,063". -0.004 becomes zero without a sign.
    const struct {
        int decimales;
        double valor;
        const char* texto;
    } casos[] = {
        {2, 1234567.891, "1.234.567,89"},
        {2, 1234.5, "1.234,50"},
        {2, 0, "0,00"},
        {2, -0.004, "0,00"},
        {1, 2891.25, "2.891,3"},
        {0, 1234567.5, "1.234.568"},
        {0, 999, "999"},
        {3, 1.0625, "1,063"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.decimales) + " " + std::to_string(c.valor));
        EXPECT_EQ(estilo::FormatearImporte(c.valor, c.decimales, es), QString::fromUtf8(c.texto));
    }
    // With no decimals the picture has no decimal point either.
    EXPECT_EQ(formato::FormatoImporte(0), "#,##0");
    EXPECT_EQ(formato::FormatoImporte(2), "#,##0.00");
}

TEST_F(Rejilla, AmountsShowTheCompanysDecimalsRightAlignedAndZeroStaysBlank) {
    auto cols = ColumnasDiario();
    TmqColumna base;
    base.Campo = "BASEEXENTA";  // a float field whose own format shows zero
    cols.push_back(base);
    grid->SetColumnas(cols);
    // The amount is blank when it rounds to zero, not just when it is zero: 0.004 with 2 decimals
    // and 0.4 with none leave the cell empty. BASEEXENTA shows such zeros. With -1 each field goes
    // back to its own format, so 2891.2 is "2.891,2" in one and "2891,2", without grouping, in the
    // other.
    const struct {
        int decimales;
        double valor;
        const char *texto, *base;
    } casos[] = {
        {2, 2891.2, "2.891,20", "2.891,20"},
        {2, 1207, "1.207,00", "1.207,00"},
        {2, 0, "", "0,00"},
        {2, 0.004, "", "0,00"},
        {2, -3.5, "-3,50", "-3,50"},
        {1, 2891.25, "2.891,3", "2.891,3"},
        {1, 1207, "1.207,0", "1.207,0"},
        {1, 0, "", "0,0"},
        {0, 2891.5, "2.892", "2.892"},
        {0, 1207, "1.207", "1.207"},
        {0, 0.4, "", "0"},
        {-1, 2891.2, "2.891,2", "2891,2"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(std::to_string(c.decimales) + " " + std::to_string(c.valor));
        grid->SetDecimales(c.decimales);
        EXPECT_EQ(grid->Decimales(), c.decimales);
        // Empties the set so that row 0 is the line of the present case.
        rx.EmptyTable();
        Linea(1, "640000001", c.valor, 0, 1);
        rx.Edit();
        rx.FieldByName("BASEEXENTA").SetAsFloat(c.valor);
        rx.Post();
        EXPECT_EQ(Texto(0, 6), QString::fromUtf8(c.texto));
        EXPECT_EQ(Texto(0, 7), "");  // the credit of a debit line
        // A format-less float field: every zero is shown.
        EXPECT_EQ(Texto(0, 8), QString::fromUtf8(c.base));
        // The alignment role may join horizontal and vertical flags, so the right-hand bit is
        // tested instead of the whole value.
        for (int col : {6, 7, 8})
            EXPECT_TRUE(grid->model()->index(0, col).data(Qt::TextAlignmentRole).toInt() &
                        Qt::AlignRight);
    }
}

// A line whose name and concept code are given.
void LineaConNombre(TmqRxMemoryData& rx, const QString& nombre, const char* clave) {
    rx.Append();
    rx.FieldByName("LINEA_DIA").SetAsInteger(1);
    rx.FieldByName("CUENTA_DIA").SetAsString("640000001");
    rx.FieldByName("NOMBRE_CTA").SetAsString(platform::ui::AAnsi(nombre));
    rx.FieldByName("CONCEPTOCODIGO_DIA").SetAsString(clave);
    rx.FieldByName("IMPORTEDEBE_DIA").SetAsFloat(2891.2);
    rx.Post();
}

// Compared with the viewport's width: when both are equal the columns fill the grid exactly, with
// no gap at the right and nothing to scroll.
int SumaAnchos(TmqDBGrid& g) {
    int suma = 0;
    for (int c = 0; c < g.model()->columnCount(); ++c) suma += g.columnWidth(c);
    return suma;
}

TEST_F(Rejilla, ColumnsFitTitlesAndTextsAsFarAsTheWidthAllowsAndShareWhatIsLeft) {
    const QString largo =
        QStringLiteral("REMUNERACIONES PENDIENTES DE PAGO MARÍA DEL CARMEN FERNÁNDEZ");
    LineaConNombre(rx, largo, "NOM");
    // Titles and cells are measured with their own fonts, which need not be the same.
    const QFontMetrics titulos(grid->horizontalHeader()->font()), celdas(grid->font());
    struct Caso {
        int anchoVentana;
        bool nombreEntero;  // the whole name fits
    } casos[] = {{1600, true}, {2400, true}, {900, false}};
    ventana.show();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.anchoVentana);
        ventana.resize(c.anchoVentana, 300);
        // Lets the resize reach the grid before its columns are measured.
        QApplication::processEvents();
        // Titles whole: "Clave" is wider than its four characters.
        for (int col = 0; col < 8; ++col)
            EXPECT_GT(grid->columnWidth(col),
                      titulos.horizontalAdvance(grid->Columnas()[col].Titulo))
                << col;
        EXPECT_GT(grid->columnWidth(4), celdas.horizontalAdvance("NOM"));
        // Compares two truths, so it fails as well if the name still fits in the narrow window,
        // where it has to be cut.
        EXPECT_EQ(grid->columnWidth(3) > celdas.horizontalAdvance(largo), c.nombreEntero);
        // Narrow: the name is cut below its design rather than a figure scrolled out of sight.
        EXPECT_EQ(SumaAnchos(*grid), grid->viewport()->width());
        EXPECT_GT(grid->columnWidth(6), celdas.horizontalAdvance("2.891,20"));
    }
    // The widest window gave every column a share of the width left over.
    ventana.resize(1600, 300);
    QApplication::processEvents();
    std::vector<int> antes;
    for (int col = 0; col < 8; ++col) antes.push_back(grid->columnWidth(col));
    ventana.resize(2400, 300);
    QApplication::processEvents();
    for (int col = 0; col < 8; ++col) EXPECT_GT(grid->columnWidth(col), antes[col]) << col;
}

TEST_F(Rejilla, ColumnsWithShortTextsMakeRoomForLongOnesAndTotals) {
    grid->OnUpdateFooter = [](TmqDBGrid& g) {
        // The total is wider than the 2.891,20 of the rows, so the debit column has to be measured
        // with its footer too.
        g.SetFooterValue("IMPORTEDEBE_DIA", estilo::FormatFloat("#,##0.00", 1234567.89));
    };
    const QString largo = QStringLiteral("REMUNERACIÓN PTE. ORDÓÑEZ ESPAÑA, MARÍA DEL CARMEN");
    for (int i = 0; i < 3; ++i) {
        // One long name between two short ones: the column must fit the widest text, not that of
        // the first or the last row.
        LineaConNombre(rx, i == 1 ? largo : QStringLiteral("ALONSO RUIZ, LUCÍA"), "N01");
        rx.Edit();
        rx.FieldByName("FECHAASIENTO_DIA").SetAsDateTime(DateTime::FromYmd(2026, 3, 31));
        rx.FieldByName("CONCEPTONOMBRE_DIA").SetAsString("NOMINA MARZO");
        rx.Post();
    }
    const QFontMetrics celdas(grid->font());
    // The designed width in pixels: each column takes its characters times the width of a 0, plus
    // 4 pixels. At 7 pixels a digit, a column of 10 would take 74.
    int diseno = 0;
    for (const auto& c : grid->Columnas()) diseno += c.Ancho * celdas.horizontalAdvance('0') + 4;
    // Narrower than the design: the concept's room goes to the name, and nothing scrolls.
    ventana.resize(diseno - 40, 300);
    ventana.show();
    QApplication::processEvents();
    // Makes sure the grid really is narrower than its design; otherwise the checks below would
    // pass without any room having been moved.
    ASSERT_LT(grid->viewport()->width(), diseno);
    EXPECT_GT(grid->columnWidth(3), celdas.horizontalAdvance(largo));
    EXPECT_GT(grid->columnWidth(6), celdas.horizontalAdvance("1.234.567,89"));
    EXPECT_EQ(SumaAnchos(*grid), grid->viewport()->width());
    EXPECT_FALSE(grid->horizontalScrollBar()->isVisible());
}

// Totals, amounts, dates and codes are read whole however narrow the grid: long texts are cut
// first, and only when even that is not enough does the grid scroll.
TEST_F(Rejilla, FootersAndFiguresAreNeverCut) {
    grid->OnUpdateFooter = [](TmqDBGrid& g) {
        g.SetFooterValue("IMPORTEDEBE_DIA", estilo::FormatFloat("#,##0.00", 3904036.43));
        g.SetFooterValue("IMPORTEHABER_DIA", estilo::FormatFloat("#,##0.00", 3904036.43));
    };
    const QString largo = QStringLiteral("REMUNERACIÓN PTE. ORDÓÑEZ ESPAÑA, MARÍA DEL CARMEN");
    // Long texts in both the name and the concept and amounts in the millions make the columns ask
    // for more room than the narrower windows have.
    for (int i = 0; i < 40; ++i) {
        LineaConNombre(rx, largo, "N01");
        rx.Edit();
        rx.FieldByName("CONCEPTONOMBRE_DIA").SetAsString(largo.toStdString());
        rx.FieldByName("IMPORTEDEBE_DIA").SetAsFloat(1234567.89);
        rx.FieldByName("FECHAASIENTO_DIA").SetAsDateTime(DateTime::FromYmd(2026, 3, 31));
        rx.Post();
    }
    grid->UpdateFooter();
    const QFontMetrics celdas(grid->font());
    ventana.show();
    // 1000 and 700 pixels have to do without scrolling by cutting long texts. At 400 even that is
    // not enough, so the scroll bar must appear and the figures must still be whole.
    for (const int ancho : {1000, 700, 400}) {
        SCOPED_TRACE(ancho);
        ventana.resize(ancho, 300);
        QApplication::processEvents();
        for (const char* campo : {"IMPORTEDEBE_DIA", "IMPORTEHABER_DIA"}) {
            // The two names differ first at their eighth letter, D for the debit and H for the
            // credit.
            const int col = campo[7] == 'D' ? 6 : 7;
            // The footer draws its text 3 pixels in from each side of its cell.
            EXPECT_GE(grid->columnWidth(col) - 6,
                      celdas.horizontalAdvance(grid->FooterValue(campo)))
                << campo;
        }
        // The line, the date, the account, the key and the amount of a row.
        for (const int col : {0, 1, 2, 4, 6}) {
            EXPECT_GE(grid->columnWidth(col), celdas.horizontalAdvance(Texto(0, col)))
                << Texto(0, col).toStdString();
        }
        EXPECT_EQ(grid->horizontalScrollBar()->isVisible(), ancho == 400);
        if (ancho == 700) {
            EXPECT_LT(grid->columnWidth(5), celdas.horizontalAdvance(largo))
                << "the concept is cut";
        }
    }
}

// Figures that grow down a long set (a line per employee) fit their column whole, past the
// rows measured at the start.
TEST_F(Rejilla, GrowingFiguresOfALongSetFitTheirColumn) {
    // The line numbers run from 100 to 120000, so the last row needs twice the digits of the
    // first.
    for (int i = 1; i <= 1200; ++i) Linea(i * 100, "640000001", 1, 0, i);
    ventana.show();
    const QFontMetrics celdas(grid->font());
    for (const int ancho : {1000, 400}) {
        SCOPED_TRACE(ancho);
        ventana.resize(ancho, 300);
        QApplication::processEvents();
        // Row 1199 is the last one, far below what the window shows.
        EXPECT_GE(grid->columnWidth(0), celdas.horizontalAdvance(Texto(1199, 0)))
            << Texto(1199, 0).toStdString();
    }
}

// With TabSaleDeRejilla, Tab leaves the grid as it leaves any control and Ctrl+Tab walks the
// cells.
TEST_F(Rejilla, TabLeavesTheGridAndCtrlTabMovesBetweenCells) {
    Lineas(2);
    grid->TabSaleDeRejilla = true;
    Activar();
    // Starts at column 1 so that Ctrl+Tab has somewhere to go. The later checks expect column 2 to
    // stay current while the focus goes to the other control and back.
    grid->SetColumnaActual(1);
    QTest::keyClick(grid, Qt::Key_Tab, Qt::ControlModifier);
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_EQ(grid->ColumnaActual(), 2);
    QTest::keyClick(grid, Qt::Key_Tab);
    EXPECT_TRUE(otro->hasFocus());
    QTest::keyClick(otro, Qt::Key_Backtab, Qt::ShiftModifier);
    EXPECT_TRUE(grid->hasFocus());
    EXPECT_EQ(grid->ColumnaActual(), 2);
}

// Drags the right edge of a column's title by dx pixels.
void ArrastrarBorde(TmqDBGrid& g, int col, int dx) {
    QHeaderView* h = g.horizontalHeader();
    // Takes the last pixel inside the section, where the header lets its border be dragged.
    const QPoint borde(h->sectionViewportPosition(col) + h->sectionSize(col) - 1, h->height() / 2);
    // The mouse events go to the header's viewport, the widget that receives them in a Qt item
    // view. The movement is made in two steps, as a drag and not as a single jump.
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, borde);
    QTest::mouseMove(h->viewport(), borde + QPoint(dx / 2, 0));
    QTest::mouseMove(h->viewport(), borde + QPoint(dx, 0));
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, borde + QPoint(dx, 0));
}

TEST_F(Rejilla, AColumnTheUserWidensKeepsItsWidth) {
    Lineas(2);
    // A wide window leaves spare room, so the dragged column can grow without pushing the others
    // below what they need.
    ventana.resize(1600, 300);
    ventana.show();
    QApplication::processEvents();
    const int antes = grid->columnWidth(2);
    ArrastrarBorde(*grid, 2, 120);
    // Allows 2 pixels of difference between the distance dragged and the width reached.
    EXPECT_NEAR(grid->columnWidth(2), antes + 120, 2);
    const int elegido = grid->columnWidth(2);
    // A value above zero marks the width as the user's own choice, which later layouts have to
    // respect.
    EXPECT_GT(grid->Columnas()[2].AnchoUsuario, 0);
    // Neither a wider window, nor new rows, nor a reopened set change it.
    ventana.resize(2000, 300);
    QApplication::processEvents();
    EXPECT_EQ(grid->columnWidth(2), elegido);
    Lineas(3);
    rx.Close();
    rx.Open();
    EXPECT_EQ(grid->columnWidth(2), elegido);
    // The other columns take up the change, so the total still fills the viewport exactly.
    EXPECT_EQ(SumaAnchos(*grid), grid->viewport()->width());
}

TEST_F(Rejilla, CellColoursComeFromTheWindowWithTheRowsValues) {
    // Stands for a window's callback: the focused cell of the current row turns navy while the
    // grid has the keyboard focus, and the other cells are white or cream by the parity of
    // colorlinea.
    grid->OnCalcCellColors = [](TmqDBGrid& g, const TmqCeldaRejilla& c, QFont&, QColor& texto,
                                QColor& fondo) {
        if (c.Foco && c.Actual && g.hasFocus()) {
            fondo = QColor(0, 0, 128);
            texto = Qt::white;
            return;
        }
        texto = Qt::black;
        // The row's values are read through the cell, so a field without a column can decide the
        // colour. 1 is odd and gives white; 2 and 0 are even and give cream.
        fondo = ValueToInt(c.Valor("colorlinea")) % 2 ? QColor(Qt::white) : QColor(253, 239, 223);
    };
    Linea(1, "640000001", 10, 0, 1);
    Linea(2, "476000001", 0, 10, 2);
    Linea(1, "640000002", 10, 0, 0);
    rx.First();
    auto fondo = [this](int f, int c) {
        return grid->model()->index(f, c).data(Qt::BackgroundRole).value<QBrush>().color();
    };
    EXPECT_EQ(fondo(0, 2), QColor(Qt::white));  // no focus: not navy
    EXPECT_EQ(fondo(1, 2), QColor(253, 239, 223));
    EXPECT_EQ(fondo(2, 2), QColor(253, 239, 223));
    // The same cell is asked for its colour again once the grid has the focus, the one condition
    // of the navy branch that was missing.
    Activar();
    grid->setCurrentIndex(grid->model()->index(0, 2));
    EXPECT_EQ(fondo(0, 2), QColor(0, 0, 128));
    // The next cell of the same row keeps the row's colour, so the navy follows the cell and not
    // the record.
    EXPECT_EQ(fondo(0, 3), QColor(Qt::white));
    EXPECT_EQ(grid->model()->index(0, 2).data(Qt::ForegroundRole).value<QBrush>().color(),
              QColor(Qt::white));
}

// A key pressed in a start cell under two grid settings, with the cell where it must end and how
// many times OnKeyDown must be raised.
struct CasoTecla {
    bool enterToTab, moveByRow;
    int tecla;
    Qt::KeyboardModifiers mods;
    int fila, col;        // start
    int filaFin, colFin;  // end
    int keyDowns;
};

TEST_F(Rejilla, KeyRulesOfEnterTabAndTheRowKeys) {
    Lineas(3);
    const int ultima = 7;
    // With EnterToTab, Enter inside a row steps to the next column without raising OnKeyDown. At
    // the last column it raises it and wraps to the next row if MoveByRow is set, or stays put if
    // not; in the last row there is nowhere to go. The row keys Up, Down and PageDown are held
    // back when EnterToTab is on and MoveByRow is off.
    const CasoTecla casos[] = {
        {true, true, Qt::Key_Return, {}, 0, 0, 0, 1, 0},
        {true, true, Qt::Key_Return, {}, 0, ultima, 1, 0, 1},
        {true, false, Qt::Key_Return, {}, 0, ultima, 0, ultima, 1},
        {true, true, Qt::Key_Tab, {}, 1, 3, 1, 4, 0},
        {true, false, Qt::Key_Tab, {}, 1, ultima, 1, ultima, 1},
        {true, true, Qt::Key_Backtab, Qt::ShiftModifier, 1, 3, 1, 2, 0},
        {true, true, Qt::Key_Backtab, Qt::ShiftModifier, 1, 0, 0, ultima, 1},
        {true, false, Qt::Key_Backtab, Qt::ShiftModifier, 1, 0, 1, 0, 1},
        {true, false, Qt::Key_Down, {}, 0, 2, 0, 2, 1},
        {true, false, Qt::Key_PageDown, {}, 0, 2, 0, 2, 1},
        {true, false, Qt::Key_Up, {}, 1, 2, 1, 2, 1},
        {true, true, Qt::Key_Down, {}, 0, 2, 1, 2, 1},
        {false, true, Qt::Key_Down, {}, 0, 2, 1, 2, 1},
        {false, false, Qt::Key_Up, {}, 1, 2, 0, 2, 1},
        {false, true, Qt::Key_Return, {}, 0, 2, 0, 3, 1},
        {true, true, Qt::Key_Return, {}, 2, ultima, 2, ultima, 1},
    };
    Activar();
    int keyDowns = 0;
    grid->OnKeyDown = [&](TmqDBGrid&, int& k, Qt::KeyboardModifiers) {
        // QTest also presses Shift itself when a key is sent with that modifier, and that press
        // must not count.
        if (k != Qt::Key_Shift) ++keyDowns;
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message()
                     << "tecla " << c.tecla << " fila " << c.fila << " col " << c.col
                     << " EnterToTab " << c.enterToTab << " MoveByRow " << c.moveByRow);
        grid->EnterToTab = c.enterToTab;
        grid->MoveByRow = c.moveByRow;
        grid->setCurrentIndex(grid->model()->index(c.fila, c.col));
        // Cleared after the start cell is placed, so the count belongs to this key alone.
        keyDowns = 0;
        QTest::keyClick(grid, static_cast<Qt::Key>(c.tecla), c.mods);
        EXPECT_EQ(grid->currentIndex().row(), c.filaFin);
        EXPECT_EQ(grid->currentIndex().column(), c.colFin);
        // The set must have followed the grid to the final row.
        EXPECT_EQ(rx.RecNo(), c.filaFin + 1);
        EXPECT_EQ(keyDowns, c.keyDowns);
        EXPECT_TRUE(grid->hasFocus());
    }
}

TEST_F(Rejilla, PointAndCommaEnterTheDecimalSeparatorInFloatColumns) {
    Lineas(1);
    Activar();
    struct Caso {
        QLocale locale;
        int col;
        char tecla;
        const char* esperado;
    } casos[] = {
        {QLocale(QLocale::Spanish, QLocale::Spain), 6, '.', ","},
        {QLocale(QLocale::Spanish, QLocale::Spain), 6, ',', ","},
        {QLocale(QLocale::English, QLocale::UnitedStates), 6, ',', "."},
        {QLocale(QLocale::English, QLocale::UnitedStates), 6, '.', "."},
        {QLocale(QLocale::Spanish, QLocale::Spain), 2, '.', "."},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(testing::Message() << c.locale.name().toStdString() << " " << c.tecla);
        // The locale changes before the editor opens, so each case is typed from the start under
        // its own separators.
        QLocale::setDefault(c.locale);
        grid->setCurrentIndex(grid->model()->index(0, c.col));
        // Typing a character on the cell opens an editor that already holds it, converted where
        // the column is a number.
        QTest::keyClick(grid, c.tecla);
        auto* editor = grid->findChild<QLineEdit*>();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->text(), c.esperado);
        // Typed into the open editor as well.
        QTest::keyClick(editor, c.tecla);
        EXPECT_EQ(editor->text(), QString(c.esperado) + c.esperado);
        QTest::keyClick(editor, Qt::Key_Escape);
        // Qt views delete a closed editor later, through a posted event. Sending that event now
        // keeps findChild from returning the old editor in the next round.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        // Typing put the record into editing, so the change is dropped before the next case.
        rx.Cancel();
    }
    QLocale::setDefault(QLocale(QLocale::Spanish, QLocale::Spain));
    grid->setCurrentIndex(grid->model()->index(0, 6));
    QTest::keyClick(grid, '1');
    auto* editor = grid->findChild<QLineEdit*>();
    ASSERT_NE(editor, nullptr);
    QTest::keyClicks(editor, "2.5");
    // The 1 that opened the editor is followed by 2, a point turned into a comma, and 5; the field
    // must then hold 12.5.
    EXPECT_EQ(editor->text(), "12,5");
    QTest::keyClick(editor, Qt::Key_Return);
    QCoreApplication::processEvents();
    EXPECT_DOUBLE_EQ(rx.FieldByName("IMPORTEDEBE_DIA").AsFloat(), 12.5);
    // Enter in the editor walks on as in the grid.
    EXPECT_EQ(grid->currentIndex().column(), 7);
}

TEST_F(Rejilla, CheckBoxColumnsShowAndSetTheirValues) {
    auto cols = ColumnasDiario();
    TmqColumna tipo;
    // Added after the eight usual columns, so its index is 8.
    tipo.Campo = "TIPOX_DIA";
    tipo.Titulo = "X";
    tipo.Casilla = true;
    cols.push_back(tipo);
    grid->SetColumnas(cols);
    Lineas(1);
    const QModelIndex i = grid->model()->index(0, 8);
    EXPECT_EQ(i.data(Qt::CheckStateRole).toInt(), Qt::Unchecked);
    // Ticking goes through the model as the view would do it. It leaves the record being edited,
    // and the Post below stores the 1.
    EXPECT_TRUE(grid->model()->setData(i, Qt::Checked, Qt::CheckStateRole));
    rx.Post();
    EXPECT_EQ(rx.FieldByName("TIPOX_DIA").AsInteger(), 1);
    EXPECT_EQ(i.data(Qt::CheckStateRole).toInt(), Qt::Checked);
    // A read-only grid loses both ways of changing a value: the tick in this column and the editor
    // in the others.
    grid->SetReadOnly(true);
    EXPECT_FALSE(grid->model()->flags(i) & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(grid->model()->flags(grid->model()->index(0, 6)) & Qt::ItemIsEditable);
}

// Adds a temporary layout folder and turns on saving. Entering the grid loads its section of the
// layout file, and leaving it writes the section back, so tests prepare the file, enter, change
// something, leave and compare.
class RejillaIni : public Rejilla {
  protected:
    void SetUp() override {
        Rejilla::SetUp();
        ASSERT_TRUE(carpeta.isValid());
        grid->CarpetaRejillas = carpeta.path();
        grid->GuardarColumnas = true;
        Lineas(1);
    }
    // Sends the focus event straight to the grid, so the window need not be shown or active.
    void Entrar() {
        QFocusEvent entra(QEvent::FocusIn, Qt::TabFocusReason);
        QApplication::sendEvent(grid, &entra);
    }
    void Salir() {
        QFocusEvent sale(QEvent::FocusOut, Qt::TabFocusReason);
        QApplication::sendEvent(grid, &sale);
    }
    // Reads the file as Latin-1, the encoding these tests expect it in. A file that can't be
    // opened gives an empty string.
    QString Fichero() {
        QFile f(grid->RutaRejillas());
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }
    // The grid's section between two others that must survive.
    void Guardar(const QStringList& entradas) {
        QFile f(grid->RutaRejillas());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("[FormOtramqDBGridOtra]\r\nA=1;;A;;F\r\n\r\n[FormPruebamqDBGridDiario]\r\n");
        for (const QString& e : entradas) f.write((e + "\r\n").toLatin1());
        f.write("\r\n[Final]\r\nB=2;;B;;T\r\n");
    }
    // Gathers the lines between the grid's own heading and the next one. The heading joins the
    // window's object name and the grid's without a separator.
    QStringList Seccion() {
        QStringList r;
        bool dentro = false;
        for (QString l : Fichero().split("\r\n")) {
            if (l.startsWith('['))
                dentro = l == "[FormPruebamqDBGridDiario]";
            else if (dentro && !l.isEmpty())
                r << l;
        }
        return r;
    }
    // Writes the grid's present columns in the form of the file, field=width;;title;;read-only
    // flag, so they can be compared with a section line by line.
    QStringList Actual() {
        QStringList r;
        for (const auto& c : grid->Columnas())
            r << QStringLiteral("%1=%2;;%3;;%4")
                     .arg(QString::fromStdString(c.Campo))
                     .arg(c.Ancho)
                     .arg(c.Titulo, c.SoloLectura ? "T" : "F");
        return r;
    }
    void OtrasSeccionesIntactas() {
        EXPECT_TRUE(Fichero().startsWith("[FormOtramqDBGridOtra]\r\nA=1;;A;;F\r\n"));
        EXPECT_TRUE(Fichero().endsWith("[Final]\r\nB=2;;B;;T\r\n"));
    }
    QTemporaryDir carpeta;
};

// With no folder given, the layout file is the user's, in a configuration folder made on first
// save, never next to the program.
TEST_F(RejillaIni, WithoutAFolderTheFileIsInTheUsersConfigurationFolder) {
    // The variable belongs to the whole process, so its value is kept and restored at the end.
    // Pointing it into the temporary folder keeps the test off the user's real configuration.
    const QByteArray antes = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QDir(carpeta.path()).filePath("config").toLocal8Bit());
    grid->CarpetaRejillas.clear();
    const QString esperada = QDir(carpeta.path()).filePath("config/nominas/Rejillas.ini");
    EXPECT_EQ(grid->RutaRejillas(), esperada);
    Entrar();
    Salir();
    EXPECT_TRUE(QFile::exists(esperada));
    EXPECT_FALSE(
        QFile::exists(QDir(QCoreApplication::applicationDirPath()).filePath("Rejillas.ini")));
    // A null array means the variable was not set at all, which differs from being set to an empty
    // text, so it is removed again instead of being given a value.
    if (antes.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", antes);
}

TEST_F(RejillaIni, WithoutGuardarColumnasTheFileIsNeverTouched) {
    grid->GuardarColumnas = false;
    Entrar();
    Salir();
    EXPECT_FALSE(QFile::exists(grid->RutaRejillas()));
    // The folder must hold no file of any name, so nothing was written under another one either.
    EXPECT_EQ(QDir(carpeta.path()).entryList(QDir::Files), QStringList());
}

TEST_F(RejillaIni, StoredLayoutOfAnotherColumnCountIsReplaced) {
    // One count below the grid's eight columns and one above it. In both cases the stored section
    // gives way to the present columns on entering, before anything is saved on leaving.
    for (int n : {3, 9}) {
        SCOPED_TRACE(n);
        QStringList entradas;
        for (int i = 0; i < n; ++i) entradas << QStringLiteral("CUENTA_DIA%1=5;;X;;F").arg(i);
        Guardar(entradas);
        const QStringList antes = Actual();
        Entrar();
        EXPECT_EQ(Seccion(), antes);
        EXPECT_EQ(Actual(), antes);
        OtrasSeccionesIntactas();
        Salir();
    }
}

TEST_F(RejillaIni, StoredLayoutIsLoadedInItsOrderAndTheCurrentOneSavedOnLeaving) {
    QStringList entradas = Actual();
    // Changes the width, the title and the read-only flag of one entry; the swap below also alters
    // the order, so the four things a layout stores are covered.
    entradas[2] = "CUENTA_DIA=20;;Cta;;T";
    entradas.swapItemsAt(0, 1);
    Guardar(entradas);

    Entrar();
    EXPECT_EQ(Actual(), entradas);
    EXPECT_EQ(grid->model()->headerData(2, Qt::Horizontal).toString(), "Cta");
    OtrasSeccionesIntactas();

    grid->ColumnByName("NOMBRE_CTA")->Titulo = QString::fromUtf8("Nombre o razón");
    Salir();
    entradas[3] = QString::fromUtf8("NOMBRE_CTA=30;;Nombre o razón;;F");
    // The section is read back as Latin-1, so the accented letter has to be the single byte F3 in
    // the file; two UTF-8 bytes would come back as two characters.
    EXPECT_EQ(Seccion(),
              QStringList(entradas).replaceInStrings(QString::fromUtf8("ó"), QString(QChar(0xF3))));
    OtrasSeccionesIntactas();
}

TEST_F(RejillaIni, EqualCountWithoutFilterLoadsAsStored) {
    // With the filter off the number of entries is no obstacle: two stored columns replace the
    // eight designed ones.
    grid->FiltrarRejillas = false;
    Guardar({"CUENTA_DIA=20;;Cta;;F", "IMPORTEDEBE_DIA=12;;Debe;;F"});
    Entrar();
    EXPECT_EQ(Actual(), QStringList({"CUENTA_DIA=20;;Cta;;F", "IMPORTEDEBE_DIA=12;;Debe;;F"}));
}

TEST_F(RejillaIni, QuotedValuesAreReadWithoutTheirQuotes) {
    // The quotes enclose the whole value and not the title alone, so left in place they would
    // spoil the width at the start and the flag at the end.
    Guardar({"CUENTA_DIA=\"20;;Cta;;F\""});
    grid->FiltrarRejillas = false;
    Entrar();
    EXPECT_EQ(Actual(), QStringList{"CUENTA_DIA=20;;Cta;;F"});
}

TEST_F(RejillaIni, WhatCannotBeReadKeepsTheDesignedColumnsAndIsNeverWrittenBack) {
    const QStringList disenadas = Actual();
    struct Caso {
        const char* nombre;
        QStringList entradas;
        bool filtrar;
    } casos[] = {
        // As many entries as columns, none naming a field of the set: no columns would remain.
        {"unknown keys", QStringList(disenadas).replaceInStrings("_DIA=", "_XX="), true},
        {"unknown keys unfiltered", QStringList(disenadas).replaceInStrings("_DIA=", "_XX="),
         false},
        {"one unknown",
         QStringList(disenadas).replaceInStrings("CUENTA_DIA=", "CUENTA=", Qt::CaseSensitive),
         true},
        // Lines that are no column at all, even of another count.
        {"no width", {"CUENTA_DIA=ancho;;Cta;;F"}, true},
        {"zero width", {"CUENTA_DIA=0;;Cta;;F", "LINEA_DIA=3;; ;;F"}, true},
        {"no key", {"=12;;Cta;;F"}, true},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        grid->FiltrarRejillas = c.filtrar;
        Guardar(c.entradas);
        // The whole text is kept, so the comparison after leaving covers the other sections as
        // well as the grid's own.
        const QString fichero = Fichero();
        Entrar();
        EXPECT_EQ(Actual(), disenadas);
        EXPECT_EQ(grid->model()->columnCount(), 8);
        grid->ColumnByName("NOMBRE_CTA")->Titulo = "Otro";  // a change that would be saved
        Salir();
        EXPECT_EQ(Fichero(), fichero);
        // Puts the title back, because the next case expects the designed columns again.
        grid->ColumnByName("NOMBRE_CTA")->Titulo = "Nombre";
    }
}

TEST_F(RejillaIni, AFileThatCannotBeReadIsNotWritten) {
    // A folder with the file's name makes opening it as a file fail, even where permissions would
    // not stop the test's user.
    ASSERT_TRUE(QDir(carpeta.path()).mkdir("Rejillas.ini"));
    Entrar();
    Salir();
    EXPECT_TRUE(QFileInfo(grid->RutaRejillas()).isDir());
    // No file may be left beside it either, such as a half-finished copy.
    EXPECT_EQ(QDir(carpeta.path()).entryList(QDir::Files), QStringList());
}

TEST_F(RejillaIni, HugeWidthIsClampedToTheScreen) {
    QStringList entradas = Actual();
    // The largest 32-bit integer: multiplied by the width of a character it would overflow, so the
    // width has to be limited before it is turned into pixels.
    entradas[2] = "CUENTA_DIA=2147483647;;Cuenta;;F";
    Guardar(entradas);
    ventana.show();
    Entrar();
    const int pantalla = grid->screen()->availableGeometry().width();
    const int cw = QFontMetrics(grid->font()).horizontalAdvance('0');
    EXPECT_LE(grid->columnWidth(2), pantalla);
    // Less than two characters short of the screen's width, so the value was limited to the screen
    // and not swapped for some default.
    EXPECT_GT(grid->columnWidth(2), pantalla - 2 * cw);
    // The stored number of characters is limited as well, not just the pixels shown.
    EXPECT_LE(grid->Columnas()[2].Ancho * cw, pantalla);
    // The others keep their titles whole.
    EXPECT_GT(grid->columnWidth(4),
              QFontMetrics(grid->horizontalHeader()->font()).horizontalAdvance("Clave"));
}

TEST_F(RejillaIni, AWidenedColumnIsSavedThroughANewFileAndComesBack) {
    // The file has to exist beforehand, so that there is an earlier inode to compare with.
    Guardar(Actual());
    ventana.resize(1600, 300);
    Activar();
    ArrastrarBorde(*grid, 3, 100);
    const int elegido = grid->columnWidth(3);
    struct stat antes {};
    ASSERT_EQ(stat(grid->RutaRejillas().toLocal8Bit().constData(), &antes), 0);
    // A real change of focus this time, which makes the grid save.
    otro->setFocus();
    // Replaced by a file written aside and renamed, not rewritten in place.
    struct stat despues {};
    ASSERT_EQ(stat(grid->RutaRejillas().toLocal8Bit().constData(), &despues), 0);
    // A different inode shows that another file took the name. The check below makes sure no
    // auxiliary file stays behind.
    EXPECT_NE(antes.st_ino, despues.st_ino);
    EXPECT_EQ(QDir(carpeta.path()).entryList(QDir::Files), QStringList{"Rejillas.ini"});
    OtrasSeccionesIntactas();
    const int cw = QFontMetrics(grid->font()).horizontalAdvance('0');
    // The file stores characters, so the pixels lose the 4 of margin and are rounded to the
    // nearest character. With 8 pixels a character, a width of 301 gives (301 - 4 + 4) / 8 = 37.
    EXPECT_EQ(Seccion()[3],
              QStringLiteral("NOMBRE_CTA=%1;;Nombre;;F").arg((elegido - 4 + cw / 2) / cw));

    // Another grid of the same window and name reads it back.
    TmqDBGrid otra(&ventana);
    otra.setObjectName("mqDBGridDiario");
    otra.CarpetaRejillas = carpeta.path();
    otra.SetColumnas(ColumnasDiario());
    otra.SetDataSource(&fuente);
    // Loads the layout directly, without going through the focus.
    otra.CargarColumnas();
    EXPECT_GT(otra.Columnas()[3].AnchoUsuario, 0);
    // The file keeps whole characters, so the width may come back up to one character away from
    // the one dragged.
    EXPECT_NEAR(otra.columnWidth(3), elegido, cw);
    otra.SetDataSource(nullptr);
}

TEST_F(RejillaIni, ClosedDataSetReadsNothing) {
    rx.Close();
    // One entry against eight columns would have the section replaced if the set were open. With
    // the set closed, entering must leave both the grid and the file as they are.
    Guardar({"CUENTA_DIA=20;;Cta;;F"});
    Entrar();
    EXPECT_EQ(grid->ColumnByName("CUENTA_DIA")->Titulo, "Cuenta");
    EXPECT_EQ(Seccion(), QStringList{"CUENTA_DIA=20;;Cta;;F"});
    // Nothing read, nothing written back on leaving.
    Salir();
    EXPECT_EQ(Seccion(), QStringList{"CUENTA_DIA=20;;Cta;;F"});
}

}  // namespace
