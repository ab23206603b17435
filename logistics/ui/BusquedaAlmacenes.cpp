/*
 * Lets the user look up one of a company's warehouses and hands back its code. Buscar turns the
 * chosen criterion into a WHERE condition with bound values, opens resultados_ and gives it to the
 * grid. Elige takes the code from the row picked there, stores it in AlmacenSeleccionado and
 * accepts the dialog. The result set is a member because the grid goes on showing it after Buscar
 * has returned.
 */
#include "logistics/ui/BusquedaAlmacenes.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "widgets/GridView.h"

namespace logistics {

TfrmAlmacenBusquedas::TfrmAlmacenBusquedas(db::Connection& conexion, int empresa, QWidget* parent)
    : QDialog(parent),
      buscarPor(new QComboBox(this)),
      busqueda(new QLineEdit(this)),
      buscar(new QPushButton(QStringLiteral("Buscar"), this)),
      grid(new widgets::GridView(this)),
      conexion_(&conexion),
      empresa_(empresa)
{
    setObjectName(QStringLiteral("frmAlmacenBusquedas"));
    setWindowTitle(QStringLiteral("Busquedas Almacen"));
    buscarPor->setObjectName(QStringLiteral("cbBuscarPor"));
    // The order must match the Criterio enum, because Buscar switches on the combo's index: "CP"
    // is item 3 and CP is 3.
    buscarPor->addItems({QStringLiteral("Codigo"), QStringLiteral("Nombre"), QStringLiteral("Direccion"), QStringLiteral("CP"),
                         QStringLiteral("Poblacion"), QStringLiteral("Provincia")});
    busqueda->setObjectName(QStringLiteral("edtBusqueda"));
    busqueda->setMaxLength(250);
    grid->setObjectName(QStringLiteral("cxGrid"));
    grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid->setSelectionMode(QAbstractItemView::SingleSelection);

    auto* criterio = new QHBoxLayout;
    criterio->addWidget(new QLabel(QStringLiteral("Buscar por:"), this));
    criterio->addWidget(buscarPor);
    criterio->addSpacing(12);
    criterio->addWidget(new QLabel(QStringLiteral("Busqueda:"), this));
    criterio->addWidget(busqueda, 1);
    criterio->addWidget(buscar);
    auto* l = new QVBoxLayout(this);
    l->addLayout(criterio);
    l->addWidget(grid, 1);

    // Text typed for one column makes little sense for another, so a new criterion starts empty.
    // No search runs here, so the grid keeps its rows until the next Buscar.
    connect(buscarPor, &QComboBox::currentIndexChanged, busqueda, &QLineEdit::clear);
    connect(buscar, &QPushButton::clicked, this, &TfrmAlmacenBusquedas::Buscar);
    connect(busqueda, &QLineEdit::returnPressed, this, &TfrmAlmacenBusquedas::Buscar);
    connect(grid, &QTableView::doubleClicked, this, [this](const QModelIndex& i) { Elige(i.row()); });
    // Push buttons in a QDialog are auto-default, so Enter in the text box would also click this
    // one. returnPressed already runs Buscar, and without this line the search would run twice.
    buscar->setAutoDefault(false);
    resize(900, 420);
}

TfrmAlmacenBusquedas::~TfrmAlmacenBusquedas() = default;

void TfrmAlmacenBusquedas::Buscar()
{
    QString condicion;
    QVariant valor;
    const QString texto = busqueda->text();
    switch (buscarPor->currentIndex()) {
    case Codigo: {
        bool ok = false;
        const int n = texto.trimmed().toInt(&ok);
        condicion = QStringLiteral("A.CODIGO = :VALOR");
        // Text such as "12a" leaves ok false and binds a null. CODIGO = NULL holds for no row, so
        // the query still opens but comes back empty.
        valor = ok ? QVariant(n) : QVariant();
        break;
    }
    // The text cases leave valor to be filled after the switch: typing "mad" binds %mad%, which
    // finds the text anywhere in the column.
    case Nombre: condicion = QStringLiteral("A.NOMBRE LIKE :VALOR"); break;
    case Direccion: condicion = QStringLiteral("A.DIRECCION LIKE :VALOR"); break;
    case CP: condicion = QStringLiteral("A.CODPOSTAL LIKE :VALOR"); break;
    case Poblacion: condicion = QStringLiteral("A.LOCALIDAD LIKE :VALOR"); break;
    case Provincia: condicion = QStringLiteral("A.PROVINCIA LIKE :VALOR"); break;
    default: return;
    }
    // The typed text is a value between two wildcards, never part of the statement.
    if (buscarPor->currentIndex() != Codigo) valor = QStringLiteral("%") + texto + QStringLiteral("%");
    resultados_.close();
    // The condition joined in here is one of the fixed literals above; what the user typed travels
    // only as VALOR.
    resultados_.setSelectSql(QStringLiteral(
        "SELECT A.CODIGO, A.NOMBRE, A.DIRECCION, A.NUMERO, A.PUERTA, A.ESCALERA, A.LOCALIDAD, A.CODPOSTAL, A.PROVINCIA, "
        "A.PAIS FROM ALMACENES A WHERE A.EMPRESA = :EMPRESA AND ") + condicion + QStringLiteral(" ORDER BY A.CODIGO"));
    resultados_.setParam(QStringLiteral("EMPRESA"), empresa_);
    resultados_.setParam(QStringLiteral("VALOR"), valor);
    try {
        resultados_.open(*conexion_);
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e), true);
        return;
    }
    const struct { const char* campo; const char* titulo; } titulos[] = {
        {"CODIGO", "Codigo"}, {"NOMBRE", "Nombre"}, {"DIRECCION", "Direccion"}, {"NUMERO", "Numero"},
        {"PUERTA", "Puerta"}, {"ESCALERA", "Escalera"}, {"LOCALIDAD", "Poblacion"}, {"CODPOSTAL", "C.P."},
        {"PROVINCIA", "Provincia"}, {"PAIS", "Pais"}};
    for (const auto& t : titulos) resultados_.setLabel(QString::fromUtf8(t.campo), QString::fromUtf8(t.titulo));
    grid->setKeyFields({QStringLiteral("CODIGO")});
    grid->setRecords(&resultados_);
}

void TfrmAlmacenBusquedas::Elige(int fila)
{
    // Turns away a call made before the grid has records, and a row outside those shown, such as
    // the -1 of an invalid index.
    if (!grid->records() || fila < 0 || fila >= grid->shownRowCount()) return;
    AlmacenSeleccionado = grid->cellValue(fila, QStringLiteral("CODIGO")).toInt();
    accept();
}

} // namespace logistics
