// The accounting export dialog over a real database: folder picker, the run and its messages.
#include <gtest/gtest.h>

#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "sales/ui/ExportacionContable.h"
#include "testsupport/TestDatabase.h"
#include "base/Reloj.h"

using namespace Qt::StringLiterals;

// Readable failures.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace {

// GoogleTest builds a new fixture object for each test, so a test starts with its own database,
// scripted dialogs and temporary folder. SetUp leaves one company, whose starting path is that
// folder, and customer 15, whom factura bills.
class VentanaExportacion : public ::testing::Test {
protected:
    void SetUp() override
    {
        exec(u"INSERT INTO EMPRESAS (CODIGO, RAZONSOCIAL) VALUES (1, 'Principal')"_s);
        empresa.EmpresaCodigo = 1;
        empresa.EmpresaClientesEmpresa = 1;
        empresa.EmpresaExportNivelDesglose = 8;
        // Given without a trailing slash: the dialog adds it, as the check on ruta shows.
        empresa.RDPRutaInicialGestor = dir.path();
        sesion.EstableceEmpresa(empresa);
        exec(u"INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, RAZONSOCIAL) VALUES (1, 15, 'Naranjas', 'Naranjas SL')"_s);
    }
    void exec(const QString& sql) { testsupport::exec(database.connection(), sql); }
    // Number, date, customer and amount are fixed and just the series varies, so calls within a
    // test pass different series.
    void factura(const char* serie)
    {
        exec(u"INSERT INTO FACTURAS (EMPRESA, ANO, SERIE, NUMERO, FECHA, CLICODIGO, SUBTOTAL, TOTAL) VALUES (1, 2024, '%1', 1, "
             "'2024-03-05 10:00:00', 15, 10, 10)"_s.arg(QString::fromLatin1(serie)));
    }

    testsupport::TestDatabase database;
    // Built from the connection of database, which therefore has to be declared before it.
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa empresa;
    ScriptedDialogs dialogs;
    QTemporaryDir dir;
};

TEST_F(VentanaExportacion, EligeCarpetaExportaYCierra)
{
    factura("A");
    sales::TfrmFacturasContasol d(sesion, 2024);
    EXPECT_EQ(d.windowTitle(), u"Exportación a Contasol"_s);
    // The default range is the current year, even though the dialog is opened for 2024.
    EXPECT_EQ(d.fechaDesde->date(), QDate(reloj::hoy().year(), 1, 1));
    EXPECT_EQ(d.fechaHasta->date(), QDate(reloj::hoy().year(), 12, 31));
    EXPECT_EQ(d.formato->count(), 1);
    EXPECT_EQ(d.formato->currentText(), u"OpenOffice.org Calc (ficheros ODS)"_s);
    EXPECT_EQ(d.ruta->text(), dir.path() + u"/"_s);

    QDir(dir.path()).mkdir(u"destino"_s);
    // Queued before the click, because the click does not return until the picker has been
    // answered.
    dialogs.files.push_back(dir.path() + u"/destino"_s);
    QTest::mouseClick(d.elegirRuta, Qt::LeftButton);
    EXPECT_EQ(d.ruta->text(), dir.path() + u"/destino/"_s);

    // The invoice is dated 5 March 2024, so the default range would miss it in any other year.
    d.fechaDesde->setDate(QDate(2024, 1, 1));
    d.fechaHasta->setDate(QDate(2024, 12, 31));
    QTest::mouseClick(d.comenzar, Qt::LeftButton);
    EXPECT_EQ(dialogs.texts(), QStringList{u"Las facturas han sido guardadas en formato Contasol correctamente."_s});
    EXPECT_EQ(d.result(), QDialog::Accepted);
    for (const char* f : {"CLI.ods", "FAC.ods", "LFA.ods"})
        EXPECT_TRUE(QFileInfo::exists(dir.path() + u"/destino/"_s + QString::fromLatin1(f))) << f;
}

TEST_F(VentanaExportacion, ErrorSeMuestraYElDialogoSigueAbierto)
{
    // Four series, one more than the format takes.
    for (const char* s : {"A", "B", "R", "X"}) factura(s);
    sales::TfrmFacturasContasol d(sesion, 2024);
    d.fechaDesde->setDate(QDate(2024, 1, 1));
    d.fechaHasta->setDate(QDate(2024, 12, 31));
    d.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&d));
    // Called directly rather than through the button, to get at its return value.
    EXPECT_FALSE(d.Comenzar());
    EXPECT_EQ(dialogs.texts(), QStringList{u"Ha ocurrido un error exportando las facturas:\n\n"
                                           "No se pueden exportar las facturas porque Contasol soporta un máximo de tres series."_s});
    EXPECT_TRUE(d.isVisible());
    EXPECT_EQ(d.result(), QDialog::Rejected);
    // The refusal comes after CLI.ods is written and before FAC.ods is.
    EXPECT_TRUE(QFileInfo::exists(dir.path() + u"/CLI.ods"_s));
    EXPECT_FALSE(QFileInfo::exists(dir.path() + u"/FAC.ods"_s));

    // An empty folder is refused at once, and nothing is written where the program runs.
    dialogs.shown.clear();
    // Left by the failed run above; the check for its absence below would mean nothing if it
    // stayed.
    QFile::remove(dir.path() + u"/CLI.ods"_s);
    d.ruta->clear();
    EXPECT_FALSE(d.Comenzar());
    EXPECT_EQ(dialogs.texts(), QStringList{u"Indique la carpeta donde guardar los ficheros de Contasol."_s});
    EXPECT_TRUE(d.isVisible());
    EXPECT_FALSE(QFileInfo::exists(dir.path() + u"/CLI.ods"_s));
    EXPECT_FALSE(QFileInfo::exists(u"CLI.ods"_s));

    // A fixed path for the picture, since the temporary folder changes its name between runs.
    // Nothing is exported after this.
    d.ruta->setText(u"/srv/contabilidad/contasol/"_s);
    d.fechaDesde->setDate(QDate(2024, 1, 1));
    // Lets the event loop paint the new values before the window is grabbed.
    QTest::qWait(50);
    const QImage shot = d.grab().toImage();
    // The picture in the source tree is replaced when the variable is set, even to an empty value;
    // an ordinary run writes to the temporary directory.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/exportacion-contable.png")
                            : QDir::temp().filePath(u"exportacion-contable.png"_s);
    // Saving an image does not create missing folders.
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
}

} // namespace
