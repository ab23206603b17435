// The Valencia received-messages window on the demo company: the pending filter, archiving,
// new trips from messages and their link once the trip is accepted.
#include <gtest/gtest.h>

#include <QAction>
#include <QPointer>
#include <QPushButton>

#include "core/ContextoSesion.h"
#include "core/DMEmpresa.h"
#include "core/Empresa.h"
#include "core/tests/ScriptedDialogs.h"
#include "testsupport/TestDatabase.h"
#include "testsupport/DemoEmpresa.h"
#include "tools/DemoGenerator.h"
#include "trips/DModValenciaport.h"
#include "trips/ui/ValenciaportRecibido.h"
#include "trips/ui/VentanaViaje.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"

namespace {

using trips::TfrmValenciaportRecibido;
using trips::TfrmViajes;

// Replies queued in ScriptedDialogs, with the values that Windows gives to the Yes and No buttons.
constexpr int kSi = 6;
constexpr int kNo = 7;

// Builds a minimal transport document in which just the function varies. Its number, DUT0042, is
// copied to PCSDOCNUM, and that is how the tests find the resulting trip in VIAJES; its recipient,
// ABCD, is the code the fixture gives to company 1.
QString dut(const char* funcion)
{
    return QStringLiteral(
               "<UnifiedInlandTransportDocument><MessageHeader><SenderIdentification>VALENCIAPORT</SenderIdentification>"
               "<RecipientIdentification>ABCD</RecipientIdentification><Number>VP1</Number>"
               "<DateAndTime>2026-05-05T08:00:00</DateAndTime><Function>%1</Function></MessageHeader>"
               "<DocumentDetails><OperationType>IMPORT</OperationType><References><PCSDocumentNumber>DUT0042</PCSDocumentNumber>"
               "<BookingNumber>BK-42</BookingNumber></References>"
               "<Parties><Type>CONTRACTING_PARTY</Type><PCSCode>CPTY</PCSCode><Name>Contratante</Name></Parties>"
               "<Parties><Type>CONTAINER_PROVIDER</Type><PCSCode>PROV</PCSCode><Name>Naviera</Name></Parties>"
               "</DocumentDetails><Containers><ContainerDetails><PlateNumber>MSCU1234565</PlateNumber><ItemNumber>1</ItemNumber>"
               "<LoadingUnloadingDetails><LocationName>Terminal</LocationName><City>Valencia</City></LoadingUnloadingDetails>"
               "</ContainerDetails></Containers></UnifiedInlandTransportDocument>")
        .arg(QString::fromLatin1(funcion));
}

// Fixture with the demo company and ten received messages that differ in state, kind, function and
// recipient. The tests refer to the rows by ID, so changing one of them alters the expected lists
// of several tests.
class ValenciaportRecibido : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The demo data has to be in place first: the update and LeeAjustesEmpresa that follow
        // work on company 1, which it provides.
        testsupport::llenaDemo(database.connection());
        exec("UPDATE EMPRESAS SET VPPCSCODE = 'ABCD' WHERE CODIGO = 1");
        ajustes = LeeAjustesEmpresa(database.connection(), 1);
        // The code is set both in the table and in the session's settings, so that code reading
        // either of them sees ABCD.
        ajustes.EmpresaVpPCSCode = QStringLiteral("ABCD");
        ajustes.EmpresaVpRefrescoRejilla = 0;
        // Required fields and missing-data warnings are switched off because the trips made here
        // carry few data, and the tests check the dialogs shown one by one.
        ajustes.EmpresaViajeClienteObligatorio = false;
        ajustes.EmpresaViajeDelegacionObligatoria = false;
        ajustes.EmpresaViajeAvisarSinTransportista = false;
        ajustes.EmpresaViajeAvisarSinVehiculo = false;
        ajustes.EmpresaViajeAvisarSinRemolque = false;
        ajustes.EmpresaViajeFechaCDMaxDias = 0;
        ajustes.EmpresaAccionCrearRegistro = 0;
        // Has to follow the changes above. A later change to ajustes also needs a new call, as
        // FailedMappingLeavesNoTripBehind does.
        sesion.EstableceEmpresa(ajustes);
        // id, state, kind, function, recipient
        fila(1, 1, "UnifiedInlandTransportDocument", "ORIGINAL", "ABCD", dut("ORIGINAL"));
        // Without the last argument the XML is stored as NULL; rows 1 and 8 carry a document,
        // since trips are mapped from them.
        fila(2, 1, "ReleaseOrder", "ORIGINAL", "ABCD");
        fila(3, 1, "Acknowledgment", "ACCEPTED", "ABCD");
        fila(4, 1, "AcceptanceOrder", "ORIGINAL", "ABCD");
        fila(5, 2, "UnifiedInlandTransportDocument", "ORIGINAL", "ABCD");
        fila(6, 3, "UnifiedInlandTransportDocument", "ORIGINAL", "ABCD");
        fila(7, 4, "UnifiedInlandTransportDocument", "ORIGINAL", "ABCD");
        fila(8, 1, "UnifiedInlandTransportDocument", "REPLACE", "ABCD", dut("REPLACE"));
        // Rows 9 and 10 must never be listed, even with the filter off: the first is in state 0
        // and the second is addressed to another recipient.
        fila(9, 0, "UnifiedInlandTransportDocument", "ORIGINAL", "ABCD");
        fila(10, 1, "UnifiedInlandTransportDocument", "ORIGINAL", "OTRA");
    }
    void TearDown() override
    {
        // A test that ends early can leave the trip window open. It is deleted here, while the
        // session and the database it uses still exist; if there is none the pointer is null and
        // delete does nothing.
        for (QWidget* w : {widgets::openWindow(QStringLiteral("frmViajes"))})
            delete w;
    }
    void fila(int id, int estado, const char* tipo, const char* funcion, const char* receptor, const QString& xml = {})
    {
        // The sending time goes back one minute per ID: row 1 has 11:59 and row 8 has 11:52.
        // Oldest first therefore means descending IDs, which the order check relies on.
        testsupport::exec(database.connection(),
                          QStringLiteral("INSERT INTO VALENCIAPORTRECIBIDO (ID, ESTADO, TIPO, HEADERFUNCTION, HEADERRECIPIENT, "
                                         "HEADERNUMBER, HEADERDATEANDTIME, XML) VALUES (:ID, :ESTADO, :TIPO, :FUNCION, :RECEPTOR, "
                                         ":NUMERO, :ENVIO, :XML)"),
                          {{"ID", id}, {"ENVIO", QDateTime(QDate(2026, 5, 1), QTime(12, 0)).addSecs(-60 * id)}, {"ESTADO", estado}, {"TIPO", QString::fromLatin1(tipo)}, {"FUNCION", QString::fromLatin1(funcion)},
                           {"RECEPTOR", QString::fromLatin1(receptor)}, {"NUMERO", QStringLiteral("N%1").arg(id)},
                           {"XML", xml.isEmpty() ? QVariant() : QVariant(xml)}});
    }
    void exec(const char* sql) { testsupport::exec(database.connection(), QString::fromUtf8(sql)); }
    QVariant scalar(const QString& sql) { return testsupport::scalar(database.connection(), sql); }
    // Reads the stored state and not what the grid holds, so a change that stayed in the window's
    // memory would not pass.
    int estado(int id) { return scalar(QStringLiteral("SELECT ESTADO FROM VALENCIAPORTRECIBIDO WHERE ID = %1").arg(id)).toInt(); }

    // The IDs the grid shows, in the order shown.
    static QList<int> mostradas(TfrmValenciaportRecibido& w)
    {
        QList<int> r;
        for (int i = 0; i < w.grid()->shownRowCount(); ++i) r << w.grid()->cellValue(i, QStringLiteral("ID")).toInt();
        return r;
    }
    // Takes the list by value and sorts the copy, for checks about which rows are shown and not
    // about their order.
    static QList<int> ordenadas(QList<int> ids)
    {
        std::sort(ids.begin(), ids.end());
        return ids;
    }

    // The order of these members counts: the session is built from the database's connections, and
    // members are destroyed in reverse, so the database outlives the session.
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    ScriptedDialogs dialogs;
    TAjustesEmpresa ajustes;
};

TEST_F(ValenciaportRecibido, PendingFilterShowsOnlyOriginalsTripsAreMadeFrom)
{
    TfrmValenciaportRecibido w(sesion);
    EXPECT_EQ(w.windowTitle(), "Mensajes recibidos de Valenciaport");
    EXPECT_TRUE(w.verPendientes->isChecked());
    // Out of the ten rows, 1 and 2 are pending originals of the two kinds that trips are made
    // from. Rows 3 and 4 fall out by kind, 5 to 7 by state and 8 by its function, REPLACE.
    EXPECT_EQ(ordenadas(mostradas(w)), (QList<int>{1, 2}));
    // Triggering the checked action unchecks it and reloads the grid without the pending
    // condition.
    w.verPendientes->trigger();
    EXPECT_FALSE(w.verPendientes->isChecked());
    EXPECT_EQ(ordenadas(mostradas(w)), (QList<int>{1, 2, 3, 4, 5, 6, 7, 8}));
    // Assigned rows green, expired gray, archived silver.
    const auto fondo = [&](int id) { return w.grid()->rowStyle(int(mostradas(w).indexOf(id))).background; };
    EXPECT_EQ(fondo(5), QColor(Qt::green));
    EXPECT_EQ(fondo(6), QColor(Qt::gray));
    EXPECT_EQ(fondo(7), QColor(0xC0, 0xC0, 0xC0));
    // An invalid colour means the row sets no background of its own, as befits a pending message.
    EXPECT_FALSE(fondo(1).isValid());
    EXPECT_TRUE(w.grid()->isColumnHidden(w.grid()->columnOf(QStringLiteral("BLNUMBER"))));
    EXPECT_FALSE(w.grid()->isColumnHidden(w.grid()->columnOf(QStringLiteral("STRVIAJE"))));
    // Oldest sending first.
    EXPECT_EQ(mostradas(w), (QList<int>{8, 7, 6, 5, 4, 3, 2, 1}));
}

TEST_F(ValenciaportRecibido, ArchivesAndTakesBackRows)
{
    TfrmValenciaportRecibido w(sesion);
    // Without the filter row 1 stays listed after it is archived; with it, the row would leave the
    // grid and the third trigger would act on another one.
    w.VerPendientes(false);
    ASSERT_TRUE(w.focusKey({{QStringLiteral("ID"), 1}}));
    dialogs.answer(kNo);
    w.archivar->trigger();
    EXPECT_EQ(dialogs.shown.back().text, "¿Está seguro de que desea archivar el mensaje seleccionado?");
    EXPECT_EQ(estado(1), 1);
    dialogs.answer(kSi);
    // The same action works both ways: from state 1 it archives to 4 after a Yes, and from 4 it
    // goes back to 1.
    w.archivar->trigger();
    EXPECT_EQ(estado(1), 4);
    // Noted before taking the row back, to prove below that no further dialog was shown.
    const int preguntas = int(dialogs.shown.size());
    w.archivar->trigger();
    EXPECT_EQ(estado(1), 1);
    EXPECT_EQ(dialogs.shown.size(), preguntas);  // taken back without a question
    // Row 5 is assigned, state 2. The refusal is a plain message, and the state in the table must
    // not change.
    ASSERT_TRUE(w.focusKey({{QStringLiteral("ID"), 5}}));
    w.archivar->trigger();
    EXPECT_EQ(dialogs.shown.back().text, "No se puede archivar mensajes asignados a transportes.");
    EXPECT_EQ(estado(5), 2);
}

TEST_F(ValenciaportRecibido, NewTripIsLinkedWhenAcceptedEvenAfterTheListCloses)
{
    // Created on the heap because it is destroyed halfway through the test, before the trip is
    // accepted.
    auto* lista = new TfrmValenciaportRecibido(sesion);
    ASSERT_TRUE(lista->focusKey({{QStringLiteral("ID"), 1}}));
    // A QPointer turns null if the window is destroyed, so the check that follows also catches a
    // window that closed itself.
    QPointer<TfrmViajes> viaje = lista->NuevoViaje();
    ASSERT_TRUE(viaje) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(viaje->ValenciaportID, 1);
    // The mapping is over by the time the window is handed back, so the flag has to be down again
    // for the user's own edits.
    EXPECT_FALSE(viaje->Modulo().GenerandoViaje);
    EXPECT_EQ(viaje->Modulo().Viajes().asString(QStringLiteral("PCSDOCNUM")), "DUT0042");
    EXPECT_EQ(viaje->Modulo().Viajes().asString(QStringLiteral("MOVIMIENTOTIPO")), "Import");
    EXPECT_EQ(viaje->Modulo().Lineas().rowCount(), 1);
    // Opening the trip does not link the message yet; it remains pending until the trip is
    // accepted.
    EXPECT_EQ(estado(1), 1);
    // A second trip window is not opened meanwhile.
    ASSERT_TRUE(lista->focusKey({{QStringLiteral("ID"), 2}}));
    // Row 2 is a pending original too, so the one reason left for the refusal is the trip window
    // still open.
    EXPECT_EQ(lista->NuevoViaje(), nullptr);
    EXPECT_EQ(dialogs.shown.back().text, "Tiene otro transporte abierto. Guarde o cancele los cambios antes de continuar.");
    // The trip window has to carry what it needs for the link, the message ID, because the list
    // that opened it no longer exists when Accept is pressed.
    delete lista;

    viaje->aceptar->click();
    // MAX gives NULL when no trip was saved, and NULL reads as an empty text, which the next check
    // reports along with the dialogs.
    const QString codigo = scalar(QStringLiteral("SELECT MAX(CODIGO) FROM VIAJES WHERE EMPRESA = 1 AND PCSDOCNUM = 'DUT0042'")).toString();
    ASSERT_FALSE(codigo.isEmpty()) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(estado(1), 2);
    EXPECT_EQ(scalar("SELECT VIAJECODIGO FROM VALENCIAPORTRECIBIDO WHERE ID = 1").toString(), codigo);
    // The list shows the link with its year and number.
    TfrmValenciaportRecibido otra(sesion);
    // An assigned message is no longer pending, so the filter has to be off to find it.
    otra.VerPendientes(false);
    ASSERT_TRUE(otra.focusKey({{QStringLiteral("ID"), 1}}));
    // Just the ending is compared, a slash and the trip number, because the year in front depends
    // on how the trip was numbered.
    EXPECT_TRUE(otra.Modulo().RecibidoPdte().asString(QStringLiteral("STRVIAJE")).endsWith(QLatin1Char('/') + codigo));
}

TEST_F(ValenciaportRecibido, CancelledTripLeavesTheRowPending)
{
    TfrmValenciaportRecibido lista(sesion);
    ASSERT_TRUE(lista.focusKey({{QStringLiteral("ID"), 1}}));
    QPointer<TfrmViajes> viaje = lista.NuevoViaje();
    ASSERT_TRUE(viaje);
    dialogs.answer(kSi);  // leave without saving
    viaje->close();
    // If closing already destroyed the window the QPointer gives null and the delete does nothing;
    // otherwise the window is freed here.
    delete viaje.data();
    EXPECT_EQ(estado(1), 1);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM VIAJES WHERE PCSDOCNUM = 'DUT0042'").toInt(), 0);
}

TEST_F(ValenciaportRecibido, OnlyOriginalsBecomeTripsWithoutAsking)
{
    TfrmValenciaportRecibido lista(sesion);
    // The rows tried here, 3, 5 and 8, are all left out by the pending filter, so focusKey would
    // not find them with it on.
    lista.VerPendientes(false);
    // An acknowledgement: nothing, not a word.
    ASSERT_TRUE(lista.focusKey({{QStringLiteral("ID"), 3}}));
    EXPECT_EQ(lista.NuevoViaje(), nullptr);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // An assigned row: nothing either.
    ASSERT_TRUE(lista.focusKey({{QStringLiteral("ID"), 5}}));
    EXPECT_EQ(lista.NuevoViaje(), nullptr);
    EXPECT_TRUE(dialogs.shown.isEmpty());
    // A replacement asks first; No leaves everything as it was.
    ASSERT_TRUE(lista.focusKey({{QStringLiteral("ID"), 8}}));
    // Queued before the call. The row is a transport document with function REPLACE, which can
    // become a trip but needs a confirmation, unlike rows 3 and 5, which are passed over in
    // silence.
    dialogs.answer(kNo);
    EXPECT_EQ(lista.NuevoViaje(), nullptr);
    ASSERT_EQ(dialogs.shown.size(), 1);
    EXPECT_EQ(dialogs.shown.back().text,
              "El mensaje seleccionado es un UnifiedInlandTransportDocument REPLACE, en lugar de un "
              "UnifiedInlandTransportDocument ORIGINAL o un ReleaseOrder ORIGINAL, estando el sistema diseñado para "
              "procesar sólo estos últimos tipos de mensaje.\r\n\r\n¿Está seguro de que desea generar un transporte a partir "
              "del mensaje seleccionado?");
    // After a No there must be neither a window left open nor a change of state.
    EXPECT_EQ(widgets::openWindow(QStringLiteral("frmViajes")), nullptr);
    EXPECT_EQ(estado(8), 1);
}

TEST_F(ValenciaportRecibido, AssignsTheMessageToAnExistingTrip)
{
    // A trip of its own first.
    TfrmValenciaportRecibido lista(sesion);
    ASSERT_TRUE(lista.focusKey({{QStringLiteral("ID"), 1}}));
    QPointer<TfrmViajes> nuevo = lista.NuevoViaje();
    ASSERT_TRUE(nuevo);
    nuevo->aceptar->click();
    // Year and number make up the key that the replaced search returns below.
    const int ano = scalar("SELECT MAX(ANO) FROM VIAJES WHERE PCSDOCNUM = 'DUT0042'").toInt();
    const int codigo = scalar("SELECT MAX(CODIGO) FROM VIAJES WHERE PCSDOCNUM = 'DUT0042'").toInt();
    // Row 8 gets the document of row 1, so its XML now says ORIGINAL while its HEADERFUNCTION
    // column still says REPLACE.
    exec("UPDATE VALENCIAPORTRECIBIDO SET XML = (SELECT XML FROM VALENCIAPORTRECIBIDO WHERE ID = 1) WHERE ID = 8");
    // The list read its rows before the update above and has to load them again.
    lista.Refrescar();
    lista.VerPendientes(false);
    ASSERT_TRUE(lista.focusKey({{QStringLiteral("ID"), 8}}));
    // Stands in for the search of a trip: it returns the year and number of the one just saved, so
    // no window waits for a choice.
    lista.buscaViaje = [&] { return std::make_optional(std::make_pair(ano, codigo)); };
    dialogs.answer(kSi);
    QPointer<TfrmViajes> viaje = lista.AsignarViaje();
    ASSERT_TRUE(viaje) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(viaje->ValenciaportID, 8);
    viaje->aceptar->click();
    EXPECT_EQ(estado(8), 2);
    EXPECT_EQ(scalar("SELECT VIAJECODIGO FROM VALENCIAPORTRECIBIDO WHERE ID = 8").toInt(), codigo);
    // The list caught up with the link.
    EXPECT_EQ(lista.Modulo().RecibidoPdte().locate({{QStringLiteral("ID"), 8}}), true);
    EXPECT_EQ(lista.Modulo().RecibidoPdte().asInt(QStringLiteral("ESTADO")), 2);
}

TEST_F(ValenciaportRecibido, FailedMappingLeavesNoTripBehind)
{
    // Changes nothing but the operation type, to a value the mapper doesn't know, so the failure
    // comes once the new trip has been started.
    testsupport::exec(database.connection(), QStringLiteral("UPDATE VALENCIAPORTRECIBIDO SET XML = :XML WHERE ID = 1"),
                      {{"XML", dut("ORIGINAL").replace(QStringLiteral(">IMPORT<"), QStringLiteral(">EXTEND<"))}});
    // Taken before the attempts and compared afterwards, so the test doesn't depend on how many
    // trips the demo data holds.
    const int antes = scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJES")).toInt();
    // Tried with both values of EmpresaAccionCrearRegistro, because a failed mapping has to leave
    // the trips as they were whichever is set.
    for (const int crearYa : {0, 1}) {
        SCOPED_TRACE(crearYa);
        ajustes.EmpresaAccionCrearRegistro = crearYa;
        sesion.EstableceEmpresa(ajustes);
        TfrmValenciaportRecibido lista(sesion);
        ASSERT_TRUE(lista.focusKey({{QStringLiteral("ID"), 1}}));
        EXPECT_EQ(lista.NuevoViaje(), nullptr);
        ASSERT_FALSE(dialogs.shown.isEmpty());
        EXPECT_EQ(dialogs.shown.back().text,
                  "Ha ocurrido un error pasando los datos de Valenciaport al viaje:\r\nOperationType EXTEND desconocido.");
        // The half-made trip window must be gone as well; left open, it would make the next
        // attempt stop with the notice about another open trip.
        EXPECT_EQ(widgets::openWindow(QStringLiteral("frmViajes")), nullptr);
        EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJES")).toInt(), antes);
        EXPECT_EQ(estado(1), 1);
    }
}

TEST_F(ValenciaportRecibido, MenuOpensOneWindow)
{
    // Installing must leave an opener registered under the window's name. The test looks it up
    // without running it.
    portmessages::InstalaVentanasValenciaport();
    EXPECT_TRUE(bool(widgets::opener(QStringLiteral("frmValenciaportRecibido"))));
}

} // namespace
