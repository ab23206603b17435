#pragma once
// "Estado de facturación" data: the due dates of issued and received invoices of the company in
// one list, with what movements not cancelled have settled on each; received invoices' amounts
// shown negative. Rows are written back through the procedure UPDATEESTADOFACT, which keeps the
// theoretical due date, observations and bank; the other columns refuse edits.
#include <QDate>
#include <QHash>
#include <QObject>
#include <QStringList>
#include <memory>

#include "db/RecordSet.h"

class TContextoSesion;

namespace db {
class Transaction;
}

namespace treasury {

struct TFiltroEstadoFact {
    QString ano;            // year text; "Todos" or empty: any year
    QString contraTipo;     // "Todos", "Cliente", "Transportista", "Proveedor", "Acreedor"
    QString contraCodigo;   // empty: any counterparty
    bool agrupaNIF = false;
    bool soloPendientes = true;
    bool contados = true;
    bool emitidas = true;
    bool recibidas = true;
    QDate vencimientoDesde;
    QDate vencimientoHasta;
};

class TDMEstadoFact : public QObject {
    Q_OBJECT
public:
    explicit TDMEstadoFact(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TDMEstadoFact() override;

    db::RecordSet& EstadoFact() { return lista_; }
    // The years of the theoretical due dates of both kinds, ascending.
    QStringList Ejercicios();
    // Counterparties of every kind: (TIPO, CODIGO, NOMBRE, NIF), by kind, code and name.
    struct TContraparte {
        QString tipo;
        int codigo = 0;
        QString nombre, nif;
    };
    QList<TContraparte> Contrapartes();
    // Reads the list again with the filters given.
    void RefrescaGrid(const TFiltroEstadoFact& filtro);
    // Commits what has been posted (ends the editing); rolls back on failure and rethrows.
    void Confirma();
    // Drops what is pending and releases the read.
    void Cierra();

    static QStringList CamposEditables();
    // Incidents of the invoice's trips: 0 none, 1 all resolved, 2 some pending.
    static int Incidencias(const QVariant& cuenta, const QVariant& pendientes);
    // The entity of each company bank account (read with the list).
    const QHash<int, QString>& Bancos() const { return bancos_; }

private:
    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> transaccion_;
    db::RecordSet lista_;
    bool validaciones_ = false;
    QHash<int, QString> bancos_;
};

} // namespace treasury
