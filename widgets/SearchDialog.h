#pragma once
// A search dialog: fields on top, "Buscar", a read-only grid of what was found; a double click
// on a row picks it and closes the dialog with OK.
#include <QDialog>
#include <QStringList>

class QComboBox;
class QFormLayout;
class QLineEdit;
class QPushButton;
class QVBoxLayout;
namespace db {
class RecordSet;
}

namespace widgets {

class GridView;

class SearchDialog : public QDialog {
    Q_OBJECT
public:
    // Searches and shows the rows found with only the dialog's columns; nothing when refused.
    void Buscar();
    // Picks the shown row `row` (as a double click); nothing when there is no such row.
    void Elige(int row);

    GridView* resultGrid() const { return grid_; }
    QPushButton* searchButton() const { return button_; }

protected:
    // The grid is made at once (a dialog may bind it before the first search); `finish` lays out
    // the button and the grid under the fields added since.
    SearchDialog(const QString& title, QWidget* parent);

    // A text field; Enter in it searches.
    QLineEdit* addText(const QString& caption);
    // A drop-down of fixed choices, `current` chosen.
    QComboBox* addChoice(const QString& caption, const QStringList& items, int current = 0);
    QFormLayout* fields() const { return fields_; }
    void finish(int width, int height);

    // Runs the search: the rows to show, or nullptr when the search was refused.
    virtual db::RecordSet* search() = 0;
    // The columns shown; every other one is hidden.
    virtual QStringList shownColumns() const = 0;
    // Takes the values of the shown row `row`; the dialog then closes with OK.
    virtual void picked(int row) = 0;

private:
    QVBoxLayout* layout_;
    QFormLayout* fields_;
    QPushButton* button_;
    GridView* grid_;
};

} // namespace widgets
