/*
 * Shows, edits and deletes routes, and generates transports from a route's template over a range
 * of dates. The list window reads its rows with its own query but hands every load, save and
 * delete to its TDMRuta module, which it shares with the edit window and the generation dialog.
 * The edit window copies a TRuta into an in-memory record, lets the bound editors change it, and
 * builds a TRuta again when saving. After a save or delete, the list re-reads its rows and asks
 * the main module to refresh its routes; combos registered with SigueRutas refill when that module
 * announces the refresh.
 */
#include "trips/ui/Rutas.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QStandardItemModel>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QStyledItemDelegate>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "trips/DModViajes.h"
#include "trips/ui/ViajesBusqueda.h"
#include "widgets/GridView.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

namespace trips {

namespace {

const QString kLista = QStringLiteral("frmRutaPrincipal");
const QString kFicha = QStringLiteral("frmRuta");
const QStringList kDias{QStringLiteral("Lunes"), QStringLiteral("Martes"), QStringLiteral("Miércoles"), QStringLiteral("Jueves"),
                        QStringLiteral("Viernes"), QStringLiteral("Sábado"), QStringLiteral("Domingo")};
// Column captions for the days in the list, in the same Monday-first order as kDias; both are
// indexed by the number that campoDia takes.
const QStringList kLetras{QStringLiteral("L"), QStringLiteral("M"), QStringLiteral("X"), QStringLiteral("J"),
                          QStringLiteral("V"), QStringLiteral("S"), QStringLiteral("D")};

// Days are counted from 0 for Monday, while the fields start at 1: campoDia(0) is DIA1 and
// campoDia(6) is DIA7. TRuta::Dias and the edit window's check boxes use the same zero-based
// index.
QString campoDia(int d) { return QStringLiteral("DIA%1").arg(d + 1); }

// Year 2024 and code 15 give "2024/15". Either field being null counts as no template and gives an
// empty text, so the two must be set and cleared together.
QString strViaje(const db::RecordSet& r)
{
    if (r.isNull(QStringLiteral("VIAJEANO")) || r.isNull(QStringLiteral("VIAJECODIGO"))) return {};
    return r.asString(QStringLiteral("VIAJEANO")) + u'/' + r.asString(QStringLiteral("VIAJECODIGO"));
}

// A 1/0 cell as a centred check box.
class Casilla : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    void paint(QPainter* p, const QStyleOptionViewItem& option, const QModelIndex& index) const override
    {
        QStyleOptionViewItem o(option);
        initStyleOption(&o, index);
        // The state is taken from the cell's display text, so just the exact text "1" is ticked;
        // null, 0 or anything else shows an empty box.
        const bool marcada = o.text == QLatin1String("1");
        o.text.clear();
        QApplication::style()->drawPrimitive(QStyle::PE_PanelItemViewItem, &o, p, o.widget);
        QStyleOptionButton c;
        c.state = QStyle::State_Enabled | (marcada ? QStyle::State_On : QStyle::State_Off);
        const QSize tam = QApplication::style()->sizeFromContents(QStyle::CT_CheckBox, &c, QSize());
        // The box is square and never taller than the row. A 16-pixel box is shifted 8 pixels left
        // and up from the cell's centre; in a 12-pixel row it shrinks to 12 and is shifted 6.
        const int lado = qMin(tam.height(), option.rect.height());
        c.rect = QRect(option.rect.center() - QPoint(lado / 2, lado / 2), QSize(lado, lado));
        QApplication::style()->drawControl(QStyle::CE_CheckBox, &c, p);
    }
};

// Null or invalid amounts give an empty text instead of a zero; other values must hold a Currency
// and are shown with two decimals.
QString importe(const QVariant& v)
{
    return v.isNull() || !v.isValid() ? QString() : FormateaImporte(v.value<Currency>(), FormatoFlotante::Numero, 2);
}

} // namespace

void RefrescaRutas()
{
    // Without a main module there is nothing to refresh. A database error ends here as a warning,
    // so callers such as Guardada go on normally after their own work is done.
    if (TDMPrincipal* dm = DMPrincipal()) {
        try {
            dm->RefrescaRutas();
        } catch (const db::Error& e) {
            MensajeAviso(TextoErrorBaseDatos(e));
        }
    }
}

// Keeps a route combo in step with the main module's route query. The combo must already hold a
// fixed first entry, which is kept through every refill and serves as the fallback selection.
void SigueRutas(QComboBox* combo, db::RecordSet* rutas)
{
    TDMPrincipal* principal = DMPrincipal();
    if (!principal || !combo || !rutas) return;
    // The records may be destroyed before the combo, so they are watched by a guarded pointer. The
    // combo itself is the connection's context, which ends the connection when it goes.
    QPointer<db::RecordSet> filas(rutas);
    QObject::connect(principal, &TDMPrincipal::ConsultaRefrescada, combo, [combo, filas](TConsulta c) {
        if (c != TConsulta::Rutas || !filas) return;
        // The rows are read again before the combo is touched, so a failed query leaves the old
        // entries and selection in place.
        try {
            filas->refresh();
        } catch (const db::Error& e) {
            MensajeAviso(TextoErrorBaseDatos(e));
            return;
        }
        const QVariant actual = combo->currentData();
        // Removing and adding entries moves the current index; with signals blocked, those steps
        // do not reach listeners as if the user had chosen another route.
        const QSignalBlocker bloqueo(combo);
        while (combo->count() > 1) combo->removeItem(1);
        auto* modelo = qobject_cast<QStandardItemModel*>(combo->model());
        for (int i = 0; i < filas->rowCount(); ++i) {
            filas->moveTo(i);
            combo->addItem(filas->asString(QStringLiteral("NOMBRE")), filas->value(QStringLiteral("CODIGO")));
            // Routes switched off stay listed but cannot be picked, so a selection that already
            // points to one can still be shown. Entries can be disabled just when the combo uses a
            // standard item model.
            if (modelo && filas->asInt(QStringLiteral("APAGADA")) == 1) modelo->item(combo->count() - 1)->setEnabled(false);
        }
        // findData gives -1 when the selected route is no longer listed, and qMax turns that into
        // 0, the fixed first entry.
        combo->setCurrentIndex(qMax(0, combo->findData(actual)));
    });
}

// ---- edit window ----

TfrmRuta::TfrmRuta(TContextoSesion& sesion, TDMRuta& dm, QWidget* parent)
    : widgets::EditWindow(parent), sesion_(&sesion), dm_(&dm), disenos_(std::make_unique<widgets::StoredGridLayouts>())
{
    setObjectName(kFicha);
    setWindowTitle(QStringLiteral("Ruta"));
    // The default chooser is the transport search; the list window replaces it when it has one of
    // its own.
    EligeViaje = [this](QWidget* padre) { return trips::EligeViaje(*sesion_, padre); };

    // The record edited lives in memory; the module writes it.
    for (const char* c : {"EMPRESA", "CODIGO", "CANCELADA", "DIA1", "DIA2", "DIA3", "DIA4", "DIA5", "DIA6", "DIA7", "VIAJEANO", "VIAJECODIGO"})
        registro_.addField({QString::fromLatin1(c), db::FieldType::Integer});
    registro_.addField({QStringLiteral("NOMBRE"), db::FieldType::String, 50, 0, false, QStringLiteral("Nombre")});
    registro_.addField({QStringLiteral("OBSERVACIONES"), db::FieldType::TextBlob});
    registro_.setCachedUpdates(true);
    registro_.openEmpty();
    setRecords(&registro_);

    pestanas = new QTabWidget(this);
    body()->insertWidget(0, pestanas);

    auto* ruta = new QWidget(pestanas);
    auto* fr = new QFormLayout(ruta);
    nombre = new QLineEdit(ruta);
    nombre->setMaxLength(50);
    fields().bind(nombre, QStringLiteral("NOMBRE"));
    fr->addRow(QStringLiteral("Nombre:"), nombre);
    cancelada = new QCheckBox(QStringLiteral("Cancelada"), ruta);
    fields().bind(cancelada, QStringLiteral("CANCELADA"));
    fr->addRow(QString(), cancelada);
    auto* programacion = new QHBoxLayout;
    for (int d = 0; d < 7; ++d) {
        auto* c = new QCheckBox(kDias[d], ruta);
        fields().bind(c, campoDia(d));
        dias << c;
        programacion->addWidget(c);
    }
    fr->addRow(QStringLiteral("Programación:"), programacion);
    auto* filaPlantilla = new QHBoxLayout;
    plantilla = new QLineEdit(ruta);
    // This text is not bound to a field: it is composed from VIAJEANO and VIAJECODIGO by
    // muestraPlantilla, which has to be called after each change to them. The two buttons beside
    // it are the user's way to change it.
    plantilla->setReadOnly(true);
    buscarPlantilla = new QToolButton(ruta);
    buscarPlantilla->setText(QStringLiteral("..."));
    buscarPlantilla->setToolTip(QStringLiteral("Buscar transporte"));
    quitarPlantilla = new QToolButton(ruta);
    quitarPlantilla->setText(QStringLiteral("X"));
    quitarPlantilla->setToolTip(QStringLiteral("Desenlazar transporte"));
    filaPlantilla->addWidget(plantilla, 1);
    filaPlantilla->addWidget(buscarPlantilla);
    filaPlantilla->addWidget(quitarPlantilla);
    fr->addRow(QStringLiteral("Transp. plantilla:"), filaPlantilla);
    observaciones = new QPlainTextEdit(ruta);
    fields().bind(observaciones, QStringLiteral("OBSERVACIONES"));
    fr->addRow(QStringLiteral("Observaciones:"), observaciones);
    pestanas->addTab(ruta, QStringLiteral("Ruta"));
    connect(buscarPlantilla, &QToolButton::clicked, this, &TfrmRuta::BuscarPlantilla);
    connect(quitarPlantilla, &QToolButton::clicked, this, &TfrmRuta::QuitarPlantilla);

    // Expenses charged to the route.
    auto* pg = new QWidget(pestanas);
    auto* lg = new QVBoxLayout(pg);
    auto* fechas = new QHBoxLayout;
    const int ano = reloj::hoy().year();
    // The range starts as the whole current year, 1 January to 31 December. Either date may be
    // emptied, and is then passed to the module as it stands.
    gastosDesde = new widgets::DateBox(QDate(ano, 1, 1), pg);
    gastosHasta = new widgets::DateBox(QDate(ano, 12, 31), pg);
    for (widgets::DateBox* d : {gastosDesde, gastosHasta}) d->setAllowEmpty(true);
    exportarGastos = new QToolButton(pg);
    exportarGastos->setText(QStringLiteral("Exportar"));
    fechas->addWidget(new QLabel(QStringLiteral("Desde:"), pg));
    fechas->addWidget(gastosDesde);
    fechas->addWidget(new QLabel(QStringLiteral("Hasta:"), pg));
    fechas->addWidget(gastosHasta);
    fechas->addStretch();
    fechas->addWidget(exportarGastos);
    lg->addLayout(fechas);

    struct Columna {
        const char* campo;
        const char* titulo;
        db::FieldType tipo;
    };
    // The order of these fields matters: RefrescaGastos appends its rows as plain value lists in
    // this same order, so a column added or moved here must be added or moved there too.
    for (const Columna& c : {Columna{"EMPRESA", "Empresa", db::FieldType::Integer}, Columna{"ANO", "Año", db::FieldType::Integer},
                             Columna{"NUMERO", "Número", db::FieldType::Integer}, Columna{"SERIE", "Serie", db::FieldType::String},
                             Columna{"CODIGOLINEA", "Línea", db::FieldType::Integer},
                             Columna{"PROVEEDOR", "Proveedor/Acreedor", db::FieldType::String},
                             Columna{"FECHA", "Fecha fac.", db::FieldType::Date}, Columna{"TIPOGASTO", "Tipo de gasto", db::FieldType::String},
                             Columna{"CONCEPTO", "Concepto", db::FieldType::String}, Columna{"IMPORTE", "Importe", db::FieldType::Currency}})
        gastos_.addField({QString::fromLatin1(c.campo), c.tipo, 0, 0, false, QString::fromUtf8(c.titulo), true});
    // Formats the displayed text alone; the stored value remains a Currency, which SumaGrupoGastos
    // needs for adding.
    gastos_.onGetText(QStringLiteral("IMPORTE"), [](const db::RecordSet&, const QVariant& v) { return importe(v); });
    gastos_.setCachedUpdates(true);
    gastos_.openEmpty();
    gastos = new widgets::GridView(pg);
    gastos->setObjectName(QStringLiteral("cxGridGastos"));
    // These five fields together identify an expense line, and RefrescaGastos uses that key to put
    // the focus back after reloading. Three of them are withheld from the grid below but must stay
    // in the records.
    gastos->setKeyFields({QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("SERIE"), QStringLiteral("NUMERO"),
                          QStringLiteral("CODIGOLINEA")});
    gastos->setRecords(&gastos_);
    gastos->setEditTriggers(QAbstractItemView::NoEditTriggers);
    for (const char* c : {"EMPRESA", "SERIE", "CODIGOLINEA"}) gastos->withholdColumn(QString::fromLatin1(c));
    gastos->setColumnHidden(gastos->columnOf(QStringLiteral("TIPOGASTO")), true);
    gastos->setFooterSums({QStringLiteral("IMPORTE")});
    gastos->horizontalHeader()->setStretchLastSection(true);
    lg->addWidget(gastos, 1);
    pestanas->addTab(pg, QStringLiteral("Gastos"));
    // The stored layout is restored once the columns and their default visibility are set, so the
    // defaults do not overwrite what the user saved.
    disenos_->restore({gastos}, sesion_);

    // Connected after both boxes have received their initial dates, so building the window does
    // not query expenses.
    connect(gastosDesde, &widgets::DateBox::valueChanged, this, &TfrmRuta::RefrescaGastos);
    connect(gastosHasta, &widgets::DateBox::valueChanged, this, &TfrmRuta::RefrescaGastos);
    connect(exportarGastos, &QToolButton::clicked, this, [this] { gastos->exportToExcel(QString(), QStringLiteral("Gastos")); });
    resize(640, 480);
}

TfrmRuta::~TfrmRuta() = default;

// Loads a route, new or existing, into the window. The code and company are kept first because
// RefrescaGastos reads them at the end, and the record is reopened empty so that it holds exactly
// one row, this route's.
void TfrmRuta::abre(const TRuta& r)
{
    codigo_ = r.Codigo;
    empresa_ = r.Empresa;
    registro_.close();
    registro_.openEmpty();
    registro_.append();
    registro_.setValue(QStringLiteral("EMPRESA"), r.Empresa);
    registro_.setValue(QStringLiteral("CODIGO"), r.Codigo);
    registro_.setValue(QStringLiteral("NOMBRE"), r.Nombre);
    registro_.setValue(QStringLiteral("CANCELADA"), r.Cancelada ? 1 : 0);
    registro_.setValue(QStringLiteral("OBSERVACIONES"), r.Observaciones.isEmpty() ? QVariant() : QVariant(r.Observaciones));
    for (int d = 0; d < 7; ++d) registro_.setValue(campoDia(d), r.Dias[d] ? 1 : 0);
    // A year and code both at 0 mean no template, and are stored as two nulls because strViaje,
    // Ruta and QuitarPlantilla test for null rather than 0.
    const bool conPlantilla = r.ViajeAno != 0 || r.ViajeCodigo != 0;
    registro_.setValue(QStringLiteral("VIAJEANO"), conPlantilla ? QVariant(r.ViajeAno) : QVariant());
    registro_.setValue(QStringLiteral("VIAJECODIGO"), conPlantilla ? QVariant(r.ViajeCodigo) : QVariant());
    start();
    muestraPlantilla();
    RefrescaGastos();
}

void TfrmRuta::Nuevo() { abre(dm_->NuevaRuta()); }

// A code of 0 in the route returned means it was not found; the window is then left unloaded and
// the caller must not show it. editRecord discards it in that case.
bool TfrmRuta::Modificar(int codigo)
{
    const TRuta r = dm_->Ruta(codigo);
    if (r.Codigo == 0) return false;
    abre(r);
    return true;
}

TRuta TfrmRuta::Ruta()
{
    // Moves what is still in the editors into the record first; without it the route built below
    // could miss the latest typing.
    fields().store();
    TRuta r;
    r.Empresa = empresa_;
    r.Codigo = codigo_;
    r.Nombre = registro_.asString(QStringLiteral("NOMBRE"));
    r.Cancelada = registro_.asInt(QStringLiteral("CANCELADA")) == 1;
    r.Observaciones = registro_.asString(QStringLiteral("OBSERVACIONES"));
    for (int d = 0; d < 7; ++d) r.Dias[d] = registro_.asInt(campoDia(d)) == 1;
    // Both halves of the template are needed; otherwise the new TRuta keeps its default values for
    // them.
    if (!registro_.isNull(QStringLiteral("VIAJEANO")) && !registro_.isNull(QStringLiteral("VIAJECODIGO"))) {
        r.ViajeAno = int(registro_.asInt(QStringLiteral("VIAJEANO")));
        r.ViajeCodigo = int(registro_.asInt(QStringLiteral("VIAJECODIGO")));
    }
    return r;
}

void TfrmRuta::muestraPlantilla() { plantilla->setText(strViaje(registro_)); }

// The chooser returns a year and a code. A cancelled search or a code that is not positive keeps
// the present template. The choice goes into the in-memory record and reaches the database when
// the route is saved.
void TfrmRuta::BuscarPlantilla()
{
    if (!EligeViaje) return;
    const auto viaje = EligeViaje(this);
    if (!viaje || viaje->second <= 0) return;
    registro_.setValue(QStringLiteral("VIAJEANO"), viaje->first);
    registro_.setValue(QStringLiteral("VIAJECODIGO"), viaje->second);
    muestraPlantilla();
}

void TfrmRuta::QuitarPlantilla()
{
    // With nothing linked, the user is not asked to confirm.
    if (registro_.isNull(QStringLiteral("VIAJEANO")) && registro_.isNull(QStringLiteral("VIAJECODIGO"))) return;
    if (!MensajePregunta(QStringLiteral("¿Desea desenlazar el transporte seleccionado como plantilla?"), 2, true)) return;
    registro_.setValue(QStringLiteral("VIAJEANO"), QVariant());
    registro_.setValue(QStringLiteral("VIAJECODIGO"), QVariant());
    muestraPlantilla();
}

// Reloads the expenses for the current route and dates, keeping the focused line by its key.
// Called on loading a route and on each date change.
void TfrmRuta::RefrescaGastos()
{
    const QVariant foco = gastos->focusedKey();
    QList<QVariantList> filas;
    // A route without a code yet has no expenses to look up, so the grid is just emptied.
    if (codigo_ > 0) {
        TRuta r;
        r.Empresa = empresa_;
        r.Codigo = codigo_;
        try {
            for (const TGastoRuta& g : dm_->Gastos(r, gastosDesde->value(), gastosHasta->value()))
                filas << QVariantList{g.Empresa, g.Ano, g.Numero, g.Serie, g.CodigoLinea, g.Proveedor,
                                      g.Fecha, g.TipoGasto, g.Concepto, QVariant::fromValue(g.Importe)};
        } catch (const db::Error& e) {
            MensajeError(TextoErrorBaseDatos(e));
        }
    }
    // Reached after a failed query too: the grid is then left empty, so it does not show expenses
    // of another route or range.
    gastos_.close();
    gastos_.openEmpty();
    // Marked unchanged because these rows were read, not entered; in records with cached updates
    // they would otherwise count as pending insertions.
    gastos_.appendRows(filas, db::RecordSet::RowStatus::Unchanged);
    if (!foco.isNull()) gastos->focusKey(foco);
}

// Adds up the amounts of the shown rows whose field has the given value, compared as text, and
// returns the formatted total. With shown rows A 12.50, B 40 and A 7.50, asking for A adds up to
// 20. Null amounts are skipped.
QString TfrmRuta::SumaGrupoGastos(const QString& campo, const QVariant& valor) const
{
    Currency suma;
    for (int fila = 0; fila < gastos->shownRowCount(); ++fila) {
        if (gastos->cellValue(fila, campo).toString() != valor.toString()) continue;
        const QVariant v = gastos->cellValue(fila, QStringLiteral("IMPORTE"));
        if (v.isValid() && !v.isNull()) suma += v.value<Currency>();
    }
    return importe(QVariant::fromValue(suma));
}

void TfrmRuta::saveRecord()
{
    // Ruta() stores the editors before reading the record, so what is saved is what the window
    // shows.
    const int codigo = dm_->GuardarRuta(Ruta());
    // The module has told the user why it could not save.
    if (codigo == 0) throw db::Refused();
    // Kept after the first save so that a later save from the same window carries the route's real
    // code instead of the one it was opened with. The list window also reads it through Codigo()
    // to select the saved row.
    codigo_ = codigo;
    registro_.setValue(QStringLiteral("CODIGO"), codigo);
}

void TfrmRuta::done(int r)
{
    // Column layouts are saved however the window ends, accepted or cancelled, and before the base
    // class finishes it.
    disenos_->save();
    widgets::EditWindow::done(r);
}

// ---- generation dialog ----

TfrmRutaGenerarViaje::TfrmRutaGenerarViaje(TContextoSesion& sesion, TDMRuta& dm, std::function<TRuta()> ruta, QWidget* parent)
    : QDialog(parent), sesion_(&sesion), dm_(&dm), ruta_(std::move(ruta))
{
    setObjectName(QStringLiteral("frmRutaGenerarViaje"));
    setWindowTitle(QStringLiteral("Generar albaranes de transporte"));
    auto* layout = new QVBoxLayout(this);
    paneles = new QStackedWidget(this);

    auto* fechas = new QWidget(paneles);
    auto* gf = new QGridLayout(fechas);
    const QDate hoy = reloj::hoy();
    // Proposes the whole current month: on 10 February 2024 the range runs from the 1st to the
    // 29th.
    desde = new widgets::DateBox(QDate(hoy.year(), hoy.month(), 1), fechas);
    hasta = new widgets::DateBox(QDate(hoy.year(), hoy.month(), hoy.daysInMonth()), fechas);
    for (widgets::DateBox* d : {desde, hasta}) d->setAllowEmpty(true);
    etiquetaDesde = new QLabel(QStringLiteral("Desde:"), fechas);
    etiquetaHasta = new QLabel(QStringLiteral("Hasta:"), fechas);
    gf->addWidget(etiquetaDesde, 0, 0);
    gf->addWidget(desde, 0, 1);
    gf->addWidget(etiquetaHasta, 1, 0);
    gf->addWidget(hasta, 1, 1);
    // The dates must be page 0 and the progress panel page 1, since Aceptar switches pages by
    // index.
    paneles->addWidget(fechas);

    auto* panel = new QWidget(paneles);
    panel->setObjectName(QStringLiteral("panelProgreso"));
    auto* lp = new QVBoxLayout(panel);
    tarea = new QLabel(panel);
    tarea->setAlignment(Qt::AlignCenter);
    progreso = new QProgressBar(panel);
    progreso->setValue(0);
    lp->addStretch();
    lp->addWidget(tarea);
    lp->addWidget(progreso);
    lp->addStretch();
    paneles->addWidget(panel);
    layout->addWidget(paneles);

    auto* botones = new QHBoxLayout;
    aceptar = new QPushButton(QStringLiteral("&Aceptar"), this);
    cancelar = new QPushButton(QStringLiteral("&Cancelar"), this);
    aceptar->setDefault(true);
    botones->addStretch();
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    layout->addLayout(botones);
    connect(aceptar, &QPushButton::clicked, this, [this] { Aceptar(); });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

// Checks the route, its template and the dates, then generates and closes the dialog. False means
// nothing was generated and the dialog stays open for another try.
bool TfrmRutaGenerarViaje::Aceptar()
{
    const TRuta ruta = ruta_ ? ruta_() : TRuta{};
    if (ruta.Codigo == 0) return false;
    // Without a template every day would only fail in the copy; nothing is generated.
    if (ruta.ViajeAno == 0 && ruta.ViajeCodigo == 0) {
        MensajeAviso(QStringLiteral("La ruta no tiene transporte plantilla."), true);
        return false;
    }
    const QDate d = desde->value(), h = hasta->value();
    // Without both dates there is no range to generate.
    if (!d.isValid() || !h.isValid()) {
        MensajeAviso(QStringLiteral("Debe indicar las fechas desde y hasta."), true);
        return false;
    }
    // Asked before anything is shown; No leaves the dialog as it was.
    if (dm_->ViajesGenerados(sesion_->EmpresaCodigo(), ruta.Codigo, d, h) > 0
        && !MensajePregunta(QStringLiteral("Existen transportes asignados a la ruta entre las fechas indicadas.\r\n"
                                           "¿Está seguro de que desea continuar?"), 2, true))
        return false;
    paneles->setCurrentIndex(1);
    etiquetaDesde->hide();
    etiquetaHasta->hide();
    // The progress callback processes events during the generation, so both buttons are disabled
    // to keep a click from starting a second run or rejecting the dialog midway.
    aceptar->setEnabled(false);
    cancelar->setEnabled(false);
    // Both end dates count: 1 to 31 March is 30 days apart, plus one, so 31 steps. A start date
    // after the end date gives 0.
    progreso->setRange(0, d <= h ? int(d.daysTo(h)) + 1 : 0);
    progreso->reset();
    {
        // A trips module of its own for this run, destroyed at the end of the block, before the
        // dialog is accepted.
        TDMViajes viajes(*sesion_);
        // The question has been answered above.
        dm_->GeneraViajes(viajes, ruta, d, h, [this](const QString& texto, int dia, int) {
            tarea->setText(texto);
            // The bar counts days finished, not the one under way: it stands at 0 while day 1 is
            // being generated.
            progreso->setValue(dia - 1);
            // The generation runs in the interface thread, so the label and bar are repainted only
            // if events are processed here.
            QCoreApplication::processEvents();
        }, false);
        // The callback stops one short, at 30 of 31 for a full March, so the last step is added
        // here.
        progreso->setValue(progreso->maximum());
    }
    accept();
    return true;
}

// ---- list window ----

TfrmRutaPrincipal::TfrmRutaPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), generar(new QAction(QStringLiteral("&Generar"), this)), sesion_(&sesion), dm_(sesion)
{
    setObjectName(kLista);
    setWindowTitle(QStringLiteral("Rutas"));
    nuevo->setText(QStringLiteral("&Nuevo"));
    modificar->setText(QStringLiteral("&Modificar"));
    eliminar->setText(QStringLiteral("&Eliminar"));
    toolBar()->addSeparator();
    toolBar()->addAction(generar);
    connect(generar, &QAction::triggered, this, &TfrmRutaPrincipal::generarViajes);

    // The notes are a blob, cast here to text of at most 2048 characters for display. Editing does
    // not use this row: the route is loaded again through the module.
    lista_.setSelectSql(QStringLiteral(
        "SELECT EMPRESA, CODIGO, NOMBRE, CANCELADA, CAST(SUBSTRING(OBSERVACIONES FROM 1 FOR 2048) AS VARCHAR(2048)) AS OBSERVACIONES, "
        "DIA1, DIA2, DIA3, DIA4, DIA5, DIA6, DIA7, VIAJEANO, VIAJECODIGO FROM RUTA ORDER BY EMPRESA, CODIGO"));
    lista_.setLabel(QStringLiteral("NOMBRE"), QStringLiteral("Nombre"));
    lista_.setLabel(QStringLiteral("CANCELADA"), QStringLiteral("Cancelada"));
    lista_.setLabel(QStringLiteral("OBSERVACIONES"), QStringLiteral("Observaciones"));
    for (int d = 0; d < 7; ++d) lista_.setLabel(campoDia(d), kLetras[d]);
    // Calculated from the two template fields, which therefore have to stay in the query although
    // the grid withholds them.
    lista_.addCalculatedField({QStringLiteral("STRVIAJE"), db::FieldType::String, 30, 0, false, QStringLiteral("Plantilla")},
                              {QStringLiteral("VIAJEANO"), QStringLiteral("VIAJECODIGO")},
                              [](const db::RecordSet& r) { return QVariant(strViaje(r)); });
    lista_.open(sesion.Conexion());
    // The code alone is the row key; it is what currentKey returns and what editRecord and
    // deleteRecord look for.
    setRecords(&lista_, {QStringLiteral("CODIGO")});

    widgets::GridView* g = grid();
    for (const char* c : {"EMPRESA", "CODIGO", "VIAJEANO", "VIAJECODIGO"}) g->withholdColumn(QString::fromLatin1(c));
    g->setColumnHidden(g->columnOf(QStringLiteral("OBSERVACIONES")), true);
    for (const QString& c : QStringList{QStringLiteral("CANCELADA"), campoDia(0), campoDia(1), campoDia(2), campoDia(3), campoDia(4),
                                        campoDia(5), campoDia(6)}) {
        const int col = g->columnOf(c);
        // A view does not take ownership of its delegates, so the grid is made their parent to
        // have them deleted with it.
        g->setItemDelegateForColumn(col, new Casilla(g));
        g->setColumnWidth(col, c == QLatin1String("CANCELADA") ? 70 : 28);
    }
    g->sortByColumn(g->columnOf(QStringLiteral("NOMBRE")), Qt::AscendingOrder);
    g->setColumnWidth(g->columnOf(QStringLiteral("NOMBRE")), 260);
    g->horizontalHeader()->setStretchLastSection(true);
    setSearchColumn(g->columnOf(QStringLiteral("NOMBRE")));
    // Done after sorting, so the row selected is the first by name and not the first the query
    // returned.
    if (g->shownRowCount() > 0) g->selectRow(0);
}

TfrmRutaPrincipal::~TfrmRutaPrincipal()
{
    // The edit window has no parent to delete it and uses this object's dm_, so it has to go
    // before the members are destroyed.
    if (ficha_) delete ficha_;
}

// Reads the selected route from the module instead of from the list row. With no row selected, it
// returns an empty route, whose code 0 makes the generation dialog stop.
TRuta TfrmRutaPrincipal::RutaActual()
{
    const QVariant codigo = currentKey().value(QStringLiteral("CODIGO"));
    return codigo.isValid() ? dm_.Ruta(codigo.toInt()) : TRuta{};
}

void TfrmRutaPrincipal::Guardada(int codigo)
{
    // A positive code selects that route after the refresh; deleteRecord passes 0, as its row no
    // longer exists.
    refresh(codigo > 0 ? QVariantMap{{QStringLiteral("CODIGO"), codigo}} : QVariantMap{});
    RefrescaRutas();
}

// Allows one edit window at a time. If one is open it is brought to the front and null is
// returned, so callers do not load another route over unsaved changes. A new window is returned
// still hidden; the caller loads it and then shows it.
TfrmRuta* TfrmRutaPrincipal::abreFicha()
{
    if (ficha_) {
        widgets::bringToFront(ficha_);
        return nullptr;
    }
    auto* f = new TfrmRuta(*sesion_, dm_);
    f->setAttribute(Qt::WA_DeleteOnClose);
    if (EligeViaje) f->EligeViaje = EligeViaje;
    // The code is read when the signal arrives, not now, because a new route receives its code
    // while being saved.
    connect(f, &widgets::EditWindow::saved, this, [this, f] { Guardada(f->Codigo()); });
    ficha_ = f;
    widgets::registerWindow(kFicha, f);
    return f;
}

void TfrmRutaPrincipal::createRecord()
{
    if (TfrmRuta* f = abreFicha()) {
        f->Nuevo();
        widgets::showWindow(f);
    }
}

void TfrmRutaPrincipal::editRecord(const QVariantMap& key)
{
    const QVariant codigo = key.value(QStringLiteral("CODIGO"));
    if (!codigo.isValid()) return;
    if (TfrmRuta* f = abreFicha()) {
        // The route may have been deleted since the list was read. The window, not yet shown, is
        // discarded and the list is read again to drop the stale row.
        if (!f->Modificar(codigo.toInt())) {
            delete f;
            refresh();
            return;
        }
        widgets::showWindow(f);
    }
}

void TfrmRutaPrincipal::deleteRecord(const QVariantMap& key)
{
    const QVariant codigo = key.value(QStringLiteral("CODIGO"));
    if (!codigo.isValid()) return;
    // If the module does not delete the route, neither the list nor the shared routes are
    // refreshed.
    if (dm_.EliminarRuta(codigo.toInt())) Guardada(0);
}

void TfrmRutaPrincipal::generarViajes()
{
    TfrmRutaGenerarViaje dialogo(*sesion_, dm_, [this] { return RutaActual(); }, this);
    // When set, this function receives the prepared dialog in place of exec(), and running it is
    // then its own task.
    if (AntesDeGenerar) AntesDeGenerar(dialogo);
    else dialogo.exec();
    // Done whatever the dialog's outcome, keeping the same row selected.
    refresh(currentKey());
}

} // namespace trips

// Registers how to open the route list by its window name, so it must run before that name is
// requested. The main module is looked up at each opening, and without it no window is created.
// openOnce is given a factory, used when a window has to be created, which deletes itself on
// closing.
void InstalaVentanasRutas()
{
    widgets::registerOpener(QStringLiteral("frmRutaPrincipal"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        if (!dm) return nullptr;
        return widgets::openOnce<trips::TfrmRutaPrincipal>(QStringLiteral("frmRutaPrincipal"), [&] {
            auto* w = new trips::TfrmRutaPrincipal(dm->Contexto());
            w->setAttribute(Qt::WA_DeleteOnClose);
            return w;
        });
    });
}
