/*
 * Shows the agenda's tasks in a filtered list and edits one task at a time in its own window. Both
 * windows work through a `TDMAgenda`: the list shares its own with the task windows it opens,
 * while `AbreTarea` makes one that the window owns. A task window is constructed first and then
 * given its record by `Nuevo` or `Modifica`, which load the editors and show it; if `Modifica`
 * fails, the caller deletes the window. Each save from a window the list opened runs `Filtra`,
 * which reads the list again and keeps the current row.
 */
#include "masterdata/ui/VentanasAgenda.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTimeEdit>
#include <QToolBar>

#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "masterdata/ui/AyudasFichas.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace masterdata {

using namespace fichas;

namespace {

// Serves as object name and as key in the window registry; looking it up before opening is what
// keeps a second task window from appearing.
const QString kTarea = QStringLiteral("frmTarea");
const QString kLista = QStringLiteral("frmAgendaPrincipal");

// Rows coloured by their date: white ahead, yellow tomorrow, red today or earlier.
class ColorFilaTarea : public QStyledItemDelegate {
public:
    // The grid is also the delegate's parent and so deletes it; `setItemDelegate` takes no
    // ownership.
    ColorFilaTarea(widgets::GridView* grid, db::RecordSet* lista) : QStyledItemDelegate(grid), grid_(grid), lista_(lista) {}

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The row on screen need not be the record's row, so it is translated first. Rows that map
        // to no record keep the default look.
        const int fila = grid_->recordRowAt(index.row());
        if (fila < 0 || fila >= lista_->rowCount()) return;
        const QDate fecha = lista_->valueAt(fila, lista_->fieldIndex(QStringLiteral("FECHA"))).toDate();
        // The colour depends on today's date at painting time, so a list left open past midnight
        // changes colour as it is repainted.
        switch (EstiloTarea(fecha, reloj::hoy())) {
        case EstiloAgenda::NoVencido: option->backgroundBrush = QColor(Qt::white); break;
        case EstiloAgenda::FaltaUnDia: option->backgroundBrush = QColor(Qt::yellow); break;
        case EstiloAgenda::Vencido: option->backgroundBrush = QColor(Qt::red); break;
        }
    }

private:
    widgets::GridView* grid_;
    db::RecordSet* lista_;
};

} // namespace

// Builds the form and binds its editors to the agenda's task, but loads nothing: the record comes
// with `Nuevo` or `Modifica`. `transaccion` is only kept here and passed on to them.
TfrmTarea::TfrmTarea(TContextoSesion& sesion, TDMAgenda& agenda, db::Transaction* transaccion, QWidget* parent)
    : widgets::EditWindow(parent), sesion_(&sesion), agenda_(&agenda), transaccion_(transaccion)
{
    setObjectName(kTarea);
    setWindowTitle(QStringLiteral("Tarea"));
    setAttribute(Qt::WA_DeleteOnClose);
    // Opened before the drop-downs below, which are filled from the agenda's types, vehicles and
    // permissions.
    agenda.AbreListas();
    setRecords(&agenda.Tarea());
    addDate(QStringLiteral("Fecha:"), QStringLiteral("FECHA"));
    auto* hora = new QTimeEdit(this);
    hora->setDisplayFormat(QStringLiteral("HH:mm"));
    form()->addRow(QStringLiteral("Hora:"), hora);
    fields().bind(hora, QStringLiteral("HORA"));
    tipo = addChoice(QStringLiteral("Tipo de tarea:"), QStringLiteral("TIPO"), agenda.Tipos(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    enlazado = new QComboBox(this);
    // The blank first entry means no link: its data reads as an empty string, for which
    // `aplicaEnlace` shows the empty page.
    enlazado->addItem(QString(), QVariant());
    // The second text of each pair is the value stored in TIPOELEMENTO and compared in
    // `aplicaEnlace`, so both places must change together. The visible one is decoded as UTF-8 for
    // the accent in "Vehículo".
    for (const auto& [texto, valor] : {std::pair{"Cliente", "CLIENTE"}, std::pair{"Conductor", "CONDUCTOR"},
                                       std::pair{"Transportista", "TRANSPORTISTA"}, std::pair{"Vehículo", "VEHICULO"}})
        enlazado->addItem(QString::fromUtf8(texto), QString::fromLatin1(valor));
    form()->addRow(QStringLiteral("Enlazado:"), enlazado);
    fields().bind(enlazado, QStringLiteral("TIPOELEMENTO"));
    elemento_ = new QStackedWidget(this);
    const QVariantMap empresa{{QStringLiteral("EMPRESA"), sesion.EmpresaCodigo()}};
    abreConsulta(clientes_, sesion.Conexion(),
                 QStringLiteral("SELECT CODIGO, NOMBRE FROM CLIENTES WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"), empresa);
    // Joining with a null gives null in SQL, so each part is coalesced, and TRIM drops the spaces
    // left at the ends: 'Ana', 'Ruiz' and null give 'Ana Ruiz'. ORDER BY 2 sorts by this built
    // name.
    abreConsulta(conductores_, sesion.Conexion(),
                 QStringLiteral("SELECT CODIGO, TRIM(COALESCE(NOMBRE, '') || ' ' || COALESCE(APELLIDO1, '') || ' ' || "
                                "COALESCE(APELLIDO2, '')) AS NOMBRE FROM CONDUCTORES WHERE EMPRESA = :EMPRESA ORDER BY 2"),
                 empresa);
    abreConsulta(transportistas_, sesion.Conexion(),
                 QStringLiteral("SELECT CODIGO, NOMBRE FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"), empresa);
    // A single editor serves customers, drivers and carriers, all stored in CODIGOELEMENTO;
    // `aplicaEnlace` changes the list behind it. Vehicles have a drop-down and a column of their
    // own, CODIGOVEHICULO.
    elemento = new widgets::TVelEditComboButton(this);
    elemento->setObjectName(QStringLiteral("vecElemento"));
    elemento->SetIncrementalSearch(true);
    widgets::bindLookup(fields(), &agenda.Tarea(), elemento, QStringLiteral("CODIGOELEMENTO"));
    auto* codigo = elemento;
    auto* vehiculo = new QComboBox(this);
    llena(vehiculo, agenda.Vehiculos(), QStringLiteral("CODIGO"), QStringLiteral("MATRICULA"));
    fields().bind(vehiculo, QStringLiteral("CODIGOVEHICULO"));
    // The order of these pages is fixed by the indexes in `aplicaEnlace`: 0 blank, 1 the lookup, 2
    // the vehicle.
    elemento_->addWidget(new QWidget(this));
    elemento_->addWidget(codigo);
    elemento_->addWidget(vehiculo);
    form()->addRow(QString(), elemento_);
    connect(enlazado, &QComboBox::currentIndexChanged, this, &TfrmTarea::aplicaEnlace);
    addText(QStringLiteral("Asunto:"), QStringLiteral("ASUNTO"), 250);
    auto* descripcion = new QPlainTextEdit(this);
    form()->addRow(QStringLiteral("Descripción:"), descripcion);
    fields().bind(descripcion, QStringLiteral("ASUNTOAMPLIADO"));
    auto* aviso = new QHBoxLayout;
    auto* avisar = new QCheckBox(QStringLiteral("Avisar"), this);
    fields().bind(avisar, QStringLiteral("AVISAR"), 1, 0);
    auto* avisoFecha = fecha(this);
    fields().bind(avisoFecha, QStringLiteral("AVISOFECHA"));
    auto* avisoHora = new QTimeEdit(this);
    avisoHora->setDisplayFormat(QStringLiteral("HH:mm"));
    fields().bind(avisoHora, QStringLiteral("AVISOHORA"));
    aviso->addWidget(avisar);
    aviso->addWidget(avisoFecha);
    aviso->addWidget(avisoHora);
    form()->addRow(QStringLiteral("Aviso:"), aviso);
    auto* compartir = new QComboBox(this);
    llena(compartir, agenda.Permisos(), QStringLiteral("PERMISSION"), QStringLiteral("PERMISSION"));
    form()->addRow(QStringLiteral("Compartir:"), compartir);
    fields().bind(compartir, QStringLiteral("PERMISOCOMPARTIR"));
    fields().clearOnDelete(compartir);
    // Under security: whose task it is and who made it for the agenda's administrators, the
    // private flag for the other users.
    if (sesion.ModoSeguridad != TModoSeguridad::msAbierto) {
        // An administrator gets `usuario` and `creador`, another user gets `privada`, and an open
        // session gets none of them, so code using these must test the pointer as
        // `muestraUsuarios` does.
        if (sesion.Puede(QStringLiteral("AgendaAdmin"))) {
            abreConsulta(usuarios_, sesion.Conexion(),
                         QStringLiteral("SELECT USERID, FULLNAME FROM SEGURIDADUSERS WHERE ENABLED = 1 ORDER BY FULLNAME"));
            usuario = Formulario(fields(), this).lista(form(), QStringLiteral("Usuario:"), QStringLiteral("USUARIO"), usuarios_,
                                                       QStringLiteral("USERID"), QStringLiteral("FULLNAME"));
            fields().clearOnDelete(usuario);
            creador = new QLabel(this);
            creador->setObjectName(QStringLiteral("lblCreador"));
            form()->addRow(QStringLiteral("Creada por:"), creador);
        } else {
            privada = new QCheckBox(QStringLiteral("Tarea privada"), this);
            privada->setObjectName(QStringLiteral("chkPrivada"));
            form()->addRow(QString(), privada);
            // `clicked` fires for the user's clicks but not for `setChecked`, so showing the flag
            // in `muestraUsuarios` does not write it back to the agenda.
            connect(privada, &QCheckBox::clicked, this, [this](bool marcada) { agenda_->EstableceTareaPrivada(marcada); });
        }
    }
    addCheck(QStringLiteral("Terminado"), QStringLiteral("TERMINADO"));
    // The editors are loaded again after a save to show what the agenda stored. Passing `this` as
    // context ends the connection with the window, which matters when the agenda belongs to the
    // list and outlives it.
    connect(&agenda, &TDMAgenda::Guardado, this, [this](int) {
        fields().load();
        muestraUsuarios();
    });
}

// Fits the linked element's editor to the kind chosen. For "CONDUCTOR" the lookup gets
// `conductores_` and page 1 shows. An empty kind or "VEHICULO" falls through to the carriers'
// list, without effect on screen because page 0 or 2 covers the lookup.
void TfrmTarea::aplicaEnlace()
{
    const QString k = enlazado->currentData().toString();
    db::RecordSet* lista = k == QLatin1String("CLIENTE")     ? &clientes_
                           : k == QLatin1String("CONDUCTOR") ? &conductores_
                                                             : &transportistas_;
    elemento->SetLookup(lista, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    elemento_->setCurrentIndex(k.isEmpty() ? 0 : k == QLatin1String("VEHICULO") ? 2 : 1);
}

// Fills what is not bound to a field and so is not covered by `fields().load()`; it has to be
// called after each load.
void TfrmTarea::muestraUsuarios()
{
    const db::RecordSet& t = agenda_->Tarea();
    if (creador) creador->setText(NombreUsuario(sesion_->Conexion(), t.value(QStringLiteral("USUARIOCREADOR"))));
    if (privada) privada->setChecked(agenda_->EsTareaPrivada());
}

bool TfrmTarea::muestra()
{
    fields().load();
    muestraUsuarios();
    // Called explicitly because loading a task without a link leaves the drop-down at its first
    // entry, and with no index change the signal would not fire.
    aplicaEnlace();
    start();
    widgets::registerWindow(kTarea, this);
    widgets::showWindow(this);
    return true;
}

// Starts a task, linked to a vehicle when the code is above 0. The link is written to the record
// before `muestra`, so the load brings it to the editors: code 12 opens with "Vehículo" chosen and
// the vehicle page showing.
bool TfrmTarea::Nuevo(int codigoVehiculo)
{
    agenda_->Nuevo(transaccion_);
    if (codigoVehiculo > 0) {
        agenda_->Tarea().setValue(QStringLiteral("TIPOELEMENTO"), QStringLiteral("VEHICULO"));
        agenda_->Tarea().setValue(QStringLiteral("CODIGOVEHICULO"), codigoVehiculo);
    }
    return muestra();
}

// On false nothing has been shown or registered, and the window is still the caller's to delete.
bool TfrmTarea::Modifica(int codigo)
{
    if (!agenda_->Modifica(codigo, transaccion_)) return false;
    return muestra();
}

void TfrmTarea::saveRecord()
{
    // The lookups are brought up to date first, so that `Acepta` saves the element the user sees
    // chosen.
    widgets::updateLookups(this);
    agenda_->Acepta();
}

void TfrmTarea::cancelRecord() { agenda_->Cancela(); }

// A task code above 0 wins over the vehicle code, which only counts for a new task. Null means no
// new window: either one was already open and was brought to the front, or the task could not be
// opened.
TfrmTarea* AbreTarea(TContextoSesion& sesion, db::Transaction* transaccion, int codigoVehiculo, int codigoTarea)
{
    if (QWidget* w = widgets::openWindow(kTarea)) {
        widgets::bringToFront(w);
        return nullptr;
    }
    auto* agenda = new TDMAgenda(sesion);
    auto* w = new TfrmTarea(sesion, *agenda, transaccion);
    // The window needs the agenda in its constructor, so the agenda is made first and handed over
    // afterwards; from here it is destroyed with the window.
    agenda->setParent(w);
    const bool abierta = codigoTarea > 0 ? w->Modifica(codigoTarea) : w->Nuevo(codigoVehiculo);
    if (!abierta) {
        // Deletion on close does not help a window that was never shown, so it is deleted here,
        // and its agenda with it.
        delete w;
        return nullptr;
    }
    return w;
}

// ---- list ----

TfrmAgendaPrincipal::TfrmAgendaPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), sesion_(&sesion), agenda_(std::make_unique<TDMAgenda>(sesion))
{
    setObjectName(kLista);
    setWindowTitle(QStringLiteral("Agenda y tareas"));
    const TAjustesEmpresa& e = sesion.Empresa();
    mostrar = new QComboBox(this);
    mostrar->addItems({QStringLiteral("Pendientes"), QStringLiteral("Pendientes y futuras"), QStringLiteral("Futuras"),
                       QStringLiteral("Terminadas"), QStringLiteral("Todas")});
    // Keeps a stored setting within the five entries: 7 selects "Todas" and -1 selects
    // "Pendientes". The index is cast straight to `TFiltroAgenda`, so the entries must stay in the
    // order of that enumeration.
    mostrar->setCurrentIndex(qBound(0, e.UsuarioAgendaFiltro, 4));
    const QDate hoy = reloj::hoy();
    // The range runs from days back to days ahead of today: on 10 March, settings of 7 and 5 give
    // 3 to 15 March.
    desde = new widgets::DateBox(hoy.addDays(-e.UsuarioAgendaDiasDesde), this);
    hasta = new widgets::DateBox(hoy.addDays(e.UsuarioAgendaDiasHasta), this);
    for (QDateEdit* d : {desde, hasta}) d->setCalendarPopup(true);
    toolBar()->addWidget(new QLabel(QStringLiteral(" Mostrar citas "), this));
    toolBar()->addWidget(mostrar);
    toolBar()->addWidget(new QLabel(QStringLiteral(" desde "), this));
    toolBar()->addWidget(desde);
    toolBar()->addWidget(new QLabel(QStringLiteral(" hasta "), this));
    toolBar()->addWidget(hasta);
    copiar = toolBar()->addAction(QStringLiteral("&Copiar"));
    // The first filtering is done directly, before the signals are connected below, so that
    // setting the initial values does not trigger `Filtra`.
    agenda_->FiltrarAgenda(desde->date(), hasta->date(), static_cast<TFiltroAgenda>(mostrar->currentIndex()));
    setRecords(&agenda_->Lista(), {QStringLiteral("CODIGO")});
    ocultaSalvo(grid(), {QStringLiteral("FECHA"), QStringLiteral("HORA"), QStringLiteral("TIPONOMBRE"), QStringLiteral("ASUNTO"),
                         QStringLiteral("AVISAR"), QStringLiteral("AVISOFECHA"), QStringLiteral("AVISOHORA"), QStringLiteral("TERMINADO"),
                         QStringLiteral("USUARIONOMBRE"), QStringLiteral("CREADORNOMBRE")});
    grid()->verticalHeader()->setDefaultSectionSize(grid()->fontMetrics().height() + 8);
    grid()->takeDefaultLayout();
    grid()->setItemDelegate(new ColorFilaTarea(grid(), &agenda_->Lista()));
    connect(mostrar, &QComboBox::currentIndexChanged, this, &TfrmAgendaPrincipal::Filtra);
    connect(desde, &QDateEdit::dateChanged, this, &TfrmAgendaPrincipal::Filtra);
    connect(hasta, &QDateEdit::dateChanged, this, &TfrmAgendaPrincipal::Filtra);
    connect(copiar, &QAction::triggered, this, [this] {
        const QVariantMap clave = currentKey();
        if (widgets::openWindow(kTarea) || clave.isEmpty()) return;
        const int nueva = agenda_->CopiarTarea(sesion_->EmpresaCodigo(), clave.value(QStringLiteral("CODIGO")).toInt());
        // The copy is opened for editing straight away; a result of 0 or less opens nothing. The
        // list is filtered again only when that window saves.
        if (nueva > 0) editRecord({{QStringLiteral("CODIGO"), nueva}});
    });
}

void TfrmAgendaPrincipal::Filtra()
{
    // The key is taken before filtering, which reads the rows again and would lose the current
    // one; `refresh` gets it back afterwards.
    const QVariantMap clave = currentKey();
    agenda_->FiltrarAgenda(desde->date(), hasta->date(), static_cast<TFiltroAgenda>(mostrar->currentIndex()));
    refresh(clave);
}

void TfrmAgendaPrincipal::createRecord()
{
    if (widgets::openWindow(kTarea)) return;
    // The window edits through the list's own `agenda_`, which holds one task at a time; this is
    // why the list's actions do nothing while a task window is open.
    auto* w = new TfrmTarea(*sesion_, *agenda_);
    connect(w, &widgets::EditWindow::saved, this, [this] { Filtra(); });
    w->Nuevo();
}

void TfrmAgendaPrincipal::editRecord(const QVariantMap& key)
{
    if (widgets::openWindow(kTarea) || key.isEmpty()) return;
    auto* w = new TfrmTarea(*sesion_, *agenda_);
    // Connected before `Modifica` shows the window, so no save can be missed.
    connect(w, &widgets::EditWindow::saved, this, [this] { Filtra(); });
    if (!w->Modifica(key.value(QStringLiteral("CODIGO")).toInt())) delete w;
}

void TfrmAgendaPrincipal::deleteRecord(const QVariantMap& key)
{
    // Deleting is also refused while a task window is open, since that window may be editing
    // through the same agenda.
    if (widgets::openWindow(kTarea) || key.isEmpty()) return;
    if (!MensajePregunta(QStringLiteral("¿Está seguro de que desea eliminar esta tarea?"), 2, true)) return;
    agenda_->Elimina(key.value(QStringLiteral("CODIGO")).toInt());
    Filtra();
}

TfrmAgendaPrincipal* AbreAgenda(TContextoSesion& sesion)
{
    return widgets::openOnce<TfrmAgendaPrincipal>(kLista, [&] {
        auto* w = new TfrmAgendaPrincipal(sesion);
        // Closing the list frees it together with its agenda, and the next opening starts again
        // from the session's filter settings.
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

void InstalaVentanasAgenda()
{
    widgets::registerOpener(kLista, []() -> QWidget* {
        // The main module is looked up when the opener runs, not when it is registered, so this
        // may be installed before the module exists; without one, no window opens.
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreAgenda(dm->Contexto()) : nullptr;
    });
}

} // namespace masterdata
