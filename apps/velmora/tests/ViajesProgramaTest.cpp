// Trips through the program's own assembly on the demo company: deleting a trip unlinks its
// received Portic messages, and the trip list's printing, e-mail and invoicing actions run over a
// selected trip without failing.
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QPushButton>
#include <QTimer>
#include <QWidget>
#include <gtest/gtest.h>

#include "apps/velmora/tests/ProgramaDemo.h"
#include "output/tests/MailTestServers.h"
#include "output/ui/CorreoElectronico.h"
#include "output/ui/VelRavePreview.h"
#include "testsupport/TestDatabase.h"
#include "trips/DModViajes.h"
#include "trips/ui/ViajesPrincipal.h"

namespace {

class ViajesPrograma : public ProgramaDemo {
protected:
    QVariant scalar(const QString& sql, const QVariantMap& p = {}) { return testsupport::scalar(database.connection(), sql, p); }
    void exec(const QString& sql, const QVariantMap& p = {}) { testsupport::exec(database.connection(), sql, p); }
    // A trip of the demo company without invoices.
    std::pair<int, int> viajeSinFacturas()
    {
        const QString donde = QStringLiteral(
            "FROM VIAJES V WHERE V.EMPRESA = 1 AND COALESCE(V.FACTURAS, '') = '' AND COALESCE(V.FACTURASRECIBIDAS, '') = '' "
            "AND NOT EXISTS (SELECT 1 FROM VIAJESLINEAS L WHERE L.EMPRESA = V.EMPRESA AND L.ANO = V.ANO AND L.CODVIAJE = V.CODIGO "
            "AND (L.FACTURANUMERO IS NOT NULL OR L.FACRECNUMERO IS NOT NULL))");
        const int ano = scalar(QStringLiteral("SELECT MAX(V.ANO) ") + donde).toInt();
        const int codigo = scalar(QStringLiteral("SELECT MAX(V.CODIGO) ") + donde + QStringLiteral(" AND V.ANO = :A"), {{"A", ano}}).toInt();
        return {ano, codigo};
    }
};

// Closes every modal window that comes up while alive, so that an action waiting on the user
// does not hold the test.
class CierraModales {
public:
    // `lista` is the window under test, which stays.
    explicit CierraModales(QWidget* lista)
    {
        timer_.setInterval(50);
        QObject::connect(&timer_, &QTimer::timeout, [this, lista] {
            if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget())) {
                ++cerradas;
                d->reject();
            }
            // A preview or an e-mail window waits until it is closed.
            for (QWidget* t : QApplication::topLevelWidgets())
                if (t != lista && t->isVisible() && (qobject_cast<TFormVelRavePreview*>(t) || t->inherits("QMainWindow"))) {
                    ++cerradas;
                    t->close();
                }
        });
        timer_.start();
    }
    int cerradas = 0;

private:
    QTimer timer_;
};

TEST_F(ViajesPrograma, EliminarUnViajeDevuelveSusMensajesPorticAPendientes)
{
    const auto [ano, codigo] = viajeSinFacturas();
    ASSERT_GT(codigo, 0);
    const int id = scalar(QStringLiteral("SELECT COALESCE(MAX(ID), 0) + 1 FROM PORTICRECIBIDO")).toInt();
    exec(QStringLiteral("INSERT INTO PORTICRECIBIDO (ID, ESTADO, TIPO, VIAJEEMPRESA, VIAJEANO, VIAJECODIGO) VALUES (:I, 2, 'IFTMIN', 1, :A, :C)"),
         {{"I", id}, {"A", ano}, {"C", codigo}});
    {
        TDMViajes viajes(dm.Contexto());
        ASSERT_TRUE(viajes.AbreViaje(ano, codigo));
        ASSERT_TRUE(viajes.EliminaViaje());
    }
    EXPECT_EQ(scalar(QStringLiteral("SELECT COUNT(*) FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C"), {{"A", ano}, {"C", codigo}}).toInt(), 0);
    EXPECT_EQ(scalar(QStringLiteral("SELECT ESTADO FROM PORTICRECIBIDO WHERE ID = :I"), {{"I", id}}).toInt(), 1);
    EXPECT_TRUE(scalar(QStringLiteral("SELECT VIAJECODIGO FROM PORTICRECIBIDO WHERE ID = :I"), {{"I", id}}).isNull());
    EXPECT_TRUE(scalar(QStringLiteral("SELECT VIAJEANO FROM PORTICRECIBIDO WHERE ID = :I"), {{"I", id}}).isNull());
}

TEST_F(ViajesPrograma, LaListaImprimeEnviaYFacturaElViajeElegido)
{
    const auto [ano, codigo] = viajeSinFacturas();
    ASSERT_GT(codigo, 0);
    trips::TfrmViajesPrincipal w(dm.Contexto());
    w.show();
    ASSERT_TRUE(w.LocalizaViaje(ano, codigo));
    ASSERT_FALSE(w.ViajesSeleccionados().isEmpty());
    for (QAction* a : {w.imprimirViajes, w.email, w.facturar}) {
        SCOPED_TRACE(a->text().toStdString());
        EXPECT_TRUE(a->isEnabled()) << "installed by the program";
        CierraModales cierra(&w);
        a->trigger();
        QApplication::processEvents();
    }
    // The list is still usable afterwards.
    EXPECT_TRUE(w.LocalizaViaje(ano, codigo));
}

// The list's "Email" shows each transport order in the e-mail window before it goes: a carrier
// without an address gets the one the clerk types; an order the clerk cancels goes nowhere and
// leaves the trip unmarked.
TEST_F(ViajesPrograma, LaListaEnviaLaOrdenDesdeLaVentanaDeCorreo)
{
    mailtest::SmtpSink relay;
    bool falta = false;
    const QString porque = relay.start({}, &falta);
    if (falta) GTEST_SKIP() << porque.toStdString();
    ASSERT_TRUE(porque.isEmpty()) << porque.toStdString();
    exec(QStringLiteral("UPDATE EMPRESAS SET EMAILSMTPSERVIDOR = '127.0.0.1', EMAILSMTPPUERTO = :P WHERE CODIGO = 1"), {{"P", relay.port()}});
    ASSERT_TRUE(empresa->BuscarDatosEmpresa()) << empresa->UltimoError().toStdString();
    const auto [ano, codigo] = viajeSinFacturas();
    ASSERT_GT(codigo, 0);
    // Nobody of the trip has an address.
    const QVariantMap v{{"A", ano}, {"C", codigo}};
    for (const char* sql : {"UPDATE TRANSPORTISTAS T SET T.EMAIL = NULL WHERE T.EMPRESA = 1 AND T.CODIGO = (SELECT CODTRANSPORTISTA FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C)",
                            "UPDATE TRANSPORTISTASCONTACTOS T SET T.EMAIL = NULL WHERE T.EMPRESA = 1 AND T.TRANSPORTISTA = (SELECT CODTRANSPORTISTA FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C)",
                            "UPDATE CONDUCTORES D SET D.EMAIL = NULL WHERE D.EMPRESA = 1 AND D.CODIGO = (SELECT CODCONDUCTOR FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C)",
                            "UPDATE VIAJES SET FECHAENVIOEMAIL = NULL WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C"})
        exec(QString::fromLatin1(sql), v);
    trips::TfrmViajesPrincipal w(dm.Contexto());
    w.show();
    ASSERT_TRUE(w.LocalizaViaje(ano, codigo));
    const QString enviado = QStringLiteral("SELECT FECHAENVIOEMAIL FROM VIAJES WHERE EMPRESA = 1 AND ANO = :A AND CODIGO = :C");
    for (const bool envia : {false, true}) {
        SCOPED_TRACE(envia ? "enviada" : "cancelada");
        QString para;
        QStringList anexos;
        QTimer usuario;
        QObject::connect(&usuario, &QTimer::timeout, [&] {
            auto* c = qobject_cast<TfrmCorreoElectronico*>(QApplication::activeModalWidget());
            if (!c || !anexos.isEmpty()) return;
            para = c->cbPara()->currentText();
            anexos = c->lstAnexos();
            if (!envia) {
                c->reject();
                return;
            }
            c->cbPara()->setEditText(QStringLiteral("ordenes@autos-prueba.es"));
            c->findChild<QPushButton*>(QStringLiteral("btnAceptar"))->click();
        });
        usuario.start(30);
        w.email->trigger();
        QApplication::processEvents();
        usuario.stop();
        ASSERT_EQ(anexos.size(), 1) << "the order goes in the e-mail window: " << dialogs.texts().join('|').toStdString();
        EXPECT_TRUE(anexos.first().endsWith(QStringLiteral(".pdf"))) << anexos.first().toStdString();
        EXPECT_TRUE(para.isEmpty()) << para.toStdString();
        EXPECT_FALSE(dialogs.texts().join('|').contains(QStringLiteral("No se ha especificado destinatario")));
        EXPECT_EQ(relay.received().size(), envia ? 1 : 0);
        EXPECT_EQ(scalar(enviado, v).isNull(), !envia) << "a trip is marked once its order has gone";
    }
    const QList<mailtest::ReceivedMail> correos = relay.received();
    ASSERT_EQ(correos.size(), 1);
    EXPECT_EQ(correos[0].envelope.value(QStringLiteral("rcpt_tos")).toVariant().toStringList(), QStringList{"ordenes@autos-prueba.es"});
    EXPECT_EQ(correos[0].envelope.value(QStringLiteral("mail_from")).toString(),
              scalar(QStringLiteral("SELECT EMAIL FROM EMPRESAS WHERE CODIGO = 1")).toString())
        << "from the company's own address (the account has no login)";
    EXPECT_TRUE(correos[0].bytes.contains("application/pdf"));
}

} // namespace
