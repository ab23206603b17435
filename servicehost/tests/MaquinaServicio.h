#pragma once
// What the service tests share: a machine hive in a folder of the test with a service's
// settings, and a company's database settings written from test-database parameters.
#include <QFile>
#include <QTemporaryDir>
#include <memory>

#include "db/Connection.h"
#include "servicehost/UtilConfigServicio.h"

namespace pruebas {

struct MaquinaServicio {
    MaquinaServicio(QString servicio, QString ficheroLog) : servicio_(std::move(servicio)), ficheroLog_(std::move(ficheroLog)) {}

    QTemporaryDir etc;
    QString hive() const { return etc.filePath(QStringLiteral("registry.json")); }
    QString llave() const { return etc.filePath(QStringLiteral("secret.key")); }
    QString log() const { return etc.filePath(ficheroLog_); }

    std::unique_ptr<servicehost::TConfig> abre(const QString& subclave = QString()) const
    {
        return std::make_unique<servicehost::TConfig>(servicio_, subclave, hive(), std::make_unique<platform::SecretStore>(llave()));
    }
    // BDServer, BDPath, BDFilename, BDUsername and BDPassword of a company.
    static void baseDatos(servicehost::TConfig& c, const db::ConnectionParams& bd)
    {
        c.EscribeConfigString(QStringLiteral("BDServer"), bd.server);
        const int barra = bd.path.lastIndexOf(QLatin1Char('/'));
        c.EscribeConfigString(QStringLiteral("BDPath"), bd.path.left(barra));
        c.EscribeConfigString(QStringLiteral("BDFilename"), bd.path.mid(barra + 1));
        c.EscribeConfigString(QStringLiteral("BDUsername"), bd.user);
        c.EscribeConfigSecreto(QStringLiteral("BDPassword"), bd.password);
    }
    QString textoLog() const
    {
        QFile f(log());
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
    }

private:
    QString servicio_, ficheroLog_;
};

} // namespace pruebas
