/*
 * Builds a modal tariff picker for a trip line: two drop-downs choose the tariff type and the
 * tariff, and the matching grid offers the prices. Refilling the tariff list reopens the holder's
 * headers, and the header then chosen decides what the grids show; the type selector only switches
 * grids. Accepting or double-clicking a row ends in one shared routine, which stores a price and a
 * unit flag and closes the dialog. The caller reads those two results afterwards. The driver and
 * carrier dialogs share all of this and differ in holder type, captions and available types.
 */
#include "trips/ui/SeleccionarTarifa.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDate>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStackedWidget>
#include <QTableView>
#include <QVBoxLayout>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/RecordSet.h"
#include "trips/DModViajes.h"
#include "trips/ViajeTotales.h"
#include "widgets/RecordSetModel.h"
#include "base/Reloj.h"

using masterdata::MetodoTarifa;
using masterdata::TipoTitular;

namespace {

// True while the current record is being changed or added, the two states in which this file
// writes a field.
bool editando(const db::RecordSet& r)
{
    return r.state() == db::RecordSet::State::Edit || r.state() == db::RecordSet::State::Insert;
}

// Only the columns the grid lists (its "visibles" property) are shown.
void ColumnasVisibles(QTableView& grid, const db::RecordSet& l)
{
    // Columns are matched by field name, so the record set's field order does not matter. Model
    // columns beyond the last field are hidden too, and the range test comes first so that
    // fieldDef is not asked for a field that does not exist.
    if (!grid.model()) return;
    const QStringList v = grid.property("visibles").toStringList();
    for (int c = 0; c < grid.model()->columnCount(); ++c) grid.setColumnHidden(c, c >= l.fieldCount() || !v.contains(l.fieldDef(c).name));
}

} // namespace

// Order matters here: the pages and their grids must exist before the first RefrescarTarifas,
// which touches each grid, and before muestraTipo, which picks one of them.
TfrmSeleccionarTarifa::TfrmSeleccionarTarifa(TDMViajes& viajes, TipoTitular tipo, int titular, QWidget* parent)
    : QDialog(parent), dbcbTIPOTARIFA(new QComboBox(this)), dbcbTarifa(new QComboBox(this)),
      chkSoloActivas(new QCheckBox(QStringLiteral("Ver sólo las activas"), this)), btnAceptar(new QPushButton(QStringLiteral("Aceptar"), this)),
      btnCancelar(new QPushButton(QStringLiteral("Cancelar"), this)), viajes_(&viajes), tipo_(tipo), titular_(titular)
{
    const bool conductor = tipo == TipoTitular::Conductor;
    setObjectName(conductor ? QStringLiteral("frmSeleccionarTarifaCond") : QStringLiteral("frmSeleccionarTarifaTrans"));
    setWindowTitle(conductor ? QStringLiteral("Tarifas del conductor") : QStringLiteral("Tarifas del transportista"));
    dbcbTIPOTARIFA->setObjectName(QStringLiteral("dbcbTIPOTARIFA"));
    dbcbTarifa->setObjectName(QStringLiteral("dbcbTarifa"));
    chkSoloActivas->setObjectName(QStringLiteral("chkSoloActivas"));
    chkSoloActivas->setChecked(true);
    btnAceptar->setObjectName(QStringLiteral("btnAceptar"));
    btnAceptar->setDefault(true);
    btnCancelar->setObjectName(QStringLiteral("btnCancelar"));

    modulo_ = std::make_unique<masterdata::TDMTarifas>(viajes.Sesion().Conexion(), tipo);
    const TAjustesEmpresa& e = viajes.Empresa();

    // These texts are data as well as captions: they are compared with the line's TIPOTARIFA,
    // written back to it and used in the grids' object names. Changing one breaks the match with
    // values already stored.
    paginas_ = {{MetodoTarifa::Concepto, QStringLiteral("Concepto")}, {MetodoTarifa::Kilometraje, QStringLiteral("Kilometraje")}};
    if (!conductor) paginas_.append({MetodoTarifa::Peso, QStringLiteral("Peso")});
    paginas_.append({MetodoTarifa::Trayecto, QStringLiteral("Trayecto")});
    auto* pila = new QStackedWidget(this);
    pila->setObjectName(QStringLiteral("pnlTarifas"));
    // Taken by reference because the loop fills in each page's grid and model in place.
    for (Pagina& p : paginas_) {
        dbcbTIPOTARIFA->addItem(p.tipoTarifa);
        db::RecordSet& l = modulo_->Lineas(p.metodo);
        QStringList visibles;
        switch (p.metodo) {
        case MetodoTarifa::Kilometraje:
            visibles = {QStringLiteral("KMINICIO"), QStringLiteral("KMFINAL")};
            l.setLabel(visibles[0], conductor ? QStringLiteral("Desde Km.") : QStringLiteral("KMnicio"));
            l.setLabel(visibles[1], conductor ? QStringLiteral("Hasta Km.") : QStringLiteral("KMFinal"));
            break;
        case MetodoTarifa::Concepto: visibles = {QStringLiteral("CONCEPTO")}; break;
        case MetodoTarifa::Trayecto:
            visibles = {QStringLiteral("ORIGEN"), QStringLiteral("DESTINO")};
            l.setLabel(visibles[0], conductor ? QStringLiteral("Origen") : QStringLiteral("Población origen"));
            l.setLabel(visibles[1], conductor ? QStringLiteral("Destino") : QStringLiteral("Población destino"));
            break;
        // Only Peso gets here, so this page exists for carriers but not for drivers.
        default: visibles = {QStringLiteral("PESOINICIO"), QStringLiteral("PESOFINAL"), QStringLiteral("UNITARIO")}; break;
        }
        // Price columns captioned by the company's titles; only those in use.
        for (int n = 1; n <= masterdata::kPreciosTarifa; ++n) {
            const QString columna = masterdata::ColumnaPrecio(n);
            if (!e.TituloTarifa[size_t(n)].isEmpty()) l.setLabel(columna, e.TituloTarifa[size_t(n)]);
            // Prices count from 1: with EmpresaColumnasTarifas at 3, columns 1 to 3 are shown and
            // the rest stay hidden, even if they have a title.
            if (n <= e.EmpresaColumnasTarifas) visibles << columna;
        }
        p.grid = new QTableView(pila);
        p.grid->setObjectName(QStringLiteral("cxvwTarifa") + p.tipoTarifa);
        p.grid->setEditTriggers(QAbstractItemView::NoEditTriggers);
        p.grid->setSelectionBehavior(QAbstractItemView::SelectRows);
        p.grid->setSelectionMode(QAbstractItemView::SingleSelection);
        p.grid->setSortingEnabled(false);
        p.modelo = new widgets::RecordSetModel(&l, p.grid);
        p.grid->setModel(p.modelo);
        p.grid->setProperty("visibles", visibles);
        const MetodoTarifa m = p.metodo;
        connect(p.grid, &QTableView::doubleClicked, this, [this, m](const QModelIndex& i) { dobleClic(m, i); });
        // A reset can bring a different set of columns, so the hiding is applied again. The grid
        // is the connection's context, which ends the connection when the grid is destroyed.
        connect(p.modelo, &QAbstractItemModel::modelReset, p.grid, [grid = p.grid, &l]() { ColumnasVisibles(*grid, l); });
        pila->addWidget(p.grid);
    }

    auto* arriba = new QHBoxLayout;
    arriba->addWidget(new QLabel(QStringLiteral("Tipo de tarifa:"), this));
    arriba->addWidget(dbcbTIPOTARIFA);
    arriba->addWidget(new QLabel(QStringLiteral("Tarifa:"), this));
    arriba->addWidget(dbcbTarifa, 1);
    arriba->addWidget(chkSoloActivas);
    auto* abajo = new QHBoxLayout;
    abajo->addStretch();
    abajo->addWidget(btnAceptar);
    abajo->addWidget(btnCancelar);
    auto* todo = new QVBoxLayout(this);
    todo->addLayout(arriba);
    todo->addWidget(pila, 1);
    todo->addLayout(abajo);
    resize(720, 420);

    connect(chkSoloActivas, &QCheckBox::toggled, this, [this]() { RefrescarTarifas(); });
    connect(dbcbTarifa, &QComboBox::currentIndexChanged, this, [this](int i) { eligeCabecera(i); });
    // The activated signal fires only on a user's choice, so setting the index from code, as the
    // constructor does below, never writes to the line.
    connect(dbcbTIPOTARIFA, &QComboBox::activated, this, [this](int) {
        // The selector is the line's tariff type.
        db::RecordSet& l = viajes_->Lineas();
        if (l.isOpen() && editando(l)) l.setValue(QStringLiteral("TIPOTARIFA"), dbcbTIPOTARIFA->currentText());
        muestraTipo();
    });
    connect(btnAceptar, &QPushButton::clicked, this, [this]() { aceptar(); });
    connect(btnCancelar, &QPushButton::clicked, this, &QDialog::reject);

    RefrescarTarifas();
    const db::RecordSet& linea = viajes.Lineas();
    // A closed or empty line set, or a type with no page here, gives -1. For example, "Peso" in
    // the driver dialog leaves the selector blank and the grids hidden.
    dbcbTIPOTARIFA->setCurrentIndex(linea.isOpen() && !linea.isEmpty() ? dbcbTIPOTARIFA->findText(linea.asString(QStringLiteral("TIPOTARIFA"))) : -1);
    muestraTipo();
    (void)pila;
}

TfrmSeleccionarTarifa::~TfrmSeleccionarTarifa()
{
    // The models go before the tariff module whose record sets they show.
    for (Pagina& p : paginas_) {
        p.grid->setModel(nullptr);
        delete p.modelo;
        p.modelo = nullptr;
    }
}

QTableView* TfrmSeleccionarTarifa::Grid(MetodoTarifa m) const
{
    for (const Pagina& p : paginas_)
        if (p.metodo == m) return p.grid;
    return nullptr;
}

void TfrmSeleccionarTarifa::RefrescarTarifas()
{
    // Read before the list is cleared, so the same tariff can be chosen again. With nothing chosen
    // the data converts to 0, which counts as no previous choice.
    const int anterior = dbcbTarifa->currentData().toInt();
    modulo_->AbreTarifas(viajes_->Sesion().EmpresaCodigo(), titular_);
    db::RecordSet& c = modulo_->Cabeceras();
    const QDate hoy = reloj::hoy();
    // Clearing and refilling would otherwise run eligeCabecera for passing indexes. It is called
    // once at the end instead, which also covers an index that has not changed.
    QSignalBlocker bloqueo(dbcbTarifa);
    dbcbTarifa->clear();
    for (int i = 0; i < c.rowCount(); ++i) {
        const QDate inicio = c.valueAt(i, c.fieldIndex(QStringLiteral("FECHAINICIO"))).toDate();
        const QDate fin = c.valueAt(i, c.fieldIndex(QStringLiteral("FECHAFIN"))).toDate();
        // Both ends are inclusive: a tariff from 1 to 31 January is still listed on the 31st. One
        // lacking either date is left out while the box is checked.
        if (chkSoloActivas->isChecked() && !(inicio.isValid() && fin.isValid() && inicio <= hoy && hoy <= fin)) continue;
        dbcbTarifa->addItem(c.valueAt(i, c.fieldIndex(QStringLiteral("DESCRIPCION"))).toString(),
                            c.valueAt(i, c.fieldIndex(QStringLiteral("IDTARIFA"))).toInt());
    }
    // Keeps the previous tariff if still listed, otherwise takes the first; -1 remains only when
    // the list is empty.
    int indice = anterior > 0 ? dbcbTarifa->findData(anterior) : -1;
    if (indice < 0 && dbcbTarifa->count() > 0) indice = 0;
    dbcbTarifa->setCurrentIndex(indice);
    bloqueo.unblock();
    eligeCabecera(indice);
}

void TfrmSeleccionarTarifa::eligeCabecera(int indice)
{
    db::RecordSet& c = modulo_->Cabeceras();
    if (indice >= 0) {
        // Rows are found by IDTARIFA and not by position, since the filter can make list indexes
        // differ from header rows.
        c.locate({{QStringLiteral("IDTARIFA"), dbcbTarifa->itemData(indice)}});
    } else {
        // No header listed: empty grids.
        for (Pagina& p : paginas_) modulo_->Lineas(p.metodo).close();
    }
    for (Pagina& p : paginas_) ColumnasVisibles(*p.grid, modulo_->Lineas(p.metodo));
}

void TfrmSeleccionarTarifa::muestraTipo()
{
    auto* pila = findChild<QStackedWidget*>(QStringLiteral("pnlTarifas"));
    for (const Pagina& p : paginas_)
        if (p.tipoTarifa == dbcbTIPOTARIFA->currentText()) {
            pila->setCurrentWidget(p.grid);
            pila->setVisible(true);
            return;
        }
    // Reached when the selector is blank, as its empty text matches no page.
    pila->setVisible(false);
}

void TfrmSeleccionarTarifa::resultado(MetodoTarifa m, int fila, const QString& campo)
{
    db::RecordSet& l = modulo_->Lineas(m);
    // Cleared first, so accepting without a valid row returns no unit flag and a zero price
    // instead of leftovers. The dialog closes as accepted in that case too.
    ResUnitario = false;
    ResImporte = Currency();
    if (l.isOpen() && fila >= 0 && fila < l.rowCount()) {
        ResUnitario = l.valueAt(fila, l.fieldIndex(QStringLiteral("UNITARIO"))).toInt() == 1;
        ResImporte = ComoImporte(l.valueAt(fila, l.fieldIndex(campo)));
    }
    accept();
}

void TfrmSeleccionarTarifa::dobleClic(MetodoTarifa m, const QModelIndex& indice)
{
    if (!indice.isValid()) return;
    db::RecordSet& l = modulo_->Lineas(m);
    const Pagina* p = nullptr;
    for (const Pagina& q : paginas_)
        if (q.metodo == m) p = &q;
    // The clicked row belongs to the view; recordRow turns it into the record set's row, which
    // resultado expects.
    const int fila = p->modelo->recordRow(indice.row());
    const QString nombre = indice.column() < l.fieldCount() ? l.fieldDef(indice.column()).name.toUpper() : QString();
    // A double-click on a price column takes that price: IMPORTE2 yields IMPORTE2, while a click
    // on ORIGEN falls back to IMPORTE.
    resultado(m, fila, nombre.left(7) == QLatin1String("IMPORTE") ? nombre : QStringLiteral("IMPORTE"));
}

void TfrmSeleccionarTarifa::aceptar()
{
    for (const Pagina& p : paginas_)
        if (p.tipoTarifa == dbcbTIPOTARIFA->currentText()) {
            const QModelIndex actual = p.grid->currentIndex();
            // With no current cell the first record is used. The column is ignored here, so this
            // button always takes IMPORTE; other prices need a double-click.
            const int fila = actual.isValid() ? p.modelo->recordRow(actual.row()) : 0;
            resultado(p.metodo, fila, QStringLiteral("IMPORTE"));
            return;
        }
    // With no type selected the error is shown and the dialog stays open, its results untouched.
    MensajeError(tipo_ == TipoTitular::Conductor ? QStringLiteral("Tipo de tarifa no controlado en TfrmSeleccionarTarifaCond.")
                                                 : QStringLiteral("Tipo de tarifa no controlado en TfrmSeleccionarTarifaTrans."),
                 true);
}

// The two subclasses only fix the holder type; titular is then read as a carrier's code here and
// as a driver's code below.
TfrmSeleccionarTarifaTrans::TfrmSeleccionarTarifaTrans(TDMViajes& viajes, int transportista, QWidget* parent)
    : TfrmSeleccionarTarifa(viajes, TipoTitular::Transportista, transportista, parent)
{
}

TfrmSeleccionarTarifaCond::TfrmSeleccionarTarifaCond(TDMViajes& viajes, int conductor, QWidget* parent)
    : TfrmSeleccionarTarifa(viajes, TipoTitular::Conductor, conductor, parent)
{
}
