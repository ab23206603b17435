/*
 * Drives batch digitalisation from one window: pages come from a scanner or from chosen files and
 * go to a TLoteEscaneo. Both paths build the batch with nuevoLote, which copies the options on
 * screen and connects the batch's callbacks to this window. A scan first needs a successful
 * CompruebaEscaner, recorded in comprobado_, since that call also fills origenes_ and the
 * resolution widgets that origenElegido and Resolucion read. The work holds the window's own
 * thread, so estado and log push their output to the screen themselves.
 */
#include "output/ui/EscaneoMultiple.h"

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "output/Escaner.h"
#include "widgets/WindowRegistry.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QInputDialog>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStatusBar>
#include <QVBoxLayout>
#include "core/Enganches.h"

namespace {

// Holds the trip chooser for the whole program. The local static is built on first use, so the
// chooser can be installed at any moment of the start-up, and the reference lets
// InstalaSeleccionViajeEscaneo replace it.
std::function<std::optional<TViajeElegido>()>& seleccionInstalada()
{
    static std::function<std::optional<TViajeElegido>()> f;
    return f;
}

// Tells duplex sources by their name, ignoring case: "ADF Duplex" matches, "ADF Front" does not.
bool esDobleCara(const QString& origen)
{
    return origen.contains(QLatin1String("duplex"), Qt::CaseInsensitive);
}

} // namespace

TfrmEscaneoMultiple::TfrmEscaneoMultiple(TContextoSesion& sesion, const TAjustesDocumentos& ajustes, QWidget* parent)
    : QWidget(parent), Escaner(ajustes.Escaner), sesion_(&sesion), ajustes_(ajustes)
{
    setAttribute(Qt::WA_DeleteOnClose);
    setWindowTitle(QStringLiteral("Digitalización"));
    // A copy taken now: a chooser installed later does not reach a window that is already open.
    SeleccionaViaje = seleccionInstalada();
    ultimaCarpeta_ = ajustes.RutaInicial;

    auto* botones = new QHBoxLayout;
    auto* seleccionar = new QPushButton(QStringLiteral("Seleccionar escáner"));
    auto* cargar = new QPushButton(QStringLiteral("Cargar desde ficheros"));
    auto* iniciar = new QPushButton(QStringLiteral("Iniciar digitalización"));
    botones->addWidget(seleccionar);
    botones->addWidget(cargar);
    botones->addWidget(iniciar);
    botones->addStretch();

    auto* escaner = new QGroupBox(QStringLiteral("Opciones del escáner"));
    auto* fe = new QFormLayout(escaner);
    // The two widgets share one place and muestraResoluciones shows one of them: the list when the
    // scanner names fixed values, the number box otherwise. Until a scanner has been read the box
    // applies, with 200.
    listaResoluciones_ = new QComboBox;
    numeroResolucion_ = new QSpinBox;
    numeroResolucion_->setRange(1, 9600);
    numeroResolucion_->setValue(200);
    listaResoluciones_->setVisible(false);
    auto* resolucion = new QHBoxLayout;
    resolucion->addWidget(listaResoluciones_);
    resolucion->addWidget(numeroResolucion_);
    fe->addRow(QStringLiteral("Resolución:"), resolucion);
    alimentador_ = new QCheckBox(QStringLiteral("Alimentador de documentos"));
    // Ticked but disabled until CompruebaEscaner finds a feeder. origenElegido tests both states,
    // so the tick has no effect before then.
    alimentador_->setChecked(true);
    alimentador_->setEnabled(false);
    dobleCara_ = new QCheckBox(QStringLiteral("Doble cara"));
    dobleCara_->setEnabled(false);
    fe->addRow(alimentador_);
    fe->addRow(dobleCara_);

    auto* transporte = new QGroupBox(QStringLiteral("Datos del transporte"));
    auto* ft = new QVBoxLayout(transporte);
    devuelta_ = new QCheckBox(QStringLiteral("Documentación devuelta"));
    devuelta_->setChecked(true);
    factura_ = new QCheckBox(QStringLiteral("Adjuntar a la factura"));
    factura_->setChecked(true);
    ft->addWidget(devuelta_);
    ft->addWidget(factura_);

    auto* almacenado = new QGroupBox(QStringLiteral("Opciones de almacenado"));
    auto* fa = new QVBoxLayout(almacenado);
    pdf_ = new QCheckBox(QStringLiteral("Guardar como PDF"));
    pdf_->setChecked(ajustes.DocumentosAPDF);
    unificar_ = new QCheckBox(QStringLiteral("Crear un único PDF por destino"));
    unificar_->setChecked(ajustes.DocumentosUnificarPDF);
    fa->addWidget(pdf_);
    fa->addWidget(unificar_);

    auto* mostrar = new QCheckBox(QStringLiteral("Mostrar registro"));
    registro_ = new QPlainTextEdit;
    registro_->setReadOnly(true);
    registro_->setVisible(false);
    connect(mostrar, &QCheckBox::toggled, registro_, &QWidget::setVisible);

    // Test options, shown with the log.
    pruebas_ = new QGroupBox;
    auto* fp = new QFormLayout(pruebas_);
    modo_ = new QComboBox;
    // The order matters: nuevoLote turns index 0 into Nativo, 1 into Fichero and the rest into
    // Memoria, which is the mode selected at the start.
    modo_->addItems({QStringLiteral("Nativo"), QStringLiteral("Fichero (No implementado)"), QStringLiteral("Memoria")});
    modo_->setCurrentIndex(2);
    fp->addRow(QStringLiteral("Modo:"), modo_);
    limite_ = new QSpinBox;
    limite_->setRange(-2, 255);
    limite_->setValue(200);
    fp->addRow(QStringLiteral("Límite B/N:"), limite_);
    intermedias_ = new QCheckBox(QStringLiteral("Guardar imágenes intermedias"));
    fp->addRow(intermedias_);
    // Hidden options still count: nuevoLote reads the mode, the limit and the intermediate
    // pictures box whether or not the log is shown.
    pruebas_->setVisible(false);
    connect(mostrar, &QCheckBox::toggled, pruebas_, &QWidget::setVisible);
    CarpetaIntermedias = CarpetaImagenesIntermedias();

    auto* opciones = new QVBoxLayout;
    opciones->addWidget(escaner);
    opciones->addWidget(transporte);
    opciones->addWidget(almacenado);
    opciones->addWidget(mostrar);
    opciones->addWidget(pruebas_);
    opciones->addWidget(registro_, 1);

    imagen_ = new QLabel;
    imagen_->setAlignment(Qt::AlignCenter);
    imagen_->setMinimumSize(320, 400);

    auto* centro = new QHBoxLayout;
    centro->addLayout(opciones);
    centro->addWidget(imagen_, 1);

    barra_ = new QStatusBar;
    estado_ = new QLabel;
    barra_->addWidget(estado_, 1);

    auto* todo = new QVBoxLayout(this);
    todo->addLayout(botones);
    todo->addLayout(centro, 1);
    todo->addWidget(barra_);
    // Comes after estado_ is created, because estado writes to that label.
    estado(QStringLiteral("Listo"));

    connect(seleccionar, &QPushButton::clicked, this, &TfrmEscaneoMultiple::seleccionarEscaner);
    connect(cargar, &QPushButton::clicked, this, &TfrmEscaneoMultiple::cargarDesdeFicheros);
    connect(iniciar, &QPushButton::clicked, this, &TfrmEscaneoMultiple::Digitaliza);
}

// A null picture leaves the last one in place, as when CargaFicheros meets a file that QImage
// cannot read.
void TfrmEscaneoMultiple::muestraImagen(const QImage& img)
{
    // Centred and fitted to the picture's place.
    if (!img.isNull())
        imagen_->setPixmap(QPixmap::fromImage(img.scaled(imagen_->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation)));
}

// Returns the label's text with its prefix, "Estado: Listo", whereas EstadoCambiado sends just
// "Listo".
QString TfrmEscaneoMultiple::Estado() const
{
    return estado_->text();
}

void TfrmEscaneoMultiple::estado(const QString& s)
{
    estado_->setText(QStringLiteral("Estado: ") + s);
    // Shown at once: the steps run on this thread.
    estado_->repaint();
    emit EstadoCambiado(s);
}

void TfrmEscaneoMultiple::log(const QString& s)
{
    registro_->appendPlainText(s);
    // Lets the new line be painted while a batch holds this thread. Mouse and key events stay
    // queued, so a click cannot start a second batch in the middle of this one.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

// Reads the sources and resolutions of the scanner, taking the first device found when Escaner is
// empty. Failures are shown here and not thrown on; callers look at comprobado_, which is set once
// the queries have worked. It is not cleared here, so a caller that wants a fresh answer clears it
// first, as seleccionarEscaner does.
void TfrmEscaneoMultiple::CompruebaEscaner()
{
    estado(QStringLiteral("Comprobando escáner"));
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        if (Escaner.isEmpty()) {
            const QList<TEscaner::Dispositivo> d = TEscaner::Dispositivos();
            if (d.isEmpty())
                throw EVelmora(QStringLiteral("no hay ningún escáner"));
            Escaner = d.first().nombre;
        }
        origenes_ = TEscaner::Origenes(Escaner);
        const bool hayAlimentador = std::any_of(origenes_.begin(), origenes_.end(), TEscaner::EsAlimentador);
        alimentador_->setEnabled(hayAlimentador);
        dobleCara_->setEnabled(std::any_of(origenes_.begin(), origenes_.end(), esDobleCara));
        muestraResoluciones(TEscaner::ResolucionesDe(Escaner));
        setWindowTitle(QStringLiteral("Digitalización desde [") + Escaner + QLatin1Char(']'));
        comprobado_ = true;
        estado(QStringLiteral("Listo"));
    } catch (const std::exception& e) {
        estado(QStringLiteral("Listo"));
        MensajeError(QStringLiteral("Error comunicando o no existe origen seleccionado: ") + TextoExcepcion(e));
    }
    QApplication::restoreOverrideCursor();
}

void TfrmEscaneoMultiple::muestraResoluciones(const TEscaner::Resoluciones& r)
{
    // Read before the list is cleared, because Resolucion takes the list's current entry while
    // there is one. When the scanner reports no current value, the one in use is carried over.
    const int actual = r.actual > 0 ? r.actual : Resolucion();
    listaResoluciones_->clear();
    for (int v : r.lista)
        listaResoluciones_->addItem(QString::number(v), v);
    const bool lista = !r.lista.isEmpty();
    listaResoluciones_->setVisible(lista);
    numeroResolucion_->setVisible(!lista);
    if (lista) {
        int i = listaResoluciones_->findData(actual);
        // A value the scanner does not offer falls back to the first entry: 200 against 75, 150
        // and 300 is not found, so 75 is selected.
        listaResoluciones_->setCurrentIndex(i >= 0 ? i : 0);
    } else {
        // Without a known maximum the old range stays. A minimum below 1 is raised to 1, and
        // setValue then keeps the value inside the range.
        if (r.maxima > 0)
            numeroResolucion_->setRange(std::max(1, r.minima), r.maxima);
        numeroResolucion_->setValue(actual);
    }
}

int TfrmEscaneoMultiple::Resolucion() const
{
    // The entry count, not the visibility, tells which widget applies; muestraResoluciones leaves
    // the list empty when the scanner gives no fixed values.
    if (listaResoluciones_->count() > 0)
        return listaResoluciones_->currentData().toInt();
    return numeroResolucion_->value();
}

// Chooses the feeder source to scan from; the result is empty when the feeder is not in use or
// none exists. It first looks for a feeder whose duplex nature matches the box and then takes the
// first feeder of either kind. With feeders "ADF" and "ADF Duplex", a ticked box gives "ADF
// Duplex"; with "ADF" alone it still gives "ADF".
QString TfrmEscaneoMultiple::origenElegido() const
{
    if (!alimentador_->isEnabled() || !alimentador_->isChecked())
        return {};
    const bool doble = dobleCara_->isEnabled() && dobleCara_->isChecked();
    for (const QString& o : origenes_)
        if (TEscaner::EsAlimentador(o) && esDobleCara(o) == doble)
            return o;
    for (const QString& o : origenes_)
        if (TEscaner::EsAlimentador(o))
            return o;
    return {};
}

void TfrmEscaneoMultiple::seleccionarEscaner()
{
    try {
        const QList<TEscaner::Dispositivo> d = TEscaner::Dispositivos();
        QStringList nombres;
        for (const auto& x : d)
            nombres.append(x.nombre);
        bool ok = false;
        // indexOf gives -1 when the present scanner is not in the list; the maximum with 0 then
        // preselects the first name.
        const QString elegido = QInputDialog::getItem(this, QStringLiteral("Seleccionar escáner"), QStringLiteral("Escáner:"),
                                                      nombres, std::max<qsizetype>(0, nombres.indexOf(Escaner)), false, &ok);
        if (!ok || elegido.isEmpty())
            return;
        // CompruebaEscaner may replace these members before it fails, so they are kept to go back
        // to the previous scanner. comprobado_ is then cleared to find out whether this particular
        // check succeeds.
        const QString anterior = Escaner;
        const QStringList origenes = origenes_;
        const bool comprobado = comprobado_;
        Escaner = elegido;
        comprobado_ = false;
        CompruebaEscaner();
        if (!comprobado_) {
            Escaner = anterior;
            origenes_ = origenes;
            comprobado_ = comprobado;
        }
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("Error seleccionando origen: ") + TextoExcepcion(e));
    }
}

// Takes a snapshot of the options, so changes made on screen later do not affect the batch. Its
// log, status and picture callbacks hold this window's pointer, so the batch must not outlive the
// window; both callers keep it as a local variable.
TLoteEscaneo TfrmEscaneoMultiple::nuevoLote()
{
    TOpcionesEscaneo o;
    o.DocumentacionDevuelta = devuelta_->isChecked();
    o.AdjuntarFactura = factura_->isChecked();
    o.GuardarPDF = pdf_->isChecked();
    o.UnificarPDF = unificar_->isChecked();
    o.LimiteBN = limite_->value();
    o.Modo = modo_->currentIndex() == 0 ? TModoEscaneo::Nativo
             : modo_->currentIndex() == 1 ? TModoEscaneo::Fichero
                                          : TModoEscaneo::Memoria;
    o.Resolucion = Resolucion();
    if (intermedias_->isChecked())
        o.CarpetaIntermedias = CarpetaIntermedias;
    TLoteEscaneo lote(sesion_->Conexion(), ajustes_.Rutas, ajustes_.PDF, o);
    lote.SeleccionaViaje = SeleccionaViaje;
    lote.Registro = [this](const QString& s) { log(s); };
    lote.Aviso = [](const QString& s) { MensajeAviso(s, true); };
    lote.Estado = [this](const QString& s) { estado(s); };
    lote.Imagen = [this](const QImage& img) { muestraImagen(img); };
    return lote;
}

// Runs one scan from the check to the final message. Exceptions are turned into the text in error,
// so that the cursor is restored before a message box opens. Lack of paper is just a notice and
// returns the status to "Listo"; the other failures are shown as errors.
void TfrmEscaneoMultiple::Digitaliza()
{
    if (!comprobado_) {
        CompruebaEscaner();
        if (!comprobado_) {
            estado(QStringLiteral("No se puede acceder al escáner"));
            return;
        }
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    estado(QStringLiteral("Conectando con el escáner"));
    TLoteEscaneo lote = nuevoLote();
    TEscaner::Avance avance;
    avance.conectado = [this] { estado(QStringLiteral("Escaneando")); };
    avance.preparando = [this] { estado(QStringLiteral("Preparando")); };
    avance.progreso = [this](int pagina, int porcentaje) {
        // A negative percentage means that none is known: page 2 gives "Página 2" with -1 and
        // "Página 2, 40%" with 40.
        estado(porcentaje < 0 ? QStringLiteral("Página %1").arg(pagina) : QStringLiteral("Página %1, %2%").arg(pagina).arg(porcentaje));
    };
    bool ok = false;
    QString error;
    bool sinPapel = false;
    try {
        ok = EscaneaLote(lote, Escaner, origenElegido(), QDir::tempPath(), avance);
    } catch (const EEscaner& e) {
        sinPapel = e.causa() == EEscaner::Causa::SinPapel;
        // Failures to connect and lack of paper are shown with their own text; the others get the
        // general heading.
        error = e.alConectar() || sinPapel ? e.message() : QStringLiteral("Ha ocurrido un error digitalizando:\r\n") + e.message();
        estado(sinPapel ? QStringLiteral("Listo")
                        : e.alConectar() ? QStringLiteral("No se puede acceder al escáner") : QStringLiteral("Digitalización interrumpida"));
    } catch (const std::exception& e) {
        error = QStringLiteral("Ha ocurrido un error digitalizando:\r\n") + TextoExcepcion(e);
        estado(QStringLiteral("Digitalización interrumpida"));
    }
    QApplication::restoreOverrideCursor();
    if (!error.isEmpty()) log(error);
    // The batch can hold pages it did not file, also after an error; the log tells the user where
    // they are.
    if (!lote.PaginasConservadas().isEmpty())
        log(QStringLiteral("Páginas sin archivar conservadas en %1").arg(QDir::tempPath()));
    if (sinPapel) {
        // The scan is cancelled before any page.
        MensajeAviso(error, true);
        return;
    }
    if (!error.isEmpty()) {
        MensajeError(error, true);
        return;
    }
    // With neither an error nor ok, the batch ended without completing, and no completion message
    // is shown.
    if (ok) {
        estado(QStringLiteral("Finalizado"));
        MensajeInformacion(QStringLiteral("Digitalización completada."), true);
    }
}

void TfrmEscaneoMultiple::cargarDesdeFicheros()
{
    estado(QStringLiteral("Cargando imagen"));
    const QStringList f = QFileDialog::getOpenFileNames(
        this, QStringLiteral("Cargar desde ficheros"), ultimaCarpeta_,
        QStringLiteral("Imágenes (*.png *.gif *.jpg *.jpeg *.bmp *.tif *.tiff *.ico)"));
    if (f.isEmpty()) {
        estado(QStringLiteral("Listo"));
        return;
    }
    // The next dialog opens in the folder of the first file chosen.
    ultimaCarpeta_ = QFileInfo(f.first()).absolutePath();
    CargaFicheros(f);
}

// Passes the files to one batch in the given order. If Pagina returns false the remaining files
// are left out, Conserva is called on the batch and no completion is reported. After the last file
// Termina ends the batch, and its result decides whether the message appears.
void TfrmEscaneoMultiple::CargaFicheros(const QStringList& ficheros)
{
    TLoteEscaneo lote = nuevoLote();
    for (const QString& f : ficheros) {
        estado(QStringLiteral("Procesando imagen"));
        muestraImagen(QImage(f));
        if (!lote.Pagina(f, false)) {
            lote.Conserva();
            estado(QStringLiteral("Imagen procesada"));
            return;
        }
        estado(QStringLiteral("Imagen procesada"));
    }
    if (lote.Termina())
        MensajeInformacion(QStringLiteral("Carga desde ficheros completada."), true);
}

TfrmEscaneoMultiple* AbreEscaneoMultiple(TContextoSesion& sesion, const TAjustesDocumentos& ajustes)
{
    return widgets::openOnce<TfrmEscaneoMultiple>(QStringLiteral("frmEscaneoMultiple"),
                                                   [&] { return new TfrmEscaneoMultiple(sesion, ajustes); });
}

void InstalaSeleccionViajeEscaneo(std::function<std::optional<TViajeElegido>()> selecciona)
{
    // Noted before the move, since a std::function that has been moved from can no longer be
    // relied on to tell whether it was set.
    enganches::Marca(QStringLiteral("InstalaSeleccionViajeEscaneo"), bool(selecciona));
    seleccionInstalada() = std::move(selecciona);
}

void InstalaVentanaEscaneoMultiple()
{
    widgets::registerOpener(QStringLiteral("frmEscaneoMultiple"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        if (!dm)
            return nullptr;
        // Errors from reading the company's settings or building the window are shown here and
        // give a null window.
        try {
            return AbreEscaneoMultiple(dm->Contexto(), AjustesDocumentosEmpresa(dm->Contexto().Empresa()));
        } catch (const std::exception& e) {
            MensajeError(TextoExcepcion(e));
            return nullptr;
        }
    });
}
