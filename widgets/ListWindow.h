#pragma once
// The base of list windows: the list grid (widgets::GridView) over a record set with New, Edit,
// Delete, Refresh, Print and Export, double click to edit, the focused row kept by key across
// refreshes, the grid's incremental search by the clicked column, the user's grid layout
// restored on opening and saved on closing, and actions the user's permissions allow.
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <functional>
#include <memory>

#include "db/RecordSet.h"
#include "widgets/GridView.h"

class QAbstractItemModel;
class QAction;
class QToolBar;
class TContextoSesion;
class TDModCatalogo;

namespace widgets {

class EditWindow;
class GridViewsBand;
class StoredGridLayouts;

class ListWindow : public QWidget {
    Q_OBJECT
public:
    explicit ListWindow(QWidget* parent = nullptr);
    ~ListWindow() override;

    // The records shown; keyFields identify a row. Creates the grid on first call.
    void setRecords(db::RecordSet* records, const QStringList& keyFields);
    db::RecordSet* records() const;
    GridView* grid() const { return grid_; }
    // The rows as the grid shows them (the grid's model).
    QAbstractItemModel* model() const;
    QToolBar* toolBar() const { return toolBar_; }

    QAction* const nuevo;
    QAction* const modificar;
    QAction* const eliminar;
    QAction* const refrescar;
    QAction* const imprimir;   // preview of the grid's rows
    QAction* const exportar;   // the grid's rows to .xlsx

    // The window's own printout (a listing dialog, the documents of the selected rows) as
    // `caption` ("&Imprimir", "&Listado") just before the grid's preview, which then reads
    // "&Rejilla". Named "actListado"; `run` is what it does.
    QAction* addPrintout(const QString& caption, const std::function<void()>& run);

    // Permission asked for each action (empty: always allowed).
    struct Permissions {
        QString create, edit, remove, print, exportTo;
    };
    void setPermissions(const Permissions& p);
    // Enables the actions by permission and current row.
    void updateActions();

    // Key values of the focused row by field (empty without one); the grid's focused key.
    QVariantMap currentKey() const;
    // Focuses the row of that key through the grid; false when there is none.
    bool focusKey(const QVariantMap& key);
    // Re-reads the records keeping the user's place (the grid's) and then focusing `key`.
    void refresh(const QVariantMap& key = {});

    // The grid's incremental search column; clicking a cell makes its column the one searched.
    void setSearchColumn(int column);
    int searchColumn() const;

    // The grid's layout, stored as the window's object name + "." + the grid's, per user and
    // company of the window session (widgets::windowSession) when users are managed, else in
    // the user hive. Restored when the window is first shown, saved when it closes; a window
    // without an object name stores nothing.
    void restoreLayout();
    void saveLayout();

    // The "Vistas:" band of the grid's named views (object name "pnlVistas"), made once after
    // setRecords with the grid's storage name as it is then; the window places it. `session`
    // gives the user and company (null: the window session); hidden while nobody is logged in.
    GridViewsBand* enableViews(TContextoSesion* session = nullptr);
    // The band, null until enableViews.
    GridViewsBand* viewsBand() const { return views_; }

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    // The grid put in the window (object name "cxGrid"); a subclass may configure its own.
    virtual GridView* createGrid();
    virtual void createRecord() {}
    virtual void editRecord(const QVariantMap& key) { Q_UNUSED(key) }
    virtual void deleteRecord(const QVariantMap& key) { Q_UNUSED(key) }
    // A double-click on a row when "Modificar" is not available to the user: a window that can
    // show a record without changing it opens it so.
    virtual void consultRecord(const QVariantMap& key) { Q_UNUSED(key) }
    // Previews the grid's rows and columns as a listing titled by the window.
    virtual void printList();
    // Asks for a file and writes the grid's rows and columns to it as .xlsx.
    virtual void exportList();

    void showEvent(QShowEvent* event) override;
    // A record window working on this list's module, open now: the list does not close while it is
    // open (it is brought to the front instead).
    virtual QWidget* recordWindow() const { return nullptr; }
    void closeEvent(QCloseEvent* event) override;

private:
    void run(QAction* action);

    GridView* grid_ = nullptr;
    QToolBar* toolBar_;
    Permissions permissions_;
    std::unique_ptr<StoredGridLayouts> layouts_;
    GridViewsBand* views_ = nullptr;
};

// The list window of a catalogue: its module's list, an edit window per catalogue opened
// once, delete through the module, and the list refreshed on the saved key after each commit.
class CatalogueListWindow : public ListWindow {
    Q_OBJECT
public:
    using EditFactory = std::function<EditWindow*(TDModCatalogo&)>;
    // `editKind` names the edit window in the window registry (at most one open).
    CatalogueListWindow(TDModCatalogo* module, const QString& editKind, EditFactory createEdit, QWidget* parent = nullptr);

    TDModCatalogo* module() const { return module_; }
    // The open edit window, if any.
    EditWindow* editWindow() const;

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;

private:
    TDModCatalogo* module_;
    QString editKind_;
    EditFactory createEdit_;
};

} // namespace widgets
