/*
 * Maintains loading and unloading companies and their addresses through a list window, an edit
 * window, an address dialog and a search. The list shows companies or addresses and opens the edit
 * window to create or modify. The edit window owns a module holding one company with its
 * addresses, and the address dialog works on that same module. Saves come back to the list through
 * the module's notice signal, which makes it refresh. Edit windows shown without blocking are
 * registered under one name, which the list checks before it creates, edits or deletes.
 */
#include "masterdata/ui/VentanasEmpCargaDescarga.h"

#include <QAction>
#include <QActionGroup>
#include <QComboBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QToolBar>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"

namespace masterdata {

namespace {

// Both names serve as object name and as key in the window registry, so each must be the same
// wherever a window is registered, looked up or opened.
const QString kVentanaEdicion = QStringLiteral("frmEmpCargaDescarga");
const QString kVentanaLista = QStringLiteral("frmEmpCargaDescargaPrincipal");

// Shows `visibles` in that order, hides the rest and keeps `retenidas` out of the column chooser.
void ordenaColumnas(widgets::GridView* g, const QStringList& visibles, const QStringList& retenidas)
{
    // Fields the grid lacks are skipped, so one list can name columns that a query does not
    // return.
    for (const QString& f : retenidas)
        if (g->columnOf(f) >= 0) g->withholdColumn(f);
    // Everything is hidden first, so a column not named in visibles stays hidden even when the
    // query returns it.
    for (int c = 0; c < g->model()->columnCount(); ++c) g->setColumnHidden(c, true);
    for (int i = 0; i < visibles.size(); ++i) {
        const int c = g->columnOf(visibles[i]);
        if (c < 0) continue;
        g->setColumnHidden(c, false);
        // moveSection works with screen positions, not column numbers, and each move shifts the
        // others, so the position is asked anew every time. With columns A, B, C and visibles C,
        // B: C moves from 2 to 0, giving C, A, B; then B is found at 2 and moves to 1.
        g->horizontalHeader()->moveSection(g->horizontalHeader()->visualIndex(c), i);
    }
}

// The caller may supply the function that shows the dialog and returns its result code; without
// one the dialog runs modally with exec.
int corre(QDialog& d, const std::function<int(QDialog&)>& muestra) { return muestra ? muestra(d) : d.exec(); }

} // namespace

// ---- address dialog ----

TfrmEmpCargaDescargaDirecciones::TfrmEmpCargaDescargaDirecciones(TDMEmpCargaDescarga& modulo, QWidget* parent)
    : widgets::EditWindow(parent), modulo_(&modulo)
{
    setObjectName(QStringLiteral("frmEmpCargaDescargaDirecciones"));
    setWindowTitle(QStringLiteral("Empresa de carga/descarga"));
    // The editors work on the module's own address record set, so the module must outlive the
    // dialog and a change is seen by whoever else shows that set.
    setRecords(&modulo.Direcciones());
    addText(QStringLiteral("Delegación:"), QStringLiteral("DELEGACION"), 250)->setObjectName(QStringLiteral("edtDelegacion"));
    addText(QStringLiteral("Vía:"), QStringLiteral("TIPOVIA"), 100);
    addText(QStringLiteral("Dirección:"), QStringLiteral("DIRECCION"), 250)->setObjectName(QStringLiteral("edtDireccion"));
    addNumber(QStringLiteral("Número:"), QStringLiteral("NUMERO"), 0, 32767);
    addNumber(QStringLiteral("Puerta:"), QStringLiteral("PUERTA"), 0, 32767);
    addText(QStringLiteral("Escalera:"), QStringLiteral("ESCALERA"), 10);
    addText(QStringLiteral("Polígono:"), QStringLiteral("POLIGONO"), 250);
    addText(QStringLiteral("Localidad:"), QStringLiteral("LOCALIDAD"), 250)->setObjectName(QStringLiteral("edtLocalidad"));
    addText(QStringLiteral("Provincia:"), QStringLiteral("PROVINCIA"), 250);
    addText(QStringLiteral("Código postal:"), QStringLiteral("CODPOSTAL"), 10);
    addText(QStringLiteral("País:"), QStringLiteral("PAIS"), 250);
    addText(QStringLiteral("Teléfono:"), QStringLiteral("TELEFONO"), 35);
    addText(QStringLiteral("Fax:"), QStringLiteral("FAX"), 35);
    addText(QStringLiteral("E-mail:"), QStringLiteral("EMAIL"), 250);
    addText(QStringLiteral("Horario:"), QStringLiteral("HORARIO"), 250);
}

bool TfrmEmpCargaDescargaDirecciones::Nueva(const std::function<int(QDialog&)>& muestra)
{
    // The new row must exist before start, because the editors work on the current record. The
    // other opening methods keep the same sequence: prepare the record, start, then show.
    modulo_->NuevaDireccion();
    start();
    return corre(*this, muestra) == QDialog::Accepted;
}

bool TfrmEmpCargaDescargaDirecciones::Modificar(const std::function<int(QDialog&)>& muestra)
{
    db::RecordSet& d = modulo_->Direcciones();
    // Without a current row there is nothing to edit, so the user is told and the dialog is not
    // shown.
    if (d.isEmpty() || d.currentRow() < 0) {
        MensajeError(QStringLiteral("No existe ninguna dirección con ese código."), true);
        return false;
    }
    d.edit();
    start();
    return corre(*this, muestra) == QDialog::Accepted;
}

// ---- edit window ----

TfrmEmpCargaDescarga::TfrmEmpCargaDescarga(TContextoSesion& sesion, db::Transaction* transaccion, QWidget* parent)
    : widgets::EditWindow(parent), direcciones(new widgets::GridView(this)),
      modulo_(std::make_unique<TDMEmpCargaDescarga>(sesion.Conexion(), sesion.EmpresaCodigo(), transaccion))
{
    setObjectName(kVentanaEdicion);
    setWindowTitle(QStringLiteral("Empresa de carga/descarga"));
    // Code 0 is selected before anything is bound. Nuevo and Modificar later work on these same
    // record sets, so the editors and the grid are bound only once, here.
    modulo_->Selecciona(0);
    setRecords(&modulo_->Registro());
    addText(QStringLiteral("NIF:"), QStringLiteral("NIF"), 12);
    nombre = addText(QStringLiteral("Nombre:"), QStringLiteral("NOMBRE"), 250);
    razonSocial = addText(QStringLiteral("Razón social:"), QStringLiteral("RAZONSOCIAL"), 250);
    addText(QStringLiteral("E-mail:"), QStringLiteral("EMAIL"), 250);
    addText(QStringLiteral("Contacto:"), QStringLiteral("CONTACTO"), 250);
    auto* notas = new QPlainTextEdit(this);
    notas->setFixedHeight(60);
    form()->addRow(QStringLiteral("Observaciones:"), notas);
    // The notes box is built by hand instead of through addText, so it has to be bound to its
    // field explicitly.
    fields().bind(notas, QStringLiteral("OBSERVACIONES"));
    // The legal name starts as the name.
    connect(nombre, &QLineEdit::editingFinished, this, [this] {
        // Only an empty legal name is filled. Entering "Sol" as name copies it; changing the name
        // to "Luna" later leaves "Sol" as legal name.
        if (razonSocial->text().isEmpty()) razonSocial->setText(nombre->text());
    });

    auto* grupo = new QGroupBox(QStringLiteral("Direcciones"), this);
    auto* capa = new QVBoxLayout(grupo);
    auto* botones = new QHBoxLayout;
    auto* anadir = new QPushButton(QStringLiteral("Añadir"), grupo);
    auto* modificar = new QPushButton(QStringLiteral("Modificar"), grupo);
    auto* eliminar = new QPushButton(QStringLiteral("Eliminar"), grupo);
    for (QPushButton* b : {anadir, modificar, eliminar}) botones->addWidget(b);
    botones->addStretch();
    capa->addLayout(botones);
    direcciones->setObjectName(QStringLiteral("cxGridDirecciones"));
    // Cells are read-only because addresses are changed in their own dialog, which a double click
    // also opens.
    direcciones->setEditTriggers(QAbstractItemView::NoEditTriggers);
    direcciones->setSortingEnabled(false);
    direcciones->setRecords(&modulo_->Direcciones());
    // The column lookup goes through the grid's model, so the records must be set first. The key
    // columns are withheld from the user.
    ordenaColumnas(direcciones, {QStringLiteral("DELEGACION"), QStringLiteral("DIRECOMP"), QStringLiteral("LOCALIDAD")},
                   {QStringLiteral("EMPRESA"), QStringLiteral("CODEMPRESA"), QStringLiteral("CODDIRECCION")});
    direcciones->horizontalHeader()->setStretchLastSection(true);
    capa->addWidget(direcciones, 1);
    body()->addWidget(grupo, 1);
    connect(anadir, &QPushButton::clicked, this, &TfrmEmpCargaDescarga::NuevaDireccion);
    connect(modificar, &QPushButton::clicked, this, &TfrmEmpCargaDescarga::ModificaDireccion);
    connect(direcciones, &QAbstractItemView::doubleClicked, this, &TfrmEmpCargaDescarga::ModificaDireccion);
    connect(eliminar, &QPushButton::clicked, this, &TfrmEmpCargaDescarga::EliminaDireccion);
    resize(560, 520);
}

TfrmEmpCargaDescarga::~TfrmEmpCargaDescarga() = default;

int TfrmEmpCargaDescarga::corre() { return muestra ? muestra(*this) : exec(); }

// Returns the new company's code only when shown modally and accepted. A cancelled window gives 0,
// and so does a non-modal one, which is still open when this returns and must therefore outlive
// the call.
int TfrmEmpCargaDescarga::Nuevo(bool modal, const QString& nombreInicial)
{
    modulo_->Nuevo(nombreInicial);
    start();
    if (!modal) {
        widgets::registerWindow(kVentanaEdicion, this);
        widgets::showWindow(this);
        return 0;
    }
    if (corre() != QDialog::Accepted) return 0;
    // Name and code are read after acceptance, so they are those of the record as it was left by
    // saving.
    ResNombre = GetNombre();
    return int(modulo_->Registro().asInt(QStringLiteral("CODIGO")));
}

// The result means different things: modal, that the user accepted; non-modal, only that the
// company was found and the window shown. False without a window shown means the code does not
// exist.
bool TfrmEmpCargaDescarga::Modificar(int codigo, bool modal)
{
    if (!modulo_->Selecciona(codigo)) {
        MensajeError(QStringLiteral("No existe ninguna empresa de carga/descarga con ese código."), true);
        return false;
    }
    modulo_->Registro().edit();
    start();
    if (!modal) {
        widgets::registerWindow(kVentanaEdicion, this);
        widgets::showWindow(this);
        return true;
    }
    return corre() == QDialog::Accepted;
}

// Needs neither a selected record nor a visible window. The list passes address 0 when the whole
// company is to go. Application errors are shown and become false; other exceptions pass through
// to the caller.
bool TfrmEmpCargaDescarga::Eliminar(int codigo, int direccion)
{
    try {
        modulo_->Eliminar(codigo, direccion);
    } catch (const EVelmora& e) {
        MensajeError(e.message(), true);
        return false;
    }
    return true;
}

// Reads the record, not the editor, so text typed but not yet stored is not included.
QString TfrmEmpCargaDescarga::GetNombre() const { return modulo_->Registro().asString(QStringLiteral("NOMBRE")); }

void TfrmEmpCargaDescarga::NuevaDireccion()
{
    // The company's code is taken from what the editors hold.
    fields().store();
    // The dialog's result is not needed: the new address goes into the record set that the grid
    // already shows.
    TfrmEmpCargaDescargaDirecciones d(*modulo_, this);
    d.Nueva(muestraDireccion);
}

void TfrmEmpCargaDescarga::ModificaDireccion()
{
    const QModelIndex actual = direcciones->currentIndex();
    // The grid's row is translated to the record set's row, as the two may differ. With no current
    // cell the record set keeps its own position, and Modificar deals with an empty set.
    if (actual.isValid()) modulo_->Direcciones().moveTo(direcciones->recordRowAt(actual.row()));
    TfrmEmpCargaDescargaDirecciones d(*modulo_, this);
    d.Modificar(muestraDireccion);
}

void TfrmEmpCargaDescarga::EliminaDireccion()
{
    db::RecordSet& d = modulo_->Direcciones();
    const QModelIndex actual = direcciones->currentIndex();
    // Stricter than modifying: without a current cell nothing is deleted, so the record set's own
    // position cannot pick a row the user did not choose.
    if (d.isEmpty() || !actual.isValid()) return;
    d.moveTo(direcciones->recordRowAt(actual.row()));
    if (!MensajePregunta(QStringLiteral("¿Está seguro de que desea eliminar esta dirección?"), 2, true)) return;
    d.remove();
}

void TfrmEmpCargaDescarga::saveRecord()
{
    // saveRecord returns nothing, so a refused save has to be reported to the base window by an
    // exception.
    if (!modulo_->Guardar()) throw db::Refused();
}

// The module cancels as a whole, because it holds the addresses as well as the company record
// bound to the editors.
void TfrmEmpCargaDescarga::cancelRecord() { modulo_->Cancela(); }

// ---- search ----

TfrmEmpCargaDescargaBusqueda::TfrmEmpCargaDescargaBusqueda(TContextoSesion& sesion, QWidget* parent)
    : QDialog(parent), criterio(new QComboBox(this)), texto(new QLineEdit(this)),
      buscar(new QPushButton(QStringLiteral("Buscar"), this)), rejilla(new widgets::GridView(this)),
      modulo_(std::make_unique<TDMEmpCargaDescarga>(sesion.Conexion(), sesion.EmpresaCodigo()))
{
    setObjectName(QStringLiteral("frmEmpCargaDescargaBusqueda"));
    setWindowTitle(QStringLiteral("Búsqueda de empresa de carga/descarga"));
    // Buscar casts the position to CriterioEmpCarga, so these texts must follow the enum's order:
    // choosing "NIF", at position 2, searches with enum value 2.
    criterio->addItems({QStringLiteral("Delegación"), QStringLiteral("Dirección"), QStringLiteral("NIF"), QStringLiteral("Nombre"),
                        QStringLiteral("Razón social")});
    criterio->setCurrentIndex(static_cast<int>(CriterioEmpCarga::Nombre));
    // As default button it lets Enter in the text box start the search.
    buscar->setDefault(true);
    auto* fila = new QHBoxLayout;
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Buscar por:"), criterio);
    form->addRow(QStringLiteral("Búsqueda:"), texto);
    fila->addLayout(form, 1);
    fila->addWidget(buscar, 0, Qt::AlignBottom);
    rejilla->setObjectName(QStringLiteral("cxGrid"));
    rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* capa = new QVBoxLayout(this);
    capa->addLayout(fila);
    capa->addWidget(rejilla, 1);
    connect(buscar, &QPushButton::clicked, this, &TfrmEmpCargaDescargaBusqueda::Buscar);
    connect(rejilla, &QAbstractItemView::doubleClicked, this, [this](const QModelIndex& i) { Elige(i.row()); });
    resize(720, 440);
}

TfrmEmpCargaDescargaBusqueda::~TfrmEmpCargaDescargaBusqueda() = default;

void TfrmEmpCargaDescargaBusqueda::Buscar()
{
    const int c = criterio->currentIndex();
    // With no criterion selected the search falls back to the name with an empty text, whatever
    // was typed.
    modulo_->Busca(c < 0 ? CriterioEmpCarga::Nombre : static_cast<CriterioEmpCarga>(c), c < 0 ? QString() : texto->text().trimmed());
    rejilla->setKeyFields({QStringLiteral("CODEMPRESA"), QStringLiteral("CODDIRECCION")});
    rejilla->setRecords(&modulo_->Busqueda());
    // Columns are arranged again after each search, since the records have just been set anew. The
    // two codes are withheld from the user, yet Elige reads them from the row by field name.
    ordenaColumnas(rejilla,
                   {QStringLiteral("EMPNOMBRE"), QStringLiteral("DELEGACION"), QStringLiteral("DIRECCION"), QStringLiteral("CODPOSTAL"),
                    QStringLiteral("LOCALIDAD"), QStringLiteral("PROVINCIA")},
                   {QStringLiteral("CODEMPRESA"), QStringLiteral("CODDIRECCION")});
    rejilla->setIncrementalSearchColumn(rejilla->columnOf(QStringLiteral("EMPNOMBRE")));
}

void TfrmEmpCargaDescargaBusqueda::Elige(int fila)
{
    // Takes a row as shown in the grid. With 5 rows shown, 0 to 4 are accepted, while -1 and 5
    // leave the dialog open with its codes unchanged.
    if (fila < 0 || fila >= rejilla->shownRowCount()) return;
    // Both codes are stored before accept, so the caller finds them ready once the dialog returns.
    CodEmpresa = rejilla->cellValue(fila, QStringLiteral("CODEMPRESA")).toInt();
    CodDelegacion = rejilla->cellValue(fila, QStringLiteral("CODDIRECCION")).toInt();
    accept();
}

// ---- list window ----

TfrmEmpCargaDescargaPrincipal::TfrmEmpCargaDescargaPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), verEmpresas(new QAction(QStringLiteral("Empresas"), toolBar())),
      verDirecciones(new QAction(QStringLiteral("Direcciones"), toolBar())), buscar(new QAction(QStringLiteral("&Buscar"), toolBar())),
      sesion_(&sesion), modulo_(std::make_unique<TDMEmpCargaDescarga>(sesion.Conexion(), sesion.EmpresaCodigo()))
{
    setObjectName(kVentanaLista);
    setWindowTitle(QStringLiteral("Empresas de carga/descarga"));
    nuevo->setText(QStringLiteral("&Nuevo"));
    modificar->setText(QStringLiteral("&Modificar"));
    eliminar->setText(QStringLiteral("&Eliminar"));
    exportar->setText(QStringLiteral("E&xportar"));
    // An action group is exclusive by default, so checking one view unchecks the other.
    auto* vistas = new QActionGroup(toolBar());
    for (QAction* a : {verEmpresas, verDirecciones}) {
        a->setCheckable(true);
        vistas->addAction(a);
    }
    // Each action goes in just before refrescar, which gives the order Buscar, Empresas,
    // Direcciones, refrescar.
    toolBar()->insertAction(refrescar, buscar);
    toolBar()->insertAction(refrescar, verEmpresas);
    toolBar()->insertAction(refrescar, verDirecciones);
    // Connected to triggered, not toggled: MuestraVista checks the action itself, and setChecked
    // does not emit triggered, so it is not called again from within.
    connect(verEmpresas, &QAction::triggered, this, [this] { MuestraVista(false); });
    connect(verDirecciones, &QAction::triggered, this, [this] { MuestraVista(true); });
    connect(buscar, &QAction::triggered, this, &TfrmEmpCargaDescargaPrincipal::Buscar);
    // The edit window opened by editRecord does not block, so this signal is how the list learns
    // of a save. Notices for another company code than this module's are ignored. Passing this as
    // context ends the connection when the list is destroyed.
    connect(&AvisosEmpCargaDescarga(), &TAvisosEmpCargaDescarga::Guardado, this, [this](int empresa, int) {
        if (empresa == modulo_->Empresa()) refresh();
    });
    // The company's simple grids read rows as the grid scrolls.
    if (sesion.Empresa().EmpresaGridSimpleEmpresasCD) {
        // Set before MuestraVista opens the first record set, and on both sets because the user
        // can switch views later.
        modulo_->Empresas().setFetchBatch(200);
        modulo_->ListaDirecciones().setFetchBatch(200);
    }
    MuestraVista(false);
    resize(900, 520);
}

TfrmEmpCargaDescargaPrincipal::~TfrmEmpCargaDescargaPrincipal() = default;

// Switches the list between companies and addresses, closing the set left behind so that its rows
// are read afresh on return. The key fields given to setRecords are the ones createRecord,
// editRecord, deleteRecord and Buscar must use for that view.
void TfrmEmpCargaDescargaPrincipal::MuestraVista(bool direcciones)
{
    // Must be set before preparaColumnas runs, which chooses the columns by it.
    direccionesVista_ = direcciones;
    (direcciones ? verDirecciones : verEmpresas)->setChecked(true);
    if (direcciones) {
        modulo_->Empresas().close();
        modulo_->AbreListaDirecciones();
        setRecords(&modulo_->ListaDirecciones(), {QStringLiteral("CODEMPRESA"), QStringLiteral("CODDIRECCION")});
    } else {
        modulo_->ListaDirecciones().close();
        modulo_->AbreEmpresas();
        setRecords(&modulo_->Empresas(), {QStringLiteral("CODIGO")});
    }
    preparaColumnas();
}

void TfrmEmpCargaDescargaPrincipal::preparaColumnas()
{
    widgets::GridView* g = grid();
    if (direccionesVista_) {
        ordenaColumnas(g,
                       {QStringLiteral("EMPNOMBRE"), QStringLiteral("DELEGACION"), QStringLiteral("DIRECCIONCOMPLETA"),
                        QStringLiteral("CODPOSTAL"), QStringLiteral("LOCALIDAD"), QStringLiteral("PROVINCIA"), QStringLiteral("TELEFONO")},
                       {QStringLiteral("EMPRESA"), QStringLiteral("CODEMPRESA"), QStringLiteral("CODDIRECCION")});
        // Typed searches go to the branch name here, although the company name is the first
        // column.
        setSearchColumn(g->columnOf(QStringLiteral("DELEGACION")));
    } else {
        ordenaColumnas(g, {QStringLiteral("NOMBRE"), QStringLiteral("EMAIL"), QStringLiteral("OBSERVACIONES")},
                       {QStringLiteral("EMPRESA"), QStringLiteral("CODIGO")});
        g->setColumnWidth(g->columnOf(QStringLiteral("NOMBRE")), 280);
        g->setColumnWidth(g->columnOf(QStringLiteral("EMAIL")), 220);
        setSearchColumn(g->columnOf(QStringLiteral("NOMBRE")));
    }
    g->horizontalHeader()->setStretchLastSection(true);
}

void TfrmEmpCargaDescargaPrincipal::createRecord()
{
    // An edit window already open stops the creation; modifying and deleting start with the same
    // check.
    if (widgets::openWindow(kVentanaEdicion)) return;
    TfrmEmpCargaDescarga w(*sesion_, nullptr, this);
    w.muestra = muestra;
    const int codigo = w.Nuevo(true);
    // Nuevo returns only the company's code. That is the whole key in the company view, but an
    // address row also needs its address code, so there the focus is left alone.
    if (codigo > 0 && !direccionesVista_) focusKey({{QStringLiteral("CODIGO"), codigo}});
}

void TfrmEmpCargaDescargaPrincipal::editRecord(const QVariantMap& key)
{
    if (widgets::openWindow(kVentanaEdicion) || key.isEmpty()) return;
    // In the address view the row's company is opened, not the single address.
    const int codigo = key.value(direccionesVista_ ? QStringLiteral("CODEMPRESA") : QStringLiteral("CODIGO")).toInt();
    // The window is not modal and outlives this method, so it is made on the heap without a parent
    // and deletes itself when closed.
    auto* w = new TfrmEmpCargaDescarga(*sesion_, nullptr);
    w->setAttribute(Qt::WA_DeleteOnClose);
    // A window that failed to load was not shown and so will not be closed by the user; it has to
    // be deleted by hand.
    if (!w->Modificar(codigo, false)) delete w;
}

void TfrmEmpCargaDescargaPrincipal::deleteRecord(const QVariantMap& key)
{
    if (widgets::openWindow(kVentanaEdicion) || key.isEmpty()) return;
    const QString pregunta = direccionesVista_ ? QStringLiteral("¿Está seguro de que desea eliminar esta dirección de empresa de carga/descarga?")
                                               : QStringLiteral("¿Está seguro de que desea eliminar esta empresa de carga/descarga?");
    if (!MensajePregunta(pregunta, 2, true)) return;
    const int codigo = key.value(direccionesVista_ ? QStringLiteral("CODEMPRESA") : QStringLiteral("CODIGO")).toInt();
    // The address view deletes one address; 0 from the company view asks for the company itself.
    const int direccion = direccionesVista_ ? key.value(QStringLiteral("CODDIRECCION")).toInt() : 0;
    // Not shown at all: it is created for its module and for Eliminar's error message, and goes
    // away at the end of the method.
    TfrmEmpCargaDescarga oculta(*sesion_, nullptr);
    oculta.Eliminar(codigo, direccion);
}

void TfrmEmpCargaDescargaPrincipal::Buscar()
{
    // With an empty list there is no row to move to, so the search is not offered.
    if (!records() || records()->isEmpty()) return;
    TfrmEmpCargaDescargaBusqueda b(*sesion_, this);
    if (corre(b, muestra) != QDialog::Accepted || b.CodEmpresa <= 0) return;
    // The key takes the form of the current view. For company 7 and address 3 the address view
    // looks for CODEMPRESA 7 with CODDIRECCION 3, the company view just for CODIGO 7.
    const bool hallada = direccionesVista_
                             ? focusKey({{QStringLiteral("CODEMPRESA"), b.CodEmpresa}, {QStringLiteral("CODDIRECCION"), b.CodDelegacion}})
                             : focusKey({{QStringLiteral("CODIGO"), b.CodEmpresa}});
    grid()->setFocus();
    // When the company's setting is 1 the found record is opened at once. If the list does not
    // hold it, nothing is opened, since currentKey would then belong to another row.
    if (hallada && sesion_->Empresa().EmpresaACCIONDESPUESBUSQUEDA == 1) editRecord(currentKey());
}

TfrmEmpCargaDescargaPrincipal* AbreEmpCargaDescarga(TContextoSesion& sesion)
{
    return widgets::openOnce<TfrmEmpCargaDescargaPrincipal>(kVentanaLista, [&] {
        auto* w = new TfrmEmpCargaDescargaPrincipal(sesion);
        // The list has no parent to destroy it, so closing must delete it.
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

void InstalaVentanasEmpCargaDescarga()
{
    widgets::registerOpener(kVentanaLista, []() -> QWidget* {
        // The main module is asked for each time the opener runs, not at registration, so
        // registering needs no session. Without a main module no window is opened.
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreEmpCargaDescarga(dm->Contexto()) : nullptr;
    });
}

} // namespace masterdata
