#pragma once

#include <QString>
#include <vector>

// The grids' layout file ("Rejillas.ini"), kept as Windows keeps ini files: Windows-1252 text,
// "[section]" headers and "key=value" lines. A section holds one line per column, in column
// order: the field name as key and, as value, the width, the delimiter, the title, the
// delimiter and "T" or "F" (read-only).
namespace disposicion {

struct Columna {
    QString Campo;
    int Ancho = 0;  // characters
    QString Titulo;
    bool SoloLectura = false;
};

enum class Estado {
    Leida,     // the section was found and every line of it understood
    Ausente,   // no file, or no such section in it
    Ilegible,  // the file cannot be read, or a line has no field name or no positive width
};

struct Seccion {
    Estado estado = Estado::Ausente;
    std::vector<Columna> columnas;  // only when Leida
};

// The user's configuration folder of the module (~/.config/nominas on Linux), where the layout
// file lives: one per user, writable in a read-only install.
QString CarpetaUsuario();

Seccion LeerSeccion(const QString& ruta, const QString& seccion, const QString& delimitador);

// Replaces the section (or adds it at the end) and keeps the rest of the file as it was. The new
// file is written aside and renamed over the old one, so a failure leaves the old one whole.
// Nothing is written when the existing file cannot be read. False when nothing was written.
bool EscribirSeccion(const QString& ruta, const QString& seccion, const QString& delimitador,
                     const std::vector<Columna>& columnas);

}  // namespace disposicion
