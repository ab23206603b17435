#include "core/CopiaSeguridad.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStorageInfo>
#include <QtEndian>
#include <cmath>
#include <cstring>
#include <zip.h>

#include "core/Configuracion.h"
#include "core/IDialogs.h"
#include "db/Error.h"
#include "db/Services.h"
#include "platform/Registry.h"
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

bool EscribeEntero(const QString& ruta, const QByteArray& datos)
{
    QSaveFile f(ruta);
    if (!f.open(QIODevice::WriteOnly)) return false;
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
    // Whatever ended the run, the temporary archive does not outlive it.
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

bool TCopiaSeguridad::ReservaTemporal()
{
    // Created here, never opened over an existing file: another run's archive or a planted link
    // is left alone.
    const QDir dir(p_.CarpetaTemporal);
    for (int n = 1; n < 100000; ++n) {
        const QString nombre = n == 1 ? u"vMBak_1.zip"_s : u"vMbak_%1.zip"_s.arg(n);
        QFile f(dir.filePath(nombre));
        if (f.exists()) continue;
        if (f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            zip_ = f.fileName();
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
}

// Packs the engine's backup file into the temporary archive; the count of files packed.
// Throws Cancelacion or Fallo.
int TCopiaSeguridad::Comprime(const QString& fichero)
{
    Registra(u"Creando fichero temporal "_s + zip_);
    Registra(u"Comienza compresión..."_s);
    QFile origen(fichero);
    if (!origen.open(QIODevice::ReadOnly)) {
        Registra(u"could not open "_s + fichero);
        Dialogos().messageBox(u"No se ha podido abrir el fichero de datos \""_s + fichero
                                  + u"\".\r\nCierre todas las aplicaciones que accedan a los datos y reintente."_s,
                              mbOK | mbIconError);
        throw Cancelacion{};
    }
    origen.close();
    if (!zip_encryption_method_supported(ZIP_EM_AES_256, 1))
        throw Fallo{u"La biblioteca zip no admite cifrado AES-256."_s};

    int err = 0;
    zip_t* za = zip_open(QFile::encodeName(zip_).constData(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    if (!za) throw Fallo{u"No se puede crear el fichero comprimido temporal."_s};
    auto falla = [&](const QString& motivo) {
        zip_discard(za);
        throw Fallo{motivo};
    };
    zip_source_t* src = zip_source_file(za, QFile::encodeName(fichero).constData(), 0, -1);
    if (!src) falla(QString::fromUtf8(zip_strerror(za)));
    const zip_int64_t idx = zip_file_add(za, kFbk.toUtf8().constData(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
    if (idx < 0) {
        zip_source_free(src);
        falla(QString::fromUtf8(zip_strerror(za)));
    }
    const QByteArray clave = p_.Clave.toUtf8();
    if (zip_file_set_encryption(za, static_cast<zip_uint64_t>(idx), ZIP_EM_AES_256, clave.constData()) < 0)
        falla(QString::fromUtf8(zip_strerror(za)));
    maximo_ = 1000;
    zip_register_progress_callback_with_state(
        za, 0.001,
        [](zip_t*, double avance, void* yo) {
            auto* c = static_cast<TCopiaSeguridad*>(yo);
            c->Progresa(static_cast<qint64>(avance * 1000));
            c->Responde();
        },
        nullptr, this);
    zip_register_cancel_callback_with_state(
        za, [](zip_t*, void* yo) { return static_cast<TCopiaSeguridad*>(yo)->cancelado_ ? 1 : 0; }, nullptr, this);
    if (zip_close(za) < 0) {
        const bool cancelada = zip_error_code_zip(zip_get_error(za)) == ZIP_ER_CANCELLED || cancelado_;
        const QString motivo = QString::fromUtf8(zip_strerror(za));
        zip_discard(za);
        if (cancelada) throw Cancelacion{};
        throw Fallo{motivo};
    }
    Registra(u"Finalizada compresión."_s);
    return 1;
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
    const zip_int64_t n = zip_get_num_entries(za, 0);
    for (zip_int64_t i = 0; i < n; ++i) {
        // Only the backup file, by its own name: folders kept in the archive never reach the disk.
        const QString nombre = QString::fromUtf8(zip_get_name(za, static_cast<zip_uint64_t>(i), 0));
        const QString base = nombre.section(QRegularExpression(u"[/\\\\]"_s), -1);
        if (base.compare(kFbk, Qt::CaseInsensitive) != 0) continue;
        zip_file_t* zf = zip_fopen_index(za, static_cast<zip_uint64_t>(i), 0);
        if (!zf) {
            const int code = zip_error_code_zip(zip_get_error(za));
            motivo = code == ZIP_ER_WRONGPASSWD || code == ZIP_ER_NOPASSWD
                ? u"La contraseña de la copia de seguridad no es correcta."_s
                : QString::fromUtf8(zip_strerror(za));
            zip_discard(za);
            return -1;
        }
        QSaveFile destino(p_.RutaUNC + kFbk);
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
        qint64 ocupados = 0;
        if (dir.exists()) {
            for (const QFileInfo& fi : dir.entryInfoList(QDir::Files | QDir::Hidden | QDir::System))
                if (EsFicheroDeCopia(fi.fileName())) {
                    previos << fi.absoluteFilePath();
                    ocupados += fi.size();
                }
        }
        if (!previos.isEmpty()) {
            if (Dialogos().messageBox(u"Este disco contiene información de una copia de seguridad anterior.\n\r¿Desea sobreescribirla?"_s,
                                      mbYesNo | mbDefButton2 | mbIconQuestion)
                != idYes)
                continue;
            bool borrado = true;
            for (const QString& f : previos) borrado = QFile::remove(f) && borrado;
            if (!borrado) {
                Dialogos().messageBox(u"La información de copia de seguridad anterior no pudo ser eliminada.\n\rCompruebe que el disco "
                                      u"no esté protegido contra escritura."_s,
                                      mbOK | mbIconWarning);
                continue;
            }
            ocupados = 0;  // already freed
        }
        // The folder may not exist yet: the free space is that of the nearest one that does.
        QString existente = QFileInfo(destino).absoluteFilePath();
        while (!QFileInfo::exists(existente) && QFileInfo(existente).dir().absolutePath() != existente)
            existente = QFileInfo(existente).dir().absolutePath();
        const qint64 libres = QStorageInfo(existente).bytesAvailable() / 1024 + ocupados / 1024 - 10;
        if (libres < necesarioKB) {
            Dialogos().messageBox(u"Debe insertar un disco con al menos %1 KBs libres."_s.arg(necesarioKB), mbOK | mbIconWarning);
            continue;
        }
        return true;
    }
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
        if (!QDir().mkpath(destino)) throw Fallo{u"Error creando ID del disco"_s};
        const QString marca = dir.filePath(kMarca);
        if (!EscribeEntero(marca, TMarcaDisco{n, inicio}.Codifica())) throw Fallo{u"Error creando ID del disco"_s};
        escritos_ << marca;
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
            const QString cabecera = dir.filePath(kCabecera);
            if (!EscribeEntero(cabecera, c.Codifica())) throw Fallo{u"Error creando fichero de cabecera"_s};
            escritos_ << cabecera;
        }
        // Written whole or not at all: a volume cut short never stays on the medium.
        QSaveFile volumen(dir.filePath(NombreVolumen(n)));
        if (!volumen.open(QIODevice::WriteOnly)) throw Fallo{u"Error escribiendo fichero de datos"_s};
        qint64 copiados = 0;
        int cuenta = 0;
        while (copiados < esta) {
            const qint64 r = archivo.read(bloque.data(), std::min<qint64>(TamanoBloque, esta - copiados));
            if (r <= 0) throw Fallo{u"Error leyendo fichero temporal"_s};
            if (volumen.write(bloque.data(), r) != r) throw Fallo{u"Error escribiendo fichero de datos"_s};
            copiados += r;
            if (++cuenta % 64 == 0) {
                Progresa(KB(tamano - restante + copiados));
                Responde();
                if (cancelado_) throw Cancelacion{u"Copia de seguridad cancelada por el usuario"_s};
            }
        }
        if (!volumen.commit()) throw Fallo{u"Error escribiendo fichero de datos"_s};
        escritos_ << volumen.fileName();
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
    const bool bien = QDir().mkpath(fi.absolutePath()) && f.open(QIODevice::WriteOnly)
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
    escritos_.clear();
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

    emit Paso(u"Generando copia de la base de datos"_s);
    const QString fbkUNC = p_.RutaUNC + kFbk;
    try {
        const bool hecho = db::Services::backup(p_.BD, p_.RutaLocal + kFbk, [this](const QString& linea) {
            if (!linea.isEmpty()) Registra(linea);
            Responde();
            return !cancelado_;
        });
        if (!hecho) {
            error_ = true;
            Registra(u"COPIA CANCELADA POR EL USUARIO."_s);
            Termina(u"Generación de copia de seguridad cancelada"_s);
        }
    } catch (const db::Error& e) {
        error_ = true;
        const QString motivo = e.detail().isEmpty() ? e.message() : e.message() + u"\r\n"_s + e.detail();
        Registra(u"Error generando copia de la base de datos: "_s + motivo);
        Termina(u"Error generando copia de seguridad"_s);
        Dialogos().messageBox(u"Error generando base de datos:\r\n"_s + motivo, mbOK | mbIconError);
    }

    if (!error_) {
        emit Paso(u"Comprimiendo datos"_s);
        try {
            numFicheros_ = Comprime(fbkUNC);
            Registra(u"Ficheros comprimidos con éxito: "_s + QString::number(numFicheros_));
            if (numFicheros_ != 1
                && Dialogos().messageBox(u"No se han podido comprimir todos los ficheros de datos.\r\nArchivos a comprimir: 1. "
                                         u"Archivos comprimidos: %1.\r\nSi continúa es posible que la copia de seguridad no sea completa."_s
                                             .arg(numFicheros_),
                                         mbYesNo | mbIconWarning)
                    != idYes)
                throw Cancelacion{};
        } catch (const Cancelacion&) {
            error_ = cancelado_ = true;
            Termina(u"Generación de copia de seguridad cancelada"_s);
        } catch (const Fallo& f) {
            error_ = true;
            Registra(f.motivo);
            Termina(u"Error generando copia de seguridad"_s);
            Dialogos().messageBox(u"Error comprimiendo datos. Excepción fatal en DLL."_s, mbOK | mbIconError);
        }
    }

    if (QFile::exists(fbkUNC)) QFile::remove(fbkUNC);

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
        // An unfinished copy leaves nothing of its own behind on the medium in use.
        if (error_)
            for (const QString& f : std::as_const(escritos_)) QFile::remove(f);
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
    std::vector<char> bloque(TamanoBloque);
    for (int n = 1; !cabecera || n <= cabecera->Volumenes;) {
        QString pide = u"Inserte el disco Copia de seguridad nº %1"_s.arg(n);
        if (cabecera) pide += u" de %1"_s.arg(cabecera->Volumenes);
        if (Dialogos().messageBox(pide, mbOKCancel | mbIconInformation) == idCancel)
            throw Cancelacion{u"Copia de seguridad cancelada por el usuario"_s};
        const auto marca = TMarcaDisco::Decodifica(LeeFichero(dir.filePath(kMarca), 13));
        if (!marca) {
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

bool TCopiaSeguridad::PreparaRestauracion(QString& motivo)
{
    const QString otras = u"Hay otras conexiones abiertas a la base de datos. Cierre todas las aplicaciones que accedan a los datos y reintente."_s;
    try {
        if (db::Services::otherAttachments(p_.BD) > 0) {
            motivo = otras;
            return false;
        }
        // Nobody may attach from here on; refused while anybody (a service too) still is.
        db::Services::shutdownExclusive(p_.BD);
        return true;
    } catch (const db::Error& e) {
        motivo = otras + u"\r\n"_s + e.message();
        return false;
    }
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
        Registra(u"ERROR GENERANDO COPIA DE SEGURIDAD."_s);
        Termina(u"Error restaurando copia de seguridad"_s);
        Dialogos().messageBox(u"Error copiando datos comprimidos."_s, mbOK | mbIconError);
    }

    const QString fbkUNC = p_.RutaUNC + kFbk;
    bool extraido = false;
    if (!error_) {
        maximo_ = 2;
        Progresa(0);
        emit Paso(u"Descomprimiendo datos"_s);
        QString motivo;
        const int n = Descomprime(motivo);
        extraido = n != 0;
        if (n == -2) {
            cancelado_ = error_ = true;
            Termina(u"Restauración de copia de seguridad cancelada"_s);
        } else if (n < 1) {
            error_ = true;
            if (n == 0) motivo = u"La copia no contiene el fichero de datos."_s;
            Registra(motivo);
            Termina(u"Error restaurando copia de seguridad"_s);
            Dialogos().messageBox(u"Error extrayendo datos. Excepción fatal en DLL.\r\n"_s + motivo, mbOK | mbIconError);
        }
    }

    bool cerradas = false;
    if (!error_) {
        Registra(u"Cerrando conexiones a la base de datos desde esta aplicación."_s);
        if (CierraConexiones) CierraConexiones();
        cerradas = true;
        QString motivo;
        bool apagada = false;
        if (PreparaRestauracion(motivo)) {
            apagada = true;
            emit Paso(u"Regenerando base de datos"_s);
            try {
                db::Services::restore(p_.BD, p_.RutaLocal + kFbk, [this](const QString& linea) {
                    if (!linea.isEmpty()) Registra(linea);
                    Responde();
                    return true;
                });
                apagada = false;  // the database restored is a new one, open to all
            } catch (const db::Error& e) {
                motivo = e.detail().isEmpty() ? e.message() : e.message() + u"\r\n"_s + e.detail();
            }
        }
        if (!motivo.isEmpty()) {
            error_ = true;
            Registra(u"Error regenerando base de datos: "_s + motivo);
            Termina(u"Error restaurando copia de seguridad"_s);
            Dialogos().messageBox(u"Error regenerando base de datos:\r\n"_s + motivo, mbOK | mbIconError);
        }
        if (apagada) {
            try {
                db::Services::bringOnline(p_.BD);
            } catch (const db::Error& e) {
                Registra(e.message());
            }
        }
    }

    Registra(u"Borrando ficheros temporales ZIP y FBK."_s);
    BorraTemporal(false);
    if (extraido && QFile::exists(fbkUNC)) QFile::remove(fbkUNC);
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
    return LeeSecretoConfiguracion(u"Opciones"_s, u"ClaveCopias"_s);
}
