/*
 * Shows the tariffs of one customer, driver or carrier, and copies a tariff to other owners. The
 * main window has the tariff headers in one grid and their lines in tabs, by pricing method;
 * focusing a header moves the module's cursor, and the lines follow it. A header is edited in a
 * modal dialog over the same module, which must have the record in edit before the dialog starts.
 * Copying uses a window and a module of its own: it is told the source tariff first, then gathers
 * recipients, methods, increase and rounding, and hands them over as one set of options.
 */
#include "masterdata/ui/VentanasTarifas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "masterdata/ClientesTarifas.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "widgets/FieldBinder.h"
#include "widgets/GridView.h"
#include "widgets/WindowRegistry.h"

namespace masterdata {

namespace {

// Indexed by the numeric value of MetodoTarifa, so the order must follow the enum and there must
// be an entry for each of its kMetodosTarifa methods. The text serves both as tab title and as
// part of the grid's object name.
const char* const kPaginas[] = {"Kilometraje", "Trayecto", "Concepto", "Peso", "Bultos", "Zonas", "Metros", "Incrementos"};

// Methods without a case of their own, such as routes and concepts, fall to the general "€/u.".
QString unidad(MetodoTarifa m)
{
    switch (m) {
    case MetodoTarifa::Kilometraje: return QStringLiteral("€/Km");
    case MetodoTarifa::Peso: return QStringLiteral("€/Kg.");
    case MetodoTarifa::Bultos: return QStringLiteral("€/bulto");
    case MetodoTarifa::Metros: return QStringLiteral("€/m.");
    default: return QStringLiteral("€/u.");
    }
}

// Table and column texts come from the fixed choices below and can be put straight into the SQL;
// company and code are bound as parameters. Without a matching row the result is empty, and the
// window title then leaves the name out. COALESCE is needed because joining a null gives null in
// SQL. With first name 'A', no first surname and second surname 'B', the inner TRIM reduces 'A '
// to 'A' and the result is 'A B' with one space.
QString nombreTitular(db::Connection& c, TipoTitular tipo, int empresa, int codigo)
{
    const QString tabla = tipo == TipoTitular::Cliente ? QStringLiteral("CLIENTES")
                          : tipo == TipoTitular::Conductor ? QStringLiteral("CONDUCTORES")
                                                           : QStringLiteral("TRANSPORTISTAS");
    // A driver by his first name and both surnames.
    const QString nombre = tipo == TipoTitular::Conductor
                               ? QStringLiteral("TRIM(TRIM(COALESCE(NOMBRE, '') || ' ' || COALESCE(APELLIDO1, '')) || ' ' || COALESCE(APELLIDO2, ''))")
                               : QStringLiteral("NOMBRE");
    db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    db::Query q(t, QStringLiteral("SELECT %2 FROM %1 WHERE EMPRESA = :E AND CODIGO = :C").arg(tabla, nombre));
    q.bind(QStringLiteral("E"), empresa).bind(QStringLiteral("C"), codigo).execute();
    return q.next() ? q.field(0).asString() : QString();
}

// Shows a failure of the copy or of a tariff's save in the user's words.
void muestraError(const std::exception& e)
{
    // The database test comes first so that such errors get their translated text. The
    // application's own exceptions carry a message meant for the user and are shown as a warning;
    // anything else gets a general heading.
    if (const auto* d = dynamic_cast<const db::Error*>(&e)) MensajeError(TextoErrorBaseDatos(*d), true);
    else if (const auto* v = dynamic_cast<const EVelmora*>(&e)) MensajeAviso(v->message(), true);
    else MensajeError(QStringLiteral("Ha ocurrido un error:\r\n") + TextoExcepcion(e), true);
}

} // namespace

// ---- header dialog ----

TfrmTarifa::TfrmTarifa(TDMTarifas& modulo, QWidget* parent) : widgets::EditWindow(parent), modulo_(&modulo)
{
    setWindowTitle(modulo.Tipo() == TipoTitular::Transportista ? QStringLiteral("Tarifa de transportista")
                   : modulo.Tipo() == TipoTitular::Conductor   ? QStringLiteral("Tarifa de conductor")
                                                               : QStringLiteral("Tarifa"));
    setRecords(&modulo.Cabecera());
    addNumber(QStringLiteral("Año:"), QStringLiteral("ANO"), 0, 9999);
    addDate(QStringLiteral("Válida desde:"), QStringLiteral("FECHAINICIO"));
    addDate(QStringLiteral("Hasta:"), QStringLiteral("FECHAFIN"));
    addText(QStringLiteral("Descripción:"), QStringLiteral("DESCRIPCION"), 250);
    // The description is shown under the year.
    const QFormLayout::TakeRowResult fila = form()->takeRow(form()->rowCount() - 1);
    // takeRow hands over the row's layout items and leaves the widgets alive. The widgets go back
    // in at row 1, and only the emptied items are deleted below; without that they would leak, as
    // no layout owns them any more.
    form()->insertRow(1, fila.labelItem->widget(), fila.fieldItem->widget());
    delete fila.labelItem;
    delete fila.fieldItem;
    auto* notas = new QPlainTextEdit(this);
    form()->addRow(QStringLiteral("Observaciones:"), notas);
    fields().bind(notas, QStringLiteral("OBSERVACIONES"));
    // A customer's tariff may be of one branch only.
    if (auto* clientes = dynamic_cast<TDMClientesTarifas*>(&modulo)) {
        // The cast succeeds only for the customers' module, which is the one that offers a list of
        // branches. For drivers and carriers it gives null and the dialog has no branch box.
        QComboBox* d = addChoice(QStringLiteral("Delegación:"), QStringLiteral("IDDELEGACION"), clientes->Delegaciones(),
                                 QStringLiteral("CODIGO"), QStringLiteral("DELEGACIONESNOMBRE"));
        d->setObjectName(QStringLiteral("cbDelegacion"));
    }
}

// Saving and cancelling both end the edit that NuevaTarifa or ModificaTarifa began on the module
// before this dialog was shown.
void TfrmTarifa::saveRecord() { modulo_->GuardarTarifa(); }

void TfrmTarifa::cancelRecord() { modulo_->CancelaTarifa(); }

// ---- tariffs of an owner ----

TfrmTarifas::TfrmTarifas(TContextoSesion& sesion, TipoTitular tipo, int titular, QWidget* parent)
    : QWidget(parent), anadir(new QPushButton(QStringLiteral("Añadir Tarifa"), this)),
      modificar(new QPushButton(QStringLiteral("Modificar Tarifa"), this)),
      eliminar(new QPushButton(QStringLiteral("Eliminar Tarifa"), this)),
      copiar(new QPushButton(QStringLiteral("Copiar Tarifa"), this)), sesion_(&sesion),
      modulo_(tipo == TipoTitular::Cliente
                  ? std::unique_ptr<TDMTarifas>(std::make_unique<TDMClientesTarifas>(sesion.Conexion(), sesion.EmpresaClientesEmpresa(),
                                                                                      sesion.EmpresaCodigo()))
                  : std::make_unique<TDMTarifas>(sesion.Conexion(), tipo)), cabeceras_(new widgets::GridView(this)),
      paginas_(new QTabWidget(this))
{
    setObjectName(QStringLiteral("frmTarifas"));
    // Customers are looked up under EmpresaClientesEmpresa, drivers and carriers under the
    // session's own company. The same value must be used for the name and for AbreTarifas, or the
    // title and the tariffs could belong to different owners.
    const int empresa = tipo == TipoTitular::Cliente ? sesion.EmpresaClientesEmpresa() : sesion.EmpresaCodigo();
    const QString nombre = nombreTitular(sesion.Conexion(), tipo, empresa, titular);
    nombreTitular_ = nombre;
    // The name is filled in last, so a % sign inside it cannot be taken for a place marker by a
    // later arg(). It brings its own leading space, which avoids a trailing one when there is no
    // name.
    setWindowTitle(QStringLiteral("Tarifas - %1 %2%3").arg(NombreTipoTitular(tipo)).arg(titular)
                       .arg(nombre.isEmpty() ? QString() : QStringLiteral(" ") + nombre));

    auto* botones = new QHBoxLayout;
    for (QPushButton* b : {anadir, modificar, eliminar, copiar}) botones->addWidget(b);
    botones->addStretch();

    // Opened before the grid is attached, because the withheld columns and the widths below are
    // found by field name.
    modulo_->AbreTarifas(empresa, titular);
    cabeceras_->setObjectName(QStringLiteral("cxGridTarifas"));
    cabeceras_->setRecords(&modulo_->Cabeceras());
    cabeceras_->setKeyFields({QStringLiteral("IDTARIFA")});
    // These fields are the same for the whole list or are internal codes. Each is looked up first,
    // as the lists of the different owner types need not have the same fields.
    for (const QString& f : {QStringLiteral("EMPRESA"), Tablas(tipo).cabecera.columnaTitular, QStringLiteral("IDDELEGACION")})
        if (modulo_->Cabeceras().fieldIndex(f) >= 0) cabeceras_->withholdColumn(f);
    modulo_->Cabeceras().setLabel(QStringLiteral("DELEGACIONESNOMBRE"), QStringLiteral("Delegación"));
    cabeceras_->setColumnWidth(cabeceras_->columnOf(QStringLiteral("DESCRIPCION")), 300);
    cabeceras_->setColumnWidth(cabeceras_->columnOf(QStringLiteral("DELEGACIONESNOMBRE")), 160);

    const TAjustesEmpresa& ajustes = sesion.Empresa();
    // At least one price column is shown and never more than a tariff has: a setting of 0 becomes
    // 1, and one above kPreciosTarifa becomes kPreciosTarifa.
    const int columnas = std::clamp(ajustes.EmpresaColumnasTarifas, 1, kPreciosTarifa);
    for (int i = 0; i < kMetodosTarifa; ++i) {
        const auto m = static_cast<MetodoTarifa>(i);
        // Carriers and drivers have no package, zone or metre pages; drivers no weight page.
        const bool propia = tipo == TipoTitular::Cliente
                            || (m != MetodoTarifa::Bultos && m != MetodoTarifa::Zona && m != MetodoTarifa::Metros
                                && !(tipo == TipoTitular::Conductor && m == MetodoTarifa::Peso));
        // A page needs both a line table for this owner type and a method that suits it. For a
        // driver, packages, zones, metres and weight drop out, leaving at most distance, route,
        // concept and increments. Skipped methods add no tab, so a tab's position is not the
        // method's number.
        if (!Tablas(tipo).linea(m).existe() || !propia) continue;
        db::RecordSet& l = modulo_->Lineas(m);
        preparaPrecios(l, m);
        auto* g = new widgets::GridView(paginas_);
        g->setObjectName(QStringLiteral("cxGrid%1").arg(QString::fromLatin1(kPaginas[i])));
        g->setRecords(&l);
        g->setKeyFields({QStringLiteral("CODIGO")});
        QStringList ocultas = {QStringLiteral("EMPRESA"), Tablas(tipo).linea(m).columnaTitular, QStringLiteral("TARIFA")};
        if (m == MetodoTarifa::Trayecto) ocultas << QStringLiteral("CODORIGEN") << QStringLiteral("CODDESTINO");
        if (m == MetodoTarifa::Incremento) ocultas << QStringLiteral("IDTIPOINCREMENTODESCUENTO");
        // With three columns configured, prices 1 to 3 stay visible and any from 4 on are
        // withheld. For routes the matching unit column is withheld along with its price, and for
        // drivers and carriers the unit columns are withheld in any case.
        for (int n = 1; n <= kPreciosTarifa; ++n) {
            const bool fuera = n > columnas;
            if (fuera) ocultas << ColumnaPrecio(n);
            // Only a customer's route prices carry their unit.
            if (m == MetodoTarifa::Trayecto && (fuera || tipo != TipoTitular::Cliente)) ocultas << QStringLiteral("TIPOUNIDAD%1").arg(n);
        }
        // The list above is put together without asking which fields this method's lines really
        // have, so absent ones are passed over here.
        for (const QString& f : ocultas)
            if (l.fieldIndex(f) >= 0) g->withholdColumn(f);
        // Drivers' lists show the unit flag as a check box.
        if (tipo == TipoTitular::Conductor && l.fieldIndex(QStringLiteral("UNITARIO")) >= 0)
            g->setCheckColumn(QStringLiteral("UNITARIO"), [](const QVariant& v) { return v.toInt() == 1; });
        lineas_[static_cast<size_t>(i)] = g;
        paginas_->addTab(paginaLineas(m, g), QString::fromLatin1(kPaginas[i]));
    }

    auto* capa = new QVBoxLayout(this);
    capa->addLayout(botones);
    capa->addWidget(cabeceras_, 2);
    capa->addWidget(new QLabel(QStringLiteral("Contenido de la tarifa seleccionada:"), this));
    capa->addWidget(paginas_, 3);

    connect(anadir, &QPushButton::clicked, this, &TfrmTarifas::Nueva);
    connect(modificar, &QPushButton::clicked, this, &TfrmTarifas::Modifica);
    connect(eliminar, &QPushButton::clicked, this, &TfrmTarifas::Elimina);
    connect(copiar, &QPushButton::clicked, this, &TfrmTarifas::Copia);
    connect(cabeceras_, &QAbstractItemView::doubleClicked, this, &TfrmTarifas::Modifica);
    // The lines follow the header focused in the grid.
    connect(cabeceras_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& actual) {
        // The current index becomes invalid when the grid has no current row, for instance while
        // it is being refilled; the module's cursor is then left alone.
        if (!actual.isValid()) return;
        // The row in the grid is translated to a row of the record set before it is compared or
        // used. The cursor moves only if it is on another record, so that focusing the same header
        // again does not move it needlessly.
        const int fila = cabeceras_->recordRowAt(actual.row());
        if (fila >= 0 && fila != modulo_->Cabeceras().currentRow()) modulo_->Cabeceras().moveTo(fila);
    });
}

// Although const, this may move the module's header cursor: it brings it to the focused row before
// reading the code, so that the answer matches what the user sees. It returns 0 when there are no
// headers, which callers take as nothing to do.
int TfrmTarifas::TarifaSeleccionada() const
{
    const QModelIndex actual = cabeceras_->currentIndex();
    if (actual.isValid()) {
        const int fila = cabeceras_->recordRowAt(actual.row());
        if (fila >= 0 && fila != modulo_->Cabeceras().currentRow()) modulo_->Cabeceras().moveTo(fila);
    }
    if (modulo_->Cabeceras().isEmpty()) return 0;
    return int(modulo_->Cabeceras().asInt(QStringLiteral("IDTARIFA")));
}

TfrmTarifas::~TfrmTarifas() = default;

// Sets titles and display texts on the lines of one method. Only what is shown changes; the stored
// values remain as they are.
void TfrmTarifas::preparaPrecios(db::RecordSet& l, MetodoTarifa m)
{
    const TAjustesEmpresa& ajustes = sesion_->Empresa();
    for (int n = 1; n <= kPreciosTarifa; ++n) {
        const QString titulo = ajustes.TituloTarifa[static_cast<size_t>(n)].trimmed();
        // A blank configured title falls back to the number, so price 3 without a title reads
        // "Importe 3". TituloTarifa is read with the price number itself, from 1 up, with no shift
        // to 0.
        l.setLabel(ColumnaPrecio(n), titulo.isEmpty() ? QStringLiteral("Importe %1").arg(n) : titulo);
        l.onGetText(ColumnaPrecio(n), [](const db::RecordSet&, const QVariant& v) { return TextoPrecio(v); });
        // The unit column takes its name from the price it belongs to: "Unidad" plus the
        // configured title, or "Unidad 2" for price 2 without one.
        if (m == MetodoTarifa::Trayecto)
            l.setLabel(QStringLiteral("TIPOUNIDAD%1").arg(n), QStringLiteral("Unidad %1").arg(titulo.isEmpty() ? QString::number(n) : titulo));
    }
    // Zone and increment lines get no unit-price title or text.
    if (m != MetodoTarifa::Zona && m != MetodoTarifa::Incremento) {
        l.setLabel(QStringLiteral("UNITARIO"), QStringLiteral("Unitario"));
        // Carriers' lists read "€/Kg." for a unit price whatever the method.
        const QString u = modulo_->Tipo() == TipoTitular::Transportista ? QStringLiteral("€/Kg.") : unidad(m);
        // For drivers the unit goes into the column title and the value keeps its plain form,
        // because the constructor shows that column as a check box ticked when the value is 1.
        if (modulo_->Tipo() == TipoTitular::Conductor) {
            l.setLabel(QStringLiteral("UNITARIO"), m == MetodoTarifa::Kilometraje ? QStringLiteral("€/Km.") : QStringLiteral("€/ud."));
        } else
        l.onGetText(QStringLiteral("UNITARIO"), [u](const db::RecordSet&, const QVariant& v) {
            // Only 1 means a price per unit; 0 or null reads as a plain "€". The text `u` is
            // captured by copy because this function runs after preparaPrecios has returned.
            return v.toInt() == 1 ? u : QStringLiteral("€");
        });
    }
    l.setLabel(QStringLiteral("CODIGO"), QStringLiteral("Línea"));
}

// The module starts the new header before the dialog binds to it. Once accepted, the code is read
// from the saved header and used to focus its row; after a cancel the focus is left alone.
void TfrmTarifas::Nueva()
{
    modulo_->NuevaTarifa();
    TfrmTarifa d(*modulo_, this);
    d.start();
    if (d.exec() == QDialog::Accepted) cabeceras_->focusKey(modulo_->Cabecera().value(QStringLiteral("IDTARIFA")));
}

// Also run by a double click on a header. If the module cannot put the tariff in edit, no dialog
// is made, as it would have no record to work on.
void TfrmTarifas::Modifica()
{
    const int id = TarifaSeleccionada();
    if (id == 0 || !modulo_->ModificaTarifa(id)) return;
    TfrmTarifa d(*modulo_, this);
    d.start();
    d.exec();
}

// A failed deletion is reported here instead of being thrown on into the Qt signal call that
// started it.
void TfrmTarifas::Elimina()
{
    const int id = TarifaSeleccionada();
    if (id == 0) return;
    try {
        modulo_->EliminarTarifa(id);
    } catch (const std::exception& e) {
        muestraError(e);
    }
}

void TfrmTarifas::Copia()
{
    const int id = TarifaSeleccionada();
    if (id == 0) return;
    TfrmTarifaCopiar w(*sesion_, this);
    try {
        // The source has to be set before the window runs, because the check boxes depend on what
        // can be copied from it. If that fails the window is never shown.
        w.CopiarTarifa(modulo_->Tipo(), id, modulo_->Titular());
    } catch (const std::exception& e) {
        muestraError(e);
        return;
    }
    w.exec();
    // The tariffs are reopened whatever the outcome, since the copy may have gone to this same
    // owner and the copy window works with another module. Reopening can lose the position, so the
    // source tariff is focused again by its code.
    modulo_->AbreTarifas(modulo_->Empresa(), modulo_->Titular());
    cabeceras_->focusKey(id);
}

TfrmTarifas* AbreTarifas(TContextoSesion& sesion, TipoTitular tipo, int titular)
{
    return widgets::openOnce<TfrmTarifas>(QStringLiteral("frmTarifas"), [&] {
        auto* w = new TfrmTarifas(sesion, tipo, titular);
        w->setAttribute(Qt::WA_DeleteOnClose);
        return w;
    });
}

// ---- recipient picker ----

TfrmTarifasSeleccionarDestinatario::TfrmTarifasSeleccionarDestinatario(TDMTarifasCopiar& modulo, QWidget* parent)
    : QDialog(parent), etiqueta(new QLabel(this)), rejilla(new widgets::GridView(this)), modulo_(&modulo)
{
    setObjectName(QStringLiteral("frmTarifasSeleccionarDestinatario"));
    setWindowTitle(QStringLiteral("Seleccionar destinatarios de la tarifa"));
    rejilla->setObjectName(QStringLiteral("cxGrid"));
    rejilla->setSelectionMode(QAbstractItemView::ExtendedSelection);
    rejilla->setEditTriggers(QAbstractItemView::NoEditTriggers);
    auto* aceptar = new QPushButton(QStringLiteral("Aceptar"), this);
    auto* cancelar = new QPushButton(QStringLiteral("Cancelar"), this);
    aceptar->setDefault(true);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(aceptar);
    botones->addWidget(cancelar);
    auto* capa = new QVBoxLayout(this);
    capa->addWidget(etiqueta);
    capa->addWidget(rejilla, 1);
    capa->addLayout(botones);
    // accept is virtual, so although the connection names QDialog's, the click runs this class's
    // override, which collects the selected codes before closing.
    connect(aceptar, &QPushButton::clicked, this, &QDialog::accept);
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    resize(560, 420);
}

// Must be called before the dialog is run: it loads the candidates of that type and company and
// only then attaches them to the grid.
void TfrmTarifasSeleccionarDestinatario::SetDestinatario(TipoTitular tipo, int empresa)
{
    etiqueta->setText(tipo == TipoTitular::Cliente     ? QStringLiteral("Seleccionar clientes:")
                      : tipo == TipoTitular::Conductor ? QStringLiteral("Seleccionar conductores:")
                                                       : QStringLiteral("Seleccionar transportistas:"));
    modulo_->SetDestinatario(tipo, empresa);
    rejilla->setRecords(&modulo_->Destinatarios());
    rejilla->setKeyFields({QStringLiteral("CODIGO")});
    // Typing in the grid searches by code.
    rejilla->setIncrementalSearchColumn(rejilla->columnOf(QStringLiteral("CODIGO")));
}

// The result is emptied first, so that accepting twice does not pile up codes. Qt promises no
// order for the selected rows, so they are sorted to give the codes in the order shown: clicking
// row 5 and then row 2 yields the code of row 2 first. With nothing selected the dialog still
// closes with OK, and the caller checks for an empty list.
void TfrmTarifasSeleccionarDestinatario::accept()
{
    DestinatariosSeleccionados.clear();
    QList<int> filas;
    for (const QModelIndex& i : rejilla->selectionModel()->selectedRows()) filas << i.row();
    std::sort(filas.begin(), filas.end());
    for (int fila : filas) DestinatariosSeleccionados << rejilla->cellValue(fila, QStringLiteral("CODIGO")).toInt();
    QDialog::accept();
}

// ---- copy window ----

TfrmTarifaCopiar::TfrmTarifaCopiar(TContextoSesion& sesion, QWidget* parent)
    : QDialog(parent), destinatario(new QComboBox(this)), seleccionar(new QPushButton(QStringLiteral("Seleccionar"), this)),
      empresa(new QComboBox(this)), incremento(new QComboBox(this)), valor(new QLineEdit(QStringLiteral("0"), this)),
      redondeo(new QLineEdit(QStringLiteral("2"), this)), iniciar(new QPushButton(QStringLiteral("&Iniciar copia"), this)),
      cancelar(new QPushButton(QStringLiteral("&Cancelar"), this)), panel(new QLabel(QStringLiteral("Copiando tarifas..."), this)),
      sesion_(&sesion), modulo_(std::make_unique<TDMTarifasCopiar>(sesion))
{
    setObjectName(QStringLiteral("frmTarifaCopiar"));
    setWindowTitle(QStringLiteral("Copiar tarifa"));
    // The order must match the values of TipoTitular, since tipoDestino() turns the position
    // straight into the type and CopiarTarifa does the reverse.
    destinatario->addItems({QStringLiteral("Cliente"), QStringLiteral("Conductor"), QStringLiteral("Transportista")});
    {
        // The inner block ends the query and its transaction as soon as the companies are read,
        // instead of holding them while the window is built. The code is stored as item data, so
        // later reads do not depend on the text.
        db::Transaction t(sesion.Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT CODIGO, RAZONSOCIAL FROM EMPRESAS ORDER BY CODIGO"));
        q.execute();
        while (q.next())
            empresa->addItem(QStringLiteral("%1 - %2").arg(q.field(0).asInt()).arg(q.field(1).asString()), q.field(0).asInt());
    }
    // findData gives -1 when the session's company is not in the list; the box is then left
    // without a choice, which IniciarCopia turns down.
    empresa->setCurrentIndex(empresa->findData(sesion.EmpresaCodigo()));
    // One text per method in the order of MetodoTarifa; the loop below uses the same index for the
    // text and for the check box.
    static const char* const textos[] = {"Copiar tarifa por kilometraje", "Copiar tarifa por trayecto", "Copiar tarifa por concepto",
                                         "Copiar tarifa por peso", "Copiar tarifa por bultos", "Copiar zonas",
                                         "Copiar tarifa por metros", "Copiar Incrementos"};
    // The position is cast to TipoIncremento in IniciarCopia, so this order has to follow that
    // enum.
    incremento->addItems({QStringLiteral("No incrementar"), QStringLiteral("Porcentaje"), QStringLiteral("Importe")});
    // The first entry, no increase, is the initial choice, so the amount starts hidden; the
    // combo's handler shows it for any other entry.
    valor->setVisible(false);

    auto* form = new QFormLayout;
    auto* filaDestino = new QHBoxLayout;
    filaDestino->addWidget(destinatario, 1);
    filaDestino->addWidget(seleccionar);
    form->addRow(QStringLiteral("Destinatario:"), filaDestino);
    form->addRow(QStringLiteral("En la empresa:"), empresa);
    auto* casillas = new QGridLayout;
    for (int i = 0; i < kMetodosTarifa; ++i) {
        copiar[static_cast<size_t>(i)] = new QCheckBox(QString::fromUtf8(textos[i]), this);
        copiar[static_cast<size_t>(i)]->setChecked(true);
        // Fills the grid downwards, four boxes to a column: box 3 goes to row 3 of column 0, and
        // box 5 to row 1 of column 1.
        casillas->addWidget(copiar[static_cast<size_t>(i)], i % 4, i / 4);
    }
    auto* filaIncremento = new QHBoxLayout;
    filaIncremento->addWidget(incremento, 1);
    filaIncremento->addWidget(valor);
    auto* filaRedondeo = new QHBoxLayout;
    redondeo->setMaximumWidth(50);
    filaRedondeo->addWidget(redondeo);
    filaRedondeo->addWidget(new QLabel(QStringLiteral("cifras"), this));
    filaRedondeo->addStretch();
    auto* form2 = new QFormLayout;
    form2->addRow(QStringLiteral("Incremento:"), filaIncremento);
    form2->addRow(QStringLiteral("Redondear a"), filaRedondeo);
    iniciar->setDefault(true);
    auto* botones = new QHBoxLayout;
    botones->addStretch();
    botones->addWidget(iniciar);
    botones->addWidget(cancelar);
    auto* capa = new QVBoxLayout(this);
    capa->addLayout(form);
    capa->addLayout(casillas);
    capa->addLayout(form2);
    capa->addLayout(botones);
    // The panel is in no layout, because it is meant to cover the others; IniciarCopia gives it
    // its size when the copy begins.
    panel->setAlignment(Qt::AlignCenter);
    panel->setAutoFillBackground(true);
    panel->hide();

    // The handlers are connected only after the controls have their first values, so that filling
    // the combos sets none of them off. Later, CopiarTarifa changes this combo itself under
    // preparando_ and then adjusts the check boxes on its own.
    connect(destinatario, &QComboBox::currentIndexChanged, this, [this] {
        if (!preparando_) destinoCambiado();
    });
    // The chosen codes belong to one company. Kept after a change, they could point to other
    // owners, or to none, in the new one.
    connect(empresa, &QComboBox::currentIndexChanged, this, [this] { CodigosDestinatarios.clear(); });
    connect(incremento, &QComboBox::currentIndexChanged, this, [this](int i) { valor->setVisible(i != 0); });
    connect(seleccionar, &QPushButton::clicked, this, &TfrmTarifaCopiar::Seleccionar);
    // A false result leaves the window open with its entries, so the user can correct them and try
    // again.
    connect(iniciar, &QPushButton::clicked, this, [this] {
        if (IniciarCopia()) accept();
    });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
}

TfrmTarifaCopiar::~TfrmTarifaCopiar() = default;

TipoTitular TfrmTarifaCopiar::tipoDestino() const { return static_cast<TipoTitular>(destinatario->currentIndex()); }

// Fixes the source tariff and proposes the same company and owner type as destination. Call it
// before the window is run. The check boxes are adjusted last, when the module already knows the
// source.
void TfrmTarifaCopiar::CopiarTarifa(TipoTitular origen, int codTarifa, int codOrigen)
{
    modulo_->CopiarTarifa(origen, codTarifa, codOrigen);
    preparando_ = true;
    empresa->setCurrentIndex(empresa->findData(sesion_->EmpresaCodigo()));
    destinatario->setCurrentIndex(static_cast<int>(origen));
    preparando_ = false;
    for (int i = 0; i < kMetodosTarifa; ++i) {
        const auto m = static_cast<MetodoTarifa>(i);
        QCheckBox* c = copiar[static_cast<size_t>(i)];
        const bool copiable = modulo_->MetodoCopiable(m, origen);
        // The increments box is unticked when it cannot be copied but, unlike the others, is not
        // disabled here.
        if (m == MetodoTarifa::Incremento) {
            if (!copiable) c->setChecked(false);
            continue;
        }
        c->setEnabled(copiable);
        if (!copiable) c->setChecked(false);
    }
}

// Goes straight to the module without using the window's controls; the parameters even hide the
// combo and the method of the same names. The source is not among them, so it is the one the
// module already holds.
int TfrmTarifaCopiar::CopiarTarifaEnSilencio(int empresaDestino, int destinatario, TipoTitular tipoDestino)
{
    return modulo_->CopiarTarifaEnSilencio(empresaDestino, destinatario, tipoDestino);
}

// Codes chosen for the former owner type mean nothing for the new one and are dropped. Packages,
// zones and metres are then ticked or unticked by what the new type can take, so going back to a
// type that has them ticks them again, even if the user had cleared them.
void TfrmTarifaCopiar::destinoCambiado()
{
    CodigosDestinatarios.clear();
    for (MetodoTarifa m : {MetodoTarifa::Bultos, MetodoTarifa::Zona, MetodoTarifa::Metros}) {
        QCheckBox* c = copiar[static_cast<size_t>(m)];
        const bool copiable = modulo_->MetodoCopiable(m, tipoDestino());
        c->setEnabled(copiable);
        c->setChecked(copiable);
    }
}

// Cancelling, or accepting with nothing selected, keeps the recipients chosen earlier; a new
// selection replaces them and is not added to them. muestraSelector, when set, runs the dialog in
// place of exec().
void TfrmTarifaCopiar::Seleccionar()
{
    TfrmTarifasSeleccionarDestinatario s(*modulo_, this);
    s.SetDestinatario(tipoDestino(), empresa->currentData().toInt());
    const int r = muestraSelector ? muestraSelector(s) : s.exec();
    if (r == QDialog::Accepted && !s.DestinatariosSeleccionados.isEmpty()) CodigosDestinatarios = s.DestinatariosSeleccionados;
}

// Gathers the options and checks them one by one; the first that fails is reported and ends the
// method with false, before anything has been copied. True means that the module finished the copy
// without an exception.
bool TfrmTarifaCopiar::IniciarCopia()
{
    OpcionesCopiaTarifa o;
    o.destino = tipoDestino();
    o.empresa = empresa->currentData().toInt();
    o.destinatarios = CodigosDestinatarios;
    o.incremento = static_cast<TipoIncremento>(incremento->currentIndex());
    // The amount is read only when an increase is chosen, so whatever remains in the hidden box
    // cannot block the copy.
    if (o.incremento != TipoIncremento::NoIncrementar) {
        const auto v = Currency::parseDisplay(valor->text().trimmed().toStdString());
        if (!v) {
            MensajeAviso(QStringLiteral("El incremento debe ser un número."), true);
            valor->setFocus();
            return false;
        }
        o.valor = *v;
    }
    bool entero = false;
    // toInt gives 0 both for "0" and for text that is no integer, and only the flag tells them
    // apart. So "2" and "0" pass, while an empty box or "1,5" is refused through the flag and "-1"
    // through the range.
    o.decimales = redondeo->text().trimmed().toInt(&entero);
    if (!entero || o.decimales < 0 || o.decimales > Currency::kDecimals) {
        MensajeAviso(QStringLiteral("Redondear a debe ser un número entero de 0 a %1 cifras.").arg(Currency::kDecimals), true);
        redondeo->setFocus();
        return false;
    }
    // Without a current entry the company read above is just 0 from an empty QVariant, so it must
    // not reach the module.
    if (empresa->currentIndex() < 0) {
        MensajeAviso(QStringLiteral("Seleccione la empresa en la que copiar la tarifa."), true);
        return false;
    }
    for (int i = 0; i < kMetodosTarifa; ++i) o.metodos[static_cast<size_t>(i)] = copiar[static_cast<size_t>(i)]->isChecked();
    if (o.destinatarios.isEmpty()) {
        MensajeAviso(QStringLiteral("Debe seleccionar al menos un destinatario."), true);
        return false;
    }
    // Sized at this moment to the window's present area and raised, so it covers the controls
    // while the copy runs.
    panel->setGeometry(rect());
    panel->raise();
    panel->show();
    try {
        // The first function passes the user's answer back to the module; the second shows the
        // recipient being handled, such as "Copiando Cliente 12".
        modulo_->Copia(
            o, [](int) { return MensajePregunta(QStringLiteral("¿Está seguro de queres copiar la tarifa al mismo cliente?"), 2, true); },
            [this](int codigo) { panel->setText(QStringLiteral("Copiando %1 %2").arg(destinatario->currentText()).arg(codigo)); });
    } catch (const std::exception& e) {
        // The cover is removed before the error is shown, so that the window can be used again for
        // another try.
        panel->hide();
        muestraError(e);
        return false;
    }
    MensajeInformacion(QStringLiteral("Copia completada."), true);
    panel->hide();
    return true;
}

} // namespace masterdata
