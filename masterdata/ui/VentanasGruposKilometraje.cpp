/*
 * Two pairs of windows, one for customer groups and one for distances: a list window that owns its
 * data module and an edit window that works on that same module. The group list leaves creating
 * and editing to the catalogue base class and replaces only deletion. The distance list drives its
 * module itself, which must have a record in edit before the edit window starts on it. A saved
 * record comes back to the list through the module's Guardado signal, on which the group list
 * tells its caller and the distance list reloads.
 */
#include "masterdata/ui/VentanasGruposKilometraje.h"

#include <QAction>
#include <QCloseEvent>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>

#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "masterdata/ClientesGrupos.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"

namespace masterdata {

// ---- customer groups ----

TfrmClienteGrupo::TfrmClienteGrupo(TDModCatalogo& modulo, QWidget* parent) : widgets::EditWindow(parent)
{
    setObjectName(QStringLiteral("frmClienteGrupo"));
    setWindowTitle(QStringLiteral("Grupo de cliente"));
    setModule(&modulo);
    codigo = addText(QStringLiteral("Código:"), QStringLiteral("CODIGO"));
    codigo->setReadOnly(true);
    nombre = addText(QStringLiteral("Nombre:"), QStringLiteral("NOMBRE"), 255);
    auto* notas = new QPlainTextEdit(this);
    notas->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    form()->addRow(QStringLiteral("Observaciones:"), notas);
    fields().bind(notas, QStringLiteral("DESCRIPCION"));
    unsavedQuestion = QStringLiteral("Si cancela perderá los cambios que hayan sido realizados en este grupo.\r\n"
                                     "¿Esta seguro de que desea cancelar?");
    unsavedDefaultButton = 1;
    setFixedSize(420, 260);
}

// The module is made here, before any base class or member exists, and handed to the private
// constructor. That gives the base class a pointer to a finished module.
TfrmClientesGruposPrincipal::TfrmClientesGruposPrincipal(TContextoSesion& sesion, std::function<void()> alGuardar, QWidget* parent)
    : TfrmClientesGruposPrincipal(sesion, std::make_unique<TDModCatalogo>(sesion.Conexion(), sesion.EmpresaCodigo(), DescripcionClientesGrupos()),
                                  std::move(alGuardar), parent)
{
}

// The base class is built before the members, so it takes its pointer from the parameter; only
// then does the move give ownership to modulo_. Passing modulo_.get() to the base would read a
// member not yet built.
TfrmClientesGruposPrincipal::TfrmClientesGruposPrincipal(TContextoSesion&, std::unique_ptr<TDModCatalogo> modulo,
                                                         std::function<void()> alGuardar, QWidget* parent)
    : widgets::CatalogueListWindow(modulo.get(), QStringLiteral("frmClienteGrupo"),
                                   [](TDModCatalogo& m) { return new TfrmClienteGrupo(m); }, parent),
      modulo_(std::move(modulo)), alGuardar_(std::move(alGuardar))
{
    setObjectName(QStringLiteral("frmClientesGruposPrincipal"));
    setWindowTitle(QStringLiteral("Grupos de cliente"));
    grid()->setColumnHidden(grid()->columnOf(QStringLiteral("DESCRIPCION")), true);
    grid()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    imprimir->setVisible(false);
    exportar->setVisible(false);
    // With this window as the context object, Qt drops the connection when the window goes.
    // alGuardar_ is optional, and calling an empty std::function throws, hence the test.
    connect(modulo_.get(), &TDModCatalogo::Guardado, this, [this] {
        if (alGuardar_) alGuardar_();
    });
}

TfrmClientesGruposPrincipal::~TfrmClientesGruposPrincipal() = default;

// While a group is open in its edit window nothing is deleted, because that window works on the
// same module; it is brought to the front instead.
void TfrmClientesGruposPrincipal::deleteRecord(const QVariantMap& key)
{
    if (editWindow()) {
        widgets::bringToFront(editWindow());
        return;
    }
    // The row shown afterwards: the next one, else the previous one, else none.
    QVariantMap despues;
    // The neighbour's code is read before the deletion, while the rows are still in place. With 5
    // rows, deleting row 1 picks row 2, and deleting row 4 picks row 3 because 5 is past the end.
    // With a single row, or no current one, `despues` stays empty.
    const int fila = grid()->currentIndex().row();
    const int filas = grid()->shownRowCount();
    if (fila >= 0 && filas > 1) {
        const int otra = fila + 1 < filas ? fila + 1 : fila - 1;
        despues.insert(QStringLiteral("CODIGO"), grid()->cellValue(otra, QStringLiteral("CODIGO")));
    }
    // A false result ends the method with no callback and no reload, so the list stays as it was.
    if (!EliminaClienteGrupo(*modulo_, key.value(QStringLiteral("CODIGO"), 0))) return;
    // The caller's look-up is brought up to date before the list itself is reloaded at the
    // neighbour chosen above.
    if (alGuardar_) alGuardar_();
    refresh(despues);
}

// `alGuardar` is moved in only when a new window is made; a window already open keeps the callback
// it was created with.
TfrmClientesGruposPrincipal* AbreClientesGrupos(TContextoSesion& sesion, std::function<void()> alGuardar)
{
    return widgets::openOnce<TfrmClientesGruposPrincipal>(QStringLiteral("frmClientesGruposPrincipal"), [&] {
        auto* w = new TfrmClientesGruposPrincipal(sesion, std::move(alGuardar));
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

// ---- distances ----

TfrmKilometraje::TfrmKilometraje(TdmKilometraje& modulo, bool origenFijo, QWidget* parent)
    : widgets::EditWindow(parent), modulo_(&modulo)
{
    setObjectName(QStringLiteral("frmKilometraje"));
    setWindowTitle(QStringLiteral("Kilometraje"));
    // The fields are bound to the module's one record in edit, not to the list, so typing here
    // leaves the rows of the list alone until the module saves.
    setRecords(&modulo.Registro());
    origen = addText(QStringLiteral("Origen:"), QStringLiteral("ORIGEN"), 250);
    origenUnlocode = addText(QStringLiteral("UN/LOCODE:"), QStringLiteral("ORIGENUNLOCODE"), 5);
    destino = addText(QStringLiteral("Destino:"), QStringLiteral("DESTINO"), 250);
    destinoUnlocode = addText(QStringLiteral("UN/LOCODE:"), QStringLiteral("DESTINOUNLOCODE"), 5);
    // Built by hand instead of with addText because the box shares its row with the "Km." label.
    distancia = new QLineEdit(this);
    auto* fila = new QHBoxLayout;
    fila->addWidget(distancia, 1);
    fila->addWidget(new QLabel(QStringLiteral("Km."), this));
    form()->addRow(QStringLiteral("Distancia:"), fila);
    fields().bindMoney(distancia, QStringLiteral("KM"), 2);
    // Only the rows are hidden. Both origin boxes still exist and stay bound, so the record keeps
    // its origin fields while the user fills in the destination and the distance.
    if (origenFijo) {
        form()->setRowVisible(origen, false);
        form()->setRowVisible(origenUnlocode, false);
    }
}

void TfrmKilometraje::saveRecord() { modulo_->GuardarKilometraje(); }

// Picks one message by kind of error: a repeated origin and destination first, then a validation
// error, then anything else. It returns true in each case, since the user has been told by then.
bool TfrmKilometraje::handleSaveError(const db::Error& e)
{
    // The module has rolled back; the entry stays for another try.
    if (e.isUniqueViolation()) MensajeAviso(QStringLiteral("Ya tiene un registro de kilometraje para los mismos origen y destino."), true);
    else if (e.isValidation()) MensajeAviso(QStringLiteral("Error de validación:\r\n") + TextoErrorBaseDatos(e), true);
    else MensajeAviso(QStringLiteral("Ha ocurrido un error guardando el kilometraje.\r\n\r\n") + TextoErrorBaseDatos(e), true);
    return true;
}

void TfrmKilometraje::cancelRecord() { modulo_->Cancelar(); }

TfrmKilometrajePrincipal::TfrmKilometrajePrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), sesion_(&sesion),
      modulo_(std::make_unique<TdmKilometraje>(sesion.Conexion(), sesion.Empresa().EmpresaPoblacionOrigenFijo))
{
    setObjectName(QStringLiteral("frmKilometrajePrincipal"));
    setWindowTitle(QStringLiteral("Kilometraje"));
    const QString fijo = sesion.Empresa().EmpresaPoblacionOrigenFijo;
    // The list is narrowed only when the setting is 2 and a fixed origin exists. The edit window
    // is less strict: it hides the origin whenever a fixed one is set. With a fixed origin and the
    // setting at 1, the list opens with no origin filter but the edit window still hides the
    // origin.
    const bool soloFijo = sesion.Empresa().EmpresaCALCULOKILOMETROS == 2 && !fijo.isEmpty();
    modulo_->AbreLista(soloFijo ? fijo : QString());
    // Origin and destination together are the key of a row; editRecord, deleteRecord and the
    // refresh after a save all use this pair. The list has to be opened before this, as the column
    // look-ups below need its fields.
    setRecords(&modulo_->Lista(), {QStringLiteral("ORIGEN"), QStringLiteral("DESTINO")});
    if (soloFijo) {
        grid()->withholdColumn(QStringLiteral("ORIGEN"));
        grid()->withholdColumn(QStringLiteral("ORIGENUNLOCODE"));
    } else {
        grid()->setColumnHidden(grid()->columnOf(QStringLiteral("ORIGENUNLOCODE")), true);
    }
    grid()->setColumnHidden(grid()->columnOf(QStringLiteral("DESTINOUNLOCODE")), true);
    refrescar->setVisible(false);
    imprimir->setVisible(false);
    // The pair that arrives becomes the key passed to the reload. Two empty texts mean there is no
    // row to return to, so the list reloads with an empty key.
    connect(modulo_.get(), &TdmKilometraje::Guardado, this, [this](const QString& o, const QString& d) {
        refresh(o.isEmpty() && d.isEmpty() ? QVariantMap() : QVariantMap{{QStringLiteral("ORIGEN"), o}, {QStringLiteral("DESTINO"), d}});
    });
}

// The deletion happens in the destructor's body, while modulo_ is still alive; members are
// destroyed only after the body ends.
TfrmKilometrajePrincipal::~TfrmKilometrajePrincipal()
{
    // The edit window works on this window's module: it never outlives it.
    if (TfrmKilometraje* w = EditWindow()) delete w;
}

// The window is looked up by its registered name each time instead of being kept in a pointer,
// which would dangle once the window deletes itself on closing. The cast also gives null for a
// window of another class.
TfrmKilometraje* TfrmKilometrajePrincipal::EditWindow() const
{
    return qobject_cast<TfrmKilometraje*>(widgets::openWindow(QStringLiteral("frmKilometraje")));
}

// One edit window serves both new and existing records, because the module holds a single record
// in edit. A second request only brings the open window forward.
void TfrmKilometrajePrincipal::createRecord()
{
    if (TfrmKilometraje* w = EditWindow()) {
        widgets::bringToFront(w);
        return;
    }
    auto* w = new TfrmKilometraje(*modulo_, !sesion_->Empresa().EmpresaPoblacionOrigenFijo.isEmpty());
    w->setAttribute(Qt::WA_DeleteOnClose);
    // The new record is begun before start(), so that the window starts on it and not on what the
    // module held before.
    modulo_->Nuevo();
    w->start();
    widgets::registerWindow(QStringLiteral("frmKilometraje"), w);
    widgets::showWindow(w);
}

void TfrmKilometrajePrincipal::editRecord(const QVariantMap& key)
{
    if (TfrmKilometraje* w = EditWindow()) {
        widgets::bringToFront(w);
        return;
    }
    if (key.isEmpty()) return;
    // Here the module is asked first and the window made only if it agrees. On false the row shown
    // can no longer be relied on, so the list is reloaded and no window opens.
    if (!modulo_->Modificar(key.value(QStringLiteral("ORIGEN")).toString(), key.value(QStringLiteral("DESTINO")).toString())) {
        refresh();
        return;
    }
    auto* w = new TfrmKilometraje(*modulo_, !sesion_->Empresa().EmpresaPoblacionOrigenFijo.isEmpty());
    w->setAttribute(Qt::WA_DeleteOnClose);
    w->start();
    widgets::registerWindow(QStringLiteral("frmKilometraje"), w);
    widgets::showWindow(w);
}

// Refuses to delete while the edit window is open, since both would use the same module, and does
// nothing for an empty key.
void TfrmKilometrajePrincipal::deleteRecord(const QVariantMap& key)
{
    if (TfrmKilometraje* w = EditWindow()) {
        widgets::bringToFront(w);
        return;
    }
    if (key.isEmpty()) return;
    modulo_->Eliminar(key.value(QStringLiteral("ORIGEN")).toString(), key.value(QStringLiteral("DESTINO")).toString());
}

// The edit window is closed first and may refuse, in which case close() returns false and the list
// stays open too. Otherwise the list would go and take the module away from an entry still being
// edited.
void TfrmKilometrajePrincipal::closeEvent(QCloseEvent* event)
{
    if (TfrmKilometraje* w = EditWindow()) {
        if (!w->close()) {
            event->ignore();
            return;
        }
    }
    widgets::ListWindow::closeEvent(event);
}

TfrmKilometrajePrincipal* AbreKilometrajes(TContextoSesion& sesion)
{
    return widgets::openOnce<TfrmKilometrajePrincipal>(QStringLiteral("frmKilometrajePrincipal"), [&] {
        auto* w = new TfrmKilometrajePrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

} // namespace masterdata
