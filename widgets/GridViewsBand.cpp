/*
 * Lists one user's saved grid views in a combo and turns the user's choices into loads, saves and
 * deletions. The combo carries each view's code as item data, with 0 for the blank entry, and the
 * choice is read back from there. Creating, modifying and deleting end in reload(), which queries
 * the list again and restores the choice by code. Loading and saving first check ready() and then
 * run prepare if one is set.
 */
#include "widgets/GridViewsBand.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QToolButton>

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/DModCatalogo.h"
#include "core/Mensajes.h"
#include "db/Error.h"
#include "widgets/GridStore.h"
#include "widgets/GridView.h"

namespace widgets {

namespace {

QToolButton* button(QWidget* parent, const QString& hint, const char* name)
{
    auto* b = new QToolButton(parent);
    b->setText(hint);
    b->setToolTip(hint);
    b->setObjectName(QString::fromLatin1(name));
    return b;
}

} // namespace

GridViewsBand::GridViewsBand(GridView* grid, const QString& storageName, TContextoSesion* session, QWidget* parent)
    : QWidget(parent), combo(new QComboBox(this)), crear(button(this, QStringLiteral("Crear nueva vista"), "btnCrearVista")),
      modificar(button(this, QStringLiteral("Modificar vista seleccionada"), "btnModificarVista")),
      eliminar(button(this, QStringLiteral("Eliminar vista seleccionada"), "btnEliminarVista")), grid_(grid),
      storageName_(storageName), session_(session)
{
    setObjectName(QStringLiteral("pnlVistas"));
    combo->setObjectName(QStringLiteral("cbVistas"));
    combo->setMinimumWidth(160);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(2, 0, 2, 0);
    row->addWidget(new QLabel(QStringLiteral("Vistas:"), this));
    row->addWidget(combo);
    for (QToolButton* b : {crear, modificar, eliminar}) row->addWidget(b);
    row->addStretch(1);
    // activated fires only on a user's choice, so the selection changes made by reload() and
    // setCurrentView() don't load a view into the grid.
    connect(combo, &QComboBox::activated, this, &GridViewsBand::loadChosen);
    connect(crear, &QToolButton::clicked, this, &GridViewsBand::createView);
    connect(modificar, &QToolButton::clicked, this, &GridViewsBand::modifyChosen);
    connect(eliminar, &QToolButton::clicked, this, &GridViewsBand::deleteChosen);

    const bool user = session_ && session_->Usuario >= 1;
    setVisible(user);
    if (user) reload();
    else combo->addItem(QString(), 0);
}

int GridViewsBand::currentView() const { return combo->currentData().toInt(); }

void GridViewsBand::setCurrentView(int code)
{
    const int i = combo->findData(code);
    // An unknown code falls back to index 0, the blank entry: with codes 0, 4 and 9 listed, asking
    // for 7 chooses 0.
    combo->setCurrentIndex(i >= 0 ? i : 0);
}

bool GridViewsBand::ready() const { return grid_ && (!gridReady || gridReady()); }

void GridViewsBand::reload()
{
    // Read before clear(), which drops the item data the choice is kept in.
    const int chosen = currentView();
    combo->clear();
    combo->addItem(QString(), 0);
    if (!session_ || session_->Usuario < 1) return;
    try {
        const TDmUsuarioConfiguracion views(session_->Conexion(), session_->EmpresaCodigo(), session_->Usuario);
        for (const auto& [code, name] : views.VistasUsuario(storageName_)) combo->addItem(name, code);
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    }
    setCurrentView(chosen);
}

void GridViewsBand::loadChosen()
{
    if (!ready()) return;
    if (prepare) prepare();
    try {
        grid_->loadView(currentView());
    } catch (const std::exception& e) {
        MensajeError(TextoErrorUsuario(e), true);
    }
}

void GridViewsBand::createView()
{
    if (!ready()) return;
    if (prepare) prepare();
    const int code = grid_->saveView(0);
    reload();
    // reload() has to come first, since the new code is found only once it is listed; a code of 0
    // or less keeps the earlier choice.
    if (code > 0) setCurrentView(code);
}

void GridViewsBand::modifyChosen()
{
    const int code = currentView();
    if (code < 1 || !ready()) return;
    if (prepare) prepare();
    grid_->saveView(code);
    reload();
}

void GridViewsBand::deleteChosen()
{
    const int code = currentView();
    // Deletion needs neither ready() nor prepare, as it works on the stored view by its code and
    // doesn't touch the grid.
    if (code < 1 || !session_) return;
    try {
        TDmUsuarioConfiguracion(session_->Conexion(), session_->EmpresaCodigo(), session_->Usuario).EliminaGridView(code);
    } catch (const EVelmora& e) {
        MensajeAviso(e.message(), true);
    } catch (const db::Error& e) {
        MensajeError(TextoErrorBaseDatos(e), true);
    }
    // Moves off the view first, so that reload() keeps the blank entry instead of looking for the
    // old code.
    combo->setCurrentIndex(0);
    reload();
}

} // namespace widgets
