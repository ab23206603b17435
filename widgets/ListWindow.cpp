/*
 * Lays out a toolbar above a grid and funnels the toolbar actions, double clicks and Enter into
 * run(), which checks permissions and records again before calling a virtual handler. The grid
 * exists only after setRecords(), so methods that need it return early or give an empty result
 * until then. The catalogue window fills those handlers: it opens one edit window over the shared
 * module, deletes through that module, and refreshes on the key the module reports as saved.
 * Layout follows the window's life, restored at first show and saved on an accepted close.
 */
#include "widgets/ListWindow.h"

#include <QAction>
#include <QCloseEvent>
#include <QDir>
#include <QKeyEvent>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "output/VelMultiprint.h"
#include "platform/Registry.h"
#include "widgets/EditWindow.h"
#include "widgets/GridView.h"
#include "widgets/GridViewsBand.h"
#include "widgets/GuardedAction.h"
#include "widgets/Permission.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/WindowRegistry.h"

namespace widgets {

ListWindow::ListWindow(QWidget* parent)
    : QWidget(parent), nuevo(new QAction(QStringLiteral("&Nuevo"), this)), modificar(new QAction(QStringLiteral("&Modificar"), this)),
      eliminar(new QAction(QStringLiteral("&Eliminar"), this)), refrescar(new QAction(QStringLiteral("&Refrescar"), this)),
      imprimir(new QAction(QStringLiteral("&Imprimir"), this)), exportar(new QAction(QStringLiteral("E&xportar"), this)),
      toolBar_(new QToolBar(this)), layouts_(std::make_unique<StoredGridLayouts>())
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar_);
    for (QAction* a : {nuevo, modificar, eliminar, refrescar, imprimir, exportar}) {
        toolBar_->addAction(a);
        connectGuarded(a, &QAction::triggered, this, [this, a] { run(a); });
    }
    // Names the permission catalogue's rules can refer to.
    nuevo->setObjectName(QStringLiteral("actNuevo"));
    modificar->setObjectName(QStringLiteral("actModificar"));
    eliminar->setObjectName(QStringLiteral("actEliminar"));
    refrescar->setObjectName(QStringLiteral("actRefrescar"));
    imprimir->setObjectName(QStringLiteral("actImprimirRejilla"));
    exportar->setObjectName(QStringLiteral("actExportar"));
    refrescar->setShortcut(QKeySequence(Qt::Key_F5));
    // The window holds the action as well as the toolbar, so F5 does not depend on the toolbar
    // being visible.
    addAction(refrescar);
}

ListWindow::~ListWindow() = default;

// The new action bypasses run() and updateActions() does not touch it, so enabling it by
// permission is left to the caller. Each call inserts just before the preview, so several
// printouts stand in the order they were added. The parameter `run` hides the method of the same
// name here.
QAction* ListWindow::addPrintout(const QString& caption, const std::function<void()>& run)
{
    imprimir->setText(QStringLiteral("&Rejilla"));
    auto* a = new QAction(caption, this);
    a->setObjectName(QStringLiteral("actListado"));
    toolBar_->insertAction(imprimir, a);
    connectGuarded(a, &QAction::triggered, this, run);
    return a;
}

GridView* ListWindow::createGrid()
{
    auto* g = new GridView;
    g->setObjectName(QStringLiteral("cxGrid"));
    return g;
}

void ListWindow::setRecords(db::RecordSet* records, const QStringList& keyFields)
{
    // The grid and its own connections are made once; a later call only gives the same grid other
    // keys and records.
    if (!grid_) {
        grid_ = createGrid();
        grid_->setParent(this);
        static_cast<QVBoxLayout*>(layout())->addWidget(grid_, 1);
        grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid_->installEventFilter(this);
        // Refreshing the actions first makes the choice between editing and consulting follow the
        // present permissions, not those of the last row change.
        connect(grid_, &QTableView::doubleClicked, this, [this] {
            updateActions();
            if (modificar->isEnabled()) run(modificar);
            else if (this->records() && !currentKey().isEmpty()) consultRecord(currentKey());
        });
        connect(grid_, &QTableView::clicked, this, [this](const QModelIndex& i) { setSearchColumn(i.column()); });
    }
    grid_->setKeyFields(keyFields);
    grid_->setRecords(records);
    // Connected after the records are set, because a Qt view gets a new selection model whenever a
    // model is set on it.
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &ListWindow::updateActions);
    connect(grid_->model(), &QAbstractItemModel::modelReset, this, &ListWindow::updateActions);
    if (grid_->shownRowCount() > 0) grid_->selectRow(0);
    // Called directly as well, since an empty grid selects no row and might give no signal.
    updateActions();
}

db::RecordSet* ListWindow::records() const { return grid_ ? grid_->records() : nullptr; }

QAbstractItemModel* ListWindow::model() const { return grid_ ? grid_->model() : nullptr; }

void ListWindow::setPermissions(const Permissions& p)
{
    permissions_ = p;
    updateActions();
}

// Editing and deleting need a focused row with a key; creating, printing and exporting need only
// their permission. Refresh is left alone and stays available.
void ListWindow::updateActions()
{
    const bool row = !currentKey().isEmpty();
    nuevo->setEnabled(allowed(permissions_.create));
    modificar->setEnabled(row && allowed(permissions_.edit));
    eliminar->setEnabled(row && allowed(permissions_.remove));
    imprimir->setEnabled(allowed(permissions_.print));
    exportar->setEnabled(allowed(permissions_.exportTo));
}

void ListWindow::run(QAction* a)
{
    // The permission is asked again: the user of the session may have changed.
    updateActions();
    // Double click and Enter call run() without going through the QAction, so this test is what
    // stops them when the action is disabled.
    if (!a->isEnabled() || !records()) return;
    if (a == nuevo) createRecord();
    else if (a == modificar) editRecord(currentKey());
    else if (a == eliminar) deleteRecord(currentKey());
    else if (a == refrescar) refresh();
    else if (a == imprimir) printList();
    else if (a == exportar) exportList();
}

// A single key field arrives as a plain value, a composite key as a list matched to the fields by
// position: fields {A, B} with values {1, 7} give {A: 1, B: 7}. An empty map means no usable row,
// and updateActions() relies on that.
QVariantMap ListWindow::currentKey() const
{
    if (!grid_ || !records()) return {};
    const QVariant key = grid_->focusedKey();
    if (key.isNull()) return {};
    const QStringList fields = grid_->keyFields();
    QVariantMap map;
    if (fields.size() == 1) {
        map.insert(fields.first(), key);
    } else {
        const QVariantList values = key.toList();
        for (int i = 0; i < fields.size() && i < values.size(); ++i) map.insert(fields[i], values[i]);
    }
    return map;
}

// The inverse of currentKey(). Values are gathered in the order of the grid's key fields, because
// the map sorts by name and would lose that order. A missing field gives false; extra entries are
// ignored.
bool ListWindow::focusKey(const QVariantMap& key)
{
    if (!grid_ || key.isEmpty()) return false;
    QVariantList values;
    for (const QString& f : grid_->keyFields()) {
        if (!key.contains(f)) return false;
        values.append(key.value(f));
    }
    if (values.isEmpty()) return false;
    return grid_->focusKey(values.size() == 1 ? values.first() : QVariant(values));
}

void ListWindow::refresh(const QVariantMap& key)
{
    if (!records()) return;
    grid_->refreshKeepingPlace();
    // Focusing comes after the re-read so that a row just added can be found; if the key is not
    // there, the place the grid kept stands.
    if (!key.isEmpty()) focusKey(key);
    updateActions();
}

void ListWindow::setSearchColumn(int column)
{
    if (grid_) grid_->setIncrementalSearchColumn(column);
}

int ListWindow::searchColumn() const { return grid_ ? grid_->incrementalSearchColumn() : -1; }

void ListWindow::restoreLayout()
{
    if (!grid_ || objectName().isEmpty()) return;
    layouts_->restore({grid_});
}

void ListWindow::saveLayout()
{
    // The same conditions as restoreLayout(), so a window that could not restore does not save
    // either.
    if (!grid_ || objectName().isEmpty()) return;
    layouts_->save();
}

GridViewsBand* ListWindow::enableViews(TContextoSesion* session)
{
    // A repeated call returns the existing band and ignores `session`; without a grid the result
    // is null.
    if (views_ || !grid_) return views_;
    views_ = new GridViewsBand(grid_, grid_->storageName(), session ? session : windowSession(), this);
    // Views are stored through the grid's storage, which the first restore gives it.
    views_->prepare = [this] {
        if (!layouts_->restored()) restoreLayout();
    };
    return views_;
}

void ListWindow::showEvent(QShowEvent* event)
{
    // A window can be shown many times; the flag keeps later shows from overwriting what the user
    // has since changed in the grid.
    if (!layouts_->restored()) restoreLayout();
    QWidget::showEvent(event);
}

void ListWindow::closeEvent(QCloseEvent* event)
{
    // An open record window vetoes the close before anything is saved.
    if (QWidget* w = recordWindow()) {
        bringToFront(w);
        event->ignore();
        return;
    }
    QWidget::closeEvent(event);
    // Saved only once the base class has accepted the event, so a refused close writes nothing.
    if (event->isAccepted()) saveLayout();
}

void ListWindow::printList()
{
    if (!grid_) return;
    try {
        TVelMultiprint printer;
        printer.OutputPrinter = outPrinterPreview;
        grid_->print(printer, windowTitle());
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("Ha ocurrido un problema imprimiendo la rejilla:\r\n") + TextoExcepcion(e));
    }
}

void ListWindow::exportList()
{
    if (!grid_) return;
    QString name = windowTitle();
    // Slashes would be read as folder separators in the proposed file name: "Ventas 1/2" becomes
    // "Ventas 1-2".
    name.replace(u'/', u'-').replace(u'\\', u'-');
    // The company's start folder for file dialogs, else the user's home.
    const TContextoSesion* session = windowSession();
    const QString folder = session && !session->Empresa().RDPRutaInicialGestor.isEmpty() ? session->Empresa().RDPRutaInicialGestor
                                                                                          : QDir::homePath();
    grid_->exportToExcel(folder, name.isEmpty() ? QStringLiteral("Rejilla") : name);
}

bool ListWindow::eventFilter(QObject* watched, QEvent* event)
{
    // Enter is consumed even when editing is not allowed, so the grid does not handle it as well.
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            run(modificar);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// The module is kept as a plain pointer and must outlive the window's use of it.
CatalogueListWindow::CatalogueListWindow(TDModCatalogo* module, const QString& editKind, EditFactory createEdit, QWidget* parent)
    : ListWindow(parent), module_(module), editKind_(editKind), createEdit_(std::move(createEdit))
{
    const DescripcionCatalogo& d = module->Descripcion();
    // Creates the grid, which the column hiding below needs. As this runs during construction, a
    // createGrid() override in a further subclass is not reached.
    setRecords(&module->Lista(), module->CamposClave());
    // The company (and year) of every row is the module's: the list does not show them.
    for (const QString& fijo : {d.campoEmpresa, d.campoAno})
        if (!fijo.isEmpty()) grid()->withholdColumn(fijo);
    connect(module, &TDModCatalogo::GuardadoClave, this, [this](const QVariantMap& clave) { refresh(clave); });
}

EditWindow* CatalogueListWindow::editWindow() const { return qobject_cast<EditWindow*>(openWindow(editKind_)); }

void CatalogueListWindow::createRecord()
{
    // Edit windows work on the same module as the list, so an open one is brought forward instead
    // of starting another record under it.
    if (EditWindow* w = editWindow()) { bringToFront(w); return; }
    EditWindow* w = createEdit_(*module_);
    w->setAttribute(Qt::WA_DeleteOnClose);
    module_->Nuevo();
    w->start();
    registerWindow(editKind_, w);
    showWindow(w);
}

void CatalogueListWindow::editRecord(const QVariantMap& key)
{
    if (EditWindow* w = editWindow()) { bringToFront(w); return; }
    if (key.isEmpty()) return;
    EditWindow* w = createEdit_(*module_);
    w->setAttribute(Qt::WA_DeleteOnClose);
    // On failure the window has been neither shown nor registered, so it is deleted by hand;
    // delete-on-close would not act on it. The list is then read again.
    if (!module_->Modificar(key)) {
        delete w;
        refresh();
        return;
    }
    w->start();
    registerWindow(editKind_, w);
    showWindow(w);
}

void CatalogueListWindow::deleteRecord(const QVariantMap& key)
{
    // Does nothing, without a message, while an edit window is using the module.
    if (key.isEmpty() || editWindow()) return;
    module_->Eliminar(key);
}

} // namespace widgets
