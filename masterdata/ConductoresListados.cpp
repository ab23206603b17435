/*
 * Turns the texts chosen for a drivers listing into a filter, a state and ordering columns, and
 * opens the listing query with them. ComponConsultaListadoConductores compares the texts with the
 * same static lists that Filtros, Estados and Ordenes return, then passes enumerators and column
 * names to Abre. Abre builds the select over the drivers and their carrier, adds the conditions
 * and opens the inherited listado_ in the inherited transaction_. A text that matches nothing
 * gives the widest choice instead of an error: all drivers, all states, no order.
 */
#include "masterdata/ConductoresListados.h"

#include "core/ContextoSesion.h"
#include "db/Transaction.h"
#include "masterdata/ListadoTerceros.h"

namespace masterdata {

const QString TDMConductoresListados::kDataset = QStringLiteral("ConductoresListado");

const QStringList& TDMConductoresListados::Filtros()
{
    // Positions matter: ComponConsultaListadoConductores reads at(1) as the carrier filter and
    // at(2) as the single driver. A text inserted before them would select the wrong filter.
    static const QStringList f{QStringLiteral("Todos los conductores"), QStringLiteral("Todos los conductores de un Transportista"),
                               QStringLiteral("Un conductor")};
    return f;
}

const QStringList& TDMConductoresListados::Estados()
{
    static const QStringList e{QStringLiteral("En Activo"), QStringLiteral("Inactivo"), QStringLiteral("Todos")};
    return e;
}

const QStringList& TDMConductoresListados::Ordenes()
{
    static const QStringList o{QStringLiteral("DNI"), QStringLiteral("Fecha Alta"), QStringLiteral("Fecha Baja"),
                               QStringLiteral("Fecha Caducidad Carnet"), QStringLiteral("Nombre")};
    return o;
}

std::optional<QStringList> OrdenConductoresDeTexto(const QString& texto)
{
    // Runs parallel to Ordenes(): entry i holds the columns of text i, so both lists must change
    // together. "nombre" matches index 4 and sorts by first name and both surnames.
    static const QList<QStringList> columnas{{QStringLiteral("T.NIF")},
                                             {QStringLiteral("T.FECHADEALTA")},
                                             {QStringLiteral("T.FECHADEBAJA")},
                                             {QStringLiteral("T.FECHACADUCACARNET")},
                                             {QStringLiteral("T.NOMBRE"), QStringLiteral("T.APELLIDO1"), QStringLiteral("T.APELLIDO2")}};
    const QString t = texto.trimmed();
    // No order is a valid choice and returns an empty list, which a caller can tell from the
    // nullopt of an unknown text.
    if (t.isEmpty()) return QStringList();
    const QStringList& ordenes = TDMConductoresListados::Ordenes();
    for (int i = 0; i < ordenes.size(); ++i)
        if (t.compare(ordenes.at(i), Qt::CaseInsensitive) == 0) return columnas.at(i);
    return std::nullopt;
}

TDMConductoresListados::TDMConductoresListados(TContextoSesion& sesion, QObject* parent)
    : ModuloListado(sesion, kTipoInforme, parent)
{
}

void TDMConductoresListados::ComponConsultaListadoConductores(const QString& filtrado, const QString& codigo1, const QString& orden1,
                                                              const QString& orden2, const QString& estado)
{
    FiltroConductores filtro = FiltroConductores::Todos;
    if (filtrado.trimmed().compare(Filtros().at(1), Qt::CaseInsensitive) == 0) filtro = FiltroConductores::Transportista;
    else if (filtrado.trimmed().compare(Filtros().at(2), Qt::CaseInsensitive) == 0) filtro = FiltroConductores::Conductor;
    EstadoConductores e = EstadoConductores::Todos;
    if (estado.trimmed().compare(Estados().at(0), Qt::CaseInsensitive) == 0) e = EstadoConductores::Activos;
    else if (estado.trimmed().compare(Estados().at(1), Qt::CaseInsensitive) == 0) e = EstadoConductores::Inactivos;
    // toInt gives 0 for an empty or non-numeric code, and the carrier and driver filters then look
    // for code 0.
    Abre(filtro, codigo1.trimmed().toInt(), e, OrdenConductoresDeTexto(orden1).value_or(QStringList()),
         OrdenConductoresDeTexto(orden2).value_or(QStringList()));
}

void TDMConductoresListados::Abre(FiltroConductores filtro, int codigo, EstadoConductores estado, const QStringList& orden1,
                                  const QStringList& orden2)
{
    ConsultaListado consulta;
    consulta.tabla = QStringLiteral("CONDUCTORES");
    consulta.empresa = sesion_->EmpresaCodigo();
    // Joining NULL to a text gives NULL in SQL, so a driver without a second surname would lose
    // the whole name but for COALESCE. The address parts bring their own trailing space: "Calle",
    // "Mayor" and 5 give "Calle Mayor Nº 5 ".
    consulta.columnas = QStringLiteral(
        "T.*, TR.NOMBRE AS NOMTRANS, "
        "COALESCE(T.NOMBRE, '') || ' ' || COALESCE(T.APELLIDO1, '') || ' ' || COALESCE(T.APELLIDO2, '') AS NOMBRECOMPLETO, "
        "CASE WHEN COALESCE(T.TIPOVIA, '') <> '' THEN T.TIPOVIA || ' ' ELSE '' END || "
        "CASE WHEN COALESCE(T.DIRECCION, '') <> '' THEN T.DIRECCION || ' ' ELSE '' END || "
        "CASE WHEN T.NUMERO IS NOT NULL THEN 'Nº ' || T.NUMERO || ' ' ELSE '' END AS DIRECCIONCOMPLETA");
    // The left join keeps drivers whose carrier is not found; their NOMTRANS is NULL.
    consulta.uniones = QStringLiteral("LEFT JOIN TRANSPORTISTAS TR ON TR.EMPRESA = T.EMPRESA AND TR.CODIGO = T.CODTRANSPORTISTA");
    QList<CondicionListado> condiciones;
    if (filtro == FiltroConductores::Transportista)
        condiciones.append({QStringLiteral("T.CODTRANSPORTISTA = :CODIGO"), QStringLiteral("CODIGO"), codigo});
    else if (filtro == FiltroConductores::Conductor)
        condiciones.append({QStringLiteral("T.CODIGO = :CODIGO"), QStringLiteral("CODIGO"), codigo});
    if (filtro != FiltroConductores::Conductor) {
        // The state conditions have no parameter, hence the empty name and value.
        if (estado == EstadoConductores::Activos) condiciones.append({QStringLiteral("T.FECHADEBAJA IS NULL"), QString(), QVariant()});
        else if (estado == EstadoConductores::Inactivos) condiciones.append({QStringLiteral("T.FECHADEBAJA IS NOT NULL"), QString(), QVariant()});
    }
    // The second order's columns follow the first's: "Fecha Alta" and "DNI" give T.FECHADEALTA,
    // T.NIF.
    AbreListadoEmpresa(listado_, *transaction_, consulta, condiciones, orden1 + orden2);
}

QString TDMConductoresListados::TextoDescripcion(FiltroConductores filtro, const QString& nombre)
{
    switch (filtro) {
    case FiltroConductores::Transportista: return QStringLiteral("Listado de todo los conductores del Transportista ") + nombre;
    case FiltroConductores::Conductor: return QStringLiteral("Datos del conductor ") + nombre;
    default: return QStringLiteral("Listado de todos los conductores");
    }
}

} // namespace masterdata
