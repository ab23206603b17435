/*
 * Completes a message after its flat properties are read: every LoadingUnloadingDetails element
 * becomes an owned detail object, the objects are folded into one set of summary properties, and
 * two remark texts are composed from the separate remark fields. Completa runs both steps. One
 * plan, built on first use from kCamposDetalle, reads the details. Both steps add to what is
 * already there, so Limpia has to come between two documents.
 */
#include "portmessages/ValenciaportDUT.h"

#include <iterator>

#include "portmessages/ValenciaportLectura.h"

using namespace ValenciaportUtil;
using namespace ValenciaportLectura;

#define VP_CLASE TValenciaportDUT
VP_DEFINE_TABLA("UnifiedInlandTransportDocument", TVALENCIAPORTDUT_PROPIEDADES,
                {{"Header_SenderIdentification"}, {"Header_RecipientIdentification"}, {"Header_Number"},
                 {"Header_DateAndTime"}, {"Header_Type"}, {"Header_Function"}, {"PCSDocumentNumber"},
                 {"BookingNumber"}, {"ContainerProvider_PCSCode"}, {"ContainerProvider_Name"},
                 {"Container1_PlateNumber", VP_CONTAINERS "/ContainerDetails[ItemNumber=1]/PlateNumber"}})
#undef VP_CLASE

namespace {

using Detalle = TValenciaportLoadingUnloadingDetails;

// Each summary property and the field of a detail object that feeds it; the element of both
// is the summary's, below the LoadingUnloadingDetails element.
struct CampoDetalle {
    // Must be the exact name of a table property, because lecturaDetalles takes the path and the
    // conversion from that entry.
    const char* resumen;
    // One of texto and fecha is set in each row and the other is null, which tells the reader the
    // type to take out of the value; it has to agree with the property's conversion.
    QString Detalle::*texto;
    QDateTime Detalle::*fecha;
};
// The index of a row is also the entry number the plan hands to its destination and the index into
// LecturaDetalles::resumen, so all three depend on this order.
const CampoDetalle kCamposDetalle[] = {
    {"Container1_LoadingUnloading1_LocationName", &Detalle::LocationName, nullptr},
    {"Container1_LoadingUnloading1_Reference", &Detalle::Reference, nullptr},
    {"Container1_LoadingUnloading1_StreetAddress", &Detalle::StreetAddress, nullptr},
    {"Container1_LoadingUnloading1_City", &Detalle::City, nullptr},
    {"Container1_LoadingUnloading1_PostalCode", &Detalle::PostalCode, nullptr},
    {"Container1_LoadingUnloading1_DateAndTimeContracting", nullptr, &Detalle::DateAndTimeContracting},
    {"Container1_LoadingUnloading1_DateAndTimeActual", nullptr, &Detalle::DateAndTimeActual},
    {"Container1_LoadingUnloading1_ContactName", &Detalle::ContactName, nullptr},
    {"Container1_LoadingUnloading1_ContactPhone", &Detalle::ContactPhone, nullptr},
    {"Container1_LoadingUnloading1_ContactEmail", &Detalle::ContactEmail, nullptr},
};

// The plan that reads one LoadingUnloadingDetails element, and the steps that lead to them.
struct LecturaDetalles {
    std::unique_ptr<PlanLectura> plan;
    QStringList pasos; // the last one names the repeated element
    std::vector<const PropiedadMensaje*> resumen;
};

const LecturaDetalles& lecturaDetalles()
{
    static const LecturaDetalles l = [] {
        LecturaDetalles r;
        r.pasos = Rutas(VP_LU).front().split(QLatin1Char('/'));
        std::vector<std::string> relativas;
        // The prefix keeps its marks because the table's paths hold them too. The rest is relative
        // to one detail element, such as DatesAndTimes/Actual, and is free of the * that makes a
        // plan pass an entry over.
        const std::string prefijo = std::string(VP_LU) + "/";
        std::vector<EntradaPlan> entradas;
        for (const CampoDetalle& c : kCamposDetalle) {
            const PropiedadMensaje* p = TValenciaportDUT::Tabla().busca(QLatin1String(c.resumen));
            r.resumen.push_back(p);
            relativas.push_back(std::string(p->elemento).substr(prefijo.size()));
        }
        // A second loop, because the c_str() pointers hold only once relativas has stopped
        // growing. The plan copies what it needs, so both vectors may go afterwards.
        for (size_t i = 0; i < relativas.size(); ++i)
            entradas.push_back({kCamposDetalle[i].resumen, r.resumen[i]->conversion, relativas[i].c_str()});
        r.plan = std::make_unique<PlanLectura>(entradas);
        return r;
    }();
    return l;
}

// Merges one detail's text into a summary: "first + second", or whichever is not empty.
QString UneConMas(const QString& primero, const QString& segundo)
{
    if (segundo.isEmpty())
        return primero;
    if (primero.isEmpty())
        return segundo;
    // A third detail extends the joined text: A, B and C end as "A + B + C". Equal texts are
    // repeated, not merged.
    return primero + QStringLiteral(" + ") + segundo;
}

} // namespace

TValenciaportDUT::TValenciaportDUT() = default;
TValenciaportDUT::~TValenciaportDUT() = default;

void TValenciaportDUT::Limpia()
{
    TValenciaportMensaje::Limpia();
    FContainer1_LoadingUnloadingDetailsList.clear();
}

void TValenciaportDUT::Completa(Lectura modo)
{
    LeeDetallesCargaDescarga(modo);
    ComponeObservaciones();
}

void TValenciaportDUT::LeeDetallesCargaDescarga(Lectura modo)
{
    const LecturaDetalles& l = lecturaDetalles();
    XmlElement padre = Raiz();
    // Stops one step before the last, at the parent of the repeated elements. Without that parent
    // the list and the summaries stay as they were, in strict mode too.
    for (qsizetype i = 0; i + 1 < l.pasos.size() && padre; ++i)
        padre = padre.child(l.pasos[i]);
    if (padre.isNull())
        return;
    const std::string repetido = l.pasos.back().toStdString();
    for (XmlElement e = padre.firstChildElement(); e; e = e.nextSiblingElement()) {
        if (!e.hasLocalName(repetido))
            continue;
        auto d = std::make_unique<Detalle>();
        // With basico false, a missing intermediate step leaves its fields at their defaults,
        // while the last step of a path follows modo. If an error leaves Lee, this detail reaches
        // neither the list nor the summaries.
        l.plan->Lee(e, modo, false, [&](int i, const ValorPropiedad& v) {
            const CampoDetalle& c = kCamposDetalle[i];
            if (c.texto)
                (*d).*c.texto = std::get<QString>(v);
            else
                (*d).*c.fecha = std::get<QDateTime>(v);
        });
        for (size_t i = 0; i < std::size(kCamposDetalle); ++i) {
            const CampoDetalle& c = kCamposDetalle[i];
            const PropiedadMensaje& p = *l.resumen[i];
            if (c.texto) {
                p.escribir(*this, UneConMas(std::get<QString>(p.leer(*this)), (*d).*c.texto));
            } else {
                // The earliest positive date of the details.
                const QDateTime resumen = std::get<QDateTime>(p.leer(*this));
                const QDateTime& fecha = (*d).*c.fecha;
                // Details dated 5 May, no date and 3 May leave 5 May, 5 May and then 3 May in the
                // summary.
                if (FechaPositiva(fecha) && (!FechaPositiva(resumen) || resumen > fecha))
                    p.escribir(*this, fecha);
            }
        }
        FContainer1_LoadingUnloadingDetailsList.push_back(std::move(d));
    }
}

void TValenciaportDUT::ComponeObservaciones()
{
    const QString crlf = QStringLiteral("\r\n");
    auto linea = [&](QString& destino, const char* etiqueta, const QString& texto) {
        if (!texto.isEmpty())
            destino += QString::fromUtf8(etiqueta) + texto + crlf;
    };
    // The table path of both targets is empty, so no plan fills them and they grow here by
    // appending. They differ in one line, chosen by comparing d with the release field.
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
