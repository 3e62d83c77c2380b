/*
 * Carries the withholding report from its arguments to its exit code. LeerOpciones checks the
 * arguments and fills one struct before any database is opened, and a refusal there ends the
 * command with 2. The command then opens the books and takes one of two paths: with --ventana it
 * hands the connection to the window and returns 0 once that call comes back, otherwise it
 * calculates within one read-only transaction. The console path closes the database first and only
 * then prints the text and writes the CSV and the PDF, if asked for.
 */
#include "Retenciones.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>

#include "Importar.h"
#include "entry/Arranque.h"
#include "platform/db/Database.h"
#include "report/Pdf.h"
#include "report/Retenciones.h"

namespace {

// Keeps an exception's text on one line of the error output: each line break or tab becomes one
// space, so the length does not change.
std::string Renglon(std::string texto) {
    for (char& c : texto)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    return texto;
}

// A value as a message shows it: control characters as '?'.
std::string Visible(std::string texto) {
    // The cast matters where char is signed: the bytes of an accented UTF-8 letter would be
    // negative, test below 0x20 and come out as '?'.
    for (char& c : texto)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    return texto;
}

struct OpcionesRetenciones {
    // An empty csv or pdf means that report was not asked for.
    std::string base, csv, pdf;
    // Left empty only for a window opened without a year and period. The console path dereferences
    // it untested, relying on LeerOpciones.
    std::optional<retenciones::Periodo> periodo;
    bool ventana = false;
};

// Throws on the first option it cannot accept; ComandoRetenciones turns that into a message and
// exit code 2.
OpcionesRetenciones LeerOpciones(const std::vector<std::string>& args) {
    const opciones::Lista lista = opciones::Leer(
        args, {"--base", "--ejercicio", "--periodo", "--csv", "--pdf"}, {"--ventana"});
    OpcionesRetenciones o;
    o.ventana = opciones::Buscar(lista, "--ventana") != nullptr;
    if (o.ventana) {
        for (const char* otra : {"--csv", "--pdf"})
            if (opciones::Buscar(lista, otra))
                throw OpcionNoValida(std::string(otra) +
                                     ": con --ventana se guarda desde la ventana");
    }
    // The window asks for the year and the period itself; given, it starts with them.
    std::vector<const char*> obligatorias = {"--base"};
    // Year and period go together: `--ventana --periodo 1T` makes both obligatory, so it is
    // refused for the missing --ejercicio.
    if (!o.ventana || opciones::Buscar(lista, "--ejercicio") ||
        opciones::Buscar(lista, "--periodo"))
        obligatorias.insert(obligatorias.end(), {"--ejercicio", "--periodo"});
    for (const char* falta : obligatorias)
        if (!opciones::Buscar(lista, falta))
            throw OpcionNoValida(std::string("falta ") + falta +
                                 " (nominas --help muestra el uso)");
    o.base = opciones::Ruta("--base", *opciones::Buscar(lista, "--base"));
    // Reached without --periodo only in window mode. Past this point the loop above has made sure
    // that --ejercicio is there too, so the lookups below are not null.
    if (!opciones::Buscar(lista, "--periodo")) return o;
    const int ejercicio = static_cast<int>(
        opciones::Entero("--ejercicio", *opciones::Buscar(lista, "--ejercicio"), 1900, 9998));
    const std::string& periodo = *opciones::Buscar(lista, "--periodo");
    const std::optional<retenciones::Periodo> p = retenciones::LeerPeriodo(ejercicio, periodo);
    if (!p)
        throw OpcionNoValida(
            "--periodo: se espera 1T, 2T, 3T, 4T, un mes de 01 a 12 o anual, no «" +
            Visible(periodo) + "»");
    o.periodo = p;
    if (const std::string* c = opciones::Buscar(lista, "--csv"))
        o.csv = opciones::Ruta("--csv", *c);
    if (const std::string* f = opciones::Buscar(lista, "--pdf"))
        o.pdf = opciones::Ruta("--pdf", *f);
    // A report written over the company's database, or over the other report, loses it.
    auto mismo = [](const std::string& a, const std::string& b) {
        // The error_code overloads report a file that does not exist yet without throwing.
        // Comparing canonical paths matches a relative name with its absolute one, and equivalent
        // also catches two hard links to one file.
        std::error_code e;
        return !a.empty() && !b.empty() &&
               (std::filesystem::weakly_canonical(a, e) ==
                    std::filesystem::weakly_canonical(b, e) ||
                std::filesystem::equivalent(a, b, e));
    };
    for (const auto& [opcion, ruta] : {std::pair{"--csv", o.csv}, std::pair{"--pdf", o.pdf}})
        if (mismo(ruta, o.base))
            throw OpcionNoValida(std::string(opcion) + ": es la base de datos " + o.base);
    if (mismo(o.csv, o.pdf)) throw OpcionNoValida("--csv y --pdf son el mismo fichero");
    return o;
}

bool Escribir(const std::string& ruta, const std::string& contenido) {
    std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
    f << contenido;
    // Closed before the state is read because buffered bytes may fail only when flushed, as on a
    // full disk; the destructor would lose that error.
    f.close();
    return static_cast<bool>(f);
}

}  // namespace

int ComandoRetenciones(const std::vector<std::string>& argumentos) {
    std::vector<std::string> args = argumentos;
    // The verb is optional here: main has already taken it off, and a caller that leaves it in
    // gets the same result.
    if (!args.empty() && args[0] == "retenciones") args.erase(args.begin());
    if (args.size() == 1 && (args[0] == "-h" || args[0] == "--help")) {
        std::cout << kUsoNominas;
        return 0;
    }
    OpcionesRetenciones o;
    try {
        o = LeerOpciones(args);
    } catch (const std::exception& e) {
        std::cerr << "nominas retenciones: " << e.what() << "\n";
        return 2;
    }

    // Only the presence of a variable counts. QT_QPA_PLATFORM is enough alone, since it can choose
    // a Qt platform that needs no display.
    if (o.ventana && !std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") &&
        !std::getenv("QT_QPA_PLATFORM")) {
        std::cerr << "nominas retenciones: --ventana necesita una pantalla (DISPLAY)\n";
        return 2;
    }

    // A reader as the host's other readers are: a read-only snapshot, so the figures and the
    // checks see one state of the books and no posting waits for it.
    platform::db::Database db;
    platform::db::Transaction tr(&db);
    tr.ReadOnlySnapshot = true;
    db.DefaultTransaction = &tr;
    db.DatabaseName = o.base;
    const char* usuario = std::getenv("ISC_USER");
    const char* clave = std::getenv("ISC_PASSWORD");
    // An ISC_USER that is set but empty also falls back to SYSDBA.
    db.Params = {std::string("user_name=") + (usuario && *usuario ? usuario : "SYSDBA"),
                 std::string("password=") + (clave ? clave : "")};
    retenciones::Informe informe;
    try {
        db.Open();
        if (!o.ventana) tr.StartTransaction();
    } catch (const std::exception& e) {
        std::cerr << "nominas retenciones: no se puede abrir la base de datos " << o.base << ": "
                  << Renglon(e.what()) << "\n";
        return 1;
    }
    if (o.ventana) {
        // Each calculation of the window takes a snapshot of its own.
        db.DefaultTransaction = nullptr;
        MostrarRetenciones(db, o.periodo);
        db.Close();
        return 0;
    }
    try {
        informe = retenciones::Calcular(db, tr, *o.periodo);
        // The transaction ends before anything is printed or written, so slow output does not hold
        // the snapshot open.
        tr.Commit();
        db.Close();
    } catch (const std::exception& e) {
        std::cerr << "nominas retenciones: no se pueden leer los libros de " << o.base << ": "
                  << Renglon(e.what()) << "\n";
        return 1;
    }

    const std::vector<std::string> lineas = retenciones::Texto(informe);
    for (const std::string& l : lineas) std::cout << l << "\n";
    std::cout.flush();
    // A failed check sets the code to 1 but the reports are still written, and a CSV that fails
    // does not stop the PDF.
    int resultado = informe.Cumple() ? 0 : 1;
    if (!o.csv.empty() && !Escribir(o.csv, retenciones::Csv(informe))) {
        std::cerr << "nominas retenciones: no se puede escribir " << o.csv << "\n";
        resultado = 1;
    }
    if (!o.pdf.empty()) {
        std::string error;
        const std::string titulo = "Retenciones " + std::to_string(o.periodo->ejercicio) + " " +
                                   o.periodo->nombre + " - " + informe.empresa;
        if (!EscribirPdfRetenciones(o.pdf, titulo, lineas, error)) {
            std::cerr << "nominas retenciones: " << error << "\n";
            resultado = 1;
        }
    }
    return resultado;
}
