// Segments that come back with the same bytes (parties, dates, kinds of package, measures,
// transport modes, currencies) are given again from what the first one read: every consignment
// must read exactly as if its segments were read for the first time, from bytes or from a file in
// any chunks, whatever release characters, service characters and line breaks they hold.
#include "EdifactTestUtil.h"

#include "portmessages/VelEDIFACT_IFCSUM.h"

#include <QTemporaryDir>

#include <functional>

namespace {

QString parte(const TEDIFACT_IFCSUM_Empresa& e)
{
    QString r = QStringList{e.Codigo(), e.Nombre(), e.Direccion(), e.Ciudad(), e.CodigoPostal(), e.Pais()}.join(u'|');
    if (!e.Contactos().empty()) r += QStringLiteral("|contactos=%1").arg(e.Contactos().size());
    if (!e.MuelleCarga().isEmpty()) r += QStringLiteral("|muelle=") + e.MuelleCarga();
    return r;
}

bool vacia(const TEDIFACT_IFCSUM_Empresa& e) { return parte(e) == QStringLiteral("|||||"); }

QString fecha(const QDateTime& f) { return f.toString(QStringLiteral("yyyyMMddHHmm")); }

// The fields of a consignment that are not at their defaults, in a fixed order.
QString orden(const TEDIFACT_IFCSUM_Orden& o)
{
    QStringList r{QStringLiteral("S=%1").arg(o.Secuencia), QStringLiteral("Lote=") + o.OrdenLote};
    if (o.FechaHoraSalida.isValid()) r << QStringLiteral("Sal=") + fecha(o.FechaHoraSalida);
    if (o.FechaHoraLlegada.isValid()) r << QStringLiteral("Lle=") + fecha(o.FechaHoraLlegada);
    if (o.ModoTransporte) r << QStringLiteral("Modo=%1").arg(o.ModoTransporte);
    if (o.Moneda) r << QStringLiteral("EUR");
    if (o.Paquetes) r << QStringLiteral("Paq=%1").arg(o.Paquetes);
    if (!o.TipoPaquetesID.isEmpty()) r << QStringLiteral("Id=") + o.TipoPaquetesID;
    if (!o.TipoPaquetesTexto.isEmpty()) r << QStringLiteral("Tx=") + o.TipoPaquetesTexto;
    if (!o.TipoDispositivo.isEmpty()) r << QStringLiteral("Disp=") + o.TipoDispositivo;
    if (o.Largo || o.Ancho || o.Alto) r << QStringLiteral("Med=%1x%2x%3").arg(o.Largo).arg(o.Ancho).arg(o.Alto);
    if (!vacia(o.Origen)) r << QStringLiteral("Or=") + parte(o.Origen);
    if (!vacia(o.Consignatario)) r << QStringLiteral("Co=") + parte(o.Consignatario);
    return r.join(u';');
}

// Every message of the interchange: its date and parties, then its consignments.
QStringList mensajes(const TEDIFACT_Intercambio& ic)
{
    QStringList r;
    for (const auto& base : ic.Mensajes) {
        const auto* m = dynamic_cast<const TEDIFACT_IFCSUM*>(base.get());
        if (!m) {
            r << QStringLiteral("otro");
            continue;
        }
        QString s = QStringLiteral("FH=") + fecha(m->FechaHora) + QStringLiteral(";Cz=") + parte(m->Consignatario)
                  + QStringLiteral(";Ca=") + parte(m->Transportista);
        for (const auto& o : m->Ordenes) s += QStringLiteral(" {") + orden(o) + u'}';
        r << s;
    }
    return r;
}

QString error(const std::function<void()>& lee)
{
    try {
        lee();
    } catch (const EdifactError& e) {
        return e.mensaje();
    }
    return {};
}

// Reads `datos` from bytes and from a file in chunks of several sizes; every read must give the
// same messages, which are returned (with the error of the read, if any, first).
QStringList leeDeTodasFormas(const QByteArray& datos, const char* caso)
{
    QStringList primera;
    {
        TEDIFACT_Intercambio ic;
        TVelEDIFACT lector;
        lector.setEDIFACT(&ic);
        lector.setMensajeDatos(datos);
        primera = QStringList{error([&] { lector.ProcesaMensaje(); })};
        primera += mensajes(ic);
    }
    QTemporaryDir dir;
    EXPECT_TRUE(dir.isValid());
    const QString ruta = dir.filePath(QStringLiteral("repetidos.edi"));
    {
        QFile f(ruta);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(datos);
    }
    for (qsizetype trozo : {1, 2, 5, 16, 23, 1 << 20}) {
        TEDIFACT_Intercambio ic;
        TVelEDIFACT lector;
        lector.setEDIFACT(&ic);
        QFile f(ruta);
        EXPECT_TRUE(f.open(QIODevice::ReadOnly));
        QStringList leida{error([&] { lector.ProcesaDispositivo(f, trozo); })};
        leida += mensajes(ic);
        EXPECT_EQ(leida, primera) << caso << ", chunks of " << trozo;
    }
    return primera;
}

const char* const kCabecera = "UNB+UNOC:1+A+B+240510:0830+1'UNH+1+IFCSUM:D:96A:UN'";

} // namespace

TEST(EdifactRepetidos, EveryConsignmentReadsItsRepeatedSegmentsAsTheFirstDid)
{
    // Each case's consignment (%1 its number) is sent three times in one message; the last
    // two find their segments among those read before.
    struct Caso {
        const char* cabecera;
        const char* envio;
        const char* esperado; // the consignment's fields after its number and batch
    };
    const Caso casos[] = {
        // Release character before a terminator.
        {kCabecera, "CNI+%1+L%1'NAD+CN+C1++O?'Neil+Calle'", "Co=C1|O'Neil|Calle|||"},
        // A released release character just before the terminator ends the segment.
        {kCabecera, "CNI+%1+L%1'NAD+CN+C1++Pe?" "?'GID+2+2:CT'", "Paq=2;Id=CT;Co=C1|Pe?||||"},
        {kCabecera, "CNI+%1+L%1'NAD+CN+C1++A?" "?" "?'B'", "Co=C1|A?'B||||"},
        // A segment terminator inside released text.
        {kCabecera, "CNI+%1+L%1'GID+5+5:CT::6:CAJA?'S+:PAL'", "Paq=5;Id=CT;Tx=CAJA'S;Disp=PAL"},
        {kCabecera, "CNI+%1+L%1'NAD+SF+C1::92++Sur?+Norte+Calle?:1:Nave 2+Valencia++46001+ES'",
         "Or=C1|Sur+Norte|Calle:1\r\nNave 2|Valencia|46001|ES"},
        // Line breaks between segments are dropped; one after a released terminator is data.
        {kCabecera, "CNI+%1+L%1'\r\nNAD+CN+C1++X?'\r\nY'\r\nTPL+3'\nCUX+2:EUR'\r",
         "Modo=3;EUR;Co=C1|X'\r\nY||||"},
        // Other service characters from UNA.
        {"UNA;*,#!|UNB*UNOC;1*A*B*240510;0830*1|UNH*1*IFCSUM;D;96A;UN|",
         "CNI*%1*L%1|NAD*CN*C1**Ana#|s*Calle;2|DIM*1*CMT;120;80;40|DTM*186;202405101530;203|"
         "GID*3*3;CT;;6;CAJA#*A*;PAL|",
         "Sal=202405101530;Paq=3;Id=CT;Tx=CAJA*A;Disp=PAL;Med=120x80x40;Co=C1|Ana|s|Calle\r\n2|||"},
        // A letter of the tag as release character: "NAD+" is no NAD, "DIM" still is.
        {"UNA:+.D 'UNB+UNOC:1+A+B+240510:0830+1'UNH+1+IFCSUM:D:96A:UN'", "CNI+%1+L%1'NAD+CN+C1++X'DIM+1+CMT:1:2:3'",
         "Med=1x2x3"},
        // Bytes that differ only in a release character are different segments, in either order.
        {kCabecera, "CNI+%1+L%1'GID+1+1:CT::6:A?:B'DTM+2:202405101530:203'GID+1+1:CT::6:A:B'",
         "Lle=202405101530;Paq=1;Id=CT;Tx=A"},
        {kCabecera, "CNI+%1+L%1'GID+1+1:CT::6:A:B'GID+1+1:CT::6:A?:B'", "Paq=1;Id=CT;Tx=A:B"},
        {kCabecera, "CNI+%1+L%1'NAD+CN+C1++A?:B+X:Y'NAD+CN+C1++A:B+X?:Y'", "Co=C1|A:B|X:Y|||"},
        // Values that leave fields as they were, and the same segment under another qualifier.
        {kCabecera, "CNI+%1+L%1'DIM+2+CMT:1:2:3'CUX+3:USD'DTM+186:202405101530:203'DTM+2:202405101530:203'",
         "Sal=202405101530;Lle=202405101530"},
    };
    for (const Caso& c : casos) {
        QString texto = QString::fromLatin1(c.cabecera);
        for (int k = 1; k <= 3; ++k) texto += QString::fromLatin1(c.envio).arg(k);
        const QByteArray cerrado = cierraIntercambio(texto).toLatin1();
        // The file also ends without a terminator after its UNZ.
        for (const QByteArray& datos : {cerrado, cerrado.left(cerrado.size() - 1)}) {
            const QStringList leida = leeDeTodasFormas(datos, c.envio);
            ASSERT_EQ(leida.size(), 2) << c.envio;
            EXPECT_EQ(leida[0], QString()) << c.envio;
            QString esperado;
            for (int k = 1; k <= 3; ++k)
                esperado += QStringLiteral(" {S=%1;Lote=L%1").arg(k)
                          + (*c.esperado ? u';' + QString::fromLatin1(c.esperado) : QString()) + u'}';
            EXPECT_EQ(leida[1].mid(leida[1].indexOf(QLatin1String(" {"))), esperado) << c.envio;
        }
    }
}

TEST(EdifactRepetidos, ValuesReadBeforeWaitForTheirObject)
{
    // A party, date or kind of package read with a consignment comes back in the next message
    // before its first CNI: there is nothing to fill, so it is dropped (with the contact after
    // the party), and the message's own date and parties still read.
    const QString envio = QStringLiteral("NAD+SF+S1++Origen'DTM+186:202405101530:203'GID+2+2:CT'TPL+3'CUX+2:EUR'DIM+1+CMT:1:2:3'");
    const QString texto = QStringLiteral("UNB+UNOC:1+A+B+240510:0830+1'")
                        + "UNH+1+IFCSUM:D:96A:UN'DTM+171:202405100830:203'NAD+CZ+Z1++Cliente'CNI+1+L1'" + envio
                        + "UNT+11+1'"
                        + "UNH+2+IFCSUM:D:96A:UN'DTM+171:202405100830:203'NAD+CZ+Z1++Cliente'" + envio
                        + "CTA+IC+J:Juan'CNI+1+L2'NAD+CA+A1++Portes'UNT+13+2'UNZ+2+1'";
    const QStringList leida = leeDeTodasFormas(texto.toLatin1(), "before their object");
    ASSERT_EQ(leida.size(), 3);
    EXPECT_EQ(leida[0], QString());
    EXPECT_EQ(leida[1], "FH=202405100830;Cz=Z1|Cliente||||;Ca=||||| "
                        "{S=1;Lote=L1;Sal=202405101530;Modo=3;EUR;Paq=2;Id=CT;Med=1x2x3;Or=S1|Origen||||}");
    EXPECT_EQ(leida[2], "FH=202405100830;Cz=Z1|Cliente||||;Ca=A1|Portes|||| {S=1;Lote=L2}");
}

TEST(EdifactRepetidos, AnotherCharacterSetReadsTheSameBytesAgain)
{
    // Two interchanges in one text: the same bytes under UNOC and under UNOY are other texts.
    const QByteArray envio = "CNI+1+L1'NAD+CN+C1++Le\xC3\xB3n'GID+1+1:CT::6:Caj\xC3\xB3n'";
    const QByteArray texto = "UNB+UNOC:1+A+B+240510:0830+1'UNH+1+IFCSUM:D:96A:UN'" + envio + "UNT+5+1'UNZ+1+1'"
                             "UNB+UNOY:1+A+B+240510:0830+2'UNH+2+IFCSUM:D:96A:UN'" + envio + "UNT+5+2'UNZ+1+2'";
    const QStringList leida = leeDeTodasFormas(texto, "character sets");
    ASSERT_EQ(leida.size(), 3);
    EXPECT_EQ(leida[0], QString());
    EXPECT_TRUE(leida[1].endsWith(QString::fromUtf8("{S=1;Lote=L1;Paq=1;Id=CT;Tx=CajÃ³n;Co=C1|LeÃ³n||||}"))) << leida[1].toStdString();
    EXPECT_TRUE(leida[2].endsWith(QString::fromUtf8("{S=1;Lote=L1;Paq=1;Id=CT;Tx=Cajón;Co=C1|León||||}"))) << leida[2].toStdString();
}

TEST(EdifactRepetidos, APartyNamedByManyConsignmentsIsHeldOnceAndChangesApart)
{
    // The same party in four consignments: the contacts and dock that follow it in one belong
    // to that one alone, a party named again keeps what was read for it, and a change to one
    // consignment's party leaves the others as read.
    const QString texto = QString::fromLatin1(kCabecera)
                        + "NAD+CZ+Z1++Cliente'CTA+IC+J:Juan'NAD+CZ+Z1++Cliente'"
                          "CNI+1+L1'NAD+CN+C1++Ana'CTA+IC+J:Juan'COM+961:TE'LOC+141+D1'"
                          "CNI+2+L2'NAD+CN+C1++Ana'"
                          "CNI+3+L3'NAD+CN+C1++Ana'CTA+IC+K:Kai'NAD+CN+C1++Ana'LOC+141+D3'"
                          "CNI+4+L4'NAD+CN+C1++Ana'NAD+SF+C1++Ana'";
    const QStringList leida = leeDeTodasFormas(cierraIntercambio(texto).toLatin1(), "one party, many consignments");
    ASSERT_EQ(leida.size(), 2);
    EXPECT_EQ(leida[0], QString());
    EXPECT_EQ(leida[1], "FH=;Cz=Z1|Cliente|||||contactos=1;Ca=||||| "
                        "{S=1;Lote=L1;Co=C1|Ana|||||contactos=1|muelle=D1} {S=2;Lote=L2;Co=C1|Ana||||} "
                        "{S=3;Lote=L3;Co=C1|Ana|||||contactos=1|muelle=D3} {S=4;Lote=L4;Or=C1|Ana||||;Co=C1|Ana||||}");

    TEDIFACT_Intercambio ic = leeBytes(texto.toLatin1());
    ASSERT_EQ(ic.Mensajes.size(), 1u);
    auto* m = dynamic_cast<TEDIFACT_IFCSUM*>(ic.Mensajes[0].get());
    ASSERT_NE(m, nullptr);
    ASSERT_EQ(m->Ordenes.size(), 4u);
    auto& o = m->Ordenes;
    ASSERT_EQ(o[0].Consignatario.Contactos().size(), 1u);
    EXPECT_EQ(o[0].Consignatario.Contactos()[0].Nombre, "Juan");
    EXPECT_EQ(o[0].Consignatario.Contactos()[0].Telefono, "961");
    ASSERT_EQ(o[2].Consignatario.Contactos().size(), 1u);
    EXPECT_EQ(o[2].Consignatario.Contactos()[0].Nombre, "Kai");
    EXPECT_TRUE(o[2].Consignatario.Contactos()[0].Telefono.isEmpty());

    // Held once where nothing followed the party; apart where something did.
    EXPECT_EQ(&o[1].Consignatario.Nombre(), &o[3].Consignatario.Nombre());
    EXPECT_NE(&o[0].Consignatario.Nombre(), &o[1].Consignatario.Nombre());
    EXPECT_NE(&o[2].Consignatario.Nombre(), &o[1].Consignatario.Nombre());

    o[1].Consignatario.setNombre(QStringLiteral("Otra"));
    o[3].Consignatario.cambiaContactos().emplace_back().Nombre = QStringLiteral("Luis");
    EXPECT_EQ(o[1].Consignatario.Nombre(), "Otra");
    EXPECT_TRUE(o[1].Consignatario.Contactos().empty());
    EXPECT_EQ(o[3].Consignatario.Nombre(), "Ana");
    ASSERT_EQ(o[3].Consignatario.Contactos().size(), 1u);
    EXPECT_EQ(o[3].Origen.Nombre(), "Ana");
    EXPECT_TRUE(o[3].Origen.Contactos().empty());
    EXPECT_EQ(o[0].Consignatario.Nombre(), "Ana");
    EXPECT_EQ(o[0].Consignatario.Contactos().size(), 1u);

    // A copy of the message shares its parties until one side changes them.
    TEDIFACT_IFCSUM copia = *m;
    EXPECT_EQ(&copia.Ordenes[0].Consignatario.Nombre(), &o[0].Consignatario.Nombre());
    copia.Ordenes[0].Consignatario.cambiaContactos().clear();
    EXPECT_EQ(o[0].Consignatario.Contactos().size(), 1u);
    EXPECT_TRUE(copia.Ordenes[0].Consignatario.Contactos().empty());
    EXPECT_EQ(copia.Ordenes[0].Consignatario.Nombre(), "Ana");
}
