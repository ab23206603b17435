/*
 * Builds sample rows for two message queues, each row holding a complete XML text and the column
 * values that go with it, and updates the trips those messages point to. portMessages reads
 * clients and recent trips, then in each round fills Vp and Ift records; xmlVp with columnasVp,
 * and xmlIft with columnasIft, derive text and columns from the same record so the two agree. Rows
 * wait in two vectors until insertaFilas sorts, numbers and stores them at the end. One seeded
 * generator feeds the values, so the order of the draws is part of the result.
 */
#include "tools/DemoFill.h"

#include <QList>
#include <QPair>
#include <QVariant>
#include <algorithm>

// The port queues of the demo company: messages received from the Valencia port community
// system and from Portic, in the shape and with the columns the connection services give
// them, some of them linked to demo trips the way the services and the windows link them.
namespace tools::demo {

namespace {

// The company appears under different identifiers: kPcsEmpresa is the recipient in Valencia
// headers, kNifEmpresa identifies it as a party in both queues, and kVatEmpresa, the same number
// with ES in front, is the recipient in Portic messages. A row written with the wrong one would no
// longer match its own XML.
const QString kPcsEmpresa = QStringLiteral("VLMR");
const QString kNifEmpresa = kCifEmpresa;
const QString kVatEmpresa = QStringLiteral("ES") + kCifEmpresa;
const QString kRazonEmpresa = QStringLiteral("Transportes Velmora Demo, S.L.");

// Wraps contenido in a start and an end tag without escaping it, so contenido must already be
// markup or escaped text. An empty contenido still gives the element, with nothing between its
// tags, unlike tx.
QString el(const QString& nombre, const QString& contenido)
{
    return u'<' + nombre + u'>' + contenido + QStringLiteral("</") + nombre + u'>';
}

// A leaf; nothing when the text is empty.
QString tx(const QString& nombre, const QString& texto)
{
    // Plain text becomes markup here: ampersands, angle brackets and double quotes turn into
    // entities, so a client called A & B keeps the document well formed. Passing the result of el
    // or tx through tx again would escape its tags.
    return texto.isEmpty() ? QString() : el(nombre, texto.toHtmlEscaped());
}

// Puts the XML declaration before a single root element. The declared UTF-8 describes the bytes
// once the text is encoded; the QString itself holds UTF-16.
QString documento(const QString& raiz, const QString& cuerpo)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + el(raiz, cuerpo);
}

// An invalid date gives empty text, which makes tx drop the element. That is how an import, whose
// closing time base leaves unset, ends up without ClosingTimeValidDate.
QString fechaVp(const QDateTime& d)
{
    return d.isValid() ? d.toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss")) : QString();
}

// Date and time to the minute with no separators, so a time of 09:07:45 ends the text with 0907.
// There is no check as in fechaVp; callers pass a date that is already set.
QString fechaEdi(const QDateTime& d) { return d.toString(QStringLiteral("yyyyMMddHHmm")); }

// An invalid date becomes a null variant that still carries the QDateTime type, so the column is
// bound as a typed null instead of as an invalid date.
QVariant fechaCol(const QDateTime& d) { return d.isValid() ? QVariant(d) : QVariant(QMetaType(QMetaType::QDateTime)); }

// Returns text, not a number, so leading zeros stay: five digits may come out as 00417. Each digit
// costs one draw, so changing n in a call shifts all the values drawn after it.
QString digitos(Rng& r, int n)
{
    QString s;
    for (int i = 0; i < n; ++i) s += QChar(u'0' + r.in(0, 9));
    return s;
}

// Six characters from an alphabet without I, O, 0 and 1, the ones easily confused when read aloud
// or typed.
QString localizador(Rng& r)
{
    static const char abc[] = "ABCDEFGHJKLMNPQRSTUVWXYZ23456789";
    QString s;
    // sizeof counts the terminating null: 32 characters give 33, and 33 - 2 = 31 is the index of
    // the last one. With - 1 the terminator itself could be drawn.
    for (int i = 0; i < 6; ++i) s += QChar(QLatin1Char(abc[r.in(0, int(sizeof abc) - 2)]));
    return s;
}

// prefijo is compared with the start of the container number, pcs opens the Valencia document
// numbers and scac opens booking and bill numbers. The codes in a row may differ: a CMAU container
// belongs to the row with scac CMDU, so its booking starts with CMD. The names contain accented
// letters in UTF-8, hence fromUtf8 where they are read.
struct Linea {
    const char* prefijo; // container owner code
    const char* pcs;
    const char* nombre;
    const char* nif;
    const char* scac;
    const char* buque;
    const char* indicativo;
};
// The first row doubles as the default of lineaDe, so reordering the table changes which line gets
// the containers that match no prefix.
const Linea kLineas[] = {
    {"MSCU", "MSCV", "MSC España, S.L.U.", "B46912340", "MSCU", "MSC ADRIANA", "3FQK8"},
    {"MAEU", "MAEV", "Maersk Spain, S.L.U.", "B28450117", "MAEU", "MAERSK KOLKATA", "OZVE2"},
    {"CMAU", "CMAV", "CMA CGM Ibérica, S.A.U.", "A79213446", "CMDU", "CMA CGM LISA MARIE", "9HA4563"},
    {"HLXU", "HLAV", "Hapag-Lloyd Spain, S.L.", "B08603180", "HLCU", "BERLIN EXPRESS", "DDPO2"},
    {"TGHU", "EVGV", "Evergreen Shipping Agency Spain, S.L.", "B63112335", "EGLV", "EVER GIVEN", "H3RC"},
    {"CSQU", "COSV", "COSCO Shipping Lines Spain, S.A.", "A46321659", "COSU", "COSCO PRIDE", "VRPA7"},
    {"OOLU", "OOLV", "OOCL Spain, S.L.", "B46871123", "OOLU", "OOCL HAMBURG", "VRFB9"},
    {"TCLU", "ONEV", "ONE Spain, S.L.", "B88011452", "ONEY", "ONE HARMONY", "3FPL4"},
};

// Compares the start of the container number with each prefix in turn, respecting case. The
// reference is to a row of the static table, so base can keep its address in Vp::linea for as long
// as it likes.
const Linea& lineaDe(const QString& contenedor)
{
    for (const Linea& l : kLineas)
        if (contenedor.startsWith(QLatin1String(l.prefijo))) return l;
    // An unknown owner code, or an empty container number, is given to the first row. Callers
    // therefore use the result without a check: ABCU1234567 is treated as a container of the MSCU
    // row.
    return kLineas[0];
}

// Used for terminals and depots alike. pcs identifies the company in both queues and, in Portic
// instructions, also opens the release and acceptance numbers.
struct Empresa {
    const char* pcs;
    const char* nombre;
    const char* nif;
    const char* direccion;
    const char* poblacion;
    const char* cp;
};
// The transfer branch of the Portic part steps through this table with a literal 3, so adding or
// removing a terminal means changing that number too.
const Empresa kTerminales[] = {
    {"CSPV", "CSP Iberian Valencia Terminal, S.A.U.", "A96734220", "Muelle Príncipe Felipe, s/n", "Valencia", "46024"},
    {"MSCT", "MSC Terminal Valencia, S.A.U.", "A98235119", "Muelle Costa, s/n", "Valencia", "46024"},
    {"APMV", "APM Terminals Valencia, S.A.", "A46100731", "Muelle Sur, s/n", "Valencia", "46024"},
};
// Depots stand at the empty end of a trip: an export collects its empty container here and an
// import returns it here, while the full container passes through one of kTerminales.
const Empresa kDepositos[] = {
    {"DPVL", "Depósito de Contenedores del Grao, S.L.", "B97812045", "Camino del Canal, 44", "Valencia", "46024"},
    {"DSGT", "Depot Sagunto Containers, S.L.", "B98111237", "Pol. Ind. Parc Sagunt, parcela 7", "Sagunto", "46520"},
};
// Port code and name of the far end of the voyage. xmlVp writes the pair as DESTINATION for an
// export and as ORIGIN for an import, with Valencia as the other port.
const char* const kDestinos[][2] = {{"USNYC", "New York"}, {"CNSHA", "Shanghai"}, {"BRSSZ", "Santos"},
                                    {"MXVER", "Veracruz"}, {"TRMER", "Mersin"}, {"DZALG", "Argel"}};

// codigo is the key that Trip::cliente refers to. The address is already joined into one line by
// leeClientes.
struct Cli {
    int codigo = 0;
    QString nif, nombre, direccion, localidad, cp;
};

// What the messages need from one trip. cliente is a code, resolved later against the client list,
// and the start of contenedor decides the shipping line. carga may be invalid, so base and ift
// test it before deriving days from it.
struct Trip {
    int ano = 0, codigo = 0, cliente = 0, peso = 0, bultos = 0;
    QString contenedor, iso, origen, destino, cpOrigen, cpDestino, mercancia;
    QDateTime carga, entrega;
};

// A queue row: the stored message, its state and the columns the service's classification
// writes (none while still "Recibido"), and the trip it is linked to.
struct Fila {
    QDateTime recepcion;
    // The values used below are 0 for received and not yet classified, 1 for pending, 2 for linked
    // to a trip, 3 for expired and 4 for archived. fila and filaPt keep columnas for states above
    // 0 and viaje for state 2, so a row cannot get a trip in another state through them.
    int estado = 0;
    QString xml;
    // Column name and value. The names go into the INSERT text, so each may occur once per row and
    // none may repeat the columns insertaFilas adds itself: ID, RECEPCION, XML, ESTADO and the
    // three trip columns.
    QList<QPair<QString, QVariant>> columnas;
    // Points into the trip vectors of portMessages and does not own the trip. Those vectors must
    // stay alive and unchanged until insertaFilas has run.
    const Trip* viaje = nullptr;
};

// Trips of one movement between 5 and 45 days old, newest first.
std::vector<Trip> leeViajes(db::Transaction& tr, QDate hoy, const char* movimiento)
{
    // The fields are read by position below, so a change in the select list has to be repeated in
    // the field numbers. The left join keeps trips whose container type has no row. Year and code
    // after the date give trips of the same day a fixed order, which matters because portMessages
    // picks trips by index.
    db::Query q(tr, QStringLiteral(
        "SELECT V.ANO, V.CODIGO, V.CODCLIENTE, V.CONTENEDOR, T.ISO, V.POBCARGA, V.POBDESCARGA, V.ORIGENCODIGOPOSTAL, "
        "V.DESTINOCODIGOPOSTAL, V.MERCANCIADESCRIPCION, V.MERCANCIAPESO, V.BULTOSNUM, V.FECHAESTIMADACARGA, "
        "V.FECHAESTIMADAENTREGA FROM VIAJES V LEFT JOIN TIPOCONTENEDORES T ON T.EMPRESA = V.EMPRESA AND "
        "T.CODIGO = V.CONTENEDORTIPO WHERE V.EMPRESA = 1 AND V.MOVIMIENTOTIPO = :M AND V.FECHA BETWEEN :D AND :H "
        "ORDER BY V.FECHA DESC, V.ANO, V.CODIGO"));
    // BETWEEN includes both ends, so a trip dated exactly 45 or exactly 5 days before hoy is
    // taken.
    q.bind(QStringLiteral("M"), movimiento).bind(QStringLiteral("D"), hoy.addDays(-45)).bind(QStringLiteral("H"), hoy.addDays(-5));
    q.execute();
    std::vector<Trip> r;
    while (q.next()) {
        Trip t;
        t.ano = q.field(0).asInt();
        t.codigo = q.field(1).asInt();
        t.cliente = q.field(2).asInt();
        t.contenedor = q.field(3).asString();
        // A null here means no container type was found by the join, or that type has no ISO code;
        // the trip then counts as 42G1, so the message still carries a type and base can derive
        // the tare from it.
        t.iso = q.field(4).isNull() ? QStringLiteral("42G1") : q.field(4).asString();
        t.origen = q.field(5).asString();
        t.destino = q.field(6).asString();
        t.cpOrigen = q.field(7).asString();
        t.cpDestino = q.field(8).asString();
        t.mercancia = q.field(9).asString();
        // The division reads raw() as a count of ten-thousandths: 123460000 gives 12346. Rounding
        // to a whole number first means the integer division has no fraction left to cut off.
        t.peso = int(q.field(10).asCurrency().rounded(0).raw() / 10000);
        t.bultos = q.field(11).asInt();
        t.carga = q.field(12).asDateTime();
        t.entrega = q.field(13).asDateTime();
        r.push_back(t);
    }
    return r;
}

// Clients in order of code. The order counts, since portMessages draws clients by their index and
// falls back on the first one.
std::vector<Cli> leeClientes(db::Transaction& tr)
{
    db::Query q(tr, QStringLiteral("SELECT CODIGO, NIF, RAZONSOCIAL, TIPOVIA, DIRECCION, NUMERO, LOCALIDAD, CODPOSTAL "
                                   "FROM CLIENTES WHERE EMPRESA = 1 ORDER BY CODIGO"));
    q.execute();
    std::vector<Cli> r;
    while (q.next()) {
        Cli c;
        c.codigo = q.field(0).asInt();
        c.nif = q.field(1).asString();
        c.nombre = q.field(2).asString();
        // The form of arg with several strings replaces all the markers in one pass, so a percent
        // sign followed by a digit inside an address is not taken for a marker. Street type Calle,
        // name Mayor and number 5 give Calle Mayor, 5.
        c.direccion = QStringLiteral("%1 %2, %3").arg(q.field(3).asString(), q.field(4).asString(), q.field(5).asString());
        c.localidad = q.field(6).asString();
        c.cp = q.field(7).asString();
        r.push_back(c);
    }
    return r;
}

// ---- Valencia ----

// The values one Valencia message is written from; its queue columns come from the same values.
struct Vp {
    // raiz is the root element and also chooses the layout in xmlVp and the columns in columnasVp.
    // operacion holds EXPORT or IMPORT and decides which end of the trip handles the empty
    // container and which the full one.
    QString raiz, funcion, numero, operacion;
    QDateTime fecha;
    // pcs numbers the unified document, while the two orders are numbered by entregaPcs and
    // admisionPcs further down. otraOrden is the number of the opposite order of a pair, set by
    // the caller and not by base.
    QString pcs, booking, bl, forwarder, referenciaProveedor, otraOrden;
    QDateTime closing;
    Cli cliente;
    // These three point into the static tables, so copies of a Vp share them. linea must be set
    // for the unified document and the orders, and an order also needs the company of its own
    // side, because xmlVp dereferences them without a check.
    const Linea* linea = nullptr;
    const Empresa* entrega = nullptr;
    const Empresa* admision = nullptr;
    QString destinoUnlocode, destinoNombre;
    QString contenedor, iso;
    int tara = 0, peso = 0, bultos = 0;
    QString mercancia;
    // entrega is the release side, where the container is collected, and admision the acceptance
    // side, where it is handed in. Each has its own document number, locator and validity period.
    QString entregaPcs, entregaLoc, admisionPcs, admisionLoc;
    QDateTime entregaDesde, entregaHasta, admisionDesde, admisionHasta;
    // Loading (export) or unloading (import) place.
    QString lugar, lugarCalle, lugarPoblacion, lugarCp, lugarReferencia, lugarContacto, lugarTelefono;
    QDateTime lugarFecha;
    QString observacion;
    // Acknowledgement: the inland transport details message it answers.
    QString mensajeAcusado;
};

// One Parties element. Since tx drops empty values, a party without a street or reference simply
// lacks those elements, and callers pass an empty string for what they do not have.
QString parteVp(const QString& tipo, const QString& pcs, const QString& nombre, const QString& nif, const QString& calle,
                const QString& poblacion, const QString& cp, const QString& referencia = {})
{
    return el(QStringLiteral("Parties"), tx(QStringLiteral("Type"), tipo) + tx(QStringLiteral("PCSCode"), pcs)
                                             + tx(QStringLiteral("Name"), nombre) + tx(QStringLiteral("NationalIdentityNumber"), nif)
                                             + tx(QStringLiteral("DocumentReference"), referencia)
                                             + tx(QStringLiteral("StreetAddress"), calle) + tx(QStringLiteral("City"), poblacion)
                                             + tx(QStringLiteral("PostalCode"), cp));
}

// The same company data as parteVp gives, but under an element name chosen by the caller and with
// no party type, for use inside the release and acceptance details.
QString empresaVp(const QString& elemento, const Empresa& e)
{
    return el(elemento, tx(QStringLiteral("PCSCode"), QString::fromUtf8(e.pcs)) + tx(QStringLiteral("Name"), QString::fromUtf8(e.nombre))
                            + tx(QStringLiteral("NationalIdentityNumber"), QString::fromUtf8(e.nif))
                            + tx(QStringLiteral("StreetAddress"), QString::fromUtf8(e.direccion))
                            + tx(QStringLiteral("City"), QString::fromUtf8(e.poblacion)) + tx(QStringLiteral("PostalCode"), QString::fromUtf8(e.cp)));
}

// Common to the three layouts of xmlVp. The sender, the recipient, the number, the date and the
// function written here must match the HEADER columns of columnasVp.
QString cabeceraVp(const Vp& m)
{
    return el(QStringLiteral("MessageHeader"),
              tx(QStringLiteral("SenderIdentification"), QStringLiteral("VALENCIAPORT")) + tx(QStringLiteral("RecipientIdentification"), kPcsEmpresa)
                  + tx(QStringLiteral("Number"), m.numero) + tx(QStringLiteral("DateAndTime"), fechaVp(m.fecha))
                  + tx(QStringLiteral("Version"), QStringLiteral("1.1")) + tx(QStringLiteral("Function"), m.funcion));
}

// nombre is Release or Acceptance and becomes the start of the element names, as in ReleaseDetails
// and ReleaseCompany. The company goes in only if conEmpresa is set and empresa is not null; the
// orders pass null and false because they name the company as a party instead.
QString terminalVp(const char* nombre, const Empresa* empresa, bool conEmpresa, const QString& pcs, const QString& loc,
                   const QDateTime& desde, const QDateTime& hasta)
{
    const QString n = QString::fromLatin1(nombre);
    return el(n + QStringLiteral("Details"),
              (conEmpresa && empresa ? empresaVp(n + QStringLiteral("Company"), *empresa) : QString())
                  + el(QStringLiteral("References"), tx(QStringLiteral("PCSDocumentNumber"), pcs) + tx(QStringLiteral("LocatorCode"), loc))
                  + el(QStringLiteral("DatesAndTimes"), tx(QStringLiteral("ValidFrom"), fechaVp(desde))
                                                            + tx(QStringLiteral("Expiration"), fechaVp(hasta))));
}

// estados and detalles arrive as finished markup and are inserted as they are, so they have to be
// built with el and tx.
QString contenedorVp(const Vp& m, const QString& estados, const QString& detalles)
{
    // Gross is the container plus its load: a tare of 3800 and a load of 20000 give 23800. The
    // GrossWeight in mercanciaVp is the load alone, 20000 in the same case.
    return el(QStringLiteral("ContainerDetails"),
              tx(QStringLiteral("PlateNumber"), m.contenedor) + tx(QStringLiteral("ItemNumber"), QStringLiteral("1"))
                  + tx(QStringLiteral("ISOType"), m.iso) + el(QStringLiteral("FullOrEmptyState"), estados)
                  + el(QStringLiteral("Weights"), tx(QStringLiteral("Tare"), QString::number(m.tara))
                                                      + tx(QStringLiteral("Gross"), QString::number(m.tara + m.peso)))
                  + detalles);
}

QString mercanciaVp(const Vp& m)
{
    return el(QStringLiteral("Goods"), tx(QStringLiteral("ItemNumber"), QStringLiteral("1"))
                                           + tx(QStringLiteral("NumberOfPackages"), QString::number(m.bultos))
                                           + tx(QStringLiteral("Description"), m.mercancia)
                                           + tx(QStringLiteral("GrossWeight"), QString::number(m.peso)));
}

// The shipping line and our own company, which the unified document and both orders name. The
// line's reference is the booking with its suffix, as base sets it.
QString partesComunesVp(const Vp& m)
{
    return parteVp(QStringLiteral("CONTAINER_PROVIDER"), QString::fromUtf8(m.linea->pcs), QString::fromUtf8(m.linea->nombre),
                   QString::fromUtf8(m.linea->nif), QString(), QStringLiteral("Valencia"), QStringLiteral("46024"), m.referenciaProveedor)
        + parteVp(QStringLiteral("TRANSPORT_OPERATOR"), kPcsEmpresa, kRazonEmpresa, kNifEmpresa, QStringLiteral("Avda. del Puerto, 245"),
                  QStringLiteral("Valencia"), QStringLiteral("46024"));
}

// Picks one of three layouts by raiz: the unified document, an order for one side, or the
// acknowledgement, which is also where any other raiz ends up. detalles is built first because the
// first two layouts share it. The element names are fixed text here, so what is written for a
// message depends on raiz, operacion and which values are empty.
QString xmlVp(const Vp& m)
{
    const bool exp = m.operacion == QLatin1String("EXPORT");
    const QString detalles = el(QStringLiteral("OperationType"), m.operacion)
        + el(QStringLiteral("TransportType"), QStringLiteral("CARRIER_HAULAGE")) + el(QStringLiteral("IsRailTransport"), QStringLiteral("false"));
    if (m.raiz == QLatin1String("UnifiedInlandTransportDocument")) {
        // The loading or unloading place goes inside the container element, through the detalles
        // argument of contenedorVp, and only in the unified document.
        const QString lugar = el(QStringLiteral("LoadingUnloadingDetails"),
                                 tx(QStringLiteral("LocationName"), m.lugar) + tx(QStringLiteral("Reference"), m.lugarReferencia)
                                     + tx(QStringLiteral("StreetAddress"), m.lugarCalle) + tx(QStringLiteral("City"), m.lugarPoblacion)
                                     + tx(QStringLiteral("PostalCode"), m.lugarCp)
                                     + el(QStringLiteral("DatesAndTimes"), tx(QStringLiteral("ProposedByContractingCompany"), fechaVp(m.lugarFecha)))
                                     + el(QStringLiteral("ContactInformation"),
                                          tx(QStringLiteral("Name"), m.lugarContacto)
                                              + el(QStringLiteral("ContactDetails"), tx(QStringLiteral("Type"), QStringLiteral("PHONE"))
                                                                                         + tx(QStringLiteral("Details"), m.lugarTelefono))));
        // The client code is padded with zeros to three digits: 7 gives K007, while 1234 stays
        // whole as K1234. The forwarder number appears twice, among the references and as the
        // client's own document reference. exp then switches the vessel element and the functions
        // of the two ports.
        const QString dd = detalles + tx(QStringLiteral("ClosingTimeValidDate"), fechaVp(m.closing))
            + el(QStringLiteral("References"), tx(QStringLiteral("PCSDocumentNumber"), m.pcs) + tx(QStringLiteral("BookingNumber"), m.booking)
                                                   + tx(QStringLiteral("BLNumber"), m.bl) + tx(QStringLiteral("ForwarderFileNumber"), m.forwarder))
            + parteVp(QStringLiteral("CONTRACTING_PARTY"), QStringLiteral("K%1").arg(m.cliente.codigo, 3, 10, QLatin1Char('0')),
                      m.cliente.nombre, m.cliente.nif, m.cliente.direccion, m.cliente.localidad, m.cliente.cp, m.forwarder)
            + partesComunesVp(m)
            + el(QStringLiteral("OceanCarrier"), tx(QStringLiteral("SCAC"), QString::fromUtf8(m.linea->scac))
                                                     + tx(QStringLiteral("Name"), QString::fromUtf8(m.linea->nombre)))
            + el(exp ? QStringLiteral("LoadingVesselDetails") : QStringLiteral("UnloadingVesselDetails"),
                 tx(QStringLiteral("VesselName"), QString::fromUtf8(m.linea->buque))
                     + tx(QStringLiteral("Call-sign"), QString::fromUtf8(m.linea->indicativo)))
            + el(QStringLiteral("Ports"), tx(QStringLiteral("Function"), exp ? QStringLiteral("LOADING") : QStringLiteral("DISCHARGE"))
                                              + tx(QStringLiteral("UNLOCODE"), QStringLiteral("ESVLC")) + tx(QStringLiteral("Name"), QStringLiteral("Valencia")))
            + el(QStringLiteral("Ports"), tx(QStringLiteral("Function"), exp ? QStringLiteral("DESTINATION") : QStringLiteral("ORIGIN"))
                                              + tx(QStringLiteral("UNLOCODE"), m.destinoUnlocode) + tx(QStringLiteral("Name"), m.destinoNombre))
            + (m.observacion.isEmpty() ? QString()
                                       : el(QStringLiteral("Remarks"), tx(QStringLiteral("Type"), QStringLiteral("FROM_CONTRACTING_COMPANY"))
                                                                           + tx(QStringLiteral("Remark"), m.observacion)));
        // An export collects the container empty and hands it in full; an import does the reverse.
        // The unified document covers both movements, so it states both.
        const QString estados = exp ? el(QStringLiteral("Release"), QStringLiteral("EMPTY")) + el(QStringLiteral("Acceptance"), QStringLiteral("FULL"))
                                    : el(QStringLiteral("Release"), QStringLiteral("FULL")) + el(QStringLiteral("Acceptance"), QStringLiteral("EMPTY"));
        const QString cont = contenedorVp(m, estados, lugar) + mercanciaVp(m)
            + terminalVp("Release", m.entrega, true, m.entregaPcs, m.entregaLoc, m.entregaDesde, m.entregaHasta)
            + terminalVp("Acceptance", m.admision, true, m.admisionPcs, m.admisionLoc, m.admisionDesde, m.admisionHasta);
        return documento(m.raiz, cabeceraVp(m) + el(QStringLiteral("DocumentDetails"), dd) + el(QStringLiteral("Containers"), cont));
    }
    if (m.raiz == QLatin1String("ReleaseOrder") || m.raiz == QLatin1String("AcceptanceOrder")) {
        // An order covers one side of the trip. oe is true for the release order and selects the
        // company, the numbers and the dates of that side; otra names the element that refers to
        // the order of the other side.
        const bool oe = m.raiz == QLatin1String("ReleaseOrder");
        const Empresa& e = oe ? *m.entrega : *m.admision;
        const QString otra = oe ? QStringLiteral("AcceptanceOrderDocumentNumber") : QStringLiteral("ReleaseOrderDocumentNumber");
        const QString dd = detalles + tx(QStringLiteral("ClosingTimeValidDate"), fechaVp(m.closing))
            + el(QStringLiteral("References"), tx(QStringLiteral("BookingNumber"), m.booking) + tx(QStringLiteral("BLNumber"), m.bl)
                                                   + tx(QStringLiteral("ForwarderFileNumber"), m.forwarder) + tx(otra, m.otraOrden))
            + partesComunesVp(m)
            + parteVp(oe ? QStringLiteral("RELEASE_COMPANY") : QStringLiteral("ACCEPTANCE_COMPANY"), QString::fromUtf8(e.pcs),
                      QString::fromUtf8(e.nombre), QString::fromUtf8(e.nif), QString::fromUtf8(e.direccion), QString::fromUtf8(e.poblacion),
                      QString::fromUtf8(e.cp));
        // The empty side is the release of an export and the acceptance of an import, the two
        // cases in which oe and exp are equal. A release order for an import has oe true and exp
        // false, so its container is FULL.
        const QString estado = el(oe ? QStringLiteral("Release") : QStringLiteral("Acceptance"),
                                  (oe == exp) ? QStringLiteral("EMPTY") : QStringLiteral("FULL"));
        const QString cont = contenedorVp(m, estado, {}) + mercanciaVp(m)
            + (oe ? terminalVp("Release", nullptr, false, m.entregaPcs, m.entregaLoc, m.entregaDesde, m.entregaHasta)
                  : terminalVp("Acceptance", nullptr, false, m.admisionPcs, m.admisionLoc, m.admisionDesde, m.admisionHasta));
        return documento(m.raiz, cabeceraVp(m) + el(QStringLiteral("DocumentDetails"), dd) + el(QStringLiteral("Containers"), cont));
    }
    // Acknowledgment of the inland transport details sent for a unified document.
    const QString ref = el(QStringLiteral("ReferencesToMessage"),
                           tx(QStringLiteral("MessageNumber"), m.mensajeAcusado)
                               + tx(QStringLiteral("MessageType"), QStringLiteral("InlandTransportDetails"))
                               + tx(QStringLiteral("PCSDocumentNumber"), m.pcs)
                               + el(QStringLiteral("Containers"),
                                    tx(QStringLiteral("ItemNumber"), QStringLiteral("1"))
                                        + el(QStringLiteral("ReleaseDetails"), tx(QStringLiteral("PCSDocumentNumber"), m.entregaPcs)
                                                                                   + tx(QStringLiteral("LocatorCode"), m.entregaLoc))
                                        + el(QStringLiteral("AcceptanceDetails"), tx(QStringLiteral("PCSDocumentNumber"), m.admisionPcs)
                                                                                      + tx(QStringLiteral("LocatorCode"), m.admisionLoc))));
    // The remark comes from observacion, so a Vp copied from a document that had one needs it
    // cleared first, as the caller does.
    return documento(m.raiz, cabeceraVp(m) + ref + tx(QStringLiteral("Remark"), m.observacion));
}

// The columns the Valencia service's classification writes for the message.
QList<QPair<QString, QVariant>> columnasVp(const Vp& m)
{
    // These five columns are common to the kinds of message handled here and repeat what
    // cabeceraVp writes. fechaCol keeps a missing date as a null.
    QList<QPair<QString, QVariant>> c = {{QStringLiteral("TIPO"), m.raiz},
                                         {QStringLiteral("HEADERSENDER"), QStringLiteral("VALENCIAPORT")},
                                         {QStringLiteral("HEADERRECIPIENT"), kPcsEmpresa},
                                         {QStringLiteral("HEADERNUMBER"), m.numero},
                                         {QStringLiteral("HEADERDATEANDTIME"), fechaCol(m.fecha)}};
    auto add = [&](const char* col, const QVariant& v) { c.append({QString::fromLatin1(col), v}); };
    const bool dut = m.raiz == QLatin1String("UnifiedInlandTransportDocument");
    const bool oe = m.raiz == QLatin1String("ReleaseOrder");
    // An acknowledgement has no container, line or booking in its XML, so it stops after the
    // number of the unified document it refers to and never reaches the code below that reads
    // linea.
    if (m.raiz == QLatin1String("Acknowledgment")) {
        add("HEADERFUNCTION", m.funcion);
        add("PCSDOCUMENTNUMBER", m.pcs);
        add("CONTAINER1ITEMNUMBER", 1);
        return c;
    }
    if (dut) add("HEADERTYPE", QString());
    add("HEADERFUNCTION", m.funcion);
    // The number by which the row is known depends on the kind of message: the unified document
    // has its own, a release order uses the release number and an acceptance order the acceptance
    // number. For the release order this is also the number that portMessages writes to the trip.
    add("PCSDOCUMENTNUMBER", dut ? m.pcs : oe ? m.entregaPcs : m.admisionPcs);
    add("BOOKINGNUMBER", m.booking);
    add("CLOSINGTIME", fechaCol(m.closing));
    add("BLNUMBER", m.bl);
    add("CONTAINERPROVIDERPCSCODE", QString::fromUtf8(m.linea->pcs));
    add("CONTAINERPROVIDERNAME", QString::fromUtf8(m.linea->nombre));
    add("CONTAINERPROVIDERREFERENCE", m.referenciaProveedor);
    add("LOGISTICSOPERATORPCSCODE", QString());
    add("LOGISTICSOPERATORNAME", QString());
    add("FORWARDERFILENUMBER", m.forwarder);
    add("CONTAINER1ITEMNUMBER", 1);
    add("CONTAINER1PLATENUMBER", m.contenedor);
    add("CONTAINER1ISOTYPE", m.iso);
    // The release columns go with the unified document and the release order, the acceptance
    // columns with the unified document and the acceptance order. A column that is not added is
    // left out of the INSERT altogether.
    if (dut || oe) {
        add("RELEASEPCSDOCUMENTNUMBER", m.entregaPcs);
        add("OELOCATORCODE", m.entregaLoc);
    }
    if (dut || !oe) {
        add("ACCEPTANCEPCSDOCUMENTNUMBER", m.admisionPcs);
        add("OALOCATORCODE", m.admisionLoc);
    }
    if (dut) {
        add("LOADINGUNLOADINGCITY", m.lugarPoblacion);
        add("LOADINGUNLOADINGDATEANDTIME", fechaCol(m.lugarFecha));
    }
    return c;
}

// ---- Portic ----

struct ParteIft {
    // calificador is the role of the party in the message, and columnasIft uses it to choose the
    // columns. The same company can take different roles in different instructions, so it is set
    // when the party is added.
    QString calificador, id, nombre, calle, poblacion, cp;
};

struct Ift {
    QString raiz, funcion, emisor, numeroMensaje, documento;
    QDateTime fecha;
    // Qualifier and number, in the order they are written. The booking has to stay first, because
    // portMessages takes it from the front of the list when it updates the trip.
    QList<QPair<QString, QString>> referencias;
    QList<QPair<QString, QString>> fechas; // GROUP8 periods: qualifier, value
    QDateTime fechaCarga;                  // what those periods give
    QList<ParteIft> partes;
    QString contenedor, iso, precinto, mercancia;
    int bultos = 0, peso = 0;
    QString instruccion;
};

// Writes the groups one after another, the repeated ones from the lists of the record. The root
// name is the prefix of each group, as in IFTMINE03.GROUP3, so one routine serves the three kinds
// of instruction.
QString xmlIft(const Ift& m)
{
    // A transfer differs in three places: addresses are nested one level deeper and lack the
    // postal code, there is no goods group, and the container has no weight.
    const bool traslado = m.raiz == QLatin1String("IFTMINT03");
    const QString g = m.raiz + u'.';
    const QString cab = el(QStringLiteral("anxs_interchange.header"), tx(QStringLiteral("anxe_sender.identification"), m.emisor)
                                                                         + tx(QStringLiteral("anxe_recipient.identification"), kVatEmpresa))
        + el(QStringLiteral("anxs_message.header"), tx(QStringLiteral("anxe_message.reference.number"), m.numeroMensaje)
                                                         + tx(QStringLiteral("anxe_message.type"), QStringLiteral("IFTMIN"))
                                                         + tx(QStringLiteral("anxe_message.version.number"), QStringLiteral("D")))
        + el(QStringLiteral("trsd_beginning.of.message"), tx(QStringLiteral("tred_document.message.name.coded"), QStringLiteral("610"))
                                                               + tx(QStringLiteral("tred_document.message.number"), m.documento)
                                                               + tx(QStringLiteral("tred_message.function.coded"), m.funcion))
        + el(QStringLiteral("trcd_date.time.period"), tx(QStringLiteral("tred_date.time.period.qualifier"), QStringLiteral("137"))
                                                           + tx(QStringLiteral("tred_date.time.period"), fechaEdi(m.fecha)))
        + (m.instruccion.isEmpty()
               ? QString()
               : el(QStringLiteral("trsd_free.text"), tx(QStringLiteral("tred_text.subject.qualifier"), QStringLiteral("CLR"))
                                                          + el(QStringLiteral("trcd_text.literal"), tx(QStringLiteral("tred_free.text"), m.instruccion))));
    // The free text in the header depends on instruccion and is missing altogether when that is
    // empty, since el would otherwise leave an empty element behind.
    QString s = el(g + QStringLiteral("HEADER"), cab);
    for (const auto& [calificador, numero] : m.referencias)
        s += el(g + QStringLiteral("GROUP3"), el(QStringLiteral("trcd_reference"), tx(QStringLiteral("tred_reference.qualifier"), calificador)
                                                                                     + tx(QStringLiteral("tred_reference.number"), numero)));
    QString periodos;
    for (const auto& [calificador, valor] : m.fechas)
        periodos += el(QStringLiteral("trcd_date.time.period"), tx(QStringLiteral("tred_date.time.period.qualifier"), calificador)
                                                                     + tx(QStringLiteral("tred_date.time.period"), valor));
    // The periods from m.fechas close this group. The header has a date of its own, that of the
    // message, so the two must not be mixed up when one is changed.
    s += el(g + QStringLiteral("GROUP8"), el(QStringLiteral("trsd_details.of.transport"), tx(QStringLiteral("tred_transport.stage.qualifier"), QStringLiteral("30"))
                                                                                             + tx(QStringLiteral("tred_mode.of.transport.coded"), QStringLiteral("3")))
                                              + periodos);
    for (const ParteIft& p : m.partes) {
        QString nad = tx(QStringLiteral("tred_party.qualifier"), p.calificador) + tx(QStringLiteral("tred_party.id.identification"), p.id);
        // Only the transfer wraps the name and the street in elements of their own. The other
        // kinds write the same values flat and add the postal code, which is why the transfer's
        // second terminal can be built without one.
        if (traslado)
            nad += el(QStringLiteral("trcd_name.and.address"), tx(QStringLiteral("tred_name.and.address.line"), p.nombre))
                + el(QStringLiteral("trcd_street"), tx(QStringLiteral("tred_street.and.number.p.o.box"), p.calle))
                + tx(QStringLiteral("tred_city.name"), p.poblacion) + tx(QStringLiteral("tred_country.coded"), QStringLiteral("ES"));
        else
            nad += tx(QStringLiteral("tred_name.and.address.line"), p.nombre) + tx(QStringLiteral("tred_street.and.number.p.o.box"), p.calle)
                + tx(QStringLiteral("tred_city.name"), p.poblacion) + tx(QStringLiteral("tred_post.code"), p.cp)
                + tx(QStringLiteral("tred_country.coded"), QStringLiteral("ES"));
        s += el(g + QStringLiteral("GROUP11"), el(QStringLiteral("trsd_name.and.address"), nad));
    }
    if (!traslado)
        s += el(g + QStringLiteral("GROUP18"),
                el(QStringLiteral("trsd_goods.item.details"), tx(QStringLiteral("tred_goods.item.number"), QStringLiteral("1"))
                                                                  + tx(QStringLiteral("tred_number.of.packages"), QString::number(m.bultos)))
                    + el(QStringLiteral("trsd_free.text"), el(QStringLiteral("trcd_text.literal"), tx(QStringLiteral("tred_free.text"), m.mercancia))));
    s += el(g + QStringLiteral("GROUP37"),
            el(QStringLiteral("trsd_equipment.details"), tx(QStringLiteral("tred_equipment.qualifier"), QStringLiteral("CN"))
                                                             + tx(QStringLiteral("tred_equipment.identification.number"), m.contenedor)
                                                             + tx(QStringLiteral("tred_equipment.size.and.type.identification"), m.iso))
                + (traslado ? QString()
                            : el(QStringLiteral("trsd_measurements"), tx(QStringLiteral("tred_measurement.dimension.coded"), QStringLiteral("AAL"))
                                                                          + tx(QStringLiteral("tred_measurement.value"), QString::number(m.peso))))
                + el(QStringLiteral("trsd_seal.number"), tx(QStringLiteral("tred_seal.number"), m.precinto)));
    return documento(m.raiz, s);
}

// The columns the Portic service's classification writes for an instruction.
QList<QPair<QString, QVariant>> columnasIft(const Ift& m)
{
    // Has to agree with the test in xmlIft, since it decides which party qualifiers stand for the
    // release and acceptance columns.
    const bool traslado = m.raiz == QLatin1String("IFTMINT03");
    QList<QPair<QString, QVariant>> c = {{QStringLiteral("TIPO"), m.raiz},
                                         {QStringLiteral("HEADERSENDER"), m.emisor},
                                         {QStringLiteral("HEADERRECIPIENT"), kVatEmpresa},
                                         {QStringLiteral("HEADERNUMBER"), m.numeroMensaje},
                                         {QStringLiteral("HEADERDATEANDTIME"), m.fecha},
                                         {QStringLiteral("HEADERTYPE"), QStringLiteral("IFTMIN")},
                                         {QStringLiteral("HEADERFUNCTION"), m.funcion},
                                         {QStringLiteral("DOCUMENTNUMBER"), m.documento}};
    const QList<QPair<QString, QString>> refs = {{QStringLiteral("AAS"), QStringLiteral("TRANSPORTNUMBER")},
                                                 {QStringLiteral("BN"), QStringLiteral("BOOKINGNUMBER")},
                                                 {QStringLiteral("AAJ"), QStringLiteral("RELEASENUMBER")},
                                                 {QStringLiteral("ACA"), QStringLiteral("ACCEPTANCENUMBER")}};
    // References with no column are passed over: the FF and ACW numbers stay in the XML alone.
    // Each qualifier with a column may occur once in a message, because a second one would name
    // the same column twice in the INSERT.
    for (const auto& [calificador, numero] : m.referencias)
        for (const auto& [q, col] : refs)
            if (q == calificador) c.append({col, numero});
    // A transfer marks its two terminals SF and ST, while the other instructions use TR and CR.
    // The choice matters because those others also carry an SF or ST party, the loading or
    // delivery place, which must not be taken for a terminal or add the same columns a second
    // time.
    const QList<QPair<QString, QString>> partes = {{QStringLiteral("CN"), QStringLiteral("AGENT")},
                                                   {QStringLiteral("GA"), QStringLiteral("CARRIER")},
                                                   {traslado ? QStringLiteral("SF") : QStringLiteral("TR"), QStringLiteral("RELEASE")},
                                                   {traslado ? QStringLiteral("ST") : QStringLiteral("CR"), QStringLiteral("ACCEPTANCE")}};
    for (const ParteIft& p : m.partes)
        for (const auto& [q, col] : partes)
            if (q == p.calificador) {
                c.append({col + QStringLiteral("IDENTIFICATION"), p.id});
                c.append({col + QStringLiteral("NAME"), p.nombre});
            }
    c.append({QStringLiteral("CONTAINERPLATENUMBER"), m.contenedor});
    c.append({QStringLiteral("CONTAINERISOTYPE"), m.iso});
    // Comes from fechaCarga and not from the periods, so whoever sets fechas must set both to the
    // same moment.
    c.append({QStringLiteral("FECHAESTIMADACARGA"), m.fechaCarga});
    return c;
}

// Rows in order of reception with explicit IDs from kPrimerId on; the generator is left at the
// last one, so the service's next rows follow them.
constexpr int kPrimerId = 1001;

// Sorts the caller's vector in place, inserts the rows with consecutive IDs and then raises the
// generator if it is behind. The numbering does not look at the table: each call starts at
// kPrimerId again, so that range must be free. Three rows get 1001, 1002 and 1003, and the
// generator ends at 1003 at least.
void insertaFilas(db::Transaction& tr, const QString& tabla, const QString& generador, std::vector<Fila>& filas)
{
    // The callers add rows by subject, not by time, so this is where the IDs get their order. Rows
    // with the same reception time keep the order in which they were added.
    std::stable_sort(filas.begin(), filas.end(), [](const Fila& a, const Fila& b) { return a.recepcion < b.recepcion; });
    int id = kPrimerId;
    for (const Fila& f : filas) {
        // The statement is rebuilt for each row because the set of columns depends on the message:
        // a row not yet classified has these four alone. Names and markers are extended in step,
        // so each column has its value at the same position.
        QString nombres = QStringLiteral("ID, RECEPCION, XML, ESTADO"), valores = QStringLiteral(":ID, :RECEPCION, :XML, :ESTADO");
        for (const auto& [col, v] : f.columnas) {
            nombres += QStringLiteral(", ") + col;
            valores += QStringLiteral(", :") + col;
        }
        // Without a trip the three columns are left out instead of being bound. The company is the
        // literal 1, the one the trips were read for.
        if (f.viaje) {
            nombres += QStringLiteral(", VIAJEEMPRESA, VIAJEANO, VIAJECODIGO");
            valores += QStringLiteral(", 1, :VANO, :VCOD");
        }
        // The name of a column is also the name of its parameter. The binding below relies on
        // that, so names and values cannot drift apart.
        db::Query q(tr, QStringLiteral("INSERT INTO %1 (%2) VALUES (%3)").arg(tabla, nombres, valores));
        q.bind(QStringLiteral("ID"), id).bind(QStringLiteral("RECEPCION"), f.recepcion).bind(QStringLiteral("XML"), f.xml)
            .bind(QStringLiteral("ESTADO"), f.estado);
        for (const auto& [col, v] : f.columnas) q.bindVariant(col, v);
        if (f.viaje) q.bind(QStringLiteral("VANO"), f.viaje->ano).bind(QStringLiteral("VCOD"), f.viaje->codigo);
        q.execute();
        ++id;
    }
    // A step of 0 reads the generator without moving it.
    db::Query g(tr, QStringLiteral("SELECT GEN_ID(%1, 0) FROM RDB$DATABASE").arg(generador));
    g.execute();
    const qint64 actual = g.next() ? g.field(0).asInt64() : 0;
    g.close();
    // id is already one past the last row, so id - 1 is the last ID used. A generator at or beyond
    // it is left alone; setting it back could hand out numbers already taken. With no rows, id - 1
    // is 1000, so the next number still is 1001 or higher.
    if (actual >= id - 1) return;
    // The step is taken when the row is fetched.
    db::Query paso(tr, QStringLiteral("SELECT GEN_ID(%1, CAST(:N AS BIGINT)) FROM RDB$DATABASE").arg(generador));
    // GEN_ID adds a step and cannot set a value, hence the difference: from 40, with 1003 as the
    // last ID, the step is 963. Firebird generators stand outside the transaction, so a rollback
    // does not undo this.
    paso.bind(QStringLiteral("N"), qint64(id - 1 - actual)).execute();
    paso.next();
    paso.close();
}

} // namespace

// Works in rounds, scale_ of them, each adding a full assortment of messages to both queues. Trips
// are updated as the rounds go, while the queue rows are gathered and stored after the last one,
// so the IDs follow the reception time over all rounds together.
void DemoFill::portMessages()
{
    // A generator of its own with a fixed seed, so the draws here do not depend on what other
    // parts have drawn. Adding, removing or moving a draw changes the values that come after it.
    Rng rp{0x9047u};
    // The company's VAT number: the Portic service's recipient and the Portic window's filter.
    db::Query(tr, QStringLiteral("UPDATE EMPRESAS SET CIFINTRACOMUNITARIO = :V WHERE CODIGO = 1 AND CIFINTRACOMUNITARIO IS NULL"))
        .bind(QStringLiteral("V"), kVatEmpresa).execute();

    // Read once and const from then on. The rows keep pointers into the trip vectors, and
    // references to the clients are used throughout the rounds.
    const std::vector<Cli> clis = leeClientes(tr);
    const std::vector<Trip> expo = leeViajes(tr, today, "Export");
    const std::vector<Trip> impo = leeViajes(tr, today, "Import");
    // Below, a client is taken from the front or by an index up to size - 1, and both need at
    // least one. With no clients neither queue gets a row.
    if (clis.empty()) return;
    // Falls back on the first client if the code is unknown, so a trip with a missing client still
    // gets a message.
    auto cliente = [&](int codigo) -> const Cli& {
        for (const Cli& c : clis)
            if (c.codigo == codigo) return c;
        return clis.front();
    };
    // Noon of the given day is the reference for messages without a trip, so their dates do not
    // depend on the hour at which the data is generated.
    const QDateTime mediodia(today, QTime(12, 0));
    // Prepared once and executed for two trips per round. Each execution has to bind all the
    // parameters, nulls included, or the value of the previous trip could carry over.
    db::Query trip(tr, QStringLiteral(
        "UPDATE VIAJES SET PCSDOCNUM = :PCS, CONTENEDORITEMNUMBER = 1, VALENCIAPORTESTADO = :E, VALENCIAPORTACKESTADO = :A, "
        "BOOKING = :B, BLNUMBER = :BL, OELOCATORCODE = :OE, OALOCATORCODE = :OA WHERE EMPRESA = 1 AND ANO = :ANO AND CODIGO = :C"));
    db::Query tripPt(tr, QStringLiteral(
        "UPDATE VIAJES SET PORTICDOCNUM = :D, PORTICESTADO = :E, PORTICACKESTADO = :A, BOOKING = :B "
        "WHERE EMPRESA = 1 AND ANO = :ANO AND CODIGO = :C"));
    // Stores NULL for an empty text. An export needs it, since base leaves its bill number empty.
    auto nulo = [](const QString& s) { return s.isEmpty() ? db::Value(db::Null{}) : db::Value(s); };

    std::vector<Fila> vp, pt;
    for (int u = 0; u < scale_; ++u) {
        // ---- Valencia: a unified document (export) and a release/acceptance pair (import) on
        // trips, pending originals, an expired, an archived and a freshly received one.
        auto base = [&](const QString& raiz, const QString& funcion, const QString& operacion, const Trip* t, const Cli& c) {
            // Fills a complete message from a trip or, when t is null, from random values and the
            // client's address. What ties messages together is left to the caller: otraOrden,
            // mensajeAcusado, observacion and the changes that turn a copy into a follow-up.
            Vp m;
            m.raiz = raiz;
            m.funcion = funcion;
            m.operacion = operacion;
            m.numero = QStringLiteral("VPRT") + QString::number(rp.in(1000000000, 2147483646));
            m.cliente = c;
            m.contenedor = t ? t->contenedor : contenedor(rp);
            m.iso = t ? t->iso : QString::fromLatin1(rp.chance(50) ? "42G1" : "45G1");
            // Derived from the container number, so the line, the booking prefix and the document
            // numbers match the owner code of the container.
            m.linea = &lineaDe(m.contenedor);
            // An export takes the empty from a depot and delivers to a terminal; an import takes
            // the full one from a terminal and returns it to a depot. pick must give the table's
            // own element, as its address is kept.
            m.entrega = operacion == QLatin1String("EXPORT") ? &rp.pick(kDepositos) : &rp.pick(kTerminales);
            m.admision = operacion == QLatin1String("EXPORT") ? &rp.pick(kTerminales) : &rp.pick(kDepositos);
            const auto& destino = rp.pick(kDestinos);
            m.destinoUnlocode = QString::fromLatin1(destino[0]);
            m.destinoNombre = QString::fromUtf8(destino[1]);
            // An ISO type starting with 2, such as 22G1, is a 20-foot container and gets the lower
            // tare; the others get the higher one.
            m.tara = m.iso.startsWith(u'2') ? 2200 : 3800;
            m.peso = t ? t->peso : rp.in(6000, 24000);
            // Trips may have no number of packages; a message states at least one.
            m.bultos = t ? std::max(1, t->bultos) : rp.in(1, 33);
            m.mercancia = t ? t->mercancia : QString::fromUtf8(rp.pick(kMercancias));
            // The day from which the other dates are counted: the trip's loading day or, failing
            // that, one to four days after today.
            const QDate dia = t && t->carga.isValid() ? t->carga.date() : today.addDays(rp.in(1, 4));
            const QString yymmdd = dia.addDays(-3).toString(QStringLiteral("yyMMdd"));
            // Line code, date three days before the loading day and eight digits. For loading on
            // the 20th the date part ends in 17. The release and acceptance numbers below are
            // built alike with digits of their own.
            m.pcs = QString::fromUtf8(m.linea->pcs) + yymmdd + digitos(rp, 8);
            m.booking = QString::fromUtf8(m.linea->scac).left(3) + digitos(rp, 9);
            // A bill number exists for imports alone. An export gets an empty text, which tx
            // leaves out of the XML and nulo turns into NULL on the trip.
            m.bl = operacion == QLatin1String("IMPORT") ? QString::fromUtf8(m.linea->scac) + digitos(rp, 8) : QString();
            m.forwarder = QStringLiteral("EXP-%1/%2").arg(dia.year() % 100).arg(digitos(rp, 5));
            m.referenciaProveedor = m.booking + QStringLiteral("-01");
            m.entregaPcs = QString::fromUtf8(m.linea->pcs) + yymmdd + digitos(rp, 8);
            m.entregaLoc = localizador(rp);
            m.admisionPcs = QString::fromUtf8(m.linea->pcs) + yymmdd + digitos(rp, 8);
            m.admisionLoc = localizador(rp);
            // For loading on the 20th, release runs from the start of the 18th to the end of the
            // 22nd, acceptance from the 18th to the end of the 25th, and an export closes on the
            // 23rd at 18:00.
            m.entregaDesde = QDateTime(dia.addDays(-2), QTime(0, 0));
            m.entregaHasta = QDateTime(dia.addDays(2), QTime(23, 59, 59));
            m.admisionDesde = m.entregaDesde;
            m.admisionHasta = QDateTime(dia.addDays(5), QTime(23, 59, 59));
            m.closing = operacion == QLatin1String("EXPORT") ? QDateTime(dia.addDays(3), QTime(18, 0)) : QDateTime();
            const bool exp = operacion == QLatin1String("EXPORT");
            // The place is where the goods are: the trip's origin for an export and its
            // destination for an import, or the client's town without a trip. The street is the
            // client's in each case.
            m.lugar = QStringLiteral("Almacén ") + (exp ? (t ? t->origen : c.localidad) : (t ? t->destino : c.localidad));
            m.lugarCalle = c.direccion;
            m.lugarPoblacion = exp ? (t ? t->origen : c.localidad) : (t ? t->destino : c.localidad);
            m.lugarCp = exp ? (t ? t->cpOrigen : c.cp) : (t ? t->cpDestino : c.cp);
            m.lugarReferencia = QStringLiteral("PED-%1").arg(digitos(rp, 5));
            m.lugarContacto = QStringLiteral("%1 %2").arg(QString::fromUtf8(rp.pick(kNombres)), QString::fromUtf8(rp.pick(kApellidos)));
            m.lugarTelefono = telefono(rp, true);
            m.lugarFecha = t && t->carga.isValid() ? t->carga : QDateTime(dia, QTime(rp.in(7, 13), 0));
            // Two to four days before the loading day. Without a trip the loading day lies up to
            // four days ahead, so this may fall after today; the callers that pass no trip
            // therefore set fecha themselves.
            m.fecha = QDateTime(dia.addDays(-rp.in(2, 4)), QTime(rp.in(7, 18), rp.in(0, 59), rp.in(0, 59)));
            return m;
        };
        // Builds the XML and the columns at once, so changes to m after the call do not reach the
        // row. Linked messages need their cross references set before they are passed in. minutos
        // is the delay between the date of the message and its reception.
        auto fila = [&](const Vp& m, int estado, const Trip* t, int minutos) {
            Fila f;
            f.recepcion = m.fecha.addSecs(60 * minutos);
            f.estado = estado;
            f.xml = xmlVp(m);
            if (estado > 0) f.columnas = columnasVp(m);
            f.viaje = estado == 2 ? t : nullptr;
            vp.push_back(f);
        };
        // Valencia takes the trips with an even index and Portic those with an odd one: round 0
        // uses 0 and 1, round 3 uses 6 and 7. No trip gets messages from both, and when the list
        // is too short the linked messages are skipped.
        const Trip* a = expo.size() > size_t(2 * u) ? &expo[size_t(2 * u)] : nullptr;
        const Trip* b = impo.size() > size_t(2 * u) ? &impo[size_t(2 * u)] : nullptr;
        const Cli& otro = clis[size_t(rp.in(0, int(clis.size()) - 1))];
        if (a) {
            // Original unified document assigned from the window, its replacement and the port's
            // acknowledgement of our transport details, both linked by the service.
            Vp d = base(QStringLiteral("UnifiedInlandTransportDocument"), QStringLiteral("ORIGINAL"), QStringLiteral("EXPORT"), a,
                        cliente(a->cliente));
            d.observacion = QStringLiteral("Contenedor para %1: cargar antes de las 14:00.").arg(d.destinoNombre);
            fila(d, 2, a, 3);
            // A copy, so the replacement keeps the document number, the booking, the locators and
            // the container. Only the function, the message number, the date and the loading hour
            // differ.
            Vp r = d;
            r.funcion = QStringLiteral("REPLACE");
            r.numero = QStringLiteral("VPRT") + QString::number(rp.in(1000000000, 2147483646));
            r.fecha = d.fecha.addSecs(3600 * rp.in(5, 20));
            r.lugarFecha = d.lugarFecha.addSecs(3600);
            fila(r, 2, a, 2);
            Vp k = d;
            k.raiz = QStringLiteral("Acknowledgment");
            k.funcion = QStringLiteral("ACCEPTED");
            k.numero = QStringLiteral("VPRT") + QString::number(rp.in(1000000000, 2147483646));
            k.fecha = r.fecha.addSecs(3600 * rp.in(1, 3));
            k.mensajeAcusado = kPcsEmpresa + digitos(rp, 10);
            // Cleared because the acknowledgement layout writes observacion as its remark, and the
            // text copied from the document is an instruction for loading.
            k.observacion = QString();
            fila(k, 2, a, 1);
            // The trip gets the state left by the last messages: the function of the replacement,
            // not of the original, and that of the acknowledgement. The document number and the
            // locators are the same in d and r.
            trip.bind(QStringLiteral("PCS"), d.pcs).bind(QStringLiteral("E"), r.funcion).bind(QStringLiteral("A"), k.funcion)
                .bind(QStringLiteral("B"), d.booking).bind(QStringLiteral("BL"), nulo(d.bl)).bind(QStringLiteral("OE"), d.entregaLoc)
                .bind(QStringLiteral("OA"), d.admisionLoc).bind(QStringLiteral("ANO"), a->ano).bind(QStringLiteral("C"), a->codigo).execute();
        }
        if (b) {
            // Release order assigned from the window, its change linked by the service, and the
            // acceptance order of the empty's return that follows it.
            Vp o = base(QStringLiteral("ReleaseOrder"), QStringLiteral("ORIGINAL"), QStringLiteral("IMPORT"), b, cliente(b->cliente));
            // Copied after base has drawn both sides, so the two orders share the container, the
            // booking and the release and acceptance numbers.
            Vp x = o;
            x.raiz = QStringLiteral("AcceptanceOrder");
            x.numero = QStringLiteral("VPRT") + QString::number(rp.in(1000000000, 2147483646));
            x.fecha = o.fecha.addSecs(3600 * rp.in(2, 6));
            // Each order names the other: the acceptance order the release number, the release
            // order the acceptance number. Both are set before the first call to fila and before c
            // is copied, so the change order carries the reference as well.
            x.otraOrden = o.entregaPcs;
            o.otraOrden = x.admisionPcs;
            fila(o, 2, b, 2);
            Vp c = o;
            c.funcion = QStringLiteral("CHANGE_ITD");
            c.numero = QStringLiteral("VPRT") + QString::number(rp.in(1000000000, 2147483646));
            c.fecha = o.fecha.addSecs(3600 * rp.in(8, 20));
            // Added before the acceptance order although dated later: it comes 8 to 20 hours after
            // the original and the acceptance order 2 to 6. The sort in insertaFilas puts them in
            // order of time.
            fila(c, 2, b, 1);
            fila(x, 2, b, 2);
            // The release number identifies the trip at the port, matching the document number
            // column of the release rows. The acknowledgement state is bound as null because
            // nothing was acknowledged, and the statement may still hold the export's value.
            trip.bind(QStringLiteral("PCS"), o.entregaPcs).bind(QStringLiteral("E"), c.funcion).bind(QStringLiteral("A"), db::Null{})
                .bind(QStringLiteral("B"), o.booking).bind(QStringLiteral("BL"), nulo(o.bl)).bind(QStringLiteral("OE"), o.entregaLoc)
                .bind(QStringLiteral("OA"), x.admisionLoc).bind(QStringLiteral("ANO"), b->ano).bind(QStringLiteral("C"), b->codigo).execute();
        }
        // Pending originals for "Nuevo" / "Asignar": a unified document and a release order with
        // the acceptance order that waits for it.
        {
            Vp d = base(QStringLiteral("UnifiedInlandTransportDocument"), QStringLiteral("ORIGINAL"), QStringLiteral("EXPORT"), nullptr, otro);
            // Replaces the date from base, which without a trip may lie in the future. The message
            // is 2 to 30 hours older than noon.
            d.fecha = mediodia.addSecs(-3600 * rp.in(2, 30));
            fila(d, 1, nullptr, 2);
            const Cli& c2 = clis[size_t(rp.in(0, int(clis.size()) - 1))];
            Vp o = base(QStringLiteral("ReleaseOrder"), QStringLiteral("ORIGINAL"), QStringLiteral("IMPORT"), nullptr, c2);
            // Set before x is copied, since the date of the acceptance order is counted from it.
            // With at least two hours before noon here and at most 90 minutes added there, the
            // second order still falls before noon.
            o.fecha = mediodia.addSecs(-3600 * rp.in(2, 30));
            Vp x = o;
            x.raiz = QStringLiteral("AcceptanceOrder");
            x.numero = QStringLiteral("VPRT") + QString::number(rp.in(1000000000, 2147483646));
            x.fecha = o.fecha.addSecs(60 * rp.in(10, 90));
            x.otraOrden = o.entregaPcs;
            o.otraOrden = x.admisionPcs;
            fila(o, 1, nullptr, 1);
            fila(x, 1, nullptr, 1);
            // Received a minute ago, not classified yet.
            Vp n = base(QStringLiteral("UnifiedInlandTransportDocument"), QStringLiteral("ORIGINAL"), QStringLiteral("IMPORT"), nullptr,
                        clis[size_t(rp.in(0, int(clis.size()) - 1))]);
            n.fecha = mediodia.addSecs(-60 * rp.in(3, 50));
            // State 0 makes fila leave the columns out, so the row holds no more than its ID,
            // reception, XML and state.
            fila(n, 0, nullptr, 1);
            // Old ones: expired by the service, archived by a user.
            Vp v = base(QStringLiteral("UnifiedInlandTransportDocument"), QStringLiteral("ORIGINAL"), QStringLiteral("EXPORT"), nullptr,
                        clis[size_t(rp.in(0, int(clis.size()) - 1))]);
            // The expired message is 20 to 28 days old and the archived one 8 to 14. Both keep
            // their columns, because they had been classified, but no trip.
            v.fecha = mediodia.addDays(-rp.in(20, 28));
            fila(v, 3, nullptr, 4);
            Vp w = base(QStringLiteral("ReleaseOrder"), QStringLiteral("CANCELLATION"), QStringLiteral("IMPORT"), nullptr,
                        clis[size_t(rp.in(0, int(clis.size()) - 1))]);
            w.fecha = mediodia.addDays(-rp.in(8, 14));
            fila(w, 4, nullptr, 1);
        }

        // ---- Portic: an export instruction with its replacement and the answer to our
        // instruction, an import instruction on trips; pending instructions of the three
        // renderings, a container announcement, an expired and a freshly received message.
        auto ift = [&](const QString& raiz, const Trip* t, const Cli& c) {
            // The Portic counterpart of base. The common data comes first and the branch on raiz
            // then adds the references, the parties and the periods of each kind of instruction.
            // Here too the date may lie ahead of today without a trip and is replaced by the
            // caller.
            Ift m;
            m.raiz = raiz;
            m.funcion = QStringLiteral("9");
            m.emisor = QStringLiteral("ES") + c.nif;
            m.numeroMensaje = QStringLiteral("PT") + digitos(rp, 10);
            const QDate dia = t && t->carga.isValid() ? t->carga.date() : today.addDays(rp.in(1, 4));
            m.documento = QStringLiteral("OT%1%2").arg(dia.toString(QStringLiteral("yyMM")), digitos(rp, 6));
            m.fecha = QDateTime(dia.addDays(-rp.in(1, 3)), QTime(rp.in(7, 18), rp.in(0, 59)));
            m.contenedor = t ? t->contenedor : contenedor(rp);
            m.iso = t ? t->iso : QString::fromLatin1(rp.chance(50) ? "42G1" : "22G1");
            m.precinto = QStringLiteral("PR") + digitos(rp, 7);
            m.mercancia = t ? t->mercancia : QString::fromUtf8(rp.pick(kMercancias));
            m.bultos = t ? std::max(1, t->bultos) : rp.in(1, 33);
            m.peso = t ? t->peso : rp.in(6000, 24000);
            const Linea& l = lineaDe(m.contenedor);
            const Empresa& terminal = rp.pick(kTerminales);
            const Empresa& deposito = rp.pick(kDepositos);
            const QDateTime carga = t && t->carga.isValid() ? t->carga : QDateTime(dia, QTime(rp.in(7, 13), 0));
            const QString lugar = raiz == QLatin1String("IFTMIN2I05") ? (t ? t->destino : c.localidad) : (t ? t->origen : c.localidad);
            const QString cpLugar = raiz == QLatin1String("IFTMIN2I05") ? (t ? t->cpDestino : c.cp) : (t ? t->cpOrigen : c.cp);
            // The booking must be the first reference, as the trip updates read it from the front.
            // More references are appended by the branches below.
            m.referencias = {{QStringLiteral("BN"), QString::fromUtf8(l.scac).left(3) + digitos(rp, 9)},
                             {QStringLiteral("FF"), QStringLiteral("PED-%1").arg(digitos(rp, 5))}};
            // The client must be the first party: aperak takes the sender's number, name and town
            // from the front of this list.
            m.partes = {{QStringLiteral("CN"), QStringLiteral("ES") + c.nif, c.nombre, c.direccion, c.localidad, c.cp},
                        {QStringLiteral("GA"), kNifEmpresa, kRazonEmpresa, QStringLiteral("Avda. del Puerto, 245"), QStringLiteral("Valencia"),
                         QStringLiteral("46024")}};
            // The terminal, the depot and the place are prepared without a qualifier, because
            // their role depends on the kind of instruction; con fills it in on a copy.
            const ParteIft pTerminal{QString(), QString::fromUtf8(terminal.pcs), QString::fromUtf8(terminal.nombre),
                                     QString::fromUtf8(terminal.direccion), QString::fromUtf8(terminal.poblacion), QString::fromUtf8(terminal.cp)};
            const ParteIft pDeposito{QString(), QString::fromUtf8(deposito.pcs), QString::fromUtf8(deposito.nombre),
                                     QString::fromUtf8(deposito.direccion), QString::fromUtf8(deposito.poblacion), QString::fromUtf8(deposito.cp)};
            const ParteIft pLugar{QString(), QString(), QStringLiteral("Almacén ") + lugar, c.direccion, lugar, cpLugar};
            auto con = [](ParteIft p, const char* q) {
                p.calificador = QString::fromLatin1(q);
                return p;
            };
            if (raiz == QLatin1String("IFTMINE03")) {
                // Empty from the depot (CR), loaded at the shipper (SF), full to the terminal (TR).
                m.referencias.append({QStringLiteral("AAJ"), QString::fromUtf8(deposito.pcs) + digitos(rp, 8)});
                m.referencias.append({QStringLiteral("ACA"), QString::fromUtf8(terminal.pcs) + digitos(rp, 8)});
                m.partes += QList<ParteIft>{con(pTerminal, "TR"), con(pDeposito, "CR"), con(pLugar, "SF")};
                // The day and the hour go in two periods, so loading at 09:30 gives 0930 in the
                // second. fechaCarga holds the same moment for the column.
                m.fechas = {{QStringLiteral("133"), carga.toString(QStringLiteral("yyyyMMdd"))},
                            {QStringLiteral("200"), carga.toString(QStringLiteral("HHmm"))}};
                m.fechaCarga = carga;
            } else if (raiz == QLatin1String("IFTMIN2I05")) {
                // Full from the terminal (TR), delivered to the consignee (ST), empty to the depot (CR).
                m.referencias.append({QStringLiteral("AAJ"), QString::fromUtf8(terminal.pcs) + digitos(rp, 8)});
                m.partes += QList<ParteIft>{con(pTerminal, "TR"), con(pDeposito, "CR"), con(pLugar, "ST")};
                m.fechas = {{QStringLiteral("76"), carga.toString(QStringLiteral("yyyyMMdd"))},
                            {QStringLiteral("200"), carga.toString(QStringLiteral("HHmm"))}};
                m.fechaCarga = carga;
            } else {
                // Transfer between two terminals.
                const Empresa& otraTerminal = kTerminales[(&terminal - kTerminales + 1) % 3];
                const ParteIft destino{QString(), QString::fromUtf8(otraTerminal.pcs), QString::fromUtf8(otraTerminal.nombre),
                                       QString::fromUtf8(otraTerminal.direccion), QString::fromUtf8(otraTerminal.poblacion), QString()};
                m.partes += QList<ParteIft>{con(pTerminal, "SF"), con(destino, "ST")};
                // A transfer states day and time together in one period, unlike the other two
                // kinds.
                m.fechas = {{QStringLiteral("201"), carga.toString(QStringLiteral("yyyyMMddHHmm"))}};
                m.fechaCarga = carga;
            }
            return m;
        };
        // Same rules as fila, but the caller supplies the XML and the columns, since answers and
        // announcements are not written from an Ift.
        auto filaPt = [&](const QString& xml, const QList<QPair<QString, QVariant>>& columnas, const QDateTime& fecha, int estado,
                          const Trip* t, int minutos) {
            Fila f;
            f.recepcion = fecha.addSecs(60 * minutos);
            f.estado = estado;
            f.xml = xml;
            if (estado > 0) f.columnas = columnas;
            f.viaje = estado == 2 ? t : nullptr;
            pt.push_back(f);
        };
        // Builds the answer to an instruction and returns its XML together with its columns. It
        // refers back by our tax number followed by the document number, and by the message
        // number. Function 27 is the rejection: it gives response code RE and adds the error
        // block, while other values give AP and no error.
        auto aperak = [&](const Ift& m, const QString& funcion, const QDateTime& fecha, const QString& numero) {
            const QString xml = documento(QStringLiteral("APERAK"),
                el(QStringLiteral("doc_header"),
                   tx(QStringLiteral("document"), numero) + tx(QStringLiteral("messagename"), QStringLiteral("APERAK"))
                       + tx(QStringLiteral("function"), funcion) + tx(QStringLiteral("responseCode"), funcion == QLatin1String("27") ? QStringLiteral("RE") : QStringLiteral("AP"))
                       + tx(QStringLiteral("sender"), QStringLiteral("PORTIC")) + tx(QStringLiteral("receiver"), kVatEmpresa)
                       + tx(QStringLiteral("timestamp"), fechaVp(fecha)) + tx(QStringLiteral("doctype"), QStringLiteral("APERAK")))
                    + el(QStringLiteral("message"),
                         el(QStringLiteral("cabecera"),
                            tx(QStringLiteral("codigoAplicacion"), QStringLiteral("TRANS")) + tx(QStringLiteral("numeroMensaje"), numero)
                                + tx(QStringLiteral("numeroDocumento"), numero) + tx(QStringLiteral("fechaDocumento"), fecha.toString(QStringLiteral("yyyyMMdd")))
                                + el(QStringLiteral("referenciasDocumento"),
                                     tx(QStringLiteral("tipoDocumento"), QStringLiteral("IFTMIN")) + tx(QStringLiteral("numeroDocumento"), kNifEmpresa + m.documento)
                                         + tx(QStringLiteral("numeroMensaje"), m.numeroMensaje)))
                             + el(QStringLiteral("contacto"), el(QStringLiteral("nombreYDireccion"),
                                                                 tx(QStringLiteral("nif"), m.partes.front().id) + tx(QStringLiteral("nombre"), m.partes.front().nombre)
                                                                     + tx(QStringLiteral("ciudad"), m.partes.front().poblacion)))
                             + (funcion == QLatin1String("27")
                                    ? el(QStringLiteral("errores"), el(QStringLiteral("error"), tx(QStringLiteral("codigoError"), QStringLiteral("12"))
                                                                                                   + el(QStringLiteral("descripcionError"), tx(QStringLiteral("texto1"), QStringLiteral("Contenedor no encontrado en la terminal")))))
                                    : QString())));
            // The date column holds the day at midnight, as precise as fechaDocumento, although
            // the header's timestamp has the time as well. numero serves both as message number
            // and as document number.
            const QList<QPair<QString, QVariant>> c = {{QStringLiteral("TIPO"), QStringLiteral("APERAK")},
                                                       {QStringLiteral("HEADERSENDER"), QStringLiteral("PORTIC")},
                                                       {QStringLiteral("HEADERRECIPIENT"), kVatEmpresa},
                                                       {QStringLiteral("HEADERNUMBER"), numero},
                                                       {QStringLiteral("HEADERDATEANDTIME"), QDateTime(fecha.date(), QTime(0, 0))},
                                                       {QStringLiteral("HEADERTYPE"), QStringLiteral("APERAK")},
                                                       {QStringLiteral("HEADERFUNCTION"), funcion},
                                                       {QStringLiteral("DOCUMENTNUMBER"), numero},
                                                       {QStringLiteral("AGENTIDENTIFICATION"), m.partes.front().id},
                                                       {QStringLiteral("AGENTNAME"), m.partes.front().nombre}};
            return std::make_pair(xml, c);
        };
        // The odd trips, which the Valencia part of the round leaves alone.
        const Trip* cT = expo.size() > size_t(2 * u + 1) ? &expo[size_t(2 * u + 1)] : nullptr;
        const Trip* dT = impo.size() > size_t(2 * u + 1) ? &impo[size_t(2 * u + 1)] : nullptr;
        if (cT) {
            Ift o = ift(QStringLiteral("IFTMINE03"), cT, cliente(cT->cliente));
            o.instruccion = QStringLiteral("Avisar al llegar a la terminal.");
            filaPt(xmlIft(o), columnasIft(o), o.fecha, 2, cT, 2);
            // The replacement keeps the document number and repeats it as an ACW reference, which
            // stays in the XML because columnasIft has no column for it. The appended reference
            // goes after the booking, so that one remains in front.
            Ift s = o;
            s.funcion = QStringLiteral("5");
            s.numeroMensaje = QStringLiteral("PT") + digitos(rp, 10);
            s.fecha = o.fecha.addSecs(3600 * rp.in(3, 20));
            s.referencias.append({QStringLiteral("ACW"), o.documento});
            s.instruccion = QStringLiteral("Cambio de hora de carga: llamar al almacén.");
            filaPt(xmlIft(s), columnasIft(s), s.fecha, 2, cT, 3);
            // Counted from the replacement and not from the original, so the answer arrives last
            // of the three.
            const QDateTime fa = s.fecha.addSecs(3600 * rp.in(1, 4));
            const auto [xa, ca] = aperak(o, QStringLiteral("29"), fa, QStringLiteral("APK") + digitos(rp, 8));
            filaPt(xa, ca, fa, 2, cT, 5);
            // The state is the function of the replacement, the latest instruction, and the
            // document number is the one both share.
            tripPt.bind(QStringLiteral("D"), o.documento).bind(QStringLiteral("E"), s.funcion).bind(QStringLiteral("A"), QStringLiteral("29"))
                .bind(QStringLiteral("B"), o.referencias.front().second).bind(QStringLiteral("ANO"), cT->ano)
                .bind(QStringLiteral("C"), cT->codigo).execute();
        }
        if (dT) {
            Ift o = ift(QStringLiteral("IFTMIN2I05"), dT, cliente(dT->cliente));
            filaPt(xmlIft(o), columnasIft(o), o.fecha, 2, dT, 2);
            // One message and no answer, so the acknowledgement is bound as null; the statement
            // may still hold the export's 29.
            tripPt.bind(QStringLiteral("D"), o.documento).bind(QStringLiteral("E"), o.funcion).bind(QStringLiteral("A"), db::Null{})
                .bind(QStringLiteral("B"), o.referencias.front().second).bind(QStringLiteral("ANO"), dT->ano)
                .bind(QStringLiteral("C"), dT->codigo).execute();
        }
        auto cualquiera = [&]() -> const Cli& { return clis[size_t(rp.in(0, int(clis.size()) - 1))]; };
        // Pending originals of the three renderings.
        for (const char* raiz : {"IFTMINE03", "IFTMIN2I05", "IFTMINT03"}) {
            Ift m = ift(QString::fromLatin1(raiz), nullptr, cualquiera());
            // Between 1 and 30 hours before noon, in place of the date drawn by ift.
            m.fecha = mediodia.addSecs(-60 * rp.in(60, 1800));
            filaPt(xmlIft(m), columnasIft(m), m.fecha, 1, nullptr, 2);
        }
        // A rejection of an instruction no trip carries: the service keeps trying to link it.
        {
            // This instruction is never added to the queue itself; it exists to lend its numbers
            // and its client to the rejection.
            Ift m = ift(QStringLiteral("IFTMINE03"), nullptr, cualquiera());
            const QDateTime f = mediodia.addSecs(-60 * rp.in(60, 600));
            const auto [x, c] = aperak(m, QStringLiteral("27"), f, QStringLiteral("APK") + digitos(rp, 8));
            filaPt(x, c, f, 1, nullptr, 3);
        }
        // A terminal's container announcement (classified by its header only).
        {
            const QDateTime f = mediodia.addSecs(-60 * rp.in(60, 900));
            const Empresa& terminal = rp.pick(kTerminales);
            const QString numero = QStringLiteral("CP") + digitos(rp, 8);
            // The container number decides the line, and with it the start of the booking written
            // further down.
            const QString cont = contenedor(rp);
            const QString xml = documento(QStringLiteral("COPARNE01"),
                el(QStringLiteral("COPARNE01.HEADER"),
                   el(QStringLiteral("anxs_interchange.header"), tx(QStringLiteral("anxe_sender.identification"), QString::fromUtf8(terminal.nif))
                                                                    + tx(QStringLiteral("anxe_recipient.identification"), kVatEmpresa))
                       + el(QStringLiteral("anxs_message.header"), tx(QStringLiteral("anxe_message.reference.number"), numero)
                                                                       + tx(QStringLiteral("anxe_message.type"), QStringLiteral("COPARN"))
                                                                       + tx(QStringLiteral("anxe_message.version.number"), QStringLiteral("D")))
                       + el(QStringLiteral("trsd_beginning.of.message"), tx(QStringLiteral("tred_document.message.name.coded"), QStringLiteral("126"))
                                                                             + tx(QStringLiteral("tred_document.message.number"), QStringLiteral("ANU-") + digitos(rp, 6))
                                                                             + tx(QStringLiteral("tred_message.function.coded"), QStringLiteral("9")))
                       + el(QStringLiteral("trcd_date.time.period"), tx(QStringLiteral("tred_date.time.period.qualifier"), QStringLiteral("137"))
                                                                         + tx(QStringLiteral("tred_date.time.period"), fechaEdi(f))))
                    + el(QStringLiteral("COPARNE01.GROUP1"), el(QStringLiteral("trcd_reference"), tx(QStringLiteral("tred_reference.qualifier"), QStringLiteral("BN"))
                                                                                                      + tx(QStringLiteral("tred_reference.number"), QString::fromUtf8(lineaDe(cont).scac).left(3) + digitos(rp, 9))))
                    + el(QStringLiteral("COPARNE01.GROUP9"), el(QStringLiteral("trsd_equipment.details"), tx(QStringLiteral("tred_equipment.identification.number"), cont))));
            // The booking and the container are in the XML but not here, so this row has header
            // columns alone and nothing that says which container it announces.
            const QList<QPair<QString, QVariant>> c = {{QStringLiteral("HEADERSENDER"), QString::fromUtf8(terminal.nif)},
                                                       {QStringLiteral("HEADERRECIPIENT"), kVatEmpresa},
                                                       {QStringLiteral("HEADERNUMBER"), numero},
                                                       {QStringLiteral("HEADERDATEANDTIME"), f},
                                                       {QStringLiteral("HEADERTYPE"), QStringLiteral("COPARN")},
                                                       {QStringLiteral("HEADERFUNCTION"), QStringLiteral("9")},
                                                       {QStringLiteral("TIPO"), QStringLiteral("COPARNE01")}};
            filaPt(xml, c, f, 1, nullptr, 1);
        }
        // Old ones: an expired instruction and an archived one.
        {
            Ift v = ift(QStringLiteral("IFTMINE03"), nullptr, cualquiera());
            v.fecha = mediodia.addDays(-rp.in(20, 28));
            // The old messages are classified but not linked, so they keep their columns and pass
            // no trip.
            filaPt(xmlIft(v), columnasIft(v), v.fecha, 3, nullptr, 2);
            Ift w = ift(QStringLiteral("IFTMIN2I05"), nullptr, cualquiera());
            w.fecha = mediodia.addDays(-rp.in(8, 14));
            filaPt(xmlIft(w), columnasIft(w), w.fecha, 4, nullptr, 2);
        }
        // Just received, not classified yet.
        {
            Ift m = ift(QStringLiteral("IFTMINT03"), nullptr, cualquiera());
            m.fecha = mediodia.addSecs(-60 * rp.in(3, 50));
            // The column list is empty because filaPt would drop it anyway in state 0.
            filaPt(xmlIft(m), {}, m.fecha, 0, nullptr, 1);
        }
    }
    // Done once after the last round, while the trip vectors still exist. Each queue has its own
    // table and generator, so both number their rows from 1001.
    insertaFilas(tr, QStringLiteral("VALENCIAPORTRECIBIDO"), QStringLiteral("GEN_VALENCIAPORT"), vp);
    insertaFilas(tr, QStringLiteral("PORTICRECIBIDO"), QStringLiteral("GEN_PORTICRECIBIDO"), pt);
}

} // namespace tools::demo
