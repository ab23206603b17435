#pragma once
// The user access log and the storage figures that the administrator's list windows show.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

class TContextoSesion;
namespace db {
class RecordSet;
}

// A row of LOG_USERACCESS with the user's full name and login (empty for a user that no longer
// exists).
struct TAccesoUsuario {
    qint64 ID = 0;
    std::optional<qint64> IDLOGOPER;
    std::optional<int> USER_ID;
    QDateTime SYSTIME;
    QString CLIENT_ADDRESS;
    QString DATESTRNEW;
    QString TIMESTRNEW;
    QString NOMBRE;
    QString LOGIN;
};

// A user's quota and used space (SEGURIDADUSERS.CUOTA, USADO); a size nobody recorded stays empty
// and so does the available space computed from it.
struct TCuotaUsuario {
    int USERID = 0;
    QString NOMBRE;
    QString LOGIN;
    std::optional<qint64> CUOTA;
    std::optional<qint64> USADO;
    std::optional<qint64> Disponible() const;
    QString StrCuota() const;
    QString StrUsado() const;
    QString StrDisponible() const;
};

// The space of the disk that holds a folder, as the system reports it.
struct TEspacioDisco {
    QString Ruta;
    qint64 Total = 0;
    qint64 Disponible = 0;  // available to this user
    qint64 Usado() const { return Total - Disponible; }
};

class TDMUsuariosLog : public QObject {
    Q_OBJECT
public:
    explicit TDMUsuariosLog(TContextoSesion& sesion, QObject* parent = nullptr);

    // The accesses whose date lies between the two dates, both included; an absent bound is no
    // bound. Oldest first.
    QList<TAccesoUsuario> Accesos(const std::optional<QDate>& FechaDesde, const std::optional<QDate>& FechaHasta) const;
    // Every user with the recorded quota and use, by name.
    QList<TCuotaUsuario> Cuotas() const;
    // The row of the user, or none (also when usuario is -1).
    static std::optional<TCuotaUsuario> CuotaDe(const QList<TCuotaUsuario>& cuotas, int usuario);

    // The disk of the folder (the document store); none when the system cannot tell.
    static std::optional<TEspacioDisco> EspacioDisco(const QString& carpeta);
    // The bytes used by the files under a folder (the document store), none when it cannot be read.
    static std::optional<qint64> TamanoCarpeta(const QString& carpeta);
    // Measures the space each user takes: the files under the user's upload folder of the current
    // company (profile RDPRUTAINICIALGESTOR), stored as USADO. Users without such a folder, or
    // whose folder cannot be read from here, keep the figure they had. Returns the users measured.
    int MideUsados() const;
    // The size of the session's database file, none when the file is not reachable from here.
    std::optional<qint64> TamanoBaseDatos() const;

    // The list windows' sets: the accesses (parameters DESDE and HASTA, see FiltraAccesos) and the
    // quotas with the calculated Disponible, StrCuota, StrUsado and StrDisponible; titled.
    static void PreparaAccesos(db::RecordSet& r);
    static void FiltraAccesos(db::RecordSet& r, const std::optional<QDate>& FechaDesde, const std::optional<QDate>& FechaHasta);
    static void PreparaCuotas(db::RecordSet& r);
    // The document store root of the current company (EMPRESAS.RUTAIMAGENES).
    QString RutaDocumentos() const;

private:
    TContextoSesion& sesion_;
};
