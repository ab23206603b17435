// The received-invoice window's "Gestión" page: SII keys, payment and due items, accounting data
// and notes.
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
#include "treasury/ui/FacturaAjenaComun.h"

namespace treasury {

using facturaajena::llena;

namespace {

// Each text is shown whole, while the item's data is the part before its first colon: "F1:
// Factura" is listed in full and carries "F1". A text without a colon would become its own data.
// No blank item is added, unlike the period combos further down.
void llenaCodigos(QComboBox* c, std::initializer_list<const char*> textos)
{
    for (const char* t : textos) {
        const QString s = QString::fromUtf8(t);
        c->addItem(s, s.section(QLatin1Char(':'), 0, 0));
    }
}

// Cells of a due item settled by treasury movements that cannot be edited.
class DelegadoVencimientos : public QStyledItemDelegate {
public:
    // The grid is passed as the QObject parent, so Qt destroys the delegate with it. The record
    // set is only pointed to and must outlive the grid.
    DelegadoVencimientos(widgets::GridView* grid, db::RecordSet* vtos) : QStyledItemDelegate(grid), grid_(grid), vtos_(vtos) {}
    QWidget* createEditor(QWidget* padre, const QStyleOptionViewItem& o, const QModelIndex& i) const override
    {
        // The view row is turned into a record row before the check, since the rule looks at the
        // record set and not at the screen position. The column is used directly as an index into
        // the field names, so the grid's model columns have to follow the field order. Returning
        // null makes Qt open no editor for that cell.
        if (TfrmFacturaAjena::CeldaVencimientoBloqueada(*vtos_, grid_->recordRowAt(i.row()), vtos_->fieldNames().value(i.column())))
            return nullptr;
        return QStyledItemDelegate::createEditor(padre, o, i);
    }

private:
    widgets::GridView* grid_;
    db::RecordSet* vtos_;
};

} // namespace

// Needs paginas, dm_ and sesion_ already set, because the page hangs from the first and the due
// items use the other two. The two catalogues are read only to fill their combos. The outer grid
// puts SII above accounting on the left, payment on the right across both rows, and the notes
// below at full width.
void TfrmFacturaAjena::construyePaginaGestion(const db::RecordSet& formasPago, const db::RecordSet& bancos)
{
    paginaGestion = widgets::namedWidget(paginas, "tsGestion");
    auto* vg = new QGridLayout(paginaGestion);
    grupoSii = widgets::groupBox(paginaGestion, QStringLiteral("SII de la AEAT"), "gbSII");
    auto* gs = new QGridLayout(grupoSii);
    siiInformar = widgets::checkEditor(fields(), grupoSii, QStringLiteral("Informar"), "SIIINFORMAR");
    siiCuota = widgets::moneyEditor(fields(), grupoSii, "SIICUOTADEDUCIBLE", 2);
    // dateEditor receives no binder, so every date box here needs a separate bind call; without it
    // the box would show and store nothing.
    siiRegistro = widgets::dateEditor(grupoSii, "dbdtSIIFECHAREGISTROCONTABLE");
    fields().bind(siiRegistro, QStringLiteral("SIIFECHAREGISTROCONTABLE"));
    fechaOperacion = widgets::dateEditor(grupoSii, "dbdtFECHAOPERACION");
    fields().bind(fechaOperacion, QStringLiteral("FECHAOPERACION"));
    siiTipoFactura = new QComboBox(grupoSii);
    siiTipoFactura->setObjectName(QStringLiteral("dbcbSIITIPOFACTURA"));
    llenaCodigos(siiTipoFactura, {"F1: Factura", "F2: Factura simplificada", "F3: Factura emitida en sustitución de facturas simplificadas",
                                  "F4: Asiento resumen de facturas", "F5: Importaciones DUA", "F6: Justificantes contables",
                                  "R1: Factura rectificativa (Error fundado en derecho y Art. 80 Uno Dos y Seis LIVA)",
                                  "R2: Factura rectificativa (ART. 80.3 LIVA)", "R3: Factura rectificativa (Art. 80.4 LIVA)",
                                  "R4: Factura rectificativa (Resto)", "R5: Factura rectificativa de factura simplificada"});
    fields().bind(siiTipoFactura, QStringLiteral("SIITIPOFACTURA"));
    siiRegimen = new QComboBox(grupoSii);
    siiRegimen->setObjectName(QStringLiteral("dbcbSIICLAVEREGIMENESPECIAL"));
    // The codes jump from 09 to 12, so an item's position says nothing about its code: index 9
    // carries "12". Look items up by data, not by index.
    llenaCodigos(siiRegimen,
                 {"01: Operación de régimen general",
                  "02: Operaciones por las que los empresarios satisfacen compensaciones en las adquisiciones a personas acogidas al "
                  "Régimen especial de la agricultura, ganaderia y pesca",
                  "03: Operaciones a las que se aplique el régimen especial de bienes usados, objetos de arte, antigüedades y objetos de "
                  "colección",
                  "04: Régimen especial del oro de inversión", "05: Régimen especial de las agencias de viajes",
                  "06: Régimen especial grupo de entidades en IVA (Nivel Avanzado)", "07: Régimen especial del criterio de caja",
                  "08: Operaciones sujetas al IPSI / IGIC (Impuesto sobre la Producción, los Servicios y la Importación / Impuesto "
                  "General Indirecto Canario)",
                  "09: Adquisiciones intracomunitarias de bienes y prestaciones de servicios",
                  "12: Operaciones de arrendamiento de local de negocio",
                  "13: Factura correspondiente a una importación (informada sin asociar a un DUA)", "14: Primer semestre 2017"});
    siiRegimen->setMinimumContentsLength(20);
    // The width hint comes from the 20 characters set above instead of the longest text; otherwise
    // one of these long descriptions would stretch the whole group.
    siiRegimen->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    fields().bind(siiRegimen, QStringLiteral("SIICLAVEREGIMENESPECIAL"));
    // These are texts, not numbers: the leading zero of "01" is part of the value, and "0A" or
    // "1T" could not be held as integers.
    const QStringList periodos{"01", "02", "03", "04", "05", "06", "07", "08", "09", "10", "11", "12", "0A", "1T", "2T", "3T", "4T"};
    siiEjercicio = widgets::textEditor(fields(), grupoSii, "SIIEJERCICIO");
    siiPeriodo = new QComboBox(grupoSii);
    siiPeriodo->setObjectName(QStringLiteral("dbcbSIIPERIODO"));
    rectEjercicio = widgets::textEditor(fields(), grupoSii, "RECTIFICAEJERCICIO");
    rectPeriodo = new QComboBox(grupoSii);
    rectPeriodo->setObjectName(QStringLiteral("dbcbRECTIFICAPERIODO"));
    for (QComboBox* c : {siiPeriodo, rectPeriodo}) {
        // The null first item lets a period be left blank. Each combo ends up with 18 items: this
        // one and the 17 periods, whose text and data are the same.
        c->addItem(QString(), QVariant());
        for (const QString& p : periodos) c->addItem(p, p);
    }
    fields().bind(siiPeriodo, QStringLiteral("SIIPERIODO"));
    fields().bind(rectPeriodo, QStringLiteral("RECTIFICAPERIODO"));
    // The SII combos write their field as soon as a value is picked.
    for (QComboBox* c : {siiTipoFactura, siiRegimen, siiPeriodo, rectPeriodo})
        connect(c, qOverload<int>(&QComboBox::activated), this, [this] { fields().store(); });
    widgets::layFields(gs, {{nullptr, siiInformar, 0, 0}, {"Cuota deducible:", siiCuota, 0, 1},
                            {"Registro contable:", siiRegistro, 1, 0}, {"Fecha operación:", fechaOperacion, 1, 2}});
    // The two long lists one under the other, each as wide as the group: their texts are long.
    siiTipoFactura->setMinimumContentsLength(20);
    siiTipoFactura->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    widgets::layFields(gs, {{"Tipo de factura:", siiTipoFactura, 2, 0, 3}, {"Régimen especial:", siiRegimen, 3, 0, 3}});
    // The two period cells are laid out by hand because each holds a pair of editors, year and
    // period, side by side under a single label.
    gs->addWidget(new QLabel(QStringLiteral("Periodo:"), grupoSii), 4, 0);
    auto* filaPeriodo = new QHBoxLayout;
    filaPeriodo->addWidget(siiEjercicio);
    filaPeriodo->addWidget(siiPeriodo);
    gs->addLayout(filaPeriodo, 4, 1);
    gs->addWidget(new QLabel(QStringLiteral("Periodo rectificado:"), grupoSii), 4, 2);
    auto* filaRect = new QHBoxLayout;
    filaRect->addWidget(rectEjercicio);
    filaRect->addWidget(rectPeriodo);
    gs->addLayout(filaRect, 4, 3);
    // Spare width goes to columns 1 and 3, which hold the editors of the lower rows; the label
    // columns keep their natural size.
    gs->setColumnStretch(1, 1);
    gs->setColumnStretch(3, 1);
    vg->addWidget(grupoSii, 0, 0);

    auto* grupoPago = widgets::groupBox(paginaGestion, QStringLiteral("Gestión del pago"), "gbPago");
    auto* gp = new QVBoxLayout(grupoPago);
    auto* fp = new QGridLayout;
    fechaRecepcion = widgets::dateEditor(grupoPago, "dbdtFECHARECEPCION");
    fields().bind(fechaRecepcion, QStringLiteral("FECHARECEPCION"));
    // Kept in a local variable, since no member points to it; its parent group owns it. It is
    // bound but read-only, so the user sees the service date without being able to change it here.
    auto* fechaServicio = widgets::dateEditor(grupoPago, "dbdtFECHASERVICIO");
    fechaServicio->setReadOnly(true);
    fields().bind(fechaServicio, QStringLiteral("FECHASERVICIO"));
    formaPago = new QComboBox(grupoPago);
    formaPago->setObjectName(QStringLiteral("dblcbFORMAPAGO"));
    llena(formaPago, formasPago, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    fields().bind(formaPago, QStringLiteral("FORMAPAGO"));
    widgets::layFields(fp, {{"Recepción:", fechaRecepcion, 0, 0}, {"Servicio:", fechaServicio, 0, 2},
                            {"Forma de pago:", formaPago, 1, 0, 3}}, grupoPago);
    gp->addLayout(fp);
    // Single payment and due items each get their own panel in the same column. Both are built
    // every time, and nothing in this method hides either of them.
    panelPagoUnico = widgets::namedWidget(grupoPago, "pnlPagoUnico");
    auto* pu = new QGridLayout(panelPagoUnico);
    vencimiento = widgets::dateEditor(panelPagoUnico, "dbdtFECHAVENCIMIENTO");
    fields().bind(vencimiento, QStringLiteral("FECHAVENCIMIENTO"));
    fechaPago = widgets::dateEditor(panelPagoUnico, "dbdtFECHAPAGO");
    fields().bind(fechaPago, QStringLiteral("FECHAPAGO"));
    pagado = new QCheckBox(QStringLiteral("Pagado"), panelPagoUnico);
    pagado->setObjectName(QStringLiteral("dbchkPAGADO"));
    // The check box maps to the letters T and F in the field, not to a boolean or a 0/1 number.
    fields().bind(pagado, QStringLiteral("PAGADO"), QStringLiteral("T"), QStringLiteral("F"));
    cuentaPropia = new QComboBox(panelPagoUnico);
    cuentaPropia->setObjectName(QStringLiteral("dblcbCODIGOBANCO"));
    // The bank's ENTIDAD is what the user reads, and its CODIGO is the item's value. The blank
    // item added by llena allows no account to be chosen.
    llena(cuentaPropia, bancos, QStringLiteral("CODIGO"), QStringLiteral("ENTIDAD"));
    fields().bind(cuentaPropia, QStringLiteral("CODIGOBANCO"));
    // Bound without items: neither catalogue passed to this method feeds this combo, so its list
    // has to be supplied separately. The same holds for cuentaGasto below.
    cuentaPago = new QComboBox(panelPagoUnico);
    cuentaPago->setObjectName(QStringLiteral("dblcbCODIGOBANCOPROVEEDOR"));
    fields().bind(cuentaPago, QStringLiteral("CODIGOBANCOPROVEEDOR"));
    limitePago = widgets::dateEditor(panelPagoUnico, "dbdtFechaLimitePago");
    // Read-only alone would leave a box that looks editable and takes focus. Removing the
    // calendar, the arrows and the focus as well turns it into a plain display that the Tab key
    // skips.
    limitePago->setReadOnly(true);
    limitePago->setCalendarPopup(false);
    limitePago->setButtonSymbols(QAbstractSpinBox::NoButtons);
    limitePago->setFocusPolicy(Qt::NoFocus);
    fields().bind(limitePago, QStringLiteral("FECHALIMITEPAGO"));
    cheque = new QLineEdit(panelPagoUnico);
    cheque->setObjectName(QStringLiteral("dbedtChequeCodigoCompleto"));
    cheque->setReadOnly(true);
    cheque->setFocusPolicy(Qt::NoFocus);
    fields().bind(cheque, QStringLiteral("CHEQUECODIGOCOMPLETO"));
    widgets::layFields(pu, {{"Vto. teórico:", vencimiento, 0, 0}, {"Límite:", limitePago, 0, 2},
                            {"Fecha pago:", fechaPago, 1, 0}, {nullptr, pagado, 1, 2, 2}, {"Cuenta propia:", cuentaPropia, 2, 0, 3},
                            {"Cuenta pago:", cuentaPago, 3, 0, 3}, {"Cheque:", cheque, 4, 0, 3}});
    pu->setColumnStretch(1, 1);
    pu->setColumnStretch(3, 1);
    gp->addWidget(panelPagoUnico);
    panelVencimientos = widgets::namedWidget(grupoPago, "pnlVencimientos");
    auto* pv = new QVBoxLayout(panelVencimientos);
    auto* botonesVto = new QHBoxLayout;
    // Buttons appear in the order of the calls below. Their shortcut letters are N, E, L, A and C;
    // "E&liminar" uses L because Editar already has E.
    const auto botonVto = [&](const char* texto, const char* nombre) { return widgets::commandButton(botonesVto, panelVencimientos, texto, nombre); };
    nuevoVto = botonVto("&Nueva", "btnNuevoVto");
    editarVto = botonVto("&Editar", "btnEditarVto");
    eliminarVto = botonVto("E&liminar", "btnEliminarVto");
    aceptarVto = botonVto("&Aceptar", "btnAceptarVto");
    cancelarVto = botonVto("&Cancelar", "btnCancelarVto");
    botonesVto->addStretch(1);
    pv->addLayout(botonesVto);
    vencimientos = new widgets::GridView(panelVencimientos);
    vencimientos->setObjectName(QStringLiteral("gridVencimientos"));
    // The grid works straight on the data module's record set, so dm_ must exist before this page
    // is built.
    vencimientos->setRecords(&dm_->Vencimientos());
    // Clicks and keys do not open a cell by themselves; an editor appears only when code starts
    // one.
    vencimientos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // setItemDelegate does not take ownership; the parent given in the delegate's constructor
    // does. It must receive the same record set as the grid, or its row numbers would refer to
    // other due items.
    vencimientos->setItemDelegate(new DelegadoVencimientos(vencimientos, &dm_->Vencimientos()));
    // The five buttons are matched by position and share one type, so swapping two of them would
    // still compile and wire the wrong action.
    conectaVencimientos({vencimientos, nuevoVto, editarVto, eliminarVto, aceptarVto, cancelarVto});
    // The callback drops the pending edit first and only then closes without saving, so values
    // read before the movement changed are not written back over it.
    cobros_ = new TCobrosVencimientos(*sesion_, vencimientos, [this] {
        cancelRecord();
        cierraSinGuardar();
    });
    pv->addWidget(vencimientos, 1);
    gp->addWidget(panelVencimientos, 1);
    vg->addWidget(grupoPago, 0, 1, 2, 1);

    auto* grupoConta = widgets::groupBox(paginaGestion, QStringLiteral("Gestión contable"), "gbContable");
    auto* gc = new QGridLayout(grupoConta);
    etiquetaIrpf = new QLabel(QStringLiteral("Tipo IRPF:"), grupoConta);
    tipoRetencion = new QComboBox(grupoConta);
    tipoRetencion->setObjectName(QStringLiteral("dbcbTIPORETENCION"));
    tipoRetencion->addItem(QString(), QVariant());
    // The stored value is the position counted from 1: Alquileres 1, Profesionales 2, Trabajadores
    // 3, Módulos 4. New types belong at the end, since inserting one earlier would change the
    // meaning of values already saved.
    int n = 1;
    for (const char* t : {"Alquileres", "Profesionales", "Trabajadores", "Módulos"}) tipoRetencion->addItem(QString::fromUtf8(t), n++);
    fields().bind(tipoRetencion, QStringLiteral("TIPORETENCION"));
    etiquetaCuentaGasto = new QLabel(QStringLiteral("Subcta. gasto:"), grupoConta);
    cuentaGasto = new QComboBox(grupoConta);
    cuentaGasto->setObjectName(QStringLiteral("dblcbCUENTACONTABLE"));
    fields().bind(cuentaGasto, QStringLiteral("CUENTACONTABLE"));
    asiento = widgets::entryLabel(grupoConta, "dbtxtASIENTO");
    // With a null row layout the button is only created here; the layFields call below gives it
    // its place in the grid.
    btnContabilizar = widgets::commandButton(nullptr, grupoConta, "Contabilizar", "btnContabilizar");
    etiquetaAsientoPago = new QLabel(QStringLiteral("Ato. pago:"), grupoConta);
    asientoPago = widgets::entryLabel(grupoConta, "dbtxtASIENTOPAGO");
    btnAtoPago = widgets::commandButton(nullptr, grupoConta, "Ato. pago", "btnAtoPago");
    gc->addWidget(etiquetaIrpf, 0, 0);
    gc->addWidget(tipoRetencion, 0, 1);
    gc->addWidget(etiquetaCuentaGasto, 0, 2);
    gc->addWidget(cuentaGasto, 0, 3);
    editAsiento = widgets::textEditor(fields(), grupoConta, "ASIENTO");
    editAsientoPago = widgets::textEditor(fields(), grupoConta, "ASIENTOPAGO");
    // The entry numbers can be typed in their boxes, revealed by a double click.
    editAsiento_ = new widgets::DoubleClickEdit(asiento, {editAsiento}, this);
    editAsientoPago_ = new widgets::DoubleClickEdit(asientoPago, {editAsientoPago}, this);
    for (widgets::DoubleClickEdit* d : {editAsiento_, editAsientoPago_}) {
        // On hiding, the typed number is stored in its field before anything is redrawn. Showing
        // needs no preparation, and the hook answers true in both cases.
        d->before = [this](bool mostrar) {
            if (!mostrar) fields().store();
            return true;
        };
        // Runs once the switch is done. Hiding after typing an entry number goes: before(false)
        // stores it, muestraTotales repaints from the stored fields, then the accounting buttons
        // are updated. Showing only updates the buttons.
        d->after = [this](bool mostrar) {
            if (!mostrar) muestraTotales();
            actualizaBotonesContabilidad();
        };
    }
    // asientoPago and editAsientoPago are deliberately given the same cell, 2,1, so the editor
    // takes the label's place when revealed. Moving one means moving the other.
    widgets::layFields(gc, {{"Ato. factura:", asiento, 1, 0}, {nullptr, editAsiento, 1, 1}, {nullptr, editAsientoPago, 2, 1},
                            {nullptr, btnContabilizar, 1, 2}, {nullptr, etiquetaAsientoPago, 2, 0}, {nullptr, asientoPago, 2, 1},
                            {nullptr, btnAtoPago, 2, 2}});
    vg->addWidget(grupoConta, 1, 0);
    auto* grupoObs = new QGroupBox(QStringLiteral("Observaciones"), paginaGestion);
    auto* go = new QVBoxLayout(grupoObs);
    observaciones = new QPlainTextEdit(grupoObs);
    observaciones->setObjectName(QStringLiteral("dbmmOBSERVACIONES"));
    fields().bind(observaciones, QStringLiteral("OBSERVACIONES"));
    go->addWidget(observaciones);
    vg->addWidget(grupoObs, 2, 0, 1, 2);
    // The tab is appended after those already in paginas, so its position depends on when this
    // method is called.
    paginas->addTab(paginaGestion, QStringLiteral("Gestión"));
}

} // namespace treasury
