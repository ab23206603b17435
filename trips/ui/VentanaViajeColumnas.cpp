/*
 * Decides which columns the trip's lines grid shows in a mode, their titles and their order, and
 * applies that to a grid. ColumnasLineasViaje works from the company settings, the mode and the
 * tax-rate title alone and touches no widget; AplicaColumnasLineasViaje takes its result and sets
 * headers, visibility, order and withdrawals. The two meet through field names compared exactly in
 * upper case, so the tables must keep them so. The grid needs its record set and model before the
 * second step.
 */
#include "trips/ui/VentanaViaje.h"
#include "trips/ui/VentanaViajeInterno.h"

#include <QHeaderView>

#include "core/Empresa.h"
#include "widgets/GridView.h"

namespace trips {

namespace {

using Par = std::pair<QString, QString>;

// Four of these fields also serve lines without their own loading and unloading, under plain
// titles such as "Empresa", so this list, unlike kDescarga, is never withdrawn.
const QList<Par> kCarga{{"NOMBREEMPCARGADESCARGA", "Empresa carga"},  {"CIFEMPCARGADESCARGA", "NIF carga"},
                        {"DELEGACIONEMPCARGADESCARGA", "Delegación carga"}, {"DIRECCIONEMPCARGADESCARGA", "Dirección carga"},
                        {"CODPOSTALEMPCARGADESCARGA", "Cód. postal carga"}, {"POLIGONOEMPCARGADESCARGA", "Polígono carga"},
                        {"LOCALIDADEMPCARGADESCARGA", "Localidad carga"}, {"PROVINCIAEMPCARGADESCARGA", "Provincia carga"},
                        {"PAISEMPCARGADESCARGA", "País carga"},         {"TELEFONOEMPRESADECARGA", "Teléfono carga"},
                        {"HORARIOEMPCARGADESCARGA", "Horario carga"},   {"FECHAESTIMADA", "Fecha carga"},
                        {"ORDENDELCLIENTE", "Ref. carga"}};
const QList<Par> kDescarga{{"NOMBREEMPDESCARGA", "Empresa descarga"},     {"NIFDESCARGA", "NIF descarga"},
                           {"DELEGACIONDESCARGA", "Delegación descarga"}, {"DIRECCIONDESCARGA", "Dirección descarga"},
                           {"CODPOSTALDESCARGA", "Cód. postal descarga"}, {"POLIGONODESCARGA", "Polígono descarga"},
                           {"LOCALIDADDESCARGA", "Localidad descarga"},   {"PROVINCIADESCARGA", "Provincia descarga"},
                           {"PAISDESCARGA", "País descarga"},             {"TELEFONODESCARGA", "Teléfono descarga"},
                           {"HORARIODESCARGA", "Horario descarga"},       {"FECHAESTIMADADESCARGA", "Fecha descarga"},
                           {"REFERENCIADESCARGA", "Ref. descarga"}};
const QList<Par> kRemitente{{"REMITENTE", "Remitente"}, {"REMITENTENOMBRE", "Nombre remitente"},
                            {"CONSIGNATARIO", "Consignatario"}, {"CONSIGNATARIONOMBRE", "Nombre consignatario"}};

} // namespace

ColumnasLineas ColumnasLineasViaje(const TAjustesEmpresa& e, int modo, const QString& tituloTipoIva)
{
    const int clase = modo == 4 || modo == 5 ? 3 : modo;
    ColumnasLineas c;
    QStringList visibles;
    if (clase == 1) visibles = {"CONCEPTO", "KILOMETROS", "TOTALIMPORTE"};
    else if (clase == 3 || clase == 7)
        visibles = {"TIPOCARGA", "KILOMETROS", "TIPOUNIDADES", "CONCEPTO", "TOTALIMPORTE", "FECHAESTIMADA", "ORDENDELCLIENTE"};
    else visibles = {"CONCEPTO", "KILOMETROS", "IMPORTE", "TOTALIMPORTE"};
    // The other columns keep a title of their own for the user to show them.
    QList<Par> titulos{{"CONCEPTO", "Concepto"},   {"KILOMETROS", "Cantidad"}, {"TIPOUNIDADES", "Unidades"}, {"IMPORTE", "Precio"},
                       {"TOTALIMPORTE", "Importe"}, {"TIPOIVA", tituloTipoIva}, {"TOTALTRANSPORTISTA", "Importe trans."},
                       {"TIPOCARGA", "Tipo"}};
    // The places frame keeps its lines as designed.
    const bool reglas = clase != 6;
    if (reglas && e.EmpresaViajeLineaCargaDescarga) {
        // Loading and unloading per line: no load type, the loading company's columns named as such.
        visibles.removeAll(QStringLiteral("TIPOCARGA"));
        titulos << kCarga << kDescarga;
    } else {
        titulos << Par{"NOMBREEMPCARGADESCARGA", "Empresa"} << Par{"LOCALIDADEMPCARGADESCARGA", "Localidad"}
                << Par{"FECHAESTIMADA", "Fecha"} << Par{"ORDENDELCLIENTE", "Ref. cliente"};
        // Mode 6 neither titles nor withdraws the unloading columns here.
        if (reglas)
            for (const Par& p : kDescarga) c.retiradas << p.first;
    }
    // The else branch also takes mode 6, which gets these titles whatever the company setting.
    if (reglas && !e.EmpresaViajeLineaRemitente)
        for (const Par& p : kRemitente) c.retiradas << p.first;
    else titulos << kRemitente;
    // One title per column: the last one given wins.
    for (const Par& t : titulos) {
        bool hay = false;
        for (Par& v : c.titulos)
            if (v.first == t.first) {
                v.second = t.second;
                hay = true;
            }
        if (!hay) c.titulos << t;
    }
    // List order is display order. Titles are looked up after the settings have acted: in mode 4
    // with loading and unloading per line, FECHAESTIMADA becomes "Fecha carga" instead of "Fecha",
    // and TIPOCARGA is already gone.
    for (const QString& v : visibles) {
        QString titulo = v;
        for (const Par& t : c.titulos)
            if (t.first == v) titulo = t.second;
        c.visibles << Par{v, titulo};
    }
    return c;
}

void AplicaColumnasLineasViaje(widgets::GridView* g, const ColumnasLineas& c)
{
    const db::RecordSet* r = g->records();
    for (int i = 0; i < g->model()->columnCount(); ++i) {
        // Relies on model column i being field i of the record set.
        const QString campo = r->fieldDef(i).name.toUpper();
        for (const auto& [nombre, titulo] : c.titulos)
            if (campo == nombre) g->model()->setHeaderData(i, Qt::Horizontal, titulo, Qt::DisplayRole);
        bool ver = false;
        for (const auto& [nombre, titulo] : c.visibles) ver = ver || campo == nombre;
        // A titled column outside the visible list is hidden but already renamed, ready for the
        // user to show it. The ordering below reads these hidden flags, so this loop must finish
        // first.
        g->setColumnHidden(i, !ver);
    }
    // Shown in the mode's order.
    QHeaderView* cabecera = g->horizontalHeader();
    for (int i = 0; i < c.visibles.size(); ++i) {
        const int col = g->columnOf(c.visibles[i].first);
        if (col < 0) continue;
        // Counts only columns the grid has, so a missing one leaves no gap.
        int antes = 0;
        for (int j = 0; j < i; ++j)
            if (g->columnOf(c.visibles[j].first) >= 0) ++antes;
        // Past the hidden columns that come first in the field order.
        int destino = 0, vistas = 0;
        // With visual order hidden, A, hidden, B and B, A wanted: B skips the hidden section and
        // lands at 1; A then passes B and stays at 2. Columns already placed are not disturbed.
        while (destino < cabecera->count() && (vistas < antes || g->isColumnHidden(cabecera->logicalIndex(destino)))) {
            if (!g->isColumnHidden(cabecera->logicalIndex(destino))) ++vistas;
            ++destino;
        }
        // moveSection takes visual positions, hence the conversion of col.
        cabecera->moveSection(cabecera->visualIndex(col), qMin(destino, cabecera->count() - 1));
    }
    // The isWithheld test lets this run again on the same grid; nothing here gives back a column
    // withheld earlier.
    for (const QString& campo : c.retiradas)
        if (g->columnOf(campo) >= 0 && !g->isWithheld(campo)) g->withholdColumn(campo);
}

} // namespace trips
