#pragma once
// Copies of the whole database to a folder or removable media and their restore: the engine's
// backup file, packed in a password-protected zip, cut into volumes "vMbackup.NNN" with the
// header "cabeza.vMb" and one marker "disco.vMb" per medium.
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <optional>

#include "db/Connection.h"

namespace platform { class Registry; }

// Days since 30 December 1899 as a double (whole days, time as the fraction).
double FechaCopiaDesde(const QDateTime& momento);
QDateTime FechaCopiaHacia(double dias);

// "cabeza.vMb": 24 bytes, little-endian. The archive size takes bytes 8 to 15 (its high half in
// what older copies left as zero), so archives of 4 GB and more are described whole.
struct TCabeceraCopia {
    quint16 Ficheros = 1;
    quint16 Volumenes = 1;
    qint32 Bloques = 2147483647;
    quint64 Tamano = 0;
    double Fecha = 0;  // date part only

    QByteArray Codifica() const;
    static std::optional<TCabeceraCopia> Decodifica(const QByteArray& bytes);
};

// "disco.vMb": 12 bytes, the volume number from 1 and the moment the copy began.
struct TMarcaDisco {
    qint32 Numero = 1;
    double FechaHora = 0;

    QByteArray Codifica() const;
    static std::optional<TMarcaDisco> Decodifica(const QByteArray& bytes);
};

// "vMbackup." and the number with at least three digits.
QString NombreVolumen(int numero);
// True for the names a copy writes: marker, header and volume files.
bool EsFicheroDeCopia(const QString& nombre);

inline constexpr qint32 BloquesSinDividir = 2147483647;
inline constexpr int TamanoBloque = 2048;

// Another database the program keeps for the company (the local accounting database): copied
// into the archive beside the transport database and restored with it.
struct TBaseCopia {
    QString Fichero;          // its entry in the archive ("Contabilidad.fbk")
    QString Nombre;           // for the messages ("La contabilidad CONTABILIDAD.FDB")
    db::ConnectionParams BD;
};

struct TParametrosCopia {
    db::ConnectionParams BD;   // database and credentials handed to the services
    QList<TBaseCopia> Otras;   // the company's other databases, in the copy and restored with it
    QString RutaLocal;         // folder of "Backup.fbk" as the database server sees it
    QString RutaUNC;           // the same folder as this workstation reaches it
    QString Clave;             // password of the archive
    bool Registro = true;      // keep the detailed log and save it beside the copy
    QString CarpetaTemporal;   // of the archive; the system's when empty
    platform::Registry* Usuario = nullptr;  // user hive for UltBackup; none: not kept
};

// A restore cut short (the program killed, the machine down) may leave the database in
// single-user maintenance and its work file in the clear. Run at each restore's start and at the
// program's start-up: the database is put back online when this program left it so, the one the
// restore had not begun to replace as it was (its description carries the restore's mark), and
// one the engine had begun to replace (this workstation's mark of the restore is left by a process
// gone) with `incompleta`; another cause of maintenance is left alone. The clear work file of that
// restore is removed. `texto` says what was done, for the log; empty when nothing was to do.
struct TRecuperacionRestauracion {
    bool enLinea = false;
    bool incompleta = false;
    QString texto;
    // Of an incomplete one: where that restore read the copy from and its work folders, so that
    // it can be run again (RepiteRestauracionInterrumpida).
    QString origen, rutaLocal, rutaUNC;
};
TRecuperacionRestauracion RecuperaRestauracionInterrumpida(const db::ConnectionParams& bd);
// The program's start-up: the database put back online and, when a restore of this workstation
// was cut while the engine regenerated it (the database may lack anything), that restore run
// again from the same copy, the user's confirmation already given. What was done goes to the log;
// false, with `error` set, when the database is left incomplete.
bool RecuperaRestauracionAlArrancar(const db::ConnectionParams& bd, QString& error);

// One copy or restore. Runs on the caller's thread and keeps it responsive; questions go
// through IDialogs.
class QLockFile;

class TCopiaSeguridad : public QObject {
    Q_OBJECT
public:
    explicit TCopiaSeguridad(TParametrosCopia parametros, QObject* parent = nullptr);
    ~TCopiaSeguridad() override;

    // Copy into folder Donde, volumes of at most Bloques blocks of 2048 bytes less one.
    void EjecutaBackup(const QString& donde, qint32 bloques = BloquesSinDividir);
    // Restore from folder Donde.
    void EjecutaRestore(const QString& donde);

    // Asked once the first volume's header is read; true goes on. The default asks a question.
    std::function<bool(const QDate& fecha)> ConfirmaRestauracion;
    // The program's own connections, closed before the restore service and reopened after.
    std::function<void()> CierraConexiones;
    std::function<void()> ReabreConexiones;

    // Called at each named step of writing a copy (tests stop the process there); none by default.
    static void EstableceInterrupcion(std::function<void(const QString& punto)> alPasar);
    static void Punto(const QString& nombre);

    bool Error() const { return error_; }
    bool Cancelado() const { return cancelado_; }
    int NumFicheros() const { return numFicheros_; }
    // The entries ("Backup.fbk", ...) whose database a restore replaced, and the day of its copy.
    const QStringList& Restauradas() const { return restauradas_; }
    QDate FechaCopia() const { return fechaCopia_; }
    // The company's other databases of the run.
    const QList<TBaseCopia>& Otras() const { return p_.Otras; }
    QString TextoFinal() const { return final_; }
    const QStringList& Log() const { return log_; }
    // Full path of the temporary archive of the run (empty before one was chosen).
    QString ArchivoTemporal() const { return zip_; }

public slots:
    void Cancela();

signals:
    void Paso(const QString& texto);
    void Progreso(int valor, int maximo);
    void Animacion(bool activa);
    void Final(const QString& texto);
    void Titulo(const QString& texto);

private:
    struct Cancelacion { QString motivo; };
    struct Fallo {
        QString motivo;
        bool aviso = false;  // the reason is what the user is told
    };

    QString FaltaConfiguracion() const;
    void Registra(const QString& linea);
    void Termina(const QString& texto);
    void Responde();
    void RetiraTemporalesHuerfanos();
    bool ReservaTemporal();
    void BorraTemporal(bool avisa);
    int Comprime();
    bool VerificaArchivo(QString& motivo);
    int Descomprime(QString& motivo);
    void EscribeVolumenes(const QString& destino, qint32 bloques);
    bool PideDisco(int n, int m, double fecha, qint64 necesarioKB, const QString& destino);
    void LeeVolumenes(const QString& origen);
    // `marca`: the transport database, which carries the restore's mark.
    bool PreparaRestauracion(const db::ConnectionParams& bd, bool marca, QString& motivo);
    void QuitaMarcaRestauracion();
    bool MarcaEstacionRestauracion(const QString& origen);
    void QuitaMarcaEstacion();
    void BorraTrabajo();
    void GuardaLog(const QString& fichero);
    void Progresa(qint64 valor);

    TParametrosCopia p_;
    bool error_ = false;
    bool cancelado_ = false;
    int numFicheros_ = 0;
    QString zip_;
    // Held while the temporary archive exists, beside it: a run killed leaves it to nobody, and a
    // later run removes that archive.
    std::unique_ptr<QLockFile> bloqueo_;
    // This workstation's mark of the restore under way (RecuperaRestauracionInterrumpida).
    std::unique_ptr<QLockFile> bloqueoRestauracion_;
    // The restore's mark on the database about to be replaced, and the description it had.
    bool marcada_ = false;
    QString descripcionAnterior_;
    QString final_;
    QStringList log_;
    QString nueva_;  // folder of the new copy on the medium in use, until it takes the earlier one's place
    QString fallida_;          // the entry whose database's backup failed
    QStringList extraidos_;    // entries a restore unpacked
    QStringList restauradas_;  // entries whose database a restore replaced
    QDate fechaCopia_;         // of the copy a restore read
    static std::function<void(const QString&)> interrupcion_;
    int maximo_ = 0;
};

// Finishes or undoes, in a copy's folder, the change from an earlier copy to a new one that a run
// cut short left: a new copy written whole and verified takes the earlier one's place, anything
// less is removed. False when a file could not be moved.
bool CompletaCambioCopia(const QString& carpeta);

// Last copy date and folder in the user hive's KeyInicial.
std::optional<QDate> LeeUltimaCopia(const platform::Registry& usuario);
void GuardaUltimaCopia(platform::Registry& usuario, const QDate& fecha);
QString LeeUltimaCarpeta(const platform::Registry& usuario);
void GuardaUltimaCarpeta(platform::Registry& usuario, const QString& carpeta);
// The archive password: key ClaveCopias of section Opciones of the configuration store, kept enciphered.
QString LeeClaveCopias();
