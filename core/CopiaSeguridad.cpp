#include "core/CopiaSeguridad.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QMap>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <unistd.h>
#include <zip.h>

#include "core/Configuracion.h"
#include "core/IDialogs.h"
#include "core/Registro.h"
#include "db/Error.h"
#include "db/Services.h"
#include "db/Connection.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "platform/Registry.h"
#include "platform/SpecialFolders.h"
#include "base/Reloj.h"

using namespace Qt::StringLiterals;

namespace {

const QString kCabecera = u"cabeza.vMb"_s;
const QString kMarca = u"disco.vMb"_s;
const QString kFbk = u"Backup.fbk"_s;
const QString kSegundaLinea = u"Para poder restaurar la copia debe tener todos los discos del mismo juego."_s;
const QDate kOrigen(1899, 12, 30);

QString ConBarra(const QString& carpeta)
{
    if (carpeta.isEmpty() || carpeta.endsWith(u'/') || carpeta.endsWith(u'\\')) return carpeta;
    return carpeta + u'/';
}

QString Ahora()
{
    return reloj::ahora().toString(u"dd/MM/yyyy HH:mm:ss"_s);
}

void PonDouble(char* p, double v)
{
    quint64 bits;
    std::memcpy(&bits, &v, 8);
    qToLittleEndian(bits, p);
}

double LeeDouble(const char* p)
{
    const quint64 bits = qFromLittleEndian<quint64>(p);
    double v;
    std::memcpy(&v, &bits, 8);
    return v;
}

QByteArray LeeFichero(const QString& ruta, qint64 maximo)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) return {};
    return f.read(maximo);
}

// A file of a copy is its owner's alone: the archive is enciphered, but what it is, and the log,
// are nobody else's business.
constexpr QFileDevice::Permissions kSoloDueno = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

bool EscribeEntero(const QString& ruta, const QByteArray& datos)
{
    QSaveFile f(ruta);
    if (!f.open(QIODevice::WriteOnly) || !f.setPermissions(kSoloDueno)) return false;
    if (f.write(datos) != datos.size()) return false;
    return f.commit();
}

// Space as KB, whole or rounded up.
qint64 KB(qint64 bytes) { return (bytes + 1023) / 1024; }

} // namespace

// Days since 30/12/1899 with the time as the fraction of the day: a calendar count, the same in
// every time zone and across the nights the clocks change.
double FechaCopiaDesde(const QDateTime& momento)
{
    const qint64 dias = kOrigen.daysTo(momento.date());
    return static_cast<double>(dias) + static_cast<double>(momento.time().msecsSinceStartOfDay()) / 86400000.0;
}

QDateTime FechaCopiaHacia(double dias)
{
    const qint64 ms = std::llround(dias * 86400000.0);
    const qint64 dia = ms >= 0 ? ms / 86400000 : -((-ms + 86399999) / 86400000);
    return QDateTime(kOrigen.addDays(dia), QTime::fromMSecsSinceStartOfDay(static_cast<int>(ms - dia * 86400000)));
}

QByteArray TCabeceraCopia::Codifica() const
{
    QByteArray b(24, '\0');
    char* p = b.data();
    qToLittleEndian(Ficheros, p);
    qToLittleEndian(Volumenes, p + 2);
    qToLittleEndian(Bloques, p + 4);
    qToLittleEndian(static_cast<quint32>(Tamano & 0xFFFFFFFFu), p + 8);
    qToLittleEndian(static_cast<quint32>(Tamano >> 32), p + 12);
    PonDouble(p + 16, Fecha);
    return b;
}

std::optional<TCabeceraCopia> TCabeceraCopia::Decodifica(const QByteArray& b)
{
    if (b.size() != 24) return std::nullopt;
    const char* p = b.constData();
    TCabeceraCopia c;
    c.Ficheros = qFromLittleEndian<quint16>(p);
    c.Volumenes = qFromLittleEndian<quint16>(p + 2);
    c.Bloques = qFromLittleEndian<qint32>(p + 4);
    c.Tamano = qFromLittleEndian<quint32>(p + 8) | (quint64(qFromLittleEndian<quint32>(p + 12)) << 32);
    c.Fecha = LeeDouble(p + 16);
    if (c.Volumenes == 0 || !std::isfinite(c.Fecha)) return std::nullopt;
    return c;
}

QByteArray TMarcaDisco::Codifica() const
{
    QByteArray b(12, '\0');
    qToLittleEndian(Numero, b.data());
    PonDouble(b.data() + 4, FechaHora);
    return b;
}

std::optional<TMarcaDisco> TMarcaDisco::Decodifica(const QByteArray& b)
{
    if (b.size() != 12) return std::nullopt;
    TMarcaDisco m;
    m.Numero = qFromLittleEndian<qint32>(b.constData());
    m.FechaHora = LeeDouble(b.constData() + 4);
    if (!std::isfinite(m.FechaHora)) return std::nullopt;
    return m;
}

QString NombreVolumen(int numero)
{
    return u"vMbackup."_s + QStringLiteral("%1").arg(numero, 3, 10, QLatin1Char('0'));
}

bool EsFicheroDeCopia(const QString& nombre)
{
    static const QRegularExpression volumen(u"^vMbackup\\.\\d{3,}$"_s, QRegularExpression::CaseInsensitiveOption);
    return nombre.compare(kMarca, Qt::CaseInsensitive) == 0 || nombre.compare(kCabecera, Qt::CaseInsensitive) == 0
        || volumen.match(nombre).hasMatch();
}

TCopiaSeguridad::TCopiaSeguridad(TParametrosCopia parametros, QObject* parent)
    : QObject(parent), p_(std::move(parametros))
{
    p_.RutaLocal = ConBarra(p_.RutaLocal);
    p_.RutaUNC = ConBarra(p_.RutaUNC);
    if (p_.CarpetaTemporal.isEmpty()) p_.CarpetaTemporal = QDir::tempPath();
    ConfirmaRestauracion = [](const QDate& fecha) {
        return Dialogos().messageBox(u"Está a punto de sobreescribir sus datos actuales.\r\nLa copia de seguridad que se dispone a "
                                     u"restaurar fue realizada el "_s + fecha.toString(u"dd/MM/yyyy"_s)
                                         + u".\r\n¿Está seguro de que desea sustituir sus datos?"_s,
                                     mbYesNo | mbDefButton2 | mbIconWarning)
            == idYes;
    };
}

TCopiaSeguridad::~TCopiaSeguridad()
{
    // Whatever ended the run, the temporary archive does not outlive it (nor, after it, its lock).
    if (!zip_.isEmpty()) QFile::remove(zip_);
}

void TCopiaSeguridad::Cancela()
{
    cancelado_ = true;
}

QString TCopiaSeguridad::FaltaConfiguracion() const
{
    if (p_.Clave.isEmpty()) return u"No se ha configurado la contraseña de las copias de seguridad."_s;
    if (p_.RutaLocal.isEmpty() || p_.RutaUNC.isEmpty())
        return u"No se ha configurado la carpeta de trabajo de las copias de seguridad de la empresa."_s;
    return {};
}

void TCopiaSeguridad::Registra(const QString& linea)
{
    if (p_.Registro) log_.append(linea);
}

void TCopiaSeguridad::Termina(const QString& texto)
{
    final_ = texto;
    emit Final(texto);
}

void TCopiaSeguridad::Responde()
{
    QCoreApplication::processEvents();
}

void TCopiaSeguridad::Progresa(qint64 valor)
{
    emit Progreso(static_cast<int>(std::min<qint64>(valor, maximo_)), maximo_);
}

namespace {

const QString kBloqueo = u".bloqueo"_s;

// The lock beside a temporary archive: it names the process holding it, and is taken by another
// only once that process is gone (never for its age: a copy may take hours).
std::unique_ptr<QLockFile> BloqueoDe(const QString& archivo)
{
    auto l = std::make_unique<QLockFile>(archivo + kBloqueo);
    l->setStaleLockTime(0);
    return l;
}

} // namespace

void TCopiaSeguridad::RetiraTemporalesHuerfanos()
{
    // Only this program's temporary archives, and only those whose lock no running process holds:
    // what a run killed before its end left (the archive, and the file the archive is written to
    // before it takes its name: the name and six more characters). An archive without a lock is
    // not known to be one.
    static const QRegularExpression bloqueo(u"^(vM[Bb]ak_[0-9]+\\.zip)\\.bloqueo$"_s);
    const QDir dir(p_.CarpetaTemporal);
    for (const QString& f : dir.entryList({u"vM?ak_*.zip"_s + kBloqueo}, QDir::Files | QDir::Hidden | QDir::System)) {
        const QRegularExpressionMatch m = bloqueo.match(f);
        if (!m.hasMatch()) continue;
        const QString archivo = m.captured(1);
        const auto l = BloqueoDe(dir.filePath(archivo));
        if (!l->tryLock(0)) continue;  // a copy or a restore under way
        const QRegularExpression suyo(u"^"_s + QRegularExpression::escape(archivo) + u"(\\.[A-Za-z0-9]{6})?$"_s);
        for (const QString& g : dir.entryList({archivo + u"*"_s}, QDir::Files | QDir::Hidden | QDir::System))
            if (suyo.match(g).hasMatch() && QFile::remove(dir.filePath(g)))
                Registra(u"Borrado fichero temporal de una copia interrumpida: "_s + g);
        l->unlock();
    }
}

bool TCopiaSeguridad::ReservaTemporal()
{
    RetiraTemporalesHuerfanos();
    // Created here, never opened over an existing file: another run's archive or a planted link
    // is left alone. The lock first, then the archive: an archive with no lock beside it is
    // never this program's own unfinished one.
    const QDir dir(p_.CarpetaTemporal);
    for (int n = 1; n < 100000; ++n) {
        const QString nombre = n == 1 ? u"vMBak_1.zip"_s : u"vMbak_%1.zip"_s.arg(n);
        QFile f(dir.filePath(nombre));
        if (f.exists()) continue;
        auto l = BloqueoDe(f.fileName());
        if (!l->tryLock(0)) continue;
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            // The archive is rewritten in its place with these permissions.
            f.setPermissions(kSoloDueno);
            zip_ = f.fileName();
            bloqueo_ = std::move(l);
            return true;
        }
    }
    return false;
}

void TCopiaSeguridad::BorraTemporal(bool avisa)
{
    if (zip_.isEmpty()) return;
    if (QFile::exists(zip_)) {
        QFile::remove(zip_);
        if (avisa) Registra(u"Borrado fichero temporal."_s);
    } else if (avisa) {
        Registra(u"ATENCIÓN: No se encontró el fichero temporal a borrar."_s);
    }
    zip_.clear();
    bloqueo_.reset();
}

namespace {

// The engine's backup as a libzip source read straight from the backup service: the database's
// copy exists only enciphered, in the archive.
// Each database's service starts when the archive comes to its entry, so one runs at a time.
struct FuenteServicio {
    db::ConnectionParams bd;
    std::function<void()> espera;
    std::unique_ptr<db::Services::BackupStream> flujo;
    zip_error_t error;
    std::optional<db::Error> fallo;
    qint64 leidos = 0;
};

zip_int64_t LeeServicio(void* estado, void* datos, zip_uint64_t tamano, zip_source_cmd_t orden)
{
    auto* f = static_cast<FuenteServicio*>(estado);
    switch (orden) {
    case ZIP_SOURCE_OPEN:
        try {
            f->flujo = std::make_unique<db::Services::BackupStream>(f->bd, f->espera);
            return 0;
        } catch (const db::Error& e) {
            f->fallo = e;
            zip_error_set(&f->error, ZIP_ER_OPEN, EIO);
            return -1;
        }
    case ZIP_SOURCE_CLOSE:
        f->flujo.reset();
        return 0;
    case ZIP_SOURCE_READ:
        try {
            const qint64 n = f->flujo->read(static_cast<char*>(datos), static_cast<qint64>(std::min<zip_uint64_t>(tamano, 1 << 30)));
            f->leidos += n;
            if (n > 0) TCopiaSeguridad::Punto(u"motor"_s);
            return n;
        } catch (const db::Error& e) {
            f->fallo = e;
            zip_error_set(&f->error, ZIP_ER_READ, EIO);
            return -1;
        }
    case ZIP_SOURCE_STAT: {
        auto* st = static_cast<zip_stat_t*>(datos);
        zip_stat_init(st);
        st->mtime = reloj::ahora().toSecsSinceEpoch();
        st->valid |= ZIP_STAT_MTIME;
        return sizeof(zip_stat_t);
    }
    case ZIP_SOURCE_ERROR:
        return zip_error_to_data(&f->error, datos, tamano);
    case ZIP_SOURCE_FREE:
        return 0;
    case ZIP_SOURCE_SUPPORTS:
        return zip_source_make_command_bitmap(ZIP_SOURCE_OPEN, ZIP_SOURCE_READ, ZIP_SOURCE_CLOSE, ZIP_SOURCE_STAT,
                                              ZIP_SOURCE_ERROR, ZIP_SOURCE_FREE, -1);
    default:
        zip_error_set(&f->error, ZIP_ER_OPNOTSUPP, 0);
        return -1;
    }
}

QString MotivoMotor(const db::Error& e)
{
    return e.detail().isEmpty() ? e.message() : e.message() + u"\r\n"_s + e.detail();
}

// What a restore writes on the database it is about to replace, before closing it to everybody
// (its description, ahead of the one it had): found on a database in maintenance, the engine never
// began to replace it.
const QString kMarcaRestauracion = u"[Velmora: restauración en curso]"_s;

// This workstation's mark of a restore under way on that database, held by the process that runs
// it (its lock), and beside it the work file that restore unpacks in the clear.
QString MarcaEstacion(const db::ConnectionParams& bd)
{
    const QByteArray id = QCryptographicHash::hash((bd.server + u'|' + bd.path).toUtf8(), QCryptographicHash::Sha256).toHex().left(16);
    return platform::SpecialFolders::dataHome() + u"/restauracion-"_s + QString::fromLatin1(id);
}

// The restore's work file in the clear and what the engine's or the unpacking left of it.
void BorraCopiaEnClaro(const QString& fichero)
{
    if (fichero.isEmpty()) return;
    const QFileInfo f(fichero);
    QFile::remove(fichero);
    // QSaveFile's partly written file beside it.
    const QRegularExpression temporal(u"^"_s + QRegularExpression::escape(f.fileName()) + u"\\.[A-Za-z0-9]{6}$"_s);
    for (const QString& n : f.dir().entryList(QDir::Files | QDir::Hidden))
        if (temporal.match(n).hasMatch()) QFile::remove(f.dir().filePath(n));
}

QString DescripcionBD(db::Transaction& t)
{
    db::Query q(t, u"SELECT RDB$DESCRIPTION FROM RDB$DATABASE"_s);
    q.execute();
    return q.next() && !q.field(0).isNull() ? q.field(0).asString() : QString();
}

void EscribeDescripcionBD(db::Connection& c, const QString& texto)
{
    QString literal = texto;
    literal.replace(u'\'', u"''"_s);
    c.executeImmediate(texto.isEmpty() ? u"COMMENT ON DATABASE IS NULL"_s : u"COMMENT ON DATABASE IS '"_s + literal + u"'"_s);
}

} // namespace

TRecuperacionRestauracion RecuperaRestauracionInterrumpida(const db::ConnectionParams& bd)
{
    TRecuperacionRestauracion r;
    const QString marca = MarcaEstacion(bd);
    QLockFile bloqueo(marca + u".bloqueo"_s);
    bloqueo.setStaleLockTime(0);
    // A restore of this workstation cut short: its mark is there and nobody holds it.
    bool cortada = false;
    if (QFile::exists(marca + u".bloqueo"_s)) {
        if (!bloqueo.tryLock(0)) return r;  // a restore under way here
        cortada = true;
    }
    QString trabajo;
    if (cortada) {
        // The work file, then the copy's folder and the work folders, one a line.
        QFile f(marca + u".trabajo"_s);
        QStringList lineas;
        if (f.open(QIODevice::ReadOnly)) lineas = QString::fromUtf8(f.readAll()).split(u'\n');
        trabajo = lineas.value(0).trimmed();
        r.origen = lineas.value(1);
        r.rutaLocal = lineas.value(2);
        r.rutaUNC = lineas.value(3);
    }
    const QString nombre = bd.server.isEmpty() ? bd.path : bd.server + u':' + bd.path;
    int modo = 0;
    QString descripcion;
    try {
        db::Connection c;
        c.open(bd);
        db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, u"SELECT MON$SHUTDOWN_MODE FROM MON$DATABASE"_s);
        q.execute();
        if (q.next()) modo = q.field(0).asInt();
        q.close();
        descripcion = DescripcionBD(t);
        t.commit();
    } catch (const db::Error&) {
        // Not reachable now (or held by somebody in maintenance): nothing to say here; the
        // connection that follows tells why.
        return r;
    }
    const bool marcada = descripcion.startsWith(kMarcaRestauracion);
    const auto original = [&] { return descripcion.mid(kMarcaRestauracion.size()).section(u'\n', 1); };
    try {
        if (modo > 0 && (marcada || cortada)) {
            // In single-user maintenance with this connection the only one: nobody works on it.
            db::Services::bringOnline(bd);
            r.enLinea = true;
            if (marcada) {
                r.texto = u"La base de datos %1 había quedado en mantenimiento por una restauración interrumpida antes de "
                          u"sustituirla; se ha puesto de nuevo en línea con sus datos anteriores."_s.arg(nombre);
            } else {
                r.incompleta = true;
                r.texto = u"La restauración de la base de datos %1 se interrumpió mientras se regeneraba: se ha puesto de nuevo "
                          u"en línea, pero puede estar incompleta. Restaure de nuevo la copia de seguridad."_s.arg(nombre);
            }
        } else if (modo > 0) {
            r.texto = u"La base de datos %1 está en mantenimiento y no la dejó así una restauración de esta aplicación: "
                      u"no se pone en línea."_s.arg(nombre);
        }
        if (marcada && (modo == 0 || r.enLinea)) {
            db::Connection c;
            c.open(bd);
            EscribeDescripcionBD(c, original());
        }
    } catch (const db::Error& e) {
        r.texto = u"No se ha podido poner en línea la base de datos %1: %2"_s.arg(nombre, MotivoMotor(e));
        return r;
    }
    if (cortada) {
        BorraCopiaEnClaro(trabajo);
        QFile::remove(marca + u".trabajo"_s);
        if (r.texto.isEmpty() && !trabajo.isEmpty())
            r.texto = u"Se ha retirado la copia sin cifrar que dejó una restauración interrumpida."_s;
    }
    return r;
}

std::function<void(const QString&)> TCopiaSeguridad::interrupcion_;

void TCopiaSeguridad::EstableceInterrupcion(std::function<void(const QString&)> alPasar)
{
    interrupcion_ = std::move(alPasar);
}

void TCopiaSeguridad::Punto(const QString& nombre)
{
    if (interrupcion_) interrupcion_(nombre);
}

// Packs the engine's backup of each database, as the service makes it, into the temporary
// archive: the transport database as "Backup.fbk", then the others under their names; the count
// of files packed. Throws Cancelacion, Fallo or, for the engine's own failures, db::Error (the
// database it came from in `fallida_`).
int TCopiaSeguridad::Comprime()
{
    Registra(u"Creando fichero temporal "_s + zip_);
    Registra(u"Comienza compresión..."_s);
    if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1))
        throw Fallo{u"La biblioteca zip no admite cifrado AES-256."_s};

    const auto espera = [this] {
        Responde();
        Punto(u"motor"_s);
    };
    std::vector<std::pair<QString, std::unique_ptr<FuenteServicio>>> fuentes;
    const auto fuente = [&](const QString& nombre, const db::ConnectionParams& bd) {
        auto f = std::make_unique<FuenteServicio>();
        f->bd = bd;
        f->espera = espera;
        zip_error_init(&f->error);
        fuentes.emplace_back(nombre, std::move(f));
    };
    fuente(kFbk, p_.BD);
    for (const TBaseCopia& b : p_.Otras) fuente(b.Fichero, b.BD);

    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(zip_).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) throw Fallo{u"No se puede crear el fichero comprimido temporal."_s};
    auto falla = [&](const QString& motivo) {
        zip_discard(za);
        throw Fallo{motivo};
    };
    const QByteArray clave = p_.Clave.toUtf8();
    for (auto& [nombre, f] : fuentes) {
        zip_source_t* src = zip_source_function(za, LeeServicio, f.get());
        if (!src) falla(QString::fromUtf8(zip_strerror(za)));
        const zip_int64_t idx = zip_file_add(za, nombre.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        if (idx < 0) {
            zip_source_free(src);
            falla(QString::fromUtf8(zip_strerror(za)));
        }
        if (zip_file_set_encryption(za, static_cast<zip_uint64_t>(idx), ZIP_EM_AES_256, clave.constData()) < 0)
            falla(QString::fromUtf8(zip_strerror(za)));
    }
    zip_register_cancel_callback_with_state(
        za,
        [](zip_t*, void* yo) {
            auto* c = static_cast<TCopiaSeguridad*>(yo);
            c->Responde();
            c->Punto(u"comprimiendo"_s);
            return c->cancelado_ ? 1 : 0;
        },
        nullptr, this);
    if (zip_close(za) < 0) {
        const bool cancelada = zip_error_code_zip(zip_get_error(za)) == ZIP_ER_CANCELLED || cancelado_;
        const QString motivo = QString::fromUtf8(zip_strerror(za));
        zip_discard(za);
        if (cancelada) throw Cancelacion{};
        for (const auto& [nombre, f] : fuentes)
            if (f->fallo) {
                fallida_ = nombre;
                throw *f->fallo;
            }
        throw Fallo{motivo};
    }
    for (const auto& [nombre, f] : fuentes)
        if (f->leidos == 0) throw Fallo{u"El servidor no ha entregado la copia de la base de datos %1."_s.arg(nombre)};
    Registra(u"Finalizada compresión."_s);
    Punto(u"comprimido"_s);
    return int(fuentes.size());
}

// Reads the archive's entry whole, deciphered: its authentication code and checksum hold.
bool TCopiaSeguridad::VerificaArchivo(QString& motivo)
{
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(zip_).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!za) {
        motivo = u"El fichero comprimido de la copia está dañado."_s;
        return false;
    }
    const QByteArray clave = p_.Clave.toUtf8();
    const zip_int64_t entradas = zip_get_num_entries(za, 0);
    bool bien = entradas == numFicheros_;
    std::vector<char> buf(1 << 16);
    int cuenta = 0;
    for (zip_int64_t i = 0; bien && i < entradas; ++i) {
        zip_file_t* zf = zip_fopen_index_encrypted(za, static_cast<zip_uint64_t>(i), 0, clave.constData());
        bien = zf != nullptr;
        while (bien) {
            const zip_int64_t r = zip_fread(zf, buf.data(), buf.size());
            if (r < 0) bien = false;
            if (r <= 0) break;
            if (++cuenta % 16 == 0) Responde();
        }
        if (zf && zip_fclose(zf) != 0) bien = false;
    }
    zip_discard(za);
    if (!bien) motivo = u"La copia comprimida no ha superado la verificación."_s;
    return bien;
}

// Unpacks "Backup.fbk" from the temporary archive into RutaUNC, replacing it whole; the count
// of files unpacked, -1 on failure (motivo says why) and -2 when cancelled.
int TCopiaSeguridad::Descomprime(QString& motivo)
{
    Registra(u"Leyendo fichero temporal "_s + zip_);
    Registra(u"Comienza descompresión..."_s);
    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(zip_).constData(), ZIP_RDONLY | ZIP_CHECKCONS, &err);
    if (!za) {
        motivo = u"El fichero comprimido de la copia está dañado."_s;
        return -1;
    }
    const QByteArray clave = p_.Clave.toUtf8();
    zip_set_default_password(za, clave.constData());
    int hechos = 0;
    extraidos_.clear();
    QStringList conocidos{kFbk};
    for (const TBaseCopia& b : p_.Otras) conocidos << b.Fichero;
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        // Only the databases' backup files, by their own names: folders kept in the archive never
        // reach the disk, and a database this installation does not keep is left in the archive.
        const QString nombre = QString::fromUtf8(zip_get_name(za, static_cast<zip_uint64_t>(i), 0));
        const QString base = nombre.section(QRegularExpression(u"[/\\\\]"_s), -1);
        QString fichero;
        for (const QString& c : conocidos)
            if (base.compare(c, Qt::CaseInsensitive) == 0) fichero = c;
        if (fichero.isEmpty() || extraidos_.contains(fichero)) continue;
        zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        if (!zf) {
            const int code = zip_error_code_zip(zip_get_error(za));
            motivo = code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD
                ? u"La contraseña de la copia de seguridad no es correcta."_s
                : QString::fromUtf8(zip_strerror(za));
            zip_discard(za);
            return -1;
        }
        QSaveFile destino(p_.RutaUNC + fichero);
        if (!destino.open(QIODevice::WriteOnly)) {
            motivo = u"No se puede escribir "_s + destino.fileName() + u": "_s + destino.errorString();
            zip_fclose(zf);
            zip_discard(za);
            return -1;
        }
        zip_stat_t st;
        zip_stat_init(&st);
        zip_stat_index(za, static_cast<zip_uint64_t>(i), 0, &st);
        const qint64 total = (st.valid & ZIP_STAT_SIZE) ? static_cast<qint64>(st.size) : 0;
        maximo_ = 1000;
        std::vector<char> buf(1 << 16);
        qint64 leidos = 0;
        for (;;) {
            const zip_int64_t r = zip_fread(zf, buf.data(), buf.size());
            if (r < 0) {
                motivo = QString::fromUtf8(zip_file_strerror(zf));
                zip_fclose(zf);
                zip_discard(za);
                return -1;
            }
            if (r == 0) break;
            if (destino.write(buf.data(), r) != r) {
                motivo = destino.errorString();
                zip_fclose(zf);
                zip_discard(za);
                return -1;
            }
            leidos += r;
            if (total > 0) Progresa(leidos * 1000 / total);
            Punto(u"descomprimiendo"_s);
            Responde();
            if (cancelado_) {
                zip_fclose(zf);
                zip_discard(za);
                return -2;
            }
        }
        // A damaged entry (checksum, authentication code) fails on close.
        if (zip_fclose(zf) != 0) {
            motivo = u"El fichero comprimido de la copia está dañado."_s;
            zip_discard(za);
            return -1;
        }
        if (!destino.commit()) {
            motivo = destino.errorString();
            zip_discard(za);
            return -1;
        }
        extraidos_ << fichero;
        ++hechos;
    }
    zip_discard(za);
    Registra(u"Finalizada descompresión."_s);
    Registra(u"Ficheros descomprimidos con éxito: "_s + QString::number(hechos));
    return hechos;
}

bool TCopiaSeguridad::PideDisco(int n, int m, double fecha, qint64 necesarioKB, const QString& destino)
{
    // The checks look at the chosen folder itself: nothing outside it is read or deleted.
    for (;;) {
        if (Dialogos().messageBox(u"Inserte el disco copia de seguridad nº %1 de %2"_s.arg(n).arg(m), mbOKCancel | mbIconInformation)
            == idCancel)
            return false;
        const QDir dir(destino);
        if (const auto marca = TMarcaDisco::Decodifica(LeeFichero(dir.filePath(kMarca), 12)); marca && marca->FechaHora == fecha) {
            Dialogos().messageBox(u"Este disco pertenece a esta copia de seguridad y ya tiene información.\n\rDebe insertar un disco "
                                  u"nuevo o con copia de seguridad anterior."_s,
                                  mbOK | mbIconWarning);
            continue;
        }
        QStringList previos;
        if (dir.exists()) {
            for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
                if (EsFicheroDeCopia(fi.fileName())) previos << fi.absoluteFilePath();
        }
        // The earlier copy stays until the new one is written and verified beside it.
        if (!previos.isEmpty()
            && Dialogos().messageBox(u"Este disco contiene información de una copia de seguridad anterior.\n\r¿Desea sobreescribirla?"_s,
                                     mbYesNo | mbDefButton2 | mbIconQuestion)
                != idYes)
            continue;
        // The folder may not exist yet: the free space is that of the nearest one that does.
        QString existente = QFileInfo(destino).absoluteFilePath();
        while (!QFileInfo::exists(existente) && QFileInfo(existente).dir().absolutePath() != existente)
            existente = QFileInfo(existente).dir().absolutePath();
        const qint64 libres = QStorageInfo(existente).bytesAvailable() / 1024 - 10;
        if (libres < necesarioKB) {
            Dialogos().messageBox(u"Debe insertar un disco con al menos %1 KBs libres."_s.arg(necesarioKB), mbOK | mbIconWarning);
            continue;
        }
        return true;
    }
}

namespace {

const QString kNueva = u".vMnueva"_s;       // the new copy being written on this medium
const QString kAnterior = u".vManterior"_s; // the earlier copy while the new one takes its place
const QString kLista = u"lista"_s;          // in kNueva: written whole and verified
const QString kCambiando = u"cambiando"_s;  // in kNueva: the earlier copy has been moved aside

bool Renombra(const QString& de, const QString& a)
{
    std::error_code ec;
    std::filesystem::rename(QFile::encodeName(de).constData(), QFile::encodeName(a).constData(), ec);
    return !ec;
}

bool Crea(const QString& ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) return false;
    const bool bien = f.flush() && ::fsync(f.handle()) == 0;
    f.close();
    return bien;
}

QByteArray Huella(const QString& ruta)
{
    QFile f(ruta);
    if (!f.open(QIODevice::ReadOnly)) return {};
    QCryptographicHash h(QCryptographicHash::Sha256);
    if (!h.addData(&f)) return {};
    return h.result();
}

} // namespace

bool CompletaCambioCopia(const QString& carpeta)
{
    const QDir dir(carpeta);
    const QDir nueva(dir.filePath(kNueva));
    const QDir anterior(dir.filePath(kAnterior));
    if (!nueva.exists()) {
        // A change that ended: only the earlier copy's leftovers may remain.
        if (anterior.exists()) QDir(anterior).removeRecursively();
        return true;
    }
    if (nueva.exists(kLista)) {
        // Written and verified: the earlier copy's files move aside, then the new ones take their place.
        if (!QDir().mkpath(anterior.path())) return false;
        for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
            if (EsFicheroDeCopia(fi.fileName()) && !Renombra(fi.absoluteFilePath(), anterior.filePath(fi.fileName()))) return false;
        TCopiaSeguridad::Punto(u"anterior apartada"_s);
        if (!Renombra(nueva.filePath(kLista), nueva.filePath(kCambiando))) return false;
        TCopiaSeguridad::Punto(u"cambiando"_s);
    }
    if (nueva.exists(kCambiando)) {
        for (const QFileInfo& fi : nueva.entryInfoList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (!EsFicheroDeCopia(fi.fileName())) continue;
            if (!Renombra(fi.absoluteFilePath(), dir.filePath(fi.fileName()))) return false;
            TCopiaSeguridad::Punto(u"nueva colocada"_s);
        }
        QDir(anterior).removeRecursively();
        TCopiaSeguridad::Punto(u"anterior borrada"_s);
        return QDir(nueva).removeRecursively();
    }
    // Never finished: the earlier copy is still in place, whole.
    return QDir(nueva).removeRecursively();
}

void TCopiaSeguridad::EscribeVolumenes(const QString& destino, qint32 bloques)
{
    if (bloques < 2) throw Fallo{u"El tamaño de volumen es demasiado pequeño."_s};
    const double inicio = FechaCopiaDesde(reloj::ahora());
    QFile archivo(zip_);
    if (!archivo.open(QIODevice::ReadOnly)) throw Fallo{u"Error leyendo fichero temporal"_s};
    const qint64 tamano = archivo.size();
    const qint64 capacidad = (qint64(bloques) - 1) * TamanoBloque;
    // Volumes as they are written, so the header names exactly the files a restore must join.
    const qint64 volumenes = std::max<qint64>(1, (tamano + capacidad - 1) / capacidad);
    if (volumenes > 65535) throw Fallo{u"La copia necesitaría demasiados volúmenes."_s};
    const QDir dir(destino);
    qint64 restante = tamano;
    std::vector<char> bloque(TamanoBloque);
    for (int n = 1; n <= volumenes; ++n) {
        const qint64 esta = std::min(capacidad, restante);
        if (!PideDisco(n, static_cast<int>(volumenes), inicio, KB(esta), destino))
            throw Cancelacion{u"Copia de seguridad cancelada por el usuario"_s};
        emit Animacion(true);
        if (!QDir().mkpath(destino) || !CompletaCambioCopia(destino)) throw Fallo{u"Error creando ID del disco"_s};
        // The new files go to a folder of their own on the medium; the earlier copy is untouched
        // until they are all there and read back.
        nueva_ = dir.filePath(kNueva);
        const QDir nueva(nueva_);
        if (!QDir().mkpath(nueva_)) throw Fallo{u"Error creando ID del disco"_s};
        QMap<QString, QByteArray> huellas;
        const QByteArray marcaDatos = TMarcaDisco{n, inicio}.Codifica();
        if (!EscribeEntero(nueva.filePath(kMarca), marcaDatos)) throw Fallo{u"Error creando ID del disco"_s};
        huellas[kMarca] = QCryptographicHash::hash(marcaDatos, QCryptographicHash::Sha256);
        if (n == 1) {
            emit Paso(u"Copiando datos comprimidos"_s);
            maximo_ = static_cast<int>(std::min<qint64>(KB(tamano) + 2, INT_MAX));
            Progresa(0);
            TCabeceraCopia c;
            c.Ficheros = static_cast<quint16>(numFicheros_);
            c.Volumenes = static_cast<quint16>(volumenes);
            c.Bloques = bloques;
            c.Tamano = static_cast<quint64>(tamano);
            c.Fecha = std::floor(inicio);
            const QByteArray cab = c.Codifica();
            if (!EscribeEntero(nueva.filePath(kCabecera), cab)) throw Fallo{u"Error creando fichero de cabecera"_s};
            huellas[kCabecera] = QCryptographicHash::hash(cab, QCryptographicHash::Sha256);
        }
        // Written whole or not at all: a volume cut short never stays on the medium.
        QSaveFile volumen(nueva.filePath(NombreVolumen(n)));
        if (!volumen.open(QIODevice::WriteOnly) || !volumen.setPermissions(kSoloDueno))
            throw Fallo{u"Error escribiendo fichero de datos"_s};
        QCryptographicHash suma(QCryptographicHash::Sha256);
        qint64 copiados = 0;
        int cuenta = 0;
        while (copiados < esta) {
            const qint64 r = archivo.read(bloque.data(), std::min<qint64>(TamanoBloque, esta - copiados));
            if (r <= 0) throw Fallo{u"Error leyendo fichero temporal"_s};
            if (volumen.write(bloque.data(), r) != r) throw Fallo{u"Error escribiendo fichero de datos"_s};
            suma.addData(QByteArrayView(bloque.data(), r));
            copiados += r;
            if (++cuenta % 64 == 0) {
                Progresa(KB(tamano - restante + copiados));
                Responde();
                Punto(u"escribiendo"_s);
                if (cancelado_) throw Cancelacion{u"Copia de seguridad cancelada por el usuario"_s};
            }
        }
        if (!volumen.commit()) throw Fallo{u"Error escribiendo fichero de datos"_s};
        huellas[NombreVolumen(n)] = suma.result();
        Punto(u"escrita"_s);
        // Read back from the medium: what is there is what was meant.
        for (auto it = huellas.cbegin(); it != huellas.cend(); ++it)
            if (Huella(nueva.filePath(it.key())) != it.value())
                throw Fallo{u"La copia escrita en el disco no coincide con la original."_s};
        if (!Crea(nueva.filePath(kLista))) throw Fallo{u"Error escribiendo fichero de datos"_s};
        Punto(u"lista"_s);
        nueva_.clear();
        if (!CompletaCambioCopia(destino)) throw Fallo{u"No se ha podido sustituir la copia de seguridad anterior."_s};
        restante -= esta;
        Progresa(KB(tamano - restante));
        emit Animacion(false);
    }
}

void TCopiaSeguridad::GuardaLog(const QString& fichero)
{
    if (!p_.Registro) return;
    Registra(u"PROCESO FINALIZADO ("_s + Ahora() + u")"_s);
    const QFileInfo fi(fichero);
    QSaveFile f(fichero);
    const bool bien = QDir().mkpath(fi.absolutePath()) && f.open(QIODevice::WriteOnly) && f.setPermissions(kSoloDueno)
        && f.write(log_.join(u"\r\n"_s).toUtf8() + "\r\n") >= 0 && f.commit();
    if (!bien)
        Dialogos().messageBox(u"Ha habido un problema guardando el fichero de registro.\r\nEste problema no afecta a la integridad "
                              u"de la copia de seguridad."_s,
                              mbOK | mbIconWarning);
}

void TCopiaSeguridad::EjecutaBackup(const QString& donde, qint32 bloques)
{
    const QString destino = ConBarra(donde);
    log_.clear();
    nueva_.clear();
    Registra(u"COMIENZA PROCESO ("_s + Ahora() + u")"_s);
    emit Titulo(u"Creando copia de seguridad"_s);
    emit Paso(u"Creando fichero comprimido"_s);
    error_ = cancelado_ = false;
    numFicheros_ = 0;
    maximo_ = 2;
    Progresa(0);
    if (const QString falta = FaltaConfiguracion(); !falta.isEmpty()) {
        error_ = true;
        Registra(falta);
        Termina(u"Error generando copia de seguridad"_s);
        Dialogos().messageBox(falta, mbOK | mbIconError);
        return;
    }
    if (!ReservaTemporal()) {
        error_ = true;
        Termina(u"Error generando copia de seguridad"_s);
        Dialogos().messageBox(u"No se ha podido crear el fichero comprimido temporal en "_s + p_.CarpetaTemporal, mbOK | mbIconError);
        return;
    }

    // A work file left by a restore that was cut short is a copy in the clear: it goes first.
    BorraTrabajo();

    // The engine's copy goes from the service straight into the enciphered archive.
    emit Paso(u"Generando copia de la base de datos"_s);
    Responde();
    emit Paso(u"Comprimiendo datos"_s);
    emit Animacion(true);
    try {
        if (cancelado_) throw Cancelacion{};
        numFicheros_ = Comprime();
        Registra(u"Ficheros comprimidos con éxito: "_s + QString::number(numFicheros_));
        QString motivo;
        if (!VerificaArchivo(motivo)) throw Fallo{motivo};
        Registra(u"Verificado fichero comprimido."_s);
    } catch (const Cancelacion&) {
        error_ = cancelado_ = true;
        Registra(u"COPIA CANCELADA POR EL USUARIO."_s);
        Termina(u"Generación de copia de seguridad cancelada"_s);
    } catch (const db::Error& e) {
        error_ = true;
        // The transport database's failure as ever; another's named.
        QString motivo = MotivoMotor(e);
        for (const TBaseCopia& b : p_.Otras)
            if (b.Fichero == fallida_) motivo = b.Nombre + u": "_s + motivo;
        Registra(u"Error generando copia de la base de datos: "_s + motivo);
        Termina(u"Error generando copia de seguridad"_s);
        Dialogos().messageBox(u"Error generando base de datos:\r\n"_s + motivo, mbOK | mbIconError);
    } catch (const Fallo& f) {
        error_ = true;
        Registra(f.motivo);
        Termina(u"Error generando copia de seguridad"_s);
        Dialogos().messageBox(u"Error comprimiendo datos. Excepción fatal en DLL."_s, mbOK | mbIconError);
    }
    emit Animacion(false);

    if (!error_) {
        Registra(u"Comienza división y/o copia en discos..."_s);
        try {
            EscribeVolumenes(destino, bloques);
            Registra(u"Finaliza división y/o copia en discos."_s);
        } catch (const Cancelacion&) {
            error_ = cancelado_ = true;
            Registra(u"COPIA CANCELADA POR EL USUARIO."_s);
            Termina(u"Generación de copia de seguridad cancelada"_s);
        } catch (const Fallo& f) {
            error_ = true;
            Registra(f.motivo);
            Registra(u"ERROR GENERANDO COPIA DE SEGURIDAD."_s);
            Termina(u"Error generando copia de seguridad"_s);
            Dialogos().messageBox(u"Error copiando datos comprimidos."_s, mbOK | mbIconError);
        }
        emit Animacion(false);
        // An unfinished copy leaves nothing of its own on the medium; the earlier one stays whole.
        if (!nueva_.isEmpty()) QDir(nueva_).removeRecursively();
        nueva_.clear();
    }

    BorraTemporal(true);

    if (!error_) {
        Registra(u"Guardando información de última copia en el registro."_s);
        if (p_.Usuario) GuardaUltimaCopia(*p_.Usuario, reloj::hoy());
        Termina(u"Copia de seguridad generada correctamente"_s);
    }
    GuardaLog(destino + u"Backup.log"_s);
}

void TCopiaSeguridad::LeeVolumenes(const QString& origen)
{
    emit Paso(u"Copiando datos comprimidos"_s);
    QFile archivo(zip_);
    if (!archivo.open(QIODevice::WriteOnly | QIODevice::Truncate)) throw Fallo{u"Error creando fichero comprimido temporal"_s};
    const QDir dir(origen);
    std::optional<TCabeceraCopia> cabecera;
    double fecha = 0;
    int paso = 0;
    int sinCopia = 0;
    std::vector<char> bloque(TamanoBloque);
    for (int n = 1; !cabecera || n <= cabecera->Volumenes;) {
        QString pide = u"Inserte el disco Copia de seguridad nº %1"_s.arg(n);
        if (cabecera) pide += u" de %1"_s.arg(cabecera->Volumenes);
        if (Dialogos().messageBox(pide, mbOKCancel | mbIconInformation) == idCancel)
            throw Cancelacion{u"Copia de seguridad cancelada por el usuario"_s};
        // A change of copies cut short on this medium is finished (or undone) first.
        CompletaCambioCopia(origen);
        const auto marca = TMarcaDisco::Decodifica(LeeFichero(dir.filePath(kMarca), 13));
        if (!marca) {
            // Asked again once; a folder that still holds no copy ends the restore.
            if (n == 1 && ++sinCopia > 1)
                throw Fallo{u"No se ha encontrado ninguna copia de seguridad en la carpeta "_s + QDir::toNativeSeparators(QDir::cleanPath(origen))
                                + u".\r\nElija la carpeta o el disco que contiene la copia."_s,
                            true};
            Dialogos().messageBox(u"No se ha encontrado información de copia de seguridad.\r\n"_s + kSegundaLinea, mbOK | mbIconWarning);
            continue;
        }
        if (n > 1 && marca->FechaHora != fecha) {
            Dialogos().messageBox(u"El disco introducido no pertenece a esta copia de seguridad.\r\n"_s + kSegundaLinea, mbOK | mbIconWarning);
            continue;
        }
        if (marca->Numero != n) {
            Dialogos().messageBox(u"El disco introducido no es el que corresponde en la secuencia.\r\n"_s + kSegundaLinea,
                                  mbOK | mbIconWarning);
            continue;
        }
        if (n == 1) {
            fecha = marca->FechaHora;
            cabecera = TCabeceraCopia::Decodifica(LeeFichero(dir.filePath(kCabecera), 25));
            if (!cabecera) throw Fallo{u"Error leyendo fichero de cabecera"_s};
            fechaCopia_ = FechaCopiaHacia(cabecera->Fecha).date();
            if (!ConfirmaRestauracion(FechaCopiaHacia(cabecera->Fecha).date()))
                throw Cancelacion{u"Copia de seguridad cancelada por el usuario"_s};
            maximo_ = static_cast<int>(std::min<qint64>(KB(static_cast<qint64>(cabecera->Tamano)) / 10, INT_MAX));
            paso = maximo_ / cabecera->Volumenes;
            Progresa(0);
        }
        QFile volumen(dir.filePath(NombreVolumen(n)));
        if (!volumen.open(QIODevice::ReadOnly)) throw Fallo{u"Error abriendo fichero de datos"_s};
        int cuenta = 0;
        for (;;) {
            const qint64 r = volumen.read(bloque.data(), TamanoBloque);
            if (r < 0) throw Fallo{u"Error leyendo fichero de datos"_s};
            if (r == 0) break;
            if (archivo.write(bloque.data(), r) != r) throw Fallo{u"Error escribiendo fichero temporal"_s};
            if (++cuenta % 64 == 0) {
                Punto(u"uniendo"_s);
                Responde();
                if (cancelado_) throw Cancelacion{u"Copia de seguridad cancelada por el usuario"_s};
            }
        }
        Progresa(qint64(paso) * n);
        ++n;
    }
    if (!archivo.flush()) throw Fallo{u"Error escribiendo fichero temporal"_s};
    // A set whose volumes do not add up to the archive the header describes is not restored.
    if (static_cast<quint64>(archivo.size()) != cabecera->Tamano) throw Fallo{u"El tamaño de la copia no coincide con su cabecera."_s};
    maximo_ = cabecera->Ficheros;
}

bool TCopiaSeguridad::PreparaRestauracion(const db::ConnectionParams& bd, bool marca, QString& motivo)
{
    const QString otras = u"Hay otras conexiones abiertas a la base de datos. Cierre todas las aplicaciones que accedan a los datos y reintente."_s;
    try {
        if (db::Services::otherAttachments(bd) > 0) {
            motivo = otras;
            return false;
        }
        // The database about to be replaced carries the restore's mark: cut short before the
        // engine begins, the next start puts it back online as it was.
        if (marca) {
            db::Connection c;
            c.open(p_.BD);
            db::Transaction t(c, db::TransactionOptions{db::Isolation::ReadCommitted, true});
            descripcionAnterior_ = DescripcionBD(t);
            t.commit();
            EscribeDescripcionBD(c, kMarcaRestauracion + u'\n' + descripcionAnterior_);
        }
        if (marca) {
            marcada_ = true;
            Punto(u"marcada"_s);
        }
        // Nobody may attach from here on; refused while anybody (a service too) still is.
        db::Services::shutdownExclusive(bd);
        Punto(u"apagada"_s);
        return true;
    } catch (const db::Error& e) {
        motivo = otras + u"\r\n"_s + e.message();
        return false;
    }
}

void TCopiaSeguridad::BorraTrabajo()
{
    BorraCopiaEnClaro(p_.RutaUNC + kFbk);
    for (const TBaseCopia& b : p_.Otras) BorraCopiaEnClaro(p_.RutaUNC + b.Fichero);
}

void TCopiaSeguridad::QuitaMarcaRestauracion()
{
    if (!marcada_) return;
    marcada_ = false;
    try {
        db::Connection c;
        c.open(p_.BD);
        EscribeDescripcionBD(c, descripcionAnterior_);
    } catch (const db::Error& e) {
        Registra(MotivoMotor(e));
    }
}

bool TCopiaSeguridad::MarcaEstacionRestauracion(const QString& origen)
{
    const QString marca = MarcaEstacion(p_.BD);
    QDir().mkpath(QFileInfo(marca).absolutePath());
    bloqueoRestauracion_ = std::make_unique<QLockFile>(marca + u".bloqueo"_s);
    bloqueoRestauracion_->setStaleLockTime(0);
    if (!bloqueoRestauracion_->tryLock(0)) {
        bloqueoRestauracion_.reset();
        return false;
    }
    QSaveFile f(marca + u".trabajo"_s);
    if (f.open(QIODevice::WriteOnly)) {
        f.write(QStringList{p_.RutaUNC + kFbk, origen, p_.RutaLocal, p_.RutaUNC}.join(u'\n').toUtf8());
        f.commit();
    }
    return true;
}

bool RecuperaRestauracionAlArrancar(const db::ConnectionParams& bd, QString& error)
{
    const TRecuperacionRestauracion r = RecuperaRestauracionInterrumpida(bd);
    if (!r.texto.isEmpty()) RegistraMensaje(r.incompleta || !r.enLinea ? NivelRegistro::Aviso : NivelRegistro::Info, r.texto);
    if (!r.incompleta) return true;
    if (r.origen.isEmpty()) {
        error = r.texto;
        return false;
    }
    RegistraMensaje(NivelRegistro::Info, u"Se repite la restauración interrumpida de la copia de %1."_s.arg(r.origen));
    TParametrosCopia p;
    p.BD = bd;
    p.RutaLocal = r.rutaLocal;
    p.RutaUNC = r.rutaUNC;
    p.Clave = LeeClaveCopias();
    TCopiaSeguridad repeticion(p);
    repeticion.ConfirmaRestauracion = [](const QDate&) { return true; };
    repeticion.EjecutaRestore(r.origen);
    if (repeticion.Error()) {
        error = r.texto;
        RegistraMensaje(NivelRegistro::Error, r.texto);
        return false;
    }
    RegistraMensaje(NivelRegistro::Info, u"La restauración interrumpida de la copia de %1 se ha completado."_s.arg(r.origen));
    return true;
}

void TCopiaSeguridad::QuitaMarcaEstacion()
{
    if (!bloqueoRestauracion_) return;
    QFile::remove(MarcaEstacion(p_.BD) + u".trabajo"_s);
    bloqueoRestauracion_.reset();  // the lock file goes with it
}

void TCopiaSeguridad::EjecutaRestore(const QString& donde)
{
    const QString origen = ConBarra(donde);
    log_.clear();
    error_ = cancelado_ = false;
    Registra(u"COMIENZA PROCESO ("_s + Ahora() + u")"_s);
    emit Titulo(u"Restaurando copia de seguridad"_s);
    if (const QString falta = FaltaConfiguracion(); !falta.isEmpty()) {
        error_ = true;
        Registra(falta);
        Termina(u"Error restaurando copia de seguridad"_s);
        Dialogos().messageBox(falta, mbOK | mbIconError);
        return;
    }
    if (!ReservaTemporal()) {
        error_ = true;
        Termina(u"Error restaurando copia de seguridad"_s);
        Dialogos().messageBox(u"No se ha podido crear el fichero comprimido temporal en "_s + p_.CarpetaTemporal, mbOK | mbIconError);
        return;
    }
    // A database a restore cut short left in maintenance comes back online first, and the work
    // files such a restore left are copies in the clear: they go too.
    if (const TRecuperacionRestauracion r = RecuperaRestauracionInterrumpida(p_.BD); !r.texto.isEmpty()) Registra(r.texto);
    BorraTrabajo();
    restauradas_.clear();
    extraidos_.clear();
    Registra(u"Comienza copia y/o unión de discos..."_s);
    try {
        LeeVolumenes(origen);
        Registra(u"Finaliza copia y/o unión de discos..."_s);
    } catch (const Cancelacion&) {
        cancelado_ = error_ = true;
        Registra(u"COPIA CANCELADA POR EL USUARIO."_s);
        Termina(u"Restauración de copia de seguridad cancelada"_s);
        BorraTemporal(false);
        return;
    } catch (const Fallo& f) {
        error_ = true;
        Registra(f.motivo);
        Registra(u"ERROR RESTAURANDO COPIA DE SEGURIDAD."_s);
        Termina(u"Error restaurando copia de seguridad"_s);
        Dialogos().messageBox(f.aviso ? f.motivo : u"Error copiando datos comprimidos."_s, mbOK | mbIconError);
    }

    if (!error_) {
        Punto(u"unida"_s);
        maximo_ = 2;
        Progresa(0);
        emit Paso(u"Descomprimiendo datos"_s);
        QString motivo;
        // From here on a copy in the clear may exist: this workstation marks the restore under way.
        if (!MarcaEstacionRestauracion(origen)) Registra(u"Hay otra restauración en curso en este equipo."_s);
        const int n = Descomprime(motivo);
        if (n == -2) {
            cancelado_ = error_ = true;
            Termina(u"Restauración de copia de seguridad cancelada"_s);
        } else if (n < 1 || !extraidos_.contains(kFbk)) {
            error_ = true;
            if (n >= 0) motivo = u"La copia no contiene el fichero de datos."_s;
            Registra(motivo);
            Termina(u"Error restaurando copia de seguridad"_s);
            Dialogos().messageBox(u"Error extrayendo datos. Excepción fatal en DLL.\r\n"_s + motivo, mbOK | mbIconError);
        }
    }

    bool cerradas = false;
    if (!error_) {
        Punto(u"descomprimida"_s);
        Registra(u"Cerrando conexiones a la base de datos desde esta aplicación."_s);
        if (CierraConexiones) CierraConexiones();
        cerradas = true;
        Punto(u"cerradas"_s);
        // The transport database, then the others the copy holds: each free of every other
        // attachment before any is replaced, so they come back together.
        struct Destino {
            QString fichero, nombre;
            db::ConnectionParams bd;
            bool apagada = false;
        };
        std::vector<Destino> destinos{{kFbk, QString(), p_.BD}};
        for (const TBaseCopia& b : p_.Otras)
            if (extraidos_.contains(b.Fichero)) destinos.push_back({b.Fichero, b.Nombre, b.BD});
        QString motivo;
        for (Destino& d : destinos) {
            if (!PreparaRestauracion(d.bd, &d == &destinos.front(), motivo)) break;
            d.apagada = true;
        }
        if (motivo.isEmpty()) {
            emit Paso(u"Regenerando base de datos"_s);
            for (Destino& d : destinos) {
                const bool principal = &d == &destinos.front();
                try {
                    int lineas = 0;
                    db::Services::restore(d.bd, p_.RutaLocal + d.fichero, [this, &lineas, principal](const QString& linea) {
                        if (!linea.isEmpty()) Registra(linea);
                        if (principal && ++lineas == 30) Punto(u"regenerando"_s);
                        Responde();
                        return true;
                    });
                    d.apagada = false;  // the database restored is a new one, open to all
                    restauradas_ << d.fichero;
                    if (principal) {
                        marcada_ = false;  // and without the mark, which stood on the one replaced
                        Punto(u"regenerada"_s);
                    }
                } catch (const db::Error& e) {
                    motivo = (d.nombre.isEmpty() ? QString() : d.nombre + u": "_s)
                        + (e.detail().isEmpty() ? e.message() : e.message() + u"\r\n"_s + e.detail());
                    break;
                }
            }
        }
        if (!motivo.isEmpty()) {
            error_ = true;
            Registra(u"Error regenerando base de datos: "_s + motivo);
            Termina(u"Error restaurando copia de seguridad"_s);
            Dialogos().messageBox(u"Error regenerando base de datos:\r\n"_s + motivo, mbOK | mbIconError);
        }
        for (const Destino& d : destinos)
            if (d.apagada) {
                try {
                    db::Services::bringOnline(d.bd);
                } catch (const db::Error& e) {
                    Registra(e.message());
                }
            }
        QuitaMarcaRestauracion();
    }

    Registra(u"Borrando ficheros temporales ZIP y FBK."_s);
    BorraTemporal(false);
    for (const QString& f : extraidos_) BorraCopiaEnClaro(p_.RutaUNC + f);
    BorraTrabajo();
    QuitaMarcaEstacion();
    Punto(u"limpiada"_s);
    GuardaLog(origen + u"Restore.log"_s);
    Progresa(maximo_);
    if (cerradas && ReabreConexiones) ReabreConexiones();
    if (!error_) Termina(u"Copia de seguridad restaurada correctamente"_s);
}

std::optional<QDate> LeeUltimaCopia(const platform::Registry& usuario)
{
    const QDate d = QDate::fromString(usuario.readString(KeyInicial, u"UltBackup"_s), Qt::ISODate);
    return d.isValid() ? std::optional<QDate>(d) : std::nullopt;
}

void GuardaUltimaCopia(platform::Registry& usuario, const QDate& fecha)
{
    usuario.createKey(KeyInicial);
    usuario.writeString(KeyInicial, u"UltBackup"_s, fecha.toString(Qt::ISODate));
}

QString LeeUltimaCarpeta(const platform::Registry& usuario)
{
    return usuario.readString(KeyInicial, u"UltCarpeta"_s);
}

void GuardaUltimaCarpeta(platform::Registry& usuario, const QString& carpeta)
{
    usuario.createKey(KeyInicial);
    usuario.writeString(KeyInicial, u"UltCarpeta"_s, carpeta);
}

QString LeeClaveCopias()
{
    // As the store holds it now: the settings editor may have set it while the program runs.
    RecargaConfiguracion();
    return LeeSecretoConfiguracion(u"Opciones"_s, u"ClaveCopias"_s);
}
