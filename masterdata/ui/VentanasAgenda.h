#pragma once
// Agenda windows: the list ("frmAgendaPrincipal", coloured by date) and the task window
// ("frmTarea", one at a time).
#include <QDate>
#include <memory>

#include "db/RecordSet.h"
#include "masterdata/Agenda.h"
#include "widgets/EditWindow.h"
#include "widgets/ListWindow.h"

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QStackedWidget;
class TContextoSesion;

namespace db {
class Transaction;
}

namespace widgets {
class TVelEditComboButton;
}

namespace masterdata {

class TfrmTarea : public widgets::EditWindow {
    Q_OBJECT
public:
    // Works on `agenda`; with `transaccion` the task is written in that transaction instead of
    // the agenda's own (the vehicle window's).
    TfrmTarea(TContextoSesion& sesion, TDMAgenda& agenda, db::Transaction* transaccion = nullptr, QWidget* parent = nullptr);
    bool Nuevo(int codigoVehiculo = 0);
    bool Modifica(int codigo);
    QComboBox* tipo;
    QComboBox* enlazado;
    // The linked customer, driver or carrier by code, over the list of the chosen kind.
    widgets::TVelEditComboButton* elemento;
    // Under security: "Usuario:" and "Creada por:" for holders of "AgendaAdmin", "Tarea privada"
    // for the other users; null where not shown.
    QComboBox* usuario = nullptr;
    QLabel* creador = nullptr;
    QCheckBox* privada = nullptr;

protected:
    void saveRecord() override;
    void cancelRecord() override;

private:
    void aplicaEnlace();
    void muestraUsuarios();
    bool muestra();

    TContextoSesion* sesion_;
    TDMAgenda* agenda_;
    db::Transaction* transaccion_;
    QStackedWidget* elemento_;
    db::RecordSet clientes_, conductores_, transportistas_, usuarios_;
};

// Opens the task window (none when one is open): a new task of a vehicle (codigoTarea 0) or a
// task, in `transaccion` when given. The window owns its agenda module.
TfrmTarea* AbreTarea(TContextoSesion& sesion, db::Transaction* transaccion, int codigoVehiculo, int codigoTarea);

class TfrmAgendaPrincipal : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TfrmAgendaPrincipal(TContextoSesion& sesion, QWidget* parent = nullptr);
    TDMAgenda& Modulo() { return *agenda_; }
    QComboBox* mostrar;
    QDateEdit* desde;
    QDateEdit* hasta;
    QAction* copiar;
    void Filtra();

protected:
    void createRecord() override;
    void editRecord(const QVariantMap& key) override;
    void deleteRecord(const QVariantMap& key) override;

private:
    TContextoSesion* sesion_;
    std::unique_ptr<TDMAgenda> agenda_;
};

TfrmAgendaPrincipal* AbreAgenda(TContextoSesion& sesion);
// Registers the agenda list for the main window's menu.
void InstalaVentanasAgenda();

} // namespace masterdata
