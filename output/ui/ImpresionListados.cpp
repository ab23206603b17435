/*
 * Runs a printing step so that its known failures end as a message and a false result, and opens
 * the mail window on a preview's exported file. The button overload puts a guard around the plain
 * one, which does the catching.
 */
#include "output/ui/ImpresionListados.h"

#include <QApplication>
#include <QWidget>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "output/MailError.h"
#include "output/ReportExpression.h"
#include "output/VelMultiprint.h"
#include "output/ui/CorreoElectronico.h"

bool EjecutaImpresion(const std::function<void()>& paso)
{
    try {
        paso();
        return true;
    } catch (const EVelmora& e) {
        MensajeError(e.message(), true);
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    } catch (const report::ReportError& e) {
        MensajeError(e.message(), true);
    } catch (const mail::MailError& e) {
        MensajeError(e.message(), true);
    }
    return false;
}

bool EjecutaImpresion(QWidget* boton, const std::function<void()>& paso)
{
    boton->setEnabled(false);
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard is destroyed only after the inner call has returned, so the message call is over
    // before the button comes back on, which keeps a second click from starting another run
    // meanwhile. An exception of another type leaves through it too and still restores both.
    struct Restaura {
        QWidget* boton;
        ~Restaura()
        {
            QApplication::restoreOverrideCursor();
            boton->setEnabled(true);
        }
    } restaura{boton};
    return EjecutaImpresion(paso);
}

void CorreoVistaPrevia(TContextoSesion& sesion, TVelMultiprint& impresora, QWidget* parent)
{
    const TAjustesEmpresa& e = sesion.Empresa();
    TfrmCorreoElectronico correo(sesion, e.EmailConfigGeneral, e, parent);
    correo.EmailConfigParams = e.EmailConfigGeneral;
    correo.lstAnexos().clear();
    correo.lstAnexos() << impresora.GetPreviewExportFile();
    correo.RefrescaAnexos();
    correo.CurrentSearching = impresora.ContactSearchDefault;
    correo.Enviar();
}
