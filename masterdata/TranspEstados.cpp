/*
 * Reads the transport states from the database into display styles and lists of cancelled states,
 * then answers look-ups from memory. Refresca gathers everything in local variables, swaps it into
 * the members and then signals. Until a first successful Refresca, look-ups find no style and
 * state names fall back to the code's own text.
 */
#include "masterdata/TranspEstados.h"

#include "db/Query.h"
#include "db/Transaction.h"

namespace masterdata {

namespace {

// Unassigned, then the single value, then a list growing at its end.
void anade(QVariant& lista, const QString& valor)
{
    // Codes 3, 7 and 9 give "3", then {"3", "7"}, then {"3", "7", "9"}.
    if (!lista.isValid()) lista = valor;
    else if (lista.typeId() == QMetaType::QVariantList) {
        QVariantList l = lista.toList();
        l << valor;
        // toList returned a copy, so the grown list has to be stored back.
        lista = l;
    } else lista = QVariantList{lista, valor};
}

} // namespace

QString EstilosTranspEstado::NombreEstilo(int codigo) { return QStringLiteral("cxStyleTranspEstado") + QString::number(codigo); }

void EstilosTranspEstado::Vacia()
{
    estilos_.clear();
    codigosAnulados_ = QVariant();
    nombresAnulados_ = QVariant();
}

void EstilosTranspEstado::Refresca(db::Connection& conexion)
{
    QList<EstiloTranspEstado> estilos;
    QVariant codigos, nombres;
    {
        db::Transaction t(conexion, db::Isolation::ReadCommitted);
        db::Query q(t, QStringLiteral("SELECT CODIGO, NOMBRE, COLORTEXTO, COLORFONDO, CANCELADO FROM TRANSPESTADO"));
        q.execute();
        while (q.next()) {
            EstiloTranspEstado e;
            e.codigo = q.field(QStringLiteral("CODIGO")).asInt();
            e.nombre = NombreEstilo(e.codigo);
            e.colorTexto = q.field(QStringLiteral("COLORTEXTO")).asString();
            e.colorFondo = q.field(QStringLiteral("COLORFONDO")).asString();
            e.titulo = q.field(QStringLiteral("NOMBRE")).asString();
            estilos << e;
            // A null CANCELADO counts as not cancelled.
            if (!q.field(QStringLiteral("CANCELADO")).isNull() && q.field(QStringLiteral("CANCELADO")).asInt() == 1) {
                anade(codigos, QString::number(e.codigo));
                anade(nombres, q.field(QStringLiteral("NOMBRE")).asString());
            }
        }
    }
    // Replaced only after a complete read: a failed read keeps the styles there were.
    estilos_ = std::move(estilos);
    codigosAnulados_ = codigos;
    nombresAnulados_ = nombres;
    // Emitted once all three members are replaced, so directly connected slots see styles and
    // lists that match.
    emit Refrescados();
}

// The pointer refers into estilos_: do not keep it across Refresca or Vacia.
const EstiloTranspEstado* EstilosTranspEstado::Busca(const QString& nombre) const
{
    for (const EstiloTranspEstado& e : estilos_)
        if (e.nombre == nombre) return &e;
    return nullptr;
}

QString EstilosTranspEstado::NombreEstado(const QVariant& codigo) const
{
    if (!codigo.isValid() || codigo.isNull() || codigo.toString().trimmed().isEmpty()) return QString();
    bool ok = false;
    const int c = codigo.toInt(&ok);
    // A failed toInt also yields 0, so without this test a non-numeric text would match a state
    // with code 0.
    if (ok)
        for (const EstiloTranspEstado& e : estilos_)
            if (e.codigo == c) return e.titulo.isEmpty() ? codigo.toString() : e.titulo;
    return codigo.toString();
}

EstilosTranspEstado& EstilosTransporte()
{
    static EstilosTranspEstado estilos;
    return estilos;
}

void RefrescaEstilosTranspEstado(db::Connection& conexion) { EstilosTransporte().Refresca(conexion); }

} // namespace masterdata
