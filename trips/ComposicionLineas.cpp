/*
 * Keeps trip lines and the trip header in step, in both directions. Header figures go down through
 * recuantifica, which opens each matching line, sets its quantity, lets ComponerLinea rebuild the
 * text and posts it; places, dates and references go up through CompletaCabeceraDesdeLineas, which
 * gathers them from the rows and then writes the header. Both walks move the cursor of the shared
 * line record set, so MantieneFila puts it back. A flag held in the trip's rules stops weight and
 * package changes from flowing back down while the header is being filled.
 */
#include "trips/ComposicionLineas.h"

#include <QDateTime>
#include <QRegularExpression>

#include "base/UtilidadesTextos.h"
#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "core/Mensajes.h"
#include "db/Query.h"
#include "db/RecordSet.h"
#include "db/Transaction.h"
#include "trips/DModViajes.h"
#include "trips/ReglasViaje.h"
#include "trips/ValoracionTarifa.h"
#include "trips/ViajeTotales.h"

namespace {

bool editando(const db::RecordSet& r)
{
    return r.state() == db::RecordSet::State::Edit || r.state() == db::RecordSet::State::Insert;
}

// Keeps a record set's current row across a walk over its rows.
struct MantieneFila {
    // The row is remembered by position, not by key, so the walk must not reorder, insert or
    // delete rows.
    explicit MantieneFila(db::RecordSet& r) : r_(r), fila_(r.currentRow()) {}
    ~MantieneFila()
    {
        // A negative start row, or one past the present end, is left alone instead of being moved
        // to.
        if (fila_ >= 0 && fila_ < r_.rowCount()) r_.moveTo(fila_);
    }
    db::RecordSet& r_;
    int fila_;
};

QString reemplazaSinCaso(QString texto, const QString& buscado, const QString& por)
{
    return texto.replace(buscado, por, Qt::CaseInsensitive);
}

// Rows of other tariff types keep their quantity. With a new weight of 12000, each "Peso" line
// ends with KILOMETROS 12000 and a "Bultos" line is not even opened for editing.
void recuantifica(TDMViajes& dm, const QString& tipo, const QVariant& cantidad)
{
    db::RecordSet& l = dm.Lineas();
    // Moving through the rows would disturb a line the user has open, so the whole pass is
    // skipped, not just that line.
    if (!l.isOpen() || editando(l)) return;
    MantieneFila f(l);
    for (int i = 0; i < l.rowCount(); ++i) {
        l.moveTo(i);
        if (l.asString(QStringLiteral("TIPOTARIFA")) != tipo) continue;
        l.edit();
        // KILOMETROS is the quantity column whatever the tariff type: it also takes kilos,
        // packages, metres, or the 1 of a concept line.
        l.setValue(QStringLiteral("KILOMETROS"), cantidad);
        // Must run between edit and post, because it writes into the current row. No chooser is
        // passed, so no distance search or question can start from here.
        ComponerLinea(dm);
        l.post();
    }
}

} // namespace

// Returns a reference, so callers use it both to read the flag and to lower it.
bool& PermitirRecalculoLineas(TDMViajes& dm)
{
    return TReglasViaje::De(dm).PermitirRecalculoLineas;
}

// The current line must already be in edit or insert state: values are set here, but opening and
// posting the row are left to the caller. A distance picked through the chooser is stored as well,
// yet the result stays false.
bool ComponerLinea(TDMViajes& dm, const ElegirDistancia& elegir)
{
    db::RecordSet& l = dm.Lineas();
    const TAjustesEmpresa& e = dm.Empresa();
    // Read before the concept is overwritten, as it is the fallback at the end.
    const QString anterior = l.asString(QStringLiteral("CONCEPTO"));
    const QString tipo = l.asString(QStringLiteral("TIPOTARIFA"));
    TValoracionTarifa& valoracion = TReglasViaje::De(dm).Valoracion();
    l.setValue(QStringLiteral("CONCEPTO"), CalcularConcepto(dm, valoracion.ConceptoTarifa(tipo)));
    bool aplicada = false;
    // Settings 0 and 1 do no lookup. Without a chooser the search is skipped altogether, even if
    // it would have found a single match.
    if (tipo == QLatin1String("Kilometraje") && e.EmpresaCALCULOKILOMETROS > 1 && elegir) {
        db::Transaction t(dm.Sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        TBusquedaDistancias busqueda(t, e);
        QString origen = busqueda.origenInicial();
        // Only setting 2 measures from the town of the trip's branch. If the branch has no origin
        // town, or its name is empty, the search's own initial origin stands.
        if (e.EmpresaCALCULOKILOMETROS == 2 && !dm.Viajes().isNull(QStringLiteral("DELEGACION"))) {
            db::Query q(t, QStringLiteral("SELECT P.POBLACION FROM DELEGACIONES D JOIN POBLACIONES P ON P.EMPRESA = D.EMPRESA "
                                          "AND P.CODIGO = D.IDORIGEN WHERE D.EMPRESA = :E AND D.CODIGO = :C"));
            q.bind(QStringLiteral("E"), dm.Sesion().EmpresaCodigo()).bind(QStringLiteral("C"), int(dm.Viajes().asInt(QStringLiteral("DELEGACION"))));
            q.execute();
            if (q.next() && !q.field(0).asString().isEmpty()) origen = q.field(0).asString();
            q.close();
        }
        busqueda.Buscar(origen, l.asString(QStringLiteral("LOCALIDADEMPCARGADESCARGA")));
        std::optional<Currency> km;
        // One match is taken without asking and several go straight to the chooser. With none, the
        // user is asked first, and a refusal leaves km empty.
        if (busqueda.Cuenta == 1) {
            km = busqueda.Km;
            aplicada = true;
        } else if (busqueda.Cuenta > 1
                   || MensajePregunta(QStringLiteral("No se ha encontrado kilometraje para esta población. ¿Desea buscarla manualmente?"), 1, true)) {
            km = elegir(busqueda);
        }
        // A zero or negative distance does not replace the quantity already on the line.
        if (km && *km > Currency()) l.setValue(QStringLiteral("KILOMETROS"), QVariant::fromValue(*km));
        t.commit();
    }
    // Only a line with a zero amount is filled in, so an amount already entered survives
    // recomposition. The quantity becomes 1 even when no tariff row is selected.
    if (tipo == QLatin1String("Concepto") && l.asCurrency(QStringLiteral("IMPORTE")) == Currency()) {
        l.setValue(QStringLiteral("KILOMETROS"), QVariant::fromValue(Currency::fromInt(1)));
        const QVariantMap fila = valoracion.LineaSeleccionada(masterdata::MetodoTarifa::Concepto);
        if (dm.PermitirFac && !fila.isEmpty()) {
            if (fila.value(QStringLiteral("IMPORTE")).isValid() && !fila.value(QStringLiteral("IMPORTE")).isNull())
                l.setValue(QStringLiteral("IMPORTE"), QVariant::fromValue(ComoImporte(fila.value(QStringLiteral("IMPORTE")))));
            // Anything but 1, including null or a missing column, is stored as 0.
            l.setValue(QStringLiteral("PRECIOUNITARIO"), fila.value(QStringLiteral("UNITARIO")).toInt() == 1 ? 1 : 0);
        }
    }
    // If composing gave no text, the line gets its former concept back instead of being left
    // blank.
    if (l.asString(QStringLiteral("CONCEPTO")).isEmpty() && !anterior.isEmpty()) l.setValue(QStringLiteral("CONCEPTO"), anterior);
    return aplicada;
}

void RecalcularLineaPeso(TDMViajes& dm, Currency peso)
{
    // While the header is being filled from the lines, its changes must not rewrite those same
    // lines.
    if (!PermitirRecalculoLineas(dm)) return;
    recuantifica(dm, QStringLiteral("Peso"), QVariant::fromValue(peso));
}

void RecalcularLineaBultos(TDMViajes& dm, Currency bultos)
{
    if (!PermitirRecalculoLineas(dm)) return;
    recuantifica(dm, QStringLiteral("Bultos"), QVariant::fromValue(bultos));
}

void RecalcularLineaMetros(TDMViajes& dm, Currency metros)
{
    recuantifica(dm, QStringLiteral("Metros"), QVariant::fromValue(metros));
}

// Made for folding row by row: "", "A", "" and "B" give "A + B". Repeated texts are not merged, so
// "A" and "A" give "A + A".
QString UneTextosCD(const QString& a, const QString& b)
{
    if (b.isEmpty()) return a;
    return a.isEmpty() ? b : a + QStringLiteral(" + ") + b;
}

QString TextoInfoCargaDescarga(TDMViajes& dm, const db::RecordSet& linea, const QString& tipo)
{
    // Used only when one line carries both places. A column in neither this list nor the next is
    // shown for both sides.
    static const QStringList descarga{"NOMBREEMPDESCARGA", "DELEGACIONDESCARGA", "DIRECCIONDESCARGA", "CODPOSTALDESCARGA",
                                      "POLIGONODESCARGA", "LOCALIDADDESCARGA", "PROVINCIADESCARGA", "PAISDESCARGA",
                                      "TELEFONODESCARGA", "NIFDESCARGA", "HORARIODESCARGA", "FECHAESTIMADADESCARGA",
                                      "REFERENCIADESCARGA"};
    static const QStringList carga{"NOMBREEMPCARGADESCARGA", "DELEGACIONEMPCARGADESCARGA", "DIRECCIONEMPCARGADESCARGA",
                                   "CODPOSTALEMPCARGADESCARGA", "POLIGONOEMPCARGADESCARGA", "LOCALIDADEMPCARGADESCARGA",
                                   "PROVINCIAEMPCARGADESCARGA", "PAISEMPCARGADESCARGA", "TELEFONOEMPRESADECARGA",
                                   "CIFEMPCARGADESCARGA", "HORARIOEMPCARGADESCARGA", "FECHAESTIMADA", "ORDENDELCLIENTE"};
    const bool ambos = dm.Empresa().EmpresaViajeLineaCargaDescarga;
    QString t = dm.Empresa().EmpresaViajeGenerarInfoCDTexto;
    // Without a template of its own a place is its town.
    if (t.trimmed().isEmpty())
        return linea.asString(ambos && tipo == QLatin1String("DESCARGA") ? QStringLiteral("LOCALIDADDESCARGA")
                                                                           : QStringLiteral("LOCALIDADEMPCARGADESCARGA")).trimmed();
    for (const QString& campo : linea.fieldNames()) {
        QString valor = linea.asString(campo);
        // Blanks the other side's columns so that their placeholders vanish. With
        // "[LOCALIDADEMPCARGADESCARGA][LOCALIDADDESCARGA]" and a line from Vigo to Lugo, "CARGA"
        // gives "Vigo" and "DESCARGA" gives "Lugo".
        if (ambos && ((tipo == QLatin1String("CARGA") && descarga.contains(campo))
                      || (tipo == QLatin1String("DESCARGA") && carga.contains(campo))))
            valor.clear();
        // Placeholders match in either case; one that names no column of the line stays in the
        // text as written.
        t = reemplazaSinCaso(t, QLatin1Char('[') + campo + QLatin1Char(']'), valor).trimmed();
    }
    return t;
}

// The header is left in edit state when something changed; posting it is up to the caller. Without
// lines, nothing is gathered and so nothing is written.
void CompletaCabeceraDesdeLineas(TDMViajes& dm)
{
    const TAjustesEmpresa& e = dm.Empresa();
    if (!e.EmpresaViajeGenerarInfoCD) return;
    db::RecordSet& l = dm.Lineas();
    db::RecordSet& v = dm.Viajes();
    if (!l.isOpen() || !v.isOpen() || v.isEmpty()) return;
    const bool ambos = e.EmpresaViajeLineaCargaDescarga;
    struct Lado {
        QDateTime fecha;
        QString nombre, delegacion, cp, provincia, pais, lugares;
    } carga, descarga;
    QString referencias;
    {
        MantieneFila f(l);
        for (int i = 0; i < l.rowCount(); ++i) {
            l.moveTo(i);
            const QString tipo = l.asString(QStringLiteral("TIPOCARGA"));
            // Loading keeps the earliest date and unloading the latest: loads on the 8th and 10th
            // give the 8th, unloads on the 11th and 12th give the 12th. Names, postcodes and
            // provinces are joined, but the last country named wins, since a single code is looked
            // up from it. A row without a town adds no place, whatever the template would produce.
            auto toma = [&](Lado& lado, const QString& nombre, const QString& deleg, const QString& cp, const QString& prov,
                            const QString& pais, const QString& localidad, const QString& fecha, bool primera, const QString& clase) {
                const QVariant f = l.value(fecha);
                if (f.isValid() && !f.isNull()) {
                    const QDateTime d = f.toDateTime();
                    if (!lado.fecha.isValid() || (primera ? d < lado.fecha : d > lado.fecha)) lado.fecha = d;
                }
                lado.nombre = UneTextosCD(lado.nombre, l.asString(nombre));
                lado.delegacion = UneTextosCD(lado.delegacion, l.asString(deleg));
                lado.cp = UneTextosCD(lado.cp, l.asString(cp));
                lado.provincia = UneTextosCD(lado.provincia, l.asString(prov));
                if (!l.asString(pais).isEmpty()) lado.pais = l.asString(pais);
                if (!l.asString(localidad).isEmpty()) lado.lugares = UneTextosCD(lado.lugares, TextoInfoCargaDescarga(dm, l, clase));
            };
            // When lines carry both places, TIPOCARGA is ignored and each row feeds both sides.
            // Otherwise a row of another type contributes only its reference.
            const bool esCarga = ambos || tipo == QLatin1String("CARGA");
            const bool esDescarga = !ambos && tipo == QLatin1String("DESCARGA");
            if (esCarga)
                toma(carga, "NOMBREEMPCARGADESCARGA", "DELEGACIONEMPCARGADESCARGA", "CODPOSTALEMPCARGADESCARGA",
                     "PROVINCIAEMPCARGADESCARGA", "PAISEMPCARGADESCARGA", "LOCALIDADEMPCARGADESCARGA", "FECHAESTIMADA", true,
                     ambos ? QStringLiteral("CARGA") : tipo);
            // In the one-place layout an unloading row uses the same columns as a loading row;
            // only the date rule and the side differ.
            if (ambos)
                toma(descarga, "NOMBREEMPDESCARGA", "DELEGACIONDESCARGA", "CODPOSTALDESCARGA", "PROVINCIADESCARGA", "PAISDESCARGA",
                     "LOCALIDADDESCARGA", "FECHAESTIMADADESCARGA", false, QStringLiteral("DESCARGA"));
            else if (esDescarga)
                toma(descarga, "NOMBREEMPCARGADESCARGA", "DELEGACIONEMPCARGADESCARGA", "CODPOSTALEMPCARGADESCARGA",
                     "PROVINCIAEMPCARGADESCARGA", "PAISEMPCARGADESCARGA", "LOCALIDADEMPCARGADESCARGA", "FECHAESTIMADA", false, tipo);
            referencias = UneTextosCD(referencias, l.asString(QStringLiteral("ORDENDELCLIENTE")));
            if (ambos) referencias = UneTextosCD(referencias, l.asString(QStringLiteral("REFERENCIADESCARGA")));
        }
    }
    // An unknown country gives an empty code, which escribe skips, so the header keeps the code it
    // had.
    auto codigoPais = [&](const QString& nombre) -> QString {
        if (nombre.isEmpty()) return QString();
        db::Transaction t(dm.Sesion().Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral("SELECT FIRST 1 CODIGO FROM PAISES WHERE NOMBRE = :N"));
        q.bind(QStringLiteral("N"), nombre).execute();
        const QString c = q.next() ? q.field(0).asString() : QString();
        q.close();
        t.commit();
        return c;
    };
    bool& permitir = PermitirRecalculoLineas(dm);
    // Built while the flag still holds the caller's value, before it is lowered for the header
    // writes.
    BanderaViaje restaura(permitir);
    permitir = false;
    // Only what changes is written: lines that give the header it has leave the trip untouched.
    auto escribe = [&](const char* campo, const QVariant& valor) {
        // Empty values never clear the header: a field filled earlier stays when the lines no
        // longer supply it.
        if (!valor.isValid() || valor.isNull() || (valor.typeId() == QMetaType::QString && valor.toString().isEmpty())) return;
        const QString nombre = QString::fromLatin1(campo);
        const QVariant actual = v.value(nombre);
        // Dates are compared as date-times because their text may differ for the same moment; the
        // rest is compared as text.
        if (!actual.isNull() && (valor.typeId() == QMetaType::QDateTime ? actual.toDateTime() == valor.toDateTime()
                                                                         : actual.toString() == valor.toString()))
            return;
        // The first real difference opens the header; later writes find it already open, as does a
        // trip still being inserted.
        if (v.state() == db::RecordSet::State::Browse) v.edit();
        v.setValue(nombre, valor);
    };
    // An invalid date inside a QVariant is still a valid variant, so it is turned into an empty
    // one for escribe to skip.
    escribe("FECHAESTIMADACARGA", carga.fecha.isValid() ? QVariant(carga.fecha) : QVariant());
    escribe("ORIGENEMPRESANOMBRE", carga.nombre);
    escribe("ORIGENEMPRESADELEGACION", carga.delegacion);
    escribe("ORIGENCODIGOPOSTAL", carga.cp);
    escribe("POBCARGA", carga.lugares);
    escribe("ORIGENPROVINCIA", carga.provincia);
    escribe("ORIGENPAISCODIGO", codigoPais(carga.pais));
    escribe("FECHAESTIMADAENTREGA", descarga.fecha.isValid() ? QVariant(descarga.fecha) : QVariant());
    escribe("DESTINOEMPRESANOMBRE", descarga.nombre);
    escribe("DESTINOEMPRESADELEGACION", descarga.delegacion);
    escribe("DESTINOCODIGOPOSTAL", descarga.cp);
    escribe("POBDESCARGA", descarga.lugares);
    escribe("DESTINOPROVINCIA", descarga.provincia);
    escribe("DESTINOPAISCODIGO", codigoPais(descarga.pais));
    escribe("REFERENCIACARGA", referencias);
}
