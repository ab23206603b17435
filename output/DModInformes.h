#pragma once
// The company's report models (INFORMESIMPRESION) and the report kinds (TIPOSDEINFORMES).
#include <QObject>
#include <memory>

#include "db/RecordSet.h"
#include "output/UtilidadesInformes.h"

namespace db {
class Connection;
class Transaction;
}
class TContextoSesion;

class TDMInformes : public QObject {
    Q_OBJECT
public:
    // On the program's session; follows its current company.
    explicit TDMInformes(QObject* parent = nullptr);
    // On that session; follows its current company.
    explicit TDMInformes(TContextoSesion& sesion, QObject* parent = nullptr);
    // On a connection, for one company.
    TDMInformes(db::Connection& connection, int codEmpresa, QObject* parent = nullptr);
    ~TDMInformes() override;

    int CodEmpresa() const { return codEmpresa_; }
    // Closes the open data sets; they are opened again on the next use.
    void SetCodEmpresa(int codEmpresa);

    // The company's models of every kind, in number order (opened on first use).
    db::RecordSet& Informes();
    // The report kinds in name order.
    db::RecordSet& TiposInformes();

    // The model of the kind marked as default (0 when there is none), its copies and whether
    // it is used for grouped printing.
    int GetDefaultReport(int tipo);
    int GetDefaultReport(int tipo, int& copias);
    int GetDefaultReport(int tipo, int& copias, bool& agrupado);

    // The company's models of those kinds (TIPO codes), as the picker and the printers read them.
    QList<ModeloInforme> Modelos(const QList<int>& tipos, FiltroModelos filtro = {});

    // Posts the model being edited and commits. Throws db::Error / db::Refused.
    void GuardarInforme();
    // Renumbers a new model after a duplicate key and saves it; at most two attempts.
    // Returns whether it was saved; failures are told through deferred messages.
    bool ControlaKeyViolation();
    // Deletes the current model and commits.
    void EliminarInforme();
    void Cancelar();
    // Rolls back the module's transaction (after a failed save).
    void Deshace();
    bool InTransaction() const;

    db::Connection& connection() { return *connection_; }

signals:
    void OnGuardaInforme();

private:
    int siguienteCodigo();
    void abre();

    db::Connection* connection_;
    int codEmpresa_;
    std::unique_ptr<db::Transaction> transaction_;
    db::RecordSet informes_;
    db::RecordSet tipos_;
};
