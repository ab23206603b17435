/*
 * Collects the criteria of an issued-invoice listing in a dialog and hands them to the data
 * module, which prints them with the chosen template. The constructor builds the controls, opens
 * the templates and runs CambiaTipo() once, which then runs again on each change of kind to show
 * the matching fields and refill the template box. Aceptar() checks the choices, takes a snapshot
 * of the controls through Filtro() and passes it on with the printer object. The free functions
 * run the dialog modally and register it under its window name.
 */
#include "sales/ui/ListadosFacturas.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "masterdata/Clientes.h"
#include "masterdata/ui/VentanasClientes.h"
#include "output/MailError.h"
#include "output/ReportExpression.h"
#include "output/ui/ImpresionListados.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace sales {

namespace {

QString c(const char* s) { return QString::fromUtf8(s); }

// The box belongs to `parent`, so nobody deletes it by hand; the object name is the same as the
// member that holds it.
QDateEdit* fecha(QWidget* parent, const char* nombre, const QDate& valor)
{
    auto* d = new widgets::DateBox(valor, parent);
    d->setObjectName(c(nombre));
    d->setCalendarPopup(true);
    d->setDisplayFormat(c("dd/MM/yyyy"));
    return d;
}

// The number box read as an integer: 0 when it is not a number.
int numeroDe(const QLineEdit* e)
{
    // Spaces around the number are accepted and anything else unreadable gives 0: " 15 " is 15,
    // while "15a" and an empty box are both 0.
    bool ok = false;
    const int n = e->text().trimmed().toInt(&ok);
    return ok ? n : 0;
}

} // namespace

TfrmFacturaOpcionesListado::TfrmFacturaOpcionesListado(TContextoSesion& sesion, QWidget* parent)
    : QDialog(parent), sesion_(sesion), dm_(std::make_unique<TDMFacturasListados>(sesion))
{
    setObjectName(c("frmFacturaOpcionesListado"));
    setWindowTitle(c("Listados de facturas"));
    auto* raiz = new QVBoxLayout(this);
    auto* rejilla = new QGridLayout;
    int fila = 0;
    // Adds one grid row, or two label and control pairs side by side, and moves `fila` on. Each
    // label is stored under its control in etiquetas_, which is how CambiaTipo() hides the two
    // together.
    auto anade = [&](const char* etiqueta, QWidget* w, QWidget* segundo = nullptr, const char* etiqueta2 = nullptr) {
        auto* l = new QLabel(c(etiqueta), this);
        rejilla->addWidget(l, fila, 0);
        rejilla->addWidget(w, fila, 1);
        etiquetas_.insert(w, l);
        if (segundo) {
            auto* l2 = new QLabel(c(etiqueta2), this);
            rejilla->addWidget(l2, fila, 2);
            rejilla->addWidget(segundo, fila, 3);
            etiquetas_.insert(segundo, l2);
        }
        ++fila;
    };

    cbbTipoListado = new QComboBox(this);
    cbbTipoListado->setObjectName(c("cbbTipoListado"));
    cbbTipoListado->addItems(TiposListadoFacturas());
    // addItems() selects the first entry of an empty combo box, so the selection is taken away
    // again: the user has to choose a kind, and Aceptar() refuses to go on without one.
    cbbTipoListado->setCurrentIndex(-1);
    anade("Tipo de filtrado:", cbbTipoListado);

    dbedtCliente = new widgets::TVelEditComboButton(this);
    dbedtCliente->setObjectName(c("dbedtCliente"));
    clientes_.setSelectSql(c("SELECT CODIGO, NOMBRE FROM CLIENTES WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"));
    // Customers may be kept under another company than the invoices: that company is used when its
    // code is above 0, else the session's own.
    clientes_.setParam(c("EMPRESA"), sesion.EmpresaClientesEmpresa() > 0 ? sesion.EmpresaClientesEmpresa() : sesion.EmpresaCodigo());
    clientes_.open(sesion.Conexion());
    clientes_.fetchAll();
    dbedtCliente->SetLookup(&clientes_, c("CODIGO"), c("NOMBRE"));
    dbedtCliente->SetIncrementalSearch(true);
    dbedtCliente->SetWidthEdit(60);
    dbedtCliente->setMinimumWidth(340);
    connect(dbedtCliente, &widgets::TVelEditComboButton::ButtonClick, this, [this] {
        // The search gets a customers module of its own that lives as long as the click. A
        // cancelled search, or one that ends without a positive code, leaves the current customer
        // as it was.
        masterdata::TDMClientes modulo(sesion_);
        masterdata::TfrmClienteBusqueda b(modulo, this);
        if (b.exec() == QDialog::Accepted && b.Codigo > 0) dbedtCliente->SetValue(QString::number(b.Codigo));
    });
    anade("Cliente:", dbedtCliente);

    // The range starts as the last 30 days up to today: opened on 31 March, it runs from 1 March
    // to 31 March.
    dtpFechaDesde = fecha(this, "dtpFechaDesde", reloj::hoy().addDays(-30));
    dtpFechaHasta = fecha(this, "dtpFechaHasta", reloj::hoy());
    anade("Fecha desde:", dtpFechaDesde, dtpFechaHasta, "Hasta:");
    edtSerie = new QLineEdit(this);
    edtSerie->setObjectName(c("edtSerie"));
    edtSerie->setMaxLength(2);
    anade("Serie:", edtSerie);
    edtNumeroDesde = new QLineEdit(this);
    edtNumeroDesde->setObjectName(c("edtNumeroDesde"));
    edtNumeroHasta = new QLineEdit(this);
    edtNumeroHasta->setObjectName(c("edtNumeroHasta"));
    anade("Número desde:", edtNumeroDesde, edtNumeroHasta, "Hasta:");
    cbbEstadoCobro = new QComboBox(this);
    cbbEstadoCobro->setObjectName(c("cbbEstadoCobro"));
    cbbEstadoCobro->addItems(EstadosCobroListadoFacturas());
    cbbEstadoCobro->setCurrentText(c("Todas"));
    anade("Estado de cobro:", cbbEstadoCobro);
    chkAseguradas = new QCheckBox(c("Sólo operaciones aseguradas"), this);
    chkAseguradas->setObjectName(c("chkAseguradas"));
    // The check box carries its own text, so it skips `anade`, spans the three remaining columns
    // and has to advance `fila` itself.
    rejilla->addWidget(chkAseguradas, fila++, 1, 1, 3);
    dtpFechaEstadoCobro = fecha(this, "dtpFechaEstadoCobro", reloj::hoy());
    anade("Fecha estado cobro:", dtpFechaEstadoCobro);
    dbcbTipoInforme = new QComboBox(this);
    dbcbTipoInforme->setObjectName(c("dbcbTipoInforme"));
    anade("Tipo de informe:", dbcbTipoInforme);
    cbbOrden1 = new QComboBox(this);
    cbbOrden1->setObjectName(c("cbbOrden1"));
    cbbOrden2 = new QComboBox(this);
    cbbOrden2->setObjectName(c("cbbOrden2"));
    for (QComboBox* o : {cbbOrden1, cbbOrden2}) {
        o->addItems(CriteriosOrdenListadoFacturas());
        // Both criteria start empty; Filtro() takes an empty first one as no order at all.
        o->setCurrentIndex(-1);
    }
    anade("Criterio de ordenación 1º:", cbbOrden1, cbbOrden2, "2º:");
    raiz->addLayout(rejilla);

    auto* botones = new QDialogButtonBox(this);
    btnAceptar = botones->addButton(c("Aceptar"), QDialogButtonBox::AcceptRole);
    btnAceptar->setObjectName(c("btnAceptar"));
    btnAceptar->setDefault(true);
    botones->addButton(c("Cancelar"), QDialogButtonBox::RejectRole)->setObjectName(c("btnCancelar"));
    raiz->addWidget(botones);
    // The button runs the listing and does not call accept(), so the dialog's loop goes on after a
    // print; rejection is what ends it.
    connect(btnAceptar, &QPushButton::clicked, this, &TfrmFacturaOpcionesListado::Aceptar);
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // Connected after the kinds are loaded and deselected, so filling the box does not call
    // CambiaTipo() while later controls and templates are still to come.
    connect(cbbTipoListado, &QComboBox::currentIndexChanged, this, &TfrmFacturaOpcionesListado::CambiaTipo);

    vlmpImprimir.Title = c("Velmora");
    vlmpImprimir.ContactSearchDefault = c("clientes");
    vlmpImprimir.OutputPrinter = outPrinterPreview;
    vlmpImprimir.OnFormPreviewEmailClick = [this](TVelMultiprint& p) { CorreoVistaPrevia(sesion_, p, this); };

    // The templates have to be open before CambiaTipo() reads them to fill the template box. That
    // first call also hides the fields that need a kind.
    dm_->AbreInformes();
    CambiaTipo();
}

TfrmFacturaOpcionesListado::~TfrmFacturaOpcionesListado() = default;

// Compares the visible text of the kind, so these literals must stay equal to the entries of
// TiposListadoFacturas(). Hiding a field does not clear it: what was typed comes back when a kind
// that uses it is chosen again.
void TfrmFacturaOpcionesListado::CambiaTipo()
{
    const QString tipo = cbbTipoListado->currentText();
    const bool elegido = cbbTipoListado->currentIndex() >= 0;
    const bool resumen = tipo == c("Resumen Facturas");
    const bool cliente = tipo == c("Cliente y fecha") || tipo == c("Cliente y vencimiento");
    const bool numero = tipo == c("Número");
    auto ver = [this](QWidget* w, bool v) {
        w->setVisible(v);
        // Controls added without a label, such as chkAseguradas, have no entry here and value()
        // gives null.
        if (QLabel* l = etiquetas_.value(w)) l->setVisible(v);
    };
    ver(dbedtCliente, cliente);
    ver(dtpFechaDesde, elegido && !numero);
    ver(dtpFechaHasta, elegido && !numero);
    ver(edtSerie, elegido && !resumen);
    ver(edtNumeroDesde, numero);
    ver(edtNumeroHasta, numero);
    ver(cbbEstadoCobro, elegido && !resumen);
    ver(chkAseguradas, elegido && !resumen);
    if (resumen) {
        // The summary proposes the whole calendar year, for example 01/01/2024 to 31/12/2024 on
        // any day of 2024. The dates remain editable, and they stay when another kind is chosen
        // afterwards.
        const int ano = reloj::hoy().year();
        dtpFechaDesde->setDate(QDate(ano, 1, 1));
        dtpFechaHasta->setDate(QDate(ano, 12, 31));
    }
    // The kind's templates: the default one when there is one, else the first.
    db::RecordSet& informes = resumen ? dm_->InformesResumen() : dm_->Informes();
    // Refilled on each change of kind, so a template picked by hand is replaced by the default
    // one. The code travels as item data, where Aceptar() reads it back.
    dbcbTipoInforme->clear();
    for (int i = 0; i < informes.rowCount(); ++i)
        dbcbTipoInforme->addItem(informes.valueAt(i, informes.fieldIndex(c("NOMBRE"))).toString().trimmed(),
                                 informes.valueAt(i, informes.fieldIndex(c("CODIGO"))).toInt());
    // A row number of the record set serves as combo index because the items were added one per
    // row, in the same order.
    dbcbTipoInforme->setCurrentIndex(TDMFacturasListados::FilaPorDefecto(informes));
}

TFiltroListadoFacturas TfrmFacturaOpcionesListado::Filtro() const
{
    TFiltroListadoFacturas f;
    f.filtrado = cbbTipoListado->currentText();
    f.desde = dtpFechaDesde->date();
    f.hasta = dtpFechaHasta->date();
    // The customer counts for these two kinds alone; for the others a code left in the hidden box
    // is not copied into the filter.
    if (f.filtrado == c("Cliente y fecha") || f.filtrado == c("Cliente y vencimiento")) {
        bool ok = false;
        f.cliente = dbedtCliente->Value().trimmed().toInt(&ok);
        if (!ok) f.cliente = 0;
        f.nombreCliente = dbedtCliente->Text();
    }
    f.orden1 = cbbOrden1->currentText();
    // A second criterion without a first one is dropped.
    f.orden2 = f.orden1.isEmpty() ? QString() : cbbOrden2->currentText();
    f.estadoCobro = cbbEstadoCobro->currentText();
    f.serie = edtSerie->text().trimmed();
    f.numeroDesde = numeroDe(edtNumeroDesde);
    f.numeroHasta = numeroDe(edtNumeroHasta);
    // The typed text goes along with the parsed number, because the number alone cannot tell an
    // empty box from a typed 0.
    f.textoNumeroDesde = edtNumeroDesde->text();
    f.textoNumeroHasta = edtNumeroHasta->text();
    f.soloAseguradas = chkAseguradas->isChecked();
    f.fechaEstadoCobro = dtpFechaEstadoCobro->date();
    return f;
}

void TfrmFacturaOpcionesListado::Aceptar()
{
    EjecutaImpresion(btnAceptar, [this] {
        // The checks throw instead of returning, so the first one that fails ends the job before
        // anything reaches Imprime().
        if (cbbTipoListado->currentIndex() < 0) throw EVelmora(c("Debe elegir un tipo de filtrado."));
        if (dbcbTipoInforme->currentIndex() < 0) throw EVelmora(c("No se ha elegido ningún tipo de informe."));
        // Has the customer box write back what was typed before Filtro() reads its value.
        dbedtCliente->UpdateRecord();
        dm_->Imprime(vlmpImprimir, dbcbTipoInforme->currentData().toInt(), Filtro());
    });
}

void MuestraListadosFacturas(TContextoSesion& sesion, QWidget* parent)
{
    // The try block covers the constructor too, since it already queries the customers and the
    // templates. Errors of other types pass through to the caller.
    try {
        TfrmFacturaOpcionesListado w(sesion, parent);
        w.exec();
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    }
}

void InstalaVentanaListadosFacturas()
{
    widgets::registerOpener(c("frmFacturaOpcionesListado"), []() -> QWidget* {
        // The dialog has been run and destroyed by the time this returns, so there is no window to
        // hand back. Without a main module nothing is shown.
        if (TDMPrincipal* dm = DMPrincipal()) MuestraListadosFacturas(dm->Contexto(), QApplication::activeWindow());
        return nullptr;
    });
}

} // namespace sales
