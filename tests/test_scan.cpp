// Search window on a real embedded company database, under Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <algorithm>

#include "controls/mqDBGrid.h"
#include "controls/mqScan.h"
#include "data/ModuloDatos.h"
#include "platform/text/Ansi.h"
#include "support/BaseDePruebas.h"
#include "support/EntornoQt.h"

namespace {

// The statement is split by lines because the window reads it by lines: the code column comes from
// the first, the name column from the second and the table from the FROM line. Joining or
// reordering them changes what it finds.
const QStringList kSqlConceptos = {"SELECT CODIGO_CON,", "NOMBRE_CON,", "IDCONCEPTO_CON",
                                   "FROM CONCEPTOS"};
// The parts between @ signs are the field, its width in characters and its title.
const QStringList kFormatoConceptos = {QStringLiteral("CODIGO_CON@4@Código"),
                                       QStringLiteral("NOMBRE_CON@50@Nombre")};
// This table holds the accented names and codes, so the tests on Spanish letters search here and
// the others keep to CONCEPTOS.
const QStringList kSqlCuentas = {"SELECT CODIGO_CTA,", "NOMBRE_CTA,", "IDCUENTASAUXILIARES_CTA",
                                 "FROM CUENTASAUXILIARES"};
const QStringList kFormatoCuentas = {QStringLiteral("CODIGO_CTA@12@Código"),
                                     QStringLiteral("NOMBRE_CTA@50@Nombre")};

// Types a text as key presses, letters outside ASCII included.
void Teclear(QWidget* w, const QString& texto) {
    // For Latin-1 letters Qt's key code equals the code point of the capital, so ñ is sent as the
    // key 0xD1 while the event's text keeps the small letter. The click action sends both press
    // and release.
    for (QChar c : texto)
        QTest::sendKeyEvent(QTest::Click, w, static_cast<Qt::Key>(c.toUpper().unicode()),
                            QString(c), Qt::NoModifier);
}

// Character keys carry their text; Qt's special keys, such as F4 or Return, have codes far above
// 0xFF and go without any. sendEvent delivers at once, so the effects of the key can be checked
// when this returns.
void Pulsar(QWidget* w, int tecla) {
    const QString texto = tecla < 0x100 ? QString(QChar(tecla)) : QString();
    QKeyEvent abajo(QEvent::KeyPress, tecla, Qt::NoModifier, texto);
    QApplication::sendEvent(w, &abajo);
    // The release goes to the same widget even if the press moved the focus or finished the
    // dialog.
    QKeyEvent arriba(QEvent::KeyRelease, tecla, Qt::NoModifier, texto);
    QApplication::sendEvent(w, &arriba);
}

// Settings of one PrepararScan call; the defaults are those of this system's editors.
struct Ajustes {
    QStringList sql = kSqlConceptos;
    QStringList formato = kFormatoConceptos;
    // One entry per column of formato, giving the expression to search in place of the format's
    // field; an empty entry keeps that field.
    QStringList origen;
    // 0 searches codes that begin with the text, 1 names that begin with it, and 2 names that
    // contain it.
    int modo = 0;
    QString texto;
    QString caption;
    // This changes the layout, adding the list of other searches and its wildcard label. How the
    // text is treated depends on funcionamientoGrande.
    bool grande = false;
    // When false, the window lists the whole table and uses the text just to place the cursor.
    bool funcionamientoGrande = true;
    // Puts the focus in the grid instead of the search box when the window opens.
    bool enRejilla = false;
    bool contar = true;
    // When false, the window adds DISTINCT to the statement.
    bool repetidos = false;
    bool datosAuxiliares = false;
    bool articulos = false, clientes = false, compras = false;
};

// Fixture for the search window's tests. One database serves the whole suite, while the
// connection, the parameters and the recorders of errors are new for each test. A test fills an
// Ajustes, shows a window with Mostrar, sends keys or clicks, and reads the rows back with
// Codigos. Tests must leave the tables as they find them, since many expect exactly the rows
// inserted at the start.
class Scan : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        base_ = new BaseDePruebas("scan");
        // The names mix capitals and small letters so that both matching and order can be told
        // apart. Sorted by name, the concepts come out as ABRIL, Abono, Cabina, Sabado, Sueldos,
        // abeto, with capitals before small letters. In the accounts, one name has "nomina"
        // without its accent, to show that an accented search does not match it.
        base_->Ejecutar({
            "INSERT INTO CONCEPTOS VALUES (1, '57', 'Abono')",
            "INSERT INTO CONCEPTOS VALUES (2, '570', 'ABRIL')",
            "INSERT INTO CONCEPTOS VALUES (3, '571', 'Cabina')",
            "INSERT INTO CONCEPTOS VALUES (4, '57a', 'abeto')",
            "INSERT INTO CONCEPTOS VALUES (5, '5b', 'Sabado')",
            "INSERT INTO CONCEPTOS VALUES (6, '64', 'Sueldos')",
            "INSERT INTO TIPODIARIO VALUES (1, 'NOM', 'Nominas')",
            // Windows-1252 bytes, as the company database holds them.
            platform::text::Utf8ToAnsi(
                "INSERT INTO CUENTASAUXILIARES VALUES (1, 'ñA', 'Pago nómina mixta', NULL)"),
            platform::text::Utf8ToAnsi(
                "INSERT INTO CUENTASAUXILIARES VALUES (2, 'XA', 'Pago nomina sin tilde', NULL)"),
            platform::text::Utf8ToAnsi(
                "INSERT INTO CUENTASAUXILIARES VALUES (3, 'ÑAB', 'PAGO NÓMINA ATRASADA', NULL)"),
            platform::text::Utf8ToAnsi(
                "INSERT INTO CUENTASAUXILIARES VALUES (4, 'ÜB', 'Güera', NULL)"),
            platform::text::Utf8ToAnsi(
                "INSERT INTO CUENTASAUXILIARES VALUES (5, '5700001', 'Banco pagador', NULL)"),
        });
    }
    static void TearDownTestSuite() { delete base_; }

    void SetUp() override {
        ConectarDatos(datos, base_->Ruta());
        // An error dialog would wait for the user: it is recorded and closed.
        cerrador.setInterval(0);
        // A timer of interval zero fires whenever an event loop is idle, including the nested loop
        // a modal dialog runs, so a message box closes without anyone pressing a button. Other
        // modal dialogs fail the cast and stay open; a test that opens one has to answer it
        // itself.
        QObject::connect(&cerrador, &QTimer::timeout, [this] {
            if (auto* m = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                errores << m->text();
                m->done(QMessageBox::Ok);
            }
        });
        cerrador.start();
    }

    // Turns the named settings into the long positional call, where neighbouring flags of the same
    // type are easy to swap. The tariff and warehouse texts are fixed here, so a test that needs
    // others calls PrepararScan directly.
    void Preparar(TmqScan& scan, const Ajustes& a) {
        scan.PrepararScan(a.compras, a.articulos, a.clientes, a.repetidos, false, false, 0, a.modo,
                          a.sql, a.formato, a.origen, a.texto, a.caption, &datos.DBDestino,
                          parametros, a.grande, a.funcionamientoGrande, a.enRejilla, a.contar,
                          a.datosAuxiliares, "T1", "Tarifa uno", "T2", "Tarifa dos", "A1",
                          QStringLiteral("Almacén uno"));
    }

    // Prepares and shows the window, active, as the editor would before its modal run.
    void Mostrar(TmqScan& scan, const Ajustes& a) {
        // Preparation comes before show so that the window appears with its final layout.
        // Activation matters because a widget has no keyboard focus in an inactive window. The
        // ASSERT on failure returns from this helper, not from the calling test.
        Preparar(scan, a);
        scan.show();
        scan.activateWindow();
        QApplication::processEvents();
        ASSERT_TRUE(scan.isActiveWindow());
    }

    // Gives the first column of the rows in the query's order, as the database's own Windows-1252
    // bytes. A closed query gives an empty list too, so emptiness alone does not tell a failed
    // search from one without matches.
    static std::vector<std::string> Codigos(TmqScan& scan) {
        std::vector<std::string> codigos;
        if (!scan.mqQueryScan.Active()) return codigos;
        for (int i = 0; i < scan.mqQueryScan.RecordCount(); ++i)
            codigos.push_back(platform::data::ValueToString(scan.mqQueryScan.RowValue(i, 0)));
        return codigos;
    }

    // Counts through its own query, so the result does not depend on the window's filter or state.
    int ContarConceptos() {
        TmqIBQuery q(&datos.DBDestino, &datos.IBTDestino);
        q.SetSql("SELECT COUNT(*) FROM CONCEPTOS");
        q.Open();
        return q.FieldByIndex(0).AsInteger();
    }

    static BaseDePruebas* base_;
    // Holds the messages reported through the platform, as opposed to errores, which holds the
    // texts of the message boxes closed by the timer.
    RegistroAvisos registro;
    TDatos datos;
    // Passed to the windows by Preparar. It starts empty, and a test whose statement has
    // parameters must add them before preparing the window.
    platform::db::Params parametros;
    QTimer cerrador;
    QStringList errores;
};
BaseDePruebas* Scan::base_ = nullptr;

}  // namespace

TEST_F(Scan, ConceptWindowSizeCaptionAndLabels) {
    TmqScan scan;
    Ajustes a;
    Mostrar(scan, a);
    // The sum exceeds 4 + 50 because the width 4 is shorter than the title "Código", and such a
    // column counts as its title plus 5. The figures fit a title measured in UTF-8 bytes: 7 + 5 +
    // 50 = 62.
    EXPECT_EQ(scan.TotalAnchos(), 62);
    EXPECT_EQ(scan.width(), 450);
    EXPECT_EQ(scan.windowTitle(), QStringLiteral(" Búsqueda por Código de conceptos"));
    EXPECT_EQ(scan.LabelF2->text(), QStringLiteral("   F2\nCódigo"));
    EXPECT_EQ(scan.LabelF4->text(), QStringLiteral("   F4\nNombre"));
    // The list keeps the width as it was given, 4, although the total counts that column by its
    // title.
    EXPECT_EQ(scan.ListaColumnas(), (QStringList{QStringLiteral("CODIGO_CON\t4\tCódigo"),
                                                 QStringLiteral("NOMBRE_CON\t50\tNombre")}));
    // The list of other searches is filled even in the small window, where it is not shown.
    EXPECT_EQ(scan.ComboBoxOtrasBusquedas->count(), 2);
    EXPECT_EQ(scan.ColumnaCodigo(), "CODIGO_CON");
    EXPECT_EQ(scan.ColumnaNombre(), "NOMBRE_CON");
    EXPECT_EQ(scan.ColumnaResaltada(), "CODIGO_CON");
    EXPECT_EQ(scan.CampoBusqueda(), "CODIGO_CON");
    EXPECT_TRUE(scan.BotonF6->isHidden());
    EXPECT_TRUE(scan.RGTarifaVentas->isHidden());
    EXPECT_TRUE(scan.CheckBoxDescatalogados->isHidden());
    EXPECT_TRUE(scan.AutoBusqueda());  // "Desactivar autoscan" unticked
    EXPECT_EQ(scan.mqDBGridScan->Columnas().size(), 2u);
    EXPECT_EQ(scan.StaticTextNumeroRegistros->text(), QStringLiteral("Nº Reg: 6"));
    EXPECT_TRUE(errores.isEmpty());
}

TEST_F(Scan, LayoutBySizeColumnsAndOptions) {
    struct Caso {
        const char* nombre;
        bool grande, auxiliares, articulos, clientes, compras;
        QStringList formato;
        // The expected widths fit 6 pixels per character between a minimum of 450 and a maximum of
        // 1000. The default columns give 62 × 6 = 372, raised to 450; "wide" gives 162 × 6 = 972;
        // "widest" gives 212 × 6 = 1272, cut to 1000; "titles" gives (21 + 60) × 6 = 486. The
        // tariff panel has its own width of 753.
        int ancho, xBotones, xEtiquetas;
        bool otrasBusquedas;
        const char* botonF6;  // null: hidden
    } casos[] = {
        {"small", false, false, false, false, false, kFormatoConceptos, 450, 190, 198, false,
         nullptr},
        {"large", true, false, false, false, false, kFormatoConceptos, 450, 241, 249, true,
         nullptr},
        {"tariffs", false, true, false, false, false, kFormatoConceptos, 753, 190, 198, false,
         nullptr},
        {"wide",
         true,
         false,
         false,
         false,
         false,
         {"CODIGO_CON@12@Código", "NOMBRE_CON@150@Nombre"},
         972,
         241,
         249,
         true,
         nullptr},
        {"widest",
         true,
         false,
         false,
         false,
         false,
         {"CODIGO_CON@12@Código", "NOMBRE_CON@200@Nombre"},
         1000,
         241,
         249,
         true,
         nullptr},
        // A width below the title's length counts as the title plus 5; a bad width adds nothing.
        {"titles",
         false,
         false,
         false,
         false,
         false,
         {"CODIGO_CON@2@Un título largo", "NOMBRE_CON@x@Nombre", "IDCONCEPTO_CON@60@Id"},
         486,
         190,
         198,
         false,
         nullptr},
        // Large article and client windows open no query before a text is typed.
        {"articles", true, false, true, false, false, kFormatoConceptos, 450, 241, 249, true,
         "F6   Ver Stocks"},
        {"purchases", true, false, true, false, true, kFormatoConceptos, 450, 241, 249, true,
         "F6   Alta Rápida"},
        {"clients", true, false, false, true, false, kFormatoConceptos, 450, 241, 249, true,
         "F6   Alta Rápida"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        TmqScan scan;
        Ajustes a;
        a.grande = c.grande;
        a.datosAuxiliares = c.auxiliares;
        a.articulos = c.articulos;
        a.clientes = c.clientes;
        a.compras = c.compras;
        a.formato = c.formato;
        // Counting is off so that the count label reads the same in every case, including those
        // where no query is opened.
        a.contar = false;
        a.sql = c.articulos ? QStringList{"SELECT CODIGO_CON,", "NOMBRE_CON", "FROM CONCEPTOS A"}
                            : kSqlConceptos;
        Preparar(scan, a);
        // isVisible() is true just for widgets inside a window that has been shown, so the checks
        // below need this call first.
        scan.show();
        QApplication::processEvents();
        EXPECT_EQ(scan.width(), c.ancho);
        EXPECT_EQ(scan.SBF2->x(), c.xBotones);
        // The three buttons stand 50 pixels apart, so the table stores the position of the first
        // alone.
        EXPECT_EQ(scan.SBF4->x(), c.xBotones + 50);
        EXPECT_EQ(scan.SBF5->x(), c.xBotones + 100);
        EXPECT_EQ(scan.LabelF2->x(), c.xEtiquetas);
        EXPECT_EQ(scan.ComboBoxOtrasBusquedas->isVisible(), c.otrasBusquedas);
        EXPECT_EQ(scan.LabelComodin->isVisible(), c.otrasBusquedas);
        EXPECT_EQ(scan.RGTarifaVentas->isVisible(), c.auxiliares);
        EXPECT_EQ(scan.LabelAlmacenStock->isVisible(), c.auxiliares);
        EXPECT_EQ(scan.CheckBoxDescatalogados->isVisible(), c.articulos);
        EXPECT_EQ(scan.BotonF6->isVisible(), c.botonF6 != nullptr);
        if (c.botonF6) {
            EXPECT_EQ(scan.BotonF6->text(), QString::fromUtf8(c.botonF6));
        }
        if (c.auxiliares) {
            EXPECT_EQ(scan.LabelAlmacenStock->text(), QStringLiteral("Almacén: A1 Almacén uno"));
            // The first tariff is the one chosen until the user picks another.
            EXPECT_EQ(scan.TarifaElegida(), 0);
        }
        EXPECT_EQ(scan.StaticTextNumeroRegistros->text(), QStringLiteral("Nº Reg: ¿?"));
    }
    // Checked once after the loop, so an error box from any of the cases fails the test with its
    // text.
    EXPECT_TRUE(errores.isEmpty()) << errores.join('\n').toStdString();
}

TEST_F(Scan, ColumnsTableAndReferenceFromTheSqlLines) {
    struct Caso {
        // Shows how the statement's lines are taken apart. "SELECT FIRST 10" and an "AS" alias are
        // dropped, so "SELECT FIRST 10 CODIGO_CON," gives CODIGO_CON. A table alias becomes the
        // reference with its leading space, as in " TD"; without one the reference is the table
        // name. The code column keeps its parentheses, MAX(CODIGO_CON), but the name column is cut
        // at them, leaving UPPER.
        QStringList sql;
        const char *codigo, *nombre, *tabla, *referencia;
    } casos[] = {
        {kSqlConceptos, "CODIGO_CON", "NOMBRE_CON", "CONCEPTOS", "CONCEPTOS"},
        {{"SELECT FIRST 10 CODIGO_CON,", "  NOMBRE_CON AS NOMBRE,", "FROM CONCEPTOS"},
         "CODIGO_CON",
         "NOMBRE_CON",
         "CONCEPTOS",
         "CONCEPTOS"},
        {{"select TD.CODIGO_TDIA AS COD,", "TD.NOMBRE_TDIA", "from TIPODIARIO TD"},
         "TD.CODIGO_TDIA",
         "TD.NOMBRE_TDIA",
         "TIPODIARIO",
         " TD"},
        // A name column is cut at its first digit or parenthesis.
        {{"SELECT CODIGO_CTA,", "NOMBRE2_CTA,", "FROM CUENTASAUXILIARES"},
         "CODIGO_CTA",
         "NOMBRE",
         "CUENTASAUXILIARES",
         "CUENTASAUXILIARES"},
        {{"SELECT MAX(CODIGO_CON),", "UPPER(NOMBRE_CON)", "FROM CONCEPTOS"},
         "MAX(CODIGO_CON)",
         "UPPER",
         "CONCEPTOS",
         "CONCEPTOS"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.codigo);
        TmqScan scan;
        Ajustes a;
        a.sql = c.sql;
        // These values are ready once PrepararScan returns, so the window is not shown.
        Preparar(scan, a);
        EXPECT_EQ(scan.ColumnaCodigo(), c.codigo);
        EXPECT_EQ(scan.ColumnaNombre(), c.nombre);
        EXPECT_EQ(scan.NombreTabla(), c.tabla);
        EXPECT_EQ(scan.ReferenciaTabla(), c.referencia);
    }
}

TEST_F(Scan, ModesFilterByCodeOrNameInAnyCase) {
    // Each case opens a new window in one mode with the text already given. Results by name put
    // capitals first, so "ab" in mode 1 gives ABRIL, Abono, abeto, which are the codes 570, 57,
    // 57a. Mode 2 adds Cabina and Sabado, which have "ab" inside. With "b%o" a "b" must come
    // before an "o": Abono, Sabado and abeto qualify, and Sueldos has no "b".
    struct Caso {
        int modo;
        const char* texto;
        std::vector<std::string> codigos;  // in the window's order
        const char* caption;
    } casos[] = {
        {0, "57", {"57", "570", "571", "57a"}, " Búsqueda por Código de conceptos"},
        {0, "57A", {"57a"}, " Búsqueda por Código de conceptos"},
        {0, "", {"57", "570", "571", "57a", "5b", "64"}, " Búsqueda por Código de conceptos"},
        {1, "ab", {"570", "57", "57a"}, " Búsqueda por Nombre de conceptos"},
        {1, "AB", {"570", "57", "57a"}, " Búsqueda por Nombre de conceptos"},
        {2, "ab", {"570", "57", "571", "5b", "57a"}, " Scan por Nombre de conceptos"},
        // % is the LIKE wildcard inside the text too.
        {2, "%o", {"57", "5b", "64", "57a"}, " Scan por Nombre de conceptos"},
        {2, "b%o", {"57", "5b", "57a"}, " Scan por Nombre de conceptos"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::to_string(c.modo) + " " + c.texto);
        TmqScan scan;
        Ajustes a;
        a.modo = c.modo;
        a.texto = c.texto;
        Mostrar(scan, a);
        EXPECT_EQ(Codigos(scan), c.codigos);
        // The label's number comes from a separate counting statement, so this also checks that
        // both statements apply the same filter.
        EXPECT_EQ(scan.StaticTextNumeroRegistros->text(),
                  QStringLiteral("Nº Reg: %1").arg(c.codigos.size()));
        EXPECT_EQ(scan.windowTitle(), QString::fromUtf8(c.caption));
        EXPECT_EQ(scan.wwIncrementalSearchScan->text(), QString::fromUtf8(c.texto));
    }
    EXPECT_TRUE(errores.isEmpty()) << errores.join('\n').toStdString();
}

TEST_F(Scan, FunctionKeysChangeModeOnTheSearchBoxText) {
    TmqScan scan;
    Mostrar(scan, Ajustes{});
    QLineEdit* caja = scan.wwIncrementalSearchScan;
    ASSERT_TRUE(caja->hasFocus());
    // The cases share one window and run in order, so each key starts from the mode the previous
    // one left; F2 at the end proves the way back from names to codes.
    struct Caso {
        const char* texto;
        int tecla, modo;
        std::vector<std::string> codigos;
        const char* resaltada;
    } casos[] = {
        {"ab", Qt::Key_F4, 1, {"570", "57", "57a"}, "NOMBRE_CON"},
        {"ab", Qt::Key_F5, 2, {"570", "57", "571", "5b", "57a"}, "NOMBRE_CON"},
        {"57", Qt::Key_F2, 0, {"57", "570", "571", "57a"}, "CODIGO_CON"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tecla);
        // The text is set without key presses, so it is the function key itself that hands it to
        // the search.
        caja->setText(QString::fromUtf8(c.texto));
        Pulsar(caja, c.tecla);
        EXPECT_EQ(scan.Modo(), c.modo);
        EXPECT_EQ(Codigos(scan), c.codigos);
        EXPECT_EQ(scan.ColumnaResaltada(), c.resaltada);
        EXPECT_EQ(scan.TextoBusqueda(), c.texto);
        // The focus stays in the box after a change of mode, so the user can go on typing.
        EXPECT_TRUE(caja->hasFocus());
    }
    // The speed buttons do the same.
    caja->setText("ab");
    // The previous search was for "57", so finding the "ab" rows shows that the button reads the
    // box's present text and not the last text searched.
    scan.SBF4->click();
    EXPECT_EQ(scan.Modo(), 1);
    EXPECT_EQ(Codigos(scan), (std::vector<std::string>{"570", "57", "57a"}));
    EXPECT_TRUE(errores.isEmpty()) << errores.join('\n').toStdString();
}

TEST_F(Scan, StatementsKeepTheLookupsWhereAndOrder) {
    parametros.Add("MINIMO");
    // The limit of 1 leaves out the first concept, code 57, so the search for "57" finds three
    // rows instead of four. A filter lost from the lookup would show up as a fourth row.
    parametros.ByName("MINIMO").SetAsInteger(1);
    const QStringList sql = {"SELECT CODIGO_CON,", "NOMBRE_CON", "FROM CONCEPTOS",
                             "WHERE IDCONCEPTO_CON > :MINIMO", "ORDER BY NOMBRE_CON"};
    for (bool repetidos : {false, true}) {
        SCOPED_TRACE(repetidos);
        TmqScan scan;
        Ajustes a;
        a.sql = sql;
        a.texto = "57";
        a.repetidos = repetidos;
        Mostrar(scan, a);
        EXPECT_EQ(Codigos(scan), (std::vector<std::string>{"570", "571", "57a"}));
        EXPECT_EQ(scan.StaticTextNumeroRegistros->text(), QStringLiteral("Nº Reg: 3"));
        const std::string texto = scan.mqQueryScan.SqlText();
        // rfind with position 0 tests whether the text starts with the given string. The added
        // DISTINCT leaves two spaces after SELECT, and the comparison is exact.
        EXPECT_EQ(texto.rfind(repetidos ? "SELECT CODIGO_CON," : "SELECT  DISTINCT CODIGO_CON,", 0),
                  0u)
            << texto;
        // The search condition is joined with AND to the WHERE already present, and its value is a
        // bound parameter. A second WHERE would make the statement invalid.
        EXPECT_NE(
            texto.find("WHERE IDCONCEPTO_CON > :MINIMO\nAND (CODIGO_CON LIKE CAST(:MQ_PATRON"),
            std::string::npos)
            << texto;
        // 19 is the length of "ORDER BY NOMBRE_CON", so the caller's order has to be the very end
        // of the statement, after the search condition.
        EXPECT_EQ(texto.substr(texto.size() - 19), "ORDER BY NOMBRE_CON");
        const std::string cuenta = scan.mqQueryScanCount.SqlText();
        // The counting statement keeps the table and the filter but drops the columns, the order
        // and DISTINCT.
        EXPECT_EQ(cuenta.rfind("SELECT COUNT(*) CONTADOR\nFROM CONCEPTOS\n", 0), 0u) << cuenta;
        EXPECT_EQ(cuenta.find("ORDER"), std::string::npos);
        EXPECT_EQ(cuenta.find("DISTINCT"), std::string::npos);
    }
    EXPECT_TRUE(errores.isEmpty()) << errores.join('\n').toStdString();
}

TEST_F(Scan, SqlTypedAsSearchTextFindsNothingAndHarmsNothing) {
    // Taken before the searches and compared at the end, to show that no row was added or removed
    // by them.
    const int antes = ContarConceptos();
    // Put straight into the statement, these texts would change its meaning or end it early. Taken
    // as plain search texts they match no concept, so the right result is an open query with no
    // rows.
    const char* ataques[] = {
        "'; DELETE FROM CONCEPTOS; --",
        "57' OR '1'='1",
        "ab') OR (1=1",
        "x; DROP TABLE CONCEPTOS",
        "' UNION SELECT RDB$RELATION_NAME, NULL, 1 FROM RDB$RELATIONS --",
    };
    TmqScan scan;
    Mostrar(scan, Ajustes{});
    for (const char* ataque : ataques) {
        // The three keys cover the search modes, since each mode builds its own condition.
        for (int tecla : {Qt::Key_F2, Qt::Key_F4, Qt::Key_F5}) {
            SCOPED_TRACE(std::string(ataque) + " " + std::to_string(tecla));
            scan.wwIncrementalSearchScan->setText(QString::fromUtf8(ataque));
            Pulsar(scan.wwIncrementalSearchScan, tecla);
            // An open query shows that the search ran and found nothing; a statement broken by the
            // text would have left it closed.
            EXPECT_TRUE(scan.mqQueryScan.Active());
            EXPECT_TRUE(Codigos(scan).empty());
            EXPECT_EQ(scan.StaticTextNumeroRegistros->text(), QStringLiteral("Nº Reg: 0"));
            EXPECT_EQ(scan.mqQueryScan.SqlText().find(ataque), std::string::npos);
            EXPECT_EQ(scan.mqQueryScanCount.SqlText().find(ataque), std::string::npos);
        }
    }
    EXPECT_TRUE(errores.isEmpty()) << errores.join('\n').toStdString();
    EXPECT_TRUE(registro.mensajes.empty());
    EXPECT_EQ(ContarConceptos(), antes);
}

TEST_F(Scan, ErrorsAreShownAndLeaveTheQueryClosed) {
    TmqScan scan;
    Ajustes a;
    a.sql = {"SELECT CODIGO_XX,", "NOMBRE_XX", "FROM NO_EXISTE"};
    // The error box opens while this call runs, and the fixture's timer records and closes it;
    // without that timer the test would hang on the modal dialog.
    Mostrar(scan, a);
    // An ASSERT, because the next line reads the first element of the list.
    ASSERT_FALSE(errores.isEmpty());
    // The rest of the message is the database's own text, so just the fixed beginning is compared.
    EXPECT_TRUE(errores[0].startsWith(QStringLiteral("Error en el Scan, detalles:\n")))
        << errores[0].toStdString();
    EXPECT_FALSE(scan.mqQueryScan.Active());
    // After a failed search the window stays open, with its query closed.
    EXPECT_TRUE(scan.isVisible());
}

TEST_F(Scan, CountingOffShowsUnknownCount) {
    TmqScan scan;
    Ajustes a;
    a.contar = false;
    a.texto = "57";
    Mostrar(scan, a);
    EXPECT_EQ(scan.StaticTextNumeroRegistros->text(), QStringLiteral("Nº Reg: ¿?"));
    // Turning the count off affects the label alone; the four rows are still fetched.
    EXPECT_EQ(Codigos(scan).size(), 4u);
}

TEST_F(Scan, AcceptCancelAndF6) {
    struct Caso {
        const char* nombre;
        // Each action is one way of leaving the window, run on a new window where "57" has already
        // been searched, so Enter has a matching row to accept.
        std::function<void(TmqScan&)> accion;
        int resultado;
    } casos[] = {
        {"enter", [](TmqScan& s) { Pulsar(s.wwIncrementalSearchScan, Qt::Key_Return); },
         QDialog::Accepted},
        {"enter in grid",
         [](TmqScan& s) {
             s.mqDBGridScan->setFocus();
             Pulsar(s.mqDBGridScan, Qt::Key_Return);
         },
         QDialog::Accepted},
        {"double click",
         [](TmqScan& s) {
             // The grid's signal is emitted directly, which avoids working out where a cell lies
             // on screen.
             emit s.mqDBGridScan->doubleClicked(s.mqDBGridScan->model()->index(0, 0));
         },
         QDialog::Accepted},
        {"escape", [](TmqScan& s) { Pulsar(s.wwIncrementalSearchScan, Qt::Key_Escape); },
         QDialog::Rejected},
        {"cancel", [](TmqScan& s) { s.BitBtnCancelar->click(); }, QDialog::Rejected},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        TmqScan scan;
        Ajustes a;
        a.texto = "57";
        Mostrar(scan, a);
        // -1 is neither Accepted (1) nor Rejected (0), so it would mean that the dialog did not
        // finish. The window is opened with show() and not exec(), so its result has to be caught
        // from the finished signal.
        int resultado = -1;
        QObject::connect(&scan, &QDialog::finished, [&](int r) { resultado = r; });
        c.accion(scan);
        EXPECT_EQ(resultado, c.resultado);
        // The query stays open after the window closes, so the caller can still read the chosen
        // row.
        EXPECT_TRUE(scan.mqQueryScan.Active());
    }

    TmqScan scan;
    Ajustes a;
    a.texto = "57";
    Mostrar(scan, a);
    QObject* emisor = nullptr;
    QString codigo;
    scan.OnBotonF6Click = [&](QObject* s, const QString& c) {
        emisor = s;
        codigo = c;
    };
    // Row numbers start at 1, so in the order 57, 570, 571, 57a the second row is 570, the code
    // the F6 callback must receive.
    scan.mqQueryScan.SetRecNo(2);
    EXPECT_TRUE(scan.BotonF6->isHidden());  // F6 works with the button hidden
    Pulsar(scan.wwIncrementalSearchScan, Qt::Key_F6);
    // The sender is the widget that received the key, not the F6 button.
    EXPECT_EQ(emisor, scan.wwIncrementalSearchScan);
    EXPECT_EQ(codigo, "570");
}

TEST_F(Scan, HighlightColumnIsNavyAndWhiteOnTheCurrentRow) {
    struct Caso {
        QStringList sql;
        const char* campo;
        // The first colour is expected on an ordinary row and the second on the current one, where
        // white replaces navy so that the text stands out on the highlight.
        QColor esperado, esperadoActual;
    } casos[] = {
        {kSqlConceptos, "CODIGO_CON", QColor(0, 0, 128), Qt::white},
        {kSqlConceptos, "NOMBRE_CON", Qt::black, Qt::white},
        // A code column written with an alias matches no field name.
        {{"SELECT C.CODIGO_CON,", "C.NOMBRE_CON", "FROM CONCEPTOS C"},
         "CODIGO_CON",
         Qt::black,
         Qt::white},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.campo);
        TmqScan scan;
        Ajustes a;
        a.sql = c.sql;
        Mostrar(scan, a);
        ASSERT_TRUE(scan.mqDBGridScan->OnCalcCellColors);
        // The cell is built by hand and passed straight to the colour handler, so the colours can
        // be compared without painting the grid.
        TmqCeldaRejilla celda;
        celda.DataSet = &scan.mqQueryScan;
        celda.Campo = scan.mqQueryScan.FindField(c.campo);
        ASSERT_NE(celda.Campo, nullptr);
        for (bool actual : {false, true}) {
            celda.FilaActual = actual;
            QFont fuente;
            // The handler changes the colours in place through references, so they are set again
            // before each call; otherwise the first result would carry over to the second.
            QColor texto = Qt::black, fondo = Qt::white;
            scan.mqDBGridScan->OnCalcCellColors(*scan.mqDBGridScan, celda, fuente, texto, fondo);
            EXPECT_EQ(texto, actual ? c.esperadoActual : c.esperado);
            EXPECT_EQ(fondo,
                      actual ? scan.palette().color(QPalette::Highlight) : QColor(Qt::white));
        }
    }
}

TEST_F(Scan, TypingSearchesWhileAutoScanIsOnAndBackspaceTurnsItOff) {
    TmqScan scan;
    Ajustes a;
    a.modo = 1;
    Mostrar(scan, a);
    QLineEdit* caja = scan.wwIncrementalSearchScan;
    // With an empty search text all six concepts are listed, the starting point for seeing the
    // list shrink.
    ASSERT_EQ(Codigos(scan).size(), 6u);
    EXPECT_TRUE(scan.AutoBusqueda());  // "Desactivar autoscan" unticked
    Teclear(caja, QStringLiteral("ab"));
    // Sorted because this test is about which rows are found, not their order.
    std::vector<std::string> codigos = Codigos(scan);
    std::sort(codigos.begin(), codigos.end());
    EXPECT_EQ(codigos, (std::vector<std::string>{"57", "570", "57a"}));
    // Backspace stops the automatic search without ticking the check box, so the two states can
    // differ: the next click ticks the box and leaves the search off, and it takes a second click
    // to turn it on again.
    Pulsar(caja, Qt::Key_Backspace);
    EXPECT_FALSE(scan.AutoBusqueda());
    scan.chkDesactivarAutoscan->click();  // ticked: off
    EXPECT_FALSE(scan.AutoBusqueda());
    scan.chkDesactivarAutoscan->click();  // unticked: on
    EXPECT_TRUE(scan.AutoBusqueda());
    // The box is emptied from code because Backspace would turn the automatic search off again.
    caja->clear();
    Teclear(caja, QStringLiteral("sueld"));
    EXPECT_EQ(Codigos(scan), (std::vector<std::string>{"64"}));
}

// With autoscan off typing only moves the cursor to the nearest row; Enter searches the typed
// text first and takes a row only when one matches it.
TEST_F(Scan, EnterNeverAcceptsARowThatDoesNotMatchTheTypedText) {
    // "sue" matches Sueldos and "ca" matches Cabina, so Enter takes them. No name begins with
    // "cz", although Cabina shares its first letter; taking the nearest row in that case would
    // return a concept the user did not ask for.
    struct Caso {
        const char* texto;
        bool aceptada;
        std::vector<std::string> codigos;
    } casos[] = {
        {"sue", true, {"64"}},
        {"ca", true, {"571"}},
        {"cz", false, {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.texto);
        TmqScan scan;
        Ajustes a;
        a.modo = 1;
        Mostrar(scan, a);
        scan.chkDesactivarAutoscan->click();
        ASSERT_FALSE(scan.AutoBusqueda());
        QLineEdit* caja = scan.wwIncrementalSearchScan;
        Teclear(caja, QString::fromUtf8(c.texto));
        EXPECT_EQ(Codigos(scan).size(), 6u);  // not searched yet
        int resultado = -1;
        QObject::connect(&scan, &QDialog::finished, [&](int r) { resultado = r; });
        // This one key press runs the pending search and then accepts the dialog if a row was
        // found.
        Pulsar(caja, Qt::Key_Return);
        EXPECT_EQ(Codigos(scan), c.codigos);
        if (c.aceptada) {
            EXPECT_EQ(resultado, QDialog::Accepted);
            // The cursor has to stand on the matching row, because that is the row the caller
            // reads after the dialog is accepted.
            EXPECT_EQ(scan.mqQueryScan.FieldByName("CODIGO_CON").AsString(), c.codigos[0]);
        } else {
            // The window has not finished: it shows the empty result and keeps the focus in the
            // box, so the text can be corrected.
            EXPECT_EQ(resultado, -1);
            EXPECT_TRUE(scan.isVisible());
            EXPECT_TRUE(caja->hasFocus());
        }
    }
}

// The row under the cursor before a search is not what Enter takes: the grid moved with the
// arrows and then text typed, the row taken matches the text.
TEST_F(Scan, EnterFromTheGridAfterTypingTakesAMatchingRow) {
    TmqScan scan;
    Ajustes a;
    a.modo = 1;
    Mostrar(scan, a);
    scan.chkDesactivarAutoscan->click();
    QLineEdit* caja = scan.wwIncrementalSearchScan;
    Teclear(caja, QStringLiteral("sa"));
    // Down moves the focus from the search box to the grid; the typed text is still waiting to be
    // searched.
    Pulsar(caja, Qt::Key_Down);
    ASSERT_TRUE(scan.mqDBGridScan->hasFocus());
    Pulsar(scan.mqDBGridScan, Qt::Key_Up);
    int resultado = -1;
    QObject::connect(&scan, &QDialog::finished, [&](int r) { resultado = r; });
    // Enter pressed in the grid also runs the pending search before accepting, so "sa" takes
    // Sabado wherever the arrows had left the cursor.
    Pulsar(scan.mqDBGridScan, Qt::Key_Return);
    EXPECT_EQ(resultado, QDialog::Accepted);
    EXPECT_EQ(scan.mqQueryScan.FieldByName("NOMBRE_CON").AsString(), "Sabado");
}

TEST_F(Scan, OtherSearchesChooseTheColumnAndTheMode) {
    TmqScan scan;
    Ajustes a;
    a.grande = true;
    a.sql = {"SELECT CODIGO_CON,", "NOMBRE_CON", "FROM CONCEPTOS C"};
    // The third column shows the code field under another title, but its entry in origen makes the
    // search look in C.NOMBRE_CON. That is how finding Cabina by "BIN" tells the two apart.
    a.formato = {QStringLiteral("CODIGO_CON@4@Código"), QStringLiteral("NOMBRE_CON@50@Nombre"),
                 QStringLiteral("CODIGO_CON@4@Nombre bis")};
    a.origen = {"", "", "C.NOMBRE_CON"};
    Mostrar(scan, a);
    QLineEdit* caja = scan.wwIncrementalSearchScan;
    caja->setText("ab");
    Pulsar(caja, Qt::Key_End);  // every key-down takes the box's text as the search text
    // Choosing the second entry searches the names from their beginning with the text already in
    // the box, without asking for another.
    emit scan.ComboBoxOtrasBusquedas->activated(1);
    EXPECT_EQ(scan.Modo(), 1);
    EXPECT_EQ(scan.windowTitle(), QStringLiteral(" Búsqueda por Nombre"));
    EXPECT_EQ(scan.CampoBusqueda(), "NOMBRE_CON");
    EXPECT_EQ(scan.ColumnaNombre(), "C.NOMBRE_CON");
    EXPECT_EQ(Codigos(scan), (std::vector<std::string>{"570", "57", "57a"}));

    QString titulo, pregunta;
    // Queued before the signal is emitted, because choosing the third entry opens a modal dialog
    // and the emit does not return until that dialog closes. The fixture's timer handles message
    // boxes and leaves this dialog alone.
    QTimer::singleShot(0, [&] {
        auto* dialogo = qobject_cast<QInputDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialogo, nullptr);
        titulo = dialogo->windowTitle();
        pregunta = dialogo->labelText();
        dialogo->setTextValue("BIN");
        dialogo->accept();
    });
    emit scan.ComboBoxOtrasBusquedas->activated(2);
    // The dialog's title has the column's title in capitals, while the window's own title keeps it
    // as given.
    EXPECT_EQ(titulo, QStringLiteral("Scan por NOMBRE BIS"));
    EXPECT_EQ(pregunta, QStringLiteral("Cadena a Buscar"));
    EXPECT_EQ(scan.Modo(), 2);
    EXPECT_EQ(scan.windowTitle(), QStringLiteral(" Scan por Nombre bis"));
    EXPECT_EQ(scan.CampoBusqueda(), "C.NOMBRE_CON");
    // The text answered in the dialog is copied to the search box, replacing "ab", and it is
    // searched anywhere in the name: "BIN" is found inside Cabina.
    EXPECT_EQ(caja->text(), "BIN");
    EXPECT_EQ(Codigos(scan), (std::vector<std::string>{"571"}));
    EXPECT_TRUE(errores.isEmpty()) << errores.join('\n').toStdString();
}

TEST_F(Scan, SmallWindowWithoutLargeBehaviourListsAllAndPositionsOnTheText) {
    TmqScan scan;
    Ajustes a;
    // The text does not filter in this case: the six concepts stay listed, the count says 6, and
    // the cursor is moved to the row with code 571.
    a.funcionamientoGrande = false;
    a.texto = "571";
    a.enRejilla = true;
    Mostrar(scan, a);
    EXPECT_EQ(Codigos(scan).size(), 6u);
    EXPECT_EQ(scan.StaticTextNumeroRegistros->text(), QStringLiteral("Nº Reg: 6"));
    EXPECT_EQ(scan.wwIncrementalSearchScan->text(), "571");
    EXPECT_EQ(scan.TextoBusqueda(), "571");
    EXPECT_EQ(scan.mqQueryScan.FieldByName("CODIGO_CON").AsString(), "571");
    EXPECT_TRUE(scan.mqDBGridScan->hasFocus());
}

TEST_F(Scan, TariffChoiceSetsItsParameterAndSearchesAgain) {
    parametros.Add("ParCodigoTarifa");
    // The statement excludes the code equal to the parameter, so the missing row shows which
    // tariff is in force: at first 57 is left out.
    parametros.ByName("ParCodigoTarifa").SetAsString("57");
    TmqScan scan;
    // Called directly because the tariff codes must be real concept codes, which the fixed T1 and
    // T2 of Preparar are not.
    scan.PrepararScan(false, false, false, false, false, false, 0, 0,
                      {"SELECT CODIGO_CON,", "NOMBRE_CON", "FROM CONCEPTOS",
                       "WHERE CODIGO_CON <> :ParCodigoTarifa"},
                      kFormatoConceptos, {}, "", "", &datos.DBDestino, parametros, false, true,
                      false, true, true, "57", "Venta", "64", "Cliente", "A1", "Central");
    scan.show();
    QApplication::processEvents();
    EXPECT_EQ(scan.width(), 753);
    const auto radios = scan.RGTarifaVentas->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 2);
    EXPECT_EQ(radios[0]->text(), QStringLiteral("   Defecto 57 Venta"));
    EXPECT_EQ(radios[1]->text(), QStringLiteral("   Cliente   64 Cliente"));
    EXPECT_EQ(Codigos(scan), (std::vector<std::string>{"570", "571", "57a", "5b", "64"}));
    // Choosing the client's tariff changes the parameter to "64" and repeats the search, so
    // concept 64 disappears and 57 returns. Choosing the first again restores the earlier list.
    radios[1]->click();
    EXPECT_EQ(scan.TarifaElegida(), 1);
    EXPECT_EQ(Codigos(scan), (std::vector<std::string>{"57", "570", "571", "57a", "5b"}));
    radios[0]->click();
    EXPECT_EQ(Codigos(scan), (std::vector<std::string>{"570", "571", "57a", "5b", "64"}));

    // Without the parameter the choice is refused with the platform's error.
    TmqScan otra;
    platform::db::Params vacios;
    otra.PrepararScan(false, false, false, false, false, false, 0, 0, kSqlConceptos,
                      kFormatoConceptos, {}, "", "", &datos.DBDestino, vacios, false, true, false,
                      true, true, "57", "Venta", "64", "Cliente", "A1", "Central");
    otra.show();
    QApplication::processEvents();
    otra.RGTarifaVentas->findChildren<QRadioButton*>()[1]->click();
    // One platform message and no message box: the refusal comes from the platform. The record is
    // new in each test, so this also shows that the first window reported nothing.
    EXPECT_EQ(registro.mensajes.size(), 1u);
    EXPECT_TRUE(errores.isEmpty()) << errores.join('\n').toStdString();
}

TEST_F(Scan, SearchesIgnoreTheCaseOfSpanishLetters) {
    // Case is ignored but accents count: "NÓMINA" finds the two accented names, and "nomina" finds
    // just the name without an accent. The wildcard _ stands for one character, so "n_mina" finds
    // all three. Results follow byte order, which puts Ñ before ñ, and "nomina" before "nómina".
    struct Caso {
        int tecla;
        const char* texto;
        std::vector<const char*> codigos;  // in the window's order
    } casos[] = {
        {Qt::Key_F2, "ÑA", {"ÑAB", "ñA"}},
        {Qt::Key_F2, "ña", {"ÑAB", "ñA"}},
        {Qt::Key_F2, "üB", {"ÜB"}},
        {Qt::Key_F4, "pago nómina", {"ÑAB", "ñA"}},
        {Qt::Key_F4, "PAGO NÓMINA", {"ÑAB", "ñA"}},
        {Qt::Key_F4, "Pago Nómina M", {"ñA"}},
        {Qt::Key_F5, "NÓMINA", {"ÑAB", "ñA"}},
        {Qt::Key_F5, "n_mina", {"ÑAB", "XA", "ñA"}},
        {Qt::Key_F5, "GÜE", {"ÜB"}},
        // Plain letters: the database alone, as before.
        {Qt::Key_F5, "nomina", {"XA"}},
        {Qt::Key_F2, "xa", {"XA"}},
    };
    TmqScan scan;
    Ajustes a;
    a.sql = kSqlCuentas;
    a.formato = kFormatoCuentas;
    Mostrar(scan, a);
    QLineEdit* caja = scan.wwIncrementalSearchScan;
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << c.texto << " " << c.tecla);
        caja->clear();
        // The text is typed with real key events, so accented letters also pass through the
        // automatic search before the function key sets the mode under test.
        Teclear(caja, QString::fromUtf8(c.texto));
        Pulsar(caja, c.tecla);
        std::vector<std::string> esperados;
        // The table is written in UTF-8, but Codigos returns the database's Windows-1252 bytes, so
        // the expected codes are converted before comparing.
        for (const char* e : c.codigos) esperados.push_back(platform::text::Utf8ToAnsi(e));
        EXPECT_EQ(Codigos(scan), esperados);
        EXPECT_EQ(scan.StaticTextNumeroRegistros->text(),
                  QStringLiteral("Nº Reg: %1").arg(esperados.size()));
        // The text reaches the database only as bound values.
        EXPECT_EQ(scan.mqQueryScan.SqlText().find(platform::text::Utf8ToAnsi(c.texto)),
                  std::string::npos);
    }
    EXPECT_TRUE(errores.isEmpty()) << errores.join('\n').toStdString();
}

TEST_F(Scan, CodeAndTitleAreNotCutAndAWidenedColumnStaysSo) {
    TmqScan scan;
    Ajustes a;
    // The only row has the code NOM, whose letters, like the title "Código", need more room than a
    // bare width of 4 may give.
    a.sql = {"SELECT CODIGO_TDIA,", "NOMBRE_TDIA,", "IDTIPODIARIO_TDIA", "FROM TIPODIARIO"};
    a.formato = {QStringLiteral("CODIGO_TDIA@4@Código"), QStringLiteral("NOMBRE_TDIA@50@Nombre")};
    Mostrar(scan, a);
    TmqDBGrid* g = scan.mqDBGridScan;
    const QFontMetrics celdas(g->font()), titulos(g->horizontalHeader()->font());
    EXPECT_GT(g->columnWidth(0), celdas.horizontalAdvance("NOM"));
    EXPECT_GT(g->columnWidth(0), titulos.horizontalAdvance(QStringLiteral("Código")));
    // The two columns together fill the visible width exactly, with no gap and no horizontal
    // scrolling.
    EXPECT_EQ(g->columnWidth(0) + g->columnWidth(1), g->viewport()->width());

    QHeaderView* h = g->horizontalHeader();
    // The last pixel of the first header section is where a drag resizes the column instead of
    // clicking on its title.
    const QPoint borde(h->sectionViewportPosition(0) + h->sectionSize(0) - 1, h->height() / 2);
    QTest::mousePress(h->viewport(), Qt::LeftButton, {}, borde);
    QTest::mouseMove(h->viewport(), borde + QPoint(30, 0));
    QTest::mouseMove(h->viewport(), borde + QPoint(60, 0));
    QTest::mouseRelease(h->viewport(), Qt::LeftButton, {}, borde + QPoint(60, 0));
    const int elegido = g->columnWidth(0);
    // The drag covers 60 pixels; asking for 40 beyond the title's width leaves a margin and still
    // requires that the column really grew.
    EXPECT_GT(elegido, titulos.horizontalAdvance(QStringLiteral("Código")) + 40);
    // Both keys run a new search and change the highlighted column; neither may put back the
    // automatic width over the one the user chose.
    for (int tecla : {Qt::Key_F4, Qt::Key_F2}) {
        Pulsar(scan.wwIncrementalSearchScan, tecla);
        EXPECT_EQ(g->columnWidth(0), elegido);
    }
}

TEST_F(Scan, TextsFromTheCallerAreShownAsTheyAre) {
    TmqScan scan;
    // A column title and the warehouse name contain markup, to check that texts from the caller
    // are not read as formatting.
    scan.PrepararScan(
        false, false, false, false, false, false, 0, 0, kSqlConceptos,
        {QStringLiteral("CODIGO_CON@4@<i>Código</i>"), QStringLiteral("NOMBRE_CON@50@Nombre")}, {},
        "", "", &datos.DBDestino, parametros, false, true, false, true, true, "57", "Venta", "64",
        "Cliente", "A1", "<b>x</b>");
    EXPECT_EQ(scan.LabelAlmacenStock->text(), QStringLiteral("Almacén: A1 <b>x</b>"));
    // A QLabel left on its default setting detects rich text by itself and would show "x" in bold,
    // so every label in the window has to be set to plain text.
    for (QLabel* l : scan.findChildren<QLabel*>()) EXPECT_EQ(l->textFormat(), Qt::PlainText);
}
