/*
 * Holds the customer's windows: the list, the customer window with its tabs, and the dialogs for
 * contacts, bank accounts and addresses. The list passes its TDMClientes to the customer window,
 * and that one passes it to the dialogs, so they all work on the same record sets; a customer
 * window opened without a module makes its own. NuevoCliente, ModificaCliente and ConsultaCliente
 * prepare the record first and then show the window. On saving, the documents are confirmed, then
 * the module saves the customer, then the tariffs are confirmed, and the module's Guardado signal
 * refreshes the list. InstalaVentanasClientes should run before a customer window is built,
 * because the loading company buttons are enabled in its constructor.
 */
#include "masterdata/ui/VentanasClientes.h"

#include "widgets/IbanEntry.h"
#include "masterdata/ui/AyudasFichas.h"
#include "masterdata/ui/VentanasEmpCargaDescarga.h"
#include "masterdata/ui/VentanasTarifasCliente.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QScrollArea>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "output/ImpresionModelo.h"
#include "output/ui/FrameDocumentos.h"
#include "widgets/DBComboBoxEx.h"
#include "widgets/FieldBinder.h"
#include "widgets/LookupBinding.h"
#include "widgets/GridView.h"
#include "widgets/RecordSetModel.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/WindowRegistry.h"
#include "core/Enganches.h"
#include "widgets/DateBox.h"

namespace masterdata {

namespace {

// One shared slot for the whole program, created on first use, so installing it does not depend on
// the order in which static objects are built. It is empty until InstalaPaginaTarifasCliente fills
// it, and the customer window then makes its own tariffs tab.
PaginaTarifasCliente& paginaTarifas()
{
    static PaginaTarifasCliente p;
    return p;
}

// Same kind of shared slot for the three actions on loading companies. The customer window reads
// it when it is built, to enable its buttons, and again on each click.
AccionesEmpresasCarga& accionesCarga()
{
    static AccionesEmpresasCarga a;
    return a;
}

// A contact's or a bank account's row the database refused.
bool errorGuardandoCambios(const db::Error& e)
{
    // Shows the message and reports the error as dealt with. The return value is always true, so
    // handleSaveError in the contact and bank windows passes no database error on.
    MensajeError(QStringLiteral("Ha ocurrido un error guardando los cambios:\r\n") + TextoErrorBaseDatos(e), true);
    return true;
}

// These names identify the windows in the registry as well as being object names. kFicha is also
// given to the list's base class and to the documents tab, so a change here has to reach all of
// them together, which the constants ensure.
const QString kFicha = QStringLiteral("frmCliente");
const QString kLista = QStringLiteral("frmClientePrincipal");
const QString kRiesgo = QStringLiteral("frmClienteRiesgo");

} // namespace


namespace {

using namespace fichas;

} // namespace

using namespace fichas;

void InstalaPaginaTarifasCliente(PaginaTarifasCliente pagina) { paginaTarifas() = std::move(pagina); }
void InstalaAccionesEmpresasCarga(AccionesEmpresasCarga acciones)
{
    // The mark is set before the move, because after it the three functions in acciones can no
    // longer be relied on to be filled. It is true only when all three actions are present.
    enganches::Marca(QStringLiteral("masterdata::InstalaAccionesEmpresasCarga"), bool(acciones.nueva) && bool(acciones.modifica) && bool(acciones.busca));
    accionesCarga() = std::move(acciones);
}

// ---- contact ----

TfrmClienteContacto::TfrmClienteContacto(TDMClientes& modulo, QWidget* parent) : TfrmClienteContacto(modulo.Contactos(), parent) {}

// Needs just a record set with the contact fields, so contacts outside TDMClientes can use the
// window too; the other constructor passes the customer's contacts to this one.
TfrmClienteContacto::TfrmClienteContacto(db::RecordSet& contactos, QWidget* parent) : widgets::EditWindow(parent)
{
    setObjectName(QStringLiteral("frmClienteContacto"));
    setWindowTitle(QStringLiteral("Contacto"));
    setRecords(&contactos);
    addText(QStringLiteral("Tratamiento:"), QStringLiteral("TRATAMIENTO"), 150);
    nombre = addText(QStringLiteral("Nombre:"), QStringLiteral("NOMBRE"), 250);
    // "Apellidos:": the two surnames side by side.
    auto* apellidos = new QHBoxLayout;
    // addText gives each editor a row of its own, so the two surnames are built and bound by hand
    // to share one row in equal widths.
    for (const QString& campo : {QStringLiteral("APELLIDO1"), QStringLiteral("APELLIDO2")}) {
        auto* e = new QLineEdit(this);
        e->setMaxLength(250);
        e->setObjectName(campo);
        apellidos->addWidget(e, 1);
        fields().bind(e, campo);
    }
    form()->addRow(QStringLiteral("Apellidos:"), apellidos);
    addText(QStringLiteral("Departamento:"), QStringLiteral("DEPARTAMENTO"), 250);
    addText(QStringLiteral("Cargo:"), QStringLiteral("CARGO"), 250);
    auto* poder = new QComboBox(this);
    poder->addItems({QString(), QStringLiteral("Total"), QStringLiteral("Alto"), QStringLiteral("Medio"), QStringLiteral("Bajo"),
                     QStringLiteral("Nulo")});
    form()->addRow(QStringLiteral("Poder decisión:"), poder);
    fields().bind(poder, QStringLiteral("PODERDECISION"));
    addText(QStringLiteral("Teléfono:"), QStringLiteral("TELEFONO"), 35);
    addText(QStringLiteral("Fax:"), QStringLiteral("FAX"), 35);
    addText(QStringLiteral("Móvil:"), QStringLiteral("MOVIL"), 35);
    email = addText(QStringLiteral("E-mail:"), QStringLiteral("EMAIL"), 250);
    auto* notas = new QPlainTextEdit(this);
    form()->addRow(QStringLiteral("Observaciones:"), notas);
    fields().bind(notas, QStringLiteral("OBSERVACIONES"));
}

void TfrmClienteContacto::saveRecord()
{
    // The refusal is always thrown on, so the save still fails; catching it serves only to place
    // the cursor. With a name present the refusal has another cause and the focus stays where it
    // is.
    try {
        widgets::EditWindow::saveRecord();
    } catch (const db::Refused&) {
        // A contact without a name: the cursor goes to the name.
        if (nombre->text().trimmed().isEmpty()) nombre->setFocus();
        throw;
    }
}

bool TfrmClienteContacto::handleSaveError(const db::Error& e) { return errorGuardandoCambios(e); }

// ---- bank account ----

TfrmClienteBancos::TfrmClienteBancos(TDMClientes& modulo, QWidget* parent) : TfrmClienteBancos(modulo.Bancos(), modulo.IbanBancos(), parent)
{
    // Added after the delegated constructor has built the window, so the mandate group ends up
    // below the form. The other constructor leaves it out, and a record set without the MANDATO...
    // fields can therefore use the window.
    anadeMandato();
}

// The mandate the customer signed for direct debits: a debit without it never reaches a file.
void TfrmClienteBancos::anadeMandato()
{
    auto* g = new QGroupBox(QStringLiteral("Mandato de adeudo SEPA"), this);
    g->setObjectName(QStringLiteral("gbMandato"));
    auto* f = new QFormLayout(g);
    mandatoReferencia = new QLineEdit(g);
    mandatoReferencia->setObjectName(QStringLiteral("edtMandatoReferencia"));
    mandatoReferencia->setMaxLength(35);
    f->addRow(QStringLiteral("Referencia:"), mandatoReferencia);
    fields().bind(mandatoReferencia, QStringLiteral("MANDATOREFERENCIA"));
    mandatoFirma = new widgets::DateBox(g);
    mandatoFirma->setObjectName(QStringLiteral("dtpMandatoFirma"));
    mandatoFirma->setCalendarPopup(true);
    mandatoFirma->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    f->addRow(QStringLiteral("Fecha de firma:"), mandatoFirma);
    fields().bind(mandatoFirma, QStringLiteral("MANDATOFECHAFIRMA"));
    mandatoSecuencia = new QComboBox(g);
    mandatoSecuencia->setObjectName(QStringLiteral("cbMandatoSecuencia"));
    // The caption is for the user and the item data holds the bare SEPA sequence code, FRST for a
    // first debit and RCUR for a recurring one.
    mandatoSecuencia->addItem(QStringLiteral("Primer adeudo (FRST)"), QStringLiteral("FRST"));
    mandatoSecuencia->addItem(QStringLiteral("Recurrente (RCUR)"), QStringLiteral("RCUR"));
    f->addRow(QStringLiteral("Secuencia:"), mandatoSecuencia);
    fields().bind(mandatoSecuencia, QStringLiteral("MANDATOSECUENCIA"));
    fields().clearOnDelete(mandatoSecuencia);
    body()->addWidget(g);
}

// Both references are kept as pointers and used by the handlers below long after construction, so
// the record set and the synchroniser must outlive the window.
TfrmClienteBancos::TfrmClienteBancos(db::RecordSet& bancos, SincronizaIban& iban, QWidget* parent)
    : widgets::EditWindow(parent), bancos_(&bancos), iban_(&iban)
{
    setObjectName(QStringLiteral("frmClienteBancos"));
    setWindowTitle(QStringLiteral("Banco"));
    setRecords(&bancos);
    addText(QStringLiteral("Entidad:"), QStringLiteral("ENTIDAD"), 250);
    addText(QStringLiteral("Tipo de vía:"), QStringLiteral("TIPOVIA"), 100);
    addText(QStringLiteral("Dirección:"), QStringLiteral("DIRECCION"), 250);
    addText(QStringLiteral("Nº:"), QStringLiteral("NUMERO"));
    addText(QStringLiteral("Localidad:"), QStringLiteral("LOCALIDAD"), 250);
    addText(QStringLiteral("Cód. postal:"), QStringLiteral("CODPOSTAL"), 10);
    addText(QStringLiteral("Provincia:"), QStringLiteral("PROVINCIA"), 250);
    addText(QStringLiteral("País:"), QStringLiteral("PAIS"), 250);
    auto* filaCcc = new QHBoxLayout;
    // The field names come from the synchroniser, so the window works with whatever names its
    // owner uses for the account. The handlers do not capture this reference; they ask iban_ again
    // when they run.
    const CamposCuenta& campos = iban.Campos();
    // The lengths are those of the Spanish account code: 4 + 4 + 2 + 10 = 20 digits. The order
    // here is also the order of the boxes in ccc.
    struct Parte { QString campo; int largo; const char* nombre; };
    const Parte partes[] = {{campos.entidad, 4, "Entidad"}, {campos.oficina, 4, "Oficina"}, {campos.dc, 2, "DC"},
                            {campos.numero, 10, "Número de cuenta"}};
    for (const Parte& p : partes) {
        auto* e = new QLineEdit(this);
        e->setMaxLength(p.largo);
        // The titles are narrow strings with an accent in "Número", so they must be read as UTF-8.
        e->setPlaceholderText(QString::fromUtf8(p.nombre));
        e->setToolTip(QString::fromUtf8(p.nombre));
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]*")), e));
        filaCcc->addWidget(e);
        fields().bind(e, p.campo);
        ccc << e;
    }
    form()->addRow(QStringLiteral("CCC:"), filaCcc);
    auto* entradaIban = new widgets::IbanEntry(this);
    entradaIban->bind(fields(), campos.grupos);
    // What was typed in the other boxes is kept.
    entradaIban->assignWhole = [this](const QString& t) {
        fields().store();
        (*iban_).AsignaIBAN(t);
        // Brings the account fields that AsignaIBAN has written in the record back into the boxes.
        // It has to follow the store two lines up, or the other boxes would lose unsaved typing.
        fields().load();
    };
    grupos = entradaIban->boxes();
    auto* filaIban = entradaIban->row();
    copiar = new QPushButton(QStringLiteral("Copiar"), this);
    filaIban->addWidget(copiar);
    connect(copiar, &QPushButton::clicked, this, [this] {
        // Copies the IBAN held in the record, under the field name the synchroniser gives, rather
        // than joining the text of the boxes.
        QApplication::clipboard()->setText((*bancos_).asString((*iban_).Campos().iban));
    });
    form()->addRow(QStringLiteral("IBAN:"), entradaIban);
    auto* bic = addText(QStringLiteral("BIC/SWIFT:"), QStringLiteral("BICSWIFT"), 11);
    // Letters and digits only, up to the 11 characters of the longest BIC. Small letters are
    // accepted because the next line turns them into capitals.
    bic->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[A-Za-z0-9]*")), bic));
    // setText does not emit textEdited, so rewriting the text inside the handler does not call it
    // again.
    connect(bic, &QLineEdit::textEdited, bic, [bic](const QString& t) { bic->setText(t.toUpper()); });
    addText(QStringLiteral("Observaciones:"), QStringLiteral("OBSERVACIONES"), 250);
    // The other side of the account is recomputed by the module: show it at once, keeping what
    // was typed in the other boxes meanwhile.
    connect(&bancos, &db::RecordSet::fieldChanged, this, [this] {
        // Storing the boxes can itself change fields and raise fieldChanged again. The flag cuts
        // that off; without it the handler would enter itself in the middle of its own store.
        if (recargando_) return;
        recargando_ = true;
        // Store comes before load: typed text reaches the record first, and the load then brings
        // back the recomputed side of the account together with it.
        fields().store();
        fields().load();
        recargando_ = false;
    });
}

void TfrmClienteBancos::saveRecord()
{
    // The check looks at the record's IBAN, so an IBAN still being typed counts only once it has
    // been stored. Spaces alone count as empty. The refusal is thrown before the base class saves,
    // and the row is not posted.
    if (IbanObligatorio && (*bancos_).asString((*iban_).Campos().iban).trimmed().isEmpty())
        throw db::Refused(QStringLiteral("Debe indicar el IBAN obligatoriamente."));
    widgets::EditWindow::saveRecord();
}

bool TfrmClienteBancos::handleSaveError(const db::Error& e) { return errorGuardandoCambios(e); }

// ---- address ----

TfrmClienteDireccion::TfrmClienteDireccion(TDMClientes& modulo, QWidget* parent) : widgets::EditWindow(parent), modulo_(&modulo)
{
    setObjectName(QStringLiteral("frmClienteDireccion"));
    setWindowTitle(QStringLiteral("Dirección"));
    // The window edits the row on which the module's addresses stand, so the caller has to place
    // or append that row before opening it.
    setRecords(&modulo.Direcciones());
    addText(QStringLiteral("Descripción:"), QStringLiteral("DESCRIPCION"), 250);
    addText(QStringLiteral("Tipo de vía:"), QStringLiteral("TIPOVIA"), 10);
    addText(QStringLiteral("Dirección:"), QStringLiteral("DIRECCION"), 250);
    addText(QStringLiteral("Número:"), QStringLiteral("NUMERO"));
    addText(QStringLiteral("Puerta:"), QStringLiteral("PUERTA"));
    addText(QStringLiteral("Escalera:"), QStringLiteral("ESCALERA"), 10);
    addText(QStringLiteral("Localidad:"), QStringLiteral("LOCALIDAD"), 250);
    addText(QStringLiteral("C.P.:"), QStringLiteral("CODPOSTAL"), 10);
    addText(QStringLiteral("Provincia:"), QStringLiteral("PROVINCIA"), 250);
    addText(QStringLiteral("País:"), QStringLiteral("PAIS"), 250);
    // Both lists offer the customer's own contacts, as they are when the window is built, and
    // store the contact number.
    for (const auto& [etiqueta, campo] : {std::pair{"Contacto principal:", "IDCONTACTOPRINCIPAL"},
                                          std::pair{"Contacto facturación:", "IDCONTACTOFACTURACION"}}) {
        auto* c = new QComboBox(this);
        llena(c, modulo.Contactos(), QStringLiteral("NUMCONTACTO"), QStringLiteral("NOMBRECOMPLETO"));
        form()->addRow(QString::fromUtf8(etiqueta), c);
        fields().bind(c, QString::fromLatin1(campo));
    }
    envioFacturas = new QCheckBox(QStringLiteral("Dirección de envío de facturas"), this);
    body()->addWidget(envioFacturas);
    // The tick is not a field of the address. The customer's record holds the code of the one
    // address that receives invoices, and the box shows whether that is this address.
    const QVariant actual = modulo.Cliente().value(QStringLiteral("DIRECCIONENVIOFACTURA"));
    // The null test is needed because toInt() turns both a missing choice and a missing code into
    // 0, which would match each other. A row still being inserted is never the chosen one, so its
    // box starts empty.
    envioFacturas->setChecked(!modulo.Cliente().isNull(QStringLiteral("DIRECCIONENVIOFACTURA"))
                              && actual.toInt() == modulo.Direcciones().value(QStringLiteral("CODIGO")).toInt()
                              && modulo.Direcciones().state() != db::RecordSet::State::Insert);
    unsavedQuestion = QStringLiteral("¿Esta seguro de querer cancelar?");
}

void TfrmClienteDireccion::saveRecord()
{
    db::RecordSet& d = modulo_->Direcciones();
    try {
        // The address is posted first, because its code is read afterwards to be written in the
        // customer.
        d.post();
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error guardando la dirección:\r\n") + TextoErrorBaseDatos(e), true);
        // The database's message has been shown already, so the refusal goes out without text. The
        // customer's record has not been touched at this point.
        throw db::Refused();
    }
    db::RecordSet& c = modulo_->Cliente();
    const int codigo = d.value(QStringLiteral("CODIGO")).toInt();
    // Compares the tick with what the customer holds now and writes only on a difference. With
    // address 3 chosen: ticking it in address 5 writes 5, unticking it in address 3 writes null,
    // and saving address 5 unticked leaves the 3 alone.
    const bool era = !c.isNull(QStringLiteral("DIRECCIONENVIOFACTURA")) && c.value(QStringLiteral("DIRECCIONENVIOFACTURA")).toInt() == codigo;
    if (envioFacturas->isChecked() != era) {
        // A customer being inserted or edited is already open for changes; only a record at rest
        // has to be put into editing before the value is set.
        if (c.state() == db::RecordSet::State::Browse) c.edit();
        c.setValue(QStringLiteral("DIRECCIONENVIOFACTURA"), envioFacturas->isChecked() ? QVariant(codigo) : QVariant());
    }
}

// ---- customer ----

TfrmCliente::TfrmCliente(TContextoSesion& sesion, TDMClientes* modulo, QWidget* parent)
    : fichas::FichaTercero(sesion, parent), propio_(modulo ? nullptr : std::make_unique<TDMClientes>(sesion)),
      modulo_(modulo ? modulo : propio_.get())
{
    // The base class received the session already. modulo_ is the caller's module or, without one,
    // the module owned by propio_; since it reads propio_, that member must be declared before it
    // in the class.
    setObjectName(kFicha);
    setWindowTitle(QStringLiteral("Cliente"));
    // The window frees itself on closing, so whoever opens it must not use the pointer after that.
    setAttribute(Qt::WA_DeleteOnClose);
    db::RecordSet& c = modulo_->Cliente();
    setRecords(&c);
    db::Connection& cx = sesion.Conexion();
    // The lookup lists are opened before the tabs are built, because the combos made further down
    // take their rows from them. The country code is trimmed so that padding in the column does
    // not become part of the key.
    abreConsulta(paises_, cx, QStringLiteral("SELECT TRIM(CODIGO) AS CODIGO, NOMBRE FROM PAISES ORDER BY NOMBRE"));
    abreConsulta(formasPago_, cx, QStringLiteral("SELECT CODIGO, NOMBRE FROM FORMAPAGO WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"),
                 {{QStringLiteral("EMPRESA"), sesion.EmpresaCodigo()}});
    abreConsulta(grupos_, cx, QStringLiteral("SELECT CODIGO, NOMBRE FROM CLIENTESGRUPOS WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"),
                 {{QStringLiteral("EMPRESA"), sesion.EmpresaCodigo()}});
    abreConsulta(cuentas_, cx, QStringLiteral("SELECT CODIGO, ENTIDAD FROM CUENTASBANCOSEMPRESA WHERE EMPRESA = :EMPRESA ORDER BY CODIGO"),
                 {{QStringLiteral("EMPRESA"), sesion.EmpresaCodigo()}});
    abreConsulta(tiposImpuesto_, cx, QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOIMPUESTO WHERE ACTIVADO = 1 ORDER BY NOMBRE"));

    // Header strip.
    codigo = addText(QStringLiteral("Código:"), QStringLiteral("CODIGO"));
    auto* alta = fecha(this);
    alta->setEnabled(false);
    form()->addRow(QStringLiteral("Fecha alta:"), alta);
    fields().bind(alta, QStringLiteral("FECHAINS"));
    // Under security: the owning user and the user the customer is shared with.
    if (sesion.ModoSeguridad != TModoSeguridad::msAbierto) {
        propietario = new QLabel(this);
        propietario->setObjectName(QStringLiteral("lblPropietario"));
        form()->addRow(QStringLiteral("Propietario:"), propietario);
        usuarioCompartido = fichas::Formulario(fields(), this).usuarioCompartido(usuarios_, cx);
        form()->addRow(QStringLiteral("Compartido con:"), usuarioCompartido);
    }

    creaPaginas();

    const fichas::Formulario form(fields(), this);
    // Makes a titled box with a form layout inside and returns both: the box goes into the grid of
    // the tab, the layout receives the rows.
    auto grupo = [](const QString& titulo, QWidget* padre) {
        auto* g = new QGroupBox(titulo, padre);
        auto* f = new QFormLayout(g);
        return std::pair{g, f};
    };

    // 1. "Datos del cliente"
    auto* datos = new QWidget;
    auto* rejillaDatos = new QGridLayout(datos);
    auto [gGeneral, fGeneral] = grupo(QStringLiteral("General"), datos);
    nombre = form.texto(fGeneral, QStringLiteral("Nombre:"), QStringLiteral("NOMBRE"), 250);
    form.texto(fGeneral, QStringLiteral("Referencia:"), QStringLiteral("REFERENCIA"), 50);
    form.texto(fGeneral, QStringLiteral("Código PCS:"), QStringLiteral("PCSCODE"), 4);
    form.texto(fGeneral, QStringLiteral("Razón social:"), QStringLiteral("RAZONSOCIAL"), 250);
    nif = form.texto(fGeneral, QStringLiteral("NIF:"), QStringLiteral("NIF"), 35);
    nif->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9A-Za-z]*")), nif));
    // The capitals are written back with setText, which does not emit textEdited, so the handler
    // is not called again.
    connect(nif, &QLineEdit::textEdited, nif, [this](const QString& t) { nif->setText(t.toUpper()); });
    form.texto(fGeneral, QStringLiteral("Tipo de vía:"), QStringLiteral("TIPOVIA"), 10);
    form.texto(fGeneral, QStringLiteral("Dirección:"), QStringLiteral("DIRECCION"), 250);
    form.texto(fGeneral, QStringLiteral("Número:"), QStringLiteral("NUMERO"));
    form.texto(fGeneral, QStringLiteral("Puerta:"), QStringLiteral("PUERTA"));
    form.texto(fGeneral, QStringLiteral("Escalera:"), QStringLiteral("ESCALERA"), 1);
    form.texto(fGeneral, QStringLiteral("C.P.:"), QStringLiteral("CODPOSTAL"), 10);
    form.texto(fGeneral, QStringLiteral("Localidad:"), QStringLiteral("LOCALIDAD"), 250);
    form.texto(fGeneral, QStringLiteral("Provincia:"), QStringLiteral("PROVINCIA"), 250);
    pais = form.lista(fGeneral, QStringLiteral("País:"), QStringLiteral("PAISCODIGO"), paises_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    form.lista(fGeneral, QStringLiteral("Grupo:"), QStringLiteral("CLIENTEGRUPO"), grupos_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    form.texto(fGeneral, QStringLiteral("Teléfono:"), QStringLiteral("TELEFONO"), 35);
    form.texto(fGeneral, QStringLiteral("Teléfono 2:"), QStringLiteral("TELEFONO2"), 35);
    form.texto(fGeneral, QStringLiteral("Móvil:"), QStringLiteral("MOVIL"), 35);
    form.texto(fGeneral, QStringLiteral("Fax:"), QStringLiteral("FAX"), 35);
    form.texto(fGeneral, QStringLiteral("Email:"), QStringLiteral("EMAIL"), 250);
    // The general box takes three rows of the left column; billing, contacts and payment fill the
    // same three rows on the right. Risk and certificates share row 3, and the notes span both
    // columns in row 4.
    rejillaDatos->addWidget(gGeneral, 0, 0, 3, 1);

    auto [gFact, fFact] = grupo(QStringLiteral("Facturación"), datos);
    form.dinero(fFact, QStringLiteral("% Incremento:"), QStringLiteral("TIPOINCREMENTO"));
    form.numero(fFact, QStringLiteral("% Rec. equivalencia:"), QStringLiteral("TIPORE"));
    claseIva = form.claseIva(fFact);
    fields().clearOnDelete(claseIva);
    form.numero(fFact, QStringLiteral("% Descuento:"), QStringLiteral("DESCUENTO"));
    form.texto(fFact, QStringLiteral("Serie factura:"), QStringLiteral("SERIEFACTURA"), 2);
    tipoImpuesto = form.lista(fFact, QStringLiteral("Tipo impuesto:"), QStringLiteral("TIPOIMPUESTO"), tiposImpuesto_, QStringLiteral("CODIGO"),
                              QStringLiteral("NOMBRE"));
    tipoImpuesto->setObjectName(QStringLiteral("cbTipoImpuesto"));
    tipoIva = form.numero(fFact, QStringLiteral("% IVA:"), QStringLiteral("TIPOIVA"));
    form.dinero(fFact, QStringLiteral("% Rappel:"), QStringLiteral("DESCUENTORAPPEL"));
    rejillaDatos->addWidget(gFact, 0, 1);

    auto [gContactos, fContactos] = grupo(QStringLiteral("Contactos"), datos);
    // The order of the three rows matters: contactoPrincipal is taken just below as the first
    // list. The callbacks let the form create a contact, write its number in the customer's field
    // and refresh the details shown beside the lists.
    nuevoContacto = form.contactos(
        fContactos,
        {{QStringLiteral("Principal:"), QStringLiteral("CONTACTOPRINCIPAL")},
         {QStringLiteral("Facturación:"), QStringLiteral("CONTACTOFACTURACION")},
         {QStringLiteral("Pagos:"), QStringLiteral("CONTACTOPAGOS")}},
        listasContactos_, detallesContacto_, [this] { return NuevoContacto(); },
        [this](const QString& campo, int n) { modulo_->Cliente().setValue(campo, n); }, [this] { muestraDetalles(); });
    contactoPrincipal = listasContactos_.first();
    rejillaDatos->addWidget(gContactos, 1, 1);

    auto [gPago, fPago] = grupo(QStringLiteral("Pago"), datos);
    form.lista(fPago, QStringLiteral("Forma de pago:"), QStringLiteral("CODFORMAPAGO"), formasPago_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    form.lista(fPago, QStringLiteral("Cuenta propia:"), QStringLiteral("CUENTABANCO"), cuentas_, QStringLiteral("CODIGO"), QStringLiteral("ENTIDAD"));
    {
        auto* fila = new QHBoxLayout;
        bancoPreferido_ = new QComboBox(this);
        auto* boton = new QPushButton(QStringLiteral("+"), this);
        boton->setObjectName(QStringLiteral("btnNuevoBanco"));
        boton->setFixedWidth(28);
        fila->addWidget(bancoPreferido_, 1);
        fila->addWidget(boton);
        fPago->addRow(QStringLiteral("Banco preferido:"), fila);
        fields().bind(bancoPreferido_, QStringLiteral("BANCOPREFERIDO"));
        bancoPreferido_->setObjectName(QStringLiteral("cbBancoPreferido"));
        // The chosen account's IBAN and SWIFT, read-only.
        auto* cuenta = new QHBoxLayout;
        ibanPreferido = cajaLectura(this, QStringLiteral("edtIbanPreferido"));
        swiftPreferido = cajaLectura(this, QStringLiteral("edtSwiftPreferido"));
        cuenta->addWidget(new QLabel(QStringLiteral("IBAN:"), this));
        cuenta->addWidget(ibanPreferido, 3);
        cuenta->addWidget(new QLabel(QStringLiteral("SWIFT:"), this));
        cuenta->addWidget(swiftPreferido, 1);
        fPago->addRow(QString(), cuenta);
        // The read-only IBAN and SWIFT follow the chosen account, also when the choice is made by
        // loading the record and not by the user.
        connect(bancoPreferido_, &QComboBox::currentIndexChanged, this, [this] { muestraDetalles(); });
        connect(boton, &QPushButton::clicked, this, [this] {
            db::RecordSet& b = modulo_->Bancos();
            // The row is appended before the dialog is built, because the dialog edits the record
            // set's current row. The dialog lives on the stack and blocks until it is closed, so b
            // still stands for the same accounts afterwards.
            b.append();
            TfrmClienteBancos d(*modulo_, this);
            d.start();
            if (d.exec() == QDialog::Accepted) {
                // The list is refilled before the new account is chosen, so that the combo already
                // has an entry for its number. After a cancelled dialog neither step runs and the
                // earlier preferred account stays.
                rellenaListas();
                modulo_->Cliente().setValue(QStringLiteral("BANCOPREFERIDO"), b.value(QStringLiteral("NUMBANCO")));
            }
        });
    }
    auto* dias = new QHBoxLayout;
    // Three separate fields for the payment days, each limited to two characters.
    for (const char* campo : {"DIAPAGO1", "DIAPAGO2", "DIAPAGO3"}) {
        auto* e = new QLineEdit(this);
        e->setMaxLength(2);
        dias->addWidget(e);
        fields().bind(e, QString::fromLatin1(campo));
    }
    fPago->addRow(QStringLiteral("Días de pago:"), dias);
    auto* recalcula = new QHBoxLayout;
    form.casilla(recalcula, QStringLiteral("Recalcular vtos. según envío de documentación"), QStringLiteral("VTOSENVIODOC"));
    fPago->addRow(recalcula);
    rejillaDatos->addWidget(gPago, 2, 1);

    auto [gRiesgo, fRiesgo] = grupo(QStringLiteral("Riesgo"), datos);
    form.dinero(fRiesgo, QStringLiteral("Riesgo concedido:"), QStringLiteral("RIESGOCONCEDIDO"), QStringLiteral("#,##0.00"));
    auto* venta = new QComboBox(this);
    venta->addItem(QString());
    const QStringList ventas = {QStringLiteral("Contado"), QStringLiteral("Particulares"), QStringLiteral("Clasificación \"nada\""),
                                QStringLiteral("Organísmos públicos"), QStringLiteral("Otros conceptos")};
    // The item data counts from 1 because the blank entry comes first and has none: "Contado"
    // carries 1, "Particulares" 2 and "Otros conceptos" 5. The order of the texts therefore
    // decides the stored codes, and a new kind has to go at the end.
    for (int i = 0; i < ventas.size(); ++i) venta->addItem(ventas[i], i + 1);
    fRiesgo->addRow(QStringLiteral("Tipo de venta:"), venta);
    fields().bind(venta, QStringLiteral("TIPOVENTA"));
    fields().clearOnDelete(venta);
    auto* asegurable = new QHBoxLayout;
    form.casilla(asegurable, QStringLiteral("Facturación asegurable"), QStringLiteral("FACTURACIONASEGURABLE"));
    form.casilla(asegurable, QStringLiteral("Vigilar riesgo"), QStringLiteral("VIGILARRIESGO"));
    fRiesgo->addRow(asegurable);
    form.dia(fRiesgo, QStringLiteral("Fecha contrato:"), QStringLiteral("FECHACONTRATO"));
    form.dia(fRiesgo, QStringLiteral("Validez seguro:"), QStringLiteral("FECHACADUCIDADRIESGO"));
    form.dinero(fRiesgo, QStringLiteral("Riesgo asegurado:"), QStringLiteral("RIESGOASEGURADO"), QStringLiteral("#,##0.00"));
    riesgo = new QPushButton(QStringLiteral("Riesgo"), this);
    fRiesgo->addRow(riesgo);
    connect(riesgo, &QPushButton::clicked, this, [this] { MuestraRiesgo(); });
    rejillaDatos->addWidget(gRiesgo, 3, 0);

    auto [gCert, fCert] = grupo(QStringLiteral("Certificados"), datos);
    form.texto(fCert, QStringLiteral("Nº certificado:"), QStringLiteral("NUMEROCERTIFICADO"), 50);
    form.dia(fCert, QStringLiteral("Recibido:"), QStringLiteral("FECHAENVIOCERTIFICADO"));
    form.dia(fCert, QStringLiteral("Caducidad:"), QStringLiteral("FECHACADUCIDADCERTIFICADO"));
    form.texto(fCert, QStringLiteral("Nº certificado S.S.:"), QStringLiteral("NUMEROCERTIFICADOSS"), 50);
    form.dia(fCert, QStringLiteral("Recibido S.S.:"), QStringLiteral("FECHAENVIOCERTIFICADOSS"));
    form.dia(fCert, QStringLiteral("Caducidad S.S.:"), QStringLiteral("FECHACADUCIDADCERTIFICADOSS"));
    rejillaDatos->addWidget(gCert, 3, 1);

    auto [gNotas, fNotas] = grupo(QStringLiteral("Observaciones"), datos);
    for (const auto& [etiqueta, campo] : {std::pair{"Generales:", "OBSERVACIONES"}, std::pair{"Administración:", "OBSERVACIONESADMIN"}}) {
        auto* e = new QPlainTextEdit(this);
        e->setMaximumHeight(60);
        fNotas->addRow(QString::fromUtf8(etiqueta), e);
        fields().bind(e, QString::fromLatin1(campo));
    }
    rejillaDatos->addWidget(gNotas, 4, 0, 1, 2);
    auto* scroll = new QScrollArea;
    // The scroll area takes ownership of the page. Resizable lets the page grow with the window
    // and show scroll bars only when it does not fit.
    scroll->setWidget(datos);
    scroll->setWidgetResizable(true);
    paginas_->addTab(scroll, QStringLiteral("Datos del cliente"));

    // 2. "Datos ampliados"
    auto* ampliados = new QWidget;
    new QVBoxLayout(ampliados);
    // Each grid is given the field that identifies its rows. The grids must exist before the
    // sections below, which receive them with their buttons.
    direcciones_ = rejilla(modulo_->Direcciones(), {QStringLiteral("CODIGO")}, this);
    contactos_ = rejilla(modulo_->Contactos(), {QStringLiteral("NUMCONTACTO")}, this);
    bancos_ = rejilla(modulo_->Bancos(), {QStringLiteral("NUMBANCO")}, this);
    // Their layouts are kept per user by these names.
    direcciones_->setObjectName(QStringLiteral("cxGridDirecciones"));
    contactos_->setObjectName(QStringLiteral("cxGridContactos"));
    bancos_->setObjectName(QStringLiteral("cxGridBancos"));
    // The buttons are named "<list><button>".
    const QString nombres = QStringLiteral("%2%1");
    // Opens the address dialog on a new row or on the current one. The buttons' functions capture
    // this lambda by value, because they run long after the constructor and its local variables
    // are gone.
    auto direccion = [this](bool nueva) {
        dialogoHijo([this] { return new TfrmClienteDireccion(*modulo_, this); }, modulo_->Direcciones(), nueva, direcciones_);
    };
    seccionHijos(
        ampliados, QStringLiteral("Direcciones"), direcciones_, [direccion] { direccion(true); }, [direccion] { direccion(false); },
        [this] {
            // Without a current row there is nothing to delete and no question is asked. The check
            // also comes first because remove() acts on the row the record set stands on.
            if (!filaActual(direcciones_, modulo_->Direcciones())) return;
            if (MensajePregunta(QStringLiteral("¿Está seguro de que desea eliminar esta dirección?"), 2, true)) modulo_->Direcciones().remove();
            fields().load();
        },
        nombres);
    seccionHijos(
        ampliados, QStringLiteral("Contactos"), contactos_, [this] { NuevoContacto(); },
        [this] { dialogoHijo([this] { return new TfrmClienteContacto(*modulo_, this); }, modulo_->Contactos(), false, contactos_); },
        [this] { EliminaContacto(); }, nombres);
    // One lambda serves both "new" and "modify"; the flag decides whether a row is added before
    // the dialog opens. Deleting an account uses the common question and removal, while contacts
    // have EliminaContacto, which refills the lists that offer them.
    auto banco = [this](bool nuevo) {
        dialogoHijo([this] { return new TfrmClienteBancos(*modulo_, this); }, modulo_->Bancos(), nuevo, bancos_);
    };
    seccionHijos(
        ampliados, QStringLiteral("Bancos"), bancos_, [banco] { banco(true); }, [banco] { banco(false); },
        [this] { borraHijo(bancos_, modulo_->Bancos(), QStringLiteral("¿Está seguro de que desea eliminar esta cuenta bancaria?")); }, nombres);
    paginas_->addTab(ampliados, QStringLiteral("Datos ampliados"));

    // 3. "Avisos"
    auto* avisos = new QWidget;
    auto* lAvisos = new QVBoxLayout(avisos);
    cajasAvisos(fields(), &c, avisos, lAvisos, QStringLiteral("Texto:"), QStringLiteral("Nivel:"));
    auto* otros = new QGroupBox(QStringLiteral("Otros"), avisos);
    auto* lOtros = new QVBoxLayout(otros);
    avisoRiesgo = form.casilla(lOtros, QStringLiteral("Informar cuando se exceda el riesgo concedido"), QStringLiteral("AVISORIESGO"));
    avisoRiesgoBloquear = form.casilla(lOtros, QStringLiteral("Bloquear por riesgo concedido excedido o caducado"), QStringLiteral("AVISORIESGOBLOQUEAR"));
    avisoCertificado = form.casilla(lOtros, QStringLiteral("Informar si el certificado está caducado"), QStringLiteral("AVISOCERTIFICADO"));
    avisoCertificadoBloquear = form.casilla(lOtros, QStringLiteral("Bloquear por certificado caducado"), QStringLiteral("AVISOCERTIFICADOBLOQUEAR"));
    lAvisos->addWidget(otros);
    lAvisos->addStretch();
    paginas_->addTab(avisos, QStringLiteral("Avisos"));
    for (QCheckBox* b : {avisoRiesgoBloquear, avisoCertificadoBloquear})
        connect(b, &QCheckBox::toggled, this, [this] {
            // The record must hold the new tick before actualizaBloqueos reads it, hence the store
            // first. The load then shows whatever else the record has changed as a consequence.
            fields().store();
            fields().load();
            actualizaBloqueos();
        });

    // 4. "Documentos"
    configura({kFicha, &TRutasDocumentos::RutaDocumentosClientes, QStringLiteral("clientes"),
               [this]() -> db::RecordSet& { return modulo_->Cliente(); }, [this] { return modulo_->Empresa(); },
               [this]() -> db::Transaction& { return modulo_->Transaccion(); }, [this] { return modulo_->HayCambios(); }},
              new TframeDocumentos(sesion, this), kLista);
    paginas_->addTab(documentos_, QStringLiteral("Documentos"));

    // 5. "Tarifas": an installed tab, else the customer's tariffs once the customer is known.
    QWidget* tarifas = paginaTarifas() ? paginaTarifas()(sesion, *modulo_, this) : nullptr;
    // Taken when no page is installed and also when the installed function returns null. The tab
    // starts with the customer's own tariff fields only; antesDeCargar adds the tariffs below
    // them, since they need the customer's code, which is not known yet here.
    if (!tarifas) {
        paginaTarifas_ = new QWidget;
        auto* capa = new QVBoxLayout(paginaTarifas_);
        capa->setContentsMargins(0, 0, 0, 0);
        // Fields of the customer saved with it.
        auto* datosTarifa = new QWidget(paginaTarifas_);
        auto* h = new QHBoxLayout(datosTarifa);
        h->setContentsMargins(4, 4, 4, 0);
        auto* fTipo = new QFormLayout;
        tipoTarifa = new QComboBox(this);
        tipoTarifa->setObjectName(QStringLiteral("cbTipoTarifa"));
        tipoTarifa->addItem(QString());
        // Caption and item data are the same text, so the word itself is the value offered for
        // TIPOTARIFA and a change of wording would no longer match the values already stored.
        for (const char* t : {"Bultos", "Concepto", "Kilometraje", "Metros", "Peso", "Trayecto"})
            tipoTarifa->addItem(QString::fromLatin1(t), QString::fromLatin1(t));
        form.combo(fTipo, QStringLiteral("Tipo de tarifa:"), QStringLiteral("TIPOTARIFA"), tipoTarifa);
        auto* fSeguro = new QFormLayout;
        form.dinero(fSeguro, QStringLiteral("% Seguro:"), QStringLiteral("SEGUROPORCENTAJE"))->setObjectName(QStringLiteral("edtSeguroPorcentaje"));
        form.dinero(fSeguro, QStringLiteral("Seguro mínimo:"), QStringLiteral("SEGUROMINIMO"))->setObjectName(QStringLiteral("edtSeguroMinimo"));
        auto* fFactor = new QFormLayout;
        form.dinero(fFactor, QStringLiteral("Factor peso/volumen:"), QStringLiteral("FACTORPESOVOLUMEN"))
            ->setObjectName(QStringLiteral("edtFactorPesoVolumen"));
        h->addLayout(fTipo);
        h->addLayout(fSeguro);
        h->addLayout(fFactor);
        h->addStretch();
        capa->addWidget(datosTarifa);
    }
    paginas_->addTab(tarifas ? tarifas : paginaTarifas_, QStringLiteral("Tarifas"));

    // 6. "Empresas de carga/descarga"
    auto* carga = new QWidget;
    auto* lCarga = new QHBoxLayout(carga);
    empresasCarga_ = rejilla(modulo_->EmpresasCarga(), {QStringLiteral("IDEMPRESADECARGA")}, this);
    lCarga->addWidget(empresasCarga_, 1);
    auto* vCarga = new QVBoxLayout;
    // The three buttons are enabled according to the actions installed at this moment. Installing
    // an action later does not enable the button of a window already open.
    const AccionesEmpresasCarga& acciones = accionesCarga();
    auto* nueva = new QPushButton(QStringLiteral("Nueva"), carga);
    nueva->setEnabled(static_cast<bool>(acciones.nueva));
    connect(nueva, &QPushButton::clicked, this, [this] {
        // The result is passed straight to EnlazaEmpresaCarga, which ignores a code of 0 or less,
        // so a cancelled window links nothing.
        if (accionesCarga().nueva) EnlazaEmpresaCarga(accionesCarga().nueva(*sesion_, *modulo_, this));
    });
    auto* modifica = new QPushButton(QStringLiteral("Modificar"), carga);
    modifica->setEnabled(static_cast<bool>(acciones.modifica));
    // Shared by the button and by a double click on the grid. The double click arrives even when
    // the button is disabled, so the action is tested again here.
    auto modificaEmpresa = [this] {
        if (!accionesCarga().modifica || !filaActual(empresasCarga_, modulo_->EmpresasCarga())) return;
        accionesCarga().modifica(*sesion_, *modulo_, modulo_->EmpresasCarga().value(QStringLiteral("IDEMPRESADECARGA")).toInt(), this);
    };
    connect(modifica, &QPushButton::clicked, this, modificaEmpresa);
    connect(empresasCarga_, &QAbstractItemView::doubleClicked, this, modificaEmpresa);
    auto* enlazar = new QPushButton(QStringLiteral("Enlazar"), carga);
    enlazar->setEnabled(static_cast<bool>(acciones.busca));
    connect(enlazar, &QPushButton::clicked, this, [this] {
        if (accionesCarga().busca) EnlazaEmpresaCarga(accionesCarga().busca(*sesion_, this));
    });
    // Needs none of the installed actions and so is always enabled. It removes the row that links
    // the company to this customer.
    auto* desenlazar = new QPushButton(QStringLiteral("Desenlazar"), carga);
    connect(desenlazar, &QPushButton::clicked, this, [this] {
        if (!filaActual(empresasCarga_, modulo_->EmpresasCarga())) return;
        if (MensajePregunta(QStringLiteral("¿Está seguro de querer desenlazar la empresa de carga de este cliente?"), 2, true))
            modulo_->EmpresasCarga().remove();
    });
    for (QPushButton* b : {nueva, modifica, enlazar, desenlazar}) vCarga->addWidget(b);
    vCarga->addStretch();
    lCarga->addLayout(vCarga);
    paginas_->addTab(carga, QStringLiteral("Empresas de carga/descarga"));

    // Leaving the first page of a customer still being inserted stores it.
    connect(paginas_, &QTabWidget::currentChanged, this, [this](int pagina) {
        // Page 0 is the customer's data. The other tabs keep rows that belong to the customer, so
        // a new customer is stored before they are used; for an existing one the call does
        // nothing.
        if (pagina != 0) guardaSiNuevo();
    });
    // Any field change of the customer reviews the notices, which also covers changes made by the
    // module and not by the boxes.
    connect(&c, &db::RecordSet::fieldChanged, this, [this] { actualizaBloqueos(); });
    connect(modulo_, &TDMClientes::CambiaClave, this, &TfrmCliente::claveCambiada);
    resize(980, 720);
}

// The layouts are saved here because the grids are child widgets: they still exist while this
// destructor runs and are deleted later by the base class.
TfrmCliente::~TfrmCliente() { layouts_.save(); }

// Stores a customer still being inserted and goes on editing the same record. If the boxes cannot
// be stored or the module refuses the save, it returns with the record still in insert state, and
// the next change of tab tries again.
void TfrmCliente::guardaSiNuevo()
{
    db::RecordSet& c = modulo_->Cliente();
    if (c.state() != db::RecordSet::State::Insert) return;
    if (!fields().store()) return;
    if (modulo_->GuardarCliente()) {
        // Saving leaves the insert state, so the record is put back into editing and the window
        // started anew, which lets it show what the save has filled in. From here on the state
        // check above ends the method at once.
        c.edit();
        start();
    }
}

// Refills everything that depends on the child rows: first the combos, then the grid columns, and
// last the read-only details, which look up the chosen entries. Whoever adds or removes contacts
// or accounts calls it, as otherwise the combos would go on offering the old rows.
void TfrmCliente::rellenaListas()
{
    // The combos show the record's choice again as their items arrive (the binder does it).
    for (QComboBox* combo : listasContactos_) llena(combo, modulo_->Contactos(), QStringLiteral("NUMCONTACTO"), QStringLiteral("NOMBRECOMPLETO"));
    llena(bancoPreferido_, modulo_->Bancos(), QStringLiteral("NUMBANCO"), QStringLiteral("ENTIDAD"));
    contactos_->showColumns({{QStringLiteral("NUMCONTACTO"), QStringLiteral("Nº")}, {QStringLiteral("NOMBRECOMPLETO"), QStringLiteral("Nombre")},
                             {QStringLiteral("TELEFONO"), QStringLiteral("Teléfono")}, {QStringLiteral("MOVIL"), QStringLiteral("Móvil")},
                             {QStringLiteral("EMAIL"), QStringLiteral("E-mail")}, {QStringLiteral("DEPARTAMENTO"), QStringLiteral("Departamento")}});
    bancos_->showColumns({{QStringLiteral("NUMBANCO"), QStringLiteral("Nº")}, {QStringLiteral("ENTIDAD"), QStringLiteral("Entidad")},
                          {QStringLiteral("IBAN"), QStringLiteral("IBAN")}, {QStringLiteral("BICSWIFT"), QStringLiteral("BIC/SWIFT")}});
    direcciones_->showColumns({{QStringLiteral("CODIGO"), QStringLiteral("Código")}, {QStringLiteral("DESCRIPCION"), QStringLiteral("Descripción")},
                               {QStringLiteral("DIRECCION"), QStringLiteral("Dirección")}, {QStringLiteral("LOCALIDAD"), QStringLiteral("Localidad")},
                               {QStringLiteral("CODPOSTAL"), QStringLiteral("C.P.")}});
    empresasCarga_->showColumns({{QStringLiteral("IDEMPRESADECARGA"), QStringLiteral("Código")}, {QStringLiteral("NIF"), QStringLiteral("NIF")},
                                 {QStringLiteral("NOMBRE"), QStringLiteral("Nombre")}, {QStringLiteral("RAZONSOCIAL"), QStringLiteral("Razón social")},
                                 {QStringLiteral("EMAIL"), QStringLiteral("E-mail")}, {QStringLiteral("CONTACTO"), QStringLiteral("Contacto")}});
    actualizaBloqueos();
    muestraDetalles();
}

// Shows the data of the chosen contacts and of the preferred account. The choice is read from the
// combos and the data from the record sets, so the combos have to be filled before this runs.
void TfrmCliente::muestraDetalles()
{
    for (const DetalleContacto& d : detallesContacto_) muestraDetalleContacto(d, modulo_->Contactos(), QStringLiteral("NUMCONTACTO"));
    muestraElegido(bancoPreferido_, modulo_->Bancos(), QStringLiteral("NUMBANCO"),
                   {{ibanPreferido, QStringLiteral("IBAN")}, {swiftPreferido, QStringLiteral("BICSWIFT")}});
}

void TfrmCliente::MuestraRiesgo()
{
    // A window in the work area opens the risk there, brought to the front when it is open.
    if (QWidget* abierta = modal_ ? nullptr : widgets::openWindow(kRiesgo)) {
        widgets::bringToFront(abierta);
        return;
    }
    // In modal mode no open risk window is looked for; a new one is always made. The last argument
    // tells Consultar whether it goes to the work area, which is the opposite of modal_.
    auto* w = new TFrmClienteRiesgo(*sesion_);
    w->Consultar(modulo_->Cliente().value(QStringLiteral("CODIGO")).toInt(), !modal_);
}

// A notice box is disabled while its blocking option is on: with AVISORIESGOBLOQUEAR at 1 the risk
// notice cannot be changed, and with 0 or null, which toInt() gives as 0, it can. The values come
// from the record, so a tick must be stored before calling this.
void TfrmCliente::actualizaBloqueos()
{
    db::RecordSet& c = modulo_->Cliente();
    // fieldChanged or a refill can arrive while no customer is open, and then there is nothing to
    // read.
    if (!c.isOpen()) return;
    avisoRiesgo->setEnabled(c.value(QStringLiteral("AVISORIESGOBLOQUEAR")).toInt() != 1);
    avisoCertificado->setEnabled(c.value(QStringLiteral("AVISOCERTIFICADOBLOQUEAR")).toInt() != 1);
}

void TfrmCliente::antesDeCargar()
{
    // The tariffs are made by a function, not beforehand, so that the code and the tariff type are
    // read from the customer present when it runs. paginaTarifas_ is the page built in the
    // constructor, and it is also the parent of the new widget.
    montaTarifas(paginaTarifas_, [this] {
        const db::RecordSet& c = modulo_->Cliente();
        return CreaPaginaTarifasCliente(*sesion_, c.value(QStringLiteral("CODIGO")).toInt(), c.value(QStringLiteral("TIPOTARIFA")).toString(),
                                        paginaTarifas_);
    });
    if (propietario) propietario->setText(NombreUsuario(sesion_->Conexion(), modulo_->Cliente().value(QStringLiteral("USUARIO"))));
}

void TfrmCliente::trasIniciar()
{
    // The saved layouts are applied once per window. A later start, such as the one after
    // guardaSiNuevo, must not undo the columns the user has arranged meanwhile.
    if (!layouts_.restored()) layouts_.restore({direcciones_, contactos_, bancos_});
}

// The risk button is disabled because a customer not yet stored has no risk to look up. modal_ is
// set before the window is shown, since MuestraRiesgo depends on it.
bool TfrmCliente::NuevoCliente(bool modal)
{
    modulo_->NuevoCliente();
    riesgo->setEnabled(false);
    modal_ = modal;
    return muestra(true, modal);
}

bool TfrmCliente::ModificaCliente(int codigo, bool modal)
{
    // When the module cannot open the customer, the window is never shown and false goes back to
    // the caller.
    if (!modulo_->ModificaCliente(codigo)) return false;
    modal_ = modal;
    return muestra(true, modal);
}

void TfrmCliente::ConsultaCliente(int codigo)
{
    if (!modulo_->ConsultaCliente(codigo)) return;
    // Makes the window read-only before it is shown, leaving the risk button as the exception. The
    // company's setting on creating contacts is passed on as well.
    SoloConsulta(this, aceptar, cancelar, {riesgo}, modulo_->Cliente(), sesion_->Empresa().EmpresaClientesCrearContactos);
    modal_ = false;
    muestra();
}

int TfrmCliente::NuevoContacto()
{
    // A contact window that is already open keeps its row, so no second one is started. The 0
    // stands for "no contact created"; otherwise the new contact's number comes back.
    if (widgets::openWindow(QStringLiteral("frmClienteContacto"))) return 0;
    return nuevoHijo([this] { return new TfrmClienteContacto(*modulo_, this); }, modulo_->Contactos(), QStringLiteral("NUMCONTACTO"));
}

void TfrmCliente::EliminaContacto()
{
    if (!filaActual(contactos_, modulo_->Contactos())) return;
    if (!MensajePregunta(QStringLiteral("¿Esta seguro de eliminar este contacto?"), 2, true)) return;
    modulo_->Contactos().remove();
    // The contact may be offered or chosen in the lists of the first tab, so they are rebuilt
    // without it.
    rellenaListas();
}

void TfrmCliente::EnlazaEmpresaCarga(int codigo)
{
    // A cancelled search or window arrives here as 0 and links nothing.
    if (codigo <= 0) return;
    db::RecordSet& l = modulo_->EmpresasCarga();
    // Keeps a company from being linked twice. Linking 12 when 12 is already in the list just
    // moves to its row; otherwise a row is appended with the code and posted at once.
    if (l.locate({{QStringLiteral("IDEMPRESADECARGA"), codigo}})) return;
    l.append();
    l.setValue(QStringLiteral("IDEMPRESADECARGA"), codigo);
    l.post();
}

void TfrmCliente::saveRecord()
{
    // The documents are confirmed before the customer is saved and the tariffs after it. A refused
    // save throws in between, so the tariffs are then left unconfirmed.
    confirmaDocumentos();
    if (!modulo_->GuardarCliente()) throw db::Refused();
    // Read after the save, when a new customer has its final code, for the caller that opened the
    // window to collect.
    ResCodigo = modulo_->Cliente().value(QStringLiteral("CODIGO")).toInt();
    // Tariff lines deleted on the page go with the customer's save.
    confirmaTarifas();
}

void TfrmCliente::cancelRecord()
{
    // The module drops the customer's changes first; the pending tariff changes are then discarded
    // as well, the counterpart of confirmaTarifas in saveRecord.
    modulo_->Cancelar();
    descartaTarifas();
}

// ---- list ----

TfrmClientePrincipal::TfrmClientePrincipal(TContextoSesion& sesion, QWidget* parent)
    : ListaFichas(sesion, kFicha, std::make_unique<TDMClientes>(sesion), parent)
{
    setObjectName(kLista);
    setWindowTitle(QStringLiteral("Clientes"));
    // Read on demand, a batch of rows as the grid scrolls.
    modulo_->Lista().setFetchBatch(200);
    // Opened after the batch size has been set, so that it already applies to the first read, and
    // before the grid receives the records.
    modulo_->AbreLista();
    setRecords(&modulo_->Lista(), {QStringLiteral("CODIGO")});
    // Several customers can be selected because "Copiar" works on all the chosen codes.
    grid()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    const QList<QPair<const char*, const char*>> etiquetas = {
        {"CODIGO", "Código"}, {"NOMBRE", "Nombre"}, {"RAZONSOCIAL", "Razón social"}, {"NIF", "NIF"}, {"LOCALIDAD", "Localidad"},
        {"PROVINCIA", "Provincia"}, {"TELEFONO", "Teléfono"}, {"EMAIL", "Email"}, {"NOMBREPAIS", "País"}, {"NOMBREFORMAPAGO", "Forma de pago"},
        {"NOMBREGRUPO", "Grupo"}};
    for (const auto& [campo, etiqueta] : etiquetas) modulo_->Lista().setLabel(QString::fromLatin1(campo), QString::fromUtf8(etiqueta));
    // The rest of the columns are there for the user's layout, hidden at first.
    QStringList visibles;
    for (const auto& e : etiquetas) visibles << QString::fromLatin1(e.first);
    // Country, payment method and group get a caption but start hidden: of the 11 labelled columns
    // 8 remain, the same 8 that receive a width below.
    visibles.removeAll(QStringLiteral("NOMBREPAIS"));
    visibles.removeAll(QStringLiteral("NOMBREFORMAPAGO"));
    visibles.removeAll(QStringLiteral("NOMBREGRUPO"));
    ocultaSalvo(grid(), visibles);
    columnasLista(grid(), {{"CODIGO", 70}, {"NIF", 100}, {"NOMBRE", 220}, {"RAZONSOCIAL", 240},
                          {"LOCALIDAD", 150}, {"PROVINCIA", 110}, {"TELEFONO", 100}, {"EMAIL", 200}});

    copiar = toolBar()->addAction(QStringLiteral("Copiar"));
    buscar = toolBar()->addAction(QStringLiteral("Buscar"));
    riesgo = toolBar()->addAction(QStringLiteral("Riesgo"));
    connect(copiar, &QAction::triggered, this, [this] {
        const QList<int> codigos = codigosElegidos();
        if (codigos.isEmpty()) return;
        TfrmClientesOpcionCopia d(*modulo_, this);
        // The chosen codes must be set before Prepara(), which readies the dialog for them, and
        // both before it is shown.
        d.Clientes = codigos;
        d.Prepara();
        d.exec();
    });
    connect(buscar, &QAction::triggered, this, [this] {
        if (modulo_->Lista().isEmpty()) return;
        TfrmClienteBusqueda d(*modulo_, this);
        if (d.exec() == QDialog::Accepted) muestraBuscado(d.Codigo);
    });
    connect(riesgo, &QAction::triggered, this, [this] {
        // An empty key means no row is current. The code is taken from the list, so the risk can
        // be opened without opening the customer.
        const QVariantMap clave = currentKey();
        if (clave.isEmpty()) return;
        if (QWidget* w = widgets::openWindow(kRiesgo)) {
            widgets::bringToFront(w);
            return;
        }
        auto* w = new TFrmClienteRiesgo(*sesion_);
        w->Consultar(clave.value(QStringLiteral("CODIGO")).toInt(), true);
    });
    // "&Imprimir" opens the customers listing; the grid's preview is "&Rejilla".
    listado = addPrintout(QStringLiteral("&Imprimir"), [this] {
        // Starts the listing with the current customer's code; without a current row the missing
        // value becomes 0.
        TfrmClientesListado d(*sesion_, currentKey().value(QStringLiteral("CODIGO")).toInt(), this);
        d.exec();
    });
    connect(modulo_, &TDMClientes::Guardado, this, [this](int codigo) {
        // A saved customer's code places the list on that row after the refresh. A code of 0 or
        // less gives an empty key, and the list is refreshed without looking for a row.
        refresh(codigo > 0 ? QVariantMap{{QStringLiteral("CODIGO"), codigo}} : QVariantMap());
    });
    // Changes announced by the main data module also refresh the list. Without that module the
    // list works but does not hear of them.
    if (TDMPrincipal* dm = DMPrincipal()) connect(dm, &TDMPrincipal::CambioClientes, this, [this] { refresh(); });
    colorea();
}

// The two company settings switch each colour on or off separately.
void TfrmClientePrincipal::colorea()
{
    const TAjustesEmpresa& e = sesion_->Empresa();
    // Insurable customers green, blocked ones red (red wins).
    coloreaFilas(grid(), &modulo_->Lista(), e.EmpresaClientesVerFactAsegurada, e.EmpresaClientesVerBloqueados);
}

void TfrmClientePrincipal::createRecord()
{
    // The customer window uses the list's own module, with a single current customer, so a second
    // window would take the record away from the first. The open one is brought forward with a
    // notice and nothing new is started.
    if (TfrmCliente* w = Ficha()) {
        widgets::bringToFront(w);
        MensajeInformacion(QStringLiteral("Ya tenía abierta una ficha de cliente, que es la mostrada."), true);
        return;
    }
    auto* w = new TfrmCliente(*sesion_, modulo_);
    w->NuevoCliente(false);
}

void TfrmClientePrincipal::editRecord(const QVariantMap& key)
{
    // As with a new customer, an open window has priority: it is brought forward and the chosen
    // row is not opened.
    if (fichaAlFrente(Ficha())) return;
    abreEnFicha(key, [this] { return new TfrmCliente(*sesion_, modulo_); },
                [](TfrmCliente& w, int codigo) { return w.ModificaCliente(codigo, false); }, [this] { refresh(); });
}

void TfrmClientePrincipal::consultRecord(const QVariantMap& key)
{
    // Only when no customer window is open.
    if (Ficha()) return;
    auto* w = new TfrmCliente(*sesion_, modulo_);
    w->ConsultaCliente(key.value(QStringLiteral("CODIGO")).toInt());
    // When the customer could not be read the window was never shown, so it will never be closed
    // and WA_DeleteOnClose cannot free it. It is deleted here.
    if (!w->isVisible()) delete w;
}

void TfrmClientePrincipal::deleteRecord(const QVariantMap& key)
{
    // While a customer window is open nothing is deleted, because it works on the same module.
    if (Ficha() || key.isEmpty()) return;
    if (!MensajePregunta(QStringLiteral("¿Esta seguro de querer eliminar el cliente seleccionado?"), 2, true)) return;
    const int codigo = key.value(QStringLiteral("CODIGO")).toInt();
    // The check comes after the question, so the user may confirm and still be told that
    // transports or invoices refer to the customer. Only a count of 0 lets the deletion go ahead.
    if (modulo_->Movimientos(codigo) != 0) {
        MensajeAviso(QStringLiteral("No se puede eliminar este cliente porque está relacionado con algún transporte o factura."), true);
        return;
    }
    modulo_->EliminarCliente(codigo);
}

TfrmClientePrincipal* AbreClientes(TContextoSesion& sesion)
{
    // Builds the list only when none is open under this name.
    return abreLista<TfrmClientePrincipal>(kLista, [&] { return new TfrmClientePrincipal(sesion); });
}

void InstalaVentanasClientes()
{
    // The customer's "Empresas de carga/descarga" page works with the loading companies' windows,
    // writing a new or changed company in the customer's transaction.
    InstalaAccionesEmpresasCarga({
        [](TContextoSesion& s, TDMClientes& m, QWidget* padre) {
            // The window lives on the stack and works modally in the customer's transaction, so
            // the company and its link to the customer are kept or dropped together.
            TfrmEmpCargaDescarga w(s, &m.Transaccion(), padre);
            return w.Nuevo(true);
        },
        [](TContextoSesion& s, TDMClientes& m, int codigo, QWidget* padre) {
            TfrmEmpCargaDescarga w(s, &m.Transaccion(), padre);
            w.Modificar(codigo, true);
        },
        [](TContextoSesion& s, QWidget* padre) {
            TfrmEmpCargaDescargaBusqueda b(s, padre);
            // A cancelled search returns 0, the value that EnlazaEmpresaCarga ignores.
            return b.exec() == QDialog::Accepted ? b.CodEmpresa : 0;
        },
    });
    widgets::registerOpener(kLista, []() -> QWidget* {
        // The main data module is looked up on each opening, not on installation, so the opener
        // can be registered before that module exists.
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreClientes(dm->Contexto()) : nullptr;
    });
}

} // namespace masterdata
