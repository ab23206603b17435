// The customs declaration window.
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

// ---- customs declarations ----

namespace {

// Passed as the first member of each FieldSpec in the constructor, so the general fields all carry
// exactly the same text.
const QString kGenerales = QStringLiteral("Datos Generales");

} // namespace

TfrmDuas::TfrmDuas(TContextoSesion& sesion, QWidget* parent)
    : VentanaDocumento(parent), sesion_(&sesion), dm_(sesion.Conexion(), sesion.Empresa())
{
    setObjectName(QStringLiteral("frmDuas"));
    prefijoValidacion = QStringLiteral("El campo\r\n");
    prefijoError = QStringLiteral("Ha ocurrido un error:\r\n");
    setWindowTitle(QStringLiteral("Duas"));
    // The window edits the module's own record set. The editors bound below, the header labels and
    // dm_ all work on that one record, so a value stored by an editor is at once what the module
    // calculates with and saves.
    setRecords(&dm_.Dua());
    unsavedQuestion = QStringLiteral("¿Esta seguro de querer cancelar?. Perderá las últimas actualizaciones");
    unsavedDefaultButton = 1;
    aceptar->setText(QStringLiteral("&Aceptar"));
    aceptar->setObjectName(QStringLiteral("btnAceptar"));
    cancelar->setObjectName(QStringLiteral("btnCancelar"));
    db::RecordSet& r = dm_.Dua();
    auto* tabs = new QTabWidget(this);
    body()->addWidget(tabs);

    referencia = new QLabel(this);
    referencia->setObjectName(QStringLiteral("lblReferencia"));
    fecha = new widgets::DateBox(this);
    fecha->setObjectName(QStringLiteral("dtFecha"));
    fecha->setCalendarPopup(true);
    // The two lookups read under different companies: clients under the one that holds the client
    // list, exporters under the session's own. Their rows live in the members clientes_ and
    // exportadores_, because the recarga helper refills them later.
    cliente = seleccion(this, QStringLiteral("VelEditCBBCliente"), sesion, QStringLiteral("CLIENTES"), sesion.EmpresaClientesEmpresa(),
                        clientes_);
    exportador = seleccion(this, QStringLiteral("VelEditCBBExportador"), sesion, QStringLiteral("EXPORTADORES"), sesion.EmpresaCodigo(),
                           exportadores_);
    connect(cliente, &widgets::TVelEditComboButton::ButtonClick, this, &TfrmDuas::NuevoCliente);
    connect(exportador, &widgets::TVelEditComboButton::ButtonClick, this, &TfrmDuas::NuevoExportador);
    transitoAno = linea(this, QStringLiteral("edTransitoAno"), 4);
    transitoCodigo = linea(this, QStringLiteral("edTransitoCodigo"));
    // The transit reference is two record fields shown side by side in a single form row. Each
    // editor is bound here by hand, and the list below receives only the widget that contains
    // both.
    fields().bind(transitoAno, QStringLiteral("TRANSITARIOANO"));
    fields().bind(transitoCodigo, QStringLiteral("TRANSITARIOCODIGO"));
    auto* transito = new QWidget(this);
    auto* filaTransito = new QHBoxLayout(transito);
    filaTransito->setContentsMargins(0, 0, 0, 0);
    filaTransito->addWidget(transitoAno);
    filaTransito->addWidget(transitoCodigo);

    using widgets::FieldKind;
    const auto texto = [](const char* titulo, const char* campo, int largo, const char* nombre) {
        return widgets::FieldSpec{kGenerales, {}, QString::fromUtf8(titulo), QString::fromLatin1(campo), FieldKind::Text, largo,
                                  {}, nullptr, {}, {}, nullptr, QString::fromLatin1(nombre)};
    };
    const auto numero = [](const char* titulo, const char* campo, const char* nombre) {
        return widgets::FieldSpec{kGenerales, {}, QString::fromUtf8(titulo), QString::fromLatin1(campo), FieldKind::Money, 2,
                                  {}, nullptr, {}, {}, nullptr, QString::fromLatin1(nombre)};
    };
    // For fields whose widget already exists: it is passed as the last member, where the two
    // helpers above pass a null pointer and an object name instead.
    const auto propio = [](const char* titulo, const char* campo, QWidget* w) {
        return widgets::FieldSpec{kGenerales, {}, QString::fromUtf8(titulo), QString::fromLatin1(campo), FieldKind::Widget, 0,
                                  {}, nullptr, {}, {}, w};
    };
    // One entry per field of the general page. The same list later supplies the captions in
    // titulos. In the IMPORTEXPORT items the text before the equals sign is paired with the value
    // after it, so EXPORT goes with E and IMPORT with I, and the lone sign is the blank choice.
    const QList<widgets::FieldSpec> generales = {
        propio("Referencia", "REFERENCIA", referencia),
        {kGenerales, {}, QStringLiteral("Fecha"), QStringLiteral("FECHA"), FieldKind::Date, 0, {}, nullptr, {}, {}, fecha},
        texto("Dua", "DUA", 30, "edDua"),
        propio("Cliente", "CLIENTE", cliente),
        propio("Exportador", "EXPORTADOR", exportador),
        texto("Destinatario", "DESTINATARIO", 250, "edDestinatario"),
        texto("Contenedor", "CONTENEDOR", 250, "edContenedor"),
        numero("Kilos", "KILOS", "edKilos"),
        texto("Naviera", "NAVIERA", 250, "edNaviera"),
        texto("Circuito", "CIRCUITO", 250, "edCircuito"),
        texto("Buque", "BUQUE", 250, "edBuque"),
        numero("Bultos", "BULTOS", "edBultos"),
        propio("Transito", "TRANSITO", transito),
        {kGenerales, {}, QStringLiteral("Import / Export"), QStringLiteral("IMPORTEXPORT"), FieldKind::Items, 0,
         {QStringLiteral("="), QStringLiteral("EXPORT=E"), QStringLiteral("IMPORT=I")}, nullptr, {}, {}, nullptr,
         QStringLiteral("cbImportExport")},
    };
    widgets::FieldTable campos(fields(), &r);
    // The editors must be built before editorAs below can return them.
    campos.build(generales, tabs);
    widgets::bindLookup(fields(), &r, cliente, QStringLiteral("CLIENTE"));
    widgets::bindLookup(fields(), &r, exportador, QStringLiteral("EXPORTADOR"));
    // Editors are fetched by field name, so a field renamed in generales has to be renamed here as
    // well. The pointers are kept in members because campos is local to the constructor.
    dua = campos.editorAs<QLineEdit>(QStringLiteral("DUA"));
    destinatario = campos.editorAs<QLineEdit>(QStringLiteral("DESTINATARIO"));
    contenedor = campos.editorAs<QLineEdit>(QStringLiteral("CONTENEDOR"));
    kilos = campos.editorAs<QLineEdit>(QStringLiteral("KILOS"));
    naviera = campos.editorAs<QLineEdit>(QStringLiteral("NAVIERA"));
    circuito = campos.editorAs<QLineEdit>(QStringLiteral("CIRCUITO"));
    buque = campos.editorAs<QLineEdit>(QStringLiteral("BUQUE"));
    bultos = campos.editorAs<QLineEdit>(QStringLiteral("BULTOS"));
    importExport = campos.editorAs<QComboBox>(QStringLiteral("IMPORTEXPORT"));

    auto* valoracion = new QWidget(tabs);
    auto* v = new QVBoxLayout(valoracion);
    auto* importes = new QGridLayout;
    // Gathers field and caption pairs for the whole window: the general fields here, the amounts
    // as each row is made, and the invoice editors through editoresFactura. It is handed to
    // etiquetas only after the last of them has been added.
    QList<QPair<QString, QString>> titulos;
    for (const widgets::FieldSpec& f : generales) titulos << qMakePair(f.field, f.caption);
    titulos << qMakePair(QStringLiteral("TRANSITARIOANO"), QStringLiteral("Transito (año)"))
            << qMakePair(QStringLiteral("TRANSITARIOCODIGO"), QStringLiteral("Transito (código)"));
    // Adds one amount row in grid line n. The editor and check box come in by reference or
    // address, so the helper sets the window's members directly. A null iva means the row has no
    // tax check box, as for ARANCEL and IMPUESTOIVA.
    const auto fila = [&](int n, const QString& etiqueta, const QString& campo, QLineEdit*& editor, const QString& nombre,
                          QCheckBox** iva, const QString& campoIva) {
        editor = linea(valoracion, nombre);
        editor->setAlignment(Qt::AlignRight);
        fields().bindMoney(editor, campo, 2);
        titulos << qMakePair(campo, etiqueta);
        importes->addWidget(new QLabel(etiqueta, valoracion), n, 0);
        importes->addWidget(editor, n, 1);
        if (iva) {
            *iva = new QCheckBox(QStringLiteral("IVA"), valoracion);
            (*iva)->setObjectName(nombre + QStringLiteral("Iva"));
            casillaIva(*iva, r, campoIva, sesion.Empresa());
            importes->addWidget(*iva, n, 2);
        }
    };
    fila(0, QStringLiteral("Comisión"), QStringLiteral("IMPORTE"), comision, QStringLiteral("edComision"), &comisionIva,
         QStringLiteral("IMPORTEIVA"));
    fila(1, QStringLiteral("Solicito"), QStringLiteral("SOLICITO"), solicito, QStringLiteral("edSolicito"), &solicitoIva,
         QStringLiteral("SOLICITOIVA"));
    fila(2, QStringLiteral("Reconocimiento"), QStringLiteral("RECONOCIMIENTO"), reconocimiento, QStringLiteral("edReconocimiento"),
         &reconocimientoIva, QStringLiteral("RECONOCIMIENTOIVA"));
    fila(3, QStringLiteral("Arancel DUA"), QStringLiteral("ARANCEL"), arancel, QStringLiteral("edArancel"), nullptr, QString());
    fila(4, QStringLiteral("IVA DUA"), QStringLiteral("IMPUESTOIVA"), ivaDua, QStringLiteral("edIvaDua"), nullptr, QString());
    v->addLayout(importes);
    const QStringList columnas = {QStringLiteral("Descripción"), QStringLiteral("Importe"), QStringLiteral("Tipo I.V.A.")};
    // Builds one titled block with its table and buttons. The inspeccion flag chooses the record
    // set and the calls to the module, so both blocks share one piece of code.
    const auto grupoLineas = [&](const QString& titulo, QTableWidget*& rejilla, const QString& nombre, bool inspeccion) {
        auto* caja = new QGroupBox(titulo, valoracion);
        auto* l = new QVBoxLayout(caja);
        rejilla = tabla(caja, nombre, columnas);
        l->addWidget(rejilla);
        auto* b = new QHBoxLayout;
        auto* n = new QPushButton(QStringLiteral("Nuevo"), caja);
        auto* m = new QPushButton(QStringLiteral("Modificar"), caja);
        auto* e = new QPushButton(QStringLiteral("Eliminar"), caja);
        n->setObjectName(nombre + QStringLiteral("Nuevo"));
        m->setObjectName(nombre + QStringLiteral("Modificar"));
        e->setObjectName(nombre + QStringLiteral("Eliminar"));
        for (auto* x : {n, m, e}) b->addWidget(x);
        b->addStretch(1);
        l->addLayout(b);
        v->addWidget(caja);
        // A plain copy of the pointer for the handlers below. They run long after this helper has
        // returned, so they capture it by value.
        QTableWidget* t = rejilla;
        connect(n, &QPushButton::clicked, this, inspeccion ? &TfrmDuas::NuevaInspeccion : &TfrmDuas::NuevoVario);
        const auto modifica = [this, t, inspeccion] { editaLinea(inspeccion, t->currentRow()); };
        connect(m, &QPushButton::clicked, this, modifica);
        connect(t, &QTableWidget::cellDoubleClicked, this, modifica);
        connect(e, &QPushButton::clicked, this, [this, t, inspeccion] {
            db::RecordSet& lineas = inspeccion ? dm_.Inspecciones() : dm_.Varios();
            const int f = t->currentRow();
            // Qt gives -1 when no row is current. The upper check keeps a table row with no
            // matching record from being read.
            if (f < 0 || f >= lineas.rowCount()) return;
            if (!MensajePregunta(inspeccion ? QStringLiteral("¿Esta seguro de querer eliminar la inspección?")
                                            : QStringLiteral("¿Esta seguro de querer eliminar?")))
                return;
            // The line is deleted by its code and not by its position, and the code is read before
            // the record set changes.
            const int codigo = lineas.valueAt(f, lineas.fieldIndex(QStringLiteral("CODIGO"))).toInt();
            if (inspeccion) dm_.EliminaInspeccion(codigo);
            else dm_.EliminaVario(codigo);
            // Redraws both tables and the header, as removing a line can also change the total.
            muestraLineas();
        });
    };
    grupoLineas(QStringLiteral("Inspecciones"), inspecciones, QStringLiteral("grdInspecciones"), true);
    grupoLineas(QStringLiteral("Varios"), varios, QStringLiteral("grdVarios"), false);
    auto* pie = new QFormLayout;
    total = new QLabel(valoracion);
    total->setObjectName(QStringLiteral("lblTotal"));
    pie->addRow(QStringLiteral("Total"), total);
    QHBoxLayout* factura = editoresFactura(valoracion, facturaSerie, facturaAno, facturaNumero, titulos);
    pie->addRow(QStringLiteral("Factura"), factura);
    v->addLayout(pie);
    tabs->addTab(valoracion, QStringLiteral(" Valoración"));
    // Comes after all the pairs are in titulos; one added later would not reach the record set.
    etiquetas(r, titulos);

    // Any field change refreshes the reference and total, so the labels follow a recalculation
    // without each caller having to ask for it.
    connect(&r, &db::RecordSet::fieldChanged, this, [this] { muestraCabecera(); });
    connect(&r, &db::RecordSet::currentChanged, this, [this] { muestraCabecera(); });
    // An open forwarding window is told to reload its declarations. If none is open, or the window
    // under that name is of another type, the cast gives null and this is skipped. Guardada is
    // sent in either case.
    connect(this, &widgets::EditWindow::saved, this, [this] {
        if (auto* t = qobject_cast<TfrmTransitario*>(widgets::openWindow(QStringLiteral("frmTransitario")))) t->RefrescaDuas();
        emit Guardada(dm_.Ano(), dm_.Codigo());
    });
}

// The record is created before start so that the editors have something to load. The unchanged
// mark is set after it, so values written while the window starts do not count as the user's
// changes.
void TfrmDuas::Nueva()
{
    dm_.Nueva();
    start();
    dm_.MarcaSinCambios();
    muestraLineas();
}

// Returns false without starting the window when the module cannot open the declaration, so the
// caller must check the result before showing it. Otherwise it follows the same order as Nueva.
bool TfrmDuas::Modificar(const QString& ano, int codigo)
{
    if (!dm_.Modificar(ano, codigo)) return false;
    start();
    dm_.MarcaSinCambios();
    muestraLineas();
    return true;
}

void TfrmDuas::muestraCabecera()
{
    // Year 2024 with code 15 reads D2024/15.
    referencia->setText(QStringLiteral("D%1/%2").arg(dm_.Ano()).arg(dm_.Codigo()));
    // Without a current row there is no total to read, so the label is left blank.
    total->setText(registros::enFila(dm_.Dua()) ? cifra(dm_.Dua().value(QStringLiteral("TOTAL"))) : QString());
}

// Rebuilds both line tables from the record sets. Table row i is always record row i, which
// editing and deleting rely on when they use the current table row as a record position; sorting
// the tables on their own would break that.
void TfrmDuas::muestraLineas()
{
    const auto llena = [](QTableWidget* t, const db::RecordSet& l, const QString& campoTexto, const QString& campoImporte) {
        t->setRowCount(l.rowCount());
        // Column positions are looked up once per table instead of once per row.
        const int texto = l.fieldIndex(campoTexto), importe = l.fieldIndex(campoImporte), tipo = l.fieldIndex(QStringLiteral("TIPOIVA"));
        for (int i = 0; i < l.rowCount(); ++i)
            ponFila(t, i, {l.valueAt(i, texto).toString(), cifra(l.valueAt(i, importe)), cifra(l.valueAt(i, tipo))});
    };
    // The two sets name their text and amount fields differently, so those names are passed in;
    // TIPOIVA is the same in both.
    llena(inspecciones, dm_.Inspecciones(), QStringLiteral("INSPECCIONNOMBRE"), QStringLiteral("IMPORTE"));
    llena(varios, dm_.Varios(), QStringLiteral("VARIOSTEXTO"), QStringLiteral("VARIOSIMPORTE"));
    muestraCabecera();
}

// The order matters: typed text and lookup choices must reach the record before CalculaTotales, or
// the totals would be worked out from the old values.
void TfrmDuas::LeeEditores()
{
    fields().store();
    widgets::updateLookups(this);
    dm_.CalculaTotales();
}

// Asking this question also stores what is being typed, so that an edit still in an editor counts.
// If the editors cannot be stored, the answer is true at once, since there is input the record
// does not hold.
bool TfrmDuas::Modificada()
{
    if (!fields().store()) return true;
    widgets::updateLookups(this);
    return dm_.HayCambios();
}

// Edits a line in the small dialog. A negative row first creates a new line, and any other is made
// the current one; a row past the end, or one that cannot be reached, ends the call with nothing
// changed. The dialog works directly on the shared record set, not on a copy.
void TfrmDuas::editaLinea(bool inspeccion, int fila)
{
    db::RecordSet& lineas = inspeccion ? dm_.Inspecciones() : dm_.Varios();
    if (fila < 0) {
        if (inspeccion) dm_.NuevaInspeccion();
        else dm_.NuevoVario();
    } else if (fila >= lineas.rowCount() || !lineas.moveTo(fila)) {
        return;
    }
    TfrmLineaImporte d(inspeccion ? TfrmLineaImporte::Clase::Inspeccion : TfrmLineaImporte::Clase::Vario, lineas, this);
    d.start();
    // A line not accepted leaves the declaration as it was.
    if (d.exec() != QDialog::Accepted && (lineas.state() == db::RecordSet::State::Edit || lineas.state() == db::RecordSet::State::Insert))
        lineas.cancel();
    // Runs whether or not the line was accepted, so the tables match the record set again.
    muestraLineas();
}

void TfrmDuas::NuevaInspeccion() { editaLinea(true, -1); }
void TfrmDuas::NuevoVario() { editaLinea(false, -1); }

// Opens a new exporter form beside this window. If one is already open it is only brought forward:
// no new record is started in it and no link back to this declaration is made.
void TfrmDuas::NuevoExportador()
{
    if (QWidget* abierta = widgets::openWindow(QStringLiteral("frmExportadores"))) {
        widgets::bringToFront(abierta);
        return;
    }
    auto* modulo = new TDModCatalogo(sesion_->Conexion(), sesion_->EmpresaCodigo(), DescripcionExportadores());
    auto* w = new TfrmExportadores(*modulo);
    // The form needs the module in its constructor, so the module is created first without an
    // owner and then given to the form. With WA_DeleteOnClose, closing the form frees both.
    modulo->setParent(w);
    w->setAttribute(Qt::WA_DeleteOnClose);
    // Both windows can be closed in any order. The QPointer turns null once this one is destroyed,
    // and the handler then does nothing.
    QPointer<TfrmDuas> yo(this);
    connect(modulo, &TDModCatalogo::Guardado, this, [yo](const QVariant& codigo) {
        if (yo) yo->RecargaExportadores(codigo.toInt());
    });
    modulo->Nuevo();
    w->start();
    // Registering under the same name that is tested at the top lets a second press find this form
    // instead of creating another.
    widgets::registerWindow(QStringLiteral("frmExportadores"), w);
    widgets::showWindow(w);
}

namespace {

// Reloads a lookup's rows; with no code chosen, `codigo` is taken and written into the record.
void recarga(widgets::TVelEditComboButton* c, db::RecordSet& filas, TContextoSesion& sesion, int codigo)
{
    // The current choice is read before the rows are reloaded. If exporter 12 is chosen and 30 has
    // just been saved, 12 stays; if none was chosen, 30 is selected and stored.
    const int actual = codigoDe(c);
    recargaSeleccion(c, filas, sesion);
    if (actual > 0 || codigo <= 0) return;
    ponCodigo(c, codigo);
    // ponCodigo is followed by an explicit update so the record also receives the code, not just
    // the control.
    c->UpdateRecord();
}

} // namespace

void TfrmDuas::RecargaExportadores(int codigo) { recarga(exportador, exportadores_, *sesion_, codigo); }

// The client counterpart of NuevoExportador, with the same rule of raising a form that is already
// open.
void TfrmDuas::NuevoCliente()
{
    if (QWidget* abierta = widgets::openWindow(QStringLiteral("frmCliente"))) {
        widgets::bringToFront(abierta);
        return;
    }
    auto* w = new masterdata::TfrmCliente(*sesion_);
    QPointer<TfrmDuas> yo(this);
    // The form's pointer can be captured plainly because the form itself sends the signal, and the
    // connection ends with it. The code is read when the signal arrives, so it is the one the
    // client was saved with.
    connect(w, &widgets::EditWindow::saved, this, [yo, w] {
        if (yo) yo->RecargaClientes(w->Modulo().Cliente().value(QStringLiteral("CODIGO")).toInt());
    });
    w->NuevoCliente(false);
}

void TfrmDuas::RecargaClientes(int codigo) { recarga(cliente, clientes_, *sesion_, codigo); }

// Totals are recalculated before the check and the save, so both use figures that match the
// current lines. A text returned by CompruebaDua stops the save by throwing db::Refused with it;
// an empty one lets GuardarDua decide the result.
bool TfrmDuas::guardaModulo()
{
    dm_.CalculaTotales();
    if (const QString aviso = CompruebaDua(dm_.Figuras()); !aviso.isEmpty()) throw db::Refused(aviso);
    return dm_.GuardarDua();
}

} // namespace logistics
