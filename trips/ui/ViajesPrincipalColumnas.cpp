// The trip list's columns: their titles and order, the lines view's bands, and the footer's
// figures with their SQL forms.
#include <QComboBox>
#include <QHeaderView>
#include <QThread>
#include <algorithm>

#include "core/ContextoSesion.h"
#include "core/Empresa.h"
#include "db/RecordSet.h"
#include "trips/DModViajes.h"
#include "trips/ViajeMovimiento.h"
#include "trips/ui/ViajesPrincipal.h"
#include "widgets/GridView.h"

namespace trips {

namespace {

// Columns shown by design in the trip view, with their titles, in the order of the trip list's
// description; the carrier's name, the state and the total besides. Codes that have a name show
// it (the branch, the shipping line, the originating customer, the intermediary).
const QList<QPair<QString, QString>> kColumnasViaje = {
    {QStringLiteral("ANO"), QStringLiteral("Año")},
    {QStringLiteral("CODIGO"), QStringLiteral("Código")},
    {QStringLiteral("FECHAESTIMADACARGA"), QStringLiteral("Fecha carga")},
    {QStringLiteral("CONTENEDOR"), QStringLiteral("Contenedor")},
    {QStringLiteral("CAMION"), QStringLiteral("Camión")},
    {QStringLiteral("REMOLQUEPLACA"), QStringLiteral("Remolque")},
    {QStringLiteral("CODCLIENTE"), QStringLiteral("Cód. cliente")},
    {QStringLiteral("CLIENTENOMBRE"), QStringLiteral("Cliente")},
    {QStringLiteral("CONDUCTORNOMBRE"), QStringLiteral("Conductor")},
    {QStringLiteral("POBCARGA"), QStringLiteral("Pob. carga")},
    {QStringLiteral("POBDESCARGA"), QStringLiteral("Pob. descarga")},
    {QStringLiteral("BASEIMPONIBLE"), QStringLiteral("Base imponible")},
    {QStringLiteral("REFERENCIACARGA"), QStringLiteral("Ref. carga")},
    {QStringLiteral("DIETASTIPO"), QStringLiteral("Tipo de dietas")},
    {QStringLiteral("DIETASIMPORTE"), QStringLiteral("Dietas")},
    {QStringLiteral("ORDERCLIENTE"), QStringLiteral("Ref. cliente")},
    {QStringLiteral("HORASCONDUCTOR"), QStringLiteral("H. conductor")},
    {QStringLiteral("PROCEDENCIANOMBRE"), QStringLiteral("Procedencia")},
    {QStringLiteral("INTERMEDIARIONOMBRE"), QStringLiteral("Intermediario")},
    {QStringLiteral("DELEGACIONNOMBRE"), QStringLiteral("Delegación")},
    {QStringLiteral("ALBARANIMPRIMIDO"), QStringLiteral("Albaranes impresos")},
    {QStringLiteral("CODTRANSPORTISTA"), QStringLiteral("Cód. transp.")},
    {QStringLiteral("TRANSPORTISTANOMBRE"), QStringLiteral("Transportista")},
    {QStringLiteral("MARGEN"), QStringLiteral("Margen")},
    {QStringLiteral("FECHAESTIMADAENTREGA"), QStringLiteral("Fecha/hora entrega")},
    {QStringLiteral("EDIDOCUMENTNUMBER"), QStringLiteral("EDI ID Message")},
    {QStringLiteral("COMISIONCONDUCTOR"), QStringLiteral("Comisión conductor")},
    {QStringLiteral("COMISIONTRANSPORTISTA"), QStringLiteral("Comisión transportista")},
    {QStringLiteral("NAVIERANOMBRE"), QStringLiteral("Naviera")},
    {QStringLiteral("CODCONDUCTOR"), QStringLiteral("Cód. conductor")},
    {QStringLiteral("DOCUMENTACIONDEVUELTA"), QStringLiteral("Doc. devuelta")},
    {QStringLiteral("STRPRECINTOS"), QStringLiteral("Precintos")},
    {QStringLiteral("VPESTADOSTRING"), QStringLiteral("Estado PCS")},
    {QStringLiteral("VALENCIAPORTACKESTADO"), QStringLiteral("Acuse PCS")},
    {QStringLiteral("CONTAINERPROVIDERREFERENCE"), QStringLiteral("Ref. prov. equip.")},
    {QStringLiteral("OELOCATORCODE"), QStringLiteral("Localizador entrega")},
    {QStringLiteral("OALOCATORCODE"), QStringLiteral("Localizador admisión")},
    {QStringLiteral("CLOSINGTIME"), QStringLiteral("Hora de cierre")},
    {QStringLiteral("ESTADO"), QStringLiteral("Estado")},
    {QStringLiteral("FACTURAS"), QStringLiteral("Facturas")},
    {QStringLiteral("FACTURASRECIBIDAS"), QStringLiteral("Facturas recibidas")},
    {QStringLiteral("KMRECORRIDOS"), QStringLiteral("Kilómetros")},
    {QStringLiteral("TOTAL"), QStringLiteral("Total")},
};

// Footer sums that leave out the rows whose economic columns are blank.
const QStringList kSumasPropias = {QStringLiteral("COMISIONTRANSPORTISTA"), QStringLiteral("COMISIONCONDUCTOR"),
                                   QStringLiteral("TOTALTRANSPORTISTADIVISA"), QStringLiteral("PORCENTAJEBENEFICIO"),
                                   QStringLiteral("MARGEN"), QStringLiteral("MARGENUSUARIO"), QStringLiteral("TOTALTRANSPORTISTA"),
                                   QStringLiteral("TOTALCONDUCTOR"), QStringLiteral("BASETRANSPORTISTA"), QStringLiteral("BASECONDUCTOR")};

} // namespace

// Picks the footer's figures from the columns the grid has at the first call, then fills in their
// SQL forms and skip rules. The pie_ flag makes later calls do nothing, so the list's records must
// already be open and their columns in place the first time; a sum whose column is missing then is
// not added later.
void TfrmViajesPrincipal::PonPie()
{
    if (pie_) return;
    pie_ = true;
    using FS = widgets::FooterSummary;
    QList<FS> pie = {FS{QStringLiteral("CODIGO"), FS::Kind::Count, QStringLiteral("Órdenes: "), 0}};
    // Amounts at two decimals, kilometres whole, hours and weight at two.
    const std::pair<const char*, int> sumas[] = {
        {"TOTAL", 2}, {"BASEIMPONIBLE", 2}, {"HORASCONDUCTOR", 2}, {"MARGEN", 2}, {"IVATOTAL", 2}, {"COMISIONCONDUCTOR", 2},
        {"COMISIONTRANSPORTISTA", 2}, {"TOTALDIVISA", 2}, {"TOTALTRANSPORTISTADIVISA", 2}, {"KILOMETROS", 0},
        {"IMPORTEINCIDENCIAS", 2}, {"IMPORTEINCIDENCIASTRANSPORTISTA", 2}, {"IMPORTEGASTOS", 2}, {"IMPORTEGASTOSIMPUESTOS", 2},
        {"IMPORTEGASTOSIMPUESTOSINC", 2}, {"KMRECORRIDOS", 0}, {"KMVACIO", 0}, {"MARGENUSUARIO", 2}, {"COMISION", 2},
        {"COMISIONUSUARIO", 2}, {"DIETASIMPORTE", 2}, {"DIETASIMPORTE2", 2}, {"INCREMENTOESPECIAL1TOTAL", 2},
        {"INCREMENTOESPECIAL2TOTAL", 2}, {"BASETRANSPORTISTA", 2}, {"BASECONDUCTOR", 2}, {"MERCANCIAPESO", 2},
        {"TOTALSINRIESGOCOMBUSTIBLE", 2}};
    // The count on CODIGO is put in without a check, but a sum is added only when the grid has its
    // column, so one list of fields serves trip and lines views alike.
    for (const auto& [campo, decimales] : sumas)
        if (grid()->columnOf(QString::fromLatin1(campo)) >= 0) pie << FS{QString::fromLatin1(campo), FS::Kind::Sum, QString(), decimales};
    // The margin and commission the list calculates, for the database, where the company's
    // way of calculating them is plain arithmetic on the trip's amounts.
    const auto cero = [](const char* c) { return QStringLiteral("COALESCE(%1, 0)").arg(QString::fromLatin1(c)); };
    // Each amount goes through COALESCE, as in COALESCE(BASEIMPONIBLE, 0). In SQL one null operand
    // makes the whole subtraction null, and SUM would then drop that trip's margin altogether.
    const QString base = cero("BASEIMPONIBLE"), transportista = cero("COMISIONTRANSPORTISTA"), conductor = cero("COMISIONCONDUCTOR");
    QString margen;
    // With a base of 1000, a carrier commission of 600, a driver commission of 50 and expenses of
    // 30, mode 1 gives 350, mode 2 gives 400, mode 3 gives 950 and mode 4 gives 320.
    switch (sesion_->Empresa().EmpresaCalculoMargen) {
    case 1: margen = base + u'-' + transportista + u'-' + conductor; break;
    case 2: margen = base + u'-' + transportista; break;
    case 3: margen = base + u'-' + conductor; break;
    case 4: margen = base + u'-' + transportista + u'-' + conductor + u'-' + cero("IMPORTEGASTOS"); break;
    case 5:
        // Incidents raise the margin and the carrier's incidents lower it: 1000 - 600 + 40 - 25
        // gives 415.
        margen = base + u'-' + transportista + u'+' + cero("IMPORTEINCIDENCIAS") + u'-' + cero("IMPORTEINCIDENCIASTRANSPORTISTA");
        break;
    case 6: break;  // the rebate is rounded trip by trip: summed from the rows
    // Modes not listed have a null margin on each trip, cast so that the expression still has a
    // numeric type. MARGENUSUARIO wraps it in COALESCE below and so becomes 0.
    default: margen = QStringLiteral("CAST(NULL AS NUMERIC(18,4))"); break;
    }
    // A trip shared with a second user counts half for MARGENUSUARIO: a margin of 300 adds 150.
    // The arg() call replaces both %1 marks, and the brackets keep the factor on the whole
    // expression, since a - b * 0.5 would halve b alone.
    const QString mitad = QStringLiteral("CASE WHEN USUARIOCOMPARTIDO IS NULL THEN %1 ELSE (%1) * 0.5 END");
    const bool sinComision = sesion_->Empresa().EmpresaViajeComisionModo == int(TViajeComisionModo::vcmNada);
    for (FS& f : pie) {
        if (f.field == QLatin1String("IMPORTEGASTOSIMPUESTOSINC")) f.sqlValue = cero("IMPORTEGASTOS") + u'+' + cero("IMPORTEGASTOSIMPUESTOS");
        else if (f.field == QLatin1String("KMRECORRIDOS")) f.sqlValue = cero("KMFIN") + u'-' + cero("KMINICIO");
        // An empty margen is mode 6, where the four margin and commission figures get no SQL form.
        // The two fields tested above do not depend on the margin, so they are handled before this
        // skip.
        if (margen.isEmpty()) continue;
        if (f.field == QLatin1String("MARGEN")) f.sqlValue = margen;
        else if (f.field == QLatin1String("MARGENUSUARIO")) f.sqlValue = mitad.arg(QStringLiteral("COALESCE(%1, 0)").arg(margen));
        else if (sinComision && (f.field == QLatin1String("COMISION") || f.field == QLatin1String("COMISIONUSUARIO"))) f.sqlValue = QStringLiteral("0");
    }
    // Other users' trips count in the economic sums only when the margin is visible; the
    // database leaves out the same rows.
    const db::RecordSet* r = records();
    // Without open records, or without a USUARIO field in them, there is nothing to tell whose
    // trip a row is, so no figure gets a skip rule.
    const bool conUsuario = r && r->fieldIndex(QStringLiteral("USUARIO")) >= 0;
    if (!margenVisible_ && conUsuario) {
        const bool compartido = r->fieldIndex(QStringLiteral("USUARIOCOMPARTIDO")) >= 0;
        // The condition is true for the trips to leave out. IS NOT DISTINCT FROM treats null as a
        // plain value: a trip with a null USUARIO is compared as false and NOT makes it true, so
        // it is left out as someone else's. With "=" the result would be null and the trip would
        // not be recognised as such. The shared user is tested only when the list has that field.
        const QString ajenosSql = compartido ? QStringLiteral("NOT (USUARIO IS NOT DISTINCT FROM :USUARIO OR USUARIOCOMPARTIDO IS NOT DISTINCT FROM :USUARIO)")
                                             : QStringLiteral("NOT (USUARIO IS NOT DISTINCT FROM :USUARIO)");
        const auto ajenos = [this](int fila) { return OcultaEconomicos(fila); };
        // Only the figures named in kSumasPropias are limited. TOTAL and BASEIMPONIBLE are not
        // among them and go on counting other users' trips.
        for (FS& f : pie)
            if (kSumasPropias.contains(f.field, Qt::CaseInsensitive)) {
                // The row test serves sums made from the rows and the SQL condition those made by
                // the database. Change them together, or the same footer figure would depend on
                // where it was calculated.
                f.skipRow = ajenos;
                f.skipSql = ajenosSql;
                // The key has to match the :USUARIO mark in the condition above. The user's value
                // is taken now, when the footer is set up.
                f.skipParams = {{QStringLiteral("USUARIO"), sesion_->Usuario}};
            }
    }
    // The figures read the trips alone under the list's conditions in use, without its lookups.
    grid()->setFooterStatement([this](const QString& lista) {
        // Records are asked for again at each call instead of keeping the pointer from above, so
        // the statement follows the parameters of the read in use. The text test is exact, with
        // its case and spaces: if the list's query changes its table alias, this returns an empty
        // statement.
        const db::RecordSet* r = records();
        if (!r || !lista.contains(QLatin1String("FROM VIAJES V "))) return QString();
        return TDMViajes::SentenciaPieLista(r->readParameters());
    });
    // Over every year the trips are read in year ranges side by side, one attachment each.
    grid()->setFooterParts([this](const QVariantMap& parametros) {
        QList<int> anosLista;
        // Entries of the year box whose text is not a whole number fail toInt and are passed over,
        // so a box with a word, 2024 and 2023 gives 2023, 2024 once sorted.
        for (int i = 0; i < anos->count(); ++i) {
            bool ok = false;
            const int a = anos->itemText(i).toInt(&ok);
            if (ok) anosLista << a;
        }
        std::sort(anosLista.begin(), anosLista.end());
        // The thread count is held between 1 and 4: a machine with 2 threads asks for 2 parts and
        // one with 16 for 4, which limits the database attachments a single footer opens.
        return TDMViajes::PartesPieLista(parametros, anosLista, std::clamp(QThread::idealThreadCount(), 1, 4));
    });
    // The list is handed over last because the loops above fill in its SQL forms and skip rules in
    // place.
    grid()->setFooter(pie);
}

// Lays out the columns for the view in use: chooses the fields to show, hides the rest, puts them
// in order, and only then applies the saved layout and the bands. It does nothing until there are
// records, because the columns come from their fields.
void TfrmViajesPrincipal::ponTitulos()
{
    db::RecordSet* r = records();
    if (!r) return;
    QStringList visibles;
    if (detalle_) {
        // The order of this list is also the order on screen, as the loop further down uses each
        // field's place in it. This branch sets no titles.
        visibles = {QStringLiteral("ANO"), QStringLiteral("CODIGO"), QStringLiteral("FECHAESTIMADACARGA"), QStringLiteral("CLIENTENOMBRE"),
                    QStringLiteral("CONTENEDOR"), QStringLiteral("NUMEROLINEA"), QStringLiteral("TIPOCARGA"),
                    QStringLiteral("NOMBREEMPCARGADESCARGA"), QStringLiteral("LOCALIDADEMPCARGADESCARGA"), QStringLiteral("CONCEPTO"),
                    QStringLiteral("KILOMETROS"), QStringLiteral("TIPOTARIFA"), QStringLiteral("IMPORTE"), QStringLiteral("TOTALIMPORTE"),
                    QStringLiteral("TOTALTRANSPORTISTA"), QStringLiteral("TOTALCONDUCTOR"), QStringLiteral("ORDENDELCLIENTE"),
                    QStringLiteral("TRANSPORTISTANOMBRE"), QStringLiteral("CODFACTURACOMPLETO")};
    } else {
        for (const auto& [campo, titulo] : kColumnasViaje) {
            visibles << campo;
            // A field the query does not bring has no column and gets no title; its name stays in
            // the list, where the later steps pass over it.
            const int col = grid()->columnOf(campo);
            if (col >= 0) grid()->model()->setHeaderData(col, Qt::Horizontal, titulo);
        }
        // This field is not among the columns shown by design, so it starts hidden. It gets the
        // company's own title all the same, ready for a layout that shows it.
        const int ref = grid()->columnOf(QStringLiteral("REFERENCIAINTERNA"));
        if (ref >= 0 && !sesion_->Empresa().EmpresaViajeDescRefInterna.isEmpty())
            grid()->model()->setHeaderData(ref, Qt::Horizontal, sesion_->Empresa().EmpresaViajeDescRefInterna);
    }
    // The field's number in the record set is used directly as the grid's column number, so both
    // must keep the same order.
    for (int c = 0; c < r->fieldCount(); ++c) grid()->setColumnHidden(c, !visibles.contains(r->fieldDef(c).name, Qt::CaseInsensitive));
    // In the order designed.
    QHeaderView* h = grid()->horizontalHeader();
    for (int i = 0; i < visibles.size(); ++i) {
        const int col = grid()->columnOf(visibles[i]);
        // moveSection() works with places on screen while columnOf() gives the model's column,
        // hence visualIndex(). A field in model column 12 and designed place 3 moves from wherever
        // it is shown now to 3.
        if (col >= 0) h->moveSection(h->visualIndex(col), i);
    }
    // Hidden before the default layout is taken, so that the default leaves it out too.
    if (!sesion_->Empresa().EmpresaViajeKilometrajeVehiculos) grid()->setColumnHidden(grid()->columnOf(QStringLiteral("KMRECORRIDOS")), true);
    // The default has to be taken before the saved layout is restored; the other way round, the
    // user's own arrangement would become the default.
    grid()->takeDefaultLayout();
    restoreLayout();
    ponBandas();
}

// Fields that belong to a trip's line and not to the trip. ponBandas() takes any field missing
// here as the trip's, so a new line field has to be added or its cells would be merged across the
// lines of a trip.
QStringList TfrmViajesPrincipal::CamposLineaDeLineas()
{
    return {QStringLiteral("NUMEROLINEA"), QStringLiteral("TRANSPORTISTA"), QStringLiteral("TRANSPORTISTANOMBRE"),
            QStringLiteral("TIPOCARGA"), QStringLiteral("NOMBREEMPCARGADESCARGA"), QStringLiteral("LOCALIDADEMPCARGADESCARGA"),
            QStringLiteral("FECHAESTIMADA"), QStringLiteral("TIPOTARIFA"), QStringLiteral("KILOMETROS"), QStringLiteral("IMPORTE"),
            QStringLiteral("TOTALIMPORTE"), QStringLiteral("TOTALTRANSPORTISTA"), QStringLiteral("TOTALCONDUCTOR"),
            QStringLiteral("FACTURAANO"), QStringLiteral("FACTURASERIE"), QStringLiteral("FACTURANUMERO"),
            QStringLiteral("CODFACTURACOMPLETO"), QStringLiteral("LINKMINICIO"), QStringLiteral("LINKMFIN"),
            QStringLiteral("ORDENDELCLIENTE"), QStringLiteral("CONCEPTO")};
}

void TfrmViajesPrincipal::ponBandas()
{
    const db::RecordSet* r = records();
    if (!detalle_ || !r) {
        // Both settings are emptied, or the bands and merged cells of the lines view would stay on
        // the grid after going back to trips.
        grid()->setBands({});
        grid()->setMergedCells({}, {});
        return;
    }
    // The trip's columns over its lines: one cell per trip while the value is the same.
    const QStringList deLinea = CamposLineaDeLineas();
    QStringList viaje, lineas;
    // The record set's order is kept inside each band: CODIGO goes to the trip's fields and
    // NUMEROLINEA to the lines'. Fields of hidden columns are sorted out too, so they have their
    // band if shown later.
    for (int c = 0; c < r->fieldCount(); ++c) {
        const QString campo = r->fieldDef(c).name;
        (deLinea.contains(campo, Qt::CaseInsensitive) ? lineas : viaje) << campo;
    }
    grid()->setBands({{QStringLiteral("Viaje"), viaje}, {QStringLiteral("Líneas"), lineas}});
    // The three key fields tell one trip from the next. Two neighbouring trips for the same
    // customer have different codes, so their customer cells stay apart.
    grid()->setMergedCells(viaje, {QStringLiteral("EMPRESA"), QStringLiteral("ANO"), QStringLiteral("CODIGO")});
}

} // namespace trips
