#pragma once
// A group box's editors declared as a table of grid cells: each caption's label at its cell and
// the editor the window built beside it, so the window's file holds its layout as data; a form's
// rows as a table; the kit's builders of named editors, boxes and buttons.
#include <initializer_list>

#include "widgets/QtWidgetsForward.h"

class QBoxLayout;
class QFormLayout;
class QGridLayout;
class QString;

namespace widgets {

class FieldBinder;

struct GridField {
    // The label's text; null: the editor itself stands at (row, column).
    const char* caption;
    QWidget* editor;
    int row;
    int column;
    // Columns the editor spans.
    int span = 1;
};

// Lays `cells` out in `grid` in order: a caption's label (a child of `parent`, by default the
// grid's widget, the editor its buddy) at (row, column), its editor at (row, column + 1) over
// `span` columns.
void layFields(QGridLayout* grid, std::initializer_list<GridField> cells, QWidget* parent = nullptr);

// The rows of a form in order: each caption (UTF-8) with its editor.
struct FormRow {
    const char* caption;
    QWidget* editor;
};
void addRows(QFormLayout* form, std::initializer_list<FormRow> rows);

// A plain widget (a page, a panel) or a group box named `name`.
QWidget* namedWidget(QWidget* parent, const char* name);
QGroupBox* groupBox(QWidget* parent, const QString& title, const char* name);

// A date editor that may be left empty (shown blank), named `name` when given.
QDateEdit* dateEditor(QWidget* parent, const char* name = nullptr);

// A line edit named "dbedt" + `field`, of at most `maxLength` characters (0: any), bound to
// `field`.
QLineEdit* textEditor(FieldBinder& fields, QWidget* parent, const char* field, int maxLength = 0);
// A line edit named "dbedt" + `field` showing an amount of `decimals` decimals of `field`.
QLineEdit* moneyEditor(FieldBinder& fields, QWidget* parent, const char* field, int decimals);
// A label of an entry's number named `name`, wide enough for it.
QLabel* entryLabel(QWidget* parent, const char* name);
// A check box showing `text`, named "dbchk" + `field`, storing 1 / 0 in `field`.
QCheckBox* checkEditor(FieldBinder& fields, QWidget* parent, const QString& text, const char* field);
// A tool button named `name` showing `text`, with its tip.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& text, const QString& tip);

// A command button (never the dialog's default): `text` with its mnemonic, named `name`, put in
// `row` when given.
QPushButton* commandButton(QBoxLayout* row, QWidget* parent, const char* text, const char* name);
// Buttons built elsewhere, named and put in `row` in order as command buttons.
struct NamedButton {
    QPushButton* button;
    const char* name;
};
void addCommandButtons(QBoxLayout* row, std::initializer_list<NamedButton> buttons);

} // namespace widgets
