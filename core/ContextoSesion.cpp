/*
 * Keeps the session's state and leaves permission and login questions to a replaceable policy
 * object, never null, whose default grants every permission and refuses every login. Authorising
 * as another user lets that policy change the session's user, asks the question, then puts the
 * saved user back.
 */
#include "core/ContextoSesion.h"

#include <exception>

#include "core/Registro.h"


bool TSeguridadSesion::Puede(const TContextoSesion&, const QString&) const { return true; }

bool TSeguridadSesion::Autentica(TContextoSesion&) { return false; }

void TSeguridadSesion::UsuarioRestablecido(TContextoSesion&) {}

TContextoSesion::TContextoSesion(db::Connection& principal, db::Connection& secundaria, QObject* parent)
    : QObject(parent), principal_(&principal), secundaria_(&secundaria), seguridad_(std::make_unique<TSeguridadSesion>())
{
}

TContextoSesion::~TContextoSesion() = default;

void TContextoSesion::EstableceEmpresa(const TAjustesEmpresa& ajustes)
{
    // Stored before the signal, so slots that read Empresa() already see the new company.
    empresa_ = ajustes;
    emit EmpresaCambiada(empresa_.EmpresaCodigo);
}

bool TContextoSesion::Puede(const QString& permiso) const
{
    return seguridad_->Puede(*this, permiso);
}

std::optional<bool> TContextoSesion::AutorizaComoOtroUsuario(const QString& permiso)
{
    struct Restablece {
        TContextoSesion& s;
        int usuario;
        QString nombre;
        ~Restablece()
        {
            s.Usuario = usuario;
            s.UsuarioNombre = nombre;
            // An exception leaving a destructor would terminate the program, so it is logged
            // instead.
            try {
                s.Seguridad().UsuarioRestablecido(s);
            } catch (const std::exception& e) {
                RegistraMensaje(NivelRegistro::Error, QStringLiteral("No se pudo restablecer el usuario: ") + QString::fromUtf8(e.what()));
            }
        }
    } restablece{*this, Usuario, UsuarioNombre};
    if (!seguridad_->Autentica(*this)) return std::nullopt;
    // Evaluated before restablece is destroyed, so it answers for the user just authenticated.
    return Puede(permiso);
}

void TContextoSesion::EstableceSeguridad(std::unique_ptr<TSeguridadSesion> seguridad)
{
    seguridad_ = seguridad ? std::move(seguridad) : std::make_unique<TSeguridadSesion>();
}
