/*
 * Builds two administrator lists, one of accesses and one of disk quotas, each a ListWindow over a
 * record set that the window itself owns. Both constructors prepare the query, open it, hand it to
 * the grid and only then arrange the columns, as the arranging helpers read the grid's records.
 * The access list is read again when the focus leaves one of its filter controls. The quota window
 * measures the space used before it reads its list, and shows the disk and the logged-in user's
 * quota in panels above, drawn as pies by TGraficoEspacio.
 */
#include "core/ui/UsuariosLogVentanas.h"

#include <QAction>
#include <QDir>
#include <QEvent>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPainter>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/Registro.h"
#include "core/ContextoSesion.h"
#include "core/Seguridad.h"
#include "db/RecordSet.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace {

// Read-only list: only refresh and export.
void soloLectura(widgets::ListWindow& w)
{
    // Disabled as well as hidden, so an action cannot be triggered by another route.
    for (QAction* a : {w.nuevo, w.modificar, w.eliminar, w.imprimir}) {
        a->setVisible(false);
        a->setEnabled(false);
    }
}

void preparaRejilla(widgets::GridView* g)
{
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->horizontalHeader()->setSectionResizeMode(QHeaderView::Stretch);
}

void muestraSolo(widgets::GridView* g, const QStringList& visibles)
{
    // Needs setRecords to have been called first. Fields left out are only hidden and stay in the
    // record set, which is how a key such as ID can be used without being shown.
    const db::RecordSet* r = g->records();
    for (const QString& campo : r->fieldNames()) {
        const int c = g->columnOf(campo);
        if (c >= 0) g->setColumnHidden(c, !visibles.contains(campo));
    }
    // In the given order.
    for (int i = 0; i < visibles.size(); ++i) {
        const int c = g->columnOf(visibles[i]);
        // moveSection takes visual positions, which shift with each move, while columnOf gives the
        // fixed logical one. With A B C D and the list C, A: C goes to 0, giving C A B D, then A
        // is found at 1 and stays. Positions already filled are not disturbed.
        if (c >= 0) g->horizontalHeader()->moveSection(g->horizontalHeader()->visualIndex(c), i);
    }
}

// The user's initial upload folder, else the home folder.
QString carpetaExportacion()
{
    // The settings module may be absent or not open yet, and the stored folder may be blank or no
    // longer exist; each case ends in the home folder.
    if (TdmSeguridadUserConfig* p = DMSeguridadUserConfig(); p && p->Abierto()) {
        const QString r = p->Valor(QStringLiteral("RDPRUTAINICIALGESTOR")).toString().trimmed();
        if (!r.isEmpty() && QDir(r).exists()) return r;
    }
    return QDir::homePath();
}

QLabel* etiqueta(QWidget* parent)
{
    // The placeholder stays until Actualiza has a figure to put in its place.
    auto* l = new QLabel(TFrmUsuariosEspacio::kSinDato, parent);
    l->setTextInteractionFlags(Qt::TextSelectableByMouse);
    return l;
}

} // namespace

TGraficoEspacio::TGraficoEspacio(QWidget* parent) : QWidget(parent) { setMinimumSize(120, 120); }

void TGraficoEspacio::EstableceValores(qint64 usado, qint64 disponible)
{
    // Negative figures count as zero: 120 used with -20 available is kept as 120 and 0, a pie that
    // is all used.
    usado_ = qMax<qint64>(0, usado);
    disponible_ = qMax<qint64>(0, disponible);
    update();
}

void TGraficoEspacio::paintEvent(QPaintEvent*)
{
    // Added as doubles, so two large byte counts cannot overflow the sum.
    const double total = double(usado_) + double(disponible_);
    if (total <= 0) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const int lado = qMin(width(), height()) - 8;
    const QRectF r((width() - lado) / 2.0, (height() - lado) / 2.0, lado, lado);
    // drawPie takes sixteenths of a degree, so a full turn is 360 * 16 = 5760. With 25 used and 75
    // available this gives 1440, a quarter.
    const int usadoAngulo = int(5760.0 * double(usado_) / total);
    p.setBrush(QColor(0xd9, 0x53, 0x4f));
    // Starts at twelve o'clock (90 * 16); the negative span runs clockwise.
    p.drawPie(r, 90 * 16, -usadoAngulo);
    p.setBrush(QColor(0x5c, 0xb8, 0x5c));
    // Takes the rest of the turn by subtraction, not by its own rounding, so the two slices meet
    // without a gap.
    p.drawPie(r, 90 * 16 - usadoAngulo, -(5760 - usadoAngulo));
}

// ---- access log ----

TfrmUsuariosLogPrincipal::TfrmUsuariosLogPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), sesion_(sesion), dm_(std::make_unique<TDMUsuariosLog>(sesion)),
      lista_(std::make_unique<db::RecordSet>())
{
    setObjectName(QStringLiteral("frmUsuariosLogPrincipal"));
    setWindowTitle(QStringLiteral("Registro de accesos"));
    soloLectura(*this);
    toolBar()->addSeparator();
    filtrar = new QCheckBox(QStringLiteral("Filtrar fecha de"), this);
    filtrar->setChecked(true);
    // Thirty days back plus today makes 31 dates: on 31 March the range starts on 1 March.
    desde = new widgets::DateBox(reloj::hoy().addDays(-30), this);
    hasta = new widgets::DateBox(reloj::hoy(), this);
    for (QDateEdit* d : {desde, hasta}) {
        d->setCalendarPopup(true);
        d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    }
    toolBar()->addWidget(filtrar);
    toolBar()->addWidget(desde);
    toolBar()->addWidget(new QLabel(QStringLiteral(" hasta "), this));
    toolBar()->addWidget(hasta);
    // Editing a date or the tick box does not query by itself; eventFilter applies the filter when
    // one of the three loses the focus.
    for (QWidget* w : std::initializer_list<QWidget*>{filtrar, desde, hasta}) w->installEventFilter(this);

    TDMUsuariosLog::PreparaAccesos(*lista_);
    // Filtered before the open, so the first read is already limited to the dates shown.
    TDMUsuariosLog::FiltraAccesos(*lista_, desde->date(), hasta->date());
    lista_->open(sesion_.Conexion());
    setRecords(lista_.get(), {QStringLiteral("ID")});
    preparaRejilla(grid());
    muestraSolo(grid(), {QStringLiteral("SYSTIME"), QStringLiteral("CLIENT_ADDRESS"), QStringLiteral("NOMBRE")});
    grid()->sortByColumn(grid()->columnOf(QStringLiteral("SYSTIME")), Qt::AscendingOrder);
    grid()->takeDefaultLayout();
    resize(700, 450);
}

// The grid uses *lista_, yet as a child widget it would be deleted by the base class, after the
// members are gone. Deleting it here makes it go first.
TfrmUsuariosLogPrincipal::~TfrmUsuariosLogPrincipal() { delete grid(); }

bool TfrmUsuariosLogPrincipal::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::FocusOut && (watched == filtrar || watched == desde || watched == hasta)) AplicaFiltro();
    // The event is passed on, so the control still handles its own loss of focus.
    return widgets::ListWindow::eventFilter(watched, event);
}

void TfrmUsuariosLogPrincipal::AplicaFiltro()
{
    if (filtrar->isChecked())
        TDMUsuariosLog::FiltraAccesos(*lista_, desde->date(), hasta->date());
    else
        TDMUsuariosLog::FiltraAccesos(*lista_, std::nullopt, std::nullopt);
    refresh();
}

void TfrmUsuariosLogPrincipal::exportList()
{
    grid()->exportToExcel(carpetaExportacion(), windowTitle());
}

// ---- quotas ----

TFrmUsuariosEspacio::TFrmUsuariosEspacio(TContextoSesion& sesion, const QString& carpeta, QWidget* parent)
    : widgets::ListWindow(parent), sesion_(sesion), dm_(std::make_unique<TDMUsuariosLog>(sesion)),
      lista_(std::make_unique<db::RecordSet>())
{
    setObjectName(QStringLiteral("FrmUsuariosEspacio"));
    setWindowTitle(QStringLiteral("Cuotas de disco"));
    soloLectura(*this);
    // Settled once: the path label and the disk figures both use this folder for the life of the
    // window.
    carpeta_ = carpeta.isEmpty() ? dm_->RutaDocumentos() : carpeta;

    arriba_ = new QWidget(this);
    auto* la = new QHBoxLayout(arriba_);
    la->setContentsMargins(0, 0, 0, 0);
    auto* disco = new QGroupBox(QStringLiteral("Disco"), arriba_);
    panelDisco = disco;
    auto* ld = new QHBoxLayout(disco);
    auto* fd = new QFormLayout;
    ruta = new QLabel(carpeta_, disco);
    total = etiqueta(disco);
    usado = etiqueta(disco);
    disponible = etiqueta(disco);
    fd->addRow(QStringLiteral("Ruta:"), ruta);
    fd->addRow(QStringLiteral("Total:"), total);
    fd->addRow(QStringLiteral("Usado:"), usado);
    fd->addRow(QStringLiteral("Disponible:"), disponible);
    ld->addLayout(fd, 1);
    graficoDisco = new TGraficoEspacio(disco);
    ld->addWidget(graficoDisco);
    auto* user = new QGroupBox(QStringLiteral("Cuota del usuario"), arriba_);
    panelUsuario = user;
    auto* lu = new QHBoxLayout(user);
    auto* fu = new QFormLayout;
    usuario = etiqueta(user);
    cuota = etiqueta(user);
    usadoUsuario = etiqueta(user);
    disponibleUsuario = etiqueta(user);
    fu->addRow(QStringLiteral("Usuario:"), usuario);
    fu->addRow(QStringLiteral("Cuota:"), cuota);
    fu->addRow(QStringLiteral("Usado:"), usadoUsuario);
    fu->addRow(QStringLiteral("Disponible:"), disponibleUsuario);
    lu->addLayout(fu, 1);
    graficoUsuario = new TGraficoEspacio(user);
    lu->addWidget(graficoUsuario);
    la->addWidget(disco, 1);
    la->addWidget(user, 1);
    // Relies on ListWindow's layout being a QVBoxLayout; the cast is not checked. Index 1 puts the
    // panels right after its first item.
    static_cast<QVBoxLayout*>(layout())->insertWidget(1, arriba_);

    // Measured before the list is opened, so that its first read can include the new figures.
    mideUsados();
    TDMUsuariosLog::PreparaCuotas(*lista_);
    lista_->open(sesion_.Conexion());
    setRecords(lista_.get(), {QStringLiteral("USERID")});
    preparaRejilla(grid());
    muestraSolo(grid(), {QStringLiteral("NOMBRE"), QStringLiteral("LOGIN"), QStringLiteral("StrCuota"),
                         QStringLiteral("StrUsado"), QStringLiteral("StrDisponible")});
    grid()->sortByColumn(grid()->columnOf(QStringLiteral("NOMBRE")), Qt::AscendingOrder);
    grid()->takeDefaultLayout();
    connect(refrescar, &QAction::triggered, this, [this] {
        // The list is read again only if the measure returned a positive count, passing the
        // current row's key; the panels are updated in either case.
        if (mideUsados() > 0) refresh(currentKey());
        Actualiza();
    });
    Actualiza();
    resize(760, 520);
}

// As in the access list, the grid must go before the record set it shows.
TFrmUsuariosEspacio::~TFrmUsuariosEspacio() { delete grid(); }

int TFrmUsuariosEspacio::mideUsados()
{
    // The figures read stay usable when the measure cannot be stored.
    try {
        return dm_->MideUsados();
    } catch (const std::exception& e) {
        RegistraMensaje(NivelRegistro::Aviso, QStringLiteral("No se ha podido medir el espacio de los usuarios: ") + TextoExcepcion(e));
        // Zero also tells the refresh action that there is nothing new to read.
        return 0;
    }
}

void TFrmUsuariosEspacio::Actualiza()
{
    ruta->setText(carpeta_);
    // A failed call leaves the figures as they were.
    if (const auto e = TDMUsuariosLog::EspacioDisco(carpeta_)) {
        total->setText(TamanoTexto(e->Total));
        usado->setText(TamanoTexto(e->Usado()));
        disponible->setText(TamanoTexto(e->Disponible));
        graficoDisco->EstableceValores(e->Usado(), e->Disponible);
    }
    const auto c = TDMUsuariosLog::CuotaDe(dm_->Cuotas(), sesion_.Usuario);
    // A user without a quota sees no panel, and its labels are left untouched while hidden.
    panelUsuario->setVisible(c.has_value());
    if (!c) return;
    usuario->setText(c->NOMBRE);
    cuota->setText(c->StrCuota());
    usadoUsuario->setText(c->StrUsado());
    disponibleUsuario->setText(c->StrDisponible());
    // Either figure may be missing, and the pie needs both; otherwise it keeps its previous
    // values.
    if (c->USADO && c->Disponible()) graficoUsuario->EstableceValores(*c->USADO, *c->Disponible());
}

void TFrmUsuariosEspacio::exportList()
{
    grid()->exportToExcel(carpetaExportacion(), windowTitle());
}

void TFrmUsuariosEspacio::resizeEvent(QResizeEvent* event)
{
    widgets::ListWindow::resizeEvent(event);
    // Resize events can come before the panels exist, hence the null test. The fixed half keeps
    // the disk panel from spreading when the user's panel is hidden: 740 pixels give it 370.
    if (arriba_) panelDisco->setFixedWidth(arriba_->width() / 2);
}
