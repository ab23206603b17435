#include "output/ui/SalidaInformesQt.h"

#include <QApplication>
#include <QDir>
#include <QTextEdit>
#include <QEvent>
#include <QEventLoop>
#include <QLineEdit>
#include <QMainWindow>
#include <QPrinter>
#include <QPrinterInfo>
#include <QComboBox>

#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "output/ReportExpression.h"
#include "output/ui/CorreoElectronico.h"
#include "output/ui/ImpresionOpciones.h"
#include "output/ui/VelRavePreview.h"

namespace {

// Ends a wait loop once the watched window is hidden (closing hides it).
class QuitOnHide : public QObject {
public:
    explicit QuitOnHide(QEventLoop& loop) : loop_(loop) {}
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (e->type() == QEvent::Hide) loop_.quit();
        return QObject::eventFilter(watched, e);
    }

private:
    QEventLoop& loop_;
};

// The e-mail window about the printer's record, with the PDF as its first attachment, the
// recipient and the subject filled (and editable).
void preparaCorreo(TfrmCorreoElectronico& w, const TVelMultiprint& printer, const TEmailConfig& cuenta, const QString& pdf,
                   const QString& para, const QString& asunto)
{
    w.EmailConfigParams = cuenta;
    w.CurrentSearching = printer.ContactSearchDefault;
    w.CliCodigo = printer.CliCodigo;
    w.TransCodigo = printer.TransCodigo;
    w.OrigenTabla = printer.TablaOrigen;
    w.OrigenID1 = printer.TablaPk1;
    w.OrigenID2 = printer.TablaPk2;
    w.OrigenID3 = printer.TablaPk3;
    w.OrigenID4 = printer.TablaPk4;
    w.lstAnexos() << pdf;
    w.RefrescaAnexos();
    if (!para.isEmpty()) w.cbPara()->setEditText(para);
    w.edtAsunto()->setText(asunto);
}

// The e-mail window with the previewed pages as its attachment, removed once it is closed.
void correoDeVista(TVelMultiprint& printer, TContextoSesion& sesion, const TEmailConfig& cuenta, const QString& para,
                   const QString& asunto, QWidget* parent)
{
    const TAjustesEmpresa& empresa = sesion.Empresa();
    // Asked from a preview, the window stays above it.
    if (auto* vista = qobject_cast<TFormVelRavePreview*>(QApplication::activeModalWidget())) parent = vista;
    TfrmCorreoElectronico w(sesion, empresa.EmailConfigGeneral, empresa, parent);
    const QString pdf = printer.GetPreviewExportFile();
    preparaCorreo(w, printer, cuenta, pdf, para, asunto);
    w.AdjuntosTemporales << pdf;
    w.Enviar();
    w.EliminarAdjuntosTemporales();
}

// The printer's e-mail destination: the message shown before it goes, sent from the window.
std::optional<bool> correoDeImpresion(TVelMultiprint& printer, const QString& pdf)
{
    TDMPrincipal* dm = DMPrincipal();
    // An empty optional says that no window could be opened without the main module; false says
    // that the window ran but EnvioCorrecto was not set.
    if (!dm) return std::nullopt;
    TContextoSesion& sesion = dm->Contexto();
    const TAjustesEmpresa& empresa = sesion.Empresa();
    TfrmCorreoElectronico w(sesion, empresa.EmailConfigGeneral, empresa, QApplication::activeWindow());
    // Works on a copy, so the overrides below leave the printer's own account settings as they
    // were.
    TEmailConfig cuenta = printer.EmailConfig;
    cuenta.EmailTipoEnvio = QStringLiteral("IMAP");
    if (!printer.EmailFrom.trimmed().isEmpty()) cuenta.EmailFrom = printer.EmailFrom.trimmed();
    if (!printer.EmailName.trimmed().isEmpty()) cuenta.EmailNombre = printer.EmailName.trimmed();
    // The printer's body already ends with the signature.
    cuenta.EmailFirma.clear();
    preparaCorreo(w, printer, cuenta, pdf, printer.EmailTo.trimmed(), printer.EmailSubject.isEmpty() ? printer.Title : printer.EmailSubject);
    for (int i = 0; i < printer.Attachments.size(); ++i) {
        w.lstAnexos() << printer.Attachments.at(i);
        // Names are matched to files by position. Past the end of the names, value(i) gives an
        // empty one, and such a file gets no entry in NombresAnexos.
        const QString nombre = printer.AttachmentsFileNames.value(i);
        if (!nombre.isEmpty()) w.NombresAnexos.insert(printer.Attachments.at(i), nombre);
    }
    // preparaCorreo refreshed the list with the PDF alone, so the files added since need a second
    // pass.
    w.RefrescaAnexos();
    if (cuenta.EmailHTML) w.redtMensaje()->setHtml(printer.EmailBody);
    else w.redtMensaje()->setPlainText(printer.EmailBody);
    w.Enviar();
    return w.EnvioCorrecto;
}

// The window that asks for a preview: the modal one up, else the active one, else the program's
// main window (a visible top-level main window).
QWidget* ventanaQuePide()
{
    if (QWidget* w = QApplication::activeModalWidget()) return w;
    if (QWidget* w = QApplication::activeWindow()) return w->window();
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible() && qobject_cast<QMainWindow*>(w) && !qobject_cast<TFormVelRavePreview*>(w)) return w;
    return nullptr;
}

} // namespace

void EnviaVistaPorCorreo(TVelMultiprint& printer, QWidget* parent)
{
    TDMPrincipal* dm = DMPrincipal();
    if (!dm) return;
    TContextoSesion& sesion = dm->Contexto();
    correoDeVista(printer, sesion, sesion.Empresa().EmailConfigGeneral, QString(), printer.Title, parent);
}

void EnviaVistaPorCorreo(TVelMultiprint& printer, TContextoSesion& sesion, const TEmailConfig& cuenta, QWidget* parent)
{
    correoDeVista(printer, sesion, cuenta, printer.EmailTo.trimmed(),
                  printer.EmailSubject.isEmpty() ? printer.Title : printer.EmailSubject, parent);
}

void SalidaInformesQt::Preview(const report::ReportDocument& document, TVelMultiprint& printer)
{
    // Owned by the window that asked and modal, so that it and its dialogs stay above it.
    TFormVelRavePreview preview(ventanaQuePide());
    preview.setWindowModality(Qt::ApplicationModal);
    preview.SetDocument(document);
    preview.UsuarioZoomFactor = printer.ZoomFactor;
    preview.InitialDialogFolder = printer.ExportFilepath.isEmpty() ? QString() : QDir(printer.ExportFilepath).absolutePath() + u'/';
    preview.ExportFilename = printer.ExportFilename();
    preview.OnEmailClick = [&printer, &preview] {
        if (printer.OnFormPreviewEmailClick) printer.FormPreviewSendEmail();
        else EnviaVistaPorCorreo(printer, &preview);
    };
    preview.setWindowTitle(QStringLiteral("Previsualización"));
    preview.setWindowState(Qt::WindowMaximized);
    preview.show();
    preview.raise();
    preview.activateWindow();
    // Waits, asleep in an event loop, until the window is hidden or closed.
    QEventLoop loop;
    QuitOnHide quit(loop);
    preview.installEventFilter(&quit);
    if (preview.isVisible()) loop.exec();
    preview.removeEventFilter(&quit);
}

void SalidaInformesQt::PrintDocument(const report::ReportDocument& document, int copies, const QString& title)
{
    if (QPrinterInfo::availablePrinters().isEmpty()) throw report::ReportError(QStringLiteral("No hay ninguna impresora instalada."));
    QPrinter printer(QPrinterInfo::defaultPrinter(), QPrinter::HighResolution);
    printer.setDocName(title);
    // Positions count from the corner of the paper instead of the printable area.
    printer.setFullPage(true);
    // Copies are repeated either by the printer or by the painting, not by both. For 3 copies, a
    // printer that supports them gets a copy count of 3 and one pass; another gets three passes.
    // Zero or a negative number prints one copy.
    int passes = 1;
    if (copies > 1 && !printer.supportsMultipleCopies()) passes = copies;
    else printer.setCopyCount(std::max(1, copies));
    document.paint(printer, 1, 0, passes);
}

void InstalaSalidaInformesQt()
{
    // Static objects, because their addresses are handed over and must stay valid after this call.
    static SalidaInformesQt salida;
    static SelectorInformesQt selector;
    InstalaReportOutput(&salida);
    InstalaSelectorInformes(&selector);
    TVelMultiprint::InstalaEditorCorreo(correoDeImpresion);
}
