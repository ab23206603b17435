// Recomputing and storing the totals of many saved trips: each trip goes through the same
// line and trip routines as the edit window; the trips are written a batch per transaction, so
// a failure or a cancel leaves every batch either whole or not written at all.
#include "core/ContextoSesion.h"
#include "core/IDialogs.h"
#include "db/Query.h"
#include "db/Transaction.h"
#include "trips/DModViajes.h"

namespace {

struct Bandera {
    explicit Bandera(bool& b) : b_(b), antes_(b) { b_ = true; }
    ~Bandera() { b_ = antes_; }
    bool& b_;
    bool antes_;
};

db::Value fecha(const QDate& d)
{
    return d.isValid() ? db::Value(d) : db::Value(db::null);
}

} // namespace

// Opens a saved trip in the module on the trip transaction (already started), recalculates its
// lines and totals and writes them there without committing. False when the trip is gone.
bool TDMViajes::recalculaViajeGuardado(int ano, int codigo)
{
    for (db::RecordSet* r : conjuntosViaje()) r->cancelUpdates();
    viajes_.setParam(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo());
    viajes_.setParam(QStringLiteral("ANYO"), ano);
    viajes_.setParam(QStringLiteral("COD"), codigo);
    viajes_.open(*transaccion_);
    for (db::RecordSet* r : {&lineas_, &paradas_, &incidencias_, &gastos_, &remolqueCarga_}) r->open(*transaccion_);
    incidFacturas_.open(*transaccion_);
    if (viajes_.isEmpty()) return false;
    AnoViajeOrig = ano;
    CodigoViajeOrig = codigo;
    EditaViaje();
    RecalculaTotalLineas();
    RecalculaTotalViaje();
    if (viajes_.state() != db::RecordSet::State::Browse) viajes_.post();
    const QList<db::RecordSet*> conjuntos = conjuntosViaje();
    for (db::RecordSet* r : conjuntos)
        if (r->isOpen() && r->state() != db::RecordSet::State::Browse) r->post();
    for (auto it = conjuntos.rbegin(); it != conjuntos.rend(); ++it) (*it)->applyDeletes(*transaccion_);
    for (db::RecordSet* r : conjuntos) r->applyChanges(*transaccion_);
    return true;
}

int TDMViajes::RecalcularTotalTodosViajes(const QDate& desde, const QDate& hasta, bool* cancelado, int porLote)
{
    if (cancelado) *cancelado = false;
    if (porLote < 1) porLote = 1;
    CancelaViaje();

    QList<QPair<int, int>> claves;
    {
        db::Transaction t(sesion_->Conexion(), db::TransactionOptions{db::Isolation::ReadCommitted, true});
        db::Query q(t, QStringLiteral(
            "SELECT ANO, CODIGO FROM VIAJES WHERE EMPRESA = :EMPRESA "
            "AND (CAST(:DESDE AS DATE) IS NULL OR CAST(FECHAESTIMADACARGA AS DATE) >= :DESDE) "
            "AND (CAST(:HASTA AS DATE) IS NULL OR CAST(FECHAESTIMADACARGA AS DATE) <= :HASTA) "
            "ORDER BY ANO, CODIGO"));
        q.bind(QStringLiteral("EMPRESA"), sesion_->EmpresaCodigo())
            .bind(QStringLiteral("DESDE"), fecha(desde))
            .bind(QStringLiteral("HASTA"), fecha(hasta));
        q.execute();
        while (q.next()) claves.append({int(q.field(0).asInt()), int(q.field(1).asInt())});
        q.close();
        t.commit();
    }

    IDialogs& dialogos = Dialogos();
    dialogos.progressBegin(QStringLiteral("Recalculando los totales de los transportes..."), int(claves.size()));
    struct Fin {
        IDialogs& d;
        ~Fin() { d.progressEnd(); }
    } fin{dialogos};
    Bandera b(RecalculandoTodos);

    int guardados = 0;
    for (int inicio = 0; inicio < claves.size(); inicio += porLote) {
        const int fin = std::min<int>(int(claves.size()), inicio + porLote);
        int escritos = 0;
        bool parar = false;
        try {
            if (!transaccion_->isActive()) transaccion_->start();
            for (int i = inicio; i < fin; ++i) {
                const auto& [ano, codigo] = claves.at(i);
                if (!dialogos.progressStep(i + 1, QStringLiteral("Transporte %1/%2").arg(ano).arg(codigo))) {
                    parar = true;
                    break;
                }
                if (recalculaViajeGuardado(ano, codigo)) ++escritos;
            }
            if (parar) {
                // The unfinished batch is dropped whole.
                CancelaViaje();
                if (cancelado) *cancelado = true;
                break;
            }
            transaccion_->commit();
            for (db::RecordSet* r : conjuntosViaje()) r->commitUpdates();
        } catch (...) {
            CancelaViaje();
            throw;
        }
        guardados += escritos;
    }
    for (db::RecordSet* r : conjuntosViaje()) r->close();
    return guardados;
}
