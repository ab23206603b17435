#pragma once
// The Valencia messages the connection service downloaded for the company: new trips from
// original unified documents and release orders, applying one to an existing trip, archiving.
#include <QPointer>
#include <functional>
#include <memory>
#include <optional>

#include "widgets/ListWindow.h"

class QAction;
class QTimer;
class TContextoSesion;
class TdmValenciaport;

namespace trips {

class TfrmViajes;

class TfrmValenciaportRecibido : public widgets::ListWindow {
    Q_OBJECT
public:
    explicit TfrmValenciaportRecibido(TContextoSesion& sesion, QWidget* parent = nullptr);
    ~TfrmValenciaportRecibido() override;

    TdmValenciaport& Modulo() { return *dm_; }

    // "&Nuevo": a trip window with the selected message applied; null when nothing was opened.
    TfrmViajes* NuevoViaje();
    // "&Asignar": the selected message applied to a trip chosen with `buscaViaje`.
    TfrmViajes* AsignarViaje();
    // "Archivar": archives a pending row (asking) or takes an archived one back.
    void Archivar();
    // "&Ver Pdtes.": only the pending original documents trips are made from.
    void VerPendientes(bool activo);
    void Refrescar();
    // The automatic refresh's work (only while no trip is being generated).
    void RefrescoAutomatico();

    QAction* const asignar;
    QAction* const archivar;
    QAction* const verPendientes;
    QTimer* const tmrRefresco;

    // Chooses the trip a message is assigned to (year, number); none: nothing is assigned.
    std::function<std::optional<std::pair<int, int>>()> buscaViaje;

protected:
    void createRecord() override { NuevoViaje(); }

private:
    // The selected row's ID when a trip can be made from it (asking on other functions).
    std::optional<int> filaParaViaje(const QString& pregunta);
    bool aplicaMensaje(TfrmViajes& w, int id, const QString& error);
    void instalaAceptado(TfrmViajes& w);

    TContextoSesion* sesion_;
    std::unique_ptr<TdmValenciaport> dm_;
    bool refrescoPermitido_ = true;
};

} // namespace trips

namespace portmessages {
// Registers "frmValenciaportRecibido" (menu Valenciaport, "Mensajes recibidos") for the main window.
void InstalaVentanasValenciaport();
}
