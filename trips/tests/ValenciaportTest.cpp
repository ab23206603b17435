// The Valencia queues, the message-to-trip mapper over the trips module and the inland transport
// details of a trip, on real databases; the real release and acceptance orders when the shared
// fixtures are present.
#include "trips/tests/PruebaViajes.h"

#include <QFile>

#include "base/Excepciones.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "portmessages/ValenciaportITD.h"
#include "trips/DModValenciaport.h"
#include "trips/ValenciaportEnvio.h"
#include "trips/ValenciaportViaje.h"
#include "base/Reloj.h"

namespace {

// Returns an empty text when the file can't be opened, which the caller takes as a reason to skip
// the test instead of failing it.
QString fixture(const char* nombre)
{
    QFile f(QStringLiteral(VELMORA_SHARED_DIR "/fixtures/valencia/") + QString::fromLatin1(nombre));
    if (!f.open(QIODevice::ReadOnly)) return QString();
    return QString::fromUtf8(f.readAll());
}

// One loading or unloading place. The first two fields may carry accents and are read as UTF-8;
// the street isn't given here, as dut() builds it from the place, "Calle X" for "X".
struct Detalle {
    const char* lugar;
    const char* poblacion;
    const char* cp;
    const char* referencia;
};

// A unified document of one container with its loading/unloading details.
QString dut(const char* funcion, const QList<Detalle>& detalles, const char* operacion = "IMPORT",
            const QString& extraDocumento = {})
{
    QString lu;
    for (const Detalle& d : detalles)
        lu += QStringLiteral("<LoadingUnloadingDetails><LocationName>%1</LocationName><StreetAddress>Calle %1</StreetAddress>"
                             "<City>%2</City><PostalCode>%3</PostalCode><Reference>%4</Reference></LoadingUnloadingDetails>")
                  .arg(QString::fromUtf8(d.lugar), QString::fromUtf8(d.poblacion), QString::fromLatin1(d.cp),
                       QString::fromLatin1(d.referencia));
    // The places are numbered out of order: %4, the extra text, falls inside DocumentDetails,
    // while %3, the places, goes later inside the container. The four values are passed in a
    // single arg call, so a percent sign in one of them isn't taken for another place.
    return QStringLiteral(
               "<UnifiedInlandTransportDocument><MessageHeader><SenderIdentification>VALENCIAPORT</SenderIdentification>"
               "<RecipientIdentification>ABCD</RecipientIdentification><Number>VP1</Number>"
               "<DateAndTime>2026-05-05T08:00:00</DateAndTime><Type>DUT</Type><Function>%1</Function></MessageHeader>"
               "<DocumentDetails><OperationType>%2</OperationType><References><PCSDocumentNumber>DUT0001</PCSDocumentNumber>"
               "<BookingNumber>BK-1</BookingNumber></References>"
               "<Parties><Type>CONTRACTING_PARTY</Type><PCSCode>CPTY</PCSCode><Name>Contratante SA</Name>"
               "<NationalIdentityNumber>B11111111</NationalIdentityNumber><StreetAddress>Av. Puerto 1</StreetAddress>"
               "<City>Valencia</City><PostalCode>46024</PostalCode></Parties>"
               "<Parties><Type>CONTAINER_PROVIDER</Type><PCSCode>PROV</PCSCode><Name>Naviera</Name></Parties>%4"
               "</DocumentDetails><Containers><ContainerDetails><PlateNumber>MSCU1234565</PlateNumber><ItemNumber>2</ItemNumber>%3"
               "</ContainerDetails></Containers></UnifiedInlandTransportDocument>")
        .arg(QString::fromLatin1(funcion), QString::fromLatin1(operacion), lu, extraDocumento);
}

// Fixture for the queues and the mapper. Its helpers cover the usual path: viajeConLineas() saves
// a trip, mapea() pours a message onto an open one, and lugares() reads back the saved lines.
class Valenciaport : public PruebaViajes {
protected:
    void SetUp() override
    {
        PruebaViajes::SetUp();
        exec("UPDATE EMPRESAS SET VPPCSCODE = 'ABCD' WHERE CODIGO = 1");
        // Mirrors in the session's settings the code written to the table, and lifts the customer
        // requirement, since many trips here are saved without one.
        ajusta([](TAjustesEmpresa& e) {
            e.EmpresaVpPCSCode = QStringLiteral("ABCD");
            e.EmpresaViajeFechaCDMaxDias = 0;
            e.EmpresaViajeClienteObligatorio = false;
        });
    }

    // Maps a message onto the module's open trip, as the received-messages window does.
    void mapea(TDMViajes& dm, const QString& xml)
    {
        dm.GenerandoViaje = true;
        // The destructor lowers the flag even when MensajeToViaje throws, which several tests
        // provoke on purpose; otherwise the module would go on behaving as if a message were being
        // mapped.
        struct Fin {
            TDMViajes& dm;
            ~Fin() { dm.GenerandoViaje = false; }
        } fin{dm};
        // Shares the trip's own transaction, so customers created or changed by the mapping are
        // kept or undone together with the trip.
        TValenciaportViaje mapper(dm.TransacViajes(), 1);
        mapper.XML = xml;
        // The mapper writes straight into the module's open record sets. Nothing is final until
        // GuardarViaje, and the tests that call CancelaViaje lose the changes.
        mapper.QryViaje = &dm.Viajes();
        mapper.QryViajeLineas = &dm.Lineas();
        mapper.MensajeToViaje();
        // Not reached when the mapping throws, so avisos then keeps the text of the previous call.
        avisos = mapper.Avisos();
    }

    // A saved trip with lines of those places; its number.
    int viajeConLineas(const QStringList& lugares)
    {
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        for (const QString& l : lugares) {
            // A line is started, filled and posted before the next one, so they are numbered in
            // the order of the list.
            dm.NuevaLinea();
            dm.Lineas().setValue(QStringLiteral("NOMBREEMPCARGADESCARGA"), l);
            dm.Lineas().post();
        }
        // Saved before the code is returned, because the tests open this trip from another module
        // or change it with plain SQL.
        dm.GuardarViaje();
        return int(dm.Viajes().asInt(QStringLiteral("CODIGO")));
    }

    QStringList lugares(int codigo)
    {
        QStringList r;
        // Reads in a transaction of its own, so it sees what has been committed and not the
        // pending edits of an open module. Ordering by NUMEROLINEA lets the tests compare
        // positions.
        db::Transaction t(database.connection());
        db::Query q(t, QStringLiteral("SELECT NOMBREEMPCARGADESCARGA FROM VIAJESLINEAS WHERE EMPRESA = 1 AND CODVIAJE = :C "
                                      "ORDER BY NUMEROLINEA"));
        q.bind(QStringLiteral("C"), codigo).execute();
        while (q.next()) r << q.field(0).asString();
        return r;
    }

    QString avisos;
};

TEST_F(Valenciaport, MessageNumberIsThePcsCodeAndTenDigits)
{
    // Fixes the counter so that the numbers can be foretold: from 41 the next is 42, filled with
    // zeros to ten digits behind the company code. The second call must not repeat it.
    exec("ALTER SEQUENCE GEN_VALENCIAPORTNUMBER RESTART WITH 41");
    TdmValenciaport cola(sesion);
    EXPECT_EQ(cola.NuevoHeaderNumber(), "ABCD0000000042");
    EXPECT_EQ(cola.NuevoHeaderNumber(), "ABCD0000000043");
}

TEST_F(Valenciaport, QueuedMessageWaitsForTheServiceWithItsTrip)
{
    TdmValenciaport cola(sesion);
    TValenciaportITD m;
    m.setHeader_SenderIdentification(QStringLiteral("ABCD"));
    m.setHeader_RecipientIdentification(QStringLiteral("VALENCIAPORT"));
    m.setHeader_Number(QStringLiteral("ABCD0000000001"));
    m.setHeader_DateAndTime(QDateTime(QDate(2026, 5, 10), QTime(8, 30)));
    m.setPCSDocumentNumber(QStringLiteral("DOC-1"));
    // The last three arguments are the company, year and number of the trip. The result is the ID
    // of the queued row, used below to read it back.
    const int id = cola.EnviarMensaje(m, 1, 2024, 15);
    ASSERT_GT(id, 0);
    const QString w = QStringLiteral(" FROM VALENCIAPORTENVIADO WHERE ID = %1").arg(id);
    // State 0 with no sending date marks a message still waiting: queuing it stores it but doesn't
    // send it.
    EXPECT_EQ(scalar(QStringLiteral("SELECT ESTADO") + w).toInt(), 0);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT ENVIO") + w).isNull());
    EXPECT_EQ(scalar(QStringLiteral("SELECT TIPO") + w).toString(), "InlandTransportDetails");
    EXPECT_EQ(scalar(QStringLiteral("SELECT VIAJEANO || '/' || VIAJECODIGO || '/' || VIAJEEMPRESA") + w).toString(), "2024/15/1");
    EXPECT_EQ(scalar(QStringLiteral("SELECT HEADERNUMBER") + w).toString(), "ABCD0000000001");
    EXPECT_EQ(scalar(QStringLiteral("SELECT PCSDOCUMENTNUMBER") + w).toString(), "DOC-1");
    // The stored XML has to carry the same document number as the column, since both come from the
    // message object.
    EXPECT_TRUE(scalar(QStringLiteral("SELECT XML") + w).toString().contains("<PCSDocumentNumber>DOC-1</PCSDocumentNumber>"));
}

TEST_F(Valenciaport, ReceivedListShowsProcessedRowsOfTheCompany)
{
    // A received row and how the list should show it. For the rows with listada at false the two
    // texts are not looked at.
    struct Fila {
        int estado;
        const char* receptor;
        const char* viaje;  // "ano/codigo" or null
        bool listada;
        const char* strEstado;
        const char* strViaje;
    };
    // State 0 and the row of another recipient stay out. State 7, which has no name, is still
    // listed, but with an empty state text.
    const Fila filas[] = {
        {0, "ABCD", nullptr, false, "", ""},
        {1, "ABCD", nullptr, true, "Pendiente", ""},
        {2, "ABCD", "2024/15", true, "Asignado", "2024/15"},
        {3, "ABCD", nullptr, true, "Caducado", ""},
        {4, "ABCD", nullptr, true, "Archivado", ""},
        {7, "ABCD", nullptr, true, "", ""},
        {1, "OTRA", nullptr, false, "", ""},
    };
    int n = 0;
    for (const Fila& f : filas) {
        ++n;
        // Splits "2024/15" into year and number; without a trip the word NULL goes unquoted into
        // the SQL, so the columns are truly empty.
        const QStringList v = f.viaje ? QString::fromLatin1(f.viaje).split('/') : QStringList{QStringLiteral("NULL"), QStringLiteral("NULL")};
        exec(QStringLiteral("INSERT INTO VALENCIAPORTRECIBIDO (ID, ESTADO, HEADERRECIPIENT, HEADERNUMBER, VIAJEEMPRESA, VIAJEANO, "
                            "VIAJECODIGO) VALUES (%1, %2, '%3', 'N%1', %4, %5, %6)")
                 .arg(n).arg(f.estado).arg(QString::fromLatin1(f.receptor), f.viaje ? QStringLiteral("1") : QStringLiteral("NULL"), v[0], v[1]));
    }
    TdmValenciaport cola(sesion);
    // The list has to be opened before its rows can be searched; RecibidoPdte() then gives the
    // same record set that CambiaEstadoActual works on.
    cola.AbreRecibidoPdte();
    db::RecordSet& r = cola.RecibidoPdte();
    n = 0;
    for (const Fila& f : filas) {
        ++n;
        SCOPED_TRACE(n);
        const bool esta = r.locate({{QStringLiteral("ID"), n}});
        // Checks both directions: a row that should be hidden fails the test if found, and one
        // that should be listed fails if missing.
        ASSERT_EQ(esta, f.listada);
        if (!esta) continue;
        EXPECT_EQ(r.asString(QStringLiteral("STRESTADO")), QString::fromUtf8(f.strEstado));
        EXPECT_EQ(r.asString(QStringLiteral("STRVIAJE")), QString::fromUtf8(f.strViaje));
    }
    // Archiving and taking it back commit at once.
    ASSERT_TRUE(r.locate({{QStringLiteral("ID"), 2}}));
    // Acts on the row where the list stands, hence the locate before it. Row 2 is assigned, and
    // the module changes it all the same; the refusal to archive assigned messages is checked on
    // the window's tests.
    cola.CambiaEstadoActual(vpArchivado);
    EXPECT_EQ(scalar("SELECT ESTADO FROM VALENCIAPORTRECIBIDO WHERE ID = 2").toInt(), 4);
    cola.CambiaEstadoActual(vpPendiente);
    EXPECT_EQ(scalar("SELECT ESTADO FROM VALENCIAPORTRECIBIDO WHERE ID = 2").toInt(), 1);
    // Linking needs no open list.
    EXPECT_TRUE(TdmValenciaport::EnlazaRecibido(database.connection(), 2, 1, 2026, 7));
    EXPECT_EQ(scalar("SELECT ESTADO || ' ' || VIAJEANO || '/' || VIAJECODIGO FROM VALENCIAPORTRECIBIDO WHERE ID = 2").toString(),
              "2 2026/7");
    EXPECT_FALSE(TdmValenciaport::EnlazaRecibido(database.connection(), 999, 1, 2026, 7));
}

TEST(OperationType, GivesTheMovementKind)
{
    EXPECT_EQ(OperationTypeToViajeMovimiento(QStringLiteral("EXPORT")), TViajeMovimiento::vmExport);
    EXPECT_EQ(OperationTypeToViajeMovimiento(QStringLiteral("IMPORT")), TViajeMovimiento::vmImport);
    EXPECT_EQ(OperationTypeToViajeMovimiento(QStringLiteral("TRANSHIPMENT")), TViajeMovimiento::vmTransb);
    EXPECT_EQ(OperationTypeToViajeMovimiento(QStringLiteral("TRANSFER")), TViajeMovimiento::vmTrasla);
    EXPECT_EQ(OperationTypeToViajeMovimiento(QStringLiteral("EXPORT_CANCELLATION")), TViajeMovimiento::vmCanExp);
    // The names are matched exactly: lower case is rejected just like an unknown word, and the
    // message repeats the value received.
    for (const char* malo : {"", "export", "EXTEND"}) {
        try {
            OperationTypeToViajeMovimiento(QString::fromLatin1(malo));
            ADD_FAILURE() << malo;
        } catch (const EVelmora& e) {
            EXPECT_EQ(e.message(), QStringLiteral("OperationType %1 desconocido.").arg(QString::fromLatin1(malo)));
        }
    }
}

// The real release and acceptance orders become new trips with these columns.
TEST_F(Valenciaport, RealOrdersBecomeTrips)
{
    const QString oe = fixture("ReleaseOrder.xml");
    const QString oa = fixture("AcceptanceOrder.xml");
    // The real orders live outside the test tree, so without them the test is skipped, not failed.
    if (oe.isEmpty() || oa.isEmpty()) GTEST_SKIP() << "Sin ../shared/fixtures/valencia: no hay órdenes reales que leer.";
    exec("UPDATE EMPRESAS SET VPMAPEADOCLIENTE = 2, VPMAPEADOREFFACTURA = 1, VPMAPEADOREFERENCIA2 = 2 WHERE CODIGO = 1");
    // These three rows let the PCS codes and the ISO type of the orders turn into the company's
    // own codes: customer 30, carrier 40 and container type 70 in the expected columns.
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, PCSCODE) VALUES (1, 30, 'W.E.C. Lines', 'WHMA')");
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, PCSCODE) VALUES (1, 40, 'Jasaro', 'JSRO')");
    exec("INSERT INTO TIPOCONTENEDORES (EMPRESA, CODIGO, NOMBRE, ISO) VALUES (1, 70, '45 HC', 'LEG1')");

    // An order and the trip columns it should leave, with every value written as text so that one
    // loop can compare numbers, dates and strings.
    struct Caso {
        const char* nombre;
        QString xml;
        QList<std::pair<const char*, const char*>> columnas;
    };
    const QList<Caso> casos = {
        {"ReleaseOrder", oe,
         {{"PCSDOCNUM", "WHMA26050400062585"}, {"VALENCIAPORTESTADO", "CHANGE_ITD"}, {"CODCLIENTE", "30"},
          {"ORDERCLIENTE", "TE682306-E01"}, {"ORDER2CLIENTE", "TE682306"}, {"CODTRANSPORTISTA", "40"},
          {"MOVIMIENTOTIPO", "Export"}, {"TRANSPORTECEDIDO", "0"}, {"CONTAINERPROVIDERREFERENCE", "TE682306-E01"},
          {"BOOKING", "107858-TE682306"}, {"BLNUMBER", "WECC26VALIV1275"}, {"OELOCATORCODE", "R4ZTKT"},
          {"OALOCATORCODE", ""}, {"TRANSPORTOPERATORPCSCODE", "JSRO"}, {"CONTENEDORITEMNUMBER", "1"},
          {"CONTENEDOR", "CNEU4574763"}, {"CONTENEDORTIPO", "70"}, {"ENTREGUESE", "DOCKS LOGISTICS SPAIN, S.A. (DKCV)"},
          {"ADMITASE", ""}, {"ENGANCHE", "0"}}},
        {"AcceptanceOrder", oa,
         {{"PCSDOCNUM", ""}, {"VALENCIAPORTESTADO", "CHANGE_ITD"}, {"CODCLIENTE", "30"}, {"ORDERCLIENTE", "TE682306-A01"},
          {"CODTRANSPORTISTA", "40"}, {"MOVIMIENTOTIPO", "Export"}, {"BOOKING", "107858-TE682306"},
          {"OALOCATORCODE", "R4ZT66"}, {"OELOCATORCODE", ""}, {"CONTENEDOR", "CNEU4574763"}, {"CONTENEDORTIPO", "70"},
          {"MERCANCIADESCRIPCION", "Mercancia General"}, {"MERCANCIAPESO", "24000"}, {"BULTOSNUM", "0"},
          {"BUQUEDESTINO", "LIVERPOOL (GBLIV)"}, {"ADMITASE", "CENTRO LOGISTICO SAN LUIS (SFSL)"},
          {"FECHAESTIMADAENTREGA", "2026-05-05 00:00:00"}}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nombre);
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        mapea(dm, c.xml);
        dm.GuardarViaje();
        // The number is read after saving, and the columns are then read from the table and not
        // from the module's memory.
        const QString clave = QStringLiteral(" FROM VIAJES WHERE EMPRESA = 1 AND CODIGO = %1").arg(dm.Viajes().asInt(QStringLiteral("CODIGO")));
        for (const auto& [columna, esperado] : c.columnas) {
            SCOPED_TRACE(columna);
            // The cast to text lets one query serve for columns of different types. A NULL column
            // comes back as an empty text, so an expected empty value accepts both.
            QString texto = scalar(QStringLiteral("SELECT CAST(%1 AS VARCHAR(400))").arg(QString::fromLatin1(columna)) + clave)
                                 .toString()
                                 .trimmed();
            // Nineteen characters are "yyyy-MM-dd HH:mm:ss"; what follows are fractions of a
            // second that the expected values leave out.
            if (QLatin1String(columna).startsWith(QLatin1String("FECHA"))) texto = texto.left(19);
            // Decimal columns come with two decimals: "24000.00" is cut to "24000" to match the
            // table above.
            if (texto.endsWith(QLatin1String(".00"))) texto.chop(3);
            EXPECT_EQ(texto, QString::fromUtf8(esperado));
        }
        const QString generales = scalar(QStringLiteral("SELECT OBSERVACIONESGENERALES") + clave).toString();
        // The observations name the kind of order with a short prefix, OE for the release order
        // and OA for the acceptance order.
        EXPECT_TRUE(generales.contains(QStringLiteral("Importado desde Valenciaport, %1 ")
                                           .arg(QLatin1String(c.nombre) == QLatin1String("ReleaseOrder") ? "OE" : "OA")))
            << generales.toStdString();
    }
}

TEST_F(Valenciaport, MovementKindFollowsExportAndImportOnly)
{
    struct Caso {
        const char* antes;
        const char* operacion;
        const char* despues;
    };
    // The message replaces the kind when it contradicts it, but a finer kind survives: ExpIVA is
    // already an export, so EXPORT leaves it. TRANSFER doesn't displace Export, while TRANSHIPMENT
    // does fill a trip for which the test set no kind.
    const Caso casos[] = {{"Export", "IMPORT", "Import"}, {"ExpIVA", "EXPORT", "ExpIVA"}, {"Transb", "EXPORT", "Export"},
                          {"Export", "TRANSFER", "Export"}, {"", "TRANSHIPMENT", "Transb"}};
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.antes) + " " + c.operacion);
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        // When the case gives no earlier kind, the column is left as NuevoViaje set it.
        if (*c.antes) dm.Viajes().setValue(QStringLiteral("MOVIMIENTOTIPO"), QString::fromLatin1(c.antes));
        mapea(dm, dut("ORIGINAL", {}, c.operacion));
        EXPECT_EQ(dm.Viajes().asString(QStringLiteral("MOVIMIENTOTIPO")), QString::fromLatin1(c.despues));
        // Ends the trip without saving, so no case leaves rows behind for the next.
        dm.CancelaViaje();
    }
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    try {
        mapea(dm, dut("ORIGINAL", {}, ""));
        ADD_FAILURE();
    } catch (const EVelmora& e) {
        EXPECT_EQ(e.message(), "OperationType  desconocido.");
    }
}

TEST_F(Valenciaport, DetailsBecomeLinesWithThePostalCodeInItsColumn)
{
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    mapea(dm, dut("ORIGINAL", {{"Terminal", "Valencia", "46024", "R1"}, {"Almacén", "Ribarroja", "46190", "R2"}}));
    dm.GuardarViaje();
    const int codigo = int(dm.Viajes().asInt(QStringLiteral("CODIGO")));
    db::Transaction t(database.connection());
    db::Query q(t, QStringLiteral("SELECT NOMBREEMPCARGADESCARGA, LOCALIDADEMPCARGADESCARGA, CODPOSTALEMPCARGADESCARGA, "
                                  "PROVINCIAEMPCARGADESCARGA, ORDENDELCLIENTE, CONCEPTO FROM VIAJESLINEAS "
                                  "WHERE EMPRESA = 1 AND CODVIAJE = :C ORDER BY NUMEROLINEA"));
    q.bind(QStringLiteral("C"), codigo).execute();
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(0).asString(), "Terminal");
    EXPECT_EQ(q.field(2).asString(), "46024");
    // The postal code has a column of its own and must not end up in the province, for which the
    // message brings nothing. NULL and an empty text are both accepted.
    EXPECT_TRUE(q.field(3).isNull() || q.field(3).asString().isEmpty());
    EXPECT_EQ(q.field(4).asString(), "R1");
    // The concept is put together from the place and its town, "Terminal" and "Valencia" giving
    // "Terminal, Valencia".
    EXPECT_EQ(q.field(5).asString(), "Terminal, Valencia");
    ASSERT_TRUE(q.next());
    EXPECT_EQ(q.field(5).asString(), "Almacén, Ribarroja");
    // Two places must give two lines and no more.
    EXPECT_FALSE(q.next());
}

TEST_F(Valenciaport, LinesOfAnExistingTripFollowTheFunction)
{
    // A trip's lines before and after a message. What happens to them depends on the function of
    // the message and, for some functions, on how many places it brings.
    struct Caso {
        const char* funcion;
        QStringList antes;
        QList<Detalle> detalles;
        QStringList despues;
    };
    // REPLACE leaves exactly the message's places. ORIGINAL overwrites by position and adds what
    // is missing, but keeps the surplus: A, B, C with X, Y gives X, Y, C. CHANGE_ITD doesn't touch
    // the lines.
    const QList<Caso> casos = {
        {"REPLACE", {"A", "B"}, {{"X", "", "", ""}, {"Y", "", "", ""}, {"Z", "", "", ""}}, {"X", "Y", "Z"}},
        {"REPLACE", {"A", "B"}, {{"X", "", "", ""}, {"Y", "", "", ""}}, {"X", "Y"}},
        {"ORIGINAL", {"A", "B", "C"}, {{"X", "", "", ""}, {"Y", "", "", ""}}, {"X", "Y", "C"}},
        {"ORIGINAL", {"A"}, {{"X", "", "", ""}, {"Y", "", "", ""}}, {"X", "Y"}},
        {"CHANGE_ITD", {"A", "B"}, {{"X", "", "", ""}}, {"A", "B"}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(std::string(c.funcion) + " " + c.antes.join(',').toStdString());
        const int codigo = viajeConLineas(c.antes);
        TDMViajes dm(sesion);
        // The trip was numbered in the current year, so the year has to come from the same clock
        // and not be written by hand.
        ASSERT_TRUE(dm.AbreViaje(reloj::hoy().year(), codigo));
        // An opened trip has to be put in edit mode before the mapper writes on its record sets.
        dm.EditaViaje();
        mapea(dm, dut(c.funcion, c.detalles));
        dm.GuardarViaje();
        EXPECT_EQ(lugares(codigo), c.despues);
    }
}

TEST_F(Valenciaport, ReplaceNeverDeletesInvoicedLines)
{
    const int ano = reloj::hoy().year();
    const int codigo = viajeConLineas({QStringLiteral("Facturada"), QStringLiteral("B"), QStringLiteral("C")});
    exec(QStringLiteral("UPDATE VIAJESLINEAS SET FACTURAANO = 2026, FACTURASERIE = 'A', FACTURANUMERO = 5 "
                        "WHERE EMPRESA = 1 AND CODVIAJE = %1 AND NUMEROLINEA = 1").arg(codigo));
    {
        // Fewer details: the invoiced line stays whole, the others give way to the message's.
        TDMViajes dm(sesion);
        ASSERT_TRUE(dm.AbreViaje(ano, codigo));
        dm.EditaViaje();
        mapea(dm, dut("REPLACE", {{"X", "", "", ""}, {"Y", "", "", ""}}));
        dm.GuardarViaje();
        // Three lines against two places: B and C are removed, the invoiced line stays as number 1
        // and X and Y come after it, so the trip ends with three lines again.
        EXPECT_EQ(lugares(codigo), (QStringList{"Facturada", "X", "Y"}));
        EXPECT_TRUE(avisos.contains(QStringLiteral("Se han conservado 1 líneas facturadas del transporte."))) << avisos.toStdString();
        EXPECT_EQ(scalar(QStringLiteral("SELECT FACTURANUMERO FROM VIAJESLINEAS WHERE EMPRESA = 1 AND CODVIAJE = %1 "
                                        "AND NUMEROLINEA = 1").arg(codigo)).toInt(), 5);
    }
    {
        // Same number of details: the first one would land on the invoiced line; refused, nothing kept.
        TDMViajes dm(sesion);
        ASSERT_TRUE(dm.AbreViaje(ano, codigo));
        dm.EditaViaje();
        try {
            mapea(dm, dut("REPLACE", {{"P", "", "", ""}, {"Q", "", "", ""}, {"R", "", "", ""}}));
            ADD_FAILURE();
        } catch (const EVelmora& e) {
            EXPECT_EQ(e.message(), "La línea 1 del transporte está facturada: el mensaje no puede cambiar sus datos de carga y descarga.");
        }
        // The exception doesn't close the trip. Cancelling it discards whatever was mapped before
        // the refusal, and the lines read afterwards are those of the first part.
        dm.CancelaViaje();
        EXPECT_EQ(lugares(codigo), (QStringList{"Facturada", "X", "Y"}));
    }
}

TEST_F(Valenciaport, CustomersBelongToTheTripTransaction)
{
    exec("UPDATE EMPRESAS SET VPMAPEADOCLIENTE = 1, VPCREARCLIENTEAUTOMATICO = 1 WHERE CODIGO = 1");
    // An existing customer with code 5 makes the automatic one predictable: the next code is 6.
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE) VALUES (1, 5, 'Otro')");
    {
        // A cancelled trip leaves no new customer behind.
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        mapea(dm, dut("ORIGINAL", {}));
        // The new code is already on the open trip before saving, because the customer was created
        // inside the same transaction.
        EXPECT_EQ(dm.Viajes().asInt(QStringLiteral("CODCLIENTE")), 6);
        dm.CancelaViaje();
        // Just customer 5 is left: cancelling the trip also undid the new customer.
        EXPECT_EQ(scalar("SELECT COUNT(*) FROM CLIENTES WHERE EMPRESA = 1").toInt(), 1);
    }
    {
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        mapea(dm, dut("ORIGINAL", {}));
        dm.GuardarViaje();
        // In SQL, joining a NULL makes the whole text NULL, so a single column left unfilled fails
        // the comparison. The code is 6 again because the cancelled attempt used up nothing.
        EXPECT_EQ(scalar("SELECT NOMBRE || '|' || RAZONSOCIAL || '|' || NIF || '|' || CODPOSTAL || '|' || LOCALIDAD || '|' || "
                         "DIRECCION || '|' || PCSCODE FROM CLIENTES WHERE EMPRESA = 1 AND CODIGO = 6").toString(),
                  "Contratante SA|Contratante SA|B11111111|46024|Valencia|Av. Puerto 1|CPTY");
    }
    // Trips go first because they refer to the customers deleted next; the search by tax id then
    // starts from a table with no PCS codes.
    exec("DELETE FROM VIAJES");
    exec("DELETE FROM CLIENTES");
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, NIF) VALUES (1, 8, 'Por NIF', 'B11111111')");
    {
        // Found by tax id: takes the PCS code (when the trip is saved) and becomes the customer.
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        mapea(dm, dut("ORIGINAL", {}));
        EXPECT_EQ(dm.Viajes().asInt(QStringLiteral("CODCLIENTE")), 8);
        dm.CancelaViaje();
        // The PCS code was written to the customer in the trip's transaction, so cancelling the
        // trip takes it back.
        EXPECT_TRUE(scalar("SELECT PCSCODE FROM CLIENTES WHERE CODIGO = 8").isNull());
    }
    // A second customer with the same tax id makes the search ambiguous. The mapper then chooses
    // neither: the trip stays without a customer and a warning names the tax id and the
    // contracting party.
    exec("INSERT INTO CLIENTES (EMPRESA, CODIGO, NOMBRE, NIF) VALUES (1, 9, 'Otro NIF', 'B11111111')");
    {
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        mapea(dm, dut("ORIGINAL", {}));
        EXPECT_TRUE(dm.Viajes().isNull(QStringLiteral("CODCLIENTE")) || dm.Viajes().asInt(QStringLiteral("CODCLIENTE")) == 0);
        EXPECT_TRUE(avisos.contains(QStringLiteral("Se ha encontrado más de un cliente (demandante de transporte) con NIF B11111111 "
                                                   "(Contratante SA).")));
        dm.CancelaViaje();
    }
}

TEST_F(Valenciaport, AmendmentKeepsReferencesAndRewritesObservations)
{
    exec("UPDATE EMPRESAS SET VPMAPEADOREFFACTURA = 2 WHERE CODIGO = 1");
    const int codigo = viajeConLineas({QStringLiteral("A")});
    // Gives the trip values that can be told apart from the message's: the reference must survive,
    // while the old observations must be replaced and not added to.
    exec(QStringLiteral("UPDATE VIAJES SET ORDERCLIENTE = 'MIA', OBSERVACIONESGENERALES = 'vieja', MOVIMIENTOTIPO = 'Import' "
                        "WHERE CODIGO = %1").arg(codigo));
    TDMViajes dm(sesion);
    ASSERT_TRUE(dm.AbreViaje(reloj::hoy().year(), codigo));
    dm.EditaViaje();
    // CHANGE_ITD is the amendment. It brings a place, X, to show that line A is kept even so, and
    // a remark, so there is something new for the observations.
    mapea(dm, dut("CHANGE_ITD", {{"X", "", "", ""}}, "IMPORT",
                  QStringLiteral("<Remarks><Type>FROM_CONTRACTING_COMPANY</Type><Remark>Llamar antes</Remark></Remarks>")));
    dm.GuardarViaje();
    EXPECT_EQ(scalar(QStringLiteral("SELECT ORDERCLIENTE FROM VIAJES WHERE CODIGO = %1").arg(codigo)).toString(), "MIA");
    // The booking has no such protection and is updated from an amendment, unlike the customer's
    // reference.
    EXPECT_EQ(scalar(QStringLiteral("SELECT BOOKING FROM VIAJES WHERE CODIGO = %1").arg(codigo)).toString(), "BK-1");
    EXPECT_EQ(lugares(codigo), QStringList{"A"});
    const QString generales = scalar(QStringLiteral("SELECT OBSERVACIONESGENERALES FROM VIAJES WHERE CODIGO = %1").arg(codigo)).toString();
    EXPECT_FALSE(generales.contains(QLatin1String("vieja")));
    EXPECT_TRUE(generales.startsWith(QLatin1String("Importado desde Valenciaport, DUT DUT0001."))) << generales.toStdString();
}

// An amendment on an existing trip: what only a first issue may change stays, the rest follows.
TEST_F(Valenciaport, AmendmentChangesOnlyWhatAlwaysFollowsTheMessage)
{
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, PCSCODE) VALUES (1, 40, 'Jasaro', 'JSRO')");
    exec("INSERT INTO TIPOCONTENEDORES (EMPRESA, CODIGO, NOMBRE, ISO) VALUES (1, 70, '45 HC', 'LEG1')");
    // The trip starts with type 71 while the message brings LEG1, which is type 70, so the value
    // left at the end tells whether the column was overwritten.
    exec("INSERT INTO TIPOCONTENEDORES (EMPRESA, CODIGO, NOMBRE, ISO) VALUES (1, 71, '20 DV', '22G1')");
    // Despite its name it holds a party, the transport operator JSRO, which is the PCS code of
    // carrier 40.
    const QString contenedor = QStringLiteral(
        "<Parties><Type>TRANSPORT_OPERATOR</Type><PCSCode>JSRO</PCSCode><Name>Jasaro</Name></Parties>");
    const auto mensaje = [&](const char* operacion) {
        // The pieces that dut() lacks are inserted by replacing fixed texts of its result. If
        // dut() changed its item number, 2, the first replacement would find nothing and the ISO
        // type would go missing without an error.
        return dut("CHANGE_ITD", {{"Nuevo lugar", "Sagunto", "46500", "R9"}}, operacion, contenedor)
                            .replace(QStringLiteral("<ItemNumber>2</ItemNumber>"),
                                     QStringLiteral("<ItemNumber>2</ItemNumber><ISOType>LEG1</ISOType>"))
                            .replace(QStringLiteral("</ContainerDetails>"),
                                     QStringLiteral("</ContainerDetails><ReleaseDetails><Seals><Value>S-NEW</Value></Seals>"
                                                    "</ReleaseDetails>"));
    };
    struct Caso {
        const char* movimiento;
        const char* operacion;
        const char* precinto;  // after the message
    };
    // Seals follow on a non-export trip only (the movement as the message leaves it).
    for (const Caso& c : {Caso{"Import", "IMPORT", "S-NEW"}, Caso{"Export", "EXPORT", "S-OLD"}, Caso{"Export", "IMPORT", "S-NEW"}}) {
        // In the third case the trip starts as Export but the message says IMPORT: the movement is
        // changed first and the seal is judged by the new one, so S-NEW replaces S-OLD.
        SCOPED_TRACE(std::string(c.movimiento) + " " + c.operacion);
        const int codigo = viajeConLineas({QStringLiteral("A")});
        // Sets a loading town, a container type, a seal and a loading date with time, all
        // different from what the message brings or absent from it, to see which of them remain.
        exec(QStringLiteral("UPDATE VIAJES SET MOVIMIENTOTIPO = '%1', POBCARGA = 'Antes', CONTENEDORTIPO = 71, PRECINTO = 'S-OLD', "
                            "FECHAESTIMADACARGA = '2026-05-05 15:30:00' WHERE CODIGO = %2")
                 .arg(QLatin1String(c.movimiento)).arg(codigo));
        TDMViajes dm(sesion);
        ASSERT_TRUE(dm.AbreViaje(reloj::hoy().year(), codigo));
        dm.EditaViaje();
        mapea(dm, mensaje(c.operacion));
        dm.GuardarViaje();
        const QString w = QStringLiteral(" FROM VIAJES WHERE CODIGO = %1").arg(codigo);
        EXPECT_EQ(scalar(QStringLiteral("SELECT POBCARGA") + w).toString(), "Antes");
        EXPECT_EQ(scalar(QStringLiteral("SELECT CONTENEDORTIPO") + w).toInt(), 71);
        // The carrier follows an amendment too: the trip had none, and gets 40 through the
        // operator's PCS code.
        EXPECT_EQ(scalar(QStringLiteral("SELECT CODTRANSPORTISTA") + w).toInt(), 40);
        EXPECT_EQ(scalar(QStringLiteral("SELECT PRECINTO") + w).toString(), QLatin1String(c.precinto));
        EXPECT_EQ(scalar(QStringLiteral("SELECT CAST(FECHAESTIMADACARGA AS VARCHAR(30))") + w).toString().left(16), "2026-05-05 15:30");
        EXPECT_EQ(scalar(QStringLiteral("SELECT VALENCIAPORTESTADO") + w).toString(), "CHANGE_ITD");
        EXPECT_EQ(lugares(codigo), QStringList{"A"});
    }
}

// A date without time of day on a day the column already holds keeps the column's time.
TEST_F(Valenciaport, MidnightKeepsTheTimeOfTheSameDay)
{
    struct Caso {
        const char* antes;
        const char* mensaje;
        const char* despues;
    };
    // Midnight stands for "no time given". On the same day 15:30 is kept, but a real time, 10:00,
    // replaces it. If the day changes from the 4th to the 5th the old time is dropped, and an
    // empty column simply takes midnight.
    const Caso casos[] = {
        {"2026-05-05 15:30", "2026-05-05T00:00:00", "2026-05-05 15:30"},
        {"2026-05-05 15:30", "2026-05-05T10:00:00", "2026-05-05 10:00"},
        {"2026-05-04 15:30", "2026-05-05T00:00:00", "2026-05-05 00:00"},
        {nullptr, "2026-05-05T00:00:00", "2026-05-05 00:00"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.mensaje);
        TDMViajes dm(sesion);
        dm.NuevoViaje();
        // A null pointer means the trip has no earlier date, so the column is left as it is.
        if (c.antes)
            dm.Viajes().setValue(QStringLiteral("FECHAESTIMADAENTREGA"),
                                 QDateTime::fromString(QString::fromLatin1(c.antes), QStringLiteral("yyyy-MM-dd HH:mm")));
        // Adds the date proposed by the contracting company in an acceptance block, placed right
        // after the container; that is where the estimated delivery date is read from.
        const QString xml = dut("ORIGINAL", {}).replace(
            QStringLiteral("</ContainerDetails>"),
            QStringLiteral("</ContainerDetails><AcceptanceDetails><DatesAndTimes><ProposedByContractingCompany>%1"
                           "</ProposedByContractingCompany></DatesAndTimes></AcceptanceDetails>")
                .arg(QString::fromLatin1(c.mensaje)));
        mapea(dm, xml);
        // Read from the open record set without saving, as the rule is applied by the mapping
        // itself.
        EXPECT_EQ(dm.Viajes().value(QStringLiteral("FECHAESTIMADAENTREGA")).toDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm")),
                  QLatin1String(c.despues));
        dm.CancelaViaje();
    }
}

TEST_F(Valenciaport, AcknowledgementOnlySetsItsState)
{
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    mapea(dm, QStringLiteral("<Acknowledgment><MessageHeader><SenderIdentification>VALENCIAPORT</SenderIdentification>"
                             "<RecipientIdentification>ABCD</RecipientIdentification><Number>1</Number>"
                             "<DateAndTime>2026-05-05T08:00:00</DateAndTime><Function>ACCEPTED</Function></MessageHeader>"
                             "<ReferencesToMessage><Number>X</Number></ReferencesToMessage></Acknowledgment>"));
    EXPECT_EQ(dm.Viajes().asString(QStringLiteral("VALENCIAPORTACKESTADO")), "ACCEPTED");
    // An acknowledgement answers an earlier message and assigns nothing, so the document number of
    // the trip has to stay empty.
    EXPECT_TRUE(dm.Viajes().isNull(QStringLiteral("PCSDOCNUM")));
    dm.CancelaViaje();
    TDMViajes otro(sesion);
    otro.NuevoViaje();
    try {
        // Inland transport details are the message the company sends, not one it makes trips from,
        // so the mapper names the type and refuses it.
        mapea(otro, QStringLiteral("<InlandTransportDetails><MessageHeader><SenderIdentification>A</SenderIdentification>"
                                   "<RecipientIdentification>B</RecipientIdentification><Number>1</Number>"
                                   "<DateAndTime>2026-05-05T08:00:00</DateAndTime></MessageHeader></InlandTransportDetails>"));
        ADD_FAILURE();
    } catch (const EVelmora& e) {
        EXPECT_EQ(e.message(), "MensajeToViaje: InlandTransportDetails no es un tipo de mensaje convertible en viaje.");
    }
}

TEST_F(Valenciaport, UnlinkingATripFreesItsRows)
{
    // Two rows of trip 2024/15, one in each queue, and a received row of trip 16 that must come
    // through untouched.
    exec("INSERT INTO VALENCIAPORTRECIBIDO (ID, ESTADO, VIAJEEMPRESA, VIAJEANO, VIAJECODIGO) VALUES (1, 2, 1, 2024, 15)");
    exec("INSERT INTO VALENCIAPORTENVIADO (ID, ESTADO, VIAJEEMPRESA, VIAJEANO, VIAJECODIGO) VALUES (2, 1, 1, 2024, 15)");
    exec("INSERT INTO VALENCIAPORTRECIBIDO (ID, ESTADO, VIAJEEMPRESA, VIAJEANO, VIAJECODIGO) VALUES (3, 2, 1, 2024, 16)");
    db::Transaction t(database.connection());
    TValenciaportViaje m(t, 1);
    // The year and number are enough here, along with the company given to the constructor; no
    // message is loaded.
    m.AnoViaje = 2024;
    m.CodigoViaje = 15;
    m.EliminaViaje();
    // EliminaViaje leaves the commit to the owner of the transaction, and the checks below read
    // the committed state.
    t.commit();
    // A received message goes back to pending, so another trip can be made from it. A sent one
    // keeps its state, 1, and loses just the link, because it did go out.
    EXPECT_EQ(scalar("SELECT ESTADO FROM VALENCIAPORTRECIBIDO WHERE ID = 1").toInt(), 1);
    EXPECT_TRUE(scalar("SELECT VIAJECODIGO FROM VALENCIAPORTRECIBIDO WHERE ID = 1").isNull());
    EXPECT_EQ(scalar("SELECT ESTADO FROM VALENCIAPORTENVIADO WHERE ID = 2").toInt(), 1);
    EXPECT_TRUE(scalar("SELECT VIAJEANO FROM VALENCIAPORTENVIADO WHERE ID = 2").isNull());
    EXPECT_EQ(scalar("SELECT VIAJECODIGO FROM VALENCIAPORTRECIBIDO WHERE ID = 3").toInt(), 16);
}

TEST_F(Valenciaport, DeletedTripLeavesItsQueueRowsUnlinked)
{
    const int codigo = viajeConLineas({QStringLiteral("A")});
    const int ano = reloj::hoy().year();
    exec(QStringLiteral("INSERT INTO VALENCIAPORTRECIBIDO (ID, ESTADO, VIAJEEMPRESA, VIAJEANO, VIAJECODIGO) VALUES (1, 2, 1, %1, %2)")
             .arg(ano).arg(codigo));
    exec(QStringLiteral("INSERT INTO VALENCIAPORTENVIADO (ID, ESTADO, VIAJEEMPRESA, VIAJEANO, VIAJECODIGO) VALUES (2, 1, 1, %1, %2)")
             .arg(ano).arg(codigo));
    TDMViajes dm(sesion);
    ASSERT_TRUE(dm.AbreViaje(ano, codigo));
    // Same unlinking as in the previous test, but reached by deleting the trip through its module,
    // which has to take care of the queue rows itself.
    ASSERT_TRUE(dm.EliminaViaje());
    // State and missing link are checked in one query: if the link were still there no row would
    // match, and the result would read as 0 instead of 1.
    EXPECT_EQ(scalar("SELECT ESTADO FROM VALENCIAPORTRECIBIDO WHERE ID = 1 AND VIAJECODIGO IS NULL").toInt(), 1);
    EXPECT_EQ(scalar("SELECT ESTADO FROM VALENCIAPORTENVIADO WHERE ID = 2 AND VIAJECODIGO IS NULL").toInt(), 1);
}

TEST_F(Valenciaport, MapperOpensTheTripByItsKey)
{
    const int codigo = viajeConLineas({QStringLiteral("A")});
    // The mapper works here without the trips module: no record sets are given to it, so it opens
    // the trip by year and number in this transaction.
    db::Transaction t(database.connection(), db::Isolation::Snapshot);
    TValenciaportViaje m(t, 1);
    m.AnoViaje = reloj::hoy().year();
    m.CodigoViaje = codigo;
    m.XML = dut("REPLACE", {{"X", "", "", ""}, {"Y", "", "", ""}});
    m.MensajeToViaje();
    // Nothing calls GuardarViaje in this path, so the mapper has to write the trip and its lines
    // itself and the caller has to commit.
    t.commit();
    EXPECT_EQ(lugares(codigo), (QStringList{"X", "Y"}));
    EXPECT_EQ(scalar(QStringLiteral("SELECT PCSDOCNUM FROM VIAJES WHERE CODIGO = %1").arg(codigo)).toString(), "DUT0001");
}

// ---------------------------------------------------------------- inland transport details

TEST_F(Valenciaport, TripFillsTheInlandTransportDetails)
{
    // The carrier, vehicle and driver that the trip will name by code; the message needs their
    // plates, names and tax numbers.
    exec("INSERT INTO TRANSPORTISTAS (EMPRESA, CODIGO, NOMBRE, PCSCODE, NIF) VALUES (1, 3, 'Subcontrata', 'SUBC', 'B3')");
    exec("INSERT INTO VEHICULOS (EMPRESA, CODIGO, MATRICULA) VALUES (1, 11, '1234ABC')");
    exec("INSERT INTO CONDUCTORES (EMPRESA, CODIGO, NOMBRE, APELLIDO1, NIF, MOVIL) VALUES (1, 4, 'Ana', 'Ruiz', 'X1', '600')");
    ajusta([](TAjustesEmpresa& e) {
        e.EmpresaNombre = QStringLiteral("Principal");
        e.EmpresaCIF = QStringLiteral("B0");
        e.EmpresaVpInformarPrecinto = true;
    });
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    db::RecordSet& v = dm.Viajes();
    // Counts the message numbers asked for. The two refused attempts below must not use any, which
    // is why the first message that is filled carries N1.
    int numero = 0;
    auto rellena = [&](TValenciaportITD& m) { return RellenaITDDesdeViaje(sesion, v, m, [&] { return QStringLiteral("N%1").arg(++numero); }); };
    {
        TValenciaportITD m;
        EXPECT_FALSE(rellena(m));
        ASSERT_EQ(dialogs.shown.size(), 1);
        EXPECT_EQ(dialogs.shown.back().text, "Este viaje no tiene asignación en Valenciaport.");
    }
    v.setValue(QStringLiteral("PCSDOCNUM"), QStringLiteral("DOC9"));
    // A ceded transport is reported on behalf of the customer, so without the customer's PCS code
    // it is refused before anything is sent.
    v.setValue(QStringLiteral("TRANSPORTECEDIDO"), 1);
    {
        TValenciaportITD m;
        EXPECT_FALSE(rellena(m));
        EXPECT_EQ(dialogs.shown.back().text,
                  "Debe indicar el PCS Code en la ficha del cliente para poder informar de este transporte cedido.");
    }
    v.setValue(QStringLiteral("TRANSPORTECEDIDO"), 0);
    v.setValue(QStringLiteral("MOVIMIENTOTIPO"), QStringLiteral("Export"));
    v.setValue(QStringLiteral("CONTENEDOR"), QStringLiteral("MSCU1234565"));
    // The item number identifies the container within the document and differs from 1 so that a
    // fixed value would be noticed.
    v.setValue(QStringLiteral("CONTENEDORITEMNUMBER"), 2);
    v.setValue(QStringLiteral("TRANSPORTOPERATORPCSCODE"), QStringLiteral("OPER"));
    v.setValue(QStringLiteral("VEHICULOADMISIONCODIGO"), 11);
    v.setValue(QStringLiteral("REMOLQUEMATRICULA"), QStringLiteral("R-77"));
    v.setValue(QStringLiteral("CODCONDUCTOR"), 4);
    v.setValue(QStringLiteral("PRECINTOADMISION"), QStringLiteral("SEAL1"));
    // Set two days ahead of the clock, so the date is in the future whenever the test runs.
    v.setValue(QStringLiteral("FECHAESTIMADAENTREGA"), reloj::ahora().addDays(2));
    TValenciaportITD m;
    ASSERT_TRUE(rellena(m));
    EXPECT_EQ(m.Header_SenderIdentification(), "ABCD");
    EXPECT_EQ(m.Header_RecipientIdentification(), "VALENCIAPORT");
    EXPECT_EQ(m.Header_Number(), "N1");
    EXPECT_EQ(m.PCSDocumentNumber(), "DOC9");
    EXPECT_EQ(m.TransportOperator_PCSCode(), "OPER");
    EXPECT_EQ(m.Container1_PlateNumber(), "MSCU1234565");
    EXPECT_EQ(m.Container1_ItemNumber(), 2);
    // No subcontractor reporting: the company is the agent.
    EXPECT_EQ(m.TransportAgent_PCSCode(), "ABCD");
    EXPECT_EQ(m.TransportAgent_Name(), "Principal");
    const QString viaje = QStringLiteral("%1/%2").arg(v.asInt(QStringLiteral("ANO"))).arg(v.asInt(QStringLiteral("CODIGO")));
    // The voyage number is the trip's own key, year and number with a slash, which lets a message
    // be traced back to its trip.
    EXPECT_EQ(m.ReleaseDetails_VoyageNumber(), viaje);
    EXPECT_EQ(m.AcceptanceDetails_TruckPlateNumber(), "1234ABC");
    EXPECT_EQ(m.AcceptanceDetails_TrailerPlateNumber(), "R-77");
    EXPECT_EQ(m.ReleaseDetails_DriverName(), "Ana Ruiz");
    EXPECT_EQ(m.ReleaseDetails_DriverNationalID(), "X1");
    EXPECT_EQ(m.ReleaseDetails_DriverPhone(), "600");
    // The trip has an estimated delivery but was given no loading date, so the date of acceptance
    // is filled and the one of release is not.
    EXPECT_TRUE(m.AcceptanceDetails_EstimatedDateAndTime().isValid());
    EXPECT_FALSE(m.ReleaseDetails_EstimatedDateAndTime().isValid());
    // The seal is sent because reporting seals is switched on and the trip is an export; the
    // import further down leaves it out with the same setting.
    EXPECT_EQ(m.AcceptanceDetails_SealProvider(), "CARRIER");
    EXPECT_EQ(m.AcceptanceDetails_SealValue(), "SEAL1");

    // Import sends no plate; the company's own operator code gets no agent; a subcontractor does.
    v.setValue(QStringLiteral("MOVIMIENTOTIPO"), QStringLiteral("Import"));
    // When the operator is the company itself there is no one acting on its behalf, so the agent
    // is left empty instead of repeating the same code.
    v.setValue(QStringLiteral("TRANSPORTOPERATORPCSCODE"), QStringLiteral("ABCD"));
    TValenciaportITD importacion;
    ASSERT_TRUE(rellena(importacion));
    EXPECT_TRUE(importacion.Container1_PlateNumber().isEmpty());
    EXPECT_TRUE(importacion.TransportAgent_PCSCode().isEmpty());
    EXPECT_TRUE(importacion.AcceptanceDetails_SealValue().isEmpty());
    // With subcontractor reporting on, the agent is the trip's carrier, 3, and no longer the
    // company.
    ajusta([](TAjustesEmpresa& e) { e.EmpresaVpInformarSubcontrata = true; });
    v.setValue(QStringLiteral("TRANSPORTOPERATORPCSCODE"), QString());
    v.setValue(QStringLiteral("CODTRANSPORTISTA"), 3);
    TValenciaportITD sub;
    ASSERT_TRUE(rellena(sub));
    // The operator was cleared on the trip, so the company's own code takes its place.
    EXPECT_EQ(sub.TransportOperator_PCSCode(), "ABCD");
    EXPECT_EQ(sub.TransportAgent_PCSCode(), "SUBC");
    // The carrier row has no contact person, and the message carries a generic name in its place.
    EXPECT_EQ(sub.TransportAgent_Contact1_Name(), "Contacto");
    dm.CancelaViaje();
}

TEST_F(Valenciaport, SendingQueuesTheTripsMessage)
{
    // Fixes the counter to check that sending takes its number from the sequence, 42 after 41,
    // with the company code in front.
    exec("ALTER SEQUENCE GEN_VALENCIAPORTNUMBER RESTART WITH 41");
    TDMViajes dm(sesion);
    dm.NuevoViaje();
    dm.Viajes().setValue(QStringLiteral("PCSDOCNUM"), QStringLiteral("DOC9"));
    // Fills the message from the open trip and queues it in one step; the result is the ID of the
    // row in the sent queue. The trip has not been saved at this point.
    const int id = EnviaInformacionValenciaport(sesion, dm.Viajes());
    ASSERT_GT(id, 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT HEADERNUMBER FROM VALENCIAPORTENVIADO WHERE ID = %1").arg(id)).toString(), "ABCD0000000042");
    // The queued row is tied to the number that the open trip already holds.
    EXPECT_EQ(scalar(QStringLiteral("SELECT VIAJECODIGO FROM VALENCIAPORTENVIADO WHERE ID = %1").arg(id)).toInt(),
              dm.Viajes().asInt(QStringLiteral("CODIGO")));
    dm.CancelaViaje();
}

} // namespace
