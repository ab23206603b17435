/*
 * Tells the backups whether the configured ledger travels with them, and offers to link documents
 * again after a restore. ContabilidadEnCopias and ContabilidadFueraDeCopias both rest on libroDe,
 * so a ledger that can be read from the settings is reported by one or the other, not both.
 * OfreceReenlace asks, runs the linking with progress and sums up the outcome.
 * InstalaContabilidadDeCopias hands the three functions over.
 */
#include "accounting/ui/ReenlaceAsientos.h"

#include <QFileInfo>

#include "accounting/AsentarConta.h"
#include "accounting/ContabilidadLocal.h"
#include "accounting/EnlaceContable.h"
#include "base/Excepciones.h"
#include "core/ContextoSesion.h"
#include "core/IDialogs.h"
#include "core/Mensajes.h"
#include "core/Registro.h"

using namespace Qt::StringLiterals;

namespace contabilidad {

namespace {

// The ledger the library posts to, and whether the copies keep it: this program's own, on the
// server of the transport database (the restore writes both through the same folder).
struct Libro {
    db::ConnectionParams bd;
    bool enCopias = false;
};

// Finds the configured ledger and decides whether the copies include it. The result is empty when
// none is configured or the settings cannot be read; the latter is logged and not thrown, so the
// backup can go on.
std::optional<Libro> libroDe(TContextoSesion& sesion)
{
    std::optional<db::ConnectionParams> c;
    try {
        c = ContabilidadConfigurada(TLedgrid::CarpetaConfiguracion());
    } catch (const std::exception& e) {
        RegistraMensaje(NivelRegistro::Aviso, u"No se leen los ajustes de la contabilidad para la copia: "_s + TextoExcepcion(e));
        return std::nullopt;
    }
    if (!c) return std::nullopt;
    Libro l{*c, false};
    // The server names are compared as text, ignoring case and outer spaces: " SERVIDOR" matches
    // "servidor", but a name and an address of the same machine do not match.
    if (c->server.trimmed().compare(sesion.Conexion().params().server.trimmed(), Qt::CaseInsensitive) == 0) {
        try {
            // If this check fails, enCopias stays false and the ledger is reported as left out of
            // the copies.
            l.enCopias = EsContabilidadPropia(*c);
        } catch (const std::exception& e) {
            RegistraMensaje(NivelRegistro::Aviso, TextoExcepcion(e));
        }
    }
    return l;
}

} // namespace

// An empty list covers both cases, no ledger and a ledger that is not copied;
// ContabilidadFueraDeCopias tells them apart.
QList<TBaseCopia> ContabilidadEnCopias(TContextoSesion& sesion)
{
    const std::optional<Libro> l = libroDe(sesion);
    if (!l || !l->enCopias) return {};
    return {TBaseCopia{u"Contabilidad.fbk"_s, u"La contabilidad "_s + QFileInfo(l->bd.path).fileName(), l->bd}};
}

QString ContabilidadFueraDeCopias(TContextoSesion& sesion)
{
    const std::optional<Libro> l = libroDe(sesion);
    return l && !l->enCopias ? NombreBaseContable(l->bd) : QString();
}

void OfreceReenlace(TContextoSesion& sesion, const QString& aviso, QWidget* padre)
{
    Q_UNUSED(padre);
    // Any answer other than Yes leaves the documents as they are.
    if (MuestraMensaje(aviso + u"\r\n\r\n¿Desea enlazar ahora cada documento sin asiento con el asiento que la contabilidad "
                               u"tenga de él?"_s,
                       mbIconWarning, static_cast<quint16>(mbYesNo))
        != idYes)
        return;
    QStringList fallos;
    int enlazados = 0;
    IDialogs& d = Dialogos();
    d.progressBegin(u"Enlazando documentos con sus asientos"_s, 1);
    try {
        enlazados = TAsentadorFacturas(sesion.Conexion(), sesion.Empresa()).Reenlaza(fallos, [&d](int hecho, int total) {
            d.progressStep(hecho, u"Documento %1 de %2"_s.arg(hecho).arg(total));
        });
    } catch (const std::exception& e) {
        // An exception becomes one more failure line, so the progress window is still ended and
        // the summary is still shown.
        fallos << TextoExcepcion(e);
    }
    d.progressEnd();
    QString texto = enlazados > 0 ? u"Se han enlazado %1 documentos con su asiento de la contabilidad."_s.arg(enlazados)
                                  : u"Ningún documento sin asiento tiene asiento en la contabilidad."_s;
    RegistraMensaje(NivelRegistro::Info, texto);
    if (!fallos.isEmpty()) {
        // Ten lines at most keep the message readable, while the count gives the total: 25
        // failures show "25 documentos" and the first ten.
        const QStringList primeros = fallos.mid(0, 10);
        texto += u"\r\n\r\nNo se han podido comprobar %1 documentos:\r\n"_s.arg(fallos.size()) + primeros.join(u"\r\n"_s);
    }
    MuestraMensaje(texto, fallos.isEmpty() ? mbIconInformation : mbIconWarning, static_cast<quint16>(mbOK));
}

void InstalaContabilidadDeCopias()
{
    // The functions are matched by position, so their order has to follow the members of the
    // structure that receives them.
    InstalaContabilidadCopias({ContabilidadEnCopias, ContabilidadFueraDeCopias, OfreceReenlace});
}

} // namespace contabilidad
