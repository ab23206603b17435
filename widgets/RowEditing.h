#pragma once
// Pieces of document edit windows whose lines or due items are edited in place in a grid: the
// row held while it is edited, an ellipsis button inside a column's cells, a text swapped for its
// editors by a double click, and the rule of the posting buttons.
#include <QList>
#include <QObject>
#include <QPointer>
#include <QStyledItemDelegate>
#include <functional>

class QWidget;
namespace db {
class RecordSet;
}

namespace widgets {

class GridView;

// One row of a grid edited in place: while it is held no other row can get the focus (clicks on
// other rows and the keys that move between rows are ignored; Esc, up and down inside the cell
// editors too), and a row change that still gets through is undone at once. The browse buttons
// give way to the editing buttons and the grid's cells can be edited.
class InPlaceRowEdit : public QObject {
public:
    InPlaceRowEdit(GridView* grid, QList<QWidget*> browseButtons, QList<QWidget*> editButtons);

    // Holds that record row, which gets the focus now.
    void begin(int recordRow);
    // Lets the row go: the browse buttons come back and the grid is read only again.
    void end();
    bool active() const { return row_ >= 0; }

    bool eventFilter(QObject* o, QEvent* e) override;

private:
    bool otherColumn(bool backwards) const;
    void focusRow();

    GridView* grid_;
    QList<QPointer<QWidget>> browse_, edit_;
    int row_ = -1;
    QMetaObject::Connection change_;
};

// A cell with an ellipsis button at its right; a click on the button calls `pressed` with the
// record row of the cell (whatever the grid's sorting).
class CellButtonDelegate : public QStyledItemDelegate {
public:
    CellButtonDelegate(GridView* grid, std::function<void(int recordRow)> pressed);

    static QRect buttonRect(const QRect& cell);
    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    bool editorEvent(QEvent* e, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override;

private:
    GridView* grid_;
    std::function<void(int)> pressed_;
};

// Posts the row being edited (nothing when browsing); a refusal, a rule's message or a database
// error is shown at once and false returned, the row left in edit.
bool postRow(db::RecordSet& records);

// Puts the ellipsis on the column of that field (once; nothing when the grid has no such column).
void addCellButton(GridView* grid, const QString& field, std::function<void(int recordRow)> pressed);

// Only the cells of the named fields get an editor (names compared without regard to case).
class EditableColumnsDelegate : public QStyledItemDelegate {
public:
    EditableColumnsDelegate(GridView* grid, QStringList fields);
    bool editable(const QModelIndex& index) const;
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    // Check boxes too answer only in the editable cells, and only while enabled.
    bool editorEvent(QEvent* e, QAbstractItemModel* model, const QStyleOptionViewItem& option, const QModelIndex& index) override;
    void setEnabled(bool on) { enabled_ = on; }

private:
    GridView* grid_;
    QStringList fields_;
    bool enabled_ = true;
};

// The in-list editing mode of a list window ("Edición"). On: the cells of the editable fields are
// edited in place, one cell selected at a time, the selection cleared; a value a rule refuses is
// told at once. Off: the row in edit is
// posted and `save` writes the changes; a refusal or a database error is shown in Spanish, the
// mode stays on and the user's values stay in the grid. Off again, the list's own selection
// returns.
class ListEditMode : public QObject {
public:
    ListEditMode(GridView* grid, const QStringList& editableFields);

    // Writes the cached changes; throws db::Error or db::Refused.
    std::function<void()> save;
    // False when the change did not happen (the mode is as it was).
    bool setEditing(bool on);
    bool editing() const { return on_; }

private:
    GridView* grid_;
    EditableColumnsDelegate* delegate_;
    int selectionMode_ = 0, selectionBehavior_ = 0, editTriggers_ = 0;
    bool on_ = false;
};

// A text shown in place of its editors: a double click on the text shows the editors (the first
// one focused), a double click on one of them shows the text again.
class DoubleClickEdit : public QObject {
public:
    DoubleClickEdit(QWidget* text, QList<QWidget*> editors, QObject* parent);

    // Runs before a swap; false keeps things as they are.
    std::function<bool(bool editing)> before;
    // Runs after each swap.
    std::function<void(bool editing)> after;

    void setEditing(bool editing);
    bool editing() const { return editing_; }

    bool eventFilter(QObject* o, QEvent* e) override;

private:
    QPointer<QWidget> text_;
    QList<QPointer<QWidget>> editors_;
    bool editing_ = false;
};

// A posting button of a document ("Contabilizar", "Ato. pago", "Ato. cobro"): enabled while the
// document has no entry in that field, always when the company keeps posted documents in step;
// disabled without a document.
void enablePostingButton(QWidget* button, const db::RecordSet& document, const QString& entryField, bool keepInStep);

} // namespace widgets
