/*
 * Searches one of two directories, shipping lines or intermediaries, by a criterion and a text,
 * and keeps the code of the row picked. The catalogue given at construction settles the table
 * searched, the titles and how an unknown criterion is treated. A search fills the record set held
 * by the search object, and the grid shows that same set. A double click then turns the shown row
 * into a record, stores its code and accepts; leaving by "Volver" keeps the code at -1.
 */
#include "masterdata/ui/BusquedaDirectorioVentana.h"

#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/Mensajes.h"
#include "widgets/GridView.h"

namespace masterdata {

BusquedaDirectorioVentana::BusquedaDirectorioVentana(Catalogo catalogo, db::Connection& conexion, int empresa, QWidget* parent)
    : QDialog(parent), criterio(new QComboBox(this)), texto(new QLineEdit(this)), buscar(new QPushButton(QStringLiteral("Buscar"), this)),
      volver(new QPushButton(QStringLiteral("Volver"), this)), catalogo_(catalogo),
      busqueda_(conexion, catalogo == Catalogo::Navieras ? QStringLiteral("NAVIERAS") : QStringLiteral("INTERMEDIARIOS"), empresa),
      rejilla_(new widgets::GridView(this))
{
    setWindowTitle(catalogo == Catalogo::Navieras ? QStringLiteral("Buscar Naviera") : QStringLiteral("Buscar Intermediarios"));
    setObjectName(catalogo == Catalogo::Navieras ? QStringLiteral("frmNavieraBusqueda") : QStringLiteral("frmIntermediariosBusqueda"));
    criterio->setEditable(true);
    // The order matters: the item's index is cast to CriterioBusqueda when searching, so NIF is 0,
    // Nombre 1 and Razon Social 2.
    criterio->addItems({QStringLiteral("NIF"), QStringLiteral("Nombre"), QStringLiteral("Razon Social")});
    // Matches the initial value of ultimoCriterio_, so the fallback agrees with what is first
    // shown.
    criterio->setCurrentIndex(1);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Buscar por:"), criterio);
    auto* fila = new QHBoxLayout;
    fila->addWidget(texto);
    fila->addWidget(buscar);
    form->addRow(QStringLiteral("Busqueda:"), fila);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(rejilla_);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(volver);
    layout->addLayout(botones);
    rejilla_->setObjectName(QStringLiteral("cxGrid"));
    connect(buscar, &QPushButton::clicked, this, &BusquedaDirectorioVentana::Busca);
    connect(texto, &QLineEdit::returnPressed, this, &BusquedaDirectorioVentana::Busca);
    connect(volver, &QPushButton::clicked, this, &QDialog::reject);
    connect(rejilla_, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) { Elige(i.row()); });
    resize(640, 420);
}

void BusquedaDirectorioVentana::Busca()
{
    // The criterion as chosen; a text typed over the box is no choice.
    int elegido = criterio->findText(criterio->currentText());
    // Shipping lines refuse the search and say so; intermediaries repeat the last criterion that
    // was chosen. If Razon Social (2) was used last and the box now reads "abc", the search runs
    // with 2 again.
    if (elegido < 0) {
        if (catalogo_ == Catalogo::Navieras) {
            MensajeError(QStringLiteral("Seleccione un criterio de busqueda"));
            return;
        }
        elegido = ultimoCriterio_;
    }
    ultimoCriterio_ = elegido;
    busqueda_.Busca(static_cast<CriterioBusqueda>(elegido), texto->text());
    rejilla_->setRecords(&busqueda_.Resultado());
    // Done after each search because the records have just been set again. NIF, NOMBRE and
    // TELEFONO stay visible; a field without a grid column gives a negative index and is skipped.
    for (const QString& campo : busqueda_.Resultado().fieldNames())
        if (const int c = rejilla_->columnOf(campo); c >= 0)
            rejilla_->setColumnHidden(c, campo != QLatin1String("NIF") && campo != QLatin1String("NOMBRE") && campo != QLatin1String("TELEFONO"));
}

void BusquedaDirectorioVentana::Elige(int fila)
{
    // The row on screen need not be the row in the record set, so it is translated before reading.
    const int registro = rejilla_->recordRowAt(fila);
    db::RecordSet& r = busqueda_.Resultado();
    // A row that leads to no record leaves the dialog open and the code as it was.
    if (registro < 0 || registro >= r.rowCount()) return;
    // Read from the record set, since the CODIGO column is hidden in the grid.
    codigo_ = r.valueAt(registro, r.fieldIndex(QStringLiteral("CODIGO"))).toInt();
    accept();
}

} // namespace masterdata
