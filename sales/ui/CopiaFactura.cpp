/*
 * Shows a modal dialog that collects the options for copying a set of invoices, runs the copy and
 * returns the resulting invoices to the caller. The entry function at the end builds the dialog,
 * assigns its Facturas list and calls CopiarFactura before exec, because the form's text and
 * defaults depend on that list. Accepting gathers the widgets into an options record and passes it
 * with the list to CopiaFacturas; the result stays in Copias, which the entry function reads once
 * the dialog closes. The company field decides which customers can be looked up, so the customer
 * query is reopened when that field is left.
 */
#include "sales/ui/CopiaFactura.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "widgets/VelEditComboButton.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace sales {

namespace {

// Literals are decoded as UTF-8 so that accented text such as "serán" displays correctly.
QString c(const char* s) { return QString::fromUtf8(s); }

} // namespace

TfrmFacturaOpcionesCopia::TfrmFacturaOpcionesCopia(TContextoSesion& sesion, QWidget* parent) : QDialog(parent), sesion_(sesion)
{
    setObjectName(c("frmFacturaOpcionesCopia"));
    setWindowTitle(c("Copia de facturas"));
    auto* raiz = new QVBoxLayout(this);
    auto* form = new QFormLayout;

    seCopias = new QSpinBox(this);
    seCopias->setObjectName(c("seCopias"));
    seCopias->setRange(1, 99);
    seCopias->setValue(1);
    lblCopia2 = new QLabel(this);
    lblCopia2->setObjectName(c("lblCopia2"));
    auto* copias = new QHBoxLayout;
    copias->addWidget(seCopias);
    copias->addWidget(lblCopia2, 1);
    form->addRow(c("Realizar:"), copias);

    dbedtEmpresa = new widgets::TVelEditComboButton(this);
    dbedtEmpresa->setObjectName(c("dbedtEmpresa"));
    empresas_.setSelectSql(c("SELECT CODIGO, RAZONSOCIAL FROM EMPRESAS ORDER BY CODIGO"));
    // There is no handler here: a db::Error while loading companies leaves the constructor and is
    // caught in MuestraCopiaFacturas.
    empresas_.open(sesion.Conexion());
    empresas_.fetchAll();
    dbedtEmpresa->SetLookup(&empresas_, c("CODIGO"), c("RAZONSOCIAL"));
    dbedtEmpresa->SetIncrementalSearch(true);
    dbedtEmpresa->Boton()->hide();
    form->addRow(c("Empresa:"), dbedtEmpresa);

    edtFecha = new widgets::DateBox(reloj::hoy(), this);
    edtFecha->setObjectName(c("edtFecha"));
    edtFecha->setCalendarPopup(true);
    edtFecha->setDisplayFormat(c("dd/MM/yyyy"));
    form->addRow(c("Fecha factura:"), edtFecha);
    chkFecha = new QCheckBox(c("Copiar fecha original"), this);
    chkFecha->setObjectName(c("chkFecha"));
    form->addRow(QString(), chkFecha);

    dbedtCliente = new widgets::TVelEditComboButton(this);
    dbedtCliente->setObjectName(c("dbedtCliente"));
    // Only the text is set here; the query is opened in RefrescarClientes, once :EMPRESA has a
    // value.
    clientes_.setSelectSql(c("SELECT CODIGO, NIF, NOMBRE, RAZONSOCIAL FROM CLIENTES WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"));
    dbedtCliente->SetLookup(&clientes_, c("CODIGO"), c("RAZONSOCIAL"));
    dbedtCliente->SetIncrementalSearch(true);
    dbedtCliente->Boton()->hide();
    dbedtCliente->SetWidthEdit(60);
    dbedtCliente->setMinimumWidth(340);
    form->addRow(c("Cliente:"), dbedtCliente);
    edtSerie = new QLineEdit(this);
    edtSerie->setObjectName(c("edtSerie"));
    edtSerie->setMaxLength(2);
    form->addRow(c("Serie:"), edtSerie);
    raiz->addLayout(form);

    aviso = new QPlainTextEdit(this);
    aviso->setObjectName(c("aviso"));
    aviso->setReadOnly(true);
    aviso->setFrameShape(QFrame::NoFrame);
    aviso->setPlainText(c("Las facturas relacionadas (transportes, albaranes, etc.) serán copiadas sin las relaciones contenidas en la "
                          "factura original"));
    aviso->setMaximumHeight(48);
    aviso->viewport()->setAutoFillBackground(false);
    raiz->addWidget(aviso);

    auto* botones = new QDialogButtonBox(this);
    btnAceptar = botones->addButton(c("&Aceptar"), QDialogButtonBox::AcceptRole);
    btnAceptar->setObjectName(c("btnAceptar"));
    btnAceptar->setDefault(true);
    btnCancelar = botones->addButton(c("&Cancelar"), QDialogButtonBox::RejectRole);
    btnCancelar->setObjectName(c("btnCancelar"));
    raiz->addWidget(botones);
    // The button's click is connected, not the box's accepted signal, so the dialog closes only
    // when RealizarCopias calls accept() after a successful copy.
    connect(btnAceptar, &QPushButton::clicked, this, &TfrmFacturaOpcionesCopia::RealizarCopias);
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(chkFecha, &QCheckBox::toggled, this, &TfrmFacturaOpcionesCopia::ActualizaFecha);
    connect(dbedtEmpresa, &widgets::TVelEditComboButton::Exited, this, [this] {
        // A blank company is ignored on exit, which avoids the invalid-company message and leaves
        // the customer list as it was.
        if (!dbedtEmpresa->Value().trimmed().isEmpty()) RefrescarClientes();
    });

    dbedtEmpresa->SetValue(QString::number(sesion.EmpresaCodigo()));
    RefrescarClientes();
    ActualizaFecha();
}

TfrmFacturaOpcionesCopia::~TfrmFacturaOpcionesCopia() = default;

void TfrmFacturaOpcionesCopia::RefrescarClientes()
{
    // Closing first means that an invalid company code cannot leave the previous company's
    // customers on offer.
    clientes_.close();
    bool ok = false;
    const int empresa = dbedtEmpresa->Value().trimmed().toInt(&ok);
    if (!ok) {
        dbedtCliente->RefrescaCombo();
        MensajeError(c("La empresa indicada no es válida."), true);
        return;
    }
    // The customers of that company as its settings store them.
    int clientesEmpresa = empresa;
    try {
        db::RecordSet r;
        r.setSelectSql(c("SELECT CLIENTESEMPRESA FROM EMPRESAS WHERE CODIGO = :E"));
        r.setParam(c("E"), empresa);
        r.open(sesion_.Conexion());
        // A company may use another one's customers: with company 3 and CLIENTESEMPRESA 1, the
        // list shows those of company 1. A missing row, a null or a zero keeps company 3.
        if (!r.isEmpty() && r.value(c("CLIENTESEMPRESA")).toInt() > 0) clientesEmpresa = r.value(c("CLIENTESEMPRESA")).toInt();
        clientes_.setParam(c("EMPRESA"), clientesEmpresa);
        clientes_.open(sesion_.Conexion());
        clientes_.fetchAll();
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    }
    // Runs after a database error too, so the combo follows the state of the query either way.
    dbedtCliente->RefrescaCombo();
}

void TfrmFacturaOpcionesCopia::ActualizaFecha() { edtFecha->setEnabled(!chkFecha->isChecked()); }

void TfrmFacturaOpcionesCopia::CopiarFactura()
{
    lblCopia2->setText(TextoCopiaFacturas(Facturas));
    dbedtEmpresa->SetValue(QString::number(sesion_.EmpresaCodigo()));
    // One date field cannot stand for several invoices' dates, so a multiple copy starts with the
    // original dates kept; the user can still untick the box.
    if (Facturas.size() > 1) chkFecha->setChecked(true);
    // Needed for a single invoice, where the box may not change and toggled would not fire.
    ActualizaFecha();
}

// Turns the widgets into plain values without showing errors; unusable codes become marker values
// that the caller must check.
TOpcionesCopiaFactura TfrmFacturaOpcionesCopia::Opciones() const
{
    TOpcionesCopiaFactura o;
    o.copias = seCopias->value();
    bool ok = false;
    o.empresa = dbedtEmpresa->Value().trimmed().toInt(&ok);
    if (!ok) o.empresa = 0;
    o.copiarFechaOriginal = chkFecha->isChecked();
    o.fecha = edtFecha->date();
    o.cliente = dbedtCliente->Value().trimmed().toInt(&ok);
    // Separates blank from wrong input: "" gives 0, "12" gives 12 and "abc" gives -1, which
    // RealizarCopias rejects.
    if (!ok) o.cliente = dbedtCliente->Value().trimmed().isEmpty() ? 0 : -1;
    o.serie = edtSerie->text().trimmed();
    return o;
}

void TfrmFacturaOpcionesCopia::RealizarCopias()
{
    // Override cursors stack, so each path below restores exactly once, and does so before closing
    // or showing a message.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        const TOpcionesCopiaFactura o = Opciones();
        if (o.cliente < 0) throw EVelmora(c("El cliente indicado no es válido."));
        Copias = CopiaFacturas(sesion_, Facturas, o);
        QApplication::restoreOverrideCursor();
        accept();
    } catch (const EVelmora& e) {
        QApplication::restoreOverrideCursor();
        // The dialog stays open with its values intact, so the user can correct them and try
        // again.
        MensajeError(e.message(), true);
    }
}

QList<TFacturaCopiada> MuestraCopiaFacturas(TContextoSesion& sesion, const QList<TIdFactura>& facturas, QWidget* parent)
{
    if (facturas.isEmpty()) return {};
    try {
        TfrmFacturaOpcionesCopia d(sesion, parent);
        d.Facturas = facturas;
        d.CopiarFactura();
        d.exec();
        // The result of exec() is not needed: Copias is assigned only when CopiaFacturas returns,
        // so cancelling, even after a failed attempt, yields an empty list.
        return d.Copias;
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    }
    return {};
}

} // namespace sales
