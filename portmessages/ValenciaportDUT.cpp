#include "portmessages/ValenciaportDUT.h"

#include "portmessages/ValenciaportLectura.h"

using namespace ValenciaportUtil;
using namespace ValenciaportLectura;

namespace {

// Merges one detail's text into a summary: "first + second", or whichever is not empty.
QString UneConMas(const QString& primero, const QString& segundo)
{
    if (segundo.isEmpty())
        return primero;
    if (primero.isEmpty())
        return segundo;
    return primero + QStringLiteral(" + ") + segundo;
}

void fechaMasTemprana(QDateTime& resumen, const QDateTime& detalle)
{
    if (FechaPositiva(detalle) && (!FechaPositiva(resumen) || resumen > detalle))
        resumen = detalle;
}

} // namespace

TValenciaportDUT::TValenciaportDUT() = default;
TValenciaportDUT::~TValenciaportDUT() = default;

std::unique_ptr<TValenciaportDUT> TValenciaportDUT::CreateXML(const QString& xml, Lectura modo)
{
    auto m = std::make_unique<TValenciaportDUT>();
    m->ProcesaXML(xml, modo);
    return m;
}

const TablaPropiedades& TValenciaportDUT::Propiedades() const
{
#define X(T, N, R) VP_ENTRADA(TValenciaportDUT, T, N, R)
    static const TablaPropiedades tabla({TVALENCIAPORTMENSAJE_PROPIEDADES(X) TVALENCIAPORTDUT_PROPIEDADES(X)});
#undef X
    return tabla;
}

void TValenciaportDUT::Limpia()
{
    TValenciaportMensaje::Limpia();
    FContainer1_LoadingUnloadingDetailsList.clear();
}

void TValenciaportDUT::ProcesaXML(const QString& xml, Lectura modo)
{
    Limpia();
    CargaXML(xml);
    CompruebaRaiz("UnifiedInlandTransportDocument");
    LeeCabecera(modo);

    const XmlElement cabecera = NodoHijo(Raiz(), "MessageHeader", Lectura::Estricta);
    FHeader_Type = TextoNodo(cabecera, "Type", modo);
    FHeader_Function = TextoNodo(cabecera, "Function", modo);

    const XmlElement dd = NodoHijo(Raiz(), "DocumentDetails", Lectura::Estricta);
    FOperationType = TextoNodo(dd, "OperationType", modo);
    FTransportType = TextoNodo(dd, "TransportType", modo);
    FIsRailTransport = XMLToBoolean(TextoNodo(dd, "IsRailTransport", modo));
    if (const XmlElement oc = dd.child("OceanCarrier")) {
        FOceanCarrier_SCAC = TextoNodo(oc, "SCAC", modo);
        FOceanCarrier_Name = TextoNodo(oc, "Name", modo);
    }
    FClosingTimeValidDate = XMLToDateTime(TextoNodo(dd, "ClosingTimeValidDate", modo));
    if (const XmlElement refs = dd.child("References")) {
        FPCSDocumentNumber = TextoNodo(refs, "PCSDocumentNumber", modo);
        FBookingNumber = TextoNodo(refs, "BookingNumber", modo);
        FBLNumber = TextoNodo(refs, "BLNumber", modo);
        FForwarderFileNumber = TextoNodo(refs, "ForwarderFileNumber", modo);
        FAssociatedDocumentReferenceNumbers =
            TextoGrupoNodos(refs, "AssociatedDocumentReferenceNumbers", modo, QStringLiteral(", "));
    }

    LeeParteGrupo(*this, dd, "CONTRACTING_PARTY", QStringLiteral("ContractingParty"), modo, true);
    LeeParteGrupo(*this, dd, "CONTAINER_PROVIDER", QStringLiteral("ContainerProvider"), modo, true);
    if (const XmlElement to = LeeParteGrupo(*this, dd, "TRANSPORT_OPERATOR", QStringLiteral("TransportOperator"), modo, false))
        FTransportOperator_AuthorizationNumber = TextoNodo(to, "AuthorizationNumber", modo);
    LeeParteGrupo(*this, dd, "RELEASE_COMPANY", QStringLiteral("ReleaseCompany"), modo, false);
    LeeParteGrupo(*this, dd, "ACCEPTANCE_COMPANY", QStringLiteral("AcceptanceCompany"), modo, false);
    LeeParteGrupo(*this, dd, "LOGISTICS_OPERATOR", QStringLiteral("LogisticsOperator"), modo, false);
    LeeParteGrupo(*this, dd, "IMPORTER", QStringLiteral("Importer"), modo, false);
    LeeParteGrupo(*this, dd, "SHIPPER", QStringLiteral("Shipper"), modo, false);

    LeeBuque(*this, dd.child("LoadingVesselDetails"), QStringLiteral("LoadingVessel"), "Call-sign", modo);
    LeeBuque(*this, dd.child("UnloadingVesselDetails"), QStringLiteral("UnloadingVessel"), "Call-sign", modo);
    LeePuertos(*this, dd, modo);

    // Every Remarks child of DocumentDetails, wherever it stands; texts of one type
    // are appended without separator.
    for (const XmlElement& r : dd.childElements()) {
        if (!r.hasLocalName("Remarks"))
            continue;
        const QString tipo = TextoNodo(r, "Type", Lectura::Tolerante);
        QString* destino = nullptr;
        if (tipo == QLatin1String("FROM_CONTRACTING_COMPANY")) destino = &FRemarks_FromContractingCompany;
        else if (tipo == QLatin1String("FROM_CONTAINER_PROVIDER")) destino = &FRemarks_FromContainerProvider;
        else if (tipo == QLatin1String("TO_TRANSPORT_OPERATOR")) destino = &FRemarks_ToTransportOperator;
        else if (tipo == QLatin1String("FROM_TRANSPORT_OPERATOR")) destino = &FRemarks_FromTransportOperator;
        else if (tipo == QLatin1String("SYSTEM")) destino = &FRemarks_System;
        if (destino)
            *destino += TextoNodo(r, "Remark", modo);
    }

    const XmlElement containers = NodoHijo(Raiz(), "Containers", Lectura::Estricta);
    LeeMercancia(*this, containers.child("Goods"), modo);
    if (const XmlElement cd = containers.child("ContainerDetails")) {
        LeeContenedor(*this, cd, OpcionesContenedor{}, modo);
        LeeDetallesCargaDescarga(cd, modo);
        LeeReefer(*this, cd.child("ReeferContainerDetails"), modo);
    }
    LeeTerminal(*this, containers.child("ReleaseDetails"),
                OpcionesTerminal{QStringLiteral("Release"), "TO_RELEASE_COMPANY", "ReleaseCompany",
                                 "ReleaseCompanyReference", true},
                modo);
    LeeTerminal(*this, containers.child("AcceptanceDetails"),
                OpcionesTerminal{QStringLiteral("Acceptance"), "TO_ACCEPTANCE_COMPANY", "AcceptanceCompany",
                                 "AcceptanceCompanyReference", true},
                modo);
    if (const XmlElement ta = containers.child("TransportAgent")) {
        FTransportAgent_PCSCode = TextoNodo(ta, "PCSCode", modo);
        FTransportAgent_Name = TextoNodo(ta, "Name", modo);
        FTransportAgent_NationalIdentity = TextoNodo(ta, "NationalIdentityNumber", modo);
        FTransportAgent_StreetAddress = TextoNodo(ta, "StreetAddress", modo);
        FTransportAgent_City = TextoNodo(ta, "City", modo);
        FTransportAgent_UNLOCODE = TextoNodo(ta, "UNLOCODE", modo);
        FTransportAgent_PostalCode = TextoNodo(ta, "PostalCode", modo);
        if (const XmlElement c = ta.child("ContactInformation")) {
            FTransportAgent_Contact1_Name = TextoNodo(c, "Name", modo);
            FTransportAgent_Contact1_Phone = TextoNodoGrupo(c, "ContactDetails", "Type", QStringLiteral("PHONE"), "Details", Lectura::Tolerante);
            FTransportAgent_Contact1_Email = TextoNodoGrupo(c, "ContactDetails", "Type", QStringLiteral("EMAIL"), "Details", Lectura::Tolerante);
            FTransportAgent_Contact1_Fax = TextoNodoGrupo(c, "ContactDetails", "Type", QStringLiteral("FAX"), "Details", Lectura::Tolerante);
        }
    }

    ComponeObservaciones();
}

void TValenciaportDUT::LeeDetallesCargaDescarga(XmlElement cd, Lectura modo)
{
    for (const XmlElement& e : cd.childElements()) {
        if (!e.hasLocalName("LoadingUnloadingDetails"))
            continue;
        auto d = std::make_unique<TValenciaportLoadingUnloadingDetails>();
        d->LocationName = TextoNodo(e, "LocationName", modo);
        d->Reference = TextoNodo(e, "Reference", modo);
        d->StreetAddress = TextoNodo(e, "StreetAddress", modo);
        d->City = TextoNodo(e, "City", modo);
        d->PostalCode = TextoNodo(e, "PostalCode", modo);
        if (const XmlElement f = e.child("DatesAndTimes")) {
            d->DateAndTimeContracting = XMLToDateTime(TextoNodo(f, "ProposedByContractingCompany", modo));
            d->DateAndTimeActual = XMLToDateTime(TextoNodo(f, "Actual", modo));
        }
        if (const XmlElement c = e.child("ContactInformation")) {
            d->ContactName = TextoNodo(c, "Name", modo);
            d->ContactPhone = TextoNodoGrupo(c, "ContactDetails", "Type", QStringLiteral("PHONE"), "Details", Lectura::Tolerante);
            d->ContactEmail = TextoNodoGrupo(c, "ContactDetails", "Type", QStringLiteral("EMAIL"), "Details", Lectura::Tolerante);
        }
        const TValenciaportLoadingUnloadingDetails& v = *d;
        FContainer1_LoadingUnloadingDetailsList.push_back(std::move(d));
        FContainer1_LoadingUnloading1_LocationName = UneConMas(FContainer1_LoadingUnloading1_LocationName, v.LocationName);
        FContainer1_LoadingUnloading1_Reference = UneConMas(FContainer1_LoadingUnloading1_Reference, v.Reference);
        FContainer1_LoadingUnloading1_StreetAddress = UneConMas(FContainer1_LoadingUnloading1_StreetAddress, v.StreetAddress);
        FContainer1_LoadingUnloading1_City = UneConMas(FContainer1_LoadingUnloading1_City, v.City);
        FContainer1_LoadingUnloading1_PostalCode = UneConMas(FContainer1_LoadingUnloading1_PostalCode, v.PostalCode);
        FContainer1_LoadingUnloading1_ContactName = UneConMas(FContainer1_LoadingUnloading1_ContactName, v.ContactName);
        FContainer1_LoadingUnloading1_ContactPhone = UneConMas(FContainer1_LoadingUnloading1_ContactPhone, v.ContactPhone);
        FContainer1_LoadingUnloading1_ContactEmail = UneConMas(FContainer1_LoadingUnloading1_ContactEmail, v.ContactEmail);
        fechaMasTemprana(FContainer1_LoadingUnloading1_DateAndTimeContracting, v.DateAndTimeContracting);
        fechaMasTemprana(FContainer1_LoadingUnloading1_DateAndTimeActual, v.DateAndTimeActual);
    }
}

void TValenciaportDUT::ComponeObservaciones()
{
    const QString crlf = QStringLiteral("\r\n");
    auto linea = [&](QString& destino, const char* etiqueta, const QString& texto) {
        if (!texto.isEmpty())
            destino += QString::fromUtf8(etiqueta) + texto + crlf;
    };
    for (QString* d : {&FRemarks_ReleaseCalculated, &FRemarks_AcceptanceCalculated}) {
        linea(*d, "De la Empresa Contratante: ", FRemarks_FromContractingCompany);
        linea(*d, "Del Proveedor del Equipamiento: ", FRemarks_FromContainerProvider);
        linea(*d, "Para el Operador de Transporte: ", FRemarks_ToTransportOperator);
        linea(*d, "Del Operador de Transporte: ", FRemarks_FromTransportOperator);
        if (d == &FRemarks_ReleaseCalculated)
            linea(*d, "Observaciones para la empresa de entrega: ", FRelease_Remark);
        else
            linea(*d, "Observaciones para la empresa de admision: ", FAcceptance_Remark);
        linea(*d, "Del sistema: ", FRemarks_System);
    }
}

std::unique_ptr<TValenciaportDUT> TValenciaportDUT::CreateBasicoXML(const QString& xml, Lectura modo)
{
    auto m = std::make_unique<TValenciaportDUT>();
    m->CargaXML(xml);
    m->CompruebaRaiz("UnifiedInlandTransportDocument");
    const XmlElement cabecera = NodoHijo(m->Raiz(), "MessageHeader", Lectura::Estricta);
    m->FHeader_SenderIdentification = TextoNodo(cabecera, "SenderIdentification", modo);
    m->FHeader_RecipientIdentification = TextoNodo(cabecera, "RecipientIdentification", modo);
    m->FHeader_Number = TextoNodo(cabecera, "Number", modo);
    m->FHeader_DateAndTime = XMLToDateTime(TextoNodo(cabecera, "DateAndTime", modo));
    m->FHeader_Type = TextoNodo(cabecera, "Type", modo);
    m->FHeader_Function = TextoNodo(cabecera, "Function", modo);
    // Past the header, a missing branch leaves its fields empty in the tolerant mode.
    const XmlElement dd = NodoHijo(m->Raiz(), "DocumentDetails", modo);
    if (dd.isNull())
        return m;
    if (const XmlElement refs = NodoHijo(dd, "References", modo)) {
        m->FPCSDocumentNumber = TextoNodo(refs, "PCSDocumentNumber", modo);
        m->FBookingNumber = TextoNodo(refs, "BookingNumber", modo);
    }
    if (const XmlElement cp = BuscaNodoGrupo(dd, "Parties", "Type", QStringLiteral("CONTAINER_PROVIDER"), modo)) {
        m->FContainerProvider_PCSCode = TextoNodo(cp, "PCSCode", modo);
        m->FContainerProvider_Name = TextoNodo(cp, "Name", modo);
    }
    const XmlElement containers = NodoHijo(m->Raiz(), "Containers", modo);
    if (containers.isNull())
        return m;
    if (const XmlElement cd = BuscaNodoGrupo(containers, "ContainerDetails", "ItemNumber", QStringLiteral("1"), modo))
        m->FContainer1_PlateNumber = TextoNodo(cd, "PlateNumber", modo);
    return m;
}
