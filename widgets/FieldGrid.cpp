#include "widgets/FieldGrid.h"

#include <QGridLayout>
#include <QLabel>
#include <QString>

namespace widgets {

void layFields(QGridLayout* grid, std::initializer_list<GridField> cells, QWidget* parent)
{
    if (!parent) parent = grid->parentWidget();
    for (const GridField& c : cells) {
        if (!c.caption) {
            grid->addWidget(c.editor, c.row, c.column, 1, c.span);
            continue;
        }
        grid->addWidget(new QLabel(QString::fromUtf8(c.caption), parent), c.row, c.column);
        grid->addWidget(c.editor, c.row, c.column + 1, 1, c.span);
    }
}

} // namespace widgets
