/*
 * Lists the Portic messages received for the company and turns a selected one into a new trip or
 * adds it to an existing one. Both paths check the row, open a trip window, map the message onto
 * that window's records inside its own transaction, and leave the window open for the user. The
 * message is linked to the trip only later, when the window reports its acceptance through a
 * callback. A timer reloads the list, but a process-wide flag holds it back while a trip is being
 * prepared. The last function registers how this window and the two customer EDI lists are opened.
 */
#include "porttrips/ui/PorticRecibido.h"

#include "porttrips/ui/EDIVentanas.h"

#include <QApplication>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QMenu>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>

#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "trips/ui/ViajesBusqueda.h"
#include "core/Mensajes.h"
#include "db/Transaction.h"
#include "portmessages/PorticUtil.h"
#include "porttrips/PorticCola.h"
#include "porttrips/PorticViaje.h"
#include "trips/ui/VentanaViaje.h"
#include "widgets/GridLayout.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"

namespace portmessages {

namespace {

const QString kVentana = QStringLiteral("frmPorticRecibido");
// Nuevo and Asignar register the trip window under this name and compruebaFila looks for it there,
// so the three must agree. EnviaEstadoViaje checks the same name before sending a status.
const QString kVentanaViaje = QStringLiteral("frmViajes");

// The order here is the order of the columns on screen: STRESTADO is at position 0,
// HEADERDATEANDTIME at 3 and STRVIAJE at 15.
const QStringList kVisibles = {"STRESTADO", "CLINOMBRE", "HEADERNUMBER", "HEADERDATEANDTIME", "HEADERFUNCTION", "TIPO",
                               "DOCUMENTNUMBER", "TRANSPORTNUMBER", "BOOKINGNUMBER", "AGENTNAME", "RELEASENAME",
                               "FECHAESTIMADACARGA", "ACCEPTANCENAME", "CONTAINERPLATENUMBER", "CONTAINERISOTYPE", "STRVIAJE"};
// The message types that can be turned into a trip. Filtrar uses them by index for the pending
// view and compruebaFila to refuse other types, so a new type has to be added in Filtrar as well.
const QStringList kInstrucciones = {"IFTMINE03", "IFTMIN2I05", "IFTMINT03"};

// Raises the flag it lowered when it goes.
struct SinRefresco {
    // The flag is a plain bool and not a count, so guards must not be nested: the inner one would
    // allow the refresh again while the outer one still lives. Being a destructor, the release
    // covers early returns and exceptions.
    SinRefresco() { TfrmPorticRecibido::RefrescoPermitido = false; }
    ~SinRefresco() { TfrmPorticRecibido::RefrescoPermitido = true; }
};

} // namespace

bool TfrmPorticRecibido::RefrescoPermitido = true;

TfrmPorticRecibido::TfrmPorticRecibido(TContextoSesion& sesion, QWidget* parent)
    : QWidget(parent), sesion_(&sesion), dm_(std::make_unique<TdmPortic>(sesion))
{
    setObjectName(kVentana);
    setWindowTitle(QStringLiteral("Mensajes recibidos de Portic"));
    auto* v = new QVBoxLayout(this);
    auto* barra = new QHBoxLayout;
    btnNuevo = new QPushButton(QStringLiteral("&Nuevo"), this);
    btnAsignar = new QPushButton(QStringLiteral("&Asignar"), this);
    btnArchivar = new QPushButton(QStringLiteral("Archivar"), this);
    btnRefrescar = new QPushButton(QStringLiteral("Refrescar"), this);
    btnFiltrar = new QPushButton(QStringLiteral("&Ver Pdtes."), this);
    btnFiltrar->setCheckable(true);
    for (QPushButton* b : {btnNuevo, btnAsignar, btnArchivar, btnRefrescar, btnFiltrar}) barra->addWidget(b);
    barra->addStretch();
    v->addLayout(barra);
    grid = new widgets::GridView(this);
    grid->setObjectName(QStringLiteral("cxGrid"));
    grid->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    v->addWidget(grid);

    // The records are opened before the layout is built, because the loop below reads their field
    // names to add the fields not listed in kVisibles as hidden columns, from position 16 on.
    dm_->AbreRecibidoPdte(sesion.Empresa().EmpresaVATID);
    grid->setRecords(&dm_->RecibidoPdte());
    widgets::GridLayout capa;
    int posicion = 0;
    for (const QString& c : kVisibles) capa.columns << widgets::GridColumnState{c, posicion++, 0, true};
    for (const QString& c : dm_->RecibidoPdte().fieldNames())
        if (!kVisibles.contains(c, Qt::CaseInsensitive)) capa.columns << widgets::GridColumnState{c, posicion++, 0, false};
    capa.sortField = QStringLiteral("HEADERDATEANDTIME");
    capa.incSearchItem = QStringLiteral("HEADERDATEANDTIME");
    grid->applyLayout(capa);
    // These fields hold the link to the trip; the user sees the trip through STRVIAJE instead.
    for (const char* c : {"VIAJEEMPRESA", "VIAJEANO", "VIAJECODIGO"}) grid->withholdColumn(QString::fromLatin1(c));
    grid->setRowStyle([](const db::RecordSet& r, int fila) {
        widgets::RowStyle s;
        const QVariant estado = r.valueAt(fila, r.fieldIndex(QStringLiteral("ESTADO")));
        // A null state would turn into 0 with toInt(), so it is left without colour explicitly.
        // State 2, assigned to a trip, is green; state 4, archived, is a lighter grey than state
        // 3.
        if (estado.isNull()) return s;
        switch (estado.toInt()) {
        case 2: s.background = QColor(Qt::green); break;
        case 3: s.background = QColor(Qt::gray); break;
        case 4: s.background = QColor(0xC0, 0xC0, 0xC0); break;
        default: break;
        }
        return s;
    });
    // The default is taken from the layout just built, before loadLayout can alter it. The context
    // menu goes back to this default.
    grid->takeDefaultLayout();
    grid->loadLayout();

    grpNoRecibidos = new QGroupBox(QStringLiteral("Mensajes que no se han podido recibir"), this);
    grpNoRecibidos->setObjectName(QStringLiteral("grpNoRecibidos"));
    auto* nr = new QVBoxLayout(grpNoRecibidos);
    auto* barraNr = new QHBoxLayout;
    btnVolverAPedir = new QPushButton(QStringLiteral("Volver a pedir"), grpNoRecibidos);
    btnVolverAPedir->setObjectName(QStringLiteral("btnVolverAPedir"));
    barraNr->addWidget(btnVolverAPedir);
    barraNr->addStretch();
    nr->addLayout(barraNr);
    gridNoRecibidos = new widgets::GridView(grpNoRecibidos);
    gridNoRecibidos->setObjectName(QStringLiteral("cxGridNoRecibidos"));
    gridNoRecibidos->setSelectionBehavior(QAbstractItemView::SelectRows);
    gridNoRecibidos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Limits the lower grid to nine text lines, so it cannot crowd out the main list: with a font
    // 16 pixels high the limit is 144 pixels.
    gridNoRecibidos->setMaximumHeight(gridNoRecibidos->fontMetrics().height() * 9);
    gridNoRecibidos->horizontalHeader()->setStretchLastSection(true);   // the last error, whole
    nr->addWidget(gridNoRecibidos);
    v->addWidget(grpNoRecibidos);
    dm_->AbreNoRecibidos();
    gridNoRecibidos->setRecords(&dm_->NoRecibidos());
    gridNoRecibidos->setKeyFields({QStringLiteral("MENSAJEID")});
    gridNoRecibidos->setRowStyle([](const db::RecordSet& r, int fila) {
        widgets::RowStyle s;
        if (r.valueAt(fila, r.fieldIndex(QStringLiteral("ESTADO"))).toString() == QLatin1String("Apartado"))
            s.background = QColor(0xFF, 0xE0, 0xE0);
        return s;
    });
    muestraNoRecibidos();
    connect(btnVolverAPedir, &QPushButton::clicked, this, [this] { VolverAPedir(); });
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(grid, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QMenu m;
        m.addAction(QStringLiteral("Volver a configuración por defecto"), this, [this] { grid->restoreDefaultLayout(); });
        m.exec(grid->viewport()->mapToGlobal(p));
    });

    connect(btnNuevo, &QPushButton::clicked, this, [this] { Nuevo(); });
    connect(btnAsignar, &QPushButton::clicked, this, [this] { Asignar(); });
    connect(btnArchivar, &QPushButton::clicked, this, [this] { Archivar(); });
    connect(btnRefrescar, &QPushButton::clicked, this, [this] { Refrescar(); });
    connect(btnFiltrar, &QPushButton::toggled, this, [this](bool on) { Filtrar(on); });
    // Set after the connection above, so that the toggled signal runs Filtrar(true) and the window
    // starts on the pending messages.
    btnFiltrar->setChecked(true);

    tmrRefresco = new QTimer(this);
    // The interval is given in seconds and the timer takes milliseconds, so 30 becomes 30000. With
    // zero or less the timer exists but is never started, and the list is reloaded only on
    // request.
    const int segundos = sesion.Empresa().EmpresaPorticRefrescoRejilla;
    if (segundos > 0) {
        tmrRefresco->setInterval(segundos * 1000);
        connect(tmrRefresco, &QTimer::timeout, this, [this] { refrescoTemporizado(); });
        tmrRefresco->start();
    }

    eligeViaje = [this, &sesion] { return trips::EligeViaje(sesion, this); };
}

TfrmPorticRecibido::~TfrmPorticRecibido()
{
    // The windows are created to be deleted on close, so this is where the user's column changes
    // are stored.
    grid->saveLayout();
}

void TfrmPorticRecibido::Filtrar(bool pendientes)
{
    // When called from code, this brings the button into line; its toggled signal then runs
    // Filtrar once more with the same value, which ends in the same filter. When the button itself
    // is the caller, the states already match and nothing is emitted.
    if (btnFiltrar->isChecked() != pendientes) btnFiltrar->setChecked(pendientes);
    grid->clearFilter();
    if (!pendientes) return;
    // The three filters hold together: a message shows only if it is pending, has function 9 and
    // is of one of the instruction types. They are set after clearFilter, so nothing from an
    // earlier filter remains.
    grid->filterColumn(QStringLiteral("STRESTADO"), {QStringLiteral("Pendiente")}, true);
    grid->filterColumn(QStringLiteral("HEADERFUNCTION"), {QStringLiteral("9")}, true);
    grid->filterColumn(QStringLiteral("TIPO"), {kInstrucciones[0], kInstrucciones[1], kInstrucciones[2]}, true);
}

void TfrmPorticRecibido::Refrescar()
{
    grid->refreshKeepingPlace();
    gridNoRecibidos->refreshKeepingPlace();
    muestraNoRecibidos();
}

void TfrmPorticRecibido::muestraNoRecibidos()
{
    // Depends on the records as last loaded, so it has to be called after each reload of the lower
    // grid; otherwise an empty group could stay on screen.
    grpNoRecibidos->setVisible(!dm_->NoRecibidos().isEmpty());
}

void TfrmPorticRecibido::VolverAPedir()
{
    db::RecordSet& r = dm_->NoRecibidos();
    if (r.isEmpty() || r.currentRow() < 0) return;
    // Read before the request, so the message to the user names the row that was current when the
    // button was pressed.
    const QString id = r.asString(QStringLiteral("MENSAJEID"));
    try {
        if (dm_->VuelveAPedir())
            MensajeInformacion(QStringLiteral("El mensaje ") + id
                                   + QStringLiteral(" se volverá a pedir a Portic en la próxima revisión del servicio."),
                               true);
        else
            MensajeAviso(QStringLiteral("El mensaje ") + id + QStringLiteral(" no está apartado: el servicio ya lo vuelve a pedir."),
                         true);
    } catch (const std::exception& e) {
        MensajeError(QString::fromUtf8(e.what()), true);
    }
    gridNoRecibidos->refreshKeepingPlace();
    muestraNoRecibidos();
}

void TfrmPorticRecibido::refrescoTemporizado()
{
    if (!RefrescoPermitido) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);
    // The destructor restores the window and the cursor even if Refrescar throws; without it the
    // window would stay disabled and the wait cursor would remain for the whole application.
    struct Fin {
        QWidget* w;
        ~Fin()
        {
            w->setEnabled(true);
            QApplication::restoreOverrideCursor();
        }
    } fin{this};
    Refrescar();
}

// Decides whether the current row may go into a trip, and is called first by both Nuevo and
// Asignar. No row, a row already assigned (state 2) or another message type gives false without a
// word. A right type with a function other than Original is allowed if the user confirms,
// `pregunta` being the end of that question.
bool TfrmPorticRecibido::compruebaFila(const QString& pregunta)
{
    db::RecordSet& r = dm_->RecibidoPdte();
    if (r.isEmpty() || r.currentRow() < 0) return false;
    if (r.asInt(QStringLiteral("ESTADO")) == 2) return false;
    const QString tipo = r.asString(QStringLiteral("TIPO"));
    const QString funcion = r.asString(QStringLiteral("HEADERFUNCTION"));
    try {
        // The text is converted to the type and back before the comparison, so the name compared
        // is the one PorticUtil gives for it. Text it rejects with an exception is reported below
        // and counts as a refusal.
        if (!kInstrucciones.contains(PorticUtil::TipoMensajeToString(PorticUtil::StringToTipoMensaje(tipo)))) return false;
        if (PorticUtil::CodigoToFuncionMensaje(funcion) != PorticUtil::TPtFuncionMensaje::Original
            && !MensajePregunta(QStringLiteral("El mensaje seleccionado es un ") + tipo + QLatin1Char(' ') + funcion
                                    + QStringLiteral(", en lugar de un IFTMINE03, IFTMIN2I05 o IFTMINT03 con función 9, "
                                                     "estando el sistema diseñado para procesar sólo estos últimos tipos de "
                                                     "mensaje.\r\n\r\n")
                                    + pregunta,
                                2, true))
            return false;
    } catch (const std::exception& e) {
        MensajeError(QString::fromUtf8(e.what()), true);
        return false;
    }
    // Only one trip window may be open at a time. The open one is raised before the notice, so the
    // user can see what has to be saved or cancelled.
    if (QWidget* abierta = widgets::openWindow(kVentanaViaje)) {
        widgets::bringToFront(abierta);
        MensajeAviso(QStringLiteral("Tiene otro transporte abierto. Guarde o cancele los cambios antes de continuar."), true);
        return false;
    }
    return true;
}

trips::TfrmViajes* TfrmPorticRecibido::abreVentanaViaje()
{
    // The window has no parent and is returned neither registered nor shown. The caller must
    // either delete it, when the trip cannot be opened, or register and show it, after which
    // closing it deletes it.
    auto* w = new trips::TfrmViajes(*sesion_, nullptr);
    w->setAttribute(Qt::WA_DeleteOnClose);
    // The acceptance reaches this list only while it is open.
    QPointer<TfrmPorticRecibido> lista(this);
    trips::TfrmViajes* viaje = w;
    // PorticID is read when the trip is accepted, not when the callback is made, which is why
    // Asignar can set it after the window has opened. The raw pointer is held by the very window
    // it points to, while the list may go first and is therefore checked.
    w->OnAceptado = [lista, viaje](int empresa, int ano, int codigo) {
        if (lista) lista->aceptado(viaje->PorticID, empresa, ano, codigo);
    };
    return w;
}

// A trip the message could not be mapped onto is dropped with its window: nothing half filled
// stays open to be accepted, and the row stays as it was.
void TfrmPorticRecibido::abandona(trips::TfrmViajes& w)
{
    // Cleared first, so that nothing in the steps below can link the message to the dropped trip.
    w.OnAceptado = nullptr;
    w.Descarta();
    // The qualified call runs the QDialog version directly, passing over any override in the trip
    // window. As the window deletes itself on close, it must not be used after this.
    w.QDialog::reject();
}

void TfrmPorticRecibido::pasaMensaje(trips::TfrmViajes& w)
{
    db::RecordSet& r = dm_->RecibidoPdte();
    TPorticViaje m;
    m.setConexion(&sesion_->Conexion());
    // The mapper writes through the trip window's own transaction and record sets, so what it
    // changes is kept or dropped together with the trip.
    m.setTransaccion(&w.Modulo().TransacViajes());
    m.setEmpresa(sesion_->EmpresaCodigo());
    m.XML = dm_->XMLRecibido(int(r.asInt(QStringLiteral("ID"))), r.asString(QStringLiteral("HEADERRECIPIENT")));
    m.QryViaje = &w.Modulo().Viajes();
    m.QryViajeLineas = &w.Modulo().Lineas();
    m.MensajeToViaje();
    // The mapping changed the records and not the fields on screen, so the fields are loaded from
    // them at the end.
    w.fields().load();
}

trips::TfrmViajes* TfrmPorticRecibido::Nuevo()
{
    if (!compruebaFila(QStringLiteral("¿Está seguro de que desea generar un transporte a partir del mensaje seleccionado?")))
        return nullptr;
    // pasaMensaje reads the current row again further down, so a timed refresh must not reload the
    // list in between.
    SinRefresco sinRefresco;
    const int id = int(dm_->RecibidoPdte().asInt(QStringLiteral("ID")));
    trips::TfrmViajes* w = abreVentanaViaje();
    // On failure the window has not been shown or registered yet, so a plain delete is enough and
    // compruebaFila will not find it later.
    if (!w->NuevoPortic(id)) {
        delete w;
        return nullptr;
    }
    widgets::registerWindow(kVentanaViaje, w);
    widgets::showWindow(w);
    TDMViajes& dm = w->Modulo();
    // Raised just for the mapping and lowered on both ways out, so the user's own edits are made
    // with it down.
    dm.GenerandoViaje = true;
    try {
        pasaMensaje(*w);
    } catch (const std::exception& e) {
        // Lowered before abandona, because `dm` is reached through the window that is about to go.
        dm.GenerandoViaje = false;
        abandona(*w);
        MensajeError(QStringLiteral("Ha ocurrido un error pasando los datos de Portic al viaje:\r\n") + QString::fromUtf8(e.what()), true);
        return nullptr;
    }
    dm.GenerandoViaje = false;
    return w;
}

trips::TfrmViajes* TfrmPorticRecibido::Asignar()
{
    if (!compruebaFila(QStringLiteral("¿Está seguro de que desea asignarlo a un transporte existente?"))) return nullptr;
    SinRefresco sinRefresco;
    const int id = int(dm_->RecibidoPdte().asInt(QStringLiteral("ID")));
    // The choice is made with the timed refresh already held back, since the dialog may stay open
    // for longer than the interval. An empty function counts as a cancelled choice, and no window
    // is created in either case.
    const std::optional<std::pair<int, int>> elegido = eligeViaje ? eligeViaje() : std::nullopt;
    if (!elegido) return nullptr;
    trips::TfrmViajes* w = abreVentanaViaje();
    if (!w->Modifica(elegido->first, elegido->second)) {
        delete w;
        return nullptr;
    }
    widgets::registerWindow(kVentanaViaje, w);
    widgets::showWindow(w);
    // Nuevo hands the id to NuevoPortic; here the trip already exists, so it is set by hand for
    // the acceptance callback. Without it the message would not be linked to the chosen trip.
    w->PorticID = id;
    TDMViajes& dm = w->Modulo();
    dm.GenerandoViaje = true;
    try {
        pasaMensaje(*w);
    } catch (const std::exception& e) {
        dm.GenerandoViaje = false;
        abandona(*w);
        MensajeError(QStringLiteral("Ha ocurrido un error asignando los datos de Portic al viaje:\r\n") + QString::fromUtf8(e.what()), true);
        return nullptr;
    }
    dm.GenerandoViaje = false;
    return w;
}

// Runs from the trip window's acceptance and links the message to the trip. An error is reported
// here and not thrown back into that window; the id comes as a parameter because the current row
// may have changed since.
void TfrmPorticRecibido::aceptado(int id, int empresa, int ano, int codigo)
{
    try {
        dm_->Asigna(id, empresa, ano, codigo);
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error enlazando el mensaje de Portic con el transporte:\r\n")
                         + QString::fromUtf8(e.what()),
                     true);
    }
}

void TfrmPorticRecibido::Archivar()
{
    db::RecordSet& r = dm_->RecibidoPdte();
    if (r.isEmpty() || r.currentRow() < 0) return;
    try {
        // Archiving works as a switch: state 1 goes to 4 after a confirmation, and 4 goes back to
        // 1 without asking. State 2 is refused with a notice and other states are left alone.
        switch (int(r.asInt(QStringLiteral("ESTADO")))) {
        case 1:
            if (MensajePregunta(QStringLiteral("¿Está seguro de que desea archivar el mensaje seleccionado?"), 2, true))
                dm_->CambiaEstado(4);
            break;
        case 2:
            MensajeAviso(QStringLiteral("No se puede archivar mensajes asignados a transportes."), true);
            break;
        case 4:
            dm_->CambiaEstado(1);
            break;
        default:
            break;
        }
    } catch (const std::exception& e) {
        MensajeError(QString::fromUtf8(e.what()), true);
    }
}

void InstalaVentanasPortic()
{
    // The trip window's Portic unlink goes through the message mapper.
    trips::InstalaDesenlacePortic([](db::Transaction& t, int empresa, int ano, int codigo) {
        TPorticViaje mapeo;
        mapeo.setConexion(&t.connection());
        mapeo.setTransaccion(&t);
        mapeo.setEmpresa(empresa);
        mapeo.AnoViaje = ano;
        mapeo.CodigoViaje = codigo;
        mapeo.EliminaViaje();
    });
    // A list window of the current company, brought to the front when it is open.
    auto instala = [](const QString& tipo, std::function<QWidget*(TContextoSesion&)> crea) {
        // The name and the factory are captured by copy, because the opener runs long after this
        // function has returned. The main module is looked up at each opening and not at
        // registration, so without one nothing opens.
        widgets::registerOpener(tipo, [tipo, crea]() -> QWidget* {
            TDMPrincipal* dm = DMPrincipal();
            if (!dm) return nullptr;
            return widgets::openOnce<QWidget>(tipo, [dm, crea] {
                QWidget* w = crea(dm->Contexto());
                w->setAttribute(Qt::WA_DeleteOnClose);
                return w;
            });
        });
    };
    instala(QStringLiteral("frmEDIClientePrincipal"), [](TContextoSesion& s) -> QWidget* { return new TfrmEDIClientePrincipal(s); });
    instala(QStringLiteral("frmEDISalidasPrincipal"), [](TContextoSesion& s) -> QWidget* { return new TfrmEDISalidasPrincipal(s); });
    widgets::registerOpener(kVentana, []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        if (!dm) return nullptr;
        // Registered apart from the other two because openOnce is used here with the window's own
        // type instead of QWidget.
        return widgets::openOnce<TfrmPorticRecibido>(kVentana, [dm] {
            auto* w = new TfrmPorticRecibido(dm->Contexto());
            w->setAttribute(Qt::WA_DeleteOnClose);
            return w;
        });
    });
}

} // namespace portmessages
