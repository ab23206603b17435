/*
 * Runs the editing window of one treasury movement on top of a data module that the window owns.
 * Editors are bound to the fields of the module's Cobro() record, and the grid shows its CobVtos()
 * lines; when module code changes a field, a queued reload brings the editors back in line. Nuevo
 * and Modificar show the window, while Eliminar and Imprimir do their work unseen and release it.
 * To build a movement from invoices, call ComienzaCobroFactura, then NuevoFactura or NuevoFacRec
 * for each due date, then TerminaCobroFactura. llenando_ marks combo changes made by code, so the
 * handlers do not take them for the user's.
 */
#include "treasury/ui/CobCobro.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTimer>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/ui/Principal.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "masterdata/Clientes.h"
#include "masterdata/ui/VentanasClientes.h"
#include "output/ImpresionModelo.h"
#include "output/UtilidadesInformes.h"
#include "output/VelMultiprint.h"
#include "treasury/DModCobro.h"
#include "treasury/ui/CartaPago.h"
#include "treasury/ui/CobVencimiento.h"
#include "widgets/DateBox.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

namespace treasury {

namespace {

// Shown by nuevoVencimientoFactura just before it aborts on an invoice whose tax id differs from
// that of the movement's counterparty.
const QString kContraparteDistinta =
    QStringLiteral("No se pueden hacer movimientos de tesorería conjuntos de distintas contrapartes.");

// A missing, null or unparsable value counts as zero, so a due date with no TOTALPAGADO is treated
// as having nothing paid. A value that already is a Currency skips the round trip through text.
Currency aImporte(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return {};
    if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>();
    const std::optional<Currency> c = Currency::parse(v.toString().toStdString());
    return c ? *c : Currency();
}

// Blank text counts as empty but zero does not: "  " gives true, 0 gives false. Callers for whom
// zero also means "none" have to test it themselves, as HabilitaControles does with CARTERA.
bool vacio(const QVariant& v)
{
    return !v.isValid() || v.isNull() || v.toString().trimmed().isEmpty();
}

// Null input gives an invalid QDate, so callers test isValid() before comparing. A timestamp loses
// its time part, which keeps two moments of one day equal.
QDate aFecha(const QVariant& v)
{
    if (!v.isValid() || v.isNull()) return {};
    if (v.metaType() == QMetaType::fromType<QDateTime>()) return v.toDateTime().date();
    return v.toDate();
}

// The instruments that carry a promissory note.
bool esPagare(const QVariant& medio)
{
    if (vacio(medio)) return false;
    const int m = medio.toInt();
    return m == 3 || m == 6;
}

// Bold red (the main window's style) on limit dates earlier than the movement's due date.
class TDelegadoLimitePago : public QStyledItemDelegate {
public:
    TDelegadoLimitePago(widgets::GridView& rejilla, TDMCobCobro& dm, QObject* padre)
        : QStyledItemDelegate(padre), rejilla_(&rejilla), dm_(&dm)
    {
    }

protected:
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        // The limit is read from the row's field instead of the painted text, so the comparison
        // works on dates and not on their display format.
        const QDate limite = aFecha(rejilla_->cellValue(index.row(), QStringLiteral("FechaLimitePago")));
        db::RecordSet& c = dm_->Cobro();
        if (!limite.isValid() || !c.isOpen() || c.isEmpty()) return;
        const QDate vto = aFecha(c.value(QStringLiteral("VENCIMIENTO")));
        // Equal dates are not marked: with a due date of 10 March, a limit of 10 March stays plain
        // and one of 9 March is highlighted. A movement without a due date marks nothing.
        if (!vto.isValid() || limite >= vto) return;
        // Without a main window the default-constructed styles are used, so painting does not
        // depend on it being there.
        TfrmPrincipal* principal = FrmPrincipal();
        static const TEstilosPrincipal defecto;
        const TEstiloCelda& e = (principal ? principal->Estilos : defecto).cxstyleNegritaRojo;
        // Each attribute is applied only when the style sets it; the rest keeps what the base
        // class chose, such as the colours of the row.
        if (e.Negrita) option->font.setBold(true);
        if (e.Texto.isValid()) option->palette.setColor(QPalette::Text, e.Texto);
        if (e.Fondo.isValid()) option->backgroundBrush = e.Fondo;
    }

private:
    widgets::GridView* rejilla_;
    TDMCobCobro* dm_;
};

// A code the list does not hold gets an item of its own, so the combo never writes it away.
void aseguraItem(QComboBox* combo, const db::RecordSet& c, const QString& campo)
{
    if (!c.isOpen() || c.isEmpty() || c.isNull(campo)) return;
    const QVariant v = c.value(campo);
    // The added item shows the bare code as its text. The findData check makes repeated calls
    // harmless, since a code already listed is not added twice.
    if (combo->findData(v) < 0) combo->addItem(v.toString(), v);
}

// Prepares the query without opening it, which leaves the constructor free to set the parameters
// afterwards; preparaListas does the opening. The record set belongs to the given parent.
db::RecordSet* consulta(QObject* padre, const QString& sql)
{
    auto* r = new db::RecordSet(padre);
    r->setSelectSql(sql);
    return r;
}

// Used for the two DC boxes, whose values arrive through the field binding. NoFocus also takes
// them out of the tab order.
QLineEdit* soloLectura(QWidget* padre)
{
    auto* e = new QLineEdit(padre);
    e->setReadOnly(true);
    e->setFocusPolicy(Qt::NoFocus);
    return e;
}

// Empty must be allowed because the bound date fields can be null; ComienzaCobroFactura, for one,
// clears VENCIMIENTO on purpose.
widgets::DateBox* fechaVacia(QWidget* padre)
{
    auto* d = new widgets::DateBox(padre);
    d->setAllowEmpty(true);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return d;
}

} // namespace

// Both parts enter the hash, so one NIF with two different banks can be told apart as two keys.
// Any field hashed here must also take part in the key's equality, or equal keys could hash
// differently.
size_t qHash(const TListaFrmCobCobroKey& clave, size_t seed)
{
    return qHashMulti(seed, clave.NIF, clave.Banco);
}

std::unique_ptr<TListaFrmCobCobro> TListaFrmCobCobroCreate()
{
    return std::make_unique<TListaFrmCobCobro>();
}

// One name serves as object name and as registry name; VentanaCobroAbierta finds the open window
// by it, so both uses have to come from here.
QString NombreVentanaCobro()
{
    return QStringLiteral("FrmCobCobro");
}

// ---------------------------------------------------------------- construction

TFrmCobCobro::TFrmCobCobro(TContextoSesion& sesion, QWidget* owner)
    : widgets::EditWindow(nullptr), codigo(new QLabel(this)), asiento1(new QLabel(this)), asiento2(new QLabel(this)),
      editAsiento1(new QLineEdit(this)), editAsiento2(new QLineEdit(this)), asentar(new QPushButton(QStringLiteral("Asentar"), this)),
      contraTipo(new QComboBox(this)), contraCodigo(new widgets::TVelEditComboButton(this)), bancoCliente(new QComboBox(this)),
      medioPago(new QComboBox(this)), importe(new QLineEdit(this)), vencimiento(fechaVacia(this)), panelPagare(new QWidget(this)),
      pagareSerie(new QLineEdit(this)), pagareNumero(new QLineEdit(this)), pagareNumeroDC(soloLectura(this)),
      pagareCodigoDoc(new QLineEdit(this)), pagareCodigoDocDC(soloLectura(this)),
      cartaPago(new QPushButton(QStringLiteral("Carta de pago"), this)), impresion(fechaVacia(this)), recepcion(fechaVacia(this)),
      banco(new QComboBox(this)), negociacion(fechaVacia(this)), noNegociado(new QCheckBox(QStringLiteral("Ingresado sin negociar"), this)),
      cancelado(new QCheckBox(this)), gastos(new QLineEdit(this)), observFactura(new QPlainTextEdit(this)),
      observaciones(new QPlainTextEdit(this)), vencimientos(new widgets::GridView(this)),
      nuevoVto(new QPushButton(QStringLiteral("&Nuevo"), this)), modificarVto(new QPushButton(QStringLiteral("&Modificar"), this)),
      eliminarVto(new QPushButton(QStringLiteral("E&liminar"), this)), sesion_(&sesion), dm_(std::make_unique<TDMCobCobro>(sesion))
{
    setObjectName(NombreVentanaCobro());
    setWindowTitle(QStringLiteral("Movimiento de tesorería"));
    unsavedQuestion = QStringLiteral("Si cancela perderá los cambios que hayan sido realizados en este movimiento de tesorería.\r\n"
                                     "¿Esta seguro de que desea cancelar?");
    unsavedDefaultButton = 2;
    // BuscaContraparte runs its search dialog through this callable, so how the dialog is shown
    // can be replaced; true means that the user accepted.
    muestraBusqueda = [](masterdata::TfrmClienteBusqueda& d) { return d.exec() == QDialog::Accepted; };
    // A hidden batch window goes with its owner.
    if (owner)
        connect(owner, &QObject::destroyed, this, [this] {
            // The base class gets no parent, so Qt would not delete a window that was built but
            // not shown. One that is visible by then is left to the user. With this as context
            // object, the connection disappears if the window dies first.
            if (!isVisible()) delete this;
        });
    setRecords(&dm_->Cobro());
    db::RecordSet& c = dm_->Cobro();

    // Lookups of the controls.
    const int empresa = sesion.EmpresaCodigo();
    clientes_ = consulta(this, QStringLiteral("SELECT CODIGO, NOMBRE FROM CLIACREPROVTRANS WHERE EMPRESA = :EMPRESA AND TIPO = 'Cliente' ORDER BY NOMBRE"));
    // Clients are read under their own company code, the other three kinds under the session's
    // company. nuevoVencimientoFactura makes the same distinction when it looks for a bank
    // account.
    clientes_->setParam(QStringLiteral("EMPRESA"), sesion.EmpresaClientesEmpresa());
    transportistas_ = consulta(this, QStringLiteral("SELECT CODIGO, NOMBRE FROM CLIACREPROVTRANS WHERE EMPRESA = :EMPRESA AND TIPO = 'Transportista' ORDER BY NOMBRE"));
    proveedores_ = consulta(this, QStringLiteral("SELECT CODIGO, NOMBRE FROM CLIACREPROVTRANS WHERE EMPRESA = :EMPRESA AND TIPO = 'Proveedor' ORDER BY NOMBRE"));
    acreedores_ = consulta(this, QStringLiteral("SELECT CODIGO, NOMBRE FROM CLIACREPROVTRANS WHERE EMPRESA = :EMPRESA AND TIPO = 'Acreedor' ORDER BY NOMBRE"));
    for (db::RecordSet* r : {transportistas_, proveedores_, acreedores_}) r->setParam(QStringLiteral("EMPRESA"), empresa);
    mediosPago_ = consulta(this, QStringLiteral("SELECT CODIGO, NOMBRE FROM MEDIOPAGO ORDER BY NOMBRE"));
    bancosEmpresa_ = consulta(this, QStringLiteral("SELECT CODIGO, ENTIDAD FROM CUENTASBANCOSEMPRESA WHERE EMPRESA = :EMPRESA ORDER BY CODIGO"));
    bancosEmpresa_->setParam(QStringLiteral("EMPRESA"), empresa);

    // ---- header ----
    auto* cabecera = new QHBoxLayout;
    auto* lCodigo = new QLabel(QStringLiteral("Código:"), this);
    QFont negrita = codigo->font();
    negrita.setBold(true);
    codigo->setFont(negrita);
    codigo->setMinimumWidth(60);
    cabecera->addWidget(lCodigo);
    cabecera->addWidget(codigo);
    cabecera->addStretch();
    cabecera->addWidget(new QLabel(QStringLiteral("Asientos:"), this));
    // Each entry number has a label and an editor side by side, with the editor hidden at first.
    // The event filter on both lets a double click swap them through MuestraEditsAsiento.
    for (auto [texto, edit] : {std::pair{asiento1, editAsiento1}, std::pair{asiento2, editAsiento2}}) {
        texto->setMinimumWidth(60);
        texto->setFrameShape(QFrame::StyledPanel);
        texto->installEventFilter(this);
        edit->installEventFilter(this);
        edit->setMaximumWidth(80);
        edit->hide();
        cabecera->addWidget(texto);
        cabecera->addWidget(edit);
    }
    cabecera->addWidget(asentar);
    body()->addLayout(cabecera);

    // ---- counterparty ----
    auto* grupoContra = new QGroupBox(this);
    auto* fc = new QGridLayout(grupoContra);
    // The item data is the very text stored in CONTRATIPO and used as TIPO in the queries above.
    // cambioTipoContraparte compares against these four strings and nuevoVencimientoFactura
    // searches for them, so a changed spelling must be changed in all those places.
    for (const char* t : {"Cliente", "Transportista", "Proveedor", "Acreedor"}) contraTipo->addItem(QString::fromUtf8(t), QString::fromUtf8(t));
    fc->addWidget(new QLabel(QStringLiteral("Contraparte:"), this), 0, 0);
    fc->addWidget(contraTipo, 0, 1);
    fc->addWidget(contraCodigo, 0, 2, 1, 3);
    fc->addWidget(new QLabel(QStringLiteral("Banco:"), this), 1, 0);
    fc->addWidget(bancoCliente, 1, 1, 1, 4);
    fc->addWidget(new QLabel(QStringLiteral("Instrumento:"), this), 2, 0);
    fc->addWidget(medioPago, 2, 1);
    fc->addWidget(new QLabel(QStringLiteral("Importe:"), this), 2, 2);
    importe->setAlignment(Qt::AlignRight);
    fc->addWidget(importe, 2, 3);
    fc->addWidget(new QLabel(QStringLiteral("Vencimiento:"), this), 3, 0);
    fc->addWidget(vencimiento, 3, 1);
    // Promissory note.
    auto* fp = new QGridLayout(panelPagare);
    fp->setContentsMargins(0, 0, 0, 0);
    fp->addWidget(new QLabel(QStringLiteral("Identificación:"), this), 0, 0);
    fp->addWidget(new QLabel(QStringLiteral("Serie"), this), 0, 1);
    fp->addWidget(pagareSerie, 0, 2);
    fp->addWidget(new QLabel(QStringLiteral("Nº de pagaré"), this), 0, 3);
    fp->addWidget(pagareNumero, 0, 4);
    pagareNumeroDC->setMaximumWidth(30);
    fp->addWidget(pagareNumeroDC, 0, 5);
    fp->addWidget(new QLabel(QStringLiteral("Código doc."), this), 0, 6);
    fp->addWidget(pagareCodigoDoc, 0, 7);
    pagareCodigoDocDC->setMaximumWidth(30);
    fp->addWidget(pagareCodigoDocDC, 0, 8);
    fp->addWidget(cartaPago, 1, 1, 1, 2);
    fp->addWidget(new QLabel(QStringLiteral("Impresión:"), this), 1, 3);
    fp->addWidget(impresion, 1, 4);
    fc->addWidget(panelPagare, 4, 0, 1, 5);
    body()->addWidget(grupoContra);

    // ---- own bank ----
    auto* grupoBanco = new QGroupBox(this);
    auto* fb = new QGridLayout(grupoBanco);
    fb->addWidget(new QLabel(QStringLiteral("Emisión / recepción:"), this), 0, 0);
    fb->addWidget(recepcion, 0, 1);
    fb->addWidget(new QLabel(QStringLiteral("Banco propio:"), this), 0, 2);
    fb->addWidget(banco, 0, 3);
    fb->addWidget(new QLabel(QStringLiteral("Negociación / ingreso:"), this), 1, 0);
    fb->addWidget(negociacion, 1, 1);
    fb->addWidget(noNegociado, 1, 2, 1, 2);
    fb->addWidget(new QLabel(QStringLiteral("Cancelado:"), this), 2, 0);
    fb->addWidget(cancelado, 2, 1);
    fb->addWidget(new QLabel(QStringLiteral("Gastos:"), this), 2, 2);
    gastos->setAlignment(Qt::AlignRight);
    fb->addWidget(gastos, 2, 3);
    fb->addWidget(new QLabel(QStringLiteral("Observaciones para las facturas:"), this), 3, 0);
    observFactura->setMaximumHeight(48);
    fb->addWidget(observFactura, 3, 1, 1, 3);
    fb->addWidget(new QLabel(QStringLiteral("Observaciones:"), this), 4, 0);
    observaciones->setMaximumHeight(48);
    fb->addWidget(observaciones, 4, 1, 1, 3);
    body()->addWidget(grupoBanco);

    // ---- due items ----
    body()->addWidget(new QLabel(QStringLiteral("Vencimientos asignados:"), this));
    auto* filaVtos = new QHBoxLayout;
    filaVtos->addWidget(vencimientos, 1);
    auto* botonesVtos = new QVBoxLayout;
    botonesVtos->addWidget(nuevoVto);
    botonesVtos->addWidget(modificarVto);
    botonesVtos->addWidget(eliminarVto);
    botonesVtos->addStretch();
    filaVtos->addLayout(botonesVtos);
    body()->addLayout(filaVtos);
    // Lines are not edited in the grid; changes go through TFrmCobVencimiento.
    vencimientos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vencimientos->setSelectionBehavior(QAbstractItemView::SelectRows);
    vencimientos->setRecords(&dm_->CobVtos());
    vencimientos->setFooter({widgets::FooterSummary{QStringLiteral("IMPORTE"), widgets::FooterSummary::Kind::Sum, {}, 2, {}}});
    // Mouse events of an item view arrive at its viewport, so a filter on the grid itself would
    // miss the double click.
    vencimientos->viewport()->installEventFilter(this);
    vencimientos->showColumns({{QStringLiteral("StrVencimiento"), QStringLiteral("Vencimiento")},
                              {QStringLiteral("FACTURASCONTRAPARTE"), QStringLiteral("Fact. s/contrap.")},
                              {QStringLiteral("VTOTEORICO"), QStringLiteral("Vto. teórico")},
                              {QStringLiteral("Demora"), QStringLiteral("Demora")},
                              {QStringLiteral("FechaLimitePago"), QStringLiteral("Límite pago")},
                              {QStringLiteral("IMPORTE"), QStringLiteral("Importe")}});
    // The column may not exist until the lines are open, so this runs on each opening. The test
    // for an existing delegate keeps repeated openings from piling up new ones.
    auto columnas = [this] {
        const int col = vencimientos->columnOf(QStringLiteral("FechaLimitePago"));
        if (col >= 0 && !vencimientos->itemDelegateForColumn(col))
            vencimientos->setItemDelegateForColumn(col, new TDelegadoLimitePago(*vencimientos, *dm_, vencimientos));
    };
    connect(&dm_->CobVtos(), &db::RecordSet::opened, this, columnas);
    // Covers lines that were already open before the connection above was made, for which no
    // signal will come.
    if (dm_->CobVtos().isOpen()) columnas();

    // ---- bindings ----
    widgets::FieldBinder& b = fields();
    b.bind(editAsiento1, QStringLiteral("ASIENTO"));
    b.bind(editAsiento2, QStringLiteral("ASIENTO2CODIGO"));
    b.bind(contraTipo, QStringLiteral("CONTRATIPO"));
    widgets::bindLookup(b, &c, contraCodigo, QStringLiteral("CLICODIGO"));
    b.bind(bancoCliente, QStringLiteral("BANCOCLIENTE"));
    b.clearOnDelete(bancoCliente);
    b.bind(medioPago, QStringLiteral("MEDIOPAGO"));
    b.bindMoney(importe, QStringLiteral("IMPORTE"));
    b.bind(vencimiento, QStringLiteral("VENCIMIENTO"));
    b.bind(pagareSerie, QStringLiteral("PAGARESERIE"));
    b.bind(pagareNumero, QStringLiteral("PAGARENUMERO"));
    b.bind(pagareNumeroDC, QStringLiteral("PAGARENUMERODC"));
    b.bind(pagareCodigoDoc, QStringLiteral("PAGARECODIGODOC"));
    b.bind(pagareCodigoDocDC, QStringLiteral("PAGARECODIGODOCDC"));
    b.bind(impresion, QStringLiteral("IMPRESION"));
    b.bind(recepcion, QStringLiteral("RECEPCION"));
    b.bind(banco, QStringLiteral("BANCO"));
    b.bind(negociacion, QStringLiteral("NEGOCIACION"));
    b.bind(noNegociado, QStringLiteral("NONEGOCIADO"));
    b.bind(cancelado, QStringLiteral("CANCELADO"));
    b.bindMoney(gastos, QStringLiteral("GASTOS"));
    // observFactura is left without a binding: saveRecord passes its text to GuardarCobro as an
    // argument.
    b.bind(observaciones, QStringLiteral("OBSERVACIONES"));

    // ---- reactions ----
    connect(contraTipo, &QComboBox::currentIndexChanged, this, [this] {
        // The index also changes when code fills or selects in the combo. llenando_ filters those
        // out, so code that sets it must call the handler itself when it needs the effect.
        if (!llenando_) cambioTipoContraparte();
    });
    connect(medioPago, &QComboBox::currentIndexChanged, this, [this] {
        if (!llenando_) cambioMedioPago();
    });
    // Refilling on closing too empties the list of accounts that no longer apply. What remains
    // then is at most the movement's own code, which llenaBancosCliente puts back.
    connect(&dm_->CliBancos(), &db::RecordSet::opened, this, [this] { llenaBancosCliente(); });
    connect(&dm_->CliBancos(), &db::RecordSet::closed, this, [this] { llenaBancosCliente(); });
    // The rules of the module change other fields: the editors follow.
    connect(&c, &db::RecordSet::fieldChanged, this, [this](int, int campo) {
        // The counterparty's bank accounts follow its kind and code.
        const QString nombre = dm_->Cobro().fieldDef(campo).name.toUpper();
        // The comparison works on the upper-cased name, so the case used in the field definition
        // does not matter. Accounts that are not open are left alone.
        if ((nombre == QLatin1String("CLICODIGO") || nombre == QLatin1String("CONTRATIPO")) && dm_->CliBancos().isOpen())
            dm_->CliBancos().setMasterLinkActive(true);
        // Setting several fields in a row calls this each time, but recargaCampos folds the calls
        // into one reload.
        recargaCampos();
    });
    connect(contraCodigo, &widgets::TVelEditComboButton::ButtonClick, this, &TFrmCobCobro::BuscaContraparte);
    connect(asentar, &QPushButton::clicked, this, &TFrmCobCobro::Asentar);
    connect(cartaPago, &QPushButton::clicked, this, &TFrmCobCobro::CartaPago);
    connect(nuevoVto, &QPushButton::clicked, this, &TFrmCobCobro::NuevoVencimiento);
    connect(modificarVto, &QPushButton::clicked, this, &TFrmCobCobro::ModificarVencimiento);
    connect(eliminarVto, &QPushButton::clicked, this, &TFrmCobCobro::EliminarVencimiento);
    // Eliminar and Imprimir do not pass through save(), so they call OnRefrescar on their own.
    connect(this, &widgets::EditWindow::saved, this, [this] {
        if (OnRefrescar) OnRefrescar(QVariant());
    });
    resize(760, 640);
}

TFrmCobCobro::~TFrmCobCobro()
{
    // Editors over this window's module go with it.
    for (const QString& nombre : {QStringLiteral("FrmCobVencimiento"), QStringLiteral("FrmCobCartaPago")}) {
        QWidget* w = widgets::openWindow(nombre);
        // The editors work on this window's module, which is about to be destroyed. The cobCobro
        // property tells whose editor it is, so one opened from another movement's window
        // survives.
        if (w && w->property("cobCobro").value<QObject*>() == this) delete w;
    }
}

// ---------------------------------------------------------------- state of the controls

void TFrmCobCobro::preparaListas()
{
    // Read when the window is first shown: movements built and accepted unseen need none.
    if (listas_) return;
    listas_ = true;
    for (db::RecordSet* r : {clientes_, transportistas_, proveedores_, acreedores_, mediosPago_, bancosEmpresa_}) r->open(sesion_->Conexion());
    // The earlier value is restored, not simply false, so that a call made inside another fill
    // does not unmute the handlers too soon.
    const bool antes = llenando_;
    llenando_ = true;
    auto llena = [](QComboBox* combo, db::RecordSet* r, const QString& texto) {
        // clear() drops the selection, so the chosen code is kept aside and looked up again
        // afterwards. If the list lacks it, findData gives -1 and nothing is selected until
        // aseguraCombos adds the code.
        const QVariant actual = combo->currentData();
        combo->clear();
        const int t = r->fieldIndex(texto), c = r->fieldIndex(QStringLiteral("CODIGO"));
        for (int i = 0; i < r->rowCount(); ++i) combo->addItem(r->valueAt(i, t).toString(), r->valueAt(i, c));
        combo->setCurrentIndex(combo->findData(actual));
    };
    llena(medioPago, mediosPago_, QStringLiteral("NOMBRE"));
    llena(banco, bancosEmpresa_, QStringLiteral("ENTIDAD"));
    llenando_ = antes;
}

// Puts the reload off until control returns to the event loop and merges requests made in between.
// Setting CONTRATIPO, CLICODIGO and BANCOCLIENTE one after another thus causes one reload, and the
// editors are not overwritten in the middle of a change. Code that needs the editors up to date at
// once, such as Asentar, loads them directly.
void TFrmCobCobro::recargaCampos()
{
    if (recargaPendiente_) return;
    recargaPendiente_ = true;
    QTimer::singleShot(0, this, [this] {
        // Cleared before loading, so a field change that happens during the load queues another
        // reload and is not lost.
        recargaPendiente_ = false;
        llenando_ = true;
        aseguraCombos();
        fields().load();
        llenando_ = false;
        muestraAsientos();
        // The handler of medioPago is muted during the load, so the visibility of the promissory
        // note panel has to be worked out here.
        panelPagare->setVisible(esPagare(dm_->Cobro().isOpen() && !dm_->Cobro().isEmpty() ? dm_->Cobro().value(QStringLiteral("MEDIOPAGO")) : QVariant()));
        // The red limit dates depend on the movement's VENCIMIENTO, which is not part of the
        // grid's own rows; without a repaint a changed due date would leave old marks.
        vencimientos->viewport()->update();
    });
}

// Must run before the editors are loaded: a combo cannot select a code that it has no item for.
void TFrmCobCobro::aseguraCombos()
{
    db::RecordSet& c = dm_->Cobro();
    aseguraItem(bancoCliente, c, QStringLiteral("BANCOCLIENTE"));
    aseguraItem(medioPago, c, QStringLiteral("MEDIOPAGO"));
    aseguraItem(banco, c, QStringLiteral("BANCO"));
}

// These labels have no binding, so code that changes or reloads the movement has to refresh them
// through this call. With no movement they are blank.
void TFrmCobCobro::muestraAsientos()
{
    db::RecordSet& c = dm_->Cobro();
    const bool hay = c.isOpen() && !c.isEmpty();
    codigo->setText(hay ? c.asString(QStringLiteral("CODIGO")) : QString());
    asiento1->setText(hay ? c.asString(QStringLiteral("ASIENTO")) : QString());
    asiento2->setText(hay ? c.asString(QStringLiteral("ASIENTO2CODIGO")) : QString());
}

// Works out what may be edited from the two entry numbers, the company's synchronising setting,
// the lock on the counterparty and the CARTERA value of the payment medium. Call it again whenever
// one of them may have changed.
void TFrmCobCobro::HabilitaControles()
{
    db::RecordSet& c = dm_->Cobro();
    const bool hay = c.isOpen() && !c.isEmpty();
    // P means no first entry, C2 no second one. Example with S false, ASIENTO 120 and no second
    // entry: P is false and C2 true, so the amount is locked and the due date open. With CARTERA 1
    // posting and the negotiation date are also open; with CARTERA 0 they are not. Once both
    // entries exist, all the controls set below are disabled.
    const bool P = !hay || vacio(c.value(QStringLiteral("ASIENTO")));
    const bool S = sesion_->Empresa().EmpresaContaSincronizar;
    const bool L = bloqueo_;
    const bool C2 = !hay || vacio(c.value(QStringLiteral("ASIENTO2CODIGO")));
    QVariant cartera;
    if (hay) cartera = dm_->MedioPago(c.value(QStringLiteral("MEDIOPAGO"))).value(QStringLiteral("CARTERA"));
    const bool K = !vacio(cartera) && cartera.toInt() == 1;
    // Not the opposite of K: a null or 0 counts as no CARTERA, 1 sets K, and any other number
    // leaves both false.
    const bool noCartera = vacio(cartera) || cartera.toInt() == 0;

    asentar->setEnabled(S || P || (C2 && K));
    // The lock applies to the counterparty alone, even when the movement is otherwise open,
    // because the invoices already added fix who it is.
    for (QWidget* w : std::initializer_list<QWidget*>{contraTipo, contraCodigo, bancoCliente}) w->setEnabled(!L && (P || S));
    medioPago->setEnabled(P || S);
    importe->setEnabled(P || S);
    // The last term matters just for a movement that has a second entry but no first one; in the
    // other cases without a first entry, C2 already opens the field.
    vencimiento->setEnabled(C2 || S || (noCartera && P));
    banco->setEnabled(C2 || S || (noCartera && P));
    for (QWidget* w : std::initializer_list<QWidget*>{cancelado, nuevoVto, modificarVto, eliminarVto}) w->setEnabled(P || S);
    negociacion->setEnabled(P || S || (C2 && K));
}

void TFrmCobCobro::MuestraEditsAsiento(bool mostrar)
{
    if (mostrar && vacio(dm_->Cobro().value(QStringLiteral("VENCIMIENTO")))) {
        MensajeAviso(QStringLiteral("Debe indicar fecha de vencimiento antes de poder indicar el asiento."), true);
        return;
    }
    // The typed numbers must reach the record before the labels and HabilitaControles read it
    // below; the other way round, both would still work with the old entry numbers.
    if (!mostrar) fields().store();
    editAsiento1->setVisible(mostrar);
    editAsiento2->setVisible(mostrar);
    asiento1->setVisible(!mostrar);
    asiento2->setVisible(!mostrar);
    muestraAsientos();
    HabilitaControles();
}

void TFrmCobCobro::cambioTipoContraparte()
{
    // The four lists open in preparaListas, when the window is shown. A movement built unseen
    // leaves here, and muestra calls again once the lists are ready.
    if (!listas_) return;
    const QString tipo = contraTipo->currentData().toString();
    // A kind outside the four, or none chosen, gives a null list, which detaches the lookup of the
    // previous kind.
    db::RecordSet* lista = tipo == QLatin1String("Cliente")         ? clientes_
                           : tipo == QLatin1String("Transportista") ? transportistas_
                           : tipo == QLatin1String("Proveedor")     ? proveedores_
                           : tipo == QLatin1String("Acreedor")      ? acreedores_
                                                                    : nullptr;
    contraCodigo->SetLookup(lista, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    contraCodigo->RefrescaCombo();
}

void TFrmCobCobro::cambioMedioPago()
{
    // Decides from the record, not from the combo, so nuevoVencimientoFactura can call this after
    // setting the field without touching the combo.
    db::RecordSet& c = dm_->Cobro();
    const QVariant medio = c.isOpen() && !c.isEmpty() ? c.value(QStringLiteral("MEDIOPAGO")) : QVariant();
    panelPagare->setVisible(esPagare(medio));
}

void TFrmCobCobro::llenaBancosCliente()
{
    const bool antes = llenando_;
    llenando_ = true;
    bancoCliente->clear();
    db::RecordSet& b = dm_->CliBancos();
    if (b.isOpen()) {
        const int cod = b.fieldIndex(QStringLiteral("CODIGO")), nom = b.fieldIndex(QStringLiteral("NombreIBAN"));
        for (int r = 0; r < b.rowCount(); ++r) bancoCliente->addItem(b.textAt(r, nom), b.valueAt(r, cod));
    }
    llenando_ = antes;
    db::RecordSet& c = dm_->Cobro();
    // clear() also removed any item added earlier for a code that is not in the list, so it has to
    // be added again before selecting.
    aseguraItem(bancoCliente, c, QStringLiteral("BANCOCLIENTE"));
    if (c.isOpen() && !c.isEmpty()) {
        // The selection comes from the record, since the combo lost its own when it was cleared.
        const int i = bancoCliente->findData(c.value(QStringLiteral("BANCOCLIENTE")));
        bancoCliente->setCurrentIndex(i);
    }
}

bool TFrmCobCobro::eventFilter(QObject* o, QEvent* e)
{
    // Handled double clicks return true, so the watched widget does not act on them as well, for
    // instance by selecting a word in the entry editor.
    if (e->type() == QEvent::MouseButtonDblClick) {
        if (o == asiento1 || o == asiento2) {
            MuestraEditsAsiento(true);
            return true;
        }
        if (o == editAsiento1 || o == editAsiento2) {
            MuestraEditsAsiento(false);
            return true;
        }
        if (o == vencimientos->viewport()) {
            // Calling the method directly bypasses the button, so its enabled state is checked
            // here to keep a locked movement locked.
            if (modificarVto->isEnabled()) ModificarVencimiento();
            return true;
        }
    }
    return widgets::EditWindow::eventFilter(o, e);
}

// ---------------------------------------------------------------- opening

void TFrmCobCobro::muestra()
{
    // The order matters. The lists come first because cambioTipoContraparte does nothing without
    // them, and the missing combo items are added before start(). The enabling comes after the
    // record is in place.
    preparaListas();
    cambioTipoContraparte();
    llenaBancosCliente();
    llenando_ = true;
    aseguraCombos();
    start();
    llenando_ = false;
    cambioMedioPago();
    muestraAsientos();
    HabilitaControles();
    // Set just when the window is shown: from then on, closing it deletes it. Until that point
    // whoever created it, its owner or cierraMas has to release it.
    setAttribute(Qt::WA_DeleteOnClose);
    widgets::registerWindow(NombreVentanaCobro(), this);
    widgets::showWindow(this);
}

void TFrmCobCobro::Nuevo(db::Transaction* Transaccion)
{
    // The caller's transaction has to be in place before the module starts working on the
    // movement. A null pointer leaves the module with the one it has.
    if (Transaccion) dm_->FijaTransaccion(Transaccion);
    dm_->NuevoCobro();
    dm_->Cobro().setValue(QStringLiteral("CONTRATIPO"), QStringLiteral("Cliente"));
    muestra();
}

bool TFrmCobCobro::Modificar(int Codigo, db::Transaction* Transaccion, int Remesa)
{
    if (Transaccion) dm_->FijaTransaccion(Transaccion);
    // On false the window has not been shown and still belongs to the caller, who must delete it
    // as AbreCobro does.
    if (!dm_->AbreCobro(Codigo)) return false;
    // This is a warning and not a refusal: the movement opens anyway, and HabilitaControles
    // disables the controls that depend on the entry.
    if (dm_->Contabilizado() && !sesion_->Empresa().EmpresaContaSincronizar)
        MensajeAviso(QStringLiteral("El movimiento de tesorería que pretende modificar ya ha sido contabilizado.\r\n"
                                    "Sólo podrá modificar datos que no afecten al asiento."),
                     true);
    // REMESA is written after this call because the record must be in editing before a field is
    // set. A remittance of zero or less leaves the stored one untouched.
    dm_->EditaCobro();
    if (Remesa > 0) dm_->Cobro().setValue(QStringLiteral("REMESA"), Remesa);
    muestra();
    return true;
}

void TFrmCobCobro::cierraMas()
{
    // Released once the current message has been handled, so a caller may go on using it.
    setAttribute(Qt::WA_DeleteOnClose, false);
    hide();
    deleteLater();
}

// Does its work without showing the window. A declined question, a success and the errors caught
// here all end in cierraMas, so the caller must not keep the pointer beyond the current event.
void TFrmCobCobro::Eliminar(int Codigo, bool Confirmar)
{
    if (Confirmar && !MensajePregunta(QStringLiteral("¿Está seguro de que desea eliminar el movimiento de tesorería seleccionado?"), 2, true)) {
        cierraMas();
        return;
    }
    try {
        dm_->EliminarCobro(Codigo);
        if (OnRefrescar) OnRefrescar(QVariant());
    } catch (const db::Refused& r) {
        // A refusal without text is passed over in silence; the movement simply stays.
        if (!r.message().isEmpty()) MensajeAviso(r.message(), true);
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error eliminando el movimiento de tesorería:\r\n") + TextoErrorBaseDatos(e), true);
    } catch (const EVelmora& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error eliminando el movimiento de tesorería:\r\n") + e.message(), true);
    }
    cierraMas();
}

void TFrmCobCobro::Imprimir(int Codigo)
{
    try {
        if (!dm_->AbreCobro(Codigo)) {
            cierraMas();
            return;
        }
        db::RecordSet& c = dm_->Cobro();
        const QDate impreso = aFecha(c.value(QStringLiteral("IMPRESION")));
        // A movement that already carries a print date is printed again only after confirmation,
        // and declining leaves the earlier date as it was.
        if (impreso.isValid()
            && !MensajePregunta(QStringLiteral("El documento ya fue impreso con fecha ") + impreso.toString(QStringLiteral("dd/MM/yyyy"))
                                    + QStringLiteral(". ") + QStringLiteral("¿Está seguro de que desea volver a imprimirlo?"),
                                2, true)) {
            c.close();
            cierraMas();
            return;
        }
        TVelMultiprint impresora;
        impresora.Empresa = sesion_->EmpresaCodigo();
        impresora.SetConnection(&sesion_->Conexion());
        impresora.TablaOrigen = QStringLiteral("cobro");
        impresora.TablaPk1 = QString::number(sesion_->EmpresaCodigo());
        impresora.TablaPk2 = QString::number(Codigo);
        impresora.SetDataset(QStringLiteral("TesoreriaCobro"), &c);
        PedidoImpresion pedido;
        pedido.codigoTipo = TipoInformeImpresion(0);
        pedido.destino = DestinoImpresion;
        pedido.fichero = FicheroImpresion;
        // Nothing printed (no model) is not stamped as printed.
        if (!ImprimeConModelo(impresora, sesion_->Conexion(), sesion_->EmpresaCodigo(), pedido)) {
            MensajeAviso(QStringLiteral("No existe ningún formato de movimiento de tesorería definido."), true);
        } else {
            dm_->EditaCobro();
            // Hoy, when set, takes the place of the system date. The stamp follows the printing,
            // so a failure while printing does not mark the movement as printed.
            c.setValue(QStringLiteral("IMPRESION"), dm_->Hoy.isValid() ? dm_->Hoy : reloj::hoy());
            if (dm_->GuardarCobro(QString(), false) && OnRefrescar) OnRefrescar(QVariant());
        }
        // If the save did not go through, the record is still in editing; that state has to be
        // cancelled before it is closed.
        if (dm_->Editando()) dm_->CancelaCobro();
        c.close();
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    } catch (const std::exception& e) {
        MensajeError(TextoExcepcion(e), true);
    }
    cierraMas();
}

// ---------------------------------------------------------------- building from due dates

void TFrmCobCobro::ComienzaCobroFactura(db::Transaction* Transaccion, int Remesa)
{
    if (Transaccion) dm_->FijaTransaccion(Transaccion);
    // Stops the grid from repainting while lines are added one by one. TerminaCobroFactura turns
    // painting on again, so each start needs its matching end.
    vencimientos->setUpdatesEnabled(false);
    dm_->NuevoCobro();
    db::RecordSet& c = dm_->Cobro();
    if (Remesa > 0) {
        c.setValue(QStringLiteral("REMESA"), Remesa);
        c.setValue(QStringLiteral("CREADOREMESA"), 1);
    }
    // Emptied so that the first invoice decides the due date. nuevoVencimientoFactura only moves
    // the date later, so a default left here would win over earlier due dates.
    c.setValue(QStringLiteral("VENCIMIENTO"), QVariant());
    c.setValue(QStringLiteral("RECEPCION"), dm_->Hoy.isValid() ? dm_->Hoy : reloj::hoy());
}

// Reads the due date without touching the movement. If it is not found, the default key comes
// back, where nuevoVencimientoFactura would throw. A missing bank becomes 0, so invoices without
// an account share one key per NIF.
TListaFrmCobCobroKey TFrmCobCobro::claveFactura(bool recibida, int ano, const QString& serie, int numero, int codigoVto)
{
    const QList<QVariantMap> filas = recibida ? dm_->InfoFacRec(ano, serie, numero, codigoVto) : dm_->InfoFactura(ano, serie, numero, codigoVto);
    TListaFrmCobCobroKey k;
    if (filas.isEmpty()) return k;
    const QVariantMap& f = filas.front();
    k.NIF = f.value(recibida ? QStringLiteral("CONTRAPARTENIF") : QStringLiteral("CLINIFCIF")).toString();
    const QVariant b = f.value(recibida ? QStringLiteral("CODIGOBANCOPROVEEDOR") : QStringLiteral("BANCOCLIENTE"));
    k.Banco = vacio(b) ? 0 : b.toInt();
    return k;
}

// Lets a caller learn the key of an issued invoice before deciding which movement it belongs to;
// NuevoFactura returns the same key but also adds the due date.
TListaFrmCobCobroKey TFrmCobCobro::NIFFactura(int Ano, const QString& Serie, int Numero, int CodigoVencimiento)
{
    return claveFactura(false, Ano, Serie, Numero, CodigoVencimiento);
}

TListaFrmCobCobroKey TFrmCobCobro::NIFFacRec(int Ano, const QString& Serie, int Numero, int CodigoVencimiento)
{
    return claveFactura(true, Ano, Serie, Numero, CodigoVencimiento);
}

TListaFrmCobCobroKey TFrmCobCobro::NuevoFactura(int Ano, const QString& Serie, int Numero, int CodigoVencimiento)
{
    return nuevoVencimientoFactura(false, Ano, Serie, Numero, CodigoVencimiento);
}

TListaFrmCobCobroKey TFrmCobCobro::NuevoFacRec(int Ano, const QString& Serie, int Numero, int CodigoVencimiento)
{
    return nuevoVencimientoFactura(true, Ano, Serie, Numero, CodigoVencimiento);
}

// Adds one due date to the movement being built and returns its key. The first invoice sets the
// counterparty, later ones must match it, and the amount adds up over all of them. Needs a
// movement started by ComienzaCobroFactura.
TListaFrmCobCobroKey TFrmCobCobro::nuevoVencimientoFactura(bool rec, int ano, const QString& serie, int numero, int codigoVto)
{
    const QList<QVariantMap> filas = rec ? dm_->InfoFacRec(ano, serie, numero, codigoVto) : dm_->InfoFactura(ano, serie, numero, codigoVto);
    if (filas.isEmpty())
        throw EVelmora(QStringLiteral("No se encuentra el vencimiento %1 de la factura %2/%3/%4.")
                           .arg(codigoVto)
                           .arg(ano)
                           .arg(serie)
                           .arg(numero));
    const QVariantMap& f = filas.front();
    TListaFrmCobCobroKey clave;
    clave.NIF = f.value(rec ? QStringLiteral("CONTRAPARTENIF") : QStringLiteral("CLINIFCIF")).toString();
    const QVariant bancoFactura = f.value(rec ? QStringLiteral("CODIGOBANCOPROVEEDOR") : QStringLiteral("BANCOCLIENTE"));
    clave.Banco = vacio(bancoFactura) ? 0 : bancoFactura.toInt();

    db::RecordSet& c = dm_->Cobro();
    const QString tipoFactura = rec ? f.value(QStringLiteral("TIPOPROVEEDOR")).toString() : QStringLiteral("Cliente");
    const QVariant codigoFactura = f.value(rec ? QStringLiteral("ACREPROVCODIGO") : QStringLiteral("CLICODIGO"));
    // An empty CLICODIGO identifies the first invoice. From the second on, the code is set and the
    // invoice is just checked against it.
    if (c.isNull(QStringLiteral("CLICODIGO"))) {
        c.setValue(QStringLiteral("CONTRATIPO"), tipoFactura);
        // The handler is muted while the combo changes and then called once by hand, after
        // CONTRATIPO is in the record.
        llenando_ = true;
        contraTipo->setCurrentIndex(contraTipo->findData(tipoFactura));
        llenando_ = false;
        cambioTipoContraparte();
        c.setValue(QStringLiteral("CLICODIGO"), codigoFactura);
        QVariant bancoCli = bancoFactura;
        // An invoice without an account takes the counterparty's main one, the lowest code if
        // several are marked as such. If there is none, BANCOCLIENTE stays empty.
        if (vacio(bancoCli)) {
            db::Query q(dm_->Transaccion(), QStringLiteral("SELECT FIRST 1 CODIGO FROM CAPTBANCO WHERE EMPRESA = :EMPRESA AND TIPO = :TIPO "
                                                           "AND CAPTCODIGO = :CODIGO AND PRINCIPAL = 1 ORDER BY CODIGO"));
            q.bind(QStringLiteral("EMPRESA"), tipoFactura == QLatin1String("Cliente") ? sesion_->EmpresaClientesEmpresa() : sesion_->EmpresaCodigo());
            q.bind(QStringLiteral("TIPO"), tipoFactura);
            q.bind(QStringLiteral("CODIGO"), codigoFactura.toInt());
            q.execute();
            bancoCli = q.next() ? q.field(QStringLiteral("CODIGO")).asVariant() : QVariant();
        }
        c.setValue(QStringLiteral("BANCOCLIENTE"), bancoCli);
        // The loop disables the controls now; the flag keeps HabilitaControles from enabling them
        // again when the window is shown.
        bloqueo_ = true;
        for (QWidget* w : std::initializer_list<QWidget*>{contraTipo, contraCodigo, bancoCliente}) w->setEnabled(false);
    } else {
        // A different kind or code is still accepted if the tax id is the same, so a firm that is
        // both client and supplier can have its invoices offset in one movement. The NIF is looked
        // up only when kind or code differ.
        const bool mismo = c.asString(QStringLiteral("CONTRATIPO")) == tipoFactura && c.value(QStringLiteral("CLICODIGO")).toInt() == codigoFactura.toInt();
        if (!mismo && dm_->NIFContraparte(c.asString(QStringLiteral("CONTRATIPO")), c.value(QStringLiteral("CLICODIGO"))) != clave.NIF) {
            MensajeAviso(kContraparteDistinta, true);
            // The user has already seen the reason, so the operation stops with EAbort. Nothing of
            // this invoice has been added to the movement yet.
            throw EAbort();
        }
    }

    const Currency pagado = aImporte(f.value(QStringLiteral("TOTALPAGADO")));
    const Currency vto = aImporte(f.value(QStringLiteral("IMPORTE")));
    // Collections are positive and payments negative. An issued due date of 100 with 40 paid gives
    // 60. For a received one TOTALPAGADO is added, so payments count when stored as negative: 100
    // with -40 gives -60. Both in one movement total 0.
    const Currency pendiente = rec ? -(vto + pagado) : vto - pagado;
    const Currency total = c.asCurrency(QStringLiteral("IMPORTE")) + pendiente;
    c.setValue(QStringLiteral("IMPORTE"), QVariant::fromValue(total));
    // When invoices cancel out exactly, the medium is set to 0. Otherwise the latest invoice that
    // names a medium decides, and one without it keeps the medium already set.
    if (total != Currency()) {
        const QVariant medio = f.value(QStringLiteral("FORMAPAGOMEDIOPAGO"));
        if (!vacio(medio)) c.setValue(QStringLiteral("MEDIOPAGO"), medio);
    } else {
        c.setValue(QStringLiteral("MEDIOPAGO"), 0);
    }
    cambioMedioPago();
    const QVariant bancoPropio = f.value(rec ? QStringLiteral("CODIGOBANCO") : QStringLiteral("BANCOCOBRO"));
    if (!vacio(bancoPropio)) c.setValue(QStringLiteral("BANCO"), bancoPropio);

    QDate candidato = aFecha(f.value(QStringLiteral("VTOTEORICO")));
    const QDate limite = aFecha(f.value(rec ? QStringLiteral("FECHALIMITEPAGO") : QStringLiteral("FECHALIMITECOBRO")));
    // Has to come after MEDIOPAGO is set, since the medium decides whether the limit date caps the
    // due date. With a theoretical date of 20 March and a limit of 15 March, the flag at 1 gives
    // 15 March; otherwise it stays 20 March. With no theoretical date, the limit itself is used.
    const QVariant limitar = dm_->MedioPago(c.value(QStringLiteral("MEDIOPAGO"))).value(QStringLiteral("FECHALIMITEVENCIMIENTO"));
    if (limite.isValid() && !vacio(limitar) && limitar.toInt() == 1)
        candidato = !candidato.isValid() ? limite : std::min(limite, candidato);
    const QDate actual = aFecha(c.value(QStringLiteral("VENCIMIENTO")));
    // The movement keeps the latest of the candidates: 15 March followed by 10 March stays at 15,
    // and a later 25 March moves it to 25.
    if (candidato.isValid() && (!actual.isValid() || actual < candidato)) c.setValue(QStringLiteral("VENCIMIENTO"), candidato);

    // The editor lives for this call alone and creates the line with the signed pending amount.
    // FACTURASCONTRAPARTE is passed just for received invoices.
    TFrmCobVencimiento editor(this, *dm_);
    editor.Nuevo(rec ? QStringLiteral("REC") : QStringLiteral("FAC"), f.value(rec ? QStringLiteral("FACRECANO") : QStringLiteral("FACANO")).toInt(),
                 f.value(rec ? QStringLiteral("FACRECSERIE") : QStringLiteral("FACSERIE")).toString(),
                 f.value(rec ? QStringLiteral("FACRECNUMERO") : QStringLiteral("FACNUMERO")).toInt(),
                 f.value(QStringLiteral("CODIGOVENCIMIENTO")).toInt(), pendiente,
                 rec ? f.value(QStringLiteral("FACTURASCONTRAPARTE")).toString() : QString(), aFecha(f.value(QStringLiteral("FECHASERVICIO"))));
    return clave;
}

// True means saved and released. False has two meanings: with MostrarVentana the movement is now
// on screen for the user to finish, and without it the save failed and the window is still there,
// unreleased.
bool TFrmCobCobro::TerminaCobroFactura(bool MostrarVentana)
{
    vencimientos->setUpdatesEnabled(true);
    if (MostrarVentana) {
        muestra();
        return false;
    }
    // The unseen path skips muestra, so the combos get their items and the editors their values
    // here. Without this, the editors would not match the record when save() runs.
    llenaBancosCliente();
    llenando_ = true;
    aseguraCombos();
    fields().load();
    llenando_ = false;
    if (!save()) return false;
    cierraMas();
    return true;
}

// ---------------------------------------------------------------- buttons

void TFrmCobCobro::saveRecord()
{
    // Reset on each attempt, so an earlier failure does not decide what happens to the window this
    // time.
    closeOnFailedSave = false;
    widgets::updateLookups(this);
    // With nothing in editing there is nothing to write, and returning normally counts as a
    // successful save.
    if (!dm_->Editando()) return;
    bool guardado = false;
    try {
        guardado = dm_->GuardarCobro(observFactura->toPlainText(), false);
    } catch (const db::Error&) {
        // Database errors and refusals are caught ahead of the general handler so that they reach
        // the caller unchanged, without the message shown below for other failures.
        throw;
    } catch (const db::Refused&) {
        throw;
    } catch (const EAbort&) {
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error guardando el cobro:\r\n") + TextoExcepcion(e), true);
    }
    if (!guardado) {
        // A save that cancelled the movement closes the window; otherwise the user corrects it.
        closeOnFailedSave = !dm_->Editando();
        // By now the user has been told or the save was aborted quietly, so the refusal carries no
        // text and just tells the caller that nothing was saved.
        throw db::Refused();
    }
}

void TFrmCobCobro::cancelRecord()
{
    if (dm_->Editando() || dm_->Modificado()) dm_->CancelaCobro();
}

void TFrmCobCobro::reject()
{
    // Text still sitting in the editors has to reach the record first, or Modificado would miss it
    // and the window would close without asking.
    fields().store();
    if (dm_->Modificado() && !MensajePregunta(unsavedQuestion, 2, true)) return;
    cancelRecord();
    // The question and the cancelling are already done here, so the call goes straight to QDialog,
    // past EditWindow.
    QDialog::reject();
}

void TFrmCobCobro::Asentar()
{
    if (!MensajePregunta(QStringLiteral("¿Está seguro de que desea contabilizar este movimiento de tesorería?"), 2, true)) return;
    // Stores first so that the posting works with what is on screen. Afterwards the editors are
    // loaded again and the controls re-evaluated, because a new entry number changes what may be
    // edited.
    fields().store();
    dm_->AsentarTesoreria();
    llenando_ = true;
    aseguraCombos();
    fields().load();
    llenando_ = false;
    muestraAsientos();
    HabilitaControles();
}

void TFrmCobCobro::CartaPago()
{
    // One letter window at a time: an open one is brought to the front and no second one is
    // created.
    if (QWidget* w = widgets::openWindow(QStringLiteral("FrmCobCartaPago"))) {
        widgets::bringToFront(w);
        return;
    }
    // The letter editor works on the same module, so pending text must be in the record before it
    // opens.
    fields().store();
    auto* w = new TFrmCobCartaPago(this, *dm_);
    w->Modificar();
}

void TFrmCobCobro::NuevoVencimiento()
{
    // One due item editor at a time; ModificarVencimiento and EliminarVencimiento check the same
    // name, so a line cannot be deleted while it is being edited.
    if (QWidget* w = widgets::openWindow(QStringLiteral("FrmCobVencimiento"))) {
        widgets::bringToFront(w);
        return;
    }
    fields().store();
    auto* w = new TFrmCobVencimiento(this, *dm_);
    w->Nuevo();
}

void TFrmCobCobro::ModificarVencimiento()
{
    if (QWidget* w = widgets::openWindow(QStringLiteral("FrmCobVencimiento"))) {
        widgets::bringToFront(w);
        return;
    }
    fields().store();
    auto* w = new TFrmCobVencimiento(this, *dm_);
    // On false the editor has nothing to edit, so it is deleted at once.
    if (!w->Modificar()) delete w;
}

void TFrmCobCobro::EliminarVencimiento()
{
    if (QWidget* w = widgets::openWindow(QStringLiteral("FrmCobVencimiento"))) {
        widgets::bringToFront(w);
        return;
    }
    // Deleting is over when the call returns, so the editor can live on the stack, unlike in the
    // two methods above.
    TFrmCobVencimiento editor(this, *dm_);
    editor.Eliminar();
}

void TFrmCobCobro::BuscaContraparte()
{
    db::RecordSet& c = dm_->Cobro();
    // The result is written to the record, which needs it to be in editing, and a locked
    // counterparty must not be changed through the search either.
    if (c.state() == db::RecordSet::State::Browse || !contraCodigo->isEnabled()) return;
    masterdata::TDMClientes modulo(*sesion_);
    masterdata::TfrmClienteBusqueda b(modulo, this);
    // A code of -1 means that the dialog was accepted without a client, which leaves the movement
    // as it is.
    if (!muestraBusqueda(b) || b.Codigo == -1) return;
    // Setting the field is enough: fieldChanged then updates the bank accounts and queues the
    // reload of the editors.
    c.setValue(QStringLiteral("CLICODIGO"), b.Codigo);
}

// ---------------------------------------------------------------- openers

TFrmCobCobro* VentanaCobroAbierta()
{
    return qobject_cast<TFrmCobCobro*>(widgets::openWindow(NombreVentanaCobro()));
}

// One movement window at a time. If one is open, it comes to the front and the result is null,
// with refrescar discarded, so callers must check the pointer. A new window deletes itself on
// closing.
TFrmCobCobro* AbreNuevoCobro(TContextoSesion& sesion, TFrmCobCobro::TCobroRefrescar refrescar)
{
    if (TFrmCobCobro* w = VentanaCobroAbierta()) {
        widgets::bringToFront(w);
        return nullptr;
    }
    auto* w = new TFrmCobCobro(sesion);
    w->OnRefrescar = std::move(refrescar);
    w->Nuevo();
    return w;
}

// Null has two causes here: another movement is already open, or the code could not be opened. In
// the second case the window has not been shown, so it is deleted directly.
TFrmCobCobro* AbreCobro(TContextoSesion& sesion, int codigo, TFrmCobCobro::TCobroRefrescar refrescar, db::Transaction* transaccion, int remesa)
{
    if (TFrmCobCobro* w = VentanaCobroAbierta()) {
        widgets::bringToFront(w);
        return nullptr;
    }
    auto* w = new TFrmCobCobro(sesion);
    w->OnRefrescar = std::move(refrescar);
    if (!w->Modificar(codigo, transaccion, remesa)) {
        delete w;
        return nullptr;
    }
    return w;
}

} // namespace treasury
