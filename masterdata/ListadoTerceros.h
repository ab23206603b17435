#pragma once
// The printed listings of the third parties: all of the company's rows, a code range or one
// record, in up to two orders, every value bound; the listings' data-module base.
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <memory>
#include <optional>

#include "db/RecordSet.h"

namespace db {
class Transaction;
} // namespace db
class TContextoSesion;

namespace masterdata {

enum class FiltroListado { Todos, Codigo, Nombre };
enum class OrdenListado { Ninguno, Nif, Codigo, Nombre };

// "CODIGO" / "NOMBRE" ignoring case; any other text lists everything.
FiltroListado FiltroListadoDeTexto(const QString& texto);
// "CIF/NIF", "CODIGO", "NOMBRE" ignoring case (blanks around ignored); an empty text is no
// order; any other text names no column (nullopt).
std::optional<OrdenListado> OrdenListadoDeTexto(const QString& texto);

// One condition of a listing over T; `parametro` (when named) is bound to `valor`.
struct CondicionListado {
    QString sql;
    QString parametro;
    QVariant valor;
};

// What a listing reads: `columnas` and `uniones` may name the listed table as T; every row
// listed also meets `condiciones` (a kind of record sharing the table, for instance).
struct ConsultaListado {
    QString tabla;
    int empresa = 0;
    QString columnas = QStringLiteral("T.*");
    QString uniones;
    QList<CondicionListado> condiciones;
};


// Opens `listado` over the table's rows of the company that meet every condition, ordered by
// `orden` (columns over T). Every value is bound; every row is read.
void AbreListadoEmpresa(db::RecordSet& listado, db::Transaction& transaccion, const ConsultaListado& consulta,
                        const QList<CondicionListado>& condiciones, const QStringList& orden);

// The company's active report models of a kind (CODIGO, NOMBRE, RUTA, COPIAS), by code.
void AbreModelosListado(db::RecordSet& modelos, db::Transaction& transaccion, int empresa, int tipo);

// Opens `listado` over the table's rows of the company: codes from `de` to `a` (both
// inclusive), the one `codigo`, or all; ordered by the first order and then by the second
// ("CODIGO" by CODIGO, "NOMBRE" by RAZONSOCIAL, "CIF/NIF" by NIF), the second only after a first.
// Every row is read.
void AbreListado(db::RecordSet& listado, db::Transaction& transaccion, const ConsultaListado& consulta, FiltroListado filtro,
                 int de, int a, int codigo, OrdenListado orden1, OrdenListado orden2);

// A report's description: `varios` + " con codigo entre De y A" for a code range, `uno` + " " +
// the name for one record, empty for all.
QString DescripcionListado(FiltroListado filtro, int de, int a, const QString& nombre, const QString& varios, const QString& uno);

// A listing's data module: its read transaction, the rows listed and the report models it
// prints with.
class ModuloListado : public QObject {
    Q_OBJECT
public:
    // With `tipoInforme` above 0 the company's active models of that kind are read at once.
    ModuloListado(TContextoSesion& sesion, int tipoInforme, QObject* parent);
    ~ModuloListado() override;

    db::RecordSet& Listado() { return listado_; }
    // The company's active models of the listing's kind, by code.
    db::RecordSet& Modelos() { return modelos_; }

protected:
    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> transaction_;
    db::RecordSet listado_;
    db::RecordSet modelos_;
};

} // namespace masterdata
