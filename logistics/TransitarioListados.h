#pragma once
// Searching forwarding files and declarations by the user's criteria, and the forwarding
// listings (the files of a customer or an intermediary, and their truck shipments) printed
// through the company's report models of kind 3.
#include <QDate>
#include <QString>
#include <QVariantMap>

#include "db/RecordSet.h"

struct TAjustesEmpresa;
struct PedidoImpresion;

namespace db { class Connection; }

namespace logistics {

// A statement with its bound values.
struct TConsulta {
    QString sql;
    QVariantMap parametros;
};

// Criteria of the forwarding search; empty texts, 0 codes and an invalid date are not used.
struct TBusquedaTransitario {
    QString Ano;
    int Codigo = 0;
    QDate Fecha;
    int Cliente = 0;
    QString Naviera, Destino, Buque, Matricula, Contenedor, Chasis;
};
// Every column of the company's files with the customer, intermediary and shipping-line names.
TConsulta ConsultaBusquedaTransitario(int empresa, int empresaClientes, const TBusquedaTransitario& b);

struct TBusquedaDua {
    QString Ano;
    int Codigo = 0;
    QDate Fecha;
    int Cliente = 0, Exportador = 0;
    QString Destinatario, Contenedor, Buque, Naviera, Dua;
};
TConsulta ConsultaBusquedaDuas(int empresa, const TBusquedaDua& b);

constexpr int kTipoInformeTransitario = 3;

class TDMTransitarioListados {
public:
    TDMTransitarioListados(db::Connection& conexion, const TAjustesEmpresa& ajustes);

    db::RecordSet& TransitarioListado() { return listado_; }
    db::RecordSet& TransitarioConVariosCamion() { return camiones_; }

    // Opens both listings for a customer ("Cliente") or an intermediary ("Intermediario")
    // between two dates. A missing code is refused (EVelmora "Debe indicar el cliente." /
    // "Debe indicar el intermediario."). `criterio1`/`criterio2`: "Fecha" or empty.
    void ComponConsultaListadoTransitario(const QString& tipo, const QDate& desde, const QDate& hasta, int codigo,
                                          const QString& criterio1 = QString(), const QString& criterio2 = QString());
    // "Gestiones entre <desde> y <hasta> para el cliente|intermediario <nombre>".
    static QString Descripcion(const QString& tipo, const QDate& desde, const QDate& hasta, const QString& nombre);
    // Prints the opened listings with the model asked for (kind 3); false when there is none.
    bool Imprime(const PedidoImpresion& pedido, const QString& descripcion);

private:
    db::Connection* conexion_;
    const TAjustesEmpresa* ajustes_;
    db::RecordSet listado_;
    db::RecordSet camiones_;
};

} // namespace logistics
