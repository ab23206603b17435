#pragma once
// The update component: reads the signed update descriptor of the installation's channel over
// HTTPS, tells whether it offers a newer version, downloads and checks its files, replaces the
// program's files whole and starts the new copy with "-actualizado".
//
// Descriptor ("Velmora.INF" or "Velmora.Beta.INF"), signed with Ed25519 in "<descriptor>.sig"
// (the base64 signature of the descriptor's bytes):
//   [Velmora]
//   Version=2.1.0.7
//   Reinicio=1
//   [Programa]
//   velmora=<size> <sha256 hex>       (paths below the program folder)
//   [Scripts]
//   TRANSPORTES.FDB.SQL=<size> <sha256 hex>
#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>
#include <functional>

struct TOrigenActualizacion {
    QString Url;          // the channel's folder, ending in "/"
    bool Beta = false;
    QString FicheroCA;    // certificates trusted for the server; empty: the system's
    QString ClavePublica; // Ed25519 public key, base64 of its 32 bytes
    QString Descriptor() const { return Beta ? QStringLiteral("Velmora.Beta.INF") : QStringLiteral("Velmora.INF"); }
};

// Section Actualizacion of the configuration store: Servidor (address of the update server),
// Canal ("Beta" for the beta channel), CA, ClavePublica.
TOrigenActualizacion LeeOrigenActualizacion();

struct TFicheroActualizacion {
    QString Nombre;
    qint64 Tamano = 0;
    QByteArray Sha256; // raw
};

struct TDescriptorActualizacion {
    QString Version;
    bool Reinicio = true;
    QList<TFicheroActualizacion> Programa;
    QList<TFicheroActualizacion> Scripts;
    const TFicheroActualizacion* Script(const QString& nombre) const;
    // Reads the descriptor's text; throws EVelmora on anything it does not expect.
    static TDescriptorActualizacion Lee(const QByteArray& texto);
};

// True when version a (dotted numbers) is later than b.
bool VersionPosterior(const QString& a, const QString& b);
// Checks an Ed25519 signature (base64) of data with a public key (base64 of 32 bytes).
bool FirmaValida(const QByteArray& datos, const QByteArray& firmaBase64, const QString& clavePublica);

class TWebUpdate {
public:
    using Progreso = std::function<void(const QString& fichero, qint64 hecho, qint64 total)>;
    using Reinicio = std::function<bool(const QString& programa, const QStringList& argumentos)>;

    TWebUpdate(TOrigenActualizacion origen, QString carpetaPrograma, QString ficheroLog);

    // HTTP GET of a name of the channel's folder; throws EVelmora on failure. maximo bounds the size.
    QByteArray Descarga(const QString& nombre, qint64 maximo);
    // The descriptor, its signature checked; throws when missing, unsigned or tampered with.
    TDescriptorActualizacion LeeDescriptor();
    // A file listed in the descriptor, its size and SHA-256 checked.
    QByteArray DescargaVerificado(const TFicheroActualizacion& f);
    // Downloads and checks every program file, then replaces each whole. Returns Reinicio.
    bool Aplica(const TDescriptorActualizacion& d);
    // Starts the program again with "-actualizado"; false when it could not be started.
    bool ReiniciaPrograma(const QString& programa);

    void EstableceProgreso(Progreso p) { progreso_ = std::move(p); }
    void EstableceReinicio(Reinicio r) { reinicio_ = std::move(r); }
    const TOrigenActualizacion& Origen() const { return origen_; }

private:
    void Log(const QString& texto) const;
    TOrigenActualizacion origen_;
    QString carpeta_;
    QString log_;
    Progreso progreso_;
    Reinicio reinicio_;
};
