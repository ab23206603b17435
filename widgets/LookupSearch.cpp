/*
 * Offers a modal search over a lookup control's list. The dialog copies code and name of each row
 * into memory, then rebuilds a small record set of its own from that copy whenever the text
 * changes, so the control's records are not filtered. Choosing a row stores its code and accepts
 * the dialog; enableLookupSearch() then passes the code to the control and on to its field.
 */
#include "widgets/LookupSearch.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "widgets/GridView.h"
#include "widgets/VelEditComboButton.h"

namespace widgets {

namespace {

// A static inside the function is built on first use, so it does not depend on the initialization
// order of other files.
std::function<bool(LookupSearchDialog&)>& shower()
{
    static std::function<bool(LookupSearchDialog&)> s;
    return s;
}

} // namespace

LookupSearchDialog::LookupSearchDialog(db::RecordSet& rows, const QString& keyField, const QString& displayField,
                                       const QString& title, QWidget* parent)
    : QDialog(parent), texto(new QLineEdit(this)), rejilla(new GridView(this))
{
    setObjectName(QStringLiteral("frmBusquedaLista"));
    setWindowTitle(title);
    // These are copies, so changing flags and labels leaves the source's field definitions as they
    // were.
    db::FieldDef clave = rows.fieldDef(keyField), nombre = rows.fieldDef(displayField);
    for (db::FieldDef* d : {&clave, &nombre}) {
        d->calculated = false;
        d->readOnly = true;
        d->required = false;
    }
    clave.label = QStringLiteral("Código");
    nombre.label = QStringLiteral("Descripción");
    shown_.addField(clave);
    shown_.addField(nombre);
    shown_.openEmpty();
    if (rows.isOpen()) {
        // The record set can hold only part of its rows until asked for more; without this the
        // search would miss the unread ones.
        rows.fetchAll();
        const int k = rows.fieldIndex(keyField), n = rows.fieldIndex(displayField);
        // Each entry is {code, name}; Filtra() relies on those positions.
        for (int i = 0; i < rows.rowCount(); ++i) all_ << QVariantList{rows.valueAt(i, k), rows.valueAt(i, n)};
    }
    rejilla->setObjectName(QStringLiteral("cxGrid"));
    rejilla->setRecords(&shown_);
    rejilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    rejilla->setSelectionMode(QAbstractItemView::SingleSelection);
    rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);

    auto* layout = new QVBoxLayout(this);
    auto* fila = new QHBoxLayout;
    fila->addWidget(new QLabel(QStringLiteral("Buscar:"), this));
    fila->addWidget(texto, 1);
    layout->addLayout(fila);
    layout->addWidget(rejilla, 1);
    auto* botones = new QHBoxLayout;
    auto* aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    botones->addStretch();
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    layout->addLayout(botones);
    connect(texto, &QLineEdit::textChanged, this, &LookupSearchDialog::Filtra);
    connect(rejilla, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) { Elige(i.row()); });
    connect(aceptar, &QPushButton::clicked, this, [this] {
        if (rejilla->currentIndex().isValid()) Elige(rejilla->currentIndex().row());
    });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    // The empty text matches everything, which fills the grid for the first time.
    Filtra(QString());
    resize(480, 420);
}

void LookupSearchDialog::Filtra(const QString& text)
{
    const QString t = text.trimmed();
    QList<QVariantList> filas;
    // Filters from the full copy each time, so shortening the text brings rows back. With " ren "
    // typed, the trimmed "ren" finds "Renting".
    for (const QVariantList& f : all_)
        if (t.isEmpty() || f[0].toString().contains(t, Qt::CaseInsensitive) || f[1].toString().contains(t, Qt::CaseInsensitive))
            filas << f;
    shown_.close();
    shown_.openEmpty();
    // Marked unchanged so the rows do not count as pending edits.
    if (!filas.isEmpty()) shown_.appendRows(filas, db::RecordSet::RowStatus::Unchanged);
    if (rejilla->shownRowCount() > 0) rejilla->selectRow(0);
}

void LookupSearchDialog::Elige(int shownRow)
{
    if (shownRow < 0 || shownRow >= rejilla->shownRowCount()) return;
    // Read through the grid, since the index is a row as shown there and need not match the order
    // in shown_.
    Codigo = rejilla->cellValue(shownRow, shown_.fieldDef(0).name);
    accept();
}

void setLookupSearchShower(std::function<bool(LookupSearchDialog&)> s)
{
    shower() = std::move(s);
}

void enableLookupSearch(TVelEditComboButton* control, const QString& title)
{
    QObject::connect(control, &TVelEditComboButton::ButtonClick, control, [control, title] {
        db::RecordSet* filas = control->LookupSource();
        if (!filas) return;
        LookupSearchDialog d(*filas, control->LookupField(), control->LookupDisplay(), title, control->window());
        // A replacement shower decides the result itself; otherwise the dialog runs modally. It
        // lives on the stack, so the code is taken before this handler ends.
        const bool elegido = shower() ? shower()(d) : d.exec() == QDialog::Accepted;
        if (!elegido || d.Codigo.isNull()) return;
        control->SetValue(d.Codigo.toString());
        // Writes the code to the field at once instead of leaving it pending in the control.
        control->UpdateRecord();
    });
}

} // namespace widgets
