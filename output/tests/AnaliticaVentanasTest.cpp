// The analytics windows on the demo company: figures shown after a refresh read off the
// window's thread, period choices, chart export and the openers of the main menu.
#include <gtest/gtest.h>

#include <QChartView>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QProcess>
#include <QRegularExpression>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include "core/ContextoSesion.h"
#include "core/DMEmpresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "output/DModAnalUsuario.h"
#include "output/UtilidadesInformes.h"
#include "output/ui/AnalVentanas.h"
#include "testsupport/EligeModelo.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"

#include <QChart>
#include <QScatterSeries>
#include "base/Reloj.h"

using namespace analitica;
using testsupport::exec;
using testsupport::scalar;

namespace {

// Google Test builds a fresh fixture for each TEST_F, so a test may rewrite trips, delete print
// models or add a company without touching the next one. The tests drive a window, wait for its
// refresh and then compare its texts and row counts with figures taken separately from the same
// database, by SQL or through the analytics data modules.
class AnaliticaVentanas : public ::testing::Test {
protected:
    // Runs after the members are built. The demo rows and the session's company 1 must both be in
    // place before a test creates a window from the session. The date is read once into hoy so
    // that the periods and the data modules that take it agree.
    void SetUp() override
    {
        testsupport::llenaDemo(db.connection());
        TAjustesEmpresa e;
        e.EmpresaCodigo = 1;
        e.EmpresaClientesEmpresa = 1;
        e.EmpresaNombre = QStringLiteral("Transportes Demo");
        e.EmpresaDecimalesMostrar = 2;
        session.EstableceEmpresa(e);
        hoy = reloj::hoy();
        // Both ends of a period are included: p1 covers 91 days ending today, p2 the 110 days
        // before it. They adjoin without sharing a day, so a trip or invoice falls in one of them
        // at most, and their different lengths exercise the rules that take the longer one.
        p1 = {hoy.addDays(-90), hoy};
        p2 = {hoy.addDays(-200), hoy.addDays(-91)};
    }

    // Refreshes and waits for the figures.
    static void RefrescaYEspera(TFrmAnalBase& w)
    {
        // The spy must exist before anything is started, or a signal could be missed. A refresh
        // already running is waited for first and its signal cleared, so that the count of 0 and
        // the last wait concern the refresh started here. The ASSERT macros leave this helper but
        // not the calling test, which goes on after a timeout with a failure recorded.
        QSignalSpy hecho(&w, &TFrmAnalBase::Refrescado);
        if (w.Refrescando()) ASSERT_TRUE(hecho.wait(60000));
        hecho.clear();
        w.Refresca();
        EXPECT_EQ(hecho.count(), 0) << "the refresh runs off the window's thread";
        ASSERT_TRUE(hecho.wait(60000));
    }

    // Expected text of an amount for a period, for SQL that has both :D and :H. The upper bound is
    // the day after the last one and the SQL compares with "<": for a period ending 31 March, :H
    // is 1 April, so a row stamped 31 March 18:00 still counts. SUM over no rows gives NULL, which
    // becomes a formatted zero.
    QString Euros(const QString& sql, const Periodo& p)
    {
        const QVariant v = scalar(db.connection(), sql, {{QStringLiteral("D"), p.desde}, {QStringLiteral("H"), p.hasta.addDays(1)}});
        return v.isValid() && !v.isNull() ? FormatoImporte(v.value<Currency>().toDouble(), 2) : FormatoImporte(0, 2);
    }

    testsupport::CasaTemporal casa;   // a new company's folders, on a server's database
    testsupport::TestDatabase db{testsupport::TestDatabase::Transportes};
    // Members are built in the order declared and destroyed in reverse. The session takes db's
    // connection, so it has to stay below db.
    TContextoSesion session{db.connection(), db.connection()};
    ScriptedDialogs dialogs;
    QDate hoy;
    Periodo p1, p2;
};

TEST_F(AnaliticaVentanas, DashboardShowsTheSumsOfThePeriods)
{
    TFrmAnalCuadro w(session);
    w.show();
    EXPECT_EQ(w.windowTitle(), QStringLiteral("Cuadro de mandos"));
    EXPECT_EQ(w.findChild<QLabel*>(QStringLiteral("lblEmpresa"))->text(), QStringLiteral("Empresa: Transportes Demo"));
    EXPECT_EQ(w.cbAno->currentText(), QString::number(hoy.year()));
    // Before any period is set, the choices stand at the current year and month. The month is
    // padded to two digits, so March is expected as "03".
    EXPECT_EQ(w.cbPeriodo->currentText(), QStringLiteral("%1").arg(hoy.month(), 2, 10, QChar(u'0')));
    w.EstablecePeriodos(p1, p2);
    RefrescaYEspera(w);

    const QString ventas = QStringLiteral("SELECT SUM(BASEIMPONIBLE) FROM FACTURAS WHERE EMPRESA = 1 AND FECHA >= :D AND FECHA < :H");
    // The second argument of TextoCabecera picks the figure under a heading: 0 is the period's own
    // value, 1 the signed difference from the comparison and 2 the rate of change, as the checks
    // here and in the later tests use them.
    EXPECT_EQ(w.TextoCabecera(QStringLiteral("Ventas totales"), 0), Euros(ventas, p1) + QStringLiteral(" €"));
    TDMAnalCuadro dm(db.connection(), 1, 1);
    const qint64 v1 = dm.SumaViajes(p1), v2 = dm.SumaViajes(p2);
    EXPECT_EQ(w.TextoCabecera(QStringLiteral("Transportes gestionados"), 0), FormatoEntero(v1));
    // ConSigno gets the formatted difference and the number itself: with 120 trips in p1 and 100
    // in p2 it receives the text of 20 and the value 20.
    EXPECT_EQ(w.TextoCabecera(QStringLiteral("Transportes gestionados"), 1), ConSigno(FormatoEntero(v1 - v2), v1 - v2));
    EXPECT_TRUE(w.TextoCabecera(QStringLiteral("Carga transportada"), 0).endsWith(QStringLiteral(" Kg.")));

    // This grid is expected to have one row per invoice of p1, not one per month, so its row count
    // is compared with a COUNT over the same half-open date range that Euros uses.
    const int facturas = scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM FACTURAS WHERE EMPRESA = 1 "
                                                                "AND FECHA >= :D AND FECHA < :H"),
                                {{QStringLiteral("D"), p1.desde}, {QStringLiteral("H"), p1.hasta.addDays(1)}}).toInt();
    EXPECT_EQ(w.FilasRejilla(QStringLiteral("Facturación mensual")), facturas);
    // The row count follows the longer period, with one row more than MesesEntre returns: results
    // of 3 and 6 would mean 7 rows.
    EXPECT_EQ(w.FilasRejilla(QStringLiteral("Margen sobre ventas")), std::max(MesesEntre(p1), MesesEntre(p2)) + 1);
    EXPECT_EQ(w.FilasRejilla(QStringLiteral("Margen por usuario")), dm.MargenUsuario(p1, p2).filasCount());
    EXPECT_FALSE(w.GraficaPanel(QStringLiteral("Margen por usuario"))->chart()->series().isEmpty());

    // The picture: the older months, which the demo company has invoiced.
    w.EstablecePeriodos(p2, Retrasa(p2, 3));
    RefrescaYEspera(w);
    w.resize(1280, 900);
    // Runs the event loop for a moment so the new size is laid out and painted before the window
    // is grabbed.
    QTest::qWait(100);
    const QImage shot = w.grab().toImage();
    // The picture in the source tree is replaced only when the variable is set, even to an empty
    // value; an ordinary run writes to the temporary folder. The folder is created below because
    // QImage::save does not make missing directories.
    const QString out = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                            ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/cuadro-de-mandos.png")
                            : QDir::temp().filePath(QStringLiteral("cuadro-de-mandos.png"));
    QDir().mkpath(QFileInfo(out).absolutePath());
    EXPECT_TRUE(shot.save(out));
}

TEST_F(AnaliticaVentanas, PeriodChoiceAndComparisonButtons)
{
    TFrmAnalCuadro w(session);
    // A non-editable combo ignores setCurrentText when no entry matches, so the year is added if
    // the list lacks it. The dates expected below then don't depend on the day the test runs.
    if (w.cbAno->findText(QStringLiteral("2024")) < 0) w.cbAno->addItem(QStringLiteral("2024"));
    w.cbAno->setCurrentText(QStringLiteral("2024"));
    w.cbPeriodo->setCurrentText(QStringLiteral("2T"));
    EXPECT_EQ(w.PeriodoActual(), (Periodo{QDate(2024, 4, 1), QDate(2024, 6, 30)}));
    // The comparison goes back twelve months from the current period: April to June 2024 becomes
    // April to June 2023.
    w.findChild<QPushButton*>(QStringLiteral("btnComparar12"))->click();
    EXPECT_EQ(w.PeriodoComparado(), (Periodo{QDate(2023, 4, 1), QDate(2023, 6, 30)}));
    w.cbPeriodo->setCurrentText(QStringLiteral("0A"));
    EXPECT_EQ(w.PeriodoActual(), (Periodo{QDate(2024, 1, 1), QDate(2024, 12, 31)}));

    // An end before its start becomes the start on refresh.
    w.EstablecePeriodos({QDate(2024, 5, 10), QDate(2024, 5, 1)}, p2);
    RefrescaYEspera(w);
    EXPECT_EQ(w.PeriodoActual(), (Periodo{QDate(2024, 5, 10), QDate(2024, 5, 10)}));
}

TEST_F(AnaliticaVentanas, ChartsAreSavedByExtension)
{
    TFrmAnalCuadro w(session);
    w.show();
    w.EstablecePeriodos(p1, p2);
    RefrescaYEspera(w);
    QChartView* vista = w.GraficaPanel(QStringLiteral("Facturación por país"));
    ASSERT_NE(vista, nullptr);
    QTemporaryDir dir;
    // One export: the file name, the format name GuardaGrafica must return and the first bytes
    // that the content must have. The upper-case .SVG checks that the extension is matched without
    // regard to case. In "\x89PNG" the hex escape ends after 89 because P is not a hex digit.
    struct Caso { QString nombre, formato; QByteArray magia; };
    const Caso casos[] = {
        {QStringLiteral("grafica.png"), QStringLiteral("PNG"), QByteArray("\x89PNG")},
        {QStringLiteral("grafica.SVG"), QStringLiteral("SVG"), QByteArray("<?xml")},
        {QStringLiteral("grafica.pdf"), QStringLiteral("PDF"), QByteArray("%PDF")},
    };
    for (const Caso& c : casos) {
        const QString f = dir.filePath(c.nombre);
        // The target already exists with other content, so the check on the first bytes also
        // proves that it was replaced. It is closed before saving so that its buffered text is
        // flushed and cannot land over the new content.
        QFile viejo(f);
        ASSERT_TRUE(viejo.open(QIODevice::WriteOnly));
        viejo.write("anterior");
        viejo.close();
        EXPECT_EQ(GuardaGrafica(vista, f), c.formato);
        QFile leido(f);
        ASSERT_TRUE(leido.open(QIODevice::ReadOnly));
        EXPECT_TRUE(leido.readAll().startsWith(c.magia)) << c.nombre.toStdString();
    }
    // An unsupported extension is reported by an empty format name instead of an exception or
    // another format.
    EXPECT_EQ(GuardaGrafica(vista, dir.filePath(QStringLiteral("informe.wmf"))), QString());
    EXPECT_FALSE(QFile::exists(dir.filePath(QStringLiteral("informe.wmf")))) << "another extension writes nothing";
    // The three files of the table are the whole content of the folder at this point, so a
    // leftover working file or the .wmf would change the count. The exports through the dialog
    // come later for that reason.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 3) << "no temporary file left behind";

    // The path is queued as the scripted answer to the file dialog, so it has to be there before
    // ExportaGrafica asks for it.
    dialogs.files.push_back(dir.filePath(QStringLiteral("desde-boton.png")));
    ExportaGrafica(dir.path(), vista);
    EXPECT_TRUE(QFile::exists(dir.filePath(QStringLiteral("desde-boton.png"))));
    EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("La gráfica ha sido guardada en formato PNG.")));

    // The folder "no-existe" is not created, so the save fails and the last message must be the
    // error. Only its beginning is compared, since what follows depends on the failure.
    dialogs.files.push_back(dir.filePath(QStringLiteral("no-existe/grafica.png")));
    ExportaGrafica(dir.path(), vista);
    ASSERT_FALSE(dialogs.texts().isEmpty());
    EXPECT_TRUE(dialogs.texts().last().startsWith(QStringLiteral("Ha ocurrido un problema exportando la gráfica:\r\n")));
}

TEST_F(AnaliticaVentanas, UserWindowWaitsForAUserThenShowsRates)
{
    TFrmAnalUsuario w(session);
    auto* usuario = w.findChild<QComboBox*>(QStringLiteral("dbcbUsuario"));
    ASSERT_NE(usuario, nullptr);
    w.EstablecePeriodos(p1, p2);
    QSignalSpy hecho(&w, &TFrmAnalBase::Refrescado);
    w.findChild<QPushButton*>(QStringLiteral("btnRefrescar"))->click();
    EXPECT_FALSE(w.Refrescando()) << "no user chosen: nothing happens";
    EXPECT_EQ(w.TextoCabecera(QStringLiteral("Morosidad"), 0), QStringLiteral("- %"));

    // Every trip of the comparison moved away: its share is 0 % and the rate "+∞ %".
    exec(db.connection(), QStringLiteral("UPDATE VIAJES SET USUARIO = 2, USUARIOCOMPARTIDO = NULL WHERE EMPRESA = 1"));
    // The order of the two updates matters. The first gives the company's trips to user 2 and
    // clears the shared user; this one returns to user 1 those loading from p1's first day on. As
    // p2 ends the day before, user 1 is left with no trips in the comparison.
    exec(db.connection(), QStringLiteral("UPDATE VIAJES SET USUARIO = 1 WHERE EMPRESA = 1 AND FECHAESTIMADACARGA >= :D"),
         {{QStringLiteral("D"), p1.desde}});
    // Marking one of user 1's trips as informed keeps the period's share above zero. ORDER BY
    // makes FIRST 1 a definite choice, the lowest code, instead of leaving it to the server.
    const QVariant uno = scalar(db.connection(), QStringLiteral(
        "SELECT FIRST 1 CODIGO FROM VIAJES WHERE EMPRESA = 1 AND USUARIO = 1 ORDER BY CODIGO"));
    exec(db.connection(), QStringLiteral("UPDATE VIAJES SET INFORMARCAMBIOSCLIENTE = 1 WHERE EMPRESA = 1 AND USUARIO = 1 AND CODIGO = :C"),
         {{QStringLiteral("C"), uno}});
    // The user is chosen by the code stored as item data, not by position or name. It comes after
    // the updates, so the refresh that follows reads the changed trips.
    usuario->setCurrentIndex(usuario->findData(1));
    RefrescaYEspera(w);
    TDMAnalUsuario dm(db.connection(), 1, 1, hoy);
    // The arguments are part and whole for the period, then part and whole for the comparison: 3
    // informed trips of 60 make 5 %. The comparison is 0 of 0, which must show as 0 % and not as
    // an invalid number.
    const auto t = MuestraPorcentajes(double(dm.CuentaViajes(p1, {false, false, true})), double(dm.CuentaViajes(p1, {})), 0, 0);
    EXPECT_EQ(w.TextoCabecera(QStringLiteral("Transportes informados"), 0), t.periodo);
    // Without this check the comparison above would also pass if the window and the data module
    // both missed the marked trip.
    EXPECT_NE(t.periodo, QStringLiteral("0,00 %"));
    EXPECT_EQ(w.TextoCabecera(QStringLiteral("Transportes informados"), 1), QStringLiteral("0,00 %"));
    EXPECT_EQ(w.TextoCabecera(QStringLiteral("Transportes informados"), 2), QStringLiteral("+∞ %"));
    EXPECT_EQ(w.FilasRejilla(QStringLiteral("Volumen de ventas")), std::max(MesesEntre(p1), MesesEntre(p2)) + 1);
    EXPECT_EQ(w.TablaPanel(QStringLiteral("Operaciones por clientes")).filasCount(), dm.ViajesCliente(p1, p2).filasCount());

    // Printing without a model of the kind prints nothing.
    exec(db.connection(), QStringLiteral("DELETE FROM INFORMESIMPRESION WHERE EMPRESA = 1 AND TIPO = 7"));
    EXPECT_FALSE(w.ImprimeInforme(outPDF, QDir::temp().filePath(QStringLiteral("analitica-usuario.pdf"))));
    // The window's "Imprimir" says why nothing was printed.
    auto* imprimir = w.findChild<QPushButton*>(QStringLiteral("btnImprimir"));
    ASSERT_NE(imprimir, nullptr);
    // Earlier dialogs are dropped, so the message read below comes from this click. The ASSERT on
    // the list comes before last(), which must not be called on an empty list.
    dialogs.shown.clear();
    imprimir->click();
    ASSERT_FALSE(dialogs.texts().isEmpty());
    EXPECT_TRUE(dialogs.texts().last().startsWith(QStringLiteral("No existe ningún modelo de informe para imprimir la analítica.")))
        << dialogs.texts().last().toStdString();
}

using testsupport::EligeModelo;

// Text of a PDF on one line. The "-" sends pdftotext's output to standard output and -layout keeps
// the cells of a table row side by side; each run of blanks and line breaks then becomes one
// space, so a row can be looked up as its values joined by single spaces. If the tool can't start,
// fails or takes over 60 seconds, the result is empty and the caller's searches fail.
QString TextoPdf(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-layout"), pdf, QStringLiteral("-")});
    if (!p.waitForFinished(60000) || p.exitCode() != 0) return {};
    return QString::fromUtf8(p.readAllStandardOutput()).replace(QRegularExpression(QStringLiteral("\\s+")), QStringLiteral(" "));
}

// A new company gets the cheque and the analytics models of kind 7; with both, "Imprimir" offers
// them, and the analytics one prints the window's rows by customer and their totals.
TEST_F(AnaliticaVentanas, UserWindowPrintsItsRowsWithTheNewCompanysAnalyticsModel)
{
    if (QStandardPaths::findExecutable(QStringLiteral("pdftotext")).isEmpty()) GTEST_SKIP() << "pdftotext (poppler-utils) is not installed";
    int nueva = 0;
    {
        // The record is created, given its name and then saved, in that order. Its code is kept in
        // a variable because dm ends with this block.
        TDMEmpresa dm(session);
        dm.NuevaEmpresa();
        nueva = dm.Codigo();
        dm.Empresa().setValue(QStringLiteral("RAZONSOCIAL"), QStringLiteral("Transportes Nuevos S.L."));
        dm.Guardar();
    }
    ASSERT_GT(nueva, 1);
    // The demo's trips printed with the new company's kind-7 models.
    exec(db.connection(), QStringLiteral("DELETE FROM INFORMESIMPRESION WHERE EMPRESA = 1 AND TIPO = 7"));
    // Company 1's own kind-7 models were deleted just before, so the copies are the whole choice
    // offered. Adding 5000 keeps their codes away from the company's models of other kinds: code 7
    // would become 5007.
    exec(db.connection(), QStringLiteral("INSERT INTO INFORMESIMPRESION (EMPRESA, CODIGO, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO, "
                                         "IMPRIMIRAGRUPADO, PORDEFECTO) SELECT 1, CODIGO + 5000, NOMBRE, RUTA, TIPO, COPIAS, DESACTIVADO, "
                                         "IMPRIMIRAGRUPADO, PORDEFECTO FROM INFORMESIMPRESION WHERE EMPRESA = :N AND TIPO = 7"),
         {{QStringLiteral("N"), nueva}});

    TFrmAnalUsuario w(session);
    auto* usuario = w.findChild<QComboBox*>(QStringLiteral("dbcbUsuario"));
    ASSERT_NE(usuario, nullptr);
    usuario->setCurrentIndex(usuario->findData(1));
    w.EstablecePeriodos(p1, p2);
    RefrescaYEspera(w);
    const TablaAnal filas = w.TablaPanel(QStringLiteral("Operaciones por clientes"));
    // With a single customer the total would repeat that customer's figures, and the check on the
    // sums would prove little.
    ASSERT_GE(filas.filasCount(), 2) << "the demo user has trips for several customers";

    EligeModelo selector(QStringLiteral("Analítica"));
    // The installed selector is a pointer to a local object, so it has to be removed before that
    // object goes. EXPECT_NO_THROW catches an exception from printing, and the ASSERT on the
    // result waits until after the removal; either one leaving the test earlier would keep a
    // dangling pointer installed.
    InstalaSelectorInformes(&selector);
    QTemporaryDir dir;
    const QString pdf = dir.filePath(QStringLiteral("analitica.pdf"));
    bool impreso = false;
    EXPECT_NO_THROW(impreso = w.ImprimeInforme(outPDF, pdf));
    InstalaSelectorInformes(nullptr);
    ASSERT_TRUE(impreso);
    EXPECT_EQ(selector.ofrecidos, (QStringList{QStringLiteral("Cheque o pagaré"), QStringLiteral("Analítica")}));
    ASSERT_TRUE(QFile::exists(pdf));
    // With the variable set, a copy of the PDF survives the temporary folder. QFile::copy does not
    // overwrite, so an older copy in that folder stays as it was.
    const QString guarda = qEnvironmentVariable("VELMORA_KEEP_PDF");
    if (!guarda.isEmpty()) QFile::copy(pdf, QDir(guarda).filePath(QStringLiteral("analitica.pdf")));

    const QString texto = TextoPdf(pdf);
    EXPECT_TRUE(texto.contains(QStringLiteral("ANALÍTICA: OPERACIONES POR CLIENTES · ") + usuario->currentText())) << texto.toStdString();
    EXPECT_TRUE(texto.contains(QStringLiteral("Periodo: %1 - %2").arg(p1.desde.toString(QStringLiteral("dd/MM/yyyy")),
                                                                     p1.hasta.toString(QStringLiteral("dd/MM/yyyy")))))
        << texto.left(600).toStdString();
    double viajes1 = 0, base1 = 0, margen1 = 0, viajes2 = 0, base2 = 0, margen2 = 0;
    for (int i = 0; i < filas.filasCount(); ++i) {
        const auto n = [&](const char* c) { return filas.numero(i, QString::fromLatin1(c)); };
        // Builds the row as TextoPdf would return it. The name is simplified because the PDF text
        // has its blanks collapsed too. Passing the seven strings in a single arg call also means
        // that a "%1" inside a customer's name is not taken for a placeholder.
        const QString fila = QStringLiteral("%1 %2 %3 %4 %5 %6 %7")
                                 .arg(filas.valor(i, QStringLiteral("CLINOMBRE")).toString().simplified(), FormatoEntero(n("VIAJES1")),
                                      FormatoImporte(n("BASEIMPONIBLE1")), FormatoImporte(n("MARGEN1")), FormatoEntero(n("VIAJES2")),
                                      FormatoImporte(n("BASEIMPONIBLE2")), FormatoImporte(n("MARGEN2")));
        EXPECT_TRUE(texto.contains(fila)) << fila.toStdString() << "\n" << texto.toStdString();
        viajes1 += n("VIAJES1"), base1 += n("BASEIMPONIBLE1"), margen1 += n("MARGEN1");
        viajes2 += n("VIAJES2"), base2 += n("BASEIMPONIBLE2"), margen2 += n("MARGEN2");
    }
    // The first arg takes the integer and fills %1; the second takes strings and fills %2 to %7.
    // The sums are added up from the unrounded table values and formatted once, at the end.
    const QString total = QStringLiteral("Total: %1 clientes %2 %3 %4 %5 %6 %7")
                              .arg(filas.filasCount())
                              .arg(FormatoEntero(viajes1), FormatoImporte(base1), FormatoImporte(margen1), FormatoEntero(viajes2),
                                   FormatoImporte(base2), FormatoImporte(margen2));
    EXPECT_TRUE(texto.contains(total)) << total.toStdString() << "\n" << texto.toStdString();

    // The branch window prints the same way; its totals by customer are its monthly volume's.
    TFrmAnalDelegacion d(session);
    auto* delegacion = d.findChild<QComboBox*>(QStringLiteral("dbcbDelegacion"));
    ASSERT_NE(delegacion, nullptr);
    delegacion->setCurrentIndex(delegacion->findData(1));
    d.EstablecePeriodos(p1, p2);
    RefrescaYEspera(d);
    const TablaAnal meses = d.TablaPanel(QStringLiteral("Volumen de ventas"));
    double suma[6] = {0, 0, 0, 0, 0, 0};
    // The order matches the printed columns, so suma[0] to suma[2] are the trips, base and margin
    // of the period and suma[3] to suma[5] those of the comparison. The text expected in the PDF
    // relies on these positions.
    const char* columnas[6] = {"VIAJES1", "BASEIMPONIBLE1", "MARGEN1", "VIAJES2", "BASEIMPONIBLE2", "MARGEN2"};
    for (int i = 0; i < meses.filasCount(); ++i)
        for (int c = 0; c < 6; ++c) suma[c] += meses.numero(i, QString::fromLatin1(columnas[c]));
    ASSERT_GT(suma[1] + suma[4], 0) << "the branch has trips in the periods";
    EligeModelo otro(QStringLiteral("Analítica"));
    InstalaSelectorInformes(&otro);
    const QString pdfDelegacion = dir.filePath(QStringLiteral("analitica-delegacion.pdf"));
    impreso = false;
    EXPECT_NO_THROW(impreso = d.ImprimeInforme(outPDF, pdfDelegacion));
    InstalaSelectorInformes(nullptr);
    ASSERT_TRUE(impreso);
    const QString textoDelegacion = TextoPdf(pdfDelegacion);
    EXPECT_TRUE(textoDelegacion.contains(QStringLiteral("ANALÍTICA: OPERACIONES POR CLIENTES · ") + delegacion->currentText()));
    // The monthly table doesn't tell how many customers there are, so the text starts after that
    // number. Finding it in the PDF shows that grouping by customer and grouping by month add up
    // to the same figures.
    const QString totales = QStringLiteral(" clientes %1 %2 %3 %4 %5 %6")
                                .arg(FormatoEntero(suma[0]), FormatoImporte(suma[1]), FormatoImporte(suma[2]), FormatoEntero(suma[3]),
                                     FormatoImporte(suma[4]), FormatoImporte(suma[5]));
    EXPECT_TRUE(textoDelegacion.contains(totales)) << totales.toStdString() << "\n" << textoDelegacion.toStdString();
}

TEST_F(AnaliticaVentanas, BranchWindowShowsItsUsersAndOverdueRate)
{
    TFrmAnalDelegacion w(session);
    auto* delegacion = w.findChild<QComboBox*>(QStringLiteral("dbcbDelegacion"));
    ASSERT_NE(delegacion, nullptr);
    ASSERT_GE(delegacion->count(), 2);
    delegacion->setCurrentIndex(delegacion->findData(1));
    w.EstablecePeriodos(p1, p2);
    RefrescaYEspera(w);
    TDMAnalDelegacion dm(db.connection(), 1, 1, hoy);
    EXPECT_EQ(w.FilasRejilla(QStringLiteral("Ventas por usuario")), dm.VentasUsuario(p1, p2).filasCount());
    // The overdue rate divides the sum taken with true by the one taken with false: 150 of 1000 is
    // 15 %. The first pair belongs to the period and the second to the comparison, and swapping
    // them would change the rate of change checked at index 2.
    const auto t = MuestraPorcentajes(dm.SumaFacturas(p1, true).toDouble(), dm.SumaFacturas(p1, false).toDouble(),
                                      dm.SumaFacturas(p2, true).toDouble(), dm.SumaFacturas(p2, false).toDouble());
    EXPECT_EQ(w.TextoCabecera(QStringLiteral("Morosidad"), 0), t.periodo);
    EXPECT_EQ(w.TextoCabecera(QStringLiteral("Morosidad"), 2), t.tasa);
}

TEST_F(AnaliticaVentanas, MenuOpenersAreInstalled)
{
    // The openers are looked up by name in the window registry, so they have to be installed
    // before the lookups.
    output::InstalaVentanasAnalitica();
    for (const char* k : {"FrmAnalCuadro", "FrmAnalUsuario", "FrmAnalDelegacion"})
        EXPECT_TRUE(bool(widgets::opener(QString::fromLatin1(k)))) << k;
}

// Needs no database, hence a plain TEST. The values add up to 100, so the limit of 2 means the
// same as an amount or as a percentage: A and B stay, while C, D and E merge into 1 + 0.5 + 0 =
// 1.5 at the end of the list.
TEST(AnaliticaPorciones, SmallSlicesGoToOtros)
{
    const QList<Porcion> r = AgrupaOtros({{QStringLiteral("A"), 90}, {QStringLiteral("B"), 8.5}, {QStringLiteral("C"), 1},
                                          {QStringLiteral("D"), 0.5}, {QStringLiteral("E"), 0}},
                                         2);
    ASSERT_EQ(r.size(), 3);
    EXPECT_EQ(r[0].etiqueta, QStringLiteral("A"));
    EXPECT_EQ(r[1].etiqueta, QStringLiteral("B"));
    EXPECT_EQ(r[2].etiqueta, QStringLiteral("Otros"));
    EXPECT_DOUBLE_EQ(r[2].valor, 1.5);
}

} // namespace

TEST_F(AnaliticaVentanas, GridsShowTheFiguresAndKeepTheUsersLayout)
{
    // The saved layout is looked up below under USERID = 1, so the user is set before the first
    // window is created.
    session.Usuario = 1;
    session.ModoSeguridad = TModoSeguridad::msInterno;
    const QString margen = QStringLiteral("Margen por usuario");
    {
        TFrmAnalCuadro w(session);
        w.show();
        w.EstablecePeriodos(p1, p2);
        RefrescaYEspera(w);
        widgets::GridView* g = w.RejillaPanel(margen);
        ASSERT_NE(g, nullptr);
        const TablaAnal t = w.TablaPanel(margen);
        ASSERT_GT(t.filasCount(), 0);
        ASSERT_EQ(g->shownRowCount(), t.filasCount());
        const int col = g->columnOf(QStringLiteral("MARGEN1"));
        ASSERT_GE(col, 0);
        EXPECT_EQ(g->model()->headerData(col, Qt::Horizontal).toString(), QStringLiteral("Margen periodo"));
        Currency suma;
        for (int i = 0; i < g->shownRowCount(); ++i) {
            // The grid's display order need not be the table's, so the shown position is
            // translated to the record's row before the two are compared.
            const int fila = g->recordRowAt(i);
            EXPECT_EQ(g->model()->index(i, col).data().toString(), TextoCelda(t.valor(fila, QStringLiteral("MARGEN1")), ColumnaAnal::Importe));
            suma += t.importe(fila, QStringLiteral("MARGEN1"));
        }
        // Both sides are Currency, so the sum is compared exactly, without the rounding
        // differences of adding doubles.
        EXPECT_EQ(g->columnSum(QStringLiteral("MARGEN1")), suma);
        EXPECT_FALSE(g->footerText(QStringLiteral("MARGEN1")).isEmpty());

        QTemporaryDir dir;
        const QString xlsx = dir.filePath(QStringLiteral("margen.xlsx"));
        QPushButton* excel = nullptr;
        // The button is found by its caption among the children of the grid's parent, which keeps
        // the search away from other panels' buttons.
        for (auto* b : g->parentWidget()->findChildren<QPushButton*>())
            if (b->text() == QStringLiteral("Excel")) excel = b;
        ASSERT_NE(excel, nullptr);
        dialogs.files.push_back(xlsx);
        excel->click();
        EXPECT_GT(QFileInfo(xlsx).size(), 0);

        // The hidden column is the change that must survive. The window is closed and destroyed
        // with this block, before the stored rows are counted and a second window is opened. The
        // dot in the prefix searched for keeps out other windows whose names merely begin the
        // same.
        g->setColumnHidden(g->columnOf(QStringLiteral("MARGEN2")), true);
        w.close();
    }
    EXPECT_EQ(scalar(db.connection(), QStringLiteral("SELECT COUNT(*) FROM USUARIOGRIDCONFIG WHERE EMPRESA = 1 AND USERID = 1 AND GRID STARTING WITH 'FrmAnalCuadro.'")).toInt(),
              6);

    TFrmAnalCuadro w(session);
    w.show();
    widgets::GridView* g = w.RejillaPanel(margen);
    // Checked before any refresh, so the layout must have been restored when the window was
    // opened; the same check after the refresh shows that loading rows doesn't reset it.
    EXPECT_TRUE(g->isColumnHidden(g->columnOf(QStringLiteral("MARGEN2"))));
    w.EstablecePeriodos(p1, p2);
    RefrescaYEspera(w);
    EXPECT_TRUE(g->isColumnHidden(g->columnOf(QStringLiteral("MARGEN2")))) << "new rows keep the layout";
    EXPECT_FALSE(g->isColumnHidden(g->columnOf(QStringLiteral("MARGEN1"))));
    EXPECT_EQ(w.FilasRejilla(margen), w.TablaPanel(margen).filasCount());
}

TEST_F(AnaliticaVentanas, OverlappingMarksAreSeparated)
{
    QChartView vista;
    auto* grafica = new QChart;
    grafica->setAnimationOptions(QChart::NoAnimation);
    vista.setChart(grafica);
    auto* serie = new QScatterSeries;
    // Eight points packed closely: on axes of 0 to 5 and 0 to 100 in a 500 x 350 view, neighbours
    // are at most 5 pixels apart across and about 1 down, so their marks overlap. The ninth, index
    // 8, lies far away at (5, 10) and serves as the mark that must not move.
    for (int i = 0; i < 8; ++i) serie->append(i * 0.05, 50 + i * 0.3);
    serie->append(5, 10);
    serie->setPointLabelsVisible(true);
    grafica->addSeries(serie);
    // Default axes are made from the series already in the chart, so this follows addSeries. The
    // fixed ranges afterwards keep the spacing of the points known.
    grafica->createDefaultAxes();
    grafica->axes(Qt::Horizontal).first()->setRange(0, 5);
    grafica->axes(Qt::Vertical).first()->setRange(0, 100);
    vista.resize(500, 350);
    vista.show();
    // The marks' rectangles depend on the laid-out chart, so the event loop runs before they are
    // measured. Animations are off so that they are measured in their final place.
    QTest::qWait(50);

    const QList<QRectF> antes = RectangulosMarcas(grafica);
    ASSERT_EQ(antes.size(), serie->count());
    EXPECT_TRUE(MarcaSolapada(grafica, 0));
    EXPECT_FALSE(MarcaSolapada(grafica, 8)) << "the distant point";

    const QList<QRectF> despues = SeparaMarcasSolapadas(grafica);
    ASSERT_EQ(despues.size(), antes.size());
    for (int i = 0; i < despues.size(); ++i) {
        for (int j = i + 1; j < despues.size(); ++j) EXPECT_FALSE(despues[i].intersects(despues[j])) << i << " " << j;
        EXPECT_FALSE(MarcaSolapada(grafica, i)) << i;
        // A mark is shifted by the same distance on both axes, so its displacement identifies how
        // far it moved; an unmoved mark gives 0 and 0 and passes as well.
        const QPointF paso = despues[i].topLeft() - antes[i].topLeft();
        EXPECT_NEAR(paso.x(), paso.y(), 1e-6) << "moved right and down alike";
    }
    EXPECT_EQ(despues[8], antes[8]);
    EXPECT_NE(despues[0], antes[0]);

    // A second separation over the drawn marks changes nothing.
    EXPECT_EQ(SeparaMarcasSolapadas(grafica).size(), despues.size());
}

TEST_F(AnaliticaVentanas, RectanglesApartStayWhereTheyAre)
{
    const QList<QRectF> apartados = {QRectF(0, 0, 10, 10), QRectF(20, 0, 10, 10), QRectF(0, 20, 10, 10)};
    EXPECT_EQ(SeparaRectangulos(apartados), apartados);
    const QList<QRectF> iguales = {QRectF(0, 0, 10, 10), QRectF(0, 0, 10, 10), QRectF(0, 0, 10, 10)};
    const QList<QRectF> r = SeparaRectangulos(iguales);
    // At (10, 10) the first square shares just a corner with the two at (0, 0). QRectF::intersects
    // needs a common area, so the move can end there, while any shorter diagonal step would still
    // overlap.
    EXPECT_EQ(r[0], QRectF(10, 10, 10, 10)) << "moves until it touches no other";
    for (int i = 0; i < r.size(); ++i)
        for (int j = i + 1; j < r.size(); ++j) EXPECT_FALSE(r[i].intersects(r[j]));
}
