#pragma once
// The company's agenda of dated tasks (TAREAS): the list with its filters, the task being
// edited, task copies, and the reminder service that turns the expiry dates of vehicles, vehicle
// cards, drivers, customers and carriers into tasks. Reminders are written in the transaction of
// the record being edited, so they are committed or rolled back with it.
#include <QDate>
#include <QObject>
#include <QString>
#include <memory>

#include "db/RecordSet.h"
#include "masterdata/Clientes.h"

namespace db {
class Transaction;
}
class TContextoSesion;

namespace masterdata {

enum class TFiltroAgenda { faPendientes = 0, faPendientesFuturas, faFuturas, faTerminadas, faTodas };

// Row colour of a task by its date against today.
enum class EstiloAgenda { NoVencido, FaltaUnDia, Vencido };
// More than one day ahead: NoVencido; exactly tomorrow: FaltaUnDia; today or earlier: Vencido.
EstiloAgenda EstiloTarea(const QDate& fecha, const QDate& hoy);

// Reminder task types of the expiry dates.
namespace TipoTareaAgenda {
enum : int {
    SeguroVehiculo = 2, TarjetaTransporteVehiculo = 3, ITV = 4, CarnetConductor = 5, CertificadoTransportista = 6,
    CapConductor = 7, TacografoConductor = 8, DescargaTacografo = 9, TacografoVehiculo = 10, Carnet2Conductor = 11,
    Carnet3Conductor = 12, ContratoConductor = 13, CertificadoSSTransportista = 14, TarjetaTransportista = 15,
    Seguro2Vehiculo = 16, CertificadoCliente = 17, TarjetaVehiculo = 18, ATP = 19, Termografo = 20, RevisionConductor = 21
};
}

class TDMAgenda : public QObject {
    Q_OBJECT
public:
    explicit TDMAgenda(TContextoSesion& sesion, QObject* parent = nullptr);
    ~TDMAgenda() override;

    TContextoSesion& Sesion() const { return *sesion_; }
    db::Transaction& Transaccion() { return *transaction_; }

    // Creates, moves or deletes the task of an element's date after asking; a null date means
    // the element has no date. Kinds other than "CONDUCTOR", "TRANSPORTISTA", "CLIENTE",
    // "VEHICULO" and "VEHICULOSTARJETAS" are ignored. Written in `t`, not committed.
    void ActualizaAgenda(db::Transaction& t, const QString& tipoElemento, const QDate& fecha, int tipo, int codigoElemento,
                         int codigoElemento2, const QString& asunto, const QString& permisoCompartir);
    // Marks every open task of the element finished, noting "Baja <date>" in its description.
    void BajaElementoAgenda(db::Transaction& t, const QString& tipoElemento, int codigoElemento, const QDate& fechaBaja);

    // The list of the filter, visible to the user (all tasks for administrators or without
    // security).
    void FiltrarAgenda(const QDate& desde, const QDate& hasta, TFiltroAgenda filtro);
    db::RecordSet& Lista() { return lista_; }
    void RefrescaLista();

    // The task being edited (in the agenda's own transaction, or in `t` when given).
    db::RecordSet& Tarea() { return tarea_; }
    void Nuevo(db::Transaction* t = nullptr);
    bool Modifica(int codigo, db::Transaction* t = nullptr);
    // A private task belongs to the current user (USUARIO); not private, to nobody (everybody
    // sees it). The flag reads whether the task has a user.
    void EstableceTareaPrivada(bool privada);
    bool EsTareaPrivada() const;
    // Saves the task; in the agenda's own transaction it is committed. Refusals come as
    // db::Refused with the user's message.
    void Acepta();
    void Cancela();
    // Deletes a task in `t` (committed when it is the agenda's own transaction).
    bool Elimina(int codigo, db::Transaction* t = nullptr);
    // Code of a task of the vehicle and type, 0 when none.
    int Existe(int codigoVehiculo, int tipo);
    // Copies a task under the next number in the agenda's transaction (not committed); -1 on
    // any error.
    int CopiarTarea(int empresa, int codigo);

    db::RecordSet& Tipos() { return tipos_; }
    db::RecordSet& Vehiculos() { return vehiculos_; }
    db::RecordSet& Permisos() { return permisos_; }
    void AbreListas();

signals:
    void Guardado(int codigo);

private:
    db::Transaction& actual() { return tareaTransaccion_ ? *tareaTransaccion_ : *transaction_; }
    bool restringeUsuario() const;

    TContextoSesion* sesion_;
    std::unique_ptr<db::Transaction> transaction_;
    db::Transaction* tareaTransaccion_ = nullptr;
    db::RecordSet lista_, tarea_, tipos_, vehiculos_, permisos_;
};

// The reminder service for a record's data module: every call goes to `t`, the record's own
// transaction.
class AgendaEnTransaccion : public IAgendaClientes {
public:
    AgendaEnTransaccion(TContextoSesion& sesion, db::Transaction& t) : sesion_(&sesion), t_(&t) {}
    void ActualizaAgenda(const QString& tipoElemento, int tipoTarea, const QDate& fecha, int codigo, int codigo2,
                         const QString& asunto, const QString& permisoCompartir) override;
    void BajaElementoAgenda(const QString& tipoElemento, int codigo, const QDate& fechaBaja);

private:
    TContextoSesion* sesion_;
    db::Transaction* t_;
};

} // namespace masterdata
