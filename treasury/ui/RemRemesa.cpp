/*
 * Edits one remittance and its movements in a window, and builds new remittances out of invoices
 * or due items. The data lives in a module (TDMRemRemesa) with its own transaction: muestra copies
 * the record into the controls, recoge copies it back, and Aceptar or a cancel ends the work. The
 * picker and the movement window change the same module or transaction, after which the grid is
 * filled again. The batch functions run movement windows inside the remittance's transaction and
 * show the result unsaved. The free functions at the end let one remittance window be open at a
 * time and install these actions as hooks for the list.
 */
#include "treasury/ui/RemRemesa.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPointer>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/DModPrincipal.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "treasury/DModCobro.h"
#include "treasury/Remesa.h"
#include "treasury/RemesaFichero.h"
#include "treasury/ui/AperturaRemesa.h"
#include "treasury/ui/CobCobro.h"
#include "treasury/ui/Progreso.h"
#include "widgets/GridView.h"
#include "widgets/GuardedAction.h"
#include "widgets/DateBox.h"
#include "widgets/WindowRegistry.h"

namespace treasury {

namespace {


// Emptiness has to be allowed because muestra and recoge copy the record's dates as they are, and
// a date not yet set must not turn into some real day.
widgets::DateBox* fechaVacia(QWidget* padre)
{
    auto* d = new widgets::DateBox(padre);
    d->setAllowEmpty(true);
    d->setCalendarPopup(true);
    d->setDisplayFormat(QStringLiteral("dd/MM/yyyy"));
    return d;
}

// Two decimals in the user's locale: 12.5 reads "12,50" in Spanish. The expenses box is filled
// with this text and recoge parses it back.
QString importeTexto(Currency c) { return QLocale().toString(c.toDouble(), 'f', 2); }

// Grid shared by the window and the picker. Whole rows are selected because the picker asks for
// selectedRows(), which counts a row only when all its cells are selected.
QTableWidget* rejilla(QWidget* padre, const QStringList& columnas)
{
    auto* t = new QTableWidget(0, int(columnas.size()), padre);
    t->setObjectName(QStringLiteral("cxGrid"));
    t->setHorizontalHeaderLabels(columnas);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->verticalHeader()->hide();
    t->horizontalHeader()->setStretchLastSection(true);
    return t;
}

// The row must exist already, so callers set the row count first. The table owns the new items and
// drops the ones they replace, which lets a grid be refilled in place.
void ponFila(QTableWidget* t, int fila, const QStringList& textos, int codigo)
{
    for (int c = 0; c < textos.size(); ++c) {
        auto* item = new QTableWidgetItem(textos[c]);
        // The movement's code travels with its first cell; the picker's Aceptar reads it from
        // there rather than parsing the text.
        if (c == 0) item->setData(Qt::UserRole, codigo);
        // Both grids pass the amount as the last text, so only that column is aligned to the
        // right.
        if (c == textos.size() - 1) item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        t->setItem(fila, c, item);
    }
}

} // namespace

QString NombreVentanaRemesa() { return QStringLiteral("FrmRemRemesa"); }

// Null when no remittance window is registered. Windows that only delete, generate or are still
// being built are not registered until muestraComoVentana, so they are not found here.
TFrmRemRemesa* VentanaRemesaAbierta() { return qobject_cast<TFrmRemRemesa*>(widgets::openWindow(NombreVentanaRemesa())); }

// ---------------------------------------------------------------- window

TFrmRemRemesa::TFrmRemRemesa(TContextoSesion& sesion, QWidget* owner)
    : QDialog(owner), codigo(new QLabel(this)), asiento(new QLabel(this)), editAsiento(new QLineEdit(this)),
      asentar(new QPushButton(QStringLiteral("Asentar"), this)), medioPago(new QComboBox(this)), banco(new QComboBox(this)),
      gastos(new QLineEdit(this)), estado(new QComboBox(this)), creacion(fechaVacia(this)), generacion(fechaVacia(this)),
      cargo(fechaVacia(this)),
      movimientos(rejilla(this, {QStringLiteral("Código"), QStringLiteral("Contraparte"), QStringLiteral("IBAN"),
                                 QStringLiteral("Conceptos"), QStringLiteral("Vto. real"), QStringLiteral("Importe")})),
      sumaImportes(new QLabel(this)), nuevo(new QPushButton(QStringLiteral("&Nuevo"), this)),
      editar(new QPushButton(QStringLiteral("&Editar"), this)), eliminar(new QPushButton(QStringLiteral("E&liminar"), this)),
      aceptar(new QPushButton(QStringLiteral("Aceptar"), this)), cancelar(new QPushButton(QStringLiteral("Cancelar"), this)),
      sesion_(&sesion), dm_(std::make_unique<TDMRemRemesa>(sesion))
{
    setWindowTitle(QStringLiteral("Remesa"));
    QFont negrita = codigo->font();
    negrita.setBold(true);
    codigo->setFont(negrita);
    editAsiento->hide();
    // A label has no double-click signal, so the filter catches the event that swaps the entry
    // number's label and edit box.
    asiento->installEventFilter(this);
    editAsiento->installEventFilter(this);
    // The position of each item equals its state code; muestra relies on this when it uses the
    // state as the index.
    estado->addItem(QStringLiteral("Pendiente"), 0);
    estado->addItem(QStringLiteral("Generada"), 1);
    estado->addItem(QStringLiteral("Confirmada"), 2);
    aceptar->setDefault(true);
    sumaImportes->setAlignment(Qt::AlignRight);

    auto* raiz = new QVBoxLayout(this);
    auto* banda = new QHBoxLayout;
    banda->addWidget(new QLabel(QStringLiteral("Código:"), this));
    banda->addWidget(codigo);
    banda->addSpacing(20);
    banda->addWidget(new QLabel(QStringLiteral("Asiento:"), this));
    banda->addWidget(asiento);
    banda->addWidget(editAsiento);
    banda->addStretch();
    banda->addWidget(asentar);
    raiz->addLayout(banda);
    auto* g = new QGridLayout;
    g->addWidget(new QLabel(QStringLiteral("Instrumento:"), this), 0, 0);
    g->addWidget(medioPago, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Banco:"), this), 0, 2);
    g->addWidget(banco, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("Gastos:"), this), 1, 0);
    g->addWidget(gastos, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Estado:"), this), 1, 2);
    g->addWidget(estado, 1, 3);
    g->addWidget(new QLabel(QStringLiteral("Creación:"), this), 2, 0);
    g->addWidget(creacion, 2, 1);
    g->addWidget(new QLabel(QStringLiteral("Generación:"), this), 2, 2);
    g->addWidget(generacion, 2, 3);
    g->addWidget(new QLabel(QStringLiteral("Cargo:"), this), 3, 0);
    g->addWidget(cargo, 3, 1);
    raiz->addLayout(g);
    raiz->addWidget(new QLabel(QStringLiteral("Movimientos asignados:"), this));
    auto* lista = new QHBoxLayout;
    auto* col = new QVBoxLayout;
    col->addWidget(movimientos);
    col->addWidget(sumaImportes);
    lista->addLayout(col, 1);
    auto* botones = new QVBoxLayout;
    botones->addWidget(nuevo);
    botones->addWidget(editar);
    botones->addWidget(eliminar);
    botones->addStretch();
    lista->addLayout(botones);
    raiz->addLayout(lista, 1);
    auto* pie = new QHBoxLayout;
    pie->addStretch();
    pie->addWidget(aceptar);
    pie->addWidget(cancelar);
    raiz->addLayout(pie);
    resize(760, 520);

    widgets::connectGuarded(aceptar, &QPushButton::clicked, this, [this] { Aceptar(); });
    widgets::connectGuarded(cancelar, &QPushButton::clicked, this, [this] { reject(); });
    widgets::connectGuarded(asentar, &QPushButton::clicked, this, [this] { Asentar(); });
    widgets::connectGuarded(nuevo, &QPushButton::clicked, this, [this] { NuevoMovimiento(); });
    widgets::connectGuarded(editar, &QPushButton::clicked, this, [this] { EditarMovimiento(); });
    widgets::connectGuarded(eliminar, &QPushButton::clicked, this, [this] { EliminarMovimiento(); });
    // The grid stays enabled on a locked remittance, so the double-click has to test the same
    // condition that ActivaControles applies to the buttons.
    connect(movimientos, &QTableWidget::cellDoubleClicked, this, [this] {
        if (!dm_->Remesa().Contabilizada() || dm_->Sincroniza()) EditarMovimiento();
    });
    // The state is written to the record at once.
    connect(estado, &QComboBox::currentIndexChanged, this, [this] {
        // While muestra fills the controls llenando_ is set, so the combo's changes do not write
        // back over the record being shown.
        if (!llenando_ && dm_->Abierta()) dm_->Remesa().Estado = estado->currentData().toInt();
    });
    connect(medioPago, &QComboBox::currentIndexChanged, this, [this] {
        // Adding the first instrument below also raises this signal, before a remittance has been
        // opened; the Abierta() test stops it from writing then.
        if (!llenando_ && dm_->Abierta()) dm_->Remesa().MedioPago = medioPago->currentData().toInt();
    });

    // Lookups: instruments and the company's bank accounts.
    try {
        db::Transaction& t = dm_->Transaccion();
        {
            db::Query q(t, QStringLiteral("SELECT CODIGO, NOMBRE FROM MEDIOPAGO ORDER BY CODIGO"));
            q.execute();
            while (q.next()) medioPago->addItem(q["NOMBRE"].asString(), q["CODIGO"].asInt());
        }
        db::Query q(t, QStringLiteral("SELECT CODIGO, ENTIDAD FROM CUENTASBANCOSEMPRESA WHERE EMPRESA = :EMPRESA ORDER BY CODIGO"));
        q.bind("EMPRESA", sesion.EmpresaCodigo());
        q.execute();
        // The blank entry is index 0 and carries an invalid QVariant: muestra selects it for a
        // null destination and recoge stores it back as null.
        banco->addItem(QString(), QVariant());
        while (q.next()) banco->addItem(q["ENTIDAD"].asString(), q["CODIGO"].asInt());
    } catch (const std::exception& e) {
        // A failed lookup is told but does not stop the window; the combos keep what was read up
        // to then.
        MensajeError(TextoErrorUsuario(e));
    }
}

TFrmRemRemesa::~TFrmRemRemesa() = default;

// Lets the batch builder run its movement windows in the remittance's own transaction, so that all
// of it is kept or dropped together.
db::Transaction& TFrmRemRemesa::Transaccion() { return dm_->Transaccion(); }

// Needs an open remittance. Besides the header it refills the grid and sets which controls are
// enabled, so it is the one call needed after the record changes as a whole.
void TFrmRemRemesa::muestra()
{
    llenando_ = true;
    const TRemesaCabecera& r = dm_->Remesa();
    codigo->setText(QString::number(r.Codigo));
    asiento->setText(r.Contabilizada() ? r.Asiento.toString() : QString());
    // setText also clears the box's modified mark, which recoge uses to tell whether the user
    // typed a number.
    editAsiento->setText(r.Asiento.isNull() ? QString() : r.Asiento.toString());
    int i = medioPago->findData(r.MedioPago);
    // An instrument missing from the list is added under its number. Without it the combo would
    // show another one, or none, and recoge would store that in the record.
    if (i < 0) {
        medioPago->addItem(QString::number(r.MedioPago), r.MedioPago);
        i = medioPago->count() - 1;
    }
    medioPago->setCurrentIndex(i);
    banco->setCurrentIndex(qMax(0, r.Destino.isNull() ? 0 : banco->findData(r.Destino.toInt())));
    gastos->setText(importeTexto(r.Gastos));
    estado->setCurrentIndex(qBound(0, r.Estado, 2));
    creacion->setValue(r.FechaCreacion);
    generacion->setValue(r.FechaImpGen);
    cargo->setValue(r.FechaCargo);
    llenando_ = false;
    llenaRejilla();
    ActivaControles();
}

// Must run before anything that depends on what is on screen: saving, posting, opening the picker
// and asking whether there are changes to lose. Only the header is read; movements are changed
// through the module directly.
void TFrmRemRemesa::recoge()
{
    TRemesaCabecera& r = dm_->Remesa();
    r.MedioPago = medioPago->currentData().toInt();
    r.Destino = banco->currentData();
    // Text that is not an amount leaves the previous expenses: with 12,50 in the record, "abc"
    // keeps 12,50, while an emptied box gives zero.
    if (const auto g = Currency::parseDisplay(gastos->text().trimmed().toStdString())) r.Gastos = *g;
    else if (gastos->text().trimmed().isEmpty()) r.Gastos = Currency();
    r.Estado = estado->currentData().toInt();
    r.FechaCreacion = creacion->value();
    r.FechaImpGen = generacion->value();
    r.FechaCargo = cargo->value();
    // The entry number is taken only if its box is open or was typed in; otherwise the record
    // keeps its own. The modified mark is needed because eventFilter hides the box before it calls
    // here.
    if (editAsiento->isVisible() || editAsiento->isModified()) {
        const QString a = editAsiento->text().trimmed();
        // An emptied box gives a null entry, not number 0.
        r.Asiento = a.isEmpty() ? QVariant() : QVariant(a.toInt());
    }
}

// Redraws from the module's list without reading the database. Row i is always element i of
// Movimientos(), which EditarMovimiento and EliminarMovimiento use to find the movement of the
// current row.
void TFrmRemRemesa::llenaRejilla()
{
    const auto& l = dm_->Movimientos();
    // Taken before the row count changes, since removing rows can move the current one.
    const int actual = movimientos->currentRow();
    movimientos->setRowCount(int(l.size()));
    Currency suma;
    for (int i = 0; i < l.size(); ++i) {
        const TMovimientoRemesa& m = l[i];
        ponFila(movimientos, i,
                {QString::number(m.Codigo), m.CliNombre, m.CliIBAN, m.Vencimientos, m.Vencimiento.toString(QStringLiteral("dd/MM/yyyy")),
                 importeTexto(m.Importe)},
                m.Codigo);
        suma += m.Importe;
    }
    sumaImportes->setText(importeTexto(suma));
    widgets::fitColumns(*movimientos);
    // Keeps the position as far as the new length allows: with three rows and the last one (2)
    // removed, qBound(0, 2, 1) gives row 1. With no current row, -1 becomes 0.
    if (!l.isEmpty()) movimientos->setCurrentCell(qBound(0, actual, int(l.size()) - 1), 0);
}

// A posted remittance is locked unless the module's Sincroniza() holds. The grid, "Aceptar",
// "Cancelar" and the entry number are left out, so the number can still be changed, and that may
// lift the lock.
void TFrmRemRemesa::ActivaControles()
{
    const bool libre = !dm_->Remesa().Contabilizada() || dm_->Sincroniza();
    for (QWidget* w : std::initializer_list<QWidget*>{medioPago, banco, gastos, estado, creacion, generacion, cargo, asentar, nuevo,
                                                      editar, eliminar})
        w->setEnabled(libre);
}

// Double-clicking the entry label opens the edit box in its place; double-clicking the box closes
// it and takes the number.
bool TFrmRemRemesa::eventFilter(QObject* o, QEvent* e)
{
    if (e->type() == QEvent::MouseButtonDblClick && (o == asiento || o == editAsiento)) {
        const bool editando = o == asiento;
        asiento->setVisible(!editando);
        editAsiento->setVisible(editando);
        if (!editando) {
            // The number decides whether the remittance counts as posted, so it is stored before
            // the label is rewritten and the controls are enabled or locked again.
            recoge();
            asiento->setText(dm_->Remesa().Contabilizada() ? dm_->Remesa().Asiento.toString() : QString());
            ActivaControles();
        }
        // The event stops here; otherwise the edit box would also handle the double-click and
        // select a word.
        return true;
    }
    return QDialog::eventFilter(o, e);
}

// From here on the window owns itself: closing it deletes it, and VentanaRemesaAbierta finds it.
// Until this call it belongs to whoever created it.
void TFrmRemRemesa::muestraComoVentana()
{
    setAttribute(Qt::WA_DeleteOnClose);
    widgets::registerWindow(NombreVentanaRemesa(), this);
    widgets::showWindow(this);
}

// Starts the remittance in the module and shows it. On failure the window is never registered and
// frees itself, which AbreNuevaRemesa detects.
void TFrmRemRemesa::Nueva()
{
    try {
        dm_->NuevaRemesa();
    } catch (const std::exception& e) {
        // The module is cancelled before the message, so its work is not left pending while the
        // box waits for the user.
        dm_->Cancela();
        MensajeError(QStringLiteral("Ha ocurrido un error guardando la remesa:\r\n") + TextoErrorUsuario(e));
        // Deferred because this method is still running and the caller compares the pointer
        // afterwards.
        deleteLater();
        return;
    }
    muestra();
    muestraComoVentana();
}

// False when the module cannot open that code; the window is then neither shown nor registered,
// and the caller has to delete it.
bool TFrmRemRemesa::Modificar(int Codigo)
{
    if (!dm_->AbreRemesa(Codigo)) return false;
    // The warning goes with the lock that ActivaControles sets inside muestra; the window opens
    // all the same.
    if (dm_->Remesa().Contabilizada() && !dm_->Sincroniza())
        MensajeAviso(QStringLiteral("La remesa que pretende modificar ya ha sido contabilizada.\r\n"
                                    "Sólo podrá modificar datos que no afecten al asiento."));
    muestra();
    muestraComoVentana();
    return true;
}

// Works without showing the window, which schedules its own deletion whether the user agrees,
// refuses or the removal fails. The caller must not use it afterwards.
bool TFrmRemRemesa::Eliminar(int Codigo)
{
    bool hecho = false;
    if (MensajePregunta(QStringLiteral("¿Está seguro de que desea eliminar la remesa seleccionada?"), 2)) {
        try {
            dm_->EliminarRemesa(Codigo);
            hecho = true;
        } catch (const EVelmora& e) {
            // The program's own exception carries a text meant for the user, shown as it is. This
            // handler has to come before the general one, which adds a heading and reports an
            // error.
            MensajeAviso(e.message());
        } catch (const std::exception& e) {
            MensajeError(QStringLiteral("Ha ocurrido un error eliminando la remesa:\r\n") + TextoErrorUsuario(e));
        }
        // The null key tells the list to stay on the row it has focused, as the removed remittance
        // can no longer be found.
        if (hecho && OnRefrescar) OnRefrescar(QVariant());
    }
    deleteLater();
    return hecho;
}

// The file is made from the session and the code alone, without opening the remittance in this
// window's module. The window only carries the refresh callback and then frees itself.
bool TFrmRemRemesa::Generar(int Codigo)
{
    const bool hecho = GenerarRemesa(*sesion_, Codigo);
    if (hecho && OnRefrescar) OnRefrescar(QVariant());
    deleteLater();
    return hecho;
}

// First half of a batch build: creates the remittance and returns the code its movements are
// attached to. An exception goes to the caller, which has to cancel the module; TerminaRemesar is
// the second half.
int TFrmRemRemesa::ComienzaRemesar()
{
    for (QWidget* w : std::initializer_list<QWidget*>{movimientos, nuevo, editar, eliminar}) w->setEnabled(false);
    return dm_->NuevaRemesa();
}

// True only when the remittance was saved. With MostrarVentana it returns false because saving is
// left to the user's "Aceptar".
bool TFrmRemRemesa::TerminaRemesar(bool MostrarVentana)
{
    // The movements were written by other windows in this transaction, so the module's list does
    // not have them until it is read again.
    dm_->LeeMovimientos();
    dm_->TomaDefectosDeMovimientos();
    // ComienzaRemesar disabled the grid, and ActivaControles, called from muestra, does not cover
    // it; the three buttons are enabled there.
    movimientos->setEnabled(true);
    muestra();
    if (MostrarVentana) {
        muestraComoVentana();
        return false;
    }
    return Aceptar();
}

// Returns true only after a successful save. False does not mean that the window is still open: it
// stays only when the save was aborted.
bool TFrmRemRemesa::Aceptar()
{
    if (!dm_->Abierta()) {
        // Set before close() so that closeEvent does not ask about losing changes.
        cerrando_ = true;
        close();
        return false;
    }
    recoge();
    try {
        dm_->GuardarRemesa(false);
    } catch (const EAbort&) {
        // An abort is silent: the window stays open with the user's edits, ready for another try.
        return false;
    } catch (const std::exception& e) {
        // Any other failure discards the edits: the module is cancelled, the error told and the
        // window closed.
        const QString texto = TextoErrorUsuario(e);
        dm_->Cancela();
        MensajeError(QStringLiteral("Ha ocurrido un error guardando la remesa:\r\n") + texto);
        cerrando_ = true;
        close();
        return false;
    }
    if (OnRefrescar) OnRefrescar(QVariant());
    dm_->Cancela();   // saved: nothing pending remains
    cerrando_ = true;
    close();
    return true;
}

// Posts the remittance. The header is read first, so the state just chosen on screen is the one
// tested.
void TFrmRemRemesa::Asentar()
{
    recoge();
    if (dm_->Remesa().Estado != 2) {
        MensajeAviso(QStringLiteral("Sólo se pueden asentar remesas confirmadas."));
        return;
    }
    const int a = dm_->AsentarRemesa();
    // Only a positive result is an entry number; otherwise the record keeps the entry it had.
    if (a > 0) dm_->Remesa().Asiento = a;
    // Shows the new number and locks the controls if the remittance now counts as posted.
    muestra();
}

void TFrmRemRemesa::NuevoMovimiento()
{
    // One picker at a time: a second request brings the open one to the front.
    if (QWidget* w = widgets::openWindow(QStringLiteral("FrmRemCobro"))) {
        widgets::bringToFront(w);
        return;
    }
    if (dm_->Remesa().Contabilizada() && !dm_->Sincroniza()) {
        MensajeAviso(QStringLiteral("No se permite añadir movimientos a remesas ya contabilizadas."));
        return;
    }
    recoge();
    auto* w = new TFrmRemCobro(*dm_, this);
    // Called once per chosen movement. The error is caught here, so one that cannot be assigned
    // does not stop the rest. Capturing `this` holds because the picker is a child of this window
    // and cannot outlive it.
    w->OnAsignar = [this](int c) {
        try {
            dm_->AsignaMovimiento(c);
        } catch (const std::exception& e) {
            MensajeError(QStringLiteral("Ha ocurrido un error asignando el cobro a la remesa:\r\n") + TextoErrorUsuario(e));
        }
        llenaRejilla();
    };
    w->Nuevo();
    // With the hook installed the picker is deleted as soon as the hook returns. Otherwise it
    // stays open beside this window and deletes itself on closing; only one of the two may free
    // it.
    if (muestraPicker) {
        muestraPicker(*w);
        delete w;
    } else {
        w->setAttribute(Qt::WA_DeleteOnClose);
        widgets::registerWindow(QStringLiteral("FrmRemCobro"), w);
        widgets::showWindow(w);
    }
}

// Opens the movement in this window's transaction instead of one of its own, so it sees the
// remittance's unsaved changes.
void TFrmRemRemesa::EditarMovimiento()
{
    if (TFrmCobCobro* w = VentanaCobroAbierta()) {
        widgets::bringToFront(w);
        return;
    }
    const int fila = movimientos->currentRow();
    // The current row is -1 when nothing is focused or the list is empty.
    if (fila < 0 || fila >= dm_->Movimientos().size()) return;
    const int c = dm_->Movimientos()[fila].Codigo;
    // The callback can run after this window has closed; the guarded pointer is then null and
    // nothing is touched.
    QPointer<TFrmRemRemesa> yo(this);
    AbreCobro(*sesion_, c, [yo, c](const QVariant&) {
        if (!yo) return;
        // Only the edited movement is read again; the rest of the list stays as it was.
        yo->dm_->RefrescaMovimiento(c);
        yo->llenaRejilla();
    }, &dm_->Transaccion(), dm_->Remesa().Codigo);
}

void TFrmRemRemesa::EliminarMovimiento()
{
    // An open picker has already read its candidates, so it is brought forward instead of changing
    // the assignments behind it.
    if (QWidget* w = widgets::openWindow(QStringLiteral("FrmRemCobro"))) {
        widgets::bringToFront(w);
        return;
    }
    if (dm_->Remesa().Contabilizada() && !dm_->Sincroniza()) {
        MensajeAviso(QStringLiteral("No se permite eliminar movimientos de remesas ya contabilizadas."));
        return;
    }
    const int fila = movimientos->currentRow();
    if (fila < 0 || fila >= dm_->Movimientos().size()) return;
    if (!MensajePregunta(QStringLiteral("¿Está seguro de que desea eliminar el movimiento de la remesa?"), 2)) return;
    dm_->QuitaMovimiento(dm_->Movimientos()[fila].Codigo);
    llenaRejilla();
}

// Tells whether the window may close, and cancels the module when it may. It asks only if there
// are changes to lose, and answers yes at once when closing has been decided or no remittance is
// open.
bool TFrmRemRemesa::puedeCerrar()
{
    if (cerrando_ || !dm_->Abierta()) return true;
    // Without this, edits made only in the header controls would not count in Modificada() and
    // would be lost without a question.
    recoge();
    if (dm_->Modificada()
        && !MensajePregunta(QStringLiteral("Si cancela perderá los cambios que hayan sido realizados en esta remesa.\r\n"
                                           "¿Está seguro de que desea cancelar?"),
                            2))
        return false;
    dm_->Cancela();
    return true;
}

// Both "Cancelar" and Escape arrive here, so they put the same question as closing the window.
void TFrmRemRemesa::reject()
{
    if (!puedeCerrar()) return;
    cerrando_ = true;
    QDialog::reject();
    // Only a window shown by muestraComoVentana has this attribute; one still held by its creator
    // must not be deleted here.
    if (testAttribute(Qt::WA_DeleteOnClose)) close();
}

void TFrmRemRemesa::closeEvent(QCloseEvent* e)
{
    if (!puedeCerrar()) {
        e->ignore();
        return;
    }
    // QDialog::closeEvent calls reject() on a visible dialog, which asks puedeCerrar again; the
    // flag keeps the question from appearing twice.
    cerrando_ = true;
    QDialog::closeEvent(e);
}

// ---------------------------------------------------------------- picker

TFrmRemCobro::TFrmRemCobro(TDMRemRemesa& dm, QWidget* owner)
    : QDialog(owner),
      candidatos(rejilla(this, {QStringLiteral("Código"), QStringLiteral("Vencimiento"), QStringLiteral("Contraparte"),
                                QStringLiteral("Conceptos"), QStringLiteral("Importe")})),
      suma(new QLabel(this)), aceptar(new QPushButton(QStringLiteral("Aceptar"), this)),
      cancelar(new QPushButton(QStringLiteral("Cancelar"), this)), dm_(&dm)
{
    setWindowTitle(QStringLiteral("Asignar movimiento a remesa"));
    setWindowFlag(Qt::Window);
    // Several movements can be picked at once; Aceptar assigns them one by one.
    candidatos->setSelectionMode(QAbstractItemView::ExtendedSelection);
    suma->setAlignment(Qt::AlignRight);
    auto* raiz = new QVBoxLayout(this);
    raiz->addWidget(new QLabel(QStringLiteral("Seleccione el movimiento que desee asignar:"), this));
    raiz->addWidget(candidatos, 1);
    raiz->addWidget(suma);
    auto* pie = new QHBoxLayout;
    pie->addStretch();
    pie->addWidget(aceptar);
    pie->addWidget(cancelar);
    raiz->addLayout(pie);
    aceptar->setDefault(true);
    resize(640, 420);
    connect(aceptar, &QPushButton::clicked, this, [this] { Aceptar(); });
    connect(cancelar, &QPushButton::clicked, this, &QDialog::reject);
    connect(candidatos, &QTableWidget::cellDoubleClicked, this, [this] { Aceptar(); });
}

// Fills the picker before it is shown. If the query fails the error is told and the list stays
// empty with a total of zero. The total covers all candidates, not the selected ones.
void TFrmRemCobro::Nuevo()
{
    QList<TMovimientoRemesa> l;
    try {
        l = dm_->Candidatos();
    } catch (const std::exception& e) {
        MensajeError(TextoErrorUsuario(e));
    }
    candidatos->setRowCount(int(l.size()));
    Currency total;
    for (int i = 0; i < l.size(); ++i) {
        const TMovimientoRemesa& m = l[i];
        ponFila(candidatos, i,
                {QString::number(m.Codigo), m.Vencimiento.toString(QStringLiteral("dd/MM/yyyy")), m.CliNombre, m.Vencimientos,
                 importeTexto(m.Importe)},
                m.Codigo);
        total += m.Importe;
    }
    suma->setText(importeTexto(total));
    widgets::fitColumns(*candidatos);
}

void TFrmRemCobro::Aceptar()
{
    QList<int> filas;
    for (const QModelIndex& i : candidatos->selectionModel()->selectedRows()) filas << i.row();
    // selectedRows() need not follow the list's order; sorted, rows picked as 4 and then 1 are
    // assigned as 1, 4.
    std::sort(filas.begin(), filas.end());
    // With nothing selected the user is warned and the picker closes as well.
    if (filas.isEmpty()) MensajeAviso(QStringLiteral("Debe seleccionar el cobro que añadir a la remesa."));
    else
        for (int f : filas)
            if (OnAsignar) OnAsignar(candidatos->item(f, 0)->data(Qt::UserRole).toInt());
    close();
}

// ---------------------------------------------------------------- openers

TFrmRemRemesa* AbreNuevaRemesa(TContextoSesion& sesion, TRemesaRefrescar refrescar)
{
    // Null means that no new window was opened; the callback is dropped, and the window already
    // open is brought to the front.
    if (TFrmRemRemesa* w = VentanaRemesaAbierta()) {
        widgets::bringToFront(w);
        return nullptr;
    }
    auto* w = new TFrmRemRemesa(sesion);
    w->OnRefrescar = std::move(refrescar);
    w->Nueva();
    // When Nueva fails, the window is unregistered and waiting for its deletion, so the comparison
    // fails and the caller gets null instead of a pointer about to die.
    return VentanaRemesaAbierta() == w ? w : nullptr;
}

TFrmRemRemesa* AbreRemesa(TContextoSesion& sesion, int codigo, TRemesaRefrescar refrescar)
{
    if (TFrmRemRemesa* w = VentanaRemesaAbierta()) {
        widgets::bringToFront(w);
        return nullptr;
    }
    auto* w = new TFrmRemRemesa(sesion);
    w->OnRefrescar = std::move(refrescar);
    if (!w->Modificar(codigo)) {
        // Modificar failed before showing or registering the window, so it is still owned here.
        delete w;
        return nullptr;
    }
    return w;
}

bool EliminaRemesa(TContextoSesion& sesion, int codigo, TRemesaRefrescar refrescar)
{
    if (TFrmRemRemesa* w = VentanaRemesaAbierta()) {
        widgets::bringToFront(w);
        return false;
    }
    auto* w = new TFrmRemRemesa(sesion);
    w->OnRefrescar = std::move(refrescar);
    // There is no delete here because Eliminar schedules it.
    return w->Eliminar(codigo);
}

bool GeneraRemesa(TContextoSesion& sesion, int codigo, TRemesaRefrescar refrescar)
{
    if (TFrmRemRemesa* w = VentanaRemesaAbierta()) {
        widgets::bringToFront(w);
        return false;
    }
    auto* w = new TFrmRemRemesa(sesion);
    w->OnRefrescar = std::move(refrescar);
    return w->Generar(codigo);
}

namespace {

// One invoice of a batch: its progress text and what it adds to the movement of its key
// through `ventana` (which finds or starts the movement window of a key).
struct TPasoRemesa {
    QString tarea;
    // `claves` serves to work out keys and read data. `ventana` creates a movement window on first
    // use, so a step that returns without calling it leaves no empty movement.
    std::function<void(TFrmCobCobro& claves, const std::function<TFrmCobCobro&(const TListaFrmCobCobroKey&)>& ventana)> anade;
};

// A new remittance with one movement per counterparty tax number and bank, built inside the
// remittance window's transaction under a progress window, then shown. Nothing is left when a
// step fails or the user cancels.
TFrmRemRemesa* construyeRemesa(TContextoSesion& sesion, QWidget* padre, TRemesaRefrescar refrescar, int pasos,
                               const std::function<TPasoRemesa(int)>& paso)
{
    // A movement window left open by the user blocks the batch, as does an open remittance; each
    // is brought forward and null returned.
    if (TFrmCobCobro* w = VentanaCobroAbierta()) {
        widgets::bringToFront(w);
        return nullptr;
    }
    if (TFrmRemRemesa* w = VentanaRemesaAbierta()) {
        widgets::bringToFront(w);
        return nullptr;
    }
    // Owned here until the build succeeds, so each early exit destroys it.
    auto remesa = std::make_unique<TFrmRemRemesa>(sesion, padre);
    remesa->OnRefrescar = std::move(refrescar);
    TFrmCobCobro claves(sesion);
    std::unique_ptr<TListaFrmCobCobro> lista = TListaFrmCobCobroCreate();
    // Owns the movement windows, while `lista` only finds them by key. Being declared after
    // `remesa`, they are destroyed before it and the transaction they work in.
    std::vector<std::unique_ptr<TFrmCobCobro>> ventanas;
    try {
        const int codigo = remesa->ComienzaRemesar();
        db::Transaction* t = &remesa->Transaccion();
        // Same key, same window: due items with keys A, B, A make two windows and so two
        // movements, the first one with two items.
        auto ventana = [&](const TListaFrmCobCobroKey& clave) -> TFrmCobCobro& {
            if (TFrmCobCobro* w = lista->value(clave)) return *w;
            ventanas.push_back(std::make_unique<TFrmCobCobro>(sesion));
            TFrmCobCobro* w = ventanas.back().get();
            w->ComienzaCobroFactura(t, codigo);
            lista->insert(clave, w);
            return *w;
        };
        // Declared inside the try, so an exception destroys it before the handler runs: the
        // calling window is enabled again by the time the error is shown.
        TProgreso progreso(padre);
        progreso.MostrarProgreso(QStringLiteral("Creando remesa"), pasos);
        for (int i = 0; i < pasos; ++i) {
            // "Cancelar" only leaves a mark, so it takes effect between steps, by the same route
            // as a failure.
            if (progreso.Cancelado()) throw EAbort();
            const TPasoRemesa p = paso(i);
            progreso.Tarea(p.tarea);
            p.anade(claves, ventana);
            progreso.StepIt();
        }
        // Catches a cancel requested during the last step, which the loop no longer tests.
        if (progreso.Cancelado()) throw EAbort();
        progreso.Tarea(QStringLiteral("Completando remesa..."));
        for (auto& w : ventanas) {
            if (!w->TerminaCobroFactura(false)) throw EAbort();
            // An accepted window deletes itself; keeping it in the pointer would delete it twice.
            w.release();   // it frees itself once accepted
        }
    } catch (const std::exception& e) {
        // Windows already released are null here and skipped. The unfinished movements are
        // cancelled first, then the remittance whose transaction they use.
        for (auto& w : ventanas)
            if (w) w->DMCobCobro().CancelaCobro();
        remesa->DMRemRemesa().Cancela();
        // A cancel by the user or an aborted step ends without a message.
        if (!dynamic_cast<const EAbort*>(&e))
            MensajeError(QStringLiteral("Ha ocurrido un error generando la remesa:\r\n") + TextoErrorUsuario(e), true);
        return nullptr;
    }
    TFrmRemRemesa* w = remesa.release();
    // Reads the movements and shows the window without saving: the user still has to accept or
    // cancel the whole remittance.
    w->TerminaRemesar(true);
    return w;
}

// Year 2024, series A and number 15 give "Factura 2024-A-15".
QString tareaFactura(int ano, const QString& serie, int numero)
{
    return QStringLiteral("Factura %1-%2-%3").arg(ano).arg(serie).arg(numero);
}

} // namespace

// One step per due item, received or issued, in the order given. Whether an item is still open is
// not checked here, unlike in remesaDeFacturas.
TFrmRemRemesa* RemesaVencimientos(TContextoSesion& sesion, const QList<TVencimientoCobro>& vencimientos, QWidget* padre,
                                  TRemesaRefrescar refrescar)
{
    return construyeRemesa(sesion, padre, std::move(refrescar), int(vencimientos.size()), [&](int i) {
        // Copied into the step, because the inner function runs after this one has returned.
        const TVencimientoCobro v = vencimientos[i];
        return TPasoRemesa{tareaFactura(v.ano, v.serie, v.numero), [v](TFrmCobCobro& claves, const auto& ventana) {
                               // The item's own code goes into the key, so due items of one
                               // invoice may end up in different movements.
                               const TListaFrmCobCobroKey clave = v.recibida
                                   ? claves.NIFFacRec(v.ano, v.serie, v.numero, v.codigoVencimiento)
                                   : claves.NIFFactura(v.ano, v.serie, v.numero, v.codigoVencimiento);
                               TFrmCobCobro& w = ventana(clave);
                               if (v.recibida) w.NuevoFacRec(v.ano, v.serie, v.numero, v.codigoVencimiento);
                               else w.NuevoFactura(v.ano, v.serie, v.numero, v.codigoVencimiento);
                           }};
    });
}

namespace {

// What differs between issued and received invoices when a remittance gathers their open due
// items.
struct TTipoFacturaRemesa {
    bool recibida;
    const char* cabecera;       // invoice table
    const char* vencimientos;   // due-item table
    const char* prefijo;        // of its invoice key columns
    const char* tipo;           // VTOFACTIPO of the movements' due items
    const char* tarea;          // progress text, year, series and number
};

// The prefix completes the column names: FAC gives FACANO, FACSERIE and FACNUMERO; FACREC gives
// FACRECANO and so on. For received invoices it differs from the type, REC.
const TTipoFacturaRemesa kEmitidas{false, "FACTURAS", "FACVENCIMIENTO", "FAC", "FAC", "Factura %1-%2-%3"};
const TTipoFacturaRemesa kRecibidas{true, "FACTURASAJENAS", "FACRECVENCIMIENTO", "FACREC", "REC", "Factura recibida %1/%2/%3"};

struct TFacturaRemesa {
    int ano = 0;
    QString serie;
    int numero = 0;
};

// One movement per counterparty and bank for the invoices' due items still open (amount not
// covered by movements not cancelled, invoice not marked paid). An invoice that does not exist
// stops the whole remittance; one with nothing open adds nothing (no empty movement).
TFrmRemRemesa* remesaDeFacturas(TContextoSesion& sesion, const TTipoFacturaRemesa& k, const QList<TFacturaRemesa>& facturas,
                                QWidget* padre, TRemesaRefrescar refrescar)
{
    const QString l = QString::fromLatin1(k.prefijo);
    // Received due items are paid: their movements carry them negated.
    const QString cubierto = QString::fromLatin1(k.recibida ? "-CV.IMPORTE" : "CV.IMPORTE");
    // No row means that the invoice does not exist; a null PAGADO counts as not paid.
    const QString existeSql = QStringLiteral("SELECT COALESCE(PAGADO, 'F') FROM %1 WHERE EMPRESA = :EMPRESA AND ANO = :ANO "
                                             "AND SERIE = :SERIE AND NUMERO = :NUMERO").arg(QString::fromLatin1(k.cabecera));
    // A due item is open while its amount differs from the sum of its movements not cancelled,
    // zero if it has none. A received item of 100 with a movement of -40 has 40 covered and is
    // listed; with -100 it is left out.
    const QString pendientesSql = QStringLiteral(
        "SELECT V.CODIGOVENCIMIENTO FROM %1 V WHERE V.EMPRESA = :EMPRESA AND V.%2ANO = :ANO AND V.%2SERIE = :SERIE "
        "AND V.%2NUMERO = :NUMERO AND V.IMPORTE <> COALESCE((SELECT SUM(%3) FROM COBROVENCIMIENTO CV JOIN COBRO C "
        "ON C.EMPRESA = CV.EMPRESA AND C.CODIGO = CV.COBCODIGO WHERE CV.EMPRESA = V.EMPRESA AND CV.VTOFACTIPO = :TIPO "
        "AND CV.VTOFACANO = V.%2ANO AND CV.VTOFACSERIE = V.%2SERIE AND CV.VTOFACNUMERO = V.%2NUMERO "
        "AND CV.VTOCODIGOVENCIMIENTO = V.CODIGOVENCIMIENTO AND COALESCE(C.CANCELADO, 0) = 0), 0) "
        "ORDER BY V.CODIGOVENCIMIENTO").arg(QString::fromLatin1(k.vencimientos), l, cubierto);
    // A pointer, so that the inner function can hold it by value.
    TContextoSesion* s = &sesion;
    return construyeRemesa(sesion, padre, std::move(refrescar), int(facturas.size()), [&, s](int i) {
        const TFacturaRemesa f = facturas[i];
        return TPasoRemesa{QString::fromUtf8(k.tarea).arg(f.ano).arg(f.serie).arg(f.numero),
                           [f, s, &k, existeSql, pendientesSql](TFrmCobCobro& claves, const auto& ventana) {
                               db::Transaction& t = claves.DMCobCobro().Transaccion();
                               db::Query existe(t, existeSql);
                               existe.bind("EMPRESA", s->EmpresaCodigo()).bind("ANO", f.ano).bind("SERIE", f.serie).bind("NUMERO", f.numero);
                               existe.execute();
                               if (!existe.next())
                                   throw EVelmora(QStringLiteral("No se ha encontrado la factura seleccionada a incluir en la remesa."));
                               // An invoice marked as paid is skipped whatever its due items say.
                               if (existe.field(0).asString() == QLatin1String("T")) return;
                               db::Query q(t, pendientesSql);
                               q.bind("EMPRESA", s->EmpresaCodigo()).bind("ANO", f.ano).bind("SERIE", f.serie).bind("NUMERO", f.numero);
                               q.bind("TIPO", QString::fromLatin1(k.tipo));
                               q.execute();
                               QList<int> pendientes;
                               while (q.next()) pendientes << q.field(0).asInt();
                               if (pendientes.isEmpty()) return;   // nothing left open: no empty movement
                               // All the open due items of an invoice share one window, found with
                               // 0 in place of a due item's code: three open items give one
                               // movement with three items.
                               if (k.recibida) {
                                   TFrmCobCobro& w = ventana(claves.NIFFacRec(f.ano, f.serie, f.numero, 0));
                                   for (int codigo : pendientes) w.NuevoFacRec(f.ano, f.serie, f.numero, codigo);
                               } else {
                                   TFrmCobCobro& w = ventana(claves.NIFFactura(f.ano, f.serie, f.numero, 0));
                                   for (int codigo : pendientes) w.NuevoFactura(f.ano, f.serie, f.numero, codigo);
                               }
                           }};
    });
}

} // namespace

TFrmRemRemesa* RemesaFacturas(TContextoSesion& sesion, const QList<sales::TIdFactura>& facturas, QWidget* padre,
                              TRemesaRefrescar refrescar)
{
    QList<TFacturaRemesa> f;
    for (const sales::TIdFactura& id : facturas) f << TFacturaRemesa{id.Ano, id.Serie, id.Numero};
    return remesaDeFacturas(sesion, kEmitidas, f, padre, std::move(refrescar));
}

TFrmRemRemesa* RemesaFacturasRecibidas(TContextoSesion& sesion, const TIdFacturasRecibidas& facturas, QWidget* padre,
                                       TRemesaRefrescar refrescar)
{
    QList<TFacturaRemesa> f;
    for (const TIdFacturaRecibida& id : facturas) f << TFacturaRemesa{id.Ano, id.Serie, id.Numero};
    return remesaDeFacturas(sesion, kRecibidas, f, padre, std::move(refrescar));
}

// Installs the hooks the list of remittances works through. Without a session function it falls
// back on the main module's session.
void InstalaVentanasRemesa(std::function<TContextoSesion*()> sesion)
{
    if (!sesion)
        sesion = []() -> TContextoSesion* {
            // Looked up each time an action runs, not when installing, so this may be called
            // before the main module exists; until then the actions do nothing.
            TDMPrincipal* dm = DMPrincipal();
            return dm ? &dm->Contexto() : nullptr;
        };
    TAperturaRemesa a;
    // Tells the caller whether a remittance window is already open, after bringing it forward.
    a.alFrente = [] {
        TFrmRemRemesa* w = VentanaRemesaAbierta();
        if (w) widgets::bringToFront(w);
        return w != nullptr;
    };
    a.nueva = [sesion](QWidget*, TAperturaRemesa::Refrescar refrescar) {
        if (TContextoSesion* s = sesion()) AbreNuevaRemesa(*s, std::move(refrescar));
    };
    a.modificar = [sesion](QWidget*, int codigo, TAperturaRemesa::Refrescar refrescar) {
        if (TContextoSesion* s = sesion()) AbreRemesa(*s, codigo, std::move(refrescar));
    };
    // The result is not passed on; the caller learns of a deletion only through `refrescar`, which
    // runs just on success.
    a.eliminar = [sesion](QWidget*, int codigo, TAperturaRemesa::Refrescar refrescar) {
        if (TContextoSesion* s = sesion()) EliminaRemesa(*s, codigo, std::move(refrescar));
    };
    a.generar = [sesion](QWidget*, int codigo, TAperturaRemesa::Refrescar refrescar) {
        if (TContextoSesion* s = sesion()) GeneraRemesa(*s, codigo, std::move(refrescar));
    };
    InstalaAperturaRemesa(std::move(a));
}

} // namespace treasury
