/*
 * Builds the search dialog, turns the inputs on show into a filter and lists what the data module
 * finds. The position of the entry chosen in buscaPor ties the parts together: muestraPanel shows
 * the inputs for that index and Buscar reads the same inputs into the filter, so the list of texts
 * and both sets of index tests have to change together. The grid shows the module's own search
 * record set and keeps no copy. Elige copies the picked row into the public fields before
 * accepting, so the caller reads them once exec has returned.
 */
#include "treasury/ui/BusquedaFacturasAjenas.h"

#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "masterdata/Transportistas.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "treasury/DModFacturasAjenas.h"
#include "treasury/ui/VentanasAcreedores.h"
#include "widgets/GridView.h"
#include "widgets/VelEditComboButton.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace treasury {

namespace {
const QString kTodos = QStringLiteral("Todos");
}

// The recursive query hops along the years instead of grouping the invoices. With invoices in 2019
// and 2021 it starts at 2019, looks for the smallest year from 2020 on and gets 2021, then looks
// from 2022 on and gets null, which ends the recursion. A company without invoices starts with
// null and yields an empty list.
QStringList AnosFacturasAjenas(TContextoSesion& sesion)
{
    QStringList anos;
    db::Transaction t(sesion.Conexion());
    // From year to year along the key: one index look-up a year, never a read of every invoice;
    // ">= year + 1" starts the look-up at the next year, "> year" would walk the year's invoices.
    db::Query q(t, QStringLiteral("WITH RECURSIVE A (ANO) AS ("
                                  " SELECT MIN(F.ANO) FROM FACTURASAJENAS F WHERE F.EMPRESA = :E"
                                  " UNION ALL"
                                  " SELECT (SELECT MIN(G.ANO) FROM FACTURASAJENAS G WHERE G.EMPRESA = :E AND G.ANO >= A.ANO + 1)"
                                  " FROM A WHERE A.ANO IS NOT NULL) "
                                  "SELECT ANO FROM A WHERE ANO IS NOT NULL ORDER BY ANO"));
    // E appears twice in the statement and is bound once, by name.
    q.bind(QStringLiteral("E"), sesion.EmpresaCodigo()).execute();
    while (q.next())
        if (!q.field(0).isNull()) anos << QString::number(q.field(0).asInt());
    return anos;
}

TfrmFacturaAjenaBusqueda::TfrmFacturaAjenaBusqueda(TContextoSesion& sesion, TDMFacturasAjenas* modulo, QWidget* parent)
    : QDialog(parent), buscaPor(new QComboBox(this)), anos(new QComboBox(this)), busqueda(new QLineEdit(this)),
      importeDesde(new QLineEdit(this)), importeHasta(new QLineEdit(this)), tipoEmisor(new QComboBox(this)),
      emisor(new widgets::TVelEditComboButton(this)), fechaDesde(new widgets::DateBox(this)), fechaHasta(new widgets::DateBox(this)),
      buscar(new QPushButton(QStringLiteral("Buscar"), this)), resultados(new widgets::GridView(this)), sesion_(&sesion)
{
    setObjectName(QStringLiteral("frmFacturaAjenaBusqueda"));
    setWindowTitle(QStringLiteral("Búsqueda de facturas recibidas"));
    // A module passed in is borrowed and must outlive the dialog. Without one the dialog creates
    // its own, and propio_ keeps it alive while dm_ points to it.
    if (!modulo) propio_ = std::make_unique<TDMFacturasAjenas>(sesion);
    dm_ = modulo ? modulo : propio_.get();

    buscaPor->addItems({QStringLiteral("Base imponible"), QStringLiteral("Proveedor/Acreedor"), QStringLiteral("Fecha de factura"),
                        QStringLiteral("Fecha de pago"), QStringLiteral("Número de factura"), QStringLiteral("Total"),
                        QStringLiteral("Fecha de efecto"), QStringLiteral("Asiento"), QStringLiteral("Concepto")});
    try {
        anos->addItems(AnosFacturasAjenas(sesion));
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    }
    anos->addItem(kTodos);
    const int actual = anos->findText(QString::number(reloj::hoy().year()));
    anos->setCurrentIndex(actual >= 0 ? actual : anos->count() - 1);
    for (QDateEdit* d : {fechaDesde, fechaHasta}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    fechaDesde->setDate(reloj::hoy().addDays(-30));
    fechaHasta->setDate(reloj::hoy());
    tipoEmisor->addItems({QStringLiteral("Acreedor"), QStringLiteral("Proveedor"), QStringLiteral("Transportista")});
    emisor->setObjectName(QStringLiteral("dbedtEmisor"));
    emisor->SetIncrementalSearch(true);
    // Called by hand because the signal of tipoEmisor is connected further down; the issuer box
    // needs its lookup from the start.
    cambiaTipoEmisor();
    // The code button opens the search of the issuer's own kind.
    buscaEmisor = [this](const QString& tipo) -> int {
        // The carrier search works on a module that is passed to it, so the module is declared
        // first and outlives the dialog that uses it.
        if (tipo == u"Transportista") {
            masterdata::TDMTransportistas modulo(*sesion_);
            masterdata::TfrmTransportistasBusqueda b(modulo, this);
            return b.exec() == QDialog::Accepted ? b.Codigo : -1;
        }
        // The supplier search is held through a pointer to the creditor search, its base class, so
        // one exec and one read of Codigo serve both kinds.
        std::unique_ptr<TFrmAcreedoresBusqueda> b;
        if (tipo == u"Proveedor") b = std::make_unique<TFrmProveedoresBusqueda>(*sesion_, this);
        else b = std::make_unique<TFrmAcreedoresBusqueda>(*sesion_, this);
        return b->exec() == QDialog::Accepted ? b->Codigo : -1;
    };
    // Goes through the buscaEmisor member at the time of the click, so a function assigned later
    // is the one that runs. A cancelled search gives -1, and the issuer already entered stays.
    connect(emisor, &widgets::TVelEditComboButton::ButtonClick, this, [this] {
        const int codigo = buscaEmisor(tipoEmisor->currentText());
        if (codigo > 0) emisor->SetValue(QString::number(codigo));
    });

    auto* f = new QFormLayout;
    f->addRow(QStringLiteral("Buscar por:"), buscaPor);
    f->addRow(QStringLiteral("Año:"), anos);
    auto* etiquetaBusqueda = new QLabel(QStringLiteral("Búsqueda:"), this);
    f->addRow(etiquetaBusqueda, busqueda);
    // The label is kept in the panel together with its box, so that both disappear when another
    // criterion is chosen.
    panelTexto_ << etiquetaBusqueda << busqueda;
    auto* importes = new QWidget(this);
    auto* hi = new QHBoxLayout(importes);
    hi->setContentsMargins(0, 0, 0, 0);
    hi->addWidget(new QLabel(QStringLiteral("mayor que"), importes));
    hi->addWidget(importeDesde);
    hi->addWidget(new QLabel(QStringLiteral("y menor que"), importes));
    hi->addWidget(importeHasta);
    f->addRow(importes);
    panelImportes_ << importes;
    auto* emisores = new QWidget(this);
    auto* he = new QHBoxLayout(emisores);
    he->setContentsMargins(0, 0, 0, 0);
    he->addWidget(tipoEmisor);
    he->addWidget(emisor, 1);
    f->addRow(emisores);
    panelEmisor_ << emisores;
    auto* fechas = new QWidget(this);
    auto* hf = new QHBoxLayout(fechas);
    hf->setContentsMargins(0, 0, 0, 0);
    hf->addWidget(fechaDesde);
    hf->addWidget(new QLabel(QStringLiteral("a"), fechas));
    hf->addWidget(fechaHasta);
    f->addRow(fechas);
    panelFechas_ << fechas;
    auto* v = new QVBoxLayout(this);
    v->addLayout(f);
    v->addWidget(buscar);
    v->addWidget(resultados, 1);
    resultados->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resize(900, 520);

    // The index is set before the signals are connected, so the panel has to be shown by hand in
    // the next line. Index 4 is "Número de factura".
    buscaPor->setCurrentIndex(4);
    muestraPanel();
    connect(buscaPor, &QComboBox::currentIndexChanged, this, [this] { muestraPanel(); });
    connect(tipoEmisor, &QComboBox::currentIndexChanged, this, [this] { cambiaTipoEmisor(); });
    // Leaving the first amount copies it to the second box when that one is empty, which shows the
    // user that an exact amount will be searched. Buscar applies the same rule itself and does not
    // depend on this having run.
    connect(importeDesde, &QLineEdit::editingFinished, this, [this] {
        if (importeHasta->text().isEmpty()) importeHasta->setText(importeDesde->text());
    });
    for (QLineEdit* e : {busqueda, importeDesde, importeHasta}) connect(e, &QLineEdit::returnPressed, this, [this] { Buscar(); });
    connect(buscar, &QPushButton::clicked, this, [this] { Buscar(); });
    connect(resultados, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        Elige(resultados->recordRowAt(i.row()));
    });
}

TfrmFacturaAjenaBusqueda::~TfrmFacturaAjenaBusqueda() = default;

db::RecordSet& TfrmFacturaAjenaBusqueda::Resultados() { return dm_->Busqueda(); }

// Closes the previous result, because it belongs to another criterion, and leaves just the inputs
// of the chosen one visible. The indexes follow the order in which the constructor fills buscaPor:
// 4, 7 and 8 take a text, 0 and 5 a range of amounts, 1 an issuer, and 2, 3 and 6 a range of
// dates. The search text is cleared, while amounts and dates stay for the next criterion of their
// kind.
void TfrmFacturaAjenaBusqueda::muestraPanel()
{
    dm_->Busqueda().close();
    const int c = buscaPor->currentIndex();
    for (QWidget* w : panelTexto_) w->setVisible(c == 4 || c == 7 || c == 8);
    for (QWidget* w : panelImportes_) w->setVisible(c == 0 || c == 5);
    for (QWidget* w : panelEmisor_) w->setVisible(c == 1);
    for (QWidget* w : panelFechas_) w->setVisible(c == 2 || c == 3 || c == 6);
    busqueda->clear();
}

// Reloads the issuers of the chosen kind. The set is closed first because the statement runs again
// with another TIPOPROVEEDOR, whose value is the text shown in the combo; changing those texts
// would change what the query matches.
void TfrmFacturaAjenaBusqueda::cambiaTipoEmisor()
{
    emisores_.close();
    emisores_.setSelectSql(QStringLiteral("SELECT ACREPROVCODIGO AS CODIGO, DESCRIPCION AS NOMBRE FROM ACREPROVTRANS "
                                          "WHERE EMPRESA = :E AND TIPOPROVEEDOR = :T ORDER BY DESCRIPCION"));
    emisores_.setParam(QStringLiteral("E"), sesion_->EmpresaCodigo());
    emisores_.setParam(QStringLiteral("T"), tipoEmisor->currentText());
    try {
        emisores_.open(sesion_->Conexion());
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    }
    emisor->SetLookup(&emisores_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
}

// Fills one group of filter fields and leaves the others at their defaults. The ok flag gathers
// the outcome of each conversion, so an unusable year, amount or issuer code ends in the same
// warning and the module is not called.
bool TfrmFacturaAjenaBusqueda::Buscar()
{
    db::RecordSet& r = dm_->Busqueda();
    r.close();
    TFiltroFacturasRecibidas f;
    bool ok = true;
    if (anos->currentText() != kTodos) f.ano = anos->currentText().toInt(&ok);
    // An amount left empty in the second box is the first one (an exact amount).
    auto importes = [&](std::optional<Currency>& desde, std::optional<Currency>& hasta) {
        const QString d = importeDesde->text().trimmed();
        const QString h = importeHasta->text().trimmed().isEmpty() ? d : importeHasta->text().trimmed();
        // Text that cannot be read as an amount gives no value, which turns ok to false below. An
        // earlier failure is kept, since ok is combined and not overwritten.
        desde = Currency::parseDisplay(d.toStdString());
        hasta = Currency::parseDisplay(h.toStdString());
        ok = ok && desde && hasta;
    };
    switch (buscaPor->currentIndex()) {
    case 0: importes(f.baseDesde, f.baseHasta); break;
    case 5: importes(f.totalDesde, f.totalHasta); break;
    case 1: {
        // The issuer must be a whole number: an empty box fails the conversion and brings the
        // warning instead of a search for code 0.
        bool esCodigo = false;
        const int c = emisor->Value().trimmed().toInt(&esCodigo);
        ok = ok && esCodigo;
        f.tipoProveedor = tipoEmisor->currentText();
        f.proveedor = c;
        break;
    }
    case 2:
        f.fechaDesde = fechaDesde->date();
        f.fechaHasta = fechaHasta->date();
        break;
    case 3:
        f.fechaPagoDesde = fechaDesde->date();
        f.fechaPagoHasta = fechaHasta->date();
        break;
    case 6:
        f.fechaEfectoDesde = fechaDesde->date();
        f.fechaEfectoHasta = fechaHasta->date();
        break;
    // The three text criteria are passed as typed, and an empty text is not rejected here.
    case 4: f.facturaNumero = busqueda->text(); break;
    case 7: f.asiento = busqueda->text(); break;
    case 8: f.concepto = busqueda->text(); break;
    default: break;
    }
    if (!ok) {
        MensajeAviso(QStringLiteral("Debe introducir valores adecuados para realizar la búsqueda."));
        return false;
    }
    try {
        dm_->Busca(f);
    } catch (const db::Error& e) {
        // Closed again so that a failed search leaves no rows that could be picked.
        r.close();
        MensajeError(TextoErrorBaseDatos(e), true);
        return false;
    }
    // The columns are set up once, after the first successful search, when the set knows its
    // fields. Later searches reuse the same record set and skip this block.
    if (resultados->records() != &r) {
        const struct {
            const char *campo, *titulo;
        } titulos[] = {{"ANO", "Año"}, {"SERIE", "Serie"}, {"NUMERO", "Número"}, {"FACTURANUMERO", "Factura"}, {"FECHA", "Fecha"},
                       {"ACREPROVCODIGO", "Cód. emisor"}, {"PROVEEDORNOMBRE", "Nombre"}, {"BASEIMPONIBLE", "Base imponible"},
                       {"IVATOTAL", "IVA total"}, {"TOTAL", "Total"}};
        for (const auto& t : titulos) r.setLabel(QString::fromLatin1(t.campo), QString::fromUtf8(t.titulo));
        resultados->setRecords(&r);
        // Columns without a title are hidden, not removed: Elige still reads TIPOPROVEEDOR from
        // the set although the grid does not show it.
        for (int c = 0; c < r.fieldCount(); ++c) {
            bool visible = false;
            for (const auto& t : titulos) visible = visible || r.fieldDef(c).name == QLatin1String(t.campo);
            const int col = resultados->columnOf(r.fieldDef(c).name);
            if (col >= 0) resultados->setColumnHidden(col, !visible);
        }
    }
    return true;
}

// Ignores a row outside the open result; otherwise it fills the public fields and closes the
// dialog as accepted. The values are taken by field name, so the order of the columns does not
// matter.
void TfrmFacturaAjenaBusqueda::Elige(int fila)
{
    const db::RecordSet& r = dm_->Busqueda();
    if (!r.isOpen() || fila < 0 || fila >= r.rowCount()) return;
    const auto v = [&](const char* c) { return r.valueAt(fila, r.fieldIndex(QString::fromLatin1(c))); };
    FacturaSeleccionada = {{QStringLiteral("ANO"), v("ANO").toInt()}, {QStringLiteral("SERIE"), v("SERIE").toString()},
                           {QStringLiteral("NUMERO"), v("NUMERO").toInt()}};
    EmisorTipo = v("TIPOPROVEEDOR").toString();
    EmisorCodigo = v("ACREPROVCODIGO").toInt();
    EmisorRazonSocial = v("PROVEEDORNOMBRE").toString();
    // An amount may arrive as a Currency or as another type. In the second case it is read from
    // its text, and a text that cannot be read counts as zero.
    const auto importe = [&](const char* c) {
        const QVariant x = v(c);
        if (x.metaType() == QMetaType::fromType<Currency>()) return x.value<Currency>();
        const auto p = Currency::parse(x.toString().toStdString());
        return p ? *p : Currency();
    };
    BaseImponible = importe("BASEIMPONIBLE");
    Total = importe("TOTAL");
    accept();
}

} // namespace treasury
