/*
 * Shows the customer EDI traffic in two lists, one of received files and one of status messages
 * sent between two dates, and a viewer from which a received file is processed. Each list owns a
 * TDMEDI that opens its records, while the viewer borrows the one of the received list, so
 * processing works on the record the viewer has opened. When that module wants a trip status sent,
 * it calls back through a hook into EnviaEstadoViaje, which opens the trip and sends the message.
 * Once the viewer closes or a row is marked, the received list is opened again from the data.
 */
#include "porttrips/ui/EDIVentanas.h"

#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "portmessages/InterpretarFicheroEDIOriginal.h"
#include "portmessages/VelEDIFACT.h"
#include "portmessages/VelEDIFACT_Intercambio.h"
#include "porttrips/EDI.h"
#include "trips/DModViajes.h"
#include "trips/ui/VentanaViaje.h"
#include "trips/ui/ViajesEDIEnvios.h"
#include "widgets/WindowRegistry.h"
#include "widgets/GridLayout.h"
#include "widgets/GridView.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace portmessages {

namespace {

// Gives the wanted columns positions from 0 in the order of `visibles` and puts the remaining
// fields after them, hidden. For the received files EMPRESA gets 0 and VIAJECODIGO gets 6, so the
// hidden fields start at 7. The records must be open already, because their field names are read
// here.
void columnas(widgets::GridView* grid, const db::RecordSet& r, const QStringList& visibles)
{
    widgets::GridLayout capa;
    int posicion = 0;
    for (const QString& c : visibles) capa.columns << widgets::GridColumnState{c, posicion++, 0, true};
    // Names are compared without regard to case, so a field spelled in other capitals than the
    // list is not added a second time as a hidden column.
    for (const QString& c : r.fieldNames())
        if (!visibles.contains(c, Qt::CaseInsensitive)) capa.columns << widgets::GridColumnState{c, posicion++, 0, false};
    grid->applyLayout(capa);
    // One caption table, built on the first call, serves both lists: NOMBREDELFICHEROORIGINAL is
    // shown for received files, NOMBREFICHERO for sent ones.
    static const QList<QPair<QString, QString>> titulos = {
        {QStringLiteral("EMPRESA"), QStringLiteral("Empresa")}, {QStringLiteral("CODIGO"), QStringLiteral("Código")},
        {QStringLiteral("FECHADESCARGA"), QStringLiteral("Fecha descarga")}, {QStringLiteral("ESTADO"), QStringLiteral("Estado")},
        {QStringLiteral("NOMBREDELFICHEROORIGINAL"), QStringLiteral("Fichero original")},
        {QStringLiteral("VIAJEANO"), QStringLiteral("Año transporte")}, {QStringLiteral("VIAJECODIGO"), QStringLiteral("Transporte")},
        {QStringLiteral("ANO"), QStringLiteral("Año")}, {QStringLiteral("ORDERCLIENTE"), QStringLiteral("Orden cliente")},
        {QStringLiteral("FECHAENVIO"), QStringLiteral("Fecha envío")}, {QStringLiteral("HORAENVIO"), QStringLiteral("Hora envío")},
        {QStringLiteral("NOMBREFICHERO"), QStringLiteral("Fichero")}, {QStringLiteral("TIPOENVIO"), QStringLiteral("Tipo envío")}};
    grid->setCaptions(titulos);
}

widgets::GridView* rejilla(QWidget* padre)
{
    auto* g = new widgets::GridView(padre);
    // Both lists act on whole rows and their cells cannot be typed into, so a change to a record
    // has to go through the module.
    g->setObjectName(QStringLiteral("cxGrid"));
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    return g;
}

} // namespace

void EnviaEstadoViaje(TContextoSesion& sesion, QWidget* padre, int ano, int codigo, int estado)
{
    // The trip window holds its own trip; a status is not sent while one is being edited.
    if (widgets::openWindow(QStringLiteral("frmViajes"))) {
        MensajeAviso(QStringLiteral("No se puede enviar información si hay un viaje editandose"), true);
        return;
    }
    // `ventana` works on `viajes` by reference, so the module is declared first and destroyed
    // last. A trip that cannot be opened ends the call with nothing sent.
    TDMViajes viajes(sesion);
    if (!viajes.AbreViaje(ano, codigo)) return;
    trips::TfrmViajesEDIEnvios ventana(viajes, padre);
    ventana.EnviarMensaje(estado);
}

// ---------------------------------------------------------------- viewer

TfrmEDIVerFichero::TfrmEDIVerFichero(TDMEDI& dm, QWidget* parent) : QDialog(parent), dm_(&dm)
{
    // The module is borrowed and must outlive the dialog. The text boxes stay empty and the total
    // reads "-" until VerFichero fills them.
    setObjectName(QStringLiteral("frmEDIVerFichero"));
    setWindowTitle(QStringLiteral("Fichero Descargado"));
    auto* v = new QVBoxLayout(this);
    auto* arriba = new QHBoxLayout;
    recibido = new QLabel(this);
    totalMensajes = new QLabel(QStringLiteral("-"), this);
    btnProcesar = new QPushButton(QStringLiteral("Procesar"), this);
    arriba->addWidget(new QLabel(QStringLiteral("Recibido el dia:"), this));
    arriba->addWidget(recibido);
    arriba->addWidget(new QLabel(QStringLiteral("Total Mensajes:"), this));
    arriba->addWidget(totalMensajes);
    arriba->addStretch();
    arriba->addWidget(btnProcesar);
    v->addLayout(arriba);
    auto* paginas = new QTabWidget(this);
    original = new QPlainTextEdit(this);
    interpretado = new QPlainTextEdit(this);
    for (QPlainTextEdit* t : {original, interpretado}) t->setReadOnly(true);
    paginas->addTab(original, QStringLiteral("FicheroOriginal"));
    paginas->addTab(interpretado, QStringLiteral("Interpretado"));
    v->addWidget(paginas);
    auto* abajo = new QHBoxLayout;
    abajo->addStretch();
    cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    abajo->addWidget(cancelar);
    abajo->addWidget(aceptar);
    v->addLayout(abajo);
    connect(btnProcesar, &QPushButton::clicked, this, [this] { Procesar(); });
    connect(aceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    // VerFichero calls this without checking it, so a replacement must not be empty: an empty
    // std::function throws when called.
    muestra = [](QDialog& d) { return d.exec(); };
}

void TfrmEDIVerFichero::VerFichero(int ano, int codigo)
{
    // Opens the record that RevisaEstado and Procesar rely on, so it comes before both. Without a
    // record the date stays blank and the button ends up disabled, but the window is still shown.
    dm_->AbreEDI(ano, codigo);
    db::RecordSet& r = dm_->EDI();
    if (!r.isEmpty()) recibido->setText(r.asDate(QStringLiteral("FECHADESCARGA")).toString(QStringLiteral("dd/MM/yyyy")));
    const QString ruta = dm_->RutaFichero(ano, codigo);
    if (QFileInfo(ruta).isFile()) {
        try {
            QFile f(ruta);
            // Latin-1 turns each byte into one character, so no content of the file can make the
            // decoding fail.
            if (f.open(QIODevice::ReadOnly)) original->setPlainText(QString::fromLatin1(f.readAll()));
            // If this throws, the original text is already in its tab, the second tab stays empty
            // and the total stays at "-". The error is reported and the window opens all the same.
            interpretado->setPlainText(InterpretarFicheroEDIOriginal(ruta));
            // The file is read again just to count its messages. The reader fills `ic`, which has
            // to be attached before ProcesaFichero runs; an interchange of three messages shows
            // "3".
            TEDIFACT_Intercambio ic;
            TVelEDIFACT lector;
            lector.setEDIFACT(&ic);
            lector.ProcesaFichero(ruta);
            totalMensajes->setText(QString::number(ic.Mensajes.size()));
        } catch (const std::exception& e) {
            MensajeError(QString::fromUtf8(e.what()), true);
        }
    } else {
        MensajeError(QStringLiteral("No se encontro el fichero ") + ruta, true);
    }
    RevisaEstado();
    muestra(*this);
}

void TfrmEDIVerFichero::RevisaEstado()
{
    const db::RecordSet& r = dm_->EDI();
    // State 0 enables the button and any other value disables it. The open and empty checks come
    // first, so ESTADO is not read without a record.
    btnProcesar->setEnabled(r.isOpen() && !r.isEmpty() && r.asInt(QStringLiteral("ESTADO")) == 0);
}

bool TfrmEDIVerFichero::Procesar()
{
    bool hecho = false;
    try {
        // `hecho` stays false when this throws, so the caller gets false and the user gets the
        // message. The button is then set again from the state the record holds, after success and
        // failure alike.
        hecho = dm_->ProcesarFichero();
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error procesando el fichero EDI:\r\n") + QString::fromUtf8(e.what()), true);
    }
    RevisaEstado();
    return hecho;
}

// ---------------------------------------------------------------- received files

TfrmEDIClientePrincipal::TfrmEDIClientePrincipal(TContextoSesion& sesion, QWidget* parent)
    : QWidget(parent), dm_(std::make_unique<TDMEDI>(sesion))
{
    setObjectName(QStringLiteral("frmEDIClientePrincipal"));
    // The module reaches the trip windows through these two hooks. The session is captured by
    // reference, so it must outlive this window.
    dm_->EnviaEstado = [this, &sesion](int ano, int codigo, int estado) { EnviaEstadoViaje(sesion, this, ano, codigo, estado); };
    dm_->ViajeEnEdicion = [] { return trips::ViajeEnEdicion(); };
    setWindowTitle(QStringLiteral("EDI"));
    auto* v = new QVBoxLayout(this);
    auto* barra = new QHBoxLayout;
    btnRefrescar = new QPushButton(QStringLiteral("Refrescar"), this);
    barra->addWidget(btnRefrescar);
    barra->addStretch();
    v->addLayout(barra);
    grid = rejilla(this);
    v->addWidget(grid);
    dm_->AbreEDIGrid();
    grid->setRecords(&dm_->EDIGrid());
    // ANO is left out of the visible columns, yet VerFichero and MarcarProcesado read it from the
    // record, together with CODIGO, to identify the file.
    columnas(grid, dm_->EDIGrid(), {"EMPRESA", "CODIGO", "FECHADESCARGA", "ESTADO", "NOMBREDELFICHEROORIGINAL", "VIAJEANO", "VIAJECODIGO"});
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QMenu m;
        m.addAction(QStringLiteral("Marcar como procesado"), this, [this] { MarcarProcesado(); });
        // exec() returns only when the menu has closed, so the menu can live on the stack. The
        // point arrives in viewport coordinates, hence the mapping through the viewport.
        m.exec(grid->viewport()->mapToGlobal(p));
    });
    connect(grid, &QAbstractItemView::doubleClicked, this, [this] { VerFichero(); });
    connect(btnRefrescar, &QPushButton::clicked, this, [this] { RefrescaConsulta(); });
    muestra = [](QDialog& d) { return d.exec(); };
}

// Defined here because the header only forward-declares TDMEDI, and unique_ptr needs the complete
// type to delete it.
TfrmEDIClientePrincipal::~TfrmEDIClientePrincipal() = default;

void TfrmEDIClientePrincipal::RefrescaConsulta()
{
    dm_->AbreEDIGrid();
    grid->setRecords(&dm_->EDIGrid());
}

void TfrmEDIClientePrincipal::VerFichero()
{
    db::RecordSet& r = dm_->EDIGrid();
    if (r.isEmpty() || r.currentRow() < 0) return;
    TfrmEDIVerFichero visor(*dm_, this);
    // The viewer takes over this window's `muestra`, so replacing it here also changes how the
    // viewer is run.
    visor.muestra = muestra;
    visor.VerFichero(int(r.asInt(QStringLiteral("ANO"))), int(r.asInt(QStringLiteral("CODIGO"))));
    RefrescaConsulta();
}

void TfrmEDIClientePrincipal::MarcarProcesado()
{
    db::RecordSet& r = dm_->EDIGrid();
    if (r.isEmpty() || r.currentRow() < 0) return;
    try {
        dm_->MarcarProcesado(int(r.asInt(QStringLiteral("ANO"))), int(r.asInt(QStringLiteral("CODIGO"))));
    } catch (const std::exception& e) {
        MensajeError(QString::fromUtf8(e.what()), true);
    }
    // Runs after a failure too, so the list shows what is stored rather than what was attempted.
    RefrescaConsulta();
}

// ---------------------------------------------------------------- sent status messages

TfrmEDISalidasPrincipal::TfrmEDISalidasPrincipal(TContextoSesion& sesion, QWidget* parent)
    : QWidget(parent), dm_(std::make_unique<TDMEDI>(sesion))
{
    setObjectName(QStringLiteral("frmEDISalidasPrincipal"));
    setWindowTitle(QStringLiteral("EDI Salidas"));
    auto* v = new QVBoxLayout(this);
    auto* barra = new QHBoxLayout;
    desde = new widgets::DateBox(reloj::hoy(), this);
    hasta = new widgets::DateBox(reloj::hoy(), this);
    for (QDateEdit* d : {desde, hasta}) d->setCalendarPopup(true);
    btnRefrescar = new QPushButton(QStringLiteral("Refrescar"), this);
    barra->addWidget(new QLabel(QStringLiteral("Enviado del"), this));
    barra->addWidget(desde);
    barra->addWidget(new QLabel(QStringLiteral("al"), this));
    barra->addWidget(hasta);
    barra->addWidget(btnRefrescar);
    barra->addStretch();
    v->addLayout(barra);
    grid = rejilla(this);
    v->addWidget(grid);
    // Red marks a row whose file is not found in the sent folder. The style is worked out through
    // Enviado, which looks at the disk for the row it is given.
    grid->setRowStyle([this](const db::RecordSet&, int fila) {
        widgets::RowStyle s;
        if (!Enviado(fila)) s.background = QColor(Qt::red);
        return s;
    });
    // The first load comes before the date signals are connected and asks for today to today. From
    // then on a change of either date reloads at once.
    Refresca();
    connect(desde, &QDateEdit::dateChanged, this, [this] { Refresca(); });
    connect(hasta, &QDateEdit::dateChanged, this, [this] { Refresca(); });
    connect(btnRefrescar, &QPushButton::clicked, this, [this] { Refresca(); });
}

TfrmEDISalidasPrincipal::~TfrmEDISalidasPrincipal() = default;

void TfrmEDISalidasPrincipal::Refresca()
{
    dm_->AbreEdiEnviosGrid(desde->date(), hasta->date());
    grid->setRecords(&dm_->EdiEnviosGrid());
    columnas(grid, dm_->EdiEnviosGrid(),
             {"ANO", "CODIGO", "VIAJEANO", "VIAJECODIGO", "ORDERCLIENTE", "FECHAENVIO", "HORAENVIO", "NOMBREFICHERO", "TIPOENVIO"});
}

bool TfrmEDISalidasPrincipal::Enviado(int fila) const
{
    // The row is read by its index, because the grid asks about rows other than the current one.
    const db::RecordSet& r = dm_->EdiEnviosGrid();
    const QString nombre = r.valueAt(fila, r.fieldIndex(QStringLiteral("NOMBREFICHERO"))).toString();
    return QFileInfo(dm_->RutaEnviado(nombre)).isFile();
}

} // namespace portmessages
