// Status messages of a trip to its EDI customer: numbering, the file in the company's "salida"
// folder with its row, the statuses and the refusals.
#include "trips/tests/PruebaViajes.h"

#include <QDir>
#include <QFile>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>

#include "trips/ViajesEDIEnvios.h"
#include "trips/ui/ViajesEDIEnvios.h"

namespace {

// Sends EDI status messages for one saved trip and checks each outcome by the result code, the
// notice, the message text, the written file and the EDIENVIOS row. SetUp points the company's EDI
// folder at a temporary directory, saves a trip with its mailboxes, party codes, customer
// reference and three lines, and leaves it open for editing. A test then takes a numbered draft
// from Nuevo, sets its status by list position and passes it to Envia. The sender works on dm's
// own record sets, so a header or line changed between two sends counts in the second. The last
// test goes the same way through the window.
class EnviosEDI : public PruebaViajes {
protected:
    void SetUp() override
    {
        PruebaViajes::SetUp();
        // A fatal failure here ends SetUp, and GoogleTest then skips the test body, so no test
        // runs without its folder.
        ASSERT_TRUE(carpeta.isValid());
        ajusta([this](TAjustesEmpresa& e) {
            e.RutaDocumentosEDI = carpeta.path();
            e.EmpresaViajeFechaCDMaxDias = 0;
        });
        dm = std::make_unique<TDMViajes>(sesion);
        dm->NuevoViaje();
        db::RecordSet& v = dm->Viajes();
        v.setValue(QStringLiteral("EDIBUZONORIGEN"), QStringLiteral("ORIGEN"));
        v.setValue(QStringLiteral("EDIBUZONDESTINO"), QStringLiteral("DESTINO"));
        v.setValue(QStringLiteral("EDICODIGOENVIADOR"), QStringLiteral("ENV"));
        v.setValue(QStringLiteral("EDICODIGORECEPTOR"), QStringLiteral("REC"));
        v.setValue(QStringLiteral("ORDERCLIENTE"), QStringLiteral("SID-1"));
        v.setValue(QStringLiteral("EDIDOCUMENTNUMBER"), QStringLiteral("DOC-1"));
        // The middle line has no customer reference, so line numbers and group numbers differ
        // later: REF3 is on the third line but belongs to the second group.
        for (const char* referencia : {"REF1", "", "REF3"}) {
            dm->NuevaLinea();
            if (*referencia) dm->Lineas().setValue(QStringLiteral("ORDENDELCLIENTE"), QString::fromLatin1(referencia));
            dm->Lineas().post();
        }
        dm->GuardarViaje();
        // The trip is reopened after saving because tests set header fields, such as the delivery
        // date, on this same record set.
        dm->EditaViaje();
    }
    // Gives an empty string both for a file that can't be opened and for an empty one. Without the
    // text flag the CR LF pairs stay as written, and Latin-1 turns each byte into one character.
    QString lee(const QString& ruta)
    {
        QFile f(ruta);
        return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()) : QString();
    }

    // Removes the directory and what was written in it when the fixture is destroyed.
    QTemporaryDir carpeta;
    std::unique_ptr<TDMViajes> dm;
    // Fixed down to the millisecond, because the file name is built from the whole moment.
    const QDateTime ahora{QDate(2026, 5, 10), QTime(8, 30, 15, 123)};
};

TEST_F(EnviosEDI, ScheduledSendingWritesItsFileAndRow)
{
    TEnviosEDIViaje envios(sesion, dm->Viajes(), dm->Lineas());
    TEnvioEDI e = envios.Nuevo(ahora);
    EXPECT_EQ(e.codigo, 1);
    // The new number 1 also goes as text into the ICR and the control id, while the original SID
    // comes from the trip's ORDERCLIENTE.
    EXPECT_EQ(e.icr, "1");
    EXPECT_EQ(e.idControl, "1");
    EXPECT_EQ(e.sidOriginal, "SID-1");
    // The field tipo holds a position in the type list, not the status code, so the code 6 has to
    // be translated first.
    e.tipo = IndiceTipoEnvioEDI(6);
    QString aviso, texto;
    ASSERT_EQ(envios.Envia(e, aviso, texto, ahora), TEnviosEDIViaje::Resultado::Enviado) << aviso.toStdString();
    // The name is the sending moment without separators: 2026-05-10 08:30:15.123 becomes
    // 20260510083015123.
    const QString ruta = carpeta.filePath(QStringLiteral("salida/1/20260510083015123.txt"));
    EXPECT_EQ(envios.Fichero(e), ruta);
    const QString fichero = lee(ruta);
    EXPECT_EQ(fichero, texto);
    EXPECT_TRUE(fichero.contains(QLatin1String("STS+1+6+310'"))) << fichero.toStdString();
    EXPECT_TRUE(fichero.contains(QLatin1String("RFF+AAJ:SID-1'")));
    // One joined string checks five columns at once. In SQL a null in any of them makes the whole
    // string null, so a missing value fails too.
    EXPECT_EQ(scalar("SELECT NOMBREFICHERO || '|' || TIPOENVIO || '|' || ANO || '|' || CODIGO || '|' || VIAJECODIGO FROM EDIENVIOS")
                  .toString(),
              QStringLiteral("20260510083015123.txt|Envío programado (6)|2026|1|%1").arg(dm->Viajes().asInt(QStringLiteral("CODIGO"))));
}

TEST_F(EnviosEDI, EachStatusGoesOutWithItsOwnCode)
{
    struct Caso {
        int codigo;
        const char* sts;
    };
    // A rejection is never sent as a scheduled sending.
    const Caso casos[] = {{321, "STS+1+321+310'"}, {6, "STS+1+6+310'"}, {7, "STS+1+7+310'"}, {253, "STS+1+253+310'"}};
    TEnviosEDIViaje envios(sesion, dm->Viajes(), dm->Lineas());
    int segundo = 0;
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.codigo);
        // Each turn is one second later, from 08:30:16 to 08:30:19, which gives the four messages
        // different file names.
        const QDateTime momento = ahora.addSecs(++segundo);
        TEnvioEDI e = envios.Nuevo(momento);
        e.tipo = IndiceTipoEnvioEDI(c.codigo);
        QString aviso, texto;
        ASSERT_EQ(envios.Envia(e, aviso, texto, momento), TEnviosEDIViaje::Resultado::Enviado);
        EXPECT_TRUE(texto.contains(QLatin1String(c.sts))) << texto.toStdString();
        // Exactly one status segment, so a message can't pass by carrying several codes.
        EXPECT_EQ(texto.count(QLatin1String("STS+")), 1);
    }
    EXPECT_EQ(TiposEnvioEDI().at(IndiceTipoEnvioEDI(253)), "Rechazado (253)");
}

TEST_F(EnviosEDI, CompletedTransportSendsOneGroupPerReferencedLine)
{
    TEnviosEDIViaje envios(sesion, dm->Viajes(), dm->Lineas());
    TEnvioEDI e = envios.Nuevo(ahora);
    e.tipo = IndiceTipoEnvioEDI(21);
    QString aviso, texto;
    // Without a delivery date the result is RefusadoCerrar, a different value from the plain
    // Refusado that missing references give further down.
    EXPECT_EQ(envios.Envia(e, aviso, texto, ahora), TEnviosEDIViaje::Resultado::RefusadoCerrar);
    EXPECT_EQ(aviso, "No se puede enviar mensaje si fecha de descarga");
    // Set on the open header without saving; the sender created earlier picks it up, and the same
    // draft can be sent again after its refusal.
    dm->Viajes().setValue(QStringLiteral("FECHAESTIMADAENTREGA"), QDateTime(QDate(2026, 5, 12), QTime(17, 0)));
    ASSERT_EQ(envios.Envia(e, aviso, texto, ahora), TEnviosEDIViaje::Resultado::Enviado);
    // The group takes the line's reference, the status and the delivery moment: 12 May 2026 17:00
    // is written as 202605121700.
    EXPECT_TRUE(texto.contains(QLatin1String("CNI+1+REF1'\r\nSTS+1+21+310'\r\nDTM+7:202605121700:203'"))) << texto.toStdString();
    // Groups are counted, not lines: the second line has no reference and is skipped, so REF3 gets
    // number 2.
    EXPECT_TRUE(texto.contains(QLatin1String("CNI+2+REF3'")));
    EXPECT_EQ(texto.count(QLatin1String("CNI+")), 2);

    // Lines without references: refused, the window stays.
    for (int i = 0; i < dm->Lineas().rowCount(); ++i) {
        dm->Lineas().moveTo(i);
        dm->Lineas().edit();
        // A null QVariant clears the reference, which leaves the sender no line to build a group
        // from.
        dm->Lineas().setValue(QStringLiteral("ORDENDELCLIENTE"), QVariant());
        dm->Lineas().post();
    }
    TEnvioEDI otro = envios.Nuevo(ahora.addSecs(1));
    otro.tipo = e.tipo;
    EXPECT_EQ(envios.Envia(otro, aviso, texto, ahora), TEnviosEDIViaje::Resultado::Refusado);
    EXPECT_EQ(aviso, "No se puede enviar mensaje de Transporte Completado.\rLas lineas no tienen Ref. Cliente");
}

TEST_F(EnviosEDI, EmptyFieldsAreRefusedInOrder)
{
    TEnviosEDIViaje envios(sesion, dm->Viajes(), dm->Lineas());
    TEnvioEDI e = envios.Nuevo(ahora);
    // Pointers to members pair each text field with the notice expected when it alone is blank.
    const std::pair<QString TEnvioEDI::*, const char*> campos[] = {
        {&TEnvioEDI::origen, "Origen no puede estar en blanco"},
        {&TEnvioEDI::destino, "Destino no puede estar en blanco"},
        {&TEnvioEDI::icr, "ICR no puede estar en blanco"},
        {&TEnvioEDI::idControl, "ID CONTROL no puede estar en blanco"},
        {&TEnvioEDI::idMensaje, "ID MESSAGE no puede estar en blanco"},
        {&TEnvioEDI::codigoEnviador, "CODIGO ENVIADOR no puede estar en blanco"},
        {&TEnvioEDI::codigoReceptor, "CODIGO RECEPTOR no puede estar en blanco"},
        {&TEnvioEDI::sidOriginal, "SID ORIGINAL (ref. Cliente) no puede estar en blanco"},
    };
    QString aviso, texto;
    for (const auto& [campo, mensaje] : campos) {
        TEnvioEDI vacio = e;
        // Position 0 is a valid type, so the blank field is the only reason for the refusal.
        vacio.tipo = 0;
        // Two spaces instead of an empty string: text made only of blanks counts as empty.
        vacio.*campo = QStringLiteral("  ");
        EXPECT_EQ(envios.Envia(vacio, aviso, texto, ahora), TEnviosEDIViaje::Resultado::Refusado);
        EXPECT_EQ(aviso, QString::fromUtf8(mensaje));
    }
    // The untouched draft has its fields filled but no type chosen yet, so the type is what gets
    // refused.
    EXPECT_EQ(envios.Envia(e, aviso, texto, ahora), TEnviosEDIViaje::Resultado::Refusado);
    EXPECT_EQ(aviso, "Debe seleccionar un tipo de envio");
    // Refusals come before anything is written: there is no row, and not even the output folder
    // has been created.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM EDIENVIOS").toInt(), 0);
    EXPECT_FALSE(QDir(carpeta.filePath(QStringLiteral("salida"))).exists());
}

TEST_F(EnviosEDI, NumbersAreNotGivenBackAndAFailedRowLeavesNoFile)
{
    TEnviosEDIViaje envios(sesion, dm->Viajes(), dm->Lineas());
    // Each call to Nuevo uses up a number at once, even though these two drafts are thrown away.
    // The counter row already stands at 2 without a single sending.
    EXPECT_EQ(envios.Nuevo(ahora).codigo, 1);
    EXPECT_EQ(envios.Nuevo(ahora).codigo, 2);
    EXPECT_EQ(scalar("SELECT CONTADOR FROM EDIENVIOCONTADOR WHERE EMPRESA = 1").toInt(), 2);
    TEnvioEDI e = envios.Nuevo(ahora);
    e.tipo = 0;
    // The draft holds number 3. Taking that key first makes the sender's own insert fail.
    exec(QStringLiteral("INSERT INTO EDIENVIOS (EMPRESA, ANO, CODIGO) VALUES (1, 2026, %1)").arg(e.codigo));
    QString aviso, texto;
    EXPECT_ANY_THROW(envios.Envia(e, aviso, texto, ahora));
    EXPECT_FALSE(QFile::exists(envios.Fichero(e)));
    // The one row is the one inserted above, not the sender's.
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM EDIENVIOS").toInt(), 1);
}

TEST_F(EnviosEDI, WindowSendsByCodeAndShowsTheMessage)
{
    dm->Viajes().setValue(QStringLiteral("FECHAESTIMADAENTREGA"), QDateTime(QDate(2026, 5, 12), QTime(17, 0)));
    trips::TfrmViajesEDIEnvios w(*dm);
    EXPECT_EQ(w.windowTitle(), "Enviar EDI");
    EXPECT_EQ(w.EdtOrigen->text(), "ORIGEN");
    // The window draws its own number when it is built, the first one here.
    EXPECT_EQ(w.EdtICR->text(), "1");
    EXPECT_EQ(w.JvCBEstadoEnvio->count(), 5);
    // The window is never shown, so isVisible would be false in any case. isVisibleTo tells
    // whether the panel would appear along with its window.
    EXPECT_FALSE(w.panelAvanzadas->isVisibleTo(&w));
    w.Avanzadas();
    EXPECT_TRUE(w.panelAvanzadas->isVisibleTo(&w));
    EXPECT_EQ(w.btnAvanzadas->text(), "Ocultar avanzadas");
    w.Avanzadas();
    EXPECT_EQ(w.btnAvanzadas->text(), "Ver avanzadas");
    // No type has the code 5, so nothing is sent and the dialog's result stays at its initial 0.
    w.EnviarMensaje(5);
    EXPECT_EQ(w.result(), 0);
    EXPECT_EQ(scalar("SELECT COUNT(*) FROM EDIENVIOS").toInt(), 0);
    w.EnviarMensaje(21);
    // Accepted means the window closed itself after sending. On failure the texts of the dialogs
    // shown are printed.
    EXPECT_EQ(w.result(), int(QDialog::Accepted)) << dialogs.texts().join('|').toStdString();
    EXPECT_EQ(w.JvCBEstadoEnvio->currentText(), "Transporte Completado (21)");
    EXPECT_TRUE(w.MemoMensaje->toPlainText().contains(QLatin1String("CNI+2+REF3'")));
    EXPECT_EQ(scalar("SELECT TIPOENVIO FROM EDIENVIOS").toString(), "Transporte Completado (21)");
}

} // namespace
