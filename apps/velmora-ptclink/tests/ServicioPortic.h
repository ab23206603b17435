#pragma once
// What the Portic service tests share: a machine hive in a folder of the test with the
// service's settings, companies pointing at test databases.
#include "servicehost/tests/MaquinaServicio.h"
#include "testsupport/TestDatabase.h"

namespace pruebas {

struct MaquinaPrueba : MaquinaServicio {
    MaquinaPrueba() : MaquinaServicio(QStringLiteral("VelmoraPtcLinkService"), QStringLiteral("ptclink.log")) {}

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
        baseDatos(*c, bd);
        c->EscribeConfigInteger(QStringLiteral("BDCodigoEmpresa"), 1);
    }
};

} // namespace pruebas
