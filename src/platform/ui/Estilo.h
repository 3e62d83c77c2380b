#pragma once

#include <QColor>
#include <QFont>
#include <QLocale>
#include <QString>
#include <QStringList>

#include "platform/text/Formato.h"

// The house look shared by the module's windows.
namespace estilo {

inline QColor ColorPanel() {
    return QColor(239, 235, 222);
}
// Grid titles and text.
inline QColor ColorTituloRejilla() {
    return QColor(253, 224, 138);
}
inline QColor ColorTextoRejilla() {
    return QColor(42, 42, 42);
}

// Verdana, Tahoma and Arial are rarely installed on Linux: DejaVu Sans (Verdana's metrics,
// close to Tahoma's) and Liberation Sans (Arial's metrics) stand in for them.
inline QStringList FamiliasCon(const QString& familia) {
    QStringList familias{familia};
    if (familia == QLatin1String("Arial")) familias << QStringLiteral("Liberation Sans");
    familias << QStringLiteral("DejaVu Sans");
    return familias;
}

inline QFont FuentePixeles(const QString& familia, int pixeles, bool negrita = false) {
    QFont f;
    f.setFamilies(FamiliasCon(familia));
    f.setPixelSize(pixeles);
    f.setBold(negrita);
    return f;
}

inline QFont FuentePuntos(const QString& familia, int puntos, bool negrita = false) {
    QFont f;
    f.setFamilies(FamiliasCon(familia));
    f.setPointSize(puntos);
    f.setBold(negrita);
    return f;
}

// Separators of the user's regional format.
inline char SeparadorDecimal(const QLocale& l = QLocale()) {
    const QString s = l.decimalPoint();
    return s.isEmpty() ? '.' : s.at(0).toLatin1();
}
inline char SeparadorMiles(const QLocale& l = QLocale()) {
    const QString s = l.groupSeparator();
    if (s.isEmpty()) return '\0';
    const char c = s.at(0).toLatin1();
    return c ? c : ' ';  // narrow no-break spaces and the like
}

// "#,##0.00" and its kin with the user's separators.
inline QString FormatFloat(const QString& formato, double valor, const QLocale& l = QLocale()) {
    return QString::fromStdString(
        formato::FormatFloat(formato.toStdString(), valor, SeparadorMiles(l), SeparadorDecimal(l)));
}

// An amount with the company's number of decimals, grouped by thousands.
inline QString FormatearImporte(double valor, int decimales, const QLocale& l = QLocale()) {
    return FormatFloat(QString::fromStdString(formato::FormatoImporte(decimales)), valor, l);
}

}  // namespace estilo
