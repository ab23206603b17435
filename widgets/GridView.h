#pragma once
// The grid of the list windows: a table view over a record set with the user's saved layout
// (column order, widths, visibility, sorting, incremental-search column) and named views with
// their filters, the company's grid options, column filters, exact sums, multi-select, the
// focused row kept by key, drag reordering over an order field, export to .xlsx and a printed
// listing of what it shows.
#include <QColor>
#include <QElapsedTimer>
#include <QHash>
#include <QIcon>
#include <QMap>
#include <QPointer>
#include <QSet>
#include <QTableView>
#include <functional>
#include <memory>
#include <optional>

#include "core/Configuracion.h"
#include "output/SpreadsheetExport.h"
#include "widgets/FooterQuery.h"
#include "widgets/GridLayout.h"
#include "widgets/GridStore.h"
#include "widgets/RecordSetModel.h"

class TContextoSesion;
class TVelMultiprint;

namespace db {
class Connection;
}
namespace platform {
class Registry;
}

namespace widgets {

class GridFilterModel;
class GridFooter;

// How one row is painted; an invalid colour keeps the grid's own.
struct RowStyle {
    QColor background;
    QColor foreground;
    bool bold = false;
};
// The style of a row of the set (its record row index).
using RowStyleFunction = std::function<RowStyle(const db::RecordSet& records, int row)>;
// The style of one cell (record row, field) over its row's: valid colours and bold win.
using CellStyleFunction = std::function<RowStyle(const db::RecordSet& records, int row, const QString& field)>;

// How a column shows its values in place of their text (kept by field name).
struct CellDisplay {
    std::function<bool(const QVariant&)> checked;  // a check box, checked when true
    std::function<QIcon(const QVariant&)> icon;    // an icon (the text becomes its tip)
    std::function<QString(const QVariant&)> text;  // a text of its own (a looked-up name)
};

// A band of the header: a caption over the columns of its fields.
struct GridBand {
    QString caption;
    QStringList fields;
};

// Widens (never narrows) each shown column of `view` to its whole caption and the values in
// sight, up to `maximum` pixels; whether any changed. Grids outside the kit call it after filling.
bool fitColumns(QTableView& view, int maximum = 400);

class GridView : public QTableView {
    Q_OBJECT
public:
    explicit GridView(QWidget* parent = nullptr);
    ~GridView() override;

    // Shows the set (not owned) and takes its layout as designed (see restoreDefaultLayout).
    void setRecords(db::RecordSet* records);
    db::RecordSet* records() const;
    RecordSetModel* recordModel() const { return model_; }

    // Storage name: the window's object name + "." + the grid's.
    QString storageName() const;

    // Where layouts go: `perUser` (not owned) when users are managed, else the registry under
    // `initialKey` ("\cxGrid\" below it). Named views need `perUser`.
    void setStorage(TDmUsuarioConfiguracion* perUser, platform::Registry* registry, const QString& initialKey = KeyInicial);
    // Layouts are per user exactly when a user is logged in and security is not open.
    static bool storesPerUser(const TContextoSesion& session);

    // ---- layout ----
    GridLayout layout() const;
    // Stored columns the set lacks are skipped; the view's columns the layout lacks stay.
    void applyLayout(const GridLayout& layout);
    QByteArray layoutBytes() const { return layout().toBytes(); }
    void applyLayoutBytes(const QByteArray& bytes);
    // Restores (per user, else the registry; nothing stored keeps the designed layout), then
    // applies the company options.
    void loadLayout();
    void saveLayout();
    // Takes the layout as designed (done by the first loadLayout when not done before).
    void takeDefaultLayout();
    // The widest a column grows by itself to show its whole content.
    static constexpr int kMaxFitWidth = 400;
    // Back to the layout as designed ("Volver a configuración por defecto").
    void restoreDefaultLayout();
    // Whether the grid shows the layout as designed (no stored one restored, nothing changed).
    bool showsDefaultLayout() const;

    // ---- named views ----
    // Saves the layout and filter as view `number`, 0 asking for a new view's name. Returns the
    // view's number, 0 when nothing was saved (the reason has been shown).
    int saveView(int number);
    // The view's layout (the registry's when it has none) and its filter (none stored keeps the
    // current one), then the company options. View 0 (none): the registry's layout, else the
    // layout as designed. Nothing unless views are stored per user.
    void loadView(int number);

    // ---- company options and withheld columns ----
    void setOptions(const OpcionesRejilla& options);
    const OpcionesRejilla& options() const { return options_; }
    // Hides the column for good (withheld by permissions): no layout shows it again.
    void withholdColumn(const QString& field);
    // Gives a withheld column back (shown again).
    void releaseColumn(const QString& field);
    bool isWithheld(const QString& field) const;
    // A child object named `name` standing for the column in the permission policy of its
    // window: its "visible" property withholds (false) or gives back (true) the column.
    QObject* columnComponent(const QString& field, const QString& name);
    void applyOptions();

    // ---- filters ----
    // Adds a condition: equal to any of the values (include) or to none of them; switches the
    // filter on. Throws EVelmora when no column shows the field.
    void filterColumn(const QString& field, const QVariantList& values, bool include, const QStringList& texts = {});
    void filterColumnValue(const QString& field, const QVariant& value, bool include);
    void clearFilter();
    const GridFilter& filter() const;
    void setFilter(const GridFilter& filter);
    // Conditions the set's own statement applies: those `takes` accepts go to `apply` (on every
    // filter change, in the filter's order, none when switched off), which binds them and reads
    // the set again; the grid filters the rows read by the other conditions alone, so a filter
    // the statement takes keeps the set read on demand. filter() still holds every condition.
    void setStatementFilter(std::function<bool(const GridCondition&)> takes,
                            std::function<void(const QList<GridCondition>&)> apply);
    // The distinct values the column's filter pop-up offers, with their texts, in text order:
    // of the rows passing the current filter when the option says so, else of every row.
    QList<QPair<QVariant, QString>> filterValues(const QString& field) const;

    // ---- rows ----
    int shownRowCount() const;
    int recordRowAt(int shownRow) const;
    // Whether the grid shows the column's cells in a form of its own (a tick, an icon, a name in
    // place of a code) over the record model's text.
    bool hasCellDisplay(int column) const;
    // Moves `records` (the grid's set) to the record of the current row; nothing without one.
    void moveToCurrentRow(db::RecordSet& records) const;
    int shownRowOf(int recordRow) const;
    // The value of a field at a shown row (null past the rows). Throws EVelmora for a field the
    // grid does not have.
    QVariant cellValue(int shownRow, const QString& field) const;
    // Record rows of the selection, in shown order.
    QList<int> selectedRecordRows() const;
    // Sum of a column over the shown rows, nulls left out; with the option on and several rows
    // selected, over the selected rows only.
    Currency columnSum(const QString& field, const std::function<bool(int)>& skipRow = {}) const;
    // Average of a column over the same rows as columnSum, nulls left out (ties to even at four
    // decimals); nothing when no row has a value.
    std::optional<Currency> columnAverage(const QString& field, const std::function<bool(int)>& skipRow = {}) const;
    // How many of the same rows have a value in the column.
    int columnValueCount(const QString& field) const;
    // Sums of a column per value of another (group text -> sum), same rows as columnSum.
    QMap<QString, Currency> groupSums(const QString& groupField, const QString& field) const;

    // A footer under the grid with the sums of these columns (columnSum), each under its column.
    void setFooterSums(const QStringList& fields);
    // A footer with these figures (none removes it).
    void setFooter(const QList<FooterSummary>& summaries);
    // The footer's text under a column ("1.234,56", "Med Peso: 12,50"); empty for columns
    // without a figure or, for an average, without values. Waits for figures on their way
    // from the database.
    QString footerText(const QString& field) const;
    // While rows remain unread, the figures come from one aggregate query over the set's own
    // statement with the grid's filter, run off the GUI thread on an attachment of its own and
    // shown when ready (figures over selected rows, a set with pending changes or a figure the
    // database cannot give are summed from the rows). On by default.
    void setFooterFromDatabase(bool on);
    // Whether figures are on their way from the database.
    bool footerPending() const;
    // A leaner statement over the same rows for the figures, from the set's statement as it
    // is at each request (empty: the set's own); the set's own when the lean one fails.
    void setFooterStatement(std::function<QString(const QString& listSql)> statement);
    // Statements that give the figures together instead (see FooterSource), built from the set's
    // statement at each request; tried before the lean statement, which is used when they cannot
    // give every figure or fail (a filter on a column they lack).
    void setFooterSources(std::function<QList<FooterSource>(const QString& listSql)> sources);
    // Values that split the lean statement into parts read side by side, given the query's
    // parameters (none: one statement); see runFooterQueryInParts.
    void setFooterParts(std::function<QList<QVariantMap>(const QVariantMap& params)> parts);

    // The fields that identify a row; empty (the default) takes the set's update key.
    void setKeyFields(const QStringList& fields) { keyFields_ = fields; }
    QStringList keyFields() const;
    // Key values of the focused row: the value of a one-field key, a list for several; null
    // without a focused row or key fields. Throws EVelmora when a key field is not in the set.
    QVariant focusedKey() const;
    // Focuses and selects the row with those key values (fetching as needed); false when none.
    bool focusKey(const QVariant& key);
    // Re-reads the set keeping the user's place: the focused row by key, else the one after it,
    // else the one before it, else the last row.
    void refreshKeepingPlace();

    // ---- row styles ----
    // Paints every row as the function says (none: the grid's own colours). Rows are asked
    // again whenever they are painted, so changed values restyle them.
    void setRowStyle(RowStyleFunction style);
    // The style of a shown row (a default one without a function or past the rows).
    RowStyle rowStyle(int shownRow) const;
    // Paints single cells over their row's style (none: the row's style only).
    void setCellStyle(CellStyleFunction style);
    // The style a shown cell is painted with: its row's with the cell's over it.
    RowStyle cellStyle(int shownRow, const QString& field) const;
    // The column shows a check box checked as `checked` says for the value, instead of its text.
    void setCheckColumn(const QString& field, std::function<bool(const QVariant&)> checked);
    // How the column shows its values (ColumnKind::Auto: the declared kind, else by type and
    // name; see widgets/ColumnFormat.h).
    void setColumnKind(const QString& field, ColumnKind kind);
    // The column shows its values after a display mask ("#,##0.00"; kept through setRecords),
    // and its footer figure too unless the figure gives decimals or a mask of its own.
    void setColumnMask(const QString& field, const QString& mask);
    // Column titles by field name (kept through re-reads of the set).
    void setCaptions(const QList<QPair<QString, QString>>& captions);
    // The columns the grid shows, in that order and with those captions (field, caption); the
    // others hidden. Kept for the set's later reads; a saved user layout still applies over it.
    void showColumns(const QList<QPair<QString, QString>>& columns);
    // The hidden columns the header's column menu offers to show (besides the shown ones); none
    // given, it offers every column of the set.
    void setOfferedColumns(const QStringList& fields) { offered_ = fields; }
    // Whether the header's menu offers to filter by the column's values (on by default).
    void setUserFiltering(bool on) { userFiltering_ = on; }
    // Cells of these columns take no editor, whatever the grid's edit triggers.
    void setReadOnlyColumns(const QStringList& fields);
    // The visible columns whose title is their database name (none when every one has a
    // caption); a debug build asserts there are none when the grid is shown.
    QStringList uncaptionedColumns() const;
    // The text a shown cell shows (empty for a check box or icon, or past the rows). Throws
    // EVelmora for a field the grid does not have.
    QString shownText(int shownRow, const QString& field) const;
    // The column shows the name its code has in a lookup (the lookup's `nameField` of the row
    // whose `keyField` equals the value; the code itself when none has it). The lookup is read
    // again whenever it re-opens.
    void setLookupColumn(const QString& field, db::RecordSet* lookup, const QString& keyField, const QString& nameField);
    // The column shows the icon of its value instead of its text (given as the cell's tip).
    void setIconColumn(const QString& field, std::function<QIcon(const QVariant&)> icon);
    // The column shows the text the function gives for its value (a state's name for its code).
    void setTextColumn(const QString& field, std::function<QString(const QVariant&)> text);
    // setTextColumn for codes 0, 1, 2...: the text at the code's place; another value as it is.
    void setTextColumn(const QString& field, const QStringList& textsByCode);

    // ---- bands and merged cells ----
    // A row of band captions above the column titles, each over the runs of adjacent shown
    // columns of its fields (none removes it). A band's columns are kept side by side, the bands
    // in their order and columns of no band after them (blank band cell), through the user's
    // moves and restored layouts.
    void setBands(const QList<GridBand>& bands);
    const QList<GridBand>& bands() const { return bands_; }
    // The caption of the field's band; empty when it has none.
    QString bandOf(const QString& field) const;
    // The cells of `fields` merge into one over consecutive shown rows that have the same values
    // in `groupFields` and in the cell itself (none: no merging). Followed on every change of
    // the rows shown (reading, filtering, sorting).
    void setMergedCells(const QStringList& fields, const QStringList& groupFields);
    // How many shown rows the cell at a shown row and field covers (0 inside a merged cell
    // below its first row, 1 for a plain cell).
    int mergedRowSpan(int shownRow, const QString& field) const;

    // ---- reordering ----
    // Enables dragging rows over `orderField` (a field that takes fractions); changes are
    // written through `connection` unless the set keeps cached updates.
    void setOrderField(const QString& orderField, db::Connection* connection);
    // Moves the shown row `dragged` to the place of shown row `target`. Throws like ReordenaFilas.
    void moveRow(int target, int dragged);
    // Rows are moved by this function (record rows of the target and the dragged row) instead
    // of renumbering the order field here; the grid then shows them by the order field.
    void setRowMover(std::function<void(int targetRow, int draggedRow)> mover) { rowMover_ = std::move(mover); }

    // ---- export and printing ----
    // The shown rows and columns (layout order) as a sheet, values typed.
    report::SheetTable sheet() const;
    // Writes the sheet, whole or not at all. Throws report::ReportError.
    void exportXlsx(const QString& path) const;
    // Asks for a file through Dialogos() (starting in `folder`, proposing `name`) and exports;
    // tells the outcome. False when nothing was written.
    bool exportToExcel(const QString& folder, const QString& name = QStringLiteral("Rejilla"));
    // The same, starting in the company's start folder for file dialogs (RDPRutaInicialGestor of
    // the window session), else the user's home, proposing the window's title: the pop-up's
    // "Exportar a Excel" and the lists' "E&xportar".
    bool exportToStartFolder();
    // A listing template of the shown columns with `title`, over dataset "Rejilla".
    QByteArray listingTemplate(const QString& title) const;
    // Prints the shown rows through the printer (its destination as set, preview by default).
    void print(TVelMultiprint& printer, const QString& title);

    // Incremental search: what is typed on the grid (added to what came before unless a second
    // has passed; backspace takes back a letter) focuses the first shown row whose text in the
    // search column starts with it, regardless of case; text that matches nothing is not kept.
    // The search column is set by clicking a header (or by the window), -1 for the current one.
    int incrementalSearchColumn() const { return incSearchColumn_; }
    void setIncrementalSearchColumn(int column);
    void keyboardSearch(const QString& search) override;
    // Focuses the first shown row whose search-column text starts with `text`; false when none.
    bool searchText(const QString& text);

    // The view column of a field; -1 when the set has none.
    int columnOf(const QString& field) const;

signals:
    // The footer's figures are in place (also after they came from the database).
    void footerReady();
    void filterChanged();
    void layoutRestored();

protected:
    void updateGeometries() override;
    void showEvent(QShowEvent* event) override;
    bool viewportEvent(QEvent* event) override;
    void dropEvent(QDropEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragMoveEvent(QDragMoveEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void applyShownColumns();
    QList<QPair<QString, QString>> shownColumns_;
    QList<int> rowsForSums() const;
    QVariant keyOfShownRow(int shown) const;
    QVariant keyOfRecordRow(int row) const;
    // The shown row of a key (the set's current row moves there); -1 when not shown. With
    // `within` set, sought among the rows read and up to that many rows, never further.
    int shownRowOfKey(const QVariant& key, int within = -1) const;
    // Sorts again by the layout's sort column (the set was re-read).
    void resort();
    void showHeaderMenu(const QPoint& pos);

    QPointer<db::RecordSet> records_;
    RecordSetModel* model_ = nullptr;
    GridFilterModel* proxy_ = nullptr;
    TDmUsuarioConfiguracion* perUser_ = nullptr;
    platform::Registry* registry_ = nullptr;
    QString initialKey_ = KeyInicial;
    OpcionesRejilla options_;
    QSet<QString> withheld_;
    QStringList offered_;
    QStringList readOnly_;
    bool userFiltering_ = true;
    QByteArray defaultLayout_;
    bool defaultTaken_ = false;
    // Columns widen to their whole caption and values (up to kMaxFitWidth), from the layout as
    // designed or as stored, until the user drags a width.
    void scheduleFit();
    void fitColumnsToContents();
    bool fitScheduled_ = false;
    bool userWidths_ = false;
    bool fitting_ = false;
    QList<FooterSummary> footerSummaries_;
    mutable QMap<QString, QString> footerTexts_;
    mutable bool footerDirty_ = true;
    bool footerScheduled_ = false;
    QWidget* footer_ = nullptr;
    // Figures from the database: on or off, the request in flight and what they were asked for.
    struct DatabaseFooter;
    mutable std::shared_ptr<DatabaseFooter> dbFooter_;
    bool footerFromDatabase_ = true;
    std::function<QString(const QString&)> footerStatement_;
    std::function<QList<FooterSource>(const QString&)> footerSources_;
    std::function<QList<QVariantMap>(const QVariantMap&)> footerParts_;
    GridFilter filter_;
    std::function<bool(const GridCondition&)> statementTakes_;
    std::function<void(const QList<GridCondition>&)> statementApply_;
    mutable bool footerDataChanged_ = true;
    // Asks the database for the figures when it can give them; false to sum the rows read.
    bool requestDatabaseFooter() const;
    void applyDatabaseFooter() const;
    void computeFooterTexts() const;
    QString figureText(const FooterSummary& f, const std::optional<Currency>& value) const;
    friend class GridFooter;
    void footerChanged();
    // Widens the columns whose footer figure does not fit.
    void fitFooterColumns();
    // Merges cells again from the group holding shown row `fromRow` (0: all of them).
    void updateMergedCells(int fromRow = 0);
    // A band's columns stay side by side, the bands in their order (after a move or a layout).
    void keepBandsTogether();
    bool groupingBands_ = false;
    QList<GridBand> bands_;
    QWidget* bandHeader_ = nullptr;
    friend class GridBandHeader;
    QStringList mergedFields_;
    QStringList mergedGroup_;
    QString sortField_;
    bool sortDescending_ = false;
    int incSearchColumn_ = -1;
    QString typed_;
    QElapsedTimer lastKey_;
    QStringList keyFields_;
    QString orderField_;
    db::Connection* orderConnection_ = nullptr;
    RowStyleFunction rowStyle_;
    CellStyleFunction cellStyle_;
    QHash<QString, CellDisplay> cellDisplays_; // field (upper case) -> its shown form
    QHash<QString, QString> masks_;            // field (upper case) -> display mask
    QHash<QString, QList<QMetaObject::Connection>> lookupLinks_; // field -> its lookup's signals
    std::function<void(int, int)> rowMover_;
};

// The permission policy's handle on a grid column (GridView::columnComponent).
class GridColumnComponent : public QObject {
    Q_OBJECT
    Q_PROPERTY(bool visible READ isVisible WRITE setVisible)
public:
    GridColumnComponent(GridView* grid, const QString& field);
    bool isVisible() const;
    void setVisible(bool visible);
    const QString& field() const { return field_; }

private:
    GridView* grid_;
    QString field_;
};

} // namespace widgets
