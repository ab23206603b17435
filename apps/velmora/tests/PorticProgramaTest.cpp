// A Portic message the peer cannot give, as the office meets it: the installed Portic service
// (velmora-ptclink) on the demo company sets it aside after its tries, the received-messages
// window of the assembled program shows it with its state and last error, "Volver a pedir" has
// the service ask for it again, and once the peer mends it the message is stored once.
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QPushButton>
#include <QGroupBox>
#include <QTest>

#include "apps/velmora-ptclink/tests/ServicioPortic.h"
#include "apps/velmora/tests/ProgramaDemo.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "porttrips/PorticCola.h"
#include "porttrips/ui/PorticRecibido.h"
#include "ptclink/ciclo/tests/ServidorPortic.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"

namespace {

QString b64(const QString& xml)
{
    return QStringLiteral("00|") + QString::fromLatin1(xml.toUtf8().toBase64());
}

QString aperak(const QString& receptor, const QString& numero)
{
    return QStringLiteral("<APERAK><doc_header><function>27</function><sender>PORTIC</sender><receiver>%1</receiver></doc_header>"
                          "<message><cabecera><numeroMensaje>%2</numeroMensaje></cabecera></message></APERAK>")
        .arg(receptor, numero);
}

// The service, started as installed, on the settings of `maquina`, until the test ends.
struct Servicio {
    QProcess p;
    explicit Servicio(const pruebas::MaquinaPrueba& maquina)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("VELMORA_ETC"), maquina.etc.path());
        env.remove(QStringLiteral("VELMORA_KEY_FILE"));
        env.remove(QStringLiteral("INVOCATION_ID"));
        p.setProcessEnvironment(env);
        p.start(QStringLiteral(VELMORA_PTCLINK), {QStringLiteral("-debug")});
    }
    ~Servicio()
    {
        p.terminate();
        if (!p.waitForFinished(20000)) p.kill();
    }
};

bool espera(const std::function<bool()>& cond, int ms = 60000)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms) {
        if (cond()) return true;
        QTest::qWait(100);
    }
    return cond();
}

QString celda(widgets::GridView& g, int fila, const QString& campo)
{
    for (int c = 0; c < g.model()->columnCount(); ++c)
        if (g.model()->headerData(c, Qt::Horizontal).toString() == campo) return g.model()->index(fila, c).data().toString();
    return QStringLiteral("(sin columna %1)").arg(campo);
}

} // namespace

class VentanaPorticCaida : public ProgramaDemo {};

TEST_F(VentanaPorticCaida, UnMensajeQueElServicioNoPuedeLeerSeApartaSeVeYSeGuardaUnaVezAlVolverAPedirlo)
{
    const QString vat = dm.Contexto().Empresa().EmpresaVATID;
    ASSERT_FALSE(vat.isEmpty());
    const QJsonObject base{{"authenticate", QJsonArray{"00|T"}}, {"pending", QJsonArray{"00|P1.a.xml,P2.b.xml,20240301120000"}}};
    QJsonObject config = base;
    config["messages"] = QJsonObject{{"P1", QJsonArray{QJsonObject{{"reply", b64(aperak(vat, QStringLiteral("M-1")))}}}},
                                     {"P2", QJsonArray{QJsonObject{{"reply", "00|@@esto no es Base64@@"}}}}};
    ServidorPortic peer;
    const QString fallo = peer.arranca(config);
    if (!fallo.isEmpty()) GTEST_SKIP() << fallo.toStdString();
    pruebas::MaquinaPrueba maquina;
    maquina.general(1);
    maquina.abre()->EscribeConfigString(QStringLiteral("WSURLProduccion"), peer.url());
    maquina.empresa(1, vat, database.params());
    const auto guardadas = [&](const char* id) {
        return testsupport::scalar(database.connection(),
                                   QStringLiteral("SELECT COUNT(*) FROM PORTICRECIBIDO WHERE MENSAJEID = '%1'").arg(QLatin1String(id)))
            .toInt();
    };

    Servicio servicio(maquina);
    ASSERT_TRUE(espera([&] { return maquina.textoLog().contains(QStringLiteral("El mensaje P2 se aparta tras 3 intentos")); }))
        << maquina.textoLog().toStdString();
    EXPECT_EQ(guardadas("P1"), 1);
    EXPECT_EQ(guardadas("P2"), 0);

    // The window the menu opens shows it, with why it could not be had.
    const widgets::Opener abre = widgets::opener(QStringLiteral("frmPorticRecibido"));
    ASSERT_TRUE(abre);
    auto* w = qobject_cast<portmessages::TfrmPorticRecibido*>(abre());
    ASSERT_NE(w, nullptr);
    ASSERT_FALSE(w->grpNoRecibidos->isHidden());
    widgets::GridView& g = *w->gridNoRecibidos;
    ASSERT_EQ(g.model()->rowCount(), 1);
    EXPECT_EQ(celda(g, 0, QStringLiteral("Mensaje")), QStringLiteral("P2"));
    EXPECT_EQ(celda(g, 0, QStringLiteral("Estado")), QStringLiteral("Apartado"));
    EXPECT_EQ(celda(g, 0, QStringLiteral("Intentos fallidos")), QStringLiteral("3"));
    EXPECT_TRUE(celda(g, 0, QStringLiteral("Último error"))
                    .startsWith(QStringLiteral("El mensaje P2 no se ha podido decodificar: El mensaje recibido no es un texto Base64 válido.")))
        << celda(g, 0, QStringLiteral("Último error")).toStdString();
    w->resize(1000, 560);
    QTest::qWait(50);
    const QImage foto = w->grab().toImage();
    const QString salida = qEnvironmentVariableIsSet("VELMORA_UPDATE_SCREENSHOTS")
                               ? QStringLiteral(VELMORA_SOURCE_DIR "/docs/screenshots/portic-mensajes-no-recibidos.png")
                               : QDir::temp().filePath(QStringLiteral("portic-mensajes-no-recibidos.png"));
    EXPECT_TRUE(foto.save(salida));

    // Set aside, it is not asked for again until the office says so.
    const int pedidas = peer.llamadas(QStringLiteral("getMessage"), QStringLiteral("P2"));
    const int ciclos = maquina.textoLog().count(QStringLiteral("Finaliza la revisión de mensajes."));
    ASSERT_TRUE(espera([&] { return maquina.textoLog().count(QStringLiteral("Finaliza la revisión de mensajes.")) >= ciclos + 2; }));
    EXPECT_EQ(peer.llamadas(QStringLiteral("getMessage"), QStringLiteral("P2")), pedidas);

    // The peer mends it; "Volver a pedir" has the next cycle store it, once.
    config["messages"] = QJsonObject{{"P1", QJsonArray{QJsonObject{{"reply", b64(aperak(vat, QStringLiteral("M-1")))}}}},
                                     {"P2", QJsonArray{QJsonObject{{"reply", b64(aperak(vat, QStringLiteral("M-2")))}}}}};
    peer.configura(config);
    g.selectRow(0);
    QTest::mouseClick(w->btnVolverAPedir, Qt::LeftButton);
    EXPECT_TRUE(dialogs.texts().contains(QStringLiteral("El mensaje P2 se volverá a pedir a Portic en la próxima revisión del servicio.")))
        << dialogs.texts().join('|').toStdString();
    ASSERT_EQ(g.model()->rowCount(), 1);
    EXPECT_EQ(celda(g, 0, QStringLiteral("Estado")), QStringLiteral("Se volverá a pedir"));
    ASSERT_TRUE(espera([&] { return guardadas("P2") == 1; })) << maquina.textoLog().toStdString();
    w->Refrescar();
    EXPECT_TRUE(w->grpNoRecibidos->isHidden());
    ASSERT_TRUE(espera([&] { return maquina.textoLog().count(QStringLiteral("Finaliza la revisión de mensajes.")) >= ciclos + 4; }));
    EXPECT_EQ(guardadas("P1"), 1);
    EXPECT_EQ(guardadas("P2"), 1);
    EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT COUNT(*) FROM MENSAJESPUERTO WHERE GUARDADO IS NULL")).toInt(), 0);
    // A message asked for again is one among the others: it does not hold the reception date.
    EXPECT_EQ(testsupport::scalar(database.connection(), QStringLiteral("SELECT PORTICFECHARECEPCION FROM EMPRESAS WHERE CODIGO = 1")).toDateTime(),
              QDateTime(QDate(2024, 3, 1), QTime(12, 0)));
    w->close();
}
