#include "widgets/FieldGrid.h"

#include <QBoxLayout>
#include <QDate>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QString>

#include "widgets/DateBox.h"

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

QDateEdit* dateEditor(QWidget* parent, const char* name)
{
    auto* d = new DateBox(parent);
    if (name) d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    d->setMinimumDate(QDate(1899, 12, 30));
    d->setSpecialValueText(QStringLiteral(" "));
    return d;
}

QPushButton* commandButton(QBoxLayout* row, QWidget* parent, const char* text, const char* name)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
}

} // namespace widgets
