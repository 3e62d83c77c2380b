// Sending a saved report by e-mail: against an SMTP server of the test's own on loopback
// (aiosmtpd, STARTTLS with a certificate made here, one user), through the library, the
// `nominas enviar` command and the windows (report preview, message, settings, address book)
// under Qt's offscreen platform.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPrinter>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "mail/AjustesCorreo.h"
#include "mail/Smtp.h"
#include "report/Pdf.h"
#include "support/BaseDePruebas.h"
#include "support/EntornoQt.h"
#include "windows/Correo.h"
#include "windows/VistaInforme.h"

using ::testing::HasSubstr;
using ::testing::Not;

namespace {

// Arrancar() starts the server with this user and password, and Datos() hands the same pair to the
// client, so both ends change together here.
const char* const kUsuario = "clerk@prueba.test";
// Tests also search the settings files for this text, so it has to stay distinctive enough not to
// turn up there by chance.
const char* const kClave = "clave-de-prueba-1";

// Reads the whole file in binary, with no newline conversion. A file that cannot be opened reads
// as an empty string.
std::string Leer(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Replaces whatever the file held before, so a test can reuse a name.
void Escribir(const std::string& ruta, const std::string& contenido) {
    std::ofstream f(ruta, std::ios::binary | std::ios::trunc);
    f << contenido;
}

// Runs the command through the shell and returns its standard output; error output comes along
// only if the command itself adds 2>&1. codigo gets the exit code, or -1 if a signal ended the
// command. It is left untouched if popen fails, which is why callers start it at -1.
std::string Orden(const std::string& orden, int* codigo = nullptr) {
    std::string r;
    if (FILE* p = ::popen(orden.c_str(), "r")) {
        char b[4096];
        // Items of size 1 make n a byte count, so zero bytes and a short last block survive: 5000
        // bytes arrive as 4096 and then 904.
        for (size_t n; (n = std::fread(b, 1, sizeof b, p)) > 0;) r.append(b, n);
        // pclose gives a wait status, not an exit code, so it has to be unpacked before it is
        // compared with 0 or 1.
        const int estado = ::pclose(p);
        if (codigo) *codigo = WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
    }
    return r;
}

// A port of 127.0.0.1 where nothing listens.
int PuertoLibre() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    // The port stays 0 from the initialiser, which tells the kernel to pick a free one at bind.
    // getsockname then reads back which it was. The socket never listens, and closing it leaves a
    // number where a connection is refused.
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
    socklen_t n = sizeof a;
    ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &n);
    ::close(s);
    // The kernel fills in the port in network byte order, while the settings take it in host
    // order.
    return ntohs(a.sin_port);
}

// The test's SMTP server: started once for the program, stopped by its own PID.
struct Servidor {
    // Holds the key, the certificate, the received messages and the reports the tests write. It is
    // deleted with this object, so the object has to outlive the tests.
    QTemporaryDir carpeta;
    std::string certificado, mensajes;
    int puerto = 0;
    pid_t pid = -1;

    // Makes the certificate, starts the server as a child process and waits until it has published
    // its port. It returns void because the ASSERT macros leave a function with a plain return.
    void Arrancar() {
        const std::string c = carpeta.path().toStdString();
        certificado = c + "/servidor.pem";
        mensajes = c + "/mensajes";
        std::filesystem::create_directories(mensajes);
        int codigo = -1;
        Orden("openssl req -x509 -newkey rsa:2048 -nodes -keyout '" + c + "/clave.pem' -out '" +
                  certificado +
                  "' -days 1 -subj /CN=localhost -addext "
                  "'subjectAltName=DNS:localhost,IP:127.0.0.1' 2>/dev/null",
              &codigo);
        ASSERT_EQ(codigo, 0);
        // The server listens on a port known only once it runs. This file carries the number back,
        // and its appearance is also the sign that the server is ready.
        const std::string fichero = c + "/puerto";
        pid = ::fork();
        if (pid == 0) {
            const std::string log = c + "/servidor.log";
            std::freopen(log.c_str(), "w", stderr);
            // Opened for appending, since the line above has already truncated the same log for
            // stderr.
            std::freopen(log.c_str(), "a", stdout);
            ::execl("/usr/bin/python3", "python3", NOMINAS_SERVIDOR_SMTP, "--certificado",
                    certificado.c_str(), "--clave-privada", (c + "/clave.pem").c_str(), "--usuario",
                    kUsuario, "--clave", kClave, "--carpeta", mensajes.c_str(), "--fichero-puerto",
                    fichero.c_str(), "--tamano-maximo", "400000", nullptr);
            ::_exit(127);
        }
        // Waits 10 seconds at most: 200 turns of 50 ms. If the child could not run Python it ends
        // with 127, no port file appears, and the check below prints the log.
        for (int i = 0; i < 200 && !std::filesystem::exists(fichero); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        ASSERT_TRUE(std::filesystem::exists(fichero)) << Leer(c + "/servidor.log");
        puerto = std::stoi(Leer(fichero));
    }
    // Asks the server to end, gives it up to 5 seconds (100 turns of 50 ms) and then kills it. A
    // second call does nothing, because pid is back at -1.
    void Parar() {
        // Besides skipping a server that was never started, this keeps -1 from reaching kill,
        // where it would mean every process the user may signal.
        if (pid <= 0) return;
        ::kill(pid, SIGTERM);
        int estado = 0;
        for (int i = 0; i < 100 && ::waitpid(pid, &estado, WNOHANG) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        // waitpid gives 0 only while the child is still running. If the loop already collected it,
        // this call gives -1 and nothing is killed.
        if (::waitpid(pid, &estado, WNOHANG) == 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &estado, 0);
        }
        pid = -1;
    }
    // Lists the .eml files only, leaving out the .rcpt file beside each one. Tests take back() as
    // the newest message, so the server's file names must sort in order of arrival.
    std::vector<std::string> Mensajes() const {
        std::vector<std::string> r;
        for (const auto& e : std::filesystem::directory_iterator(mensajes))
            if (e.path().extension() == ".eml") r.push_back(e.path().string());
        std::sort(r.begin(), r.end());
        return r;
    }
    // Builds a new value at each call, so a test can spoil one field of its copy without affecting
    // the others.
    correo::Servidor Datos() const {
        correo::Servidor s;
        s.host = "127.0.0.1";
        s.puerto = puerto;
        s.usuario = kUsuario;
        s.clave = kClave;
        s.certificadoCa = certificado;
        return s;
    }
};

// Both pointers are null until EntornoCorreo::SetUp runs, which GoogleTest does before the first
// test. Tests use them without checking.
Servidor* servidor = nullptr;
QTemporaryDir* config = nullptr;

class EntornoCorreo : public ::testing::Environment {
  public:
    // The variables are set in this process, so the nominas command run through Orden inherits
    // them and finds the settings that GuardarAjustes wrote.
    void SetUp() override {
        // The settings go to a folder of the test's, and there is no desktop keyring.
        config = new QTemporaryDir;
        ::setenv("XDG_CONFIG_HOME", config->path().toLocal8Bit().constData(), 1);
        ::unsetenv("DBUS_SESSION_BUS_ADDRESS");
        ::unsetenv("NOMINAS_CLAVE_CORREO");
        servidor = new Servidor;
        servidor->Arrancar();
    }
    void TearDown() override {
        // The server is stopped before its folder is deleted, because it writes its messages and
        // log there.
        servidor->Parar();
        delete servidor;
        delete config;
    }
};
// Registers the environment during static initialisation, before the tests are run. GoogleTest
// owns the object and deletes it; the constant exists only so that the call happens.
const auto* const kEntornoCorreo = ::testing::AddGlobalTestEnvironment(new EntornoCorreo);

// A stand-in for a report's PDF: bytes of every value.
std::string Bytes(size_t n) {
    // The fixed seed gives the same bytes on every run. The header adds 9 bytes to the n asked
    // for, so Bytes(2048) is 2057 long.
    std::mt19937 azar(7);
    std::string s(n, '\0');
    for (char& c : s) c = static_cast<char>(azar() & 0xFF);
    return "%PDF-1.4\n" + s;
}

// A received message's subject, recipients and attachment, as a mail reader decodes them.
struct Recibido {
    std::string asunto, para, cc, nombreAdjunto, adjunto;
};

// Decodes the message with Python's own mail parser, independent of the code under test. Each part
// goes through a file in the server's folder rather than standard output, so the attachment's
// bytes come back unchanged. A missing header reads as empty text.
Recibido Abrir(const std::string& eml) {
    const std::string dir = servidor->carpeta.path().toStdString();
    Orden(
        "/usr/bin/python3 -c '\n"
        "import email, email.header, sys\n"
        "m = email.message_from_binary_file(open(sys.argv[1], \"rb\"))\n"
        "d = lambda v: str(email.header.make_header(email.header.decode_header(v or \"\")))\n"
        "open(sys.argv[2] + \"/asunto\", \"w\").write(d(m[\"Subject\"]))\n"
        "open(sys.argv[2] + \"/para\", \"w\").write(d(m[\"To\"]))\n"
        "open(sys.argv[2] + \"/cc\", \"w\").write(d(m[\"Cc\"]))\n"
        "for p in m.walk():\n"
        "  if p.get_filename():\n"
        "    open(sys.argv[2] + \"/nombre\", \"w\").write(p.get_filename())\n"
        "    open(sys.argv[2] + \"/adjunto\", \"wb\").write(p.get_payload(decode=True))\n"
        "' '" +
        eml + "' '" + dir + "'");
    return {Leer(dir + "/asunto"), Leer(dir + "/para"), Leer(dir + "/cc"), Leer(dir + "/nombre"),
            Leer(dir + "/adjunto")};
}

// Writes a made-up report into the server's folder and returns its full path. An earlier report of
// the same name is overwritten.
std::string Informe(const std::string& nombre, size_t bytes) {
    const std::string ruta = servidor->carpeta.path().toStdString() + "/" + nombre;
    Escribir(ruta, Bytes(bytes));
    return ruta;
}

// Saves the settings without the password, so each test has to supply it another way:
// NOMINAS_CLAVE_CORREO for the command, PedirClave for the composer. A failed ASSERT here leaves
// this function, not the calling test.
void GuardarAjustes(const correo::Servidor& s) {
    correo::Ajustes a;
    a.servidor = s;
    a.servidor.clave.clear();
    a.nombre = "Gestoría Pérez";
    a.direccion = "nominas@prueba.test";
    std::string error;
    ASSERT_TRUE(correo::GuardarAjustes(a, error)) << error;
}

// The tests share one settings folder, so those that need a clean start or save settings call
// this. Removing a file that is not there is not an error.
void BorrarAjustes() {
    std::filesystem::remove(correo::Carpeta() + "/correo.ini");
}

TEST(Correo, TheMessageArrivesWithThePdfByteForByte) {
    const std::string pdf = Informe("control marzo.pdf", 120000);
    // The server lives through the whole program and keeps earlier messages, so tests compare
    // counts before and after instead of expecting a fixed number.
    const size_t antes = servidor->Mensajes().size();
    correo::Mensaje m;
    m.nombreRemitente = "Gestoría Pérez";
    m.remitente = "nominas@prueba.test";
    m.para = {"cliente@empresa.test"};
    m.cc = {"asesor@empresa.test", "archivo@empresa.test"};
    // The accents and the dash cannot travel as plain ASCII in a header, so this also covers the
    // encoding of the subject, which Abrir undoes.
    m.asunto = "Hoja de control — nómina de MARZO";
    m.cuerpo = "Adjunto la hoja de control.\nUn saludo.\n";
    m.adjunto = pdf;
    const correo::Resultado r = correo::Enviar(servidor->Datos(), m);
    ASSERT_TRUE(r.enviado) << r.aviso;
    const auto mensajes = servidor->Mensajes();
    ASSERT_EQ(mensajes.size(), antes + 1);
    const Recibido recibido = Abrir(mensajes.back());
    EXPECT_EQ(recibido.asunto, m.asunto);
    EXPECT_EQ(recibido.para, "cliente@empresa.test");
    EXPECT_EQ(recibido.cc, "asesor@empresa.test, archivo@empresa.test");
    EXPECT_EQ(recibido.nombreAdjunto, "control marzo.pdf");
    // Compared inside EXPECT_TRUE so that a failure does not print 120 kB of binary.
    EXPECT_TRUE(recibido.adjunto == Leer(pdf)) << "the attachment differs from the file";
    // Swaps the 4 characters of ".eml" for ".rcpt" to read the envelope the server received. The
    // Cc header alone delivers nothing: the copies arrive only if those addresses are also given
    // as recipients.
    const std::string sobre = Leer(mensajes.back().substr(0, mensajes.back().size() - 4) + ".rcpt");
    EXPECT_EQ(sobre, "cliente@empresa.test\nasesor@empresa.test\narchivo@empresa.test\n");
}

// Each way a sending fails says why in one line; the command exits 1 and says where the report
// still is, untouched.
TEST(Correo, EachFailureSaysWhyAndKeepsTheReport) {
    const std::string pdf = Informe("control.pdf", 30000);
    // With its header this is 500009 bytes, over the 400000 the server was started with, while the
    // 30009 of the other report fit.
    const std::string grande = Informe("grande.pdf", 500000);
    const std::string bytes = Leer(pdf);
    // Each case spoils one thing in working settings, or none when the report itself is the
    // problem, so the warning can only come from that cause.
    struct Caso {
        const char* que;
        std::function<void(correo::Servidor&)> cambiar;
        std::string informe;
        const char* aviso;
    };
    // Clearing the CA is enough for the certificate case, since a self-signed certificate has no
    // known issuer. PuertoLibre is called when its case runs, not when the table is built.
    const Caso casos[] = {
        {"contraseña", [](correo::Servidor& s) { s.clave = "otra"; }, pdf,
         "no acepta el usuario o la contraseña"},
        {"apagado", [](correo::Servidor& s) { s.puerto = PuertoLibre(); }, pdf,
         "No se puede conectar con el servidor de correo"},
        {"certificado", [](correo::Servidor& s) { s.certificadoCa.clear(); }, pdf,
         "no es de confianza"},
        {"tamaño", [](correo::Servidor&) {}, grande, "rechaza el mensaje por su tamaño"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.que);
        const size_t antes = servidor->Mensajes().size();
        correo::Servidor s = servidor->Datos();
        c.cambiar(s);
        // Saved after the change, because the command takes the server from the settings file. The
        // password is not in it and goes through the environment instead.
        GuardarAjustes(s);
        ::setenv("NOMINAS_CLAVE_CORREO", s.clave.c_str(), 1);
        int codigo = -1;
        const std::string salida = Orden(std::string(NOMINAS_BIN) + " enviar --informe '" +
                                             c.informe + "' --para cliente@empresa.test 2>&1",
                                         &codigo);
        ::unsetenv("NOMINAS_CLAVE_CORREO");
        EXPECT_EQ(codigo, 1) << salida;
        EXPECT_THAT(salida, HasSubstr(c.aviso));
        EXPECT_THAT(salida, HasSubstr("El informe sigue en " + c.informe));
        // Exactly one line break, with both outputs merged, means that the reason and the place of
        // the report share a single line.
        EXPECT_EQ(std::count(salida.begin(), salida.end(), '\n'), 1) << salida;
        EXPECT_EQ(servidor->Mensajes().size(), antes);
    }
    EXPECT_EQ(Leer(pdf), bytes);

    // The same settings with the right password send it.
    GuardarAjustes(servidor->Datos());
    ::setenv("NOMINAS_CLAVE_CORREO", kClave, 1);
    int codigo = -1;
    const std::string salida = Orden(std::string(NOMINAS_BIN) + " enviar --informe '" + pdf +
                                         "' --para cliente@empresa.test --asunto 'Nómina' 2>&1",
                                     &codigo);
    ::unsetenv("NOMINAS_CLAVE_CORREO");
    EXPECT_EQ(codigo, 0) << salida;
    EXPECT_EQ(Abrir(servidor->Mensajes().back()).adjunto, bytes);
    BorrarAjustes();
}

// A good login and a bad one are told apart, and neither leaves a message on the server.
TEST(Correo, ProbarLogsInAndSendsNothing) {
    const size_t antes = servidor->Mensajes().size();
    EXPECT_TRUE(correo::Probar(servidor->Datos()).enviado);
    correo::Servidor mala = servidor->Datos();
    mala.clave = "otra";
    const correo::Resultado r = correo::Probar(mala);
    EXPECT_FALSE(r.enviado);
    EXPECT_THAT(r.aviso, HasSubstr("no acepta el usuario o la contraseña"));
    EXPECT_EQ(servidor->Mensajes().size(), antes);
}

TEST(Correo, AddressesAreCheckedBeforeAnythingIsSent) {
    // The entry with a line break matters because SMTP commands end at one: the rest of that text
    // would be read as a command of its own.
    const std::pair<const char*, bool> casos[] = {
        {"ana@empresa.es", true},
        {"ana.perez+nominas@sub.empresa.es", true},
        {"ana", false},
        {"ana@empresa", false},
        {"@empresa.es", false},
        {"ana@@empresa.es", false},
        {"ana perez@empresa.es", false},
        {"ana@empresa.es>\r\nRCPT TO:<x@y.z", false},
        {"ana@.es", false},
        {"ana@empresa..es", false},
    };
    for (const auto& [d, valida] : casos) EXPECT_EQ(correo::DireccionValida(d), valida) << d;
    // Commas and semicolons both separate, blanks are trimmed and empty pieces are dropped, so the
    // trailing ",, " adds no address.
    EXPECT_EQ(correo::Direcciones(" a@b.es, c@d.es;e@f.es ,, "),
              (std::vector<std::string>{"a@b.es", "c@d.es", "e@f.es"}));
    correo::Mensaje m;
    m.remitente = "nominas@prueba.test";
    // One bad address stops the whole message: the good one beside it gets nothing either.
    m.para = {"bien@empresa.test", "mal"};
    const size_t antes = servidor->Mensajes().size();
    const correo::Resultado r = correo::Enviar(servidor->Datos(), m);
    EXPECT_FALSE(r.enviado);
    EXPECT_EQ(r.aviso, "La dirección «mal» no es válida.");
    EXPECT_EQ(servidor->Mensajes().size(), antes);
}

// Without a desktop keyring the password is neither read nor kept, and never lands in a file.
TEST(Correo, WithoutAKeyringThePasswordIsNotKept) {
    std::string clave, error;
    EXPECT_EQ(correo::GuardarClave(servidor->Datos(), kClave, error),
              correo::Llavero::NoDisponible);
    EXPECT_EQ(correo::LeerClave(servidor->Datos(), clave, error), correo::Llavero::NoDisponible);
    GuardarAjustes(servidor->Datos());
    // Goes through the whole configuration folder, not just correo.ini, so a password written to
    // any other file there would be found too.
    for (const auto& e :
         std::filesystem::recursive_directory_iterator(config->path().toStdString()))
        if (e.is_regular_file()) {
            EXPECT_THAT(Leer(e.path().string()), Not(HasSubstr(kClave)));
        }
    BorrarAjustes();
}

// ------------------------------------------------------------------ windows

DocumentoTexto Documento(int lineas) {
    // The lines are numbered so that a test can look for the last one, such as "Línea 300
    // 1.234,56", and know nothing was cut off.
    DocumentoTexto d;
    d.titulo = "Hoja de control de prueba";
    d.encabezado = "EMPRESA DE PRUEBA - Nómina MARZO";
    d.apaisado = false;
    for (int i = 1; i <= lineas; ++i)
        d.lineas.push_back("Línea " + std::to_string(i) + " 1.234,56");
    return d;
}

// Shown and given the keyboard, as a clerk's window is: Alt+letter reaches its buttons.
void Activar(QWidget& w) {
    w.show();
    w.activateWindow();
    // Qt matches shortcuts against the active window, so keys sent before this point could be
    // lost.
    ASSERT_TRUE(QTest::qWaitForWindowActive(&w));
}

// Alt and a letter as the keyboard gives it, to the widget with the focus; the button it presses
// acts as it is let go, a moment later.
void Alt(QWidget& w, Qt::Key letra) {
    QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &w, letra,
                    Qt::AltModifier);
    const auto botones = w.findChildren<QAbstractButton*>();
    // A button pressed by its shortcut is released by a timer, so its action has not run yet when
    // keyClick returns. This keeps the event loop turning until no button is down, for up to 5
    // seconds. A timeout is not reported here; it shows in the caller's next check.
    static_cast<void>(QTest::qWaitFor(
        [&] {
            return std::none_of(botones.begin(), botones.end(),
                                [](QAbstractButton* b) { return b->isDown(); });
        },
        5000));
}

// Takes only the text, laid out as on the page, so two PDFs made by different routes can be
// compared although their bytes may differ.
std::string TextoPdf(const std::string& ruta) {
    return Orden("pdftotext -layout '" + ruta + "' -");
}

TEST(VentanasCorreo, PreviewShowsPagesZoomsSavesPrintsAndSends) {
    const std::string carpeta = servidor->carpeta.path().toStdString();
    TFormVistaInforme v(Documento(300), "a;b\n1;2\n", "control");
    Activar(v);
    // At least three, because the saved PDF is searched for "Página 3 de" further down.
    ASSERT_GE(v.Paginas(), 3);
    EXPECT_EQ(v.LabelPaginas->text(), QStringLiteral("%1 páginas").arg(v.Paginas()));
    // The pattern takes names made of "Pagina" and digits, so other labels such as the page count
    // are not included.
    EXPECT_EQ(v.findChildren<QLabel*>(QRegularExpression("^Pagina\\d+$")).size(), v.Paginas());
    const QSize normal = v.Pagina(0).size();
    QTest::keyClick(&v, Qt::Key_Plus, Qt::ControlModifier);
    EXPECT_EQ(v.Zoom(), 125);
    EXPECT_GT(v.Pagina(0).width(), normal.width());
    // Six steps down from 125 end at 50, where the zoom stops: reducing is disabled and enlarging
    // is still possible.
    for (int i = 0; i < 6; ++i) QTest::keyClick(&v, Qt::Key_Minus, Qt::ControlModifier);
    EXPECT_EQ(v.Zoom(), 50);
    EXPECT_FALSE(v.SpeedButtonReducir->isEnabled());
    EXPECT_TRUE(v.SpeedButtonAmpliar->isEnabled());

    // Saved and printed, the pages are the same, text and all.
    QStringList pedidas;
    // Stands in for the file dialog and tells the two savings apart by the title: one that
    // mentions CSV gets v.csv, the rest v.pdf.
    v.PedirRuta = [&](const QString& titulo, const QString&, const QString&) {
        pedidas << titulo;
        return QString::fromStdString(carpeta + (titulo.contains("CSV") ? "/v.csv" : "/v.pdf"));
    };
    QTest::keyClick(&v, Qt::Key_S, Qt::ControlModifier);
    ASSERT_EQ(v.PdfGuardado(), QString::fromStdString(carpeta + "/v.pdf"));
    const std::string guardado = TextoPdf(carpeta + "/v.pdf");
    EXPECT_THAT(guardado, HasSubstr("Línea 300 1.234,56"));
    EXPECT_THAT(guardado, HasSubstr("EMPRESA DE PRUEBA - Nómina MARZO"));
    EXPECT_THAT(guardado, HasSubstr("Página 3 de " + std::to_string(v.Paginas())));
    Alt(v, Qt::Key_V);
    EXPECT_EQ(Leer(carpeta + "/v.csv"), "a;b\n1;2\n");
    // Stands in for the print dialog. The printer is turned into a PDF file, so what was printed
    // can be read back; true means the dialog was accepted.
    v.PedirImpresora = [&](QPrinter& p) {
        p.setOutputFormat(QPrinter::PdfFormat);
        p.setOutputFileName(QString::fromStdString(carpeta + "/impreso.pdf"));
        return true;
    };
    QTest::keyClick(&v, Qt::Key_P, Qt::ControlModifier);
    EXPECT_EQ(TextoPdf(carpeta + "/impreso.pdf"), guardado);

    // "Enviar" hands the composer the PDF saved.
    QString adjunto;
    v.AbrirCorreo = [&](const QString& pdf, const QString&) { adjunto = pdf; };
    Alt(v, Qt::Key_E);
    EXPECT_EQ(adjunto, v.PdfGuardado());
    QTest::keyClick(&v, Qt::Key_Escape);
    EXPECT_FALSE(v.isVisible());
}

// A preview not saved yet asks where to save the PDF before the composer opens; cancelled, the
// composer does not open.
TEST(VentanasCorreo, SendingFromThePreviewSavesThePdfFirst) {
    TFormVistaInforme v(Documento(10), "", "control");
    int abierto = 0;
    v.AbrirCorreo = [&](const QString&, const QString&) { ++abierto; };
    // An empty path is what a cancelled file dialog gives.
    v.PedirRuta = [](const QString&, const QString&, const QString&) { return QString(); };
    v.SpeedButtonEnviar->click();
    EXPECT_EQ(abierto, 0);
    const QString ruta = servidor->carpeta.path() + "/enviado.pdf";
    v.PedirRuta = [&](const QString&, const QString& sugerido, const QString&) {
        // The suggested name comes from the third constructor argument, "control", with the
        // extension added.
        EXPECT_TRUE(sugerido.endsWith("control.pdf"));
        return ruta;
    };
    v.SpeedButtonEnviar->click();
    EXPECT_EQ(abierto, 1);
    EXPECT_TRUE(QFileInfo::exists(ruta));
}

TEST(VentanasCorreo, ComposerChecksAddressesAsTypedAndSendsOrSaysWhy) {
    RegistroAvisos registro;
    const std::string pdf = Informe("hoja.pdf", 2048);
    // Done before the window is built, so that it starts without settings and has to say so.
    BorrarAjustes();
    TFormCorreo c(QString::fromStdString(pdf), "Hoja de control");
    Activar(c);
    // The file has 2057 bytes, and 2057 / 1024 is 2.009, shown as 2,0.
    EXPECT_EQ(c.LabelAdjunto->text(), QStringLiteral("hoja.pdf (2,0 kB)"));
    QTest::keyClicks(c.EditPara, "cliente@empresa.test");
    EXPECT_FALSE(c.SpeedButtonEnviar->isEnabled());
    EXPECT_THAT(c.LabelAviso->text().toStdString(), HasSubstr("Faltan los ajustes"));

    // The settings appear while the composer is already open. It has to notice them at the next
    // edit, without being reopened.
    GuardarAjustes(servidor->Datos());
    c.EditPara->clear();
    EXPECT_FALSE(c.SpeedButtonEnviar->isEnabled());
    // Typed in two pieces to see the check follow the keyboard: "cliente@empresa" has no dot in
    // its domain and is refused, and ".test" completes it.
    QTest::keyClicks(c.EditPara, "cliente@empresa");
    EXPECT_FALSE(c.SpeedButtonEnviar->isEnabled());
    EXPECT_EQ(c.LabelAviso->text(),
              QString::fromUtf8("La dirección «cliente@empresa» no es válida."));
    QTest::keyClicks(c.EditPara, ".test");
    EXPECT_TRUE(c.SpeedButtonEnviar->isEnabled());
    EXPECT_TRUE(c.LabelAviso->text().isEmpty());
    // A bad address in the copy field blocks sending even with a good recipient. Clearing it lets
    // the sending below go ahead.
    QTest::keyClicks(c.EditCc, "mal");
    EXPECT_FALSE(c.SpeedButtonEnviar->isEnabled());
    c.EditCc->clear();

    // No keyring: the password is asked; a wrong one is refused and the report stays.
    int preguntas = 0;
    c.PedirClave = [&](const QString&) -> std::optional<std::string> {
        ++preguntas;
        return std::string("otra");
    };
    const size_t antes = servidor->Mensajes().size();
    Alt(c, Qt::Key_E);
    EXPECT_EQ(preguntas, 1);
    ASSERT_EQ(registro.avisos.size(), 1u);
    EXPECT_THAT(registro.avisos[0], HasSubstr("no acepta el usuario o la contraseña"));
    EXPECT_THAT(registro.avisos[0], HasSubstr("El informe sigue guardado en " + pdf));
    // After a refusal the window stays open, so the same message can be sent again with another
    // password.
    EXPECT_TRUE(c.isVisible());
    EXPECT_EQ(servidor->Mensajes().size(), antes);

    c.PedirClave = [](const QString&) -> std::optional<std::string> { return std::string(kClave); };
    Alt(c, Qt::Key_E);
    // The notices accumulate, so the second sending adds one to the refusal already there.
    ASSERT_EQ(registro.avisos.size(), 2u);
    EXPECT_EQ(registro.avisos[1], "Correo enviado a cliente@empresa.test.");
    EXPECT_EQ(c.result(), QDialog::Accepted);
    ASSERT_EQ(servidor->Mensajes().size(), antes + 1);
    EXPECT_EQ(Abrir(servidor->Mensajes().back()).adjunto, Leer(pdf));
    BorrarAjustes();
}

TEST(VentanasCorreo, EscapeLeavesTheComposerAndTheSettingsWithoutSaving) {
    BorrarAjustes();
    TFormCorreo c(QString::fromStdString(Informe("e.pdf", 10)), "x");
    Activar(c);
    QTest::keyClick(&c, Qt::Key_Escape);
    EXPECT_EQ(c.result(), QDialog::Rejected);
    EXPECT_FALSE(c.isVisible());

    TFormAjustesCorreo a;
    Activar(a);
    QTest::keyClicks(a.EditServidor, "127.0.0.1");
    QTest::keyClicks(a.EditDireccion, "nominas@prueba.test");
    QTest::keyClick(&a, Qt::Key_Escape);
    EXPECT_FALSE(a.isVisible());
    // A server and an address are enough to enable the save button, as the next test shows, so
    // finding no settings proves that Escape discarded them.
    EXPECT_FALSE(correo::CargarAjustes().has_value());
}

TEST(VentanasCorreo, SettingsWindowTestsTheLoginAndSavesWithoutThePassword) {
    RegistroAvisos registro;
    BorrarAjustes();
    TFormAjustesCorreo a;
    Activar(a);
    EXPECT_FALSE(a.SpeedButtonProbar->isEnabled());
    EXPECT_FALSE(a.SpeedButtonGuardar->isEnabled());
    QTest::keyClicks(a.EditServidor, "127.0.0.1");
    // A server is enough to try the login, but saving also needs the sender's address.
    EXPECT_TRUE(a.SpeedButtonProbar->isEnabled());
    EXPECT_FALSE(a.SpeedButtonGuardar->isEnabled());
    QTest::keyClicks(a.EditDireccion, "nominas@prueba.test");
    EXPECT_TRUE(a.SpeedButtonGuardar->isEnabled());
    // TLS from the start moves the usual port; STARTTLS moves it back.
    a.ComboBoxSeguridad->setCurrentIndex(1);
    // setCurrentIndex does not emit activated, which Qt keeps for a choice made by the user, so
    // the test emits it itself.
    emit a.ComboBoxSeguridad->activated(1);
    EXPECT_EQ(a.SpinBoxPuerto->value(), 465);
    a.ComboBoxSeguridad->setCurrentIndex(0);
    emit a.ComboBoxSeguridad->activated(0);
    EXPECT_EQ(a.SpinBoxPuerto->value(), 587);
    // Set after the security choices, because each of them overwrites the port.
    a.SpinBoxPuerto->setValue(servidor->puerto);
    QTest::keyClicks(a.EditUsuario, kUsuario);
    QTest::keyClicks(a.EditCertificado, QString::fromStdString(servidor->certificado));

    QTest::keyClicks(a.EditClave, "otra");
    Alt(a, Qt::Key_P);
    EXPECT_THAT(a.LabelResultado->text().toStdString(),
                HasSubstr("no acepta el usuario o la contraseña"));
    // setText replaces the wrong password; typing would have added to it.
    a.EditClave->setText(kClave);
    const size_t antes = servidor->Mensajes().size();
    Alt(a, Qt::Key_P);
    EXPECT_EQ(a.LabelResultado->text(),
              QStringLiteral("El servidor acepta la conexión y el usuario."));
    EXPECT_EQ(servidor->Mensajes().size(), antes);

    Alt(a, Qt::Key_G);
    EXPECT_EQ(a.result(), QDialog::Accepted);
    ASSERT_EQ(registro.avisos.size(), 1u);
    // With no keyring the password cannot be kept, and the window says so when it saves the rest.
    EXPECT_THAT(registro.avisos[0], HasSubstr("se pedirá en cada envío"));
    const std::optional<correo::Ajustes> guardados = correo::CargarAjustes();
    ASSERT_TRUE(guardados.has_value());
    EXPECT_EQ(guardados->servidor.puerto, servidor->puerto);
    EXPECT_EQ(guardados->servidor.usuario, kUsuario);
    EXPECT_THAT(Leer(correo::Carpeta() + "/correo.ini"), Not(HasSubstr(kClave)));
    BorrarAjustes();
}

TEST(VentanasCorreo, TheAddressBookIsSearchedByKeyboardAndFillsTheRecipient) {
    std::string error;
    // The semicolon in the first company is deliberate: it has to come back as part of the name,
    // not as a separator.
    ASSERT_TRUE(correo::GuardarLibreta({{"Ana Pérez", "ana@cliente-uno.test", "Cliente Uno; S.L."},
                                        {"Luis Gómez", "luis@cliente-dos.test", "Cliente Dos"}},
                                       error));
    TFormCorreo c(QString::fromStdString(Informe("l.pdf", 10)), "x");
    Activar(c);
    // Typed beforehand to show that a contact chosen from the book is added after it, not put in
    // its place.
    QTest::keyClicks(c.EditPara, "yo@aqui.test");
    // Takes the place of running the dialog modally: the function works the address book itself
    // and returns its result to the composer. A dialog of another type is answered as rejected.
    c.Mostrar = [](QDialog& d) {
        auto* libreta = qobject_cast<TFormLibreta*>(&d);
        if (!libreta) return static_cast<int>(QDialog::Rejected);
        EXPECT_EQ(libreta->TablaContactos->rowCount(), 2);
        EXPECT_EQ(libreta->TablaContactos->item(0, 2)->text(), QStringLiteral("Cliente Uno; S.L."));
        Activar(*libreta);
        // "dos" matches Luis's row and hides Ana's, so Return takes Luis, the one left in view.
        QTest::keyClicks(libreta->EditBuscar, "dos");
        EXPECT_TRUE(libreta->TablaContactos->isRowHidden(0));
        QTest::keyClick(libreta->EditBuscar, Qt::Key_Return);
        return libreta->result();
    };
    Alt(c, Qt::Key_L);
    EXPECT_EQ(c.EditPara->text(), QStringLiteral("yo@aqui.test, luis@cliente-dos.test"));
    // What the book holds survives its window.
    ASSERT_EQ(correo::CargarLibreta().size(), 2u);
    EXPECT_EQ(correo::CargarLibreta()[0].empresa, "Cliente Uno; S.L.");
}

}  // namespace
