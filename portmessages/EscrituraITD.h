#pragma once
// The parties and the release/acceptance blocks of an inland transport details message, written
// once for both XML writers. An `Escritor` offers:
//   Nodo grupo(Nodo, const char*)                         a new child element
//   void texto(Nodo, const char*, const QString&, int)    a cut text child, left out when empty
//   void fecha(Nodo, const char*, const QDateTime&)       a date child, left out when not set
//   void pares(Nodo, const char*, const QStringList&)     a child of name/text pairs
#include <QDateTime>
#include <QString>
#include <QStringList>

namespace itd {

struct Parte {
    const QString &pcsCode, &name, &nif, &documentReference, &streetAddress, &city, &postalCode;
    const QString &contactName, &contactPhone, &contactEmail, &contactFax;
};

struct Terminal {
    const QDateTime& estimated;
    const QString &voyage, &truck, &trailer, &driverName, &driverId, &driverPhone, &sealProvider, &sealValue;
};

template <class Escritor>
void EscribeParte(const Escritor& w, typename Escritor::Nodo nodo, const Parte& p)
{
    w.texto(nodo, "PCSCode", p.pcsCode, 4);
    w.texto(nodo, "Name", p.name, 175);
    w.texto(nodo, "NationalIdentityNumber", p.nif, 35);
    w.texto(nodo, "DocumentReference", p.documentReference, 35);
    w.texto(nodo, "StreetAddress", p.streetAddress, 175);
    w.texto(nodo, "City", p.city, 35);
    w.texto(nodo, "PostalCode", p.postalCode, 10);
    if (p.contactName.isEmpty())
        return;
    auto c = w.grupo(nodo, "ContactInformation");
    w.texto(c, "Name", p.contactName, 35);
    const QString tipo = QStringLiteral("Type"), detalle = QStringLiteral("Details");
    w.pares(c, "ContactDetails", {tipo, QStringLiteral("PHONE"), detalle, p.contactPhone});
    w.pares(c, "ContactDetails", {tipo, QStringLiteral("EMAIL"), detalle, p.contactEmail});
    w.pares(c, "ContactDetails", {tipo, QStringLiteral("FAX"), detalle, p.contactFax});
}

template <class Escritor>
void EscribeTerminal(const Escritor& w, typename Escritor::Nodo nodo, const Terminal& t)
{
    w.fecha(nodo, "EstimatedDateAndTime", t.estimated);
    // Driver and seals go only with a truck.
    if (t.truck.isEmpty())
        return;
    auto rt = w.grupo(nodo, "RoadTransportDetails");
    w.texto(rt, "VoyageNumber", t.voyage, 17);
    w.texto(rt, "TruckPlateNumber", t.truck, 9);
    w.texto(rt, "TrailerPlateNumber", t.trailer, 9);
    if (!t.driverName.isEmpty()) {
        auto d = w.grupo(rt, "DriverDetails");
        w.texto(d, "Name", t.driverName, 35);
        w.texto(d, "NationalIdentityNumber", t.driverId, 35);
        w.texto(d, "PhoneNumber", t.driverPhone, 15);
    }
    if (!t.sealValue.isEmpty()) {
        auto s = w.grupo(nodo, "Seals");
        w.texto(s, "Provider", t.sealProvider, 10);
        w.texto(s, "Value", t.sealValue, 35);
    }
}

} // namespace itd
