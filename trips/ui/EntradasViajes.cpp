/*
 * Starts the modal windows and print runs behind the trip list, building a fresh data module,
 * window or printing object for each call and destroying it on return. Transport orders and port
 * documents both go through a TViajesImpresion and the multiprint it holds. The orders run inside
 * EjecutaImpresion, which gives their result, while the port document catches its own exceptions
 * and turns them into messages. Models for the orders come from the caller, or else from the
 * company settings or the database.
 */
#include "trips/ui/EntradasViajes.h"

#include <QComboBox>
#include <QLineEdit>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "output/MailError.h"
#include "output/ReportExpression.h"
#include "output/ui/CorreoElectronico.h"
#include "output/ui/ImpresionListados.h"
#include "trips/DModViajes.h"
#include "trips/ImpresionOrdenes.h"
#include "trips/ui/ViajeOpcionCopia.h"
#include "trips/ui/ViajeOpcionesListados.h"
#include "xml/XmlError.h"

namespace trips {

bool CopiarViajes(QWidget* parent, TContextoSesion& sesion, const TViajesId& viajes)
{
    if (viajes.isEmpty()) return false;
    // The module is declared before the window built on it, so it is destroyed after the window.
    TDMViajes dm(sesion);
    TfrmViajeOpcionCopia ventana(dm, parent);
    ventana.Viajes = viajes;
    ventana.CopiarViaje();
    return ventana.exec() == QDialog::Accepted;
}

namespace {

// The company's transport-order model, else the default active model of kind 12.
QList<int> modelosOrden(TContextoSesion& sesion)
{
    // A model set for the company wins without a query: 7 gives {7}, while 0 or a negative value
    // goes on to the search.
    if (sesion.Empresa().EmpresaDisenoOrdenTransporte > 0) return {sesion.Empresa().EmpresaDisenoOrdenTransporte};
    db::Transaction t(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    // Default models sort first and ties go to the lowest CODIGO, a null PORDEFECTO counting as 0.
    // With codes 3 (null), 5 (1) and 8 (1), the row taken is 5. With no active model the list
    // comes back empty.
    db::Query q(t, QStringLiteral("SELECT FIRST 1 CODIGO FROM INFORMESIMPRESION WHERE EMPRESA = :E AND TIPO = 12 "
                                  "AND COALESCE(DESACTIVADO, 0) = 0 ORDER BY COALESCE(PORDEFECTO, 0) DESC, CODIGO"));
    q.bind(QStringLiteral("E"), sesion.EmpresaCodigo());
    q.execute();
    QList<int> r;
    if (q.next()) r << int(q.field(0).asInt());
    q.close();
    t.commit();
    return r;
}

} // namespace

bool ImprimirOrdenesTransporte(QWidget* parent, TContextoSesion& sesion, const TViajesId& viajes, TVelOutputPrinter destino,
                               const QList<int>& modelos, bool impValenciaport)
{
    TViajesImpresion impresion(sesion);
    for (const TIdViaje& v : viajes) impresion.AnadirViaje(v, v.Valenciaport);
    TVelMultiprint& impresora = impresion.Impresora();
    // The preview's e-mail button: the window with the printout and its documents.
    impresora.OnFormPreviewEmailClick = [&sesion, &impresion, parent, destino](TVelMultiprint& p) {
        const TAjustesEmpresa& e = sesion.Empresa();
        // EmailConfigTrafico is used only when the run was sent to outEmail and the company is not
        // set to AUTOMATICO; a preview or printer run takes the automatic settings.
        const bool automatico = e.EmpresaUsoEmailTrafico == QLatin1String("AUTOMATICO") || destino != outEmail;
        TfrmCorreoElectronico correo(sesion, e.EmailConfigGeneral, e, parent);
        correo.EmailConfigParams = automatico ? e.EmailConfigTraficoAutomatico : e.EmailConfigTrafico;
        correo.OrigenTabla = p.TablaOrigen;
        correo.OrigenID1 = p.TablaPk1;
        correo.OrigenID2 = p.TablaPk2;
        correo.OrigenID3 = p.TablaPk3;
        correo.lstAnexos() = p.Attachments;
        // The exported preview is appended after the attachments already gathered, and the list is
        // refreshed once both are in it.
        correo.lstAnexos() << p.GetPreviewExportFile();
        correo.RefrescaAnexos();
        correo.CurrentSearching = p.ContactSearchDefault;
        correo.cbPara()->setEditText(p.EmailTo);
        correo.edtAsunto()->setText(p.EmailSubject);
        correo.Enviar();
        // A success is kept: closing a second e-mail window without sending does not undo an
        // earlier one that was sent.
        impresion.EmailEnviado = correo.EnvioCorrecto || impresion.EmailEnviado;
    };
    // The models are looked up inside the lambda, so the query too runs under EjecutaImpresion.
    return EjecutaImpresion([&] { impresion.Imprimir(modelos.isEmpty() ? modelosOrden(sesion) : modelos, destino, impValenciaport); });
}

bool ImprimirDocumentoValenciaport(QWidget* parent, TContextoSesion& sesion, const TIdViaje& viaje, TVpDocumentoImpreso documento)
{
    Q_UNUSED(parent);
    if (documento != vpdIT && documento != vpdOE && documento != vpdOA) {
        MensajeError(QStringLiteral("Error interno: Opción de impresión no válida."), true);
        return false;
    }
    TViajesImpresion impresion(sesion);
    TVelMultiprint& impresora = impresion.Impresora();
    impresora.OutputPrinter = outPrinterPreview;
    impresora.MultipleReport = true;
    impresora.ZoomFactor = sesion.Empresa().UsuarioZoomFactor;
    impresora.SetConnection(&sesion.Conexion());
    try {
        QString fichero;
        // A trip without a company (0) is taken as belonging to the session's company.
        const int empresa = viaje.Empresa ? viaje.Empresa : sesion.EmpresaCodigo();
        if (!impresion.ImprimirValenciaport(empresa, viaje.Ano, viaje.Numero, documento, outPrinterPreview, fichero)) {
            // A trip and message that are fine but no model of that kind: say so instead of an empty preview.
            if (impresora.ReportCount() == 0 && impresion.VpDUT().fieldCount() > 0)
                MensajeAviso(QStringLiteral("No existe formato de impresión definido.\r\nConfigúrelo en los parámetros de empresa."), true);
            return false;
        }
        // The call above only prepares the report; this one shows it, and it is reached only when
        // a document was prepared.
        impresora.Print();
        return true;
    } catch (const EVelmora& e) {
        MensajeError(e.message(), true);
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    } catch (const report::ReportError& e) {
        MensajeError(e.message(), true);
    } catch (const XmlError& e) {
        MensajeError(e.mensaje(), true);
    }
    return false;
}

void ListadoViajes(QWidget* parent, TContextoSesion& sesion)
{
    TfrmViajeOpcionesListados ventana(sesion, parent);
    ventana.exec();
}

}
