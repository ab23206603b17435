/*
 * Hashes and checks passwords, logs users in, loads what they may do in the current company and
 * restricts forms accordingly. Abre reads the rule catalogue and Instala connects the module to
 * the session; after that Entra identifies the user and RefrescaPermisos fills the permission set
 * that HasPermission consults. AplicaPermisos combines catalogue and set on a form. A change of
 * company reloads the set, because permissions are stored by company. A second module holds the
 * user's profile row in memory, gathers edits to it and writes only the changed columns.
 */
#include "core/Seguridad.h"

#include <QEvent>
#include <QMetaObject>
#include <QRegularExpression>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/rand.h>

#include "base/Excepciones.h"
#include "core/Mensajes.h"
#include "core/ModulosDatos.h"
#include "core/Registro.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "base/Reloj.h"

namespace {

// This prefix is the only thing that tells a hash from a clear password. If it changed, stored
// hashes would be compared as clear text and nobody holding one could log in.
const QString kPrefijo = QStringLiteral("pbkdf2-sha256$");
// Used for new hashes only. Each stored hash carries its own count, so raising this leaves
// existing passwords valid.
constexpr int kIteraciones = 120000;
constexpr int kSal = 16;
constexpr int kDerivada = 32;

QByteArray deriva(const QString& clave, const QByteArray& sal, int iteraciones)
{
    // Held in a local because the call below takes a raw pointer into it, and its length is in
    // UTF-8 bytes, not characters.
    const QByteArray c = clave.toUtf8();
    QByteArray out(kDerivada, '\0');
    if (PKCS5_PBKDF2_HMAC(c.constData(), int(c.size()), reinterpret_cast<const unsigned char*>(sal.constData()), int(sal.size()),
                          iteraciones, EVP_sha256(), kDerivada, reinterpret_cast<unsigned char*>(out.data())) != 1)
        throw EVelmora(QStringLiteral("No se pudo calcular la clave cifrada."));
    return out;
}

bool iguales(const QByteArray& a, const QByteArray& b)
{
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both
    // sides. Its running time doesn't depend on where the contents differ.
    return a.size() == b.size() && CRYPTO_memcmp(a.constData(), b.constData(), size_t(a.size())) == 0;
}

db::TransactionOptions lectura() { return db::TransactionOptions{db::Isolation::ReadCommitted, true}; }
db::TransactionOptions escritura() { return db::TransactionOptions{db::Isolation::ReadCommitted, false}; }

} // namespace

QString CifraClave(const QString& clave)
{
    // A fresh random salt for each call, so hashing the same password twice gives two different
    // texts. Hashes can therefore be checked only through ClaveCorrecta, never by comparing them
    // as strings.
    QByteArray sal(kSal, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(sal.data()), kSal) != 1)
        throw EVelmora(QStringLiteral("No se pudo calcular la clave cifrada."));
    return CifraClaveConSal(clave, sal);
}

QString CifraClaveConSal(const QString& clave, const QByteArray& sal)
{
    // The result is the prefix, then "120000", "$", the salt as 24 base64 characters (16 bytes),
    // "$" and the hash as 44 (32 bytes). Base64 has no "$", so ClaveCorrecta can split on it.
    if (sal.size() != kSal) throw EVelmora(QStringLiteral("No se pudo calcular la clave cifrada."));
    return kPrefijo + QString::number(kIteraciones) + QLatin1Char('$') + QString::fromLatin1(sal.toBase64()) + QLatin1Char('$')
        + QString::fromLatin1(deriva(clave, sal, kIteraciones).toBase64());
}

bool ClaveCifrada(const QString& guardada) { return guardada.startsWith(kPrefijo); }

bool ClaveCorrecta(const QString& clave, const QString& guardada)
{
    // A user without a password matches only an empty one. Entra relies on this both for Windows
    // logins and for offering the first password.
    if (guardada.isEmpty()) return clave.isEmpty();
    if (!ClaveCifrada(guardada)) return iguales(clave.toUtf8(), guardada.toUtf8());
    // Past the prefix there must be exactly three parts: count, salt and hash. Anything else, or a
    // count that isn't a positive number, is refused rather than compared as clear text.
    const QStringList partes = guardada.mid(kPrefijo.size()).split(QLatin1Char('$'));
    if (partes.size() != 3) return false;
    bool ok = false;
    const int iteraciones = partes[0].toInt(&ok);
    if (!ok || iteraciones < 1) return false;
    const QByteArray sal = QByteArray::fromBase64(partes[1].toLatin1());
    const QByteArray hash = QByteArray::fromBase64(partes[2].toLatin1());
    // Derives with the stored count and salt, not the current constants. A stored hash that
    // doesn't decode to 32 bytes fails on size.
    return iguales(deriva(clave, sal, iteraciones), hash);
}

// ---- form policy ----

namespace {

// Keeps the restricted components of a form as the policy left them, and remembers what they
// were before so that a new application can put them back.
class TGuardaPermisos : public QObject {
public:
    struct Objetivo {
        // A QPointer, because the component may be deleted while the guard still lists it.
        QPointer<QObject> objeto;
        TAccionPermiso accion;
        bool anterior;
    };

    // The form is the parent, so it owns the guard and deletes it. The name is how
    // AplicaPoliticaFormulario finds the guard again.
    explicit TGuardaPermisos(QObject* formulario) : QObject(formulario) { setObjectName(nombre()); }
    static QString nombre() { return QStringLiteral("__TGuardaPermisos"); }

    void restringe(QObject* o, TAccionPermiso accion)
    {
        // Two rules may name the same component. A second entry would record the already
        // restricted state as the earlier one, and restaura, going in order, would put back true
        // and then false. Hiding and disabling are kept as separate entries.
        for (const Objetivo& x : objetivos_)
            if (x.objeto == o && x.accion == accion) return;
        const char* prop = propiedad(accion);
        // The property also reflects the parents: under a parent that is hidden (or disabled)
        // the component's own state cannot be told, and it is taken as shown (or enabled).
        QObject* padre = o->parent();
        const bool propio = !padre || padre->property(prop).toBool() || !padre->property(prop).isValid();
        // The earlier value has to be read before the next line overwrites it.
        objetivos_.push_back({o, accion, propio ? o->property(prop).toBool() : true});
        o->setProperty(prop, false);
        o->installEventFilter(this);
    }

    void restaura()
    {
        for (const Objetivo& x : objetivos_) {
            if (!x.objeto) continue;
            // The filter goes first: setting "enabled" back to true sends an EnabledChange, which
            // would otherwise reach reaplica and disable the component again.
            x.objeto->removeEventFilter(this);
            x.objeto->setProperty(propiedad(x.accion), x.anterior);
        }
        objetivos_.clear();
    }

    void reaplica()
    {
        // Setting a property to false can itself send an EnabledChange that comes back through
        // eventFilter; the flag keeps that nested call from starting another pass over the list.
        if (aplicando_) return;
        aplicando_ = true;
        for (const Objetivo& x : objetivos_)
            if (x.objeto && x.objeto->property(propiedad(x.accion)).toBool()) x.objeto->setProperty(propiedad(x.accion), false);
        aplicando_ = false;
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // When other code shows or enables a restricted component, the restriction is put back at
        // once. The event is then passed on as usual, so the component still receives it.
        if (e->type() == QEvent::Show || e->type() == QEvent::EnabledChange)
            for (const Objetivo& x : objetivos_)
                if (x.objeto == o) {
                    reaplica();
                    break;
                }
        return QObject::eventFilter(o, e);
    }

private:
    static const char* propiedad(TAccionPermiso a) { return a == TAccionPermiso::Ocultar ? "visible" : "enabled"; }
    QList<Objetivo> objetivos_;
    bool aplicando_ = false;
};

} // namespace

// A rule applies when its form is empty (any form) or equals the object name or the class name,
// ignoring case. Its components are restricted only if the user lacks the permission. Calling this
// again after the permissions change is expected.
void AplicaPoliticaFormulario(QObject* formulario, const QList<TReglaPermiso>& reglas,
                              const std::function<bool(const QString&)>& tiene)
{
    if (!formulario) return;
    const QString nombreGuarda = TGuardaPermisos::nombre();
    auto* guarda = formulario->findChild<TGuardaPermisos*>(nombreGuarda, Qt::FindDirectChildrenOnly);
    if (guarda) {
        // Puts everything back before the rules are evaluated anew; otherwise a component whose
        // permission has since been granted would stay restricted.
        guarda->restaura();
    } else {
        guarda = new TGuardaPermisos(formulario);
    }
    const QString nombre = formulario->objectName();
    const QString clase = QString::fromLatin1(formulario->metaObject()->className());
    for (const TReglaPermiso& r : reglas) {
        if (!r.Formulario.isEmpty() && r.Formulario.compare(nombre, Qt::CaseInsensitive) != 0
            && r.Formulario.compare(clase, Qt::CaseInsensitive) != 0)
            continue;
        if (tiene(r.Permiso)) continue;
        for (const QString& c : r.Componentes) {
            const QString n = c.trimmed();
            // Blank entries must not reach findChildren, which takes a null name as "every child".
            if (n.isEmpty()) continue;
            // Searches the whole tree under the form and matches names with their exact case,
            // unlike the form name above. Several components may share a name, and all of them are
            // restricted.
            for (QObject* o : formulario->findChildren<QObject*>(n))
                if (o != guarda) guarda->restringe(o, r.Accion);
        }
    }
}

// ---- the security module ----

namespace {

// The session's permission and login seam, answered by the security module.
class TSeguridadUsuarios : public TSeguridadSesion {
public:
    explicit TSeguridadUsuarios(TdmSeguridad& dm) : dm_(dm) {}
    // The session passed in is not consulted: the answer comes from the user and company the
    // module itself holds.
    bool Puede(const TContextoSesion&, const QString& permiso) const override { return dm_.HasPermission(permiso); }
    bool Autentica(TContextoSesion&) override { return dm_.AutenticarUsuario(nullptr); }
    void UsuarioRestablecido(TContextoSesion& s) override { dm_.RestableceUsuario(s.Usuario, s.UsuarioNombre); }

private:
    TdmSeguridad& dm_;
};

// Applied both when permissions are stored and when they are looked up, so " ventas " and "VENTAS"
// are the same permission. Skipping it on either side would make lookups fail.
QString clavePermiso(const QString& p) { return p.trimmed().toUpper(); }

TdmSeguridad* instanciaSeguridad = nullptr;
TdmSeguridadUserConfig* instanciaPerfil = nullptr;

} // namespace

TdmSeguridad::TdmSeguridad(TContextoSesion& sesion, QObject* parent)
    : QObject(parent), sesion_(sesion), modo_(sesion.ModoSeguridad), modoViajes_(sesion.ModoViajes),
      empresa_(sesion.EmpresaCodigo())
{
    // The latest module built is the one DMSeguridad returns.
    instanciaSeguridad = this;
}

TdmSeguridad::~TdmSeguridad()
{
    // Cleared only if it still points here, so destroying an older module doesn't drop a newer
    // one.
    if (instanciaSeguridad == this) instanciaSeguridad = nullptr;
    // The object installed in the session holds a reference to this module, so it has to be
    // removed before the module goes.
    if (instalada_) sesion_.EstableceSeguridad(nullptr);
}

TdmSeguridad* DMSeguridad() { return instanciaSeguridad; }
TdmSeguridadUserConfig* DMSeguridadUserConfig() { return instanciaPerfil; }

bool TdmSeguridad::Abre()
{
    try {
        db::Transaction t(sesion_.Conexion(), lectura());
        // Each query only proves that the table exists and can be read. No row is fetched, so an
        // empty table passes.
        for (const char* tabla : {"SEGURIDADUSERS", "SEGURIDADUSERACCESS", "SEGURIDADGROUPS", "SEGURIDADGROUPACCESS",
                                  "SEGURIDADGROUPMEMBERS"}) {
            db::Query q(t, QStringLiteral("SELECT FIRST 1 1 FROM %1").arg(QString::fromLatin1(tabla)));
            q.execute();
        }
        db::Query q(t, QStringLiteral("SELECT PERMISSION, ITEMS, ACTIONTYPE, FORMNAME FROM SEGURIDADPERMISSIONS"));
        q.execute();
        catalogo_.clear();
        formularios_.clear();
        while (q.next()) {
            TReglaPermiso r;
            r.Permiso = q.field(QStringLiteral("PERMISSION")).asString();
            // Names may be separated by line breaks, commas or semicolons, and runs of them count
            // as one: "btnA;btnB\r\nbtnC" gives three components.
            r.Componentes = q.field(QStringLiteral("ITEMS")).asString().split(QRegularExpression(QStringLiteral("[\r\n,;]+")), Qt::SkipEmptyParts);
            // Action 1 hides the component; any other value disables it.
            r.Accion = q.field(QStringLiteral("ACTIONTYPE")).asInt() == 1 ? TAccionPermiso::Ocultar : TAccionPermiso::Deshabilitar;
            r.Formulario = q.field(QStringLiteral("FORMNAME")).asString();
            if (!r.Formulario.isEmpty()) formularios_.insert(r.Formulario.toUpper());
            catalogo_.push_back(r);
        }
    } catch (const std::exception& e) {
        RegistraMensaje(NivelRegistro::Error, TextoExcepcion(e));
        MensajeError(kErrorTablas, true);
        return false;
    }
    // Opening the tables leaves nobody logged in, so this has to come before the login, not after
    // it.
    usuario_ = -1;
    return true;
}

void TdmSeguridad::Instala()
{
    sesion_.EstableceSeguridad(std::make_unique<TSeguridadUsuarios>(*this));
    instalada_ = true;
    // The unique connection keeps a second call to Instala from running CambiaEmpresa twice for
    // each change.
    connect(&sesion_, &TContextoSesion::EmpresaCambiada, this, &TdmSeguridad::CambiaEmpresa, Qt::UniqueConnection);
}

bool TdmSeguridad::AutenticarUsuario(QObject* padre)
{
    // An open program accepts without identifying anyone. The internal mode leaves it to the login
    // window and refuses if none was supplied. The Windows mode enters with the system user's name
    // and an empty password, which only a row without a password accepts.
    switch (modo_) {
    case TModoSeguridad::msAbierto:
        return true;
    case TModoSeguridad::msInterno:
        return dialogo_ ? dialogo_(*this, padre) : false;
    case TModoSeguridad::msWindows:
        return Entra(UsuarioWindows(), QString()) == TResultadoLogin::Aceptado;
    }
    return false;
}

TResultadoLogin TdmSeguridad::Entra(const QString& nombre, const QString& clave)
{
    db::Transaction t(sesion_.Conexion(), escritura());
    db::Query q(t, QStringLiteral("SELECT USERID, LOGINNAME, PASS, ENABLED FROM SEGURIDADUSERS WHERE LOGINNAME = :N"));
    q.bind(QStringLiteral("N"), nombre);
    q.execute();
    if (!q.next()) {
        // The same work as for a known user, so the answer does not tell which names exist.
        static const QString ficticia = CifraClave(QStringLiteral("-"));
        ClaveCorrecta(clave, ficticia);
        return TResultadoLogin::Incorrecto;
    }
    const int id = q.field(QStringLiteral("USERID")).asInt();
    // The name as stored is kept, not the one typed, because permissions are later looked up by
    // it.
    const QString login = q.field(QStringLiteral("LOGINNAME")).asString();
    const QString guardada = q.field(QStringLiteral("PASS")).asString();
    const bool habilitado = q.field(QStringLiteral("ENABLED")).asInt() == 1;
    q.close();
    // The password is checked before the enabled flag, so only someone who knows it learns that
    // the account is disabled.
    if (!ClaveCorrecta(clave, guardada)) return TResultadoLogin::Incorrecto;
    if (!habilitado) return TResultadoLogin::Deshabilitado;
    if (guardada.isEmpty() && modo_ == TModoSeguridad::msInterno)
        // Only the first administrator of a database nobody has entered yet chooses a password here.
        return hayClaves(t) ? TResultadoLogin::Incorrecto : TResultadoLogin::ClaveNueva;

    db::Query u(t, QStringLiteral("UPDATE SEGURIDADUSERS SET ACCESSCOUNT = COALESCE(ACCESSCOUNT, 0) + 1, "
                                  "LASTACCESS = :DIA, LASTACCTIME = :HORA WHERE USERID = :ID"));
    const QDateTime ahora = reloj::ahora();
    u.bind(QStringLiteral("ID"), id).bind(QStringLiteral("DIA"), ahora.date()).bind(QStringLiteral("HORA"), db::Value(ahora.time()));
    u.execute();
    // The typed password has just been found equal to the stored text, so hashing it keeps the
    // same password.
    if (!guardada.isEmpty() && !ClaveCifrada(guardada)) {
        // A clear password of older data is stored hashed from its first login on.
        db::Query p(t, QStringLiteral("UPDATE SEGURIDADUSERS SET PASS = :P WHERE USERID = :ID"));
        p.bind(QStringLiteral("P"), CifraClave(clave));
        p.bind(QStringLiteral("ID"), id);
        p.execute();
    }
    t.commit();

    // Module and session take the new user only after the commit; an error before this point
    // leaves the earlier user in place. The permissions come last because they are read for this
    // user.
    usuario_ = id;
    loginName_ = login;
    sesion_.Usuario = id;
    sesion_.UsuarioNombre = login;
    RefrescaPermisos();
    return TResultadoLogin::Aceptado;
}

bool TdmSeguridad::HasPermission(const QString& permiso) const
{
    // Without active security everything is allowed; with it, nothing is until someone has logged
    // in.
    if (!Activa()) return true;
    if (usuario_ < 0) return false;
    return permisos_.contains(clavePermiso(permiso));
}

void TdmSeguridad::CambiaEmpresa(int empresa)
{
    // The company is set first because both calls below read it. Reloguea then looks the user up
    // again in internal mode, which also reloads the permissions.
    empresa_ = empresa;
    RefrescaPermisos();
    Reloguea();
}

// Gives a company without rows in this table a copy of those of company 1. For company 3 with no
// rows the copy is made once; next time the count is above zero and nothing happens. A single
// existing row is enough to prevent it. The table name goes straight into the SQL, so callers pass
// only the two fixed names, and any name but the first selects the group insert.
void TdmSeguridad::hereda(const QString& tabla)
{
    db::Transaction t(sesion_.Conexion(), escritura());
    db::Query n(t, QStringLiteral("SELECT COUNT(*) FROM %1 WHERE EMPRESA = :E").arg(tabla));
    n.bind(QStringLiteral("E"), empresa_);
    n.execute();
    n.next();
    const int filas = n.field(0).asInt();
    n.close();
    // Company 1 is the source, so it can't inherit from itself.
    if (filas > 0 || empresa_ == 1) return;
    const QString sql = tabla == QLatin1String("SEGURIDADUSERACCESS")
        ? QStringLiteral("INSERT INTO SEGURIDADUSERACCESS (ID, EMPRESA, USERNAME, PERMISSION) "
                         "SELECT GEN_ID(GEN_SEGURIDADUSERACCESS_ID, 1), :E, USERNAME, PERMISSION "
                         "FROM SEGURIDADUSERACCESS WHERE EMPRESA = 1")
        : QStringLiteral("INSERT INTO SEGURIDADGROUPMEMBERS (USERNAME, EMPRESA, GROUPNAME) "
                         "SELECT USERNAME, :E, GROUPNAME FROM SEGURIDADGROUPMEMBERS WHERE EMPRESA = 1");
    db::Query i(t, sql);
    i.bind(QStringLiteral("E"), empresa_);
    i.execute();
    t.commit();
}

void TdmSeguridad::HeredarUserAccess() { hereda(QStringLiteral("SEGURIDADUSERACCESS")); }

void TdmSeguridad::HeredarGroupMembers() { hereda(QStringLiteral("SEGURIDADGROUPMEMBERS")); }

void TdmSeguridad::RefrescaPermisos()
{
    // Without security nothing is read or copied.
    if (!Activa()) return;
    // Copying comes before loading, since cargaPermisos reads the rows just copied. Without a
    // company there is nothing to copy to.
    if (empresa_ > 0) {
        HeredarUserAccess();
        HeredarGroupMembers();
    }
    cargaPermisos();
}

void TdmSeguridad::cargaPermisos()
{
    permisos_.clear();
    delegacion_ = 0;
    // With no user the set stays empty and the signal is still sent, so receivers learn that the
    // permissions are gone.
    if (usuario_ < 0) {
        sesion_.Delegacion = 0;
        emit PermisosCambiados();
        return;
    }
    db::Transaction t(sesion_.Conexion(), lectura());
    // Joins the user's own permissions with those of their groups; UNION drops repeats. Membership
    // depends on the company, but what a group may do is the same in all of them.
    db::Query q(t, QStringLiteral(
        "SELECT PERMISSION FROM SEGURIDADUSERACCESS WHERE EMPRESA = :E AND USERNAME = :U "
        "UNION SELECT GA.PERMISSION FROM SEGURIDADGROUPACCESS GA "
        "JOIN SEGURIDADGROUPMEMBERS M ON M.GROUPNAME = GA.GROUPNAME "
        "WHERE M.EMPRESA = :E AND M.USERNAME = :U"));
    q.bind(QStringLiteral("E"), empresa_);
    q.bind(QStringLiteral("U"), loginName_);
    q.execute();
    while (q.next()) permisos_.insert(clavePermiso(q.field(QStringLiteral("PERMISSION")).asString()));
    q.close();
    db::Query d(t, QStringLiteral("SELECT DELEGACION FROM SEGURIDADUSERCONFIG WHERE USERID = :ID AND EMPRESA = :E"));
    d.bind(QStringLiteral("ID"), usuario_);
    d.bind(QStringLiteral("E"), empresa_);
    d.execute();
    // Without a profile row for this company the branch office stays 0, as set at the start.
    if (d.next()) delegacion_ = d.field(QStringLiteral("DELEGACION")).asInt();
    sesion_.Delegacion = delegacion_;
    emit PermisosCambiados();
}

void TdmSeguridad::EstableceUsuDelegacion(int delegacion)
{
    // Changes only the module and the session, not the database; the next cargaPermisos replaces
    // it with the stored value.
    delegacion_ = delegacion;
    sesion_.Delegacion = delegacion;
}

void TdmSeguridad::Reloguea()
{
    if (modo_ != TModoSeguridad::msInterno || usuario_ < 0) return;
    RestableceUsuario(usuario_, loginName_);
}

void TdmSeguridad::RestableceUsuario(int usuario, const QString& loginName)
{
    // The user is searched by login name; the number passed in matters only for its sign, and the
    // number read from the table replaces it. A negative one means nobody is logged in.
    if (!Activa()) return;
    if (usuario < 0) {
        usuario_ = -1;
        loginName_.clear();
        cargaPermisos();
        return;
    }
    db::Transaction t(sesion_.Conexion(), lectura());
    db::Query q(t, QStringLiteral("SELECT USERID, LOGINNAME FROM SEGURIDADUSERS WHERE LOGINNAME = :N"));
    q.bind(QStringLiteral("N"), loginName);
    q.execute();
    if (!q.next()) throw EVelmora(QStringLiteral("Se ha perdido el usuario actual (%1).").arg(loginName));
    usuario_ = q.field(QStringLiteral("USERID")).asInt();
    // Reloguea passes loginName_ itself as the argument, so the parameter must not be read after
    // this assignment.
    loginName_ = q.field(QStringLiteral("LOGINNAME")).asString();
    q.close();
    t.commit();
    sesion_.Usuario = usuario_;
    sesion_.UsuarioNombre = loginName_;
    cargaPermisos();
}

// Returns the text to show the user, or an empty string on success. The current password is
// checked before the new one is judged.
QString TdmSeguridad::CambiaClave(const QString& actual, const QString& nueva, const QString& confirmacion)
{
    if (usuario_ < 0) return QStringLiteral("No hay usuario activo.");
    db::Transaction t(sesion_.Conexion(), escritura());
    db::Query q(t, QStringLiteral("SELECT PASS FROM SEGURIDADUSERS WHERE USERID = :ID"));
    q.bind(QStringLiteral("ID"), usuario_);
    q.execute();
    if (!q.next() || !ClaveCorrecta(actual, q.field(QStringLiteral("PASS")).asString()))
        return QStringLiteral("La contraseña actual no es correcta.");
    q.close();
    if (const QString regla = ReglaClave(nueva); !regla.isEmpty()) return regla;
    if (nueva != confirmacion) return QStringLiteral("La nueva contraseña y su confirmación no coinciden.");
    db::Query u(t, QStringLiteral("UPDATE SEGURIDADUSERS SET PASS = :P WHERE USERID = :ID"));
    u.bind(QStringLiteral("P"), CifraClave(nueva));
    u.bind(QStringLiteral("ID"), usuario_);
    u.execute();
    t.commit();
    return QString();
}

QString TdmSeguridad::ReglaClave(const QString& nueva)
{
    if (nueva.isEmpty()) return kClaveVacia;
    // Five characters are refused and six accepted. Spaces count, as nothing is trimmed.
    if (nueva.size() < 6) return kClaveCorta;
    return QString();
}

bool TdmSeguridad::hayClaves(db::Transaction& t)
{
    // NULL and an empty text both count as having no password. The caller's transaction is used,
    // so Entra asks within the one it already has open.
    db::Query q(t, QStringLiteral("SELECT FIRST 1 1 FROM SEGURIDADUSERS WHERE PASS IS NOT NULL AND PASS <> ''"));
    q.execute();
    return q.next();
}

QString TdmSeguridad::EstableceClaveInicial(const QString& nombre, const QString& nueva, const QString& confirmacion)
{
    if (const QString regla = ReglaClave(nueva); !regla.isEmpty()) return regla;
    if (nueva != confirmacion) return kClavesDistintas;
    {
        // From the login window only while nobody has a password: nobody's password is replaced,
        // nor a cleared account claimed.
        db::Transaction t(sesion_.Conexion(), escritura());
        // Answers with the same text as a failed login, without saying that passwords already
        // exist.
        if (hayClaves(t)) return kLoginIncorrecto;
    }
    return EstableceClaveInicialUsuario(sesion_.Conexion(), nombre, nueva, confirmacion);
}

QString EstableceClaveInicialUsuario(db::Connection& conexion, const QString& nombre, const QString& nueva,
                                     const QString& confirmacion)
{
    // The checks are repeated because this function can also be called directly, with just a
    // connection. It doesn't ask whether other users have passwords; that condition belongs to
    // EstableceClaveInicial.
    if (const QString regla = TdmSeguridad::ReglaClave(nueva); !regla.isEmpty()) return regla;
    if (nueva != confirmacion) return TdmSeguridad::kClavesDistintas;
    db::Transaction t(conexion, escritura());
    // Only a user still without a password: nobody's password is replaced.
    db::Query u(t, QStringLiteral("UPDATE SEGURIDADUSERS SET PASS = :P WHERE LOGINNAME = :N AND ENABLED = 1 "
                                  "AND (PASS IS NULL OR PASS = '')"));
    u.bind(QStringLiteral("P"), CifraClave(nueva));
    u.bind(QStringLiteral("N"), nombre);
    u.execute();
    // Zero rows means the user doesn't exist, is disabled or already has a password. The three
    // cases get one answer, and nothing is committed.
    if (u.rowsAffected() != 1) return TdmSeguridad::kLoginIncorrecto;
    t.commit();
    RegistraMensaje(NivelRegistro::Info, QStringLiteral("Primera contraseña del usuario %1.").arg(nombre));
    return QString();
}

void TdmSeguridad::EstableceClave(int usuario, const QString& clave)
{
    // An empty password skips the rule on purpose: it clears the stored one, leaving the user
    // without a password. Unlike CambiaClave, the current one isn't asked for.
    if (!clave.isEmpty())
        if (const QString regla = ReglaClave(clave); !regla.isEmpty()) throw EVelmora(regla);
    db::Transaction t(sesion_.Conexion(), escritura());
    db::Query u(t, QStringLiteral("UPDATE SEGURIDADUSERS SET PASS = :P WHERE USERID = :ID"));
    u.bind(QStringLiteral("P"), clave.isEmpty() ? QString() : CifraClave(clave));
    u.bind(QStringLiteral("ID"), usuario);
    u.execute();
    t.commit();
}

QList<TReglaPermiso> TdmSeguridad::ReglasFormulario(const QString& formulario) const
{
    QList<TReglaPermiso> out;
    // Returns only rules that name this form. Those with an empty form name, which
    // AplicaPoliticaFormulario applies everywhere, don't match a named form.
    for (const TReglaPermiso& r : catalogo_)
        if (r.Formulario.compare(formulario, Qt::CaseInsensitive) == 0) out.push_back(r);
    return out;
}

void TdmSeguridad::AplicaPermisos(QObject* formulario) const
{
    if (!formulario || !Activa()) return;
    AplicaPoliticaFormulario(formulario, catalogo_, [this](const QString& p) { return HasPermission(p); });
}

bool AutenticaArranque(TdmSeguridad& seguridad, QObject* padre)
{
    bool ok = false;
    // An EVelmora is shown and counts as a refused login; other exceptions pass to the caller.
    try {
        ok = seguridad.AutenticarUsuario(padre);
    } catch (const EVelmora& e) {
        MensajeError(e.message(), true);
        return false;
    }
    // The Windows mode has no login window of its own, so the refusal has to be told here; in the
    // other modes a false result is returned without a message.
    if (!ok && seguridad.ModoSeguridad() == TModoSeguridad::msWindows) {
        RegistraMensaje(NivelRegistro::Aviso, TdmSeguridad::kSinAcceso);
        MensajeAviso(TdmSeguridad::kSinAcceso, true);
    }
    return ok;
}

// ---- the user's profile ----

namespace {

// The columns copied from the user's row of company 1 to a new company.
const char* const kCopiaEmpresa1 =
    "EMAIL, TELEFONO, VERAGENDA, AGENDAFILTRO, AGENDADIASDESDE, AGENDADIASHASTA, ZOOMFACTOR, ULTIMAEMPRESA, "
    "EMAILUSEEMPRESACONFIG, EMAILTIPOENVIO, EMAILHTML, EMAILSMTPSERVIDOR, EMAILSMTPPUERTO, EMAILSMTPSEGURIDAD, "
    "EMAILSMTPUSUARIO, EMAILSMTPCLAVE, EMAILIMAPSERVIDOR, EMAILIMAPPUERTO, EMAILIMAPSEGURIDAD, EMAILIMAPUSUARIO, "
    "EMAILIMAPCLAVE, EMAILIMAPCARPETAENVIADOS, EMAILNOMBRE, EMAILFIRMA, TRANSESTFECHAVENCIDACOLOR, "
    "TRANSESTFECHAVENCIDAFONDO, TRANSESTFECHAVENCIDAESTILOFUENT";

} // namespace

TdmSeguridadUserConfig::TdmSeguridadUserConfig(TContextoSesion& sesion, QObject* parent) : QObject(parent), sesion_(sesion)
{
    instanciaPerfil = this;
}

TdmSeguridadUserConfig::~TdmSeguridadUserConfig()
{
    if (instanciaPerfil == this) instanciaPerfil = nullptr;
}

// Makes sure the user has a profile row for the current company and loads it. Without a user it
// empties what was loaded and returns false.
bool TdmSeguridadUserConfig::AseguraPerfil()
{
    const int usuario = sesion_.Usuario;
    const int empresa = sesion_.EmpresaCodigo();
    if (usuario < 0) {
        fila_.clear();
        cambios_.clear();
        return false;
    }
    {
        db::Transaction t(sesion_.Conexion(), escritura());
        const auto filas = [&](int e) {
            db::Query n(t, QStringLiteral("SELECT COUNT(*) FROM SEGURIDADUSERCONFIG WHERE USERID = :U AND EMPRESA = :E"));
            n.bind(QStringLiteral("U"), usuario);
            n.bind(QStringLiteral("E"), e);
            n.execute();
            n.next();
            return n.field(0).asInt();
        };
        if (filas(empresa) == 0) {
            // The same list names the columns to fill and to read, because arg replaces both %1
            // marks, so the two can't get out of step. The branch office is not in it and isn't
            // carried over to the new company.
            const QString columnas = QString::fromLatin1(kCopiaEmpresa1);
            // With no row in company 1 to copy from, a minimal one is made that uses the company's
            // mail settings. Company 1 itself takes this way when its row is missing.
            db::Query i(t, filas(1) == 1
                    ? QStringLiteral("INSERT INTO SEGURIDADUSERCONFIG (USERID, EMPRESA, %1) SELECT USERID, :E, %1 "
                                     "FROM SEGURIDADUSERCONFIG WHERE USERID = :U AND EMPRESA = 1").arg(columnas)
                    : QStringLiteral("INSERT INTO SEGURIDADUSERCONFIG (USERID, EMPRESA, EMAILUSEEMPRESACONFIG) VALUES (:U, :E, 1)"));
            i.bind(QStringLiteral("U"), usuario);
            i.bind(QStringLiteral("E"), empresa);
            i.execute();
            t.commit();
        }
    }
    return Abre();
}

bool TdmSeguridadUserConfig::Abre()
{
    // Loading discards edits not yet saved; Cancela depends on that.
    fila_.clear();
    cambios_.clear();
    db::Transaction t(sesion_.Conexion(), lectura());
    db::Query q(t, QStringLiteral("SELECT C.*, U.FULLNAME FROM SEGURIDADUSERCONFIG C "
                                  "JOIN SEGURIDADUSERS U ON U.USERID = C.USERID WHERE C.USERID = :U AND C.EMPRESA = :E"));
    q.bind(QStringLiteral("U"), sesion_.Usuario);
    q.bind(QStringLiteral("E"), sesion_.EmpresaCodigo());
    q.execute();
    if (!q.next()) return false;
    // Keys are stored in upper case, as EstableceValor looks them up. FULLNAME comes from the
    // users table, which is why it can't be edited through the profile.
    for (int i = 0; i < q.fieldCount(); ++i) fila_.insert(q.field(i).name().toUpper(), q.field(i).asVariant());
    return true;
}

void TdmSeguridadUserConfig::EstableceValor(const QString& campo, const QVariant& valor)
{
    const QString c = campo.toUpper();
    // Only columns actually loaded are accepted, because Guarda writes these names into its SQL.
    // Before a row is loaded every field is refused. The two key columns must stay fixed, as they
    // locate the row to update.
    if (!fila_.contains(c) || c == QLatin1String("USERID") || c == QLatin1String("EMPRESA") || c == QLatin1String("FULLNAME"))
        throw EVelmora(QStringLiteral("El perfil no tiene el campo %1.").arg(campo));
    // Setting the value already held is not a change: nothing is queued and no signal is sent.
    if (fila_.value(c) == valor) return;
    fila_[c] = valor;
    cambios_[c] = valor;
    if (c == QLatin1String("EMAILTIPOENVIO") || c == QLatin1String("EMAILUSEEMPRESACONFIG")) emit CambioCorreo();
}

void TdmSeguridadUserConfig::Guarda()
{
    if (cambios_.isEmpty()) return;
    QStringList asignaciones;
    // Each changed column gets a parameter of its own name, such as "ZOOMFACTOR = :ZOOMFACTOR".
    // The row's keys use names ending in "_" to stay apart from these.
    for (auto it = cambios_.cbegin(); it != cambios_.cend(); ++it) asignaciones << it.key() + QStringLiteral(" = :") + it.key();
    db::Transaction t(sesion_.Conexion(), escritura());
    db::Query u(t, QStringLiteral("UPDATE SEGURIDADUSERCONFIG SET %1 WHERE USERID = :USERID_ AND EMPRESA = :EMPRESA_")
                       .arg(asignaciones.join(QStringLiteral(", "))));
    for (auto it = cambios_.cbegin(); it != cambios_.cend(); ++it) u.bindVariant(it.key(), it.value());
    // The keys come from the loaded row, not from the session, so edits go to the row they were
    // made on even if the company has changed since.
    u.bind(QStringLiteral("USERID_"), fila_.value(QStringLiteral("USERID")).toInt());
    u.bind(QStringLiteral("EMPRESA_"), fila_.value(QStringLiteral("EMPRESA")).toInt());
    u.execute();
    t.commit();
    // Cleared only after the commit; if the update throws, the edits remain pending.
    cambios_.clear();
}

void TdmSeguridadUserConfig::Cancela()
{
    if (!cambios_.isEmpty()) Abre();
}

void TdmSeguridadUserConfig::EstableceUltimaEmpresa(int empresa)
{
    if (sesion_.Usuario < 0) return;
    db::Transaction t(sesion_.Conexion(), escritura());
    // No company in the condition: all of the user's profile rows get the value, so it reads the
    // same whichever company is opened next.
    db::Query u(t, QStringLiteral("UPDATE SEGURIDADUSERCONFIG SET ULTIMAEMPRESA = :E WHERE USERID = :U"));
    u.bind(QStringLiteral("E"), empresa);
    u.bind(QStringLiteral("U"), sesion_.Usuario);
    u.execute();
    t.commit();
    // Already saved, so the loaded copy is updated without queuing a change for Guarda.
    if (fila_.contains(QStringLiteral("ULTIMAEMPRESA"))) fila_[QStringLiteral("ULTIMAEMPRESA")] = empresa;
}
