/*
 * Shows a record set as a table the user can sort, filter, rearrange, total, print and export.
 * Data passes from the record set through a RecordSetModel, which sorts, and a GridFilterModel,
 * which filters and applies per-column displays and styles, to the view. Shown rows, model rows
 * and record rows are therefore three different numberings, and recordRowAt and shownRowOf convert
 * between them. setRecords builds this chain and must run before anything that needs rows. Changes
 * to rows, widths and footer set flags, and zero-delay timers then do the fitting and summing once
 * per burst of signals. Layouts, views and filters are kept by field name, not by column number.
 */
#include "widgets/GridView.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QDir>
#include <QDragEnterEvent>
#include <QFutureWatcher>
#include <QPromise>
#include <QThreadPool>
#include <QDropEvent>
#include <QFont>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMdiSubWindow>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>
#include <QStyleOption>
#include <QSortFilterProxyModel>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolTip>
#include <algorithm>
#include <QPointer>
#include <memory>
#include <optional>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/RecordSet.h"
#include "output/ReportExpression.h"
#include "output/VelMultiprint.h"
#include "platform/Registry.h"
#include "widgets/FooterParts.h"
#include "widgets/GridOutput.h"
#include "widgets/GridReorder.h"
#include "widgets/Permission.h"

namespace widgets {

// Filters the rows of the record model; sorting is left to the record model itself.
class GridFilterModel : public QSortFilterProxyModel {
public:
    explicit GridFilterModel(QObject* parent) : QSortFilterProxyModel(parent) {}

    // The cast holds because setRecords gives this proxy a RecordSetModel as its source. It is
    // null until setSourceModel has run, so callers that can run earlier test it first.
    RecordSetModel* source() const { return static_cast<RecordSetModel*>(sourceModel()); }

    void setGridFilter(const GridFilter& f)
    {
        filter_ = f;
        // A set read on demand holds just the rows read so far. The rest is read before filtering,
        // so that the shown rows and their count stand for the whole set. An inactive or empty
        // filter does not force that read.
        if (filter_.active && !filter_.isEmpty() && source() && source()->records()) source()->records()->fetchAll();
        invalidateFilter();
    }
    const GridFilter& gridFilter() const { return filter_; }
    void setDraggable(bool on) { draggable_ = on; }
    // Keeps a pointer to the view's own function object, not a copy. When the view assigns a new
    // style the proxy sees it at once, and an empty function behind the pointer means no style.
    // The pointed-to object must outlive the proxy.
    void setRowStyle(const RowStyleFunction* style) { rowStyle_ = style; }
    void setCellStyle(const CellStyleFunction* style, const QHash<QString, CellDisplay>* displays)
    {
        cellStyle_ = style;
        displays_ = displays;
    }

    // The record row of a shown row; -1 past the rows.
    int recordRowOf(int proxyRow) const
    {
        // Goes from shown row to model row with mapToSource, then to record row with recordRow. A
        // proxy row out of range gives an invalid index and so -1. The last check also turns a
        // model row without a record behind it into -1, so the result can be passed to valueAt
        // once it is known not to be negative.
        if (!source() || !source()->records()) return -1;
        const QModelIndex s = mapToSource(index(proxyRow, 0));
        if (!s.isValid()) return -1;
        const int row = source()->recordRow(s.row());
        return row < 0 || row >= source()->records()->rowCount() ? -1 : row;
    }

    RowStyle styleOf(int proxyRow) const
    {
        if (!rowStyle_ || !*rowStyle_) return {};
        const int row = recordRowOf(proxyRow);
        return row < 0 ? RowStyle() : (*rowStyle_)(*source()->records(), row);
    }

    RowStyle styleOf(int proxyRow, int column) const
    {
        // Starts from the row's style and lays the cell's over it: a valid cell colour replaces
        // the row's, while bold adds up. With a bold row on yellow and a cell style that sets just
        // a red background, the cell comes out red and still bold.
        RowStyle st = styleOf(proxyRow);
        if (!cellStyle_ || !*cellStyle_) return st;
        const int row = recordRowOf(proxyRow);
        if (row < 0 || column < 0 || column >= source()->records()->fieldCount()) return st;
        const RowStyle c = (*cellStyle_)(*source()->records(), row, source()->records()->fieldDef(column).name);
        if (c.background.isValid()) st.background = c.background;
        if (c.foreground.isValid()) st.foreground = c.foreground;
        st.bold = st.bold || c.bold;
        return st;
    }

    const CellDisplay* displayOf(int column) const
    {
        if (!displays_ || displays_->isEmpty() || !source() || !source()->records() || column < 0
            || column >= source()->records()->fieldCount())
            return nullptr;
        // The view's setters store displays under the upper-case field name, while the record set
        // may spell the field in another case. The name is tried as it stands first and then in
        // upper case, so the upper-cased copy is made just when the first search misses. The
        // returned pointer goes into the view's hash, so it is for immediate use and must not be
        // kept.
        const QString& name = source()->records()->fieldDef(column).name;
        auto it = displays_->constFind(name);
        if (it == displays_->constEnd()) it = displays_->constFind(name.toUpper());
        return it == displays_->constEnd() ? nullptr : &*it;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (index.isValid()) {
            if (const CellDisplay* d = displayOf(index.column())) {
                // Reads the raw record value on demand, because most roles asked for by the view
                // do not need it. The display functions get this raw value and not the formatted
                // text. It is invalid when the row has no record, so they must accept an invalid
                // variant.
                const auto valor = [&] {
                    const int row = recordRowOf(index.row());
                    return row < 0 ? QVariant() : source()->records()->valueAt(row, index.column());
                };
                if (d->checked && role == Qt::CheckStateRole) return int(d->checked(valor()) ? Qt::Checked : Qt::Unchecked);
                if (d->icon && role == Qt::DecorationRole) return d->icon(valor());
                // An icon hides the cell's text, so the tip gives the text the cell would have had
                // without it. The order of these tests matters: with both an icon and a text
                // function, this line answers the tip and the text function still answers the
                // display role.
                if (d->icon && role == Qt::ToolTipRole) return QSortFilterProxyModel::data(index, Qt::DisplayRole);
                if (d->text && role == Qt::DisplayRole) return d->text(valor());
                if (d->text && role == Qt::ToolTipRole) return QSortFilterProxyModel::data(index, Qt::DisplayRole);
                // A name in place of a code reads as text.
                if (d->text && role == Qt::TextAlignmentRole) return QVariant(Qt::AlignLeft | Qt::AlignVCenter);
                // Reached for a tick or icon column that has no text function, since that case has
                // returned above. The empty string keeps the raw code from being drawn beside the
                // tick or the icon.
                if (role == Qt::DisplayRole && (d->checked || d->icon)) return QString();
            }
        }
        if (((rowStyle_ && *rowStyle_) || (cellStyle_ && *cellStyle_)) && index.isValid()
            && (role == Qt::BackgroundRole || role == Qt::ForegroundRole || role == Qt::FontRole)) {
            const RowStyle st = styleOf(index.row(), index.column());
            if (role == Qt::BackgroundRole && st.background.isValid()) return QBrush(st.background);
            if (role == Qt::ForegroundRole && st.foreground.isValid()) return QBrush(st.foreground);
            if (role == Qt::FontRole && st.bold) {
                // Starts from the font the model gives, when it gives one, so that bold is added
                // to it and its other attributes stay.
                QVariant f = QSortFilterProxyModel::data(index, role);
                QFont font = f.isValid() ? f.value<QFont>() : QFont();
                font.setBold(true);
                return font;
            }
        }
        return QSortFilterProxyModel::data(index, role);
    }

    void sort(int column, Qt::SortOrder order) override
    {
        // The proxy does not sort by itself: the request goes to the record model and the proxy
        // shows the rows in the order of its source. Calling the base class here would put a
        // second order on top of the first, and the model's order would no longer be what the
        // clerk sees.
        if (source()) source()->sort(column, order);
    }
    Qt::ItemFlags flags(const QModelIndex& index) const override
    {
        Qt::ItemFlags f = QSortFilterProxyModel::flags(index);
        // The flags let the view start a drag and show where it may drop. The move itself is done
        // in GridView::dropEvent, which is why dropMimeData below refuses the data.
        if (draggable_) f |= Qt::ItemIsDragEnabled | Qt::ItemIsDropEnabled;
        return f;
    }
    Qt::DropActions supportedDropActions() const override { return Qt::MoveAction; }
    Qt::DropActions supportedDragActions() const override { return Qt::MoveAction; }
    bool canDropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) const override { return draggable_; }
    bool dropMimeData(const QMimeData*, Qt::DropAction, int, int, const QModelIndex&) override { return false; }

protected:
    bool filterAcceptsRow(int sourceRow, const QModelIndex&) const override
    {
        // Runs for one model row. The filter asks for values by field name and gets the raw record
        // value, not the shown text. A field the record set lacks gives an invalid variant, which
        // leaves the decision to the condition.
        if (!filter_.active || filter_.isEmpty()) return true;
        db::RecordSet* rs = source()->records();
        const int row = source()->recordRow(sourceRow);
        return filter_.accepts([&](const QString& field) {
            const int f = rs->fieldIndex(field);
            return f < 0 ? QVariant() : rs->valueAt(row, f);
        });
    }

private:
    GridFilter filter_;
    bool draggable_ = false;
    const RowStyleFunction* rowStyle_ = nullptr;
    const CellStyleFunction* cellStyle_ = nullptr;
    const QHash<QString, CellDisplay>* displays_ = nullptr;
};

// The strip under the grid with the sums, each right-aligned under its column.
class GridFooter : public QWidget {
public:
    explicit GridFooter(GridView* grid) : QWidget(grid), grid_(grid) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width(), 0);
        p.setPen(palette().color(QPalette::WindowText));
        db::RecordSet* rs = grid_->records();
        // Draws what is already in footerTexts_ and starts no summing, so a repaint stays cheap
        // and cannot start a query.
        if (!rs) return;
        const QHeaderView* h = grid_->horizontalHeader();
        const int offset = grid_->verticalHeader()->isVisible() ? grid_->verticalHeader()->width() : 0;
        for (int c = 0; c < rs->fieldCount(); ++c) {
            if (grid_->isColumnHidden(c)) continue;
            const QString text = grid_->footerTexts_.value(rs->fieldDef(c).name);
            if (text.isEmpty()) continue;
            // The strip begins at the left edge of the row header, while section positions count
            // from the right of it, hence the offset. With a row header of 20, a column at 100 and
            // a width of 80, the column spans 120 to 200 in the strip and the text gets 122 to
            // 196.
            const QRect cell(offset + h->sectionViewportPosition(c) + 2, 1, h->sectionSize(c) - 6, height() - 2);
            // A figure wider than its column is elided at its end (the whole one in the tip).
            p.drawText(cell, Qt::AlignRight | Qt::AlignVCenter, fontMetrics().elidedText(text, Qt::ElideRight, cell.width()));
        }
    }

    bool event(QEvent* e) override
    {
        if (e->type() == QEvent::ToolTip) {
            auto* help = static_cast<QHelpEvent*>(e);
            db::RecordSet* rs = grid_->records();
            const int offset = grid_->verticalHeader()->isVisible() ? grid_->verticalHeader()->width() : 0;
            // The mouse position is taken back to header coordinates by subtracting the same
            // offset the painting adds. Past the last column logicalIndexAt gives -1, the text
            // stays empty and a tip still on screen is hidden.
            const int c = rs ? grid_->horizontalHeader()->logicalIndexAt(help->pos().x() - offset) : -1;
            const QString text = c >= 0 && c < rs->fieldCount() ? grid_->footerTexts_.value(rs->fieldDef(c).name) : QString();
            if (text.isEmpty()) QToolTip::hideText();
            else QToolTip::showText(help->globalPos(), text, this);
            return true;
        }
        return QWidget::event(e);
    }

private:
    GridView* grid_;
};

// The row of band captions above the column titles, in the header's own coordinates.
class GridBandHeader : public QWidget {
public:
    explicit GridBandHeader(GridView* grid) : QWidget(grid), grid_(grid) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().window());
        db::RecordSet* rs = grid_->records();
        if (!rs) return;
        const QHeaderView* h = grid_->horizontalHeader();
        // Runs of adjacent shown columns of one band.
        int left = -1, right = -1;
        QString caption;
        const auto paint = [&] {
            // With no run open yet there is nothing to draw. This is the state at the first call
            // from the loop, and at the final call when no column is shown.
            if (left < 0) return;
            QStyleOptionHeader o;
            o.initFrom(this);
            o.rect = QRect(left, 0, right - left, height());
            o.text = caption;
            o.textAlignment = Qt::AlignCenter;
            o.position = QStyleOptionHeader::Middle;
            style()->drawControl(QStyle::CE_Header, &o, &p, this);
        };
        for (int v = 0; v < h->count(); ++v) {
            const int c = h->logicalIndex(v);
            if (c < 0 || c >= rs->fieldCount() || h->isSectionHidden(c) || h->sectionSize(c) <= 0) continue;
            const QString band = grid_->bandOf(rs->fieldDef(c).name);
            const int x = h->sectionViewportPosition(c);
            // A run goes on while the band is the same and the column starts where the last one
            // ended. Columns of 50 and 70 pixels in band X, followed by one of 40 without a band,
            // give one box from 0 to 120 captioned X and an uncaptioned one from 120 to 160.
            if (left >= 0 && band == caption && x == right) {
                right = x + h->sectionSize(c);
                continue;
            }
            paint();
            left = x;
            right = x + h->sectionSize(c);
            caption = band;
        }
        // The loop draws a run when the next one starts, so the last run still has to be drawn
        // here.
        paint();
    }

private:
    GridView* grid_;
};

GridView::GridView(QWidget* parent) : QTableView(parent)
{
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setSortingEnabled(true);
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(horizontalHeader(), &QHeaderView::customContextMenuRequested, this, &GridView::showHeaderMenu);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this, &GridView::setIncrementalSearchColumn);
    // The sort is remembered by field name, so it can be saved and found again after the set
    // re-opens with other column numbers. A cleared indicator comes as column -1 and empties the
    // name.
    connect(horizontalHeader(), &QHeaderView::sortIndicatorChanged, this, [this](int logical, Qt::SortOrder order) {
        sortField_ = records_ && logical >= 0 && logical < records_->fieldCount() ? records_->fieldDef(logical).name : QString();
        sortDescending_ = order == Qt::DescendingOrder;
    });
    // A width the user drags is kept.
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &GridView::scheduleFit);
    connect(horizontalHeader(), &QHeaderView::sectionResized, this, [this] {
        // A resize counts as the user's when a mouse button is down and the grid is not fitting
        // widths itself. From then on scheduleFit does nothing, so a width chosen by hand is not
        // widened again, until restoreDefaultLayout clears the flag.
        if (!fitting_ && QGuiApplication::mouseButtons() != Qt::NoButton) userWidths_ = true;
    });
}

GridView::~GridView() = default;

void GridView::setRecords(db::RecordSet* records)
{
    records_ = records;
    auto* model = new RecordSetModel(records, this);
    auto* proxy = new GridFilterModel(this);
    proxy->setSourceModel(model);
    // The view moves to the new proxy before the old one and its model are deleted, so it does not
    // point to a dead model in between. setModel also makes a new selection model, which is why
    // the selectionChanged connection is made further down and for each set.
    setModel(proxy);
    delete proxy_;
    delete model_;
    model_ = model;
    proxy_ = proxy;
    // Masks and read-only columns are kept by the view because the model that applies them is new
    // with each record set. They can thus be declared before the first set is assigned and carry
    // over to later ones.
    for (auto it = masks_.constBegin(); it != masks_.constEnd(); ++it) model_->setColumnMask(it.key(), it.value());
    for (const QString& f : readOnly_) model_->setReadOnlyColumn(f);
    filter_ = {};  // the new rows start unfiltered
    proxy_->setRowStyle(&rowStyle_);
    proxy_->setCellStyle(&cellStyle_, &cellDisplays_);
    horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    sortField_.clear();
    if (!shownColumns_.isEmpty()) {
        setCaptions(shownColumns_);
        applyShownColumns();
    }
    // A provisional default, taken before widths are fitted. With defaultTaken_ false, the first
    // loadLayout takes the proper one through takeDefaultLayout, and showsDefaultLayout answers
    // true in the meantime.
    defaultLayout_ = layoutBytes();
    defaultTaken_ = false;
    connect(proxy_, &QAbstractItemModel::modelReset, this, &GridView::footerChanged);
    // A re-read that reset the header shows the declared columns again.
    connect(proxy_, &QAbstractItemModel::modelReset, this, [this] {
        // No hidden column is taken as the sign that the header was rebuilt and lost its state.
        // While something is hidden, the user's own choice of columns is left as it is.
        if (horizontalHeader()->hiddenSectionCount() == 0) applyShownColumns();
    });
    connect(proxy_, &QAbstractItemModel::layoutChanged, this, &GridView::footerChanged);
    connect(proxy_, &QAbstractItemModel::modelReset, this, &GridView::scheduleFit);
    connect(proxy_, &QAbstractItemModel::layoutChanged, this, &GridView::scheduleFit);
    connect(proxy_, &QAbstractItemModel::rowsInserted, this, &GridView::scheduleFit);
    connect(proxy_, &QAbstractItemModel::dataChanged, this, &GridView::scheduleFit);
    connect(proxy_, &QAbstractItemModel::headerDataChanged, this, &GridView::scheduleFit);
    scheduleFit();
    connect(proxy_, &QAbstractItemModel::rowsInserted, this, &GridView::footerChanged);
    connect(proxy_, &QAbstractItemModel::rowsRemoved, this, &GridView::footerChanged);
    connect(proxy_, &QAbstractItemModel::dataChanged, this, &GridView::footerChanged);
    connect(selectionModel(), &QItemSelectionModel::selectionChanged, this, &GridView::footerChanged);
    // Figures from the database are asked again when rows change, not when more are read.
    if (records) {
        // Marks just that the data behind the figures has changed. requestDatabaseFooter reads the
        // mark to decide whether an answer to the same query may be used again. Rows arriving
        // through reading on do not set it here, because they do not change what the database
        // would answer.
        const auto changed = [this] { footerDataChanged_ = true; };
        connect(records, &db::RecordSet::fieldChanged, this, changed);
        connect(records, &db::RecordSet::rowInserted, this, changed);
        connect(records, &db::RecordSet::rowRemoved, this, changed);
        connect(records, &db::RecordSet::rowRefreshed, this, changed);
        connect(records, &db::RecordSet::reset, this, changed);
        connect(records, &db::RecordSet::stateChanged, this, changed);
    }
    footerDataChanged_ = true;
    // Merged cells follow the rows shown; rows read at the end only extend the last group.
    connect(proxy_, &QAbstractItemModel::modelReset, this, [this] { updateMergedCells(); });
    connect(proxy_, &QAbstractItemModel::layoutChanged, this, [this] { updateMergedCells(); });
    connect(proxy_, &QAbstractItemModel::rowsRemoved, this, [this] { updateMergedCells(); });
    connect(proxy_, &QAbstractItemModel::dataChanged, this, [this] { updateMergedCells(); });
    connect(proxy_, &QAbstractItemModel::rowsInserted, this, [this](const QModelIndex&, int first, int last) {
        // When the inserted block ends at the last row it was appended, and merging restarts near
        // its first row. With 100 rows and 50 more read, first is 100, last is 149 and the count
        // is 150, so the call gets 100. An insertion in the middle passes 0, which rebuilds all
        // the spans.
        updateMergedCells(last == proxy_->rowCount() - 1 ? first : 0);
    });
    footerChanged();
    updateMergedCells();
}

void GridView::setBands(const QList<GridBand>& bands)
{
    bands_ = bands;
    if (bands.isEmpty()) {
        // The header signals below are connected with the band widget as receiver or context, so
        // deleting the widget also drops those connections. Bands set again later connect anew
        // without doubling them.
        delete bandHeader_;
        bandHeader_ = nullptr;
    } else if (!bandHeader_) {
        bandHeader_ = new GridBandHeader(this);
        bandHeader_->setObjectName(QStringLiteral("bandasRejilla"));
        bandHeader_->show();
        for (auto signal : {&QHeaderView::sectionResized, &QHeaderView::sectionMoved})
            connect(horizontalHeader(), signal, bandHeader_, qOverload<>(&QWidget::update));
        connect(horizontalHeader(), &QHeaderView::geometriesChanged, bandHeader_, qOverload<>(&QWidget::update));
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, bandHeader_, qOverload<>(&QWidget::update));
        // When a column is dragged out of its band, the columns are regrouped right after the
        // move, so a band stays one run under one caption.
        connect(horizontalHeader(), &QHeaderView::sectionMoved, bandHeader_, [this] { keepBandsTogether(); });
    }
    keepBandsTogether();
    if (bandHeader_) bandHeader_->update();
    updateGeometries();
}

void GridView::keepBandsTogether()
{
    // moveSection below emits sectionMoved, which is connected to this very method. The flag stops
    // that nested call, which would otherwise rearrange the columns in the middle of the loop.
    if (bands_.isEmpty() || !records_ || groupingBands_) return;
    groupingBands_ = true;
    // The columns in band order, each band's in the order shown; columns of no band last.
    QHeaderView* h = horizontalHeader();
    const auto band = [&](int logical) {
        const QString field = logical < records_->fieldCount() ? records_->fieldDef(logical).name : QString();
        for (int i = 0; i < bands_.size(); ++i)
            if (bands_[i].fields.contains(field, Qt::CaseInsensitive)) return i;
        // One past the last band's number, so columns without a band sort behind the banded ones.
        return int(bands_.size());
    };
    QList<int> wanted;
    for (int v = 0; v < h->count(); ++v) wanted << h->logicalIndex(v);
    // The stable sort keeps the user's order inside each band. Shown as A (band 1), X (no band), B
    // (band 0), C (band 1), the keys are 1, 2, 0, 1 and the result is B, A, C, X.
    std::stable_sort(wanted.begin(), wanted.end(), [&](int a, int b) { return band(a) < band(b); });
    // Works from left to right. Places before v are already final, so the wanted column sits at v
    // or to its right, and moving it left does not disturb them.
    for (int v = 0; v < wanted.size(); ++v)
        if (h->visualIndex(wanted[v]) != v) h->moveSection(h->visualIndex(wanted[v]), v);
    groupingBands_ = false;
}

QString GridView::bandOf(const QString& field) const
{
    // The first band listing the field wins, without regard to case. An empty result means no
    // band, and the band header draws such columns under a blank caption.
    for (const GridBand& b : bands_)
        if (b.fields.contains(field, Qt::CaseInsensitive)) return b.caption;
    return QString();
}

void GridView::setMergedCells(const QStringList& fields, const QStringList& groupFields)
{
    mergedFields_ = fields;
    mergedGroup_ = groupFields;
    // The old spans are cleared here because updateMergedCells returns at once when no fields are
    // given. Without this, switching merging off would leave the cells merged.
    clearSpans();
    updateMergedCells();
}

namespace {

// Whether two shown rows hold the same values in the fields' columns.
bool mismosValores(const db::RecordSet& rs, int a, int b, const QList<int>& columns)
{
    // The two numbers are record rows, already converted from shown rows. With no columns to
    // compare the rows count as equal, so a grid without group fields merges on the cell's own
    // value alone.
    for (int c : columns)
        if (rs.valueAt(a, c) != rs.valueAt(b, c)) return false;
    return true;
}

} // namespace

int GridView::mergedRowSpan(int shownRow, const QString& field) const
{
    const int c = columnOf(field);
    const int rows = shownRowCount();
    // The result follows the way spans are laid out: 0 for a row covered by the cell above or past
    // the end, 1 for a cell on its own, and more for the first cell of a run. Values A, A, B in
    // one group give 2, 0, 1.
    if (shownRow < 0 || shownRow >= rows) return 0;
    if (c < 0 || !records_ || !mergedFields_.contains(field, Qt::CaseInsensitive)) return 1;
    QList<int> group;
    for (const QString& g : mergedGroup_)
        if (columnOf(g) >= 0) group << columnOf(g);
    const auto same = [&](int a, int b) {
        const int ra = recordRowAt(a), rb = recordRowAt(b);
        return mismosValores(*records_, ra, rb, group) && mismosValores(*records_, ra, rb, {c});
    };
    if (shownRow > 0 && same(shownRow - 1, shownRow)) return 0;
    int span = 1;
    while (shownRow + span < rows && same(shownRow + span - 1, shownRow + span)) ++span;
    return span;
}

void GridView::updateMergedCells(int fromRow)
{
    if (mergedFields_.isEmpty() || !records_ || !proxy_) return;
    const int rows = shownRowCount();
    // Zero or less means from scratch, so the spans are cleared first. A start past the last row
    // leaves nothing new to merge.
    if (fromRow <= 0) clearSpans();
    else if (fromRow >= rows) return;
    QList<int> group, columns;
    for (const QString& g : mergedGroup_)
        if (columnOf(g) >= 0) group << columnOf(g);
    for (const QString& f : mergedFields_)
        if (columnOf(f) >= 0) columns << columnOf(f);
    if (columns.isEmpty() || rows == 0) return;
    // Rows added at the end can only lengthen the runs of the group they follow.
    int start = 0;
    if (fromRow > 0) {
        // Steps back from the last old row to the first row of its group, because new rows may
        // lengthen a run that began there. If rows 8 and 9 share a group and row 10 is the first
        // new one, start goes from 9 to 8. Without group fields the rows compare equal and it goes
        // back to 0.
        start = fromRow - 1;
        while (start > 0 && mismosValores(*records_, recordRowAt(start - 1), recordRowAt(start), group)) --start;
    }
    // Converting a shown row passes through two models, so it is done once per row here and not
    // again for each merged column. Rows before start keep -1 and are not read below.
    QList<int> recordRows(rows, -1);
    for (int r = start; r < rows; ++r) recordRows[r] = recordRowAt(r);
    for (int c : columns) {
        int r0 = start;
        while (r0 < rows) {
            int r1 = r0 + 1;
            while (r1 < rows && mismosValores(*records_, recordRows[r1 - 1], recordRows[r1], group)
                   && records_->valueAt(recordRows[r1 - 1], c) == records_->valueAt(recordRows[r1], c))
                ++r1;
            // A run is set as one span at its first row. A single row gets a span of 1 just when
            // an older, longer one is still there, as in a partial update, where the spans were
            // not cleared beforehand.
            if (r1 - r0 > 1) setSpan(r0, c, r1 - r0, 1);
            else if (rowSpan(r0, c) > 1) setSpan(r0, c, 1, 1);
            r0 = r1;
        }
    }
}

// State of the figures asked from the database. A watcher means the query is still out; figures
// without a watcher mean it was answered. The keys hold the query text with its values, so the
// same question is not asked twice, nor a failed one repeated while the data stays the same.
struct GridView::DatabaseFooter {
    QString key;  // the statement and values the figures were asked for
    QString failedKey;  // the last one the database could not answer
    QFutureWatcher<FooterFigures>* watcher = nullptr;
    std::optional<FooterFigures> figures;
};

void GridView::footerChanged()
{
    // Marked even when there is no footer strip, because footerText can be asked without one and
    // sums when it finds this mark. The timer is started just once however many signals arrive in
    // the same turn of the event loop.
    footerDirty_ = true;
    // Summed once the current change is over, never while painting.
    if (footer_ && !footerScheduled_) {
        footerScheduled_ = true;
        QTimer::singleShot(0, footer_, [this] {
            footerScheduled_ = false;
            if (footerDirty_) computeFooterTexts();
            fitFooterColumns();
            footer_->update();
        });
    }
}

void GridView::setFooterFromDatabase(bool on)
{
    footerFromDatabase_ = on;
    footerChanged();
}

void GridView::setFooterStatement(std::function<QString(const QString&)> statement)
{
    footerStatement_ = std::move(statement);
    // A new statement makes an earlier answer worthless even if the key came out the same, so the
    // next request is sent regardless of the key.
    footerDataChanged_ = true;
    footerChanged();
}

void GridView::setFooterSources(std::function<QList<FooterSource>(const QString&)> sources)
{
    footerSources_ = std::move(sources);
    footerDataChanged_ = true;
    footerChanged();
}

void GridView::setFooterParts(std::function<QList<QVariantMap>(const QVariantMap&)> parts)
{
    footerParts_ = std::move(parts);
    footerDataChanged_ = true;
    footerChanged();
}

bool GridView::footerPending() const
{
    // Bringing the footer up to date may itself send the query, so the answer counts a request
    // made by this very call. It is true as long as the figures have not been collected from the
    // watcher.
    if (footerDirty_) computeFooterTexts();
    return dbFooter_ && dbFooter_->watcher && !dbFooter_->figures;
}

bool GridView::requestDatabaseFooter() const
{
    // Returns true when the database supplies the figures, whether still on their way or already
    // applied, and false when the caller must sum the rows. Once the whole set is read, summing in
    // memory is enough. With unsaved changes the database would not yet know the values on screen.
    if (!footerFromDatabase_ || !records_ || footerSummaries_.isEmpty() || !records_->isOpen() || !records_->canFetchMore()
        || records_->hasPendingChanges())
        return false;
    // The sum of a selection concerns rows picked on screen, which a query over the whole set
    // cannot give. One selected row does not count as a selection, as in rowsForSums.
    if (options_.GridSumaSeleccion && selectedRecordRows().size() > 1) return false;
    db::Connection* connection = records_->readConnection();
    if (!connection || !connection->isOpen()) return false;
    const std::optional<FooterQuery> query = buildFooterQuery(*records_, footerSummaries_, filter(),
                                                              footerStatement_ ? footerStatement_(records_->selectSql()) : QString(),
                                                              footerSources_ ? footerSources_(records_->selectSql()) : QList<FooterSource>());
    if (!query) return false;
    // The key takes in the statement, its parts, and the parameters with their type and value. A
    // number 5 and a text 5 therefore make different keys, and a changed filter value leads to a
    // new request.
    QString key = query->sql;
    for (const FooterPart& part : query->parts) key += u'\n' + part.sql;
    for (auto it = query->params.cbegin(); it != query->params.cend(); ++it)
        key += u'\n' + it.key() + u'=' + it.value().typeName() + u':' + it.value().toString();
    // Row ranges side by side only for a one-statement query (sources already split the figures).
    const QList<QVariantMap> parts = footerParts_ && query->parts.isEmpty() ? footerParts_(query->params) : QList<QVariantMap>();
    for (const QVariantMap& part : parts)
        for (auto it = part.cbegin(); it != part.cend(); ++it) key += QStringLiteral("\npart ") + it.key() + u'=' + it.value().toString();
    if (!dbFooter_) dbFooter_ = std::make_shared<DatabaseFooter>();
    DatabaseFooter& f = *dbFooter_;
    // The database has already failed on this question and nothing has changed since, so the rows
    // are summed. This is also what ends the path from applyDatabaseFooter back through
    // computeFooterTexts after an error.
    if (key == f.failedKey && !footerDataChanged_) return false;
    // Same question and unchanged data: a query still out is waited for and not sent twice, and an
    // answer already collected is applied again. The latter happens, for example, after a
    // selection change has marked the footer as out of date.
    if (key == f.key && !footerDataChanged_ && (f.watcher || f.figures)) {
        if (f.figures && !f.watcher) applyDatabaseFooter();
        return true;
    }
    // A new request: the figures shown so far no longer apply.
    auto* self = const_cast<GridView*>(this);
    f.key = key;
    f.failedKey.clear();
    f.figures.reset();
    footerDataChanged_ = false;
    footerTexts_.clear();
    // The earlier query is not stopped; its watcher is just dropped. Its result cannot reach the
    // footer, since the finished handler compares its own watcher with the current one.
    if (f.watcher) f.watcher->deleteLater();
    auto promise = std::make_shared<QPromise<FooterFigures>>();
    f.watcher = new QFutureWatcher<FooterFigures>(self);
    QFutureWatcher<FooterFigures>* watcher = f.watcher;
    connect(watcher, &QFutureWatcherBase::finished, self, [this, watcher] {
        // A finished signal may arrive after a newer request has replaced this watcher, or after
        // footerText has already collected the result and cleared it. In both cases there is
        // nothing left to do.
        if (!dbFooter_ || dbFooter_->watcher != watcher) return;
        applyDatabaseFooter();
    });
    watcher->setFuture(promise->future());
    promise->start();
    // The task captures the connection's parameters, the query and the ranges by value, and shares
    // the promise. It touches neither the grid nor its record set, so the grid may change its rows
    // or go away while the query runs on the pool's thread.
    QThreadPool::globalInstance()->start([promise, params = connection->params(), q = *query, parts] {
        promise->addResult(parts.isEmpty() ? runFooterQuery(params, q) : runFooterQueryInParts(params, q, parts));
        promise->finish();
    });
    return true;
}

void GridView::applyDatabaseFooter() const
{
    DatabaseFooter& f = *dbFooter_;
    if (f.watcher) {
        // From the finished signal this returns at once. Called from footerText while the query is
        // still running, it blocks until the figures are there. The watcher is cleared right
        // after, which marks the answer as collected.
        f.watcher->waitForFinished();
        f.figures = f.watcher->result();
        f.watcher->deleteLater();
        f.watcher = nullptr;
    }
    if (!f.figures) return;
    // The figures are matched to the summaries by position, so an answer of another length cannot
    // be used. That can happen when the footer was declared anew while the query was running.
    if (!f.figures->error.isEmpty() || f.figures->values.size() != footerSummaries_.size()) {
        // Summed from the rows instead.
        qWarning("footer figures summed from the rows: %s", qPrintable(f.figures->error));
        // The order counts here: the failed key is recorded and the current one cleared before
        // computeFooterTexts runs. It calls requestDatabaseFooter again, which refuses the
        // recorded key, and so the rows are summed.
        f.failedKey = f.key;
        f.key.clear();
        f.figures.reset();
        footerDirty_ = true;
        computeFooterTexts();
    } else {
        footerTexts_.clear();
        for (int i = 0; i < footerSummaries_.size(); ++i) {
            const int c = columnOf(footerSummaries_[i].field);
            if (c >= 0) footerTexts_.insert(records_->fieldDef(c).name, figureText(footerSummaries_[i], f.figures->values[i]));
        }
        footerDirty_ = false;
        emit const_cast<GridView*>(this)->footerReady();
    }
    if (footer_) {
        const_cast<GridView*>(this)->fitFooterColumns();
        footer_->update();
    }
}

QString GridView::figureText(const FooterSummary& f, const std::optional<Currency>& value) const
{
    const int c = columnOf(f.field);
    if (!value) return QString();
    // The summary's own mask comes first. The column's mask applies just when the summary names no
    // decimals and is not a count, so that a count of rows does not come out formatted like an
    // amount. The column must exist; both callers check that beforehand.
    const QString mask = !f.mask.isEmpty() ? f.mask : f.decimals < 0 && f.kind != FooterSummary::Kind::Count ? model_->columnMask(c) : QString();
    if (!mask.isEmpty()) return f.prefix + maskText(QVariant::fromValue(*value), mask);
    const int scale = records_->fieldDef(c).scale;
    // Amounts at the company's display decimals; a count has none.
    const int decimals = f.decimals >= 0                              ? std::min(f.decimals, 4)
                         : f.kind == FooterSummary::Kind::Count       ? 0
                         : model_->columnKind(c) == ColumnKind::Amount ? model_->amountDecimals()
                         : scale > 0                                   ? std::min(scale, 4)
                                                                       : 2;
    return value ? f.prefix + QString::fromStdString(value->toDisplayString(decimals)) : QString();
}

void GridView::computeFooterTexts() const
{
    // The database is asked first. The footer then counts as up to date even if the figures are
    // still out, or each later call would try again; applyDatabaseFooter fills in the texts when
    // they arrive.
    if (requestDatabaseFooter()) {
        footerDirty_ = false;  // the texts come with the figures
        return;
    }
    footerTexts_.clear();
    for (const FooterSummary& f : footerSummaries_) {
        const int c = columnOf(f.field);
        if (c < 0) continue;
        std::optional<Currency> value;
        // skipRow leaves rows out of sums and averages. A count takes the non-null values without
        // asking it.
        if (f.kind == FooterSummary::Kind::Average) value = columnAverage(f.field, f.skipRow);
        else if (f.kind == FooterSummary::Kind::Count) value = Currency::fromInt(columnValueCount(f.field));
        else value = columnSum(f.field, f.skipRow);
        footerTexts_.insert(records_->fieldDef(c).name, figureText(f, value));
    }
    footerDirty_ = false;
    emit const_cast<GridView*>(this)->footerReady();
}

void GridView::fitFooterColumns()
{
    if (!records_ || !footer_) return;
    const QFontMetrics fm(footer_->font());
    for (int c = 0; c < records_->fieldCount(); ++c) {
        const QString text = footerTexts_.value(records_->fieldDef(c).name);
        if (text.isEmpty() || isColumnHidden(c)) continue;
        // The footer cell is 6 pixels narrower than its column, so 12 on top of the text's width
        // leaves room for the whole figure. Columns are just widened here, not narrowed when a
        // figure gets shorter.
        const int needed = fm.horizontalAdvance(text) + 12;
        if (columnWidth(c) < needed) setColumnWidth(c, needed);
    }
}

void GridView::setFooterSums(const QStringList& fields)
{
    QList<FooterSummary> summaries;
    // The last value, -1, names no number of decimals, so figureText falls back on the column's
    // mask or kind.
    for (const QString& f : fields) summaries.append({f, FooterSummary::Kind::Sum, {}, -1});
    setFooter(summaries);
}

void GridView::setFooter(const QList<FooterSummary>& summaries)
{
    footerSummaries_ = summaries;
    if (summaries.isEmpty()) {
        delete footer_;
        footer_ = nullptr;
    } else if (!footer_) {
        footer_ = new GridFooter(this);
        footer_->setObjectName(QStringLiteral("pieRejilla"));
        footer_->show();
        connect(horizontalHeader(), &QHeaderView::sectionResized, footer_, qOverload<>(&QWidget::update));
        connect(horizontalHeader(), &QHeaderView::sectionMoved, footer_, qOverload<>(&QWidget::update));
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, footer_, qOverload<>(&QWidget::update));
    }
    footerChanged();
    updateGeometries();
}

QString GridView::footerText(const QString& field) const
{
    // Gives the final text even while a query is out: if summing has sent one or an earlier one is
    // still running, the next line waits for it. Callers that must not block can ask footerPending
    // first.
    if (footerDirty_) computeFooterTexts();
    if (dbFooter_ && dbFooter_->watcher) applyDatabaseFooter();
    const int c = columnOf(field);
    return c < 0 ? QString() : footerTexts_.value(records_->fieldDef(c).name);
}

void GridView::updateGeometries()
{
    QTableView::updateGeometries();
    // More rows in sight (a larger window) may hold longer values.
    scheduleFit();
    if (!footer_ && !bandHeader_) return;
    // Room for the footer below the rows and the bands above the titles (the table sets its own
    // margins first).
    const int height = footer_ ? fontMetrics().height() + 8 : 0;
    // Both strips are plain child widgets that live in the viewport's margins. Titles of 24 and a
    // font height of 16 give bands of max(24, 22), that is 24, a top margin of 48 and a footer of
    // 24. The bands then take the first 24 pixels and the titles the next 24.
    QHeaderView* titles = horizontalHeader();
    const int titlesHeight = titles->isHidden() ? 0 : titles->height();
    const int bands = bandHeader_ ? std::max(titlesHeight, fontMetrics().height() + 6) : 0;
    const QMargins m = viewportMargins();
    const int top = titlesHeight + bands;
    // Writing the margins lays out the viewport again, so they are written just when they differ
    // from the wanted ones. The viewport's rectangle is read after this, because both strips are
    // placed from it.
    if (m.bottom() != height || m.top() != top) setViewportMargins(m.left(), top, m.right(), height);
    const QRect vp = viewport()->geometry();
    if (footer_) footer_->setGeometry(vp.left() - m.left(), vp.bottom() + 1, vp.width() + m.left(), height);
    if (bandHeader_) {
        if (!titles->isHidden()) titles->setGeometry(vp.left(), vp.top() - titlesHeight, vp.width(), titlesHeight);
        bandHeader_->setGeometry(vp.left(), vp.top() - top, vp.width(), bands);
        // The top margin has grown by the height of the bands, so the row header is moved down
        // with the viewport. Otherwise its numbers would stand higher than their rows.
        if (!verticalHeader()->isHidden())
            verticalHeader()->setGeometry(vp.left() - m.left(), vp.top(), m.left(), vp.height());
    }
}

void GridView::takeDefaultLayout()
{
    // Columns the window gave no width fit the rows read so far (at most 400 pixels).
    QHeaderView* h = horizontalHeader();
    for (int c = 0; c < h->count(); ++c) {
        // A width different from the header's default is taken as chosen by the window and left
        // alone here. Hidden columns are skipped, so they keep the width they had.
        if (h->sectionSize(c) != h->defaultSectionSize() || isColumnHidden(c)) continue;
        resizeColumnToContents(c);
        if (h->sectionSize(c) > kMaxFitWidth) h->resizeSection(c, kMaxFitWidth);
    }
    fitColumnsToContents();
    // Taken last, after the widths are settled, because showsDefaultLayout compares the layout
    // byte by byte. A snapshot made before fitting would differ from the screen straight away.
    defaultLayout_ = layoutBytes();
    defaultTaken_ = true;
}

void GridView::scheduleFit()
{
    // Scrolling, new rows, changed data and resizing all come here, so the requests of one turn of
    // the event loop share a single fit. Once the user has set a width by hand, none is scheduled.
    if (fitScheduled_ || userWidths_) return;
    fitScheduled_ = true;
    QTimer::singleShot(0, this, [this] {
        fitScheduled_ = false;
        fitColumnsToContents();
    });
}

bool fitColumns(QTableView& view, int maximum)
{
    if (!view.model()) return false;
    QHeaderView* h = view.horizontalHeader();
    bool cambia = false;
    for (int c = 0; c < h->count(); ++c) {
        if (view.isColumnHidden(c) || h->sectionSize(c) <= 0) continue;
        // Called through QAbstractItemView because the override in QTableView is protected. The
        // hint is taken from the rows in sight, which is why scrolling asks for another fit.
        const int valores = static_cast<QAbstractItemView&>(view).sizeHintForColumn(c);
        // The wider of title and values counts, up to the maximum, and a column is just widened.
        // At 80 pixels with a title of 95, values of 450 and a maximum of 400, it becomes 400; one
        // already at 420 stays there.
        const int necesita = std::min(maximum, std::max(h->sectionSizeHint(c), valores));
        if (h->sectionSize(c) >= necesita) continue;
        h->resizeSection(c, necesita);
        cambia = true;
    }
    return cambia;
}

void GridView::fitColumnsToContents()
{
    if (userWidths_ || !model()) return;
    // Checked before the widths change. If the grid still looks as designed, the fitted widths
    // become the new default below, so automatic fitting alone does not make the layout count as
    // changed by the user.
    const bool comoDisenada = defaultTaken_ && layoutBytes() == defaultLayout_;
    // A mouse button may be down while this runs, for instance while dragging the scroll bar. The
    // flag keeps the resizes made here from being taken for the user's.
    fitting_ = true;
    const bool cambia = fitColumns(*this, kMaxFitWidth);
    fitting_ = false;
    // Fitted, the layout as designed is the fitted one.
    if (cambia && comoDisenada) defaultLayout_ = layoutBytes();
}

bool GridView::showsDefaultLayout() const
{
    return !defaultTaken_ || layoutBytes() == defaultLayout_;
}

db::RecordSet* GridView::records() const
{
    return records_;
}

namespace {

// The grid's window: the top-level one, or the window shown in a sub-window of the main window's
// work area (whose own window is the main window).
const QWidget* ventanaDe(const QWidget* grid)
{
    const QWidget* w = grid;
    while (!w->isWindow() && w->parentWidget() && !qobject_cast<const QMdiSubWindow*>(w->parentWidget())) w = w->parentWidget();
    return w;
}

} // namespace

QString GridView::storageName() const
{
    // Window name, a dot and the grid's object name, so a grid named rejilla in a window named
    // Pedidos is stored as Pedidos.rejilla. Changing either name loses sight of the layouts
    // already stored. The grid must be in its final window when this is asked.
    return ventanaDe(this)->objectName() + u'.' + objectName();
}

void GridView::setStorage(TDmUsuarioConfiguracion* perUser, platform::Registry* registry, const QString& initialKey)
{
    // Both pointers are kept but not owned and may be null. They must stay valid as long as the
    // grid can load or save layouts.
    perUser_ = perUser;
    registry_ = registry;
    initialKey_ = initialKey;
}

bool GridView::storesPerUser(const TContextoSesion& session)
{
    return session.Usuario > 0 && session.ModoSeguridad != TModoSeguridad::msAbierto;
}

int GridView::columnOf(const QString& field) const
{
    return records_ ? records_->fieldIndex(field) : -1;
}

GridLayout GridView::layout() const
{
    GridLayout l;
    if (!records_) return l;
    const QHeaderView* h = horizontalHeader();
    for (int c = 0; c < records_->fieldCount(); ++c)
        l.columns.append({records_->fieldDef(c).name, h->visualIndex(c), columnWidth(c), !isColumnHidden(c)});
    l.sortField = sortField_;
    l.sortDescending = sortDescending_;
    if (incSearchColumn_ >= 0 && incSearchColumn_ < records_->fieldCount()) l.incSearchItem = records_->fieldDef(incSearchColumn_).name;
    return l;
}

void GridView::applyLayout(const GridLayout& layout)
{
    if (!records_) return;
    QList<GridColumnState> known;
    // Columns the record set no longer has are dropped, so an old layout can still be applied.
    // Columns the layout does not mention keep their visibility and width and give way to the
    // placed ones.
    for (const GridColumnState& c : layout.columns)
        if (columnOf(c.field) >= 0) known.append(c);
    std::stable_sort(known.begin(), known.end(), [](const auto& a, const auto& b) { return a.position < b.position; });
    QHeaderView* h = horizontalHeader();
    for (int target = 0; target < known.size(); ++target) {
        const int logical = columnOf(known[target].field);
        // The stored position may come from a set with more columns, so it is limited to the last
        // place. A position of 14 in a grid of 10 columns becomes 9. Going in ascending position
        // keeps a later move from shifting the columns already placed to its left.
        const int wanted = std::min(known[target].position, h->count() - 1);
        if (h->visualIndex(logical) != wanted) h->moveSection(h->visualIndex(logical), wanted);
        setColumnHidden(logical, !known[target].visible);
        // A hidden column reports a width of 0 when the layout is taken. Applying that would leave
        // it without width once shown again, so a width is set just when it is positive.
        if (known[target].width > 0) setColumnWidth(logical, known[target].width);
    }
    const int sortColumn = columnOf(layout.sortField);
    if (sortColumn >= 0) sortByColumn(sortColumn, layout.sortDescending ? Qt::DescendingOrder : Qt::AscendingOrder);
    incSearchColumn_ = columnOf(layout.incSearchItem);
    // Done after the stored visibility, since the layout may have been saved when the column was
    // still allowed and would bring it back.
    for (const QString& f : withheld_)
        if (columnOf(f) >= 0) setColumnHidden(columnOf(f), true);
    keepBandsTogether();
    footerChanged();
    emit layoutRestored();
}

void GridView::applyLayoutBytes(const QByteArray& bytes)
{
    // Empty or unreadable bytes leave the grid as it is, so callers can pass on whatever the
    // storage gave them.
    if (const auto l = GridLayout::fromBytes(bytes)) applyLayout(*l);
}

void GridView::loadLayout()
{
    // The default must be taken before the stored layout changes the columns, since
    // restoreDefaultLayout goes back to it. Later loads keep the first one.
    if (!defaultTaken_) takeDefaultLayout();
    QByteArray bytes;
    if (perUser_) bytes = perUser_->EstadoGrid(storageName());
    // The registry is asked when there is no user storage or when it has no row for this grid.
    // Saving differs: with a user storage, saveLayout writes there and leaves the registry alone.
    if (bytes.isEmpty() && registry_) bytes = CargaRejillaRegistro(*registry_, initialKey_, storageName());
    applyLayoutBytes(bytes);
    applyOptions();
}

void GridView::saveLayout()
{
    if (perUser_) perUser_->ActualizaGrid(storageName(), layoutBytes());
    else if (registry_) GuardaRejillaRegistro(*registry_, initialKey_, storageName(), layoutBytes());
}

void GridView::restoreDefaultLayout()
{
    applyLayoutBytes(defaultLayout_);
    // Widths may be fitted again, since the ones dragged by the user have just been replaced. The
    // filter is not part of the layout and stays as it was.
    userWidths_ = false;
    scheduleFit();
    if (sortField_.isEmpty() && GridLayout::fromBytes(defaultLayout_)) horizontalHeader()->setSortIndicator(-1, Qt::AscendingOrder);
    applyOptions();
}

int GridView::saveView(int number)
{
    if (!perUser_ || number < 0) return 0;
    // Without a prompt of the window's own, the usual input box.
    const bool ask = !perUser_->PideNombreVista;
    // The prompt is put in place for this one call and removed afterwards, so a prompt installed
    // by the window is not replaced and the storage object is left as found. A cancelled box
    // returns no name, and the view is then not created.
    if (ask)
        perUser_->PideNombreVista = []() -> std::optional<QString> {
            QString name;
            if (!Dialogos().inputText(QStringLiteral("Crear vista"), QStringLiteral("Nombre de la vista"), name)) return std::nullopt;
            return name;
        };
    const int saved = perUser_->UsuarioGridView(storageName(), layoutBytes(), filter().toBytes(), number);
    if (ask) perUser_->PideNombreVista = nullptr;
    return saved;
}

void GridView::loadView(int number)
{
    if (!perUser_ || number < 0) return;
    QByteArray bytes = number > 0 ? perUser_->EstadoView(storageName(), number) : QByteArray();
    // Number 0 stands for no view: the user storage is not asked, and the registry's layout is
    // used or else the designed one. A numbered view without stored bytes also falls back on the
    // registry.
    if (bytes.isEmpty() && registry_) bytes = CargaRejillaRegistro(*registry_, initialKey_, storageName());
    if (bytes.isEmpty() && number == 0) {
        // No view and nothing in the registry: the layout as designed.
        restoreDefaultLayout();
        return;
    }
    applyLayoutBytes(bytes);
    if (number > 0)
        if (const auto f = GridFilter::fromBytes(perUser_->FilterView(storageName(), number))) setFilter(*f);
    applyOptions();
}

void GridView::setOptions(const OpcionesRejilla& options)
{
    // Just stores the options. Sums and filter lists read them when they run, but the selection
    // mode changes when applyOptions is next called, as loadLayout, loadView and
    // restoreDefaultLayout do.
    options_ = options;
}

void GridView::withholdColumn(const QString& field)
{
    const int c = columnOf(field);
    if (c < 0) return;
    // Withholding is stronger than hiding: applyLayout and applyOptions hide the column again, and
    // the header menu does not offer it. The record set's own spelling is stored so that the menu
    // can compare names directly.
    withheld_.insert(records_->fieldDef(c).name);
    setColumnHidden(c, true);
}

void GridView::releaseColumn(const QString& field)
{
    const int c = columnOf(field);
    // Shows the column just when it had been withheld, so a column the user has hidden is not
    // brought back by a release without a withholding.
    if (c < 0 || !withheld_.remove(records_->fieldDef(c).name)) return;
    setColumnHidden(c, false);
}

bool GridView::isWithheld(const QString& field) const
{
    const int c = columnOf(field);
    return c >= 0 && withheld_.contains(records_->fieldDef(c).name);
}

QObject* GridView::columnComponent(const QString& field, const QString& name)
{
    // Gives back the object made earlier for the same name and field, so repeated calls share one.
    // Several fields may use the same name, hence the second check. The grid is the parent and
    // deletes them.
    for (auto* o : findChildren<GridColumnComponent*>(name, Qt::FindDirectChildrenOnly))
        if (o->field() == field) return o;
    auto* o = new GridColumnComponent(this, field);
    o->setObjectName(name);
    return o;
}

GridColumnComponent::GridColumnComponent(GridView* grid, const QString& field) : QObject(grid), grid_(grid), field_(field) {}

bool GridColumnComponent::isVisible() const
{
    // Tells whether the column is permitted, not whether it is on screen: one the user has hidden
    // through the menu still counts as visible here.
    return !grid_->isWithheld(field_);
}

void GridColumnComponent::setVisible(bool visible)
{
    if (visible) grid_->releaseColumn(field_);
    else grid_->withholdColumn(field_);
}

void GridView::applyOptions()
{
    for (const QString& f : withheld_)
        if (columnOf(f) >= 0) setColumnHidden(columnOf(f), true);
    setSelectionMode(options_.CheckboxMultiselect || options_.GridSeleccionPermanente ? QAbstractItemView::MultiSelection
                                                                                      : QAbstractItemView::ExtendedSelection);
}

void GridView::filterColumn(const QString& field, const QVariantList& values, bool include, const QStringList& texts)
{
    if (values.isEmpty()) return;
    if (columnOf(field) < 0) throw EVelmora(QStringLiteral("No se ha encontrado columna para filtrar el campo %1.").arg(field));
    GridFilter f = filter();
    // Adds to the conditions already there, even those on the same field; showHeaderMenu removes
    // those first when it wants to replace them. The field is stored in the record set's spelling,
    // which the menu relies on when it compares names.
    f.conditions.append({records_->fieldDef(columnOf(field)).name, values, include, texts});
    f.active = true;
    setFilter(f);
}

void GridView::filterColumnValue(const QString& field, const QVariant& value, bool include)
{
    filterColumn(field, {value}, include, {value.toString()});
}

void GridView::clearFilter()
{
    setFilter({});
}

const GridFilter& GridView::filter() const
{
    // Without records there is still a filter to refer to, so callers get an empty one and need no
    // check for null.
    static const GridFilter none;
    return proxy_ ? filter_ : none;
}

void GridView::setFilter(const GridFilter& filter)
{
    if (!proxy_) return;
    filter_ = filter;
    GridFilter rows = filter;
    if (statementTakes_) {
        // Conditions are split between the record set's statement and the rows. With conditions on
        // A, which the statement takes, and on B, the statement gets A and the proxy B, while
        // filter() still returns both for the menu and for saved views.
        QList<GridCondition> taken;
        if (filter.active)
            for (const GridCondition& c : filter.conditions)
                if (statementTakes_(c)) taken << c;
        rows.conditions.removeIf([this](const GridCondition& c) { return statementTakes_(c); });
        // Called even with an empty list, so that clearing or deactivating the filter also lifts
        // the conditions the statement took before.
        if (statementApply_) statementApply_(taken);
    }
    proxy_->setGridFilter(rows);
    emit filterChanged();
}

void GridView::setStatementFilter(std::function<bool(const GridCondition&)> takes,
                                  std::function<void(const QList<GridCondition>&)> apply)
{
    // Just stores the two functions. A filter already set is split by them when setFilter next
    // runs.
    statementTakes_ = std::move(takes);
    statementApply_ = std::move(apply);
}

QList<QPair<QVariant, QString>> GridView::filterValues(const QString& field) const
{
    QList<QPair<QVariant, QString>> out;
    const int c = columnOf(field);
    if (c < 0) return out;
    QList<int> rows;
    // With this option the list offers just values in rows that pass the present filter; without
    // it, those of the whole set. In both cases the set is read to its end first, so opening the
    // list can take time on a large one.
    if (options_.GridFiltroSeleccionados) {
        records_->fetchAll();
        for (int i = 0; i < shownRowCount(); ++i) rows.append(recordRowAt(i));
    } else {
        records_->fetchAll();
        for (int r = 0; r < records_->rowCount(); ++r) rows.append(r);
    }
    QMap<QString, QVariant> byText;
    for (int r : rows) {
        const QVariant v = records_->valueAt(r, c);
        if (!v.isValid() || v.isNull()) continue;
        const ColumnKind kind = model_->columnKind(c);
        // Values are listed by the text the user would recognise. Ticks read as Sí or No unless
        // the field has its own text function, and dates with a time use the record set's text.
        const QString text = isTick(kind) && !records_->hasTextHook(c)
                                 ? (tickChecked(kind, v) ? QStringLiteral("Sí") : QStringLiteral("No"))
                             : kind == ColumnKind::DateTime ? records_->textAt(r, c)
                                                            : model_->cellText(r, c);
        // Values that read the same appear once, and the first one met stands for them. Null
        // values were skipped above and so are not offered.
        if (!byText.contains(text)) byText.insert(text, v);
    }
    QStringList texts = byText.keys();
    // The map orders texts by character code, which would put accented capitals after Z. They are
    // sorted again by the rules of the user's language.
    std::sort(texts.begin(), texts.end(), [](const QString& a, const QString& b) { return QString::localeAwareCompare(a, b) < 0; });
    for (const QString& t : texts) out.append({byText.value(t), t});
    return out;
}

int GridView::shownRowCount() const
{
    return proxy_ ? proxy_->rowCount() : 0;
}

int GridView::recordRowAt(int shownRow) const
{
    if (!proxy_ || shownRow < 0 || shownRow >= proxy_->rowCount()) return -1;
    return model_->recordRow(proxy_->mapToSource(proxy_->index(shownRow, 0)).row());
}

void GridView::moveToCurrentRow(db::RecordSet& records) const
{
    const QModelIndex i = currentIndex();
    if (i.isValid()) records.moveTo(recordRowAt(i.row()));
}

int GridView::shownRowOf(int recordRow) const
{
    if (!proxy_ || recordRow < 0) return -1;
    // The reverse of recordRowAt. The model may not have the record row, and the proxy may have
    // filtered it out; both come out as -1, the second through the invalid index that
    // mapFromSource returns.
    const int v = model_->viewRow(recordRow);
    if (v < 0) return -1;
    return proxy_->mapFromSource(model_->index(v, 0)).row();
}

QList<int> GridView::selectedRecordRows() const
{
    QList<int> shown;
    if (!selectionModel()) return shown;
    for (const QModelIndex& i : selectionModel()->selectedRows()) shown.append(i.row());
    // The selection model does not promise an order, so the rows are sorted as shown before they
    // are converted. Callers get record rows in the order the clerk sees.
    std::sort(shown.begin(), shown.end());
    QList<int> out;
    for (int s : shown) out.append(recordRowAt(s));
    return out;
}

QList<int> GridView::rowsForSums() const
{
    if (options_.GridSumaSeleccion) {
        const QList<int> selected = selectedRecordRows();
        // One selected row is usually just the focused one, so it takes two or more for the sums
        // to be limited to the selection. Otherwise the set is read to its end and the shown rows
        // count, without the filtered ones.
        if (selected.size() > 1) return selected;
    }
    if (records_) records_->fetchAll();
    QList<int> rows;
    for (int i = 0; i < shownRowCount(); ++i) rows.append(recordRowAt(i));
    return rows;
}

namespace {

Currency cellAmount(const QVariant& v)
{
    // Amounts already held as Currency are used as they are, and floating values are converted one
    // by one, so the adding is done in Currency and not in floating point. Other types are read as
    // whole numbers.
    if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>();
    if (v.typeId() == QMetaType::Double || v.typeId() == QMetaType::Float) return Currency::fromDouble(v.toDouble());
    return Currency::fromInt(v.toLongLong());
}

bool isNull(const QVariant& v)
{
    return !v.isValid() || v.isNull();
}

} // namespace

Currency GridView::columnSum(const QString& field, const std::function<bool(int)>& skipRow) const
{
    const int c = columnOf(field);
    Currency sum;
    // An unknown column sums to zero. skipRow is given record rows, not shown ones, and null cells
    // add nothing.
    if (c < 0) return sum;
    for (int r : rowsForSums())
        if (skipRow && skipRow(r)) continue;
        else if (const QVariant v = records_->valueAt(r, c); !isNull(v)) sum += cellAmount(v);
    return sum;
}

std::optional<Currency> GridView::columnAverage(const QString& field, const std::function<bool(int)>& skipRow) const
{
    const int c = columnOf(field);
    if (c < 0) return std::nullopt;
    Currency sum;
    int64_t count = 0;
    for (int r : rowsForSums())
        if (skipRow && skipRow(r)) continue;
        else if (const QVariant v = records_->valueAt(r, c); !isNull(v)) {
            sum += cellAmount(v);
            ++count;
        }
    // With no values there is no average, and the footer stays blank where 0 would mislead. Nulls
    // do not count in the divisor: 10, null and 20 average 15.
    if (count == 0) return std::nullopt;
    return sum / Currency::fromInt(count);
}

int GridView::columnValueCount(const QString& field) const
{
    const int c = columnOf(field);
    if (c < 0) return 0;
    int count = 0;
    for (int r : rowsForSums())
        if (!isNull(records_->valueAt(r, c))) ++count;
    return count;
}

QMap<QString, Currency> GridView::groupSums(const QString& groupField, const QString& field) const
{
    QMap<QString, Currency> out;
    const int g = columnOf(groupField), c = columnOf(field);
    if (g < 0 || c < 0) return out;
    for (int r : rowsForSums()) {
        // The entry is made before the value is looked at, so a group with nothing but nulls is
        // still listed with 0. Groups are told apart by their shown text, not by the raw value.
        Currency& sum = out[records_->textAt(r, g)];
        if (const QVariant v = records_->valueAt(r, c); !isNull(v)) sum += cellAmount(v);
    }
    return out;
}

QStringList GridView::keyFields() const
{
    // Keys declared for the grid take the place of the record set's own.
    if (!keyFields_.isEmpty() || !records_) return keyFields_;
    return records_->keyFields();
}

QVariant GridView::focusedKey() const
{
    return keyOfShownRow(currentIndex().row());
}

int GridView::shownRowOfKey(const QVariant& key, int within) const
{
    const QStringList keys = keyFields();
    if (!records_ || isNull(key) || keys.isEmpty()) return -1;
    QVariantMap wanted;
    if (keys.size() == 1) {
        wanted.insert(keys.first(), key);
    } else {
        // A key of several fields comes as a list in the order of keyFields, the form
        // keyOfRecordRow returns. A list of another length cannot match and gives -1.
        const QVariantList values = key.toList();
        if (values.size() != keys.size()) return -1;
        for (int i = 0; i < keys.size(); ++i) wanted.insert(keys[i], values[i]);
    }
    // Finding the row also makes it the record set's current one, even though this method is
    // const. The limit within keeps the search to that many rows, so a set read on demand need not
    // be read to its end. A row found but filtered out still gives -1.
    if (!(within < 0 ? records_->locate(wanted) : records_->locateWithin(wanted, within))) return -1;
    return shownRowOf(records_->currentRow());
}

bool GridView::focusKey(const QVariant& key)
{
    const int shown = shownRowOfKey(key);
    if (shown < 0) return false;
    const QModelIndex index = proxy_->index(shown, std::max(0, currentIndex().column()));
    selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(index);
    return true;
}

QVariant GridView::keyOfShownRow(int shown) const
{
    return keyOfRecordRow(recordRowAt(shown));
}

QVariant GridView::keyOfRecordRow(int row) const
{
    const QStringList keys = keyFields();
    if (!records_ || keys.isEmpty() || row < 0) return {};
    QVariantList values;
    for (const QString& k : keys) {
        const int f = records_->fieldIndex(k);
        if (f < 0) throw EVelmora(QStringLiteral("No se ha encontrado el campo %1 en %2.").arg(k, storageName()));
        values.append(records_->valueAt(row, f));
    }
    // One key field gives the plain value and several give a list. shownRowOfKey expects just this
    // form, so a key taken here can be used to find the row again after a re-read.
    return values.size() == 1 ? values.first() : QVariant(values);
}

QVariant GridView::cellValue(int shownRow, const QString& field) const
{
    const int c = columnOf(field);
    if (c < 0) throw EVelmora(QStringLiteral("Campo %1 no encontrado en la rejilla.").arg(field));
    const int row = recordRowAt(shownRow);
    return row < 0 ? QVariant() : records_->valueAt(row, c);
}

void GridView::refreshKeepingPlace()
{
    if (!records_) return;
    if (shownRowCount() == 0) {
        records_->refresh();
        resort();
        return;
    }
    const int top = verticalScrollBar()->value();
    const int focused = currentIndex().row();
    // The keys are taken before the re-read, since row numbers mean nothing afterwards. If focused
    // row 5 has been deleted, the row that was 6 is sought next and then the one that was 4. At
    // the first or last row the missing neighbour gives a null key and is passed over.
    const QVariant candidates[] = {keyOfShownRow(focused), keyOfShownRow(focused + 1), keyOfShownRow(focused - 1)};
    // A persistent selection survives the re-read, by key.
    QVariantList selectedKeys;
    if (options_.GridSeleccionPermanente && selectionModel())
        for (const QModelIndex& i : selectionModel()->selectedRows()) selectedKeys.append(keyOfShownRow(i.row()));
    // Rows are sought among as many as were read before: a set read on demand is not read to
    // its end for a row that has gone.
    const int read = records_->rowCount();
    records_->refresh();
    resort();
    for (const QVariant& k : candidates) {
        const int shown = isNull(k) ? -1 : shownRowOfKey(k, read);
        if (shown < 0) continue;
        const QModelIndex index = proxy_->index(shown, std::max(0, currentIndex().column()));
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
        // Selecting comes after setCurrentIndex, whose ClearAndSelect would wipe these rows out.
        for (const QVariant& s : selectedKeys)
            if (const int row = shownRowOfKey(s, read); row >= 0)
                selectionModel()->select(proxy_->index(row, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
        // scrollTo may have moved the view, so the earlier position is put back last and the rows
        // do not jump under the clerk's eyes.
        verticalScrollBar()->setValue(top);
        return;
    }
    if (shownRowCount() == 0) return;
    // Rows left unread: the first row; the whole set read: the last, as the nearest to the end.
    const QModelIndex fallback = proxy_->index(records_->canFetchMore() ? 0 : shownRowCount() - 1, 0);
    selectionModel()->setCurrentIndex(fallback, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    scrollTo(fallback);
}

void GridView::resort()
{
    if (!sortField_.isEmpty() && columnOf(sortField_) >= 0)
        model_->sort(columnOf(sortField_), sortDescending_ ? Qt::DescendingOrder : Qt::AscendingOrder);
}

void GridView::setOrderField(const QString& orderField, db::Connection* connection)
{
    orderField_ = orderField;
    orderConnection_ = connection;
    const bool on = !orderField.isEmpty();
    // The drag flags belong to the proxy, which setRecords creates anew, so this must be called
    // after setRecords. An empty field name switches dragging off. The connection is kept but not
    // owned.
    if (proxy_) proxy_->setDraggable(on);
    setDragEnabled(on);
    setAcceptDrops(on);
    viewport()->setAcceptDrops(on);
    setDropIndicatorShown(on);
    setDragDropMode(on ? QAbstractItemView::DragDrop : QAbstractItemView::NoDragDrop);
    setDefaultDropAction(Qt::MoveAction);
}

void GridView::setRowStyle(RowStyleFunction style)
{
    // The proxy holds a pointer to this member, so it need not be told of the new function;
    // repainting is enough.
    rowStyle_ = std::move(style);
    viewport()->update();
}

RowStyle GridView::rowStyle(int shownRow) const
{
    if (!proxy_ || shownRow < 0 || shownRow >= proxy_->rowCount()) return {};
    return proxy_->styleOf(shownRow);
}

void GridView::setCellStyle(CellStyleFunction style)
{
    cellStyle_ = std::move(style);
    viewport()->update();
}

RowStyle GridView::cellStyle(int shownRow, const QString& field) const
{
    if (!proxy_ || shownRow < 0 || shownRow >= proxy_->rowCount()) return {};
    return proxy_->styleOf(shownRow, columnOf(field));
}

void GridView::setLookupColumn(const QString& field, db::RecordSet* lookup, const QString& keyField, const QString& nameField)
{
    // Names by code, read from the lookup when first needed and again after it re-opens.
    auto names = std::make_shared<std::optional<QHash<QString, QString>>>();
    // A column declared again drops the links of its earlier lookup.
    QList<QMetaObject::Connection>& links = lookupLinks_[field.toUpper()];
    // Otherwise each new declaration would leave the handlers of the previous lookup connected and
    // keep its names alive.
    for (const QMetaObject::Connection& c : std::as_const(links)) disconnect(c);
    links.clear();
    if (lookup) {
        links << connect(lookup, &db::RecordSet::opened, this, [names, this] {
            names->reset();
            viewport()->update();
        });
        links << connect(lookup, &db::RecordSet::closed, this, [names] { names->reset(); });
    }
    // The function may outlive the lookup set. This pointer turns null when the set is deleted,
    // and codes then show as they are.
    QPointer<db::RecordSet> guarded(lookup);
    cellDisplays_[field.toUpper()].text = [names, guarded, keyField, nameField](const QVariant& v) -> QString {
        if (!v.isValid() || v.isNull()) return QString();
        if (!names->has_value()) {
            // Built at the first cell drawn and kept. If the lookup is closed at that moment the
            // empty table is kept too, and the codes stay until the opened signal clears it. Codes
            // are trimmed on both sides of the comparison, and for a repeated code the last row's
            // name wins.
            QHash<QString, QString> h;
            if (guarded && guarded->isOpen()) {
                guarded->fetchAll();
                const int k = guarded->fieldIndex(keyField), n = guarded->fieldIndex(nameField);
                if (k >= 0 && n >= 0)
                    for (int r = 0; r < guarded->rowCount(); ++r)
                        h.insert(guarded->valueAt(r, k).toString().trimmed(), guarded->valueAt(r, n).toString());
            }
            *names = std::move(h);
        }
        const QString code = v.toString().trimmed();
        const auto it = (*names)->constFind(code);
        return it == (*names)->constEnd() ? code : *it;
    };
    viewport()->update();
}

void GridView::setCheckColumn(const QString& field, std::function<bool(const QVariant&)> checked)
{
    cellDisplays_[field.toUpper()].checked = std::move(checked);
    viewport()->update();
}

void GridView::setColumnKind(const QString& field, ColumnKind kind)
{
    if (model_) model_->setColumnKind(field, kind);
    footerChanged();
}

void GridView::setColumnMask(const QString& field, const QString& mask)
{
    // The mask is remembered here as well as given to the model, so that setRecords can pass it on
    // to the next model. An empty mask removes it.
    if (mask.isEmpty()) masks_.remove(field.toUpper());
    else masks_.insert(field.toUpper(), mask);
    if (model_) model_->setColumnMask(field, mask);
    footerChanged();
}

void GridView::setCaptions(const QList<QPair<QString, QString>>& captions)
{
    if (!model_) return;
    for (const auto& [field, caption] : captions) model_->setTitle(field, caption);
}

void GridView::showColumns(const QList<QPair<QString, QString>>& columns)
{
    shownColumns_ = columns;
    setCaptions(columns);
    applyShownColumns();
}

void GridView::applyShownColumns()
{
    if (shownColumns_.isEmpty() || !records_ || !model_ || records_->fieldCount() == 0) return;
    QHeaderView* h = horizontalHeader();
    for (int c = 0; c < records_->fieldCount(); ++c) {
        const QString name = records_->fieldDef(c).name;
        const bool listed = std::any_of(shownColumns_.cbegin(), shownColumns_.cend(),
                                        [&](const auto& p) { return p.first.compare(name, Qt::CaseInsensitive) == 0; });
        // Columns not listed are hidden, whatever their state was before. Names are compared
        // without regard to case.
        setColumnHidden(c, !listed);
    }
    int destino = 0;
    for (const auto& [field, caption] : shownColumns_) {
        const int c = columnOf(field);
        if (c < 0) continue;
        // The counter moves on just for fields that exist, so a missing one leaves no gap: with A,
        // Z and B listed and Z unknown, A gets place 0 and B place 1.
        h->moveSection(h->visualIndex(c), destino++);
    }
}

QStringList GridView::uncaptionedColumns() const
{
    QStringList out;
    if (!records_ || !model_) return out;
    for (int c = 0; c < records_->fieldCount(); ++c)
        if (!isColumnHidden(c) && isUncaptioned(records_->fieldDef(c), model_->columnTitle(c))) out << records_->fieldDef(c).name;
    return out;
}

QString GridView::shownText(int shownRow, const QString& field) const
{
    const int c = columnOf(field);
    if (c < 0) throw EVelmora(QStringLiteral("La rejilla no tiene el campo %1.").arg(field));
    if (!proxy_ || shownRow < 0 || shownRow >= proxy_->rowCount()) return {};
    // Asks the proxy and not the record set, so looked-up names, masks and other display functions
    // are in the text as on screen. An unknown field throws, while a row out of range gives an
    // empty text.
    return proxy_->data(proxy_->index(shownRow, c), Qt::DisplayRole).toString();
}

void GridView::showEvent(QShowEvent* event)
{
    QTableView::showEvent(event);
    // Every visible column has a caption of its own, never its database name.
    Q_ASSERT_X(uncaptionedColumns().isEmpty(), "GridView", qPrintable(QStringLiteral("%1: columns without a caption: %2")
                                                                             .arg(storageName(), uncaptionedColumns().join(u' '))));
}

bool GridView::viewportEvent(QEvent* event)
{
    if (event->type() == QEvent::ToolTip) {
        // A cell too narrow for its text shows the whole text in its tip.
        auto* help = static_cast<QHelpEvent*>(event);
        const QModelIndex index = indexAt(help->pos());
        // A tip supplied by the model, such as the hidden text of an icon column, goes first; this
        // one is for cells without a tip.
        if (index.isValid() && !model()->data(index, Qt::ToolTipRole).isValid()) {
            const QString text = model()->data(index, Qt::DisplayRole).toString();
            // Takes off the margin that cells leave on both sides of their text. A cell of 80
            // pixels with a margin of 2 has 80 - 2 * 3 = 74 for the text, so one of 75 gets a tip.
            const int room = visualRect(index).width() - 2 * (style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, this) + 1);
            if (!text.isEmpty() && fontMetrics().horizontalAdvance(text) > room) {
                QToolTip::showText(help->globalPos(), text, viewport(), visualRect(index));
                return true;
            }
        }
    }
    return QTableView::viewportEvent(event);
}

void GridView::setIconColumn(const QString& field, std::function<QIcon(const QVariant&)> icon)
{
    cellDisplays_[field.toUpper()].icon = std::move(icon);
    viewport()->update();
}

void GridView::setTextColumn(const QString& field, std::function<QString(const QVariant&)> text)
{
    cellDisplays_[field.toUpper()].text = std::move(text);
    viewport()->update();
}

void GridView::setTextColumn(const QString& field, const QStringList& textsByCode)
{
    setTextColumn(field, [textsByCode](const QVariant& v) -> QString {
        if (!v.isValid() || v.isNull()) return QString();
        bool ok = false;
        const int code = v.toInt(&ok);
        // With the texts Alta and Baja, code 1 reads Baja. A code outside the list, such as 5, or
        // one that is not a number is shown as it is, so unexpected data stays visible.
        return ok && code >= 0 && code < textsByCode.size() ? textsByCode.at(code) : v.toString();
    });
}

void GridView::moveRow(int target, int dragged)
{
    if (!records_ || orderField_.isEmpty()) return;
    // Renumbering needs the whole list, so the rest is read before the displayed order is noted.
    // Both arguments are shown rows and are converted to record rows before the move changes
    // anything.
    records_->fetchAll();
    std::vector<int> displayed;
    for (int i = 0; i < shownRowCount(); ++i) displayed.push_back(recordRowAt(i));
    const int targetRow = recordRowAt(target), draggedRow = recordRowAt(dragged);
    if (targetRow < 0 || draggedRow < 0) return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        // A mover set by the window replaces the usual renumbering. Both work on record rows.
        if (rowMover_)
            rowMover_(targetRow, draggedRow);
        else
            ReordenaFilas(*records_, targetRow, draggedRow, orderField_, orderConnection_, displayed);
    } catch (...) {
        QApplication::restoreOverrideCursor();
        // Puts the rows back in their sorted order before the error goes on to the caller. The
        // wait cursor is taken off on this path too, or it would stay on while the message is
        // shown.
        resort();
        throw;
    }
    QApplication::restoreOverrideCursor();
    // Shown by the order field, the dragged row focused in its new place.
    const QVariant draggedKey = keyOfRecordRow(draggedRow);
    sortByColumn(columnOf(orderField_), Qt::AscendingOrder);
    if (const int shown = shownRowOfKey(draggedKey); shown >= 0)
        selectionModel()->setCurrentIndex(proxy_->index(shown, 0), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void GridView::dragEnterEvent(QDragEnterEvent* event)
{
    if (!orderField_.isEmpty() && event->source() == this) event->acceptProposedAction();
    else event->ignore();
}

void GridView::dragMoveEvent(QDragMoveEvent* event)
{
    if (!orderField_.isEmpty() && event->source() == this) event->acceptProposedAction();
    else event->ignore();
}

void GridView::dropEvent(QDropEvent* event)
{
    if (orderField_.isEmpty() || event->source() != this) {
        event->ignore();
        return;
    }
    // A drop below the last row gives -1 and does nothing. The dragged row is the current one, so
    // one row moves even when several are selected.
    const int target = indexAt(event->position().toPoint()).row();
    const int dragged = currentIndex().row();
    // Qt's view removes the selected rows from the model after a drag that ends as a move.
    // Reporting no action prevents that, since moveRow has its own way of reordering.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
    if (target < 0 || dragged < 0 || target == dragged) return;
    // Errors of the move are shown here, because Qt does not support exceptions leaving an event
    // handler.
    try {
        moveRow(target, dragged);
    } catch (const EVelmora& e) {
        MensajeError(e.message());
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error reordenando las líneas del transporte.\r\n") + e.message());
    }
}

void GridView::setIncrementalSearchColumn(int column)
{
    incSearchColumn_ = column;
    typed_.clear();
}

void GridView::keyboardSearch(const QString& search)
{
    if (search.isEmpty()) return;
    // A pause of a second starts a new search.
    if (!lastKey_.isValid() || lastKey_.elapsed() > 1000) typed_.clear();
    lastKey_.start();
    // A key is added just when the longer text is found. After ma, an x without a match leaves ma,
    // so the next key continues from the last text that matched. With nothing typed yet, a miss
    // leaves the search empty.
    if (searchText(typed_ + search)) typed_ += search;
}

bool GridView::searchText(const QString& text)
{
    if (!records_ || !model() || text.isEmpty()) return false;
    // Without a chosen search column the focused one is used. The search starts at the top each
    // time and compares the beginning of the shown text, without regard to case. The set is read
    // to its end, since the match may lie among rows still unread.
    const int column = incSearchColumn_ >= 0 ? incSearchColumn_ : std::max(0, currentIndex().column());
    if (column >= model()->columnCount()) return false;
    if (model_->canFetchMore({})) records_->fetchAll();
    for (int r = 0; r < model()->rowCount(); ++r) {
        const QModelIndex index = model()->index(r, column);
        if (!model()->data(index, Qt::DisplayRole).toString().startsWith(text, Qt::CaseInsensitive)) continue;
        selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
        scrollTo(index);
        return true;
    }
    return false;
}

void GridView::keyPressEvent(QKeyEvent* event)
{
    // Backspace takes back one letter while a search is under way and otherwise keeps its usual
    // meaning. Removing the last letter leaves the focus where it is, because searchText refuses
    // an empty text.
    if (event->key() == Qt::Key_Backspace && !typed_.isEmpty() && !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        typed_.chop(1);
        lastKey_.start();
        searchText(typed_);
        event->accept();
        return;
    }
    QTableView::keyPressEvent(event);
}

report::SheetTable GridView::sheet() const
{
    return gridSheet(*this);
}

bool GridView::hasCellDisplay(int column) const
{
    db::RecordSet* r = records();
    if (!r || column < 0 || column >= r->fieldCount() || cellDisplays_.isEmpty()) return false;
    return cellDisplays_.contains(r->fieldDef(column).name.toUpper());
}

void GridView::exportXlsx(const QString& path) const
{
    exportGridXlsx(*this, path);
}

bool GridView::exportToExcel(const QString& folder, const QString& name)
{
    QString path = Dialogos().saveFileName(QStringLiteral("Exportar a Excel"), QDir(folder).filePath(name + QStringLiteral(".xlsx")),
                                           QStringLiteral("Archivos Excel (*.xlsx)"));
    if (path.isEmpty()) return false;
    // The dialog may return a name typed without the extension, so it is added; any case of it is
    // accepted.
    if (!path.endsWith(QLatin1String(".xlsx"), Qt::CaseInsensitive)) path += QStringLiteral(".xlsx");
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        exportXlsx(path);
    } catch (const std::exception& e) {
        // Restored before the message opens, so the clerk does not face a wait cursor on a box
        // that needs an answer. False stands for a cancelled dialog as well as for a failed
        // export.
        QApplication::restoreOverrideCursor();
        MensajeError(QStringLiteral("Ha ocurrido un problema exportando la rejilla:\r\n") + TextoExcepcion(e));
        return false;
    }
    QApplication::restoreOverrideCursor();
    MensajeInformacion(QStringLiteral("La rejilla ha sido guardada en formato Excel."));
    return true;
}

QByteArray GridView::listingTemplate(const QString& title) const
{
    // Gives the template of the first part alone. A listing too wide for one page has further
    // parts, which print goes through.
    return gridListingTemplate(planGridPrint(*this), 0, title);
}

void GridView::print(TVelMultiprint& printer, const QString& title)
{
    printGrid(*this, printer, title);
}

bool GridView::exportToStartFolder()
{
    QString name = ventanaDe(this)->windowTitle();
    // The window's title becomes the suggested file name, and slashes in it would be read as
    // folders. A title such as Pedidos 1/2 turns into Pedidos 1-2.
    name.replace(u'/', u'-').replace(u'\\', u'-');
    const TContextoSesion* session = windowSession();
    const QString folder = session && !session->Empresa().RDPRutaInicialGestor.isEmpty() ? session->Empresa().RDPRutaInicialGestor
                                                                                          : QDir::homePath();
    return exportToExcel(folder, name.isEmpty() ? QStringLiteral("Rejilla") : name);
}

void GridView::setReadOnlyColumns(const QStringList& fields)
{
    for (const QString& f : fields) {
        // Remembered for models created later by setRecords, and given to the present one if there
        // is one. Columns are added to those declared before.
        readOnly_ << f.toUpper();
        if (model_) model_->setReadOnlyColumn(f);
    }
}

void GridView::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    menu.addAction(QStringLiteral("Exportar a Excel"), this, [this] { exportToStartFolder(); });
    menu.addAction(QStringLiteral("Volver a configuración por defecto"), this, [this] { restoreDefaultLayout(); });
    QAction* quitar = menu.addAction(QStringLiteral("Quitar filtro"), this, [this] { clearFilter(); });
    quitar->setEnabled(!filter().isEmpty());
    menu.exec(event->globalPos());
}

void GridView::showHeaderMenu(const QPoint& pos)
{
    if (!records_) return;
    const int column = horizontalHeader()->logicalIndexAt(pos);
    QMenu menu(this);
    if (column >= 0 && userFiltering_) {
        const QString field = records_->fieldDef(column).name;
        QMenu* values = menu.addMenu(QStringLiteral("Filtrar"));
        values->addAction(QStringLiteral("(Todos)"), this, [this, field] {
            GridFilter f = filter();
            // Drops the conditions on this column and keeps those on others. The filter stays
            // active just while something is left in it.
            f.conditions.removeIf([&](const GridCondition& c) { return c.field == field; });
            f.active = !f.conditions.isEmpty();
            setFilter(f);
        });
        // The list is built when the menu opens, which reads the whole set through filterValues.
        for (const auto& [value, text] : filterValues(field)) {
            values->addAction(text, this, [this, field, value = value] {
                GridFilter f = filter();
                // Choosing a value replaces the column's earlier choice. The old conditions go
                // first because filterColumnValue adds to what is there, and two different values
                // required of one field would leave no rows.
                f.conditions.removeIf([&](const GridCondition& c) { return c.field == field; });
                setFilter(f);
                filterColumnValue(field, value, true);
            });
        }
        menu.addSeparator();
    }
    for (int c = 0; c < records_->fieldCount(); ++c) {
        const QString& name = records_->fieldDef(c).name;
        if (withheld_.contains(name)) continue;
        // When the window limits what may be offered, a hidden column outside that list is left
        // out. One already on screen stays in the menu, so it can still be hidden.
        if (!offered_.isEmpty() && isColumnHidden(c) && !offered_.contains(name, Qt::CaseInsensitive)) continue;
        QAction* a = menu.addAction(model_->columnTitle(c));
        a->setCheckable(true);
        a->setChecked(!isColumnHidden(c));
        connect(a, &QAction::toggled, this, [this, c](bool on) { setColumnHidden(c, !on); });
    }
    menu.exec(horizontalHeader()->mapToGlobal(pos));
}

} // namespace widgets
