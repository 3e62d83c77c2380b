// Lookup editor on a real embedded company database, under Qt's offscreen platform.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <functional>

#include "controls/mqDBEditLookupSrc.h"
#include "controls/mqDBGrid.h"
#include "controls/mqScan.h"
#include "data/ModuloDatos.h"
#include "platform/text/Ansi.h"
#include "support/BaseDePruebas.h"
#include "support/EntornoQt.h"

namespace {

// The code comes first, then the name and the id. The tests rely on this order when they read the
// accepted row by position, as in campos.value(2) for the id.
const QStringList kSqlDiarios = {"SELECT CODIGO_TDIA,", "NOMBRE_TDIA,", "IDTIPODIARIO_TDIA",
                                 "FROM TIPODIARIO", "ORDER BY CODIGO_TDIA"};
const QStringList kFormatoDiarios = {QStringLiteral("CODIGO_TDIA@4@Código"),
                                     QStringLiteral("NOMBRE_TDIA@50@Nombre")};
const QStringList kSqlConceptos = {"SELECT CODIGO_CON,", "NOMBRE_CON,", "IDCONCEPTO_CON",
                                   "FROM CONCEPTOS"};
const QStringList kFormatoConceptos = {QStringLiteral("CODIGO_CON@4@Código"),
                                       QStringLiteral("NOMBRE_CON@50@Nombre")};
const QStringList kSqlCuentas = {"SELECT CODIGO_CTA,", "NOMBRE_CTA,", "IDCUENTASAUXILIARES_CTA",
                                 "FROM CUENTASAUXILIARES"};
const QStringList kFormatoCuentas = {QStringLiteral("CODIGO_CTA@12@Código"),
                                     QStringLiteral("NOMBRE_CTA@50@Nombre")};

// The table name is pasted into the statement, since SQL takes no parameter in that place. Pass
// only fixed names.
int Contar(TDatos& datos, const std::string& tabla) {
    TmqIBQuery q(&datos.DBDestino, &datos.IBTDestino);
    q.SetSql("SELECT COUNT(*) FROM " + tabla);
    q.Open();
    return q.FieldByIndex(0).AsInteger();
}

// Runs `accion` on the modal window the next step opens.
void AlAbrirseModal(std::function<void(QWidget*)> accion) {
    // The zero timer waits for an event loop, and the first one to run is the modal window's own.
    // So this is called before the step that opens the window, and the action must close it or
    // that step never returns. Locals captured by reference must live until then.
    QTimer::singleShot(0, [accion] {
        QWidget* modal = QApplication::activeModalWidget();
        ASSERT_NE(modal, nullptr);
        accion(modal);
    });
}

// Types a text as key presses, letters outside ASCII included.
void Teclear(QWidget* w, const QString& texto) {
    // Qt's key codes for Latin letters are those of the capitals, so ñ is sent with the code of Ñ
    // while the text keeps the case that was typed.
    for (QChar c : texto)
        QTest::sendKeyEvent(QTest::Click, w, static_cast<Qt::Key>(c.toUpper().unicode()),
                            QString(c), Qt::NoModifier);
}

// Sends press and release straight to the widget, wherever the focus is. When the key opens a
// modal window, the call returns only after it has closed, so the result can be checked on the
// next line.
void Pulsar(QWidget* w, int tecla) {
    // Only codes below 0x100 are characters and carry text: '5' sends "5", while F2 or Escape send
    // none.
    QKeyEvent abajo(QEvent::KeyPress, tecla, Qt::NoModifier,
                    tecla < 0x100 ? QString(QChar(tecla)) : QString());
    QApplication::sendEvent(w, &abajo);
    QKeyEvent arriba(QEvent::KeyRelease, tecla, Qt::NoModifier,
                     tecla < 0x100 ? QString(QChar(tecla)) : QString());
    QApplication::sendEvent(w, &arriba);
}

// The database is shared by the suite, while each test gets its own connection and window. The
// editor sits between its label, a name display and a second field, otro, whose only job is to
// take the focus away. Both callbacks write down what the editor raises, and the tests compare
// those records.
class Lookup : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        base_ = new BaseDePruebas("lookup");
        // The rows are picked to be confused with each other. AXXB matches A%B if the percent sign
        // acts as a wildcard, 57 is the beginning of 570 and 571, 5a has a small letter, and the
        // name of RIC is markup.
        base_->Ejecutar({
            "INSERT INTO TIPODIARIO VALUES (1, 'NOM', 'Nominas')",
            "INSERT INTO TIPODIARIO VALUES (2, 'GEN', 'General')",
            "INSERT INTO TIPODIARIO VALUES (3, 'A%B', 'Con comodin')",
            "INSERT INTO TIPODIARIO VALUES (4, 'AXXB', 'Parecido')",
            "INSERT INTO CONCEPTOS VALUES (1, '57', 'Abono')",
            "INSERT INTO CONCEPTOS VALUES (2, '570', 'ABRIL')",
            "INSERT INTO CONCEPTOS VALUES (3, '571', 'Cabina')",
            "INSERT INTO CONCEPTOS VALUES (4, '5a', 'abeto')",
            "INSERT INTO CONCEPTOS VALUES (5, '64', 'Sueldos')",
            "INSERT INTO TIPODIARIO VALUES (5, 'RIC', '<b>x</b>')",
            // Windows-1252 bytes, as the company database holds them.
            platform::text::Utf8ToAnsi(
                "INSERT INTO CUENTASAUXILIARES VALUES (1, 'ñA', 'Pago nómina mixta', NULL)"),
            platform::text::Utf8ToAnsi(
                "INSERT INTO CUENTASAUXILIARES VALUES (2, 'XA', 'Pago nomina sin tilde', NULL)"),
            platform::text::Utf8ToAnsi(
                "INSERT INTO CUENTASAUXILIARES VALUES (3, 'ÑAB', 'PAGO NÓMINA ATRASADA', NULL)"),
            platform::text::Utf8ToAnsi(
                "INSERT INTO CUENTASAUXILIARES VALUES (4, 'ÜB', 'Güera', NULL)"),
        });
    }
    static void TearDownTestSuite() { delete base_; }

    void SetUp() override {
        ConectarDatos(datos, base_->Ruta());

        // The layout and the widgets are children of ventana, which deletes them, so the fixture
        // holds plain pointers.
        auto* capa = new QVBoxLayout(&ventana);
        etiqueta = new QLabel(QStringLiteral("Diario"), &ventana);
        editor = new TmqDBEditLookup(&ventana, QStringLiteral("mqDBEditLookupDiario"));
        nombre = new QLabel(&ventana);
        otro = new QLineEdit(&ventana);
        capa->addWidget(etiqueta);
        capa->addWidget(editor);
        capa->addWidget(nombre);
        capa->addWidget(otro);
        Configurar(kSqlDiarios, kFormatoDiarios);
        editor->OnConfirmarCambios = [this](QObject* sender) {
            EXPECT_EQ(sender, editor);
            Aceptado a;
            a.texto = editor->text();
            // The result set is open only while this callback runs, and the tests find it closed
            // afterwards, so its row is copied here.
            auto& r = editor->DataSetResultado();
            a.abierto = r.Active();
            // -1 tells a closed result from an open one without rows.
            a.filas = r.Active() ? r.RecordCount() : -1;
            if (r.Active() && r.FieldCount() > 0)
                for (auto& f : r.Fields())
                    a.campos << QString::fromStdString(f->FieldName() + "=" + f->AsString());
            aceptados.push_back(a);
        };
        // Raised for a typed code that was not found. An emptied field does not come here.
        editor->OnCodigoDesconocido = [this](QObject* sender) {
            EXPECT_EQ(sender, editor);
            desconocidos << editor->text();
        };
        // Focus events arrive only in an active window, so without this the check on leaving would
        // never run and tests that expect nothing would pass for no reason.
        ventana.show();
        ventana.activateWindow();
        QApplication::processEvents();
        ASSERT_TRUE(ventana.isActiveWindow());
    }

    // Sets each property explicitly, because some defaults differ: Funcionamiento_Grande starts
    // false and Ventana_Scan_Grande true. Tests call it again to point the same editor at another
    // table.
    void Configurar(const QStringList& sql, const QStringList& formato) {
        editor->SetDataBase(&datos.DBDestino);
        editor->SetSQL(sql);
        editor->SetFormatoCampos(formato);
        editor->SetOpcionesBusqueda({});
        editor->AutoScan = false;
        editor->Ventana_Scan_Grande = false;
        editor->Funcionamiento_Grande = true;
        editor->Control_En_Rejilla = false;
        editor->SetEtiqueta(true);
        editor->SetEtiqueta1(etiqueta);
    }

    // Types a text into the editor and leaves it for the next control.
    void EscribirYSalir(const QString& texto) {
        // setText sends no key events, so it is the loss of focus to otro that starts the check,
        // and it has finished when setFocus returns. A failed ASSERT leaves this helper only, and
        // the calling test goes on.
        editor->setFocus();
        ASSERT_TRUE(editor->hasFocus());
        editor->setText(texto);
        otro->setFocus();
        ASSERT_TRUE(otro->hasFocus());
    }

    // What the editor showed and held at the moment it accepted a code, with each field kept as
    // "NAME=value".
    struct Aceptado {
        QString texto;
        bool abierto = false;
        int filas = 0;
        QStringList campos;
    };

    static BaseDePruebas* base_;
    // Collects the messages shown to the user, so that a test can require that there were none.
    RegistroAvisos registro;
    // Declared before ventana, so that it is destroyed after it: the editor inside the window
    // points to this connection until it is deleted.
    TDatos datos;
    QWidget ventana;
    QLabel* etiqueta = nullptr;
    TmqDBEditLookup* editor = nullptr;
    QLabel* nombre = nullptr;  // the name display beside the editor
    QStringList desconocidos;
    QLineEdit* otro = nullptr;
    std::vector<Aceptado> aceptados;
};
BaseDePruebas* Lookup::base_ = nullptr;

}  // namespace

// A code found takes the stored spelling, so "nom" becomes "NOM" with id 1. "NO" is only the
// beginning of a code, and "A%" and "%" would find rows if the percent sign were a wildcard. Those
// stay as typed and are not accepted.
TEST_F(Lookup, LeavingChecksTheTypedCodeIgnoringCase) {
    struct Caso {
        const char* tecleado;
        const char* textoFinal;
        bool acepta;
        int id;
    } casos[] = {
        {"nom", "NOM", true, 1},  {"NOM", "NOM", true, 1}, {"Gen", "GEN", true, 2},
        {"XYZ", "XYZ", false, 0}, {"", "", false, 0},      {"NO", "NO", false, 0},
        {"a%b", "A%B", true, 3},  {"A%", "A%", false, 0},  {"%", "%", false, 0},
    };
    // The check adds its filter to this same query, so the statement must be back in its first
    // form after each case.
    const std::string sqlAntes = editor->QueryLookup().SqlText();
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tecleado);
        aceptados.clear();
        EscribirYSalir(QString::fromUtf8(c.tecleado));
        EXPECT_EQ(editor->text(), QString::fromUtf8(c.textoFinal));
        // ASSERT and not EXPECT, since the lines below read the first record.
        ASSERT_EQ(aceptados.size(), c.acepta ? 1u : 0u);
        if (c.acepta) {
            EXPECT_TRUE(aceptados[0].abierto);
            EXPECT_EQ(aceptados[0].filas, 1);
            EXPECT_EQ(aceptados[0].texto, QString::fromUtf8(c.textoFinal));
            // The name is taken from the result itself, so this comparison proves only the code
            // and the id. The check after it makes sure that the second field is the name.
            EXPECT_EQ(aceptados[0].campos,
                      (QStringList{QStringLiteral("CODIGO_TDIA=") + c.textoFinal,
                                   aceptados[0].campos.value(1),
                                   QStringLiteral("IDTIPODIARIO_TDIA=%1").arg(c.id)}));
            EXPECT_TRUE(aceptados[0].campos.value(1).startsWith("NOMBRE_TDIA="));
        }
        EXPECT_FALSE(editor->DataSetResultado().Active());
        EXPECT_FALSE(editor->QueryLookup().Active());
        EXPECT_EQ(editor->QueryLookup().SqlText(), sqlAntes);
    }
    EXPECT_TRUE(registro.mensajes.empty());
}

TEST_F(Lookup, TypedTextReachesTheDatabaseOnlyAsParameters) {
    std::vector<std::string> abiertas;
    // The statement has to be caught as it opens, because by the time the focus has moved it has
    // been put back.
    editor->QueryLookup().AfterOpen = [&](platform::data::DataSet& ds) {
        abiertas.push_back(static_cast<platform::db::Query&>(ds).SqlText());
    };
    // Quotes, comment marks, a second statement and a UNION would each change the statement if the
    // typed text were pasted into it.
    const char* ataques[] = {
        "'; DELETE FROM TIPODIARIO; --",
        "NOM' OR '1'='1",
        "x\") OR 1=1 --",
        "NOM; DROP TABLE TIPODIARIO",
        "' UNION SELECT RDB$RELATION_NAME, NULL, 1 FROM RDB$RELATIONS --",
    };
    const int antes = Contar(datos, "TIPODIARIO");
    for (const char* ataque : ataques) {
        SCOPED_TRACE(ataque);
        abiertas.clear();
        EscribirYSalir(QString::fromUtf8(ataque));
        EXPECT_TRUE(aceptados.empty());
        EXPECT_EQ(editor->text(), QString::fromUtf8(ataque));
        // Each text must have been looked up exactly once. Without an opened statement there would
        // be nothing to examine below.
        ASSERT_EQ(abiertas.size(), 1u) << (registro.mensajes.empty() ? "" : registro.mensajes[0]);
        // The typed text must not appear in the statement, and the parameter must stand in its
        // place.
        EXPECT_EQ(abiertas[0].find(ataque), std::string::npos) << abiertas[0];
        EXPECT_NE(abiertas[0].find("LIKE CAST(:MQ_TEXTO AS"), std::string::npos) << abiertas[0];
    }
    EXPECT_TRUE(registro.mensajes.empty()) << registro.mensajes.front();
    EXPECT_EQ(Contar(datos, "TIPODIARIO"), antes);
}

// The filter becomes a WHERE when the statement has none and an AND when it has one, and it names
// the real column TD.CODIGO_TDIA, not its alias CODIGO. In each case it has to land before ORDER
// BY.
TEST_F(Lookup, LookupStatementKeepsWhereGroupAndOrderInPlace) {
    std::string abierta;
    editor->QueryLookup().AfterOpen = [&](platform::data::DataSet& ds) {
        abierta = static_cast<platform::db::Query&>(ds).SqlText();
    };
    struct Caso {
        QStringList sql;
        const char* tecleado;
        const char* textoFinal;
        std::vector<std::string> enOrden;  // fragments expected in this order
        bool conFiltro;
    } casos[] = {
        {kSqlDiarios,
         "gen",
         "GEN",
         {"FROM TIPODIARIO",
          "WHERE (CODIGO_TDIA LIKE CAST(:MQ_TEXTO AS VARCHAR(8190)) OR UPPER(CODIGO_TDIA) LIKE",
          "ORDER BY CODIGO_TDIA"},
         true},
        {{"SELECT TD.CODIGO_TDIA AS CODIGO,", "TD.NOMBRE_TDIA", "FROM TIPODIARIO TD",
          "WHERE TD.IDTIPODIARIO_TDIA < 3", "ORDER BY TD.NOMBRE_TDIA"},
         "nom",
         "NOM",
         {"WHERE TD.IDTIPODIARIO_TDIA < 3", "AND (TD.CODIGO_TDIA LIKE CAST(:MQ_TEXTO",
          "ORDER BY TD.NOMBRE_TDIA"},
         true},
        // An aggregate code column is looked up among all its rows, without the filter.
        {{"SELECT MIN(CODIGO_CON) AS CODIGO,", "NOMBRE_CON", "FROM CONCEPTOS",
          "GROUP BY NOMBRE_CON"},
         "5A",
         "5a",
         {"FROM CONCEPTOS", "GROUP BY NOMBRE_CON", "ORDER BY MIN(CODIGO_CON)"},
         false},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tecleado);
        editor->SetSQL(c.sql);
        // Taken after SetSQL, which has just replaced the statement of the previous case.
        const std::string antes = editor->QueryLookup().SqlText();
        aceptados.clear();
        EscribirYSalir(QString::fromUtf8(c.tecleado));
        EXPECT_EQ(editor->text(), QString::fromUtf8(c.textoFinal));
        EXPECT_EQ(aceptados.size(), 1u);
        // Each search starts where the last fragment ended, so a fragment that is present but too
        // early counts as missing. One that is not found leaves the position alone and the rest
        // are still checked.
        size_t pos = 0;
        for (const std::string& trozo : c.enOrden) {
            const size_t p = abierta.find(trozo, pos);
            EXPECT_NE(p, std::string::npos) << trozo << " in\n" << abierta;
            if (p != std::string::npos) pos = p + trozo.size();
        }
        // LIKE appears only in the added filter, so its presence tells whether there was one. The
        // aggregate case must not have it, and still finds "5a" for "5A".
        EXPECT_EQ(abierta.find("LIKE") != std::string::npos, c.conFiltro) << abierta;
        EXPECT_EQ(editor->QueryLookup().SqlText(), antes);
        EXPECT_EQ(editor->SQL(), c.sql);
    }
    EXPECT_TRUE(registro.mensajes.empty());
}

TEST_F(Lookup, SqlErrorIsReportedAndTheCodeIsNotAccepted) {
    // The option set next adds a condition on a column that TIPODIARIO does not have, which makes
    // the database reject the statement.
    editor->SetSQL({"SELECT CODIGO_TDIA,", "NOMBRE_TDIA", "FROM TIPODIARIO"});
    editor->SetOpcionesBusqueda({TOpciones::Filtrar_por_Empresa});  // no Empresa column here
    const std::string antes = editor->QueryLookup().SqlText();
    EscribirYSalir("NOM");
    EXPECT_TRUE(aceptados.empty());
    EXPECT_EQ(editor->text(), "NOM");
    ASSERT_EQ(registro.mensajes.size(), 1u);
    // rfind from position 0 tests the beginning only, as the rest of the message is the database's
    // own text.
    EXPECT_EQ(
        registro.mensajes[0].rfind(
            "Error al Cargar el DataSet Resultado \"Sin Ventana\":\nmqDBEditLookupDiario\n", 0),
        0u)
        << registro.mensajes[0];
    // The statement must be restored after a failure too, or the next check would start from the
    // broken one.
    EXPECT_EQ(editor->QueryLookup().SqlText(), antes);
}

TEST_F(Lookup, NothingIsCheckedWithoutAConnectedDatabase) {
    datos.DBDestino.Close();
    EscribirYSalir("NOM");
    EXPECT_TRUE(aceptados.empty());
    editor->setFocus();
    bool abierta = false;
    // Runs in the window's loop if one opens, and otherwise in processEvents below. It closes the
    // window, so that a failure is reported instead of blocking the test.
    QTimer::singleShot(0, [&] {
        if (QApplication::activeModalWidget()) {
            abierta = true;
            QApplication::activeModalWidget()->close();
        }
    });
    for (int tecla : {Qt::Key_F2, Qt::Key_F4, Qt::Key_F5}) Pulsar(editor, tecla);
    QApplication::processEvents();
    EXPECT_FALSE(abierta);
    EXPECT_TRUE(editor->hasFocus());
    EXPECT_TRUE(registro.mensajes.empty());
}

TEST_F(Lookup, RowChosenInTheSearchWindowIsAcceptedOnce) {
    const std::string antes = editor->QueryLookup().SqlText();
    editor->setFocus();
    editor->setText("g");
    int vistas = 0;
    // The second round shows that one search leaves nothing behind that spoils the next: the
    // window opens again, lists the same row and the code is accepted once more.
    for (int vez = 0; vez < 2; ++vez) {
        AlAbrirseModal([&](QWidget* w) {
            auto* scan = qobject_cast<TmqScan*>(w);
            ASSERT_NE(scan, nullptr);
            ++vistas;
            // Funcionamiento_Grande: the first list holds the codes that begin with the text.
            ASSERT_TRUE(scan->mqQueryScan.Active());
            ASSERT_EQ(scan->mqQueryScan.RecordCount(), 1);
            EXPECT_EQ(scan->mqQueryScan.FieldByIndex(0).AsString(), "GEN");
            scan->BitBtnAceptar->click();
        });
        Pulsar(editor, Qt::Key_F2);
        ASSERT_EQ(aceptados.size(), 1u);
        EXPECT_EQ(editor->text(), "GEN");
        EXPECT_EQ(aceptados[0].filas, 1);
        EXPECT_EQ(aceptados[0].campos.value(2), "IDTIPODIARIO_TDIA=2");
        EXPECT_FALSE(editor->DataSetResultado().Active());
        EXPECT_EQ(editor->QueryLookup().SqlText(), antes);
        otro->setFocus();  // leaving right after does not check again
        EXPECT_EQ(aceptados.size(), 1u);
        // Emptied so that the next round can again require exactly one acceptance.
        aceptados.clear();
        editor->setFocus();
        editor->setText("g");
    }
    // A failed ASSERT inside the action leaves only the action. This count proves that the window
    // really opened both times.
    EXPECT_EQ(vistas, 2);
}

TEST_F(Lookup, CancelledSearchAndButtonClick) {
    int clics = 0;
    QObject* emisor = nullptr;
    // Reports the click with the button as sender, and only when the search is over, even if it
    // was cancelled.
    editor->OnButtonClick = [&](QObject* s) {
        ++clics;
        emisor = s;
        EXPECT_EQ(QApplication::activeModalWidget(), nullptr);  // after the window closed
    };
    AlAbrirseModal([&](QWidget* w) {
        auto* scan = qobject_cast<TmqScan*>(w);
        ASSERT_NE(scan, nullptr);
        EXPECT_EQ(scan->Modo(), 0);
        scan->BitBtnCancelar->click();
    });
    // The focus starts elsewhere, so finding it in the editor at the end is the work of the click.
    otro->setFocus();
    editor->Button()->click();
    QApplication::processEvents();
    EXPECT_EQ(clics, 1);
    EXPECT_EQ(emisor, editor->Button());
    // Asks the window and not the application, because this answer does not depend on the window
    // being active again after the modal one closed.
    EXPECT_EQ(ventana.focusWidget(), editor);
    EXPECT_TRUE(aceptados.empty());
}

TEST_F(Lookup, KeysMoveTheFocusAndOpenTheSearchWindowInItsMode) {
    editor->setFocus();
    Pulsar(editor, Qt::Key_Return);
    // Enter only queues the move to the next control, so the events have to run before the focus
    // is checked.
    QApplication::processEvents();
    EXPECT_TRUE(otro->hasFocus());

    struct Caso {
        int tecla, modo;
    } casos[] = {{Qt::Key_F2, 0}, {Qt::Key_F4, 1}, {Qt::Key_F5, 2}};
    for (const Caso& c : casos) {
        // -1 is no mode, so a window that never opened fails the comparison below.
        int modo = -1;
        AlAbrirseModal([&](QWidget* w) {
            auto* scan = qobject_cast<TmqScan*>(w);
            ASSERT_NE(scan, nullptr);
            modo = scan->Modo();
            scan->reject();
        });
        editor->setFocus();
        Pulsar(editor, c.tecla);
        EXPECT_EQ(modo, c.modo);
    }
    // Escape, Up and Down leave the cursor in the field: what is typed next goes into it.
    std::vector<int> vistas;
    // Records the keys that reach the handler. Only the three '6' are expected, so Escape, Up and
    // Down are dealt with before it.
    editor->OnKeyDown = [&](QObject*, int& k, Qt::KeyboardModifiers) { vistas.push_back(k); };
    ventana.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
    for (int tecla : {Qt::Key_Escape, Qt::Key_Up, Qt::Key_Down}) {
        editor->setFocus();
        editor->clear();
        Pulsar(editor, tecla);
        QApplication::processEvents();
        EXPECT_TRUE(editor->hasFocus()) << tecla;
        ASSERT_NE(QApplication::focusWidget(), nullptr);
        // Sent to whatever has the focus, not to the editor, because the point is where the user's
        // next key would go.
        Pulsar(QApplication::focusWidget(), '6');
        EXPECT_EQ(editor->text(), "6") << tecla;
    }
    EXPECT_EQ(vistas, std::vector<int>({'6', '6', '6'}));
    editor->OnKeyDown = nullptr;

    // A read-only editor must not open the search window, even when it is asked for directly and
    // not by a key.
    editor->setReadOnly(true);
    bool abierta = false;
    QTimer::singleShot(0, [&] { abierta = QApplication::activeModalWidget() != nullptr; });
    editor->AbrirVentanaBusqueda(0);
    QApplication::processEvents();
    EXPECT_FALSE(abierta);
}

TEST_F(Lookup, LinkedLabelIsHighlightedWhileFocused) {
    // The normal look is read with the focus away, so that the end of the highlight can be
    // compared with it.
    otro->setFocus();
    const QColor color = etiqueta->palette().color(QPalette::WindowText);
    const bool negrita = etiqueta->font().bold();
    editor->setFocus();
    EXPECT_EQ(etiqueta->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(etiqueta->font().bold());
    otro->setFocus();
    EXPECT_EQ(etiqueta->palette().color(QPalette::WindowText), color);
    EXPECT_EQ(etiqueta->font().bold(), negrita);
    // The label can be deleted before the editor. The editor must then forget it and switch the
    // highlight off, or the next focus change would use a dangling pointer.
    delete etiqueta;
    EXPECT_EQ(editor->Etiqueta1(), nullptr);
    EXPECT_FALSE(editor->Etiqueta());
}

TEST_F(Lookup, AutoScanCompletesTheTypedCode) {
    Configurar(kSqlConceptos, kFormatoConceptos);
    editor->AutoScan = true;
    editor->setFocus();
    editor->clear();
    // The first key finds 57 and adds the missing "7" as selected text, so that the next key
    // replaces it. Typing 7 and then 1 therefore gives 571 and not 5771.
    Pulsar(editor, '5');
    EXPECT_EQ(editor->text(), "57");
    EXPECT_EQ(editor->selectedText(), "7");
    // A completed code is only a suggestion. It is accepted on leaving, with the text that is
    // there by then.
    EXPECT_TRUE(aceptados.empty());
    Pulsar(editor, '7');
    Pulsar(editor, '1');
    EXPECT_EQ(editor->text(), "571");
    otro->setFocus();
    ASSERT_EQ(aceptados.size(), 1u);
    EXPECT_EQ(aceptados[0].texto, "571");
}

TEST(LookupPropiedades, DefaultsAndButtonRules) {
    QWidget ventana;
    TmqDBEditLookup e(&ventana, QStringLiteral("mqDBEditLookupX"));
    EXPECT_EQ(e.width(), 135);
    EXPECT_EQ(e.WidthButton(), 16);
    EXPECT_TRUE(e.VisibleButton());
    EXPECT_EQ(e.Side(), sbRight);
    EXPECT_TRUE(e.Contar_Registros_Seleccion);
    EXPECT_TRUE(e.Ventana_Scan_Grande);
    EXPECT_FALSE(e.Funcionamiento_Grande);
    EXPECT_FALSE(e.AutoScan);
    EXPECT_FALSE(e.Etiqueta());
    EXPECT_TRUE(e.OpcionesBusqueda().Empty());
    EXPECT_EQ(e.QueryLookup().Name, "Q_mqDBEditLookupX");
    EXPECT_EQ(e.ImageButton().toImage(), QPixmap(":/ICONOBOTON").toImage());
    EXPECT_EQ(e.ImageButton().size(), QSize(12, 4));

    // The cases run in order on one editor. Widths from 1 to 74 are taken, and any other value is
    // ignored and keeps the current one, which is why 75 leaves 16 at first but 20 after 20 was
    // set.
    struct Caso {
        int pedido, queda;
    } casos[] = {{0, 16}, {75, 16}, {-3, 16}, {1, 1}, {74, 74}, {20, 20}, {75, 20}, {0, 20}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.pedido);
        e.SetWidthButton(c.pedido);
        EXPECT_EQ(e.WidthButton(), c.queda);
        EXPECT_EQ(e.Button()->width(), c.queda);
        // The text stops two pixels beyond the button's width, and the button itself ends two
        // pixels inside the editor's edge.
        EXPECT_EQ(e.textMargins().right(), c.queda + 2);
        EXPECT_EQ(e.textMargins().left(), 1);
        EXPECT_EQ(e.Button()->x() + e.Button()->width(), e.width() - 2);
    }
    // The loop left the width at 20, so the left margin is 20 + 2 = 22. The right one drops to 0
    // because the button is no longer there.
    e.SetSide(sbLeft);
    EXPECT_EQ(e.textMargins().left(), 22);
    EXPECT_EQ(e.textMargins().right(), 0);
    EXPECT_EQ(e.Button()->x(), 2);

    // Hiding the button sets its width to 1. Showing it again gives the default 16, not the 20 it
    // had before.
    e.SetVisibleButton(false);
    EXPECT_EQ(e.WidthButton(), 1);
    EXPECT_TRUE(e.Button()->isHidden());
    e.SetVisibleButton(true);
    EXPECT_EQ(e.WidthButton(), 16);
    EXPECT_FALSE(e.Button()->isHidden());

    e.setEnabled(false);
    EXPECT_FALSE(e.Button()->isEnabled());
    EXPECT_EQ(e.ImageButton().toImage(), QPixmap(":/ICONOBOTONAPAGADO").toImage());
    // Keeps the image comparisons meaningful: if both resources were missing, two null images
    // would be equal and prove nothing.
    EXPECT_NE(QPixmap(":/ICONOBOTONAPAGADO").toImage(), QPixmap(":/ICONOBOTON").toImage());
    e.setEnabled(true);
    EXPECT_TRUE(e.Button()->isEnabled());
    EXPECT_EQ(e.ImageButton().toImage(), QPixmap(":/ICONOBOTON").toImage());
}

// When both options of a pair are given, both are dropped, not just one, and the options outside
// the pair stay. The last case loses the two table options and keeps the other two.
TEST(LookupPropiedades, OptionPairsExcludeEachOther) {
    using O = TOpciones;
    struct Caso {
        TConjuntoOpciones dado, queda;
    } casos[] = {
        {{O::Es_Tabla_Articulos, O::Es_Tabla_Clientes}, {}},
        {{O::Filtrar_por_Empresa, O::Filtrar_por_Grupo_de_Empresas}, {}},
        {{O::Es_Tabla_Articulos}, {O::Es_Tabla_Articulos}},
        {{O::Es_Tabla_Clientes, O::Filtrar_por_Empresa},
         {O::Es_Tabla_Clientes, O::Filtrar_por_Empresa}},
        {{O::Filtrar_por_Grupo_de_Empresas, O::Es_Compras},
         {O::Filtrar_por_Grupo_de_Empresas, O::Es_Compras}},
        {{O::Incluir_Valores_Repetidos, O::Usar_Datos_Auxiliares, O::Es_Tabla_Articulos,
          O::Es_Tabla_Clientes},
         {O::Incluir_Valores_Repetidos, O::Usar_Datos_Auxiliares}},
    };
    // One editor takes all the cases in turn, so each new set must replace the previous one
    // completely.
    TmqDBEditLookup e;
    for (const Caso& c : casos) {
        e.SetOpcionesBusqueda(c.dado);
        EXPECT_TRUE(e.OpcionesBusqueda() == c.queda);
    }
}

TEST(LookupPropiedades, DatosAuxiliaresAndSqlLines) {
    TmqDBEditLookup e;
    e.Datos_Auxiliares.SetCodigoTarifaVentas("T1");
    e.Datos_Auxiliares.SetNombreAlmacen(QStringLiteral("Almacén"));
    EXPECT_EQ(e.Datos_Auxiliares.CodigoTarifaVentas(), "T1");
    EXPECT_EQ(e.Datos_Auxiliares.NombreAlmacen(), QStringLiteral("Almacén"));
    EXPECT_TRUE(e.SQL().isEmpty());
    e.SetSQL(kSqlDiarios);
    EXPECT_EQ(e.SQL(), kSqlDiarios);
    // The lines are joined with line breaks and nothing else, so each line has to bring its own
    // commas.
    EXPECT_EQ(e.QueryLookup().SqlText(), kSqlDiarios.join('\n').toStdString());
}

TEST_F(Lookup, BoundEditorShowsAndWritesItsField) {
    // An in-memory record set with two rows, GEN and NOM, so that the binding is tested without
    // touching the company database.
    platform::data::MemoryDataSet apuntes;
    apuntes.AddFieldDef("DIARIO", platform::data::FieldType::String, 4);
    platform::data::DataSource fuente;
    fuente.SetDataSet(&apuntes);
    apuntes.Open();
    apuntes.Append();
    apuntes.FieldByName("DIARIO").SetAsString("GEN");
    apuntes.Post();
    apuntes.Append();
    apuntes.FieldByName("DIARIO").SetAsString("NOM");
    apuntes.Post();
    otro->setFocus();
    editor->SetDataSource(&fuente);
    editor->SetDataField("DIARIO");
    // Moving through the records changes the editor's text without the user typing, and the text
    // follows the current record.
    apuntes.First();
    EXPECT_EQ(editor->text(), "GEN");
    apuntes.Next();
    EXPECT_EQ(editor->text(), "NOM");

    // Accepting a code in browse state puts the record in edit and writes the code.
    apuntes.First();
    EscribirYSalir("nom");
    ASSERT_EQ(aceptados.size(), 1u);
    EXPECT_EQ(apuntes.State(), platform::data::DataSetState::Edit);
    EXPECT_EQ(apuntes.FieldByName("DIARIO").AsString(), "NOM");
    // The first record now holds NOM for good, which is the value the checks below return to.
    apuntes.Post();

    // While editing, a code not found is written as typed but raises nothing; a read-only
    // field is neither written nor reported.
    aceptados.clear();
    apuntes.Edit();
    EscribirYSalir("XYZ");
    EXPECT_TRUE(aceptados.empty());
    EXPECT_EQ(apuntes.FieldByName("DIARIO").AsString(), "XYZ");
    // Discards XYZ and goes back to the posted NOM. The read-only case then expects NOM again,
    // because "gen" must not be written.
    apuntes.Cancel();
    apuntes.FieldByName("DIARIO").ReadOnly = true;
    EscribirYSalir("gen");
    EXPECT_TRUE(aceptados.empty());
    EXPECT_EQ(apuntes.FieldByName("DIARIO").AsString(), "NOM");
    // The source and the record set are locals that end here, while the editor lives until the
    // fixture is destroyed, so it has to let go of them first.
    editor->SetDataSource(nullptr);
}

// Enters the editor with Tab from the control before it, which selects its text.
void EntrarConTab(QLineEdit* antes, QWidget* editor) {
    antes->setFocus();
    QTest::keyClick(antes, Qt::Key_Tab);
    // The callers pass otro, which was created after the editor, so Tab has to wrap round to reach
    // it. The check stops the helper if another control comes in between.
    ASSERT_EQ(QApplication::focusWidget(), editor);
}

// Each round first chooses GEN in the search window and then types over it. The editor must not
// take the earlier choice as covering the new text.
TEST_F(Lookup, ACodeTypedOverAChosenRowIsCheckedOnLeavingOrEnter) {
    editor->SetVisorNombre(nombre);
    struct Caso {
        const char* tecleado;
        bool conEnter;
        const char* texto;  // after leaving
        const char* nombre;
        bool aceptado;
    } casos[] = {
        {"nom", false, "NOM", "Nominas", true}, {"nom", true, "NOM", "Nominas", true},
        {"XYZ", false, "XYZ", "", false},       {"XYZ", true, "XYZ", "", false},
        {"g", false, "g", "", false},  // a part of the chosen code is no code
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << c.tecleado << " Enter " << c.conEnter);
        // A row chosen in the search window.
        editor->setFocus();
        editor->setText("gen");
        // Accepts the row the list opens on, which is GEN, as the text already typed is "gen".
        AlAbrirseModal([](QWidget* w) { qobject_cast<TmqScan*>(w)->BitBtnAceptar->click(); });
        Pulsar(editor, Qt::Key_F2);
        ASSERT_EQ(editor->text(), "GEN");
        EXPECT_EQ(nombre->text(), "General");
        // The modal window took the activation, and typed keys need the editor's window active
        // again.
        ventana.activateWindow();
        ASSERT_TRUE(QTest::qWaitForWindowActive(&ventana));
        ASSERT_EQ(QApplication::focusWidget(), editor);
        // Removes the acceptance that came from the choice itself, so that only the typed code is
        // counted.
        aceptados.clear();
        desconocidos.clear();
        // Typed over it, still in the editor.
        editor->selectAll();
        QTest::keyClicks(editor, c.tecleado);
        if (c.conEnter) {
            QTest::keyClick(editor, Qt::Key_Return);
            // Checked at the key already, before the focus moves on.
            EXPECT_EQ(aceptados.size(), c.aceptado ? 1u : 0u);
            QApplication::processEvents();
        } else {
            QTest::keyClick(editor, Qt::Key_Tab);
        }
        EXPECT_EQ(QApplication::focusWidget(), otro);
        EXPECT_EQ(editor->text(), c.texto);
        ASSERT_EQ(aceptados.size(), c.aceptado ? 1u : 0u);
        if (c.aceptado) {
            EXPECT_EQ(aceptados[0].texto, c.texto);
        }
        // The unknown code is reported once and as typed. An accepted one is not reported.
        EXPECT_EQ(desconocidos, c.aceptado ? QStringList{} : QStringList{c.tecleado});
        // Never a code beside another row's name.
        EXPECT_EQ(nombre->text(), QString::fromUtf8(c.nombre));
    }
}

TEST_F(Lookup, NameDisplayFollowsTheCodeAndShowsTextsAsTheyAre) {
    editor->SetVisorNombre(nombre);
    EXPECT_EQ(nombre->textFormat(), Qt::PlainText);
    nombre->setText("Nominas");  // as a window restores a stored pair
    editor->setText("NOM");
    // Coming in with Tab leaves the stored text selected, so the keys that follow replace "NOM"
    // instead of adding to it.
    EntrarConTab(otro, editor);
    QTest::keyClicks(editor, "ric");
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(editor->text(), "RIC");
    // The tags must appear as text. A label left to detect the format itself would show a bold x.
    EXPECT_EQ(nombre->text(), "<b>x</b>");
    EXPECT_EQ(nombre->textFormat(), Qt::PlainText);

    // Emptied by the user: no name either, and nothing raised.
    aceptados.clear();
    EntrarConTab(otro, editor);
    // The whole text is selected on entry, so one Backspace empties the field.
    QTest::keyClick(editor, Qt::Key_Backspace);
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(nombre->text(), "");
    EXPECT_TRUE(aceptados.empty());
    EXPECT_TRUE(desconocidos.isEmpty());

    // Entered and left without a change: the stored pair stays.
    editor->setText("GEN");
    nombre->setText("General");
    EntrarConTab(otro, editor);
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(nombre->text(), "General");

    // Without a connected database nothing is checked, and the name stays.
    datos.DBDestino.Close();
    EntrarConTab(otro, editor);
    QTest::keyClicks(editor, "zz");
    QTest::keyClick(editor, Qt::Key_Tab);
    EXPECT_EQ(nombre->text(), "General");
    EXPECT_TRUE(desconocidos.isEmpty());
}

// Lets a caller check the code without moving the focus. It returns whether the text can stand,
// and remembers the outcome until the text is edited, so neither a second call nor leaving the
// field raises anything again.
TEST_F(Lookup, ComprobarTextoChecksATypedCodeWhileTheFocusStays) {
    editor->SetVisorNombre(nombre);
    editor->setFocus();
    QTest::keyClicks(editor, "gen");
    EXPECT_TRUE(editor->ComprobarTexto());
    EXPECT_EQ(editor->text(), "GEN");
    EXPECT_EQ(aceptados.size(), 1u);
    EXPECT_TRUE(editor->ComprobarTexto());  // accepted and not edited since: not again
    otro->setFocus();
    EXPECT_EQ(aceptados.size(), 1u);

    editor->setFocus();
    // End drops any selection, so that the X is added after GEN and gives GENX instead of
    // replacing it.
    QTest::keyClick(editor, Qt::Key_End);
    QTest::keyClick(editor, 'X');
    EXPECT_FALSE(editor->ComprobarTexto());
    // The second call answers false from the remembered result, without reporting the code again.
    EXPECT_FALSE(editor->ComprobarTexto());
    EXPECT_EQ(desconocidos, QStringList{"GENX"});  // checked once
    EXPECT_EQ(nombre->text(), "");
    EXPECT_EQ(aceptados.size(), 1u);
    editor->clear();
    // An empty field has no code to reject, so it passes.
    EXPECT_TRUE(editor->ComprobarTexto());
}

TEST_F(Lookup, MaximumLengthRefusesLongerCodes) {
    Configurar(kSqlConceptos, kFormatoConceptos);
    editor->setMaxLength(4);
    editor->setFocus();
    // Keys beyond the limit are refused one by one, so the first four characters stay: "57012345"
    // gives "5701".
    QTest::keyClicks(editor, "57012345");
    EXPECT_EQ(editor->text(), "5701");
    editor->selectAll();
    QTest::keyClicks(editor, "571");
    QTest::keyClick(editor, Qt::Key_Tab);
    ASSERT_EQ(aceptados.size(), 1u);
    EXPECT_EQ(aceptados[0].texto, "571");
    // The limit can be raised later, and then 12 of the 14 typed characters go in.
    editor->setMaxLength(12);
    editor->setFocus();
    editor->selectAll();
    QTest::keyClicks(editor, "57012345678901");
    EXPECT_EQ(editor->text(), "570123456789");
}

// Case is ignored for Ñ and Ü as for plain letters, and the stored spelling wins: "ÑA" and "ña"
// both become "ñA". Ñ and N remain different letters, as do Ñ and X.
TEST_F(Lookup, CodesMatchSpanishLettersInAnyCase) {
    Configurar(kSqlCuentas, kFormatoCuentas);
    struct Caso {
        const char* tecleado;
        const char* aceptado;  // null: none
    } casos[] = {
        {"ÑA", "ñA"},
        {"ña", "ñA"},
        {"Ña", "ñA"},
        {"ñab", "ÑAB"},
        {"üb", "ÜB"},
        {"xa", "XA"},
        // The database's wider pattern finds XA for ÑA: the code must still be the one typed.
        {"ÑX", nullptr},
        {"ÑAC", nullptr},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.tecleado);
        aceptados.clear();
        EntrarConTab(otro, editor);
        // Clears what the previous case left, which the Tab has selected. In the first case the
        // field is already empty.
        QTest::keyClick(editor, Qt::Key_Backspace);
        Teclear(editor, QString::fromUtf8(c.tecleado));
        QTest::keyClick(editor, Qt::Key_Tab);
        ASSERT_EQ(aceptados.size(), c.aceptado ? 1u : 0u);
        // A rejected code must stay exactly as typed, accents and case included.
        EXPECT_EQ(editor->text(), QString::fromUtf8(c.aceptado ? c.aceptado : c.tecleado));
    }
    EXPECT_TRUE(registro.mensajes.empty());
}

TEST_F(Lookup, LinkedLabelKeepsItsDisabledLook) {
    otro->setFocus();
    const QColor apagada = etiqueta->palette().color(QPalette::Disabled, QPalette::WindowText);
    // If both colours were equal, the comparisons at the end could not tell a disabled label from
    // an enabled one.
    ASSERT_NE(apagada, etiqueta->palette().color(QPalette::Active, QPalette::WindowText));
    EntrarConTab(otro, editor);
    // The highlight is read from the active colours. The disabled ones must keep their own value,
    // or a label disabled later would not look disabled.
    EXPECT_EQ(etiqueta->palette().color(QPalette::Active, QPalette::WindowText), QColor(Qt::red));
    QTest::keyClick(editor, Qt::Key_Tab);
    // The settings window disables a group's label and editor together.
    etiqueta->setEnabled(false);
    editor->setEnabled(false);
    // Asked without a colour group, the palette answers for the label's present state, which is
    // the colour the user sees.
    EXPECT_EQ(etiqueta->palette().color(etiqueta->foregroundRole()), apagada);
    etiqueta->setEnabled(true);
    EXPECT_NE(etiqueta->palette().color(etiqueta->foregroundRole()), apagada);
}
