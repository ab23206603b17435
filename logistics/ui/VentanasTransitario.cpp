/*
 * Builds the Qt windows for exporters, customs declarations (DUAs) and forwarding files, with the
 * dialogs that edit their lines. The list windows load a query into a record set, and the DUA and
 * forwarding lists reload it for the year chosen in a combo. New and edit open an editor through
 * widgets::openOnce, and the DUA and forwarding editors signal year and code on saving so the list
 * can reload at that record. The forwarding window holds its own data module: bound editors write
 * into its record set, whose change signals repaint the reference and totals, while its three
 * grids are repainted explicitly after each list operation. VentanaDocumento supplies the shared
 * saving, error and cancel handling, and the openers at the end register the lists by name.
 */
#include "logistics/ui/VentanasTransitario.h"

#include <QAction>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QDateEdit>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTableWidget>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "base/UtilidadesFormato.h"
#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "output/ImpresionModelo.h"
#include "db/Query.h"
#include "db/RenumberingInsert.h"
#include "db/Transaction.h"
#include "logistics/ui/AyudasTransitario.h"
#include "logistics/ui/TransitarioFacturar.h"
#include "masterdata/Clientes.h"
#include "masterdata/ui/BusquedaDirectorioVentana.h"
#include "masterdata/ui/VentanasClientes.h"
#include "sales/DModFacturas.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/StoredGridLayouts.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"
#include "base/Reloj.h"
#include "widgets/DateBox.h"

namespace logistics {

using namespace transitario;

// ---- exporters ----

TfrmExportadores::TfrmExportadores(TDModCatalogo& modulo, QWidget* parent) : widgets::EditWindow(parent)
{
    setObjectName(QStringLiteral("frmExportadores"));
    setWindowTitle(QStringLiteral("Exportador"));
    setModule(&modulo);
    unsavedQuestion = QStringLiteral("¿Esta seguro de querer cancelar?. Perderá las últimas actualizaciones");
    refusedPrefix = QStringLiteral("El campo\r\n");
    QLineEdit* codigo = addText(QStringLiteral("Codigo:"), QStringLiteral("CODIGO"));
    // The code can be read and copied but not typed, so the user cannot change the key of an
    // existing exporter from here.
    codigo->setReadOnly(true);
    addText(QStringLiteral("N.I.F/C.I.F:"), QStringLiteral("NIF"), 12);
    nombre = addText(QStringLiteral("Nombre:"), QStringLiteral("NOMBRE"), 250);
    razonSocial = addText(QStringLiteral("Razon Social:"), QStringLiteral("RAZONSOCIAL"), 250);
    addText(QStringLiteral("Via:"), QStringLiteral("TIPOVIA"), 10);
    addText(QStringLiteral("Dirección:"), QStringLiteral("DIRECCION"), 250);
    addNumber(QStringLiteral("Nº"), QStringLiteral("NUMERO"), 0, 32767);
    addNumber(QStringLiteral("Pta:"), QStringLiteral("PUERTA"), 0, 32767);
    addText(QStringLiteral("Esc:"), QStringLiteral("ESCALERA"), 1);
    addText(QStringLiteral("Localidad:"), QStringLiteral("LOCALIDAD"), 250);
    addText(QStringLiteral("Provincia:"), QStringLiteral("PROVINCIA"), 250);
    addText(QStringLiteral("Código Postal:"), QStringLiteral("CODPOSTAL"), 10);
    addText(QStringLiteral("País:"), QStringLiteral("PAIS"), 250);
    // The second telephone gets no row of its own. It is created and bound here, then handed to
    // the TELEFONO row below as a companion widget, so both numbers share one caption.
    auto* telefono2 = new QLineEdit(this);
    telefono2->setMaxLength(35);
    fields().bind(telefono2, QStringLiteral("TELEFONO2"));
    addText(QStringLiteral("Teléfonos:"), QStringLiteral("TELEFONO"), 35, telefono2);
    addText(QStringLiteral("Fax:"), QStringLiteral("FAX"), 35);
    addText(QStringLiteral("e-mail:"), QStringLiteral("EMAIL"), 250);
    addText(QStringLiteral("Observaciones:"), QStringLiteral("OBSERVACIONES"), 250);
    aceptar->setText(QStringLiteral("&Aceptar"));
    // Leaving the name with no legal name copies it.
    connect(nombre, &QLineEdit::editingFinished, this, [this] {
        // A legal name made up of spaces counts as empty because of trimmed(). One that is already
        // filled in is never overwritten: with name "ACME" and legal name "ACME S.L.", leaving the
        // name changes nothing.
        if (razonSocial->text().trimmed().isEmpty()) razonSocial->setText(nombre->text());
    });
}

// The result says whether the user has already been told. Validation is tested first because its
// detail completes the sentence begun by the prefix; other errors get the general text. A
// duplicate key is the one case that returns false with no message, which leaves it to the caller.
bool TfrmExportadores::handleSaveError(const db::Error& e)
{
    if (e.hasCode(db::codes::kValidation)) {
        MensajeError(QStringLiteral("El campo\r\n") + e.detail(), true);
        return true;
    }
    if (!db::isDuplicateKey(e)) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + textoError(e), true);
        return true;
    }
    return false;
}

// The base class receives the catalogue module and a factory that builds the editor for it, so the
// list never constructs TfrmExportadores directly. The module has to be created inside the
// initializer because the base needs it before this body runs.
TfrmExportadoresPrincipal::TfrmExportadoresPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::CatalogueListWindow(
          new TDModCatalogo(sesion.Conexion(), sesion.EmpresaCodigo(), DescripcionExportadores()),
          QStringLiteral("frmExportadores"),
          [](TDModCatalogo& m) -> widgets::EditWindow* { return new TfrmExportadores(m); }, parent)
{
    // The module was created in the initializer, before this window could act as its parent.
    // Making it a child now means Qt destroys it together with the window.
    module()->setParent(this);
    setObjectName(QStringLiteral("frmExportadoresPrincipal"));
    setWindowTitle(QStringLiteral("Exportadores"));
    nuevo->setText(QStringLiteral("Nuevo"));
    modificar->setText(QStringLiteral("Modificar"));
    eliminar->setText(QStringLiteral("Eliminar"));
    const QStringList visibles = {QStringLiteral("CODIGO"), QStringLiteral("NIF"), QStringLiteral("RAZONSOCIAL"),
                                  QStringLiteral("TELEFONO"), QStringLiteral("EMAIL")};
    // Columns are hidden by exclusion, so a field added to the catalogue stays out of sight until
    // it is named in visibles. The comparison ignores case, so the case in which the field names
    // arrive does not matter, and a field without a grid column gives a negative index and is
    // skipped.
    for (const QString& campo : module()->Lista().fieldNames())
        if (const int c = grid()->columnOf(campo); c >= 0) grid()->setColumnHidden(c, !visibles.contains(campo, Qt::CaseInsensitive));
    grid()->setCaptions({{QStringLiteral("CODIGO"), QStringLiteral("Código")}, {QStringLiteral("RAZONSOCIAL"), QStringLiteral("Razón social")},
                         {QStringLiteral("TELEFONO"), QStringLiteral("Teléfono")}, {QStringLiteral("EMAIL"), QStringLiteral("E-mail")}});
}

void TfrmExportadoresPrincipal::deleteRecord(const QVariantMap& key)
{
    // Two questions: the list's, then the deletion's own.
    if (!MensajePregunta(QStringLiteral("¿Esta seguro de querer borrar este Exportador?"))) return;
    if (MuestraMensaje(QStringLiteral("¿Está seguro de querer eliminarlo?"), mbIconWarning, mbYesNo) != idYes) return;
    // The list is read again only when the module reports that the record was deleted; otherwise
    // the rows stay as they are.
    if (module()->Eliminar(key.value(QStringLiteral("CODIGO")), false)) refresh();
}

// ---- lines ----

namespace {

// A line dialog's editors from its table, their captions the line's labels.
void construyeLinea(widgets::EditWindow& d, db::RecordSet& lineas, const QList<widgets::FieldSpec>& filas)
{
    widgets::FieldTable campos(d.fields(), &lineas);
    campos.build(filas, nullptr, d.form());
    // The captions shown beside the editors are collected as field and title pairs, so the record
    // set's labels and the dialog use the same words and need maintaining in one place only.
    QList<QPair<QString, QString>> titulos;
    for (const widgets::FieldSpec& f : filas) titulos << qMakePair(f.field, f.caption);
    etiquetas(lineas, titulos);
    d.aceptar->setText(QStringLiteral("&Aceptar"));
    d.aceptar->setObjectName(QStringLiteral("btnAceptar"));
    d.cancelar->setObjectName(QStringLiteral("btnCancelar"));
}

// Shortens a row whose editor the field table has to create itself: no widget is supplied. The
// last argument becomes the editor's object name, and the dialogs later use that name to get hold
// of the editor.
widgets::FieldSpec filaLinea(const QString& titulo, const QString& campo, widgets::FieldKind tipo, int tamano, const QString& nombre)
{
    // The values are matched to the members of FieldSpec by position. A member inserted or moved
    // in that struct shifts what these braces mean, here and in the other places that fill it the
    // same way.
    return widgets::FieldSpec{{}, {}, titulo, campo, tipo, tamano, {}, nullptr, {}, {}, nullptr, nombre};
}

} // namespace

// One dialog serves two kinds of line, and clase picks the columns: INSPECCIONNOMBRE and IMPORTE
// for an inspection, VARIOSTEXTO and VARIOSIMPORTE otherwise, with TIPOIVA common to both. The
// record set passed in must therefore be the one that belongs to that kind.
TfrmLineaImporte::TfrmLineaImporte(Clase clase, db::RecordSet& lineas, QWidget* parent) : widgets::EditWindow(parent)
{
    const bool inspeccion = clase == Clase::Inspeccion;
    setObjectName(inspeccion ? QStringLiteral("frmInspeccion") : QStringLiteral("frmDuaVarios"));
    setWindowTitle(inspeccion ? QStringLiteral("Inspeccion") : QStringLiteral("Varios"));
    unsavedQuestion = inspeccion ? QStringLiteral("¿Esta seguro de querer cancelar?\r\nSi cancela perderá los últimos cambios realizados.")
                                 : QStringLiteral("¿Esta seguro de querer cancelar?\rSi cancela puede perder los últimos cambios realizados.");
    unsavedDefaultButton = 1;
    setRecords(&lineas);
    using widgets::FieldKind;
    construyeLinea(*this, lineas,
                   {filaLinea(inspeccion ? QStringLiteral("Inspección") : QStringLiteral("Descripcion"),
                              inspeccion ? QStringLiteral("INSPECCIONNOMBRE") : QStringLiteral("VARIOSTEXTO"), FieldKind::Text, 250,
                              QStringLiteral("edTexto")),
                    filaLinea(QStringLiteral("Importe"), inspeccion ? QStringLiteral("IMPORTE") : QStringLiteral("VARIOSIMPORTE"),
                              FieldKind::Money, 2, QStringLiteral("edImporte")),
                    filaLinea(QStringLiteral("Tipo I.V.A."), QStringLiteral("TIPOIVA"), FieldKind::Money, 2, QStringLiteral("edTipoIva"))});
    // The editors were created by the field table, so they are fetched back by object name.
    // findChild returns null when nothing matches, which means a name changed in the rows above
    // has to be changed here too.
    texto = findChild<QLineEdit*>(QStringLiteral("edTexto"));
    importe = findChild<QLineEdit*>(QStringLiteral("edImporte"));
    tipoIva = findChild<QLineEdit*>(QStringLiteral("edTipoIva"));
}


// ---- customs declarations list ----

TfrmDuasPrincipal::TfrmDuasPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), anos(new QComboBox(this)), sesion_(&sesion)
{
    setObjectName(QStringLiteral("frmDuasPrincipal"));
    setWindowTitle(QStringLiteral("DUAs"));
    anos->setObjectName(QStringLiteral("cbAnos"));
    auto* filtros = new QHBoxLayout;
    filtros->addWidget(new QLabel(QStringLiteral("Años:"), this));
    filtros->addWidget(anos);
    filtros->addStretch(1);
    // The cast is unchecked and relies on the base window having a QVBoxLayout. Index 1 puts the
    // year filter directly below the first item of that layout.
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, filtros);
    nuevo->setText(QStringLiteral("&Nuevo"));
    modificar->setText(QStringLiteral("&Modificar"));
    eliminar->setText(QStringLiteral("&Eliminar"));
    // A null :ANO switches the year condition off, and the CAST gives the bare parameter a type
    // for the null test. The left joins keep declarations whose client or exporter is not found,
    // with an empty name. Clients are looked up under their own company parameter, which may
    // differ from the declaration's. FACTURA reads like 2024/A/15, becomes 2024//15 without a
    // series, and is empty without a number.
    lista_.setSelectSql(QStringLiteral(
        "SELECT D.EMPRESA, D.CODIGO, D.ANO, D.FECHA, D.CLIENTE, D.EXPORTADOR, D.DESTINATARIO, D.DUA, "
        "COALESCE(C.NOMBRE, '') AS NOMBRECLIENTE, COALESCE(E.NOMBRE, '') AS NOMBREEXPORTADOR, "
        "D.FACTURAANO, D.FACTURASERIE, D.FACTURANUMERO, CASE WHEN D.FACTURANUMERO IS NULL THEN '' ELSE "
        "D.FACTURAANO || '/' || COALESCE(D.FACTURASERIE, '') || '/' || D.FACTURANUMERO END AS FACTURA "
        "FROM DUAS D LEFT JOIN CLIENTES C ON C.EMPRESA = :EMPRESACLIENTES AND C.CODIGO = D.CLIENTE "
        "LEFT JOIN EXPORTADORES E ON E.EMPRESA = D.EMPRESA AND E.CODIGO = D.EXPORTADOR "
        "WHERE D.EMPRESA = :EMPRESA AND (CAST(:ANO AS VARCHAR(4)) IS NULL OR D.ANO = :ANO) "
        "ORDER BY D.DESTINATARIO, D.ANO, D.CODIGO"));
    lista_.setParam(QStringLiteral("EMPRESA"), sesion.EmpresaCodigo());
    lista_.setParam(QStringLiteral("EMPRESACLIENTES"), sesion.EmpresaClientesEmpresa());
    // The combo has to be filled before FiltraAno runs, because that method takes the year from
    // the combo's current text.
    cargaAnos(anos, sesion, QStringLiteral("DUAS"));
    // No record set has been handed to the window yet, so this first call opens the query instead
    // of refreshing it. The order matters: both company parameters are set by now, and setRecords
    // then receives a set that is already open, with the columns that the calls below look up.
    FiltraAno();
    // These two fields make up the key map that editRecord and deleteRecord receive and that
    // focusKey looks for. The company is not part of it since the query already fixes it.
    setRecords(&lista_, {QStringLiteral("ANO"), QStringLiteral("CODIGO")});
    grid()->setColumnHidden(grid()->columnOf(QStringLiteral("EMPRESA")), true);
    grid()->setCaptions({{QStringLiteral("CODIGO"), QStringLiteral("Código")}, {QStringLiteral("ANO"), QStringLiteral("Año")},
                         {QStringLiteral("FECHA"), QStringLiteral("Fecha")}, {QStringLiteral("CLIENTE"), QStringLiteral("Cód. Cliente")},
                         {QStringLiteral("EXPORTADOR"), QStringLiteral("Cód. Exportador")},
                         {QStringLiteral("DESTINATARIO"), QStringLiteral("Destinatario")},
                         {QStringLiteral("NOMBRECLIENTE"), QStringLiteral("Cliente")},
                         {QStringLiteral("NOMBREEXPORTADOR"), QStringLiteral("Exportador")},
                         {QStringLiteral("FACTURAANO"), QStringLiteral("Año Factura")},
                         {QStringLiteral("FACTURASERIE"), QStringLiteral("Serie Factura")},
                         {QStringLiteral("FACTURANUMERO"), QStringLiteral("Número Factura")},
                         {QStringLiteral("FACTURA"), QStringLiteral("Factura")}});
    // activated is emitted when the user picks an entry, not when code changes the combo. That is
    // why the search below has to call FiltraAno itself after setCurrentText.
    connect(anos, &QComboBox::activated, this, [this] { FiltraAno(); });
    buscar = toolBar()->addAction(QStringLiteral("&Buscar"));
    buscar->setObjectName(QStringLiteral("actBuscar"));
    connect(buscar, &QAction::triggered, this, [this] {
        TfrmDuasBuscar b(*sesion_, this);
        // A dialog accepted without a positive code carries no choice, so it is treated like a
        // cancelled one.
        if (b.exec() != QDialog::Accepted || b.Codigo <= 0) return;
        const QVariantMap clave{{QStringLiteral("ANO"), b.Ano}, {QStringLiteral("CODIGO"), b.Codigo}};
        // The record is looked for first among the rows already loaded, which keeps the user's
        // year filter when it can. If it is not there, for instance a 2023 declaration while 2024
        // is selected, the filter goes to all years, the list is reloaded and the search is
        // repeated.
        if (focusKey(clave)) return;
        anos->setCurrentText(kTodos);
        FiltraAno();
        focusKey(clave);
    });
}

// Turns the combo's choice into the query parameter, where the entry for all years becomes a null
// value. It also serves as the first load: while the window has no records the query is opened,
// and later calls only refresh it.
void TfrmDuasPrincipal::FiltraAno()
{
    const QString ano = anos->currentText();
    lista_.setParam(QStringLiteral("ANO"), ano == kTodos ? QVariant() : QVariant(ano));
    if (!records()) lista_.open(sesion_->Conexion());
    else refresh();
}

void TfrmDuasPrincipal::createRecord()
{
    auto* w = widgets::openOnce<TfrmDuas>(QStringLiteral("frmDuas"), [this] {
        auto* d = new TfrmDuas(*sesion_);
        // No pointer to the editor is kept in this window, so it has to free itself when it is
        // closed.
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->Nueva();
        // Giving this as the context object makes Qt drop the connection if the list is destroyed
        // while the editor is still open. The signal brings the year and code, so the refresh can
        // land on a record that was not in the list before.
        connect(d, &TfrmDuas::Guardada, this, [this](const QString& a, int c) {
            refresh({{QStringLiteral("ANO"), a}, {QStringLiteral("CODIGO"), c}});
        });
        return d;
    });
    Q_UNUSED(w)
}

void TfrmDuasPrincipal::editRecord(const QVariantMap& key)
{
    bool creada = false;
    // The key is captured by reference and is therefore valid only while this method runs. The
    // save handler inside runs later, so it works with the values that the signal carries and not
    // with key.
    auto* w = widgets::openOnce<TfrmDuas>(QStringLiteral("frmDuas"), [this, &key] {
        auto* d = new TfrmDuas(*sesion_);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->Modificar(key.value(QStringLiteral("ANO")).toString(), key.value(QStringLiteral("CODIGO")).toInt());
        connect(d, &TfrmDuas::Guardada, this, [this](const QString& a, int c) {
            refresh({{QStringLiteral("ANO"), a}, {QStringLiteral("CODIGO"), c}});
        });
        return d;
    }, &creada);
    Q_UNUSED(w)
}

// A data module is created for this one deletion. A false result or a database error leaves the
// list untouched, and the refresh is reached only after a successful deletion.
void TfrmDuasPrincipal::deleteRecord(const QVariantMap& key)
{
    try {
        TDMDuas dm(sesion_->Conexion(), sesion_->Empresa());
        if (!dm.EliminarDua(key.value(QStringLiteral("ANO")).toString(), key.value(QStringLiteral("CODIGO")).toInt())) return;
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + textoError(e), true);
        return;
    }
    refresh();
}

// ---- forwarding files: dialogs ----


TfrmTransitarioAnadirDua::TfrmTransitarioAnadirDua(TDMTransitario& dm, QWidget* parent) : QDialog(parent), dm_(&dm)
{
    setObjectName(QStringLiteral("frmTransitarioAnadirDua"));
    setWindowTitle(QStringLiteral("Añadir DUA a transitario"));
    // The range starts out as the last 365 days up to today, so declarations from late last year
    // are still offered in January.
    desde = new widgets::DateBox(reloj::hoy().addDays(-365), this);
    hasta = new widgets::DateBox(reloj::hoy(), this);
    desde->setObjectName(QStringLiteral("dtDesde"));
    hasta->setObjectName(QStringLiteral("dtHasta"));
    auto* refrescar = new QPushButton(QStringLiteral("&Refrescar"), this);
    auto* l = new QVBoxLayout(this);
    auto* f = new QHBoxLayout;
    f->addWidget(new QLabel(QStringLiteral("DUAs desde"), this));
    f->addWidget(desde);
    f->addWidget(new QLabel(QStringLiteral("hasta"), this));
    f->addWidget(hasta);
    f->addWidget(refrescar);
    l->addLayout(f);
    // The order of these titles has to match the order of the cells that Refrescar writes, since
    // the two are tied together by position alone.
    rejilla = tabla(this, QStringLiteral("grdDuas"), {QStringLiteral("Año"), QStringLiteral("Codigo"), QStringLiteral("Fecha"),
                                                     QStringLiteral("Dua"), QStringLiteral("Destinatario"),
                                                     QStringLiteral("Contenedor"), QStringLiteral("Total")});
    // In this mode each click toggles a row without clearing the others, so several declarations
    // can be added in one go.
    rejilla->setSelectionMode(QAbstractItemView::MultiSelection);
    l->addWidget(rejilla);
    QPushButton* a = nullptr;
    // The helper builds the buttons and hands back the accepting one through the pointer, which is
    // needed to connect it to Aceptar instead of to a plain accept().
    l->addLayout(botonesDialogo(this, &a));
    connect(a, &QPushButton::clicked, this, &TfrmTransitarioAnadirDua::Aceptar);
    connect(refrescar, &QPushButton::clicked, this, &TfrmTransitarioAnadirDua::Refrescar);
    // The first load comes last because it reads both dates and fills the grid, which must exist
    // by then.
    Refrescar();
}

// Row i of the grid shows candidatos_[i], and Aceptar relies on that pairing to turn selected rows
// back into declarations. The list and the rows therefore have to be replaced together, and
// sorting the grid on its own would break the match.
void TfrmTransitarioAnadirDua::Refrescar()
{
    candidatos_ = dm_->DuasSinTransitario(desde->date(), hasta->date());
    rejilla->setRowCount(candidatos_.size());
    for (int i = 0; i < candidatos_.size(); ++i) {
        const auto& c = candidatos_[i];
        ponFila(rejilla, i, {c.Ano, QString::number(c.Codigo), c.Fecha.toString(QStringLiteral("dd/MM/yyyy")), c.Dua,
                             c.Destinatario, c.Contenedor, cifra(c.Total)});
    }
}

// The additions go into the caller's data module, and the window that opened the dialog repaints
// its lists afterwards. With no rows selected the loop does nothing and the dialog still closes as
// accepted.
void TfrmTransitarioAnadirDua::Aceptar()
{
    for (int f : filasElegidas(rejilla)) dm_->AnadeDua(candidatos_[f].Ano, candidatos_[f].Codigo);
    accept();
}

TfrmTransitarioAnadirViaje::TfrmTransitarioAnadirViaje(TDMTransitario& dm, QWidget* parent) : QDialog(parent), dm_(&dm)
{
    setObjectName(QStringLiteral("frmTransitarioAnadirViaje"));
    setWindowTitle(QStringLiteral("Añadir transporte a transitario"));
    // Transports are offered from 1 January of the current year, not over 365 days as declarations
    // are. Opened on 10 March, the range runs from 1 January to 10 March.
    desde = new widgets::DateBox(QDate(reloj::hoy().year(), 1, 1), this);
    hasta = new widgets::DateBox(reloj::hoy(), this);
    desde->setObjectName(QStringLiteral("dtDesde"));
    hasta->setObjectName(QStringLiteral("dtHasta"));
    auto* refrescar = new QPushButton(QStringLiteral("&Refrescar"), this);
    auto* l = new QVBoxLayout(this);
    auto* f = new QHBoxLayout;
    f->addWidget(new QLabel(QStringLiteral("Fecha desde"), this));
    f->addWidget(desde);
    f->addWidget(new QLabel(QStringLiteral("hasta"), this));
    f->addWidget(hasta);
    f->addWidget(refrescar);
    l->addLayout(f);
    rejilla = tabla(this, QStringLiteral("grdViajes"), {QStringLiteral("Año"), QStringLiteral("Codigo"), QStringLiteral("Admitase"),
                                                       QStringLiteral("Entreguese"), QStringLiteral("Precinto"),
                                                       QStringLiteral("Contenedor")});
    rejilla->setSelectionMode(QAbstractItemView::MultiSelection);
    l->addWidget(rejilla);
    QPushButton* a = nullptr;
    l->addLayout(botonesDialogo(this, &a));
    connect(a, &QPushButton::clicked, this, &TfrmTransitarioAnadirViaje::Aceptar);
    connect(refrescar, &QPushButton::clicked, this, &TfrmTransitarioAnadirViaje::Refrescar);
    Refrescar();
}

// As in the declarations dialog, the grid row is the index into candidatos_, so the rows must keep
// the order in which the module returned them.
void TfrmTransitarioAnadirViaje::Refrescar()
{
    candidatos_ = dm_->ViajesSinTransitario(desde->date(), hasta->date());
    rejilla->setRowCount(candidatos_.size());
    for (int i = 0; i < candidatos_.size(); ++i) {
        const auto& c = candidatos_[i];
        ponFila(rejilla, i, {QString::number(c.Ano), QString::number(c.Codigo), c.Admitase, c.Entreguese, c.Precinto, c.Contenedor});
    }
}

void TfrmTransitarioAnadirViaje::Aceptar()
{
    for (int f : filasElegidas(rejilla)) dm_->AnadeViaje(candidatos_[f].Ano, candidatos_[f].Codigo);
    accept();
}

// Edits the current row of the given record set, which must already stand on the line to be edited
// or on a new one, since the stored kind is read from it while the dialog is being built.
TfrmTransitarioVarios::TfrmTransitarioVarios(db::RecordSet& lineas, QWidget* parent) : widgets::EditWindow(parent)
{
    setObjectName(QStringLiteral("frmTransitarioVarios"));
    setWindowTitle(QStringLiteral("Varios"));
    setRecords(&lineas);
    refusedPrefix = QStringLiteral("Ha ocurrido un error guardando:\r\n");
    unsavedQuestion = QStringLiteral("¿Está seguro de querer cancelar la modificación de este concepto?");
    tipo = new QComboBox(this);
    tipo->setObjectName(QStringLiteral("cbTipo"));
    // These texts are stored in TIPO as they stand, and two of them are compared literally further
    // down to choose the visible rows. Rewording one here means changing the comparison and
    // minding the lines already stored.
    tipo->addItems({QStringLiteral("ENVIO CAMION"), QStringLiteral("ENVIO CONTENEDOR"), QStringLiteral("OTROS")});
    // A kind outside the list is shown as it is stored.
    if (registros::enFila(lineas)) widgets::showComboText(tipo, lineas.asString(QStringLiteral("TIPO")));
    fields().bind(tipo, QStringLiteral("TIPO"));
    using widgets::FieldKind;
    // The first row carries the combo created above, so the table only has to place it, while the
    // remaining rows have their editors created for them. Their object names are what the lookups
    // below depend on.
    construyeLinea(*this, lineas,
                   {{{}, {}, QStringLiteral("Tipo"), QStringLiteral("TIPO"), FieldKind::Widget, 0, {}, nullptr, {}, {}, tipo},
                    filaLinea(QStringLiteral("Descripcion"), QStringLiteral("VARIOSTEXTO"), FieldKind::Text, 250, QStringLiteral("edDescripcion")),
                    filaLinea(QStringLiteral("Importe"), QStringLiteral("VARIOSIMPORTE"), FieldKind::Money, 2, QStringLiteral("edImporte")),
                    filaLinea(QStringLiteral("Tipo I.V.A."), QStringLiteral("TIPOIVA"), FieldKind::Money, 2, QStringLiteral("edTipoIva")),
                    filaLinea(QStringLiteral("Contenedor"), QStringLiteral("CONTENEDOR"), FieldKind::Text, 250, QStringLiteral("edContenedor")),
                    filaLinea(QStringLiteral("Matricula"), QStringLiteral("MATRICULACAMION"), FieldKind::Text, 250, QStringLiteral("edMatricula")),
                    filaLinea(QStringLiteral("Remolque"), QStringLiteral("MATRICULAPLATAFORMA"), FieldKind::Text, 250, QStringLiteral("edRemolque")),
                    filaLinea(QStringLiteral("Chasis"), QStringLiteral("CHASIS"), FieldKind::Text, 250, QStringLiteral("edChasis")),
                    filaLinea(QStringLiteral("Modelo"), QStringLiteral("MODELO"), FieldKind::Text, 250, QStringLiteral("edModelo"))});
    const auto editor = [this](const char* nombre) { return findChild<QLineEdit*>(QString::fromLatin1(nombre)); };
    descripcion = editor("edDescripcion");
    importe = editor("edImporte");
    tipoIva = editor("edTipoIva");
    contenedor = editor("edContenedor");
    matricula = editor("edMatricula");
    remolque = editor("edRemolque");
    chasis = editor("edChasis");
    modelo = editor("edModelo");
    // The container row for container shipments, the truck rows for truck shipments.
    const auto paneles = [this] {
        // The choice is made on the displayed text, so OTROS, or a stored kind outside the list,
        // hides all five rows. Hiding a row does not clear its editor: a registration typed for a
        // truck is still there after switching the kind and back.
        const QString t = tipo->currentText();
        form()->setRowVisible(contenedor, t == QLatin1String("ENVIO CONTENEDOR"));
        for (QLineEdit* e : {matricula, remolque, chasis, modelo}) form()->setRowVisible(e, t == QLatin1String("ENVIO CAMION"));
    };
    connect(tipo, &QComboBox::currentTextChanged, this, paneles);
    // The signal fires only on a later change of text, so the rows for the initial kind have to be
    // set by hand once.
    paneles();
}

// ---- forwarding file window ----

namespace {

const QString kGeneralesTransitario = QStringLiteral("Datos generales");

} // namespace

// The window is put together in three ways: the general tab from a table of field descriptions,
// the two list tabs by a shared lambda, and the valuation tab by hand. Through all of them titulos
// gathers the field captions, which are given to the record set at the end. The data module is a
// member, so it lives exactly as long as the window.
TfrmTransitario::TfrmTransitario(TContextoSesion& sesion, QWidget* parent)
    : VentanaDocumento(parent), sesion_(&sesion), dm_(sesion.Conexion(), sesion.Empresa())
{
    setObjectName(QStringLiteral("frmTransitario"));
    // The prefixes and the flag are read by VentanaDocumento::handleSaveError. With
    // validacionAviso set, a validation failure appears as a notice and not as an error.
    prefijoValidacion = QStringLiteral("Error de validación de campo:\r\n");
    validacionAviso = true;
    prefijoError = QStringLiteral("Ha ocurrido un error guardando los cambios:\r\n");
    setWindowTitle(QStringLiteral("Transitario"));
    setRecords(&dm_.Fichero());
    unsavedQuestion = QStringLiteral("¿Está seguro de querer salir sin guardar los cambios?");
    aceptar->setObjectName(QStringLiteral("btnAceptar"));
    cancelar->setObjectName(QStringLiteral("btnCancelar"));
    db::RecordSet& r = dm_.Fichero();
    auto* tabs = new QTabWidget(this);
    body()->addWidget(tabs);

    referencia = new QLabel(this);
    referencia->setObjectName(QStringLiteral("lblReferencia"));
    cliente = busqueda(this, QStringLiteral("VelEditCBBCliente"), sesion, Buscador::Clientes, clientes_);
    naviera = busqueda(this, QStringLiteral("VelEditCBBNaviera"), sesion, Buscador::Navieras, navieras_);
    intermediario = busqueda(this, QStringLiteral("VelEditCBBIntermediario"), sesion, Buscador::Intermediarios, intermediarios_);
    fecha = new widgets::DateBox(this);
    fecha->setObjectName(QStringLiteral("dtFecha"));
    fecha->setCalendarPopup(true);
    using widgets::FieldKind;
    // Fixes the first member to the general tab's title so that the rows below state only what
    // differs. A row brings its own widget or leaves it null and gives an object name for the
    // editor to be created.
    const auto fila = [](const QString& titulo, const QString& campo, FieldKind tipo, int tamano, QWidget* w, const QString& nombre,
                         const QStringList& elementos = {}) {
        return widgets::FieldSpec{kGeneralesTransitario, {}, titulo, campo, tipo, tamano, elementos, nullptr, {}, {}, w, nombre};
    };
    const QList<widgets::FieldSpec> generales = {
        fila(QStringLiteral("Referencia"), QStringLiteral("REFERENCIA"), FieldKind::Widget, 0, referencia, {}),
        fila(QStringLiteral("Cliente"), QStringLiteral("CLIENTE"), FieldKind::Widget, 0, cliente, {}),
        fila(QStringLiteral("Buque"), QStringLiteral("BUQUE"), FieldKind::Text, 250, nullptr, QStringLiteral("edBuque")),
        fila(QStringLiteral("Destino"), QStringLiteral("DESTINO"), FieldKind::Text, 250, nullptr, QStringLiteral("edDestino")),
        fila(QStringLiteral("Collect/Prepaid"), QStringLiteral("COLLECTPRIPAID"), FieldKind::Items, 0, nullptr, QStringLiteral("cbCollectPrepaid"),
             {QStringLiteral("="), QStringLiteral("Collect"), QStringLiteral("Prepaid")}),
        fila(QStringLiteral("Naviera"), QStringLiteral("NAVIERA"), FieldKind::Widget, 0, naviera, {}),
        fila(QStringLiteral("Intermediario"), QStringLiteral("INTERMEDIARIO"), FieldKind::Widget, 0, intermediario, {}),
        fila(QStringLiteral("Fecha"), QStringLiteral("FECHA"), FieldKind::Date, 0, fecha, {}),
        fila(QStringLiteral("B/L"), QStringLiteral("BL"), FieldKind::Items, 0, nullptr, QStringLiteral("cbBL"),
             {QStringLiteral("EN MANO"), QStringLiteral("ORIGINAL"), QStringLiteral("RELEASE"), QStringLiteral("=")}),
    };
    widgets::FieldTable campos(fields(), &r);
    campos.build(generales, tabs);
    // The table has placed these three lookups as ready-made widgets; here each is tied to its
    // column with bindLookup. LeeEditores and Modificado accordingly run updateLookups after
    // storing the ordinary fields.
    for (auto [control, campo] : {std::pair{cliente, "CLIENTE"}, std::pair{naviera, "NAVIERA"}, std::pair{intermediario, "INTERMEDIARIO"}})
        widgets::bindLookup(fields(), &r, control, QString::fromLatin1(campo));
    // Editors created by the table are fetched by column name, so these names have to match the
    // ones in the rows above.
    buque = campos.editorAs<QLineEdit>(QStringLiteral("BUQUE"));
    destino = campos.editorAs<QLineEdit>(QStringLiteral("DESTINO"));
    collectPrepaid = campos.editorAs<QComboBox>(QStringLiteral("COLLECTPRIPAID"));
    bl = campos.editorAs<QComboBox>(QStringLiteral("BL"));
    QList<QPair<QString, QString>> titulos;
    for (const widgets::FieldSpec& f : generales) titulos << qMakePair(f.field, f.caption);

    // Creates a tab with a grid and its add and remove buttons, and returns the three widgets
    // through the reference parameters into members of the window. The button names derive from
    // the grid's: grdDuas gives grdDuasAnadir and grdDuasQuitar.
    const auto pestanaLista = [&](const QString& titulo, QTableWidget*& t, const QString& nombre, const QStringList& columnas,
                                  QPushButton*& anadir, const QString& textoAnadir, QPushButton*& quitar, const QString& textoQuitar) {
        auto* w = new QWidget(tabs);
        auto* l = new QVBoxLayout(w);
        t = tabla(w, nombre, columnas);
        l->addWidget(t);
        auto* b = new QHBoxLayout;
        anadir = new QPushButton(textoAnadir, w);
        quitar = new QPushButton(textoQuitar, w);
        anadir->setObjectName(nombre + QStringLiteral("Anadir"));
        quitar->setObjectName(nombre + QStringLiteral("Quitar"));
        b->addWidget(anadir);
        b->addWidget(quitar);
        b->addStretch(1);
        l->addLayout(b);
        tabs->addTab(w, titulo);
    };
    pestanaLista(QStringLiteral("DUAs"), duas, QStringLiteral("grdDuas"),
                 {QStringLiteral("DUA"), QStringLiteral("Total"), QStringLiteral("Exportador"), QStringLiteral("Destinatario"),
                  QStringLiteral("Contenedor")},
                 anadirDua, QStringLiteral("Añadir dua existente"), quitarDua, QStringLiteral("Quitar dua de aqui"));
    pestanaLista(QStringLiteral("Transportes"), viajes, QStringLiteral("grdViajes"),
                 {QStringLiteral("Viaje"), QStringLiteral("Matrícula"), QStringLiteral("Orden Cli."), QStringLiteral("B.I.")},
                 anadirViaje, QStringLiteral("Añadir viaje existente"), quitarViaje, QStringLiteral("Quitar viaje de aqui"));

    auto* valoracion = new QWidget(tabs);
    auto* v = new QVBoxLayout(valoracion);
    // Creates and binds an amount editor and records its caption, but leaves placing it to the
    // caller. As it appends to titulos, it has to be used before the captions are handed to the
    // record set.
    const auto importe = [&](QWidget* padre, const QString& nombre, const QString& campo, const QString& titulo, int decimales) {
        auto* e = linea(padre, nombre);
        e->setAlignment(Qt::AlignRight);
        fields().bindMoney(e, campo, decimales);
        titulos << qMakePair(campo, titulo);
        return e;
    };
    auto* fl = new QHBoxLayout;
    flete = importe(valoracion, QStringLiteral("edFlete"), QStringLiteral("FLETE"), QStringLiteral("Flete"), 2);
    dolares = new QCheckBox(QStringLiteral("Dolares"), valoracion);
    dolares->setObjectName(QStringLiteral("chkDolares"));
    // The column holds the words True and False, so the two texts are given explicitly for the
    // checked and unchecked states.
    fields().bind(dolares, QStringLiteral("FLETEENDOLARES"), QStringLiteral("True"), QStringLiteral("False"));
    // The rate with four decimals, as it is given.
    cambio = importe(valoracion, QStringLiteral("edCambio"), QStringLiteral("FLETECAMBIO"), QStringLiteral("Cambio"), 4);
    fleteEuros = new QLabel(valoracion);
    fleteEuros->setObjectName(QStringLiteral("lblFleteEuros"));
    fl->addWidget(new QLabel(QStringLiteral("Flete:"), valoracion));
    fl->addWidget(flete);
    fl->addWidget(dolares);
    fl->addWidget(new QLabel(QStringLiteral("Cambio"), valoracion));
    fl->addWidget(cambio);
    fl->addWidget(fleteEuros);
    v->addLayout(fl);
    auto* fob = new QGroupBox(QStringLiteral("Gastos FOB"), valoracion);
    auto* fg = new QGridLayout(fob);
    // Adds one charge as a grid row with caption, amount and VAT box. The box's column and object
    // name are derived from the amount's: THC leads to THCIVA, and edThc to edThcIva. A new charge
    // therefore needs a column pair that follows this pattern.
    const auto cargo = [&](int n, const QString& etiqueta, QLineEdit*& e, const QString& nombre, const QString& campo, QCheckBox*& iva) {
        e = importe(fob, nombre, campo, etiqueta, 2);
        iva = new QCheckBox(QStringLiteral("IVA"), fob);
        iva->setObjectName(nombre + QStringLiteral("Iva"));
        casillaIva(iva, r, campo + QStringLiteral("IVA"), sesion.Empresa());
        fg->addWidget(new QLabel(etiqueta, fob), n, 0);
        fg->addWidget(e, n, 1);
        fg->addWidget(iva, n, 2);
    };
    cargo(0, QStringLiteral("THC:"), thc, QStringLiteral("edThc"), QStringLiteral("THC"), thcIva);
    cargo(1, QStringLiteral("Docs:"), docs, QStringLiteral("edDocs"), QStringLiteral("DOCS"), docsIva);
    cargo(2, QStringLiteral("Limpieza:"), limpieza, QStringLiteral("edLimpieza"), QStringLiteral("LIMPIEZA"), limpiezaIva);
    cargo(3, QStringLiteral("Control Precinto:"), controlPrecinto, QStringLiteral("edControlPrecinto"), QStringLiteral("CONTROLPRECINTO"),
          controlPrecintoIva);
    totalFob = new QLabel(fob);
    totalFob->setObjectName(QStringLiteral("lblTotalFob"));
    // Row 4 comes right after the charges in rows 0 to 3, so another charge means moving the total
    // down. The label spans two columns to lie under both the amount and the VAT box.
    fg->addWidget(new QLabel(QStringLiteral("Total FOB:"), fob), 4, 0);
    fg->addWidget(totalFob, 4, 1, 1, 2);
    v->addWidget(fob);
    auto* caja = new QGroupBox(QStringLiteral("Varios"), valoracion);
    auto* cv = new QVBoxLayout(caja);
    varios = tabla(caja, QStringLiteral("grdVarios"), {QStringLiteral("Descripción"), QStringLiteral("Importe"), QStringLiteral("Tipo I.V.A.")});
    cv->addWidget(varios);
    auto* bv = new QHBoxLayout;
    auto* nv = new QPushButton(QStringLiteral("Nuevo"), caja);
    auto* mv = new QPushButton(QStringLiteral("Modificar"), caja);
    auto* ev = new QPushButton(QStringLiteral("Eliminar"), caja);
    nv->setObjectName(QStringLiteral("btnVariosNuevo"));
    mv->setObjectName(QStringLiteral("btnVariosModificar"));
    ev->setObjectName(QStringLiteral("btnVariosEliminar"));
    for (auto* b : {nv, mv, ev}) bv->addWidget(b);
    bv->addStretch(1);
    cv->addLayout(bv);
    v->addWidget(caja);
    auto* totales = new QFormLayout;
    totalDuas = new QLabel(valoracion);
    totalTransporte = new QLabel(valoracion);
    totalVarios = new QLabel(valoracion);
    totalFichero = new QLabel(valoracion);
    totalDuas->setObjectName(QStringLiteral("lblTotalDuas"));
    totalTransporte->setObjectName(QStringLiteral("lblTotalTransporte"));
    totalVarios->setObjectName(QStringLiteral("lblTotalVarios"));
    totalFichero->setObjectName(QStringLiteral("lblTotal"));
    totales->addRow(QStringLiteral("Total Duas:"), totalDuas);
    totales->addRow(QStringLiteral("Total Transporte:"), totalTransporte);
    totales->addRow(QStringLiteral("Varios:"), totalVarios);
    totales->addRow(QStringLiteral("Total:"), totalFichero);
    // The invoice editors add their own captions to titulos as well, which is another reason for
    // etiquetas to come after this call.
    QHBoxLayout* factura = editoresFactura(valoracion, facturaSerie, facturaAno, facturaNumero, titulos);
    totales->addRow(QStringLiteral("Factura"), factura);
    v->addLayout(totales);
    tabs->addTab(valoracion, QStringLiteral(" Valoración"));
    etiquetas(r, titulos);

    // Any field change repaints the reference and the totals, so they follow the editing. The
    // grids are not touched by these signals and need a call to muestraListas.
    connect(&r, &db::RecordSet::fieldChanged, this, [this] { muestraCabecera(); });
    connect(&r, &db::RecordSet::currentChanged, this, [this] { muestraCabecera(); });
    // Wraps the two add dialogs. The editors are stored first so that the module works with what
    // is on the screen, and the lists are repainted however the dialog ended. The buttons' lambdas
    // capture it by value because this local variable is gone once the constructor returns.
    const auto conCliente = [this](auto dialogo) {
        LeeEditores();
        dialogo();
        muestraListas();
    };
    connect(anadirDua, &QPushButton::clicked, this, [this, conCliente] {
        conCliente([this] {
            TfrmTransitarioAnadirDua d(dm_, this);
            d.exec();
        });
    });
    connect(anadirViaje, &QPushButton::clicked, this, [this, conCliente] {
        conCliente([this] {
            TfrmTransitarioAnadirViaje d(dm_, this);
            d.exec();
        });
    });
    connect(quitarDua, &QPushButton::clicked, this, &TfrmTransitario::QuitaDuaActual);
    connect(quitarViaje, &QPushButton::clicked, this, &TfrmTransitario::QuitaViajeActual);
    connect(nv, &QPushButton::clicked, this, &TfrmTransitario::NuevoVario);
    connect(mv, &QPushButton::clicked, this, [this] { editaVario(varios->currentRow()); });
    connect(varios, &QTableWidget::cellDoubleClicked, this, [this] { editaVario(varios->currentRow()); });
    connect(ev, &QPushButton::clicked, this, [this] {
        db::RecordSet& l = dm_.Varios();
        const int f = varios->currentRow();
        // currentRow() is -1 when no row is current, so the check avoids both asking about and
        // reading a line that does not exist.
        if (f < 0 || f >= l.rowCount()) return;
        if (!MensajePregunta(QStringLiteral("¿Está seguro de querer eliminar este concepto?"), 2)) return;
        // The line is identified by its CODIGO, not by its position in the grid.
        dm_.EliminaVario(l.valueAt(f, l.fieldIndex(QStringLiteral("CODIGO"))).toInt());
        muestraListas();
    });
    // The year and code are read from the module when the save is reported, not when the
    // connection is made, so listeners get the values the record has at that moment.
    connect(this, &widgets::EditWindow::saved, this, [this] { emit Guardado(dm_.Ano(), dm_.Codigo()); });
}

// MarcaSinCambios has to come after start(): whatever is written to the record while the window is
// being prepared then does not count as the user's change.
void TfrmTransitario::nueva()
{
    dm_.Nuevo();
    start();
    dm_.MarcaSinCambios();
    muestraListas();
}

// Returns false, after telling the user, when the module does not find the record; the editors are
// then not started and nothing is painted. On success the steps follow the same order as for a new
// file.
bool TfrmTransitario::Modificar(const QString& ano, int codigo)
{
    if (!dm_.Modificar(ano, codigo)) {
        MensajeError(QStringLiteral("El transitario a modificar no se encuentra en la base de datos."), true);
        return false;
    }
    start();
    dm_.MarcaSinCambios();
    muestraListas();
    return true;
}

// The reference is made from year and code, so file 15 of 2024 reads T2024/15. It is connected to
// the record set's signals and also closes muestraListas, which makes it the common path to the
// totals.
void TfrmTransitario::muestraCabecera()
{
    referencia->setText(QStringLiteral("T%1/%2").arg(dm_.Ano()).arg(dm_.Codigo()));
    muestraTotales();
}

// Despite the name, the repaint covers all three grids and the header, not just the declarations.
void TfrmTransitario::RefrescaDuas()
{
    dm_.Refresca();
    muestraListas();
}

// The rows are written in the module's own order, which lets the remove and edit handlers use the
// grid's row number as an index into the same lists. After any change to those lists this must run
// before a row number is used again.
void TfrmTransitario::muestraListas()
{
    const auto& ds = dm_.Duas();
    duas->setRowCount(ds.size());
    for (int i = 0; i < ds.size(); ++i) {
        const auto& d = ds[i];
        ponFila(duas, i, {d.Dua, cifra(d.Total), d.NombreExportador, d.Destinatario, d.Contenedor});
    }
    const auto& vs = dm_.Viajes();
    viajes->setRowCount(vs.size());
    for (int i = 0; i < vs.size(); ++i) {
        const auto& x = vs[i];
        ponFila(viajes, i, {x.Viaje, x.Matricula, x.OrderCliente, cifra(x.BaseImponible)});
    }
    const db::RecordSet& l = dm_.Varios();
    varios->setRowCount(l.rowCount());
    // The column positions are looked up once before the loop, since they are the same for each
    // row.
    const int texto = l.fieldIndex(QStringLiteral("VARIOSTEXTO")), importe = l.fieldIndex(QStringLiteral("VARIOSIMPORTE")),
              tipo = l.fieldIndex(QStringLiteral("TIPOIVA"));
    for (int i = 0; i < l.rowCount(); ++i)
        ponFila(varios, i, {l.valueAt(i, texto).toString(), cifra(l.valueAt(i, importe)), cifra(l.valueAt(i, tipo))});
    muestraCabecera();
}

// Displays the figures as the module has them. Code that alters amounts or lines has to see to the
// calculation first, as LeeEditores and the two remove handlers do with CalculaTotales.
void TfrmTransitario::muestraTotales()
{
    const TTransitario& t = dm_.Totales();
    const auto partes = [](Currency total, Currency exento, Currency noExento) {
        return QStringLiteral("%1   Exento: %2   No Exento: %3").arg(cifra(total), cifra(exento), cifra(noExento));
    };
    fleteEuros->setText(cifra(t.FleteEnEuros));
    // The amount in euros is of use only for a freight given in dollars, so the label disappears
    // otherwise.
    fleteEuros->setVisible(t.FleteEnDolares);
    totalFob->setText(partes(t.TotalFob, t.ExentoFob, t.NoExentoFob));
    totalDuas->setText(partes(t.TotalDuas, t.ExentoDuas, t.NoExentoDuas));
    totalTransporte->setText(partes(t.TotalTransporte, t.ExentoViajes, t.NoExentoViajes));
    totalVarios->setText(partes(t.TotalVarios, t.ExentoVarios, t.NoExentoVarios));
    totalFichero->setText(partes(t.Total, t.TotalExento, t.TotalNoExento));
}

// The order is what makes the totals right: the editors and lookups are written to the record
// first, then the module calculates from it, and only then are the labels repainted.
void TfrmTransitario::LeeEditores()
{
    fields().store();
    widgets::updateLookups(this);
    dm_.CalculaTotales();
    muestraTotales();
}

bool TfrmTransitario::Modificado()
{
    // An editor whose content could not be stored counts as a change straight away, because the
    // module knows nothing of that content and could answer that there is none.
    if (!fields().store()) return true;
    widgets::updateLookups(this);
    return dm_.HayCambios();
}

// The bounds are checked before the question, so without a current row the user is not asked
// anything. The recalculation and repaint run in either case, which is harmless to the data when
// nothing was removed.
void TfrmTransitario::QuitaDuaActual()
{
    const int f = duas->currentRow();
    if (f >= 0 && f < dm_.Duas().size() &&
        MensajePregunta(QStringLiteral("¿Está seguro de querer quitar el DUA del transitario?"), 2))
        dm_.QuitaDua(dm_.Duas()[f].Ano, dm_.Duas()[f].Codigo);
    dm_.CalculaTotales();
    muestraListas();
}

// Follows the same steps as QuitaDuaActual, with the row number indexing the list of transports.
void TfrmTransitario::QuitaViajeActual()
{
    const int f = viajes->currentRow();
    if (f >= 0 && f < dm_.Viajes().size() &&
        MensajePregunta(QStringLiteral("¿Está seguro de querer quitar el transporte del transitario?"), 2))
        dm_.QuitaViaje(dm_.Viajes()[f].Ano, dm_.Viajes()[f].Codigo);
    dm_.CalculaTotales();
    muestraListas();
}

// A negative row stands for a new line; otherwise the record set is moved to the given row, and a
// row out of range ends the method. Both ways leave the set on the line that the dialog will edit.
void TfrmTransitario::editaVario(int fila)
{
    db::RecordSet& l = dm_.Varios();
    if (fila < 0) dm_.NuevoVario();
    else if (fila >= l.rowCount() || !l.moveTo(fila)) return;
    // The dialog is built only after the set has been positioned, because its constructor reads
    // the kind of the current row.
    TfrmTransitarioVarios d(l, this);
    d.start();
    // A line not accepted leaves the file as it was.
    if (d.exec() != QDialog::Accepted && (l.state() == db::RecordSet::State::Edit || l.state() == db::RecordSet::State::Insert)) l.cancel();
    muestraListas();
}

void TfrmTransitario::NuevoVario() { editaVario(-1); }

// Supplies the actual saving for VentanaDocumento::saveRecord, which turns a false result into a
// refusal.
bool TfrmTransitario::guardaModulo() { return dm_.GuardarTransitario(); }

// ---- windows of documents held as record sets ----

void VentanaDocumento::saveRecord()
{
    // The lookups are brought up to date before the module saves, so their columns go in with the
    // rest. Two kinds of failure then leave this method as db::Refused: a false result, which
    // carries no text of its own, and an EVelmora, whose message is kept.
    widgets::updateLookups(this);
    try {
        // A renumbering that gave up has told the user already.
        if (!guardaModulo()) throw db::Refused();
    } catch (const EVelmora& e) {
        throw db::Refused(e.message());
    }
}

// Returns true in every case, since each branch shows a message and nothing is left for the caller
// to report. Validation failures show the error's detail after their own prefix, and the derived
// window chooses through validacionAviso between a notice and an error box.
bool VentanaDocumento::handleSaveError(const db::Error& e)
{
    if (!e.hasCode(db::codes::kValidation)) MensajeError(prefijoError + textoError(e), true);
    else if (validacionAviso) MensajeAviso(prefijoValidacion + e.detail(), true);
    else MensajeError(prefijoValidacion + e.detail(), true);
    return true;
}

// Creates the three editors that identify an invoice, binds them and returns them through the
// reference parameters. Their captions are appended to the caller's list, so the caller must pass
// that list to etiquetas afterwards.
QHBoxLayout* VentanaDocumento::editoresFactura(QWidget* padre, QLineEdit*& serie, QLineEdit*& ano, QLineEdit*& numero,
                                               QList<QPair<QString, QString>>& titulos)
{
    auto* fila = new QHBoxLayout;
    serie = linea(padre, QStringLiteral("edFacturaSerie"), 2);
    ano = linea(padre, QStringLiteral("edFacturaAno"));
    numero = linea(padre, QStringLiteral("edFacturaNumero"));
    const struct { QLineEdit* editor; const char* campo; const char* titulo; } facturas[] = {
        {serie, "FACTURASERIE", "Factura (serie)"}, {ano, "FACTURAANO", "Factura (año)"}, {numero, "FACTURANUMERO", "Factura (número)"}};
    for (const auto& x : facturas) {
        fields().bind(x.editor, QString::fromLatin1(x.campo));
        // The titles contain accented letters and need decoding as UTF-8, whereas the column names
        // are plain ASCII, for which Latin-1 gives the same result.
        titulos << qMakePair(QString::fromLatin1(x.campo), QString::fromUtf8(x.titulo));
        fila->addWidget(x.editor);
    }
    return fila;
}

// A read-only view goes through the base class. Otherwise a negative answer to the question
// returns early, leaving the window open and the module untouched. Once leaving is settled the
// module's edit is cancelled before closing, and QDialog::reject is called directly so that
// EditWindow::reject does not run as well.
void VentanaDocumento::reject()
{
    if (isReadOnlyView()) {
        widgets::EditWindow::reject();
        return;
    }
    if (hayCambios() && !MensajePregunta(unsavedQuestion, unsavedDefaultButton)) return;
    cancelaModulo();
    QDialog::reject();
}

// ---- forwarding list ----

TfrmTransitarioPrincipal::TfrmTransitarioPrincipal(TContextoSesion& sesion, QWidget* parent)
    : widgets::ListWindow(parent), anos(new QComboBox(this)), sesion_(&sesion)
{
    setObjectName(QStringLiteral("frmTransitarioPrincipal"));
    setWindowTitle(QStringLiteral("Transitarios"));
    anos->setObjectName(QStringLiteral("cbAnos"));
    auto* filtros = new QHBoxLayout;
    filtros->addWidget(new QLabel(QStringLiteral("Años:"), this));
    filtros->addWidget(anos);
    filtros->addStretch(1);
    static_cast<QVBoxLayout*>(layout())->insertLayout(1, filtros);
    nuevo->setText(QStringLiteral("&Nuevo"));
    modificar->setText(QStringLiteral("&Modificar"));
    eliminar->setText(QStringLiteral("&Eliminar"));
    buscar = toolBar()->addAction(QStringLiteral("&Buscar"));
    buscar->setObjectName(QStringLiteral("actBuscar"));
    connect(buscar, &QAction::triggered, this, [this] {
        TfrmTransitarioBusqueda b(*sesion_, this);
        // The dialog may close as accepted without a record; only a positive code counts as a
        // choice.
        if (b.exec() == QDialog::Accepted && b.Codigo > 0) VaA(b.Ano, b.Codigo);
    });
    listados = toolBar()->addAction(QStringLiteral("&Listados"));
    listados->setObjectName(QStringLiteral("actListados"));
    connect(listados, &QAction::triggered, this, [this] {
        TfrmTransitarioOpcionesListado d(*sesion_, this);
        d.exec();
    });
    facturar = toolBar()->addAction(QStringLiteral("Facturar"));
    facturar->setObjectName(QStringLiteral("actFacturar"));
    connect(facturar, &QAction::triggered, this, [this] { Facturar(); });

    // The year condition is off for a null or zero :ANO, and the stored year is compared as an
    // integer. NAVIERA is matched as text, so the shipping line's numeric code is cast before
    // comparing. T.* brings in the whole table, which is why most columns have to be hidden
    // further down.
    lista_.setSelectSql(QStringLiteral(
        "SELECT T.*, COALESCE(C.NOMBRE, '') AS NOMCLIENTE, COALESCE(I.NOMBRE, '') AS NOMINTERMEDIARIO, "
        "COALESCE(N.NOMBRE, '') AS NOMNAVIERA, F.FECHA AS FACTURAFECHA, "
        "CASE WHEN T.FACTURANUMERO IS NULL THEN '' ELSE T.FACTURAANO || '/' || COALESCE(T.FACTURASERIE, '') || '/' || "
        "T.FACTURANUMERO END AS FACTURA "
        "FROM TRANSITARIO T LEFT JOIN CLIENTES C ON C.EMPRESA = :EMPRESACLIENTES AND C.CODIGO = T.CLIENTE "
        "LEFT JOIN INTERMEDIARIOS I ON I.EMPRESA = T.EMPRESA AND I.CODIGO = T.INTERMEDIARIO "
        "LEFT JOIN NAVIERAS N ON N.EMPRESA = T.EMPRESA AND CAST(N.CODIGO AS VARCHAR(250)) = T.NAVIERA "
        "LEFT JOIN FACTURAS F ON F.EMPRESA = T.EMPRESA AND F.ANO = T.FACTURAANO AND F.SERIE = T.FACTURASERIE "
        "AND F.NUMERO = T.FACTURANUMERO "
        "WHERE T.EMPRESA = :EMPRESA AND (COALESCE(:ANO, 0) = 0 OR CAST(T.ANO AS INTEGER) = :ANO) "
        "ORDER BY T.EMPRESA, T.ANO, T.CODIGO"));
    lista_.setParam(QStringLiteral("EMPRESA"), sesion.EmpresaCodigo());
    lista_.setParam(QStringLiteral("EMPRESACLIENTES"), sesion.EmpresaClientesEmpresa());
    // Amounts with two decimals.
    for (const char* campo : {"FLETE", "THC", "DOCS", "LIMPIEZA", "CONTROLPRECINTO", "TOTALDUAS", "TOTALTRANSPORTE", "TOTALFOB",
                              "TOTAL", "TOTALVARIOS", "TOTALEXENTO", "TOTALNOEXENTO"})
        lista_.onGetText(QString::fromLatin1(campo), [](const db::RecordSet&, const QVariant& v) {
            // A null amount is shown as blank, which keeps it apart from a real zero.
            return v.isValid() && !v.isNull() ? FormateaImporte(v.value<Currency>(), FormatoFlotante::Numero, 2) : QString();
        });
    cargaAnos(anos, sesion, QStringLiteral("TRANSITARIO"));
    // Opens the query, as the window has no records yet. It has to come before setRecords and
    // before fieldNames() is used to decide which columns to hide.
    FiltraAno();
    // This table decides three things at once: the caption, whether the column is visible, and its
    // place from left to right. Adding or moving an entry is enough to change all of them.
    const struct { const char* campo; const char* titulo; } titulos[] = {
        {"ANO", "Año"}, {"CODIGO", "Codigo"}, {"FECHA", "Fecha"}, {"NOMCLIENTE", "Cliente"}, {"NOMINTERMEDIARIO", "Intermediario"},
        {"NOMNAVIERA", "Naviera"}, {"DESTINO", "Destino"}, {"FACTURA", "Factura"}, {"FACTURAFECHA", "Fecha factura"},
        {"TOTAL", "Total"}};
    QStringList visibles;
    for (const auto& t : titulos) {
        lista_.setLabel(QString::fromUtf8(t.campo), QString::fromUtf8(t.titulo));
        visibles << QString::fromUtf8(t.campo);
    }
    setRecords(&lista_, {QStringLiteral("ANO"), QStringLiteral("CODIGO")});
    for (const QString& campo : lista_.fieldNames())
        if (const int c = grid()->columnOf(campo); c >= 0) grid()->setColumnHidden(c, !visibles.contains(campo, Qt::CaseInsensitive));
    // moveSection works with visual positions, so the column's present one is looked up just
    // before each move. Going from left to right keeps earlier columns in place: ANO goes to 0,
    // then CODIGO to 1, and the hidden ones are pushed to the right.
    for (int i = 0; i < visibles.size(); ++i)
        if (const int c = grid()->columnOf(visibles[i]); c >= 0)
            grid()->horizontalHeader()->moveSection(grid()->horizontalHeader()->visualIndex(c), i);
    setSearchColumn(grid()->columnOf(QStringLiteral("CODIGO")));
    grid()->setFooterSums({QStringLiteral("TOTAL")});
    connect(anos, &QComboBox::activated, this, [this] { FiltraAno(); });
}

// Works like the filter of the DUA list, except that the year is passed as an integer because this
// query compares it as a number. The entry for all years becomes null, which the query reads as
// zero.
void TfrmTransitarioPrincipal::FiltraAno()
{
    const QString ano = anos->currentText();
    lista_.setParam(QStringLiteral("ANO"), ano == kTodos ? QVariant() : QVariant(ano.toInt()));
    if (!records()) lista_.open(sesion_->Conexion());
    else refresh();
}

// Tries the loaded rows first and widens the filter to all years only if the record is not among
// them. FiltraAno is called explicitly because setting the combo from code does not emit
// activated.
void TfrmTransitarioPrincipal::VaA(const QString& ano, int codigo)
{
    const QVariantMap clave{{QStringLiteral("ANO"), ano}, {QStringLiteral("CODIGO"), codigo}};
    if (focusKey(clave)) return;
    anos->setCurrentText(kTodos);
    FiltraAno();
    focusKey(clave);
}

void TfrmTransitarioPrincipal::createRecord()
{
    widgets::openOnce<TfrmTransitario>(QStringLiteral("frmTransitario"), [this] {
        auto* d = new TfrmTransitario(*sesion_);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->nueva();
        // The connection is made after the new file has been prepared, so the list hears only of
        // saves made from then on.
        connect(d, &TfrmTransitario::Guardado, this, [this](const QString& a, int c) {
            refresh({{QStringLiteral("ANO"), a}, {QStringLiteral("CODIGO"), c}});
        });
        return d;
    });
}

void TfrmTransitarioPrincipal::editRecord(const QVariantMap& key)
{
    // The reference to key must not outlive this call; the save handler inside uses the signal's
    // own year and code instead.
    widgets::openOnce<TfrmTransitario>(QStringLiteral("frmTransitario"), [this, &key] {
        auto* d = new TfrmTransitario(*sesion_);
        d->setAttribute(Qt::WA_DeleteOnClose);
        d->Modificar(key.value(QStringLiteral("ANO")).toString(), key.value(QStringLiteral("CODIGO")).toInt());
        connect(d, &TfrmTransitario::Guardado, this, [this](const QString& a, int c) {
            refresh({{QStringLiteral("ANO"), a}, {QStringLiteral("CODIGO"), c}});
        });
        return d;
    });
}

void TfrmTransitarioPrincipal::deleteRecord(const QVariantMap& key)
{
    try {
        TDMTransitario dm(sesion_->Conexion(), sesion_->Empresa());
        dm.Eliminar(key.value(QStringLiteral("ANO")).toString(), key.value(QStringLiteral("CODIGO")).toInt());
    } catch (const db::Error& e) {
        MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + textoError(e), true);
    }
    // Reloads after success and after a reported error alike, so the rows match the database, with
    // the chosen year still applied.
    FiltraAno();
}

// Invoices the file of the current row. Without a current row, or when the options dialog is
// cancelled, it returns false and changes nothing; otherwise the result is the one given by the
// invoicing call, and stays false if that call throws a database error.
bool TfrmTransitarioPrincipal::Facturar()
{
    const QVariantMap key = currentKey();
    if (key.isEmpty()) return false;
    const QString ano = key.value(QStringLiteral("ANO")).toString();
    const int codigo = key.value(QStringLiteral("CODIGO")).toInt();
    TfrmTransitarioFacturar dialogo(this);
    if (dialogo.exec() != QDialog::Accepted) return false;
    bool creada = false;
    {
        // The inner block limits the life of the invoicing module, which is destroyed before the
        // message is shown and the list reloaded.
        TDMFacturas dm(*sesion_);
        try {
            // The call accepts several files for one invoice and here gets a list of one. The
            // leading :: is needed because the unqualified TTransitario in this namespace is a
            // different type, the one holding the totals.
            creada = dm.FacturaMultiplesTransitatiosMismaFactura({::TTransitario{ano, codigo}}, dialogo.TipoFacturacion, false,
                                                                 dialogo.Fecha, 0, 0, dialogo.Fecha);
        } catch (const db::Error& e) {
            MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + textoError(e), true);
        }
    }
    MensajeInformacion(QStringLiteral("Facturación terminada."), true);
    // Going back to the same key keeps the user on the file while its invoice columns are read
    // again.
    refresh({{QStringLiteral("ANO"), ano}, {QStringLiteral("CODIGO"), codigo}});
    return creada;
}

// ---- openers ----

TfrmExportadoresPrincipal* AbreExportadores(TContextoSesion& sesion)
{
    // The name is the same one that the window sets as its object name and under which
    // InstalaVentanasTransitario registers its opener, so the three should be changed together.
    return widgets::openOnce<TfrmExportadoresPrincipal>(QStringLiteral("frmExportadoresPrincipal"), [&] {
        auto* w = new TfrmExportadoresPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

TfrmDuasPrincipal* AbreDuas(TContextoSesion& sesion)
{
    return widgets::openOnce<TfrmDuasPrincipal>(QStringLiteral("frmDuasPrincipal"), [&] {
        auto* w = new TfrmDuasPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

TfrmTransitarioPrincipal* AbreTransitarios(TContextoSesion& sesion)
{
    return widgets::openOnce<TfrmTransitarioPrincipal>(QStringLiteral("frmTransitarioPrincipal"), [&] {
        auto* w = new TfrmTransitarioPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

// Registers the three list windows by name, so that code knowing only the name can open them. The
// main module is looked up each time an opener runs and not at registration, which allows this to
// be called before that module exists; an opener used without it returns null and opens nothing.
void InstalaVentanasTransitario()
{
    widgets::registerOpener(QStringLiteral("frmExportadoresPrincipal"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreExportadores(dm->Contexto()) : nullptr;
    });
    widgets::registerOpener(QStringLiteral("frmDuasPrincipal"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreDuas(dm->Contexto()) : nullptr;
    });
    widgets::registerOpener(QStringLiteral("frmTransitarioPrincipal"), []() -> QWidget* {
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreTransitarios(dm->Contexto()) : nullptr;
    });
}

} // namespace logistics
