// The dialogs of a trip's lines, stops, incidents and expenses, and the carrier rating.
#include <QCheckBox>
#include <QComboBox>
#include <QDateTimeEdit>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSlider>
#include <QStyle>
#include <algorithm>
#include <QTabWidget>
#include <QVBoxLayout>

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
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"
#include "widgets/VelEditComboButton.h"
#include "core/Enganches.h"

namespace trips {

namespace {

BuscaFacturaIncidencia& buscaEmitidas()
{
    static BuscaFacturaIncidencia f;
    return f;
}
BuscaFacturaIncidencia& buscaRecibidas()
{
    static BuscaFacturaIncidencia f;
    return f;
}

QPlainTextEdit* memo(widgets::EditWindow& w, const QString& etiqueta, const QString& campo, int alto = 60)
{
    auto* m = new QPlainTextEdit(&w);
    m->setMaximumHeight(alto);
    w.form()->addRow(etiqueta, m);
    w.fields().bind(m, campo);
    return m;
}

QDateTimeEdit* fechaHora(widgets::EditWindow& w, const QString& etiqueta, const QString& campo)
{
    auto* e = new QDateTimeEdit(&w);
    e->setCalendarPopup(true);
    e->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
    w.form()->addRow(etiqueta, e);
    w.fields().bind(e, campo);
    return e;
}

// A failed post of a child row keeps the dialog open with its entry, saying why.
bool avisoGuardado(const QString& prefijo, const db::Error& e)
{
    if (e.isLockConflict()) MensajeAviso(QStringLiteral("La modificación de este transporte está bloqueada por otro usuario."), true);
    else if (e.isValidation()) MensajeAviso(QStringLiteral("Error de validación:\r\n") + e.message(), true);
    else MensajeAviso(prefijo + e.message(), true);
    return true;
}

// The carrier (incidents only), plates and driver rows of an incident or expense, shown only on
// trips with several carriers.
struct FilasVehiculo {
    widgets::TVelEditComboButton* transportista = nullptr;
    QLineEdit* vehiculo = nullptr;
    QLineEdit* remolque = nullptr;
    widgets::TVelEditComboButton* conductor = nullptr;
};

FilasVehiculo filasVehiculo(widgets::EditWindow& w, TDMViajes& dm, db::RecordSet& r, bool conTransportista)
{
    FilasVehiculo f;
    QList<QWidget*> filas;
    if (conTransportista) {
        f.transportista = new widgets::TVelEditComboButton(&w);
        f.transportista->SetLookup(&dm.Transportistas(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
        w.form()->addRow(QStringLiteral("Transportista:"), f.transportista);
        widgets::bindLookup(w.fields(), &r, f.transportista, QStringLiteral("TRANSPORTISTA"));
        filas << f.transportista;
    }
    f.vehiculo = w.addText(QStringLiteral("Vehículo:"), QStringLiteral("VEHICULOMATRICULA"), 15);
    f.remolque = w.addText(QStringLiteral("Remolque:"), QStringLiteral("REMOLQUEMATRICULA"), 15);
    f.conductor = new widgets::TVelEditComboButton(&w);
    f.conductor->SetLookup(&dm.Conductores(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    w.form()->addRow(QStringLiteral("Conductor:"), f.conductor);
    widgets::bindLookup(w.fields(), &r, f.conductor, QStringLiteral("CONDUCTOR"));
    filas << f.vehiculo << f.remolque << f.conductor;
    const bool varios = dm.Viajes().asInt(QStringLiteral("TRANSPORTISTASVARIOS")) == 1;
    for (QWidget* c : filas) {
        c->setVisible(varios);
        if (QWidget* etiqueta = w.form()->labelForField(c)) etiqueta->setVisible(varios);
    }
    return f;
}

} // namespace

void InstalaBuscaFacturas(BuscaFacturaIncidencia emitidas, BuscaFacturaIncidencia recibidas)
{
    enganches::Marca(QStringLiteral("trips::InstalaBuscaFacturas"), bool(emitidas) && bool(recibidas));
    buscaEmitidas() = std::move(emitidas);
    buscaRecibidas() = std::move(recibidas);
}

Currency ImporteGasto(const Currency& cantidad, const Currency& precio, int decimales)
{
    return RedondeaImporte(decimales, cantidad * precio);
}

// ---------------------------------------------------------------- line

TfrmViajeLinea::TfrmViajeLinea(TDMViajes& dm, QWidget* parent) : widgets::EditWindow(parent), dm_(&dm)
{
    setWindowTitle(QStringLiteral("Línea de viaje"));
    setRecords(&dm.Lineas());
    concepto = memo(*this, QStringLiteral("Concepto:"), QStringLiteral("CONCEPTO"), 80);
    btnComponerConcepto = new QPushButton(QStringLiteral("Componer concepto"), this);
    btnComponerConcepto->setToolTip(QStringLiteral("Compone la descripcion a partir de la Tarifa y Empresa Seleccionada"));
    form()->addRow(QString(), btnComponerConcepto);
    connect(btnComponerConcepto, &QPushButton::clicked, this, [this] { ComponerConcepto(); });
    tipoTarifa = new QComboBox(this);
    for (const char* t : {"Kilometraje", "Trayecto", "Concepto", "Peso", "Bultos", "Metros"}) tipoTarifa->addItem(QString::fromLatin1(t), QString::fromLatin1(t));
    form()->addRow(QStringLiteral("Tarifa:"), tipoTarifa);
    fields().bind(tipoTarifa, QStringLiteral("TIPOTARIFA"));
    auto* tarifas = new TframeTarifasLinea(dm, this);
    form()->addRow(tarifas);
    auto* lugares = new TframeLugaresLinea(dm, fields(), this);
    lugares->ejecuta = [this](QDialog& d) { return ejecuta(d); };
    form()->addRow(lugares);
    // The grid of the line's tariff type; no places on trips of mode 6 nor for weight and packages.
    auto muestraTipo = [this, tarifas, lugares] {
        const QString tipo = dm_->Lineas().asString(QStringLiteral("TIPOTARIFA"));
        tarifas->MuestraTipo(tipo);
        lugares->setVisible(dm_->Viajes().asInt(QStringLiteral("MODO")) != 6 && tipo != QLatin1String("Peso") && tipo != QLatin1String("Bultos"));
    };
    connect(&dm.Lineas(), &db::RecordSet::fieldChanged, this, [this, muestraTipo](int, int campo) {
        if (dm_->Lineas().fieldDef(campo).name == QLatin1String("TIPOTARIFA")) muestraTipo();
    });
    muestraTipo();
    cantidad = addMoney(QStringLiteral("Cantidad:"), QStringLiteral("KILOMETROS"), 2);
    precio = addMoney(QStringLiteral("Importe:"), QStringLiteral("IMPORTE"), 4);
    unitario = new QCheckBox(QStringLiteral("Unitario"), this);
    form()->addRow(QString(), unitario);
    fields().bind(unitario, QStringLiteral("PRECIOUNITARIO"));
    descuento = addMoney(QStringLiteral("Dto.:"), QStringLiteral("DESCUENTO"), 2);
    tipoIva = addMoney(QStringLiteral("% IVA:"), QStringLiteral("TIPOIVA"), 2);
    totalImporte = new QLabel(this);
    form()->addRow(QStringLiteral("Total:"), totalImporte);
    precioTransportista = addMoney(QStringLiteral("Precio transportista:"), QStringLiteral("PRECIOTRANSPORTISTA"), 4);
    btnTarifaTransportista = new QPushButton(QStringLiteral("Tarifa transportista"), this);
    btnTarifaTransportista->setToolTip(QStringLiteral("Tarifas del transportista"));
    form()->addRow(QString(), btnTarifaTransportista);
    connect(btnTarifaTransportista, &QPushButton::clicked, this, [this] { TarifaTransportista(); });
    transportista = new widgets::TVelEditComboButton(this);
    transportista->SetLookup(&dm.Transportistas(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    form()->addRow(QStringLiteral("Transportista:"), transportista);
    widgets::bindLookup(fields(), &dm.Lineas(), transportista, QStringLiteral("TRANSPORTISTA"));
    vehiculoMatricula = addText(QStringLiteral("Matrícula:"), QStringLiteral("VEHICULOMATRICULA"), 15);
    remolqueMatricula = addText(QStringLiteral("Remolque:"), QStringLiteral("REMOLQUEMATRICULA"), 15);
    // Carrier and plates per line only when the trip has several carriers; a groupage fixes them.
    const bool varios = dm.Viajes().asInt(QStringLiteral("TRANSPORTISTASVARIOS")) == 1;
    const bool grupaje = !dm.Lineas().isNull(QStringLiteral("GRUPAJECODIGO"));
    for (QWidget* w : {static_cast<QWidget*>(transportista), static_cast<QWidget*>(vehiculoMatricula),
                       static_cast<QWidget*>(remolqueMatricula)}) {
        w->setVisible(varios);
        if (QWidget* etiqueta = form()->labelForField(w)) etiqueta->setVisible(varios);
        w->setEnabled(!grupaje && dm.PermitirFacRec);
    }
    conductor = new widgets::TVelEditComboButton(this);
    conductor->SetLookup(&dm.Conductores(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    form()->addRow(QStringLiteral("Conductor:"), conductor);
    widgets::bindLookup(fields(), &dm.Lineas(), conductor, QStringLiteral("CONDUCTOR"));
    precioConductor = addMoney(QStringLiteral("Precio conductor:"), QStringLiteral("PRECIOCONDUCTOR"), 4);
    btnTarifaConductor = new QPushButton(QStringLiteral("Tarifa conductor"), this);
    btnTarifaConductor->setToolTip(QStringLiteral("Tarifas del conductor"));
    form()->addRow(QString(), btnTarifaConductor);
    connect(btnTarifaConductor, &QPushButton::clicked, this, [this] { TarifaConductor(); });
    // The line's driver only with several carriers; no driver at all on trips without one.
    const bool sinConductor = dm.Viajes().asInt(QStringLiteral("MODO")) == 7;
    auto muestra = [this](QWidget* w, bool visible) {
        w->setVisible(visible);
        if (QWidget* etiqueta = form()->labelForField(w)) etiqueta->setVisible(visible);
    };
    muestra(conductor, varios && !sinConductor);
    muestra(precioConductor, !sinConductor);
    muestra(btnTarifaConductor, !sinConductor);
    for (QWidget* w : {static_cast<QWidget*>(conductor), static_cast<QWidget*>(precioConductor), static_cast<QWidget*>(btnTarifaConductor),
                       static_cast<QWidget*>(precioTransportista), static_cast<QWidget*>(btnTarifaTransportista)})
        w->setEnabled(!grupaje && dm.PermitirFacRec);
    // Typing a carrier or driver price makes it manual.
    connect(precioTransportista, &QLineEdit::textEdited, this, [this] {
        dm_->Lineas().setValue(QStringLiteral("PRECIOTRANSPORTISTAMANUAL"), 1);
    });
    connect(precioConductor, &QLineEdit::textEdited, this, [this] {
        dm_->Lineas().setValue(QStringLiteral("PRECIOCONDUCTORMANUAL"), 1);
    });
    connect(transportista, &widgets::TVelEditComboButton::ButtonClick, this, [this] { BuscaTransportista(); });
    connect(conductor, &widgets::TVelEditComboButton::ButtonClick, this, [this] { BuscaConductor(); });

    // Totals in the invoicing currency, with its symbol.
    pnlDivisa = new QWidget(this);
    pnlDivisa->setObjectName(QStringLiteral("pnlDivisa"));
    auto* divisa = new QHBoxLayout(pnlDivisa);
    divisa->setContentsMargins(0, 0, 0, 0);
    const QString simbolo = dm.Empresa().FacturaSimboloDivisa;
    auto importeDivisa = [&](const QString& campo, int decimales) {
        auto* e = new QLineEdit(pnlDivisa);
        e->setAlignment(Qt::AlignRight);
        fields().bindMoney(e, campo, decimales);
        divisa->addWidget(e);
        return e;
    };
    cambioDivisa = importeDivisa(QStringLiteral("CAMBIODIVISA"), 4);
    totalDivisa = importeDivisa(QStringLiteral("TOTALDIVISA"), 2);
    simboloDivisa = new QLabel(simbolo, pnlDivisa);
    divisa->addWidget(simboloDivisa);
    cambioDivisaTransportista = importeDivisa(QStringLiteral("CAMBIODIVISATRANSPORTISTA"), 4);
    totalTransportistaDivisa = importeDivisa(QStringLiteral("TOTALTRANSPORTISTADIVISA"), 2);
    simboloDivisaTransportista = new QLabel(simbolo, pnlDivisa);
    divisa->addWidget(simboloDivisaTransportista);
    form()->addRow(QStringLiteral("Cambio/Precio:"), pnlDivisa);
    pnlDivisa->setVisible(dm.Empresa().FacturaUsarDivisa);
    if (QWidget* etiqueta = form()->labelForField(pnlDivisa)) etiqueta->setVisible(dm.Empresa().FacturaUsarDivisa);
    for (QWidget* w : {cambioDivisa, totalDivisa}) w->setEnabled(dm.PermitirFac);
    for (QWidget* w : {cambioDivisaTransportista, totalTransportistaDivisa}) w->setEnabled(!grupaje && dm.PermitirFacRec);

    ejecuta = [](QDialog& d) { return d.exec(); };
    elegirDistancia = ElegirDistanciaConVentana(dm.Sesion(), this);
    auto muestraTotal = [this] {
        totalImporte->setText(FormateaImporte(dm_->Lineas().asCurrency(QStringLiteral("TOTALIMPORTE")), 2));
    };
    connect(&dm.Lineas(), &db::RecordSet::fieldChanged, this, muestraTotal);
    muestraTotal();

    // What an invoiced trip may no longer change.
    const bool fac = dm.PermitirFac, facRec = dm.PermitirFacRec;
    if (!fac || !facRec) {
        concepto->setReadOnly(true);
        btnComponerConcepto->setEnabled(false);
    }
    if (!fac && !facRec) tipoTarifa->setEnabled(false);
    lugares->Bloquea(!fac || !facRec);
    tarifas->Bloquea(!fac && !facRec);
    for (QWidget* w : {static_cast<QWidget*>(cantidad), static_cast<QWidget*>(precio), static_cast<QWidget*>(unitario), static_cast<QWidget*>(descuento),
                       static_cast<QWidget*>(tipoIva)})
        w->setEnabled(fac);
    // Tariffs and amounts only for users with the economic permission on lines.
    if (!dm.Sesion().Puede(QStringLiteral("TransportesInfoEconomicaLineas")))
        for (QWidget* w : {static_cast<QWidget*>(tipoTarifa), static_cast<QWidget*>(cantidad), static_cast<QWidget*>(precio),
                           static_cast<QWidget*>(unitario), static_cast<QWidget*>(descuento), static_cast<QWidget*>(tipoIva),
                           static_cast<QWidget*>(totalImporte), static_cast<QWidget*>(precioTransportista),
                           static_cast<QWidget*>(btnTarifaTransportista), static_cast<QWidget*>(precioConductor),
                           static_cast<QWidget*>(btnTarifaConductor)})
            muestra(w, false);
    if (!dm.Sesion().Puede(QStringLiteral("TransportesInfoEconomicaLineas"))) tarifas->setVisible(false);
    resize(760, 720);
}

TfrmViajeLinea::~TfrmViajeLinea() = default;

bool TfrmViajeLinea::BuscaTransportista()
{
    if (!busquedaTransportistas_) busquedaTransportistas_ = std::make_unique<masterdata::TDMTransportistas>(dm_->Sesion());
    masterdata::TfrmTransportistasBusqueda d(*busquedaTransportistas_, this);
    if (ejecuta(d) != QDialog::Accepted || d.Codigo <= 0) return false;
    transportista->SetValue(QString::number(d.Codigo));
    transportista->UpdateRecord();
    return true;
}

bool TfrmViajeLinea::BuscaConductor()
{
    if (!busquedaConductores_) busquedaConductores_ = std::make_unique<masterdata::TDMConductores>(dm_->Sesion());
    masterdata::TfrmConductoresBusqueda d(*busquedaConductores_, this);
    if (ejecuta(d) != QDialog::Accepted || d.Codigo <= 0) return false;
    conductor->SetValue(QString::number(d.Codigo));
    conductor->UpdateRecord();
    return true;
}

bool TfrmViajeLinea::ComponerConcepto()
{
    const bool hecho = ComponerLinea(*dm_, elegirDistancia);
    if (hecho && cantidad->isEnabled()) cantidad->setFocus();
    return hecho;
}

bool TfrmViajeLinea::TarifaTransportista()
{
    const bool varios = dm_->Viajes().asInt(QStringLiteral("TRANSPORTISTASVARIOS")) == 1;
    const int codigo = varios ? dm_->Lineas().asInt(QStringLiteral("TRANSPORTISTA")) : dm_->Viajes().asInt(QStringLiteral("CODTRANSPORTISTA"));
    if (codigo <= 0) return false;
    TfrmSeleccionarTarifaTrans t(*dm_, codigo, this);
    if (ejecuta(t) != QDialog::Accepted) return false;
    dm_->Lineas().setValue(QStringLiteral("PRECIOTRANSPORTISTAMANUAL"), 1);
    dm_->Lineas().setValue(QStringLiteral("PRECIOTRANSPORTISTA"), QVariant::fromValue(t.ResImporte));
    return true;
}

bool TfrmViajeLinea::TarifaConductor()
{
    const bool varios = dm_->Viajes().asInt(QStringLiteral("TRANSPORTISTASVARIOS")) == 1;
    const int codigo = varios ? dm_->Lineas().asInt(QStringLiteral("CONDUCTOR")) : dm_->Viajes().asInt(QStringLiteral("CODCONDUCTOR"));
    if (codigo <= 0) return false;
    TfrmSeleccionarTarifaCond t(*dm_, codigo, this);
    if (ejecuta(t) != QDialog::Accepted) return false;
    dm_->Lineas().setValue(QStringLiteral("PRECIOCONDUCTORMANUAL"), 1);
    dm_->Lineas().setValue(QStringLiteral("PRECIOCONDUCTOR"), QVariant::fromValue(t.ResImporte));
    return true;
}

void TfrmViajeLinea::saveRecord()
{
    widgets::updateLookups(this);
    try {
        dm_->Lineas().post();
    } catch (const db::Refused& e) {
        if (e.message().contains(QStringLiteral("must have a value")) || e.message().contains(QStringLiteral("obligatori")))
            throw db::Refused(QStringLiteral("El concepto y el importe no pueden estar en blanco."));
        throw;
    }
}

bool TfrmViajeLinea::handleSaveError(const db::Error& e)
{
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
    if (p.state() == db::RecordSet::State::Insert && p.isNull(QStringLiteral("FECHAESTIMADA"))) {
        const QDateTime carga = dm.Viajes().value(QStringLiteral("FECHAESTIMADACARGA")).toDateTime();
        const QDate dia = carga.isValid() ? carga.date() : QDate(1899, 12, 30);
        p.setValue(QStringLiteral("FECHAESTIMADA"), QDateTime(dia.addDays(1), QTime(0, 0)));
        p.setValue(QStringLiteral("ORDEN"), double(p.asInt(QStringLiteral("NUMEROLINEA"))));
    }
    almacen = addText(QStringLiteral("Almacén:"), QStringLiteral("ALMACENCODIGO"));
    fechaEstimada = fechaHora(*this, QStringLiteral("Fecha estimada:"), QStringLiteral("FECHAESTIMADA"));
    nota = memo(*this, QStringLiteral("Observaciones:"), QStringLiteral("NOTA"));
}

void TfrmViajeParada::saveRecord()
{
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
    if (i.state() == db::RecordSet::State::Insert) {
        if (i.isNull(QStringLiteral("FECHA"))) i.setValue(QStringLiteral("FECHA"), dm.Viajes().value(QStringLiteral("FECHAESTIMADACARGA")));
        for (const char* c : {"REPERCUTIRCLIENTE", "REPERCUTIRTRANSPORTISTA", "RESUELTA"})
            if (i.isNull(QString::fromLatin1(c))) i.setValue(QString::fromLatin1(c), 0);
    }
    fechaHora = trips::fechaHora(*this, QStringLiteral("Fecha:"), QStringLiteral("FECHA"));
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
    facturas->setRecords(&dm.IncidFacturas());
    facturas->setEditTriggers(QAbstractItemView::NoEditTriggers);
    facturas->setSelectionBehavior(QAbstractItemView::SelectRows);
    h->addWidget(facturas, 1);
    auto* botones = new QVBoxLayout;
    emitida = new QPushButton(QStringLiteral("Emitida"), relacionadas);
    recibida = new QPushButton(QStringLiteral("Recibida"), relacionadas);
    desenlazar = new QPushButton(QStringLiteral("Eliminar"), relacionadas);
    for (QPushButton* b : {emitida, recibida, desenlazar}) botones->addWidget(b);
    botones->addStretch();
    h->addLayout(botones);
    emitida->setEnabled(bool(buscaEmitidas()));
    recibida->setEnabled(bool(buscaRecibidas()));
    connect(emitida, &QPushButton::clicked, this, [this] {
        if (auto f = buscaEmitidas()(*sesion_, this)) RelacionaFactura(1, *f);
    });
    connect(recibida, &QPushButton::clicked, this, [this] {
        if (auto f = buscaRecibidas()(*sesion_, this)) RelacionaFactura(2, *f);
    });
    connect(desenlazar, &QPushButton::clicked, this, [this] { DesenlazaFactura(); });
    paginas->addTab(relacionadas, QStringLiteral("Facturas"));

    // The incident's documents, keyed by the incident.
    documentos = new TframeDocumentos(sesion, this);
    documentos->CargaAjustes(sesion.Empresa());
    documentos->RutaDocumentos = documentos->Ajustes.Rutas.RutaDocumentosViajes;
    documentos->OrigenTabla = QStringLiteral("viajesincidencias");
    documentos->Empresa = sesion.EmpresaCodigo();
    documentos->OrigenID1 = i.asString(QStringLiteral("EMPRESA"));
    documentos->OrigenID2 = i.asString(QStringLiteral("VIAJEANO"));
    documentos->OrigenID3 = i.asString(QStringLiteral("VIAJECODIGO"));
    documentos->OrigenID4 = i.asString(QStringLiteral("NUMEROLINEA"));
    documentos->Transaccion = &dm.TransacViajes();
    documentos->Inicializa();
    paginas->addTab(documentos, QStringLiteral("Documentos"));
    body()->addWidget(paginas, 1);
    resize(640, 560);
}

bool TfrmViajeIncidencia::RelacionaFactura(int tipo, const FacturaElegida& f)
{
    db::RecordSet& r = dm_->IncidFacturas();
    for (int fila = 0; fila < r.rowCount(); ++fila) {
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
    r.post();
    return true;
}

bool TfrmViajeIncidencia::DesenlazaFactura()
{
    db::RecordSet& r = dm_->IncidFacturas();
    if (r.isEmpty()) return false;
    facturas->moveToCurrentRow(r);
    if (!MensajePregunta(QStringLiteral("¿Desea desenlazar la factura seleccionada de la incidencia?"), 2, true)) return false;
    r.remove();
    return true;
}

void TfrmViajeIncidencia::saveRecord()
{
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
    if (g.state() == db::RecordSet::State::Insert && g.isNull(QStringLiteral("CANTIDAD"))) {
        g.setValue(QStringLiteral("FECHA"), dm.Viajes().value(QStringLiteral("FECHAESTIMADACARGA")));
        g.setValue(QStringLiteral("CANTIDAD"), QVariant::fromValue(Currency::fromInt(1)));
        // Expenses not passed on in invoices are disbursements without VAT.
        g.setValue(QStringLiteral("SUPLIDOS"), e.EmpresaFacturaRepercutirGastos ? 0 : 1);
        g.setValue(QStringLiteral("TIPOIVA"), QVariant::fromValue(e.EmpresaFacturaRepercutirGastos ? e.TipoIVA : Currency()));
    }
    fechaHora = trips::fechaHora(*this, QStringLiteral("Fecha:"), QStringLiteral("FECHA"));
    const FilasVehiculo f = filasVehiculo(*this, dm, g, false);
    vehiculoMatricula = f.vehiculo;
    remolqueMatricula = f.remolque;
    conductor = f.conductor;
    concepto = addText(QStringLiteral("Concepto:"), QStringLiteral("CONCEPTO"), 250);
    cantidad = addMoney(QStringLiteral("Cantidad:"), QStringLiteral("CANTIDAD"), 4);
    precio = addMoney(QStringLiteral("Precio:"), QStringLiteral("PRECIO"), 4);
    importe = addMoney(QStringLiteral("Importe:"), QStringLiteral("IMPORTE"), 2);
    importe->setReadOnly(true);
    tipoIva = addMoney(QStringLiteral("% IVA:"), QStringLiteral("TIPOIVA"), 2);
    suplido = addCheck(QStringLiteral("Suplido"), QStringLiteral("SUPLIDOS"));
    tipoIva->setVisible(e.EmpresaFacturaRepercutirGastos);
    form()->labelForField(tipoIva)->setVisible(e.EmpresaFacturaRepercutirGastos);
    suplido->setVisible(e.EmpresaFacturaRepercutirGastos);
    for (QLineEdit* ed : {cantidad, precio})
        connect(ed, &QLineEdit::editingFinished, this, [this] { recalculaImporte(); });
    resize(460, 360);
}

void TfrmViajeGasto::recalculaImporte()
{
    if (!fields().store()) return;
    db::RecordSet& g = dm_->Gastos();
    const Currency i = ImporteGasto(g.asCurrency(QStringLiteral("CANTIDAD")), g.asCurrency(QStringLiteral("PRECIO")),
                                    dm_->Empresa().DecCalculosIntermedios);
    if (g.asCurrency(QStringLiteral("IMPORTE")) != i || g.isNull(QStringLiteral("IMPORTE"))) g.setValue(QStringLiteral("IMPORTE"), QVariant::fromValue(i));
    fields().load();
}

void TfrmViajeGasto::saveRecord()
{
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
    if (!viaje.isNull(QStringLiteral("CALIDADTRANSPORTISTA")))
        valoracion->setValue(std::clamp(int(viaje.asInt(QStringLiteral("CALIDADTRANSPORTISTA"))), 0, 5));
    // Moving the bar rates at once; a null rating shows as "Sin valorar".
    connect(valoracion, &QSlider::valueChanged, this, [this](int v) {
        viaje_->setValue(QStringLiteral("CALIDADTRANSPORTISTA"), v);
        muestraValor();
    });
    connect(eliminar, &QPushButton::clicked, this, [this] {
        viaje_->setValue(QStringLiteral("CALIDADTRANSPORTISTA"), QVariant());
        muestraValor();
    });
    connect(aceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    muestraValor();
}

void TFrmViajeCalidad::muestraValor()
{
    valor->setText(viaje_->isNull(QStringLiteral("CALIDADTRANSPORTISTA"))
                       ? QStringLiteral("Sin valorar")
                       : QString::number(viaje_->asInt(QStringLiteral("CALIDADTRANSPORTISTA"))));
}

bool TFrmViajeCalidad::Muestra() { return exec() == QDialog::Accepted; }

} // namespace trips
