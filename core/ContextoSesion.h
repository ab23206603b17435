#pragma once
// The session every data module and window is given: the connections, the current company and
// its settings, the fiscal year, the logged-in user and branch, the security modes, and the
// permission and login seam.
#include <QObject>
#include <QString>
#include <memory>
#include <optional>

#include "core/Configuracion.h"
#include "core/Empresa.h"

namespace db {
class Connection;
}

class TContextoSesion;

// Permissions and logins. This one is the open security: every permission is granted and
// there is no login dialog.
class TSeguridadSesion {
public:
    virtual ~TSeguridadSesion() = default;
    // Whether the logged-in user holds the named permission.
    virtual bool Puede(const TContextoSesion& sesion, const QString& permiso) const;
    // Shows the login dialog; on success makes that user the session's user and returns true.
    // The password stays inside the dialog.
    virtual bool Autentica(TContextoSesion& sesion);
    // The session's user was put back without a password (after an authorisation).
    virtual void UsuarioRestablecido(TContextoSesion& sesion);
};

class TContextoSesion : public QObject {
    Q_OBJECT
public:
    TContextoSesion(db::Connection& principal, db::Connection& secundaria, QObject* parent = nullptr);
    ~TContextoSesion() override;

    db::Connection& Conexion() const { return *principal_; }
    db::Connection& ConexionSecundaria() const { return *secundaria_; }

    const TAjustesEmpresa& Empresa() const { return empresa_; }
    int EmpresaCodigo() const { return empresa_.EmpresaCodigo; }
    int EmpresaClientesEmpresa() const { return empresa_.EmpresaClientesEmpresa; }
    // Makes the company current; emits EmpresaCambiada.
    void EstableceEmpresa(const TAjustesEmpresa& ajustes);
    // New values of the current company's settings (profile, e-mail accounts): no signal.
    void ActualizaEmpresa(const TAjustesEmpresa& ajustes) { empresa_ = ajustes; }

    int Ejercicio = 0;              // fiscal year in use (0 until a company is loaded)
    // USERID of the logged-in user; -1 while nobody is.
    int Usuario = -1;
    QString UsuarioNombre;
    int Delegacion = 0;
    TModoSeguridad ModoSeguridad = TModoSeguridad::msAbierto;
    TModoSeguridadViajes ModoViajes = TModoSeguridadViajes::mvAbierto;

    // Whether the logged-in user holds the named permission (always, in the open security).
    bool Puede(const QString& permiso) const;
    // Another user logs in to grant `permiso` for one action; the logged-in user comes back
    // afterwards, without a password, on every way out. Empty when nobody logged in.
    std::optional<bool> AutorizaComoOtroUsuario(const QString& permiso);
    TSeguridadSesion& Seguridad() const { return *seguridad_; }
    // Replaces the security (owned); nullptr restores the open one.
    void EstableceSeguridad(std::unique_ptr<TSeguridadSesion> seguridad);

signals:
    void EmpresaCambiada(int empresa);

private:
    db::Connection* principal_;
    db::Connection* secundaria_;
    TAjustesEmpresa empresa_;
    std::unique_ptr<TSeguridadSesion> seguridad_;
};
