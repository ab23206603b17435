// The invoice window's "Gestión" page: SII keys, shipping, collection and the due items.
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

// The text before the first colon is the code llenaCodigos stores as item data, so "07: Régimen
// especial del criterio de caja" is saved as "07". Rewording what follows the colon changes only
// what the clerk reads, while changing what precedes it breaks the match with invoices already
// saved. The accented literals have to be read with QString::fromUtf8.
const char* const kRegimenes[] = {
    "01: Operación de régimen general",
    "02: Exportación",
    "03: Operaciones a las que se aplique el régimen especial de bienes usados, objetos de arte, antigüedades y objetos de colección",
    "04: Régimen especial del oro de inversión",
    "05: Régimen especial de las agencias de viajes",
    "06: Régimen especial grupo de entidades en IVA (Nivel Avanzado)",
    "07: Régimen especial del criterio de caja",
    "08: Operaciones sujetas al IPSI / IGIC",
    "09: Facturación de las prestaciones de servicios de agencias de viaje que actúan como mediadoras en nombre y por cuenta ajena",
    "10: Cobros por cuenta de terceros de honorarios profesionales o de derechos derivados de la propiedad industrial, de autor u otros",
    "11: Operaciones de arrendamiento de local de negocio sujetas a retención",
    "12: Operaciones de arrendamiento de local de negocio no sujetas a retención",
    "13: Operaciones de arrendamiento de local de negocio sujetas y no sujetas a retención",
    "14: Factura con IVA pendiente de devengo en certificaciones de obra cuyo destinatario sea una Administración Pública",
    "15: Factura con IVA pendiente de devengo en operaciones de tracto sucesivo",
    "16: Primer semestre 2017 y otras facturas anteriores a la inclusión en el SII"};

// These do not pass through llenaCodigos: the page stores the first two characters of the text, so
// "R5: Factura rectificativa de factura simplificada" gives "R5". A new entry must therefore begin
// with a two-character code.
const char* const kTiposFactura[] = {
    "F1: Factura",
    "F2: Factura simplificada",
    "F3: Factura emitida en sustitución de facturas simplificadas",
    "F4: Asiento resumen de facturas",
    "R1: Factura rectificativa (Error fundado en derecho y Art. 80 Uno Dos y Seis LIVA)",
    "R2: Factura rectificativa (ART. 80.3 LIVA)",
    "R3: Factura rectificativa (Art. 80.4 LIVA)",
    "R4: Factura rectificativa (Resto)",
    "R5: Factura rectificativa de factura simplificada"};

// Split at the colon like kRegimenes, so "E4: Exenta por Art. 23 y 24" names two articles but
// stores the single code "E4".
const char* const kExenciones[] = {"E1: Exenta por Art. 20", "E2: Exenta por Art. 21", "E3: Exenta por Art. 22",
                                   "E4: Exenta por Art. 23 y 24", "E5: Exenta por Art. 25", "E6: Exenta otros"};

// Items shown as "code: description", stored as the code.
void llenaCodigos(QComboBox* c, std::initializer_list<const char*> textos)
{
    for (const char* t : textos) {
        const QString s = QString::fromUtf8(t);
        // Section 0 to 0 is the piece before the first colon; later colons in a description do no
        // harm. A text without a colon would come back whole and be stored as its own code.
        c->addItem(s, s.section(QLatin1Char(':'), 0, 0));
    }
}

} // namespace

// Builds the page top to bottom: SII, shipping, collection, accounting and notes. The editors are
// created, tied to a column of the invoice record through fields() or bindLookup, and then placed.
// Those kept in members can be reached by the window's other methods, while the locals live on
// through their Qt parent. dm_ is dereferenced at once, so the module must be set before the call,
// and so must the lookup record sets handed to SetLookup.
QWidget* TfrmFactura::construyePaginaGestion()
{
    const TAjustesEmpresa& e = dm_->Empresa();
    paginaGestion = widgets::namedWidget(paginas, "tsGestion");
    auto* v = new QVBoxLayout(paginaGestion);

    auto* sii = new QGroupBox(QStringLiteral("SII de la AEAT"), paginaGestion);
    auto* fs = new QGridLayout(sii);
    auto* descripcion = widgets::textEditor(fields(), sii, "SIIDESCRIPCIONOPERACION");
    fechaOperacion = widgets::dateEditor(sii, "dbdtFECHAOPERACION");
    fields().bind(fechaOperacion, QStringLiteral("FECHAOPERACION"));
    siiPeriodo = new QComboBox(sii);
    siiPeriodo->setObjectName(QStringLiteral("dbcbSIIPERIODO"));
    // Padded to two digits, so m = 3 gives "03", and the same string serves as text and as stored
    // value. With the five keys added on the next line the list has 17 entries.
    for (int m = 1; m <= 12; ++m) siiPeriodo->addItem(QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')), QStringLiteral("%1").arg(m, 2, 10, QLatin1Char('0')));
    for (const char* p : {"0A", "1T", "2T", "3T", "4T"}) siiPeriodo->addItem(QString::fromLatin1(p), QString::fromLatin1(p));
    fields().bind(siiPeriodo, QStringLiteral("SIIPERIODO"));
    siiEjercicio = new QLineEdit(sii);
    siiEjercicio->setObjectName(QStringLiteral("dbedtSIIEJERCICIO"));
    siiEjercicio->setMaximumWidth(60);
    fields().bind(siiEjercicio, QStringLiteral("SIIEJERCICIO"));
    siiTipoFactura = new QComboBox(sii);
    siiTipoFactura->setObjectName(QStringLiteral("dbcbSIITIPOFACTURA"));
    for (const char* t : kTiposFactura) siiTipoFactura->addItem(QString::fromUtf8(t), QString::fromUtf8(t).left(2));
    fields().bind(siiTipoFactura, QStringLiteral("SIITIPOFACTURA"));
    siiRegimen = new QComboBox(sii);
    siiRegimen->setObjectName(QStringLiteral("dbcbSIICLAVEREGIMENESPECIAL"));
    // One text per call, because llenaCodigos takes an initializer_list and that cannot be made
    // from an array at run time. The items are appended, so the list keeps the order of the array.
    for (const char* t : kRegimenes) llenaCodigos(siiRegimen, {t});
    fields().bind(siiRegimen, QStringLiteral("SIICLAVEREGIMENESPECIAL"));
    siiExencion = new QComboBox(sii);
    siiExencion->setObjectName(QStringLiteral("dbcbSIICAUSAEXENCION"));
    for (const char* t : kExenciones) llenaCodigos(siiExencion, {t});
    fields().bind(siiExencion, QStringLiteral("SIICAUSAEXENCION"));
    // A combo box that is not editable gives the user no way back to "nothing chosen", so this one
    // is also registered with clearOnDelete. The type and regime combos above are not.
    fields().clearOnDelete(siiExencion);
    siiInformar = widgets::checkEditor(fields(), sii, QStringLiteral("Informar"), "SIIINFORMAR");
    // Qt would otherwise take the width from the longest item, and a text like that of regime 03
    // would stretch the whole page. Under this policy the content no longer sets the width, and
    // the column stretch below shares out the space.
    for (QComboBox* c : {siiTipoFactura, siiRegimen, siiExencion}) c->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The numbers are row, column and, where given, the columns the editor spans; the label takes
    // the given column and the editor the next. The description has its label in column 0 and
    // covers 1 to 3, which is why the operation date starts at 4. Moving one entry means checking
    // its neighbours in the same row. A null label places the editor alone.
    widgets::layFields(fs, {{"Descripción de la operación:", descripcion, 0, 0, 3}, {"Fecha operación:", fechaOperacion, 0, 4},
                            {"Periodo:", siiPeriodo, 0, 6}, {nullptr, siiEjercicio, 0, 8},
                            {"Tipo de factura:", siiTipoFactura, 1, 0}, {"Régimen especial:", siiRegimen, 1, 2},
                            {"Causa de exención:", siiExencion, 1, 4, 3}, {nullptr, siiInformar, 1, 8}});
    fs->setColumnStretch(1, 1);
    fs->setColumnStretch(3, 1);
    v->addWidget(sii);

    auto* envio = new QGroupBox(QStringLiteral("Envío"), paginaGestion);
    auto* fe = new QGridLayout(envio);
    int col = 0, fila = 0;
    // Adds one shipping field at the running position and moves col past it, so the order of the
    // calls is the order on screen. "Vía:" puts its label in column 0 and its editor in 1; the
    // address has no label and spans 2 to 4; "Nº:" then starts at 5. Both fila and col are
    // captured by reference, so they can be reset between rows.
    const auto campoEnvio = [&](const QString& etiqueta, const char* campo, int largo, int ancho = 1) {
        auto* ed = new QLineEdit(envio);
        ed->setObjectName(QStringLiteral("dbedt") + QString::fromLatin1(campo));
        if (largo > 0) ed->setMaxLength(largo);
        fields().bind(ed, QString::fromLatin1(campo));
        if (!etiqueta.isEmpty()) fe->addWidget(new QLabel(etiqueta, envio), fila, col++);
        fe->addWidget(ed, fila, col, 1, ancho);
        col += ancho;
        return ed;
    };
    campoEnvio(QStringLiteral("Vía:"), "ENVIOTIPOVIA", 10);
    campoEnvio(QString(), "ENVIODIRECCION", 150, 3);
    campoEnvio(QStringLiteral("Nº:"), "ENVIONUMERO", 10);
    campoEnvio(QStringLiteral("Pta.:"), "ENVIOPUERTA", 10);
    campoEnvio(QStringLiteral("Esc.:"), "ENVIOESCALERA", 10);
    // The second row starts again at column 0. Its spans are chosen so that "País:" ends in column
    // 10, the same column where "Esc.:" ends in the row above.
    fila = 1;
    col = 0;
    campoEnvio(QStringLiteral("Cód. postal:"), "ENVIOCODPOSTAL", 10);
    campoEnvio(QStringLiteral("Localidad:"), "ENVIOLOCALIDAD", 50, 2);
    campoEnvio(QStringLiteral("Provincia:"), "ENVIOPROVINCIA", 50, 2);
    campoEnvio(QStringLiteral("País:"), "ENVIOPAIS", 150, 2);
    // The invoice keeps the CODIGO of one of the customer's addresses while the clerk sees its
    // DESCRIPCION. The four lookups on this page follow the same order, SetLookup before
    // bindLookup, so the editor already knows its list when the binding is made.
    delegacionEnvio = new widgets::TVelEditComboButton(envio);
    delegacionEnvio->setObjectName(QStringLiteral("dbedtDELEGACION"));
    delegacionEnvio->SetLookup(direccionesCliente_, QStringLiteral("CODIGO"), QStringLiteral("DESCRIPCION"));
    widgets::bindLookup(fields(), &dm_->Factura(), delegacionEnvio, QStringLiteral("DELEGACION"));
    // The third row is placed with fixed cells instead of campoEnvio, because its editors are not
    // plain line edits. The delegation takes columns 4 to 8 and the two dates below take 0 to 3,
    // so the cells do not overlap although they are added out of order.
    fe->addWidget(new QLabel(QStringLiteral("Delegación:"), envio), 2, 4);
    fe->addWidget(delegacionEnvio, 2, 5, 1, 4);
    QDateEdit* fechaEnvio = widgets::dateEditor(envio);
    QDateEdit* fechaDocumentacion = widgets::dateEditor(envio);
    fields().bind(fechaEnvio, QStringLiteral("FECHAENVIO"));
    fields().bind(fechaDocumentacion, QStringLiteral("ENVIODOCUMENTACION"));
    fe->addWidget(new QLabel(QStringLiteral("Factura:"), envio), 2, 0);
    fe->addWidget(fechaEnvio, 2, 1);
    fe->addWidget(new QLabel(QStringLiteral("Documentación:"), envio), 2, 2);
    fe->addWidget(fechaDocumentacion, 2, 3);
    v->addWidget(envio);

    auto* cobro = new QGroupBox(QStringLiteral("Gestión del cobro"), paginaGestion);
    auto* vc = new QVBoxLayout(cobro);
    auto* fc = new QHBoxLayout;
    formaPago = new widgets::TVelEditComboButton(cobro);
    formaPago->setObjectName(QStringLiteral("dbedtFORMAPAGO"));
    formaPago->SetLookup(formasPago_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    widgets::bindLookup(fields(), &dm_->Factura(), formaPago, QStringLiteral("FORMAPAGO"));
    auto* servicio = widgets::textEditor(fields(), cobro, "FECHASERVICIO");
    fc->addWidget(new QLabel(QStringLiteral("Forma de pago:"), cobro));
    fc->addWidget(formaPago, 2);
    cuentaCliente = new widgets::TVelEditComboButton(cobro);
    cuentaCliente->setObjectName(QStringLiteral("dbedtBANCOCLIENTE"));
    cuentaCliente->SetLookup(bancosCliente_, QStringLiteral("NUMBANCO"), QStringLiteral("ENTIDAD"));
    widgets::bindLookup(fields(), &dm_->Factura(), cuentaCliente, QStringLiteral("BANCOCLIENTE"));
    fc->addWidget(new QLabel(QStringLiteral("Cuenta cliente:"), cobro));
    fc->addWidget(cuentaCliente, 2);
    fc->addWidget(new QLabel(QStringLiteral("Servicio:"), cobro));
    fc->addWidget(servicio, 1);
    vc->addLayout(fc);

    // This panel and the grid panel further down are both built and bound whatever the company
    // settings say; the end of the method decides which one is seen. The member pointers set
    // inside them are therefore valid in both cases.
    panelVencimientoUnico = widgets::namedWidget(cobro, "pnlVencimientoUnico");
    auto* fu = new QGridLayout(panelVencimientoUnico);
    fu->setContentsMargins(0, 0, 0, 0);
    // Makes a date editor named after its column, so "FECHACOBRO" becomes "dbdtFECHACOBRO", and
    // binds it to that same column. Renaming the argument changes the object name and the field
    // together.
    const auto fechaCampo = [&](const char* campo) {
        QDateEdit* d = widgets::dateEditor(panelVencimientoUnico);
        d->setObjectName(QStringLiteral("dbdt") + QString::fromLatin1(campo));
        fields().bind(d, QString::fromLatin1(campo));
        return d;
    };
    vencimiento = fechaCampo("FECHAVENCIMIENTO");
    fechaCobro = fechaCampo("FECHACOBRO");
    QDateEdit* anticipo = fechaCampo("VTOANTICIPO");
    cuentaBanco = new widgets::TVelEditComboButton(panelVencimientoUnico);
    cuentaBanco->setObjectName(QStringLiteral("dbedtCUENTABANCO"));
    cuentaBanco->SetLookup(bancos_, QStringLiteral("CODIGO"), QStringLiteral("ENTIDAD"));
    widgets::bindLookup(fields(), &dm_->Factura(), cuentaBanco, QStringLiteral("CUENTABANCO"));
    cobrado = new QCheckBox(QStringLiteral("Cobrado"), panelVencimientoUnico);
    cobrado->setObjectName(QStringLiteral("dbchkPAGADO"));
    // The column holds text, not a boolean: "T" is written for a ticked box and "F" for an empty
    // one.
    fields().bind(cobrado, QStringLiteral("PAGADO"), QStringLiteral("T"), QStringLiteral("F"));
    widgets::layFields(fu, {{"Vto. teórico:", vencimiento, 0, 0}, {"Cuenta propia:", cuentaBanco, 0, 2},
                            {nullptr, cobrado, 1, 0}, {"Fecha cobro:", fechaCobro, 1, 1}, {"Vto. anticipo:", anticipo, 2, 0}});
    vc->addWidget(panelVencimientoUnico);

    panelVencimientos = widgets::namedWidget(cobro, "pnlVencimientos");
    auto* vv = new QVBoxLayout(panelVencimientos);
    vv->setContentsMargins(0, 0, 0, 0);
    vencimientos = new widgets::GridView(panelVencimientos);
    vencimientos->setObjectName(QStringLiteral("cxGridVtos"));
    vencimientos->setRecords(&dm_->Vencimientos());
    // With no edit triggers a click or a key does not open a cell by itself. Changes to due items
    // are meant to go through the buttons below.
    vencimientos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vv->addWidget(vencimientos, 1);
    auto* bv = new QHBoxLayout;
    nuevoVto = widgets::commandButton(bv, panelVencimientos, "&Nueva", "btnVtosNuevo");
    editarVto = widgets::commandButton(bv, panelVencimientos, "&Editar", "btnVtosEditar");
    eliminarVto = widgets::commandButton(bv, panelVencimientos, "E&liminar", "btnVtosEliminar");
    aceptarVto = widgets::commandButton(bv, panelVencimientos, "&Aceptar", "btnVtosAceptar");
    cancelarVto = widgets::commandButton(bv, panelVencimientos, "&Cancelar", "btnVtosCancelar");
    bv->addStretch(1);
    // The braces fill the structure by position, so the grid and the five buttons must keep this
    // order. The call has to stay after their creation, since the pointers are copied as they are
    // now.
    conectaVencimientos({vencimientos, nuevoVto, editarVto, eliminarVto, aceptarVto, cancelarVto});
    vv->addLayout(bv);
    vc->addWidget(panelVencimientos, 1);
    v->addWidget(cobro, 1);

    auto* contable = new QGroupBox(QStringLiteral("Gestión contable"), paginaGestion);
    auto* hc = new QHBoxLayout(contable);
    // These two labels are given a name but no text and no binding here, so they stay blank until
    // other code fills them.
    asiento = new QLabel(contable);
    asiento->setObjectName(QStringLiteral("dbtxtASIENTO"));
    asientoCobro = new QLabel(contable);
    asientoCobro->setObjectName(QStringLiteral("dbtxtASIENTOCOBRO"));
    auto* lAsientoCobro = new QLabel(QStringLiteral("Ato. cobro:"), contable);
    hc->addWidget(new QLabel(QStringLiteral("Ato. factura:"), contable));
    hc->addWidget(asiento);
    hc->addWidget(lAsientoCobro);
    hc->addWidget(asientoCobro);
    // It receives the same row layout, so what it adds lands to the right of the entry labels
    // already there. Calling it earlier would change the order on screen.
    construyeContable(contable, hc);
    v->addWidget(contable);

    auto* notas = new QGroupBox(QStringLiteral("Observaciones"), paginaGestion);
    auto* vn = new QVBoxLayout(notas);
    observaciones = new QPlainTextEdit(notas);
    observaciones->setObjectName(QStringLiteral("dbmmObservaciones"));
    observaciones->setMaximumHeight(70);
    fields().bind(observaciones, QStringLiteral("OBSERVACIONES"));
    vn->addWidget(observaciones);
    v->addWidget(notas);

    // Several due items per invoice: the grid in place of the single due item.
    const bool multiples = e.EmpresaFacturaVtosMultiples;
    // The setting is read once, while the page is built. With several due items the collection
    // entry label disappears along with the single due item's fields, so the four calls must stay
    // in step: exactly one of the two panels is visible.
    panelVencimientos->setVisible(multiples);
    panelVencimientoUnico->setVisible(!multiples);
    lAsientoCobro->setVisible(!multiples);
    asientoCobro->setVisible(!multiples);

    return paginaGestion;
}

} // namespace sales
