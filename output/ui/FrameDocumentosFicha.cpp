// The documents frame: saving a copy to disk, deleting, the owner's key and its changes, scanning, the origin search, the
// company's document settings and the pointing of the frame at a record or a document.
#include "output/ui/FrameDocumentos.h"
#include "core/DMEmpresa.h"
#include "core/Empresa.h"
#include "platform/SecretStore.h"
#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "core/DModCatalogo.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "output/Escaner.h"
#include "output/MensajeEml.h"
#include "output/ui/CorreoElectronico.h"
#include "output/ui/DocumentoRenombrar.h"
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLineEdit>
#include <QInputDialog>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMimeData>
#include <QPainter>
#include <QPdfDocument>
#include <QPdfView>
#include <QPlainTextEdit>
#include <QPrintDialog>
#include <QPrinter>
#include <QSaveFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QSplitter>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QUuid>
#include <QVBoxLayout>
#include <QWheelEvent>
#include "base/Reloj.h"

namespace {

const QString kCrLf = QStringLiteral("\r\n");
// Used as page indexes of visor_ (PaginaImagen is 1), so the order here must match the order in
// which the viewer's pages are added.
enum Pagina { Vacia, PaginaImagen, PaginaPdf, PaginaCorreo, PaginaOtro };

} // namespace

// Copies the shown document's file to a path the user picks. With no document shown or an empty
// path from the dialog it ends without a message.
void TframeDocumentos::GuardarADisco()
{
    std::optional<TDocumento> d = Actual();
    if (!d)
        return;
    const QString destino = Dialogos().saveFileName(QStringLiteral("Guardar a disco"),
                                                    QFileInfo(d->NombreOriginal).fileName(), QStringLiteral("Todos (*)"));
    if (destino.isEmpty())
        return;
    const QString origen = RutaLecturaDocumento(RutaFichero(*d));
    // Picking the document's own file must stop here: the next step removes the destination, which
    // would then be the source itself.
    if (QFileInfo(destino).absoluteFilePath() == QFileInfo(origen).absoluteFilePath())
        return;
    // QFile::copy refuses to overwrite an existing file, so one already at the destination has to
    // go first.
    QFile::remove(destino);
    if (!QFile::copy(origen, destino))
        MensajeError(QStringLiteral("No se ha podido crear el fichero ") + destino + QStringLiteral("."), true);
}

// Deletes the shown document through the store and then rebuilds the panel. The pending
// description is written before the question is asked, so it stays written even if the user
// answers no; if it cannot be written, nothing is deleted.
void TframeDocumentos::Eliminar()
{
    std::optional<TDocumento> d = Actual();
    if (!d || !PostPendiente())
        return;
    if (!MensajePregunta(QStringLiteral("¿Está seguro de que desea eliminar el documento seleccionado?")))
        return;
    try {
        almacen().Elimina(*d);
        confirma();
    } catch (const std::exception& e) {
        falla();
        MensajeError(TextoExcepcion(e), true);
        return;
    }
    // The picture of the deleted document is dropped from memory and from the label before the
    // list is read again, so it cannot linger when no document is left to replace it.
    original_ = QImage();
    imagen_->clear();
    AbreLista();
    if (!docs_.isEmpty())
        reconstruyeMiniaturas(docs_.first().Orden);
}

// Moves the rows from the current key to the new one and then reloads the panel under it. It
// returns nothing: callers learn the outcome from the OrigenID fields, which change only on
// success, as FichaAntesDeConfirmar does.
void TframeDocumentos::CambiaCodigo(const QString& Key1, const QString& Key2, const QString& Key3, const QString& Key4)
{
    // The description is written first, while its document is still stored under the old key.
    if (!PostPendiente())
        return;
    const QString nuevas[4] = {Key1, Key2, Key3, Key4};
    try {
        // Every document of the record, also those a filter hides.
        almacen().CambiaCodigo(clave(), nuevas);
        confirma();
    } catch (const std::exception& e) {
        falla();
        MensajeError(QStringLiteral("Ha ocurrido un error guardando el documento:") + kCrLf + TextoExcepcion(e), true);
        return;
    }
    // Set only after confirma has succeeded. Doing it earlier would leave the frame naming a key
    // its rows do not have when the move fails.
    OrigenID1 = Key1;
    OrigenID2 = Key2;
    OrigenID3 = Key3;
    OrigenID4 = Key4;
    Inicializa();
}

// Works in two stages: every page is first scanned to a temporary JPEG listed in ListaEscaneado,
// then the listed pages are added to the record. An error in either stage deletes the temporary
// files and empties the list, so a scan that breaks at page 3 adds none of the first two.
void TframeDocumentos::Escanear()
{
    if (!PostPendiente())
        return;
    ListaEscaneado.clear();
    QString dispositivo = Ajustes.Escaner;
    int n = 0;
    // Taken once, before scanning, so that all pages of a batch share the same stamp and differ by
    // their page number: Escaneado-20240305-101500-1.jpg, then -2.jpg.
    const QString momento = reloj::ahora().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    try {
        if (dispositivo.isEmpty()) {
            const auto lista = TEscaner::Dispositivos();
            if (lista.isEmpty())
                throw EVelmora(QStringLiteral("No se puede acceder al escáner"));
            dispositivo = lista.first().nombre;
        }
        TEscaner::Escanea(dispositivo, [&](const QImage& pagina, int ppp) {
            QImage img = pagina;
            // QImage keeps its resolution in dots per metre and an inch is 0.0254 m, so 300 dpi
            // becomes 11811. A resolution of zero or less leaves the image's own value.
            if (ppp > 0) {
                img.setDotsPerMeterX(qRound(ppp / 0.0254));
                img.setDotsPerMeterY(qRound(ppp / 0.0254));
            }
            original_ = img;
            visor_->setCurrentIndex(PaginaImagen);
            AjustarPagina();
            // One name per page, even within the same second.
            const QString f = QDir::temp().filePath(QStringLiteral("Escaneado-") + momento + QStringLiteral("-")
                                                    + QString::number(++n) + QStringLiteral(".jpg"));
            if (!img.save(f, "JPEG", 90))
                throw EVelmora(QStringLiteral("No se ha podido guardar la página escaneada en ") + f);
            ListaEscaneado.append(f);
            // Lets the window repaint with the page just scanned. User input is held back, so a
            // click cannot start another action in the middle of the scan.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        });
    } catch (const std::exception& e) {
        for (const QString& f : ListaEscaneado)
            QFile::remove(f);
        ListaEscaneado.clear();
        Dialogos().messageBox(QStringLiteral("Error: ") + TextoExcepcion(e), mbOK);
        return;
    }
    try {
        TAlmacenDocumentos a = almacen();
        // Both settings are needed for a single PDF of all pages. With DocumentosAPDF alone each
        // page becomes its own PDF, and without it each page is added as a JPEG, whatever
        // DocumentosUnificarPDF says.
        if (Ajustes.DocumentosAPDF && Ajustes.DocumentosUnificarPDF) {
            const QString titulo = OrigenTabla == QLatin1String("viajes")
                                       ? QStringLiteral("Documentos de transporte ") + OrigenID2 + QStringLiteral("-") + OrigenID3
                                       : QStringLiteral("Documentos digitalizados");
            a.AnadePDF(clave(), ListaEscaneado, QStringLiteral("Escaneado-") + momento + QStringLiteral(".pdf"), titulo,
                       Ajustes.PDF, false);
        } else {
            for (const QString& f : ListaEscaneado) {
                const QString nombre = QFileInfo(f).completeBaseName();
                if (Ajustes.DocumentosAPDF) {
                    const QString titulo = OrigenTabla == QLatin1String("viajes")
                                               ? QStringLiteral("Documentos de transporte ") + OrigenID2
                                                     + QStringLiteral("-") + OrigenID3
                                               : QStringLiteral("Documentos digitalizados");
                    a.AnadePDF(clave(), {f}, nombre + QStringLiteral(".pdf"), titulo, Ajustes.PDF, false);
                } else {
                    a.AnadeFichero(clave(), f, nombre + QStringLiteral(".jpg"), QStringLiteral(".jpg"));
                }
            }
        }
        // One confirmation covers the whole batch, so a page that fails to be added sends the
        // earlier ones to falla together with it.
        confirma();
    } catch (const std::exception& e) {
        falla();
        for (const QString& f : ListaEscaneado)
            QFile::remove(f);
        ListaEscaneado.clear();
        MensajeAviso(QStringLiteral("Ha ocurrido un error añadiendo el documento al destino:") + kCrLf + TextoExcepcion(e), true);
        return;
    }
    // The pages are stored: their copies were written before this point.
    for (const QString& f : ListaEscaneado)
        QFile::remove(f);
    ListaEscaneado.clear();
    AbreLista();
    MensajeInformacion(QStringLiteral("Digitalización completada."), true);
}

// Lets the user choose the scanner. The choice is kept in Ajustes.Escaner, where Escanear reads
// it, and cancelling leaves the previous one.
void TframeDocumentos::SeleccionarOrigen()
{
    try {
        const auto lista = TEscaner::Dispositivos();
        QStringList nombres;
        for (const auto& d : lista)
            nombres << d.nombre + QStringLiteral(" — ") + d.descripcion;
        if (nombres.isEmpty())
            throw EVelmora(QStringLiteral("No se puede acceder al escáner"));
        bool ok = false;
        const QString elegido = QInputDialog::getItem(this, QStringLiteral("Seleccionar Escaner"),
                                                      QStringLiteral("Escáner:"), nombres, 0, false, &ok);
        // The labels were built in the order of lista, so the position of the chosen label is also
        // the position of its device. The label itself will not do, as it carries the description
        // too.
        if (ok)
            Ajustes.Escaner = lista.at(nombres.indexOf(elegido)).nombre;
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("Error seleccionando el escáner: ") + TextoExcepcion(e), true);
    }
}

void TframeDocumentos::CargaAjustes(const TAjustesEmpresa& empresa)
{
    try {
        // Ajustes is replaced whole or not at all: if the call throws, the assignment does not
        // happen and the previous settings remain.
        Ajustes = AjustesDocumentosEmpresa(empresa);
    } catch (const std::exception&) {
        // Without the PDF password the documents are still listed.
    }
}

void TframeDocumentos::ApuntaFicha(const TAjustesEmpresa& empresa, QString TRutasDocumentos::*ruta, const QString& tabla,
                                   int codigoEmpresa, const QString& codigo, db::Transaction* transaccion)
{
    CargaAjustes(empresa);
    RutaDocumentos = Ajustes.Rutas.*ruta;
    OrigenTabla = tabla;
    Empresa = codigoEmpresa;
    OrigenID1 = QString::number(codigoEmpresa);
    OrigenID2 = codigo;
    // Remembers the code the rows are stored under, apart from OrigenID2, which may move ahead of
    // it while a save is in progress.
    claveFicha_ = codigo;
    OrigenID3 = OrigenID4 = QString(QLatin1String(""));
    Transaccion = transaccion;
    Inicializa();
}

void TframeDocumentos::ApuntaDocumento(const TAjustesEmpresa& empresa, QString TRutasDocumentos::*ruta, const QString& tabla,
                                       const db::RecordSet& registro, const QStringList& campos)
{
    CargaAjustes(empresa);
    // Transaccion may still point at the transaction of an earlier document, which the next line
    // destroys, so it is cleared first.
    Transaccion = nullptr;
    transaccionDocumento_ = std::make_unique<db::Transaction>(sesion_.Conexion(), db::Isolation::ReadCommitted);
    camposDocumento_ = campos;
    RutaDocumentos = Ajustes.Rutas.*ruta;
    OrigenTabla = tabla;
    Empresa = empresa.EmpresaCodigo;
    QString* ids[] = {&OrigenID1, &OrigenID2, &OrigenID3, &OrigenID4};
    // The fields fill the key in order, and unused positions are cleared so nothing remains of an
    // earlier record: with three fields, OrigenID4 ends up null.
    for (int i = 0; i < 4; ++i) *ids[i] = i < campos.size() ? registro.asString(campos[i]) : QString();
    Transaccion = transaccionDocumento_.get();
    Inicializa();
}

// Moves the rows to the key the document was saved with, writes the pending description and
// commits, in that order, since nothing can join the transaction after the commit.
void TframeDocumentos::GuardaDocumento(const QVariantMap& clave)
{
    if (!transaccionDocumento_) return;
    QString ids[4] = {OrigenID1, OrigenID2, OrigenID3, OrigenID4};
    // Starts at 1 because the first key field is kept as it is. A field absent from the map keeps
    // its current value: if only NUMERO arrives, as 57, just that position changes.
    for (int i = 1; i < 4 && i < camposDocumento_.size(); ++i)
        if (clave.contains(camposDocumento_[i])) ids[i] = clave.value(camposDocumento_[i]).toString();
    if (OrigenID2 != ids[1] || OrigenID3 != ids[2] || OrigenID4 != ids[3]) CambiaCodigo(ids[0], ids[1], ids[2], ids[3]);
    // CambiaCodigo writes the description too, but it is skipped when the key has not changed.
    PostPendiente();
    try {
        transaccionDocumento_->commit();
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error guardando los documentos:\r\n") + TextoErrorBaseDatos(e), true);
    }
    // Reached after a failed commit as well, so a later call finds no transaction and does nothing
    // until ApuntaDocumento opens another.
    SueltaDocumento();
}

void TframeDocumentos::SigueClave(const db::RecordSet& registro)
{
    // After SueltaDocumento the field list is still filled but Transaccion is null, which is what
    // stops late key changes here.
    if (!Transaccion || camposDocumento_.isEmpty()) return;
    QString ids[4];
    for (int i = 0; i < 4 && i < camposDocumento_.size(); ++i) ids[i] = registro.asString(camposDocumento_[i]);
    CambiaCodigo(ids[0], ids[1], ids[2], ids[3]);
}

void TframeDocumentos::SueltaDocumento()
{
    // The pointer is cleared before the transaction it may point at is destroyed.
    Transaccion = nullptr;
    transaccionDocumento_.reset();
}

bool TframeDocumentos::FichaAntesDeConfirmar(const QString& codigoNuevo, bool enBaseDeDatos)
{
    if (OrigenTabla.isEmpty()) return true;
    if (!PostPendiente()) return false;
    if (codigoNuevo == claveFicha_) return true;
    if (!enBaseDeDatos) {
        // Nothing is stored under the code of a record never saved (it may be another user's).
        OrigenID2 = codigoNuevo;
        Inicializa();
        return true;
    }
    // The move has to start from the code the rows are stored under, whatever OrigenID2 holds by
    // now.
    OrigenID2 = claveFicha_;
    CambiaCodigo(OrigenID1, codigoNuevo, QString(), QString());
    // CambiaCodigo updates OrigenID2 only when the move succeeds, so this comparison is its
    // result. claveFicha_ keeps the old code until FichaTrasGuardar reports the save.
    return OrigenID2 == codigoNuevo;
}

void TframeDocumentos::FichaTrasGuardar(bool guardado, const QString& codigo)
{
    if (OrigenTabla.isEmpty()) return;
    if (guardado) {
        claveFicha_ = codigo;
        return;
    }
    // A failed save rolled the move back: the documents stay on the code they are stored under.
    if (OrigenID2 != claveFicha_) {
        OrigenID2 = claveFicha_;
        Inicializa();
    }
}

TAjustesDocumentos AjustesDocumentosEmpresa(const TAjustesEmpresa& empresa)
{
    // Escaner is not filled here, so it stays empty and Escanear takes the first device found
    // until SeleccionarOrigen sets one.
    TAjustesDocumentos a;
    a.DocumentosAPDF = empresa.EmpresaDocumentosAPDF;
    a.DocumentosUnificarPDF = empresa.EmpresaDocumentosUnificarPDF;
    a.PDF.Autor = empresa.EmpresaNombre;
    a.PDF.ClavePropietario = platform::SecretStore::forMachine().reveal(
        empresa.EmpresaDocumentosPDFClave, TDMEmpresa::NombreClave(QStringLiteral("DOCUMENTOSPDFCLAVE")));
    a.RutaInicial = empresa.RDPRutaInicialGestor;
    a.RutaDocumentosEDI = empresa.RutaDocumentosEDI;
    a.EmailConfigGeneral = empresa.EmailConfigGeneral;
    a.Rutas = empresa;
    return a;
}
