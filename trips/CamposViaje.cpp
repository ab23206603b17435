// What the trip shows beyond its stored values: the truck plate typed or taken from the vehicle,
// the plates and port-message states of the trip, the calculated columns of the trip lists and
// of the transport order, and the display texts of amounts, quantities and date-times.
#include <QDateTime>

#include "base/UtilidadesFormato.h"
#include "base/UtilidadesTextos.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "portmessages/PorticUtil.h"
#include "portmessages/ValenciaportUtil.h"
#include "trips/CamposImpresion.h"
#include "trips/DModViajes.h"
#include "trips/ReglasViaje.h"
#include "trips/ViajeMovimiento.h"

namespace {

QString c(const char* s) { return QString::fromLatin1(s); }

bool vacio(const QVariant& v)
{
    return !v.isValid() || v.isNull() || (v.typeId() == QMetaType::QString && v.toString().isEmpty());
}

// The same column functions serve record sets with different columns, so they ask before reading.
bool tiene(const db::RecordSet& r, const char* campo)
{
    return r.fieldIndex(c(campo)) >= 0;
}

// A column the record set does not have reads as empty text.
QString texto(const db::RecordSet& r, const char* campo)
{
    return tiene(r, campo) ? r.asString(c(campo)) : QString();
}

// The plate of a vehicle or trailer of the company by its code: from the module's list when it
// has it, else from the catalogue.
QString matricula(TDMViajes& dm, db::RecordSet& lista, const QVariant& codigo)
{
    // No code, or code 0, means no vehicle, and neither the list nor the database is searched.
    if (vacio(codigo) || codigo.toInt() == 0) return QString();
    // A closed list is not opened here; the search then goes straight to the catalogue.
    if (lista.isOpen()) {
        const int iCodigo = lista.fieldIndex(c("CODIGO")), iMatricula = lista.fieldIndex(c("MATRICULA"));
        for (int i = 0; i < lista.rowCount(); ++i)
            if (lista.valueAt(i, iCodigo).toInt() == codigo.toInt()) return lista.valueAt(i, iMatricula).toString();
    }
    // Reached when the list is closed or does not hold the code. It costs one query per call,
    // which matters for a column drawn often.
    try {
        db::Transaction t(dm.Sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT MATRICULA FROM VEHICULOS WHERE EMPRESA = :E AND CODIGO = :C"));
        q.bind(QStringLiteral("E"), dm.Sesion().EmpresaCodigo()).bind(QStringLiteral("C"), codigo.toInt()).execute();
        const QString r = q.next() ? q.field(0).asString() : QString();
        q.close();
        t.commit();
        return r;
    } catch (const std::exception&) {
        // This runs while a field is being shown, so a failed read gives an empty plate and no
        // error.
        return QString();
    }
}

// ---- display texts ----

QVariant importeDeTexto(const QString& t)
{
    const QString s = t.trimmed();
    // Blank input clears the amount to null; it is not turned into 0.
    if (s.isEmpty()) return QVariant();
    const auto v = Currency::parseDisplay(s.toStdString());
    // Text that does not parse is refused with a message quoting it, so a wrong entry does not
    // quietly become an empty amount.
    if (!v) throw db::Refused(QStringLiteral("\"%1\" no es un importe válido.").arg(s));
    return QVariant::fromValue(*v);
}

// Turns typed text into a date-time, or null when blank.
QVariant fechaHoraDeTexto(const QString& t)
{
    const QString s = t.trimmed();
    if (s.isEmpty()) return QVariant();
    // Each format has to fit the whole text, so the order only runs from the fullest to the
    // shortest. "05/03/2024 7:30" fails the first for lack of seconds and fits the second;
    // "05/03/2024" fits the third and means midnight.
    for (const char* formato : {"dd/MM/yyyy H:mm:ss", "dd/MM/yyyy H:mm", "dd/MM/yyyy"}) {
        const QDateTime d = QDateTime::fromString(s, QString::fromLatin1(formato));
        if (d.isValid()) return d;
    }
    return s;  // the field's own conversion decides
}

// Installs both directions for an amount column, display and entry. The decimals are read from the
// company settings at each display, so a change there shows without installing the hooks again.
void importe(TDMViajes& dm, db::RecordSet& r, const QString& campo, bool vacioEnBlanco)
{
    r.onGetText(campo, [&dm, vacioEnBlanco](const db::RecordSet&, const QVariant& v) {
        return TextoImporte(v, dm.Empresa().DecMostrar, vacioEnBlanco);
    });
    r.onSetText(campo, [](db::RecordSet&, const QString& t) { return importeDeTexto(t); });
}

// Display differs from that of amounts, with no fixed decimals, but entry goes through the same
// parser, so a typed quantity also arrives as Currency and wrong text is refused alike.
void cantidad(db::RecordSet& r, const QString& campo)
{
    r.onGetText(campo, [](const db::RecordSet&, const QVariant& v) { return TextoCantidadMostrar(v); });
    r.onSetText(campo, [](db::RecordSet&, const QString& t) { return importeDeTexto(t); });
}

void fechaHora(db::RecordSet& r, const QString& campo)
{
    // A plain date is given midnight first, so that both kinds of value pass through the same
    // formatter.
    r.onGetText(campo, [](const db::RecordSet&, const QVariant& v) {
        if (vacio(v)) return QString();
        const QDateTime d = v.typeId() == QMetaType::QDate ? QDateTime(v.toDate(), QTime(0, 0)) : v.toDateTime();
        return FechaHoraTexto(true, false, d);
    });
    r.onSetText(campo, [](db::RecordSet&, const QString& t) { return fechaHoraDeTexto(t); });
}

QStringList nombres(std::initializer_list<const char*> l)
{
    QStringList r;
    for (const char* n : l) r << c(n);
    return r;
}

// Amounts shown as 0 when empty.
const QStringList& importesTotales()
{
    // Built once, on first use. A column belongs either here or in importesOpcionales, not in
    // both: formatos installs the optional ones last.
    static const QStringList l = nombres({"BASE1", "IVA1", "RE1", "SUBTOTAL1", "TOTALIMPUESTO1", "SUBTOTAL", "BASEIMPONIBLE", "IVATOTAL",
                                          "RETOTAL", "IRPFTOTAL", "TOTAL", "TOTALRIESGO", "TOTALCOMBUSTIBLE", "TOTALSINRIESGOCOMBUSTIBLE",
                                          "TOTALSEGURO", "BASETRANSPORTISTA", "BASECONDUCTOR", "MARGEN", "MARGENUSUARIO", "COMISION",
                                          "COMISIONUSUARIO", "TOTALINCREMENTO", "TOTALVIAJESININCREMENTO", "TOTALTRANSPORTISTAIMPRIMIR",
                                          "TOTALIMPORTE", "TOTALCONINCREMENTO", "TOTALINCREMENTORIESGO", "TOTALINCREMENTOCOMBUSTIBLE",
                                          "TOTALINCREMENTOCOMBUSTRANSPOR", "TOTALINCREMENTOCOMBUSCOND", "TOTALINCREMENTOTRANSPOR",
                                          "TOTALINCREMENTOCOND", "TOTALTRANSPORTISTA", "TOTALCONDUCTOR",
                                          "TOTALTRANSPORTISTACONINCREMENTO", "TOTALCONDUCTORCONINCREMENTO"});
    return l;
}

// Amounts shown as nothing when empty.
const QStringList& importesOpcionales()
{
    static const QStringList l = [] {
        QStringList r = nombres({"DIETASIMPORTE", "DIETASIMPORTE2", "COMISIONTRANSPORTISTA", "COMISIONCONDUCTOR", "TOTALDIVISA",
                                 "TOTALTRANSPORTISTADIVISA", "IMPORTEINCIDENCIAS", "IMPORTEINCIDENCIASTRANSPORTISTA", "IMPORTEGASTOS",
                                 "IMPORTEGASTOSIMPUESTOS", "IMPORTEGASTOSIMPUESTOSINC", "INCREMENTOESPECIAL1TOTAL", "INCREMENTOESPECIAL2TOTAL",
                                 "INCREMENTOESPECIAL1TOTALTRANS", "INCREMENTOESPECIAL2TOTALTRANS", "INCREMENTOESPECIAL1TOTALCOND",
                                 "INCREMENTOESPECIAL2TOTALCOND", "TOTALINCREMENTOESPECIAL1", "TOTALINCREMENTOESPECIAL2", "IMPORTE",
                                 "PRECIOTRANSPORTISTA", "PRECIOCONDUCTOR"});
        // Adds the tax columns of slots 2 to 4, from BASE2 to TOTALIMPUESTO4, fifteen names. Slot
        // 1 is in importesTotales, so the first slot shows 0 when empty while the others stay
        // blank.
        for (int n = 2; n <= 4; ++n)
            for (const char* p : {"BASE", "IVA", "RE", "SUBTOTAL", "TOTALIMPUESTO"}) r << QStringLiteral("%1%2").arg(c(p)).arg(n);
        // These families start at 1, since all four of their slots are blank when empty: four
        // names for each number, sixteen in all.
        for (int n = 1; n <= 4; ++n) {
            r << QStringLiteral("TOTALRIESGO%1").arg(n) << QStringLiteral("TOTALCOMBUSTIBLE%1").arg(n);
            r << QStringLiteral("INCREMENTOESPECIAL1TOTAL%1").arg(n) << QStringLiteral("INCREMENTOESPECIAL2TOTAL%1").arg(n);
        }
        return r;
    }();
    return l;
}

const QStringList& cantidades()
{
    static const QStringList l = nombres({"KILOMETROS", "CANTIDADTRANSPORTISTA", "CANTIDADCONDUCTOR", "INCREMENTOESPECIAL1PORCENTAJE",
                                          "INCREMENTOESPECIAL2PORCENTAJE", "INCREMENTOESPECIAL1PORCENTAJETR", "INCREMENTOESPECIAL2PORCENTAJETR"});
    return l;
}

const QStringList& fechasHoras()
{
    static const QStringList l = nombres({"FECHAESTIMADACARGA", "FECHAESTIMADAENTREGA", "FECHAESTIMADA", "FECHAREALCARGA", "FECHAREALENTREGA"});
    return l;
}

// Applies the name lists to a record set, so a column shown in several lists looks the same and is
// typed the same way in each. A new amount, quantity or date column only has to be added to its
// list.
void formatos(TDMViajes& dm, db::RecordSet& r, bool conImportes = true)
{
    if (conImportes) {
        for (const QString& campo : importesTotales()) importe(dm, r, campo, false);
        for (const QString& campo : importesOpcionales()) importe(dm, r, campo, true);
    }
    for (const QString& campo : cantidades()) cantidad(r, campo);
    for (const QString& campo : fechasHoras()) fechaHora(r, campo);
}

// ---- calculated columns ----

QVariant dinero(Currency c) { return QVariant::fromValue(c); }

// Margin and commission columns of a row with the trip's amounts.
void camposMargen(TDMViajes& dm, db::RecordSet& r)
{
    // The columns whose values the five calculations depend on. If a calculation comes to use
    // another column that can change, it belongs here too.
    const QStringList entradas = nombres({"BASEIMPONIBLE", "COMISIONTRANSPORTISTA", "COMISIONCONDUCTOR", "IMPORTEGASTOS", "IMPORTEINCIDENCIAS",
                                          "IMPORTEINCIDENCIASTRANSPORTISTA", "USUARIOCOMPARTIDO"});
    // The margin can be absent, and then the column is null and not 0. Each of the five columns
    // calls MargenFila anew, so they agree as long as the row and the settings are the same.
    r.addCalculatedField({c("MARGEN"), db::FieldType::Currency}, entradas, [&dm](const db::RecordSet& f) {
        const TMargenViaje m = dm.MargenFila(f);
        return m.margen ? dinero(*m.margen) : QVariant();
    });
    r.addCalculatedField({c("PORCENTAJEBENEFICIO"), db::FieldType::Double}, entradas,
                         [&dm](const db::RecordSet& f) { return QVariant(dm.MargenFila(f).porcentajeBeneficio); });
    r.addCalculatedField({c("COMISION"), db::FieldType::Currency}, entradas,
                         [&dm](const db::RecordSet& f) { return dinero(dm.MargenFila(f).comision); });
    r.addCalculatedField({c("MARGENUSUARIO"), db::FieldType::Currency}, entradas,
                         [&dm](const db::RecordSet& f) { return dinero(dm.MargenFila(f).margenUsuario); });
    r.addCalculatedField({c("COMISIONUSUARIO"), db::FieldType::Currency}, entradas,
                         [&dm](const db::RecordSet& f) { return dinero(dm.MargenFila(f).comisionUsuario); });
}

// Adds the calculated columns of a list. Trip lists and line lists share the first part; `lineas`
// chooses which of the two endings is installed.
void camposLista(TDMViajes& dm, db::RecordSet& r, bool lineas)
{
    camposMargen(dm, r);
    r.addCalculatedField({c("VPESTADOSTRING"), db::FieldType::String, 255}, nombres({"VALENCIAPORTESTADO"}), [](const db::RecordSet& f) {
        return QVariant(ValenciaportUtil::TextoFuncionMensaje(f.asString(c("VALENCIAPORTESTADO"))));
    });
    r.addCalculatedField({c("MOVIMIENTOTIPOSTRING"), db::FieldType::String, 255}, nombres({"MOVIMIENTOTIPO"}), [](const db::RecordSet& f) {
        const QVariant m = TViaje::ViajeMovimientoToString(f.value(c("MOVIMIENTOTIPO")));
        // A movement without a text becomes an empty string, so the column holds text in either
        // case.
        return m.isNull() ? QVariant(QString()) : m;
    });
    r.addCalculatedField({c("STRPRECINTOS"), db::FieldType::String, 80}, nombres({"PRECINTO", "PRECINTOADMISION"}), [](const db::RecordSet& f) {
        return QVariant(UneTextos(f.asString(c("PRECINTO")), f.asString(c("PRECINTOADMISION")), QStringLiteral(" / ")));
    });
    r.addCalculatedField({c("INCIDENCIAS"), db::FieldType::Integer},
                         nombres({"INCIDENCIASCUENTA", "INCIDENCIASPDTES", "INCIDENCIASADMINPDTES"}), [](const db::RecordSet& f) {
                             // The order of the tests sets the priority: 0 means no incidents, 3
                             // some pending in administration, 2 some otherwise pending, 1
                             // incidents with none pending. With 4 incidents, 2 pending and 1
                             // pending in administration, the result is 3.
                             if (f.asInt(c("INCIDENCIASCUENTA")) < 1) return QVariant(0);
                             if (f.asInt(c("INCIDENCIASADMINPDTES")) >= 1) return QVariant(3);
                             if (f.asInt(c("INCIDENCIASPDTES")) >= 1) return QVariant(2);
                             return QVariant(1);
                         });
    r.addCalculatedField({c("IMPORTEGASTOSIMPUESTOSINC"), db::FieldType::Currency}, nombres({"IMPORTEGASTOS", "IMPORTEGASTOSIMPUESTOS"}),
                         [](const db::RecordSet& f) {
                             return dinero(f.asCurrency(c("IMPORTEGASTOS")) + f.asCurrency(c("IMPORTEGASTOSIMPUESTOS")));
                         });
    r.addCalculatedField({c("KMRECORRIDOS"), db::FieldType::Integer}, nombres({"KMINICIO", "KMFIN"}),
                         [](const db::RecordSet& f) { return QVariant(f.asInt(c("KMFIN")) - f.asInt(c("KMINICIO"))); });
    r.addCalculatedField({c("STRMODO"), db::FieldType::String, 50}, nombres({"MODO"}), [](const db::RecordSet& f) {
        // Null is tested first, because reading it as a number would lose the difference between
        // no mode and a mode numbered 0.
        return QVariant(f.isNull(c("MODO")) ? QString() : TDMViajes::NombreGrupoModo(int(f.asInt(c("MODO"))), QString()));
    });
    // Trip lists end here, with the text of the port acknowledgement; the columns below read line
    // and invoice fields.
    if (!lineas) {
        r.onGetText(c("VALENCIAPORTACKESTADO"), [](const db::RecordSet&, const QVariant& v) { return TextoAcusePCS(v.toString()); });
        return;
    }
    r.addCalculatedField({c("LINKMRECORRIDOS"), db::FieldType::Integer}, nombres({"LINKMINICIO", "LINKMFIN"}),
                         [](const db::RecordSet& f) { return QVariant(f.asInt(c("LINKMFIN")) - f.asInt(c("LINKMINICIO"))); });
    r.addCalculatedField({c("CODFACTURACOMPLETO"), db::FieldType::String, 50}, nombres({"FACTURAANO", "FACTURASERIE", "FACTURANUMERO"}),
                         [&dm](const db::RecordSet& f) {
                             // A line that has no invoice number gets null, not a code put
                             // together from empty parts.
                             if (f.isNull(c("FACTURANUMERO"))) return QVariant();
                             const TAjustesEmpresa& e = dm.Empresa();
                             // The order of the parts, the separators and the digit counts come
                             // from the company settings, read at each calculation.
                             return QVariant(FormatoCodigoFactura(int(f.asInt(c("FACTURAANO"))), f.asString(c("FACTURASERIE")),
                                                                  f.asInt(c("FACTURANUMERO")), e.EmpresaFormatoFacturaPos1,
                                                                  e.EmpresaFormatoFacturaPos2, e.EmpresaFormatoFacturaPos3,
                                                                  e.EmpresaFormatoFacturaSeparador1, e.EmpresaFormatoFacturaSeparador2,
                                                                  e.EmpresaFacCodigoDigitosEjercicio, e.EmpresaFacCodigoDigitosNumero));
                         });
}

// Street line of an address whose columns start with a prefix (REMITENTE..., CONSIGNATARIO...).
QString direccionPostal(const db::RecordSet& f, const QString& prefijo)
{
    // Joins prefix and suffix into a column name: REMITENTE with TIPOVIA reads REMITENTETIPOVIA. A
    // part whose column is absent counts as empty, so record sets with fewer address columns can
    // use this too.
    auto t = [&](const char* sufijo) {
        const QString n = prefijo + c(sufijo);
        return f.fieldIndex(n) >= 0 ? f.asString(n) : QString();
    };
    return ComponeDireccion(t("TIPOVIA"), t("DIRECCION"), t("NUMERO"), t("ESCALERA"), t("PUERTA"));
}

// Adds the calculated columns of the printed order's header: margins, carrier address, shipper,
// postal addresses and customer seal.
void camposImpresion(TDMViajes& dm, db::RecordSet& r)
{
    camposMargen(dm, r);
    r.addCalculatedField({c("TRANSDIRECCIONCOMPLETA"), db::FieldType::String, 250}, {}, [](const db::RecordSet& f) {
        return QVariant(TransDireccionCompleta(texto(f, "TRANSPORTISTATIPOVIA"), texto(f, "TRANSPORTISTADIRECCION"),
                                               texto(f, "TRANSPORTISTANUMERO")));
    });
    // Builds the whole shipper, customer or company, for one row. The seven columns below each
    // take one member of it, so they all follow the same choice and the order cannot mix the name
    // of one with the address of another.
    auto cargador = [&dm](const db::RecordSet& f) {
        const Cargador cliente{texto(f, "CLIENTENOMBRE"), texto(f, "CLIENTEDIRECCION"), texto(f, "CLIENTELOCALIDAD"),
                               texto(f, "CLIENTEPROVINCIA"), texto(f, "CLIENTECODPOSTAL"), texto(f, "CLIENTETELEFONO"),
                               texto(f, "CLIENTENIF")};
        return CargadorOrden(dm.Empresa(), int(f.asInt(c("CODTRANSPORTISTA"))), cliente);
    };
    // Pairs each column with the member it shows; a further shipper column needs just one more
    // pair here, and its length below if 250 does not suit.
    const QList<QPair<const char*, QString Cargador::*>> partes{
        {"CARGADORNOMBRE", &Cargador::nombre},       {"CARGADORDIRECCION", &Cargador::direccion}, {"CARGADORLOCALIDAD", &Cargador::localidad},
        {"CARGADORPROVINCIA", &Cargador::provincia}, {"CARGADORCP", &Cargador::cp},              {"CARGADORTELEFONO", &Cargador::telefono},
        {"CARGADORNIF", &Cargador::nif}};
    for (const auto& p : partes) {
        // Copied out of the loop's pair because the calculation runs long after the loop has
        // ended.
        const auto miembro = p.second;
        // The postcode column is 30 characters long, the telephone 35 and the others 250.
        const int largo = QLatin1String(p.first) == QLatin1String("CARGADORCP") ? 30
            : QLatin1String(p.first) == QLatin1String("CARGADORTELEFONO")       ? 35
                                                                                : 250;
        r.addCalculatedField({c(p.first), db::FieldType::String, largo}, {},
                             [cargador, miembro](const db::RecordSet& f) { return QVariant(cargador(f).*miembro); });
    }
    // The second name is the prefix of the source columns, so ORIGENEMPRESA leads to
    // ORIGENEMPRESATIPOVIA, ORIGENEMPRESADIRECCION and so on.
    for (const auto& lado : {std::pair{"ORIGENDIRECCIONCOMPLETA", "ORIGENEMPRESA"}, std::pair{"DESTINODIRECCIONCOMPLETA", "DESTINOEMPRESA"},
                             std::pair{"REMDIRECCIONPOSTAL", "REMITENTE"}, std::pair{"CONDIRECCIONPOSTAL", "CONSIGNATARIO"}}) {
        const QString prefijo = c(lado.second);
        r.addCalculatedField({c(lado.first), db::FieldType::String, 250}, {},
                             [prefijo](const db::RecordSet& f) { return QVariant(direccionPostal(f, prefijo)); });
    }
    r.addCalculatedField({c("PRECINTOCLIENTE"), db::FieldType::String, 35}, {}, [](const db::RecordSet& f) {
        return QVariant(PrecintoCliente(texto(f, "MOVIMIENTOTIPO"), texto(f, "PRECINTO"), texto(f, "PRECINTOADMISION")));
    });
}

// The printed lines carry their own sender and consignee, so the two postal addresses are worked
// out for each line as well as for the header.
void camposImpresionLineas(db::RecordSet& r)
{
    for (const auto& lado : {std::pair{"REMDIRECCIONPOSTAL", "REMITENTE"}, std::pair{"CONDIRECCIONPOSTAL", "CONSIGNATARIO"}}) {
        const QString prefijo = c(lado.second);
        r.addCalculatedField({c(lado.first), db::FieldType::String, 250}, {},
                             [prefijo](const db::RecordSet& f) { return QVariant(direccionPostal(f, prefijo)); });
    }
    // Longer than the other addresses because the opening hours are added to the same text;
    // without hours the address stands alone.
    r.addCalculatedField({c("DIREMPRESACARGADESCARGAHORARIO"), db::FieldType::String, 500}, {}, [](const db::RecordSet& f) {
        return QVariant(DireccionConHorario(f.asString(c("DIRECCIONEMPCARGADESCARGA")), f.value(c("HORARIOEMPCARGADESCARGA"))));
    });
}

} // namespace

// Spanish text for a port system's answer. Outer blanks are ignored, but the comparison respects
// case.
QString TextoAcusePCS(const QString& funcion)
{
    const QString f = funcion.trimmed();
    if (f.isEmpty()) return QString();
    if (f == QLatin1String("ACCEPTED")) return QStringLiteral("Aceptada");
    if (f == QLatin1String("ACCEPTED_WITH_REMARKS")) return QStringLiteral("Aceptada con observaciones");
    if (f == QLatin1String("REJECTED")) return QStringLiteral("Rechazada");
    // A code not known here is shown in brackets, "PENDING" as "(PENDING)", so it stays visible
    // and is not mistaken for a translated state.
    return QLatin1Char('(') + f + QLatin1Char(')');
}

// Collects the inputs of the margin from any row and leaves the arithmetic to CalculaMargen
// together with the company's settings and the commission library. Columns the row does not have
// count as 0, which lets lists, searches and the printed order share it.
TMargenViaje TDMViajes::MargenFila(const db::RecordSet& r) const
{
    TDatosMargen d;
    auto importe = [&](const char* campo) { return tiene(r, campo) ? r.asCurrency(c(campo)) : Currency(); };
    d.baseImponible = importe("BASEIMPONIBLE");
    d.comisionTransportista = importe("COMISIONTRANSPORTISTA");
    d.comisionConductor = importe("COMISIONCONDUCTOR");
    d.importeGastos = importe("IMPORTEGASTOS");
    d.importeIncidencias = importe("IMPORTEINCIDENCIAS");
    d.importeIncidenciasTransportista = importe("IMPORTEINCIDENCIASTRANSPORTISTA");
    // What counts is whether the column has a value, not which one: any non-null content marks the
    // trip as shared.
    d.usuarioCompartido = tiene(r, "USUARIOCOMPARTIDO") && !r.isNull(c("USUARIOCOMPARTIDO"));
    d.descuentoRappel = importe("CLIDESCUENTORAPPEL");
    return CalculaMargen(d, Empresa().EmpresaCalculoMargen, modoComision_,
                         Empresa().EmpresaViajeComisionPorcentaje, &LibreriaComision());
}

// Installs the display, entry and calculation hooks on the module's record sets. Many of them hold
// a reference to the module and read its lists and settings when they run, so it must outlive
// them.
void InstalaCamposViaje(TDMViajes& dm)
{
    db::RecordSet& v = dm.Viajes();

    // The truck's plate: typed for a vehicle outside the catalogue, else the vehicle's.
    v.onGetText(c("VEHICULOMATRICULA"), [&dm](const db::RecordSet& r, const QVariant& valor) {
        // The plate stored in the trip wins; only when it is empty is the code looked up, so the
        // field shows a plate while its stored value stays null.
        if (!vacio(valor)) return valor.toString();
        return matricula(dm, dm.Vehiculos(), r.value(c("VEHICULOADMISIONCODIGO")));
    });
    // Keeps plate and code from being filled together. A typed plate found in the vehicle list
    // sets the code and leaves the plate null; any other text clears the code and is stored as
    // typed. Blanks and case are ignored in the comparison, so " 1234abc " finds "1234ABC". Blank
    // text empties both.
    v.onSetText(c("VEHICULOMATRICULA"), [&dm](db::RecordSet& r, const QString& t) -> QVariant {
        const QString typed = t.trimmed();
        db::RecordSet& lista = dm.Vehiculos();
        if (!typed.isEmpty()) {
            // The list has to be open for the search; otherwise a catalogue vehicle would be
            // stored as an outside one.
            if (!lista.isOpen()) dm.RefrescarVehiculos();
            const int iCodigo = lista.fieldIndex(c("CODIGO")), iMatricula = lista.fieldIndex(c("MATRICULA"));
            for (int i = 0; i < lista.rowCount(); ++i)
                if (lista.valueAt(i, iMatricula).toString().trimmed().compare(typed, Qt::CaseInsensitive) == 0) {
                    r.setValue(c("VEHICULOADMISIONCODIGO"), lista.valueAt(i, iCodigo));
                    return QVariant();
                }
        }
        r.clear(c("VEHICULOADMISIONCODIGO"));
        return typed.isEmpty() ? QVariant() : QVariant(typed);
    });
    // The same choice as the display hook above, offered as a column of its own; it depends on
    // both sources, the typed plate and the code.
    v.addCalculatedField({c("MATRICULACAMION"), db::FieldType::String, 15}, nombres({"VEHICULOMATRICULA", "VEHICULOADMISIONCODIGO"}),
                         [&dm](const db::RecordSet& r) {
                             const QString propia = r.asString(c("VEHICULOMATRICULA"));
                             return QVariant(!propia.isEmpty() ? propia : matricula(dm, dm.Vehiculos(), r.value(c("VEHICULOADMISIONCODIGO"))));
                         });
    // The trailer follows the same rule with its own list: typed plate first, then the plate of
    // the coded trailer.
    v.addCalculatedField({c("MATRICULAREMOLQUE"), db::FieldType::String, 15}, nombres({"REMOLQUEMATRICULA", "REMOLQUE"}),
                         [&dm](const db::RecordSet& r) {
                             const QString propia = r.asString(c("REMOLQUEMATRICULA"));
                             return QVariant(!propia.isEmpty() ? propia : matricula(dm, dm.Remolques(), r.value(c("REMOLQUE"))));
                         });
    v.addCalculatedField({c("VPESTADOSTRING"), db::FieldType::String, 255}, nombres({"VALENCIAPORTESTADO"}), [](const db::RecordSet& r) {
        return QVariant(ValenciaportUtil::TextoFuncionMensaje(r.asString(c("VALENCIAPORTESTADO"))));
    });
    v.addCalculatedField({c("PTESTADOSTRING"), db::FieldType::String, 255}, nombres({"PORTICESTADO"}), [](const db::RecordSet& r) {
        return QVariant(PorticUtil::TextoFuncionMensaje(r.asString(c("PORTICESTADO"))));
    });

    // The grid and the search hold one row per trip, the third record set one per line.
    camposLista(dm, dm.ViajesGrid(), false);
    camposLista(dm, dm.Busqueda(), false);
    camposLista(dm, dm.ViajesGridLineas(), true);
    camposImpresion(dm, dm.ViajeImprimir());
    camposImpresionLineas(dm.ViajeImprimirLineas());

    // The name lists include columns calculated above, such as MARGEN and COMISION, so the formats
    // go in after them.
    formatos(dm, v);
    formatos(dm, dm.Lineas());
    formatos(dm, dm.ViajesGrid());
    formatos(dm, dm.Busqueda());
    formatos(dm, dm.ViajesGridLineas());
    formatos(dm, dm.ViajeImprimir());
    formatos(dm, dm.ViajeImprimirLineas());
    // Incidents and expenses do not use the common lists; just these three amounts are formatted,
    // blank when empty.
    for (db::RecordSet* r : {&dm.Incidencias(), &dm.Gastos()})
        for (const char* campo : {"IMPORTE", "IMPORTETRANSPORTISTA", "PRECIO"}) importe(dm, *r, c(campo), true);

    // Free texts: stored as typed, null when only blanks were typed.
    auto vacioEsNulo = [](db::RecordSet& r, const char* campo) {
        r.onSetText(c(campo), [](db::RecordSet&, const QString& t) { return t.trimmed().isEmpty() ? QVariant() : QVariant(t); });
    };
    // Works on what the user types: a text of blanks becomes null, while "  abc" keeps its leading
    // blanks. The change hook on the remarks in CabeceraViaje.cpp catches only zero-length text,
    // but does so for values set by code as well.
    for (const char* campo : {"OBSERVACIONESGENERALES", "OBSERVACIONESTRANSPORTISTA", "OBSERVACIONESEMPRESAEMISORA",
                              "OBSERVACIONESEMPRESARECEPTORA", "MERCANCIADESCRIPCION"})
        vacioEsNulo(v, campo);
    vacioEsNulo(dm.Lineas(), "CONCEPTO");
    for (db::RecordSet* r : {&dm.Incidencias(), &dm.Gastos()}) {
        vacioEsNulo(*r, "CONCEPTO");
        vacioEsNulo(*r, "OBSERVACIONES");
    }
}
