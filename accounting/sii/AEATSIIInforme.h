#pragma once
// What the reports of an issued and of a received invoice share: the settings of the exchange,
// the header, the brackets, the submission and its result.
#include <QByteArray>
#include <QString>

#include "accounting/sii/AEATSII.h"

class XmlDocument;
class XmlElement;

namespace sii {

class TSIIInforme {
public:
    virtual ~TSIIInforme() = default;

    QString Certificado;
    bool EntornoPruebas = false;
    bool Debug = false;
    QString DebugRuta;
    int Ejercicio = 0;
    QString Periodo;
    QString TitularNombreRazon;
    QString TitularNIF;
    TSIIListaDetalleIVA IVAs;
    Currency Total;

    // Where the certificates and the service are; the user's store and the configured hosts.
    TAlmacenCertificados Almacen = TAlmacenCertificados::DelUsuario();
    TSIIServidores Servidores = TSIIServidores::DeConfiguracion();

    // Appends one bracket; brackets are never merged.
    void AddIVA(Currency base, Currency tipo, Currency cuota, Currency tipoRecargo, Currency cuotaRecargo);

    // Builds the register, sends it and sets the results. Throws EVelmora only for a missing
    // certificate name; every other failure ends in ResultadoEstado 2 and its text.
    void Informar(bool modificacion);

    // The request document (the operation's wrapper element with its namespaces); throws
    // TSIIRegistroInvalido when the register cannot be written.
    QByteArray Peticion(bool modificacion) const;

    int ResultadoEstado() const { return resultado_.estado; }
    QString ResultadoMensaje() const { return resultado_.mensaje; }
    QString ResultadoCSV() const { return resultado_.csv; }

protected:
    virtual TLibroSII Libro() const = 0;
    // Appends the one register to the wrapper.
    virtual void EscribeRegistro(XmlElement raiz) const = 0;

    // PeriodoLiquidacion of the register.
    void EscribePeriodo(XmlElement registro) const;
    // NIF, or IDOtro with country, "02"/"04" and the identifier.
    static void EscribeIdentificacion(XmlElement padre, const QString& pais, const QString& nif);
    // The key or TSIIRegistroInvalido naming what is wrong.
    static QString Clave(std::optional<QString> clave, const QString& que, const QString& texto);

private:
    TResultadoSII resultado_;
};

}
