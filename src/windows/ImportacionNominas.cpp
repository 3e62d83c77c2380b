#include "windows/ImportacionNominas.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLabel>
#include <QProgressBar>
#include <QRadioButton>
#include <QShowEvent>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <cstdio>

#include "controls/mqBoton.h"
#include "controls/mqDBDateTimePicker.h"
#include "controls/mqDBEditLookupSrc.h"
#include "controls/mqDBGrid.h"
#include "data/ModuloDatos.h"
#include "dialogs/DialogoAviso.h"
#include "dialogs/VentanaProgreso.h"
#include "import/ComprobacionMes.h"
#include "import/EstadoLinea.h"
#include "platform/Seams.h"
#include "platform/text/Ansi.h"
#include "platform/text/Formato.h"
#include "platform/ui/Estilo.h"
#include "platform/ui/QtSeams.h"
#include "platform/ui/TextoQt.h"
#include "windows/AyudaImportacion.h"
#include "windows/ConfiguracionContable.h"
#include "windows/Correo.h"
#include "windows/ImportacionNominasPartes.h"
#include "windows/RejillasImportacion.h"
#include "windows/VistaInforme.h"

using platform::data::DateTime;
using platform::ui::AAnsi;
using platform::ui::DeAnsi;
using namespace ventana_importacion;

TFormImportacionNominas* FormImportacionNominas = nullptr;

namespace {

std::optional<DateTime> FechaDe(const TmqDBDateTimePicker* picker) {
    const QDate d = picker->Fecha();
    if (!d.isValid()) return std::nullopt;
    return DateTime::FromYmd(d.year(), d.month(), d.day());
}

QColor ColorDeAnsi(const QToolButton* b) {
    return b->palette().color(QPalette::ButtonText);
}

void PonerColorDeAnsi(QToolButton* b, const QColor& c) {
    QPalette p = b->palette();
    p.setColor(QPalette::ButtonText, c);
    b->setPalette(p);
}

std::string DiarioInexistente(const QString& codigo) {
    return "Compruebe que tiene configurados todos los datos: \t\nDiaro de traspaso, Mes de la "
           "nomina, y ruta del fichero.\t\nY en las pestañas Nominas y S.Social compruebe las "
           "fecha del Asiento.\t\nFalta:\t\n  - Diario de traspaso: no hay ningún diario con el "
           "código " +
           codigo.toStdString();
}

}  // namespace

TEleccionesImportacion TFormImportacionNominas::Elecciones() const {
    TEleccionesImportacion e;
    e.codigoDiario = mqDBEditLookupDiario->text().toStdString();
    e.idTipoDiario = IdTipoDiario;
    e.ruta = Ruta->text().toStdString();
    e.rutaFichero = RutaFichero;
    e.mes = ComboBoxMeses->currentText().toStdString();
    for (const Pagina& p : paginas_) ::FechaDe(e, p.conjunto) = FechaDe(p.fecha);
    return e;
}

class TFormImportacionNominas::Progreso : public TProgresoImportacion {
  public:
    explicit Progreso(TFormImportacionNominas& v) : v_(v) {}
    void Mostrar() override {
        TFormProgreso& p = Ventana();
        // Shown again for the next set of a run: its bar starts again from 0.
        if (p.isVisible())
            p.FormShow();
        else
            p.show();
        if (!conjunto_.isEmpty()) p.SetMensaje(conjunto_);
        p.raise();
        v_.update();
    }
    void Ocultar() override {
        conjunto_.clear();
        pendiente_.reset();
        if (!v_.progreso_) return;
        v_.progreso_->hide();
        v_.progreso_.reset();
        FormProgreso = nullptr;
    }
    void Mensaje(const std::string& utf8) override {
        QString t = QString::fromStdString(utf8);
        t.replace(QStringLiteral("\t\n"), QStringLiteral("\n"));
        if (!conjunto_.isEmpty())
            t = conjunto_ + (t.startsWith(QLatin1Char('\n')) ? t : QLatin1Char('\n') + t);
        else if (v_.progreso_ && v_.progreso_->ConBarra)
            // The reading: the record it is on, of how many.
            t = QStringLiteral("Registro %1 de %2\n")
                    .arg(Cifra(v_.progreso_->Posicion() + 1), Cifra(v_.progreso_->Maximo())) +
                t;
        pendiente_ = t;
        Volcar();
    }
    void ProcesarMensajes() override {
        Volcar();
        TProgresoImportacion::ProcesarMensajes();
    }
    void BarraVisible(bool visible) override {
        TFormProgreso& p = Ventana();
        p.ConBarra = visible;
        p.Barra->setVisible(visible);
        p.SetPosicion(0);
        // A wait shows only its message line, in a wider window; the reading's name and record
        // count want the width too.
        if (!visible)
            p.Dimensionar(400, 90);
        else if (conjunto_.isEmpty())
            p.Dimensionar(400, 123);
        else
            p.Dimensionar(260, 123);
    }
    void EmpiezaConjunto(const std::string& utf8) override {
        conjunto_ = QStringLiteral("Contabilizando ") + QString::fromStdString(utf8);
        pendiente_.reset();
        Ventana().SetMensaje(conjunto_);
    }
    void Maximo(int maximo) override { Ventana().SetMaximo(maximo); }
    void Avanzar() override { Ventana().Avanzar(); }
    void Espera(const std::string& utf8) override {
        Mensaje(utf8 + " Cierre esta ventana para dejar de esperar.");
    }

  private:
    static QString Cifra(int n) { return estilo::FormatFloat(QStringLiteral("#,##0"), n); }
    TFormProgreso& Ventana() {
        if (!v_.progreso_) {
            v_.progreso_ = std::make_unique<TFormProgreso>(&v_);
            v_.progreso_->AlCerrar = [this] { Detener(); };
            FormProgreso = v_.progreso_.get();
        }
        return *v_.progreso_;
    }
    // A line's message is shown at most once a screen refresh; one that waits for its turn is
    // shown by the next pass of the event pump, which every record and every wait makes.
    void Volcar() {
        if (!pendiente_ || (mostrado_.isValid() && mostrado_.elapsed() < kRefresco)) return;
        Ventana().SetMensaje(*pendiente_);
        pendiente_.reset();
        mostrado_.start();
    }
    static constexpr qint64 kRefresco = 15;  // ms
    TFormImportacionNominas& v_;
    QString conjunto_;  // the set being posted, shown above each line's message
    std::optional<QString> pendiente_;
    QElapsedTimer mostrado_;
};

TFormImportacionNominas::TFormImportacionNominas(QWidget* parent) : QDialog(parent) {
    Construir();
}

TFormImportacionNominas::~TFormImportacionNominas() {
    // The controls go after this body; none of their last signals paints the commands.
    estado_.AlCambiar = nullptr;
    estado_.AlQuedarObsoleta = nullptr;
    qApp->removeEventFilter(this);
    QLocale::setDefault(localePrevio_);
    for (TmqDBGrid* g : Grids()) g->SetDataSource(nullptr);
    progreso_.reset();
    if (FormProgreso && !progreso_) FormProgreso = nullptr;
}

void TFormImportacionNominas::SetDatos(TDatos* datos) {
    Datos = datos;
    progresoImportacion_ = std::make_unique<Progreso>(*this);
    proceso_ = std::make_unique<TProcesoImportacion>(*datos, *progresoImportacion_);
    mqDBEditLookupDiario->SetDataBase(&Datos->DBDestino);
    mqDBEditLookupDiario->SetSQL(
        {QStringLiteral("SELECT CODIGO_TDIA,"), QStringLiteral("NOMBRE_TDIA,"),
         QStringLiteral("IDTIPODIARIO_TDIA"), QStringLiteral("FROM TIPODIARIO")});
    mqDBEditLookupDiario->SetFormatoCampos(
        {QStringLiteral("CODIGO_TDIA@4@Código"), QStringLiteral("NOMBRE_TDIA@50@Nombre")});
    mqDBEditLookupDiario->AutoScan = false;
    mqDBEditLookupDiario->Funcionamiento_Grande = true;
    mqDBEditLookupDiario->Ventana_Scan_Grande = false;
    mqDBEditLookupDiario->SetSide(sbRight);
    mqDBEditLookupDiario->SetWidthButton(16);
    mqDBEditLookupDiario->SetEtiqueta(true);
    mqDBEditLookupDiario->SetEtiqueta1(LabelTipo);
    mqDBEditLookupDiario->setMaxLength(4);  // CODIGO_TDIA
    for (const Pagina& p : paginas_) p.grid->SetDataSource(&FuenteDe(*Datos, p.conjunto));
    for (TmqDBGrid* g : Grids()) g->SetDecimales(Datos->NumDecimales);
}

void TFormImportacionNominas::showEvent(QShowEvent* event) {
    QDialog::showEvent(event);
    if (!event->spontaneous() && !mostrada_) {
        mostrada_ = true;
        FormShow();
    }
}

void TFormImportacionNominas::FormShow() {
    // Filling the controls is not a change of the user's choices.
    estado_.Cargando(true);
    // The process reads the company's settings; the window shows them.
    proceso_->CargarConfiguracion();
    mqDBEditLookupDiario->clear();
    DBTextNombreDiario->clear();
    for (TmqDBDateTimePicker* p : Fechas()) p->Limpiar();
    ComboBoxMeses->setCurrentIndex(QDate::currentDate().month());
    PageControl->setCurrentWidget(TabSheetNominas);

    auto& e = Datos->qEmpresaOrigen;
    mqDBEditLookupDiario->setText(DeAnsi(e.FieldByName("NOMINA_CODDIARIO_EMP").AsString()));
    DBTextNombreDiario->setText(DeAnsi(e.FieldByName("NOMINA_NOMDIARIO_EMP").AsString()));
    Ruta->setText(DeAnsi(e.FieldByName("NOMINA_RUTAFICHERO_EMP").AsString()));

    for (const Pagina& p : paginas_) {
        DatosDe(*Datos, p.conjunto).Close();
        DatosDe(*Datos, p.conjunto).Open();
    }
    for (TmqDBGrid* g : Grids()) g->CargarColumnas();
    ResolverTipoDiario();
    codigoDiario_ = mqDBEditLookupDiario->text();
    for (int i = 0; i < 4; ++i) FechaCambiada(i);
    previstas_.reset();
    ActualizarPies();
    estado_.Cargando(false);
    Datos->Reposar();
    Timer1->start();
}

void TFormImportacionNominas::Timer1Timer() {
    Timer1->stop();
    CargarConfiguracion();
}

void TFormImportacionNominas::ResolverTipoDiario() {
    IdTipoDiario = proceso_->ResolverTipoDiario(AAnsi(mqDBEditLookupDiario->text()));
}

void TFormImportacionNominas::CargarConfiguracion() {
    if (estado_.Ocupado()) return;
    ComprobarDiario();
    const TAjustesNomina antes = proceso_->CargarConfiguracion();
    bool cambiados = false;
    auto recargar = [&] {
        ActivarPrevisualizar(true);
        // The preview was built with the settings it found: any of them changed, it is stale.
        cambiados = proceso_->CargarConfiguracion() != antes;
        if (cambiados) PrevisualizacionObsoleta();
    };
    {
        TFormConfiguracionContable ventana(this);
        FormConfiguracionContable = &ventana;
        ventana.Datos = Datos;
        try {
            ventana.exec();
        } catch (...) {
            FormConfiguracionContable = nullptr;
            recargar();
            throw;
        }
        FormConfiguracionContable = nullptr;
    }
    recargar();
    Reactivar();
    Datos->Reposar();
    if (cambiados) EnfocarSiguiente();
}

void TFormImportacionNominas::EnfocarSiguiente() {
    if (estado_.Ocupado()) return;
    if (QWidget* orden = OrdenQueParpadea()) orden->setFocus(Qt::OtherFocusReason);
}

QWidget* TFormImportacionNominas::OrdenQueParpadea() const {
    if (estado_.Parpadea(Orden::Confirmar) && SpeedButtonConfirmar->isEnabled())
        return SpeedButtonConfirmar;
    if (estado_.Parpadea(Orden::Previsualizar) && SpeedButtonSeleccion->isEnabled())
        return SpeedButtonSeleccion;
    return nullptr;
}

bool TFormImportacionNominas::ComprobarMes() {
    // A date left empty is reported by the checks of the preview.
    auto fecha = [](const TmqDBDateTimePicker* picker) -> std::optional<FechaDelMes> {
        const QDate d = picker->Fecha();
        if (!d.isValid()) return std::nullopt;
        return FechaDelMes{d.year(), d.month(), d.day()};
    };
    const std::string pregunta = PreguntaMesNoCoincide(ComboBoxMeses->currentText().toStdString(),
                                                       fecha(mqDBDateTimePickerHastaFecha),
                                                       fecha(mqDBDateTimePickerFechaSSocial));
    return pregunta.empty() || MostrarAviso(pregunta, true, BotonAviso::Cancelar);
}

void TFormImportacionNominas::SetCarpetaRejillas(const QString& carpeta) {
    for (TmqDBGrid* g : Grids()) g->CarpetaRejillas = carpeta;
}

void TFormImportacionNominas::GuardarDatosImportacion() {
    try {
        if (!Datos->IBTDestino.InTransaction()) Datos->IBTDestino.StartTransaction();
        auto& sql = Datos->SqlCabecera;
        sql.Close();
        sql.SetSql(
            "UPDATE EMPRESAS SET NOMINA_CODDIARIO_EMP = :NOMINA_CODDIARIO_EMP,\n"
            "  NOMINA_NOMDIARIO_EMP = :NOMINA_NOMDIARIO_EMP,\n"
            "  NOMINA_RUTAFICHERO_EMP = :NOMINA_RUTAFICHERO_EMP");
        sql.ParamByName("NOMINA_CODDIARIO_EMP").SetAsString(AAnsi(mqDBEditLookupDiario->text()));
        sql.ParamByName("NOMINA_NOMDIARIO_EMP").SetAsString(AAnsi(DBTextNombreDiario->text()));
        sql.ParamByName("NOMINA_RUTAFICHERO_EMP").SetAsString(AAnsi(Ruta->text()));
        sql.ExecQuery();
        if (Datos->IBTDestino.InTransaction()) Datos->IBTDestino.Commit();
    } catch (const std::exception& e) {
        MostrarAviso(std::string("Error al actualizar datos en la ficha empresa  - ") + e.what());
    }
}

void TFormImportacionNominas::ActivarPrevisualizar(bool activo) {
    estado_.Previsualizar(activo);
}

void TFormImportacionNominas::ActivarConfirmar(bool activo) {
    estado_.Confirmar(activo);
    // The preview on the grids is no longer the one "Confirmar" would post.
    if (!activo) previstas_.reset();
}

void TFormImportacionNominas::ActivarAnular(bool activo) {
    estado_.Anular(activo);
}

void TFormImportacionNominas::PrevisualizacionObsoleta() {
    estado_.Obsoleta();
}

void TFormImportacionNominas::PintarOrdenes() {
    QToolButton* botones[] = {SpeedButtonSeleccionDatos, SpeedButtonSeleccion, SpeedButtonConfirmar,
                              SpeedButtonCerrar, SpeedButtonAnular};
    for (int i = 0; i < 5; ++i) botones[i]->setEnabled(estado_.Activa(static_cast<Orden>(i)));
    SpeedButtonInforme->setEnabled(hoja_.has_value() && !estado_.Ocupado());
    for (auto [orden, timer] : {std::pair{Orden::Previsualizar, TimerSeleccion},
                                std::pair{Orden::Confirmar, TimerConfirmacion}}) {
        if (!estado_.Parpadea(orden)) {
            timer->stop();
            // Still, it reads as what it does.
            QToolButton* b =
                orden == Orden::Confirmar ? SpeedButtonConfirmar : SpeedButtonSeleccion;
            PonerColorDeAnsi(b, Qt::black);
            if (orden == Orden::Confirmar) b->setText(QString::fromUtf8(kConfirmar));
        } else if (!timer->isActive()) {
            timer->start();
        }
    }
}

void TFormImportacionNominas::FechaCambiada(int indice) {
    const QDate fecha = paginas_[static_cast<size_t>(indice)].fecha->Fecha();
    if (fecha == fechas_[indice]) return;
    fechas_[indice] = fecha;
    PrevisualizacionObsoleta();
}

void TFormImportacionNominas::Ocupar(bool ocupado, QWidget* foco) {
    if (ocupado) {
        focoPrevio_ = focusWidget();
        // Held first: the focus leaving a control as it is disabled must not count as a choice.
        estado_.Ocupar();
        // The grids too: moving their rows would move the sets under the run.
        entradas_.clear();
        std::vector<QWidget*> entradas = {mqDBEditLookupDiario, ComboBoxMeses, Ruta,
                                          Ruta->Boton(),        PageControl,   mqBotonAyudaCtaAbono,
                                          mqBotonAyudaFicha};
        for (const Pagina& p : paginas_) entradas.push_back(p.fecha);
        for (QWidget* w : entradas)
            entradas_.emplace_back(w, !w->testAttribute(Qt::WA_ForceDisabled));
        for (auto& [w, activo] : entradas_) w->setEnabled(false);
        if (!avisosPropios_) {
            avisosPropios_ = true;
            avisosPrevios_ = InstalarReceptorAvisos([this](const std::string& m, bool cancelar) {
                ActualizarPies();
                if (avisosPrevios_) return avisosPrevios_(m, cancelar);
                std::fprintf(stderr, "Aviso: %s\n", m.c_str());
                return true;
            });
        }
        return;
    }
    Datos->Reposar();
    if (avisosPropios_) {
        avisosPropios_ = false;
        InstalarReceptorAvisos(std::move(avisosPrevios_));
        avisosPrevios_ = nullptr;
    }
    for (auto& [w, activo] : entradas_)
        if (w) w->setEnabled(activo);
    entradas_.clear();
    // The commands as the run decided them.
    estado_.Liberar();
    // Set straight away: passing through another control on the way could count as leaving it.
    // The command that blinks goes first: it is the next step.
    if (QWidget* orden = OrdenQueParpadea()) foco = orden;
    QWidget* destino = foco && foco->isEnabled() ? foco : focoPrevio_.data();
    if (destino && destino->isEnabled() && destino->isVisible())
        destino->setFocus(Qt::OtherFocusReason);
    focoPrevio_.clear();
}

void TFormImportacionNominas::DiarioDesconocido() {
    IdTipoDiario = 0;
    DBTextNombreDiario->clear();
    codigoDiario_ = mqDBEditLookupDiario->text();
}

bool TFormImportacionNominas::ComprobarDiario() {
    const QString texto = mqDBEditLookupDiario->text();
    if (texto != codigoDiario_) {
        // The painted commands take no focus, so the editor may not have been left.
        if (!texto.isEmpty()) {
            mqDBEditLookupDiario->CargarResultadoSinVentana(texto);
            if (mqDBEditLookupDiario->DataSetResultado().Active())
                mqDBEditLookupDiario->ConfirmarCambios();
        }
        if (mqDBEditLookupDiario->text() != codigoDiario_) {
            DiarioDesconocido();
            PrevisualizacionObsoleta();
        }
    }
    return mqDBEditLookupDiario->text().isEmpty() || IdTipoDiario != 0;
}

bool TFormImportacionNominas::TerminarEdicion() {
    // A date typed and not yet taken (Alt+letter leaves the focus in the picker) is taken now;
    // one that is no date has been refused with its message, and the command does not act.
    for (TmqDBDateTimePicker* p : Fechas())
        if (!p->ComprobarTexto()) return false;
    return true;
}

bool TFormImportacionNominas::ComoEnLaPrevisualizacion() const {
    if (!previstas_) return true;
    TEleccionesImportacion ahora = Elecciones();
    // The file's journal name is taken at the preview.
    ahora.rutaFichero = previstas_->rutaFichero;
    return ahora == *previstas_;
}

TFormImportacionNominas::DevolverTeclado::~DevolverTeclado() {
    v.Reactivar();
}

void TFormImportacionNominas::Reactivar() {
    // Only when the keyboard was left with no window, or with one already gone.
    const QWidget* activa = QApplication::activeWindow();
    if (isVisible() && !cerrando_ && (!activa || !activa->isVisible())) activateWindow();
}

void TFormImportacionNominas::SpeedButtonSeleccionDatosClick() {
    CargarConfiguracion();
}

void TFormImportacionNominas::SpeedButtonSeleccionClick() {
    if (estado_.Ocupado()) return;
    const DevolverTeclado devolver{*this};
    if (!TerminarEdicion()) return;
    const bool diario = ComprobarDiario();
    GuardarDatosImportacion();
    Datos->qEmpresaOrigen.Close();
    Datos->qEmpresaOrigen.Open();
    for (const Pagina& p : paginas_)
        PageControl->setTabEnabled(PageControl->indexOf(p.hoja),
                                   proceso_->Ajustes().De(p.conjunto).querido);
    ActivarPrevisualizar(true);
    ActivarConfirmar(false);
    if (!diario) {
        MostrarAviso(DiarioInexistente(mqDBEditLookupDiario->text()));
        return;
    }

    if (!ComprobarMes()) {
        ComboBoxMeses->setFocus(Qt::OtherFocusReason);
        return;
    }

    RutaFichero = NombreFicheroTraspaso(Ruta->text().toStdString());

    confirmado_ = false;
    Ocupar(true);
    bool leido = false;
    try {
        leido = static_cast<bool>(proceso_->Previsualizar(Elecciones()));
    } catch (...) {
        Ocupar(false);
        throw;
    }
    mqDBGridDiario->SetDataSource(&Datos->dsRxImportacionNominas);
    // Every grid from its first row, whichever page was shown while reading.
    for (const Pagina& p : paginas_) {
        LlenarRejilla(DatosDe(*Datos, p.conjunto), proceso_->Asientos(p.conjunto));
        p.grid->scrollToTop();
    }
    ActualizarPies();
    if (leido && proceso_->Estado() == EstadoLectura::Detenida) {
        MostrarAviso(
            "Lectura del fichero interrumpida: la previsualización está incompleta y no se puede "
            "confirmar. Pulse Previsualizar de nuevo.");
        Ocupar(false, SpeedButtonSeleccion);
        return;
    } else if (leido && proceso_->Estado() != EstadoLectura::Fallida) {
        // A reading that failed has reported why; what it left is not to be posted. Nor is
        // there anything to confirm when the journal already holds every entry.
        ActivarPrevisualizar(false);
        ActivarConfirmar(proceso_->QuedaPorContabilizar());
        ActivarAnular(proceso_->HayQueAnular());
        previstas_ = proceso_->Tomadas();
        hoja_ = OperacionHoja::Previsualizacion;
    }
    // The next step is at hand.
    Ocupar(false, SpeedButtonConfirmar);
}

void TFormImportacionNominas::SpeedButtonConfirmarClick() {
    if (estado_.Ocupado()) return;
    const DevolverTeclado devolver{*this};
    // A date typed and taken only now, or a journal code, may put the preview out of date.
    const bool podia = SpeedButtonConfirmar->isEnabled();
    if (!TerminarEdicion()) return;
    if (!ComprobarDiario()) {
        MostrarAviso(DiarioInexistente(mqDBEditLookupDiario->text()));
        return;
    }
    // Whatever changed since the preview, through a control or not, needs a new one.
    if (podia && (!ComoEnLaPrevisualizacion() || !SpeedButtonConfirmar->isEnabled())) {
        PrevisualizacionObsoleta();
        MostrarAviso(
            "Los datos elegidos han cambiado desde la previsualización: Previsualice de nuevo.");
        return;
    }
    if (!SpeedButtonConfirmar->isEnabled()) return;
    Ocupar(true);
    confirmado_ = true;
    try {
        proceso_->Confirmar(Elecciones());
    } catch (...) {
        progresoImportacion_->Ocultar();
        Ocupar(false);
        throw;
    }
    // A stopped, cancelled or partly failed run is completed by confirming again.
    const bool queda = proceso_->QuedaPorContabilizar();
    ActivarConfirmar(queda);
    ActivarAnular(proceso_->HayQueAnular());
    ActualizarPies();
    for (TmqDBGrid* g : Grids()) g->viewport()->update();
    Datos->RxImportacionNominas.EnableControls();
    progresoImportacion_->Ocultar();
    hoja_ = OperacionHoja::Contabilizacion;
    // A stopped or partly failed run is completed with "Confirmar", as its notice says.
    Ocupar(false, queda ? SpeedButtonConfirmar : SpeedButtonCerrar);
    SpeedButtonInformeClick();
}

std::optional<std::optional<DateTime>> TFormImportacionNominas::PedirFechaAnulacion() {
    QDialog dialogo(this);
    dialogo.setObjectName(QStringLiteral("DialogoFechaAnulacion"));
    dialogo.setWindowTitle(QStringLiteral("Fecha de la anulación"));
    auto* capa = new QVBoxLayout(&dialogo);
    auto* cadaUno = new QRadioButton(QStringLiteral("Con la &fecha de cada asiento"), &dialogo);
    cadaUno->setObjectName(QStringLiteral("RadioFechaDeCadaAsiento"));
    auto* otra = new QRadioButton(QStringLiteral("Con &otra fecha:"), &dialogo);
    otra->setObjectName(QStringLiteral("RadioOtraFecha"));
    auto* fecha = new QDateEdit(QDate::currentDate(), &dialogo);
    fecha->setObjectName(QStringLiteral("FechaAnulacion"));
    fecha->setCalendarPopup(true);
    fecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    fecha->setEnabled(false);
    cadaUno->setChecked(true);
    connect(otra, &QRadioButton::toggled, fecha, &QDateEdit::setEnabled);
    auto* botones = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialogo);
    connect(botones, &QDialogButtonBox::accepted, &dialogo, &QDialog::accept);
    connect(botones, &QDialogButtonBox::rejected, &dialogo, &QDialog::reject);
    capa->addWidget(new QLabel(
        QStringLiteral("Cada asiento de esta importación recibirá un contraasiento."), &dialogo));
    capa->addWidget(cadaUno);
    capa->addWidget(otra);
    capa->addWidget(fecha);
    capa->addWidget(botones);
    if (dialogo.exec() != QDialog::Accepted) return std::nullopt;
    if (!otra->isChecked()) return std::optional<DateTime>();
    const QDate d = fecha->date();
    return std::optional<DateTime>(DateTime::FromYmd(d.year(), d.month(), d.day()));
}

void TFormImportacionNominas::SpeedButtonAnularClick() {
    if (estado_.Ocupado() || !SpeedButtonAnular->isEnabled()) return;
    const DevolverTeclado devolver{*this};
    if (!TerminarEdicion()) return;
    if (!ComprobarDiario()) {
        MostrarAviso(DiarioInexistente(mqDBEditLookupDiario->text()));
        return;
    }
    // The import of the preview: its journal type and payroll.
    TEleccionesImportacion elecciones = previstas_ ? *previstas_ : Elecciones();
    Ocupar(true);
    try {
        // The date is asked once the user has seen what is to be taken back and accepted it.
        proceso_->Anular(elecciones, [this] { return PedirFechaAnulacion(); });
    } catch (...) {
        progresoImportacion_->Ocultar();
        Ocupar(false);
        throw;
    }
    ActivarConfirmar(proceso_->QuedaPorContabilizar());
    ActivarAnular(proceso_->HayQueAnular());
    if (proceso_->QuedaPorContabilizar()) previstas_ = proceso_->Tomadas();
    ActualizarPies();
    for (TmqDBGrid* g : Grids()) g->viewport()->update();
    progresoImportacion_->Ocultar();
    const bool anulado = AnulacionConHoja(*proceso_);
    if (anulado) {
        hoja_ = OperacionHoja::Anulacion;
        anulada_ = elecciones;
    }
    Ocupar(false, SpeedButtonCerrar);
    if (anulado) SpeedButtonInformeClick();
}

void TFormImportacionNominas::SpeedButtonInformeClick() {
    if (estado_.Ocupado() || !hoja_) return;
    hoja::HojaControl h;
    try {
        h = ReunirHojaControl(*proceso_, *hoja_,
                              *hoja_ == OperacionHoja::Anulacion ? &*anulada_ : nullptr);
    } catch (const std::exception& e) {
        MostrarAviso(std::string("No se puede preparar la hoja de control - ") + e.what());
        return;
    }
    if (vistaInforme_) vistaInforme_->close();
    auto* vista = new TFormVistaInforme(
        DocumentoTexto{hoja::Titulo(h), hoja::Encabezado(h), hoja::Lineas(h), false}, hoja::Csv(h),
        QStringLiteral("control-nominas-%1").arg(QDate::currentDate().toString("yyyyMMdd")), this);
    vista->setAttribute(Qt::WA_DeleteOnClose);
    vista->AbrirCorreo = [vista](const QString& pdf, const QString& asunto) {
        TFormCorreo correo(pdf, asunto, vista);
        correo.exec();
    };
    vistaInforme_ = vista;
    vista->show();
}

void TFormImportacionNominas::SpeedButtonCerrarClick() {
    if (estado_.Ocupado()) return;
    TerminarEdicion();
    ComprobarDiario();
    for (const Pagina& p : paginas_) DatosDe(*Datos, p.conjunto).Close();
    Datos->SqlDiario.Close();
    GuardarDatosImportacion();
    for (TmqDBGrid* g : Grids()) g->SalvarColumnas();
    TimerSeleccion->stop();
    cerrando_ = true;
    done(QDialog::Accepted);
}

void TFormImportacionNominas::closeEvent(QCloseEvent* event) {
    if (cerrando_) {
        QDialog::closeEvent(event);
        return;
    }
    // The frame shows no close button; where the window manager adds one anyway, or Alt+F4,
    // it does what "Cerrar" does, when "Cerrar" could be pressed.
    event->ignore();
    if (!estado_.Ocupado() && SpeedButtonCerrar->isEnabled()) SpeedButtonCerrarClick();
}

void TFormImportacionNominas::reject() {
    // Escape never closes the window; during a run it stops it, as closing the progress
    // window does.
    if (estado_.Ocupado()) progresoImportacion_->Detener();
    if (cerrando_) QDialog::reject();
}

void TFormImportacionNominas::mqDBEditLookupDiarioConfirmarCambios() {
    auto& r = mqDBEditLookupDiario->DataSetResultado();
    const QString anterior = codigoDiario_;
    const int32_t idAnterior = IdTipoDiario;
    if (r.Active() && !r.IsEmpty()) {
        IdTipoDiario = r.FieldByName("IDTIPODIARIO_TDIA").AsInteger();
        DBTextNombreDiario->setText(DeAnsi(r.FieldByName("NOMBRE_TDIA").AsString()));
        codigoDiario_ = mqDBEditLookupDiario->text();
    }
    // The same journal type again (checked as a run disables the editor, or passed through with
    // Tab) leaves the preview as it was.
    if (!estado_.Ocupado()) Datos->Reposar();
    if (codigoDiario_ == anterior && IdTipoDiario == idAnterior && IdTipoDiario != 0) return;
    PrevisualizacionObsoleta();
}

void TFormImportacionNominas::mqDBEditLookupDiarioExit(QObject* Sender) {
    if (estado_.Ocupado()) return;
    // A code that named a journal type was accepted on the way out; any other names none.
    if (Sender == mqDBEditLookupDiario &&
        (mqDBEditLookupDiario->text() != codigoDiario_ || IdTipoDiario == 0))
        DiarioDesconocido();
    // Passing through a field without changing it leaves the preview to be confirmed.
    if (previstas_ && ComoEnLaPrevisualizacion()) return;
    ActivarPrevisualizar(true);
    ActivarConfirmar(false);
}

void TFormImportacionNominas::RutaAfterDialog() {
    if (estado_.Ocupado()) return;
    ActivarPrevisualizar(true);
    ActivarConfirmar(false);
}

bool TFormImportacionNominas::eventFilter(QObject* watched, QEvent* event) {
    if (watched == PanelSuperior && event->type() == QEvent::Resize) {
        ColocarOrdenes();
    } else if (watched == Ruta && event->type() == QEvent::FocusOut) {
        mqDBEditLookupDiarioExit(Ruta);
    } else if (event->type() == QEvent::KeyPress) {
        const int tecla = static_cast<QKeyEvent*>(event)->key();
        auto* w = qobject_cast<QWidget*>(watched);
        if (tecla == Qt::Key_Escape && estado_.Ocupado() && w &&
            (w->window() == this || (progreso_ && w->window() == progreso_.get()))) {
            // Escape stops a reading or a posting, wherever the keyboard is in its windows.
            progresoImportacion_->Detener();
            return true;
        }
        // Ctrl+Tab and Ctrl+Shift+Tab (or Ctrl+PgDn, Ctrl+PgUp) change page from wherever the
        // keyboard is in the window, grids included.
        const auto mods = static_cast<QKeyEvent*>(event)->modifiers() &
                          (Qt::ControlModifier | Qt::ShiftModifier | Qt::AltModifier);
        const bool pagina =
            (mods == Qt::ControlModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier)) &&
            (tecla == Qt::Key_Tab || tecla == Qt::Key_Backtab || tecla == Qt::Key_PageDown ||
             tecla == Qt::Key_PageUp);
        if (pagina && w && w->window() == this) {
            const bool atras = tecla == Qt::Key_Backtab || tecla == Qt::Key_PageUp ||
                               (tecla == Qt::Key_Tab && (mods & Qt::ShiftModifier));
            CambiarPagina(atras ? -1 : 1);
            return true;
        }
        // Enter on a command that has the focus presses it, as Space does.
        if ((tecla == Qt::Key_Return || tecla == Qt::Key_Enter) &&
            (watched == SpeedButtonSeleccionDatos || watched == SpeedButtonSeleccion ||
             watched == SpeedButtonConfirmar || watched == SpeedButtonCerrar ||
             watched == SpeedButtonAnular || watched == Ruta->Boton())) {
            static_cast<QToolButton*>(watched)->click();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

void TFormImportacionNominas::TimerSeleccionTimer() {
    PonerColorDeAnsi(SpeedButtonSeleccion, ColorDeAnsi(SpeedButtonSeleccion) == QColor(Qt::red)
                                               ? QColor(Qt::black)
                                               : QColor(Qt::red));
}

void TFormImportacionNominas::TimerConfirmacionTimer() {
    if (ColorDeAnsi(SpeedButtonConfirmar) == QColor(Qt::red)) {
        PonerColorDeAnsi(SpeedButtonConfirmar, Qt::black);
        SpeedButtonConfirmar->setText(QString::fromUtf8(kImportacion));
    } else {
        PonerColorDeAnsi(SpeedButtonConfirmar, Qt::red);
        SpeedButtonConfirmar->setText(QString::fromUtf8(kConfirmar));
    }
}

void TFormImportacionNominas::PageControlChange() {
    for (const Pagina& p : paginas_) {
        if (p.hoja != PageControl->currentWidget()) continue;
        TmqRxMemoryData& set = DatosDe(*Datos, p.conjunto);
        if (set.Active()) set.First();
        p.grid->SetDataSource(&FuenteDe(*Datos, p.conjunto));
        while (set.ControlsDisabled()) set.EnableControls();
    }
}

void TFormImportacionNominas::mqBotonAyudaCtaAbonoClick() {
    // Its modal run would hold a reading or a posting until closed.
    if (estado_.Ocupado()) return;
    const DevolverTeclado devolver{*this};
    MostrarAyudaImportacion(this);
}
