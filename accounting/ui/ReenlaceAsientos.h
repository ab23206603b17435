#pragma once
// The company's accounting as the backups see it (TContabilidadCopias, installed by the
// program): the accounting database of this program's own on the transport database's server is
// copied and restored with it; any other the library posts to (the office's, another program's)
// is not, and after a restore the documents whose entries it kept are offered to be linked again.
#include <QList>
#include <QString>

#include "core/ui/CopiaSeguridadVentanas.h"

class QWidget;
class TContextoSesion;

namespace contabilidad {

// The ledger the session posts to, when the copies keep it ("Contabilidad.fbk").
QList<TBaseCopia> ContabilidadEnCopias(TContextoSesion& sesion);
// The one they do not keep, named; empty when there is none.
QString ContabilidadFueraDeCopias(TContextoSesion& sesion);
// Tells `aviso`, asks, and links every document without entry to the entry the ledger holds of
// it (TAsentadorFacturas::Reenlaza), telling how many.
void OfreceReenlace(TContextoSesion& sesion, const QString& aviso, QWidget* padre);

void InstalaContabilidadDeCopias();

} // namespace contabilidad
