/*
 * Loads and saves grid column layouts as sections of an ini-style text file in ANSI. LeerSeccion
 * turns one section into columns plus a state; EscribirSeccion rebuilds the whole file with that
 * section replaced and the lines of the others kept. Both start from LeerLineas, so a file that
 * exists but cannot be read is reported and not overwritten.
 */
#include "controls/DisposicionRejilla.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStringList>
#include <optional>

#include "platform/text/Ansi.h"
#include "platform/ui/TextoQt.h"

namespace disposicion {
namespace {

// The file's lines; empty when there is no file, nothing when it cannot be read.
std::optional<QStringList> LeerLineas(const QString& ruta) {
    if (!QFile::exists(ruta)) return QStringList{};
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) return std::nullopt;
    const QByteArray bytes = f.readAll();
    if (f.error() != QFileDevice::NoError) return std::nullopt;
    QStringList lineas =
        platform::ui::DeAnsi(std::string(bytes.constData(), static_cast<size_t>(bytes.size())))
            .split(QLatin1Char('\n'));
    for (QString& l : lineas)
        if (l.endsWith(QLatin1Char('\r'))) l.chop(1);
    // Text ending in a line break splits into one extra empty piece. Dropping it keeps each save
    // from adding a blank line, and makes an empty file an empty list.
    if (!lineas.isEmpty() && lineas.back().isEmpty()) lineas.removeLast();
    return lineas;
}

bool EsCabecera(const QString& linea) {
    const QString t = linea.trimmed();
    return t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'));
}

// Spaces and case do not matter: "[ Diario ]" matches the section "diario".
bool EsSeccion(const QString& linea, const QString& seccion) {
    const QString t = linea.trimmed();
    return EsCabecera(t) &&
           t.mid(1, t.size() - 2).trimmed().compare(seccion, Qt::CaseInsensitive) == 0;
}

// With ";" as delimiter, "120;Nombre;T" gives width 120, title "Nombre" and read-only. Title and
// flag may be missing and then keep the defaults of Columna; an empty name or a width that is not
// a positive whole number rejects the line.
std::optional<Columna> LeerColumna(const QString& clave, QString valor,
                                   const QString& delimitador) {
    // Quotes around a value are not part of it, as Windows reads ini files.
    if (valor.size() >= 2 && valor.startsWith(QLatin1Char('"')) && valor.endsWith(QLatin1Char('"')))
        valor = valor.mid(1, valor.size() - 2);
    const QStringList partes = valor.split(delimitador);
    Columna c;
    c.Campo = clave;
    bool entero = false;
    c.Ancho = partes.value(0).trimmed().toInt(&entero);
    if (c.Campo.isEmpty() || !entero || c.Ancho <= 0) return std::nullopt;
    if (partes.size() > 1) c.Titulo = partes[1];
    if (partes.size() > 2) c.SoloLectura = partes[2].trimmed() == QLatin1String("T");
    return c;
}

}  // namespace

QString CarpetaUsuario() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("nominas"));
}

Seccion LeerSeccion(const QString& ruta, const QString& seccion, const QString& delimitador) {
    const std::optional<QStringList> lineas = LeerLineas(ruta);
    if (!lineas) return {Estado::Ilegible, {}};
    Seccion r;
    bool dentro = false;
    for (const QString& l : *lineas) {
        if (EsCabecera(l)) {
            dentro = EsSeccion(l, seccion);
            if (dentro) r.estado = Estado::Leida;
            continue;
        }
        // A semicolon marks a comment only as the very first character of the line.
        if (!dentro || l.trimmed().isEmpty() || l.startsWith(QLatin1Char(';'))) continue;
        const qsizetype igual = l.indexOf(QLatin1Char('='));
        const std::optional<Columna> c =
            igual > 0
                ? LeerColumna(l.left(igual).trimmed(), l.mid(igual + 1).trimmed(), delimitador)
                : std::nullopt;
        // One bad line, such as one without "=" or with nothing before it, rejects the whole
        // section, so the caller never gets half a layout.
        if (!c) return {Estado::Ilegible, {}};
        r.columnas.push_back(*c);
    }
    // A header with no columns under it counts as no saved layout.
    if (r.estado == Estado::Leida && r.columnas.empty()) r.estado = Estado::Ausente;
    return r;
}

bool EscribirSeccion(const QString& ruta, const QString& seccion, const QString& delimitador,
                     const std::vector<Columna>& columnas) {
    const std::optional<QStringList> antes = LeerLineas(ruta);
    if (!antes || !QDir().mkpath(QFileInfo(ruta).absolutePath())) return false;
    QStringList nuevas{QLatin1Char('[') + seccion + QLatin1Char(']')};
    for (const Columna& c : columnas)
        nuevas << c.Campo + QLatin1Char('=') + QString::number(c.Ancho) + delimitador + c.Titulo +
                      delimitador + (c.SoloLectura ? QLatin1Char('T') : QLatin1Char('F'));
    QStringList despues;
    bool puesta = false, saltando = false;
    int blancas = 0;  // blank lines at the end of the section replaced, kept before the next one
    for (const QString& l : *antes) {
        if (EsCabecera(l)) {
            // Only blank lines after the section's last non-blank line are still counted here. A
            // section followed by one blank line and "[Otra]" becomes the new lines, that blank
            // line and "[Otra]".
            if (saltando)
                for (; blancas > 0; --blancas) despues << QString();
            saltando = EsSeccion(l, seccion);
            // The new lines take the place of the first matching section; later sections of the
            // same name are dropped.
            if (saltando && !puesta) {
                despues << nuevas;
                puesta = true;
            }
            if (saltando) continue;
        }
        if (!saltando)
            despues << l;
        else
            blancas = l.trimmed().isEmpty() ? blancas + 1 : 0;
    }
    // A section not found in the file goes at the end, with a blank line before it unless one is
    // already there.
    if (!puesta) {
        if (!despues.isEmpty() && !despues.back().isEmpty()) despues << QString();
        despues << nuevas;
    }
    const std::string texto =
        platform::text::Utf8ToAnsi(despues.join(QStringLiteral("\r\n")).toStdString() + "\r\n");
    // QSaveFile writes to a temporary file and replaces the real one only in commit, which returns
    // false if a write failed. The old layout then stays intact.
    QSaveFile f(ruta);
    if (!f.open(QIODevice::WriteOnly)) return false;
    f.write(texto.data(), static_cast<qint64>(texto.size()));
    return f.commit();
}

}  // namespace disposicion
