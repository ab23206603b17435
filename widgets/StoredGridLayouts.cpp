/*
 * Loads the layouts of a window's grids and saves them later, owning the stores the grids use.
 * restore() must come first, since save() works on the grids it remembered.
 */
#include "widgets/StoredGridLayouts.h"

#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/Mensajes.h"
#include "platform/Registry.h"
#include "widgets/GridStore.h"
#include "widgets/GridView.h"
#include "widgets/Permission.h"

namespace widgets {

StoredGridLayouts::StoredGridLayouts() = default;
StoredGridLayouts::~StoredGridLayouts() = default;

void StoredGridLayouts::restore(const QList<GridView*>& grids)
{
    restore(grids, windowSession());
}

void StoredGridLayouts::restore(const QList<GridView*>& grids, TContextoSesion* session)
{
    grids_.clear();
    perUser_.reset();
    hive_.reset();
    try {
        hive_ = std::make_unique<platform::Registry>(platform::Registry::Root::CurrentUser);
        // Stays null without a session or when layouts are not kept per user; the grids then
        // receive a null pointer for it.
        if (session && GridView::storesPerUser(*session))
            perUser_ = std::make_unique<TDmUsuarioConfiguracion>(session->Conexion(), session->EmpresaCodigo(), session->Usuario);
        for (GridView* g : grids) {
            grids_ << g;
            // The grids get plain pointers, so this object must keep both stores alive while they
            // are used. Storage and options are set before loadLayout().
            g->setStorage(perUser_.get(), hive_.get());
            if (session && session->EmpresaCodigo() > 0)
                g->setOptions(LeeOpcionesRejilla(session->Conexion(), session->EmpresaCodigo(), session->Usuario));
            g->loadLayout();
        }
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("No se ha podido leer la configuración de la rejilla:\r\n") + TextoExcepcion(e));
    }
    // Set even after a failure, so save() still covers the grids reached before it.
    restored_ = true;
}

void StoredGridLayouts::save()
{
    if (!restored_) return;
    try {
        for (const QPointer<GridView>& g : grids_)
            if (g) g->saveLayout();
    } catch (const std::exception& e) {
        MensajeError(QStringLiteral("No se ha podido guardar la configuración de la rejilla:\r\n") + TextoExcepcion(e));
    }
}

} // namespace widgets
