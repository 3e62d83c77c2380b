/*
 * Builds three dialogs for sending a report by mail: the message itself, the mail settings and an
 * address book. The message window opens the other two, adds the address picked in the book to its
 * recipients, and reads the stored settings again whenever its state is refreshed. Passwords come
 * from the settings field, the keyring or a question, in that order, and are copied into the
 * server data just before use. Testing a server and sending a message both run on a second thread
 * while the window stays disabled. The widgets hold the working data, which is read back, trimmed
 * where needed, when it is used.
 */
#include "windows/Correo.h"

#include <QApplication>
#include <QComboBox>
#include <QEventLoop>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTableWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <atomic>
#include <thread>

#include "platform/Avisos.h"
#include "platform/ui/Estilo.h"

namespace {

// Qt makes the push buttons of a dialog auto-default, so Enter could press whichever one it found
// first. Switching that off leaves Enter to the button explicitly set as default, or to the key
// handling of the address book.
QPushButton* Boton(QWidget* padre, const char* nombre, const QString& texto) {
    auto* b = new QPushButton(texto, padre);
    b->setObjectName(QString::fromLatin1(nombre));
    b->setAutoDefault(false);
    return b;
}

QLineEdit* Editor(QWidget* padre, const char* nombre) {
    auto* e = new QLineEdit(padre);
    e->setObjectName(QString::fromLatin1(nombre));
    return e;
}

void Casa(QDialog* d, const char* nombre, const QString& titulo) {
    d->setObjectName(QString::fromLatin1(nombre));
    d->setWindowTitle(titulo);
    d->setFont(estilo::FuentePixeles(QStringLiteral("Verdana"), 11));
}

// Runs the work on a thread of its own while the window keeps painting; the window takes no
// input meanwhile.
correo::Resultado SinBloquear(QWidget* ventana, const std::function<correo::Resultado()>& trabajo) {
    // Disabling the window also disables its child widgets, so the fields and buttons cannot be
    // used until the work is over.
    ventana->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    correo::Resultado r;
    // The worker writes r first and raises this flag afterwards. The window's thread reads r only
    // after the join, so the two threads do not touch it at the same time.
    std::atomic<bool> hecho = false;
    // The work must not touch widgets, which belong to the window's thread, and must not let an
    // exception out: one leaving a std::thread function ends the program.
    std::thread hilo([&] {
        r = trabajo();
        hecho = true;
    });
    QEventLoop bucle;
    QTimer reloj;
    // The worker does not call the loop itself. The timer, running in the window's thread, looks
    // at the flag every 20 ms and ends the loop, so a result is noticed at most about one tick
    // late.
    QObject::connect(&reloj, &QTimer::timeout, &bucle, [&] {
        if (hecho) bucle.quit();
    });
    reloj.start(20);
    bucle.exec(QEventLoop::ExcludeUserInputEvents);
    // If the loop ends early, for instance because the application is quitting, this still waits
    // for the work. A std::thread destroyed without being joined would end the program, and r
    // would still be in use.
    hilo.join();
    QApplication::restoreOverrideCursor();
    ventana->setEnabled(true);
    return r;
}

// The password of the settings' user: from the keyring, else asked.
std::optional<std::string> ClaveDe(const correo::Servidor& s, const PedirClaveCorreo& pedir) {
    // With no user there is nothing to look up or ask. The result is an empty password, not
    // nullopt, because callers take nullopt as the user giving up and stop there.
    if (s.usuario.empty()) return std::string();
    std::string clave, error;
    // Any other answer from the keyring, whether it has no entry or cannot be reached, leads to
    // the same question to the user.
    if (correo::LeerClave(s, clave, error) == correo::Llavero::Hecho) return clave;
    return pedir(QStringLiteral("Contraseña de %1 en %2:")
                     .arg(QString::fromStdString(s.usuario), QString::fromStdString(s.host)));
}

}  // namespace

// The returned function keeps the bare pointer to the parent, so it must not be called once that
// widget is gone. The dialogs here store it in a member of their own and pass themselves, which
// ties both lifetimes together.
PedirClaveCorreo PedirClaveEnDialogo(QWidget* padre) {
    return [padre](const QString& pregunta) -> std::optional<std::string> {
        bool aceptada = false;
        const QString clave = QInputDialog::getText(padre, QStringLiteral("Contraseña del correo"),
                                                    pregunta, QLineEdit::Password, {}, &aceptada);
        // Cancelling gives nullopt, while accepting an empty field gives an empty string, which
        // callers go on to use as the password.
        if (!aceptada) return std::nullopt;
        return clave.toStdString();
    };
}

// ------------------------------------------------------------------ mail settings

TFormAjustesCorreo::TFormAjustesCorreo(QWidget* parent) : QDialog(parent) {
    Casa(this, "FormAjustesCorreo", QStringLiteral("Ajustes del correo"));
    EditServidor = Editor(this, "EditServidor");
    SpinBoxPuerto = new QSpinBox(this);
    SpinBoxPuerto->setObjectName(QStringLiteral("SpinBoxPuerto"));
    // A spin box clamps what it is given, so a stored port outside this range would be shown as
    // the nearest limit, and 0 cannot be entered.
    SpinBoxPuerto->setRange(1, 65535);
    SpinBoxPuerto->setValue(587);
    ComboBoxSeguridad = new QComboBox(this);
    ComboBoxSeguridad->setObjectName(QStringLiteral("ComboBoxSeguridad"));
    // The order of the two entries matters: index 0 is read as StartTls and index 1 as Tls when
    // settings are loaded, when they are collected and when the port is adjusted.
    ComboBoxSeguridad->addItem(QStringLiteral("STARTTLS"));
    ComboBoxSeguridad->addItem(QStringLiteral("TLS desde el inicio"));
    EditUsuario = Editor(this, "EditUsuario");
    EditClave = Editor(this, "EditClave");
    EditClave->setEchoMode(QLineEdit::Password);
    // The field stays empty even when settings are loaded. Empty means that the stored password is
    // to be used, and saving then leaves the keyring untouched.
    EditClave->setPlaceholderText(QStringLiteral("(la del llavero)"));
    EditNombre = Editor(this, "EditNombre");
    EditDireccion = Editor(this, "EditDireccion");
    EditCertificado = Editor(this, "EditCertificado");
    EditCertificado->setPlaceholderText(QStringLiteral("(solo los del sistema)"));
    LabelResultado = new QLabel(this);
    LabelResultado->setObjectName(QStringLiteral("LabelResultado"));
    LabelResultado->setWordWrap(true);
    // The label can show text that comes from the mail code. As plain text, angle brackets in it
    // are displayed and not taken as markup.
    LabelResultado->setTextFormat(Qt::PlainText);
    SpeedButtonProbar = Boton(this, "SpeedButtonProbar", QStringLiteral("&Probar"));
    SpeedButtonGuardar = Boton(this, "SpeedButtonGuardar", QStringLiteral("&Guardar"));
    SpeedButtonGuardar->setDefault(true);
    SpeedButtonCancelar = Boton(this, "SpeedButtonCancelar", QStringLiteral("&Cancelar"));

    auto* formulario = new QFormLayout;
    // The buddy is what makes the letter after the ampersand a shortcut to the field. Without it
    // the label would show the ampersand itself.
    auto fila = [&](const QString& texto, QWidget* w) {
        auto* l = new QLabel(texto, this);
        l->setBuddy(w);
        formulario->addRow(l, w);
    };
    fila(QStringLiteral("&Servidor"), EditServidor);
    fila(QStringLiteral("P&uerto"), SpinBoxPuerto);
    fila(QStringLiteral("S&eguridad"), ComboBoxSeguridad);
    fila(QStringLiteral("Usuari&o"), EditUsuario);
    fila(QStringLiteral("Co&ntraseña"), EditClave);
    fila(QStringLiteral("Nom&bre del remitente"), EditNombre);
    fila(QStringLiteral("&Dirección del remitente"), EditDireccion);
    fila(QStringLiteral("Cer&tificado de CA adicional"), EditCertificado);
    auto* botones = new QHBoxLayout;
    botones->addWidget(SpeedButtonProbar);
    botones->addStretch();
    botones->addWidget(SpeedButtonGuardar);
    botones->addWidget(SpeedButtonCancelar);
    auto* capa = new QVBoxLayout(this);
    capa->addLayout(formulario);
    capa->addWidget(LabelResultado);
    capa->addLayout(botones);

    // With no stored settings the defaults set above remain: port 587 and STARTTLS, with the text
    // fields empty.
    if (const std::optional<correo::Ajustes> a = correo::CargarAjustes()) {
        EditServidor->setText(QString::fromStdString(a->servidor.host));
        SpinBoxPuerto->setValue(a->servidor.puerto);
        ComboBoxSeguridad->setCurrentIndex(a->servidor.seguridad == correo::Seguridad::Tls ? 1 : 0);
        EditUsuario->setText(QString::fromStdString(a->servidor.usuario));
        EditNombre->setText(QString::fromStdString(a->nombre));
        EditDireccion->setText(QString::fromStdString(a->direccion));
        EditCertificado->setText(QString::fromStdString(a->servidor.certificadoCa));
    }
    // The usual port of each kind of security, unless the user chose another.
    connect(ComboBoxSeguridad, &QComboBox::activated, this, [this](int i) {
        // With 587 in the box, choosing the second entry gives 465, and going back gives 587; a
        // port such as 2525 is left alone. The activated signal comes only from the user's choice,
        // so loading stored settings does not alter their port.
        if (SpinBoxPuerto->value() == 587 || SpinBoxPuerto->value() == 465)
            SpinBoxPuerto->setValue(i == 1 ? 465 : 587);
    });
    for (QLineEdit* e : {EditServidor, EditDireccion})
        connect(e, &QLineEdit::textChanged, this, [this] { ActualizarEstado(); });
    connect(SpeedButtonProbar, &QPushButton::clicked, this, [this] { SpeedButtonProbarClick(); });
    connect(SpeedButtonGuardar, &QPushButton::clicked, this, [this] { SpeedButtonGuardarClick(); });
    connect(SpeedButtonCancelar, &QPushButton::clicked, this, &QDialog::reject);
    PedirClave = PedirClaveEnDialogo(this);
    ActualizarEstado();
}

// Collects the fields as they stand, saved or not. The password is not included: testing adds it
// to its own copy of the server, and saving hands it to the keyring separately.
correo::Ajustes TFormAjustesCorreo::Ajustes() const {
    correo::Ajustes a;
    a.servidor.host = EditServidor->text().trimmed().toStdString();
    a.servidor.puerto = SpinBoxPuerto->value();
    a.servidor.seguridad = ComboBoxSeguridad->currentIndex() == 1 ? correo::Seguridad::Tls
                                                                  : correo::Seguridad::StartTls;
    a.servidor.usuario = EditUsuario->text().trimmed().toStdString();
    a.servidor.certificadoCa = EditCertificado->text().trimmed().toStdString();
    a.nombre = EditNombre->text().trimmed().toStdString();
    a.direccion = EditDireccion->text().trimmed().toStdString();
    return a;
}

// Testing needs only a server, while saving also needs a valid sender address. A server made of
// spaces counts as empty, matching the trimming done in Ajustes().
void TFormAjustesCorreo::ActualizarEstado() {
    const bool servidor = !EditServidor->text().trimmed().isEmpty();
    SpeedButtonProbar->setEnabled(servidor);
    SpeedButtonGuardar->setEnabled(
        servidor && correo::DireccionValida(EditDireccion->text().trimmed().toStdString()));
}

// A typed password wins over the keyring and is taken exactly as typed, without trimming, since
// spaces may be part of it. The keyring is looked up with the server and user now in the fields,
// not with the saved ones.
std::optional<std::string> TFormAjustesCorreo::Clave() {
    if (!EditClave->text().isEmpty()) return EditClave->text().toStdString();
    return ClaveDe(Ajustes().servidor, PedirClave);
}

void TFormAjustesCorreo::SpeedButtonProbarClick() {
    // Applies the rule of ActualizarEstado() to a direct call as well, since only real clicks are
    // stopped by a disabled button.
    if (!SpeedButtonProbar->isEnabled()) return;
    correo::Servidor s = Ajustes().servidor;
    const std::optional<std::string> clave = Clave();
    if (!clave) return;
    s.clave = *clave;
    LabelResultado->setText(QStringLiteral("Probando…"));
    // The server data is captured by value, so the worker has its own copy. Nothing is stored
    // here, which lets the user try settings before saving them.
    const correo::Resultado r = SinBloquear(this, [s] { return correo::Probar(s); });
    LabelResultado->setText(r.enviado
                                ? QStringLiteral("El servidor acepta la conexión y el usuario.")
                                : QString::fromStdString(r.aviso));
}

void TFormAjustesCorreo::SpeedButtonGuardarClick() {
    if (!SpeedButtonGuardar->isEnabled()) return;
    const correo::Ajustes a = Ajustes();
    std::string error;
    // A failure leaves the dialog open with everything typed, and the keyring is not touched, so
    // the user can try again or cancel.
    if (!correo::GuardarAjustes(a, error)) {
        MostrarAviso("No se pueden guardar los ajustes del correo - " + error);
        return;
    }
    // The password is stored under the same server data that was just saved. A keyring failure is
    // only reported: the settings are already written, so the dialog still closes as accepted and
    // the password will be asked for when needed.
    if (!EditClave->text().isEmpty() &&
        correo::GuardarClave(a.servidor, EditClave->text().toStdString(), error) !=
            correo::Llavero::Hecho)
        MostrarAviso("No hay un llavero del escritorio donde guardar la contraseña (" + error +
                     "): se pedirá en cada envío.");
    accept();
}

// ------------------------------------------------------------------ address book

TFormLibreta::TFormLibreta(QWidget* parent) : QDialog(parent) {
    Casa(this, "FormLibreta", QStringLiteral("Libreta de direcciones"));
    resize(620, 420);
    EditBuscar = Editor(this, "EditBuscar");
    EditBuscar->setPlaceholderText(QStringLiteral("Buscar por nombre, dirección o empresa"));
    // Column 0 is the name, 1 the address and 2 the company. Loading, collecting, choosing and
    // filtering all rely on these positions.
    TablaContactos = new QTableWidget(0, 3, this);
    TablaContactos->setObjectName(QStringLiteral("TablaContactos"));
    TablaContactos->setHorizontalHeaderLabels(
        {QStringLiteral("Nombre"), QStringLiteral("Dirección"), QStringLiteral("Empresa")});
    TablaContactos->horizontalHeader()->setStretchLastSection(true);
    TablaContactos->setSelectionBehavior(QAbstractItemView::SelectRows);
    TablaContactos->setSelectionMode(QAbstractItemView::SingleSelection);
    TablaContactos->setEditTriggers(QAbstractItemView::DoubleClicked |
                                    QAbstractItemView::EditKeyPressed);
    SpeedButtonElegir = Boton(this, "SpeedButtonElegir", QStringLiteral("&Elegir"));
    SpeedButtonNuevo = Boton(this, "SpeedButtonNuevo", QStringLiteral("&Nuevo"));
    SpeedButtonBorrar = Boton(this, "SpeedButtonBorrar", QStringLiteral("&Borrar"));
    SpeedButtonCerrar = Boton(this, "SpeedButtonCerrar", QStringLiteral("Ce&rrar"));
    auto* buscar = new QLabel(QStringLiteral("B&uscar"), this);
    buscar->setBuddy(EditBuscar);
    auto* arriba = new QHBoxLayout;
    arriba->addWidget(buscar);
    arriba->addWidget(EditBuscar);
    auto* abajo = new QHBoxLayout;
    abajo->addWidget(SpeedButtonNuevo);
    abajo->addWidget(SpeedButtonBorrar);
    abajo->addStretch();
    abajo->addWidget(SpeedButtonElegir);
    abajo->addWidget(SpeedButtonCerrar);
    auto* capa = new QVBoxLayout(this);
    capa->addLayout(arriba);
    capa->addWidget(TablaContactos, 1);
    capa->addLayout(abajo);

    for (const correo::Contacto& c : correo::CargarLibreta()) {
        const int f = TablaContactos->rowCount();
        TablaContactos->insertRow(f);
        TablaContactos->setItem(f, 0, new QTableWidgetItem(QString::fromStdString(c.nombre)));
        TablaContactos->setItem(f, 1, new QTableWidgetItem(QString::fromStdString(c.direccion)));
        TablaContactos->setItem(f, 2, new QTableWidgetItem(QString::fromStdString(c.empresa)));
    }
    // Gives the table a current row from the start, so that Enter in the search field has
    // something to pick and the arrows have a place to start from.
    if (TablaContactos->rowCount() > 0) TablaContactos->selectRow(0);
    connect(EditBuscar, &QLineEdit::textChanged, this, [this](const QString& t) { Filtrar(t); });
    connect(TablaContactos, &QTableWidget::cellDoubleClicked, this, [this] { Elegir(); });
    connect(SpeedButtonElegir, &QPushButton::clicked, this, [this] { Elegir(); });
    connect(SpeedButtonNuevo, &QPushButton::clicked, this, [this] {
        // Clearing a search runs Filtrar() through textChanged and brings the hidden rows back
        // before the new one is added at the end.
        EditBuscar->clear();
        const int f = TablaContactos->rowCount();
        TablaContactos->insertRow(f);
        // A new table row has no items, and editItem() needs one to open the editor on.
        for (int c = 0; c < 3; ++c) TablaContactos->setItem(f, c, new QTableWidgetItem);
        TablaContactos->setCurrentCell(f, 0);
        TablaContactos->editItem(TablaContactos->item(f, 0));
    });
    // The row disappears from the table only; the stored book changes when the window closes and
    // done() writes what is left.
    connect(SpeedButtonBorrar, &QPushButton::clicked, this, [this] {
        if (TablaContactos->currentRow() >= 0)
            TablaContactos->removeRow(TablaContactos->currentRow());
    });
    connect(SpeedButtonCerrar, &QPushButton::clicked, this, &QDialog::reject);
    // Up and Down in the search field move through the rows; Enter picks.
    EditBuscar->installEventFilter(this);
    EditBuscar->setFocus();
}

// Returns the rows in table order, including those hidden by the search, so a filter in force at
// closing loses nothing. A row without an address is dropped even if it has a name, and a cell
// with no item counts as empty.
std::vector<correo::Contacto> TFormLibreta::Contactos() const {
    std::vector<correo::Contacto> r;
    auto texto = [this](int f, int c) {
        const QTableWidgetItem* i = TablaContactos->item(f, c);
        return i ? i->text().trimmed().toStdString() : std::string();
    };
    for (int f = 0; f < TablaContactos->rowCount(); ++f)
        if (!texto(f, 1).empty()) r.push_back({texto(f, 0), texto(f, 1), texto(f, 2)});
    return r;
}

// A row stays visible when any of its three cells contains the trimmed text, ignoring case; an
// empty search shows all. If rows 2 and 5 match, row 2 becomes the selected one. If none match,
// the current row does not move and is left hidden, which Elegir() checks for.
void TFormLibreta::Filtrar(const QString& texto) {
    int primera = -1;
    for (int f = 0; f < TablaContactos->rowCount(); ++f) {
        bool ve = texto.trimmed().isEmpty();
        for (int c = 0; c < 3 && !ve; ++c)
            ve = TablaContactos->item(f, c) &&
                 TablaContactos->item(f, c)->text().contains(texto.trimmed(), Qt::CaseInsensitive);
        TablaContactos->setRowHidden(f, !ve);
        if (ve && primera < 0) primera = f;
    }
    if (primera >= 0) TablaContactos->selectRow(primera);
}

// Shared by the button, a double click and Enter in the search field. It does nothing without a
// visible current row, and an invalid address leaves the book open so that it can be corrected.
void TFormLibreta::Elegir() {
    const int f = TablaContactos->currentRow();
    if (f < 0 || TablaContactos->isRowHidden(f) || !TablaContactos->item(f, 1)) return;
    const QString d = TablaContactos->item(f, 1)->text().trimmed();
    if (!correo::DireccionValida(d.toStdString())) {
        MostrarAviso("La dirección «" + d.toStdString() + "» no es válida.");
        return;
    }
    // Set only on this path and before closing, so the caller finds the address after an accepted
    // result and an empty one if the book was just closed.
    elegida_ = d;
    accept();
}

void TFormLibreta::done(int r) {
    // What was typed into the book is kept whichever way it closes.
    std::string error;
    if (!correo::GuardarLibreta(Contactos(), error))
        MostrarAviso("No se puede guardar la libreta de direcciones - " + error);
    // Both accept() and reject() end up here. The base call is what closes the window, and it is
    // reached even when saving failed, so a write error cannot keep the book open.
    QDialog::done(r);
}

bool TFormLibreta::eventFilter(QObject* o, QEvent* e) {
    if (o == EditBuscar && e->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(e)->key();
        if (tecla == Qt::Key_Return || tecla == Qt::Key_Enter) {
            Elegir();
            // Returning true stops the key here; otherwise it would go on to the line edit and
            // then to the dialog's own handling of Enter.
            return true;
        }
        if (tecla == Qt::Key_Down || tecla == Qt::Key_Up) {
            int f = TablaContactos->currentRow();
            const int paso = tecla == Qt::Key_Down ? 1 : -1;
            // Steps over hidden rows. From row 0 with rows 1 and 2 hidden, Down tries 1, 2 and 3
            // and selects 3. With no current row f is -1, so Down begins at row 0 and Up finds
            // nothing. If no visible row lies that way, the selection stays put.
            for (int g = f + paso; g >= 0 && g < TablaContactos->rowCount(); g += paso)
                if (!TablaContactos->isRowHidden(g)) {
                    TablaContactos->selectRow(g);
                    break;
                }
            return true;
        }
    }
    return QDialog::eventFilter(o, e);
}

// ------------------------------------------------------------------ message

TFormCorreo::TFormCorreo(const QString& adjunto, const QString& asunto, QWidget* parent)
    : QDialog(parent), adjunto_(adjunto) {
    Casa(this, "FormCorreo", QStringLiteral("Enviar por correo"));
    resize(560, 420);
    EditPara = Editor(this, "EditPara");
    EditPara->setPlaceholderText(QStringLiteral("dirección, dirección…"));
    EditCc = Editor(this, "EditCc");
    EditAsunto = Editor(this, "EditAsunto");
    EditAsunto->setText(asunto);
    MemoCuerpo = new QPlainTextEdit(this);
    MemoCuerpo->setObjectName(QStringLiteral("MemoCuerpo"));
    // Tab moves on to the next control and is not inserted in the text, so the keyboard can leave
    // the body.
    MemoCuerpo->setTabChangesFocus(true);
    MemoCuerpo->setPlainText(QStringLiteral("Se adjunta %1.\n").arg(QFileInfo(adjunto).fileName()));
    LabelAdjunto = new QLabel(this);
    LabelAdjunto->setObjectName(QStringLiteral("LabelAdjunto"));
    LabelAdjunto->setTextFormat(Qt::PlainText);
    // The size is read once, when the window is built. The traditional format divides by 1024 and
    // the Spanish locale uses a decimal comma, so 1536 bytes are shown as 1,5 kB.
    const QFileInfo info(adjunto);
    LabelAdjunto->setText(QStringLiteral("%1 (%2)").arg(
        info.fileName(),
        QLocale(QLocale::Spanish, QLocale::Spain)
            .formattedDataSize(info.size(), 1, QLocale::DataSizeTraditionalFormat)));
    LabelAviso = new QLabel(this);
    LabelAviso->setObjectName(QStringLiteral("LabelAviso"));
    LabelAviso->setTextFormat(Qt::PlainText);
    LabelAviso->setWordWrap(true);
    QPalette rojo = LabelAviso->palette();
    rojo.setColor(QPalette::WindowText, QColor(190, 0, 0));
    LabelAviso->setPalette(rojo);
    SpeedButtonEnviar = Boton(this, "SpeedButtonEnviar", QStringLiteral("&Enviar"));
    SpeedButtonLibreta = Boton(this, "SpeedButtonLibreta", QStringLiteral("&Libreta…"));
    SpeedButtonAjustes = Boton(this, "SpeedButtonAjustes", QStringLiteral("A&justes…"));
    SpeedButtonCancelar = Boton(this, "SpeedButtonCancelar", QStringLiteral("Cancela&r"));

    auto* formulario = new QFormLayout;
    auto fila = [&](const QString& texto, QWidget* w) {
        auto* l = new QLabel(texto, this);
        l->setBuddy(w);
        formulario->addRow(l, w);
    };
    fila(QStringLiteral("&Para"), EditPara);
    fila(QStringLiteral("C&c"), EditCc);
    fila(QStringLiteral("&Asunto"), EditAsunto);
    formulario->addRow(QStringLiteral("Adjunto"), LabelAdjunto);
    auto* botones = new QHBoxLayout;
    botones->addWidget(SpeedButtonLibreta);
    botones->addWidget(SpeedButtonAjustes);
    botones->addStretch();
    botones->addWidget(SpeedButtonEnviar);
    botones->addWidget(SpeedButtonCancelar);
    auto* capa = new QVBoxLayout(this);
    capa->addLayout(formulario);
    capa->addWidget(MemoCuerpo, 1);
    capa->addWidget(LabelAviso);
    capa->addLayout(botones);

    for (QLineEdit* e : {EditPara, EditCc})
        connect(e, &QLineEdit::textChanged, this, [this] { ActualizarEstado(); });
    connect(SpeedButtonEnviar, &QPushButton::clicked, this, [this] { SpeedButtonEnviarClick(); });
    connect(SpeedButtonLibreta, &QPushButton::clicked, this, [this] { SpeedButtonLibretaClick(); });
    connect(SpeedButtonAjustes, &QPushButton::clicked, this, [this] { SpeedButtonAjustesClick(); });
    connect(SpeedButtonCancelar, &QPushButton::clicked, this, &QDialog::reject);
    PedirClave = PedirClaveEnDialogo(this);
    ActualizarEstado();
    EditPara->setFocus();
}

// Decides the notice and the Send button together. Only the first problem is shown: a bad address
// in Para comes before one in Cc, and either comes before missing settings.
void TFormCorreo::ActualizarEstado() {
    QString aviso;
    const std::vector<std::string> para = correo::Direcciones(EditPara->text().toStdString());
    const std::vector<std::string> cc = correo::Direcciones(EditCc->text().toStdString());
    for (const auto& lista : {para, cc})
        for (const std::string& d : lista)
            if (aviso.isEmpty() && !correo::DireccionValida(d))
                aviso = QStringLiteral("La dirección «%1» no es válida.")
                            .arg(QString::fromStdString(d));
    // Asks the store each time, on every change of the recipients too, so settings saved a moment
    // ago count at once.
    const bool ajustes = correo::CargarAjustes().has_value();
    if (aviso.isEmpty() && !ajustes)
        aviso = QStringLiteral("Faltan los ajustes del correo: pulse Ajustes.");
    LabelAviso->setText(aviso);
    // An empty Para gives no notice but keeps the button off; addresses in Cc alone are not enough
    // to send.
    SpeedButtonEnviar->setEnabled(aviso.isEmpty() && !para.empty());
    // Being the default only while enabled, the button answers Enter in a one-line field just when
    // the message can be sent.
    SpeedButtonEnviar->setDefault(SpeedButtonEnviar->isEnabled());
}

void TFormCorreo::SpeedButtonLibretaClick() {
    TFormLibreta libreta(this);
    if (Mostrar(libreta) != QDialog::Accepted || libreta.Elegida().isEmpty()) return;
    QString para = EditPara->text().trimmed();
    // Adds a comma only if the text does not already end in a separator: "uno" becomes "uno, dos"
    // and "uno;" becomes "uno; dos". An empty field receives the chosen address alone. Setting the
    // text then refreshes the state through textChanged.
    if (!para.isEmpty() && !para.endsWith(QLatin1Char(',')) && !para.endsWith(QLatin1Char(';')))
        para += QLatin1Char(',');
    EditPara->setText(para.isEmpty() ? libreta.Elegida()
                                     : para + QLatin1Char(' ') + libreta.Elegida());
}

void TFormCorreo::SpeedButtonAjustesClick() {
    TFormAjustesCorreo ajustes(this);
    Mostrar(ajustes);
    // Needed because changing the settings alters no field of this window, so no signal would
    // refresh the notice or the button. The dialog's result does not matter, as the store is read
    // again.
    ActualizarEstado();
}

void TFormCorreo::SpeedButtonEnviarClick() {
    // The stored settings may have changed since the last edit, so the state is worked out again
    // before the button is trusted to say whether sending is possible.
    ActualizarEstado();
    if (!SpeedButtonEnviar->isEnabled()) return;
    const std::optional<correo::Ajustes> a = correo::CargarAjustes();
    if (!a) return;
    correo::Servidor s = a->servidor;
    const std::optional<std::string> clave = ClaveDe(s, PedirClave);
    // The user cancelled the password question; the message stays open as it was.
    if (!clave) return;
    s.clave = *clave;
    correo::Mensaje m;
    m.nombreRemitente = a->nombre;
    m.remitente = a->direccion;
    m.para = correo::Direcciones(EditPara->text().toStdString());
    m.cc = correo::Direcciones(EditCc->text().toStdString());
    m.asunto = EditAsunto->text().toStdString();
    m.cuerpo = MemoCuerpo->toPlainText().toStdString();
    m.adjunto = adjunto_.toStdString();
    // The worker gets copies of the server and the message, so it reads no widget. The result is
    // kept in the member, where it outlasts this call whether or not the mail went out.
    ultimo_ = SinBloquear(this, [s, m] { return correo::Enviar(s, m); });
    if (ultimo_.enviado) {
        MostrarAviso("Correo enviado a " + EditPara->text().trimmed().toStdString() + ".");
        accept();
        return;
    }
    // Without accept() the window remains open with the recipients and text in place, ready for
    // another attempt. The attachment is not deleted here, and its full path is given so the user
    // can find it.
    MostrarAviso("No se ha enviado el correo: " + ultimo_.aviso +
                 "\t\nEl informe sigue guardado en " +
                 QFileInfo(adjunto_).absoluteFilePath().toStdString() + ".");
}
