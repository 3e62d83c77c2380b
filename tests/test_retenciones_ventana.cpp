// The withholding report's window, offscreen: the same figures and checks as the command, on
// the company's connection, saved as PDF and CSV.
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QComboBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <filesystem>
#include <fstream>

#include "Demo.h"
#include "platform/db/Database.h"
#include "support/EntornoQt.h"
#include "support/Oficina.h"
#include "test_importacion_ayudas.h"
#include "windows/Retenciones.h"

using ::testing::HasSubstr;
using ::testing::StartsWith;

namespace {

// Binary mode keeps the bytes as they are on disk, which the comparison of the two CSV files
// depends on. A file that cannot be opened gives an empty string, not an error.
std::string LeerFichero(const std::string& ruta) {
    std::ifstream f(ruta, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// Runs the command as a child process and blocks until it ends, so its output files are complete
// when this returns. The result is the exit code, or -1 when the child did not exit normally, so
// comparing with 0 covers both kinds of failure.
int Nominas(std::vector<std::string> args) {
    const pid_t pid = oficina::Ejecutar(NOMINAS_BIN, "SYSDBA", "x", std::move(args), "/dev/null");
    int estado = 0;
    waitpid(pid, &estado, 0);
    return WIFEXITED(estado) ? WEXITSTATUS(estado) : -1;
}

TEST(VentanaRetenciones, ShowsTheCommandsFiguresAndChecksAndSavesThem) {
    BaseDePruebas carpeta("retenciones-ventana");
    const std::string base = carpeta.Carpeta() + "/demo.fdb";
    const std::string fichero = carpeta.Carpeta() + "/NOMINAS.DAT";
    CrearEmpresaDemo(base, fichero, 3);
    ASSERT_EQ(Nominas({"importar", "--base", base, "--fichero", fichero, "--diario", "NOM", "--mes",
                       "FEBRERO", "--fecha", "2026-02-28", "--confirmar"}),
              0);
    // The command writes its CSV before the window exists; it is the reference for the byte
    // comparison further down.
    const std::string csvComando = carpeta.Carpeta() + "/comando.csv";
    ASSERT_EQ(Nominas({"retenciones", "--base", base, "--ejercicio", "2026", "--periodo", "1T",
                       "--csv", csvComando}),
              0);

    platform::db::Database db;
    db.DatabaseName = base;
    db.Params = {"user_name=SYSDBA", "password=x"};
    db.Open();
    {
        // The inner block destroys the window before db.Close(), so the window does not outlive
        // the open connection it was given.
        TFormRetenciones w(db);
        EXPECT_FALSE(w.SpeedButtonGuardarPdf->isEnabled());
        // A month given as "1" appears in the combo box as "01", while the quarter "1T" keeps its
        // text.
        retenciones::Periodo p = *retenciones::LeerPeriodo(2026, "1");
        w.Elegir(p);
        EXPECT_EQ(w.ComboBoxPeriodo->currentText(), QStringLiteral("01"));
        w.Elegir(*retenciones::LeerPeriodo(2026, "1T"));
        EXPECT_EQ(w.ComboBoxPeriodo->currentText(), QStringLiteral("1T"));
        EXPECT_EQ(w.SpinBoxEjercicio->value(), 2026);
        QTest::mouseClick(w.SpeedButtonCalcular, Qt::LeftButton);
        // The report is read straight after the click, so the calculation has to finish inside the
        // button's handler.
        ASSERT_TRUE(w.Informe().has_value());
        EXPECT_EQ(w.LabelResultado->text(), QStringLiteral("Todas las comprobaciones se cumplen."));
        EXPECT_THAT(w.MemoInforme->toPlainText().toStdString(),
                    HasSubstr("Ejercicio 2026, periodo 1T: del 2026-01-01 al 2026-03-31"));
        ASSERT_TRUE(w.SpeedButtonGuardarCsv->isEnabled());
        const std::string csv = carpeta.Carpeta() + "/ventana.csv";
        ASSERT_TRUE(w.GuardarCsv(QString::fromStdString(csv)));
        EXPECT_EQ(LeerFichero(csv), LeerFichero(csvComando));
        const std::string pdf = carpeta.Carpeta() + "/ventana.pdf";
        ASSERT_TRUE(w.GuardarPdf(QString::fromStdString(pdf)));
        // For the PDF just the leading signature is compared, not the figures drawn in it.
        EXPECT_THAT(LeerFichero(pdf), StartsWith("%PDF-"));

        // A row without NIF written meanwhile by another user: the next calculation sees it.
        BaseDePruebas::EjecutarEn(
            base, {"INSERT INTO RETENCIONESIRPF (IDRETENCIONESIRPF_IRPF, TIPOX_IRPF, "
                   "SOPOR_REPER_IRPF, FECHARETENCION_IRPF, CLAVEPERCEPCION_IRPF, "
                   "BASERETENCION_IRPF, IMPORTERETENCION_IRPF, DINEROENESPECIE_IRPF, "
                   "TIPORETENCIONIRPF_IRPF, BASEEXENTA_IRPF) VALUES (9001, 0, 'S', "
                   "'2026-02-10', 'A', 100, 0, 'D', 'A', 0)"});
        // The inserted row is dated 2026-02-10, inside the quarter's range of 1 January to 31
        // March, and its column list names no NIF. The same window is used without reopening, so
        // the changed label shows that the second click read the database again.
        QTest::mouseClick(w.SpeedButtonCalcular, Qt::LeftButton);
        EXPECT_EQ(w.LabelResultado->text(), QStringLiteral("1 comprobación no se cumple."));
        EXPECT_THAT(w.MemoInforme->toPlainText().toStdString(),
                    HasSubstr("[NO CUMPLE] Filas sin NIF, clave o subclave"));
        EXPECT_THAT(w.MemoInforme->toPlainText().toStdString(), HasSubstr("fila 9001"));
        // The variable holds a prefix to which the file name is appended without a separator:
        // "/tmp/" gives "/tmp/retenciones.png".
        if (const char* ruta = std::getenv("NOMINAS_CAPTURA"))
            w.grab().save(QString::fromUtf8(ruta) + QStringLiteral("retenciones.png"));
    }
    db.Close();
}

}  // namespace
