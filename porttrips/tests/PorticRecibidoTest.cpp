// The Portic received-messages window on the demo company: a trip made from a received
// transport instruction, the checks before it, archiving and the timed refresh.
#include <gtest/gtest.h>

#include <QApplication>
#include <QPointer>
#include <QRegularExpression>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include "base/Currency.h"
#include "core/ContextoSesion.h"
#include "core/DMEmpresa.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/tests/ScriptedDialogs.h"
#include "porttrips/PorticCola.h"
#include "porttrips/tests/IftminPrueba.h"
#include "porttrips/ui/PorticRecibido.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "trips/ui/VentanaViaje.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"

namespace {

using portmessages::TfrmPorticRecibido;

// Drives the received-messages window through its buttons and methods against a demo company and
// checks the outcome in PORTICRECIBIDO and the trip tables. The fixture stores three messages: 1
// is a pending original, 2 a pending amendment and 3 an archived original. A test makes a row
// current with enfoca(), starts a trip from it with Nuevo() or Asignar(), then accepts or cancels
// the trip window. In ESTADO, 1 is pending, 2 assigned to a trip and 4 archived. Questions are
// answered in advance through the scripted dialogs, which also keep the texts shown.
class PorticRecibidoTest : public ::testing::Test {
protected:
    // The order matters: the settings are read from the demo data, adjusted and then put in the
    // session, all before a test builds its window. The messages go in last, once the customer
    // they must match has its tax number.
    void SetUp() override
    {
        testsupport::llenaDemo(database.connection());
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        // The same text that mensaje() writes to HEADERRECIPIENT; the list is opened for one
        // recipient, so rows addressed to another would not show.
        ajustes.EmpresaVATID = QStringLiteral("ESB00000001");
        ajustes.EmpresaPorticRefrescoRejilla = 30;
        // With these requirements and warnings off, accepting a trip does not depend on the
        // customer, carrier or vehicle data that the test messages leave out.
        ajustes.EmpresaViajeClienteObligatorio = false;
        ajustes.EmpresaViajeAvisarSinTransportista = false;
        ajustes.EmpresaViajeAvisarSinVehiculo = false;
        ajustes.EmpresaViajeAvisarSinRemolque = false;
        ajustes.EmpresaViajeFechaCDMaxDias = 0;
        sesion.EstableceEmpresa(ajustes);
        cliente = scalar("SELECT MIN(CODIGO) FROM CLIENTES WHERE EMPRESA = 1").toInt();
        // Country and number together give ESB11111111, the HEADERSENDER of every test row, while
        // the message itself names its sender as B11111111. The list's CLINOMBRE and the trip's
        // CODCLIENTE both have to lead to this customer.
        exec(QStringLiteral("UPDATE CLIENTES SET NIF = 'B11111111', PAISCODIGO = 'ES' WHERE EMPRESA = 1 AND CODIGO = %1").arg(cliente));
        Iftmin m = Iftmin::exportacion();
        m.emisor = QStringLiteral("B11111111");
        m.partes.removeAt(1);  // no carrier party
        m.iso.clear();
        mensaje(1, 1, m.xml(), "9");
        mensaje(2, 1, Iftmin::exportacion(QStringLiteral("5")).xml(), "5");
        mensaje(3, 4, m.xml(), "9");
    }
    // Trip windows are top-level widgets that the received-messages window does not take with it.
    // They must go here, because the session and the database they work on are members of the
    // fixture and are destroyed right after TearDown.
    void TearDown() override
    {
        QList<QPointer<QWidget>> abiertas;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->inherits("trips::TfrmViajes")) abiertas << w;
        // Deleting one window may destroy another in the list. Its QPointer then turns null, and
        // deleting null does nothing.
        for (const QPointer<QWidget>& w : abiertas) delete w.data();
    }
    // Stores a received message directly, as if the service had left it there. The first arg()
    // fills both %1 marks, so id 3 also gets the number N3. The XML is bound as a parameter, so
    // quotes or percent signs in it cannot disturb the statement. `funcion` fills only the
    // HEADERFUNCTION column and may differ from the function inside the XML.
    void mensaje(int id, int estado, const QString& xml, const char* funcion)
    {
        exec(QStringLiteral("INSERT INTO PORTICRECIBIDO (ID, ESTADO, TIPO, HEADERSENDER, HEADERRECIPIENT, HEADERNUMBER, "
                            "HEADERFUNCTION, XML) VALUES (%1, %2, 'IFTMINE03', 'ESB11111111', 'ESB00000001', 'N%1', '%3', :XML)")
                 .arg(id)
                 .arg(estado)
                 .arg(QString::fromLatin1(funcion)),
             {{QStringLiteral("XML"), xml}});
    }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    QVariant scalar(const char* sql) { return scalar(QString::fromUtf8(sql)); }
    // Makes message `id` the current row, the one Nuevo, Asignar and Archivar work on. The pending
    // filter is lifted first, since it would hide amendments and assigned or archived rows.
    // Returns false when the list has no such message. Tests call it again before each action, as
    // the one before may have moved the current row.
    bool enfoca(TfrmPorticRecibido& w, int id)
    {
        w.Filtrar(false);
        return w.Modulo().RecibidoPdte().locate({{QStringLiteral("ID"), id}});
    }

    // Declared before the session, which is built on its connection; members are destroyed in
    // reverse order, so the session goes first.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    TAjustesEmpresa ajustes;
    int cliente = 0;
};

} // namespace

// Follows a message from pending to assigned: New fills a trip window without touching the
// message, and only accepting that window writes the link.
TEST_F(PorticRecibidoTest, NewTripFromAReceivedInstructionLinksTheMessageOnSaving)
{
    TfrmPorticRecibido w(sesion);
    EXPECT_TRUE(w.btnFiltrar->isChecked());
    // The setting is in seconds and the timer in milliseconds: 30 becomes 30000.
    EXPECT_EQ(w.tmrRefresco->interval(), 30000);
    EXPECT_TRUE(w.tmrRefresco->isActive());
    // The pending filter leaves the original pending instruction only.
    EXPECT_EQ(w.grid->model()->rowCount(), 1);
    EXPECT_EQ(w.Modulo().RecibidoPdte().asString(QStringLiteral("CLINOMBRE")),
              scalar(QStringLiteral("SELECT NOMBRE FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = %1").arg(cliente)).toString());

    ASSERT_TRUE(enfoca(w, 1));
    // A click returns nothing, so the new window is fetched from the registry by name; this also
    // covers the button's connection, which calling Nuevo() would skip.
    QTest::mouseClick(w.btnNuevo, Qt::LeftButton);
    auto* viaje = qobject_cast<trips::TfrmViajes*>(widgets::openWindow(QStringLiteral("frmViajes")));
    ASSERT_NE(viaje, nullptr) << dialogs.texts().join(" | ").toStdString();
    EXPECT_EQ(viaje->PorticID, 1);
    db::RecordSet& v = viaje->Modulo().Viajes();
    EXPECT_EQ(v.asString(QStringLiteral("PORTICDOCNUM")), QStringLiteral("DOC1"));
    EXPECT_EQ(v.asInt(QStringLiteral("CODCLIENTE")), cliente);
    // The two loading places of the message are joined into one header text, and each also gives
    // the trip a line, hence the two lines below.
    EXPECT_EQ(v.asString(QStringLiteral("POBCARGA")), QStringLiteral("Barcelona + Tarragona"));
    EXPECT_EQ(viaje->Modulo().Lineas().rowCount(), 2);
    // Still pending while the trip is unsaved, so abandoning the window needs nothing undone.
    EXPECT_EQ(scalar("SELECT ESTADO FROM PORTICRECIBIDO WHERE ID = 1").toInt(), 1);

    // A second New while the trip window is open only warns.
    ASSERT_TRUE(enfoca(w, 1));
    EXPECT_EQ(w.Nuevo(), nullptr);
    EXPECT_TRUE(dialogs.texts().join(" | ").contains(QStringLiteral("Tiene otro transporte abierto.")));

    viaje->aceptar->click();
    // `v` refers to the trip window's own record set, so these reads need the window to exist
    // still after it is accepted.
    const int ano = int(v.asInt(QStringLiteral("ANO"))), codigo = int(v.asInt(QStringLiteral("CODIGO")));
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = %1 AND CODVIAJE = %2")
                         .arg(ano)
                         .arg(codigo))
                  .toInt(),
              2);
    // State, year and code must all be set, since the three together are the link to the trip.
    EXPECT_EQ(scalar("SELECT ESTADO FROM PORTICRECIBIDO WHERE ID = 1").toInt(), 2);
    EXPECT_EQ(scalar("SELECT VIAJECODIGO FROM PORTICRECIBIDO WHERE ID = 1").toInt(), codigo);
    EXPECT_EQ(scalar("SELECT VIAJEANO FROM PORTICRECIBIDO WHERE ID = 1").toInt(), ano);
}

// Covers the two questions the window asks, one before using an amendment and one before
// archiving, and shows that taking a message out of the archive asks nothing.
TEST_F(PorticRecibidoTest, AmendmentAsksAndArchiveMovesBetweenPendingAndArchived)
{
    TfrmPorticRecibido w(sesion);
    ASSERT_TRUE(enfoca(w, 2));
    // The answer is queued before the call, because the question is put and answered inside
    // Nuevo().
    dialogs.answer(idNo);
    EXPECT_EQ(w.Nuevo(), nullptr);
    ASSERT_FALSE(dialogs.texts().isEmpty());
    EXPECT_TRUE(dialogs.texts().last().startsWith(QStringLiteral("El mensaje seleccionado es un IFTMINE03 5, en lugar de")));
    EXPECT_EQ(widgets::openWindow(QStringLiteral("frmViajes")), nullptr);

    ASSERT_TRUE(enfoca(w, 3));
    w.Archivar();  // archived: back to pending without a question
    EXPECT_EQ(scalar("SELECT ESTADO FROM PORTICRECIBIDO WHERE ID = 3").toInt(), 1);
    ASSERT_TRUE(enfoca(w, 3));
    // Archiving does ask, so a Yes is queued; the state goes from 1 back to 4, where SetUp had put
    // it.
    dialogs.answer(idYes);
    w.Archivar();
    EXPECT_EQ(scalar("SELECT ESTADO FROM PORTICRECIBIDO WHERE ID = 3").toInt(), 4);
}

// Assigns a message to a trip that already exists, first with the choice of trip cancelled and
// then completed.
TEST_F(PorticRecibidoTest, AssignCompletesAnExistingTripAndCancelChangesNothing)
{
    // Any stored trip would do; the lowest code of the latest year always picks one that the demo
    // data holds.
    const int ano = scalar("SELECT MAX(ANO) FROM VIAJES WHERE EMPRESA = 1").toInt();
    const int codigo = scalar(QStringLiteral("SELECT MIN(CODIGO) FROM VIAJES WHERE EMPRESA = 1 AND ANO = %1").arg(ano)).toInt();
    TfrmPorticRecibido w(sesion);

    ASSERT_TRUE(enfoca(w, 1));
    // Replaces the step where the user picks a trip. An empty optional means that none was chosen,
    // so Asignar() must stop without opening a window.
    w.eligeViaje = [] { return std::optional<std::pair<int, int>>(); };
    EXPECT_EQ(w.Asignar(), nullptr);
    // This flag is static, so all windows of the class share it. It must be true again however
    // Asignar() ends, or it would stay false for the windows that follow.
    EXPECT_TRUE(TfrmPorticRecibido::RefrescoPermitido);
    EXPECT_EQ(widgets::openWindow(QStringLiteral("frmViajes")), nullptr);

    w.eligeViaje = [&] { return std::optional<std::pair<int, int>>({ano, codigo}); };
    ASSERT_TRUE(enfoca(w, 1));
    trips::TfrmViajes* viaje = w.Asignar();
    ASSERT_NE(viaje, nullptr) << dialogs.texts().join(" | ").toStdString();
    EXPECT_TRUE(TfrmPorticRecibido::RefrescoPermitido);
    EXPECT_EQ(viaje->PorticID, 1);
    EXPECT_EQ(viaje->Modulo().Viajes().asString(QStringLiteral("PORTICDOCNUM")), QStringLiteral("DOC1"));
    viaje->aceptar->click();
    EXPECT_EQ(scalar(QStringLiteral("SELECT PORTICDOCNUM FROM VIAJES WHERE EMPRESA = 1 AND ANO = %1 AND CODIGO = %2").arg(ano).arg(codigo))
                  .toString(),
              QStringLiteral("DOC1"));
    // Assigning to an existing trip links the message just as a new trip does: on accepting the
    // window, not on choosing the trip.
    EXPECT_EQ(scalar("SELECT ESTADO FROM PORTICRECIBIDO WHERE ID = 1").toInt(), 2);
    EXPECT_EQ(scalar("SELECT VIAJECODIGO FROM PORTICRECIBIDO WHERE ID = 1").toInt(), codigo);

    // An assigned message is neither made into a trip again nor archived.
    ASSERT_TRUE(enfoca(w, 1));
    EXPECT_EQ(w.Nuevo(), nullptr);
    w.Archivar();
    EXPECT_EQ(dialogs.texts().last(), QStringLiteral("No se puede archivar mensajes asignados a transportes."));
}

// Checks two things: an interval of 0 leaves the refresh timer stopped, and cancelling a trip
// window opened from a message stores no trip and leaves the message available.
TEST_F(PorticRecibidoTest, ACancelledTripLeavesTheMessagePendingAndNoIntervalNoTimer)
{
    ajustes.EmpresaPorticRefrescoRejilla = 0;
    // Set again before the window is built, as the timer is already checked right after
    // construction.
    sesion.EstableceEmpresa(ajustes);
    TfrmPorticRecibido w(sesion);
    EXPECT_FALSE(w.tmrRefresco->isActive());
    ASSERT_TRUE(enfoca(w, 1));
    trips::TfrmViajes* viaje = w.Nuevo();
    ASSERT_NE(viaje, nullptr);
    const int viajes = scalar("SELECT COUNT(*) FROM VIAJES").toInt();
    dialogs.answer(idYes);  // leave without saving
    viaje->cancelar->click();
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJES").toInt(), viajes);
    EXPECT_EQ(scalar("SELECT ESTADO FROM PORTICRECIBIDO WHERE ID = 1").toInt(), 1);
}

// A customer charged per trip or per concept gets every line the mapper adds with quantity 1,
// in the trip window and once saved, for a new trip and for one the message is assigned to:
// the mapper writing the return-trip flag the line already holds runs no rule.
TEST_F(PorticRecibidoTest, ComaMapperLinesKeepQuantityOneForPerTripAndPerConceptCustomers)
{
    // Each pass uses the same message and customer under another tariff: a new trip gets two
    // lines, then assigning the message to that trip adds two more.
    for (const char* tarifa : {"Trayecto", "Concepto"}) {
        SCOPED_TRACE(tarifa);
        // Changed before New, so that the customer's tariff is in place when the mapper adds the
        // lines.
        exec(QStringLiteral("UPDATE CLIENTES SET TIPOTARIFA = '%1' WHERE EMPRESA = 1 AND CODIGO = %2").arg(QString::fromLatin1(tarifa)).arg(cliente));
        // The pass before left the message assigned, and an assigned message cannot be made into a
        // trip. In the first pass this changes nothing.
        exec(QStringLiteral("UPDATE PORTICRECIBIDO SET ESTADO = 1, VIAJEANO = NULL, VIAJECODIGO = NULL WHERE ID = 1"));
        TfrmPorticRecibido w(sesion);
        ASSERT_TRUE(enfoca(w, 1));
        trips::TfrmViajes* viaje = w.Nuevo();
        ASSERT_NE(viaje, nullptr) << dialogs.texts().join(" | ").toStdString();
        db::RecordSet& l = viaje->Modulo().Lineas();
        ASSERT_EQ(l.rowCount(), 2);
        // With the field positions at hand, valueAt() reads each line by row number and the
        // current line stays where it is.
        const int cantidad = l.fieldIndex(QStringLiteral("KILOMETROS")), vuelta = l.fieldIndex(QStringLiteral("COBRARVUELTA"));
        for (int i = 0; i < l.rowCount(); ++i) {
            EXPECT_EQ(l.valueAt(i, cantidad).value<Currency>(), Currency::fromInt(1)) << "line " << i;
            EXPECT_EQ(l.valueAt(i, vuelta).toInt(), 0) << "line " << i;
        }
        viaje->aceptar->click();
        const int ano = int(viaje->Modulo().Viajes().asInt(QStringLiteral("ANO")));
        const int codigo = int(viaje->Modulo().Viajes().asInt(QStringLiteral("CODIGO")));
        // Counts just the lines whose three quantities are all 1. The same query serves after the
        // assignment, when the year and code are still those of this trip.
        const QString guardadas = QStringLiteral("SELECT COUNT(*) FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = %1 AND CODVIAJE = %2 "
                                                 "AND KILOMETROS = 1 AND CANTIDADTRANSPORTISTA = 1 AND CANTIDADCONDUCTOR = 1")
                                      .arg(ano)
                                      .arg(codigo);
        EXPECT_EQ(scalar(guardadas).toInt(), 2) << dialogs.texts().join(" | ").toStdString();
        // Destroyed now rather than in TearDown, so that no earlier trip window is left when the
        // same trip is opened again below.
        delete viaje;

        // The same message assigned to the saved trip again appends its lines, each of quantity 1.
        exec(QStringLiteral("UPDATE PORTICRECIBIDO SET ESTADO = 1, VIAJEANO = NULL, VIAJECODIGO = NULL WHERE ID = 1"));
        w.eligeViaje = [&] { return std::optional<std::pair<int, int>>({ano, codigo}); };
        // The row was put back to pending by direct SQL, which the open list knows nothing of, so
        // it is read again before the message is used.
        w.Refrescar();
        ASSERT_TRUE(enfoca(w, 1));
        trips::TfrmViajes* asignado = w.Asignar();
        ASSERT_NE(asignado, nullptr) << dialogs.texts().join(" | ").toStdString();
        asignado->aceptar->click();
        // The two lines saved before plus the two appended. The total below is also 4, so no line
        // has a quantity other than 1.
        EXPECT_EQ(scalar(guardadas).toInt(), 4) << dialogs.texts().join(" | ").toStdString();
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJESLINEAS WHERE EMPRESA = 1 AND ANO = %1 AND CODVIAJE = %2")
                             .arg(ano)
                             .arg(codigo))
                      .toInt(),
                  4);
        delete asignado;
    }
}

// An instruction that leaves out the optional elements (a party's street and post code, the
// container's ISO type, the special instructions' codes, the packages, the weight) opens its
// trip filled with what it has, places and lines included.
TEST_F(PorticRecibidoTest, AnInstructionWithoutItsOptionalElementsOpensAFilledTrip)
{
    Iftmin m = Iftmin::exportacion();
    m.emisor = QStringLiteral("B11111111");
    QString xml = m.xml();
    // Takes out whole elements, tags included, so they are absent rather than empty. The names
    // contain dots, which escape() makes literal in the pattern. [^<]* stops at the next tag, so
    // only elements holding plain text match, and a match cannot run on into a neighbour.
    for (const char* nombre : {"tred_street.and.number.p.o.box", "tred_post.code", "tred_equipment.size.and.type.identification",
                               "tred_text.coded", "tred_number.of.packages", "tred_measurement.value"})
        xml.remove(QRegularExpression(QStringLiteral("<%1>[^<]*</%1>").arg(QRegularExpression::escape(QString::fromLatin1(nombre)))));
    mensaje(5, 1, xml, "9");
    TfrmPorticRecibido w(sesion);
    ASSERT_TRUE(enfoca(w, 5));
    trips::TfrmViajes* viaje = w.Nuevo();
    ASSERT_NE(viaje, nullptr) << dialogs.texts().join(" | ").toStdString();
    // A window alone would not show where things went wrong; this is how the text of a mapping
    // failure begins, so its absence means that the mapping ran to its end.
    EXPECT_FALSE(dialogs.texts().join(" | ").contains(QStringLiteral("Ha ocurrido un error"))) << dialogs.texts().join(" | ").toStdString();
    db::RecordSet& v = viaje->Modulo().Viajes();
    EXPECT_EQ(v.asString(QStringLiteral("POBCARGA")), QStringLiteral("Barcelona + Tarragona"));
    EXPECT_EQ(v.asString(QStringLiteral("CONTENEDOR")), QStringLiteral("MSCU1234565"));
    EXPECT_EQ(viaje->Modulo().Lineas().rowCount(), 2);
    viaje->aceptar->click();
    EXPECT_EQ(scalar("SELECT ESTADO FROM PORTICRECIBIDO WHERE ID = 5").toInt(), 2);
}

// A message that cannot be mapped (an unknown function) leaves no half-filled trip window to
// accept: the window goes, the error is shown, and the row stays pending.
TEST_F(PorticRecibidoTest, AMessageThatCannotBeMappedOpensNoTrip)
{
    // The XML carries function 4 while the HEADERFUNCTION column below says 9, so the row looks
    // like an ordinary original and the refusal comes from mapping the XML.
    Iftmin m = Iftmin::exportacion(QStringLiteral("4"));
    mensaje(6, 1, m.xml(), "9");
    const int viajes = scalar("SELECT COUNT(*) FROM VIAJES").toInt();
    TfrmPorticRecibido w(sesion);
    ASSERT_TRUE(enfoca(w, 6));
    EXPECT_EQ(w.Nuevo(), nullptr);
    EXPECT_TRUE(dialogs.texts().last().startsWith(QStringLiteral("Ha ocurrido un error pasando los datos de Portic al viaje:\r\n"
                                                                 "Estado del transporte desconocido.")))
        << dialogs.texts().join(" | ").toStdString();
    // Lets events still queued from the failed opening run before the registry is asked whether a
    // trip window remains.
    QApplication::processEvents();
    EXPECT_EQ(widgets::openWindow(QStringLiteral("frmViajes")), nullptr);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJES").toInt(), viajes);
    EXPECT_EQ(scalar("SELECT ESTADO FROM PORTICRECIBIDO WHERE ID = 6").toInt(), 1);

    const int ano = scalar("SELECT MAX(ANO) FROM VIAJES WHERE EMPRESA = 1").toInt();
    const int codigo = scalar(QStringLiteral("SELECT MIN(CODIGO) FROM VIAJES WHERE EMPRESA = 1 AND ANO = %1").arg(ano)).toInt();
    // The same failure through Asignar(), where more is at stake: the trip exists already and must
    // keep its stored data.
    w.eligeViaje = [&] { return std::optional<std::pair<int, int>>({ano, codigo}); };
    ASSERT_TRUE(enfoca(w, 6));
    EXPECT_EQ(w.Asignar(), nullptr);
    QApplication::processEvents();
    EXPECT_EQ(widgets::openWindow(QStringLiteral("frmViajes")), nullptr);
    EXPECT_EQ(scalar("SELECT ESTADO FROM PORTICRECIBIDO WHERE ID = 6").toInt(), 1);
    // DOC1 is the document number that a successful mapping writes, as the tests above show;
    // finding it here would mean that part of the refused message had reached the trip.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT PORTICDOCNUM FROM VIAJES WHERE EMPRESA = 1 AND ANO = %1 AND CODIGO = %2").arg(ano).arg(codigo))
                    .toString() != QStringLiteral("DOC1"));
}
