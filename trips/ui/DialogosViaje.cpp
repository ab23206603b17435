// The dialogs of a trip's lines, stops, incidents and expenses, and the carrier rating.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalBlocker>
#include <QSlider>
#include <QStyle>
#include <algorithm>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "base/UtilidadesRedondeo.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "masterdata/Conductores.h"
#include "masterdata/Transportistas.h"
#include "masterdata/ui/VentanasConductores.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "output/ui/FrameDocumentos.h"
#include "trips/ui/KilometrosPuerto.h"
#include "trips/ui/PanelesLinea.h"
#include "trips/ui/SeleccionarTarifa.h"
#include "trips/ui/VentanaViaje.h"
#include "trips/ui/VentanaViajeInterno.h"
#include "widgets/FieldTable.h"
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"
#include "widgets/VelEditComboButton.h"
#include "core/Enganches.h"

namespace trips {

namespace {

// Holds the search for issued invoices in a function-local static, so it is built on first use.
// Returning a reference lets InstalaBuscaFacturas assign to the same object that the incident
// dialog later tests and calls.
BuscaFacturaIncidencia& buscaEmitidas()
{
    static BuscaFacturaIncidencia f;
    return f;
}
// The counterpart for received invoices. Until InstalaBuscaFacturas fills it, it stays empty and
// converts to false, which keeps the "Recibida" button disabled.
BuscaFacturaIncidencia& buscaRecibidas()
{
    static BuscaFacturaIncidencia f;
    return f;
}

// Adds a labelled multi-line editor to the window's form and binds it to the field. The field name
// doubles as the object name, so the widget can be found by the column it edits. The window is the
// parent and therefore owns the editor; the returned pointer is just a shortcut.
QPlainTextEdit* memo(widgets::EditWindow& w, const QString& etiqueta, const QString& campo, int alto = 60)
{
    auto* m = new QPlainTextEdit(&w);
    m->setObjectName(campo);
    m->setMaximumHeight(alto);
    w.form()->addRow(etiqueta, m);
    w.fields().bind(m, campo);
    return m;
}

// The same pattern as memo for a date with time: create, name after the field, add the row, bind.
// Seconds are not part of the display format, so the user sees and edits down to the minute.
QDateTimeEdit* fechaHora(widgets::EditWindow& w, const QString& etiqueta, const QString& campo)
{
    auto* e = new QDateTimeEdit(&w);
    e->setObjectName(campo);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
    w.form()->addRow(etiqueta, e);
    w.fields().bind(e, campo);
    return e;
}

// "Tipo:" over a catalogue of the company (code, name); Delete clears it.
QComboBox* tipoCatalogo(widgets::EditWindow& w, db::Connection& conexion, db::RecordSet& tipos, const QString& sql, const QString& campo)
{
    // The caller owns the record set and must keep it alive as long as the combo, which is why the
    // dialogs pass a member (tipos_) and not a local. The row is still created when the query
    // fails, so the dialog opens with an empty list.
    try {
        tipos.setSelectSql(sql);
        tipos.open(conexion);
        tipos.fetchAll();
    } catch (const db::Error&) {
        // An unreadable catalogue leaves the list empty.
    }
    QComboBox* c = w.addChoice(QStringLiteral("Tipo:"), campo, tipos, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    w.fields().clearOnDelete(c);
    return c;
}

// A failed post of a child row keeps the dialog open with its entry, saying why.
bool avisoGuardado(const QString& prefijo, const db::Error& e)
{
    // The kinds are tested in order, and the first match decides the text. The caller's prefix is
    // used just in the last branch: a lock conflict has its own fixed sentence, and a validation
    // error its own heading.
    if (e.isLockConflict()) MensajeAviso(QStringLiteral("La modificación de este transporte está bloqueada por otro usuario."), true);
    else if (e.isValidation()) MensajeAviso(QStringLiteral("Error de validación:\r\n") + e.message(), true);
    else MensajeAviso(prefijo + e.message(), true);
    // True is the result in every case and goes straight back through the handleSaveError methods,
    // telling the window that the error has been reported to the user.
    return true;
}

// The carrier (incidents only), plates and driver rows of an incident or expense, shown only on
// trips with several carriers.
struct FilasVehiculo {
    // Stays null when the rows are built without a carrier, as the expense dialog does, so test it
    // before use. The other three pointers are set by filasVehiculo in both cases.
    widgets::TVelEditComboButton* transportista = nullptr;
    QLineEdit* vehiculo = nullptr;
    QLineEdit* remolque = nullptr;
    widgets::TVelEditComboButton* conductor = nullptr;
};

// Builds and binds the rows whatever the trip is like, then shows or hides them together. The
// returned pointers are thus valid on a single-carrier trip too; the widgets are merely hidden
// there. The carrier and the driver use the shared lists of the trip's data module, while the
// plates are free text of up to 15 characters.
FilasVehiculo filasVehiculo(widgets::EditWindow& w, TDMViajes& dm, db::RecordSet& r, bool conTransportista)
{
    FilasVehiculo f;
    QList<QWidget*> filas;
    if (conTransportista) {
        f.transportista = new widgets::TVelEditComboButton(&w);
        f.transportista->setObjectName(QStringLiteral("TRANSPORTISTA"));
        f.transportista->SetLookup(&dm.Transportistas(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
        w.form()->addRow(QStringLiteral("Transportista:"), f.transportista);
        widgets::bindLookup(w.fields(), &r, f.transportista, QStringLiteral("TRANSPORTISTA"));
        filas << f.transportista;
    }
    f.vehiculo = w.addText(QStringLiteral("Vehículo:"), QStringLiteral("VEHICULOMATRICULA"), 15);
    f.remolque = w.addText(QStringLiteral("Remolque:"), QStringLiteral("REMOLQUEMATRICULA"), 15);
    f.conductor = new widgets::TVelEditComboButton(&w);
    f.conductor->setObjectName(QStringLiteral("CONDUCTOR"));
    f.conductor->SetLookup(&dm.Conductores(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    w.form()->addRow(QStringLiteral("Conductor:"), f.conductor);
    widgets::bindLookup(w.fields(), &r, f.conductor, QStringLiteral("CONDUCTOR"));
    filas << f.vehiculo << f.remolque << f.conductor;
    // The flag is read once, while the dialog is being built. A change to it on the trip while the
    // dialog is open does not alter the rows.
    const bool varios = dm.Viajes().asInt(QStringLiteral("TRANSPORTISTASVARIOS")) == 1;
    for (QWidget* c : filas) {
        c->setVisible(varios);
        // Hiding a field does not hide its label in the form layout, so the label has to follow by
        // hand or an orphan caption would remain.
        if (QWidget* etiqueta = w.form()->labelForField(c)) etiqueta->setVisible(varios);
    }
    return f;
}

} // namespace

void InstalaBuscaFacturas(BuscaFacturaIncidencia emitidas, BuscaFacturaIncidencia recibidas)
{
    // Both functions are tested before they are moved from, since a moved-from function object no
    // longer tells whether it held a target. The mark is true only when both searches are
    // supplied; with one missing, the other is still installed and its button works.
    enganches::Marca(QStringLiteral("trips::InstalaBuscaFacturas"), bool(emitidas) && bool(recibidas));
    buscaEmitidas() = std::move(emitidas);
    buscaRecibidas() = std::move(recibidas);
}

Currency ImporteGasto(const Currency& cantidad, const Currency& precio, int decimales)
{
    // Multiplies first and rounds once, to the number of decimals the caller gives. For example, 3
    // units at 4.333 make 12.999, which with 2 decimals becomes 13.00. The expense dialog passes
    // the company's setting for intermediate calculations, not a fixed 2.
    return RedondeaImporte(decimales, cantidad * precio);
}

// ---------------------------------------------------------------- line

TfrmViajeLinea::TfrmViajeLinea(TDMViajes& dm, QWidget* parent) : widgets::EditWindow(parent), dm_(&dm)
{
    // The constructor works in a fixed order: load the lists, create the widgets that the table
    // will place, build the table, bind the lookups, then apply visibility and finally the locks.
    // Later steps read what earlier ones left, so moving a block can undo a rule; for instance,
    // the locks look at which editors are already disabled.
    setWindowTitle(QStringLiteral("Línea de viaje"));
    setRecords(&dm.Lineas());
    const TAjustesEmpresa& e = dm.Empresa();
    db::RecordSet& viaje = dm.Viajes();
    // These three values steer most of the dialog. With several carriers each line has its own
    // carrier, vehicle and driver; otherwise those come from the trip. A line with a GRUPAJECODIGO
    // has its carrier side locked. The mode decides whether places (mode 6) and the driver (mode
    // 7) are offered.
    const bool varios = viaje.asInt(QStringLiteral("TRANSPORTISTASVARIOS")) == 1;
    const bool grupaje = !dm.Lineas().isNull(QStringLiteral("GRUPAJECODIGO"));
    const int modo = int(viaje.asInt(QStringLiteral("MODO")));
    for (db::RecordSet* r : {&dm.LinVehiculos(), &dm.LinRemolques(), &dm.LinConductores()})
        if (!r->isOpen()) {
            if (r == &dm.LinVehiculos()) dm.RefrescarVehiculos();
            else if (r == &dm.LinRemolques()) dm.RefrescarRemolques();
        }
    // Each catalogue selects the key first and the text second. The code below relies on that
    // order when it reads incrementos_ by column position, 0 for the code and 1 for the name.
    // Vehicle types use the name as their own key, so the line stores the name itself.
    catalogo(tiposConcepto_, QStringLiteral("SELECT CODIGO, CONCEPTO FROM TIPOCONCEPTO ORDER BY CODIGO"));
    catalogo(tiposImpuesto_, QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOIMPUESTO ORDER BY CODIGO"));
    catalogo(tiposVehiculo_, QStringLiteral("SELECT NOMBRE AS CODIGO, NOMBRE FROM TIPOVEHICULO ORDER BY NOMBRE"));
    catalogo(incrementos_, QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOINCREMENTODESCUENTO WHERE EMPRESA = %1 ORDER BY CODIGO")
                               .arg(dm.Sesion().EmpresaCodigo()));

    // Buttons and panels of the window's own placed by the table.
    btnComponerConcepto = new QPushButton(QStringLiteral("Componer concepto"), this);
    // The tooltip is all the help this button has; the work is done by ComponerConcepto, which can
    // also be called directly and reports whether anything was composed.
    btnComponerConcepto->setToolTip(QStringLiteral("Compone la descripcion a partir de la Tarifa y Empresa Seleccionada"));
    connect(btnComponerConcepto, &QPushButton::clicked, this, [this] { ComponerConcepto(); });
    auto* tarifas = new TframeTarifasLinea(dm, this);
    auto* lugares = new TframeLugaresLinea(dm, fields(), this);
    // The places panel opens its dialogs through this window's ejecuta. The lambda looks the
    // member up when it is called, not now, so it works although ejecuta is assigned further down,
    // and replacing ejecuta later also affects the panel.
    lugares->ejecuta = [this](QDialog& d) { return ejecuta(d); };
    btnBuscarDistancia = new QPushButton(QStringLiteral("Distancia"), this);
    btnBuscarDistancia->setToolTip(QStringLiteral("Buscar la distancia desde el puerto"));
    connect(btnBuscarDistancia, &QPushButton::clicked, this, [this] { BuscaDistancia(); });
    btnTarifaTransportista = new QPushButton(QStringLiteral("Tarifa transportista"), this);
    btnTarifaTransportista->setToolTip(QStringLiteral("Tarifas del transportista"));
    connect(btnTarifaTransportista, &QPushButton::clicked, this, [this] { TarifaTransportista(); });
    btnTarifaConductor = new QPushButton(QStringLiteral("Tarifa conductor"), this);
    btnTarifaConductor->setToolTip(QStringLiteral("Tarifas del conductor"));
    connect(btnTarifaConductor, &QPushButton::clicked, this, [this] { TarifaConductor(); });
    // Creates an unbound lookup combo over a list. Binding to the line's field comes after the
    // table has placed the widget, in the bindLookup calls below.
    auto lookup = [this](db::RecordSet* lista, const QString& clave, const QString& texto) {
        auto* c = new widgets::TVelEditComboButton(this);
        c->SetLookup(lista, clave, texto);
        return c;
    };
    transportista = lookup(&dm.Transportistas(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    auto* vehiculo = lookup(&dm.LinVehiculos(), QStringLiteral("CODIGO"), QStringLiteral("MATRICULA"));
    auto* remolque = lookup(&dm.LinRemolques(), QStringLiteral("CODIGO"), QStringLiteral("MATRICULA"));
    conductor = lookup(&dm.Conductores(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    // The combo's button opens the full search dialog, while typing or dropping down works on the
    // list already loaded. Both ways end in the same bound control.
    connect(transportista, &widgets::TVelEditComboButton::ButtonClick, this, [this] { BuscaTransportista(); });
    connect(conductor, &widgets::TVelEditComboButton::ButtonClick, this, [this] { BuscaConductor(); });

    // Totals in the invoicing currency, with its symbol.
    pnlDivisa = new QWidget(this);
    pnlDivisa->setObjectName(QStringLiteral("pnlDivisa"));
    auto* divisa = new QHBoxLayout(pnlDivisa);
    divisa->setContentsMargins(0, 0, 0, 0);
    const QString simbolo = e.FacturaSimboloDivisa;
    // These editors live in a panel of their own, so they are bound directly to the fields and not
    // through the table. Exchange rates take 4 decimals and totals 2. The order of the calls is
    // the order on screen, with the currency symbol after each pair.
    auto importeDivisa = [&](const QString& campo, int decimales) {
        auto* ed = new QLineEdit(pnlDivisa);
        ed->setAlignment(Qt::AlignRight);
        fields().bindMoney(ed, campo, decimales);
        divisa->addWidget(ed);
        return ed;
    };
    cambioDivisa = importeDivisa(QStringLiteral("CAMBIODIVISA"), 4);
    totalDivisa = importeDivisa(QStringLiteral("TOTALDIVISA"), 2);
    simboloDivisa = new QLabel(simbolo, pnlDivisa);
    divisa->addWidget(simboloDivisa);
    cambioDivisaTransportista = importeDivisa(QStringLiteral("CAMBIODIVISATRANSPORTISTA"), 4);
    totalTransportistaDivisa = importeDivisa(QStringLiteral("TOTALTRANSPORTISTADIVISA"), 2);
    simboloDivisaTransportista = new QLabel(simbolo, pnlDivisa);
    divisa->addWidget(simboloDivisaTransportista);

    // The load types: the company's tariff column titles and the line types.
    QStringList tiposCarga;
    // The clamp keeps the title index between 1 and 9: a company set to 0 columns still reads
    // title 1, and one set to 12 stops at 9. Empty and repeated titles are skipped, so two columns
    // with the same title give one entry.
    for (int i = 1; i <= std::clamp(e.EmpresaColumnasTarifas, 1, 9); ++i)
        if (!e.TituloTarifa[i].isEmpty() && !tiposCarga.contains(e.TituloTarifa[i])) tiposCarga << e.TituloTarifa[i];
    {
        // The record set is local because just its texts are needed: they are copied into the
        // string list before the block ends. If the catalogue cannot be read, rowCount gives no
        // rows and the tariff titles remain.
        db::RecordSet tipos;
        catalogo(tipos, QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOLINEAVIAJE ORDER BY NOMBRE"));
        for (int i = 0; i < tipos.rowCount(); ++i) {
            const QString t = tipos.valueAt(i, tipos.fieldIndex(QStringLiteral("NOMBRE"))).toString();
            if (!tiposCarga.contains(t)) tiposCarga << t;
        }
        // The value already on the line is added when neither source has it, for example after a
        // type was removed from the catalogue. Without this the list would have no entry for the
        // stored value.
        const QString actual = dm.Lineas().asString(QStringLiteral("TIPOCARGA"));
        if (!actual.isEmpty() && !tiposCarga.contains(actual)) tiposCarga << actual;
    }
    // The weight unit comes from the company and falls back to "Kg" when it is empty. "Km" must
    // keep exactly this spelling, because BuscaDistancia compares the line's unit with it before
    // it opens the distance search.
    QStringList unidades{QStringLiteral("H"), e.EmpresaUnidadPeso.isEmpty() ? QStringLiteral("Kg") : e.EmpresaUnidadPeso, QStringLiteral("Km"),
                         QStringLiteral("LDM"), QStringLiteral("U")};
    const QString unidadActual = dm.Lineas().asString(QStringLiteral("TIPOUNIDADES"));
    if (!unidadActual.isEmpty() && !unidades.contains(unidadActual)) unidades << unidadActual;

    // One scrolling body: the dialog fits a 768-pixel screen whatever the company shows.
    desplazable = new QScrollArea(this);
    desplazable->setObjectName(QStringLiteral("sbxLinea"));
    // The body takes the width of the scroll area and grows with its content, so the vertical bar
    // appears just when the visible rows do not fit the window's limited height.
    desplazable->setWidgetResizable(true);
    desplazable->setFrameShape(QFrame::NoFrame);
    auto* contenido = new QWidget(desplazable);
    auto* formulario = new QFormLayout(contenido);
    desplazable->setWidget(contenido);
    form()->addRow(desplazable);
    // The table holds the editors of this dialog by field name and is used for the rest of its
    // life: captions, visibility, enabled state and the access methods all go through it.
    tabla_ = std::make_unique<widgets::FieldTable>(fields(), &dm.Lineas());
    // The widgets are passed by position and CamposLineaViaje picks them by index: 0 is the
    // compose button, 3 the distance button, 5 the carrier, 8 the driver, 9 and 10 the tariff
    // buttons. Inserting one in the middle shifts the rest, so change both places together. The
    // same holds for the lists, where 0 is concept types, 1 taxes and 2 vehicle types.
    tabla_->build(CamposLineaViaje(tiposCarga, unidades,
                                   {btnComponerConcepto, tarifas, lugares, btnBuscarDistancia, pnlDivisa, transportista, vehiculo, remolque,
                                    conductor, btnTarifaTransportista, btnTarifaConductor},
                                   {&tiposConcepto_, &tiposImpuesto_, &tiposVehiculo_, &dm.TransContactos()}),
                  nullptr, formulario);
    // The four lookups were handed to the table as ready-made widgets, so their link to the line's
    // fields is made here. Their object names were already set to the field names while the
    // table's specs were built.
    widgets::bindLookup(fields(), &dm.Lineas(), transportista, QStringLiteral("TRANSPORTISTA"));
    widgets::bindLookup(fields(), &dm.Lineas(), vehiculo, QStringLiteral("VEHICULO"));
    widgets::bindLookup(fields(), &dm.Lineas(), remolque, QStringLiteral("REMOLQUE"));
    widgets::bindLookup(fields(), &dm.Lineas(), conductor, QStringLiteral("CONDUCTOR"));

    // Shortcuts to editors that the table created, which is why they can be taken only after
    // build. The names must match the field names in CamposLineaViaje, and the type asked for must
    // match the kind given there, such as a plain text editor for a memo.
    concepto = tabla_->editorAs<QPlainTextEdit>(QStringLiteral("CONCEPTO"));
    tipoTarifa = tabla_->editorAs<QComboBox>(QStringLiteral("TIPOTARIFA"));
    cantidad = tabla_->editorAs<QLineEdit>(QStringLiteral("KILOMETROS"));
    precio = tabla_->editorAs<QLineEdit>(QStringLiteral("IMPORTE"));
    unitario = tabla_->editorAs<QCheckBox>(QStringLiteral("PRECIOUNITARIO"));
    descuento = tabla_->editorAs<QLineEdit>(QStringLiteral("DESCUENTO"));
    tipoIva = tabla_->editorAs<QLineEdit>(QStringLiteral("TIPOIVA"));
    totalImporte = tabla_->editorAs<QLineEdit>(QStringLiteral("TOTALIMPORTE"));
    precioTransportista = tabla_->editorAs<QLineEdit>(QStringLiteral("PRECIOTRANSPORTISTA"));
    precioConductor = tabla_->editorAs<QLineEdit>(QStringLiteral("PRECIOCONDUCTOR"));
    vehiculoMatricula = tabla_->editorAs<QLineEdit>(QStringLiteral("VEHICULOMATRICULA"));
    remolqueMatricula = tabla_->editorAs<QLineEdit>(QStringLiteral("REMOLQUEMATRICULA"));

    // The grid of the line's tariff type; no places on trips of mode 6 nor for weight and packages.
    auto muestraTipo = [this, tarifas, lugares, modo] {
        // Reads the type from the record and not from the combo, so it gives the same result when
        // the type is changed by code. With "Trayecto" on a trip of mode 2 the places are shown;
        // with "Peso" they are hidden in any mode.
        const QString tipo = dm_->Lineas().asString(QStringLiteral("TIPOTARIFA"));
        tarifas->MuestraTipo(tipo);
        lugares->setVisible(modo != 6 && tipo != QLatin1String("Peso") && tipo != QLatin1String("Bultos"));
    };
    // The signal reports a field index, so the name is looked up to react to the tariff type
    // alone. The first call has to be made by hand just after, because opening the dialog changes
    // no field.
    connect(&dm.Lineas(), &db::RecordSet::fieldChanged, this, [this, muestraTipo](int, int campo) {
        if (dm_->Lineas().fieldDef(campo).name == QLatin1String("TIPOTARIFA")) muestraTipo();
    });
    muestraTipo();

    // What the company enters and the trip has.
    tabla_->setVisible(QStringLiteral("TIPOCONCEPTO"), e.EmpresaViajeTipoConcepto);
    // The load type and the grouping field share one company setting with opposite signs, so one
    // of the two is on view and the other is hidden.
    tabla_->setVisible(QStringLiteral("TIPOCARGA"), !e.EmpresaViajeLineaCargaDescarga);
    tabla_->setVisible(QStringLiteral("GRUPAJE"), e.EmpresaViajeLineaCargaDescarga);
    tabla_->setVisible(QStringLiteral("btnBuscarDistancia"), e.EmpresaCALCULOKILOMETROS == 2 || e.EmpresaCALCULOKILOMETROS == 3);
    tabla_->setVisible(QStringLiteral("pnlDivisa"), e.FacturaUsarDivisa);
    // The line's own carrier, vehicle, contact, driver and kilometres only with several carriers.
    tabla_->setVisible(QStringLiteral("VEHICULOMATRICULA"), varios && e.EmpresaViajeMatriculaTexto);
    // The vehicle can be a lookup or a typed plate. The pair uses the same setting negated, so a
    // trip with several carriers shows exactly one of them and other trips show neither. The
    // trailer follows the same rule with its own setting.
    tabla_->setVisible(QStringLiteral("VEHICULO"), varios && !e.EmpresaViajeMatriculaTexto);
    tabla_->setVisible(QStringLiteral("REMOLQUEMATRICULA"), varios && e.EmpresaViajeRemolqueTexto);
    tabla_->setVisible(QStringLiteral("REMOLQUE"), varios && !e.EmpresaViajeRemolqueTexto);
    for (const char* c : {"TRANSPORTISTA", "VEHICULOTIPO"}) tabla_->setVisible(QString::fromLatin1(c), varios);
    for (const char* c : {"TRANSCONTACTO", "TRANSCONTACTOEMAIL"}) tabla_->setVisible(QString::fromLatin1(c), varios && e.EmpresaViajeContactoTransportista);
    // Trips of mode 7 have no driver here: the driver itself, the kilometres, the driver's
    // valuation and the driver tariff button are all hidden by this flag.
    const bool sinConductor = modo == 7;
    tabla_->setVisible(QStringLiteral("CONDUCTOR"), varios && !sinConductor);
    // Kilometres need three things at once: several carriers, the company setting and a mode with
    // a driver. The start and empty readings then depend on one more setting each, whereas the end
    // reading is shown whenever kilometres are.
    const bool km = varios && e.EmpresaViajeKilometrajeVehiculos && !sinConductor;
    tabla_->setVisible(QStringLiteral("KMINICIO"), km && e.EmpresaViajeKmInicioFin);
    tabla_->setVisible(QStringLiteral("KMFIN"), km);
    tabla_->setVisible(QStringLiteral("KMVACIO"), km && e.EmpresaViajeKmVacio);
    // Without a start reading, a field called "Fin:" would have nothing to be the end of, so it is
    // renamed to plain kilometres.
    if (!e.EmpresaViajeKmInicioFin)
        if (QLabel* l = tabla_->label(QStringLiteral("KMFIN"))) l->setText(QStringLiteral("Km.:"));
    for (const QString& c : CamposValoracionConductor()) tabla_->setVisible(c, !sinConductor);
    tabla_->setVisible(QStringLiteral("btnTarifaConductor"), !sinConductor);
    // These two quantities can be edited only if the company setting allows it. The carrier lock
    // further down combines its own rule with this state, so it has to stay before that loop.
    tabla_->setEnabled(QStringLiteral("CANTIDADTRANSPORTISTA"), e.EmpresaViajeCopiarCantidadTrans);
    tabla_->setEnabled(QStringLiteral("CANTIDADCONDUCTOR"), e.EmpresaViajeCopiarCantidadCond);

    // The special increments named after the trip's types.
    for (int n : {1, 2}) {
        // The trip stores a type code for each of its two increments, and the name is searched in
        // the company's list. If the type is 3 and the list has row 3 "Festivo", the checkboxes
        // read "Incr. Festivo" and the total "Incr. Festivo:". With no type, or with a code that
        // is not in the list, the numbered captions from CamposLineaViaje stay.
        const int tipo = int(viaje.asInt(QStringLiteral("INCREMENTOESPECIAL%1TIPO").arg(n)));
        QString nombre;
        for (int i = 0; tipo > 0 && i < incrementos_.rowCount(); ++i)
            if (incrementos_.valueAt(i, 0).toInt() == tipo) nombre = incrementos_.valueAt(i, 1).toString();
        if (nombre.isEmpty()) continue;
        for (const QString& c : {QStringLiteral("APLICARINCREMENTOESPECIAL%1").arg(n), QStringLiteral("APLICARINCREMENTOESPECIALTRANS%1").arg(n),
                                 QStringLiteral("APLICARINCREMENTOESPECIALCOND%1").arg(n)})
            if (auto* c2 = tabla_->editorAs<QCheckBox>(c)) c2->setText(QStringLiteral("Incr. ") + nombre);
        if (QLabel* l = tabla_->label(QStringLiteral("TOTALINCREMENTOESPECIAL%1").arg(n))) l->setText(QStringLiteral("Incr. ") + nombre + QLatin1Char(':'));
    }

    // Typing a carrier or driver price or commission makes it manual.
    for (const char* c : {"PRECIOTRANSPORTISTA", "TRANSPORTISTACOMISIONPORCENTAJE"})
        connect(tabla_->editorAs<QLineEdit>(QString::fromLatin1(c)), &QLineEdit::textEdited, this,
                [this] { dm_->Lineas().setValue(QStringLiteral("PRECIOTRANSPORTISTAMANUAL"), 1); });
    // textEdited is emitted for typing by the user, not when the program sets the text. Loading
    // the record into the editors therefore does not turn an automatic price into a manual one.
    for (const char* c : {"PRECIOCONDUCTOR", "CONDUCTORCOMISIONPORCENTAJE"})
        connect(tabla_->editorAs<QLineEdit>(QString::fromLatin1(c)), &QLineEdit::textEdited, this,
                [this] { dm_->Lineas().setValue(QStringLiteral("PRECIOCONDUCTORMANUAL"), 1); });
    // The carrier's contacts follow the line's carrier.
    auto contactos = [this, varios] {
        // The source of the carrier depends on the trip: the line's own with several carriers,
        // otherwise the one on the trip's header. The contact list of the data module is reloaded
        // for that carrier before the combo is filled from it.
        const int t = varios ? int(dm_->Lineas().asInt(QStringLiteral("TRANSPORTISTA"))) : int(dm_->Viajes().asInt(QStringLiteral("CODTRANSPORTISTA")));
        dm_->RefrescaContactosTransportista(t);
        if (auto* c = tabla_->editorAs<QComboBox>(QStringLiteral("TRANSCONTACTO"))) {
            // Clearing and refilling would emit selection changes. They are blocked for the length
            // of this block, so the rebuild is not taken for a choice made by the user; the
            // blocker restores the signals when it goes out of scope.
            QSignalBlocker b(c);
            const QString actual = dm_->Lineas().asString(QStringLiteral("TRANSCONTACTO"));
            c->clear();
            db::RecordSet& r = dm_->TransContactos();
            const int nombre = r.fieldIndex(QStringLiteral("NOMBRECOMPLETO"));
            // Text and data are both the full name, because the line stores the contact's name and
            // not a code. A negative column index, when the list has no such field, skips the
            // loop.
            for (int i = 0; nombre >= 0 && i < r.rowCount(); ++i) c->addItem(r.valueAt(i, nombre).toString(), r.valueAt(i, nombre));
            // A stored contact that is not among the carrier's contacts is added, so it can still
            // be shown. With no stored contact the search gives -1 and the combo is left without a
            // selection, unless an entry has an empty name.
            if (!actual.isEmpty() && c->findData(actual) < 0) c->addItem(actual, actual);
            c->setCurrentIndex(c->findData(actual));
        }
    };
    contactos();
    // A new carrier on the line reloads the contacts at once. The contact already stored is kept
    // by the function and offered next to those of the new carrier.
    connect(&dm.Lineas(), &db::RecordSet::fieldChanged, this, [this, contactos](int, int campo) {
        if (dm_->Lineas().fieldDef(campo).name == QLatin1String("TRANSPORTISTA")) contactos();
    });

    // Dialogs opened from this window run through this function object, which by default is a
    // plain exec. Replacing it lets a caller answer a dialog without showing it, and the search
    // methods just look at the returned code.
    ejecuta = [](QDialog& d) { return d.exec(); };
    // Handed to ComponerLinea by ComponerConcepto, which keeps the window for choosing a distance
    // out of the code that composes the line.
    elegirDistancia = ElegirDistanciaConVentana(dm.Sesion(), this);

    // What an invoiced trip may no longer change.
    const bool fac = dm.PermitirFac, facRec = dm.PermitirFacRec;
    // The two flags are independent: the first governs the customer's side, the second the
    // carrier's. One being false is enough to lock what both sides share, that is the concept, its
    // compose button and the places. With the first false and the second true, the customer's
    // amounts are locked but the carrier's can still be edited.
    if (!fac || !facRec) {
        concepto->setReadOnly(true);
        concepto->setStyleSheet(QStringLiteral("color: gray"));
        btnComponerConcepto->setEnabled(false);
    }
    // The tariff type and the tariff grid are locked only when both sides are closed, because as
    // long as one is open its prices may still be taken from a tariff.
    if (!fac && !facRec) tipoTarifa->setEnabled(false);
    lugares->Bloquea(!fac || !facRec);
    tarifas->Bloquea(!fac && !facRec);
    for (const QString& c : CamposCliente()) tabla_->setEnabled(c, fac);
    for (QWidget* w : {cambioDivisa, totalDivisa}) w->setEnabled(fac);
    // A line that belongs to a grouping has its carrier side locked even if the carrier's invoice
    // would allow changes.
    const bool transportistaLibre = facRec && !grupaje;
    // An editor that is already disabled stays so: the company rule for CANTIDADTRANSPORTISTA and
    // CANTIDADCONDUCTOR must survive this loop. Passing the flag alone would enable them again.
    for (const QString& c : CamposTransportistaLinea()) tabla_->setEnabled(c, transportistaLibre && tabla_->editor(c)->isEnabled());
    for (QWidget* w : {cambioDivisaTransportista, totalTransportistaDivisa}) w->setEnabled(transportistaLibre);
    // Tariffs and amounts only for users with the economic permission on lines.
    if (!dm.Sesion().Puede(QStringLiteral("TransportesInfoEconomicaLineas"))) {
        // This must come after the company and mode rules, which call setVisible on some of the
        // same names, such as btnTarifaConductor; a later call with true would bring an amount or
        // button back. The fields stay bound and keep their values, they are just not shown.
        tarifas->setVisible(false);
        for (const QString& c : CamposCliente() + CamposValoracionTransportista() + CamposValoracionConductor()) tabla_->setVisible(c, false);
        for (const char* c : {"btnTarifaTransportista", "btnTarifaConductor", "TIPOTARIFA"}) tabla_->setVisible(QString::fromLatin1(c), false);
    }
    // Fits a 768-pixel screen: the body scrolls when a company shows more than fits.
    setMaximumHeight(740);
    resize(860, 700);
}

QStringList TfrmViajeLinea::CamposCliente()
{
    // The customer's side of the valuation as one group of names. The constructor uses it to lock
    // the fields of an invoiced trip and to hide them without the economic permission. Button
    // names work here like field names, since the table registers both under the same kind of key.
    // A new customer amount that the user can edit belongs in this list.
    return {QStringLiteral("KILOMETROS"), QStringLiteral("TIPOUNIDADES"), QStringLiteral("btnBuscarDistancia"), QStringLiteral("IMPORTE"),
            QStringLiteral("PRECIOUNITARIO"), QStringLiteral("COBRARVUELTA"), QStringLiteral("DESCUENTO"), QStringLiteral("TIPOIMPUESTO"),
            QStringLiteral("TIPOIVA"), QStringLiteral("SUPLIDOS"), QStringLiteral("APLICARINCREMENTOESPECIAL1"),
            QStringLiteral("APLICARINCREMENTOESPECIAL2"), QStringLiteral("INCREMENTOESPECIAL2ACUMULATIVO")};
}

QStringList TfrmViajeLinea::CamposValoracionTransportista()
{
    // The carrier's amounts, totals included, so that hiding the group leaves no figure behind. It
    // is used alone for the permission and as part of CamposTransportistaLinea for the locks.
    return {QStringLiteral("CANTIDADTRANSPORTISTA"), QStringLiteral("PRECIOTRANSPORTISTA"), QStringLiteral("PRECIOTRANSPORTISTAMANUAL"),
            QStringLiteral("TRANSPORTISTACOMISIONPORCENTAJE"), QStringLiteral("USARDESCUENTOENTRANSPORTISTA"),
            QStringLiteral("APLICARINCREMENTOESPECIALTRANS1"), QStringLiteral("APLICARINCREMENTOESPECIALTRANS2"),
            QStringLiteral("TOTALTRANSPORTISTA"), QStringLiteral("TOTALINCREMENTOTRANSPOR"), QStringLiteral("TOTALTRANSPORTISTACONINCREMENTO")};
}

QStringList TfrmViajeLinea::CamposValoracionConductor()
{
    // The driver's counterpart of the carrier group, with the same structure. Besides the
    // permission and the locks, trips of mode 7 hide the whole group.
    return {QStringLiteral("CANTIDADCONDUCTOR"), QStringLiteral("PRECIOCONDUCTOR"), QStringLiteral("PRECIOCONDUCTORMANUAL"),
            QStringLiteral("CONDUCTORCOMISIONPORCENTAJE"), QStringLiteral("USARDESCUENTOENCONDUCTOR"),
            QStringLiteral("APLICARINCREMENTOESPECIALCOND1"), QStringLiteral("APLICARINCREMENTOESPECIALCOND2"),
            QStringLiteral("TOTALCONDUCTOR"), QStringLiteral("TOTALINCREMENTOCOND"), QStringLiteral("TOTALCONDUCTORCONINCREMENTO")};
}

QStringList TfrmViajeLinea::CamposTransportistaLinea()
{
    // Who carries the line: carrier, plates, contact, driver and kilometres. The two valuation
    // groups are appended, so a lock on the carrier's side reaches the amounts as well and there
    // is no second list to maintain.
    QStringList c{QStringLiteral("TRANSPORTISTA"), QStringLiteral("VEHICULO"), QStringLiteral("VEHICULOMATRICULA"), QStringLiteral("REMOLQUE"),
                  QStringLiteral("REMOLQUEMATRICULA"), QStringLiteral("VEHICULOTIPO"), QStringLiteral("TRANSCONTACTO"),
                  QStringLiteral("TRANSCONTACTOEMAIL"), QStringLiteral("btnTarifaTransportista"), QStringLiteral("CONDUCTOR"),
                  QStringLiteral("KMINICIO"), QStringLiteral("KMFIN"), QStringLiteral("KMVACIO"), QStringLiteral("btnTarifaConductor")};
    return c + CamposValoracionTransportista() + CamposValoracionConductor();
}

QList<widgets::FieldSpec> TfrmViajeLinea::CamposLineaViaje(const QStringList& tiposCarga, const QStringList& unidades,
                                                           const QList<QWidget*>& propios, const QList<db::RecordSet*>& listas)
{
    using K = widgets::FieldKind;
    // Page and group titles are held in one variable each, so that every row of a page carries the
    // identical text. An empty group, as in the first two pages, means that the row has no group
    // title.
    const QString concepto = QStringLiteral("Concepto y tarifa"), lugares = QStringLiteral("Carga y descarga"),
                  valoracion = QStringLiteral("Valoración"), transporte = QStringLiteral("Transportista y conductor");
    const QString cliente = QStringLiteral("Cliente"), facturas = QStringLiteral("Facturas"), trans = QStringLiteral("Transportista"),
                  valTrans = QStringLiteral("Valoración transportista"), cond = QStringLiteral("Conductor"),
                  valCond = QStringLiteral("Valoración conductor");
    // value() returns a null pointer for an index past the end instead of failing, so the specs
    // can be built with fewer widgets or none.
    auto propio = [&](int i) { return propios.value(i); };
    // The base for the other helpers: fills the common members of a spec. The size depends on the
    // kind: in this list it is a height for memos, a length for texts and a number of decimals for
    // money and shown amounts.
    auto sp = [](QString page, QString group, QString caption, QString field, K kind, int size = 0) {
        widgets::FieldSpec f;
        f.page = std::move(page);
        f.group = std::move(group);
        f.caption = std::move(caption);
        f.field = std::move(field);
        f.kind = kind;
        f.size = size;
        return f;
    };
    // A row whose editor is supplied from outside. It also names the widget after its key, which
    // is why the constructor does not name the buttons and lookups itself. A null widget is
    // accepted.
    auto w = [&](QString page, QString group, QString caption, QString field, QWidget* widget) {
        widgets::FieldSpec f = sp(std::move(page), std::move(group), std::move(caption), std::move(field), K::Widget);
        f.widget = widget;
        if (widget) widget->setObjectName(f.field);
        return f;
    };
    // A row with a fixed list of values. An entry may be written as text=value, as with "Auto=0"
    // and "Manual=1", where the field is a number.
    auto items = [&](QString page, QString group, QString caption, QString field, QStringList lista) {
        widgets::FieldSpec f = sp(std::move(page), std::move(group), std::move(caption), std::move(field), K::Items);
        f.items = std::move(lista);
        return f;
    };
    // A row that picks from a record set: the key goes to the field and the text is shown. The
    // spec stores just the pointer, so the list must outlive the table; the constructor passes
    // members of the window or the data module.
    auto lista = [&](QString page, QString group, QString caption, QString field, db::RecordSet* r, QString clave, QString texto) {
        widgets::FieldSpec f = sp(std::move(page), std::move(group), std::move(caption), std::move(field), K::Lookup);
        f.lookup = r;
        f.key = std::move(clave);
        f.text = std::move(texto);
        return f;
    };
    const QString sin;
    return {
        sp(concepto, sin, QStringLiteral("Concepto:"), QStringLiteral("CONCEPTO"), K::Memo, 80),
        lista(concepto, sin, QStringLiteral("Tipo:"), QStringLiteral("TIPOCONCEPTO"), listas.value(0), QStringLiteral("CODIGO"), QStringLiteral("CONCEPTO")),
        sp(concepto, sin, QStringLiteral("Observaciones:"), QStringLiteral("OBSERVACIONES"), K::Memo, 50),
        w(concepto, sin, QString(), QStringLiteral("btnComponerConcepto"), propio(0)),
        items(concepto, sin, QStringLiteral("Tipo de tarifa:"), QStringLiteral("TIPOTARIFA"),
              {QStringLiteral("Bultos"), QStringLiteral("Concepto"), QStringLiteral("Kilometraje"), QStringLiteral("Metros"), QStringLiteral("Peso"),
               QStringLiteral("Trayecto")}),
        w(concepto, sin, QString(), QStringLiteral("frameTarifasLinea"), propio(1)),
        w(lugares, sin, QString(), QStringLiteral("frameLugaresLinea"), propio(2)),
        items(lugares, sin, QStringLiteral("Tipo:"), QStringLiteral("TIPOCARGA"), tiposCarga),

        sp(valoracion, cliente, QStringLiteral("Cant.:"), QStringLiteral("KILOMETROS"), K::Money, 2),
        items(valoracion, cliente, QStringLiteral("Unidades:"), QStringLiteral("TIPOUNIDADES"), unidades),
        w(valoracion, cliente, QString(), QStringLiteral("btnBuscarDistancia"), propio(3)),
        sp(valoracion, cliente, QStringLiteral("Importe:"), QStringLiteral("IMPORTE"), K::Money, 4),
        sp(valoracion, cliente, QStringLiteral("Unitario"), QStringLiteral("PRECIOUNITARIO"), K::Check),
        sp(valoracion, cliente, QStringLiteral("Vuelta"), QStringLiteral("COBRARVUELTA"), K::Check),
        sp(valoracion, cliente, QStringLiteral("% Dto.:"), QStringLiteral("DESCUENTO"), K::Money, 2),
        lista(valoracion, cliente, QStringLiteral("Impuesto:"), QStringLiteral("TIPOIMPUESTO"), listas.value(1), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE")),
        sp(valoracion, cliente, QStringLiteral("% IVA:"), QStringLiteral("TIPOIVA"), K::Money, 2),
        sp(valoracion, cliente, QStringLiteral("Supl."), QStringLiteral("SUPLIDOS"), K::Check),
        sp(valoracion, cliente, QStringLiteral("Incr. especial 1"), QStringLiteral("APLICARINCREMENTOESPECIAL1"), K::Check),
        sp(valoracion, cliente, QStringLiteral("Incr. especial 2"), QStringLiteral("APLICARINCREMENTOESPECIAL2"), K::Check),
        sp(valoracion, cliente, QStringLiteral("Incr. 2º acumulativo"), QStringLiteral("INCREMENTOESPECIAL2ACUMULATIVO"), K::Check),
        sp(valoracion, cliente, QStringLiteral("Subtotal:"), QStringLiteral("TOTALIMPORTE"), K::Shown, 2),
        sp(valoracion, cliente, QStringLiteral("Incr. especial 1:"), QStringLiteral("TOTALINCREMENTOESPECIAL1"), K::Shown, 2),
        sp(valoracion, cliente, QStringLiteral("Incr. especial 2:"), QStringLiteral("TOTALINCREMENTOESPECIAL2"), K::Shown, 2),
        sp(valoracion, cliente, QStringLiteral("Total:"), QStringLiteral("TOTALCONINCREMENTO"), K::Shown, 2),
        sp(valoracion, facturas, QStringLiteral("Factura:"), QStringLiteral("FACTURA"), K::ShownText),
        sp(valoracion, facturas, QStringLiteral("F/rec.:"), QStringLiteral("FACTURARECIBIDA"), K::ShownText),
        sp(valoracion, facturas, QStringLiteral("Grupaje:"), QStringLiteral("GRUPAJE"), K::ShownText),
        sp(valoracion, facturas, QStringLiteral("Mostrar en listados"), QStringLiteral("MOSTRARENLISTADOS"), K::Check),
        w(valoracion, facturas, QStringLiteral("Cambio/Precio:"), QStringLiteral("pnlDivisa"), propio(4)),

        w(transporte, trans, QStringLiteral("Transportista:"), QStringLiteral("TRANSPORTISTA"), propio(5)),
        w(transporte, trans, QStringLiteral("Vehículo:"), QStringLiteral("VEHICULO"), propio(6)),
        sp(transporte, trans, QStringLiteral("Vehículo:"), QStringLiteral("VEHICULOMATRICULA"), K::Text, 15),
        w(transporte, trans, QStringLiteral("Remolque:"), QStringLiteral("REMOLQUE"), propio(7)),
        sp(transporte, trans, QStringLiteral("Remolque:"), QStringLiteral("REMOLQUEMATRICULA"), K::Text, 15),
        lista(transporte, trans, QStringLiteral("Tipo:"), QStringLiteral("VEHICULOTIPO"), listas.value(2), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE")),
        items(transporte, trans, QStringLiteral("Contacto:"), QStringLiteral("TRANSCONTACTO"), {}),
        sp(transporte, trans, QStringLiteral("E-mail:"), QStringLiteral("TRANSCONTACTOEMAIL"), K::Text, 250),
        sp(transporte, valTrans, QStringLiteral("C.:"), QStringLiteral("CANTIDADTRANSPORTISTA"), K::Money, 2),
        sp(transporte, valTrans, QStringLiteral("Precio transportista:"), QStringLiteral("PRECIOTRANSPORTISTA"), K::Money, 4),
        w(transporte, valTrans, QString(), QStringLiteral("btnTarifaTransportista"), propio(9)),
        items(transporte, valTrans, QStringLiteral("Precio:"), QStringLiteral("PRECIOTRANSPORTISTAMANUAL"), {QStringLiteral("Auto=0"), QStringLiteral("Manual=1")}),
        sp(transporte, valTrans, QStringLiteral("% Comisión:"), QStringLiteral("TRANSPORTISTACOMISIONPORCENTAJE"), K::Money, 2),
        sp(transporte, valTrans, QStringLiteral("Dto."), QStringLiteral("USARDESCUENTOENTRANSPORTISTA"), K::Check),
        sp(transporte, valTrans, QStringLiteral("Incr. especial 1"), QStringLiteral("APLICARINCREMENTOESPECIALTRANS1"), K::Check),
        sp(transporte, valTrans, QStringLiteral("Incr. especial 2"), QStringLiteral("APLICARINCREMENTOESPECIALTRANS2"), K::Check),
        sp(transporte, valTrans, QStringLiteral("Subtotal:"), QStringLiteral("TOTALTRANSPORTISTA"), K::Shown, 2),
        sp(transporte, valTrans, QStringLiteral("Incrementos:"), QStringLiteral("TOTALINCREMENTOTRANSPOR"), K::Shown, 2),
        sp(transporte, valTrans, QStringLiteral("Total:"), QStringLiteral("TOTALTRANSPORTISTACONINCREMENTO"), K::Shown, 2),
        w(transporte, cond, QStringLiteral("Conductor:"), QStringLiteral("CONDUCTOR"), propio(8)),
        sp(transporte, cond, QStringLiteral("Km. ini.:"), QStringLiteral("KMINICIO"), K::Money, 0),
        sp(transporte, cond, QStringLiteral("Fin:"), QStringLiteral("KMFIN"), K::Money, 0),
        sp(transporte, cond, QStringLiteral("Vacío:"), QStringLiteral("KMVACIO"), K::Money, 0),
        sp(transporte, valCond, QStringLiteral("C.:"), QStringLiteral("CANTIDADCONDUCTOR"), K::Money, 2),
        sp(transporte, valCond, QStringLiteral("Precio conductor:"), QStringLiteral("PRECIOCONDUCTOR"), K::Money, 4),
        w(transporte, valCond, QString(), QStringLiteral("btnTarifaConductor"), propio(10)),
        items(transporte, valCond, QStringLiteral("Precio:"), QStringLiteral("PRECIOCONDUCTORMANUAL"), {QStringLiteral("Auto=0"), QStringLiteral("Manual=1")}),
        sp(transporte, valCond, QStringLiteral("% Comisión:"), QStringLiteral("CONDUCTORCOMISIONPORCENTAJE"), K::Money, 2),
        sp(transporte, valCond, QStringLiteral("Dto."), QStringLiteral("USARDESCUENTOENCONDUCTOR"), K::Check),
        sp(transporte, valCond, QStringLiteral("Incr. especial 1"), QStringLiteral("APLICARINCREMENTOESPECIALCOND1"), K::Check),
        sp(transporte, valCond, QStringLiteral("Incr. especial 2"), QStringLiteral("APLICARINCREMENTOESPECIALCOND2"), K::Check),
        sp(transporte, valCond, QStringLiteral("Subtotal:"), QStringLiteral("TOTALCONDUCTOR"), K::Shown, 2),
        sp(transporte, valCond, QStringLiteral("Incrementos:"), QStringLiteral("TOTALINCREMENTOCOND"), K::Shown, 2),
        sp(transporte, valCond, QStringLiteral("Total:"), QStringLiteral("TOTALCONDUCTORCONINCREMENTO"), K::Shown, 2),
    };
}

// Both access methods go by the key used in CamposLineaViaje, so a button is reached by its own
// name, such as "btnBuscarDistancia".
QString TfrmViajeLinea::Etiqueta(const QString& campo) const { return tabla_->caption(campo); }
QWidget* TfrmViajeLinea::Control(const QString& campo) const { return tabla_->editor(campo); }

void TfrmViajeLinea::catalogo(db::RecordSet& r, const QString& sql)
{
    // Loads a whole list over the session's connection. Database errors end here, so one catalogue
    // that fails does not prevent the dialog from opening; with no increments, for example, the
    // captions just keep their numbers.
    try {
        r.setSelectSql(sql);
        r.open(dm_->Sesion().Conexion());
        r.fetchAll();
    } catch (const db::Error&) {
        // A catalogue that cannot be read leaves its list empty.
    }
}

bool TfrmViajeLinea::BuscaDistancia()
{
    // The result is a distance in kilometres, so the search is refused for a line measured in any
    // other unit. The return value is true only if a distance was written to the line.
    if (dm_->Lineas().asString(QStringLiteral("TIPOUNIDADES")) != QLatin1String("Km")) return false;
    try {
        TfrmKilometrosValenciaPort d(dm_->Sesion(), this);
        // A cancelled dialog and an accepted one without a positive distance are treated alike:
        // the quantity on the line stays as it was.
        if (ejecuta(d) != QDialog::Accepted || d.Km <= Currency()) return false;
        // A record that is just being browsed is put into edit state before the value is set. A
        // line being inserted or edited is left in its state, since it can already take values.
        if (dm_->Lineas().state() == db::RecordSet::State::Browse) dm_->Lineas().edit();
        dm_->Lineas().setValue(QStringLiteral("KILOMETROS"), QVariant::fromValue(d.Km));
    } catch (const EVelmora& e) {
        MensajeAviso(e.message(), true);
        return false;
    }
    return true;
}

// Defaulted here and not in the class, because the unique_ptr members need the complete types of
// the table and of the two search modules to destroy them, and the includes above provide these.
TfrmViajeLinea::~TfrmViajeLinea() = default;

bool TfrmViajeLinea::BuscaTransportista()
{
    // The search module is created on the first click and kept, so a line that needs no search
    // does not pay for it and later searches reuse it.
    if (!busquedaTransportistas_) busquedaTransportistas_ = std::make_unique<masterdata::TDMTransportistas>(dm_->Sesion());
    masterdata::TfrmTransportistasBusqueda d(*busquedaTransportistas_, this);
    if (ejecuta(d) != QDialog::Accepted || d.Codigo <= 0) return false;
    // The code goes in through the combo and is then written out with UpdateRecord, the same way
    // as a choice made by hand. The change of carrier on the line is what makes the contact list
    // reload.
    transportista->SetValue(QString::number(d.Codigo));
    transportista->UpdateRecord();
    return true;
}

bool TfrmViajeLinea::BuscaConductor()
{
    // Works like the carrier search with its own module. Cancelling, or accepting without a
    // positive code, leaves the current driver untouched.
    if (!busquedaConductores_) busquedaConductores_ = std::make_unique<masterdata::TDMConductores>(dm_->Sesion());
    masterdata::TfrmConductoresBusqueda d(*busquedaConductores_, this);
    if (ejecuta(d) != QDialog::Accepted || d.Codigo <= 0) return false;
    conductor->SetValue(QString::number(d.Codigo));
    conductor->UpdateRecord();
    return true;
}

bool TfrmViajeLinea::ComponerConcepto()
{
    // ComponerLinea does the composing on the data module's current line, with elegirDistancia as
    // its way to ask for a distance. On success the focus moves to the quantity as the next thing
    // to fill in, unless the customer's side is locked and the editor disabled.
    const bool hecho = ComponerLinea(*dm_, elegirDistancia);
    if (hecho && cantidad->isEnabled()) cantidad->setFocus();
    return hecho;
}

bool TfrmViajeLinea::TarifaTransportista()
{
    const bool varios = dm_->Viajes().asInt(QStringLiteral("TRANSPORTISTASVARIOS")) == 1;
    // The tariffs must be those of the carrier who is paid for this line: its own with several
    // carriers, the trip's otherwise. With no carrier chosen there is nothing to offer, and the
    // method returns false without opening a dialog.
    const int codigo = varios ? dm_->Lineas().asInt(QStringLiteral("TRANSPORTISTA")) : dm_->Viajes().asInt(QStringLiteral("CODTRANSPORTISTA"));
    if (codigo <= 0) return false;
    TfrmSeleccionarTarifaTrans t(*dm_, codigo, this);
    if (ejecuta(t) != QDialog::Accepted) return false;
    // The manual mark is set before the price, so at the moment the price changes the line already
    // says that it was chosen by the user.
    dm_->Lineas().setValue(QStringLiteral("PRECIOTRANSPORTISTAMANUAL"), 1);
    dm_->Lineas().setValue(QStringLiteral("PRECIOTRANSPORTISTA"), QVariant::fromValue(t.ResImporte));
    return true;
}

bool TfrmViajeLinea::TarifaConductor()
{
    const bool varios = dm_->Viajes().asInt(QStringLiteral("TRANSPORTISTASVARIOS")) == 1;
    // The same choice as for the carrier's tariff, between the driver of the line and the driver
    // of the trip. A driver code of 0 or an empty one ends the method.
    const int codigo = varios ? dm_->Lineas().asInt(QStringLiteral("CONDUCTOR")) : dm_->Viajes().asInt(QStringLiteral("CODCONDUCTOR"));
    if (codigo <= 0) return false;
    TfrmSeleccionarTarifaCond t(*dm_, codigo, this);
    if (ejecuta(t) != QDialog::Accepted) return false;
    // Marked as manual first and priced second, as with the carrier's tariff.
    dm_->Lineas().setValue(QStringLiteral("PRECIOCONDUCTORMANUAL"), 1);
    dm_->Lineas().setValue(QStringLiteral("PRECIOCONDUCTOR"), QVariant::fromValue(t.ResImporte));
    return true;
}

void TfrmViajeLinea::saveRecord()
{
    // Lookups still holding a typed value are written to the record before it is posted; otherwise
    // the last entry could be missing from the saved line.
    widgets::updateLookups(this);
    try {
        dm_->Lineas().post();
    } catch (const db::Refused& e) {
        // A refusal for a missing value is recognised by its text, in English or by the stem
        // "obligatori", which covers "obligatorio" and "obligatoria". It is replaced by one
        // sentence that names the two entries the user has to fill in. If the wording of those
        // messages changes, this test must change too.
        if (e.message().contains(QStringLiteral("must have a value")) || e.message().contains(QStringLiteral("obligatori")))
            throw db::Refused(QStringLiteral("El concepto y el importe no pueden estar en blanco."));
        // A bare throw passes on the same exception, with its type and details intact, for
        // handleSaveError to tell the kinds apart.
        throw;
    }
}

bool TfrmViajeLinea::handleSaveError(const db::Error& e)
{
    // A message raised by the database's own procedures is shown as it is, without the generic
    // heading. The rest goes through the common notice.
    if (e.isPsqlException()) {
        MensajeAviso(e.message(), true);
        return true;
    }
    return avisoGuardado(QStringLiteral("Ha ocurrido un error:\r\n"), e);
}

// ---------------------------------------------------------------- stop

TfrmViajeParada::TfrmViajeParada(TDMViajes& dm, QWidget* parent) : widgets::EditWindow(parent)
{
    setWindowTitle(QStringLiteral("Parada"));
    setRecords(&dm.Paradas());
    // A new stop proposes the day after the estimated loading.
    db::RecordSet& p = dm.Paradas();
    // The proposal is made just for a new stop whose date is still empty, so an existing stop, or
    // a date that was filled in before the dialog opened, is respected.
    if (p.state() == db::RecordSet::State::Insert && p.isNull(QStringLiteral("FECHAESTIMADA"))) {
        const QDateTime carga = dm.Viajes().value(QStringLiteral("FECHAESTIMADACARGA")).toDateTime();
        // The time of loading is dropped: loading on the 14th at 15:30 proposes the 15th at 00:00.
        // Without a loading date the fixed day given here is the base, and the proposal is the day
        // after it.
        const QDate dia = carga.isValid() ? carga.date() : QDate(1899, 12, 30);
        p.setValue(QStringLiteral("FECHAESTIMADA"), QDateTime(dia.addDays(1), QTime(0, 0)));
        // The order starts out equal to the line number, so a stop with line number 3 gets order
        // 3.
        p.setValue(QStringLiteral("ORDEN"), double(p.asInt(QStringLiteral("NUMEROLINEA"))));
    }
    // The company's warehouses: code and name, with the search button.
    almacenes_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE, CODPOSTAL, LOCALIDAD FROM ALMACENES WHERE EMPRESA = %1 ORDER BY NOMBRE")
                                .arg(dm.Sesion().EmpresaCodigo()));
    // The list is a member because the combo and the search button go on reading it after the
    // constructor ends.
    try {
        almacenes_.open(dm.Sesion().Conexion());
        almacenes_.fetchAll();
    } catch (const db::Error&) {
        // Without the list the code can still be typed.
    }
    almacen = new widgets::TVelEditComboButton(this);
    almacen->setObjectName(QStringLiteral("ALMACENCODIGO"));
    almacen->SetLookup(&almacenes_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    form()->addRow(QStringLiteral("Almacén:"), almacen);
    widgets::bindLookup(fields(), &p, almacen, QStringLiteral("ALMACENCODIGO"));
    // Makes a display field that cannot be edited or reached with the keyboard. It is not bound to
    // the record; muestraAlmacen fills it.
    auto soloLectura = [this](const QString& etiqueta, const QString& nombre) {
        auto* e = new QLineEdit(this);
        e->setObjectName(nombre);
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
        form()->addRow(etiqueta, e);
        return e;
    };
    codPostal = soloLectura(QStringLiteral("Cód. postal:"), QStringLiteral("ALMACENCODPOSTAL"));
    localidad = soloLectura(QStringLiteral("Localidad:"), QStringLiteral("ALMACENLOCALIDAD"));
    // Both texts come from the stop's own record, not from the warehouse list, so they appear even
    // if that list could not be loaded. The lambda captures the data module's record set by
    // reference, which stays valid after the constructor as long as the module lives.
    auto muestraAlmacen = [this, &p] {
        codPostal->setText(p.asString(QStringLiteral("ALMACENCODPOSTAL")));
        localidad->setText(p.asString(QStringLiteral("ALMACENLOCALIDAD")));
    };
    // Postcode and town are refreshed when the warehouse code changes. The first display is done
    // by the direct call below, as no change is signalled on opening.
    connect(&p, &db::RecordSet::fieldChanged, this, [&p, muestraAlmacen](int, int campo) {
        if (p.fieldDef(campo).name == QLatin1String("ALMACENCODIGO")) muestraAlmacen();
    });
    muestraAlmacen();
    connect(almacen, &widgets::TVelEditComboButton::ButtonClick, this, [this] {
        // The search is the list itself: the first warehouse whose name holds what was typed.
        const QString texto = almacen->Text().trimmed();
        // Rows are read by position: column 0 is the code and column 1 the name. The list is
        // sorted by name, so the first hit is the first in alphabetical order; typing "val" finds
        // "Almacén Valencia". Empty text is contained in any name and picks the first warehouse,
        // and no match leaves the stop as it was.
        for (int i = 0; i < almacenes_.rowCount(); ++i)
            if (almacenes_.valueAt(i, 1).toString().contains(texto, Qt::CaseInsensitive)) {
                almacen->SetValue(almacenes_.valueAt(i, 0).toString());
                almacen->UpdateRecord();
                return;
            }
    });
    fechaEstimada = fechaHora(*this, QStringLiteral("Fecha estimada:"), QStringLiteral("FECHAESTIMADA"));
    nota = memo(*this, QStringLiteral("Observaciones:"), QStringLiteral("NOTA"));
}

void TfrmViajeParada::saveRecord()
{
    // As in the other dialogs, pending lookup entries are written first. A refusal is thrown again
    // with a heading that says what was being saved; other errors pass through unchanged.
    widgets::updateLookups(this);
    try {
        records()->post();
    } catch (const db::Refused& e) {
        throw db::Refused(QStringLiteral("Ha ocurrido un error guardando la parada:\r\n") + e.message());
    }
}

bool TfrmViajeParada::handleSaveError(const db::Error& e)
{
    return avisoGuardado(QStringLiteral("Ha ocurrido un error guardando la parada:\r\n"), e);
}

// ---------------------------------------------------------------- incident

TfrmViajeIncidencia::TfrmViajeIncidencia(TContextoSesion& sesion, TDMViajes& dm, QWidget* parent)
    : widgets::EditWindow(parent), sesion_(&sesion), dm_(&dm)
{
    setWindowTitle(QStringLiteral("Incidencia"));
    setRecords(&dm.Incidencias());
    db::RecordSet& i = dm.Incidencias();
    // Defaults are set only on a new incident and only where the field is null, so values filled
    // in earlier survive. The three flags start as 0 and not null, which gives the checkboxes a
    // definite "no".
    if (i.state() == db::RecordSet::State::Insert) {
        if (i.isNull(QStringLiteral("FECHA"))) i.setValue(QStringLiteral("FECHA"), dm.Viajes().value(QStringLiteral("FECHAESTIMADACARGA")));
        for (const char* c : {"REPERCUTIRCLIENTE", "REPERCUTIRTRANSPORTISTA", "RESUELTA"})
            if (i.isNull(QString::fromLatin1(c))) i.setValue(QString::fromLatin1(c), 0);
    }
    // The qualifier is needed: inside the constructor the plain name refers to the member of the
    // same name, which hides the helper function.
    fechaHora = trips::fechaHora(*this, QStringLiteral("Fecha:"), QStringLiteral("FECHA"));
    tipo = tipoCatalogo(*this, sesion.Conexion(), tipos_, QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOINCIDENCIA WHERE EMPRESA = %1 ORDER BY NOMBRE")
                                           .arg(sesion.EmpresaCodigo()),
                        QStringLiteral("TIPO"));
    // An incident can be put down to a particular carrier, so the carrier row is requested here;
    // the expense dialog asks for the rows without it.
    const FilasVehiculo f = filasVehiculo(*this, dm, i, true);
    transportista = f.transportista;
    vehiculoMatricula = f.vehiculo;
    remolqueMatricula = f.remolque;
    conductor = f.conductor;
    concepto = memo(*this, QStringLiteral("Concepto:"), QStringLiteral("CONCEPTO"));
    importe = addMoney(QStringLiteral("Importe:"), QStringLiteral("IMPORTE"), 2);
    importeTransportista = addMoney(QStringLiteral("Importe trans.:"), QStringLiteral("IMPORTETRANSPORTISTA"), 2);
    observaciones = memo(*this, QStringLiteral("Observaciones:"), QStringLiteral("OBSERVACIONES"));
    resuelta = addCheck(QStringLiteral("Incidencia resuelta"), QStringLiteral("RESUELTA"));
    repercutirCliente = addCheck(QStringLiteral("Repercutir al cliente"), QStringLiteral("REPERCUTIRCLIENTE"));
    repercutirTransportista = addCheck(QStringLiteral("Repercutir al transportista"), QStringLiteral("REPERCUTIRTRANSPORTISTA"));

    auto* paginas = new QTabWidget(this);
    auto* relacionadas = new QWidget;
    auto* h = new QHBoxLayout(relacionadas);
    h->addWidget(new QLabel(QStringLiteral("Facturas\nrelacionadas:"), relacionadas));
    facturas = new widgets::GridView(relacionadas);
    // The grid shows the invoices linked to this incident straight from the data module. It is
    // read-only because links are made and removed with the buttons, which keep the checks for
    // duplicates and the confirmation.
    facturas->setRecords(&dm.IncidFacturas());
    facturas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    facturas->setSelectionBehavior(QAbstractItemView::SelectRows);
    h->addWidget(facturas, 1);
    // Kind, invoice, emitter and the amount as it counts for the incident.
    const QList<std::pair<QString, QString>> columnasFacturas{
        {"STRTIPOFACTURA", "Tipo"}, {"STRFACTURA", "Factura"}, {"EMISORRAZONSOCIAL", "Cliente/Emisor"}, {"IMPORTECORREGIDO", "Importe"}};
    interno::columnas(facturas, columnasFacturas);
    // The record set may deliver its columns in another order, so each wanted column is moved to
    // its place. Going from left to right, positions before the current one are already final: if
    // "STRFACTURA" is seen at position 5, it moves to 1 and those between shift right. A column
    // that is not there is skipped.
    for (int i = 0; i < columnasFacturas.size(); ++i) {
        QHeaderView* cabecera = facturas->horizontalHeader();
        const int c = facturas->columnOf(columnasFacturas[i].first);
        if (c >= 0) cabecera->moveSection(cabecera->visualIndex(c), i);
    }
    auto* botones = new QVBoxLayout;
    emitida = new QPushButton(QStringLiteral("Emitida"), relacionadas);
    recibida = new QPushButton(QStringLiteral("Recibida"), relacionadas);
    desenlazar = new QPushButton(QStringLiteral("Eliminar"), relacionadas);
    for (QPushButton* b : {emitida, recibida, desenlazar}) botones->addWidget(b);
    botones->addStretch();
    h->addLayout(botones);
    // The buttons depend on the searches installed when the dialog is created, so
    // InstalaBuscaFacturas has to run before. The click handlers call the function without testing
    // it and rely on the button being disabled when it is empty.
    emitida->setEnabled(bool(buscaEmitidas()));
    recibida->setEnabled(bool(buscaRecibidas()));
    connect(emitida, &QPushButton::clicked, this, [this] {
        // The search returns nothing when no invoice is chosen, and then no link is made. The
        // first argument is the kind stored with the link: 1 for issued and 2 for received.
        if (auto f = buscaEmitidas()(*sesion_, this)) RelacionaFactura(1, *f);
    });
    connect(recibida, &QPushButton::clicked, this, [this] {
        if (auto f = buscaRecibidas()(*sesion_, this)) RelacionaFactura(2, *f);
    });
    connect(desenlazar, &QPushButton::clicked, this, [this] { DesenlazaFactura(); });
    paginas->addTab(relacionadas, QStringLiteral("Facturas"));

    // The incident's documents, keyed by the incident.
    documentos = new TframeDocumentos(sesion, this);
    // The settings come first, because the document path on the next line is read from them. The
    // table name and the keys must also be in place before Inicializa, the last call of the group.
    documentos->CargaAjustes(sesion.Empresa());
    documentos->RutaDocumentos = documentos->Ajustes.Rutas.RutaDocumentosViajes;
    documentos->OrigenTabla = QStringLiteral("viajesincidencias");
    documentos->Empresa = sesion.EmpresaCodigo();
    // The four keys are copied from the incident now, as texts, and do not follow later changes.
    // The incident must therefore already have its line number when the dialog is created.
    documentos->OrigenID1 = i.asString(QStringLiteral("EMPRESA"));
    documentos->OrigenID2 = i.asString(QStringLiteral("VIAJEANO"));
    documentos->OrigenID3 = i.asString(QStringLiteral("VIAJECODIGO"));
    documentos->OrigenID4 = i.asString(QStringLiteral("NUMEROLINEA"));
    // The documents work in the trip's own transaction, so they are kept or discarded together
    // with the changes of the trip.
    documentos->Transaccion = &dm.TransacViajes();
    documentos->Inicializa();
    paginas->addTab(documentos, QStringLiteral("Documentos"));
    body()->addWidget(paginas, 1);
    resize(640, 560);
}

// Links an invoice to the incident and returns whether a row was added. It first walks through the
// linked invoices to refuse a second link to the same one, then appends and posts the row at once,
// without waiting for the incident itself to be saved.
bool TfrmViajeIncidencia::RelacionaFactura(int tipo, const FacturaElegida& f)
{
    db::RecordSet& r = dm_->IncidFacturas();
    for (int fila = 0; fila < r.rowCount(); ++fila) {
        // Kind, year and number must match; the series counts just for issued invoices. Numbers
        // A/15 and B/15 of one year are thus two issued invoices, while for received ones the
        // series is ignored. Series are trimmed on both sides, so padding blanks make no
        // difference.
        const bool mismo = r.valueAt(fila, r.fieldIndex(QStringLiteral("TIPOFACTURA"))).toInt() == tipo
                           && r.valueAt(fila, r.fieldIndex(QStringLiteral("FACANO"))).toInt() == f.ano
                           && r.valueAt(fila, r.fieldIndex(QStringLiteral("FACNUMERO"))).toInt() == f.numero
                           && (tipo == 2 || r.valueAt(fila, r.fieldIndex(QStringLiteral("FACSERIE"))).toString().trimmed() == f.serie.trimmed());
        if (mismo) {
            MensajeAviso(QStringLiteral("La factura seleccionada ya está relacionada en esta incidencia."), true);
            return false;
        }
    }
    r.append();
    r.setValue(QStringLiteral("TIPOFACTURA"), tipo);
    r.setValue(QStringLiteral("FACANO"), f.ano);
    r.setValue(QStringLiteral("FACSERIE"), f.serie);
    r.setValue(QStringLiteral("FACNUMERO"), f.numero);
    // The kind of emitter is kept for received invoices alone. A missing kind, code or name is
    // stored as null and not as an empty text or 0, so "unknown" can be told from a real value.
    r.setValue(QStringLiteral("TIPOEMISOR"), tipo == 2 && !f.emisorTipo.isEmpty() ? QVariant(f.emisorTipo) : QVariant());
    r.setValue(QStringLiteral("EMISORCODIGO"), f.emisorCodigo > 0 ? QVariant(f.emisorCodigo) : QVariant());
    r.setValue(QStringLiteral("EMISORRAZONSOCIAL"), f.emisorNombre.isEmpty() ? QVariant() : QVariant(f.emisorNombre));
    r.setValue(QStringLiteral("BASEIMPONIBLE"), QVariant::fromValue(f.base));
    r.setValue(QStringLiteral("TOTAL"), QVariant::fromValue(f.total));
    r.post();
    return true;
}

bool TfrmViajeIncidencia::DesenlazaFactura()
{
    db::RecordSet& r = dm_->IncidFacturas();
    // With no linked invoice there is nothing to remove, and the user is not asked.
    if (r.isEmpty()) return false;
    // The record set is moved to the row selected in the grid before the question, so the removal
    // acts on the invoice the user sees highlighted.
    facturas->moveToCurrentRow(r);
    if (!MensajePregunta(QStringLiteral("¿Desea desenlazar la factura seleccionada de la incidencia?"), 2, true)) return false;
    r.remove();
    return true;
}

void TfrmViajeIncidencia::saveRecord()
{
    // A document still being entered is posted before the incident. If that fails, the exception
    // is thrown here, ahead of the try block, so the incident is not posted and no heading is
    // added to the message.
    if (!documentos->OrigenTabla.isEmpty() && !documentos->PostPendiente()) throw db::Refused();
    widgets::updateLookups(this);
    try {
        records()->post();
    } catch (const db::Refused& e) {
        throw db::Refused(QStringLiteral("Ha ocurrido un error guardando la incidencia:\r\n") + e.message());
    }
}

bool TfrmViajeIncidencia::handleSaveError(const db::Error& e)
{
    return avisoGuardado(QStringLiteral("Ha ocurrido un error guardando la incidencia:\r\n"), e);
}

// ---------------------------------------------------------------- expense

TfrmViajeGasto::TfrmViajeGasto(TDMViajes& dm, QWidget* parent) : widgets::EditWindow(parent), dm_(&dm)
{
    setWindowTitle(QStringLiteral("Gasto"));
    setRecords(&dm.Gastos());
    const TAjustesEmpresa& e = dm.Empresa();
    db::RecordSet& g = dm.Gastos();
    // An empty quantity is the sign that a new expense has no defaults yet. The group is applied
    // as a whole, so a new expense that already has a quantity keeps its date, VAT and other
    // values.
    if (g.state() == db::RecordSet::State::Insert && g.isNull(QStringLiteral("CANTIDAD"))) {
        g.setValue(QStringLiteral("FECHA"), dm.Viajes().value(QStringLiteral("FECHAESTIMADACARGA")));
        g.setValue(QStringLiteral("CANTIDAD"), QVariant::fromValue(Currency::fromInt(1)));
        // Expenses not passed on in invoices are disbursements without VAT.
        g.setValue(QStringLiteral("SUPLIDOS"), e.EmpresaFacturaRepercutirGastos ? 0 : 1);
        // If the company passes expenses on, a new one starts with the company's VAT rate and
        // without the disbursement mark. If not, the rate is 0 and the mark is set.
        g.setValue(QStringLiteral("TIPOIVA"), QVariant::fromValue(e.EmpresaFacturaRepercutirGastos ? e.TipoIVA : Currency()));
    }
    fechaHora = trips::fechaHora(*this, QStringLiteral("Fecha:"), QStringLiteral("FECHA"));
    // The column is called TIPOGASTO here, unlike the TIPO of incidents, which is why the helper
    // takes the field name as an argument.
    tipo = tipoCatalogo(*this, dm.Sesion().Conexion(), tipos_, QStringLiteral("SELECT CODIGO, NOMBRE FROM TIPOGASTO WHERE EMPRESA = %1 ORDER BY NOMBRE")
                                           .arg(dm.Sesion().EmpresaCodigo()),
                        QStringLiteral("TIPOGASTO"));
    // An expense has no carrier of its own, so that row is not built and the carrier pointer in
    // the result stays null.
    const FilasVehiculo f = filasVehiculo(*this, dm, g, false);
    vehiculoMatricula = f.vehiculo;
    remolqueMatricula = f.remolque;
    conductor = f.conductor;
    concepto = addText(QStringLiteral("Concepto:"), QStringLiteral("CONCEPTO"), 250);
    cantidad = addMoney(QStringLiteral("Cantidad:"), QStringLiteral("CANTIDAD"), 4);
    precio = addMoney(QStringLiteral("Precio:"), QStringLiteral("PRECIO"), 4);
    importe = addMoney(QStringLiteral("Importe:"), QStringLiteral("IMPORTE"), 2);
    // The amount is derived from quantity and price by recalculaImporte, so it is shown but not
    // typed.
    importe->setReadOnly(true);
    tipoIva = addMoney(QStringLiteral("% IVA:"), QStringLiteral("TIPOIVA"), 2);
    suplido = addCheck(QStringLiteral("Suplido"), QStringLiteral("SUPLIDOS"));
    observaciones = memo(*this, QStringLiteral("Observaciones:"), QStringLiteral("OBSERVACIONES"));
    // VAT and the disbursement mark make sense to the user only if expenses are passed on. They
    // are hidden otherwise, with the defaults set above still in the record.
    tipoIva->setVisible(e.EmpresaFacturaRepercutirGastos);
    form()->labelForField(tipoIva)->setVisible(e.EmpresaFacturaRepercutirGastos);
    suplido->setVisible(e.EmpresaFacturaRepercutirGastos);
    // The amount is recalculated when an entry is finished, by Enter or by leaving the editor, and
    // not on each keystroke, so half-typed numbers are not stored.
    for (QLineEdit* ed : {cantidad, precio})
        connect(ed, &QLineEdit::editingFinished, this, [this] { recalculaImporte(); });
    resize(460, 360);
}

void TfrmViajeGasto::recalculaImporte()
{
    // The order matters: the typed values go from the editors to the record, the amount is worked
    // out from the record, and the editors are then reloaded to show it. If the entries cannot be
    // stored, nothing is calculated and what was typed stays on screen.
    if (!fields().store()) return;
    db::RecordSet& g = dm_->Gastos();
    const Currency i = ImporteGasto(g.asCurrency(QStringLiteral("CANTIDAD")), g.asCurrency(QStringLiteral("PRECIO")),
                                    dm_->Empresa().DecCalculosIntermedios);
    // The amount is written only if it differs, which avoids a needless change of the record. The
    // test for null is separate because a null amount may read as 0: with a price of 0 the result
    // equals it, yet 0 still has to be stored.
    if (g.asCurrency(QStringLiteral("IMPORTE")) != i || g.isNull(QStringLiteral("IMPORTE"))) g.setValue(QStringLiteral("IMPORTE"), QVariant::fromValue(i));
    fields().load();
}

void TfrmViajeGasto::saveRecord()
{
    // The amount is calculated once more before posting, in case the last edit of quantity or
    // price was not followed by the signal that triggers it.
    recalculaImporte();
    widgets::updateLookups(this);
    try {
        records()->post();
    } catch (const db::Refused& e) {
        throw db::Refused(QStringLiteral("Ha ocurrido un error guardando el gasto:\r\n") + e.message());
    }
}

bool TfrmViajeGasto::handleSaveError(const db::Error& e)
{
    return avisoGuardado(QStringLiteral("Ha ocurrido un error guardando el gasto:\r\n"), e);
}

// ---------------------------------------------------------------- rating

TFrmViajeCalidad::TFrmViajeCalidad(db::RecordSet& viaje, QWidget* parent) : QDialog(parent), viaje_(&viaje)
{
    setWindowTitle(QStringLiteral("Calidad"));
    auto* l = new QVBoxLayout(this);
    auto* fila = new QHBoxLayout;
    fila->addWidget(new QLabel(QStringLiteral("Valoración del transportista:"), this));
    valoracion = new QSlider(Qt::Horizontal, this);
    // Zero is a rating of its own and not the same as no rating, which is held as null and has a
    // separate button. Together they give seven possible states.
    valoracion->setRange(0, 5);
    valoracion->setPageStep(1);
    valoracion->setTickPosition(QSlider::TicksBelow);
    fila->addWidget(valoracion, 1);
    valor = new QLabel(this);
    valor->setMinimumWidth(80);
    fila->addWidget(valor);
    eliminar = new QPushButton(this);
    eliminar->setObjectName(QStringLiteral("btnEliminarCalidadTransportista"));
    eliminar->setIcon(style()->standardIcon(QStyle::SP_DialogDiscardButton));
    eliminar->setToolTip(QStringLiteral("Sin valorar"));
    fila->addWidget(eliminar);
    l->addLayout(fila);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    aceptar->setDefault(true);
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    l->addLayout(botones);
    // The bar is positioned before its signal is connected, so opening the dialog writes nothing:
    // a trip without a rating stays without one. A stored value outside the range is clamped for
    // the bar alone, so 7 puts it at 5 without touching the record.
    if (!viaje.isNull(QStringLiteral("CALIDADTRANSPORTISTA")))
        valoracion->setValue(std::clamp(int(viaje.asInt(QStringLiteral("CALIDADTRANSPORTISTA"))), 0, 5));
    // Moving the bar rates at once; a null rating shows as "Sin valorar".
    connect(valoracion, &QSlider::valueChanged, this, [this](int v) {
        viaje_->setValue(QStringLiteral("CALIDADTRANSPORTISTA"), v);
        muestraValor();
    });
    connect(eliminar, &QPushButton::clicked, this, [this] {
        // An invalid QVariant stands for null, which takes the rating away instead of setting it
        // to 0.
        viaje_->setValue(QStringLiteral("CALIDADTRANSPORTISTA"), QVariant());
        muestraValor();
    });
    connect(aceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    muestraValor();
}

// The text comes from the record and not from the bar, because the bar has no position for "not
// rated". Each handler therefore writes the field first and refreshes the label after.
void TFrmViajeCalidad::muestraValor()
{
    valor->setText(viaje_->isNull(QStringLiteral("CALIDADTRANSPORTISTA"))
                       ? QStringLiteral("Sin valorar")
                       : QString::number(viaje_->asInt(QStringLiteral("CALIDADTRANSPORTISTA"))));
}

// Shows the dialog modally and tells whether it was closed with "Aceptar". The dialog changes the
// field of the trip's record but does not post it, so saving is left to the caller.
bool TFrmViajeCalidad::Muestra() { return exec() == QDialog::Accepted; }

} // namespace trips
