#pragma once
// A group box's editors declared as a table of grid cells: each caption's label at its cell and
// the editor the window built beside it, so the window's file holds its layout as data.
#include <initializer_list>

class QBoxLayout;
class QCheckBox;
class QDateEdit;
class QGridLayout;
class QLineEdit;
class QString;
class QToolButton;
class QPushButton;
class QWidget;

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
// grid's widget) at (row, column), its editor at (row, column + 1) over `span` columns.
void layFields(QGridLayout* grid, std::initializer_list<GridField> cells, QWidget* parent = nullptr);

// A date editor that may be left empty (shown blank), named `name` when given.
QDateEdit* dateEditor(QWidget* parent, const char* name = nullptr);

// A line edit named "dbedt" + `field`, of at most `maxLength` characters (0: any), bound to
// `field`.
QLineEdit* textEditor(FieldBinder& fields, QWidget* parent, const char* field, int maxLength = 0);
// A check box showing `text`, named "dbchk" + `field`, storing 1 / 0 in `field`.
QCheckBox* checkEditor(FieldBinder& fields, QWidget* parent, const QString& text, const char* field);
// A tool button named `name` showing `text`, with its tip.
QToolButton* toolButton(QWidget* parent, const char* name, const QString& text, const QString& tip);

// A command button of a row (never the dialog's default): `text` with its mnemonic, named `name`.
QPushButton* commandButton(QBoxLayout* row, QWidget* parent, const char* text, const char* name);

} // namespace widgets
