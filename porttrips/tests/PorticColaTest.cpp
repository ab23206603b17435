// The Portic outbox: message numbers and queued inland transport details messages.
#include <gtest/gtest.h>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "portmessages/PorticITD.h"
#include "porttrips/PorticCola.h"
#include "testsupport/TestDatabase.h"

// Queues one message in the outbox of a test database and reads the stored row back with plain
// SQL, so what EnviarMensaje committed is checked apart from the class that wrote it. The company
// settings go into the session before TdmPortic is built on it, because the message number starts
// with the company's port-community code.
TEST(PorticCola, NumbersAndQueuesOutgoingMessages)
{
    testsupport::TestDatabase database;
    TContextoSesion sesion{database.connection(), database.connection()};
    TAjustesEmpresa empresa;
    empresa.EmpresaCodigo = 1;
    empresa.EmpresaVpPCSCode = QStringLiteral("VLC1");
    sesion.EstableceEmpresa(empresa);
    // A generator holds the last number it gave, so 41 makes the next one 42. Padded to ten digits
    // after the code VLC1, that reads VLC1 + 0000000042.
    testsupport::exec(database.connection(), QStringLiteral("SET GENERATOR GEN_PORTICNUMBER TO 41"));

    TdmPortic dm(sesion);
    EXPECT_EQ(dm.NuevoHeaderNumber(), QStringLiteral("VLC10000000042"));

    TPorticITD m;
    m.Header_SenderIdentification = QStringLiteral("B12345678");
    m.Header_RecipientIdentification = QStringLiteral("PORTIC");
    m.Header_Number = QStringLiteral("VLC10000000042");
    m.Header_DateAndTime = QDateTime(QDate(2024, 3, 15), QTime(8, 30));
    m.PCSDocumentNumber = QStringLiteral("DOC-9");
    dm.EnviarMensaje(m, 1, 2024, 77);

    auto valor = [&](const char* columna) {
        // There is no WHERE, so the column checks rely on the outbox holding a single row, which
        // the COUNT(*) check covers first.
        return testsupport::scalar(database.connection(), QStringLiteral("SELECT %1 FROM PORTICENVIADO").arg(QString::fromLatin1(columna)));
    };
    EXPECT_EQ(valor("COUNT(*)").toInt(), 1);
    EXPECT_EQ(valor("ESTADO").toInt(), 0);
    EXPECT_EQ(valor("TIPO").toString(), QStringLiteral("InlandTransportDetails"));
    EXPECT_EQ(valor("HEADERNUMBER").toString(), QStringLiteral("VLC10000000042"));
    EXPECT_EQ(valor("HEADERDATEANDTIME").toDateTime(), QDateTime(QDate(2024, 3, 15), QTime(8, 30)));
    EXPECT_EQ(valor("PCSDOCUMENTNUMBER").toString(), QStringLiteral("DOC-9"));
    EXPECT_EQ(valor("VIAJECODIGO").toInt(), 77);
    EXPECT_TRUE(valor("ENVIO").isNull());
    EXPECT_TRUE(valor("XML").toString().contains(QStringLiteral("<PCSDocumentNumber>DOC-9</PCSDocumentNumber>")));
    // The test supplies no ID, so a positive one shows that the row got its key while being
    // stored.
    EXPECT_GT(valor("ID").toInt(), 0);
}
