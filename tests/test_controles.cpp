// The painted button, the date picker and the radio groups.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QCalendarWidget>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>

#include "components/mqRxMemoryData.h"
#include "controls/mqBoton.h"
#include "controls/mqDBDateTimePicker.h"
#include "controls/mqDBRadioGroup.h"
#include "controls/mqRadioGroup.h"
#include "support/BaseDePruebas.h"
#include "support/EntornoQt.h"

using namespace platform::data;

namespace {

// Shows the controls in real windows, sends them mouse and keyboard events, and checks their
// state, the focus and the pixels they paint. The button tests share a panel and read colours from
// grabbed images; the date tests share a window where the picker stands between two line edits, so
// that moves forward and back have somewhere to land. The bound controls are tied to an in-memory
// set through a DataSource. Activar must come before checks of the focus, since a widget receives
// it only in the active window; its failed assertion returns from Activar alone, not from its
// caller.
void Activar(QWidget& w) {
    w.show();
    w.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// ------------------------------------------------------------------ TmqBoton

class Boton : public ::testing::Test {
  protected:
    void SetUp() override {
        panel.resize(300, 100);
        QPalette p = panel.palette();
        p.setColor(QPalette::Window, QColor(239, 235, 222));
        panel.setPalette(p);
        panel.setAutoFillBackground(true);
    }
    void TearDown() override {
        // The depth function is static and shared by the buttons, so the test that replaces it
        // would otherwise change the styles available to later ones.
        TmqBoton::ProfundidadColor = [] { return 32; };
    }
    // The tests index this image with widget coordinates, which match its pixels at a device pixel
    // ratio of 1.
    static QImage Imagen(TmqBoton& b) { return b.grab().toImage(); }
    QWidget panel;
};

TEST_F(Boton, GroupedButtonsReleaseEachOtherAndAllowAllUp) {
    TmqBoton a(&panel), b(&panel), suelto(&panel);
    a.SetGroupIndex(1);
    b.SetGroupIndex(1);
    b.move(0, 30);
    suelto.move(0, 60);
    panel.show();

    QTest::mouseClick(&a, Qt::LeftButton);
    EXPECT_TRUE(a.Down());
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_TRUE(b.Down());
    EXPECT_FALSE(a.Down());

    QTest::mouseClick(&b, Qt::LeftButton);
    // Clicking the button that is already down leaves it down, so the group keeps one pressed;
    // with AllowAllUp the same click releases it.
    EXPECT_TRUE(b.Down());
    b.SetAllowAllUp(true);
    QTest::mouseClick(&b, Qt::LeftButton);
    EXPECT_FALSE(b.Down());

    // A button without a group is momentary and not released by the group.
    a.SetDown(true);
    int clicks = 0;
    QObject::connect(&suelto, &TmqBoton::clicked, [&] { ++clicks; });
    QTest::mousePress(&suelto, Qt::LeftButton);
    // The ungrouped button is down just between press and release, which is why the two halves of
    // the click are sent apart.
    EXPECT_TRUE(suelto.Down());
    EXPECT_TRUE(a.Down());
    QTest::mouseRelease(&suelto, Qt::LeftButton);
    EXPECT_FALSE(suelto.Down());
    EXPECT_EQ(clicks, 1);

    // The same index under another parent is another group.
    QWidget otroPanel;
    TmqBoton c(&otroPanel);
    c.SetGroupIndex(1);
    c.SetDown(true);
    EXPECT_TRUE(a.Down());
}

TEST_F(Boton, FlatButtonShowsItsFrameOnlyWhileHovered) {
    TmqBoton b(&panel);
    // A grey face differs from the white and black of the frame, so one pixel on an edge tells
    // whether the frame is drawn.
    b.SetColor(QColor(200, 200, 200));
    b.SetFlat(true);
    panel.show();
    const int W = b.width(), H = b.height();
    QImage sin = Imagen(b);
    EXPECT_EQ(sin.pixelColor(0, H / 2), QColor(200, 200, 200));
    EXPECT_EQ(sin.pixelColor(W - 1, H / 2), QColor(200, 200, 200));

    // The enter and leave events are sent by hand, so the result does not hang on where the real
    // pointer is.
    QEnterEvent entra(QPointF(5, 5), QPointF(5, 5), b.mapToGlobal(QPointF(5, 5)));
    QApplication::sendEvent(&b, &entra);
    EXPECT_TRUE(b.MouseInControl());
    QImage con = Imagen(b);
    // Raised look: white on the left, black on the right and at the bottom.
    EXPECT_EQ(con.pixelColor(0, H / 2), QColor(Qt::white));
    EXPECT_EQ(con.pixelColor(W - 1, H / 2), QColor(Qt::black));
    EXPECT_EQ(con.pixelColor(W / 2, H - 1), QColor(Qt::black));

    QEvent sale(QEvent::Leave);
    QApplication::sendEvent(&b, &sale);
    EXPECT_EQ(Imagen(b).pixelColor(0, H / 2), QColor(200, 200, 200));

    // Down swaps the edges; a plain button always has its frame.
    b.SetFlat(false);
    EXPECT_EQ(Imagen(b).pixelColor(0, H / 2), QColor(Qt::white));
    b.SetDown(true);
    EXPECT_EQ(Imagen(b).pixelColor(0, H / 2), QColor(Qt::black));
    EXPECT_EQ(Imagen(b).pixelColor(W - 1, H / 2), QColor(Qt::white));
}

TEST_F(Boton, GlyphStripGivesNumGlyphsAndDisabledDrawsTheSecondCell) {
    // Two square cells side by side: 32 / 16 = 2 glyphs. Each has an 8 by 8 square starting at (4,
    // 4), red in the first and blue in the second, on a magenta ground that must not be painted.
    QImage tira(32, 16, QImage::Format_RGB32);
    tira.fill(QColor(255, 0, 255));
    for (int y = 4; y < 12; ++y)
        for (int x = 4; x < 12; ++x) {
            tira.setPixelColor(x, y, Qt::red);
            tira.setPixelColor(16 + x, y, Qt::blue);
        }
    TmqBoton b(&panel);
    b.SetColor(QColor(200, 200, 200));
    b.SetGlyph(tira);
    EXPECT_EQ(b.NumGlyphs(), 2);
    panel.show();
    // Left layout and alignment: the glyph at (4, (23 - 16) / 2).
    const QPoint dentro(4 + 6, 3 + 6), borde(4 + 1, 3 + 1);
    QImage activo = Imagen(b);
    // The inner point is pixel (6, 6) of the cell, within the square that covers 4 to 11; the
    // other is pixel (1, 1), on the ground, and shows the button's face.
    EXPECT_EQ(activo.pixelColor(dentro), QColor(Qt::red));
    EXPECT_EQ(activo.pixelColor(borde), QColor(200, 200, 200));  // drawn transparent
    b.setEnabled(false);
    QImage apagado = Imagen(b);
    EXPECT_EQ(apagado.pixelColor(dentro), QColor(Qt::blue));
    EXPECT_EQ(apagado.pixelColor(0, 10), QColor(200, 200, 200));  // no frame when disabled

    // This image's pixels are not initialised; just its proportions matter, 48 / 16 = 3. A null
    // image counts as no glyphs.
    b.SetGlyph(QImage(48, 16, QImage::Format_RGB32));
    EXPECT_EQ(b.NumGlyphs(), 3);
    b.SetGlyph(QImage());
    EXPECT_EQ(b.NumGlyphs(), 0);
}

TEST_F(Boton, StyleNeedsMoreThanEightBitsAndModernCentres) {
    TmqBoton b(&panel);
    TmqBoton::ProfundidadColor = [] { return 8; };
    b.SetStyle(bsModern);
    // A refused style changes nothing: the old style stays, and so does the alignment that
    // bsModern would have centred.
    EXPECT_EQ(b.Style(), bsNormal);
    EXPECT_EQ(b.Alignment(), taLeftJustify);
    b.SetStyle(bsEncarta);
    EXPECT_EQ(b.Style(), bsNormal);
    // The same button accepts the style now, so the depth is asked for at the time of SetStyle and
    // not remembered from an earlier call.
    TmqBoton::ProfundidadColor = [] { return 16; };
    b.SetStyle(bsModern);
    EXPECT_EQ(b.Style(), bsModern);
    EXPECT_EQ(b.Alignment(), taCenter);
}

TEST_F(Boton, ModernStyleHasARoundedShadowFrameAndGradient) {
    TmqBoton b(&panel);
    b.SetStyle(bsModern);
    b.SetColor(QColor(100, 100, 200));
    // With a height of 200 the quarter line is row 50, where the gradient reaches the face colour.
    // Below it the bands are 149 / 31 = 4 rows high, so row 50 + 4 + 1 = 55 lies in band 1: 100 +
    // 155 / 31 = 105 for red and green, 200 + 55 / 31 = 201 for blue.
    b.resize(100, 200);
    panel.resize(300, 300);
    panel.show();
    QImage i = Imagen(b);
    EXPECT_EQ(i.pixelColor(50, 0), QColor(Qt::black));            // rounded frame, top
    EXPECT_NE(i.pixelColor(0, 0), QColor(Qt::black));             // its corner is rounded off
    EXPECT_EQ(i.pixelColor(50, 2), QColor(Qt::white));            // gradient starts light
    EXPECT_EQ(i.pixelColor(50, 200 / 4), QColor(100, 100, 200));  // face colour at H/4
    EXPECT_EQ(i.pixelColor(50, 1), QColor(100, 100, 200));        // inner outline in face colour
    // Band 1 of the second gradient: each channel moves (255 - c) / 31, truncated.
    EXPECT_EQ(i.pixelColor(50, 50 + 149 / 31 + 1), QColor(105, 105, 201));
}

TEST_F(Boton, AutoSizeKeepsTheRightEdgeForRightAlignment) {
    TmqBoton b(&panel);
    // The right edge is at 100 + 150 = 250 and must still be there once the width follows the
    // caption.
    b.setGeometry(100, 10, 150, 23);
    b.SetAlignment(taRightJustify);
    b.SetAutoSize(true);
    b.SetCaption("Confirmar");
    const QFontMetrics fm(b.font());
    // The width is exactly that of the text, with no margin added; x then becomes 250 less that
    // width.
    EXPECT_EQ(b.width(), fm.horizontalAdvance("Confirmar"));
    EXPECT_EQ(b.x() + b.width(), 250);
}

TEST_F(Boton, FollowsItsAction) {
    QAction accion("Previsualizar");
    accion.setCheckable(true);
    // QAction has no group index of its own, so it travels as a dynamic property, set here before
    // SetAction.
    accion.setProperty("GroupIndex", 3);
    TmqBoton b(&panel);
    b.SetAllowAllUp(true);
    b.SetAction(&accion);
    EXPECT_EQ(b.Caption(), "Previsualizar");
    EXPECT_EQ(b.GroupIndex(), 3);
    accion.setEnabled(false);
    EXPECT_FALSE(b.isEnabled());
    accion.setEnabled(true);
    accion.setChecked(true);
    // State goes from the action to the button: enabling and checking the action are enough to
    // change it.
    EXPECT_TRUE(b.Down());
    int disparos = 0;
    QObject::connect(&accion, &QAction::triggered, [&] { ++disparos; });
    panel.show();
    QTest::mouseClick(&b, Qt::LeftButton);
    // The other way round, a click on the button triggers the action, and just once.
    EXPECT_EQ(disparos, 1);
}

TEST_F(Boton, KeyboardReachesItWithTabSpaceEnterAndItsAltLetter) {
    // The panel owns these widgets. Their order of creation is also the Tab order: first edit,
    // button, second edit.
    auto* capa = new QVBoxLayout(&panel);
    auto* antes = new QLineEdit(&panel);
    auto* b = new TmqBoton(&panel);
    auto* despues = new QLineEdit(&panel);
    capa->addWidget(antes);
    capa->addWidget(b);
    capa->addWidget(despues);
    b->SetCaption("&Previsualizar");
    int clicks = 0;
    QObject::connect(b, &TmqBoton::clicked, [&] { ++clicks; });
    Activar(panel);

    // As the house's buttons, it takes no focus unless asked to.
    antes->setFocus();
    QTest::keyClick(antes, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), despues);
    QTest::keyClick(despues, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(clicks, 1);
    // The Alt letter clicked the button, but without a tab stop it does not take the focus.
    EXPECT_EQ(QApplication::focusWidget(), despues);

    b->SetTabStop(true);
    antes->setFocus();
    QTest::keyClick(antes, Qt::Key_Tab);
    ASSERT_EQ(QApplication::focusWidget(), b);
    // Three keys take the count from 1 to 4; Key_Enter is the one on the keypad.
    for (Qt::Key tecla : {Qt::Key_Space, Qt::Key_Return, Qt::Key_Enter}) QTest::keyClick(b, tecla);
    EXPECT_EQ(clicks, 4);
    EXPECT_FALSE(b->Down());
    QTest::mouseClick(b, Qt::LeftButton);  // the mouse leaves the focus where it is
    EXPECT_EQ(clicks, 5);
    despues->setFocus();
    QTest::keyClick(despues, Qt::Key_P, Qt::AltModifier);
    EXPECT_EQ(clicks, 6);
    // With a tab stop the Alt letter also brings the focus to the button, unlike the first time.
    EXPECT_EQ(QApplication::focusWidget(), b);

    // A disabled button answers nothing and is passed over.
    b->setEnabled(false);
    antes->setFocus();
    QTest::keyClick(antes, Qt::Key_P, Qt::AltModifier);
    QTest::keyClick(antes, Qt::Key_Tab);
    EXPECT_EQ(QApplication::focusWidget(), despues);
    EXPECT_EQ(clicks, 6);

    // A new caption moves the letter.
    b->setEnabled(true);
    b->SetCaption("&Confirmar");
    QTest::keyClick(antes, Qt::Key_P, Qt::AltModifier);
    // The old letter must stop working, so Alt+P leaves the count at 6 before Alt+C raises it to
    // 7.
    EXPECT_EQ(clicks, 6);
    QTest::keyClick(antes, Qt::Key_C, Qt::AltModifier);
    EXPECT_EQ(clicks, 7);
}

TEST_F(Boton, TheMarkedLetterIsUnderlinedAndTheAmpersandNotDrawn) {
    const QColor cara(200, 200, 200);
    // Draws one caption on a button of its own that is gone on return, so the images differ by
    // their text alone. The explicit show is needed because a child created under a visible parent
    // starts hidden.
    auto imagen = [&](const QString& caption) {
        TmqBoton b(&panel);
        b.resize(150, 23);
        b.SetColor(cara);
        b.SetCaption(caption);
        b.show();
        return Imagen(b);
    };
    // Last column and last row with ink inside the frame.
    auto ultima = [&](const QImage& i, bool columna) {
        // Stays at -1 if there is no ink. Two pixels are skipped on each side to keep the frame
        // out of the search; a pixel counts as ink when it is not the face colour.
        int r = -1;
        for (int y = 2; y < i.height() - 2; ++y)
            for (int x = 2; x < i.width() - 2; ++x)
                if (i.pixelColor(x, y) != cara) r = std::max(r, columna ? x : y);
        return r;
    };
    panel.show();
    const QImage marcada = imagen("&Previsualizar"), llana = imagen("Previsualizar"),
                 doble = imagen("&&Previsualizar");
    EXPECT_NEAR(ultima(marcada, true), ultima(llana, true), 1);  // no "&" before the text
    EXPECT_GT(ultima(doble, true), ultima(llana, true) + 4);     // "&&" draws one
    // No letter of this word goes below the baseline, so an underline shows as a lower last row.
    EXPECT_GT(ultima(marcada, false), ultima(llana, false));     // the underline
}

// ------------------------------------------------------------------ date picker

class Fecha : public ::testing::Test {
  protected:
    // The order of creation gives the Tab order: antes_, picker, despues. The picker starts with
    // the focus, so a test that needs the label in its normal look must first move the focus away.
    void SetUp() override {
        auto* capa = new QVBoxLayout(&ventana);
        etiqueta = new QLabel("Fecha de Asiento", &ventana);
        antes_ = new QLineEdit(&ventana);
        picker = new TmqDBDateTimePicker(&ventana);
        despues = new QLineEdit(&ventana);
        for (QWidget* w : {static_cast<QWidget*>(etiqueta), static_cast<QWidget*>(antes_),
                           static_cast<QWidget*>(picker), static_cast<QWidget*>(despues)})
            capa->addWidget(w);
        // Two-digit years therefore fall between 1950 and 2049.
        picker->Epoch = 1950;
        picker->Etiqueta = true;
        picker->Etiqueta1 = etiqueta;
        // The key comes by reference and could be changed; the handler just records it, so the
        // picker goes on with the key pressed.
        picker->OnKeyDown = [this](TmqDBDateTimePicker&, int& k, Qt::KeyboardModifiers) {
            teclas.push_back(k);
        };
        Activar(ventana);
        picker->setFocus();
    }
    QWidget ventana;
    QLabel* etiqueta;
    QLineEdit* antes_;
    TmqDBDateTimePicker* picker;
    QLineEdit* despues;
    std::vector<int> teclas;
};

TEST_F(Fecha, EnterAndDownMoveOnUpMovesBackRaisingOnKeyDownOnce) {
    const struct {
        Qt::Key tecla;
        QWidget* destino;
    } casos[] = {{Qt::Key_Return, despues},
                 {Qt::Key_Enter, despues},
                 {Qt::Key_Down, despues},
                 {Qt::Key_Up, antes_}};
    for (const auto& c : casos) {
        SCOPED_TRACE(c.tecla);
        picker->SetFecha(QDate(2024, 1, 31));
        // The case before moved the focus to a neighbour, so it is brought back before the next
        // key.
        picker->setFocus();
        teclas.clear();
        QTest::keyClick(picker, c.tecla);
        EXPECT_EQ(QApplication::focusWidget(), c.destino);
        // One entry: turning the key into a focus move must not raise the handler a second time.
        EXPECT_EQ(teclas, std::vector<int>{c.tecla});
        EXPECT_EQ(picker->Fecha(), QDate(2024, 1, 31));  // Down did not step the date
    }
    // Without EnterToTab the picker's own keys apply: Up steps the date.
    picker->EnterToTab = false;
    picker->setFocus();
    teclas.clear();
    QTest::keyClick(picker, Qt::Key_Up);
    EXPECT_EQ(QApplication::focusWidget(), picker);
    EXPECT_EQ(teclas, std::vector<int>{Qt::Key_Up});
}

TEST_F(Fecha, LabelIsRedAndBoldInsideAndLosesBoldOnLeaving) {
    despues->setFocus();
    QFont negrita = etiqueta->font();
    // The label is bold before the picker is entered, yet not bold after it is left: the boldness
    // is cleared, not restored.
    negrita.setBold(true);
    etiqueta->setFont(negrita);
    QPalette p = etiqueta->palette();
    // A colour of its own shows that leaving puts back the label's earlier colour and not a
    // default one.
    p.setColor(QPalette::WindowText, QColor(0, 0, 160));
    etiqueta->setPalette(p);

    picker->setFocus();
    EXPECT_EQ(etiqueta->palette().color(QPalette::WindowText), QColor(Qt::red));
    EXPECT_TRUE(etiqueta->font().bold());
    despues->setFocus();
    EXPECT_EQ(etiqueta->palette().color(QPalette::WindowText), QColor(0, 0, 160));
    EXPECT_FALSE(etiqueta->font().bold());
}

TEST_F(Fecha, LabelKeepsItsDisabledLookAfterTheHighlight) {
    despues->setFocus();
    const QColor apagada = etiqueta->palette().color(QPalette::Disabled, QPalette::WindowText);
    // The test tells nothing if both looks share a colour, so that is ruled out first.
    ASSERT_NE(apagada, etiqueta->palette().color(QPalette::Active, QPalette::WindowText));
    picker->setFocus();
    // The red goes to the enabled look and leaves the disabled colour of the palette alone.
    EXPECT_EQ(etiqueta->palette().color(QPalette::Disabled, QPalette::WindowText), apagada);
    despues->setFocus();
    etiqueta->setEnabled(false);
    // Read without naming a group, the palette answers for the label's present state, which is
    // disabled.
    EXPECT_EQ(etiqueta->palette().color(etiqueta->foregroundRole()), apagada);
}

// How a typed date is left: Enter, Tab, or the focus moved elsewhere with the mouse.
enum class Salida { Enter, Tab, Foco };

TEST_F(Fecha, TypedDatesAreTakenOnLeavingOrEnterAndImpossibleOnesRefused) {
    const QDate antes(2024, 1, 15);
    // A case starts empty or at 15/01/2024, and a refused text must leave that start, so queda
    // repeats it there. Without separators the digits split by length: 310326 is 31, 03, 26 and
    // 31032026 is 31, 03, 2026, while 3103 has no year and is refused. A one-digit year follows
    // the two-digit rule, so 2 is 2002; a three-digit one is refused.
    const struct Caso {
        bool vacio;  // the picker holds no date before
        const char* tecleado;
        Salida salida;
        QDate queda;  // null: empty
        bool refusada;
    } casos[] = {
        {true, "31/03/2026", Salida::Enter, QDate(2026, 3, 31), false},
        {true, "31/3/26", Salida::Tab, QDate(2026, 3, 31), false},
        {true, "310326", Salida::Foco, QDate(2026, 3, 31), false},
        {true, "31-03-2026", Salida::Enter, QDate(2026, 3, 31), false},
        {false, "31/03/2026", Salida::Tab, QDate(2026, 3, 31), false},
        {false, "31/3/26", Salida::Foco, QDate(2026, 3, 31), false},
        {false, "310326", Salida::Enter, QDate(2026, 3, 31), false},
        {false, "31-03-2026", Salida::Enter, QDate(2026, 3, 31), false},
        {false, "31032026", Salida::Tab, QDate(2026, 3, 31), false},
        {true, " 1.2.2026 ", Salida::Enter, QDate(2026, 2, 1), false},
        // Two-digit years fall in the hundred years from Epoch (1950).
        {true, "15/03/49", Salida::Enter, QDate(2049, 3, 15), false},
        {true, "15/03/50", Salida::Enter, QDate(1950, 3, 15), false},
        {true, "15/03/99", Salida::Enter, QDate(1999, 3, 15), false},
        {true, "15/3/2", Salida::Enter, QDate(2002, 3, 15), false},
        {true, "15/03/1949", Salida::Enter, QDate(1949, 3, 15), false},
        // Emptied by the user: no date.
        {false, "", Salida::Tab, QDate(), false},
        // Impossible dates and texts that are no date keep what was there.
        {false, "31/02/2026", Salida::Enter, antes, true},
        {true, "31/02/2026", Salida::Enter, QDate(), true},
        {false, "29/02/2025", Salida::Tab, antes, true},
        {true, "31/13/26", Salida::Foco, QDate(), true},
        {false, "3103", Salida::Tab, antes, true},
        {false, "31/03/202", Salida::Enter, antes, true},
        {false, "ayer", Salida::Foco, antes, true},
    };
    RegistroAvisos registro;
    for (const Caso& c : casos) {
        SCOPED_TRACE(testing::Message() << c.tecleado << " vacio " << c.vacio << " salida "
                                        << static_cast<int>(c.salida));
        // The log spans the whole loop, so it is emptied to count the notices of this case alone.
        registro.mensajes.clear();
        picker->SetFecha(c.vacio ? QDate() : antes);
        antes_->setFocus();
        QTest::keyClick(antes_, Qt::Key_Tab);  // Tab into it selects its text
        ASSERT_EQ(QApplication::focusWidget(), picker);
        // Deletes the selected text, so the typed one starts from nothing. For the case that types
        // "" this is the whole of the user's action.
        QTest::keyClick(picker, Qt::Key_Backspace);
        QTest::keyClicks(picker, QString::fromUtf8(c.tecleado));
        switch (c.salida) {
            case Salida::Enter:
                QTest::keyClick(picker, Qt::Key_Return);
                break;
            case Salida::Tab:
                QTest::keyClick(picker, Qt::Key_Tab);
                break;
            case Salida::Foco:
                QTest::mouseClick(despues, Qt::LeftButton);
                break;
        }
        // Runs the events still queued by leaving before the state is read.
        QApplication::processEvents();
        EXPECT_EQ(picker->Fecha(), c.queda);
        EXPECT_EQ(picker->Vacio(), !c.queda.isValid());
        // A date taken is rewritten in full: "31/3/26" shows as "31/03/2026". A refused text gives
        // way to the date held before, or to nothing.
        EXPECT_EQ(picker->text(), c.queda.isValid() ? c.queda.toString("dd/MM/yyyy") : "");
        if (c.refusada) {
            // Stops the test here if the count is wrong, since the next check reads the first
            // message.
            ASSERT_EQ(registro.mensajes.size(), 1u);
            EXPECT_EQ(QString::fromStdString(registro.mensajes[0]),
                      QStringLiteral("\"%1\" no es una fecha válida.\nEscriba el día, el mes y el "
                                     "año, por ejemplo 31/03/2026.")
                          .arg(QString::fromUtf8(c.tecleado)));
        } else {
            EXPECT_TRUE(registro.mensajes.empty());
        }
        // Enter on a refused date leaves the focus there to type it again; Tab always leaves.
        QWidget* foco =
            c.salida == Salida::Enter && c.refusada ? static_cast<QWidget*>(picker) : despues;
        // So a refused text after Tab or a mouse click is reported once and the user still gets
        // where they were going.
        EXPECT_EQ(QApplication::focusWidget(), foco);
    }
}

TEST_F(Fecha, TheProgramReadsATypedDateOnlyOnceItIsTaken) {
    RegistroAvisos registro;
    std::vector<QDate> cambios;
    QObject::connect(picker, &TmqDBDateTimePicker::dateChanged,
                     [&](const QDate& d) { cambios.push_back(d); });
    picker->setFocus();
    QTest::keyClicks(picker, "31/03/2026");
    EXPECT_TRUE(picker->Vacio());  // still being typed
    // Takes the typed text at once, without the focus leaving, and tells whether it was
    // acceptable.
    EXPECT_TRUE(picker->ComprobarTexto());
    EXPECT_EQ(picker->Fecha(), QDate(2026, 3, 31));
    // One signal for ten typed characters: the half-typed dates were not announced.
    EXPECT_EQ(cambios, std::vector<QDate>{QDate(2026, 3, 31)});
    EXPECT_TRUE(picker->ComprobarTexto());  // nothing new typed
    // Selected so that the new text replaces the old one instead of being added to it.
    picker->selectAll();
    QTest::keyClicks(picker, "30/02/2026");
    // The refusal returns false, keeps the earlier date, gives one notice and leaves the focus in
    // place.
    EXPECT_FALSE(picker->ComprobarTexto());
    EXPECT_EQ(picker->Fecha(), QDate(2026, 3, 31));
    EXPECT_EQ(registro.mensajes.size(), 1u);
    EXPECT_EQ(QApplication::focusWidget(), picker);
    picker->Limpiar();
    // Two entries in all: neither the repeated check nor the refused date raised a signal, while
    // clearing raises one with a null date.
    EXPECT_EQ(cambios, (std::vector<QDate>{QDate(2026, 3, 31), QDate()}));
}

TEST_F(Fecha, CalendarOpensOnTheDateHeldOrTheCurrentMonthAndTakesTheDayChosen) {
    const QDate hoy = QDate::currentDate();
    struct Caso {
        // With no date the calendar must show today. The other case is a leap day, whose next day
        // is 1 March 2024, so the choice crosses into another month.
        QDate fecha;
        QDate muestra;
    } casos[] = {{QDate(), hoy}, {QDate(2024, 2, 29), QDate(2024, 2, 29)}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.fecha.toString().toStdString());
        picker->SetFecha(c.fecha);
        picker->setFocus();
        teclas.clear();
        QTest::keyClick(picker, Qt::Key_F3);
        // The key that opens the calendar also reaches the handler, once.
        EXPECT_EQ(teclas, std::vector<int>{Qt::Key_F3});
        QCalendarWidget* calendario = picker->calendarWidget();
        ASSERT_NE(calendario, nullptr);
        ASSERT_TRUE(calendario->isVisible());
        EXPECT_EQ(calendario->yearShown(), c.muestra.year());
        EXPECT_EQ(calendario->monthShown(), c.muestra.month());
        EXPECT_EQ(calendario->selectedDate(), c.muestra);
        // The day after, chosen with the keyboard.
        QWidget* vista = QApplication::focusWidget();
        ASSERT_NE(vista, nullptr);
        // The keys go to whatever widget holds the focus in the open calendar: Right moves the
        // selection a day on, Return takes it and closes.
        QTest::keyClick(vista, Qt::Key_Right);
        QTest::keyClick(vista, Qt::Key_Return);
        EXPECT_FALSE(calendario->isVisible());
        EXPECT_EQ(picker->Fecha(), c.muestra.addDays(1));
        EXPECT_EQ(QApplication::focusWidget(), picker);
    }
    // The arrow inside the picker opens it too; Escape closes it and changes nothing.
    picker->Boton()->click();
    ASSERT_TRUE(picker->calendarWidget()->isVisible());
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Escape);
    EXPECT_FALSE(picker->calendarWidget()->isVisible());
    // The date left by the last case, 29 February plus one day.
    EXPECT_EQ(picker->Fecha(), QDate(2024, 3, 1));
}

TEST_F(Fecha, BoundToADateField) {
    TmqRxMemoryData rx;
    rx.AddFieldDef("FECHA", FieldType::DateTime);
    rx.Open();
    DataSource fuente;
    fuente.SetDataSet(&rx);
    rx.Append();
    rx.FieldByName("FECHA").SetAsDateTime(DateTime::FromYmd(2024, 5, 6));
    rx.Post();
    // A second row with no date. It is the current one when the picker is bound, which is why the
    // picker starts empty; moving to the first row brings its date in.
    rx.Append();
    rx.Post();
    picker->SetDataSource(&fuente);
    picker->SetDataField("FECHA");
    EXPECT_TRUE(picker->Vacio());
    rx.First();
    EXPECT_EQ(picker->Fecha(), QDate(2024, 5, 6));
    picker->SetFecha(QDate(2024, 6, 7));
    QTest::keyClick(picker, Qt::Key_Return);
    // The test never calls Edit: the bound picker gets the new date into the row by itself.
    EXPECT_EQ(rx.FieldByName("FECHA").AsDateTime(), DateTime::FromYmd(2024, 6, 7));
    // The source and the set are local and end before the fixture's picker, so it must let go of
    // them first.
    picker->SetDataSource(nullptr);
}

// ------------------------------------------------------------------ radio groups

TEST(RadioGroup, RoundedBorderInBorderColourAndCaption) {
    QWidget panel;
    panel.resize(200, 120);
    TmqRadioGroup g(&panel);
    g.setGeometry(0, 0, 180, 100);
    g.SetCaption("Modo");
    g.SetItems({"Uno", "Dos"});
    // Until a colour is set, the border takes the dark colour of the palette.
    EXPECT_EQ(g.BorderColor(), g.palette().color(QPalette::Dark));
    g.SetBorderColor(QColor(0, 128, 0));
    panel.show();
    QImage i = g.grab().toImage();
    // The top border does not run along row 0 but through the middle of the caption: half the
    // height of a "0", less one row.
    const int arriba = QFontMetrics(g.font()).boundingRect("0").height() / 2 - 1;
    EXPECT_EQ(i.pixelColor(0, 50), QColor(0, 128, 0));
    // The group is 180 wide, so 179 is its last column.
    EXPECT_EQ(i.pixelColor(179, 50), QColor(0, 128, 0));
    EXPECT_EQ(i.pixelColor(150, arriba), QColor(0, 128, 0));
    EXPECT_NE(i.pixelColor(0, arriba), QColor(0, 128, 0));   // rounded corner
    EXPECT_NE(i.pixelColor(12, arriba), QColor(0, 128, 0));  // caption over the border
    g.SetItemIndex(1);
    EXPECT_EQ(g.ItemIndex(), 1);
    g.SetItemIndex(-1);
    // An index of -1 means that no item is chosen, and it is accepted after one was.
    EXPECT_EQ(g.ItemIndex(), -1);
}

TEST(DBRadioGroup, FollowsTheFieldAndEnterMovesOn) {
    TmqRxMemoryData rx;
    rx.AddFieldDef("MODO", FieldType::SmallInt);
    rx.Open();
    rx.Append();
    rx.FieldByName("MODO").SetAsInteger(1);
    rx.Post();
    DataSource fuente;
    fuente.SetDataSet(&rx);

    QWidget ventana;
    auto* capa = new QVBoxLayout(&ventana);
    auto* g = new TmqDBRadioGroup(&ventana);
    auto* despues = new QLineEdit(&ventana);
    capa->addWidget(g);
    capa->addWidget(despues);
    g->SetItems({"Cero", "Uno"});
    // Runs parallel to the items: the field's 1 matches "1" at index 1, which selects "Uno".
    g->Values = {"0", "1"};
    g->SetDataSource(&fuente);
    g->SetDataField("MODO");
    EXPECT_EQ(g->ItemIndex(), 1);

    Activar(ventana);
    g->Botones()[0]->setFocus();
    // Clicks on the round mark at the left, halfway down. A radio button answers just on its mark
    // and text, and the layout may have stretched it well past them, so its centre could miss.
    QTest::mouseClick(g->Botones()[0], Qt::LeftButton, {},
                      QPoint(6, g->Botones()[0]->height() / 2));
    // The choice is in the field before Post, which then ends the edit the click began.
    EXPECT_EQ(rx.FieldByName("MODO").AsInteger(), 0);
    rx.Post();

    int keyDowns = 0;
    g->OnKeyDown = [&](TmqDBRadioGroup&, int&, Qt::KeyboardModifiers) { ++keyDowns; };
    QTest::keyClick(g->Botones()[0], Qt::Key_Return);
    // Lets a queued focus move happen before the focus is checked.
    QCoreApplication::processEvents();
    EXPECT_EQ(QApplication::focusWidget(), despues);
    // The key went to a radio button inside the group, yet the group's own handler ran, and once.
    EXPECT_EQ(keyDowns, 1);
    g->SetDataSource(nullptr);
}

}  // namespace
