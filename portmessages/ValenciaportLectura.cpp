#include "portmessages/ValenciaportLectura.h"

#include "xml/XmlError.h"

using namespace ValenciaportUtil;

namespace ValenciaportLectura {

namespace {

void pon(TValenciaportMensaje& m, const QString& prefijo, const char* sufijo, const ValorPropiedad& valor)
{
    m.SetValor(prefijo + QLatin1String(sufijo), valor);
}

void texto(TValenciaportMensaje& m, const QString& prefijo, const char* sufijo, XmlElement nodo,
           std::string_view elemento, Lectura modo)
{
    pon(m, prefijo, sufijo, TextoNodo(nodo, elemento, modo));
}

} // namespace

void LeeParte(TValenciaportMensaje& m, XmlElement parte, const QString& prefijo, Lectura modo)
{
    texto(m, prefijo, "_PCSCode", parte, "PCSCode", modo);
    texto(m, prefijo, "_Name", parte, "Name", modo);
    texto(m, prefijo, "_NationalIdentityNumber", parte, "NationalIdentityNumber", modo);
    texto(m, prefijo, "_DocumentReference", parte, "DocumentReference", modo);
    texto(m, prefijo, "_StreetAddress", parte, "StreetAddress", modo);
    texto(m, prefijo, "_City", parte, "City", modo);
    texto(m, prefijo, "_PostalCode", parte, "PostalCode", modo);
    texto(m, prefijo, "_UNLOCODE", parte, "UNLOCODE", Lectura::Tolerante);
    const XmlElement contacto = parte.child("ContactInformation");
    if (contacto.isNull())
        return;
    texto(m, prefijo, "_Contact1_Name", contacto, "Name", modo);
    pon(m, prefijo, "_Contact1_Phone", TextoNodoGrupo(contacto, "ContactDetails", "Type", QStringLiteral("PHONE"), "Details", Lectura::Tolerante));
    pon(m, prefijo, "_Contact1_Email", TextoNodoGrupo(contacto, "ContactDetails", "Type", QStringLiteral("EMAIL"), "Details", Lectura::Tolerante));
    pon(m, prefijo, "_Contact1_Fax", TextoNodoGrupo(contacto, "ContactDetails", "Type", QStringLiteral("FAX"), "Details", Lectura::Tolerante));
}

XmlElement LeeParteGrupo(TValenciaportMensaje& m, XmlElement documentDetails, const char* tipo,
                         const QString& prefijo, Lectura modo, bool requerida)
{
    const XmlElement parte = BuscaNodoGrupo(documentDetails, "Parties", "Type", QString::fromLatin1(tipo),
                                            requerida ? Lectura::Estricta : Lectura::Tolerante);
    if (!parte.isNull())
        LeeParte(m, parte, prefijo, modo);
    return parte;
}

void LeeBuque(TValenciaportMensaje& m, XmlElement buque, const QString& prefijo, std::string_view callSign,
              Lectura modo)
{
    if (buque.isNull())
        return;
    texto(m, prefijo, "_VesselName", buque, "VesselName", modo);
    texto(m, prefijo, "_CallSign", buque, callSign, modo);
    texto(m, prefijo, "_VoyageNumber", buque, "VoyageNumber", modo);
    texto(m, prefijo, "_BerthRequestNumber", buque, "BerthRequestNumber", modo);
}

void LeePuertos(TValenciaportMensaje& m, XmlElement documentDetails, Lectura modo)
{
    static const std::pair<const char*, const char*> puertos[] = {
        {"ORIGIN", "PortOrigin"}, {"LOADING", "PortLoading"}, {"DISCHARGE", "PortDischarge"},
        {"DESTINATION", "PortDestination"}};
    for (const auto& [funcion, prefijo] : puertos) {
        const XmlElement p =
            BuscaNodoGrupo(documentDetails, "Ports", "Function", QString::fromLatin1(funcion), Lectura::Tolerante);
        if (p.isNull())
            continue;
        texto(m, QString::fromLatin1(prefijo), "_UNLOCODE", p, "UNLOCODE", modo);
        texto(m, QString::fromLatin1(prefijo), "_Name", p, "Name", modo);
    }
}

void LeeMercancia(TValenciaportMensaje& m, XmlElement g, Lectura modo)
{
    if (g.isNull())
        return;
    const QString pre = QStringLiteral("Container1_Goods");
    pon(m, pre, "_ItemNumber", XMLToIntegerDef(TextoNodo(g, "ItemNumber", modo), 1));
    pon(m, pre, "_NumberOfPackages", XMLToIntegerDef(TextoNodo(g, "NumberOfPackages", modo), 0));
    if (const XmlElement tp = g.child("TypeOfPackages")) {
        texto(m, pre, "_TypeOfPackagesCode", tp, "Code", modo);
        texto(m, pre, "_TypeOfPackagesDescription", tp, "Description", modo);
    }
    texto(m, pre, "_Code", g, "Code", modo);
    texto(m, pre, "_Description", g, "Description", modo);
    pon(m, pre, "_GrossWeight", XMLToIntegerDef(TextoNodo(g, "GrossWeight", modo), 0));
    if (const XmlElement dg = g.child("DangerousGoodDetails")) {
        texto(m, pre, "_DangerousUNDGCode", dg, "UNDGCode", modo);
        texto(m, pre, "_DangerousUNDGDescription", dg, "UNDGDescription", modo);
        if (const XmlElement c = dg.child("ContactInformation")) {
            texto(m, pre, "_DangerousContactName", c, "Name", modo);
            pon(m, pre, "_DangerousContactPhone", TextoNodoGrupo(c, "ContactDetails", "Type", QStringLiteral("PHONE"), "Details", Lectura::Tolerante));
            pon(m, pre, "_DangerousContactEmail", TextoNodoGrupo(c, "ContactDetails", "Type", QStringLiteral("EMAIL"), "Details", Lectura::Tolerante));
        }
    }
}

void LeeContenedor(TValenciaportMensaje& m, XmlElement cd, const OpcionesContenedor& opciones, Lectura modo)
{
    const QString pre = QStringLiteral("Container1");
    pon(m, pre, "_ItemNumber", XMLToIntegerDef(TextoNodo(cd, "ItemNumber", modo), 1));
    texto(m, pre, "_PlateNumber", cd, "PlateNumber", modo);
    texto(m, pre, "_ISOType", cd, "ISOType", modo);
    texto(m, pre, "_ISODescription", cd, "ISODescription", modo);
    if (const XmlElement fe = cd.child("FullOrEmptyState")) {
        if (opciones.release)
            texto(m, pre, "_ReleaseFullOrEmpty", fe, "Release", modo);
        if (opciones.acceptance)
            texto(m, pre, "_AcceptanceFullOrEmpty", fe, "Acceptance", modo);
        texto(m, pre, "_FullDetails", fe, "FullContainerDetails", modo);
    }
    if (const XmlElement w = cd.child("Weights")) {
        pon(m, pre, "_WeightTare", XMLToIntegerDef(TextoNodo(w, "Tare", modo), 0));
        pon(m, pre, "_WeightMaximum", XMLToIntegerDef(TextoNodo(w, "Maximum", modo), 0));
        pon(m, pre, "_WeightGross", XMLToIntegerDef(TextoNodo(w, "Gross", modo), 0));
        pon(m, pre, "_WeightGrossVerified", XMLToBoolean(TextoNodo(w, "IsGrossVerified", Lectura::Tolerante)));
    }
    if (const XmlElement o = cd.child("OversizeDimensions")) {
        pon(m, pre, "_OversizeFront", XMLToIntegerDef(TextoNodo(o, "Front", modo), 0));
        pon(m, pre, "_OversizeBack", XMLToIntegerDef(TextoNodo(o, "Back", modo), 0));
        pon(m, pre, "_OversizeLeft", XMLToIntegerDef(TextoNodo(o, "Left", modo), 0));
        pon(m, pre, "_OversizeRight", XMLToIntegerDef(TextoNodo(o, "Right", modo), 0));
        pon(m, pre, "_OversizeHeight", XMLToIntegerDef(TextoNodo(o, "Height", modo), 0));
    }
    texto(m, pre, "_CustomsStatus", cd, "CustomsStatus", modo);
    if (const XmlElement l = cd.child("LeasingAgencyDetails")) {
        texto(m, pre, "_LeasingAgencySCAC", l, "SCAC", modo);
        texto(m, pre, "_LeasingAgencyName", l, "Name", modo);
        texto(m, pre, "_LeasingAgencyReference", l, "Reference", modo);
    }
    pon(m, pre, "_AdditionalInstructions", TextoGrupoNodos(cd, "AdditionalInstructions", modo, QStringLiteral(", ")));
    pon(m, pre, "_InspectionAndPositioning",
        TextoGrupoNodos(cd, "InspectionAndPositioningDetails", modo, QStringLiteral(", ")));
}

void LeeReefer(TValenciaportMensaje& m, XmlElement r, Lectura modo)
{
    if (r.isNull())
        return;
    const QString pre = QStringLiteral("Container1_Reefer");
    pon(m, pre, "_ConnectOnTruck", XMLToBooleanAmplio(TextoNodo(r, "ConnectOnTruck", modo)));
    pon(m, pre, "_ConnectInTerminal", XMLToBooleanAmplio(TextoNodo(r, "ConnectInTerminal", modo)));
    // Temperature and air flow are read in a protected step: a bad value is dropped
    // and the parse goes on (the units are then not read).
    auto protegido = [&](const char* grupo, const char* valor, const char* unidades) {
        const XmlElement g = r.child(std::string_view(grupo));
        if (g.isNull())
            return;
        try {
            pon(m, pre, valor, XMLToCurrency(TextoNodo(g, "Value", modo)));
            pon(m, pre, unidades, TextoNodo(g, "Units", modo));
        } catch (const XmlError&) {
        }
    };
    protegido("TemperatureSettings", "_TemperatureValue", "_TemperatureUnits");
    texto(m, pre, "_VentSettings", r, "VentSettings", modo);
    protegido("AirFlowSettings", "_AirFlowValue", "_AirFlowUnits");
    pon(m, pre, "_HumidityPercentage", XMLToCurrencyDef(TextoNodo(r, "HumidityPercentage", modo), Currency()));
    pon(m, pre, "_Humidifier", XMLToBooleanAmplio(TextoNodo(r, "Humidifier", modo)));
    pon(m, pre, "_GeneratorSet", XMLToBooleanAmplio(TextoNodo(r, "GeneratorSet", modo)));
    if (const XmlElement a = r.child("ControlledAtmosphereSettings")) {
        pon(m, pre, "_AtmosphereOxygenPercentage", XMLToCurrencyDef(TextoNodo(a, "OxygenPercentage", modo), Currency()));
        pon(m, pre, "_AtmosphereNitrogenPercentage", XMLToCurrencyDef(TextoNodo(a, "NitrogenPercentage", modo), Currency()));
        pon(m, pre, "_AtmosphereCarbonDioxidePercentage",
            XMLToCurrencyDef(TextoNodo(a, "CarbonDioxidePercentage", modo), Currency()));
    }
    texto(m, pre, "_AdditionalInstructions", r, "AdditionalInstructions", modo);
}

QString ObservacionTerminal(XmlElement terminal, const char* tipo, Lectura modo)
{
    QString obs = TextoNodoGrupo(terminal, "Remarks", "Type", QString::fromLatin1(tipo), "Remark", modo);
    const QString sistema =
        TextoNodoGrupo(terminal, "Remarks", "Type", QStringLiteral("SYSTEM"), "Remark", Lectura::Tolerante);
    if (!sistema.isEmpty())
        obs = Recorta(obs + QStringLiteral("\r\n-- DEL SISTEMA --\r\n") + sistema);
    return obs;
}

void LeeTerminal(TValenciaportMensaje& m, XmlElement t, const OpcionesTerminal& o, Lectura modo)
{
    if (t.isNull())
        return;
    const QString& pre = o.prefijo;
    if (o.empresa) {
        const XmlElement empresa = t.child(std::string_view(o.empresa));
        if (!empresa.isNull())
            LeeParte(m, empresa, QString::fromLatin1(o.empresa), modo);
    }
    if (const XmlElement cl = t.child("ContainerLine")) {
        texto(m, pre, "_ContainerLineCode", cl, "Code", modo);
        texto(m, pre, "_ContainerLineName", cl, "Name", modo);
    }
    if (const XmlElement r = t.child("References")) {
        if (o.referenciaProveedor)
            texto(m, pre, "_ContainerProviderReference", r, "ContainerProviderReference", modo);
        if (o.referenciaEmpresa)
            m.SetValor(pre + QLatin1Char('_') + pre + QLatin1String("CompanyReference"),
                       TextoNodo(r, std::string_view(o.referenciaEmpresa), modo));
        texto(m, pre, "_PCSDocumentNumber", r, "PCSDocumentNumber", modo);
        texto(m, pre, "_BarCode", r, "BarCode", modo);
        texto(m, pre, "_LocatorCode", r, "LocatorCode", modo);
        texto(m, pre, "_ContainerListReference", r, "ContainerListReference", modo);
    }
    if (const XmlElement d = t.child("DatesAndTimes")) {
        pon(m, pre, "_ClosingTimeValidDate", XMLToDateTime(TextoNodo(d, "ClosingTimeValidDate", modo)));
        pon(m, pre, "_ExpirationDateAndTime", XMLToDateTime(TextoNodo(d, "Expiration", modo)));
        pon(m, pre, "_ValidFromDateAndTime", XMLToDateTime(TextoNodo(d, "ValidFrom", modo)));
        pon(m, pre, "_ProposedContractingDateAndTime", XMLToDateTime(TextoNodo(d, "ProposedByContractingCompany", modo)));
        pon(m, pre, "_ActualDateAndTime", XMLToDateTime(TextoNodo(d, "Actual", modo)));
    }
    pon(m, pre, "_Remark", ObservacionTerminal(t, o.tipoObservacion, modo));
    if (const XmlElement s = t.child("Seals")) {
        texto(m, pre, "_SealProvider", s, "Provider", modo);
        texto(m, pre, "_SealValue", s, "Value", modo);
    }
    if (const XmlElement rt = t.child("RoadTransportDetails")) {
        texto(m, pre, "_RoadTransportDetailsVoyageNumber", rt, "VoyageNumber", modo);
        texto(m, pre, "_RoadTransportDetailsTruckPlateNumber", rt, "TruckPlateNumber", modo);
        if (const XmlElement dr = rt.child("DriverDetails")) {
            texto(m, pre, "_RoadTransportDetailsDriverName", dr, "Name", Lectura::Tolerante);
            texto(m, pre, "_RoadTransportDetailsDriverNationalIdentityNumber", dr, "NationalIdentityNumber",
                  Lectura::Tolerante);
        }
    }
}

} // namespace ValenciaportLectura

namespace ValenciaportLectura {

void LeeOrden(TValenciaportMensaje& m, XmlElement raiz, bool entrega, Lectura modo)
{
    const QString sin;
    const XmlElement cabecera = NodoHijo(raiz, "MessageHeader", Lectura::Estricta);
    m.SetValor(QStringLiteral("Header_Function"), TextoNodo(cabecera, "Function", modo));

    const XmlElement dd = NodoHijo(raiz, "DocumentDetails", Lectura::Estricta);
    texto(m, sin, "OperationType", dd, "OperationType", modo);
    texto(m, sin, "TransportType", dd, "TransportType", modo);
    pon(m, sin, "IsRailTransport", XMLToBoolean(TextoNodo(dd, "IsRailTransport", modo)));
    pon(m, sin, "ClosingTimeValidDate", XMLToDateTime(TextoNodo(dd, "ClosingTimeValidDate", modo)));
    if (const XmlElement refs = dd.child("References")) {
        texto(m, sin, "DUTDocumentNumber", refs, "DUTDocumentNumber", modo);
        texto(m, sin, "DUTContractingPartyReference", refs, "DUTContractingPartyReference", modo);
        texto(m, sin, "BookingNumber", refs, "BookingNumber", modo);
        // The orders name it FBLNumber; the port also sends BLNumber, taken when FBLNumber is absent.
        const XmlElement fbl = refs.child("FBLNumber");
        pon(m, sin, "BLNumber", fbl.isNull() ? TextoNodo(refs, "BLNumber", Lectura::Tolerante) : fbl.text());
        texto(m, sin, "ForwarderFileNumber", refs, "ForwarderFileNumber", modo);
        const char* otra = entrega ? "AcceptanceOrder" : "ReleaseOrder";
        const QString otraQ = QString::fromLatin1(otra);
        m.SetValor(otraQ + QLatin1String("DocumentNumber"),
                   TextoNodo(refs, (otraQ + QLatin1String("DocumentNumber")).toStdString(), modo));
        m.SetValor(otraQ + QLatin1String("ContainerProviderReference"),
                   TextoNodo(refs, (otraQ + QLatin1String("ContainerProviderReference")).toStdString(), modo));
    }

    LeeParteGrupo(m, dd, "CONTAINER_PROVIDER", QStringLiteral("ContainerProvider"), modo, false);
    if (const XmlElement to = LeeParteGrupo(m, dd, "TRANSPORT_OPERATOR", QStringLiteral("TransportOperator"), modo, false))
        texto(m, sin, "TransportOperator_AuthorizationNumber", to, "AuthorizationNumber", modo);
    if (entrega) {
        LeeParteGrupo(m, dd, "RELEASE_COMPANY", QStringLiteral("ReleaseCompany"), modo, false);
        LeeParteGrupo(m, dd, "LOGISTICS_OPERATOR", QStringLiteral("LogisticsOperator"), modo, false);
        LeeParteGrupo(m, dd, "TRANSPORT_AGENT", QStringLiteral("TransportAgent"), modo, false);
    } else {
        LeeParteGrupo(m, dd, "TRANSPORT_AGENT", QStringLiteral("TransportAgent"), modo, false);
        LeeParteGrupo(m, dd, "LOGISTICS_OPERATOR", QStringLiteral("LogisticsOperator"), modo, false);
        LeeParteGrupo(m, dd, "ACCEPTANCE_COMPANY", QStringLiteral("AcceptanceCompany"), modo, false);
        LeeBuque(m, dd.child("LoadingVesselDetails"), QStringLiteral("LoadingVessel"), "CallSign", modo);
    }
    LeeBuque(m, dd.child("UnloadingVesselDetails"), QStringLiteral("UnloadingVessel"), "CallSign", modo);
    LeePuertos(m, dd, modo);

    // One run of Remarks; the first member of each type wins.
    static const std::pair<const char*, const char*> observaciones[] = {
        {"FROM_CONTAINER_PROVIDER", "Remarks_FromContainerProvider"},
        {"TO_TRANSPORT_OPERATOR", "Remarks_ToTransportOperator"},
        {"FROM_TRANSPORT_OPERATOR", "Remarks_ToTransportAgent"},
        {"SYSTEM", "Remarks_System"}};
    for (const auto& [tipo, propiedad] : observaciones) {
        const XmlElement r = BuscaNodoGrupo(dd, "Remarks", "Type", QString::fromLatin1(tipo), Lectura::Tolerante);
        if (!r.isNull())
            texto(m, sin, propiedad, r, "Remark", modo);
    }

    const XmlElement containers = NodoHijo(raiz, "Containers", Lectura::Estricta);
    LeeMercancia(m, containers.child("Goods"), modo);
    if (const XmlElement cd = containers.child("ContainerDetails")) {
        LeeContenedor(m, cd, OpcionesContenedor{entrega, !entrega}, modo);
        LeeReefer(m, cd.child("ReeferContainerDetails"), modo);
    }
    LeeTerminal(m, containers.child(entrega ? "ReleaseDetails" : "AcceptanceDetails"),
                OpcionesTerminal{entrega ? QStringLiteral("Release") : QStringLiteral("Acceptance"),
                                 "TO_RELEASE_COMPANY", nullptr, nullptr, false},
                modo);
}

void LeeOrdenBasica(TValenciaportMensaje& m, XmlElement raiz, bool entrega, Lectura modo)
{
    const QString sin;
    const XmlElement cabecera = NodoHijo(raiz, "MessageHeader", Lectura::Estricta);
    texto(m, sin, "Header_SenderIdentification", cabecera, "SenderIdentification", modo);
    texto(m, sin, "Header_RecipientIdentification", cabecera, "RecipientIdentification", modo);
    texto(m, sin, "Header_Number", cabecera, "Number", modo);
    pon(m, sin, "Header_DateAndTime", XMLToDateTime(TextoNodo(cabecera, "DateAndTime", modo)));
    texto(m, sin, "Header_Function", cabecera, "Function", modo);
    // Past the header, a missing branch leaves its fields empty in the tolerant mode.
    const XmlElement dd = NodoHijo(raiz, "DocumentDetails", modo);
    if (dd.isNull())
        return;
    if (const XmlElement refs = NodoHijo(dd, "References", modo))
        texto(m, sin, "BookingNumber", refs, "BookingNumber", modo);
    if (const XmlElement cp = BuscaNodoGrupo(dd, "Parties", "Type", QStringLiteral("CONTAINER_PROVIDER"), modo)) {
        texto(m, sin, "ContainerProvider_PCSCode", cp, "PCSCode", modo);
        texto(m, sin, "ContainerProvider_Name", cp, "Name", modo);
    }
    const XmlElement containers = NodoHijo(raiz, "Containers", modo);
    if (containers.isNull())
        return;
    if (const XmlElement cd = BuscaNodoGrupo(containers, "ContainerDetails", "ItemNumber", QStringLiteral("1"), modo)) {
        texto(m, sin, "Container1_PlateNumber", cd, "PlateNumber", modo);
        if (const XmlElement r = cd.child("References"))
            texto(m, sin, entrega ? "Release_PCSDocumentNumber" : "Acceptance_PCSDocumentNumber", r,
                  "PCSDocumentNumber", modo);
    }
}

} // namespace ValenciaportLectura
