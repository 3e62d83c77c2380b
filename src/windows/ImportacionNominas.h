#pragma once

#include <QDate>
#include <QDialog>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "controls/FilenameEdit.h"
#include "import/ProcesoImportacion.h"
#include "platform/Avisos.h"
#include "report/ReunirHojaControl.h"
#include "windows/EstadoOrdenes.h"
#include "windows/VistaInforme.h"

class QComboBox;
class QFrame;
class QGroupBox;
class QLabel;
class QTabWidget;
class QTimer;
class QToolButton;
class TDatos;
class TFormProgreso;
class TmqBoton;
class TmqDBDateTimePicker;
class TmqDBEditLookup;
class TmqDBGrid;
class TmqRxMemoryData;
struct TmqCeldaRejilla;

// The payroll import window: the user picks journal type, month, file and dates, previews the
// four entry sets in their grids and posts them.
class TFormImportacionNominas : public QDialog {
    Q_OBJECT
  public:
    explicit TFormImportacionNominas(QWidget* parent = nullptr);
    ~TFormImportacionNominas() override;

    // Hands the window its data module; done by the creator before showing it.
    void SetDatos(TDatos* datos);
    TDatos* Datos = nullptr;
    TProcesoImportacion& Proceso() { return *proceso_; }

    int32_t IdTipoDiario = 0;
    // The data file's name without folder; empty when the file does not exist.
    std::string RutaFichero;

    QFrame* Panel4;
    QLabel* fcLabelTitulo;
    TmqBoton* mqBotonAyudaFicha;
    QFrame* PanelSuperior;
    QLabel* Image2;
    QGroupBox* GroupBox1;
    QLabel* LabelTipo;
    TmqDBEditLookup* mqDBEditLookupDiario;
    QLabel* DBTextNombreDiario;
    QLabel* Label3;
    QComboBox* ComboBoxMeses;
    QLabel* Label1;
    TFilenameEdit* Ruta;
    TmqBoton* mqBotonAyudaCtaAbono;
    QToolButton* SpeedButtonSeleccionDatos;
    QToolButton* SpeedButtonSeleccion;
    QToolButton* SpeedButtonConfirmar;
    QToolButton* SpeedButtonAnular;
    QToolButton* SpeedButtonInforme;
    QToolButton* SpeedButtonCerrar;
    QFrame* PanelInferior;
    QTabWidget* PageControl;
    QWidget* TabSheetNominas;
    QWidget* TabSheetSSocial;
    QWidget* TabSheetPagoNominas;
    QWidget* TabSheetPagoSS;
    TmqDBDateTimePicker* mqDBDateTimePickerHastaFecha;
    TmqDBDateTimePicker* mqDBDateTimePickerFechaSSocial;
    TmqDBDateTimePicker* mqDBDateTimePickerPagoNomina;
    TmqDBDateTimePicker* mqDBDateTimePickerPagoSS;
    TmqDBGrid* mqDBGridDiario;
    TmqDBGrid* mqDBGridSSocial;
    TmqDBGrid* mqDBGridPagoNomina;
    TmqDBGrid* mqDBGridPagoSSocial;
    // Under each grid: what became of its lines, in words, and the legend of its colours.
    QLabel* LabelEstadoDiario;
    QLabel* LabelEstadoSSocial;
    QLabel* LabelEstadoPagoNomina;
    QLabel* LabelEstadoPagoSSocial;
    QTimer* TimerSeleccion;
    QTimer* TimerConfirmacion;
    QTimer* Timer1;

    void FormShow();
    void Timer1Timer();
    void SpeedButtonSeleccionDatosClick();
    void SpeedButtonSeleccionClick();
    void SpeedButtonConfirmarClick();
    void SpeedButtonAnularClick();
    // The control sheet of the last preview, posting or take-back, in its preview window.
    void SpeedButtonInformeClick();
    TFormVistaInforme* VistaInforme() const { return vistaInforme_; }
    void SpeedButtonCerrarClick();
    void mqDBEditLookupDiarioConfirmarCambios();
    // Sender: the journal editor or Ruta, whichever the focus left.
    void mqDBEditLookupDiarioExit(QObject* Sender = nullptr);
    void RutaAfterDialog();
    void TimerSeleccionTimer();
    void TimerConfirmacionTimer();
    void PageControlChange();
    void mqDBGridDiarioCalcCellColors(TmqDBGrid& grid, const TmqCeldaRejilla& celda, QFont& fuente,
                                      QColor& texto, QColor& fondo);
    void mqBotonAyudaCtaAbonoClick();
    void mqBotonAyudaFichaClick() {}

    void ActivarPrevisualizar(bool activo);
    void ActivarConfirmar(bool activo);
    void CargarConfiguracion();
    void GuardarDatosImportacion();
    void ResolverTipoDiario();

    // One tab per entry set, in the sets' order: its page, date, grid and the line under it.
    struct Pagina {
        Conjunto conjunto;
        QWidget* hoja;
        TmqDBDateTimePicker* fecha;
        TmqDBGrid* grid;
        QLabel* estado;
    };
    const std::vector<Pagina>& Paginas() const { return paginas_; }
    std::vector<TmqDBGrid*> Grids() const;
    std::vector<TmqDBDateTimePicker*> Fechas() const;

    // True while a reading or a posting runs; the commands and the choices are held meanwhile.
    bool EnEjecucion() const { return estado_.Ocupado(); }

    // Folder of the grids' layout file ("Rejillas.ini"); empty: the program's folder.
    void SetCarpetaRejillas(const QString& carpeta);

  protected:
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void reject() override;
    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    class Progreso;
    friend class Progreso;

    // The controls, their links and the timers.
    void Construir();
    QWidget* CrearBandaTitulo(QWidget* marco);
    QWidget* CrearPanelSuperior(QWidget* marco);
    void CrearDatosFijos();
    void CrearOrdenes();
    // The commands placed by their captions' widths.
    void ColocarOrdenes();
    // The next (1) or previous (-1) page that can be shown.
    void CambiarPagina(int paso);
    QWidget* CrearPanelInferior(QWidget* marco);
    void ConectarElecciones();
    void CrearTemporizadores();
    QWidget* CrearPagina(const QString& titulo, const char* nombre, TmqDBDateTimePicker*& picker,
                         const char* nombrePicker, TmqDBGrid*& grid, const char* nombreGrid,
                         QLabel*& estado, const char* nombreEstado, const QString& tituloNombre);
    // The tab a grid is on.
    const Pagina* PaginaDe(const TmqDBGrid& grid) const;
    // The month chosen against the payroll date; false when the user cancels the reading.
    bool ComprobarMes();
    // The focus to the command the user is to press next, when it can be pressed.
    void EnfocarSiguiente();
    void PonerPie(TmqDBGrid& grid, const TTotales& totales);
    void ActivarAnular(bool activo);
    // The command that blinks, where the focus waits once a run is over; none when none blinks.
    QWidget* OrdenQueParpadea() const;
    // The date of the counter-entries: none for each entry's own; nothing when cancelled.
    std::optional<std::optional<platform::data::DateTime>> PedirFechaAnulacion();
    // The choices as the controls hold them now.
    TEleccionesImportacion Elecciones() const;
    // The entry set a grid shows.
    std::optional<Conjunto> ConjuntoDe(const TmqDBGrid& grid) const;
    void ActualizarPies();
    // Holds the commands and every choice while a run goes on, and gives them back as they were;
    // the focus goes back where it was, or to `foco`.
    void Ocupar(bool ocupado, QWidget* foco = nullptr);
    // A choice the preview depends on changed: "Confirmar" off, "Previsualizar" on.
    void PrevisualizacionObsoleta();
    // The commands as estado_ holds them.
    void PintarOrdenes();
    // The typed journal code, checked as when the editor is left. False when it names no
    // journal type (an empty editor is left to the checks of the preview).
    bool ComprobarDiario();
    void DiarioDesconocido();
    // What a date picker holds as typed becomes its date, as when it is left; false when a
    // text is no date (refused with its message).
    bool TerminarEdicion();
    void FechaCambiada(int indice);
    // The company row's posting settings, to tell whether the settings window changed them.
    bool ComoEnLaPrevisualizacion() const;
    // The keyboard back to this window once a window it opened has closed.
    void Reactivar();
    struct DevolverTeclado {
        TFormImportacionNominas& v;
        ~DevolverTeclado();
    };

    std::unique_ptr<Progreso> progresoImportacion_;
    std::unique_ptr<TProcesoImportacion> proceso_;
    std::unique_ptr<TFormProgreso> progreso_;
    TEstadoOrdenes estado_;
    bool cerrando_ = false;
    bool mostrada_ = false;
    bool confirmado_ = false;  // a confirm ran since the last reading
    // What the control sheet is of: the last preview, posting or take-back; none before.
    std::optional<OperacionHoja> hoja_;
    std::optional<TEleccionesImportacion> anulada_;  // the import the last take-back named
    QPointer<TFormVistaInforme> vistaInforme_;
    std::vector<std::pair<QPointer<QWidget>, bool>> entradas_;
    QPointer<QWidget> focoPrevio_;
    // The journal code IdTipoDiario and the name beside it belong to.
    QString codigoDiario_;
    std::vector<Pagina> paginas_;
    QDate fechas_[kConjuntos];
    // The choices of the preview on the grids, while "Confirmar" may post it.
    std::optional<TEleccionesImportacion> previstas_;
    // The receiver of notices outside a run: during one, each notice finds the lines under the
    // grids up to date.
    ReceptorAvisos avisosPrevios_;
    bool avisosPropios_ = false;
    // The locale in use before the window's: the module speaks Spanish whatever the machine's.
    QLocale localePrevio_;
};

// The import window being shown, if any.
extern TFormImportacionNominas* FormImportacionNominas;

// The window step of the module's call: shows the import window modally on the data module,
// creating a Qt application for the length of the call when the host has none.
