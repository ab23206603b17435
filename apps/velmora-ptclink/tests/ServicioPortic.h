#pragma once
// What the service tests share: a machine hive in a folder of the test with the service's
// settings, companies pointing at test databases.
#include <QFile>
#include <QTemporaryDir>

#include "servicehost/UtilConfigServicio.h"
#include "testsupport/TestDatabase.h"

namespace pruebas {

struct MaquinaPrueba {
    QTemporaryDir etc;
    QString hive() const { return etc.filePath(QStringLiteral("registry.json")); }
    QString llave() const { return etc.filePath(QStringLiteral("secret.key")); }
    QString log() const { return etc.filePath(QStringLiteral("ptclink.log")); }

    std::unique_ptr<servicehost::TConfig> abre(const QString& subclave = QString()) const
    {
        return std::make_unique<servicehost::TConfig>(QStringLiteral("VelmoraPtcLinkService"), subclave, hive(),
                                                      std::make_unique<platform::SecretStore>(llave()));
    }
    void general(int frecuencia, int esperaMaxima = 300) const
    {
        auto c = abre();
        c->EscribeConfigInteger(QStringLiteral("Frecuencia"), frecuencia);
        c->EscribeConfigInteger(QStringLiteral("NivelRegistro"), 1);
        c->EscribeConfigInteger(QStringLiteral("NivelEventos"), 0);
        c->EscribeConfigInteger(QStringLiteral("EsperaMaximaReconexion"), esperaMaxima);
        c->EscribeConfigString(QStringLiteral("LogFichero"), log());
        // The Portic endpoint of the tests: a local port nobody listens on.
        c->EscribeConfigString(QStringLiteral("WSURLProduccion"), QStringLiteral("http://127.0.0.1:9/soap/servlet/rpcrouter"));
    }
    void empresa(int numero, const QString& org, const db::ConnectionParams& bd) const
    {
        auto c = abre(QString::number(numero));
        c->EscribeConfigString(QStringLiteral("WSOrganizationCode"), org);
        c->EscribeConfigString(QStringLiteral("BDServer"), bd.server);
        const int barra = bd.path.lastIndexOf(QLatin1Char('/'));
        c->EscribeConfigString(QStringLiteral("BDPath"), bd.path.left(barra));
        c->EscribeConfigString(QStringLiteral("BDFilename"), bd.path.mid(barra + 1));
        c->EscribeConfigString(QStringLiteral("BDUsername"), bd.user);
        c->EscribeConfigSecreto(QStringLiteral("BDPassword"), bd.password);
        c->EscribeConfigInteger(QStringLiteral("BDCodigoEmpresa"), 1);
    }
    QString textoLog() const
    {
        QFile f(log());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }
};

} // namespace pruebas
