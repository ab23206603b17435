// The groupage edit window and the search of free legs.
#include "trips/ui/Grupaje.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDateTimeEdit>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Transaction.h"
#include "masterdata/Transportistas.h"
#include "masterdata/ui/VentanasTransportistas.h"
#include "output/ImpresionModelo.h"
#include "output/ui/FrameDocumentos.h"
#include "core/RutasDocumentos.h"
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/VelEditComboButton.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace trips {

namespace {

// Database error codes that handleSaveError tells apart. The first discards the edit and closes
// the window; the other two leave it open with what the user typed.
constexpr int kUpdateConflict = 335544336;
constexpr int kLockConflict = 335544345;
constexpr int kValidation = 335544347;
// The groupage sheet, not the received-invoice listings of kind 4.
constexpr int kTipoInformeGrupaje = 33;
// Company, trip year, trip number and line together identify a leg. idDeFila reads the last three
// back from a row.
const QStringList kClaveCargas{QStringLiteral("EMPRESA"), QStringLiteral("VIAJEANO"), QStringLiteral("VIAJECODIGO"),
                               QStringLiteral("NUMEROLINEA")};

// The columns a legs grid shows, with their titles, in this order; the others are hidden.
const QList<QPair<const char*, const char*>> kColumnasCargas = {
    {"VIAJECODIGOCOMPLETO", "Viaje"}, {"STRACCIONTRANSPORTE", "Acción"}, {"CLIENTENOMBRE", "Cliente"},
    {"ORDERCLIENTE", "Ref. cliente"}, {"FECHAESTIMADA", "Fecha estimada"}, {"ORIGENCIUDADNOMBRE", "Origen"},
    {"DESTINOCIUDADNOMBRE", "Destino"}, {"MERCANCIADESCRIPCION", "Mercancía"}, {"BULTOSNUM", "Bultos"},
    {"MERCANCIAPESO", "Peso"}, {"MERCANCIAMETROS", "Metros"}};

// Sets up a grid for a set of legs, used both for the search results and for the legs of a
// groupage. Titles and text formatters are put on the record set before the grid receives it;
// after that, columns are hidden and ordered through the grid itself.
void preparaRejillaCargas(widgets::GridView* g, db::RecordSet& r)
{
    for (const auto& [campo, titulo] : kColumnasCargas) r.setLabel(QString::fromLatin1(campo), QString::fromUtf8(titulo));
    // A null date is shown as blank.
    r.onGetText(QStringLiteral("FECHAESTIMADA"), [](const db::RecordSet&, const QVariant& v) {
        return !v.isValid() || v.isNull() ? QString() : v.toDateTime().toString(QStringLiteral("dd/MM/yyyy HH:mm"));
    });
    // Weight and metres are shown with two decimals whatever the company's DecMostrar says, and a
    // null stays blank, so it can be told from a zero.
    for (const char* campo : {"MERCANCIAPESO", "MERCANCIAMETROS"})
        r.onGetText(QString::fromLatin1(campo), [](const db::RecordSet&, const QVariant& v) {
            return !v.isValid() || v.isNull() ? QString() : QString::fromStdString(v.value<Currency>().toDisplayString(2, true));
        });
    g->setKeyFields(kClaveCargas);
    g->setRecords(&r);
    QStringList visibles;
    for (const auto& c : kColumnasCargas) visibles << QString::fromLatin1(c.first);
    // Unlisted columns are hidden, not dropped from the records, so key fields such as NUMEROLINEA
    // can still be read by idDeFila. Names are compared without regard to case, and a field the
    // grid has no column for is skipped.
    for (const QString& campo : r.fieldNames())
        if (const int c = g->columnOf(campo); c >= 0) g->setColumnHidden(c, !visibles.contains(campo, Qt::CaseInsensitive));
    // moveSection works on visual positions, hence the visualIndex of the logical column. Going
    // from left to right keeps the places already settled: once VIAJECODIGOCOMPLETO is at 0,
    // STRACCIONTRANSPORTE comes from its right to 1 and does not disturb it.
    for (int i = 0; i < visibles.size(); ++i)
        if (const int c = g->columnOf(visibles[i]); c >= 0) g->horizontalHeader()->moveSection(g->horizontalHeader()->visualIndex(c), i);
}

void llenaCombo(QComboBox* c, const db::RecordSet& filas, const QString& valor, const QString& texto)
{
    // Signals are held back while the list is rebuilt, so clearing it does not pass for a choice
    // by the user. The combo ends on its blank entry, so a caller that had a value showing has to
    // load the fields again afterwards.
    const QSignalBlocker bloqueo(c);
    c->clear();
    c->addItem(QString(), QVariant());
    // A set that is not open leaves just the blank entry, whose null data stands for no choice.
    if (!filas.isOpen()) return;
    const int v = filas.fieldIndex(valor), t = filas.fieldIndex(texto);
    for (int r = 0; r < filas.rowCount(); ++r) c->addItem(filas.valueAt(r, t).toString().trimmed(), filas.valueAt(r, v));
}

QString importe(const db::RecordSet& r, const char* campo, int decimales)
{
    // A closed or empty set, or a null amount, gives an empty text; an amount of zero is still
    // written as a number.
    const QString f = QString::fromLatin1(campo);
    if (!r.isOpen() || r.isEmpty() || r.isNull(f)) return {};
    return QString::fromStdString(r.asCurrency(f).toDisplayString(decimales, true));
}

TIdTrayecto idDeFila(const db::RecordSet& r, int fila)
{
    // The row is a record row, not a position on screen, and must lie within the set; callers take
    // it from selectedRecordRows or check it against rowCount. The values follow the order year,
    // number, line of TIdTrayecto.
    return {r.valueAt(fila, r.fieldIndex(QStringLiteral("VIAJEANO"))).toInt(),
            r.valueAt(fila, r.fieldIndex(QStringLiteral("VIAJECODIGO"))).toInt(),
            r.valueAt(fila, r.fieldIndex(QStringLiteral("NUMEROLINEA"))).toInt()};
}

} // namespace

// ---- the search of free legs ----

TfrmTrayectosBusqueda::TfrmTrayectosBusqueda(TContextoSesion& sesion, TDMGrupajes& modulo, QWidget* parent)
    : QDialog(parent), buscarPor(new QComboBox(this)), anos(new QComboBox(this)), texto(new QLineEdit(this)),
      cliente(new widgets::TVelEditComboButton(this)), desde(new widgets::DateBox(this)), hasta(new widgets::DateBox(this)),
      buscar(new QPushButton(QStringLiteral("Buscar"), this)), rejilla(new widgets::GridView(this)), sesion_(&sesion),
      modulo_(&modulo)
{
    // The controls are filled first and connected last, so setting their initial values triggers
    // no reaction.
    setObjectName(QStringLiteral("frmTrayectosBusqueda"));
    setWindowTitle(QStringLiteral("Búsqueda de trayectos"));
    buscarPor->addItems({QStringLiteral("Código"), QStringLiteral("Cliente"), QStringLiteral("Fecha estimada"), QStringLiteral("Referencia")});
    for (int a : modulo.AnosViajes()) anos->addItem(QString::number(a), a);
    anos->addItem(QStringLiteral("Todos"));
    const int actual = anos->findText(QString::number(reloj::hoy().year()));
    anos->setCurrentIndex(actual >= 0 ? actual : anos->count() - 1);
    desde->setCalendarPopup(true);
    hasta->setCalendarPopup(true);
    desde->setDate(reloj::hoy().addDays(-7));
    hasta->setDate(reloj::hoy());
    clientes_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM CLIENTES WHERE EMPRESA = :EMPRESA ORDER BY NOMBRE, CODIGO"));
    // The clients are read from the company named in EmpresaClientesEmpresa, which is a separate
    // setting from the session's own company code.
    clientes_.setParam(QStringLiteral("EMPRESA"), sesion.Empresa().EmpresaClientesEmpresa);
    clientes_.setFetchBatch(0);
    // The set has to be open before SetLookup, because the control takes its columns from it.
    clientes_.open(sesion.Conexion());
    cliente->SetLookup(&clientes_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    cliente->SetIncrementalSearch(true);
    buscar->setDefault(true);

    auto* criterios = new QHBoxLayout;
    criterios->addWidget(new QLabel(QStringLiteral("Buscar por:"), this));
    criterios->addWidget(buscarPor);
    criterios->addWidget(new QLabel(QStringLiteral("Búsqueda:"), this));
    criterios->addWidget(texto, 1);
    criterios->addWidget(cliente, 1);
    criterios->addWidget(desde);
    criterios->addWidget(hasta);
    criterios->addWidget(new QLabel(QStringLiteral("Año:"), this));
    criterios->addWidget(anos);
    criterios->addWidget(buscar);
    auto* aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    auto* botones = new QHBoxLayout;
    botones->addStretch(1);
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    auto* l = new QVBoxLayout(this);
    l->addLayout(criterios);
    rejilla->setObjectName(QStringLiteral("cxGrid"));
    // Several legs can be picked in one go; Acepta returns every selected row.
    rejilla->setSelectionMode(QAbstractItemView::ExtendedSelection);
    l->addWidget(rejilla, 1);
    l->addLayout(botones);
    resize(900, 480);

    connect(buscarPor, &QComboBox::currentIndexChanged, this, &TfrmTrayectosBusqueda::cambiaCriterio);
    connect(buscar, &QPushButton::clicked, this, &TfrmTrayectosBusqueda::Buscar);
    connect(texto, &QLineEdit::returnPressed, this, &TfrmTrayectosBusqueda::Buscar);
    connect(aceptar, &QPushButton::clicked, this, &TfrmTrayectosBusqueda::Acepta);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(rejilla, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) {
        if (!i.isValid()) return;
        // The grid allows extended selection, so a double click first reduces it to the clicked
        // row; otherwise Acepta would also take rows selected earlier.
        rejilla->clearSelection();
        rejilla->selectRow(i.row());
        Acepta();
    });
    // The first criterion was already current before the signal was connected, so its controls
    // have to be set up by hand.
    cambiaCriterio();
}

TfrmTrayectosBusqueda::~TfrmTrayectosBusqueda() = default;

void TfrmTrayectosBusqueda::cambiaCriterio()
{
    // The index follows the order of the items added in the constructor: 0 code, 1 client, 2
    // estimated date, 3 reference. Buscar uses the same numbers, so a new criterion must be added
    // in all three places. Code and reference share one text box.
    const int c = buscarPor->currentIndex();
    texto->clear();
    texto->setVisible(c == 0 || c == 3);
    cliente->setVisible(c == 1);
    desde->setVisible(c == 2);
    hasta->setVisible(c == 2);
    // Nine digits at most keep the code within an int: 999999999 is below 2147483647, so toInt in
    // Buscar cannot overflow. The box was emptied above, so no reference text is left under the
    // numeric validator.
    if (c == 0) texto->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), texto));
    else texto->setValidator(nullptr);
    // Results found under the previous criterion are closed, and Acepta does nothing while the set
    // is closed, so legs from an old search cannot be accepted.
    modulo_->Encontrados().close();
}

void TfrmTrayectosBusqueda::Buscar()
{
    // Only the field of the chosen criterion is filled in. An empty code or client leaves the
    // filter at its default, with just the year, if one is chosen, to narrow the search.
    TFiltroTrayectos f;
    if (anos->currentData().isValid()) f.viajeAno = anos->currentData().toInt();
    switch (buscarPor->currentIndex()) {
    case 0:
        if (!texto->text().trimmed().isEmpty()) f.viajeCodigo = texto->text().trimmed().toInt();
        break;
    case 1:
        if (!cliente->Value().trimmed().isEmpty()) f.cliente = cliente->Value().trimmed().toInt();
        break;
    case 2:
        f.desde = desde->date();
        f.hasta = hasta->date();
        break;
    case 3:
        f.referencia = texto->text();
        break;
    }
    try {
        // The grid is set up again after each search, because the criterion change closes the set
        // and the search opens it anew.
        preparaRejillaCargas(rejilla, modulo_->BuscaTrayectos(f));
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    }
}

void TfrmTrayectosBusqueda::BuscaCodigo(int codigo)
{
    // Finds a leg from a trip number alone, without showing the window. No year is given, so trips
    // of any year may match, and only the first free leg is kept. When there is none, Trayectos is
    // left as it was, which is empty on a newly built window.
    const std::vector<TIdTrayecto> v = modulo_->TrayectosLibres(std::nullopt, codigo);
    if (!v.empty()) Trayectos = {v.front()};
}

void TfrmTrayectosBusqueda::Acepta()
{
    db::RecordSet& r = modulo_->Encontrados();
    if (!r.isOpen()) return;
    // The identifiers are copied out of the rows, so the caller can use them whatever happens to
    // the result set later. With nothing selected the window stays open.
    Trayectos.clear();
    for (int fila : rejilla->selectedRecordRows()) Trayectos.push_back(idDeFila(r, fila));
    if (Trayectos.empty()) return;
    accept();
}

// ---- the groupage window ----

std::function<void(QWidget*, int, int, std::function<void()>)>& TfrmGrupaje::AbreViajeHook()
{
    // One hook shared by every groupage window, returned by reference so that the application can
    // assign it. It starts empty, and ModificarTrayecto does nothing until it is set.
    static std::function<void(QWidget*, int, int, std::function<void()>)> hook;
    return hook;
}

TfrmGrupaje::TfrmGrupaje(TContextoSesion& sesion, QWidget* parent)
    : widgets::EditWindow(parent), sesion_(&sesion), dm_(std::make_unique<TDMGrupajes>(sesion)),
      capas_(std::make_unique<widgets::StoredGridLayouts>())
{
    // Builds the controls and binds them to the fields of the module's record, which is not loaded
    // yet. Nuevo or Modifica loads it afterwards and then calls prepara, which fills the lists and
    // shows the values.
    setObjectName(QStringLiteral("frmGrupaje"));
    setWindowTitle(QStringLiteral("Grupaje"));
    const TAjustesEmpresa& e = sesion.Empresa();
    const int dec = e.DecMostrar;
    db::RecordSet& r = dm_->Ficha();
    setRecords(&r);

    // ---- header
    ano = new QComboBox(this);
    ano->setObjectName(QStringLiteral("cbAno"));
    for (int a = 2000; a <= 2050; ++a) ano->addItem(QString::number(a), a);
    // The year starts locked; eventFilter unlocks it on a double click.
    ano->setEnabled(false);
    codigo = new QLabel(this);
    codigo->setObjectName(QStringLiteral("lblCodigo"));
    codigoEdit = new QLineEdit(this);
    codigoEdit->setObjectName(QStringLiteral("edCodigo"));
    // One to nine digits always fit an int. The box starts hidden behind the label, and its being
    // visible later tells OnCambiaClave that the user is typing the number.
    codigoEdit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{1,9}")), codigoEdit));
    codigoEdit->hide();
    documentacion = new QCheckBox(QStringLiteral("Documentación devuelta"), this);
    auto* etiquetaAno = new QLabel(QStringLiteral("Año:"), this);
    etiquetaAno->setObjectName(QStringLiteral("lblAno"));
    auto* cabecera = new QHBoxLayout;
    cabecera->addWidget(etiquetaAno);
    cabecera->addWidget(ano);
    cabecera->addWidget(new QLabel(QStringLiteral("Código:"), this));
    cabecera->addWidget(codigo);
    cabecera->addWidget(codigoEdit);
    cabecera->addStretch(1);
    cabecera->addWidget(documentacion);
    // These four receive the double clicks that unlock the year and swap the number between label
    // and box.
    for (QWidget* w : {static_cast<QWidget*>(etiquetaAno), static_cast<QWidget*>(ano), static_cast<QWidget*>(codigo),
                       static_cast<QWidget*>(codigoEdit)})
        w->installEventFilter(this);
    fields().bind(ano, QStringLiteral("ANO"));
    fields().bind(codigoEdit, QStringLiteral("CODIGO"));
    fields().bind(documentacion, QStringLiteral("DOCUMENTACIONDEVUELTA"));

    // ---- "Datos generales"
    paginas = new QTabWidget(this);
    auto* generales = new QWidget(paginas);
    auto* lg = new QVBoxLayout(generales);
    auto* arriba = new QHBoxLayout;
    auto* identificacion = new QGroupBox(QStringLiteral("Identificación"), generales);
    auto* fi = new QFormLayout(identificacion);
    delegacion = new QComboBox(identificacion);
    delegacion->setObjectName(QStringLiteral("cbDelegacion"));
    // Sorted by name and then by code, so branches with equal names keep a stable order.
    delegaciones_.setSelectSql(QStringLiteral("SELECT CODIGO, DELEGACIONESNOMBRE FROM DELEGACIONES WHERE EMPRESA = :EMPRESA ORDER BY 2, 1"));
    delegaciones_.setParam(QStringLiteral("EMPRESA"), sesion.EmpresaCodigo());
    delegaciones_.setFetchBatch(0);
    delegaciones_.open(sesion.Conexion());
    llenaCombo(delegacion, delegaciones_, QStringLiteral("CODIGO"), QStringLiteral("DELEGACIONESNOMBRE"));
    referencia = new QLineEdit(identificacion);
    referencia->setObjectName(QStringLiteral("edReferencia"));
    referencia->setMaxLength(100);
    fecha = new QDateTimeEdit(identificacion);
    fecha->setObjectName(QStringLiteral("edFecha"));
    fecha->setCalendarPopup(true);
    fecha->setDisplayFormat(QStringLiteral("dd/MM/yyyy HH:mm"));
    fi->addRow(QStringLiteral("Delegación:"), delegacion);
    fi->addRow(QStringLiteral("Referencia:"), referencia);
    fi->addRow(QStringLiteral("Fecha:"), fecha);
    fields().bind(delegacion, QStringLiteral("DELEGACION"));
    fields().bind(referencia, QStringLiteral("REFERENCIA"));
    fields().bind(fecha, QStringLiteral("FECHA"));

    auto* transporte = new QGroupBox(QStringLiteral("Transporte"), generales);
    auto* ft = new QFormLayout(transporte);
    transportista = new widgets::TVelEditComboButton(transporte);
    transportista->setObjectName(QStringLiteral("VelEditCBBTransportista"));
    // Open before it is given to the control, which takes its columns from it.
    dm_->RefrescarTransportista();
    transportista->SetLookup(&dm_->Transportistas(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    transportista->SetIncrementalSearch(true);
    widgets::bindLookup(fields(), &r, transportista, QStringLiteral("CODTRANSPORTISTA"));
    importeTransportista = new QLineEdit(transporte);
    importeTransportista->setObjectName(QStringLiteral("edImporteTransportista"));
    importeTransportista->setAlignment(Qt::AlignRight);
    fields().bindMoney(importeTransportista, QStringLiteral("COMISIONTRANSPORTISTA"), dec);
    auto* filaT = new QHBoxLayout;
    filaT->addWidget(transportista, 1);
    filaT->addWidget(new QLabel(QStringLiteral("Importe:"), transporte));
    filaT->addWidget(importeTransportista);
    ft->addRow(QStringLiteral("Transportista:"), filaT);
    conductor = new QComboBox(transporte);
    conductor->setObjectName(QStringLiteral("cbConductor"));
    importeConductor = new QLineEdit(transporte);
    importeConductor->setObjectName(QStringLiteral("edImporteConductor"));
    importeConductor->setAlignment(Qt::AlignRight);
    // The driver, vehicle and trailer combos have no entries at this point. llenaListas fills them
    // in prepara and again each time the carrier changes.
    fields().bind(conductor, QStringLiteral("CODCONDUCTOR"));
    fields().bindMoney(importeConductor, QStringLiteral("COMISIONCONDUCTOR"), dec);
    auto* filaC = new QHBoxLayout;
    filaC->addWidget(conductor, 1);
    filaC->addWidget(new QLabel(QStringLiteral("Importe:"), transporte));
    filaC->addWidget(importeConductor);
    ft->addRow(QStringLiteral("Conductor:"), filaC);
    vehiculo = new QComboBox(transporte);
    vehiculo->setObjectName(QStringLiteral("cbVehiculo"));
    vehiculoTexto = new QLineEdit(transporte);
    vehiculoTexto->setObjectName(QStringLiteral("edVehiculo"));
    vehiculoTexto->setMaxLength(15);
    remolque = new QComboBox(transporte);
    remolque->setObjectName(QStringLiteral("cbRemolque"));
    remolqueTexto = new QLineEdit(transporte);
    remolqueTexto->setObjectName(QStringLiteral("edRemolque"));
    remolqueTexto->setMaxLength(15);
    auto* filaV = new QHBoxLayout;
    filaV->addWidget(vehiculo, 1);
    filaV->addWidget(vehiculoTexto, 1);
    ft->addRow(QStringLiteral("Vehículo:"), filaV);
    auto* filaR = new QHBoxLayout;
    filaR->addWidget(remolque, 1);
    filaR->addWidget(remolqueTexto, 1);
    ft->addRow(QStringLiteral("Remolque:"), filaR);
    // Both controls exist in either mode, but only the visible one is bound. A company that types
    // its plates edits VEHICULOMATRICULA, the others choose a VEHICULOCODIGO, and the hidden
    // control never writes to the record.
    if (e.EmpresaViajeMatriculaTexto) {
        vehiculo->hide();
        fields().bind(vehiculoTexto, QStringLiteral("VEHICULOMATRICULA"));
    } else {
        vehiculoTexto->hide();
        fields().bind(vehiculo, QStringLiteral("VEHICULOCODIGO"));
    }
    // The trailer has its own setting, so a typed trailer plate can go together with a vehicle
    // picked from the list, or the other way round.
    if (e.EmpresaViajeRemolqueTexto) {
        remolque->hide();
        fields().bind(remolqueTexto, QStringLiteral("REMOLQUEMATRICULA"));
    } else {
        remolqueTexto->hide();
        fields().bind(remolque, QStringLiteral("REMOLQUECODIGO"));
    }
    arriba->addWidget(identificacion);
    arriba->addWidget(transporte, 1);
    lg->addLayout(arriba);

    auto* agrupadas = new QGroupBox(QStringLiteral("Cargas agrupadas"), generales);
    auto* la = new QVBoxLayout(agrupadas);
    auto* filaCargas = new QHBoxLayout;
    incluir = new QLineEdit(agrupadas);
    incluir->setObjectName(QStringLiteral("edIncluir"));
    // Blank is allowed here, since IncluirTransporte takes an empty box as nothing to include. The
    // limit of nine digits keeps toInt in range.
    incluir->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("\\d{0,9}")), incluir));
    incluirBoton = new QPushButton(QStringLiteral("+"), agrupadas);
    incluirBoton->setObjectName(QStringLiteral("btnIncluir"));
    anadir = new QPushButton(QStringLiteral("Añadir"), agrupadas);
    modificarCarga = new QPushButton(QStringLiteral("Modificar"), agrupadas);
    eliminarCarga = new QPushButton(QStringLiteral("Eliminar"), agrupadas);
    imprimirBoton = new QPushButton(QStringLiteral("Imprimir"), agrupadas);
    filaCargas->addWidget(new QLabel(QStringLiteral("Incluir transporte:"), agrupadas));
    filaCargas->addWidget(incluir);
    filaCargas->addWidget(incluirBoton);
    filaCargas->addStretch(1);
    for (QPushButton* b : {anadir, modificarCarga, eliminarCarga, imprimirBoton}) filaCargas->addWidget(b);
    la->addLayout(filaCargas);
    cargas = new widgets::GridView(agrupadas);
    cargas->setObjectName(QStringLiteral("cxvwCargas"));
    // The mover hands over the destination row first and the dragged row second, the same order as
    // MueveCarga; swapping them would move the wrong leg.
    cargas->setRowMover([this](int destino, int arrastrada) { MueveTrayecto(destino, arrastrada); });
    la->addWidget(cargas, 1);
    lg->addWidget(agrupadas, 1);
    paginas->addTab(generales, QStringLiteral("Datos generales"));

    // ---- "Observaciones"
    auto* obs = new QWidget(paginas);
    auto* lo = new QVBoxLayout(obs);
    observacionesGenerales = new QPlainTextEdit(obs);
    observacionesGenerales->setObjectName(QStringLiteral("mmObservacionesGenerales"));
    observacionesTransportista = new QPlainTextEdit(obs);
    observacionesTransportista->setObjectName(QStringLiteral("mmObservacionesTransportista"));
    lo->addWidget(new QLabel(QStringLiteral("Observaciones generales:"), obs));
    lo->addWidget(observacionesGenerales);
    lo->addWidget(new QLabel(QStringLiteral("Observaciones para el transportista:"), obs));
    lo->addWidget(observacionesTransportista);
    fields().bind(observacionesGenerales, QStringLiteral("OBSERVACIONESGENERALES"));
    fields().bind(observacionesTransportista, QStringLiteral("OBSERVACIONESTRANSPORTISTA"));
    // This must remain the second tab, because muestraMarca changes the title of tab 1.
    paginas->addTab(obs, QStringLiteral("Observaciones"));
    // The frame is not tied to a groupage yet; preparaDocumentos gives it the key and the
    // transaction.
    documentos = new TframeDocumentos(sesion, paginas);
    paginas->addTab(documentos, QStringLiteral("Documentos"));

    // ---- totals
    auto* totales = new QWidget(this);
    totales->setObjectName(QStringLiteral("pnlTotales"));
    auto* lt = new QHBoxLayout(totales);
    margen = new QLabel(totales);
    margen->setObjectName(QStringLiteral("lblMargen"));
    totalClientes = new QLabel(totales);
    totalClientes->setObjectName(QStringLiteral("lblTotalClientes"));
    facturaRecibida = new QLabel(totales);
    facturaRecibida->setObjectName(QStringLiteral("lblFacturaRecibida"));
    marcaObservaciones = new QLabel(this);
    lt->addWidget(new QLabel(QStringLiteral("Margen:"), totales));
    lt->addWidget(margen);
    lt->addSpacing(20);
    lt->addWidget(new QLabel(QStringLiteral("Total clientes:"), totales));
    lt->addWidget(totalClientes);
    lt->addSpacing(20);
    lt->addWidget(new QLabel(QStringLiteral("Factura recibida:"), totales));
    lt->addWidget(facturaRecibida);
    lt->addStretch(1);
    // Without this permission the whole panel is hidden. muestraTotales goes on filling its
    // labels, so nothing else has to check the permission.
    totales->setVisible(sesion.Puede(QStringLiteral("GrupajesInfoEconomica")));

    body()->insertLayout(0, cabecera);
    body()->insertWidget(1, paginas, 1);
    body()->insertWidget(2, totales);
    resize(1100, 720);

    // ---- reactions
    connect(transportista, &widgets::TVelEditComboButton::ButtonClick, this, [this] {
        // The search window works on a module of its own that lives for this click. The chosen
        // code is written to the record and not to the control, so the fieldChanged handler below
        // also refills the lists that depend on the carrier.
        masterdata::TDMTransportistas modulo(*sesion_);
        masterdata::TfrmTransportistasBusqueda d(modulo, this);
        if (d.exec() != QDialog::Accepted || d.Codigo <= 0) return;
        dm_->Ficha().setValue(QStringLiteral("CODTRANSPORTISTA"), d.Codigo);
        fields().load();
    });
    // Keeps the window in step with changes to the record, whether they come from a control or
    // from the module. The field's name is put in capitals before it is compared.
    connect(&r, &db::RecordSet::fieldChanged, this, [this, &r](int, int campo) {
        const QString f = r.fieldDef(campo).name.toUpper();
        if (f == QStringLiteral("CODTRANSPORTISTA")) {
            // The order matters: filling the lists puts the combos on their blank entry, and
            // loading the fields then selects the record's values again.
            llenaListas();
            fields().load();
        }
        // The number is shown in a plain label that is not bound to the record, so it has to be
        // refreshed by hand.
        if (f == QStringLiteral("CODIGO") || f == QStringLiteral("ANO")) codigo->setText(r.asString(QStringLiteral("CODIGO")));
        muestraTotales();
    });
    // The module reports the notes it changes through this callback, and the two connections below
    // cover what is typed in the boxes.
    dm_->OnCambiaObservaciones = [this](const QString&) { muestraMarca(); };
    connect(observacionesGenerales, &QPlainTextEdit::textChanged, this, &TfrmGrupaje::muestraMarca);
    connect(observacionesTransportista, &QPlainTextEdit::textChanged, this, &TfrmGrupaje::muestraMarca);
    connect(incluirBoton, &QPushButton::clicked, this, &TfrmGrupaje::IncluirTransporte);
    connect(incluir, &QLineEdit::returnPressed, this, &TfrmGrupaje::IncluirTransporte);
    connect(anadir, &QPushButton::clicked, this, &TfrmGrupaje::AnadirTrayectos);
    connect(modificarCarga, &QPushButton::clicked, this, &TfrmGrupaje::ModificarTrayecto);
    connect(eliminarCarga, &QPushButton::clicked, this, &TfrmGrupaje::EliminarTrayecto);
    connect(imprimirBoton, &QPushButton::clicked, this, &TfrmGrupaje::Imprimir);
    connect(cargas, &QAbstractItemView::doubleClicked, this, [this] { ModificarTrayecto(); });
}

TfrmGrupaje::~TfrmGrupaje()
{
    // The layouts are saved while the grid still exists, since child widgets are destroyed after
    // this body.
    capas_->save();
    // The callbacks capture this window and the module outlives this body, so they are removed
    // before anything in its teardown could call them.
    dm_->OnCambiaClave = nullptr;
    dm_->OnCambiaObservaciones = nullptr;
}

void TfrmGrupaje::llenaListas()
{
    // The names and plates are what the user sees; the CODIGO values go in as item data. Any set
    // that is not open leaves its combo with just the blank entry.
    llenaCombo(conductor, dm_->Conductores(), QStringLiteral("CODIGO"), QStringLiteral("NOMCOMPLETO"));
    llenaCombo(vehiculo, dm_->Vehiculos(), QStringLiteral("CODIGO"), QStringLiteral("MATRICULA"));
    llenaCombo(remolque, dm_->Remolques(), QStringLiteral("CODIGO"), QStringLiteral("MATRICULA"));
}

void TfrmGrupaje::muestraTotales()
{
    // Copies the record's calculated figures into plain labels. It is called after each change of
    // field, and by FinTrayectos once the legs have changed.
    const db::RecordSet& r = dm_->Ficha();
    const int dec = sesion_->Empresa().DecMostrar;
    margen->setText(importe(r, "MARGEN", dec));
    totalClientes->setText(importe(r, "TOTALCLIENTES", dec));
    facturaRecibida->setText(r.isOpen() && !r.isEmpty() ? r.asString(QStringLiteral("FACTURARECIBIDA")) : QString());
}

void TfrmGrupaje::muestraMarca()
{
    // Text made up only of spaces or line breaks counts as no notes, so the pencil appears on the
    // tab only when there is something to read.
    const bool hay = !observacionesGenerales->toPlainText().trimmed().isEmpty()
                     || !observacionesTransportista->toPlainText().trimmed().isEmpty();
    paginas->setTabText(1, hay ? QStringLiteral("Observaciones \u270E") : QStringLiteral("Observaciones"));
}

void TfrmGrupaje::prepara()
{
    // Common last step of Nuevo and Modifica, run once the module holds a groupage. The lists are
    // filled first because filling them after the values are shown would put the combos back on
    // the blank entry.
    llenaListas();
    // Done only the first time, so preparing the window again does not undo columns the user has
    // moved since.
    if (!capas_->restored()) {
        // The designed columns first, then the user's layout over them.
        preparaRejillaCargas(cargas, dm_->Cargas());
        cargas->takeDefaultLayout();
        capas_->restore({cargas}, sesion_);
    }
    start();
    codigo->setText(dm_->Ficha().asString(QStringLiteral("CODIGO")));
    muestraTotales();
    muestraMarca();
    // Comes after the module has its groupage, because the documents are identified by its
    // company, year and number.
    preparaDocumentos();
    // The documents follow the number; a number typed in its box is saved at once, so the
    // groupage is known by it.
    dm_->OnCambiaClave = [this](int nuevo) {
        const TGrupaje& g = dm_->Grupaje;
        documentos->CambiaCodigo(QString::number(g.empresa), QString::number(g.ano), QString::number(nuevo), QString());
        documentos->OrigenID2 = QString::number(g.ano);
        documentos->OrigenID3 = QString::number(nuevo);
        // The documents follow every change of number, but the save below is only for one the user
        // typed. guardando_ excludes a renumbering done by the save itself, and the hidden box
        // excludes changes made by the module.
        if (guardando_ || !codigoEdit->isVisible()) return;
        dm_->OnCambiaClave = nullptr;
        MensajeInformacion(QStringLiteral("El Grupaje va a ser guardado para reflejar el cambio de código."), true);
        // The click is queued so that the save starts after the field change now in progress has
        // finished, not in the middle of it.
        QMetaObject::invokeMethod(aceptar, &QPushButton::click, Qt::QueuedConnection);
    };
}

void TfrmGrupaje::preparaDocumentos()
{
    // Ties the documents tab to the groupage by table name, company, year and number. Imprimir
    // gives the printout the same table and the same three keys, so the two must be kept alike.
    const TGrupaje& g = dm_->Grupaje;
    documentos->CargaAjustes(sesion_->Empresa());
    documentos->RutaDocumentos = documentos->Ajustes.Rutas.RutaDocumentosGrupajes;
    documentos->OrigenTabla = QStringLiteral("grupajes");
    documentos->Empresa = g.empresa;
    documentos->OrigenID1 = QString::number(g.empresa);
    documentos->OrigenID2 = QString::number(g.ano);
    documentos->OrigenID3 = QString::number(g.codigo);
    documentos->OrigenID4.clear();
    // The documents are kept with the groupage: committed when it is saved, dropped when not.
    if (transDocumentos_ && transDocumentos_->isActive()) transDocumentos_->rollback();
    // The documents have a transaction of their own on the session's connection, apart from the
    // module's work; saveRecord commits it and cancelRecord rolls it back.
    transDocumentos_ = std::make_unique<db::Transaction>(sesion_->Conexion(), db::Isolation::ReadCommitted);
    // The frame only borrows the pointer while this window owns the transaction, so it must
    // receive the new one each time the old one is replaced, and before Inicializa runs.
    documentos->Transaccion = transDocumentos_.get();
    documentos->Inicializa();
}

bool TfrmGrupaje::Nuevo()
{
    try {
        // Fills a new groupage and shows it. A failure asks the window to close and the result is
        // still true, so the caller cannot tell the two apart by it. An EAbort closes without any
        // message.
        dm_->Nuevo();
        if (sesion_->Empresa().EmpresaAccionCrearRegistro == 1) {
            // Saved at once (with no legs), then edited on.
            dm_->GuardarGrupaje();
            // The groupage is reopened by the year and number it was saved under, so from here on
            // it is edited as an existing one and Insertando no longer stands in the way of
            // printing.
            dm_->Modifica(dm_->Grupaje.ano, dm_->Grupaje.codigo);
        }
        prepara();
    } catch (const EAbort&) {
        close();
    } catch (const db::Error& e) {
        // The module's edit is dropped before the message appears, so a failed creation is not
        // left pending while the user reads it.
        dm_->Cancelar();
        MensajeError(QStringLiteral("Ha ocurrido un problema creando el grupaje:\r\n") + TextoErrorBaseDatos(e), true);
        close();
    }
    return true;
}

bool TfrmGrupaje::Modifica(int a, int c)
{
    // False leaves the window unprepared, so the caller should not show it. Database errors are
    // not caught here and reach the caller.
    if (!dm_->Modifica(a, c)) return false;
    prepara();
    return true;
}

bool TfrmGrupaje::Elimina(int a, int c)
{
    // Works on the key alone and needs neither Nuevo nor Modifica first. A database error is shown
    // here and reported as false.
    try {
        dm_->Elimina(a, c);
        return true;
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e), true);
        return false;
    }
}

void TfrmGrupaje::AddTrayecto(int a, int c, int linea)
{
    try {
        // A negative line stands for the whole trip. Callers finish with FinTrayectos, since
        // adding a leg does not refresh the totals shown.
        if (linea < 0) {
            // No leg named: every free leg of the trip (legs of other groupages stay theirs).
            for (const TIdTrayecto& t : dm_->TrayectosLibres(a, c)) {
                dm_->AddTrayecto(t);
                // Marked after each leg and not after the loop: if the third of five fails, the
                // first two are already in the groupage and reject must still ask before losing
                // them.
                cargasCambiadas_ = true;
            }
            return;
        }
        dm_->AddTrayecto({a, c, linea});
        cargasCambiadas_ = true;
    } catch (const EVelmora& e) {
        // These messages are already worded for the user and are shown as they are, whereas a
        // database error gets a heading and is translated by TextoErrorBaseDatos.
        MensajeError(e.message(), true);
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error asignando el transporte al grupaje:\r\n") + TextoErrorBaseDatos(e), true);
    }
}

void TfrmGrupaje::DelTrayecto(int a, int c, int linea)
{
    try {
        // Like AddTrayecto, it only changes the leg and notes the change; the caller refreshes the
        // totals with FinTrayectos.
        dm_->DelTrayecto({a, c, linea});
        cargasCambiadas_ = true;
    } catch (const EVelmora& e) {
        MensajeError(e.message(), true);
    }
}

void TfrmGrupaje::reject()
{
    // Changes to the legs do not make the record count as modified, so they are tracked apart. The
    // question is asked here only when the legs alone have changed; with a modified record it is
    // left to the base class, so the user is not asked twice.
    if (cargasCambiadas_ && !isModified() && !MensajePregunta(unsavedQuestion, unsavedDefaultButton, true)) return;
    cargasCambiadas_ = false;
    widgets::EditWindow::reject();
}

void TfrmGrupaje::FinTrayectos()
{
    // Closes a round of leg changes. It is called once after the last one, so adding ten legs
    // brings the totals up to date a single time.
    dm_->FinTrayectos();
    muestraTotales();
}

void TfrmGrupaje::IncluirTransporte()
{
    const QString t = incluir->text().trimmed();
    if (!t.isEmpty()) {
        // The search window is built only for its lookup and is never shown. BuscaCodigo leaves at
        // most one leg, the first free one of that trip number.
        TfrmTrayectosBusqueda busqueda(*sesion_, *dm_, this);
        busqueda.BuscaCodigo(t.toInt());
        if (!busqueda.Trayectos.empty()) {
            const TIdTrayecto& x = busqueda.Trayectos.front();
            AddTrayecto(x.viajeAno, x.viajeNumero, x.numeroLinea);
            FinTrayectos();
            // The box is emptied only when a free leg was found; otherwise the number stays there
            // to be corrected. The focus returns to it either way, ready for the next one.
            incluir->clear();
        }
    }
    incluir->setFocus();
}

void TfrmGrupaje::AnadirTrayectos()
{
    TfrmTrayectosBusqueda busqueda(*sesion_, *dm_, this);
    // Cancelling leaves the legs and the totals untouched.
    if (busqueda.exec() != QDialog::Accepted) return;
    for (const TIdTrayecto& x : busqueda.Trayectos) AddTrayecto(x.viajeAno, x.viajeNumero, x.numeroLinea);
    FinTrayectos();
}

void TfrmGrupaje::EliminarTrayecto()
{
    db::RecordSet& r = dm_->Cargas();
    const QList<int> filas = cargas->selectedRecordRows();
    // The first selected row is used, or the current one when nothing is selected, so one leg is
    // removed per click. The test below covers an empty grid, where no row is in range.
    const int fila = !filas.isEmpty() ? filas.front() : r.currentRow();
    if (!r.isOpen() || fila < 0 || fila >= r.rowCount()) return;
    // The key is copied before the removal, because the row may no longer be there afterwards.
    const TIdTrayecto t = idDeFila(r, fila);
    DelTrayecto(t.viajeAno, t.viajeNumero, t.numeroLinea);
    FinTrayectos();
}

void TfrmGrupaje::ModificarTrayecto()
{
    db::RecordSet& r = dm_->Cargas();
    const QList<int> filas = cargas->selectedRecordRows();
    const int fila = !filas.isEmpty() ? filas.front() : r.currentRow();
    // The row is chosen as in EliminarTrayecto; here the missing hook is one more reason to do
    // nothing.
    if (!r.isOpen() || fila < 0 || fila >= r.rowCount() || !AbreViajeHook()) return;
    const TIdTrayecto t = idDeFila(r, fila);
    // The trip's window may call back after this one has been closed and destroyed. The QPointer
    // is null by then and the refresh is skipped; otherwise the totals are worked out again, as
    // the trip may have changed.
    AbreViajeHook()(this, t.viajeAno, t.viajeNumero, [w = QPointer<TfrmGrupaje>(this)] {
        if (w) w->FinTrayectos();
    });
}

void TfrmGrupaje::MueveTrayecto(int destino, int arrastrada)
{
    try {
        dm_->MueveCarga(destino, arrastrada);
        // Dropping a row on its own place, say 2 on 2, changes nothing and must not make reject
        // ask about unsaved changes.
        if (destino != arrastrada) cargasCambiadas_ = true;
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e), true);
    }
}

void TfrmGrupaje::Imprimir()
{
    const TGrupaje& g = dm_->Grupaje;
    // The report sets are asked for by year and number, so a groupage that has not been saved yet
    // is turned away.
    if (dm_->Insertando()) {
        MensajeAviso(QStringLiteral("Debe guardar el grupaje antes de imprimirlo."), true);
        return;
    }
    // Declared before the multiprint, which receives its address, so it outlives it.
    db::RecordSet empresa;
    empresa.setSelectSql(QStringLiteral("SELECT * FROM EMPRESAS WHERE CODIGO = :EMPRESA"));
    empresa.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    try {
        empresa.open(sesion_->Conexion());
        TVelMultiprint impresora;
        impresora.Empresa = sesion_->EmpresaCodigo();
        impresora.SetConnection(&sesion_->Conexion());
        impresora.TablaOrigen = QStringLiteral("grupajes");
        impresora.TablaPk1 = QString::number(g.empresa);
        impresora.TablaPk2 = QString::number(g.ano);
        impresora.TablaPk3 = QString::number(g.codigo);
        // The sets are passed by address and stay with the module, which lives as long as the
        // window. Only this call is given the key, so it has to come before the request for the
        // legs.
        impresora.SetDataset(QStringLiteral("Grupaje"), &dm_->GrupajeImprimir(g.ano, g.codigo));
        impresora.SetDataset(QStringLiteral("GrupajeTrayectos"), &dm_->GrupajeTrayectosImprimir());
        impresora.SetDataset(QStringLiteral("Empresa"), &empresa);
        PedidoImpresion pedido;
        pedido.codigoTipo = kTipoInformeGrupaje;
        // False means that no model of this kind could be used, which is told to the user as a
        // notice and not as an error.
        if (!ImprimeConModelo(impresora, sesion_->Conexion(), sesion_->EmpresaCodigo(), pedido))
            MensajeAviso(QStringLiteral("No existe ningún formato de grupaje definido."), true);
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    } catch (const std::exception& e) {
        MensajeError(QString::fromUtf8(e.what()), true);
    }
}

void TfrmGrupaje::saveRecord()
{
    // The save goes in a fixed order: lookup controls, pending document, module, groupage, and
    // last the documents' transaction. Each step may stop the save by throwing before the next one
    // begins.
    widgets::updateLookups(this);
    // A document that cannot be posted stops the save before the groupage has been written.
    if (!documentos->PostPendiente()) throw db::Refused();
    dm_->LeeFicha();
    try {
        // While this is set, a change of number made by the save moves the documents to the new
        // key without asking for another save.
        guardando_ = true;
        dm_->GuardarGrupaje();
        guardando_ = false;
    } catch (const db::Error& e) {
        guardando_ = false;
        // Only a duplicate key is dealt with here; any other error goes on to be sorted out in
        // handleSaveError.
        if (!e.isUniqueViolation()) throw;
        // Renumbered twice and still taken.
        dm_->Cancelar();
        throw db::Refused(QStringLiteral("En estos momentos existe algún problema que impide dar de alta grupajes.\r\n"
                                      "Vuelva a intentarlo mas tarde."));
    }
    if (transDocumentos_ && transDocumentos_->isActive()) {
        try {
            // Committed only after the groupage has been saved, so no documents are kept for one
            // that failed. If this commit fails, the groupage stays saved, the user is told and
            // OnAceptado still runs.
            transDocumentos_->commit();
        } catch (const db::Error& e) {
            MensajeError(QStringLiteral("Ha ocurrido un error guardando los documentos del grupaje:\r\n") + TextoErrorBaseDatos(e), true);
        }
    }
    // The key is read after the save, because the groupage may have been renumbered during it.
    const TGrupaje& g = dm_->Grupaje;
    if (OnAceptado) OnAceptado(g.empresa, g.ano, g.codigo);
}

bool TfrmGrupaje::handleSaveError(const db::Error& e)
{
    // Decides whether the edit survives a failed save. An update conflict means another user's
    // changes came first, so the edit is dropped and the window closes. Every path returns true,
    // since the user has already been told.
    if (e.hasCode(kUpdateConflict)) {
        dm_->Cancelar();
        MensajeAviso(QStringLiteral("Los cambios introducidos han sido descartados debido a que otro usuario ha modificado el grupaje."), true);
        closeOnFailedSave = true;
        return true;
    }
    // The edit is kept and the window stays open, so the user can try again once the other user
    // has finished.
    if (e.hasCode(kLockConflict)) {
        MensajeError(QStringLiteral("La modificación de este grupaje está bloqueada por otro usuario."), true);
        return true;
    }
    // Also kept open, so the value that was refused can be corrected.
    if (e.hasCode(kValidation)) {
        MensajeError(QStringLiteral("Error de validación:\r\n") + e.message(), true);
        return true;
    }
    // Any other error ends the edit, and the window closes with it.
    dm_->Cancelar();
    MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoErrorBaseDatos(e), true);
    closeOnFailedSave = true;
    return true;
}

// Empty because the failure paths that must drop the edit call Cancelar themselves. Cancelling
// here as well would lose the edit after a lock or validation error, where the window stays open
// for another try.
void TfrmGrupaje::rollBack() {}

void TfrmGrupaje::cancelRecord()
{
    // Drops the edit and its documents together. The transaction is checked first because a
    // successful save has already committed it.
    dm_->Cancelar();
    if (transDocumentos_ && transDocumentos_->isActive()) transDocumentos_->rollback();
}

bool TfrmGrupaje::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == ano || watched->objectName() == QStringLiteral("lblAno")) {
            // A double click on the label or on the combo switches the year between locked and
            // editable. Returning true keeps the event from going any further.
            ano->setEnabled(!ano->isEnabled());
            return true;
        }
        if (watched == codigo) {
            // Showing the box also makes OnCambiaClave treat the next change of number as typed by
            // the user and save at once.
            codigoEdit->setVisible(true);
            codigo->setVisible(false);
            codigoEdit->setFocus();
            return true;
        }
        if (watched == codigoEdit) {
            // Going back to the label ends that mode; a later change of number then only updates
            // the documents' key.
            codigoEdit->setVisible(false);
            codigo->setVisible(true);
            return true;
        }
    }
    return widgets::EditWindow::eventFilter(watched, event);
}

} // namespace trips
