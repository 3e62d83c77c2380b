// Which preview entries the journal already holds, one factor of the import's identity and of
// the fingerprint at a time.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <functional>

#include "data/ModuloDatos.h"
#include "import/Cotejo.h"
#include "import/Identidad.h"
#include "support/BaseDePruebas.h"

using platform::data::DateTime;
using ::testing::ElementsAreArray;

namespace {

// Fills the journal with rows by SQL, runs TCotejoDiario over a fixed preview of three entries and
// compares the state it leaves on them: pending or already in the journal. kLineas feeds Asientos,
// which builds the preview, while Primero, Fila and Insert turn a case's journal into INSERT
// statements. The defaults of Fila repeat what Asientos puts in its lines, so a case departs from
// a full match only in what it changes. The cases share one database, so the journal is emptied
// and refilled before the analysis runs.
struct Linea {
    int asiento, linea;
    std::string cuenta;
    double debe, haber;
};

// Two identical entries (1 and 2) and a third (3) whose credit rounds to its debit.
const std::vector<Linea> kLineas = {
    {1, 1, "640000001", 100, 0}, {1, 2, "465000001", 0, 100}, {2, 1, "640000001", 100, 0},
    {2, 2, "465000001", 0, 100}, {3, 1, "640000002", 50, 0},  {3, 2, "465000002", 0, 50.004},
};

TAsientosConjunto Asientos() {
    TAsientosConjunto asientos;
    for (const Linea& l : kLineas) {
        TApunte a;
        a.linea = l.linea;
        a.numero = l.asiento;
        a.cuenta = l.cuenta;
        a.debe = l.debe;
        a.haber = l.haber;
        a.lado = l.debe != 0 ? 'D' : 'H';
        a.fecha = DateTime::FromYmd(2026, 3, 31);
        a.codigo = "N01";
        a.concepto = "NOMINA MARZO(UNO)";
        a.fichero = "n.dat";
        asientos.Anadir(std::move(a));
    }
    return asientos;
}

// A journal row as posting writes the line; each case changes what it tests.
struct Fila {
    int numero, linea;
    std::string cuenta;
    std::string debe, haber;
    int tipoDiario = 3;
    std::string fecha = "2026-03-31";
    std::string codigo = "N01";
    std::string concepto = "NOMINA MARZO(UNO)";
    std::string fichero = "n.dat";
    std::string documento = "NOM2603";
};

// Amounts go in unquoted and are compared as text: a debit of exactly "0" makes the row an 'H', so
// a zero written as "0.00" would come out as 'D'.
std::string Insert(const Fila& f, int id) {
    return "INSERT INTO DIARIO (IDDIARIO_DIA, ID_TIPODIARIO_DIA, TIPOX_DIA, "
           "NUMASIENTOREORDENADO_DIA, LINEA_DIA, FECHAASIENTO_DIA, CUENTA_DIA, "
           "CONCEPTOCODIGO_DIA, CONCEPTONOMBRE_DIA, DEBEHABER_DIA, IMPORTEDEBE_DIA, "
           "IMPORTEHABER_DIA, FICHEROTRASPASO_DIA, DOCUMENTO_DIA) VALUES (" +
           std::to_string(id) + ", " + std::to_string(f.tipoDiario) + ", 0, " +
           std::to_string(f.numero) + ", " + std::to_string(f.linea) + ", '" + f.fecha + "', '" +
           f.cuenta + "', '" + f.codigo + "', '" + f.concepto + "', '" +
           (f.debe != "0" ? "D" : "H") + "', " + f.debe + ", " + f.haber + ", '" + f.fichero +
           "', '" + f.documento + "')";
}

// Entry 1 as posted under journal number n, with a change applied to each of its rows.
std::vector<Fila> Primero(
    int n, const std::function<void(Fila&)>& cambio = [](Fila&) {}) {
    std::vector<Fila> filas = {{n, 1, "640000001", "100", "0"}, {n, 2, "465000001", "0", "100"}};
    for (Fila& f : filas) cambio(f);
    return filas;
}

TEST(Cotejo, EachFactorOfTheFingerprint) {
    BaseDePruebas base("cotejo");
    TDatos datos;
    ConectarDatos(datos, base.Ruta());
    using E = EstadoAsiento;
    const E P = E::Pendiente, Y = E::YaEnDiario;
    struct Caso {
        const char* nombre;
        std::vector<Fila> diario;
        std::vector<E> esperado;
    };
    // Appends b after a and keeps the order, which matters because row ids are handed out in list
    // order.
    auto mas = [](std::vector<Fila> a, const std::vector<Fila>& b) {
        a.insert(a.end(), b.begin(), b.end());
        return a;
    };
    // The journal holds 50 where the preview has 50.004. At two decimals both are 50.00, so entry
    // 3 is found.
    const std::vector<Fila> tercero = {{9, 1, "640000002", "50", "0"},
                                       {9, 2, "465000002", "0", "50"}};
    const std::vector<Caso> casos = {
        {"nada en el diario", {}, {P, P, P}},
        {"uno de dos idénticos", Primero(7), {Y, P, P}},
        {"los dos idénticos", mas(Primero(7), Primero(8)), {Y, Y, P}},
        {"importe redondeado a los decimales", tercero, {P, P, Y}},
        {"otro tipo de diario", Primero(7, [](Fila& f) { f.tipoDiario = 4; }), {P, P, P}},
        {"otra fecha", Primero(7, [](Fila& f) { f.fecha = "2026-03-30"; }), {P, P, P}},
        {"otro nombre del fichero", Primero(7, [](Fila& f) { f.fichero = "m.dat"; }), {Y, P, P}},
        {"otra nómina", Primero(7, [](Fila& f) { f.documento = "NOM2602"; }), {P, P, P}},
        {"otro conjunto", Primero(7, [](Fila& f) { f.documento = "SS2603"; }), {P, P, P}},
        {"sin referencia", Primero(7, [](Fila& f) { f.documento = ""; }), {P, P, P}},
        {"una línea anulada",
         mas(Primero(7), {{20, 1, "640000001", "0", "100", 3, "2026-03-31", "N01",
                           "ANULACI\xD3N NOMINA MARZO(UNO)", "n.dat", "AN1"}}),
         {P, P, P}},
        {"anulado y contabilizado de nuevo",
         mas(mas(Primero(7), {{20, 1, "640000001", "0", "100", 3, "2026-03-31", "N01",
                               "ANULACI\xD3N NOMINA MARZO(UNO)", "n.dat", "AN1"},
                              {20, 2, "465000001", "100", "0", 3, "2026-03-31", "N01",
                               "ANULACI\xD3N NOMINA MARZO(UNO)", "n.dat", "AN2"}}),
             Primero(8)),
         {Y, P, P}},
        {"otro importe",
         Primero(7,
                 [](Fila& f) {
                     // Touches the debit row alone, the credit row having "0" here. One line that
                     // differs is enough to leave the whole entry pending.
                     if (f.debe != "0") f.debe = "100.01";
                 }),
         {P, P, P}},
        {"relleno de blancos de columnas CHAR",
         Primero(7,
                 [](Fila& f) {
                     // A CHAR column returns its text padded with blanks, so trailing blanks in
                     // these four fields must not prevent a match.
                     f.codigo = "N01 ";
                     f.fichero = "n.dat     ";
                     f.documento += "   ";
                     f.concepto += "   ";
                 }),
         {Y, P, P}},
        {"cuenta cambiada a mano",
         Primero(7,
                 [](Fila& f) {
                     if (f.linea == 2) f.cuenta = "465000009";
                 }),
         {P, P, P}},
        {"una línea borrada a mano", {Primero(7)[0]}, {P, P, P}},
        {"una línea añadida a mano", mas(Primero(7), {{7, 3, "629000000", "1", "0"}}), {P, P, P}},
    };
    for (const Caso& c : casos) {
        std::vector<std::string> sentencias = {"DELETE FROM DIARIO"};
        int id = 0;
        // Ids restart at 1 in each case, and the references AN1 and AN2 rely on it: they name rows
        // 1 and 2, the lines of entry 7, as taken back. Another row placed ahead of Primero(7)
        // would shift them.
        for (const Fila& f : c.diario) sentencias.push_back(Insert(f, ++id));
        base.Ejecutar(sentencias);
        // A new set for each case, since the analysis writes its states into it and those of the
        // previous case would otherwise remain.
        TAsientosConjunto asientos = Asientos();
        // The 3 is the journal type that Fila has by default, and the final 2 is the number of
        // decimals amounts are compared at.
        TCotejoDiario(datos.DBDestino, datos.IBTDestino)
            .Analizar({{Conjunto::Nominas, &asientos}}, 3,
                      identidad::Referencias("MARZO", DateTime::FromYmd(2026, 3, 31)), 2);
        std::vector<E> estados;
        for (const TAsientoPrevio& a : asientos.Lista()) estados.push_back(a.estado);
        EXPECT_THAT(estados, ElementsAreArray(c.esperado)) << c.nombre;
        ASSERT_NE(asientos.De(0, 3), nullptr);
        // Entries 1 and 2 take two lines each, so entry 3 starts at the fifth, whatever the
        // journal holds.
        EXPECT_EQ(asientos.De(0, 3)->primera, 5) << c.nombre;
    }
    datos.Cerrar();
}

}  // namespace
