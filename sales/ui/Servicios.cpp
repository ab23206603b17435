/*
 * Maintains the services of a company through a list window and an edit window over one shared
 * catalogue module. DescripcionServicios() tells that module which table, fields, numbering and
 * list query to use; TfrmServiciosPrincipal owns the module and the service types and lends both
 * to each TfrmServicio it creates. Edits travel from the controls to the module's current record
 * and are stored by the base window's save. Because both windows work on the same record, the list
 * avoids opening a read-only view while an edit window exists, and deletes that window before the
 * module goes.
 */
#include "sales/ui/Servicios.h"

#include <QFormLayout>
#include <QLineEdit>

#include "core/ContextoSesion.h"
#include "core/DModPrincipal.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "widgets/GridView.h"
#include "widgets/LookupBinding.h"
#include "widgets/LookupSearch.h"
#include "widgets/VelEditComboButton.h"
#include "widgets/WindowRegistry.h"

namespace sales {

// Describes the table to the generic catalogue module. Codes come from the generator named here,
// which is why the edit window shows ID read only.
DescripcionCatalogo DescripcionServicios()
{
    DescripcionCatalogo d;
    d.tabla = QStringLiteral("SERVICIO");
    d.campos = {QStringLiteral("EMPRESA"), QStringLiteral("ID"), QStringLiteral("NOMBRE"), QStringLiteral("DESCRIPCION"),
                QStringLiteral("PRECIO"), QStringLiteral("TIPOIVA"), QStringLiteral("TIPOSERVICIO")};
    d.campoCodigo = QStringLiteral("ID");
    d.numeracion = NumeracionCatalogo::Generador;
    d.generador = QStringLiteral("GEN_SERVICIO_ID");
    // The left join keeps services that have no type or whose type is gone; their
    // TIPOSERVDESCRIPCION is null. The grid columns are looked up by these field names, so
    // renaming an alias drops its column's title.
    d.consultaLista = QStringLiteral(
        "SELECT S.EMPRESA, S.ID, S.NOMBRE, S.DESCRIPCION, S.PRECIO, S.TIPOIVA, S.TIPOSERVICIO, T.DESCRIPCION AS TIPOSERVDESCRIPCION "
        "FROM SERVICIO S LEFT JOIN TIPOSERVICIO T ON T.EMPRESA = S.EMPRESA AND T.ID = S.TIPOSERVICIO "
        "WHERE S.EMPRESA = :EMPRESA ORDER BY S.ID");
    d.preguntaEliminar = QStringLiteral("¿Está seguro de que desea eliminar el servicio seleccionado?");
    d.botonEliminar = 1;
    d.etiquetas = {{QStringLiteral("NOMBRE"), QStringLiteral("Nombre")}};
    return d;
}

// Binds the controls to the module's current record. `modulo` and `tipos` are borrowed and must
// outlive the window.
TfrmServicio::TfrmServicio(TDModCatalogo& modulo, db::RecordSet& tipos, QWidget* parent) : widgets::EditWindow(parent)
{
    setObjectName(QStringLiteral("frmServicio"));
    setWindowTitle(QStringLiteral("Servicio"));
    setModule(&modulo);
    codigo = addText(QStringLiteral("Código:"), QStringLiteral("ID"));
    codigo->setReadOnly(true);
    nombre = addText(QStringLiteral("Nombre:"), QStringLiteral("NOMBRE"), 255);
    descripcion = addText(QStringLiteral("Descripción:"), QStringLiteral("DESCRIPCION"), 255);
    tipo = new widgets::TVelEditComboButton(this);
    tipo->setObjectName(QStringLiteral("lcbTipo"));
    tipo->SetLookup(&tipos, QStringLiteral("ID"), QStringLiteral("DESCRIPCION"));
    form()->addRow(QStringLiteral("Tipo:"), tipo);
    widgets::bindLookup(fields(), &modulo.Registro(), tipo, QStringLiteral("TIPOSERVICIO"));
    widgets::enableLookupSearch(tipo, QStringLiteral("Tipos de servicio"));
    addMoney(QStringLiteral("Precio:"), QStringLiteral("PRECIO"), 4);
    addMoney(QStringLiteral("Tipo de IVA:"), QStringLiteral("TIPOIVA"), 2);
}

void TfrmServicio::saveRecord()
{
    // The lookup value has to reach the record before the base class stores it; otherwise a type
    // chosen last could be missing from what is saved.
    widgets::updateLookups(this);
    widgets::EditWindow::saveRecord();
}

void TfrmServicio::Consultar(int id)
{
    TDModCatalogo* m = module();
    // Uses the module's edit path to load the row; when that fails, the attempt is undone and no
    // window appears.
    if (!m->Modificar(QVariant(id))) {
        m->Cancelar();
        return;
    }
    // Shown as it is stored: out of edit, nothing to save.
    m->Registro().cancel();
    setReadOnlyView(true);
    start();
    exec();
}

bool TfrmServicio::handleSaveError(const db::Error& e)
{
    // The database text follows a fixed heading, so the user sees which operation failed as well
    // as why.
    MensajeError(QStringLiteral("Ha ocurrido un error guardando el servicio:\r\n") + TextoErrorBaseDatos(e), true);
    return true;
}

TfrmServiciosPrincipal::TfrmServiciosPrincipal(TContextoSesion& sesion, QWidget* parent)
    : TfrmServiciosPrincipal(sesion, std::make_unique<TDModCatalogo>(sesion.Conexion(), sesion.EmpresaCodigo(), DescripcionServicios()), parent)
{
}

// The base is initialised before the members, so it receives the raw pointer while the parameter
// still owns the module, and ownership moves to modulo_ afterwards. The factory captures `this`
// and uses tipos_, which is not constructed yet at that point: it may run only once construction
// has passed the members.
TfrmServiciosPrincipal::TfrmServiciosPrincipal(TContextoSesion& sesion, std::unique_ptr<TDModCatalogo> modulo, QWidget* parent)
    : widgets::CatalogueListWindow(modulo.get(), QStringLiteral("frmServicio"),
                                   [this](TDModCatalogo& m) { return new TfrmServicio(m, tipos_); }, parent),
      modulo_(std::move(modulo))
{
    setObjectName(QStringLiteral("frmServiciosPrincipal"));
    setWindowTitle(QStringLiteral("Servicios"));
    // The types of every company, as the type look-up has always read them.
    tipos_.setSelectSql(QStringLiteral("SELECT ID, DESCRIPCION FROM TIPOSERVICIO ORDER BY DESCRIPCION"));
    tipos_.open(sesion.Conexion());

    // A new name becomes the description: at once when it is empty, after asking otherwise.
    modulo_->Registro().onChange(QStringLiteral("NOMBRE"), [](db::RecordSet& r) {
        const QString nombre = r.asString(QStringLiteral("NOMBRE")), descripcion = r.asString(QStringLiteral("DESCRIPCION"));
        // With equal texts there is nothing to copy. Naming a service "Corte" fills an empty
        // description without a question; over the description "Corte largo" the user is asked,
        // and a refusal keeps it.
        if (nombre == descripcion) return;
        if (descripcion.isEmpty() ||
            MensajePregunta(QStringLiteral("¿Desea cambiar la descripción por el nuevo nombre del servicio?"), 1, true))
            r.setValue(QStringLiteral("DESCRIPCION"), nombre);
    });

    struct Columna {
        const char* campo;
        const char* titulo;
        bool visible;
    };
    for (const Columna& c : {Columna{"ID", "Código", false}, Columna{"NOMBRE", "Nombre", true}, Columna{"DESCRIPCION", "Descripción", false},
                             Columna{"TIPOSERVDESCRIPCION", "Tipo", true}, Columna{"PRECIO", "Precio", true},
                             Columna{"TIPOIVA", "% IVA", true}, Columna{"TIPOSERVICIO", "Cód. Tipo", false}}) {
        // Field names are plain ASCII, while the titles hold accents and so are read as UTF-8. A
        // field the query does not return is skipped.
        const int col = grid()->columnOf(QString::fromLatin1(c.campo));
        if (col < 0) continue;
        grid()->model()->setHeaderData(col, Qt::Horizontal, QString::fromUtf8(c.titulo));
        grid()->setColumnHidden(col, !c.visible);
    }
    // The window opens sorted by name, although the query itself delivers the rows by ID.
    grid()->sortByColumn(grid()->columnOf(QStringLiteral("NOMBRE")), Qt::AscendingOrder);
    setSearchColumn(grid()->columnOf(QStringLiteral("NOMBRE")));
    imprimir->setEnabled(false);
    exportar->setEnabled(false);
}

void TfrmServiciosPrincipal::consultRecord(const QVariantMap& key)
{
    if (key.isEmpty()) return;
    // A read-only view would load its service into the same module record that the open edit
    // window is using, so that window is brought to the front instead.
    if (widgets::EditWindow* w = editWindow()) {
        w->raise();
        w->activateWindow();
        return;
    }
    TfrmServicio w(*modulo_, tipos_, this);
    w.Consultar(key.value(QStringLiteral("ID")).toInt());
}

TfrmServiciosPrincipal::~TfrmServiciosPrincipal()
{
    // Members are destroyed before the base class, so an edit window left to the base or to Qt
    // would outlive the module and the types it refers to.
    if (widgets::EditWindow* w = editWindow()) delete w;
}

TfrmServiciosPrincipal* AbreServicios(TContextoSesion& sesion)
{
    // The factory describes how to build the window if none is open. It deletes itself on closing,
    // so callers should not keep the pointer beyond that.
    return widgets::openOnce<TfrmServiciosPrincipal>(QStringLiteral("frmServiciosPrincipal"), [&] {
        auto* w = new TfrmServiciosPrincipal(sesion);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

void InstalaVentanasServicios()
{
    widgets::registerOpener(QStringLiteral("frmServiciosPrincipal"), []() -> QWidget* {
        // The main module is looked up when the menu asks for the window, not at registration, so
        // registering early is possible; without a module there is no window.
        TDMPrincipal* dm = DMPrincipal();
        return dm ? AbreServicios(dm->Contexto()) : nullptr;
    });
}

} // namespace sales
