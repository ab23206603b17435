#pragma once
// Security: who the user is and what the user may do. The security mode (configuration store)
// chooses between no users, users kept in the database with their own passwords and the user of
// the system session. Users, groups and permissions live in the SEGURIDAD* tables; memberships
// and user permissions are kept per company, and a company without any inherits company 1's.
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <QVariantMap>
#include <functional>

#include "core/Configuracion.h"
#include "core/ContextoSesion.h"

// ---- stored passwords ----
// A salted PBKDF2-SHA256 hash of the password, as stored in SEGURIDADUSERS.PASS:
// "pbkdf2-sha256$<iterations>$<salt base64>$<hash base64>".
QString CifraClave(const QString& clave);
// The same with a given salt (16 bytes): for data that must come out the same on every build.
QString CifraClaveConSal(const QString& clave, const QByteArray& sal);
// Whether the stored value is such a hash (anything else is a clear password of older data).
bool ClaveCifrada(const QString& guardada);
// Whether the password matches the stored value: a hash, a clear password of older data, or
// nothing (null or empty), which only an empty password matches.
bool ClaveCorrecta(const QString& clave, const QString& guardada);

// The first password of a user of the internal security who has none (stored as a hash, only
// while the user still has none and is enabled): empty when stored, else the reason
// (TdmSeguridad::kClaveVacia, kClaveCorta, kClavesDistintas, kLoginIncorrecto).
QString EstableceClaveInicialUsuario(db::Connection& conexion, const QString& nombre, const QString& nueva,
                                     const QString& confirmacion);

// ---- form policy ----
// What happens to the components a permission protects when the user lacks it.
enum class TAccionPermiso { Deshabilitar = 0, Ocultar = 1 };

// A row of the permission catalogue (SEGURIDADPERMISSIONS): the components (object names, one
// per line of ITEMS) of a form (FORMNAME) that the permission protects.
struct TReglaPermiso {
    QString Permiso;
    QString Formulario;
    QStringList Componentes;
    TAccionPermiso Accion = TAccionPermiso::Deshabilitar;
};

// Hides or disables, inside the object tree `formulario`, the components of every rule whose
// permission `tiene` denies. A component is found by object name; the form by object name or
// class name. A hidden component stays hidden (and a disabled one disabled) when the window
// shows or enables it later, until the policy is applied again; applying it again first puts
// back what the previous application changed. Works through the "visible" and "enabled"
// properties; widgets are kept so (an action is set once).
void AplicaPoliticaFormulario(QObject* formulario, const QList<TReglaPermiso>& reglas,
                              const std::function<bool(const QString&)>& tiene);

// ---- the security module ----
// ClaveNueva: a user of the internal security without a password yet (the first administrator
// of a new database), who must choose one before entering.
enum class TResultadoLogin { Aceptado, Incorrecto, Deshabilitado, ClaveNueva };

class TdmSeguridadUserConfig;
namespace db {
class Transaction;
}

class TdmSeguridad : public QObject {
    Q_OBJECT
public:
    static inline const QString kErrorTablas = QStringLiteral(
        "Ha ocurrido un error accediendo a los datos de configuración de seguridad.\r\n"
        "Compruebe la base de datos y vuelva a iniciar Velmora.");
    // The one message of a failed login, whether the user exists or not.
    static inline const QString kLoginIncorrecto = QStringLiteral("Nombre de usuario o contraseña incorrectos.");
    static inline const QString kUsuarioDeshabilitado =
        QStringLiteral("Su usuario tiene el acceso deshabilitado. Contacte con el administrador.");
    static inline const QString kPrimeraClave = QStringLiteral(
        "Es la primera vez que entra con este usuario: elija su contraseña y escríbala otra vez para confirmarla.");
    static inline const QString kClaveVacia = QStringLiteral("Debe indicar la nueva contraseña.");
    static inline const QString kClaveCorta = QStringLiteral("La contraseña debe tener al menos 6 caracteres.");
    static inline const QString kClavesDistintas = QStringLiteral("La nueva contraseña y su confirmación no coinciden.");
    static inline const QString kSinAcceso =
        QStringLiteral("Su usuario no tiene configurado acceso a Velmora. Contacte con el administrador.");

    // The modes are taken from the session (read from the configuration store at connection).
    explicit TdmSeguridad(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TdmSeguridad() override;

    // Opens the security tables and the permission catalogue. On failure shows kErrorTablas at
    // once and returns false: the program must end.
    bool Abre();
    // Makes this module the session's permission and login seam, following the session's
    // company changes (CambiaEmpresa).
    void Instala();

    TModoSeguridad ModoSeguridad() const { return modo_; }
    TModoSeguridadViajes ModoViajes() const { return modoViajes_; }
    bool Activa() const { return modo_ != TModoSeguridad::msAbierto; }
    int Usuario() const { return usuario_; }
    QString LoginName() const { return loginName_; }
    int EmpresaActual() const { return empresa_; }
    int UsuDelegacion() const { return delegacion_; }
    // The branch of the user's profile, after the profile was edited.
    void EstableceUsuDelegacion(int delegacion);

    // The login dialog, shown over `padre`: true when it accepted a login (set by the windows).
    using TDialogoLogin = std::function<bool(TdmSeguridad& seguridad, QObject* padre)>;
    void EstableceDialogoLogin(TDialogoLogin dialogo) { dialogo_ = std::move(dialogo); }

    // Open: true at once. Internal users: the login dialog. System users: the session's login
    // name with an empty password, without a dialog (throws EVelmora when the name cannot be
    // read). True when a login was accepted.
    bool AutenticarUsuario(QObject* padre);
    // Checks a name and password; when accepted makes that user current (counting the access,
    // stamping its date and time and re-storing a clear password of older data as a hash),
    // loads its permissions and branch of EmpresaActual and tells the session.
    // Under the internal security a user without a password is not let in: while no user of the
    // database has a password (the first administrator of a new database) ClaveNueva asks for
    // one (EstableceClaveInicial) before the login; once anybody has one, a user without a
    // password (made or cleared by an administrator) is refused like a wrong password, never
    // claimed by whoever types the name first.
    TResultadoLogin Entra(const QString& nombre, const QString& clave);
    // The first password of a user who has none while nobody has one yet (stored as a hash);
    // refused, with the reason, when the user already has one or another user has one, is unknown,
    // or the password breaks the rules (ReglaClave) or is not confirmed.
    QString EstableceClaveInicial(const QString& nombre, const QString& nueva, const QString& confirmacion);
    // The rules of every password the program stores: kClaveVacia for none, kClaveCorta for fewer
    // than 6 characters; empty when it may be stored.
    static QString ReglaClave(const QString& nueva);

    // Whether the logged-in user holds the permission, directly or through one of the user's
    // groups in EmpresaActual. Always true while security is off; false while nobody is logged in.
    bool HasPermission(const QString& permiso) const;

    // The company whose permissions and memberships apply: refreshes them and logs in again.
    void CambiaEmpresa(int empresa);
    // Reopens the user permissions and memberships of EmpresaActual, inheriting company 1's
    // first where the company has none (nothing while security is off).
    void RefrescaPermisos();
    void HeredarUserAccess();
    void HeredarGroupMembers();
    // Internal users: logs the current user in again, without a password, so the permissions
    // of the (possibly new) company apply. Throws EVelmora when the user has gone.
    void Reloguea();
    // After a one-off login (risk authorisation): the session's user back, without a password.
    void RestableceUsuario(int usuario, const QString& loginName);

    // The change-password dialog's operation: empty on success, else the reason.
    QString CambiaClave(const QString& actual, const QString& nueva, const QString& confirmacion);
    // Stores a user's new password (administration): one that breaks the rules is refused with
    // EVelmora; an empty one clears it (the user cannot log in until another is set).
    void EstableceClave(int usuario, const QString& clave);

    // The catalogue rules of a form, and their application to its object tree.
    QList<TReglaPermiso> ReglasFormulario(const QString& formulario) const;
    void AplicaPermisos(QObject* formulario) const;
    // The windows the catalogue names (FORMNAME), in upper case.
    const QSet<QString>& FormulariosCatalogo() const { return formularios_; }

signals:
    // The logged-in user or the user's permissions changed (login, company change).
    void PermisosCambiados();

private:
    void cargaPermisos();
    void hereda(const QString& tabla);
    // Whether any user of the database has a password.
    static bool hayClaves(db::Transaction& t);

    TContextoSesion& sesion_;
    TModoSeguridad modo_;
    TModoSeguridadViajes modoViajes_;
    int usuario_ = -1;
    QString loginName_;
    int empresa_ = 0;
    int delegacion_ = 0;
    QSet<QString> permisos_;
    QList<TReglaPermiso> catalogo_;
    QSet<QString> formularios_;
    TDialogoLogin dialogo_;
    bool instalada_ = false;
};

// The security module and the profile module while they exist (nullptr otherwise).
TdmSeguridad* DMSeguridad();
TdmSeguridadUserConfig* DMSeguridadUserConfig();

// The start-up login: AutenticarUsuario over `padre`; under system users a refusal is told with
// TdmSeguridad::kSinAcceso at once. False when the program must end.
bool AutenticaArranque(TdmSeguridad& seguridad, QObject* padre);

// ---- the user's profile per company (SEGURIDADUSERCONFIG) ----
class TdmSeguridadUserConfig : public QObject {
    Q_OBJECT
public:
    explicit TdmSeguridadUserConfig(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TdmSeguridadUserConfig() override;

    // When a user is logged in and has no row for the current company, copies the user's row of
    // company 1 (when there is exactly one) or adds a new one using the company's e-mail account;
    // committed at once. Then reads the row. False when nobody is logged in.
    bool AseguraPerfil();
    // Reads the user's row of the current company (with FULLNAME); false when there is none.
    bool Abre();
    bool Abierto() const { return !fila_.isEmpty(); }

    QVariant Valor(const QString& campo) const { return fila_.value(campo.toUpper()); }
    // Changes a column of the open row (not yet stored); a change of the sending type or of the
    // use-company-account flag emits CambioCorreo.
    void EstableceValor(const QString& campo, const QVariant& valor);
    bool Modificado() const { return !cambios_.isEmpty(); }
    // Stores the changes and commits; Cancela forgets them.
    void Guarda();
    void Cancela();
    // Sets ULTIMAEMPRESA on all the user's rows.
    void EstableceUltimaEmpresa(int empresa);

signals:
    void CambioCorreo();

private:
    TContextoSesion& sesion_;
    QVariantMap fila_;
    QVariantMap cambios_;
};
