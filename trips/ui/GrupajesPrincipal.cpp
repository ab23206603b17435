// The groupage list and the openers of the groupage windows.
#include "trips/ui/GrupajesPrincipal.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDir>
#include <QEvent>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "platform/Registry.h"
#include "trips/OpcionesListaViajes.h"
#include "trips/ui/AccionesListaViajes.h"
#include "trips/ui/EntradasViajes.h"
#include "trips/ui/Grupaje.h"
#include "trips/ui/VentanaViaje.h"
#include "trips/ui/ViajesPrincipal.h"
#include "widgets/ColumnFormat.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace trips {

namespace {

// Object name of the list and its key in the window registry. AbreGrupajes, NuevoGrupajeConViajes
// and the registered opener look the list up by this same string.
const QString kLista = QStringLiteral("frmGrupajesPrincipal");
// Registry key shared by the groupage edit windows opened here. Because every opener looks under
// it first, a second groupage is not opened beside one already registered.
const QString kVentana = QStringLiteral("frmGrupaje");
// This entry is added to the year box without item data. RefrescarRejilla recognises it by that
// lack and not by its text.
const QString kTodos = QStringLiteral("Todos");

// Field names with their captions, in display order. The order matters: the first kVisibles
// entries are the ones shown, from left to right, and the rest only get a caption and start
// hidden.
const QList<QPair<const char*, const char*>> kColumnas = {
    {"ANO", "Año"}, {"CODIGO", "Código"}, {"FECHA", "Fecha"}, {"REFERENCIA", "Referencia"},
    {"TRANSPORTISTANOMBRE", "Transportista"}, {"CONDUCTORNOMBRE", "Conductor"}, {"VEHICULO", "Vehículo"},
    {"REMOLQUE", "Remolque"}, {"TOTALBULTOS", "Bultos"}, {"TOTALPESO", "Peso"},
    {"DOCUMENTACIONDEVUELTA", "Doc. devuelta"}, {"TOTALMETROS", "Metros"},
    // Hidden at first.
    {"DELEGACIONNOMBRE", "Delegación"}, {"COMISIONTRANSPORTISTA", "Importe transportista"},
    {"COMISIONCONDUCTOR", "Importe conductor"}, {"TOTALCLIENTES", "Total clientes"}, {"MARGEN", "Margen"},
    {"FACTURARECIBIDA", "Fact. rec."}, {"OBSERVACIONESGENERALES", "Observaciones"}};
// Counts from ANO to TOTALMETROS. A column added among the shown ones needs this raised by one, or
// TOTALMETROS drops out of the initial view.
constexpr int kVisibles = 12;

} // namespace

// Prepares the filters before the grid, since the closing RefrescarRejilla reads the year box, the
// ticks and both dates. The grid is bound to the module's own record set, so later reads refill
// that same set.
TfrmGrupajesPrincipal::TfrmGrupajesPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), filtrarFecha(new QCheckBox(QStringLiteral("Filtrar fecha"), this)),
      incluirSinFecha(new QCheckBox(QStringLiteral("Incluir sin fecha"), this)), desde(new widgets::DateBox(this)),
      hasta(new widgets::DateBox(this)), anos(new QComboBox(this)),
      imprimirGrupaje(new QAction(QStringLiteral("Grupaje"), this)),
      imprimirAlbaranes(new QAction(QStringLiteral("Albaranes"), this)), sesion_(&sesion), dm_(sesion)
{
    setObjectName(kLista);
    setWindowTitle(QStringLiteral("Grupajes"));
    nuevo->setText(QStringLiteral("&Nuevo"));
    modificar->setText(QStringLiteral("&Modificar"));
    eliminar->setText(QStringLiteral("&Eliminar"));
    refrescar->setText(QStringLiteral("Refrescar"));
    imprimir->setText(QStringLiteral("Rejilla"));
    exportar->setText(QStringLiteral("Exportar"));
    auto* imprimirHojas = new QAction(QStringLiteral("Imprimir"), this);
    imprimirHojas->setObjectName(QStringLiteral("actImprimir"));
    auto* menu = new QMenu(this);
    menu->addAction(imprimirGrupaje);
    menu->addAction(imprimirAlbaranes);
    imprimirHojas->setMenu(menu);
    toolBar()->insertAction(imprimir, imprimirHojas);
    // Gives the print button two parts: a click on it prints the groupage sheets at once, while
    // its arrow opens the menu with the sheets and the delivery notes.
    if (auto* b = qobject_cast<QToolButton*>(toolBar()->widgetForAction(imprimirHojas)))
        b->setPopupMode(QToolButton::MenuButtonPopup);
    connect(imprimirHojas, &QAction::triggered, this, &TfrmGrupajesPrincipal::ImprimirGrupajes);
    connect(imprimirGrupaje, &QAction::triggered, this, &TfrmGrupajesPrincipal::ImprimirGrupajes);
    connect(imprimirAlbaranes, &QAction::triggered, this, &TfrmGrupajesPrincipal::ImprimirAlbaranes);

    // ---- filters
    filtrarFecha->setObjectName(QStringLiteral("chkFiltrarFecha"));
    incluirSinFecha->setObjectName(QStringLiteral("chkIncluirSinFecha"));
    anos->setObjectName(QStringLiteral("cbAnos"));
    filtrarFecha->setChecked(true);
    incluirSinFecha->setChecked(true);
    for (QDateEdit* d : {desde, hasta}) {
        d->setCalendarPopup(true);
        d->installEventFilter(this);
    }
    auto* filtros = new QHBoxLayout;
    filtros->addWidget(filtrarFecha);
    filtros->addWidget(desde);
    filtros->addWidget(new QLabel(QStringLiteral("hasta"), this));
    filtros->addWidget(hasta);
    filtros->addWidget(incluirSinFecha);
    filtros->addSpacing(20);
    filtros->addWidget(new QLabel(QStringLiteral("Años:"), this));
    filtros->addWidget(anos);
    filtros->addStretch(1);
    // The cast relies on the base window's layout being a QVBoxLayout. Index 1 puts the filter row
    // right after the layout's first item.
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, filtros);

    for (int a : dm_.AnosGrupajes()) anos->addItem(QString::number(a), a);
    anos->addItem(kTodos);
    const int actual = anos->findText(QString::number(reloj::hoy().year()));
    anos->setCurrentIndex(actual >= 0 ? actual : anos->count() - 1);
    {
        const platform::Registry usuario(platform::Registry::Root::CurrentUser);
        const TOpcionesListaViajes o = TOpcionesListaViajes::Lee(usuario);
        const QDate hoy = reloj::hoy();
        // The starting range comes from the user's trip list options, read from the registry. An
        // option that gives no valid date falls back to today, so both boxes hold a real date.
        const QDate d = FechaDesdePorDefecto(o.TipoDiasDesde, o.DiasDesde, hoy);
        const QDate h = FechaHastaPorDefecto(o.TipoDiasHasta, o.DiasHasta, hoy);
        desde->setDate(d.isValid() ? d : hoy);
        hasta->setDate(h.isValid() ? h : hoy);
    }

    // ---- grid
    db::RecordSet& l = dm_.Lista();
    for (const auto& [campo, titulo] : kColumnas) l.setLabel(QString::fromLatin1(campo), QString::fromUtf8(titulo));
    dm_.FiltraLista({});
    // Year and number together identify a groupage. The same two names are used by refresh,
    // editRecord and deleteRecord, so a change here must reach them too.
    setRecords(&l, {QStringLiteral("ANO"), QStringLiteral("CODIGO")});
    const int dec = sesion.Empresa().DecMostrar;
    // The margin is money; the kit shows the other amounts and the returned-paperwork tick.
    grid()->setColumnKind(QStringLiteral("MARGEN"), widgets::ColumnKind::Amount);
    // Several rows can be selected because both print actions work through Seleccionados.
    grid()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QStringList visibles;
    for (int i = 0; i < kVisibles; ++i) visibles << QString::fromLatin1(kColumnas[i].first);
    // Goes through the fields of the record set and not through kColumnas, so a field the query
    // brings without a caption here is hidden too.
    for (const QString& campo : l.fieldNames())
        if (const int c = grid()->columnOf(campo); c >= 0) grid()->setColumnHidden(c, !visibles.contains(campo, Qt::CaseInsensitive));
    // Places the columns from left to right. A move to position i comes from further right, so the
    // columns already placed before i stay where they are.
    for (int i = 0; i < visibles.size(); ++i)
        if (const int c = grid()->columnOf(visibles[i]); c >= 0)
            grid()->horizontalHeader()->moveSection(grid()->horizontalHeader()->visualIndex(c), i);
    // Packages are whole; weight and amounts with their decimals.
    grid()->setFooter({{QStringLiteral("TOTALBULTOS"), widgets::FooterSummary::Kind::Sum, QString(), 0},
                       {QStringLiteral("TOTALPESO"), widgets::FooterSummary::Kind::Sum, QString(), 2},
                       {QStringLiteral("COMISIONTRANSPORTISTA"), widgets::FooterSummary::Kind::Sum, QString(), dec},
                       {QStringLiteral("COMISIONCONDUCTOR"), widgets::FooterSummary::Kind::Sum, QString(), dec}});
    // Second read, now with the filters on screen; the earlier one with an empty filter came
    // before the grid was bound and its columns arranged.
    RefrescarRejilla();

    // The activated and clicked signals come from the user alone, so setting these controls from
    // code does not read the list again.
    connect(anos, &QComboBox::activated, this, &TfrmGrupajesPrincipal::RefrescarRejilla);
    connect(filtrarFecha, &QCheckBox::clicked, this, &TfrmGrupajesPrincipal::RefrescarRejilla);
    connect(incluirSinFecha, &QCheckBox::clicked, this, &TfrmGrupajesPrincipal::RefrescarRejilla);
}

TfrmGrupajesPrincipal::~TfrmGrupajesPrincipal() = default;

// Turns the controls into a filter, has the module re-read the list and then returns to the row
// that had the focus. It serves the year box, both ticks and callers that need fresh data.
void TfrmGrupajesPrincipal::RefrescarRejilla()
{
    // Keeps the range from being inverted by moving the end date. From 10 March to 1 March becomes
    // the single day 10 March.
    if (hasta->date() < desde->date()) hasta->setDate(desde->date());
    TFiltroGrupajes f;
    if (anos->currentData().isValid()) f.ano = anos->currentData().toInt();
    if (filtrarFecha->isChecked()) {
        f.desde = desde->date();
        f.hasta = hasta->date();
    }
    // Passed on even when the date filter is off; in that case the filter's two dates stay unset.
    f.sinFecha = incluirSinFecha->isChecked();
    // Must be taken before the read, which replaces the rows the key is taken from.
    const QVariantMap clave = currentKey();
    try {
        dm_.FiltraLista(f);
    } catch (const db::Error& e) {
        // A failed read is reported and ends the refresh here, without touching the focus or the
        // actions.
        MensajeError(TextoErrorBaseDatos(e), true);
        return;
    }
    if (!clave.isEmpty()) focusKey(clave);
    updateActions();
}

QWidget* TfrmGrupajesPrincipal::recordWindow() const { return widgets::openWindow(kVentana); }

void TfrmGrupajesPrincipal::exportList()
{
    const QString carpeta = sesion_->Empresa().RDPRutaInicialGestor;
    grid()->exportToExcel(carpeta.isEmpty() ? QDir::homePath() : carpeta, windowTitle());
}

// Takes a window already loaded by Nuevo or Modifica, registers it and shows it. From then on it
// deletes itself on closing. The callback holds the list through a QPointer, because the list may
// be closed while the groupage is still being edited.
void TfrmGrupajesPrincipal::abre(TfrmGrupaje* w)
{
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->OnAceptado = [l = QPointer<TfrmGrupajesPrincipal>(this)](int, int ano, int codigo) {
        if (l) l->refresh({{QStringLiteral("ANO"), ano}, {QStringLiteral("CODIGO"), codigo}});
    };
    widgets::registerWindow(kVentana, w);
    widgets::showWindow(w);
}

void TfrmGrupajesPrincipal::createRecord()
{
    if (QWidget* w = recordWindow()) {
        widgets::bringToFront(w);
        return;
    }
    auto* w = new TfrmGrupaje(*sesion_);
    w->Nuevo();
    abre(w);
}

// Loads the groupage before the window is registered or shown, so one that cannot be opened leaves
// no trace in the registry.
void TfrmGrupajesPrincipal::Modifica(int ano, int codigo)
{
    // With no focused row editRecord passes an empty key, whose number converts to 0, and nothing
    // opens.
    if (codigo < 1) return;
    if (QWidget* w = recordWindow()) {
        widgets::bringToFront(w);
        return;
    }
    auto* w = new TfrmGrupaje(*sesion_);
    // The window has not reached abre, so nothing else will delete it. The list is read again
    // because its row may no longer match the database.
    if (!w->Modifica(ano, codigo)) {
        delete w;
        RefrescarRejilla();
        return;
    }
    abre(w);
}

void TfrmGrupajesPrincipal::editRecord(const QVariantMap& key)
{
    Modifica(key.value(QStringLiteral("ANO")).toInt(), key.value(QStringLiteral("CODIGO")).toInt());
}

// Asks first and checks for an open groupage afterwards, so a confirmed deletion still gives way
// to an open window, whichever groupage that one holds.
void TfrmGrupajesPrincipal::deleteRecord(const QVariantMap& key)
{
    if (key.isEmpty()) return;
    if (!MensajePregunta(QStringLiteral("¿Esta seguro de que desea eliminar este grupaje?"), 2, true)) return;
    if (QWidget* w = recordWindow()) {
        widgets::bringToFront(w);
        return;
    }
    // An edit window that is neither shown nor registered, used for its deletion logic and
    // destroyed on return.
    TfrmGrupaje w(*sesion_);
    if (w.Elimina(key.value(QStringLiteral("ANO")).toInt(), key.value(QStringLiteral("CODIGO")).toInt())) refresh();
}

QList<QPair<int, int>> TfrmGrupajesPrincipal::Seleccionados() const
{
    QList<QPair<int, int>> v;
    db::RecordSet* r = records();
    if (!r || !r->isOpen()) return v;
    const int a = r->fieldIndex(QStringLiteral("ANO")), c = r->fieldIndex(QStringLiteral("CODIGO"));
    QList<int> filas = grid()->selectedRecordRows();
    // Falls back to the focused row, but only when its index lies within the rows; an empty list
    // gives an empty result.
    if (filas.isEmpty() && r->currentRow() >= 0 && r->currentRow() < r->rowCount()) filas << r->currentRow();
    for (int f : filas) v << qMakePair(r->valueAt(f, a).toInt(), r->valueAt(f, c).toInt());
    return v;
}

// Loads each groupage into its own hidden edit window, prints it and cancels the module before the
// next one. A groupage that cannot be opened is skipped and the rest still print.
void TfrmGrupajesPrincipal::ImprimirGrupajes()
{
    for (const auto& [ano, codigo] : Seleccionados()) {
        TfrmGrupaje w(*sesion_);
        if (!w.Modifica(ano, codigo)) continue;
        w.Imprimir();
        w.Modulo().Cancelar();
    }
}

// Gathers the trips of all the selected groupages first and sends them as one print run; with no
// legs nothing is called.
void TfrmGrupajesPrincipal::ImprimirAlbaranes()
{
    const TViajesId viajes = ViajesAlbaranes();
    if (viajes.isEmpty()) return;
    ImprimirOrdenesTransporte(this, *sesion_, viajes, outPrinterPreview, {sesion_->Empresa().EmpresaDisenoAlbaran}, false);
}

// Repeats are kept on purpose of the leg count: a groupage carrying two legs of trip 15 yields
// trip 15 twice, and so two notes.
TViajesId TfrmGrupajesPrincipal::ViajesAlbaranes()
{
    TViajesId viajes;
    for (const auto& [ano, codigo] : Seleccionados()) {
        // Loads the legs of one groupage into the module's record set; they are copied into the
        // list before the next turn loads another.
        dm_.GrupajeImprimir(ano, codigo);
        db::RecordSet& t = dm_.GrupajeTrayectosImprimir();
        for (int f = 0; f < t.rowCount(); ++f) {
            TIdViaje id;
            // The company comes from the session, while year and number come from the leg's row.
            id.Empresa = sesion_->EmpresaCodigo();
            id.Ano = t.valueAt(f, t.fieldIndex(QStringLiteral("VIAJEANO"))).toInt();
            id.Numero = t.valueAt(f, t.fieldIndex(QStringLiteral("VIAJECODIGO"))).toInt();
            id.Transportista = t.valueAt(f, t.fieldIndex(QStringLiteral("CODTRANSPORTISTA")));
            viajes << id;
        }
    }
    return viajes;
}

TfrmGrupajesPrincipal* AbreGrupajes(TContextoSesion& sesion)
{
    return widgets::openOnce<TfrmGrupajesPrincipal>(kLista, [&] {
        auto* w = new TfrmGrupajesPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

// Returns null when a groupage window is already open, and then the trips are not added to it.
// Otherwise the new window belongs to itself and is deleted on closing, so the returned pointer
// must not be kept beyond that.
TfrmGrupaje* NuevoGrupajeConViajes(TContextoSesion& sesion, const QList<QPair<int, int>>& viajes, std::function<void()> alAceptar)
{
    if (QWidget* w = widgets::openWindow(kVentana)) {
        widgets::bringToFront(w);
        return nullptr;
    }
    auto* w = new TfrmGrupaje(sesion);
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->Nuevo();
    for (const auto& [ano, codigo] : viajes) w->AddTrayecto(ano, codigo, -1);
    // Called once after the whole batch, since AddTrayecto leaves the re-reading of the legs to
    // it.
    w->FinTrayectos();
    // Looks the list up at the time of saving and not now, because it may be opened or closed
    // while the groupage is being edited.
    w->OnAceptado = [alAceptar](int, int ano, int codigo) {
        if (alAceptar) alAceptar();
        // The list, when open, shows the groupage saved.
        if (auto* l = qobject_cast<TfrmGrupajesPrincipal*>(widgets::openWindow(kLista)))
            l->refresh({{QStringLiteral("ANO"), ano}, {QStringLiteral("CODIGO"), codigo}});
    };
    widgets::registerWindow(kVentana, w);
    widgets::showWindow(w);
    return w;
}

// Connects the windows through callbacks set at start-up: the list's opener, the trip list's
// "Grupaje" action and the trip opener used from a groupage's legs. Until it has run, those three
// entry points lead nowhere.
void InstalaVentanasGrupajes()
{
    // Without a main data module there is no session to work with, and the opener gives null.
    widgets::registerOpener(kLista, []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreGrupajes(dm->Contexto()) : nullptr;
    });
    AccionesListaViajes().Grupaje = [](QWidget* ventana, const QList<TIdViajeLista>& seleccion) {
        auto* lista = qobject_cast<TfrmViajesPrincipal*>(ventana);
        if (!lista) return;
        QList<QPair<int, int>> viajes;
        for (const TIdViajeLista& v : seleccion) viajes << qMakePair(v.Ano, v.Numero);
        NuevoGrupajeConViajes(lista->Sesion(), viajes, [l = QPointer<TfrmViajesPrincipal>(lista)] {
            if (l) l->RefrescarRejilla();
        });
    };
    // When a trip window is already open it only comes to the front: the requested trip is not
    // loaded and alAceptar is not attached. Otherwise the callback runs each time the trip opened
    // here is accepted.
    TfrmGrupaje::AbreViajeHook() = [](QWidget*, int ano, int codigo, std::function<void()> alAceptar) {
        if (QWidget* abierta = widgets::openWindow(QStringLiteral("frmViajes"))) {
            widgets::bringToFront(abierta);
            return;
        }
        if (TfrmViajes* w = AbreViaje(nullptr, ano, codigo))
            w->OnAceptado = [alAceptar](int, int, int) {
                if (alAceptar) alAceptar();
            };
    };
}

} // namespace trips
