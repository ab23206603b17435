/*
 * Builds a window's editors, labels, boxes and buttons, and places them in grids, forms and button
 * rows. The text, money and check builders name the editor after its field and hand it to a
 * FieldBinder, which from then on carries values between the two. Object and field names are read
 * as Latin-1 but char captions as UTF-8, so accented letters belong in captions only.
 */
#include "widgets/FieldGrid.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QDate>
#include <QFormLayout>
#include <QGroupBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QString>
#include <QToolButton>

#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"

namespace widgets {

// A caption pushes its editor one column to the right. At column 2 with span 3, the label takes
// column 2 and the editor columns 3 to 5; without a caption the editor takes columns 2 to 4.
void layFields(QGridLayout* grid, std::initializer_list<GridField> cells, QWidget* parent)
{
    // A grid not yet set on a widget has no parent widget; its labels then stay parentless until
    // it is.
    if (!parent) parent = grid->parentWidget();
    for (const GridField& c : cells) {
        if (!c.caption) {
            grid->addWidget(c.editor, c.row, c.column, 1, c.span);
            continue;
        }
        auto* label = new QLabel(QString::fromUtf8(c.caption), parent);
        // The buddy also gives FieldBinder the caption it names in a refusal.
        label->setBuddy(c.editor);
        grid->addWidget(label, c.row, c.column);
        grid->addWidget(c.editor, c.row, c.column + 1, 1, c.span);
    }
}

void addRows(QFormLayout* form, std::initializer_list<FormRow> rows)
{
    for (const FormRow& r : rows) form->addRow(QString::fromUtf8(r.caption), r.editor);
}

QWidget* namedWidget(QWidget* parent, const char* name)
{
    auto* w = new QWidget(parent);
    w->setObjectName(QString::fromLatin1(name));
    return w;
}

QGroupBox* groupBox(QWidget* parent, const QString& title, const char* name)
{
    auto* g = new QGroupBox(title, parent);
    g->setObjectName(QString::fromLatin1(name));
    return g;
}

QDateEdit* dateEditor(QWidget* parent, const char* name)
{
    auto* d = new DateBox(parent);
    if (name) d->setObjectName(QString::fromLatin1(name));
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    // The minimum stands for null in a bound date editor, so changing this date changes which
    // value means empty.
    d->setMinimumDate(QDate(1899, 12, 30));
    // Has to be a space: Qt takes an empty special text as none and would show 30/12/1899.
    d->setSpecialValueText(QStringLiteral(" "));
    return d;
}

QLineEdit* textEditor(FieldBinder& fields, QWidget* parent, const char* field, int maxLength)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("dbedt") + QString::fromLatin1(field));
    // With 0 the line edit keeps Qt's own limit of 32767 characters.
    if (maxLength > 0) e->setMaxLength(maxLength);
    fields.bind(e, QString::fromLatin1(field));
    return e;
}

QLineEdit* moneyEditor(FieldBinder& fields, QWidget* parent, const char* field, int decimals)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QStringLiteral("dbedt") + QString::fromLatin1(field));
    fields.bindMoney(e, QString::fromLatin1(field), decimals);
    return e;
}

QLabel* entryLabel(QWidget* parent, const char* name)
{
    auto* l = new QLabel(parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setMinimumWidth(60);
    return l;
}

QCheckBox* checkEditor(FieldBinder& fields, QWidget* parent, const QString& text, const char* field)
{
    auto* c = new QCheckBox(text, parent);
    c->setObjectName(QStringLiteral("dbchk") + QString::fromLatin1(field));
    fields.bind(c, QString::fromLatin1(field), 1, 0);
    return c;
}

QToolButton* toolButton(QWidget* parent, const char* name, const QString& text, const QString& tip)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setToolTip(tip);
    return b;
}

QPushButton* commandButton(QBoxLayout* row, QWidget* parent, const char* text, const char* name)
{
    auto* b = new QPushButton(QString::fromUtf8(text), parent);
    b->setObjectName(QString::fromLatin1(name));
    // Push buttons inside a dialog are auto-default unless told otherwise, and Enter could then
    // press this one.
    b->setAutoDefault(false);
    // Without a row, the caller has to place the button in a layout.
    if (row) row->addWidget(b);
    return b;
}

// Unlike in commandButton, the row is required here.
void addCommandButtons(QBoxLayout* row, std::initializer_list<NamedButton> buttons)
{
    for (const NamedButton& n : buttons) {
        n.button->setObjectName(QString::fromLatin1(n.name));
        n.button->setAutoDefault(false);
        row->addWidget(n.button);
    }
}

} // namespace widgets
