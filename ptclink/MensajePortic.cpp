/*
 * Reads message text into one flat TMensajePortic, so that callers never touch the XML bindings.
 * LeeMensajePortic parses the text, chooses the kind from the root element's name and passes the
 * bound root to the function that fills that kind's fields. The kinds are bound to separate types
 * whose members often share names, so the shared steps are templates, and the group accessors that
 * carry the kind's name come in as lambdas. Fields a kind doesn't fill keep their defaults. The
 * record's own methods then search its lists of references and dates.
 */
#include "ptclink/MensajePortic.h"

#include "portmessages/IFTMIN2I05.h"
#include "portmessages/IFTMINE03.h"
#include "portmessages/IFTMINT0325.h"
#include "portmessages/PorticError.h"
#include "portmessages/xmlbind/Document.h"
#include "ptclink/APERAKv20.h"
#include "ptclink/COPARNE01_v30.h"

using PorticUtil::TPtTipoMensaje;

namespace {

// The lines of a text list run together, the text trimmed after each one.
template <class Lista>
QString lineas(const Lista& lista)
{
    // Trimming happens after joining, so a blank that starts a later line survives: "A" and " B"
    // give "A B", while "A " and "B" give "AB". An empty list gives an empty text.
    QString r;
    for (int i = 0; i < lista.Count(); ++i) r = PorticUtil::Recorta(r + lista.Items(i));
    return r;
}

// What every EDIFACT kind has in its header group.
template <class Cabecera>
void cabecera(const Cabecera& c, TMensajePortic& m)
{
    const auto inter = c.Anxs_interchangeheader();
    const auto msg = c.Anxs_messageheader();
    const auto bgm = c.Trsd_beginningofmessage();
    const auto fecha = c.Trcd_datetimeperiod();
    m.emisor = inter.Anxe_senderidentification();
    m.receptor = inter.Anxe_recipientidentification();
    m.numeroMensaje = msg.Anxe_messagereferencenumber();
    m.tipoMensaje = msg.Anxe_messagetype();
    m.numeroDocumento = bgm.Tred_documentmessagenumber();
    m.funcion = bgm.Tred_messagefunctioncoded();
    m.fechaCabecera = {fecha.Tred_datetimeperiodqualifier(), fecha.Tred_datetimeperiod()};
}

template <class Grupos3>
void referencias(const Grupos3& grupos, TMensajePortic& m)
{
    // Repeated qualifiers are all kept in document order; TMensajePortic::referencia relies on
    // that order to pick the last.
    for (const auto g : grupos) {
        const auto r = g.Trcd_reference();
        m.referencias.append({r.Tred_referencequalifier(), r.Tred_referencenumber()});
    }
}

template <class Texto>
void textos(const Texto& lista, TMensajePortic& m)
{
    for (const auto f : lista) {
        const auto literal = f.Trcd_textliteral();
        // One line in the export and import renderings, several in the transfer one.
        QString texto;
        bool sinLineas = false;
        // Decided at compile time by whether the literal's type has a Tred_freetext of its own, so
        // the other branch need not compile for that type.
        if constexpr (requires { literal.Tred_freetext(); }) {
            texto = literal.Tred_freetext();
        } else {
            texto = lineas(literal);
            // An empty text alone can't tell a literal without lines from one whose lines are
            // blank; this flag can.
            sinLineas = literal.Count() == 0;
        }
        m.textos.append({f.Tred_textsubjectqualifier(), f.Tred_textcoded(), texto, sinLineas});
    }
}

template <class Equipo>
void equipo(const Equipo& g, TMensajePortic& m)
{
    const auto e = g.Trsd_equipmentdetails();
    const auto medida = g.Trsd_measurements();
    m.contenedor = e.Tred_equipmentidentificationnumber();
    m.tipoISO = e.Tred_equipmentsizeandtypeidentification();
    m.precinto = g.Trsd_sealnumber().Tred_sealnumber();
    m.medidaCodigo = medida.Tred_measurementdimensioncoded();
    m.medidaValor = medida.Tred_measurementvalue();
}

// The export and the import rendering: one name and one street line per party, one equipment
// and one goods group.
template <class Raiz>
void exportacionImportacion(const Raiz& raiz, const QString& nombre, TMensajePortic& m,
                            auto cab, auto g3, auto g8, auto g11, auto g18, auto g37)
{
    cabecera(cab(raiz), m);
    textos(cab(raiz).Trsd_freetext(), m);
    referencias(g3(raiz), m);
    for (const auto p : g8(raiz).Trcd_datetimeperiod())
        m.fechas.append({p.Tred_datetimeperiodqualifier(), p.Tred_datetimeperiod()});
    // The values fill TPartePortic by position, so their order must follow the order of its
    // fields.
    for (const auto g : g11(raiz)) {
        const auto nad = g.Trsd_nameandaddress();
        m.partes.append({nad.Tred_partyqualifier(), nad.Tred_partyididentification(), nad.Tred_nameandaddressline(),
                         nad.Tred_streetandnumberpobox(), nad.Tred_cityname(), nad.Tred_postcode(), nad.Tred_countrycoded()});
    }
    // Whether the message carries the group is looked at before the binding creates it.
    m.equipos = raiz.xmlNode().child((nombre + QStringLiteral(".GROUP37")).toUtf8().constData()) ? 1 : 0;
    // The count can only be 0 or 1 here, as the child is looked up by name, for example
    // "IFTMINE03.GROUP37". Calling g37 earlier would make the group present in every message.
    if (m.equipos) equipo(g37(raiz), m);
    const auto mercancia = g18(raiz);
    m.mercancia = mercancia.Trsd_freetext().Trcd_textliteral().Tred_freetext();
    m.bultos = mercancia.Trsd_goodsitemdetails().Tred_numberofpackages();
}

void traslado(const iftmint03::TXMLIFTMINT03& raiz, TMensajePortic& m)
{
    const auto cab = raiz.IFTMINT03HEADER();
    cabecera(cab, m);
    textos(cab.Trsd_freetext(), m);
    referencias(raiz.IFTMINT03GROUP3(), m);
    const auto p = raiz.IFTMINT03GROUP8().Trcd_datetimeperiod();
    // One entry is appended even when the group is absent; its qualifier is then empty and matches
    // none that fecha is asked for.
    m.fechas.append({p.Tred_datetimeperiodqualifier(), p.Tred_datetimeperiod()});
    for (const auto g : raiz.IFTMINT03GROUP11()) {
        const auto nad = g.Trsd_nameandaddress();
        const auto nombre = nad.Trcd_nameandaddress();
        // This rendering gives no street or postcode, so empty texts hold their places in the
        // positional list.
        m.partes.append({nad.Tred_partyqualifier(), nad.Tred_partyididentification(), lineas(nombre), QString(),
                         nad.Tred_cityname(), QString(), nad.Tred_countrycoded(), nombre.Count() == 0});
    }
    const auto equipos = raiz.IFTMINT03GROUP37();
    m.equipos = equipos.Count();
    // Only the first equipment's details are kept; m.equipos tells the caller how many there were.
    if (m.equipos > 0) equipo(equipos.Items(0), m);
}

void aperakDe(const aperak::TXMLAPERAK& raiz, TMensajePortic& m)
{
    const auto doc = raiz.Doc_header();
    const auto cab = raiz.Message().Cabecera();
    const auto nyd = raiz.Message().Contacto().NombreYDireccion();
    m.emisor = doc.Sender();
    m.receptor = doc.Receiver();
    m.tipoMensaje = doc.Doctype();
    m.funcion = doc.Function();
    m.numeroMensaje = cab.NumeroMensaje();
    m.numeroDocumento = cab.NumeroDocumento();
    // There is no qualifier to store, so a reader must not test for one before using this date.
    m.fechaCabecera = {QString(), cab.FechaDocumento()};
    m.documentoReferenciado = cab.ReferenciasDocumento().NumeroDocumento();
    m.agenteNIF = nyd.Nif();
    const auto nombres = nyd.Nombre();
    m.agenteConNombre = nombres.Count() > 0;
    // Items(0) is read only once the list is known to hold a name.
    if (m.agenteConNombre) m.agenteNombre = nombres.Items(0);
}

} // namespace

bool TMensajePortic::esInstruccion() const
{
    return tipo == TPtTipoMensaje::IFTMINE03 || tipo == TPtTipoMensaje::IFTMIN2I05 || tipo == TPtTipoMensaje::IFTMINT03;
}

QString TMensajePortic::referencia(const QString& calificador) const
{
    // There is no early exit, so a later match replaces an earlier one: ACW 100 followed by ACW
    // 200 gives 200.
    QString r;
    for (const TCalificadoPortic& c : referencias)
        if (c.calificador == calificador) r = c.valor;
    return r;
}

QDateTime TMensajePortic::fecha(const QStringList& calificadores) const
{
    // The order of calificadores decides, not the order in the message. For {"133", "200"}, a 133
    // holding only 5 March and a 200 holding only 10:30 combine into 5 March 10:30. With no match
    // the zero date-time comes back, which callers must test for.
    QDateTime d = PorticUtil::FechaCero();
    for (const QString& c : calificadores)
        for (const TCalificadoPortic& f : fechas)
            if (f.calificador == c) PorticUtil::FechaEDIToDateTime(f.valor, d);
    return d;
}

TMensajePortic LeeMensajePortic(const QString& xml)
{
    xmlbind::Document doc;
    doc.loadText(xml);
    TMensajePortic m;
    m.raiz = QString::fromUtf8(doc.documentElement().name());
    // An unknown root raises here, before a field of any kind is filled.
    m.tipo = PorticUtil::StringToTipoMensaje(m.raiz);
    switch (m.tipo) {
    case TPtTipoMensaje::IFTMINE03:
        exportacionImportacion(
            iftmine03::GetIFTMINE03(doc), m.raiz, m, [](const auto& r) { return r.IFTMINE03HEADER(); },
            [](const auto& r) { return r.IFTMINE03GROUP3(); }, [](const auto& r) { return r.IFTMINE03GROUP8(); },
            [](const auto& r) { return r.IFTMINE03GROUP11(); }, [](const auto& r) { return r.IFTMINE03GROUP18(); },
            [](const auto& r) { return r.IFTMINE03GROUP37(); });
        break;
    case TPtTipoMensaje::IFTMIN2I05:
        exportacionImportacion(
            iftmin2i05::GetIFTMIN2I05(doc), m.raiz, m, [](const auto& r) { return r.IFTMIN2I05HEADER(); },
            [](const auto& r) { return r.IFTMIN2I05GROUP3(); }, [](const auto& r) { return r.IFTMIN2I05GROUP8(); },
            [](const auto& r) { return r.IFTMIN2I05GROUP11(); }, [](const auto& r) { return r.IFTMIN2I05GROUP18(); },
            [](const auto& r) { return r.IFTMIN2I05GROUP37(); });
        break;
    case TPtTipoMensaje::IFTMINT03:
        traslado(iftmint03::GetIFTMINT03(doc), m);
        break;
    case TPtTipoMensaje::COPARNE01:
        // Only the header is read for this kind; the lists stay empty.
        cabecera(coparne01::TXMLCOPARNE01::bind(doc).COPARNE01HEADER(), m);
        break;
    case TPtTipoMensaje::APERAK:
        aperakDe(aperak::GetAPERAK(doc), m);
        break;
    case TPtTipoMensaje::Acknowledgment:
        break;
    }
    return m;
}
