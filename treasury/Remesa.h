#pragma once
// The remittance data module: one remittance (REMESA) and its movements (COBRO rows whose REMESA
// holds its code), read and written in the module's own read-committed transaction; movements
// added or removed are kept in memory until GuardarRemesa writes them; deletion, the candidate
// movements of the picker, posting through an installed hook, and the SEPA file of the
// remittance (RemesaFichero.h).
#include <QDate>
#include <QList>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <functional>
#include <memory>

#include "base/Currency.h"

namespace db {
class Transaction;
}
class TContextoSesion;

// The remittance's header with the lookups of its company bank account.
struct TRemesaCabecera {
    int Codigo = 0;
    int MedioPago = 3;
    int Estado = 0;
    QVariant Destino;   // CUENTASBANCOSEMPRESA.CODIGO, null when none
    QDate FechaCreacion, FechaImpGen, FechaCargo;
    Currency Total, Gastos;
    QVariant Asiento;   // null while not posted
    QString SepaMsgId, SepaPmtInfId;
    // Lookups.
    QString MedioPagoNombre, DestinoEntidad, DestinoIBAN, DestinoReferenciaPresentador, DestinoBICSWIFT,
        DestinoSubcuenta;
    bool Contabilizada() const { return !Asiento.isNull() && Asiento.toInt() != 0; }
};

// One movement of the remittance with its counterparty and its bank account.
struct TMovimientoRemesa {
    int Codigo = 0;
    QString ContraTipo;
    int CliCodigo = 0;
    int MedioPago = 0;
    QDate Vencimiento;
    Currency Importe;
    QVariant BancoCliente;
    QVariant Asiento;
    bool CreadoRemesa = false;
    QString Vencimientos, VencimientosContraparte, Observaciones;
    QString CliNombre, CliNIF, CliIBAN, CliBICSWIFT;
    // Mandate of the customer's bank account (empty when not recorded).
    QString MandatoReferencia, MandatoSecuencia;
    QDate MandatoFechaFirma;
};

class TDMRemRemesa {
public:
    explicit TDMRemRemesa(TContextoSesion& sesion);
    ~TDMRemRemesa();
    TDMRemRemesa(const TDMRemRemesa&) = delete;
    TDMRemRemesa& operator=(const TDMRemRemesa&) = delete;

    TContextoSesion& Sesion() const { return *sesion_; }
    db::Transaction& Transaccion() { return *transaccion_; }
    QDate Hoy;   // today for the defaults; an invalid date is the clock's

    // A new remittance with its defaults (instrument 3, pending, created and charged today, no
    // expenses), inserted in the module's transaction without committing; returns its code.
    int NuevaRemesa();
    // Reads a remittance of the company and its movements; false when it does not exist.
    bool AbreRemesa(int codigo);
    // Re-reads the movements from the database (the cached changes are dropped).
    void LeeMovimientos();
    // A remittance a batch filled from invoices takes the usual instrument of their payment terms
    // and the company's bank they are collected into (else those of its movements, else the
    // company's main bank); the instrument stays when the movements name none.
    void TomaDefectosDeMovimientos();
    TRemesaCabecera& Remesa() { return remesa_; }
    const TRemesaCabecera& Remesa() const { return remesa_; }
    const QList<TMovimientoRemesa>& Movimientos() const { return movimientos_; }
    bool Abierta() const { return remesa_.Codigo != 0; }
    // Unsaved changes to the header or the movement list.
    bool Modificada() const;

    // Movements the picker offers: of the company, the remittance's instrument, in no
    // remittance and not posted, by code.
    QList<TMovimientoRemesa> Candidatos();
    // Adds a candidate to the list (cached); throws EVelmora when it is no candidate.
    void AsignaMovimiento(int codigo);
    // Removes a movement from the list (cached); false when it is not there.
    bool QuitaMovimiento(int codigo);
    // Reads a listed movement again after it was edited in the remittance's transaction.
    void RefrescaMovimiento(int codigo);

    // Writes the header and the cached movement changes and commits (a movement created by a
    // batch and removed is deleted; others removed are released, their entry cleared when it is
    // the remittance's). Posts when just confirmed (or when the company keeps posted documents
    // in step and the total changed on a confirmed or posted one), or always with
    // `Contabilizar`. Throws on failure after rolling back (the cached changes are kept);
    // a failed posting only shows its warning.
    void GuardarRemesa(bool Contabilizar = false);
    // Rolls back and forgets the remittance.
    void Cancela();
    // Deletes a remittance: its batch-created movements go, the others are released. A posted
    // one is refused (EVelmora with its message). Commits; throws after rolling back.
    void EliminarRemesa(int codigo);

    // Posts the remittance now; returns the entry code (0 none). Errors pass to the caller.
    int AsentarRemesa();
    // Posting to accounting, installed by the accounting side: given the session, the header
    // and its movements and the current entry (0 none), returns the entry made.
    using TAsientoRemesa = std::function<int(TContextoSesion& sesion, const TRemesaCabecera& remesa,
                                             const QList<TMovimientoRemesa>& movimientos, int asiento)>;
    static void InstalaAsientoRemesa(TAsientoRemesa asiento);
    // Undoes the entry of a remittance posted and then dropped before it was ever stored
    // (cancelled, or its save failed), installed with the posting: the session, its code and entry.
    using TAnulaAsientoRemesa = std::function<void(TContextoSesion& sesion, int remesa, int asiento)>;
    static void InstalaAnulaAsientoRemesa(TAnulaAsientoRemesa anula);

    // Whether the company keeps posted documents in step.
    bool Sincroniza() const;

private:
    void leeCabecera(int codigo);
    QList<TMovimientoRemesa> leeFilas(const QString& where, const QVariantMap& params);
    void escribeCabecera();
    void contabiliza();
    void anulaAsientoNoGuardado();

    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> transaccion_;
    TRemesaCabecera remesa_;
    TRemesaCabecera instantanea_;
    QVariantMap cabeceraLeida_;   // the header's columns the clerk edits, as read
    QList<TMovimientoRemesa> movimientos_;
    QList<TMovimientoRemesa> quitados_;   // removed since the last save
    QList<int> anadidos_;                  // added since the last save
    bool nueva_ = false;                   // inserted by NuevaRemesa and not committed yet
    int asientoNuevo_ = 0;                 // entry posted while nueva_
};
