#pragma once
// The Portic messages received for the current company ("frmPorticRecibido"): transport
// instructions become new trips or complete existing ones, messages are archived and brought
// back; the list refreshes itself on the company's interval. Below it, the messages the
// service could not get, each of them asked for again on request.
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

class QGroupBox;
class QPushButton;
class QTimer;
class TContextoSesion;
class TdmPortic;

namespace widgets {
class GridView;
}
namespace trips {
class TfrmViajes;
}

namespace portmessages {

class TfrmPorticRecibido : public QWidget {
    Q_OBJECT
public:
    explicit TfrmPorticRecibido(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmPorticRecibido() override;

    TdmPortic& Modulo() { return *dm_; }
    widgets::GridView* grid;
    QPushButton* btnNuevo;
    QPushButton* btnAsignar;
    QPushButton* btnArchivar;
    QPushButton* btnRefrescar;
    QPushButton* btnFiltrar;
    QTimer* tmrRefresco;
    // The messages the service could not get (shown only while there are some): their state
    // and last error, and "Volver a pedir" for one left aside.
    QGroupBox* grpNoRecibidos;
    widgets::GridView* gridNoRecibidos;
    QPushButton* btnVolverAPedir;

    // The actions of the buttons; New and Assign return the trip window they opened.
    trips::TfrmViajes* Nuevo();
    trips::TfrmViajes* Asignar();
    void Archivar();
    void Refrescar();
    void Filtrar(bool pendientes);
    // The selected message left aside is asked for again at the service's next cycle.
    void VolverAPedir();

    // The trip to assign a message to (year, number); none cancels. Asks for "año/número" by
    // default.
    std::function<std::optional<std::pair<int, int>>()> eligeViaje;
    // Process-wide: the timed refresh runs only while it is up.
    static bool RefrescoPermitido;

private:
    bool compruebaFila(const QString& pregunta);
    trips::TfrmViajes* abreVentanaViaje();
    void pasaMensaje(trips::TfrmViajes& w);
    void abandona(trips::TfrmViajes& w);
    void aceptado(int id, int empresa, int ano, int codigo);
    void refrescoTemporizado();
    void muestraNoRecibidos();

    TContextoSesion* sesion_;
    std::unique_ptr<TdmPortic> dm_;
};

// Registers "frmPorticRecibido" (menu Portic, "Mensajes recibidos") and the customer EDI lists
// "frmEDIClientePrincipal" ("Ver entradas") and "frmEDISalidasPrincipal" ("Ver salidas").
void InstalaVentanasPortic();

} // namespace portmessages
