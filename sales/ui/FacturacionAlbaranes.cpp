/*
 * Two modal dialogs that turn pending delivery notes or logistics records into invoices, built on
 * a shared base. The base owns the lookups, the grid, the invoice data box and the busy display; a
 * derived dialog adds its filters and passes its layout and filter action to Monta. A query fills
 * seleccion_, MuestraGrid shows it, and the selected rows become a list of keys that a billing
 * function receives inside Ejecuta. After new invoices are made the query runs again to refresh
 * the grid. The delivery note dialog can also add notes to an existing invoice, once
 * AnadirAlbaranFactura has switched it to that mode.
 */
#include "sales/ui/FacturacionAlbaranes.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/DModCatalogo.h"
#include "core/ui/Principal.h"
#include "core/ui/UtilidadesVentanas.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "sales/DModFacturas.h"
#include "sales/FacturacionAlbaranes.h"
#include "sales/FacturacionLogistica.h"
#include "sales/ui/VentanaFactura.h"
#include "widgets/DateBox.h"
#include "widgets/GridView.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

namespace sales {

namespace {

// With vacia true the box may hold no date. The due date uses this to start blank, from a null
// QDate.
widgets::DateBox* cajaFecha(QWidget* padre, const QDate& fecha, bool vacia)
{
    auto* d = new widgets::DateBox(padre);
    d->setAllowEmpty(vacia);
    d->setCalendarPopup(true);
    d->setValue(fecha);
    return d;
}

// Builds a box with a fixed set of choices. An index outside the entries means no choice yet. The
// company settings count from 1, so callers subtract 1: a stored 2 selects index 1, and a stored 0
// gives -1, nothing selected.
QComboBox* lista(QWidget* padre, const QStringList& entradas, int indice)
{
    auto* c = new QComboBox(padre);
    c->addItems(entradas);
    c->setEditable(false);
    // addItems on an empty box selects the first entry by itself, so "no choice" has to be set
    // explicitly as -1.
    c->setCurrentIndex(indice >= 0 && indice < entradas.size() ? indice : -1);
    return c;
}

// Customers may be held under another company's code. When that code is positive it replaces the
// current company in the customer and address queries, while payment terms, bank accounts and
// invoices keep using EmpresaCodigo.
int empresaClientes(const TContextoSesion& s)
{
    return s.EmpresaClientesEmpresa() > 0 ? s.EmpresaClientesEmpresa() : s.EmpresaCodigo();
}

// Pads with zeros to at least four digits: 7 gives "0007", and 12345 keeps its five digits.
QString cuatroDigitos(int n)
{
    return QStringLiteral("%1").arg(n, 4, 10, QLatin1Char('0'));
}

} // namespace

// ---------------------------------------------------------------- common

TfrmFacturarBase::TfrmFacturarBase(TContextoSesion& sesion, const QString& nombre, QWidget* parent)
    : QDialog(parent), cliente(new widgets::TVelEditComboButton(this)), consultar(new QPushButton(QStringLiteral("Consultar"), this)),
      siguienteFactura(new QLabel(this)), rejilla(new widgets::GridView(this)), progreso(new QLabel(this)),
      datosFactura(new QGroupBox(this)), fechaFactura(cajaFecha(this, reloj::hoy(), true)),
      formaPago(new widgets::TVelEditComboButton(this)), cuenta(new widgets::TVelEditComboButton(this)),
      vencimiento(cajaFecha(this, QDate(), true)), facturar(new QPushButton(QStringLiteral("&Facturar Seleccionados"), this)),
      terminar(new QPushButton(QStringLiteral("&Terminar"), this)), sesion_(&sesion),
      layouts_(std::make_unique<widgets::StoredGridLayouts>())
{
    setObjectName(nombre);
    cliente->setObjectName(QStringLiteral("vecCliente"));
    consultar->setObjectName(QStringLiteral("btnFiltrar"));
    siguienteFactura->setObjectName(QStringLiteral("lblSiguienteFactura"));
    QFont negrita = siguienteFactura->font();
    negrita.setBold(true);
    siguienteFactura->setFont(negrita);
    rejilla->setObjectName(QStringLiteral("cxGrid"));
    rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    rejilla->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Several rows can be picked at once, and FilasSeleccionadas later reads this selection to
    // decide what is billed.
    rejilla->setSelectionMode(QAbstractItemView::ExtendedSelection);
    rejilla->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(rejilla, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) {
        QMenu menu(this);
        menu.addAction(QStringLiteral("Volver a configuración por defecto"), this, [this] { mniRejillaDefectoClick(); });
        menu.exec(rejilla->viewport()->mapToGlobal(p));
    });
    progreso->setObjectName(QStringLiteral("lblProgreso"));
    progreso->setAlignment(Qt::AlignCenter);
    progreso->hide();
    facturar->setObjectName(QStringLiteral("BtnAceptar"));
    facturar->setDefault(true);
    terminar->setObjectName(QStringLiteral("BtnCancelar"));
    // reject also ends in done, so leaving with this button still saves the grid layout.
    connect(terminar, &QPushButton::clicked, this, &QDialog::reject);

    const int empresaCli = empresaClientes(sesion);
    clientes_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM CLIENTES WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"));
    clientes_.setParam(QStringLiteral("EMPRESA"), empresaCli);
    clientes_.open(sesion.Conexion());
    cliente->SetIncrementalSearch(true);
    cliente->SetLookup(&clientes_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    formasPago_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM FORMAPAGO WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"));
    formasPago_.setParam(QStringLiteral("EMPRESA"), sesion.EmpresaCodigo());
    formasPago_.open(sesion.Conexion());
    formaPago->setObjectName(QStringLiteral("vecFormaPago"));
    formaPago->SetLookup(&formasPago_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    // Each part is wrapped in COALESCE because joining a null with || makes the whole text null in
    // standard SQL; an account with one part unset would otherwise be listed blank.
    cuentas_.setSelectSql(QStringLiteral(
        "SELECT CODIGO, COALESCE(CODENTIDAD, '') || ' ' || COALESCE(CODOFICINA, '') || ' ' || COALESCE(CODDC, '') || ' ' || "
        "COALESCE(CODNUMCUENTA, '') AS CUENTACOMPLETA FROM CUENTASBANCOSEMPRESA WHERE EMPRESA = :EMPRESA ORDER BY CODIGO"));
    cuentas_.setParam(QStringLiteral("EMPRESA"), sesion.EmpresaCodigo());
    cuentas_.open(sesion.Conexion());
    cuenta->setObjectName(QStringLiteral("vecCuenta"));
    cuenta->SetLookup(&cuentas_, QStringLiteral("CODIGO"), QStringLiteral("CUENTACOMPLETA"));
    fechaFactura->setObjectName(QStringLiteral("dtFechaFactura"));
    vencimiento->setObjectName(QStringLiteral("dtVencimiento"));

    auto* g = new QGridLayout(datosFactura);
    g->addWidget(new QLabel(QStringLiteral("Fecha Factura"), datosFactura), 0, 0);
    g->addWidget(fechaFactura, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Forma Pago:"), datosFactura), 0, 2);
    g->addWidget(formaPago, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("Vencimiento"), datosFactura), 1, 0);
    g->addWidget(vencimiento, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Cuenta:"), datosFactura), 1, 2);
    g->addWidget(cuenta, 1, 3);
    g->setColumnStretch(3, 1);
}

TfrmFacturarBase::~TfrmFacturarBase() = default;

void TfrmFacturarBase::closeEvent(QCloseEvent* e)
{
    QDialog::closeEvent(e);
}

// Accepting, rejecting and closing a QDialog all come through here, which makes it the one place
// to save the grid layout. If no query was shown, the stored layout was never restored, and saving
// then could replace it with that of an empty grid.
void TfrmFacturarBase::done(int r)
{
    if (layoutRestaurado_) layouts_->save();
    QDialog::done(r);
}

void TfrmFacturarBase::mniRejillaDefectoClick()
{
    // Before the first query the grid has no records and so no columns to reset.
    if (rejilla->records()) rejilla->restoreDefaultLayout();
}

// Empty text means no customer and gives 0. Text that is not an integer throws instead of passing
// for "no customer": "12" gives 12, while "abc" stops the query before it runs.
int TfrmFacturarBase::CodigoCliente() const
{
    const QString t = cliente->Value().trimmed();
    if (t.isEmpty()) return 0;
    bool ok = false;
    const int c = t.toInt(&ok);
    if (!ok) throw EVelmora(QStringLiteral("'%1' no es un valor entero válido").arg(t));
    return c;
}

// Tolerant counterpart of CodigoCliente: an empty or unreadable value becomes 0 without an error.
// The billing calls receive that 0 when the user has chosen nothing.
int TfrmFacturarBase::CodigoLookup(const widgets::TVelEditComboButton* c) const
{
    bool ok = false;
    const int v = c->Value().trimmed().toInt(&ok);
    return ok ? v : 0;
}

// Builds the invoice number shown as a preview, from the highest one stored for the series in
// today's year. Nothing is reserved, so another user may take the number first. With 41 as the
// highest in series A of 2024 the text is "A/2024/0042".
QString TfrmFacturarBase::SiguienteCodigo(const QString& serie)
{
    const int ano = reloj::hoy().year();
    db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT MAX(NUMERO) FROM FACTURAS WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S"));
    q.bind(QStringLiteral("E"), sesion_->EmpresaCodigo()).bind(QStringLiteral("A"), ano).bind(QStringLiteral("S"), serie);
    q.execute();
    // MAX over no rows still returns one row, holding null. The null test is therefore what makes
    // an unused series start at 1.
    const int mayor = q.next() && !q.field(0).isNull() ? q.field(0).asInt() : 0;
    q.close();
    t.commit();
    return serie + QLatin1Char('/') + QString::number(ano) + QLatin1Char('/') + cuatroDigitos(mayor + 1);
}

// Shows seleccion_ with only the named columns visible. The others are hidden but remain in the
// record set, where code can still read them by field index.
void TfrmFacturarBase::MuestraGrid(const QStringList& columnas)
{
    rejilla->setRecords(&seleccion_);
    for (int c = 0; c < seleccion_.fieldCount(); ++c)
        rejilla->setColumnHidden(c, !columnas.contains(seleccion_.fieldDef(c).name, Qt::CaseInsensitive));
    // The stored layout is applied once, when the grid first has columns. Applying it after each
    // query would undo the changes the user made since opening the dialog.
    if (!layoutRestaurado_) {
        layouts_->restore({rejilla}, sesion_);
        layoutRestaurado_ = true;
    }
}

QList<int> TfrmFacturarBase::FilasSeleccionadas() const
{
    // These are positions in the record set, not on the screen, so they can go straight to
    // seleccion_.valueAt even when the user has sorted the grid. shownRowOf supplies the screen
    // position for the ordering.
    QList<int> filas = rejilla->selectedRecordRows();
    // In the grid's order.
    std::sort(filas.begin(), filas.end(), [this](int a, int b) { return rejilla->shownRowOf(a) < rejilla->shownRowOf(b); });
    return filas;
}

// Arranges the window; a derived constructor calls it once, after creating its own controls,
// because it sets the dialog's top-level layout. The grid and progreso sit next to each other with
// equal stretch, so Ejecuta can swap one for the other without moving the rest.
void TfrmFacturarBase::Monta(QHBoxLayout* filtro, QWidget* opciones, QHBoxLayout* botones, const std::function<void()>& filtra)
{
    auto* v = new QVBoxLayout(this);
    v->addLayout(filtro);
    v->addWidget(rejilla, 1);
    v->addWidget(progreso, 1);
    auto* abajo = new QHBoxLayout;
    abajo->addWidget(opciones, 1);
    abajo->addWidget(datosFactura, 1);
    v->addLayout(abajo);
    v->addLayout(botones);
    resize(980, 560);

    // filtra is captured by value because the parameter no longer exists when the button is
    // clicked. An EVelmora, such as the one for a customer code that is not a number, ends here as
    // a message.
    connect(consultar, &QPushButton::clicked, this, [filtra] {
        try {
            filtra();
        } catch (const EVelmora& e) {
            MensajeError(e.message(), true);
        }
    });
}

// Runs trabajo with the grid and the buttons replaced by a progress text and a wait cursor, so no
// button can start a second run meanwhile. The work runs in this same call, which lets callers
// capture their locals by reference. Each handler restores the window before its message appears.
void TfrmFacturarBase::Ejecuta(const QString& texto, const std::function<void()>& trabajo)
{
    rejilla->hide();
    // Remembers which buttons were showing, since the delivery note dialog keeps one of its two
    // action buttons hidden; showing them all afterwards would bring up the wrong one. The search
    // is recursive, so buttons nested inside other controls are included. isHidden tells whether
    // the button itself was hidden, whatever the state of its parent.
    for (QPushButton* b : findChildren<QPushButton*>()) b->setProperty("mostrado", !b->isHidden());
    for (QPushButton* b : findChildren<QPushButton*>()) b->hide();
    progreso->setText(texto);
    progreso->show();
    QApplication::setOverrideCursor(Qt::WaitCursor);
    auto restaura = [&] {
        QApplication::restoreOverrideCursor();
        progreso->hide();
        for (QPushButton* b : findChildren<QPushButton*>()) b->setVisible(b->property("mostrado").toBool());
        rejilla->show();
    };
    try {
        trabajo();
    } catch (const db::Error& e) {
        restaura();
        MensajeError(TextoErrorBaseDatos(e), true);
        return;
    } catch (const EVelmora& e) {
        restaura();
        MensajeError(e.message(), true);
        return;
    } catch (const db::Refused& e) {
        restaura();
        // A refusal without text is a silent stop: the window comes back and nothing is shown.
        if (!e.message().isEmpty()) MensajeAviso(e.message(), true);
        return;
    }
    restaura();
}

// ---------------------------------------------------------------- delivery notes

TfrmFacturarAlbaranes::TfrmFacturarAlbaranes(TContextoSesion& sesion, QWidget* parent)
    : TfrmFacturarBase(sesion, QStringLiteral("frmFacturarAlbaranes"), parent),
      desde(cajaFecha(this, reloj::hoy().addDays(-30), true)), hasta(cajaFecha(this, reloj::hoy(), true)),
      fechaAlbaran(new QCheckBox(QStringLiteral("Fecha Albarán"), this)), claveFiltro(new QLineEdit(this)),
      opciones(new QGroupBox(this)),
      tipoFactura(lista(this, {QStringLiteral("Todo en una factura"), QStringLiteral("Uha factura por albarán")},
                        sesion.Empresa().EmpresaTipoFactura - 1)),
      detalleLineas(lista(this, {QStringLiteral("Simple"), QStringLiteral("Detallada")}, sesion.Empresa().EmpresaFacturaDetalleLineas - 1)),
      detalleImpresion(lista(this, {QStringLiteral("Crear un concepto por albarán"), QStringLiteral("Concepto único")},
                             sesion.Empresa().EmpresaFacturaDetalleImpresio - 1)),
      direccionEnvio(new widgets::TVelEditComboButton(this)),
      detalleLineasAnadir(lista(this, {QStringLiteral("Simple"), QStringLiteral("Detallada")}, -1)),
      anadir(new QPushButton(QStringLiteral("&Añadir en Factura"), this))
{
    setWindowTitle(QStringLiteral("Facturar albaranes"));
    fechaAlbaran->setObjectName(QStringLiteral("chkFechaAlbaran"));
    claveFiltro->setObjectName(QStringLiteral("edtClave"));
    tipoFactura->setObjectName(QStringLiteral("cbTipoFactura"));
    detalleLineas->setObjectName(QStringLiteral("cbDetalleLineas"));
    detalleImpresion->setObjectName(QStringLiteral("cbDetalleImpresion"));
    direccionEnvio->setObjectName(QStringLiteral("vecDireccionEnvio"));
    detalleLineasAnadir->setObjectName(QStringLiteral("cbDetalleLineasAnadir"));
    anadir->setObjectName(QStringLiteral("btnAceptarDesdeFacturas"));
    // The controls for adding to an existing invoice are created here but stay hidden until
    // AnadirAlbaranFactura shows them.
    anadir->hide();
    detalleLineasAnadir->hide();
    // There are no rows yet, so both actions start disabled; ActivaBotones later enables the one
    // that belongs to the current mode.
    facturar->setEnabled(false);
    anadir->setEnabled(false);
    // A code of 0 or less means no main bank; the box then stays empty and CodigoLookup gives 0.
    if (sesion.Empresa().EmpresaBancoPrincipal > 0) cuenta->SetValue(QString::number(sesion.Empresa().EmpresaBancoPrincipal));
    direcciones_.setSelectSql(QStringLiteral("SELECT CODIGO, DESCRIPCION FROM CLIENTESDIRECCIONES WHERE EMPRESA = :EMPRESA "
                                             "AND CLIENTE = :CLIENTE ORDER BY CODIGO"));
    direcciones_.setParam(QStringLiteral("EMPRESA"), empresaClientes(sesion));
    // Addresses depend on a customer, so the list starts empty and btnFiltrarClick reopens it once
    // CLIENTE has a value.
    direcciones_.openEmpty();
    direccionEnvio->SetLookup(&direcciones_, QStringLiteral("CODIGO"), QStringLiteral("DESCRIPCION"));

    auto* filtro = new QHBoxLayout;
    filtro->addWidget(new QLabel(QStringLiteral("Seleccione Cliente"), this));
    filtro->addWidget(cliente, 2);
    filtro->addWidget(desde);
    filtro->addWidget(new QLabel(QStringLiteral("hasta"), this));
    filtro->addWidget(hasta);
    filtro->addWidget(fechaAlbaran);
    filtro->addWidget(new QLabel(QStringLiteral("C."), this));
    claveFiltro->setMaximumWidth(40);
    filtro->addWidget(claveFiltro);
    filtro->addWidget(consultar);
    filtro->addWidget(new QLabel(QStringLiteral(" Factura:"), this));
    filtro->addWidget(siguienteFactura);
    filtro->addStretch(1);

    auto* o = new QGridLayout(opciones);
    o->addWidget(new QLabel(QStringLiteral("Tipo Factura"), opciones), 0, 0);
    o->addWidget(tipoFactura, 0, 1);
    o->addWidget(new QLabel(QStringLiteral("Detalle Lineas"), opciones), 0, 2);
    o->addWidget(detalleLineas, 0, 3);
    o->addWidget(new QLabel(QStringLiteral("Detalle Impresión"), opciones), 1, 0);
    o->addWidget(detalleImpresion, 1, 1);
    o->addWidget(new QLabel(QStringLiteral("Dirección Envio"), opciones), 1, 2);
    o->addWidget(direccionEnvio, 1, 3);
    auto* etiquetaAnadir = new QLabel(QStringLiteral("Detalle Lineas"), this);
    // AnadirAlbaranFactura finds the label by this name, so the two texts must change together.
    etiquetaAnadir->setObjectName(QStringLiteral("lblDetalleLineasAnadir"));
    etiquetaAnadir->hide();

    auto* botones = new QHBoxLayout;
    botones->addWidget(etiquetaAnadir);
    botones->addWidget(detalleLineasAnadir);
    botones->addStretch(1);
    botones->addWidget(facturar);
    botones->addWidget(anadir);
    botones->addWidget(terminar);
    Monta(filtro, opciones, botones, [this] { btnFiltrarClick(); });
    connect(facturar, &QPushButton::clicked, this, &TfrmFacturarAlbaranes::BtnAceptarClick);
    connect(anadir, &QPushButton::clicked, this, &TfrmFacturarAlbaranes::btnAceptarDesdeFacturasClick);
    // ActivaBotones requires a choice in the boxes of the current mode, so a change in one of them
    // has to run it again.
    for (QComboBox* c : {tipoFactura, detalleLineas, detalleImpresion, detalleLineasAnadir})
        connect(c, &QComboBox::currentIndexChanged, this, &TfrmFacturarAlbaranes::ActivaBotones);
}

TfrmFacturarAlbaranes::~TfrmFacturarAlbaranes() = default;

// Switches the dialog from making invoices to adding notes to factura, fixes the customer and runs
// the first query. Call it before the dialog is shown. Only a pointer to factura is kept, so the
// invoice module must outlive the dialog.
void TfrmFacturarAlbaranes::AnadirAlbaranFactura(TDMFacturas& factura, int codigoCliente)
{
    // Must be set before btnFiltrarClick runs below, because that method uses it to choose between
    // previewing a new number and showing that of the open invoice.
    DesdeFactura = true;
    factura_ = &factura;
    facturar->hide();
    opciones->hide();
    datosFactura->hide();
    anadir->show();
    detalleLineasAnadir->show();
    if (QLabel* l = findChild<QLabel*>(QStringLiteral("lblDetalleLineasAnadir"))) l->show();
    anadir->setDefault(true);
    cliente->SetValue(QString::number(codigoCliente));
    cliente->setEnabled(false);
    btnFiltrarClick();
}

// Checks the typed filters before touching seleccion_, then refills the grid and whatever depends
// on the customer. It also runs after billing, inside Ejecuta, which then reports its errors in
// place of the button's handler.
void TfrmFacturarAlbaranes::btnFiltrarClick()
{
    // An empty box leaves kClaveCualquiera in place; other text has to be a whole number or the
    // query does not run.
    int clave = kClaveCualquiera;
    const QString textoClave = claveFiltro->text().trimmed();
    if (!textoClave.isEmpty()) {
        bool ok = false;
        clave = textoClave.toInt(&ok);
        if (!ok) throw EVelmora(QStringLiteral("'%1' no es un valor entero válido").arg(textoClave));
    }
    const int codigo = CodigoCliente();
    AlbaranesSinFactura(seleccion_, *sesion_, codigo, desde->value(), hasta->value(), fechaAlbaran->isChecked(), clave);
    MuestraGrid({QStringLiteral("ANO"), QStringLiteral("SERIE"), QStringLiteral("NUMERO"), QStringLiteral("FECHA"),
                 QStringLiteral("CLICODIGO"), QStringLiteral("CLIRAZONSOCIAL"), QStringLiteral("CLINIFCIF"),
                 QStringLiteral("BASEIMPONIBLE"), QStringLiteral("IVATOTAL"), QStringLiteral("TOTAL"), QStringLiteral("CLAVE")});
    // A Qt item view gets a new selection model when its model is replaced, so this has to follow
    // MuestraGrid. Qt::UniqueConnection prevents a second call per change when the selection model
    // is still the earlier one; it needs a member function as the slot, since it does not work
    // with lambdas.
    connect(rejilla->selectionModel(), &QItemSelectionModel::selectionChanged, this, &TfrmFacturarAlbaranes::ActivaBotones,
            Qt::UniqueConnection);

    if (!DesdeFactura) {
        // The customer's payment term, else the company's.
        int forma = 0;
        db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT CODFORMAPAGO FROM CLIENTES WHERE EMPRESA = :E AND CODIGO = :C"));
        q.bind(QStringLiteral("E"), empresaClientes(*sesion_)).bind(QStringLiteral("C"), codigo);
        q.execute();
        if (q.next() && !q.field(0).isNull()) forma = q.field(0).asInt();
        q.close();
        t.commit();
        // No matching customer row, or a null term, leaves forma at 0 and brings in the company's
        // term. If that is not positive either, the box is cleared.
        if (forma < 1) forma = sesion_->Empresa().EmpresaFormaPago;
        formaPago->SetValue(forma > 0 ? QString::number(forma) : QString());
        // The shipping addresses of the customer chosen.
        direcciones_.close();
        direcciones_.setParam(QStringLiteral("CLIENTE"), codigo);
        // Code 0 means no customer was chosen, so the box offers no addresses.
        if (codigo > 0) direcciones_.open(sesion_->Conexion());
        else direcciones_.openEmpty();
        // The old value belongs to the previous customer's list. Left in place, its code would be
        // passed to the billing of another customer.
        direccionEnvio->SetValue(QString());
        direccionEnvio->RefrescaCombo();
        siguienteFactura->setText(SiguienteCodigo(sesion_->Empresa().EmpresaSerieTransporte));
    } else if (factura_) {
        // In this mode the label shows the number the open invoice already has, with nothing
        // added: series A, year 2024 and number 42 give "A/2024/0042".
        const db::RecordSet& f = factura_->Factura();
        siguienteFactura->setText(f.asString(QStringLiteral("SERIE")) + QLatin1Char('/') + f.asString(QStringLiteral("ANO")) + QLatin1Char('/')
                                  + cuatroDigitos(int(f.asInt(QStringLiteral("NUMERO")))));
    }
    // Replacing the rows can drop the selection without a selectionChanged signal, as a model
    // reset does, so the buttons are worked out again here.
    ActivaBotones();
}

void TfrmFacturarAlbaranes::ActivaBotones()
{
    // records() is tested first because a change in a combo box can arrive before the first query
    // has given the grid its rows.
    const bool filas = rejilla->records() && !rejilla->selectedRecordRows().isEmpty();
    if (DesdeFactura)
        anadir->setEnabled(detalleLineasAnadir->currentIndex() >= 0 && filas);
    else
        facturar->setEnabled(tipoFactura->currentIndex() >= 0 && detalleLineas->currentIndex() >= 0
                             && detalleImpresion->currentIndex() >= 0 && filas);
}

void TfrmFacturarAlbaranes::BtnAceptarClick()
{
    const int cSerie = seleccion_.fieldIndex(QStringLiteral("SERIE")), cAno = seleccion_.fieldIndex(QStringLiteral("ANO")),
              cNumero = seleccion_.fieldIndex(QStringLiteral("NUMERO")), cCliente = seleccion_.fieldIndex(QStringLiteral("CLICODIGO"));
    // The keys are copied out before the work begins, because btnFiltrarClick refills seleccion_
    // at the end of it and the row numbers would then point at other notes.
    QList<TIdAlbaran> ids;
    for (int f : FilasSeleccionadas())
        ids << TIdAlbaran{seleccion_.valueAt(f, cSerie).toString(), seleccion_.valueAt(f, cAno).toInt(),
                          seleccion_.valueAt(f, cNumero).toInt(), seleccion_.valueAt(f, cCliente).toInt()};
    // By customer, series, year and number, whatever the grid's sorting.
    std::sort(ids.begin(), ids.end(), [](const TIdAlbaran& a, const TIdAlbaran& b) {
        // The fields are compared from left to right, so customer 5 with A/2024/9 comes before
        // customer 7 with A/2023/1, and the notes of one customer stand together.
        return std::tie(a.Cliente, a.Serie, a.Ano, a.Numero) < std::tie(b.Cliente, b.Serie, b.Ano, b.Numero);
    });
    if (ids.isEmpty()) return;
    // ActivaBotones keeps the button disabled while nothing is chosen, so a non-zero index here
    // means the "Detallada" entry and not -1.
    const QString detalle = detalleLineas->currentIndex() == 0 ? QStringLiteral("simple") : QStringLiteral("detallado");
    const bool conceptoUnico = detalleImpresion->currentIndex() == 1;
    Ejecuta(QStringLiteral("Facturando albaranes seleccionados"), [&] {
        TDMFacturas dm(*sesion_);
        // The index of tipoFactura is passed as a number, so the order of that box's entries must
        // match what this function expects. Lookups left empty go in as 0, and the callback
        // replaces the progress text while the work runs.
        FacturaMultiplesAlbaranes(dm, ids, detalle, tipoFactura->currentIndex(), conceptoUnico, fechaFactura->value(),
                                  CodigoLookup(formaPago), CodigoLookup(cuenta), vencimiento->value(), CodigoLookup(direccionEnvio),
                                  QString(), [this](const QString& t) { progreso->setText(t); });
        progreso->setText(QStringLiteral("Facturación Terminada. Recalculando filtro"));
        // Refreshing as part of the work keeps the grid hidden until it holds the new rows.
        btnFiltrarClick();
    });
}

void TfrmFacturarAlbaranes::btnAceptarDesdeFacturasClick()
{
    // factura_ is set only by AnadirAlbaranFactura; without it there is no invoice to add to.
    if (!factura_) return;
    const int cSerie = seleccion_.fieldIndex(QStringLiteral("SERIE")), cAno = seleccion_.fieldIndex(QStringLiteral("ANO")),
              cNumero = seleccion_.fieldIndex(QStringLiteral("NUMERO"));
    QList<TIdAlbaran> ids;
    // The notes keep the order shown in the grid, unlike in BtnAceptarClick, which sorts them by
    // key. The customer is left at 0 in these keys.
    for (int f : FilasSeleccionadas())
        ids << TIdAlbaran{seleccion_.valueAt(f, cSerie).toString(), seleccion_.valueAt(f, cAno).toInt(),
                          seleccion_.valueAt(f, cNumero).toInt(), 0};
    if (ids.isEmpty()) return;
    const QString detalle = detalleLineasAnadir->currentIndex() == 0 ? QStringLiteral("simple") : QStringLiteral("detallado");
    Ejecuta(QStringLiteral("Añadiendo albaranes seleccionados a factura"), [&] {
        // No date, payment term, account or address is taken from the controls, because the boxes
        // that hold them are hidden in this mode.
        FacturaMultiplesAlbaranesMismaFactura(*factura_, ids, detalle, false, true, QDate(), 0, 0, QDate(), 0, QString(), false,
                                              [this](const QString& t) { progreso->setText(t); });
    });
    accept();
}

// ---------------------------------------------------------------- logistics

TfrmFacturarLogistica::TfrmFacturarLogistica(TContextoSesion& sesion, QWidget* parent)
    : TfrmFacturarBase(sesion, QStringLiteral("frmFacturarLogistica"), parent),
      desde(cajaFecha(this, QDate(reloj::hoy().year(), reloj::hoy().month(), 1), false)),
      hasta(cajaFecha(this, QDate(reloj::hoy().year(), reloj::hoy().month(), 1).addMonths(1).addDays(-1), false)),
      tipoFecha(lista(this, {QStringLiteral("Salida"), QStringLiteral("Entrada")}, 0)),
      tipoFactura(lista(this, {QStringLiteral("Todo en una factura"), QStringLiteral("Factura por entrada")}, 0)),
      modoEstancia(lista(this, {QStringLiteral("Por dias"), QStringLiteral("Por media periodo")}, 1))
{
    // The period starts as the current month, its end being the first day plus one month minus one
    // day: in February 2024 it runs from the 1st to the 29th. Neither box is set to allow an empty
    // date.
    setWindowTitle(QStringLiteral("Facturar Logistica"));
    tipoFecha->setObjectName(QStringLiteral("cbTipoFecha"));
    tipoFactura->setObjectName(QStringLiteral("cbTipoFactura"));
    modoEstancia->setObjectName(QStringLiteral("cbModoEstancia"));
    // The box cannot be changed by the user, so it stays at its initial index 1, and that is the
    // value BtnAceptarClick passes on.
    modoEstancia->setEnabled(false);

    auto* filtro = new QHBoxLayout;
    filtro->addWidget(new QLabel(QStringLiteral("Seleccione Cliente"), this));
    filtro->addWidget(cliente, 2);
    filtro->addWidget(new QLabel(QStringLiteral("Periodo"), this));
    filtro->addWidget(desde);
    filtro->addWidget(new QLabel(QStringLiteral("hasta"), this));
    filtro->addWidget(hasta);
    filtro->addWidget(tipoFecha);
    filtro->addWidget(consultar);
    filtro->addWidget(new QLabel(QStringLiteral(" Factura:"), this));
    filtro->addWidget(siguienteFactura);
    filtro->addStretch(1);
    auto* opciones = new QGroupBox(this);
    auto* o = new QGridLayout(opciones);
    o->addWidget(new QLabel(QStringLiteral("Tipo Factura"), opciones), 0, 0);
    o->addWidget(tipoFactura, 0, 1);
    o->addWidget(new QLabel(QStringLiteral("Modo Estancia"), opciones), 1, 0);
    o->addWidget(modoEstancia, 1, 1);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(facturar);
    botones->addWidget(terminar);
    Monta(filtro, opciones, botones, [this] { btnFiltrarClick(); });
    connect(facturar, &QPushButton::clicked, this, &TfrmFacturarLogistica::BtnAceptarClick);
}

TfrmFacturarLogistica::~TfrmFacturarLogistica() = default;

void TfrmFacturarLogistica::btnFiltrarClick()
{
    // The visible text of tipoFecha, "Salida" or "Entrada", is itself the argument, so rewording
    // those entries would change what the query receives.
    LogisticaSinFactura(seleccion_, *sesion_, CodigoCliente(), desde->value(), hasta->value(), true, tipoFecha->currentText());
    // One table gives both the headings and the visible columns, so a field added here is labelled
    // and shown together.
    const struct { const char* campo; const char* titulo; } columnas[] = {
        {"ANO", "Año"}, {"CODIGO", "Codigo"}, {"FECHAENTRADA", "Fecha Entrada"}, {"FECHASALIDA", "Fecha Salida"},
        {"PRECIOENTRADATOTAL", "Importe Entrada"}, {"PRECIOSALIDATOTAL", "Importe Salida"}, {"CLIENTE", "Cod. Cliente"},
        {"NOMBRE", "Nombre"}, {"REFCLIENTE", "Ref. Cliente"}, {"FACTURAENTRADA", "Factura Entrada"},
        {"FACTURASALIDA", "Factura Salida"}, {"FACTURABULTOS", "Factura Bultos"}, {"DIASFACTURADOS", "DIASFACTURADOS"}};
    QStringList visibles;
    for (const auto& c : columnas) {
        // Titles such as "Año" are not plain ASCII and are decoded as UTF-8; read as Latin-1, the
        // "ñ" would appear as two wrong characters. The field names are plain ASCII, so either
        // reading gives the same text.
        seleccion_.setLabel(QString::fromLatin1(c.campo), QString::fromUtf8(c.titulo));
        visibles << QString::fromLatin1(c.campo);
    }
    MuestraGrid(visibles);
    siguienteFactura->setText(SiguienteCodigo(sesion_->Empresa().EmpresaSerieTransporte));
}

void TfrmFacturarLogistica::BtnAceptarClick()
{
    QList<TIdLogistica> ids;
    // facturar is not disabled at the start in this dialog, so it can be pressed before the first
    // query, when seleccion_ has no fields to look up.
    if (rejilla->records()) {
        const int cAno = seleccion_.fieldIndex(QStringLiteral("ANO")), cCodigo = seleccion_.fieldIndex(QStringLiteral("CODIGO")),
                  cCliente = seleccion_.fieldIndex(QStringLiteral("CLIENTE"));
        for (int f : FilasSeleccionadas())
            ids << TIdLogistica{seleccion_.valueAt(f, cAno).toInt(), seleccion_.valueAt(f, cCodigo).toInt(), 0,
                                seleccion_.valueAt(f, cCliente).toInt()};
    }
    // Groups the records by customer and, being stable, keeps the grid's order within each group:
    // rows for customers 7, 5, 7 become 5, 7, 7 with the two 7s in the order shown.
    std::stable_sort(ids.begin(), ids.end(), [](const TIdLogistica& a, const TIdLogistica& b) { return a.Cliente < b.Cliente; });
    Ejecuta(QStringLiteral("Facturando logistica seleccionadas"), [&] {
        TDMFacturas dm(*sesion_);
        // tipoFactura and modoEstancia go in as indexes, so the order of their entries carries
        // meaning. The period is sent along with the keys of the records.
        FacturaMultiplesLogisticas(dm, ids, tipoFactura->currentIndex(), fechaFactura->value(), CodigoLookup(formaPago),
                                   CodigoLookup(cuenta), vencimiento->value(), desde->value(), hasta->value(),
                                   modoEstancia->currentIndex());
        progreso->setText(QStringLiteral("Facturación Terminada. Recalculando filtro"));
        btnFiltrarClick();
    });
}

// ---------------------------------------------------------------- openers

void AbreFacturarAlbaranes(TContextoSesion& sesion, QWidget* parent)
{
    TfrmFacturarAlbaranes w(sesion, parent);
    // exec returns only when the dialog closes, so the centring has to come before it.
    CentraFormulario(&w);
    w.exec();
}

void AbreFacturarLogistica(TContextoSesion& sesion, QWidget* parent)
{
    TfrmFacturarLogistica w(sesion, parent);
    CentraFormulario(&w);
    w.exec();
}

// Connects these dialogs to the invoice window and to the window registry. It only stores
// callbacks, so it must run before either route is used to open them.
void InstalaVentanasFacturacionAlbaranes()
{
    TfrmFactura::InstalaAnadirAlbaranes([](TDMFacturas& dm, QWidget* padre) {
        TfrmFacturarAlbaranes w(dm.Sesion(), padre);
        // The customer is read from the open invoice, so the filter is fixed to the one being
        // invoiced. dm belongs to the caller and the dialog is a local, so the invoice outlives
        // the pointer kept to it.
        w.AnadirAlbaranFactura(dm, int(dm.Factura().asInt(QStringLiteral("CLICODIGO"))));
        CentraFormulario(&w);
        w.exec();
    });
    // The opener returns null because the dialog is modal and already destroyed by then, leaving
    // no window to hand back. Without a main data module there is no session, and nothing opens.
    widgets::registerOpener(QStringLiteral("frmFacturarAlbaranes"), []() -> QWidget* {
        if (TDMPrincipal* dm = DMPrincipal()) AbreFacturarAlbaranes(dm->Contexto(), FrmPrincipal());
        return nullptr;
    });
    widgets::registerOpener(QStringLiteral("frmFacturarLogistica"), []() -> QWidget* {
        if (TDMPrincipal* dm = DMPrincipal()) AbreFacturarLogistica(dm->Contexto(), FrmPrincipal());
        return nullptr;
    });
}

} // namespace sales
