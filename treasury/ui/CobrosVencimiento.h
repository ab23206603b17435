#pragma once
// The due items' "COBROS" column of the invoice windows (issued and received): its ellipsis opens
// the treasury movement window on the due item's first movement, and when that movement reports
// a change the invoice window is told, discards its changes and closes.
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>

class TContextoSesion;

namespace widgets {
class GridView;
}

namespace treasury {

// The first movement of a COBROS text (movement codes joined by ","): the text before the first
// "," (or the whole text) as an integer, 0 when it is not one.
int PrimerCobro(const QString& cobros);

class TCobrosVencimientos : public QObject {
public:
    // Over the due items' grid of an invoice window; `cancela` discards the window's changes and
    // closes it.
    TCobrosVencimientos(TContextoSesion& sesion, widgets::GridView* vencimientos, std::function<void()> cancela);

    // The ellipsis on the grid's COBROS column (call again after the columns are rebuilt).
    void InstalaBoton();
    // The movement window on the first movement of the current due item: nothing when it has
    // none; an open movement window is brought to the front instead.
    void Abre();
    // After the movement window reported a change: "Se han modificado datos desde un movimiento
    // de tesorería asociado a la factura, que será cancelada para refrescar los cambios." (deferred)
    // and the window cancelled, once.
    void MovimientoTesoreriaModificado();

private:
    TContextoSesion* sesion_;
    widgets::GridView* vencimientos_;
    std::function<void()> cancela_;
    bool cancelada_ = false;
};

} // namespace treasury
