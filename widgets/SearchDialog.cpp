/*
 * Gives search dialogs their common frame, while a derived class supplies the query, the visible
 * columns and what to do with the chosen row. Its constructor adds fields and then calls finish();
 * from there the button or Enter fills the grid, and a double click hands the row over and
 * accepts.
 */
#include "widgets/SearchDialog.h"

#include <QComboBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "db/RecordSet.h"
#include "widgets/GridView.h"

namespace widgets {

SearchDialog::SearchDialog(const QString& title, QWidget* parent)
    : QDialog(parent), layout_(new QVBoxLayout(this)), fields_(new QFormLayout), button_(new QPushButton(QStringLiteral("Buscar"), this)),
      grid_(new GridView(this))
{
    setWindowTitle(title);
    layout_->addLayout(fields_);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    connect(button_, &QPushButton::clicked, this, &SearchDialog::Buscar);
    connect(grid_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) { Elige(i.row()); });
}

QLineEdit* SearchDialog::addText(const QString& caption)
{
    auto* e = new QLineEdit(this);
    fields_->addRow(caption, e);
    connect(e, &QLineEdit::returnPressed, this, &SearchDialog::Buscar);
    return e;
}

QComboBox* SearchDialog::addChoice(const QString& caption, const QStringList& items, int current)
{
    auto* c = new QComboBox(this);
    c->addItems(items);
    c->setCurrentIndex(current);
    fields_->addRow(caption, c);
    return c;
}

void SearchDialog::finish(int width, int height)
{
    layout_->addWidget(button_, 0, Qt::AlignRight);
    layout_->addWidget(grid_, 1);
    resize(width, height);
}

void SearchDialog::Buscar()
{
    db::RecordSet* found = search();
    // A refused search leaves the earlier results and their columns on screen.
    if (!found) return;
    grid_->setRecords(found);
    const QStringList shown = shownColumns();
    // Column c of the model is taken as field c of the set; both shown and hidden states are set
    // anew after each search.
    for (int c = 0; c < grid_->model()->columnCount(); ++c)
        grid_->setColumnHidden(c, !shown.contains(found->fieldDef(c).name, Qt::CaseInsensitive));
}

void SearchDialog::Elige(int row)
{
    if (!grid_->records() || row < 0 || row >= grid_->shownRowCount()) return;
    // Runs before accept(), while the dialog is still open; it gets a shown row, not a record row.
    picked(row);
    accept();
}

} // namespace widgets
