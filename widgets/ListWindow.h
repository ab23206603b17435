#pragma once
// The base of list windows: a read-only grid over a record set with New, Edit, Delete,
// Refresh, Print and Export, double click to edit, the focused row kept by key across
// refreshes, incremental search by the clicked column, and actions the user's permissions allow.
#include <QElapsedTimer>
#include <QPointer>
#include <QVariantMap>
#include <QWidget>
#include <functional>

#include "db/RecordSet.h"

class QAction;
class QTableView;
class QToolBar;
class TDModCatalogo;

namespace widgets {

class EditWindow;
class RecordSetModel;

class ListWindow : public QWidget {
    Q_OBJECT
public:
    explicit ListWindow(QWidget* parent = nullptr);
    ~ListWindow() override;

    // The records shown; keyFields identify a row. Creates the grid on first call.
    void setRecords(db::RecordSet* records, const QStringList& keyFields);
    db::RecordSet* records() const { return records_; }
    QTableView* grid() const { return grid_; }
    RecordSetModel* model() const { return model_; }
    QToolBar* toolBar() const { return toolBar_; }

    QAction* const nuevo;
    QAction* const modificar;
    QAction* const eliminar;
    QAction* const refrescar;
    QAction* const imprimir;   // hidden until a window offers it
    QAction* const exportar;   // hidden until a window offers it

    // Permission asked for each action (empty: always allowed).
    struct Permissions {
        QString create, edit, remove, print, exportTo;
    };
    void setPermissions(const Permissions& p);
    // Enables the actions by permission and current row.
    void updateActions();

    // Key values of the focused row (empty without one).
    QVariantMap currentKey() const;
    // Focuses the row of that key; false when there is none.
    bool focusKey(const QVariantMap& key);
    // Re-reads the records keeping the sort and focusing that key (else the focused row's).
    void refresh(const QVariantMap& key = {});

    // Incremental search: typing on the grid finds the first row whose text in the search
    // column (the last clicked) starts with what was typed; a pause of a second starts anew.
    void setSearchColumn(int column) { searchColumn_ = column; typed_.clear(); }
    int searchColumn() const { return searchColumn_; }
    bool search(const QString& text);

    bool eventFilter(QObject* watched, QEvent* event) override;

protected:
    // The grid put in the window; a subclass may give a richer one.
    virtual QTableView* createGrid();
    virtual void createRecord() {}
    virtual void editRecord(const QVariantMap& key) { Q_UNUSED(key) }
    virtual void deleteRecord(const QVariantMap& key) { Q_UNUSED(key) }
    virtual void printList() {}
    virtual void exportList() {}

private:
    void run(QAction* action);

    QPointer<db::RecordSet> records_;
    QStringList keyFields_;
    QTableView* grid_ = nullptr;
    RecordSetModel* model_ = nullptr;
    QToolBar* toolBar_;
    Permissions permissions_;
    int searchColumn_ = 0;
    QString typed_;
    QElapsedTimer lastKey_;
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
