/*
 * Keeps in-grid editing under control: which row and cells can be edited, how typed values reach
 * the record set, and which widgets show meanwhile. A held row is kept by filtering events of the
 * grid, its viewport and the cell editors, and by moving the focus back when it slips to another
 * row. List editing saves the grid's settings on entry and, on leaving, posts the row, runs the
 * save callback and restores those settings, in that order, so a handled failure leaves the mode
 * on. Callers deal in record rows while the view counts shown rows, hence the conversions through
 * the grid.
 */
#include "widgets/RowEditing.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QChildEvent>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>
#include <algorithm>

#include "base/Excepciones.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/RecordSet.h"
#include "widgets/GridView.h"

namespace widgets {

// ---------------------------------------------------------------- InPlaceRowEdit

InPlaceRowEdit::InPlaceRowEdit(GridView* grid, QList<QWidget*> browseButtons, QList<QWidget*> editButtons)
    : QObject(grid), grid_(grid)
{
    for (QWidget* w : browseButtons) browse_ << w;
    for (QWidget* w : editButtons) {
        edit_ << w;
        w->hide();
    }
    // Keys arrive at the grid and mouse events at its viewport, so both are filtered. The filter
    // stays installed for good and lets everything through while no row is held.
    grid_->installEventFilter(this);
    grid_->viewport()->installEventFilter(this);
}

void InPlaceRowEdit::begin(int recordRow)
{
    for (const QPointer<QWidget>& w : browse_)
        if (w) w->hide();
    for (const QPointer<QWidget>& w : edit_)
        if (w) w->show();
    // Must be set before focusRow(), which reads it to find the row to show.
    row_ = recordRow;
    focusRow();
    // A second begin() without an end() would otherwise leave the earlier connection alive beside
    // the new one.
    disconnect(change_);
    // Putting the focus back raises currentChanged again from inside this handler; that nested
    // call finds the row equal to row_ and stops, so there is no endless loop.
    change_ = connect(grid_->selectionModel(), &QItemSelectionModel::currentChanged, this, [this](const QModelIndex& current) {
        if (row_ >= 0 && current.isValid() && grid_->recordRowAt(current.row()) != row_) focusRow();
    });
    grid_->setEditTriggers(QAbstractItemView::AllEditTriggers);
    grid_->setFocus();
}

void InPlaceRowEdit::end()
{
    // Cleared first, so the filter and the change handler are already idle while the widgets are
    // swapped back.
    row_ = -1;
    disconnect(change_);
    for (const QPointer<QWidget>& w : edit_)
        if (w) w->hide();
    for (const QPointer<QWidget>& w : browse_)
        if (w) w->show();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
}

// Returning true swallows the event before its widget sees it; false lets it go on as usual.
bool InPlaceRowEdit::eventFilter(QObject* o, QEvent* e)
{
    if (row_ < 0) return false;
    switch (e->type()) {
    case QEvent::ChildPolished:
        // Cell editors: our filter before the delegate's, which would close them on Esc.
        if (o == grid_->viewport())
            if (auto* child = qobject_cast<QWidget*>(static_cast<QChildEvent*>(e)->child())) child->installEventFilter(this);
        return false;
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseButtonRelease:
        if (o == grid_->viewport()) {
            const QModelIndex i = grid_->indexAt(static_cast<QMouseEvent*>(e)->position().toPoint());
            // The empty area gives an invalid index and its clicks pass. With record row 7 held, a
            // click on the line showing record 3 is swallowed, whatever position sorting gave
            // either of them.
            return i.isValid() && grid_->recordRowAt(i.row()) != row_;
        }
        return false;
    case QEvent::KeyPress: {
        const auto* k = static_cast<QKeyEvent*>(e);
        // Besides the grid and its viewport, the filter sits on the viewport's children, put there
        // at ChildPolished.
        const bool editor = o != grid_ && o != grid_->viewport();
        switch (k->key()) {
        case Qt::Key_Up:
        case Qt::Key_Down:
        case Qt::Key_PageUp:
        case Qt::Key_PageDown:
            return true;
        case Qt::Key_Escape:
            return editor;
        case Qt::Key_Home:
        case Qt::Key_End:
            // On the grid, Ctrl+Home and Ctrl+End would jump to another row. Inside an editor they
            // move the text cursor, so they pass.
            return !editor && (k->modifiers() & Qt::ControlModifier);
        case Qt::Key_Tab:
        case Qt::Key_Backtab:
            // Tab past the row's last cell (or before its first) would go to another row.
            return !otherColumn(k->key() == Qt::Key_Backtab || (k->modifiers() & Qt::ShiftModifier));
        default:
            return false;
        }
    }
    default:
        return false;
    }
}

// Whether a visible column follows (or precedes) the focused one on screen.
bool InPlaceRowEdit::otherColumn(bool backwards) const
{
    // Walks visual positions, not logical ones, because the user may have dragged columns. With
    // four columns, the last one hidden and the focus on visual 2, going forwards tries 3
    // (hidden), stops at 4 and gives false, so the caller swallows Tab. Without a current cell the
    // answer is also false.
    const QModelIndex current = grid_->currentIndex();
    if (!current.isValid()) return false;
    const QHeaderView* h = grid_->horizontalHeader();
    for (int v = h->visualIndex(current.column()) + (backwards ? -1 : 1); v >= 0 && v < h->count(); v += backwards ? -1 : 1)
        if (!grid_->isColumnHidden(h->logicalIndex(v))) return true;
    return false;
}

void InPlaceRowEdit::focusRow()
{
    const int shown = grid_->shownRowOf(row_);
    // The held record may not be among the shown rows; the focus then stays where it is.
    if (shown < 0) return;
    const QModelIndex current = grid_->currentIndex();
    int column = current.isValid() ? current.column() : -1;
    // Keeps the current column when it can be seen, so the user returns to the same field;
    // otherwise takes the leftmost visible one, c being a visual position here.
    if (column < 0 || grid_->isColumnHidden(column))
        for (int c = 0; c < grid_->model()->columnCount(); ++c)
            if (!grid_->isColumnHidden(grid_->horizontalHeader()->logicalIndex(c))) {
                column = grid_->horizontalHeader()->logicalIndex(c);
                break;
            }
    if (current.isValid() && current.row() == shown && current.column() == column) return;
    // If every column is hidden and there was no current cell, column is still -1 and becomes 0 to
    // give a usable index.
    grid_->setCurrentIndex(grid_->model()->index(shown, std::max(column, 0)));
}

bool postRow(db::RecordSet& records)
{
    try {
        if (records.state() != db::RecordSet::State::Browse) records.post();
    } catch (const db::Refused& r) {
        // A refusal without text is silent: the caller learns of it from the false result alone.
        if (!r.message().isEmpty()) MensajeAviso(r.message(), true);
        return false;
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
        return false;
    } catch (const EVelmora& e) {
        MensajeAviso(e.message(), true);
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- in-list editing

EditableColumnsDelegate::EditableColumnsDelegate(GridView* grid, QStringList fields)
    : QStyledItemDelegate(grid), grid_(grid), fields_(std::move(fields))
{
}

bool EditableColumnsDelegate::editable(const QModelIndex& index) const
{
    // The index's column is used directly as the field number, hence the range check before
    // fieldDef(). A calculated field is refused even when it is named in the list.
    const db::RecordSet* r = grid_->records();
    if (!r || index.column() < 0 || index.column() >= r->fieldCount()) return false;
    const db::FieldDef& d = r->fieldDef(index.column());
    return enabled_ && !d.calculated && fields_.contains(d.name, Qt::CaseInsensitive);
}

bool EditableColumnsDelegate::editorEvent(QEvent* e, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (!editable(index)) return false;
    return QStyledItemDelegate::editorEvent(e, model, option, index);
}

QWidget* EditableColumnsDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    // With a null editor the view opens nothing, so edit triggers set for the whole grid still
    // affect just the allowed cells.
    return editable(index) ? QStyledItemDelegate::createEditor(parent, option, index) : nullptr;
}

ListEditMode::ListEditMode(GridView* grid, const QStringList& editableFields)
    : QObject(grid), grid_(grid), delegate_(new EditableColumnsDelegate(grid, editableFields))
{
    // The delegate starts enabled by default, so it is switched off here until setEditing(true).
    delegate_->setEnabled(false);
    // The view does not take ownership of a delegate; this one lives as long as the grid, which is
    // its parent.
    grid_->setItemDelegate(delegate_);
    if (RecordSetModel* m = grid_->recordModel())
        connect(m, &RecordSetModel::editRefused, this, [this](const QString& texto) {
            if (on_ && !texto.isEmpty()) MensajeAviso(texto, true);
        });
}

bool ListEditMode::setEditing(bool on)
{
    if (on == on_) return true;
    if (on) {
        // Read before anything is changed, since these are the values put back when the mode ends.
        // Asking for the mode already in force returns earlier, so a repeated call cannot
        // overwrite them with the editing ones.
        selectionMode_ = grid_->selectionMode();
        selectionBehavior_ = grid_->selectionBehavior();
        editTriggers_ = int(grid_->editTriggers());
        grid_->clearSelection();
        grid_->setSelectionMode(QAbstractItemView::SingleSelection);
        grid_->setSelectionBehavior(QAbstractItemView::SelectItems);
        grid_->setEditTriggers(QAbstractItemView::AllEditTriggers);
        delegate_->setEnabled(true);
        on_ = true;
        return true;
    }
    // An editor still open hands its value to the row first.
    grid_->setFocus();
    db::RecordSet* r = grid_->records();
    // The row must be posted before save runs, or its values would not be among the changes
    // written. Returning here leaves the delegate, the triggers and on_ untouched, so the user can
    // correct the row and try again.
    if (r && !postRow(*r)) return false;
    try {
        if (save) save();
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error guardando los cambios:\r\n") + TextoErrorBaseDatos(e), true);
        return false;
    } catch (const db::Refused& e) {
        if (!e.message().isEmpty()) MensajeAviso(e.message(), true);
        return false;
    }
    delegate_->setEnabled(false);
    grid_->setEditTriggers(QAbstractItemView::EditTriggers(editTriggers_));
    grid_->setSelectionBehavior(QAbstractItemView::SelectionBehavior(selectionBehavior_));
    grid_->setSelectionMode(QAbstractItemView::SelectionMode(selectionMode_));
    on_ = false;
    return true;
}

// ---------------------------------------------------------------- CellButtonDelegate

CellButtonDelegate::CellButtonDelegate(GridView* grid, std::function<void(int)> pressed)
    : QStyledItemDelegate(grid), grid_(grid), pressed_(std::move(pressed))
{
}

QRect CellButtonDelegate::buttonRect(const QRect& cell)
{
    // The button is as wide as the cell is high, up to 22 pixels. QRect::right() is the last pixel
    // inside, hence the +1: a cell from x 100 to 179 and 30 high gets a button from 179 - 22 + 1 =
    // 158 to 179, and paint() ends the text at 157.
    const int width = qMin(cell.height(), 22);
    return QRect(cell.right() - width + 1, cell.top(), width, cell.height());
}

void CellButtonDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    QStyleOptionViewItem text = option;
    text.rect.setRight(buttonRect(option.rect).left() - 1);
    QStyledItemDelegate::paint(painter, text, index);
    QStyleOptionButton b;
    b.rect = buttonRect(option.rect);
    b.text = QStringLiteral("…");
    b.state = QStyle::State_Enabled | QStyle::State_Raised;
    const QWidget* w = option.widget;
    (w ? w->style() : QApplication::style())->drawControl(QStyle::CE_PushButton, &b, painter, w);
}

bool CellButtonDelegate::editorEvent(QEvent* e, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index)
{
    if (e->type() == QEvent::MouseButtonRelease) {
        auto* m = static_cast<QMouseEvent*>(e);
        // Tests the same rectangle that paint() draws, so the two must keep sharing buttonRect().
        if (m->button() == Qt::LeftButton && buttonRect(option.rect).contains(m->position().toPoint())) {
            const int row = grid_->recordRowAt(index.row());
            if (row >= 0) pressed_(row);
            // The release is consumed even when no record row matches, so a click on the button
            // does not reach the base delegate.
            return true;
        }
    }
    return QStyledItemDelegate::editorEvent(e, model, option, index);
}

void addCellButton(GridView* grid, const QString& field, std::function<void(int)> pressed)
{
    const int column = grid->columnOf(field);
    // A second call for the same column keeps the first delegate and its callback; the new one is
    // dropped.
    if (column < 0 || dynamic_cast<CellButtonDelegate*>(grid->itemDelegateForColumn(column))) return;
    grid->setItemDelegateForColumn(column, new CellButtonDelegate(grid, std::move(pressed)));
}

// ---------------------------------------------------------------- DoubleClickEdit

DoubleClickEdit::DoubleClickEdit(QWidget* text, QList<QWidget*> editors, QObject* parent) : QObject(parent), text_(text)
{
    text->installEventFilter(this);
    for (QWidget* e : editors) {
        editors_ << e;
        e->hide();
        e->installEventFilter(this);
    }
}

void DoubleClickEdit::setEditing(bool editing)
{
    // The veto comes before any state changes, so a refused swap leaves editing_ and the widgets
    // as they were. There is no test for an unchanged value: repeating the current mode runs both
    // callbacks again.
    if (before && !before(editing)) return;
    editing_ = editing;
    if (text_) text_->setVisible(!editing);
    for (const QPointer<QWidget>& e : editors_)
        if (e) e->setVisible(editing);
    if (editing && !editors_.isEmpty() && editors_.first()) editors_.first()->setFocus();
    if (after) after(editing);
}

bool DoubleClickEdit::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonDblClick) {
        if (o == text_) setEditing(true);
        else if (std::any_of(editors_.cbegin(), editors_.cend(), [o](const QPointer<QWidget>& w) { return w.data() == o; })) setEditing(false);
    }
    // The double click is observed, not consumed, so the widget still handles it itself.
    return false;
}

// ---------------------------------------------------------------- posting buttons

void enablePostingButton(QWidget* button, const db::RecordSet& document, const QString& entryField, bool keepInStep)
{
    // isNull() is asked only of an open set with rows. With a document whose entry field is
    // filled, the button is enabled if keepInStep is true and disabled if it is false.
    const bool open = document.isOpen() && !document.isEmpty();
    button->setEnabled(open && (keepInStep || document.isNull(entryField)));
}

} // namespace widgets
