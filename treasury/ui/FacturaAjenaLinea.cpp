/*
 * Builds and runs the modal dialog in which one line of a received invoice is entered or changed.
 * The constructor creates the editors, fills the combos, binds them to the data module's line
 * record set and hides what the company settings and the invoice header do not call for. The base
 * dialog's binder then carries values between widgets and record. The amount with tax is a second
 * way in: it stores pending edits, works back to the net amount, writes the record and reloads the
 * widgets. The lock set by bloqueaImportes also decides whether that box may open.
 */
#include "treasury/ui/FacturaAjenaLinea.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/ui/PreferenciasUsuario.h"
#include "core/ui/UtilidadesVentanas.h"
#include "db/Error.h"
#include "db/RecordSet.h"
#include "treasury/DModFacturasAjenas.h"
#include "widgets/FieldBinder.h"

namespace treasury {

namespace {

// Fills a combo with the rows of a catalogue (an empty item first: the field may stay empty).
void catalogo(TContextoSesion& sesion, const QString& sql, const QVariantMap& params, QComboBox* combo)
{
    combo->addItem(QString(), QVariant());
    db::RecordSet r;
    r.setSelectSql(sql);
    // Parameters are set before open, which runs the query with them.
    for (auto i = params.begin(); i != params.end(); ++i) r.setParam(i.key(), i.value());
    r.open(sesion.Conexion());
    // Columns are read by position: column 0 is the code kept as item data and column 1 the text
    // shown. Each query passed in must select them in that order. The combo keeps its own copy, so
    // the local record set can go when the function returns.
    for (int i = 0; i < r.rowCount(); ++i) combo->addItem(r.valueAt(i, 1).toString(), r.valueAt(i, 0));
}

} // namespace

// The search is registered under the same name that the constructor passes to LineDialog; the two
// must stay equal. The function is static, so it can be installed before a dialog exists.
void TfrmFacturaAjenaLinea::InstalaBusquedaArticulo(BusquedaArticulo busca)
{
    instalaBusqueda("TfrmFacturaAjenaLinea", std::move(busca));
}

// The base class gets the data module's lines and a callback that starts a new one. Both the
// callback and dm_ refer to the caller's data module, which must therefore outlive the dialog. The
// widgets are const pointers, so they have to be created in the initializer list, with the dialog
// as parent so that Qt deletes them.
TfrmFacturaAjenaLinea::TfrmFacturaAjenaLinea(TContextoSesion& sesion, TDMFacturasAjenas& dm, QWidget* parent)
    : widgets::LineDialog(dm.Lineas(), "TfrmFacturaAjenaLinea", [&dm] { dm.NuevaLinea(); },
                          QStringLiteral("Si cancela perderá los cambios que hayan sido realizados en esta linea.\r\n¿Esta seguro de que desea cancelar?"),
                          parent),
      concepto(new QPlainTextEdit(this)), referencia(new QLineEdit(this)), buscarReferencia(new QToolButton(this)),
      codigoBarras(new QLineEdit(this)), unidades(new QLineEdit(this)), tipoUnidades(new QComboBox(this)), precio(new QLineEdit(this)),
      subtotal(new QLabel(this)), descuento(new QLineEdit(this)), importe(new QLabel(this)), tipoImpuesto(new QComboBox(this)),
      tipoIva(new QLineEdit(this)), etiquetaIvaIncluido(new QLabel(QStringLiteral("Importe IVA inc."), this)),
      importeIvaIncluido(new QLineEdit(this)), suplido(new QCheckBox(QStringLiteral("Suplido"), this)),
      etiquetaCuentaGasto(new QLabel(QStringLiteral("Subcta. gasto:"), this)), cuentaGasto(new QComboBox(this)),
      tipoGasto(new QComboBox(this)), vehiculo(new QComboBox(this)),
      gastoVehiculos(new QCheckBox(QStringLiteral("Gasto común a todos los vehículos"), this)), kilometros(new QLineEdit(this)),
      etiquetaRuta(new QLabel(QStringLiteral("Ruta:"), this)), ruta(new QComboBox(this)),
      gastoComunRutas(new QCheckBox(QStringLiteral("Gasto común a todas las rutas"), this)),
      deducible(new QCheckBox(QStringLiteral("Gasto deducible"), this)), sesion_(&sesion), dm_(&dm)
{
    QHBoxLayout* botones = botonera();
    const TAjustesEmpresa& e = dm.Empresa();
    const db::RecordSet& f = dm.FacRec();
    setObjectName(QStringLiteral("frmFacturaAjenaLinea"));
    setWindowTitle(QStringLiteral("Línea de factura recibida"));
    resize(700, 420);

    concepto->setObjectName(QStringLiteral("dbmmCONCEPTO"));
    referencia->setObjectName(QStringLiteral("dbedtREFERENCIA"));
    buscarReferencia->setObjectName(QStringLiteral("btnBuscarReferencia"));
    buscarReferencia->setText(QStringLiteral("..."));
    codigoBarras->setObjectName(QStringLiteral("dbedtBARCODE"));
    codigoBarras->setMaxLength(128);
    unidades->setObjectName(QStringLiteral("dbedtUNIDADES"));
    for (const char* u : {"H", "Kg", "Km", "LDM", "U"}) tipoUnidades->addItem(QString::fromLatin1(u), QString::fromLatin1(u));
    tipoUnidades->setObjectName(QStringLiteral("dbcbTIPOUNIDADES"));
    precio->setObjectName(QStringLiteral("dbedtPRECIO"));
    subtotal->setObjectName(QStringLiteral("dbtxtSUBTOTAL"));
    descuento->setObjectName(QStringLiteral("dbedtDESCUENTO"));
    importe->setObjectName(QStringLiteral("dbtxtIMPORTE"));
    QFont negrita = importe->font();
    negrita.setBold(true);
    importe->setFont(negrita);
    for (QLabel* l : {subtotal, importe}) {
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        l->setMinimumWidth(80);
    }
    tipoImpuesto->setObjectName(QStringLiteral("dbcbTIPOIMPUESTO"));
    catalogo(sesion, QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOIMPUESTO ORDER BY CODIGO"), {}, tipoImpuesto);
    tipoIva->setObjectName(QStringLiteral("dbedtTIPOIVA"));
    importeIvaIncluido->setObjectName(QStringLiteral("edtImporteIVAInc"));
    for (QLineEdit* l : {unidades, precio, descuento, tipoIva, importeIvaIncluido, kilometros}) l->setAlignment(Qt::AlignRight);
    suplido->setObjectName(QStringLiteral("dbchkSUPLIDO"));
    cuentaGasto->setObjectName(QStringLiteral("dblcbCUENTACONTABLE"));
    cuentaGasto->addItem(QString(), QVariant());
    db::RecordSet& cuentas = dm.CuentasProveedor();
    // The supplier's accounts may not be loaded, or may come without a CUENTA column. In either
    // case the combo keeps just its empty item.
    if (cuentas.isOpen() && cuentas.fieldIndex(QStringLiteral("CUENTA")) >= 0)
        for (int i = 0; i < cuentas.rowCount(); ++i) {
            const QString c = cuentas.valueAt(i, cuentas.fieldIndex(QStringLiteral("CUENTA"))).toString();
            cuentaGasto->addItem(c, c);
        }
    const int empresa = sesion.EmpresaCodigo();
    tipoGasto->setObjectName(QStringLiteral("dblcbTIPOGASTO"));
    catalogo(sesion, QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOGASTO WHERE EMPRESA = :E ORDER BY NOMBRE"), {{"E", empresa}}, tipoGasto);
    vehiculo->setObjectName(QStringLiteral("dblcbVEHICULO"));
    // COALESCE makes a null carrier count as 0, so vehicles with no carrier are listed whether the
    // column is null or 0. Those with a carrier code stay out.
    catalogo(sesion, QStringLiteral("SELECT CODIGO, MATRICULA FROM VEHICULOS WHERE EMPRESA = :E AND COALESCE(CODTRANSPORTISTA, 0) = 0 "
                                    "ORDER BY MATRICULA"),
             {{"E", empresa}}, vehiculo);
    gastoVehiculos->setObjectName(QStringLiteral("dbchkGASTOVEHICULOS"));
    kilometros->setObjectName(QStringLiteral("dbedtKILOMETROS"));
    ruta->setObjectName(QStringLiteral("dblcbRUTA"));
    catalogo(sesion, QStringLiteral("SELECT CODIGO, NOMBRE FROM RUTA WHERE EMPRESA = :E ORDER BY NOMBRE"), {{"E", empresa}}, ruta);
    gastoComunRutas->setObjectName(QStringLiteral("dbchkGASTOCOMUNRUTAS"));
    deducible->setObjectName(QStringLiteral("dbchkDEDUCIBLE"));

    auto* arriba = new QGridLayout;
    arriba->addWidget(new QLabel(QStringLiteral("Concepto:"), this), 0, 0, Qt::AlignTop);
    arriba->addWidget(concepto, 0, 1, 3, 1);
    auto* lRef = new QLabel(QStringLiteral("Referencia:"), this);
    arriba->addWidget(lRef, 0, 2);
    auto* filaRef = new QHBoxLayout;
    filaRef->addWidget(referencia, 1);
    filaRef->addWidget(buscarReferencia);
    arriba->addLayout(filaRef, 0, 3);
    auto* lBarras = new QLabel(QStringLiteral("Cód. barras:"), this);
    arriba->addWidget(lBarras, 1, 2);
    arriba->addWidget(codigoBarras, 1, 3);
    arriba->setColumnStretch(1, 2);
    arriba->setColumnStretch(3, 1);

    auto* importes = new QGridLayout;
    int c = 0;
    // Puts a title in row 0 and its widget in row 1, then moves the shared counter on by one.
    // Units take column 0, their type column 1 and the price column 2. A null title leaves the
    // heading cell empty but still uses up the column.
    const auto columna = [&](QLabel* titulo, QWidget* w) {
        if (titulo) importes->addWidget(titulo, 0, c);
        importes->addWidget(w, 1, c++);
    };
    columna(new QLabel(QStringLiteral("Unidades"), this), unidades);
    columna(nullptr, tipoUnidades);
    columna(new QLabel(QStringLiteral("Precio"), this), precio);
    columna(new QLabel(QStringLiteral("Subtotal"), this), subtotal);
    columna(new QLabel(QStringLiteral("% Dto."), this), descuento);
    columna(new QLabel(QStringLiteral("Importe"), this), importe);
    // This title is kept in a variable because it has to be hidden with the tax editors further
    // down.
    auto* lImpuesto = new QLabel(QStringLiteral("% Impuesto"), this);
    lImpuesto->setObjectName(QStringLiteral("lblImpuesto"));
    columna(nullptr, tipoImpuesto);
    columna(lImpuesto, tipoIva);
    columna(etiquetaIvaIncluido, importeIvaIncluido);
    columna(nullptr, suplido);

    auto* contable = new QGroupBox(QStringLiteral("Asignación contable"), this);
    auto* gc = new QGridLayout(contable);
    gc->addWidget(etiquetaCuentaGasto, 0, 0);
    // The editors were created as children of the dialog. Adding them to a layout installed on a
    // group box makes that box their parent, so they move and hide with it.
    gc->addWidget(cuentaGasto, 0, 1);
    gc->addWidget(new QLabel(QStringLiteral("Tipo de gasto:"), contable), 1, 0);
    gc->addWidget(tipoGasto, 1, 1);
    auto* gasto = new QGroupBox(QStringLiteral("Asignación del gasto"), this);
    auto* gg = new QGridLayout(gasto);
    gg->addWidget(new QLabel(QStringLiteral("Vehículo propio:"), gasto), 0, 0);
    gg->addWidget(vehiculo, 0, 1);
    gg->addWidget(gastoVehiculos, 0, 2);
    gg->addWidget(new QLabel(QStringLiteral("Km.:"), gasto), 1, 0);
    gg->addWidget(kilometros, 1, 1);
    gg->addWidget(etiquetaRuta, 2, 0);
    gg->addWidget(ruta, 2, 1);
    gg->addWidget(gastoComunRutas, 2, 2);
    gg->addWidget(deducible, 3, 0, 1, 2);
    auto* grupos = new QHBoxLayout;
    grupos->addWidget(contable, 1);
    grupos->addWidget(gasto, 2);
    auto* v = new QVBoxLayout(this);
    v->addLayout(arriba, 1);
    v->addLayout(importes);
    v->addLayout(grupos);
    v->addLayout(botones);

    // The number after a field name is its count of decimals: 4 for units and price, 2 for
    // discount and tax rate. The subtotal and amount labels are filled through muestraImportesEn
    // instead, and the box with tax included has no field at all.
    vincula({{concepto, "CONCEPTO"}, {referencia, "REFERENCIA"}, {codigoBarras, "BARCODE"}, {unidades, "UNIDADES", 4},
             {tipoUnidades, "TIPOUNIDADES"}, {precio, "PRECIO", 4}, {descuento, "DESCUENTO", 2}, {tipoImpuesto, "TIPOIMPUESTO"},
             {tipoIva, "TIPOIVA", 2}, {suplido, "SUPLIDO"}, {cuentaGasto, "CUENTACONTABLE"}, {tipoGasto, "TIPOGASTO"},
             {vehiculo, "VEHICULO"}, {gastoVehiculos, "GASTOVEHICULOS"}, {kilometros, "KILOMETROS"}, {ruta, "RUTA"},
             {gastoComunRutas, "GASTOCOMUNRUTAS"}, {deducible, "DEDUCIBLE"}});
    for (QComboBox* cb : {tipoGasto, vehiculo, ruta, cuentaGasto}) campos_->clearOnDelete(cb);

    // What the company and the header ask to be shown.
    if (!e.EmpresaViajeRutas)
        for (QWidget* w : std::initializer_list<QWidget*>{etiquetaRuta, ruta, gastoComunRutas}) w->hide();
    // Without an open header row the type is empty, so the block below leaves the expense account
    // visible.
    const QString tipo = f.isOpen() && !f.isEmpty() ? f.asString(QStringLiteral("TIPOPROVEEDOR")) : QString();
    // An "Acreedor" shows the expense account, a "Proveedor" only when the company setting is 1,
    // and a "Transportista" never does. Other types do not enter the block and keep it visible.
    const bool conCuenta = tipo == QLatin1String("Acreedor") || (tipo == QLatin1String("Proveedor") && e.EmpresaFacturaCtaGastoProv == 1);
    if (tipo == QLatin1String("Acreedor") || tipo == QLatin1String("Proveedor") || tipo == QLatin1String("Transportista")) {
        etiquetaCuentaGasto->setVisible(conCuenta);
        cuentaGasto->setVisible(conCuenta);
    }
    if (f.isOpen() && !f.isEmpty() && f.asInt(QStringLiteral("GASTOSINFACTURA")) == 1)
        for (QWidget* w : std::initializer_list<QWidget*>{tipoImpuesto, lImpuesto, tipoIva, suplido}) w->hide();
    MuestraImporteIvaIncluido(false);

    // A double click on the amount opens the amount with tax (not on a locked line or an expense
    // without invoice); one on that editor closes it.
    alDobleClic({importe, importeIvaIncluido}, [this](QObject* o) {
        // Read at the moment of the click, not when the dialog is built, so it follows the
        // header's current value. Closing the box has no such conditions.
        const bool gasto = dm_->FacRec().asInt(QStringLiteral("GASTOSINFACTURA")) == 1;
        if (o == importe && !bloqueada_ && !gasto) MuestraImporteIvaIncluido(true);
        else if (o == importeIvaIncluido) MuestraImporteIvaIncluido(false);
    });
    conectaBotones();
    // editingFinished comes with Enter or when the box loses focus. The result is not needed here,
    // as a text that is no amount leaves the line untouched.
    connect(importeIvaIncluido, &QLineEdit::editingFinished, this, [this] { AplicaImporteIvaIncluido(importeIvaIncluido->text()); });
    conectaBusqueda(buscarReferencia, referencia);
    muestraImportesEn(subtotal, importe);
    enfocaEn({concepto});
    // The position is looked up under the object name, which must already be set; alCerrar saves
    // under the same name.
    RestauraPosicionVentana(this, objectName());
    CentraFormulario(this);
}

TfrmFacturaAjenaLinea::~TfrmFacturaAjenaLinea()
{
}

void TfrmFacturaAjenaLinea::MuestraImporteIvaIncluido(bool mostrar)
{
    etiquetaIvaIncluido->setVisible(mostrar);
    importeIvaIncluido->setVisible(mostrar);
    if (mostrar) importeIvaIncluido->setFocus();
}

// Works back from an amount with tax to the net one. For 121 at 21 % and no units, units become 1
// and the net and the price 100; with 2 units the price is 50. It returns false if the text is no
// amount, there is no line, the pending edits cannot be stored or the writes fail.
bool TfrmFacturaAjenaLinea::AplicaImporteIvaIncluido(const QString& texto)
{
    const std::optional<Currency> total = Currency::parseDisplay(texto.trimmed().toStdString());
    if (!total) return false;
    db::RecordSet& l = dm_->Lineas();
    if (!l.isOpen() || l.isEmpty()) return false;
    // Units and tax rate may have been typed without reaching the record yet. They are stored
    // first, since the calculation reads them from there.
    if (!campos_->store()) return false;
    // A line already being inserted or edited stays in that state; only one at rest has to be
    // opened for editing.
    if (l.state() == db::RecordSet::State::Browse) l.edit();
    const bool aplicado = intenta([&] {
        // The net is divided by the units below, so zero units become 1.
        if (l.asCurrency(QStringLiteral("UNIDADES")).isZero()) l.setValue(QStringLiteral("UNIDADES"), QVariant::fromValue(Currency::fromInt(1)));
        // The typed total is final, and a remaining discount would lower the amount a second time.
        l.setValue(QStringLiteral("DESCUENTO"), QVariant::fromValue(Currency()));
        const Currency cien = Currency::fromInt(100);
        // Multiplies before dividing, with a single rounding at the end: 121 x 100 / (100 + 21) =
        // 100. At a rate of 0 the net equals the total.
        const Currency neto = Currency::mulDiv(*total, cien, cien + l.asCurrency(QStringLiteral("TIPOIVA")), Currency::Rounding::HalfAwayFromZero);
        l.setValue(QStringLiteral("PRECIO"), QVariant::fromValue(neto / l.asCurrency(QStringLiteral("UNIDADES"))));
        // Subtotal and amount take the net itself, not price times units. With a net of 100 and 3
        // units the price is a rounded third, and three times that is not 100. They are written
        // last so that they stand over anything the earlier assignments set.
        l.setValue(QStringLiteral("SUBTOTAL"), QVariant::fromValue(neto));
        l.setValue(QStringLiteral("IMPORTE"), QVariant::fromValue(neto));
    });
    if (!aplicado) return false;
    // The values went straight into the record and not through the widgets, so the change is
    // flagged by hand. The editors and the amount labels are then refreshed from the record.
    cambiado_ = true;
    campos_->load();
    muestraImportes();
    return true;
}

void TfrmFacturaAjenaLinea::bloqueaImportes()
{
    const db::RecordSet& f = dm_->FacRec();
    // Either entry, that of the invoice or that of the payment, is enough to count as posted. The
    // line is locked only if the company does not have EmpresaContaSincronizar on; with it on, a
    // posted invoice keeps its amounts editable.
    const bool contabilizada = !f.isNull(QStringLiteral("ASIENTO")) || !f.isNull(QStringLiteral("ASIENTOPAGO"));
    bloqueada_ = contabilizada && !dm_->Empresa().EmpresaContaSincronizar;
    // Sets the state in both directions, so a later call can unlock the editors too. Description,
    // unit type and the expense assignment are not in the list and stay editable.
    for (QWidget* w : std::initializer_list<QWidget*>{codigoBarras, referencia, buscarReferencia, unidades, precio, descuento, tipoIva, suplido})
        w->setEnabled(!bloqueada_);
    // The box with tax included rewrites price and amounts, so it cannot stay open on a locked
    // line. The double click checks the same flag before opening it again.
    if (bloqueada_) MuestraImporteIvaIncluido(false);
}

void TfrmFacturaAjenaLinea::alCerrar()
{
    GuardaPosicionVentana(this, objectName());
}

} // namespace treasury
