/*
 * Shows one invoice for editing, and installs the program-wide hooks and openers that lead to it.
 * The constructor opens the lookup queries, builds the pages on the data module's record sets and
 * hands the document core a set of callbacks; it loads no invoice. An invoice arrives through
 * NuevaFactura, ModificarFactura or NuevaFacturaAbono, which fill the module first and then run
 * empieza and preparaDocumentos. From then on a changed field reloads the editors, and the locks,
 * tax captions and totals are worked out again from the record. Searches and the adding of trips
 * or delivery notes go through function hooks shared by every invoice window.
 */
#include "sales/ui/VentanaFactura.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/ui/Principal.h"
#include "db/Error.h"
#include "db/RenumberingInsert.h"
#include "db/Transaction.h"
#include "logistics/ui/ArticulosBuscar.h"
#include "masterdata/Clientes.h"
#include "masterdata/ui/VentanasClientes.h"
#include "output/ui/FrameDocumentos.h"
#include "sales/DModFacturas.h"
#include "sales/FacturaCampos.h"
#include "sales/ui/FacturasPrincipal.h"
#include "sales/ui/LineaFactura.h"
#include "widgets/FieldGrid.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"
#include "widgets/RowEditing.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "core/Enganches.h"
#include "widgets/DateBox.h"

namespace sales {

namespace {

const QString kRejilla = QStringLiteral("Rejilla");

// Holds the one search hook of the program as a function-local static, built at the first call, so
// it can be installed at any moment of start-up. It is empty until then, and std::function throws
// when called empty, so callers test it first.
std::function<std::optional<TClaveFactura>(QWidget*)>& busquedaFactura()
{
    static std::function<std::optional<TClaveFactura>(QWidget*)> f;
    return f;
}
// Same pattern as the search hook: a reference is returned, so the installer assigns through it
// and AnadeTransportes reads the same object.
std::function<void(TDMFacturas&, QWidget*)>& anadirViajes()
{
    static std::function<void(TDMFacturas&, QWidget*)> f;
    return f;
}
std::function<void(TDMFacturas&, QWidget*)>& anadirAlbaranes()
{
    static std::function<void(TDMFacturas&, QWidget*)> f;
    return f;
}

// Opens a lookup query at once and leaves its ownership to padre. With no empresa the EMPRESA
// parameter is not set, which suits SQL that does not name it, such as the tax type list.
db::RecordSet* consulta(QObject* padre, TContextoSesion& sesion, const QString& sql, std::optional<int> empresa)
{
    // Statement and parameter have to be in place before open, which runs the query on the
    // session's connection.
    auto* r = new db::RecordSet(padre);
    r->setSelectSql(sql);
    if (empresa) r->setParam(QStringLiteral("EMPRESA"), *empresa);
    r->open(sesion.Conexion());
    return r;
}

} // namespace

QString NombreVentanaFactura()
{
    return QStringLiteral("frmFactura");
}

// An empty function removes the search; BuscaFacturaRelacionada then returns without doing
// anything.
void TfrmFactura::InstalaBusquedaFactura(std::function<std::optional<TClaveFactura>(QWidget*)> busca)
{
    // Whether there is a hook must be read before the std::move below, which leaves busca in an
    // unspecified state.
    enganches::Marca(QStringLiteral("TfrmFactura::InstalaBusquedaFactura"), bool(busca));
    busquedaFactura() = std::move(busca);
}
// The hook receives the window's own module and adds to it directly; anadeOrigenes refreshes
// editors and totals afterwards. An empty function removes it.
void TfrmFactura::InstalaAnadirViajes(std::function<void(TDMFacturas&, QWidget*)> anade)
{
    enganches::Marca(QStringLiteral("TfrmFactura::InstalaAnadirViajes"), bool(anade));
    anadirViajes() = std::move(anade);
}
// Counterpart for delivery notes, under the same contract: it works on the module passed in and is
// run by anadeOrigenes, which has checked the customer beforehand.
void TfrmFactura::InstalaAnadirAlbaranes(std::function<void(TDMFacturas&, QWidget*)> anade)
{
    enganches::Marca(QStringLiteral("TfrmFactura::InstalaAnadirAlbaranes"), bool(anade));
    anadirAlbaranes() = std::move(anade);
}

// ---------------------------------------------------------------- construction

TfrmFactura::TfrmFactura(TContextoSesion& sesion, QWidget* parent)
    : widgets::DocumentWindow(parent), codigo(new QLabel(this)), paginas(new QTabWidget(this)), lineas(new widgets::GridView(this)),
      nuevaLinea(new QPushButton(QStringLiteral("&Nueva"), this)), editarLinea(new QPushButton(QStringLiteral("&Editar"), this)),
      eliminarLinea(new QPushButton(QStringLiteral("E&liminar"), this)),
      aceptarLinea(new QPushButton(QStringLiteral("&Aceptar"), this)), cancelarLinea(new QPushButton(QStringLiteral("&Cancelar"), this)),
      sesion_(&sesion), dm_(std::make_unique<TDMFacturas>(sesion)), rejillas_(std::make_unique<widgets::StoredGridLayouts>())
{
    TfrmPrincipal* principal = FrmPrincipal();
    // Without the main window (tests, tools) lines are edited in the grid.
    ModoLineas = principal ? principal->ModoLineas : kRejilla;
    // Both dialogs run through replaceable functions, so a caller can fill in and answer the
    // dialog without entering a modal loop. True means accepted.
    muestraBusquedaCliente = [](masterdata::TfrmClienteBusqueda& d) { return d.exec() == QDialog::Accepted; };
    muestraLinea = [](TfrmFacturaLinea& d) { return d.exec() == QDialog::Accepted; };
    presenta(NombreVentanaFactura(), QStringLiteral("Factura"), &dm_->Factura());

    // Two company codes are in play: customers, branches and the customer's accounts and addresses
    // are read under EmpresaClientesEmpresa, payment terms and own bank accounts under
    // EmpresaCodigo. Where the two differ, swapping them would list another company's rows.
    clientes_ = consulta(this, sesion, QStringLiteral("SELECT CODIGO, RAZONSOCIAL FROM CLIENTES WHERE EMPRESA = :EMPRESA ORDER BY RAZONSOCIAL"),
                         sesion.EmpresaClientesEmpresa());
    formasPago_ = consulta(this, sesion, QStringLiteral("SELECT CODIGO, NOMBRE FROM FORMAPAGO WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"), sesion.EmpresaCodigo());
    bancos_ = consulta(this, sesion, QStringLiteral("SELECT CODIGO, ENTIDAD FROM CUENTASBANCOSEMPRESA WHERE EMPRESA = :EMPRESA ORDER BY CODIGO"),
                       sesion.EmpresaCodigo());
    // Tax types are not kept per company here, hence no EMPRESA. Inactive ones are left out, so
    // nombreTipoImpuesto finds no name for them.
    tiposImpuesto_ = consulta(this, sesion, QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOIMPUESTO WHERE ACTIVADO = 1 ORDER BY CODIGO"), std::nullopt);
    delegaciones_ = consulta(this, sesion, QStringLiteral("SELECT CODIGO, DELEGACIONESNOMBRE FROM DELEGACIONES WHERE EMPRESA = :EMPRESA ORDER BY CODIGO"),
                             sesion.EmpresaClientesEmpresa());
    // The customer's bank accounts and addresses follow the invoice's customer.
    bancosCliente_ = new db::RecordSet(this);
    // Gets only its SQL here: the customer is not known yet, and consultasCliente sets the
    // parameters and opens it, together with the address query.
    bancosCliente_->setSelectSql(QStringLiteral("SELECT NUMBANCO, ENTIDAD FROM BANCOS WHERE EMPRESA = :EMPRESA AND CODCLIENTE = :CLIENTE "
                                                "ORDER BY NUMBANCO"));
    direccionesCliente_ = new db::RecordSet(this);
    direccionesCliente_->setSelectSql(QStringLiteral("SELECT CODIGO, DESCRIPCION FROM CLIENTESDIRECCIONES WHERE EMPRESA = :EMPRESA "
                                                     "AND CLIENTE = :CLIENTE ORDER BY CODIGO"));

    // The pages are built after the queries above because they use them on the spot:
    // construyePaginaFactura gives clientes_ and delegaciones_ to its lookups and reads the branch
    // row count to decide whether to show that row.
    auto* arriba = widgets::namedWidget(this, "pnlSuperior");
    construyeCabecera(arriba);
    body()->addWidget(arriba);
    paginas->setObjectName(QStringLiteral("pcFactura"));
    paginas->addTab(construyePaginaFactura(), QStringLiteral("Factura"));
    paginas->addTab(construyePaginaGestion(), QStringLiteral("Gestión"));
    documentos = new TframeDocumentos(sesion, paginas);
    documentos->setObjectName(QStringLiteral("frameDocumentos"));
    paginas->addTab(documentos, QStringLiteral("Documentos"));
    auto* centro = new QHBoxLayout;
    centro->addWidget(paginas, 1);
    centro->addWidget(construyeTotales());
    body()->addLayout(centro, 1);
    paginas->setCurrentIndex(0);
    resize(1180, 760);

    // Writing one field can change others, as when a customer's code brings in the customer's
    // data, so the editors are reloaded as a whole and not just the one for the changed field.
    connect(&dm_->Factura(), &db::RecordSet::fieldChanged, this, [this](int, int) { recargaCampos(); });
    connect(dm_.get(), &TDMFacturas::CambiaCliente, this, [this] { recargaCampos(); });
    connect(dm_.get(), &TDMFacturas::CambiaClave, this, [this](int) { recargaCampos(); });
    documentos->SigueFactura(*dm_, dm_->Factura());

    // The callbacks and widget pointers the core works with. It is filled last because it copies
    // pointers that the build methods above have just assigned; filled earlier, it would carry
    // unset ones.
    Partes partes;
    conModulo(partes, *dm_);
    partes.bloqueadasAlEditar = {aceptar, cancelar, grupoCliente, panelTotales, arriba};
    // The pages are taken by position, so these two indexes depend on the order of the addTab
    // calls above: 0 is "Factura", 1 is "Gestión". A tab inserted before them would shift both.
    partes.paginaLineas = paginas->widget(0);
    partes.paginaVencimientos = paginas->widget(1);
    partes.campoAsientoLiquidacion = QStringLiteral("ASIENTOCOBRO");
    partes.textoVencimientoLiquidado = QStringLiteral("No se permite eliminar vencimientos de facturas ya cobrados o contabilizados.");
    partes.avisosInmediatos = true;
    partes.vuelveALinea = true;
    partes.cabecera = &dm_->Factura();
    // The reference return type has to be spelled out: without it the lambda would deduce a plain
    // db::Transaction and return a copy in place of the module's own transaction.
    partes.transaccion = [this]() -> db::Transaction& { return dm_->TransacFactura(); };
    partes.guarda = [this] { dm_->GuardarFactura(false); };
    partes.renumera = [this] { return dm_->ControlaKeyViolation(false); };
    // The account and address lookups are requeried ahead of the reload, so that the editors find
    // the rows of the current customer and not those of the previous one.
    partes.antesDeRecargar = [this] { consultasCliente(); };
    // Both steps depend on the record's values: whether there is a customer decides if the holder
    // data can be typed, and the first bracket's tax type decides the captions.
    partes.trasRecargar = [this] {
        muestraDatosCliente();
        etiquetasImpuesto();
    };
    partes.sueltaDocumentos = [this] { documentos->SueltaDocumento(); };
    // partes is moved away here, so nothing may read it after this call; its lambdas capture this
    // and must not outlive the window.
    configuraDocumento(std::move(partes));
}

// Both steps belong in the body, where the data module and the grids still exist. Members such as
// dm_ are destroyed after the body, and the child widgets later still, in the QWidget base
// destructor.
TfrmFactura::~TfrmFactura()
{
    rejillas_->save();
    cierraDocumento();
}

void TfrmFactura::construyeCabecera(QWidget* arriba)
{
    auto* h = new QHBoxLayout(arriba);
    h->setContentsMargins(0, 0, 0, 0);
    fecha = widgets::dateEditor(arriba, "dbdtFecha");
    fields().bind(fecha, QStringLiteral("FECHA"));
    h->addWidget(new QLabel(QStringLiteral("Fecha:"), arriba));
    h->addWidget(fecha);
    h->addWidget(new QLabel(QStringLiteral("Número:"), arriba));
    codigo->setObjectName(QStringLiteral("dbtxtCODIGO"));
    codigo->setMinimumWidth(120);
    h->addWidget(codigo);
    // Keeps the handle that MuestraEditsClave uses to switch between the code label and the year,
    // series and number editors.
    editsClave_ = construyeClave(h, arriba, codigo, 2);
    h->addWidget(new QLabel(QStringLiteral("Núm. s/cliente:"), arriba));
    numSegunCliente = widgets::textEditor(fields(), arriba, "CODIGOSEGUNCLIENTE");
    h->addWidget(numSegunCliente);
    h->addStretch(1);
}

QWidget* TfrmFactura::construyePaginaFactura()
{
    auto* pagina = widgets::namedWidget(paginas, "tsFactura");
    auto* v = new QVBoxLayout(pagina);

    grupoCliente = widgets::groupBox(pagina, QStringLiteral("Cliente"), "gbCliente");
    auto* gc = new QGridLayout(grupoCliente);
    cliente = new widgets::TVelEditComboButton(grupoCliente);
    cliente->setObjectName(QStringLiteral("dbedtCLICODIGO"));
    cliente->SetLookup(clientes_, QStringLiteral("CODIGO"), QStringLiteral("RAZONSOCIAL"));
    cliente->SetIncrementalSearch(true);
    widgets::bindLookup(fields(), &dm_->Factura(), cliente, QStringLiteral("CLICODIGO"));
    fichaCliente = widgets::toolButton(grupoCliente, "btnCliente", QStringLiteral("Ficha"), QStringLiteral("Abrir ficha del cliente"));
    recuperarCliente = widgets::toolButton(grupoCliente, "btnClienteRefrescar", QStringLiteral("Recuperar"), QStringLiteral("Recuperar los datos del cliente de su ficha"));
    widgets::layFields(gc, {{"Cliente:", cliente, 0, 0, 3}, {nullptr, fichaCliente, 0, 4}, {nullptr, recuperarCliente, 0, 5}});
    // Makes one holder-data editor: label in col, editor from col + 1 over ancho columns, bound to
    // the field that also gives it its object name. "Razón social" with col 0 and ancho 3 takes
    // columns 0 to 3, which leaves 4 and 5 for "CIF/NIF" on the same row.
    const auto titular = [&](const QString& etiqueta, const char* campo, int largo, int fila, int col, int ancho) {
        auto* e = new QLineEdit(grupoCliente);
        // For CLINIFCIF this gives "dbedtCLINIFCIF". A renamed field changes the object name too,
        // and with it whatever finds the widget by name.
        e->setObjectName(QStringLiteral("dbedt") + QString::fromLatin1(campo));
        e->setMaxLength(largo);
        fields().bind(e, QString::fromLatin1(campo));
        gc->addWidget(new QLabel(etiqueta, grupoCliente), fila, col);
        gc->addWidget(e, fila, col + 1, 1, ancho);
        return e;
    };
    razonSocial = titular(QStringLiteral("Razón social:"), "CLIRAZONSOCIAL", 150, 1, 0, 3);
    nif = titular(QStringLiteral("CIF/NIF:"), "CLINIFCIF", 20, 1, 4, 1);
    direccion = titular(QStringLiteral("Dirección:"), "CLIDIRECCION", 150, 2, 0, 5);
    codPostal = titular(QStringLiteral("Cód. postal:"), "CLICODIGOPOSTAL", 10, 3, 0, 1);
    poblacion = titular(QStringLiteral("Población:"), "CLILOCALIDAD", 50, 3, 2, 3);
    provincia = titular(QStringLiteral("Provincia:"), "CLIPROVINCIA", 50, 4, 0, 1);
    pais = titular(QStringLiteral("País:"), "CLIPAIS", 150, 4, 2, 3);
    v->addWidget(grupoCliente);

    auto* detalle = new QGroupBox(QStringLiteral("Detalle"), pagina);
    auto* vd = new QVBoxLayout(detalle);
    auto* fr = new QHBoxLayout;
    fr->addWidget(new QLabel(QStringLiteral("Línea resumen:"), detalle));
    lineaResumen = widgets::textEditor(fields(), detalle, "LINEARESUMEN");
    fr->addWidget(lineaResumen, 1);
    // Own branches: the row is there only when the company has any.
    auto* lDelegacion = new QLabel(QStringLiteral("Delegación:"), detalle);
    delegacionPropia = new widgets::TVelEditComboButton(detalle);
    delegacionPropia->setObjectName(QStringLiteral("dbedtDELEGACIONPROPIA"));
    delegacionPropia->SetLookup(delegaciones_, QStringLiteral("CODIGO"), QStringLiteral("DELEGACIONESNOMBRE"));
    widgets::bindLookup(fields(), &dm_->Factura(), delegacionPropia, QStringLiteral("DELEGACIONPROPIA"));
    fr->addWidget(lDelegacion);
    fr->addWidget(delegacionPropia, 1);
    // The branch list is read once, at construction: a branch created while the window is open
    // does not make the row appear in it.
    lDelegacion->setVisible(delegaciones_->rowCount() > 0);
    delegacionPropia->setVisible(delegaciones_->rowCount() > 0);
    vd->addLayout(fr);

    lineas->setObjectName(QStringLiteral("cxGridLineas"));
    lineas->setRecords(&dm_->Lineas());
    // Turns off Qt's own ways into a cell editor, such as a double click or a key press, so that
    // editing a line starts from the line commands.
    lineas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // Translates grid rows into the lines' ORDEN values, which is what the module reorders by. The
    // arguments change places: the callback gets target then dragged row, the module dragged then
    // target. With row 4 holding ORDEN 5 and row 0 holding ORDEN 1, dropping row 4 on row 0 calls
    // ReordenaLineas(5, 1).
    lineas->setRowMover([this](int destino, int arrastrada) {
        db::RecordSet& l = dm_->Lineas();
        const int c = l.fieldIndex(QStringLiteral("ORDEN"));
        dm_->ReordenaLineas(l.valueAt(arrastrada, c).toInt(), l.valueAt(destino, c).toInt());
    });
    vd->addWidget(lineas, 1);

    auto* pie = new QGridLayout;
    pedidoCliente = widgets::textEditor(fields(), detalle, "PEDIDOCLIENTE");
    pie->addWidget(new QLabel(QStringLiteral("Pedido de cliente:"), detalle), 0, 0);
    pie->addWidget(pedidoCliente, 0, 1, 1, 4);
    relAno = widgets::textEditor(fields(), detalle, "ANOFACTRELACIONADA");
    relSerie = widgets::textEditor(fields(), detalle, "SERIEFACTRELACIONADA", 2);
    relNumero = widgets::textEditor(fields(), detalle, "NUMEROFACTRELACIONADA");
    buscarRelacionada = new QToolButton(detalle);
    buscarRelacionada->setObjectName(QStringLiteral("btnBuscarFacturaRelacionada"));
    buscarRelacionada->setText(QStringLiteral("..."));
    relPeriodo = new QLabel(detalle);
    relPeriodo->setObjectName(QStringLiteral("dbtxtRelacionadaPeriodoCompleto"));
    widgets::layFields(pie, {{"Factura relacionada:", relAno, 1, 0}, {nullptr, relSerie, 1, 2}, {nullptr, relNumero, 1, 3},
                             {nullptr, buscarRelacionada, 1, 4}, {nullptr, relPeriodo, 1, 5}}, detalle);
    vd->addLayout(pie);

    auto* botones = new QHBoxLayout;
    btnAlbaranes = new QPushButton(QStringLiteral("&Albaranes"), detalle);
    btnTransportes = new QPushButton(QStringLiteral("&Transportes"), detalle);
    widgets::addCommandButtons(botones, {{btnAlbaranes, "btnAlbaranes"}, {btnTransportes, "btnTransportes"}, {nuevaLinea, "btnLinNueva"},
                                         {editarLinea, "btnLinEditar"}, {eliminarLinea, "btnLinEliminar"},
                                         {aceptarLinea, "btnLinAceptar"}, {cancelarLinea, "btnLinCancelar"}});
    botones->addStretch(1);
    // The grid and the five buttons were created in the constructor's initialiser list, so they
    // can be wired here; this method only gives them names and a place.
    conectaLineas({lineas, nuevaLinea, editarLinea, eliminarLinea, aceptarLinea, cancelarLinea});
    vd->addLayout(botones);
    v->addWidget(detalle, 1);

    connect(fichaCliente, &QToolButton::clicked, this, &TfrmFactura::AbreFichaCliente);
    connect(recuperarCliente, &QToolButton::clicked, this, &TfrmFactura::RecuperaCliente);
    connect(cliente, &widgets::TVelEditComboButton::ButtonClick, this, &TfrmFactura::BuscaCliente);
    connect(buscarRelacionada, &QToolButton::clicked, this, &TfrmFactura::BuscaFacturaRelacionada);
    connect(btnTransportes, &QPushButton::clicked, this, &TfrmFactura::AnadeTransportes);
    connect(btnAlbaranes, &QPushButton::clicked, this, &TfrmFactura::AnadeAlbaranes);
    return pagina;
}

QWidget* TfrmFactura::construyeTotales()
{
    const TAjustesEmpresa& e = dm_->Empresa();
    panelTotales = widgets::namedWidget(this, "pnlTotales");
    auto* v = new QVBoxLayout(panelTotales);
    auto* g = new QGridLayout;
    // The order of these captions is the column order of tramos, and muestraTotales lists its
    // field names in that same order. Changing one means changing the other.
    const char* cabeceras[] = {"Subtotal", "Dto.", "Base", "%", "IVA", "R. E."};
    for (int c = 0; c < 6; ++c) g->addWidget(new QLabel(QString::fromUtf8(cabeceras[c]), panelTotales), 0, c);
    // Four tax brackets of six figures each. Grid row 0 holds the captions, so bracket t sits on
    // row t + 1: tramos[1][4], the tax of the second bracket, is at row 2, column 4.
    for (int t = 0; t < 4; ++t)
        for (int c = 0; c < 6; ++c) {
            tramos[t][c] = new QLabel(panelTotales);
            tramos[t][c]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            g->addWidget(tramos[t][c], t + 1, c);
        }
    v->addLayout(g);
    auto* f = new QFormLayout;
    descuento = widgets::moneyEditor(fields(), panelTotales, "DESCUENTO", 2);
    recargo = widgets::moneyEditor(fields(), panelTotales, "RE", 2);
    irpf = widgets::moneyEditor(fields(), panelTotales, "IRPF", 2);
    widgets::addRows(f, {{"Descuento: %", descuento}, {"R. E.: %", recargo}, {"IRPF: %", irpf}});
    // Adds one total row, stores the value label through destino and returns the caption label.
    // Only the tax row keeps that caption, because etiquetasImpuesto renames it to the tax in
    // force.
    const auto total_ = [&](const QString& etiqueta, const char* nombre, QLabel** destino) {
        auto* l = new QLabel(panelTotales);
        l->setObjectName(QString::fromLatin1(nombre));
        l->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        auto* et = new QLabel(etiqueta, panelTotales);
        f->addRow(et, l);
        *destino = l;
        return et;
    };
    total_(QStringLiteral("Base imp."), "dbtxtBASEIMPONIBLE", &baseImponible);
    etiquetaImpuesto = total_(QStringLiteral("IVA"), "dbtxtIVATOTAL", &totalImpuesto);
    // The surcharge is part of the total: shown, so that the panel adds up to it.
    total_(QStringLiteral("R. E."), "dbtxtRETOTAL", &totalRecargo);
    total_(QStringLiteral("Suplidos"), "dbtxtTOTALSUPLIDO", &totalSuplidos);
    total_(QStringLiteral("IRPF"), "dbtxtIRPFTOTAL", &totalIrpf);
    total_(QStringLiteral("Total"), "dbtxtTotal", &total);
    QFont negrita = total->font();
    negrita.setBold(true);
    total->setFont(negrita);
    v->addLayout(f);
    panelDivisa = widgets::namedWidget(panelTotales, "pnlDivisa");
    auto* fd = new QFormLayout(panelDivisa);
    auto* cambio = new QLineEdit(panelDivisa);
    auto* totalDivisa = new QLineEdit(panelDivisa);
    cambio->setObjectName(QStringLiteral("dbedtCAMBIODIVISA"));
    totalDivisa->setObjectName(QStringLiteral("dbedtTOTALDIVISA"));
    fields().bindMoney(cambio, QStringLiteral("CAMBIODIVISA"), 4);
    fields().bindMoney(totalDivisa, QStringLiteral("TOTALDIVISA"), 2);
    fd->addRow(QStringLiteral("Cambio:"), cambio);
    auto* filaDivisa = new QHBoxLayout;
    filaDivisa->addWidget(totalDivisa);
    filaDivisa->addWidget(new QLabel(e.FacturaSimboloDivisa, panelDivisa));
    fd->addRow(QStringLiteral("Total:"), filaDivisa);
    // The currency editors are built and bound in either case; the company setting only decides
    // whether the panel is seen.
    panelDivisa->setVisible(e.FacturaUsarDivisa);
    v->addWidget(panelDivisa);
    v->addStretch(1);
    panelTotales->setMinimumWidth(360);
    return panelTotales;
}

// ---------------------------------------------------------------- opening

void TfrmFactura::configuraRejillas()
{
    lineas->showColumns({{QStringLiteral("CONCEPTO"), QStringLiteral("Concepto")}, {QStringLiteral("UNIDADES"), QStringLiteral("Unidades")},
                         {QStringLiteral("PRECIO"), QStringLiteral("Precio")}, {QStringLiteral("SUBTOTAL"), QStringLiteral("Subtotal")},
                         {QStringLiteral("DESCUENTO"), QStringLiteral("% Dto.")}, {QStringLiteral("TIPOIVA"), QStringLiteral("% IVA")},
                         {QStringLiteral("IMPORTE"), QStringLiteral("Importe")}});
    // The payment instrument and the own bank account by their names.
    if (TDMPrincipal* dm = DMPrincipal()) {
        // Without the main data module, as when the window runs on its own, this step is skipped
        // and both columns are left with their codes.
        vencimientos->setLookupColumn(QStringLiteral("FORMAPAGO"), &dm->Consulta(TConsulta::MediosPago), QStringLiteral("CODIGO"),
                                      QStringLiteral("NOMBRE"));
        vencimientos->setLookupColumn(QStringLiteral("BANCO"), &dm->Consulta(TConsulta::CuentasBancos), QStringLiteral("CODIGO"),
                                      QStringLiteral("ENTIDAD"));
    }
    vencimientos->showColumns({{QStringLiteral("VTOTEORICO"), QStringLiteral("Vto. teórico")}, {QStringLiteral("VTOREAL"), QStringLiteral("Vto. real")},
                               {QStringLiteral("VTODEMORA"), QStringLiteral("Demora")}, {QStringLiteral("FORMAPAGO"), QStringLiteral("Medio de pago")},
                               {QStringLiteral("IMPORTE"), QStringLiteral("Importe")}, {QStringLiteral("RECEPCIONDOC"), QStringLiteral("Recepción doc.")},
                               {QStringLiteral("BANCO"), QStringLiteral("Banco")}, {QStringLiteral("COMPROBADO"), QStringLiteral("Comprobado")},
                               {QStringLiteral("OBSERVACIONES"), QStringLiteral("Observaciones")}, {QStringLiteral("ASIENTO"), QStringLiteral("Asiento")},
                               {QStringLiteral("COBROS"), QStringLiteral("Cobros")}});
    botonCobros();
}

void TfrmFactura::consultasCliente()
{
    // Points the account and address lookups at the invoice's customer. It runs before each
    // reload, so it has to be cheap when the customer is the same.
    const db::RecordSet& f = dm_->Factura();
    const QVariant codigoCliente = f.isOpen() && !f.isEmpty() ? f.value(QStringLiteral("CLICODIGO")) : QVariant();
    // The isOpen test matters the first time: on an invoice without a customer both variants can
    // be equal from the start, and comparing them alone would leave the queries unopened.
    if (clienteConsultas_ == codigoCliente && bancosCliente_->isOpen()) return;
    clienteConsultas_ = codigoCliente;
    for (db::RecordSet* r : {bancosCliente_, direccionesCliente_}) {
        r->close();
        r->setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaClientesEmpresa());
        // No customer is passed as 0, the code that muestraDatosCliente and AbreFichaCliente also
        // treat as no customer.
        r->setParam(QStringLiteral("CLIENTE"), codigoCliente.isValid() && !codigoCliente.isNull() ? codigoCliente.toInt() : 0);
        r->open(sesion_->Conexion());
    }
    // The lookups are attached again because their queries were closed and reopened with other
    // rows.
    cuentaCliente->SetLookup(bancosCliente_, QStringLiteral("NUMBANCO"), QStringLiteral("ENTIDAD"));
    delegacionEnvio->SetLookup(direccionesCliente_, QStringLiteral("CODIGO"), QStringLiteral("DESCRIPCION"));
}

void TfrmFactura::empieza()
{
    // Common start of the three ways in. The module must already hold an invoice, since the locks
    // and captions read its record. etiquetasImpuesto has to come before muestraTotales, because
    // it chooses the field whose value the tax total shows; aplicaBloqueos likewise needs all the
    // pages built.
    consultasCliente();
    configuraRejillas();
    empiezaRejillas(*rejillas_, sesion_);
    aplicaBloqueos();
    aplicaBotonesAsiento();
    etiquetasImpuesto();
    start();
    muestraDatosCliente();
    muestraTotales();
    lineas->setOrderField(QStringLiteral("ORDEN"), nullptr);
}

bool TfrmFactura::NuevaFactura()
{
    // The invoice is created inside the callback, so that iniciaDocumento has the text to put
    // before a failure. On false the grids and documents are left unprepared.
    if (!iniciaDocumento(QStringLiteral("Ha ocurrido un problema creando la factura:\r\n"), [this] { dm_->NuevaFactura(); })) return false;
    empieza();
    preparaDocumentos();
    return true;
}

bool TfrmFactura::ModificarFactura(int ano, const QString& serie, int numero)
{
    // Opening and editing are separate steps: when AbreFactura finds nothing the callback returns
    // false before EditaFactura, and the window is not started.
    if (!abreDocumento([&] {
            if (!dm_->AbreFactura(ano, serie, numero)) return false;
            dm_->EditaFactura();
            return true;
        }))
        return false;
    empieza();
    preparaDocumentos();
    return true;
}

bool TfrmFactura::NuevaFacturaAbono(int ano, const QString& serie, int numero)
{
    const QString problema = QStringLiteral("Ha ocurrido un problema creando la factura:\r\n");
    // Creates the corrective invoice of the one given by the key: reads series and customer from
    // the original, creates the new invoice in the corrective series, and then links it to the
    // original.
    const bool iniciada = iniciaDocumento(problema, [&] {
        QString serieAbono;
        QVariant clienteAbonado;
        {
            // The original is read through a module of its own, so that dm_ stays free for the new
            // invoice. The block ends before that one is created; the two values needed are copied
            // to the variables outside.
            TDMFacturas original(*sesion_);
            // Its messages are turned off because the user is working on the new invoice; a
            // missing original is reported by the exception below.
            original.MostrarMensajes = false;
            if (!original.AbreFactura(ano, serie, numero)) {
                // The temporary module is also cancelled on the failing path, before the exception
                // leaves the block.
                original.CancelaFactura();
                throw db::Refused(QStringLiteral("La factura ") + CodigoFactura(dm_->Empresa(), ano, serie, numero)
                                  + QStringLiteral(" no existe."));
            }
            // Series and customer must be read before CancelaFactura, which gives up the record
            // they come from.
            serieAbono = original.SerieRectificativa(serie);
            clienteAbonado = original.Factura().value(QStringLiteral("CLICODIGO"));
            original.CancelaFactura();
        }
        dm_->NuevaFactura(serieAbono);
        db::RecordSet& f = dm_->Factura();
        const QString tipo = dm_->Empresa().EmpresaSIIEmitidaTipoFacturaRectificativa;
        // Written only when the company has a type set up for corrective invoices; otherwise the
        // type that NuevaFactura left in the record stays.
        if (!tipo.isEmpty()) f.setValue(QStringLiteral("SIITIPOFACTURA"), tipo);
        f.setValue(QStringLiteral("ANOFACTRELACIONADA"), ano);
        f.setValue(QStringLiteral("SERIEFACTRELACIONADA"), serie);
        f.setValue(QStringLiteral("NUMEROFACTRELACIONADA"), numero);
        // The customer goes in before the series check below, because setting it can bring the
        // customer's own series along.
        if (clienteAbonado.isValid() && !clienteAbonado.isNull()) f.setValue(QStringLiteral("CLICODIGO"), clienteAbonado);
        // The customer's own series never replaces the corrective one.
        if (f.asString(QStringLiteral("SERIE")) != serieAbono) f.setValue(QStringLiteral("SERIE"), serieAbono);
    });
    if (!iniciada) return false;
    empieza();
    preparaDocumentos();
    return true;
}

void TfrmFactura::preparaDocumentos()
{
    // The documents page is tied to the invoice through these four key fields, so it is set up
    // after the module has its record. The member pointer picks the folder for invoices among the
    // company's document paths.
    documentos->ApuntaDocumento(dm_->Empresa(), &TRutasDocumentos::RutaDocumentosFacturas, QStringLiteral("facturas"), dm_->Factura(),
                                {QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("SERIE"), QStringLiteral("NUMERO")});
}

// ---------------------------------------------------------------- state shown

void TfrmFactura::aplicaBloqueos()
{
    const db::RecordSet& f = dm_->Factura();
    const bool sincroniza = dm_->Empresa().EmpresaContaSincronizar;
    // An invoice counts as posted only when the company does not synchronise with the accounts;
    // with synchronisation on, both flags are false and everything below is enabled.
    const bool conAsiento = !sincroniza && !f.isNull(QStringLiteral("ASIENTO"));
    const bool conCobro = !sincroniza && !f.isNull(QStringLiteral("ASIENTOCOBRO"));
    const bool bloquea = conAsiento || conCobro;
    // Each call sets every widget one way or the other, so it can be repeated after any change.
    // With ASIENTO filled and ASIENTOCOBRO null, customer, dates and rates are locked along with
    // the operation date and SII period, while the collection fields stay open. With only
    // ASIENTOCOBRO filled, the operation date and SII period stay open instead.
    for (QWidget* w : std::initializer_list<QWidget*>{claveAno, claveSerie, claveNumero, cliente, fichaCliente, recuperarCliente,
                                                      razonSocial, nif, direccion, codPostal, poblacion, provincia, pais, fecha,
                                                      descuento, recargo, irpf, btnTransportes, btnAlbaranes})
        w->setEnabled(!bloquea);
    for (QWidget* w : std::initializer_list<QWidget*>{fechaOperacion, siiEjercicio, siiPeriodo}) w->setEnabled(!conAsiento);
    for (QWidget* w : std::initializer_list<QWidget*>{cuentaBanco, fechaCobro, cobrado}) w->setEnabled(!conCobro);
}

void TfrmFactura::muestraDatosCliente()
{
    const db::RecordSet& f = dm_->Factura();
    if (!f.isOpen() || f.isEmpty()) return;
    // Without a customer the holder data are typed in; with one they are the customer's.
    const bool sinCliente = f.isNull(QStringLiteral("CLICODIGO")) || f.asInt(QStringLiteral("CLICODIGO")) == 0;
    // Read-only and not disabled, so the text can still be selected and copied; aplicaBloqueos
    // handles the enabled state separately.
    for (QLineEdit* e : {razonSocial, nif, direccion, codPostal, poblacion, provincia, pais}) e->setReadOnly(!sinCliente);
}

QString TfrmFactura::nombreTipoImpuesto(int codigoTipo) const
{
    for (int i = 0; i < tiposImpuesto_->rowCount(); ++i)
        if (tiposImpuesto_->valueAt(i, tiposImpuesto_->fieldIndex(QStringLiteral("CODIGO"))).toInt() == codigoTipo)
            return tiposImpuesto_->valueAt(i, tiposImpuesto_->fieldIndex(QStringLiteral("NOMBRE"))).toString();
    // An unknown or inactive code gives an empty name, which etiquetasImpuesto takes as the signal
    // to fall back on the company's own tax.
    return QString();
}

void TfrmFactura::etiquetasImpuesto()
{
    const db::RecordSet& f = dm_->Factura();
    if (!f.isOpen() || f.isEmpty()) return;
    // The first bracket's tax type names the tax for the whole invoice. With TIPOIMPUESTO1 at 2
    // and a name found, the captions take that name and the total is read from TOTALIMPUESTO2. A
    // type of 0, or one without a name, gives way to the company's TipoImpuesto.
    int tipo = int(f.asInt(QStringLiteral("TIPOIMPUESTO1")));
    QString nombre = tipo > 0 ? nombreTipoImpuesto(tipo) : QString();
    if (nombre.isEmpty()) {
        tipo = dm_->Empresa().TipoImpuesto;
        nombre = nombreTipoImpuesto(tipo);
    }
    // With no name from either source, the previous caption and total field are both kept, so that
    // they still agree with each other.
    if (nombre.isEmpty()) return;
    etiquetaImpuesto->setText(nombre);
    campoTotalImpuesto_ = QStringLiteral("TOTALIMPUESTO%1").arg(tipo);
    rotulaColumnaImpuesto(nombre);
}

void TfrmFactura::muestraTotales()
{
    const db::RecordSet& f = dm_->Factura();
    if (!f.isOpen() || f.isEmpty()) return;
    codigo->setText(f.asString(QStringLiteral("CODFACTURACOMPLETO")));
    // The labels are passed as one run starting at the first, so the six names must match the
    // columns built in construyeTotales: the fourth, TIPOIVA, falls under "%".
    muestraTramos(&tramos[0][0], {"SUBTOTAL", "DESCUENTOIMPORTE", "BASE", "TIPOIVA", "IVA", "RE"});
    // The tax total has no fixed field: etiquetasImpuesto picks it, and must have run before for
    // the right tax to be shown.
    muestraImportes({{baseImponible, QStringLiteral("BASEIMPONIBLE")}, {totalImpuesto, campoTotalImpuesto_},
                     {totalRecargo, QStringLiteral("RETOTAL")}, {totalSuplidos, QStringLiteral("TOTALSUPLIDO")}, {totalIrpf, QStringLiteral("IRPFTOTAL")}, {total, QStringLiteral("TOTAL")}});
    relPeriodo->setText(f.asString(QStringLiteral("RELACIONADAPERIODOCOMPLETO")));
    asiento->setText(f.asString(QStringLiteral("ASIENTO")));
    asientoCobro->setText(f.asString(QStringLiteral("ASIENTOCOBRO")));
}

void TfrmFactura::MuestraEditsClave(bool mostrar)
{
    editsClave_->setEditing(mostrar);
}

// ---------------------------------------------------------------- the document core's hooks

void TfrmFactura::abreDialogoLinea(bool nueva)
{
    // The dialog works on the same module as this window, so an edited line is already in its
    // record set on return; the accepted or rejected result is not used here.
    TfrmFacturaLinea d(*dm_, this);
    d.Empieza(nueva);
    muestraLinea(d);
}

void TfrmFactura::trasEditar()
{
    // The locks of a posted invoice hold again.
    aplicaBloqueos();
}

widgets::DocumentWindow::Clave TfrmFactura::claveDocumento()
{
    return {dm_->Ano, dm_->Serie, dm_->Numero};
}

// ---------------------------------------------------------------- customer, related invoice, sources

void TfrmFactura::BuscaCliente()
{
    db::RecordSet& f = dm_->Factura();
    // The customer can be changed only while the record is being edited and the lookup is enabled.
    // The second test keeps the search from getting round the lock that aplicaBloqueos puts on a
    // posted invoice.
    if (f.state() == db::RecordSet::State::Browse || !cliente->isEnabled()) return;
    // Declared before the search window that uses it, and therefore destroyed after it.
    masterdata::TDMClientes modulo(*sesion_);
    masterdata::TfrmClienteBusqueda b(modulo, this);
    if (!muestraBusquedaCliente(b) || b.Codigo <= 0) return;
    f.setValue(QStringLiteral("CLICODIGO"), b.Codigo);
    // The value was set from code, so the editors are loaded from the record again, and the holder
    // data become read-only now that there is a customer.
    fields().load();
    muestraDatosCliente();
}

void TfrmFactura::AbreFichaCliente()
{
    const db::RecordSet& f = dm_->Factura();
    if (!f.isOpen() || f.isEmpty() || f.isNull(QStringLiteral("CLICODIGO")) || f.asInt(QStringLiteral("CLICODIGO")) == 0) return;
    // An open customer window is left as it is, even when it shows another customer.
    if (widgets::openWindow(QStringLiteral("frmCliente"))) return;
    auto* w = new masterdata::TfrmCliente(*sesion_);
    // The window has no parent, so nobody else would free it: if the customer cannot be opened it
    // is deleted here, otherwise it stays open by itself.
    if (!w->ModificaCliente(int(f.asInt(QStringLiteral("CLICODIGO"))), false)) delete w;
}

void TfrmFactura::RecuperaCliente()
{
    db::RecordSet& f = dm_->Factura();
    if (f.state() == db::RecordSet::State::Browse || f.isNull(QStringLiteral("CLICODIGO"))) return;
    // Runs the rules of CLICODIGO again without changing the code, which copies the customer's
    // data over whatever the invoice holds.
    f.applyRules(QStringLiteral("CLICODIGO"));
    fields().load();
}

void TfrmFactura::BuscaFacturaRelacionada()
{
    if (!busquedaFactura()) return;
    const std::optional<TClaveFactura> elegida = busquedaFactura()(this);
    // Both a cancelled search and a key with number 0 leave the related invoice untouched.
    if (!elegida || elegida->Numero == 0) return;
    db::RecordSet& f = dm_->Factura();
    f.setValue(QStringLiteral("ANOFACTRELACIONADA"), elegida->Ano);
    f.setValue(QStringLiteral("SERIEFACTRELACIONADA"), elegida->Serie);
    f.setValue(QStringLiteral("NUMEROFACTRELACIONADA"), elegida->Numero);
    fields().load();
}

void TfrmFactura::anadeOrigenes(const std::function<void(TDMFacturas&, QWidget*)>& anade, const QString& sinCliente)
{
    // A code of 0 or below counts as no customer. The test comes before the hook, so trips or
    // delivery notes are not offered until it is known whose they must be.
    if (dm_->Factura().asInt(QStringLiteral("CLICODIGO")) <= 0) {
        MensajeAviso(sinCliente, true);
        return;
    }
    // The hook changes the module directly, so editors and totals are brought up to date
    // afterwards; with no hook installed the refresh merely shows the same values.
    if (anade) anade(*dm_, this);
    fields().load();
    muestraTotales();
}

void TfrmFactura::AnadeTransportes()
{
    anadeOrigenes(anadirViajes(), QStringLiteral("Debe seleccionar un clientes antes de añadir transportes."));
}

void TfrmFactura::AnadeAlbaranes()
{
    anadeOrigenes(anadirAlbaranes(), QStringLiteral("Debe seleccionar un cliente antes de añadir albaranes."));
}

// ---------------------------------------------------------------- openers

namespace {

// Shared path of the three openers below. The window is made by the factory lambda, and comienza
// loads the invoice into it and tells by its bool whether that worked.
template <class F>
TfrmFactura* abre(TContextoSesion& sesion, F&& comienza)
{
    return widgets::abreVentanaDocumento<TfrmFactura>(NombreVentanaFactura(), [&] { return new TfrmFactura(sesion); }, comienza);
}

} // namespace

TfrmFactura* AbreNuevaFactura(TContextoSesion& sesion)
{
    return abre(sesion, [](TfrmFactura& w) { return w.NuevaFactura(); });
}

TfrmFactura* AbreFactura(TContextoSesion& sesion, const TClaveFactura& factura)
{
    return abre(sesion, [&](TfrmFactura& w) { return w.ModificarFactura(factura.Ano, factura.Serie, factura.Numero); });
}

// The key is that of the invoice being corrected; the new one gets its own number in the
// corrective series.
TfrmFactura* AbreFacturaAbono(TContextoSesion& sesion, const TClaveFactura& factura)
{
    return abre(sesion, [&](TfrmFactura& w) { return w.NuevaFacturaAbono(factura.Ano, factura.Serie, factura.Numero); });
}

void InstalaBusquedasFactura(std::function<TContextoSesion*()> sesion)
{
    // An empty function takes both searches out again. The hooks for trips and delivery notes are
    // not touched here; they have their own installers.
    if (!sesion) {
        TfrmFacturaLinea::InstalaBusquedaArticulo({});
        TfrmFactura::InstalaBusquedaFactura({});
        return;
    }
    // The session is asked for at each search and not stored, so the hook can be installed before
    // there is a session and follows a later change of it.
    TfrmFacturaLinea::InstalaBusquedaArticulo([sesion](QWidget* padre, const QString& referencia) {
        TContextoSesion* s = sesion();
        // Having no session and choosing no article both come back as 0.
        return s ? logistics::BuscaArticulo(*s, referencia, padre).value_or(0) : 0;
    });
    TfrmFactura::InstalaBusquedaFactura([sesion](QWidget* padre) -> std::optional<TClaveFactura> {
        TContextoSesion* s = sesion();
        if (!s) return std::nullopt;
        TfrmFacturasBusqueda d(*s, padre);
        // Accepting the dialog is not enough: without a selected invoice the number is not above
        // 0, and the result is the same as cancelling.
        if (d.exec() != QDialog::Accepted || d.FacturaSeleccionada.Numero <= 0) return std::nullopt;
        return TClaveFactura{d.FacturaSeleccionada.Ano, d.FacturaSeleccionada.Serie, d.FacturaSeleccionada.Numero};
    });
}

void InstalaVentanasFactura()
{
    InstalaBusquedasFactura([]() -> TContextoSesion* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? &dm->Contexto() : nullptr;
    });
    // Registered under the window's name, which carries no key, so opening by name starts a new
    // invoice. Without the main data module there is no session to work with and null is returned.
    widgets::registerOpener(NombreVentanaFactura(), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreNuevaFactura(dm->Contexto()) : nullptr;
    });
}

} // namespace sales
