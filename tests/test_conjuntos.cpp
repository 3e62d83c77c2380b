// Dataset model and the in-memory entry sets.
#include <gtest/gtest.h>

#include <bit>

#include "components/mqRxMemoryData.h"
#include "data/ModuloDatos.h"
#include "support/BaseDePruebas.h"

using namespace platform::data;

namespace {
// Drives the in-memory sets through open, append, edit, post, delete and search, and reads back
// what they hold. Most sets get their fields from DefinirApunte, which must run before Open; the
// last test defines one field of each of five types itself. A row is begun with Append, Insert or
// Edit, filled through FieldByName or FieldByIndex and stored by Post. Escucha counts what a
// DataSource passes on to its links, so that held notifications can be told from missing ones.
struct Escucha : DataLink {
    int cambios = 0, movimientos = 0;
    void DataSetChanged() override { ++cambios; }
    void DataSetScrolled() override { ++movimientos; }
};
}  // namespace

TEST(Conjuntos, NewLineHasZeroAmountsAndNullIntegers) {
    TmqRxMemoryData rx;
    DefinirApunte(rx, true);
    rx.Open();
    rx.Append();
    // Operacion tells how the row was begun: 1 after Append here, 2 after Edit in the delete test.
    EXPECT_EQ(rx.Operacion, 1);
    EXPECT_DOUBLE_EQ(rx.FieldByName("IMPORTEDEBE_DIA").AsFloat(), 0.0);
    EXPECT_FALSE(rx.FieldByName("IMPORTEDEBE_DIA").IsNull());
    EXPECT_FALSE(rx.FieldByName("BASERETENCION").IsNull());
    EXPECT_FALSE(rx.FieldByName("TIPOX_DIA").IsNull());
    EXPECT_EQ(rx.FieldByName("TIPOX_DIA").AsInteger(), 0);
    EXPECT_TRUE(rx.FieldByName("Linea_Dia").IsNull());
    EXPECT_TRUE(rx.FieldByName("colorlinea").IsNull());
    EXPECT_TRUE(rx.FieldByName("FECHAASIENTO_DIA").IsNull());
    EXPECT_TRUE(rx.FieldByName("CUENTA_DIA").IsNull());
    rx.Post();
    // The null line number, date and account do not stop the row from being stored.
    EXPECT_EQ(rx.RecordCount(), 1);
}

TEST(Conjuntos, OnNewRecordValuesForAmountsAreOverwritten) {
    TmqRxMemoryData rx;
    DefinirApunte(rx, false);
    // Must be set before Append, which runs it. The 5 put into the amount comes back as 0 while
    // the line number stays 3, so the zeros are written after this handler and leave that integer
    // alone.
    rx.OnNewRecord = [](DataSet& d) {
        d.FieldByName("IMPORTEHABER_DIA").SetAsFloat(5);
        d.FieldByName("LINEA_DIA").SetAsInteger(3);
    };
    rx.Open();
    rx.Append();
    EXPECT_DOUBLE_EQ(rx.FieldByName("importehaber_dia").AsFloat(), 0.0);
    EXPECT_EQ(rx.FieldByName("linea_dia").AsInteger(), 3);
}

TEST(Conjuntos, ShortSetsLackTheWithholdingFields) {
    TmqRxMemoryData corto, largo;
    DefinirApunte(corto, false);
    DefinirApunte(largo, true);
    corto.Open();
    largo.Open();
    // The flag of DefinirApunte adds 46 - 38 = 8 fields. Asking a short set for one of them throws
    // instead of returning an empty field.
    EXPECT_EQ(largo.FieldCount(), 46);
    EXPECT_EQ(corto.FieldCount(), 38);
    EXPECT_THROW(corto.FieldByName("NUMEROSSOCIAL"), DataError);
    // Indexes start at 0, so 37 is the last of the 38 fields.
    EXPECT_EQ(corto.FieldByIndex(37).FieldName(), "colorlinea");
    EXPECT_EQ(largo.FieldByName("Linea_Dia").Align, Alignment::Center);
    EXPECT_EQ(largo.FieldByName("IMPORTEDEBE_DIA").DisplayFormat, "#,###.##");
}

TEST(Conjuntos, TextsAreCutAtTheirSize) {
    TmqRxMemoryData rx;
    DefinirApunte(rx, true);
    rx.Open();
    rx.Append();
    rx.FieldByName("CONCEPTONOMBRE_DIA").SetAsString(std::string(60, 'x'));
    // Sixty characters go in and fifty come out; the surplus is dropped without an error.
    EXPECT_EQ(rx.FieldByName("CONCEPTONOMBRE_DIA").AsString().size(), 50u);
}

TEST(Conjuntos, DeleteWhileEditingDiscardsTheEditAndDeletesTheLine) {
    TmqRxMemoryData rx;
    DefinirApunte(rx, false);
    rx.Open();
    for (int i = 1; i <= 3; ++i) {
        rx.Append();
        rx.FieldByName("Linea_Dia").SetAsInteger(i);
        rx.Post();
    }
    // Rows count from 1: this is the line numbered 2, between two neighbours that must survive.
    rx.SetRecNo(2);
    rx.Edit();
    EXPECT_EQ(rx.Operacion, 2);
    rx.FieldByName("Linea_Dia").SetAsInteger(99);
    rx.Delete();
    ASSERT_EQ(rx.RecordCount(), 2);
    rx.First();
    std::vector<int> quedan;
    for (; !rx.Eof(); rx.Next()) quedan.push_back(rx.FieldByName("Linea_Dia").AsInteger());
    // Neither 2 nor 99 is left: the pending value was not written to a neighbour.
    EXPECT_EQ(quedan, (std::vector<int>{1, 3}));
}

TEST(Conjuntos, ClosingDropsRowsAndControlsCanBeHeld) {
    TmqRxMemoryData rx;
    DefinirApunte(rx, false);
    DataSource ds;
    ds.SetDataSet(&rx);
    Escucha e;
    ds.AddLink(&e);
    rx.Open();
    rx.DisableControls();
    for (int i = 0; i < 5; ++i) {
        rx.Append();
        rx.Post();
    }
    // The count also covers the Open above, made before the controls were held.
    EXPECT_EQ(e.cambios, 0);
    rx.EnableControls();
    // Five appended and posted rows reach the link as one change when the hold ends.
    EXPECT_EQ(e.cambios, 1);
    rx.Close();
    rx.Open();
    EXPECT_EQ(rx.RecordCount(), 0);
    EXPECT_TRUE(rx.Eof());
    // The link is declared after the source and so destroyed before it; removing it first leaves
    // the source no pointer to a dead object.
    ds.RemoveLink(&e);
}

TEST(Conjuntos, WalkingAndLocating) {
    TmqRxMemoryData rx;
    DefinirApunte(rx, false);
    rx.Open();
    EXPECT_TRUE(rx.Eof());
    for (const char* c : {"640000001", "4650001", "ABC"}) {
        rx.Append();
        rx.FieldByName("CUENTA_DIA").SetAsString(c);
        rx.Post();
    }
    // The last argument makes the search ignore case, so "abc" finds "ABC" in row 3; with false it
    // finds nothing.
    EXPECT_TRUE(rx.Locate("cuenta_dia", std::string("abc"), true));
    EXPECT_EQ(rx.RecNo(), 3);
    EXPECT_FALSE(rx.Locate("cuenta_dia", std::string("abc"), false));
    int n = 0;
    for (rx.First(); !rx.Eof(); rx.Next()) ++n;
    EXPECT_EQ(n, 3);
    // The set is neither appending nor editing here, and a field refuses to be written in that
    // state.
    EXPECT_THROW(rx.FieldByName("CUENTA_DIA").SetAsString("x"), DataError);
}

TEST(Conjuntos, StoredRowsKeepEveryKindOfValue) {
    MemoryDataSet m;
    // A size of 0 sets no limit: the long text below comes back whole.
    m.AddFieldDef("T", FieldType::String, 0);
    m.AddFieldDef("I", FieldType::LargeInt);
    m.AddFieldDef("F", FieldType::Float);
    m.AddFieldDef("D", FieldType::DateTime);
    m.AddFieldDef("B", FieldType::Blob);
    m.Open();
    // The length is given because the second byte is zero; without it the string would end after
    // "a".
    const std::string bytes("a\0\xf1\xff", 4);
    const DateTime cuando = DateTime::FromYmd(2026, 3, 31, 23, 59, 58, 1234);
    // The values sit where a conversion would show. 9007199254740993 is 2^53 + 1, which a double
    // cannot hold; empty and null rows must stay distinct; -10.006 and 0.1 + 0.2 are not whole
    // hundredths; and the last amount times 100 no longer fits in 64 bits.
    const std::vector<std::vector<Value>> filas = {
        {std::string("NOMINA MARZO(EMPLEADO \xd1U\xd1O)"), int64_t{-9007199254740993}, -10.006,
         cuando, bytes},
        {std::string(), int64_t{INT64_MIN}, 0.0, DateTime{}, std::string()},
        {Value{}, Value{}, Value{}, Value{}, Value{}},
        // Amounts are kept as hundredths when that gives the same bits back.
        {Value{}, Value{}, 3846.04, Value{}, Value{}},
        {Value{}, Value{}, -0.0, Value{}, Value{}},
        {Value{}, Value{}, 0.1 + 0.2, Value{}, Value{}},
        {Value{}, Value{}, -1e300, Value{}, Value{}},
        {Value{}, Value{}, 92233720368547758.07, Value{}, Value{}},
    };
    for (const auto& fila : filas) {
        m.Append();
        for (int i = 0; i < 5; ++i) m.FieldByIndex(i).SetValue(fila[static_cast<size_t>(i)]);
        m.Post();
    }
    for (int r = 0; r < static_cast<int>(filas.size()); ++r) {
        // SetRecNo counts rows from 1, RowValue from 0.
        m.SetRecNo(r + 1);
        for (int i = 0; i < 5; ++i) {
            const Value& esperado = filas[static_cast<size_t>(r)][static_cast<size_t>(i)];
            EXPECT_EQ(m.FieldByIndex(i).AsValue(), esperado) << r << "," << i;
            EXPECT_EQ(m.RowValue(r, i), esperado) << r << "," << i;
            if (const double* d = std::get_if<double>(&esperado)) {
                // Compared as bits because == takes -0.0 and 0.0 for equal.
                EXPECT_EQ(std::bit_cast<uint64_t>(m.FieldByIndex(i).AsFloat()),
                          std::bit_cast<uint64_t>(*d))
                    << r;
            }
        }
    }
    // The current row reads the new values after an edit, an insert before it and a delete.
    m.SetRecNo(1);
    EXPECT_EQ(m.FieldByName("I").AsLargeInt(), -9007199254740993);
    m.Edit();
    m.FieldByName("I").SetAsInteger(7);
    m.Post();
    EXPECT_EQ(m.FieldByName("I").AsLargeInt(), 7);
    m.Insert();
    m.FieldByName("I").SetAsInteger(5);
    m.Post();
    // The inserted row takes position 1 and pushes the 7 to position 2; deleting it makes the 7
    // current again.
    EXPECT_EQ(m.RecNo(), 1);
    EXPECT_EQ(m.FieldByName("I").AsLargeInt(), 5);
    m.Delete();
    EXPECT_EQ(m.FieldByName("I").AsLargeInt(), 7);
}
