/*
 * Keeps mail settings, the server password and an address book for the current user, each in its
 * own store. Server and sender settings go to an INI file and contacts to a semicolon-separated
 * text file, both in the same configuration folder, while the password goes only to the desktop
 * keyring. The two keyring calls build a job and hand it to one shared wait, which turns the
 * asynchronous answer into a blocking result. The saving functions return a bool or a keyring
 * state, with the failure text in `error`.
 */
#include "mail/AjustesCorreo.h"

#include <qt6keychain/keychain.h>

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QSaveFile>
#include <QSettings>
#include <QStandardPaths>
#include <QTimer>
#include <memory>

namespace correo {
namespace {

QString Ruta(const char* nombre) {
    return QDir(QString::fromStdString(Carpeta())).filePath(QString::fromLatin1(nombre));
}

// Part of every keyring lookup, so with another value the passwords already stored would no longer
// be found.
const char* const kServicio = "nominas-correo";

// The entry's key, such as user@host:587. Changing user, host or port therefore looks for a
// different entry, and the password has to be stored again.
QString Clave(const Servidor& s) {
    return QString::fromStdString(s.usuario + "@" + s.host + ":" + std::to_string(s.puerto));
}

// Runs a keyring job to its end; the keyring answers on the event loop.
Llavero Esperar(QKeychain::Job& job, std::string& error) {
    // A keyring job needs an application object for its events; one is made for this call only if
    // the program has none.
    std::unique_ptr<QCoreApplication> app;
    if (!QCoreApplication::instance()) {
        // Static because QCoreApplication keeps references to argc and argv instead of copying
        // them.
        static int argc = 1;
        static char a0[] = "nominas";
        static char* argv[] = {a0, nullptr};
        app = std::make_unique<QCoreApplication>(argc, argv);
    }
    // The callers hold the job on their stack and read it after the wait, so it must not delete
    // itself when finished.
    job.setAutoDelete(false);
    // Never a file in the clear when there is no keyring.
    job.setInsecureFallback(false);
    QEventLoop bucle;
    bool terminado = false;
    // With `bucle` as context the connection ends with the loop, so an answer after the timeout
    // cannot touch these locals.
    QObject::connect(&job, &QKeychain::Job::finished, &bucle, [&] {
        terminado = true;
        bucle.quit();
    });
    QTimer::singleShot(15000, &bucle, &QEventLoop::quit);
    job.start();
    // A quit() before exec() has no effect, so a job that finished inside start() must skip the
    // loop or it would wait out the 15 seconds.
    if (!terminado) bucle.exec();
    if (!terminado) {
        error = "el llavero del escritorio no responde";
        return Llavero::NoDisponible;
    }
    switch (job.error()) {
        case QKeychain::NoError:
            return Llavero::Hecho;
        // No stored password is an ordinary answer: `error` stays as it was.
        case QKeychain::EntryNotFound:
            return Llavero::SinClave;
        default:
            error = job.errorString().toStdString();
            return Llavero::NoDisponible;
    }
}

// Quotes a field only when it needs it, doubling inner quotes: a;b is written "a;b", and a"b is
// written "a""b".
QString Campo(QString s) {
    if (s.contains(';') || s.contains('"') || s.contains('\n'))
        s = '"' + s.replace('"', QStringLiteral("\"\"")) + '"';
    return s;
}

// One line of the address book, fields split at ';' outside quotes.
QStringList Partir(const QString& linea) {
    // Starts with one empty field, so an empty line gives one field and a trailing ';' adds an
    // empty last one.
    QStringList r{QString()};
    bool comillas = false;
    for (qsizetype i = 0; i < linea.size(); ++i) {
        const QChar c = linea[i];
        if (c == '"') {
            // Inside quotes a doubled quote is one literal quote, and the extra ++i skips its
            // twin. Thus "a""b;c";d gives a"b;c and d.
            if (comillas && i + 1 < linea.size() && linea[i + 1] == '"') {
                r.back() += c;
                ++i;
            } else {
                comillas = !comillas;
            }
        } else if (c == ';' && !comillas) {
            r << QString();
        } else {
            r.back() += c;
        }
    }
    return r;
}

}  // namespace

std::string Carpeta() {
    return QDir(QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation))
        .filePath(QStringLiteral("nominas"))
        .toStdString();
}

std::optional<Ajustes> CargarAjustes() {
    // QSettings would open a missing file as empty; this check lets the caller tell no settings
    // from default ones.
    if (!QFile::exists(Ruta("correo.ini"))) return std::nullopt;
    QSettings f(Ruta("correo.ini"), QSettings::IniFormat);
    Ajustes a;
    a.servidor.host = f.value("servidor/host").toString().toStdString();
    // 587 stands in only for a missing key; text that is no number gives 0.
    a.servidor.puerto = f.value("servidor/puerto", 587).toInt();
    // Anything but exactly "tls", a missing key included, is read as StartTls.
    a.servidor.seguridad = f.value("servidor/seguridad").toString() == QLatin1String("tls")
                               ? Seguridad::Tls
                               : Seguridad::StartTls;
    a.servidor.usuario = f.value("servidor/usuario").toString().toStdString();
    a.servidor.certificadoCa = f.value("servidor/certificado_ca").toString().toStdString();
    a.nombre = f.value("remitente/nombre").toString().toStdString();
    a.direccion = f.value("remitente/direccion").toString().toStdString();
    return a;
}

bool GuardarAjustes(const Ajustes& a, std::string& error) {
    if (!QDir().mkpath(QString::fromStdString(Carpeta()))) {
        error = "no se puede crear la carpeta " + Carpeta();
        return false;
    }
    QSettings f(Ruta("correo.ini"), QSettings::IniFormat);
    f.setValue("servidor/host", QString::fromStdString(a.servidor.host));
    f.setValue("servidor/puerto", a.servidor.puerto);
    f.setValue("servidor/seguridad", a.servidor.seguridad == Seguridad::Tls
                                         ? QStringLiteral("tls")
                                         : QStringLiteral("starttls"));
    f.setValue("servidor/usuario", QString::fromStdString(a.servidor.usuario));
    f.setValue("servidor/certificado_ca", QString::fromStdString(a.servidor.certificadoCa));
    f.setValue("remitente/nombre", QString::fromStdString(a.nombre));
    f.setValue("remitente/direccion", QString::fromStdString(a.direccion));
    // Writes now, so that status() reports a failure here rather than the destructor writing after
    // the result is returned.
    f.sync();
    if (f.status() != QSettings::NoError) {
        error = "no se puede escribir " + Ruta("correo.ini").toStdString();
        return false;
    }
    return true;
}

Llavero LeerClave(const Servidor& s, std::string& clave, std::string& error) {
    QKeychain::ReadPasswordJob job(QString::fromLatin1(kServicio));
    job.setKey(Clave(s));
    const Llavero r = Esperar(job, error);
    // `clave` changes only on success.
    if (r == Llavero::Hecho) clave = job.textData().toStdString();
    return r;
}

Llavero GuardarClave(const Servidor& s, const std::string& clave, std::string& error) {
    QKeychain::WritePasswordJob job(QString::fromLatin1(kServicio));
    job.setKey(Clave(s));
    job.setTextData(QString::fromStdString(clave));
    return Esperar(job, error);
}

std::vector<Contacto> CargarLibreta() {
    std::vector<Contacto> r;
    QFile f(Ruta("libreta.csv"));
    // A missing or unreadable file both give an empty book, without an error.
    if (!f.open(QIODevice::ReadOnly)) return r;
    // Blank lines go before the header is skipped, so the header is the first line with text.
    const QStringList lineas = QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    for (qsizetype i = 1; i < lineas.size(); ++i) {  // the first is the header
        QString l = lineas[i];
        if (l.endsWith('\r')) l.chop(1);
        const QStringList c = Partir(l);
        // A contact needs an address; the company may be missing, as value(2) then gives an empty
        // string.
        if (c.size() < 2 || c[1].trimmed().isEmpty()) continue;
        r.push_back({c[0].toStdString(), c[1].trimmed().toStdString(), c.value(2).toStdString()});
    }
    return r;
}

bool GuardarLibreta(const std::vector<Contacto>& libreta, std::string& error) {
    if (!QDir().mkpath(QString::fromStdString(Carpeta()))) {
        error = "no se puede crear la carpeta " + Carpeta();
        return false;
    }
    // QSaveFile writes to a temporary file that replaces the old book only in commit(), so a
    // failed save leaves the previous one intact.
    QSaveFile f(Ruta("libreta.csv"));
    if (!f.open(QIODevice::WriteOnly)) {
        error = "no se puede escribir " + Ruta("libreta.csv").toStdString();
        return false;
    }
    QString texto = QStringLiteral("nombre;direccion;empresa\n");
    for (const Contacto& c : libreta)
        texto += Campo(QString::fromStdString(c.nombre)) + ';' +
                 Campo(QString::fromStdString(c.direccion)) + ';' +
                 Campo(QString::fromStdString(c.empresa)) + '\n';
    f.write(texto.toUtf8());
    // commit() also fails if the earlier write did, which is why write() has no check of its own.
    if (!f.commit()) {
        error = "no se puede escribir " + Ruta("libreta.csv").toStdString();
        return false;
    }
    return true;
}

}  // namespace correo
