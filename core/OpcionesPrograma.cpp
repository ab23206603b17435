/*
 * Reads, checks and stores the program settings kept in the configuration store. The Valida
 * functions return the reason for a refusal, or an empty text, and the Guarda functions turn that
 * reason into an exception before they write. Switching to internal security also goes to the
 * database, because the first administrator must prove or receive a password before the mode is
 * stored.
 */
#include "core/OpcionesPrograma.h"

#include <QUrl>

#include "base/Excepciones.h"
#include "core/Configuracion.h"
#include "core/CopiaSeguridad.h"
#include "core/CatalogoPermisos.h"
#include "core/Registro.h"
#include "core/Seguridad.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"

using namespace Qt::StringLiterals;

TOpcionesPrograma LeeOpcionesPrograma()
{
    TOpcionesPrograma o;
    o.ServidorActualizacion = LeeConfiguracion(u"Actualizacion"_s, u"Servidor"_s, u"https://actualizaciones.quenvar.es/"_s);
    // Letter case does not matter here; a channel other than Beta, or none, reads as false.
    o.CanalBeta = LeeConfiguracion(u"Actualizacion"_s, u"Canal"_s).compare(u"Beta"_s, Qt::CaseInsensitive) == 0;
    o.ClaveCopiasConfigurada = !LeeClaveCopias().isEmpty();
    o.ModoSeguridad = LeeModoSeguridad();
    return o;
}

QString ValidaClaveCopias(const QString& nueva, const QString& confirmacion)
{
    // Exactly 8 characters pass and 7 are refused. Length is tested first, so a short password
    // gets that reason even when the confirmation differs too.
    if (nueva.size() < 8) return u"La contraseña de las copias debe tener al menos 8 caracteres."_s;
    if (nueva != confirmacion) return u"La contraseña de las copias y su confirmación no coinciden."_s;
    return {};
}

void GuardaClaveCopias(const QString& nueva, const QString& confirmacion)
{
    const QString motivo = ValidaClaveCopias(nueva, confirmacion);
    if (!motivo.isEmpty()) throw EVelmora(motivo);
    EscribeSecretoConfiguracion(u"Opciones"_s, u"ClaveCopias"_s, nueva);
    RegistraMensaje(NivelRegistro::Info, u"Cambiada la contraseña de las copias de seguridad."_s);
}

QString ValidaOpcionesPrograma(const TOpcionesPrograma& opciones, const QString& nuevaClave, const QString& confirmacion)
{
    // Both fields empty means the password is not being changed. Text in either one triggers the
    // check, so a confirmation typed alone is refused for length instead of being silently
    // ignored.
    if (!nuevaClave.isEmpty() || !confirmacion.isEmpty()) {
        const QString motivo = ValidaClaveCopias(nuevaClave, confirmacion);
        if (!motivo.isEmpty()) return motivo;
    }
    const QString servidor = opciones.ServidorActualizacion.trimmed();
    if (!servidor.isEmpty()) {
        // Updates are signed but still fetched only over HTTPS.
        const QUrl url(servidor, QUrl::StrictMode);
        if (!url.isValid() || url.scheme() != u"https"_s || url.host().isEmpty())
            return u"La dirección del servidor de actualizaciones debe empezar por https:// y nombrar un servidor."_s;
    }
    return {};
}

void GuardaOpcionesPrograma(const TOpcionesPrograma& opciones, const QString& nuevaClave, const QString& confirmacion)
{
    // Everything is checked before the first write, so a bad password does not leave the server or
    // channel already changed.
    if (const QString motivo = ValidaOpcionesPrograma(opciones, nuevaClave, confirmacion); !motivo.isEmpty()) throw EVelmora(motivo);
    const QString servidor = opciones.ServidorActualizacion.trimmed();
    EscribeConfiguracion(u"Actualizacion"_s, u"Servidor"_s, servidor);
    // The normal channel is stored as an empty text, which LeeOpcionesPrograma reads back as not
    // Beta.
    EscribeConfiguracion(u"Actualizacion"_s, u"Canal"_s, opciones.CanalBeta ? u"Beta"_s : QString());
    if (!nuevaClave.isEmpty()) GuardaClaveCopias(nuevaClave, confirmacion);
}

QString TextoModoSeguridad(TModoSeguridad modo)
{
    switch (modo) {
    case TModoSeguridad::msInterno: return u"Interno"_s;
    case TModoSeguridad::msWindows: return u"Windows"_s;
    case TModoSeguridad::msAbierto: break;
    }
    // Shared by msAbierto and a value outside the enumeration, so there is a text for whatever is
    // passed.
    return u"Abierto"_s;
}

std::optional<TPrimerAdministrador> PrimerAdministrador(db::Connection& conexion)
{
    db::Transaction t(conexion, db::TransactionOptions{db::Isolation::ReadCommitted, true});
    // EXISTS yields a user once however many membership rows match, and the order by USERID makes
    // FIRST 1 pick the lowest code.
    db::Query q(t, u"SELECT FIRST 1 U.USERID, U.LOGINNAME, U.PASS FROM SEGURIDADUSERS U WHERE U.ENABLED = 1 AND EXISTS "
                   "(SELECT 1 FROM SEGURIDADGROUPMEMBERS M WHERE M.USERNAME = U.LOGINNAME AND M.EMPRESA = 1 "
                   "AND M.GROUPNAME = :G) ORDER BY U.USERID"_s);
    q.bind(u"G"_s, kGrupoAdministradores).execute();
    std::optional<TPrimerAdministrador> a;
    // With no matching row the result stays empty, which callers must test. A null PASS and an
    // empty one both count as having no password.
    if (q.next())
        a = TPrimerAdministrador{int(q.field(0).asInt()), q.field(1).asString().trimmed(),
                                 !q.field(2).isNull() && !q.field(2).asString().isEmpty()};
    q.close();
    t.commit();
    return a;
}

void GuardaModoSeguridad(TModoSeguridad modo, db::Connection* conexion, const QString& clave, const QString& confirmacion)
{
    // The proof is asked for only when the mode really changes to internal; storing msInterno
    // again needs neither connection nor password.
    if (modo == TModoSeguridad::msInterno && LeeModoSeguridad() != TModoSeguridad::msInterno) {
        if (!conexion || !conexion->isOpen())
            throw EVelmora(u"No se puede activar la seguridad interna sin conexión con la base de datos: hace falta la "
                           u"contraseña de su primer administrador."_s);
        const std::optional<TPrimerAdministrador> a = PrimerAdministrador(*conexion);
        if (!a)
            throw EVelmora(u"La base de datos no tiene ningún administrador con acceso (grupo «Administradores» de la empresa 1): "
                           u"nadie podría entrar con la seguridad interna."_s);
        if (a->TieneClave) {
            db::Transaction t(*conexion, db::TransactionOptions{db::Isolation::ReadCommitted, true});
            db::Query q(t, u"SELECT PASS FROM SEGURIDADUSERS WHERE USERID = :U"_s);
            q.bind(u"U"_s, a->Usuario).execute();
            // A user no longer found counts as a wrong password. The result is kept in a variable
            // so that the query is closed and the transaction committed before the exception is
            // thrown.
            const bool bien = q.next() && ClaveCorrecta(clave, q.field(0).asString());
            q.close();
            t.commit();
            if (!bien) throw EVelmora(u"La contraseña del administrador «%1» no es correcta."_s.arg(a->Login));
        } else {
            // Here `clave` is a new password, so this is the only branch that uses the
            // confirmation. A refusal leaves the mode as it was.
            const QString motivo = EstableceClaveInicialUsuario(*conexion, a->Login, clave, confirmacion);
            if (!motivo.isEmpty()) throw EVelmora(motivo);
        }
    }
    EscribeConfiguracion(u"Seguridad"_s, u"Modo"_s, TextoModoSeguridad(modo));
    RegistraMensaje(NivelRegistro::Info, u"Modo de seguridad: %1."_s.arg(TextoModoSeguridad(modo)));
}
