#pragma once
// "Vencimiento": picks, from the due items still open for a movement's counterparty, the one to
// assign and its amount; deletes a due item; appends given due items without showing itself when
// a movement is built from due dates. It works on the movement window's data module.
#include <QDate>
#include <QPointer>
#include <QString>
#include <QVariant>
#include <QVariantMap>
#include <QWidget>
#include <functional>

#include "base/Currency.h"

class QLabel;
class QLineEdit;
class QPushButton;
class TDMCobCobro;

namespace widgets {
class FieldBinder;
class GridView;
}

namespace treasury {

// "FrmCobVencimiento".
QString NombreVentanaVencimiento();

// Centres a window on its owner (both top-level or both in the same work area).
void CentraEnPropietario(QWidget* ventana, QWidget* propietario);

class TFrmCobVencimiento : public QWidget {
    Q_OBJECT
public:
    TFrmCobVencimiento(QWidget* owner, TDMCobCobro& dm);
    ~TFrmCobVencimiento() override;

    // Called with a null key after a due item was accepted or deleted.
    using TCobVencimientoRefrescar = std::function<void(const QVariant& Clave)>;
    TCobVencimientoRefrescar OnRefrescar;

    // Appends a due item to the movement and shows the open ones to pick from.
    void Nuevo();
    // Edits the movement's current due item; false (nothing shown) when it has none.
    bool Modificar();
    // Deletes the current due item (cached) without asking; false when there is none.
    bool Eliminar();
    // Appends one given due item and posts it (cached) without showing anything.
    void Nuevo(const QString& VtoFacTipo, int VtoFacAno, const QString& VtoFacSerie, int VtoFacNumero, int VTOCodigoVencimiento,
               Currency Importe, const QString& FacturaSContraparte, const QDate& FechaServicio);

    // "Seleccionar": the grid's row into the due item, with its pending amount.
    void Seleccionar();
    // "Aceptar": posts the due item into the movement's cached changes and closes (also on failure).
    bool Aceptar();

    widgets::GridView* const disponibles;
    QPushButton* const seleccionar;
    QLabel* const origen;
    QLabel* const vtoTeorico;
    QLabel* const demora;
    QLineEdit* const importe;
    QPushButton* const aceptar;
    QPushButton* const cancelar;

protected:
    void closeEvent(QCloseEvent* e) override;

private:
    void prepara();
    void muestraVencimiento();
    void muestra();
    bool editando() const;

    QPointer<QWidget> owner_;
    TDMCobCobro* dm_;
    widgets::FieldBinder* binder_;
    QVariantMap inicial_;
    bool cerrando_ = false;
};

} // namespace treasury
