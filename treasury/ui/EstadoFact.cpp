#include "treasury/ui/EstadoFact.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QSignalBlocker>
#include <QToolBar>
#include <QVBoxLayout>

#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "sales/ui/VentanaFactura.h"
#include "treasury/ui/RemRemesa.h"
#include "widgets/DateBox.h"
#include "widgets/GridStore.h"
#include "widgets/GridView.h"
#include "widgets/RecordSetModel.h"
#include "widgets/WindowRegistry.h"

namespace treasury {

namespace {

const QString kVentana = QStringLiteral("frmEstadoFact");

TAbreFacturaEstado& apertura()
{
    static TAbreFacturaEstado a;
    return a;
}

const QStringList& visibles()
{
    static const QStringList l{"TIPOFACTURASTRING", "FACTURANUMERO", "FECHA", "CONTRACODIGO", "CONTRANOMBRE",
                               "CONTRACADUCIDADCERTIFICADO", "TOTALIMPORTE", "OBSERVACIONES", "FECHAENVIO",
                               "FECHAVENCIMIENTO", "FECHACOBRO", "PAGADO", "CODIGOBANCO", "TOTALIVA"};
    return l;
}

// Never offered to the user.
const QStringList& retenidas()
{
    static const QStringList l{"EMPRESA", "TIPOFACTURA", "IMPORTE", "BANCOENTIDAD"};
    return l;
}

const QStringList kClave{"EMPRESA", "TIPOFACTURA", "ANO", "SERIE", "NUMERO", "CODIGOVENCIMIENTO"};

} // namespace

void InstalaAperturaFacturaEstado(TAbreFacturaEstado abre)
{
    apertura() = std::move(abre);
}

TFrmEstadoFact::TFrmEstadoFact(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), sesion_(&sesion), dm_(std::make_unique<TDMEstadoFact>(sesion))
{
    setObjectName(kVentana);
    setWindowTitle(QStringLiteral("Estado de facturación"));
    nuevo->setVisible(false);
    eliminar->setVisible(false);
    imprimir->setText(QStringLiteral("Rejilla"));

    emitidas = new QAction(QStringLiteral("Emitidas"), this);
    recibidas = new QAction(QStringLiteral("Recibidas"), this);
    for (QAction* a : {emitidas, recibidas}) {
        a->setCheckable(true);
        a->setChecked(true);
        toolBar()->insertAction(modificar, a);
        connect(a, &QAction::triggered, this, [this] { RefrescaEstado(); });
    }
    toolBar()->insertSeparator(modificar);
    edicion = new QAction(QStringLiteral("Edición"), this);
    edicion->setCheckable(true);
    cobro = new QAction(QStringLiteral("Cobro"), this);
    remesa = new QAction(QStringLiteral("Remesa"), this);
    for (QAction* a : {edicion, cobro, remesa}) toolBar()->insertAction(imprimir, a);
    connect(edicion, &QAction::toggled, this, [this](bool on) {
        if (!on) {
            TerminaEdicion();
            return;
        }
        grid()->clearSelection();
        grid()->setSelectionMode(QAbstractItemView::SingleSelection);
        grid()->setEditTriggers(QAbstractItemView::AllEditTriggers);
    });
    connect(cobro, &QAction::triggered, this, [this] { Cobro(); });
    connect(remesa, &QAction::triggered, this, [this] { Remesa(); });

    // Filter band.
    auto* banda = new QWidget(this);
    auto* fila = new QHBoxLayout(banda);
    fila->setContentsMargins(6, 2, 6, 2);
    anos = new QComboBox(banda);
    desde = new widgets::DateBox(banda);
    hasta = new widgets::DateBox(banda);
    for (widgets::DateBox* d : {desde, hasta}) d->setAllowEmpty(true);
    contraTipo = new QComboBox(banda);
    contraTipo->addItems({QStringLiteral("Todos"), QStringLiteral("Cliente"), QStringLiteral("Transportista"),
                          QStringLiteral("Proveedor"), QStringLiteral("Acreedor")});
    contrapartes = new QComboBox(banda);
    contrapartes->setEditable(true);
    contrapartes->setMinimumWidth(260);
    contraCodigo = new QLineEdit(banda);
    contraCodigo->setMaximumWidth(80);
    agrupaNIF = new QCheckBox(QStringLiteral("Agrupar NIF"), banda);
    soloPendientes = new QCheckBox(QStringLiteral("Sólo pdtes."), banda);
    contados = new QCheckBox(QStringLiteral("Contados"), banda);
    soloPendientes->setChecked(true);
    contados->setChecked(true);
    fila->addWidget(new QLabel(QStringLiteral("Año fact. mín."), banda));
    fila->addWidget(anos);
    fila->addWidget(new QLabel(QStringLiteral("Vto. desde"), banda));
    fila->addWidget(desde);
    fila->addWidget(new QLabel(QStringLiteral("hasta"), banda));
    fila->addWidget(hasta);
    fila->addWidget(new QLabel(QStringLiteral("Contraparte"), banda));
    fila->addWidget(contraTipo);
    fila->addWidget(contrapartes);
    fila->addWidget(contraCodigo);
    fila->addWidget(agrupaNIF);
    fila->addWidget(soloPendientes);
    fila->addWidget(contados);
    fila->addStretch();
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, banda);

    {
        const QSignalBlocker b1(anos), b2(contraTipo);
        anos->addItems(dm_->Ejercicios());
        anos->addItem(QStringLiteral("Todos"));
        const int actual = anos->findText(QString::number(QDate::currentDate().year()));
        anos->setCurrentIndex(actual >= 0 ? actual : anos->count() - 1);
        RefrescaContrapartes();
        contraTipo->setCurrentIndex(0);
        agrupaNIF->setChecked(sesion.Empresa().EmpresaFacturaCalculoRiesgoNIF);
    }
    tipoElegido();
    connect(anos, &QComboBox::currentIndexChanged, this, [this] { AplicaAno(); });
    connect(contraTipo, &QComboBox::currentIndexChanged, this, [this] { tipoElegido(); RefrescaEstado(); });
    for (QCheckBox* c : {agrupaNIF, soloPendientes, contados})
        connect(c, &QCheckBox::toggled, this, [this] { RefrescaEstado(); });
    connect(contrapartes, &QComboBox::activated, this, [this] { RefrescaEstado(); });
    connect(contraCodigo, &QLineEdit::editingFinished, this, [this] { RefrescaEstado(); });
    for (widgets::DateBox* d : {desde, hasta}) connect(d, &QDateTimeEdit::editingFinished, this, [this] { RefrescaEstado(); });

    creado_ = true;
    AplicaAno();
    setRecords(&dm_->EstadoFact(), kClave);

    widgets::GridView* g = grid();
    g->setSelectionMode(QAbstractItemView::ExtendedSelection);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->recordModel()->setPostOnEdit(false);
    sumaSeleccion();
    db::RecordSet& l = dm_->EstadoFact();
    for (int c = 0; c < l.fieldCount(); ++c) {
        const QString campo = l.fieldDef(c).name.toUpper();
        if (retenidas().contains(campo)) g->withholdColumn(campo);
        g->setColumnHidden(c, !visibles().contains(campo));
    }
    g->setFooterSums({QStringLiteral("BASEIMPONIBLE"), QStringLiteral("IVATOTAL"), QStringLiteral("IRPFTOTAL"),
                      QStringLiteral("TOTALIMPORTE"), QStringLiteral("TOTALPAGADO"), QStringLiteral("IMPORTEPENDIENTE"),
                      QStringLiteral("TOTALIVA")});
    g->setRowStyle([this](const db::RecordSet& r, int f) {
        widgets::RowStyle s;
        if (soloPendientes->isChecked()) return s;
        const bool pagada = r.valueAt(f, r.fieldIndex(QStringLiteral("PAGADO"))).toString() == QLatin1String("T");
        s.background = pagada ? QColor(153, 255, 153) : QColor(255, 153, 153);
        return s;
    });
    // Kind and invoice first.
    QHeaderView* cabecera = g->horizontalHeader();
    cabecera->moveSection(cabecera->visualIndex(g->columnOf(QStringLiteral("FACTURANUMERO"))), 0);
    cabecera->moveSection(cabecera->visualIndex(g->columnOf(QStringLiteral("TIPOFACTURASTRING"))), 0);
    g->takeDefaultLayout();
}

TFrmEstadoFact::~TFrmEstadoFact() = default;

void TFrmEstadoFact::RefrescaContrapartes()
{
    const QVariant actual = contrapartes->currentData();
    const QSignalBlocker b(contrapartes);
    contrapartes->clear();
    contrapartes->addItem(QString(), QVariant());
    for (const TDMEstadoFact::TContraparte& c : dm_->Contrapartes())
        contrapartes->addItem(QStringLiteral("%1 %2 %3 %4").arg(c.tipo).arg(c.codigo).arg(c.nombre, c.nif),
                              QStringLiteral("%1|%2").arg(c.tipo).arg(c.codigo));
    contrapartes->setCurrentIndex(qMax(0, contrapartes->findData(actual)));
}

void TFrmEstadoFact::tipoElegido()
{
    const bool todos = contraTipo->currentIndex() == 0;
    contrapartes->setVisible(todos);
    contraCodigo->setVisible(!todos);
}

void TFrmEstadoFact::AplicaAno()
{
    const int actual = QDate::currentDate().year();
    int ano = anos->currentText().toInt();
    if (anos->currentText() == QLatin1String("Todos")) ano = anos->count() > 1 ? anos->itemText(0).toInt() : actual;
    desde->setValue(QDate(ano, 1, 1));
    hasta->setValue(QDate(actual + 1, 12, 31));
    RefrescaEstado();
}

TFiltroEstadoFact TFrmEstadoFact::filtro() const
{
    TFiltroEstadoFact f;
    f.ano = anos->currentText();
    f.contraTipo = contraTipo->currentText();
    if (contraTipo->currentIndex() == 0) {
        const QStringList par = contrapartes->currentData().toString().split(QLatin1Char('|'));
        f.contraTipo = par.size() == 2 ? par[0] : QString();
        f.contraCodigo = par.size() == 2 ? par[1] : QString();
    } else {
        f.contraCodigo = contraCodigo->text().trimmed();
    }
    f.agrupaNIF = agrupaNIF->isChecked();
    f.soloPendientes = soloPendientes->isChecked();
    f.contados = contados->isChecked();
    f.emitidas = emitidas->isChecked();
    f.recibidas = recibidas->isChecked();
    f.vencimientoDesde = desde->value();
    f.vencimientoHasta = hasta->value();
    return f;
}

void TFrmEstadoFact::RefrescaEstado()
{
    if (!creado_ || refrescando_) return;
    refrescando_ = true;
    try {
        TerminaEdicion();
        const QVariantMap clave = currentKey();
        dm_->RefrescaGrid(filtro());
        if (grid()) {
            if (!clave.isEmpty()) focusKey(clave);
            grid()->setFocus();
        }
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e));
    }
    refrescando_ = false;
}

void TFrmEstadoFact::TerminaEdicion()
{
    widgets::GridView* g = grid();
    if (g) {
        g->setCurrentIndex(g->currentIndex()); // commits an open cell editor
        g->setEditTriggers(QAbstractItemView::NoEditTriggers);
        g->setSelectionMode(QAbstractItemView::ExtendedSelection);
    }
    if (edicion->isChecked()) {
        const QSignalBlocker b(edicion);
        edicion->setChecked(false);
    }
    try {
        dm_->Confirma();
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e));
    } catch (const db::Refused& e) {
        MensajeError(e.message());
    }
}

QList<TVencimientoCobro> TFrmEstadoFact::Seleccionados() const
{
    QList<TVencimientoCobro> l;
    const db::RecordSet& r = const_cast<TFrmEstadoFact*>(this)->dm_->EstadoFact();
    const auto valor = [&](int fila, const char* campo) { return r.valueAt(fila, r.fieldIndex(QString::fromLatin1(campo))); };
    for (int fila : grid()->selectedRecordRows())
        l << TVencimientoCobro{valor(fila, "TIPOFACTURA").toInt() == 2, valor(fila, "ANO").toInt(),
                               valor(fila, "SERIE").toString(), valor(fila, "NUMERO").toInt(),
                               valor(fila, "CODIGOVENCIMIENTO").toInt()};
    return l;
}

void TFrmEstadoFact::refrescaYEnfoca(const QVariant& clave)
{
    Q_UNUSED(clave)
    RefrescaEstado();
}

void TFrmEstadoFact::Cobro()
{
    TerminaEdicion();
    const QList<TVencimientoCobro> vtos = Seleccionados();
    if (vtos.isEmpty()) return;
    QPointer<TFrmEstadoFact> yo(this);
    CobroVencimientos(*sesion_, vtos, [yo](const QVariant& clave) {
        if (yo) yo->refrescaYEnfoca(clave);
    });
}

void TFrmEstadoFact::Remesa()
{
    TerminaEdicion();
    const QList<TVencimientoCobro> vtos = Seleccionados();
    if (vtos.isEmpty()) return;
    QPointer<TFrmEstadoFact> yo(this);
    RemesaVencimientos(*sesion_, vtos, this, [yo](const QVariant& clave) {
        if (yo) yo->refrescaYEnfoca(clave);
    });
}

void TFrmEstadoFact::editRecord(const QVariantMap& key)
{
    if (edicion->isChecked()) return;
    TerminaEdicion();
    const bool recibida = key.value(QStringLiteral("TIPOFACTURA")).toInt() == 2;
    const int ano = key.value(QStringLiteral("ANO")).toInt(), numero = key.value(QStringLiteral("NUMERO")).toInt();
    const QString serie = key.value(QStringLiteral("SERIE")).toString();
    QWidget* w = nullptr;
    if (apertura())
        w = apertura()(*sesion_, recibida, ano, serie, numero);
    else if (!recibida)
        w = sales::AbreFactura(*sesion_, sales::TClaveFactura{ano, serie, numero});
    if (!w) return;
    // The list follows what the invoice window accepted once it closes.
    QPointer<TFrmEstadoFact> yo(this);
    connect(w, &QObject::destroyed, this, [yo, key] {
        if (!yo) return;
        yo->RefrescaEstado();
        yo->focusKey(key);
    });
}

// The footer sums the selected rows only while rows are selected.
void TFrmEstadoFact::sumaSeleccion()
{
    widgets::OpcionesRejilla o = grid()->options();
    o.GridSumaSeleccion = true;
    grid()->setOptions(o);
}

void TFrmEstadoFact::showEvent(QShowEvent* event)
{
    widgets::ListWindow::showEvent(event);
    sumaSeleccion();
}

void TFrmEstadoFact::printList()
{
    TerminaEdicion();
    widgets::ListWindow::printList();
}

void TFrmEstadoFact::exportList()
{
    TerminaEdicion();
    widgets::ListWindow::exportList();
}

void TFrmEstadoFact::closeEvent(QCloseEvent* event)
{
    TerminaEdicion();
    widgets::ListWindow::closeEvent(event);
    if (event->isAccepted()) dm_->Cierra();
}

TFrmEstadoFact* AbreEstadoFact(TContextoSesion& sesion)
{
    return widgets::openOnce<TFrmEstadoFact>(kVentana, [&]() -> TFrmEstadoFact* {
        auto* w = new TFrmEstadoFact(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

void InstalaVentanaEstadoFact(std::function<TContextoSesion*()> sesion)
{
    if (!sesion)
        sesion = []() -> TContextoSesion* {
            TDMPrincipal* dm = DMPrincipal();
            return dm ? &dm->Contexto() : nullptr;
        };
    widgets::registerOpener(kVentana, [sesion]() -> QWidget* {
        TContextoSesion* s = sesion();
        return s ? AbreEstadoFact(*s) : nullptr;
    });
}

} // namespace treasury
