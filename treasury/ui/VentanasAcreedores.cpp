/*
 * Builds the Qt windows that list, search, edit and copy creditors and suppliers. One flag, fixed
 * at construction, picks the mode: it selects the data module, the object names and the captions.
 * The list, edit and search windows open their module through their own modulos_ list and release
 * it with CierraDMs in their destructors, while the sub-account and copy dialogs borrow the
 * caller's module. The list creates an edit window, which loads a record through Nuevo or
 * Modificar and writes it through saveRecord. The module's Guardado signal then makes the list
 * query again and place itself on the saved record.
 */
#include "treasury/ui/VentanasAcreedores.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QCompleter>
#include <QDateEdit>
#include <QEvent>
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
#include <QTabWidget>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "db/Connection.h"
#include "db/Error.h"
#include "masterdata/ui/AyudasFichas.h"
#include "masterdata/ui/VentanasClientes.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "output/ui/FrameDocumentos.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "treasury/ui/VentanasAcreedoresListados.h"
#include "widgets/WindowRegistry.h"

namespace treasury {

using namespace masterdata::fichas;

namespace {

// The edit window takes this as its object name and the list hands the same string to its
// ListaFichas base, so both must keep getting it from here.
QString nombreFicha(bool esAcreedor) { return esAcreedor ? QStringLiteral("FrmAcreedor") : QStringLiteral("FrmProveedor"); }
// Besides naming the list window, this is the key under which the list is opened and registered,
// and it is passed to the documents setup of the edit window.
QString nombreLista(bool esAcreedor) { return esAcreedor ? QStringLiteral("FrmAcreedorPrincipal") : QStringLiteral("FrmProveedorPrincipal"); }

} // namespace

// ---- edit window ----

TFrmAcreedor::TFrmAcreedor(TContextoSesion& sesion, QWidget* parent) : TFrmAcreedor(sesion, true, parent) {}

// The mode has to travel as a constructor argument: the base builds all its pages in its
// constructor, when an override in this class could not be reached yet.
TFrmProveedor::TFrmProveedor(TContextoSesion& sesion, QWidget* parent) : TFrmAcreedor(sesion, false, parent) {}

// Leaves the window built but with no record requested; the caller must go on with Nuevo or
// Modificar.
TFrmAcreedor::TFrmAcreedor(TContextoSesion& sesion, bool esAcreedor, QWidget* parent)
    : masterdata::fichas::FichaTercero(sesion, parent), esAcreedor_(esAcreedor)
{
    setObjectName(nombreFicha(esAcreedor));
    setWindowTitle(esAcreedor ? QStringLiteral("Acreedor") : QStringLiteral("Proveedor"));
    // Closing the window destroys it, so it has to be created with new and its pointer must not be
    // used after a close.
    setAttribute(Qt::WA_DeleteOnClose);
    // Must come before construye, which dereferences modulo_ for the record sets behind its fields
    // and grids.
    modulo_ = AbreModuloAcreedores(modulos_, sesion, esAcreedor);
    construye();
    modulo_->RefrescaDatosContables();
}

void TFrmAcreedor::construye()
{
    setRecords(&modulo_->Acreedor());
    db::Connection& cx = sesion_->Conexion();
    // Payment methods and own bank accounts belong to the session's company and take this
    // parameter; countries, homologations and tax types are read without a company filter.
    const QVariantMap empresa{{QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo()}};
    // TRIM removes the blanks around the country code, so the values offered by the country combo
    // carry none.
    abreConsulta(paises_, cx, QStringLiteral("SELECT TRIM(CODIGO) AS CODIGO, NOMBRE FROM PAISES ORDER BY NOMBRE"));
    abreConsulta(formasPago_, cx, QStringLiteral("SELECT CODIGO, NOMBRE FROM FORMAPAGO WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"), empresa);
    abreConsulta(homologaciones_, cx, QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOSHOMOLOGACION ORDER BY NOMBRE"));
    abreConsulta(tiposImpuesto_, cx, QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOIMPUESTO ORDER BY CODIGO"));
    abreConsulta(bancosPropios_, cx, QStringLiteral("SELECT CODIGO, ENTIDAD FROM CUENTASBANCOSEMPRESA WHERE EMPRESA = :EMPRESA ORDER BY ENTIDAD"),
                 empresa);

    // Header: the code; a double click lets it be changed.
    codigo = addText(QStringLiteral("Código:"), QStringLiteral("CODIGO"));
    codigo->setObjectName(QStringLiteral("edCodigo"));
    // The code starts locked, and saveRecord locks it again after a successful save.
    codigo->setReadOnly(true);
    codigoEditable(codigo, false);
    creaPaginas();

    // Adds a labelled line edit bound to a field and named after it: NIF gives "edNIF". The widget
    // is returned for the callers that need to keep it or connect to it.
    auto texto = [this](QFormLayout* f, const QString& etiqueta, const QString& campo, int largo = 0) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("ed") + campo);
        // Zero keeps QLineEdit's own limit, as the percentage fields do.
        if (largo > 0) e->setMaxLength(largo);
        f->addRow(etiqueta, e);
        fields().bind(e, campo);
        return e;
    };
    // Combo counterpart of texto, named "cb" plus the field. It is filled before it is bound, so
    // its options already exist when a record is loaded into it.
    auto lista = [this](QFormLayout* f, const QString& etiqueta, const QString& campo, const db::RecordSet& r, const QString& valor,
                        const QString& textoCampo) {
        auto* c = new QComboBox(this);
        c->setObjectName(QStringLiteral("cb") + campo);
        llena(c, r, valor, textoCampo);
        f->addRow(etiqueta, c);
        fields().bind(c, campo);
        return c;
    };

    // "Acreedor" (the page keeps this caption in both modes).
    auto* datos = new QWidget;
    auto* rejillaDatos = new QGridLayout(datos);
    auto* gGeneral = new QGroupBox(datos);
    auto* fGeneral = new QFormLayout(gGeneral);
    const masterdata::fichas::Formulario form(fields(), this);
    nif = texto(fGeneral, QStringLiteral("NIF/CIF:"), QStringLiteral("NIF"), 35);
    nombre = texto(fGeneral, QStringLiteral("Nombre:"), QStringLiteral("NOMBRE"), 250);
    texto(fGeneral, QStringLiteral("Razón social:"), QStringLiteral("RAZONSOCIAL"), 250);
    lista(fGeneral, QStringLiteral("Homologación:"), QStringLiteral("HOMOLOGACION"), homologaciones_, QStringLiteral("CODIGO"),
          QStringLiteral("NOMBRE"));
    auto* fechaHomologacion = fecha(this);
    fGeneral->addRow(QStringLiteral("Fecha homol.:"), fechaHomologacion);
    fields().bind(fechaHomologacion, QStringLiteral("FECHAHOMOLOGACION"));
    texto(fGeneral, QStringLiteral("Vía:"), QStringLiteral("TIPOVIA"), 10);
    texto(fGeneral, QStringLiteral("Dirección:"), QStringLiteral("DIRECCION"), 250);
    form.enFila(fGeneral, QStringLiteral("Nº: / Pta.: / Esc.:"),
                {{QStringLiteral("NUMERO"), 0}, {QStringLiteral("PUERTA"), 0}, {QStringLiteral("ESCALERA"), 1}});
    texto(fGeneral, QStringLiteral("Código postal:"), QStringLiteral("CODPOSTAL"), 10);
    texto(fGeneral, QStringLiteral("Localidad:"), QStringLiteral("LOCALIDAD"), 250);
    texto(fGeneral, QStringLiteral("Provincia:"), QStringLiteral("PROVINCIA"), 250);
    pais = lista(fGeneral, QStringLiteral("País: "), QStringLiteral("PAISCODIGO"), paises_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    form.enFila(fGeneral, QStringLiteral("Teléfonos:"), {{QStringLiteral("TELEFONO"), 35}, {QStringLiteral("TELEFONO2"), 35}});
    texto(fGeneral, QStringLiteral("Fax:"), QStringLiteral("FAX"), 35);
    texto(fGeneral, QStringLiteral("E-mail:"), QStringLiteral("EMAIL"), 250);
    texto(fGeneral, QStringLiteral("Contacto:"), QStringLiteral("PERSONACONTACTO"), 250);
    // The general group spans rows 0 and 1 of the left column, beside the invoicing group in row 0
    // and the sub-accounts in row 1 of the right one. The notes take row 2 across both columns.
    rejillaDatos->addWidget(gGeneral, 0, 0, 2, 1);

    auto* gFact = new QGroupBox(datos);
    auto* fFact = new QFormLayout(gFact);
    texto(fFact, QStringLiteral("% Impuesto:"), QStringLiteral("TIPOIVA"));
    texto(fFact, QStringLiteral("% R.E.:"), QStringLiteral("TIPORE"));
    masterdata::fichas::Formulario(fields(), this).claseIva(fFact);
    texto(fFact, QStringLiteral("% IRPF:"), QStringLiteral("TIPOIRPF"));
    lista(fFact, QStringLiteral("Tipo de impuesto:"), QStringLiteral("TIPOIMPUESTO"), tiposImpuesto_, QStringLiteral("CODIGO"),
          QStringLiteral("NOMBRE"));
    auto* forma = lista(fFact, QStringLiteral("Forma de pago:"), QStringLiteral("FORMAPAGO"), formasPago_, QStringLiteral("CODIGO"),
                        QStringLiteral("NOMBRE"));
    // Filtered as the user types, matching anywhere in the name.
    forma->setEditable(true);
    // An editable combo would by default add unknown text as a new item on Enter, and that item
    // would have no payment method code behind it.
    forma->setInsertPolicy(QComboBox::NoInsert);
    // The completer exists only once the combo is editable, so setEditable has to come first. The
    // popup mode goes with MatchContains: inline completion can only extend the typed text, so it
    // could not show a match in the middle of a name.
    forma->completer()->setFilterMode(Qt::MatchContains);
    forma->completer()->setCompletionMode(QCompleter::PopupCompletion);
    auto* dias = new QHBoxLayout;
    for (const char* c : {"DIAPAGO1", "DIAPAGO2", "DIAPAGO3"}) {
        auto* e = new QLineEdit(this);
        e->setObjectName(QStringLiteral("ed") + QString::fromLatin1(c));
        // The validator tests the whole text, so an empty field, "5" and "31" pass while "311" and
        // "a" are refused. Being able to stay empty lets a record use fewer than three payment
        // days.
        e->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("[0-9]{0,2}")), e));
        dias->addWidget(e);
        fields().bind(e, QString::fromLatin1(c));
    }
    fFact->addRow(QStringLiteral("Días de pago:"), dias);
    texto(fFact, QStringLiteral("Subcuenta:"), QStringLiteral("SUBCUENTA"), 15);
    lista(fFact, QStringLiteral("Banco propio:"), QStringLiteral("BANCOPROPIO"), bancosPropios_, QStringLiteral("CODIGO"),
          QStringLiteral("ENTIDAD"));
    auto* repostajes = new QCheckBox(QStringLiteral("Repostajes"), this);
    fFact->addRow(QString(), repostajes);
    fields().bind(repostajes, QStringLiteral("ESGASOLINERA"), 1, 0);
    auto* concepto = texto(fFact, QStringLiteral("Concepto fact.:"), QStringLiteral("CONCEPTOFACTURAS"), 250);
    // textEdited fires for the user's typing but not for setText, so this handler does not call
    // itself. setText moves the cursor to the end, hence the saved position: typing "o" before the
    // L of "GASL" leaves the cursor at 4, and without the restore it would jump to 5, behind the
    // L.
    connect(concepto, &QLineEdit::textEdited, concepto, [concepto](const QString& t) {
        const int p = concepto->cursorPosition();
        concepto->setText(t.toUpper());
        concepto->setCursorPosition(p);
    });
    auto* filaBanco = new QHBoxLayout;
    banco = new QComboBox(this);
    banco->setObjectName(QStringLiteral("cbBANCOPREFERIDO"));
    // Sends the combo's events through eventFilter, which gives the Delete key its meaning there.
    banco->installEventFilter(this);
    nuevoBanco = new QPushButton(QStringLiteral("+"), this);
    nuevoBanco->setObjectName(QStringLiteral("btnNuevoBancoPreferido"));
    nuevoBanco->setFixedWidth(28);
    filaBanco->addWidget(banco, 1);
    filaBanco->addWidget(nuevoBanco);
    fFact->addRow(QStringLiteral("Banco:"), filaBanco);
    fields().bind(banco, QStringLiteral("BANCOPREFERIDO"));
    ibanPreferido = new QLabel(this);
    swiftPreferido = new QLabel(this);
    fFact->addRow(QStringLiteral("IBAN:"), ibanPreferido);
    fFact->addRow(QStringLiteral("SWIFT:"), swiftPreferido);
    // Looks up the chosen account's code among the record's bank rows to show its IBAN and SWIFT.
    // Both texts start empty, so a code that is not found clears the labels instead of leaving
    // those of the previous bank.
    connect(banco, &QComboBox::currentIndexChanged, this, [this] {
        const QVariant c = banco->currentData();
        QString iban, swift;
        db::RecordSet& b = modulo_->Bancos();
        // Invalid data, as when the combo has no current item, or a closed record set skips the
        // loop.
        for (int fila = 0; c.isValid() && b.isOpen() && fila < b.rowCount(); ++fila)
            if (b.valueAt(fila, b.fieldIndex(QStringLiteral("CODIGO"))).toInt() == c.toInt()) {
                iban = b.valueAt(fila, b.fieldIndex(QStringLiteral("IBAN"))).toString();
                swift = b.valueAt(fila, b.fieldIndex(QStringLiteral("BICSWIFT"))).toString();
            }
        ibanPreferido->setText(iban);
        swiftPreferido->setText(swift);
    });
    // NuevoBanco is evaluated as an argument, so the modal dialog has finished before
    // bancoPreferidoNuevo starts with its result: true only when a new account was accepted.
    connect(nuevoBanco, &QPushButton::clicked, this, [this] { bancoPreferidoNuevo(NuevoBanco(), modulo_->Acreedor(), modulo_->Bancos()); });
    rejillaDatos->addWidget(gFact, 0, 1);

    // Debit sub-accounts.
    grupoCuentas = new QGroupBox(QStringLiteral("Subcuentas deudoras:"), datos);
    grupoCuentas->setObjectName(QStringLiteral("gbCuentas"));
    auto* hCuentas = new QHBoxLayout(grupoCuentas);
    cuentas_ = rejilla(modulo_->Cuentas(), {QStringLiteral("CODIGO")}, this);
    cuentas_->setObjectName(QStringLiteral("cxGridCuentas"));
    hCuentas->addWidget(cuentas_, 1);
    auto* vCuentas = new QVBoxLayout;
    // Shared by the Nuevo and Modificar buttons and by the double click; the flag tells a new row
    // from the current one. dialogoHijo gets a function that creates the dialog, not a dialog
    // already made.
    auto cuenta = [this](bool nueva) {
        dialogoHijo([this] { return new TFrmAcreedorCuentaContable(*modulo_, this); }, modulo_->Cuentas(), nueva, cuentas_);
    };
    const QList<std::pair<QString, std::function<void()>>> accionesCuenta = {
        {QStringLiteral("Nuevo"), [cuenta] { cuenta(true); }},
        {QStringLiteral("Modificar"), [cuenta] { cuenta(false); }},
        {QStringLiteral("Eliminar"), [this] {
             // filaActual is asked first for the grid's row in the record set, because
             // EliminarCuenta takes no key. Without a row nothing is deleted, though the lists are
             // still refilled.
             if (filaActual(cuentas_, modulo_->Cuentas())) modulo_->EliminarCuenta();
             rellenaListas();
         }}};
    for (const auto& [titulo, accion] : accionesCuenta) {
        auto* b = new QPushButton(titulo, grupoCuentas);
        // connect copies the function, so the handler goes on working after the local list of
        // actions is gone.
        connect(b, &QPushButton::clicked, this, accion);
        vCuentas->addWidget(b);
    }
    vCuentas->addStretch();
    hCuentas->addLayout(vCuentas);
    connect(cuentas_, &QAbstractItemView::doubleClicked, this, [cuenta] { cuenta(false); });
    rejillaDatos->addWidget(grupoCuentas, 1, 1);
    // Suppliers show them only when the company proposes expense sub-accounts per supplier.
    if (!esAcreedor_ && sesion_->Empresa().EmpresaFacturaCtaGastoProv != 1) grupoCuentas->hide();
    auto* gNotas = new QFormLayout;
    auto* notas = new QPlainTextEdit(this);
    notas->setMaximumHeight(70);
    gNotas->addRow(QStringLiteral("Observaciones:"), notas);
    fields().bind(notas, QStringLiteral("OBSERVACIONES"));
    rejillaDatos->addLayout(gNotas, 2, 0, 1, 2);
    paginas_->addTab(datos, QStringLiteral("Acreedor"));

    // "Datos ampliados"
    auto* ampliados = new QWidget;
    // Giving the widget to the constructor installs the layout and passes its ownership, so no
    // pointer is kept. It is set before the sections because seccionHijos receives only the
    // widget.
    new QVBoxLayout(ampliados);
    contactos_ = rejilla(modulo_->Contactos(), {QStringLiteral("CODIGO")}, this);
    direcciones_ = rejilla(modulo_->Direcciones(), {QStringLiteral("CODIGO")}, this);
    bancos_ = rejilla(modulo_->Bancos(), {QStringLiteral("CODIGO")}, this);
    bancos_->setObjectName(QStringLiteral("cxGridBancos"));
    auto contacto = [this](bool nuevo) {
        dialogoHijo([this] { return new masterdata::TfrmClienteContacto(modulo_->Contactos(), this); }, modulo_->Contactos(), nuevo, contactos_);
    };
    // The three functions go in the order new, change, delete, and the other two sections follow
    // the same order.
    seccionHijos(ampliados, QStringLiteral("Contactos"), contactos_, [contacto] { contacto(true); }, [contacto] { contacto(false); },
                 [this] { borraHijo(contactos_, modulo_->Contactos(), QStringLiteral("¿Esta seguro de eliminar este contacto?")); });
    auto direccion = [this](bool nuevo) {
        dialogoHijo([this] { return new masterdata::TfrmTransportistaDireccion(modulo_->Direcciones(), this); }, modulo_->Direcciones(), nuevo,
                    direcciones_);
    };
    seccionHijos(ampliados, QStringLiteral("Direcciones"), direcciones_, [direccion] { direccion(true); }, [direccion] { direccion(false); },
                 [this] { borraHijo(direcciones_, modulo_->Direcciones(), QStringLiteral("¿Está seguro de que desea eliminar esta dirección?")); });
    // New accounts go through NuevoBanco here as well as from the "+" button, so both respect its
    // check for a bank dialog that is already open. Only new accounts pass that check; changing
    // one calls dialogoHijo directly.
    seccionHijos(ampliados, QStringLiteral("Bancos"), bancos_, [this] { NuevoBanco(); },
                 [this] { dialogoHijo([this] { return dialogoBanco(); }, modulo_->Bancos(), false, bancos_); },
                 [this] { borraHijo(bancos_, modulo_->Bancos(), QStringLiteral("¿Está seguro de que desea eliminar esta cuenta bancaria?")); });
    paginas_->addTab(ampliados, QStringLiteral("Datos ampliados"));

    // "Documentos": the documents frame in the module's transaction.
    configura({objectName(), &TRutasDocumentos::RutaDocumentosProveedores, QStringLiteral("proveedores"),
               [this]() -> db::RecordSet& { return modulo_->Acreedor(); }, [this] { return modulo_->Empresa(); },
               [this]() -> db::Transaction& { return modulo_->Transaccion(); }, [this] { return modulo_->HayCambios(); }},
              new TframeDocumentos(*sesion_, this), nombreLista(esAcreedor_));
    paginas_->addTab(documentos_, QStringLiteral("Documentos"));
    // The documents are written with the record, and moved to a changed code, in its save.
    modulo_->antesDeConfirmar = [this] { documentosAntesDeConfirmar(modulo_->EnBaseDeDatos()); };
    resize(980, 720);
}

// The hook captures this window, so it is cleared first; otherwise the module could call into an
// object being destroyed. Cancelar then drops the pending edit while the module is still held, and
// only after that does CierraDMs release it.
TFrmAcreedor::~TFrmAcreedor()
{
    if (modulo_) {
        modulo_->antesDeConfirmar = nullptr;
        modulo_->Cancelar();
    }
    CierraDMs(modulos_);
}

// Finds an open bank dialog by the object name that dialogoBanco gives it. As new and existing
// accounts use the same name, either one blocks a second dialog: the open one is raised and the
// result is false, the same as for a dialog not accepted.
bool TFrmAcreedor::NuevoBanco()
{
    if (auto* abierta = findChild<QDialog*>(QStringLiteral("frmAcreedorBancos"))) {
        abierta->raise();
        return false;
    }
    return dialogoHijo([this] { return dialogoBanco(); }, modulo_->Bancos(), true, bancos_);
}

// Common factory for new and existing accounts, so both get the same name and the same IBAN
// setting. The name must stay equal to the one NuevoBanco searches for.
QDialog* TFrmAcreedor::dialogoBanco()
{
    auto* d = new masterdata::TfrmClienteBancos(modulo_->Bancos(), modulo_->IbanBancos(), this);
    d->setObjectName(QStringLiteral("frmAcreedorBancos"));
    d->IbanObligatorio = true;
    return d;
}

// Refills the preferred bank combo from the current account rows without losing what the user has
// typed. store first puts the widgets' values into the record; load then brings them back and can
// select the preferred bank among the new items. Without the store, load would overwrite unsaved
// typing with the record's older values.
void TFrmAcreedor::rellenaListas()
{
    fields().store();
    llena(banco, modulo_->Bancos(), QStringLiteral("CODIGO"), QStringLiteral("ENTIDAD"));
    // Each call names the columns to keep in view. CODIGO, the key given to these four grids in
    // construye, is in none of the lists.
    ocultaSalvo(cuentas_, {QStringLiteral("CUENTA")});
    ocultaSalvo(contactos_, {QStringLiteral("NOMCOMPLETO"), QStringLiteral("TELEFONO"), QStringLiteral("MOVIL"), QStringLiteral("EMAIL"),
                             QStringLiteral("OBSERVACIONES")});
    ocultaSalvo(direcciones_, {QStringLiteral("DESCRIPCION"), QStringLiteral("DIRECCIONPOSTAL"), QStringLiteral("LOCALIDAD"),
                               QStringLiteral("TELEFONO")});
    ocultaSalvo(bancos_, {QStringLiteral("ENTIDAD"), QStringLiteral("BICSWIFT"), QStringLiteral("IBAN")});
    fields().load();
}

// Besides refilling the lists, goes back to the first page, whichever page was showing before.
void TFrmAcreedor::trasCargar()
{
    rellenaListas();
    paginas_->setCurrentIndex(0);
}

bool TFrmAcreedor::Nuevo()
{
    modulo_->Nuevo();
    return muestra();
}

// The module loads the record first, and its result goes into muestra, which gives the return
// value. Nuevo calls muestra without one.
bool TFrmAcreedor::Modificar(int codigo) { return muestra(modulo_->Modificar(codigo)); }

bool TFrmAcreedor::eventFilter(QObject* watched, QEvent* event)
{
    // The Delete key empties the preferred bank.
    if (watched == banco && event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // Counts on the first item being the empty one. Changing the index also fires
        // currentIndexChanged, which clears the IBAN and SWIFT labels. Returning true consumes the
        // key, so the combo itself never sees it.
        banco->setCurrentIndex(0);
        return true;
    }
    // Everything else must reach the base class, which may be filtering events of its own widgets.
    return masterdata::fichas::FichaTercero::eventFilter(watched, event);
}

// Success and failure both go to documentosTrasGuardar before the exception is thrown, so the
// documents step also learns of a failed save. db::Refused then tells the caller that nothing was
// saved. The code is locked only after success, which leaves a code being changed open to
// correction after a refusal.
void TFrmAcreedor::saveRecord()
{
    const bool guardado = modulo_->GuardarAcreedor();
    documentosTrasGuardar(guardado);
    if (!guardado) throw db::Refused();
    codigo->setReadOnly(true);
}

void TFrmAcreedor::cancelRecord() { modulo_->Cancelar(); }

// ---- debit sub-account ----

TFrmAcreedorCuentaContable::TFrmAcreedorCuentaContable(TDMAcreedores& modulo, QWidget* parent)
    : widgets::EditWindow(parent), modulo_(&modulo)
{
    setObjectName(modulo.EsAcreedor() ? QStringLiteral("FrmAcreedorCuentaContable") : QStringLiteral("FrmProveedorCuentaContable"));
    setWindowTitle(QStringLiteral("Subcuenta deudora"));
    // The row edited belongs to the caller's module, the same record set that the grid of the edit
    // window shows.
    setRecords(&modulo.Cuentas());
    cuenta = addText(QStringLiteral("Subcuenta:"), QStringLiteral("CUENTA"), 15);
    closeOnFailedSave = true;
}

// Turns the module's false into db::Refused, the same signal that TFrmAcreedor::saveRecord gives.
void TFrmAcreedorCuentaContable::saveRecord()
{
    if (!modulo_->GuardarCuentaContable()) throw db::Refused();
}

// ---- search ----

TFrmAcreedoresBusqueda::TFrmAcreedoresBusqueda(TContextoSesion& sesion, QWidget* parent) : TFrmAcreedoresBusqueda(sesion, true, parent) {}

TFrmProveedoresBusqueda::TFrmProveedoresBusqueda(TContextoSesion& sesion, QWidget* parent) : TFrmAcreedoresBusqueda(sesion, false, parent) {}

// The search function is handed to the base before modulo_ has been opened. It captures this and
// reads the pointer when called, so no search may run until the body has assigned it.
TFrmAcreedoresBusqueda::TFrmAcreedoresBusqueda(TContextoSesion& sesion, bool esAcreedor, QWidget* parent)
    : masterdata::TfrmBusquedaTercero(esAcreedor ? QStringLiteral("Buscar acreedor") : QStringLiteral("Buscar proveedor"),
                                      {QStringLiteral("Codigo"), QStringLiteral("NIF"), QStringLiteral("Nombre"), QStringLiteral("Razon Social"),
                                       QStringLiteral("Localidad")},
                                      2, {QStringLiteral("CODIGO"), QStringLiteral("NIF"), QStringLiteral("NOMBRE"), QStringLiteral("TELEFONO")},
                                      [this](int criterio, const QString& texto) {
                                          // criterio is cast straight to the enum, so the captions
                                          // passed above and the BusquedaAcreedor values must keep
                                          // the same order, from Codigo at 0 to Localidad at 4.
                                          modulo_->Busca(static_cast<BusquedaAcreedor>(criterio), texto);
                                          return &modulo_->Busqueda();
                                      },
                                      parent)
{
    setObjectName(esAcreedor ? QStringLiteral("FrmAcreedoresBusqueda") : QStringLiteral("FrmProveedoresBusqueda"));
    modulo_ = AbreModuloAcreedores(modulos_, sesion, esAcreedor);
    searchButton()->setDefault(true);
    rejilla->setRecords(&modulo_->Busqueda());
    rejilla->setKeyFields({QStringLiteral("CODIGO")});
    finish(560, 420);
}

TFrmAcreedoresBusqueda::~TFrmAcreedoresBusqueda()
{
    // The result set is closed while the module is still held; CierraDMs has to stay last.
    if (modulo_) modulo_->Busqueda().close();
    CierraDMs(modulos_);
}

// ---- copy ----

TFrmAcreedoresCopiar::TFrmAcreedoresCopiar(TContextoSesion& sesion, TDMAcreedores& modulo, const QList<int>& codigos, QWidget* parent)
    : QDialog(parent), Codigos(codigos), modulo_(&modulo)
{
    setObjectName(QStringLiteral("FrmAcreedoresCopiar"));
    setWindowTitle(QStringLiteral("Copiar acreedores"));
    auto* l = new QVBoxLayout(this);
    // first() is evaluated only when there is exactly one code, so an empty list does not reach
    // it.
    l->addWidget(new QLabel(codigos.size() == 1 ? QStringLiteral("Realizar copia del acreedor %1").arg(codigos.first())
                                                : QStringLiteral("Realizar copia de los acreedores seleccionados"),
                            this));
    // empresas_ is a member so that the companies behind the combo last as long as the dialog.
    empresa = masterdata::fichas::filaEmpresaDestino(this, l, empresas_, sesion);
    masterdata::fichas::botonesIniciar(this, l, [this] { Iniciar(); });
}

// copiaAEmpresa gets the codes and a function that copies one of them: codes 12 and 40 with
// company 3 mean DuplicaAcreedor(12, 3) and DuplicaAcreedor(40, 3). The text is the message for
// when no company has been chosen.
void TFrmAcreedoresCopiar::Iniciar()
{
    copiaAEmpresa(this, empresa, Codigos, [this](int codigo, int destino) { return modulo_->DuplicaAcreedor(codigo, destino); },
                  QStringLiteral("Debe indicar la empresa en la que copiar."));
}

// ---- list ----

TFrmAcreedorPrincipal::TFrmAcreedorPrincipal(TContextoSesion& sesion, QWidget* parent) : TFrmAcreedorPrincipal(sesion, true, parent) {}

TFrmProveedorPrincipal::TFrmProveedorPrincipal(TContextoSesion& sesion, QWidget* parent) : TFrmAcreedorPrincipal(sesion, false, parent) {}

TFrmAcreedorPrincipal::TFrmAcreedorPrincipal(TContextoSesion& sesion, bool esAcreedor, QWidget* parent)
    : ListaFichas(sesion, nombreFicha(esAcreedor), parent), esAcreedor_(esAcreedor)
{
    setObjectName(nombreLista(esAcreedor));
    setWindowTitle(esAcreedor ? QStringLiteral("Acreedores") : QStringLiteral("Proveedores"));
    modulo_ = AbreModuloAcreedores(modulos_, sesion, esAcreedor);
    // The query is opened before the grid receives the record set and before columns are hidden or
    // sized.
    modulo_->AbreLista();
    setRecords(&modulo_->Lista(), {QStringLiteral("CODIGO")});
    // Several rows can be selected because the copy action works on all the codes chosen.
    grid()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    ocultaSalvo(grid(), {QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"), QStringLiteral("NIF"), QStringLiteral("DIRECCIONPOSTAL"),
                         QStringLiteral("LOCALIDAD"), QStringLiteral("PERSONACONTACTO"), QStringLiteral("TELEFONO"), QStringLiteral("EMAIL"),
                         QStringLiteral("TIPOIVA")});
    // Gives widths to the same nine fields kept visible above; a new column needs an entry in both
    // lists.
    columnasLista(grid(), {{"CODIGO", 60}, {"NOMBRE", 220}, {"NIF", 95}, {"DIRECCIONPOSTAL", 200},
                          {"LOCALIDAD", 120}, {"PERSONACONTACTO", 120}, {"TELEFONO", 95}, {"EMAIL", 170},
                          {"TIPOIVA", 55}});
    copiar = new QAction(QStringLiteral("&Copiar"), this);
    buscar = new QAction(QStringLiteral("&Buscar"), this);
    // insertAction places the new action before the one given, so Copiar stands before the delete
    // action and Buscar before the print action.
    toolBar()->insertAction(eliminar, copiar);
    toolBar()->insertAction(imprimir, buscar);
    imprimir->setText(QStringLiteral("&Rejilla"));
    connect(copiar, &QAction::triggered, this, [this] {
        const QList<int> codigos = codigosElegidos();
        if (codigos.isEmpty()) return;
        TFrmAcreedoresCopiar d(*sesion_, *modulo_, codigos, this);
        d.exec();
        // Runs however the dialog was closed, and passes the current key so that the list stays on
        // its row.
        refresh(currentKey());
    });
    connect(buscar, &QAction::triggered, this, [this] {
        if (modulo_->Lista().isEmpty()) return;
        // The class depends on the mode, so the dialog cannot be a plain local. The pointer keeps
        // it alive until its Codigo has been read and deletes it on every way out.
        std::unique_ptr<TFrmAcreedoresBusqueda> d(esAcreedor_ ? new TFrmAcreedoresBusqueda(*sesion_, this)
                                                              : new TFrmProveedoresBusqueda(*sesion_, this));
        if (d->exec() == QDialog::Accepted) muestraBuscado(d->Codigo);
    });
    // Queries the list again before refreshing it. A positive code becomes the key to go to, so 57
    // selects the record with CODIGO 57; zero or less keeps the current row. Having this window as
    // context ends the connection when the list is destroyed, even if the module lives on.
    connect(modulo_, &TDMAcreedores::Guardado, this, [this](int codigo) {
        modulo_->AbreLista();
        refresh(codigo > 0 ? QVariantMap{{QStringLiteral("CODIGO"), codigo}} : currentKey());
    });
}

TFrmAcreedorPrincipal::~TFrmAcreedorPrincipal()
{
    // The edit window works on this list's module: it never outlives the last use.
    if (TFrmAcreedor* w = Ficha()) delete w;
    // Comes after the edit window is deleted, because that window's destructor still calls
    // Cancelar on its module.
    CierraDMs(modulos_);
}

void TFrmAcreedorPrincipal::Listado()
{
    // The printed listing covers creditors only.
    if (!esAcreedor_) return;
    // With no current row the key has no CODIGO and toInt gives 0, which the listing dialog takes
    // as no creditor preset.
    TFrmAcreedoresListado d(*sesion_, currentKey().value(QStringLiteral("CODIGO")).toInt(), this);
    d.exec();
}

// The window gets no parent, so it is not destroyed as a child of the list: it ends when closed or
// in the list's destructor. It comes back without a record, so callers must follow with Nuevo or
// Modificar.
TFrmAcreedor* TFrmAcreedorPrincipal::nuevaFicha() const
{
    return esAcreedor_ ? new TFrmAcreedor(*sesion_) : new TFrmProveedor(*sesion_);
}

// Allows one edit window at a time: if fichaAlFrente finds one open, no other is created.
void TFrmAcreedorPrincipal::createRecord()
{
    if (!masterdata::fichas::fichaAlFrente(Ficha())) nuevaFicha()->Nuevo();
}

void TFrmAcreedorPrincipal::editRecord(const QVariantMap& key)
{
    // fichaAlFrente goes last because it acts as well as tests: with an empty list or key, no
    // window is brought forward.
    if (modulo_->Lista().isEmpty() || key.isEmpty() || masterdata::fichas::fichaAlFrente(Ficha())) return;
    masterdata::fichas::abreEnFicha(key, [this] { return nuevaFicha(); }, &TFrmAcreedor::Modificar, [this] {
        modulo_->AbreLista();
        refresh();
    });
}

// The code comes from the key received, not from the grid's current row after the question, so the
// record deleted is the one the user was asked about.
void TFrmAcreedorPrincipal::deleteRecord(const QVariantMap& key)
{
    if (key.isEmpty()) return;
    if (!MensajePregunta(QStringLiteral("¿Está seguro de quere eliminar este ") + (esAcreedor_ ? QStringLiteral("acreedor") : QStringLiteral("proveedor")),
                         2, true))
        return;
    modulo_->Eliminar(key.value(QStringLiteral("CODIGO")).toInt());
}

TFrmAcreedorPrincipal* AbreAcreedores(TContextoSesion& sesion, bool esAcreedor)
{
    // Capturing by reference serves here because sesion and esAcreedor last for the whole call;
    // the function only creates the window that fits the mode.
    return masterdata::fichas::abreLista<TFrmAcreedorPrincipal>(nombreLista(esAcreedor), [&]() -> TFrmAcreedorPrincipal* {
        return esAcreedor ? new TFrmAcreedorPrincipal(sesion) : new TFrmProveedorPrincipal(sesion);
    });
}

void InstalaVentanasAcreedores()
{
    // The mode is captured by value because the registered function is called long after this loop
    // variable has gone.
    for (bool esAcreedor : {true, false})
        masterdata::fichas::instalaLista(nombreLista(esAcreedor), [esAcreedor](TContextoSesion& s) { return AbreAcreedores(s, esAcreedor); });
}

} // namespace treasury
