/*
 * Works out where a company's documents live on disk and makes those folders. In the first type,
 * DesdeRaiz only joins strings into a full set of paths, Crea then makes them on disk, and Carpeta
 * picks one by the name of the table a record comes from. The second type starts from the database
 * path instead: Raiz chooses the common folder, En names three folders under it, and Crea makes
 * them. An empty path stands for "not configured" throughout and is skipped when folders are
 * created.
 */
#include "core/RutasDocumentos.h"

#include <QDir>
#include <QFileInfo>

#include "base/Excepciones.h"
#include "platform/SpecialFolders.h"

namespace {

const QString kBarra = QStringLiteral("/");

QString conBarra(const QString& carpeta)
{
    // An empty folder stays empty: adding the slash would turn "not configured" into "/", the root
    // of the file system.
    if (carpeta.isEmpty() || carpeta.endsWith(QLatin1Char('/')))
        return carpeta;
    return carpeta + kBarra;
}

} // namespace

TRutasDocumentos TRutasDocumentos::DesdeRaiz(const QString& rutaImagenesSimple, int empresa)
{
    TRutasDocumentos r;
    // A blank root leaves every path empty, so Crea makes nothing and returns true, and Carpeta
    // answers empty for each table.
    if (rutaImagenesSimple.trimmed().isEmpty())
        return r;
    r.RutaImagenesSimple = conBarra(rutaImagenesSimple);
    // Root "/srv/img" and company 3 give "/srv/img/3/", and from it "/srv/img/3/Viajes/" and the
    // rest. The final slash matters, since the folder names below are appended directly.
    r.RutaImagenes = r.RutaImagenesSimple + QString::number(empresa) + kBarra;
    const QString& b = r.RutaImagenes;
    r.RutaDocumentosViajes = b + QStringLiteral("Viajes/");
    r.RutaDocumentosGrupajes = b + QStringLiteral("Grupajes/");
    r.RutaDocumentosClientes = b + QStringLiteral("Clientes/");
    r.RutaDocumentosAlbaranes = b + QStringLiteral("Albaranes/");
    r.RutaDocumentosLogisticaEntrada = b + QStringLiteral("Logística Entrada/");
    r.RutaDocumentosLogisticaSalida = b + QStringLiteral("Logística Salida/");
    r.RutaDocumentosTransportistas = b + QStringLiteral("Transportistas/");
    r.RutaDocumentosProveedores = b + QStringLiteral("Proveedores/");
    r.RutaDocumentosVehiculos = b + QStringLiteral("Vehiculos/");
    r.RutaDocumentosConductores = b + QStringLiteral("Conductores/");
    r.RutaDocumentosAlbEntrada = b + QStringLiteral("AlbEntrada/");
    r.RutaDocumentosFacRecibidas = b + QStringLiteral("Facturas Recibidas/");
    r.RutaDocumentosFacturas = b + QStringLiteral("Facturas/");
    r.RutaDocumentosBancos = b + QStringLiteral("Bancos/");
    r.RutaDocumentosEmpresa = b + QStringLiteral("Empresa/");
    r.RutaDocumentosLogistica = b + QStringLiteral("Logística/");
    return r;
}

bool TRutasDocumentos::Crea(QString* carpetaFallida) const
{
    for (const QString& c : {RutaDocumentosViajes, RutaDocumentosGrupajes, RutaDocumentosClientes,
                             RutaDocumentosAlbaranes, RutaDocumentosLogisticaEntrada, RutaDocumentosLogisticaSalida,
                             RutaDocumentosTransportistas, RutaDocumentosProveedores, RutaDocumentosVehiculos,
                             RutaDocumentosConductores, RutaDocumentosAlbEntrada, RutaDocumentosFacRecibidas,
                             RutaDocumentosFacturas, RutaDocumentosBancos, RutaDocumentosEmpresa,
                             RutaDocumentosLogistica}) {
        // mkpath also makes the missing parents, so the root and the company folder come into
        // being here, and it succeeds for a folder that already exists. The first failure stops
        // the loop; folders made before it stay.
        if (!c.isEmpty() && !QDir().mkpath(c)) {
            if (carpetaFallida)
                *carpetaFallida = c;
            return false;
        }
    }
    return true;
}

// The comparison is exact and case sensitive, so "Viajes" finds nothing while "viajes" does. Trip
// incidents share the folder of the trips.
QString TRutasDocumentos::Carpeta(const QString& origenTabla) const
{
    const QString t = origenTabla;
    if (t == QLatin1String("viajes") || t == QLatin1String("viajesincidencias"))
        return RutaDocumentosViajes;
    if (t == QLatin1String("grupajes"))
        return RutaDocumentosGrupajes;
    if (t == QLatin1String("facturas"))
        return RutaDocumentosFacturas;
    if (t == QLatin1String("facturasajenas"))
        return RutaDocumentosFacRecibidas;
    if (t == QLatin1String("albaranes"))
        return RutaDocumentosAlbaranes;
    if (t == QLatin1String("albentrada"))
        return RutaDocumentosAlbEntrada;
    if (t == QLatin1String("logisticaalbentrada"))
        return RutaDocumentosLogisticaEntrada;
    if (t == QLatin1String("logisticaalbsalida"))
        return RutaDocumentosLogisticaSalida;
    if (t == QLatin1String("logistica"))
        return RutaDocumentosLogistica;
    if (t == QLatin1String("clientes"))
        return RutaDocumentosClientes;
    if (t == QLatin1String("transportistas"))
        return RutaDocumentosTransportistas;
    if (t == QLatin1String("conductores"))
        return RutaDocumentosConductores;
    if (t == QLatin1String("vehiculos"))
        return RutaDocumentosVehiculos;
    if (t == QLatin1String("proveedores"))
        return RutaDocumentosProveedores;
    if (t == QLatin1String("cuentasbancosempresa"))
        return RutaDocumentosBancos;
    if (t == QLatin1String("empresas"))
        return RutaDocumentosEmpresa;
    return {};
}

QString TCarpetasEmpresa::Raiz(const QString& rutaBaseDatos)
{
    if (rutaBaseDatos.trimmed().isEmpty()) return platform::SpecialFolders::dataHome();
    // The database's folder is wrapped in a QFileInfo again so that fileName() gives its last
    // part. "/v/Datos/x.fdb" gives "/v", while "/v/otros/x.fdb" gives "/v/otros". The name "Datos"
    // is matched with its exact case.
    const QFileInfo datos(QFileInfo(rutaBaseDatos).absolutePath());
    if (datos.fileName() == QLatin1String("Datos")) return QDir::cleanPath(datos.absolutePath());
    return QDir::cleanPath(datos.absoluteFilePath());
}

TCarpetasEmpresa TCarpetasEmpresa::En(const QString& raiz)
{
    // Only names are built here, nothing is made on disk. Unlike the paths of TRutasDocumentos,
    // these don't end in "/".
    const QDir d(raiz);
    return {d.filePath(QStringLiteral("Documentos")), d.filePath(QStringLiteral("Copias")), d.filePath(QStringLiteral("EDI"))};
}

void TCarpetasEmpresa::Crea() const
{
    // Stops with an exception at the first folder that fails; those already made remain, and a
    // later call accepts them as they are.
    for (const QString& c : {Documentos, Copias, EDI})
        if (!c.isEmpty() && !QDir().mkpath(c)) throw EVelmora(QStringLiteral("No se puede crear la carpeta %1").arg(c));
}
