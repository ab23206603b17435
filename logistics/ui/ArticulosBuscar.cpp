/*
 * Runs a modal article search. The constructor fills the four boxes from a process-wide options
 * record, and Buscar writes the boxes back into that record, has the data module prepare and run
 * the query, and copies the articles found into an in-memory record set shown by the grid. A
 * double click passes the row to Elige, which stores the code and accepts the dialog.
 * BuscaArticulo drives the sequence for callers: fill the boxes, search once, show the window,
 * then read the code.
 */
#include "logistics/ui/ArticulosBuscar.h"

#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/Mensajes.h"
#include "core/ModulosDatos.h"
#include "db/Error.h"
#include "widgets/GridView.h"

namespace logistics {

namespace {

// Kept between showings for as long as the program runs.
TOpBusqueda& opcionesVentana()
{
    static TOpBusqueda o;
    return o;
}

std::optional<QString> texto(const QLineEdit* e)
{
    // The text isn't trimmed, so a box holding one space still counts as a criterion; only a truly
    // empty box gives nullopt.
    return e->text().isEmpty() ? std::nullopt : std::optional<QString>(e->text());
}

} // namespace

TFrmArticulosBuscar::TFrmArticulosBuscar(TContextoSesion& sesion, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("FrmArticulosBuscar"));
    setWindowTitle(QStringLiteral("Búsqueda de Artículos"));
    // The cast gives null both when no module has that name and when the one found is of another
    // type; either way the dialog makes its own.
    dm_ = qobject_cast<TDMArticulosBuscar*>(BuscaDM(QStringLiteral("DMArticulosBuscar")));
    if (!dm_) {
        dm_ = new TDMArticulosBuscar(sesion, this);
        propio_ = true;
    }

    auto* layout = new QVBoxLayout(this);
    auto* cajas = new QGridLayout;
    barcode = new QLineEdit(this);
    referencia = new QLineEdit(this);
    descripcion = new QLineEdit(this);
    refProveedor = new QLineEdit(this);
    buscar = new QPushButton(QStringLiteral("Buscar"), this);
    cajas->addWidget(new QLabel(QStringLiteral("Barcode:"), this), 0, 0);
    cajas->addWidget(barcode, 0, 1);
    cajas->addWidget(new QLabel(QStringLiteral("Referencia:"), this), 0, 2);
    cajas->addWidget(referencia, 0, 3);
    cajas->addWidget(new QLabel(QStringLiteral("Descripción:"), this), 1, 0);
    cajas->addWidget(descripcion, 1, 1);
    cajas->addWidget(new QLabel(QStringLiteral("Ref. Proveedor:"), this), 1, 2);
    cajas->addWidget(refProveedor, 1, 3);
    cajas->addWidget(buscar, 0, 4, 2, 1);
    layout->addLayout(cajas);
    // The last search's values.
    const TOpBusqueda& o = opcionesVentana();
    barcode->setText(o.BarCode.value_or(QString()));
    referencia->setText(o.Referencia.value_or(QString()));
    descripcion->setText(o.Descripcion.value_or(QString()));
    refProveedor->setText(o.RefCliente.value_or(QString()));

    // The order of these fields is a contract with Buscar, which appends its rows by position.
    for (const auto& [campo, tipo] : std::initializer_list<std::pair<const char*, db::FieldType>>{
             {"CODIGO", db::FieldType::Integer}, {"REFERENCIA", db::FieldType::String}, {"DESCRIPCION", db::FieldType::String},
             {"FAMILIA", db::FieldType::Integer}, {"NOMBREFAMILIA", db::FieldType::String}, {"REFCLIENTE", db::FieldType::String},
             {"BARCODE", db::FieldType::String}, {"STOCK", db::FieldType::Currency}, {"PRECIOACTUAL", db::FieldType::Currency}})
        articulos_.addField({QString::fromLatin1(campo), tipo, 0, 0, false, QString(), true});
    articulos_.setCachedUpdates(true);
    articulos_.openEmpty();
    rejilla = new widgets::GridView(this);
    rejilla->setObjectName(QStringLiteral("cxGrid"));
    rejilla->setKeyFields({QStringLiteral("CODIGO")});
    rejilla->setRecords(&articulos_);
    rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // CODIGO is withheld from the columns but stays in the records, where Elige reads it by name.
    rejilla->withholdColumn(QStringLiteral("CODIGO"));
    rejilla->horizontalHeader()->setStretchLastSection(true);
    layout->addWidget(rejilla, 1);

    connect(buscar, &QPushButton::clicked, this, &TFrmArticulosBuscar::Buscar);
    connect(rejilla, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) { Elige(i.row()); });
    // As the default button, it also runs the search when Enter is pressed in one of the boxes.
    buscar->setDefault(true);
    resize(760, 420);
}

TFrmArticulosBuscar::~TFrmArticulosBuscar() = default;

void TFrmArticulosBuscar::PonOpBusqueda(const TOpBusqueda& opciones)
{
    // A box whose option is absent keeps the text the constructor restored, so an earlier search's
    // description still narrows a search by a new reference.
    if (opciones.Referencia) referencia->setText(*opciones.Referencia);
    if (opciones.Descripcion) descripcion->setText(*opciones.Descripcion);
}

void TFrmArticulosBuscar::Buscar()
{
    TOpBusqueda& o = opcionesVentana();
    // Since o refers to the shared record, these values are remembered even if the search then
    // fails.
    o = TOpBusqueda{};
    o.BarCode = texto(barcode);
    o.Referencia = texto(referencia);
    o.ReferenciaExacta = false;
    o.Descripcion = texto(descripcion);
    o.RefCliente = texto(refProveedor);
    try {
        dm_->PreparaSQL(o);
        dm_->ArticuloBuscar();
    } catch (const db::Error&) {
        // The grid keeps what it last showed.
        MensajeAviso(QStringLiteral("Debe introducir valores correctos para la búsqueda."));
        return;
    } catch (const EVelmora&) {
        MensajeAviso(QStringLiteral("Debe introducir valores correctos para la búsqueda."));
        return;
    }
    QList<QVariantList> filas;
    // Values follow the field order set in the constructor; a family of 0 becomes a null value
    // instead of the number 0.
    for (const TArticuloBuscado& a : dm_->Articulos())
        filas << QVariantList{a.Codigo, a.Referencia, a.Descripcion, a.Familia ? QVariant(a.Familia) : QVariant(), a.NombreFamilia,
                              a.RefCliente, a.BarCode, QVariant::fromValue(a.Stock), QVariant::fromValue(a.PrecioActual)};
    // Reopening empty drops the previous results, and this point is reached only after a
    // successful search.
    articulos_.close();
    articulos_.openEmpty();
    // Unchanged marks the rows as already stored data, not as pending inserts of the cached
    // updates.
    articulos_.appendRows(filas, db::RecordSet::RowStatus::Unchanged);
    if (filas.isEmpty()) MensajeInformacion(QStringLiteral("No se ha encontrado ningún artículo que cumpla los requisitos."));
    else rejilla->selectRow(0);
}

void TFrmArticulosBuscar::Elige(int fila)
{
    // The row is a position among the rows shown: with 3 shown, 0 to 2 pass, while -1 and 3 leave
    // the window open.
    if (fila < 0 || fila >= rejilla->shownRowCount()) return;
    Codigo = rejilla->cellValue(fila, QStringLiteral("CODIGO")).toInt();
    accept();
}

std::optional<int> BuscaArticulo(TContextoSesion& sesion, const QString& referencia, QWidget* parent)
{
    TFrmArticulosBuscar ventana(sesion, parent);
    TOpBusqueda o;
    if (!referencia.isEmpty()) o.Referencia = referencia;
    ventana.PonOpBusqueda(o);
    // Searching before exec means the window opens with its results, and a notice of no matches
    // comes first.
    ventana.Buscar();
    ventana.exec();
    // The code alone decides the result: it stays 0 when the window is closed without a pick.
    if (ventana.Codigo > 0) return ventana.Codigo;
    return std::nullopt;
}

} // namespace logistics
