/*
 * Builds two dialogs: one administers users, groups, group permissions and memberships, the other
 * lets a user change a password. In the first, the grids show record sets owned by dm_, and the
 * buttons read their arguments from the edits, the combos or the focused grid row. Changes made by
 * those buttons run through cambia, which reports known errors and then has refresca reload the
 * grids and combos. The password dialog hands its three texts to seguridad_ and closes when no
 * reason for refusal comes back.
 */
#include "core/ui/SeguridadVentanas.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QVBoxLayout>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "core/Seguridad.h"
#include "core/SeguridadAdmin.h"
#include "db/Error.h"
#include "db/RecordSet.h"
#include "widgets/GridView.h"

namespace {

// The grids are read-only and select whole rows, so changes go through the buttons and the focused
// row stands for the record they act on.
widgets::GridView* rejilla(const QString& nombre, QWidget* parent)
{
    auto* g = new widgets::GridView(parent);
    g->setObjectName(nombre);
    g->setEditTriggers(QAbstractItemView::NoEditTriggers);
    g->setSelectionBehavior(QAbstractItemView::SelectRows);
    g->horizontalHeader()->setStretchLastSection(true);
    return g;
}

QLineEdit* claveEdit(QWidget* parent)
{
    auto* e = new QLineEdit(parent);
    e->setEchoMode(QLineEdit::Password);
    e->setMaxLength(50);
    return e;
}

// Bytes in one megabyte. Quotas pass to and from dm_ in bytes, while the spin box works in
// megabytes.
constexpr qint64 kMegabyte = 1024 * 1024;

// Reads a field of the focused row. With no focused row it gives an empty string, which the button
// handlers take as nothing chosen and return without acting.
QString texto(const widgets::GridView* g, const QString& campo)
{
    const int fila = g->currentIndex().row();
    return fila < 0 ? QString() : g->cellValue(fila, campo).toString();
}

} // namespace

// dm_ is made for the company that seguridad reports at this moment, so a later change of company
// does not reach an open dialog. The body builds the widgets first, then opens the sets and binds
// the grids, and connects the signals last, so filling the window does not set off the handlers.
TfrmSeguridadOpciones::TfrmSeguridadOpciones(TContextoSesion& sesion, TdmSeguridad& seguridad, QWidget* parent)
    : QDialog(parent), sesion_(sesion), seguridad_(seguridad),
      dm_(std::make_unique<TdmSeguridadAdmin>(sesion, seguridad.EmpresaActual()))
{
    setObjectName(QStringLiteral("frmSeguridadOpciones"));
    setWindowTitle(QStringLiteral("Opciones de seguridad"));
    auto* raiz = new QVBoxLayout(this);
    paginas = new QTabWidget(this);
    raiz->addWidget(paginas, 1);

    // ---- Usuarios ----
    auto* pUsuarios = new QWidget(paginas);
    auto* lu = new QVBoxLayout(pUsuarios);
    gridUsuarios = rejilla(QStringLiteral("gridUsuarios"), pUsuarios);
    lu->addWidget(gridUsuarios, 1);
    auto* datos = new QGroupBox(QStringLiteral("Usuario"), pUsuarios);
    auto* fu = new QFormLayout(datos);
    usuario = new QLineEdit(datos);
    usuario->setMaxLength(50);
    nombre = new QLineEdit(datos);
    nombre->setMaxLength(50);
    clave = claveEdit(datos);
    confirmacion = claveEdit(datos);
    habilitado = new QCheckBox(QStringLiteral("Habilitado"), datos);
    habilitado->setChecked(true);
    fu->addRow(QStringLiteral("Usuario:"), usuario);
    fu->addRow(QStringLiteral("Nombre completo:"), nombre);
    fu->addRow(QStringLiteral("Contraseña:"), clave);
    fu->addRow(QStringLiteral("Confirmar contraseña:"), confirmacion);
    fu->addRow(QString(), habilitado);
    auto* fc = new QHBoxLayout;
    cuota = new QSpinBox(datos);
    cuota->setObjectName(QStringLiteral("spnCuota"));
    cuota->setRange(0, 100000000);
    cuota->setSuffix(QStringLiteral(" MB"));
    // Qt shows this text in place of the number at the minimum of the range, so 0 reads as no
    // quota, matching how establecerCuota treats it.
    cuota->setSpecialValueText(QStringLiteral("Sin cuota"));
    cuota->setGroupSeparatorShown(true);
    establecerCuota = new QPushButton(QStringLiteral("Establecer cuota"), datos);
    fc->addWidget(cuota);
    fc->addWidget(establecerCuota);
    fc->addStretch();
    fu->addRow(QStringLiteral("Cuota de almacenamiento:"), fc);
    auto* bu = new QHBoxLayout;
    anadirUsuario = new QPushButton(QStringLiteral("Añadir usuario"), datos);
    cambiarClave = new QPushButton(QStringLiteral("Establecer contraseña"), datos);
    eliminarUsuario = new QPushButton(QStringLiteral("Eliminar usuario"), datos);
    bu->addWidget(anadirUsuario);
    bu->addWidget(cambiarClave);
    bu->addWidget(eliminarUsuario);
    bu->addStretch();
    fu->addRow(bu);
    lu->addWidget(datos);
    paginas->addTab(pUsuarios, QStringLiteral("Usuarios"));

    // ---- Grupos ----
    auto* pGrupos = new QWidget(paginas);
    auto* lg = new QHBoxLayout(pGrupos);
    auto* izq = new QVBoxLayout;
    gridGrupos = rejilla(QStringLiteral("gridGrupos"), pGrupos);
    izq->addWidget(gridGrupos, 1);
    auto* fg = new QFormLayout;
    grupo = new QLineEdit(pGrupos);
    grupo->setMaxLength(50);
    descripcion = new QLineEdit(pGrupos);
    descripcion->setMaxLength(50);
    fg->addRow(QStringLiteral("Grupo:"), grupo);
    fg->addRow(QStringLiteral("Descripción:"), descripcion);
    auto* bg = new QHBoxLayout;
    anadirGrupo = new QPushButton(QStringLiteral("Añadir grupo"), pGrupos);
    eliminarGrupo = new QPushButton(QStringLiteral("Eliminar grupo"), pGrupos);
    bg->addWidget(anadirGrupo);
    bg->addWidget(eliminarGrupo);
    bg->addStretch();
    fg->addRow(bg);
    izq->addLayout(fg);
    lg->addLayout(izq, 1);
    auto* der = new QVBoxLayout;
    der->addWidget(new QLabel(QStringLiteral("Permisos del grupo:"), pGrupos));
    gridPermisos = rejilla(QStringLiteral("gridPermisos"), pGrupos);
    der->addWidget(gridPermisos, 1);
    auto* bp = new QHBoxLayout;
    permiso = new QComboBox(pGrupos);
    // Editable, so a permission that is not in the list can be typed and granted.
    permiso->setEditable(true);
    permiso->setMinimumContentsLength(20);
    concederPermiso = new QPushButton(QStringLiteral("Conceder"), pGrupos);
    retirarPermiso = new QPushButton(QStringLiteral("Retirar"), pGrupos);
    bp->addWidget(permiso, 1);
    bp->addWidget(concederPermiso);
    bp->addWidget(retirarPermiso);
    der->addLayout(bp);
    lg->addLayout(der, 1);
    paginas->addTab(pGrupos, QStringLiteral("Grupos"));

    // ---- Membresía ----
    auto* pMiembros = new QWidget(paginas);
    auto* lm = new QVBoxLayout(pMiembros);
    gridMiembros = rejilla(QStringLiteral("gridMiembros"), pMiembros);
    lm->addWidget(gridMiembros, 1);
    auto* bm = new QHBoxLayout;
    miembroUsuario = new QComboBox(pMiembros);
    miembroGrupo = new QComboBox(pMiembros);
    anadirMiembro = new QPushButton(QStringLiteral("Añadir"), pMiembros);
    quitarMiembro = new QPushButton(QStringLiteral("Quitar"), pMiembros);
    bm->addWidget(new QLabel(QStringLiteral("Usuario:"), pMiembros));
    bm->addWidget(miembroUsuario, 1);
    bm->addWidget(new QLabel(QStringLiteral("Grupo:"), pMiembros));
    bm->addWidget(miembroGrupo, 1);
    bm->addWidget(anadirMiembro);
    bm->addWidget(quitarMiembro);
    lm->addLayout(bm);
    paginas->addTab(pMiembros, QStringLiteral("Membresía"));

    auto* botones = new QDialogButtonBox(QDialogButtonBox::Close, this);
    botones->button(QDialogButtonBox::Close)->setText(QStringLiteral("Cerrar"));
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    raiz->addWidget(botones);

    // The sets are opened before the grids receive them. The grids get plain pointers and dm_
    // keeps ownership, which is why the destructor has to delete the grids itself.
    dm_->Abre();
    gridUsuarios->setRecords(&dm_->Usuarios());
    gridGrupos->setRecords(&dm_->Grupos());
    gridPermisos->setRecords(&dm_->PermisosGrupo());
    gridMiembros->setRecords(&dm_->Miembros());
    // columnOf gives a negative index for a field the grid lacks, and such a field is skipped.
    for (const QString& campo : {QStringLiteral("USERID"), QStringLiteral("CREATEDTIME"), QStringLiteral("LASTACCTIME")})
        if (int c = gridUsuarios->columnOf(campo); c >= 0) gridUsuarios->setColumnHidden(c, true);
    if (int c = gridGrupos->columnOf(QStringLiteral("GROUPID")); c >= 0) gridGrupos->setColumnHidden(c, true);
    for (const QString& campo : {QStringLiteral("GROUPACCESSID"), QStringLiteral("GROUPNAME")})
        if (int c = gridPermisos->columnOf(campo); c >= 0) gridPermisos->setColumnHidden(c, true);
    if (int c = gridMiembros->columnOf(QStringLiteral("EMPRESA")); c >= 0) gridMiembros->setColumnHidden(c, true);
    llenaCombos();
    // The quota box shows the focused user's.
    const auto muestraCuota = [this] {
        // The key is null when no user row is focused; c then stays empty and the box shows 0.
        const QVariant id = gridUsuarios->focusedKey();
        std::optional<qint64> c;
        try {
            if (!id.isNull()) c = dm_->Cuota(id.toInt());
        } catch (const std::exception& e) {
            // This runs inside a signal handler, so the error is shown here instead of being
            // thrown into Qt's event loop.
            MensajeError(TextoExcepcion(e));
        }
        // Turns bytes into whole megabytes: 5242880 bytes give 5. The cap at the box's maximum is
        // applied in 64 bits, before the cast, because a larger figure might not fit an int.
        cuota->setValue(c ? int(std::min<qint64>(*c / kMegabyte, cuota->maximum())) : 0);
    };
    // Connected after setRecords because a Qt view gets a new selection model when its model is
    // replaced, and a connection to the old one would go silent.
    connect(gridUsuarios->selectionModel(), &QItemSelectionModel::currentRowChanged, this, muestraCuota);
    // The signal reports changes of row, so the row focused at opening needs this first call.
    muestraCuota();
    connect(establecerCuota, &QPushButton::clicked, this, [this] {
        const QVariant id = gridUsuarios->focusedKey();
        if (id.isNull()) return;
        const int mb = cuota->value();
        // 0 is sent as nullopt, which means no quota. Otherwise the product is taken in 64 bits:
        // 3000 MB is 3145728000 bytes, more than a 32-bit int can hold.
        cambia([&] { dm_->EstableceCuota(id.toInt(), mb > 0 ? std::optional<qint64>(qint64(mb) * kMegabyte) : std::nullopt); });
    });
    // The permissions set follows the focused group. With no group focused, the name passed is
    // empty.
    connect(gridGrupos->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this] { dm_->MuestraPermisosDe(texto(gridGrupos, QStringLiteral("GROUPNAME"))); });

    connect(anadirUsuario, &QPushButton::clicked, this, [this] {
        if (!clavesCoinciden()) return;
        int id = -1;
        // The new id comes out through the captured variable and is used when cambia reports
        // success. By then cambia has refreshed the grids, so focusKey can look for the new row.
        // After a failure the edits keep their text for correction.
        if (cambia([&] { id = dm_->AltaUsuario(usuario->text(), nombre->text(), clave->text(), habilitado->isChecked()); })) {
            usuario->clear();
            nombre->clear();
            limpiaClaves();
            gridUsuarios->focusKey(id);
        }
    });
    connect(cambiarClave, &QPushButton::clicked, this, [this] {
        const QVariant id = gridUsuarios->focusedKey();
        // The key is tested first, so with no user focused there is no mismatch message and the
        // typed passwords stay.
        if (id.isNull() || !clavesCoinciden()) return;
        // The password is set through seguridad_, not dm_, but still inside cambia to get the same
        // error messages and refresh.
        if (cambia([&] { seguridad_.EstableceClave(id.toInt(), clave->text()); })) limpiaClaves();
    });
    connect(eliminarUsuario, &QPushButton::clicked, this, [this] {
        const QVariant id = gridUsuarios->focusedKey();
        if (id.isNull()) return;
        if (!MensajePregunta(QStringLiteral("¿Está seguro de querer eliminar el usuario %1?")
                                 .arg(texto(gridUsuarios, QStringLiteral("LOGINNAME"))), 2, true))
            return;
        cambia([&] { dm_->EliminaUsuario(id.toInt()); });
    });
    connect(anadirGrupo, &QPushButton::clicked, this, [this] {
        if (cambia([&] { dm_->AltaGrupo(grupo->text(), descripcion->text()); })) {
            grupo->clear();
            descripcion->clear();
        }
    });
    connect(eliminarGrupo, &QPushButton::clicked, this, [this] {
        // The name is copied before the question and the change, since the refresh afterwards may
        // leave another row focused.
        const QString g = texto(gridGrupos, QStringLiteral("GROUPNAME"));
        if (g.isEmpty()) return;
        if (!MensajePregunta(QStringLiteral("¿Está seguro de querer eliminar el grupo %1?").arg(g), 2, true)) return;
        cambia([&] { dm_->EliminaGrupo(g); });
    });
    connect(concederPermiso, &QPushButton::clicked, this, [this] {
        const QString g = texto(gridGrupos, QStringLiteral("GROUPNAME"));
        // Trimming makes a text of blanks count as empty, so it is not sent as a permission.
        const QString p = permiso->currentText().trimmed();
        if (g.isEmpty() || p.isEmpty()) return;
        cambia([&] { dm_->ConcedeGrupo(g, p); });
    });
    connect(retirarPermiso, &QPushButton::clicked, this, [this] {
        const QString g = texto(gridGrupos, QStringLiteral("GROUPNAME"));
        // The permission to withdraw is the row focused in the grid; the combo beside the button
        // serves for granting.
        const QString p = texto(gridPermisos, QStringLiteral("PERMISSION"));
        if (g.isEmpty() || p.isEmpty()) return;
        cambia([&] { dm_->RetiraGrupo(g, p); });
    });
    connect(anadirMiembro, &QPushButton::clicked, this, [this] {
        const QString u = miembroUsuario->currentText();
        const QString g = miembroGrupo->currentText();
        if (u.isEmpty() || g.isEmpty()) return;
        cambia([&] { dm_->AltaMiembro(u, g); });
    });
    connect(quitarMiembro, &QPushButton::clicked, this, [this] {
        // Removal takes the pair from the focused membership row, whereas adding takes it from the
        // two combos.
        const QString u = texto(gridMiembros, QStringLiteral("USERNAME"));
        const QString g = texto(gridMiembros, QStringLiteral("GROUPNAME"));
        if (u.isEmpty() || g.isEmpty()) return;
        cambia([&] { dm_->QuitaMiembro(u, g); });
    });
    resize(760, 520);
}

// Members such as dm_ are destroyed before the QWidget base deletes its children. Left to the
// base, the grids would outlive their record sets and hold dangling pointers. Deleting a child
// here also takes it off its parent's list, so it is not deleted twice.
TfrmSeguridadOpciones::~TfrmSeguridadOpciones()
{
    // The grids go before the sets they show.
    for (widgets::GridView* g : {gridUsuarios, gridGrupos, gridPermisos, gridMiembros}) delete g;
}

// Compares the two password boxes before a new user or a new password is sent. A mismatch warns
// and empties both, because masked text gives no clue which one is wrong. Two empty boxes count as
// equal here.
bool TfrmSeguridadOpciones::clavesCoinciden()
{
    if (clave->text() == confirmacion->text()) return true;
    MensajeAviso(kNoCoinciden, true);
    limpiaClaves();
    return false;
}

void TfrmSeguridadOpciones::limpiaClaves()
{
    clave->clear();
    confirmacion->clear();
}

// Runs one change and returns true if it finished without throwing. EVelmora shows its own message
// as a warning, and db::Error is turned into readable text and shown as an error. The function
// runs before cambia returns, so callers can capture their locals by reference.
bool TfrmSeguridadOpciones::cambia(const std::function<void()>& cambio)
{
    bool hecho = false;
    try {
        cambio();
        hecho = true;
    } catch (const EVelmora& e) {
        MensajeAviso(e.message(), true);
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    }
    // Done after a reported failure too, so the window shows what is stored and not what was
    // attempted.
    refresca();
    return hecho;
}

// Order matters: the group grid is refreshed first, because its focused row decides which
// permissions are loaded, and the permissions grid is refreshed after that load.
void TfrmSeguridadOpciones::refresca()
{
    gridUsuarios->refreshKeepingPlace();
    gridGrupos->refreshKeepingPlace();
    dm_->MuestraPermisosDe(texto(gridGrupos, QStringLiteral("GROUPNAME")));
    gridPermisos->refreshKeepingPlace();
    gridMiembros->refreshKeepingPlace();
    llenaCombos();
}

// Refills the user and group combos from the record sets and puts the earlier choices back. The
// texts are saved first because clear would lose them. If a chosen user or group has since been
// deleted, setCurrentText finds no match in these non-editable combos and the first entry stays
// selected.
void TfrmSeguridadOpciones::llenaCombos()
{
    const QString u = miembroUsuario->currentText();
    const QString g = miembroGrupo->currentText();
    miembroUsuario->clear();
    miembroGrupo->clear();
    db::RecordSet& us = dm_->Usuarios();
    for (int i = 0; i < us.rowCount(); ++i) miembroUsuario->addItem(us.valueAt(i, us.fieldIndex(QStringLiteral("LOGINNAME"))).toString());
    db::RecordSet& gs = dm_->Grupos();
    for (int i = 0; i < gs.rowCount(); ++i) miembroGrupo->addItem(gs.valueAt(i, gs.fieldIndex(QStringLiteral("GROUPNAME"))).toString());
    miembroUsuario->setCurrentText(u);
    miembroGrupo->setCurrentText(g);
    // Filled while it is still empty, so later refreshes leave a permission the user has picked or
    // typed in place.
    if (permiso->count() == 0) permiso->addItems(dm_->Permisos());
}

TfrmCambiarClave::TfrmCambiarClave(TdmSeguridad& seguridad, QWidget* parent) : QDialog(parent), seguridad_(seguridad)
{
    setObjectName(QStringLiteral("frmCambiarClave"));
    setWindowTitle(QStringLiteral("Cambiar contraseña"));
    auto* l = new QFormLayout(this);
    actual = claveEdit(this);
    nueva = claveEdit(this);
    confirmacion = claveEdit(this);
    l->addRow(QStringLiteral("Contraseña actual:"), actual);
    l->addRow(QStringLiteral("Nueva contraseña:"), nueva);
    l->addRow(QStringLiteral("Confirmar contraseña:"), confirmacion);
    auto* botones = new QDialogButtonBox(this);
    aceptar = botones->addButton(QStringLiteral("Aceptar"), QDialogButtonBox::AcceptRole);
    cancelar = botones->addButton(QStringLiteral("Cancelar"), QDialogButtonBox::RejectRole);
    aceptar->setDefault(true);
    // QDialog::accept is virtual, so this connection reaches the override below, which can refuse
    // to close.
    connect(botones, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(botones, &QDialogButtonBox::rejected, this, &QDialog::reject);
    l->addRow(botones);
}

// CambiaClave returns an empty text on success or the reason for refusal. A database error is
// turned into such a reason too, so both kinds of failure share the path that keeps the dialog
// open.
void TfrmCambiarClave::accept()
{
    QString motivo;
    try {
        motivo = seguridad_.CambiaClave(actual->text(), nueva->text(), confirmacion->text());
    } catch (const db::Error& e) {
        motivo = TextoErrorBaseDatos(e);
    }
    if (!motivo.isEmpty()) {
        MensajeAviso(motivo, true);
        nueva->clear();
        confirmacion->clear();
        // The current password stays but is selected, so typing replaces it, while the new one has
        // to be entered twice again.
        actual->selectAll();
        actual->setFocus();
        return;
    }
    // The passwords are wiped before closing because the dialog object can go on existing after it
    // is hidden.
    actual->clear();
    nueva->clear();
    confirmacion->clear();
    // The base version closes the dialog with an accepted result. An unqualified call would enter
    // this override again.
    QDialog::accept();
}
