/*
 * Provides the windows for delivery notes and quotations, one set of classes serving both, with
 * the document type choosing texts, columns and actions. The list window owns the data module and
 * lends it to the document window, the line dialog and the search, which therefore work on the
 * same record sets. For that reason one document window per type is open at a time, and the list
 * will neither close nor delete a document while it exists. A save travels back as the module's
 * Guardado signal, on which the list refreshes and moves to the saved key.
 */
#include "sales/ui/VentanasPresupuestos.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QIntValidator>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QToolButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "core/IDialogs.h"
#include "core/ui/Principal.h"
#include "masterdata/Clientes.h"
#include "masterdata/ui/VentanasClientes.h"
#include "output/ui/FrameDocumentos.h"
#include "widgets/FieldBinder.h"
#include "widgets/FieldGrid.h"
#include "widgets/LookupBinding.h"
#include "widgets/VelEditComboButton.h"
#include "output/UtilidadesInformes.h"
#include "sales/FacturacionAlbaranes.h"
#include "sales/ImpresionDocumentosVenta.h"
#include "sales/TicketFactura.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace sales {

namespace {

// Stands for "no year filter" in the year combos. It is compared as text and also handed to
// RefrescaLista, so it is a value the module receives as well as a caption.
const QString kTodos = QStringLiteral("Todos");

// What the clerk is told when another user's open transaction holds the document.
QString textoBloqueo(bool albaran)
{
    return albaran ? QStringLiteral("La modificación de este albarán está bloqueada por otro usuario.")
                   : QStringLiteral("La modificación de este presupuesto está bloqueada por otro usuario.");
}

// Turns a record or grid value into Currency without losing cents where that can be helped: a
// Currency is taken as it is, whole numbers go through fromInt, and whatever is left passes
// through double. A null variant ends in the last case and gives zero, so callers that must tell
// null from zero test for null first.
Currency importeDe(const QVariant& v)
{
    if (v.metaType() == QMetaType::fromType<Currency>()) return v.value<Currency>();
    if (v.typeId() == QMetaType::LongLong || v.typeId() == QMetaType::Int) return Currency::fromInt(v.toLongLong());
    return Currency::fromDouble(v.toDouble());
}

} // namespace

// The name is both the object name and the key under which the window registry finds the open
// document window. Having one per type is what lets a delivery note and a quotation be open side
// by side, but not two of the same type.
QString NombreVentanaDocumento(TTipoDocumentoVenta tipo)
{
    return tipo == TTipoDocumentoVenta::Albaran ? QStringLiteral("frmAlbaran") : QStringLiteral("frmPresupuesto");
}

// Also the key under which InstalaVentanasPresupuestos registers the opener, so both uses must go
// on taking it from here.
QString NombreVentanaLista(TTipoDocumentoVenta tipo)
{
    return tipo == TTipoDocumentoVenta::Albaran ? QStringLiteral("frmAlbaranesPrincipal") : QStringLiteral("frmPresupuestosPrincipal");
}

// ---------------------------------------------------------------- document window

TfrmDocumentoVenta::TfrmDocumentoVenta(TDMDocumentoVenta& dm, QWidget* parent)
    : widgets::DocumentWindow(parent),
      numero(new QLabel(this)),
      lineas(new widgets::GridView(this)),
      nuevaLinea(new QPushButton(QStringLiteral("&Nueva"), this)),
      editarLinea(new QPushButton(QStringLiteral("&Editar"), this)),
      eliminarLinea(new QPushButton(QStringLiteral("E&liminar"), this)),
      total(new QLabel(this)),
      dm_(&dm)
{
    TfrmPrincipal* principal = FrmPrincipal();
    // Without the main window (tests, tools) lines are edited in the grid, as before.
    ModoLineas = principal ? principal->ModoLineas : QStringLiteral("Rejilla");
    // The modal dialogs are run through these replaceable members, so a caller can put in another
    // function and drive the window without a dialog blocking it. True means accepted;
    // BuscaCliente reads the chosen code only then.
    muestraBusquedaCliente = [](masterdata::TfrmClienteBusqueda& d) { return d.exec() == QDialog::Accepted; };
    muestraLinea = [](TfrmDocumentoVentaLinea& d) { return d.exec() == QDialog::Accepted; };
    const bool albaran = dm.EsAlbaran();
    // The kit's question before unsaved changes go.
    presenta(NombreVentanaDocumento(dm.Clase().tipo), albaran ? QStringLiteral("Albarán") : QStringLiteral("Presupuesto"),
             &dm.Documento(), unsavedQuestion);
    numero->setObjectName(QStringLiteral("lblNumero"));
    form()->addRow(QStringLiteral("Número:"), numero);
    addDate(QStringLiteral("Fecha:"), QStringLiteral("FECHA"));
    // Quotations do not get these three dates, so the form has fewer rows for them.
    if (albaran) {
        addDate(QStringLiteral("Entrada:"), QStringLiteral("FECHAENTRADA"));
        addDate(QStringLiteral("Prevista:"), QStringLiteral("FECHAPREVISTAENTREGA"));
        addDate(QStringLiteral("Salida:"), QStringLiteral("FECHASALIDA"));
    }
    auto* botonesCliente = new QWidget(this);
    {
        auto* h = new QHBoxLayout(botonesCliente);
        h->setContentsMargins(0, 0, 0, 0);
        // Creates a button and adds it to the row at once, so the order of the three calls below
        // is the order on screen.
        const auto boton = [&](const char* nombre, const QString& texto, const QString& ayuda) {
            QToolButton* b = widgets::toolButton(botonesCliente, nombre, texto, ayuda);
            h->addWidget(b);
            return b;
        };
        buscarCliente = boton("btnBuscarCliente", QStringLiteral("..."), QStringLiteral("Buscar cliente"));
        fichaCliente = boton("btnFichaCliente", QStringLiteral("Ficha"), QStringLiteral("Abrir ficha del cliente"));
        recuperarCliente = boton("btnRecuperarCliente", QStringLiteral("Recuperar"), QStringLiteral("Recuperar los datos del cliente de su ficha"));
    }
    // The button strip is built first because addText takes it as the companion of the code
    // editor. The returned editor is kept, as empieza gives it the focus.
    cliente = addText(QStringLiteral("Cliente:"), QStringLiteral("CLICODIGO"), 9, botonesCliente);
    cliente->setObjectName(QStringLiteral("edCliente"));
    addText(QStringLiteral("Razón social:"), QStringLiteral("CLIRAZONSOCIAL"), 150);
    addText(QStringLiteral("Dirección:"), QStringLiteral("CLIDIRECCION"), 150);
    addText(QStringLiteral("Cód. postal:"), QStringLiteral("CLICODIGOPOSTAL"), 10);
    addText(QStringLiteral("Población:"), QStringLiteral("CLILOCALIDAD"), 50);
    addText(QStringLiteral("Provincia:"), QStringLiteral("CLIPROVINCIA"), 50);
    addText(QStringLiteral("CIF/NIF:"), QStringLiteral("CLINIFCIF"), 12);
    addText(QStringLiteral("País:"), QStringLiteral("CLIPAIS"), 150);
    addMoney(QStringLiteral("Descuento: %"), QStringLiteral("DESCUENTO"));
    addMoney(QStringLiteral("R. E.: %"), QStringLiteral("RE"));
    addMoney(QStringLiteral("IRPF: %"), QStringLiteral("IRPF"));

    lineas->setObjectName(QStringLiteral("cxGridLineas"));
    lineas->setRecords(&dm.Lineas());
    lineas->showColumns({{QStringLiteral("REFERENCIA"), QStringLiteral("Referencia")}, {QStringLiteral("BARCODE"), QStringLiteral("Cód. barras")},
                         {QStringLiteral("ARTCODIGO"), QStringLiteral("Artículo")}, {QStringLiteral("CONCEPTO"), QStringLiteral("Concepto")},
                         {QStringLiteral("UNIDADES"), QStringLiteral("Unidades")}, {QStringLiteral("PRECIO"), QStringLiteral("Precio")},
                         {QStringLiteral("SUBTOTAL"), QStringLiteral("Subtotal")}, {QStringLiteral("DESCUENTO"), QStringLiteral("Dto. %")},
                         {QStringLiteral("TIPOIVA"), QStringLiteral("% IVA")}, {QStringLiteral("IMPORTE"), QStringLiteral("Importe")}});
    // A starting value only: empieza sets the triggers again for each document, according to
    // whether it can be changed.
    lineas->setEditTriggers(QAbstractItemView::AllEditTriggers);
    // Dragging a line onto another gives it that line's place through the module.
    lineas->setRowMover([this](int destino, int arrastrada) {
        // The grid gives the target row first, while the module wants the dragged line first, so
        // the arguments swap places here. They are also turned from row positions into ORDEN
        // values: dragging a row with ORDEN 5 onto one with ORDEN 2 calls ReordenaLineas(5, 2).
        db::RecordSet& l = dm_->Lineas();
        const int c = l.fieldIndex(QStringLiteral("ORDEN"));
        dm_->ReordenaLineas(l.valueAt(arrastrada, c).toInt(), l.valueAt(destino, c).toInt());
    });
    nuevaLinea->setObjectName(QStringLiteral("btnNuevaLinea"));
    eliminarLinea->setObjectName(QStringLiteral("btnEliminarLinea"));
    auto* botones = new QHBoxLayout;
    botones->addWidget(nuevaLinea);
    botones->addWidget(eliminarLinea);
    botones->addStretch(1);
    editarLinea->setObjectName(QStringLiteral("btnEditarLinea"));
    // Index 1 puts this button between "Nueva" and "Eliminar", which are already in the row.
    botones->insertWidget(1, editarLinea);
    body()->addWidget(new QLabel(QStringLiteral("Detalle"), this));
    body()->addLayout(botones);
    body()->addWidget(lineas, 1);
    auto* observaciones = new QPlainTextEdit(this);
    observaciones->setMaximumHeight(60);
    fields().bind(observaciones, QStringLiteral("OBSERVACIONES"));
    body()->addWidget(new QLabel(albaran ? QStringLiteral("Descripción general:") : QStringLiteral("Observaciones:"), this));
    body()->addWidget(observaciones);
    total->setObjectName(QStringLiteral("lblTotales"));
    body()->addWidget(total);
    paginas = new QTabWidget(this);
    paginas->setObjectName(QStringLiteral("pcPaginas"));
    // The two types fill different members: a delivery note gets documentos, a quotation gets
    // formaPago, cuentaBanco and their record sets. Code elsewhere in the class tests documentos
    // for null instead of asking for the type again.
    if (albaran) {
        documentos = new TframeDocumentos(dm.Sesion(), paginas);
        documentos->setObjectName(QStringLiteral("frameDocumentos"));
        paginas->addTab(documentos, QStringLiteral("Documentos"));
    } else {
        // Payment terms and the company's bank accounts of the current company.
        const int empresa = dm.Sesion().EmpresaCodigo();
        // Both record sets are children of the window, so they last as long as the combos reading
        // them. They are opened once, here, and a payment term added later is not seen until the
        // window is opened again.
        formasPago_ = new db::RecordSet(this);
        formasPago_->setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM FORMAPAGO WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"));
        formasPago_->setParam(QStringLiteral("EMPRESA"), empresa);
        formasPago_->open(dm.Sesion().Conexion());
        bancos_ = new db::RecordSet(this);
        bancos_->setSelectSql(QStringLiteral("SELECT CODIGO, ENTIDAD FROM CUENTASBANCOSEMPRESA WHERE EMPRESA = :EMPRESA ORDER BY CODIGO"));
        bancos_->setParam(QStringLiteral("EMPRESA"), empresa);
        bancos_->open(dm.Sesion().Conexion());
        auto* gestion = new QWidget(paginas);
        auto* f = new QFormLayout(gestion);
        formaPago = new widgets::TVelEditComboButton(gestion);
        formaPago->setObjectName(QStringLiteral("lcbFormaPago"));
        formaPago->SetLookup(formasPago_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
        f->addRow(QStringLiteral("Forma de pago:"), formaPago);
        widgets::bindLookup(fields(), &dm.Documento(), formaPago, QStringLiteral("FORMAPAGO"));
        cuentaBanco = new widgets::TVelEditComboButton(gestion);
        cuentaBanco->setObjectName(QStringLiteral("lcbCuentaBanco"));
        cuentaBanco->SetLookup(bancos_, QStringLiteral("CODIGO"), QStringLiteral("ENTIDAD"));
        f->addRow(QStringLiteral("Cuenta propia:"), cuentaBanco);
        widgets::bindLookup(fields(), &dm.Documento(), cuentaBanco, QStringLiteral("CUENTABANCO"));
        paginas->addTab(gestion, QStringLiteral("Gestión administrativa"));
    }
    body()->addWidget(paginas);
    resize(900, 716);

    // Lines edited in place in the grid (no row editor), or in the line dialog.
    conectaLineas({lineas, nuevaLinea, editarLinea, eliminarLinea});
    // Hands the base window the module's operations as functions. The lambdas refer to the module
    // itself, not to a copy, so it must outlive this window; the list window sees to that by
    // deleting the document window before its own members go.
    Partes p;
    p.cabecera = &dm.Documento();
    p.registroLineas = &dm.Lineas();
    p.botonEliminarLinea = 1;
    p.transaccion = [&dm]() -> db::Transaction& { return dm.Transaccion(); };
    p.guarda = [&dm] { dm.Guarda(); };
    // The module renumbers a key taken meanwhile itself, and tells when it cannot.
    p.renumera = [] { return false; };
    p.cancela = [&dm] { dm.Cancela(); };
    p.nuevaLinea = [&dm] { dm.NuevaLinea(); };
    p.eliminaLinea = [&dm] { dm.EliminaLinea(); };
    // Set just for delivery notes, since documentos is null in a quotation and the lambda would
    // dereference it.
    if (documentos) p.sueltaDocumentos = [this] { documentos->SueltaDocumento(); };
    configuraDocumento(std::move(p));
    Guardado g;
    g.conflictoInmediato = true;
    // Two different situations get their own text: here another user has already changed the
    // document and the clerk's changes are gone; textoBloqueo covers a document still held by
    // another user's transaction.
    g.textoConflicto = albaran ? QStringLiteral("Los cambios introducidos han sido descartados debido a que otro usuario ha modificado el albarán.")
                               : QStringLiteral("Los cambios introducidos han sido descartados debido a que otro usuario ha modificado el presupuesto.");
    g.textoBloqueo = textoBloqueo(albaran);
    configuraGuardado(g);
    connect(buscarCliente, &QToolButton::clicked, this, &TfrmDocumentoVenta::BuscaCliente);
    connect(fichaCliente, &QToolButton::clicked, this, &TfrmDocumentoVenta::AbreFichaCliente);
    connect(recuperarCliente, &QToolButton::clicked, this, [this] {
        // Applies the rules of the customer code again, as if it had just been typed, without
        // changing the code itself. The rules write to the record, not to the editors, hence the
        // load afterwards. Nothing happens on a billed document, outside an edit or without a
        // customer.
        db::RecordSet& d = dm_->Documento();
        if (soloLectura_ || d.state() == db::RecordSet::State::Browse || d.isNull(QStringLiteral("CLICODIGO"))) return;
        d.applyRules(QStringLiteral("CLICODIGO"));
        fields().load();
    });
    // The signal carries the key under which the document was saved, which the attached documents
    // need. Quotations have no documents frame and skip the connection.
    if (documentos)
        connect(&dm, &TDMDocumentoVenta::Guardado, this,
                [this](int ano, const QString& serie, int numero) { guardaDocumentos(ano, serie, numero); });
    // The module may recalculate amounts when a field changes, so number and totals are written
    // again on each change, whichever field it was.
    connect(&dm.Documento(), &db::RecordSet::fieldChanged, this, [this](int, int) { muestraTotales(); });
    connect(&dm, &TDMDocumentoVenta::CambiaCliente, this, [this] {
        // A change of customer can alter fields whose editors are already on screen, so they are
        // read again. While browsing there is no edit under way and the signal is ignored.
        if (records() && records()->state() != db::RecordSet::State::Browse) fields().load();
    });
}

// Leaves the shared module ready for the next document window: held attachments are released
// first, and a document still being edited or inserted is cancelled. Without the cancel the module
// would stay in that state after the window is gone. dm_ must still be alive here.
TfrmDocumentoVenta::~TfrmDocumentoVenta()
{
    if (documentos) documentos->SueltaDocumento();
    if (dm_->Documento().isOpen() && dm_->Documento().state() != db::RecordSet::State::Browse) dm_->Cancela();
}

// Writes the document code and the totals line from the record. It is called from fieldChanged as
// well as from empieza, so it must put up with a record set that is closed or empty, in which case
// the old texts stay.
void TfrmDocumentoVenta::muestraTotales()
{
    const db::RecordSet& d = dm_->Documento();
    if (!d.isOpen() || d.isEmpty()) return;
    numero->setText(dm_->CodigoCompleto());
    // A billed document shows its invoice next to its own number. The static CodigoCompleto
    // composes that code from the three FACTURA columns, whereas the member without arguments uses
    // the current document.
    if (dm_->Facturado())
        numero->setText(dm_->CodigoCompleto() + QStringLiteral("   Factura: ")
                        + TDMDocumentoVenta::CodigoCompleto(dm_->Empresa(), int(d.asInt(QStringLiteral("FACTURAANO"))),
                                                            d.asString(QStringLiteral("FACTURASERIE")),
                                                            int(d.asInt(QStringLiteral("FACTURANUMERO")))));
    // The five strings go in through a single arg call, so Qt replaces the markers together and a
    // percent sign inside an amount's text could not be taken for another marker.
    total->setText(QStringLiteral("Base imp.: %1   IVA: %2   IRPF: %3   Suplidos: %4   Total: %5")
                       .arg(importeTexto(d, QStringLiteral("BASEIMPONIBLE")), importeTexto(d, QStringLiteral("IVATOTAL")),
                            importeTexto(d, QStringLiteral("IRPFTOTAL")), importeTexto(d, QStringLiteral("TOTALSUPLIDO")),
                            importeTexto(d, QStringLiteral("TOTAL"))));
}

// Common last step of Nuevo and Modificar: sets what can be edited, starts the base window on the
// record and shows the totals. soloLectura_ must already have its value for this document, because
// the whole method depends on it.
void TfrmDocumentoVenta::empieza()
{
    // Walks the children by type so that the bound line edits and memos need no list of their own.
    // The cancel button is left out so a billed document can still be closed, and the customer
    // card button is not in the list either, so it keeps working there. In a delivery note
    // formaPago and cuentaBanco match no child.
    for (QWidget* w : findChildren<QWidget*>())
        if (w != cancelar && (qobject_cast<QLineEdit*>(w) || qobject_cast<QPlainTextEdit*>(w) || w == aceptar || w == nuevaLinea
                              || w == eliminarLinea || w == editarLinea || w == buscarCliente || w == recuperarCliente
                              || w == formaPago || w == cuentaBanco))
            w->setEnabled(!soloLectura_);
    lineas->setEditTriggers(soloLectura_ ? QAbstractItemView::NoEditTriggers : QAbstractItemView::AllEditTriggers);
    // An empty field name leaves the grid without an order column, so the lines of a billed
    // document are not to be reordered by dragging.
    lineas->setOrderField(soloLectura_ ? QString() : QStringLiteral("ORDEN"), nullptr);
    start();
    muestraTotales();
    if (cliente && !soloLectura_) cliente->setFocus();
}

// The flag is cleared first because it may still be set from a billed document shown earlier. The
// documents are prepared last, once the module has the new record to point at.
void TfrmDocumentoVenta::Nuevo()
{
    soloLectura_ = false;
    dm_->Nuevo();
    empieza();
    preparaDocumentos();
}

// Opens an existing document and returns false, with the window untouched, when the module does
// not find it; the caller then closes the window. A billed document is shown without calling
// Edita, so its record stays in browse state and the checks on that state in the other methods
// also stop changes.
bool TfrmDocumentoVenta::Modificar(int ano, const QString& serie, int numero)
{
    if (!dm_->Abre(ano, serie, numero)) return false;
    soloLectura_ = dm_->Facturado();
    if (!soloLectura_) dm_->Edita();
    empieza();
    preparaDocumentos();
    return true;
}

// Points the documents frame at the current record and names the four columns that make up its
// key. It runs after empieza in both opening paths, when the record is already loaded.
void TfrmDocumentoVenta::preparaDocumentos()
{
    if (!documentos) return;
    // Held until the note is saved (then under its saved key); dropped when it is not.
    documentos->ApuntaDocumento(dm_->Empresa(), &TRutasDocumentos::RutaDocumentosFacRecibidas, QStringLiteral("albaranes"),
                                dm_->Documento(),
                                {QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("SERIE"), QStringLiteral("NUMERO")});
}

// Answers the module's Guardado signal. It takes the key from the signal instead of from the
// record, and leaves out EMPRESA, which saving does not change.
void TfrmDocumentoVenta::guardaDocumentos(int ano, const QString& serie, int numero)
{
    // The documents take the key the note was saved under (it may have been renumbered).
    if (documentos)
        documentos->GuardaDocumento({{QStringLiteral("ANO"), QString::number(ano)}, {QStringLiteral("SERIE"), serie},
                                     {QStringLiteral("NUMERO"), QString::number(numero)}});
}

// Runs the line dialog for a new line or for the current one. The answer of muestraLinea is not
// used: the dialog works directly on the module's line records, so there is nothing to copy back
// here.
void TfrmDocumentoVenta::abreDialogoLinea(bool nueva)
{
    TfrmDocumentoVentaLinea d(*dm_, this);
    if (nueva) d.Nueva();
    else d.Modificar();
    muestraLinea(d);
}

// Gives the key in the order year, series, number, read from the record at the moment of the call.
widgets::DocumentWindow::Clave TfrmDocumentoVenta::claveDocumento()
{
    const db::RecordSet& d = dm_->Documento();
    return {int(d.asInt(QStringLiteral("ANO"))), d.asString(QStringLiteral("SERIE")), int(d.asInt(QStringLiteral("NUMERO")))};
}

// Lets the clerk pick a customer and writes just the code to the record. The search has its own
// customer module, declared before the dialog so that it is destroyed after it. Cancelling, or
// accepting without a valid code, leaves the document as it was.
void TfrmDocumentoVenta::BuscaCliente()
{
    db::RecordSet& d = dm_->Documento();
    if (soloLectura_ || d.state() == db::RecordSet::State::Browse) return;
    masterdata::TDMClientes modulo(dm_->Sesion());
    masterdata::TfrmClienteBusqueda b(modulo, this);
    if (!muestraBusquedaCliente(b) || b.Codigo <= 0) return;
    // The remaining customer fields are left to whatever the record does on a change of CLICODIGO;
    // load then brings the editors up to date with it.
    d.setValue(QStringLiteral("CLICODIGO"), b.Codigo);
    fields().load();
}

// Opens the customer's card in a window of its own, which works for a billed document too because
// nothing is written here. If the card cannot be opened for that code, the window just created is
// deleted on the spot.
void TfrmDocumentoVenta::AbreFichaCliente()
{
    const db::RecordSet& d = dm_->Documento();
    if (!d.isOpen() || d.isEmpty() || d.isNull(QStringLiteral("CLICODIGO"))) return;
    auto* w = new masterdata::TfrmCliente(dm_->Sesion());
    if (!w->ModificaCliente(int(d.asInt(QStringLiteral("CLICODIGO"))), false)) delete w;
}

// Last barrier for a billed document: the exception is thrown before the base class is reached, so
// nothing is saved even if the save is asked for by a way other than the disabled button.
void TfrmDocumentoVenta::saveRecord()
{
    if (soloLectura_) throw db::Refused(QStringLiteral("El albarán está facturado y no puede modificarse."));
    DocumentWindow::saveRecord();
}

// ---------------------------------------------------------------- line dialog

namespace {

// Delivery notes ask with an accent and default to No, quotations without one and to Yes.
QString preguntaLinea(bool albaran)
{
    return albaran ? QStringLiteral("Si cancela perderá los cambios que hayan sido realizados en esta línea.\r\n¿Está seguro de que desea cancelar?")
                   : QStringLiteral("Si cancela perderá los cambios que hayan sido realizados en esta linea.\r\n¿Esta seguro de que desea cancelar?");
}

} // namespace

// Edits one line of the document on the module's own record set. The base dialog receives those
// records, the function that adds a line and the question asked on cancelling; this constructor
// adds the editors and the layout for the document type.
TfrmDocumentoVentaLinea::TfrmDocumentoVentaLinea(TDMDocumentoVenta& dm, QWidget* parent)
    : widgets::LineDialog(dm.Lineas(), "TfrmDocumentoVentaLinea", [&dm] { dm.NuevaLinea(); }, preguntaLinea(dm.EsAlbaran()), parent),
      referencia(new QLineEdit(this)), codigoBarras(new QLineEdit(this)), concepto(new QPlainTextEdit(this)),
      unidades(new QLineEdit(this)), precio(new QLineEdit(this)), subtotal(new QLabel(this)), descuento(new QLineEdit(this)),
      importe(new QLabel(this)), tipoIva(new QLineEdit(this)), suplido(new QCheckBox(QStringLiteral("Suplido"), this)),
      imprimir(new QCheckBox(QStringLiteral("Imprimir"), this))
{
    QHBoxLayout* botones = botonera();
    const bool albaran = dm.EsAlbaran();
    // Picks the default button of the question above: the second, No, for a delivery note and the
    // first, Yes, for a quotation.
    botonPregunta_ = albaran ? 2 : 1;
    setObjectName(albaran ? QStringLiteral("frmAlbaranLinea") : QStringLiteral("frmPresupuestoLinea"));
    setWindowTitle(albaran ? QStringLiteral("Línea de albarán") : QStringLiteral("Línea de presupuesto"));
    auto* f = new QFormLayout;
    // The customer's reference exists just in delivery notes. Further down, refCliente being
    // non-null decides which editor gets the focus.
    if (albaran) {
        refCliente = new QLineEdit(this);
        refCliente->setMaxLength(250);
        f->addRow(QStringLiteral("Ref. cliente:"), refCliente);
        campos_->bind(refCliente, QStringLiteral("REFCLIENTELINEA"));
    }
    referencia->setMaxLength(250);
    f->addRow(QStringLiteral("Referencia:"), referencia);
    codigoBarras->setMaxLength(128);
    f->addRow(QStringLiteral("Cód. barras:"), codigoBarras);
    // The editor is hidden, not left out, so it can still be bound below and a barcode already in
    // the line is kept. Its label has to be hidden separately, as the form layout gives it a
    // widget of its own.
    if (!dm.Empresa().EmpresaUsarCodigoBarras) {
        codigoBarras->hide();
        f->labelForField(codigoBarras)->hide();
    }
    widgets::addRows(f, {{"Concepto:", concepto}, {"Unidades", unidades}, {"Precio", precio}, {"Subtotal", subtotal},
                         {"% Dto.", descuento}, {"Importe", importe}, {"% IVA", tipoIva}});
    auto* marcas = new QHBoxLayout;
    marcas->addWidget(suplido);
    marcas->addWidget(imprimir);
    marcas->addStretch(1);
    auto* v = new QVBoxLayout(this);
    v->addLayout(f);
    v->addLayout(marcas);
    v->addLayout(botones);
    // Ties the editors to columns of the line record by name. Subtotal and amount are not in the
    // list: they are labels the clerk cannot edit, and the next call has them shown.
    vincula({{referencia, "REFERENCIA"}, {codigoBarras, "BARCODE"}, {concepto, "CONCEPTO"}, {unidades, "UNIDADES", 4},
             {precio, "PRECIO", 4}, {descuento, "DESCUENTO", 2}, {tipoIva, "TIPOIVA", 2}, {suplido, "SUPLIDO"}, {imprimir, "IMPRIMIBLE"}});
    muestraImportesEn(subtotal, importe);
    if (refCliente) enfocaEn({refCliente});
    else enfocaEn({referencia});
    conectaBotones();
}

TfrmDocumentoVentaLinea::~TfrmDocumentoVentaLinea() = default;

// ---------------------------------------------------------------- search

TfrmBusquedaDocumentosVenta::TfrmBusquedaDocumentosVenta(TDMDocumentoVenta& dm, QWidget* parent)
    : QDialog(parent), criterio(new QComboBox(this)), anos(new QComboBox(this)), desde(new QLineEdit(this)),
      hasta(new QLineEdit(this)), numero(new QLineEdit(this)), resultados(new widgets::GridView(this)), dm_(&dm)
{
    setObjectName(dm.EsAlbaran() ? QStringLiteral("frmAlbaranesBusqueda") : QStringLiteral("frmPresupuestosBusqueda"));
    setWindowTitle(dm.EsAlbaran() ? QStringLiteral("Búsqueda de albaranes") : QStringLiteral("Búsqueda de presupuestos"));
    criterio->addItems({QStringLiteral("Base imponible"), QStringLiteral("Cliente"), QStringLiteral("Fecha"), QStringLiteral("Número"),
                        QStringLiteral("Total"), QStringLiteral("Concepto")});
    // No criterion is chosen at first, and a search made then filters by year alone. This comes
    // before the signal is connected, so the handler below does not run for it.
    criterio->setCurrentIndex(-1);
    const QStringList lista = dm.AnosLista();
    anos->addItems(lista);
    anos->addItem(kTodos);
    // Proposes the current year if it has documents. Otherwise findText gives -1 and the choice
    // falls on the last item, which is kTodos because it was added after the years.
    const int actual = anos->findText(QString::number(reloj::hoy().year()));
    anos->setCurrentIndex(actual >= 0 ? actual : anos->count() - 1);
    // The upper limit has nine digits and so fits in an int, which is what EjecutaBusqueda
    // converts the text to.
    numero->setValidator(new QIntValidator(0, 999999999, numero));
    auto* buscarBoton = new QPushButton(QStringLiteral("Buscar"), this);
    auto* f = new QFormLayout;
    widgets::addRows(f, {{"Buscar por:", criterio}, {"Año:", anos}, {"Desde:", desde}, {"Hasta:", hasta}, {"Número:", numero}});
    auto* v = new QVBoxLayout(this);
    v->addLayout(f);
    v->addWidget(buscarBoton);
    v->addWidget(resultados, 1);
    resultados->setEditTriggers(QAbstractItemView::NoEditTriggers);
    resize(800, 500);
    connect(criterio, &QComboBox::currentIndexChanged, this, [this] {
        // Results found under another criterion would mislead, so they are dropped at once. The
        // editors are then prepared for the new one: dates propose the last 30 days, customer and
        // concept need a single value and hide "hasta", and the number editor appears for "Número"
        // alone.
        dm_->Busqueda().close();
        const QString c = criterio->currentText();
        const bool fechas = c == QLatin1String("Fecha");
        desde->setText(fechas ? reloj::hoy().addDays(-30).toString(QStringLiteral("dd/MM/yyyy")) : QString());
        hasta->setText(fechas ? reloj::hoy().toString(QStringLiteral("dd/MM/yyyy")) : QString());
        hasta->setVisible(c != QLatin1String("Cliente") && c != QLatin1String("Concepto"));
        numero->setVisible(c == QLatin1String("Número"));
    });
    connect(desde, &QLineEdit::editingFinished, this, [this] {
        // Makes a search for one exact value quick: typing 100 in "desde" and leaving "hasta"
        // empty searches from 100 to 100. It is skipped for "Número", where "desde" holds a series
        // and not the start of a range.
        if (hasta->text().isEmpty() && criterio->currentText() != QLatin1String("Número")) hasta->setText(desde->text());
    });
    connect(buscarBoton, &QPushButton::clicked, this, [this] { EjecutaBusqueda(); });
    connect(resultados, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) { Elige(i.row()); });
}

// Turns the criterion and its texts into a filter, fills the module's search records and returns
// whether the search was run. Only the fields of the chosen criterion are set in the filter, plus
// the year unless kTodos is selected. If a value cannot be read, nothing is searched.
bool TfrmBusquedaDocumentosVenta::EjecutaBusqueda()
{
    TFiltroBusquedaDocumentos f;
    if (anos->currentText() != kTodos) f.ano = anos->currentText().toInt();
    const QString c = criterio->currentText();
    bool ok = true;
    // The two converters share ok and can only set it to false, so one bad end of a range is
    // enough to reject it even when the other end is right.
    auto importe = [&ok](const QString& t) -> QVariant {
        const std::optional<Currency> v = Currency::parseDisplay(t.trimmed().toStdString());
        if (!v) ok = false;
        return v ? QVariant::fromValue(*v) : QVariant();
    };
    // Needs the full form, such as 05/03/2024. An empty text is not a valid date either, so both
    // ends have to be filled in.
    auto fecha = [&ok](const QString& t) -> QVariant {
        const QDate d = QDate::fromString(t.trimmed(), QStringLiteral("dd/MM/yyyy"));
        if (!d.isValid()) ok = false;
        return d;
    };
    if (c == QLatin1String("Base imponible")) {
        f.baseDesde = importe(desde->text());
        f.baseHasta = importe(hasta->text());
    } else if (c == QLatin1String("Total")) {
        f.totalDesde = importe(desde->text());
        f.totalHasta = importe(hasta->text());
    } else if (c == QLatin1String("Cliente")) {
        // toInt writes ok itself, so an empty or non-numeric code ends in the warning below. That
        // overwrites the flag, which does no harm because just one branch runs.
        const int cliente = desde->text().trimmed().toInt(&ok);
        f.cliente = cliente;
    } else if (c == QLatin1String("Fecha")) {
        f.fechaDesde = fecha(desde->text());
        f.fechaHasta = fecha(hasta->text());
    } else if (c == QLatin1String("Número")) {
        // Here "desde" holds the series. Series and number are both optional: leaving one empty
        // searches by the other, and leaving both empty filters by year alone.
        if (!desde->text().trimmed().isEmpty()) f.serie = desde->text().trimmed();
        if (!numero->text().isEmpty()) f.numero = numero->text().toInt();
    } else if (c == QLatin1String("Concepto")) {
        f.concepto = desde->text();
    }
    if (!ok) {
        // Closes the earlier results before the warning, so the grid does not show rows that do
        // not answer what is now typed.
        dm_->Busqueda().close();
        MensajeAviso(QStringLiteral("Debe introducir valores adecuados para realizar la búsqueda."), true);
        return false;
    }
    dm_->Busca(f);
    // Done after the first search, because the fields to hide are not known until the records have
    // been opened. Later searches reuse the same record set and find the grid already set up.
    if (!resultados->records()) {
        resultados->setRecords(&dm_->Busqueda());
        for (int i = 0; i < dm_->Busqueda().fieldCount(); ++i) {
            const QString n = dm_->Busqueda().fieldDef(i).name;
            static const QStringList visibles{"ANO", "SERIE", "NUMERO", "FECHA", "CLINIFCIF", "CLICODIGO", "CLIRAZONSOCIAL", "TOTAL",
                                              "BASEIMPONIBLE"};
            resultados->setColumnHidden(i, !visibles.contains(n));
        }
    }
    return true;
}

// Keeps the key of the double-clicked row and closes the dialog as accepted. The caller reads
// Elegido afterwards, so it is filled before accept.
void TfrmBusquedaDocumentosVenta::Elige(int fila)
{
    const db::RecordSet& r = dm_->Busqueda();
    if (fila < 0 || fila >= r.rowCount()) return;
    // The order is series, year, number, that of TIdDocumentoVenta, and not the year-first order
    // used for keys elsewhere.
    Elegido = {r.valueAt(fila, r.fieldIndex(QStringLiteral("SERIE"))).toString(), r.valueAt(fila, r.fieldIndex(QStringLiteral("ANO"))).toInt(),
               r.valueAt(fila, r.fieldIndex(QStringLiteral("NUMERO"))).toInt()};
    accept();
}

// ---------------------------------------------------------------- listing

TfrmOpcionesListadoDocumentosVenta::TfrmOpcionesListadoDocumentosVenta(TTipoDocumentoVenta tipo, TContextoSesion& sesion,
                                                                       QWidget* parent)
    : QDialog(parent), filtrado(new QComboBox(this)), cliente(new QLineEdit(this)), tipoInforme(new QComboBox(this)),
      orden1(new QComboBox(this)), orden2(new QComboBox(this)), desde(new widgets::DateBox(reloj::hoy().addDays(-30), this)),
      hasta(new widgets::DateBox(reloj::hoy(), this)), tipo_(tipo), sesion_(&sesion)
{
    const bool albaran = tipo == TTipoDocumentoVenta::Albaran;
    setWindowTitle(albaran ? QStringLiteral("Listado de albaranes") : QStringLiteral("Opcione Listado Presupuestos"));
    filtrado->addItems({QStringLiteral("CLIENTE"), QStringLiteral("FECHAS")});
    // Set before the signal is connected, so the customer editor is hidden by hand further down to
    // agree with it.
    filtrado->setCurrentText(QStringLiteral("FECHAS"));
    for (QComboBox* o : {orden1, orden2}) {
        // The texts themselves go to the listing as the sort criteria, so rewording one here
        // changes more than what is seen.
        o->addItems({QStringLiteral("Cliente"), QStringLiteral("Fecha"), QStringLiteral("Serie/Ano/Numero")});
        o->setEditable(true);
    }
    orden1->setCurrentText(QStringLiteral("Serie/Ano/Numero"));
    orden2->setCurrentIndex(-1);
    for (QDateEdit* d : {desde, hasta}) d->setCalendarPopup(true);
    {
        // The braces end the query and the transaction before the dialog is laid out, so none
        // stays open while the clerk chooses.
        db::Transaction t(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT CODIGO, NOMBRE FROM INFORMESIMPRESION WHERE EMPRESA = :E AND TIPO = :T "
                                      "AND COALESCE(DESACTIVADO, 0) = 0 ORDER BY CODIGO"));
        // The list holds the active report layouts of this company for the document type. The
        // clerk sees the name, while the code goes along as item data for Imprimir; a null
        // DESACTIVADO counts as active.
        q.bind(QStringLiteral("E"), sesion.EmpresaCodigo()).bind(QStringLiteral("T"), TipoInformeListadoDocumentoVenta(tipo));
        q.execute();
        while (q.next()) tipoInforme->addItem(q.field(1).asString(), q.field(0).asInt());
        q.close();
        t.commit();
    }
    auto* f = new QFormLayout;
    widgets::addRows(f, {{"Seleccione tipo de filtrado", filtrado}, {"Cliente", cliente}, {"Tipo de Informe", tipoInforme},
                         {"Criterio de Ordenación 1", orden1}, {"Criterio de Ordenación 2", orden2}, {"Fecha desde", desde},
                         {"hasta", hasta}});
    auto* aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    auto* b = new QHBoxLayout;
    b->addStretch(1);
    b->addWidget(aceptar);
    b->addWidget(cancelar);
    auto* v = new QVBoxLayout(this);
    v->addLayout(f);
    v->addLayout(b);
    cliente->setVisible(false);
    connect(filtrado, &QComboBox::currentTextChanged, this, [this](const QString& t) { cliente->setVisible(t == QLatin1String("CLIENTE")); });
    connect(aceptar, &QPushButton::clicked, this, [this] {
        // The dialog closes only after a successful print, so after a failure the clerk can change
        // the options and try again.
        if (Imprimir()) accept();
    });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmOpcionesListadoDocumentosVenta::~TfrmOpcionesListadoDocumentosVenta() = default;

// Fills listado_ with the chosen filter and order, then prints it, and returns whether it was
// printed. Errors of the module and of the database are shown here and give false. The dates are
// passed on even when filtering by customer.
bool TfrmOpcionesListadoDocumentosVenta::Imprimir()
{
    const bool porCliente = filtrado->currentText() == QLatin1String("CLIENTE");
    // Zero stands for no customer. A text that is not a number also converts to zero.
    const int codigo = porCliente ? cliente->text().trimmed().toInt() : 0;
    QString nombre;
    if (porCliente) {
        db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        // Customers are looked up under EmpresaClientesEmpresa, which may differ from the company
        // whose documents are listed. The name serves just for the description; if there is no
        // such customer it stays empty.
        db::Query q(t, QStringLiteral("SELECT RAZONSOCIAL FROM CLIENTES WHERE EMPRESA = :E AND CODIGO = :C"));
        q.bind(QStringLiteral("E"), sesion_->EmpresaClientesEmpresa()).bind(QStringLiteral("C"), codigo);
        q.execute();
        if (q.next()) nombre = q.field(0).asString();
        q.close();
        t.commit();
    }
    try {
        // This call has to come first: it fills the listado_ that the next one prints.
        AbreListadoDocumentosVenta(tipo_, sesion_->Conexion(), sesion_->Empresa(), filtrado->currentText(), desde->date(),
                                   hasta->date(), codigo, orden1->currentText(), orden2->currentText(), listado_);
        return ImprimeListadoDocumentosVenta(tipo_, sesion_->Conexion(), sesion_->Empresa(), listado_,
                                             tipoInforme->currentData().toInt(),
                                             DescripcionListadoDocumentosVenta(tipo_, desde->date(), hasta->date(),
                                                                               porCliente ? nombre : QString()));
    } catch (const EVelmora& e) {
        MensajeError(e.message(), true);
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    }
    return false;
}

// ---------------------------------------------------------------- list window

TfrmDocumentosVentaPrincipal::TfrmDocumentosVentaPrincipal(TTipoDocumentoVenta tipo, TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), anos(new QComboBox(this)), tipo_(tipo), sesion_(&sesion),
      dm_(std::make_unique<TDMDocumentoVenta>(sesion, tipo))
{
    const bool albaran = tipo == TTipoDocumentoVenta::Albaran;
    setObjectName(NombreVentanaLista(tipo));
    setWindowTitle(albaran ? QStringLiteral("Albaranes") : QStringLiteral("Presupuestos"));
    anos->setObjectName(QStringLiteral("cbAnos"));
    auto* filtros = new QHBoxLayout;
    filtros->addWidget(new QLabel(QStringLiteral("Años:"), this));
    filtros->addWidget(anos);
    filtros->addStretch(1);
    // The year filter goes in at position 1 of the base window's layout. The cast is unchecked, so
    // it depends on that layout being a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, filtros);

    db::RecordSet& lista = dm_->Lista();
    llenaAnos();
    // The list has to be open before the code below, which goes through its fields and needs the
    // grid's columns. llenaAnos comes before it because the year selected there is the filter.
    dm_->RefrescaLista(anos->currentText());
    const struct {
        const char* campo;
        const char* titulo;
    } titulos[] = {{"ANO", "Año"}, {"SERIE", "Serie"}, {"NUMERO", "Número"}, {"FECHA", "Fecha"}, {"CLICODIGO", "Cod. Cliente"},
                   {"CLIRAZONSOCIAL", "Razón Social"}, {"BASEIMPONIBLE", "B.I."}, {"IVATOTAL", "I.V.A."}, {"TOTAL", "Total"},
                   {"BASE1", "Base 1"}, {"TIPOIVA1", "Tipo I.V.A. 1"}, {"IVA1", "I.V.A. 1"},
                   {"FACTURAANO", "Año Factura"}, {"FACTURASERIE", "Serie Factura"}, {"FACTURANUMERO", "Número Factura"},
                   {"FECHAENTRADA", "Fecha Entrada"}, {"FECHASALIDA", "Fecha Salida"}, {"FECHAPREVISTAENTREGA", "Entrega Prevista"}};
    for (const auto& t : titulos) lista.setLabel(QString::fromLatin1(t.campo), QString::fromUtf8(t.titulo));
    setRecords(&lista, {QStringLiteral("ANO"), QStringLiteral("SERIE"), QStringLiteral("NUMERO")});
    // The table of titles also decides what is seen: a field not named in it is hidden. Delivery
    // notes keep, in addition, whatever begins with FACTURA or FECHAENTRADA. Some fields may have
    // no column in the grid, hence the test on col.
    for (int c = 0; c < lista.fieldCount(); ++c) {
        const QString nombre = lista.fieldDef(c).name;
        bool visible = false;
        for (const auto& t : titulos) visible = visible || nombre == QLatin1String(t.campo);
        if (albaran)
            visible = visible || nombre.startsWith(QLatin1String("FACTURA")) || nombre.startsWith(QLatin1String("FECHAENTRADA"))
                || nombre == QLatin1String("FECHASALIDA") || nombre == QLatin1String("FECHAPREVISTAENTREGA");
        const int col = grid()->columnOf(nombre);
        if (col >= 0) grid()->setColumnHidden(col, !visible);
    }
    // Columns in the order of the titles.
    for (int i = 0; i < int(std::size(titulos)); ++i) {
        // Working from left to right, a column moved to place i leaves those already placed before
        // it where they are. Visual positions change with each move, so they are asked for again
        // every time round.
        const int col = grid()->columnOf(QString::fromLatin1(titulos[i].campo));
        const int visual = grid()->horizontalHeader()->visualIndex(col);
        if (col >= 0 && visual != i) grid()->horizontalHeader()->moveSection(visual, i);
    }
    // Several rows can be chosen because printing, receipts and billing work on the whole
    // selection.
    grid()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    {
        using K = widgets::FooterSummary::Kind;
        QList<widgets::FooterSummary> pie{{QStringLiteral("BASEIMPONIBLE"), K::Sum, {}, 2},
                                          {QStringLiteral("IVATOTAL"), K::Sum, {}, 2},
                                          {QStringLiteral("TOTAL"), K::Sum, {}, 2}};
        // Delivery notes are coloured by their state, while quotations get a count at the front of
        // the footer instead.
        if (albaran)
            grid()->setRowStyle(&EstiloFilaAlbaran);
        else
            pie.prepend({QStringLiteral("NUMERO"), K::Count, QStringLiteral("Pptos.: "), 0});
        grid()->setFooter(pie);
    }
    buscar = toolBar()->addAction(QStringLiteral("Buscar"));
    buscar->setObjectName(QStringLiteral("actBuscar"));
    muestraBusqueda = [](TfrmBusquedaDocumentosVenta& d) { return d.exec() == QDialog::Accepted; };
    connect(buscar, &QAction::triggered, this, [this] {
        TfrmBusquedaDocumentosVenta d(*dm_, this);
        // The search fills the module's own search records, so cancelling it leaves the list as it
        // was. A number of zero means no document was picked.
        if (!muestraBusqueda(d) || d.Elegido.Numero <= 0) return;
        if (!Reposiciona(d.Elegido)) return;
        // The company setting decides whether the found document is opened or just selected. With
        // a document window already open it is only selected.
        if (sesion_->Empresa().EmpresaACCIONDESPUESBUSQUEDA == 1 && !VentanaDocumento())
            editRecord({{QStringLiteral("ANO"), d.Elegido.Ano}, {QStringLiteral("SERIE"), d.Elegido.Serie},
                        {QStringLiteral("NUMERO"), d.Elegido.Numero}});
    });
    auto* menu = new QMenu(this);
    QAction* directa = menu->addAction(QStringLiteral("Impresión directa"));
    QAction* detallada = menu->addAction(QStringLiteral("Impresión detallada"));
    detallada->setObjectName(QStringLiteral("actImpresionDetallada"));
    imprimirDocumentos = toolBar()->addAction(QStringLiteral("Imprimir documentos"));
    imprimirDocumentos->setObjectName(QStringLiteral("actImprimirDocumentos"));
    imprimirDocumentos->setMenu(menu);
    // The layouts are read when the window is built and copied into the lambdas below, so a change
    // in the company settings takes effect when the list is next opened.
    const int diseno = albaran ? sesion.Empresa().EmpresaDisenoAlbaranCliente : sesion.Empresa().EmpresaDisenoPresupuesto;
    const int disenoPdf = albaran ? sesion.Empresa().EmpresaDisenoAlbaranClientePDF : sesion.Empresa().EmpresaDisenoPresupuestoPDF;
    connect(imprimirDocumentos, &QAction::triggered, this, [this, diseno] { Imprimir(diseno, QStringLiteral("imprimir"), {}); });
    connect(directa, &QAction::triggered, this, [this, diseno] { Imprimir(diseno, QStringLiteral("imprimir"), {}); });
    connect(detallada, &QAction::triggered, this, [this] {
        // The layout is chosen by the clerk here instead of coming from the settings. Without a
        // selector, or if the choice is cancelled, nothing is printed; the code may be zero, so
        // just negative ones are turned down.
        ISelectorInformes* selector = SelectorInformes();
        ISelectorInformes::Eleccion eleccion;
        if (selector && selector->Lanza(sesion_->Conexion(), sesion_->EmpresaCodigo(), {TipoInformeDocumentoVenta(tipo_)}, eleccion)
            && eleccion.CodigoModelo >= 0)
            Imprimir(eleccion.CodigoModelo, QStringLiteral("imprimir"), {});
    });
    listados = toolBar()->addAction(QStringLiteral("Listados"));
    listados->setObjectName(QStringLiteral("actListados"));
    connect(listados, &QAction::triggered, this, [this] {
        TfrmOpcionesListadoDocumentosVenta d(tipo_, *sesion_, this);
        d.exec();
    });
    pdf = toolBar()->addAction(QStringLiteral("PDF"));
    pdf->setObjectName(QStringLiteral("actPDF"));
    connect(pdf, &QAction::triggered, this, [this, disenoPdf] {
        // An empty folder name means the clerk cancelled, and then nothing is produced.
        const QString carpeta = Dialogos().folderName(QStringLiteral("Selecciona carpeta para PDF"), QString());
        if (!carpeta.isEmpty()) Imprimir(disenoPdf, QStringLiteral("PDF"), carpeta);
    });
    if (albaran) {
        resguardo = toolBar()->addAction(QStringLiteral("Resguardo"));
        resguardo->setObjectName(QStringLiteral("actResguardo"));
        connect(resguardo, &QAction::triggered, this, [this] {
            try {
                // The try surrounds the whole loop, so an error at one note also leaves the
                // remaining ones without a receipt, and a single message is shown.
                for (const TIdDocumentoVenta& id : Seleccionados())
                    ImprimeResguardo(sesion_->Conexion(), sesion_->Empresa(), id, PuertoTicket());
            } catch (const EVelmora& e) {
                MensajeError(e.message(), true);
            }
        });
        facturar = toolBar()->addAction(QStringLiteral("Facturar"));
        facturar->setObjectName(QStringLiteral("actFacturar"));
        simplificada = toolBar()->addAction(QStringLiteral("Simplificada"));
        simplificada->setObjectName(QStringLiteral("actSimplificada"));
        connect(facturar, &QAction::triggered, this, [this] { Facturar(false); });
        connect(simplificada, &QAction::triggered, this, [this] { Facturar(true); });
    }
    // Qt sends activated only for a choice made by the user. RefrescaGrid refills this same combo
    // and sets its index, which with currentIndexChanged would call it again from inside.
    connect(anos, &QComboBox::activated, this, [this] { RefrescaGrid(); });
    // After a save the list is read again and the cursor goes to the key in the signal.
    // RefrescaGrid tries to return to the former row first, so focusKey has to come after it.
    connect(dm_.get(), &TDMDocumentoVenta::Guardado, this, [this](int ano, const QString& serie, int numero) {
        RefrescaGrid();
        focusKey({{QStringLiteral("ANO"), ano}, {QStringLiteral("SERIE"), serie}, {QStringLiteral("NUMERO"), numero}});
    });
    if (lista.rowCount() > 0) lista.last();
}

// Chooses the background of one delivery note row. Being billed comes first, so a billed note with
// a zero total takes the billed colour. The null test on the total matters because importeDe would
// turn a null into zero and colour the row as not yet valued.
widgets::RowStyle TfrmDocumentosVentaPrincipal::EstiloFilaAlbaran(const db::RecordSet& r, int fila)
{
    widgets::RowStyle estilo;
    const QVariant factura = r.valueAt(fila, r.fieldIndex(QStringLiteral("FACTURANUMERO")));
    const QVariant total = r.valueAt(fila, r.fieldIndex(QStringLiteral("TOTAL")));
    if (!factura.isNull() && factura.toLongLong() != 0)
        estilo.background = ColorAlbaranFacturado;
    else if (!total.isNull() && importeDe(total).isZero())
        estilo.background = ColorAlbaranPendienteValorar;
    return estilo;
}

// Composes the heading of a group by going through the rows shown in the grid, so what is filtered
// out does not count. A row belongs to the group when the text of its cell equals valor.
QString TfrmDocumentosVentaPrincipal::TextoGrupo(const QString& campo, const QString& valor) const
{
    int cuenta = 0;
    Currency base, iva, total;
    widgets::GridView* g = grid();
    // Null amounts are skipped, which leaves the sum as it was.
    const auto suma = [&](int fila, const char* c, Currency& a) {
        const QVariant v = g->cellValue(fila, QString::fromLatin1(c));
        if (!v.isNull()) a += importeDe(v);
    };
    for (int fila = 0; fila < g->shownRowCount(); ++fila) {
        if (g->cellValue(fila, campo).toString() != valor) continue;
        ++cuenta;
        suma(fila, "BASEIMPONIBLE", base);
        suma(fila, "IVATOTAL", iva);
        suma(fila, "TOTAL", total);
    }
    if (tipo_ == TTipoDocumentoVenta::Albaran)
        return QStringLiteral("Facturas: %1  -  B.I.: %2  -  IVA: %3  -  Total: %4")
            .arg(cuenta)
            .arg(FormateaImporte(base, 2), FormateaImporte(iva, 2), FormateaImporte(total, 2));
    // The count goes in first and takes %1, so 3 rows give "3 pptos." with %2 to %4 still free;
    // the three amounts then fill those in order.
    return QStringLiteral("%1 pptos.  -  %2  -  %3  -  %4").arg(cuenta).arg(FormateaImporte(base, 2), FormateaImporte(iva, 2), FormateaImporte(total, 2));
}

TfrmDocumentosVentaPrincipal::~TfrmDocumentosVentaPrincipal()
{
    // Document windows work on this window's module: they go first.
    if (QWidget* w = widgets::openWindow(NombreVentanaDocumento(tipo_))) delete w;
}

// Reads the years again, as a save or a deletion may have added or removed one, and keeps the
// clerk's choice. The text has to be saved before clear, which empties it. On the first call
// nothing is chosen and the current year is tried.
void TfrmDocumentosVentaPrincipal::llenaAnos()
{
    const QString elegido = anos->currentText();
    anos->clear();
    const QStringList lista = dm_->AnosLista();
    anos->addItems(lista);
    anos->addItem(kTodos);
    int i = anos->findText(elegido.isEmpty() ? QString::number(reloj::hoy().year()) : elegido);
    // When the wanted year is not there, the last one of the list is taken. With no years at all,
    // index 0 is kTodos, the only item.
    if (i < 0) i = lista.isEmpty() ? 0 : int(lista.size()) - 1;
    anos->setCurrentIndex(i);
}

// Reads years and list again and returns to the row the clerk was on. The key is taken beforehand
// because the refresh moves the cursor; if the row is gone, for instance after a deletion, there
// is nothing to go back to.
void TfrmDocumentosVentaPrincipal::RefrescaGrid()
{
    const QVariantMap clave = currentKey();
    llenaAnos();
    dm_->RefrescaLista(anos->currentText());
    if (!clave.isEmpty()) focusKey(clave);
}

// Looks the window up by name each time instead of keeping a pointer, which would dangle once a
// closed window deletes itself.
TfrmDocumentoVenta* TfrmDocumentosVentaPrincipal::VentanaDocumento() const
{
    return qobject_cast<TfrmDocumentoVenta*>(widgets::openWindow(NombreVentanaDocumento(tipo_)));
}

// Returns a window only when it has just been created. If one is already open it is brought to the
// front and null is returned, so callers do not load another document over the one being edited.
TfrmDocumentoVenta* TfrmDocumentosVentaPrincipal::abreDocumento()
{
    if (TfrmDocumentoVenta* abierta = VentanaDocumento()) {
        widgets::bringToFront(abierta);
        return nullptr;
    }
    bool creada = false;
    auto* w = widgets::openOnce<TfrmDocumentoVenta>(NombreVentanaDocumento(tipo_), [this] {
        // The window borrows this list's module, which is why the list must not go away before it.
        auto* v = new TfrmDocumentoVenta(*dm_);
        v->setAttribute(Qt::WA_DeleteOnClose);
        return v;
    }, &creada);
    return creada ? w : nullptr;
}

// Does nothing more when a document window was already open. If the module refuses the new
// document, its reason is shown.
void TfrmDocumentosVentaPrincipal::createRecord()
{
    if (TfrmDocumentoVenta* w = abreDocumento()) {
        try {
            w->Nuevo();
        } catch (const EVelmora& e) {
            MensajeAviso(e.message(), true);
        }
    }
}

void TfrmDocumentosVentaPrincipal::editRecord(const QVariantMap& key)
{
    // A key without a number converts to zero, so an empty list or a missing selection ends here
    // before a window is created.
    if (key.value(QStringLiteral("NUMERO")).toInt() <= 0) return;
    if (TfrmDocumentoVenta* w = abreDocumento()) {
        // When the document cannot be opened, perhaps because another user deleted it after the
        // list was read, the new window is closed, and WA_DeleteOnClose then frees it.
        if (!w->Modificar(key.value(QStringLiteral("ANO")).toInt(), key.value(QStringLiteral("SERIE")).toString(),
                          key.value(QStringLiteral("NUMERO")).toInt()))
            w->close();
    }
}

void TfrmDocumentosVentaPrincipal::deleteRecord(const QVariantMap& key)
{
    // Not under an open document window, which works on the same datasets.
    if (TfrmDocumentoVenta* abierta = VentanaDocumento()) {
        widgets::bringToFront(abierta);
        return;
    }
    const bool albaran = tipo_ == TTipoDocumentoVenta::Albaran;
    if (!MensajePregunta(albaran ? QStringLiteral("¿Está seguro de que desea eliminar el albarán seleccionado?")
                                 : QStringLiteral("¿Está seguro de que desea eliminar el presupuesto seleccionado?"),
                         2, true))
        return;
    // A refusal by the module carries its own message and is shown as a warning. Database errors
    // are split into a document held by another user, which has its own text, and the rest. In
    // these cases the method returns without refreshing, as nothing was deleted.
    try {
        dm_->Elimina(key.value(QStringLiteral("ANO")).toInt(), key.value(QStringLiteral("SERIE")).toString(),
                     key.value(QStringLiteral("NUMERO")).toInt());
    } catch (const db::Refused& e) {
        MensajeAviso(e.message(), true);
        return;
    } catch (const db::Error& e) {
        // A document another user's open transaction holds is refused at once, as its save is.
        if (e.isLockConflict())
            MensajeAviso(textoBloqueo(albaran), true);
        else
            MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e), true);
        return;
    }
    RefrescaGrid();
}

// Moves the list to a document found by the search. It first tries the list as it stands and, if
// the document is not there, widens it to all years and tries once more. False means it could not
// be found even so, and the clerk has been told.
bool TfrmDocumentosVentaPrincipal::Reposiciona(const TIdDocumentoVenta& id)
{
    const QVariantMap clave{{QStringLiteral("ANO"), id.Ano}, {QStringLiteral("SERIE"), id.Serie}, {QStringLiteral("NUMERO"), id.Numero}};
    if (!focusKey(clave)) {
        // Setting the index from code does not send activated, so the list has to be refreshed
        // explicitly. The combo is changed too, so that it agrees with what is listed.
        anos->setCurrentIndex(anos->findText(kTodos));
        dm_->RefrescaLista(kTodos);
        if (!focusKey(clave)) {
            MensajeError(tipo_ == TTipoDocumentoVenta::Albaran ? QStringLiteral("No se ha podido reposicionar en el albarán buscado.")
                                                               : QStringLiteral("No se ha podido reposicionar en la Presupuesto buscado."),
                         true);
            return false;
        }
    }
    // Drops what was selected before, so that a print or billing order given next acts on the
    // found document alone.
    grid()->clearSelection();
    grid()->selectRow(records()->currentRow());
    return true;
}

// Prints the selected documents with one layout, either to the printer or as PDF into ruta, and
// passes on the printing function's result. Errors are shown here and give 0, so the menu actions
// need no handling of their own.
int TfrmDocumentosVentaPrincipal::Imprimir(int modelo, const QString& formato, const QString& ruta)
{
    try {
        return ImprimeDocumentosVenta(tipo_, sesion_->Conexion(), sesion_->Empresa(), Seleccionados(), modelo, formato, ruta);
    } catch (const EVelmora& e) {
        MensajeError(e.message(), true);
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    }
    return 0;
}

// Gives the keys of the selected rows, or of the current row when none is selected, so the actions
// work without an explicit selection. The result is empty just when there is no current row
// either. Row numbers refer to the record set, not to positions in the grid.
QList<TIdDocumentoVenta> TfrmDocumentosVentaPrincipal::Seleccionados() const
{
    const db::RecordSet& lista = *records();
    QList<int> filas = grid()->selectedRecordRows();
    if (filas.isEmpty() && lista.currentRow() >= 0) filas << lista.currentRow();
    const int a = lista.fieldIndex(QStringLiteral("ANO")), s = lista.fieldIndex(QStringLiteral("SERIE")),
              n = lista.fieldIndex(QStringLiteral("NUMERO"));
    QList<TIdDocumentoVenta> ids;
    for (int f : filas) ids << TIdDocumentoVenta{lista.valueAt(f, s).toString(), lista.valueAt(f, a).toInt(), lista.valueAt(f, n).toInt()};
    return ids;
}

// Bills the selected delivery notes together, with a ticket and the simplified series if conTicket
// is set. Without a ticket the series is passed empty.
void TfrmDocumentosVentaPrincipal::Facturar(bool conTicket)
{
    const QList<TIdDocumentoVenta> ids = Seleccionados();
    if (ids.isEmpty()) return;
    const TAjustesEmpresa& e = sesion_->Empresa();
    // The setting becomes a word for the billing function: 1 gives "simple", 2 gives "detallado"
    // and other values an empty text.
    const QString detalle = e.EmpresaFacturaDetalleLineas == 1 ? QStringLiteral("simple")
        : e.EmpresaFacturaDetalleLineas == 2                   ? QStringLiteral("detallado")
                                                               : QString();
    try {
        FacturaAlbaranes(*sesion_, ids, detalle, conTicket ? e.EmpresaSerieFacturaSimplificada : QString(), conTicket);
    } catch (const db::Refused& x) {
        // A refusal without text is passed over in silence instead of showing an empty box.
        if (!x.message().isEmpty()) MensajeAviso(x.message(), true);
    } catch (const db::Error& x) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(x), true);
    } catch (const EVelmora& x) {
        MensajeError(x.message(), true);
    }
    // Runs after an error too, so the list shows the state the notes were really left in.
    RefrescaGrid();
}

// The list cannot close while its document window is open, since that window works on this one's
// module and may hold unsaved changes. It is brought to the front so the clerk sees what has to be
// closed first.
void TfrmDocumentosVentaPrincipal::closeEvent(QCloseEvent* e)
{
    if (TfrmDocumentoVenta* abierta = VentanaDocumento()) {
        widgets::bringToFront(abierta);
        e->ignore();
        return;
    }
    widgets::ListWindow::closeEvent(e);
}

// Opens the list of one type, or returns the one already open, since the registry name is the
// same. The session must outlive the window, which keeps a pointer to it.
TfrmDocumentosVentaPrincipal* AbreDocumentosVenta(TTipoDocumentoVenta tipo, TContextoSesion& sesion)
{
    return widgets::openOnce<TfrmDocumentosVentaPrincipal>(NombreVentanaLista(tipo), [&] {
        auto* w = new TfrmDocumentosVentaPrincipal(tipo, sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

// Registers an opener by name for both lists, so they can be opened without knowing their classes.
// It creates no window itself.
void InstalaVentanasPresupuestos()
{
    for (TTipoDocumentoVenta tipo : {TTipoDocumentoVenta::Albaran, TTipoDocumentoVenta::Presupuesto})
        widgets::registerOpener(NombreVentanaLista(tipo), [tipo]() -> QWidget* {
            // The main module is asked for when the window is opened, not when the opener is
            // registered, so registration can come before it exists. Without it the opener returns
            // null. The type is captured by value because the loop variable is gone by then.
            TDMPrincipal* dm = DMPrincipal();
            return dm ? AbreDocumentosVenta(tipo, dm->Contexto()) : nullptr;
        });
}

} // namespace sales
