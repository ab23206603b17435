/*
 * Drives the window that edits one received invoice, or one expense without an invoice, over a
 * data module the window owns. The constructor opens the lookup lists, lays out the widgets and
 * gives the base document window its callbacks; NuevaFactura, NuevoGasto or ModificarFactura then
 * opens a record, and empieza() fills what depends on it. Typed values go through fields() into
 * dm_->FacRec(), whose changes reload the widgets. Handlers that act on the record therefore store
 * the fields first, and load them again and refresh the totals afterwards. Adding trips,
 * refuellings or delivery notes and posting the payment go through process-wide hooks installed
 * from elsewhere.
 */
#include "treasury/ui/FacturaAjena.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QEvent>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolButton>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <tuple>

#include "accounting/AsentarConta.h"
#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/ui/Principal.h"
#include "masterdata/Transportistas.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "db/Error.h"
#include "db/RenumberingInsert.h"
#include "db/Transaction.h"
#include "output/ui/FrameDocumentos.h"
#include "treasury/DModFacturasAjenas.h"
#include "treasury/PagoFacturaAjena.h"
#include "treasury/ui/CobrosVencimiento.h"
#include "treasury/ui/FacturaAjenaComun.h"
#include "treasury/ui/FacturaAjenaLinea.h"
#include "treasury/ui/VentanasAcreedores.h"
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

namespace treasury {

using facturaajena::llena;

namespace {

// These texts are both the captions in the kind combo and the values compared with TIPOPROVEEDOR.
// Changing one would make stored records stop matching the branches that choose the issuer list,
// the search window and the card.
const QString kAcreedor = QStringLiteral("Acreedor");
const QString kProveedor = QStringLiteral("Proveedor");
const QString kTransportista = QStringLiteral("Transportista");

// One table of actions for the whole process, shared by the windows of this class. Being a
// function-local static, it is built on first use, so a hook can be installed before other globals
// of this file are initialised. A slot that was not installed holds an empty function, which
// callers test before calling.
TfrmFacturaAjena::Accion& hook(int cual)
{
    static TfrmFacturaAjena::Accion h[4];
    return h[cual];
}
// Indexes into the array of hook(), which has exactly four places: a new value here needs a larger
// array there.
enum { kViajes, kRepostajes, kAlbaranes, kAsientoPago };

// Installs the hook `cual` and marks it installed under the installer's name.
void instala(int cual, const char* instalador, TfrmFacturaAjena::Accion accion)
{
    // The mark must be set before the move below, because bool(accion) tells whether a function
    // was really given; an empty one is marked as not installed.
    enganches::Marca(QStringLiteral("TfrmFacturaAjena::") + QString::fromLatin1(instalador), bool(accion));
    hook(cual) = std::move(accion);
}

// Opens a query whose record set belongs to `padre` and is freed with it. EMPRESA is set just when
// the SQL names it, so a query without that parameter, such as the one over TIPOIMPUESTO, can go
// through the same call.
db::RecordSet* consulta(QObject* padre, TContextoSesion& sesion, const QString& sql, int empresa)
{
    auto* r = new db::RecordSet(padre);
    r->setSelectSql(sql);
    if (sql.contains(QLatin1String(":EMPRESA"))) r->setParam(QStringLiteral("EMPRESA"), empresa);
    r->open(sesion.Conexion());
    return r;
}

} // namespace

namespace facturaajena {

// A combo over the rows of a catalogue: an empty item, then value / text of each row.
void llena(QComboBox* c, const db::RecordSet& r, const QString& valor, const QString& texto)
{
    // The combo is emptied and given its blank item before the checks, so a closed set or a
    // missing column leaves a usable combo with the blank choice alone. That item carries a null
    // value, which stands for "nothing chosen".
    c->clear();
    c->addItem(QString(), QVariant());
    const int iv = r.fieldIndex(valor), it = r.fieldIndex(texto);
    if (!r.isOpen() || iv < 0 || it < 0) return;
    for (int i = 0; i < r.rowCount(); ++i) c->addItem(r.valueAt(i, it).toString(), r.valueAt(i, iv));
}

} // namespace facturaajena

// Key of the window in the registry. The constructor, the openers and FacturaAjenaAbierta() take
// it from here, so that a window opened under this name is also found under it.
QString NombreVentanaFacturaAjena()
{
    return QStringLiteral("frmFacturaAjena");
}
// Key for the menu opener of the expense. The window itself is opened by abre() under the invoice
// window's name, so invoices and expenses share that one place in the registry.
QString NombreVentanaGastoSinFactura()
{
    return QStringLiteral("frmGastoSinFactura");
}

// The four installers take effect for the whole process, including windows already open, since the
// hook is looked up when its button is pressed. A later call replaces the earlier function.
void TfrmFacturaAjena::InstalaAnadirViajes(Accion anade)
{
    instala(kViajes, "InstalaAnadirViajes", std::move(anade));
}
void TfrmFacturaAjena::InstalaAnadirRepostajes(Accion anade)
{
    instala(kRepostajes, "InstalaAnadirRepostajes", std::move(anade));
}
void TfrmFacturaAjena::InstalaAnadirAlbaranes(Accion anade)
{
    instala(kAlbaranes, "InstalaAnadirAlbaranes", std::move(anade));
}
void TfrmFacturaAjena::InstalaAsientoPago(Accion asienta)
{
    instala(kAsientoPago, "InstalaAsientoPago", std::move(asienta));
}

// Lets the user search for the issuer in the window that fits the current kind and writes the
// chosen code to the record. The outcome is judged by the code alone: the dialog's result is not
// looked at, and a code of 0 or below, or an unknown kind, leaves the record as it was.
void TfrmFacturaAjena::BuscaEmisor()
{
    db::RecordSet& f = dm_->FacRec();
    // The box is disabled by bloqueaCamposContabilizados() once there is an entry, so this test
    // also stops the search from replacing the issuer of a posted invoice.
    if (!f.isOpen() || f.isEmpty() || !emisor->isEnabled()) return;
    // The kind is read from the record below, so a kind just picked in the combo has to be stored
    // first.
    fields().store();
    // The issuer's list follows the kind before the search opens.
    SeleccionarTipoProveedor();
    const QString tipo = f.asString(QStringLiteral("TIPOPROVEEDOR"));
    int elegido = -1;
    if (tipo == kTransportista) {
        masterdata::TDMTransportistas modulo(*sesion_);
        masterdata::TfrmTransportistasBusqueda b(modulo, this);
        muestraBusquedaEmisor(b);
        elegido = b.Codigo;
    } else if (tipo == kProveedor) {
        TFrmProveedoresBusqueda b(*sesion_, this);
        muestraBusquedaEmisor(b);
        elegido = b.Codigo;
    } else if (tipo == kAcreedor) {
        TFrmAcreedoresBusqueda b(*sesion_, this);
        muestraBusquedaEmisor(b);
        elegido = b.Codigo;
    }
    if (elegido <= 0) return;
    try {
        // Setting the code can be refused by the record. The refusal is told and the method goes
        // on, so that the load below puts the value the record really holds back into the box.
        f.setValue(QStringLiteral("ACREPROVCODIGO"), elegido);
    } catch (const db::Refused& r) {
        if (!r.message().isEmpty()) MensajeAviso(r.message(), true);
    }
    fields().load();
    muestraTotales();
}

// Opens the card of the current issuer, choosing the window by the kind. Nothing opens without an
// issuer code or with a kind outside the table.
void TfrmFacturaAjena::AbreFichaEmisor()
{
    fields().store();
    const db::RecordSet& f = dm_->FacRec();
    if (!f.isOpen() || f.isEmpty() || f.isNull(QStringLiteral("ACREPROVCODIGO"))) return;
    const int codigoEmisor = int(f.asInt(QStringLiteral("ACREPROVCODIGO")));
    const QString tipo = f.asString(QStringLiteral("TIPOPROVEEDOR"));
    // The `tipo` member is a reference, which is valid because it binds to the namespace constants
    // and not to temporaries.
    const struct {
        const QString& tipo;
        const char* ventana;
        const char* nombre;
    } fichas[] = {{kTransportista, "frmTransportista", "transportista"},
                  {kProveedor, "FrmProveedor", "proveedor"},
                  {kAcreedor, "FrmAcreedor", "acreedor"}};
    for (const auto& ficha : fichas) {
        if (tipo != ficha.tipo) continue;
        // A card already open is brought forward as it is, without loading this issuer. It may
        // show somebody else, hence the notice.
        if (QWidget* abierta = widgets::openWindow(QString::fromLatin1(ficha.ventana))) {
            widgets::bringToFront(abierta);
            MensajeAviso(QStringLiteral("Ya tenía abierta una ficha de %1, que es la mostrada.").arg(QString::fromLatin1(ficha.nombre)));
            return;
        }
        if (tipo == kTransportista) {
            // The window owns its module: it is freed after the window's editors.
            auto* modulo = new masterdata::TDMTransportistas(*sesion_);
            auto* w = new masterdata::TfrmTransportista(*sesion_, *modulo);
            modulo->setParent(w);
            // When the record cannot be opened the window is discarded here. Its module goes with
            // it, because it was made a child of the window just above.
            if (!w->Modifica(codigoEmisor)) delete w;
        } else {
            // The supplier window derives from the creditor one, so a single pointer serves both
            // kinds and the code after it does not need to tell them apart.
            TFrmAcreedor* w = tipo == kProveedor ? new TFrmProveedor(*sesion_) : new TFrmAcreedor(*sesion_);
            if (!w->Modificar(codigoEmisor)) delete w;
        }
        return;
    }
}

void TfrmFacturaAjena::AbreCobrosVencimiento()
{
    if (cobros_) cobros_->Abre();
}

// Sends one invoice to the SII and returns true just when the call reports 1, the number of keys
// given to it.
bool TfrmFacturaAjena::InformarSII(int ano, const QString& serie, int numero)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Qt stacks override cursors, so each one set has to be restored. The destructor does it on
    // the normal return and also when the call below throws.
    struct Cursor {
        ~Cursor() { QApplication::restoreOverrideCursor(); }
    } cursor;
    const QVariantMap clave{{QStringLiteral("ANO"), ano}, {QStringLiteral("SERIE"), serie}, {QStringLiteral("NUMERO"), numero}};
    return InformarSIIFacturasRecibidas(*sesion_, {clave}, OpcionesSII) == 1;
}

// Tells whether a due-date cell is closed to editing because its row already has collections or
// payments noted in COBROS. With text in COBROS, "importe" is locked, as the name is compared in
// upper case, while OBSERVACIONES stays editable. A COBROS of blanks counts as empty, and a
// missing column or a negative row locks nothing.
bool TfrmFacturaAjena::CeldaVencimientoBloqueada(const db::RecordSet& v, int fila, const QString& campo)
{
    static const QStringList bloqueadas{"IMPORTE", "VTOREAL", "MEDIOPAGONOMBRE", "MEDIOPAGO", "BANCO"};
    if (!bloqueadas.contains(campo.toUpper())) return false;
    const int c = v.fieldIndex(QStringLiteral("COBROS"));
    return c >= 0 && fila >= 0 && !v.valueAt(fila, c).toString().trimmed().isEmpty();
}

// ---------------------------------------------------------------- construction

TfrmFacturaAjena::TfrmFacturaAjena(TContextoSesion& sesion, QWidget* parent)
    : widgets::DocumentWindow(parent), sesion_(&sesion), dm_(std::make_unique<TDMFacturasAjenas>(sesion)),
      rejillas_(std::make_unique<widgets::StoredGridLayouts>())
{
    TfrmPrincipal* principal = FrmPrincipal();
    // Without the main window (tests, tools) lines are edited in the grid.
    ModoLineas = principal ? principal->FacRecModoLineas : QStringLiteral("Rejilla");
    muestraLinea = [](TfrmFacturaAjenaLinea& d) { return d.exec() == QDialog::Accepted; };
    muestraBusquedaEmisor = [](QDialog& d) { return d.exec() == QDialog::Accepted; };
    presenta(NombreVentanaFacturaAjena(), QStringLiteral("Factura recibida"), &dm_->FacRec());
    const TAjustesEmpresa& e = dm_->Empresa();
    const int empresa = sesion.EmpresaCodigo();

    // Creditors and suppliers live in the same table and are told apart by ESACREEDOR: 1 puts a
    // row in this list, 0 or null in the next one. The COALESCE is what keeps rows with a null
    // there from disappearing from both.
    acreedores_ = consulta(this, sesion, QStringLiteral("SELECT CODIGO, NOMBRE, NIF, ESGASOLINERA FROM PROVEEDORES WHERE EMPRESA = :EMPRESA "
                                                        "AND ESACREEDOR = 1 ORDER BY NOMBRE"), empresa);
    proveedores_ = consulta(this, sesion, QStringLiteral("SELECT CODIGO, NOMBRE, NIF, ESGASOLINERA FROM PROVEEDORES WHERE EMPRESA = :EMPRESA "
                                                         "AND COALESCE(ESACREEDOR, 0) = 0 ORDER BY NOMBRE"), empresa);
    // This list does not read ESGASOLINERA, which is why esGasolinera() does not consult it.
    transportistas_ = consulta(this, sesion, QStringLiteral("SELECT CODIGO, NOMBRE, NIF FROM TRANSPORTISTAS WHERE EMPRESA = :EMPRESA "
                                                            "ORDER BY NOMBRE"), empresa);
    tiposImpuesto_ = consulta(this, sesion, QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOIMPUESTO ORDER BY CODIGO"), empresa);
    auto* tiposGasto = consulta(this, sesion, QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOGASTO WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"), empresa);
    // The branches are read under EmpresaClientesEmpresa(), unlike the issuer lists, which use the
    // session's own company code.
    auto* delegaciones = consulta(this, sesion, QStringLiteral("SELECT CODIGO, DELEGACIONESNOMBRE FROM DELEGACIONES WHERE EMPRESA = :EMPRESA "
                                                               "ORDER BY CODIGO"), sesion.EmpresaClientesEmpresa());
    auto* formasPago = consulta(this, sesion, QStringLiteral("SELECT CODIGO, NOMBRE FROM FORMAPAGO WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE"), empresa);
    auto* bancos = consulta(this, sesion, QStringLiteral("SELECT CODIGO, ENTIDAD FROM CUENTASBANCOSEMPRESA WHERE EMPRESA = :EMPRESA ORDER BY CODIGO"),
                            empresa);

    // ---- top panel
    auto* arriba = widgets::namedWidget(this, "pnlSuperior");
    auto* h = new QHBoxLayout(arriba);
    h->setContentsMargins(0, 0, 0, 0);
    h->addWidget(new QLabel(QStringLiteral("Número:"), arriba));
    codigo = new QLabel(arriba);
    codigo->setObjectName(QStringLiteral("dbtxtCodigo"));
    codigo->setMinimumWidth(120);
    h->addWidget(codigo);
    editsClave_ = construyeClave(h, arriba, codigo, 4);
    h->addWidget(new QLabel(QStringLiteral("Verificación:"), arriba));
    fechaVerificacion = widgets::dateEditor(arriba, "dbdtFECHAVERIFICACION");
    fields().bind(fechaVerificacion, QStringLiteral("FECHAVERIFICACION"));
    h->addWidget(fechaVerificacion);
    documentacionCompleta = widgets::checkEditor(fields(), arriba, QStringLiteral("Documentacion completa"), "DOCUMENTACIONCOMPLETA");
    h->addWidget(documentacionCompleta);
    h->addStretch(1);
    body()->addWidget(arriba);

    paginas = new QTabWidget(this);
    paginas->setObjectName(QStringLiteral("pcFactura"));

    // ---- page "Factura"
    paginaFactura = widgets::namedWidget(paginas, "tsFactura");
    auto* vf = new QVBoxLayout(paginaFactura);
    grupoDatos = widgets::groupBox(paginaFactura, QStringLiteral("Datos de la factura"), "gbDatosFactura");
    auto* gd = new QGridLayout(grupoDatos);
    tipoProveedor = new QComboBox(grupoDatos);
    tipoProveedor->setObjectName(QStringLiteral("dbcbTIPOPROVEEDOR"));
    // Text and data are the same string. The data is what PreparaGastoSinFactura() searches for
    // when it removes the carrier, so the items need both.
    for (const QString& t : {kAcreedor, kProveedor, kTransportista}) tipoProveedor->addItem(t, t);
    fields().bind(tipoProveedor, QStringLiteral("TIPOPROVEEDOR"));
    emisor = new widgets::TVelEditComboButton(grupoDatos);
    emisor->setObjectName(QStringLiteral("dbedtACREPROVCODIGO"));
    emisor->SetIncrementalSearch(true);
    // Just a starting list, as no record is open yet. SeleccionarTipoProveedor() replaces it
    // according to the kind as soon as there is one.
    emisor->SetLookup(proveedores_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    widgets::bindLookup(fields(), &dm_->FacRec(), emisor, QStringLiteral("ACREPROVCODIGO"));
    fichaEmisor = widgets::toolButton(grupoDatos, "btnFichaEmisor", QStringLiteral("Ficha"), QStringLiteral("Abrir la ficha del emisor"));
    nif = new QLabel(grupoDatos);
    nif->setObjectName(QStringLiteral("dbtxtEmisorNIF"));
    etiquetaFactura = new QLabel(QStringLiteral("Factura:"), grupoDatos);
    facturaNumero = widgets::textEditor(fields(), grupoDatos, "FACTURANUMERO", 150);
    fecha = widgets::dateEditor(grupoDatos, "dbdtFECHA");
    fields().bind(fecha, QStringLiteral("FECHA"));
    tipoGasto = new QComboBox(grupoDatos);
    tipoGasto->setObjectName(QStringLiteral("dblcbTIPOGASTO"));
    llena(tipoGasto, *tiposGasto, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    fields().bind(tipoGasto, QStringLiteral("TIPOGASTO"));
    fields().clearOnDelete(tipoGasto);
    delegacion = new QComboBox(grupoDatos);
    delegacion->setObjectName(QStringLiteral("dblcbDELEGACION"));
    llena(delegacion, *delegaciones, QStringLiteral("CODIGO"), QStringLiteral("DELEGACIONESNOMBRE"));
    fields().bind(delegacion, QStringLiteral("DELEGACION"));
    etiquetaDelegacion = new QLabel(QStringLiteral("Delegación:"), grupoDatos);
    widgets::layFields(gd, {{nullptr, tipoProveedor, 0, 0}, {nullptr, emisor, 0, 1, 2}, {nullptr, fichaEmisor, 0, 3},
                            {"NIF:", nif, 0, 4}, {nullptr, etiquetaFactura, 1, 0}, {nullptr, facturaNumero, 1, 1},
                            {"Fecha:", fecha, 1, 2}, {"Tipo de gasto:", tipoGasto, 2, 0}, {nullptr, etiquetaDelegacion, 2, 2},
                            {nullptr, delegacion, 2, 3}});
    gd->setColumnStretch(1, 1);
    gd->setColumnStretch(3, 1);
    // A company without branches does not see the field or its label. The combo is still created
    // and bound, so code that touches it needs no test.
    const bool conDelegaciones = delegaciones->rowCount() > 0;
    etiquetaDelegacion->setVisible(conDelegaciones);
    delegacion->setVisible(conDelegaciones);
    vf->addWidget(grupoDatos);

    auto* grupoDetalle = new QGroupBox(QStringLiteral("Detalle de la factura"), paginaFactura);
    auto* gdl = new QVBoxLayout(grupoDetalle);
    auto* filaConcepto = new QHBoxLayout;
    filaConcepto->addWidget(new QLabel(QStringLiteral("Concepto general:"), grupoDetalle));
    conceptoGeneral = widgets::textEditor(fields(), grupoDetalle, "CONCEPTOGENERAL", 250);
    filaConcepto->addWidget(conceptoGeneral, 1);
    gdl->addLayout(filaConcepto);
    auto* botonesLineas = new QHBoxLayout;
    const auto boton = [&](const char* texto, const char* nombre) { return widgets::commandButton(botonesLineas, grupoDetalle, texto, nombre); };
    btnAlbaranes = boton("&Albaranes", "btnAlbaranes");
    btnRepostajes = boton("&Repostajes", "btnRepostajes");
    btnTransportes = boton("&Transportes", "btnTransportes");
    botonesLineas->addStretch(1);
    nuevaLinea = boton("&Nueva", "btnNuevaLinea");
    editarLinea = boton("&Editar", "btnEditarLinea");
    eliminarLinea = boton("E&liminar", "btnEliminarLinea");
    aceptarLinea = boton("&Aceptar", "btnAceptarLinea");
    cancelarLinea = boton("&Cancelar", "btnCancelarLinea");
    gdl->addLayout(botonesLineas);
    lineas = new widgets::GridView(grupoDetalle);
    lineas->setObjectName(QStringLiteral("gridLineas"));
    lineas->setRecords(&dm_->Lineas());
    // No click or key starts editing in the grid by itself. Editing begins through the buttons
    // handed to conectaLineas(), which can then choose between the grid and the line dialog.
    lineas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    conectaLineas({lineas, nuevaLinea, editarLinea, eliminarLinea, aceptarLinea, cancelarLinea});
    gdl->addWidget(lineas, 1);
    vf->addWidget(grupoDetalle, 1);
    paginas->addTab(paginaFactura, QStringLiteral("Factura"));

    // Has to run before the rest of the constructor: the payment panels, the posting buttons and
    // paginaGestion are used further down and are not created here.
    construyePaginaGestion(*formasPago, *bancos);

    documentos = new TframeDocumentos(sesion, paginas);
    documentos->setObjectName(QStringLiteral("frameDocumentos"));
    paginas->addTab(documentos, QStringLiteral("Documentos"));

    // ---- totals
    panelTotales = widgets::namedWidget(this, "pnlTotales");
    auto* gt = new QGridLayout(panelTotales);
    auto* filaPct = new QHBoxLayout;
    // Builds a caption and a right-aligned box bound with two decimals, and returns the box. The
    // caption is read as UTF-8 because some titles carry accents; object names and field names are
    // plain ASCII.
    const auto porcentaje = [&](const char* titulo, const char* nombre, const char* campo) {
        filaPct->addWidget(new QLabel(QString::fromUtf8(titulo), panelTotales));
        auto* e = new QLineEdit(panelTotales);
        e->setObjectName(QString::fromLatin1(nombre));
        e->setAlignment(Qt::AlignRight);
        e->setMaximumWidth(70);
        fields().bindMoney(e, QString::fromLatin1(campo), 2);
        filaPct->addWidget(e);
        return e;
    };
    descuento = porcentaje("Descuento:", "dbedtDESCUENTO", "DESCUENTO");
    auto* descuentoImporte = new QLabel(panelTotales);
    descuentoImporte->setObjectName(QStringLiteral("dbtxtDescuentoImporte"));
    filaPct->addWidget(descuentoImporte);
    recargo = porcentaje("R. E.:", "dbedtRE", "RE");
    retencion = porcentaje("Retención:", "dbedtRETENCION", "RETENCION");
    retencionIncluida = widgets::checkEditor(fields(), panelTotales, QStringLiteral("Imp inc."), "RETENCIONIMPUESTOSINCLUIDOS");
    filaPct->addWidget(retencionIncluida);
    inversionSujetoPasivo = widgets::checkEditor(fields(), panelTotales, QStringLiteral("Inversión del sujeto pasivo"), "INVERSIONSUJETOPASIVO");
    filaPct->addWidget(inversionSujetoPasivo);
    filaPct->addStretch(1);
    gt->addLayout(filaPct, 0, 0, 1, 5);
    const char* titulos[] = {"Subtotal", "Base imp.", "% IVA", "IVA", "R. E."};
    for (int c = 0; c < 5; ++c) {
        auto* t = new QLabel(QString::fromUtf8(titulos[c]), panelTotales);
        // actualizaEtiquetasImpuesto() finds columns 2 and 3 by these names to write the tax's own
        // name in them. With another name the search would return null and the headings would
        // silently keep their first text.
        t->setObjectName(QStringLiteral("lblColumna%1").arg(c));
        // Over its figures, which stand to the right.
        t->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        gt->addWidget(t, 1, c);
    }
    // Layout rows: 0 holds the percentages, 1 the headings, and band t goes in row 2 + t, so the
    // four bands fill rows 2 to 5 and the totals start at row 6. The columns follow the order of
    // the headings above and of the field prefixes in muestraTotales().
    for (int t = 0; t < 4; ++t)
        for (int c = 0; c < 5; ++c) {
            tramos[t][c] = new QLabel(panelTotales);
            tramos[t][c]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            gt->addWidget(tramos[t][c], 2 + t, c);
        }
    // Each box sits in the same cell as the tax label of its band; the one for IVA2, for example,
    // is in row 3, column 3. It stays hidden until that label is double-clicked, see
    // eventFilter().
    for (int t = 0; t < 4; ++t) {
        ivaManual[t] = new QLineEdit(panelTotales);
        ivaManual[t]->setObjectName(QStringLiteral("dbedtIVA%1").arg(t + 1));
        ivaManual[t]->setAlignment(Qt::AlignRight);
        fields().bindMoney(ivaManual[t], QStringLiteral("IVA%1").arg(t + 1), 2);
        gt->addWidget(ivaManual[t], 2 + t, 3);
        ivaManual[t]->hide();
        ivaManual[t]->installEventFilter(this);
    }
    // Returns the caption together with the figure because the caption of the tax row changes
    // later with the kind of tax. The other rows keep just the figure.
    const auto totalFila = [&](int fila, const char* titulo, const char* nombre) {
        auto* l = new QLabel(QString::fromUtf8(titulo), panelTotales);
        gt->addWidget(l, fila, 3);
        auto* v = new QLabel(panelTotales);
        v->setObjectName(QString::fromLatin1(nombre));
        v->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        gt->addWidget(v, fila, 4);
        return std::pair{l, v};
    };
    baseImponible = totalFila(6, "Base imp.", "dbtxtBASEIMPONIBLE").second;
    std::tie(etiquetaImpuesto, totalImpuesto) = totalFila(7, "IVA:", "dbtxtIVATOTAL");
    totalRe = totalFila(8, "R. E.", "dbtxtRETOTAL").second;
    totalRetencion = totalFila(9, "Retención", "dbtxtRETENCIONTOTAL").second;
    totalSuplidos = totalFila(10, "Suplidos", "dbtxtTOTALSUPLIDO").second;
    total = totalFila(11, "Total", "dbtxtTOTAL").second;
    QFont negrita = total->font();
    negrita.setBold(true);
    total->setFont(negrita);
    // Takes the place of panelTotales when the window is set up for an expense, which shows a
    // single total.
    panelTotalesGasto = widgets::namedWidget(this, "pnlTotalesGasto");
    auto* tg = new QHBoxLayout(panelTotalesGasto);
    tg->addStretch(1);
    tg->addWidget(new QLabel(QStringLiteral("Total"), panelTotalesGasto));
    totalGasto = new QLabel(panelTotalesGasto);
    totalGasto->setObjectName(QStringLiteral("dbtxtTOTALGASTO"));
    totalGasto->setFont(negrita);
    tg->addWidget(totalGasto);
    panelTotalesGasto->hide();

    body()->addWidget(paginas, 1);
    body()->addWidget(panelTotales);
    body()->addWidget(panelTotalesGasto);
    resize(1100, 780);

    // Creation: the page, the payment panels, the data module's refuelling lists.
    paginas->setCurrentIndex(0);
    // The company works either with a list of due dates or with a single payment, and the two
    // panels exclude each other. The payment entry of the invoice as a whole belongs to the single
    // payment, so its controls follow that panel.
    const bool multiples = e.EmpresaFacRecVtosMultiples;
    panelVencimientos->setVisible(multiples);
    panelPagoUnico->setVisible(!multiples);
    for (QWidget* w : std::initializer_list<QWidget*>{etiquetaAsientoPago, asientoPago, btnAtoPago}) w->setVisible(!multiples);
    dm_->RepostajesInsertados.clear();
    dm_->RepostajesEliminados.clear();
    // A QLabel has no double-click signal, so the tax figures are watched through the event filter
    // to open their manual box.
    for (int t = 0; t < 4; ++t) tramos[t][3]->installEventFilter(this);

    // `activated` is emitted for a choice made by the user and not when the combo is set from
    // code, so loading a record does not come through here. The store goes first because
    // SeleccionarTipoProveedor() reads the kind from the record.
    connect(tipoProveedor, qOverload<int>(&QComboBox::activated), this, [this] {
        fields().store();
        SeleccionarTipoProveedor();
    });
    connect(emisor, &widgets::TVelEditComboButton::ButtonClick, this, &TfrmFacturaAjena::BuscaEmisor);
    connect(fichaEmisor, &QToolButton::clicked, this, &TfrmFacturaAjena::AbreFichaEmisor);
    connect(btnContabilizar, &QPushButton::clicked, this, &TfrmFacturaAjena::Contabilizar);
    connect(btnAtoPago, &QPushButton::clicked, this, &TfrmFacturaAjena::AtoPago);
    connect(btnAlbaranes, &QPushButton::clicked, this, &TfrmFacturaAjena::Albaranes);
    connect(btnRepostajes, &QPushButton::clicked, this, &TfrmFacturaAjena::Repostajes);
    connect(btnTransportes, &QPushButton::clicked, this, &TfrmFacturaAjena::Transportes);
    // The data module may change other fields in answer to one edit. This brings those changes to
    // the widgets without the callers having to ask for it.
    connect(&dm_->FacRec(), &db::RecordSet::fieldChanged, this, [this](int, int) { recargaCampos(); });
    // The order matters: the labels step picks the field that holds the tax total in
    // campoTotalImpuesto_, and muestraTotales() then reads that field. The other way round, a line
    // that changed the kind of tax would show the total of the previous one.
    connect(dm_.get(), &TDMFacturasAjenas::GuardaFacturaRecibidaLineas, this, [this] {
        actualizaEtiquetasImpuesto();
        muestraTotales();
    });
    connect(dm_.get(), &TDMFacturasAjenas::CambiaClave, this, [this](int) { recargaCampos(); });
    documentos->SigueFactura(*dm_, dm_->FacRec());

    // What the base document window needs to know of this document: the widgets to lock, the
    // header record, its transaction and the steps of saving. The callbacks capture `this` and use
    // dm_, so the document must be closed while dm_ still exists; the destructor sees to it.
    Partes partes;
    conModulo(partes, *dm_);
    partes.bloqueadasAlEditar = {aceptar, cancelar, grupoDatos, panelTotales};
    partes.paginaLineas = paginaFactura;
    partes.paginaVencimientos = paginaGestion;
    partes.campoAsientoLiquidacion = QStringLiteral("ASIENTOPAGO");
    partes.textoVencimientoLiquidado = QStringLiteral("No se permite eliminar vencimientos de facturas ya pagados o contabilizados.");
    partes.cabecera = &dm_->FacRec();
    partes.transaccion = [this]() -> db::Transaction& { return dm_->TransacFacRec(); };
    partes.guarda = [this] { dm_->GuardarFactura(); };
    partes.renumera = [this] { return dm_->ControlaKeyViolation(); };
    // A new due date is refused while another one is being inserted or edited, so that the
    // unfinished row is not disturbed.
    partes.nuevoVencimiento = [this] {
        if (dm_->Vencimientos().state() != db::RecordSet::State::Browse) return false;
        dm_->NuevoVencimiento();
        return true;
    };
    // The account combos are filled before the fields are loaded again, so that the values loaded
    // find their item in the list.
    partes.antesDeRecargar = [this] { listaCuentas(); };
    partes.trasRecargar = [this] { actualizaEtiquetasImpuesto(); };
    partes.sueltaDocumentos = [this] { documentos->SueltaDocumento(); };
    configuraDocumento(std::move(partes));
    Guardado guardado;
    guardado.conflictoInmediato = true;
    guardado.bloqueoInmediato = false;
    guardado.validacionInmediata = false;
    guardado.excepcionPropia = false;
    guardado.otroErrorCierra = true;
    configuraGuardado(guardado);
}

// Both calls belong in this body. The members are destroyed before the base class destructor runs,
// so closing the document from there would find dm_ and the callbacks' targets already gone.
TfrmFacturaAjena::~TfrmFacturaAjena()
{
    rejillas_->save();
    cierraDocumento();
}

// ---------------------------------------------------------------- opening

void TfrmFacturaAjena::configuraRejillas()
{
    lineas->showColumns({{QStringLiteral("REFERENCIA"), QStringLiteral("Referencia")}, {QStringLiteral("CONCEPTO"), QStringLiteral("Concepto")},
                         {QStringLiteral("UNIDADES"), QStringLiteral("Unidades")}, {QStringLiteral("PRECIO"), QStringLiteral("Precio")},
                         {QStringLiteral("DESCUENTO"), QStringLiteral("% Dto.")}, {QStringLiteral("TIPOIVA"), QStringLiteral("% IVA")},
                         {QStringLiteral("IMPORTE"), QStringLiteral("Importe")}});
    // The own bank account by its bank's name.
    if (TDMPrincipal* dm = DMPrincipal())
        vencimientos->setLookupColumn(QStringLiteral("BANCO"), &dm->Consulta(TConsulta::CuentasBancos), QStringLiteral("CODIGO"),
                                      QStringLiteral("ENTIDAD"));
    vencimientos->showColumns({{QStringLiteral("VTOTEORICO"), QStringLiteral("Vto. teórico")}, {QStringLiteral("VTOREAL"), QStringLiteral("Vto. real")},
                               {QStringLiteral("VTODEMORA"), QStringLiteral("Demora")},
                               {QStringLiteral("MEDIOPAGONOMBRE"), QStringLiteral("Medio de pago")},
                               {QStringLiteral("IMPORTE"), QStringLiteral("Importe")}, {QStringLiteral("BANCO"), QStringLiteral("Banco")},
                               {QStringLiteral("COMPROBADO"), QStringLiteral("Comprobado")},
                               {QStringLiteral("OBSERVACIONES"), QStringLiteral("Observaciones")}, {QStringLiteral("ASIENTO"), QStringLiteral("Asiento")},
                               {QStringLiteral("COBROS"), QStringLiteral("Cobros")}});
    cobros_->InstalaBoton();
}

// Fills what depends on the open record, so it is called once a record is open. The columns are
// defined before the stored layouts are handled, and the issuer list, the account lists and the
// tax labels are ready before start(). The totals come last because they need campoTotalImpuesto_.
void TfrmFacturaAjena::empieza()
{
    configuraRejillas();
    empiezaRejillas(*rejillas_, sesion_);
    SeleccionarTipoProveedor();
    listaCuentas();
    actualizaEtiquetasImpuesto();
    start();
    muestraTotales();
    // Lines are reordered by the data module's renumbering.
    lineas->setOrderField(QStringLiteral("ORDEN"), nullptr);
    // The grid speaks of row positions and the data module of ORDEN values, so each position is
    // translated first. Dragging row 3 onto row 0 passes the ORDEN of row 3 and then that of row
    // 0; note that the dragged row is the second argument here but the first one of
    // ReordenaLineas(). A drop on the same row or outside the rows is ignored.
    lineas->setRowMover([this](int destino, int arrastrada) {
        db::RecordSet& l = dm_->Lineas();
        const int c = l.fieldIndex(QStringLiteral("ORDEN"));
        if (c < 0 || destino == arrastrada || destino < 0 || arrastrada < 0) return;
        dm_->ReordenaLineas(l.valueAt(arrastrada, c).toInt(), l.valueAt(destino, c).toInt());
    });
}

// Common path of a new invoice and a new expense. The record is created inside iniciaDocumento(),
// which gets the text that introduces a failure; when it returns false the widgets are not filled
// and the caller receives that false.
bool TfrmFacturaAjena::nuevoRegistro(bool gasto)
{
    const QString problema = QStringLiteral("Ha ocurrido un problema creando la factura recibida:\r\n");
    const bool iniciada = iniciaDocumento(problema, [&] {
        dm_->NuevaFactura();
        db::RecordSet& f = dm_->FacRec();
        // An expense cannot belong to a carrier: PreparaGastoSinFactura() has taken that kind out
        // of the combo, so a carrier set by default is turned into a creditor to keep the record
        // and the combo in agreement. It is also marked as not to be reported to the SII.
        if (gasto) {
            f.setValue(QStringLiteral("GASTOSINFACTURA"), 1);
            if (f.asString(QStringLiteral("TIPOPROVEEDOR")) == kTransportista) f.setValue(QStringLiteral("TIPOPROVEEDOR"), kAcreedor);
            f.setValue(QStringLiteral("SIIINFORMAR"), 0);
        }
        // Stored at once when the company asks for it; the window then edits the stored record.
        if (dm_->Empresa().EmpresaAccionCrearRegistro == 1) {
            dm_->Guarda();
            dm_->EditaFactura();
        }
    });
    if (!iniciada) return false;
    empieza();
    preparaDocumentos();
    return true;
}

bool TfrmFacturaAjena::NuevaFactura()
{
    return nuevoRegistro(false);
}

// The window is switched to its expense form before the record exists, so the first load already
// finds the reduced combo and the right totals panel.
bool TfrmFacturaAjena::NuevoGasto()
{
    PreparaGastoSinFactura();
    return nuevoRegistro(true);
}

// Opens a stored record for editing; false when the key is not found. The record itself says
// whether it is an expense, so both sorts can be opened through here. FiltrarCuentasProveedor()
// goes inside the opening step because empieza() later copies those accounts into the combo.
bool TfrmFacturaAjena::ModificarFactura(int ano, const QString& serie, int numero)
{
    if (!abreDocumento([&] {
            if (!dm_->AbreFactura(ano, serie, numero)) return false;
            dm_->EditaFactura();
            if (dm_->FacRec().asInt(QStringLiteral("GASTOSINFACTURA")) == 1) PreparaGastoSinFactura();
            dm_->FiltrarCuentasProveedor();
            return true;
        }))
        return false;
    empieza();
    actualizaBotonesContabilidad();
    bloqueaCamposContabilizados();
    preparaDocumentos();
    return true;
}

// Deletes an invoice by its key without showing it for editing. Each failing path calls
// CancelaFactura() before its message, so the work is not left pending while the user reads a
// modal box. A refusal without text ends quietly, and the caller learns of it from the false
// returned.
bool TfrmFacturaAjena::EliminarFactura(int ano, const QString& serie, int numero)
{
    QApplication::setOverrideCursor(Qt::WaitCursor);
    struct Cursor {
        ~Cursor() { QApplication::restoreOverrideCursor(); }
    } cursor;
    try {
        if (!dm_->AbreFactura(ano, serie, numero)) {
            dm_->CancelaFactura();
            return false;
        }
        dm_->EliminaFactura();
    } catch (const db::Refused& r) {
        dm_->CancelaFactura();
        if (!r.message().isEmpty()) MensajeAviso(r.message());
        return false;
    } catch (const db::Error& e) {
        dm_->CancelaFactura();
        MensajeError(QStringLiteral("Ha ocurrido un error eliminando la factura:\r\n") + TextoErrorBaseDatos(e));
        return false;
    } catch (const EVelmora& e) {
        dm_->CancelaFactura();
        MensajeError(QStringLiteral("Ha ocurrido un error eliminando la factura:\r\n") + e.message());
        return false;
    }
    return true;
}

// Ties the documents page to the open record by the company's folder for received invoices, the
// table name and the key fields. It needs the record already open, so it comes after empieza().
void TfrmFacturaAjena::preparaDocumentos()
{
    documentos->ApuntaDocumento(dm_->Empresa(), &TRutasDocumentos::RutaDocumentosFacRecibidas, QStringLiteral("facturasajenas"), dm_->FacRec(),
                                {QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("NUMERO"), QStringLiteral("SERIE")});
}

// ---------------------------------------------------------------- what is shown

void TfrmFacturaAjena::PreparaGastoSinFactura()
{
    // The widgets are hidden and not destroyed, so methods such as muestraTotales() can go on
    // writing to them whichever form the window has.
    gasto_ = true;
    for (QWidget* w : std::initializer_list<QWidget*>{btnTransportes, btnRepostajes, btnAlbaranes, panelTotales}) w->hide();
    panelTotalesGasto->show();
    paginas->setTabText(0, QStringLiteral("Gasto sin factura"));
    setWindowTitle(QStringLiteral("Gasto sin factura"));
    etiquetaFactura->setText(QStringLiteral("Documento:"));
    // findData() gives -1 when the carrier is no longer in the combo, so a second call skips the
    // removal.
    const int i = tipoProveedor->findData(kTransportista);
    if (i >= 0) tipoProveedor->removeItem(i);
    for (QWidget* w : std::initializer_list<QWidget*>{etiquetaIrpf, tipoRetencion, grupoSii}) w->hide();
}

// Makes the issuer box, the trips button and the expense account follow the kind of issuer. It
// reads the record and not the combo, so a change in the combo must be stored before calling it.
// An unknown kind returns early and leaves the previous state.
void TfrmFacturaAjena::SeleccionarTipoProveedor()
{
    const db::RecordSet& f = dm_->FacRec();
    if (!f.isOpen() || f.isEmpty()) return;
    const QString tipo = f.asString(QStringLiteral("TIPOPROVEEDOR"));
    // Whether the expense account is shown: yes for a creditor, for a supplier just when the
    // company setting is 1, and no for a carrier.
    bool cuenta = true;
    if (tipo == kAcreedor) {
        emisor->SetLookup(acreedores_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
        btnTransportes->setEnabled(false);
    } else if (tipo == kProveedor) {
        emisor->SetLookup(proveedores_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
        cuenta = dm_->Empresa().EmpresaFacturaCtaGastoProv == 1;
        btnTransportes->setEnabled(false);
    } else if (tipo == kTransportista) {
        emisor->SetLookup(transportistas_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
        cuenta = false;
        btnTransportes->setEnabled(true);
    } else {
        return;
    }
    etiquetaCuentaGasto->setVisible(cuenta);
    cuentaGasto->setVisible(cuenta);
}

void TfrmFacturaAjena::listaCuentas()
{
    // The issuer's sub-accounts and bank accounts follow the issuer.
    const QVariant actual = dm_->FacRec().value(QStringLiteral("CUENTACONTABLE"));
    // Emptying and refilling the combos would emit change signals, and the code bound to them
    // could take the passing blank item for a choice made by the user.
    const QSignalBlocker b1(cuentaGasto), b2(cuentaPago);
    cuentaGasto->clear();
    cuentaGasto->addItem(QString(), QVariant());
    db::RecordSet& c = dm_->CuentasProveedor();
    if (c.isOpen() && c.fieldIndex(QStringLiteral("CUENTA")) >= 0)
        for (int i = 0; i < c.rowCount(); ++i) {
            const QString s = c.valueAt(i, c.fieldIndex(QStringLiteral("CUENTA"))).toString();
            cuentaGasto->addItem(s, s);
        }
    // An account stored in the invoice but absent from the issuer's list is added at the end.
    // Without it the combo would have no item for the value and could not show it.
    if (!actual.isNull() && cuentaGasto->findData(actual.toString()) < 0) cuentaGasto->addItem(actual.toString(), actual.toString());
    llena(cuentaPago, dm_->BancosProveedor(), QStringLiteral("CODIGO"), QStringLiteral("ENTIDAD"));
}

// Both buttons depend on their own entry field and on whether the company synchronises its
// accounting, so this is called after each step here that may have created or changed an entry.
void TfrmFacturaAjena::actualizaBotonesContabilidad()
{
    const db::RecordSet& f = dm_->FacRec();
    const bool sincroniza = dm_->Empresa().EmpresaContaSincronizar;
    widgets::enablePostingButton(btnContabilizar, f, QStringLiteral("ASIENTO"), sincroniza);
    widgets::enablePostingButton(btnAtoPago, f, QStringLiteral("ASIENTOPAGO"), sincroniza);
}

// Disables what an existing entry was built from. Any of the two entries locks the issuer, the
// date, the percentages and the reverse charge; the invoice's own entry adds the operation date
// and the SII data, and the payment entry adds the account, date and mark of payment. With
// synchronised accounting nothing is locked. The method just disables: it does not enable a widget
// again when an entry is gone.
void TfrmFacturaAjena::bloqueaCamposContabilizados()
{
    if (dm_->Empresa().EmpresaContaSincronizar) return;
    const db::RecordSet& f = dm_->FacRec();
    const bool conAsiento = !f.isNull(QStringLiteral("ASIENTO"));
    const bool conPago = !f.isNull(QStringLiteral("ASIENTOPAGO"));
    if (conAsiento || conPago)
        for (QWidget* w : std::initializer_list<QWidget*>{tipoProveedor, emisor, fecha, descuento, recargo, retencion, inversionSujetoPasivo})
            w->setEnabled(false);
    if (conAsiento)
        for (QWidget* w : std::initializer_list<QWidget*>{fechaOperacion, siiRegistro, siiEjercicio, siiPeriodo}) w->setEnabled(false);
    if (conPago)
        for (QWidget* w : std::initializer_list<QWidget*>{cuentaPropia, fechaPago, pagado}) w->setEnabled(false);
}

// Names the tax in the labels and decides which field holds its total. The kind comes from the
// first band, then from the company, and otherwise plain IVA is used. If the first band has kind 2
// and the catalogue calls it X, the labels read "X:", "X" and "X %" and the total comes from
// TOTALIMPUESTO2; in the last case they read "IVA:", "IVA" and "% IVA" and the field is IVATOTAL.
void TfrmFacturaAjena::actualizaEtiquetasImpuesto()
{
    const db::RecordSet& f = dm_->FacRec();
    if (!f.isOpen() || f.isEmpty()) return;
    const auto nombre = [this](int codigoTipo) {
        for (int i = 0; i < tiposImpuesto_->rowCount(); ++i)
            if (tiposImpuesto_->valueAt(i, tiposImpuesto_->fieldIndex(QStringLiteral("CODIGO"))).toInt() == codigoTipo)
                return tiposImpuesto_->valueAt(i, tiposImpuesto_->fieldIndex(QStringLiteral("NOMBRE"))).toString();
        return QString();
    };
    int tipo = f.isNull(QStringLiteral("TIPOIMPUESTO1")) ? 0 : int(f.asInt(QStringLiteral("TIPOIMPUESTO1")));
    QString texto = tipo > 0 ? nombre(tipo) : QString();
    // A kind without a name in the catalogue is treated like no kind at all, which is why the text
    // is tested and not the code.
    if (texto.isEmpty()) {
        tipo = dm_->Empresa().TipoImpuesto;
        texto = tipo > 0 ? nombre(tipo) : QString();
    }
    if (texto.isEmpty()) {
        tipo = 0;
        texto = QStringLiteral("IVA");
    }
    etiquetaImpuesto->setText(texto + QLatin1Char(':'));
    if (auto* l = findChild<QLabel*>(QStringLiteral("lblColumna3"))) l->setText(texto);
    if (auto* l = findChild<QLabel*>(QStringLiteral("lblColumna2"))) l->setText(tipo > 0 ? texto + QStringLiteral(" %") : QStringLiteral("% IVA"));
    campoTotalImpuesto_ = tipo > 0 ? QStringLiteral("TOTALIMPUESTO%1").arg(tipo) : QStringLiteral("IVATOTAL");
    rotulaColumnaImpuesto(texto);
}

// Copies the figures and codes of the record into the labels, which are not bound to fields and
// would otherwise keep old values. It has to be called after each change of the record made by the
// handlers here.
void TfrmFacturaAjena::muestraTotales()
{
    const db::RecordSet& f = dm_->FacRec();
    if (!f.isOpen() || f.isEmpty()) return;
    codigo->setText(f.asString(QStringLiteral("CODIGO")));
    // The address of the first label stands for the whole block of 4 by 5, stored row after row.
    // The prefixes must keep the order of the columns.
    muestraTramos(&tramos[0][0], {"SUBTOTAL", "BASE", "TIPOIVA", "IVA", "RE"});
    if (auto* d = findChild<QLabel*>(QStringLiteral("dbtxtDescuentoImporte"))) d->setText(importeTexto(f, QStringLiteral("DESCUENTOIMPORTE")));
    // TOTAL goes to two labels because each form of the window shows its own totals panel.
    muestraImportes({{baseImponible, QStringLiteral("BASEIMPONIBLE")}, {totalImpuesto, campoTotalImpuesto_}, {totalRe, QStringLiteral("RETOTAL")},
                     {totalRetencion, QStringLiteral("RETENCIONTOTAL")}, {totalSuplidos, QStringLiteral("TOTALSUPLIDO")},
                     {total, QStringLiteral("TOTAL")}, {totalGasto, QStringLiteral("TOTAL")}});
    // ASIENTO holds the entry's code: the clerk reads its number.
    if (const QVariant a = f.value(QStringLiteral("ASIENTO")); a != asientoLeido_ || textoAsiento_.isEmpty()) {
        // The number is looked up again just when ASIENTO has changed or there is no text yet, as
        // this method runs very often while editing. When no number above 0 is found, the stored
        // code is shown instead.
        asientoLeido_ = a;
        const int numero = NumeroAsientoFacturaRecibida(dm_->Empresa(), f);
        textoAsiento_ = numero > 0 ? QString::number(numero) : f.asString(QStringLiteral("ASIENTO"));
    }
    asiento->setText(textoAsiento_);
    // Shown at once in the buttons while the entry boxes are typed in.
    if (editAsiento->isVisible() || editAsientoPago->isVisible()) actualizaBotonesContabilidad();
    asientoPago->setText(f.asString(QStringLiteral("ASIENTOPAGO")));
    // The issuer's tax number, from the list the issuer is looked up in.
    const QString tipo = f.asString(QStringLiteral("TIPOPROVEEDOR"));
    // The lists were read when the window was built. An issuer that is not in its list, or an
    // invoice without issuer, leaves the tax number blank and not that of the previous one.
    const db::RecordSet* lista = tipo == kAcreedor ? acreedores_ : tipo == kProveedor ? proveedores_ : tipo == kTransportista ? transportistas_ : nullptr;
    QString n;
    if (lista && !f.isNull(QStringLiteral("ACREPROVCODIGO")))
        for (int i = 0; i < lista->rowCount(); ++i)
            if (lista->valueAt(i, lista->fieldIndex(QStringLiteral("CODIGO"))).toInt() == f.asInt(QStringLiteral("ACREPROVCODIGO")))
                n = lista->valueAt(i, lista->fieldIndex(QStringLiteral("NIF"))).toString();
    nif->setText(n);
}

bool TfrmFacturaAjena::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonDblClick) {
        if (qobject_cast<QLabel*>(o)) {
            // One manual box is open at a time: while one is visible, a double click on another
            // band's figure does nothing. Once a box is shown, the remaining turns of this loop
            // fail the same test.
            for (int t = 0; t < 4; ++t)
                if (o == tramos[t][3] && std::none_of(std::begin(ivaManual), std::end(ivaManual), [](QLineEdit* m) { return m->isVisible(); })) {
                    ivaManual[t]->show();
                    ivaManual[t]->setFocus();
                }
        } else if (auto* m = qobject_cast<QLineEdit*>(o); m && std::find(std::begin(ivaManual), std::end(ivaManual), m) != std::end(ivaManual)) {
            // The amount typed is kept and the totals follow it.
            fields().store();
            // The box gives way to the label again before the totals are worked out, so the figure
            // shown is the one in the record even if the calculation fails with a notice.
            m->hide();
            try {
                dm_->RecalculaTotales();
            } catch (const EVelmora& e) {
                MensajeAviso(e.message(), true);
            }
            muestraTotales();
        }
    }
    // The double click is passed on to the base class and not consumed here.
    return EditWindow::eventFilter(o, e);
}

// ---------------------------------------------------------------- the document core's hooks

void TfrmFacturaAjena::abreDialogoLinea(bool nueva)
{
    // The dialog works on the same data module as the window, so the line it edits is the one in
    // the grid. Its result is not used here.
    TfrmFacturaAjenaLinea d(*sesion_, *dm_, this);
    d.Empieza(nueva);
    muestraLinea(d);
}

// The locks are worked out again because the entry fields may have changed during the editing
// step.
void TfrmFacturaAjena::trasEditar()
{
    bloqueaCamposContabilizados();
    muestraTotales();
}

widgets::DocumentWindow::Clave TfrmFacturaAjena::claveDocumento()
{
    const db::RecordSet& f = dm_->FacRec();
    return {int(f.asInt(QStringLiteral("ANO"))), f.asString(QStringLiteral("SERIE")), int(f.asInt(QStringLiteral("NUMERO")))};
}

// Header values still in the widgets go to the record before a line is touched, since the line may
// depend on them. The result is handed back so that the caller can stop when they could not be
// stored.
bool TfrmFacturaAjena::antesDeLinea()
{
    return fields().store();
}

// A line still being inserted or edited is dropped before the header is cancelled, so that no
// half-typed row is left pending on a record that is going away.
void TfrmFacturaAjena::antesDeCancelar()
{
    db::RecordSet& l = dm_->Lineas();
    if (l.isOpen() && l.state() != db::RecordSet::State::Browse) l.cancel();
}

// ---------------------------------------------------------------- posting and pickers

void TfrmFacturaAjena::Contabilizar()
{
    if (!MensajePregunta(QStringLiteral("¿Está seguro de que desea contabilizar esta factura?"), 2, true)) return;
    try {
        // The store is inside the try so that a value refused at this point is reported like a
        // refused posting. None of the handlers returns: the reload and the buttons below must
        // reflect the record after success and after failure.
        fields().store();
        dm_->AsentarFacturaRecibida();
    } catch (const db::Refused& r) {
        if (!r.message().isEmpty()) MensajeAviso(r.message(), true);
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    } catch (const EVelmora& e) {
        MensajeError(e.message(), true);
    }
    fields().load();
    muestraTotales();
    actualizaBotonesContabilidad();
}

// Posts the payment through the installed hook. Without one, the button's state is refreshed and
// nothing else happens.
void TfrmFacturaAjena::AtoPago()
{
    if (hook(kAsientoPago)) {
        fields().store();
        hook(kAsientoPago)(*dm_, this);
        fields().load();
        muestraTotales();
    }
    actualizaBotonesContabilidad();
}

// Shared path of the three buttons that bring lines from elsewhere. The fields are stored so that
// an issuer just typed counts, then the issuer is required, then the optional condition `admite`
// is asked, and then the hook runs. An empty `admite` means no condition. The reload at the end
// shows whatever the hook changed in the record.
void TfrmFacturaAjena::anadeOrigenes(int cual, const QString& sinEmisor, const std::function<bool()>& admite)
{
    fields().store();
    if (dm_->FacRec().asInt(QStringLiteral("ACREPROVCODIGO")) <= 0) {
        MensajeAviso(sinEmisor);
        return;
    }
    if (admite && !admite()) return;
    if (hook(cual)) hook(cual)(*dm_, this);
    fields().load();
    muestraTotales();
}

void TfrmFacturaAjena::Albaranes()
{
    anadeOrigenes(kAlbaranes, QStringLiteral("Debe seleccionar el emisor de la factura antes de añadir albaranes."));
}

// The fuel test is passed as a condition, so it runs after the issuer has been checked and can
// count on a code above 0.
void TfrmFacturaAjena::Repostajes()
{
    anadeOrigenes(kRepostajes, QStringLiteral("Debe seleccionar el emisor de la factura antes de añadir repostajes."), [this] { return esGasolinera(); });
}

// Looks the issuer up in the list of its kind and tells whether it is marked as a fuel supplier. A
// carrier has no list here, so the answer is false. The notice is given by this method, so the
// caller just has to stop.
bool TfrmFacturaAjena::esGasolinera() const
{
    const db::RecordSet& f = dm_->FacRec();
    const int codigoEmisor = int(f.asInt(QStringLiteral("ACREPROVCODIGO")));
    const QString tipo = f.asString(QStringLiteral("TIPOPROVEEDOR"));
    const db::RecordSet* lista = tipo == kAcreedor ? acreedores_ : tipo == kProveedor ? proveedores_ : nullptr;
    bool gasolinera = false;
    if (lista)
        for (int i = 0; i < lista->rowCount(); ++i)
            if (lista->valueAt(i, lista->fieldIndex(QStringLiteral("CODIGO"))).toInt() == codigoEmisor)
                gasolinera = lista->valueAt(i, lista->fieldIndex(QStringLiteral("ESGASOLINERA"))).toInt() == 1;
    if (!gasolinera) MensajeAviso(QStringLiteral("El emisor de la factura debe estar marcado en su ficha como proveedor/acreedor de combustible."));
    return gasolinera;
}

// The kind is not tested here: the button is enabled for carriers alone by
// SeleccionarTipoProveedor().
void TfrmFacturaAjena::Transportes()
{
    anadeOrigenes(kViajes, QStringLiteral("No se puede filtrar viajes sin especificar un transportista."));
}

// ---------------------------------------------------------------- openers

TfrmFacturaAjena* FacturaAjenaAbierta()
{
    // Null when no window is open under the name or when it is of another class. An expense is
    // found too, since it is opened under the same name.
    return qobject_cast<TfrmFacturaAjena*>(widgets::openWindow(NombreVentanaFacturaAjena()));
}

namespace {

// Opens the window under the single shared name. `comienza` receives the window and opens its
// record; the bool it returns tells the registry helper whether that worked.
template <class F>
TfrmFacturaAjena* abre(TContextoSesion& sesion, F&& comienza)
{
    return widgets::abreVentanaDocumento<TfrmFacturaAjena>(NombreVentanaFacturaAjena(), [&] { return new TfrmFacturaAjena(sesion); },
                                                          comienza);
}

} // namespace

TfrmFacturaAjena* AbreNuevaFacturaAjena(TContextoSesion& sesion)
{
    return abre(sesion, [](TfrmFacturaAjena& w) { return w.NuevaFactura(); });
}

TfrmFacturaAjena* AbreNuevoGastoSinFactura(TContextoSesion& sesion)
{
    return abre(sesion, [](TfrmFacturaAjena& w) { return w.NuevoGasto(); });
}

// Opens a stored invoice or expense by its key; ModificarFactura() finds out from the record which
// of the two it is.
TfrmFacturaAjena* AbreFacturaAjena(TContextoSesion& sesion, const TClaveFacturaAjena& clave)
{
    return abre(sesion, [&](TfrmFacturaAjena& w) { return w.ModificarFactura(clave.Ano, clave.Serie, clave.Numero); });
}

// Registers the two openers by name. The session is looked up when an opener runs and not now, so
// this can be called before the main data module exists; an opener used without that module
// returns null.
void InstalaVentanasFacturaAjena()
{
    widgets::registerOpener(NombreVentanaFacturaAjena(), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreNuevaFacturaAjena(dm->Contexto()) : nullptr;
    });
    widgets::registerOpener(NombreVentanaGastoSinFactura(), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreNuevoGastoSinFactura(dm->Contexto()) : nullptr;
    });
}

} // namespace treasury
