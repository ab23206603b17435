#include "platform/Registry.h"
#include "platform/CarpetaMaquina.h"

#include <QCoreApplication>
#include <QDir>
#include <cstdio>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QSaveFile>
#include <QStandardPaths>
#include <stdexcept>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

QString normalize(const QString& key)
{
    QString k = key;
    k.replace(QLatin1Char('/'), QLatin1Char('\\'));
    while (k.contains(QLatin1String("\\\\"))) k.replace(QLatin1String("\\\\"), QLatin1String("\\"));
    if (k.startsWith(QLatin1Char('\\'))) k.remove(0, 1);
    if (k.endsWith(QLatin1Char('\\'))) k.chop(1);
    return k;
}

struct StoredValue {
    QString name;
    QVariant data; // QString, int, bool or QByteArray
};

struct StoredKey {
    QString name; // as first written
    QMap<QString, StoredValue> values; // lower-case name -> value
};

} // namespace

struct Registry::Impl {
    QString file;
    QString error; // why the file could not be read; empty when it was read or is missing
    QMap<QString, StoredKey> keys; // lower-case normalized path -> key
    std::optional<std::pair<uid_t, gid_t>> owner_; // of the file as read

    // Every change starts from the file as it is now, so that what another holder of the hive
    // wrote since this one was read is kept.
    void refresh()
    {
        if (error.isEmpty()) load();
    }

    void load()
    {
        keys.clear();
        error.clear();
        owner_.reset();
        QFile f(file);
        if (!f.exists())
            return;
        struct stat st {};
        if (::stat(QFile::encodeName(file).constData(), &st) == 0) owner_ = std::make_pair(st.st_uid, st.st_gid);
        if (!f.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("No se puede leer %1: %2.").arg(file, f.errorString());
            return;
        }
        const QByteArray bytes = f.readAll();
        if (bytes.trimmed().isEmpty()) {
            error = QStringLiteral("El fichero %1 está vacío (línea 1).").arg(file);
            return;
        }
        QJsonParseError pe;
        const QJsonDocument doc = QJsonDocument::fromJson(bytes, &pe);
        if (pe.error != QJsonParseError::NoError) {
            const QByteArray before = bytes.left(pe.offset);
            const qsizetype line = before.count('\n') + 1;
            const qsizetype column = pe.offset - (before.lastIndexOf('\n') + 1) + 1;
            error = QStringLiteral("El fichero %1 no se puede leer: %2 en la línea %3, columna %4.")
                        .arg(file, pe.errorString()).arg(line).arg(column);
            return;
        }
        if (!doc.isObject()) {
            error = QStringLiteral("El fichero %1 no se puede leer: no contiene un objeto JSON (línea 1).").arg(file);
            return;
        }
        const QJsonObject root = doc.object();
        for (auto it = root.begin(); it != root.end(); ++it) {
            const QJsonObject k = it.value().toObject();
            StoredKey sk;
            // Names written by hand may carry a leading or doubled separator ("\\SYSTEM\\...").
            sk.name = normalize(k.value(QStringLiteral("name")).toString(it.key()));
            const QJsonObject vals = k.value(QStringLiteral("values")).toObject();
            for (auto v = vals.begin(); v != vals.end(); ++v) {
                const QJsonObject o = v.value().toObject();
                const QString type = o.value(QStringLiteral("type")).toString();
                StoredValue sv;
                sv.name = v.key();
                if (type == QLatin1String("int")) sv.data = o.value(QStringLiteral("data")).toInt();
                else if (type == QLatin1String("bool")) sv.data = o.value(QStringLiteral("data")).toBool();
                else if (type == QLatin1String("binary")) sv.data = QByteArray::fromBase64(o.value(QStringLiteral("data")).toString().toLatin1());
                else sv.data = o.value(QStringLiteral("data")).toString();
                sk.values.insert(v.key().toLower(), sv);
            }
            keys.insert(normalize(it.key()).toLower(), sk);
        }
    }

    void save(bool keepBackup = true) const
    {
        // A hive that could not be read is never replaced by what this process holds.
        if (!error.isEmpty())
            throw std::runtime_error(QStringLiteral("No se guardan los cambios: %1").arg(error).toStdString());
        QJsonObject root;
        for (auto it = keys.begin(); it != keys.end(); ++it) {
            QJsonObject vals;
            for (const StoredValue& v : it->values) {
                QJsonObject o;
                switch (v.data.typeId()) {
                case QMetaType::Int: o[QStringLiteral("type")] = QStringLiteral("int"); o[QStringLiteral("data")] = v.data.toInt(); break;
                case QMetaType::Bool: o[QStringLiteral("type")] = QStringLiteral("bool"); o[QStringLiteral("data")] = v.data.toBool(); break;
                case QMetaType::QByteArray: o[QStringLiteral("type")] = QStringLiteral("binary"); o[QStringLiteral("data")] = QString::fromLatin1(v.data.toByteArray().toBase64()); break;
                default: o[QStringLiteral("type")] = QStringLiteral("string"); o[QStringLiteral("data")] = v.data.toString(); break;
                }
                vals.insert(v.name, o);
            }
            QJsonObject k;
            k[QStringLiteral("name")] = it->name;
            k[QStringLiteral("values")] = vals;
            root.insert(it->name, k);
        }
        QDir().mkpath(QFileInfo(file).absolutePath());
        QSaveFile out(file);
        if (!out.open(QIODevice::WriteOnly))
            throw std::runtime_error(QStringLiteral("No se puede escribir %1: %2").arg(file, out.errorString()).toStdString());
        out.setPermissions(permisos());
        out.write(QJsonDocument(root).toJson(QJsonDocument::Indented));
        // The file being replaced stays as the backup.
        // Made under a name of this process's own, then renamed over the old backup: two
        // processes saving the same hive at once never trip over each other's backup.
        if (keepBackup && QFileInfo::exists(file)) {
            const QString bak = file + QStringLiteral(".bak");
            const QString tmp = bak + QStringLiteral(".%1").arg(QCoreApplication::applicationPid());
            QFile::remove(tmp);
            const bool hecha = ::link(QFile::encodeName(file).constData(), QFile::encodeName(tmp).constData()) == 0
                               || QFile::copy(file, tmp);
            const bool renombrada = hecha && ::rename(QFile::encodeName(tmp).constData(), QFile::encodeName(bak).constData()) == 0;
            QFile::remove(tmp); // still there when the backup already was this very file
            if (!renombrada) {
                out.cancelWriting();
                throw std::runtime_error(QStringLiteral("No se puede guardar la copia %1.").arg(bak).toStdString());
            }
        }
        if (!out.commit())
            throw std::runtime_error(QStringLiteral("No se puede escribir %1: %2").arg(file, out.errorString()).toStdString());
        keepOwner();
    }

    // A hive written again keeps its mode. A new one is its owner's only (0600), but in a folder
    // with the set-group-ID bit (the package's /etc/velmora, shared by the main program's users)
    // its group may change it and everyone read it (0664): it holds no secret in the clear.
    QFileDevice::Permissions permisos() const
    {
        struct stat st {};
        if (::stat(QFile::encodeName(file).constData(), &st) == 0 && S_ISREG(st.st_mode)) return QFile::permissions(file);
        const auto propio = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
        if (::stat(QFile::encodeName(QFileInfo(file).absolutePath()).constData(), &st) == 0 && (st.st_mode & S_ISGID) != 0)
            return propio | QFileDevice::ReadGroup | QFileDevice::WriteGroup | QFileDevice::ReadOther;
        return propio;
    }

    // Written by root (sudo velmora-ptclink-setup), the hive keeps the owner it had, or takes
    // its folder's when it is new: a hive root took over is one the service cannot read.
    void keepOwner() const
    {
        if (::geteuid() != 0) return;
        struct stat st {};
        const QByteArray path = QFile::encodeName(file);
        const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
        const bool known = owner_ ? true : ::stat(folder.constData(), &st) == 0;
        const uid_t uid = owner_ ? owner_->first : st.st_uid;
        const gid_t gid = owner_ ? owner_->second : st.st_gid;
        if (known && (uid != 0 || gid != 0)) {
            // When this fails the hive is still written; only its owner could not be kept.
            const int hecho = ::chown(path.constData(), uid, gid);
            Q_UNUSED(hecho);
        }
    }

    const StoredKey* find(const QString& key) const
    {
        const auto it = keys.constFind(normalize(key).toLower());
        return it == keys.constEnd() ? nullptr : &*it;
    }

    StoredKey& ensure(const QString& key)
    {
        const QString n = normalize(key);
        // Parent keys exist implicitly; create each level so subkeys enumerate.
        const QStringList parts = n.split(QLatin1Char('\\'), Qt::SkipEmptyParts);
        QString path;
        for (const QString& p : parts) {
            path = path.isEmpty() ? p : path + QLatin1Char('\\') + p;
            if (!keys.contains(path.toLower()))
                keys.insert(path.toLower(), StoredKey{path, {}});
        }
        return keys[n.toLower()];
    }
};

Registry::Registry(Root root) : Registry(hiveFile(root)) {}

Registry::Registry(const QString& hive) : d(std::make_unique<Impl>())
{
    d->file = hive;
    d->load();
}

Registry::~Registry() = default;
Registry::Registry(Registry&&) noexcept = default;
Registry& Registry::operator=(Registry&&) noexcept = default;

QString Registry::hiveFile(Root root)
{
    if (root == Root::LocalMachine) return CarpetaMaquina() + QStringLiteral("/registry.json");
    QString cfg = qEnvironmentVariable("XDG_CONFIG_HOME");
    if (cfg.isEmpty()) cfg = QDir::homePath() + QStringLiteral("/.config");
    return cfg + QStringLiteral("/velmora/registry.json");
}

QString Registry::file() const { return d->file; }
QString Registry::error() const { return d->error; }
void Registry::reload() { d->load(); }

bool Registry::keyExists(const QString& key) const
{
    return d->find(key) != nullptr;
}

QStringList Registry::subKeys(const QString& key) const
{
    const QString prefix = normalize(key).toLower() + QLatin1Char('\\');
    QStringList out;
    for (auto it = d->keys.begin(); it != d->keys.end(); ++it) {
        if (!it.key().startsWith(prefix) || prefix == QLatin1String("\\"))
            continue;
        const QString rest = it->name.mid(prefix.size());
        if (!rest.contains(QLatin1Char('\\')))
            out.append(rest);
    }
    std::sort(out.begin(), out.end(), [](const QString& a, const QString& b) { return a.compare(b, Qt::CaseInsensitive) < 0; });
    return out;
}

QStringList Registry::valueNames(const QString& key) const
{
    QStringList out;
    if (const StoredKey* k = d->find(key))
        for (const StoredValue& v : k->values) out.append(v.name);
    return out;
}

bool Registry::valueExists(const QString& key, const QString& name) const
{
    return value(key, name).has_value();
}

std::optional<QVariant> Registry::value(const QString& key, const QString& name) const
{
    const StoredKey* k = d->find(key);
    if (!k) return std::nullopt;
    const auto it = k->values.constFind(name.toLower());
    if (it == k->values.constEnd()) return std::nullopt;
    return it->data;
}

QString Registry::readString(const QString& key, const QString& name, const QString& def) const
{
    const auto v = value(key, name);
    return v ? v->toString() : def;
}

int Registry::readInteger(const QString& key, const QString& name, int def) const
{
    const auto v = value(key, name);
    if (!v) return def;
    bool ok = false;
    const int n = v->toInt(&ok);
    return ok ? n : def;
}

bool Registry::readBool(const QString& key, const QString& name, bool def) const
{
    const auto v = value(key, name);
    if (!v) return def;
    if (v->typeId() == QMetaType::QString) {
        const QString s = v->toString().trimmed().toLower();
        return s == QLatin1String("1") || s == QLatin1String("true");
    }
    return v->toBool();
}

QByteArray Registry::readBinary(const QString& key, const QString& name) const
{
    const auto v = value(key, name);
    return v ? v->toByteArray() : QByteArray();
}

void Registry::createKey(const QString& key)
{
    d->refresh();
    d->ensure(key);
    d->save();
}

static void put(Registry::Impl* d, const QString& key, const QString& name, const QVariant& v)
{
    d->refresh();
    StoredKey& k = d->ensure(key);
    auto it = k.values.find(name.toLower());
    if (it == k.values.end()) k.values.insert(name.toLower(), StoredValue{name, v});
    else it->data = v;
    d->save();
}

void Registry::writeString(const QString& key, const QString& name, const QString& v) { put(d.get(), key, name, v); }

void Registry::writeSecret(const QString& key, const QString& name, const QString& stored)
{
    put(d.get(), key, name, stored);
    // The backup is the hive as it was before this save; its copy of the value (perhaps in
    // clear) takes the new form as well.
    Registry bak(d->file + QStringLiteral(".bak"));
    if (!bak.error().isEmpty() || !bak.valueExists(key, name) || bak.readString(key, name) == stored) return;
    StoredKey& k = bak.d->ensure(key);
    k.values[name.toLower()].data = stored;
    bak.d->save(false);
}
void Registry::writeInteger(const QString& key, const QString& name, int v) { put(d.get(), key, name, v); }
void Registry::writeBool(const QString& key, const QString& name, bool v) { put(d.get(), key, name, v); }
void Registry::writeBinary(const QString& key, const QString& name, const QByteArray& v) { put(d.get(), key, name, v); }

bool Registry::deleteValue(const QString& key, const QString& name)
{
    d->refresh();
    const auto it = d->keys.find(normalize(key).toLower());
    if (it == d->keys.end()) return false;
    const bool removed = it->values.remove(name.toLower()) > 0;
    if (removed) d->save();
    return removed;
}

bool Registry::deleteKey(const QString& key)
{
    d->refresh();
    const QString n = normalize(key).toLower();
    bool removed = false;
    for (auto it = d->keys.begin(); it != d->keys.end();) {
        if (it.key() == n || it.key().startsWith(n + QLatin1Char('\\'))) { it = d->keys.erase(it); removed = true; }
        else ++it;
    }
    if (removed) d->save();
    return removed;
}

} // namespace platform
