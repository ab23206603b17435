/*
 * Builds the XML text of a transport instruction from plain fields, so that a test states only the
 * data it cares about. A test fills an Iftmin, or takes the one from exportacion() and changes it,
 * and then calls xml(), which reads the fields without altering them. The root name chooses
 * between two layouts, which differ in how parties are written and in whether goods appear.
 * Nothing is validated, so incomplete instructions can be written as well.
 */
#pragma once
// Transport instructions written element by element, for the mapper and window tests.
#include <QList>
#include <QString>
#include <QStringList>

// The initialisers are positional, so the order of these fields matters. In the IFTMINT03 layout
// calle, cp and pais are not written, and nombre may hold several lines separated by |.
struct ParteIftmin {
    QString calificador, id, nombre, calle, poblacion, cp, pais;
};

struct Iftmin {
    // Serves as the root element and as the prefix of each group name; the exact value IFTMINT03
    // selects the other layout.
    QString raiz = QStringLiteral("IFTMINE03");
    QString emisor, docNum = QStringLiteral("DOC1"), funcion = QStringLiteral("9");
    // xml() reads the rows of these lists by position: two strings for a reference or a date,
    // three for a text. An unused value has to be given as an empty string.
    QList<QStringList> referencias;   // qualifier, number
    QList<QStringList> fechas;        // qualifier, value
    QList<ParteIftmin> partes;
    QList<QStringList> textos;        // subject, code, text
    QString contenedor, iso, precinto, medida, valorMedida, mercancia, bultos;

    bool traslado() const { return raiz == QLatin1String("IFTMINT03"); }

    // The content goes in unescaped because it is usually markup already built; plain values go
    // through t().
    static QString e(const QString& nombre, const QString& contenido)
    {
        return QLatin1Char('<') + nombre + QLatin1Char('>') + contenido + QStringLiteral("</") + nombre + QLatin1Char('>');
    }
    // Escapes the value, so a name such as A & B is written as A &amp; B and the XML stays well
    // formed.
    static QString t(const QString& nombre, const QString& texto) { return e(nombre, texto.toHtmlEscaped()); }

    QString xml() const
    {
        const QString g = raiz + QLatin1Char('.');
        QString cab = e(QStringLiteral("anxs_interchange.header"), t(QStringLiteral("anxe_sender.identification"), emisor))
            + e(QStringLiteral("trsd_beginning.of.message"), t(QStringLiteral("tred_document.message.number"), docNum)
                                                              + t(QStringLiteral("tred_message.function.coded"), funcion));
        // The free texts belong inside the header, so they are added before it is closed below.
        for (const QStringList& x : textos)
            cab += e(QStringLiteral("trsd_free.text"), t(QStringLiteral("tred_text.subject.qualifier"), x[0])
                                                          + t(QStringLiteral("tred_text.coded"), x[1])
                                                          + e(QStringLiteral("trcd_text.literal"), t(QStringLiteral("tred_free.text"), x[2])));
        QString s = e(g + QStringLiteral("HEADER"), cab);
        // Each reference gets a GROUP3 of its own, while all the dates share a single GROUP8,
        // which is written even when there are none.
        for (const QStringList& r : referencias)
            s += e(g + QStringLiteral("GROUP3"), e(QStringLiteral("trcd_reference"), t(QStringLiteral("tred_reference.qualifier"), r[0])
                                                                                         + t(QStringLiteral("tred_reference.number"), r[1])));
        QString periodos;
        for (const QStringList& f : fechas)
            periodos += e(QStringLiteral("trcd_date.time.period"), t(QStringLiteral("tred_date.time.period.qualifier"), f[0])
                                                                       + t(QStringLiteral("tred_date.time.period"), f[1]));
        s += e(g + QStringLiteral("GROUP8"), periodos);
        for (const ParteIftmin& p : partes) {
            QString nad = t(QStringLiteral("tred_party.qualifier"), p.calificador) + t(QStringLiteral("tred_party.id.identification"), p.id);
            if (traslado()) {
                // Each part of the name becomes its own line element: 'Uno|Calle 1' gives two, the
                // second holding the address.
                QString lineas;
                for (const QString& l : p.nombre.split(QLatin1Char('|'))) lineas += t(QStringLiteral("tred_name.and.address.line"), l);
                nad += e(QStringLiteral("trcd_name.and.address"), lineas) + t(QStringLiteral("tred_city.name"), p.poblacion);
            } else {
                nad += t(QStringLiteral("tred_name.and.address.line"), p.nombre) + t(QStringLiteral("tred_street.and.number.p.o.box"), p.calle)
                    + t(QStringLiteral("tred_city.name"), p.poblacion) + t(QStringLiteral("tred_post.code"), p.cp)
                    + t(QStringLiteral("tred_country.coded"), p.pais);
            }
            s += e(g + QStringLiteral("GROUP11"), e(QStringLiteral("trsd_name.and.address"), nad));
        }
        if (!traslado())
            s += e(g + QStringLiteral("GROUP18"),
                   e(QStringLiteral("trsd_goods.item.details"), t(QStringLiteral("tred_number.of.packages"), bultos))
                       + e(QStringLiteral("trsd_free.text"), e(QStringLiteral("trcd_text.literal"), t(QStringLiteral("tred_free.text"), mercancia))));
        // The container number decides the whole group: without it the size code, the measurement
        // and the seal are left out even if they have values.
        if (!contenedor.isEmpty())
            s += e(g + QStringLiteral("GROUP37"),
                   e(QStringLiteral("trsd_equipment.details"), t(QStringLiteral("tred_equipment.identification.number"), contenedor)
                                                                   + t(QStringLiteral("tred_equipment.size.and.type.identification"), iso))
                       + e(QStringLiteral("trsd_measurements"), t(QStringLiteral("tred_measurement.dimension.coded"), medida)
                                                                    + t(QStringLiteral("tred_measurement.value"), valorMedida))
                       + e(QStringLiteral("trsd_seal.number"), t(QStringLiteral("tred_seal.number"), precinto)));
        // The declaration says UTF-8 but the result is a QString; whoever turns it into bytes must
        // use toUtf8(), or accented names such as Depósito won't match it.
        return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>") + e(raiz, s);
    }

    // An export instruction with two loading places, special instructions and a container.
    static Iftmin exportacion(const QString& funcion = QStringLiteral("9"))
    {
        Iftmin m;
        m.emisor = QStringLiteral("ESB11111111");
        m.funcion = funcion;
        m.referencias = {{"BN", "BOOK-1"}, {"FF", "REF-CLIENTE"}, {"AAJ", "OE-1"}, {"ACA", "OA-1"}, {"VON", "ESC-9"}};
        // The values come in three shapes: a date alone, a time alone, and date and time together
        // in twelve digits.
        m.fechas = {{"133", "20240315"}, {"200", "0830"}, {"2", "202403201200"}};
        // Two SF entries make the two loading places, and their order here is the order in the
        // XML.
        m.partes = {{"CN", "B22222222", "Origen SA", "", "", "", ""},
                    {"GA", "B33333333", "Camiones SL", "", "", "", ""},
                    {"TR", "TRM1", "Terminal Muelle", "Muelle 1", "Valencia", "", ""},
                    {"CR", "DEP1", "Depósito Norte", "Calle 2", "Sagunto", "", ""},
                    {"SF", "SF1", "Almacén Uno", "Calle A", "Barcelona", "08001", "ES"},
                    {"SF", "SF2", "Almacén Dos", "Calle B", "Tarragona", "43001", "ES"}};
        // Covers a code without text, a code with text and a text without code.
        m.textos = {{"SIN", "C4", ""}, {"SIN", "X9", "Llamar antes"}, {"SIN", "C15", ""}, {"CLR", "", "Urgente"}};
        m.contenedor = QStringLiteral("MSCU1234565");
        m.iso = QStringLiteral("ZZG1");
        m.precinto = QStringLiteral("PR-7");
        m.medida = QStringLiteral("AET");
        m.valorMedida = QStringLiteral("12344.5");
        m.mercancia = QStringLiteral("Azulejos");
        m.bultos = QStringLiteral("12");
        return m;
    }
};
