/*
 * Lets the user browse refuellings by year in a list and enter one refuelling at a time in an edit
 * window. The edit window has its own data module, whose single record the bound controls read and
 * write. Nuevo or Modificar loads that record and must run before the window is shown. The list
 * works on a separate module, so a saved entry reaches it through the Guardado signal, which
 * refreshes the list at the saved code. New, edit and delete requests all look for an edit window
 * that is already open, and bring it to the front instead of going on.
 */
#include "logistics/ui/VentanasRepostajes.h"

#include <QComboBox>
#include <QDate>
#include <QEvent>
#include <QFont>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QVBoxLayout>
#include <climits>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"

namespace logistics {

namespace {

// Serves both as object name and as key in the window registry. abre registers under it and the
// create, edit and delete handlers look it up, so they must all use the same text.
const QString kVentanaRepostaje = QStringLiteral("frmRepostaje");
// The caption doubles as the marker for "no year filter": wherever the current text equals it,
// year 0 is passed to AbreAno.
const QString kTodos = QStringLiteral("Todos");

// Replaces the items of a combo with the rows of a lookup, the code as item data and the text as
// caption. Adding to an empty QComboBox makes its first item current, so a caller that needs
// another selection, or none, must set it afterwards, as cargaDirecciones does.
void llenaCombo(QComboBox* c, const db::RecordSet& filas, const QString& valor, const QString& texto)
{
    // Clearing and refilling moves the current index. With the combo's signals blocked, listeners
    // do not take that for a choice by the user.
    const QSignalBlocker bloqueo(c);
    c->clear();
    const int v = filas.fieldIndex(valor), t = filas.fieldIndex(texto);
    for (int r = 0; r < filas.rowCount(); ++r) {
        QVariant dato = filas.valueAt(r, v);
        // Text codes lose their surrounding blanks, so "AB  " is kept as "AB"; codes of other
        // types keep their type, which findData compares against.
        if (dato.typeId() == QMetaType::QString) dato = dato.toString().trimmed();
        c->addItem(filas.valueAt(r, t).toString(), dato);
    }
}

} // namespace

// ---- the refuelling window ----

TfrmRepostaje::TfrmRepostaje(TContextoSesion& sesion, QWidget* parent)
    : widgets::EditWindow(parent), dm_(std::make_unique<TDmRepostaje>(sesion.Conexion(), sesion.Empresa()))
{
    setObjectName(kVentanaRepostaje);
    setWindowTitle(QStringLiteral("Repostaje"));
    unsavedQuestion = QStringLiteral("Si cancela perderá los cambios que hayan sido realizados en este repostaje.\r\n"
                                     "¿Esta seguro de que desea cancelar?");
    // The lookups have to be open before the controls are built: llenaCombo copies their rows at
    // once and does not follow later changes.
    dm_->AbreListas();
    db::RecordSet& r = dm_->Repostaje();
    setRecords(&r);
    const int decimales = sesion.Empresa().DecMostrar;

    addDate(QStringLiteral("Fecha:"), QStringLiteral("FECHAREPOSTAJE"));
    addChoice(QStringLiteral("Vehículo:"), QStringLiteral("VEHICULOCODIGO"), dm_->Vehiculos(), QStringLiteral("CODIGO"), QStringLiteral("MATRICULA"));
    addChoice(QStringLiteral("Conductor:"), QStringLiteral("CONDUCTORCODIGO"), dm_->Conductores(), QStringLiteral("CODIGO"),
              QStringLiteral("NOMCOMPLETO"));
    addNumber(QStringLiteral("Kilómetros:"), QStringLiteral("KILOMETROS"), 0, INT_MAX);
    addChoice(QStringLiteral("Combustible"), QStringLiteral("TIPOCOMBUSTIBLECODIGO"), dm_->TiposCombustible(), QStringLiteral("CODIGO"),
              QStringLiteral("TIPOCOMBUSTIBLE"));
    litros = addMoney(QStringLiteral("Litros"), QStringLiteral("LITROS"), 4);
    precio = addMoney(QStringLiteral("Precio litro"), QStringLiteral("PRECIO"), 4);
    // The rate and the kind of tax share one form row, so both controls are built and bound by
    // hand, each to its own field.
    tipoIva = new QLineEdit(this);
    tipoIva->setAlignment(Qt::AlignRight);
    tipoIva->setObjectName(QStringLiteral("edTipoIva"));
    tipoImpuesto = new QComboBox(this);
    tipoImpuesto->setObjectName(QStringLiteral("cbTipoImpuesto"));
    llenaCombo(tipoImpuesto, dm_->TiposImpuesto(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    auto* filaIva = new QHBoxLayout;
    filaIva->addWidget(tipoIva);
    filaIva->addWidget(tipoImpuesto, 1);
    form()->addRow(QStringLiteral("% Impuesto"), filaIva);
    fields().bindMoney(tipoIva, QStringLiteral("TIPOIVA"), 2);
    fields().bind(tipoImpuesto, QStringLiteral("TIPOIMPUESTO"));
    base = addMoney(QStringLiteral("Base imponible"), QStringLiteral("BASEIMPONIBLE"), decimales);
    impuestos = addMoney(QStringLiteral("Impuestos"), QStringLiteral("TOTALIMPUESTO"), decimales);
    total = addMoney(QStringLiteral("Total"), QStringLiteral("TOTAL"), decimales);
    // These three amounts are shown but not typed. Being read-only and out of the focus order does
    // not stop mouse events, so the double click on the total still arrives.
    for (QLineEdit* e : {base, impuestos, total}) {
        e->setReadOnly(true);
        e->setFocusPolicy(Qt::NoFocus);
    }
    QFont negrita = total->font();
    negrita.setBold(true);
    total->setFont(negrita);
    total->installEventFilter(this);
    totalIvaIncluido = new QLineEdit(this);
    totalIvaIncluido->setObjectName(QStringLiteral("edTotalIvaIncluido"));
    totalIvaIncluido->setAlignment(Qt::AlignRight);
    totalIvaIncluido->setPlaceholderText(QStringLiteral("Total IVA inc."));
    totalIvaIncluido->setToolTip(QStringLiteral("Total IVA inc."));
    totalIvaIncluido->installEventFilter(this);
    totalIvaIncluido->hide();
    form()->addRow(QString(), totalIvaIncluido);
    // editingFinished comes on Enter and also when the focus leaves the box, so the slot has to
    // cope with being called for a box that was just hidden.
    connect(totalIvaIncluido, &QLineEdit::editingFinished, this, &TfrmRepostaje::AplicaTotalIvaIncluido);
    addCheck(QStringLiteral("Surtidor propio"), QStringLiteral("SURTIDORPROPIO"));

    // The fuel station.
    panelGasolinera = new QGroupBox(this);
    panelGasolinera->setObjectName(QStringLiteral("pnlGasolinera"));
    auto* g = new QFormLayout(panelGasolinera);
    gasolinera = new widgets::TVelEditComboButton(panelGasolinera);
    gasolinera->setObjectName(QStringLiteral("VelEditCBBGasolinera"));
    gasolinera->SetLookup(&dm_->Gasolineras(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    gasolinera->SetIncrementalSearch(true);
    g->addRow(QStringLiteral("Gasolinera:"), gasolinera);
    // A station chosen here ends up in PROVEEDORCODIGO, and the change of that field is what
    // reloads the address list.
    widgets::bindLookup(fields(), &r, gasolinera, QStringLiteral("PROVEEDORCODIGO"));
    direccion = new QComboBox(panelGasolinera);
    direccion->setObjectName(QStringLiteral("cbDireccion"));
    g->addRow(QStringLiteral("Dirección:"), direccion);
    fields().bind(direccion, QStringLiteral("PROVEEDORDIRECCION"));
    // Builds a text box limited to the given number of characters, adds it to the station panel
    // and binds it to the field. The box is returned so that the caller can name it.
    const auto texto = [&](const QString& etiqueta, const QString& campo, int largo) {
        auto* e = new QLineEdit(panelGasolinera);
        e->setMaxLength(largo);
        g->addRow(etiqueta, e);
        fields().bind(e, campo);
        return e;
    };
    texto(QString(), QStringLiteral("GASOLINERADIRECCION"), 250)->setObjectName(QStringLiteral("edGasolineraDireccion"));
    texto(QStringLiteral("Cód. postal:"), QStringLiteral("GASOLINERACP"), 10);
    texto(QStringLiteral("Población:"), QStringLiteral("GASOLINERAPOBLACION"), 100);
    texto(QStringLiteral("Provincia:"), QStringLiteral("GASOLINERAPROVINCIA"), 100);
    pais = new QComboBox(panelGasolinera);
    pais->setObjectName(QStringLiteral("cbPais"));
    llenaCombo(pais, dm_->Paises(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    g->addRow(QStringLiteral("País:"), pais);
    fields().bind(pais, QStringLiteral("GASOLINERAPAISCODIGO"));
    body()->addWidget(panelGasolinera);

    // The panel follows the module's signal rather than the check box, so it reflects what the
    // record holds.
    connect(dm_.get(), &TDmRepostaje::CambiaSurtidorPropio, this, &TfrmRepostaje::MuestraPanelGasolinera);
    // The addresses follow the station chosen.
    connect(&r, &db::RecordSet::fieldChanged, this, [this, &r](int, int campo) {
        // The signal covers changes of other fields too and gives only an index, so the name is
        // looked up and everything but the station code is ignored.
        if (r.fieldDef(campo).name.compare(QStringLiteral("PROVEEDORCODIGO"), Qt::CaseInsensitive) == 0) cargaDirecciones();
    });
}

TfrmRepostaje::~TfrmRepostaje() = default;

// Refills the address combo from the module and then selects the record's address. With codes 1
// and 3 in the list and 3 in the record, index 1 is selected. A null address, or one that is not
// in the list, gives -1, which leaves the combo without a selection instead of on its first item.
void TfrmRepostaje::cargaDirecciones()
{
    llenaCombo(direccion, dm_->Direcciones(), QStringLiteral("CODIGO"), QStringLiteral("DESCRIPCION"));
    const QVariant actual = dm_->Repostaje().value(QStringLiteral("PROVEEDORDIRECCION"));
    direccion->setCurrentIndex(actual.isValid() && !actual.isNull() ? direccion->findData(actual) : -1);
}

// The module prepares the record first and the address items are loaded before start(), so the
// combo has its entries when editing begins. The panel is set explicitly at the end and does not
// depend on a signal having come.
void TfrmRepostaje::Nuevo()
{
    dm_->Nuevo();
    cargaDirecciones();
    start();
    MuestraPanelGasolinera();
}

// Returns false before touching any control when the module cannot load the code; the caller then
// discards the window. Otherwise it follows the same order as Nuevo.
bool TfrmRepostaje::Modificar(int codigo)
{
    if (!dm_->Modificar(codigo)) return false;
    cargaDirecciones();
    start();
    MuestraPanelGasolinera();
    return true;
}

// Hides the station panel only when a record exists and its SURTIDORPROPIO is 1. A closed or empty
// record set, a null and a 0 all leave it visible. The open and empty checks come first so that no
// field is read without a row.
void TfrmRepostaje::MuestraPanelGasolinera()
{
    const db::RecordSet& r = dm_->Repostaje();
    const bool propio = r.isOpen() && !r.isEmpty() && !r.isNull(QStringLiteral("SURTIDORPROPIO")) && r.asInt(QStringLiteral("SURTIDORPROPIO")) == 1;
    panelGasolinera->setVisible(!propio);
}

// Hands the typed tax-included total to the module. Text that does not parse as an amount leaves
// the record untouched and the box open for correction.
void TfrmRepostaje::AplicaTotalIvaIncluido()
{
    // Hiding the focused box moves the focus and can emit editingFinished again; this test stops a
    // second pass and also keeps a dismissed value from being applied.
    if (!totalIvaIncluido->isVisible()) return;
    const auto valor = Currency::parseDisplay(totalIvaIncluido->text().trimmed().toStdString());
    if (!valor) return;
    // What is still only in the controls goes into the record first, so the module does not work
    // with outdated values.
    fields().store();
    dm_->PrecioDesdeTotalIvaIncluido(*valor);
    totalIvaIncluido->hide();
}

// A double click on the total opens the tax-included box, emptied so that an earlier amount cannot
// be applied again. A double click on that box closes it without applying anything. Returning true
// consumes the click; other events go on to the base class.
bool TfrmRepostaje::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonDblClick) {
        if (watched == total) {
            totalIvaIncluido->clear();
            totalIvaIncluido->show();
            totalIvaIncluido->setFocus();
            return true;
        }
        if (watched == totalIvaIncluido) {
            totalIvaIncluido->hide();
            return true;
        }
    }
    return widgets::EditWindow::eventFilter(watched, event);
}

// Returns nothing, so a refused save is reported to the caller by throwing db::Refused.
void TfrmRepostaje::saveRecord()
{
    // Lookup boxes are brought up to date before saving, so that a code just typed is part of what
    // is stored.
    widgets::updateLookups(this);
    // A failure was told by the module; the entry stays for another try.
    if (!dm_->GuardarRepostaje()) throw db::Refused();
}

void TfrmRepostaje::cancelRecord() { dm_->Cancelar(); }

// ---- the list ----

TfrmRepostajesPrincipal::TfrmRepostajesPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), anos(new QComboBox(this)), sesion_(&sesion), dm_(sesion.Conexion(), sesion.EmpresaCodigo())
{
    setObjectName(QStringLiteral("frmRepostajesPrincipal"));
    setWindowTitle(QStringLiteral("Repostajes"));
    anos->setObjectName(QStringLiteral("cbAnos"));
    auto* filtros = new QHBoxLayout;
    filtros->addWidget(new QLabel(QStringLiteral("Años:"), this));
    filtros->addWidget(anos);
    filtros->addStretch(1);
    // Puts the year filter in second place, below the first item of the base window's layout. The
    // cast is unchecked and relies on that layout being a QVBoxLayout.
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, filtros);
    nuevo->setText(QStringLiteral("Nuevo"));
    modificar->setText(QStringLiteral("Modificar"));
    eliminar->setText(QStringLiteral("Eliminar"));
    refrescar->setText(QStringLiteral("Refrescar"));
    exportar->setText(QStringLiteral("Exportar"));
    imprimir->setVisible(false);

    anos->addItems(dm_.Anos());
    anos->addItem(kTodos);
    const int actual = anos->findText(QString::number(reloj::hoy().year()));
    anos->setCurrentIndex(actual >= 0 ? actual : anos->count() - 1);
    dm_.AbreAno(anos->currentText() == kTodos ? 0 : anos->currentText().toInt());

    db::RecordSet& l = dm_.Lista();
    // Captured by value in the formatters below, because they outlive this constructor. Null
    // amounts are shown as empty text, not as zero.
    const int decimales = sesion.Empresa().DecMostrar;
    for (const char* campo : {"PRECIO", "TOTAL", "BASEIMPONIBLE", "TOTALIMPUESTO"})
        l.onGetText(QString::fromLatin1(campo), [decimales](const db::RecordSet&, const QVariant& v) {
            return !v.isValid() || v.isNull() ? QString() : QString::fromStdString(v.value<Currency>().toDisplayString(decimales, true));
        });
    // The order matters: the leading entries also decide which columns are visible and in what
    // sequence, while the rest only get a caption. Inserting or moving an entry therefore changes
    // the grid.
    const QList<QPair<const char*, const char*>> titulos = {
        {"MATRICULA", "Matrícula"}, {"KILOMETROS", "Kilómetros"}, {"NOMBRECONDUCTOR", "Conductor"}, {"FECHAREPOSTAJE", "Fecha"},
        {"TIPOCOMBUSTIBLE", "Combustible"}, {"LITROS", "Litros"}, {"PRECIO", "Precio l."}, {"BASEIMPONIBLE", "Base imp."},
        {"TOTALIMPUESTO", "Impuestos"}, {"SURTIDORPROPIO", "Surt. propio"}, {"NOMBREPROVEEDOR", "Proveedor"},
        {"GASOLINERADIRECCION", "Gasolinera"}, {"GASOLINERAPOBLACION", "Población"}, {"TOTAL", "Importe"},
        {"TIPOIMPUESTONOMBRE", "Tipo imp."}, {"TIPOIVA", "% imp."}, {"GASOLINERAPAIS", "País"}, {"FACRECANO", "Año fac. rec."},
        {"FACRECNUMERO", "Número fac. rec."}};
    for (const auto& [campo, titulo] : titulos) l.setLabel(QString::fromLatin1(campo), QString::fromUtf8(titulo));
    // CODIGO identifies a row: it is the key that editRecord and deleteRecord read, and the one
    // abre passes to refresh.
    setRecords(&l, {QStringLiteral("CODIGO")});
    // Litres with the decimals they have, kilometres whole, the own pump as a check box.
    grid()->setColumnMask(QStringLiteral("LITROS"), QStringLiteral("#,##0.########"));
    grid()->setColumnMask(QStringLiteral("KILOMETROS"), QStringLiteral("#,##0"));
    // Only 1 counts as checked; null and any other number show as unchecked.
    grid()->setCheckColumn(QStringLiteral("SURTIDORPROPIO"), [](const QVariant& v) { return v.isValid() && !v.isNull() && v.toInt() == 1; });
    grid()->withholdColumn(QStringLiteral("EMPRESA"));
    grid()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    QStringList visibles;
    for (int i = 0; i < 13; ++i) visibles << QString::fromLatin1(titulos[i].first);
    for (const QString& campo : l.fieldNames())
        if (const int c = grid()->columnOf(campo); c >= 0) grid()->setColumnHidden(c, !visibles.contains(campo, Qt::CaseInsensitive));
    // moveSection works with visual positions, so the column's logical index is translated on each
    // pass, as earlier moves have shifted it. Filling from the left keeps the columns already
    // placed: for a wanted order A, B and a grid showing B, A, the first pass moves A from 1 to 0
    // and the second finds B already at 1.
    for (int i = 0; i < visibles.size(); ++i)
        if (const int c = grid()->columnOf(visibles[i]); c >= 0) grid()->horizontalHeader()->moveSection(grid()->horizontalHeader()->visualIndex(c), i);
    grid()->setFooterSums({QStringLiteral("LITROS"), QStringLiteral("BASEIMPONIBLE"), QStringLiteral("TOTALIMPUESTO"), QStringLiteral("TOTAL")});
    // activated is emitted only for a choice by the user, so selecting a year from code does not
    // reopen the list.
    connect(anos, &QComboBox::activated, this, [this] { FiltraAno(); });
}

TfrmRepostajesPrincipal::~TfrmRepostajesPrincipal() = default;

// Reopens the list for the chosen year, hands the records to the grid again and only then updates
// the actions, so that they match the new rows.
void TfrmRepostajesPrincipal::FiltraAno()
{
    dm_.AbreAno(anos->currentText() == kTodos ? 0 : anos->currentText().toInt());
    grid()->setRecords(&dm_.Lista());
    updateActions();
}

// Takes a window whose record is already loaded, and registers it before showing it so that later
// requests find it. Qt deletes it on closing. The list is the context of the connection, so the
// refresh is dropped if the list is destroyed first.
void TfrmRepostajesPrincipal::abre(TfrmRepostaje* w)
{
    ventana_ = w;
    w->setAttribute(Qt::WA_DeleteOnClose);
    connect(&w->Modulo(), &TDmRepostaje::Guardado, this, [this](int codigo) { refresh({{QStringLiteral("CODIGO"), codigo}}); });
    widgets::registerWindow(kVentanaRepostaje, w);
    widgets::showWindow(w);
}

void TfrmRepostajesPrincipal::createRecord()
{
    if (QWidget* w = widgets::openWindow(kVentanaRepostaje)) {
        widgets::bringToFront(w);
        return;
    }
    auto* w = new TfrmRepostaje(*sesion_);
    w->Nuevo();
    abre(w);
}

// An edit window that is already open keeps its own record; the key asked for is then ignored.
void TfrmRepostajesPrincipal::editRecord(const QVariantMap& key)
{
    if (QWidget* w = widgets::openWindow(kVentanaRepostaje)) {
        widgets::bringToFront(w);
        return;
    }
    if (key.isEmpty()) return;
    auto* w = new TfrmRepostaje(*sesion_);
    // The record could not be loaded, for instance because it no longer exists. The window has not
    // been registered or shown yet, so it is deleted directly, and the list is read again.
    if (!w->Modificar(key.value(QStringLiteral("CODIGO")).toInt())) {
        delete w;
        refresh();
        return;
    }
    abre(w);
}

// Nothing is deleted while an edit window is open, since it could be showing this very record.
// After the confirmation a temporary module does the deletion, and the list is refreshed only if
// that succeeds.
void TfrmRepostajesPrincipal::deleteRecord(const QVariantMap& key)
{
    if (key.isEmpty()) return;
    if (QWidget* w = widgets::openWindow(kVentanaRepostaje)) {
        widgets::bringToFront(w);
        return;
    }
    if (!MensajePregunta(QStringLiteral("¿Esta seguro de que desea eliminar este repostaje?"), 2, true)) return;
    TDmRepostaje dm(sesion_->Conexion(), sesion_->Empresa());
    if (dm.Eliminar(key.value(QStringLiteral("CODIGO")).toInt())) refresh();
}

TfrmRepostajesPrincipal* AbreRepostajes(TContextoSesion& sesion)
{
    return widgets::openOnce<TfrmRepostajesPrincipal>(QStringLiteral("FrmRepostajesPrincipal"), [&] {
        auto* w = new TfrmRepostajesPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

} // namespace logistics
