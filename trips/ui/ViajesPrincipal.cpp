/*
 * Runs the trip list window: the filter bar is packed by Filtro() into a TFiltroViajes, the trip
 * module reads with it, and the grid shows either one row per trip or one per trip line. Filter
 * changes end in RefrescarRejilla, which reads again and returns to the current row by its key.
 * The lines view (detalle_) and in-place editing (edicion_) exclude each other. Copying, printing,
 * invoicing and similar work goes through the shared hooks of AccionesListaViajes, which have to
 * be filled before the window is built, because the constructor enables its actions by them.
 */
#include "trips/ui/ViajesPrincipal.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStyle>
#include <QStyledItemDelegate>
#include <QTextEdit>
#include <QTimer>
#include <algorithm>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>
#include <QHeaderView>
#include <QSet>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/Registro.h"
#include "core/Seguridad.h"
#include "core/ui/ColorTexto.h"
#include "core/ui/PreferenciasUsuario.h"
#include "db/Error.h"
#include "output/ui/ImpresionOpciones.h"
#include "trips/ImpresionValenciaport.h"
#include "trips/ViajeMovimiento.h"
#include "trips/ui/EntradasViajes.h"
#include "masterdata/Clientes.h"
#include "masterdata/Transportistas.h"
#include "masterdata/ui/VentanasClientes.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "masterdata/TranspEstados.h"
#include "output/ui/CorreoElectronico.h"
#include "platform/Registry.h"
#include "trips/ui/VentanaViaje.h"
#include "trips/ui/ViajesBusqueda.h"
#include "trips/ui/ViajesConfiguracion.h"
#include "widgets/GridStore.h"
#include "widgets/FilterPanels.h"
#include "widgets/GridView.h"
#include "widgets/GridViewsBand.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace trips {

namespace {

// One string serves as the window's object name and as its key for openOnce and registerOpener. It
// also prefixes the names under which the grid layouts are stored, so changing it would lose the
// users' saved layouts.
const QString kLista = QStringLiteral("frmViajesPrincipal");
// Rows read at open, a first screen and some: the usual batches follow as the grid scrolls.
constexpr int kFilasPrimeraLectura = 60;
// recordWindow() looks for an open trip window under this name. While there is one, creating,
// editing, deleting and closing the list just bring it to the front.
const QString kVentanaViaje = QStringLiteral("frmViajes");
// Last entry of the year box. Filtro() compares the box's text with it and sends year 0, which
// stands for no year limit.
const QString kTodos = QStringLiteral("Todos");

// Trip columns edited in place (the date and town columns only without generated places).
const QStringList kEditables = {QStringLiteral("ESTADO"), QStringLiteral("DOCUMENTACIONDEVUELTA"),
                                QStringLiteral("ORDERCLIENTE"), QStringLiteral("ORDER2CLIENTE"),
                                QStringLiteral("REFERENCIACARGA"), QStringLiteral("CONTENEDOR"),
                                QStringLiteral("PRECINTO"), QStringLiteral("PRECINTOADMISION"), QStringLiteral("BOOKING")};
const QStringList kEditablesLugares = {QStringLiteral("FECHAESTIMADACARGA"), QStringLiteral("POBCARGA"),
                                       QStringLiteral("FECHAESTIMADAENTREGA"), QStringLiteral("POBDESCARGA")};

// Economic columns blanked on other users' trips unless the margin is visible.
const QStringList kEconomicas = {QStringLiteral("MARGEN"), QStringLiteral("COMISIONCONDUCTOR"), QStringLiteral("COMISIONTRANSPORTISTA"),
                                 QStringLiteral("TOTALTRANSPORTISTADIVISA"), QStringLiteral("PORCENTAJEBENEFICIO"),
                                 QStringLiteral("MARGENUSUARIO"), QStringLiteral("COMISION"), QStringLiteral("COMISIONUSUARIO"),
                                 QStringLiteral("BASETRANSPORTISTA"), QStringLiteral("BASECONDUCTOR"),
                                 QStringLiteral("TOTALCONDUCTOR"), QStringLiteral("TOTALTRANSPORTISTA")};

// Columns covered by the two economic-information policies: the trip view's and the lines view's.
const QString kPoliticaEconomica = QStringLiteral("TransportesInfoEconomicaRejilla");
const QString kPoliticaEconomicaLineas = QStringLiteral("TransportesInfoEconomicaRejillaLineas");
// The constructor makes one grid component per name here and in the lines list. Some names, such
// as TOTALDIVISA, are in both lists, so each view keeps its own components and AplicaPoliticas
// switches between them.
const QStringList kColumnasPolitica = {
    QStringLiteral("BASEIMPONIBLE"), QStringLiteral("COMISIONTRANSPORTISTA"), QStringLiteral("COMISIONCONDUCTOR"),
    QStringLiteral("COMISION"), QStringLiteral("COMISIONUSUARIO"), QStringLiteral("IVATOTAL"), QStringLiteral("IVA1"),
    QStringLiteral("IVA2"), QStringLiteral("IVA3"), QStringLiteral("IVA4"), QStringLiteral("MARGEN"), QStringLiteral("TOTAL"),
    QStringLiteral("IMPORTEINCIDENCIAS"), QStringLiteral("IMPORTEINCIDENCIASTRANSPORTISTA"), QStringLiteral("BASE1"),
    QStringLiteral("BASE2"), QStringLiteral("BASE3"), QStringLiteral("BASE4"), QStringLiteral("SUBTOTAL1"),
    QStringLiteral("SUBTOTAL2"), QStringLiteral("SUBTOTAL3"), QStringLiteral("SUBTOTAL4"), QStringLiteral("SUBTOTAL"),
    QStringLiteral("DIETASIMPORTE"), QStringLiteral("DIETASIMPORTE2"), QStringLiteral("IMPORTEGASTOS"),
    QStringLiteral("IMPORTEGASTOSIMPUESTOS"), QStringLiteral("IMPORTEGASTOSIMPUESTOSINC"), QStringLiteral("MARGENUSUARIO"),
    QStringLiteral("PORCENTAJEBENEFICIO"), QStringLiteral("TOTALDIVISA"), QStringLiteral("TOTALTRANSPORTISTADIVISA"),
    QStringLiteral("TOTALSEGURO"), QStringLiteral("BASETRANSPORTISTA"), QStringLiteral("BASECONDUCTOR")};
const QStringList kColumnasPoliticaLineas = {
    QStringLiteral("PRECIO"), QStringLiteral("PRECIOUNITARIO"), QStringLiteral("IMPORTE"), QStringLiteral("TOTALIMPORTE"),
    QStringLiteral("TOTALCONINCREMENTO"), QStringLiteral("PRECIOTRANSPORTISTA"), QStringLiteral("PRECIOCONDUCTOR"),
    QStringLiteral("TOTALTRANSPORTISTA"), QStringLiteral("TOTALCONDUCTOR"), QStringLiteral("TOTALTRANSPORTISTACONINCREMENTO"),
    QStringLiteral("TOTALCONDUCTORCONINCREMENTO"), QStringLiteral("TOTALDIVISA"), QStringLiteral("TOTALTRANSPORTISTADIVISA"),
    QStringLiteral("CAMBIO"), QStringLiteral("CAMBIOTRANSPORTISTA")};

// Only the editable columns get an editor in the edit mode.
class DelegadoEdicion : public QStyledItemDelegate {
public:
    // The grid becomes the delegate's parent and so deletes it; setItemDelegate alone takes no
    // ownership.
    DelegadoEdicion(widgets::GridView* grid, QStringList campos) : QStyledItemDelegate(grid), grid_(grid), campos_(std::move(campos)) {}
    // A null editor is how Qt learns that a cell is not editable. The model column is used
    // directly as the field index of the record set, so the bounds are checked before the field's
    // name is looked up.
    QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        const db::RecordSet* r = grid_->records();
        if (!r || index.column() < 0 || index.column() >= r->fieldCount()) return nullptr;
        if (!campos_.contains(r->fieldDef(index.column()).name, Qt::CaseInsensitive)) return nullptr;
        return QStyledItemDelegate::createEditor(parent, option, index);
    }
    // Cells whose text is withheld (the economic columns of other users' trips).
    std::function<bool(const QModelIndex&)> oculta;
protected:
    // The base class fills in the text first, so the clearing has to come after it.
    void initStyleOption(QStyleOptionViewItem* option, const QModelIndex& index) const override
    {
        QStyledItemDelegate::initStyleOption(option, index);
        if (oculta && oculta(index)) option->text.clear();
    }
private:
    widgets::GridView* grid_;
    QStringList campos_;
};

QColor color(int valor) { return ColorDeEntero(valor); }

QLineEdit* edicionLugar(QWidget* parent, const char* nombre, int ancho)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(nombre));
    e->setMaximumWidth(ancho);
    return e;
}

} // namespace

// Members are initialised in the order the class declares them, so panelLugares and panelTerceros
// must be declared ahead of the controls that take them as parent. The body sets the starting
// values before it connects the filter controls, so that none of those settings reads the list.
TfrmViajesPrincipal::TfrmViajesPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent),
      anos(new QComboBox(this)),
      filtrarFecha(new QCheckBox(QStringLiteral("Filtrar fecha de"), this)),
      tipoFecha(new QComboBox(this)),
      desde(new widgets::DateBox(this)),
      hasta(new widgets::DateBox(this)),
      incluirSinFecha(new QCheckBox(QStringLiteral("Incluir sin fecha"), this)),
      panelLugares(new QWidget(this)),
      origenPais(new widgets::TVelEditComboButton(panelLugares)),
      origenProvincia(edicionLugar(panelLugares, "edtOrigenProvincia", 120)),
      origenPoblacion(edicionLugar(panelLugares, "edtOrigenPoblacion", 140)),
      origenCodigoPostal(edicionLugar(panelLugares, "edtOrigenCP", 70)),
      destinoPais(new widgets::TVelEditComboButton(panelLugares)),
      destinoProvincia(edicionLugar(panelLugares, "edtDestinoProvincia", 120)),
      destinoPoblacion(edicionLugar(panelLugares, "edtDestinoPoblacion", 140)),
      destinoCodigoPostal(edicionLugar(panelLugares, "edtDestinoCP", 70)),
      panelTerceros(new QWidget(this)),
      cliente(new widgets::TVelEditComboButton(panelTerceros)),
      transportista(new widgets::TVelEditComboButton(panelTerceros)),
      copiar(new QAction(QStringLiteral("Copiar"), this)),
      edicion(new QAction(QStringLiteral("Edición"), this)),
      buscar(new QAction(QStringLiteral("Buscar"), this)),
      imprimirViajes(new QAction(QStringLiteral("Imprimir"), this)),
      email(new QAction(QStringLiteral("Email"), this)),
      listados(new QAction(QStringLiteral("Listados"), this)),
      facturar(new QAction(QStringLiteral("Facturar"), this)),
      detalle(new QAction(QStringLiteral("Detalle"), this)),
      marcarFacturado(new QAction(QStringLiteral("Marcar como facturado"), this)),
      marcarFacturaRecibida(new QAction(QStringLiteral("Marcar como con factura recibida"), this)),
      volverFiltro(new QAction(QStringLiteral("Volver al filtro por defecto"), this)),
      sesion_(&sesion),
      dm_(sesion)
{
    setObjectName(kLista);
    setWindowTitle(QStringLiteral("Viajes"));
    const TAjustesEmpresa& a = sesion.Empresa();

    // ---- tool bar
    imprimir->setText(QStringLiteral("Rejilla"));
    eliminar->setVisible(a.EmpresaViajeEliminar);
    edicion->setCheckable(true);
    detalle->setCheckable(true);
    const QList<QPair<QAction*, const char*>> acciones = {
        {copiar, "actCopiar"}, {edicion, "actEdicion"}, {buscar, "actBuscar"}, {imprimirViajes, "actImprimir"},
        {listados, "actListados"}, {email, "actEmail"}, {facturar, "actFacturar"}, {detalle, "actDetalle"},
        {marcarFacturado, "actMarcarFacturado"}, {marcarFacturaRecibida, "actMarcarFacturaRecibida"},
        {volverFiltro, "actVolverFiltro"}};
    for (const auto& [accion, nombre] : acciones) accion->setObjectName(QString::fromLatin1(nombre));
    toolBar()->insertAction(eliminar, copiar);
    for (QAction* x : {edicion, buscar, imprimirViajes, listados, email, facturar, detalle}) toolBar()->addAction(x);
    auto* menuImprimir = new QMenu(this);
    // Makes a menu entry that previews a fixed set of models and leaves the list as it is. A model
    // of 0 tells the print hook to let the user pick one; "Otros formatos" relies on that, and a
    // company design left at 0 has the same effect.
    const auto informe = [this, &a](const QString& texto, QList<int> modelos) {
        QAction* x = new QAction(texto, this);
        connect(x, &QAction::triggered, this, [this, modelos] { imprime(modelos, false, TDestinoImpresionViajes::Vista, false); });
        return x;
    };
    menuImprimir->addAction(informe(QStringLiteral("Sólo documento de control"), {a.EmpresaDisenoOrdenTransporte}));
    menuImprimir->addAction(informe(QStringLiteral("Sólo albarán"), {a.EmpresaDisenoAlbaran}));
    menuImprimir->addAction(informe(QStringLiteral("Documento de control y albarán"), {a.EmpresaDisenoOrdenTransporte, a.EmpresaDisenoAlbaran}));
    menuImprimir->addAction(informe(QStringLiteral("Ficha de viaje"), {a.EmpresaDisenoFichaViaje}));
    menuImprimir->addAction(informe(QStringLiteral("Otros formatos"), {0}));
    QMenu* menuValenciaport = menuImprimir->addMenu(QStringLiteral("Valenciaport"));
    const QStringList documentos{QStringLiteral("Instrucciones de transporte"), QStringLiteral("Orden de entrega"),
                                 QStringLiteral("Orden de admisión")};
    // The position d is later cast to TVpDocumentoImpreso, so these captions must stay in the
    // order of that enumeration. Only the first selected trip is printed.
    for (int d = 0; d < documentos.size(); ++d)
        connect(menuValenciaport->addAction(documentos[d]), &QAction::triggered, this, [this, d] {
            const QList<TIdViajeLista> v = seleccion(false);
            if (v.isEmpty() || !AccionesListaViajes().ImprimirValenciaport) return;
            AccionesListaViajes().ImprimirValenciaport(this, v.first(), d);
        });
    imprimirViajes->setMenu(menuImprimir);

    // ---- filter bar
    anos->setObjectName(QStringLiteral("cbAnos"));
    filtrarFecha->setObjectName(QStringLiteral("chkFiltrarFecha"));
    tipoFecha->setObjectName(QStringLiteral("cbTipoFecha"));
    desde->setObjectName(QStringLiteral("dtDesde"));
    hasta->setObjectName(QStringLiteral("dtHasta"));
    incluirSinFecha->setObjectName(QStringLiteral("chkIncluirSinFecha"));
    tipoFecha->addItems({QStringLiteral("Albarán"), QStringLiteral("Carga"), QStringLiteral("Entrega")});
    // The setting counts from 1 and the box from 0: 2 selects index 1, "Carga". A value outside 1
    // to 3 selects nothing, and Filtro() then sets no date bounds even with the date box ticked.
    tipoFecha->setCurrentIndex(a.EmpresaViajeFiltroFecha >= 1 && a.EmpresaViajeFiltroFecha <= 3 ? a.EmpresaViajeFiltroFecha - 1 : -1);
    for (QDateEdit* d : {desde, hasta}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    filtrarFecha->setChecked(true);
    const auto panel = [this](const char* nombre) {
        auto* p = new QWidget(this);
        p->setObjectName(QString::fromLatin1(nombre));
        new QHBoxLayout(p);
        p->layout()->setContentsMargins(2, 0, 2, 0);
        return p;
    };
    QWidget* panelAnos = panel("pnlAnos");
    auto* barraAnos = static_cast<QHBoxLayout*>(panelAnos->layout());
    barraAnos->addWidget(new QLabel(QStringLiteral("Años:"), panelAnos));
    barraAnos->addWidget(anos, 1);
    QWidget* panelFechas = panel("pnlFechas");
    auto* fechas = static_cast<QHBoxLayout*>(panelFechas->layout());
    fechas->addWidget(filtrarFecha);
    fechas->addWidget(tipoFecha);
    fechas->addWidget(desde);
    fechas->addWidget(hasta);
    fechas->addWidget(incluirSinFecha);
    // The day is worked out at the click and not when the button is made, so a window left open
    // past midnight still gets the right "Hoy".
    const auto boton = [this, fechas, panelFechas](const QString& texto, const char* nombre, int dias) {
        auto* b = new QToolButton(panelFechas);
        b->setText(texto);
        b->setObjectName(QString::fromLatin1(nombre));
        connect(b, &QToolButton::clicked, this, [this, dias] { ponFecha(reloj::hoy().addDays(dias)); });
        fechas->addWidget(b);
    };
    boton(QStringLiteral("Hoy"), "btnHoy", 0);
    boton(QStringLiteral("Ayer"), "btnAyer", -1);
    boton(QStringLiteral("Mañana"), "btnManana", 1);
    auto* porDefecto = new QToolButton(panelFechas);
    porDefecto->setDefaultAction(volverFiltro);
    fechas->addWidget(porDefecto);
    fechas->addStretch(1);

    // Places: the country from the countries' list, the other three as typed.
    panelLugares->setObjectName(QStringLiteral("pnlLugares"));
    // Only the statement is set here; preparaLookupsLugares opens it when the places panel is
    // first needed. Codes are trimmed on both sides, here and in Filtro().
    paises_.setSelectSql(QStringLiteral("SELECT TRIM(CODIGO) AS CODIGO, NOMBRE FROM PAISES ORDER BY NOMBRE"));
    for (widgets::TVelEditComboButton* p : {origenPais, destinoPais}) {
        p->SetWidthEdit(40);
        p->setMinimumWidth(140);
        p->Boton()->hide();
    }
    origenPais->setObjectName(QStringLiteral("vecOrigenPais"));
    destinoPais->setObjectName(QStringLiteral("vecDestinoPais"));
    auto* lugares = new QHBoxLayout(panelLugares);
    lugares->setContentsMargins(2, 0, 2, 0);
    lugares->addWidget(new QLabel(QStringLiteral("Carga:"), panelLugares));
    lugares->addWidget(origenPais);
    for (QLineEdit* e : {origenProvincia, origenPoblacion, origenCodigoPostal}) lugares->addWidget(e);
    lugares->addSpacing(8);
    lugares->addWidget(new QLabel(QStringLiteral("Descarga:"), panelLugares));
    lugares->addWidget(destinoPais);
    for (QLineEdit* e : {destinoProvincia, destinoPoblacion, destinoCodigoPostal}) lugares->addWidget(e);
    origenProvincia->setPlaceholderText(QStringLiteral("Provincia"));
    destinoProvincia->setPlaceholderText(QStringLiteral("Provincia"));
    origenPoblacion->setPlaceholderText(QStringLiteral("Población"));
    destinoPoblacion->setPlaceholderText(QStringLiteral("Población"));
    origenCodigoPostal->setPlaceholderText(QStringLiteral("C. P."));
    destinoCodigoPostal->setPlaceholderText(QStringLiteral("C. P."));
    panelLugares->setVisible(a.EmpresaViajeBuscadorCargaDescarga);

    panelTerceros->setObjectName(QStringLiteral("pnlTerceros"));
    auto* terceros = new QHBoxLayout(panelTerceros);
    terceros->setContentsMargins(2, 0, 2, 0);
    cliente->setObjectName(QStringLiteral("vecCliente"));
    transportista->setObjectName(QStringLiteral("vecTransportista"));
    for (widgets::TVelEditComboButton* b : {cliente, transportista}) b->setMinimumWidth(200);
    terceros->addWidget(new QLabel(QStringLiteral("Cliente:"), panelTerceros));
    terceros->addWidget(cliente, 1);
    terceros->addWidget(new QLabel(QStringLiteral("Transportista:"), panelTerceros));
    terceros->addWidget(transportista, 1);
    panelTerceros->setVisible(a.EmpresaViajeBuscadorCliente);
    // Shown by the company's settings: their look-ups now; else when they first show.
    for (QWidget* p : {panelLugares, panelTerceros}) {
        // isHidden() and not isVisible(): the window itself is not on screen yet, so isVisible()
        // would be false for both panels, whereas isHidden() is true only for the one switched off
        // by its setting.
        if (p->isHidden()) p->installEventFilter(this);
        else if (p == panelLugares) preparaLookupsLugares();
        else preparaLookupsTerceros();
    }
    connect(cliente, &widgets::TVelEditComboButton::ButtonClick, this, &TfrmViajesPrincipal::BuscaCliente);
    connect(transportista, &widgets::TVelEditComboButton::ButtonClick, this, &TfrmViajesPrincipal::BuscaTransportista);

    // The five panels, sized by the user: dates and views above, places and parties below.
    paneles = new widgets::FilterPanels(this);
    paneles->setObjectName(QStringLiteral("pnlFiltros"));
    paneles->addPanel(0, panelAnos);
    paneles->addPanel(0, panelFechas, 1);
    paneles->addPanel(1, panelLugares);
    paneles->addPanel(1, panelTerceros, 1);
    // The cast needs the base window's layout to be a QVBoxLayout. Index 1 puts the panels just
    // below its first item.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, paneles);

    // ---- default date window from the user's options
    {
        // The options are read once, as the window is built. The same copy gives the default dates
        // here and the row colours in EstiloFila.
        const platform::Registry usuario(platform::Registry::Root::CurrentUser);
        opciones_ = TOpcionesListaViajes::Lee(usuario);
    }
    const QDate hoy = reloj::hoy();
    desdeDefecto_ = trips::FechaDesdePorDefecto(opciones_.TipoDiasDesde, opciones_.DiasDesde, hoy);
    hastaDefecto_ = trips::FechaHastaPorDefecto(opciones_.TipoDiasHasta, opciones_.DiasHasta, hoy);
    // An invalid default date means that the options give none, and today takes its place. The two
    // defaults are kept as computed, so volverFiltro has to apply the same rule.
    desde->setDate(desdeDefecto_.isValid() ? desdeDefecto_ : hoy);
    hasta->setDate(hastaDefecto_.isValid() ? hastaDefecto_ : hoy);

    // ---- margin visibility and the state check of the in-grid edits
    margenVisible_ = sesion.ModoViajes == TModoSeguridadViajes::mvAbierto || a.EmpresaViajeMostrarMargenOtros
                     || (!a.EmpresaViajePermisoMargen.isEmpty() && sesion.Puede(a.EmpresaViajePermisoMargen));
    // Refused is thrown without a text, so the value is rejected quietly: validaEstado has already
    // dealt with the user, and EstableceEdicion shows a Refused only if it carries a message.
    dm_.ViajesGrid().onValidate(QStringLiteral("ESTADO"), [this](db::RecordSet&, const QVariant& nuevo) {
        if (!validaEstado(nuevo)) throw db::Refused();
    });

    // ---- grid
    llenaAnos();
    dm_.ViajesGrid().setFetchBatch(200);
    dm_.ViajesGridLineas().setFetchBatch(200);
    // A screen's worth first; the columns fit those rows.
    dm_.ViajesGrid().setFirstFetch(kFilasPrimeraLectura);
    dm_.ViajesGridLineas().setFirstFetch(kFilasPrimeraLectura);
    // Cancelled states hidden until the user clears that filter: the statement leaves them out.
    const QVariant anulados = masterdata::EstilosTransporte().CodigosAnulados();
    // The catalogue answers with a list, a list of strings or a single value, and all three become
    // a list of integers. A null or invalid answer leaves it empty, and then no state is hidden.
    QVariantList codigos;
    if (anulados.typeId() == QMetaType::QVariantList || anulados.typeId() == QMetaType::QStringList) {
        for (const QVariant& c : anulados.toList()) codigos << c.toInt();
    } else if (anulados.isValid() && !anulados.isNull()) {
        codigos << anulados.toInt();
    }
    // Set before the list is opened, so that the first read already leaves these states out and
    // the matching grid filter put on further down finds nothing to change.
    for (const QVariant& c : codigos) estadosOcultos_ << c.toInt();
    dm_.AbreLista(Filtro());
    setRecords(&dm_.ViajesGrid(), {QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("CODIGO")});
    grid()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    grid()->horizontalHeader()->setResizeContentsPrecision(kFilasPrimeraLectura);
    auto* delegado = new DelegadoEdicion(grid(), a.EmpresaViajeGenerarInfoCD ? kEditables : kEditables + kEditablesLugares);
    // The view row goes through recordRowAt because sorting or filtering in the grid can make it
    // differ from the row of the record set. records() is asked at each call, so the same delegate
    // serves both views.
    delegado->oculta = [this](const QModelIndex& i) {
        const db::RecordSet* r = records();
        if (!r || i.column() >= r->fieldCount() || !kEconomicas.contains(r->fieldDef(i.column()).name, Qt::CaseInsensitive)) return false;
        return OcultaEconomicos(grid()->recordRowAt(i.row()));
    };
    grid()->setItemDelegate(delegado);
    // The port community's acknowledgement as an image; its text is the image's tip.
    const QIcon aceptada = style()->standardIcon(QStyle::SP_DialogApplyButton);
    const QIcon observaciones = style()->standardIcon(QStyle::SP_MessageBoxWarning);
    const QIcon rechazada = style()->standardIcon(QStyle::SP_MessageBoxCritical);
    // The trimmed text must match exactly, capitals included. Any other value, a null among them,
    // shows no image.
    grid()->setIconColumn(QStringLiteral("VALENCIAPORTACKESTADO"), [=](const QVariant& v) {
        const QString f = v.toString().trimmed();
        return f == QLatin1String("ACCEPTED") ? aceptada
            : f == QLatin1String("ACCEPTED_WITH_REMARKS") ? observaciones
            : f == QLatin1String("REJECTED") ? rechazada
                                             : QIcon();
    });
    // The transport state by its name; the names follow the states' catalogue.
    grid()->setTextColumn(QStringLiteral("ESTADO"), [](const QVariant& v) { return masterdata::EstilosTransporte().NombreEstado(v); });
    // The viewport is the receiver, so the connection ends with it. qOverload picks the update()
    // without arguments among the several that QWidget has.
    connect(&masterdata::EstilosTransporte(), &masterdata::EstilosTranspEstado::Refrescados, grid()->viewport(),
            qOverload<>(&QWidget::update));
    ponTitulos();
    // The components are kept in two lists because AplicaPoliticas later gives or takes away their
    // names as the view changes.
    for (const QString& c : kColumnasPolitica) componentesViaje_ << grid()->columnComponent(c, kPoliticaEconomica);
    for (const QString& c : kColumnasPoliticaLineas) componentesLineas_ << grid()->columnComponent(c, kPoliticaEconomicaLineas);
    for (QObject* o : componentesLineas_) o->setObjectName(QString());  // the lines view is not on display
    grid()->setRowStyle([this](const db::RecordSet&, int fila) { return EstiloFila(fila); });
    // The footer's exact figures read every row: they come once the first screen is painted.
    grid()->viewport()->installEventFilter(this);
    // The grid's "not these states" conditions go to the statement, so the list still reads on
    // demand; the first one is already bound.
    grid()->setStatementFilter(
        [](const widgets::GridCondition& c) {
            // The statement can take only plain "not these" conditions on ESTADO. One that
            // includes values, spans further fields or concerns another column is turned down
            // here.
            if (c.include || !c.alsoFields.isEmpty() || c.field.compare(QLatin1String("ESTADO"), Qt::CaseInsensitive) != 0) return false;
            // Each value must read as a whole number, since the statement receives integers: "not
            // 5, 7" is accepted, but a condition with a null or a text among its values is not.
            return std::all_of(c.values.cbegin(), c.values.cend(), [](const QVariant& v) {
                bool entero = false;
                v.toString().toInt(&entero);
                return !v.isNull() && entero;
            });
        },
        [this](const QList<widgets::GridCondition>& condiciones) {
            // Joins the values of all the conditions and drops repeats: "not 5, 7" with "not 7, 9"
            // gives 5, 7, 9. With no condition left the list is empty, and the hidden states come
            // back.
            QList<int> ocultos;
            for (const widgets::GridCondition& c : condiciones)
                for (const QVariant& v : c.values)
                    if (!ocultos.contains(v.toInt())) ocultos << v.toInt();
            // The same states in the same order need no new read. This is what keeps the filter
            // set at opening from reading the list a second time.
            if (ocultos == estadosOcultos_) return;
            estadosOcultos_ = ocultos;
            const QVariantMap clave = currentKey();
            dm_.FiltraLista(Filtro(), detalle_);
            refresh(clave);
        });
    // Puts the cancelled states into the grid's own filter, where the user can see and clear them.
    // Without this they would be missing from the list with nothing to show why.
    if (!codigos.isEmpty()) grid()->filterColumn(QStringLiteral("ESTADO"), codigos, false);

    // The views band closes the first row of filter panels; views are of the trip view only.
    panelVistas = enableViews(&sesion);
    panelVistas->gridReady = [this] { return !detalle_; };
    vistas = panelVistas->combo;
    paneles->addPanel(0, panelVistas, 1);

    // ---- reactions
    connect(copiar, &QAction::triggered, this, [this] {
        const QList<TIdViajeLista> v = seleccion(true);
        if (!v.isEmpty() && AccionesListaViajes().Copiar) AccionesListaViajes().Copiar(this, v);
    });
    connect(edicion, &QAction::toggled, this, [this](bool on) {
        if (!EstableceEdicion(on)) {
            // The button already shows the refused state. Signals are blocked while it is put
            // back, or toggled would call EstableceEdicion again.
            QSignalBlocker b(edicion);
            edicion->setChecked(edicion_);
        }
    });
    connect(detalle, &QAction::toggled, this, &TfrmViajesPrincipal::EstableceDetalle);
    connect(grid(), &widgets::GridView::filterChanged, this, [this] {
        if (detalle_) return;
        try {
            const widgets::GridFilter f = FiltroUsuario(grid()->filter());
            // Setting the filter brings this handler back. On the second pass FiltroUsuario finds
            // nothing to add, the two filters are equal and it stops there.
            if (!(f == grid()->filter())) grid()->setFilter(f);
        } catch (const EVelmora& e) {
            MensajeError(e.message(), true);
        }
    });
    connect(buscar, &QAction::triggered, this, &TfrmViajesPrincipal::Buscar);
    connect(imprimirViajes, &QAction::triggered, this, [this] {
        // The button prints the company's default documents, while its menu prints one fixed
        // choice. A design of 0 is left out, since the hook would open the model picker for it.
        // With neither default switched on, the hook receives an empty list.
        const TAjustesEmpresa& e = sesion_->Empresa();
        QList<int> m;
        if (e.EmpresaImprimirOrdenPorDefecto && e.EmpresaDisenoOrdenTransporte > 0) m << e.EmpresaDisenoOrdenTransporte;
        if (e.EmpresaImprimirAlbaranPorDefecto && e.EmpresaDisenoAlbaran > 0) m << e.EmpresaDisenoAlbaran;
        imprime(m, true, TDestinoImpresionViajes::Vista, true);
    });
    connect(email, &QAction::triggered, this, [this] {
        const TAjustesEmpresa& e = sesion_->Empresa();
        QList<int> m;
        // Unlike printing, a default design of 0 is passed on, so the hook asks the user for a
        // model before sending.
        if (e.EmpresaImprimirOrdenPorDefecto) m << e.EmpresaDisenoOrdenTransporte;
        if (e.EmpresaImprimirAlbaranPorDefecto) m << e.EmpresaDisenoAlbaran;
        imprime(m, true, TDestinoImpresionViajes::Email, true);
    });
    connect(listados, &QAction::triggered, this, [this] {
        if (AccionesListaViajes().Listados) AccionesListaViajes().Listados(this);
    });
    connect(facturar, &QAction::triggered, this, [this] {
        const QList<TIdViajeLista> v = seleccion(true);
        if (v.isEmpty() || !AccionesListaViajes().Facturar) return;
        // Invoicing can change the counts of invoiced and pending lines, on which the row colours
        // depend, so the list is read again afterwards.
        AccionesListaViajes().Facturar(this, v);
        RefrescarRejilla();
    });
    // "Grupaje": the selected trips into a new groupage.
    auto* grupaje = new QAction(QStringLiteral("Grupaje"), this);
    // No member keeps this action; actualizaHooks finds it by this name.
    grupaje->setObjectName(QStringLiteral("actGrupaje"));
    toolBar()->insertAction(detalle, grupaje);
    connect(grupaje, &QAction::triggered, this, [this] {
        const QList<TIdViajeLista> v = seleccion(true);
        if (!v.isEmpty() && AccionesListaViajes().Grupaje) AccionesListaViajes().Grupaje(this, v);
    });
    connect(marcarFacturado, &QAction::triggered, this, &TfrmViajesPrincipal::MarcarComoFacturado);
    connect(marcarFacturaRecibida, &QAction::triggered, this, &TfrmViajesPrincipal::MarcarConFacturaRecibida);
    connect(volverFiltro, &QAction::triggered, this, [this] {
        filtrarFecha->setChecked(true);
        desde->setDate(desdeDefecto_.isValid() ? desdeDefecto_ : reloj::hoy());
        hasta->setDate(hastaDefecto_.isValid() ? hastaDefecto_ : reloj::hoy());
        RefrescarRejilla();
    });
    // With this policy Qt builds the context menu from the grid's own actions, in the order in
    // which they are added below.
    grid()->setContextMenuPolicy(Qt::ActionsContextMenu);
    auto* porDefectoRejilla = new QAction(QStringLiteral("Volver a configuración por defecto"), this);
    connect(porDefectoRejilla, &QAction::triggered, this, [this] { grid()->restoreDefaultLayout(); });
    auto* enviar = new QAction(QStringLiteral("Enviar información"), this);
    enviar->setObjectName(QStringLiteral("actEnviarInformacion"));
    connect(enviar, &QAction::triggered, this, &TfrmViajesPrincipal::EnviarInformacion);
    grid()->addActions({enviar, porDefectoRejilla, marcarFacturado, marcarFacturaRecibida});

    const auto refresca = [this] { RefrescarRejilla(); };
    // activated comes only from a choice by the user, so llenaAnos can refill the year box without
    // causing a read. The date boxes use editingFinished, which setDate does not emit, for the
    // same reason.
    connect(anos, &QComboBox::activated, this, refresca);
    connect(filtrarFecha, &QCheckBox::toggled, this, refresca);
    connect(tipoFecha, &QComboBox::activated, this, refresca);
    connect(incluirSinFecha, &QCheckBox::toggled, this, refresca);
    connect(hasta, &QDateEdit::editingFinished, this, refresca);
    // Starting value of the from-date, copied into the lambda. If both dates open on the 3rd and
    // the user sets the first to the 10th, the second still equals the stored 3rd and moves to the
    // 10th too; had it been the 15th, it would stay.
    QDate alEntrar = desde->date();
    connect(desde, &QDateEdit::editingFinished, this, [this, alEntrar]() mutable {
        // The to-date follows the from-date when they were the same day.
        if (hasta->date() == alEntrar) hasta->setDate(desde->date());
        alEntrar = desde->date();
        RefrescarRejilla();
    });
    for (QLineEdit* e : {origenProvincia, origenPoblacion, origenCodigoPostal, destinoProvincia, destinoPoblacion, destinoCodigoPostal})
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            // editingFinished also comes when the focus just passes through. The modified flag is
            // set by typing and cleared here, so only a text the user has changed since the last
            // read causes another.
            if (e->isModified()) {
                e->setModified(false);
                RefrescarRejilla();
            }
        });
    // Leaving the customer or carrier code reads the list again; a country only when changed; a
    // name picked from a list when it changed the code.
    for (widgets::TVelEditComboButton* b : {origenPais, destinoPais, cliente, transportista}) {
        const bool siempre = b == cliente || b == transportista;
        connect(b->Edit(), &QLineEdit::editingFinished, this, [this, b, siempre] { lookupCambiado(b, siempre); });
        connect(b->Combo(), &QComboBox::activated, this, [this, b] { lookupCambiado(b, false); });
    }
    // Comes last because it searches for the Grupaje action by name, and that action is created
    // further up.
    actualizaHooks();
}

TfrmViajesPrincipal::~TfrmViajesPrincipal() = default;

// Does two pieces of delayed work: filling a panel's look-ups the first time it shows, and
// starting the footer after the grid has painted. For the panels it takes itself off, so their
// look-ups are prepared once. Events always go on to the base class.
bool TfrmViajesPrincipal::eventFilter(QObject* watched, QEvent* event)
{
    // A panel shown, even inside a window not yet shown.
    if ((watched == panelLugares || watched == panelTerceros) && (event->type() == QEvent::ShowToParent || event->type() == QEvent::Show)) {
        watched->removeEventFilter(this);
        if (watched == panelLugares) preparaLookupsLugares();
        else preparaLookupsTerceros();
    }
    // The zero timer lets the current paint finish and return to the event loop before PonPie
    // starts. Until pie_ is set, each paint queues another call.
    if (!pie_ && grid() && watched == grid()->viewport() && event->type() == QEvent::Paint)
        QTimer::singleShot(0, this, &TfrmViajesPrincipal::PonPie);
    return widgets::ListWindow::eventFilter(watched, event);
}

void TfrmViajesPrincipal::llenaAnos()
{
    const QString elegido = anos->currentText();
    anos->clear();
    for (int a : dm_.AnosViajes()) anos->addItem(QString::number(a));
    anos->addItem(kTodos);
    int i = anos->findText(elegido.isEmpty() ? QString::number(reloj::hoy().year()) : elegido);
    anos->setCurrentIndex(i >= 0 ? i : anos->count() - 1);
}

// Both country boxes share one record set, so an open set means that both are ready.
void TfrmViajesPrincipal::preparaLookupsLugares()
{
    if (paises_.isOpen()) return;
    paises_.open(sesion_->Conexion());
    for (widgets::TVelEditComboButton* p : {origenPais, destinoPais}) p->SetLookup(&paises_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
}

// Reads the customers and carriers on first need, so that a window whose parties panel is hidden
// does not pay for them. The flag makes later calls do nothing.
void TfrmViajesPrincipal::preparaLookupsTerceros()
{
    if (lookupsTerceros_) return;
    lookupsTerceros_ = true;
    dm_.RefrescarClientes();
    dm_.RefrescarTransportista();
    cliente->SetLookup(&dm_.Clientes(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    transportista->SetLookup(&dm_.Transportistas(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
}

// Remembers the last value of each box and reads the list when it differs. Picking a name can
// raise both activated and editingFinished, and the stored value stops the second read. With
// siempre the comparison is skipped, so leaving the customer or carrier code always reads. A box
// not stored yet compares as blank, so leaving an untouched country does nothing.
void TfrmViajesPrincipal::lookupCambiado(widgets::TVelEditComboButton* b, bool siempre)
{
    const QString valor = b->Value().trimmed();
    if (!siempre && valoresLookup_.value(b) == valor) return;
    valoresLookup_.insert(b, valor);
    RefrescarRejilla();
}

// Looks for a customer in a dialog and filters by it. If ejecuta is set, it runs the dialog in
// place of exec() and its result counts the same. A code of 0 or less is taken as no choice.
// lookupCambiado is called by hand after the value is set, and choosing the same customer again
// reads nothing.
bool TfrmViajesPrincipal::BuscaCliente()
{
    masterdata::TDMClientes modulo(*sesion_);
    masterdata::TfrmClienteBusqueda d(modulo, this);
    const int r = ejecuta ? ejecuta(d) : d.exec();
    if (r != QDialog::Accepted || d.Codigo <= 0) return false;
    cliente->SetValue(QString::number(d.Codigo));
    lookupCambiado(cliente, false);
    return true;
}

// Takes the same steps as BuscaCliente, with the carriers' module and box.
bool TfrmViajesPrincipal::BuscaTransportista()
{
    masterdata::TDMTransportistas modulo(*sesion_);
    masterdata::TfrmTransportistasBusqueda d(modulo, this);
    const int r = ejecuta ? ejecuta(d) : d.exec();
    if (r != QDialog::Accepted || d.Codigo <= 0) return false;
    transportista->SetValue(QString::number(d.Codigo));
    lookupCambiado(transportista, false);
    return true;
}

// Turns the controls into the filter without changing them, so it can be called at any moment. The
// date type decides which one of the three pairs of bounds is filled; the other two stay unset.
// The "without date" option goes with that pair and is ignored while the date box is unticked.
TFiltroViajes TfrmViajesPrincipal::Filtro() const
{
    TFiltroViajes f;
    const QString ano = anos->currentText();
    f.ano = ano == kTodos ? 0 : ano.toInt();
    if (filtrarFecha->isChecked()) {
        const QDate d = desde->date();
        // A to-date before the from-date is raised to it: from the 10th to the 3rd becomes the
        // 10th alone. RefrescarRejilla later writes the same correction into the box.
        const QDate h = hasta->date() < d ? d : hasta->date();
        const bool nula = incluirSinFecha->isChecked();
        switch (tipoFecha->currentIndex()) {
        case 0: f.fechaDesde = d; f.fechaHasta = h; f.fechaNula = nula; break;
        case 1: f.fechaCargaDesde = d; f.fechaCargaHasta = h; f.fechaCargaNula = nula; break;
        case 2: f.fechaEntregaDesde = d; f.fechaEntregaHasta = h; f.fechaEntregaNula = nula; break;
        default: break;
        }
    }
    // What was typed in a hidden panel is left out, so the list is never narrowed by a value that
    // the user cannot see.
    if (panelLugares->isVisible() || !panelLugares->isHidden()) {
        f.origenPais = origenPais->Value().trimmed();
        f.origenProvincia = origenProvincia->text();
        f.poblacionCarga = origenPoblacion->text();
        f.origenCodigoPostal = origenCodigoPostal->text();
        f.destinoPais = destinoPais->Value().trimmed();
        f.destinoProvincia = destinoProvincia->text();
        f.poblacionDescarga = destinoPoblacion->text();
        f.destinoCodigoPostal = destinoCodigoPostal->text();
    }
    if (!panelTerceros->isHidden()) {
        f.cliente = cliente->Value().trimmed().toInt();
        f.transportista = transportista->Value().trimmed().toInt();
    }
    f.estadosOcultos = estadosOcultos_;
    return f;
}

// Reads the current view again with the controls' filter and returns to the same row. It gives
// false only when the query is turned down as too broad, and in that case the list stays as it
// was.
bool TfrmViajesPrincipal::RefrescarRejilla()
{
    const TAjustesEmpresa& a = sesion_->Empresa();
    const TFiltroViajes f = Filtro();
    // With this setting on, all years and no date filter, at least two of the ten place and party
    // values must be filled. A customer alone counts 1 and is turned down; a customer with a
    // loading country counts 2 and goes ahead. Values in hidden panels count as blank, because
    // Filtro() leaves them out.
    if (a.EmpresaGridSimpleEmpresasCD && anos->currentText() == kTodos && !filtrarFecha->isChecked()) {
        int llenos = 0;
        for (const QString& t : {f.origenPais, f.origenCodigoPostal, f.origenProvincia, f.poblacionCarga, f.destinoPais,
                                 f.destinoCodigoPostal, f.destinoProvincia, f.poblacionDescarga})
            if (!t.trimmed().isEmpty()) ++llenos;
        if (f.cliente != 0) ++llenos;
        if (f.transportista != 0) ++llenos;
        if (llenos < 2) {
            MensajeAviso(QStringLiteral("Debe utilizar una consulta de transportes más concreta."), true);
            return false;
        }
    }
    if (hasta->date() < desde->date()) hasta->setDate(desde->date());
    // The key is taken before the read, since the current row is no longer there afterwards.
    const QVariantMap clave = currentKey();
    db::RecordSet& lista = detalle_ ? dm_.ViajesGridLineas() : dm_.ViajesGrid();
    if (!lista.isOpen()) {
        if (detalle_) dm_.AbreListaLineas(f);
        else dm_.AbreLista(f);
    } else {
        // Read once, with the new filters, keeping the user's place.
        dm_.FiltraLista(f, detalle_);
    }
    refresh(clave);
    return true;
}

// Sets a single day as the window. The check box would start a read of its own with the old dates
// when ticked, so its signals are blocked and the list is read once, at the end.
void TfrmViajesPrincipal::ponFecha(const QDate& d)
{
    filtrarFecha->blockSignals(true);
    filtrarFecha->setChecked(true);
    filtrarFecha->blockSignals(false);
    desde->setDate(d);
    hasta->setDate(d);
    RefrescarRejilla();
}

// Colours one row from the user's options or from the style of its transport state.
// EstiloFilaViaje makes the choice; here its data are collected and the result is turned into
// colours. A field that the current view lacks reads as an empty value, so its count becomes 0.
widgets::RowStyle TfrmViajesPrincipal::EstiloFila(int fila) const
{
    widgets::RowStyle s;
    const db::RecordSet* r = records();
    if (!r || fila < 0 || fila >= r->rowCount()) return s;
    const auto valor = [&](const char* campo) {
        const int i = r->fieldIndex(QString::fromLatin1(campo));
        return i >= 0 ? r->valueAt(fila, i) : QVariant();
    };
    const QVariant total = valor("TOTAL");
    const int estado = valor("ESTADO").toInt();
    // A state of 0 or less has no style. EstiloFilaViaje is told whether one was found, and must
    // answer Estado only in that case, because that branch uses the pointer without testing it.
    const masterdata::EstiloTranspEstado* e =
        estado > 0 ? masterdata::EstilosTransporte().Busca(masterdata::EstilosTranspEstado::NombreEstilo(estado)) : nullptr;
    // A null total counts as zero, the same as a trip valued at nothing.
    const bool totalCero = total.isNull() || total.value<Currency>() == Currency();
    switch (EstiloFilaViaje(opciones_.ColoresEstado, totalCero, valor("LINEASFACTURADAS").toInt(), valor("LINEASNOFACTURADAS").toInt(),
                            estado, e != nullptr)) {
    case TEstiloFilaViaje::PendienteValorar:
        s.background = color(opciones_.ColorSinValorar);
        s.foreground = color(opciones_.ColorSinValorarTexto);
        break;
    case TEstiloFilaViaje::Facturado:
        s.background = color(opciones_.ColorFacturado);
        s.foreground = color(opciones_.ColorFacturadoTexto);
        break;
    case TEstiloFilaViaje::SemiFacturado:
        s.background = color(opciones_.ColorSemiFacturado);
        s.foreground = color(opciones_.ColorSemiFacturadoTexto);
        break;
    case TEstiloFilaViaje::Estado:
        s.background = TextoAColor(e->colorFondo);
        s.foreground = TextoAColor(e->colorTexto);
        break;
    case TEstiloFilaViaje::Ninguno: break;
    }
    return s;
}

// Tells whether the economic cells of a record row are withheld. margenVisible_, worked out in the
// constructor from the security mode, the company setting and the user's permission, shows them
// all. Otherwise the session's user must be the trip's user or the one it is shared with: for user
// 7, a trip of user 3 shared with nobody is withheld, and one shared with 7 is shown. A set
// without USUARIO withholds nothing.
bool TfrmViajesPrincipal::OcultaEconomicos(int fila) const
{
    const db::RecordSet* r = records();
    if (margenVisible_ || !r || fila < 0 || fila >= r->rowCount()) return false;
    const int u = r->fieldIndex(QStringLiteral("USUARIO")), c = r->fieldIndex(QStringLiteral("USUARIOCOMPARTIDO"));
    if (u < 0) return false;
    const auto esDelUsuario = [&](int campo) {
        const QVariant v = campo >= 0 ? r->valueAt(fila, campo) : QVariant();
        return !v.isNull() && v.isValid() && v.toInt() == sesion_->Usuario;
    };
    return !esDelUsuario(u) && !esDelUsuario(c);
}

// Gives the selected trips, once each, for the actions of the window. EMPRESA, ANO and CODIGO are
// read without a check, so both views' statements must carry them; the other columns may be absent
// and then give 0 or false.
QList<TIdViajeLista> TfrmViajesPrincipal::seleccion(bool) const
{
    QList<TIdViajeLista> v;
    const db::RecordSet* r = records();
    if (!r) return v;
    QList<int> filas = grid()->selectedRecordRows();
    // With nothing selected, the current row stands in, so an action works on the row where the
    // cursor is.
    if (filas.isEmpty() && r->currentRow() >= 0 && r->rowCount() > 0) filas << r->currentRow();
    const auto indice = [r](const char* c) { return r->fieldIndex(QString::fromLatin1(c)); };
    const int e = indice("EMPRESA"), a = indice("ANO"), c = indice("CODIGO"), cl = indice("CODCLIENTE"), t = indice("CODTRANSPORTISTA"),
              co = indice("CODCONDUCTOR"), pcs = indice("PCSDOCNUM");
    // Year and number already taken: three selected lines of trip 2024/15 give one entry, from the
    // first of them.
    QSet<QPair<int, int>> vistos;
    for (int f : filas) {
        TIdViajeLista id;
        id.Empresa = r->valueAt(f, e).toInt();
        id.Ano = r->valueAt(f, a).toInt();
        id.Numero = r->valueAt(f, c).toInt();
        if (vistos.contains({id.Ano, id.Numero})) continue;  // the lines view shows a trip per line
        vistos.insert({id.Ano, id.Numero});
        id.Cliente = cl >= 0 ? r->valueAt(f, cl).toInt() : 0;
        id.Transportista = t >= 0 ? r->valueAt(f, t).toInt() : 0;
        id.Conductor = co >= 0 ? r->valueAt(f, co).toInt() : 0;
        id.Valenciaport = pcs >= 0 && !r->valueAt(f, pcs).isNull();
        v << id;
    }
    return v;
}

QList<TIdViajeLista> TfrmViajesPrincipal::ViajesSeleccionados() const { return seleccion(false); }

// Common path of the print and e-mail actions. An empty selection is told to the user; a missing
// hook ends it in silence. The reread is asked for by the two buttons and not by the menu entries.
void TfrmViajesPrincipal::imprime(const QList<int>& modelos, bool valenciaport, TDestinoImpresionViajes destino, bool refrescar)
{
    const QList<TIdViajeLista> v = seleccion(false);
    if (v.isEmpty()) {
        MensajeAviso(QStringLiteral("Debe seleccionar algún viaje para poder imprimir."), true);
        return;
    }
    if (!AccionesListaViajes().Imprimir) return;
    AccionesListaViajes().Imprimir(this, v, modelos, valenciaport, destino);
    if (refrescar) RefrescarRejilla();
}

// Disables the actions that have no hook behind them. E-mail goes out through the print hook with
// another destination, so the two are enabled together.
void TfrmViajesPrincipal::actualizaHooks()
{
    const TAccionesListaViajes& h = AccionesListaViajes();
    copiar->setEnabled(bool(h.Copiar));
    imprimirViajes->setEnabled(bool(h.Imprimir));
    email->setEnabled(bool(h.Imprimir));
    listados->setEnabled(bool(h.Listados));
    facturar->setEnabled(bool(h.Facturar));
    if (auto* grupaje = findChild<QAction*>(QStringLiteral("actGrupaje"))) grupaje->setEnabled(bool(h.Grupaje));
}

QWidget* TfrmViajesPrincipal::recordWindow() const { return widgets::openWindow(kVentanaViaje); }

// The list cannot close under an open trip window, whose OnAceptado calls back into this object.
// Pending edits are saved next, and if that fails the window stays open so that they are not lost.
void TfrmViajesPrincipal::closeEvent(QCloseEvent* e)
{
    if (QWidget* abierta = recordWindow()) {
        widgets::bringToFront(abierta);
        e->ignore();
        return;
    }
    if (edicion_ && !EstableceEdicion(false)) {
        e->ignore();
        return;
    }
    widgets::ListWindow::closeEvent(e);
    // The base class may still turn the closing down, so the panels' places are saved only once
    // the event is accepted.
    if (e->isAccepted()) paneles->save();
}

// Year and number 0 ask AbreViaje for a new trip. It can return null, and then there is nothing to
// follow; otherwise accepting the trip leads to ViajeAceptado.
void TfrmViajesPrincipal::createRecord()
{
    if (QWidget* abierta = recordWindow()) {
        widgets::bringToFront(abierta);
        return;
    }
    if (TfrmViajes* w = AbreViaje(nullptr, 0, 0))
        w->OnAceptado = [this](int empresa, int ano, int codigo) { ViajeAceptado(empresa, ano, codigo); };
}

void TfrmViajesPrincipal::editRecord(const QVariantMap& key) { Modifica(key.value(QStringLiteral("ANO")).toInt(), key.value(QStringLiteral("CODIGO")).toInt()); }

void TfrmViajesPrincipal::Modifica(int ano, int codigo)
{
    if (codigo < 1) return;
    if (QWidget* abierta = recordWindow()) {
        widgets::bringToFront(abierta);
        return;
    }
    if (TfrmViajes* w = AbreViaje(nullptr, ano, codigo))
        w->OnAceptado = [this](int empresa, int a, int c) { ViajeAceptado(empresa, a, c); };
}

// The years are refilled first, since the accepted trip may be the first of its year. Then the
// list is read again, which has to come before the trip can be found in it.
void TfrmViajesPrincipal::ViajeAceptado(int, int ano, int codigo)
{
    llenaAnos();
    RefrescarRejilla();
    LocalizaViaje(ano, codigo);
}

// Moves to a trip, first within the list as read. If it is not there, the list is opened again
// with wider dates and searched once more; false means that another filter still leaves it out.
bool TfrmViajesPrincipal::LocalizaViaje(int ano, int codigo)
{
    const QVariantMap clave = {{QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo()}, {QStringLiteral("ANO"), ano},
                               {QStringLiteral("CODIGO"), codigo}};
    const auto enfoca = [&] {
        if (!detalle_) return focusKey(clave);
        // The lines view: the trip's first line.
        db::RecordSet* r = records();
        const int a = r->fieldIndex(QStringLiteral("ANO")), c = r->fieldIndex(QStringLiteral("CODIGO"));
        // The list is read in batches as it scrolls, so all the lines have to be brought in before
        // a search by row can be trusted to find the trip.
        r->fetchAll();
        for (int f = 0; f < r->rowCount(); ++f)
            if (r->valueAt(f, a).toInt() == ano && r->valueAt(f, c).toInt() == codigo)
                return focusKey({{QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo()}, {QStringLiteral("ANO"), ano},
                                 {QStringLiteral("CODIGO"), codigo},
                                 {QStringLiteral("NUMEROLINEA"), r->valueAt(f, r->fieldIndex(QStringLiteral("NUMEROLINEA")))}});
        return false;
    };
    if (enfoca()) return true;
    // Only the trip-date bounds are widened; the other filters stay.
    TFiltroViajes f = Filtro();
    // Only this copy of the filter changes, not the controls, so the next RefrescarRejilla goes
    // back to the dates on screen.
    f.fechaDesde = f.fechaHasta = QDate();
    f.fechaNula = false;
    if (detalle_) dm_.AbreListaLineas(f);
    else dm_.AbreLista(f);
    refresh();
    return enfoca();
}

// The dialog's chosen trip is what counts, not its exit code: a number of 0 or less means that
// nothing was picked. With the company setting at 1, the trip found is also opened.
void TfrmViajesPrincipal::Buscar()
{
    TfrmViajesBusqueda b(dm_, this);
    if (ejecuta) ejecuta(b);
    else b.exec();
    const TIdViajeLista v = b.ViajeSeleccionado;
    if (v.Numero <= 0) return;
    LocalizaViaje(v.Ano, v.Numero);
    if (sesion_->Empresa().EmpresaACCIONDESPUESBUSQUEDA == 1) Modifica(v.Ano, v.Numero);
}

// The key is ignored: deletion goes by the selection, which may hold several trips.
void TfrmViajesPrincipal::deleteRecord(const QVariantMap&) { Elimina(); }

// Deletes the selected trips one by one after a confirmation. Trips that EliminaViaje turns down
// are gathered and told together at the end while the loop goes on; an exception stops the loop,
// and the trips after it are left alone. The years and the list are read again in both cases.
void TfrmViajesPrincipal::Elimina()
{
    if (QWidget* abierta = recordWindow()) {
        widgets::bringToFront(abierta);
        return;
    }
    const QList<TIdViajeLista> v = seleccion(true);
    if (v.isEmpty()) return;
    const TAjustesEmpresa& a = sesion_->Empresa();
    if (v.size() > 1 && !a.EmpresaViajesPermitirEliminarMultiple) {
        MensajeInformacion(QStringLiteral("No se pueden eliminar múltiples transportes."), true);
        return;
    }
    // Where security is not open and the company names a delete permission, the user confirms and
    // then authorises. In the other cases a plain question is enough.
    if (sesion_->ModoSeguridad != TModoSeguridad::msAbierto && !a.EmpresaViajePermisoEliminar.isEmpty()) {
        // The deletion needs the company's delete permission, asked for explicitly.
        if (!MensajeConCasilla(48, QStringLiteral("¿Está seguro de que desea eliminar los transportes seleccionados?"), QString(),
                               QStringLiteral("Autorizar eliminación")))
            return;
        if (!AutorizaEliminacion()) return;
    } else {
        const QString pregunta = v.size() == 1 ? QStringLiteral("¿Seguro que desea eliminar el transporte seleccionado?")
                                               : QStringLiteral("¿Seguro que desea eliminar los %1 transportes seleccionados?").arg(v.size());
        if (!MensajePregunta(pregunta, 2, true)) return;
    }
    // The switch to browsing saves the pending edits. If they cannot be saved, nothing is deleted.
    if (edicion_ && !EstableceEdicion(false)) return;
    QStringList rechazados;
    for (const TIdViajeLista& id : v) {
        // Each trip gets a module of its own, which leaves the list's module and its open record
        // sets alone.
        TDMViajes dm(*sesion_);
        try {
            // A trip that can no longer be opened, for instance because somebody else has deleted
            // it, is passed over without a message.
            if (!dm.AbreViaje(id.Ano, id.Numero)) continue;
            // A trip with issued or received invoices is kept.
            if (!dm.EliminaViaje()) rechazados << QStringLiteral("%1/%2").arg(id.Ano).arg(id.Numero);
        } catch (const db::Error& e) {
            MensajeError(QStringLiteral("Ha ocurrido un error eliminando el transporte %1/%2:\r\n").arg(id.Ano).arg(id.Numero)
                             + TextoErrorBaseDatos(e),
                         true);
            break;
        } catch (const EVelmora& e) {
            MensajeAviso(e.message(), true);
            break;
        }
    }
    if (!rechazados.isEmpty())
        MensajeAviso(QStringLiteral("No se pueden eliminar transportes facturados: ") + rechazados.join(QStringLiteral(", ")) + QLatin1Char('.'),
                     true);
    llenaAnos();
    RefrescarRejilla();
}

// Writes the selected rows as "caption: value" lines with a gap after each row. With no whole row
// selected it uses the row of the current cell. Rows are sorted because a selection comes in no
// fixed order.
QString TfrmViajesPrincipal::TextoInformacion() const
{
    QString texto;
    const widgets::GridView* g = grid();
    if (!g || !records()) return texto;
    QList<int> filas;
    for (const QModelIndex& i : g->selectionModel()->selectedRows()) filas << i.row();
    if (filas.isEmpty() && g->currentIndex().isValid()) filas << g->currentIndex().row();
    std::sort(filas.begin(), filas.end());
    const QHeaderView* h = g->horizontalHeader();
    for (int fila : filas) {
        for (int v = 0; v < h->count(); ++v) {
            // Goes through the header by position, so the text follows the columns in the order
            // the user has arranged them, without the hidden ones.
            const int col = h->logicalIndex(v);
            if (g->isColumnHidden(col)) continue;
            texto += g->model()->headerData(col, Qt::Horizontal).toString() + QStringLiteral(": ")
                     + g->model()->index(fila, col).data(Qt::DisplayRole).toString() + QLatin1Char('\r');
        }
        texto += QStringLiteral("\r\r\r");
    }
    return texto;
}

// Opens the e-mail window with the text of the selected rows as its message. Nothing opens when
// there is no text to send.
void TfrmViajesPrincipal::EnviarInformacion()
{
    const QString texto = TextoInformacion();
    if (texto.isEmpty()) return;
    const TAjustesEmpresa& a = sesion_->Empresa();
    TfrmCorreoElectronico w(*sesion_, a.EmailConfigGeneral, a, this);
    w.EmailConfigParams = a.EmailConfigGeneral;
    // The list of attachments is emptied and then refreshed, so the message starts with the text
    // alone.
    w.lstAnexos().clear();
    w.RefrescaAnexos();
    w.CurrentSearching = QStringLiteral("clientes");
    w.redtMensaje()->setPlainText(texto);
    if (ejecuta) ejecuta(w);
    else w.exec();
}

// An authorisation that gives no answer counts as a refusal.
bool TfrmViajesPrincipal::AutorizaEliminacion()
{
    return sesion_->AutorizaComoOtroUsuario(sesion_->Empresa().EmpresaViajePermisoEliminar).value_or(false);
}

// Marks each selected trip and then lets TerminaMarcarViajeComoFacturado finish the whole batch.
// It does nothing in the lines view. The list is read again even after an error, so that it shows
// what is really stored.
void TfrmViajesPrincipal::MarcarComoFacturado()
{
    const QList<TIdViajeLista> v = seleccion(true);
    if (v.isEmpty() || detalle_) return;
    if (!MensajePregunta(QStringLiteral("¿Está seguro de que desea marcar %1 viaje(s) como facturado(s)?").arg(v.size()), 1, true)) return;
    try {
        for (const TIdViajeLista& id : v) dm_.MarcarViajeComoFacturado(sesion_->EmpresaCodigo(), id.Ano, id.Numero);
        dm_.TerminaMarcarViajeComoFacturado();
    } catch (const db::Error& e) {
        // Rolling back is tried only if the transaction is still open, since the error may have
        // come when none was active.
        if (dm_.TransacViajes().isActive()) dm_.TransacViajes().rollback();
        MensajeError(TextoErrorBaseDatos(e), true);
    }
    RefrescarRejilla();
}

// Follows the same path as MarcarComoFacturado, with the received-invoice pair of calls.
void TfrmViajesPrincipal::MarcarConFacturaRecibida()
{
    const QList<TIdViajeLista> v = seleccion(true);
    if (v.isEmpty() || detalle_) return;
    if (!MensajePregunta(QStringLiteral("¿Está seguro de que desea marcar %1 viaje(s) como con factura(s) recibida(s)?").arg(v.size()), 1, true))
        return;
    try {
        for (const TIdViajeLista& id : v) dm_.MarcarViajeConFacturaRecibida(sesion_->EmpresaCodigo(), id.Ano, id.Numero);
        dm_.TerminaMarcarViajeConFacturaRecibida();
    } catch (const db::Error& e) {
        if (dm_.TransacViajes().isActive()) dm_.TransacViajes().rollback();
        MensajeError(TextoErrorBaseDatos(e), true);
    }
    RefrescarRejilla();
}

// Switches between browsing whole rows and editing single cells, and tells whether the window is
// now in the mode asked for. Leaving saves first: if that fails, false comes back and the grid
// stays in editing, so the user can correct the value. The lines view cannot be edited, so each
// mode disables the other's button.
bool TfrmViajesPrincipal::EstableceEdicion(bool on)
{
    if (on == edicion_) return true;
    if (on) {
        if (detalle_) return false;
        grid()->clearSelection();
        grid()->setSelectionMode(QAbstractItemView::SingleSelection);
        grid()->setSelectionBehavior(QAbstractItemView::SelectItems);
        grid()->setEditTriggers(QAbstractItemView::AllEditTriggers);
        edicion_ = true;
        detalle->setEnabled(false);
        return true;
    }
    try {
        dm_.GuardaEdicionLista();
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error guardando los cambios:\r\n") + TextoErrorBaseDatos(e), true);
        return false;
    } catch (const db::Refused& e) {
        // A refusal without text, such as the one thrown for a rejected state, ends the attempt
        // without a message.
        if (!e.message().isEmpty()) MensajeAviso(e.message(), true);
        return false;
    }
    grid()->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid()->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    edicion_ = false;
    detalle->setEnabled(true);
    return true;
}

// Swaps the grid between trips and trip lines. The new set is opened before the grid receives it,
// and the key gains NUMEROLINEA for lines, since a trip has several. Titles and policies are
// applied again because the columns are now others. Unsaved edits that cannot be stored cancel the
// change, and the button goes back.
void TfrmViajesPrincipal::EstableceDetalle(bool lineas)
{
    if (lineas == detalle_) return;
    if (edicion_ && !EstableceEdicion(false)) {
        QSignalBlocker b(detalle);
        detalle->setChecked(detalle_);
        return;
    }
    // Has to come before the grid is renamed below: the layout is stored under the grid's name,
    // and would otherwise overwrite that of the other view.
    saveLayout();
    detalle_ = lineas;
    edicion->setEnabled(!lineas);
    // Each view keeps its own layout: the lines view's is stored as "frmViajesPrincipal.cxGridLineas".
    grid()->setObjectName(lineas ? QStringLiteral("cxGridLineas") : QStringLiteral("cxGrid"));
    estadosOcultos_.clear();  // the other view starts without the grid's filter
    if (lineas) {
        dm_.AbreListaLineas(Filtro());
        setRecords(&dm_.ViajesGridLineas(), {QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("CODIGO"),
                                              QStringLiteral("NUMEROLINEA")});
    } else {
        dm_.AbreLista(Filtro());
        setRecords(&dm_.ViajesGrid(), {QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("CODIGO")});
    }
    ponTitulos();
    AplicaPoliticas();
    QSignalBlocker b(detalle);
    detalle->setChecked(lineas);
}

// Makes a filter on the user's name also match the name of the user a trip is shared with.
// Conditions that exclude, or that already have further fields, are left alone, so applying it
// twice changes nothing more. If either column is missing it throws, and the caller shows the
// message.
widgets::GridFilter TfrmViajesPrincipal::FiltroUsuario(widgets::GridFilter f) const
{
    const QString nombre = QStringLiteral("USUARIONOMBRE"), compartido = QStringLiteral("USUARIOCOMPARTIDONOMBRE");
    for (widgets::GridCondition& c : f.conditions) {
        if (c.field.compare(nombre, Qt::CaseInsensitive) != 0 || !c.include || !c.alsoFields.isEmpty()) continue;
        if (grid()->columnOf(nombre) < 0 || grid()->columnOf(compartido) < 0)
            throw EVelmora(QStringLiteral("No se han encontrado las columnas para filtrar el campo usuario."));
        c.alsoFields = {compartido};
    }
    return f;
}

// The names must be in place before AplicaPermisos goes through the window, because it finds its
// targets by them. Without a security module the names change and no permission is applied.
void TfrmViajesPrincipal::AplicaPoliticas()
{
    // The lines policy covers only the lines view and the trip policy only the trip view: the
    // other view's components go unnamed, out of the policy's reach.
    for (QObject* o : componentesViaje_) o->setObjectName(detalle_ ? QString() : kPoliticaEconomica);
    for (QObject* o : componentesLineas_) o->setObjectName(detalle_ ? kPoliticaEconomicaLineas : QString());
    if (TdmSeguridad* seguridad = DMSeguridad()) seguridad->AplicaPermisos(this);
}

// Can run several times in the life of the window. restored() and politicas_ keep the panels'
// places and the policies to the first time.
void TfrmViajesPrincipal::showEvent(QShowEvent* e)
{
    widgets::ListWindow::showEvent(e);
    if (!paneles->restored()) {
        // The panels take their stored places once the window has its size.
        if (layout()) layout()->activate();
        paneles->restore(sesion_, objectName());
    }
    if (!politicas_) {
        politicas_ = true;
        AplicaPoliticas();
    }
}

// Decides whether the current trip may take a new state. A state whose CALIDADTRANSPORTISTA is 1
// needs the carrier rated: the dialog opens and the state is refused if the trip still has no
// rating. An empty state, another kind of state or a trip without carrier passes at once.
bool TfrmViajesPrincipal::validaEstado(const QVariant& nuevo)
{
    if (nuevo.isNull() || !nuevo.isValid()) return true;
    db::RecordSet& g = dm_.ViajesGrid();
    int calidad = 0;
    {
        // A transaction of its own, finished before the rating dialog opens, so that none is held
        // while the user thinks. A state not found in the table leaves 0 and asks for no rating.
        db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT CALIDADTRANSPORTISTA FROM TRANSPESTADO WHERE CODIGO = :C"));
        q.bind(QStringLiteral("C"), nuevo.toInt());
        q.execute();
        if (q.next()) calidad = int(q.field(0).asInt());
        t.commit();
    }
    if (calidad != 1) return true;
    if (g.isNull(QStringLiteral("CODTRANSPORTISTA")) || g.asInt(QStringLiteral("CODTRANSPORTISTA")) == 0) return true;
    const bool admin = sesion_->Puede(QStringLiteral("CalidadAdmin"));
    // An existing rating is enough for ordinary users. A user with CalidadAdmin gets the dialog
    // even so, and may leave it without a rating.
    if (!g.isNull(QStringLiteral("CALIDADTRANSPORTISTA")) && !admin) return true;
    TFrmViajeCalidad d(g, this);
    if (ejecuta) ejecuta(d);
    else d.exec();
    return !g.isNull(QStringLiteral("CALIDADTRANSPORTISTA")) || admin;
}

// The window deletes itself on closing, so one built later reads the user's options afresh.
TfrmViajesPrincipal* AbreListaViajes(TContextoSesion& sesion)
{
    return widgets::openOnce<TfrmViajesPrincipal>(kLista, [&] {
        auto* w = new TfrmViajesPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

namespace {

// Copies the list's identities into the form that the printing and copying code takes. Carrier and
// driver are set only when above 0; for a trip with carrier 0 the field keeps its default, so
// "none" is not passed on as code 0.
TViajesId Identidades(const QList<TIdViajeLista>& viajes)
{
    TViajesId ids;
    for (const TIdViajeLista& v : viajes) {
        TIdViaje id;
        id.Empresa = v.Empresa;
        id.Ano = v.Ano;
        id.Numero = v.Numero;
        id.Cliente = v.Cliente;
        id.Valenciaport = v.Valenciaport;
        if (v.Transportista > 0) id.Transportista = v.Transportista;
        if (v.Conductor > 0) id.Conductor = v.Conductor;
        ids << id;
    }
    return ids;
}

TVelOutputPrinter Destino(TDestinoImpresionViajes d)
{
    switch (d) {
    case TDestinoImpresionViajes::Vista: return outPrinterPreview;
    case TDestinoImpresionViajes::Impresora: return outDirectPrinter;
    case TDestinoImpresionViajes::Email: return outEmail;
    case TDestinoImpresionViajes::PDF: return outPDF;
    }
    return outPrinterPreview;
}

// The copy, transport-order and listing work of the trip list.
void InstalaAccionesListaViajes()
{
    // Fills the copy, print, Valenciaport and listing hooks; the invoicing and groupage ones are
    // left as they are. Each hook receives a plain QWidget and does nothing unless it is this list
    // window.
    TAccionesListaViajes& a = AccionesListaViajes();
    a.Copiar = [](QWidget* ventana, const QList<TIdViajeLista>& viajes) {
        if (auto* lista = qobject_cast<TfrmViajesPrincipal*>(ventana)) CopiarViajes(lista, lista->Sesion(), Identidades(viajes));
    };
    a.Imprimir = [](QWidget* ventana, const QList<TIdViajeLista>& viajes, const QList<int>& modelos, bool valenciaport,
                    TDestinoImpresionViajes destino) {
        auto* lista = qobject_cast<TfrmViajesPrincipal*>(ventana);
        if (!lista) return;
        QList<int> elegidos;
        for (int m : modelos) {
            // Models above 0 are used as given, and each other one opens the picker: {5, 0} prints
            // 5 and the model picked. Cancelling the picker gives up the whole print, including
            // the models already gathered.
            if (m > 0) {
                elegidos << m;
                continue;
            }
            // "Otros formatos": a model of the trip kinds chosen by the user; nothing when none.
            TfrmImpresionOpciones picker(lista->Sesion().Conexion(), lista->Sesion().EmpresaCodigo(), lista);
            picker.Lanza({12, 13, 14});
            if (picker.result() != QDialog::Accepted || picker.CodigoModelo <= 0) return;
            elegidos << picker.CodigoModelo;
        }
        ImprimirOrdenesTransporte(lista, lista->Sesion(), Identidades(viajes), Destino(destino), elegidos, valenciaport);
    };
    a.ImprimirValenciaport = [](QWidget* ventana, const TIdViajeLista& viaje, int documento) {
        auto* lista = qobject_cast<TfrmViajesPrincipal*>(ventana);
        if (!lista) return;
        // The number comes from a menu position and is cast to the enumeration further down, so it
        // is checked against the first and last document before that.
        if (documento < vpdIT || documento > vpdOA) {
            MensajeError(QStringLiteral("Error interno: Opción de impresión no válida."), true);
            return;
        }
        ImprimirDocumentoValenciaport(lista, lista->Sesion(), Identidades({viaje}).first(), TVpDocumentoImpreso(documento));
    };
    a.Listados = [](QWidget* ventana) {
        if (auto* lista = qobject_cast<TfrmViajesPrincipal*>(ventana)) ListadoViajes(lista, lista->Sesion());
    };
}

} // namespace

// Has to run before a trip list is built: the constructor looks at the hooks to enable its
// actions, and those still empty leave their buttons disabled.
void InstalaVentanasListaViajes()
{
    InstalaAccionesListaViajes();
    widgets::registerOpener(kLista, []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreListaViajes(dm->Contexto()) : nullptr;
    });
    // The options dialog is modal and gone once exec() returns, so there is no window to hand back
    // and the opener returns null. The session passed to it is what makes the recalculation
    // available.
    widgets::registerOpener(QStringLiteral("FrmViajesConfiguracion"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        if (!dm) return nullptr;
        TfrmViajesConfiguracion d(&dm->Contexto());
        d.exec();
        return nullptr;
    });
}

// The single table of hooks, created at the first call and shared by whoever fills it and by the
// windows that use it.
TAccionesListaViajes& AccionesListaViajes()
{
    static TAccionesListaViajes acciones;
    return acciones;
}

} // namespace trips
