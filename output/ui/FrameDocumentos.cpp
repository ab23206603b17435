/*
 * Shows, edits and adds the documents attached to one record. Inicializa loads the categories and
 * calls AbreLista, which reads docs_ from the store and rebuilds the thumbnails; selecting one
 * leads to muestraSeleccion, which sets actual_, fills the data panel and picks the viewer page by
 * extension. Changes are stored through almacen(), and confirma or falla ends the transaction when
 * the frame owns it. cargando_ silences widget signals while code fills the widgets, and
 * descripcionPendiente_ marks typed text that PostPendiente has yet to store.
 */
#include "output/ui/FrameDocumentos.h"

#include "core/DMEmpresa.h"
#include "core/Empresa.h"
#include "platform/SecretStore.h"

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "db/Query.h"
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
constexpr int kMiniatura = 128;
// Page numbers of visor_. The values must follow the order of the addWidget calls in the
// constructor: empty page, picture, PDF, mail, then the page for types without a view.
enum Pagina { Vacia, PaginaImagen, PaginaPdf, PaginaCorreo, PaginaOtro };

// Girar and Imprimir rest on this test: other types are not rotated, and one of them in the
// selection rules out direct printing.
bool esJpeg(const QString& extension)
{
    return extension.compare(QLatin1String(".jpg"), Qt::CaseInsensitive) == 0
           || extension.compare(QLatin1String(".jpeg"), Qt::CaseInsensitive) == 0;
}

// Extensions come with their dot, so "jpg" alone is not recognised. These types get a picture
// thumbnail and the picture page.
bool esImagen(const QString& extension)
{
    static const QStringList tipos = {QStringLiteral(".jpg"), QStringLiteral(".jpeg"), QStringLiteral(".png"),
                                      QStringLiteral(".gif"), QStringLiteral(".bmp"), QStringLiteral(".tif"),
                                      QStringLiteral(".tiff"), QStringLiteral(".ico")};
    return tipos.contains(extension, Qt::CaseInsensitive);
}

// Copies handed to the clipboard and to mail windows live here until the program ends.
QString carpetaCopias()
{
    // Created on first use; the XXXXXX part is replaced with unique characters, and QTemporaryDir
    // deletes the folder with its contents when it is destroyed.
    static QTemporaryDir dir(QDir::temp().filePath(QStringLiteral("velmora-documentos-XXXXXX")));
    return dir.path();
}

// A file name without path separators or control characters.
QString nombreSeguro(QString n)
{
    // Display names and attachment names may hold separators, which would lead the path into
    // another folder: "a/b.pdf" becomes "a_b.pdf".
    for (QChar& c : n)
        if (c == QLatin1Char('/') || c == QLatin1Char('\\') || c.unicode() < 32)
            c = QLatin1Char('_');
    // An empty name, or one that means the folder itself or its parent, cannot name a file.
    if (n.isEmpty() || n == QLatin1String(".") || n == QLatin1String(".."))
        n = QStringLiteral("documento");
    return n;
}

// Builds the 128 by 128 thumbnail: the picture, or the first page of a PDF, centred on white. For
// other types, or when the content cannot be read, the system's file icon is used.
QIcon miniatura(const QString& ruta, const QString& extension)
{
    QImage img;
    if (esImagen(extension)) {
        QImageReader r(ruta);
        r.setAutoTransform(true);
        const QSize s = r.size();
        // Asks the reader for the small size, so formats that can scale while decoding need not
        // build the whole picture: 4000 by 3000 is read as 128 by 96.
        if (s.isValid())
            r.setScaledSize(s.scaled(kMiniatura, kMiniatura, Qt::KeepAspectRatio));
        img = r.read();
    } else if (extension.compare(QLatin1String(".pdf"), Qt::CaseInsensitive) == 0) {
        QPdfDocument doc;
        if (doc.load(ruta) == QPdfDocument::Error::None && doc.pageCount() > 0) {
            const QSizeF p = doc.pagePointSize(0);
            // The page keeps its proportions: 595 by 842 points becomes 90 by 128 pixels, drawn 19
            // pixels from the left.
            img = doc.render(0, p.toSize().scaled(kMiniatura, kMiniatura, Qt::KeepAspectRatio));
        }
    }
    if (!img.isNull()) {
        QPixmap lienzo(kMiniatura, kMiniatura);
        lienzo.fill(Qt::white);
        QPainter p(&lienzo);
        p.drawImage((kMiniatura - img.width()) / 2, (kMiniatura - img.height()) / 2, img);
        return QIcon(lienzo);
    }
    return QFileIconProvider().icon(QFileInfo(ruta));
}

}

// Builds the toolbar, filters, thumbnails, viewer and data panel, but reads no documents: the
// owner first sets Ajustes, RutaDocumentos and the record key, and then calls Inicializa.
TframeDocumentos::TframeDocumentos(TContextoSesion& sesion, QWidget* parent) : QWidget(parent), sesion_(sesion)
{
    setObjectName(QStringLiteral("frameDocumentos"));
    setAcceptDrops(true);
    // Default ways to open a file and to ask for a name. Both are called without a test, so a
    // replacement must not be empty, unlike alCrearCorreo, which is checked before use.
    abreFichero = [](const QString& f) { QDesktopServices::openUrl(QUrl::fromLocalFile(f)); };
    pideNombre = [this](QString& nombre, const QString& extension) {
        TFrmDocumentoRenombrar d(nombre, this);
        Q_UNUSED(extension);
        if (!d.Renombrar())
            return false;
        // nombre is both input and result; it changes on acceptance, and a cancelled dialog leaves
        // the caller's text alone.
        nombre = d.NombreOriginal();
        return true;
    };

    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    auto* barra = new QToolBar(this);
    barra->setObjectName(QStringLiteral("tbDocumentos"));
    barra->setToolButtonStyle(Qt::ToolButtonTextOnly);
    auto accion = [this, barra](const QString& nombre, const QString& texto, const QString& ayuda, auto slot) {
        QAction* a = barra->addAction(texto);
        a->setObjectName(nombre);
        a->setToolTip(ayuda.isEmpty() ? texto : ayuda);
        connect(a, &QAction::triggered, this, slot);
        return a;
    };
    escanear_ = accion(QStringLiteral("btnEscanear"), QStringLiteral("Escanear"), QStringLiteral("Escanear Documento"),
                       [this] { Escanear(); });
    cargar_ = accion(QStringLiteral("btnCargarImagen"), QStringLiteral("Cargar"), QStringLiteral("Cargar desde disco"), [this] {
        // Starts in the last folder used, or in Ajustes.RutaInicial before a file has been chosen
        // in this frame.
        const QString f = Dialogos().openFileName(
            QStringLiteral("Cargar desde disco"), ultimaCarpeta_.isEmpty() ? Ajustes.RutaInicial : ultimaCarpeta_,
            QStringLiteral("Todos (*.png *.gif *.jpg *.jpeg *.bmp *.tif *.tiff *.ico *.emf *.wmf *.pdf *.doc *.xls *.docx *.xlsx);;"
                           "PDF (*.pdf);;Imágenes (*.png *.gif *.jpg *.jpeg *.bmp *.tif *.tiff *.ico);;"
                           "Documentos (*.doc *.docx *.xls *.xlsx);;Todos los ficheros (*)"));
        if (!f.isEmpty()) {
            ultimaCarpeta_ = QFileInfo(f).absolutePath();
            CargarDesdeDisco({f});
        }
    });
    QAction* copiar = accion(QStringLiteral("btnCopiar"), QStringLiteral("Copiar"), QString(), [this] { Copiar(); });
    copiar->setShortcut(QKeySequence::Copy);
    copiar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    QAction* pegar = accion(QStringLiteral("btnPegar"), QStringLiteral("Pegar"), QStringLiteral("Pegar desde el portapapeles"),
                            [this] { Pegar(); });
    pegar->setShortcut(QKeySequence::Paste);
    pegar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    barra->addSeparator();
    accion(QStringLiteral("btnZoomIn"), QStringLiteral("+"), QStringLiteral("Acercar"), [this] { Zoom(2.0); });
    accion(QStringLiteral("btnZoomOut"), QStringLiteral("-"), QStringLiteral("Alejar"), [this] { Zoom(0.5); });
    accion(QStringLiteral("btnAjustarPagina"), QStringLiteral("Página"), QStringLiteral("Ver toda la página"),
           [this] { AjustarPagina(); });
    accion(QStringLiteral("btnVerTamanoOriginal"), QStringLiteral("1:1"), QStringLiteral("Ver tamaño original"),
           [this] { TamanoOriginal(); });
    barra->addSeparator();
    QAction* renombrar = accion(QStringLiteral("btnRenombrar"), QStringLiteral("Renombrar"), QString(), [this] { Renombrar(); });
    renombrar->setShortcut(Qt::Key_F2);
    renombrar->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    accion(QStringLiteral("btnGirar90"), QStringLiteral("90º"), QStringLiteral("Girar 90º"), [this] { Girar(90); });
    accion(QStringLiteral("btnGirarmenos90"), QStringLiteral("-90º"), QStringLiteral("Girar -90º"), [this] { Girar(-90); });
    accion(QStringLiteral("btnGirar180"), QStringLiteral("180º"), QStringLiteral("Girar 180"), [this] { Girar(180); });
    accion(QStringLiteral("btnGirarGrados"), QStringLiteral("Grados"), QStringLiteral("Girar seleccionando grados"),
           [this] { GirarSeleccionandoGrados(); });
    barra->addSeparator();
    accion(QStringLiteral("btnImprimir"), QStringLiteral("Imprimir"), QStringLiteral("Imprimir Imagen"), [this] { Imprimir(); });
    accion(QStringLiteral("btnGuardarImagen"), QStringLiteral("Guardar"), QStringLiteral("Guardar a disco"),
           [this] { GuardarADisco(); });
    accion(QStringLiteral("btnEmail"), QStringLiteral("Email"), QStringLiteral("Enviar por Email"), [this] { EnviarPorEmail(); });
    accion(QStringLiteral("btnEliminar"), QStringLiteral("Eliminar"), QString(), [this] { Eliminar(); });
    accion(QStringLiteral("btnSeleccionarOrigen"), QStringLiteral("Escáner..."), QStringLiteral("Seleccionar Escaner"),
           [this] { SeleccionarOrigen(); });
    lay->addWidget(barra);

    // Filters.
    auto* filtros = new QHBoxLayout;
    filtros->addWidget(new QLabel(QStringLiteral("Clasificación:"), this));
    filtroTipos_ = new QToolButton(this);
    filtroTipos_->setObjectName(QStringLiteral("cbClasificacion"));
    filtroTipos_->setText(QStringLiteral("Todos"));
    filtroTipos_->setPopupMode(QToolButton::InstantPopup);
    filtroTipos_->setMenu(new QMenu(filtroTipos_));
    filtroTipos_->setMinimumWidth(140);
    filtros->addWidget(filtroTipos_);
    auto filtro = [this, filtros](const QString& nombre, const QString& texto) {
        auto* c = new QCheckBox(texto, this);
        c->setObjectName(nombre);
        filtros->addWidget(c);
        connect(c, &QCheckBox::toggled, this, [this] { filtroCambiado(); });
        return c;
    };
    filtroTransportista_ = filtro(QStringLiteral("chkFiltroTransportista"), QStringLiteral("Transportista"));
    filtroConductor_ = filtro(QStringLiteral("chkFiltroConductor"), QStringLiteral("Conductor"));
    filtroFactura_ = filtro(QStringLiteral("chkFiltroFactura"), QStringLiteral("Factura"));
    filtroCliente_ = filtro(QStringLiteral("chkFiltroCliente"), QStringLiteral("Cliente"));
    filtroCliente_->setVisible(false);
    filtros->addStretch(1);
    lay->addLayout(filtros);

    // Thumbnails | viewer | categories.
    auto* split = new QSplitter(Qt::Horizontal, this);
    miniaturas_ = new QListWidget(split);
    miniaturas_->setObjectName(QStringLiteral("lvMiniaturas"));
    miniaturas_->setViewMode(QListView::IconMode);
    miniaturas_->setIconSize(QSize(kMiniatura, kMiniatura));
    miniaturas_->setGridSize(QSize(kMiniatura + 12, kMiniatura + 34));
    miniaturas_->setSpacing(2);
    miniaturas_->setResizeMode(QListView::Adjust);
    miniaturas_->setMovement(QListView::Static);
    miniaturas_->setWordWrap(true);
    miniaturas_->setSelectionMode(QAbstractItemView::ExtendedSelection);
    miniaturas_->setMinimumWidth(kMiniatura + 40);
    // Silent while code rebuilds the list or changes the selection; reconstruyeMiniaturas and
    // Selecciona call muestraSeleccion themselves when they finish, so the document is loaded a
    // single time.
    connect(miniaturas_, &QListWidget::itemSelectionChanged, this, [this] {
        if (!cargando_)
            muestraSeleccion();
    });
    connect(miniaturas_, &QListWidget::itemDoubleClicked, this, [this] { Imprimir(); });

    visor_ = new QStackedWidget(split);
    visor_->setObjectName(QStringLiteral("Visor"));
    // The empty page at index 0, which ocultaPaneles shows when there is nothing to display.
    visor_->addWidget(new QWidget(visor_));
    scroll_ = new QScrollArea(visor_);
    imagen_ = new QLabel(scroll_);
    imagen_->setObjectName(QStringLiteral("Imagen"));
    imagen_->setAlignment(Qt::AlignCenter);
    scroll_->setWidget(imagen_);
    scroll_->setAlignment(Qt::AlignCenter);
    // Wheel events over the picture arrive at the viewport, not at the scroll area itself, so the
    // filter for Ctrl and Shift is placed there.
    scroll_->viewport()->installEventFilter(this);
    visor_->addWidget(scroll_);
    pdf_ = new QPdfDocument(this);
    pdfView_ = new QPdfView(visor_);
    pdfView_->setObjectName(QStringLiteral("VisorPDF"));
    pdfView_->setDocument(pdf_);
    pdfView_->setPageMode(QPdfView::PageMode::MultiPage);
    pdfView_->setZoomMode(QPdfView::ZoomMode::FitToWidth);
    visor_->addWidget(pdfView_);
    correo_ = new QWidget(visor_);
    correo_->setObjectName(QStringLiteral("PanelCorreo"));
    {
        auto* f = new QFormLayout(correo_);
        correoDe_ = new QLabel(correo_);
        correoDe_->setObjectName(QStringLiteral("lblDe"));
        correoPara_ = new QLabel(correo_);
        correoPara_->setObjectName(QStringLiteral("lblPara"));
        correoCC_ = new QLabel(correo_);
        correoEnviado_ = new QLabel(correo_);
        correoAsunto_ = new QLabel(correo_);
        correoAsunto_->setObjectName(QStringLiteral("lblAsunto"));
        for (QLabel* l : {correoDe_, correoPara_, correoCC_, correoEnviado_, correoAsunto_})
            l->setTextInteractionFlags(Qt::TextSelectableByMouse);
        f->addRow(QStringLiteral("De:"), correoDe_);
        f->addRow(QStringLiteral("Para:"), correoPara_);
        f->addRow(QStringLiteral("CC:"), correoCC_);
        f->addRow(QStringLiteral("Enviado:"), correoEnviado_);
        f->addRow(QStringLiteral("Asunto:"), correoAsunto_);
        correoCuerpo_ = new QPlainTextEdit(correo_);
        correoCuerpo_->setObjectName(QStringLiteral("memCuerpo"));
        correoCuerpo_->setReadOnly(true);
        f->addRow(correoCuerpo_);
        correoAdjuntos_ = new QListWidget(correo_);
        correoAdjuntos_->setObjectName(QStringLiteral("lstAdjuntosCorreo"));
        correoAdjuntos_->setMaximumHeight(90);
        f->addRow(correoAdjuntos_);
        // Each item carries the attachment's bytes in UserRole, set by muestraCorreo, so opening
        // and downloading need not parse the message again.
        connect(correoAdjuntos_, &QListWidget::itemDoubleClicked, this, [this](QListWidgetItem* it) { abreAdjunto(it); });
        correoAdjuntos_->setContextMenuPolicy(Qt::ActionsContextMenu);
        auto* abrir = new QAction(QStringLiteral("Abrir adjunto"), correoAdjuntos_);
        connect(abrir, &QAction::triggered, this, [this] { abreAdjunto(correoAdjuntos_->currentItem()); });
        auto* descargar = new QAction(QStringLiteral("Descargar adjunto"), correoAdjuntos_);
        connect(descargar, &QAction::triggered, this, [this] { descargaAdjunto(correoAdjuntos_->currentItem()); });
        correoAdjuntos_->addActions({abrir, descargar});
        // Sender and recipient: double-click answers, the menu copies the address.
        for (QLabel* l : {correoDe_, correoPara_}) {
            l->installEventFilter(this);
            l->setContextMenuPolicy(Qt::ActionsContextMenu);
            auto* copiar = new QAction(QStringLiteral("Copiar dirección de correo"), l);
            // The address is looked up when the action is triggered, since muestraCorreo changes
            // it with each message.
            connect(copiar, &QAction::triggered, this, [this, l] {
                QGuiApplication::clipboard()->setText(l == correoDe_ ? direccionDe_ : direccionPara_);
            });
            l->addAction(copiar);
        }
    }
    visor_->addWidget(correo_);
    otro_ = new QLabel(visor_);
    otro_->setObjectName(QStringLiteral("lblSinVista"));
    otro_->setAlignment(Qt::AlignCenter);
    otro_->setWordWrap(true);
    visor_->addWidget(otro_);

    panelCategorias_ = new QWidget(split);
    {
        auto* v = new QVBoxLayout(panelCategorias_);
        v->setContentsMargins(0, 0, 0, 0);
        v->addWidget(new QLabel(QStringLiteral("Categorías:"), panelCategorias_));
        categorias_ = new QListWidget(panelCategorias_);
        categorias_->setObjectName(QStringLiteral("lstCategorias"));
        v->addWidget(categorias_);
        // Ticks set from code raise itemChanged too; without the test, showing a document would
        // store it again.
        connect(categorias_, &QListWidget::itemChanged, this, [this] {
            if (!cargando_)
                categoriasCambiadas();
        });
    }
    split->setStretchFactor(0, 0);
    split->setStretchFactor(1, 1);
    split->setStretchFactor(2, 0);
    split->setSizes({300, 520, 160});
    lay->addWidget(split, 1);

    // Data of the shown document.
    datos_ = new QWidget(this);
    datos_->setObjectName(QStringLiteral("PanelDatos"));
    {
        auto* g = new QFormLayout(datos_);
        g->setContentsMargins(0, 0, 0, 0);
        fichero_ = new QLabel(datos_);
        fichero_->setObjectName(QStringLiteral("lblFichero"));
        g->addRow(QStringLiteral("Fichero:"), fichero_);
        descripcion_ = new QPlainTextEdit(datos_);
        descripcion_->setObjectName(QStringLiteral("memDescripcion"));
        descripcion_->setMaximumHeight(60);
        // eventFilter saves the description when the box loses the focus. Typing just marks it as
        // pending, so the store is not called for each key.
        descripcion_->installEventFilter(this);
        connect(descripcion_, &QPlainTextEdit::textChanged, this, [this] {
            if (!cargando_)
                descripcionPendiente_ = true;
        });
        g->addRow(QStringLiteral("Descripción:"), descripcion_);
        auto* flags = new QHBoxLayout;
        auto bandera = [this, flags](const QString& nombre, const QString& texto) {
            auto* c = new QCheckBox(texto, datos_);
            c->setObjectName(nombre);
            flags->addWidget(c);
            connect(c, &QCheckBox::toggled, this, [this] {
                if (!cargando_)
                    banderaCambiada();
            });
            return c;
        };
        adjTransportista_ = bandera(QStringLiteral("chkAdjuntarTransportista"), QStringLiteral("Adjuntar al transportista"));
        adjConductor_ = bandera(QStringLiteral("chkAdjuntarConductor"), QStringLiteral("Adjuntar al conductor"));
        adjFactura_ = bandera(QStringLiteral("chkAdjuntarFactura"), QStringLiteral("Adjuntar a la factura"));
        adjCliente_ = bandera(QStringLiteral("chkAdjuntarCliente"), QStringLiteral("Adjuntar al cliente"));
        adjCliente_->setVisible(false);
        flags->addStretch(1);
        g->addRow(flags);
    }
    lay->addWidget(datos_);
    ocultaPaneles();
}

TframeDocumentos::~TframeDocumentos()
{
    // Without an owner the pending description is saved now; an owner calls PostPendiente
    // before committing (its transaction may be gone by now).
    if (!Transaccion && descripcionPendiente_ && actual_) {
        // The child widgets still exist here, as QWidget's own destructor deletes them afterwards,
        // so PostPendiente can read the text. An exception must not leave a destructor, hence the
        // empty catch.
        try {
            PostPendiente();
        } catch (...) {
        }
    }
}

// Gives the owner's transaction when Transaccion is set, otherwise one of the frame's own, created
// at the first need and kept in propia_ for later calls.
db::Transaction& TframeDocumentos::transaccion()
{
    if (Transaccion)
        return *Transaccion;
    if (!propia_)
        propia_ = std::make_unique<db::Transaction>(sesion_.Conexion());
    return *propia_;
}

// Commits just the frame's own transaction. With an owner's, the changes wait for the owner's
// commit.
void TframeDocumentos::confirma()
{
    if (!Transaccion && propia_)
        propia_->commit();
}

// Counterpart of confirma for errors. An owner's transaction is left as it is, so the owner
// decides about the rollback. A failing rollback is swallowed, because the callers go on to report
// the error that brought them here.
void TframeDocumentos::falla()
{
    if (!Transaccion && propia_) {
        try {
            propia_->rollback();
        } catch (...) {
        }
    }
}

// Builds the record key used for listing and adding. The four identifiers go to indexes 0 to 3, so
// OrigenID2 is OrigenID[1], the one that takes part in the folder. Null identifiers are replaced
// before they reach the store.
TClaveDocumentos TframeDocumentos::clave() const
{
    TClaveDocumentos c;
    c.Empresa = Empresa;
    c.OrigenTabla = OrigenTabla;
    c.OrigenID[0] = OrigenID1.isNull() ? QString(QLatin1String("")) : OrigenID1;
    c.OrigenID[1] = OrigenID2.isNull() ? QString(QLatin1String("")) : OrigenID2;
    c.OrigenID[2] = OrigenID3.isNull() ? QString(QLatin1String("")) : OrigenID3;
    c.OrigenID[3] = OrigenID4.isNull() ? QString(QLatin1String("")) : OrigenID4;
    return c;
}

// A store tied to the transaction and folder of this moment. It is built anew at each call, so a
// change of Transaccion or RutaDocumentos takes effect the next time.
TAlmacenDocumentos TframeDocumentos::almacen()
{
    return TAlmacenDocumentos(transaccion(), RutaDocumentos);
}

// The file name is appended directly, so the folder has to come with its final separator. Code
// that reads the file passes this path through RutaLecturaDocumento first.
QString TframeDocumentos::RutaFichero(const TDocumento& d) const
{
    return CarpetaRegistroDocumentos(RutaDocumentos, d.OrigenTabla, d.OrigenID[1]) + d.NombreFichero();
}

// Loads the categories and the list, then checks that the folder can take new files. The record
// key and RutaDocumentos must be set before. A problem with the folder does not stop the listing:
// it disables scanning and loading and tells the user.
void TframeDocumentos::Inicializa()
{
    // Cleared first, since the menu is about to be rebuilt with nothing ticked and AbreLista
    // filters by this text.
    FiltroTiposIDs.clear();
    rellenaCategorias();
    AbreLista();
    QString carpeta;
    bool ok = false;
    try {
        carpeta = CarpetaRegistroDocumentos(RutaDocumentos, OrigenTabla, OrigenID2);
        if (!carpeta.isEmpty() && QDir().mkpath(carpeta)) {
            // Creating a real file proves that the folder can be written to, which its existence
            // alone does not. The object deletes the file when it goes out of scope.
            QTemporaryFile prueba(QDir(carpeta).filePath(QUuid::createUuid().toString(QUuid::Id128) + QStringLiteral("XXXXXX.tmp")));
            ok = prueba.open();
        }
    } catch (const EVelmora&) {
        ok = false;
    }
    escanear_->setEnabled(ok);
    cargar_->setEnabled(ok);
    if (!ok)
        MensajeAviso(QStringLiteral("Hay un problema con la ruta de almacenamiento de documentos:") + kCrLf
                     + (carpeta.isEmpty() ? RutaDocumentos : carpeta) + kCrLf
                     + QStringLiteral("No es posible guardar nuevos documentos."), true);
}

// Fills the category list and the filter menu from one query, so both offer the same types in the
// same order. A failed query is reported and leaves the entries read until then.
void TframeDocumentos::rellenaCategorias()
{
    // Setting data, flags or state on an item already in the list raises itemChanged, which would
    // make categoriasCambiadas store the shown document.
    cargando_ = true;
    categorias_->clear();
    QMenu* menu = filtroTipos_->menu();
    menu->clear();
    try {
        db::Transaction t(sesion_.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT CODIGO, TIPO FROM TIPODOCUMENTO WHERE EMPRESA = :EMPRESA ORDER BY TIPO"));
        q.bind(QStringLiteral("EMPRESA"), sesion_.EmpresaCodigo());
        q.execute();
        while (q.next()) {
            const int codigo = q.field(QStringLiteral("CODIGO")).asInt();
            const QString tipo = q.field(QStringLiteral("TIPO")).asString();
            auto* it = new QListWidgetItem(tipo, categorias_);
            it->setData(Qt::UserRole, codigo);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(Qt::Unchecked);
            QAction* a = menu->addAction(tipo);
            a->setCheckable(true);
            a->setData(codigo);
            connect(a, &QAction::toggled, this, [this] {
                QStringList codigos, textos;
                for (QAction* x : filtroTipos_->menu()->actions())
                    if (x->isChecked()) {
                        codigos << QString::number(x->data().toInt());
                        textos << x->text();
                    }
                FiltroTiposIDs = codigos.join(QStringLiteral(", "));
                filtroTipos_->setText(textos.isEmpty() ? QStringLiteral("Todos") : textos.join(QStringLiteral(", ")));
                AbreLista();
            });
        }
    } catch (const std::exception& e) {
        MensajeError(TextoExcepcion(e), true);
    }
    filtroTipos_->setText(QStringLiteral("Todos"));
    cargando_ = false;
}

void TframeDocumentos::AbreLista()
{
    // Comes first, because PostPendiente looks for the shown document in docs_, which is replaced
    // below.
    PostPendiente();
    TFiltroDocumentos f;
    f.IdsTipo = FiltroTiposIDs;
    f.Transportista = filtroTransportista_->isChecked();
    f.Conductor = filtroConductor_->isChecked();
    f.Factura = filtroFactura_->isChecked();
    f.Cliente = filtroCliente_->isChecked();
    try {
        // The filter goes to the store, so docs_ holds the documents that pass it and not all
        // those of the record. On failure the list is emptied, so documents of an earlier key or
        // filter do not stay on show.
        docs_ = almacen().Lista(clave(), f);
    } catch (const std::exception& e) {
        docs_.clear();
        MensajeError(TextoExcepcion(e), true);
    }
    // Nothing is selected after a reload; callers that want a document shown call
    // reconstruyeMiniaturas again with its Orden.
    actual_.reset();
    reconstruyeMiniaturas();
}

void TframeDocumentos::filtroCambiado()
{
    AbreLista();
}

// Recreates the thumbnails from docs_ without asking the store, and selects the document with the
// given Orden if it is there. Each item keeps Codigo in UserRole, the link that Seleccionados,
// Selecciona and muestraSeleccion use to get back to the document.
void TframeDocumentos::reconstruyeMiniaturas(std::optional<int> orden)
{
    cargando_ = true;
    miniaturas_->clear();
    QListWidgetItem* elegido = nullptr;
    for (const TDocumento& d : docs_) {
        const QString ruta = RutaFichero(d);
        const QString lectura = RutaLecturaDocumento(ruta);
        auto* it = new QListWidgetItem(miniaturas_);
        it->setText(QFileInfo(d.NombreOriginal).fileName());
        it->setData(Qt::UserRole, d.Codigo);
        it->setData(Qt::UserRole + 1, d.Orden);
        // A document whose file is missing stays in the list, without icon or tooltip.
        if (QFileInfo::exists(lectura)) {
            it->setIcon(miniatura(lectura, d.Extension));
            it->setToolTip(ruta);
        }
        if (orden && d.Orden == *orden)
            elegido = it;
    }
    if (elegido)
        elegido->setSelected(true);
    miniaturas_->setCurrentItem(elegido);
    cargando_ = false;
    // Forces a fresh load: after a rotation the document is the same but its picture is not.
    actual_.reset();
    muestraSeleccion(true);
}

// Returns copies in the order of the thumbnails, not of the clicks, so printing and mailing follow
// the list.
QList<TDocumento> TframeDocumentos::Seleccionados() const
{
    QList<TDocumento> out;
    for (int i = 0; i < miniaturas_->count(); ++i) {
        QListWidgetItem* it = miniaturas_->item(i);
        if (!it->isSelected())
            continue;
        const int codigo = it->data(Qt::UserRole).toInt();
        for (const TDocumento& d : docs_)
            if (d.Codigo == codigo)
                out.append(d);
    }
    return out;
}

// Selects by document code. Unknown codes are ignored, and with no match at all the selection ends
// empty and the panels are hidden.
void TframeDocumentos::Selecciona(const QList<int>& codigos)
{
    cargando_ = true;
    miniaturas_->clearSelection();
    QListWidgetItem* primero = nullptr;
    for (int i = 0; i < miniaturas_->count(); ++i) {
        QListWidgetItem* it = miniaturas_->item(i);
        if (codigos.contains(it->data(Qt::UserRole).toInt())) {
            it->setSelected(true);
            if (!primero)
                primero = it;
        }
    }
    // NoUpdate makes the item current without touching the selection, which would otherwise shrink
    // to this one item.
    if (primero)
        miniaturas_->setCurrentItem(primero, QItemSelectionModel::NoUpdate);
    cargando_ = false;
    muestraSeleccion();
}

// Gives a copy of the shown document, looked up in docs_ at each call; changes made to the copy do
// not reach docs_.
std::optional<TDocumento> TframeDocumentos::Actual() const
{
    if (!actual_)
        return std::nullopt;
    for (const TDocumento& d : docs_)
        if (d.Codigo == *actual_)
            return d;
    return std::nullopt;
}

// Dropping original_ leaves aplicaEscala nothing to draw, so the zoom buttons cannot bring an old
// picture back.
void TframeDocumentos::ocultaPaneles()
{
    original_ = QImage();
    imagen_->clear();
    visor_->setCurrentIndex(Vacia);
    datos_->setVisible(false);
    panelCategorias_->setVisible(false);
}

// Shows the selected document: saves the previous description, decides on one item, fills the data
// widgets from docs_ and loads the viewer page. reconstruida is true after the thumbnails have
// been rebuilt and turns off the early return for a document already shown.
void TframeDocumentos::muestraSeleccion(bool reconstruida)
{
    // A failed save stops the change, so the typed text stays on screen.
    if (!PostPendiente())
        return;
    QListWidgetItem* it = miniaturas_->currentItem();
    // The current item can be unselected, for instance after a Ctrl click that takes it out of the
    // selection; the first selected one is then shown.
    if (!it || !it->isSelected()) {
        const auto sel = miniaturas_->selectedItems();
        it = sel.isEmpty() ? nullptr : sel.first();
    }
    if (!it) {
        actual_.reset();
        ocultaPaneles();
        return;
    }
    const int codigo = it->data(Qt::UserRole).toInt();
    // Adding more documents to the selection does not load the shown one again.
    if (!reconstruida && actual_ && *actual_ == codigo)
        return;
    actual_ = codigo;
    const std::optional<TDocumento> d = Actual();
    if (!d) {
        ocultaPaneles();
        return;
    }
    // The setters below raise the same signals as the user's own changes; without cargando_ they
    // would store the document while it is being shown.
    cargando_ = true;
    fichero_->setText(QFileInfo(d->NombreOriginal).fileName());
    descripcion_->setPlainText(d->Descripcion);
    adjTransportista_->setChecked(d->AdjuntarATransportista);
    adjConductor_->setChecked(d->AdjuntarAConductor);
    adjFactura_->setChecked(d->AdjuntarAFactura);
    adjCliente_->setChecked(d->AdjuntarACliente);
    const QList<int> cats = d->Categorias();
    for (int i = 0; i < categorias_->count(); ++i)
        categorias_->item(i)->setCheckState(cats.contains(categorias_->item(i)->data(Qt::UserRole).toInt()) ? Qt::Checked
                                                                                                            : Qt::Unchecked);
    cargando_ = false;
    // The text now comes from the document, not from the keyboard, so there is nothing to save.
    descripcionPendiente_ = false;
    const QString ruta = RutaLecturaDocumento(RutaFichero(*d));
    // Without its file the document stays current, but the panels are hidden and DocumentoMostrado
    // is not sent.
    if (!QFileInfo::exists(ruta)) {
        ocultaPaneles();
        return;
    }
    datos_->setVisible(true);
    panelCategorias_->setVisible(true);
    const QString ext = d->Extension;
    try {
        if (esImagen(ext)) {
            muestraImagen(ruta);
        } else if (ext.compare(QLatin1String(".pdf"), Qt::CaseInsensitive) == 0) {
            pdf_->load(ruta);
            visor_->setCurrentIndex(PaginaPdf);
        } else if (ext.compare(QLatin1String(".eml"), Qt::CaseInsensitive) == 0) {
            muestraCorreo(ruta);
        } else {
            otro_->setText(QFileInfo(d->NombreOriginal).fileName()
                           + QStringLiteral("\n\nPulse «Imprimir» para abrirlo con su programa."));
            visor_->setCurrentIndex(PaginaOtro);
        }
    } catch (const std::exception& e) {
        MensajeError(TextoExcepcion(e), true);
    }
    emit DocumentoMostrado(d->Codigo);
}

// Keeps the full picture in original_, from which each zoom is made, and closes the PDF shown
// before. setAutoTransform turns the picture as its orientation tag says.
void TframeDocumentos::muestraImagen(const QString& ruta)
{
    QImageReader r(ruta);
    r.setAutoTransform(true);
    const QImage img = r.read();
    if (img.isNull())
        return;   // the viewer stays as it was
    original_ = img;
    pdf_->close();
    visor_->setCurrentIndex(PaginaImagen);
    AjustarPagina();
}

void TframeDocumentos::muestraCorreo(const QString& ruta)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Restores the cursor on each way out, including an exception from reading the message, which
    // muestraSeleccion reports.
    struct Restaura { ~Restaura() { QApplication::restoreOverrideCursor(); } } restaura;
    const TMensajeEml m = TMensajeEml::Lee(ruta);
    correoDe_->setText(m.remitenteNombre);
    correoDe_->setToolTip(m.remitenteDireccion);
    // The addresses are kept apart from the labels' text, for replying and for copying to the
    // clipboard.
    direccionDe_ = m.remitenteDireccion;
    direccionPara_ = m.paraDireccion;
    asuntoCorreo_ = m.asunto;
    correoPara_->setText(m.para);
    correoCC_->setText(m.cc);
    correoEnviado_->setText(m.fecha.isValid() ? m.fecha.toString(QStringLiteral("dd/MM/yyyy HH:mm")) : QString());
    correoAsunto_->setText(m.asunto);
    correoCuerpo_->setPlainText(m.cuerpo);
    correoAdjuntos_->clear();
    QFileIconProvider iconos;
    for (const TMensajeEml::Adjunto& a : m.adjuntos) {
        auto* it = new QListWidgetItem(iconos.icon(QFileIconProvider::File), a.nombre, correoAdjuntos_);
        it->setData(Qt::UserRole, a.datos);
    }
    correoAdjuntos_->setVisible(!m.adjuntos.isEmpty());
    visor_->setCurrentIndex(PaginaCorreo);
}

void TframeDocumentos::abreAdjunto(QListWidgetItem* it)
{
    if (!it)
        return;
    // Each opening gets a folder of its own, so two attachments with one name, or a copy still
    // open in another program, do not clash.
    const QString carpeta = QDir(carpetaCopias()).filePath(QUuid::createUuid().toString(QUuid::Id128));
    QDir().mkpath(carpeta);
    const QString f = QDir(carpeta).filePath(nombreSeguro(it->text()));
    QSaveFile out(f);
    const QByteArray datos = it->data(Qt::UserRole).toByteArray();
    // QSaveFile writes to a temporary file and puts it in place on commit, so a short or failed
    // write does not leave a truncated attachment under the final name.
    if (out.open(QIODevice::WriteOnly) && out.write(datos) == datos.size() && out.commit())
        abreFichero(f);
    else
        MensajeError(QStringLiteral("No se ha podido crear el fichero ") + f + QStringLiteral("."), true);
}

void TframeDocumentos::descargaAdjunto(QListWidgetItem* it)
{
    if (!it)
        return;
    const QString propuesto = QDir(Ajustes.RutaDocumentosEDI).filePath(nombreSeguro(it->text()));
    const QString f = Dialogos().saveFileName(QStringLiteral("Descargar adjunto"), propuesto, QStringLiteral("Todos (*)"));
    if (f.isEmpty())
        return;
    QSaveFile out(f);
    const QByteArray datos = it->data(Qt::UserRole).toByteArray();
    // A file already there is replaced once the whole attachment has been written; on failure it
    // stays as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(datos) != datos.size() || !out.commit())
        MensajeError(QStringLiteral("No se ha podido crear el fichero ") + f + QStringLiteral("."), true);
}

// Opens the mail window with the recipient and a "RE: " subject taken from the message shown.
// alCrearCorreo runs after these fields are set, so it can still change them before Enviar.
void TframeDocumentos::responde(const QString& direccion)
{
    TfrmCorreoElectronico w(sesion_, Ajustes.EmailConfigGeneral, Ajustes.Rutas, this);
    w.lstAnexos().clear();
    w.CurrentSearching = QStringLiteral("transportistas");
    w.edtAsunto()->setText(QStringLiteral("RE: ") + asuntoCorreo_);
    w.cbPara()->setEditText(direccion);
    if (alCrearCorreo)
        alCrearCorreo(&w);
    w.Enviar();
}

// Scales from original_ each time, so repeated zooming adds no loss. Each side is kept to at least
// 1: a picture of 3000 by 10 at 0.02 would have a height of 0.2, which rounds to 0.
void TframeDocumentos::aplicaEscala()
{
    if (original_.isNull())
        return;
    const QSize s = (QSizeF(original_.size()) * escala_).toSize().expandedTo(QSize(1, 1));
    imagen_->setPixmap(QPixmap::fromImage(original_.scaled(s, Qt::KeepAspectRatio, Qt::SmoothTransformation)));
    // The scroll area does not resize its widget by itself here, so the label takes the picture's
    // size and the scroll bars follow it.
    imagen_->resize(s);
}

// The PDF view has its own zoom; otherwise the factor acts on escala_, kept between 0.02 and 32:
// from 20, a factor of 2 stops at 32.
void TframeDocumentos::Zoom(double factor)
{
    if (visor_->currentIndex() == PaginaPdf) {
        pdfView_->setZoomMode(QPdfView::ZoomMode::Custom);
        pdfView_->setZoomFactor(pdfView_->zoomFactor() * factor);
        return;
    }
    ajustada_ = false;
    escala_ = qBound(0.02, escala_ * factor, 32.0);
    aplicaEscala();
}

// Sets the scale at which the whole picture fits: 4000 by 2000 in a view of 800 by 600 gives the
// smaller of 0.2 and 0.3, shown as 800 by 400. A picture smaller than the view is enlarged in the
// same way.
void TframeDocumentos::AjustarPagina()
{
    if (visor_->currentIndex() == PaginaPdf) {
        pdfView_->setZoomMode(QPdfView::ZoomMode::FitInView);
        return;
    }
    if (original_.isNull())
        return;
    ajustada_ = true;
    const QSize area = scroll_->viewport()->size();
    escala_ = qMin(double(area.width()) / original_.width(), double(area.height()) / original_.height());
    // A view without a size gives 0, which a later Zoom could not multiply into anything useful.
    if (escala_ <= 0)
        escala_ = 1.0;
    aplicaEscala();
}

void TframeDocumentos::TamanoOriginal()
{
    if (visor_->currentIndex() == PaginaPdf) {
        pdfView_->setZoomMode(QPdfView::ZoomMode::Custom);
        pdfView_->setZoomFactor(1.0);
        return;
    }
    ajustada_ = false;
    escala_ = 1.0;
    aplicaEscala();
}

// Watches the picture's viewport, the two address labels and the description box. Returning true
// ends the event there; what is not handled goes on as usual.
bool TframeDocumentos::eventFilter(QObject* o, QEvent* e)
{
    if (o == scroll_->viewport() && e->type() == QEvent::Wheel) {
        auto* w = static_cast<QWheelEvent*>(e);
        if (w->modifiers() & Qt::ControlModifier) {
            Zoom(w->angleDelta().y() > 0 ? 2.0 : 0.5);
            return true;
        }
        if (w->modifiers() & Qt::ShiftModifier) {
            // A positive delta lowers the bar's value and so moves the view to the left; the
            // scroll bar itself keeps the value within its range.
            scroll_->horizontalScrollBar()->setValue(scroll_->horizontalScrollBar()->value() - w->angleDelta().y());
            return true;
        }
    }
    if ((o == correoDe_ || o == correoPara_) && e->type() == QEvent::MouseButtonDblClick) {
        responde(o == correoDe_ ? direccionDe_ : direccionPara_);
        return true;
    }
    // The event still goes on to the editor afterwards, which needs it to end its own focus state.
    if (o == descripcion_ && e->type() == QEvent::FocusOut)
        PostPendiente();
    return QWidget::eventFilter(o, e);
}

// Puts the typed description into the docs_ entry of the shown document and then into the store.
// It returns false when storing fails, after telling the user; with nothing pending or no current
// document it returns true at once.
bool TframeDocumentos::PostPendiente()
{
    if (!descripcionPendiente_ || !actual_)
        return true;
    // Cleared before saving: if the error message takes the focus from the box, the FocusOut comes
    // back here and must find nothing to do.
    descripcionPendiente_ = false;
    for (TDocumento& d : docs_)
        if (d.Codigo == *actual_) {
            d.Descripcion = descripcion_->toPlainText();
            try {
                almacen().Guarda(d);
                confirma();
            } catch (const std::exception& e) {
                falla();
                MensajeError(QStringLiteral("Ha ocurrido un error guardando el documento:") + kCrLf + TextoExcepcion(e), true);
                return false;
            }
        }
    return true;
}

// Stores the four flags together with the text of the description box, so one save covers both and
// the pending mark can go. It works on the docs_ entry itself, not on a copy, so later calls see
// the new values.
void TframeDocumentos::banderaCambiada()
{
    for (TDocumento& d : docs_)
        if (actual_ && d.Codigo == *actual_) {
            d.AdjuntarATransportista = adjTransportista_->isChecked();
            d.AdjuntarAConductor = adjConductor_->isChecked();
            d.AdjuntarAFactura = adjFactura_->isChecked();
            d.AdjuntarACliente = adjCliente_->isChecked();
            d.Descripcion = descripcion_->toPlainText();
            try {
                almacen().Guarda(d);
                confirma();
                descripcionPendiente_ = false;
            } catch (const std::exception& e) {
                falla();
                MensajeError(QStringLiteral("Ha ocurrido un error guardando el documento:") + kCrLf + TextoExcepcion(e), true);
            }
        }
}

// Rebuilds the whole set of categories from the ticks: codes 3 and 7 are stored as "3;7". The
// separator differs from the ", " of FiltroTiposIDs, so the two texts are not interchangeable. The
// description goes along with the same save.
void TframeDocumentos::categoriasCambiadas()
{
    QStringList ids;
    for (int i = 0; i < categorias_->count(); ++i)
        if (categorias_->item(i)->checkState() == Qt::Checked)
            ids << QString::number(categorias_->item(i)->data(Qt::UserRole).toInt());
    for (TDocumento& d : docs_)
        if (actual_ && d.Codigo == *actual_) {
            d.IdsTipoDocumento = ids.join(QLatin1Char(';'));
            d.Descripcion = descripcion_->toPlainText();
            try {
                almacen().Guarda(d);
                confirma();
                descripcionPendiente_ = false;
            } catch (const std::exception& e) {
                falla();
                MensajeError(QStringLiteral("Ha ocurrido un error guardando el documento:") + kCrLf + TextoExcepcion(e), true);
            }
        }
}

// Finds a document by its display name, ignoring case, and returns the first match. It reads
// through the frame's transaction, so documents just added under an owner's open transaction are
// found too. The const_cast is there because transaccion() may have to create propia_.
std::optional<TDocumento> TframeDocumentos::documentoConNombre(const QString& nombre) const
{
    // Every document of the record, whatever the filter shows.
    TAlmacenDocumentos a(const_cast<TframeDocumentos*>(this)->transaccion(), RutaDocumentos);
    for (const TDocumento& d : a.Lista(clave()))
        if (d.NombreOriginal.compare(nombre, Qt::CaseInsensitive) == 0)
            return d;
    return std::nullopt;
}

// Adds one file under its own name, or replaces the document that has that name if the user
// agrees; a refusal adds it as another document. When the frame owns the transaction each file is
// committed separately, so an error with one does not undo those before it.
void TframeDocumentos::anadeFichero(const QString& origen, bool extensionMinusculas)
{
    const QFileInfo info(origen);
    // The stored extension is separate from the display name: "Foto.JPEG" keeps that name but gets
    // ".jpg", and a file without a suffix gets ".dat".
    QString ext = info.suffix().isEmpty() ? QStringLiteral(".dat") : QStringLiteral(".") + info.suffix();
    if (extensionMinusculas)
        ext = ext.toLower();
    if (ext.compare(QLatin1String(".jpeg"), Qt::CaseInsensitive) == 0)
        ext = QStringLiteral(".jpg");
    const QString nombre = info.fileName();
    try {
        TAlmacenDocumentos a = almacen();
        std::optional<TDocumento> existente = documentoConNombre(nombre);
        if (existente
            && MensajePregunta(QStringLiteral("Ya existe un documento con ese nombre. ¿Desea sobreescribirlo?"))) {
            a.SustituyeFichero(*existente, origen, nombre, ext);
        } else {
            a.AnadeFichero(clave(), origen, nombre, ext);
        }
        confirma();
    } catch (const std::exception& e) {
        falla();
        MensajeError(QStringLiteral("Ha ocurrido un error guardando el documento: ") + kCrLf + TextoExcepcion(e), true);
    }
}

// Adds content that has no file of its own, with the rules of anadeFichero for overwriting and
// commit. The suffix of nombre gives the extension, which is not turned to lower case here.
void TframeDocumentos::anadeContenido(const QByteArray& datos, const QString& nombre)
{
    QString ext = QFileInfo(nombre).suffix().isEmpty() ? QStringLiteral(".dat")
                                                       : QStringLiteral(".") + QFileInfo(nombre).suffix();
    if (ext.compare(QLatin1String(".jpeg"), Qt::CaseInsensitive) == 0)
        ext = QStringLiteral(".jpg");
    try {
        TAlmacenDocumentos a = almacen();
        std::optional<TDocumento> existente;
        // Names made up for dropped content skip the search, so a second drop is added next to the
        // first without a question.
        if (nombre != QLatin1String("(Arrastrado)") && !nombre.startsWith(QLatin1String("(Arrastrado).")))
            existente = documentoConNombre(nombre);
        if (existente
            && MensajePregunta(QStringLiteral("Ya existe un documento con ese nombre. ¿Desea sobreescribirlo?"))) {
            // SustituyeFichero takes a path, so the bytes go to a temporary file first. Without
            // flush part of them could still be in memory when the file is read by name, and tmp
            // must live until that call ends, since its destructor deletes the file.
            QTemporaryFile tmp;
            if (!tmp.open() || tmp.write(datos) != datos.size() || !tmp.flush())
                throw EVelmora(QStringLiteral("No se ha podido crear el fichero ") + nombre + QStringLiteral("."));
            a.SustituyeFichero(*existente, tmp.fileName(), nombre, ext);
        } else {
            a.AnadeContenido(clave(), datos, nombre, ext);
        }
        confirma();
    } catch (const std::exception& e) {
        falla();
        MensajeError(QStringLiteral("Ha ocurrido un error guardando el documento: ") + kCrLf + TextoExcepcion(e), true);
    }
}

// Saves the pending description first and stops if that fails. The files are then added one by
// one, and an error in one is reported before going on to the next. AbreLista leaves nothing
// selected, so the last document listed is selected afterwards.
void TframeDocumentos::CargarDesdeDisco(const QStringList& ficheros)
{
    if (!PostPendiente())
        return;
    for (const QString& f : ficheros)
        anadeFichero(f, true);
    AbreLista();
    if (!docs_.isEmpty())
        reconstruyeMiniaturas(docs_.last().Orden);
}

void TframeDocumentos::dragEnterEvent(QDragEnterEvent* e)
{
    // Content with at least one format is accepted; Soltar decides later whether it can be stored.
    if (e->mimeData()->hasUrls() || e->mimeData()->hasImage() || !e->mimeData()->formats().isEmpty())
        e->acceptProposedAction();
}

void TframeDocumentos::dropEvent(QDropEvent* e)
{
    e->acceptProposedAction();
    Soltar(e->mimeData());
}

// Stores what was dropped or pasted, trying local files first, then a picture, then another
// format. Links to remote addresses do not count as files. When nothing usable is found it returns
// without reloading the list.
void TframeDocumentos::Soltar(const QMimeData* datos)
{
    if (!datos || !PostPendiente())
        return;
    QDir().mkpath(RutaDocumentos);
    QStringList locales;
    for (const QUrl& u : datos->urls())
        if (u.isLocalFile())
            locales << u.toLocalFile();
    // Files win over the other formats, so a picture file keeps its bytes and its name instead of
    // being turned into a PNG.
    if (!locales.isEmpty()) {
        for (const QString& f : locales) {
            // Folders and paths that do not exist are refused one by one; the rest still go in.
            if (QFileInfo(f).isFile())
                anadeFichero(f, false);
            else
                MensajeError(QStringLiteral("Ha ocurrido un error guardando el documento: ") + kCrLf
                             + QStringLiteral("No se ha podido copiar el fichero ") + f + QStringLiteral("."), true);
        }
    } else if (datos->hasImage()) {
        // Picture content without a file: stored as PNG.
        const QImage img = qvariant_cast<QImage>(datos->imageData());
        QByteArray png;
        QBuffer b(&png);
        b.open(QIODevice::WriteOnly);
        // A picture that is null or cannot be encoded ends here, before the store is touched.
        if (img.isNull() || !img.save(&b, "PNG") || png.isEmpty()) {
            MensajeAviso(QStringLiteral("No se ha podido recuperar el contenido del documento.") + kCrLf
                         + QStringLiteral("Pruebe copiando el archivo en una carpeta temporal y de ahí a Velmora."), true);
            return;
        }
        anadeContenido(png, QStringLiteral("(Arrastrado).png"));
    } else {
        // Other content: the first format that is not text, stored as it comes.
        QString formato;
        // Qt's internal formats are skipped along with text. If "text/plain", "message/rfc822" and
        // "application/pdf" are offered in that order, the mail is taken and stored as .eml.
        for (const QString& f : datos->formats())
            if (!f.startsWith(QLatin1String("text/")) && !f.startsWith(QLatin1String("application/x-qt")))
                formato = formato.isEmpty() ? f : formato;
        if (formato.isEmpty())
            return;
        const QByteArray contenido = datos->data(formato);
        if (contenido.isEmpty()) {
            MensajeAviso(QStringLiteral("No se ha podido recuperar el contenido del documento.") + kCrLf
                         + QStringLiteral("Pruebe copiando el archivo en una carpeta temporal y de ahí a Velmora."), true);
            return;
        }
        // The suffix given here decides the stored extension and with it the viewer page; the name
        // without a suffix ends up as ".dat".
        const QString nombre = formato == QLatin1String("message/rfc822") ? QStringLiteral("(Arrastrado).eml")
                               : formato == QLatin1String("application/pdf") ? QStringLiteral("(Arrastrado).pdf")
                                                                             : QStringLiteral("(Arrastrado)");
        anadeContenido(contenido, nombre);
    }
    AbreLista();
    if (!docs_.isEmpty())
        reconstruyeMiniaturas(docs_.last().Orden);
}

void TframeDocumentos::Pegar()
{
    Soltar(QGuiApplication::clipboard()->mimeData());
}

// Copies the stored file into carpeta under its display name. An empty result means that the file
// is missing or the copy failed; Copiar and EnviarPorEmail leave such documents out.
QString TframeDocumentos::copiaConNombre(const TDocumento& d, const QString& carpeta) const
{
    const QString origen = RutaLecturaDocumento(RutaFichero(d));
    if (!QFileInfo(origen).isFile())
        return {};
    const QString destino = QDir(carpeta).filePath(nombreSeguro(QFileInfo(d.NombreOriginal).fileName()));
    QFile::remove(destino);
    return QFile::copy(origen, destino) ? destino : QString();
}

void TframeDocumentos::Copiar()
{
    const QList<TDocumento> sel = Seleccionados();
    if (sel.isEmpty())
        return;
    // Copies under the display names, so pasting into a folder gives those names.
    const QString carpeta = QDir(carpetaCopias()).filePath(QUuid::createUuid().toString(QUuid::Id128));
    QDir().mkpath(carpeta);
    QList<QUrl> urls;
    for (const TDocumento& d : sel) {
        const QString c = copiaConNombre(d, carpeta);
        if (!c.isEmpty())
            urls << QUrl::fromLocalFile(c);
    }
    // If no copy could be made, the clipboard keeps its previous content.
    if (urls.isEmpty())
        return;
    auto* m = new QMimeData;
    m->setUrls(urls);
    // GNOME's file manager reads this format: the word "copy" and then one encoded URL on each
    // following line.
    QByteArray gnome("copy");
    for (const QUrl& u : urls)
        gnome += '\n' + u.toEncoded();
    m->setData(QStringLiteral("x-special/gnome-copied-files"), gnome);
    // The clipboard takes ownership of m, so it is not deleted here.
    QGuiApplication::clipboard()->setMimeData(m);
}

void TframeDocumentos::Renombrar()
{
    std::optional<TDocumento> d = Actual();
    if (!d || !PostPendiente())
        return;
    QString nombre = d->NombreOriginal;
    if (!pideNombre(nombre, TFrmDocumentoRenombrar::Extension(d->NombreOriginal)))
        return;
    d->NombreOriginal = nombre;
    try {
        almacen().Guarda(*d);
        confirma();
    } catch (const std::exception& e) {
        falla();
        MensajeError(QStringLiteral("Ha ocurrido un error guardando el documento:") + kCrLf + TextoExcepcion(e), true);
        return;
    }
    // Orden is kept to select the document again, because AbreLista clears the selection.
    const int orden = d->Orden;
    AbreLista();
    reconstruyeMiniaturas(orden);
}

// Rotates the stored JPEG and replaces its content; positive degrees turn it clockwise. Other
// types are ignored without a message. The picture is encoded again at quality 92 each time, so
// four turns of 90 give back the position but not the same bytes.
void TframeDocumentos::Girar(double grados)
{
    std::optional<TDocumento> d = Actual();
    if (!d || !esJpeg(d->Extension))
        return;
    // The stored picture itself, never what the viewer last showed.
    QImageReader reader(RutaLecturaDocumento(RutaFichero(*d)));
    // Applies the orientation tag before rotating, because the new JPEG is made from the pixels
    // alone; otherwise a photo that relies on its tag would be stored lying on its side.
    reader.setAutoTransform(true);
    const QImage imagen = reader.read();
    if (imagen.isNull())
        return;
    const QImage girada = imagen.transformed(QTransform().rotate(grados), Qt::SmoothTransformation);
    QByteArray jpg;
    QBuffer b(&jpg);
    b.open(QIODevice::WriteOnly);
    if (!girada.save(&b, "JPEG", 92)) {
        MensajeError(QStringLiteral("No se ha podido girar la imagen."), true);
        return;
    }
    try {
        almacen().SustituyeContenido(*d, jpg);
        confirma();
    } catch (const std::exception& e) {
        falla();
        MensajeError(QStringLiteral("Ha ocurrido un error guardando el documento:") + kCrLf + TextoExcepcion(e), true);
        return;
    }
    // Loads the thumbnail and the viewer again from the new content.
    reconstruyeMiniaturas(d->Orden);
}

void TframeDocumentos::GirarSeleccionandoGrados()
{
    std::optional<TDocumento> d = Actual();
    // Tested before asking, so the user is not asked for an angle that Girar would then ignore.
    if (!d || !esJpeg(d->Extension))
        return;
    QString texto;
    if (!Dialogos().inputText(QStringLiteral("Rotar"), QStringLiteral("Ángulo de rotación"), texto))
        return;
    bool ok = false;
    // Takes whole numbers, negative ones included: " -30 " is accepted and "22.5" is not.
    const int grados = texto.trimmed().toInt(&ok);
    if (!ok) {
        MensajeAviso(QStringLiteral("Los grados se deben especificar en números enteros."), true);
        return;
    }
    Girar(grados);
}

// A selection made up of JPEG files is printed here, one to a page. A single file of another type
// sends the whole selection to abreFichero instead, file by file.
void TframeDocumentos::Imprimir()
{
    const QList<TDocumento> sel = Seleccionados();
    if (sel.isEmpty())
        return;
    bool todasJpeg = true;
    for (const TDocumento& d : sel)
        todasJpeg = todasJpeg && esJpeg(d.Extension);
    if (!todasJpeg) {
        for (const TDocumento& d : sel) {
            const QString r = RutaLecturaDocumento(RutaFichero(d));
            if (QFileInfo::exists(r))
                abreFichero(r);
        }
        return;
    }
    QPrinter printer(QPrinter::HighResolution);
    printer.setPageMargins(QMarginsF(4.40, 4.28, 4.32, 12.87), QPageLayout::Millimeter);
    QPrintDialog dlg(&printer, this);
    if (dlg.exec() != QDialog::Accepted)
        return;
    QPainter p;
    if (!p.begin(&printer)) {
        MensajeError(QStringLiteral("No se ha podido imprimir."), true);
        return;
    }
    bool primera = true;
    for (const TDocumento& d : sel) {
        const QImage img(RutaLecturaDocumento(RutaFichero(d)));
        // An unreadable picture is skipped before newPage, and primera changes with the first
        // picture drawn, so no blank sheets come out.
        if (img.isNull())
            continue;
        if (!primera)
            printer.newPage();
        primera = false;
        const QRect area = p.viewport();
        // Fits and centres the picture: 2000 by 1000 pixels on an area of 4000 by 6000 becomes
        // 4000 by 2000, drawn 2000 from the top.
        QSize s = img.size().scaled(area.size(), Qt::KeepAspectRatio);
        p.drawImage(QRect(area.x() + (area.width() - s.width()) / 2, area.y() + (area.height() - s.height()) / 2,
                          s.width(), s.height()),
                    img);
    }
    p.end();
}

void TframeDocumentos::EnviarPorEmail()
{
    const QList<TDocumento> sel = Seleccionados();
    if (sel.isEmpty())
        return;
    TfrmCorreoElectronico w(sesion_, Ajustes.EmailConfigGeneral, Ajustes.Rutas, this);
    w.lstAnexos().clear();
    // Attached under their display names: copies that the window deletes when it closes.
    const QString carpeta = QDir(carpetaCopias()).filePath(QUuid::createUuid().toString(QUuid::Id128));
    QDir().mkpath(carpeta);
    for (const TDocumento& d : sel) {
        const QString c = copiaConNombre(d, carpeta);
        if (c.isEmpty())
            continue;
        w.lstAnexos().append(c);
        // Listed here as well, so the window can tell the copies it may delete; the paths of the
        // stored files are not put in either list.
        w.AdjuntosTemporales.append(c);
    }
    // Called with the attachments in place and before Enviar, so the hook can still change the
    // message.
    if (alCrearCorreo)
        alCrearCorreo(&w);
    w.Enviar();
}
