/*
 * Builds the window that edits a delivery note or a quotation, and the dialog that edits one of
 * its lines. One class serves both kinds: EsAlbaran() on the module decides which widgets are
 * created, so pointers to widgets of a single kind are tested before use where both kinds pass.
 * The constructor lays out the pages and hands the base window a set of callbacks into the module.
 * Nuevo() or Modificar() then loads the module and calls empieza(), which needs the record and
 * soloLectura_ already in place. Changes made in the module come back as signals that reload the
 * fields, and its Guardado signal files a note's attached documents.
 */
#include "sales/ui/VentanaDocumentoVenta.h"

#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QVBoxLayout>

#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/ui/PreferenciasUsuario.h"
#include "core/ui/Principal.h"
#include "db/Error.h"
#include "db/Transaction.h"
#include "masterdata/Clientes.h"
#include "masterdata/ui/VentanasClientes.h"
#include "output/ui/FrameDocumentos.h"
#include "widgets/FieldBinder.h"
#include "widgets/FieldGrid.h"
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"
#include "widgets/RowEditing.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"

namespace sales {

namespace {

// The key under which the article search is installed. InstalaBusquedaArticulo(), the line dialog
// and BuscaArticuloLinea() must all use this same text, or the grid would not find the search that
// was installed for the dialog.
const char* const kClaseLinea = "TfrmDocumentoVentaLinea";

// The question before a document's changes are dropped.
QString preguntaCancelar(bool albaran)
{
    return QStringLiteral("Si cancela perderá los cambios que hayan sido realizados en %1.\r\n¿Esta seguro de que desea cancelar?")
        .arg(albaran ? QStringLiteral("este albarán") : QStringLiteral("este presupuesto"));
}

// Opens a lookup list for one company. The SQL must contain the parameter :EMPRESA, which is
// filled in before the query is opened. The record set belongs to padre and is freed with it, so
// the combos that look into it need no cleanup of their own.
db::RecordSet* consulta(QObject* padre, TContextoSesion& sesion, const QString& sql, int empresa)
{
    auto* r = new db::RecordSet(padre);
    r->setSelectSql(sql);
    r->setParam(QStringLiteral("EMPRESA"), empresa);
    r->open(sesion.Conexion());
    return r;
}

// A label showing an amount, right-aligned, named after its field.
QLabel* etiquetaImporte(QWidget* padre, const QString& campo)
{
    auto* l = new QLabel(padre);
    // The object name is derived from the field, so TOTAL gives "dbtxtTOTAL". Renaming a field in
    // the calls below therefore also renames its label.
    l->setObjectName(QStringLiteral("dbtxt") + campo);
    l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    l->setMinimumWidth(70);
    return l;
}

} // namespace

QString TextoBloqueoDocumentoVenta(TTipoDocumentoVenta tipo)
{
    return tipo == TTipoDocumentoVenta::Albaran ? QStringLiteral("La modificación de este albarán está bloqueada por otro usuario.")
                                                : QStringLiteral("La modificación de este presupuesto está bloqueada por otro usuario.");
}

// Also the name under which the constructor presents the window, so the two kinds are told apart
// wherever windows are known by name.
QString NombreVentanaDocumento(TTipoDocumentoVenta tipo)
{
    return tipo == TTipoDocumentoVenta::Albaran ? QStringLiteral("frmAlbaran") : QStringLiteral("frmPresupuesto");
}

// ---------------------------------------------------------------- document window

TfrmDocumentoVenta::TfrmDocumentoVenta(TDMDocumentoVenta& dm, QWidget* parent)
    : widgets::DocumentWindow(parent), numero(new QLabel(this)), paginas(new QTabWidget(this)), lineas(new widgets::GridView(this)),
      nuevaLinea(new QPushButton(QStringLiteral("&Nueva"), this)), editarLinea(new QPushButton(QStringLiteral("&Editar"), this)),
      eliminarLinea(new QPushButton(QStringLiteral("E&liminar"), this)),
      aceptarLinea(new QPushButton(QStringLiteral("&Aceptar"), this)), cancelarLinea(new QPushButton(QStringLiteral("&Cancelar"), this)),
      dm_(&dm), rejillas_(std::make_unique<widgets::StoredGridLayouts>())
{
    TfrmPrincipal* principal = FrmPrincipal();
    // Without the main window (tests, tools) lines are edited in the grid.
    ModoLineas = principal ? principal->ModoLineas : QStringLiteral("Rejilla");
    // The default way to show each dialog is modal, answering true on acceptance. BuscaCliente()
    // and abreDialogoLinea() go through these members instead of calling exec() themselves, so
    // another function can supply the answer without a dialog on screen.
    muestraBusquedaCliente = [](masterdata::TfrmClienteBusqueda& d) { return d.exec() == QDialog::Accepted; };
    muestraLinea = [](TfrmDocumentoVentaLinea& d) { return d.exec() == QDialog::Accepted; };
    const bool albaran = dm.EsAlbaran();
    presenta(NombreVentanaDocumento(dm.Clase().tipo), albaran ? QStringLiteral("Albarán") : QStringLiteral("Presupuesto"),
             &dm.Documento(), preguntaCancelar(albaran));
    TContextoSesion& sesion = dm.Sesion();
    // Opened before the pages are built, because the customer combo and the origin combo both look
    // into it. It is filtered by EmpresaClientesEmpresa(), whereas payment terms and bank accounts
    // use EmpresaCodigo(): the customers may be kept under another company code than the
    // documents.
    clientes_ = consulta(this, sesion, QStringLiteral("SELECT CODIGO, RAZONSOCIAL FROM CLIENTES WHERE EMPRESA = :EMPRESA ORDER BY RAZONSOCIAL"),
                         sesion.EmpresaClientesEmpresa());

    // The order of the builders matters. The document page comes before the management page, which
    // shares the text of its description editor, and the builders together must have run before
    // the parts are collected below, as they create the panels listed there.
    panelSuperior = construyeCabecera();
    body()->addWidget(panelSuperior);
    paginas->setObjectName(QStringLiteral("pcPaginas"));
    paginas->addTab(construyePaginaDocumento(), albaran ? QStringLiteral("Albarán") : QStringLiteral("Presupuesto"));
    paginas->addTab(construyePaginaGestion(), QStringLiteral("Gestión"));
    if (albaran) {
        // Delivery notes alone have this page. For a quotation documentos stays unset, and the
        // signal connection, the release callback and the destructor each test it.
        documentos = new TframeDocumentos(sesion, paginas);
        documentos->setObjectName(QStringLiteral("frameDocumentos"));
        paginas->addTab(documentos, QStringLiteral("Documentos"));
    }
    paginas->setCurrentIndex(0);
    auto* centro = new QHBoxLayout;
    centro->addWidget(paginas, 1);
    centro->addWidget(construyeTotales());
    body()->addLayout(centro, 1);
    configuraLineas();
    // Fits a 1366x768 screen with the main window's bars around its work area.
    resize(1160, 600);

    // What the base window needs to drive this document: the records, the pages and the calls into
    // the module. The callbacks hold a reference to the module and the destructor still uses it,
    // so the module must outlive this window.
    Partes p;
    p.cabecera = &dm.Documento();
    p.registroLineas = &dm.Lineas();
    // grupoCliente, panelTotales and panelSuperior are assigned by the builders above; filling
    // this list earlier would hand over pointers that are not set yet.
    p.bloqueadasAlEditar = {aceptar, cancelar, grupoCliente, panelTotales, panelSuperior};
    p.paginaLineas = paginas->widget(0);
    p.paginaVencimientos = paginaGestion;
    p.vuelveALinea = true;
    p.avisosInmediatos = true;
    p.botonEliminarLinea = 1;
    p.transaccion = [&dm]() -> db::Transaction& { return dm.Transaccion(); };
    p.guarda = [&dm] { dm.Guarda(); };
    // The module renumbers a key taken meanwhile itself, and tells when it cannot.
    p.renumera = [] { return false; };
    p.cancela = [&dm] { dm.Cancela(); };
    p.nuevaLinea = [&dm] { dm.NuevaLinea(); };
    p.eliminaLinea = [&dm] { dm.EliminaLinea(); };
    // A reload can bring a document with or without a customer, so the read-only state of the
    // holder fields has to be worked out again afterwards.
    p.trasRecargar = [this] { muestraDatosTitular(); };
    if (documentos) p.sueltaDocumentos = [this] { documentos->SueltaDocumento(); };
    // The amounts as they are held (a company calculating with four decimals keeps four), at
    // least with the company's decimals, so that the panel adds up.
    p.decimalesImportes = dm.Empresa().DecMostrar > 0 ? dm.Empresa().DecMostrar : 2;
    // The upper limit is fixed, while the lower one follows the company: DecMostrar 3 gives
    // amounts from three to four decimals, and DecMostrar 0 falls back to two to four.
    p.decimalesHasta = 4;
    configuraDocumento(std::move(p));
    Guardado g;
    g.conflictoInmediato = true;
    g.textoConflicto = albaran ? QStringLiteral("Los cambios introducidos han sido descartados debido a que otro usuario ha modificado el albarán.")
                               : QStringLiteral("Los cambios introducidos han sido descartados debido a que otro usuario ha modificado el presupuesto.");
    g.textoBloqueo = TextoBloqueoDocumentoVenta(dm.Clase().tipo);
    // Set for delivery notes only; a quotation keeps whatever Guardado starts with.
    if (albaran) g.textoValidacion = QStringLiteral("El campo\r\n");
    configuraGuardado(g);

    // Any field change reloads the editors, whichever field it was, because writing one field can
    // make the module change others. The window is the context object of these connections, so
    // they end with it and no signal reaches a destroyed window.
    connect(&dm.Documento(), &db::RecordSet::fieldChanged, this, [this](int, int) { recargaCampos(); });
    connect(&dm, &TDMDocumentoVenta::CambiaCliente, this, [this] { recargaCampos(); });
    connect(&dm, &TDMDocumentoVenta::CambiaClave, this, [this](int) { recargaCampos(); });
    // Connected to the module's own signal rather than done after the save call, because the
    // signal carries the key the note really received.
    if (documentos)
        connect(&dm, &TDMDocumentoVenta::Guardado, this,
                [this](int ano, const QString& serie, int numero) { guardaDocumentos(ano, serie, numero); });
}

TfrmDocumentoVenta::~TfrmDocumentoVenta()
{
    // Grid layouts are stored however the window is closed, whether the document was saved or not.
    rejillas_->save();
    if (documentos) documentos->SueltaDocumento();
    // A state other than Browse means an insert or edit is still pending, so it is cancelled here
    // instead of being left behind in the module, which lives on after the window. A document
    // already back in Browse is not touched.
    if (dm_->Documento().isOpen() && dm_->Documento().state() != db::RecordSet::State::Browse) dm_->Cancela();
}

QWidget* TfrmDocumentoVenta::construyeCabecera()
{
    const bool albaran = dm_->EsAlbaran();
    QWidget* arriba = widgets::namedWidget(this, "pnlSuperior");
    auto* h = new QHBoxLayout(arriba);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new QLabel(QStringLiteral("Número:"), arriba));
    numero->setObjectName(albaran ? QStringLiteral("dbtxtCodAlbCompleto") : QStringLiteral("dbtxtCodigo"));
    numero->setMinimumWidth(110);
    h->addWidget(numero);
    editsClave_ = construyeClave(h, arriba, numero, 2);
    // The year follows the date; the series and the number renumber.
    claveAno->setReadOnly(true);
    claveAno->setFocusPolicy(Qt::NoFocus);
    if (!albaran) {
        // A quotation's key is always shown, never its code.
        editsClave_->before = [](bool editando) { return editando; };
        // The hook above answers true only to a request to start editing. MuestraEditsClave()
        // follows the same rule from its side and never asks for false on a quotation.
        editsClave_->setEditing(true);
    }
    h->addSpacing(12);
    fecha = widgets::dateEditor(arriba, "FECHA");
    fields().bind(fecha, QStringLiteral("FECHA"));
    auto* lFecha = new QLabel(QStringLiteral("Fecha:"), arriba);
    lFecha->setBuddy(fecha);
    h->addWidget(lFecha);
    h->addWidget(fecha);
    if (albaran) {
        // These three dates exist on delivery notes only; for a quotation neither the panel nor
        // its editors are created.
        panelFechas = widgets::namedWidget(arriba, "pnlFechas");
        auto* f = new QHBoxLayout(panelFechas);
        f->setContentsMargins(12, 0, 0, 0);
        // Creates one labelled date editor. The field name serves twice, as the name given to the
        // editor and as the field it is bound to, so the two cannot drift apart.
        const auto dia = [&](const char* etiqueta, const char* campo) {
            QDateEdit* d = widgets::dateEditor(panelFechas, campo);
            fields().bind(d, QString::fromLatin1(campo));
            auto* l = new QLabel(QString::fromUtf8(etiqueta), panelFechas);
            l->setBuddy(d);
            f->addWidget(l);
            f->addWidget(d);
            return d;
        };
        entrada = dia("Entrada:", "FECHAENTRADA");
        prevista = dia("Prevista:", "FECHAPREVISTAENTREGA");
        salida = dia("Salida:", "FECHASALIDA");
        h->addWidget(panelFechas);
    }
    h->addStretch(1);
    return arriba;
}

QWidget* TfrmDocumentoVenta::construyePaginaDocumento()
{
    const bool albaran = dm_->EsAlbaran();
    QWidget* pagina = widgets::namedWidget(paginas, albaran ? "tsAlbaran" : "tsPresupuesto");
    auto* v = new QVBoxLayout(pagina);

    grupoCliente = widgets::groupBox(pagina, albaran ? QStringLiteral("Cliente") : QStringLiteral("Datos del cliente"), "gbCliente");
    auto* gc = new QGridLayout(grupoCliente);
    cliente = new widgets::TVelEditComboButton(grupoCliente);
    cliente->setObjectName(QStringLiteral("dbedtCLICODIGO"));
    cliente->SetLookup(clientes_, QStringLiteral("CODIGO"), QStringLiteral("RAZONSOCIAL"));
    cliente->SetIncrementalSearch(true);
    // Room for the customer's name beside the card buttons.
    cliente->setMinimumWidth(320);
    widgets::bindLookup(fields(), &dm_->Documento(), cliente, QStringLiteral("CLICODIGO"));
    // This is the combo's own button, not a new one. Its click arrives as the combo's ButtonClick
    // signal, connected to BuscaCliente() at the end of this method.
    buscarCliente = cliente->Boton();
    buscarCliente->setToolTip(QStringLiteral("Buscar cliente"));
    fichaCliente = widgets::toolButton(grupoCliente, "btnCliente", QStringLiteral("Ficha"), QStringLiteral("Abrir ficha del cliente"));
    auto* botones = new QHBoxLayout;
    botones->setContentsMargins(0, 0, 0, 0);
    botones->addWidget(cliente, 1);
    botones->addWidget(fichaCliente);
    if (!albaran) {
        // Created for quotations only, hence the null tests where it is connected and where
        // empieza() enables it.
        recuperarCliente = widgets::toolButton(grupoCliente, "btnClienteRefrescar", QStringLiteral("Recuperar"),
                                               QStringLiteral("Recuperar los datos del cliente de su ficha"));
        botones->addWidget(recuperarCliente);
    }
    // Creates a holder field bound to its column, with a limit on its length. A field added here
    // must also join the list in muestraDatosTitular(), or it would stay editable when a customer
    // is chosen.
    const auto titular = [&](const char* campo, int largo) {
        QLineEdit* e = widgets::textEditor(fields(), grupoCliente, campo, largo);
        return e;
    };
    razonSocial = titular("CLIRAZONSOCIAL", 150);
    direccion = titular("CLIDIRECCION", 150);
    codPostal = titular("CLICODIGOPOSTAL", 10);
    poblacion = titular("CLILOCALIDAD", 50);
    provincia = titular("CLIPROVINCIA", 50);
    nif = titular("CLINIFCIF", 12);
    pais = titular("CLIPAIS", 150);
    auto* clienteLabel = new QLabel(QStringLiteral("Cliente:"), grupoCliente);
    clienteLabel->setBuddy(cliente->Edit());
    gc->addWidget(clienteLabel, 0, 0);
    gc->addLayout(botones, 0, 1);
    widgets::layFields(gc, {{"CIF/NIF:", nif, 0, 2}, {"Razón social:", razonSocial, 1, 0}, {"Dirección:", direccion, 1, 2},
                            {"Cód. postal:", codPostal, 2, 0}, {"Población:", poblacion, 2, 2}, {"Provincia:", provincia, 3, 0},
                            {"País:", pais, 3, 2}},
                      grupoCliente);
    // Labels sit in columns 0 and 2 and editors in 1 and 3, so only the editor columns grow with
    // the window.
    gc->setColumnStretch(1, 1);
    gc->setColumnStretch(3, 1);
    v->addWidget(grupoCliente);

    grupoDetalle = widgets::groupBox(pagina, QStringLiteral("Detalle"), "gbDetalle");
    auto* vd = new QVBoxLayout(grupoDetalle);
    lineas->setObjectName(QStringLiteral("cxGridLineas"));
    lineas->setParent(grupoDetalle);
    vd->addWidget(lineas, 1);
    auto* fila = new QHBoxLayout;
    widgets::addCommandButtons(fila, {{nuevaLinea, "btnLinNueva"}, {editarLinea, "btnLinEditar"}, {eliminarLinea, "btnLinEliminar"},
                                      {aceptarLinea, "btnLinAceptar"}, {cancelarLinea, "btnLinCancelar"}});
    fila->addStretch(1);
    vd->addLayout(fila);
    conectaLineas({lineas, nuevaLinea, editarLinea, eliminarLinea, aceptarLinea, cancelarLinea});
    if (albaran) {
        descripcion = new QPlainTextEdit(grupoDetalle);
        descripcion->setObjectName(QStringLiteral("dbmOBSERVACIONES"));
        descripcion->setMaximumHeight(54);
        // For a delivery note this is the one editor bound to OBSERVACIONES. The management page
        // shows the same text through a shared document and must not bind the field a second time.
        fields().bind(descripcion, QStringLiteral("OBSERVACIONES"));
        auto* l = new QLabel(QStringLiteral("Descripción general:"), grupoDetalle);
        l->setBuddy(descripcion);
        vd->addWidget(l);
        vd->addWidget(descripcion);
    }
    v->addWidget(grupoDetalle, 1);

    connect(cliente, &widgets::TVelEditComboButton::ButtonClick, this, &TfrmDocumentoVenta::BuscaCliente);
    connect(fichaCliente, &QToolButton::clicked, this, &TfrmDocumentoVenta::AbreFichaCliente);
    if (recuperarCliente) connect(recuperarCliente, &QToolButton::clicked, this, &TfrmDocumentoVenta::RecuperaCliente);
    return pagina;
}

QWidget* TfrmDocumentoVenta::construyePaginaGestion()
{
    const bool albaran = dm_->EsAlbaran();
    TContextoSesion& sesion = dm_->Sesion();
    paginaGestion = widgets::namedWidget(paginas, "tsGestion");
    auto* v = new QVBoxLayout(paginaGestion);
    if (albaran) {
        QGroupBox* g = widgets::groupBox(paginaGestion, QStringLiteral("Facturación"), "gbFacturacion");
        auto* h = new QHBoxLayout(g);
        // The three parts of the invoice key are bound fields like the rest, so the loop over the
        // bound editors in empieza() switches them off for a read-only document.
        facturaAno = widgets::textEditor(fields(), g, "FACTURAANO");
        facturaSerie = widgets::textEditor(fields(), g, "FACTURASERIE", 2);
        facturaNumero = widgets::textEditor(fields(), g, "FACTURANUMERO");
        auto* l = new QLabel(QStringLiteral("Factura:"), g);
        l->setBuddy(facturaAno);
        h->addWidget(l);
        for (QLineEdit* e : {facturaAno, facturaSerie, facturaNumero}) {
            e->setMaximumWidth(80);
            h->addWidget(e);
        }
        h->addStretch(1);
        v->addWidget(g);
    } else {
        // Payment terms and the company's bank accounts of the current company.
        formasPago_ = consulta(this, sesion, QStringLiteral("SELECT CODIGO, NOMBRE FROM FORMAPAGO WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"),
                               sesion.EmpresaCodigo());
        bancos_ = consulta(this, sesion, QStringLiteral("SELECT CODIGO, ENTIDAD FROM CUENTASBANCOSEMPRESA WHERE EMPRESA = :EMPRESA ORDER BY CODIGO"),
                           sesion.EmpresaCodigo());
        QGroupBox* g = widgets::groupBox(paginaGestion, QStringLiteral("Gestión administrativa"), "gbGestionAdministrativa");
        auto* f = new QFormLayout(g);
        formaPago = new widgets::TVelEditComboButton(g);
        formaPago->setObjectName(QStringLiteral("dbedtFORMAPAGO"));
        formaPago->SetLookup(formasPago_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
        widgets::bindLookup(fields(), &dm_->Documento(), formaPago, QStringLiteral("FORMAPAGO"));
        cuentaBanco = new widgets::TVelEditComboButton(g);
        cuentaBanco->setObjectName(QStringLiteral("dbedtCUENTABANCO"));
        cuentaBanco->SetLookup(bancos_, QStringLiteral("CODIGO"), QStringLiteral("ENTIDAD"));
        widgets::bindLookup(fields(), &dm_->Documento(), cuentaBanco, QStringLiteral("CUENTABANCO"));
        widgets::addRows(f, {{"Forma de pago:", formaPago}, {"Cuenta propia:", cuentaBanco}});
        v->addWidget(g);
    }
    QGroupBox* go = widgets::groupBox(paginaGestion, QStringLiteral("Observaciones"), "gbObservaciones");
    auto* vo = new QVBoxLayout(go);
    // On a delivery note this editor has no binding of its own: what is typed here reaches the
    // record through the QTextDocument it shares with descripcion. A quotation has no descripcion,
    // so there this editor is the bound one.
    observaciones = new QPlainTextEdit(go);
    observaciones->setObjectName(QStringLiteral("dbmOBSERVACIONES2"));
    if (descripcion) observaciones->setDocument(descripcion->document());   // one text, two editors
    else fields().bind(observaciones, QStringLiteral("OBSERVACIONES"));
    vo->addWidget(observaciones);
    v->addWidget(go, 1);
    // The origin's combo is there, hidden.
    auto* fp = new QHBoxLayout;
    auto* lProcedencia = new QLabel(QStringLiteral("Procedencia:"), paginaGestion);
    procedencia = new widgets::TVelEditComboButton(paginaGestion);
    procedencia->setObjectName(QStringLiteral("dbedtPROCEDENCIA"));
    // Looks into the same record set as the customer combo, so the customer list is queried once
    // for both.
    procedencia->SetLookup(clientes_, QStringLiteral("CODIGO"), QStringLiteral("RAZONSOCIAL"));
    widgets::bindLookup(fields(), &dm_->Documento(), procedencia, QStringLiteral("PROCEDENCIA"));
    lProcedencia->setBuddy(procedencia->Edit());
    fp->addWidget(lProcedencia);
    fp->addWidget(procedencia, 1);
    v->addLayout(fp);
    // Hiding the label and the combo changes nothing else: the combo stays bound to PROCEDENCIA,
    // and empieza() still enables or disables it with the others.
    lProcedencia->hide();
    procedencia->hide();
    return paginaGestion;
}

QWidget* TfrmDocumentoVenta::construyeTotales()
{
    panelTotales = widgets::namedWidget(this, "pnlTotales");
    auto* v = new QVBoxLayout(panelTotales);
    v->setContentsMargins(0, 0, 0, 0);
    auto* g = new QGridLayout;
    // The two arrays run in parallel, heading by field. muestraTotales() passes the same five
    // field names in the same order, so a column added or moved here must be changed there too.
    const char* cabeceras[] = {"Subtotales", "Base imp.", "% IVA", "IVA", "R. E."};
    const char* campos[] = {"SUBTOTAL", "BASE", "TIPOIVA", "IVA", "RE"};
    for (int c = 0; c < 5; ++c) {
        auto* l = new QLabel(QString::fromUtf8(cabeceras[c]), panelTotales);
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        g->addWidget(l, 0, c);
    }
    for (int t = 0; t < 4; ++t)
        for (int c = 0; c < 5; ++c) {
            // Fields are numbered from 1 and grid row 0 holds the headings. For t = 1 and c = 2
            // the field is TIPOIVA2, the label is named "dbtxtTIPOIVA2" and it goes to row 2,
            // column 2. muestraTotales() receives the address of the first cell and relies on the
            // array being contiguous.
            tramos[t][c] = etiquetaImporte(panelTotales, QString::fromLatin1(campos[c]) + QString::number(t + 1));
            g->addWidget(tramos[t][c], t + 1, c);
        }
    v->addLayout(g);
    auto* f = new QFormLayout;
    // Unlike the totals below, which are plain labels, these percentages are bound editors and can
    // be typed in.
    const auto porcentaje = [&](const char* etiqueta, const char* campo) {
        QLineEdit* e = widgets::moneyEditor(fields(), panelTotales, campo, 2);
        e->setMaximumWidth(90);
        auto* fila = new QHBoxLayout;
        fila->addWidget(e);
        fila->addWidget(new QLabel(QStringLiteral("%"), panelTotales));
        fila->addStretch(1);
        auto* l = new QLabel(QString::fromUtf8(etiqueta), panelTotales);
        l->setBuddy(e);
        f->addRow(l, fila);
        return e;
    };
    descuento = porcentaje("Descuento:", "DESCUENTO");
    // RE without a number is the percentage in the header; RE1 to RE4 in the bands above are
    // separate fields.
    recargo = porcentaje("R. E.:", "RE");
    irpf = porcentaje("IRPF:", "IRPF");
    const auto totalDe = [&](const char* etiqueta, const char* campo) {
        QLabel* l = etiquetaImporte(panelTotales, QString::fromLatin1(campo));
        f->addRow(QString::fromUtf8(etiqueta), l);
        return l;
    };
    baseImponible = totalDe("Base imp.", "BASEIMPONIBLE");
    totalIva = totalDe("IVA", "IVATOTAL");
    totalIrpf = totalDe("IRPF", "IRPFTOTAL");
    totalSuplidos = totalDe("Suplidos", "TOTALSUPLIDO");
    total = totalDe("Total", "TOTAL");
    QFont negrita = total->font();
    negrita.setBold(true);
    total->setFont(negrita);
    v->addLayout(f);
    v->addStretch(1);
    panelTotales->setMinimumWidth(380);
    return panelTotales;
}

void TfrmDocumentoVenta::configuraLineas()
{
    const bool albaran = dm_->EsAlbaran();
    lineas->setRecords(&dm_->Lineas());
    QList<QPair<QString, QString>> columnas{{QStringLiteral("REFERENCIA"), QStringLiteral("Referencia")},
                                           {QStringLiteral("BARCODE"), QStringLiteral("Cód. barras")},
                                           {QStringLiteral("ARTCODIGO"), QStringLiteral("Artículo")},
                                           {QStringLiteral("CONCEPTO"), QStringLiteral("Concepto")},
                                           {QStringLiteral("UNIDADES"), QStringLiteral("Unidades")},
                                           {QStringLiteral("PRECIO"), QStringLiteral("Precio")},
                                           {QStringLiteral("SUBTOTAL"), QStringLiteral("Subtotal")},
                                           {QStringLiteral("DESCUENTO"), QStringLiteral("% Dto.")}};
    // Both kinds show the same ten columns; only the order of the last two differs.
    if (albaran) columnas << QPair<QString, QString>{QStringLiteral("IMPORTE"), QStringLiteral("Importe")}
                          << QPair<QString, QString>{QStringLiteral("TIPOIVA"), QStringLiteral("% IVA")};
    else columnas << QPair<QString, QString>{QStringLiteral("TIPOIVA"), QStringLiteral("% IVA")}
                  << QPair<QString, QString>{QStringLiteral("IMPORTE"), QStringLiteral("Importe")};
    lineas->showColumns(columnas);
    lineas->setCaptions({{QStringLiteral("SUPLIDO"), QStringLiteral("Suplido")}, {QStringLiteral("IMPRIMIBLE"), QStringLiteral("Imprimir")},
                         {QStringLiteral("REFCLIENTELINEA"), QStringLiteral("Ref. cliente")}});
    // Hidden, but there for the user to show; the key and the order are not offered.
    lineas->setOfferedColumns(albaran ? QStringList{QStringLiteral("SUPLIDO"), QStringLiteral("IMPRIMIBLE"), QStringLiteral("REFCLIENTELINEA")}
                                      : QStringList{QStringLiteral("SUPLIDO")});
    // These two columns are never typed in. The line dialog treats them alike, showing them as
    // labels instead of editors.
    lineas->setReadOnlyColumns({QStringLiteral("SUBTOTAL"), QStringLiteral("IMPORTE")});
    // Clicking or typing in a cell must not open an editor by itself; a line is edited through the
    // commands, so that the module's record is in an edit state first.
    lineas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Lines are shown by their ORDEN, which dragging rewrites. Sorting by another column would
    // make the row a line is dropped on say nothing about its place in the document.
    lineas->setSortingEnabled(false);
    // Dragging a line onto another gives it that line's place through the module.
    lineas->setRowMover([this](int destino, int arrastrada) {
        // Rows are translated into their ORDEN values, since the module knows lines by order and
        // not by grid row. Note that the arguments change places: dragging a line with ORDEN 5
        // onto one with ORDEN 2 calls ReordenaLineas(5, 2).
        db::RecordSet& l = dm_->Lineas();
        const int c = l.fieldIndex(QStringLiteral("ORDEN"));
        dm_->ReordenaLineas(l.valueAt(arrastrada, c).toInt(), l.valueAt(destino, c).toInt());
    });
    widgets::addCellButton(lineas, QStringLiteral("ARTCODIGO"), [this](int fila) { BuscaArticuloLinea(fila); });
}

// ---------------------------------------------------------------- opening

void TfrmDocumentoVenta::empieza()
{
    // Common last part of Nuevo() and Modificar(). Everything below reads soloLectura_ or the
    // loaded record, so both must be settled before it is called.
    empiezaRejillas(*rejillas_, &dm_->Sesion());
    lineas->setOrderField(soloLectura_ ? QString() : QStringLiteral("ORDEN"), nullptr);
    // An invoiced note is shown, never changed: its editors and commands are off.
    for (const widgets::FieldBinder::BoundEditor& e : fields().boundEditors()) e.editor->setEnabled(!soloLectura_);
    // recuperarCliente, formaPago and cuentaBanco are not created for a delivery note, so the list
    // can hold null pointers and each one is tested.
    for (QWidget* w : std::initializer_list<QWidget*>{aceptar, nuevaLinea, editarLinea, eliminarLinea, cliente, recuperarCliente,
                                                      formaPago, cuentaBanco, procedencia})
        if (w) w->setEnabled(!soloLectura_);
    start();
    // Sets the starting point for the comparison in muestraDatosTitular(). A new document without
    // a customer gives true again and the focus is left alone; a document with a customer gives
    // false, which counts as a change and may send the focus to the lines.
    titularEditable_ = true;
    muestraDatosTitular();
    muestraTotales();
    // A delivery note starts on its customer.
    if (dm_->EsAlbaran() && !soloLectura_) cliente->Edit()->setFocus();
}

void TfrmDocumentoVenta::Nuevo()
{
    // Set first, because empieza() enables the editors and commands by it.
    soloLectura_ = false;
    dm_->Nuevo();
    empieza();
    preparaDocumentos();
}

bool TfrmDocumentoVenta::Modificar(int ano, const QString& serie, int numero)
{
    // On false the window has not been started and holds no document, so the caller must not go on
    // to show it as one.
    if (!dm_->Abre(ano, serie, numero)) return false;
    soloLectura_ = dm_->Facturado();
    // An invoiced document is opened but never put into edit, so its header stays in Browse;
    // BuscaCliente() and RecuperaCliente() also turn back on that state.
    if (!soloLectura_) dm_->Edita();
    empieza();
    preparaDocumentos();
    return true;
}

void TfrmDocumentoVenta::showEvent(QShowEvent* e)
{
    DocumentWindow::showEvent(e);
    // empieza() can run before the window is visible, so the focus is placed again once it is
    // shown. It is skipped when another page is in front, where the customer field cannot be seen.
    if (dm_->EsAlbaran() && !soloLectura_ && paginas->currentIndex() == 0) cliente->Edit()->setFocus();
}

void TfrmDocumentoVenta::preparaDocumentos()
{
    // Quotations have no documents page. For a note this must run after the module has loaded or
    // created the record, because the header and the names of its key fields are handed over; that
    // is why it comes last in Nuevo() and Modificar().
    if (!documentos) return;
    // Held until the note is saved (then under its saved key); dropped when it is not.
    documentos->ApuntaDocumento(dm_->Empresa(), &TRutasDocumentos::RutaDocumentosFacRecibidas, QStringLiteral("albaranes"),
                                dm_->Documento(),
                                {QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("SERIE"), QStringLiteral("NUMERO")});
}

void TfrmDocumentoVenta::guardaDocumentos(int ano, const QString& serie, int numero)
{
    // The documents take the key the note was saved under (it may have been renumbered).
    if (documentos)
        documentos->GuardaDocumento({{QStringLiteral("ANO"), QString::number(ano)}, {QStringLiteral("SERIE"), serie},
                                     {QStringLiteral("NUMERO"), QString::number(numero)}});
}

// ---------------------------------------------------------------- what is shown

void TfrmDocumentoVenta::muestraTotales()
{
    const db::RecordSet& d = dm_->Documento();
    // Reloads can arrive while no document is loaded; reading fields then would have no row to
    // read from.
    if (!d.isOpen() || d.isEmpty()) return;
    numero->setText(dm_->CodigoCompleto());
    muestraTramos(&tramos[0][0], {"SUBTOTAL", "BASE", "TIPOIVA", "IVA", "RE"});
    muestraImportes({{baseImponible, QStringLiteral("BASEIMPONIBLE")}, {totalIva, QStringLiteral("IVATOTAL")},
                     {totalIrpf, QStringLiteral("IRPFTOTAL")}, {totalSuplidos, QStringLiteral("TOTALSUPLIDO")},
                     {total, QStringLiteral("TOTAL")}});
}

void TfrmDocumentoVenta::muestraDatosTitular()
{
    const db::RecordSet& d = dm_->Documento();
    if (!d.isOpen() || d.isEmpty()) return;
    // Without a customer the holder data are typed in; with one they are the customer's.
    const bool editable = d.isNull(QStringLiteral("CLICODIGO")) || d.asInt(QStringLiteral("CLICODIGO")) == 0;
    // soloLectura_ wins over the customer test: a read-only document keeps these fields locked
    // even when it has no customer. They are made read only, not disabled, so their text can still
    // be selected.
    for (QLineEdit* e : {razonSocial, direccion, codPostal, poblacion, provincia, nif, pais}) e->setReadOnly(!editable || soloLectura_);
    // The focus moves only when the state really changes. Without this test each reload could pull
    // the user out of the field being typed in.
    if (editable == titularEditable_) return;
    titularEditable_ = editable;
    if (paginas->currentIndex() != 0) return;
    QWidget* foco = QApplication::focusWidget();
    // Focus in another window, such as a dialog, counts as no focus here. Example: when the
    // customer is removed while the focus is in the grid, it goes to the name, which can now be
    // typed; when one is chosen from within the customer field, the focus stays there.
    const bool sinFoco = !foco || !isAncestorOf(foco);
    if (editable && (sinFoco || foco == lineas || lineas->isAncestorOf(foco))) razonSocial->setFocus();
    else if (!editable && sinFoco) lineas->setFocus();
}

void TfrmDocumentoVenta::MuestraEditsClave(bool mostrar)
{
    // A delivery note follows the request, while a quotation always gets true, as its key editors
    // stay visible.
    editsClave_->setEditing(mostrar || !dm_->EsAlbaran());
}

// ---------------------------------------------------------------- the document core's hooks

void TfrmDocumentoVenta::abreDialogoLinea(bool nueva)
{
    // The dialog must be started before it is shown. Its answer is not needed here, because it
    // works directly on the module's line records and leaves nothing to copy back.
    TfrmDocumentoVentaLinea d(*dm_, this);
    d.Empieza(nueva);
    muestraLinea(d);
}

widgets::DocumentWindow::Clave TfrmDocumentoVenta::claveDocumento()
{
    const db::RecordSet& d = dm_->Documento();
    return {int(d.asInt(QStringLiteral("ANO"))), d.asString(QStringLiteral("SERIE")), int(d.asInt(QStringLiteral("NUMERO")))};
}

void TfrmDocumentoVenta::saveRecord()
{
    // Thrown before the base class begins its save, so nothing is written for a read-only document
    // even if the save is reached by a way other than the disabled button.
    if (soloLectura_) throw db::Refused(QStringLiteral("El albarán está facturado y no puede modificarse."));
    DocumentWindow::saveRecord();
}

// ---------------------------------------------------------------- customer and articles

void TfrmDocumentoVenta::BuscaCliente()
{
    db::RecordSet& d = dm_->Documento();
    // The customer can be changed only while the header is being inserted or edited.
    if (soloLectura_ || d.state() == db::RecordSet::State::Browse) return;
    masterdata::TDMClientes modulo(dm_->Sesion());
    masterdata::TfrmClienteBusqueda b(modulo, this);
    // Cancelling the search, or accepting it without a valid code, leaves the document as it was.
    if (!muestraBusquedaCliente(b) || b.Codigo <= 0) return;
    d.setValue(QStringLiteral("CLICODIGO"), b.Codigo);
    // Writing the code can change other header fields, so the editors are loaded again before the
    // holder fields are locked or unlocked.
    fields().load();
    muestraDatosTitular();
}

void TfrmDocumentoVenta::AbreFichaCliente()
{
    const db::RecordSet& d = dm_->Documento();
    if (!d.isOpen() || d.isEmpty() || d.isNull(QStringLiteral("CLICODIGO")) || d.asInt(QStringLiteral("CLICODIGO")) == 0) return;
    // A customer card that is already open is brought to the front as it stands, instead of
    // opening a second one.
    if (QWidget* abierta = widgets::openWindow(QStringLiteral("frmCliente"))) {
        widgets::bringToFront(abierta);
        return;
    }
    auto* w = new masterdata::TfrmCliente(dm_->Sesion());
    // The card has no parent. When it cannot open the customer it is deleted here; otherwise it
    // stays open, independent of this window.
    if (!w->ModificaCliente(int(d.asInt(QStringLiteral("CLICODIGO"))), false)) delete w;
}

void TfrmDocumentoVenta::RecuperaCliente()
{
    db::RecordSet& d = dm_->Documento();
    if (soloLectura_ || d.state() == db::RecordSet::State::Browse || d.isNull(QStringLiteral("CLICODIGO"))) return;
    // Runs the rules attached to CLICODIGO while the code itself stays the same, which is how the
    // holder data are taken again from the customer's card. It needs a customer, hence the extra
    // null test above.
    d.applyRules(QStringLiteral("CLICODIGO"));
    fields().load();
}

void TfrmDocumentoVenta::BuscaArticuloLinea(int fila)
{
    db::RecordSet& l = dm_->Lineas();
    // Only the line held in the grid takes an article.
    if (ModoActual() != Modo::EditandoLineas || fila != l.currentRow() || l.state() == db::RecordSet::State::Browse) return;
    const widgets::LineDialog::BusquedaArticulo busca = widgets::LineDialog::busquedaDe(kClaseLinea);
    // Empty when no search has been installed for this key; the cell button then does nothing.
    if (!busca) return;
    // The search starts from the reference already on the line. A result of zero or less means
    // that no article was chosen.
    const int codigo = busca(this, l.asString(QStringLiteral("REFERENCIA")));
    if (codigo <= 0) return;
    // The module may refuse the article. This runs from a button click, and an exception must not
    // escape through Qt's event handling, so the refusal ends here as a warning; one with an empty
    // message is dropped silently.
    try {
        l.setValue(QStringLiteral("ARTCODIGO"), codigo);
    } catch (const db::Refused& r) {
        if (!r.message().isEmpty()) MensajeAviso(r.message(), true);
    }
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

void TfrmDocumentoVentaLinea::InstalaBusquedaArticulo(BusquedaArticulo busca)
{
    // One installation serves both places that search for articles: this dialog's button and the
    // button in the article cell of the grid.
    instalaBusqueda(kClaseLinea, std::move(busca));
}

TfrmDocumentoVentaLinea::TfrmDocumentoVentaLinea(TDMDocumentoVenta& dm, QWidget* parent)
    : widgets::LineDialog(dm.Lineas(), kClaseLinea, [&dm] { dm.NuevaLinea(); }, preguntaLinea(dm.EsAlbaran()), parent),
      referencia(new QLineEdit(this)), buscarReferencia(new QToolButton(this)), codigoBarras(new QLineEdit(this)),
      concepto(new QPlainTextEdit(this)), unidades(new QLineEdit(this)), precio(new QLineEdit(this)), subtotal(new QLabel(this)),
      descuento(new QLineEdit(this)), importe(new QLabel(this)), tipoIva(new QLineEdit(this)),
      suplido(new QCheckBox(QStringLiteral("Suplido"), this)), imprimir(new QCheckBox(QStringLiteral("Imprimir"), this))
{
    QHBoxLayout* botones = botonera();
    const bool albaran = dm.EsAlbaran();
    botonPregunta_ = albaran ? 2 : 1;
    // The name is also the key for the stored window position, so it must be set before the
    // position is restored below. Delivery notes and quotations thereby keep separate positions.
    setObjectName(albaran ? QStringLiteral("frmAlbaranLinea") : QStringLiteral("frmPresupuestoLinea"));
    setWindowTitle(albaran ? QStringLiteral("Línea de albarán") : QStringLiteral("Línea de presupuesto"));
    auto* f = new QFormLayout;
    if (albaran) {
        refCliente = new QLineEdit(this);
        refCliente->setMaxLength(250);
        f->addRow(QStringLiteral("Ref. cliente:"), refCliente);
        campos_->bind(refCliente, QStringLiteral("REFCLIENTELINEA"));
    }
    referencia->setMaxLength(250);
    buscarReferencia->setObjectName(QStringLiteral("btnBuscarReferencia"));
    buscarReferencia->setText(QStringLiteral("..."));
    buscarReferencia->setToolTip(QStringLiteral("Buscar artículo"));
    auto* filaReferencia = new QHBoxLayout;
    filaReferencia->addWidget(referencia, 1);
    filaReferencia->addWidget(buscarReferencia);
    f->addRow(QStringLiteral("Referencia:"), filaReferencia);
    codigoBarras->setMaxLength(128);
    f->addRow(QStringLiteral("Cód. barras:"), codigoBarras);
    // The editor stays in the form and bound to its field, only out of sight. Its label was made
    // by addRow(), so it can be found and hidden only after that call.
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
    // subtotal and importe are missing from this list because they are labels; muestraImportesEn()
    // receives them instead. The customer reference was bound above, as it exists for delivery
    // notes only.
    vincula({{referencia, "REFERENCIA"}, {codigoBarras, "BARCODE"}, {concepto, "CONCEPTO"}, {unidades, "UNIDADES", 4},
             {precio, "PRECIO", 4}, {descuento, "DESCUENTO", 2}, {tipoIva, "TIPOIVA", 2}, {suplido, "SUPLIDO"}, {imprimir, "IMPRIMIBLE"}});
    muestraImportesEn(subtotal, importe);
    conectaBusqueda(buscarReferencia, referencia);
    // The cursor starts in the first row of the form, which is the customer reference on a
    // delivery note and the article reference on a quotation.
    if (refCliente) enfocaEn({refCliente});
    else enfocaEn({referencia});
    conectaBotones();
    RestauraPosicionVentana(this, objectName());
}

TfrmDocumentoVentaLinea::~TfrmDocumentoVentaLinea() = default;

void TfrmDocumentoVentaLinea::alCerrar()
{
    // Stored under the same name the constructor restores from, so the next line dialog of this
    // kind opens in the same place.
    GuardaPosicionVentana(this, objectName());
}

} // namespace sales
