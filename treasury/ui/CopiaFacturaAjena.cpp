/*
 * Asks how received invoices are to be copied and runs the copy. The caller fills
 * FacturasRecibidas and then calls CopiarFacturaAjena, which presets the controls from the
 * invoices; Aceptar turns the controls into options through Opciones and leaves the codes of the
 * new invoices in Copias. The counterpart list depends on both the company and the kind shown, so
 * RefrescarContrapartes runs whenever one of them changes.
 */
#include "treasury/ui/CopiaFacturaAjena.h"

#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "widgets/DateBox.h"
#include "widgets/VelEditComboButton.h"
#include "base/Reloj.h"

namespace treasury {

namespace {

// Reads the literal as UTF-8, which the accented texts and the & shortcuts below go through alike.
QString c(const char* s) { return QString::fromUtf8(s); }

} // namespace

TfrmFacturaAjenaOpcionesCopia::TfrmFacturaAjenaOpcionesCopia(TContextoSesion& sesion, QWidget* parent)
    : QDialog(parent), copias(new QSpinBox(this)), textoCopia(new QLabel(c("copia(s) de la factura seleccionada"), this)),
      empresa(new widgets::TVelEditComboButton(this)), fecha(new widgets::DateBox(reloj::hoy(), this)),
      copiarFecha(new QCheckBox(c("Copiar fecha original"), this)), tipoContraparte(new QComboBox(this)),
      contraparte(new widgets::TVelEditComboButton(this)), aceptar(new QPushButton(c("&Aceptar"), this)),
      cancelar(new QPushButton(c("&Cancelar"), this)), sesion_(sesion)
{
    setObjectName(c("frmFacturaAjenaOpcionesCopia"));
    setWindowTitle(c("Copia de facturas recibidas"));
    copias->setRange(1, 99);
    copias->setValue(1);
    fecha->setCalendarPopup(true);
    tipoContraparte->addItems({c("Acreedor"), c("Proveedor"), c("Transportista")});
    empresas_.setSelectSql(c("SELECT CODIGO, RAZONSOCIAL FROM EMPRESAS ORDER BY CODIGO"));
    empresas_.open(sesion.Conexion());
    empresa->SetLookup(&empresas_, c("CODIGO"), c("RAZONSOCIAL"));
    // Set before the first RefrescarContrapartes at the end, which reads the company from this
    // control.
    empresa->SetValue(QString::number(sesion.EmpresaCodigo()));
    auto* g = new QGridLayout;
    g->addWidget(new QLabel(c("Realizar:"), this), 0, 0);
    g->addWidget(copias, 0, 1);
    g->addWidget(textoCopia, 0, 2, 1, 2);
    g->addWidget(new QLabel(c("Empresa:"), this), 1, 0);
    g->addWidget(empresa, 1, 1, 1, 3);
    g->addWidget(new QLabel(c("Fecha factura:"), this), 2, 0);
    g->addWidget(fecha, 2, 1);
    g->addWidget(copiarFecha, 2, 2, 1, 2);
    g->addWidget(new QLabel(c("Contraparte:"), this), 3, 0);
    g->addWidget(tipoContraparte, 3, 1);
    g->addWidget(contraparte, 3, 2, 1, 2);
    g->setColumnStretch(3, 1);
    auto* aviso = new QLabel(c("Las facturas relacionadas con transportes, albaranes, etc.\n"
                               "serán copiadas sin los enlaces contenidos en la factura original"), this);
    auto* b = new QHBoxLayout;
    b->addStretch();
    b->addWidget(aceptar);
    b->addWidget(cancelar);
    auto* v = new QVBoxLayout(this);
    v->addLayout(g);
    v->addWidget(aviso);
    v->addLayout(b);
    // The date box has no effect while the original date is kept, so it is disabled for as long as
    // the box is ticked.
    connect(copiarFecha, &QCheckBox::toggled, this, [this](bool on) { fecha->setEnabled(!on); });
    connect(tipoContraparte, &QComboBox::currentIndexChanged, this, [this] { RefrescarContrapartes(); });
    connect(empresa, &widgets::TVelEditComboButton::Exited, this, [this] { RefrescarContrapartes(); });
    connect(aceptar, &QPushButton::clicked, this, [this] { Aceptar(); });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    RefrescarContrapartes();
}

TfrmFacturaAjenaOpcionesCopia::~TfrmFacturaAjenaOpcionesCopia() = default;

void TfrmFacturaAjenaOpcionesCopia::RefrescarContrapartes()
{
    // Text that is not an integer, an empty one included, counts as company 0, so the lists are
    // queried again and do not keep the rows of the previous company.
    bool ok = false;
    const int e = empresa->Value().trimmed().toInt(&ok);
    const int codigoEmpresa = ok ? e : 0;
    // Kept over the rebinding below and put back at the end, so a change of company or kind does
    // not by itself clear the code.
    const QString valor = contraparte->Value();
    // All three lists are reopened, whichever is shown. A null ESACREEDOR counts as 0, so such a
    // row is listed as Proveedor and not as Acreedor.
    for (auto [r, sql] : {std::pair{&acreedores_, "SELECT CODIGO, NOMBRE FROM PROVEEDORES WHERE EMPRESA = :E AND ESACREEDOR = 1 ORDER BY NOMBRE"},
                          std::pair{&proveedores_, "SELECT CODIGO, NOMBRE FROM PROVEEDORES WHERE EMPRESA = :E AND COALESCE(ESACREEDOR, 0) = 0 "
                                                   "ORDER BY NOMBRE"},
                          std::pair{&transportistas_, "SELECT CODIGO, NOMBRE FROM TRANSPORTISTAS WHERE EMPRESA = :E ORDER BY NOMBRE"}}) {
        r->close();
        r->setSelectSql(c(sql));
        r->setParam(c("E"), codigoEmpresa);
        r->open(sesion_.Conexion());
    }
    const QString t = tipoContraparte->currentText();
    // Whatever is neither "Acreedor" nor "Proveedor" gets the carriers, and that includes the
    // empty text of a combo with no item selected.
    contraparte->SetLookup(t == c("Acreedor") ? &acreedores_ : t == c("Proveedor") ? &proveedores_ : &transportistas_, c("CODIGO"),
                           c("NOMBRE"));
    contraparte->SetValue(valor);
}

void TfrmFacturaAjenaOpcionesCopia::CopiarFacturaAjena()
{
    empresa->SetValue(QString::number(sesion_.EmpresaCodigo()));
    textoCopia->setText(TextoCopiaFacturasAjenas(FacturasRecibidas));
    // A single invoice proposes its own counterpart. Several may differ in date and counterpart,
    // so the other branch ticks the original date and leaves the counterpart empty.
    if (FacturasRecibidas.size() == 1) {
        const TIdFacturaRecibida& id = FacturasRecibidas.first();
        db::Transaction t(sesion_.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, c("SELECT TIPOPROVEEDOR, ACREPROVCODIGO FROM FACTURASAJENAS WHERE EMPRESA = :E AND ANO = :A AND SERIE = :S "
                         "AND NUMERO = :N"));
        q.bind(c("E"), sesion_.EmpresaCodigo()).bind(c("A"), id.Ano).bind(c("S"), id.Serie).bind(c("N"), id.Numero);
        q.execute();
        if (q.next()) {
            // The stored kind is looked up by its text; one that is not among the three gives -1,
            // which leaves the combo without a selection.
            const int i = tipoContraparte->findText(q.field(0).asString());
            tipoContraparte->setCurrentIndex(i);
            // The combo signals only when its index changes, so the explicit call makes sure the
            // lists match the company and kind before the code is set.
            RefrescarContrapartes();
            contraparte->SetValue(q.field(1).isNull() ? QString() : QString::number(q.field(1).asInt()));
        }
        q.close();
        t.commit();
    } else {
        copiarFecha->setChecked(true);
        // Index 2 is "Transportista"; the empty code below makes Opciones return code 0 and no
        // kind, whatever the combo shows.
        tipoContraparte->setCurrentIndex(2);
        RefrescarContrapartes();
        contraparte->SetValue(QString());
    }
}

TOpcionesCopiaFacturaAjena TfrmFacturaAjenaOpcionesCopia::Opciones() const
{
    TOpcionesCopiaFacturaAjena o;
    o.copias = copias->value();
    bool ok = false;
    o.empresa = empresa->Value().trimmed().toInt(&ok);
    if (!ok) o.empresa = 0;
    o.copiarFechaOriginal = copiarFecha->isChecked();
    o.fecha = fecha->value();
    o.acreProvCodigo = contraparte->Value().trimmed().toInt(&ok);
    if (!ok) o.acreProvCodigo = 0;
    // The kind goes with a code or not at all: code 15 under "Proveedor" returns 15 and
    // "Proveedor", while an empty or non-numeric code returns 0 and an empty kind.
    o.tipoProveedor = o.acreProvCodigo != 0 ? tipoContraparte->currentText() : QString();
    return o;
}

void TfrmFacturaAjenaOpcionesCopia::Aceptar()
{
    // Opciones would turn an unreadable company into 0 without a word, so the text is checked here
    // first and the dialog stays open for a correction.
    bool ok = false;
    empresa->Value().trimmed().toInt(&ok);
    if (!ok) {
        MensajeError(c("'%1' no es un valor entero válido").arg(empresa->Value().trimmed()), true);
        return;
    }
    try {
        // Copias is assigned and the dialog accepted once the copy has returned. An EVelmora
        // thrown on the way skips both, so Copias keeps its earlier content.
        Copias = CopiaFacturasAjenas(sesion_, FacturasRecibidas, Opciones());
        accept();
    } catch (const EVelmora& e) {
        MensajeError(e.message(), true);
    }
}

} // namespace treasury
