// The Valencia received-messages window.
#include "trips/ui/ValenciaportRecibido.h"
#include "trips/ui/ViajesBusqueda.h"

#include <QAction>
#include <QApplication>
#include <QHeaderView>
#include <QMenu>
#include <QTimer>
#include <QToolBar>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "db/Transaction.h"
#include "portmessages/ValenciaportUtil.h"
#include "trips/DModValenciaport.h"
#include "trips/ValenciaportViaje.h"
#include "trips/ui/VentanaViaje.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"

namespace trips {

namespace {

const QString kVentana = QStringLiteral("frmValenciaportRecibido");
// AbreViaje and ViajeEnEdicion look a trip window up under this same text. If the two names
// differed, filaParaViaje would no longer notice a trip opened from elsewhere.
const QString kVentanaViaje = QStringLiteral("frmViajes");
const QString kDUT = QStringLiteral("UnifiedInlandTransportDocument");
const QString kOE = QStringLiteral("ReleaseOrder");
const QString kOriginal = QStringLiteral("ORIGINAL");

// Columns shown as designed; the others are offered in the column chooser.
const char* const kVisibles[] = {"STRESTADO", "HEADERNUMBER", "HEADERDATEANDTIME", "HEADERFUNCTION", "TIPO",
                                 "PCSDOCUMENTNUMBER", "BOOKINGNUMBER", "CLOSINGTIME", "CONTAINERPROVIDERNAME",
                                 "CONTAINERPROVIDERREFERENCE", "LOGISTICSOPERATORNAME", "FORWARDERFILENUMBER",
                                 "CONTAINER1ITEMNUMBER", "CONTAINER1ISOTYPE", "CONTAINER1PLATENUMBER", "STRVIAJE"};

QString razon(const std::exception& e) { return QString::fromUtf8(e.what()); }

// "Año/número" typed by the user.
} // namespace

// The default buscaViaje may be set before sesion_ in the initialiser list because its lambda
// reads sesion_ only when it is called, long after construction.
TfrmValenciaportRecibido::TfrmValenciaportRecibido(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), asignar(new QAction(QStringLiteral("&Asignar"), this)),
      archivar(new QAction(QStringLiteral("Archivar"), this)), verPendientes(new QAction(QStringLiteral("&Ver Pdtes."), this)),
      tmrRefresco(new QTimer(this)), buscaViaje([this] { return EligeViaje(*sesion_, this); }), sesion_(&sesion),
      dm_(std::make_unique<TdmValenciaport>(sesion))
{
    setObjectName(kVentana);
    setWindowTitle(QStringLiteral("Mensajes recibidos de Valenciaport"));
    // The inherited actions are hidden, not removed, because modificar still serves below as the
    // position before which the new actions are inserted.
    for (QAction* a : {modificar, eliminar, imprimir, exportar}) a->setVisible(false);
    QToolBar* barra = toolBar();
    barra->insertAction(modificar, asignar);
    barra->insertSeparator(modificar);
    barra->insertAction(modificar, archivar);
    barra->insertSeparator(refrescar);
    barra->addAction(verPendientes);
    verPendientes->setCheckable(true);
    // Checked before toggled() is connected, so this does not run the filters yet. The grid has no
    // records at this point, and the constructor calls VerPendientes(true) itself once the columns
    // are ready.
    verPendientes->setChecked(true);
    connect(asignar, &QAction::triggered, this, [this] { AsignarViaje(); });
    connect(archivar, &QAction::triggered, this, [this] { Archivar(); });
    connect(verPendientes, &QAction::toggled, this, [this](bool on) { VerPendientes(on); });

    dm_->AbreRecibidoPdte();
    // ID is the row key, and currentKey() hands it back later to filaParaViaje and Archivar.
    setRecords(&dm_->RecibidoPdte(), {QStringLiteral("ID")});
    widgets::GridView* g = grid();
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    // StrEstado after the state, as designed.
    const int estado = g->columnOf(QStringLiteral("ESTADO"));
    const int strEstado = g->columnOf(QStringLiteral("STRESTADO"));
    // columnOf() gives logical columns while moveSection() works on visual positions, hence the
    // translation of both. A negative result means that the grid lacks the column.
    if (estado >= 0 && strEstado >= 0)
        g->horizontalHeader()->moveSection(g->horizontalHeader()->visualIndex(strEstado), g->horizontalHeader()->visualIndex(estado) + 1);
    const db::RecordSet& r = dm_->RecibidoPdte();
    for (const QString& campo : r.fieldNames()) {
        bool visible = false;
        for (const char* v : kVisibles) visible = visible || campo.compare(QLatin1String(v), Qt::CaseInsensitive) == 0;
        if (const int c = g->columnOf(campo); c >= 0) g->setColumnHidden(c, !visible);
    }
    for (const char* nunca : {"VIAJEEMPRESA", "VIAJEANO", "VIAJECODIGO"}) g->withholdColumn(QString::fromLatin1(nunca));
    // By send date, which is also what typing searches.
    if (const int envio = g->columnOf(QStringLiteral("HEADERDATEANDTIME")); envio >= 0) {
        g->sortByColumn(envio, Qt::AscendingOrder);
        setSearchColumn(envio);
    }
    g->setRowStyle([](const db::RecordSet& rs, int fila) {
        widgets::RowStyle estilo;
        const QVariant v = rs.valueAt(fila, rs.fieldIndex(QStringLiteral("ESTADO")));
        // A row without a state keeps the default style, and so does a pending one, since only
        // assigned, expired and archived messages have a colour here.
        if (!v.isValid() || v.isNull()) return estilo;
        switch (v.toInt()) {
        case vpAsignado: estilo.background = QColor(Qt::green); break;
        case vpCaducado: estilo.background = QColor(Qt::gray); break;
        case vpArchivado: estilo.background = QColor(0xC0, 0xC0, 0xC0); break;
        default: break;
        }
        return estilo;
    });
    g->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(g, &QWidget::customContextMenuRequested, this, [this, g](const QPoint& p) {
        QMenu menu;
        menu.addAction(QStringLiteral("Volver a configuración por defecto"), g, [g] { g->restoreDefaultLayout(); });
        menu.exec(g->viewport()->mapToGlobal(p));
    });
    // The action is already checked, so this call goes straight to setting the filters.
    VerPendientes(true);

    connect(tmrRefresco, &QTimer::timeout, this, &TfrmValenciaportRecibido::RefrescoAutomatico);
    const int segundos = sesion.Empresa().EmpresaVpRefrescoRejilla;
    // The setting is in seconds and the timer takes milliseconds, so 60 becomes 60000. With zero
    // or less the timer is never started and the list is refreshed by hand.
    if (segundos > 0) {
        tmrRefresco->setInterval(segundos * 1000);
        tmrRefresco->start();
    }
}

TfrmValenciaportRecibido::~TfrmValenciaportRecibido() = default;

void TfrmValenciaportRecibido::VerPendientes(bool activo)
{
    // Handles calls from code as well as clicks. When the action disagrees with `activo`, changing
    // it emits toggled(), which calls this method again with both equal, so the filters are set
    // once and the button matches the list.
    if (verPendientes->isChecked() != activo) {
        verPendientes->setChecked(activo);  // toggled() comes back here
        return;
    }
    widgets::GridView* g = grid();
    g->clearFilter();
    if (!activo) return;
    // The three filters leave pending messages whose function is ORIGINAL and whose type is a
    // unified document or a release order. Those are the rows filaParaViaje accepts without a
    // question.
    g->filterColumn(QStringLiteral("STRESTADO"), {ValenciaportUtil::EstadoRecibidoToString(vpPendiente)}, true);
    g->filterColumn(QStringLiteral("HEADERFUNCTION"), {kOriginal}, true);
    g->filterColumn(QStringLiteral("TIPO"), {kDUT, kOE}, true);
}

void TfrmValenciaportRecibido::Refrescar() { refresh(); }

void TfrmValenciaportRecibido::RefrescoAutomatico()
{
    // NuevoViaje and AsignarViaje lower this flag while they work. Their dialogs keep the event
    // loop running, so a tick could otherwise reload the rows under the message being applied.
    if (!refrescoPermitido_) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    setEnabled(false);
    // The destructor gives the window and the cursor back on every way out, including a refresh
    // that throws.
    struct Fin {
        QWidget* w;
        ~Fin()
        {
            w->setEnabled(true);
            QApplication::restoreOverrideCursor();
        }
    } fin{this};
    try {
        refresh();
    } catch (const std::exception&) {
        // The next tick tries again.
    }
}

std::optional<int> TfrmValenciaportRecibido::filaParaViaje(const QString& pregunta)
{
    db::RecordSet& r = dm_->RecibidoPdte();
    const QVariant clave = currentKey().value(QStringLiteral("ID"));
    // locate() does more than test: it moves the record set to the row selected in the grid, and
    // the reads below depend on that position.
    if (!clave.isValid() || !r.locate({{QStringLiteral("ID"), clave}})) return std::nullopt;
    if (r.asInt(QStringLiteral("ESTADO")) == vpAsignado) return std::nullopt;
    const QString tipo = r.asString(QStringLiteral("TIPO"));
    if (tipo != kDUT && tipo != kOE) return std::nullopt;
    const QString funcion = r.asString(QStringLiteral("HEADERFUNCTION"));
    if (funcion != kOriginal) {
        const QString texto = QStringLiteral("El mensaje seleccionado es un ") + tipo + QLatin1Char(' ') + funcion
            + QStringLiteral(", en lugar de un ") + kDUT + QLatin1Char(' ') + kOriginal + QStringLiteral(" o un ") + kOE
            + QLatin1Char(' ') + kOriginal + QStringLiteral(", ")
            + QStringLiteral("estando el sistema diseñado para procesar sólo estos últimos tipos de mensaje.") + QStringLiteral("\r\n\r\n")
            + pregunta;
        if (!MensajePregunta(texto, 2)) return std::nullopt;
    }
    // Checked last, after any question, because applying a message needs a trip window of its own
    // and one trip is edited at a time. The open window is brought forward so that the user can
    // save or cancel it.
    if (QWidget* abierta = widgets::openWindow(kVentanaViaje)) {
        widgets::bringToFront(abierta);
        MensajeAviso(QStringLiteral("Tiene otro transporte abierto. Guarde o cancele los cambios antes de continuar."), true);
        return std::nullopt;
    }
    return int(r.asInt(QStringLiteral("ID")));
}

void TfrmValenciaportRecibido::instalaAceptado(TfrmViajes& w)
{
    // The link is written through the connection, not through this window, so a trip accepted
    // after the list closed is linked all the same.
    db::Connection* conexion = &sesion_->Conexion();
    // The trip window can outlive this list, so the callback holds a guarded pointer and skips the
    // refresh once the list is gone. The connection is held as a plain pointer and must outlive
    // the trip window.
    QPointer<TfrmValenciaportRecibido> lista(this);
    w.OnAceptadoMensaje = [conexion, lista](int valenciaportId, int, int empresa, int ano, int codigo) {
        // TfrmViajes::saveRecord passes its ValenciaportID here after the trip is written; -1
        // stands for a trip without a message.
        if (valenciaportId == -1) return;
        TdmValenciaport::EnlazaRecibido(*conexion, valenciaportId, empresa, ano, codigo);
        if (lista) lista->refresh();
    };
}

bool TfrmValenciaportRecibido::aplicaMensaje(TfrmViajes& w, int id, const QString& error)
{
    TDMViajes& dm = w.Modulo();
    try {
        // The mapper works in the trip window's own transaction and on its record sets, so the
        // message data is saved or dropped with the trip. The XML itself is read through this
        // list's module.
        TValenciaportViaje mapper(dm.TransacViajes(), sesion_->EmpresaCodigo());
        mapper.XML = dm_->RecibidoXML(id);
        mapper.QryViaje = &dm.Viajes();
        mapper.QryViajeLineas = &dm.Lineas();
        mapper.MensajeToViaje();
        // The editors were loaded when the trip was opened, before the mapper wrote to the record
        // sets, so they have to be loaded again to show the new values.
        w.RecargaCampos();
        return true;
    } catch (const db::Refused& e) {
        MensajeError(error + QStringLiteral("\r\n") + e.message(), true);
    } catch (const std::exception& e) {
        MensajeError(error + QStringLiteral("\r\n") + razon(e), true);
    }
    return false;
}

TfrmViajes* TfrmValenciaportRecibido::NuevoViaje()
{
    const std::optional<int> id = filaParaViaje(QStringLiteral("¿Está seguro de que desea generar un transporte a partir del mensaje seleccionado?"));
    if (!id) return nullptr;
    refrescoPermitido_ = false;
    struct Fin {
        bool& permitido;
        ~Fin() { permitido = true; }
    } fin{refrescoPermitido_};
    auto w = std::make_unique<TfrmViajes>(*sesion_);
    w->setAttribute(Qt::WA_DeleteOnClose);
    instalaAceptado(*w);
    TDMViajes& dm = w->Modulo();
    dm.GenerandoViaje = true;
    bool hecho = false;
    try {
        // The order matters: NuevoValenciaport creates the trip record and notes the message ID,
        // and only then is there a record for aplicaMensaje to fill. If the first step fails, the
        // second is skipped.
        hecho = w->NuevoValenciaport(*id)
            && aplicaMensaje(*w, *id, QStringLiteral("Ha ocurrido un error pasando los datos de Valenciaport al viaje:"));
    } catch (...) {
        dm.GenerandoViaje = false;
        throw;
    }
    dm.GenerandoViaje = false;
    if (!hecho) {
        w->Descarta();
        return nullptr;
    }
    // From here the window owns itself through WA_DeleteOnClose, so the unique_ptr must let go. On
    // the failing path above it still owns the window and destroys it.
    TfrmViajes* ventana = w.release();
    widgets::registerWindow(kVentanaViaje, ventana);
    widgets::showWindow(ventana);
    return ventana;
}

TfrmViajes* TfrmValenciaportRecibido::AsignarViaje()
{
    const std::optional<int> id = filaParaViaje(QStringLiteral("¿Está seguro de que desea asignarlo a un transporte existente?"));
    if (!id) return nullptr;
    // Lowered before the trip search opens, since the user may stay in it for several ticks.
    refrescoPermitido_ = false;
    struct Fin {
        bool& permitido;
        ~Fin() { permitido = true; }
    } fin{refrescoPermitido_};
    // An unset buscaViaje and a search closed without a choice end the same way: nothing is opened
    // and the message keeps its state.
    const auto viaje = buscaViaje ? buscaViaje() : std::nullopt;
    if (!viaje) return nullptr;
    auto w = std::make_unique<TfrmViajes>(*sesion_);
    w->setAttribute(Qt::WA_DeleteOnClose);
    instalaAceptado(*w);
    TDMViajes& dm = w->Modulo();
    dm.GenerandoViaje = true;
    bool hecho = false;
    try {
        hecho = w->Modifica(viaje->first, viaje->second, *id)
            && aplicaMensaje(*w, *id, QStringLiteral("Ha ocurrido un error asignando los datos de Valenciaport al viaje:"));
    } catch (...) {
        dm.GenerandoViaje = false;
        throw;
    }
    dm.GenerandoViaje = false;
    if (!hecho) {
        w->Descarta();
        return nullptr;
    }
    TfrmViajes* ventana = w.release();
    widgets::registerWindow(kVentanaViaje, ventana);
    widgets::showWindow(ventana);
    return ventana;
}

void TfrmValenciaportRecibido::Archivar()
{
    db::RecordSet& r = dm_->RecibidoPdte();
    const QVariant clave = currentKey().value(QStringLiteral("ID"));
    if (!clave.isValid() || !r.locate({{QStringLiteral("ID"), clave}})) return;
    // A pending message is archived after a question, and an archived one returns to pending
    // without one. Assigned messages are refused with a notice, and other states, such as expired,
    // are left alone. CambiaEstadoActual works on the row that locate() has just selected.
    switch (int(r.asInt(QStringLiteral("ESTADO")))) {
    case vpPendiente:
        if (!MensajePregunta(QStringLiteral("¿Está seguro de que desea archivar el mensaje seleccionado?"), 2)) return;
        dm_->CambiaEstadoActual(vpArchivado);
        break;
    case vpArchivado:
        dm_->CambiaEstadoActual(vpPendiente);
        break;
    case vpAsignado:
        MensajeAviso(QStringLiteral("No se puede archivar mensajes asignados a transportes."), true);
        return;
    default:
        return;
    }
    // The row colour is computed from ESTADO while painting, so the grid is asked to paint again.
    grid()->viewport()->update();
}

} // namespace trips

namespace portmessages {

void InstalaVentanasValenciaport()
{
    // The opener yields null while there is no main data module, because the window needs its
    // session context. openOnce runs the inner function only when it has to create the window.
    widgets::registerOpener(QStringLiteral("frmValenciaportRecibido"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        if (!dm) return nullptr;
        return widgets::openOnce<trips::TfrmValenciaportRecibido>(
            QStringLiteral("frmValenciaportRecibido"), [dm] {
                auto* w = new trips::TfrmValenciaportRecibido(dm->Contexto());
                w->setAttribute(Qt::WA_DeleteOnClose);
                return w;
            });
    });
}

} // namespace portmessages
