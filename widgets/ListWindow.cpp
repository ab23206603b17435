#include "widgets/ListWindow.h"

#include <QAction>
#include <QHeaderView>
#include <QKeyEvent>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/DModCatalogo.h"
#include "widgets/EditWindow.h"
#include "widgets/Permission.h"
#include "widgets/RecordSetModel.h"
#include "widgets/WindowRegistry.h"

namespace widgets {

ListWindow::ListWindow(QWidget* parent)
    : QWidget(parent), nuevo(new QAction(QStringLiteral("&Nuevo"), this)), modificar(new QAction(QStringLiteral("&Modificar"), this)),
      eliminar(new QAction(QStringLiteral("&Eliminar"), this)), refrescar(new QAction(QStringLiteral("&Refrescar"), this)),
      imprimir(new QAction(QStringLiteral("&Imprimir"), this)), exportar(new QAction(QStringLiteral("E&xportar"), this)),
      toolBar_(new QToolBar(this))
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(toolBar_);
    imprimir->setVisible(false);
    exportar->setVisible(false);
    for (QAction* a : {nuevo, modificar, eliminar, refrescar, imprimir, exportar}) {
        toolBar_->addAction(a);
        connect(a, &QAction::triggered, this, [this, a] { run(a); });
    }
    refrescar->setShortcut(QKeySequence(Qt::Key_F5));
    addAction(refrescar);
    lastKey_.start();
}

ListWindow::~ListWindow() = default;

QTableView* ListWindow::createGrid() { return new QTableView; }

void ListWindow::setRecords(db::RecordSet* records, const QStringList& keyFields)
{
    records_ = records;
    keyFields_ = keyFields;
    if (!grid_) {
        grid_ = createGrid();
        grid_->setParent(this);
        static_cast<QVBoxLayout*>(layout())->addWidget(grid_, 1);
        grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
        grid_->setSelectionMode(QAbstractItemView::SingleSelection);
        grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
        grid_->setSortingEnabled(true);
        grid_->installEventFilter(this);
        connect(grid_, &QTableView::doubleClicked, this, [this] { run(modificar); });
        connect(grid_, &QTableView::clicked, this, [this](const QModelIndex& i) { setSearchColumn(i.column()); });
    }
    delete model_;
    model_ = new RecordSetModel(records, this);
    grid_->setModel(model_);
    grid_->horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, &ListWindow::updateActions);
    connect(model_, &QAbstractItemModel::modelReset, this, &ListWindow::updateActions);
    if (records->rowCount() > 0) grid_->selectRow(0);
    updateActions();
}

void ListWindow::setPermissions(const Permissions& p)
{
    permissions_ = p;
    updateActions();
}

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
    if (!a->isEnabled() || !records_) return;
    if (a == nuevo) createRecord();
    else if (a == modificar) editRecord(currentKey());
    else if (a == eliminar) deleteRecord(currentKey());
    else if (a == refrescar) refresh();
    else if (a == imprimir) printList();
    else if (a == exportar) exportList();
}

QVariantMap ListWindow::currentKey() const
{
    if (!grid_ || !model_ || !records_) return {};
    const QModelIndex i = grid_->currentIndex();
    if (!i.isValid()) return {};
    const int row = model_->recordRow(i.row());
    QVariantMap key;
    for (const QString& f : keyFields_) key.insert(f, records_->valueAt(row, records_->fieldIndex(f)));
    return key;
}

bool ListWindow::focusKey(const QVariantMap& key)
{
    if (key.isEmpty() || !records_ || !records_->locate(key)) return false;
    const int view = model_->viewRow(records_->currentRow());
    if (view < 0) return false;
    grid_->setCurrentIndex(model_->index(view, qMax(0, grid_->currentIndex().column())));
    grid_->selectRow(view);
    grid_->scrollTo(model_->index(view, 0));
    return true;
}

void ListWindow::refresh(const QVariantMap& key)
{
    if (!records_) return;
    const QVariantMap keep = key.isEmpty() ? currentKey() : key;
    const int row = grid_->currentIndex().row();
    records_->refresh();
    const int column = grid_->horizontalHeader()->sortIndicatorSection();
    if (column >= 0 && column < model_->columnCount()) model_->sort(column, grid_->horizontalHeader()->sortIndicatorOrder());
    // A deleted row leaves the focus on its neighbour.
    if (!focusKey(keep) && model_->rowCount() > 0) grid_->selectRow(qBound(0, row, model_->rowCount() - 1));
    updateActions();
}

bool ListWindow::search(const QString& text)
{
    if (!model_ || text.isEmpty()) return false;
    if (model_->canFetchMore({})) records_->fetchAll();
    for (int r = 0; r < model_->rowCount(); ++r) {
        const QString cell = model_->data(model_->index(r, searchColumn_), Qt::DisplayRole).toString();
        if (cell.startsWith(text, Qt::CaseInsensitive)) {
            grid_->setCurrentIndex(model_->index(r, searchColumn_));
            grid_->selectRow(r);
            return true;
        }
    }
    return false;
}

bool ListWindow::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == grid_ && event->type() == QEvent::KeyPress) {
        auto* k = static_cast<QKeyEvent*>(event);
        if (k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) {
            run(modificar);
            return true;
        }
        const QString t = k->text();
        if (!t.isEmpty() && t.at(0).isPrint() && !(k->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
            if (lastKey_.restart() > 1000) typed_.clear();
            if (search(typed_ + t)) typed_ += t;
            return true;
        }
        if (k->key() == Qt::Key_Backspace && !typed_.isEmpty()) {
            typed_.chop(1);
            search(typed_);
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

CatalogueListWindow::CatalogueListWindow(TDModCatalogo* module, const QString& editKind, EditFactory createEdit, QWidget* parent)
    : ListWindow(parent), module_(module), editKind_(editKind), createEdit_(std::move(createEdit))
{
    QStringList key{module->Descripcion().campoCodigo};
    setRecords(&module->Lista(), key);
    connect(module, &TDModCatalogo::Guardado, this, [this](const QVariant& codigo) {
        refresh({{module_->Descripcion().campoCodigo, codigo}});
    });
}

EditWindow* CatalogueListWindow::editWindow() const { return qobject_cast<EditWindow*>(openWindow(editKind_)); }

void CatalogueListWindow::createRecord()
{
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
    if (!module_->Modificar(key.value(module_->Descripcion().campoCodigo))) {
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
    if (key.isEmpty() || editWindow()) return;
    module_->Eliminar(key.value(module_->Descripcion().campoCodigo));
}

} // namespace widgets
