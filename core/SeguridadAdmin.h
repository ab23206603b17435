#pragma once
// Administration of users, groups, group permissions and memberships (SEGURIDAD* tables). The
// lists are record sets for the administration window; changes go through the operations, each
// committed at once. Memberships are those of the company the security module has loaded.
#include <QObject>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace db {
class RecordSet;
}
class TContextoSesion;

class TdmSeguridadAdmin : public QObject {
    Q_OBJECT
public:
    TdmSeguridadAdmin(TContextoSesion& sesion, int empresa, QObject* parent = nullptr);
    ~TdmSeguridadAdmin() override;

    // Opens the lists. Users show ENABLED as "True"/"False" (and take those words back).
    void Abre();
    void Refresca();

    db::RecordSet& Usuarios() { return *usuarios_; }
    db::RecordSet& Grupos() { return *grupos_; }
    // The permissions of one group (MuestraPermisosDe; the first group when opened).
    db::RecordSet& PermisosGrupo() { return *permisosGrupo_; }
    void MuestraPermisosDe(const QString& grupo);
    db::RecordSet& Miembros() { return *miembros_; }
    // The permission catalogue names, sorted.
    QStringList Permisos() const;

    // Adds a user (password stored as a hash, none when empty); returns its USERID. Throws
    // EVelmora with the reason when the login is empty or taken.
    int AltaUsuario(const QString& login, const QString& nombre, const QString& clave, bool habilitado);
    void EliminaUsuario(int usuario);
    // The user's storage quota (SEGURIDADUSERS.CUOTA) in bytes; none: no quota.
    std::optional<qint64> Cuota(int usuario) const;
    void EstableceCuota(int usuario, std::optional<qint64> bytes);
    void AltaGrupo(const QString& nombre, const QString& descripcion);
    void EliminaGrupo(const QString& nombre);
    void ConcedeGrupo(const QString& grupo, const QString& permiso);
    void RetiraGrupo(const QString& grupo, const QString& permiso);
    void AltaMiembro(const QString& login, const QString& grupo);
    void QuitaMiembro(const QString& login, const QString& grupo);

    static inline const QString kSinLogin = QStringLiteral("Debe indicar el nombre de usuario.");
    static inline const QString kLoginRepetido = QStringLiteral("Ya existe un usuario con ese nombre.");
    static inline const QString kSinGrupo = QStringLiteral("Debe indicar el nombre del grupo.");
    static inline const QString kGrupoRepetido = QStringLiteral("Ya existe un grupo con ese nombre.");

private:
    void ejecuta(const QString& sql, const QVariantMap& parametros);
    TContextoSesion& sesion_;
    int empresa_;
    QString grupoPermisos_;
    std::unique_ptr<db::RecordSet> usuarios_, grupos_, permisosGrupo_, miembros_;
};
