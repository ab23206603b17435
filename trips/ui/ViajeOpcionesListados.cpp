/*
 * Asks which trips to list and with which report model, and starts the printing. The filter kind
 * in cbbTipoListado drives the window: CambiaTipo shows the controls that controlesDe names for it
 * and llenaValores reads the matching list. Choosing a customer or a vehicle type then fills a
 * second, dependent list. On accepting, Filtro gathers the controls into a TFiltroListadoViajes
 * that goes to dm_ with the chosen model. The kind is held as a row number and cast to
 * TTipoListadoViajes, so the rows must follow the order of the enumeration.
 */
#include "trips/ui/ViajeOpcionesListados.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "output/MailError.h"
#include "output/ReportExpression.h"
#include "output/ui/ImpresionListados.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace {

// Literals such as "Número" are stored as UTF-8 and have to be read as such.
QString c(const char* s) { return QString::fromUtf8(s); }

// Gives 0 when nothing is selected or the row carries no code, which Filtro passes on as no
// choice.
int codigoDe(const QComboBox* cb)
{
    const QVariant v = cb->currentData();
    return v.isValid() && !v.isNull() ? v.toInt() : 0;
}

} // namespace

TfrmViajeOpcionesListados::TfrmViajeOpcionesListados(TContextoSesion& sesion, QWidget* parent)
    : QDialog(parent), sesion_(sesion), dm_(std::make_unique<TDMViajesListados>(sesion))
{
    setObjectName(c("frmViajeOpcionesListados"));
    setWindowTitle(c("Listados de transportes"));
    auto* raiz = new QVBoxLayout(this);
    auto* rejilla = new QGridLayout;
    int fila = 0;
    // Puts a control and its label on the next row. With valor true both are recorded, so
    // CambiaTipo can show or hide them together; the kind, model and order rows pass false and
    // stay visible.
    auto fila2 = [&](const char* etiqueta, QWidget* w, bool valor) {
        auto* l = new QLabel(c(etiqueta), this);
        rejilla->addWidget(l, fila, 0);
        rejilla->addWidget(w, fila++, 1);
        if (valor) {
            valores_ << w;
            etiquetas_.insert(w, l);
        }
        return w;
    };
    auto digitos = [this](const char* nombre) {
        auto* e = new QLineEdit(this);
        e->setObjectName(c(nombre));
        // The pattern also accepts an empty box, so a limit can be left out; toInt then gives 0 in
        // Filtro.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(c("[0-9]*")), e));
        return e;
    };

    cbbTipoListado = new QComboBox(this);
    cbbTipoListado->addItems(TiposListadoViajes());
    fila2("Seleccione tipo de filtrado:", cbbTipoListado, false);
    // The period offered at first is the last 30 days up to today.
    dtpDesde = new widgets::DateBox(reloj::hoy().addDays(-30), this);
    dtpHasta = new widgets::DateBox(reloj::hoy(), this);
    for (QDateEdit* d : {dtpDesde, dtpHasta}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(c("dd/MM/yyyy"));
    }
    fila2("Desde:", dtpDesde, true);
    fila2("Hasta:", dtpHasta, true);
    chkSinFecha = new QCheckBox(c("Incluir viajes sin fecha"), this);
    chkSinFecha->setChecked(true);
    fila2("", chkSinFecha, true);
    cbValor = new QComboBox(this);
    // The label is blank here because CambiaTipo sets it to suit the kind, such as "Conductor:" or
    // "Ruta:".
    fila2("", cbValor, true);
    cbDelegacion = new QComboBox(this);
    fila2("Delegación:", cbDelegacion, true);
    cbTipoVehiculo = new QComboBox(this);
    fila2("Tipo de vehículo:", cbTipoVehiculo, true);
    cbVehiculo = new QComboBox(this);
    fila2("Vehículo:", cbVehiculo, true);
    edtCodigoDesde = digitos("edtCodigoDesde");
    fila2("Desde:", edtCodigoDesde, true);
    edtCodigoHasta = digitos("edtCodigoHasta");
    fila2("Hasta:", edtCodigoHasta, true);
    edtAno = digitos("edtAno");
    fila2("Año:", edtAno, true);
    edtSerie = new QLineEdit(this);
    fila2("Serie", edtSerie, true);
    edtFacturaAno = digitos("edtFacturaAno");
    fila2("Ano", edtFacturaAno, true);
    edtFacturaNumero = digitos("edtFacturaNumero");
    fila2("Número", edtFacturaNumero, true);
    edtContenga = new QLineEdit(this);
    fila2("Contenga:", edtContenga, true);
    cbInforme = new QComboBox(this);
    fila2("Tipo de informe:", cbInforme, false);
    cbOrden = new QComboBox(this);
    // The blank first row stands for no particular order and is why Filtro subtracts 1 from the
    // index.
    cbOrden->addItem(QString());
    cbOrden->addItems(CriteriosOrdenListadoViajes());
    fila2("Criterio de ordenación:", cbOrden, false);
    raiz->addLayout(rejilla);

    auto* botones = new QDialogButtonBox(this);
    btnAceptar = botones->addButton(c("Aceptar"), QDialogButtonBox::AcceptRole);
    botones->addButton(c("Cancelar"), QDialogButtonBox::RejectRole);
    raiz->addWidget(botones);
    // Connected to the click and not to QDialog::accept, so printing does not close the window by
    // itself.
    connect(btnAceptar, &QPushButton::clicked, this, &TfrmViajeOpcionesListados::Aceptar);
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(cbbTipoListado, &QComboBox::currentIndexChanged, this, &TfrmViajeOpcionesListados::CambiaTipo);
    connect(cbValor, &QComboBox::activated, this, &TfrmViajeOpcionesListados::llenaDelegaciones);
    // Unlike activated, this also fires when code changes the row, so llenaValores has to block
    // the signals of cbTipoVehiculo while it refills it.
    connect(cbTipoVehiculo, &QComboBox::currentIndexChanged, this, &TfrmViajeOpcionesListados::llenaVehiculos);

    // The models: the first by name, then the default one.
    dm_->AbreInformes();
    db::RecordSet& inf = dm_->Informes();
    int elegido = 0;
    for (int i = 0; i < inf.rowCount(); ++i) {
        cbInforme->addItem(inf.valueAt(i, inf.fieldIndex(c("NOMBRE"))).toString(), inf.valueAt(i, inf.fieldIndex(c("CODIGO"))).toInt());
        // With default marks on rows 2 and 5, row 2 is kept because elegido is no longer 0; with
        // no mark at all, row 0 is preselected.
        if (inf.valueAt(i, inf.fieldIndex(c("PORDEFECTO"))).toInt() == 1 && elegido == 0) elegido = i;
    }
    if (cbInforme->count() > 0) cbInforme->setCurrentIndex(elegido);

    impresora_.OnFormPreviewEmailClick = [this](TVelMultiprint& p) { CorreoVistaPrevia(sesion_, p, this); };
    cbbTipoListado->setCurrentIndex(int(TTipoListadoViajes::Fechas));
    // Called directly because setCurrentIndex sends no signal if the row is already current.
    // Running it twice gives the same result.
    CambiaTipo();
}

TfrmViajeOpcionesListados::~TfrmViajeOpcionesListados() = default;

// The one place that says which controls belong to a kind: CambiaTipo uses it for visibility and
// Filtro to decide whether cbValor counts.
QList<QWidget*> TfrmViajeOpcionesListados::controlesDe(TTipoListadoViajes tipo) const
{
    const QList<QWidget*> fechas{dtpDesde, dtpHasta, chkSinFecha};
    switch (tipo) {
    // Trip numbers and invoices identify the trips themselves, so these two kinds show no dates.
    case TTipoListadoViajes::Codigo: return {edtCodigoDesde, edtCodigoHasta, edtAno};
    case TTipoListadoViajes::Factura: return {edtSerie, edtFacturaAno, edtFacturaNumero};
    case TTipoListadoViajes::Fechas:
    case TTipoListadoViajes::Agencia: return fechas;
    case TTipoListadoViajes::Cliente: return fechas + QList<QWidget*>{cbValor, cbDelegacion};
    case TTipoListadoViajes::RefCliente: return fechas + QList<QWidget*>{edtContenga};
    case TTipoListadoViajes::Vehiculo: return fechas + QList<QWidget*>{cbTipoVehiculo, cbVehiculo};
    // Kinds that choose one value from cbValor, such as driver, route or user. A new kind lands
    // here unless it gets its own case, and then needs a caption in CambiaTipo and a query in
    // llenaValores.
    default: return fechas + QList<QWidget*>{cbValor};
    }
}

void TfrmViajeOpcionesListados::CambiaTipo()
{
    const auto tipo = TTipoListadoViajes(cbbTipoListado->currentIndex());
    const QList<QWidget*> visibles = controlesDe(tipo);
    for (QWidget* w : valores_) {
        const bool ver = visibles.contains(w);
        w->setVisible(ver);
        etiquetas_.value(w)->setVisible(ver);
    }
    // Indexed by the enumeration's value, so the 15 entries must keep its order. The empty ones
    // belong to kinds that do not show cbValor.
    static const char* const titulos[] = {"", "Cliente:", "", "Conductor:", "Delegación:", "", "", "Intermediario:", "Procedencia:",
                                          "", "Ruta:", "Tipo de contenedor:", "Transportista:", "Usuario:", ""};
    etiquetas_.value(cbValor)->setText(c(titulos[int(tipo)]));
    llenaValores();
}

void TfrmViajeOpcionesListados::llenaValores()
{
    const auto tipo = TTipoListadoViajes(cbbTipoListado->currentIndex());
    const TAjustesEmpresa& e = sesion_.Empresa();
    // Customers may be kept under another company. In a session of company 3 with
    // EmpresaClientesEmpresa set to 1, customers are read from company 1 and drivers still from 3;
    // with 0 both come from 3.
    const int clientes = e.EmpresaClientesEmpresa > 0 ? e.EmpresaClientesEmpresa : sesion_.EmpresaCodigo();
    QString sql;
    int empresa = sesion_.EmpresaCodigo();
    switch (tipo) {
    case TTipoListadoViajes::Cliente:
    case TTipoListadoViajes::Procedencia:
        sql = c("SELECT CODIGO, NOMBRE FROM CLIENTES WHERE EMPRESA = :E ORDER BY NOMBRE, CODIGO");
        empresa = clientes;
        break;
    case TTipoListadoViajes::Conductor:
        // A null surname makes its whole ' ' || part null, and COALESCE drops it together with the
        // space: NOMBRE "Ana", no APELLIDO1 and APELLIDO2 "Ruiz" give "Ana Ruiz".
        sql = c("SELECT CODIGO, TRIM(COALESCE(NOMBRE, '') || COALESCE(' ' || APELLIDO1, '') || COALESCE(' ' || APELLIDO2, '')) "
                "FROM CONDUCTORES WHERE EMPRESA = :E ORDER BY 2, 1");
        break;
    case TTipoListadoViajes::Delegacion: sql = c("SELECT CODIGO, DELEGACIONESNOMBRE FROM DELEGACIONES WHERE EMPRESA = :E ORDER BY 2, 1"); break;
    case TTipoListadoViajes::Intermediario: sql = c("SELECT CODIGO, RAZONSOCIAL FROM INTERMEDIARIOS WHERE EMPRESA = :E ORDER BY 2, 1"); break;
    case TTipoListadoViajes::Ruta:
        // A null CANCELADA counts as 0, so such routes are offered.
        sql = c("SELECT CODIGO, NOMBRE FROM RUTA WHERE EMPRESA = :E AND COALESCE(CANCELADA, 0) = 0 ORDER BY 2, 1");
        break;
    case TTipoListadoViajes::TipoContenedor: sql = c("SELECT CODIGO, NOMBRE FROM TIPOCONTENEDORES WHERE EMPRESA = :E ORDER BY 2, 1"); break;
    case TTipoListadoViajes::Transportista: sql = c("SELECT CODIGO, NOMBRE FROM TRANSPORTISTAS WHERE EMPRESA = :E ORDER BY 2, 1"); break;
    case TTipoListadoViajes::Usuario:
        // Users are not filtered by company. The condition on :E is true for any company code and
        // keeps the parameter in the statement, so the bind below serves every query.
        sql = c("SELECT USERID, FULLNAME FROM SEGURIDADUSERS WHERE :E IS NOT NULL ORDER BY 2, 1");
        break;
    case TTipoListadoViajes::Vehiculo:
        // Types are known by name; the 0 just fills the code column so that the name is field 1,
        // as in the other queries.
        sql = c("SELECT 0, NOMBRE FROM TIPOVEHICULO WHERE :E IS NOT NULL ORDER BY 2");
        break;
    // Kinds without a list leave here before any box is cleared.
    default: return;
    }
    QComboBox* destino = tipo == TTipoListadoViajes::Vehiculo ? cbTipoVehiculo : cbValor;
    // Lasts until the end of the method. Without it, clearing and filling cbTipoVehiculo would run
    // llenaVehiculos, with its own query, in the middle of this one.
    const QSignalBlocker bloqueo(destino);
    destino->clear();
    db::Transaction t(sesion_.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, sql);
    q.bind(c("E"), empresa);
    q.execute();
    while (q.next()) {
        if (tipo == TTipoListadoViajes::Vehiculo) destino->addItem(q.field(1).asString().trimmed());
        else destino->addItem(q.field(1).asString().trimmed(), int(q.field(0).asInt()));
    }
    q.close();
    t.commit();
    // Qt selects the first row added to an empty box; this undoes it, so no value counts as chosen
    // until the user picks one.
    destino->setCurrentIndex(-1);
    // Both dependent lists go with the old value. It is done by hand because the blocked signals
    // do not trigger llenaVehiculos.
    cbDelegacion->clear();
    cbVehiculo->clear();
}

void TfrmViajeOpcionesListados::llenaDelegaciones()
{
    cbDelegacion->clear();
    // Checked after the clear, so branches of an earlier customer do not linger when there is none
    // now.
    if (TTipoListadoViajes(cbbTipoListado->currentIndex()) != TTipoListadoViajes::Cliente || codigoDe(cbValor) == 0) return;
    const TAjustesEmpresa& e = sesion_.Empresa();
    db::Transaction t(sesion_.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, c("SELECT DESCRIPCION FROM CLIENTESDIRECCIONES WHERE EMPRESA = :E AND CLIENTE = :C ORDER BY DESCRIPCION"));
    // The company must be the one llenaValores read the customers from, or the customer's code
    // would point into another company's addresses.
    q.bind(c("E"), e.EmpresaClientesEmpresa > 0 ? e.EmpresaClientesEmpresa : sesion_.EmpresaCodigo()).bind(c("C"), codigoDe(cbValor));
    q.execute();
    // Lets the user list the customer without naming a branch; Filtro then gives an empty
    // delegacion.
    cbDelegacion->addItem(QString());
    while (q.next()) cbDelegacion->addItem(q.field(0).asString().trimmed());
    q.close();
    t.commit();
}

void TfrmViajeOpcionesListados::llenaVehiculos()
{
    cbVehiculo->clear();
    if (cbTipoVehiculo->currentIndex() < 0) return;
    db::Transaction t(sesion_.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, c("SELECT CODIGO, MATRICULA FROM VEHICULOS WHERE EMPRESA = :E AND TIPO = :T ORDER BY MATRICULA, CODIGO"));
    // The type's name is the key here, taken from the box's text, since its rows carry no code.
    q.bind(c("E"), sesion_.EmpresaCodigo()).bind(c("T"), cbTipoVehiculo->currentText());
    q.execute();
    while (q.next()) cbVehiculo->addItem(q.field(1).asString().trimmed(), int(q.field(0).asInt()));
    q.close();
    t.commit();
    // No vehicle is preselected, so the filter can carry the type alone, with codigo 0 and an
    // empty matricula.
    cbVehiculo->setCurrentIndex(-1);
}

TFiltroListadoViajes TfrmViajeOpcionesListados::Filtro() const
{
    TFiltroListadoViajes f;
    f.tipo = TTipoListadoViajes(cbbTipoListado->currentIndex());
    f.desde = dtpDesde->date();
    f.hasta = dtpHasta->date();
    f.incluirSinFecha = chkSinFecha->isChecked();
    // Turns the row into the criterion's position: the blank row 0 gives -1 and the first
    // criterion, on row 1, gives 0.
    f.orden = cbOrden->currentIndex() - 1;
    if (f.tipo == TTipoListadoViajes::Vehiculo) {
        f.codigo = codigoDe(cbVehiculo);
        f.matricula = cbVehiculo->currentText();
        f.tipoVehiculo = cbTipoVehiculo->currentText();
    } else if (controlesDe(f.tipo).contains(cbValor)) {
        f.codigo = codigoDe(cbValor);
        f.nombre = cbValor->currentText();
    }
    if (f.tipo == TTipoListadoViajes::Cliente) f.delegacion = cbDelegacion->currentText().trimmed();
    // These boxes are read whatever the kind, so they can hold text typed under another one;
    // f.tipo tells which kind was asked for. Empty text, or a number too large for an int, gives
    // 0.
    f.codigoDesde = edtCodigoDesde->text().toInt();
    f.codigoHasta = edtCodigoHasta->text().toInt();
    f.ano = edtAno->text();
    f.facturaSerie = edtSerie->text().trimmed();
    f.facturaAno = edtFacturaAno->text();
    f.facturaNumero = edtFacturaNumero->text();
    f.referencia = edtContenga->text();
    return f;
}

void TfrmViajeOpcionesListados::Aceptar()
{
    EjecutaImpresion(btnAceptar, [this] {
        // Happens when AbreInformes brought no models and the box is empty. The exception is
        // thrown inside the function handed to EjecutaImpresion, before anything is printed.
        if (cbInforme->currentIndex() < 0) throw EVelmora(c("No se ha elegido ningún tipo de informe."));
        dm_->Imprime(impresora_, codigoDe(cbInforme), Filtro());
    });
}

