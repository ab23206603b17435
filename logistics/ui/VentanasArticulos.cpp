/*
 * Maintains warehouses, families and articles, each with a list window and an edit window.
 * Warehouses and families share the generic catalogue: the list creates a TDModCatalogo module,
 * owns it, and lends it to the edit window. Articles have their own module, TDMArticulo, created
 * by each article window; it also holds the special prices, which are edited either in a small
 * dialog or directly in the grid, as ModoLineas says. In every edit window the module is first put
 * on a record with Nuevo or Modificar and only then is start called to show it.
 * InstalaVentanasArticulos registers the functions that open the lists by name.
 */
#include "logistics/ui/VentanasArticulos.h"

#include <QAction>
#include <QComboBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QStyledItemDelegate>
#include <QVBoxLayout>

#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "core/ui/Principal.h"
#include "db/Error.h"
#include "logistics/ui/BusquedaAlmacenes.h"
#include "logistics/ui/RejillaMemoria.h"
#include "logistics/ui/VentanasRepostajes.h"
#include "treasury/ui/VentanasAcreedores.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"

namespace logistics {

namespace {

// These names identify the edit windows in the window registry and are also their object names.
// The articles list registers and looks up its window with the literal "frmArticulo", which has to
// stay equal to kVentanaArticulo.
const QString kVentanaAlmacen = QStringLiteral("frmAlmacen");
const QString kVentanaFamilia = QStringLiteral("frmFamilia");
const QString kVentanaArticulo = QStringLiteral("frmArticulo");

// Shows only the listed columns, in that order, with their captions.
void muestraColumnas(widgets::GridView* grid, db::RecordSet& filas, const QList<QPair<QString, QString>>& columnas)
{
    QStringList visibles;
    for (const auto& [campo, titulo] : columnas) {
        filas.setLabel(campo, titulo);
        visibles << campo;
    }
    // Works through every field of the record set, so a column added to a SELECT stays hidden
    // until it is listed. Fields the grid has no column for give -1 and are skipped.
    for (const QString& campo : filas.fieldNames())
        if (const int c = grid->columnOf(campo); c >= 0) grid->setColumnHidden(c, !visibles.contains(campo, Qt::CaseInsensitive));
    // Columns are placed from left to right. Each one comes from position i or further right, so
    // the ones already placed do not move. For warehouses CODIGO goes to position 0, then NOMBRE
    // to 1, and the hidden columns end up behind the visible ones.
    for (int i = 0; i < visibles.size(); ++i)
        if (const int c = grid->columnOf(visibles[i]); c >= 0) grid->horizontalHeader()->moveSection(grid->horizontalHeader()->visualIndex(c), i);
}

// A grid cell holding an amount: edited as the es_ES text shown, written back as an amount.
class DelegadoImporte : public QStyledItemDelegate {
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // Loads the text shown in the cell rather than the raw value, so the user edits the amount in
    // the form setModelData can parse back.
    void setEditorData(QWidget* editor, const QModelIndex& index) const override
    {
        if (auto* e = qobject_cast<QLineEdit*>(editor)) e->setText(index.data(Qt::DisplayRole).toString());
    }
    // An empty text stores null, which is different from an amount of zero. A text that cannot be
    // parsed is reported and the model is not touched, so the cell goes back to its earlier
    // amount.
    void setModelData(QWidget* editor, QAbstractItemModel* model, const QModelIndex& index) const override
    {
        auto* e = qobject_cast<QLineEdit*>(editor);
        if (!e) return;
        const QString texto = e->text().trimmed();
        if (texto.isEmpty()) {
            model->setData(index, QVariant());
            return;
        }
        const auto importe = Currency::parseDisplay(texto.toStdString());
        if (!importe) {
            MensajeAviso(QStringLiteral("\"%1\" no es un importe válido.").arg(texto), true);
            return;
        }
        model->setData(index, QVariant::fromValue(*importe));
    }
};

// Works on its own copy of the description and replaces the whole label map, without merging:
// labels the description had for fields not listed are lost.
DescripcionCatalogo conEtiquetas(DescripcionCatalogo d, const QMap<QString, QString>& etiquetas)
{
    d.etiquetas = etiquetas;
    return d;
}

} // namespace

// ---- warehouses ----

TfrmAlmacen::TfrmAlmacen(TDModCatalogo& modulo, QWidget* parent) : widgets::EditWindow(parent), modulo_(&modulo)
{
    setObjectName(kVentanaAlmacen);
    setWindowTitle(QStringLiteral("Almacén"));
    setModule(&modulo);
    refusedPrefix = QStringLiteral("El campo\r\n");
    codigo = addText(QStringLiteral("Código:"), QStringLiteral("CODIGO"));
    // The code is shown but not typed: read-only, and without focus, so that Tab skips it and the
    // name is the first field reached.
    codigo->setReadOnly(true);
    codigo->setFocusPolicy(Qt::NoFocus);
    nombre = addText(QStringLiteral("Nombre:"), QStringLiteral("NOMBRE"), 250);
    addText(QStringLiteral("Dirección:"), QStringLiteral("DIRECCION"), 250);
    addText(QStringLiteral("Localidad:"), QStringLiteral("LOCALIDAD"), 250);
    addText(QStringLiteral("Provincia:"), QStringLiteral("PROVINCIA"), 250);
    addText(QStringLiteral("Cód. postal:"), QStringLiteral("CODPOSTAL"), 10);
    addText(QStringLiteral("País:"), QStringLiteral("PAIS"), 250);
}

// Returning true means the error has been dealt with and the user told; false leaves any other
// database error to the caller.
bool TfrmAlmacen::handleSaveError(const db::Error& e)
{
    if (e.isValidation()) {
        MensajeError(QStringLiteral("El campo\r\n") + e.detail(), true);
        return true;
    }
    // Codes taken meanwhile were renumbered, and each failed retry told, by the module.
    if (e.isUniqueViolation()) return true;
    return false;
}

// When the module had to give the record another code, the window does not close: the record is
// opened again under its new key and shown, so the user sees the code it was really saved with.
// Without renumbering the window closes as usual.
bool TfrmAlmacen::closeAfterSave()
{
    if (!modulo_->Renumerado()) return true;
    if (modulo_->Modificar(modulo_->ClaveRegistro())) start();
    return false;
}

TfrmAlmacenesPrincipal::TfrmAlmacenesPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::CatalogueListWindow(
          new TDModCatalogo(sesion.Conexion(), sesion.EmpresaCodigo(),
                            conEtiquetas(DescripcionAlmacenes(), {{QStringLiteral("CODIGO"), QStringLiteral("Codigo")},
                                                                  {QStringLiteral("NOMBRE"), QStringLiteral("Nombre")},
                                                                  {QStringLiteral("DIRECCION"), QStringLiteral("Dirección")},
                                                                  {QStringLiteral("LOCALIDAD"), QStringLiteral("Población")},
                                                                  {QStringLiteral("CODPOSTAL"), QStringLiteral("C.P.")}})),
          kVentanaAlmacen, [](TDModCatalogo& m) -> widgets::EditWindow* { return new TfrmAlmacen(m); }, parent),
      buscar(new QAction(QStringLiteral("&Buscar"), this)), sesion_(&sesion)
{
    // The module was created in the base class's initialiser, before this window could be its
    // parent. From here the window owns it and deletes it with itself.
    module()->setParent(this);
    setObjectName(QStringLiteral("frmAlmacenesPrincipal"));
    setWindowTitle(QStringLiteral("Almacenes"));
    nuevo->setText(QStringLiteral("&Nueva"));
    // Runs after the base constructor has set up the list, since it works on the columns already
    // in the grid.
    muestraColumnas(grid(), module()->Lista(),
                    {{QStringLiteral("CODIGO"), QStringLiteral("Codigo")}, {QStringLiteral("NOMBRE"), QStringLiteral("Nombre")},
                     {QStringLiteral("DIRECCION"), QStringLiteral("Dirección")}, {QStringLiteral("LOCALIDAD"), QStringLiteral("Población")},
                     {QStringLiteral("CODPOSTAL"), QStringLiteral("C.P.")}});
    setSearchColumn(grid()->columnOf(QStringLiteral("CODIGO")));
    buscar->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_B));
    // Adding the action to the window is what makes Ctrl+B work here.
    addAction(buscar);
    connect(buscar, &QAction::triggered, this, &TfrmAlmacenesPrincipal::Buscar);
}

void TfrmAlmacenesPrincipal::Buscar()
{
    TfrmAlmacenBusquedas d(sesion_->Conexion(), sesion_->EmpresaCodigo(), this);
    d.exec();
    // The result of exec is not looked at: the chosen code decides, and TrasBusqueda ignores it
    // when it is not above 0.
    TrasBusqueda(d.AlmacenSeleccionado);
}

// Puts the list on the warehouse found. If the list does not have it, for instance because it was
// created after the list was loaded, the list is reloaded once and the focus tried again; if it is
// still missing nothing more happens. When the company's setting is 1 the warehouse is also opened
// for editing.
void TfrmAlmacenesPrincipal::TrasBusqueda(int codigo)
{
    if (codigo <= 0) return;
    const QVariantMap clave{{QStringLiteral("CODIGO"), codigo}};
    if (!focusKey(clave)) {
        refresh(clave);
        if (!focusKey(clave)) return;
    }
    if (sesion_->Empresa().EmpresaACCIONDESPUESBUSQUEDA == 1) editRecord(clave);
}

// ---- families ----

TFrmFamilia::TFrmFamilia(TDModCatalogo& modulo, QWidget* parent) : widgets::EditWindow(parent)
{
    setObjectName(kVentanaFamilia);
    setWindowTitle(QStringLiteral("Familia"));
    setModule(&modulo);
    unsavedQuestion = QStringLiteral("Si cancela perderá los cambios que hayan sido realizados en esta familia.\r\n"
                                     "¿Esta seguro de que desea cancelar?");
    codigo = addText(QStringLiteral("Código:"), QStringLiteral("CODIGO"));
    codigo->setReadOnly(true);
    codigo->setFocusPolicy(Qt::NoFocus);
    nombre = addText(QStringLiteral("Nombre:"), QStringLiteral("NOMBRE"), 250);
    observaciones = new QPlainTextEdit(this);
    observaciones->setObjectName(QStringLiteral("memObservaciones"));
    form()->addRow(QStringLiteral("Observaciones:"), observaciones);
    // The notes box is made by hand because addText supplies a single-line editor, so its form row
    // and its field binding have to be added here too.
    fields().bind(observaciones, QStringLiteral("OBSERVACIONES"));
    aceptar->setText(QStringLiteral("&Aceptar"));
    cancelar->setText(QStringLiteral("&Cancelar"));
}

// Turns the window into a viewer. It is called after start, on a record the module has already
// opened through Modificar, so closing still has to release that record.
void TFrmFamilia::Consultar()
{
    nombre->setReadOnly(true);
    observaciones->setReadOnly(true);
    cancelar->hide();
    // The one button only closes: nothing is being edited.
    aceptar->disconnect();
    // disconnect has removed every connection of the button, including the one that saved. The new
    // one cancels the record and calls QDialog::reject directly, passing over EditWindow's own
    // reject.
    connect(aceptar, &QPushButton::clicked, this, [this] {
        cancelRecord();
        QDialog::reject();
    });
}

TFrmFamiliasPrincipal::TFrmFamiliasPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::CatalogueListWindow(
          new TDModCatalogo(sesion.Conexion(), sesion.EmpresaCodigo(),
                            conEtiquetas(DescripcionFamilias(), {{QStringLiteral("CODIGO"), QStringLiteral("Código")},
                                                                 {QStringLiteral("NOMBRE"), QStringLiteral("Nombre")}})),
          kVentanaFamilia, [](TDModCatalogo& m) -> widgets::EditWindow* { return new TFrmFamilia(m); }, parent)
{
    module()->setParent(this);
    setObjectName(QStringLiteral("frmFamiliasPrincipal"));
    setWindowTitle(QStringLiteral("Familias"));
    modificar->setText(QStringLiteral("&Editar"));
    muestraColumnas(grid(), module()->Lista(),
                    {{QStringLiteral("CODIGO"), QStringLiteral("Código")}, {QStringLiteral("NOMBRE"), QStringLiteral("Nombre")}});
    grid()->setSelectionMode(QAbstractItemView::ExtendedSelection);
    // A double click shows the family without changing it.
    disconnect(grid(), &QTableView::doubleClicked, this, nullptr);
    // The connection is made after the disconnect because the disconnect drops every double-click
    // connection whose receiver is this window, and this lambda, with this window as its context,
    // would go too.
    connect(grid(), &QTableView::doubleClicked, this, [this] {
        if (!currentKey().isEmpty()) consultRecord(currentKey());
    });
}

// Passing the current key keeps the focus on the same family after the reload.
void TFrmFamiliasPrincipal::RefrescaFamilias() { refresh(currentKey()); }

void TFrmFamiliasPrincipal::consultRecord(const QVariantMap& key)
{
    if (widgets::EditWindow* w = editWindow()) {
        widgets::bringToFront(w);
        return;
    }
    // The window is created first, but shown only if the module can open the family. On failure it
    // has never been shown, so WA_DeleteOnClose would not act and it is deleted by hand; the list
    // is reloaded because the row may be out of date. The window is registered under the same name
    // as the editing window, so the two are never open together.
    auto* w = new TFrmFamilia(*module());
    w->setAttribute(Qt::WA_DeleteOnClose);
    if (!module()->Modificar(key)) {
        delete w;
        refresh();
        return;
    }
    w->start();
    w->Consultar();
    widgets::registerWindow(kVentanaFamilia, w);
    widgets::showWindow(w);
}

void TFrmFamiliasPrincipal::deleteRecord(const QVariantMap& key)
{
    if (key.isEmpty() || editWindow()) return;
    // The family focused afterwards: the next one, or the previous one after the last.
    db::RecordSet& lista = module()->Lista();
    // Positions here are those shown in the grid, which sorting or filtering can make different
    // from the rows of the record set. With five rows, deleting position 1 focuses position 2;
    // deleting the last, 4, focuses 3; deleting the only row gives -1 and leaves the key empty.
    const int mostrada = grid()->shownRowOf(lista.currentRow());
    QVariantMap siguiente;
    const int otra = mostrada + 1 < grid()->shownRowCount() ? mostrada + 1 : mostrada - 1;
    // The neighbour's code is read before the deletion, because positions shift once the row is
    // gone and the key does not.
    if (otra >= 0 && otra != mostrada) siguiente.insert(QStringLiteral("CODIGO"), grid()->cellValue(otra, QStringLiteral("CODIGO")));
    // When the module does not delete the family, the list and its focus stay as they are.
    if (!module()->Eliminar(key)) return;
    refresh(siguiente);
    if (!siguiente.isEmpty()) focusKey(siguiente);
}

// ---- special prices ----

TfrmArticuloPrecio::TfrmArticuloPrecio(TDMArticulo& dm, QWidget* parent)
    : QDialog(parent), grupo(new QComboBox(this)), precio(new QLineEdit(this)), aceptar(new QPushButton(QStringLiteral("Aceptar"), this)),
      cancelar(new QPushButton(QStringLiteral("Cancelar"), this)), dm_(&dm), campos_(new widgets::FieldBinder(&dm.Precios(), this))
{
    setObjectName(QStringLiteral("frmArticuloPrecio"));
    // The price with every decimal it holds; a text that is no amount is refused naming it.
    dm.Precios().setLabel(QStringLiteral("CLIENTEGRUPOCODIGO"), QStringLiteral("Grupo"));
    dm.Precios().setLabel(QStringLiteral("PRECIO"), QStringLiteral("Precio"));
    campos_->bind(grupo, QStringLiteral("CLIENTEGRUPOCODIGO"));
    campos_->bindMoney(precio, QStringLiteral("PRECIO"), 2);
    // The binder reports a refused value through this signal, so the callers of store only have to
    // stop when it returns false. An empty message shows nothing.
    connect(campos_, &widgets::FieldBinder::refused, this, [](const QString& m) {
        if (!m.isEmpty()) MensajeAviso(m, true);
    });
    setWindowTitle(QStringLiteral("Precio especial de artículo"));
    grupo->setObjectName(QStringLiteral("cbGrupo"));
    precio->setObjectName(QStringLiteral("edPrecio"));
    precio->setAlignment(Qt::AlignRight);
    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("Grupo:"), grupo);
    form->addRow(QStringLiteral("Precio:"), precio);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addLayout(botones);
    aceptar->setDefault(true);
    connect(aceptar, &QPushButton::clicked, this, &TfrmArticuloPrecio::Aceptar);
    connect(cancelar, &QPushButton::clicked, this, &TfrmArticuloPrecio::reject);
}

// The record set has to be in insert or edit before this runs. The group box is filled before
// load, because load can only select a group that is already among the items. Each item shows the
// group's name and carries its code, which is the value stored.
void TfrmArticuloPrecio::muestra()
{
    db::RecordSet& p = dm_->Precios();
    grupo->clear();
    db::RecordSet& g = dm_->GruposLibres();
    for (int i = 0; i < g.rowCount(); ++i)
        grupo->addItem(g.textAt(i, g.fieldIndex(QStringLiteral("NOMBRE"))), g.valueAt(i, g.fieldIndex(QStringLiteral("CODIGO"))));
    campos_->load();
    // Taken after load, as the starting point modificado compares with.
    inicial_ = p.snapshot();
}

void TfrmArticuloPrecio::Nuevo()
{
    dm_->NuevoPrecio();
    muestra();
}

void TfrmArticuloPrecio::Modificar()
{
    // With no price there is no row to edit, and the dialog would be left unfilled; EditarPrecio
    // checks the same before creating it.
    if (dm_->Precios().isEmpty()) return;
    dm_->Precios().edit();
    // The free groups are read again once the row is in edit, and before muestra fills the box
    // with them.
    dm_->RefrescaGrupos();
    muestra();
}

// Stores the editors first, since the comparison looks at the record and not at the controls. A
// value that cannot be stored counts as a change, so that cancelling still asks before it is lost.
bool TfrmArticuloPrecio::modificado()
{
    if (!campos_->store()) return true;
    return !dm_->Precios().changedFields(inicial_).isEmpty();
}

// Two checks can stop the dialog from closing: store, when a text does not convert, and post, when
// the record set refuses the row. In both cases the row stays in edit and the user can correct it.
void TfrmArticuloPrecio::Aceptar()
{
    db::RecordSet& p = dm_->Precios();
    if (!campos_->store()) return;
    try {
        p.post();
    } catch (const db::Refused& e) {
        MensajeAviso(e.message(), true);
        return;
    }
    accept();
}

// Reached from the cancel button, from Escape and from closing the dialog. After the question the
// pending row is cancelled, which removes a new row and restores an edited one. The state is
// tested because there is nothing to cancel when no row is being edited.
void TfrmArticuloPrecio::reject()
{
    if (modificado() && !MensajePregunta(QStringLiteral("Si cancela perderá los cambios que hayan sido realizados en este precio.\r\n"
                                                         "¿Está seguro de que desea cancelar?"),
                                         2, true))
        return;
    db::RecordSet& p = dm_->Precios();
    if (p.state() == db::RecordSet::State::Edit || p.state() == db::RecordSet::State::Insert) p.cancel();
    QDialog::reject();
}

// ---- the article window ----

TFrmArticulo::TFrmArticulo(TContextoSesion& sesion, QWidget* parent)
    : widgets::EditWindow(parent), sesion_(&sesion), dm_(std::make_unique<TDMArticulo>(sesion.Conexion(), sesion.EmpresaCodigo())),
      ajusteProvAcre_(sesion.Empresa().EmpresaArticulosProvAcre)
{
    setObjectName(kVentanaArticulo);
    setWindowTitle(QStringLiteral("Artículo"));
    // The user's choice between window and grid comes from the main window. Without a main window
    // the member keeps its initial value.
    if (TfrmPrincipal* principal = FrmPrincipal()) ModoLineas = principal->ModoLineas;
    // The fields added below are bound to this record set, so it has to be set first.
    setRecords(&dm_->Articulo());
    addText(QStringLiteral("Descripción:"), QStringLiteral("DESCRIPCION"), 250);

    // Suppliers, creditors or both by the company's setting.
    QString filtro;
    // With 1 only suppliers are listed, and a null ESACREEDOR counts as supplier; with 2 only
    // creditors; with any other value the filter stays empty and both appear. The label of the
    // field and the search window follow the same setting.
    if (ajusteProvAcre_ == 1) filtro = QStringLiteral(" AND COALESCE(ESACREEDOR, 0) = 0");
    else if (ajusteProvAcre_ == 2) filtro = QStringLiteral(" AND ESACREEDOR = 1");
    proveedores_.setSelectSql(QStringLiteral("SELECT CODIGO, NOMBRE FROM PROVEEDORES WHERE EMPRESA = :EMPRESA%1 ORDER BY NOMBRE").arg(filtro));
    proveedores_.setParam(QStringLiteral("EMPRESA"), sesion.EmpresaCodigo());
    proveedores_.open(sesion.Conexion());
    proveedores_.fetchAll();
    proveedor = new widgets::TVelEditComboButton(this);
    proveedor->setObjectName(QStringLiteral("VelEditCBBProveedor"));
    proveedor->SetLookup(&proveedores_, QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    proveedor->SetIncrementalSearch(true);
    etiquetaProveedor = new QLabel(ajusteProvAcre_ == 1 ? QStringLiteral("Proveedor:")
                                   : ajusteProvAcre_ == 2 ? QStringLiteral("Acreedor:")
                                                          : QStringLiteral("Prov./Acre.:"),
                                   this);
    form()->addRow(etiquetaProveedor, proveedor);
    // Ties the box to PROVCODIGO: the list shows the name, the article keeps the code.
    widgets::bindLookup(fields(), &dm_->Articulo(), proveedor, QStringLiteral("PROVCODIGO"));
    connect(proveedor, &widgets::TVelEditComboButton::ButtonClick, this, &TFrmArticulo::BuscarProveedor);

    familia = addChoice(QStringLiteral("Familia:"), QStringLiteral("FAMILIA"), dm_->Familias(), QStringLiteral("CODIGO"), QStringLiteral("NOMBRE"));
    addText(QStringLiteral("Ref. proveedor:"), QStringLiteral("REFCLIENTE"), 250);
    addText(QStringLiteral("Cód. barras:"), QStringLiteral("BARCODE"), 20);
    addMoney(QStringLiteral("Precio de venta:"), QStringLiteral("PRECIOACTUAL"), 4);
    addMoney(QStringLiteral("Existencias:"), QStringLiteral("STOCK"), 4);
    referencia = addText(QStringLiteral("Referencia:"), QStringLiteral("REFERENCIA"), 32);
    // Tab passes over the reference; it takes the focus only with a click.
    referencia->setFocusPolicy(Qt::ClickFocus);
    addMoney(QStringLiteral("Precio de compra:"), QStringLiteral("PRECIOCOSTE"), 4);

    // Special prices.
    dm_->Precios().onGetText(QStringLiteral("PRECIO"), [](const db::RecordSet&, const QVariant& v) {
        // A price not yet entered shows as an empty cell instead of a zero.
        return !v.isValid() || v.isNull() ? QString() : TextoImporteLogistica(v.value<Currency>());
    });
    precios = new widgets::GridView;
    precios->setObjectName(QStringLiteral("cxGridPrecios"));
    precios->setParent(this);
    precios->setKeyFields({QStringLiteral("CLIENTEGRUPOCODIGO")});
    precios->setRecords(&dm_->Precios());
    precios->setEditTriggers(QAbstractItemView::NoEditTriggers);
    precios->setSelectionBehavior(QAbstractItemView::SelectRows);
    nuevoPrecio = new QPushButton(QStringLiteral("&Nuevo"), this);
    editarPrecio = new QPushButton(QStringLiteral("&Editar"), this);
    eliminarPrecio = new QPushButton(QStringLiteral("E&liminar"), this);
    aceptarPrecio = new QPushButton(QStringLiteral("&Aceptar"), this);
    cancelarPrecio = new QPushButton(QStringLiteral("&Cancelar"), this);
    // In a dialog push buttons are auto-default, so Enter in a field could press one of these and
    // change the prices by accident.
    for (QPushButton* b : {nuevoPrecio, editarPrecio, eliminarPrecio, aceptarPrecio, cancelarPrecio}) b->setAutoDefault(false);
    auto* botones = new QVBoxLayout;
    for (QPushButton* b : {nuevoPrecio, editarPrecio, eliminarPrecio, aceptarPrecio, cancelarPrecio}) botones->addWidget(b);
    botones->addStretch();
    auto* fila = new QHBoxLayout;
    fila->addWidget(precios, 1);
    fila->addLayout(botones);
    form()->addRow(QStringLiteral("Precios especiales:"), fila);
    connect(nuevoPrecio, &QPushButton::clicked, this, &TFrmArticulo::NuevoPrecio);
    connect(editarPrecio, &QPushButton::clicked, this, &TFrmArticulo::EditarPrecio);
    connect(eliminarPrecio, &QPushButton::clicked, this, &TFrmArticulo::EliminarPrecio);
    connect(aceptarPrecio, &QPushButton::clicked, this, &TFrmArticulo::AceptarPrecio);
    connect(cancelarPrecio, &QPushButton::clicked, this, &TFrmArticulo::CancelarPrecio);

    auto* observaciones = new QPlainTextEdit(this);
    observaciones->setObjectName(QStringLiteral("memObservaciones"));
    observaciones->setMaximumHeight(80);
    form()->addRow(QStringLiteral("Observaciones:"), observaciones);
    fields().bind(observaciones, QStringLiteral("OBSERVACIONES"));
    // Sets the buttons to their normal state. The columns are arranged here only if the price set
    // is already open; Nuevo and Modificar call it again once an article is loaded.
    modoRejilla(false);
}

TFrmArticulo::~TFrmArticulo() = default;

// Switches the price grid between browsing and editing in place. It can be called repeatedly, and
// changes only what is shown: putting a row in edit, posting it or cancelling it is up to the
// caller.
void TFrmArticulo::modoRejilla(bool on)
{
    db::RecordSet& p = dm_->Precios();
    if (p.isOpen()) {
        p.setLabel(QStringLiteral("NOMBREGRUPO"), QStringLiteral("Grupo"));
        p.setLabel(QStringLiteral("CLIENTEGRUPOCODIGO"), QStringLiteral("Cód. grupo"));
        p.setLabel(QStringLiteral("PRECIO"), QStringLiteral("Precio"));
        for (const QString& campo : p.fieldNames())
            if (const int c = precios->columnOf(campo); c >= 0) {
                // The group's name and the price are always visible. The group code joins them
                // only while editing in the grid, where the group is given by its code.
                const bool visible = campo == QLatin1String("NOMBREGRUPO") || campo == QLatin1String("PRECIO") ||
                                     (on && campo == QLatin1String("CLIENTEGRUPOCODIGO"));
                precios->setColumnHidden(c, !visible);
            }
        // The delegate is installed once; without the test each switch of mode would create
        // another. Views do not take ownership of a delegate, so the grid is given as its parent
        // to have it deleted.
        if (const int c = precios->columnOf(QStringLiteral("PRECIO")); c >= 0 && !precios->itemDelegateForColumn(c))
            precios->setItemDelegateForColumn(c, new DelegadoImporte(precios));
        // The position advances only for columns found, so a missing one leaves no gap in the
        // order.
        int posicion = 0;
        for (const char* campo : {"NOMBREGRUPO", "CLIENTEGRUPOCODIGO", "PRECIO"})
            if (const int c = precios->columnOf(QString::fromLatin1(campo)); c >= 0)
                precios->horizontalHeader()->moveSection(precios->horizontalHeader()->visualIndex(c), posicion++);
    }
    precios->setEditTriggers(on ? QAbstractItemView::AllEditTriggers : QAbstractItemView::NoEditTriggers);
    precios->setSelectionBehavior(on ? QAbstractItemView::SelectItems : QAbstractItemView::SelectRows);
    for (QPushButton* b : {nuevoPrecio, editarPrecio, eliminarPrecio}) b->setVisible(!on);
    for (QPushButton* b : {aceptarPrecio, cancelarPrecio}) b->setVisible(on);
    // While a price is edited in the grid the article's own accept and cancel buttons are off: the
    // row has to be accepted or cancelled first.
    aceptar->setEnabled(!on);
    cancelar->setEnabled(!on);
}

bool TFrmArticulo::Nuevo()
{
    dm_->Nuevo();
    // The module has just loaded another article, so the grid is given the price set again before
    // modoRejilla arranges its columns.
    precios->setRecords(&dm_->Precios());
    modoRejilla(false);
    start();
    return true;
}

// Returns false when the article cannot be opened, and the caller then discards the window. A lock
// held by another user gets its own notice; any other database error is shown with its text. The
// fields are filled by start only after the record is open.
bool TFrmArticulo::Modificar(int codigo)
{
    try {
        if (!dm_->ModificarArticulo(codigo)) return false;
    } catch (const db::Error& e) {
        if (e.isLockConflict()) MensajeAviso(QStringLiteral("El artículo está siendo editado por otro usuario."));
        else MensajeError(QStringLiteral("Ha ocurrido un error modificando el artículo:\r\n") + TextoErrorBaseDatos(e));
        return false;
    }
    precios->setRecords(&dm_->Precios());
    modoRejilla(false);
    start();
    return true;
}

bool TFrmArticulo::Eliminar(int codigo) { return dm_->Eliminar(codigo, true); }

int TFrmArticulo::Clave() const { return int(dm_->Articulo().asInt(QStringLiteral("CODIGO"))); }

// "Ventana" runs the dialog, which posts or cancels the row itself. "Rejilla" leaves the new row
// open in the grid until AceptarPrecio or CancelarPrecio ends it. Upper and lower case are the
// same, and any other text makes the button do nothing.
void TFrmArticulo::NuevoPrecio()
{
    if (ModoLineas.compare(QStringLiteral("Ventana"), Qt::CaseInsensitive) == 0) {
        TfrmArticuloPrecio d(*dm_, this);
        d.Nuevo();
        d.exec();
    } else if (ModoLineas.compare(QStringLiteral("Rejilla"), Qt::CaseInsensitive) == 0) {
        modoRejilla(true);
        dm_->NuevoPrecio();
        precios->setFocus();
    }
}

void TFrmArticulo::EditarPrecio()
{
    if (dm_->Precios().isEmpty()) return;
    if (ModoLineas.compare(QStringLiteral("Ventana"), Qt::CaseInsensitive) == 0) {
        TfrmArticuloPrecio d(*dm_, this);
        d.Modificar();
        d.exec();
    } else if (ModoLineas.compare(QStringLiteral("Rejilla"), Qt::CaseInsensitive) == 0) {
        modoRejilla(true);
        dm_->Precios().edit();
        precios->setFocus();
    }
}

// Posts the row being edited in the grid. A refused row is reported and the grid stays in edit
// mode, so the user can correct it or cancel. With no row in edit it only goes back to browsing.
void TFrmArticulo::AceptarPrecio()
{
    try {
        db::RecordSet& p = dm_->Precios();
        if (p.state() == db::RecordSet::State::Edit || p.state() == db::RecordSet::State::Insert) p.post();
    } catch (const db::Refused& e) {
        MensajeAviso(e.message(), true);
        return;
    }
    modoRejilla(false);
}

void TFrmArticulo::CancelarPrecio()
{
    db::RecordSet& p = dm_->Precios();
    if (p.state() == db::RecordSet::State::Edit || p.state() == db::RecordSet::State::Insert) p.cancel();
    // Called after the row has been dropped, so the free groups are worked out from the prices
    // that remain.
    dm_->RefrescaGrupos();
    modoRejilla(false);
}

void TFrmArticulo::EliminarPrecio()
{
    if (dm_->Precios().isEmpty()) return;
    if (!MensajePregunta(QStringLiteral("¿Está seguro de que desea eliminar el precio especial seleccionado?"), 2, true)) return;
    dm_->Precios().remove();
    dm_->RefrescaGrupos();
}

void TFrmArticulo::BuscarProveedor()
{
    // One pointer serves both searches because the supplier search derives from the creditor
    // search. Setting 1 opens the supplier one; every other value, including the one that lists
    // both, opens the creditor one.
    std::unique_ptr<treasury::TFrmAcreedoresBusqueda> d;
    if (ajusteProvAcre_ == 1) d = std::make_unique<treasury::TFrmProveedoresBusqueda>(*sesion_, this);
    else d = std::make_unique<treasury::TFrmAcreedoresBusqueda>(*sesion_, this);
    d->exec();
    if (d->Codigo > 0) {
        proveedor->SetValue(QString::number(d->Codigo));
        // SetValue changes only the control; this call carries the code into the article. When
        // nothing was picked, Codigo is not above 0 and the supplier stays as it was.
        proveedor->UpdateRecord();
    }
}

void TFrmArticulo::saveRecord()
{
    // A code typed in a lookup box may not have reached the record yet, so the boxes are written
    // to it before the module saves.
    widgets::updateLookups(this);
    dm_->GuardarArticulo();
}

// Always reports the error as handled, since the module has a text for every case; the window
// stays on the article.
bool TFrmArticulo::handleSaveError(const db::Error& e)
{
    MensajeAviso(TDMArticulo::TextoErrorGuardar(e), true);
    return true;
}

void TFrmArticulo::cancelRecord() { dm_->Cancelar(); }

// isModified looks at the window's own fields, so a change made only in the special prices would
// close without asking; HayCambios covers that case. When the fields have changed, the question is
// left to the base class, so it is not asked twice. A new article with no field touched is not
// asked about here.
void TFrmArticulo::reject()
{
    if (!isModified() && dm_->HayCambios() && dm_->Articulo().state() != db::RecordSet::State::Insert &&
        !MensajePregunta(unsavedQuestion, unsavedDefaultButton, true))
        return;
    widgets::EditWindow::reject();
}

// ---- the articles list ----

TFrmArticulosPrincipal::TFrmArticulosPrincipal(TContextoSesion& sesion, QWidget* parent) : widgets::ListWindow(parent), sesion_(&sesion)
{
    setObjectName(QStringLiteral("frmArticulosPrincipal"));
    setWindowTitle(QStringLiteral("Artículos"));
    // The LEFT JOINs keep articles that have no family or supplier, or whose code no longer
    // exists, with those names null.
    lista_.setSelectSql(QStringLiteral(
        "SELECT A.*, F.NOMBRE AS NOMBREFAMILIA, P.NOMBRE AS PROVNOMBRE FROM ARTICULOS A "
        "LEFT JOIN FAMILIAS F ON F.EMPRESA = A.EMPRESA AND F.CODIGO = A.FAMILIA "
        "LEFT JOIN PROVEEDORES P ON P.EMPRESA = A.EMPRESA AND P.CODIGO = A.PROVCODIGO "
        "WHERE A.EMPRESA = :EMPRESA ORDER BY A.DESCRIPCION"));
    // The query joins three tables, so the one that receives changes, and the key that finds its
    // row, have to be named.
    lista_.setUpdateTable(QStringLiteral("ARTICULOS"), {QStringLiteral("EMPRESA"), QStringLiteral("CODIGO")});
    lista_.setParam(QStringLiteral("EMPRESA"), sesion.EmpresaCodigo());
    lista_.open(sesion.Conexion());
    // Amounts with thousands separators and two decimals.
    for (const char* campo : {"STOCK", "PRECIOACTUAL", "PRECIOCOSTE"})
        lista_.onGetText(QString::fromLatin1(campo), [](const db::RecordSet&, const QVariant& v) {
            return !v.isValid() || v.isNull() ? QString() : QString::fromStdString(v.value<Currency>().toDisplayString(2, true));
        });
    setRecords(&lista_, {QStringLiteral("CODIGO")});
    grid()->withholdColumn(QStringLiteral("EMPRESA"));
    muestraColumnas(grid(), lista_,
                    {{QStringLiteral("REFERENCIA"), QStringLiteral("Referencia")}, {QStringLiteral("DESCRIPCION"), QStringLiteral("Descripción")},
                     {QStringLiteral("PROVNOMBRE"), QStringLiteral("Proveedor")}, {QStringLiteral("NOMBREFAMILIA"), QStringLiteral("Familia")},
                     {QStringLiteral("STOCK"), QStringLiteral("Existencias")}});
    // These columns start out hidden; the captions are there for when they are shown.
    lista_.setLabel(QStringLiteral("REFCLIENTE"), QStringLiteral("Ref. proveedor"));
    lista_.setLabel(QStringLiteral("BARCODE"), QStringLiteral("Cód. barras"));
    lista_.setLabel(QStringLiteral("PRECIOACTUAL"), QStringLiteral("Precio venta"));
    lista_.setLabel(QStringLiteral("PRECIOCOSTE"), QStringLiteral("Precio coste"));
    setSearchColumn(grid()->columnOf(QStringLiteral("DESCRIPCION")));
    imprimir->setVisible(false);
}

// Takes a window whose record is already loaded, and shows it. Each save reloads the list and
// passes the saved article's code as the row to return to. The connection has the list as its
// context, so it ends if the list is destroyed first.
void TFrmArticulosPrincipal::abreVentana(TFrmArticulo* w)
{
    ventana_ = w;
    w->setAttribute(Qt::WA_DeleteOnClose);
    connect(&w->DMArticulo(), &TDMArticulo::Guardado, this, [this](int codigo) { refresh({{QStringLiteral("CODIGO"), codigo}}); });
    widgets::registerWindow(QStringLiteral("frmArticulo"), w);
    widgets::showWindow(w);
}

void TFrmArticulosPrincipal::createRecord()
{
    if (QWidget* w = widgets::openWindow(QStringLiteral("frmArticulo"))) {
        widgets::bringToFront(w);
        return;
    }
    auto* w = new TFrmArticulo(*sesion_);
    w->Nuevo();
    abreVentana(w);
}

void TFrmArticulosPrincipal::editRecord(const QVariantMap& key)
{
    // The registry is asked rather than a pointer of this list, so an article window opened from
    // elsewhere is found as well and comes to the front.
    if (QWidget* w = widgets::openWindow(QStringLiteral("frmArticulo"))) {
        widgets::bringToFront(w);
        return;
    }
    if (key.isEmpty()) return;
    auto* w = new TFrmArticulo(*sesion_);
    if (!w->Modificar(key.value(QStringLiteral("CODIGO")).toInt())) {
        // The window was never shown nor registered, so it has to be deleted here; Modificar has
        // already told the user why when there was a database error.
        delete w;
        return;
    }
    abreVentana(w);
}

void TFrmArticulosPrincipal::deleteRecord(const QVariantMap& key)
{
    // Nothing is deleted while an article window is open, since it could be showing this very
    // article.
    if (key.isEmpty() || widgets::openWindow(QStringLiteral("frmArticulo"))) return;
    if (!MensajePregunta(QStringLiteral("¿Está seguro de querer eliminar el artículo seleccionado?"), 2, true)) return;
    const int codigo = key.value(QStringLiteral("CODIGO")).toInt();
    // An article used in any note or repair is kept, because deleting it would leave those lines
    // pointing at nothing. The count is made after the user confirms, just before the deletion.
    if (UsosArticulo(sesion_->Conexion(), sesion_->EmpresaCodigo(), codigo) > 0) {
        MensajeAviso(QStringLiteral("No se puede eliminar este artículo porque está relacionado con algún albarán o reparación."));
        return;
    }
    TDMArticulo dm(sesion_->Conexion(), sesion_->EmpresaCodigo());
    if (dm.Eliminar(codigo, true)) refresh();
}

// ---- openers ----

TfrmAlmacenesPrincipal* AbreAlmacenes(TContextoSesion& sesion)
{
    // The lambda creates the window only when none is open under that name. The window deletes
    // itself on closing, so callers should not keep the pointer beyond that.
    return widgets::openOnce<TfrmAlmacenesPrincipal>(QStringLiteral("frmAlmacenesPrincipal"), [&] {
        auto* w = new TfrmAlmacenesPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

TFrmFamiliasPrincipal* AbreFamilias(TContextoSesion& sesion)
{
    return widgets::openOnce<TFrmFamiliasPrincipal>(QStringLiteral("frmFamiliasPrincipal"), [&] {
        auto* w = new TFrmFamiliasPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

TFrmArticulosPrincipal* AbreArticulos(TContextoSesion& sesion)
{
    return widgets::openOnce<TFrmArticulosPrincipal>(QStringLiteral("frmArticulosPrincipal"), [&] {
        auto* w = new TFrmArticulosPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

void InstalaVentanasArticulos()
{
    // Takes a plain function pointer, which the lambdas below convert to because they capture
    // nothing. They are needed because each open function returns its own window type and the
    // registry expects a QWidget. The session is looked up at opening time, and without a main
    // module the result is nullptr.
    const auto instala = [](const QString& nombre, QWidget* (*abre)(TContextoSesion&)) {
        widgets::registerOpener(nombre, [abre]() -> QWidget* {
            TDMPrincipal* dm = DMPrincipal();
            return dm ? abre(dm->Contexto()) : nullptr;
        });
    };
    instala(QStringLiteral("frmAlmacenesPrincipal"), [](TContextoSesion& s) -> QWidget* { return AbreAlmacenes(s); });
    instala(QStringLiteral("frmFamiliasPrincipal"), [](TContextoSesion& s) -> QWidget* { return AbreFamilias(s); });
    instala(QStringLiteral("frmArticulosPrincipal"), [](TContextoSesion& s) -> QWidget* { return AbreArticulos(s); });
    instala(QStringLiteral("FrmRepostajesPrincipal"), [](TContextoSesion& s) -> QWidget* { return AbreRepostajes(s); });
}

} // namespace logistics
